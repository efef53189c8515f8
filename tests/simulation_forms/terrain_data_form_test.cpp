// The terrain data window driven as a person would: stored terrains picked
// from the list with the keyboard, parameters typed into the grid, the name
// edited, each step undone and redone with the keys, the file's lines read
// by its rules, and the pressure-sinkage plot.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "foundation/app_globals.h"
#include "foundation/messages.h"
#include "results/forms/var_graphs.h"
#include "results/graphs/graph_var.h"
#include "simulation/contacts/bekker_soil.h"
#include "simulation/forms/terrain_data_form.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw {
namespace {

namespace fs = std::filesystem;

// the cell's editor opened with F2, its text replaced by what is typed, and Return
void TypeIntoCell(QTableWidget* grid, int row, int col, const QString& text) {
  grid->setFocus();
  grid->setCurrentCell(row, col);
  QTest::keyClick(grid, Qt::Key_F2);
  QWidget* editor = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    editor = QApplication::focusWidget();
    return editor && editor != grid;
  })) << "no editor";
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(editor, text);
  QTest::keyClick(editor, Qt::Key_Return);
  // the view takes the text when its editor closes, after the key
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == grid; })) << "the editor stayed open";
}

struct TerrainForm : ::testing::Test {
  static inline bool ownTexts = false;
  static void SetUpTestSuite() {
    ownTexts = GetResText(70092).empty();
    if (ownTexts) {
      ASSERT_TRUE(LoadProgramMessageFile());
    }
  }
  static void TearDownTestSuite() {
    if (ownTexts) FreeResTable();
  }

  test::TempDir dir{"qwterrain"};
  test::GuiLogCapture log;
  TBekkerData soil;
  std::unique_ptr<TTerrainDataForm> form;

  void SetUp() override {
    test::GuiApp();
    soil.Name = "My soil";
    form = std::make_unique<TTerrainDataForm>();
  }
  void Open(const std::string& fileText) {
    if (!fileText.empty()) test::WriteFile(dir.path + "/TerrainValues.txt", fileText);
    form->TerrainFolder = dir.path;
    form->SetData(&soil);
    ASSERT_TRUE(test::ShowActive(*form));
  }
  QString Cell(int row) const { return form->sgValues->item(row, 2)->text(); }
  void Keys(QWidget* w, const QKeySequence& k) {
    QTest::keySequence(QApplication::focusWidget() ? QApplication::focusWidget() : w, k);
  }
};

const char* kFile =
    "No n kc kphi c phi K k0 au name\n"
    "3 1.1 0.99 1528.43 1.04 28 1 0 63 \"Dry sand\"\n"
    "\n"
    "   1 0.9 52.53 1127.97 4.83 20 1 0 63 \"Sandy loam\"  \n"
    "0.9 52.53 1127.97 4.83 20 1 0 63 \"Eight numbers only\"\n"
    "-1 0.5 13.19 692.15 4.14 13 1 0 63 Clayey soil\n";

TEST_F(TerrainForm, TheStoredTerrainsAreListedByTheFilesRules) {
  Open(kFile);
  QComboBox* list = form->cbTerrainList;
  // the header and the blank line are skipped, the line of eight numbers is ignored
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->itemText(0), "3: Dry sand");
  EXPECT_EQ(list->itemText(1), "Sandy loam");
  // a line without quotes is its own name
  EXPECT_EQ(list->itemText(2), "-1 0.5 13.19 692.15 4.14 13 1 0 63 Clayey soil");
  ASSERT_EQ(form->DataArray.size(), 3u);
  EXPECT_EQ(form->DataArray[0][1], 0.99);
  EXPECT_EQ(form->DataArray[2][2], 692.15);
  EXPECT_EQ(form->edDataName->text(), "My soil");
  EXPECT_EQ(form->sgValues->rowCount(), 8);
  EXPECT_EQ(form->sgValues->item(1, 1)->text(), "kc");
  EXPECT_EQ(Cell(1), "13.19");
}

TEST_F(TerrainForm, WithoutTheFileTheListIsEmptyAndSaysSo) {
  Open("");
  EXPECT_EQ(form->cbTerrainList->count(), 0);
  EXPECT_EQ(form->cbTerrainList->placeholderText().toStdString(), GetResText(722));
}

TEST_F(TerrainForm, TheProgramsOwnTerrainsAreThere) {
  form->SetData(&soil);
  ASSERT_GE(form->cbTerrainList->count(), 3);
  EXPECT_EQ(form->cbTerrainList->itemText(0), "Dry sand");
  EXPECT_EQ(form->cbTerrainList->itemText(2), "3: Sandy loam, 11% moisture");
}

TEST_F(TerrainForm, PickingATerrainCopiesItsParametersAndUndoBringsTheSetBack) {
  Open(kFile);
  QComboBox* list = form->cbTerrainList;
  list->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->hasFocus(); }));
  // the keyboard picks the first, then the second entry
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(soil.Name, "3: Dry sand");
  EXPECT_EQ(soil.n(), 1.1);
  EXPECT_EQ(soil.kphi(), 1528.43);
  EXPECT_EQ(soil.phi(), 28.0);
  EXPECT_EQ(Cell(0), "1.1");
  EXPECT_EQ(form->edDataName->text(), "3: Dry sand");
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(soil.Name, "Sandy loam");
  EXPECT_EQ(soil.kc(), 52.53);
  // undo: back to the dry sand, then to the set as it came
  Keys(list, QKeySequence::Undo);
  EXPECT_EQ(soil.Name, "3: Dry sand");
  EXPECT_EQ(soil.kc(), 0.99);
  Keys(list, QKeySequence::Undo);
  EXPECT_EQ(soil.Name, "My soil");
  EXPECT_EQ(soil.n(), 0.5);
  EXPECT_EQ(soil.kc(), 13.19);
  EXPECT_EQ(Cell(1), "13.19");
  // redo, and the same terrain twice gives the same values
  Keys(list, QKeySequence::Redo);
  EXPECT_EQ(soil.kc(), 0.99);
  form->cbTerrainListClick(0);
  EXPECT_EQ(soil.kc(), 0.99);
  EXPECT_EQ(soil.kphi(), 1528.43);
}

TEST_F(TerrainForm, TypedValuesAndNamesAreEditsThatUndo) {
  Open(kFile);
  QTableWidget* grid = form->sgValues;
  // the cohesion typed into its cell
  TypeIntoCell(grid, 3, 2, "7.5");
  EXPECT_EQ(soil.c(), 7.5);
  EXPECT_EQ(Cell(3), "7.5");
  // a text that is no number is refused and the cell shows the value again
  TypeIntoCell(grid, 4, 2, "steep");
  EXPECT_EQ(soil.phi(), 13.0);
  EXPECT_EQ(Cell(4), "13");
  ASSERT_FALSE(log.lines.empty());
  EXPECT_NE(log.lines.back().find(GetResText(5406)), std::string::npos);
  // the name typed into its edit
  form->edDataName->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return form->edDataName->hasFocus(); }));
  QTest::keyClick(form->edDataName, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(form->edDataName, "Field 7");
  QTest::keyClick(form->edDataName, Qt::Key_Return);
  EXPECT_EQ(soil.Name, "Field 7");
  // back in the grid (the name's own edit keeps Ctrl+Z for its typing), two
  // steps back: the name, then the cohesion
  grid->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->hasFocus(); }));
  Keys(grid, QKeySequence::Undo);
  EXPECT_EQ(soil.Name, "My soil");
  EXPECT_EQ(form->edDataName->text(), "My soil");
  Keys(grid, QKeySequence::Undo);
  EXPECT_EQ(soil.c(), 4.14);
  EXPECT_EQ(Cell(3), "4.14");
}

TEST_F(TerrainForm, ThePlotShowsThePressureSinkageCurve) {
  Open(kFile);
  QTest::mouseClick(form->btnShowPlot, Qt::LeftButton);
  ASSERT_TRUE(form->PlotWindow);
  EXPECT_EQ(form->PlotWindow->windowTitle().toStdString(), GetResText(70093));
  ASSERT_EQ(form->PlotWindow->VarCount(), 1);
  // a second click draws the curve anew, still one
  QTest::mouseClick(form->btnShowPlot, Qt::LeftButton);
  EXPECT_EQ(form->PlotWindow->VarCount(), 1);
  EXPECT_EQ(form->PlotWindow->GetVar(0)->GetName(), "My soil");
  // closed, it is made again on the next click
  form->PlotWindow->close();
  QTest::qWait(10);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(form->PlotWindow);
  QTest::mouseClick(form->btnShowPlot, Qt::LeftButton);
  EXPECT_TRUE(form->PlotWindow);
}

}  // namespace
}  // namespace qw

// The terrain data window driven as a person would: stored terrains picked
// from the list with the keyboard, parameters typed into the data-set grid,
// the name edited, each step undone and redone with the keys, the file's
// lines read by its rules, and the pressure-sinkage plot. The soil set opens
// its own window through the data-set road.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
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
#include "foundation/forms/qw_string_grid.h"
#include "simulation/forms/terrain_data_form.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw {
namespace {

namespace fs = std::filesystem;

// the cell selected (its editor opens with it), the text typed, and Return
void TypeIntoCell(TQWStringGrid* grid, int row, int col, const QString& text) {
  grid->setFocus();
  grid->setCurrentCell(row, col);
  QLineEdit* editor = nullptr;
  for (auto* e : grid->findChildren<QLineEdit*>())
    if (e->isVisible()) editor = e;
  ASSERT_TRUE(editor) << "no editor";
  editor->setFocus();
  editor->selectAll();
  QTest::keyClicks(editor, text);
  QTest::keyClick(editor, Qt::Key_Return);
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
  TBekkerDataSet soil;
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
  // the value shown of parameter i
  QString Cell(int i) const { return QString::fromStdString(form->sgRealData->GetCells(1, i + 1)); }
  double V(int i) const { return soil.GetRealValue(i); }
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
  // the data-set window's grid: a header row and the eight parameters
  EXPECT_EQ(form->sgRealData->GetRowCount(), 9);
  EXPECT_EQ(form->sgRealData->GetCells(0, 2), GetResText(70087));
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
  EXPECT_EQ(V(0), 1.1);
  EXPECT_EQ(V(2), 1528.43);
  EXPECT_EQ(V(4), 28.0);
  EXPECT_EQ(Cell(0), "1.1");
  EXPECT_EQ(form->edDataName->text(), "3: Dry sand");
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(soil.Name, "Sandy loam");
  EXPECT_EQ(V(1), 52.53);
  // undo: back to the dry sand, then to the set as it came
  Keys(list, QKeySequence::Undo);
  EXPECT_EQ(soil.Name, "3: Dry sand");
  EXPECT_EQ(V(1), 0.99);
  Keys(list, QKeySequence::Undo);
  EXPECT_EQ(soil.Name, "My soil");
  EXPECT_EQ(V(0), 0.5);
  EXPECT_EQ(V(1), 13.19);
  EXPECT_EQ(Cell(1), "13.19");
  // redo, and the same terrain twice gives the same values
  Keys(list, QKeySequence::Redo);
  EXPECT_EQ(V(1), 0.99);
  form->cbTerrainListClick(0);
  EXPECT_EQ(V(1), 0.99);
  EXPECT_EQ(V(2), 1528.43);
}

TEST_F(TerrainForm, TypedValuesAndNamesAreEditsThatUndo) {
  Open(kFile);
  TQWStringGrid* grid = form->sgRealData;
  // the cohesion typed into its cell
  TypeIntoCell(grid, 4, 1, "7.5");
  EXPECT_EQ(V(3), 7.5);
  EXPECT_EQ(Cell(3), "7.5");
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
  EXPECT_EQ(V(3), 4.14);
  EXPECT_EQ(Cell(3), "4.14");
  // a text that is no number is refused and leaves the set as it is
  log.lines.clear();
  TypeIntoCell(grid, 5, 1, "steep");
  EXPECT_EQ(V(4), 13.0);
  ASSERT_FALSE(log.lines.empty());
  EXPECT_NE(log.lines.back().find("steep"), std::string::npos);
}

// the soil set names the terrain window as its editor: opened through the
// data-set road it shows the set, and a terrain picked there changes it
TEST_F(TerrainForm, TheSoilSetOpensTheTerrainWindowAsItsForm) {
  EXPECT_EQ(soil.SaveName, "bekker_data");
  EXPECT_EQ(soil.Comment, GetResText(70091));
  int changes = 0;
  soil.OnChanged = [&](const TBekkerDataSet&) { ++changes; };
  std::unique_ptr<TCustomDataForm> opened(ShowDataSetForm(soil));
  auto* terrain = dynamic_cast<TTerrainDataForm*>(opened.get());
  ASSERT_NE(terrain, nullptr);
  EXPECT_EQ(terrain->fBekkerData, &soil);
  EXPECT_EQ(terrain->edDataName->text(), "My soil");
  ASSERT_GE(terrain->cbTerrainList->count(), 3);
  terrain->cbTerrainListClick(2);
  EXPECT_EQ(V(1), 52.53);
  EXPECT_EQ(soil.Name, "3: Sandy loam, 11% moisture");
  EXPECT_GT(changes, 0);
  // the set writes its block as a data set
  std::vector<std::string> lines;
  soil.Save(lines);
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "with bekker_data;");
  EXPECT_EQ(lines[2], "  kc=52.53;");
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

// The data-set form driven as a person would: numbers typed into either
// grid go into the set's parameters at once, Ctrl+Z takes each edit back,
// a set of numbers only shows no identifier grid, and an identifier chosen
// for a parameter that needs a plain number is refused.
#include <QLineEdit>
#include <QGroupBox>
#include <QSplitter>

#include <memory>
#include <string>

#include "foundation/forms/qw_string_grid.h"
#include "foundation/messages.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "modeltext/services.h"
#include "results/data_sets.h"
#include "results/forms/data_set_form.h"
#include "results/services.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw {
namespace datasetform {
namespace {

// Minimal concrete set whose starting names and values follow from the position alone, so a test
// can work out what each grid cell must show.
class TFormSet : public TCustomDataSet {
 public:
  using TCustomDataSet::TCustomDataSet;
  // Positions count from 0 within a kind: the second plain number gets pos 1, so it is named "r1",
  // shown as "Parameter r1" and starts at 1.5.
  void InitData(TCustomData& d, int32_t pos) override {
    // The dynamic type of the entry picks the prefix, so identifier and plain entries at the same
    // position still get different names.
    d.SaveName = (dynamic_cast<TIdentifierData*>(&d) ? "id" : "r") + std::to_string(pos);
    d.DisplayName = "Parameter " + d.SaveName;
    d.Value = pos + 0.5;
  }
};

struct DataSetFormTest : ::testing::Test {
  test::GuiLogCapture log;
  TQWMBSObject top{nullptr};
  static void SetUpTestSuite() {
    test::GuiApp();
    ASSERT_TRUE(LoadProgramMessageFile());
    InitModelCore();
  }
  void SetUp() override {
    // Two constants for the tests to refer to: k is the plain number 2, while e is an expression
    // over k, which is what the refusal test needs.
    ASSERT_TRUE(top.ReadFromString("with main; version=70 ;\r\nwith const; cnst=(k# 2); cnst=(e# k*3);\r\nwith end;\r\n"));
  }
  // The picker installed by a test captures a local variable by reference, so it must not outlive
  // that test.
  void TearDown() override { results::ResetServices(); }
  // Finds the cell editor currently open in the grid; hidden line edits are passed over, and null
  // means no cell is being edited.
  static QLineEdit* Editor(TQWStringGrid* g) {
    for (auto* e : g->findChildren<QLineEdit*>())
      if (e->isVisible()) return e;
    return nullptr;
  }
  // the cell selected and a number typed into it, then Enter
  static void Type(TQWStringGrid* g, int col, int row, const QString& text) {
    // Type takes column then row, as GetCells does, but setCurrentCell wants row first, hence the
    // swap. Nothing else here opens the editor: making the cell current has to be enough.
    g->setFocus();
    g->setCurrentCell(row, col);
    QLineEdit* e = Editor(g);
    // A failed assertion leaves only this helper; the calling test runs on to its own checks.
    ASSERT_TRUE(e) << "no cell editor";
    // With the old text selected, the first key typed replaces it instead of adding to it.
    e->selectAll();
    QTest::keyClicks(e, text);
    QTest::keyClick(e, Qt::Key_Return);
  }
};

TEST_F(DataSetFormTest, NumbersTypedGoIntoTheSetAndUndoTakesThemBack) {
  TFormSet set;
  set.Model = &top;
  set.AddIdentData(1);
  set.AddRealData(2);
  // One string sets both halves of the entry: the identifier k, then the value 0.25, which land in
  // columns 1 and 2 of the identifier grid.
  ASSERT_TRUE(set.IdentDataList[0]->SetValueFromString("k,0.25"));
  TCustomDataForm form;
  form.SetData(&set);
  ASSERT_TRUE(test::ShowActive(form));
  EXPECT_TRUE(form.gbIdentData->isVisible());
  EXPECT_TRUE(form.gbRealData->isVisible());
  EXPECT_EQ(form.sgIdentData->GetCells(1, 1), "k");
  EXPECT_EQ(form.sgIdentData->GetCells(2, 1), "0.25");
  EXPECT_EQ(form.sgRealData->GetCells(0, 2), "Parameter r1");
  EXPECT_EQ(form.sgRealData->GetCells(1, 2), "1.5");

  // Row 2 is position 1, because row 0 is not a parameter row.
  Type(form.sgRealData, 1, 2, "7.125");
  EXPECT_DOUBLE_EQ(set.GetRealValue(1), 7.125);
  Type(form.sgIdentData, 2, 1, "-3");
  EXPECT_DOUBLE_EQ(set.IdentDataList[0]->Value, -3.0);
  // Each committed cell counts as one undo step, across both grids.
  EXPECT_EQ(form.UndoCount(), 2);
  // Ctrl+Z to the widget that has the focus, once per edit
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
  // The latest edit goes first: -3 returns to 0.25 in the identifier grid, and only the second
  // Ctrl+Z turns 7.125 back into 1.5.
  EXPECT_DOUBLE_EQ(set.IdentDataList[0]->Value, 0.25);
  EXPECT_EQ(form.sgIdentData->GetCells(2, 1), "0.25");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(set.GetRealValue(1), 1.5);
  EXPECT_EQ(form.sgRealData->GetCells(1, 2), "1.5");
  // With both edits taken back, Undo reports that nothing is left.
  EXPECT_FALSE(form.Undo());
}

TEST_F(DataSetFormTest, NumbersOnlyShowNoIdentifierGrid) {
  TFormSet set;
  set.AddRealData(1);
  TCustomDataForm form;
  form.SetData(&set);
  ASSERT_TRUE(test::ShowActive(form));
  EXPECT_FALSE(form.gbIdentData->isVisible());
  EXPECT_TRUE(form.gbRealData->isVisible());
  // Handle 1 lies between the first two panes; Qt keeps handle 0 hidden at all times, so checking
  // that one would prove nothing.
  EXPECT_FALSE(form.Splitter2->handle(1)->isVisible());
  EXPECT_FALSE(form.gbVariables->isVisible());
}

TEST_F(DataSetFormTest, PickedIdentifiersAndTheirRefusal) {
  TFormSet set;
  set.Model = &top;
  set.AddIdentData(1);
  // This flag is what makes the entry refuse e while still accepting k.
  set.IdentDataList[0]->CanExpression = false;
  TCustomDataForm form;
  form.SetData(&set);
  ASSERT_TRUE(test::ShowActive(form));
  // the picker (the input side's) answers with an expression identifier
  TIdentifier* e = top.IdentifierList->FindByName("e");
  TIdentifier* k = top.IdentifierList->FindByName("k");
  TIdentifier* answer = e;
  // Captured by reference, so assigning to answer later changes what the next double click picks.
  results::Services().PickIdentifier = [&answer](TQWMBSObject*, int32_t) { return answer; };
  QTableWidget* g = form.sgIdentData;
  // Mouse events of a table go to its viewport, and visualItemRect gives viewport coordinates, so
  // the click lands in the middle of the cell.
  QTest::mouseDClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, g->visualItemRect(g->item(1, 1)).center());
  QCoreApplication::processEvents();
  // The refused pick leaves the entry without an identifier, and the message about it reaches the
  // captured log.
  EXPECT_EQ(set.GetIdentifier(0), nullptr);
  ASSERT_FALSE(log.lines.empty());
  EXPECT_NE(log.lines.back().find("e"), std::string::npos);
  answer = k;
  QTest::mouseDClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, g->visualItemRect(g->item(1, 1)).center());
  QCoreApplication::processEvents();
  EXPECT_EQ(set.GetIdentifier(0), k);
  EXPECT_EQ(form.sgIdentData->GetCells(1, 1), "k");
  // Picking k also brings in its value, 2, in place of the starting 0.5.
  EXPECT_EQ(form.sgIdentData->GetCells(2, 1), "2");
  ASSERT_TRUE(form.Undo());
  EXPECT_EQ(set.GetIdentifier(0), nullptr);
}

}  // namespace
}  // namespace datasetform
}  // namespace qw

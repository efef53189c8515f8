// The operation list editor driven as a person drives it: a cell clicked,
// palette buttons pressed, operands typed into cells, a row and an output
// variable dragged onto cells. The list it builds gives at every output time
// what the formula computed here gives; a row dragged onto an earlier row is
// refused, a bad number is said, and deleting an "if" row takes its block.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QMenu>
#include <QPointer>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/forms/drag_object.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "results/forms/expr_grid.h"
#include "results/graphs/graph_var.h"
#include "results/graphs/standard_var_events.h"
#include "results/variable_info.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"
#include "tests/results_forms/drag_test_util.h"

namespace qw {
namespace {

class ExprGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::GuiApp();
    ASSERT_TRUE(LoadResFile(test::BinFolder() + "/qw.rsc"));
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      shown.push_back(r.Msg);
      return answer;
    };
    form = std::make_unique<TExprForm>();
    form->resize(420, 400);
    form->OperatFrm->show();
    QApplication::processEvents();
    ASSERT_TRUE(test::ShowActive(*form));
  }
  void TearDown() override {
    form.reset();
    foundation::Services().MessageBox = nullptr;
    FreeResTable();
  }
  QPoint Cell(int row, int col) const { return form->ExprGrid->visualItemRect(form->ExprGrid->item(row, col)).center(); }
  void Click(int row, int col) { QTest::mouseClick(form->ExprGrid->viewport(), Qt::LeftButton, {}, Cell(row, col)); }
  void Press(const char* button) {
    auto* b = form->OperatFrm->findChild<QAbstractButton*>(button);
    ASSERT_TRUE(b) << button;
    QTest::mouseClick(b, Qt::LeftButton);
  }
  // a double click opens the cell's editor; the text goes to the widget with the focus
  void Type(int row, int col, const char* text) {
    Click(row, col);
    QTest::mouseDClick(form->ExprGrid->viewport(), Qt::LeftButton, {}, Cell(row, col));
    QWidget* editor = QApplication::focusWidget();
    ASSERT_TRUE(editor && editor != form->ExprGrid) << "no editor at " << row << "," << col;
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
  }
  // a drag of a row started by the mouse on its name cell
  const QMimeData* StartRowDrag(int row, QPointer<QDrag>& drag) {
    QWidget* vp = form->ExprGrid->viewport();
    const auto before = form->ExprGrid->findChildren<QDrag*>();
    QTimer cancel;
    cancel.setInterval(10);
    QObject::connect(&cancel, &QTimer::timeout, [&] {
      for (QDrag* d : form->ExprGrid->findChildren<QDrag*>())
        if (!before.contains(d)) QDrag::cancel();
    });
    cancel.start();
    const QPoint p = Cell(row, 0);
    QTest::mousePress(vp, Qt::LeftButton, {}, p);
    QMouseEvent move(QEvent::MouseMove, QPointF(p + QPoint(6, 6)), vp->mapToGlobal(QPointF(p + QPoint(6, 6))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    drag = nullptr;
    for (QDrag* d : form->ExprGrid->findChildren<QDrag*>())
      if (!before.contains(d)) drag = d;
    QTest::mouseRelease(vp, Qt::LeftButton, {}, p + QPoint(6, 6));
    if (!drag) return nullptr;
    QCoreApplication::removePostedEvents(drag, QEvent::DeferredDelete);
    return drag->mimeData();
  }
  bool Shown(int32_t id) const {
    std::string fixed = GetResText(id);
    const size_t arg = fixed.find("%s");
    if (arg != std::string::npos) fixed = arg > fixed.size() / 2 ? fixed.substr(0, arg) : fixed.substr(arg + 2);
    for (const std::string& m : shown)
      if (m.find(fixed) != std::string::npos) return true;
    return false;
  }
  TOprList& List() { return *form->OperationList; }
  std::unique_ptr<TExprForm> form;
  std::vector<std::string> shown;
  int32_t answer = mrYes;
};

// a window variable of another window whose descriptor computes t * t
std::unique_ptr<TCustomGraphVar> TimeSquaredVariable() {
  auto d = std::make_unique<TVariableInfo>();
  d->v_type = 5;
  d->v_ident = "tt";
  d->v_oprlist = std::make_unique<TOprList>();
  int32_t n = 0;
  d->v_oprlist->AddOperation(1, 3, n);
  d->v_oprlist->AddFromEdit(0, 1, "t");
  d->v_oprlist->AddFromEdit(0, 3, "t");
  auto v = std::make_unique<TCustomGraphVar>();
  v->SetData(std::make_unique<TElementData>(std::move(d)));
  SetStandardVarEvents(*v);
  return v;
}

TEST_F(ExprGridTest, APersonBuildsAFormulaWithButtonsTypingAndDrops) {
  // row 1: t + 3
  Click(0, 0);
  Press("BtnPlus");
  Type(0, 1, "t");
  Type(0, 3, "3");
  // row 2: sin of row 1, dragged onto it
  Click(1, 0);
  Press("btnSin");
  ASSERT_EQ(List().Rows.size(), 2u);
  QPointer<QDrag> drag;
  const QMimeData* mime = StartRowDrag(0, drag);
  ASSERT_TRUE(mime);
  EXPECT_TRUE(test::DragTo(form->ExprGrid->viewport(), mime, Cell(1, 2)));
  // row 3: row 2 * an output variable dropped from another window
  Click(2, 0);
  Press("btnMult");
  mime = StartRowDrag(1, drag);
  ASSERT_TRUE(mime);
  EXPECT_TRUE(test::DragTo(form->ExprGrid->viewport(), mime, Cell(2, 1)));
  auto tt = TimeSquaredVariable();
  QWidget other;
  TQWCustomDragObject d;
  d.Items.push_back(tt.get());
  d.Sender = &other;
  TQWDragMimeData outside(&d);
  EXPECT_TRUE(test::DragTo(form->ExprGrid->viewport(), &outside, Cell(2, 3)));
  // row 4: row 3 to the power 0.5
  Click(3, 0);
  Press("btnPow");
  mime = StartRowDrag(2, drag);
  EXPECT_TRUE(test::DragTo(form->ExprGrid->viewport(), mime, Cell(3, 1)));
  Type(3, 3, "0.5");
  EXPECT_TRUE(shown.empty());
  ASSERT_EQ(List().Rows.size(), 4u);
  for (const TOperation& r : List().Rows) EXPECT_EQ(r.ResultType, 0) << r.oVarName;
  // what the grid shows
  EXPECT_EQ(form->ExprGrid->item(1, 1)->text().toStdString(), "sin");
  EXPECT_EQ(form->ExprGrid->item(1, 2)->text().toStdString(), List().Rows[0].oVarName);
  EXPECT_EQ(form->ExprGrid->item(2, 3)->text().toStdString(), "tt");
  for (int k = 0; k <= 30; ++k) {
    const double t = 0.1 * k;
    // a negative base to a power that is no whole number: the power of its size
    const double expected = std::sqrt(std::fabs(std::sin(t + 3.0) * t * t));
    double s = 0.0;
    TVector3 v;
    List().GetResult(s, v, t, t, -1);
    EXPECT_NEAR(s, expected, 1e-12) << t;
  }
}

TEST_F(ExprGridTest, RoundReferencesAndBadNumbersAreRefused) {
  Click(0, 0);
  Press("BtnPlus");
  Type(0, 1, "1");
  Type(0, 3, "2");
  Click(1, 0);
  Press("btnCos");
  // a row onto itself or onto an earlier row
  QPointer<QDrag> drag;
  const QMimeData* mime = StartRowDrag(0, drag);
  ASSERT_TRUE(mime);
  EXPECT_FALSE(test::DragTo(form->ExprGrid->viewport(), mime, Cell(0, 1)));
  EXPECT_FALSE(test::DragTo(form->ExprGrid->viewport(), mime, Cell(0, 3)));
  EXPECT_EQ(List().Rows[0].Operands[0].oType, 0);
  // a row without a result starts no drag
  EXPECT_FALSE(StartRowDrag(1, drag));
  // a text that is no number, a vector into cos
  Type(1, 2, "one");
  EXPECT_TRUE(Shown(kMsgNotANumber));
  shown.clear();
  Type(1, 2, "1,2,3");
  EXPECT_TRUE(Shown(kMsgVectorRefused));
  EXPECT_EQ(List().Rows[1].ResultType, -1);
  // a button with the header row current does nothing
  form->ExprGrid->setCurrentCell(-1, -1);
  Press("btnSin");
  EXPECT_EQ(List().Rows.size(), 2u);
}

TEST_F(ExprGridTest, DeletingAnIfRowTakesItsBlockAndClearEmptiesTheList) {
  Click(0, 0);
  Press("btnIfElse");
  ASSERT_EQ(List().Rows.size(), 5u);
  EXPECT_EQ(form->ExprGrid->item(4, 0)->text().toStdString(), "ENDIF");
  Click(5, 0);
  Press("btnEqual");
  Type(5, 1, "4");
  ASSERT_EQ(List().Rows.size(), 6u);
  // the menu over the "if" row
  QTest::mouseClick(form->ExprGrid->viewport(), Qt::LeftButton, {}, Cell(0, 0));
  QContextMenuEvent ctx(QContextMenuEvent::Mouse, Cell(0, 0), form->ExprGrid->viewport()->mapToGlobal(Cell(0, 0)));
  QApplication::sendEvent(form->ExprGrid->viewport(), &ctx);
  ASSERT_TRUE(form->PopupMenu1->isVisible());
  EXPECT_TRUE(form->NDelLine->isEnabled());
  QTest::mouseClick(form->PopupMenu1, Qt::LeftButton, {}, form->PopupMenu1->actionGeometry(form->NDelLine).center());
  EXPECT_TRUE(Shown(kMsgDeleteRow));
  ASSERT_EQ(List().Rows.size(), 1u);
  EXPECT_EQ(List().Rows[0].OprType, 17);
  // clear, after the question
  shown.clear();
  QContextMenuEvent ctx2(QContextMenuEvent::Mouse, Cell(0, 0), form->ExprGrid->viewport()->mapToGlobal(Cell(0, 0)));
  QApplication::sendEvent(form->ExprGrid->viewport(), &ctx2);
  QTest::mouseClick(form->PopupMenu1, Qt::LeftButton, {}, form->PopupMenu1->actionGeometry(form->NClear).center());
  EXPECT_TRUE(Shown(kMsgClearList));
  EXPECT_TRUE(List().Rows.empty());
  EXPECT_EQ(form->ExprGrid->rowCount(), 2);
}

}  // namespace
}  // namespace qw

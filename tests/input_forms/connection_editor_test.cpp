// The connections tab of a crane whose arm subsystem has two joints to the
// external body: a row per joint, a point ties the selected row (or every
// open row) as one undo step, unticking removes the tie, and undo and redo
// refresh the open editor's rows.
#include <QMouseEvent>
#include <QListWidget>
#include <QMenu>

#include "input/forms/connection_editor.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/mbs_object.h"
#include "model/subsystems.h"
#include "model/two_body_element.h"
#include "tests/input_forms/wizard_fixture.h"

namespace qw::test {
namespace {

constexpr int kConnectionTab = 11;

struct TieWizard : OpenWizard {
  GuiLogCapture log;
  std::vector<std::string> asked;
  int answer = mrYes;
  explicit TieWizard(const char* fixture = "CraneTies") : OpenWizard(fixture) {
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      asked.push_back(r.Msg);
      return answer;
    };
    wizard->SetActiveTab(wizard->TabIndexOfKind(kConnectionTab));
    QApplication::processEvents();
  }
  ~TieWizard() { foundation::Services().MessageBox = nullptr; }
  TConnectionForm* Form() const { return dynamic_cast<TConnectionForm*>(wizard->ActiveForm()); }
  // a point of the tower
  TQW3DPoint* TowerPoint(const char* y) {
    TBody* tower = nullptr;
    for (int i = 0; i < model->BodyList.Count(); ++i)
      if (model->BodyList[i]->GetName() == "Tower") tower = model->BodyList[i];
    EXPECT_NE(tower, nullptr);
    auto p = std::make_unique<TQW3DPoint>(model.get());
    p->SetParent(tower);
    p->SetCoordExpression(1, "0");
    p->SetCoordExpression(2, y);
    p->SetCoordExpression(3, "0");
    TQW3DPoint* raw = p.get();
    tower->Points.Add(std::move(p));
    return raw;
  }
  bool Ticked(int row) const { return Form()->ExtElementList->item(row)->checkState() == Qt::Checked; }
  std::string RowText(int row) const { return Form()->ExtElementList->item(row)->text().toStdString(); }
};

TEST(ConnectionEditor, RowsOfTheExternalElementsAndTheirTies) {
  TieWizard w;
  TConnectionForm* f = w.Form();
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->ExtList.size(), 2u);
  EXPECT_FALSE(w.Ticked(0));
  EXPECT_EQ(w.model->ConnList.Count(), 0);
  // a point picked for the selected row ties it: one step
  TQW3DPoint* top = w.TowerPoint("h");
  f->ExtElementList->setCurrentRow(0);
  const int records = w.model->UndoList.Count();
  f->PointPicked(top);
  EXPECT_TRUE(w.Ticked(0));
  EXPECT_FALSE(w.Ticked(1));
  ASSERT_EQ(w.model->ConnList.Count(), 1);
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  ASSERT_NE(f->ExtList[0]->fExtConnectionPoint, nullptr);
  EXPECT_EQ(f->ExtList[0]->fExtConnectionPoint->GetCoordExpression(2), "h");
  EXPECT_NE(w.RowText(0).find("-->"), std::string::npos) << w.RowText(0);
  EXPECT_NE(w.RowText(0).find("Tower"), std::string::npos) << w.RowText(0);
  // unticking removes the tie as one step; undo brings it back and the row follows
  f->ExtElementList->item(0)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(w.model->ConnList.Count(), 0);
  EXPECT_EQ(f->ExtList[0]->fExtConnectionPoint, nullptr);
  EXPECT_EQ(w.RowText(0).find("-->"), std::string::npos);
  EXPECT_EQ(w.model->UndoList.Count(), records + 2);
  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(w.model->ConnList.Count(), 1);
  EXPECT_TRUE(w.Ticked(0));
  EXPECT_NE(w.RowText(0).find("-->"), std::string::npos);
  ASSERT_NE(f->ExtList[0]->fExtConnectionPoint, nullptr);
  // undo of the tie itself: the row is open again; redo ties it again
  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(w.model->ConnList.Count(), 0);
  EXPECT_FALSE(w.Ticked(0));
  w.wizard->MakeUnDo(1, false);
  EXPECT_EQ(w.model->ConnList.Count(), 1);
  EXPECT_TRUE(w.Ticked(0));
  // ticking an open row without a point is taken back at once
  f->ExtElementList->item(1)->setCheckState(Qt::Checked);
  EXPECT_FALSE(w.Ticked(1));
  EXPECT_EQ(w.model->ConnList.Count(), 1);
}

// the mouse moving over a widget without a button, as the window system reports it
void MoveOver(QWidget* w, QPoint at) {
  QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(w, &move);
  QApplication::processEvents();
}

// an element selected in the view selects its row; the row under the mouse
// is the list's hint
TEST(ConnectionEditor, TheViewsSelectionAndTheHoverHintFollowTheRows) {
  TieWizard w;
  TConnectionForm* f = w.Form();
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->ExtList.size(), 2u);
  f->ExtList[1]->SetSelected(true);
  EXPECT_EQ(f->ExtElementList->currentRow(), 1);
  EXPECT_EQ(f->SelectedItem, 1);
  f->ExtList[0]->SetSelected(true);
  EXPECT_EQ(f->SelectedItem, 0);
  EXPECT_FALSE(f->ExtList[1]->fSelected);
  EXPECT_TRUE(f->ExtList[0]->fSelected);
  f->ExtElementList->resize(400, 300);
  for (int row : {1, 0}) {
    const QRect r = f->ExtElementList->visualItemRect(f->ExtElementList->item(row));
    MoveOver(f->ExtElementList->viewport(), r.center());
    EXPECT_EQ(f->OldItemIndex, row);
    EXPECT_EQ(f->ExtElementList->toolTip().toStdString(), w.RowText(row));
  }
  const QRect last = f->ExtElementList->visualItemRect(f->ExtElementList->item(1));
  MoveOver(f->ExtElementList->viewport(), QPoint(last.center().x(), last.bottom() + 20));
  EXPECT_EQ(f->OldItemIndex, -1);
  EXPECT_TRUE(f->ExtElementList->toolTip().isEmpty());
}

TEST(ConnectionEditor, AssignToAllTiesOnlyTheOpenRows) {
  TieWizard w;
  TConnectionForm* f = w.Form();
  ASSERT_EQ(f->ExtList.size(), 2u);
  TQW3DPoint* first = w.TowerPoint("1");
  f->ExtElementList->setCurrentRow(0);
  f->PointPicked(first);
  TQW3DPoint* second = w.TowerPoint("2");
  f->itAssignPointClick(true);
  EXPECT_TRUE(f->PointChoiceMode);
  f->PickerChoice(second);
  EXPECT_FALSE(f->PointChoiceMode);
  EXPECT_TRUE(w.Ticked(0));
  EXPECT_TRUE(w.Ticked(1));
  EXPECT_EQ(f->ExtList[0]->fExtConnectionPoint->GetCoordExpression(2), "1");
  EXPECT_EQ(f->ExtList[1]->fExtConnectionPoint->GetCoordExpression(2), "2");
  EXPECT_EQ(w.model->ConnList.Count(), 2);
  // a point whose coordinates are no constants asks first; Cancel changes nothing
  f->ExtElementList->item(1)->setCheckState(Qt::Unchecked);
  TQW3DPoint* moving = w.TowerPoint("0.5+0*t");
  w.answer = mrCancel;
  f->ExtElementList->setCurrentRow(1);
  f->PointPicked(moving);
  EXPECT_EQ(w.asked.size(), 1u);
  EXPECT_FALSE(w.Ticked(1));
  // Yes ties the present value, the point keeps its text
  w.answer = mrYes;
  f->PointPicked(moving);
  EXPECT_TRUE(w.Ticked(1));
  EXPECT_EQ(f->ExtList[1]->fExtConnectionPoint->GetCoordExpression(2), "0.5");
  EXPECT_EQ(moving->GetCoordExpression(2), "0.5+0*t");
}

TEST(ConnectionEditor, AModelWithoutIncludedSubsystemsListsNoRows) {
  TieWizard w("FourBar");
  ASSERT_NE(w.Form(), nullptr);
  EXPECT_EQ(w.Form()->ExtElementList->count(), 0);
}

}  // namespace
}  // namespace qw::test

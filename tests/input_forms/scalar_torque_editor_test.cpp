// The scalar torques tab: a torque always shows its body-1 frame first, the
// frames are edited in the position form as steps, a point picked on the
// body-2 tab changes body 2 only, and an empty list shows no pages.
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include "foundation/forms/qw_edit.h"
#include "input/forms/position_editor.h"
#include "input/forms/scalar_torque_editor.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/forces/bipolar_force.h"
#include "model/symbolic_position.h"
#include "tests/input_forms/wizard_fixture.h"

namespace qw::test {
namespace {

constexpr int kTorqueTab = 6;

TEST(ScalarTorqueEditor, FramesOnBothBodiesAndAPickedPointSetsOneBody) {
  OpenWizard w("FourBar");
  GuiLogCapture log;
  w.Click(w.Category(kTorqueTab));
  auto* f = dynamic_cast<TsTrqForm*>(w.wizard->ActiveForm());
  ASSERT_NE(f, nullptr);
  // no torque: no pages
  EXPECT_TRUE(f->PageControl->isHidden());
  QTest::mouseClick(f->btnAdd, Qt::LeftButton);
  QApplication::processEvents();
  f = dynamic_cast<TsTrqForm*>(w.wizard->ActiveForm());
  auto* t = dynamic_cast<TSTrq*>(w.model->STrqList[0]);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetName(), "sTrq1");
  EXPECT_FALSE(f->PageControl->isHidden());
  EXPECT_EQ(f->tcPosition->currentIndex(), 0);
  EXPECT_EQ(f->PositionForm->fPosition, t->Position[0].get());
  // the frames of both bodies, each typed value one step
  for (int end = 0; end < 2; ++end) {
    SCOPED_TRACE(end);
    f->tcPosition->setCurrentIndex(end);
    EXPECT_EQ(f->PositionForm->fPosition, t->Position[static_cast<size_t>(end)].get());
    const int records = w.model->UndoList.Count();
    OpenWizard::TypeInto(f->PositionForm->Edits[0], end == 0 ? "0.25" : "0.5");
    EXPECT_EQ(t->Position[static_cast<size_t>(end)]->ro1(1), end == 0 ? "0.25" : "0.5");
    EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  }
  // a point of the rocker picked on the body-2 tab: body 2 only, one step
  TBody* crank = w.model->BodyList[0];
  TBody* rocker = w.model->BodyList[2];
  t->SetBody1(crank);
  f->ReplaceCurrentData(t);
  EXPECT_EQ(f->tcPosition->currentIndex(), 0);
  f->tcPosition->setCurrentIndex(1);
  TQW3DPoint p(w.model.get());
  p.SetParent(rocker);
  p.SetCoordExpression(1, "0.1");
  const int records = w.model->UndoList.Count();
  f->PositionForm->PointSelected(&p);
  EXPECT_EQ(t->GetBody1(), crank);
  EXPECT_EQ(t->ActualBody2(), rocker);
  EXPECT_EQ(f->ceBody2->text().toStdString(), "Rocker");
  EXPECT_EQ(t->Position[1]->ro1(1), "0.1");
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  w.wizard->MakeUnDo(1, true);
  auto* back = dynamic_cast<TSTrq*>(w.model->STrqList[0]);
  EXPECT_NE(back->ActualBody2(), rocker);
  EXPECT_EQ(back->Position[1]->ro1(1), "0.5");
}

}  // namespace
}  // namespace qw::test

// The joint residual list: the joints of a closed loop that need constraint
// equations with their residuals, and a click that makes a joint the model's
// active element.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <string>

#include "input/forms/joint_residual_form.h"
#include "model/joints/joint.h"
#include "model/mbs_object.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace QW_UNIT {

TEST(JointResidual, TheGeneralFormatOfTheResiduals) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {{0.0, "0"},          {1.5, "1.5"},          {-0.25, "-0.25"},
                        {1e-5, "0.00001"},   {1.234567891e-3, "0.001234568"},
                        {9.87654321e-7, "9.876543E-07"}, {1.5e-12, "1.5E-12"}, {123456789.0, "1.234568E+08"},
                        {1e-100, "1E-100"}};
  for (const Case& c : cases) EXPECT_EQ(ResidualText(c.value), c.text) << c.value;
}

TEST(JointResidual, ListsTheCutJointsAndAClickMakesOneActive) {
  GuiLogCapture log;
  TQWMBSObject model(nullptr);
  ASSERT_TRUE(model.ReadFromString(
      "with main; version=70 ;\r\n"
      "with body1; name=\"A\";\r\n  m=1; ixx=1; iyy=1; izz=1;\r\n"
      "with body1; name=\"B\";\r\n  m=1; ixx=1; iyy=1; izz=1;\r\n"
      "with joint1; name=\"J1\"; type=rotat; bd1=\"Base0\"; bd2=\"A\";\r\n"
      "with joint1; name=\"J2\"; type=rotat; bd1=\"A\"; bd2=\"B\";\r\n"
      "with joint1; name=\"J3\"; type=rotat; bd1=\"B\"; bd2=\"Base0\";\r\nwith end;\r\n"));
  model.OnBodyListChanged(false, true);
  int need = 0;
  TJoint* cut = nullptr;
  for (int32_t i = 0; i < model.JointList.Count(); ++i) {
    auto* j = static_cast<TJoint*>(model.JointList[i]);
    if (j->NeedConstraint()) {
      ++need;
      cut = j;
      j->Residual = 2.5e-9;
    }
  }
  ASSERT_EQ(need, 1);
  QPointer<TJointResidulaForm> f = new TJointResidulaForm();
  f->SetObject(&model);
  ASSERT_TRUE(ShowActive(*f));
  EXPECT_EQ(f->Grid->item(0, 0)->text().toStdString(), "Joints");
  EXPECT_EQ(f->Grid->item(0, 1)->text().toStdString(), "Residual");
  ASSERT_EQ(f->Grid->rowCount(), 2);
  EXPECT_EQ(f->Grid->item(1, 0)->text().toStdString(), cut->GetFullName());
  EXPECT_EQ(f->Grid->item(1, 1)->text().toStdString(), "2.5E-09");
  // the hand over the joint's row, a click on it: the joint is the active element, the list goes
  const QPoint at = f->Grid->visualItemRect(f->Grid->item(1, 0)).center();
  QTest::mouseMove(f->Grid->viewport(), at);
  // a real display delivers the move when the server has moved the pointer
  EXPECT_TRUE(QTest::qWaitFor([&] { return f->Grid->viewport()->cursor().shape() == Qt::PointingHandCursor; }, 2000));
  QTest::mouseClick(f->Grid->viewport(), Qt::LeftButton, {}, at);
  QApplication::processEvents();
  EXPECT_EQ(model.fActiveElement, cut);
  QTest::qWait(20);
  EXPECT_FALSE(f);
}

}  // namespace QW_UNIT
}  // namespace qw::test

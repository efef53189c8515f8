// The body edits of the joint editor on the four-bar: a body name typed and
// taken by Enter becomes the joint's body, the name made of the bodies
// follows them, the attachment points' labels name them at once, and a name
// that names no body gives the shown body back.
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <string>
#include <vector>

#include "foundation/forms/qw_edit.h"
#include "foundation/services.h"
#include "input/forms/joint_editor.h"
#include "input/forms/joint_point_editor.h"
#include "model/bodies/body.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data_kinds.h"
#include "model/model_core.h"
#include "tests/input_forms/wizard_fixture.h"

namespace qw::test {
namespace {

struct JointBodiesWizard : OpenWizard {
  std::vector<std::string> said;
  JointBodiesWizard() : OpenWizard("FourBar") {
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      said.push_back(r.Msg);
      return static_cast<int32_t>(mrYes);
    };
    Click(Node(4, "Drive"));
  }
  ~JointBodiesWizard() { foundation::Services().MessageBox = nullptr; }
  TJointForm* Form() const { return dynamic_cast<TJointForm*>(wizard->ActiveForm()); }
  // a name typed into a body edit as a person types it, then Enter
  void TypeBody(TQwEdit* edit, const char* name) {
    QTest::mouseClick(edit, Qt::LeftButton);
    QApplication::processEvents();
    // the click opened the picker: it is closed, the focus back in the edit
    if (TJointForm* f = Form(); f && f->BodyList) {
      f->BodyList->close();
      QApplication::processEvents();
    }
    edit->setFocus();
    QTest::keyClicks(edit, name);
    QTest::keyClick(edit, Qt::Key_Return);
    QApplication::processEvents();
  }
};

TEST(JointBodyNames, ATypedBodyIsTakenAndTheNameAndLabelsFollow) {
  JointBodiesWizard w;
  TJointForm* f = w.Form();
  ASSERT_NE(f, nullptr);
  QTest::mouseClick(f->btnAdd, Qt::LeftButton);
  f = w.Form();
  auto* j = dynamic_cast<TJoint*>(f->fData);
  ASSERT_NE(j, nullptr);
  f->SetElementTypeByIndex(jkRotat);
  TBody* crank = w.model->BodyList[0];
  TBody* rocker = w.model->BodyList[2];
  TBody* coupler = w.model->BodyList[1];

  w.TypeBody(f->ceBody1, "Crank");
  EXPECT_EQ(j->GetBody1(), crank);
  EXPECT_EQ(f->ceBody1->text().toStdString(), "Crank");
  w.TypeBody(f->ceBody2, "Base0");
  EXPECT_EQ(j->ActualBody2(), BaseBody.get());
  EXPECT_EQ(j->GetName(), "jCrank_Base0");
  // the body typed next renames the joint made of the bodies
  w.TypeBody(f->ceBody2, "Rocker");
  EXPECT_EQ(j->ActualBody2(), rocker);
  EXPECT_EQ(f->ceBody2->text().toStdString(), "Rocker");
  EXPECT_EQ(j->GetName(), "jCrank_Rocker");
  EXPECT_EQ(f->edName->text().toStdString(), "jCrank_Rocker");
  EXPECT_EQ(f->BodyList, nullptr);
  // the attachment points' labels name the bodies at once
  TJointSimpleForm* points = f->ActivePointsForm();
  ASSERT_NE(points, nullptr);
  EXPECT_EQ(points->lbBody1->text().toStdString(), "Crank");
  EXPECT_EQ(points->lbBody2->text().toStdString(), "Rocker");

  // a name that names no body: the joint keeps its body, the edit shows it again
  w.TypeBody(f->ceBody2, "Nobody");
  EXPECT_EQ(j->ActualBody2(), rocker);
  EXPECT_EQ(f->ceBody2->text().toStdString(), "Rocker");
  EXPECT_TRUE(f->ceBody2->isReadOnly());
  // the name is the user's own: it stays when a body changes
  OpenWizard::TypeInto(f->edName, "Mine");
  w.TypeBody(f->ceBody2, "coupler");
  EXPECT_EQ(j->ActualBody2(), coupler);
  EXPECT_EQ(j->GetName(), "Mine");
  EXPECT_EQ(points->lbBody2->text().toStdString(), "Coupler");
}

}  // namespace
}  // namespace qw::test

// The joint point editor under the joints tab of the four-bar model: each
// coordinate typed reaches the joint data and the saved text as one undo
// step, a refused text says what the model check says, the picking buttons
// toggle, and a picked point sets the end's body and its coordinates (as
// numbers after the question when they are no constants).
#include <QLabel>
#include <QToolButton>

#include "foundation/forms/qw_edit.h"
#include "input/forms/joint_editor.h"
#include "input/forms/joint_point_editor.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/expression_checks.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data.h"
#include "model/two_body_element.h"
#include "tests/input_forms/wizard_fixture.h"

namespace qw::test {
namespace {

struct JointWizard : OpenWizard {
  GuiLogCapture log;
  std::vector<std::string> asked;
  int answer = mrYes;
  JointWizard() : OpenWizard("FourBar") {
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      asked.push_back(r.Msg);
      return answer;
    };
    Click(Node(4, "Pin"));
  }
  ~JointWizard() { foundation::Services().MessageBox = nullptr; }
  TJointSimpleForm* Form() const {
    auto* page = dynamic_cast<TJointForm*>(wizard->ActiveForm());
    return page ? page->PointsForm : nullptr;
  }
  TJoint* Pin() const { return dynamic_cast<TJoint*>(model->JointList[1]); }
};

TEST(JointPointEditor, EachCoordinateReachesTheJointAsOneStep) {
  struct Case {
    const char* edit;
    int end, coord;
    const char* key;
    const char* typed;
  } cases[] = {{"edX1", 1, 1, "ro1x", "lc"},  {"edY1", 1, 2, "ro1y", "0.05"}, {"edZ1", 1, 3, "ro1z", "-0.1"},
               {"edX2", 2, 1, "ro2x", "2*lc"}, {"edY2", 2, 2, "ro2y", "0"},   {"edZ2", 2, 3, "ro2z", "0.3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    JointWizard w;
    TJointSimpleForm* f = w.Form();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->lbBody1->text().toStdString(), "Crank");
    EXPECT_EQ(f->lbBody2->text().toStdString(), "Coupler");
    const int records = w.model->UndoList.Count();
    TQwEdit* edit = f->Edits[static_cast<size_t>((c.end - 1) * 3 + c.coord - 1)];
    EXPECT_EQ(edit->objectName().toStdString(), c.edit);
    OpenWizard::TypeInto(edit, c.typed);
    EXPECT_EQ(w.Pin()->JointData->GetPointExpression(c.end, c.coord), c.typed);
    EXPECT_NE(w.Text().find(std::string(c.key) + "=" + c.typed + ";"), std::string::npos) << w.Text();
    EXPECT_EQ(w.model->UndoList.Count(), records + 1);
    w.wizard->MakeUnDo(1, true);
    EXPECT_EQ(w.Pin()->JointData->GetPointExpression(c.end, c.coord), "");
  }
}

TEST(JointPointEditor, ARefusedCoordinateKeepsTheJointWithTheChecksMessage) {
  JointWizard w;
  const std::string before = w.Text();
  int32_t pos = 0;
  EXPECT_FALSE(VerifyExpression("lc*+1", etConstant, w.model.get(), true, pos));
  InputError = false;
  ASSERT_FALSE(w.asked.empty());
  const std::string expected = w.asked.back();
  w.asked.clear();
  OpenWizard::TypeInto(w.Find<TQwEdit>("edX1"), "lc*+1");
  ASSERT_FALSE(w.asked.empty());
  EXPECT_EQ(w.asked.front(), expected);
  EXPECT_EQ(w.Text(), before);
}

TEST(JointPointEditor, APickedPointSetsTheEndsBodyAndCoordinates) {
  JointWizard w;
  TJointSimpleForm* f = w.Form();
  // the button toggles its picking mode
  QTest::mouseClick(f->btnFromImage2, Qt::LeftButton);
  EXPECT_EQ(f->fFromImageMode, 1);
  QTest::mouseClick(f->btnFromImage2, Qt::LeftButton);
  EXPECT_EQ(f->fFromImageMode, -1);
  EXPECT_FALSE(f->btnFromImage2->isChecked());

  TBody* rocker = w.model->BodyList[2];
  auto add = [&](const char* x) {
    auto p = std::make_unique<TQW3DPoint>(w.model.get());
    p->SetParent(rocker);
    p->SetCoordExpression(1, x);
    p->SetCoordExpression(2, "0.02");
    p->SetCoordExpression(3, "0");
    TQW3DPoint* raw = p.get();
    rocker->Points.Add(std::move(p));
    return raw;
  };
  // constants are copied as they are
  QTest::mouseClick(f->btnFromImage2, Qt::LeftButton);
  f->SelectPoint(add("lc"));
  EXPECT_EQ(w.Pin()->JointData->GetBody2(), rocker);
  EXPECT_EQ(w.Pin()->JointData->GetPointExpression(2, 1), "lc");
  EXPECT_EQ(f->lbBody2->text().toStdString(), "Rocker");
  EXPECT_EQ(f->fFromImageMode, -1);
  EXPECT_TRUE(w.asked.empty());
  // a time function is no constant: asked, Yes stores the present value
  QTest::mouseClick(f->btnFromImage1, Qt::LeftButton);
  f->SelectPoint(add("0.1+0*t"));
  EXPECT_EQ(w.asked.size(), 1u);
  EXPECT_EQ(w.Pin()->JointData->GetBody1(), rocker);
  EXPECT_EQ(w.Pin()->JointData->GetPointExpression(1, 1), "0.1");
  EXPECT_EQ(w.Pin()->JointData->GetPointExpression(1, 2), "0.02");
}

}  // namespace
}  // namespace qw::test

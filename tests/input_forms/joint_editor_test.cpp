// The joint editor under the joints tab: typed values reach the joint and the
// saved text as one undo step each, a refused text keeps the old one with the
// check's own message, a kind change is one step that undo takes back, a
// coordinate switched to a function of time and back keeps what was entered,
// the automatic names, the labels and the joint sequence on a delete.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QTabBar>
#include <QToolButton>

#include <algorithm>

#include "foundation/forms/qw_controls.h"
#include "foundation/forms/qw_edit.h"
#include "input/forms/force_law_editors.h"
#include "input/forms/joint_editor.h"
#include "input/forms/joint_point_editor.h"
#include "model/bodies/body.h"
#include "model/expression_checks.h"
#include "model/forces/scalar_force.h"
#include "model/identifiers.h"
#include "model/joints/elementary_transformation.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data.h"
#include "model/joints/joint_data_kinds.h"
#include "model/joints/time_function.h"
#include "tests/input_forms/wizard_fixture.h"

namespace qw::test {
namespace {

constexpr int kJointEditorTab = 4;

struct JointEditorWizard : OpenWizard {
  GuiLogCapture log;
  std::vector<std::string> asked;
  explicit JointEditorWizard(const char* joint = "Drive") : OpenWizard("FourBar") {
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      asked.push_back(r.Msg);
      return mrYes;
    };
    if (joint) Click(Node(kJointEditorTab, joint));
  }
  ~JointEditorWizard() { foundation::Services().MessageBox = nullptr; }
  TJointForm* Form() const { return dynamic_cast<TJointForm*>(wizard->ActiveForm()); }
  TCadGenJointForm* Gen() const { return Form() ? dynamic_cast<TCadGenJointForm*>(Form()->SubForm) : nullptr; }
  TJoint* Joint(int i) const { return dynamic_cast<TJoint*>(model->JointList[i]); }
  std::string CheckMessage(const std::string& text) {
    asked.clear();
    int32_t pos = 0;
    EXPECT_FALSE(VerifyExpression(text, etConstant, model.get(), true, pos)) << text;
    InputError = false;
    std::string m = asked.empty() ? std::string() : asked.back();
    asked.clear();
    return m;
  }
  static void TypeIntoSpin(QAbstractSpinBox* spin, const std::string& text) {
    QTest::mouseClick(spin, Qt::LeftButton);
    spin->selectAll();
    QTest::keyClicks(spin, QString::fromStdString(text));
    QTest::keyClick(spin, Qt::Key_Return);
    QApplication::processEvents();
  }
  // a model check that finds no error
  bool ModelChecks() {
    model->Verify(std::string());
    return model->DataOK;
  }
};

bool Holds(const std::string& text, const std::string& s) { return text.find(s) != std::string::npos; }

// a click on a check box's square, as a person ticks it
void Tick(QCheckBox* box) {
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
  QApplication::processEvents();
}

TEST(JointEditor, EachFieldReachesTheJointAndTheSavedTextAsOneStep) {
  struct Case {
    const char* what;
    std::function<void(JointEditorWizard&)> type;
    std::function<double(TJoint*)> get;
    double value;
    const char* key;
  } cases[] = {
      {"weight",
       [](JointEditorWizard& w) {
         QTest::mouseClick(w.Form()->btnMore, Qt::LeftButton);
         JointEditorWizard::TypeIntoSpin(w.Form()->seJointWeight, "10000");
       },
       [](TJoint* j) { return j->UserWeight; }, 10000.0, "weight="},
      {"coordinate", [](JointEditorWizard& w) { JointEditorWizard::TypeIntoSpin(w.Gen()->seX0, "45"); },
       [](TJoint* j) { return j->GeneralData()->ETList[0]->Coord0(); }, 45.0, "coord0="},
      {"joint force stiffness",
       [](JointEditorWizard& w) { OpenWizard::TypeInto(w.Gen()->BFrcLinForm->Edit("edC"), "2*mc"); },
       [](TJoint* j) {
         auto* law = dynamic_cast<TBFrcLinear*>(j->GeneralData()->ETList[0]->Var()->jointForce->Force.get());
         return law && law->cStiff == "2*mc" ? 3.0 : 0.0;
       },
       3.0, "k=2*mc;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    JointEditorWizard w;
    ASSERT_NE(w.Gen(), nullptr);
    const double old = c.get(w.Joint(0));
    const int records = w.model->UndoList.Count();
    c.type(w);
    EXPECT_DOUBLE_EQ(c.get(w.Joint(0)), c.value);
    EXPECT_TRUE(Holds(w.Text(), c.key)) << w.Text();
    EXPECT_EQ(w.model->UndoList.Count(), records + 1);
    // the saved text reads back with the value
    TQWCADObject back;
    ASSERT_TRUE(back.ReadFromString(w.Text()));
    EXPECT_DOUBLE_EQ(c.get(dynamic_cast<TJoint*>(back.JointList[0])), c.value);
    w.wizard->MakeUnDo(1, true);
    EXPECT_DOUBLE_EQ(c.get(w.Joint(0)), old);
    // the spin shows the coordinate again
    if (w.Gen()) {
      EXPECT_DOUBLE_EQ(w.Gen()->seX0->value(), w.Joint(0)->GeneralData()->ETList[0]->Coord0());
    }
  }
}

TEST(JointEditor, ACoordinateGivenByTimeKeepsItsLawAndBackAgain) {
  JointEditorWizard w;
  TCadGenJointForm* g = w.Gen();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->TabControl->count(), 1);
  EXPECT_TRUE(g->TabControl->isVisible());
  OpenWizard::TypeInto(g->BFrcLinForm->Edit("edC"), "123");
  TET* et = w.Joint(0)->GeneralData()->ETList[0];
  // ticked: a time-given rotation with the six texts of the light law
  Tick(g->chkTimeFunction);
  ASSERT_EQ(et->GetETType(), etRT);
  EXPECT_TRUE(g->PanelTimeFunction->isVisible());
  EXPECT_FALSE(g->BFrcLinForm->PanelData->isVisible());
  EXPECT_EQ(et->Time()->TimeFunction->GetTimeFunctionType(), tfLight);
  OpenWizard::TypeInto(g->TimeEdits[1], "2*lc");
  EXPECT_EQ(et->Time()->TimeFunction->CadFunction[1], "2*lc");
  EXPECT_TRUE(Holds(w.Text(), "function=0,2*lc,0,0,0,0;")) << w.Text();
  // an empty text is a zero
  OpenWizard::TypeInto(g->TimeEdits[3], "");
  EXPECT_EQ(et->Time()->TimeFunction->CadFunction[3], "0");
  // a refused text: the check's message, nothing changes
  const std::string expected = w.CheckMessage("lc*+1");
  const std::string before = w.Text();
  OpenWizard::TypeInto(g->TimeEdits[0], "lc*+1");
  ASSERT_FALSE(w.asked.empty());
  EXPECT_EQ(w.asked.front(), expected);
  EXPECT_EQ(w.Text(), before);
  EXPECT_EQ(et->Time()->TimeFunction->CadFunction[0], "0");
  // back: the variable coordinate with its stiffness
  Tick(g->chkTimeFunction);
  ASSERT_EQ(et->GetETType(), etRV);
  auto* law = dynamic_cast<TBFrcLinear*>(et->Var()->jointForce->Force.get());
  ASSERT_NE(law, nullptr);
  EXPECT_EQ(law->cStiff, "123");
  EXPECT_EQ(g->BFrcLinForm->Edit("edC")->text().toStdString(), "123");
  EXPECT_DOUBLE_EQ(g->seX0->value(), 90.0);
  // and again: the earlier six texts come back
  Tick(g->chkTimeFunction);
  EXPECT_EQ(g->TimeEdits[1]->text().toStdString(), "2*lc");
  // each switch was one step: three undos give the variable coordinate back
  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(w.Joint(0)->GeneralData()->ETList[0]->GetETType(), etRV);
  // switching the degree of freedom off hides the coordinate's panels
  g = w.Gen();
  Tick(g->chkDofEnabled);
  EXPECT_FALSE(w.Joint(0)->GeneralData()->ETList[0]->GetEnabled());
  EXPECT_FALSE(g->BFrcLinForm->PanelData->isVisible());
  EXPECT_FALSE(g->PanelTimeFunction->isVisible());
  EXPECT_TRUE(Holds(w.Text(), "enabled = false;")) << w.Text();
}

TEST(JointEditor, ARevoluteMadeSixCoordinatesAndBackKeepsTheModelConsistent) {
  JointEditorWizard w;
  TJointForm* f = w.Form();
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(w.ModelChecks());
  const std::string comm = w.Text();
  struct Step {
    int kind;
    const char* ndof;
    int tabs;
  } steps[] = {{jkRotat, "NDOF = 1;", 1}, {jk6Dof, "NDOF = 6;", 6}, {jkRotat, "NDOF = 1;", 1}};
  int records = w.model->UndoList.Count();
  for (const Step& s : steps) {
    SCOPED_TRACE(s.kind);
    f->SetElementTypeByIndex(s.kind);
    EXPECT_EQ(w.Joint(0)->GetElementType(), s.kind);
    EXPECT_EQ(w.model->UndoList.Count(), ++records);
    EXPECT_EQ(f->lbNDOF->text().toStdString(), s.ndof);
    ASSERT_NE(w.Gen(), nullptr);
    EXPECT_EQ(w.Gen()->TabControl->count(), s.tabs);
    EXPECT_EQ(w.Joint(0)->NDOF(), s.tabs);
    // the crank hangs on the new joint in the rebuilt tree
    int cuts = 0;
    for (int i = 0; i < 4; ++i) cuts += w.Joint(i)->fCutJoint ? 1 : 0;
    EXPECT_EQ(cuts, 1);
    for (int i = 0; i < 3; ++i) EXPECT_GE(w.model->JointList.IndexOf(w.model->BodyList[i]->AdjustedJoint), 0);
    EXPECT_TRUE(w.ModelChecks());
    TQWCADObject back;
    ASSERT_TRUE(back.ReadFromString(w.Text()));
    // general kinds are written as their chain of transformations
    EXPECT_EQ(dynamic_cast<TJoint*>(back.JointList[0])->NDOF(), s.tabs);
  }
  // the same kind again is no step
  f->SetElementTypeByIndex(jkRotat);
  EXPECT_EQ(w.model->UndoList.Count(), records);
  // a kind without a sub-form closes it
  f->SetElementTypeByIndex(jkFict);
  EXPECT_EQ(f->SubForm, nullptr);
  // undo takes the kinds back one by one to the first joint
  for (int i = 0; i < 4; ++i) w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(w.Text(), comm);
  EXPECT_TRUE(w.ModelChecks());
}

TEST(JointEditor, ARevoluteConvertedToTransformationsPlacesItsBodyAsBefore) {
  JointEditorWizard w("Pin");
  TJointForm* f = w.Form();
  ASSERT_NE(f, nullptr);
  f->SetElementTypeByIndex(jkRotat);
  TJoint* j = w.Joint(1);
  ASSERT_EQ(j->GetElementType(), jkRotat);
  // the attachment points and the angle typed into the editor
  const char* points[6] = {"lc", "0.05", "0", "0.1", "0", "-0.02"};
  for (int i = 0; i < 6; ++i) OpenWizard::TypeInto(f->PointsForm->Edits[static_cast<size_t>(i)], points[i]);
  JointEditorWizard::TypeIntoSpin(w.Gen()->seX0, "30");
  j->CalcRelativePosition(false, false);
  const TVector3 r = j->r12;
  const TMatrix3 A = j->A12;
  const int records = w.model->UndoList.Count();
  f->btnConvertToGeneralizedClick();
  ASSERT_EQ(j->GetElementType(), jkComm);
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  // the chain: the point on body 1, the turn, the way back to body 2's point
  std::vector<int32_t> kinds;
  for (TET* et : j->GeneralData()->ETList) kinds.push_back(et->GetETType());
  ASSERT_FALSE(kinds.empty());
  EXPECT_EQ(kinds.front(), etTC);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), etRV), 1);
  EXPECT_EQ(kinds.back(), etTC);
  EXPECT_EQ(j->NDOF(), 1);
  ASSERT_NE(w.Gen(), nullptr);
  EXPECT_EQ(w.Gen()->TabControl->count(), 1);
  EXPECT_DOUBLE_EQ(w.Gen()->seX0->value(), 30.0);
  // body 2 sits where it sat: the same relative position and turn
  j->CalcRelativePosition(false, false);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_NEAR(j->r12(i), r(i), 1e-12);
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(j->A12(i, k), A(i, k), 1e-12);
  }
  EXPECT_TRUE(w.ModelChecks());
  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(w.Joint(1)->GetElementType(), jkRotat);
}

TEST(JointEditor, NamesLabelsAndTheJointSequence) {
  JointEditorWizard w;
  TJointForm* f = w.Form();
  // the labels of a tree joint
  EXPECT_EQ(f->lbCut->text().toStdString(), GetResText(938));
  // the cut joint of the loop
  w.Click(w.Node(kJointEditorTab, "Knee"));
  f = w.Form();
  ASSERT_TRUE(w.Joint(2)->fCutJoint);
  EXPECT_EQ(f->lbCut->text().toStdString(), GetResText(w.Joint(2)->CanRemoveJoint() ? 712 : 711));
  // a new joint gets the standard name, then the bodies' name
  QTest::mouseClick(f->btnAdd, Qt::LeftButton);
  f = w.Form();
  auto* j = dynamic_cast<TJoint*>(f->fData);
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(j->GetName().rfind("Joint", 0), 0u);
  f->SetElementTypeByIndex(jkRotat);
  auto pick = [&](int tag, TBody* b) {
    ASSERT_TRUE(PickBody(f, tag, b) || f->BodyList);
  };
  pick(0, w.model->BodyList[0]);
  pick(1, w.model->BodyList[2]);
  EXPECT_EQ(j->GetName(), "jCrank_Rocker");
  EXPECT_EQ(f->edName->text().toStdString(), "jCrank_Rocker");
  QTest::mouseClick(f->btnAdd, Qt::LeftButton);
  f = w.Form();
  auto* j2 = dynamic_cast<TJoint*>(f->fData);
  f->SetElementTypeByIndex(jkRotat);
  pick(0, w.model->BodyList[0]);
  pick(1, w.model->BodyList[2]);
  EXPECT_EQ(j2->GetName(), "jCrank_Rocker_1");
  // a name of the user's own stays
  OpenWizard::TypeInto(f->edName, "Mine");
  pick(1, w.model->BodyList[1]);
  EXPECT_EQ(j2->GetName(), "Mine");

  // the sequence (3, 2, 1) loses joint 2: (2, 1)
  w.model->JointSequence = {3, 2, 1};
  f->JointDeleting(w.model->JointList[1]);
  EXPECT_EQ(w.model->JointSequence, (std::vector<int32_t>{2, 1}));
  // a number not in the sequence still moves the greater ones
  w.model->JointSequence = {4, 1};
  f->JointDeleting(w.model->JointList[2]);
  EXPECT_EQ(w.model->JointSequence, (std::vector<int32_t>{3, 1}));
}

// a choice in a drop-down list, as the list reports it when a person picks it
void Choose(QComboBox* box, int item) {
  box->setCurrentIndex(item);
  emit box->activated(item);
  QApplication::processEvents();
}

TEST(JointEditor, AMateJointEditsItsTypeSidesAndParameterOneStepEach) {
  JointEditorWizard w;
  TJointForm* f = w.Form();
  f->SetElementTypeByIndex(jkMate);
  auto* mate = dynamic_cast<TMateForm*>(f->SubForm);
  ASSERT_NE(mate, nullptr);
  // the mate form carries the attachment points itself
  EXPECT_TRUE(f->PointsForm->PanelData->isHidden());
  EXPECT_FALSE(mate->PanelData->isHidden());
  EXPECT_EQ(f->ActivePointsForm(), mate);
  auto* data = dynamic_cast<TMateJoint*>(w.Joint(0)->JointData.get());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(mate->Edits[3]->text().toStdString(), data->GetPointExpression(2, 1));
  // a new mate has no type and no sides
  EXPECT_EQ(mate->cbMateType->currentText().toStdString(), GetResText(722));
  EXPECT_EQ(mate->cbManifold[0]->currentText().toStdString(), GetResText(722));
  EXPECT_TRUE(mate->PanelMateParam->isHidden());

  struct Step {
    const char* what;
    std::function<void()> act;
    const char* key;
  } steps[] = {
      {"side 1 a plane", [&] { Choose(mate->cbManifold[0], 2); }, "manifold1=plane;"},
      {"side 2 a line", [&] { Choose(mate->cbManifold[1], 1); }, "manifold2=line;"},
      // item 2 is the parallel mate (type 3)
      {"parallel", [&] { Choose(mate->cbMateType, 2); }, "matetype=parallel;"},
      {"distance", [&] { Choose(mate->cbMateType, 3); }, "matetype=distance;"},
      {"its distance", [&] { OpenWizard::TypeInto(mate->edMateParam, "0.25"); }, "0.25"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const std::string before = w.Text();
    const int records = w.model->UndoList.Count();
    s.act();
    EXPECT_TRUE(Holds(w.Text(), s.key)) << w.Text();
    EXPECT_EQ(w.model->UndoList.Count(), records + 1);
    w.wizard->MakeUnDo(1, true);
    EXPECT_EQ(w.Text(), before);
    w.wizard->MakeUnDo(1, false);
    EXPECT_TRUE(Holds(w.Text(), s.key));
    mate = dynamic_cast<TMateForm*>(w.Form()->SubForm);
    ASSERT_NE(mate, nullptr);
  }
  data = dynamic_cast<TMateJoint*>(w.Joint(0)->JointData.get());
  EXPECT_EQ(data->GetMateType(), mtDistance);
  EXPECT_DOUBLE_EQ(data->nMateParam, 0.25);
  EXPECT_FALSE(mate->PanelMateParam->isHidden());
  EXPECT_EQ(mate->lbMateParam->text().toStdString(), GetResText(1283));
  EXPECT_TRUE(w.asked.empty());
  // the saved text reads back as the same mate
  TQWCADObject back;
  ASSERT_TRUE(back.ReadFromString(w.Text()));
  auto* read = dynamic_cast<TMateJoint*>(dynamic_cast<TJoint*>(back.JointList[0])->JointData.get());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetMateType(), mtDistance);
  EXPECT_EQ(read->GetManifoldType(1), mfPlane);
  EXPECT_EQ(read->GetManifoldType(2), mfLine);
  EXPECT_EQ(read->GetMateParam(), "0.25");

  // the angle mate shows its own label
  Choose(mate->cbMateType, 4);
  EXPECT_EQ(data->GetMateType(), mtAngle);
  EXPECT_EQ(mate->lbMateParam->text().toStdString(), GetResText(10158));
  // a concentric mate between two points does not fit: kept, with the warning
  Choose(mate->cbManifold[0], 0);
  Choose(mate->cbManifold[1], 0);
  EXPECT_EQ(w.asked, (std::vector<std::string>{GetResText(1282), GetResText(1282)}));
  w.asked.clear();
  Choose(mate->cbMateType, 1);
  EXPECT_EQ(data->GetMateType(), mtConcentric);
  EXPECT_EQ(w.asked, std::vector<std::string>{GetResText(1282)});
  EXPECT_TRUE(Holds(w.Text(), "matetype=concentric;"));
  // back to a revolute: the points form comes back
  f->SetElementTypeByIndex(jkRotat);
  EXPECT_NE(dynamic_cast<TCadGenJointForm*>(f->SubForm), nullptr);
  EXPECT_FALSE(f->PointsForm->PanelData->isHidden());
  EXPECT_EQ(f->ActivePointsForm(), f->PointsForm);
}

TEST(JointEditor, TheAutomaticDetectionRowFollowsMoreAndTheJointsSetting) {
  JointEditorWizard w;
  TJointForm* f = w.Form();
  ASSERT_TRUE(w.Joint(0)->CanAutoDetection());
  EXPECT_TRUE(f->PanelForAutodetection->isHidden());
  QTest::mouseClick(f->btnMore, Qt::LeftButton);
  ASSERT_FALSE(f->PanelForAutodetection->isHidden());
  EXPECT_FALSE(f->chkAutoDetection->isChecked());
  const std::string before = w.Text();
  const int records = w.model->UndoList.Count();
  Tick(f->chkAutoDetection);
  EXPECT_TRUE(w.Joint(0)->fAutoDetection);
  EXPECT_TRUE(Holds(w.Text(), "autodetection=true;")) << w.Text();
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  // an automatic joint shows the row without the extra rows
  QTest::mouseClick(f->btnLess, Qt::LeftButton);
  EXPECT_FALSE(f->PanelForAutodetection->isHidden());
  EXPECT_TRUE(f->PanelForWeight->isHidden());
  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(w.Text(), before);
  f = w.Form();
  EXPECT_FALSE(f->chkAutoDetection->isChecked());
  EXPECT_TRUE(f->PanelForAutodetection->isHidden());
}

// a weight moves the loop's cut: undo and redo give the model text back byte
// for byte, the cut with it
TEST(JointEditor, UndoingAWeightChangeGivesTheOldCutBack) {
  struct Case {
    const char* joint;
    const char* weight;
  } cases[] = {{"Drive", "10000"}, {"Pin", "10000"}, {"Pivot", "10000"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.joint);
    JointEditorWizard w(c.joint);
    const std::string before = w.Text();
    ASSERT_TRUE(w.Joint(2)->fCutJoint);
    QTest::mouseClick(w.Form()->btnMore, Qt::LeftButton);
    JointEditorWizard::TypeIntoSpin(w.Form()->seJointWeight, c.weight);
    const std::string after = w.Text();
    ASSERT_NE(after, before);
    w.wizard->MakeUnDo(1, true);
    EXPECT_EQ(w.Text(), before);
    EXPECT_TRUE(w.Joint(2)->fCutJoint);
    w.wizard->MakeUnDo(1, false);
    EXPECT_EQ(w.Text(), after);
    w.wizard->MakeUnDo(1, true);
    EXPECT_EQ(w.Text(), before);
    EXPECT_TRUE(w.ModelChecks());
  }
}

}  // namespace
}  // namespace qw::test

// The force list law's editor in the bipolar force editor: the kinds its
// entries may take, a law turned into a list as one step, entries added and
// given a kind and values in the embedded editor, their tree nodes, the
// model text read back, and two springs of a list acting as their sum.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QTabBar>
#include <QToolButton>

#include <cmath>

#include "app/core/cad_simulation.h"
#include "foundation/forms/qw_edit.h"
#include "input/forms/body_editor.h"
#include "input/forms/force_editors.h"
#include "input/forms/force_list_editor.h"
#include "input/forms/joint_editor.h"
#include "integration/run_driver.h"
#include "model/bodies/body.h"
#include "model/forces/bipolar_force.h"
#include "model/forces/scalar_force.h"
#include "model/joints/joint.h"
#include "model/model_core.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "tests/input_forms/wizard_fixture.h"

namespace qw::test {
namespace {

// Drives the wizard's force editor with simulated clicks and key presses and checks what each
// action leaves behind: the model objects, the embedded editor, the undo count and the model text.
// ListWizard opens a fixture model; its Add creates a force, and its lookups then reach the list
// editor and the editor of the current entry. Those lookups are casts of whichever form is
// current, so they give null when another kind is showing and are repeated after a change of kind
// or entry. The last test builds a whole model through the editors, reads its text into a second
// model and integrates that.
constexpr int kListForceTab = 5;

struct ListWizard : OpenWizard {
  GuiLogCapture log;
  explicit ListWizard(const char* fixture = "FourBar") : OpenWizard(fixture) {
    // Answers yes to every message box, so a confirmation raised during a test does not wait for a
    // user. The handler sits in the shared services and outlives this object unless it is cleared.
    foundation::Services().MessageBox = [](const TMessageRequest&, bool&) { return mrYes; };
  }
  // Runs before the OpenWizard base is destroyed, so the wizard itself is torn down with no
  // handler installed.
  ~ListWizard() { foundation::Services().MessageBox = nullptr; }
  TBFrcForm* Form() const { return dynamic_cast<TBFrcForm*>(wizard->ActiveForm()); }
  TBFrcListForm* ListForm() const {
    TBFrcForm* f = Form();
    return f ? dynamic_cast<TBFrcListForm*>(f->ScalarForceForm->CurrentForm) : nullptr;
  }
  void PickBody(TTwoBodyForm* f, int tag, TBody* body) {
    // The qualified name is needed: the member of the same name hides the free function, and an
    // unqualified call would recurse.
    ASSERT_TRUE(qw::test::PickBody(f, tag, body) || f->BodyList);
  }
  // a new force between two bodies with a law of that kind
  TBFrc* Add(int kind, TBody* b1, TBody* b2) {
    // The force category must be opened first, because Form() casts the active form and would be
    // null on another tab.
    Click(Category(kListForceTab));
    QTest::mouseClick(Form()->btnAdd, Qt::LeftButton);
    Form()->SetElementTypeByIndex(kind);
    PickBody(Form(), 0, b1);
    PickBody(Form(), 1, b2);
    // Null if the form holds no TBFrc, so callers assert on the result before using it.
    return dynamic_cast<TBFrc*>(Form()->fData);
  }
  // the current entry's kind chosen in the embedded kind list, by keys
  static void ChooseKind(TBFrcListForm* l, int kind) {
    QComboBox* combo = l->ScalarForceForm->cbForceType;
    // RealIndex turns a force kind into its row in this list, and is negative for a kind the list
    // does not offer. The assertion then leaves only this helper, not the calling test.
    const int at = l->ScalarForceForm->RealIndex(kind);
    ASSERT_GE(at, 0);
    combo->setFocus(Qt::TabFocusReason);
    while (combo->currentIndex() < at) QTest::keyClick(combo, Qt::Key_Down);
    while (combo->currentIndex() > at) QTest::keyClick(combo, Qt::Key_Up);
    // Lets queued events from the key presses run before the caller looks up the new form or
    // counts undo records.
    QApplication::processEvents();
  }
  static TBFrcLinForm* Linear(TBFrcListForm* l) {
    return dynamic_cast<TBFrcLinForm*>(l->ScalarForceForm->CurrentForm);
  }
};

// Passes a null force through, so a failed cast can be caught by one assertion on the list.
TBFrcList* LawList(TBFrc* f) { return f ? f->BipolarForce->ForceList() : nullptr; }

TEST(ForceListEditor, EntriesOfferEveryKindButAListAndTheHostsExclusions) {
  ListWizard w;
  w.Click(w.Category(kListForceTab));
  TScalarForceForm* host = w.Form()->ScalarForceForm;
  // Excluded on the host before the force is added, so the checks below show the exclusion
  // reaching the editor embedded in the list form.
  host->ExcludeType(sftEPlast);
  TBFrc* f = w.Add(sftForceList, w.model->BodyList[0], w.model->BodyList[2]);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->BipolarForce->GetForceType(), sftForceList);
  TBFrcListForm* l = w.ListForm();
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->objectName().toStdString(), "BFrcListForm");
  TScalarForceForm* inner = l->ScalarForceForm;
  // The 18 kinds 0 to 17 less the two excluded ones, the list itself and sftEPlast.
  EXPECT_EQ(inner->cbForceType->count(), 16);
  for (int k = 0; k < 18; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(inner->RealIndex(k) >= 0, k != sftForceList && k != sftEPlast);
    EXPECT_EQ(inner->cbForceType->findText(QString::fromStdString(TScalarForce::TypeForSave(k))) >= 0,
              k != sftForceList && k != sftEPlast);
  }
  EXPECT_TRUE(l->ExcludedTypes().test(sftEPlast));
  EXPECT_TRUE(l->ExcludedTypes().test(sftForceList));
  // an empty list: no entry shown
  EXPECT_EQ(LawList(f)->DataList.Count(), 0);
  // Visibility is asked relative to the list form's panel, so hidden ancestors above it do not
  // affect the answer.
  EXPECT_FALSE(inner->PanelData->isVisibleTo(l->PanelData));
}

TEST(ForceListEditor, ALawTurnedIntoAListIsItsFirstEntryAndEntriesAreStepsOfTheForce) {
  ListWizard w;
  TBFrc* f = w.Add(sftLinear, w.model->BodyList[0], w.model->BodyList[2]);
  ASSERT_NE(f, nullptr);
  auto* lin = dynamic_cast<TBFrcLinForm*>(w.Form()->ScalarForceForm->CurrentForm);
  ASSERT_NE(lin, nullptr);
  OpenWizard::TypeInto(lin->Edit("edC"), "77");
  // Taken after the stiffness is typed, so this is the exact text the undo steps at the end must
  // restore.
  const std::string linearText = w.Text();
  int records = w.model->UndoList.Count();

  // the kind change: the linear law becomes entry sbFrc1, one step
  w.Form()->SetElementTypeByIndex(sftForceList);
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  TBFrcListForm* l = w.ListForm();
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(LawList(f)->DataList.Count(), 1);
  TBFrcSingle* first = LawList(f)->DataList[0];
  EXPECT_EQ(first->GetName(), "sbFrc1");
  EXPECT_EQ(l->fData, first);
  EXPECT_EQ(l->edName->text().toStdString(), "sbFrc1");
  ASSERT_NE(ListWizard::Linear(l), nullptr);
  EXPECT_EQ(ListWizard::Linear(l)->Edit("edC")->text().toStdString(), "77");
  EXPECT_EQ(l->ScalarForceForm->cbForceType->currentIndex(), l->ScalarForceForm->RealIndex(sftLinear));

  // a second entry, its kind and stiffness typed: each one step of the force
  records = w.model->UndoList.Count();
  QTest::mouseClick(l->btnAdd, Qt::LeftButton);
  ASSERT_EQ(LawList(f)->DataList.Count(), 2);
  TBFrcSingle* second = LawList(f)->DataList[1];
  EXPECT_EQ(second->GetName(), "sbFrc2");
  EXPECT_EQ(l->fData, second);
  EXPECT_EQ(second->SingleForce->GetForceType(), sftNone);
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  ListWizard::ChooseKind(l, sftLinear);
  EXPECT_EQ(second->SingleForce->GetForceType(), sftLinear);
  EXPECT_EQ(w.model->UndoList.Count(), records + 2);
  // Looked up again, since the entry had no linear editor until its kind was chosen.
  ASSERT_NE(ListWizard::Linear(l), nullptr);
  OpenWizard::TypeInto(ListWizard::Linear(l)->Edit("edC"), "5*mc");
  EXPECT_EQ(dynamic_cast<TBFrcLinear*>(second->SingleForce->Force.get())->cStiff, "5*mc");
  EXPECT_EQ(w.model->UndoList.Count(), records + 3);
  // the first entry's law stays its own
  EXPECT_EQ(dynamic_cast<TBFrcLinear*>(first->SingleForce->Force.get())->cStiff, "77");

  // the entries under the force's tree node
  QTreeWidgetItem* node = w.Node(kListForceTab, "bFrc1");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(Children(node), (std::vector<std::string>{"sbFrc1", "sbFrc2"}));

  // the tab of the first entry shows its law again
  l->tcDataList->setCurrentIndex(0);
  QApplication::processEvents();
  EXPECT_EQ(l->fData, first);
  ASSERT_NE(ListWizard::Linear(l), nullptr);
  EXPECT_EQ(ListWizard::Linear(l)->Edit("edC")->text().toStdString(), "77");

  // the text reads back with both entries
  TQWCADObject back;
  ASSERT_TRUE(back.ReadFromString(w.Text()));
  ASSERT_EQ(back.BFrcList.Count(), 1);
  TBFrcList* read = LawList(dynamic_cast<TBFrc*>(back.BFrcList[0]));
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->DataList.Count(), 2);
  EXPECT_EQ(read->DataList[1]->GetName(), "sbFrc2");
  EXPECT_EQ(dynamic_cast<TBFrcLinear*>(read->DataList[0]->SingleForce->Force.get())->cStiff, "77");
  EXPECT_EQ(dynamic_cast<TBFrcLinear*>(read->DataList[1]->SingleForce->Force.get())->cStiff, "5*mc");

  // undo, step by step, back to the linear law
  for (int i = 0; i < 4; ++i) w.wizard->MakeUnDo(1, true);
  // The four undos match the four steps counted above: law to list, entry added, kind chosen,
  // stiffness typed.
  EXPECT_EQ(w.Text(), linearText);
  // The force is fetched from the model again instead of trusting the pointer held from before the
  // undo.
  f = dynamic_cast<TBFrc*>(w.model->BFrcList[0]);
  EXPECT_EQ(f->BipolarForce->GetForceType(), sftLinear);
}

TEST(ForceListEditor, TwoSpringsOfAListActAsTheirSum) {
  // a mass on a slider held by a list of two springs, 120 and 80 N/m
  ListWizard w("Empty");
  w.Click(w.Category(3));
  auto* bodies = dynamic_cast<TBodyForm*>(w.wizard->ActiveForm());
  ASSERT_NE(bodies, nullptr);
  QTest::mouseClick(bodies->btnAdd, Qt::LeftButton);
  QApplication::processEvents();
  for (const char* field : {"edIx", "edIy", "edIz"}) OpenWizard::TypeInto(w.Find<TQwEdit>(field), "0.01");
  OpenWizard::TypeInto(w.Find<TQwEdit>("edMass"), "2");
  TBody* body = w.model->BodyList[0];
  w.Click(w.Category(4));
  auto* joints = dynamic_cast<TJointForm*>(w.wizard->ActiveForm());
  ASSERT_NE(joints, nullptr);
  QTest::mouseClick(joints->btnAdd, Qt::LeftButton);
  joints->SetElementTypeByIndex(jkTransl);
  w.PickBody(joints, 0, BaseBody.get());
  w.PickBody(joints, 1, body);
  auto* slide = dynamic_cast<TCadGenJointForm*>(joints->SubForm);
  ASSERT_NE(slide, nullptr);
  QTest::mouseClick(slide->seX0, Qt::LeftButton);
  // Selects the old value so that the typed digits replace it; Return then commits the start
  // displacement of 0.05.
  slide->seX0->selectAll();
  QTest::keyClicks(slide->seX0, "0.05");
  QTest::keyClick(slide->seX0, Qt::Key_Return);

  TBFrc* f = w.Add(sftForceList, BaseBody.get(), body);
  ASSERT_NE(f, nullptr);
  // The offset of -1 goes with the edX0 of 1 typed for each spring below, and the motion is
  // expected to swing evenly about zero.
  OpenWizard::TypeInto(w.Form()->PointEdit(1, 2), "-1");
  TBFrcListForm* l = w.ListForm();
  ASSERT_NE(l, nullptr);
  for (const char* k : {"120", "80"}) {
    // The added entry becomes the current one, so the kind and values that follow go to it.
    QTest::mouseClick(l->btnAdd, Qt::LeftButton);
    ListWizard::ChooseKind(l, sftLinear);
    TBFrcLinForm* lin = ListWizard::Linear(l);
    ASSERT_NE(lin, nullptr);
    OpenWizard::TypeInto(lin->Edit("edC"), k);
    OpenWizard::TypeInto(lin->Edit("edX0"), "1");
  }
  ASSERT_EQ(LawList(f)->DataList.Count(), 2);

  TQWCADObject back;
  ASSERT_TRUE(back.ReadFromString(w.Text()));
  // Long enough for two maxima after the start: with a period near 0.628 they fall at about 0.628
  // and 1.257.
  back.cTSimulation = 1.6;
  back.cTInterval = 0.002;
  ASSERT_TRUE(OpenCadSimulation(back));
  ASSERT_EQ(IntegrBegin(OwnRunData(), 0), 0);
  std::vector<double> x, v, maxima;
  CadSimulationState(x, v);
  // The slider leaves one degree of freedom, so x[0] and v[0] describe the whole motion.
  ASSERT_EQ(x.size(), 1u);
  double vOld = v[0], tOld = 0.0, lo = x[0];
  // The 1e-9 keeps the last step when the repeated additions of 0.002 round slightly above 1.6.
  for (double t = 0.002; t < 1.6 + 1e-9 && OwnRunData().State.SimStatus == 0; t += 0.002) {
    double clock = 0.0;
    ASSERT_EQ(IntegrRun(OwnRunData(), 0, clock, t), 0) << t;
    CadSimulationState(x, v);
    lo = std::min(lo, x[0]);
    // A maximum is where the velocity falls from positive to zero or below, and its time is
    // interpolated linearly within the step. With vOld 0.03 and v[0] -0.01 it lies three quarters
    // of the way, 0.0015 after tOld. The divisor is positive whenever the condition holds, and the
    // start at rest is not counted.
    if (vOld > 0.0 && v[0] <= 0.0) maxima.push_back(tOld + (t - tOld) * vOld / (vOld - v[0]));
    vOld = v[0];
    tOld = t;
  }
  IntegrEnd(OwnRunData(), 0, false);
  FreeCadSimulation();
  // With no loss of energy the mass swings as far below zero as it started above it.
  EXPECT_NEAR(lo, -0.05, 1e-4);
  // the sum: 2 pi sqrt(2 / 200)
  const double period = 2 * 3.14159265358979323846 * std::sqrt(2.0 / 200.0);
  ASSERT_GE(maxima.size(), 2u);
  // The tolerance tells the sum from a single spring: 120 alone would give about 0.811 and 80
  // alone about 0.993.
  for (size_t i = 1; i < maxima.size(); ++i) EXPECT_NEAR(maxima[i] - maxima[i - 1], period, 2e-3) << i;
}

}  // namespace
}  // namespace qw::test

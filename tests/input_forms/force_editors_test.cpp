// The bipolar force editor and its scalar force host: the host's kind table
// and exclusions, a law kind chosen for a new force, the law's fields typed
// into the hosted form, the hosted form following the list's current force,
// a kind change and its undo, the length label.
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QPushButton>
#include <QToolButton>
#include <QComboBox>
#include <QLabel>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "foundation/contours/contour.h"
#include "foundation/forms/qw_edit.h"
#include "foundation/contours/contour.h"
#include "foundation/contours/curve_segment.h"
#include "results/forms/curve_editor.h"
#include "input/forms/force_editors.h"
#include "model/bodies/body.h"
#include "model/forces/bipolar_force.h"
#include "model/forces/scalar_force.h"
#include "model/forces/vector_force.h"
#include "model/model_core.h"
#include "tests/foundation/forms/file_dialog_test_util.h"
#include "tests/input_forms/wizard_fixture.h"

namespace qw::test {
namespace {

// steps that can be undone: an undone step waiting for its redo does not count
int UndoableSteps(TQWCustomObject& m) { return m.fUnDoPtr ? m.UndoList.IndexOf(m.fUnDoPtr) : m.UndoList.Count(); }

// Category position of the bipolar forces in the wizard. Category takes it to open the form, and
// Node takes it with a force's name to find that force's entry.
constexpr int kForceTab = 5;

// Opens the FourBar model with its bipolar force form in front and collects the message boxes
// raised meanwhile. The base class is constructed before the members, so the log begins capturing
// once the wizard already exists.
struct BipolarWizard : OpenWizard {
  GuiLogCapture log;
  std::vector<std::string> asked;
  BipolarWizard() : OpenWizard("FourBar") {
    // Answers yes to each box so that a question cannot halt the test, and keeps its text so a
    // test can tell that a refusal was reported. The lambda holds this, which ties its use to the
    // lifetime of the struct.
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      asked.push_back(r.Msg);
      return mrYes;
    };
    // Form() casts the wizard's active form, so the category has to be opened before a test asks
    // for it.
    Click(Category(kForceTab));
  }
  // The service table outlives this object; clearing the handler keeps a later message box from
  // calling into a destroyed struct.
  ~BipolarWizard() { foundation::Services().MessageBox = nullptr; }
  TBFrcForm* Form() const { return dynamic_cast<TBFrcForm*>(wizard->ActiveForm()); }
  // Reads the force from the model's list at each call. After an undo the tests call it again
  // instead of reusing a pointer taken before, and so look at the object the model holds now.
  TBFrc* Force(int i) const { return dynamic_cast<TBFrc*>(model->BFrcList[i]); }
  // Sets one attachment body of the current force: tag 0 is the first body, tag 1 the second.
  void Pick(int tag, TBody* body) {
    TBFrcForm* f = Form();
    // Passes when PickBody succeeds or the form has a BodyList. A failed ASSERT returns from this
    // helper alone; the calling test runs on.
    ASSERT_TRUE(PickBody(f, tag, body) || f->BodyList);
  }
  // a new force of a law kind between the crank and the rocker
  TBFrc* Add(int kind) {
    // The order matters: the button makes the new force current, the kind is then set on it, and
    // the two bodies are picked last. The result is the form's current data, or null if that is
    // not a TBFrc.
    QTest::mouseClick(Form()->btnAdd, Qt::LeftButton);
    Form()->SetElementTypeByIndex(kind);
    Pick(0, model->BodyList[0]);
    Pick(1, model->BodyList[2]);
    return dynamic_cast<TBFrc*>(Form()->fData);
  }
};

// RealIndex turns a law kind into its position in the combo box, and RealType turns a position
// back into a kind. The test follows both while kinds are taken out.
TEST(ScalarForceHost, KindPositionsFollowTheExclusions) {
  BipolarWizard w;
  TScalarForceForm* h = w.Form()->ScalarForceForm;
  EXPECT_TRUE(h->Panel1->isHidden());
  EXPECT_EQ(h->cbForceType->count(), 18);
  // With nothing excluded the two mappings are the identity over the 18 kinds.
  for (int k = 0; k < 18; ++k) {
    EXPECT_EQ(h->RealIndex(k), k);
    EXPECT_EQ(h->RealType(k), k);
  }
  h->ExcludeType(sftForceList);
  EXPECT_EQ(h->cbForceType->count(), 17);
  // An excluded kind has no position and gives -1, while the last of the 17 remaining positions,
  // 16, belongs to the library kind.
  EXPECT_EQ(h->RealIndex(sftForceList), -1);
  EXPECT_EQ(h->RealIndex(sftLibrary), 16);
  h->ExcludeType(sftEPlast);
  h->ExcludeType(sftEPlast);  // twice is harmless
  EXPECT_EQ(h->cbForceType->count(), 16);
  // Position 5 and this kind must map to each other in both directions, or choosing an entry would
  // open the editor of a neighbouring law.
  EXPECT_EQ(h->RealIndex(sftEPlastNonL), 5);
  EXPECT_EQ(h->RealType(5), sftEPlastNonL);
  EXPECT_EQ(h->RealIndex(sftEFriction), 3);
  // The list of law editors shrinks together with the combo box, since one position indexes both.
  EXPECT_EQ(h->BFrcForms.size(), 16u);
  EXPECT_TRUE(h->ExcludedTypes.test(sftEPlast));
  EXPECT_TRUE(h->ExcludedTypes.test(sftForceList));
  // the linear law's editor is still at its position
  ASSERT_TRUE(h->BFrcForms[1]);
}

// Each pass types one field, checks the law, the model text and a model read back from that text,
// then undoes the step. The next pass therefore starts from the unedited law.
TEST(BipolarForceEditor, ALawChosenForANewForceAndItsFieldsAreStepsOfTheForce) {
  BipolarWizard w;
  TBFrc* f = w.Add(sftLinear);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetName(), "bFrc1");
  EXPECT_EQ(f->BipolarForce->GetForceType(), sftLinear);
  TScalarForceForm* h = w.Form()->ScalarForceForm;
  auto* lin = dynamic_cast<TBFrcLinForm*>(h->CurrentForm);
  ASSERT_NE(lin, nullptr);
  EXPECT_EQ(h->cbForceType->currentIndex(), 1);
  // The member pointer lets one loop check four different fields; key is the name under which the
  // field appears in the model text.
  struct Case {
    const char* edit;
    const char* key;
    const char* typed;
    std::string TBFrcLinear::*field;
  } cases[] = {{"edC", "k", "1000*mc", &TBFrcLinear::cStiff},
               {"edX0", "l0", "lc", &TBFrcLinear::x0},
               {"edD", "d", "12.5", &TBFrcLinear::cDiss},
               {"edF0", "f0", "-3", &TBFrcLinear::F0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    auto* law = dynamic_cast<TBFrcLinear*>(f->BipolarForce->Force.get());
    const std::string old = law->*c.field;
    // After the previous pass's undo, the undone step still sits in the list. With 5 entries and
    // the undo pointer on the last one this gives 4; the next edit drops that entry and adds its
    // own, giving 5, although the plain count would stay at 5.
    const int records = UndoableSteps(*w.model);
    OpenWizard::TypeInto(lin->Edit(c.edit), c.typed);
    EXPECT_EQ(law->*c.field, c.typed);
    // The closing semicolon makes the whole value match, so a longer expression that merely begins
    // with the typed text does not pass.
    EXPECT_NE(w.Text().find(std::string(c.key) + "=" + c.typed + ";"), std::string::npos) << w.Text();
    EXPECT_EQ(UndoableSteps(*w.model), records + 1);
    EXPECT_FALSE(w.model->ReDoExists());
    // A second model read from the text shows that the value survives saving and loading, not just
    // that it was written. The added force is the first in the list.
    TQWCADObject back;
    ASSERT_TRUE(back.ReadFromString(w.Text()));
    auto* readLaw = dynamic_cast<TBFrcLinear*>(dynamic_cast<TBFrc*>(back.BFrcList[0])->BipolarForce->Force.get());
    ASSERT_NE(readLaw, nullptr);
    EXPECT_EQ(readLaw->*c.field, c.typed);
    // Undoes the one step. The force and then the hosted form are fetched again below, because the
    // older pointers need not refer to what the wizard now shows.
    w.wizard->MakeUnDo(1, true);
    f = w.Force(0);
    EXPECT_EQ(dynamic_cast<TBFrcLinear*>(f->BipolarForce->Force.get())->*c.field, old);
    // the host shows the restored law
    lin = dynamic_cast<TBFrcLinForm*>(w.Form()->ScalarForceForm->CurrentForm);
    ASSERT_NE(lin, nullptr);
    EXPECT_EQ(lin->Edit(c.edit)->text().toStdString(), old);
  }
  // a refused text: the check's message, the law and the text unchanged
  const std::string before = w.Text();
  // Drops earlier messages, so that a non-empty list below can come only from the refused text.
  w.asked.clear();
  OpenWizard::TypeInto(lin->Edit("edC"), "mc*+1");
  ASSERT_FALSE(w.asked.empty());
  EXPECT_EQ(w.Text(), before);
}

TEST(BipolarForceEditor, AKindChangeIsOneStepAndTheHostFollowsTheCurrentForce) {
  BipolarWizard w;
  TBFrc* first = w.Add(sftLinear);
  // The value 77 marks the first force, so the checks below can tell which of two forces with the
  // same law is on show.
  OpenWizard::TypeInto(dynamic_cast<TBFrcLinForm*>(w.Form()->ScalarForceForm->CurrentForm)->Edit("edC"), "77");
  TBFrc* second = w.Add(sftLinear);
  ASSERT_NE(second, first);
  EXPECT_EQ(second->GetName(), "bFrc2");
  TScalarForceForm* h = w.Form()->ScalarForceForm;
  // Kept to compare by address: moving between forces of the same kind must hand new data to this
  // form, not build another one.
  TDataForm* open = h->CurrentForm;
  // the first force again: the open law form stays and shows its data
  w.Click(w.Node(kForceTab, "bFrc1"));
  ASSERT_EQ(w.Form()->fData, first);
  EXPECT_EQ(w.Form()->ScalarForceForm->CurrentForm, open);
  EXPECT_EQ(open->fData, first->BipolarForce->Force.get());
  EXPECT_EQ(dynamic_cast<TBFrcLinForm*>(open)->Edit("edC")->text().toStdString(), "77");
  // the kind already shown: nothing changes, nothing is recorded
  const int records = w.model->UndoList.Count();
  const std::string linear = w.Text();
  w.Form()->SetElementTypeByIndex(sftLinear);
  EXPECT_EQ(w.model->UndoList.Count(), records);
  EXPECT_EQ(w.Form()->ScalarForceForm->CurrentForm, open);
  // a new kind: new law data, one step, the impact law's form
  w.Form()->SetElementTypeByIndex(sftImpact);
  EXPECT_EQ(first->BipolarForce->GetForceType(), sftImpact);
  EXPECT_NE(dynamic_cast<TBFrcImpactForm*>(w.Form()->ScalarForceForm->CurrentForm), nullptr);
  // No undo has happened yet in this test, so the plain length of the undo list is enough to count
  // steps.
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  EXPECT_NE(w.Text().find("type=impact"), std::string::npos);
  // undo brings back the linear law with its typed stiffness
  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(w.Text(), linear);
  EXPECT_EQ(w.Force(0)->BipolarForce->GetForceType(), sftLinear);
  auto* lin = dynamic_cast<TBFrcLinForm*>(w.Form()->ScalarForceForm->CurrentForm);
  ASSERT_NE(lin, nullptr);
  EXPECT_EQ(lin->Edit("edC")->text().toStdString(), "77");
  // the law as text and back
  TScalarForceForm* host = w.Form()->ScalarForceForm;
  const std::string text = host->ResultAsString();
  // rfind with start position 0 can match only at the beginning, so this tests that the text opens
  // with the law's type.
  EXPECT_EQ(text.rfind("type=linear;", 0), 0u) << text;
  EXPECT_NE(text.find("k=77;"), std::string::npos) << text;
  TScalarForce other(w.model.get());
  // The host is pointed at a separate force so that reading the text fills that one and leaves the
  // model's force alone.
  host->fForce = &other;
  EXPECT_TRUE(host->GetFromString(text));
  ASSERT_EQ(other.GetForceType(), sftLinear);
  EXPECT_EQ(dynamic_cast<TBFrcLinear*>(other.Force.get())->cStiff, "77");
  // The local force is destroyed before the wizard, so the host must go back to the model's force
  // first or it would keep a dangling pointer.
  host->fForce = w.Force(0)->BipolarForce.get();
}

TEST(BipolarForceEditor, TheSpringAndDamperLawEditsItsCurvesInTheCurveEditor) {
  BipolarWizard w;
  TBFrc* f = w.Add(sftEPlastNonL);
  ASSERT_NE(f, nullptr);
  auto* form = dynamic_cast<TBFrcEPlastNonLForm*>(w.Form()->ScalarForceForm->CurrentForm);
  ASSERT_NE(form, nullptr);
  auto* law = dynamic_cast<TBElastPlastNonL*>(f->BipolarForce->Force.get());
  ASSERT_NE(law, nullptr);
  const int before = law->SpringPoints->Count();
  // Text expected in the curve field: resource 667 with the point count in place of %s, or
  // resource 722 for an empty curve.
  auto shown = [](int n) {
    return n > 0 ? QString::fromStdString(GetResText(667)).replace("%s", QString::number(n)).toStdString()
                 : GetResText(722);
  };
  EXPECT_EQ(form->ceSpring->text().toStdString(), shown(before));
  // a spring curve drawn anew in the curve editor, a function of x; the undo
  // step brings the curve back as the form had it
  const std::string original = w.Text();
  // Clears the curve directly in the law, so the form is not told and no step is recorded. Two
  // texts result: the one taken before is what undo must restore, the one taken after is what
  // accepting the new curve must change.
  law->SpringPoints->Clear();
  const std::string text = w.Text();
  const int records = w.model->UndoList.Count();
  // Cancel comes first: it has to leave the curve empty and the undo list as it was, so the
  // accepting pass starts from the same state.
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    // Registered before the click that opens the editor, because a modal dialog keeps that click
    // from returning until it is closed.
    OnNextModal([ok](QWidget* d) {
      auto* plot = qobject_cast<TPlotWindow*>(d);
      ASSERT_NE(plot, nullptr);
      EXPECT_EQ(plot->CurveTypeComboBox->count(), 3);
      EXPECT_TRUE(plot->FunctionOnly());
      EXPECT_FALSE(plot->sbEqualScales->isEnabled());
      ASSERT_TRUE(ShowActive(*plot));
      // Fixes the axes so that both points to be drawn, (0, 0) and (0.25, 1000), lie inside the
      // plot area.
      plot->SetRange(-0.1, 0.5, -100, 1500, true);
      for (auto [x, y] : {std::pair{0.0, 0.0}, {0.25, 1000.0}}) {
        // The conversion to pixels depends on the current plot area, so it is brought up to date
        // before each point.
        plot->Repaint();
        plot->ComputePlotArea();
        int32_t px = 0, py = 0;
        plot->CoordFromRealToClient(x, y, px, py);
        QTest::mouseDClick(plot->PaintBox, Qt::LeftButton, {}, QPoint(px, py));
        QApplication::processEvents();
      }
      QTest::mouseClick(ok ? plot->btnAccept : plot->btnCancel, Qt::LeftButton);
    });
    QTest::mouseClick(form->ceSpring->Button(), Qt::LeftButton);
    QApplication::processEvents();
    if (!ok) {
      EXPECT_EQ(law->SpringPoints->Count(), 0);
      EXPECT_EQ(w.model->UndoList.Count(), records);
    }
  }
  ASSERT_EQ(law->SpringPoints->Count(), 2);
  // Mouse positions are whole pixels, so the point comes back rounded. The tolerances are 0.01 on
  // an axis 0.6 wide and 10 on one 1600 high.
  EXPECT_NEAR(law->SpringPoints->GetCurve(1)->X(), 0.25, 0.01);
  EXPECT_NEAR(law->SpringPoints->GetCurve(1)->Y(), 1000.0, 10.0);
  EXPECT_EQ(form->ceSpring->text().toStdString(), shown(2));
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  EXPECT_NE(w.Text(), text);
  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(w.Text(), original);
}

// The expected length is worked out from the global positions of the two points, independently of
// the form that fills the label.
TEST(BipolarForceEditor, TheLengthLabelShowsTheDistanceOfTheAttachmentPoints) {
  BipolarWizard w;
  TBFrc* f = w.Add(sftLinear);
  ASSERT_NE(f, nullptr);
  // crank's origin at the ground pivot, rocker's at (0.6, 0, 0): a crank
  // point at (0.2, 0, 0) turned up 90 degrees and the rocker's origin
  const TVector3 g1 = w.model->BodyList[0]->PointToSC0({0.2, 0.0, 0.0});
  const TVector3 g2 = w.model->BodyList[2]->PointToSC0({0.0, 0.0, 0.0});
  OpenWizard::TypeInto(w.Form()->edX1, "lc");
  // The crank point is 0.2 from the origin at right angles to the 0.6 between the pivots, so the
  // length is sqrt(0.36 + 0.04), about 0.63246.
  const double expected = std::sqrt((g1.x - g2.x) * (g1.x - g2.x) + (g1.y - g2.y) * (g1.y - g2.y) +
                                    (g1.z - g2.z) * (g1.z - g2.z));
  EXPECT_NEAR(w.Form()->lbLength->text().toDouble(), expected, 1e-5);
  EXPECT_EQ(f->GetPointExpression(1, 1), "lc");
  // both points on one body at one place: zero
  w.Pick(1, w.model->BodyList[0]);
  // The first point is still lc, which is 0.2 in this model, so both points now coincide on the
  // crank.
  OpenWizard::TypeInto(w.Form()->edX2, "0.2");
  EXPECT_EQ(w.Form()->lbLength->text().toStdString(), "0");
  // a force without its second body has no length
  QTest::mouseClick(w.Form()->btnAdd, Qt::LeftButton);
  EXPECT_EQ(w.Form()->lbLength->text().toStdString(), GetResText(728));
}

}  // namespace
}  // namespace qw::test

namespace qw::test {
namespace {

constexpr int kVectorForceTab = 9;

// The counterpart of BipolarWizard for vector forces, except that the constructor also adds a
// force, so each test starts with one already being edited.
struct VectorForceWizard : OpenWizard {
  GuiLogCapture log;
  std::vector<std::string> asked;
  VectorForceWizard() : OpenWizard("FourBar") {
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      asked.push_back(r.Msg);
      return mrYes;
    };
    Click(Category(kVectorForceTab));
    QTest::mouseClick(Form()->btnAdd, Qt::LeftButton);
    QApplication::processEvents();
  }
  // As above, the handler refers to this object and has to be gone before the object is.
  ~VectorForceWizard() { foundation::Services().MessageBox = nullptr; }
  TAFrcForm* Form() const { return dynamic_cast<TAFrcForm*>(wizard->ActiveForm()); }
  TAFrc* Force() const { return dynamic_cast<TAFrc*>(model->AFrcList[0]); }
  void Pick(int tag, TBody* body) {
    TAFrcForm* f = Form();
    ASSERT_TRUE(PickBody(f, tag, body) || f->BodyList);
  }
};

TEST(VectorForceEditor, EachComponentReachesItsRowAndColumnAsOneStep) {
  // The index is the component's place in the Force array. The six typed texts differ from one
  // another, so a value landing in a wrong component is noticed.
  struct Case {
    const char* edit;
    size_t index;  // fx fy fz mx my mz
    const char* key;
    const char* typed;
  } cases[] = {{"edFX", 0, "fx", "10*sin(t)"}, {"edFY", 1, "fy", "-mc*9.81"}, {"edFZ", 2, "fz", "lc"},
               {"edMX", 3, "mx", "0.5"},       {"edMY", 4, "my", "t^2"},      {"edMZ", 5, "mz", "2*t"}};
  VectorForceWizard w;
  ASSERT_NE(w.Form(), nullptr);
  ASSERT_NE(w.Force(), nullptr);
  EXPECT_EQ(w.Force()->GetName(), "GFrc1");
  // the first attachment point is not used
  EXPECT_FALSE(w.Form()->edX1->isEnabled());
  EXPECT_FALSE(w.Form()->btnFromImage1->isEnabled());
  EXPECT_TRUE(w.Form()->PanelFrc->isVisible());
  EXPECT_FALSE(w.Form()->PanelForFileName->isVisible());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    const std::string old = w.Force()->Force[c.index];
    const int records = UndoableSteps(*w.model);
    OpenWizard::TypeInto(w.Find<TQwEdit>(c.edit), c.typed);
    // Looks at the whole array, not just the edited entry: a field wired to two components would
    // otherwise pass.
    for (size_t k = 0; k < 6; ++k) {
      if (k == c.index) {
        EXPECT_EQ(w.Force()->Force[k], c.typed);
      } else {
        EXPECT_NE(w.Force()->Force[k], c.typed);
      }
    }
    EXPECT_EQ(UndoableSteps(*w.model), records + 1);
    EXPECT_FALSE(w.model->ReDoExists());
    TQWCADObject back;
    ASSERT_TRUE(back.ReadFromString(w.Text()));
    EXPECT_EQ(dynamic_cast<TAFrc*>(back.AFrcList[0])->Force[c.index], c.typed) << w.Text();
    // Undone to check the old value, then typed again, so later passes run with the earlier
    // components filled in.
    w.wizard->MakeUnDo(1, true);
    EXPECT_EQ(w.Force()->Force[c.index], old);
    OpenWizard::TypeInto(w.Find<TQwEdit>(c.edit), c.typed);
  }
  // a refused text keeps the old one
  const std::string before = w.Text();
  w.asked.clear();
  OpenWizard::TypeInto(w.Find<TQwEdit>("edFX"), "sin(t");
  EXPECT_FALSE(w.asked.empty());
  EXPECT_EQ(w.Text(), before);
  // the reference body
  w.Pick(3, w.model->BodyList[1]);
  EXPECT_EQ(w.Force()->GetBodyRef(), w.model->BodyList[1]);
  EXPECT_EQ(w.Form()->ceBodyRef->text().toStdString(), "Coupler");
  // the kind: a file, one step, its panels
  const int records = w.model->UndoList.Count();
  // Clicks near the left end, where a radio button draws its mark; the middle of a wide button may
  // lie beyond its label and do nothing.
  QTest::mouseClick(w.Form()->rgFrcType1, Qt::LeftButton, {}, QPoint(8, w.Form()->rgFrcType1->height() / 2));
  EXPECT_EQ(w.Force()->ForceDataType, 1);
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  EXPECT_TRUE(w.Form()->PanelForFileName->isVisible());
  EXPECT_TRUE(w.Form()->chklbComponents->isVisible());
  EXPECT_FALSE(w.Form()->PanelFrc->isVisible());
  EXPECT_NE(w.Text().find("afrctype=file;"), std::string::npos);
  // Ticking an entry is a step of its own, and row 2 of the list corresponds to element 2 of
  // ForceInFile.
  w.Form()->chklbComponents->item(2)->setCheckState(Qt::Checked);
  EXPECT_TRUE(w.Force()->ForceInFile[2]);
  EXPECT_EQ(w.model->UndoList.Count(), records + 2);
  // Two steps back cover the tick and the change of kind, which returns the force to formulas and
  // their panel.
  w.wizard->MakeUnDo(2, true);
  EXPECT_EQ(w.Force()->ForceDataType, 0);
  EXPECT_TRUE(w.Form()->PanelFrc->isVisible());
}

TEST(VectorForceEditor, ThePlotRangesAndTheCurvesOfTheComponents) {
  VectorForceWizard w;
  TAFrcForm* f = w.Form();
  OpenWizard::TypeInto(w.Find<TQwEdit>("edMZ"), "2*t+lc");
  // T = 10, dT = 0.01: 1001 points from 0 to 10, the formula's values
  auto points = f->PlotExpression(5);
  // 10 / 0.01 gives 1000 intervals, and both ends are included, hence 1001 points.
  ASSERT_EQ(points.size(), 1001u);
  EXPECT_DOUBLE_EQ(points.front().first, 0.0);
  EXPECT_NEAR(points.back().first, 10.0, 1e-9);
  // lc is 0.2, so at t = 1 the value is 2.2. Every hundredth point is enough to show a drift in
  // the step or the formula.
  for (size_t i = 0; i < points.size(); i += 100) EXPECT_NEAR(points[i].second, 2 * points[i].first + 0.2, 1e-12);
  // a blank text has no curve
  EXPECT_TRUE(f->PlotExpression(0).empty());
  // a step of at least twice the end: 101 points, the step becomes T/100
  OpenWizard::TypeInto(f->edDT, "25");
  // The step 25 exceeds twice the end, 20, so it is replaced by 10 / 100 = 0.1. The new step is
  // also stored in dT, as the check below shows.
  points = f->PlotExpression(5);
  EXPECT_EQ(points.size(), 101u);
  EXPECT_DOUBLE_EQ(f->dT, 0.1);
  // The order of the cases counts: the unreadable text comes last and must fall back to the 5
  // stored just before it, shown again with two decimals.
  struct Case {
    const char* typed;
    double stored;
    const char* shown;
  } cases[] = {{"0", 0.0, "0.00"}, {"2000", 2000.0, "2000.00"}, {"5", 5.0, "5"}, {"abc", 5.0, "5.00"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    OpenWizard::TypeInto(f->edT, c.typed);
    EXPECT_DOUBLE_EQ(f->TMax, c.stored);
    EXPECT_EQ(f->edT->text().toStdString(), c.shown);
  }
  // A negative step is stored as typed and merely shown again with four decimals.
  OpenWizard::TypeInto(f->edDT, "-1");
  EXPECT_DOUBLE_EQ(f->dT, -1.0);
  EXPECT_EQ(f->edDT->text().toStdString(), "-1.0000");
}

// the plot buttons hand the curves to the graph window: the expressions'
// curves over 0..T, the file's columns over its first column
TEST(VectorForceEditor, ThePlotButtonsShowTheComponentsAndTheFilesColumns) {
  VectorForceWizard w;
  struct Shown {
    std::string caption;
    std::vector<inputforms::TVectorForceCurve> curves;
  };
  std::vector<Shown> shown;
  // A recorder takes the place of the graph window. It refers to the local list, so it has to be
  // removed before the test returns.
  inputforms::Services().ShowVectorForceGraphs =
      [&](QWidget* owner, const std::string& caption, const std::vector<inputforms::TVectorForceCurve>& curves) {
        EXPECT_NE(owner, nullptr);
        shown.push_back({caption, curves});
      };
  OpenWizard::TypeInto(w.Find<TQwEdit>("edFY"), "3*t");
  OpenWizard::TypeInto(w.Find<TQwEdit>("edMZ"), "2*t+lc");
  QTest::mouseClick(w.Form()->btnVisualize, Qt::LeftButton);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, GetResText(652));
  // The four components left blank yield no curve, so just the two filled ones arrive, in
  // component order.
  ASSERT_EQ(shown[0].curves.size(), 2u);
  EXPECT_EQ(shown[0].curves[0].Caption, "FY");
  EXPECT_EQ(shown[0].curves[1].Caption, "MZ");
  for (const auto& c : shown[0].curves) {
    ASSERT_EQ(c.Points.size(), 1001u);
    EXPECT_EQ(c.Width, 2);
    EXPECT_NEAR(c.Points.back().first, 10.0, 1e-9);
  }
  // Point 500 lies at t = 5, where 3*t is 15; point 1000 lies at t = 10, where 2*t + 0.2 is 20.2.
  EXPECT_NEAR(shown[0].curves[0].Points[500].second, 15.0, 1e-9);
  EXPECT_NEAR(shown[0].curves[1].Points[1000].second, 20.2, 1e-9);

  // the file: three columns give two curves over the first column
  TempDir outside("qwafrcplot");
  // Closes the file before returning its path, so the form reads complete contents. EXPECT is used
  // because ASSERT cannot return from a lambda that yields a value.
  auto write = [&](const char* name, const char* text) {
    const std::string path = outside.path + "/" + name;
    std::FILE* out = std::fopen(path.c_str(), "w");
    EXPECT_NE(out, nullptr);
    std::fputs(text, out);
    std::fclose(out);
    return path;
  };
  QTest::mouseClick(w.Form()->rgFrcType1, Qt::LeftButton, {}, QPoint(8, w.Form()->rgFrcType1->height() / 2));
  w.Form()->FilenameEditAfterDialog(write("Three.txt", "0 1 2\n0.5 3 4\n1 5 6\n"));
  QTest::mouseClick(w.Form()->btnDrawFile, Qt::LeftButton);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].caption, "");
  ASSERT_EQ(shown[1].curves.size(), 2u);
  EXPECT_EQ(shown[1].curves[0].Caption, "Force component1");
  EXPECT_EQ(shown[1].curves[1].Caption, "Force component2");
  using P = std::vector<std::pair<double, double>>;
  // The first column supplies x for both curves: the row "0.5 3 4" becomes (0.5, 3) in the first
  // and (0.5, 4) in the second.
  EXPECT_EQ(shown[1].curves[0].Points, (P{{0, 1}, {0.5, 3}, {1, 5}}));
  EXPECT_EQ(shown[1].curves[1].Points, (P{{0, 2}, {0.5, 4}, {1, 6}}));
  // one column, or no file: no window
  w.Form()->FilenameEditAfterDialog(write("One.txt", "0\n1\n"));
  QTest::mouseClick(w.Form()->btnDrawFile, Qt::LeftButton);
  w.Form()->FilenameEditAfterDialog(outside.path + "/Missing.txt");
  QTest::mouseClick(w.Form()->btnDrawFile, Qt::LeftButton);
  // Still the two windows from before: a lone column has nothing to be plotted against it, and a
  // file that does not exist has no columns.
  EXPECT_EQ(shown.size(), 2u);
  inputforms::Services().ShowVectorForceGraphs = nullptr;
}

TEST(VectorForceEditor, AFileFromOutsideIsCopiedIntoTheModelFolder) {
  VectorForceWizard w;
  TempDir outside("qwafrc");
  const std::string path = outside.path + "/Forces.txt";
  {
    std::FILE* out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fputs("0 1 2\n1 3 4\n", out);
    std::fclose(out);
  }
  QTest::mouseClick(w.Form()->rgFrcType1, Qt::LeftButton, {}, QPoint(8, w.Form()->rgFrcType1->height() / 2));
  w.Form()->FilenameEditAfterDialog(path);
  // The force keeps the bare name instead of the outside path, so the saved model refers to the
  // copy in its own folder.
  EXPECT_EQ(w.Force()->GetForceFileName(), "Forces.txt");
  EXPECT_EQ(w.Form()->FilenameEdit->text().toStdString(), "Forces.txt");
  EXPECT_TRUE(std::filesystem::exists(w.model->GetModelFolder() + "/Forces.txt"));
  // The count is the number of columns, including the first: three numbers in each row.
  EXPECT_EQ(w.Force()->ForceInFileCount, 3);
  EXPECT_NE(w.Text().find("filename=Forces.txt;"), std::string::npos);
}

// the browse button of the file field: a file chosen in the file dialog is
// taken as a typed one, copied into the model folder
TEST(VectorForceEditor, TheBrowseButtonTakesTheFileChosenInTheFileDialog) {
  VectorForceWizard w;
  TempDir outside("qwafrcbrowse");
  const std::string path = outside.path + "/Chosen.txt";
  {
    std::FILE* out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    // Four columns here, so the count checked at the end shows that this file was read.
    std::fputs("0 1 2 3\n1 3 4 5\n", out);
    std::fclose(out);
  }
  QTest::mouseClick(w.Form()->rgFrcType1, Qt::LeftButton, {}, QPoint(8, w.Form()->rgFrcType1->height() / 2));
  QToolButton* browse = w.Form()->btnFilenameEdit;
  ASSERT_NE(browse, nullptr);
  EXPECT_TRUE(browse->isVisible());
  // Presses the button and chooses the path in the dialog that opens; the returned record tells
  // whether the dialog was shown, was the program's own and lay on top.
  const TFileDialogSeen seen = ChooseInFileDialog(browse, path);
  EXPECT_TRUE(seen.shown);
  EXPECT_TRUE(seen.ownDialog);
  EXPECT_TRUE(seen.onTop);
  EXPECT_EQ(w.Form()->FilenameEdit->text().toStdString(), "Chosen.txt");
  EXPECT_EQ(w.Force()->GetForceFileName(), "Chosen.txt");
  EXPECT_TRUE(std::filesystem::exists(w.model->GetModelFolder() + "/Chosen.txt"));
  EXPECT_EQ(w.Force()->ForceInFileCount, 4);
  EXPECT_NE(w.Text().find("filename=Chosen.txt;"), std::string::npos);
}

}  // namespace
}  // namespace qw::test

// The special forces tab: a new force takes its kind without a question and
// opens the kind's form, a kind change of a force with data asks first, the
// body-2 list and the panels follow the kind; the gear pair's axes and
// values; the coil spring's beam stiffness against the closed form and its
// point on body 2 from the two bodies' frames.
#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QComboBox>
#include <QRadioButton>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QPushButton>
#include <QToolButton>

#include <cmath>
#include <cstdio>

#include "foundation/forms/qw_controls.h"
#include "foundation/forms/qw_edit.h"
#include "foundation/messages.h"
#include "input/forms/services.h"
#include "input/forms/sfrc_editors.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/forces/sfrc_data.h"
#include "model/forces/sfrc_element.h"
#include "foundation/contours/contour.h"
#include "foundation/contours/curve_segment.h"
#include "results/forms/curve_editor.h"
#include "results/forms/point_grid.h"
#include "app/core/cad_simulation.h"
#include "integration/run_driver.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "tests/input_forms/wizard_fixture.h"

namespace qw::test {
namespace {

constexpr int kSpecialTab = 10;

struct SpecialWizard : OpenWizard {
  GuiLogCapture log;
  std::vector<std::string> asked;
  int answer = mrYes;
  explicit SpecialWizard(const std::string& fixture = "FourBar") : OpenWizard(fixture) {
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      asked.push_back(r.Msg);
      return answer;
    };
    Click(Category(kSpecialTab));
    QTest::mouseClick(Form()->btnAdd, Qt::LeftButton);
    QApplication::processEvents();
  }
  ~SpecialWizard() { foundation::Services().MessageBox = nullptr; }
  TsFrcForm* Form() const { return dynamic_cast<TsFrcForm*>(wizard->ActiveForm()); }
  TSpecialFrc* Force() const { return dynamic_cast<TSpecialFrc*>(model->SFrcList[0]); }
  void Pick(int tag, TBody* body) {
    TsFrcForm* f = Form();
    PickBody(f, tag, body);
  }
  template <class T>
  T* Edit(const char* name) const {
    return Form()->CurrentForm->PanelData->findChild<T*>(name);
  }
};

TEST(SpecialForceEditor, TheKindDecidesTheSubFormTheBodyListAndThePanels) {
  SpecialWizard w;
  ASSERT_NE(w.Form(), nullptr);
  ASSERT_NE(w.Force(), nullptr);
  EXPECT_EQ(w.Force()->GetName(), "sFrc1");
  const int records = w.model->UndoList.Count();
  w.Form()->SetElementTypeByIndex(0);
  EXPECT_TRUE(w.asked.empty());
  EXPECT_EQ(w.Force()->SFrcType, sfrcGearing);
  EXPECT_NE(dynamic_cast<TGearForm*>(w.Form()->CurrentForm), nullptr);
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  // the same kind again: nothing asked, the form stays
  TDataForm* open = w.Form()->CurrentForm;
  w.Form()->SetElementTypeByIndex(0);
  EXPECT_TRUE(w.asked.empty());
  EXPECT_EQ(w.Form()->CurrentForm, open);
  // Cancel keeps kind, data and combo
  w.answer = mrCancel;
  const std::string gear = w.Text();
  w.Form()->SetElementTypeByIndex(4);
  EXPECT_EQ(w.asked.size(), 1u);
  EXPECT_EQ(w.Force()->SFrcType, sfrcGearing);
  EXPECT_EQ(w.Form()->cbElementTypeEx->currentIndex(), 0);
  EXPECT_EQ(w.Text(), gear);
  w.answer = mrYes;

  struct Case {
    int index;
    TSpecialForceType kind;
    bool external, points, go;
  } cases[] = {{0, sfrcGearing, false, true, false}, {1, sfrcChainGear, true, true, false},
               {2, sfrcComboFriction, true, true, true}, {3, sfrcCam, true, true, false},
               {4, sfrcSpring, true, true, true},  {5, sfrcRack, true, true, false},
               {6, sfrcBushing, true, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    SpecialWizard k;
    k.Form()->SetElementTypeByIndex(c.index);
    EXPECT_EQ(k.Force()->SFrcType, c.kind);
    const auto& names = k.Form()->BodyNameList2;
    const bool hasExternal = names.size() > 1 && names[1].Text == "External#";
    EXPECT_EQ(hasExternal, c.external);
    for (size_t i = 0; i < names.size(); ++i) {
      if (i == 1) continue;
      EXPECT_NE(names[i].Text, "External#");
    }
    EXPECT_EQ(k.Form()->PanelForPoints->isVisible(), c.points);
    EXPECT_EQ(k.Form()->PanelForGO->isVisible(), c.go);
    // a kind change with data asks, and undo takes it back
    k.asked.clear();
    const std::string before = k.Text();
    k.Form()->SetElementTypeByIndex(c.index == 0 ? 5 : 0);
    EXPECT_EQ(k.asked.size(), 1u);
    EXPECT_NE(k.Text(), before);
    k.wizard->MakeUnDo(1, true);
    EXPECT_EQ(dynamic_cast<TSpecialFrc*>(k.model->SFrcList[0])->SFrcType, c.kind);
  }
}

TEST(SpecialForceEditor, GearAxesShowTheirAxisItemAndValuesAreStoredAsSteps) {
  SpecialWizard w;
  w.Form()->SetElementTypeByIndex(0);
  auto* gear = dynamic_cast<TGearingFRC*>(w.Force()->SFrcData.get());
  ASSERT_NE(gear, nullptr);
  auto* form = dynamic_cast<TGearForm*>(w.Form()->CurrentForm);
  ASSERT_NE(form, nullptr);
  struct Shown {
    TVector3 v;
    int item;
  } shown[] = {{{0.0, -2.0, 0.0}, 2}, {{0.0, 0.0, 0.0}, 0}, {{1.0, 1.0, 0.0}, 0}, {{3.0, 0.0, 0.0}, 1},
               {{0.0, 0.0, -0.5}, 3}};
  for (const Shown& s : shown) {
    gear->Vectors[0] = s.v;
    form->ReplaceCurrentData(gear);
    EXPECT_EQ(form->cbVector[0]->currentIndex(), s.item) << s.v.x << " " << s.v.y << " " << s.v.z;
  }
  // choosing the y axis stores the unit vector as one step
  gear->Vectors[0] = {0.0, -2.0, 0.0};
  form->ReplaceCurrentData(gear);
  int records = w.model->UndoList.Count();
  form->cbVector[0]->setCurrentIndex(2);
  form->cbVectorChange(1);
  EXPECT_EQ(gear->Vectors[0].y, 1.0);
  EXPECT_EQ(gear->Vectors[0].x, 0.0);
  EXPECT_EQ(form->AxisEdits[1]->text(), "1");
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  // a component typed: stored, the combo follows
  OpenWizard::TypeInto(form->AxisEdits[3], "0.5");
  EXPECT_EQ(gear->Vectors[1].x, 0.5);
  // a component that is no number: refused with a message, the old value stays
  w.asked.clear();
  const double oldZ = gear->Vectors[1].z;
  OpenWizard::TypeInto(form->AxisEdits[5], "abc");
  EXPECT_FALSE(w.asked.empty());
  EXPECT_EQ(gear->Vectors[1].z, oldZ);
  // value edits: each reaches its field and the saved text
  struct Value {
    const char* edit;
    const char* typed;
    std::string TGearingFRC::*field;
  } values[] = {{"edI", "0.5", &TGearingFRC::GearRatio},       {"edClearence", "0.001", &TGearingFRC::Clearance},
                {"edCStiff", "2e6", &TGearingFRC::cStiffness}, {"edCDiss", "300", &TGearingFRC::cDamping},
                {"edGearAngle", "20", &TGearingFRC::GearAngle}, {"edFrictionAngle", "5", &TGearingFRC::FrictionAngle}};
  for (const Value& v : values) {
    SCOPED_TRACE(v.edit);
    records = w.model->UndoList.Count();
    OpenWizard::TypeInto(w.Edit<TQwEdit>(v.edit), v.typed);
    EXPECT_EQ(gear->*v.field, v.typed);
    EXPECT_EQ(w.model->UndoList.Count(), records + 1);
    // the same text again writes nothing
    OpenWizard::TypeInto(w.Edit<TQwEdit>(v.edit), v.typed);
    EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  }
  TQWCADObject back;
  ASSERT_TRUE(back.ReadFromString(w.Text()));
  auto* read = dynamic_cast<TGearingFRC*>(dynamic_cast<TSpecialFrc*>(back.SFrcList[0])->SFrcData.get());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GearRatio, "0.5");
  EXPECT_EQ(read->cStiffness, "2e6");
  // an oriented point's z axis, a body vector's direction; a plain point changes nothing
  TQW3dOrientedPoint op(w.model.get());
  op.SetAxis(1, 1);
  op.SetAngle(1, 90.0);
  op.CalcOrientation();
  form->PickAxis(&op, 2);
  const TVector3 z = op.GetVectorEx();
  EXPECT_NEAR(gear->Vectors[1].y, z.y, 1e-12);
  EXPECT_NEAR(gear->Vectors[1].z, z.z, 1e-12);
  TQW3DVector vec(w.model.get());
  vec.Vector = {0.0, 0.0, 2.0};
  form->PickAxis(&vec, 1);
  EXPECT_EQ(gear->Vectors[0].z, 2.0);
  TQW3DPoint plain(w.model.get());
  form->PickAxis(&plain, 1);
  EXPECT_EQ(gear->Vectors[0].z, 2.0);
}

TEST(SpecialForceEditor, TheSpringShowsTheBeamStiffnessOfItsCoil) {
  SpecialWizard w;
  w.Form()->SetElementTypeByIndex(4);
  auto* form = dynamic_cast<TSpringForm*>(w.Form()->CurrentForm);
  ASSERT_NE(form, nullptr);
  auto* spring = dynamic_cast<TSpringFrc*>(w.Force()->SFrcData.get());
  ASSERT_NE(spring, nullptr);
  form->PageControl->setCurrentWidget(form->TabSheet2);
  struct Coil {
    double E, mu, R, d, n;
  } coils[] = {{2e11, 0.3, 0.15, 0.05, 10}, {2.1e11, 0.28, 0.02, 0.004, 7}, {7e10, 0.33, 0.05, 0.006, 12}};
  const char* edits[5] = {"edE", "edMu", "edR", "edD", "edN"};
  for (const Coil& c : coils) {
    SCOPED_TRACE(c.R);
    const double values[5] = {c.E, c.mu, c.R, c.d, c.n};
    for (int i = 0; i < 5; ++i) {
      char b[32];
      std::snprintf(b, sizeof b, "%.12g", values[i]);
      OpenWizard::TypeInto(w.Edit<TQwEdit>(edits[i]), b);
    }
    // the axial rate of a helical spring: G d^4 / (8 D^3 n), G = E / (2 (1 + mu)), D = 2 R
    const double G = c.E / (2 * (1 + c.mu));
    const double D = 2 * c.R;
    const double k = G * std::pow(c.d, 4) / (8 * D * D * D * c.n);
    const double shown = w.Edit<TQwEdit>("edCZ")->text().toDouble();
    EXPECT_NEAR(shown, k, k * 1e-4);
    char five[32];
    std::snprintf(five, sizeof five, "%.5g", k);
    EXPECT_EQ(w.Edit<TQwEdit>("edCZ")->text().toStdString(), five);
    EXPECT_FALSE(w.Edit<TQwEdit>("edCZ")->isEnabled());
  }
  // the characteristic button: a graph window of Cs and CPhi over the length change, whose
  // middle point is the stiffness the form shows
  inputforms::TVisualWindow shownWindow;
  std::vector<inputforms::TVisualCurve> shownCurves;
  int windows = 0;
  inputforms::Services().ShowCurves = [&](QWidget*, const inputforms::TVisualWindow& win,
                                          const std::vector<inputforms::TVisualCurve>& curves) {
    ++windows;
    shownWindow = win;
    shownCurves = curves;
  };
  QTest::mouseClick(form->btnVisualize, Qt::LeftButton);
  inputforms::Services().ShowCurves = nullptr;
  ASSERT_EQ(windows, 1);
  EXPECT_EQ(shownWindow.Title, GetResText(652));
  ASSERT_EQ(shownCurves.size(), 2u);
  EXPECT_EQ(shownCurves[0].Caption, "Cs");
  EXPECT_EQ(shownCurves[1].Caption, "CPhi");
  for (const auto& c : shownCurves) ASSERT_EQ(c.Points.size(), 51u);
  const double csShown = w.Edit<TQwEdit>("edCX")->text().toDouble();
  EXPECT_NEAR(shownCurves[0].Points[25].first, 0.0, 1e-12);
  EXPECT_NEAR(shownCurves[0].Points[25].second, csShown, std::fabs(csShown) * 1e-4);
  EXPECT_NEAR(shownCurves[1].Points[25].second, w.Edit<TQwEdit>("edCPhi")->text().toDouble(),
              std::fabs(shownCurves[1].Points[25].second) * 1e-4);
  // the experiment type: own stiffnesses, typed and stored
  const int records = w.model->UndoList.Count();
  form->rgSpringType[1]->click();
  EXPECT_EQ(spring->fSpringType, smtExperiment);
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  EXPECT_FALSE(form->PanelForBar->isVisible());
  for (TQwEdit* e : form->StiffnessEdits) EXPECT_TRUE(e->isEnabled());
  OpenWizard::TypeInto(w.Edit<TQwEdit>("edCZ"), "12345");
  EXPECT_EQ(spring->Cl, "12345");
  EXPECT_NE(w.Text().find("12345"), std::string::npos);
  // a refused text keeps the old one
  w.asked.clear();
  OpenWizard::TypeInto(w.Edit<TQwEdit>("edCX"), "1+*");
  EXPECT_FALSE(w.asked.empty());
  EXPECT_NE(spring->Cs, "1+*");
}

// a stiffness curve of the spring is drawn in the curve editor as a function
// of the deflection; cancel leaves it, accept takes it over as one undo step
TEST(SpecialForceEditor, TheSpringsStiffnessCurveIsDrawnInTheCurveEditor) {
  SpecialWizard w;
  w.Form()->SetElementTypeByIndex(4);
  auto* form = dynamic_cast<TSpringForm*>(w.Form()->CurrentForm);
  ASSERT_NE(form, nullptr);
  auto* spring = dynamic_cast<TSpringFrc*>(w.Force()->SFrcData.get());
  ASSERT_NE(spring, nullptr);
  form->rgSpringType[1]->click();
  ASSERT_EQ(spring->fSpringType, smtExperiment);
  TCustomContinuum& curve = *spring->StiffnessCurves[1];
  curve.Clear();
  TQwEdit* edit = w.Edit<TQwEdit>("edCX");
  ASSERT_NE(edit, nullptr);
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    const std::string before = w.Text();
    const int records = w.model->UndoList.Count();
    OnNextModal([ok](QWidget* d) {
      auto* plot = qobject_cast<TPlotWindow*>(d);
      ASSERT_NE(plot, nullptr);
      EXPECT_EQ(plot->CurveTypeComboBox->count(), 5);
      EXPECT_TRUE(plot->FunctionOnly());
      EXPECT_FALSE(plot->sbFunctionOnly->isEnabled());
      EXPECT_FALSE(plot->EqualScales());
      EXPECT_FALSE(plot->MultiLine());
      EXPECT_TRUE(plot->PltPntInspector->gbParameters->isHidden());
      ASSERT_TRUE(ShowActive(*plot));
      plot->SetRange(-0.01, 0.05, -100, 1000, true);
      for (auto [x, y] : {std::pair{0.0, 0.0}, {0.02, 300.0}, {0.04, 800.0}}) {
        plot->Repaint();
        plot->ComputePlotArea();
        int32_t px = 0, py = 0;
        plot->CoordFromRealToClient(x, y, px, py);
        QTest::mouseDClick(plot->PaintBox, Qt::LeftButton, {}, QPoint(px, py));
        QApplication::processEvents();
      }
      QTest::mouseClick(ok ? plot->btnAccept : plot->btnCancel, Qt::LeftButton);
    });
    QTest::mouseClick(edit->Button(), Qt::LeftButton);
    QApplication::processEvents();
    if (!ok) {
      EXPECT_EQ(curve.Count(), 0);
      EXPECT_EQ(w.Text(), before);
      EXPECT_EQ(w.model->UndoList.Count(), records);
      continue;
    }
    ASSERT_EQ(curve.Count(), 3);
    EXPECT_NEAR(curve.GetCurve(1)->X(), 0.02, 1e-3);
    EXPECT_NEAR(curve.GetCurve(2)->Y(), 800.0, 10.0);
    EXPECT_EQ(w.model->UndoList.Count(), records + 1);
    // the model saves the drawn curve
    EXPECT_NE(w.Text().find("stiffness_curve2"), std::string::npos);
    EXPECT_NE(w.Text(), before);
  }
}

TEST(SpecialForceEditor, TheSpringPutsItsEndOnBody2FromBothFrames) {
  SpecialWizard w;
  w.Form()->SetElementTypeByIndex(4);
  auto* form = dynamic_cast<TSpringForm*>(w.Form()->CurrentForm);
  ASSERT_NE(form, nullptr);
  TSpecialFrc* s = w.Force();
  TBody* b1 = dynamic_cast<TBody*>(w.model->BodyList[0]);
  TBody* b2 = dynamic_cast<TBody*>(w.model->BodyList[1]);
  ASSERT_TRUE(b1 && b2);
  s->SetBody1(b1);
  s->SetBody2(b2);
  for (int k = 1; k <= 3; ++k) s->SetPointExpression(1, k, k == 1 ? "0.1" : "0");
  OpenWizard::TypeInto(w.Edit<TQwEdit>("edHeight"), "0.5");
  form->RadioGroup1[4]->click();  // Z
  // body 1 turned 90 degrees about z at (1, 0, 0); body 2 turned 90 about x at (0, 2, 0)
  b1->Position = {1.0, 0.0, 0.0};
  b1->Orientation = {{0.0, -1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0}};
  b2->Position = {0.0, 2.0, 0.0};
  b2->Orientation = {{1.0, 0.0, 0.0, 0.0, 0.0, -1.0, 0.0, 1.0, 0.0}};
  ASSERT_NEAR(dynamic_cast<TSpringFrc*>(s->SFrcData.get())->nAttachmentPoints21.z, 0.5, 1e-12);
  const int records = w.model->UndoList.Count();
  form->btnCompute2Body->click();
  // end 2 in body 1's frame: (0.1, 0, 0.5); in the model frame (1, 0.1, 0.5);
  // in body 2's frame: A2^T (g - r2) = A2^T (1, -1.9, 0.5) = (1, 0.5, 1.9)
  const double expected[3] = {1.0, 0.5, 1.9};
  for (int k = 1; k <= 3; ++k) {
    EXPECT_NEAR(std::stod(s->GetPointExpression(2, k)), expected[k - 1], 1e-12) << k;
    EXPECT_EQ(w.Form()->PointEdit(2, k)->text().toStdString(), s->GetPointExpression(2, k));
  }
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  // an oriented point picked for end 1 leaves the spring's frame; for end 2 it is the frame of end 2
  auto* spring = dynamic_cast<TSpringFrc*>(s->SFrcData.get());
  TQW3dOrientedPoint op(w.model.get());
  op.SetAxis(1, 1);
  op.SetAngle(1, 30.0);
  op.CalcOrientation();
  const TMatrix3 before = spring->Orientation[1];
  form->PickFrame(&op, 1);
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(spring->Orientation[1](r, c), before(r, c));
  form->PickFrame(&op, 2);
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 3; ++c) EXPECT_NEAR(spring->Orientation[1](r, c), op.Orientation(r, c), 1e-12);
  EXPECT_NEAR(form->seAngle[0]->value(), 30.0, 1e-9);
  // the characteristic: 51 points from -L0/2 to +L0/2
  std::vector<std::pair<double, double>> cs, cphi;
  form->Characteristic(cs, cphi);
  ASSERT_EQ(cs.size(), 51u);
  ASSERT_EQ(cphi.size(), 51u);
  EXPECT_NEAR(cs.front().first, -0.25, 1e-12);
  EXPECT_NEAR(cs.back().first, 0.25, 1e-12);
}

TEST(SpecialForceEditor, AGearPairBuiltInTheFormTurnsInTheRatioOfItsRadii) {
  // a pendulum on a pinion at the origin drives a wheel at 0.15 m, both about z
  const double r1 = 0.05, r2 = 0.1;
  SpecialWizard w("Gears");
  w.Form()->SetElementTypeByIndex(0);
  ASSERT_EQ(w.model->BodyList.Count(), 2);
  w.Pick(0, w.model->BodyList[0]);
  w.Pick(1, w.model->BodyList[1]);
  auto* form = dynamic_cast<TGearForm*>(w.Form()->CurrentForm);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->lbBody1->text(), "G1");
  EXPECT_EQ(form->lbBody2->text(), "G2");
  for (QComboBox* axis : form->cbVector) {
    axis->setCurrentIndex(3);
    emit axis->activated(3);
  }
  struct {
    const char* edit;
    const char* text;
  } typed[] = {{"edI", "20/40"},       {"edClearence", "0"}, {"edCStiff", "1e7"},
               {"edCDiss", "1000"},     {"edGearAngle", "20"}, {"edFrictionAngle", "0"}};
  for (const auto& t : typed) OpenWizard::TypeInto(w.Edit<TQwEdit>(t.edit), t.text);
  for (int end = 1; end <= 2; ++end)
    for (int k = 1; k <= 3; ++k) OpenWizard::TypeInto(w.Form()->PointEdit(end, k), "0");
  w.model->Verify(std::string());
  EXPECT_TRUE(w.model->DataOK);

  w.model->cTSimulation = 0.3;
  w.model->cTInterval = 0.01;
  ASSERT_TRUE(OpenCadSimulation(*w.model));
  ASSERT_EQ(IntegrBegin(OwnRunData(), 0), 0);
  std::vector<double> x, v;
  double worstAngle = 0, worstRatio = 0;
  int moving = 0;
  for (double t = 0.01; t < 0.3 + 1e-9 && OwnRunData().State.SimStatus == 0; t += 0.01) {
    double clock = 0.0;
    ASSERT_EQ(IntegrRun(OwnRunData(), 0, clock, t), 0) << t;
    CadSimulationState(x, v);
    ASSERT_GE(x.size(), 2u);
    worstAngle = std::max(worstAngle, std::fabs(x[1] + x[0] * r1 / r2));
    if (std::fabs(v[0]) > 0.5) {
      ++moving;
      worstRatio = std::max(worstRatio, std::fabs(v[1] / v[0] + r1 / r2));
    }
  }
  IntegrEnd(OwnRunData(), 0, false);
  FreeCadSimulation();
  // the teeth yield by at most the pendulum's torque over the mesh stiffness
  // (m g lc / r1 / c / r1, about 4e-5 rad), twice that with the mesh's vibration;
  // the rates carry that vibration
  const double yield = 1.0 * 9.81 * 0.1 / r1 / 1e7 / r1;
  EXPECT_GT(moving, 5);
  EXPECT_LT(worstAngle, 2 * yield);
  EXPECT_LT(worstRatio, 2e-2);
  // the pinion has fallen a fair way, the wheel turned the other way
  EXPECT_LT(x[0], -0.3);
  EXPECT_GT(x[1], 0.15);
}

}  // namespace
}  // namespace qw::test

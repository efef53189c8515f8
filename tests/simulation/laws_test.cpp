// Run-time scalar force laws: force and derivatives per law against the
// law's formula, the derivatives against central differences of the force,
// step state that only an accepted step moves, and the laws with their own
// differential equations.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/contours/contour.h"
#include "foundation/contours/continuum_list.h"
#include "foundation/contours/curve_segment.h"
#include "model/bodies/points.h"
#include "model/external_libraries.h"
#include "model/forces/scalar_force.h"
#include "model/identifiers.h"
#include "simulation/forces/law_factory.h"
#include "simulation/square_matrix.h"
#include "simulation/forces/diff_laws.h"
#include "simulation/forces/law_context.h"
#include "simulation/forces/scalar_elements.h"
#include "simulation/forces/scalar_law.h"
#include "simulation/forces/table_laws.h"
#include "simulation/services.h"
#include "tests/simulation/sim_test_util.h"
#include "simulation/run/run_data.h"

namespace qw {
namespace {

using testing_sim::SimTest;

std::unique_ptr<TCustomContinuum> Curve(std::initializer_list<std::pair<double, double>> points) {
  auto c = std::make_unique<TCustomContinuum>();
  for (const auto& [x, y] : points) c->Add(CurveClasses()[ctLine]->Create(x, y));
  c->Refresh();
  return c;
}

struct Out {
  double F = 0, dFdx = 0, dFdv = 0;
};

Out Eval(TBasicScalarForce& law, double x, double v, double t = 0.0) {
  Out o;
  law.compute(OwnRunData(), o.F, o.dFdx, x, v, t, o.dFdv);
  return o;
}

class Laws : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    ResetLawContext();
    // the laws' derivatives are the subject: the control file's "jacobian" on
    RunOfThread().Settings.Integration.Jacobian = true;
    simulation::ResetServices();
    model = std::make_unique<TQWMBSObject>(nullptr);
  }
  void TearDown() override {
    ResetLawContext();
    simulation::ResetServices();
    SimTest::TearDown();
  }
  // the law of a kind made from data and prepared as an element would
  std::unique_ptr<TBasicScalarForce> Make(TScalarForceType kind, TBasicElement& data) {
    auto law = CreateScalarLaw(kind, &data);
    EXPECT_NE(law, nullptr);
    if (law) {
      law->SetNumeric();
      PrepareScalarLaw(OwnRunData(), *law, nullptr);
      if (law->fOnSimulationStarts) law->fOnSimulationStarts(OwnRunData());
    }
    return law;
  }
  std::unique_ptr<TQWMBSObject> model;
};

// ---- force and derivatives per law ----

struct LawCase {
  std::string name;
  std::function<std::unique_ptr<TBasicElement>(TQWCustomObject*)> data;
  TScalarForceType kind;
  double x, v, t;
  double F, dFdx, dFdv;  // expected, from the law's formula
};

std::unique_ptr<TBasicElement> Linear(TQWCustomObject* m, const std::string& k, const std::string& d) {
  auto l = std::make_unique<TBFrcLinear>(m);
  l->cStiff = k;
  l->cDiss = d;
  l->x0 = "0.1";
  l->F0 = "3";
  l->Q0 = "2";
  l->Omega = "3";
  l->Alpha = "0.5";
  return l;
}

std::unique_ptr<TBasicElement> Impact(TQWCustomObject* m, bool bump, const std::string& dl) {
  auto l = std::make_unique<TBFrcImpact>(m);
  l->L0 = "0.1";
  l->cStiff = "1e6";
  l->cDiss = "1000";
  l->dLDiss = dl;
  l->BumpStop = bump;
  return l;
}

TEST_F(Laws, ForceAndDerivativesFollowEachLawsFormula) {
  const double lin = 2 * std::sin(3 * 0.1 + 0.5) - 500 * (0.3 - 0.1) + 3 - 20 * 0.2;
  const std::vector<LawCase> cases = {
      {"linear k=500", [](auto* m) { return Linear(m, "500", "20"); }, sftLinear, 0.3, 0.2, 0.1, lin, -500, -20},
      {"linear k=-500", [](auto* m) { return Linear(m, "-500", "-20"); }, sftLinear, 0.3, 0.2, 0.1, lin, -500, -20},
      // half way through the damping ramp: c = 1000 * 0.25 * (3 - 1)
      {"impact ramp", [](auto* m) { return Impact(m, true, "1e-3"); }, sftImpact, 0.0995, -0.1, 0, 550,
       -1e6 - 0.1 * 1000 * 6 * 0.25 / 1e-3, -500},
      {"impact at ramp depth", [](auto* m) { return Impact(m, true, "1e-3"); }, sftImpact, 0.099, 0.0, 0, 1000,
       -1e6, -1000},
      {"impact no ramp", [](auto* m) { return Impact(m, true, "0"); }, sftImpact, 0.0995, -0.1, 0, 600, -1e6, -1000},
      {"impact separating fast", [](auto* m) { return Impact(m, true, "1e-3"); }, sftImpact, 0.0995, 10, 0, 0, 0,
       0},
      {"impact free", [](auto* m) { return Impact(m, true, "1e-3"); }, sftImpact, 0.2, -1, 0, 0, 0, 0},
      {"tension stop", [](auto* m) { return Impact(m, false, "0"); }, sftImpact, 0.1005, 0.1, 0, -600, -1e6, -1000},
      {"tension stop pushing", [](auto* m) { return Impact(m, false, "0"); }, sftImpact, 0.1005, -1, 0, 0, 0, 0},
      {"expression",
       [](auto* m) {
         auto e = std::make_unique<TBFrcExpression>(m);
         e->Expression = "x*x+2*v";
         return std::unique_ptr<TBasicElement>(std::move(e));
       },
       sftExpression, 3, 1, 0, 11, 6 + 1e-5, 2},
      // first contact: the grip spring at zero deflection, damping only
      {"friction onset",
       [](auto* m) {
         auto f = std::make_unique<TBFrcFriction>(m);
         f->NForce = "100";
         f->fFriction0 = "1.5";
         f->cStiff = "1e5";
         f->cDiss = "10";
         return std::unique_ptr<TBasicElement>(std::move(f));
       },
       sftFriction, 0.5, 2, 0, -20, -1e5, -10},
      // sliding: the force is "n" whatever the coefficients say
      {"friction sliding",
       [](auto* m) {
         auto f = std::make_unique<TBFrcFriction>(m);
         f->NForce = "100";
         f->fFriction = "7";
         f->fFriction0 = "1.5";
         f->cStiff = "1e5";
         f->cDiss = "1000";
         return std::unique_ptr<TBasicElement>(std::move(f));
       },
       sftFriction, 0.5, 2, 0, -100, -1e5, -10},
      {"points inside",
       [](auto* m) {
         auto p = std::make_unique<TBFrcPoints>(m);
         p->Curve = Curve({{2, 40}, {0, 0}, {1, 10}});
         p->Multiplier = "2";
         return std::unique_ptr<TBasicElement>(std::move(p));
       },
       sftPoints, 1.5, 0, 0, 2 * 25, 2 * 30, 0},
      {"points beyond the end",
       [](auto* m) {
         auto p = std::make_unique<TBFrcPoints>(m);
         p->Curve = Curve({{0, 0}, {1, 10}, {2, 40}});
         return std::unique_ptr<TBasicElement>(std::move(p));
       },
       sftPoints, 3, 0, 0, 70, 30, 0},
      {"points before the start, rate argument",
       [](auto* m) {
         auto p = std::make_unique<TBFrcPoints>(m);
         p->Curve = Curve({{0, 0}, {1, 10}, {2, 40}});
         p->ForceDescriptionType = bfdtV;
         return std::unique_ptr<TBasicElement>(std::move(p));
       },
       sftPoints, 0, -1, 0, -10, 0, 10},
      {"points with equal abscissae",
       [](auto* m) {
         auto p = std::make_unique<TBFrcPoints>(m);
         p->Curve = Curve({{0, 0}, {1, 10}, {1, 20}, {2, 30}});
         return std::unique_ptr<TBasicElement>(std::move(p));
       },
       sftPoints, 1, 0, 0, 10, 10, 0},
      {"points periodic",
       [](auto* m) {
         auto p = std::make_unique<TBFrcPoints>(m);
         p->Curve = Curve({{1, 0}, {2, 10}, {3, 0}});
         p->Periodic = true;
         return std::unique_ptr<TBasicElement>(std::move(p));
       },
       sftPoints, 1.5 + 2 * 3, 0, 0, 5, 10, 0},
      {"points with compression positive",
       [](auto* m) {
         auto p = std::make_unique<TBFrcPoints>(m);
         p->Curve = Curve({{0, 0}, {1, 10}, {2, 40}});
         p->CompressionPositive = true;
         return std::unique_ptr<TBasicElement>(std::move(p));
       },
       sftPoints, -1.5, 0, 0, 25, 30, 0},
      {"points by time",
       [](auto* m) {
         auto p = std::make_unique<TBFrcPoints>(m);
         p->Curve = Curve({{0, 0}, {1, 10}, {2, 40}});
         p->ForceDescriptionType = bfdtT;
         p->OriginXValue = "5";
         return std::unique_ptr<TBasicElement>(std::move(p));
       },
       sftPoints, 100, 100, 0.5, 5, 0, 0},
  };
  for (const LawCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto data = c.data(model.get());
    auto law = Make(c.kind, *data);
    ASSERT_NE(law, nullptr);
    Out o = Eval(*law, c.x, c.v, c.t);
    if (c.name == "friction sliding") {
      // a first call grips at the onset; the accepted grip then slips
      law->fOnSingleStepEnd(OwnRunData());
      o = Eval(*law, c.x + 1, c.v, c.t);
    }
    const double tol = 1e-9 * std::max(1.0, std::fabs(c.F));
    EXPECT_NEAR(o.F, c.F, tol);
    if (c.name != "friction sliding") {
      EXPECT_NEAR(o.dFdx, c.dFdx, 1e-4 * std::max(1.0, std::fabs(c.dFdx)));
      EXPECT_NEAR(o.dFdv, c.dFdv, 1e-4 * std::max(1.0, std::fabs(c.dFdv)));
    }
  }
}

TEST_F(Laws, WithoutTheJacobianOptionNoDerivativesAreHanded) {
  auto data = Linear(model.get(), "500", "20");
  auto law = Make(sftLinear, *data);
  RunOfThread().Settings.Integration.Jacobian = false;
  Out o{0, 7, 8};
  law->compute(OwnRunData(), o.F, o.dFdx, 0.3, 0.2, 0.1, o.dFdv);
  EXPECT_EQ(o.dFdx, 7);  // left as they were
  EXPECT_EQ(o.dFdv, 8);
}

TEST_F(Laws, OriginByForceLiesOnTheLastSegmentThatHoldsIt) {
  TBFrcPoints p(model.get());
  p.Curve = Curve({{0, 0}, {1, 10}, {2, 0}, {3, 10}});
  p.XAdjustment = false;
  p.OriginYValue = "5";
  auto law = Make(sftPoints, p);
  auto* pl = static_cast<TPointsScalarFrc*>(law.get());
  EXPECT_TRUE(pl->CanCompute);
  EXPECT_DOUBLE_EQ(pl->AdjustingXValue, 2.5);
  // x = origin length 0 reads the table at 2.5
  EXPECT_NEAR(Eval(*law, 0, 0).F, 5, 1e-12);

  // a force on no segment: zero force, told once
  TBFrcPoints q(model.get());
  q.Curve = Curve({{0, 0}, {1, 10}});
  q.XAdjustment = false;
  q.OriginYValue = "50";
  auto off = Make(sftPoints, q);
  EXPECT_FALSE(static_cast<TPointsScalarFrc*>(off.get())->CanCompute);
  EXPECT_EQ(Eval(*off, 0.5, 0).F, 0);
  off->RefreshExpressions(false);
  EXPECT_EQ(Count("segment"), 1) << Log();
}

TEST_F(Laws, ExpressionPointsAreEvaluatedAndSorted) {
  model->IdentifierList->AddIdentifier("a", 2, true, posLast, "");
  TBFrcPointsSymb s(model.get());
  for (auto [x, y] : std::vector<std::pair<std::string, std::string>>{{"2*a", "40"}, {"0", "0"}, {"a", "10*a"}}) {
    auto p = std::make_unique<TQW3DPoint>(model.get());
    p->fPoint = {x, y, "0"};
    s.Points.Add(std::move(p));
  }
  auto law = Make(sftPointsS, s);
  // points (0,0), (2,20), (4,40)
  EXPECT_NEAR(Eval(*law, 3, 0).F, 30, 1e-12);
  EXPECT_NEAR(Eval(*law, 3, 0).dFdx, 10, 1e-12);
}

TEST_F(Laws, CurveFamilyChoosesOrBlendsByItsIdentifier) {
  model->IdentifierList->AddIdentifier("sel", 2, true, posLast, "");
  TIdentifier* sel = model->IdentifierList->FindByName("sel");
  TBFrcLineList l(model.get());
  l.LineList = std::make_unique<TContinuumList>();
  for (double top : {10.0, 20.0, 40.0}) {
    TCustomContinuum* c = l.LineList->AddNew();
    c->Add(CurveClasses()[ctLine]->Create(0, 0));
    c->Add(CurveClasses()[ctLine]->Create(1, top));
    c->Refresh();
  }
  l.ForceDescriptionType = bfdtX;
  l.LineIdentifier = "sel";
  auto law = Make(sftLineList, l);
  EXPECT_NEAR(Eval(*law, 0.5, 0).F, 10, 1e-12);
  sel->SetValue(4);
  EXPECT_EQ(Eval(*law, 0.5, 0).F, 0);  // no fourth curve
  l.ContinuousIdentifier = true;
  sel->SetValue(2.5);
  EXPECT_NEAR(Eval(*law, 0.5, 0).F, 15, 1e-12);  // the mean of curves 2 and 3
  sel->SetValue(0);
  EXPECT_EQ(Eval(*law, 0.5, 0).F, 0);
}

TEST_F(Laws, ForceListSumsItsLawsAndMakesOneExternal) {
  TBFrcList list(model.get());
  auto add = [&](TScalarForceType kind) {
    auto item = std::make_unique<TBFrcSingle>(model.get());
    item->SingleForce->SetForceType(kind);
    TBasicElement* law = item->SingleForce->Force.get();
    list.DataList.Add(std::move(item));
    return law;
  };
  auto* lin = static_cast<TBFrcLinear*>(add(sftLinear));
  lin->cStiff = "100";
  auto* imp = static_cast<TBFrcImpact*>(add(sftImpact));
  imp->L0 = "0";
  imp->cStiff = "1000";
  imp->cDiss = "0";
  add(sftExternal);
  add(sftExternal);
  add(sftNone);
  auto law = Make(sftForceList, list);
  auto* l = static_cast<TListScalarFrc*>(law.get());
  ASSERT_EQ(l->FrcList.size(), 3u);
  l->FrcList.pop_back();  // the external law needs a task library
  Out o = Eval(*law, -0.1, 0);
  EXPECT_NEAR(o.F, 10 + 100, 1e-9);
  EXPECT_NEAR(o.dFdx, -1100, 1e-9);
}

TEST_F(Laws, SliderAndLeafSpringLawsFollowTheirSteps) {
  // elastic friction: a spring in series with a slider held by a second spring
  TBFrcElastFriction2 e(model.get());
  e.cStiff = "1000";
  e.cDiss = "1000";
  e.fFriction = "0.25";
  e.fFriction0 = "0.3";
  auto slider = Make(sftFriction2, e);
  // first call: the slider leaves its hold and moves to k d / (k + (1 - f) k2)
  const double d = 0.01, moved = 1000 * d / (1000 + 0.75 * 1000);
  EXPECT_NEAR(Eval(*slider, d, 0).F, -1000 * (d - moved), 1e-12);
  EXPECT_NEAR(Eval(*slider, d, 0).F, -1000 * (d - moved), 1e-12);  // a second trial: the same
  // a non-positive stiffness gives no force
  e.cStiff = "0";
  auto none = Make(sftFriction2, e);
  EXPECT_EQ(Eval(*none, d, 0).F, 0);

  // leaf spring: the envelope on the first step, then the transition
  TBFrcFancher f(model.get());
  f.K_Stretched = "1000";
  f.K_Compressed = "2000";
  f.F_Stretched = "0.1";
  f.F_Compressed = "0.2";
  f.Beta = "0.001";
  f.L0 = "0";
  auto leaf = Make(sftFancher, f);
  EXPECT_NEAR(Eval(*leaf, 0.05, 1).F, -1000 * 0.05 * 1.1, 1e-12);
  leaf->fOnSingleStepEnd(OwnRunData());
  // loading on: relaxes from the accepted force towards the upper envelope
  const double env = -1000 * 0.06 * 1.1;
  const double F = Eval(*leaf, 0.06, 1).F;
  EXPECT_NEAR(F, std::exp(-0.01 / 0.001) * (-55 - env) + env, 1e-9);
  // in compression below the threshold beta/f: the plain spring
  EXPECT_NEAR(Eval(*leaf, -0.004, -1).F, 2000 * 0.004, 1e-12);
  leaf->fOnSimulationStarts(OwnRunData());
  EXPECT_NEAR(Eval(*leaf, -0.05, -1).F, 2000 * 0.05 * 1.2, 1e-12);
}

// ---- derivatives against central differences ----

TEST_F(Laws, HandedStiffnessMatchesCentralDifferences) {
  struct Case {
    std::string name;
    std::unique_ptr<TBasicElement> data;
    TScalarForceType kind;
    double x, v;
  };
  std::vector<Case> cases;
  cases.push_back({"linear", Linear(model.get(), "500", "20"), sftLinear, 0.3, 0.2});
  cases.push_back({"impact in the ramp", Impact(model.get(), true, "1e-3"), sftImpact, 0.0997, -0.01});
  cases.push_back({"impact beyond the ramp", Impact(model.get(), true, "1e-3"), sftImpact, 0.09, -0.01});
  {
    auto p = std::make_unique<TBFrcPoints>(model.get());
    p->Curve = Curve({{0, 0}, {1, 10}, {2, 40}});
    cases.push_back({"points", std::move(p), sftPoints, 1.3, 0});
  }
  {
    auto e = std::make_unique<TBFrcExpression>(model.get());
    e->Expression = "100*sin(x)-3*v*v";
    cases.push_back({"expression", std::move(e), sftExpression, 0.4, 2});
  }
  {
    auto f = std::make_unique<TBFrcFriction>(model.get());
    f->NForce = "1000";
    f->cStiff = "1e5";
    f->cDiss = "10";
    cases.push_back({"friction in grip", std::move(f), sftFriction, 0.0, 0.01});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto law = Make(c.kind, *c.data);
    Out o = Eval(*law, c.x, c.v);
    if (c.name == "friction in grip") {
      law->fOnSingleStepEnd(OwnRunData());  // grip accepted at x = 0
      c.x = 1e-3;
      o = Eval(*law, c.x, c.v);
    }
    const double hx = 1e-7, hv = 1e-7;
    const double fdx = (Eval(*law, c.x + hx, c.v).F - Eval(*law, c.x - hx, c.v).F) / (2 * hx);
    const double fdv = (Eval(*law, c.x, c.v + hv).F - Eval(*law, c.x, c.v - hv).F) / (2 * hv);
    // forward differences of the expression law are good to their step
    const double rel = c.kind == sftExpression ? 1e-3 : 1e-5;
    EXPECT_NEAR(o.dFdx, fdx, rel * std::max(1.0, std::fabs(fdx)));
    EXPECT_NEAR(o.dFdv, fdv, rel * std::max(1.0, std::fabs(fdv)));
  }
}

// ---- step state: accepted steps only ----

TEST_F(Laws, RatchetLockSurvivesOnlyAnAcceptedStep) {
  TBfrcRetchet r(model.get());
  r.cStiff = "1e4";
  r.cDiss = "0";
  r.BumpStop = true;  // blocks motion towards larger x
  auto law = Make(sftRetchet, r);
  auto* rl = static_cast<TRetchetScalarForce*>(law.get());
  // a trial that moves the blocked way engages at its position
  Out o = Eval(*law, 0.5, 1);
  EXPECT_TRUE(rl->cBlocked);
  EXPECT_EQ(o.F, 0);
  // rejected: the next trial starts unlocked and moves back freely
  o = Eval(*law, 0.52, -1);
  EXPECT_FALSE(rl->cBlocked);
  EXPECT_EQ(o.F, 0);
  // engaged and accepted at 0.5
  Eval(*law, 0.5, 1);
  law->fOnSingleStepEnd(OwnRunData());
  o = Eval(*law, 0.51, 0.0);
  EXPECT_NEAR(o.F, -100, 1e-9);
  EXPECT_EQ(o.dFdx, -1e4);
  // the force would pull the other way: released
  o = Eval(*law, 0.49, 0.0);
  EXPECT_EQ(o.F, 0);
  EXPECT_FALSE(rl->cBlocked);
  EXPECT_TRUE(rl->Blocked);  // until a step is accepted
  law->fOnSimulationStarts(OwnRunData());
  EXPECT_FALSE(rl->Blocked);

  // inside the damping ramp the stiffness holds the ramp's slope too
  TBfrcRetchet d(model.get());
  d.cStiff = "1e4";
  d.cDiss = "50";
  d.dLDiss = "0.01";
  auto damped = Make(sftRetchet, d);
  Eval(*damped, 0.5, 1);
  damped->fOnSingleStepEnd(OwnRunData());
  const double x = 0.503, v = 0.2, h = 1e-7;
  Out at = Eval(*damped, x, v);
  ASSERT_LT(at.F, 0);
  const double fd = (Eval(*damped, x + h, v).F - Eval(*damped, x - h, v).F) / (2 * h);
  EXPECT_NEAR(at.dFdx, fd, 1e-5 * std::fabs(fd));
}

TEST_F(Laws, FrictionGripAndSlipMoveOnlyOnAcceptedSteps) {
  TBFrcFriction f(model.get());
  f.NForce = "100";
  f.fFriction0 = "1.2";
  f.cStiff = "1e4";
  f.cDiss = "0";
  auto law = Make(sftFriction, f);
  auto* fl = static_cast<TFrictionScalarFrc*>(law.get());
  Eval(*law, 0.0, 0.1);
  law->fOnSingleStepEnd(OwnRunData());  // grip at 0
  // a trial beyond the grip limit slips with the sliding force...
  Out o = Eval(*law, 0.05, 0.1);
  EXPECT_EQ(o.F, -100);
  EXPECT_FALSE(fl->Frictiondata.fGrip);
  // ...but it was rejected: a smaller trial grips from the accepted state
  o = Eval(*law, 0.005, 0.1);
  EXPECT_NEAR(o.F, -50, 1e-9);
  EXPECT_TRUE(fl->Frictiondata.fGrip);
  EXPECT_TRUE(fl->Frictiondata.PrevGripState);
  // accepted slip, then a reversal grips again with the last force as start
  Eval(*law, 0.05, 0.1);
  law->fOnSingleStepEnd(OwnRunData());
  o = Eval(*law, 0.06, -0.1);
  EXPECT_TRUE(fl->Frictiondata.fGrip);
  EXPECT_NEAR(o.F, -100, 1e-9);
  // analysis modes give no friction
  OwnRunData().Laws.AnalysisMode = 2;
  o = Eval(*law, 0.06, -0.1);
  EXPECT_EQ(o.F, 0);
}

TEST_F(Laws, HysteresisBranchMovesOnlyOnAcceptedSteps) {
  TBFrcHysteresis h(model.get());
  h.LoadingType = ltStretching;
  auto law = Make(sftHyster, h);
  auto* hl = static_cast<THysterScalarFrc*>(law.get());
  // six straight branches over distinct ranges
  const std::vector<std::pair<double, double>> ranges = {{0, 1}, {1, 2}, {2, 3}, {1, 2}, {2, 3}, {3, 4}};
  for (int i = 1; i <= 6; ++i) {
    hl->Curve(i).SetOrder(1);
    hl->Curve(i).SetDataFromArrays({ranges[i - 1].first, ranges[i - 1].second},
                                   {10.0 * i * ranges[i - 1].first, 10.0 * i * ranges[i - 1].second});
  }
  Out o = Eval(*law, 0.5, 1);
  EXPECT_EQ(hl->cmode, 1);
  EXPECT_NEAR(o.F, -5, 1e-12);
  EXPECT_NEAR(o.dFdx, -10, 1e-12);
  law->fOnSingleStepEnd(OwnRunData());
  // past the end of curve 1: curve 4, but only in the trial
  o = Eval(*law, 1.5, 1);
  EXPECT_EQ(hl->cmode, 4);
  EXPECT_NEAR(o.F, -60, 1e-12);
  EXPECT_EQ(hl->mode, 1);
  o = Eval(*law, 0.6, 1);
  EXPECT_EQ(hl->cmode, 1);
  Eval(*law, 1.5, 1);
  law->fOnSingleStepEnd(OwnRunData());
  EXPECT_EQ(hl->mode, 4);
  law->fOnSimulationStarts(OwnRunData());
  EXPECT_EQ(hl->mode, -1);
}

TEST_F(Laws, LibraryLawCallsTheLoadedLibrary) {
  static double lastParam = 0;
  TQWExternalInterface lib;
  lib.fFileName = "/libs/LawLib.so";
  lib.fCaption = "LawLib.so";
  struct Fake {
    static void GetY(double t, const double* u, const double*, double* y, int32_t* status) {
      *y = 3 * u[0] * u[0] + 2 * u[1] + t + lastParam;
      *status = 0;
    }
    static void SetParameters(int32_t n, const double* values, int32_t* status) {
      lastParam = n > 0 ? values[0] : 0;
      *status = 0;
    }
  };
  lib.lProc_GetY = reinterpret_cast<TExtProc>(&Fake::GetY);
  lib.lProc_SetParameters = &Fake::SetParameters;
  TBFrcLibrary data(model.get());
  data.ParameterValues = {"5"};
  auto law = std::make_unique<TLibraryScalarFrc>(&data);
  law->BfrcInterface = &lib;
  law->LocalAddToRefreshStringList(nullptr);
  Out o = Eval(*law, 2, 1, 0.5);
  EXPECT_NEAR(o.F, 12 + 2 + 0.5 + 5, 1e-12);
  EXPECT_NEAR(o.dFdx, 12, 1e-3);
  EXPECT_NEAR(o.dFdv, 2, 1e-6);
  EXPECT_EQ(law->VarData[0], 2);  // restored after the differences
  EXPECT_EQ(law->VarData[1], 1);
}

// ---- laws with their own states ----

TEST_F(Laws, ElastoPlasticRateIsContinuousAtV1) {
  TBElastPlast d(model.get());
  d.cStiff = "1e5";
  d.cDissLinear = "200";
  d.cDissSquare = "50";
  d.vStar = "0.3";
  auto law = Make(sftEPlast, d);
  auto* ep = static_cast<TEPlastScalarFrc*>(law.get());
  ASSERT_TRUE(ep->CanCompute);
  Eval(*law, 0.0, 0);  // origin at 0
  // the deflection at which the quadratic damper reaches V1: c2 V1 (V1 + q) = k |x - y|
  const double dStar = ep->F1 / ep->cStiff;
  auto rate = [&](double deflection) {
    Eval(*law, deflection, 0);
    double r = 0;
    ep->GetRightHandODE(OwnRunData(), r);
    return r;
  };
  const double below = rate(dStar * (1 - 1e-9)), above = rate(dStar * (1 + 1e-9));
  EXPECT_NEAR(below, 0.3, 1e-6);
  EXPECT_NEAR(above, 0.3, 1e-6);
  EXPECT_LT(rate(-dStar * (1 + 1e-9)), 0);
  EXPECT_NEAR(rate(-dStar * (1 + 1e-9)), -0.3, 1e-6);
}

TEST_F(Laws, ElastoPlasticWithoutItsDampingGivesAClearError) {
  // the quadratic damper turns linear above V1: without a linear coefficient
  // that rate divided by zero
  TBElastPlast d(model.get());
  d.cStiff = "1e5";
  d.cDissLinear = "0";
  d.cDissSquare = "50";
  d.vStar = "0.3";
  auto law = Make(sftEPlast, d);
  auto* ep = static_cast<TEPlastScalarFrc*>(law.get());
  EXPECT_FALSE(ep->CanCompute);
  EXPECT_EQ(Count("elasto-plastic"), 1) << Log();
  Out o = Eval(*law, 0.01, 0);
  EXPECT_EQ(o.F, 0);
  double r = 7;
  ep->GetRightHandODE(OwnRunData(), r);
  EXPECT_EQ(r, 0);
  EXPECT_TRUE(std::isfinite(ep->JacobianDiagonal(OwnRunData())));
  // both dampings zero: the same message, once
  ep->cDiss2 = 0;
  law->RefreshExpressions(false);
  EXPECT_EQ(Count("elasto-plastic"), 1);
  // valid again: told so
  ep->cDiss1 = 100;
  law->RefreshExpressions(false);
  EXPECT_TRUE(ep->CanCompute);
  EXPECT_EQ(Count("valid again"), 1) << Log();
}

TEST_F(Laws, ElastoPlasticStateRelaxesAsTheAnalyticSolution) {
  // a step deflection X held: y' = -(y (k + k1) - k X)/c
  TBElastPlast d(model.get());
  d.cStiff = "1000";
  d.cStiff1 = "500";
  d.cDissLinear = "100";
  d.L0 = "0";
  auto law = Make(sftEPlast, d);
  auto* ep = static_cast<TEPlastScalarFrc*>(law.get());
  const double X = 0.02, k = 1000, k1 = 500, c = 100;
  double y = 0, t = 0;
  const double h = 1e-4;
  auto f = [&](double yy) {
    ep->SetOwnState(yy);
    double Fout = 0, a = 0, b = 0;
    law->compute(OwnRunData(), Fout, a, X, 0, t, b);
    double r = 0;
    ep->GetRightHandODE(OwnRunData(), r);
    return r;
  };
  for (int i = 0; i < 2000; ++i) {  // classic RK4 over 0.2 s
    const double k1r = f(y), k2r = f(y + h / 2 * k1r), k3r = f(y + h / 2 * k2r), k4r = f(y + h * k3r);
    y += h / 6 * (k1r + 2 * k2r + 2 * k3r + k4r);
    t += h;
  }
  const double exact = k * X / (k + k1) * (1 - std::exp(-(k + k1) * t / c));
  EXPECT_NEAR(y, exact, 1e-9);
  // the force of the spring to the internal coordinate
  Out o = Eval(*law, X, 0);
  EXPECT_NEAR(o.F, k * (y - X), 1e-9);
  EXPECT_NEAR(ep->JacobianDiagonal(OwnRunData()), 0.0, 1e-15);  // Alpha is 0 here
}

TEST_F(Laws, OwnStateLawsAreNumberedAndAddTheirDiagonal) {
  TBElastPlast a(model.get()), b(model.get());
  a.cStiff = b.cStiff = "1000";
  a.cDissLinear = b.cDissLinear = "100";
  auto la = Make(sftEPlast, a), lb = Make(sftEPlast, b);
  std::vector<TDiffScalarFrc*> list;
  CollectDiffLaws(la.get(), list);
  CollectDiffLaws(lb.get(), list);
  TBFrcLinear lin(model.get());
  auto ll = Make(sftLinear, lin);
  CollectDiffLaws(ll.get(), list);
  ASSERT_EQ(list.size(), 2u);
  NumberDiffLaws(list, 6);
  EXPECT_EQ(list[0]->CoordIndex, 7);
  EXPECT_EQ(list[1]->CoordIndex, 8);
  // the element's Jacobian hook adds at SizeShift + CoordIndex
  TSimCustomScalarFrc element(nullptr);
  la->SetSimParent(&element);
  list[0]->SizeShift = 10;
  OwnRunData().State.Alpha = 2;
  Eval(*la, 0.01, 0);
  ASSERT_TRUE(element.fAddJacobianMatrix);
  TSquareMatrix matrix;
  matrix.Resize(17);
  element.fAddJacobianMatrix(OwnRunData(), matrix);
  for (int32_t r = 1; r <= 17; ++r)
    for (int32_t c = 1; c <= 17; ++c)
      EXPECT_EQ(matrix.At(r, c), r == 17 && c == 17 ? 2 * 1000.0 / 100.0 : 0.0) << r << " " << c;
  // a row outside the matrix changes nothing
  TSquareMatrix small;
  small.Resize(16);
  element.fAddJacobianMatrix(OwnRunData(), small);
  for (double v : small.a) EXPECT_EQ(v, 0.0);
}

TEST_F(Laws, BristleFrictionSticksBelowItsLimit) {
  TBFrcElastFriction d(model.get());
  d.NForce = "100";
  d.fFriction = "0.5";
  d.fFriction0 = "0.6";
  d.cStiff = "1e4";
  d.cDiss = "10";
  auto law = Make(sftEFriction, d);
  auto* ef = static_cast<TEFrictionScalarFrc*>(law.get());
  // the bristle deflects with the motion while the force stays below f0 N
  double y = 0;
  const double h = 1e-4, v = 0.01;
  for (int i = 0; i < 40; ++i) {
    ef->SetOwnState(y);
    Out o = Eval(*law, 0, v);
    EXPECT_TRUE(ef->cStickMode);
    EXPECT_LE(std::fabs(o.F), 60);
    double r = 0;
    ef->GetRightHandODE(OwnRunData(), r);
    EXPECT_EQ(r, v);
    y += h * r;
    law->fOnSingleStepEnd(OwnRunData());
  }
  // deflected beyond the limit: slides with f N against the stick force
  ef->SetOwnState(0.01);
  Out o = Eval(*law, 0, v);
  EXPECT_FALSE(ef->cStickMode);
  EXPECT_EQ(o.F, -50);
}

TEST_F(Laws, ElementMakesItsLawAndHandsOnItsHooks) {
  TBFrcFriction f(model.get());
  TSimCustomScalarFrc element(nullptr);
  element.FrcParent = &f;
  element.SetForceType(sftFriction);
  ASSERT_NE(element.ForceElement, nullptr);
  EXPECT_TRUE(element.fOnSingleStepEnd);
  EXPECT_TRUE(element.fOnSimulationStarts);
  EXPECT_EQ(element.ForceElement->fSimParent, &element);
  element.SetForceType(sftLinear);  // data of another class: no law
  EXPECT_EQ(element.ForceElement, nullptr);
}

}  // namespace
}  // namespace qw

namespace qw {
namespace {

// a run-time body whose state a test sets
class TStateBody : public TSimCustomBody {
 public:
  TStateBody() : TSimCustomBody(nullptr) { Mat3Identity(fAi0); }
  void Set(const TVector3& r, const TVector3& v, const TVector3& om) {
    fRi0 = r;
    fVi0 = v;
    fOmi0 = om;
  }
};

TEST_F(Laws, BipolarForceActsAlongTheLineWithItsRankOneBlock) {
  TBFrcLinear lin(model.get());
  lin.cStiff = "100";
  lin.cDiss = "10";
  lin.x0 = "4";
  TStateBody b1, b2;
  b1.Set({0, 0, 0}, {0, 0, 0}, {0, 0, 0});
  // point 2 at (3, 4, 0), moving with the body's spin about its origin
  b2.Set({3, 4, -1}, {0.1, 0.2, 0}, {0.2, -0.1, 0});
  TSimBipolarFrc f(nullptr);
  f.SimBody1 = &b1;
  f.SimBody2 = &b2;
  f.ibody1 = 1;
  f.ibody2 = 2;
  f.LocalPoints = {TVector3{0, 0, 0}, TVector3{0, 0, 1}};
  f.fEnabled = true;
  f.FrcParent = &lin;
  f.SetForceType(sftLinear);
  ASSERT_NE(f.ForceElement, nullptr);
  PrepareScalarLaw(OwnRunData(), *f.ForceElement, nullptr);
  OwnRunData().State.Alpha = 1;
  OwnRunData().State.Alpha2 = 2;
  f.Compute(OwnRunData());
  // velocity of point 2: (0.1, 0.2, 0) + (0.2, -0.1, 0) x (0, 0, 1) = (0, 0, 0)
  EXPECT_NEAR(f.x_, 5, 1e-12);
  EXPECT_NEAR(f.v_, 0, 1e-12);
  EXPECT_NEAR(f.Value, -100, 1e-12);
  EXPECT_NEAR(b2.applForce.x, -60, 1e-12);
  EXPECT_NEAR(b2.applForce.y, -80, 1e-12);
  EXPECT_NEAR(b1.applForce.x, 60, 1e-12);
  // d = -(Alpha dF/dv + Alpha2 dF/dx) = 10 + 200
  EXPECT_NEAR(f.d, 210, 1e-12);
  EXPECT_NEAR(f.J11(1, 1)(1, 1), 210 * 0.36, 1e-9);
  EXPECT_NEAR(f.J11(1, 1)(1, 2), 210 * 0.48, 1e-9);
  ASSERT_EQ(b2.JArrayCount, 2);  // its own block and the coupling with body 1
  EXPECT_NEAR(b2.JArray[1](1, 1)(2, 2), -210 * 0.64, 1e-9);
  // coincident points: no force, no block
  b2.Set({0, 0, -1}, {0, 0, 0}, {0, 0, 0});
  b1.ClearAppliedForces();
  b2.ClearAppliedForces();
  f.Compute(OwnRunData());
  EXPECT_EQ(f.Value, 0);
  EXPECT_EQ(b2.applForce.x, 0);
  // a new run clears the last force
  f.fOnSimulationStarts(OwnRunData());
  EXPECT_EQ(f.Force.x, 0);
}

}  // namespace
}  // namespace qw

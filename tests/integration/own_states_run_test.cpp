// Runs of models whose force laws or user variables carry states of their
// own, integrated with the coordinates. The oracles are the same equations
// written here and integrated by RK4 with a small step (a mass on a spring
// in series with a damper), closed forms (free fall, the integral of sin t,
// the integral of a harmonic coordinate) and the friction limit of a block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "simulation/run/run_data.h"
#include "tests/common/test_util.h"
#include "integration/main_run_object.h"
#include "integration/park_step.h"
#include "integration/right_hand_side.h"
#include "integration/run_driver.h"
#include "integration/run_values.h"
#include "integration/services.h"
#include "integration/state_files.h"
#include "model/model_core.h"
#include "model/variables.h"
#include "modeltext/services.h"
#include "simulation/forces/diff_laws.h"
#include "simulation/forces/law_context.h"
#include "simulation/forces/scalar_elements.h"
#include "simulation/kinematic_functions.h"
#include "simulation/main_object.h"
#include "simulation/own_states.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem.h"
#include "simulation/sim_tree.h"
#include "tests/integration/model_run_fixture.h"
#include "tests/simulation/sim_test_util.h"

namespace qw::testing_sim {
namespace QW_UNIT {

constexpr double kG = 9.81;

// a mass on a slider along x, gravity gx along x (in units of g)
std::string SliderModel(double m, double gx, double x0) {
  return "with main; version=70 ;\nwith egravity; gravityx=" + Num(gx) +
         "; gravityy=0; gravityz=0; \n"
         "with body1; name=\"Mass\"; \n  m=" +
         Num(m) +
         "; ixx=0.1; ixy=0; ixz=0; iyy=0.1; iyz=0; izz=0.1; rcx=0; rcy=0; rcz=0; \n"
         "with joint1; name=\"Slide\"; type=comm; bd1=\"Base0\"; bd2=\"Mass\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tv; ex=1; ey=0; ez=0; coord0=" +
         Num(x0) + "; \n";
}

// a bipolar force from the ground point (-1, 0, 0) to the mass with the law given
std::string Element(const std::string& law) {
  return "with bfrc; name=\"Link\"; bd1=\"Base0\"; bd2=\"Mass\"; \n"
         "  ro1x=-1; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n"
         "  with scalarforce; name=\"Law\"; " +
         law + " \n";
}

// a bushing from the ground frame to the mass whose x component has the law given
std::string BushingX(const std::string& law) {
  std::string text =
      "with sfrc1; name=\"Bush\"; type=bushing; bd1=\"Base0\"; bd2=\"Mass\"; \n  bushing_type=general; \n"
      "with scalarforce; name=\"Law\"; " +
      law + " \n";
  for (int32_t k = 1; k < 6; ++k) text += "with scalarforce; name=\"None\"; type=none; \n";
  return text;
}

// a combined friction from the ground to the mass whose normal along x has the law given;
// the slider leaves its friction plane at rest
std::string ComboX(const std::string& law) {
  return "with sfrc1; name=\"Rub\"; type=combofriction; bd1=\"Base0\"; bd2=\"Mass\"; \n"
         "  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n"
         "  frctype=linear; ffr=0.3; ffr0=0.4; cstiff=1e5; cdiss=0; unilateral=false; "
         "fictbody=false; flat=false; \n  ex=1; ey=0; ez=0; exf=0; eyf=1; ezf=0; "
         "clearancestiff=1e5; clearancediss=0; \n"
         "with scalarforce; name=\"Law\"; " +
         law + " \n";
}

// the element that carries the law along the slider
enum class TCarrier { bipolar, joint, bushing, combo };

std::string Carried(TCarrier carrier, const std::string& law) {
  switch (carrier) {
    case TCarrier::joint: return "with scalarforce; name=\"Law\"; " + law + " \n";
    case TCarrier::bushing: return BushingX(law);
    case TCarrier::combo: return ComboX(law);
    default: return Element(law);
  }
}

// the damper's speed at which it carries the force F: linear with d, or
// quadratic d2 r (|r| + q) up to v1 and linear with d beyond
double DamperSpeed(double F, double d, double d2, double v1, double q) {
  if (d2 * v1 <= 0) return F / d;
  const double F1 = d2 * v1 * (v1 + q);
  const double a = std::fabs(F), s = F < 0 ? -1.0 : 1.0;
  if (a <= F1) return s * (-q + std::sqrt(q * q + 4 * a / d2)) / 2;
  return s * (v1 + (a - F1) / d);
}

// m u'' = m g gx + c (y - u), the damper end y' = DamperSpeed(c (u - y)), from rest
struct TMaxwell {
  double m, gx, c, d, d2 = 0, v1 = 0, q = 0.01;
  struct TState {
    double u, w, y;
  };
  TState At(double t) const {
    TState s{0, 0, 0};
    const int n = std::max(1, static_cast<int>(t / 2e-5));
    const double h = t / n;
    auto f = [this](const TState& z) {
      return TState{z.w, kG * gx + c * (z.y - z.u) / m, DamperSpeed(c * (z.u - z.y), d, d2, v1, q)};
    };
    auto add = [](const TState& a, const TState& b, double k) { return TState{a.u + k * b.u, a.w + k * b.w, a.y + k * b.y}; };
    for (int i = 0; i < n; ++i) {
      const TState k1 = f(s), k2 = f(add(s, k1, h / 2)), k3 = f(add(s, k2, h / 2)), k4 = f(add(s, k3, h));
      s = {s.u + h / 6 * (k1.u + 2 * k2.u + 2 * k3.u + k4.u), s.w + h / 6 * (k1.w + 2 * k2.w + 2 * k3.w + k4.w),
           s.y + h / 6 * (k1.y + 2 * k2.y + 2 * k3.y + k4.y)};
    }
    return s;
  }
};

struct Sample {
  double t;
  std::vector<double> x, v;
};

class OwnStatesRun : public JacobianRunTest {
 protected:
  void SetUp() override {
    ModelRunTest::SetUp();
    integration::Services().RunEventListener = [this](int32_t code) {
      if (OwnRunData().State.SimSubsystems.empty() || code != 140 || CurrentTime < IntegrationSettings.OutputStep - 1e-12) return;
      Sample s{CurrentTime, {}, {}};
      for (int32_t i = 1; i <= S()->fVarCount; ++i) s.x.push_back(S()->X(i)), s.v.push_back(S()->V(i));
      samples.push_back(s);
      if (onStep) onStep();
    };
  }
  void TearDown() override { ModelRunTest::TearDown(); }
  void Open(const std::string& text) {
    samples.clear();
    ASSERT_TRUE(OpenModel(text + "with end;\n")) << Log();
    ASSERT_EQ(OwnRunData().State.SimSubsystems.size(), 1u);
  }
  TSimSubsystem* S() { return OwnRunData().State.SubsystemAsSim(1); }
  TDiffScalarFrc* Law() { return S()->DiffFrcList.size() == 1 ? S()->DiffFrcList[0] : nullptr; }

  std::vector<Sample> samples;
  std::function<void()> onStep;
};

TEST_P(OwnStatesRun, MaxwellElementFollowsItsEquations) {
  // a mass pulled by gravity along the slider, held by a spring in series with a damper
  struct TCase {
    const char* name;
    int32_t method;
    double c, d, d2, v1;
    double tolerance;  // of u and y against the reference, relative to their largest value
    TCarrier carrier = TCarrier::bipolar;
  };
  const TCase cases[] = {
      {"park", imPark, 100, 10, 0, 0, 2e-4},
      {"gear", 8, 100, 10, 0, 0, 1e-3},
      {"quadratic damper", imPark, 100, 10, 20, 0.05, 5e-4},
      // a damper end that relaxes 100 times faster than the step control sees: the
      // law's diagonal term keeps the corrector on it, and without it the
      // corrector's check keeps the step where the explicit rate is stable
      {"stiff damper", imPark, 1000, 0.1, 0, 0, 5e-3},
      {"on the joint", imPark, 100, 10, 0, 0, 5e-4, TCarrier::joint},
      // the x component of a bushing's general laws, and the normal law of a combined friction
      {"in a bushing", imPark, 100, 10, 0, 0, 5e-4, TCarrier::bushing},
      {"in a bushing, quadratic damper", imPark, 100, 10, 20, 0.05, 5e-4, TCarrier::bushing},
      {"in a bushing, gear", 8, 100, 10, 0, 0, 1e-3, TCarrier::bushing},
      {"in a combined friction", imPark, 100, 10, 0, 0, 5e-4, TCarrier::combo},
      // a Runge-Kutta run, with the control file's "jacobian" off for itself
      {"runge-kutta", 2, 100, 10, 0, 0, 1e-3},
  };
  const double m = 1.0, gx = 0.2;
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.name);
    MainObject().FreeObject(OwnRunData());
    const std::string law = "type=eplast; c=" + Num(k.c) + "; c1=0; d=" + Num(k.d) + "; d2=" + Num(k.d2) +
                            "; v1=" + Num(k.v1) + "; l0=0;";
    Open(SliderModel(m, gx, 0.0) + Carried(k.carrier, law));
    EXPECT_EQ(S()->JointFrcList.Count() + S()->BipolarFrcList.Count() + S()->BushingList.Count() +
                  S()->ComboFrictList.Count(),
              1);
    // the law's state takes the place behind the slider's coordinate
    ASSERT_NE(Law(), nullptr);
    EXPECT_EQ(S()->fSizeCount, 2);
    EXPECT_EQ(S()->fVarCount, 2);
    EXPECT_EQ(Law()->CoordIndex, 2);
    EXPECT_EQ(S()->NAuxVar(), 1);
    EXPECT_EQ(Run(0.5, 0.05, k.method), 0) << Log();
    ASSERT_GT(samples.size(), 10u);
    const TMaxwell ref{m, gx, k.c, k.d, k.d2, k.v1};
    double worstU = 0, worstY = 0, scale = 0;
    for (const Sample& s : samples) {
      const TMaxwell::TState r = ref.At(s.t);
      worstU = std::max(worstU, std::fabs(s.x[0] - r.u));
      worstY = std::max(worstY, std::fabs(s.v[1] - r.y));
      scale = std::max({scale, std::fabs(r.u), std::fabs(r.y)});
    }
    EXPECT_LT(worstU, k.tolerance * scale);
    EXPECT_LT(worstY, k.tolerance * scale);
    // the damper has crept a fair way: the state did move
    EXPECT_GT(std::fabs(samples.back().v[1]), 0.1 * scale);
  }
}

TEST_P(OwnStatesRun, TheLawsDiagonalTermEntersTheStepMatrix) {
  const double c = 100, d = 10;
  Open(SliderModel(1.0, 0.2, 0.0) + Element("type=eplast; c=" + Num(c) + "; c1=0; d=" + Num(d) + "; d2=0; v1=0; l0=0;"));
  ASSERT_NE(Law(), nullptr);
  MainObject().SimulationStarts(OwnRunData(), true);
  for (int32_t k = 0; k < 2; ++k) S()->IntegrSet.pred_[k] = S()->xss[k];
  OwnRunData().State.Alpha = 0.002;
  OwnRunData().State.Alpha2 = OwnRunData().State.Alpha * OwnRunData().State.Alpha;
  // the law sees its element once, then adds Alpha times the rate's slope -dRate/dy = c / d
  S()->ClearForceArrays();
  S()->ComputeForces(OwnRunData(), 1, -1);
  TSquareMatrix block;
  block.Resize(OwnRunData().Trees.SimTreeList.front()->GSize);
  MainObject().AddToJacobian(OwnRunData(), 1, block);
  EXPECT_NEAR(block.At(2, 2), OwnRunData().State.Alpha * c / d, 1e-15);
  EXPECT_EQ(block.At(1, 2), 0.0);
  EXPECT_EQ(block.At(2, 1), 0.0);
}

TEST_P(OwnStatesRun, DamperWithoutLinearCoefficientGivesNoForceAndSaysSo) {
  // quadratic damper with d = 0: above v1 the damper would divide by zero
  Open(SliderModel(1.0, 0.2, 0.0) + Element("type=eplast; c=100; c1=0; d=0; d2=20; v1=0.05; l0=0;"));
  ASSERT_NE(Law(), nullptr);
  EXPECT_GE(Count(GetResText(841).substr(0, 20)), 1) << Log();
  EXPECT_EQ(Run(0.5, 0.05), 0) << Log();
  // the mass falls freely; the state stays finite
  ASSERT_FALSE(samples.empty());
  for (const Sample& s : samples) {
    EXPECT_NEAR(s.x[0], 0.5 * kG * 0.2 * s.t * s.t, 1e-6) << s.t;
    EXPECT_TRUE(std::isfinite(s.v[1]));
  }
}

TEST_P(OwnStatesRun, BristleFrictionHoldsBelowItsLimitAndSlidesAbove) {
  // n = 10 N, sticking up to 0.5 N = 5 N, sliding at 0.4 N = 4 N; the bristle c, d
  const double m = 1.0, N = 10, f = 0.4, f0 = 0.5, c = 1e4, d = 200;
  struct TCase {
    double push;  // the force along the slider
    bool slides;
    TCarrier carrier;
  };
  // the bushing and the combined friction hand the step's end and the run's start to the law
  const TCase cases[] = {{3.0, false, TCarrier::bipolar}, {8.0, true, TCarrier::bipolar},
                         {3.0, false, TCarrier::bushing}, {8.0, true, TCarrier::bushing},
                         {3.0, false, TCarrier::combo},   {8.0, true, TCarrier::combo}};
  for (const TCase& k : cases) {
    SCOPED_TRACE(std::to_string(k.push) + " carrier " + std::to_string(static_cast<int>(k.carrier)));
    MainObject().FreeObject(OwnRunData());
    Open(SliderModel(m, k.push / (m * kG), 0.0) +
         Carried(k.carrier, "type=efrict; n=" + Num(N) + "; ffr=" + Num(f) + "; ffr0=" + Num(f0) + "; c=" + Num(c) +
                                "; d=" + Num(d) + ";"));
    auto* law = dynamic_cast<TEFrictionScalarFrc*>(Law());
    ASSERT_NE(law, nullptr);
    // the accepted stick state at every accepted step, and when it ended
    double slipFrom = -1;
    onStep = [&] {
      if (!law->StickMode && slipFrom < 0) slipFrom = CurrentTime;
    };
    EXPECT_EQ(Run(0.5, 0.01), 0) << Log();
    ASSERT_GT(samples.size(), 20u);
    const Sample& last = samples.back();
    if (!k.slides) {
      // held by the bristle: it carries the push at the deflection push / c, and the block
      // comes to rest where the bristle took it (the start-up steps integrate the
      // deflection at the velocity level and the block at the position level: they
      // agree to a few per cent)
      EXPECT_LT(slipFrom, 0.0);
      EXPECT_NEAR(last.v[1], k.push / c, 1e-4 * k.push / c);
      EXPECT_NEAR(last.x[0], k.push / c, 0.05 * k.push / c);
      EXPECT_NEAR(last.v[0], 0.0, 1e-6);
      const Sample& half = samples[samples.size() / 2];
      EXPECT_NEAR(half.x[0], last.x[0], 1e-9);
    } else {
      // the bristle gives way once the stick force passes f0 n, early in the run
      EXPECT_GE(slipFrom, 0.0);
      EXPECT_LT(slipFrom, 0.05);
      // then the block accelerates by (push - f n) / m
      const Sample* a = nullptr;
      for (const Sample& s : samples)
        if (!a && s.t >= 0.2) a = &s;
      ASSERT_NE(a, nullptr);
      EXPECT_NEAR((last.v[0] - a->v[0]) / (last.t - a->t), (k.push - f * N) / m, 1e-3 * (k.push - f * N) / m);
      // a new run starts stuck again
      ASSERT_FALSE(law->StickMode);
      MainObject().SimulationStarts(OwnRunData(), true);
      EXPECT_TRUE(law->StickMode);
      EXPECT_EQ(law->FrcOld, 0.0);
    }
  }
}

TEST_P(OwnStatesRun, TrialEvaluationsCommitNoStickState) {
  Open(SliderModel(1.0, 0.0, 0.0) + Element("type=efrict; n=10; ffr=0.4; ffr0=0.5; c=1e4; d=200;"));
  auto* law = dynamic_cast<TEFrictionScalarFrc*>(Law());
  ASSERT_NE(law, nullptr);
  MainObject().SimulationStarts(OwnRunData(), true);
  // a bristle deflected past the limit: 1e4 * 1e-3 = 10 N > 5 N
  S()->V(2) = 1e-3;
  for (int32_t k = 0; k < 2; ++k) S()->IntegrSet.pred_[k] = S()->xss[k];
  // the fixed-step method takes the accelerations alone, from the mass matrix
  OwnRunData().State.IntegrationMethod = 2;
  OwnRunData().Trees.SimTreeList.front()->SetMMCompute(OwnRunData(), true);
  EvaluateRightHandSide(OwnRunData(), *OwnRunData().Trees.SimTreeList.front(), 1.0);
  ASSERT_EQ(OwnRunData().State.SimStatus, 0) << Log();
  EXPECT_FALSE(law->cStickMode);
  EXPECT_TRUE(law->StickMode) << "a trial changed the accepted state";
  // the slip force went into the right-hand side: the bristle relaxes at -(c y + F) / d
  EXPECT_NEAR(S()->IntegrSet.dx[2][1], -(1e4 * 1e-3 - 0.4 * 10) / 200, 1e-12);
  // accepted, the slip holds
  S()->SingleStepEnd(OwnRunData());
  EXPECT_FALSE(law->StickMode);
  EXPECT_DOUBLE_EQ(law->FrcOld, -4.0);
}

TEST_P(OwnStatesRun, IntegratedVariablesAreTheIntegralsOfTheirExpressions) {
  // a mass on a spring x0 cos(w t): the integral of its coordinate is x0 sin(w t) / w
  const double m = 1.5, k = 60.0, x0 = 0.2, w = std::sqrt(k / m);
  Open(SliderModel(m, 0.0, x0) +
       "with bfrc; name=\"Spring\"; bd1=\"Base0\"; bd2=\"Mass\"; \n"
       "  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n"
       "  with scalarforce; name=\"Spring\"; type=linear; \n"
       "    f0=0; k=" +
       Num(k) +
       "; l0=0; d=0; q=0; w=0; a=0; \n"
       "with var; name=\"Versine\"; expression=integral(sin(t));\n"
       "with var; name=\"Plain\"; expression=2*t;\n"
       "with var; name=\"Area\"; expression=integral(coordinate(Slide, 1, 0));\n");
  ASSERT_EQ(S()->DiffVarList.Count(), 2);
  EXPECT_EQ(S()->fSizeCount, 3);
  EXPECT_EQ(S()->fVarCount, 3);
  auto* versine = static_cast<TSimDiff*>(S()->DiffVarList[0]);
  auto* area = static_cast<TSimDiff*>(S()->DiffVarList[1]);
  EXPECT_EQ(versine->CoorIndex, 2);
  EXPECT_EQ(area->CoorIndex, 3);
  TQWVariable* variable = versine->Owner;
  ASSERT_NE(variable, nullptr);
  EXPECT_EQ(variable->GetName(), "Versine");
  onStep = [&] {
    variable->Computed = false;
    const double t = CurrentTime;
    EXPECT_NEAR(variable->Compute(), 1 - std::cos(t), 1e-5) << t;
  };
  EXPECT_EQ(Run(1.5, 0.05), 0) << Log();
  ASSERT_GT(samples.size(), 20u);
  double worstV = 0, worstA = 0;
  for (const Sample& s : samples) {
    worstV = std::max(worstV, std::fabs(s.v[1] - (1 - std::cos(s.t))));
    worstA = std::max(worstA, std::fabs(s.v[2] - x0 * std::sin(w * s.t) / w));
  }
  EXPECT_LT(worstV, 1e-5);
  EXPECT_LT(worstA, 1e-5);
  // the run leaves the object as it started
  EXPECT_NEAR(S()->V(2), 0.0, 1e-12);
  variable->Computed = false;
  EXPECT_NEAR(variable->Compute(), 0.0, 1e-12);
}

TEST_P(OwnStatesRun, InitialConditionsCarryTheOwnStates) {
  const std::string model = SliderModel(1.0, 0.0, 0.3) + Element("type=eplast; c=100; c1=0; d=10; d2=0; v1=0; l0=0;") +
                            "with var; name=\"Y\"; expression=integral(1);\n";
  Open(model);
  ASSERT_EQ(S()->fVarCount, 3);
  for (int32_t i = 1; i <= 3; ++i) {
    S()->X(i) = 0.1 * i;
    S()->V(i) = -0.2 * i;
  }
  // a folder of the test's own: the cases run side by side
  const qw::test::TempDir temp("qw_own_states");
  const std::filesystem::path dir = temp.path;
  ASSERT_EQ(SaveInitialConditions(OwnRunData(), dir.string(), "start.xv", false), 0) << Log();
  // a header, then the three coordinates and the three velocities
  EXPECT_EQ(std::filesystem::file_size(dir / "start.xv"), 3u + 6 * 8);
  MainObject().FreeObject(OwnRunData());
  Open(model);
  EXPECT_EQ(S()->V(2), 0.0);
  ASSERT_TRUE(LoadInitialConditionsFrom(OwnRunData(), (dir / "start.xv").string(), false)) << Log();
  for (int32_t i = 1; i <= 3; ++i) {
    EXPECT_DOUBLE_EQ(S()->X(i), 0.1 * i);
    EXPECT_DOUBLE_EQ(S()->V(i), -0.2 * i);
  }
  std::filesystem::remove_all(dir);
}

QW_RUN_JACOBIAN_OFF_AND_ON(OwnStatesRun);

}  // namespace
}  // namespace qw::testing_sim

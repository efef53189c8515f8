// Whole runs of closed loops with Park's method: a four-bar (a Grashof
// crank-rocker) released at rest under gravity keeps Freudenstein's equation
// and its energy, and a slider-crank's piston follows the closed form for the
// crank's angle. Each runs with the run's null-space right-hand side, with the
// direct method, and with the null-space method fed by a reference
// Gauss-Jordan elimination of the coupling rows written here (each block's
// rows solved for one coordinate each).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "integration/main_run_object.h"
#include "integration/park_step.h"
#include "integration/rhs_nullspace.h"
#include "integration/right_hand_side.h"
#include "integration/run_driver.h"
#include "integration/run_values.h"
#include "integration/services.h"
#include "integration/state_files.h"
#include "linear/step_values.h"
#include "simulation/forces/law_context.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/sim_cut_joint.h"
#include "simulation/sim_subsystem.h"
#include "simulation/sim_tree.h"
#include "simulation/step_assembly.h"
#include "tests/simulation/cut_joint_fixture.h"
#include "tests/integration/model_run_fixture.h"
#include "tests/simulation/sim_test_util.h"

namespace qw::testing_sim {
namespace QW_UNIT {

using namespace qw::testing_cut;
constexpr double kG = 9.81;

// every block's rows solved for one coordinate each: row r scaled to 1 at its
// pivot, the pivot's column cleared from the block's other rows; the constraint
// values and E take the same row operations
void ReferenceCoupling(TTreeInfo& tree, TRowMatrix* E) {
  size_t offset = 0;
  for (TConstraintBlock& b : tree.Blocks) {
    GijInfRec& info = b.Info;
    const int32_t m = info.ncons;
    info.index.assign(static_cast<size_t>(m), IndRec{});
    auto row = [&b](int32_t l, int32_t r) -> std::vector<double>* {
      const auto& rows = b.GMatr[static_cast<size_t>(l - 1)];
      return rows && static_cast<size_t>(r) < rows->size() ? (*rows)[static_cast<size_t>(r)] : nullptr;
    };
    std::vector<std::vector<bool>> used(b.GMatr.size());
    for (int32_t r = 0; r < m; ++r) {
      double best = 0.0;
      int32_t bl = 0, bj = 0;
      for (int32_t l = 1; l <= static_cast<int32_t>(b.GMatr.size()); ++l)
        if (std::vector<double>* g = row(l, r)) {
          used[static_cast<size_t>(l - 1)].resize(g->size(), false);
          for (size_t j = 0; j < g->size(); ++j)
            if (!used[static_cast<size_t>(l - 1)][j] && std::fabs((*g)[j]) > best) {
              best = std::fabs((*g)[j]);
              bl = l, bj = static_cast<int32_t>(j);
            }
        }
      if (best < 1e-12) {
        OwnRunData().State.SimStatus = 43;
        return;
      }
      used[static_cast<size_t>(bl - 1)][static_cast<size_t>(bj)] = true;
      info.index[static_cast<size_t>(r)] = {bl, bj + 1};
      const double pivot = (*row(bl, r))[static_cast<size_t>(bj)];
      auto combine = [&](int32_t target, int32_t source, double f, bool scale) {
        for (int32_t l = 1; l <= static_cast<int32_t>(b.GMatr.size()); ++l) {
          std::vector<double>* t = row(l, target);
          std::vector<double>* s = row(l, source);
          if (!t) continue;
          for (size_t j = 0; j < t->size(); ++j) (*t)[j] = scale ? (*t)[j] * f : (*t)[j] - f * (s ? (*s)[j] : 0.0);
        }
        for (auto& c : b.CVect)
          if (static_cast<size_t>(target) < c.size())
            c[static_cast<size_t>(target)] = scale ? c[static_cast<size_t>(target)] * f
                                                   : c[static_cast<size_t>(target)] - f * c[static_cast<size_t>(source)];
        if (E) {
          auto& et = (*E)[offset + static_cast<size_t>(target)];
          const auto& es = (*E)[offset + static_cast<size_t>(source)];
          for (size_t j = 0; j < et.size(); ++j) et[j] = scale ? et[j] * f : et[j] - f * es[j];
        }
      };
      combine(r, r, 1.0 / pivot, true);
      for (int32_t q = 0; q < m; ++q) {
        if (q == r) continue;
        std::vector<double>* g = row(bl, q);
        const double f = g ? (*g)[static_cast<size_t>(bj)] : 0.0;
        if (f != 0.0) combine(q, r, f, false);
      }
    }
    offset += static_cast<size_t>(m);
  }
}

// the run-time object's null-space right-hand side with the reference
// elimination; the other methods are the run's own
void RightHandSide(TRunData& data, TTreeInfo& tree, double H, TRightHandSideMethod method) {
  if (method != TRightHandSideMethod::NullSpace) return EvaluateRightHandSide(data, tree, H, method);
  TMainObject& main = data.Main;
  TStepObject step;
  step.KeepDecomposition = main.KeepDecomposition;
  step.CanKeepDecomposition = main.CanKeepDecomposition;
  step.UseExactJM = main.UseExactJM;
  step.fGlobalCompliant = main.fGlobalCompliant;
  step.DecompositionCount = main.DecompositionCount;
  step.KeepDecompositionCount = main.KeepDecompositionCount;
  step.StartNewStep = [&main] { main.StartNewStep(); };
  TRightHandSideRun run;
  run.ConstraintLevels = OwnRunData().Values.ConstraintLevels;
  run.ComputeCutReactions = OwnRunData().Values.ComputeCutReactions;
  run.EvaluationCount = OwnRunData().Values.EvaluationCount;
  run.BdfOrder = std::max(tree.fMethod, 1);
  run.ComputeCouplingTerms = ReferenceCoupling;
  run.ComputeAuxiliary = [](TTreeInfo& t) { t.ComputeAuxiliary(OwnRunData()); };
  OwnRunData().CutJoints.ComputeCutReactions = OwnRunData().Values.ComputeCutReactions;
  ComputeRightHandSide(OwnRunData(), tree, H, step, run);
  main.KeepDecomposition = step.KeepDecomposition;
  main.DecompositionCount = step.DecompositionCount;
  OwnRunData().Values.EvaluationCount = run.EvaluationCount;
}

struct Sample {
  double t;
  std::vector<double> x, v;
};

enum class TLoopSolver { NullSpace, Direct, ReferenceElimination };

class LoopRun : public JacobianCaseRunTest<TLoopSolver> {
 protected:
  void SetUp() override {
    ModelRunTest::SetUp();
    if (Case() == TLoopSolver::ReferenceElimination) OwnRunData().RightHandSide = RightHandSide;
    IntegrationSettings.UseNullSpaceMethod = Case() != TLoopSolver::Direct;
    integration::Services().RunEventListener = [this](int32_t code) {
      if (OwnRunData().State.SimSubsystems.empty()) return;
      if (code == 50) {
        samples.push_back({CurrentTime, S()->xss[0], S()->xss[1]});
        cutForces.push_back(S()->CutJointList.Count() > 0 ? S()->CutJointList[0]->Force : TVector3{});
      }
    };
  }
  void TearDown() override {
    OwnRunData().CutJoints = TCutJointRun{};
    IntegrationSettings.UseNullSpaceMethod = true;
    ModelRunTest::TearDown();
  }
  void Open(const std::string& text) { ASSERT_TRUE(OpenModel(text)) << Log(); }
  TSimSubsystem* S() { return OwnRunData().State.SubsystemAsSim(1); }
  int32_t Run(double endTime, double outputStep, int32_t method = imPark) {
    OwnRunData().State.IntegrationMethod = method;
    IntegrationSettings.EndTime = endTime;
    IntegrationSettings.OutputStep = outputStep;
    TakeProgramSettings(OwnRunData().Settings);
    const int32_t begin = IntegrBegin(OwnRunData(), 1);
    EXPECT_EQ(begin, 0) << Log();
    if (begin == 0)
      for (int32_t i = 1; i * outputStep <= endTime + 1e-12 && OwnRunData().State.SimStatus == 0; ++i) {
        double clock = RunClockSeconds();
        if (IntegrRun(OwnRunData(), 1, clock, i * outputStep) != 0 || OwnRunData().Values.StopRequested) break;
      }
    reached = CurrentTime;
    acceptedSteps += OwnRunData().Park.AcceptedSteps;
    rejectedSteps += OwnRunData().Park.RejectedSteps;
    evaluations += OwnRunData().Values.EvaluationCount;
    // the tree kept the method asked for
    if (!OwnRunData().Trees.SimTreeList.empty()) {
      EXPECT_EQ(OwnRunData().Trees.SimTreeList.front()->NullSpaceMeth, IntegrationSettings.UseNullSpaceMethod);
    }
    return IntegrEnd(OwnRunData(), 1, false);
  }
  std::vector<Sample> samples;
  std::vector<TVector3> cutForces;  // the cut joint's force on its body 2 at each output
};

TEST_P(LoopRun, FourBarReleasedAtRestStaysClosedAndKeepsItsEnergy) {
  const FourBar fb;
  const double t20 = 1.2;
  Open(fb.Text(t20));
  ASSERT_EQ(S()->CutJointList.Count(), 1);
  const double tol = IntegrationSettings.Error;
  ASSERT_GT(tol, 0.0);
  double t30 = 0, t40 = 0;
  fb.Close(t20, t30, t40);
  const double E0 = fb.Energy(t20, t30, t40, 0, 0, 0, kG);

  EXPECT_EQ(Run(3.0, 0.01), 0) << Log();
  EXPECT_NEAR(reached, 3.0, 1e-9);
  ASSERT_GE(samples.size(), 300u);
  double worstF = 0.0, worstE = 0.0, range = 0.0, lo = 1e9, hi = -1e9;
  for (const Sample& s : samples) {
    const double t2 = s.x[0], t3 = s.x[0] + s.x[1], t4 = s.x[2];
    const double w2 = s.v[0], w3 = s.v[0] + s.v[1], w4 = s.v[2];
    worstF = std::max(worstF, std::fabs(fb.Freudenstein(t2, t4)));
    worstE = std::max(worstE, std::fabs(fb.Energy(t2, t3, t4, w2, w3, w4, kG) - E0));
    // the cut joint's own angle follows the loop
    EXPECT_NEAR(std::remainder(s.x[3] - (t4 - t3), 2 * kPi), 0.0, 100 * tol) << s.t;
    lo = std::min(lo, t2), hi = std::max(hi, t2);
  }
  range = hi - lo;
  // the crank swings through a good part of a turn
  EXPECT_GT(range, 1.0);
  EXPECT_LT(worstF, tol) << "Freudenstein residual";
  // the energy scale: the potential swing of the links
  const double scale = (fb.m[0] + fb.m[1] + fb.m[2]) * kG * fb.b;
  // the step stays at Park's largest (1 ms) below a tolerance of 1e-7, and that
  // step's own drift is about 1.3e-5 of the scale
  EXPECT_LT(worstE, std::max(tol, 2e-5) * scale) << "energy drift";
  // the run leaves the object where it started
  EXPECT_NEAR(S()->X(1), t20, 1e-12);
}

// the fixed-step Runge-Kutta method (always the null-space right-hand side)
// keeps the four-bar closed to its step's accuracy, the cut joint's own angle
// moves with the loop, and the energy drifts at the method's order: halving
// the step divides the drift by about 2^4
TEST_P(LoopRun, FourBarStaysClosedUnderRungeKuttaAndDriftsAtItsOrder) {
  const FourBar fb;
  const double t20 = 1.2;
  double t30 = 0, t40 = 0;
  fb.Close(t20, t30, t40);
  const double E0 = fb.Energy(t20, t30, t40, 0, 0, 0, kG);
  struct Outcome {
    double closure = 0.0, cutAngle = 0.0, drift = 0.0, range = 0.0;
  };
  auto run = [&](double step) {
    samples.clear();
    Outcome o;
    Open(fb.Text(t20));
    IntegrationSettings.FixedStep = step;
    EXPECT_EQ(Run(1.0, 0.01, imRungeKutta), 0) << Log();
    EXPECT_NEAR(reached, 1.0, 1e-9);
    EXPECT_GE(samples.size(), 100u);
    double lo = 1e9, hi = -1e9;
    for (const Sample& s : samples) {
      const double t2 = s.x[0], t3 = s.x[0] + s.x[1], t4 = s.x[2];
      const double w2 = s.v[0], w3 = s.v[0] + s.v[1], w4 = s.v[2];
      o.closure = std::max(o.closure, std::fabs(fb.Freudenstein(t2, t4)));
      o.cutAngle = std::max(o.cutAngle, std::fabs(std::remainder(s.x[3] - (t4 - t3), 2 * kPi)));
      o.drift = std::max(o.drift, std::fabs(fb.Energy(t2, t3, t4, w2, w3, w4, kG) - E0));
      lo = std::min(lo, t2), hi = std::max(hi, t2);
    }
    o.range = hi - lo;
    MainObject().FreeObject(OwnRunData());
    return o;
  };
  const double h = 4e-3;
  const Outcome coarse = run(h), fine = run(h / 2);
  EXPECT_GT(coarse.range, 1.0) << "the crank swings through a good part of a turn";
  // the energy scale: the potential swing of the links
  const double scale = (fb.m[0] + fb.m[1] + fb.m[2]) * kG * fb.b;
  for (const Outcome* o : {&coarse, &fine}) {
    EXPECT_LT(o->closure, 1e-7) << "Freudenstein residual";
    EXPECT_LT(o->cutAngle, 1e-9) << "the cut joint's own angle against the loop's";
    EXPECT_LT(o->drift, 1e-7 * scale) << "energy drift";
  }
  ASSERT_GT(fine.drift, 0.0);
  const double ratio = coarse.drift / fine.drift;
  EXPECT_GT(ratio, 11.0) << "drift " << coarse.drift << " then " << fine.drift;
  EXPECT_LT(ratio, 23.0) << "drift " << coarse.drift << " then " << fine.drift;
}

// the direct method and the null-space method move the loop alike
TEST_P(LoopRun, FourBarMovesAlikeOnBothMethods) {
  if (Case() != TLoopSolver::Direct) GTEST_SKIP() << "compared once, from the direct run";
  const FourBar fb;
  struct Outcome {
    std::vector<Sample> samples;
  };
  auto run = [&](bool nullSpace) {
    IntegrationSettings.UseNullSpaceMethod = nullSpace;
    samples.clear();
    Open(fb.Text(1.2));
    EXPECT_EQ(Run(1.0, 0.01), 0) << Log();
    Outcome o{samples};
    MainObject().FreeObject(OwnRunData());
    return o;
  };
  const Outcome a = run(true), b = run(false);
  ASSERT_EQ(a.samples.size(), b.samples.size());
  const double tol = IntegrationSettings.Error;
  double worst = 0.0;
  for (size_t i = 0; i < a.samples.size(); ++i)
    for (size_t k = 0; k < a.samples[i].x.size(); ++k)
      worst = std::max(worst, std::fabs(a.samples[i].x[k] - b.samples[i].x[k]));
  EXPECT_LT(worst, tol) << "largest coordinate difference";
}

// the cut joint's reaction keeps the rocker (its body 2) in balance: about the
// rocker's ground pivot, I alpha = the moment of gravity + the moment of the
// cut joint's force at the rocker's end (alpha by central differences)
TEST_P(LoopRun, FourBarCutReactionBalancesTheRocker) {
  if (Case() == TLoopSolver::ReferenceElimination) GTEST_SKIP() << "the run's own right-hand sides";
  const FourBar fb;
  Open(fb.Text(1.2));
  EXPECT_EQ(Run(1.0, 0.005), 0) << Log();
  ASSERT_EQ(cutForces.size(), samples.size());
  ASSERT_GE(samples.size(), 100u);
  const double c = fb.c, m3 = fb.m[2], Id = fb.izz[2] + m3 * c * c / 4;
  const double scale = m3 * kG * c;
  double worst = 0.0, largest = 0.0;
  for (size_t i = 1; i + 1 < samples.size(); ++i) {
    const double t4 = samples[i].x[2];
    const double alpha = (samples[i + 1].v[2] - samples[i - 1].v[2]) / (samples[i + 1].t - samples[i - 1].t);
    const TVector3& F = cutForces[i];
    const double arm = c * std::cos(t4) * F.y - c * std::sin(t4) * F.x;
    const double residual = Id * alpha - (-m3 * kG * 0.5 * c * std::cos(t4) + arm);
    worst = std::max(worst, std::fabs(residual));
    largest = std::max(largest, std::fabs(arm));
  }
  EXPECT_GT(largest, 0.05 * scale) << "the cut joint carries load";
  EXPECT_LT(worst, 0.02 * scale) << "largest moment residual about the rocker's pivot";
}

// a crank swinging under gravity (its centre off the axis), the connecting rod on its
// end, a piston on a slider along x; the rod-piston revolute is cut
std::string SliderCrank(double r, double l) {
  auto body = [](const std::string& name, double m, double lc) {
    return "with body1; name=\"" + name + "\"; \n  m=" + Num(m) +
           "; ixx=0.01; ixy=0; ixz=0; iyy=0.01; iyz=0; izz=0.05; rcx=" + Num(lc) + "; rcy=0; rcz=0; \n";
  };
  auto joint = [](const std::string& name, const std::string& b1, const std::string& b2, double x1,
                  const std::string& et, const std::string& extra) {
    return "with joint1; name=\"" + name + "\"; type=comm; " + extra + "bd1=\"" + b1 + "\"; bd2=\"" + b2 +
           "\"; \n" + Offset(x1) + "  with et; type=" + et + "; \n";
  };
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n" +
         body("Crank", 4.0, 0.8 * r) + body("Rod", 0.7, 0.5 * l) + body("Piston", 0.5, 0.0) +
         joint("Drive", "Base0", "Crank", 0, "rv; ex=0; ey=0; ez=1; coord0=0", "") +
         joint("Pin", "Crank", "Rod", r, "rv; ex=0; ey=0; ez=1; coord0=0", "") +
         joint("Slide", "Base0", "Piston", 0, "tv; ex=1; ey=0; ez=0; coord0=" + Num(r + l), "") +
         joint("Wrist", "Rod", "Piston", l, "rv; ex=0; ey=0; ez=1; coord0=0", "weight=50; ") + "with end;\n";
}

TEST_P(LoopRun, SliderCrankPistonFollowsTheCrank) {
  const double r = 0.3, l = 1.0;
  Open(SliderCrank(r, l));
  ASSERT_EQ(S()->CutJointList.Count(), 1);
  ASSERT_EQ(S()->fSizeCount, 3);
  const double tol = IntegrationSettings.Error;
  EXPECT_EQ(Run(3.0, 0.01), 0) << Log();
  ASSERT_GE(samples.size(), 300u);
  // the piston's closed form for the crank's angle
  double worst = 0.0, lo = 1e9, hi = -1e9;
  for (const Sample& s : samples) {
    const double th = s.x[0], sn = std::sin(th);
    const double x = r * std::cos(th) + std::sqrt(l * l - r * r * sn * sn);
    worst = std::max(worst, std::fabs(s.x[2] - x));
    lo = std::min(lo, th), hi = std::max(hi, th);
  }
  EXPECT_GT(hi - lo, 2.0) << "the crank swings through a good part of a turn";
  EXPECT_LT(worst, 10 * tol * (r + l)) << "largest piston error";
}

// a run whose direct method fails (status 59) hands the trees to the null-space
// method when it ends, but the next run chooses again from the setting: it
// starts on the direct method
TEST_P(LoopRun, ADirectRunThatFailedLeavesTheNextRunsChoiceToTheSetting) {
  if (Case() != TLoopSolver::Direct) GTEST_SKIP() << "the direct method's failure";
  const FourBar fb;
  Open(fb.Text(1.2));
  int32_t failures = 0, directCalls = 0;
  // the run's own direct method, failing once as at a redundant row
  OwnRunData().RightHandSide = [&](TRunData& data, TTreeInfo& tree, double H, TRightHandSideMethod method) {
    if (method != TRightHandSideMethod::Direct) return EvaluateRightHandSide(data, tree, H, method);
    ++directCalls;
    if (failures == 0 && CurrentTime > 0.0) {
      ++failures;
      data.State.SimStatus = ssDirectMethodFailed;
      data.Values.DirectMethodFailed = true;
      return;
    }
    EvaluateRightHandSide(data, tree, H, method);
  };
  OwnRunData().State.IntegrationMethod = imPark;
  IntegrationSettings.EndTime = IntegrationSettings.OutputStep = 0.01;
  TakeProgramSettings(OwnRunData().Settings);
  ASSERT_EQ(IntegrBegin(OwnRunData(), 1), 0) << Log();
  EXPECT_FALSE(OwnRunData().Trees.SimTreeList.front()->NullSpaceMeth);
  double clock = RunClockSeconds();
  IntegrRun(OwnRunData(), 1, clock, 0.01);
  EXPECT_EQ(IntegrEnd(OwnRunData(), 1, false), ssDirectMethodFailed);
  EXPECT_EQ(failures, 1);
  EXPECT_TRUE(OwnRunData().Trees.SimTreeList.front()->NullSpaceMeth) << "the failed run leaves the trees on the null-space method";
  directCalls = 0;
  samples.clear();
  EXPECT_EQ(Run(0.05, 0.01), 0) << Log();
  EXPECT_GT(directCalls, 0) << "the next run takes the direct method again";
  EXPECT_EQ(samples.size(), 6u);
}

// a chain of n parallelograms (the N-four-bar): rods V0..Vn of length 1 hinged
// to the ground at x = 0, 1, .., n, couplers H1..Hn from the top of V(k-1) to the
// top of Vk, the joint Hk-Vk cut; released at rest with the rods at t0
std::string ParallelogramChain(int n, double t0) {
  auto body = [](const std::string& name) {
    return "with body1; name=\"" + name + "\"; \n  m=1; ixx=0.001; ixy=0; ixz=0; iyy=0.0843; iyz=0; izz=" +
           Num(1.0 / 12.0) + "; rcx=0.5; rcy=0; rcz=0; \n";
  };
  auto joint = [](const std::string& name, const std::string& b1, const std::string& b2, double x1, double x2,
                  double degrees, const std::string& extra) {
    return "with joint1; name=\"" + name + "\"; type=comm; " + extra + "bd1=\"" + b1 + "\"; bd2=\"" + b2 +
           "\"; \n" + Offset(x1) + "  with et; type=rv; ex=0; ey=0; ez=1; coord0=" + Num(degrees) + "; \n" +
           Offset(-x2);
  };
  std::string t = "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n";
  for (int k = 0; k <= n; ++k) t += body("V" + std::to_string(k));
  for (int k = 1; k <= n; ++k) t += body("H" + std::to_string(k));
  t += joint("G0", "Base0", "V0", 0, 0, t0 * kDeg, "");
  for (int k = 1; k <= n; ++k) {
    const std::string K = std::to_string(k), P = std::to_string(k - 1);
    t += joint("J" + K, "V" + P, "H" + K, 1, 0, -t0 * kDeg, "");
    t += joint("G" + K, "Base0", "V" + K, k, 0, t0 * kDeg, "");
  }
  for (int k = 1; k <= n; ++k) {
    const std::string K = std::to_string(k);
    t += joint("C" + K, "H" + K, "V" + K, 1, 1, t0 * kDeg, "weight=50; ");
  }
  return t + "with end;\n";
}

// The chain of ten parallelograms released at 80 degrees swings through the
// singular positions where its rods lie along the ground line (the rows of the
// cuts along the line vanish there) and back up on the other side. The rods
// keep parallel, the couplers do not turn, and the one degree of freedom
// follows I theta'' = -g W cos theta. Park passes the singular positions at its
// default tolerance and RK4 at step 1e-3. RK4 does not hold the loops on their
// position and velocity constraints, so the rods fall out of step by its
// error at each passage, and a stage closer to the singular position turns that
// into large accelerations: at a finer step a run may stop there with status
// 58, but it stops and never goes on with a wrong motion.
TEST_P(LoopRun, ParallelogramChainPassesItsSingularPositions) {
  if (Case() != TLoopSolver::NullSpace) GTEST_SKIP() << "the run's null-space method, which RK4 always takes";
  const int n = 10;
  const double t0 = 80.0 / kDeg, end = 3.0, output = 0.01;
  const double I = (n + 1) / 3.0 + n, W = (n + 1) * 0.5 + n;
  // the one degree of freedom at every output, by classic Runge-Kutta at a fine step
  std::vector<double> exact{t0};
  {
    auto acc = [&](double q) { return -kG * W / I * std::cos(q); };
    double q = t0, v = 0.0;
    const int sub = 400;
    const double h = output / sub;
    for (int i = 0; i < static_cast<int>(std::lround(end / output)); ++i) {
      for (int k = 0; k < sub; ++k) {
        const double a1 = acc(q), q2 = q + 0.5 * h * v, v2 = v + 0.5 * h * a1;
        const double a2 = acc(q2), q3 = q + 0.5 * h * v2, v3 = v + 0.5 * h * a2;
        const double a3 = acc(q3), q4 = q + h * v3, v4 = v + h * a3;
        const double a4 = acc(q4);
        q += h / 6.0 * (v + 2 * v2 + 2 * v3 + v4);
        v += h / 6.0 * (a1 + 2 * a2 + 2 * a3 + a4);
      }
      exact.push_back(q);
    }
  }
  struct Outcome {
    int32_t status = -1;
    double reached = 0.0, worst = 0.0, lo = 1e9, hi = -1e9, last = 0.0;
  };
  auto run = [&](int32_t method, double step) {
    samples.clear();
    Outcome o;
    Open(ParallelogramChain(n, t0));
    EXPECT_EQ(S()->fSizeCount, 2 * n + 1);
    if (method == imRungeKutta) IntegrationSettings.FixedStep = step;
    o.status = Run(end, output, method);
    o.reached = reached;
    for (size_t i = 0; i < samples.size() && i < exact.size(); ++i) {
      // the rods' angles (every second coordinate) against the one of the exact motion
      const Sample& s = samples[i];
      for (int k = 0; k <= n; ++k) o.worst = std::max(o.worst, std::fabs(s.x[static_cast<size_t>(2 * k)] - exact[i]));
      o.lo = std::min(o.lo, s.x[0]), o.hi = std::max(o.hi, s.x[0]);
      o.last = s.x[0];
    }
    MainObject().FreeObject(OwnRunData());
    return o;
  };
  const double tol = RunAccuracy();
  // both singular positions, 0 and -pi, lie within the swing
  for (const auto& [method, step, bound] : {std::tuple{imPark, 0.0, tol}, std::tuple{imRungeKutta, 1e-3, 1e-6}}) {
    SCOPED_TRACE(method == imPark ? "Park" : "RK4");
    const Outcome o = run(method, step);
    EXPECT_EQ(o.status, 0) << Log();
    EXPECT_NEAR(o.reached, end, 1e-9);
    EXPECT_LT(o.lo, -kPi - 1.0);
    EXPECT_GT(o.hi, 1.3);
    EXPECT_LT(o.worst, bound) << "the rods against the exact motion";
  }
  // a tenth of the step: through, or a stop with status 58 at a passage
  const Outcome fine = run(imRungeKutta, 1e-4);
  EXPECT_TRUE(fine.status == 0 || fine.status == 58) << fine.status;
  if (fine.status == 58) {
    EXPECT_LT(std::fabs(std::sin(fine.last)), 0.1) << "stopped at " << fine.reached;
  }
  EXPECT_LT(fine.worst, 1e-3) << "the rods against the exact motion";
}

INSTANTIATE_TEST_SUITE_P(Solvers, LoopRun,
                         ::testing::Combine(::testing::Values(TLoopSolver::NullSpace, TLoopSolver::Direct,
                                                              TLoopSolver::ReferenceElimination),
                                            ::testing::Bool()),
                         [](const auto& info) {
                           const std::string jacobian = JacobianName(std::get<1>(info.param));
                           switch (std::get<0>(info.param)) {
                             case TLoopSolver::NullSpace: return "NullSpace" + jacobian;
                             case TLoopSolver::Direct: return "Direct" + jacobian;
                             default: return "ReferenceElimination" + jacobian;
                           }
                         });

}  // namespace
}  // namespace qw::testing_sim

// The linear analysis of models written as model folders and opened the
// program's way: the equilibrium of a hanging pendulum started off its rest
// position, the natural frequencies and modes of a two-mass spring chain
// against their closed form, the complex eigenvalues of a damped compound
// pendulum against theirs, closed loops (a crank-rocker four-bar and a
// slider-crank) against the reduced inertia and stiffness of their geometry,
// and the failures (no equilibrium, a singular mass
// matrix) that leave the run as it was.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "integration/linear_analysis.h"
#include "integration/services.h"
#include "integration/state_files.h"
#include "model/contacts/contact.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/sim_subsystem.h"
#include "simulation/run_state.h"
#include "simulation/service_table.h"
#include "simulation/sim_tree.h"
#include "tests/integration/linear_analysis_models.h"
#include "tests/integration/model_run_fixture.h"
#include "tests/simulation/cut_joint_fixture.h"
#include "tests/integration/run_motion_test.h"

namespace qw::testing_sim {
namespace {

constexpr double kPiLin = std::numbers::pi;
constexpr double kGLin = 9.81;

std::string JointLaw(const std::string& name, double k, double d) {
  return "  with scalarforce; name=\"" + name + "\"; type=linear; \n    f0=0; k=" + Num(k) + "; l0=0; d=" + Num(d) +
         "; q=0; w=0; a=0; \n";
}

// two equal masses in a chain along x: base -k- m -k- m, each slider relative to the one before
std::string SpringChain(double m, double k, double x1, double x2) {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=0; \n" +
         BodyBlock("M1", m, 0.1, 0.1, 0.1, 0.0) + BodyBlock("M2", m, 0.1, 0.1, 0.1, 0.0) +
         "with joint1; name=\"S1\"; type=comm; bd1=\"Base0\"; bd2=\"M1\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tv; ex=1; ey=0; ez=0; coord0=" + Num(x1) + "; \n" + JointLaw("S1", k, 0.0) +
         "with joint1; name=\"S2\"; type=comm; bd1=\"M1\"; bd2=\"M2\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tv; ex=1; ey=0; ez=0; coord0=" + Num(x2) + "; \n" + JointLaw("S2", k, 0.0) + "with end;\n";
}

// a body on a revolute joint about z, its centre lc along the body's x axis,
// gravity along -y, a damper c on the joint; 0 degrees is the horizontal
std::string DampedPendulum(double m, double izz, double lc, double c, double degrees) {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n" +
         BodyBlock("B", m, 0.1, 0.2, izz, lc) +
         "with joint1; name=\"J1\"; type=comm; bd1=\"Base0\"; bd2=\"B\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=" + Num(degrees) + "; \n" + JointLaw("J1", 0.0, c) +
         "with end;\n";
}

// a body sliding along the gravity, nothing holding it
std::string FallingSlider() {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n" +
         BodyBlock("B", 1.0, 0.1, 0.1, 0.1, 0.0) +
         "with joint1; name=\"S\"; type=comm; bd1=\"Base0\"; bd2=\"B\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tv; ex=0; ey=1; ez=0; coord0=0.3; \nwith end;\n";
}

class LinearAnalysisRun : public ModelRunTest {
 protected:
  void TearDown() override {
    FreeLinearMatrices(OwnRunData());
    ModelRunTest::TearDown();
  }
  void Open(const std::string& text, int32_t coordinates) {
    ASSERT_TRUE(OpenModel(text)) << Log();
    ASSERT_EQ(OwnRunData().State.SimSubsystems.size(), 1u);
    ASSERT_EQ(S()->fSizeCount, coordinates);
  }
  TSimSubsystem* S() { return OwnRunData().State.SubsystemAsSim(1); }
  TRunData& Run() { return OwnRunData(); }
  std::vector<double> State() {
    std::vector<double> s = S()->xss[0];
    s.insert(s.end(), S()->xss[1].begin(), S()->xss[1].end());
    return s;
  }
};

TEST_F(LinearAnalysisRun, HangingPendulumFindsItsRestFromOffRest) {
  const double m = 2.0, izz = 0.05, lc = 0.8;
  Open(DampedPendulum(m, izz, lc, 0.0, -60.0), 1);
  ASSERT_NEAR(S()->X(1), -kPiLin / 3, 1e-12);
  S()->V(1) = 0.7;
  std::vector<std::string> captions;
  ASSERT_TRUE(ComputeLinearModel(Run(), 1, true, false, false, false,
                                 [&](const std::string& c) { captions.push_back(c); }, true, true, nullptr))
      << Log();
  EXPECT_NEAR(S()->X(1), -kPiLin / 2, 1e-9);
  // at rest there, and the predicted state with it
  EXPECT_EQ(S()->V(1), 0.0);
  EXPECT_EQ(S()->IntegrSet.pred_[0][0], S()->X(1));
  ASSERT_FALSE(captions.empty());
  EXPECT_EQ(captions.front().rfind("e=", 0), 0u);
  EXPECT_GE(LinearMatrices(OwnRunData()).Iterations, 2);
  // started at the rest position the first pass converges
  ASSERT_TRUE(ComputeLinearModel(Run(), 1, false, false, false, false, nullptr, false, true, nullptr));
  EXPECT_EQ(LinearMatrices(OwnRunData()).Iterations, 1);
  EXPECT_NEAR(S()->X(1), -kPiLin / 2, 1e-12);
}

TEST_F(LinearAnalysisRun, SpringChainFrequenciesAndModesHaveTheirClosedForm) {
  const double m = 1.5, k = 600.0;
  Open(SpringChain(m, k, 0.02, -0.01), 2);
  std::vector<double> f;
  TDenseMatrix modes;
  ASSERT_TRUE(ComputeUndampedFrequencies(Run(), 1, f, modes, true)) << Log();
  ASSERT_EQ(f.size(), 2u);
  const double w0 = std::sqrt(k / m);
  EXPECT_NEAR(f[0], w0 * (std::sqrt(5.0) - 1.0) / 2.0, 1e-6 * w0);
  EXPECT_NEAR(f[1], w0 * (std::sqrt(5.0) + 1.0) / 2.0, 1e-6 * w0);
  // modes in the joints' coordinates: q2 / q1 = X2 / X1 - 1 = 1 - m w^2 / k
  for (int i = 0; i < 2; ++i) {
    const double ratio = 1.0 - m * f[static_cast<size_t>(i)] * f[static_cast<size_t>(i)] / k;
    const double q1 = modes[static_cast<size_t>(i)][0], q2 = modes[static_cast<size_t>(i)][1];
    EXPECT_NEAR(std::max(std::fabs(q1), std::fabs(q2)), 1.0, 1e-12);
    EXPECT_NEAR(q2, ratio * q1, 1e-6) << "mode " << i + 1;
  }
  // the equilibrium is the springs' rest
  EXPECT_NEAR(S()->X(1), 0.0, 1e-9);
  EXPECT_NEAR(S()->X(2), 0.0, 1e-9);
  // the matrices themselves: K = k [[2, -1], [-1, 1]] in these coordinates, M = m [[2, 1], [1, 1]]
  TDenseMatrix M, D, K;
  ASSERT_TRUE(GetLinearMatrices(Run(), 1, M, D, K, true));
  EXPECT_NEAR(M[0][0], 2 * m, 1e-9);
  EXPECT_NEAR(M[0][1], m, 1e-9);
  EXPECT_NEAR(M[1][0], m, 1e-9);
  EXPECT_NEAR(M[1][1], m, 1e-9);
  EXPECT_NEAR(K[0][0], k, 1e-4 * k);
  EXPECT_NEAR(K[0][1], 0.0, 1e-4 * k);
  EXPECT_NEAR(K[1][1], k, 1e-4 * k);
  for (const auto& row : D)
    for (double v : row) EXPECT_NEAR(v, 0.0, 1e-6);
}

TEST_F(LinearAnalysisRun, DampedCompoundPendulumRootsHaveTheirClosedForm) {
  const double m = 2.0, izz = 0.05, lc = 0.8, c = 0.9;
  Open(DampedPendulum(m, izz, lc, c, -75.0), 1);
  const double J = izz + m * lc * lc;
  TDenseMatrix A;
  ASSERT_TRUE(BuildStateMatrix(Run(), 1, A)) << Log();
  ASSERT_EQ(A.size(), 2u);
  const TEigenvalues ev = EigenvaluesOf(A);
  const double re = -c / (2 * J), im = std::sqrt(m * kGLin * lc / J - re * re);
  ASSERT_EQ(ev.Re.size(), 2u);
  EXPECT_NEAR(ev.Re[0], re, 1e-6);
  EXPECT_NEAR(ev.Re[1], re, 1e-6);
  EXPECT_NEAR(std::fabs(ev.Im[0]), im, 1e-6 * im);
  EXPECT_NEAR(ev.Im[0], -ev.Im[1], 1e-15);
  double maxReal = 0.0;
  EXPECT_TRUE(VerifyStability(Run(), maxReal));
  EXPECT_NEAR(maxReal, re, 1e-6);
  // the same through the task libraries' service table
  const TGetVarsProc& table = ServiceTable();
  double libraryRoot = 0.0;
  EXPECT_EQ(table.VerifyStability(&libraryRoot), 1);
  EXPECT_NEAR(libraryRoot, re, 1e-6);
  EXPECT_EQ(table.StableVelocity(), 0.0);
  // the undamped frequency leaves the damper out
  std::vector<double> f;
  TDenseMatrix modes;
  ASSERT_TRUE(ComputeUndampedFrequencies(Run(), 1, f, modes, true));
  EXPECT_NEAR(f[0], std::sqrt(m * kGLin * lc / J), 1e-6);
  EXPECT_EQ(modes[0][0], 1.0);
  EXPECT_EQ(StableVelocity(), 0.0);
}

TEST_F(LinearAnalysisRun, UprightPendulumHasANegativeFrequencyAndIsUnstable) {
  const double m = 1.0, izz = 0.02, lc = 0.5;
  // started near the top the Newton iterations find the top
  Open(DampedPendulum(m, izz, lc, 0.2, 85.0), 1);
  std::vector<double> f;
  TDenseMatrix modes;
  ASSERT_TRUE(ComputeUndampedFrequencies(Run(), 1, f, modes, false));
  EXPECT_NEAR(S()->X(1), kPiLin / 2, 1e-9);
  const double J = izz + m * lc * lc;
  EXPECT_NEAR(f[0], -std::sqrt(m * kGLin * lc / J), 1e-6);
  double maxReal = 0.0;
  EXPECT_FALSE(VerifyStability(Run(), maxReal));
  EXPECT_GT(maxReal, 0.0);
  double libraryRoot = 0.0;
  EXPECT_EQ(ServiceTable().VerifyStability(&libraryRoot), 0);
  EXPECT_NEAR(libraryRoot, maxReal, 1e-9 * maxReal);
}

TEST_F(LinearAnalysisRun, NoEquilibriumIsReportedAndChangesNothing) {
  Open(FallingSlider(), 1);
  S()->V(1) = 0.25;
  const std::vector<double> before = State();
  log.clear();
  EXPECT_FALSE(ComputeLinearModel(Run(), 1, true, false, false, false, nullptr, true, true, nullptr));
  EXPECT_EQ(Count("The Newton matrix is singular"), 1) << Log();
  EXPECT_EQ(State(), before);
  std::vector<double> f;
  TDenseMatrix modes;
  EXPECT_FALSE(ComputeUndampedFrequencies(Run(), 1, f, modes, true));
  EXPECT_EQ(State(), before);
  double maxReal = 0.0;
  EXPECT_FALSE(VerifyStability(Run(), maxReal));
  EXPECT_EQ(maxReal, -1e100);
  double libraryRoot = 0.0;
  EXPECT_EQ(ServiceTable().VerifyStability(&libraryRoot), 0);
  EXPECT_EQ(libraryRoot, -1e100);
  EXPECT_EQ(State(), before);
}

TEST_F(LinearAnalysisRun, SingularMassMatrixIsReportedAndChangesNothing) {
  // a massless slider on a spring: an equilibrium, but no mass matrix to solve with
  Open("with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=0; \n" +
           BodyBlock("B", 0.0, 0.0, 0.0, 0.0, 0.0) +
           "with joint1; name=\"S\"; type=comm; bd1=\"Base0\"; bd2=\"B\"; \n"
           "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
           "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0.3; \n" +
           JointLaw("S", 100.0, 0.0) + "with end;\n",
       1);
  const std::vector<double> before = State();
  log.clear();
  std::vector<double> f;
  TDenseMatrix modes;
  EXPECT_FALSE(ComputeUndampedFrequencies(Run(), 1, f, modes, true));
  EXPECT_EQ(Count("The mass matrix is not positive definite"), 1) << Log();
  EXPECT_EQ(State(), before);
  TDenseMatrix A;
  EXPECT_FALSE(BuildStateMatrix(Run(), 1, A));
  EXPECT_TRUE(A.empty());
  EXPECT_EQ(State(), before);
}

TEST_F(LinearAnalysisRun, RepeatedAnalysesGiveTheSameNumbers) {
  Open(SpringChain(1.0, 250.0, 0.05, 0.03), 2);
  std::vector<double> f1, f2;
  TDenseMatrix m1, m2;
  ASSERT_TRUE(ComputeUndampedFrequencies(Run(), 1, f1, m1, true));
  ASSERT_TRUE(ComputeUndampedFrequencies(Run(), 1, f2, m2, true));
  EXPECT_EQ(f1, f2);
  EXPECT_EQ(m1, m2);
}

// the chain with its spring constant an identifier k
std::string ChainWithIdentifier(double m, const std::string& law, double k) {
  std::string t = SpringChain(m, 1.0, 0.02, -0.01);
  for (size_t at = t.find("k=1;"); at != std::string::npos; at = t.find("k=1;", at)) t.replace(at, 4, "k=" + law + ";");
  return t.replace(t.find("with egravity"), 0, "with const;\n  cnst=(kk# " + Num(k) + ");\n\n");
}

TIdentifier* IdentifierNamed(TQWMBSObject& model, const std::string& name) {
  for (int32_t i = 0; i < model.IdentifierCount(); ++i)
    if (TIdentifier* id = model.GetIdentifier(i); id && id->Name == name) return id;
  return nullptr;
}

TEST_F(LinearAnalysisRun, SweepGivesAtEachPointWhatASingleAnalysisGives) {
  const double m = 1.2;
  const std::vector<double> values{300.0, 450.0, 800.0};
  // one analysis of a model written with each value
  std::vector<std::vector<double>> single;
  for (double k : values) {
    Open(ChainWithIdentifier(m, Num(k), 1.0), 2);
    if (HasFatalFailure()) return;
    std::vector<double> f;
    TDenseMatrix modes;
    ASSERT_TRUE(ComputeUndampedFrequencies(Run(), 1, f, modes, false)) << Log();
    single.push_back(f);
    MainObject().FreeObject(OwnRunData());
  }
  // one model swept over the values: the identifier in the formulas of the laws
  Open(ChainWithIdentifier(m, "kk", 1.0), 2);
  if (HasFatalFailure()) return;
  TIdentifier* kk = IdentifierNamed(*MainObject().SimModel, "kk");
  ASSERT_NE(kk, nullptr);
  const double saved = kk->GetValue();
  for (size_t i = 0; i < values.size(); ++i) {
    SetSweepIdentifier(Run(), *kk, values[i]);
    std::vector<double> f;
    TDenseMatrix modes;
    ASSERT_TRUE(ComputeUndampedFrequencies(Run(), 1, f, modes, false)) << Log();
    ASSERT_EQ(f.size(), 2u);
    for (size_t j = 0; j < 2; ++j) EXPECT_NEAR(f[j], single[i][j], 1e-9 * single[i][j]) << "k = " << values[i];
    // and the closed form
    EXPECT_NEAR(f[0], std::sqrt(values[i] / m) * (std::sqrt(5.0) - 1.0) / 2.0, 1e-6 * f[0]);
  }
  SetSweepIdentifier(Run(), *kk, saved);
}


// a free body on Euler parameters held by six springs without preload, started
// off its rest and turned: its six frequencies are those of
// K = sum k g^T g (g = [e, r x e] of each spring's point r and direction e)
// against M = diag(m, J), by Eigen; the rest is found with the parameters on
// the unit sphere
TEST_F(LinearAnalysisRun, FreeBodyOnEulerParametersHasTheFrequenciesOfItsSprings) {
  const double m = 2.0, k = 100.0, L = 0.5;
  const Eigen::Vector3d J(0.1, 0.2, 0.3);
  struct TSpring {
    Eigen::Vector3d r, e;
  };
  const std::vector<TSpring> springs = {{{0.3, 0, 0}, {1, 0, 0}}, {{0.3, 0, 0}, {0, 1, 0}},
                                        {{0, 0.3, 0}, {0, 0, 1}}, {{0, 0.3, 0}, {1, 0, 0}},
                                        {{0, 0, 0.3}, {0, 1, 0}}, {{-0.2, 0, 0.1}, {0, 0, 1}}};
  std::string text = "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=0; \n" +
                     BodyBlock("Top", m, J.x(), J.y(), J.z(), 0.0) +
                     "with joint1; name=\"Free\"; type=fict; bd1=\"Base0\"; bd2=\"Top\"; \n"
                     "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
                     "  with fict; \n  ex=1; ey=0; ez=1; angle=4; x0=0.01; y0=-0.02; z0=0.005; \n";
  Eigen::Matrix<double, 6, 6> K = Eigen::Matrix<double, 6, 6>::Zero(), M = Eigen::Matrix<double, 6, 6>::Zero();
  for (size_t i = 0; i < springs.size(); ++i) {
    const Eigen::Vector3d base = springs[i].r + L * springs[i].e;
    const std::string name = "K" + std::to_string(i + 1);
    text += "with bfrc; name=\"" + name + "\"; bd1=\"Base0\"; bd2=\"Top\"; \n  ro1x=" + Num(base.x()) +
            "; ro1y=" + Num(base.y()) + "; ro1z=" + Num(base.z()) + "; ro2x=" + Num(springs[i].r.x()) +
            "; ro2y=" + Num(springs[i].r.y()) + "; ro2z=" + Num(springs[i].r.z()) +
            "; \n  with scalarforce; name=\"" + name + "\"; type=linear; \n    f0=0; k=" + Num(k) +
            "; l0=" + Num(L) + "; d=0; q=0; w=0; a=0; \n";
    Eigen::Matrix<double, 1, 6> g;
    g << springs[i].e.transpose(), springs[i].r.cross(springs[i].e).transpose();
    K += k * g.transpose() * g;
  }
  text += "with end;\n";
  M.diagonal() << m, m, m, J.x(), J.y(), J.z();
  Open(text, 7);
  ASSERT_EQ(S()->QuaternionList.Count(), 1);
  std::vector<double> f;
  TDenseMatrix modes;
  ASSERT_TRUE(ComputeUndampedFrequencies(Run(), 1, f, modes, true)) << Log();
  ASSERT_EQ(f.size(), 6u);
  // three translations and three of the four parameters
  ASSERT_EQ(LinearMatrices(OwnRunData()).Coordinates.size(), 6u);
  Eigen::GeneralizedSelfAdjointEigenSolver<Eigen::Matrix<double, 6, 6>> oracle(K, M);
  std::sort(f.begin(), f.end());
  for (size_t i = 0; i < 6; ++i) {
    const double expected = std::sqrt(oracle.eigenvalues()[static_cast<int>(i)]);
    EXPECT_NEAR(f[i], expected, 1e-5 * expected) << "mode " << i + 1;
  }
  for (int32_t j = 1; j <= 3; ++j) EXPECT_NEAR(S()->X(j), 0.0, 1e-9);
  EXPECT_NEAR(std::fabs(S()->X(4)), 1.0, 1e-12);
  double norm = 0.0;
  for (int32_t j = 4; j <= 7; ++j) norm += S()->X(j) * S()->X(j);
  EXPECT_NEAR(norm, 1.0, 1e-14);
}

// the mode shapes' step: three Euler parameters moved, the fourth (the one the
// analysis left out) comes back on the unit sphere with its sign; three
// already outside the sphere are scaled onto it
TEST_F(LinearAnalysisRun, MovedEulerParametersComeBackOnTheUnitSphere) {
  Open(FreeBodyOnSprings(), 7);
  std::vector<double> f;
  TDenseMatrix modes;
  ASSERT_TRUE(ComputeUndampedFrequencies(Run(), 1, f, modes, false)) << Log();
  const auto& named = LinearMatrices(OwnRunData()).Coordinates;
  std::vector<int32_t> moved;
  int32_t dependent = 0;
  for (int32_t j = 4; j <= 7; ++j) {
    if (std::find(named.begin(), named.end(), std::pair<int32_t, int32_t>{1, j}) != named.end()) moved.push_back(j);
    else dependent = j;
  }
  ASSERT_EQ(moved.size(), 3u);
  const double sign = std::copysign(1.0, S()->X(dependent));
  struct TCase {
    double a, b, c;
  };
  for (const TCase& c : {TCase{0.1, -0.2, 0.05}, TCase{0.0, 0.0, 0.0}, TCase{0.8, 0.6, 0.3}}) {
    S()->X(moved[0]) = c.a;
    S()->X(moved[1]) = c.b;
    S()->X(moved[2]) = c.c;
    ASSERT_TRUE(SatisfyLinearConstraints(Run(), 1));
    const double others = c.a * c.a + c.b * c.b + c.c * c.c;
    if (others <= 1.0) {
      EXPECT_NEAR(S()->X(dependent), sign * std::sqrt(1.0 - others), 1e-15);
      EXPECT_EQ(S()->X(moved[0]), c.a);
    } else {
      EXPECT_EQ(S()->X(dependent), 0.0);
      EXPECT_NEAR(S()->X(moved[0]), c.a / std::sqrt(others), 1e-15);
    }
    double norm = 0.0;
    for (int32_t j = 4; j <= 7; ++j) norm += S()->X(j) * S()->X(j);
    EXPECT_NEAR(norm, 1.0, 1e-14);
  }
}

// ---- contacts in the steady state: as their marks say, switched on or not,
// sticking or not

// a law on a joint coordinate with its free value l0
std::string FreeLengthLaw(const std::string& name, double k, double l0) {
  return "  with scalarforce; name=\"" + name + "\"; type=linear; \n    f0=0; k=" + Num(k) + "; l0=" + Num(l0) +
         "; d=0; q=0; w=0; a=0; \n";
}

// a block on sliders along x (spring kx to 0) and z (spring kz to 0), standing
// on four points on the ground plane z = 0 (normal stiffness kc and damping dc
// a point; the grip spring has the same), started at x0
std::string BlockOnFeet(double m, double kx, double kz, double kc, double dc, double x0) {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=-1; \n" +
         BodyBlock("Block", m, 0.01, 0.01, 0.01, 0.0) +
         "with joint1; name=\"J\"; type=comm; bd1=\"Base0\"; bd2=\"Block\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tv; ex=1; ey=0; ez=0; coord0=" + Num(x0) + "; \n" + FreeLengthLaw("Jx", kx, 0.0) +
         "  with et; type=tv; ex=0; ey=0; ez=1; coord0=0.001; \n" + FreeLengthLaw("Jz", kz, 0.0) +
         "with cfrc; name=\"Feet\"; type=plane_point; bd1=\"Block\"; bd2=\"Base0\"; reverse=true; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "    f=0.3; f0=0.3; cstiff=" + Num(kc) + "; cdiss=" + Num(dc) +
         "; kroll=; kspin=; vstribeck=0; delta=1; dissfactor=0; vstar=0.01; \n"
         "    px=; py=; pz=0; ex=0; ey=0; ez=1; minx=; maxx=; \n"
         "    points={\n      '0.1' '0.1' '0' \n      '-0.1' '0.1' '0' \n      '-0.1' '-0.1' '0' \n"
         "      '0.1' '-0.1' '0' \n    };\n"
         "with end;\n";
}

// a ball of radius r on sliders along x (spring kx to 0) and z (spring kz to
// l0), on a sphere-plane contact with the floor z = 0 (stiffness kc, damping
// dc, friction coefficient mu regularised below vstar)
std::string BallOnFloor(double m, double kx, double kz, double l0, double kc, double dc, double mu, double vstar) {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=-1; \n" +
         BodyBlock("Ball", m, 0.004, 0.004, 0.004, 0.0) +
         "with joint1; name=\"J\"; type=comm; bd1=\"Base0\"; bd2=\"Ball\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0.01; \n" + FreeLengthLaw("Jx", kx, 0.0) +
         "  with et; type=tv; ex=0; ey=0; ez=1; coord0=0.1; \n" + FreeLengthLaw("Jz", kz, l0) +
         "with cfrc; name=\"Floor\"; type=plane_sphere; bd1=\"Ball\"; bd2=\"Base0\"; reverse=true; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "    f=" + Num(mu) + "; f0=" + Num(mu) + "; cstiff=" + Num(kc) + "; cdiss=" + Num(dc) +
         "; kroll=; kspin=; vstribeck=0; delta=1; dissfactor=0; vstar=" + Num(vstar) + "; \n"
         "    px=; py=; pz=0; ex=0; ey=0; ez=1; minx=; maxx=; \n"
         "    sx=0; sy=0; sz=0; sr=0.1; \n"
         "with end;\n";
}

// the marks of a ".chc" file: 0 off, 1 on, 2 off but sticking, 3 on and sticking
struct TSteadyCase {
  int mark;
  bool on, sticking;
};
constexpr TSteadyCase kSteadyCases[] = {{3, true, true}, {1, true, false}, {2, false, true}, {0, false, false}};

TContFrc* FirstContact(TSimSubsystem* S) {
  return S && S->Owner && S->Owner->CFrcList.Count() > 0 ? dynamic_cast<TContFrc*>(S->Owner->CFrcList[0]) : nullptr;
}

// a block on four sticking points is held along x by their grip springs
// about where it stood: K_xx = kx + 4 kc, D_xx = 4 dc and the rest at
// x = 4 kc x0 / (kx + 4 kc); sliding points hold nothing along x; switched
// off, only the springs hold it (z = -m g / kz); a run afterwards is not held
TEST_F(LinearAnalysisRun, ContactsHoldTheBlockAsTheirSteadyMarksSay) {
  const double m = 2.0, kx = 1000.0, kz = 2000.0, kc = 1e4, dc = 50.0, x0 = 0.02;
  for (const TSteadyCase& c : kSteadyCases) {
    SCOPED_TRACE("mark " + std::to_string(c.mark));
    Open(BlockOnFeet(m, kx, kz, kc, dc, x0), 2);
    if (HasFatalFailure()) return;
    TContFrc* feet = FirstContact(S());
    ASSERT_NE(feet, nullptr);
    feet->SteadyChecked = c.on;
    feet->SteadySticking = c.sticking;
    ModelEditedByTheTest();  // the marks are the element's own, as the window sets them
    const double held = c.on ? 4.0 * kc : 0.0;   // the contact's normal stiffness
    const double grip = c.on && c.sticking ? 4.0 * kc : 0.0;
    std::vector<double> f;
    TDenseMatrix modes;
    ASSERT_TRUE(ComputeUndampedFrequencies(Run(), 1, f, modes, true)) << Log();
    ASSERT_EQ(f.size(), 2u);
    // the rest
    EXPECT_NEAR(S()->X(1), grip * x0 / (kx + grip), 1e-9);
    EXPECT_NEAR(S()->X(2), -m * kGLin / (kz + held), 1e-9);
    // the frequencies of x and z, whichever order they come in
    std::vector<double> expected = {std::sqrt((kx + grip) / m), std::sqrt((kz + held) / m)};
    std::sort(f.begin(), f.end());
    std::sort(expected.begin(), expected.end());
    for (size_t i = 0; i < 2; ++i) EXPECT_NEAR(f[i], expected[i], 1e-6 * expected[i]) << "frequency " << i + 1;
    // the damping of the grip and of the normal
    TDenseMatrix M, D, K;
    ASSERT_TRUE(GetLinearMatrices(Run(), 1, M, D, K, true)) << Log();
    EXPECT_NEAR(D[0][0], c.on && c.sticking ? 4.0 * dc : 0.0, 1e-5);
    EXPECT_NEAR(D[1][1], c.on ? 4.0 * dc : 0.0, 1e-5);
    EXPECT_NEAR(D[0][1], 0.0, 1e-5);
    EXPECT_NEAR(K[0][1], 0.0, 1e-3);
    // the run itself is left to its own contact law
    EXPECT_FALSE(Run().Contacts.SteadyState);
    MainObject().FreeObject(OwnRunData());
  }
}

// a ball on a sphere-plane contact: switched on, the floor adds its stiffness
// kc and damping dc along z; sticking, its regularised friction damps x with
// mu N / vstar (N the floor's share of the weight); sliding, not at all
TEST_F(LinearAnalysisRun, ASpherePlaneContactActsAsItsSteadyMarksSay) {
  const double m = 1.5, kx = 300.0, kz = 400.0, l0 = 0.1, kc = 5e4, dc = 80.0, mu = 0.25, vstar = 0.02, r = 0.1;
  for (const TSteadyCase& c : kSteadyCases) {
    SCOPED_TRACE("mark " + std::to_string(c.mark));
    Open(BallOnFloor(m, kx, kz, l0, kc, dc, mu, vstar), 2);
    if (HasFatalFailure()) return;
    TContFrc* floor = FirstContact(S());
    ASSERT_NE(floor, nullptr);
    floor->SteadyChecked = c.on;
    floor->SteadySticking = c.sticking;
    ModelEditedByTheTest();
    TDenseMatrix M, D, K;
    ASSERT_TRUE(GetLinearMatrices(Run(), 1, M, D, K, true)) << Log();
    const double held = c.on ? kc : 0.0;
    const double z = (kz * l0 + held * r - m * kGLin) / (kz + held);
    EXPECT_NEAR(S()->X(2), z, 1e-9);
    const double N = c.on ? kc * (r - z) : 0.0;
    EXPECT_NEAR(K[0][0], kx, 1e-3);
    EXPECT_NEAR(K[1][1], kz + held, 1e-6 * (kz + held));
    EXPECT_NEAR(D[0][0], c.on && c.sticking ? mu * N / vstar : 0.0, 1e-5 * (mu * N / vstar));
    EXPECT_NEAR(D[1][1], c.on ? dc : 0.0, 1e-5);
    MainObject().FreeObject(OwnRunData());
  }
}

// ---- closed loops: the tree's cut constraint holds the dependent coordinates

class LoopLinearAnalysis : public LinearAnalysisRun {
 protected:
  void OpenLoop(const std::string& text) {
    ASSERT_TRUE(OpenModel(text)) << Log();
    ASSERT_EQ(S()->CutJointList.Count(), 1);
    ASSERT_FALSE(Run().Trees.SimTreeList.empty());
    const TTreeInfo& tree = *Run().Trees.SimTreeList.front();
    ASSERT_GT(tree.ANIntern + tree.ANExtern, 0);
  }
};

// the crank-rocker swinging about its lowest configuration: the frequency of
// the reduced inertia and stiffness along the loop's closed configurations
TEST_F(LoopLinearAnalysis, FourBarSwingsAtTheFrequencyOfItsGeometry) {
  const testing_cut::FourBar fb;
  OpenLoop(fb.Text(-1.2));
  if (HasFatalFailure()) return;
  // the potential along the loop, its minimum, its curvature and the inertia there
  auto potential = [&](double t2) {
    double t3 = 0, t4 = 0;
    fb.Close(t2, t3, t4);
    return fb.Energy(t2, t3, t4, 0, 0, 0, kGLin);
  };
  auto slope = [&](double t2) { return (potential(t2 + 1e-5) - potential(t2 - 1e-5)) / 2e-5; };
  double lo = -2.0, hi = -1.3;
  ASSERT_LT(slope(lo), 0.0);
  ASSERT_GT(slope(hi), 0.0);
  for (int i = 0; i < 60; ++i) (slope(0.5 * (lo + hi)) < 0.0 ? lo : hi) = 0.5 * (lo + hi);
  const double t2 = 0.5 * (lo + hi), h = 1e-4;
  const double stiffness = (potential(t2 + h) - 2 * potential(t2) + potential(t2 - h)) / (h * h);
  double t3 = 0, t4 = 0, t3p = 0, t4p = 0, t3m = 0, t4m = 0;
  fb.Close(t2, t3, t4);
  fb.Close(t2 + 1e-6, t3p, t4p);
  fb.Close(t2 - 1e-6, t3m, t4m);
  const double w3 = (t3p - t3m) / 2e-6, w4 = (t4p - t4m) / 2e-6;
  const double inertia = 2 * fb.Energy(t2, t3, t4, 1.0, w3, w4, 0.0);
  const double omega = std::sqrt(stiffness / inertia);

  std::vector<double> f;
  TDenseMatrix modes;
  ASSERT_TRUE(ComputeUndampedFrequencies(Run(), 1, f, modes, true)) << Log();
  ASSERT_EQ(f.size(), 1u);
  EXPECT_NEAR(f[0], omega, 1e-5 * omega);
  // the equilibrium is on the loop, at the lowest configuration
  EXPECT_NEAR(S()->X(1), t2, 1e-6);
  EXPECT_NEAR(S()->X(1) + S()->X(2), t3, 1e-6);
  EXPECT_NEAR(S()->X(3), t4, 1e-6);
  EXPECT_LT(std::fabs(fb.Freudenstein(S()->X(1), S()->X(3))), 1e-9);
  for (double v : S()->xss[1]) EXPECT_EQ(v, 0.0);
  // one independent coordinate, named for the modes
  ASSERT_EQ(LinearMatrices(OwnRunData()).SizeGen, 1);
  ASSERT_EQ(LinearMatrices(OwnRunData()).Coordinates.size(), 1u);
  EXPECT_EQ(LinearMatrices(OwnRunData()).Coordinates[0].first, 1);
  EXPECT_EQ(modes[0][0], 1.0);
  // the reduced matrices against the same closed forms, scaled to the independent coordinate
  TDenseMatrix M, D, K;
  ASSERT_TRUE(GetLinearMatrices(Run(), 1, M, D, K, true));
  const int32_t j = LinearMatrices(OwnRunData()).Coordinates[0].second;
  const double rate = j == 1 ? 1.0 : j == 2 ? w3 - 1.0 : w4;  // d(coordinate)/d(crank angle)
  EXPECT_NEAR(M[0][0] * rate * rate, inertia, 1e-7 * inertia);
  EXPECT_NEAR(K[0][0] * rate * rate, stiffness, 1e-4 * stiffness);
  EXPECT_NEAR(D[0][0], 0.0, 1e-6);
  // Eigen's roots of the state matrix the test builds from them
  TDenseMatrix A;
  ASSERT_TRUE(BuildStateMatrix(Run(), 1, A));
  Eigen::Matrix2d a;
  a << A[0][0], A[0][1], A[1][0], A[1][1];
  const Eigen::Vector2cd roots = a.eigenvalues();
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(roots[i].real(), 0.0, 1e-6 * omega);
    EXPECT_NEAR(std::fabs(roots[i].imag()), omega, 1e-5 * omega);
  }
}

// the damped slider-crank: lambda = -c / (2 J) +- i sqrt(k / J - (c / 2J)^2), with J
// and k the reduced inertia and stiffness about the hanging crank, the
// undamped frequency sqrt(k / J), and a run of its own integration that
// swings at that frequency
TEST_F(LoopLinearAnalysis, SliderCrankRootsHaveTheirClosedForm) {
  const double r = 0.3, l = 1.0, c = 0.15;
  OpenLoop(DampedSliderCrank(r, l, c, -60.0));
  if (HasFatalFailure()) return;
  // the centres: crank 4.0 at 0.8 r, rod 0.7 halfway; the crank hangs at -90 degrees, where
  // the rod translates with the crank pin and the piston moves at r per radian
  const double k = kGLin * r * (4.0 * 0.8 + 0.7 * 0.5);
  const double J = 0.05 + 4.0 * 0.64 * r * r + 0.7 * r * r + 0.5 * r * r;
  std::vector<double> f;
  TDenseMatrix modes;
  ASSERT_TRUE(ComputeUndampedFrequencies(Run(), 1, f, modes, false)) << Log();
  ASSERT_EQ(f.size(), 1u);
  EXPECT_NEAR(f[0], std::sqrt(k / J), 1e-5 * std::sqrt(k / J));
  EXPECT_NEAR(S()->X(1), -kPiLin / 2, 1e-8);
  EXPECT_NEAR(S()->X(3), std::sqrt(l * l - r * r), 1e-8);
  TDenseMatrix A;
  ASSERT_TRUE(BuildStateMatrix(Run(), 1, A)) << Log();
  ASSERT_EQ(A.size(), 2u);
  const TEigenvalues ev = EigenvaluesOf(A);
  const double re = -c / (2 * J), im = std::sqrt(k / J - re * re);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(ev.Re[static_cast<size_t>(i)], re, 1e-5 * im);
    EXPECT_NEAR(std::fabs(ev.Im[static_cast<size_t>(i)]), im, 1e-5 * im);
  }
  double maxReal = 0.0;
  EXPECT_TRUE(VerifyStability(Run(), maxReal));
  EXPECT_NEAR(maxReal, re, 1e-5 * im);
}

// a run of the program's own integration released a degree off the hanging
// crank swings at the frequency of the linear analysis: the period between
// its upward zero crossings
TEST_F(LoopLinearAnalysis, SliderCrankRunSwingsAtTheLinearFrequency) {
  const double r = 0.3, l = 1.0;
  OpenLoop(DampedSliderCrank(r, l, 0.0, -89.0));
  if (HasFatalFailure()) return;
  std::vector<std::pair<double, double>> samples;  // time, crank angle
  integration::Services().RunEventListener = [&](int32_t code) {
    if (code == 50 && S()) samples.emplace_back(CurrentTime, S()->X(1));
  };
  ASSERT_EQ(ModelRunTest::Run(4.0, 0.002), 0) << Log();
  integration::Services().RunEventListener = nullptr;
  std::vector<double> crossings;
  for (size_t i = 1; i < samples.size(); ++i) {
    const double a = samples[i - 1].second + kPiLin / 2, b = samples[i].second + kPiLin / 2;
    if (a < 0.0 && b >= 0.0)
      crossings.push_back(samples[i - 1].first + (samples[i].first - samples[i - 1].first) * a / (a - b));
  }
  ASSERT_GE(crossings.size(), 3u);
  const double period = (crossings.back() - crossings.front()) / static_cast<double>(crossings.size() - 1);
  std::vector<double> f;
  TDenseMatrix modes;
  ASSERT_TRUE(ComputeUndampedFrequencies(Run(), 1, f, modes, false)) << Log();
  ASSERT_EQ(f.size(), 1u);
  EXPECT_NEAR(2 * kPiLin / period, f[0], 1e-3 * f[0]);
}

// the model folder's coordinate-fixation file holds its coordinates while the
// loop is closed: with every coordinate fixed a state off the loop cannot be
// closed (the analysis fails and changes nothing); with the crank alone fixed
// the others close the loop and the equilibrium is found
TEST_F(LoopLinearAnalysis, FixationFileHoldsItsCoordinatesWhileTheLoopCloses) {
  const double r = 0.3, l = 1.0;
  OpenLoop(DampedSliderCrank(r, l, 0.0, -60.0));
  if (HasFatalFailure()) return;
  const std::string fix = ModelFolder() + "/Model.fix";
  auto writeFix = [&](std::initializer_list<int32_t> fixed) {
    std::fill(S()->IndxG.begin(), S()->IndxG.end(), 0);
    for (int32_t j : fixed) S()->IndxG[static_cast<size_t>(j - 1)] = 1;
    SaveFixFile(Run(), fix);
    std::fill(S()->IndxG.begin(), S()->IndxG.end(), 0);
  };
  S()->X(3) += 0.05;  // the piston off the loop
  const std::vector<double> before = State();
  writeFix({1, 2, 3});
  log.clear();
  EXPECT_FALSE(ComputeLinearModel(Run(), 1, false, false, false, false, nullptr, true, true, nullptr));
  EXPECT_EQ(Count("does not converge"), 1) << Log();
  EXPECT_EQ(State(), before);
  for (int32_t flag : S()->IndxG) EXPECT_EQ(flag, 0);
  writeFix({1});
  ASSERT_TRUE(ComputeLinearModel(Run(), 1, false, false, false, false, nullptr, true, true, nullptr)) << Log();
  EXPECT_NEAR(S()->X(1), -kPiLin / 2, 1e-8);
  EXPECT_NEAR(S()->X(3), std::sqrt(l * l - r * r), 1e-8);
}

// a run closes its loop at the start with the fixation file of the model's
// folder, the file the coordinates window writes: the piston fixed off the
// loop stays where it was put, and the crank and the rod move to close it
TEST_F(LoopLinearAnalysis, ARunClosesItsLoopWithTheFixationFileOfTheModelsFolder) {
  const double r = 0.3, l = 1.0;
  OpenLoop(DampedSliderCrank(r, l, 0.0, -60.0));
  if (HasFatalFailure()) return;
  std::fill(S()->IndxG.begin(), S()->IndxG.end(), 0);
  S()->IndxG[2] = 1;
  SaveFixFile(Run(), ModelFolder() + "/Model.fix");
  std::fill(S()->IndxG.begin(), S()->IndxG.end(), 0);
  const double piston = S()->X(3) + 0.05;
  S()->X(3) = piston;
  double first = 0.0;
  bool seen = false;
  integration::Services().RunEventListener = [&](int32_t code) {
    if (code == 50 && !seen && S()) {
      first = S()->X(3);
      seen = true;
    }
  };
  ASSERT_EQ(ModelRunTest::Run(1e-4, 1e-4), 0) << Log();
  integration::Services().RunEventListener = nullptr;
  ASSERT_TRUE(seen);
  EXPECT_NEAR(first, piston, 1e-6);
}

// started on the wrong side the loop finds the upright crank: unstable
TEST_F(LoopLinearAnalysis, UprightSliderCrankIsUnstable) {
  const double r = 0.3, l = 1.0;
  OpenLoop(DampedSliderCrank(r, l, 0.0, 70.0));
  if (HasFatalFailure()) return;
  std::vector<double> f;
  TDenseMatrix modes;
  ASSERT_TRUE(ComputeUndampedFrequencies(Run(), 1, f, modes, false)) << Log();
  EXPECT_NEAR(S()->X(1), kPiLin / 2, 1e-8);
  EXPECT_LT(f[0], 0.0);
  double maxReal = 0.0;
  EXPECT_FALSE(VerifyStability(Run(), maxReal));
  EXPECT_GT(maxReal, 0.0);
}

// ---- a loop closed on a body on Euler parameters: the cut constraints and
// the unit sphere together leave the independent coordinates

// a body on a fictitious joint (Euler parameters), its centre lc along its x
// axis, gravity along -x, pinned at its origin to the ground by a cut joint:
// a revolute about z ("rv" about z) or a ball (three turns); started turned
// by the angle about z, a little off the pin; extra: more elements
std::string PinnedFreeBody(double m, double lc, const std::string& inertia, bool ball, double degrees,
                           const std::string& extra = "") {
  std::string pin = "  with et; type=rv; ex=0; ey=0; ez=1; coord0=" + Num(degrees) + "; \n";
  if (ball)
    pin = "  with et; type=rv; ex=1; ey=0; ez=0; coord0=0; \n  with et; type=rv; ex=0; ey=1; ez=0; coord0=0; \n" + pin;
  return "with main; version=70 ;\nwith egravity; gravityx=-1; gravityy=0; gravityz=0; \n"
         "with body1; name=\"B\"; \n  m=" + Num(m) + "; " + inertia + " rcx=" + Num(lc) + "; rcy=0; rcz=0; \n"
         "with joint1; name=\"Free\"; type=fict; bd1=\"Base0\"; bd2=\"B\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with fict; \n  ex=0; ey=0; ez=1; angle=" + Num(degrees) + "; x0=0.002; y0=-0.001; z0=0.0005; \n"
         "with joint1; name=\"Pin\"; type=comm; weight=50; bd1=\"Base0\"; bd2=\"B\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n" + pin + extra + "with end;\n";
}

// pinned by a revolute: a compound pendulum hanging along -x, w^2 = m g lc / (J + m lc^2),
// found from 150 degrees; the quaternion on the unit sphere at the rest
TEST_F(LoopLinearAnalysis, APendulumOnEulerParametersSwingsAtItsCompoundFrequency) {
  const double m = 2.0, lc = 0.4, izz = 0.3;
  OpenLoop(PinnedFreeBody(m, lc, "ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; izz=0.3; ", false, 150.0));
  if (HasFatalFailure()) return;
  ASSERT_EQ(S()->QuaternionList.Count(), 1);
  std::vector<double> f;
  TDenseMatrix modes;
  ASSERT_TRUE(ComputeUndampedFrequencies(Run(), 1, f, modes, true)) << Log();
  ASSERT_EQ(f.size(), 1u);
  EXPECT_NEAR(f[0], std::sqrt(m * kGLin * lc / (izz + m * lc * lc)), 1e-6 * f[0]);
  // at rest turned by 180 degrees about z, on the pin and on the sphere
  for (int32_t j = 1; j <= 3; ++j) EXPECT_NEAR(S()->X(j), 0.0, 1e-8);
  EXPECT_NEAR(std::fabs(S()->X(7)), 1.0, 1e-8);
  double norm = 0.0;
  for (int32_t j = 4; j <= 7; ++j) norm += S()->X(j) * S()->X(j);
  EXPECT_NEAR(norm, 1.0, 1e-12);
}

// pinned by a ball, with products of inertia, and a spring k along z at the
// body point p = (lc, h, 0), unloaded at the rest: small turns theta about
// the global axes at the rest (body x along -x, p at r = (-lc, -h, 0)) have
// K = m g lc diag(0, 1, 1) + k (r x e)(r x e)^T against M = the inertia about
// the pin (turned by 180 degrees about z: the products with z change sign,
// the one of x and y does not) plus m lc^2 on y and z; the frequencies by
// Eigen's generalised eigenproblem
TEST_F(LoopLinearAnalysis, ABallPinnedBodyOnEulerParametersHasTheFrequenciesOfItsInertia) {
  const double m = 2.0, lc = 0.4, ixx = 0.1, iyy = 0.2, izz = 0.3, ixy = 0.03, iyz = 0.02, ixz = -0.01;
  const double k = 50.0, h = 0.3, L = 0.5;
  const std::string spring = "with bfrc; name=\"K\"; bd1=\"Base0\"; bd2=\"B\"; \n  ro1x=" + Num(-lc) + "; ro1y=" +
                             Num(-h) + "; ro1z=" + Num(L) + "; ro2x=" + Num(lc) + "; ro2y=" + Num(h) +
                             "; ro2z=0; \n  with scalarforce; name=\"K\"; type=linear; \n    f0=0; k=" + Num(k) +
                             "; l0=" + Num(L) + "; d=0; q=0; w=0; a=0; \n";
  OpenLoop(PinnedFreeBody(m, lc,
                          "ixx=" + Num(ixx) + "; ixy=" + Num(ixy) + "; ixz=" + Num(ixz) + "; iyy=" + Num(iyy) +
                              "; iyz=" + Num(iyz) + "; izz=" + Num(izz) + "; ",
                          true, 150.0, spring));
  if (HasFatalFailure()) return;
  std::vector<double> f;
  TDenseMatrix modes;
  ASSERT_TRUE(ComputeUndampedFrequencies(Run(), 1, f, modes, true)) << Log();
  ASSERT_EQ(f.size(), 3u);
  // the body's inertia about its centre, and turned: R = diag(-1, -1, 1)
  Eigen::Matrix3d J;
  J << ixx, ixy, ixz, ixy, iyy, iyz, ixz, iyz, izz;
  const Eigen::Matrix3d R = Eigen::Vector3d(-1, -1, 1).asDiagonal();
  Eigen::Matrix3d M = R * J * R.transpose();
  M(1, 1) += m * lc * lc;
  M(2, 2) += m * lc * lc;
  const Eigen::Vector3d rxe = Eigen::Vector3d(-lc, -h, 0).cross(Eigen::Vector3d(0, 0, 1));
  const Eigen::Matrix3d K =
      Eigen::Matrix3d(Eigen::Vector3d(0, m * kGLin * lc, m * kGLin * lc).asDiagonal()) + k * rxe * rxe.transpose();
  Eigen::GeneralizedSelfAdjointEigenSolver<Eigen::Matrix3d> oracle(K, M);
  std::sort(f.begin(), f.end());
  for (int i = 0; i < 3; ++i) {
    const double expected = std::sqrt(oracle.eigenvalues()[i]);
    EXPECT_NEAR(f[static_cast<size_t>(i)], expected, 1e-6 * expected) << "mode " << i + 1;
  }
}

}  // namespace
}  // namespace qw::testing_sim

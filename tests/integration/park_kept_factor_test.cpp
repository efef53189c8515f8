// Park's method with the force Jacobian on planar chains of links, with a
// fresh step matrix at every evaluation and with a kept decomposition
// ("keep_decomposition"): both end close to the motion, which a classical
// Runge-Kutta integration of the chain's own equations at a fine step gives.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "integration/park_step.h"
#include "integration/run_driver.h"
#include "integration/run_values.h"
#include "integration/services.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace kept_factor {

constexpr double kLink = 0.1, kCentre = 0.05, kMass = 1.0, kIzz = 9e-4, kGravity = 9.81;
constexpr double kDeg = std::numbers::pi / 180.0;

// the joint angles at the start, in degrees: the first link 20 degrees off the
// vertical, the others bent slightly
double Angle0(int i) { return i == 0 ? -70.0 : 2.0 * std::sin(1.0 + i); }

// links of 0.1 along x, each turned about z against its parent, under the
// program's gravity (9.81) along -y
std::string ChainText(int n) {
  std::string t = "with main; version=70 ;\r\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \r\n";
  char b[256];
  for (int i = 1; i <= n; ++i) {
    std::snprintf(b, sizeof b,
                  "with body%d; name=\"L%d\"; \r\n  m=%.17g; ixx=2e-4; ixy=0; ixz=0; iyy=9e-4; iyz=0; izz=%.17g; "
                  "rcx=%.17g; rcy=0; rcz=0; \r\n",
                  i, i, kMass, kIzz, kCentre);
    t += b;
  }
  for (int i = 1; i <= n; ++i) {
    const std::string parent = i == 1 ? "Base0" : "L" + std::to_string(i - 1);
    t += "with joint" + std::to_string(i) + "; name=\"J" + std::to_string(i) + "\"; type=comm; bd1=\"" + parent +
         "\"; bd2=\"L" + std::to_string(i) + "\"; \r\n";
    if (i > 1) {
      std::snprintf(b, sizeof b, "  with et; type=tc; ex=%.17g; ey=0; ez=0; \r\n", kLink);
      t += b;
    }
    std::snprintf(b, sizeof b, "  with et; type=rv; ex=0; ey=0; ez=1; coord0=%.17g; \r\n", Angle0(i - 1));
    t += b;
  }
  return t + "with end;\r\n";
}

// the chain's own equations in the absolute angles phi (phi_i the sum of the
// joint angles up to i): M_kl phi_l'' + B_kl sin(phi_k - phi_l) phi_l'^2 +
// g cos(phi_k) sum_i m a_ik = 0, with a_ik the lever of link k in the centre of
// link i (the link for k < i, the centre's offset for k = i), B_kl = sum_i m
// a_ik a_il and M_kl = B_kl cos(phi_k - phi_l) + izz for k = l; the joint angles
// at the end of classical Runge-Kutta steps of h from the start
std::vector<double> ReferenceAngles(int n, double end, double h) {
  using Eigen::MatrixXd, Eigen::VectorXd;
  MatrixXd B = MatrixXd::Zero(n, n);
  VectorXd lever = VectorXd::Zero(n);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k <= i; ++k) {
      const double aik = k < i ? kLink : kCentre;
      lever[k] += kMass * aik;
      for (int l = 0; l <= i; ++l) B(k, l) += kMass * aik * (l < i ? kLink : kCentre);
    }
  auto acc = [&](const VectorXd& phi, const VectorXd& w) {
    MatrixXd M(n, n);
    VectorXd rhs(n);
    for (int k = 0; k < n; ++k) {
      rhs[k] = -kGravity * std::cos(phi[k]) * lever[k];
      for (int l = 0; l < n; ++l) {
        M(k, l) = B(k, l) * std::cos(phi[k] - phi[l]) + (k == l ? kIzz : 0.0);
        rhs[k] -= B(k, l) * std::sin(phi[k] - phi[l]) * w[l] * w[l];
      }
    }
    return VectorXd(M.llt().solve(rhs));
  };
  VectorXd phi(n), w = VectorXd::Zero(n);
  double sum = 0.0;
  for (int i = 0; i < n; ++i) phi[i] = sum += Angle0(i) * kDeg;
  const int steps = static_cast<int>(std::lround(end / h));
  for (int s = 0; s < steps; ++s) {
    const VectorXd a1 = acc(phi, w);
    const VectorXd p2 = phi + 0.5 * h * w, w2 = w + 0.5 * h * a1;
    const VectorXd a2 = acc(p2, w2);
    const VectorXd p3 = phi + 0.5 * h * w2, w3 = w + 0.5 * h * a2;
    const VectorXd a3 = acc(p3, w3);
    const VectorXd p4 = phi + h * w3, w4 = w + h * a3;
    const VectorXd a4 = acc(p4, w4);
    phi += h / 6.0 * (w + 2.0 * w2 + 2.0 * w3 + w4);
    w += h / 6.0 * (a1 + 2.0 * a2 + 2.0 * a3 + a4);
  }
  std::vector<double> q(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) q[static_cast<size_t>(i)] = phi[i] - (i > 0 ? phi[i - 1] : 0.0);
  return q;
}

struct TChainEnd {
  int32_t status = -1;
  double reached = 0.0;
  int64_t evaluations = 0, steps = 0;
  // the accepted steps whose last evaluation solved with a factor of an earlier one
  int64_t keptSteps = 0;
  std::vector<double> angles;  // the joint angles at the last accepted step
  std::string log;             // the messages of the opening and the run
};

class ParkKeptFactor : public ModelRunTest {
 protected:
  // the chain opened with its control file (Park's method, "jacobian" on and
  // the given statements) and run to its end, output every 10 ms
  TChainEnd RunChain(int n, double end, const std::string& statements) {
    OpenWithControlFile(ChainText(n), "  method = park;\r\n  error = 1e-3;\r\n  jacobian = true;\r\n" + statements);
    TChainEnd r;
    integration::Services().RunEventListener = [&r, n](int32_t code) {
      if (code != 140) return;
      const TSimSubsystem* s = OwnRunData().State.SubsystemAsSim(1);
      r.angles.assign(s->xss[0].begin(), s->xss[0].begin() + n);
      ++r.steps;
      // a fresh factor leaves the count at 0, and each evaluation on a kept one counts one
      const TMainObject& main = OwnRunData().Main;
      if (main.KeepDecomposition && main.DecompositionCount >= 1 && main.DecompositionCount < main.KeepDecompositionCount)
        ++r.keptSteps;
    };
    r.status = Run(end, 0.01, imPark);
    integration::Services().RunEventListener = nullptr;
    r.reached = reached;
    r.evaluations = OwnRunData().Values.EvaluationCount;
    r.log = Log();
    return r;
  }
  void Restart() {
    TearDown();
    SetUp();
  }
};

double LargestDifference(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return HUGE_VAL;
  double d = 0.0;
  for (size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
  return d;
}

constexpr double kTolerance = 1e-3;

// a kept factor may cost iterations, never accuracy: with a factor kept for up
// to 100 evaluations the chains end as close to the motion as with a fresh one
// each evaluation, and both within a few times the tolerance
TEST_F(ParkKeptFactor, AKeptDecompositionEndsAsCloseToTheMotionAsAFreshOne) {
  const double end = 1.0;
  for (const int n : {2, 16, 32}) {
    SCOPED_TRACE(n);
    const std::vector<double> motion = ReferenceAngles(n, end, 2e-4);
    const TChainEnd fresh = RunChain(n, end, "  keep_decomposition = false;\r\n");
    Restart();
    const TChainEnd kept = RunChain(n, end, "  keep_decomposition = true;\r\n  keep_decomposition_count = 100;\r\n");
    Restart();
    for (const TChainEnd* r : {&fresh, &kept}) {
      ASSERT_EQ(r->status, 0) << r->log;
      EXPECT_NEAR(r->reached, end, 1e-9);
    }
    EXPECT_EQ(fresh.keptSteps, 0);
    // most steps of the kept run end on a factor of an earlier step
    EXPECT_GT(kept.keptSteps, kept.steps / 2);
    const double freshError = LargestDifference(fresh.angles, motion);
    const double keptError = LargestDifference(kept.angles, motion);
    EXPECT_LT(freshError, 20.0 * kTolerance);
    EXPECT_LT(keptError, 20.0 * kTolerance);
    EXPECT_LT(keptError, 2.0 * freshError) << "fresh " << freshError << ", kept " << keptError;
  }
}

// at program start no factor is kept for any evaluation: "keep_decomposition"
// alone solves every evaluation on a fresh factor, and the run is the one
// without it to the last bit
TEST_F(ParkKeptFactor, AtProgramStartAKeptDecompositionServesNoEvaluation) {
  EXPECT_EQ(IntegrationSettings.KeepDecompositionCount, 0);
  const TChainEnd fresh = RunChain(4, 0.2, "  keep_decomposition = false;\r\n");
  Restart();
  EXPECT_EQ(IntegrationSettings.KeepDecompositionCount, 0);
  const TChainEnd keep = RunChain(4, 0.2, "  keep_decomposition = true;\r\n");
  Restart();
  ASSERT_EQ(fresh.status, 0) << fresh.log;
  ASSERT_EQ(keep.status, 0) << keep.log;
  EXPECT_EQ(keep.keptSteps, 0);
  EXPECT_EQ(keep.evaluations, fresh.evaluations);
  EXPECT_EQ(keep.angles, fresh.angles);
}

}  // namespace kept_factor
}  // namespace qw::testing_sim

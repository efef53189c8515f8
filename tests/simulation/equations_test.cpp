// The subsystem equations as functions of the run and the state: the numeric
// stages at a state handed in (the double pendulum's closed form as oracle),
// the choice of equations, the library adapter's stage flags as the library
// sees them, and a joint's relative motion read from the state.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "model/joints/joint.h"
#include "simulation/equations/subsystem_equations.h"
#include "simulation/run/run_data.h"
#include "simulation/run_joint_kinematics.h"
#include "simulation/sim_joint.h"
#include "tests/simulation/run_fixture.h"

namespace qw::testing_sim {
namespace {

constexpr double kG = 9.81;

class SubsystemEquations : public RunFixture {
 protected:
  TRunData& Run() { return OwnRunData(); }
  TSimSubsystem& S() { return *subsystem; }
  Eigen::MatrixXd M() {
    const int n = S().fSizeCount;
    Eigen::MatrixXd m(n, n);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= i; ++j) m(i - 1, j - 1) = m(j - 1, i - 1) = S().Mass(i, j);
    return m;
  }
};

// the numeric stages read the state they are handed, not the subsystem's own vectors
TEST_F(SubsystemEquations, NumericStagesGiveTheClosedFormAtTheStateHandedIn) {
  Open();
  ASSERT_EQ(S().fSizeCount, 2);
  const PendulumData& d = data;
  struct Case {
    double q1, q2, v1, v2;
  };
  for (const Case& c : {Case{0.3, -0.8, 0.0, 0.0}, Case{-1.1, 2.0, 0.7, -1.3}, Case{2.5, 0.4, -2.0, 0.5}}) {
    // the subsystem's own state stays elsewhere
    for (int i = 1; i <= 2; ++i) S().X(i) = S().V(i) = 9.0;
    std::fill(S().IntegrSet.pred_[0].begin(), S().IntegrSet.pred_[0].end(), 7.0);
    std::vector<double> x{c.q1, c.q2}, v{c.v1, c.v2}, a{0.0, 0.0};
    const TSubsystemState state{x.data(), v.data(), a.data(), true};
    TSubsystemEquations& e = NumericSubsystemEquations();
    ASSERT_FALSE(e.Library());
    S().Refresh(OwnRunData());
    S().ClearForceArrays();
    e.Kinematics(Run(), S(), state);
    e.JointColumns(Run(), S());
    S().ssMMCompute = true;
    S().ComputeForces(Run(), 1, -1);
    for (auto& row : S().ssMassMatrix) std::fill(row.begin(), row.end(), 0.0);
    NumericForces(Run(), S());
    NumericMassMatrix(Run(), S());
    std::vector<double> b(2, 0.0);
    NumericEquations(Run(), S(), b.data());

    const double c2 = std::cos(c.q2), s2 = std::sin(c.q2);
    Eigen::MatrixXd m(2, 2);
    m(0, 0) = d.I1 + d.I2 + d.m1 * d.lc1 * d.lc1 + d.m2 * (d.l1 * d.l1 + d.lc2 * d.lc2 + 2 * d.l1 * d.lc2 * c2);
    m(0, 1) = m(1, 0) = d.I2 + d.m2 * (d.lc2 * d.lc2 + d.l1 * d.lc2 * c2);
    m(1, 1) = d.I2 + d.m2 * d.lc2 * d.lc2;
    EXPECT_LT((M() - m).norm(), 1e-12) << M();
    // M a + b = 0: b is minus the gravity and velocity terms
    const double g1 = -kG * (d.m1 * d.lc1 * std::cos(c.q1) + d.m2 * (d.l1 * std::cos(c.q1) + d.lc2 * std::cos(c.q1 + c.q2)));
    const double g2 = -kG * d.m2 * d.lc2 * std::cos(c.q1 + c.q2);
    const double Q1 = d.m2 * d.l1 * d.lc2 * s2 * (2 * c.v1 * c.v2 + c.v2 * c.v2) + g1;
    const double Q2 = -d.m2 * d.l1 * d.lc2 * s2 * c.v1 * c.v1 + g2;
    EXPECT_NEAR(b[0], -Q1, 1e-10);
    EXPECT_NEAR(b[1], -Q2, 1e-10);
    // the subsystem's own vectors were not read for the motion
    EXPECT_EQ(S().X(1), 9.0);
    EXPECT_EQ(S().IntegrSet.pred_[0][0], 7.0);
  }
}

// a fake task library: what the step and equation procedures saw of the common data
struct TSeen {
  int32_t kinem, forces, mass;
  bool rows, accelerations;
};
std::vector<TSeen> gSeen;
int32_t gReport = 0;  // what the step procedure writes into the subsystem number
double gAcceleration = 0.0;

TSeen Flags() {
  const CommonData& c = OwnRunData().State.CommonDataBlock;
  return {c.KinemCalculation, c.ForcesCalculation, c.MassMatrixCalculation, c.MMatrixPtr != nullptr,
          c.APredVector != nullptr};
}
void FakeStep(double*, double*, int32_t* isubs, double, double) {
  gSeen.push_back(Flags());
  const CommonData& c = OwnRunData().State.CommonDataBlock;
  if (c.APredVector) c.APredVector[0] = gAcceleration;
  if (gReport != 0) *isubs = gReport;
}
void FakeEquations(double***, double*, double*, double** b, double**, int32_t) {
  gSeen.push_back(Flags());
  if (b && *b) (*b)[0] = 42.0;
}

TEST_F(SubsystemEquations, ChosenWithTheNumericSwitchAndTheLibrarysStepProcedure) {
  Open();
  struct Case {
    bool numeric, step, library;
  };
  for (const Case& c : {Case{true, false, false}, Case{false, false, false}, Case{false, true, true}, Case{true, true, false}}) {
    S().ssAllProc.DoSimb = c.step ? FakeStep : nullptr;
    S().SetNumericEquations(c.numeric);
    EXPECT_EQ(S().Equations().Library(), c.library) << c.numeric << c.step;
  }
  S().ssAllProc.DoSimb = nullptr;
}

// every stage raises its own flag for the library and clears the flags after it
TEST_F(SubsystemEquations, LibraryStagesRaiseTheirFlagsAndClearThemAfter) {
  Open();
  S().ssAllProc.DoSimb = FakeStep;
  S().ssAllProc.DoEq = FakeEquations;
  S().SetNumericEquations(false);
  TSubsystemEquations& e = S().Equations();
  ASSERT_TRUE(e.Library());
  gSeen.clear();
  gReport = 0;
  gAcceleration = 0.5;
  const TSubsystemState state = PredictedState(S());
  std::vector<double*> rows;
  for (auto& r : S().ssMassMatrix) rows.push_back(r.data());
  std::vector<double> b(2, 0.0);
  const CommonData& c = Run().State.CommonDataBlock;
  auto cleared = [&] {
    return c.KinemCalculation == 0 && c.ForcesCalculation == 0 && c.MassMatrixCalculation == 0 && !c.MMatrixPtr &&
           !c.APredVector;
  };
  e.Kinematics(Run(), S(), state);
  EXPECT_TRUE(cleared());
  EXPECT_EQ(S().IntegrSet.accVec[0], 0.5);  // the library's accelerations stay
  e.Forces(Run(), S(), state);
  EXPECT_TRUE(cleared());
  e.MassMatrix(Run(), S(), state, rows.data());
  EXPECT_TRUE(cleared());
  e.Equations(Run(), S(), state, rows.data(), b.data(), true);
  EXPECT_TRUE(cleared());
  EXPECT_EQ(b[0], 42.0);  // a library's b is its own: not negated
  ASSERT_EQ(gSeen.size(), 4u);
  const TSeen expected[4] = {{1, 0, 0, false, true}, {0, 1, 0, false, true}, {0, 0, 1, true, false}, {0, 1, 0, true, false}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(gSeen[i].kinem, expected[i].kinem) << i;
    EXPECT_EQ(gSeen[i].forces, expected[i].forces) << i;
    EXPECT_EQ(gSeen[i].mass, expected[i].mass) << i;
    EXPECT_EQ(gSeen[i].rows, expected[i].rows) << i;
    EXPECT_EQ(gSeen[i].accelerations, expected[i].accelerations) << i;
  }
  EXPECT_EQ(Run().State.SimStatus, 0);
  S().ssAllProc.DoSimb = nullptr;
  S().ssAllProc.DoEq = nullptr;
}

// failures the library reports and accelerations that are no numbers stop the step
TEST_F(SubsystemEquations, LibraryFailuresAndBadAccelerationsSetTheStatus) {
  Open();
  S().ssAllProc.DoSimb = FakeStep;
  S().SetNumericEquations(false);
  struct Case {
    int32_t report;
    double acceleration;
    const char* name;
  };
  for (const Case& k : {Case{-1, 0.0, "ForceFuncCalc"}, Case{-2, 0.0, "TimeFuncCalc"},
                        Case{0, std::numeric_limits<double>::quiet_NaN(), "AllCalc"}}) {
    Run().State.SimStatus = 0;
    log.clear();
    gReport = k.report;
    gAcceleration = k.acceleration;
    S().Equations().Kinematics(Run(), S(), PredictedState(S()));
    EXPECT_EQ(Run().State.SimStatus, 220) << k.name;
    EXPECT_GE(Count(k.name), 1) << Log();
    // accelerations that are no numbers are not passed on
    if (k.report == 0) {
      EXPECT_EQ(S().IntegrSet.accVec[0], 0.0);
    }
  }
  gReport = 0;
  gAcceleration = 0.0;
  Run().State.SimStatus = 0;
  S().ssAllProc.DoSimb = nullptr;
}

// the relative motion of a joint is that of the coordinates at its place in the state
TEST_F(SubsystemEquations, JointKinematicsReadsTheStateAtTheJointsPlace) {
  Open();
  TSimJoint* J = S().SimJointList.GetItem(1);
  ASSERT_TRUE(J && J->fJoint);
  ASSERT_EQ(J->sCoorIndex, 1);
  for (const bool predicted : {true, false}) {
    std::vector<double> x{0.0, 0.6}, v{0.0, -1.5}, a{0.0, 0.0};
    const double* before = predicted ? J->SLocalCoordArray : J->SLocalCoordArrayPredict;
    ComputeJointKinematics(*J->fJoint, *J, {x.data(), v.data(), a.data(), predicted}, true);
    EXPECT_NEAR(J->r12.x, data.l1, 1e-15);
    EXPECT_NEAR(J->r12.y, 0.0, 1e-15);
    EXPECT_NEAR(std::fabs(J->A12(1, 1)), std::cos(0.6), 1e-15);
    EXPECT_NEAR(std::fabs(J->A12(1, 2)), std::sin(0.6), 1e-15);
    EXPECT_NEAR(std::fabs(J->om12.z), 1.5, 1e-15);
    // the arrays of the other state are left as they were
    EXPECT_EQ(predicted ? J->SLocalCoordArray : J->SLocalCoordArrayPredict, before);
  }
}

}  // namespace
}  // namespace qw::testing_sim

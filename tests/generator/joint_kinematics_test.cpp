// The relative kinematics of a joint's transformation chain on hand-made
// joint records: the empty chain, the slots that constant and driven
// transformations take, the partial angular velocity of a turn about z and
// the bound on counted transformations. (Against the run-time kinematics of
// whole models: tests/generator/run.)
#include <gtest/gtest.h>

#include "foundation/qw_exception.h"
#include "generator/joint_kinematics.h"
#include "generator/symbols.h"
#include "tests/generator/poly_test_util.h"

namespace qw::testing_gen {
namespace {

class RelativeKinematicsTest : public ::testing::Test {
 protected:
  // T = 2, A = 2: translations 1, 2; angles 3, 4; velocities 5..8; sines 9, 10; cosines 11, 12
  void SetUp() override { Start(20, 2, 2); }
  void TearDown() override {
    JointInfo.clear();
    TimeFunctionList.clear();
    TimeSymbol = 0;
  }
  void Start(int n, int T, int A) {
    JointInfo.clear();
    StartAlgebra(n, T, A);
    JointInfo.emplace_back();
  }
  TJointInfoRecord& Joint() { return JointInfo.back(); }
  TTransformRecord& Add(int kind, double ex, double ey, double ez) {
    auto r = std::make_unique<TTransformRecord>();
    r->Kind = kind;
    const double e[3] = {ex, ey, ez};
    for (int i = 1; i <= 3; ++i) r->Axis[i] = e[i - 1] != 0.0 ? MakePoly(0, 0, e[i - 1]) : nullptr;
    Joint().Transforms.push_back(std::move(r));
    return *Joint().Transforms.back();
  }
  static bool IsConstant(const Reihe* p, double c) { return p ? Decode(p, 20) == Monomial(20, {}, c) : c == 0.0; }
  // the value at angles 0.7 and -1.1 with their sines and cosines, the rest 0.3
  static double ValueAt(const Reihe* p) {
    std::vector<double> x(21, 0.3);
    const double a[2] = {0.7, -1.1};
    for (int j = 0; j < 2; ++j) {
      x[static_cast<size_t>(3 + j)] = a[j];
      x[static_cast<size_t>(9 + j)] = std::sin(a[j]);
      x[static_cast<size_t>(11 + j)] = std::cos(a[j]);
    }
    return static_cast<double>(EvaluatePoly(p, x));
  }
};

TEST_F(RelativeKinematicsTest, AnEmptyChainIsTheIdentity) {
  TRelativeKinematics k;
  DeriveJointKinematics(1, k, true);
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) EXPECT_TRUE(IsConstant(k.A[i][j], i == j ? 1.0 : 0.0));
    for (const Coordin_* v : {&k.r, &k.v, &k.om, &k.a, &k.eps}) EXPECT_EQ((*v)[i], nullptr);
  }
  EXPECT_EQ(k.SlotCount, 0);
  EXPECT_TRUE(k.Partials.empty());
  EXPECT_TRUE(Joint().JointPointSet);
  EXPECT_THROW(DeriveJointKinematics(2, k, true), EQWError);
}

TEST_F(RelativeKinematicsTest, ATurnAboutZHasTheUnitPartialAngularVelocity) {
  Add(0, 0.5, 0, 0);  // a constant shift takes no slot
  Add(3, 0, 0, 1);
  TRelativeKinematics k;
  DeriveJointKinematics(1, k, true);
  EXPECT_EQ(k.SlotCount, 1);
  ASSERT_EQ(k.Partials.size(), 1u);
  EXPECT_TRUE(IsConstant(k.Partials[0].D[1], 0.0));
  EXPECT_TRUE(IsConstant(k.Partials[0].D[2], 0.0));
  EXPECT_TRUE(IsConstant(k.Partials[0].D[3], 1.0));
  // the shift comes before the turn: the position does not depend on the angle
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(k.Partials[0].B[i], nullptr);
  EXPECT_TRUE(IsConstant(k.r[1], 0.5));
  // the angular velocity is the rate of angle 1 (symbol 2T + A + 1 = 7)
  EXPECT_EQ(Decode(k.om[3], 20), Monomial(20, {{7, 1}}, 1.0));
  EXPECT_TRUE(Joint().JointPointSet);
}

TEST_F(RelativeKinematicsTest, DrivenTransformationsTakeSlotsButHandOverNoPartials) {
  // time is symbol 15, the driven translation's function 16 with its rates 17 and 18
  TimeSymbol = 15;
  TimeFunctionList.push_back(std::make_unique<TTimeFunctionS>(nullptr));
  TimeFunctionList.back()->FunctionPosition = 16;
  TTransformRecord& tt = Add(2, 1, 0, 0);
  tt.TimeFunction = MakeSymbolPoly(16, 1);
  tt.TimeFunctionRate = MakeSymbolPoly(17, 1);
  Add(1, 0, 1, 0);
  Add(5, 1, 0, 0).ConstantAngle = 0.3;
  TTransformRecord& rt = Add(4, 0, 0, 1);
  rt.TimeFunctionRate = MakeSymbolPoly(19, 1);
  Add(3, 1, 0, 0);
  TRelativeKinematics k;
  DeriveJointKinematics(1, k, true);
  EXPECT_EQ(k.SlotCount, 4);
  ASSERT_EQ(k.Partials.size(), 2u);
  // the translation by a coordinate is the second translational symbol, along y
  EXPECT_EQ(k.Partials[0].B[1], nullptr);
  EXPECT_TRUE(IsConstant(k.Partials[0].B[2], 1.0));
  EXPECT_EQ(k.Partials[0].B[3], nullptr);
  // the joint point is the position at the driven translation: 1 times its
  // function (optimised: one symbol stands for it)
  EXPECT_NE(Joint().JointPoint[1], nullptr);
  EXPECT_EQ(Joint().JointPoint[2], nullptr);
  // the velocity holds the rate of the driven translation and of coordinate 2 (symbol T + A + 2 = 6)
  EXPECT_EQ(Decode(k.v[1], 20), Monomial(20, {{17, 1}}, 1.0));
  EXPECT_EQ(Decode(k.v[2], 20), Monomial(20, {{6, 1}}, 1.0));
  // the last turn is about the child's x: its partial angular velocity is (1, 0, 0)
  EXPECT_NEAR(ValueAt(k.Partials[1].D[1]), 1.0, 1e-14);
  EXPECT_NEAR(ValueAt(k.Partials[1].D[2]), 0.0, 1e-14);
  EXPECT_NEAR(ValueAt(k.Partials[1].D[3]), 0.0, 1e-14);
}

TEST_F(RelativeKinematicsTest, MoreThanTwentyCountedTransformationsAreRefused) {
  Start(200, 21, 0);
  for (int i = 0; i < 21; ++i) Add(1, 1, 0, 0);
  TRelativeKinematics k;
  EXPECT_THROW(DeriveJointKinematics(1, k, true), EQWError);
}

}  // namespace
}  // namespace qw::testing_gen

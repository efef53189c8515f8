// The symbolic vector and matrix routines and the records of a generation:
// the rotation matrix against Eigen's angle-axis rotation (transposed), the
// cross product, the new-symbol lookup and the records' start values.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <random>

#include "foundation/messages.h"
#include "foundation/qw_exception.h"
#include "foundation/services.h"
#include "tests/generator/poly_test_util.h"

namespace qw::testing_gen {
namespace {

// Runs the symbolic 3-vector and 3x3 matrix routines on constant vectors made by Numeric, then
// compares the resulting polynomials by value at a point (EvaluatePoly) or term by term (Decode
// against Monomial). The symbol numbering, the message hook and NewSymbolList are global, so SetUp
// prepares the first two for each test, and TearDown removes the hook and empties the list.
// Vectors and matrices hold bare pointers, so a test frees its results by hand.
class GeneratorDataTest : public ::testing::Test {
 protected:
  // T = 0, A = 2: angles 1, 2, velocities 3, 4, sines 5, 6, cosines 7, 8
  void SetUp() override {
    StartAlgebra(12, 0, 2);
    // The hook captures this fixture, so it must be gone before the fixture is; TearDown sees to
    // that.
    foundation::Services().MessageLog = [this](const std::string& l) { log.push_back(l); };
  }
  void TearDown() override {
    foundation::Services().MessageLog = nullptr;
    NewSymbolList.clear();
  }
  static Coordin_ Numeric(double x, double y, double z) {
    // Components count from 1, so entry 0 is only a filler. Symbol 0 makes a constant term, and a
    // zero component becomes nil.
    return Coordin_{nullptr, MakePoly(0, 0, x), MakePoly(0, 0, y), MakePoly(0, 0, z)};
  }
  std::vector<std::string> log;
};

TEST_F(GeneratorDataTest, RotationMatrixIsTheTransposedAngleAxisRotation) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int round = 0; round < 20; ++round) {
    // The axis is not of unit length, so agreement with the normalized Eigen axis also shows that
    // RotationMatrix normalizes.
    const Eigen::Vector3d axis(u(rng), u(rng), u(rng));
    const double phi = 3 * u(rng);
    Coordin_ a = Numeric(axis.x(), axis.y(), axis.z());
    // the angle coordinate (symbol 1) through its sine and cosine, and the constant angle
    TransMatr m = RotationMatrix(1, 3, a, false, 0, 0.0);
    TransMatr c = RotationMatrix(0, 5, a, false, 0, phi);
    std::vector<double> x(13, 0.0);
    x[1] = phi;
    x[5] = std::sin(phi);
    x[7] = std::cos(phi);
    const Eigen::Matrix3d expect = Eigen::AngleAxisd(phi, axis.normalized()).toRotationMatrix().transpose();
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) {
        EXPECT_NEAR(static_cast<double>(EvaluatePoly(m[i][j], x)), expect(i - 1, j - 1), 1e-14);
        EXPECT_NEAR(static_cast<double>(EvaluatePoly(c[i][j], x)), expect(i - 1, j - 1), 1e-14);
      }
    FreeMat3(m);
    FreeMat3(c);
    FreeVec3(a);
  }
}

TEST_F(GeneratorDataTest, RotationAboutZAndTheZeroAxis) {
  Coordin_ z = Numeric(0, 0, 2);
  TransMatr m = RotationMatrix(2, 3, z, false, 0, 0.0);
  // Angle 2 has sine 6 and cosine 8. The axis (0, 0, 2) must be normalized first, or the entry
  // [3][3] would not be exactly 1.
  EXPECT_EQ(Decode(m[1][1], 12), Monomial(12, {{8, 1}}, 1.0));
  EXPECT_EQ(Decode(m[1][2], 12), Monomial(12, {{6, 1}}, 1.0));
  EXPECT_EQ(Decode(m[2][1], 12), Monomial(12, {{6, 1}}, -1.0));
  EXPECT_EQ(Decode(m[3][3], 12), Monomial(12, {}, 1.0));
  EXPECT_EQ(m[1][3], nullptr);
  FreeMat3(m);
  FreeVec3(z);
  Coordin_ zero{};
  TransMatr r = RotationMatrix(1, 3, zero, false, 0, 0.0);
  // A zero axis logs one message and is replaced by x: the entry [1][1] is 1 and [2][3] is the
  // sine of angle 1, symbol 5.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("zero vector of rotation"), std::string::npos);
  EXPECT_EQ(Decode(r[1][1], 12), Monomial(12, {}, 1.0));
  EXPECT_EQ(Decode(r[2][3], 12), Monomial(12, {{5, 1}}, 1.0));
  FreeMat3(r);
}

TEST_F(GeneratorDataTest, VectorProductsAndRecords) {
  Coordin_ ex = Numeric(1, 0, 0), ey = Numeric(0, 1, 0);
  Coordin_ c = CrossVec3(ex, ey);
  EXPECT_EQ(c[1], nullptr);
  EXPECT_EQ(c[2], nullptr);
  EXPECT_EQ(Decode(c[3], 12), Monomial(12, {}, 1.0));
  ReihePtr d = DotVec3(ex, ey);
  EXPECT_EQ(d, nullptr);
  for (Coordin_* v : {&ex, &ey, &c}) FreeVec3(*v);
  TSyntSubsystem s(nullptr);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(s.basePosition[i], nullptr);
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(Decode(s.baseOrientation[i][j], 12), i == j ? Monomial(12, {}, 1.0) : TMapPoly{});
  }
  tSyntJoint joint;
  // Slot 20 is the last one that exists; 21 raises.
  EXPECT_EQ(joint.dBdX(20, 20)[1], nullptr);
  EXPECT_THROW(joint.dDdX(21, 1), EQWError);
}

TEST_F(GeneratorDataTest, NewSymbolsAreFoundByTextAndModel) {
  // No objects stand behind these addresses; they serve only as two distinct identities.
  auto* m1 = reinterpret_cast<TQWCustomObject*>(0x10);
  auto* m2 = reinterpret_cast<TQWCustomObject*>(0x20);
  NewSymbolList.push_back(std::make_unique<TNewSymbol>(m1, "sin(a)"));
  EXPECT_EQ(SymbolCounter, 13);
  ReihePtr f = FindNewSymbol("  SIN(a) ", m1);
  ASSERT_NE(f, nullptr);
  // The new symbol is 13, beyond the 12 of SetUp, so decoding needs a larger bound.
  EXPECT_EQ(Decode(f, 20).size(), 1u);
  EXPECT_EQ(FindNewSymbol("sin(a)", m2), nullptr);
  FreePoly(f);
  TQWFunction g;
  SetFunctionExpression(g, "a^2*t");
  EXPECT_EQ(g.fExpression.find('^'), std::string::npos);
  EXPECT_NE(g.fExpression.find("power("), std::string::npos);
}

}  // namespace
}  // namespace qw::testing_gen

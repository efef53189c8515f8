// Element kind catalogue: the kind lists of every category with their codes
// and texts from the message file, the name and comment helpers, and the
// axis and reversed angle of a rotation matrix against Eigen.
#include "model/element_catalogue.h"
#include "model/joints/elementary_transformation.h"
#include "model/mbs_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <eigen3/Eigen/Geometry>

#include "foundation/messages.h"
#include "foundation/rotations.h"
#include "tests/common/test_util.h"

namespace qw {
namespace {

class ElementCatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(LoadResFile(test::BinFolder() + "/qw.rsc")); }
  void TearDown() override { FreeResTable(); }
};

// the categories whose editors offer a list of kinds
const TElementType kListed[] = {etJoint, etSubsystem, etBFrc, etSTrq, etLFrc, etCFrc,
                                etSFrc,  etGO,        etMate, etET};

TEST_F(ElementCatalogueTest, EveryKindHasATextAndACodeOfItsOwn) {
  for (int32_t k = etNoType; k <= etFEPaint; ++k) {
    const auto category = static_cast<TElementType>(k);
    const std::vector<TElementKindEntry>& kinds = ElementKindCatalogue(category);
    const bool listed = std::find(std::begin(kListed), std::end(kListed), category) != std::end(kListed);
    EXPECT_EQ(kinds.empty(), !listed) << "category " << k;
    std::set<int32_t> codes;
    std::set<std::string> texts;
    for (const TElementKindEntry& e : kinds) {
      // every message number the list uses has a text, and no two kinds of a list are alike
      const std::string text = GetResText(e.Message);
      EXPECT_FALSE(text.empty()) << "category " << k << ", message " << e.Message;
      EXPECT_TRUE(texts.insert(text).second) << "category " << k << ": " << text;
      EXPECT_GE(e.Code, 0) << "category " << k;
      EXPECT_TRUE(codes.insert(e.Code).second) << "category " << k << ", code " << e.Code;
    }
  }
  // forces and torques offer the same laws
  const auto& forces = ElementKindCatalogue(etBFrc);
  const auto& torques = ElementKindCatalogue(etSTrq);
  ASSERT_EQ(forces.size(), torques.size());
  for (size_t i = 0; i < forces.size(); ++i) {
    EXPECT_EQ(forces[i].Message, torques[i].Message);
    EXPECT_EQ(forces[i].Code, torques[i].Code);
  }
}

TEST_F(ElementCatalogueTest, ListsCarryTheCataloguesTextsAndCodesInOrder) {
  for (int32_t k = etNoType; k <= etFEPaint; ++k) {
    const auto category = static_cast<TElementType>(k);
    const std::vector<TElementKindEntry>& kinds = ElementKindCatalogue(category);
    const std::vector<TElementTypeItem> list = ElementTypeList(category);
    ASSERT_EQ(list.size(), kinds.size()) << "category " << k;
    for (size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(list[i].Code, kinds[i].Code);
      EXPECT_EQ(list[i].Text, GetResText(kinds[i].Message));
    }
  }
  EXPECT_TRUE(ElementTypeList(etBody).empty());
}

TEST(ElementHelpers, SplitLastDot) {
  struct Case {
    std::string name, wantName, wantHead;
  } cases[] = {
      {"A.B.C", "C", "A.B"}, {"Body1", "Body1", ""}, {"Sub.", "", "Sub"},
      {".x", "x", ""},       {"", "", ""},            {"a..b", "b", "a."},
  };
  for (const Case& c : cases) {
    std::string name = c.name, head = "stale";
    SplitLastDot(name, head);
    EXPECT_EQ(name, c.wantName) << c.name;
    EXPECT_EQ(head, c.wantHead) << c.name;
  }
}

TEST(ElementHelpers, FirstOccurrenceMatch) {
  struct Case {
    std::string text, pattern;
    bool want;
  } cases[] = {
      {"x_ab_abc", "abc", false},  // only the first "a" is tried
      {"xabc", "abc", true},
      {"abc", "abc", true},
      {"xab", "abc", false},       // the text ends before the pattern
      {"xyz", "abc", false},       // the first character does not occur
      {"abc", "", false},
      {"", "a", false},
      {"joint: abcdef", "abc", true},
      {"ABC", "abc", false},       // letter case counts
  };
  for (const Case& c : cases) EXPECT_EQ(FirstOccurrenceMatch(c.text, c.pattern), c.want) << c.text << " / " << c.pattern;
}

TEST(ElementHelpers, RotationMatrixOfIdentityGivesMinusZero) {
  TMatrix3 m{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  TVector3 axis{0, 0, 0};
  double angle = 1;
  RotationMatrixToAxisAngle(m, axis, angle);
  EXPECT_EQ(angle, 0.0);
  EXPECT_TRUE(std::signbit(angle));
}

// The matrices of Turning are the transposes of right-hand rotations: a
// matrix Eigen makes for angle a about n, transposed, gives axis n and the
// angle -a in degrees.
TEST(ElementHelpers, RotationMatrixAxisAndReversedAngleAgainstEigen) {
  struct Case {
    Eigen::Vector3d n;
    double a;  // radians, in (0, pi)
  } cases[] = {
      {{0, 0, 1}, 0.5},       {{1, 0, 0}, 1.2},  {{0, 1, 0}, 3.0},
      {{1, 2, -2}, 0.75},     {{-3, 1, 4}, 2.5}, {{0.2, -0.7, 0.1}, 0.01},
  };
  for (const Case& c : cases) {
    const Eigen::Vector3d n = c.n.normalized();
    const Eigen::Matrix3d r = Eigen::AngleAxisd(c.a, n).toRotationMatrix().transpose();
    TMatrix3 m;
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) m(i, j) = r(i - 1, j - 1);
    TVector3 axis{0, 0, 0};
    double angle = 0;
    RotationMatrixToAxisAngle(m, axis, angle);
    EXPECT_NEAR(angle, -c.a * 180.0 / std::numbers::pi, 1e-7) << n.transpose();
    EXPECT_NEAR(axis.x, n.x(), 1e-7);
    EXPECT_NEAR(axis.y, n.y(), 1e-7);
    EXPECT_NEAR(axis.z, n.z(), 1e-7);
  }
}

// the element made for a matrix: a constant rotation carrying that axis and angle
TEST(ElementHelpers, RotationMatrixToElementaryTransformation) {
  TQWMBSObject model(nullptr);
  const Eigen::Matrix3d r = Eigen::AngleAxisd(0.5, Eigen::Vector3d(0, 0, 1)).toRotationMatrix().transpose();
  TMatrix3 m;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) m(i, j) = r(i - 1, j - 1);
  std::unique_ptr<TET> et = RotationMatrixToET(m, &model);
  ASSERT_TRUE(et);
  EXPECT_EQ(et->GetETType(), 5);
  EXPECT_NEAR(et->Axis().z, 1.0, 1e-9);
  EXPECT_NEAR(et->Coord0(), -0.5 * 180.0 / std::numbers::pi, 1e-7);
  TMatrix3 identity;
  Mat3Identity(identity);
  EXPECT_EQ(RotationMatrixToET(identity, &model)->Coord0(), 0.0);
}

}  // namespace
}  // namespace qw

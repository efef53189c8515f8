// Element kind catalogue: the kind lists of every category with their codes
// and texts from the message file, the name and comment helpers, and the
// axis and reversed angle of a rotation matrix against Eigen.
#include "model/element_catalogue.h"
#include "model/joints/elementary_transformation.h"
#include "model/mbs_object.h"

#include <gtest/gtest.h>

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

using Pairs = std::vector<std::pair<int32_t, int32_t>>;  // (message, code)

Pairs CatalogueOf(TElementType category) {
  Pairs p;
  for (const TElementKindEntry& e : ElementKindCatalogue(category)) p.emplace_back(e.Message, e.Code);
  return p;
}

// the lists as the editors must offer them, in order
const std::map<TElementType, Pairs>& ExpectedCatalogue() {
  static const Pairs kForces{{723, 0},    {1311, 64},  {1312, 65},  {1313, 66},  {1314, 67},  {1315, 68},
                             {1582, 177}, {1316, 69},  {1317, 70},  {1318, 71},  {1319, 72},  {1320, 73},
                             {1321, 74},  {1322, 75},  {1458, 154}, {1611, 183}, {1371, 156}, {1323, 76}};
  static const std::map<TElementType, Pairs> m{
      {etJoint, {{1303, 56}, {1304, 57}, {1305, 58}, {1306, 59}, {1307, 60}, {1308, 61}, {1309, 62}, {1455, 153}}},
      {etSubsystem, {{723, 0}, {789, 104}, {790, 105}, {813, 147}, {70001, 155}}},
      {etBFrc, kForces},
      {etSTrq, kForces},
      {etLFrc, {{1315, 52}, {1325, 51}}},
      {etCFrc, {{1326, 97}, {1327, 98}, {1328, 99}, {1329, 100}, {1330, 101}, {1331, 102}, {1332, 103},
                {1520, 162}, {1607, 181}}},
      {etSFrc, {{1333, 91}, {1610, 182}, {1334, 92}, {1335, 93}, {1336, 52}, {1337, 94}, {1338, 95}}},
      {etGO, {{1292, 82}, {1293, 83}, {1294, 84}, {1295, 85}, {1296, 86}, {1297, 87}, {1298, 71}, {1299, 89},
              {1300, 88}, {1301, 90}, {1453, 151}, {1454, 152}, {1302, 48}}},
      {etMate, {{1345, 128}, {1346, 132}, {1348, 129}, {1350, 130}, {1351, 131}}},
      {etET, {{1339, 107}, {1340, 108}, {1341, 109}, {1342, 110}, {1343, 111}, {1344, 112}}},
  };
  return m;
}

class ElementCatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(LoadResFile(test::BinFolder() + "/qw.rsc")); }
  void TearDown() override { FreeResTable(); }
};

TEST_F(ElementCatalogueTest, EveryCategoryHasItsKindsInOrder) {
  const auto& expected = ExpectedCatalogue();
  for (int32_t k = etNoType; k <= etFEPaint; ++k) {
    const auto category = static_cast<TElementType>(k);
    auto it = expected.find(category);
    const Pairs want = it == expected.end() ? Pairs{} : it->second;
    EXPECT_EQ(CatalogueOf(category), want) << "category " << k;
  }
}

TEST_F(ElementCatalogueTest, ListsCarryMessageTextsAndCodes) {
  for (const auto& [category, pairs] : ExpectedCatalogue()) {
    const std::vector<TElementTypeItem> list = ElementTypeList(category);
    ASSERT_EQ(list.size(), pairs.size()) << "category " << category;
    std::set<std::string> texts;
    for (size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(list[i].Code, pairs[i].second);
      EXPECT_EQ(list[i].Text, GetResText(pairs[i].first));
      // the message file names every kind, and no two kinds of a list alike
      EXPECT_FALSE(list[i].Text.empty()) << "message " << pairs[i].first;
      EXPECT_TRUE(texts.insert(list[i].Text).second) << list[i].Text;
    }
  }
  EXPECT_TRUE(ElementTypeList(etBody).empty());
  const auto lfrc = ElementTypeList(etLFrc);
  ASSERT_EQ(lfrc.size(), 2u);
  EXPECT_EQ(lfrc[0].Code, 52);
  EXPECT_EQ(lfrc[1].Code, 51);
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

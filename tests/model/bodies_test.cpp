// Bodies, their mass data and their points, frames and vectors; sensors and
// local coordinate systems: the model text of each (exact lines, read back and
// saved again unchanged), mass properties from an image against the
// parallel-axis theorem, the checks and their severities, copies and lookups.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "foundation/qw_exception.h"
#include "foundation/rotations.h"
#include "foundation/text_utils.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/bodies/rigid_body_data.h"
#include "model/bodies/text_array.h"
#include "model/graphic_object_base.h"
#include "model/identifiers.h"
#include "model/input_options.h"
#include "model/joints/elementary_transformation.h"
#include "model/joints/joint.h"
#include "model/undo.h"
#include "model/joints/joint_data_kinds.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/function_library.h"
#include "modeltext/expressions/library_functions.h"
#include "foundation/services.h"

namespace qw {
namespace {

// A solid box of mass M and edges Size whose centre lies at Centre in the
// body frame; it reports its inertia about the body origin, as an image does.
class TBoxImage : public TCustomGraphicObject {
 public:
  TBoxImage(double m, TVector3 size, TVector3 centre) : TCustomGraphicObject(nullptr), M(m), Size(size), Centre(centre) {}

  double M;
  TVector3 Size, Centre;
  double ProductXY = 0;   // added to the (1,2) product about the centre
  bool Inverted = false;  // faces turned inside out: mass and tensor negative

  // the tensor about the centre of the box
  TMatrix3 CentralTensor() const {
    TMatrix3 j;
    Mat3SetDiagonal(j, 0.0);
    const double a = Size.x, b = Size.y, c = Size.z;
    j(1, 1) = M / 12 * (b * b + c * c);
    j(2, 2) = M / 12 * (a * a + c * c);
    j(3, 3) = M / 12 * (a * a + b * b);
    j(1, 2) = j(2, 1) = ProductXY;
    return j;
  }

  void CalcInertia(double& m, TVector3& c, TMatrix3& J) override {
    // parallel-axis theorem: J_O = J_C + m (|c|^2 I - c c^T)
    J = CentralTensor();
    const double cc = Centre.x * Centre.x + Centre.y * Centre.y + Centre.z * Centre.z;
    for (int32_t i = 1; i <= 3; ++i)
      for (int32_t k = 1; k <= 3; ++k) J(i, k) += M * ((i == k ? cc : 0.0) - Centre(i) * Centre(k));
    m = M;
    c = Centre;
    if (Inverted) {
      m = -m;
      for (double& v : J.m) v = -v;
    }
  }
  void CalcGabarites(TVector3& lo, TVector3& hi) override {
    for (int32_t i = 1; i <= 3; ++i) {
      lo(i) = Centre(i) - Size(i) / 2;
      hi(i) = Centre(i) + Size(i) / 2;
    }
  }
  TVector3 GetNearestPoint(const TVector3&) override { return Nearest; }
  int32_t ElementCount() const override { return 0; }
  void Draw() override {}
  void Refresh() override {}

  TVector3 Nearest{1e20, 1e20, 1e20};
};

double Num(const std::string& text) {
  double v = 0;
  EXPECT_TRUE(TryStrToFloat(text, v)) << "'" << text << "'";
  return v;
}

std::string Join(const std::vector<std::string>& lines) { return JoinLinesCRLF(lines); }

class BodiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitStandardFunctions();
    InitFunctionLibrary();
    LoadResTable({"2=The name is empty", "241=not in the tree", "258=zero mass", "259=zero moment about %s",
                  "262=Body", "270=no image", "271=Warning", "272=Error", "406=Position", "407=Angles",
                  "811=Angular velocity", "967=Velocity", "970=G1", "971=G2", "972=G3", "973=G4", "974=G5", "975=Acceleration",
                  "30008=default hint", "30025=wheel hint", "334=none"});
    foundation::Services().MessageLog = [this](const std::string& l) { log.push_back(l); };
  }
  void TearDown() override {
    foundation::Services().MessageLog = nullptr;
    FreeResTable();
    FreeFunctionLibrary();
  }

  // a body filed in a model's body list
  TBody& AddBody(TQWMBSObject& m, const std::string& name) {
    auto b = std::make_unique<TBody>(&m);
    b->SetName(name);
    TBody& ref = *b;
    m.BodyList.Add(std::move(b));
    return ref;
  }

  // the body's text read into a fresh body at the same place of another model,
  // and that body's text
  std::string ReadBackAndSave(const std::string& text, int32_t goCount = 0) {
    TQWMBSObject other(nullptr);
    for (int32_t i = 0; i < goCount; ++i)
      other.GOList.Add(std::unique_ptr<TCustomGraphicObject>(new TBoxImage(1, {1, 1, 1}, {0, 0, 0})));
    TBody& b = AddBody(other, "x");
    // the reader of the model takes the opener; the body reads the rest
    const std::string prefix = "with body1; ";
    EXPECT_EQ(text.substr(0, prefix.size()), prefix);
    EXPECT_TRUE(b.ReadFromString(text.substr(prefix.size()))) << text;
    return b.SaveAsString();
  }

  std::vector<std::string> log;
};

// ---- points, frames and vectors ----

TEST_F(BodiesTest, StringPointWritesBlankTextsAsZero) {
  TQW3DPoint p(nullptr);
  p.fPoint = {"", "a", " "};
  EXPECT_EQ(p.StringPoint(), "(0,a,0)");
  p.fPoint = {"1", "b*2", "-3"};
  EXPECT_EQ(p.StringPoint(), "(1,b*2,-3)");
  EXPECT_EQ(p.GetFullName(1), " r= (1 : b*2 : -3)");
}

TEST_F(BodiesTest, CalcOrientationAgainstAxisAngleProducts) {
  struct Case {
    std::array<int32_t, 3> axes;
    std::array<double, 3> angles;
  };
  const Case cases[] = {
      {{3, 1, 3}, {30, 0, 45}},    // the zero angle is skipped: z 30 then z 45
      {{1, 2, 3}, {10, 20, 30}},   // Cardan angles about the turned axes
      {{3, 1, 3}, {40, -60, 15}},  // Euler angles
      {{2, 0, 1}, {15, 50, -20}},  // axis 0 is no rotation
      {{0, 0, 0}, {10, 20, 30}},   // the identity
  };
  for (const Case& c : cases) {
    TQW3dOrientedPoint o(nullptr);
    for (int32_t k = 1; k <= 3; ++k) {
      o.SetAxis(k, c.axes[k - 1]);
      o.SetAngle(k, c.angles[k - 1]);
    }
    Eigen::Matrix3d expected = Eigen::Matrix3d::Identity();
    for (int32_t k = 0; k < 3; ++k) {
      if (c.axes[k] == 0) continue;
      expected = expected * Eigen::AngleAxisd(c.angles[k] * std::numbers::pi / 180, Eigen::Vector3d::Unit(c.axes[k] - 1))
                                .toRotationMatrix();
    }
    for (int32_t i = 1; i <= 3; ++i)
      for (int32_t j = 1; j <= 3; ++j)
        EXPECT_NEAR(o.Orientation(i, j), expected(i - 1, j - 1), 1e-14)
            << c.axes[0] << c.axes[1] << c.axes[2] << " at " << i << "," << j;
  }
  // the first case is one turn of 75 degrees about z
  TQW3dOrientedPoint o(nullptr);
  o.fAxes = {3, 1, 3};
  o.fAngles = {30, 0, 45};
  o.CalcOrientation();
  EXPECT_NEAR(o.Orientation(1, 1), std::cos(75 * std::numbers::pi / 180), 1e-15);
  EXPECT_NEAR(o.Orientation(2, 1), std::sin(75 * std::numbers::pi / 180), 1e-15);
}

TEST_F(BodiesTest, DirectionsInTheModelFrame) {
  TBody body(nullptr);
  Mat3AxisRotation(3, body.Orientation, std::numbers::pi / 2);  // body x along model y
  body.Position = {1, 2, 3};

  TQW3DVector v(nullptr);
  EXPECT_EQ(v.Vector.x, 1.0);  // a new vector points along x
  EXPECT_EQ(v.GetVector0().x, 0.0);  // without a parent: zero
  v.SetParent(&body);
  TVector3 d = v.GetVector0();
  EXPECT_NEAR(d.x, 0, 1e-15);
  EXPECT_NEAR(d.y, 1, 1e-15);

  TQW3dOrientedPoint o(nullptr);
  o.SetParent(&body);
  o.SetAxis(1, 2);
  o.SetAngle(1, 90);  // frame z along body x, so along model y
  d = o.GetVector0();
  EXPECT_NEAR(d.y, 1, 1e-15);

  TQW3DPoint p(nullptr);
  EXPECT_EQ(p.GetVector0().x, 0.0);
  p.SetParent(&body);
  EXPECT_EQ(p.ParentHandle, body.fHandle);
  p.NumericValue = {1, 0, 0};
  TVector3 g = p.Point0();
  EXPECT_NEAR(g.x, 1, 1e-15);
  EXPECT_NEAR(g.y, 3, 1e-15);
  EXPECT_NEAR(g.z, 3, 1e-15);
  TVector3 back = body.PointToSC1(g);
  EXPECT_NEAR(back.x, 1, 1e-15);
  EXPECT_NEAR(back.y, 0, 1e-15);
}

TEST_F(BodiesTest, ItemLinesOfThePointLists) {
  TQW3DPoint p(nullptr);
  p.SetName("P1");
  p.fPoint = {"1", "a+b", ""};
  TQW3dOrientedPoint o(nullptr);
  o.SetName("F");
  o.fAxes = {3, 1, 3};
  o.fAngles = {30, 0, -12.5};
  TQW3DVector v(nullptr);
  v.SetName("V");
  v.Vector = {0, 0.5, -1};
  std::vector<std::string> lines;
  p.SetComments("a comment; of its own");  // not written: the list would end at ";"
  p.Save(lines);
  o.Save(lines);
  v.Save(lines);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "      '1' 'a+b' '' 'P1' ");
  EXPECT_EQ(lines[1], "      '' '' '' 'F'  '3' '30' '1' '0' '3' '-12.5'");
  EXPECT_EQ(lines[2], "      '' '' '' 'V'  '0' '0.5' '-1'");
}

// ---- sensors and local coordinate systems ----

TEST_F(BodiesTest, SensorBlock) {
  TSensor s(nullptr);
  s.SetName("S1");
  s.fPoint = {"1", "2", "a"};
  std::vector<std::string> lines;
  s.Save(lines);
  EXPECT_EQ(Join(lines), "with sensor;\r\n  name =\"S1\";\r\n  body=\"\";\r\n  point=1,2,a,;\r\n");
  s.SetComment("near the \"hub\"");
  lines.clear();
  s.Save(lines);
  EXPECT_EQ(lines.back(), "  comment=\"near the 'hub'\";");

  // read back: the blank before "=" leaves the key "name"
  TSensor r(nullptr);
  std::string text = Join(lines);
  ASSERT_TRUE(r.ReadFromString(text.substr(std::string("with sensor;\r\n").size())));
  EXPECT_EQ(r.GetName(), "S1");
  EXPECT_EQ(r.fPoint[0], "1");
  EXPECT_EQ(r.fPoint[2], "a");
  EXPECT_EQ(r.GetComment(), "near the 'hub'");

  // fewer than three items leave the point; the common keys are not the sensor's
  int32_t err = 0;
  EXPECT_TRUE(r.ReadParameter("point", "5,6", err));
  EXPECT_EQ(r.fPoint[0], "1");
  EXPECT_FALSE(r.ReadParameter("candelete", "false", err));
  EXPECT_FALSE(r.ReadParameter("rotation", "1,2,3,4,5,6", err));
}

TEST_F(BodiesTest, LocalSystemBlock) {
  TLocalSC l(nullptr);
  l.SetName("L");
  l.fPoint = {"0", "0", "1"};
  l.SetAxis(1, 3);
  l.SetAngle(1, 30);
  l.SetAxis(2, 1);
  l.SetAngle(2, 12.25);
  std::vector<std::string> lines;
  l.Save(lines);
  const std::string text = Join(lines);
  EXPECT_EQ(text, "with localsc;\r\n  name =\"L\";\r\n  body=\"\";\r\n  point=0,0,1,;\r\n  rotation=3,30,1,12.25,0,0,;\r\n");

  TLocalSC r(nullptr);
  ASSERT_TRUE(r.ReadFromString(text.substr(std::string("with localsc;\r\n").size())));
  EXPECT_EQ(r.fAxes, l.fAxes);
  EXPECT_EQ(r.fAngles, l.fAngles);
  for (int32_t k = 0; k < 9; ++k) EXPECT_NEAR(r.Orientation.m[k], l.Orientation.m[k], 1e-15);
  std::vector<std::string> again;
  r.Save(again);
  EXPECT_EQ(Join(again), text);

  // an axis written as 2.6 is axis 3; fewer than six numbers change nothing
  int32_t err = 0;
  ASSERT_TRUE(r.ReadParameter("rotation", "2.6,90,0,0,0,0,", err));
  EXPECT_EQ(r.fAxes[0], 3);
  EXPECT_NEAR(r.Orientation(1, 2), -1, 1e-15);  // 90 degrees about z
  ASSERT_TRUE(r.ReadParameter("rotation", "1,45,", err));
  EXPECT_EQ(r.fAxes[0], 3);
  EXPECT_EQ(r.fAngles[0], 90);
}

// ---- rigid-body data ----

TEST_F(BodiesTest, AddedMassUpperTriangleAndLineBreaks) {
  TRigidBodyData d(nullptr);
  const std::string t30 = "0." + std::string(28, '1');
  const std::string t10 = "0." + std::string(8, '2');
  d.SetAddedMass(1, 1, t30);
  d.SetAddedMass(1, 2, t30);
  d.SetAddedMass(1, 3, t30);  // 90 characters on the line: a new line
  d.SetAddedMass(2, 2, t10);
  int32_t err = 0;
  ASSERT_TRUE(d.ReadParameter("am54", "7", err));  // lower triangle: kept, not written
  EXPECT_EQ(d.GetAddedMass(5, 4), "7");
  std::vector<std::string> lines;
  d.Save(lines);
  const std::vector<std::string> expected = {
      "  m=; ixx=; ixy=; ixz=; iyy=; iyz=; izz=; rcx=; rcy=; rcz=; ",
      "am11=" + t30 + "; am12=" + t30 + "; ",
      "am13=" + t30 + "; ",
      "am22=" + t10 + "; ",
      "", "", "", "", ""};
  EXPECT_EQ(lines, expected);

  // 300 characters keep their first 255, when read and when renamed
  const std::string long300 = std::string(299, '1') + "2";
  ASSERT_TRUE(d.ReadParameter("am66", long300, err));
  EXPECT_EQ(d.GetAddedMass(6, 6), long300.substr(0, 255));
  d.SetAddedMass(3, 3, "k" + std::string(250, '+') + "k");  // 252
  EXPECT_EQ(d.ReplaceIdent("k", "longname"), 2);
  EXPECT_EQ(d.GetAddedMass(3, 3).size(), 255u);

  // only "am" and two digits 1..6 are added-mass keys
  for (const char* key : {"am", "am7", "am17", "am70", "am111", "a", "1", "m1"}) EXPECT_FALSE(d.ReadParameter(key, "1", err)) << key;
}

// the added mass goes with a copy of the mass data, and a copy without any clears it
TEST_F(BodiesTest, AddedMassIsCopiedWithTheMassData) {
  TRigidBodyData with(nullptr), without(nullptr), copy(nullptr);
  with.SetAddedMass(2, 5, "0.25");
  EXPECT_TRUE(with.AddedMassPresented());
  EXPECT_FALSE(without.AddedMassPresented());
  copy.ElAssign(&with, false);
  EXPECT_EQ(copy.GetAddedMass(2, 5), "0.25");
  // a copy of its own: the source changes alone
  with.SetAddedMass(2, 5, "0.5");
  EXPECT_EQ(copy.GetAddedMass(2, 5), "0.25");
  copy.ElAssign(&without, false);
  EXPECT_FALSE(copy.AddedMassPresented());
  EXPECT_EQ(copy.GetAddedMass(2, 5), "");
  // an empty text set on data without added mass leaves it without
  without.SetAddedMass(1, 1, "");
  EXPECT_FALSE(without.AddedMassPresented());
  std::vector<std::string> lines;
  without.Save(lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"  m=; ixx=; ixy=; ixz=; iyy=; iyz=; izz=; rcx=; rcy=; rcz=; "}));
}

// every mass key sets its own text, in either letter case; near misses are
// no keys of the mass data
TEST_F(BodiesTest, MassKeysSetTheirOwnTexts) {
  TQWMBSObject model(nullptr);
  const char* inert[7] = {"m", "ixx", "ixy", "ixz", "iyy", "iyz", "izz"};
  const char* centre[3] = {"rcx", "rcy", "rcz"};
  for (bool upper : {false, true}) {
    TRigidBodyData d(&model);
    int32_t err = 0;
    for (int k = 0; k < 7; ++k) {
      const std::string key = upper ? UpperCase(inert[k]) : std::string(inert[k]);
      EXPECT_TRUE(d.ReadParameter(key, std::to_string(k + 1), err)) << key;
    }
    for (int i = 0; i < 3; ++i) {
      const std::string key = upper ? UpperCase(centre[i]) : std::string(centre[i]);
      EXPECT_TRUE(d.ReadParameter(key, std::to_string(i + 11), err)) << key;
    }
    EXPECT_EQ(err, 0);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(d.Inert[static_cast<size_t>(k)], std::to_string(k + 1)) << inert[k];
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(d.fCenter[static_cast<size_t>(i)], std::to_string(i + 11)) << centre[i];
      EXPECT_EQ(d.rCenter(i + 1), i + 11) << centre[i];
    }
  }
  TRigidBodyData d(&model);
  int32_t err = 0;
  for (const char* key : {"", "mm", "n", "ix", "ixxx", "iyx", "izx", "izy", "iaa", "ixa", "jxx", "rc", "rca", "rcw",
                          "rcxx", "rdx", "xcx", "am", "am7", "am17", "am1"})
    EXPECT_FALSE(d.ReadParameter(key, "1", err)) << key;
  EXPECT_EQ(d.Inert, (std::array<std::string, 7>{}));
  EXPECT_EQ(d.fCenter, (std::array<std::string, 3>{}));
}

TEST_F(BodiesTest, TensorWithTheRotationalAddedMass) {
  TQWMBSObject model(nullptr);
  TRigidBodyData d(&model);
  int32_t err = 0;
  d.ReadParameter("m", "3", err);
  d.ReadParameter("ixx", "1", err);
  d.ReadParameter("ixy", "0.25", err);
  d.ReadParameter("izz", "4", err);
  d.ReadParameter("am44", "2", err);
  d.ReadParameter("am45", "0.5", err);
  d.ReadParameter("am54", "9", err);  // below the diagonal: not used
  d.ReadParameter("am11", "100", err);  // translational: not in the tensor
  d.ReadParameter("rcy", "0.5", err);
  EXPECT_EQ(err, 0);
  d.RefreshNumeric();
  EXPECT_EQ(d.nMass, 3);
  EXPECT_EQ(d.JMatrix(1, 1), 3);
  EXPECT_EQ(d.JMatrix(1, 2), 0.75);
  EXPECT_EQ(d.JMatrix(2, 1), 0.75);
  EXPECT_EQ(d.JMatrix(2, 2), 0);
  EXPECT_EQ(d.JMatrix(3, 3), 4);
  EXPECT_EQ(d.rCenter.y, 0.5);
  // about the axis z through (1, 0, 0) from the centre: Izz + m*1
  EXPECT_NEAR(d.AxialMomentOfInertia({1, 0, 0}, {0, 0, 1}), 4 + 3, 1e-15);
}

TEST_F(BodiesTest, InertiaFromTheImageMovedToTheCentreOfMass) {
  TBody body(nullptr);
  TBoxImage box(2.0, {1.0, 2.0, 3.0}, {0.5, -0.25, 1.5});
  body.BodyGO = &box;
  TRigidBodyData& d = *body.BodyData;
  d.SetAutoCalcInertia(true);
  ASSERT_TRUE(d.GetAutoCalcInertia());
  // the oracle: the box's own central tensor
  const TMatrix3 jc = box.CentralTensor();
  EXPECT_EQ(d.Inert[0], "2");
  EXPECT_NEAR(Num(d.GetInertiaExpression(1, 1)), jc(1, 1), 1e-7 * jc(1, 1));
  EXPECT_NEAR(Num(d.GetInertiaExpression(2, 2)), jc(2, 2), 1e-7 * jc(2, 2));
  EXPECT_NEAR(Num(d.GetInertiaExpression(3, 3)), jc(3, 3), 1e-7 * jc(3, 3));
  // products vanish about the centre: round-off is cleared, no text written
  EXPECT_EQ(d.GetInertiaExpression(1, 2), "");
  EXPECT_EQ(d.GetInertiaExpression(1, 3), "");
  EXPECT_EQ(d.GetInertiaExpression(2, 3), "");
  EXPECT_EQ(d.GetCenterExpression(1), "0.5");
  EXPECT_EQ(d.GetCenterExpression(2), "-0.25");
  EXPECT_EQ(d.GetCenterExpression(3), "1.5");
  EXPECT_EQ(d.nMass, 2.0);
  for (int32_t i = 1; i <= 3; ++i)
    for (int32_t j = 1; j <= 3; ++j) EXPECT_NEAR(d.JMatrix(i, j), jc(i, j), 1e-12);

  // automatic inertia is written before "m"
  std::vector<std::string> lines;
  d.Save(lines);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("  AutoCalcInertia=True; m=2; ixx=", 0), 0u) << lines[0];

  // reading "m" after the flag keeps the computed text
  TBody other(nullptr);
  other.BodyGO = &box;
  int32_t err = 0;
  ASSERT_TRUE(other.ReadParameter("autocalcinertia", "TRUE", err));
  ASSERT_TRUE(other.ReadParameter("m", "99", err));
  ASSERT_TRUE(other.ReadParameter("rcx", "99", err));
  EXPECT_EQ(other.GetMassBody(), "2");
  EXPECT_EQ(other.GetCXBody(), "0.5");
}

TEST_F(BodiesTest, InertiaRoundOffIsCleared) {
  struct Case {
    double productXY;  // about the centre
    TVector3 centre;
    bool productKept;
    std::array<bool, 3> centreKept;
  };
  // unit cube of mass 6: trace 3 before the product (moments of 1 each)
  const Case cases[] = {
      {3e-5 * 3, {0, 0, 0}, false, {false, false, false}},  // ratio 3e-5 to the trace: cleared
      {3e-4 * 3, {0, 0, 0}, true, {false, false, false}},
      {0, {5e-4, 2e-3, -9.9e-4}, false, {false, true, false}},  // against the extent 1
  };
  for (const Case& c : cases) {
    TBody body(nullptr);
    TBoxImage box(6.0, {1, 1, 1}, c.centre);
    box.ProductXY = c.productXY;
    body.BodyGO = &box;
    body.BodyData->CalculateInertia();
    EXPECT_EQ(body.GetIXYBody().empty(), !c.productKept) << c.productXY;
    if (c.productKept) {
      EXPECT_NEAR(Num(body.GetIXYBody()), c.productXY, 1e-12);
    }
    for (int32_t i = 1; i <= 3; ++i) {
      EXPECT_EQ(!body.BodyData->GetCenterExpression(i).empty(), c.centreKept[i - 1]) << i;
      if (!c.centreKept[i - 1]) {
        EXPECT_EQ(body.BodyData->rCenter(i), 0.0);
      }
    }
  }
}

TEST_F(BodiesTest, InvertedFacesAndMissingImage) {
  TBody body(nullptr);
  TBoxImage box(2.0, {1, 2, 3}, {0, 0, 0});
  box.Inverted = true;
  body.BodyGO = &box;
  body.BodyData->SetAutoCalcInertia(true);
  const TMatrix3 jc = box.CentralTensor();
  EXPECT_EQ(body.GetMassBody(), "2");  // the text is the absolute mass
  EXPECT_EQ(body.BodyData->nMass, -2);  // the value keeps its sign
  EXPECT_NEAR(Num(body.GetIXBody()), jc(1, 1), 1e-7);
  EXPECT_NEAR(body.BodyData->JMatrix(3, 3), jc(3, 3), 1e-12);

  // without an image the flag goes off and the texts stay
  TBody bare(nullptr);
  bare.SetMassBody("5");
  bare.BodyData->SetAutoCalcInertia(true);
  EXPECT_FALSE(bare.BodyData->GetAutoCalcInertia());
  EXPECT_EQ(bare.GetMassBody(), "5");
}

// ---- checks ----

TEST_F(BodiesTest, VerifySeverities) {
  struct Case {
    bool options, massIsError, inertiaIsError;
    TbdType kind;
    const char* m;
    const char* ixx;
    const char* iyy;
    const char* izz;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {true, false, false, bdGeneral, "1", "1", "1", "1", {"Warning: B - no image"}},
      {true, false, false, bdGeneral, "", "1", "1", "1", {"Warning: B - zero mass", "Warning: B - no image"}},
      {true, true, false, bdGeneral, "0", "0", "1", "1",
       {"Error: B - zero mass", "Warning: B - zero moment about X", "Warning: B - no image"}},
      {true, false, true, bdGeneral, "1", "1", "0", "0",
       {"Error: B - zero moment about Y", "Error: B - zero moment about Z", "Warning: B - no image"}},
      // a simple wheelset skips Iyy; the other two skip m, Ixx and Izz
      {true, true, true, bdRWSimple, "0", "0", "0", "0",
       {"Error: B - zero mass", "Error: B - zero moment about X", "Error: B - zero moment about Z",
        "Warning: B - no image"}},
      {true, true, true, bdRWHyrostat, "0", "0", "0", "0", {"Error: B - zero moment about Y", "Warning: B - no image"}},
      {true, true, true, bdRWRight, "0", "0", "0", "0", {"Error: B - zero moment about Y", "Warning: B - no image"}},
      // without options the severity is empty
      {false, false, false, bdGeneral, "0", "1", "1", "1", {": B - zero mass", "Warning: B - no image"}},
  };
  std::unique_ptr<TInputOptions> saved = std::move(InputOptions);
  for (const Case& c : cases) {
    if (c.options) {
      InputOptions = std::make_unique<TInputOptions>();
      InputOptions->ZeroMassIsError = c.massIsError;
      InputOptions->ZeroInertiaMomentIsError = c.inertiaIsError;
    } else {
      InputOptions.reset();
    }
    TBody body(nullptr);
    body.SetName("Body1");
    TBasicElement treeJoint(nullptr);
    body.AdjustedJoint = &treeJoint;  // in the tree
    body.SetBodyType(c.kind);
    body.SetMassBody(c.m);
    body.SetIXBody(c.ixx);
    body.SetIYBody(c.iyy);
    body.SetIZBody(c.izz);
    TProblemList errors;
    body.Verify(errors, "B", &body);
    std::vector<std::string> texts;
    for (const TProblemLine& l : errors) {
      texts.push_back(l.Text);
      EXPECT_EQ(l.Element, &body);
    }
    EXPECT_EQ(texts, c.expected) << c.kind << " " << c.m;
  }
  InputOptions = std::move(saved);
}

TEST_F(BodiesTest, VerifyBodyOutsideTheTreeAndZeroInertiaAllowed) {
  TBody body(nullptr);
  body.SetName("Wheel");
  body.SetMassBody("1");
  body.SetIXBody("1");
  body.SetIYBody("1");
  body.SetIZBody("1");
  TProblemList errors;
  body.Verify(errors, "B", &body);
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0].Text, "Error: Body Wheel - not in the tree");
  EXPECT_EQ(errors[0].Text.rfind(GetResText(272), 0), 0u);
  for (size_t i = 1; i < errors.size(); ++i) EXPECT_NE(errors[i].Text.rfind(GetResText(272), 0), 0u);

  // fixed to the base body by a joint without degrees of freedom: no inertia messages
  const bool madeBase = !BaseBody;
  if (madeBase) BaseBody = std::make_unique<TBody>(nullptr);
  TBody fixed(nullptr);
  TJoint joint(nullptr);
  joint.SetElementType(jk6Dof);
  joint.SetBody1(BaseBody.get());
  joint.SetBody2(&body);
  static_cast<T6DofJoint*>(joint.JointData.get())->MakeAllETDisabled();
  ASSERT_EQ(joint.NDOF(), 0);
  fixed.AdjustedJoint = &joint;
  errors.clear();
  fixed.Verify(errors, "B", &fixed);
  EXPECT_TRUE(errors.empty()) << errors[0].Text;
  // one degree of freedom: the messages are back
  TJoint hinge(nullptr);
  hinge.SetElementType(jkRotat);
  hinge.SetBody1(BaseBody.get());
  hinge.SetBody2(&body);
  ASSERT_EQ(hinge.NDOF(), 1);
  fixed.AdjustedJoint = &hinge;
  fixed.Verify(errors, "B", &fixed);
  EXPECT_FALSE(errors.empty());
  fixed.AdjustedJoint = nullptr;
  if (madeBase) BaseBody.reset();
}

// ---- bodies in a model ----

TEST_F(BodiesTest, BodyTextsReadBackUnchanged) {
  struct Case {
    const char* title;
    std::function<void(TQWMBSObject&, TBody&)> setup;
    std::string expected;  // the exact text, when given
  };
  const std::string massLine = "  m=; ixx=; ixy=; ixz=; iyy=; iyz=; izz=; rcx=; rcy=; rcz=; \r\n";
  const std::string lscList = "    opoints={\r\n      '' '' '' 'LSC'  '0' '0' '0' '0' '0' '0'\r\n    };\r\n";
  const Case cases[] = {
      {"defaults", [](TQWMBSObject&, TBody&) {}, "with body1; name=\"B\"; \r\n" + massLine + lscList},
      {"hidden wired wheelset",
       [](TQWMBSObject&, TBody& b) {
         b.BodyVisible = false;
         b.Wired = true;
         b.SetBodyType(bdRWSimple);
       },
       "with body1; name=\"B\"; visible=false; wired=true; type=wset; \r\n" + massLine + lscList},
      {"hydrostatic wheelset", [](TQWMBSObject&, TBody& b) { b.SetBodyType(bdRWHyrostat); },
       "with body1; name=\"B\"; type=wsetrotat; \r\n" + massLine + lscList},
      {"right wheel", [](TQWMBSObject&, TBody& b) { b.SetBodyType(bdRWRight); },
       "with body1; name=\"B\"; type=wset_rightwheel; \r\n" + massLine + lscList},
      {"quotes in the name", [](TQWMBSObject&, TBody& b) { b.SetName("say \"hi\""); },
       "with body1; name=\"say 'hi'\"; \r\n" + massLine + lscList},
      {"image, comments and mass",
       [](TQWMBSObject&, TBody& b) {
         b.SetGOIndex(1);
         b.SetComments("wheel_tyre");
         b.SetMassBody("2.5");
         b.SetIXBody("1");
         b.SetCZBody("-0.5");
       },
       "with body1; name=\"B\"; \r\n  comments=\"wheel_tyre\";igrobj=2; \r\n"
       "  m=2.5; ixx=1; ixy=; ixz=; iyy=; iyz=; izz=; rcx=; rcy=; rcz=-0.5; \r\n" +
           lscList},
      {"point lists",
       [](TQWMBSObject& m, TBody& b) {
         auto p = std::make_unique<TQW3DPoint>(&m);
         p->SetName("P");
         p->fPoint = {"1", "2", "3"};
         b.Points.Add(std::move(p));
         auto q = std::make_unique<TQW3DPoint>(&m);
         q->SetName("it's");
         q->fPoint = {"0", "0.5", "-1"};
         b.Points.Add(std::move(q));
         auto v = std::make_unique<TQW3DVector>(&m);
         v->SetName("V");
         v->fPoint = {"0", "0", "0"};
         v->Vector = {0, 0, 1};
         b.Vectors.Add(std::move(v));
         b.OrientedPoints[0]->fAxes = {1, 2, 3};
         b.OrientedPoints[0]->fAngles = {10, 20, 30.5};
       },
       "with body1; name=\"B\"; \r\n" + massLine +
           "    cpoints={\r\n      '1' '2' '3' 'P' \r\n      '0' '0.5' '-1' 'it''s' \r\n    };\r\n"
           "    opoints={\r\n      '' '' '' 'LSC'  '1' '10' '2' '20' '3' '30.5'\r\n    };\r\n"
           "    vectors={\r\n      '0' '0' '0' 'V'  '0' '0' '1'\r\n    };\r\n"},
      {"contact surface and added mass",
       [](TQWMBSObject&, TBody& b) {
         b.SetContactGOIndex(2);
         b.SetContactGOType(cmZSurface);
         b.BodyData->SetAddedMass(4, 4, "3");
       },
       "with body1; name=\"B\"; \r\n" + massLine + "am44=3; \r\n\r\n\r\n\r\n" + lscList +
           "  contgotype=1;\r\n  contgoindex=2;\r\n"},
      // read back, the values come again from the image
      {"automatic inertia",
       [](TQWMBSObject&, TBody& b) {
         b.SetGOIndex(0);
         b.BodyData->SetAutoCalcInertia(true);
       },
       "with body1; name=\"B\"; igrobj=1; \r\n"
       "  AutoCalcInertia=True; m=1; ixx=0.16666667; ixy=; ixz=; iyy=0.16666667; iyz=; izz=0.16666667; rcx=; rcy=; "
       "rcz=; \r\n" +
           lscList},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TQWMBSObject model(nullptr);
    for (int32_t i = 0; i < 3; ++i)
      model.GOList.Add(std::unique_ptr<TCustomGraphicObject>(new TBoxImage(1, {1, 1, 1}, {0, 0, 0})));
    TBody& b = AddBody(model, "B");
    c.setup(model, b);
    const std::string text = b.SaveAsString();
    if (!c.expected.empty()) {
      EXPECT_EQ(text, c.expected);
    }
    EXPECT_EQ(ReadBackAndSave(text, 3), text);
  }
}

TEST_F(BodiesTest, ReadingBodyStatements) {
  TQWMBSObject model(nullptr);
  for (int32_t i = 0; i < 7; ++i)
    model.GOList.Add(std::unique_ptr<TCustomGraphicObject>(new TBoxImage(1, {1, 1, 1}, {0, 0, 0})));
  TBody& b = AddBody(model, "B");
  int32_t err = 0;
  // only the exact text "true" shows the body
  ASSERT_TRUE(b.ReadParameter("visible", "TRUE", err));
  EXPECT_FALSE(b.BodyVisible);
  ASSERT_TRUE(b.ReadParameter("visible", "true", err));
  EXPECT_TRUE(b.BodyVisible);
  ASSERT_TRUE(b.ReadParameter("wired", "True", err));
  EXPECT_FALSE(b.Wired);
  // an unknown kind leaves the kind; the kind words ignore letter case
  ASSERT_TRUE(b.ReadParameter("type", "other", err));
  EXPECT_EQ(b.GetBodyType(), bdGeneral);
  ASSERT_TRUE(b.ReadParameter("type", "WSet", err));
  EXPECT_EQ(b.GetBodyType(), bdRWSimple);
  // image 7 of 7 graphic objects is none; 3 is the third
  ASSERT_TRUE(b.ReadParameter("contgoindex", "7", err));
  EXPECT_EQ(b.GetContactGOIndex(), -1);
  ASSERT_TRUE(b.ReadParameter("contgoindex", "6", err));
  EXPECT_EQ(b.GetContactGOIndex(), 6);
  ASSERT_TRUE(b.ReadParameter("igrobj", "3", err));
  EXPECT_EQ(b.fGoIndex, 2);
  EXPECT_EQ(b.StoredGOIndex, 2);
  EXPECT_EQ(err, 0);
  // a surface kind other than the two is refused through the error code
  ASSERT_TRUE(b.ReadParameter("contgotype", "5", err));
  EXPECT_EQ(b.GetContactGOType(), cmPolyhedron);
  EXPECT_NE(err, 0);
  err = 0;
  ASSERT_TRUE(b.ReadParameter("comment", "anything", err));
  // no initial coordinates without a body joint; "jointbody" makes one
  EXPECT_TRUE(b.ReadParameter("jointbody", "false", err));
  EXPECT_FALSE(b.BodyJoint);
  EXPECT_FALSE(b.ReadParameter("x", "1", err));
  EXPECT_FALSE(b.ReadParameter("angz", "1", err));
  EXPECT_TRUE(b.ReadParameter("jointbody", "true", err));
  EXPECT_TRUE(b.BodyJoint);
  EXPECT_TRUE(b.ReadParameter("x", "1", err));
  EXPECT_TRUE(b.ReadParameter("angz", "1", err));
  EXPECT_FALSE(b.ReadParameter("nonsense", "1", err));
  // a bad mass expression is kept and reported through the code
  ASSERT_TRUE(b.ReadParameter("m", "2*(", err));
  EXPECT_NE(err, 0);
  EXPECT_EQ(b.GetMassBody(), "2*(");
}

TEST_F(BodiesTest, DefaultFrameAfterReading) {
  TQWMBSObject model(nullptr);
  TBody& a = AddBody(model, "A");
  ASSERT_TRUE(a.ReadFromString("name=\"A\"; m=1;"));
  ASSERT_EQ(a.OrientedPoints.Count(), 1);
  EXPECT_EQ(a.OrientedPoints[0]->GetName(), "LSC");
  EXPECT_EQ(a.OrientedPoints[0]->GetParent(), &a);

  TBody& b = AddBody(model, "B");
  ASSERT_TRUE(b.ReadFromString("name=\"B\"; opoints={'1' '0' '0' 'F1' '3' '90' '0' '0' '0' '0' "
                               "'0' '1' '0' 'F2' '1' '0' '0' '0' '0' '0'};"));
  ASSERT_EQ(b.OrientedPoints.Count(), 2);
  EXPECT_EQ(b.OrientedPoints[0]->GetName(), "F1");
  EXPECT_EQ(b.OrientedPoints[1]->GetName(), "F2");
  EXPECT_EQ(b.OrientedPoints[0]->GetParent(), &b);
  EXPECT_NEAR(b.OrientedPoints[0]->Orientation(2, 1), 1, 1e-15);
  EXPECT_EQ(b.GetOrientedPointByName(" f2 "), b.OrientedPoints[1]);

  // an empty name becomes "Body" and the count of bodies
  TBody& c = AddBody(model, "C");
  ASSERT_TRUE(c.ReadFromString("name=\"\";"));
  EXPECT_EQ(c.GetName(), "Body3");
}

// bodies made by the model text's reader: a block without frames gets the
// default frame, one with frames only its own, and the handles of what is
// read after a body run on as they do after a body made by code
TEST_F(BodiesTest, BodiesReadFromAModelTextAndTheirHandles) {
  const std::string text =
      "with main; version=70 ;\r\n"
      "with body1; name=\"A\"; m=1; \r\n"
      "with body2; name=\"B\"; \r\n    opoints={\r\n      '1' '0' '0' 'F1'  '3' '90' '0' '0' '0' '0'\r\n    };\r\n"
      "with body3; name=\"C\"; \r\n"
      "with end;\r\n";
  TQWMBSObject model(nullptr);
  ASSERT_TRUE(model.ReadFromString(text)) << Join(log);
  ASSERT_EQ(model.BodyList.Count(), 3);
  for (int32_t i : {0, 2}) {
    TBody* b = model.BodyList[i];
    ASSERT_EQ(b->OrientedPoints.Count(), 1) << b->GetName();
    EXPECT_EQ(b->OrientedPoints[0]->GetName(), "LSC");
    EXPECT_EQ(b->OrientedPoints[0]->GetParent(), b);
    EXPECT_EQ(b->OrientedPoints[0]->ParentHandle, b->fHandle);
  }
  TBody* b = model.BodyList[1];
  ASSERT_EQ(b->OrientedPoints.Count(), 1);
  EXPECT_EQ(b->OrientedPoints[0]->GetName(), "F1");
  EXPECT_EQ(b->OrientedPoints[0]->GetParent(), b);
  // handles stay unique over the bodies, their data and their frames
  std::set<int32_t> handles;
  for (TBody* body : model.BodyList) {
    EXPECT_TRUE(handles.insert(body->fHandle).second);
    EXPECT_TRUE(handles.insert(body->BodyData->fHandle).second);
    for (TQW3dOrientedPoint* p : body->OrientedPoints) EXPECT_TRUE(handles.insert(p->fHandle).second);
  }
  // a body block of no frames takes as many handles as a body made by code
  const int32_t before = ElementHandleCounter;
  { TBody made(&model); }
  const int32_t byCode = ElementHandleCounter - before;
  TQWMBSObject other(nullptr);
  ASSERT_TRUE(other.ReadFromString("with main; version=70 ;\r\nwith body1; name=\"A\"; \r\nwith end;\r\n")) << Join(log);
  ASSERT_EQ(other.BodyList.Count(), 1);
  // the body, its data and the frame made again after the block (the frame
  // of the constructor's handle is not made at all)
  ASSERT_EQ(other.BodyList[0]->OrientedPoints.Count(), 1);
  EXPECT_EQ(other.BodyList[0]->OrientedPoints[0]->fHandle - other.BodyList[0]->fHandle, byCode);
}

TEST_F(BodiesTest, PointListsAppendWithTheBodyAsParent) {
  TQWMBSObject model(nullptr);
  model.IdentifierList->AddIdentifier("a", 2, true, posLast, "");
  TBody& b = AddBody(model, "B");
  ASSERT_TRUE(b.ReadFromString("points={'1' '2' '3' '4' '5' '6'}; cpoints={'a' '0' '0' 'Pa'}; "
                               "vectors={'0' '0' '0' 'V' '0' '1' '0'};"));
  ASSERT_EQ(b.Points.Count(), 3);
  EXPECT_EQ(b.Points[1]->fPoint[0], "4");
  EXPECT_EQ(b.Points[2]->GetName(), "Pa");
  EXPECT_EQ(b.Points[2]->NumericValue.x, 2);
  for (TQW3DPoint* p : b.Points) EXPECT_EQ(p->GetParent(), &b);
  ASSERT_EQ(b.Vectors.Count(), 1);
  EXPECT_EQ(b.Vectors[0]->Vector.y, 1);
  EXPECT_EQ(b.NPoints(), 5);
  // names are looked up in points, vectors, frames; indices likewise
  EXPECT_EQ(b.GetPointByName("PA"), b.Points[2]);
  EXPECT_EQ(b.GetPointByName("v"), b.Vectors[0]);
  EXPECT_EQ(b.GetPointByName("lsc"), b.OrientedPoints[0]);
  EXPECT_EQ(b.GetPointByName("none"), nullptr);
  EXPECT_EQ(b.GetPointByIndex(3), b.Vectors[0]);
  EXPECT_EQ(b.GetPointByIndex(4), b.OrientedPoints[0]);
  EXPECT_EQ(b.GetPointByIndex(5), nullptr);
  EXPECT_EQ(b.GetPointByIndex(-1), nullptr);
  // the same place within 1e-9
  EXPECT_TRUE(b.PointExists({4, 5, 6 + 5e-10}));
  EXPECT_FALSE(b.PointExists({4, 5, 6 + 2e-9}));
  b.RemoveEqualPoints({2, 0, 0});
  EXPECT_EQ(b.Points.Count(), 2);
  EXPECT_EQ(b.GetPointByName("Pa"), nullptr);
  // renaming counts every text
  EXPECT_EQ(b.ReplaceIdent("a", "alpha"), 0);
  b.Points[0]->fPoint = {"a", "a*a", "1"};
  b.SetMassBody("a+1");
  EXPECT_EQ(b.ReplaceIdent("a", "alpha"), 4);
  EXPECT_EQ(b.Points[0]->fPoint[1], "alpha*alpha");
  EXPECT_EQ(b.GetMassBody(), "alpha+1");
}

// A body keeps the points it reads as records and makes a point's element
// only when somebody asks for it. The element made late is the one the read
// would have made: the handle of its place in the read, its parent, its
// texts, the values its coordinates had when they were read, its name and
// its frame; and the text written from the records is the text the elements
// write.
TEST_F(BodiesTest, PointsAskedForLateAreThePointsTheReadMade) {
  const std::string text =
      "with main; version=70 ;\r\n"
      "with body1; name=\"A\"; \r\n"
      "    cpoints={\r\n      'a*3' '0.5' '' 'P1' \r\n      '1' '2' '3' '' \r\n      '4' '5' '6' 'it''s' \r\n    };\r\n"
      "    opoints={\r\n      '0' '0' '1' 'F1'  '3' '90' '1' '0' '0' '0'\r\n"
      "      '1' '0' '0' 'F2'  '0' '45' '2' '30' '1' '-15'\r\n    };\r\n"
      "    vectors={\r\n      '0' '0' '0' 'V'  '0' '0' '-1'\r\n    };\r\n"
      "    points={'7' '8'};\r\n"
      "with body2; name=\"B\"; \r\n"
      "with end;\r\n";
  auto read = [&](TQWMBSObject& m) {
    m.IdentifierList->AddIdentifier("a", 2, true, posLast, "");
    ASSERT_TRUE(m.ReadFromString(text)) << Join(log);
    ASSERT_EQ(m.BodyList.Count(), 2);
  };
  TQWMBSObject fromRecords(nullptr), fromElements(nullptr);
  read(fromRecords);
  read(fromElements);
  TBody* a = fromElements.BodyList[0];
  TBody* b = fromElements.BodyList[1];
  ASSERT_EQ(a->Points.Count(), 4);
  ASSERT_EQ(a->OrientedPoints.Count(), 2);
  ASSERT_EQ(a->Vectors.Count(), 1);

  // a changed identifier does not change a value read before
  ASSERT_EQ(fromElements.IdentifierList->SetValueByName("a", 10), 0);
  // the elements asked for from the last to the first, and a point made by
  // code in between: each keeps the handle of its place in the read
  const int32_t counter = ElementHandleCounter;
  std::vector<TQW3DPoint*> all;
  for (int32_t i = a->Vectors.Count() - 1; i >= 0; --i) all.insert(all.begin(), a->Vectors[i]);
  { TQW3DPoint byCode(&fromElements); EXPECT_EQ(byCode.fHandle, counter); }
  for (int32_t i = a->OrientedPoints.Count() - 1; i >= 0; --i) all.insert(all.begin(), a->OrientedPoints[i]);
  for (int32_t i = a->Points.Count() - 1; i >= 0; --i) all.insert(all.begin(), a->Points[i]);
  EXPECT_EQ(ElementHandleCounter, counter + 1);
  // in the order of the text (the short list comes last), after the body and its data
  ASSERT_EQ(all.size(), 7u);
  std::rotate(all.begin() + 3, all.begin() + 4, all.end());
  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(all[i], nullptr);
    EXPECT_GT(all[i]->fHandle, i == 0 ? a->BodyData->fHandle : all[i - 1]->fHandle);
    EXPECT_LT(all[i]->fHandle, b->fHandle);
    EXPECT_EQ(all[i]->QWTag, all[i]->fHandle);
    EXPECT_EQ(all[i]->GetParent(), a);
    EXPECT_EQ(all[i]->ParentHandle, a->fHandle);
    EXPECT_EQ(all[i]->GetElOwner(), &fromElements);
  }
  // the same element when it is asked for again
  EXPECT_EQ(a->Points[0], all[0]);
  EXPECT_EQ(*a->Points.begin(), all[0]);

  TQW3DPoint* p1 = a->Points[0];
  EXPECT_EQ(p1->GetName(), "P1");
  EXPECT_EQ(p1->GetCoordExpression(1), "a*3");
  EXPECT_EQ(p1->NumericValue.x, 6);
  EXPECT_EQ(p1->NumericValue.y, 0.5);
  EXPECT_EQ(p1->Value().x, 30);
  // an empty name leaves the element's own
  EXPECT_EQ(a->Points[1]->GetName(), "NoName");
  EXPECT_EQ(a->Points[2]->GetName(), "it's");
  // the last point of a short list has the coordinates it was given
  EXPECT_EQ(a->Points[3]->StringPoint(), "(7,8,0)");
  EXPECT_EQ(a->Points[3]->NumericValue.y, 8);

  // the frames turned as the axes and angles given to them in turn turn them
  TQW3dOrientedPoint* f1 = a->OrientedPoints[0];
  EXPECT_EQ(f1->GetAxis(1), 3);
  EXPECT_EQ(f1->GetAngle(1), 90);
  EXPECT_NEAR(f1->Orientation(1, 2), -1, 1e-15);
  EXPECT_NEAR(f1->Orientation(2, 1), 1, 1e-15);
  TQW3dOrientedPoint* f2 = a->OrientedPoints[1];
  TQW3dOrientedPoint given(nullptr);
  given.SetRotationAxis(1, 0);
  given.SetRotationAngle(1, 45);
  given.SetRotationAxis(2, 2);
  given.SetRotationAngle(2, 30);
  given.SetRotationAxis(3, 1);
  given.SetRotationAngle(3, -15);
  for (int32_t r = 1; r <= 3; ++r) {
    EXPECT_EQ(f2->GetAxis(r), given.GetAxis(r));
    EXPECT_EQ(f2->GetAngle(r), given.GetAngle(r));
    for (int32_t c = 1; c <= 3; ++c) EXPECT_EQ(f2->Orientation(r, c), given.Orientation(r, c)) << r << c;
  }
  EXPECT_EQ(a->Vectors[0]->Vector.z, -1);
  EXPECT_EQ(a->Vectors[0]->GetName(), "V");

  // written from the records or from the elements, the same text
  ASSERT_EQ(fromElements.IdentifierList->SetValueByName("a", 2), 0);
  const std::string written = fromRecords.SaveAsString();
  EXPECT_EQ(written, fromElements.SaveAsString());
  EXPECT_NE(written.find("      '1' '2' '3' 'NoName' \r\n      '4' '5' '6' 'it''s' \r\n      '7' '8' '' 'NoName' \r\n"),
            std::string::npos)
      << written;
  EXPECT_NE(written.find("      '1' '0' '0' 'F2'  '0' '45' '2' '30' '1' '-15'\r\n"), std::string::npos) << written;
  EXPECT_NE(written.find("      '0' '0' '0' 'V'  '0' '0' '-1'\r\n"), std::string::npos) << written;
}

// Points added, inserted, moved, taken out and deleted among points not yet
// asked for keep their places, and each list change sets the change flag.
TEST_F(BodiesTest, PointListEditsAmongPointsNotYetMade) {
  TQWMBSObject model(nullptr);
  TBody& b = AddBody(model, "B");
  ASSERT_TRUE(b.ReadFromString("cpoints={'1' '0' '0' 'P1' '2' '0' '0' 'P2' '3' '0' '0' 'P3'};"));
  auto named = [&model](const std::string& name) {
    auto p = std::make_unique<TQW3DPoint>(&model);
    p->SetName(name);
    return p;
  };
  auto names = [&b] {
    std::string s;
    for (TQW3DPoint* p : b.Points) s += (p ? p->GetName() : std::string("null")) + " ";
    return s;
  };
  b.Points.FModified = false;
  b.Points.Delete(1);
  EXPECT_TRUE(b.Points.FModified);
  b.Points.Insert(0, named("N"));
  b.Points.Add(named("Z"));
  b.Points.Add(nullptr);
  // a null item is found as one; an element not made yet is no null item
  EXPECT_EQ(b.Points.IndexOf(nullptr), 4);
  b.Points.Delete(4);
  EXPECT_EQ(b.Points.IndexOf(nullptr), -1);
  b.Points.Exchange(1, 2);
  TQW3DPoint* p1 = b.Points[2];
  ASSERT_NE(p1, nullptr);
  EXPECT_EQ(p1->GetName(), "P1");
  EXPECT_EQ(b.Points.IndexOf(p1), 2);
  std::unique_ptr<TQW3DPoint> taken = b.Points.Extract(p1);
  EXPECT_EQ(taken.get(), p1);
  EXPECT_EQ(b.Points.IndexOf(p1), -1);
  const std::string text = b.SaveAsString();
  EXPECT_NE(text.find("    cpoints={\r\n      '' '' '' 'N' \r\n      '3' '0' '0' 'P3' \r\n      '' '' '' 'Z' \r\n    };"),
            std::string::npos)
      << text;
  EXPECT_EQ(names(), "N P3 Z ");
  EXPECT_EQ(b.Points[1]->NumericValue.x, 3);
  b.Points.Tag = 1;
  b.Points.Clear();
  EXPECT_EQ(b.Points.Count(), 0);
  EXPECT_EQ(b.Points.Tag, -1);
  EXPECT_THROW(b.Points.Delete(0), EListError);
  EXPECT_THROW(b.Points.Items(0), EListError);
}

// A list that is refused part-way (an axis or a component that is no
// number) adds none of its items, not even those before the bad one: the
// body's lists stay as they were, with their change flag.
TEST_F(BodiesTest, RefusedPointListLeavesTheBodysListsAsTheyWere) {
  TQWMBSObject model(nullptr);
  TBody& b = AddBody(model, "B");
  ASSERT_TRUE(b.ReadFromString("cpoints={'1' '2' '3' 'P1'}; opoints={'0' '0' '0' 'F1' '3' '90' '0' '0' '0' '0'}; "
                               "vectors={'0' '0' '0' 'V1' '0' '1' '0'};"));
  ASSERT_EQ(b.Points.Count(), 1);
  ASSERT_EQ(b.OrientedPoints.Count(), 1);
  ASSERT_EQ(b.Vectors.Count(), 1);
  const TQW3DPoint* p1 = b.Points[0];
  struct TCase {
    const char* key;
    const char* list;
    const char* message;
  };
  const TCase cases[] = {
      {"opoints", "{'1' '0' '0' 'F2' '1' '30' '0' '0' '0' '0' '2' '0' '0' 'F3' 'x' '30' '0' '0' '0' '0'}",
       "'x' is not a valid integer value"},
      {"opoints", "{'1' '0' '0' 'F2' '1' '3o' '0' '0' '0' '0'}", "'3o' is not a valid floating point value"},
      {"vectors", "{'1' '0' '0' 'V2' '1' '0' '0' '2' '0' '0' 'V3' '1' '' '0'}", "'' is not a valid floating point value"},
  };
  for (const TCase& c : cases) {
    b.OrientedPoints.FModified = false;
    b.Vectors.FModified = false;
    int32_t code = 0;
    try {
      b.ReadParameter(c.key, c.list, code);
      ADD_FAILURE() << c.list << " was read";
    } catch (const EQWError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(b.Points.Count(), 1) << c.list;
    EXPECT_EQ(b.Points[0], p1);
    ASSERT_EQ(b.OrientedPoints.Count(), 1) << c.list;
    EXPECT_EQ(b.OrientedPoints[0]->GetName(), "F1");
    ASSERT_EQ(b.Vectors.Count(), 1) << c.list;
    EXPECT_EQ(b.Vectors[0]->GetName(), "V1");
    EXPECT_FALSE(b.OrientedPoints.FModified) << c.list;
    EXPECT_FALSE(b.Vectors.FModified) << c.list;
  }
  // a good list after them appends as before
  int32_t code = 0;
  EXPECT_TRUE(b.ReadParameter("cpoints", "{'4' '5' '6' 'P2' '7' '8' '9' 'P3'}", code));
  EXPECT_EQ(code, 0);
  ASSERT_EQ(b.Points.Count(), 3);
  EXPECT_EQ(b.Points[2]->GetName(), "P3");
  EXPECT_EQ(b.Points[2]->GetParent(), &b);
}

TEST_F(BodiesTest, PartsAreKeptOnReadingAndSaving) {
  TQWMBSObject model(nullptr);
  TBody& b = AddBody(model, "B");
  ASSERT_TRUE(b.ReadFromString("parts=\"hub-1\",\"rim-2\",;"));
  EXPECT_EQ(b.PartNameList, (std::vector<std::string>{"hub-1", "rim-2"}));
  std::vector<std::string> lines;
  b.Save(lines);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  parts=\"hub-1\",\"rim-2\",;"), lines.end());
  // an error before the parts statement stays reported
  TBody& c = AddBody(model, "C");
  EXPECT_FALSE(c.ReadFromString("m=2*(; parts=\"a\",;"));
}

TEST_F(BodiesTest, ResultVariables) {
  TBody b(nullptr);
  std::vector<TResultVariableGroup> groups;
  b.ResultVariableList(groups);
  ASSERT_EQ(groups.size(), 5u);
  size_t items = 0;
  for (const auto& g : groups) items += g.Items.size();
  EXPECT_EQ(items, 33u);
  EXPECT_EQ(items, static_cast<size_t>(b.fNResults));
  EXPECT_EQ(groups[0].Caption, "G1");
  EXPECT_EQ(groups[0].Items[0], "Position (X)");
  EXPECT_EQ(groups[0].Items[8], "Velocity (Z)");
  EXPECT_EQ(groups[1].Items[0], "Angular velocity (X)");
  EXPECT_EQ(groups[1].Items[3], "Acceleration (X)");
  EXPECT_EQ(groups[2].Items[0], "Fa (X)");
  EXPECT_EQ(groups[4].Items[5], "Mi (Z)");
}

TEST_F(BodiesTest, CopyMakesOwnPointsOnTheCopy) {
  TQWMBSObject model(nullptr);
  TBody& src = AddBody(model, "S");
  src.SetMassBody("4");
  src.BodyData->SetAddedMass(1, 2, "0.5");
  auto p = std::make_unique<TQW3DPoint>(&model);
  p->SetName("P");
  p->fPoint = {"1", "2", "3"};
  p->SetParent(&src);
  src.Points.Add(std::move(p));
  src.OrientedPoints[0]->SetAxis(1, 3);
  src.OrientedPoints[0]->SetAngle(1, 45);
  src.Points.Tag = 7;
  src.SetContactGOIndex(-1);
  src.Wired = true;

  TBody& dst = AddBody(model, "D");
  dst.ElAssign(&src, false);
  EXPECT_EQ(dst.GetName(), "S");
  EXPECT_EQ(dst.GetMassBody(), "4");
  EXPECT_EQ(dst.BodyData->GetAddedMass(1, 2), "0.5");
  ASSERT_EQ(dst.Points.Count(), 1);
  EXPECT_NE(dst.Points[0], src.Points[0]);
  EXPECT_EQ(dst.Points[0]->GetParent(), &dst);
  EXPECT_EQ(dst.Points[0]->fPoint[2], "3");
  EXPECT_EQ(dst.Points.Tag, 7);
  ASSERT_EQ(dst.OrientedPoints.Count(), 1);
  EXPECT_NEAR(dst.OrientedPoints[0]->Orientation(2, 1), std::sqrt(0.5), 1e-15);
  EXPECT_FALSE(dst.Wired);  // the kind and the flags of the target stay
  src.Points[0]->fPoint.Set(2, "9");
  EXPECT_EQ(dst.Points[0]->fPoint[2], "3");
}

TEST_F(BodiesTest, ChangingTheKindKeepsTheMassData) {
  TBody b(nullptr);
  b.SetMassBody("12");
  b.SetBodyType(bdRWHyrostat);
  ASSERT_TRUE(b.BodyData);
  EXPECT_EQ(b.GetMassBody(), "12");
  EXPECT_EQ(b.BodyData->Parent, &b);
  b.SetBodyType(bdNoType);
  EXPECT_FALSE(b.BodyData);
  EXPECT_EQ(b.nMass(), 0);
}

TEST_F(BodiesTest, MassOnlyForKindsOneToThreeInAModel) {
  TQWMBSObject model(nullptr);
  TBody& b = AddBody(model, "B");
  b.SetMassBody("3");
  EXPECT_EQ(b.nMass(), 3);
  b.SetBodyType(bdRWRight);
  EXPECT_EQ(b.nMass(), 0);
  EXPECT_EQ(b.MassNumeric(), 3);
  TBody free(nullptr);
  free.SetMassBody("3");
  EXPECT_EQ(free.nMass(), 0);
  // k = 0..9: m, Ixx, Iyy, Izz, Ixy, Ixz, Iyz, rcx, rcy, rcz
  b.SetIXBody("1");
  b.SetIYBody("2");
  b.SetIZBody("3");
  b.SetIXYBody("4");
  b.SetIXZBody("5");
  b.SetIYZBody("6");
  b.SetCXBody("7");
  b.SetCYBody("8");
  b.SetCZBody("9");
  for (int32_t k = 1; k <= 9; ++k) EXPECT_EQ(b.GetInertiaParameter(k), k);
}

// the body's own joint: six coordinates from the base body, set by the
// body's statements and by placing the body
TEST_F(BodiesTest, BodyJointTakesTheBodysStatementsAndPlacement) {
  const bool madeBase = !BaseBody;
  if (madeBase) BaseBody = std::make_unique<TBody>(nullptr);
  {
    TQWMBSObject model(nullptr);
    TBody& b = AddBody(model, "B");
    int32_t err = 0;
    EXPECT_FALSE(b.ReadParameter("x", "1", err));  // no joint yet
    ASSERT_TRUE(b.ReadParameter("jointbody", "TRUE", err));
    auto* j = dynamic_cast<TJoint*>(b.BodyJoint.get());
    ASSERT_NE(j, nullptr);
    EXPECT_TRUE(j->JointOfBody);
    EXPECT_EQ(j->GetName(), "B");
    EXPECT_EQ(j->GetBody1(), BaseBody.get());
    EXPECT_EQ(j->GetBody2(), &b);
    EXPECT_EQ(j->UserWeight, 10000.0);
    ASSERT_EQ(j->NDOF(), 6);
    auto coordinate = [](TBody& body, int32_t k) {
      return static_cast<TJoint*>(body.BodyJoint.get())->GeneralData()->GetVariableET(k)->Coord0();
    };
    ASSERT_TRUE(b.ReadParameter("x", "1.5", err));
    ASSERT_TRUE(b.ReadParameter("angx", "30", err));
    ASSERT_TRUE(b.ReadParameter("az", "-10", err));
    EXPECT_EQ(coordinate(b, 0), 1.5);
    EXPECT_EQ(coordinate(b, 3), 30);
    EXPECT_EQ(coordinate(b, 5), -10);

    TBody& f = AddBody(model, "F");
    ASSERT_TRUE(f.ReadParameter("jointbody", "fixed", err));
    ASSERT_TRUE(f.BodyJoint);
    EXPECT_EQ(static_cast<TJoint*>(f.BodyJoint.get())->NDOF(), 0);

    // placing by a matrix: the angles of the joint's own sequence in degrees
    // (here x, y, z), and the body placed by its joint takes the matrix
    TMatrix3 m;
    Mat3Identity(m);
    ElementaryRotation(1, m, true, 0.1);
    ElementaryRotation(2, m, true, 0.2);
    ElementaryRotation(3, m, true, 0.3);
    auto* data = dynamic_cast<T6DofJoint*>(j->JointData.get());
    ASSERT_NE(data, nullptr);
    data->SetAnglesTypeIndex(1);
    b.SetOrientation(m);
    for (int32_t k = 0; k < 3; ++k) EXPECT_NEAR(coordinate(b, 3 + k), (k + 1) * 0.1 * 180 / std::numbers::pi, 1e-9);
    for (int32_t r = 1; r <= 3; ++r)
      for (int32_t c = 1; c <= 3; ++c) EXPECT_NEAR(b.Orientation(r, c), m(r, c), 1e-12);
    // every sequence of the joint, the default Euler angles (z, x, z) among them:
    // the body takes the matrix (the oracle: the matrix given)
    for (int32_t sequence = 0; sequence <= 11; ++sequence) {
      SCOPED_TRACE(sequence);
      data->SetAnglesTypeIndex(sequence);
      b.SetOrientation(m);
      for (int32_t r = 1; r <= 3; ++r)
        for (int32_t c = 1; c <= 3; ++c) EXPECT_NEAR(b.Orientation(r, c), m(r, c), 1e-12);
    }
    data->SetAnglesTypeIndex(1);
    // a drop rebuilds the joint at the drop point
    b.SetElementPoint({1, 2, 3});
    b.RefreshFromDrop();
    ASSERT_TRUE(b.BodyJoint);
    for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(coordinate(b, k), k + 1);
    for (int32_t k = 3; k < 6; ++k) EXPECT_EQ(coordinate(b, k), 0);
    for (int32_t k = 1; k <= 3; ++k) EXPECT_NEAR(b.Position(k), k, 1e-12);
  }
  if (madeBase) BaseBody.reset();
}

TEST_F(BodiesTest, RoadWheelDrops) {
  TQWMBSObject model(nullptr);
  TBody& carrier = AddBody(model, "Car");
  TBody& wheel = AddBody(model, "W");
  wheel.SetComments(" Wheel_Tyre_Joint ");
  EXPECT_TRUE(wheel.IsRoadWheelWithJoint());
  EXPECT_TRUE(wheel.IsRoadWheel());
  std::vector<std::string> hints;
  wheel.AddDragHints(hints);
  EXPECT_EQ(hints, std::vector<std::string>{"wheel hint"});

  auto v = std::make_unique<TQW3DVector>(&model);
  v->SetParent(&carrier);
  v->Vector = {0, 1, 0};
  TQW3DPoint* vp = v.get();
  carrier.Vectors.Add(std::move(v));
  TBasicElement other(&model);
  std::string text;
  EXPECT_TRUE(wheel.AcceptElement({vp, nullptr}, text));
  EXPECT_FALSE(wheel.AcceptElement({&other, nullptr}, text));

  // the drop makes a rotational joint from the carrier to the wheel about the vector
  const bool madeBase = !BaseBody;
  if (madeBase) BaseBody = std::make_unique<TBody>(nullptr);
  auto axisOf = [&](int32_t i) {
    auto* j = static_cast<TJoint*>(model.JointList[i]);
    return static_cast<T1dofJoint*>(j->JointData.get())->JointVectors[0];
  };
  EXPECT_EQ(wheel.DragEvent({0, 0, 0}, {vp, nullptr}, "", 0), 2);
  ASSERT_EQ(model.JointList.Count(), 1);
  auto* joint = static_cast<TJoint*>(model.JointList[0]);
  EXPECT_EQ(joint->GetName(), "jW");
  EXPECT_EQ(joint->GetElementType(), jkRotat);
  EXPECT_EQ(joint->GetBody1(), &carrier);
  EXPECT_EQ(joint->GetBody2(), &wheel);
  EXPECT_EQ(axisOf(0).y, 1);
  // a frame gives its z axis; any other element is refused
  TQW3dOrientedPoint* lsc = carrier.OrientedPoints[0];
  lsc->SetAxis(1, 1);
  lsc->SetAngle(1, -90);
  EXPECT_EQ(wheel.DragEvent({0, 0, 0}, {lsc, nullptr}, "", 0), 2);
  ASSERT_EQ(model.JointList.Count(), 2);
  EXPECT_NEAR(axisOf(1).y, 1, 1e-15);
  EXPECT_EQ(wheel.DragEvent({0, 0, 0}, {&other, nullptr}, "", 0), 1);
  EXPECT_EQ(model.JointList.Count(), 2);

  // an ordinary body has the default hint
  hints.clear();
  carrier.AddDragHints(hints);
  EXPECT_EQ(hints, std::vector<std::string>{"default hint"});
  model.JointList.Clear();
  if (madeBase) BaseBody.reset();
}

TEST_F(BodiesTest, ImageQueries) {
  TQWMBSObject model(nullptr);
  auto* box = new TBoxImage(1, {1, 1, 1}, {0, 0, 0});
  model.GOList.Add(std::unique_ptr<TCustomGraphicObject>(box));
  TBody& b = AddBody(model, "B");
  TVector3 q;
  EXPECT_FALSE(b.GetNearestPoint({0, 0, 0}, q));  // no image
  b.SetGOIndex(0);
  EXPECT_EQ(b.BodyImage(), box);
  EXPECT_FALSE(b.GetNearestPoint({0, 0, 0}, q));  // no element offers a point
  box->Nearest = {0.5, 0, 0};
  EXPECT_TRUE(b.GetNearestPoint({0, 0, 0}, q));
  EXPECT_EQ(q.x, 0.5);
  // the hook of the input window, else the default
  TVector3 d = b.CalcNearestPosition({1, 1, 1}, {2, 2, 2});
  EXPECT_EQ(d.x, 2);
  b.SetonCalcNearestPosition([](const TVector3& p) { return TVector3{p.x * 3, 0, 0}; });
  EXPECT_EQ(b.CalcNearestPosition({1, 1, 1}, {2, 2, 2}).x, 3);
}

// ---- a model text with bodies, sensors and local systems ----

TEST_F(BodiesTest, ModelTextWithBodiesSensorsAndLocalSystems) {
  const std::string text =
      "with main; version=70 ;\r\n"
      "with body1; name=\"Frame\"; \r\n  m=10; ixx=1; iyy=2; izz=3; \r\n"
      "    cpoints={\r\n      '0' '0' '1' 'Top' \r\n    };\r\n"
      "with body2; name=\"Wheel\"; type=wset; \r\n  m=2; ixx=0.5; iyy=1; izz=0.5; \r\n"
      "with sensor;\r\n  name =\"S\";\r\n  body=\"Wheel\";\r\n  point=0,0.5,0,;\r\n  comment=\"hub\";\r\n"
      "with localsc;\r\n  name =\"L\";\r\n  body=\"frame\";\r\n  point=1,2,3,;\r\n  rotation=3,90,0,0,0,0,;\r\n"
      "with end;\r\n";
  TQWMBSObject model(nullptr);
  ASSERT_TRUE(model.ReadFromString(text)) << Join(log);
  ASSERT_EQ(model.BodyList.Count(), 2);
  TBody* frame = model.BodyList[0];
  TBody* wheel = model.BodyList[1];
  EXPECT_EQ(frame->GetName(), "Frame");
  EXPECT_EQ(wheel->GetBodyType(), bdRWSimple);
  EXPECT_EQ(frame->GetIZBody(), "3");
  ASSERT_EQ(frame->Points.Count(), 1);
  EXPECT_EQ(frame->Points[0]->GetParent(), frame);
  ASSERT_EQ(wheel->OrientedPoints.Count(), 1);  // the default frame
  ASSERT_EQ(model.Sensors.Count(), 1);
  ASSERT_EQ(model.LocalSC.Count(), 1);
  EXPECT_EQ(model.Sensors[0]->GetParent(), wheel);
  EXPECT_EQ(model.Sensors[0]->GetComment(), "hub");
  EXPECT_EQ(model.LocalSC[0]->GetParent(), frame);  // names ignore letter case
  EXPECT_NEAR(model.LocalSC[0]->Orientation(2, 1), 1, 1e-15);
  EXPECT_EQ(model.GetBodyByName("frame"), frame);

  // saved, read again and saved again: the same text
  const std::string saved = model.SaveToString();
  for (const char* block : {"with body1; name=\"Frame\"; \r\n", "with body2; name=\"Wheel\"; type=wset; \r\n",
                            "with sensor;\r\n  name =\"S\";\r\n  body=\"Wheel\";\r\n  point=0,0.5,0,;\r\n",
                            "with localsc;\r\n  name =\"L\";\r\n  body=\"Frame\";\r\n"})
    EXPECT_NE(saved.find(block), std::string::npos) << block << "\n" << saved;
  TQWMBSObject again(nullptr);
  ASSERT_TRUE(again.ReadFromString(saved)) << Join(log);
  // from the first body on (the main block is the container's)
  const std::string again2 = again.SaveToString();
  EXPECT_EQ(again2.substr(again2.find("with body1")), saved.substr(saved.find("with body1")));
}

// the number of a body's block is its place in the list, however the save walks it
TEST_F(BodiesTest, BodyBlocksAreNumberedByTheirPlaceInTheList) {
  std::string text = "with main; version=70 ;\r\n";
  for (const char* n : {"A", "B", "C", "D"}) text += std::string("with body; name=\"") + n + "\"; \r\n";
  text += "with end;\r\n";
  TQWMBSObject model(nullptr);
  ASSERT_TRUE(model.ReadFromString(text)) << Join(log);
  ASSERT_EQ(model.BodyList.Count(), 4);
  auto expectNumbers = [&](const std::vector<std::string>& names) {
    const std::string saved = model.SaveToString();
    size_t from = 0;
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string block = "with body" + std::to_string(i + 1) + "; name=\"" + names[i] + "\"; ";
      const size_t at = saved.find(block, from);
      ASSERT_NE(at, std::string::npos) << block << "\n" << saved;
      from = at + block.size();
    }
    EXPECT_EQ(saved.find("with body" + std::to_string(names.size() + 1) + ";"), std::string::npos) << saved;
  };
  expectNumbers({"A", "B", "C", "D"});
  // saved twice in a row, and after a body in the middle went
  expectNumbers({"A", "B", "C", "D"});
  model.BodyList.Delete(1);
  expectNumbers({"A", "C", "D"});
  // one body saved on its own, out of the list's order
  for (int32_t k : {2, 0, 1}) {
    std::vector<std::string> lines;
    model.BodyList[k]->Save(lines);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("with body" + std::to_string(k + 1) + "; ", 0), 0u) << lines[0];
  }
}

TEST_F(BodiesTest, UnknownBodyStatementIsReported) {
  TQWMBSObject model(nullptr);
  EXPECT_FALSE(model.ReadFromString("with main; version=70 ;\r\nwith body1; name=\"B\"; jointbodies=true; \r\nwith end;\r\n"));
  // a nested block that is no block of the body
  TQWMBSObject other(nullptr);
  EXPECT_FALSE(other.ReadFromString("with main; version=70 ;\r\nwith body1; name=\"B\"; \r\nwith jnt7dof;\r\nwith end;\r\n"));
  // the body's own joint block is one
  TQWMBSObject third(nullptr);
  EXPECT_TRUE(third.ReadFromString("with main; version=70 ;\r\nwith body1; name=\"B\"; \r\nwith jnt6dof;\r\nwith end;\r\n"));
}

// the drag chain over general joints of sliding coordinates:
// base -> A (two coordinates) -> B (one)
TEST_F(BodiesTest, DragChainAndTreeQueries) {
  const bool madeBase = !BaseBody;
  if (madeBase) BaseBody = std::make_unique<TBody>(nullptr);
  TQWMBSObject model(nullptr);
  TBody& a = AddBody(model, "A");
  TBody& b = AddBody(model, "B");
  std::vector<TET*> coordinates;  // j1: 0 and 1, j2: 2
  auto slider = [&](TBody* b1, TBody* b2, int32_t count) {
    auto j = std::make_unique<TJoint>(&model);
    j->SetElementType(jkComm);
    j->SetBody1(b1);
    j->SetBody2(b2);
    for (int32_t i = 0; i < count; ++i) {
      TET* et = j->GeneralData()->AppendET(etTV);
      et->SetAxis(i == 0 ? TVector3{1, 0, 0} : TVector3{0, 1, 0});
      et->SetCoord0(static_cast<double>(coordinates.size() + 1));
      coordinates.push_back(et);
    }
    TJoint* p = j.get();
    model.JointList.Add(std::move(j));
    return p;
  };
  TJoint& j1 = *slider(BaseBody.get(), &a, 2);
  TJoint& j2 = *slider(&a, &b, 1);
  j1.CanCut = false;
  j2.CanCut = false;
  auto values = [&] {
    std::vector<double> v;
    for (TET* et : coordinates) v.push_back(et->Coord0());
    return v;
  };
  ASSERT_EQ(values(), (std::vector<double>{1, 2, 3}));
  a.AdjustedJoint = &j1;
  b.AdjustedJoint = &j2;
  b.ConnectedJoints = {&j2};

  EXPECT_EQ(b.PrevBody(), &a);
  EXPECT_EQ(a.PrevBody(), BaseBody.get());
  EXPECT_TRUE(a.IsKinematicAncestorOf(&b));
  EXPECT_FALSE(b.IsKinematicAncestorOf(&a));
  EXPECT_EQ(b.IsFixedTo(), nullptr);

  b.GetCoorList(&b, false);
  ASSERT_TRUE(b.CoorList && b.JntList);
  EXPECT_EQ(b.CoorList->size(), 3u);
  EXPECT_EQ(*b.JntList, (std::vector<TBasicElement*>{&j2, &j1}));
  b.CoorList.reset();
  b.JntList.reset();
  b.GetCoorList(&b, true);  // the first joint with coordinates only
  EXPECT_EQ(b.CoorList->size(), 1u);
  b.CoorList.reset();
  b.JntList.reset();

  // the values at the start of the drag come back
  b.UNDrag({10, 20, 30}, {0, 0, 0});
  EXPECT_EQ(values(), (std::vector<double>{20, 30, 10}));  // in chain order: j2 first
  EXPECT_TRUE(b.GetDragStartValues().empty());
  EXPECT_FALSE(b.CoorList);
  // more stored values than coordinates: nothing is restored
  b.SetDragStartValues({1, 1, 1, 1});
  b.CancelNearestPosition();
  EXPECT_EQ(values(), (std::vector<double>{20, 30, 10}));

  // the group body is the nearest body with its own joint
  EXPECT_EQ(b.GroupBody(), nullptr);
  a.CreateBodyJoint();
  EXPECT_EQ(b.GroupBody(), &a);
  EXPECT_TRUE(a.CanDrag());
  // a joint that can be cut does not join the group
  j2.CanCut = true;
  EXPECT_EQ(b.GroupBody(), nullptr);
  // a body whose own joint is cut cannot be dragged
  static_cast<TJoint*>(a.BodyJoint.get())->SetCutJoint(true);
  EXPECT_FALSE(a.CanDrag());

  a.AdjustedJoint = nullptr;
  b.AdjustedJoint = nullptr;
  b.ConnectedJoints.clear();
  model.JointList.Clear();
  if (madeBase) BaseBody.reset();
}

TEST_F(BodiesTest, OwnerChangeReachesDataAndPoints) {
  TQWMBSObject m1(nullptr), m2(nullptr);
  TBody b(&m1);
  auto p = std::make_unique<TQW3DVector>(&m1);
  b.Vectors.Add(std::move(p));
  b.SetElOwner(&m2);
  EXPECT_EQ(b.BodyData->fElOwner, &m2);
  EXPECT_EQ(b.Vectors[0]->fElOwner, &m2);
  EXPECT_EQ(b.OrientedPoints[0]->fElOwner, &m2);
}

// a copy of a body with its own joint (an undo record, the copy command)
// stands where the body stands, not at the point it was once dropped at
TEST_F(BodiesTest, ACopiedFreeBodyStandsWhereTheBodyStands) {
  const bool madeBase = !BaseBody;
  if (madeBase) BaseBody = std::make_unique<TBody>(nullptr);
  {
    TQWMBSObject model(nullptr);
    TBody& b = AddBody(model, "B");
    ASSERT_TRUE(b.ReadFromString("name=\"B\"; jointbody=true; x=-0.5; y=0.4; z=0.25; angz=30; m=1;"));
    b.SetElementPoint({7, 8, 9});
    b.SetPosition({-0.5, 0.4, 0.25});
    std::unique_ptr<TBasicElement> copy = MakeElementCopy(&b, &model);
    auto* c = dynamic_cast<TBody*>(copy.get());
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->BodyJoint);
    for (int32_t k = 1; k <= 3; ++k) {
      EXPECT_NEAR(c->Position(k), b.Position(k), 1e-12);
      for (int32_t m = 1; m <= 3; ++m) EXPECT_NEAR(c->Orientation(k, m), b.Orientation(k, m), 1e-12);
    }
    EXPECT_NEAR(c->Position(1), -0.5, 1e-12);
    EXPECT_EQ(c->GetElementPoint()[0], 7);
  }
  if (madeBase) BaseBody.reset();
}

// the three expressions in one text: each set alone leaves the others, at any length
TEST(TCoordTexts, SetAndRead) {
  TCoordTexts c;
  EXPECT_EQ(c, (std::array<std::string, 3>{"", "", ""}));
  c = {"1", "b*2", "-3"};
  const std::string longText(40, 'x');
  c.Set(1, longText);
  EXPECT_EQ(c, (std::array<std::string, 3>{"1", longText, "-3"}));
  c.Set(0, "");
  c.Set(2, "z+1");
  EXPECT_EQ(c, (std::array<std::string, 3>{"", longText, "z+1"}));
  c.Set(1, "y");
  EXPECT_EQ(c[0], "");
  EXPECT_EQ(c[1], "y");
  EXPECT_EQ(c[2], "z+1");
  c.Set(2, c.View(1));  // a text of its own
  EXPECT_EQ(c.Array(), (std::array<std::string, 3>{"", "y", "y"}));
  EXPECT_THROW(c.Set(3, "a"), std::out_of_range);
  EXPECT_THROW(c.View(3), std::out_of_range);
}

// set in turn from empty texts, as a list reader does: later texts that are
// still empty stay empty, and a text taken from the texts themselves (when
// the string must grow for it) arrives whole
TEST(TCoordTexts, SetInTurnFromEmpty) {
  const std::string longText(40, 'x');
  TCoordTexts c;
  c.Set(1, "y");
  EXPECT_EQ(c.Array(), (std::array<std::string, 3>{"", "y", ""}));
  c.Set(0, "ab");
  c.Set(2, "");
  EXPECT_EQ(c.Array(), (std::array<std::string, 3>{"ab", "y", ""}));
  TCoordTexts d;
  d.Set(0, longText);
  d.Set(1, d.View(0));
  d.Set(2, d.View(1).substr(0, 20));
  EXPECT_EQ(d.Array(), (std::array<std::string, 3>{longText, longText, std::string(20, 'x')}));
  EXPECT_THROW(d.Set(3, "a"), std::out_of_range);
  EXPECT_EQ(d.Array(), (std::array<std::string, 3>{longText, longText, std::string(20, 'x')}));
}

// Random changes against plain strings, for three texts (a point's), five
// (a point read from a list) and seven (a body's mass and tensor): texts
// that cross the length kept in the object itself, in either direction,
// parts of the texts themselves, leading texts set at once, copies and moves
// all read back what the strings hold.
template <size_t N>
void CheckTextArrayAgainstStrings(uint32_t seed) {
  std::mt19937 random(seed);
  auto pick = [&random](size_t n) { return static_cast<size_t>(random() % n); };
  TTextArray<N> texts;
  std::array<std::string, N> oracle;
  for (int step = 0; step < 4000; ++step) {
    const size_t i = pick(N);
    switch (pick(7)) {
      case 5: {
        // a fresh array whose first texts are set at once (a point read
        // from a list): every length that fits in place and some beyond it
        TTextArray<N> fresh;
        std::array<std::string, N> given;
        const size_t n = pick(N + 1);
        for (size_t k = 0; k < n; ++k) {
          given[k].resize(pick(pick(3) == 0 ? 41 : 12));
          for (char& c : given[k]) c = static_cast<char>('a' + pick(26));
        }
        std::array<std::string_view, N> views;
        for (size_t k = 0; k < N; ++k) views[k] = given[k];
        fresh.SetLeading(views.data(), n);
        ASSERT_EQ(fresh.Array(), given) << "seed " << seed << " step " << step;
        texts = std::move(fresh);
        oracle = given;
        break;
      }
      case 0:
      case 1: {
        // lengths around the room in place (8 to 17 characters in all) and well beyond it
        static const size_t kLengths[] = {0, 1, 2, 3, 5, 7, 9, 13, 16, 18, 24, 40};
        std::string text(kLengths[pick(std::size(kLengths))], 'a');
        for (char& c : text) c = static_cast<char>('a' + pick(26));
        texts.Set(i, text);
        oracle[i] = text;
        break;
      }
      case 2: {
        // a part of another text of the array
        const std::string_view from = texts.View(pick(N));
        const size_t at = from.empty() ? 0 : pick(from.size());
        const std::string_view part = from.substr(at, pick(from.size() - at + 1));
        oracle[i] = std::string(part);
        texts.Set(i, part);
        break;
      }
      case 3: {
        TTextArray<N> copy(texts);
        texts = TTextArray<N>();
        ASSERT_EQ(texts, (std::array<std::string, N>{}));
        texts = std::move(copy);
        break;
      }
      case 4: {
        const TTextArray<N> copy = texts;
        ASSERT_TRUE(copy == texts);
        texts = copy;
        break;
      }
      default:
        if (pick(4) == 0) {
          texts = oracle;
        } else {
          texts.Set(i, "");
          oracle[i].clear();
        }
        break;
    }
    ASSERT_EQ(texts.Array(), oracle) << "seed " << seed << " step " << step;
  }
}

TEST(TCoordTexts, RandomChangesReadBackAsStrings) {
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    CheckTextArrayAgainstStrings<3>(seed);
    CheckTextArrayAgainstStrings<5>(seed);
    CheckTextArrayAgainstStrings<7>(seed);
  }
}

}  // namespace
}  // namespace qw

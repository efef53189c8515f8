// Symbolic positions against Eigen: evaluation (moving-axes order R1 R2 R3,
// mirror, ro2 in the turned frame), the orientation setter round trip
// (proper, near the Cardan singularity, improper, singular), the text form,
// the change test, renaming, copying, oriented points, and the chains of
// elementary transformations (forward equals the position, forward composed
// with reverse is the identity).
#include "model/symbolic_position.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "model/bodies/points.h"
#include "model/custom_object.h"
#include "model/formula_lists.h"
#include "model/identifiers.h"
#include "model/joints/elementary_transformation.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "tests/common/test_util.h"
#include "foundation/services.h"

namespace qw {
namespace QW_UNIT {

// Checks the position class by working out each expected pose a second time with Eigen and
// comparing the two. The fixture sets up a model whose identifier k is 2; a test fills in the
// offset and angle texts and the axis numbers, then calls Refresh to turn them into an orientation
// matrix and a position vector. Eval sends the same texts through the model's identifier list, so
// the expected values follow k as well. The setter tests go the other way, from a matrix or vector
// to texts, and the chain tests multiply the returned steps with Compose.
constexpr double kPi = 3.14159265358979323846;

// TMatrix3 counts rows and columns from 1 and Eigen from 0, hence the shift; element (1,3) of the
// model's matrix is (0,2) here.
Eigen::Matrix3d ToEigen(const TMatrix3& m) {
  Eigen::Matrix3d r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r(i, j) = m(i + 1, j + 1);
  return r;
}
TMatrix3 FromEigen(const Eigen::Matrix3d& e) {
  TMatrix3 m;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m(i + 1, j + 1) = e(i, j);
  return m;
}
Eigen::Vector3d ToEigen(const TVector3& v) { return {v.x, v.y, v.z}; }
// Takes a model axis number from 1 to 3, so 3 gives (0,0,1). Callers must filter out other numbers
// first, as axis 0 would index below the vector.
Eigen::Vector3d UnitAxis(int axis) { return Eigen::Vector3d::Unit(axis - 1); }

class SymbolicPositionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadResFile(test::BinFolder() + "/qw.rsc"));
    InitModelCore();
    // The callback holds a pointer to this fixture, which lives for one test only, so TearDown has
    // to clear it.
    foundation::Services().MessageLog = [this](const std::string& l) { log.push_back(l); };
    model = std::make_unique<TQWMBSObject>(nullptr);
    // Every test starts from k = 2, which makes "k*15" an angle of 30 degrees. The refresh
    // computes the number behind the expression before a test uses it.
    model->IdentifierList->AddIdentifierExpression("k", "2", true, "");
    model->IdentifierList->RefreshNumeric();
  }
  void TearDown() override {
    foundation::Services().MessageLog = nullptr;
    // The model goes before the core it was created on, the reverse of the order in SetUp.
    model.reset();
    DoneModelCore();
    FreeResTable();
  }

  // Adds k again under the same name so that its value is replaced. Positions that use k keep
  // their old numbers until they are evaluated again.
  void SetK(const std::string& expression) {
    model->IdentifierList->AddIdentifierExpression("k", expression, true, "");
    model->IdentifierList->RefreshNumeric();
  }
  // The cases count on an empty text evaluating to 0, both here and inside the position.
  double Eval(const std::string& text) { return EvalExpression(model->IdentifierList.get(), text); }

  // the homogeneous transformation of a chain of elementary transformations
  Eigen::Affine3d Compose(const std::vector<TETDescription>& chain) {
    Eigen::Affine3d t = Eigen::Affine3d::Identity();
    for (const TETDescription& d : chain) {
      Eigen::Affine3d step = Eigen::Affine3d::Identity();
      const Eigen::Vector3d axis = ToEigen(d.Axis);
      switch (d.ETType) {
        case kETConstTranslation:
          step.translation() = Eigen::Vector3d(Eval(d.Coords(1)), Eval(d.Coords(2)), Eval(d.Coords(3)));
          break;
        case kETConstRotation:
          // Angle is a plain number in degrees and is converted here.
          step.linear() = Eigen::AngleAxisd(d.Angle * kPi / 180, axis).toRotationMatrix();
          break;
        case kETTimeRotation:
          // The expression already carries its own factor pi/180, so its value is in radians and
          // must not be converted again. With k = 2, "(k*10)*pi/180" gives about 0.349.
          step.linear() = Eigen::AngleAxisd(Eval(d.Expression), axis).toRotationMatrix();
          break;
        default:
          // Records a failure without leaving the loop; the step stays the identity and the
          // remaining items are still multiplied.
          ADD_FAILURE() << "unexpected kind " << d.ETType;
      }
      // Multiplying on the right makes each step act in the frame left by the steps before it. A
      // shift ro1, rotations with product R and a shift ro2 therefore give the translation ro1 +
      // R*ro2.
      t = t * step;
    }
    return t;
  }

  std::vector<std::string> log;
  std::unique_ptr<TQWMBSObject> model;
};

void ExpectMatrixNear(const Eigen::Matrix3d& a, const Eigen::Matrix3d& b, double tol) {
  // Compares the largest absolute difference of any element. The test is "less or equal", so a
  // tolerance of 0 demands equal numbers and is used where a value should be stored or copied
  // unchanged.
  EXPECT_LE((a - b).cwiseAbs().maxCoeff(), tol) << "\n" << a << "\nvs\n" << b;
}
void ExpectVectorNear(const Eigen::Vector3d& a, const Eigen::Vector3d& b, double tol) {
  EXPECT_LE((a - b).cwiseAbs().maxCoeff(), tol) << a.transpose() << " vs " << b.transpose();
}

TEST_F(SymbolicPositionTest, NewPositionIsPresentedUntilTheFirstRefresh) {
  TSymbolicPosition p(model.get());
  // Before the first Refresh the flags do not describe the numbers. Afterwards they tell whether
  // the position differs from zero and the orientation from the identity, so empty texts turn them
  // all off.
  EXPECT_TRUE(p.PositionPresented && p.OrientationPresented && p.Presented);
  EXPECT_EQ(p.GetMirrorAxle(), 0);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(p.Axes(i), 0);
  p.Refresh();
  EXPECT_FALSE(p.PositionPresented);
  EXPECT_FALSE(p.OrientationPresented);
  EXPECT_FALSE(p.Presented);
  ExpectVectorNear(ToEigen(p.GetPosition()), Eigen::Vector3d::Zero(), 0);
  ExpectMatrixNear(ToEigen(p.GetOrientation()), Eigen::Matrix3d::Identity(), 0);
}

TEST_F(SymbolicPositionTest, QuarterTurnAboutZCarriesRo2ToY) {
  TSymbolicPosition p(model.get());
  p.ro1(1) = "1";
  p.Axes(1) = 3;
  p.Angles(1) = "90";
  p.ro2(1) = "1";
  p.Refresh();
  // The quarter turn carries ro2 = (1,0,0) to (0,1,0), and adding ro1 = (1,0,0) gives (1,1,0).
  ExpectVectorNear(ToEigen(p.GetPosition()), {1, 1, 0}, 1e-15);
  EXPECT_TRUE(p.PositionPresented && p.OrientationPresented && p.Presented);
}

// each case: ro1, axes, angles, ro2, mirror axis
struct RefreshCase {
  // The braces in the case table fill the members in declaration order: ro1, angles, ro2, then
  // axes and mirror.
  std::array<const char*, 3> ro1, angles, ro2;
  std::array<int, 3> axes;
  int mirror;
};

TEST_F(SymbolicPositionTest, RefreshComposesAboutTheTurnedAxes) {
  // The second and third cases show that order matters. Rz(90)*Rx(90) carries (1,0,0) to (0,1,0),
  // while Rx(90)*Rz(90) carries it to (0,0,1).
  const RefreshCase cases[] = {
      {{"1", "2", "3"}, {"30", "45", "60"}, {"0.5", "-1", "2"}, {1, 2, 3}, 0},
      {{"", "", ""}, {"90", "90", ""}, {"1", "0", "0"}, {3, 1, 0}, 0},     // Rz then Rx about the new x
      {{"", "", ""}, {"90", "90", ""}, {"1", "0", "0"}, {1, 3, 0}, 0},     // the other order differs
      {{"k", "-k", "k*k"}, {"k*15", "-20", "k"}, {"k", "", "1"}, {2, 3, 2}, 0},
      {{"1", "0", "0"}, {"90", "", ""}, {"0", "1", "0"}, {0, 0, 0}, 0},    // axis 0: no rotation
      {{"", "", ""}, {"40", "", ""}, {"1", "1", "1"}, {7, 0, 0}, 0},       // an axis above 3: none
      {{"1", "", ""}, {"30", "", ""}, {"1", "2", "3"}, {3, 0, 0}, 2},      // mirror, then the rotation
      {{"", "", ""}, {"", "", ""}, {"1", "2", "3"}, {0, 0, 0}, 3},
      {{"", "", ""}, {"", "", ""}, {"1", "2", "3"}, {0, 0, 0}, 4},         // outside 1..3: no mirror
  };
  for (const RefreshCase& c : cases) {
    SCOPED_TRACE(std::string(c.angles[0]) + "/" + c.angles[1] + "/" + c.angles[2] + " mirror " +
                 std::to_string(c.mirror));
    TSymbolicPosition p(model.get());
    for (int i = 1; i <= 3; ++i) {
      p.ro1(i) = c.ro1[i - 1];
      p.ro2(i) = c.ro2[i - 1];
      p.Angles(i) = c.angles[i - 1];
      p.Axes(i) = c.axes[i - 1];
    }
    p.SetMirrorAxle(c.mirror);
    p.Refresh();

    Eigen::Matrix3d r = Eigen::Matrix3d::Identity();
    // The mirror is the leftmost factor, so it also flips the turned ro2 but leaves ro1 alone.
    // With mirror 3 and no rotation, ro2 = (1,2,3) ends at (1,2,-3).
    if (c.mirror >= 1 && c.mirror <= 3) r(c.mirror - 1, c.mirror - 1) = -1;
    for (int i = 0; i < 3; ++i)
      if (c.axes[i] >= 1 && c.axes[i] <= 3)
        r = r * Eigen::AngleAxisd(Eval(c.angles[i]) * kPi / 180, UnitAxis(c.axes[i])).toRotationMatrix();
    const Eigen::Vector3d ro1(Eval(c.ro1[0]), Eval(c.ro1[1]), Eval(c.ro1[2]));
    const Eigen::Vector3d ro2(Eval(c.ro2[0]), Eval(c.ro2[1]), Eval(c.ro2[2]));
    ExpectMatrixNear(ToEigen(p.GetOrientation()), r, 1e-14);
    ExpectVectorNear(ToEigen(p.GetPosition()), ro1 + r * ro2, 1e-13);
    // nro1 and nro2 keep the evaluated offsets as written, before any turning or mirroring, so
    // they must match exactly.
    ExpectVectorNear(ToEigen(p.nro1), ro1, 0);
    ExpectVectorNear(ToEigen(p.nro2), ro2, 0);
    // A mirror alone counts as an orientation, while axis numbers 0 and 7 and mirror number 4
    // leave the identity and so the flag off.
    EXPECT_EQ(p.OrientationPresented, !r.isIdentity(1e-12));
  }
}

TEST_F(SymbolicPositionTest, PositionWithoutModelTakesPlainNumbersOnly) {
  TSymbolicPosition p(nullptr);
  p.ro1(1) = "2.5";
  p.ro1(2) = "k";
  p.Axes(1) = 3;
  p.Angles(1) = "90";
  p.ro2(1) = "1";
  p.Refresh();
  // Without a model there is no identifier list to look k up in, so ro1 contributes 0 to y. The 1
  // comes from ro2 turned about z.
  ExpectVectorNear(ToEigen(p.GetPosition()), {2.5, 1, 0}, 1e-15);
}

TEST_F(SymbolicPositionTest, OrientationSetterDescribesTheMatrix) {
  // Eigen draws its random quaternions from std::rand, so the fixed seed keeps the rotations
  // repeatable from run to run.
  std::srand(7);
  std::vector<Eigen::Matrix3d> rotations;
  for (int n = 0; n < 20; ++n) rotations.push_back(Eigen::Quaterniond::UnitRandom().toRotationMatrix());
  // near and at the Cardan singularity (|m13| >= 0.866: the 1-2-1 angles)
  rotations.push_back(Eigen::AngleAxisd(80 * kPi / 180, Eigen::Vector3d::UnitY()).toRotationMatrix());
  // With the middle angle at 90 degrees the first and third rotations act about the same line, and
  // only their sum, 0.3 - 0.7 = -0.4, shows in the matrix. The 1-2-3 angles are then not unique.
  rotations.push_back((Eigen::AngleAxisd(0.3, Eigen::Vector3d::UnitX()) *
                       Eigen::AngleAxisd(kPi / 2, Eigen::Vector3d::UnitY()) *
                       Eigen::AngleAxisd(-0.7, Eigen::Vector3d::UnitZ()))
                          .toRotationMatrix());
  rotations.push_back(Eigen::AngleAxisd(-kPi / 2, Eigen::Vector3d::UnitY()).toRotationMatrix());
  for (size_t n = 0; n < rotations.size(); ++n) {
    SCOPED_TRACE("rotation " + std::to_string(n));
    const Eigen::Matrix3d& m = rotations[n];
    TSymbolicPosition p(model.get());
    p.SetOrientation(FromEigen(m));
    // The setter keeps the given matrix unchanged. This has to be read before Refresh, which
    // rebuilds the orientation from the angle texts and their limited digits.
    ExpectMatrixNear(ToEigen(p.GetOrientation()), m, 0);
    EXPECT_EQ(p.GetMirrorAxle(), 0);
    // Eigen's (0,2) is m13, the sine of the middle angle in the 1-2-3 order. At 0.866 or more,
    // |m11| is at most about 0.5, so the middle angle of the 1-2-1 order stays well away from its
    // own singularity at 0 and 180 degrees.
    const bool second = std::fabs(m(0, 2)) >= 0.866;
    EXPECT_EQ(p.Axes(3), second ? 1 : 3);
    // the texts alone give the matrix back
    p.Refresh();
    ExpectMatrixNear(ToEigen(p.GetOrientation()), m, 1e-10);
  }
}

TEST_F(SymbolicPositionTest, ImproperMatrixTakesTheMirrorOut) {
  const Eigen::Matrix3d r = (Eigen::AngleAxisd(0.4, Eigen::Vector3d(1, 2, 3).normalized())).toRotationMatrix();
  for (int preset : {0, 1, 3}) {
    SCOPED_TRACE("mirror " + std::to_string(preset));
    Eigen::Matrix3d mirror = Eigen::Matrix3d::Identity();
    // A mirror axis set beforehand is kept; with none set, the setter is expected to choose axis
    // 2.
    const int axis = preset == 0 ? 2 : preset;
    mirror(axis - 1, axis - 1) = -1;
    // The determinant is -1, which no product of rotations can reach. The mirror stands on the
    // left, as in Refresh, so taking it out leaves the pure rotation for the angles.
    const Eigen::Matrix3d m = mirror * r;
    TSymbolicPosition p(model.get());
    p.SetMirrorAxle(preset);
    p.SetOrientation(FromEigen(m));
    EXPECT_EQ(p.GetMirrorAxle(), axis);
    p.Refresh();
    ExpectMatrixNear(ToEigen(p.GetOrientation()), m, 1e-10);
  }
}

TEST_F(SymbolicPositionTest, IdentityAndSingularMatricesGiveZeroAngles) {
  TSymbolicPosition p(model.get());
  TMatrix3 m;
  p.SetOrientation(Mat3Identity(m));
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(p.Axes(i), i);
    EXPECT_EQ(p.Angles(i), "0");
  }
  EXPECT_EQ(p.GetMirrorAxle(), 0);

  // determinant 0: the matrix is kept, the texts describe the identity
  TSymbolicPosition q(model.get());
  // The zero at (3,3) makes the matrix singular, so it is neither a rotation nor a mirrored one
  // and has no angles to extract.
  m = {{1, 0, 0, 0, 1, 0, 0, 0, 0}};
  q.SetOrientation(m);
  EXPECT_EQ(q.GetOrientation()(3, 3), 0.0);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(q.Angles(i), "0");
  EXPECT_EQ(q.GetMirrorAxle(), 0);
}

TEST_F(SymbolicPositionTest, PositionSetterWritesRo1AndClearsRo2) {
  TSymbolicPosition p(model.get());
  p.ro2(2) = "5";
  p.Axes(1) = 3;
  p.Angles(1) = "90";
  // ro2 has to be emptied here, or the next Refresh would add it again: the old "5" along y,
  // turned 90 degrees about z, would shift the result by -5 in x.
  p.SetPosition({1.5, -2, 1.0 / 3});
  EXPECT_EQ(p.ro1(1), "1.5");
  EXPECT_EQ(p.ro1(2), "-2");
  // The text carries 12 significant digits, while the stored number keeps the full value of 1/3
  // until a Refresh reads the text.
  EXPECT_EQ(p.ro1(3), "0.333333333333");
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(p.ro2(i), "");
  EXPECT_EQ(p.Angles(1), "90");
  EXPECT_EQ(p.Axes(1), 3);
  ExpectVectorNear(ToEigen(p.GetPosition()), {1.5, -2, 1.0 / 3}, 0);
  ExpectVectorNear(ToEigen(p.nro2), Eigen::Vector3d::Zero(), 0);
}

TEST_F(SymbolicPositionTest, TextFormWritesPFormsAndReadsBothForms) {
  TSymbolicPosition p(model.get());
  int32_t err = 0;
  struct Statement {
    const char* key;
    const char* value;
  };
  const Statement statements[] = {{"mirroraxle", "1"}, {"ro1x", "1"}, {"p1z", "k"},  {"p2y", "2"},
                                  {"axis1", "3"},      {"axis3", "-1"}, {"angle1", "90"}, {"angle3", "k"}};
  // The result says whether the key belongs to a position; trouble with the value is reported
  // through err instead.
  for (const Statement& s : statements) EXPECT_TRUE(p.ReadParameter(s.key, s.value, err)) << s.key;
  EXPECT_EQ(err, 0);
  // the owner's keys are the owner's
  EXPECT_FALSE(p.ReadParameter("name", "\"x\"", err));
  EXPECT_FALSE(p.ReadParameter("axis4", "1", err));
  EXPECT_FALSE(p.ReadParameter("p3x", "1", err));
  EXPECT_EQ(p.GetName(), "NoName");

  std::vector<std::string> lines;
  p.Save(lines);
  ASSERT_EQ(lines.size(), 1u);
  // If one component of an offset is set, all three are written, the empty ones with nothing after
  // the equals sign. Axis 2 and angle 2 were never set and are left out, and the axis given as -1
  // comes back as 1.
  EXPECT_EQ(lines[0], "  mirroraxle=1; p1x=1; p1y=; p1z=k; p2x=; p2y=2; p2z=; axis1=3; axis3=1; angle1=90; angle3=k; ");

  // the "ro" forms read alike
  TSymbolicPosition a(model.get()), b(model.get());
  for (const char* axis : {"x", "y", "z"}) {
    EXPECT_TRUE(a.ReadParameter(std::string("ro1") + axis, "k+1", err));
    EXPECT_TRUE(b.ReadParameter(std::string("p1") + axis, "k+1", err));
    EXPECT_TRUE(a.ReadParameter(std::string("ro2") + axis, "3", err));
    EXPECT_TRUE(b.ReadParameter(std::string("p2") + axis, "3", err));
  }
  std::vector<std::string> la, lb;
  a.Save(la);
  b.Save(lb);
  EXPECT_EQ(la, lb);
  EXPECT_EQ(la.back(), "  p1x=k+1; p1y=k+1; p1z=k+1; p2x=3; p2y=3; p2z=3; ");

  // what Save writes reads back into the same texts
  TSymbolicPosition c(model.get());
  const std::string line = lines[0];
  size_t pos = 0;
  // Splits the line into key and value at "=" and ";". The blank after the last semicolon leaves
  // nothing to find, which ends the loop.
  while ((pos = line.find_first_not_of(' ', pos)) != std::string::npos) {
    const size_t eq = line.find('=', pos), end = line.find(';', pos);
    // Without this stop a missing semicolon would make end + 1 wrap round to 0 and the loop start
    // again from the beginning.
    ASSERT_NE(end, std::string::npos);
    EXPECT_TRUE(c.ReadParameter(line.substr(pos, eq - pos), line.substr(eq + 1, end - eq - 1), err));
    pos = end + 1;
  }
  std::vector<std::string> again;
  c.Save(again);
  EXPECT_EQ(again, lines);
}

TEST_F(SymbolicPositionTest, RefusedExpressionIsReportedAndKept) {
  TSymbolicPosition p(model.get());
  int32_t err = 0;
  // The key is recognised, so the result is true even though the expression is refused; only err
  // tells the two apart.
  EXPECT_TRUE(p.ReadParameter("angle2", "sin(t)", err));
  EXPECT_NE(err, 0);
  EXPECT_EQ(p.Angles(2), "sin(t)");
  // Cleared before each read, so that an error left from the previous one cannot satisfy the next
  // check.
  err = 0;
  EXPECT_TRUE(p.ReadParameter("p2x", "2*(k", err));
  EXPECT_NE(err, 0);
  EXPECT_EQ(p.ro2(1), "2*(k");
  // a bad axis number sets the error flag
  err = 0;
  EXPECT_TRUE(p.ReadParameter("axis2", "y", err));
  EXPECT_NE(err, 0);
}

TEST_F(SymbolicPositionTest, ChangeTestFollowsIdentifierValues) {
  TSymbolicPosition p(model.get());
  p.Axes(1) = 3;
  p.Angles(1) = "k*10";
  p.ro1(1) = "1";
  p.Refresh();
  // Refresh has just stored the numbers for the current texts, so there is no difference yet.
  EXPECT_FALSE(p.GetModified());
  SetK("3");
  // The angle goes from 20 to 30 degrees while the position stays put, so the orientation alone
  // triggers this. The call also stores the new numbers, which is why the next one returns false.
  EXPECT_TRUE(p.GetModified());
  EXPECT_FALSE(p.GetModified());
  // a position change alone counts too
  p.ro1(2) = "1e-6";
  EXPECT_TRUE(p.GetModified());
  // This moves the value by only 1e-16, which counts as no change, unlike the step from 0 to 1e-6
  // above.
  p.ro1(2) = "1.0000000001e-6";
  EXPECT_FALSE(p.GetModified());
}

TEST_F(SymbolicPositionTest, ReplaceIdentRenamesWholeNamesInAllTexts) {
  TSymbolicPosition p(model.get());
  p.ro1(1) = "K+kk";
  p.ro2(3) = "2*k";
  p.Angles(2) = "k*k";
  p.Angles(3) = "sin(kk)";
  // The count is of occurrences, not of texts: one in ro1, one in ro2 and two in "k*k". "K"
  // matches regardless of case, while kk is another name.
  EXPECT_EQ(p.ReplaceIdent("k", "len"), 4);
  EXPECT_EQ(p.ro1(1), "len+kk");
  EXPECT_EQ(p.ro2(3), "2*len");
  EXPECT_EQ(p.Angles(2), "len*len");
  EXPECT_EQ(p.Angles(3), "sin(kk)");
}

TEST_F(SymbolicPositionTest, ElAssignCopiesTextsNotMirrorNorName) {
  TSymbolicPosition src(model.get());
  src.SetName("Source");
  src.ro1(1) = "1";
  src.ro2(2) = "k";
  src.Axes(1) = 3;
  src.Angles(1) = "90";
  src.SetMirrorAxle(2);
  TSymbolicPosition dst(model.get());
  dst.ElAssign(&src, false);
  EXPECT_EQ(dst.ro1(1), "1");
  EXPECT_EQ(dst.ro2(2), "k");
  EXPECT_EQ(dst.Axes(1), 3);
  EXPECT_EQ(dst.Angles(1), "90");
  // Needs its own check: the turned offset (-2,0,0) has no y part, so a copied mirror about axis 2
  // would not show in the position.
  EXPECT_EQ(dst.GetMirrorAxle(), 0);
  EXPECT_EQ(dst.GetName(), "NoName");
  // refreshed: ro2 = (0, 2, 0) turned a quarter about z
  ExpectVectorNear(ToEigen(dst.GetPosition()), {1 - 2, 0, 0}, 1e-15);
}

TEST_F(SymbolicPositionTest, OrientedPointCarriesOrientationAndRo1) {
  TSymbolicPosition p(model.get());
  p.ro1(1) = "k";
  p.ro1(3) = "4";
  p.ro2(1) = "9";
  p.Axes(1) = 1;
  p.Angles(1) = "30";
  p.Refresh();
  // The caller owns the point. It receives the texts of ro1, not their values, and nothing of ro2:
  // the point lies at (2,0,4), while the position itself is at (11,0,4).
  std::unique_ptr<TQW3dOrientedPoint> point = p.GetQWOrientedPoint();
  ASSERT_TRUE(point);
  EXPECT_EQ(point->GetElOwner(), model.get());
  ExpectMatrixNear(ToEigen(point->Orientation), ToEigen(p.GetOrientation()), 0);
  EXPECT_EQ(point->GetCoordExpression(1), "k");
  EXPECT_EQ(point->GetCoordExpression(2), "");
  EXPECT_EQ(point->GetCoordExpression(3), "4");

  TSymbolicPosition q(model.get());
  q.ro2(1) = "5";
  const Eigen::Matrix3d m = Eigen::AngleAxisd(0.5, Eigen::Vector3d::UnitZ()).toRotationMatrix();
  point->Orientation = FromEigen(m);
  point->SetCoordExpression(2, "7");
  // Replaces the ro1 texts and the orientation but leaves ro2 as it was, so the "5" still takes
  // part in the next Refresh.
  q.SetQWOrientedPoint(*point);
  EXPECT_EQ(q.ro1(1), "k");
  EXPECT_EQ(q.ro1(2), "7");
  EXPECT_EQ(q.ro2(1), "5");
  q.Refresh();
  ExpectMatrixNear(ToEigen(q.GetOrientation()), m, 1e-10);
}

TEST_F(SymbolicPositionTest, ForwardChainIsThePositionAndReverseItsInverse) {
  struct ChainCase {
    // Filled in the order ro1, angles, ro2, axes, like the refresh cases but without a mirror,
    // which the chain does not carry.
    std::array<const char*, 3> ro1, angles, ro2;
    std::array<int, 3> axes;
  };
  const ChainCase cases[] = {
      {{"1", "2", "3"}, {"30", "-45", "60"}, {"0.5", "-1", "2"}, {1, 2, 3}},
      {{"k", "", "-k"}, {"k*15", "90", "k"}, {"", "k*2", ""}, {3, 1, 3}},
      {{"", "", ""}, {"", "", ""}, {"", "", ""}, {1, 2, 3}},
      {{"1", "", ""}, {"10", "20", "30"}, {"", "", "1"}, {2, 2, 2}},
  };
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(std::string(c.angles[0]) + "/" + c.angles[1] + "/" + c.angles[2]);
    TSymbolicPosition p(model.get());
    for (int i = 1; i <= 3; ++i) {
      p.ro1(i) = c.ro1[i - 1];
      p.ro2(i) = c.ro2[i - 1];
      p.Angles(i) = c.angles[i - 1];
      p.Axes(i) = c.axes[i - 1];
    }
    p.Refresh();
    const std::vector<TETDescription> forward = p.GetETDescriptions(false);
    const std::vector<TETDescription> reverse = p.GetETDescriptions(true);
    // The chain has five items even when all texts are empty, so an item can be found by its
    // index.
    ASSERT_EQ(forward.size(), 5u);
    ASSERT_EQ(reverse.size(), 5u);
    const Eigen::Affine3d f = Compose(forward), r = Compose(reverse);
    ExpectMatrixNear(f.linear(), ToEigen(p.GetOrientation()), 1e-13);
    ExpectVectorNear(f.translation(), ToEigen(p.GetPosition()), 1e-13);
    // Holds because the reverse chain has the items in opposite order with each one negated, so
    // neighbours cancel from the middle outwards.
    const Eigen::Affine3d both = f * r;
    ExpectMatrixNear(both.linear(), Eigen::Matrix3d::Identity(), 1e-13);
    ExpectVectorNear(both.translation(), Eigen::Vector3d::Zero(), 1e-13);
    // Checks the product from the other side. Only the translation is left to test, since a square
    // matrix that inverts the rotation on one side does so on both.
    const Eigen::Affine3d back = r * f;
    ExpectVectorNear(back.translation(), Eigen::Vector3d::Zero(), 1e-13);
  }
}

TEST_F(SymbolicPositionTest, ChainItemsAndTheirTexts) {
  TSymbolicPosition p(model.get());
  p.ro1(1) = "2";
  p.ro1(2) = "k";
  p.ro2(3) = "-1.5";
  p.Axes(1) = 2;
  p.Angles(1) = "30";
  p.Axes(2) = 3;
  p.Angles(2) = "k*10";
  p.Axes(3) = 0;  // no axis: still a rotation, about x
  p.Angles(3) = "90";
  p.SetMirrorAxle(1);  // no part in the chain

  const std::vector<TETDescription> f = p.GetETDescriptions(false);
  ASSERT_EQ(f.size(), 5u);
  EXPECT_EQ(f[0].ETType, kETConstTranslation);
  EXPECT_EQ(f[0].Coords(1), "2");
  EXPECT_EQ(f[0].Coords(2), "k");
  EXPECT_EQ(f[0].Coords(3), "");
  EXPECT_EQ(f[1].ETType, kETConstRotation);
  // A plain number becomes a constant rotation in degrees, and a text with an identifier becomes a
  // time rotation that keeps its expression.
  EXPECT_EQ(f[1].Angle, 30);
  ExpectVectorNear(ToEigen(f[1].Axis), {0, 1, 0}, 0);
  EXPECT_EQ(f[2].ETType, kETTimeRotation);
  EXPECT_EQ(f[2].Expression, "(k*10)*pi/180");
  ExpectVectorNear(ToEigen(f[2].Axis), {0, 0, 1}, 0);
  EXPECT_EQ(f[3].ETType, kETConstRotation);
  EXPECT_EQ(f[3].Angle, 90);
  ExpectVectorNear(ToEigen(f[3].Axis), {1, 0, 0}, 0);
  EXPECT_EQ(f[4].Coords(3), "-1.5");

  const std::vector<TETDescription> r = p.GetETDescriptions(true);
  ASSERT_EQ(r.size(), 5u);
  // The reverse chain starts with the negated ro2. A plain number is negated as a number, so
  // "-1.5" becomes "1.5" without a double sign.
  EXPECT_EQ(r[0].Coords(3), "1.5");
  // an empty text stays empty (0) when negated
  EXPECT_EQ(r[0].Coords(1), "");
  EXPECT_EQ(r[1].Angle, -90);
  EXPECT_EQ(r[2].Expression, "-(k*10)*pi/180");
  EXPECT_EQ(r[3].Angle, -30);
  EXPECT_EQ(r[4].Coords(1), "-2");
  // An expression is put in brackets before the minus sign, so that the sign applies to the whole
  // of a sum.
  EXPECT_EQ(r[4].Coords(2), "-(k)");

  // an empty angle is a constant rotation by 0
  TSymbolicPosition e(model.get());
  const std::vector<TETDescription> ec = e.GetETDescriptions(true);
  EXPECT_EQ(ec[1].ETType, kETConstRotation);
  EXPECT_EQ(ec[1].Angle, 0);
}

TEST_F(SymbolicPositionTest, ETListIsMadeOfTheModelsTransformations) {
  // no start-up is needed: the chain is made of joint transformations
  TSymbolicPosition p(model.get());
  // Only the middle angle depends on an identifier; the two empty ones remain constant rotations,
  // which gives the mixed kinds expected at the end.
  p.Angles(2) = "k";
  std::unique_ptr<TOOList<TBasicElement>> list = p.GetETList(false);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->Count(), 5);
  EXPECT_TRUE(list->FObjectOriented);
  std::vector<int32_t> kinds;
  for (int32_t i = 0; i < list->Count(); ++i) {
    auto* et = dynamic_cast<TET*>((*list)[i]);
    ASSERT_NE(et, nullptr);
    EXPECT_EQ(et->GetElOwner(), model.get());
    kinds.push_back(et->GetETType());
  }
  EXPECT_EQ(kinds, (std::vector<int32_t>{kETConstTranslation, kETConstRotation, kETTimeRotation,
                                         kETConstRotation, kETConstTranslation}));
}

}  // namespace
}  // namespace qw

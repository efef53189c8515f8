// Run-time vector force: expressions of the time turned from the reference
// body's frame, and a table file interpolated at given times, including
// times before the table starts, a jump (two equal successive times), the
// time going back over several intervals and the end of the table; and a
// load from the task library at a point, given in a reference frame.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <filesystem>
#include <memory>

#include "foundation/app_globals.h"
#include "model/bodies/body.h"
#include "model/forces/vector_force.h"
#include "simulation/forces/law_context.h"
#include "simulation/forces/external_forces.h"
#include "simulation/forces/vector_elements.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem_base.h"
#include "simulation/task_interface.h"
#include "tests/model/edit_test_util.h"
#include "tests/simulation/sim_test_util.h"
#include "simulation/run/run_data.h"

namespace qw::testing_sim {
namespace QW_UNIT {

namespace fs = std::filesystem;

TMatrix3 Q(const Eigen::Matrix3d& m) {
  TMatrix3 r{};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) r(i, j) = m(i - 1, j - 1);
  return r;
}
Eigen::Vector3d E(const TVector3& v) { return {v.x, v.y, v.z}; }

// a run-time body at a given place (rotation body to inertial)
class TPlacedBody : public TSimCustomBody {
 public:
  TPlacedBody(const Eigen::Vector3d& r, const Eigen::Matrix3d& a) : TSimCustomBody(nullptr) {
    fRi0 = {r.x(), r.y(), r.z()};
    fAi0 = Q(Eigen::Matrix3d(a.transpose()));
  }
};

class VectorElements : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    savedFolder = ObjectsFolder;
    savedName = CurrentObjectName;
    ObjectsFolder = dir.path;
    CurrentObjectName = "model";
    fs::create_directories(fs::path(dir.path) / "model");
    model = std::make_unique<TQWMBSObject>(nullptr);
    a = &test::AddBody(*model, "A");
    b = &test::AddBody(*model, "B");
  }
  void TearDown() override {
    CurrentTime = 0;
    ObjectsFolder = savedFolder;
    CurrentObjectName = savedName;
    model.reset();
    SimTest::TearDown();
  }
  void Bind(TSimAFrc& f) {
    f.SimBody1 = &b1;
    f.SimBody2 = &b2;
    f.ibody1 = 1;
    f.ibody2 = 2;
    f.fEnabled = true;
  }
  // the load on body 2 at the time t
  void At(TSimAFrc& f, double t, Eigen::Vector3d& force, Eigen::Vector3d& moment) {
    b1.ClearAppliedForces();
    b2.ClearAppliedForces();
    CurrentTime = t;
    f.Compute(OwnRunData());
    force = E(b2.applForce);
    moment = E(f.Moments[1]);
  }

  test::TempDir dir{"qwsimafrc"};
  std::string savedFolder, savedName;
  std::unique_ptr<TQWMBSObject> model;
  TBody *a = nullptr, *b = nullptr;
  TPlacedBody b1{{0.5, 0, 0}, Eigen::AngleAxisd(0.4, Eigen::Vector3d::UnitZ()).toRotationMatrix()};
  TPlacedBody b2{{0, 1, 0}, Eigen::Matrix3d::Identity()};
};

TEST_F(VectorElements, TableAtGivenTimes) {
  // fx and mz; a jump at t = 2
  test::WriteFile((fs::path(dir.path) / "model" / "table.txt").string(),
                  "% t fx mz\n1 10 1\n2 20 2\n2 40 4\n3 60 6\n");
  TAFrc& v = test::AddLink<TAFrc>(*model, model->AFrcList, "V", a, b);
  int32_t error = 0;
  ASSERT_TRUE(v.ReadParameter("afrctype", "file", error));
  ASSERT_TRUE(v.ReadParameter("filename", "table.txt", error));
  ASSERT_TRUE(v.ReadParameter("forcecomponents", "fxmz", error));
  TSimAFrc f(&v);
  EXPECT_FALSE(f.GetStiff());
  f.SetStiff(true);
  EXPECT_FALSE(f.GetStiff());
  EXPECT_EQ(f.TMax, 3.0);
  Bind(f);
  struct TCase {
    double t, fx, mz;
  };
  const TCase cases[] = {
      {0.5, 10, 1},     // before the table: its first values
      {1.5, 15, 1.5},   //
      {1.999, 19.99, 1.999},
      {2.0, 40, 4},     // at the jump: the value after it
      {2.5, 50, 5},     //
      {1.25, 12.5, 1.25},  // back over two intervals
      {2.75, 55, 5.5},  //
      {3.0, 0, 0},      // the end of the table
      {7.0, 0, 0},
  };
  for (const TCase& c : cases) {
    Eigen::Vector3d force, moment;
    At(f, c.t, force, moment);
    EXPECT_NEAR(force.x(), c.fx, 1e-9) << c.t;
    EXPECT_NEAR(force.y(), 0, 1e-12) << c.t;
    EXPECT_NEAR(moment.z(), c.mz, 1e-9) << c.t;
    // the reaction on body 1
    EXPECT_NEAR(E(b1.applForce).x(), -c.fx, 1e-9) << c.t;
  }
  // a new run searches from the start
  f.fOnSimulationStarts(OwnRunData());
  EXPECT_EQ(f.PosIndex, 0);
}

TEST_F(VectorElements, TableWithOneTimeAppliesNothing) {
  test::WriteFile((fs::path(dir.path) / "model" / "one.txt").string(), "0 5\n");
  TAFrc& v = test::AddLink<TAFrc>(*model, model->AFrcList, "V", a, b);
  int32_t error = 0;
  v.ReadParameter("afrctype", "file", error);
  v.ReadParameter("filename", "one.txt", error);
  v.ReadParameter("forcecomponents", "fx", error);
  TSimAFrc f(&v);
  EXPECT_EQ(f.TMax, -2.0);
  Bind(f);
  Eigen::Vector3d force, moment;
  At(f, 0, force, moment);
  EXPECT_EQ(force.norm(), 0);
}

TEST_F(VectorElements, ExpressionsInTheReferenceFrame) {
  TAFrc& v = test::AddLink<TAFrc>(*model, model->AFrcList, "V", a, b);
  v.Force = {"2*t", "", "", "", "", "t"};
  TSimAFrc f(&v);
  Bind(f);
  Eigen::Vector3d force, moment;
  // without a reference body: inertial components
  At(f, 1.5, force, moment);
  EXPECT_NEAR((force - Eigen::Vector3d(3, 0, 0)).norm(), 0, 1e-12);
  EXPECT_NEAR(moment.z(), 1.5, 1e-12);
  // in body 1's frame
  f.BodyRef = &b1;
  f.iBodyRef = 1;
  At(f, 1.5, force, moment);
  const Eigen::Matrix3d a1 = Eigen::AngleAxisd(0.4, Eigen::Vector3d::UnitZ()).toRotationMatrix();
  EXPECT_NEAR((force - a1 * Eigen::Vector3d(3, 0, 0)).norm(), 0, 1e-12);
  // nothing at t = 0: no load, no moment
  At(f, 0, force, moment);
  EXPECT_EQ(force.norm(), 0);
  EXPECT_EQ(moment.norm(), 0);
  EXPECT_FALSE(b2.afrcPresented);
}

// a subsystem whose task library gives one load for the predicted state
class TLoadedSubsystem : public TSimGeneralSubsystem {
 public:
  TLoadedSubsystem() : TSimGeneralSubsystem(nullptr) {
    for (TSimVector& v : IntegrSet.pred_) v.assign(1, 0.0);
    for (TSimVector& v : xss) v.assign(1, 0.0);
  }
  void Refresh(TRunData&) override {}
  void SingleStepEnd(TRunData&) override {}
};

// force (x, 2x, 3x) and moment (0, 0, -x) of the first predicted coordinate x
void LoadOfTheState(Coordin* f, Coordin* t, VectRPtr x, VectRPtr, QWInteger, QWInteger) {
  for (int i = 0; i < 3; ++i) (*f)[i] = (i + 1) * x[0];
  (*t)[0] = (*t)[1] = 0.0;
  (*t)[2] = -x[0];
}

// the library's load at body 2's point, turned from the reference frame; the
// two bodies' loads balance (forces and moments about the origin)
TEST_F(VectorElements, ExternalLoadAtAPointInTheReferenceFrame) {
  TLoadedSubsystem sub;
  sub.ssAllProc.DoExtFrc = &LoadOfTheState;
  OwnRunData().State.SimSubsystems.assign(1, &sub);
  TSimExternalGeneralFrc f(nullptr, nullptr);
  f.SimBody1 = &b1;
  f.SimBody2 = &b2;
  f.ibody1 = 1;
  f.ibody2 = 2;
  f.fEnabled = true;
  f.LocalPoints[1] = {0.2, -0.1, 0.3};
  const Eigen::Matrix3d a1 = Eigen::AngleAxisd(0.4, Eigen::Vector3d::UnitZ()).toRotationMatrix();
  const Eigen::Vector3d r1(0.5, 0, 0), r2(0, 1, 0), p2(0.2, -0.1, 0.3);
  struct Case {
    const char* name;
    TSimCustomBody* ref;
    Eigen::Matrix3d turn;  // reference frame to inertial
  };
  for (const Case& c : {Case{"subsystem frame", nullptr, Eigen::Matrix3d::Identity()}, Case{"body 1's frame", &b1, a1}}) {
    f.SimBodyRef = c.ref;
    f.ibodyref = c.ref ? 1 : 0;
    sub.IntegrSet.pred_[0][0] = 2.0;
    b1.ClearAppliedForces();
    b2.ClearAppliedForces();
    f.Compute(OwnRunData());
    const Eigen::Vector3d F = c.turn * Eigen::Vector3d(2, 4, 6), M = c.turn * Eigen::Vector3d(0, 0, -2);
    EXPECT_NEAR((E(f.Force) - F).norm(), 0, 1e-12) << c.name;
    EXPECT_NEAR((E(f.Moment) - M).norm(), 0, 1e-12) << c.name;
    EXPECT_NEAR((E(f.Point) - (r2 + p2)).norm(), 0, 1e-12) << c.name;
    EXPECT_NEAR((E(b2.applForce) - F).norm(), 0, 1e-12) << c.name;
    EXPECT_NEAR((E(b1.applForce) + F).norm(), 0, 1e-12) << c.name;
    // body moments in body axes about the body's origin, seen in inertial axes about the origin
    const Eigen::Vector3d m2 = r2.cross(F) + E(b2.applMoment);  // body 2 is not turned
    const Eigen::Vector3d m1 = r1.cross(-F) + a1 * E(b1.applMoment);
    EXPECT_NEAR((m2 - ((r2 + p2).cross(F) + M)).norm(), 0, 1e-12) << c.name;
    EXPECT_NEAR((m1 + m2).norm(), 0, 1e-12) << c.name;
  }
  // no load: nothing applied, no moment kept
  sub.IntegrSet.pred_[0][0] = 0.0;
  b1.ClearAppliedForces();
  b2.ClearAppliedForces();
  f.Compute(OwnRunData());
  EXPECT_EQ(E(f.Moment).norm(), 0);
  EXPECT_FALSE(b2.afrcPresented);
  EXPECT_FALSE(b1.afrcPresented);
  OwnRunData().State.SimSubsystems.clear();
}

}  // namespace
}  // namespace qw::testing_sim

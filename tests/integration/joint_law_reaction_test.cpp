// The reactions of joints whose coordinates carry force laws, in whole runs
// of model folders opened the program's way: a body hung from the base on a
// joint whose slide sits 1 m off the base's origin, started at rest at its
// static equilibrium, so that it stays there, and the same hanger under a
// carriage on a rail. The oracle is the statics of the
// body worked by hand: gravity, the laws' loads and the joint's constraint
// reaction balance. The reaction reported at every output point is the
// constraint's alone (the laws' loads are the laws' own outputs), at the joint
// point, in global axes.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "foundation/vector3.h"
#include "integration/services.h"
#include "simulation/output_values.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_joint.h"
#include "simulation/sim_subsystem.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace QW_UNIT {

using Eigen::Vector3d;

constexpr double kG = 9.81;
constexpr double kMass = 2.0;
// the weight of the body
constexpr double kW = kMass * kG;

Vector3d E(const TVector3& v) { return {v.x, v.y, v.z}; }

// a linear law on a coordinate: preload f0, stiffness k
std::string Law(const std::string& name, double f0, double k) {
  return "  with scalarforce; name=\"" + name + "\"; type=linear; \n    f0=" + Num(f0) + "; k=" + Num(k) +
         "; l0=0; d=0; q=0; w=0; a=0; \n";
}
// a slide along (ex, ey, 0) on a spring of stiffness k, at the stretch where it
// carries the load along its axis
std::string Slide(double ex, double ey, double load, double k = 100.0) {
  return "  with et; type=tv; ex=" + Num(ex) + "; ey=" + Num(ey) + "; ez=0; coord0=" + Num(-load / k) + "; \n" +
         Law("Slide", 0.0, k);
}
// a turn about z at angle 0 whose law carries the given torque there
std::string Turn(double torque) {
  return "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \n" + Law("Turn", torque, 5.0);
}

// the body of mass kMass, its centre at (rcx, 0, 0) in its own axes, on a
// joint from the base whose first transformation moves 1 m along x; gravity -y
std::string Model(double rcx, const std::string& transformations) {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n"
         "with body1; name=\"Body\"; \n  m=" + Num(kMass) +
         "; ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; izz=0.3; rcx=" + Num(rcx) + "; rcy=0; rcz=0; \n"
         "with joint1; name=\"Hanger\"; type=comm; bd1=\"Base0\"; bd2=\"Body\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tc; ex=1; ey=0; ez=0; \n" + transformations + "with end;\n";
}

struct Hanger {
  const char* name;
  std::string model;
  std::vector<double> rest;  // the coordinates it stays at (metres, radians)
  Vector3d point;            // the joint point
  // on the base, global axes, about the joint point: the constraint's reaction,
  // and the loads of the laws
  Vector3d force, moment, lawForce, lawMoment;
};

std::vector<Hanger> Hangers() {
  const double r = std::sqrt(0.5);
  const double s = -kW / 100.0, st = -kW * r / 100.0;
  return {
      // the spring carries the weight along the line through the centre:
      // nothing is left to the constraint
      {"SlideOffTheOrigin", Model(0.0, Slide(0, 1, kW)), {s}, {1, s, 0}, {0, 0, 0}, {0, 0, 0}, {0, -kW, 0}, {0, 0, 0}},
      // the slide at 45 degrees carries the weight's part along it, the
      // constraint the part across it; every line passes through the centre
      {"TiltedSlide",
       Model(0.0, Slide(1, 1, kW * r)),
       {st},
       {1 + st * r, st * r, 0},
       {kW / 2, -kW / 2, 0},
       {0, 0, 0},
       {-kW / 2, -kW / 2, 0},
       {0, 0, 0}},
      // the centre 0.5 m beside the slide: the constraint holds the weight's
      // moment about the slide
      {"CentreBesideTheSlide",
       Model(0.5, Slide(0, 1, kW)),
       {s},
       {1, s, 0},
       {0, 0, 0},
       {0, 0, -0.5 * kW},
       {0, -kW, 0},
       {0, 0, 0}},
      // two coordinates, a slide and then a turn at the body's origin, each with
      // its law: the turn's law holds the moment, the constraint nothing
      {"SlideThenTurn",
       Model(0.5, Slide(0, 1, kW) + Turn(0.5 * kW)),
       {s, 0},
       {1, s, 0},
       {0, 0, 0},
       {0, 0, 0},
       {0, -kW, 0},
       {0, 0, -0.5 * kW}},
      // a turn at (1, 0, 0) and then a slide: the same loads about the turn's axis
      {"TurnThenSlide",
       Model(0.5, Turn(0.5 * kW) + Slide(0, 1, kW)),
       {0, s},
       {1, 0, 0},
       {0, 0, 0},
       {0, 0, 0},
       {0, -kW, 0},
       {0, 0, -0.5 * kW}},
  };
}

void PrintTo(const Hanger& c, std::ostream* os) { *os << c.name; }

// what the outputs read of one joint
struct JointReading {
  Vector3d point, force, moment, lawPoint, lawForce, lawMoment;
};
struct Sample {
  double t;
  std::vector<double> x;
  std::vector<JointReading> joints;
};

// the 1-based number of the run-time joint of that name
int32_t JointNumber(const std::string& name) {
  TSimSubsystem* s = OwnRunData().State.SubsystemAsSim(1);
  for (int32_t k = 0; s && k < s->SimJointList.Count(); ++k)
    if (TSimJoint* J = s->SimJointList.GetItem(k); J && J->fJoint && J->fJoint->GetName() == name) return k + 1;
  return 0;
}

// the coordinates and what the outputs read of the joints at every output point
void Listen(std::vector<Sample>& samples, std::vector<int32_t> joints) {
  integration::Services().RunEventListener = [&samples, joints](int32_t code) {
    TSimSubsystem* s = OwnRunData().State.SubsystemAsSim(1);
    if (code != 50 || !s) return;
    Sample x{CurrentTime, {}, {}};
    for (int32_t k = 1; k <= s->fVarCount; ++k) x.x.push_back(s->X(k));
    for (int32_t j : joints) {
      JointReading r;
      TVector3 p, v;
      GetJointVectors(j, 1, 1, p, v, 0);
      r.point = E(p);
      r.force = E(v);
      GetJointVectors(j, 1, 1, p, v, 1);
      r.moment = E(v);
      GetJointReactionVectors(j, 1, 1, p, v, 0);
      r.lawPoint = E(p);
      r.lawForce = E(v);
      GetJointReactionVectors(j, 1, 1, p, v, 1);
      r.lawMoment = E(v);
      x.joints.push_back(r);
    }
    samples.push_back(x);
  };
}

// one joint's readings against the statics worked by hand
void ExpectReading(const Sample& x, const JointReading& r, const Vector3d& point, const Vector3d& force,
                   const Vector3d& moment, const Vector3d& lawForce, const Vector3d& lawMoment, double tol) {
  EXPECT_NEAR((r.point - point).norm(), 0, 1e-8) << "t " << x.t << ": " << r.point.transpose();
  EXPECT_NEAR((r.force - force).norm(), 0, tol) << "t " << x.t << ": " << r.force.transpose();
  EXPECT_NEAR((r.moment - moment).norm(), 0, tol) << "t " << x.t << ": " << r.moment.transpose();
  EXPECT_NEAR((r.lawPoint - point).norm(), 0, 1e-8) << "t " << x.t << ": " << r.lawPoint.transpose();
  EXPECT_NEAR((r.lawForce - lawForce).norm(), 0, tol) << "t " << x.t << ": " << r.lawForce.transpose();
  EXPECT_NEAR((r.lawMoment - lawMoment).norm(), 0, tol) << "t " << x.t << ": " << r.lawMoment.transpose();
}

class JointLawReaction : public JacobianCaseRunTest<Hanger> {
 protected:
  std::vector<Sample> samples;
};

TEST_P(JointLawReaction, TheConstraintCarriesWhatTheLawsLeave) {
  const Hanger& c = Case();
  OpenWithControlFile(c.model, "  acc_and_reaction=true;");
  ASSERT_EQ(OwnRunData().State.SimSubsystems.size(), 1u);
  ASSERT_EQ(OwnRunData().State.SubsystemAsSim(1)->fVarCount, static_cast<int32_t>(c.rest.size()));
  Listen(samples, {1});
  EXPECT_EQ(Run(0.5, 0.1), 0) << Log();
  // the initial state and five output points
  ASSERT_EQ(samples.size(), 6u);
  EXPECT_NEAR(samples.back().t, 0.5, 1e-9);
  const double tol = 1e-6 * kW;
  for (const Sample& x : samples) {
    // at rest where it started: the statics hold
    for (size_t k = 0; k < c.rest.size(); ++k) EXPECT_NEAR(x.x[k], c.rest[k], 1e-8) << "t " << x.t << " coordinate " << k;
    // (the run tells of its initial state before it computes its reactions)
    if (x.t == 0.0) continue;
    const JointReading& r = x.joints[0];
    ExpectReading(x, r, c.point, c.force, c.moment, c.lawForce, c.lawMoment, tol);
    // the base takes the laws' loads and the reaction, and they hold the weight
    EXPECT_NEAR((r.force + r.lawForce - Vector3d(0, -kW, 0)).norm(), 0, tol) << "t " << x.t;
  }
}

INSTANTIATE_TEST_SUITE_P(Hangers, JointLawReaction, ::testing::Combine(::testing::ValuesIn(Hangers()), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Hanger, bool>>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + JacobianName(std::get<1>(info.param));
                         });

// a carriage on a level rail, turned 90 degrees about z so that its own x
// points up, and the body hung from it on the sprung slide 1 m along the
// carriage's y (global -x): the hanger's constraint carries nothing, the rail
// the weight of both and the moment of the body's weight about its point
class JointLawChain : public JacobianRunTest {
 protected:
  std::vector<Sample> samples;
};

TEST_P(JointLawChain, TheRailCarriesTheWeightsAndTheHangerNothing) {
  const double mA = 3.0, k = 100.0, s = -kW / k;
  const std::string text =
      "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n"
      "with body1; name=\"Carriage\"; \n  m=" + Num(mA) + "; ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; izz=0.3; rcx=0; rcy=0; rcz=0; \n"
      "with body1; name=\"Body\"; \n  m=" + Num(kMass) + "; ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; izz=0.3; rcx=0; rcy=0; rcz=0; \n"
      "with joint1; name=\"Rail\"; type=comm; bd1=\"Base0\"; bd2=\"Carriage\"; \n"
      "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
      "  with et; type=rc; ex=0; ey=0; ez=1; coord0=90; \n"
      "  with et; type=tv; ex=0; ey=1; ez=0; coord0=0; \n"
      "with joint1; name=\"Hanger\"; type=comm; bd1=\"Carriage\"; bd2=\"Body\"; \n"
      "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
      "  with et; type=tc; ex=0; ey=1; ez=0; \n" + Slide(1, 0, kW, k) + "with end;\n";
  OpenWithControlFile(text, "  acc_and_reaction=true;");
  ASSERT_EQ(OwnRunData().State.SimSubsystems.size(), 1u);
  const int32_t rail = JointNumber("Rail"), hanger = JointNumber("Hanger");
  ASSERT_GT(rail, 0);
  ASSERT_GT(hanger, 0);
  Listen(samples, {rail, hanger});
  EXPECT_EQ(Run(0.5, 0.1), 0) << Log();
  ASSERT_EQ(samples.size(), 6u);
  const double tol = 1e-6 * kW;
  const Vector3d zero(0, 0, 0);
  for (const Sample& x : samples) {
    // at rest: the rail's coordinate, then the hanger's
    ASSERT_EQ(x.x.size(), 2u);
    EXPECT_NEAR(x.x[0], 0.0, 1e-8) << "t " << x.t;
    EXPECT_NEAR(x.x[1], s, 1e-8) << "t " << x.t;
    if (x.t == 0.0) continue;
    ExpectReading(x, x.joints[0], zero, Vector3d(0, -(mA + kMass) * kG, 0), Vector3d(0, 0, kW), zero, zero, tol);
    ExpectReading(x, x.joints[1], Vector3d(-1, s, 0), zero, zero, Vector3d(0, -kW, 0), zero, tol);
  }
  EXPECT_NEAR(samples.back().t, 0.5, 1e-9);
}

QW_RUN_JACOBIAN_OFF_AND_ON(JointLawChain);

}  // namespace QW_UNIT
}  // namespace qw::testing_sim

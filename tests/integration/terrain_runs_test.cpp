// Whole runs of a sphere on a Z-surface, opened from a model folder the
// program's way: on an incline given by an expression and by the grid of an
// image's triangles it rolls without slip at 5/7 g sin(a), and at rest on a
// level terrain it sinks by m g / k.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "integration/services.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/contacts/z_contacts.h"
#include "simulation/fixed_vector.h"
#include "simulation/output_values.h"
#include "simulation/sim_subsystem.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace QW_UNIT {

constexpr double kG = 9.81;

enum class TSurfaceKind { Expression, Grid };

// a ball of mass m and radius R, free in x, z and turning about y, touching
// the surface z = h - tan(a) x of the ground
struct TTerrainBall {
  double m = 1.0, R = 0.1, tanA = 0.0, h = 0.0;
  double k = 1e5, c = 400;
  double x0 = 0.0, z0 = 0.0;
  TSurfaceKind kind = TSurfaceKind::Expression;

  // the image: the surface over [-2, 4] x [-1, 1] as a strip of triangles
  std::string Image() const {
    std::string v, f;
    const int n = 6;
    for (int i = 0; i <= n; ++i) {
      const double x = -2.0 + i;
      for (double y : {-1.0, 1.0}) v += "  " + Num(x) + "," + Num(y) + "," + Num(h - tanA * x) + ";\n";
    }
    for (int i = 0; i < n; ++i) {
      const int a = 2 * i + 1, b = a + 1, c2 = a + 2, d = a + 3;
      f += "  1," + std::to_string(a) + "," + std::to_string(c2) + "," + std::to_string(d) + ";\n";
      f += "  1," + std::to_string(a) + "," + std::to_string(d) + "," + std::to_string(b) + ";\n";
    }
    return "with go;\n  name=\"Terrain\";\n  with ge; type= POLYGON;\n  Vertices = {\n" + v + "  };\n  Faces = {\n" + f +
           "  };\n";
  }
  std::string Surface() const {
    if (kind == TSurfaceKind::Grid) return "    functiontype=polygo; polygoindex=0; \n";
    return "    functiontype=expression; z(x,y)=" + Num(h) + "-" + Num(tanA) + "*p1; \n";
  }
  std::string Text() const {
    const double I = 0.4 * m * R * R;
    // the image comes first: the contact names it by its place
    return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=-1; \n" +
           (kind == TSurfaceKind::Grid ? Image() : std::string()) + "with body1; name=\"Ball\"; \n  m=" +
           Num(m) + "; ixx=" + Num(I) + "; ixy=0; ixz=0; iyy=" + Num(I) + "; iyz=0; izz=" + Num(I) +
           "; rcx=0; rcy=0; rcz=0; \n"
           "with joint1; name=\"J\"; type=comm; bd1=\"Base0\"; bd2=\"Ball\"; \n"
           "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
           "  with et; type=tv; ex=1; ey=0; ez=0; coord0=" +
           Num(x0) + "; \n  with et; type=tv; ex=0; ey=0; ez=1; coord0=" + Num(z0) +
           "; \n  with et; type=rv; ex=0; ey=1; ez=0; coord0=0; \n"
           "  with cfrc; name=\"Touch\"; type=z_sphere; bd1=\"Ball\"; bd2=\"Base0\"; reverse=true; \n"
           "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
           "    f=0.5; f0=0.5; cstiff=" +
           Num(k) + "; cdiss=" + Num(c) +
           "; kroll=; kspin=; vstribeck=0; delta=1; dissfactor=0; vstar=0.01; \n" + Surface() +
           "  normaldirection=0;\n    zsx=0; zsy=0; zsz=0; zsr=" + Num(R) + "; \nwith end;\n";
  }
};

struct TSample {
  double t = 0.0;
  std::vector<double> x, v;
};

class TerrainRuns : public JacobianCaseRunTest<TSurfaceKind> {
 protected:
  void SetUp() override {
    ModelRunTest::SetUp();
    integration::Services().RunEventListener = [this](int32_t code) {
      TSimSubsystem* s = S();
      if (!s || code != 140) return;
      TSample k;
      k.t = CurrentTime;
      for (int32_t i = 1; i <= s->fSizeCount; ++i) {
        k.x.push_back(s->X(i));
        k.v.push_back(s->V(i));
      }
      samples.push_back(k);
    };
  }
  TSimSubsystem* S() { return OwnRunData().State.SubsystemAsSim(1); }
  const TSample& At(double t) const {
    const TSample* best = &samples.front();
    for (const TSample& s : samples)
      if (s.t <= t + 1e-12) best = &s;
    return *best;
  }
  std::vector<TSample> samples;
};

TEST_P(TerrainRuns, ASphereRollsDownAnInclineAtFiveSeventhsGSinA) {
  TTerrainBall b;
  b.kind = Case();
  b.tanA = 0.2;
  const double a = std::atan(b.tanA);
  // resting on the incline: the centre at R - delta from it along its normal
  const double delta = b.m * kG * std::cos(a) / b.k;
  b.z0 = (b.R - delta) / std::cos(a);
  ASSERT_TRUE(OpenModel(b.Text())) << Log();
  ASSERT_NE(S(), nullptr);
  ASSERT_EQ(S()->fSizeCount, 3);
  ASSERT_EQ(S()->SpherePlaneList.Count(), 1) << Log();
  EXPECT_EQ(Run(1.5, 0.01), 0) << Log();
  ASSERT_GT(samples.size(), 100u);
  // along the slope: a = 5/7 g sin(a), shared out to x and z
  const double along = 5.0 / 7.0 * kG * std::sin(a);
  const TSample &s1 = At(0.5), &s2 = At(1.5);
  const double ax = (s2.v[0] - s1.v[0]) / (s2.t - s1.t), az = (s2.v[1] - s1.v[1]) / (s2.t - s1.t);
  EXPECT_NEAR(ax, along * std::cos(a), 5e-3 * along);
  EXPECT_NEAR(az, -along * std::sin(a), 5e-3 * along);
  // without slip: the speed along the slope is R times the turning rate,
  // up to the creep of the regularised friction (vStar F / (mu N))
  const double creep = 0.01 * (2.0 / 7.0) * std::tan(a) / 0.5;
  for (const TSample* s : {&s1, &s2}) {
    const double speed = std::hypot(s->v[0], s->v[1]);
    EXPECT_NEAR(speed - b.R * s->v[2], creep, 0.2 * creep + 1e-4) << s->t;
  }
  // and it stays on the incline at the penetration the stiffness gives
  for (const TSample* s : {&s1, &s2}) {
    const double d = (s->x[1] - (b.h - b.tanA * s->x[0])) * std::cos(a);
    EXPECT_NEAR(b.R - d, delta, 0.02 * delta) << s->t;
  }
}

TEST_P(TerrainRuns, ASphereAtRestSettlesAtThePenaltysHeight) {
  TTerrainBall b;
  b.kind = Case();
  b.h = 0.05;
  b.m = 2.0;
  b.c = 600;
  b.z0 = b.h + b.R + 0.005;
  ASSERT_TRUE(OpenModel(b.Text())) << Log();
  ASSERT_NE(S(), nullptr);
  ASSERT_EQ(S()->SpherePlaneList.Count(), 1) << Log();
  EXPECT_EQ(Run(1.0, 0.01), 0) << Log();
  ASSERT_FALSE(samples.empty());
  const TSample& last = samples.back();
  const double delta = b.m * kG / b.k;
  EXPECT_NEAR(last.x[1], b.h + b.R - delta, 1e-3 * delta);
  EXPECT_NEAR(last.v[1], 0.0, 1e-6);
  EXPECT_NEAR(last.x[0], 0.0, 1e-9);
}

// a wheel of radius R (axis y) free only to move up and down, beside a step
// of height hs whose edge it touches just as its rim touches the ground
struct TStepWheel {
  double m = 10.0, R = 0.3, hs = 0.1, k = 1e5, c = 2000;
  double Edge() const { return std::sqrt(R * R - (R - hs) * (R - hs)); }
  std::string Image() const {
    const std::string xr = Num(Edge()), h = Num(hs);
    return "with go;\n  name=\"Step\";\n  with ge; type= POLYGON;\n  Vertices = {\n"
           "  -1,-1,0;\n  " + xr + ",-1,0;\n  " + xr + ",1,0;\n  -1,1,0;\n"
           "  " + xr + ",-1," + h + ";\n  " + xr + ",1," + h + ";\n  2,-1," + h + ";\n  2,1," + h + ";\n  };\n"
           "  Faces = {\n  1,1,2,3,4;\n  1,2,5,6,3;\n  1,5,7,8,6;\n  };\n";
  }
  std::string Text(double z0) const {
    const double Iy = 0.5 * m * R * R, Ix = 0.25 * m * R * R;
    return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=-1; \n" + Image() +
           "with body1; name=\"Wheel\"; \n  m=" + Num(m) + "; ixx=" + Num(Ix) + "; ixy=0; ixz=0; iyy=" + Num(Iy) +
           "; iyz=0; izz=" + Num(Ix) +
           "; rcx=0; rcy=0; rcz=0; \n"
           "with joint1; name=\"J\"; type=comm; bd1=\"Base0\"; bd2=\"Wheel\"; \n"
           "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
           "  with et; type=tv; ex=0; ey=0; ez=1; coord0=" + Num(z0) + "; \n"
           "  with cfrc; name=\"Tyre\"; type=z_circle; bd1=\"Wheel\"; bd2=\"Base0\"; reverse=true; \n"
           "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
           "    f=0.5; f0=0.5; cstiff=" + Num(k) + "; cdiss=" + Num(c) +
           "; kroll=; kspin=; vstribeck=0; delta=1; dissfactor=0; vstar=0.01; \n"
           "    functiontype=polygo; polygoindex=0; \n  normaldirection=0;\n"
           "    zsx=0; zsy=0; zsz=0; zsr=" + Num(R) + "; \n    zcircle_ex=0; zcircle_ey=1; zcircle_ez=0;\nwith end;\n";
  }
};

class WheelRuns : public JacobianRunTest {
 protected:
  TSimSubsystem* S() { return OwnRunData().State.SubsystemAsSim(1); }
};

TEST_P(WheelRuns, AWheelAgainstAStepTouchesAtTwoPointsThatCarryItsWeight) {
  TStepWheel w;
  // started a little below the height where the rim touches both
  const double d = 0.5 * w.m * kG / w.k;
  ASSERT_TRUE(OpenModel(w.Text(w.R - d))) << Log();
  ASSERT_NE(S(), nullptr);
  ASSERT_EQ(S()->SpherePlaneList.Count(), 1) << Log();
  auto* wheel = dynamic_cast<TSimZCircleContact*>(S()->SpherePlaneList[0]);
  ASSERT_NE(wheel, nullptr);
  EXPECT_EQ(wheel->fContactPointType, cptMultipointContact);
  EXPECT_EQ(Run(1.0, 0.01), 0) << Log();
  // at rest: two places, the lowest point of the rim and the edge
  ASSERT_EQ(wheel->fContactPointList.GetNumberOfEnabledPoints(), 2);
  EXPECT_EQ(wheel->Contacts, 2);
  TVector3 sum{0, 0, 0};
  std::vector<const TContactPoint*> points;
  for (int32_t i = 0; i < wheel->fContactPointList.Count(); ++i)
    if (wheel->fContactPointList[i]->Enabled()) points.push_back(wheel->fContactPointList[i]);
  ASSERT_EQ(points.size(), 2u);
  for (const TContactPoint* p : points) sum = v3::Add(sum, p->fContactForce);
  EXPECT_NEAR(sum.z, w.m * kG, 1e-3 * w.m * kG);
  // the lower point straight under the centre, the other on the edge, pushing
  // along the line from the edge to the centre
  const TContactPoint* ground = points[0]->R0.z < points[1]->R0.z ? points[0] : points[1];
  const TContactPoint* edge = ground == points[0] ? points[1] : points[0];
  EXPECT_NEAR(ground->R0.x, 0.0, 1e-3);
  EXPECT_NEAR(edge->R0.x, w.Edge(), 5e-3);
  EXPECT_NEAR(edge->R0.z, w.hs, 5e-3);
  EXPECT_NEAR(ground->fNormalForce.x, 0.0, 1e-4 * w.m * kG);
  EXPECT_LT(edge->fNormalForce.x, 0.0);
  EXPECT_NEAR(edge->fNormalForce.z / -edge->fNormalForce.x, (w.R - w.hs) / w.Edge(), 0.02);
  // at rest each presses with the stiffness times its penetration, the two
  // penetrations below the sinkage that one point alone would need
  for (const TContactPoint* p : points) {
    EXPECT_NEAR(contact::Len(p->fNormalForce), w.k * -p->Z, 1e-3 * w.m * kG);
    EXPECT_GT(-p->Z, 0.0);
    EXPECT_LT(-p->Z, w.m * kG / w.k);
  }
  // the animation's force vectors of the wheel: a normal and a friction force at each place
  TVariableFields set;
  set.v_type = 19;
  set.v_SetOfConditions = {1, 0, 0};
  set.v_SetOfInicies = {1};
  auto list = AddForcesAsVectors(set);
  std::vector<const TFixedVector*> normals;
  for (int32_t i = 0; i < list->Count(); ++i) {
    const TFixedVector* v = (*list)[i];
    if (v->Name.find("Tyre N") != std::string::npos) normals.push_back(v);
  }
  ASSERT_EQ(normals.size(), 2u);
  for (const TFixedVector* v : normals) {
    const TContactPoint* p = std::fabs(v->Point.z - ground->R0.z) < 1e-9 ? ground : edge;
    EXPECT_NEAR(v->Point.x, p->R0.x, 1e-12);
    EXPECT_NEAR(v->Vector.z, p->fNormalForce.z, 1e-9);
  }
  EXPECT_NE(normals[0]->Point.z, normals[1]->Point.z);
}

QW_RUN_JACOBIAN_OFF_AND_ON(WheelRuns);

// a disc wheel (axis y) thrown along x onto a flat terrain without turning:
// braked (no turning joint) it slides to rest at mu g; free to turn, friction
// spins it up until it rolls at v = omega R, two thirds of its start speed
struct TSlidingWheel {
  double m = 10.0, R = 0.3, mu = 0.5, k = 1e5, c = 2000, v0 = 3.0;
  bool turns = false;
  std::string Text() const {
    const double Iy = 0.5 * m * R * R, Ix = 0.25 * m * R * R;
    const double z0 = R - m * kG / k;  // resting at the penalty's sinkage
    return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=-1; \n"
           "with go;\n  name=\"Flat\";\n  with ge; type= POLYGON;\n  Vertices = {\n"
           "  -2,-1,0;\n  10,-1,0;\n  10,1,0;\n  -2,1,0;\n  };\n  Faces = {\n  1,1,2,3,4;\n  };\n"
           "with body1; name=\"Wheel\"; \n  m=" + Num(m) + "; ixx=" + Num(Ix) + "; ixy=0; ixz=0; iyy=" + Num(Iy) +
           "; iyz=0; izz=" + Num(Ix) +
           "; rcx=0; rcy=0; rcz=0; \n"
           "with joint1; name=\"J\"; type=comm; bd1=\"Base0\"; bd2=\"Wheel\"; \n"
           "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
           "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0; \n"
           "  with et; type=tv; ex=0; ey=0; ez=1; coord0=" + Num(z0) + "; \n" +
           (turns ? "  with et; type=rv; ex=0; ey=1; ez=0; coord0=0; \n" : "") +
           "  with cfrc; name=\"Tyre\"; type=z_circle; bd1=\"Wheel\"; bd2=\"Base0\"; reverse=true; \n"
           "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
           "    f=" + Num(mu) + "; f0=" + Num(mu) + "; cstiff=" + Num(k) + "; cdiss=" + Num(c) +
           "; kroll=; kspin=; vstribeck=0; delta=1; dissfactor=0; vstar=0.001; \n"
           "    functiontype=polygo; polygoindex=0; \n  normaldirection=0;\n"
           "    zsx=0; zsy=0; zsz=0; zsr=" + Num(R) + "; \n    zcircle_ex=0; zcircle_ey=1; zcircle_ez=0;\nwith end;\n";
  }
};

class SlidingWheelRuns : public TerrainRuns {};

TEST_P(SlidingWheelRuns, ABrakedWheelSlidesAtMuGAndAFreeOneEndsRollingAtTwoThirdsItsSpeed) {
  struct TCase {
    const char* name;
    bool turns, elastic, constantNormal;
  };
  const TCase cases[] = {
      {"braked, regularised friction", false, false, false},
      {"braked, grip and slip", false, true, false},
      {"braked, constant normal", false, true, true},
      {"turning, regularised friction", true, false, false},
      {"turning, grip and slip", true, true, false},
  };
  for (const TCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    samples.clear();
    TSlidingWheel w;
    w.turns = tc.turns;
    ASSERT_TRUE(OpenModel(w.Text())) << Log();
    ASSERT_NE(S(), nullptr);
    ASSERT_EQ(S()->SpherePlaneList.Count(), 1) << Log();
    auto* wheel = dynamic_cast<TSimZCircleContact*>(S()->SpherePlaneList[0]);
    ASSERT_NE(wheel, nullptr);
    ASSERT_EQ(wheel->fContactPointType, cptMultipointContact);
    wheel->ElasticTangential = tc.elastic;
    // a normal half the weight's: friction follows it, not the pressing force
    const double N = tc.constantNormal ? 0.5 * w.m * kG : w.m * kG;
    wheel->ConstantFriction = tc.constantNormal;
    wheel->ConstantNormal = 0.5 * w.m * kG;
    S()->V(1) = w.v0;
    EXPECT_EQ(Run(0.5, 0.01), 0) << Log();
    ASSERT_FALSE(samples.empty());
    const double a = w.mu * N / w.m;
    const double I = 0.5 * w.m * w.R * w.R;
    // the closed form: sliding until the contact point's velocity is zero
    const double tStop = tc.turns ? w.v0 / (a * (1 + w.m * w.R * w.R / I)) : w.v0 / a;
    for (const TSample& s : samples) {
      const double t = s.t;
      if (t < 0.02 || std::fabs(t - tStop) < 0.02) continue;
      const double te = std::min(t, tStop);
      const double v = w.v0 - a * te;
      EXPECT_NEAR(s.v[0], v, 0.01 * w.v0) << "t = " << t;
      EXPECT_NEAR(s.x[0], w.v0 * te - 0.5 * a * te * te + v * (t - te), 0.005) << "t = " << t;
      if (tc.turns) {
        EXPECT_NEAR(s.v[2], w.m * a * w.R * te / I, 0.01 * w.v0 / w.R) << "t = " << t;
        // rolling: the rim's point on the ground stands still
        if (t > tStop) {
          EXPECT_NEAR(s.v[0], s.v[2] * w.R, 2e-3 * w.v0) << "t = " << t;
        }
      }
    }
    if (tc.turns) {
      EXPECT_NEAR(samples.back().v[0], 2.0 / 3.0 * w.v0, 0.01 * w.v0);
    }
  }
}


// the wheel's constant normal is a sixth of the weight of its subsystem's
// bodies (the ground left out), a mass given by a constant included; a value
// set after the opening is what the run keeps
class ConstantNormalRuns : public ModelRunTest {
 protected:
  TSimSubsystem* S() { return OwnRunData().State.SubsystemAsSim(1); }
};

TEST_F(ConstantNormalRuns, AWheelsConstantNormalIsASixthOfItsSubsystemsWeightUntilSet) {
  TSlidingWheel w;
  w.turns = true;
  std::string text = w.Text();
  // the wheel's mass by a constant, and a rider of 2 kg turning on its hub
  const std::string main = "with main; version=70 ;\n";
  ASSERT_EQ(text.rfind(main, 0), 0u);
  text.insert(main.size(), "with const;\n  cnst=(mw# " + Num(w.m) + ");\n");
  const std::string mass = "m=" + Num(w.m) + ";";
  ASSERT_NE(text.find(mass), std::string::npos);
  text.replace(text.find(mass), mass.size(), "m=mw;");
  const std::string end = "with end;\n";
  text.replace(text.rfind(end), end.size(),
               "with body1; name=\"Rider\"; \n  m=2; ixx=0.01; ixy=0; ixz=0; iyy=0.01; iyz=0; izz=0.01; "
               "rcx=0; rcy=0; rcz=0; \n"
               "with joint1; name=\"Hub\"; type=comm; bd1=\"Wheel\"; bd2=\"Rider\"; \n"
               "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
               "  with et; type=rv; ex=0; ey=1; ez=0; coord0=0; \n" + end);
  const double weightSixth = 9.81 * (w.m + 2.0) / 6;
  for (const bool set : {false, true}) {
    SCOPED_TRACE(set ? "set after the opening" : "the default");
    ASSERT_TRUE(OpenModel(text)) << Log();
    ASSERT_NE(S(), nullptr);
    ASSERT_EQ(S()->SpherePlaneList.Count(), 1) << Log();
    auto* wheel = dynamic_cast<TSimZCircleContact*>(S()->SpherePlaneList[0]);
    ASSERT_NE(wheel, nullptr);
    if (set) wheel->ConstantNormal = 7.0;
    EXPECT_EQ(Run(0.02, 0.01), 0) << Log();
    EXPECT_NEAR(wheel->ConstantNormal, set ? 7.0 : weightSixth, 1e-12);
  }
}


std::string TerrainCaseName(const ::testing::TestParamInfo<std::tuple<TSurfaceKind, bool>>& info) {
  return std::string(std::get<0>(info.param) == TSurfaceKind::Grid ? "Grid" : "Expression") +
         JacobianName(std::get<1>(info.param));
}
INSTANTIATE_TEST_SUITE_P(Surfaces, TerrainRuns,
                         ::testing::Combine(::testing::Values(TSurfaceKind::Expression, TSurfaceKind::Grid),
                                            ::testing::Bool()),
                         TerrainCaseName);

INSTANTIATE_TEST_SUITE_P(Jacobian, SlidingWheelRuns,
                         ::testing::Combine(::testing::Values(TSurfaceKind::Grid), ::testing::Bool()),
                         TerrainCaseName);

}  // namespace QW_UNIT
}  // namespace qw::testing_sim

// Whole runs of contact models opened from their texts, with Park's method:
// a dropped sphere settles on a plane at the penetration m g / k; a sphere
// rolling with rolling resistance slows at kroll m g R / (I + m R^2); a body
// on an incline creeps below vStar while the Stribeck curve holds it and
// slides with g (sin a - f cos a) once the slope beats the static coefficient.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "integration/main_run_object.h"
#include "integration/park_step.h"
#include "integration/run_driver.h"
#include "integration/run_values.h"
#include "integration/services.h"
#include "integration/state_files.h"
#include "model/contacts/contact.h"
#include "simulation/contacts/contact_base.h"
#include "simulation/contacts/contact_results.h"
#include "simulation/forces/law_context.h"
#include "simulation/main_object.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem.h"
#include "tests/integration/model_run_fixture.h"
#include "tests/simulation/sim_test_util.h"
#include "simulation/run/run_data.h"

namespace qw::testing_sim {
namespace QW_UNIT {

constexpr double kG = 9.81;

// a ball of mass m and radius R on a chain of elementary joints (ets: the
// "with et" blocks), a sphere contact with the ground plane z = 0, gravity g
struct TBallModel {
  double m = 1.0, R = 0.1;
  double gx = 0.0, gz = -1.0;
  std::string ets;
  std::string f = "0.25", f0 = "0", cstiff = "1e5", cdiss = "500", kroll, vstribeck = "0", vstar = "0.01";

  std::string Text() const {
    const double I = 0.4 * m * R * R;
    return "with main; version=70 ;\nwith egravity; gravityx=" + Num(gx) + "; gravityy=0; gravityz=" + Num(gz) +
           "; \n"
           "with body1; name=\"Ball\"; \n  m=" +
           Num(m) + "; ixx=" + Num(I) + "; ixy=0; ixz=0; iyy=" + Num(I) + "; iyz=0; izz=" + Num(I) +
           "; rcx=0; rcy=0; rcz=0; \n"
           "with joint1; name=\"J\"; type=comm; bd1=\"Base0\"; bd2=\"Ball\"; \n"
           "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n" +
           ets +
           "  with cfrc; name=\"Touch\"; type=plane_sphere; bd1=\"Ball\"; bd2=\"Base0\"; reverse=true; \n"
           "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
           "    f=" +
           f + "; f0=" + f0 + "; cstiff=" + cstiff + "; cdiss=" + cdiss + "; kroll=" + kroll +
           "; kspin=; vstribeck=" + vstribeck + "; delta=1; dissfactor=0; vstar=" + vstar +
           "; \n"
           "    px=; py=; pz=; ex=0; ey=0; ez=1; minx=; maxx=; \n"
           "    sx=0; sy=0; sz=0; sr=" +
           Num(R) + "; \nwith end;\n";
  }
};

std::string Et(const char* type, int axis, double coord0) {
  const char* e[3] = {"ex=1; ey=0; ez=0", "ex=0; ey=1; ez=0", "ex=0; ey=0; ez=1"};
  return std::string("  with et; type=") + type + "; " + e[axis] + "; coord0=" + Num(coord0) + "; \n";
}

struct Sample {
  double t = 0.0;
  std::vector<double> x, v;
  bool found = false;  // the contact's result vectors
  TVector3 point{0, 0, 0}, force{0, 0, 0}, delta{0, 0, 0};
};

class ContactRuns : public JacobianRunTest {
 protected:
  void SetUp() override {
    ModelRunTest::SetUp();
    integration::Services().RunEventListener = [this](int32_t code) {
      if (OwnRunData().State.SimSubsystems.empty() || code != 140 || CurrentTime < IntegrationSettings.OutputStep - 1e-12) return;
      Sample s;
      s.t = CurrentTime;
      for (int32_t i = 1; i <= S()->fSizeCount; ++i) {
        s.x.push_back(S()->X(i));
        s.v.push_back(S()->V(i));
      }
      TBasicElement* element = S()->Owner && S()->Owner->CFrcList.Count() ? S()->Owner->CFrcList[0] : nullptr;
      TVector3 at;
      s.found = GetContactResultVector(OwnRunData(), element, crForce, 0, s.point, s.force) &&
                GetContactResultVector(OwnRunData(), element, crDelta, 0, at, s.delta);
      samples.push_back(s);
    };
  }
  void TearDown() override {
    ModelRunTest::TearDown();
  }
  void Open(const std::string& text, int32_t sizeCount) {
    ASSERT_TRUE(OpenModel(text)) << Log();
    ASSERT_EQ(OwnRunData().State.SimSubsystems.size(), 1u);
    ASSERT_EQ(S()->fSizeCount, sizeCount);
    ASSERT_EQ(S()->SpherePlaneList.Count(), 1);
  }
  TSimSubsystem* S() { return OwnRunData().State.SubsystemAsSim(1); }
  TSimBasicContact* Contact() { return dynamic_cast<TSimBasicContact*>(S()->SpherePlaneList[0]); }

  // the last sample at or before t
  const Sample& At(double t) const {
    const Sample* best = &samples.front();
    for (const Sample& s : samples)
      if (s.t <= t + 1e-12) best = &s;
    return *best;
  }

  std::vector<Sample> samples;
};

TEST_P(ContactRuns, ADroppedSphereSettlesAtPenetrationMgOverK) {
  TBallModel b;
  b.m = 2.0;
  b.cstiff = "1e5";
  b.cdiss = "600";
  const double k = 1e5, drop = 0.01;
  b.ets = Et("tv", 2, b.R + drop);
  Open(b.Text(), 1);
  ASSERT_NEAR(S()->X(1), b.R + drop, 1e-15);

  EXPECT_EQ(Run(1.0, 0.01), 0) << Log();
  EXPECT_NEAR(reached, 1.0, 0.01);
  ASSERT_GT(samples.size(), 50u);
  // free fall until the sphere touches: z = R + drop - g t^2 / 2
  const double touch = std::sqrt(2 * drop / kG);
  for (const Sample& s : samples)
    if (s.t < 0.9 * touch) {
      EXPECT_NEAR(s.x[0], b.R + drop - 0.5 * kG * s.t * s.t, 1e-6) << s.t;
    }
  // at rest on the plane the penetration carries the weight
  const Sample& last = samples.back();
  const double delta = b.m * kG / k;
  EXPECT_NEAR(b.R - last.x[0], delta, 1e-3 * delta);
  EXPECT_NEAR(last.v[0], 0.0, 1e-6);
  // the contact's own results: the weight through the lowest point of the sphere
  ASSERT_TRUE(last.found);
  EXPECT_NEAR(last.force.z, b.m * kG, 1e-3 * b.m * kG);
  EXPECT_NEAR(std::hypot(last.force.x, last.force.y), 0.0, 1e-9);
  EXPECT_NEAR(last.delta.x, delta, 1e-3 * delta);
  EXPECT_NEAR(last.point.z, -delta, 1e-3 * delta);
  // before the touch the contact carries nothing
  EXPECT_EQ(samples.front().force.z, 0.0);
  // it never sank deeper than the impact allows: (m g + sqrt((m g)^2 + 2 k m g h)) / k bounds it
  const double bound = (b.m * kG + std::sqrt(b.m * kG * b.m * kG + 2 * k * b.m * kG * drop)) / k;
  for (const Sample& s : samples) EXPECT_GT(s.x[0], b.R - bound) << s.t;
}

TEST_P(ContactRuns, RollingResistanceSlowsARollingSphereAtTheRateOfTheLaw) {
  TBallModel b;
  b.m = 1.0;
  b.R = 0.1;
  b.f = "0.5";
  b.f0 = "0.5";
  b.kroll = "0.002";
  b.cdiss = "400";
  const double kroll = 0.002, v0 = 1.0;
  const double delta = b.m * kG / 1e5;
  // x along the plane, z up, a turn about y: rolling along +x turns about +y
  b.ets = Et("tv", 0, 0.0) + Et("tv", 2, b.R - delta) + Et("rv", 1, 0.0);
  Open(b.Text(), 3);
  S()->V(1) = v0;
  S()->V(3) = v0 / b.R;

  EXPECT_EQ(Run(2.0, 0.01), 0) << Log();
  ASSERT_GT(samples.size(), 100u);
  // m a = F, I w' = -R F - kroll N, a = R w': a = -kroll m g R / (I + m R^2)
  const double I = 0.4 * b.m * b.R * b.R;
  const double rate = kroll * b.m * kG * b.R / (I + b.m * b.R * b.R);
  const Sample &s1 = At(0.5), &s2 = At(1.9);
  const double measured = (s1.v[0] - s2.v[0]) / (s2.t - s1.t);
  EXPECT_NEAR(measured, rate, 0.01 * rate);
  EXPECT_NEAR(s2.v[0], v0 - rate * s2.t, 0.01 * rate * s2.t);
  // it rolls: the contact point slips only by the creep the friction needs
  for (const Sample& s : {s1, s2}) EXPECT_NEAR(s.v[0] - b.R * s.v[2], 0.0, 1e-3) << s.t;
  // and it stays on the plane with its weight on it
  EXPECT_NEAR(b.R - s2.x[1], delta, 1e-2 * delta);
}

// the creep velocity at which the regularised friction holds the slope: mu(v) v / vStar = tan a
double CreepVelocity(double tanA, double f, double f0, double vs, double vStar) {
  double lo = 0.0, hi = vStar;
  for (int i = 0; i < 200; ++i) {
    const double v = 0.5 * (lo + hi);
    const double mu = f + (f0 - f) * std::exp(-(v / vs));
    (mu * v / vStar < tanA ? lo : hi) = v;
  }
  return 0.5 * (lo + hi);
}

TEST_P(ContactRuns, ABodyOnAnInclineSticksOrSlidesAsTheStribeckParametersSay) {
  const double f = 0.3, f0 = 0.6, vs = 0.1, vStar = 0.01;
  struct TCase {
    const char* name;
    double degrees;
    bool slides;
  } cases[] = {{"below the static coefficient", 20.0, false}, {"above the static coefficient", 35.0, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    samples.clear();
    const double a = c.degrees * M_PI / 180.0;
    TBallModel b;
    b.m = 1.0;
    b.gx = std::sin(a);
    b.gz = -std::cos(a);
    b.f = Num(f);
    b.f0 = Num(f0);
    b.vstribeck = Num(vs);
    b.vstar = Num(vStar);
    b.cdiss = "400";
    const double delta = b.m * kG * std::cos(a) / 1e5;
    // a sphere that cannot turn: a block's contact
    b.ets = Et("tv", 0, 0.0) + Et("tv", 2, b.R - delta);
    Open(b.Text(), 2);

    EXPECT_EQ(Run(2.0, 0.01), 0) << Log();
    ASSERT_GT(samples.size(), 100u);
    const Sample &s1 = At(1.0), &s2 = At(2.0);
    if (!c.slides) {
      // held: a creep below vStar at the speed the regularised law gives
      const double creep = CreepVelocity(std::tan(a), f, f0, vs, vStar);
      EXPECT_LT(creep, vStar);
      EXPECT_NEAR(s2.v[0], creep, 1e-3 * creep);
      EXPECT_LT(s2.x[0], 2.0 * vStar);
    } else {
      // well above the Stribeck velocity the sliding coefficient holds: a = g (sin a - f cos a)
      const double acc = kG * (std::sin(a) - f * std::cos(a));
      EXPECT_GT(s1.v[0], 20 * vs);
      EXPECT_NEAR((s2.v[0] - s1.v[0]) / (s2.t - s1.t), acc, 1e-3 * acc);
    }
    // the normal force carries the weight's normal part
    EXPECT_NEAR(b.R - s2.x[1], delta, 1e-2 * delta);
    MainObject().FreeObject(OwnRunData());
  }
}

QW_RUN_JACOBIAN_OFF_AND_ON(ContactRuns);

}  // namespace
}  // namespace qw::testing_sim

// Cams run the program's way: an eccentric disc turned at a constant rate
// about x lifts a follower that slides along z under gravity. A point, a
// roller and a flat-face follower keep to the closed form of the disc's
// lift (the roller's from the circle offset by its radius) within the
// penalty's compliance, and the contact force never pulls. Turned fast
// enough the follower leaves a one-sided profile and flies free of force;
// a two-sided profile holds it to the closed form and pulls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "integration/services.h"
#include "model/bodies/body.h"
#include "model/forces/sfrc_data.h"
#include "model/forces/sfrc_element.h"
#include "model/mbs_object.h"
#include "simulation/forces/cam_follower.h"
#include "simulation/run/run_data.h"
#include "simulation/sim_subsystem.h"
#include "tests/foundation/contour_test_util.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace QW_UNIT {

constexpr double kG = 9.81;

struct TCamCase {
  TPistonType Follower;
  double Radius;    // the roller's
  double Omega;     // the cam's rate
  bool Unilateral;
};

struct TCamSample {
  double t, z, N;
};

class CamRun : public ModelRunTest {
 protected:
  void SetUp() override {
    ModelRunTest::SetUp();
    integration::Services().RunEventListener = [this](int32_t code) {
      TSimSubsystem* s = OwnRunData().State.SubsystemAsSim(1);
      if (code != 50 || !s || s->CamList.Count() == 0) return;
      auto* cam = static_cast<TSimCam*>(s->CamList[0]);
      samples.push_back({CurrentTime, s->X(1), cam->NormalValue});
    };
  }
  // the disc (centre at e on the cam's z axis, radius R0) on a body turned
  // about x at omega, the follower's body on a slide along z
  std::string Model(const TCamCase& c, double z0) {
    const std::string text =
        "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=-1; \n" + ImageText() +
        "with body1; name=\"Cam\"; " + std::string(image != kNoImage ? "igrobj=1; " : "") + "\n  m=1; ixx=0.01; ixy=0; ixz=0; iyy=0.01; iyz=0; izz=0.01; rcx=0; rcy=0; rcz=0; \n"
        "with body2; name=\"Follower\"; \n  m=" + Num(m) +
        "; ixx=0.01; ixy=0; ixz=0; iyy=0.01; iyz=0; izz=0.01; rcx=0; rcy=0; rcz=0; \n"
        "with joint1; name=\"Drive\"; type=comm; bd1=\"Base0\"; bd2=\"Cam\"; \n"
        "  with et; type=rt; ex=1; ey=0; ez=0; functiontype=expression; function=" + Num(c.Omega) + "*t; \n"
        "with joint2; name=\"Guide\"; type=comm; bd1=\"Base0\"; bd2=\"Follower\"; \n"
        "  with et; type=tv; ex=0; ey=0; ez=1; coord0=" + Num(z0) + "; \nwith end;\n";
    TQWMBSObject model(nullptr);
    EXPECT_TRUE(model.ReadFromString(Crlf(text))) << Log();
    auto force = std::make_unique<TSpecialFrc>(&model);
    force->SetElementType(SpecialForceKindIndex(sfrcCam));
    force->SetName("Cam1");
    force->SetBody1(model.BodyList[0]);
    force->SetBody2(model.BodyList[1]);
    for (int32_t k = 1; k <= 3; ++k) {
      force->SetPointExpression(1, k, "0");
      force->SetPointExpression(2, k, "0");
    }
    auto* cam = dynamic_cast<TCamForce*>(force->SFrcData.get());
    EXPECT_TRUE(cam);
    if (!cam) return {};
    cam->SetPistonType(c.Follower);
    cam->SetRadius(Num(c.Radius));
    cam->Normal[0] = {1.0, 0.0, 0.0};
    cam->Normal[1] = {0.0, 0.0, 1.0};
    cam->SetCamAngle(0);
    cam->f = "0";
    cam->cStiffness = Num(k);
    cam->cDamping = Num(damping);
    cam->Unilateral = c.Unilateral;
    cam->CamProfile->Clear();
    if (image == kNoImage) {
      cam->CamProfileFromBodyGo = false;
      test::AddV<TLine>(*cam->CamProfile, 0.0, e);
      test::AddV<TCircle>(*cam->CamProfile, R0, e);
    } else {
      // the disc of the cam body's image, its second profile element
      cam->CamProfileFromBodyGo = true;
      cam->SetProfileIndex(image == kImageDisc ? 1 : 2);
    }
    model.SFrcList.Add(std::move(force));
    return model.SaveToString();
  }
  // the follower's height on the profile at the cam's angle th
  double Closed(const TCamCase& c, double th) const {
    const double s = e * std::sin(th);
    if (c.Follower == pistonPlane) return e * std::cos(th) + R0;
    const double R = R0 + (c.Follower == pistonRoller ? c.Radius : 0.0);
    return e * std::cos(th) + std::sqrt(R * R - s * s);
  }
  std::vector<TCamSample> RunCase(const TCamCase& c, double end) {
    samples.clear();
    EXPECT_TRUE(OpenModel(Model(c, Closed(c, 0.0) - m * kG / k))) << Log();
    TSimSubsystem* s = OwnRunData().State.SubsystemAsSim(1);
    EXPECT_TRUE(s && s->CamList.Count() == 1);
    if (s && s->CamList.Count() == 1) {
      EXPECT_EQ(static_cast<TSimCam*>(s->CamList[0])->ProfileFromImage, image == kImageDisc);
    }
    EXPECT_EQ(Run(end, 0.005), 0) << Log();
    EXPECT_NEAR(reached, end, 1e-9);
    MainObject().FreeObject(OwnRunData());
    return samples;
  }

  // the cam body's image: a bar and the disc (an ellipse of equal axes, its
  // axis turned onto the cam's, its centre e off it), both of which can
  // serve as a profile
  std::string ImageText() const {
    if (image == kNoImage) return {};
    return "with images;\n"
           "object;\n  name = \"CamImage\";\n"
           "bar;\n  box = 0.01, 0.01, 0.01; shift = 0, 0, -0.5;\n"
           "ellipse;\n  a = " + Num(R0) + "; b = " + Num(R0) + "; roty = 90; shift = 0, 0, " + Num(e) + ";\n"
           "end;\n";
  }
  enum { kNoImage, kImageDisc, kImageMissing };
  int32_t image = kNoImage;
  double e = 0.02, R0 = 0.1, m = 1.0, k = 1e6, damping = 2e3;
  std::vector<TCamSample> samples;
};

TEST_F(CamRun, FollowersKeepToTheDiscsClosedFormAndNeverPull) {
  const TCamCase cases[] = {
      {pistonPoint, 0.0, 3.0, true},
      {pistonRoller, 0.03, 3.0, true},
      {pistonPlane, 0.0, 3.0, true},
  };
  for (const TCamCase& c : cases) {
    SCOPED_TRACE(c.Follower);
    const std::vector<TCamSample> run = RunCase(c, 2.5);
    ASSERT_GE(run.size(), 400u);
    double worst = 0.0, largest = 0.0, smallest = 1e9;
    for (const TCamSample& p : run) {
      // the spring's compression carries the contact force
      worst = std::max(worst, std::fabs(p.z - (Closed(c, c.Omega * p.t) - p.N / k)));
      largest = std::max(largest, p.N);
      smallest = std::min(smallest, p.N);
    }
    // the disc's lift reaches the follower: the force follows the disc's acceleration
    EXPECT_GT(largest, m * kG) << "the force carries the follower up";
    EXPECT_GT(smallest, 0.0) << "the follower stays on the disc";
    EXPECT_LT(largest, m * (kG + e * c.Omega * c.Omega) * 1.05);
    EXPECT_LT(worst, 2e-6) << "the follower off the closed form beyond the compliance";
  }
}

// the disc taken from the cam body's image moves each follower as the disc
// of the cam's own profile does; a cam naming an element the image lacks has
// no profile and the model is refused at opening
TEST_F(CamRun, ADiscFromTheBodysImageLiftsAsTheCamsOwnDisc) {
  const TCamCase cases[] = {
      {pistonPoint, 0.0, 3.0, true},
      {pistonRoller, 0.03, 3.0, true},
      {pistonPlane, 0.0, 3.0, true},
  };
  for (const TCamCase& c : cases) {
    SCOPED_TRACE(c.Follower);
    image = kNoImage;
    const std::vector<TCamSample> own = RunCase(c, 1.0);
    image = kImageDisc;
    const std::vector<TCamSample> run = RunCase(c, 1.0);
    ASSERT_GE(run.size(), 150u);
    ASSERT_EQ(run.size(), own.size());
    double worst = 0.0, apart = 0.0, smallest = 1e9;
    for (size_t i = 0; i < run.size(); ++i) {
      const TCamSample& p = run[i];
      worst = std::max(worst, std::fabs(p.z - (Closed(c, c.Omega * p.t) - p.N / k)));
      apart = std::max(apart, std::fabs(p.z - own[i].z));
      smallest = std::min(smallest, p.N);
    }
    EXPECT_GT(smallest, 0.0) << "the follower stays on the disc";
    EXPECT_LT(worst, 2e-6) << "the follower off the closed form beyond the compliance";
    EXPECT_LT(apart, 1e-8) << "against the cam's own disc";
  }
  image = kImageMissing;
  TCamCase c{pistonPoint, 0.0, 3.0, true};
  EXPECT_FALSE(OpenModel(Model(c, Closed(c, 0.0)))) << "a cam without a profile";
  EXPECT_NE(Log().find("cannot be opened for simulation"), std::string::npos) << Log();
  image = kNoImage;
}

TEST_F(CamRun, AFollowerThrownOffAOneSidedDiscFliesAndATwoSidedDiscHoldsIt) {
  // the disc's acceleration e omega^2 is twice gravity: the follower cannot stay on
  const double omega = std::sqrt(2.0 * kG / e);
  for (bool unilateral : {true, false}) {
    SCOPED_TRACE(unilateral ? "one-sided" : "two-sided");
    const TCamCase c{pistonPoint, 0.0, omega, unilateral};
    const std::vector<TCamSample> run = RunCase(c, 1.0);
    ASSERT_GE(run.size(), 150u);
    double worst = 0.0, highest = 0.0, smallest = 1e9;
    int32_t free = 0;
    for (const TCamSample& p : run) {
      const double off = p.z - Closed(c, omega * p.t);
      worst = std::max(worst, std::fabs(off + p.N / k));
      highest = std::max(highest, off);
      smallest = std::min(smallest, p.N);
      if (p.N == 0.0) ++free;
    }
    if (unilateral) {
      EXPECT_GE(smallest, 0.0) << "a one-sided disc never pulls";
      EXPECT_GT(free, 10) << "the follower flies";
      EXPECT_GT(highest, 1e-3) << "the follower lifts off the disc";
    } else {
      EXPECT_LT(smallest, 0.0) << "a two-sided disc pulls the follower back";
      EXPECT_LT(worst, 5e-6) << "held to the closed form";
    }
  }
}

}  // namespace QW_UNIT
}  // namespace qw::testing_sim

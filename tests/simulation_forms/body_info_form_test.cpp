// The information window of a picked body in a run made the program's way:
// a double pendulum opened from its model folder and run to a time. The
// window shows the run's inertia data and kinematic state, and the observer
// point typed into it gets the position, velocity and acceleration of the
// rigid-body formulas, computed here from the joint angles and rates.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <cmath>
#include <string>

#include "model/bodies/body.h"
#include "model/mbs_object.h"
#include "simulation/forms/body_info_form.h"
#include "simulation/sim_body.h"
#include "simulation/sim_subsystem_base.h"
#include "tests/foundation/forms/gui_test_util.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace bodyinfo {
namespace {

constexpr double kL1 = 0.9, kM2 = 1.5;

// two links on revolute joints about z, gravity along -y; the second joint
// at x = kL1 on the first link (a constant shift before the turn), the
// second link's centre at x = 0.4, turned by 30 degrees at the start
std::string DoublePendulum() {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n"
         "with body1; name=\"B1\"; \n  m=2; ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; izz=0.15; rcx=0.45; "
         "rcy=0; rcz=0; \n"
         "with body2; name=\"B2\"; \n  m=" + Num(kM2) + "; ixx=0.05; ixy=0.01; ixz=0; iyy=0.07; iyz=0; izz=0.08; "
         "rcx=0.4; rcy=0; rcz=0; \n"
         "with joint1; name=\"J1\"; type=comm; bd1=\"Base0\"; bd2=\"B1\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \n"
         "with joint2; name=\"J2\"; type=comm; bd1=\"B1\"; bd2=\"B2\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tc; ex=" + Num(kL1) + "; ey=0; ez=0; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=30; \nwith end;\n";
}

double Shown(const TBodyInfoForm& f, const char* name) {
  return f.findChild<QLineEdit*>(name)->text().toDouble();
}

class BodyInfoWindow : public ModelRunTest {
 protected:
  void SetUp() override {
    test::GuiApp();
    ModelRunTest::SetUp();
  }
  // the values the window shows, read while it is open
  struct TSeen {
    bool full = false, accelerationsShown = false;
    double mass = 0, ixy = 0, iz = 0, x0[3]{}, v0[3]{}, om[3]{}, ro[3]{}, rov[3]{}, roa[3]{}, vc[3]{};
  };
  TSeen Show(TBody* b, double rho[3]) {
    TSeen s;
    test::OnNextModal([&](QWidget* w) {
      auto* f = qobject_cast<TBodyInfoForm*>(w);
      ASSERT_TRUE(f);
      s.full = f->Mode() == infmFull;
      s.accelerationsShown = f->pcKinematics->isTabVisible(f->pcKinematics->indexOf(f->tsAccelerations));
      s.mass = Shown(*f, "edMass");
      s.ixy = Shown(*f, "edIxy");
      s.iz = Shown(*f, "edIz");
      const char* names[][3] = {{"edR0x", "edR0y", "edR0z"}, {"edV0x", "edV0y", "edV0z"},
                                {"edOmx", "edOmy", "edOmz"}, {"edVcx", "edVcy", "edVcz"}};
      for (int k = 0; k < 3; ++k) {
        s.x0[k] = Shown(*f, names[0][k]);
        s.v0[k] = Shown(*f, names[1][k]);
        s.om[k] = Shown(*f, names[2][k]);
        s.vc[k] = Shown(*f, names[3][k]);
      }
      // the observer point typed as a person types it, Enter computes
      f->pcMain->setCurrentWidget(f->tsKinematics);
      f->pcKinematics->setCurrentWidget(f->tsObserevr);
      const char* in[] = {"ceRox", "ceRoy", "ceRoz"};
      for (int k = 0; k < 3; ++k) {
        QLineEdit* e = f->findChild<QLineEdit*>(in[k]);
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, QString::number(rho[k], 'g', 17));
        QTest::keyClick(e, Qt::Key_Return);
      }
      const char* out[][3] = {{"edRo0x", "edRo0y", "edRo0z"}, {"edRoVx", "edRoVy", "edRoVz"},
                              {"edRoAx", "edRoAy", "edRoAz"}};
      for (int k = 0; k < 3; ++k) {
        s.ro[k] = Shown(*f, out[0][k]);
        s.rov[k] = Shown(*f, out[1][k]);
        s.roa[k] = Shown(*f, out[2][k]);
      }
      QTest::mouseClick(f->Button1, Qt::LeftButton);
    });
    ShowBodyInfo(nullptr, OwnRunData(), b);
    return s;
  }
};

TEST_F(BodyInfoWindow, APickedLinkShowsTheRunsStateAndTheObserverFollowsTheRigidBodyFormulas) {
  ASSERT_TRUE(OpenModel(DoublePendulum())) << Log();
  TBody* b2 = MainObject().SimModel->GetBodyByName("B2");
  ASSERT_TRUE(b2);
  TSimGeneralSubsystem* sub = OwnRunData().State.GeneralSubsystem(1);
  ASSERT_TRUE(sub);
  double rho[3] = {0.7, -0.2, 0.1};

  // at model time 0: short mode, no accelerations
  {
    const TSeen s = Show(b2, rho);
    EXPECT_FALSE(s.full);
    EXPECT_FALSE(s.accelerationsShown);
    EXPECT_EQ(s.mass, kM2);
    EXPECT_EQ(s.ixy, 0.01);
    EXPECT_EQ(s.iz, 0.08);
    // at rest: the joint at x = kL1, the observer turned by the second angle
    const double c = std::cos(M_PI / 6), sn = std::sin(M_PI / 6);
    EXPECT_NEAR(s.x0[0], kL1, 1e-7);
    EXPECT_NEAR(s.ro[0], kL1 + c * rho[0] - sn * rho[1], 1e-7);
    EXPECT_NEAR(s.ro[1], sn * rho[0] + c * rho[1], 1e-7);
    EXPECT_NEAR(s.ro[2], rho[2], 1e-7);
    for (double v : s.rov) EXPECT_NEAR(v, 0.0, 1e-7);
  }

  // run to 0.4 s: the run stands there, as a paused run does
  ReadRunSettings("tout = 0.4; step = 0.1;");
  ASSERT_EQ(IntegrBegin(OwnRunData(), 1), 0) << Log();
  for (int32_t i = 1; i <= 4; ++i) {
    double clock = RunClockSeconds();
    ASSERT_EQ(IntegrRun(OwnRunData(), 1, clock, 0.1 * i), 0) << Log();
  }
  ASSERT_GT(CurrentTime, 0.39);
  const double q1 = sub->X(1), q2 = sub->X(2), w1 = sub->V(1), w2 = sub->V(2);
  ASSERT_GT(std::fabs(w1), 0.1) << "the pendulum did not move";
  TSimCustomBody* rb = RunTimeBodyOf(OwnRunData(), b2);
  ASSERT_TRUE(rb);
  const TSeen s = Show(b2, rho);
  // the accelerations the run computed for the window
  const TVector3 acc = rb->Wi0Body(), eps = rb->Ei0Body();
  IntegrEnd(OwnRunData(), 1, true);
  EXPECT_TRUE(s.full);
  EXPECT_TRUE(s.accelerationsShown);

  // the origin of the second link: the joint on the first link, turned by q1
  const double j[2] = {kL1 * std::cos(q1), kL1 * std::sin(q1)};
  const double vj[2] = {-w1 * j[1], w1 * j[0]};
  EXPECT_NEAR(s.x0[0], j[0], 1e-6);
  EXPECT_NEAR(s.x0[1], j[1], 1e-6);
  EXPECT_NEAR(s.v0[0], vj[0], 1e-6);
  EXPECT_NEAR(s.v0[1], vj[1], 1e-6);
  EXPECT_NEAR(s.om[2], w1 + w2, 1e-6);
  EXPECT_NEAR(s.om[0], 0.0, 1e-9);
  // the centre of mass at 0.4 along the link
  const double th = q1 + q2, W = w1 + w2;
  EXPECT_NEAR(s.vc[0], vj[0] - W * 0.4 * std::sin(th), 1e-6);
  EXPECT_NEAR(s.vc[1], vj[1] + W * 0.4 * std::cos(th), 1e-6);
  // the observer: p = R(theta) rho, r = r0 + p, v = v0 + w x p,
  // a = a0 + w x (w x p) + e x p
  const double p[3] = {std::cos(th) * rho[0] - std::sin(th) * rho[1],
                       std::sin(th) * rho[0] + std::cos(th) * rho[1], rho[2]};
  EXPECT_NEAR(s.ro[0], j[0] + p[0], 1e-6);
  EXPECT_NEAR(s.ro[1], j[1] + p[1], 1e-6);
  EXPECT_NEAR(s.ro[2], p[2], 1e-6);
  EXPECT_NEAR(s.rov[0], vj[0] - W * p[1], 1e-6);
  EXPECT_NEAR(s.rov[1], vj[1] + W * p[0], 1e-6);
  EXPECT_NEAR(s.rov[2], 0.0, 1e-9);
  const double ez = eps.z;
  EXPECT_NEAR(s.roa[0], acc.x - W * W * p[0] - ez * p[1], 1e-6 * (1 + std::fabs(acc.x)));
  EXPECT_NEAR(s.roa[1], acc.y - W * W * p[1] + ez * p[0], 1e-6 * (1 + std::fabs(acc.y)));
  // the origin's acceleration is the joint's: the first link turning
  const double e1 = acc.x * -std::sin(q1) + acc.y * std::cos(q1);  // tangential part
  EXPECT_NEAR(acc.x * std::cos(q1) + acc.y * std::sin(q1), -w1 * w1 * kL1, 1e-5);
  EXPECT_GT(std::fabs(e1), 0.1);
  EXPECT_GT(std::fabs(ez), 0.1);
}

}  // namespace
}  // namespace bodyinfo
}  // namespace qw::testing_sim

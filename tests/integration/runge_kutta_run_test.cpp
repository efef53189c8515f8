// The fixed-step Runge-Kutta method on a pendulum link, whether the force
// elements' Jacobian option is on or off: the angle follows the pendulum's
// equation integrated here on its own.
#include <gtest/gtest.h>

#include <cmath>

#include "integration/run_driver.h"
#include "integration/run_values.h"
#include "simulation/forces/law_context.h"
#include "simulation/main_object.h"
#include "simulation/sim_subsystem.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace {

constexpr double kMass = 1.0, kCentre = 0.05, kIzz = 0.03, kG = 9.81, kAngle0 = -60.0;

// q'' = -m g rc cos q / (Izz + m rc^2), by classic Runge-Kutta at a fine step
double PendulumAngle(double end) {
  const double k = kMass * kG * kCentre / (kIzz + kMass * kCentre * kCentre);
  auto acc = [k](double q) { return -k * std::cos(q); };
  double q = kAngle0 * M_PI / 180.0, v = 0.0;
  const int n = 600000;
  const double h = end / n;
  for (int i = 0; i < n; ++i) {
    const double a1 = acc(q), q2 = q + 0.5 * h * v, v2 = v + 0.5 * h * a1;
    const double a2 = acc(q2), q3 = q + 0.5 * h * v2, v3 = v + 0.5 * h * a2;
    const double a3 = acc(q3), q4 = q + h * v3, v4 = v + h * a3;
    const double a4 = acc(q4);
    q += h / 6.0 * (v + 2 * v2 + 2 * v3 + v4);
    v += h / 6.0 * (a1 + 2 * a2 + 2 * a3 + a4);
  }
  return q;
}

class RungeKuttaRun : public JacobianRunTest {
 protected:
  // the angle of the link at the end of a run of the given step
  double AngleAfter(double end, double outputStep, double step) {
    const std::string text = "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n"
                             "with body1; name=\"L1\"; \n  m=" + Num(kMass) + "; ixx=0.01; ixy=; ixz=; iyy=0.02; iyz=; izz=" +
                             Num(kIzz) + "; rcx=" + Num(kCentre) + "; rcy=0; rcz=0; \n"
                             "with joint1; name=\"J1\"; type=comm; bd1=\"Base0\"; bd2=\"L1\"; \n"
                             "  with et; type=rv; ex=0; ey=0; ez=1; coord0=" + Num(kAngle0) + "; \nwith end;\n";
    EXPECT_TRUE(OpenModel(text)) << Log();
    IntegrationMethod = imRungeKutta;
    FixedStep = step;
    EndTime = end;
    OutputStep = outputStep;
    double q = NAN;
    if (IntegrBegin(1) == 0) {
      const int outputs = static_cast<int>(std::lround(end / outputStep));
      for (int i = 1; i <= outputs && SimStatus == 0; ++i) {
        double clock = RunClockSeconds();
        if (IntegrRun(1, clock, i * outputStep) != 0) break;
      }
      if (SimStatus == 0 && std::fabs(CurrentTime - end) < 1e-9) q = SimSubsystemAsSim(1)->X(1);
    }
    IntegrEnd(1, false);
    MainObject().FreeObject();
    return q;
  }
};

TEST_P(RungeKuttaRun, APendulumFollowsItsEquationWithTheJacobianOptionOnOrOff) {
  const double want = PendulumAngle(0.6);
  for (const double step : {1e-4, 1e-3}) {
    SCOPED_TRACE("step " + Num(step));
    EXPECT_NEAR(AngleAfter(0.6, 0.01, step), want, 1e-6);
    // the run clears the control file's "jacobian": the force elements hand no blocks to it
    EXPECT_FALSE(IntegrationSettings.Jacobian);
  }
}

QW_RUN_JACOBIAN_OFF_AND_ON(RungeKuttaRun);

}  // namespace
}  // namespace qw::testing_sim

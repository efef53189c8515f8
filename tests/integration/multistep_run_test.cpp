// The variable-order multistep methods (BDF and Adams-Bashforth-Moulton) on
// models opened the program's way: a mass on a spring against its cosine
// (the error follows the tolerance, at an order the evaluation counts show),
// a stiff damped spring against its two exponentials with BDF at steps far
// above the explicit stability limit, a pendulum and a double pendulum
// against their equations integrated here on their own, and a free spinning
// top, started by its model's run settings, against its closed form.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "integration/run_values.h"
#include "integration/services.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace QW_UNIT {

constexpr double kPi = std::numbers::pi;
constexpr double kG = 9.81;

std::string Body(const std::string& name, double m, double izz, double lc) {
  return "with body1; name=\"" + name + "\"; \n  m=" + Num(m) + "; ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; izz=" +
         Num(izz) + "; rcx=" + Num(lc) + "; rcy=0; rcz=0; \n";
}

// one body on a slider along x, a linear spring and damper of free length 0 from the origin
std::string SpringSlider(double m, double k, double d, double x0) {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=0; \n" + Body("Mass", m, 0.1, 0.0) +
         "with joint1; name=\"Slide\"; type=comm; bd1=\"Base0\"; bd2=\"Mass\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tv; ex=1; ey=0; ez=0; coord0=" + Num(x0) + "; \n"
         "with bfrc; name=\"Spring\"; bd1=\"Base0\"; bd2=\"Mass\"; \n"
         "  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n"
         "  with scalarforce; name=\"Spring\"; type=linear; \n"
         "    f0=0; k=" + Num(k) + "; l0=0; d=" + Num(d) + "; q=0; w=0; a=0; \nwith end;\n";
}

// links on revolute joints about z, each centre lc along its x axis, the next joint at len; gravity -y
std::string Chain(int n, double m, double izz, double lc, double len, double degrees) {
  std::string t = "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n";
  for (int i = 1; i <= n; ++i) t += Body("L" + std::to_string(i), m, izz, lc);
  for (int i = 1; i <= n; ++i) {
    t += "with joint1; name=\"J" + std::to_string(i) + "\"; type=comm; bd1=\"" +
         (i == 1 ? std::string("Base0") : "L" + std::to_string(i - 1)) + "\"; bd2=\"L" + std::to_string(i) + "\"; \n";
    t += "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n";
    if (i > 1) t += "  with et; type=tc; ex=" + Num(len) + "; ey=0; ez=0; \n";
    t += "  with et; type=rv; ex=0; ey=0; ez=1; coord0=" + Num(i == 1 ? degrees : 0.0) + "; \n";
  }
  return t + "with end;\n";
}

// the planar double pendulum of Chain(2, ...) by its Lagrange equations, classic Runge-Kutta at a fine step
std::vector<double> DoublePendulum(double m, double izz, double lc, double len, double q10, double end) {
  auto acc = [=](const double* q, const double* v, double* a) {
    // absolute angles th1 = q1, th2 = q1 + q2 from the x axis
    const double c2 = std::cos(q[1]), s2 = std::sin(q[1]);
    const double J = izz + m * lc * lc;
    const double m11 = 2 * J + m * len * len + 2 * m * len * lc * c2, m12 = J + m * len * lc * c2, m22 = J;
    const double h = m * len * lc * s2;
    const double g1 = m * kG * (lc * std::cos(q[0]) + len * std::cos(q[0]) + lc * std::cos(q[0] + q[1]));
    const double g2 = m * kG * lc * std::cos(q[0] + q[1]);
    const double r1 = -(-h * (2 * v[0] * v[1] + v[1] * v[1])) - g1;
    const double r2 = -(h * v[0] * v[0]) - g2;
    const double det = m11 * m22 - m12 * m12;
    a[0] = (m22 * r1 - m12 * r2) / det;
    a[1] = (m11 * r2 - m12 * r1) / det;
  };
  double q[2] = {q10, 0.0}, v[2] = {0.0, 0.0};
  const int n = 200000;
  const double h = end / n;
  for (int i = 0; i < n; ++i) {
    double k1q[2], k1v[2], k2q[2], k2v[2], k3q[2], k3v[2], k4q[2], k4v[2], tq[2], tv[2];
    for (int j = 0; j < 2; ++j) k1q[j] = v[j];
    acc(q, v, k1v);
    for (int j = 0; j < 2; ++j) tq[j] = q[j] + 0.5 * h * k1q[j], tv[j] = v[j] + 0.5 * h * k1v[j];
    for (int j = 0; j < 2; ++j) k2q[j] = tv[j];
    acc(tq, tv, k2v);
    for (int j = 0; j < 2; ++j) tq[j] = q[j] + 0.5 * h * k2q[j], tv[j] = v[j] + 0.5 * h * k2v[j];
    for (int j = 0; j < 2; ++j) k3q[j] = tv[j];
    acc(tq, tv, k3v);
    for (int j = 0; j < 2; ++j) tq[j] = q[j] + h * k3q[j], tv[j] = v[j] + h * k3v[j];
    for (int j = 0; j < 2; ++j) k4q[j] = tv[j];
    acc(tq, tv, k4v);
    for (int j = 0; j < 2; ++j) {
      q[j] += h / 6 * (k1q[j] + 2 * k2q[j] + 2 * k3q[j] + k4q[j]);
      v[j] += h / 6 * (k1v[j] + 2 * k2v[j] + 2 * k3v[j] + k4v[j]);
    }
  }
  return {q[0], q[1], v[0], v[1]};
}

// one link of Chain(1, ...): J q'' = -m g lc cos q, classic Runge-Kutta at a fine step
std::vector<double> Pendulum(double m, double izz, double lc, double q0, double end) {
  const double k = m * kG * lc / (izz + m * lc * lc);
  auto acc = [k](double q) { return -k * std::cos(q); };
  double q = q0, v = 0.0;
  const int n = 200000;
  const double h = end / n;
  for (int i = 0; i < n; ++i) {
    const double a1 = acc(q), q2 = q + 0.5 * h * v, v2 = v + 0.5 * h * a1;
    const double a2 = acc(q2), q3 = q + 0.5 * h * v2, v3 = v + 0.5 * h * a2;
    const double a3 = acc(q3), q4 = q + h * v3, v4 = v + h * a3;
    const double a4 = acc(q4);
    q += h / 6.0 * (v + 2 * v2 + 2 * v3 + v4);
    v += h / 6.0 * (a1 + 2 * a2 + 2 * a3 + a4);
  }
  return {q, v};
}

struct TEnd {
  bool ok = false;
  std::vector<double> x, v;
  int64_t evaluations = 0, rejected = 0, steps = 0;
  double end = 0.0;  // the time reached
  double worst = 0.0;  // the largest error against the exact motion at the accepted steps
};

class MultistepRun : public ModelRunTest {
 protected:
  // a run of the model with the method at tolerance tol; exact(t, j) gives coordinate j (0-based) where known
  template <class F>
  TEnd RunModel(const std::string& text, int32_t method, double tol, double end, double outputStep, F exact,
                bool jacobian = false) {
    TEnd r;
    EXPECT_TRUE(OpenModel(text)) << Log();
    // the tolerance and the step matrix's setting as the control file gives them (tol 0: the
    // tolerance the model's run settings gave)
    ReadRunSettings("error = " + Num(tol > 0 ? tol : IntegrationSettings.Error) + "; jacobian = " +
                    (jacobian ? "true" : "false") + ";");
    if (tol > 0) {
      EXPECT_EQ(IntegrationSettings.Error, tol);
    }
    EXPECT_EQ(IntegrationSettings.Jacobian, jacobian);
    integration::Services().RunEventListener = [&](int32_t code) {
      if (code != 140 || OwnRunData().State.SimSubsystems.empty()) return;
      // the state of every accepted step; the last one is the end (the run's end restores the start)
      TSimSubsystem* s = OwnRunData().State.SubsystemAsSim(1);
      if (onStep) onStep(*s);
      r.x.clear();
      r.v.clear();
      for (int32_t j = 1; j <= s->fSizeCount; ++j) {
        const double want = exact(CurrentTime, j - 1);
        if (!std::isnan(want)) r.worst = std::max(r.worst, std::fabs(s->X(j) - want));
        r.x.push_back(s->X(j));
        r.v.push_back(s->V(j));
      }
      r.end = CurrentTime;
      ++r.steps;
    };
    const int64_t before = evaluations, rejectedBefore = rejectedSteps;
    const int32_t status = Run(end, outputStep, method);
    // the run ends on its end time; a variable step may pass it, and the end row is
    // the method's polynomial there
    r.ok = status == 0 && std::fabs(reached - end) < 1e-9 && r.end >= reached - 1e-9 && r.end < end + outputStep;
    if (!r.ok) ADD_FAILURE() << "status " << status << ", reached " << reached << " " << Log();
    r.evaluations = evaluations - before;
    r.rejected = rejectedSteps - rejectedBefore;
    integration::Services().RunEventListener = nullptr;
    ExpectModelAsOpened();
    MainObject().FreeObject(OwnRunData());
    return r;
  }
  template <class F>
  TEnd RunModel(const std::string& text, int32_t method, double tol, double end, F exact) {
    return RunModel(text, method, tol, end, 0.01, exact);
  }
  // called with the state of every accepted step
  std::function<void(TSimSubsystem&)> onStep;
};

struct TMethodCase {
  const char* name;
  int32_t method;
  // the least order that the evaluation counts must show at tight tolerances
  double order;
};

const TMethodCase kMethods[] = {{"bdf", imBDF, 2.5}, {"abm", imABM, 4.0}};

// the global error of a mass on a spring follows the tolerance, and falls with
// the evaluations at the order of a method that climbs to its higher orders
TEST_F(MultistepRun, OscillatorErrorFollowsTheToleranceAtTheMethodsOrder) {
  const double m = 1.5, k = 60.0, x0 = 0.2, omega = std::sqrt(k / m), end = 2.0;
  auto exact = [&](double t, int32_t) { return x0 * std::cos(omega * t); };
  for (const TMethodCase& c : kMethods) {
    SCOPED_TRACE(c.name);
    std::vector<double> errors, counts;
    for (const double tol : {1e-6, 1e-8, 1e-10}) {
      SCOPED_TRACE("tolerance " + Num(tol));
      // output steps long enough that the tolerance, not the largest step, decides the steps
      const TEnd r = RunModel(SpringSlider(m, k, 0.0, x0), c.method, tol, end, 0.25, exact);
      ASSERT_TRUE(r.ok) << Log();
      const double error = std::hypot(r.x[0] - exact(r.end, 0), (r.v[0] + x0 * omega * std::sin(omega * r.end)) / omega);
      // the error is of the tolerance's size, far below the motion
      EXPECT_LT(error, 100 * tol) << "error " << error << " end " << r.end << " x " << r.x[0] << " want " << exact(r.end, 0) << " v " << r.v[0] << " worst " << r.worst << " evals " << r.evaluations << " steps " << r.steps;
      EXPECT_LT(r.worst, 1e3 * tol);
      errors.push_back(error);
      counts.push_back(static_cast<double>(r.evaluations));
    }
    // each hundredfold tolerance costs at most the evaluations of the order claimed
    for (size_t i = 1; i < errors.size(); ++i) {
      EXPECT_LT(errors[i], errors[i - 1]);
      const double order = std::log(errors[i - 1] / errors[i]) / std::log(counts[i] / counts[i - 1]);
      EXPECT_GT(order, c.order) << "evaluations " << counts[i - 1] << " -> " << counts[i] << ", errors "
                                << errors[i - 1] << " -> " << errors[i];
    }
  }
}

// an overdamped spring with the roots -1 and -1e6: BDF follows the slow
// exponential at steps thousands of times the explicit stability limit 2e-6
TEST_F(MultistepRun, StiffDampedSpringRunsWithBdfFarAboveTheExplicitLimit) {
  const double m = 1.0, k = 1e6, d = 1e6 + 1.0, x0 = 0.1, end = 3.0;
  // x = A e^-t + B e^-1e6t with x(0) = x0, v(0) = 0
  const double B = -x0 / (1e6 - 1.0), A = x0 - B;
  auto exact = [&](double t, int32_t) { return A * std::exp(-t) + B * std::exp(-1e6 * t); };
  for (const double tol : {1e-5, 1e-7}) {
    SCOPED_TRACE("tolerance " + Num(tol));
    const TEnd r = RunModel(SpringSlider(m, k, d, x0), imBDF, tol, end, 0.1,
                            [&](double t, int32_t j) { return t > 1e-3 ? exact(t, j) : NAN; }, true);
    ASSERT_TRUE(r.ok) << Log();
    EXPECT_NEAR(r.x[0], exact(r.end, 0), tol);
    EXPECT_LT(r.worst, tol);
    // an explicit method needs at least end / 2e-6 steps
    EXPECT_LT(r.evaluations, static_cast<int64_t>(end / 2e-6 / 1000)) << r.evaluations;
  }
}

// a double pendulum agrees with its equations to the tolerance
TEST_F(MultistepRun, PendulumsAgreeWithTheirEquations) {
  const double m = 2.0, izz = 0.05, lc = 0.4, len = 0.8, end = 1.5;
  for (const TMethodCase& c : kMethods) {
    for (const int links : {1, 2}) {
      for (const double tol : {1e-6, 1e-9}) {
        SCOPED_TRACE(std::string(c.name) + " links " + std::to_string(links) + " tolerance " + Num(tol));
        const TEnd r = RunModel(Chain(links, m, izz, lc, len, -60.0), c.method, tol, end, [](double, int32_t) { return NAN; });
        ASSERT_TRUE(r.ok) << Log();
        ASSERT_EQ(r.x.size(), static_cast<size_t>(links));
        // one link is the double pendulum's upper link with a massless lower one
        const std::vector<double> want = links == 1 ? Pendulum(m, izz, lc, -kPi / 3, r.end)
                                                    : DoublePendulum(m, izz, lc, len, -kPi / 3, r.end);
        // the double pendulum is not yet chaotic at 1.5 s: its error stays of the tolerance's size
        for (int j = 0; j < links; ++j) {
          EXPECT_NEAR(r.x[static_cast<size_t>(j)], want[static_cast<size_t>(j)], 30 * tol) << j;
          EXPECT_NEAR(r.v[static_cast<size_t>(j)], want[static_cast<size_t>(links + j)], 300 * tol) << j;
        }
      }
    }
  }
}

// the rows at output times between two steps hold the method's polynomial there, and the steps
// go on from the states they left: the rows follow the pendulum, and a run of the same model after
// a run of a larger one writes the same rows to the last bit
TEST_F(MultistepRun, RowsBetweenStepsFollowThePendulumRunAfterRun) {
  const double m = 2.0, izz = 0.05, lc = 0.4, len = 0.8, end = 0.6, tol = 1e-9;
  for (const TMethodCase& c : kMethods) {
    SCOPED_TRACE(c.name);
    auto rows = [&](int links) {
      std::vector<std::pair<double, double>> r;
      integration::Services().StoreStepResults = [&r] {
        r.emplace_back(CurrentTime, OwnRunData().State.SubsystemAsSim(1)->X(1));
      };
      const TEnd e = RunModel(Chain(links, m, izz, lc, len, -60.0), c.method, tol, end, 0.05,
                              [](double, int32_t) { return NAN; });
      EXPECT_TRUE(e.ok);
      integration::Services().StoreStepResults = nullptr;
      return r;
    };
    const auto first = rows(1);
    // the initial row and one at every output time
    ASSERT_EQ(first.size(), 13u);
    for (const auto& [t, q] : first) {
      SCOPED_TRACE("t " + Num(t));
      EXPECT_NEAR(q, Pendulum(m, izz, lc, -kPi / 3, t)[0], 1e-6);
    }
    rows(2);
    EXPECT_EQ(rows(1), first);
  }
}

// a free symmetric top (inertia I1 about its x and y axes, I3 about z) on
// three translations and three rotations about y, x and z, under gravity; its
// start state comes from the run settings block of the model text
std::string FreeTop(double m, double I1, double I3, double tol, const std::vector<double>& x0,
                    const std::vector<double>& v0) {
  std::string t = "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n"
                  "with body1; name=\"Top\"; \n  m=" + Num(m) + "; ixx=" + Num(I1) + "; ixy=0; ixz=0; iyy=" + Num(I1) +
                  "; iyz=0; izz=" + Num(I3) + "; rcx=0; rcy=0; rcz=0; \n"
                  "with joint1; name=\"Free\"; type=comm; bd1=\"Base0\"; bd2=\"Top\"; \n"
                  "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n";
  for (const char* axis : {"ex=1; ey=0; ez=0;", "ex=0; ey=1; ez=0;", "ex=0; ey=0; ez=1;"})
    t += std::string("  with et; type=tv; ") + axis + " coord0=0; \n";
  for (const char* axis : {"ex=0; ey=1; ez=0;", "ex=1; ey=0; ez=0;", "ex=0; ey=0; ez=1;"})
    t += std::string("  with et; type=rv; ") + axis + " coord0=0; \n";
  t += "with integr;\n  error   = " + Num(tol) + ";\n  coordinates={\n";
  for (double x : x0) t += "  " + Num(x) + ",\n";
  t += "  };\n  velocities={\n";
  for (double v : v0) t += "  " + Num(v) + ",\n";
  return t + "  };\nwith end;\n";
}

// Torque-free, the top keeps its spin w3 and its angular momentum L = I w0
// (the start pose is the identity); R' = R [w]x with w = R^T L / I1 + lambda e3,
// lambda = w3 (1 - I3 / I1), gives R(t) = exp(t [L / I1]x) exp(t lambda [e3]x).
// Its centre falls as a free point. BDF and ABM follow both to their tolerance.
TEST_F(MultistepRun, FreeTopStartedByItsRunSettingsFollowsItsClosedForm) {
  const double m = 3.0, I1 = 2.0, I3 = 1.0, end = 2.0;
  const Eigen::Vector3d w0(0.3, 0.2, 4.0), p0(0.5, 1.0, -0.2), u0(1.0, 2.0, 0.5), g(0.0, -kG, 0.0);
  const Eigen::Vector3d L(I1 * w0.x(), I1 * w0.y(), I3 * w0.z());
  const double lambda = w0.z() * (1.0 - I3 / I1);
  auto rotation = [&](double t) {
    return Eigen::Matrix3d(Eigen::AngleAxisd(t * L.norm() / I1, L.normalized()) *
                           Eigen::AngleAxisd(t * lambda, Eigen::Vector3d::UnitZ()));
  };
  // the coordinates x, y, z, then the angles about y, x, z; at the identity the rates are w0's
  const std::vector<double> x0 = {p0.x(), p0.y(), p0.z(), 0.0, 0.0, 0.0};
  const std::vector<double> v0 = {u0.x(), u0.y(), u0.z(), w0.y(), w0.x(), w0.z()};
  for (const TMethodCase& c : kMethods) {
    for (const double tol : {1e-6, 1e-9}) {
      SCOPED_TRACE(std::string(c.name) + " tolerance " + Num(tol));
      double worstTurn = 0.0, worstPlace = 0.0, worstRate = 0.0;
      int64_t steps = 0;
      onStep = [&](TSimSubsystem& s) {
        // the run settings' tolerance and start are the run's
        EXPECT_EQ(IntegrationSettings.Error, tol);
        const double t = CurrentTime;
        const Eigen::Matrix3d R = Eigen::Matrix3d(Eigen::AngleAxisd(s.X(4), Eigen::Vector3d::UnitY()) *
                                                  Eigen::AngleAxisd(s.X(5), Eigen::Vector3d::UnitX()) *
                                                  Eigen::AngleAxisd(s.X(6), Eigen::Vector3d::UnitZ()));
        worstTurn = std::max(worstTurn, (R - rotation(t)).cwiseAbs().maxCoeff());
        const Eigen::Vector3d p(s.X(1), s.X(2), s.X(3)), u(s.V(1), s.V(2), s.V(3));
        worstPlace = std::max(worstPlace, (p - (p0 + t * u0 + 0.5 * t * t * g)).cwiseAbs().maxCoeff());
        worstRate = std::max(worstRate, (u - (u0 + t * g)).cwiseAbs().maxCoeff());
        ++steps;
      };
      const TEnd r = RunModel(FreeTop(m, I1, I3, tol, x0, v0), c.method, 0.0, end, 0.1,
                              [](double, int32_t) { return NAN; });
      onStep = nullptr;
      ASSERT_TRUE(r.ok) << Log();
      EXPECT_EQ(Count("Unknown statement"), 0) << Log();
      ASSERT_GT(steps, 10);
      // the top turns some 4 radians about its axis and 4 about its momentum (measured: BDF about 5 tol, ABM below tol)
      EXPECT_LT(worstTurn, 30 * tol) << "evaluations " << r.evaluations;
      // the centre's parabola is a polynomial the methods integrate to their roundings
      EXPECT_LT(worstPlace, 1e-10);
      EXPECT_LT(worstRate, 1e-10);
    }
  }
}

}  // namespace
}  // namespace qw::testing_sim

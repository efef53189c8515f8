// Euler-parameter coordinates of a free body: the preparation for a solve
// (the dependent parameter, the unit norm, sum(q q') = 0, the packed flags and
// corrector terms, the rate partials against Eigen's quaternions), the
// restoration after it, and whole runs on Euler parameters against runs on
// three angles and against Euler's equations integrated here.
#include "integration/euler_parameters.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <array>
#include <cmath>
#include <vector>

#include "integration/right_hand_side.h"
#include "simulation/run/run_data.h"
#include "simulation/sim_joint.h"
#include "tests/integration/run_motion_test.h"

namespace qw::testing_sim {
namespace {

// a free body on Euler parameters: three translations, then q0..q3 (coordinates 4..7)
std::string FictBodyText(const Eigen::Vector3d& I) {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=0; \n" +
         BodyBlock("Top", 2.0, I.x(), I.y(), I.z(), 0.0) +
         "with joint1; name=\"Free\"; type=fict; bd1=\"Base0\"; bd2=\"Top\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with fict; \n  ex=1; ey=0; ez=0; angle=0; x0=0; y0=0; z0=0; \nwith end;\n";
}

// a free body on three angles about y, x and z
std::string AngleBodyText(const Eigen::Vector3d& I) {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=0; \n" +
         BodyBlock("Top", 2.0, I.x(), I.y(), I.z(), 0.0) +
         "with joint1; name=\"Free\"; type=comm; bd1=\"Base0\"; bd2=\"Top\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0; \n"
         "  with et; type=tv; ex=0; ey=1; ez=0; coord0=0; \n"
         "  with et; type=tv; ex=0; ey=0; ez=1; coord0=0; \n"
         "  with et; type=rv; ex=0; ey=1; ez=0; coord0=0; \n"
         "  with et; type=rv; ex=1; ey=0; ez=0; coord0=0; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \nwith end;\n";
}

const Eigen::Vector3d kInertia(1.0, 2.0, 3.0);

class EulerParameters : public RunOfModel {
 protected:
  void OpenFict() {
    Open(FictBodyText(kInertia), 7);
    ASSERT_EQ(S()->QuaternionList.Count(), 1);
    ASSERT_EQ(Q().iquater, 3);
    ASSERT_TRUE(HasEulerParameters(OwnRunData(), &Tree()));
  }
  TSimQuaternion& Q() { return *S()->QuaternionList.Items(0); }
  TTreeInfo& Tree() { return *OwnRunData().Trees.SimTreeList.front(); }
  double& P(int32_t level, int32_t j) { return S()->IntegrSet.pred_[static_cast<size_t>(level)][static_cast<size_t>(2 + j)]; }
  // the predicted parameters and rates (j = 1..4 is q0..q3)
  void SetPredicted(const std::array<double, 4>& q, const std::array<double, 4>& qd) {
    for (int32_t j = 1; j <= 4; ++j) {
      P(0, j) = q[static_cast<size_t>(j - 1)];
      P(1, j) = qd[static_cast<size_t>(j - 1)];
    }
  }
  Eigen::Vector4d Predicted(int32_t level) { return {P(level, 1), P(level, 2), P(level, 3), P(level, 4)}; }
};

TEST_P(EulerParameters, PreparationChoosesTheDependentParameterAndKeepsTheSphere) {
  OpenFict();
  struct Case {
    std::array<double, 4> q, qd;
    int32_t dependent;  // 1..4 for q0..q3
    std::array<double, 4> after;  // the parameters after the preparation
  };
  const double s = 1.0 / std::sqrt(2.0);
  const Case cases[] = {
      {{0.6, 0.8, 0.0, 0.0}, {0.0, 0.0, 0.1, 0.0}, 2, {0.6, 0.8, 0.0, 0.0}},
      // the first of equal maxima
      {{0.5, 0.5, 0.5, 0.5}, {0.1, -0.2, 0.3, 0.05}, 1, {0.5, 0.5, 0.5, 0.5}},
      // off the sphere: the dependent parameter takes what the others leave, its sign kept
      {{0.1, 0.2, -0.9, 0.3}, {0.4, 0.0, 0.2, -0.1}, 3, {0.1, 0.2, -std::sqrt(1 - 0.14), 0.3}},
      {{0.0, 0.0, s, -1.1 * s}, {1.0, 0.0, 0.0, 0.0}, 4, {0.0, 0.0, s, -s}},
      // a zero quaternion becomes the identity
      {{0.0, 0.0, 0.0, 0.0}, {0.0, 0.3, 0.0, 0.0}, 1, {1.0, 0.0, 0.0, 0.0}},
  };
  for (const Case& c : cases) {
    SetPredicted(c.q, c.qd);
    SetEulerParameterConstraints(OwnRunData(), Tree(), true);
    EXPECT_EQ(Q().iqdepend, Q().iquater + c.dependent) << c.q[0] << " " << c.q[1];
    const Eigen::Vector4d q = Predicted(0), qd = Predicted(1);
    for (int32_t j = 0; j < 4; ++j) EXPECT_NEAR(q(j), c.after[static_cast<size_t>(j)], 1e-15) << j;
    EXPECT_NEAR(q.norm(), 1.0, 1e-15);
    // only the dependent rate moves, so that sum(q q') = 0
    EXPECT_NEAR(q.dot(qd), 0.0, 1e-15);
    for (int32_t j = 1; j <= 4; ++j) {
      if (j == c.dependent) continue;
      EXPECT_EQ(qd(j - 1), c.qd[static_cast<size_t>(j - 1)]) << j;
    }
    // the independent parameters in ascending order, and their partials
    int32_t m = 0;
    for (int32_t j = 1; j <= 4; ++j) {
      if (j == c.dependent) continue;
      EXPECT_EQ(Q().qundep[static_cast<size_t>(m)], Q().iquater + j);
      EXPECT_NEAR(Q().dquater[static_cast<size_t>(m)], -q(j - 1) / q(c.dependent - 1), 1e-15);
      ++m;
    }
    SwitchDependentEulerParameter(OwnRunData(), Tree());
  }
}

TEST_P(EulerParameters, RatePartialsGiveTheAngularVelocityOfEigensQuaternion) {
  OpenFict();
  // a turned quaternion and rates off the tangent space (the preparation puts them on it)
  const Eigen::Quaterniond q0 = Eigen::Quaterniond(Eigen::AngleAxisd(1.1, Eigen::Vector3d(0.3, -0.5, 0.8).normalized()));
  SetPredicted({q0.w(), q0.x(), q0.y(), q0.z()}, {0.3, -0.7, 0.2, 0.9});
  SetEulerParameterConstraints(OwnRunData(), Tree(), true);
  const Eigen::Vector4d x = Predicted(0), v = Predicted(1);
  const Eigen::Quaterniond q(x(0), x(1), x(2), x(3)), qd(v(0), v(1), v(2), v(3));
  // body axes: w = 2 conj(q) q'
  const Eigen::Vector3d w = 2.0 * (q.conjugate() * qd).vec();
  const std::vector<double>& b = MainObject().bQuaternion.at(0);
  const std::vector<double>& e = MainObject().eQuaternion.at(0);
  ASSERT_GE(b.size(), 9u);
  ASSERT_GE(e.size(), 3u);
  Eigen::Matrix3d B;  // column m: d w / d q_m of independent parameter m
  for (int m = 0; m < 3; ++m)
    for (int c = 0; c < 3; ++c) B(c, m) = b[static_cast<size_t>(3 * m + c)];
  Eigen::Vector3d vi;
  for (int m = 0; m < 3; ++m) vi(m) = v(Q().qundep[static_cast<size_t>(m)] - Q().iquater - 1);
  EXPECT_LT((B * vi - w).norm(), 1e-14);
  // the columns of 2 E(q) themselves
  const double qa[4] = {x(0), x(1), x(2), x(3)};
  const auto E = EulerRateColumns(qa);
  Eigen::Vector3d wE = Eigen::Vector3d::Zero();
  for (int j = 0; j < 4; ++j) wE += v(j) * Eigen::Vector3d(E[j][0], E[j][1], E[j][2]);
  EXPECT_LT((wE - w).norm(), 1e-14);
  // accelerations: with q'' on the sphere's second-order condition, w' = 2 conj(q) q''
  // (the rate term conj(q') q' has no vector part) = B q''_independent + e
  const int dep = Q().iqdepend - Q().iquater - 1;
  Eigen::Vector4d a(0.4, -1.3, 0.6, 2.0);
  double sum = v.squaredNorm();
  for (int j = 0; j < 4; ++j)
    if (j != dep) sum += x(j) * a(j);
  a(dep) = -sum / x(dep);
  const Eigen::Vector3d wd = 2.0 * (q.conjugate() * Eigen::Quaterniond(a(0), a(1), a(2), a(3))).vec();
  Eigen::Vector3d ai;
  for (int m = 0; m < 3; ++m) ai(m) = a(Q().qundep[static_cast<size_t>(m)] - Q().iquater - 1);
  EXPECT_LT((B * ai + Eigen::Vector3d(e[0], e[1], e[2]) - wd).norm(), 1e-13);
  SwitchDependentEulerParameter(OwnRunData(), Tree());
}

TEST_P(EulerParameters, RestorationPutsFlagsCorrectorTermsAndIncrementsBack) {
  OpenFict();
  IntegrRec& I = S()->IntegrSet;
  // q2 is dependent: the independent q0, q1, q3 are packed at places 4, 5, 6
  SetPredicted({0.2, -0.3, 0.9, 0.1}, {0.5, 0.1, 0.0, -0.2});
  std::vector<int32_t>& flags = S()->IndxG;
  flags[3] = 1, flags[4] = 0, flags[5] = 2, flags[6] = 1;
  for (int32_t l = 0; l < 3; ++l)
    for (int32_t j = 1; j <= 4; ++j) I.f_corr[static_cast<size_t>(l)][static_cast<size_t>(2 + j)] = 10 * (l + 1) + j;
  SetEulerParameterConstraints(OwnRunData(), Tree(), true);
  ASSERT_EQ(Q().iqdepend, Q().iquater + 3);
  EXPECT_EQ(std::vector<int32_t>(flags.begin() + 3, flags.begin() + 7), (std::vector<int32_t>{1, 0, 1, 0}));
  for (int32_t l = 0; l < 3; ++l) {
    const auto& f = I.f_corr[static_cast<size_t>(l)];
    const double base = 10 * (l + 1);
    EXPECT_EQ(std::vector<double>(f.begin() + 3, f.begin() + 7),
              (std::vector<double>{base + 1, base + 2, base + 4, 0.0}))
        << l;
    EXPECT_EQ(Q().fc[static_cast<size_t>(l)], base + 3);
  }
  // the solver's increments on the packed places
  OwnRunData().Values.ConstraintLevels = 3;
  for (int32_t l = 0; l < 3; ++l) {
    auto& d = I.dx[static_cast<size_t>(l)];
    d[3] = 1.0 + l, d[4] = -2.0, d[5] = 0.5, d[6] = 99.0;
  }
  const std::array<double, 3> dq = Q().dquater, g = Q().gquater;
  SwitchDependentEulerParameter(OwnRunData(), Tree());
  EXPECT_EQ(std::vector<int32_t>(flags.begin() + 3, flags.begin() + 7), (std::vector<int32_t>{1, 0, 2, 1}));
  for (int32_t l = 0; l < 3; ++l) {
    const auto& f = I.f_corr[static_cast<size_t>(l)];
    const double base = 10 * (l + 1);
    EXPECT_EQ(std::vector<double>(f.begin() + 3, f.begin() + 7),
              (std::vector<double>{base + 1, base + 2, base + 3, base + 4}))
        << l;
    const auto& d = I.dx[static_cast<size_t>(l)];
    EXPECT_EQ(d[3], 1.0 + l);
    EXPECT_EQ(d[4], -2.0);
    EXPECT_EQ(d[6], 0.5);
    EXPECT_NEAR(d[5], dq[0] * (1.0 + l) - 2.0 * dq[1] + 0.5 * dq[2] - g[static_cast<size_t>(l)], 1e-15) << l;
  }
  // only the velocity-squared term is kept: sum(q'^2) / q_dep
  EXPECT_EQ(g[0], 0.0);
  EXPECT_EQ(g[1], 0.0);
  const Eigen::Vector4d v = Predicted(1);
  EXPECT_NEAR(g[2], v.squaredNorm() / Predicted(0)(2), 1e-15);
}

TEST_P(EulerParameters, NormalisingAndTheDependentParameterOnTheCurrentState) {
  OpenFict();
  const auto state = [this] {
    return std::pair{Eigen::Vector4d(S()->X(4), S()->X(5), S()->X(6), S()->X(7)),
                     Eigen::Vector4d(S()->V(4), S()->V(5), S()->V(6), S()->V(7))};
  };
  // the identity for the first tree
  S()->X(4) = 0.0, S()->X(5) = 0.3;
  InitEulerParameters(OwnRunData());
  EXPECT_EQ(state().first, Eigen::Vector4d(1, 0, 0, 0));
  // scaled to unit length, the dependent rate (q0 unless prepared) moved onto the tangent
  for (int j = 4; j <= 7; ++j) S()->X(j) = 0.5 * j, S()->V(j) = 0.1 * (8 - j);
  NormalizeEulerParameters(OwnRunData(), Tree());
  auto [x, v] = state();
  EXPECT_NEAR(x.norm(), 1.0, 1e-15);
  EXPECT_NEAR((x - Eigen::Vector4d(4, 5, 6, 7).normalized()).norm(), 0.0, 1e-15);
  EXPECT_NEAR(x.dot(v), 0.0, 1e-15);
  EXPECT_EQ(v(1), 0.1 * 3);
  // a degenerate quaternion is the identity
  for (int j = 4; j <= 7; ++j) S()->X(j) = 1e-6;
  NormalizeEulerParameters(OwnRunData(), Tree());
  EXPECT_EQ(state().first, Eigen::Vector4d(1, 0, 0, 0));
  // the dependent one from the others, keeping its sign
  S()->X(4) = -0.9, S()->X(5) = 0.3, S()->X(6) = 0.1, S()->X(7) = 0.2;
  S()->V(4) = 0.0, S()->V(5) = 1.0, S()->V(6) = 0.0, S()->V(7) = 0.0;
  ComputeDependentEulerParameter(OwnRunData(), Tree());
  std::tie(x, v) = state();
  EXPECT_NEAR(x(0), -std::sqrt(1 - 0.14), 1e-15);
  EXPECT_NEAR(x.dot(v), 0.0, 1e-15);
  EXPECT_FALSE(HasEulerParameters(OwnRunData(), nullptr));
}

// ---------------------------------------------------------------- runs

struct TPose {
  double t;
  Eigen::Matrix3d R;
  Eigen::Vector3d w;  // global axes
};

class EulerParameterRuns : public EulerParameters {
 protected:
  // a run of the free body spun with body-axes angular velocity w0 from the identity
  std::vector<TPose> RunBody(bool euler, const Eigen::Vector3d& w0, double tEnd, int32_t method = imPark) {
    std::vector<TPose> poses;
    if (euler) {
      OpenFict();
      // q' = q (0, w) / 2 at the identity
      S()->V(5) = w0.x() / 2, S()->V(6) = w0.y() / 2, S()->V(7) = w0.z() / 2;
    } else {
      Open(AngleBodyText(kInertia), 6);
      S()->V(4) = w0.y(), S()->V(5) = w0.x(), S()->V(6) = w0.z();
    }
    onOutput = [&] {
      KinematicsAtCurrentState();
      const TVector3& w = Body(1)->Omi0Body();
      poses.push_back({CurrentTime, BodyToGlobal(*Body(1)), Eigen::Vector3d(w.x, w.y, w.z)});
      if (!euler) largestMiddleAngle = std::max(largestMiddleAngle, std::fabs(S()->X(5)));
      if (euler) {
        // the angular velocity is 2 E(q) q' (global axes: 2 q' conj(q))
        const Eigen::Quaterniond q(S()->X(4), S()->X(5), S()->X(6), S()->X(7)),
            qd(S()->V(4), S()->V(5), S()->V(6), S()->V(7));
        worstRate = std::max(worstRate, (2.0 * (qd * q.conjugate()).vec() - poses.back().w).norm());
      }
    };
    EXPECT_EQ(Run(tEnd, 0.01, method), 0) << Log();
    onOutput = nullptr;
    MainObject().FreeObject(OwnRunData());
    return poses;
  }
  // Euler's equations and the quaternion at a step of 1e-4, at the poses' times
  static std::vector<Eigen::Matrix3d> Reference(const Eigen::Vector3d& w0, const std::vector<TPose>& at) {
    TFreeBody ref{kInertia};
    TFreeBody::State s;
    s << 1.0, 0.0, 0.0, 0.0, w0;
    std::vector<Eigen::Matrix3d> out;
    double t = 0.0;
    for (const TPose& p : at) {
      const int n = static_cast<int>(std::lround((p.t - t) / 1e-4));
      for (int i = 0; i < n; ++i) s = RungeKuttaStep(s, (p.t - t) / n, [&](const TFreeBody::State& y) { return ref.Rate(y); });
      t = p.t;
      out.push_back(Eigen::Quaterniond(s(0), s(1), s(2), s(3)).normalized().toRotationMatrix());
    }
    return out;
  }
  double largestMiddleAngle = 0.0, worstRate = 0.0;
};

TEST_P(EulerParameterRuns, PreparationOfEveryStepKeepsTheSphereAndItsTangent) {
  OpenFict();
  S()->V(5) = 0.1, S()->V(6) = 1.0, S()->V(7) = 0.3;
  int evaluations = 0;
  double worstNorm = 0.0, worstTangent = 0.0;
  // after the right-hand side the predicted state is the prepared one
  OwnRunData().RightHandSide = [&](TRunData& run, TTreeInfo& tree, double H, TRightHandSideMethod method) {
    EvaluateRightHandSide(run, tree, H, method);
    if (method != TRightHandSideMethod::NullSpace) return;
    ++evaluations;
    const Eigen::Vector4d x = Predicted(0), v = Predicted(1);
    worstNorm = std::max(worstNorm, std::fabs(x.norm() - 1.0));
    worstTangent = std::max(worstTangent, std::fabs(x.dot(v)));
  };
  ASSERT_EQ(Run(2.0, 0.01), 0) << Log();
  EXPECT_GT(evaluations, 2000);
  EXPECT_LT(worstNorm, 1e-14);
  EXPECT_LT(worstTangent, 1e-13);
}

TEST_P(EulerParameterRuns, TumblingBodyMovesAsOnThreeAnglesAwayFromTheirSingularity) {
  const Eigen::Vector3d w0(0.3, 1.5, 0.2);
  const std::vector<TPose> onEuler = RunBody(true, w0, 3.0), onAngles = RunBody(false, w0, 3.0);
  ASSERT_EQ(onEuler.size(), 301u);
  ASSERT_EQ(onAngles.size(), onEuler.size());
  EXPECT_LT(largestMiddleAngle, 1.2) << "the angles come near their singularity";
  EXPECT_LT(worstRate, 1e-12);
  const std::vector<Eigen::Matrix3d> ref = Reference(w0, onEuler);
  const double tol = RunAccuracy();
  double worstPair = 0.0, worstRef = 0.0;
  for (size_t k = 0; k < onEuler.size(); ++k) {
    ASSERT_NEAR(onEuler[k].t, onAngles[k].t, 1e-12);
    worstPair = std::max(worstPair, (onEuler[k].R - onAngles[k].R).cwiseAbs().maxCoeff());
    worstRef = std::max(worstRef, (onEuler[k].R - ref[k]).cwiseAbs().maxCoeff());
  }
  EXPECT_LT(worstPair, tol);
  EXPECT_LT(worstRef, tol);
}

TEST_P(EulerParameterRuns, SpinThroughTheAngleSingularityOnEulerParameters) {
  // a fast spin about x (the stable axis of least inertia) turns the middle angle of
  // the sequence y, x, z through 90 degrees within the first half second
  const Eigen::Vector3d w0(4.0, 0.15, 0.1);
  const double tol = RunAccuracy();
  // Park's method at its tolerance; fixed-step Runge-Kutta (its accelerations unpacked too) far closer
  for (const auto& [method, bound] : {std::pair{imPark, 2 * tol}, std::pair{imRungeKutta, 1e-8}}) {
    worstRate = 0.0;
    const std::vector<TPose> poses = RunBody(true, w0, 3.0, method);
    ASSERT_EQ(poses.size(), 301u) << method;
    EXPECT_LT(worstRate, 1e-12) << method;
    const std::vector<Eigen::Matrix3d> ref = Reference(w0, poses);
    double worst = 0.0;
    int upright = 0;
    for (size_t k = 0; k < poses.size(); ++k) {
      worst = std::max(worst, (poses[k].R - ref[k]).cwiseAbs().maxCoeff());
      // the body's z axis along the global y axis: the middle angle is at 90 degrees
      if (std::fabs(ref[k](1, 2)) > 0.99) ++upright;
    }
    EXPECT_GT(upright, 0);
    EXPECT_LT(worst, bound) << method;
  }
}

QW_RUN_JACOBIAN_OFF_AND_ON(EulerParameters);
QW_RUN_JACOBIAN_OFF_AND_ON(EulerParameterRuns);

}  // namespace
}  // namespace qw::testing_sim

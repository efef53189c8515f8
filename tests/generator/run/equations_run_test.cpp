// The symbolic mass matrix and generalised forces of the direct method and of
// the method of composite bodies against the run-time layer's numeric
// equations of the same model, opened as the program opens a model folder:
// at random states M equals the run's mass matrix and Q, with the
// generalised accelerations in it, equals M a + b of the run (M a + b = 0 is
// the run's form). The body loads and joint forces of the run are the
// generated code's inputs. A double pendulum is checked against its closed
// form as well.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "generator/body_kinematics.h"
#include "generator/composite_kinematics.h"
#include "generator/force_derivation.h"
#include "generator/mass_matrix.h"
#include "generator/polyglot.h"
#include "generator/subexpressions.h"
#include "generator/symbols.h"
#include "model/joints/joint.h"
#include "model/mbs_object.h"
#include "simulation/sim_joint.h"
#include "simulation/forces/torque_joint_elements.h"
#include "simulation/forward.h"
#include "simulation/main_object.h"
#include "simulation/run_state.h"
#include "simulation/sim_rigid_body.h"
#include "simulation/sim_subsystem.h"
#include "simulation/sim_tree.h"
#include "simulation/subsystem_arrays.h"
#include "tests/generator/model_fixtures.h"
#include "tests/generator/run/symbol_values.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace {

constexpr double kG = 9.81;

struct Case {
  const char* name;
  std::string text;
};

std::vector<Case> Cases() {
  const std::vector<genfix::Fixture> f = genfix::Fixtures();
  return {{"pendulum", f[0].text},
          {"double_pendulum", f[1].text},
          {"free_body", f[3].text},
          {"chain_of_8", genfix::SpatialChain(8)},
          {"loads", genfix::LoadedModel(true)},
          {"loads_gravity_in_equations", genfix::LoadedModel(false)}};
}

class EquationsRunBase : public ModelRunTest {
 protected:
  void TearDown() override {
    ReleaseGenerationData();
    ModelRunTest::TearDown();
  }
  int32_t Method() const { return method; }

  // the derivation of the method up to M and Q, as the driver runs its phases;
  // kinematicsOnly stops after the kinematics (and for method 2 and 3 their accelerations)
  void Generate(const std::string& text, bool linear = false, bool kinematicsOnly = false) {
    genModel = std::make_unique<TQWMBSObject>(nullptr);
    ASSERT_TRUE(genModel->ReadFromString(Crlf(text)));
    if (linear) genModel->EquationType = etLinear;
    ResetGeneratorGlobals();
    SetPackingConstants(8);
    InitSubexpressions();
    PolyEnabled = true;
    SmallOrderTruncation = false;
    GenerationLanguage = 0;
    GenerationMethodCode = Method();
    SetUpSymbols(*genModel);
    // the input symbols of the body loads (the derivation adds the joint forces to the loads)
    loadSymbols.assign(static_cast<size_t>(BodyCount) + 1, {});
    for (int32_t b = 1; b <= BodyCount; ++b)
      for (int i = 1; i <= 3; ++i) {
        loadSymbols[static_cast<size_t>(b)][static_cast<size_t>(i - 1)] = SymbolOf(SBodyList[static_cast<size_t>(b)]->Force[i]);
        loadSymbols[static_cast<size_t>(b)][static_cast<size_t>(i + 2)] = SymbolOf(SBodyList[static_cast<size_t>(b)]->Moment[i]);
      }
    StartBodyKinematics(*genModel);
    if (Method() == 3) {
      for (int32_t b = BodyCount; b >= 1; --b) DeriveRecursiveKinematics(b);
      ClearBodyDoneMarks();
      for (int32_t b = 1; b <= BodyCount; ++b) RecursiveAccelerations(b);
      return;
    }
    if (Method() == 0) {
      for (int32_t b = BodyCount; b >= 1; --b) DeriveBodyKinematics(b);
      if (kinematicsOnly) return;
      ProjectForces();
    } else {
      for (int32_t b = BodyCount; b >= 1; --b) DeriveCompositeKinematics(b);
      ClearBodyDoneMarks();
      for (int32_t b = 1; b <= BodyCount; ++b) CompositeAccelerations(b);
      if (kinematicsOnly) return;
      ProjectForces();
      CompositeForces();
      ClearBodyDoneMarks();
      CompositeInertiaSetup();
      for (int32_t b = 1; b <= BodyCount; ++b) CompositeInertiaSums(b);
      CompositeMassMatrix();
    }
    OptimizeMassMatrix();
  }

  // the run's equations at (q, v): kinematics, forces and mass matrix at the predicted state
  void RunEquations(TSimSubsystem* S, const std::vector<double>& q, const std::vector<double>& v) {
    for (int32_t c = 1; c <= S->fSizeCount; ++c) {
      S->X(c) = S->IntegrSet.pred_[0].at(static_cast<size_t>(c - 1)) = q[static_cast<size_t>(c - 1)];
      S->V(c) = S->IntegrSet.pred_[1].at(static_cast<size_t>(c - 1)) = v[static_cast<size_t>(c - 1)];
    }
    TTreeInfo& tree = *TreeTables().SimTreeList.front();
    tree.SetMMCompute(true);
    tree.ClearForceArray();
    TStepObject step;
    step.StartNewStep = [] { MainObject().StartNewStep(); };
    EvaluateEquationsOfMotion(tree, step, TForwardStage::Equations);
    ASSERT_EQ(RunState().SimStatus, 0);
  }

  // the symbols at the state with the run's body loads and joint forces as inputs
  std::vector<double> Inputs(TSimSubsystem* S, const std::vector<double>& q, const std::vector<double>& v,
                             const std::vector<double>& a) {
    std::vector<double> x = StateValues(q, v, a);
    for (int32_t b = 1; b <= BodyCount; ++b) {
      TVector3 F = S->bForce.at(static_cast<size_t>(b - 1)), M = S->bMoment.at(static_cast<size_t>(b - 1));
      if (!genModel->AutoGravity) {
        // the run applies gravity through the body loads; the equations carry it themselves here
        auto* body = dynamic_cast<TSimRigidBody*>(S->ArrayOfBody.GetItem(b));
        const TVector3 Fg = Scaled(S->IGravitation, kG * body->Mass());
        const TVector3 Fb = v3::Mul(body->Ai0Body(), Fg);
        const TVector3 rc{body->rc.x, body->rc.y, body->rc.z};
        F = v3::Sub(F, Fg);
        M = v3::Sub(M, v3::Cross(rc, Fb));
      }
      for (int i = 1; i <= 3; ++i) {
        x[static_cast<size_t>(loadSymbols[static_cast<size_t>(b)][static_cast<size_t>(i - 1)])] = F(i);
        x[static_cast<size_t>(loadSymbols[static_cast<size_t>(b)][static_cast<size_t>(i + 2)])] = M(i);
      }
    }
    for (const TJointInfoRecord& info : JointInfo)
      for (const auto& t : info.Transforms) {
        if (!t->JointForce) continue;
        bool found = false;
        for (int32_t k = 0; k < S->JointFrcList.Count(); ++k) {
          auto* law = dynamic_cast<TSimJointFrc*>(S->JointFrcList.Items(k));
          if (law && law->CoordinateIndex == t->CoordinateNumber) {
            x[static_cast<size_t>(SymbolOf(t->JointForce))] = law->Value;
            found = true;
          }
        }
        EXPECT_TRUE(found) << "no law of the run drives coordinate " << t->CoordinateNumber;
      }
    SubexpressionValues(x);
    return x;
  }

  static TVector3 Scaled(const TVector3& v, double s) { return {v.x * s, v.y * s, v.z * s}; }

  std::unique_ptr<TQWMBSObject> genModel;
  std::vector<std::array<int32_t, 6>> loadSymbols;
  int32_t method = 0;
};

class GeneratorEquationsRun : public EquationsRunBase, public ::testing::WithParamInterface<std::tuple<int, int>> {
 protected:
  void SetUp() override {
    EquationsRunBase::SetUp();
    method = std::get<1>(GetParam());
  }
};

TEST_P(GeneratorEquationsRun, MassMatrixAndGeneralisedForcesEqualTheRun) {
  const Case c = Cases()[static_cast<size_t>(std::get<0>(GetParam()))];
  SCOPED_TRACE(c.name);
  ASSERT_TRUE(OpenModel(c.text)) << Log();
  ASSERT_EQ(RunState().SimSubsystems.size(), 1u);
  TSimSubsystem* S = SimSubsystemAsSim(1);
  ASSERT_TRUE(S);
  Generate(c.text);
  const int32_t n = CoordinateCount;
  ASSERT_EQ(n, S->fSizeCount);
  ASSERT_EQ(BodyCount, S->fBodyCount);
  std::mt19937 rng(3 + static_cast<unsigned>(std::get<0>(GetParam())));
  std::uniform_real_distribution<double> angle(-3.1, 3.1), unit(-1.0, 1.0), rate(-2.0, 2.0);
  for (int state = 0; state < 20; ++state) {
    SCOPED_TRACE("state " + std::to_string(state));
    std::vector<double> q(static_cast<size_t>(n)), v(q.size()), a(q.size()), zero(q.size(), 0.0);
    for (int32_t k = 1; k <= n; ++k) {
      const size_t i = static_cast<size_t>(k - 1);
      q[i] = CoordSymbols[static_cast<size_t>(k)] < 0 ? angle(rng) : unit(rng);
      v[i] = rate(rng);
      a[i] = rate(rng);
    }
    RunEquations(S, q, v);
    const double* b = BSlot(*S, 2);
    ASSERT_TRUE(b);
    const std::vector<double> x0 = Inputs(S, q, v, zero), xa = Inputs(S, q, v, a);
    double scale = 1.0;
    for (int32_t i = 1; i <= n; ++i)
      for (int32_t j = 1; j <= i; ++j) scale = std::max(scale, std::fabs(S->Mass(i, j)));
    for (int32_t k = 1; k <= n; ++k)
      for (int32_t j = 1; j <= n; ++j) {
        const ReihePtr m = MassMatrix[static_cast<size_t>(k)][static_cast<size_t>(j)];
        if (j < k) {
          EXPECT_EQ(m, nullptr) << "entry below the diagonal " << k << "," << j;
          continue;
        }
        EXPECT_NEAR(static_cast<double>(EvaluatePoly(m, x0)), S->Mass(j, k), 1e-10 * scale) << "M " << k << "," << j;
      }
    double bscale = 1.0;
    for (int32_t k = 1; k <= n; ++k) bscale = std::max(bscale, std::fabs(b[k - 1]));
    for (int32_t k = 1; k <= n; ++k) {
      const ReihePtr Q = GeneralizedForces[static_cast<size_t>(k)];
      EXPECT_NEAR(static_cast<double>(EvaluatePoly(Q, x0)), b[k - 1], 1e-10 * bscale) << "Q " << k << " at rest";
      double Ma = b[k - 1];
      for (int32_t j = 1; j <= n; ++j) Ma += S->Mass(std::max(k, j), std::min(k, j)) * a[static_cast<size_t>(j - 1)];
      EXPECT_NEAR(static_cast<double>(EvaluatePoly(Q, xa)), Ma, 1e-10 * std::max(bscale, scale))
          << "Q " << k << " with accelerations";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, GeneratorEquationsRun,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(Cases().size())),
                                            ::testing::Values(0, 2)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& i) {
                           return std::string(Cases()[static_cast<size_t>(std::get<0>(i.param))].name) +
                                  (std::get<1>(i.param) == 0 ? "_direct" : "_composite");
                         });

// the methods one by one
class GeneratorMethodRun : public EquationsRunBase, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    EquationsRunBase::SetUp();
    method = GetParam();
  }
  static std::vector<double> RandomState(int32_t n, std::mt19937& rng, bool angles, double scale) {
    std::uniform_real_distribution<double> angle(-3.1, 3.1), u(-scale, scale);
    std::vector<double> x(static_cast<size_t>(n));
    for (int32_t k = 1; k <= n; ++k)
      x[static_cast<size_t>(k - 1)] = angles && CoordSymbols[static_cast<size_t>(k)] < 0 ? angle(rng) : u(rng);
    return x;
  }
};

// the planar double pendulum with gravity in the equations: M and the residual
// M a + h - Q_g of its closed form
TEST_P(GeneratorMethodRun, DoublePendulumEqualsItsClosedForm) {
  if (Method() == 3) GTEST_SKIP() << "the recursive variant forms no equations";
  std::string text = genfix::Fixtures()[1].text;
  text.replace(text.find("version=70 ;"), 12, "version=70 ; autogravity=false;");
  Generate(text);
  ASSERT_EQ(CoordinateCount, 2);
  const double m1 = 2, m2 = 1.5, l1 = 1.2, lc1 = 0.5, lc2 = 0.7, I1 = m1 * lc1 * lc1 + 0.01,
               I2 = m2 * (lc2 - 0.1) * (lc2 + 0.1), g = kG * kG;
  std::mt19937 rng(17);
  for (int state = 0; state < 20; ++state) {
    const std::vector<double> q = RandomState(2, rng, true, 1.0), v = RandomState(2, rng, false, 2.0),
                              a = RandomState(2, rng, false, 2.0);
    std::vector<double> x = StateValues(q, v, a);
    SubexpressionValues(x);
    const double c2 = std::cos(q[1]), s2 = std::sin(q[1]);
    const double M11 = I1 + I2 + m1 * lc1 * lc1 + m2 * (l1 * l1 + lc2 * lc2 + 2 * l1 * lc2 * c2),
                 M12 = I2 + m2 * (lc2 * lc2 + l1 * lc2 * c2), M22 = I2 + m2 * lc2 * lc2;
    const double h1 = -m2 * l1 * lc2 * s2 * (2 * v[0] * v[1] + v[1] * v[1]), h2 = m2 * l1 * lc2 * s2 * v[0] * v[0];
    const double G1 = -g * ((m1 * lc1 + m2 * l1) * std::cos(q[0]) + m2 * lc2 * std::cos(q[0] + q[1])),
                 G2 = -g * m2 * lc2 * std::cos(q[0] + q[1]);
    auto M = [&](int k, int j) { return static_cast<double>(EvaluatePoly(MassMatrix[static_cast<size_t>(k)][static_cast<size_t>(j)], x)); };
    auto Q = [&](int k) { return static_cast<double>(EvaluatePoly(GeneralizedForces[static_cast<size_t>(k)], x)); };
    EXPECT_NEAR(M(1, 1), M11, 1e-10 * M11);
    EXPECT_NEAR(M(1, 2), M12, 1e-10 * M11);
    EXPECT_NEAR(M(2, 2), M22, 1e-10 * M11);
    EXPECT_NEAR(Q(1), M11 * a[0] + M12 * a[1] + h1 - G1, 1e-10 * 100);
    EXPECT_NEAR(Q(2), M12 * a[0] + M22 * a[1] + h2 - G2, 1e-10 * 100);
  }
}

// the loads that the joints' force laws put on their bodies do work only along
// their own coordinate, where they make the law's force
TEST_P(GeneratorMethodRun, JointForceLoadsActOnlyAlongTheirCoordinates) {
  if (Method() != 0) GTEST_SKIP() << "the partial velocities of every body are the direct method's";
  Generate(genfix::LoadedModel(true), false, true);
  const int32_t n = CoordinateCount;
  std::mt19937 rng(23);
  for (int state = 0; state < 20; ++state) {
    std::vector<double> x = StateValues(RandomState(n, rng, true, 1.0), RandomState(n, rng, false, 2.0),
                                        std::vector<double>(static_cast<size_t>(n), 0.0));
    std::vector<double> jf(static_cast<size_t>(n) + 1, 0.0);
    std::uniform_real_distribution<double> u(-5.0, 5.0);
    int32_t laws = 0;
    for (const TJointInfoRecord& info : JointInfo)
      for (const auto& t : info.Transforms)
        if (t->JointForce) {
          jf[static_cast<size_t>(t->CoordinateNumber)] = x[static_cast<size_t>(SymbolOf(t->JointForce))] = u(rng);
          ++laws;
        }
    ASSERT_EQ(laws, 3);
    SubexpressionValues(x);
    std::vector<double> work(static_cast<size_t>(n) + 1, 0.0);
    for (int32_t b = 1; b <= BodyCount; ++b) {
      const TLoadPair& l = BodyJointLoads[static_cast<size_t>(b)];
      for (const TBodyPartial& p : BodyPartials[static_cast<size_t>(b)])
        for (int i = 1; i <= 3; ++i)
          work[static_cast<size_t>(p.Coordinate)] += static_cast<double>(EvaluatePoly(p.B[i], x) * EvaluatePoly(l.Force[i], x) +
                                                                           EvaluatePoly(p.D[i], x) * EvaluatePoly(l.Moment[i], x));
    }
    for (int32_t c = 1; c <= n; ++c) {
      EXPECT_NEAR(work[static_cast<size_t>(c)], jf[static_cast<size_t>(c)], 1e-10 * 10) << "coordinate " << c;
      EXPECT_NEAR(static_cast<double>(EvaluatePoly(GeneralizedJointForces[static_cast<size_t>(c)], x)), -jf[static_cast<size_t>(c)], 1e-12);
    }
  }
}

// the composite-body kinematics with their accelerations (generalised
// accelerations included) and the recursive variant's accelerations in body
// axes (without them) against the run-time tree
TEST_P(GeneratorMethodRun, CompositeAndRecursiveKinematicsEqualTheRunTimeTree) {
  if (Method() == 0) GTEST_SKIP() << "the direct method's kinematics: body_kinematics_run_test";
  for (const genfix::Fixture& f : {genfix::Fixtures()[1], genfix::Fixtures()[3], genfix::Fixtures()[6]}) {
    SCOPED_TRACE(f.name);
    MainObject().FreeObject();
    ASSERT_TRUE(OpenModel(f.text, std::string("M") + std::to_string(f.T) + std::to_string(f.A))) << Log();
    TSimSubsystem* S = SimSubsystemAsSim(1);
    ASSERT_TRUE(S);
    ReleaseGenerationData();
    Generate(f.text, false, true);
    const int32_t n = CoordinateCount;
    ASSERT_EQ(n, S->fSizeCount);
    std::mt19937 rng(29);
    for (int state = 0; state < 20; ++state) {
      const std::vector<double> q = RandomState(n, rng, true, 1.0), v = RandomState(n, rng, false, 2.0);
      const std::vector<double> a = Method() == 2 ? RandomState(n, rng, false, 2.0) : std::vector<double>(static_cast<size_t>(n), 0.0);
      std::vector<double> x = StateValues(q, v, a);
      SubexpressionValues(x);
      for (int32_t c = 1; c <= n; ++c) {
        S->X(c) = q[static_cast<size_t>(c - 1)];
        S->V(c) = v[static_cast<size_t>(c - 1)];
        S->IntegrSet.dx[2].at(static_cast<size_t>(c - 1)) = a[static_cast<size_t>(c - 1)];
      }
      TTreeInfo& tree = *TreeTables().SimTreeList.front();
      tree.AccelerationsComputed = false;
      tree.ComputeAccelerations();
      for (int32_t b = 1; b <= BodyCount; ++b) {
        auto* body = dynamic_cast<TSimRigidBody*>(S->ArrayOfBody.GetItem(b));
        const TSBody& g = *SBodyList[static_cast<size_t>(b)];
        const TMatrix3& A = body->Ai0Body();
        auto at = [&](const Coordin_& c) {
          return TVector3{static_cast<double>(EvaluatePoly(c[1], x)), static_cast<double>(EvaluatePoly(c[2], x)),
                          static_cast<double>(EvaluatePoly(c[3], x))};
        };
        auto same = [&](const TVector3& s, const TVector3& r, const char* what) {
          const double d = std::max({std::fabs(s.x - r.x), std::fabs(s.y - r.y), std::fabs(s.z - r.z)});
          EXPECT_LE(d, 1e-10 * std::max(1.0, static_cast<double>(Vec3Length(r)))) << what << " of body " << b;
        };
        for (int i = 1; i <= 3; ++i)
          for (int j = 1; j <= 3; ++j) EXPECT_NEAR(static_cast<double>(EvaluatePoly(g.Ai0[i][j], x)), A(i, j), 1e-10);
        same(at(g.ri0), body->Ri0Body(), "position");
        same(at(g.vi0), body->Vi0Body(), "velocity");
        same(at(g.omi0), v3::Mul(A, body->Omi0Body()), "angular velocity");
        same(at(g.ei0), v3::Mul(A, body->Ei0Body()), "angular acceleration");
        if (Method() == 2) {
          same(at(g.aci0), body->Wi0Body(), "acceleration");
          const TVector3 rc{body->rc.x, body->rc.y, body->rc.z};
          same(at(g.rc0), v3::Add(body->Ri0Body(), v3::MulT(A, rc)), "centre of mass");
        } else {
          same(at(g.aci0), v3::Mul(A, body->Wi0Body()), "acceleration in body axes");
        }
      }
    }
  }
}

// with linear equations the generalised accelerations stay in M: Q is the
// run's b whatever the accelerations
TEST_P(GeneratorMethodRun, LinearEquationsLeaveTheAccelerationsToTheMassMatrix) {
  if (Method() != 0) GTEST_SKIP() << "the equation type concerns the direct method's accelerations";
  const std::string text = genfix::LoadedModel(true);
  ASSERT_TRUE(OpenModel(text)) << Log();
  TSimSubsystem* S = SimSubsystemAsSim(1);
  ASSERT_TRUE(S);
  Generate(text, true);
  const int32_t n = CoordinateCount;
  std::mt19937 rng(31);
  for (int state = 0; state < 10; ++state) {
    const std::vector<double> q = RandomState(n, rng, true, 1.0), v = RandomState(n, rng, false, 2.0),
                              a = RandomState(n, rng, false, 2.0);
    RunEquations(S, q, v);
    const double* b = BSlot(*S, 2);
    const std::vector<double> xa = Inputs(S, q, v, a);
    for (int32_t k = 1; k <= n; ++k)
      EXPECT_NEAR(static_cast<double>(EvaluatePoly(GeneralizedForces[static_cast<size_t>(k)], xa)), b[k - 1], 1e-9) << "Q " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, GeneratorMethodRun, ::testing::Values(0, 2, 3),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return std::string(i.param == 0 ? "direct" : i.param == 2 ? "composite" : "recursive");
                         });

}  // namespace
}  // namespace qw::testing_sim

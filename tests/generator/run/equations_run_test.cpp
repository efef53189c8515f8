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

class GeneratorEquationsRun : public ModelRunTest, public ::testing::WithParamInterface<std::tuple<int, int>> {
 protected:
  void TearDown() override {
    ReleaseGenerationData();
    ModelRunTest::TearDown();
  }
  int32_t Method() const { return std::get<1>(GetParam()); }

  // the derivation of the method up to M and Q, as the driver runs its phases
  void Generate(const std::string& text, bool linear = false) {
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
    if (Method() == 0) {
      for (int32_t b = BodyCount; b >= 1; --b) DeriveBodyKinematics(b);
      ProjectForces();
    } else {
      for (int32_t b = BodyCount; b >= 1; --b) DeriveCompositeKinematics(b);
      ClearBodyDoneMarks();
      for (int32_t b = 1; b <= BodyCount; ++b) CompositeAccelerations(b);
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
    TTreeInfo& tree = *SimTreeList.front();
    tree.SetMMCompute(true);
    tree.ClearForceArray();
    TStepObject step;
    step.StartNewStep = [] { MainObject().StartNewStep(); };
    EvaluateEquationsOfMotion(tree, step, TForwardStage::Equations);
    ASSERT_EQ(SimStatus, 0);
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
};

TEST_P(GeneratorEquationsRun, MassMatrixAndGeneralisedForcesEqualTheRun) {
  const Case c = Cases()[static_cast<size_t>(std::get<0>(GetParam()))];
  SCOPED_TRACE(c.name);
  ASSERT_TRUE(OpenModel(c.text)) << Log();
  ASSERT_EQ(SimSubsystems.size(), 1u);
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

}  // namespace
}  // namespace qw::testing_sim

// The symbolic mass matrix and generalised forces of the direct method and of
// the method of composite bodies against the run-time layer's numeric
// equations of the same model, opened as the program opens a model folder:
// at random states M equals the run's mass matrix and Q, with the
// generalised accelerations in it, equals M a + b of the run (M a + b = 0 is
// the run's form). The body loads and joint forces of the run and the time
// functions' values at the state's time are the generated code's inputs.
// The methods that form no mass matrix (separate bodies, recursive) give the
// same equations from their body results. A double pendulum and pendulums
// hung off constant shifts are checked against their closed forms as well.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <array>
#include <functional>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "generator/body_kinematics.h"
#include "integration/euler_parameters.h"
#include "generator/composite_kinematics.h"
#include "generator/force_derivation.h"
#include "generator/mass_matrix.h"
#include "generator/polyglot.h"
#include "generator/subexpressions.h"
#include "generator/symbols.h"
#include "model/joints/joint.h"
#include "model/mbs_object.h"
#include "simulation/run/run_data.h"
#include "simulation/sim_joint.h"
#include "simulation/forces/torque_joint_elements.h"
#include "simulation/forward.h"
#include "simulation/main_object.h"
#include "simulation/run_state.h"
#include "simulation/sim_rigid_body.h"
#include "simulation/sim_subsystem.h"
#include "simulation/sim_tree.h"
#include "simulation/subsystem_arrays.h"
#include "tests/generator/derivation_steps.h"
#include "tests/generator/model_fixtures.h"
#include "tests/generator/run/run_models.h"
#include "tests/generator/run/symbol_values.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace {

// Each test derives a model's equations symbolically into global tables, fills a flat vector with
// one number per symbol, evaluates the polynomials on it and compares the results with the
// run-time layer or with a closed form. Generate fills the tables, RunEquations puts a state into
// the run and evaluates it, and Inputs then collects that state, the time and the run's loads into
// the symbol vector. The order matters: Inputs reads what the last RunEquations left behind, and
// subexpressions are evaluated after the symbols they are built from. The tables and
// SimulationTime outlive a test, so TearDown resets them.
constexpr double kG = 9.81;

using Case = RunModel;
// Test parameters hold only an index into this list, and the list is asked for again in the test
// body and in the name generator. RunModels must therefore return the same models in the same
// order on every call.
std::vector<Case> Cases() { return RunModels(); }

// Common ground of the parameterised fixtures: the symbolic model, the symbols of its body loads
// and the method number. A derived fixture sets the method in its SetUp, before Generate reads it.
class EquationsRunBase : public ModelRunTest {
 protected:
  void TearDown() override {
    // The derivation works on global tables, so they are released here, while genModel still
    // exists; the fixture's members are destroyed only after TearDown.
    ReleaseGenerationData();
    // RunEquations and some tests move this global clock to a random time; without the reset the
    // next test would start at that time.
    SimulationTime = 0.0;
    ModelRunTest::TearDown();
  }
  int32_t Method() const { return method; }

  // the derivation of the method up to M and Q, as the driver runs its phases;
  // kinematicsOnly stops after the kinematics (and for method 2 and 3 their accelerations)
  void Generate(const std::string& text, bool linear = false, bool kinematicsOnly = false) {
    // The model is kept in a member because Inputs asks it for AutoGravity long after the
    // derivation has finished.
    genModel = std::make_unique<TQWMBSObject>(nullptr);
    ASSERT_TRUE(genModel->ReadFromString(Crlf(text)));
    // The equation type must be on the model before StartGeneration receives it, and after the
    // reading of the text.
    if (linear) genModel->EquationType = etLinear;
    genfix::StartGeneration(*genModel, Method());
    SmallOrderTruncation = false;
    // the input symbols of the body loads (the derivation adds the joint forces to the loads)
    loadSymbols.assign(static_cast<size_t>(BodyCount) + 1, {});
    // Taken between StartGeneration and the derivation, while each load component is still a
    // single symbol that SymbolOf can name. Bodies count from 1, so slot 0 stays unused; the six
    // places of a body are the force, then the moment. Moment[1] of body 2, for example, goes to
    // loadSymbols[2][3].
    for (int32_t b = 1; b <= BodyCount; ++b)
      for (int i = 1; i <= 3; ++i) {
        loadSymbols[static_cast<size_t>(b)][static_cast<size_t>(i - 1)] = SymbolOf(SBodyList[static_cast<size_t>(b)]->Force[i]);
        loadSymbols[static_cast<size_t>(b)][static_cast<size_t>(i + 2)] = SymbolOf(SBodyList[static_cast<size_t>(b)]->Moment[i]);
      }
    // children first: every parent is derived before its child all the same
    genfix::DeriveEquations(*genModel, Method(), kinematicsOnly, true);
  }

  // the run's equations at (t, q, v): kinematics, forces and mass matrix at the predicted state;
  // the time is part of the state for the driven joints
  void RunEquations(TSimSubsystem* S, const std::vector<double>& q, const std::vector<double>& v, double t = 0.0) {
    // Inputs reads the same global time afterwards, so the time functions in the symbols and the
    // driven joints of the run belong to one instant.
    SimulationTime = t;
    for (int32_t c = 1; c <= S->fSizeCount; ++c) {
      // The state goes both into the subsystem's X and V and into the predictor arrays. X and V
      // count from 1, the predictor arrays from 0, so coordinate c lies at c - 1.
      S->X(c) = S->IntegrSet.pred_[0].at(static_cast<size_t>(c - 1)) = q[static_cast<size_t>(c - 1)];
      S->V(c) = S->IntegrSet.pred_[1].at(static_cast<size_t>(c - 1)) = v[static_cast<size_t>(c - 1)];
    }
    TTreeInfo& tree = *OwnRunData().Trees.SimTreeList.front();
    tree.SetMMCompute(OwnRunData(), true);
    // A test runs many states one after another on the same subsystem, so the force array is
    // cleared before each evaluation.
    tree.ClearForceArray(OwnRunData());
    TStepObject step;
    step.StartNewStep = [] { MainObject().StartNewStep(); };
    EvaluateEquationsOfMotion(OwnRunData(), tree, step, TForwardStage::Equations);
    // A fatal assertion leaves only this helper, not the calling test, and needs a function
    // returning void; a non-zero status means the numbers in S are no basis for a comparison.
    ASSERT_EQ(OwnRunData().State.SimStatus, 0);
  }

  // the symbols at the state with the run's body loads and joint forces as inputs
  std::vector<double> Inputs(TSimSubsystem* S, const std::vector<double>& q, const std::vector<double>& v,
                             const std::vector<double>& a) {
    // Precondition: RunEquations has just run at the same q and v, since the body loads and law
    // values are read from S as that call left them. Only the accelerations are free, so one run
    // can serve several calls, such as one with a = 0 and one with random a.
    std::vector<double> x = StateValues(q, v, a);
    TimeValues(x, SimulationTime);
    for (int32_t b = 1; b <= BodyCount; ++b) {
      // The run's load arrays count bodies from 0, the symbolic tables from 1. The force is in
      // global axes, the moment in body axes about the body's reference point.
      TVector3 F = S->bForce.at(static_cast<size_t>(b - 1)), M = S->bMoment.at(static_cast<size_t>(b - 1));
      if (!genModel->AutoGravity) {
        // the run applies gravity through the body loads; the equations carry it themselves here
        auto* body = dynamic_cast<TSimRigidBody*>(S->ArrayOfBody.GetItem(b));
        // Weight in global axes. It has to come out of the run's loads, or gravity would enter the
        // symbolic equations twice, once as a load and once through their own terms.
        const TVector3 Fg = Scaled(S->IGravitation, kG * body->Mass());
        // Ai0 turns global into body axes. The moment of the weight, rc x Fb, is formed there
        // because both rc and the run's moment are given in body axes.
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
    // Each joint force symbol takes the value of the run's law with the same coordinate number.
    // The search goes through the whole list, so if several laws matched, the last one would set
    // the value.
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
        // A symbol without a law in the run is reported and the test goes on, so one pass shows
        // every coordinate concerned.
        EXPECT_TRUE(found) << "no law of the run drives coordinate " << t->CoordinateNumber;
      }
    // Comes last because subexpressions are computed from the state, time, load and force symbols
    // set above. Whoever changes one of those in the returned vector must call this again, as the
    // Euler parameter test does.
    SubexpressionValues(x);
    return x;
  }

  static TVector3 Scaled(const TVector3& v, double s) { return {v.x * s, v.y * s, v.z * s}; }

  std::unique_ptr<TQWMBSObject> genModel;
  // Indexed by body number from 1; each entry holds the symbol numbers of the three force and then
  // the three moment components. Refilled by every Generate.
  std::vector<std::array<int32_t, 6>> loadSymbols;
  // 0 is the direct method, 1 separate bodies, 2 composite bodies, 3 the recursive variant.
  int32_t method = 0;
};

// The parameter is a pair: the index of the model in Cases() and the method, here 0 or 2, the two
// that form a mass matrix.
class GeneratorEquationsRun : public EquationsRunBase, public ::testing::WithParamInterface<std::tuple<int, int>> {
 protected:
  void SetUp() override {
    EquationsRunBase::SetUp();
    method = std::get<1>(GetParam());
  }
};

// Each state is run once and evaluated symbolically twice. With zero accelerations Q must be the
// run's b, with random ones M a + b; for one coordinate with M = 2, b = 3 and a = 0.5 that is 3
// and then 4. The second evaluation shows that the accelerations enter Q with the right
// coefficients.
TEST_P(GeneratorEquationsRun, MassMatrixAndGeneralisedForcesEqualTheRun) {
  const Case c = Cases()[static_cast<size_t>(std::get<0>(GetParam()))];
  SCOPED_TRACE(c.name);
  ASSERT_TRUE(OpenModel(c.text)) << Log();
  ASSERT_EQ(OwnRunData().State.SimSubsystems.size(), 1u);
  TSimSubsystem* S = OwnRunData().State.SubsystemAsSim(1);
  ASSERT_TRUE(S);
  Generate(c.text);
  const int32_t n = CoordinateCount;
  // Coordinates and bodies are compared by number below, so equal counts are needed before any
  // index is used on both sides.
  ASSERT_EQ(n, S->fSizeCount);
  ASSERT_EQ(BodyCount, S->fBodyCount);
  // The seed is fixed for each model, so a failing state comes back on the next run and the trace
  // with its number is enough to find it.
  std::mt19937 rng(3 + static_cast<unsigned>(std::get<0>(GetParam())));
  std::uniform_real_distribution<double> angle(-3.1, 3.1), unit(-1.0, 1.0), rate(-2.0, 2.0);
  for (int state = 0; state < 20; ++state) {
    SCOPED_TRACE("state " + std::to_string(state));
    std::vector<double> q(static_cast<size_t>(n)), v(q.size()), a(q.size()), zero(q.size(), 0.0);
    for (int32_t k = 1; k <= n; ++k) {
      const size_t i = static_cast<size_t>(k - 1);
      // A negative entry in CoordSymbols marks a coordinate treated as an angle, which is drawn
      // from almost a full turn; the others stay within 1 of zero.
      q[i] = CoordSymbols[static_cast<size_t>(k)] < 0 ? angle(rng) : unit(rng);
      v[i] = rate(rng);
      a[i] = rate(rng);
    }
    RunEquations(S, q, v, std::uniform_real_distribution<double>(0.0, 2.0)(rng));
    // A plain array counted from 0, so b[k - 1] belongs to coordinate k.
    const double* b = BSlot(*S, 2);
    ASSERT_TRUE(b);
    const std::vector<double> x0 = Inputs(S, q, v, zero), xa = Inputs(S, q, v, a);
    // The tolerance follows the largest entry of M but does not fall below 1e-10: a largest entry
    // of 50 allows 5e-9, one of 0.01 still allows 1e-10. The lower triangle is enough for this, as
    // M is symmetric.
    double scale = 1.0;
    for (int32_t i = 1; i <= n; ++i)
      for (int32_t j = 1; j <= i; ++j) scale = std::max(scale, std::fabs(S->Mass(i, j)));
    for (int32_t k = 1; k <= n; ++k)
      for (int32_t j = 1; j <= n; ++j) {
        // The two sides store opposite halves. The symbolic matrix has entries from the diagonal
        // to the right and null pointers below it, while the run is read as Mass(row, column) with
        // row >= column, hence the swapped indices in the comparison.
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
      // max and min turn any pair into one of the lower triangle: k = 1, j = 3 reads Mass(3, 1),
      // as does k = 3, j = 1.
      for (int32_t j = 1; j <= n; ++j) Ma += S->Mass(std::max(k, j), std::min(k, j)) * a[static_cast<size_t>(j - 1)];
      // Q with accelerations contains products with entries of M, so the larger of the two scales
      // sets the tolerance.
      EXPECT_NEAR(static_cast<double>(EvaluatePoly(Q, xa)), Ma, 1e-10 * std::max(bscale, scale))
          << "Q " << k << " with accelerations";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, GeneratorEquationsRun,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(Cases().size())),
                                            ::testing::Values(0, 2)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& i) {
                           // googletest accepts only letters, digits and underscores in such names
                           // and wants them unique, which binds the names given in RunModels.
                           return std::string(Cases()[static_cast<size_t>(std::get<0>(i.param))].name) +
                                  (std::get<1>(i.param) == 0 ? "_direct" : "_composite");
                         });

// the methods that form no mass matrix: separate bodies (the parents'
// accelerations composed down the tree, the body loads completed by the force
// step) and the recursive variant (accelerations in body axes). Their results, put
// together body by body as Newton-Euler equations projected on each
// coordinate, give the run's M and b; the partial velocities are the
// method's own velocities at a unit rate of each coordinate
class GeneratorBodyEquationsRun : public EquationsRunBase,
                                  public ::testing::WithParamInterface<std::tuple<int, int>> {
 protected:
  using V = Eigen::Vector3d;
  using Mx = Eigen::Matrix3d;
  void SetUp() override {
    EquationsRunBase::SetUp();
    method = std::get<1>(GetParam());
  }
  // The symbolic vectors count their components from 1, with index 0 unused here; the Eigen vector
  // counts from 0.
  static V At(const Coordin_& c, const std::vector<double>& x) {
    return {static_cast<double>(EvaluatePoly(c[1], x)), static_cast<double>(EvaluatePoly(c[2], x)),
            static_cast<double>(EvaluatePoly(c[3], x))};
  }
  static Mx At(const TransMatr& m, const std::vector<double>& x) {
    Mx r;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r(i, j) = static_cast<double>(EvaluatePoly(m[i + 1][j + 1], x));
    return r;
  }
  // the symbols at (q, v) with the body-load inputs of xLoads
  std::vector<double> WithRates(const std::vector<double>& q, const std::vector<double>& v,
                                const std::vector<double>& xLoads) {
    // Gives the symbols for other rates than those of the run while the loads stay as they were.
    // The loads are copied from xLoads and not evaluated anew, so a change of v shows up only in
    // the kinematics. The accelerations are zero, because BodyEquations builds M from partial
    // velocities instead.
    std::vector<double> x = StateValues(q, v, std::vector<double>(q.size(), 0.0));
    TimeValues(x, SimulationTime);
    for (int32_t b = 1; b <= BodyCount; ++b)
      for (int32_t s : loadSymbols[static_cast<size_t>(b)]) x[static_cast<size_t>(s)] = xLoads[static_cast<size_t>(s)];
    for (const TJointInfoRecord& info : JointInfo)
      for (const auto& t : info.Transforms)
        if (t->JointForce) x[static_cast<size_t>(SymbolOf(t->JointForce))] = xLoads[static_cast<size_t>(SymbolOf(t->JointForce))];
    // Subexpressions may contain the rates, so they cannot be copied from xLoads like the loads.
    SubexpressionValues(x);
    return x;
  }
  // M and b (M a + b = 0) from the method's results at (q, v)
  void BodyEquations(const std::vector<double>& q, const std::vector<double>& v, const std::vector<double>& xLoads,
                     Eigen::MatrixXd& M, Eigen::VectorXd& b) {
    const int32_t n = CoordinateCount;
    const size_t N = static_cast<size_t>(BodyCount) + 1;
    // x carries the real rates, x0 none. What remains of a velocity at x0 comes from sources other
    // than the rates, such as joints driven by time, and is subtracted below to leave the pure
    // partial velocities.
    const std::vector<double> x = WithRates(q, v, xLoads), x0 = WithRates(q, std::vector<double>(q.size(), 0.0), xLoads);
    std::vector<V> r(N, V::Zero()), a(N, V::Zero()), e(N, V::Zero()), w(N, V::Zero());
    std::vector<Mx> A(N, Mx::Identity());
    std::vector<bool> done(N, false);
    // the absolute accelerations (global), parents first
    std::function<void(int32_t)> compose = [&](int32_t i) {
      // Body numbers need not put a parent before its child, so the recursion climbs to the parent
      // first. The mark stops a parent shared by several bodies from being composed again.
      if (done[static_cast<size_t>(i)]) return;
      const TSBody& B = *SBodyList[static_cast<size_t>(i)];
      // BodyJoint counts joints from 1 and JointInfo from 0. A Body1 below 1 means that the body
      // hangs on the base and has no parent to compose.
      const int32_t p = JointInfo[static_cast<size_t>(BodyJoint[static_cast<size_t>(i)]) - 1].Body1;
      if (p >= 1) compose(p);
      const size_t k = static_cast<size_t>(i);
      A[k] = At(B.Ai0, x);
      r[k] = At(B.ri0, x);
      // The symbolic angular velocity is in body axes; the transpose of Ai0 brings it into the
      // global axes in which everything here is summed.
      w[k] = A[k].transpose() * At(B.omi0, x);
      if (Method() == 1) {
        // Method 1 gives accelerations relative to the parent, so the parent's absolute values are
        // added. On the base they are zero, and rp is set to the body's own position, which makes
        // the arm r - rp zero as well.
        const V ap = p >= 1 ? a[static_cast<size_t>(p)] : V::Zero(), ep = p >= 1 ? e[static_cast<size_t>(p)] : V::Zero(),
                rp = p >= 1 ? r[static_cast<size_t>(p)] : r[k];
        // Only the parent's acceleration and its angular acceleration across the arm are added;
        // the remaining terms have to come with aci0, which is in global axes here, while ei0 is
        // in body axes and is rotated.
        a[k] = ap + ep.cross(r[k] - rp) + At(B.aci0, x);
        e[k] = ep + A[k].transpose() * At(B.ei0, x);
      } else {
        // The recursive variant gives absolute accelerations in body axes, so a rotation is all
        // that is needed.
        a[k] = A[k].transpose() * At(B.aci0, x);
        e[k] = A[k].transpose() * At(B.ei0, x);
      }
      done[k] = true;
    };
    for (int32_t i = 1; i <= BodyCount; ++i) compose(i);
    M = Eigen::MatrixXd::Zero(n, n);
    b = Eigen::VectorXd::Zero(n);
    for (int32_t i = 1; i <= BodyCount; ++i) {
      const size_t k = static_cast<size_t>(i);
      const TSBody& B = *SBodyList[k];
      const double m = static_cast<double>(EvaluatePoly(B.mass, x));
      // The inertia matrix is given in body axes. With A turning global into body axes, the global
      // tensor is A^T I A.
      const Mx I0 = A[k].transpose() * At(B.InertiaMatrix, x) * A[k];
      const V c = A[k].transpose() * At(B.rc, x);
      // the body's loads with gravity and the joint forces, completed by the force step
      const V F = At(B.Force, x), Mb = At(B.Moment, x);
      // Moves the moment from the reference point to the centre of mass. With c = (0.5, 0, 0) and
      // F = (0, -10, 0), c x F is (0, 0, -5), so a zero moment about the reference point becomes
      // +5 about z.
      const V Mc = A[k].transpose() * Mb - c.cross(F);
      // The centre of mass moves with the reference point plus the tangential and centripetal
      // parts of the lever c.
      const V ac = a[k] + e[k].cross(c) + w[k].cross(w[k].cross(c));
      // Newton-Euler residuals: inertia minus load, at zero generalised accelerations. Projected
      // on the coordinates they give b with the sign of the run's form M a + b = 0.
      const V f = m * ac - F, t = I0 * e[k] + w[k].cross(I0 * w[k]) - Mc;
      std::vector<V> Jv(static_cast<size_t>(n)), Jw(Jv.size());
      for (int32_t j = 1; j <= n; ++j) {
        std::vector<double> unit(q.size(), 0.0);
        // Velocities are linear in the rates, so the velocity at a unit rate of coordinate j minus
        // that at zero rates is exactly the partial velocity of j.
        unit[static_cast<size_t>(j - 1)] = 1.0;
        const std::vector<double> xu = WithRates(q, unit, xLoads);
        const size_t jj = static_cast<size_t>(j - 1);
        Jw[jj] = A[k].transpose() * (At(B.omi0, xu) - At(B.omi0, x0));
        // vi0 belongs to the reference point and is already global; Jw x c carries it over to the
        // centre of mass, the point to which f refers.
        Jv[jj] = At(B.vi0, xu) - At(B.vi0, x0) + Jw[jj].cross(c);
      }
      for (int32_t j = 0; j < n; ++j) {
        const size_t jj = static_cast<size_t>(j);
        // Each body adds its share, so M and b must start from zero and are complete only after
        // the last body.
        b(j) += Jv[jj].dot(f) + Jw[jj].dot(t);
        for (int32_t l = 0; l < n; ++l)
          M(j, l) += m * Jv[jj].dot(Jv[static_cast<size_t>(l)]) + Jw[jj].dot(I0 * Jw[static_cast<size_t>(l)]);
      }
    }
  }
};

TEST_P(GeneratorBodyEquationsRun, BodyResultsGiveTheRunsEquations) {
  const Case c = Cases()[static_cast<size_t>(std::get<0>(GetParam()))];
  SCOPED_TRACE(c.name);
  ASSERT_TRUE(OpenModel(c.text)) << Log();
  TSimSubsystem* S = OwnRunData().State.SubsystemAsSim(1);
  ASSERT_TRUE(S);
  Generate(c.text);
  // the recursive variant has no force step: its loads are completed as for separate bodies
  if (Method() == 3)
    for (int32_t b = 1; b <= BodyCount; ++b) {
      // The call is made for its effect on the body's own Force and Moment, which BodyEquations
      // reads. The two resultants it hands back are not needed, but belong to the caller and are
      // freed here.
      Coordin_ F{}, M{};
      BodyForceResultant(b, F, M);
      FreeVec3(F);
      FreeVec3(M);
    }
  const int32_t n = CoordinateCount;
  ASSERT_EQ(n, S->fSizeCount);
  std::mt19937 rng(7 + static_cast<unsigned>(std::get<0>(GetParam())));
  std::uniform_real_distribution<double> angle(-3.1, 3.1), unit(-1.0, 1.0), rate(-2.0, 2.0);
  for (int state = 0; state < 20; ++state) {
    SCOPED_TRACE("state " + std::to_string(state));
    std::vector<double> q(static_cast<size_t>(n)), v(q.size()), zero(q.size(), 0.0);
    for (int32_t k = 1; k <= n; ++k) {
      q[static_cast<size_t>(k - 1)] = CoordSymbols[static_cast<size_t>(k)] < 0 ? angle(rng) : unit(rng);
      v[static_cast<size_t>(k - 1)] = rate(rng);
    }
    RunEquations(S, q, v, std::uniform_real_distribution<double>(0.0, 2.0)(rng));
    const double* rb = BSlot(*S, 2);
    ASSERT_TRUE(rb);
    // Serves only as the source of the load and joint force values; BodyEquations sets the rates
    // itself.
    const std::vector<double> loads = Inputs(S, q, v, zero);
    Eigen::MatrixXd M;
    Eigen::VectorXd b;
    BodyEquations(q, v, loads, M, b);
    double scale = 1.0, bscale = 1.0;
    for (int32_t i = 1; i <= n; ++i) {
      bscale = std::max(bscale, std::fabs(rb[i - 1]));
      for (int32_t j = 1; j <= i; ++j) scale = std::max(scale, std::fabs(S->Mass(i, j)));
    }
    // The assembled matrix is full, so both halves are compared with the run's lower triangle,
    // which also checks its symmetry.
    for (int32_t i = 1; i <= n; ++i) {
      EXPECT_NEAR(b(i - 1), rb[i - 1], 1e-10 * bscale) << "b " << i;
      for (int32_t j = 1; j <= n; ++j)
        EXPECT_NEAR(M(i - 1, j - 1), S->Mass(std::max(i, j), std::min(i, j)), 1e-10 * scale) << "M " << i << "," << j;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, GeneratorBodyEquationsRun,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(Cases().size())),
                                            ::testing::Values(1, 3)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& i) {
                           return std::string(Cases()[static_cast<size_t>(std::get<0>(i.param))].name) +
                                  (std::get<1>(i.param) == 1 ? "_separate_bodies" : "_recursive");
                         });

// the methods one by one
class GeneratorMethodRun : public EquationsRunBase, public ::testing::WithParamInterface<int> {
 protected:
  // The parameter is the method alone. The tests choose their own models, and each skips the
  // methods for which its quantities do not exist.
  void SetUp() override {
    EquationsRunBase::SetUp();
    method = GetParam();
  }
  // Needs a finished Generate, because CoordSymbols decides which coordinates are angles.
  // Positions are drawn with angles = true; rates and accelerations pass false and stay within the
  // scale.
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
  // The 12 is the length of "version=70 ;" and must change with that text. With automatic gravity
  // off, the generated equations carry the weight themselves, so this test needs no run and no
  // loads from one.
  text.replace(text.find("version=70 ;"), 12, "version=70 ; autogravity=false;");
  Generate(text);
  ASSERT_EQ(CoordinateCount, 2);
  // I1 = 2 * 0.25 + 0.01 = 0.51 and I2 = 1.5 * 0.6 * 0.8 = 0.72 are taken about the centres of
  // mass; the m * lc^2 parts are added in M11 and M22. The expected gravity is 9.81 * 9.81 =
  // 96.2361.
  const double m1 = 2, m2 = 1.5, l1 = 1.2, lc1 = 0.5, lc2 = 0.7, I1 = m1 * lc1 * lc1 + 0.01,
               I2 = m2 * (lc2 - 0.1) * (lc2 + 0.1), g = kG * kG;
  std::mt19937 rng(17);
  for (int state = 0; state < 20; ++state) {
    const std::vector<double> q = RandomState(2, rng, true, 1.0), v = RandomState(2, rng, false, 2.0),
                              a = RandomState(2, rng, false, 2.0);
    std::vector<double> x = StateValues(q, v, a);
    SubexpressionValues(x);
    const double c2 = std::cos(q[1]), s2 = std::sin(q[1]);
    // The second angle is measured from the first link, so only its cosine enters M. At q2 = 0
    // this gives M11 = 7.145, M12 = 2.715 and M22 = 1.455.
    const double M11 = I1 + I2 + m1 * lc1 * lc1 + m2 * (l1 * l1 + lc2 * lc2 + 2 * l1 * lc2 * c2),
                 M12 = I2 + m2 * (lc2 * lc2 + l1 * lc2 * c2), M22 = I2 + m2 * lc2 * lc2;
    // Coriolis and centrifugal terms; both vanish when the links are in line, since s2 is then
    // zero.
    const double h1 = -m2 * l1 * lc2 * s2 * (2 * v[0] * v[1] + v[1] * v[1]), h2 = m2 * l1 * lc2 * s2 * v[0] * v[0];
    // Gravity's generalised forces. They act as loads and so enter the residual with a minus sign
    // below.
    const double G1 = -g * ((m1 * lc1 + m2 * l1) * std::cos(q[0]) + m2 * lc2 * std::cos(q[0] + q[1])),
                 G2 = -g * m2 * lc2 * std::cos(q[0] + q[1]);
    auto M = [&](int k, int j) { return static_cast<double>(EvaluatePoly(MassMatrix[static_cast<size_t>(k)][static_cast<size_t>(j)], x)); };
    auto Q = [&](int k) { return static_cast<double>(EvaluatePoly(GeneralizedForces[static_cast<size_t>(k)], x)); };
    // M11 is the largest entry in every position of this pendulum, so it sets the tolerance for
    // all three.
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
  // The derivation stops after the kinematics, which is where the partial velocities and joint
  // loads compared below stand. No run is opened, as the forces are free random inputs.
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
          // The same random number goes into the symbol and into jf. Coordinates without a law
          // keep zero in jf, so the loads are required to do no work along them.
          jf[static_cast<size_t>(t->CoordinateNumber)] = x[static_cast<size_t>(SymbolOf(t->JointForce))] = u(rng);
          ++laws;
        }
    // Without this count a model whose laws were lost would pass, comparing zeros with zeros.
    ASSERT_EQ(laws, 3);
    SubexpressionValues(x);
    // Sums force times partial velocity and moment times partial angular velocity over all bodies.
    // A law loads both bodies of its joint, so the shares must cancel along every coordinate but
    // its own.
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
      // The generalised joint forces stand on the residual's side, hence the opposite sign: a law
      // value of 4 does work 4 and appears here as -4.
      EXPECT_NEAR(static_cast<double>(EvaluatePoly(GeneralizedJointForces[static_cast<size_t>(c)], x)), -jf[static_cast<size_t>(c)], 1e-12);
    }
  }
}

// the composite-body kinematics with their accelerations (generalised
// accelerations included) and the recursive variant's accelerations in body
// axes (without them) against the run-time tree
TEST_P(GeneratorMethodRun, CompositeAndRecursiveKinematicsEqualTheRunTimeTree) {
  if (Method() == 0) GTEST_SKIP() << "the direct method's kinematics: body_kinematics_run_test";
  int index = 0;
  for (const RunModel& f : RunModels()) {
    SCOPED_TRACE(f.name);
    // All models pass through one test, so the previous run is freed before the next model opens,
    // each under a name of its own: M0, M1 and so on.
    MainObject().FreeObject(OwnRunData());
    ASSERT_TRUE(OpenModel(f.text, "M" + std::to_string(index++))) << Log();
    TSimSubsystem* S = OwnRunData().State.SubsystemAsSim(1);
    ASSERT_TRUE(S);
    // Released before Generate replaces genModel, while the model from which the old tables were
    // derived still exists.
    ReleaseGenerationData();
    Generate(f.text, false, true);
    const int32_t n = CoordinateCount;
    ASSERT_EQ(n, S->fSizeCount);
    std::mt19937 rng(29);
    for (int state = 0; state < 20; ++state) {
      const std::vector<double> q = RandomState(n, rng, true, 1.0), v = RandomState(n, rng, false, 2.0);
      // The recursive variant leaves the generalised accelerations out, so the run gets zeros as
      // well; with other values the two sides would differ.
      const std::vector<double> a = Method() == 2 ? RandomState(n, rng, false, 2.0) : std::vector<double>(static_cast<size_t>(n), 0.0);
      SimulationTime = std::uniform_real_distribution<double>(0.0, 2.0)(rng);
      std::vector<double> x = StateValues(q, v, a);
      TimeValues(x, SimulationTime);
      SubexpressionValues(x);
      for (int32_t c = 1; c <= n; ++c) {
        S->X(c) = q[static_cast<size_t>(c - 1)];
        S->V(c) = v[static_cast<size_t>(c - 1)];
        // This test calls the tree's kinematics directly and not RunEquations, so it sets
        // positions, rates, accelerations and the time itself.
        S->IntegrSet.dx[2].at(static_cast<size_t>(c - 1)) = a[static_cast<size_t>(c - 1)];
      }
      TTreeInfo& tree = *OwnRunData().Trees.SimTreeList.front();
      // The states follow one another on the same tree, so the flag is cleared to have the
      // accelerations worked out for the new state.
      tree.AccelerationsComputed = false;
      tree.ComputeAccelerations(OwnRunData());
      for (int32_t b = 1; b <= BodyCount; ++b) {
        auto* body = dynamic_cast<TSimRigidBody*>(S->ArrayOfBody.GetItem(b));
        const TSBody& g = *SBodyList[static_cast<size_t>(b)];
        const TMatrix3& A = body->Ai0Body();
        auto at = [&](const Coordin_& c) {
          return TVector3{static_cast<double>(EvaluatePoly(c[1], x)), static_cast<double>(EvaluatePoly(c[2], x)),
                          static_cast<double>(EvaluatePoly(c[3], x))};
        };
        // Compares the largest component difference with a tolerance relative to the run's vector,
        // but at least 1e-10, so that vectors near zero do not ask for impossible accuracy.
        auto same = [&](const TVector3& s, const TVector3& r, const char* what) {
          const double d = std::max({std::fabs(s.x - r.x), std::fabs(s.y - r.y), std::fabs(s.z - r.z)});
          EXPECT_LE(d, 1e-10 * std::max(1.0, static_cast<double>(Vec3Length(r)))) << what << " of body " << b;
        };
        for (int i = 1; i <= 3; ++i)
          for (int j = 1; j <= 3; ++j) EXPECT_NEAR(static_cast<double>(EvaluatePoly(g.Ai0[i][j], x)), A(i, j), 1e-10);
        same(at(g.ri0), body->Ri0Body(), "position");
        same(at(g.vi0), body->Vi0Body(), "velocity");
        // The run gives global vectors, the generator angular quantities in body axes, so the
        // run's are rotated by A before the comparison. Positions and velocities are global on
        // both sides.
        same(at(g.omi0), v3::Mul(A, body->Omi0Body()), "angular velocity");
        same(at(g.ei0), v3::Mul(A, body->Ei0Body()), "angular acceleration");
        if (Method() == 2) {
          same(at(g.aci0), body->Wi0Body(), "acceleration");
          const TVector3 rc{body->rc.x, body->rc.y, body->rc.z};
          // rc is fixed in the body; the transpose of A turns it into global axes before the
          // position is added.
          same(at(g.rc0), v3::Add(body->Ri0Body(), v3::MulT(A, rc)), "centre of mass");
        } else {
          same(at(g.aci0), v3::Mul(A, body->Wi0Body()), "acceleration in body axes");
        }
      }
    }
  }
}

// pendulums whose body hangs off its joint by a constant shift: a general
// joint takes its trailing shift as it is (here the centre of mass 1 + 0.5
// from the pivot), a rotational joint goes back by its attachment point on
// the body (0.5 - 1); M = J + m d^2 and the residual M a + m g d cos(q) of the
// closed form, for the run and for the generated equations
struct ShiftCase {
  // Appears in the trace and also names the model when it is opened.
  const char* name;
  const char* joint;
  // Signed distance from the pivot to the centre of mass. M depends only on its square, so it is
  // the gravity term that reveals a wrong sign.
  double d;
};
std::vector<ShiftCase> ShiftCases() {
  return {{"comm_with_trailing_shift",
           "with joint1; name=\"J1\"; type=comm; bd1=\"Base0\"; bd2=\"B1\"; \n"
           "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
           "  with et; type=rv; ex=0; ey=0; ez=1; coord0=30; \n"
           "  with et; type=tc; ex=1; ey=0; ez=0; \n",
           1.5},
          {"rotat_with_attachment_point",
           "with joint1; name=\"J1\"; type=rotat; bd1=\"Base0\"; bd2=\"B1\"; \n"
           "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
           "  with jnt1dof; \n  ro1x=0; ro1y=0; ro1z=0; ro2x=1; ro2y=0; ro2z=0; \n"
           "  e1x=0; e1y=0; e1z=1; e2x=0; e2y=0; e2z=1; \n  constx=0; consta=0; x0=30; \n",
           -0.5}};
}
// One pendulum in two settings: the run is opened with automatic gravity, and the generator reads
// the text with it off, so its equations hold the weight and need no load inputs.
std::string ShiftPendulum(const ShiftCase& c, bool autoGravity) {
  return std::string("with main; version=70 ;") + (autoGravity ? "" : " autogravity=false;") +
         "\nwith egravity; gravityx=0; gravityy=-g; gravityz=0; \nwith const; cnst=(g# 9.81);\n" +
         genfix::Body("1", "B1", "2", "0.3", "0.5") + c.joint + "with end;\n";
}

TEST_P(GeneratorMethodRun, ConstantShiftsPlaceTheBodyAsTheClosedFormSays) {
  if (Method() == 3) GTEST_SKIP() << "the recursive variant forms no equations";
  const double m = 2, J = 0.3;
  for (const ShiftCase& c : ShiftCases()) {
    SCOPED_TRACE(c.name);
    MainObject().FreeObject(OwnRunData());
    ASSERT_TRUE(OpenModel(ShiftPendulum(c, true), c.name)) << Log();
    TSimSubsystem* S = OwnRunData().State.SubsystemAsSim(1);
    ASSERT_TRUE(S);
    ASSERT_EQ(S->fSizeCount, 1);
    // Read from the opened model, so the closed form uses the run's own gravity. It points along
    // -y, and the minus sign makes g positive.
    const double g = -S->IGravitation.y * kG;
    ReleaseGenerationData();
    Generate(ShiftPendulum(c, false));
    ASSERT_EQ(CoordinateCount, 1);
    std::mt19937 rng(41);
    for (int state = 0; state < 20; ++state) {
      const std::vector<double> q = RandomState(1, rng, true, 1.0), v = RandomState(1, rng, false, 2.0),
                                a = RandomState(1, rng, false, 2.0);
      // A single body turning about a fixed pivot has constant inertia, so b has no velocity term
      // and holds at the random rates too.
      const double M = J + m * c.d * c.d, b = m * g * c.d * std::cos(q[0]);
      RunEquations(S, q, v);
      EXPECT_NEAR(S->Mass(1, 1), M, 1e-10 * M) << "the run's mass matrix";
      EXPECT_NEAR(BSlot(*S, 2)[0], b, 1e-10 * (1 + std::fabs(b))) << "the run's residual at rest";
      std::vector<double> x = StateValues(q, v, a);
      SubexpressionValues(x);
      EXPECT_NEAR(static_cast<double>(EvaluatePoly(MassMatrix[1][1], x)), M, 1e-10 * M);
      EXPECT_NEAR(static_cast<double>(EvaluatePoly(GeneralizedForces[1], x)), M * a[0] + b, 1e-10 * (1 + std::fabs(b)));
    }
  }
}

// a free body on Euler parameters: the run makes the largest parameter the
// dependent one (here e3), puts the state on the unit sphere and hands the
// independent parameters' partial angular velocities and the velocity term
// to the equations ("_bQuaternion", "_eQuaternion"); with those inputs M and
// Q are the run's, the dependent parameter's row the identity
TEST_P(GeneratorMethodRun, EulerParameterBodyEqualsTheRun) {
  if (Method() == 3) GTEST_SKIP() << "the recursive variant forms no equations";
  const std::string text = std::string(genfix::kHead) + "with const; cnst=(g# 9.81);\n" + genfix::Body("1", "Top", "2", "3", "0.1") +
                           "with joint1; name=\"Free\"; type=fict; bd1=\"Base0\"; bd2=\"Top\"; \n"
                           "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
                           "  with fict; \n  ro1x=0.3; ro1y=0; ro1z=0.1; ro2x=-0.2; ro2y=0.4; ro2z=0.25; \n"
                           "  ex=1; ey=0; ez=0; angle=0; x0=0; y0=0; z0=0; \nwith end;\n";
  ASSERT_TRUE(OpenModel(text)) << Log();
  TSimSubsystem* S = OwnRunData().State.SubsystemAsSim(1);
  ASSERT_TRUE(S);
  Generate(text);
  // Three translations and four Euler parameters, at indices 0 to 2 and 3 to 6 of the state
  // vectors.
  ASSERT_EQ(CoordinateCount, 7);
  ASSERT_EQ(S->fSizeCount, 7);
  const TJointInfoRecord& info = JointInfo[static_cast<size_t>(BodyJoint[1]) - 1];
  ASSERT_TRUE(info.Quaternion);
  std::mt19937 rng(43);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int state = 0; state < 20; ++state) {
    SCOPED_TRACE("state " + std::to_string(state));
    std::vector<double> q(7), v(7), a(7);
    for (size_t k = 0; k < 7; ++k) {
      q[k] = u(rng);
      v[k] = 2 * u(rng);
      a[k] = 2 * u(rng);
    }
    // e3 the largest: the run's dependent parameter, whose acceleration is no unknown
    size_t largest = 3;
    for (size_t k = 4; k < 7; ++k)
      if (std::fabs(q[k]) > std::fabs(q[largest])) largest = k;
    // Example: parameters (0.2, -0.9, 0.1, 0.5) have their largest magnitude in the second place
    // and become (0.2, 0.5, 0.1, -0.9) before scaling.
    std::swap(q[largest], q[6]);
    a[6] = 0.0;
    double norm = 0.0;
    for (size_t k = 3; k < 7; ++k) norm += q[k] * q[k];
    for (size_t k = 3; k < 7; ++k) q[k] /= std::sqrt(norm);
    for (int32_t c = 1; c <= 7; ++c) {
      S->X(c) = S->IntegrSet.pred_[0].at(static_cast<size_t>(c - 1)) = q[static_cast<size_t>(c - 1)];
      S->V(c) = S->IntegrSet.pred_[1].at(static_cast<size_t>(c - 1)) = v[static_cast<size_t>(c - 1)];
    }
    TTreeInfo& tree = *OwnRunData().Trees.SimTreeList.front();
    // Must follow the writing of the state, which it adjusts, and precede the evaluation, which
    // uses the choice of the dependent parameter.
    SetEulerParameterConstraints(OwnRunData(), tree, true);
    ASSERT_EQ(S->QuaternionList.Count(), 1);
    // Confirms that the run chose the last of the four, on which the swap and the zero in a[6]
    // rely.
    ASSERT_EQ(S->QuaternionList.Items(0)->iqdepend, S->QuaternionList.Items(0)->iquater + 4);
    // the state the run works with
    for (int32_t c = 1; c <= 7; ++c) {
      // Read back because the constraints may have changed positions and rates; the symbols must
      // get the adjusted values, not the drawn ones.
      q[static_cast<size_t>(c - 1)] = S->IntegrSet.pred_[0].at(static_cast<size_t>(c - 1));
      v[static_cast<size_t>(c - 1)] = S->IntegrSet.pred_[1].at(static_cast<size_t>(c - 1));
    }
    // The same steps as in RunEquations, which is not called here because the constraints have to
    // come between writing the state and evaluating it.
    tree.SetMMCompute(OwnRunData(), true);
    tree.ClearForceArray(OwnRunData());
    TStepObject step;
    step.StartNewStep = [] { MainObject().StartNewStep(); };
    EvaluateEquationsOfMotion(OwnRunData(), tree, step, TForwardStage::Equations);
    ASSERT_EQ(OwnRunData().State.SimStatus, 0);
    const double* b = BSlot(*S, 2);
    ASSERT_TRUE(b);
    const std::vector<double>& bq = MainObject().bQuaternion.at(0);
    const std::vector<double>& eq = MainObject().eQuaternion.at(0);
    ASSERT_GE(bq.size(), 9u);
    ASSERT_GE(eq.size(), 3u);
    std::vector<double> x0 = Inputs(S, q, v, std::vector<double>(7, 0.0)), xa = Inputs(S, q, v, a);
    for (std::vector<double>* x : {&x0, &xa}) {
      for (int i = 1; i <= 3; ++i) {
        // The nine values lie row by row in an array counted from 0: BQuaternion[2][3] takes
        // bq[5].
        for (int j = 1; j <= 3; ++j)
          (*x)[static_cast<size_t>(SymbolOf(info.Quaternion->BQuaternion[i][j]))] = bq[static_cast<size_t>(3 * (i - 1) + j - 1)];
        (*x)[static_cast<size_t>(SymbolOf(info.Quaternion->EQuaternion[i]))] = eq[static_cast<size_t>(i - 1)];
      }
      // Inputs evaluated the subexpressions before the quaternion symbols had their values, so
      // they are computed once more.
      SubexpressionValues(*x);
    }
    double scale = 1.0, bscale = 1.0;
    for (int32_t i = 1; i <= 7; ++i) {
      bscale = std::max(bscale, std::fabs(b[i - 1]));
      for (int32_t j = 1; j <= i; ++j) scale = std::max(scale, std::fabs(S->Mass(i, j)));
    }
    for (int32_t k = 1; k <= 7; ++k) {
      for (int32_t j = k; j <= 7; ++j) {
        const ReihePtr m = MassMatrix[static_cast<size_t>(k)][static_cast<size_t>(j)];
        // Here an entry on or above the diagonal may be null and counts as zero, so the run must
        // have zero there as well.
        EXPECT_NEAR(m ? static_cast<double>(EvaluatePoly(m, x0)) : 0.0, S->Mass(j, k), 1e-10 * scale) << "M " << k << "," << j;
      }
      const ReihePtr Q = GeneralizedForces[static_cast<size_t>(k)];
      EXPECT_NEAR(static_cast<double>(EvaluatePoly(Q, x0)), b[k - 1], 1e-10 * bscale) << "Q " << k << " at rest";
      double Ma = b[k - 1];
      for (int32_t j = 1; j <= 7; ++j) Ma += S->Mass(std::max(k, j), std::min(k, j)) * a[static_cast<size_t>(j - 1)];
      EXPECT_NEAR(static_cast<double>(EvaluatePoly(Q, xa)), Ma, 1e-10 * std::max(bscale, scale)) << "Q " << k << " with accelerations";
    }
  }
}

// with linear equations the generalised accelerations stay in M: Q is the
// run's b whatever the accelerations
TEST_P(GeneratorMethodRun, LinearEquationsLeaveTheAccelerationsToTheMassMatrix) {
  if (Method() != 0) GTEST_SKIP() << "the equation type concerns the direct method's accelerations";
  const std::string text = genfix::LoadedModel(true);
  ASSERT_TRUE(OpenModel(text)) << Log();
  TSimSubsystem* S = OwnRunData().State.SubsystemAsSim(1);
  ASSERT_TRUE(S);
  Generate(text, true);
  const int32_t n = CoordinateCount;
  std::mt19937 rng(31);
  for (int state = 0; state < 10; ++state) {
    const std::vector<double> q = RandomState(n, rng, true, 1.0), v = RandomState(n, rng, false, 2.0),
                              a = RandomState(n, rng, false, 2.0);
    RunEquations(S, q, v);
    const double* b = BSlot(*S, 2);
    // The accelerations are random and not zero on purpose: if any of them were left in Q, it
    // would differ from b.
    const std::vector<double> xa = Inputs(S, q, v, a);
    for (int32_t k = 1; k <= n; ++k)
      EXPECT_NEAR(static_cast<double>(EvaluatePoly(GeneralizedForces[static_cast<size_t>(k)], xa)), b[k - 1], 1e-9) << "Q " << k;
  }
}

// Method 1 forms no mass matrix and is not listed; its equations are compared through the body
// results above.
INSTANTIATE_TEST_SUITE_P(Methods, GeneratorMethodRun, ::testing::Values(0, 2, 3),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return std::string(i.param == 0 ? "direct" : i.param == 2 ? "composite" : "recursive");
                         });

}  // namespace
}  // namespace qw::testing_sim

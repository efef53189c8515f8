// The symbolic body kinematics of the direct method and of separate bodies against the run-time
// layer's numeric tree kinematics of the same model, opened as the program
// opens a model folder: at random states (coordinates, velocities and
// accelerations) the positions, orientations, velocities, angular
// velocities, accelerations and partial velocities agree.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "generator/body_kinematics.h"
#include "generator/joint_kinematics.h"
#include "generator/polyglot.h"
#include "generator/subexpressions.h"
#include "generator/symbols.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "simulation/run/run_data.h"
#include "simulation/sim_rigid_body.h"
#include "simulation/sim_subsystem.h"
#include "simulation/sim_tree.h"
#include "simulation/run_state.h"
#include "tests/generator/model_fixtures.h"
#include "tests/generator/run/run_models.h"
#include "tests/generator/run/symbol_values.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace {

// The components start at zero, so a plain `V3 r;` can be summed into directly, and `V3{}` serves
// as the expected zero vector where a coordinate must not move a body.
struct V3 {
  double x[3] = {0, 0, 0};
  double& operator[](int i) { return x[i]; }
  double operator[](int i) const { return x[i]; }
};

// Copies the three components out, so the result keeps its values when the run-time tree is later
// computed at another state.
V3 Of(const TVector3& v) { return {{v.x, v.y, v.z}}; }

// The parameter is an index into RunModels(). Each test holds two views of one model text: the
// opened subsystem that the run-time tree computes numerically, and the generator's global tables
// of polynomials. Both are evaluated at the same state and compared, so state vectors use the same
// coordinate order on both sides.
class GeneratorKinematicsRun : public ModelRunTest, public ::testing::WithParamInterface<int> {
 protected:
  // The generator's tables and SimulationTime are globals that would otherwise carry over into the
  // next test. genModel is a member and is destroyed only after this returns, so the model still
  // exists while the tables are freed. The base fixture is torn down last.
  void TearDown() override {
    FreeBodyKinematics();
    FreeGenerationTables();
    SimulationTime = 0.0;
    ModelRunTest::TearDown();
  }

  // the generator's view of the same model text
  void Generate(const std::string& text, int32_t method = 0, bool linear = false) {
    genModel = std::make_unique<TQWMBSObject>(nullptr);
    ASSERT_TRUE(genModel->ReadFromString(Crlf(text)));
    // Set after the text is read and before symbols and kinematics are built from the model, so
    // the whole derivation sees the choice of linear equations.
    if (linear) genModel->EquationType = etLinear;
    // The globals are reset first and then given their settings; all of these come before
    // SetUpSymbols and StartBodyKinematics, which work from the model under those settings.
    ResetGeneratorGlobals();
    SetPackingConstants(8);
    InitSubexpressions();
    PolyEnabled = true;
    SmallOrderTruncation = false;
    GenerationLanguage = 0;
    GenerationMethodCode = method;
    SetUpSymbols(*genModel);
    StartBodyKinematics(*genModel);
    // Bodies are numbered from 1 and derived from the last to the first. Method 1 takes the
    // separate-body derivation; any other value takes the direct one.
    for (int32_t b = BodyCount; b >= 1; --b) method == 1 ? DeriveBodyKinematicsSeparate(b) : DeriveBodyKinematics(b);
  }

  // the values of every symbol at a state (at the run's time)
  std::vector<double> Values(const std::vector<double>& q, const std::vector<double>& v, const std::vector<double>& a) {
    // The vector is indexed by symbol number. The order matters: coordinates, velocities and
    // accelerations first, then the time values, and the subexpressions last, because they are
    // worked out from the values already in the vector. SimulationTime must therefore be set
    // before this is called.
    std::vector<double> x = StateValues(q, v, a);
    TimeValues(x, SimulationTime);
    SubexpressionValues(x);
    return x;
  }
  static V3 Eval(const Coordin_& c, const std::vector<double>& x) {
    V3 r;
    // The generator's vectors count their components from 1, V3 from 0, hence c[i + 1].
    for (int i = 0; i < 3; ++i) r[i] = static_cast<double>(EvaluatePoly(c[i + 1], x));
    return r;
  }
  static double Norm(const V3& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }
  static void ExpectSame(const V3& symbolic, const V3& numeric, const std::string& what) {
    // Compares the largest component difference with a tolerance that is relative for long vectors
    // and absolute for short ones. A numeric vector of length 250 allows 2.5e-8, one of length
    // 0.01 still allows 1e-10, so results near zero are not held to a vanishing bound.
    double d = 0.0;
    for (int i = 0; i < 3; ++i) d = std::max(d, std::fabs(symbolic[i] - numeric[i]));
    EXPECT_LE(d, 1e-10 * std::max(1.0, Norm(numeric)))
        << what << ": symbolic (" << symbolic[0] << ", " << symbolic[1] << ", " << symbolic[2] << ") numeric ("
        << numeric[0] << ", " << numeric[1] << ", " << numeric[2] << ")";
  }
  // m^T v and m v for a 3x3 of doubles [row][col]
  static V3 MulT(const double m[3][3], const V3& v) {
    // The summed index k is the row of m, which makes this the transposed product. Callers pass
    // the orientation matrix Ai0, which takes global components to body components; its transpose
    // turns the generator's body-axes vectors into the global axes that the run-time tree reports.
    V3 r;
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) r[i] += m[k][i] * v[k];
    return r;
  }
  static V3 Cross(const V3& a, const V3& b) {
    return {{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}};
  }

  // the run-time kinematics at a state with the solver's accelerations, as a
  // run computes them for its outputs after a step
  void RunTimeKinematics(TSimSubsystem* S, const std::vector<double>& q, const std::vector<double>& v,
                         const std::vector<double>& a) {
    // Coordinates count from 1 in the subsystem's accessors and from 0 in the state vectors, so
    // coordinate c is element c - 1. The accelerations go into the integrator's storage, which is
    // also indexed from 0.
    for (int32_t c = 1; c <= S->fSizeCount; ++c) {
      S->X(c) = q[static_cast<size_t>(c - 1)];
      S->V(c) = v[static_cast<size_t>(c - 1)];
      S->IntegrSet.dx[2].at(static_cast<size_t>(c - 1)) = a[static_cast<size_t>(c - 1)];
    }
    TTreeInfo& tree = *OwnRunData().Trees.SimTreeList.front();
    // Cleared because the state has just changed. It also gives the final check its meaning: the
    // flag can be true afterwards only if this call did the computation. The results live in the
    // body objects and are overwritten by the next call, so anything needed later must be copied
    // first.
    tree.AccelerationsComputed = false;
    tree.ComputeAccelerations(OwnRunData());
    ASSERT_TRUE(tree.AccelerationsComputed);
  }

  // per body the run-time velocity and angular velocity at zero rates
  std::vector<std::pair<V3, V3>> RestVelocities(TSimSubsystem* S, const std::vector<double>& q) {
    // Zero rates do not mean zero velocities: a joint driven by a function of time still moves its
    // bodies. What is returned is that part alone, at the current SimulationTime. Element 0 is
    // unused so that the result can be indexed by body number. The tree is left in the rest state
    // afterwards.
    const std::vector<double> zero(q.size(), 0.0);
    RunTimeKinematics(S, q, zero, zero);
    std::vector<std::pair<V3, V3>> r(static_cast<size_t>(BodyCount) + 1);
    for (int32_t b = 1; b <= BodyCount; ++b) {
      auto* body = dynamic_cast<TSimRigidBody*>(S->ArrayOfBody.GetItem(b));
      r[static_cast<size_t>(b)] = {Of(body->Vi0Body()), Of(body->Omi0Body())};
    }
    return r;
  }
  static V3 Minus(const V3& a, const V3& b) { return {{a[0] - b[0], a[1] - b[1], a[2] - b[2]}}; }

  std::unique_ptr<TQWMBSObject> genModel;
};

// Checks the direct method in two stages for each random state: first the full motion of each
// body, then its partial velocities, which are found numerically by probing the tree with one unit
// rate at a time.
TEST_P(GeneratorKinematicsRun, BodyKinematicsEqualTheRunTimeTree) {
  const RunModel f = RunModels()[static_cast<size_t>(GetParam())];
  SCOPED_TRACE(f.name);
  ASSERT_TRUE(OpenModel(f.text)) << Log();
  // RunTimeKinematics computes only the first tree and the tests read subsystem 1, so the model
  // has to consist of a single subsystem.
  ASSERT_EQ(OwnRunData().State.SimSubsystems.size(), 1u);
  TSimSubsystem* S = OwnRunData().State.SubsystemAsSim(1);
  ASSERT_TRUE(S);
  Generate(f.text);
  // The same vectors and body numbers index both sides from here on, so differing counts would
  // make each later comparison meaningless.
  ASSERT_EQ(CoordinateCount, S->fSizeCount);
  ASSERT_EQ(BodyCount, S->fBodyCount);
  const int32_t n = CoordinateCount;

  // The seed is fixed per model, so a failing state can be reproduced from the model and the state
  // number, while different models get different states.
  std::mt19937 rng(11 + static_cast<unsigned>(GetParam()));
  std::uniform_real_distribution<double> angle(-3.1, 3.1), unit(-1.0, 1.0), rate(-2.0, 2.0);
  for (int state = 0; state < 20; ++state) {
    SCOPED_TRACE("state " + std::to_string(state));
    std::vector<double> q(static_cast<size_t>(n)), v(q.size()), a(q.size()), zero(q.size(), 0.0);
    for (int32_t c = 1; c <= n; ++c) {
      const size_t i = static_cast<size_t>(c - 1);
      // A negative entry in CoordSymbols selects the angle range, just short of a half turn either
      // way; other coordinates are drawn from -1 to 1.
      q[i] = CoordSymbols[static_cast<size_t>(c)] < 0 ? angle(rng) : unit(rng);
      v[i] = rate(rng);
      a[i] = rate(rng);
    }
    // Has to precede Values, which reads the time, and must stay unchanged until the partial
    // velocities are done: the rest velocities subtracted later have to belong to the same
    // instant.
    SimulationTime = std::uniform_real_distribution<double>(0.0, 2.0)(rng);
    const std::vector<double> x = Values(q, v, a);
    RunTimeKinematics(S, q, v, a);
    for (int32_t b = 1; b <= BodyCount; ++b) {
      SCOPED_TRACE("body " + std::to_string(b));
      auto* body = dynamic_cast<TSimRigidBody*>(S->ArrayOfBody.GetItem(b));
      ASSERT_TRUE(body);
      const TSBody& g = *SBodyList[static_cast<size_t>(b)];
      double A[3][3];
      const TMatrix3& An = body->Ai0Body();
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          // Kept in a plain array because the turns of body-axes vectors below use the generator's
          // own orientation, not the run-time one. The matrix elements count from 1 on both sides.
          A[i][j] = static_cast<double>(EvaluatePoly(g.Ai0[i + 1][j + 1], x));
          EXPECT_NEAR(A[i][j], An(i + 1, j + 1), 1e-10) << "Ai0 " << i + 1 << "," << j + 1;
        }
      // Position, velocity and acceleration are compared directly, since both sides give them in
      // global axes. The generator's angular velocity and angular acceleration are in body axes
      // and are first turned by the transpose of A.
      ExpectSame(Eval(g.ri0, x), Of(body->Ri0Body()), "position");
      ExpectSame(Eval(g.vi0, x), Of(body->Vi0Body()), "velocity");
      ExpectSame(MulT(A, Eval(g.omi0, x)), Of(body->Omi0Body()), "angular velocity");
      ExpectSame(Eval(g.aci0, x), Of(body->Wi0Body()), "acceleration");
      ExpectSame(MulT(A, Eval(g.ei0, x)), Of(body->Ei0Body()), "angular acceleration");
    }
    // the partial velocities: the run-time velocities of a unit rate of each
    // coordinate less those at rest (what the driven joints move by themselves)
    std::vector<std::vector<V3>> pv(static_cast<size_t>(BodyCount) + 1), pw(pv.size()), pr(pv.size());
    // Taken only after the comparisons above, because it overwrites the body results of the random
    // state. The symbolic values in x are not touched and keep the random rates, so a partial
    // velocity that wrongly depended on a rate would show up below.
    const std::vector<std::pair<V3, V3>> rest = RestVelocities(S, q);
    for (int32_t c = 1; c <= n; ++c) {
      std::vector<double> e(zero);
      // Velocities are linear in the rates apart from the driven part, so a unit rate gives the
      // partial velocity exactly, with no step size to choose. With 0.5 at rest and a partial
      // velocity of 2, the probe reads 2.5 and the difference is 2.
      e[static_cast<size_t>(c - 1)] = 1.0;
      RunTimeKinematics(S, q, e, zero);
      for (int32_t b = 1; b <= BodyCount; ++b) {
        auto* body = dynamic_cast<TSimRigidBody*>(S->ArrayOfBody.GetItem(b));
        // Filled in coordinate order, so element c - 1 of a body's list belongs to coordinate c.
        // The positions stored alongside depend on q alone; they are the lever arms for the joint
        // twists.
        pv[static_cast<size_t>(b)].push_back(Minus(Of(body->Vi0Body()), rest[static_cast<size_t>(b)].first));
        pw[static_cast<size_t>(b)].push_back(Minus(Of(body->Omi0Body()), rest[static_cast<size_t>(b)].second));
        pr[static_cast<size_t>(b)].push_back(Of(body->Ri0Body()));
      }
    }
    for (int32_t b = 1; b <= BodyCount; ++b) {
      SCOPED_TRACE("body " + std::to_string(b));
      const TSBody& g = *SBodyList[static_cast<size_t>(b)];
      double A[3][3];
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) A[i][j] = static_cast<double>(EvaluatePoly(g.Ai0[i + 1][j + 1], x));
      std::vector<bool> listed(static_cast<size_t>(n) + 1, false);
      // Starting from 0 lets the first record have coordinate 1. The strictly rising order already
      // excludes duplicates, and the separate check on listed names a repeated coordinate in its
      // message.
      int32_t last = 0;
      for (const TBodyPartial& p : BodyPartials[static_cast<size_t>(b)]) {
        ASSERT_GE(p.Coordinate, 1);
        ASSERT_LE(p.Coordinate, n);
        EXPECT_FALSE(listed[static_cast<size_t>(p.Coordinate)]) << "coordinate " << p.Coordinate << " twice";
        EXPECT_GT(p.Coordinate, last) << "records in coordinate order";
        last = p.Coordinate;
        listed[static_cast<size_t>(p.Coordinate)] = true;
        const size_t k = static_cast<size_t>(p.Coordinate - 1);
        // The record's B is compared in global axes as it stands, whereas D is in body axes and
        // needs the turn by the transpose of A.
        ExpectSame(Eval(p.B, x), pv[static_cast<size_t>(b)][k], "B of coordinate " + std::to_string(p.Coordinate));
        ExpectSame(MulT(A, Eval(p.D, x)), pw[static_cast<size_t>(b)][k], "D of coordinate " + std::to_string(p.Coordinate));
      }
      // a coordinate without a record does not move the body
      for (int32_t c = 1; c <= n; ++c)
        if (!listed[static_cast<size_t>(c)]) {
          // The expected value is zero on the symbolic side, so a record the generator left out
          // for a coordinate that does move the body is caught here.
          ExpectSame(V3{}, pv[static_cast<size_t>(b)][static_cast<size_t>(c - 1)], "velocity of unlisted " + std::to_string(c));
          ExpectSame(V3{}, pw[static_cast<size_t>(b)][static_cast<size_t>(c - 1)], "turn of unlisted " + std::to_string(c));
        }
      // the twists of the body's own joint: global partial angular velocity
      // and the partial velocity of the body point at the global origin
      const int32_t j = BodyJoint[static_cast<size_t>(b)];
      // Joint numbers count from 1, but JointInfo and SyntJointList are filled from element 0;
      // SBodyList, by contrast, is indexed by the body number itself.
      const TJointInfoRecord& info = JointInfo[static_cast<size_t>(j) - 1];
      const tSyntJoint& sj = *SyntJointList[static_cast<size_t>(j) - 1];
      // a joint without coordinates counts -1 of them
      ASSERT_EQ(static_cast<int32_t>(sj.BJointMatrix.size()), std::max(info.VariableCount, 0) + 1);
      for (int32_t m = 1; m <= info.VariableCount; ++m) {
        // The joint's coordinates are consecutive and follow CoordinateOffset. With an offset of
        // 3, m = 1 is coordinate 4, which is element 3 of the partial velocity lists.
        const size_t k = static_cast<size_t>(info.CoordinateOffset + m - 1);
        const V3 w = pw[static_cast<size_t>(b)][k], r = pr[static_cast<size_t>(b)][k];
        const V3 vOrigin = [&] {
          V3 s = pv[static_cast<size_t>(b)][k];
          // The body point at the origin lies at -r from the body's reference point, so its
          // velocity is v + w x (-r), that is v + r x w. For a unit turn about z through (1, 0, 0)
          // and r = (3, 0, 0), v is (0, 2, 0), r x w is (0, -3, 0) and the origin point moves with
          // (0, -1, 0).
          const V3 rw = Cross(r, w);
          for (int i = 0; i < 3; ++i) s[i] += rw[i];
          return s;
        }();
        // The roles are swapped against the body records: BJointMatrix holds the turn and
        // DJointMatrix the velocity. Both are in global axes, so no matrix is applied, and both
        // are indexed from 1, with element 0 outside the comparison.
        ExpectSame(Eval(sj.BJointMatrix[static_cast<size_t>(m)], x), w, "joint twist, turn " + std::to_string(m));
        ExpectSame(Eval(sj.DJointMatrix[static_cast<size_t>(m)], x), vOrigin, "joint twist, origin velocity " + std::to_string(m));
      }
    }
  }
}

// with linear equations the generalised accelerations do not enter the body
// accelerations: they are the convective parts whatever the solver's values
TEST_P(GeneratorKinematicsRun, LinearEquationsKeepTheConvectiveAccelerations) {
  const RunModel f = RunModels()[static_cast<size_t>(GetParam())];
  SCOPED_TRACE(f.name);
  ASSERT_TRUE(OpenModel(f.text)) << Log();
  TSimSubsystem* S = OwnRunData().State.SubsystemAsSim(1);
  ASSERT_TRUE(S);
  Generate(f.text, 0, true);
  const int32_t n = CoordinateCount;
  ASSERT_EQ(n, S->fSizeCount);
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> angle(-3.1, 3.1), unit(-1.0, 1.0), rate(-2.0, 2.0);
  for (int state = 0; state < 5; ++state) {
    std::vector<double> q(static_cast<size_t>(n)), v(q.size()), a(q.size()), zero(q.size(), 0.0);
    for (int32_t c = 1; c <= n; ++c) {
      q[static_cast<size_t>(c - 1)] = CoordSymbols[static_cast<size_t>(c)] < 0 ? angle(rng) : unit(rng);
      v[static_cast<size_t>(c - 1)] = rate(rng);
      // These random accelerations reach only the symbolic side; the tree is run with zeros. If an
      // acceleration symbol remained in aci0 or ei0, the two sides would differ.
      a[static_cast<size_t>(c - 1)] = rate(rng);
    }
    SimulationTime = std::uniform_real_distribution<double>(0.0, 2.0)(rng);
    const std::vector<double> x = Values(q, v, a);
    RunTimeKinematics(S, q, v, zero);
    for (int32_t b = 1; b <= BodyCount; ++b) {
      auto* body = dynamic_cast<TSimRigidBody*>(S->ArrayOfBody.GetItem(b));
      ASSERT_TRUE(body);
      const TSBody& g = *SBodyList[static_cast<size_t>(b)];
      // The orientation comes from the run-time tree, so this test does not depend on the
      // generator's own matrix.
      double A[3][3];
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) A[i][j] = body->Ai0Body()(i + 1, j + 1);
      ExpectSame(Eval(g.aci0, x), Of(body->Wi0Body()), "acceleration");
      ExpectSame(MulT(A, Eval(g.ei0, x)), Of(body->Ei0Body()), "angular acceleration");
    }
  }
}

// the method of separate bodies leaves the parent's accelerations out: the
// run-time accelerations at zero generalised accelerations less the parent's
// share; its records hold the own joint's partial velocities, the inertia
// tensor in global axes and the gyroscopic vector
TEST_P(GeneratorKinematicsRun, SeparateBodiesLeaveTheParentsAccelerationsOut) {
  const RunModel f = RunModels()[static_cast<size_t>(GetParam())];
  SCOPED_TRACE(f.name);
  ASSERT_TRUE(OpenModel(f.text)) << Log();
  TSimSubsystem* S = OwnRunData().State.SubsystemAsSim(1);
  ASSERT_TRUE(S);
  // Method 1 derives each body separately and fills SeparateBodyRecords, which the second half of
  // the test reads.
  Generate(f.text, 1);
  ASSERT_EQ(CoordinateCount, S->fSizeCount);
  const int32_t n = CoordinateCount;
  std::mt19937 rng(5 + static_cast<unsigned>(GetParam()));
  std::uniform_real_distribution<double> angle(-3.1, 3.1), unit(-1.0, 1.0), rate(-2.0, 2.0);
  for (int state = 0; state < 20; ++state) {
    SCOPED_TRACE("state " + std::to_string(state));
    std::vector<double> q(static_cast<size_t>(n)), v(q.size()), zero(q.size(), 0.0);
    for (int32_t c = 1; c <= n; ++c) {
      q[static_cast<size_t>(c - 1)] = CoordSymbols[static_cast<size_t>(c)] < 0 ? angle(rng) : unit(rng);
      v[static_cast<size_t>(c - 1)] = rate(rng);
    }
    SimulationTime = std::uniform_real_distribution<double>(0.0, 2.0)(rng);
    const std::vector<double> x = Values(q, v, zero);
    RunTimeKinematics(S, q, v, zero);
    // Copies for all bodies are taken up front because each body's check also needs its parent's
    // values, and because the later unit-rate probes overwrite the tree. Element 0 is unused.
    std::vector<V3> acc(static_cast<size_t>(BodyCount) + 1), eps(acc.size()), pos(acc.size()), om(acc.size());
    std::vector<std::array<std::array<double, 3>, 3>> Ab(acc.size());
    for (int32_t b = 1; b <= BodyCount; ++b) {
      auto* body = dynamic_cast<TSimRigidBody*>(S->ArrayOfBody.GetItem(b));
      ASSERT_TRUE(body);
      acc[static_cast<size_t>(b)] = Of(body->Wi0Body());
      eps[static_cast<size_t>(b)] = Of(body->Ei0Body());
      pos[static_cast<size_t>(b)] = Of(body->Ri0Body());
      om[static_cast<size_t>(b)] = Of(body->Omi0Body());
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) Ab[static_cast<size_t>(b)][i][j] = body->Ai0Body()(i + 1, j + 1);
    }
    for (int32_t b = 1; b <= BodyCount; ++b) {
      SCOPED_TRACE("body " + std::to_string(b));
      const TSBody& g = *SBodyList[static_cast<size_t>(b)];
      const TJointInfoRecord& info = JointInfo[static_cast<size_t>(BodyJoint[static_cast<size_t>(b)]) - 1];
      // The parent body's number. A value below 1 means there is no parent among the bodies, and
      // then nothing is subtracted.
      const int32_t p = info.Body1;
      double A[3][3];
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) A[i][j] = Ab[static_cast<size_t>(b)][i][j];
      V3 ea = acc[static_cast<size_t>(b)], ee = eps[static_cast<size_t>(b)];
      if (p >= 1) {
        V3 r;
        for (int i = 0; i < 3; ++i) r[i] = pos[static_cast<size_t>(b)][i] - pos[static_cast<size_t>(p)][i];
        // Only the parent's acceleration and its angular acceleration acting over the lever arm r
        // are taken away; the terms from velocities stay in. With the parent's acceleration (0, 1,
        // 0), its angular acceleration (0, 0, 2) and r = (1, 0, 0), the share is (0, 1 + 2, 0), so
        // a body acceleration of (-1, 5, 0) leaves (-1, 2, 0).
        const V3 er = Cross(eps[static_cast<size_t>(p)], r);
        for (int i = 0; i < 3; ++i) {
          ea[i] -= acc[static_cast<size_t>(p)][i] + er[i];
          ee[i] -= eps[static_cast<size_t>(p)][i];
        }
      }
      ExpectSame(Eval(g.ri0, x), pos[static_cast<size_t>(b)], "position");
      ExpectSame(MulT(A, Eval(g.omi0, x)), om[static_cast<size_t>(b)], "angular velocity");
      ExpectSame(Eval(g.aci0, x), ea, "acceleration without the parent's");
      ExpectSame(MulT(A, Eval(g.ei0, x)), ee, "angular acceleration without the parent's");
      // the record: the inertia tensor turned into global axes and the gyroscopic vector
      const TSeparateBodyRecord& rec = *SeparateBodyRecords[static_cast<size_t>(b)];
      double I[3][3], I0[3][3];
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) I[i][j] = static_cast<double>(EvaluatePoly(g.InertiaMatrix[i + 1][j + 1], x));
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          I0[i][j] = 0.0;
          for (int k = 0; k < 3; ++k)
            for (int l = 0; l < 3; ++l) I0[i][j] += A[k][i] * I[k][l] * A[l][j];
          // The tensor is symmetric and the record keeps only the lower triangle with the
          // diagonal; elements above it must be null, so code that reads the record has to swap
          // the indices there.
          if (j > i)
            EXPECT_EQ(rec.Inertia[i + 1][j + 1], nullptr);
          else
            EXPECT_NEAR(static_cast<double>(EvaluatePoly(rec.Inertia[i + 1][j + 1], x)), I0[i][j], 1e-10) << i << "," << j;
        }
      // The run-time angular velocity is global, so it is multiplied by A itself, not the
      // transpose, to get body axes.
      V3 wb;
      for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) wb[i] += A[i][k] * om[static_cast<size_t>(b)][k];
      V3 Iw;
      for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) Iw[i] += I[i][k] * wb[k];
      ExpectSame(Eval(rec.Gyroscopic, x), Cross(wb, Iw), "gyroscopic vector");
      // A joint without coordinates has a VariableCount of -1, which the record must show as 0
      // with an empty B.
      ASSERT_EQ(rec.CoordinateCount, std::max(info.VariableCount, 0));
      ASSERT_EQ(rec.B.size(), static_cast<size_t>(rec.CoordinateCount));
    }
    // the own joint's partial velocities: the velocities of a unit rate less those at rest
    const std::vector<std::pair<V3, V3>> rest = RestVelocities(S, q);
    for (int32_t c = 1; c <= n; ++c) {
      std::vector<double> e(zero);
      e[static_cast<size_t>(c - 1)] = 1.0;
      RunTimeKinematics(S, q, e, zero);
      for (int32_t b = 1; b <= BodyCount; ++b) {
        const TJointInfoRecord& info = JointInfo[static_cast<size_t>(BodyJoint[static_cast<size_t>(b)]) - 1];
        // Turns the global coordinate number into the joint's own, counted from 1. With an offset
        // of 2 and three variables, coordinates 3 to 5 give m = 1 to 3 and the rest are skipped; a
        // count of -1 skips them all.
        const int32_t m = c - info.CoordinateOffset;
        if (m < 1 || m > info.VariableCount) continue;
        auto* body = dynamic_cast<TSimRigidBody*>(S->ArrayOfBody.GetItem(b));
        const TSeparateBodyRecord& rec = *SeparateBodyRecords[static_cast<size_t>(b)];
        ExpectSame(Eval(rec.B[static_cast<size_t>(m - 1)], x), Minus(Of(body->Vi0Body()), rest[static_cast<size_t>(b)].first),
                   "B of coordinate " + std::to_string(c));
        // Unlike the D of the direct method's records, this one is compared without a turn, so it
        // is already in global axes. Both lists of the record are indexed from 0, hence m - 1.
        ExpectSame(Eval(rec.D[static_cast<size_t>(m - 1)], x), Minus(Of(body->Omi0Body()), rest[static_cast<size_t>(b)].second),
                   "D of coordinate " + std::to_string(c));
      }
    }
  }
}

// a free body on Euler parameters with attachment points on both sides: its
// orientation, position, velocities and accelerations (at zero parameter
// accelerations and a zero "_eQuaternion" input) are the run-time tree's;
// with the "_bQuaternion" rows set to the parameters' own partial angular
// velocities, the partial velocities of x, y, z, e0, e1, e2 are the run's,
// and e3, the dependent parameter, moves nothing of its own
class EulerParameterRun : public GeneratorKinematicsRun {};

// Written with TEST_F although the base fixture takes a parameter: it runs once, on its own model
// text, and must not call GetParam(), as no parameter is set for it. This is also why the seed is
// a plain constant.
TEST_F(EulerParameterRun, EulerParameterBodyMovesAsTheRunTimeTree) {
  const std::string text = std::string(genfix::kHead) + "with const; cnst=(g# 0);\n" + genfix::Body("1", "Top", "2", "3", "0.1") +
                           "with joint1; name=\"Free\"; type=fict; bd1=\"Base0\"; bd2=\"Top\"; \n"
                           "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
                           "  with fict; \n  ro1x=0.3; ro1y=0; ro1z=0.1; ro2x=-0.2; ro2y=0.4; ro2z=0.25; \n"
                           "  ex=1; ey=0; ez=0; angle=0; x0=0; y0=0; z0=0; \nwith end;\n";
  ASSERT_TRUE(OpenModel(text)) << Log();
  TSimSubsystem* S = OwnRunData().State.SubsystemAsSim(1);
  ASSERT_TRUE(S);
  Generate(text);
  // Three translations and four Euler parameters: elements 0 to 2 of the state are x, y, z and
  // elements 3 to 6 are e0 to e3.
  ASSERT_EQ(CoordinateCount, 7);
  ASSERT_EQ(S->fSizeCount, 7);
  const TJointInfoRecord& info = JointInfo[static_cast<size_t>(BodyJoint[1]) - 1];
  ASSERT_TRUE(info.Quaternion);
  // the points the run takes are the generator's
  const std::vector<double> none = StateValues(std::vector<double>(7, 0.0), std::vector<double>(7, 0.0), std::vector<double>(7, 0.0));
  // The first index is the side of the joint, the second the axis, both from 1: [1][1] is ro1x =
  // 0.3 and [2][2] is ro2y = 0.4.
  EXPECT_DOUBLE_EQ(static_cast<double>(EvaluatePoly(info.Quaternion->sAttachmentPoints[1][1], none)), 0.3);
  EXPECT_DOUBLE_EQ(static_cast<double>(EvaluatePoly(info.Quaternion->sAttachmentPoints[2][2], none)), 0.4);
  std::mt19937 rng(13);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int state = 0; state < 20; ++state) {
    SCOPED_TRACE("state " + std::to_string(state));
    std::vector<double> q(7), v(7), zero(7, 0.0);
    for (int k = 0; k < 7; ++k) {
      q[static_cast<size_t>(k)] = u(rng);
      v[static_cast<size_t>(k)] = 2 * u(rng);
    }
    // a unit quaternion and rates along its sphere
    double n = 0, ev = 0;
    // The parameters are scaled to length 1 before the rates are projected, because removing the
    // radial part as ev * q is right only for a unit q. For q = (0.6, 0.8, 0, 0) and v = (1, 1, 0,
    // 0), ev is 1.4 and v becomes (0.16, -0.12, 0, 0), which is perpendicular to q.
    for (int k = 3; k < 7; ++k) n += q[static_cast<size_t>(k)] * q[static_cast<size_t>(k)];
    n = std::sqrt(n);
    for (int k = 3; k < 7; ++k) q[static_cast<size_t>(k)] /= n;
    for (int k = 3; k < 7; ++k) ev += q[static_cast<size_t>(k)] * v[static_cast<size_t>(k)];
    for (int k = 3; k < 7; ++k) v[static_cast<size_t>(k)] -= ev * q[static_cast<size_t>(k)];
    // Values() is not used because the quaternion inputs still have to be written into x; the
    // subexpressions are evaluated only after that, so that they can use them.
    std::vector<double> x = StateValues(q, v, zero);
    // the independent parameters' partial angular velocities, body axes
    const double e0 = q[3], e1 = q[4], e2 = q[5], e3 = q[6];
    // Rows belong to e0, e1, e2 and columns to the body's x, y, z. At e0 = 1 with the others 0,
    // the second row is (2, 0, 0): a unit rate of e1 turns the body at rate 2 about its x axis.
    const double D[3][3] = {{-2 * e1, -2 * e2, -2 * e3}, {2 * e0, -2 * e3, 2 * e2}, {2 * e3, 2 * e0, -2 * e1}};
    for (int i = 1; i <= 3; ++i) {
      for (int j = 1; j <= 3; ++j) x[static_cast<size_t>(SymbolOf(info.Quaternion->BQuaternion[i][j]))] = D[i - 1][j - 1];
      x[static_cast<size_t>(SymbolOf(info.Quaternion->EQuaternion[i]))] = 0.0;
    }
    SubexpressionValues(x);
    RunTimeKinematics(S, q, v, zero);
    auto* body = dynamic_cast<TSimRigidBody*>(S->ArrayOfBody.GetItem(1));
    ASSERT_TRUE(body);
    const TSBody& g = *SBodyList[1];
    double A[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        A[i][j] = static_cast<double>(EvaluatePoly(g.Ai0[i + 1][j + 1], x));
        EXPECT_NEAR(A[i][j], body->Ai0Body()(i + 1, j + 1), 1e-10) << "Ai0 " << i + 1 << "," << j + 1;
      }
    ExpectSame(Eval(g.ri0, x), Of(body->Ri0Body()), "position");
    ExpectSame(Eval(g.vi0, x), Of(body->Vi0Body()), "velocity");
    ExpectSame(MulT(A, Eval(g.omi0, x)), Of(body->Omi0Body()), "angular velocity");
    ExpectSame(Eval(g.aci0, x), Of(body->Wi0Body()), "acceleration");
    ExpectSame(MulT(A, Eval(g.ei0, x)), Of(body->Ei0Body()), "angular acceleration");
    const std::vector<std::pair<V3, V3>> rest = RestVelocities(S, q);
    ASSERT_EQ(BodyPartials[1].size(), 7u);
    for (const TBodyPartial& p : BodyPartials[1]) {
      const int32_t c = p.Coordinate;
      SCOPED_TRACE("coordinate " + std::to_string(c));
      // Coordinate 7 is e3. The tree would turn the body for a unit rate of it, so it is not
      // compared with the run; the generator's record must exist but be zero.
      if (c == 7) {
        ExpectSame(Eval(p.B, x), V3{}, "B of the dependent parameter");
        ExpectSame(Eval(p.D, x), V3{}, "D of the dependent parameter");
        continue;
      }
      std::vector<double> e(zero);
      // A unit rate of a single parameter generally leaves the unit sphere. That does no harm
      // here, as it only reads off one column of the linear relation between rates and velocities.
      e[static_cast<size_t>(c - 1)] = 1.0;
      RunTimeKinematics(S, q, e, zero);
      ExpectSame(Eval(p.B, x), Minus(Of(body->Vi0Body()), rest[1].first), "B");
      ExpectSame(MulT(A, Eval(p.D, x)), Minus(Of(body->Omi0Body()), rest[1].second), "D");
    }
  }
}

// Range excludes its end, so the parameters are exactly the valid indices of RunModels(). The
// model's name becomes the test's suffix, so names must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Models, GeneratorKinematicsRun, ::testing::Range(0, static_cast<int>(RunModels().size())),
                         [](const ::testing::TestParamInfo<int>& i) { return RunModels()[static_cast<size_t>(i.param)].name; });

}  // namespace
}  // namespace qw::testing_sim

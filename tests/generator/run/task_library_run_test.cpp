// A generated task library (C, built with g++) against the run-time layer:
// the constraint unit against the run-time cut
// joints: the model is opened the program's way, its C task source is
// written and built, and at random states the cut joints' rows (residuals of
// position, velocity and acceleration, the Jacobian rows and the rows of the
// joint's own coordinates) computed from the library's ConstrCalc equal the
// rows the cut joints compute from the model joints themselves, to 1e-10.
// The library's body procedures (orientation, position, velocity, angular
// velocity after AllCalc, time functions included) equal the run-time
// bodies' kinematics at random states and times, and the mass matrix the
// element unit's last branch writes into the caller's matrix equals the run's;
// the generalised forces EqCalc hands out, with generalised accelerations a,
// equal M a + b of the run (the run's body loads are the library's inputs).
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <cmath>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "generator/mass_matrix.h"
#include "generator/symbols.h"
#include "generator/task_source.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "simulation/forward.h"
#include "simulation/main_object.h"
#include "simulation/run_state.h"
#include "simulation/sim_cut_joint.h"
#include "simulation/sim_cut_joint_kinds.h"
#include "simulation/sim_rigid_body.h"
#include "simulation/sim_subsystem.h"
#include "simulation/sim_tree.h"
#include "simulation/subsystem_arrays.h"
#include "simulation/task_interface.h"
#include "tests/common/test_util.h"
#include "tests/generator/model_fixtures.h"
#include "tests/generator/task_source_build.h"
#include "tests/integration/model_run_fixture.h"
#include "simulation/run/run_data.h"

namespace qw::testing_sim {
namespace {

// a spatial loop: three links closed to the ground, every joint turning about
// two skew axes (whichever the tree cuts has a spatial relative motion)
std::string SpatialLoop() {
  std::string s = std::string(genfix::kHead) + "with const; cnst=(g# 9.81); cnst=(l# 0.8); cnst=(m# 1.5);\n";
  for (int i = 1; i <= 3; ++i) s += genfix::Body(std::to_string(i), "L" + std::to_string(i), "m", "m*l*l/12", "l/2");
  const char* axes[3] = {"ex=0; ey=0; ez=1", "ex=0.6; ey=0; ez=0.8", "ex=0; ey=1; ez=0.2"};
  for (int i = 1; i <= 3; ++i) {
    const std::string b1 = i == 1 ? "Base0" : "L" + std::to_string(i - 1);
    s += "with joint" + std::to_string(i) + "; name=\"J" + std::to_string(i) + "\"; type=comm; bd1=\"" + b1 +
         "\"; bd2=\"L" + std::to_string(i) + "\"; \n  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n";
    if (i > 1) s += "  with et; type=tc; ex=l; ey=0.1; ez=0; \n";
    s += "  with et; type=rv; " + std::string(axes[i - 1]) + "; coord0=10; \n";
    s += "  with et; type=tc; ex=0.1; ey=0; ez=0.2; \n";
    s += "  with et; type=rv; " + std::string(axes[i % 3]) + "; coord0=-20; \n";
  }
  s += "with joint4; name=\"Close\"; type=comm; bd1=\"L3\"; bd2=\"Base0\"; \n  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
       "  with et; type=tc; ex=l; ey=0; ez=0.2; \n"
       "  with et; type=rv; ex=1; ey=0; ez=0; coord0=5; \n"
       "  with et; type=tc; ex=0; ey=0.3; ez=0; \n"
       "  with et; type=rv; ex=0; ey=0.6; ez=0.8; coord0=-15; \n";
  return s + "with end;\n";
}

using ProcInit = void (*)(DllConnRec& rec);
using ProcAllCalc = void (*)(VectRPtr x, VectRPtr v, QWInteger& isubs, double alpha, double alpha2);
using ProcParCalc = void (*)(double t, QWInteger isubs, VectRPtr parmarr);

class TaskLibraryRun : public ModelRunTest {
 protected:
  void TearDown() override {
    if (TSimSubsystem* S = OwnRunData().State.SubsystemAsSim(1)) S->ssAllProc.DoConstr = nullptr;
    if (lib && freeMem) freeMem(1);
    if (lib) dlclose(lib);
    ReleaseGenerationData();
    ModelRunTest::TearDown();
  }

  // the C task source of the text, built and bound beside the opened model
  void BuildLibrary(const std::string& text, const std::string& id, int32_t method = 0, int32_t language = 1) {
    // a test that builds a second library lets the first go with its memory
    if (lib) {
      if (freeMem) freeMem(1);
      dlclose(lib);
      lib = nullptr;
    }
    genModel = genfix::ReadModelText(text);
    genfix::GenerateTaskSource(*genModel, language, dir.path, id, method);
    std::string out;
    ASSERT_EQ(genfix::BuildTaskLibrary(dir.path, language, out), 0) << out;
    lib = dlopen((dir.path + "/QWTask.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(lib) << dlerror();
    auto sym = [&](const char* n) { return dlsym(lib, n); };
    init = reinterpret_cast<ProcInit>(sym("DllInitData"));
    inPzMem = reinterpret_cast<ProcInitPar>(sym("InPzMem"));
    freeMem = reinterpret_cast<ProcInitPar>(sym("FreePzMem"));
    parCalc = reinterpret_cast<ProcParCalc>(sym("ParCalc"));
    allCalc = reinterpret_cast<ProcAllCalc>(sym("AllCalc"));
    constr = reinterpret_cast<ProcConstr>(sym("ConstrCalc"));
    ASSERT_TRUE(init && inPzMem && freeMem && parCalc && allCalc && constr);
    // the library takes the run's connection record and the model's identifier values
    const DllConnRec& rec = OwnRunData().State.DllConnection;
    ASSERT_TRUE(rec.SIndx && rec.__NAV && rec.GetVarsProcPtr) << rec.SIndx << " " << rec.__NAV << " " << rec.GetVarsProcPtr;
    init(OwnRunData().State.DllConnection);
    inPzMem(1);
    parms.clear();
    for (int32_t i = 0; i < genModel->IdentifierList->Count(); ++i) {
      TIdentifier* idf = genModel->IdentifierList->GetItem(i);
      const std::string n = Trim(idf->Name);
      if (!n.empty() && n != "t") parms.push_back(idf->GetValue());
    }
    parms.push_back(0.0);
    parCalc(0.0, 1, parms.data());
  }

  // the rows of every cut joint at the state in pred_: from the model joints, or from the library
  std::vector<double> Rows(TSimSubsystem* S, bool library) {
    S->ssAllProc.DoConstr = library ? constr : nullptr;
    if (library) {
      OwnRunData().State.CommonDataBlock.KinemCalculation = 1;
      OwnRunData().State.CommonDataBlock.ForcesCalculation = 0;
      OwnRunData().State.CommonDataBlock.MassMatrixCalculation = 0;
      // the generalised accelerations the bodies' accelerations take (the rows do not)
      std::vector<double> ap(S->IntegrSet.pred_[0].size() + 1, 0.0);
      OwnRunData().State.CommonDataBlock.APredVector = ap.data();
      QWInteger isubs = 1;
      allCalc(S->IntegrSet.pred_[0].data(), S->IntegrSet.pred_[1].data(), isubs, 0.0, 0.0);
      EXPECT_EQ(isubs, 1);
      OwnRunData().State.CommonDataBlock.APredVector = nullptr;
    }
    std::vector<double> rows;
    for (int32_t k = 0; k < S->CutJointList.Count(); ++k) {
      if (auto* rod = dynamic_cast<TSimCutRod*>(S->CutJointList[k])) {
        OwnRunData().CutJoints.ConstraintLevels = 3;
        rod->CalcConstraints(OwnRunData(), true);
        // (the run's own record leaves the ends out: the cut rod takes its own points)
        const BeamRec& r = rod->BeamJoint;
        for (double f : {r.leng, r.dleng, r.ddleng}) rows.push_back(f);
        for (int l = 1; l <= 3; ++l) rows.push_back(rod->Residual(l, 1));
        for (const auto& row : rod->LocalDeriv1) rows.insert(rows.end(), row.begin(), row.end());
        continue;
      }
      auto* cut = dynamic_cast<TSimCutGeneralized*>(S->CutJointList[k]);
      if (!cut) continue;
      cut->NumericOnly = !library;
      OwnRunData().CutJoints.ConstraintLevels = 3;
      cut->CalcConstraints(OwnRunData(), true);
      const NormRec& r = cut->GenerJoint;
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) rows.push_back(r.aij[i][j]);
        for (const double* f : {r.rij, r.vij, r.omij, r.acc, r.acca}) rows.push_back(f[i]);
      }
      for (const auto& level : cut->LocalConstraints) rows.insert(rows.end(), level.begin(), level.end());
      for (const auto& row : cut->LocalDeriv1) rows.insert(rows.end(), row.begin(), row.end());
      for (const auto& row : cut->AuxDerivative) rows.insert(rows.end(), row.begin(), row.end());
    }
    S->ssAllProc.DoConstr = nullptr;
    return rows;
  }

  // random coordinates and rates into the predicted and the present state
  void RandomState(TSimSubsystem* S, std::mt19937& rng) {
    std::uniform_real_distribution<double> value(-2.5, 2.5);
    OwnRunData().State.SimStatus = 0;
    for (int l = 0; l < 2; ++l)
      for (size_t c = 0; c < S->IntegrSet.pred_[l].size(); ++c) {
        S->IntegrSet.pred_[l][c] = value(rng);
        if (c < S->xss[l].size()) S->xss[l][c] = S->IntegrSet.pred_[l][c];
      }
  }
  // the run-time bodies' kinematics at the state, as a constraint pass finds them
  void RunKinematics() {
    TTreeInfo& tree = *OwnRunData().Trees.SimTreeList.front();
    tree.SetMMCompute(OwnRunData(), true);
    tree.ClearForceArray(OwnRunData());
    TStepObject step;
    step.StartNewStep = [] { MainObject().StartNewStep(); };
    EvaluateEquationsOfMotion(OwnRunData(), tree, step, TForwardStage::Equations);
  }

  // rateTolerance: the run-time layer takes the rates of the time functions
  // by numeric differentiation (about 1e-7), the library by their derivative texts
  void ExpectBodiesEqual(const std::string& text, const std::string& id, double rateTolerance = 1e-10) {
    ASSERT_TRUE(OpenModel(text, id)) << Log();
    TSimSubsystem* S = OwnRunData().State.SubsystemAsSim(1);
    ASSERT_TRUE(S);
    BuildLibrary(text, id);
    if (HasFailure()) return;
    auto ai0 = reinterpret_cast<ProcAi0>(dlsym(lib, "Ai0Calc"));
    auto coor = reinterpret_cast<ProcGetCoordin>(dlsym(lib, "CoorCalc"));
    auto vel = reinterpret_cast<ProcGetCoordin>(dlsym(lib, "VelCalc"));
    auto vela = reinterpret_cast<ProcGetCoordin>(dlsym(lib, "VelaCalc"));
    ASSERT_TRUE(ai0 && coor && vel && vela);
    std::mt19937 rng(5);
    for (int state = 0; state < 12; ++state) {
      SCOPED_TRACE("state " + std::to_string(state));
      RandomState(S, rng);
      const double t = std::uniform_real_distribution<double>(0.0, 2.0)(rng);
      SimulationTime = t;
      RunKinematics();
      ASSERT_EQ(OwnRunData().State.SimStatus, 0);
      double* x = S->IntegrSet.pred_[0].data();
      double* v = S->IntegrSet.pred_[1].data();
      parCalc(t, 1, parms.data());
      OwnRunData().State.CommonDataBlock.KinemCalculation = 1;
      OwnRunData().State.CommonDataBlock.ForcesCalculation = 0;
      OwnRunData().State.CommonDataBlock.MassMatrixCalculation = 0;
      std::vector<double> ap(S->IntegrSet.pred_[0].size() + 1, 0.0);
      OwnRunData().State.CommonDataBlock.APredVector = ap.data();
      QWInteger isubs = 1;
      allCalc(x, v, isubs, 0.0, 0.0);
      OwnRunData().State.CommonDataBlock.APredVector = nullptr;
      ASSERT_EQ(isubs, 1);
      for (int32_t b = 1; b <= S->fBodyCount; ++b) {
        SCOPED_TRACE("body " + std::to_string(b));
        auto* body = S->ArrayOfBody.GetItem(b);
        ASSERT_TRUE(body);
        Trans_Matr A{};
        Coordin r{}, w{}, om{};
        ai0(&A, x, v, b, 1);
        coor(&r, x, v, b, 1);
        vel(&w, x, v, b, 1);
        vela(&om, x, v, b, 1);
        for (int i = 0; i < 3; ++i) {
          for (int j = 0; j < 3; ++j) EXPECT_NEAR(A[i][j], body->Ai0Body()(i + 1, j + 1), 1e-10) << "Ai0 " << i << j;
          EXPECT_NEAR(r[i], body->Ri0Body()(i + 1), 1e-10) << "position " << i;
          EXPECT_NEAR(w[i], body->Vi0Body()(i + 1), rateTolerance) << "velocity " << i;
          // the library's angular velocity is in the body's axes
          double g = 0.0;
          for (int k = 0; k < 3; ++k) g += A[k][i] * om[k];
          EXPECT_NEAR(g, body->Omi0Body()(i + 1), rateTolerance) << "angular velocity " << i;
        }
      }
    }
  }

  void ExpectMassMatrixEqual(const std::string& text, const std::string& id, int32_t method, int32_t language = 1) {
    ASSERT_TRUE(OpenModel(text, id)) << Log();
    TSimSubsystem* S = OwnRunData().State.SubsystemAsSim(1);
    ASSERT_TRUE(S);
    BuildLibrary(text, id, method, language);
    if (HasFailure()) return;
    const int32_t n = S->fSizeCount;
    std::mt19937 rng(7);
    for (int state = 0; state < 12; ++state) {
      SCOPED_TRACE("state " + std::to_string(state));
      RandomState(S, rng);
      RunKinematics();
      ASSERT_EQ(OwnRunData().State.SimStatus, 0);
      // the caller's matrix: row pointers at element 1
      std::vector<std::vector<double>> rows(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(n), -7.0));
      std::vector<double*> M;
      for (auto& r : rows) M.push_back(r.data());
      std::vector<double> ap(S->IntegrSet.pred_[0].size() + 1, 0.0);
      CommonData& cd = OwnRunData().State.CommonDataBlock;
      cd.KinemCalculation = cd.ForcesCalculation = cd.MassMatrixCalculation = 1;
      cd.APredVector = ap.data();
      cd.MMatrixPtr = M.data();
      parCalc(0.0, 1, parms.data());
      QWInteger isubs = 1;
      allCalc(S->IntegrSet.pred_[0].data(), S->IntegrSet.pred_[1].data(), isubs, 0.0, 0.0);
      cd.APredVector = nullptr;
      cd.MMatrixPtr = nullptr;
      cd.KinemCalculation = cd.ForcesCalculation = cd.MassMatrixCalculation = 0;
      ASSERT_EQ(isubs, 1);
      for (int32_t i = 1; i <= n; ++i)
        for (int32_t j = 1; j <= i; ++j) {
          const double want = S->Mass(i, j);
          double got = rows[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)];
          // an entry that is zero is not written
          if (got == -7.0) got = 0.0;
          EXPECT_NEAR(got, want, 1e-10 * std::max(1.0, std::fabs(want))) << "M " << i << "," << j;
        }
    }
  }

  void ExpectForcesEqual(const std::string& text, const std::string& id, int32_t method, int32_t language = 1) {
    ASSERT_TRUE(OpenModel(text, id)) << Log();
    TSimSubsystem* S = OwnRunData().State.SubsystemAsSim(1);
    ASSERT_TRUE(S);
    BuildLibrary(text, id, method, language);
    if (HasFailure()) return;
    auto eq = reinterpret_cast<ProcEq>(dlsym(lib, "EqCalc"));
    ASSERT_TRUE(eq);
    const int32_t n = S->fSizeCount;
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> rate(-2.0, 2.0);
    for (int state = 0; state < 12; ++state) {
      SCOPED_TRACE("state " + std::to_string(state));
      RandomState(S, rng);
      RunKinematics();
      ASSERT_EQ(OwnRunData().State.SimStatus, 0);
      const double* b = BSlot(*S, 2);
      ASSERT_TRUE(b);
      std::vector<double> a(static_cast<size_t>(n) + 1, 0.0), F(static_cast<size_t>(n), -7.0);
      for (int32_t k = 0; k < n; ++k) a[static_cast<size_t>(k)] = rate(rng);
      CommonData& cd = OwnRunData().State.CommonDataBlock;
      cd.KinemCalculation = cd.ForcesCalculation = 1;
      cd.MassMatrixCalculation = 0;
      cd.APredVector = a.data();
      parCalc(0.0, 1, parms.data());
      QWInteger isubs = 1;
      double* x = S->IntegrSet.pred_[0].data();
      double* v = S->IntegrSet.pred_[1].data();
      allCalc(x, v, isubs, 0.0, 0.0);
      MatrRPtr Mp = nullptr;
      VectRPtr Fp = F.data();
      eq(&Mp, x, v, &Fp, nullptr, 1);
      cd.APredVector = nullptr;
      cd.KinemCalculation = cd.ForcesCalculation = 0;
      for (int32_t k = 1; k <= n; ++k) {
        double Ma = b[k - 1], scale = std::fabs(b[k - 1]);
        for (int32_t j = 1; j <= n; ++j) {
          const double m = S->Mass(std::max(k, j), std::min(k, j));
          Ma += m * a[static_cast<size_t>(j - 1)];
          scale = std::max(scale, std::fabs(m));
        }
        EXPECT_NEAR(F[static_cast<size_t>(k - 1)], Ma, 1e-10 * std::max(1.0, scale)) << "Q " << k;
      }
    }
  }

  void ExpectRowsEqual(const std::string& text, const std::string& id, double tolerance = 1e-10) {
    ASSERT_TRUE(OpenModel(text, id)) << Log();
    TSimSubsystem* S = OwnRunData().State.SubsystemAsSim(1);
    ASSERT_TRUE(S);
    ASSERT_GT(S->CutJointList.Count(), 0);
    BuildLibrary(text, id);
    if (HasFailure()) return;
    std::mt19937 rng(11);
    for (int state = 0; state < 12; ++state) {
      SCOPED_TRACE("state " + std::to_string(state));
      // (a state off the loop may leave a status from the last rows' elimination)
      RandomState(S, rng);
      const double t = std::uniform_real_distribution<double>(0.0, 2.0)(rng);
      SimulationTime = t;
      parCalc(t, 1, parms.data());
      RunKinematics();
      ASSERT_EQ(OwnRunData().State.SimStatus, 0);
      const std::vector<double> want = Rows(S, false), got = Rows(S, true);
      ASSERT_EQ(got.size(), want.size());
      ASSERT_GT(want.size(), 0u);
      for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], tolerance * std::max(1.0, std::fabs(want[i]))) << "entry " << i;
    }
  }

  test::TempDir dir{"qwconstr"};
  std::unique_ptr<TQWMBSObject> genModel;
  std::vector<double> parms;
  void* lib = nullptr;
  ProcInit init = nullptr;
  ProcInitPar inPzMem = nullptr, freeMem = nullptr;
  ProcParCalc parCalc = nullptr;
  ProcAllCalc allCalc = nullptr;
  ProcConstr constr = nullptr;
};

TEST_F(TaskLibraryRun, FourBarRowsEqualTheCutJoints) { ExpectRowsEqual(genfix::Fixtures()[2].text, "FourBar"); }

TEST_F(TaskLibraryRun, SpatialLoopRowsEqualTheCutJoints) { ExpectRowsEqual(SpatialLoop(), "SpatialLoop"); }

// a double pendulum tied to the ground by a rod whose length grows with time;
// the run takes the length's second rate by numeric differentiation (about 2e-8)
TEST_F(TaskLibraryRun, RodRowsEqualTheCutRod) {
  std::string text = genfix::Fixtures()[1].text;
  text.erase(text.rfind("with end;"));
  text += "with joint3; name=\"Rod\"; type=rod; bd1=\"Base0\"; bd2=\"B2\"; ro1x=0.5; ro1y=1; ro1z=0; ro2x=0.2; ro2y=0; "
          "ro2z=0; \n  with rod; functiontype=expression; function=1.5+0.1*t; \nwith end;\n";
  ExpectRowsEqual(text, "Rod", 1e-7);
}

TEST_F(TaskLibraryRun, BodiesOfTheLibraryEqualTheRunWithTimeFunctions) {
  ExpectBodiesEqual(genfix::Fixtures()[5].text, "TimeFunctions", 2e-6);
}

TEST_F(TaskLibraryRun, BodiesOfTheLibraryEqualTheRunOfASpatialChain) {
  ExpectBodiesEqual(genfix::SpatialChain(4), "Chain");
}

}  // namespace
}  // namespace qw::testing_sim

namespace qw::testing_sim {
namespace {

TEST_F(TaskLibraryRun, MassMatrixOfTheLibraryEqualsTheRunDirectMethod) {
  ExpectMassMatrixEqual(genfix::SpatialChain(4), "Chain", 0);
}

TEST_F(TaskLibraryRun, GeneralisedForcesOfTheLibraryEqualTheRunDirectMethod) {
  ExpectForcesEqual(genfix::SpatialChain(4), "Chain", 0);
}

TEST_F(TaskLibraryRun, GeneralisedForcesOfTheLibraryEqualTheRunCompositeBodies) {
  ExpectForcesEqual(genfix::Fixtures()[1].text, "DoublePendulum", 2);
}

TEST_F(TaskLibraryRun, MassMatrixOfTheLibraryEqualsTheRunCompositeBodies) {
  ExpectMassMatrixEqual(genfix::Fixtures()[1].text, "DoublePendulum", 2);
}

}  // namespace
}  // namespace qw::testing_sim

namespace qw::testing_sim {
namespace {

// joint force laws reach the library through the service table (GetJFrc, InitJFrc)
TEST_F(TaskLibraryRun, GeneralisedForcesOfTheLibraryWithJointForceLawsEqualTheRun) {
  ExpectForcesEqual(genfix::LoadedModel(true), "Loads", 0);
}

}  // namespace
}  // namespace qw::testing_sim

namespace qw::testing_sim {
namespace {

// a free body on three translations and three turns: no applied force, the
// generalised forces are the gyroscopic terms alone
TEST_F(TaskLibraryRun, MassMatrixAndForcesOfAFreeBodyEqualTheRun) {
  ExpectMassMatrixEqual(genfix::Fixtures()[3].text, "FreeBody", 0);
  ExpectForcesEqual(genfix::Fixtures()[3].text, "FreeBody2", 0);
}

}  // namespace
}  // namespace qw::testing_sim

namespace qw::testing_sim {
namespace {

// a chain long enough that the element procedure's branches are written as
// procedures in parts: the library's mass matrix and generalised forces still
// equal the run's at random states, on the direct and the composite method,
// in C and in Pascal
TEST_F(TaskLibraryRun, ElementProcedureInPartsEqualsTheRun) {
  for (const int32_t language : {1, 0}) {
    if (!genfix::HaveCompiler(language)) continue;
    for (const int32_t method : {0, 2}) {
      SCOPED_TRACE("language " + std::to_string(language) + ", method " + std::to_string(method));
      const std::string text = genfix::SpatialChain(9);
      ExpectMassMatrixEqual(text, "Long", method, language);
      if (HasFailure()) return;
      // the element unit calls its parts
      const std::string unit = test::ReadFile(dir.path + (language == 1 ? "/C/LongE.hpp" : "/Pascal/LongE.pas"));
      EXPECT_TRUE(std::regex_search(unit, std::regex("DoElement[0-9]+p2")));
      ExpectForcesEqual(text, "Long2", method, language);
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace qw::testing_sim

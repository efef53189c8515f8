// The element-by-element Park method (code 9) on a model folder whose
// subsystem takes its equations from a compiled task library: the folder is
// generated and compiled as the generate form does it, opened the program's
// way so that the run-time subsystem binds QWTask.so, and run by the method;
// then the library is taken away and the same folder is run again on the
// numeric equations, by the method and by the tree method's Park run. The
// motions agree. A model whose external library integrates states of its
// own is not taken (the method integrates the states of force laws and user
// variables alone), and the same lag written as model elements runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "generator/generate_run.h"
#include "generator/generator_data.h"
#include "foundation/library_trust.h"
#include "foundation/messages.h"
#include "integration/ebe/ebe_solver.h"
#include "integration/run_driver.h"
#include "integration/services.h"
#include "model/mbs_object.h"
#include "results/variable_info.h"
#include "simulation/ext_library.h"
#include "simulation/equations/subsystem_equations.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_rigid_body.h"
#include "simulation/sim_subsystem.h"
#include "tests/common/lag_settings.h"
#include "tests/common/test_util.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace QW_UNIT {

namespace fs = std::filesystem;

// a double pendulum of two links on revolute joints about z, let go from a
// turned place under gravity along -y
std::string DoublePendulum() {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n"
         "with body1; name=\"L1\"; \n  m=1; ixx=0.01; ixy=0; ixz=0; iyy=0.02; iyz=0; izz=0.03; rcx=0.1; rcy=0; rcz=0; \n"
         "with body1; name=\"L2\"; \n  m=0.5; ixx=0.01; ixy=0; ixz=0; iyy=0.02; iyz=0; izz=0.03; rcx=0.1; rcy=0; rcz=0; \n"
         "with joint1; name=\"J1\"; type=comm; bd1=\"Base0\"; bd2=\"L1\"; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=-60; \n"
         "with joint1; name=\"J2\"; type=comm; bd1=\"L1\"; bd2=\"L2\"; \n"
         "  with et; type=tc; ex=0.2; ey=0; ez=0; \n  with et; type=rv; ex=0; ey=0; ez=1; coord0=30; \n"
         "with end;\n";
}

class ElementByElementLibrary : public ModelRunTest {
 protected:
  // the model folder generated and compiled (the C source of the method, g++)
  void GenerateAndCompile(const std::string& text, int32_t method) {
    const std::string folder = ModelFolder();
    fs::create_directories(folder);
    test::WriteFile(folder + "/input.dat", Crlf(text));
    TQWMBSObject model(nullptr);
    ASSERT_TRUE(model.ReadFromFile(folder));
    model.SetPath(fs::path(folder).parent_path().string());
    model.SetName(fs::path(folder).filename().string());
    model.fEquationSymbolic = true;
    SyntParam = TSyntParam();
    SyntParam.SyntLanguage = TExtLanguage::C;
    SyntParam.SyntGenerationMethod = method;
    std::vector<std::string> genLog;
    ASSERT_TRUE(GenerateAndCompileModel(model, genLog, false, true, false)) << Log();
    ASSERT_TRUE(fs::exists(folder + "/QWTask.so")) << Log();
  }
  struct TEnd {
    int32_t status = -1;
    bool library = false;
    std::vector<double> origins, q;
  };
  // the folder opened as the program opens its current object, and run to end by method
  TEnd OpenAndRun(int32_t method, double end) {
    TEnd e;
    ObjectsFolder = fs::path(ModelFolder()).parent_path().string();
    CurrentObjectName = "Model";
    EXPECT_TRUE(MainObject().OpenObject(OwnRunData(), nullptr, "", false)) << Log();
    TSimSubsystem* s = OwnRunData().State.SubsystemAsSim(1);
    if (!s) {
      ADD_FAILURE() << "nothing opened";
      return e;
    }
    e.library = s->DLLPresented;
    ReadRunSettings("error=1e-7; psolutionmethod=cgm; error_cgm=1e-8;");
    integration::Services().RunEventListener = [&](int32_t code) {
      if (code != 50 || CurrentTime < end - 1e-9) return;
      TRunData& run = OwnRunData();
      TSimSubsystem* ss = run.State.SubsystemAsSim(1);
      if (method != imParallelPark) NumericKinematics(run, *ss, {ss->xss[0].data(), ss->xss[1].data(), nullptr, false});
      for (int32_t b = 1; b <= ss->fBodyCount; ++b) {
        const TVector3 r = ss->ArrayOfBody.GetItem(b)->AsRigidBody()->Ri0Body();
        e.origins.insert(e.origins.end(), {r.x, r.y, r.z});
      }
      e.q.assign(ss->xss[0].begin(), ss->xss[0].begin() + ss->fSizeCount);
    };
    e.status = Run(end, 0.01, method);
    integration::Services().RunEventListener = nullptr;
    MainObject().FreeObject(OwnRunData());
    return e;
  }
  static double Largest(const std::vector<double>& a, const std::vector<double>& b) {
    double d = a.size() == b.size() ? 0.0 : 1e300;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
  }
};

// the library of the direct method and of the recursive one: the method runs
// the model as it runs the numeric equations of the same folder
TEST_F(ElementByElementLibrary, ALibraryModelRunsAsItsNumericEquations) {
  for (const int32_t generation : {0, 3}) {
    SCOPED_TRACE(generation);
    GenerateAndCompile(DoublePendulum(), generation);
    if (HasFatalFailure()) return;
    const double end = 0.3;
    const TEnd lib = OpenAndRun(imParallelPark, end);
    fs::rename(ModelFolder() + "/QWTask.so", ModelFolder() + "/away.so");
    const TEnd num = OpenAndRun(imParallelPark, end);
    const TEnd tree = OpenAndRun(imPark, end);
    fs::remove(ModelFolder() + "/away.so");
    EXPECT_TRUE(lib.library);
    EXPECT_FALSE(num.library);
    ASSERT_EQ(lib.status, 0) << Log();
    ASSERT_EQ(num.status, 0) << Log();
    ASSERT_EQ(tree.status, 0) << Log();
    ASSERT_FALSE(lib.origins.empty());
    const double dLib = Largest(lib.origins, num.origins), dq = Largest(lib.q, num.q), dTree = Largest(lib.origins, tree.origins);
    std::printf("[ebe] library of method %d: |dr| %.3e m against the numeric run, |dq| %.3e, |dr| %.3e m against the tree method\n",
                generation, dLib, dq, dTree);
    EXPECT_LT(dLib, 1e-9);
    EXPECT_LT(dq, 1e-9);
    // the penalty joints give a little under the loads
    EXPECT_LT(dTree, 2e-4);
  }
}

// a pendulum on its joint "Swing" driven by the torque law given
std::string LagPendulum(const std::string& law, const std::string& extra) {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n"
         "with const; cnst=(Torque# 0); cnst=(Tlag# 0.25); cnst=(Klag# 6);\n" + extra +
         "with body1; name=\"Arm\"; \n  m=2; ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; izz=0.05; rcx=0.8; rcy=0; rcz=0; \n"
         "with joint1; name=\"Swing\"; type=comm; bd1=\"Base0\"; bd2=\"Arm\"; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=-30; \n"
         "  with scalarforce; name=\"Drive\"; type=expression; \n  expression=" + law + "; \n"
         "with end;\n";
}

// the lag's state would stand still in the method: the model is not run, and
// the message names the reason; the lag as an integrated variable and a law
// is run, and swings the pendulum as the tree method does
TEST_F(ElementByElementLibrary, ALibrarysOwnStatesAreNotTaken) {
  ASSERT_TRUE(TrustLibraryFile(QW_EXTLIB_SIM));
  std::filesystem::create_directories(ModelFolder());
  test::WriteFile(ModelFolder() + "/" + kExtLibrarySettingsFile, test::LagSettings(QW_EXTLIB_SIM, 6));
  ASSERT_TRUE(OpenModel(LagPendulum("Torque", ""))) << Log();
  ASSERT_EQ(ExtLibraryList().GetCount(), 1);
  log.clear();
  EXPECT_NE(Begin(0.05, 0.01, imParallelPark), 0);
  EXPECT_NE(IntegrEnd(OwnRunData(), 1, false), 0);
  EXPECT_EQ(CurrentTime, 0.0);
  EXPECT_NE(Log().find(GetResText(6507)), std::string::npos) << Log();
  EXPECT_EQ(ebe::SolverOf(OwnRunData()), nullptr);
  MainObject().FreeObject(OwnRunData());
  fs::remove(ModelFolder() + "/" + kExtLibrarySettingsFile);

  const std::string lag = "with var; name=\"xl\"; expression=integral((coordinate(Swing, 1, 0)-xl)/Tlag);\n";
  const std::string elements = LagPendulum("-Klag*(coordinate(Swing, 1, 0)-xl)", lag);
  std::vector<double> angles[2];
  for (int k = 0; k < 2; ++k) {
    ASSERT_TRUE(OpenModel(elements)) << Log();
    ReadRunSettings("error=1e-7; psolutionmethod=cgm; error_cgm=1e-8;");
    integration::Services().RunEventListener = [&](int32_t code) {
      if (code == 50) angles[k].push_back(OwnRunData().State.SubsystemAsSim(1)->X(1));
    };
    EXPECT_EQ(Run(0.5, 0.01, k == 0 ? imPark : imParallelPark), 0) << Log();
    integration::Services().RunEventListener = nullptr;
    MainObject().FreeObject(OwnRunData());
  }
  ASSERT_EQ(angles[0].size(), angles[1].size());
  ASSERT_GT(angles[0].size(), 40u);
  double d = 0.0, swing = 0.0;
  for (size_t i = 0; i < angles[0].size(); ++i)
    d = std::max(d, std::fabs(angles[0][i] - angles[1][i])), swing = std::max(swing, std::fabs(angles[0][i] - angles[0][0]));
  std::printf("[ebe] lag of model elements: |d angle| %.3e rad of a swing of %.3f rad\n", d, swing);
  EXPECT_GT(swing, 0.1);
  EXPECT_LT(d, 1e-4);
}

}  // namespace QW_UNIT
}  // namespace qw::testing_sim

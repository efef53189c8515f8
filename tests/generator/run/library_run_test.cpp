// Runs on a compiled task library against runs on the numeric equations of
// the same model: the model folder is generated and compiled as the generate
// form does it (the C source, g++), opened the program's way so that the
// run-time subsystem binds QWTask.so, and run; then the library is taken
// away and the same folder is run on numeric equations. The motions agree
// to the run's tolerance: a pendulum's period (also against the closed form
// with the complete elliptic integral), closed loops that stay closed on the
// library of every method, in C and in Pascal, and a free body that flips over
// about its intermediate axis at the same time; a ball rolls down a surface
// that the library's z-function gives as down the same surface written as
// an expression. The program's own build loads without a question; a
// library in its place that the program did not build is asked about.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "generator/generate_run.h"
#include "generator/generator_data.h"
#include "foundation/library_trust.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "modeltext/expressions/function_library.h"
#include "foundation/text_utils.h"
#include "model/mbs_object.h"
#include "model/subsystems.h"
#include "simulation/articulated_tree.h"
#include "simulation/forward.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/sim_rigid_body.h"
#include "simulation/sim_subsystem.h"
#include "simulation/sim_tree.h"
#include "simulation/task_calls.h"
#include "integration/services.h"
#include "tests/generator/model_fixtures.h"
#include "tests/common/test_util.h"
#include "tests/integration/model_run_fixture.h"
#include "tests/simulation/cut_joint_fixture.h"
#include "tests/simulation/tree_models.h"

namespace qw::testing_sim {
namespace QW_UNIT {

namespace fs = std::filesystem;

constexpr double kDeg = std::numbers::pi / 180.0;

struct TSample {
  double t;
  std::vector<double> x;
  double measure;  // what the case follows (a coordinate, a closure gap, a body axis)
};

struct TLibraryCase {
  std::string name;
  std::string text;
  int32_t method;
  double endTime, outputStep;
  // after the opening: initial velocities the text cannot give
  std::function<void(TSimSubsystem&)> start;
  // at every output time
  std::function<double(TSimSubsystem&)> measure;
  TExtLanguage language = TExtLanguage::C;
  // a closed loop: the measure is the gap at its cut, held below the tolerance
  bool loop = false;
};

void PrintTo(const TLibraryCase& c, std::ostream* os) { *os << c.name; }

// the first time the measure turns from positive to not positive (linear between samples)
double FirstDownCrossing(const std::vector<TSample>& rows, size_t from = 1) {
  for (size_t k = std::max<size_t>(from, 1); k < rows.size(); ++k)
    if (rows[k - 1].measure > 0 && rows[k].measure <= 0) {
      const TSample &a = rows[k - 1], &b = rows[k];
      return a.t + (b.t - a.t) * a.measure / (a.measure - b.measure);
    }
  return -1.0;
}

// the time between the first two downward crossings of the measure
double Period(const std::vector<TSample>& rows) {
  const double t1 = FirstDownCrossing(rows);
  size_t k = 1;
  while (k < rows.size() && rows[k].t <= t1) ++k;
  const double t2 = FirstDownCrossing(rows, k + 1);
  return t1 > 0 && t2 > 0 ? t2 - t1 : -1.0;
}

// a torque-free body spun about its intermediate axis, three turns about y, x, z
std::string FreeBody() {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=0; \n"
         "with body1; name=\"Top\"; \n  m=2; ixx=1; ixy=0; ixz=0; iyy=2; iyz=0; izz=3; rcx=0; rcy=0; rcz=0; \n"
         "with joint1; name=\"Free\"; type=comm; bd1=\"Base0\"; bd2=\"Top\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0; \n"
         "  with et; type=tv; ex=0; ey=1; ez=0; coord0=0; \n"
         "  with et; type=tv; ex=0; ey=0; ez=1; coord0=0; \n"
         "  with et; type=rv; ex=0; ey=1; ez=0; coord0=0; \n"
         "  with et; type=rv; ex=1; ey=0; ez=0; coord0=0; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \nwith end;\n";
}

// a crank of 0.2 about the origin, a coupler of 0.6 and a rocker of 0.2 about (0.6, 0)
std::string FourBar() {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n"
         "with body1; name=\"Crank\"; \n  m=1.5; ixx=0.01; ixy=0; ixz=0; iyy=0.01; iyz=0; izz=0.005; rcx=0.1; rcy=0; rcz=0; \n"
         "with body1; name=\"Coupler\"; \n  m=2; ixx=0.01; ixy=0; ixz=0; iyy=0.06; iyz=0; izz=0.06; rcx=0.3; rcy=0; rcz=0; \n"
         "with body1; name=\"Rocker\"; \n  m=1; ixx=0.01; ixy=0; ixz=0; iyy=0.01; iyz=0; izz=0.005; rcx=0.1; rcy=0; rcz=0; \n"
         "with joint1; name=\"Drive\"; type=comm; bd1=\"Base0\"; bd2=\"Crank\"; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=90; \n"
         "with joint1; name=\"Pin\"; type=comm; bd1=\"Crank\"; bd2=\"Coupler\"; \n"
         "  with et; type=tc; ex=0.2; ey=0; ez=0; \n  with et; type=rv; ex=0; ey=0; ez=1; coord0=-90; \n"
         "with joint1; name=\"Knee\"; type=comm; bd1=\"Coupler\"; bd2=\"Rocker\"; \n"
         "  with et; type=tc; ex=0.6; ey=0; ez=0; \n  with et; type=rv; ex=0; ey=0; ez=1; coord0=-90; \n"
         "with joint1; name=\"Pivot\"; type=comm; bd1=\"Base0\"; bd2=\"Rocker\"; \n"
         "  with et; type=tc; ex=0.6; ey=0; ez=0; \n  with et; type=rv; ex=0; ey=0; ez=1; coord0=-90; \n"
         "  with et; type=tc; ex=-0.2; ey=0; ez=0; \nwith end;\n";
}

// the loops of the four-bar set going as a parallelogram: crank and rocker
// turn alike, the coupler keeps its direction
void ParallelogramStart(TSimSubsystem& s) {
  s.V(1) = 3.0;
  s.V(2) = -3.0;
  s.V(3) = 3.0;
}

// the gap at a loop's cut: the point p on the coupler (body 2) against the
// point q on the rocker (body 3), both in their bodies' frames
std::function<double(TSimSubsystem&)> CutGap(TVector3 p, TVector3 q) {
  return [p, q](TSimSubsystem& s) {
    auto* coupler = dynamic_cast<TSimRigidBody*>(s.ArrayOfBody.GetItem(2));
    auto* rocker = dynamic_cast<TSimRigidBody*>(s.ArrayOfBody.GetItem(3));
    if (!coupler || !rocker) return 1e300;
    // global to body: the body's axes are the rows
    const TVector3 a = v3::Add(coupler->Ri0Body(), v3::MulT(coupler->Ai0Body(), p));
    const TVector3 b = v3::Add(rocker->Ri0Body(), v3::MulT(rocker->Ai0Body(), q));
    return Vec3Length(v3::Sub(a, b));
  };
}

std::vector<TLibraryCase> Cases() {
  const std::vector<genfix::Fixture> f = genfix::Fixtures();
  // the pendulum's angle above its lowest place; a coordinate of a chain
  auto pendulumAngle = [](TSimSubsystem& s) { return s.X(1) + 90 * kDeg; };
  auto coordinate = [](int32_t i) { return [i](TSimSubsystem& s) { return s.X(i); }; };
  // out of the plane: the joints about x and y set turning
  auto outOfPlane = [](TSimSubsystem& s) {
    s.V(2) = 2.0;
    s.V(3) = -3.0;
  };
  return {
      {"PendulumPeriod", f[0].text, 0, 6.0, 0.005, nullptr, pendulumAngle},
      // the same pendulum on the method of composite bodies
      {"PendulumPeriodComposite", f[0].text, 2, 6.0, 0.005, nullptr, pendulumAngle},
      // chains on the method of composite bodies: the outer bodies' accelerations
      // depend on those of the bodies before them
      {"DoublePendulumComposite", f[1].text, 2, 3.0, 0.01, nullptr, coordinate(2)},
      {"SpatialChainComposite", genfix::SpatialChain(3), 2, 2.0, 0.01, outOfPlane, coordinate(3)},
      // the same on the method of separate bodies: the articulated-body recursion on the library
      {"PendulumPeriodSeparate", f[0].text, 1, 6.0, 0.005, nullptr, pendulumAngle},
      // the Pascal source of the method, built with fpc
      {"DoublePendulumSeparatePascal", f[1].text, 1, 3.0, 0.01, nullptr, coordinate(2), TExtLanguage::Pascal},
      {"DoublePendulumSeparate", f[1].text, 1, 3.0, 0.01, nullptr, coordinate(2)},
      {"SpatialChainSeparate", genfix::SpatialChain(3), 1, 2.0, 0.01, outOfPlane, coordinate(3)},
      // force laws on the coordinates and a spring between the ground and the outer body
      {"LoadedChainSeparate", genfix::LoadedModel(true), 1, 2.0, 0.01, nullptr, coordinate(3)},
      // the loop's gap at the knee: the coupler's end against the rocker's origin;
      // set going as a parallelogram: crank and rocker turn alike, the coupler keeps its direction
      {"FourBarClosure", FourBar(), 0, 3.0, 0.01, ParallelogramStart, CutGap({0.6, 0, 0}, {0, 0, 0}),
       TExtLanguage::C, true},
  };
}

// the program's four-bar folder and the spatial four-bar on ball joints,
// generated with every method of the generate form, in C and in Pascal
std::vector<TLibraryCase> LoopCases() {
  const std::string fourBar = test::ReadFile(std::string(QW_MODEL_FIXTURES) + "/FourBar/input.dat");
  const testing_cut::BallFourBar ball;
  const std::string spatial = ball.Text(0.5);
  struct TMethod {
    int32_t code;
    const char* name;
  };
  std::vector<TLibraryCase> cases;
  for (const TMethod m : {TMethod{0, "Direct"}, TMethod{1, "Separate"}, TMethod{2, "Composite"}})
    for (const TExtLanguage language : {TExtLanguage::C, TExtLanguage::Pascal}) {
      const std::string suffix = std::string(m.name) + (language == TExtLanguage::C ? "C" : "Pascal");
      cases.push_back({"FourBarLoop" + suffix, fourBar, m.code, 3.0, 0.01, ParallelogramStart,
                       CutGap({0.6, 0, 0}, {0, 0, 0}), language, true});
      // released at rest under gravity
      cases.push_back({"SpatialLoop" + suffix, spatial, m.code, 2.0, 0.01, nullptr,
                       CutGap({ball.b, 0, 0}, {0, ball.c, 0}), language, true});
    }
  return cases;
}

// the model folder read into Model and generated and compiled as the generate
// form does it: the C source of the method, built with g++
bool GenerateAndCompileFolder(const std::string& folder, int32_t method, TQWMBSObject& model,
                              std::vector<std::string>& genLog, TExtLanguage language = TExtLanguage::C) {
  if (!model.ReadFromFile(folder)) return false;
  model.SetPath(fs::path(folder).parent_path().string());
  model.SetName(fs::path(folder).filename().string());
  model.fEquationSymbolic = true;
  SyntParam = TSyntParam();
  SyntParam.SyntLanguage = language;
  SyntParam.SyntGenerationMethod = method;
  return GenerateAndCompileModel(model, genLog, false, true, false);
}

class LibraryFolderTest : public ModelRunTest {
 protected:
  // the model folder generated and compiled as the generate form does it
  void GenerateAndCompile(const std::string& text, int32_t method, TExtLanguage language = TExtLanguage::C) {
    const std::string folder = ModelFolder();
    fs::create_directories(folder);
    test::WriteFile(folder + "/input.dat", Crlf(text));
    TQWMBSObject model(nullptr);
    std::vector<std::string> genLog;
    ASSERT_TRUE(GenerateAndCompileFolder(folder, method, model, genLog, language)) << Log();
    ASSERT_TRUE(fs::exists(folder + "/QWTask.so")) << Log() << "\n" << test::ReadFile(folder + "/wCompile.er");
    EXPECT_FALSE(fs::exists(folder + "/QwTmp"));
  }
  // the model folder opened as the program opens its current object; its first run-time subsystem
  TSimSubsystem* OpenModelFolder() {
    ObjectsFolder = fs::path(ModelFolder()).parent_path().string();
    CurrentObjectName = "Model";
    EXPECT_TRUE(MainObject().OpenObject(OwnRunData(), nullptr, "", false)) << Log();
    TSimSubsystem* s = OwnRunData().State.SubsystemAsSim(1);
    if (!s) ADD_FAILURE() << "nothing opened";
    return s;
  }
};

class LibraryRun : public LibraryFolderTest, public ::testing::WithParamInterface<TLibraryCase> {
 protected:
  // the folder opened as the program opens its current object, and run
  std::vector<TSample> OpenAndRun(const TLibraryCase& c, bool library) {
    std::vector<TSample> rows;
    TSimSubsystem* s = OpenModelFolder();
    if (!s) return rows;
    EXPECT_EQ(s->DLLPresented, library);
    EXPECT_EQ(s->GetNumericEquations(), !library);
    EXPECT_EQ(s->ssAllProc.DoSimb != nullptr, library);
    // a library of separate bodies runs on its articulated-body tree
    const TArticulatedTree* articulated = MainObject().ArticulatedTree.get();
    EXPECT_EQ(articulated && articulated->Served(), library && c.method == 1);
    if (c.start) c.start(*s);
    auto record = [&] {
      // the bodies at the accepted state
      const bool predicted = OwnRunData().State.UsePredictedState;
      OwnRunData().State.UsePredictedState = false;
      OwnRunData().State.CommonDataBlock.KinemCalculation = 1;
      TreeCallDoSimb(OwnRunData(), false, OwnRunData().Trees.SimTreeList.front()->ISubsTree);
      OwnRunData().State.CommonDataBlock.KinemCalculation = 0;
      OwnRunData().State.UsePredictedState = predicted;
      TSample r{CurrentTime, {}, c.measure(*s)};
      for (int32_t i = 1; i <= s->fSizeCount; ++i) r.x.push_back(s->X(i));
      rows.push_back(r);
    };
    integration::Services().RunEventListener = [&](int32_t code) {
      if (code == 50 && !OwnRunData().State.SimSubsystems.empty()) record();
    };
    EXPECT_EQ(Run(c.endTime, c.outputStep), 0) << Log();
    integration::Services().RunEventListener = nullptr;
    MainObject().FreeObject(OwnRunData());
    return rows;
  }
};

TEST_P(LibraryRun, EqualsTheNumericRunOfTheSameModel) {
  const TLibraryCase& c = GetParam();
  GenerateAndCompile(c.text, c.method, c.language);
  if (HasFatalFailure()) return;
  const std::vector<TSample> lib = OpenAndRun(c, true);
  const std::string folder = ModelFolder();
  fs::rename(folder + "/QWTask.so", folder + "/away.so");
  const std::vector<TSample> num = OpenAndRun(c, false);
  ASSERT_EQ(lib.size(), num.size());
  ASSERT_GT(lib.size(), 100u);
  const double tol = RunAccuracy();
  double worst = 0.0;
  for (size_t k = 0; k < lib.size(); ++k) {
    ASSERT_NEAR(lib[k].t, num[k].t, 1e-9);
    ASSERT_EQ(lib[k].x.size(), num[k].x.size());
    for (size_t i = 0; i < lib[k].x.size(); ++i) worst = std::max(worst, std::fabs(lib[k].x[i] - num[k].x[i]));
  }
  EXPECT_LT(worst, 10 * tol) << "largest coordinate difference of the two runs";

  const std::string name = c.name;
  if (name.rfind("PendulumPeriod", 0) == 0) {
    // a body of mass m, its centre l/2 from the hinge, m l^2/3 about the
    // centre, let go 120 degrees above its lowest place; gravity is the
    // vector (0, -g, 0) in units of 9.81
    const double g = 9.81 * 9.81, l = 1.5, amplitude = 120 * kDeg;
    const double pivotInertiaPerMass = l * l / 3 + l * l / 4;
    const double exact =
        4.0 * std::sqrt(pivotInertiaPerMass / (g * l / 2)) * std::comp_ellint_1(std::sin(amplitude / 2));
    const double tl = Period(lib), tn = Period(num);
    ASSERT_GT(tl, 0.0);
    EXPECT_NEAR(tl, tn, tol * tn);
    EXPECT_NEAR(tl, exact, tol * exact);
  } else if (c.loop) {
    double gap = 0.0, gapNum = 0.0;
    for (const TSample& r : lib) gap = std::max(gap, r.measure);
    for (const TSample& r : num) gapNum = std::max(gapNum, r.measure);
    EXPECT_LT(gap, tol);
    EXPECT_LT(gapNum, tol);
    // and the loop moves
    double swing = 0.0;
    for (const TSample& r : lib) swing = std::max(swing, std::fabs(r.x[0] - lib.front().x[0]));
    EXPECT_GT(swing, 0.1);
  } else if (name.find("Composite") != std::string::npos || name.find("Separate") != std::string::npos) {
    // the chain swings: the runs compared above are not both at rest
    double swing = 0.0;
    for (const TSample& r : lib) swing = std::max(swing, std::fabs(r.measure - lib.front().measure));
    EXPECT_GT(swing, 0.1);
  } else {
    const double tl = FirstDownCrossing(lib), tn = FirstDownCrossing(num);
    ASSERT_GT(tn, 1.0) << "the body does not flip over in the run's time";
    EXPECT_NEAR(tl, tn, tol * tn);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, LibraryRun, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<TLibraryCase>& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Loops, LibraryRun, ::testing::ValuesIn(LoopCases()),
                         [](const ::testing::TestParamInfo<TLibraryCase>& info) { return info.param.name; });

// the program's four-bar on its library of separate bodies, run by the
// integration methods that run loops: the solvers of the constrained tree
// (not the articulated-body solver with its single constraint level) keep the
// loop closed to the end
class SeparateBodiesLoopRun : public LibraryFolderTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(SeparateBodiesLoopRun, StaysClosedToTheEnd) {
  GenerateAndCompile(test::ReadFile(std::string(QW_MODEL_FIXTURES) + "/FourBar/input.dat"), 1);
  if (HasFatalFailure()) return;
  TSimSubsystem* s = OpenModelFolder();
  ASSERT_NE(s, nullptr);
  ASSERT_FALSE(s->GetNumericEquations());
  ParallelogramStart(*s);
  const auto gap = CutGap({0.6, 0, 0}, {0, 0, 0});
  double worst = 0.0, lo = 1e9, hi = -1e9;
  integration::Services().RunEventListener = [&](int32_t code) {
    if (code != 50 || OwnRunData().State.SimSubsystems.empty()) return;
    worst = std::max(worst, gap(*OwnRunData().State.SubsystemAsSim(1)));
    lo = std::min(lo, OwnRunData().State.SubsystemAsSim(1)->X(1)), hi = std::max(hi, OwnRunData().State.SubsystemAsSim(1)->X(1));
  };
  EXPECT_EQ(Run(1.0, 0.01, GetParam()), 0) << Log();
  integration::Services().RunEventListener = nullptr;
  EXPECT_GE(reached, 1.0 - 1e-9);
  EXPECT_LT(worst, RunAccuracy()) << "largest gap at the cut";
  EXPECT_GT(hi - lo, 1.0) << "the crank turns";
  MainObject().FreeObject(OwnRunData());
}

INSTANTIATE_TEST_SUITE_P(Methods, SeparateBodiesLoopRun, ::testing::Values(imBDF, imRungeKutta, imPark, imGear),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           return IntegrationMethodWord(info.param);
                         });

// a ball rolling down the incline z = 0.05 - 0.2 x given by the user procedure
// "Slope" of the task library: on a symbolic library the surface comes from
// the library's z-function, which calls the procedure the user filled in;
// the run equals the numeric run of the same model with the surface written
// as an expression
class ZSurfaceLibraryRun : public LibraryFolderTest {
 protected:
  static std::string Ball(const std::string& surface) {
    const double m = 1.0, R = 0.1, I = 0.4 * m * R * R, k = 1e5;
    // resting on the incline: the centre R - delta from it along its normal
    const double a = std::atan(0.2), delta = m * 9.81 * std::cos(a) / k, z0 = 0.05 + (R - delta) / std::cos(a);
    return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=-1; \n"
           "with body1; name=\"Ball\"; \n  m=" + Num(m) + "; ixx=" + Num(I) + "; ixy=0; ixz=0; iyy=" + Num(I) +
           "; iyz=0; izz=" + Num(I) + "; rcx=0; rcy=0; rcz=0; \n"
           "with joint1; name=\"J\"; type=comm; bd1=\"Base0\"; bd2=\"Ball\"; \n"
           "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
           "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0; \n"
           "  with et; type=tv; ex=0; ey=0; ez=1; coord0=" + Num(z0) + "; \n"
           "  with et; type=rv; ex=0; ey=1; ez=0; coord0=0; \n"
           "  with cfrc; name=\"Touch\"; type=z_sphere; bd1=\"Ball\"; bd2=\"Base0\"; reverse=true; \n"
           "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
           "    f=0.5; f0=0.5; cstiff=" + Num(k) + "; cdiss=400; kroll=; kspin=; vstribeck=0; delta=1; "
           "dissfactor=0; vstar=0.01; \n" + surface +
           "  normaldirection=0;\n    zsx=0; zsy=0; zsz=0; zsr=" + Num(R) + "; \nwith end;\n";
  }
  // the coordinates at every output of a run of the opened folder
  std::vector<std::vector<double>> RunFolder(bool library) {
    std::vector<std::vector<double>> rows;
    TSimSubsystem* s = OpenModelFolder();
    if (!s) return rows;
    EXPECT_EQ(s->GetNumericEquations(), !library);
    EXPECT_EQ(s->SpherePlaneList.Count(), 1) << Log();
    integration::Services().RunEventListener = [&](int32_t code) {
      if (code != 50 || OwnRunData().State.SimSubsystems.empty()) return;
      TSimSubsystem* r = OwnRunData().State.SubsystemAsSim(1);
      rows.push_back({CurrentTime, r->X(1), r->X(2), r->X(3)});
    };
    EXPECT_EQ(Run(1.0, 0.01), 0) << Log();
    integration::Services().RunEventListener = nullptr;
    MainObject().FreeObject(OwnRunData());
    return rows;
  }
};

TEST_F(ZSurfaceLibraryRun, ASphereOnAUserSurfaceRollsOnTheLibrarysZFunctionAsOnTheExpression) {
  const std::string folder = ModelFolder();
  GenerateAndCompile(Ball("    functiontype=external; functionname=Slope; \n"), 0);
  if (HasFatalFailure()) return;
  // the user unit as the generator left it: the procedure with a flat surface; filled in by hand
  std::string user;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file() && LowerCase(e.path().filename().string()).rfind("cl", 0) == 0 &&
        e.path().extension() == ".hpp")
      user = e.path().string();
  ASSERT_FALSE(user.empty());
  std::string text = test::ReadFile(user);
  const size_t at = text.find("Slope(");
  ASSERT_NE(at, std::string::npos) << text;
  const size_t zx = text.find("_dzx = 0;", at), z = text.find("_z = 0;", at);
  ASSERT_NE(z, std::string::npos) << text.substr(at, 400);
  ASSERT_NE(zx, std::string::npos);
  text.replace(zx, 9, "_dzx = -0.2;");
  text.replace(z, 7, "_z = 0.05 - 0.2 * _x;");
  test::WriteFile(user, text);
  GenerateAndCompile(Ball("    functiontype=external; functionname=Slope; \n"), 0);
  if (HasFatalFailure()) return;
  const auto lib = RunFolder(true);
  // the same ball on the surface as an expression, on numeric equations
  fs::remove(folder + "/QWTask.so");
  test::WriteFile(folder + "/input.dat", Crlf(Ball("    functiontype=expression; z(x,y)=0.05-0.2*p1; \n")));
  const auto num = RunFolder(false);
  ASSERT_EQ(lib.size(), num.size());
  ASSERT_GT(lib.size(), 50u);
  const double tol = RunAccuracy();
  double worst = 0.0;
  for (size_t k = 0; k < lib.size(); ++k) {
    ASSERT_NEAR(lib[k][0], num[k][0], 1e-9);
    for (size_t i = 1; i < 4; ++i) worst = std::max(worst, std::fabs(lib[k][i] - num[k][i]));
  }
  EXPECT_LT(worst, 10 * tol) << "largest coordinate difference of the two runs";
  // it rolls down the incline: 5/7 g sin(a) along it, 0.1 m and more in the second
  const double a = std::atan(0.2), along = 5.0 / 7.0 * 9.81 * std::sin(a);
  EXPECT_NEAR(lib.back()[1], 0.5 * along * std::cos(a) * lib.back()[0] * lib.back()[0], 0.02);
}

// the free body spun about its intermediate axis, the run's "jacobian" on (as
// a run from the main window has it) and off (its mass matrix then solved on
// the profile the library's "MassIndx.txt" gives)
TLibraryCase FreeBodyCase(bool jacobian, int32_t method = 0) {
  auto body = [](TSimSubsystem& s, int32_t i) { return dynamic_cast<TSimRigidBody*>(s.ArrayOfBody.GetItem(i)); };
  const char* name = method == 1 ? "FreeBodyFlipTimeArticulated"
                     : jacobian  ? "FreeBodyFlipTime"
                                 : "FreeBodyFlipTimeWithoutJacobian";
  return {name, FreeBody(), method, 11.0, 0.01,
          [jacobian](TSimSubsystem& s) {
            ReadRunSettings(std::string("jacobian = ") + (jacobian ? "true;" : "false;"));
            s.V(4) = 2.0;
            s.V(5) = 0.02;
            s.V(6) = 0.01;
          },
          [body](TSimSubsystem& s) { return body(s, 1)->Ai0Body()(2, 2); }};
}
// on the method of separate bodies: a joint of six freedoms and the gyroscopic moment in the recursion
INSTANTIATE_TEST_SUITE_P(FreeBody, LibraryRun,
                         ::testing::Values(FreeBodyCase(true), FreeBodyCase(false), FreeBodyCase(true, 1)),
                         [](const ::testing::TestParamInfo<TLibraryCase>& info) { return info.param.name; });


// a double pendulum with two subsystem elements whose model is one external
// pendulum folder: the generate form's run generates and compiles the folder
// once, both elements share the result, and the opened model runs the main
// model and both subsystems on their libraries as it runs them on numeric ones
class ExternalSubsystemLibraryRun : public ModelRunTest {
 protected:
  void SetUp() override {
    ModelRunTest::SetUp();
    const std::vector<genfix::Fixture> f = genfix::Fixtures();
    plant = ModelFolder("Plant");
    fs::create_directories(plant + "/Pump");
    // the pendulum's folder asks for generated equations as a model saved so does
    std::string pump = f[0].text;
    pump.insert(pump.find('\n') + 1, "  type=mbs;  generation = direct; \n");
    test::WriteFile(plant + "/Pump/input.dat", Crlf(pump));
    std::string text = f[1].text;
    text.insert(text.rfind("with end;"), "with subs1; name=\"P1\"; type=mbsexternal; \n  ident=p1; \n  parent=Pump; \n"
                                         "with subs2; name=\"P2\"; type=mbsexternal; \n  ident=p2; \n  parent=Pump; \n");
    test::WriteFile(plant + "/input.dat", Crlf(text));
  }
  // the coordinates of every run-time subsystem at every output time
  std::vector<std::vector<double>> OpenAndRun(bool library) {
    std::vector<std::vector<double>> rows;
    ObjectsFolder = fs::path(plant).parent_path().string();
    CurrentObjectName = "Plant";
    EXPECT_TRUE(MainObject().OpenObject(OwnRunData(), nullptr, "", false)) << Log();
    EXPECT_EQ(OwnRunData().State.SubsystemCount(), 3);
    if (OwnRunData().State.SubsystemCount() != 3) return rows;
    for (int32_t i = 1; i <= 3; ++i) {
      TSimSubsystem* s = OwnRunData().State.SubsystemAsSim(i);
      // the second element of one folder runs on the first one's library
      EXPECT_EQ(s->ssAllProc.DoSimb != nullptr, library) << i;
      EXPECT_EQ(s->GetNumericEquations(), !library) << i;
    }
    integration::Services().RunEventListener = [&](int32_t code) {
      if (code != 50 || OwnRunData().State.SimSubsystems.empty()) return;
      std::vector<double> x{CurrentTime};
      for (int32_t i = 1; i <= 3; ++i)
        for (int32_t k = 1; k <= OwnRunData().State.SubsystemAsSim(i)->fSizeCount; ++k) x.push_back(OwnRunData().State.SubsystemAsSim(i)->X(k));
      rows.push_back(x);
    };
    EXPECT_EQ(Run(2.0, 0.01), 0) << Log();
    integration::Services().RunEventListener = nullptr;
    MainObject().FreeObject(OwnRunData());
    return rows;
  }
  std::string plant;
};

TEST_F(ExternalSubsystemLibraryRun, OneFolderIsGeneratedOnceAndEveryLibraryRunsAsTheNumericEquations) {
  TQWMBSObject model(nullptr);
  std::vector<std::string> genLog;
  ASSERT_TRUE(GenerateAndCompileFolder(plant, 0, model, genLog)) << Log();
  // the folder of the two elements: generated once, its flag on both
  const std::string pumpLine = GetResText(655) + ": " + plant + "-->Pump";
  EXPECT_EQ(std::count(genLog.begin(), genLog.end(), pumpLine), 1) << ::testing::PrintToString(genLog);
  // compiled once too: the main model and the first element
  EXPECT_EQ(std::count_if(genLog.begin(), genLog.end(), [](const std::string& l) { return l.rfind("Compiling : ", 0) == 0; }),
            2)
      << ::testing::PrintToString(genLog);
  std::vector<TMBSSubsystem*> subs;
  for (int32_t i = 0; i < model.ElementCount(etSubsystem, false, false); ++i)
    if (auto* e = dynamic_cast<TSubsystem*>(model.GetElement(i, etSubsystem, false)); e && e->GetMBSModel())
      subs.push_back(e->GetMBSModel());
  ASSERT_EQ(subs.size(), 2u);
  for (TMBSSubsystem* s : subs) EXPECT_TRUE(s->EquationsUpToDate()) << s->GetName();
  EXPECT_TRUE(fs::exists(plant + "/QWTask.so")) << test::ReadFile(plant + "/wCompile.er");
  EXPECT_TRUE(fs::exists(plant + "/Pump/QWTask.so")) << test::ReadFile(plant + "/Pump/wCompile.er");
  EXPECT_FALSE(fs::exists(plant + "/QwTmp"));
  EXPECT_FALSE(fs::exists(plant + "/Pump/QwTmp"));
  if (HasFailure()) return;

  const std::vector<std::vector<double>> lib = OpenAndRun(true);
  fs::rename(plant + "/QWTask.so", plant + "/away.so");
  fs::rename(plant + "/Pump/QWTask.so", plant + "/Pump/away.so");
  const std::vector<std::vector<double>> num = OpenAndRun(false);
  ASSERT_EQ(lib.size(), num.size());
  ASSERT_GT(lib.size(), 100u);
  double worst = 0.0, swing = 0.0;
  for (size_t k = 0; k < lib.size(); ++k) {
    ASSERT_EQ(lib[k].size(), num[k].size());
    ASSERT_NEAR(lib[k][0], num[k][0], 1e-9);
    for (size_t i = 1; i < lib[k].size(); ++i) {
      worst = std::max(worst, std::fabs(lib[k][i] - num[k][i]));
      swing = std::max(swing, std::fabs(lib[k][i] - lib.front()[i]));
    }
  }
  EXPECT_LT(worst, 10 * RunAccuracy()) << "largest coordinate difference of the two runs";
  EXPECT_GT(swing, 0.1) << "the pendulums move";
}

// the same plant with a pump folder on numeric equations: nothing is generated
// there and nothing is compiled, the compilation of the plant succeeds and the
// opened plant runs its main model on the library and the pumps numerically
TEST_F(ExternalSubsystemLibraryRun, ANumericFolderIsNotCompiledAndTheCompilationSucceeds) {
  std::string pump = test::ReadFile(plant + "/Pump/input.dat");
  pump.erase(pump.find("  type=mbs;  generation = direct; "), std::string("  type=mbs;  generation = direct; \r\n").size());
  test::WriteFile(plant + "/Pump/input.dat", pump);
  TQWMBSObject model(nullptr);
  std::vector<std::string> genLog;
  ASSERT_TRUE(GenerateAndCompileFolder(plant, 0, model, genLog)) << Log();
  EXPECT_EQ(std::count_if(genLog.begin(), genLog.end(), [](const std::string& l) { return l.rfind("Compiling : ", 0) == 0; }),
            1)
      << ::testing::PrintToString(genLog);
  EXPECT_NE(Log().find(GetResText(575)), std::string::npos) << Log();
  EXPECT_EQ(Log().find(GetResText(576)), std::string::npos) << Log();
  EXPECT_TRUE(fs::exists(plant + "/QWTask.so"));
  EXPECT_FALSE(fs::exists(plant + "/Pump/QWTask.so"));
  EXPECT_FALSE(fs::exists(plant + "/Pump/CompWDll.sh"));
  if (HasFailure()) return;
  ObjectsFolder = fs::path(plant).parent_path().string();
  CurrentObjectName = "Plant";
  ASSERT_TRUE(MainObject().OpenObject(OwnRunData(), nullptr, "", false)) << Log();
  ASSERT_EQ(OwnRunData().State.SubsystemCount(), 3);
  for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(OwnRunData().State.SubsystemAsSim(i)->GetNumericEquations(), i > 1) << i;
  EXPECT_EQ(Run(1.0, 0.01), 0) << Log();
  MainObject().FreeObject(OwnRunData());
}

// the bodies' accelerations that a run on the articulated-body tree leaves for
// output at every output time: those of the library of separate bodies and
// those of the numeric equations of the same folder, each against the
// central differences of the bodies' velocities at the times beside it
class ArticulatedAccelerationRun : public LibraryFolderTest {
 protected:
  struct TRow {
    double t;
    TVector3 v, w, a, e;
  };
  std::vector<TRow> OpenAndRecord() {
    std::vector<TRow> rows;
    TSimSubsystem* s = OpenModelFolder();
    if (!s) return rows;
    integration::Services().RunEventListener = [&](int32_t code) {
      if (code != 50 || OwnRunData().State.SimSubsystems.empty()) return;
      auto* b = dynamic_cast<TSimRigidBody*>(OwnRunData().State.SubsystemAsSim(1)->ArrayOfBody.GetItem(2));
      rows.push_back({CurrentTime, b->Vi0Body(), b->Omi0Body(), b->Wi0Body(), b->Ei0Body()});
    };
    EXPECT_EQ(Run(1.0, 0.01), 0) << Log();
    integration::Services().RunEventListener = nullptr;
    MainObject().FreeObject(OwnRunData());
    return rows;
  }
  static void ExpectDerivatives(const std::vector<TRow>& rows, const char* road) {
    ASSERT_GT(rows.size(), 50u) << road;
    double scale = 1.0;
    for (const TRow& r : rows) scale = std::max({scale, Vec3Length(r.a), Vec3Length(r.e)});
    for (size_t k = 1; k + 1 < rows.size(); ++k) {
      const double h = rows[k + 1].t - rows[k - 1].t;
      const TVector3 a = v3::Scaled(v3::Sub(rows[k + 1].v, rows[k - 1].v), 1.0 / h);
      const TVector3 e = v3::Scaled(v3::Sub(rows[k + 1].w, rows[k - 1].w), 1.0 / h);
      EXPECT_LT(Vec3Length(v3::Sub(a, rows[k].a)), 1e-2 * scale) << road << " at " << rows[k].t;
      EXPECT_LT(Vec3Length(v3::Sub(e, rows[k].e)), 1e-2 * scale) << road << " at " << rows[k].t;
    }
  }
};

// the library the program compiles is its own build: it loads without a
// question; other bytes in its place (a build the program did not make) are
// asked about, and after a No the model runs on its numeric equations
TEST_F(LibraryFolderTest, TheProgramsOwnBuildLoadsAndAnotherInItsPlaceIsAskedAbout) {
  GenerateAndCompile(genfix::SpatialChain(2), 1);
  if (HasFatalFailure()) return;
  const std::string library = ModelFolder() + "/QWTask.so";
  EXPECT_TRUE(LibraryFileTrusted(library));
  int asked = 0;
  foundation::Services().ConfirmLibraryLoad = [&asked](const std::string&) {
    ++asked;
    return static_cast<int32_t>(mrNo);
  };
  struct Restore {
    ~Restore() { foundation::Services().ConfirmLibraryLoad = nullptr; }
  } restore;
  TSimSubsystem* s = OpenModelFolder();
  ASSERT_NE(s, nullptr);
  EXPECT_NE(s->ssAllProc.DoSimb, nullptr);
  EXPECT_EQ(asked, 0);
  MainObject().FreeObject(OwnRunData());
  // one byte more: the library still loads, but it is not the build the program made
  { std::ofstream(library, std::ios::app | std::ios::binary) << 'x'; }
  s = OpenModelFolder();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(s->LibHandle, nullptr);
  EXPECT_TRUE(s->GetNumericEquations());
  EXPECT_EQ(Count(FormatResText(788, {library, GetResText(5902)})), 1) << Log();
  MainObject().FreeObject(OwnRunData());
}

TEST_F(ArticulatedAccelerationRun, BodyAccelerationsFollowTheVelocities) {
  GenerateAndCompile(genfix::SpatialChain(2), 1);
  if (HasFatalFailure()) return;
  ExpectDerivatives(OpenAndRecord(), "library");
  const std::string folder = ModelFolder();
  fs::rename(folder + "/QWTask.so", folder + "/away.so");
  ExpectDerivatives(OpenAndRecord(), "numeric");
}

// the articulated-body recursion on a library of separate bodies against the
// mass matrix and generalized forces of the numeric equations of the same
// folder, solved by Eigen, at random states of chains and of a branched tree
class ArticulatedLibraryTree : public LibraryFolderTest,
                               public ::testing::WithParamInterface<testing_sim::trees::TTreeCase> {
 protected:
  // kinematics, loads and, when asked, the mass matrix at the present state
  static void Evaluate(TSimSubsystem& s, TForwardStage last) {
    TTreeInfo& tree = *OwnRunData().Trees.SimTreeList.front();
    s.IntegrSet.pred_[0] = s.xss[0];
    s.IntegrSet.pred_[1] = s.xss[1];
    tree.SetMMCompute(OwnRunData(), true);
    tree.fMethod = 5;
    tree.ClearForceArray(OwnRunData());
    TStepObject main;
    EvaluateEquationsOfMotion(OwnRunData(), tree, main, last);
    OwnRunData().State.UsePredictedState = false;
  }
};

TEST_P(ArticulatedLibraryTree, AccelerationsEqualTheMassMatrixSolveAtRandomStates) {
  const testing_sim::trees::TTreeCase& c = GetParam();
  GenerateAndCompile(testing_sim::trees::Model(c), 1);
  if (HasFatalFailure()) return;
  std::mt19937 random(55);
  std::uniform_real_distribution<double> angle(-0.9, 0.9), rate(-4.0, 4.0);
  std::vector<std::vector<double>> states, got;
  {
    TSimSubsystem* s = OpenModelFolder();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(MainObject().ArticulatedTree && MainObject().ArticulatedTree->Served());
    const int n = s->fSizeCount;
    for (int state = 0; state < 10; ++state) {
      std::vector<double> xv;
      for (int i = 1; i <= n; ++i) xv.push_back(s->X(i) = angle(random));
      for (int i = 1; i <= n; ++i) xv.push_back(s->V(i) = rate(random));
      Evaluate(*s, TForwardStage::Forces);
      ASSERT_EQ(OwnRunData().State.SimStatus, 0) << Log();
      std::vector<double> qdd;
      MainObject().ArticulatedTree->Accelerations(OwnRunData(), qdd, s->CoordForceArray);
      states.push_back(xv);
      got.push_back(qdd);
    }
    MainObject().FreeObject(OwnRunData());
  }
  const std::string folder = ModelFolder();
  fs::rename(folder + "/QWTask.so", folder + "/away.so");
  TSimSubsystem* s = OpenModelFolder();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->GetNumericEquations());
  const int n = s->fSizeCount;
  for (size_t k = 0; k < states.size(); ++k) {
    SCOPED_TRACE("state " + std::to_string(k));
    for (int i = 1; i <= n; ++i) {
      s->X(i) = states[k][static_cast<size_t>(i - 1)];
      s->V(i) = states[k][static_cast<size_t>(n + i - 1)];
    }
    Evaluate(*s, TForwardStage::MassMatrix);
    ASSERT_EQ(OwnRunData().State.SimStatus, 0) << Log();
    const Eigen::VectorXd want = testing_sim::trees::MassMatrixSolve(*s);
    ASSERT_EQ(got[k].size(), static_cast<size_t>(n));
    const Eigen::VectorXd lib = Eigen::Map<const Eigen::VectorXd>(got[k].data(), n);
    EXPECT_LT((lib - want).norm(), 1e-10 * want.norm()) << "got " << lib.transpose() << "\nwant " << want.transpose();
  }
  MainObject().FreeObject(OwnRunData());
}

// the mass matrix and generalized forces that the tree gives the solvers of
// closed loops: those of the numeric equations of the same folder at the same states
TEST_P(ArticulatedLibraryTree, MassMatrixAndForcesEqualTheNumericEquationsAtRandomStates) {
  const testing_sim::trees::TTreeCase& c = GetParam();
  GenerateAndCompile(testing_sim::trees::Model(c), 1);
  if (HasFatalFailure()) return;
  std::mt19937 random(71);
  std::uniform_real_distribution<double> angle(-0.9, 0.9), rate(-4.0, 4.0);
  struct TState {
    std::vector<double> xv, mass, forces;
  };
  std::vector<TState> states;
  {
    TSimSubsystem* s = OpenModelFolder();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(MainObject().ArticulatedTree && MainObject().ArticulatedTree->Served());
    const int n = s->fSizeCount;
    for (int state = 0; state < 5; ++state) {
      TState st;
      for (int i = 1; i <= n; ++i) st.xv.push_back(s->X(i) = angle(random));
      for (int i = 1; i <= n; ++i) st.xv.push_back(s->V(i) = rate(random));
      Evaluate(*s, TForwardStage::Forces);
      ASSERT_EQ(OwnRunData().State.SimStatus, 0) << Log();
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= i; ++j) s->Mass(i, j) = 0.0;
      MainObject().ArticulatedTree->MassMatrixAndForces(OwnRunData(), true, st.forces);
      for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= i; ++j) st.mass.push_back(s->Mass(i, j));
      states.push_back(st);
    }
    MainObject().FreeObject(OwnRunData());
  }
  const std::string folder = ModelFolder();
  fs::rename(folder + "/QWTask.so", folder + "/away.so");
  TSimSubsystem* s = OpenModelFolder();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->GetNumericEquations());
  const int n = s->fSizeCount;
  for (size_t k = 0; k < states.size(); ++k) {
    SCOPED_TRACE("state " + std::to_string(k));
    for (int i = 1; i <= n; ++i) {
      s->X(i) = states[k].xv[static_cast<size_t>(i - 1)];
      s->V(i) = states[k].xv[static_cast<size_t>(n + i - 1)];
    }
    Evaluate(*s, TForwardStage::MassMatrix);
    ASSERT_EQ(OwnRunData().State.SimStatus, 0) << Log();
    double mScale = 0.0, qScale = 0.0, mWorst = 0.0, qWorst = 0.0;
    size_t at = 0;
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= i; ++j, ++at) {
        mScale = std::max(mScale, std::fabs(s->Mass(i, j)));
        mWorst = std::max(mWorst, std::fabs(states[k].mass[at] - s->Mass(i, j)));
      }
      ASSERT_EQ(states[k].forces.size(), static_cast<size_t>(n));
      qScale = std::max(qScale, std::fabs(s->GForce(i)));
      qWorst = std::max(qWorst, std::fabs(states[k].forces[static_cast<size_t>(i - 1)] - s->GForce(i)));
    }
    EXPECT_LT(mWorst, 1e-10 * mScale) << "largest mass matrix difference";
    EXPECT_LT(qWorst, 1e-10 * qScale) << "largest generalized force difference";
  }
  MainObject().FreeObject(OwnRunData());
}

INSTANTIATE_TEST_SUITE_P(Trees, ArticulatedLibraryTree, ::testing::ValuesIn(testing_sim::trees::Cases()),
                         [](const ::testing::TestParamInfo<testing_sim::trees::TTreeCase>& info) {
                           return std::string(info.param.name);
                         });

// a library of the recursive method: the model file keeps no such method, so
// the reopened model asks for the procedures of the direct one, does not find
// them and runs on its numeric equations, as the same folder without a library
class OtherMethodLibraryRun : public LibraryFolderTest {
 protected:
  std::vector<std::vector<double>> OpenAndRun(bool library) {
    std::vector<std::vector<double>> rows;
    TSimSubsystem* s = OpenModelFolder();
    if (!s) return rows;
    EXPECT_EQ(s->DLLPresented, library);
    EXPECT_TRUE(s->GetNumericEquations());
    // none of the library's kinematics, equations or forces stands in for the numeric ones
    EXPECT_EQ(s->ssAllProc.DoSimb, nullptr);
    EXPECT_EQ(s->ssAllProc.DoAi0, nullptr);
    EXPECT_EQ(s->ssAllProc.DoSij, nullptr);
    EXPECT_EQ(s->ssAllProc.DoEq, nullptr);
    integration::Services().RunEventListener = [&](int32_t code) {
      if (code != 50 || OwnRunData().State.SimSubsystems.empty()) return;
      std::vector<double> x{CurrentTime};
      for (int32_t k = 1; k <= s->fSizeCount; ++k) x.push_back(s->X(k));
      rows.push_back(x);
    };
    EXPECT_EQ(Run(2.0, 0.01), 0) << Log();
    integration::Services().RunEventListener = nullptr;
    MainObject().FreeObject(OwnRunData());
    return rows;
  }
};

TEST_F(OtherMethodLibraryRun, RunsTheNumericEquationsAsWithoutTheLibrary) {
  const std::string folder = ModelFolder();
  fs::create_directories(folder);
  test::WriteFile(folder + "/input.dat", Crlf(genfix::Fixtures()[1].text));
  TQWMBSObject model(nullptr);
  std::vector<std::string> genLog;
  ASSERT_TRUE(GenerateAndCompileFolder(folder, 3, model, genLog)) << Log();
  ASSERT_TRUE(fs::exists(folder + "/QWTask.so")) << test::ReadFile(folder + "/wCompile.er");
  const std::vector<std::vector<double>> lib = OpenAndRun(true);
  fs::rename(folder + "/QWTask.so", folder + "/away.so");
  const std::vector<std::vector<double>> num = OpenAndRun(false);
  ASSERT_EQ(lib.size(), num.size());
  ASSERT_GT(lib.size(), 100u);
  double swing = 0.0;
  for (size_t k = 0; k < lib.size(); ++k) {
    ASSERT_EQ(lib[k].size(), num[k].size());
    for (size_t i = 0; i < lib[k].size(); ++i) EXPECT_DOUBLE_EQ(lib[k][i], num[k][i]) << k << " " << i;
    swing = std::max(swing, std::fabs(lib[k][1] - lib.front()[1]));
  }
  EXPECT_GT(swing, 0.1) << "the pendulum moves";
}

}  // namespace QW_UNIT
}  // namespace qw::testing_sim

// A model run together with an external model library that the test builds:
// a first-order lag (one state) fed by the pendulum's joint angle, whose
// output is the joint's torque. The coupled run equals the same system
// written as model elements (a spring in series with a damper: an integrated
// variable and a torque law) under every integration method; the library's
// parameters come from the settings and from a model identifier, its stored
// variable follows the accepted steps; a run of a run data of its own drives
// the elements of its own model. Libraries that are missing, of no
// known kind or without a required procedure stop the opening with a message.
// A library that a received model names is loaded only after the user agreed
// to that file, and batch mode loads only libraries the settings trust.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/app_globals.h"
#include "foundation/library_trust.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "integration/services.h"
#include "platform/settings_store.h"
#include "results/variable_info.h"
#include "simulation/ext_library.h"
#include "simulation/run/run_data.h"
#include "simulation/sim_subsystem.h"
#include "tests/common/lag_settings.h"
#include "tests/common/marker_library.h"
#include "tests/common/scoped_global.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace QW_UNIT {

constexpr double kLagK = 6.0, kLagT = 0.25;

// the pendulum on its joint "Swing" with the joint law given
std::string Pendulum(const std::string& law, const std::string& extra) {
  return "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \n"
         "with const; cnst=(Torque# 0); cnst=(Tlag# " + Num(kLagT) + "); cnst=(Klag# " + Num(kLagK) + ");\n" + extra +
         "with body1; name=\"Arm\"; \n  m=2; ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; izz=0.05; rcx=0.8; rcy=0; rcz=0; \n"
         "with joint1; name=\"Swing\"; type=comm; bd1=\"Base0\"; bd2=\"Arm\"; \n"
         "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=-30; \n"
         "  with scalarforce; name=\"Drive\"; type=expression; \n  expression=" + law + "; \n"
         "with end;\n";
}

// the settings of one coupling with the library: the angle in, the torque out,
// k from the settings and T from the identifier "Tlag"; items before these
std::string Settings(const std::string& library, const std::string& items = "") {
  return test::LagSettings(library, kLagK, items);
}

struct TLagSample {
  double t, angle;
};

class ExtLibraryRun : public ModelRunTest {
 protected:
  void SetUp() override {
    ModelRunTest::SetUp();
    integration::Services().RunEventListener = [this](int32_t code) {
      TSimSubsystem* s = OwnRunData().State.SubsystemAsSim(1);
      if (code == 50 && s) samples.push_back({CurrentTime, s->X(1)});
    };
    // the test's own libraries, agreed to before
    for (const char* library : {QW_EXTLIB_SIM, QW_EXTLIB_NOGETY, QW_EXTLIB_EXT, QW_EXTLIB_NONE}) ASSERT_TRUE(TrustLibraryFile(library));
  }
  // the model folder with the settings beside the model text, opened
  bool OpenWithLibrary(const std::string& settings) {
    const std::string folder = ModelFolder();
    std::filesystem::create_directories(folder);
    test::WriteFile(folder + "/" + kExtLibrarySettingsFile, settings);
    return OpenModel(Pendulum("Torque", ""));
  }
  std::vector<TLagSample> RunFor(double end, int32_t method) {
    samples.clear();
    EXPECT_EQ(Run(end, 0.01, method), 0) << Log();
    EXPECT_NEAR(reached, end, 1e-9);
    return samples;
  }
  std::vector<TLagSample> samples;
};

TEST_F(ExtLibraryRun, LagLibraryMovesThePendulumAsTheSameLagOfModelElements) {
  struct Method {
    const char* Name;
    int32_t Code;
  };
  const Method methods[] = {{"park", imPark}, {"runge-kutta", imRungeKutta}, {"bdf", imBDF}, {"abm", imABM},
                            {"gear", imGear}};
  // the lag as model elements: x' = (angle - x) / T, torque -k (angle - x)
  const std::string lag = "with var; name=\"xl\"; expression=integral((coordinate(Swing, 1, 0)-xl)/Tlag);\n";
  const std::string elements = Pendulum("-Klag*(coordinate(Swing, 1, 0)-xl)", lag);
  const double tol = RunAccuracy();
  // the pendulum without the lag's torque: the lag must make a difference
  ASSERT_TRUE(OpenModel(Pendulum("0", ""))) << Log();
  const std::vector<TLagSample> free = RunFor(2.0, imPark);
  MainObject().FreeObject(OwnRunData());
  for (const Method& m : methods) {
    SCOPED_TRACE(m.Name);
    ASSERT_TRUE(OpenModel(elements)) << Log();
    const std::vector<TLagSample> reference = RunFor(2.0, m.Code);
    MainObject().FreeObject(OwnRunData());
    ASSERT_GE(reference.size(), 200u);

    ASSERT_TRUE(OpenWithLibrary(Settings(QW_EXTLIB_SIM))) << Log();
    TExtLibraryInterfaceList& list = ExtLibraryList();
    ASSERT_EQ(list.GetCount(), 1);
    TExtLibraryInterface* c = list.Coupling(0);
    EXPECT_EQ(c->fLibraryStyle, lsSimulink);
    EXPECT_EQ(c->fModelName, "FirstOrderLag");
    EXPECT_EQ(c->GetInputName(0), "angle");
    EXPECT_EQ(c->GetOutputName(0), "Output #1") << "a library without output names";
    EXPECT_EQ(c->StateCount(), 1);
    ASSERT_EQ(c->fSimulinkParameters, (std::vector<std::string>{"k", "T"}));
    // the lag's state behind the pendulum's coordinate
    TSimSubsystem* s = OwnRunData().State.SubsystemAsSim(1);
    ASSERT_TRUE(s);
    EXPECT_EQ(ExtStateFirstIndex(*s), 2);
    const std::vector<TLagSample> coupled = RunFor(2.0, m.Code);
    ASSERT_EQ(coupled.size(), reference.size());
    double worst = 0.0, range = 0.0;
    for (size_t i = 0; i < coupled.size(); ++i) {
      worst = std::max(worst, std::fabs(coupled[i].angle - reference[i].angle));
      range = std::max(range, std::fabs(coupled[i].angle - coupled.front().angle));
    }
    EXPECT_GT(range, 0.3) << "the pendulum swings";
    EXPECT_LT(worst, 20 * tol) << "the coupled run against the model elements";
    double effect = 0.0;
    for (size_t i = 0; i < coupled.size() && i < free.size(); ++i)
      effect = std::max(effect, std::fabs(coupled[i].angle - free[i].angle));
    EXPECT_GT(effect, 0.1) << "the lag's torque acts";
    // the parameters: k from the settings, T from the model's identifier
    void* h = dlopen(QW_EXTLIB_SIM, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_TRUE(h);
    using TProbe = void (*)(double*, double*, double*, int32_t*);
    auto probe = reinterpret_cast<TProbe>(dlsym(h, "LagProbe"));
    ASSERT_TRUE(probe);
    double k = 0, T = 0, confirmed = 0;
    int32_t sets = 0;
    probe(&k, &T, &confirmed, &sets);
    dlclose(h);
    EXPECT_EQ(k, kLagK);
    EXPECT_EQ(T, kLagT);
    EXPECT_GT(sets, 0);
    // the stored variable: the library's count of accepted steps, read back by the program
    ASSERT_EQ(c->fNumStoredVars, 1);
    EXPECT_GT(confirmed, 10.0);
    EXPECT_EQ(c->fStoredVars[0], confirmed);
    EXPECT_DOUBLE_EQ(list.GetVariableValue("Lag", 1, 0), c->fOutputArray[0]);
    EXPECT_EQ(list.GetVariableValue("lag", 1, 0), 0.0) << "captions are compared exactly";
    MainObject().FreeObject(OwnRunData());
    EXPECT_EQ(ExtLibraryList().GetCount(), 0) << "the libraries go with the model";
  }
}

// a run of a run data of its own, the process's own run closed: the
// library's torque reaches the elements of that run's model, and the
// pendulum moves as in the process's own run
TEST_F(ExtLibraryRun, ARunOfItsOwnDataRefreshesItsOwnElementsFromTheLibrary) {
  // the torque as the constant of a linear law: taken only when the element is refreshed
  std::string linear = Pendulum("Torque", "");
  const std::string law = "type=expression; \n  expression=Torque; \n";
  ASSERT_NE(linear.find(law), std::string::npos);
  linear.replace(linear.find(law), law.size(), "type=linear; \n  f0=Torque; k=0; l0=0; d=0; q=0; w=0; a=0; \n");
  const std::string folder = ModelFolder();
  std::filesystem::create_directories(folder);
  test::WriteFile(folder + "/" + kExtLibrarySettingsFile, Settings(QW_EXTLIB_SIM));
  // the process's own runs with the settings and method the opening gives them
  auto runAsOpened = [this] {
    samples.clear();
    EXPECT_EQ(RunAsOpened(), 0) << Log();
    MainObject().FreeObject(OwnRunData());
    return samples;
  };
  ASSERT_TRUE(OpenModel(linear)) << Log();
  const std::vector<TLagSample> own = runAsOpened();
  ASSERT_GE(own.size(), 100u);
  ASSERT_TRUE(OpenModel(Pendulum("0", ""))) << Log();
  const std::vector<TLagSample> free = runAsOpened();
  ASSERT_EQ(free.size(), own.size());

  auto d = std::make_unique<TRunData>();
  ASSERT_TRUE(OpenModel(linear, "Model", d.get())) << Log();
  ASSERT_EQ(ExtLibraryList().GetCount(), 1);
  // the run as the opening set it up: the same method and run settings
  const TIntegrationSettings& opened = d->Settings.Integration;
  ASSERT_EQ(d->State.IntegrationMethod, imPark);
  ASSERT_EQ(IntegrBegin(*d, 1), 0) << Log();
  std::vector<TLagSample> other;
  for (int32_t i = 1; i * opened.OutputStep <= opened.EndTime + 1e-12 && d->State.SimStatus == 0; ++i) {
    double clock = RunClockSeconds();
    if (IntegrRun(*d, 1, clock, i * opened.OutputStep) != 0) break;
    other.push_back({i * opened.OutputStep, d->State.SubsystemAsSim(1)->X(1)});
  }
  EXPECT_EQ(IntegrEnd(*d, 1, false), 0) << Log();
  d->Main.FreeObject(*d);
  // every output time of the run after its start (the own run also records the start)
  ASSERT_GE(other.size(), 100u);
  // the own run's samples at the same output times
  size_t compared = 0;
  double worst = 0.0, effect = 0.0;
  for (size_t i = 0; i < own.size(); ++i)
    for (const TLagSample& o : other)
      if (std::fabs(o.t - own[i].t) < 1e-9) {
        worst = std::max(worst, std::fabs(o.angle - own[i].angle));
        effect = std::max(effect, std::fabs(own[i].angle - free[i].angle));
        ++compared;
      }
  EXPECT_EQ(compared, other.size());
  EXPECT_GT(effect, 0.1) << "the lag's torque acts";
  EXPECT_LT(worst, 1e-9) << "the run of its own data against the process's own run";
}

// the settings of the whole "EXT_" library: the angle in, its torque out
// into "Torque", its stiffness from the settings
std::string SpringSettings() {
  TVariableInfo angle;
  angle.v_type = 0;
  angle.v_nr = 1;
  angle.v_isubs = 1;
  std::vector<std::string> grvar;
  angle.Save(grvar);
  std::string s = std::string("with main;\nwith simulink;\n  filename=") + QW_EXTLIB_EXT +
                  ";\n  caption=\"Spring\";\n  modelname=\"Drehfeder\";\n  inputcount=1;\n  outputcount=1;\n"
                  "  statevarcount=0;\n  statevarcountdisc=0;\n  active=true;\n"
                  "  with outputitem;\n    index=0;\n    active=true;\n    parameters=\"Torque\";\n"
                  "    turnoffvalue=0;\n    negative=false;\n"
                  "  with simparam;\n    index=0;\n    usevalue=true;\n    value=" + Num(kLagK) + ";\n"
                  "  with inputitem;\n    index=0;\n    negative=false;\n";
  for (const std::string& l : grvar) s += l + "\n";
  return s + "with end;\n";
}

// what the spring library was handed and how often it was called
struct TSpringProbe {
  double k = 0, confirmed = 0;
  int32_t initialized = 0, terminated = 0, getY = 0, xGiven = 0, uMissing = 0;
};
TSpringProbe ProbeSpring(void* handle) {
  using TProbe = void (*)(double*, double*, int32_t*);
  auto probe = reinterpret_cast<TProbe>(dlsym(handle, "SpringProbe"));
  TSpringProbe p;
  if (!probe) return p;
  int32_t counts[5] = {};
  probe(&p.k, &p.confirmed, counts);
  p.initialized = counts[0], p.terminated = counts[1], p.getY = counts[2], p.xGiven = counts[3], p.uMissing = counts[4];
  return p;
}

// a whole library of the "EXT_" kind: its two-byte names read, GetY called
// without states (a nil X), its stored variables carried from step to step
// through EXT_StepConfirmed, and every run that started it (Initialize)
// terminated at its end; the pendulum turns as on the same spring of model
// elements
TEST_F(ExtLibraryRun, AWholeExtLibraryRunsAsItsSpringOfModelElementsAndIsTerminatedAtEachStop) {
  // the shell's loop, ended as the shell ends a run (the results kept)
  int32_t steps = 0;
  auto runToEnd = [&](double end) {
    samples.clear();
    steps = 0;
    integration::Services().RunEventListener = [&](int32_t code) {
      TSimSubsystem* s = OwnRunData().State.SubsystemAsSim(1);
      if (code == 50 && s) samples.push_back({CurrentTime, s->X(1)});
    };
    ASSERT_EQ(Begin(end, 0.01, imPark), 0) << Log();
    for (int32_t i = 1; i * 0.01 <= end + 1e-12 && OwnRunData().State.SimStatus == 0; ++i) {
      double clock = RunClockSeconds();
      if (IntegrRun(OwnRunData(), 1, clock, i * 0.01) != 0) break;
    }
    EXPECT_NEAR(CurrentTime, end, 1e-9);
    // the steps Park accepted, its start-up's included
    steps = static_cast<int32_t>(OwnRunData().Park.AcceptedSteps);
    EXPECT_EQ(IntegrEnd(OwnRunData(), 1, true), 0) << Log();
    integration::Services().RunEventListener = nullptr;
  };
  // the same spring as a joint law of the model
  ASSERT_TRUE(OpenModel(Pendulum("-Klag*coordinate(Swing, 1, 0)", ""))) << Log();
  const std::vector<TLagSample> reference = RunFor(2.0, imPark);
  MainObject().FreeObject(OwnRunData());
  ASSERT_GE(reference.size(), 200u);

  ASSERT_TRUE(OpenWithLibrary(SpringSettings())) << Log();
  // a handle of the test's own keeps the library and its counts past the closing
  void* h = dlopen(QW_EXTLIB_EXT, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_TRUE(h);
  struct TClose {
    void* h;
    ~TClose() { dlclose(h); }
  } close{h};
  const TSpringProbe opened = ProbeSpring(h);
  TExtLibraryInterfaceList& list = ExtLibraryList();
  ASSERT_EQ(list.GetCount(), 1);
  TExtLibraryInterface* c = list.Coupling(0);
  EXPECT_EQ(c->fLibraryStyle, lsExtLibrary);
  // the names, two bytes a character, in the program's text
  EXPECT_EQ(c->fModelName, "Drehfeder \xc3\xa4");
  EXPECT_EQ(c->GetInputName(0), "Winkel \xcf\x86");
  EXPECT_EQ(c->GetOutputName(0), "Moment \xe2\x86\x92");
  EXPECT_EQ(c->fSimulinkParameters, (std::vector<std::string>{"Steifigkeit k"}));
  EXPECT_EQ(c->StateCount(), 0);
  EXPECT_EQ(opened.initialized - opened.terminated, 1) << "loaded and initialised once";

  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    const TSpringProbe before = ProbeSpring(h);
    runToEnd(2.0);
    const TSpringProbe after = ProbeSpring(h);
    ASSERT_EQ(samples.size(), reference.size());
    double worst = 0.0, range = 0.0;
    for (size_t i = 0; i < samples.size(); ++i) {
      worst = std::max(worst, std::fabs(samples[i].angle - reference[i].angle));
      range = std::max(range, std::fabs(samples[i].angle - samples.front().angle));
    }
    EXPECT_GT(range, 0.3) << "the pendulum swings";
    EXPECT_LT(worst, 20 * RunAccuracy()) << "the library's spring against the joint law";
    EXPECT_EQ(after.k, kLagK);
    // GetY had its inputs and outputs and no states, every time
    EXPECT_GT(after.getY, before.getY + steps);
    EXPECT_EQ(after.xGiven, 0);
    EXPECT_EQ(after.uMissing, 0);
    // the stored variables: one confirmation per accepted step, carried
    // through the program's copy, and the time of the last output
    EXPECT_GT(steps, 100);
    EXPECT_EQ(after.confirmed, static_cast<double>(steps));
    ASSERT_EQ(c->fNumStoredVars, 2);
    EXPECT_EQ(c->fStoredVars[0], static_cast<double>(steps));
    EXPECT_GT(c->fStoredVars[1], 1.9);
    EXPECT_LE(c->fStoredVars[1], 2.0 + 1e-9);
    // the run initialised the library at its start and terminated it at its end
    EXPECT_EQ(after.initialized, before.initialized + 1);
    EXPECT_EQ(after.terminated, before.terminated + 1);
    EXPECT_DOUBLE_EQ(list.GetVariableValue("Spring", 1, 0), c->fOutputArray[0]);
  }
  EXPECT_EQ(Count("EXT_"), 0) << Log();
  MainObject().FreeObject(OwnRunData());
  EXPECT_EQ(ExtLibraryList().GetCount(), 0);
  // closed: every initialisation has its termination
  const TSpringProbe closed = ProbeSpring(h);
  EXPECT_EQ(closed.initialized, closed.terminated);
}

TEST_F(ExtLibraryRun, SettingsWrittenReadBackTheSameCoupling) {
  ASSERT_TRUE(OpenWithLibrary(Settings(QW_EXTLIB_SIM))) << Log();
  const std::string file = ModelFolder() + "/copy.cosim";
  ASSERT_TRUE(ExtLibraryList().SaveToFile(file));
  TExtLibraryInterfaceList again;
  again.Model = ExtLibraryList().Model;
  ASSERT_TRUE(again.ReadFromFile(file)) << Log();
  ASSERT_EQ(again.GetCount(), 1);
  TExtLibraryInterface* a = ExtLibraryList().Coupling(0);
  TExtLibraryInterface* b = again.Coupling(0);
  EXPECT_EQ(b->fCaption, a->fCaption);
  EXPECT_EQ(b->GetOutputParameters(0), "Torque");
  EXPECT_EQ(b->fSimulinkParameterUseValues, a->fSimulinkParameterUseValues);
  EXPECT_EQ(b->fSimulinkParametersAssignedWith, a->fSimulinkParametersAssignedWith);
  EXPECT_EQ(b->fSimulinkParameterValues[0], kLagK);
  EXPECT_TRUE(static_cast<bool>(b->fVariables[0])) << "the input's variable";
  // an empty list deletes its file
  TExtLibraryInterfaceList empty;
  EXPECT_TRUE(empty.SaveToFile(file));
  EXPECT_FALSE(std::filesystem::exists(file));
}

// an item whose index the library (one input, one output, two parameters)
// does not have is passed over to its end: inputs and outputs say so, a
// parameter is dropped silently, and the file reads on with the coupling,
// its own keys and its other items as written
TEST_F(ExtLibraryRun, ItemsOutOfTheLibrarysRangeArePassedOverAndTheRestIsRead) {
  TVariableInfo angle;
  angle.v_type = 0;
  angle.v_nr = 1;
  angle.v_isubs = 1;
  std::vector<std::string> grvar;
  angle.Save(grvar);
  std::string descriptor;
  for (const std::string& l : grvar) descriptor += l + "\n";
  struct Case {
    const char* Name;
    std::string Item;
    int32_t Said;  // the message that tells, 0 for none
  };
  const Case cases[] = {
      {"a parameter past the count", "  with simparam;\n    index=2;\n    usevalue=true;\n    value=99;\n", 0},
      {"a parameter far past the count", "  with simparam;\n    index=70;\n    usevalue=false;\n    parameter=\"Tlag\";\n",
       0},
      {"a parameter of a negative index", "  with simparam;\n    index=-1;\n    usevalue=true;\n    value=99;\n", 0},
      {"an output past the count",
       "  with outputitem;\n    index=1;\n    active=false;\n    parameters=\"Torque\";\n    turnoffvalue=5;\n"
       "    negative=true;\n",
       1767},
      {"an output of a negative index", "  with outputitem;\n    index=-2;\n    active=false;\n    negative=true;\n",
       1767},
      {"an input past the count", "  with inputitem;\n    index=1;\n    negative=true;\n" + descriptor, 1769},
      {"an input of a negative index", "  with inputitem;\n    index=-1;\n    negative=true;\n" + descriptor, 1769},
  };
  const std::string unreadable = GetResText(5601).substr(0, GetResText(5601).find('%'));
  const std::string outputSaid = GetResText(1767).substr(GetResText(1767).find(':'));
  const std::string inputSaid = GetResText(1769).substr(GetResText(1769).find(':'));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const int32_t outputs = Count(outputSaid), inputs = Count(inputSaid), refused = Count(unreadable);
    ASSERT_TRUE(OpenWithLibrary(Settings(QW_EXTLIB_SIM, c.Item))) << Log();
    EXPECT_EQ(Count(unreadable), refused) << Log();
    EXPECT_EQ(Count(outputSaid) - outputs, c.Said == 1767 ? 1 : 0) << Log();
    EXPECT_EQ(Count(inputSaid) - inputs, c.Said == 1769 ? 1 : 0) << Log();
    ASSERT_EQ(ExtLibraryList().GetCount(), 1);
    TExtLibraryInterface* l = ExtLibraryList().Coupling(0);
    EXPECT_TRUE(l->Active()) << "the item's keys are not the coupling's";
    EXPECT_EQ(l->fCaption, "Lag");
    // the items in range as written, nothing of the other
    ASSERT_EQ(l->fSimulinkParameterValues.size(), 2u);
    EXPECT_EQ(l->fSimulinkParameterValues[0], kLagK);
    EXPECT_EQ(l->fSimulinkParameterUseValues, (std::vector<bool>{true, false}));
    EXPECT_EQ(l->fSimulinkParametersAssignedWith, (std::vector<std::string>{"", "Tlag"}));
    EXPECT_EQ(l->GetOutputParameters(0), "Torque");
    EXPECT_EQ(l->fOutputMultipliers, std::vector<double>{1.0});
    EXPECT_EQ(l->fOutputArrayWhenTurnedOff, std::vector<double>{0.0});
    EXPECT_EQ(l->fOutputActive, std::vector<bool>{true});
    EXPECT_EQ(l->fInputMultipliers, std::vector<double>{1.0});
    EXPECT_TRUE(static_cast<bool>(l->fVariables[0])) << "the input's variable";
    // and the model runs with its library
    const std::vector<TLagSample> run = RunFor(0.2, imPark);
    EXPECT_GE(run.size(), 20u);
    MainObject().FreeObject(OwnRunData());
  }
}

// a list copied from another loads the same library for each coupling and
// keeps its settings; the program's list, changed, hands its states to the
// run: none after an empty list, room for them again after the copy, the
// mechanical coordinates kept throughout, and the copy runs as the original
TEST_F(ExtLibraryRun, AssignedListLoadsTheLibraryAndResizesTheRunsEquations) {
  ASSERT_TRUE(OpenWithLibrary(Settings(QW_EXTLIB_SIM))) << Log();
  TSimSubsystem* s = OwnRunData().State.SubsystemAsSim(1);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->fNSimulinkVariables, 1);
  const double angle = s->xss[0][0];
  TExtLibraryInterfaceList copy;
  copy.Model = ExtLibraryList().Model;
  copy.Assign(ExtLibraryList());
  ASSERT_EQ(copy.GetCount(), 1);
  EXPECT_FALSE(copy.fChanged);
  EXPECT_EQ(copy.StateCount(), 1);
  EXPECT_EQ(copy.fGlobalDX.size(), 1u);
  TExtLibraryInterface* a = ExtLibraryList().Coupling(0);
  TExtLibraryInterface* b = copy.Coupling(0);
  EXPECT_TRUE(b->Active()) << "the copy's own library";
  EXPECT_EQ(b->fCaption, a->fCaption);
  EXPECT_EQ(b->fFileName, a->fFileName);
  EXPECT_EQ(b->GetOutputParameters(0), "Torque");
  EXPECT_EQ(b->fSimulinkParametersAssignedWith, a->fSimulinkParametersAssignedWith);
  EXPECT_EQ(b->fSimulinkParameterValues, a->fSimulinkParameterValues);

  // the parameter window's lines: k by its value, T by the identifier it takes
  EXPECT_EQ(b->ParameterItems(), (std::vector<std::string>{"k = 6", "T = Tlag [0.25]"}));
  b->fSimulinkParametersAssignedWith[1].clear();
  EXPECT_EQ(b->ParameterItems()[1], "T = " + GetResText(722) + " [0.25]") << "no identifier";
  b->fSimulinkParametersAssignedWith[1] = "Tlag";
  TExtLibraryInterface none;
  EXPECT_EQ(none.ParameterItems(), std::vector<std::string>{GetResText(722)}) << "no parameters";

  TExtLibraryInterfaceList empty;
  ExtLibraryList().Assign(empty);
  EXPECT_EQ(s->fNSimulinkVariables, 0) << "no library, no external states";
  EXPECT_TRUE(ExtLibraryList().fGlobalDX.empty());
  EXPECT_EQ(s->xss[0][0], angle);
  ExtLibraryList().Assign(copy);
  EXPECT_EQ(s->fNSimulinkVariables, 1);
  EXPECT_EQ(ExtLibraryList().fGlobalDX.size(), 1u);
  EXPECT_EQ(s->xss[0][0], angle);
  const std::vector<TLagSample> run = RunFor(1.0, imPark);
  ASSERT_GE(run.size(), 100u);
  MainObject().FreeObject(OwnRunData());
  ASSERT_TRUE(OpenWithLibrary(Settings(QW_EXTLIB_SIM))) << Log();
  const std::vector<TLagSample> original = RunFor(1.0, imPark);
  ASSERT_EQ(original.size(), run.size());
  for (size_t i = 0; i < run.size(); ++i) EXPECT_EQ(run[i].angle, original[i].angle) << i;
}

TEST_F(ExtLibraryRun, LibrariesThatCannotBeUsedStopTheOpening) {
  struct Case {
    const char* Name;
    std::string Library;
    const char* Said;
  };
  const Case cases[] = {
      {"a missing library", ModelFolder() + "/absent.so", "does not exist"},
      {"a library of no known kind", QW_EXTLIB_NONE, "EXT_Initialize, EXT_Terminate"},
      {"a library without its outputs", QW_EXTLIB_NOGETY, "EXT_GetNumY, EXT_GetY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const int32_t before = Count(c.Said);
    EXPECT_FALSE(OpenWithLibrary(Settings(c.Library))) << Log();
    EXPECT_GT(Count(c.Said), before) << Log();
    EXPECT_EQ(ExtLibraryList().GetCount(), 0);
    EXPECT_EQ(MainObject().SimModel == nullptr || !MainObject().ReadyForComputations, true);
  }
}

// binding counts what is missing: required names listed, optional ones counted
TEST_F(ExtLibraryRun, BindingListsMissingRequiredProceduresAndCountsOptionalOnes) {
  TCustomExtLibraryInterface c;
  ASSERT_TRUE(c.LoadExtLibrary(QW_EXTLIB_NOGETY)) << Log();
  c.fLibraryStyle = lsExtLibrary;
  EXPECT_FALSE(c.ResolveExtLibraryProcedures());
  EXPECT_EQ(c.fErrorHandlingExportedFunctionNotFoundNames, "EXT_GetNumY, EXT_GetY");
  // StepConfirmed and the three stored-variable procedures; SetParameters is there
  EXPECT_EQ(c.fErrorHandlingExportedFunctionFoundCount, 4);
  EXPECT_EQ(c.lProc_LoadModelU, nullptr) << "looked up only for block-editor libraries";
  // names and values outside the ranges
  c.fInputCount = 2;
  c.fInputArray = {1.5, 2.5};
  EXPECT_EQ(c.GetInputName(1), "Input #2");
  EXPECT_EQ(c.GetVariableValue(0, 1), 2.5);
  EXPECT_EQ(c.GetVariableValue(0, -1), 0.0);
  EXPECT_EQ(c.GetVariableValue(0, 2), 0.0);
  EXPECT_EQ(c.GetVariableValue(2, 0), 0.0);
  // a file that is not there
  TCustomExtLibraryInterface missing;
  EXPECT_FALSE(missing.LoadExtLibrary(ModelFolder() + "/none.so"));
  EXPECT_EQ(Count("does not exist"), 1) << Log();
}

// a model someone sent: its settings name a library that the test builds (the
// lag, with a constructor that writes the build's number into a marker file
// the moment the library is loaded), by an absolute path, by "../../x.so" and
// inside the model's folder; the user is asked before the library is loaded
class ReceivedLibrary : public ExtLibraryRun {
 protected:
  struct TCrafted {
    const char* Name;     // the model folder under "received"
    std::string Written;  // the library as the settings name it
    std::string Library;  // where it is
  };
  void SetUp() override {
    ExtLibraryRun::SetUp();
    platform::SettingsDeleteKey(platform::SettingsRoot::CurrentUser, kTrustedLibrariesKey);
    foundation::Services().ConfirmLibraryLoad = [this](const std::string& q) {
      questions.push_back(q);
      return answer;
    };
    const std::string received = ModelFolder("received");
    std::filesystem::create_directories(ModelFolder("elsewhere"));
    crafted = {{"Absolute", ModelFolder("elsewhere/abs.so"), ModelFolder("elsewhere/abs.so")},
               {"Up", "../../up.so", ModelFolder("up.so")},
               {"Inside", "inside.so", received + "/Inside/inside.so"}};
    for (const TCrafted& c : crafted) std::filesystem::create_directories(received + "/" + c.Name);
  }
  void TearDown() override {
    foundation::Services().ConfirmLibraryLoad = nullptr;
    platform::SettingsDeleteKey(platform::SettingsRoot::CurrentUser, kTrustedLibrariesKey);
    ExtLibraryRun::TearDown();
  }
  std::string Marker(const TCrafted& c) const { return ModelFolder(std::string("marker-") + c.Name); }
  // the library of the case built as build number n
  void Build(const TCrafted& c, int n) {
    ASSERT_TRUE(test::BuildMarkerLibrary(c.Library, Marker(c), n, {QW_EXTLAG_SOURCE}, {"LAG_SIM"}));
  }
  // the received folder with the model and its settings, opened as the program opens it
  bool OpenReceived(const TCrafted& c) {
    const std::string folder = ModelFolder("received") + "/" + c.Name;
    test::WriteFile(folder + "/input.dat", Crlf(Pendulum("Torque", "")));
    test::WriteFile(folder + "/" + kExtLibrarySettingsFile, Settings(c.Written));
    ObjectsFolder = ModelFolder("received");
    CurrentObjectName = c.Name;
    return MainObject().OpenObject(OwnRunData(), nullptr, "", false);
  }
  // the builds whose constructor ran, in load order
  std::string Loaded(const TCrafted& c) const { return test::MarkerLoads(Marker(c)); }

  std::vector<TCrafted> crafted;
  std::vector<std::string> questions;
  int32_t answer = mrNo;
};

TEST_F(ReceivedLibrary, NoLeavesTheLibraryUnloaded) {
  for (const TCrafted& c : crafted) {
    SCOPED_TRACE(c.Name);
    Build(c, 1);
    questions.clear();
    answer = mrNo;
    EXPECT_FALSE(OpenReceived(c)) << Log();
    EXPECT_EQ(Loaded(c), "") << "the library's code ran";
    // asked once, shown the file the loader would take
    ASSERT_EQ(questions.size(), 1u);
    const std::string file = std::filesystem::canonical(c.Library).string();
    EXPECT_NE(questions[0].find("\n" + file + "\r\n"), std::string::npos) << questions[0];
    EXPECT_EQ(ExtLibraryList().GetCount(), 0);
    EXPECT_FALSE(LibraryFileTrusted(c.Library));
    MainObject().FreeObject(OwnRunData());
  }
}

TEST_F(ReceivedLibrary, YesLoadsItOnceAskedAndARebuiltLibraryAsksAgain) {
  for (const TCrafted& c : crafted) {
    SCOPED_TRACE(c.Name);
    Build(c, 1);
    questions.clear();
    answer = mrYes;
    ASSERT_TRUE(OpenReceived(c)) << Log();
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(Loaded(c), "1\n");
    ASSERT_EQ(ExtLibraryList().GetCount(), 1);
    EXPECT_TRUE(ExtLibraryList().Coupling(0)->Active());
    EXPECT_GE(RunFor(0.1, imPark).size(), 10u);
    MainObject().FreeObject(OwnRunData());
    // opened again: remembered, nobody is asked
    answer = mrNo;
    ASSERT_TRUE(OpenReceived(c)) << Log();
    EXPECT_EQ(questions.size(), 1u);
    MainObject().FreeObject(OwnRunData());

    // rebuilt at the same place: asked again, and No keeps the new build out
    Build(c, 2);
    std::filesystem::remove(Marker(c));
    EXPECT_FALSE(OpenReceived(c)) << Log();
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_EQ(Loaded(c), "");
    MainObject().FreeObject(OwnRunData());
    answer = mrYes;
    ASSERT_TRUE(OpenReceived(c)) << Log();
    EXPECT_EQ(questions.size(), 3u);
    EXPECT_EQ(Loaded(c), "2\n");
    MainObject().FreeObject(OwnRunData());
  }
}

TEST_F(ReceivedLibrary, BatchModeLoadsOnlyWhatTheSettingsTrust) {
  test::ScopedGlobal<bool> batch(BatchMode, true);
  answer = mrYes;
  for (const TCrafted& c : crafted) {
    SCOPED_TRACE(c.Name);
    Build(c, 1);
    const std::string file = std::filesystem::canonical(c.Library).string();
    const int32_t said = Count("The library " + file + " is not loaded");
    EXPECT_FALSE(OpenReceived(c)) << Log();
    EXPECT_EQ(Count("The library " + file + " is not loaded"), said + 1) << Log();
    EXPECT_EQ(Loaded(c), "");
    MainObject().FreeObject(OwnRunData());
    // agreed to in a session with windows: the batch run loads it
    {
      test::ScopedGlobal<bool> windows(BatchMode, false);
      ASSERT_TRUE(OpenReceived(c)) << Log();
      MainObject().FreeObject(OwnRunData());
    }
    std::filesystem::remove(Marker(c));
    ASSERT_TRUE(OpenReceived(c)) << Log();
    EXPECT_EQ(Loaded(c), "1\n");
    EXPECT_EQ(ExtLibraryList().GetCount(), 1);
    MainObject().FreeObject(OwnRunData());
  }
  EXPECT_EQ(questions.size(), crafted.size()) << "batch mode asks nobody";
}

}  // namespace QW_UNIT
}  // namespace qw::testing_sim

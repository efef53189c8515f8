// User variables of time in whole runs of a model opened from its folder: a
// variable of t alone, one of t through another variable, one of t inside a
// function, a nested chain of them, one that is a force on a free mass and
// one read as an output. At every output time each has its closed-form
// value, and the mass pushed by F = 2 t follows x = t^3 / (3 m).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "integration/services.h"
#include "model/mbs_object.h"
#include "model/variables.h"
#include "simulation/main_object.h"
#include "simulation/output_values.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem.h"
#include "tests/integration/model_run_fixture.h"

namespace qw::testing_sim {
namespace QW_UNIT {

// the variables of the model and their closed forms
struct TTimeVariable {
  const char* name;
  const char* expression;
  double (*exact)(double t);
};
const TTimeVariable kVariables[] = {
    {"Ramp", "2*t", [](double t) { return 2 * t; }},
    {"Twice", "Ramp*3", [](double t) { return 6 * t; }},
    {"Wave", "sin(t)", [](double t) { return std::sin(t); }},
    {"Nested", "cos(Twice)+Wave*Ramp", [](double t) { return std::cos(6 * t) + std::sin(t) * 2 * t; }},
    {"Square", "t^2+k", [](double t) { return t * t + 0.5; }},
    {"Push", "Ramp", [](double t) { return 2 * t; }},
};

struct TSample {
  double t = 0, x = 0, v = 0;
  std::vector<double> values, outputs;
};

class TimeVariablesRun : public JacobianRunTest {
 protected:
  void SetUp() override {
    ModelRunTest::SetUp();
    integration::Services().RunEventListener = [this](int32_t code) {
      if (code != 140 || OwnRunData().State.SimSubsystems.empty() || CurrentTime < 1e-12) return;
      TSimSubsystem* s = S();
      TSample sample{CurrentTime, s->X(1), s->V(1), {}, {}};
      // the value of each variable as the model's expressions read it, then as an output reads it
      for (TQWVariable* v : s->SimVarList) sample.values.push_back(v->Compute());
      for (size_t i = 0; i < s->SimVarList.size(); ++i) {
        TVariableFields output;
        output.v_type = 33;
        output.v_isubs = 1;
        output.v_nr = static_cast<int32_t>(i + 1);
        sample.outputs.push_back(ComputeElementVariable(output));
      }
      samples.push_back(sample);
    };
  }
  TSimSubsystem* S() { return dynamic_cast<TSimSubsystem*>(OwnRunData().State.Subsystem(1)); }

  // a free mass on a slider along x, pushed by the vector force Push along x
  static std::string Model(double m) {
    std::string text =
        "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=0; \n"
        "with const;\n  cnst=(k# 0.5);\n"
        "with body1; name=\"Mass\"; \n  m=" +
        Num(m) +
        "; ixx=0.1; ixy=0; ixz=0; iyy=0.1; iyz=0; izz=0.1; rcx=0; rcy=0; rcz=0; \n"
        "with joint1; name=\"Slide\"; type=comm; bd1=\"Base0\"; bd2=\"Mass\"; \n"
        "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
        "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0; \n"
        "with afrc1; name=\"Drive\"; bd1=\"Base0\"; bd2=\"Mass\"; \n  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n"
        "  afrctype=expression;\n  fx=Push; fy=0; fz=0; tx=0; ty=0; tz=0; \n";
    for (const TTimeVariable& v : kVariables)
      text += std::string("with var; name=\"") + v.name + "\"; expression=" + v.expression + ";\n";
    return text + "with end;\n";
  }

  std::vector<TSample> samples;
};

TEST_P(TimeVariablesRun, EveryVariableOfTimeHasItsValueAtEveryStep) {
  const double m = 1.5;
  ASSERT_TRUE(OpenModel(Model(m))) << Log();
  ASSERT_NE(S(), nullptr);
  ASSERT_EQ(S()->SimVarList.size(), std::size(kVariables));
  // each variable is classed by what it names: time, so computed at every step
  for (TQWVariable* v : S()->SimVarList) {
    EXPECT_EQ(v->GetExpressionType(), etTimeFunction) << v->GetName();
    EXPECT_EQ(v->GetNickName(), "f(t)") << v->GetName();
  }
  EXPECT_EQ(Run(1.0, 0.02), 0) << Log();
  ASSERT_GT(samples.size(), 40u);
  const double tol = RunAccuracy();
  double worstX = 0, worstV = 0;
  for (const TSample& s : samples) {
    ASSERT_EQ(s.values.size(), std::size(kVariables));
    for (size_t i = 0; i < std::size(kVariables); ++i) {
      const double exact = kVariables[i].exact(s.t);
      EXPECT_NEAR(s.values[i], exact, 1e-9) << kVariables[i].name << " at t = " << s.t;
      EXPECT_NEAR(s.outputs[i], exact, 1e-9) << kVariables[i].name << " as an output at t = " << s.t;
    }
    // m x'' = 2 t from rest
    worstX = std::max(worstX, std::fabs(s.x - s.t * s.t * s.t / (3 * m)));
    worstV = std::max(worstV, std::fabs(s.v - s.t * s.t / m));
  }
  EXPECT_LT(worstX, 20 * tol);
  EXPECT_LT(worstV, 20 * tol);
  EXPECT_NEAR(samples.back().x, 1.0 / (3 * m), 20 * tol);
  EXPECT_GT(samples.back().x, 0.1);
}

QW_RUN_JACOBIAN_OFF_AND_ON(TimeVariablesRun);

}  // namespace QW_UNIT
}  // namespace qw::testing_sim

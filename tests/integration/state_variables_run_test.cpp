// User variables of the run's state in whole runs of a model opened from its
// folder: a mass on a slider held by a spring whose force is a variable of
// the coordinate (-k*x1_1), in a second model also damped by a variable of
// the velocity (-c*v1_1). Each variable is classed as a general expression,
// and at every output time its value, as the model's expressions read it
// and as an output reads it, is that of the state, and the mass follows the
// closed form of the (damped) oscillator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "integration/services.h"
#include "model/identifiers.h"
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

constexpr double kMass = 2.0, kStiffness = 8.0, kStart = 0.3;

// a variable of the model and its value from the state (x, v)
struct TStateVariable {
  const char* name;
  const char* expression;
  std::function<double(double x, double v)> exact;
  // its error for the errors of the run's x and v (20 and 40 accuracies)
  double tolerance;
};

// a model: its damping (0: none) and its variables, the force being "Spring+Damp"
struct TStateModel {
  const char* title;
  double damping;
  std::vector<TStateVariable> variables;
};

std::vector<TStateModel> Models() {
  const double k = kStiffness;
  return {
      {"spring",
       0.0,
       {{"Spring", "-k*x1_1", [k](double x, double) { return -k * x; }, 20 * k},
        {"Damp", "0", [](double, double) { return 0.0; }, 0},
        {"Position", "x1_1", [](double x, double) { return x; }, 20},
        {"Speed", "v1_1", [](double, double v) { return v; }, 40},
        {"Energy", "m1*v1_1^2/2+Spring*Spring/(2*k)",
         [k](double x, double v) { return kMass * v * v / 2 + k * x * x / 2; }, 40 * 1.2 * kMass + 20 * 0.3 * k}}},
      {"damped spring",
       0.8,
       {{"Spring", "-k*x1_1", [k](double x, double) { return -k * x; }, 20 * k},
        {"Damp", "-c*v1_1", [](double, double v) { return -0.8 * v; }, 40 * 0.8},
        {"Pull", "Spring+Damp+t*0", [k](double x, double v) { return -k * x - 0.8 * v; }, 20 * k + 40 * 0.8}}},
  };
}

struct TSample {
  double t = 0, x = 0, v = 0;
  std::vector<double> values, outputs;
};

class StateVariablesRun : public JacobianRunTest {
 protected:
  void SetUp() override {
    ModelRunTest::SetUp();
    integration::Services().RunEventListener = [this](int32_t code) {
      if (code != 50 || OwnRunData().State.SimSubsystems.empty() || CurrentTime < 1e-12) return;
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

  // a mass on a slider along x from x0 at rest, pulled by the vector force Spring+Damp along x
  static std::string Model(const TStateModel& model) {
    std::string text =
        "with main; version=70 ;\nwith egravity; gravityx=0; gravityy=0; gravityz=0; \n"
        "with const;\n  cnst=(k# " +
        Num(kStiffness) + "); cnst=(c# " + Num(model.damping) + "); cnst=(m1# " + Num(kMass) +
        ");\n"
        "with body1; name=\"Mass\"; \n  m=m1; ixx=0.1; ixy=0; ixz=0; iyy=0.1; iyz=0; izz=0.1; rcx=0; rcy=0; rcz=0; \n"
        "with joint1; name=\"Slide\"; type=comm; bd1=\"Base0\"; bd2=\"Mass\"; \n"
        "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
        "  with et; type=tv; ex=1; ey=0; ez=0; coord0=" +
        Num(kStart) +
        "; \n"
        "with afrc1; name=\"Hold\"; bd1=\"Base0\"; bd2=\"Mass\"; \n  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n"
        "  afrctype=expression;\n  fx=Spring+Damp; fy=0; fz=0; tx=0; ty=0; tz=0; \n";
    for (const TStateVariable& v : model.variables)
      text += std::string("with var; name=\"") + v.name + "\"; expression=" + v.expression + ";\n";
    return text + "with end;\n";
  }

  // the closed form of m x'' + c x' + k x = 0 from x0 at rest (underdamped)
  static void Exact(double c, double t, double& x, double& v) {
    const double w0 = std::sqrt(kStiffness / kMass), d = c / (2 * kMass), wd = std::sqrt(w0 * w0 - d * d);
    const double e = std::exp(-d * t), cs = std::cos(wd * t), sn = std::sin(wd * t);
    x = kStart * e * (cs + d / wd * sn);
    v = -kStart * e * (w0 * w0 / wd) * sn;
  }

  std::vector<TSample> samples;
};

TEST_P(StateVariablesRun, EveryVariableOfTheStateHasItsValueAtEveryStep) {
  for (const TStateModel& model : Models()) {
    SCOPED_TRACE(model.title);
    samples.clear();
    ASSERT_TRUE(OpenModel(Model(model))) << Log();
    ASSERT_NE(S(), nullptr);
    ASSERT_EQ(S()->SimVarList.size(), model.variables.size());
    // the names of the state make no identifiers of the model
    for (const char* name : {"x1_1", "v1_1"})
      EXPECT_EQ(MainObject().SimModel->IdentifierList->FindByName(name), nullptr) << name;
    // a variable of the state is a general expression, computed at every step
    for (size_t i = 0; i < model.variables.size(); ++i) {
      TQWVariable* v = S()->SimVarList[i];
      if (std::string(model.variables[i].expression) == "0") continue;
      EXPECT_EQ(v->GetExpressionType(), etGeneralExpression) << v->GetName();
      EXPECT_EQ(v->GetNickName(), "var") << v->GetName();
    }
    EXPECT_EQ(Run(2.0, 0.02), 0) << Log();
    ASSERT_GT(samples.size(), 90u);
    const double tol = RunAccuracy();
    double worstX = 0, worstV = 0;
    size_t wrong = 0;
    for (const TSample& s : samples) {
      ASSERT_EQ(s.values.size(), model.variables.size());
      double x = 0, v = 0;
      Exact(model.damping, s.t, x, v);
      worstX = std::max(worstX, std::fabs(s.x - x));
      worstV = std::max(worstV, std::fabs(s.v - v));
      for (size_t i = 0; i < model.variables.size(); ++i) {
        const TStateVariable& var = model.variables[i];
        const double ofState = var.exact(s.x, s.v), closed = var.exact(x, v);
        // the run's own state, to the last digits, and the closed form, to the run's accuracy
        const bool good = std::fabs(s.values[i] - ofState) <= 1e-9 && std::fabs(s.outputs[i] - ofState) <= 1e-9 &&
                          std::fabs(s.values[i] - closed) <= var.tolerance * tol + 1e-12;
        if (!good && wrong++ < 5)
          ADD_FAILURE() << var.name << " at t = " << s.t << ": " << s.values[i] << ", as an output "
                        << s.outputs[i] << ", of the state " << ofState << ", closed form " << closed;
      }
    }
    EXPECT_EQ(wrong, 0u);
    // the variable is the force: the mass swings (and, damped, dies away) as the closed form says
    EXPECT_LT(worstX, 20 * tol);
    EXPECT_LT(worstV, 40 * tol);
    double x = 0, v = 0;
    Exact(model.damping, samples.back().t, x, v);
    EXPECT_NEAR(samples.back().x, x, 20 * tol);
    const auto lowest = std::min_element(samples.begin(), samples.end(),
                                         [](const TSample& a, const TSample& b) { return a.x < b.x; });
    EXPECT_LT(lowest->x, -0.1);
    MainObject().FreeObject(OwnRunData());
  }
}

QW_RUN_JACOBIAN_OFF_AND_ON(StateVariablesRun);

}  // namespace QW_UNIT
}  // namespace qw::testing_sim

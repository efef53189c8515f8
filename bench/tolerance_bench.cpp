// The tolerance a user sets against the accuracy a run reaches: for every
// integration method the program offers (BDF, ABM, fixed-step Runge-Kutta,
// Park, Gear) at the tolerances 1e-3 to 1e-10, on a pendulum, a double
// pendulum, the four-bar and a 16-link chain, the global end-point error of
// the coordinates against a converged reference (Runge-Kutta at 10 us,
// checked against 20 us) and the evaluations of the right-hand side. Every
// run goes through the run driver as the program's window drives it, with
// the program's other settings and the forces' Jacobian on, as the Run
// button sets it. A method "follows" its tolerance where the
// error stays within a factor of 10 of it at every tolerance and never grows
// when the tolerance is made smaller. Park's and Gear's tolerance bounds the
// error of each step, and their step is at most "parkmaxstep" (1 ms by
// default): their rows are repeated with the largest step raised to the
// output step, and "per step" marks the rows whose error stays below 10 times
// the tolerance times the accepted steps (the errors of the steps added up).
// "steps" mode: Park at a constant step (variable step off, at a loose
// tolerance that only sets the corrector's test) beside Park's variable step
// at 1e-9 with its largest step capped at the same size, for the double
// pendulum and the four-bar: what the step changes themselves cost.
// Usage: tolerance_bench [end time, default 2] [model name] [method name] [tolerance]
//        tolerance_bench steps [end time]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/run_setup.h"
#include "foundation/messages.h"
#include "integration/run_driver.h"
#include "integration/run_values.h"
#include "integration/services.h"
#include "model/model_core.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/library_functions.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/sim_subsystem_base.h"

namespace {

struct TModel {
  const char* name;
  std::string text;
};

// a planar chain of n links on revolute joints about z, the first 20 degrees
// off the vertical, the others bent a little
std::string Chain(int n) {
  std::string t = "with main; version=70 ;\r\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \r\n";
  char b[256];
  for (int i = 1; i <= n; ++i) {
    std::snprintf(b, sizeof b,
                  "with body%d; name=\"L%d\"; \r\n  m=1; ixx=2e-4; ixy=0; ixz=0; iyy=9e-4; iyz=0; izz=9e-4; "
                  "rcx=0.05; rcy=0; rcz=0; \r\n",
                  i, i);
    t += b;
  }
  for (int i = 1; i <= n; ++i) {
    const std::string parent = i == 1 ? "Base0" : "L" + std::to_string(i - 1);
    t += "with joint" + std::to_string(i) + "; name=\"J" + std::to_string(i) + "\"; type=comm; bd1=\"" + parent +
         "\"; bd2=\"L" + std::to_string(i) + "\"; \r\n";
    if (i > 1) t += "  with et; type=tc; ex=0.1; ey=0; ez=0; \r\n";
    std::snprintf(b, sizeof b, "  with et; type=rv; ex=0; ey=0; ez=1; coord0=%.17g; \r\n",
                  i == 1 ? -70.0 : 2.0 * std::sin(1.0 + i));
    t += b;
  }
  return t + "with end;\r\n";
}

// a crank-rocker four-bar (crank 0.2, coupler 0.7, rocker 0.5, ground 0.6:
// no position where the links fold onto one line), its crank from 75 degrees
std::string FourBar() {
  return "with main; version=70 ;\r\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \r\n"
         "with body1; name=\"Crank\"; \r\n  m=1.5; ixx=0.01; ixy=0; ixz=0; iyy=0.01; iyz=0; izz=0.005; rcx=0.1; rcy=0; "
         "rcz=0; \r\n"
         "with body1; name=\"Coupler\"; \r\n  m=2; ixx=0.01; ixy=0; ixz=0; iyy=0.08; iyz=0; izz=0.08; rcx=0.35; rcy=0; "
         "rcz=0; \r\n"
         "with body1; name=\"Rocker\"; \r\n  m=1; ixx=0.01; ixy=0; ixz=0; iyy=0.02; iyz=0; izz=0.02; rcx=0.25; rcy=0; "
         "rcz=0; \r\n"
         "with joint1; name=\"Drive\"; type=comm; bd1=\"Base0\"; bd2=\"Crank\"; \r\n"
         "  with et; type=rv; ex=0; ey=0; ez=1; coord0=75; \r\n"
         "with joint1; name=\"Pin\"; type=comm; bd1=\"Crank\"; bd2=\"Coupler\"; \r\n"
         "  with et; type=tc; ex=0.2; ey=0; ez=0; \r\n  with et; type=rv; ex=0; ey=0; ez=1; coord0=-90; \r\n"
         "with joint1; name=\"Knee\"; type=comm; bd1=\"Coupler\"; bd2=\"Rocker\"; \r\n"
         "  with et; type=tc; ex=0.7; ey=0; ez=0; \r\n  with et; type=rv; ex=0; ey=0; ez=1; coord0=-90; \r\n"
         "with joint1; name=\"Pivot\"; type=comm; bd1=\"Base0\"; bd2=\"Rocker\"; \r\n"
         "  with et; type=tc; ex=0.6; ey=0; ez=0; \r\n  with et; type=rv; ex=0; ey=0; ez=1; coord0=-90; \r\n"
         "  with et; type=tc; ex=-0.5; ey=0; ez=0; \r\nwith end;\r\n";
}

struct TRun {
  std::vector<double> q;
  std::vector<std::vector<double>> path;  // the coordinates at every output time
  long evaluations = 0;
  long acceptedSteps = 0;
  long rejectedSteps = 0;
  bool ok = false;
  int32_t status = 0;
};

// one run of the model from its opening to the end time, output every 10 ms
TRun RunModel(const std::string& text, int32_t method, double tol, double endTime, double fixedStep = 0.0,
             double maxStep = 0.0, bool constantStep = false) {
  qw::bench::ResetForRun();
  qw::TRunData& run = qw::OwnRunData();
  TRun r;
  if (!run.Main.OpenObject(run, nullptr, text, false)) return r;
  constexpr double outputStep = 0.01;
  qw::IntegrationSettings.Error = tol;
  qw::IntegrationSettings.EndTime = endTime;
  qw::IntegrationSettings.OutputStep = outputStep;
  if (fixedStep > 0.0) qw::IntegrationSettings.FixedStep = fixedStep;
  const double defaultMaxStep = qw::SolverSettings.parkmaxstep;
  if (maxStep > 0.0) qw::SolverSettings.parkmaxstep = maxStep;
  if (constantStep) qw::SolverSettings.parkvarstep = false;
  run.State.IntegrationMethod = method;
  // the Run button's settings: the forces' Jacobian on, the block Jacobian off
  qw::IntegrationSettings.Jacobian = true;
  qw::IntegrationSettings.BlockJacobian = false;
  qw::TakeProgramSettings(run.Settings);
  qw::SolverSettings.parkmaxstep = defaultMaxStep;
  qw::SolverSettings.parkvarstep = true;
  if (qw::IntegrBegin(run, 1) == 0) {
    const int intervals = static_cast<int>(std::lround(endTime / outputStep));
    for (int i = 1; i <= intervals && run.State.SimStatus == 0; ++i) {
      double clock = qw::RunClockSeconds();
      if (qw::IntegrRun(run, 1, clock, i * outputStep) != 0 || run.Values.StopRequested) break;
      auto* s = dynamic_cast<qw::TSimGeneralSubsystem*>(run.Main.SimSubsystemList.at(0).get());
      r.path.emplace_back();
      for (int32_t k = 1; s && k <= s->VarCount(); ++k) r.path.back().push_back(s->X(k));
    }
  }
  r.status = run.State.SimStatus;
  r.ok = run.State.SimStatus == 0;
  r.evaluations = run.Values.EvaluationCount;
  r.acceptedSteps = run.Park.AcceptedSteps;
  r.rejectedSteps = run.Park.RejectedSteps;
  auto* s = dynamic_cast<qw::TSimGeneralSubsystem*>(run.Main.SimSubsystemList.at(0).get());
  for (int32_t i = 1; s && i <= s->VarCount(); ++i) r.q.push_back(s->X(i));
  qw::IntegrEnd(run, 1, false);
  qw::integration::ResetServices();
  run.Main.FreeObject(run);
  qw::IntegrationSettings.FixedStep = 0.001;
  return r;
}

double MaxDifference(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size() || a.empty()) return NAN;
  double d = 0.0;
  for (size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
  return d;
}

// the largest difference of the coordinates at any output time
double MaxPathDifference(const TRun& a, const TRun& b) {
  if (a.path.size() != b.path.size() || a.path.empty()) return NAN;
  double d = 0.0;
  for (size_t i = 0; i < a.path.size(); ++i) d = std::max(d, MaxDifference(a.path[i], b.path[i]));
  return d;
}

// Park at constant steps beside its variable step capped at the same size
void StepsTable(const std::vector<TModel>& models, double endTime) {
  const std::vector<double> steps = {1e-3, 5e-4, 2.5e-4, 1.25e-4, 6.25e-5};
  std::printf("end time %g s; error at the end / largest error at the output times / evaluations;\n"
              "variable: tolerance 1e-9, largest step = the step\n",
              endTime);
  for (const TModel& m : models) {
    const TRun ref = RunModel(m.text, qw::imRungeKutta, 1e-10, endTime, 1e-5);
    std::printf("\n== %s\n%-10s %30s %30s %8s\n", m.name, "step", "constant", "variable", "rejected");
    for (double h : steps) {
      const TRun c = RunModel(m.text, qw::imPark, 1e-5, endTime, 0.0, h, true);
      const TRun v = RunModel(m.text, qw::imPark, 1e-9, endTime, 0.0, h);
      auto cell = [&ref](const TRun& r) {
        char b[64];
        std::snprintf(b, sizeof b, "%9.2e/%9.2e/%-9ld", r.ok ? MaxDifference(r.q, ref.q) : NAN,
                      r.ok ? MaxPathDifference(r, ref) : NAN, r.evaluations);
        return std::string(b);
      };
      std::printf("%-10.3g %30s %30s %8ld\n", h, cell(c).c_str(), cell(v).c_str(), v.rejectedSteps);
      std::fflush(stdout);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "steps") {
    qw::LoadProgramMessageFile();
    qw::InitModelCore();
    qw::InitStandardFunctions();
    qw::InitFunctionLibrary();
    StepsTable({{"double pendulum", Chain(2)}, {"four-bar", FourBar()}}, argc > 2 ? std::atof(argv[2]) : 2.0);
    return 0;
  }
  const double endTime = argc > 1 ? std::atof(argv[1]) : 2.0;
  const std::string only = argc > 2 ? argv[2] : "";
  const std::string onlyMethod = argc > 3 ? argv[3] : "";
  qw::LoadProgramMessageFile();
  qw::InitModelCore();
  qw::InitStandardFunctions();
  qw::InitFunctionLibrary();
  // messages of failed runs go to the log, not to boxes
  const std::vector<TModel> models = {
      {"pendulum", Chain(1)}, {"double pendulum", Chain(2)}, {"four-bar", FourBar()}, {"16-link chain", Chain(16)}};
  std::vector<double> tolerances = {1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8, 1e-9, 1e-10};
  if (argc > 4) tolerances = {std::atof(argv[4])};
  struct TMethod {
    int32_t code;
    const char* name;
    double maxStep = 0.0;  // parkmaxstep; 0 the default
  };
  const double outputStep = 0.01;
  const std::vector<TMethod> methods = {{qw::imBDF, "bdf"},
                                        {qw::imABM, "abm"},
                                        {qw::imRungeKutta, "runge_kutta"},
                                        {qw::imPark, "park"},
                                        {qw::imGear, "gearnl"},
                                        {qw::imPark, "park 10ms", outputStep},
                                        {qw::imGear, "gearnl 10ms", outputStep}};
  std::printf("end time %g s; error: max |q - q_ref| of the coordinates at the end time; evals: right-hand sides\n",
              endTime);
  for (const TModel& m : models) {
    if (!only.empty() && only != m.name) continue;
    // the reference: Runge-Kutta at 10 us, and its distance to 20 us
    const TRun ref = RunModel(m.text, qw::imRungeKutta, 1e-10, endTime, 1e-5);
    const TRun ref2 = RunModel(m.text, qw::imRungeKutta, 1e-10, endTime, 2e-5);
    std::printf("\n== %s (%zu coordinates); reference converged to %.2e\n", m.name, ref.q.size(),
                MaxDifference(ref.q, ref2.q));
    std::printf("%-12s", "tol");
    for (double t : tolerances) std::printf(" %19.0e", t);
    std::printf("  follows  per step\n");
    for (const TMethod& me : methods) {
      if (!onlyMethod.empty() && onlyMethod != me.name) continue;
      std::printf("%-12s", me.name);
      std::vector<double> errors;
      bool perStep = me.code == qw::imPark || me.code == qw::imGear;
      for (double t : tolerances) {
        const TRun r = RunModel(m.text, me.code, t, endTime, 0.0, me.maxStep);
        if (!r.ok || !(MaxDifference(r.q, ref.q) <= 10.0 * t * static_cast<double>(r.acceptedSteps))) perStep = false;
        const double e = r.ok ? MaxDifference(r.q, ref.q) : NAN;
        errors.push_back(e);
        char cell[64];
        if (r.ok)
          std::snprintf(cell, sizeof cell, " %9.2e/%-9ld", e, r.evaluations);
        else
          std::snprintf(cell, sizeof cell, " status %-12d", r.status);
        std::printf("%s", cell);
        std::fflush(stdout);
      }
      bool follows = true;
      for (size_t i = 0; i < errors.size(); ++i) {
        const double e = errors[i], t = tolerances[i];
        if (!(e <= 10.0 * t && e >= 0.1 * t) && !(e <= 10.0 * t && e < 1e-12)) follows = false;
        if (i > 0 && !(e <= errors[i - 1] * 1.0000001 || e < 1e-13)) follows = false;
      }
      std::printf("  %-7s  %s\n", follows ? "yes" : "no", me.code == qw::imPark || me.code == qw::imGear ? (perStep ? "yes" : "no") : "-");
    }
  }
  return 0;
}

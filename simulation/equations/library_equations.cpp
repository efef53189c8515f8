// The equations of a subsystem on its task library: the one place that sets
// the stage flags of the library's common data record and calls the library's
// step procedure ("AllCalc") and equation procedure ("EqCalc"). The library
// reads the stage from the flags and the state from its arguments; every call
// runs under the floating-point guard, results that are not finite are
// reported (status 220) and not passed on.
#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include "simulation/articulated_tree.h"
#include "simulation/equations/subsystem_equations.h"
#include "simulation/fpu_guard.h"
#include "simulation/run/run_data.h"
#include "simulation/main_object.h"
#include "simulation/sim_joint.h"
#include "simulation/sim_subsystem.h"
#include "simulation/subsystem_arrays.h"
#include "simulation/task_calls.h"

namespace qw {

namespace {

void* Params(const DllConnRec& c, int32_t isubs) {
  return c.PArr && isubs >= 1 && isubs <= c.NSubsys ? c.PArr[isubs - 1] : nullptr;
}

// the step procedure of subsystem s at the state with the stage the flags
// say; failures the library reports through the subsystem number, and
// accelerations that are not numbers, set the status; before runs under the
// same guard just ahead of the procedure
template <class F>
void StepProcedure(TRunData& run, TCustomSimSubsystem& s, const TSubsystemState& state, double alpha, double alpha2,
                   F before) {
  CommonData& c = run.State.CommonDataBlock;
  c.APredVector = state.a;
  int32_t copy = s.fssindex;
  {
    TFpuGuard guard;
    before();
    s.ssAllProc.DoSimb(state.x, state.v, &copy, alpha, alpha2);
  }
  c.APredVector = nullptr;
  if (copy == -1) {
    ReportSimStatus(run.State, 220, "ForceFuncCalc");
  } else if (copy == -2) {
    ReportSimStatus(run.State, 220, "TimeFuncCalc");
  } else if (TSimVector& acc = s.IntegrSet.accVec;
             state.a == acc.data() && !std::all_of(acc.begin(), acc.end(), [](double d) { return std::isfinite(d); })) {
    std::fill(acc.begin(), acc.end(), 0.0);
    ReportSimStatus(run.State, 220, "AllCalc");
  }
}

void StepProcedure(TRunData& run, TCustomSimSubsystem& s, const TSubsystemState& state, double alpha, double alpha2) {
  StepProcedure(run, s, state, alpha, alpha2, [] {});
}

// a library of separate bodies has neither mass matrix nor equations of its
// own: its articulated-body tree gives both
TArticulatedTree* SeparateBodies(TRunData& run, const TSimGeneralSubsystem& s) {
  TArticulatedTree* tree = run.Main.ArticulatedTree.get();
  return tree && tree->Served() && &tree->Subsystem() == &s ? tree : nullptr;
}

class TLibraryEquations final : public TSubsystemEquations {
 public:
  bool Library() const override { return true; }

  void Parameters(TRunData& run, TSimGeneralSubsystem& s, double t) override {
    run.State.CommonDataBlock.KinemCalculation = 1;
    CallDoParam(s.fssindex, Params(run.State.DllConnection, s.fssindex), t);
  }

  void Kinematics(TRunData& run, TSimGeneralSubsystem& s, const TSubsystemState& state) override {
    CommonData& c = run.State.CommonDataBlock;
    c.KinemCalculation = 1;
    StepProcedure(run, s, state, run.Step.StepFactorH, run.Step.StepFactorH2);
    c.KinemCalculation = 0;
  }

  void JointColumns(TRunData&, TSimGeneralSubsystem&) override {}

  void Forces(TRunData& run, TSimGeneralSubsystem& s, const TSubsystemState& state) override {
    CommonData& c = run.State.CommonDataBlock;
    c.KinemCalculation = 0;
    c.ForcesCalculation = 1;
    c.MassMatrixCalculation = 0;
    c.MMatrixPtr = nullptr;
    c.APredVector = state.a;
    // the user procedure's forces' event, then the step procedure, under one guard
    StepProcedure(run, s, state, run.Step.StepFactorH, run.Step.StepFactorH2, [&run, &s, &state] {
      const double t = StepClockMilliseconds();
      int32_t whatDo = 0;
      if (s.ssAllProc.DoUser) s.ssAllProc.DoUser(state.x, state.v, state.a, s.fssindex, 191, &whatDo);
      run.Step.StepTimings.UserCall = StepClockMilliseconds() - t;
    });
    c.ForcesCalculation = 0;
  }

  void MassMatrix(TRunData& run, TSimGeneralSubsystem& s, const TSubsystemState& state, double** rows) override {
    CommonData& c = run.State.CommonDataBlock;
    c.KinemCalculation = 0;
    c.MassMatrixCalculation = 1;
    c.ForcesCalculation = 0;
    c.MMatrixPtr = rows;
    int32_t copy = s.fssindex;
    {
      TFpuGuard guard;
      s.ssAllProc.DoSimb(state.x, state.v, &copy, run.Step.StepFactorH, run.Step.StepFactorH2);
    }
    if (TArticulatedTree* separate = SeparateBodies(run, s))
      separate->MassMatrixAndForces(run, true, SeparateForces(run));
    c.MassMatrixCalculation = 0;
    c.MMatrixPtr = nullptr;
  }

  void Equations(TRunData& run, TSimGeneralSubsystem& s, const TSubsystemState& state, double** rows, double* b,
                 bool massMatrixFormed) override {
    CommonData& c = run.State.CommonDataBlock;
    c.KinemCalculation = 0;
    c.ForcesCalculation = 1;
    // the mass matrix of this evaluation stays where the library wrote it
    c.MMatrixPtr = massMatrixFormed ? rows : nullptr;
    if (TArticulatedTree* separate = SeparateBodies(run, s)) {
      // the tree's generalized forces stand for the numeric equations' Q
      std::vector<double>& Q = SeparateForces(run);
      if (!massMatrixFormed) separate->MassMatrixAndForces(run, false, Q);
      if (b) {
        const int32_t n = MassOrder(s), a = std::min(s.NAuxVar(), n);
        for (int32_t i = 1; i <= n - a && static_cast<size_t>(i) <= Q.size(); ++i) b[i - 1] = Q[static_cast<size_t>(i - 1)];
        for (int32_t i = 1; i <= n - a; ++i) b[i - 1] = -b[i - 1];
      }
    } else if (s.ssAllProc.DoEq) {
      ::MatrRPtr m = rows;
      ::VectRPtr bp = b;
      TFpuGuard guard;
      s.ssAllProc.DoEq(&m, state.x, state.v, &bp, nullptr, s.fssindex);
    } else {
      // a library without an equation procedure: the generalized forces of its step procedure
      NumericEquations(run, s, b);
    }
    c.ForcesCalculation = 0;
    c.MMatrixPtr = nullptr;
  }

 private:
  // the generalized forces of the separate bodies between the mass matrix and the equations
  static std::vector<double>& SeparateForces(TRunData& run) { return run.Scratch.SeparateBodyForces; }
};

}  // namespace

TSubsystemEquations& LibrarySubsystemEquations() {
  static TLibraryEquations equations;
  return equations;
}

// ---------------------------------------------------------------- output

void ComputeOutputAccelerations(TRunData& run, TSimSubsystem& S, int32_t index) {
  TRunState& state = run.State;
  CommonData& c = state.CommonDataBlock;
  state.UsePredictedState = false;
  int32_t isubs = index;
  double* x = S.xss[0].data();
  double* v = S.xss[1].data();
  // the solver's accelerations into accVec, the dependent Euler parameter
  // left out, handed to the library as the predicted ones
  auto handAccelerations = [&S, &c] {
    TSimVector& acc = S.IntegrSet.accVec;
    const TSimVector& dx = S.IntegrSet.dx[2];
    const size_t n = std::min({acc.size(), dx.size(), static_cast<size_t>(std::max(S.fSizeCount, 0))});
    std::copy_n(dx.begin(), n, acc.begin());
    for (int32_t j = 0; j < S.SimJointList.Count(); ++j) {
      TSimJoint* J = S.SimJointList.GetItem(j);
      if (J->sJointCut || !J->Quaternion) continue;
      int32_t to = J->sCoorIndex + 1;
      for (int32_t i = J->sCoorIndex + 1; i <= J->sCoorIndex + J->fsNDOF; ++i) {
        if (i == J->Quaternion->iqdepend) continue;
        if (i >= 1 && to >= 1 && static_cast<size_t>(i) <= acc.size()) acc[static_cast<size_t>(to - 1)] = acc[static_cast<size_t>(i - 1)];
        ++to;
      }
    }
    c.APredVector = acc.empty() ? nullptr : acc.data();
  };
  if (S.lGenerationMethod == 1 && !S.fNumericEquations) {
    // the kinematics, then the bodies' accelerations of the articulated-body tree
    c.KinemCalculation = 1;
    c.ForcesCalculation = 0;
    CallDoSimb(run, x, v, isubs, 0.0, 0.0);
    c.KinemCalculation = 0;
    if (index == 1) run.Main.ArticulatedBodyAccelerations(run);
  } else if (S.lGenerationMethod == 0 || S.fNumericEquations) {
    // the numeric equations' joints read the accelerations while they are handed
    handAccelerations();
    c.KinemCalculation = 1;
    CallDoSimb(run, x, v, isubs, 0.0, 0.0);
    c.KinemCalculation = 0;
    c.APredVector = nullptr;
  } else {
    // the composite and recursive libraries read the accelerations in their
    // kinematics already, and again with the forces
    const bool accelerationsRead = S.lGenerationMethod == 2 || S.lGenerationMethod == 3;
    if (accelerationsRead) handAccelerations();
    c.KinemCalculation = 1;
    CallDoSimb(run, x, v, isubs, 0.0, 0.0);
    c.KinemCalculation = 0;
    if (accelerationsRead) {
      c.ForcesCalculation = 1;
      c.MassMatrixCalculation = 0;
      CallDoSimb(run, x, v, isubs, 0.0, 0.0);
      c.ForcesCalculation = 0;
    }
    c.APredVector = nullptr;
  }
}

// ---------------------------------------------------------------- the call layer's step calls

void CallDoSimb(TRunData& run, double* x, double* v, int32_t& isubs, double alpha, double alpha2) {
  TCustomSimSubsystem* s = run.State.Subsystem(isubs);
  if (!s) return;
  if (s->ssAllProc.DoSimb) {
    TFpuGuard guard;
    s->ssAllProc.DoSimb(x, v, &isubs, alpha, alpha2);
  } else if (TSimSubsystem* sim = s->AsSim()) {
    sim->DoSimbNumeric(run, run.State.UsePredictedState, x, v, isubs, alpha, alpha2);
  }
}

void CallDoEq(TRunData& run, MatrRPtr& a, double* x, double* v, VectRPtr& b, MatrRPtr frcj, int32_t isubs) {
  TCustomSimSubsystem* s = run.State.Subsystem(isubs);
  if (!s) return;
  if (s->ssAllProc.DoEq) {
    TFpuGuard guard;
    s->ssAllProc.DoEq(&a, x, v, &b, frcj, isubs);
  } else if (TSimGeneralSubsystem* g = s->AsGeneral()) {
    g->DoGForceNumeric(b);
  }
}

void TreeCallDoSimb(TRunData& run, bool Predicted, const std::vector<int32_t>& Tree) {
  TRunState& state = run.State;
  for (int32_t isubs : Tree) {
    auto* s = state.GeneralSubsystem(isubs);
    if (!s) continue;
    void* params = Params(state.DllConnection, isubs);
    // 1. the parameters, while kinematics is asked for
    if (state.CommonDataBlock.KinemCalculation == 1) {
      try {
        CallDoParam(isubs, params, CurrentTime);
      } catch (...) {
        ReportSimStatus(state, 221, CurrentObjectName + "C");
      }
    }
    // 2. the step procedure into a cleared acceleration vector
    int32_t copy = isubs;
    try {
      TSimVector& acc = s->IntegrSet.accVec;
      state.CommonDataBlock.APredVector = acc.empty() ? nullptr : acc.data();
      std::fill(acc.begin(), acc.end(), 0.0);
      double* x = Predicted ? s->IntegrSet.pred_[0].data() : s->xss[0].data();
      double* v = Predicted ? s->IntegrSet.pred_[1].data() : s->xss[1].data();
      CallDoSimb(run, x, v, copy, state.Alpha, state.Alpha2);
      state.CommonDataBlock.APredVector = nullptr;
      // 3. failures the library reports through isubs, and results that are not numbers
      if (copy == -1)
        ReportSimStatus(state, 220, "ForceFuncCalc");
      else if (copy == -2)
        ReportSimStatus(state, 220, "TimeFuncCalc");
      else if (!std::all_of(acc.begin(), acc.end(), [](double d) { return std::isfinite(d); })) {
        std::fill(acc.begin(), acc.end(), 0.0);
        ReportSimStatus(state, 220, "AllCalc");
      }
    } catch (...) {
      state.CommonDataBlock.APredVector = nullptr;
      // 4.
      ReportSimStatus(state, 222, "Al" + CurrentObjectName);
    }
  }
  for (int32_t isubs : Tree) {
    auto* s = state.SubsystemAsSim(isubs);
    if (s && s->fNumericEquations) s->CorrectSMatrix(run);
  }
}

// ---------------------------------------------------------------- the stage asked of the step procedures

TLibraryStageScope::TLibraryStageScope(TRunData& run, TLibraryStage stage) : fRun(run), fStage(stage) {
  CommonData& c = fRun.State.CommonDataBlock;
  (fStage == TLibraryStage::Kinematics ? c.KinemCalculation : c.ForcesCalculation) = 1;
}

TLibraryStageScope::~TLibraryStageScope() {
  CommonData& c = fRun.State.CommonDataBlock;
  (fStage == TLibraryStage::Kinematics ? c.KinemCalculation : c.ForcesCalculation) = 0;
}

void TreeKinematics(TRunData& run, bool Predicted, const std::vector<int32_t>& Tree) {
  TLibraryStageScope kinematics(run, TLibraryStage::Kinematics);
  TreeCallDoSimb(run, Predicted, Tree);
}

// the numeric equations in the place of a library's step procedure: the stage
// the common data's flags ask for, at the subsystem's current or predicted state
void TSimSubsystem::DoSimbNumeric(TRunData& run, bool Predicted, double*, double*, int32_t&, double, double) {
  const CommonData& c = run.State.CommonDataBlock;
  TSubsystemState state{Predicted ? IntegrSet.pred_[0].data() : xss[0].data(),
                        Predicted ? IntegrSet.pred_[1].data() : xss[1].data(),
                        IntegrSet.accVec.empty() ? nullptr : IntegrSet.accVec.data(), Predicted};
  if (c.KinemCalculation == 1)
    NumericKinematics(run, *this, state);
  else if (c.ForcesCalculation == 1)
    NumericForces(run, *this);
  else if (c.MassMatrixCalculation == 1)
    NumericMassMatrix(run, *this);
}

}  // namespace qw

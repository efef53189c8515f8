#include "simulation/own_states.h"

#include <algorithm>
#include <memory>

#include "model/formula_lists.h"
#include "model/mbs_object.h"
#include "model/variables.h"
#include "modeltext/expressions/calculator.h"
#include "simulation/forces/diff_laws.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem_base.h"

namespace qw {

TSimDiff::TSimDiff(TQWVariable* Variable, TCustomSimSubsystem* Subsystem, int32_t Index)
    : TSimBasicElement(Variable, TBareTag{}), Owner(Variable), CoorIndex(Index), fSubsystem(Subsystem) {
  // the variable is no element of the run: it keeps no link to this object but its value
  CoorSubs = Subsystem ? Subsystem->fssindex : 0;
  isubsParent = CoorSubs;
  // the variable's value is this state from now on (found through the run's
  // lists, model::Services().IntegratedVariableValue): a value cached before is out of date
  ForgetVariableValues();
}

TSimDiff::~TSimDiff() { ForgetVariableValues(); }

double TSimDiff::VarValue(const TRunData& run) const {
  if (!fSubsystem) return 0.0;
  // the state is the velocity-level entry: its integral is the position-level one
  const bool predicted = run.State.UsePredictedState && !fSubsystem->IntegrSet.pred_[1].empty();
  const TSimVector& v = predicted ? fSubsystem->IntegrSet.pred_[1] : fSubsystem->xss[1];
  return CoorIndex >= 1 && static_cast<size_t>(CoorIndex) <= v.size() ? v[static_cast<size_t>(CoorIndex - 1)] : 0.0;
}

double TSimDiff::RightHandSide() {
  if (!Owner) return 0.0;
  if (!Owner->EvaluatorList || Owner->EvaluatorList->Count() == 0) Owner->InitRapidParser();
  if (!Owner->EvaluatorList) return 0.0;
  // the expression's "t" is the calculator's time, which is the run's
  return Owner->EvaluatorList->Calc(0);
}

int32_t OwnStateCount(const TSimGeneralSubsystem& S) {
  int32_t n = S.DiffVarList.Count();
  for (const TDiffScalarFrc* law : S.DiffFrcList) n += law->nEquations;
  return n;
}

void LayOwnStates(TSimGeneralSubsystem& S, int32_t Coordinates) {
  // the own states an earlier call placed
  const int32_t before = std::max(S.fNAuxVariables - S.fNSimulinkVariables, 0);
  // the laws first, each bound to its entries
  NumberDiffLaws(S.DiffFrcList, Coordinates);
  for (TDiffScalarFrc* law : S.DiffFrcList) law->AttachSubsystem(&S);
  int32_t next = Coordinates;
  for (const TDiffScalarFrc* law : S.DiffFrcList) next += law->nEquations;
  // then the integrated variables
  S.DiffVarList.Clear();
  if (S.Owner)
    for (int32_t i = 0; i < S.Owner->VarList.Count(); ++i)
      if (TQWVariable* v = S.Owner->VarList[i]; v && v->Diff) S.DiffVarList.Add(std::make_unique<TSimDiff>(v, &S, ++next));
  const int32_t own = next - Coordinates;
  S.SetNAuxVariables(S.fNSimulinkVariables + own);
  // the entries behind the own states keep their values at their new places
  const int32_t d = own - before;
  for (TSimVector& v : S.xss) {
    if (v.empty()) continue;
    const size_t end = std::min(v.size(), static_cast<size_t>(std::max(Coordinates + before, 0)));
    if (d > 0) {
      v.insert(v.begin() + static_cast<std::ptrdiff_t>(end), static_cast<size_t>(d), 0.0);
    } else if (d < 0) {
      const size_t start = std::min(v.size(), static_cast<size_t>(std::max(Coordinates + own, 0)));
      v.erase(v.begin() + static_cast<std::ptrdiff_t>(start), v.begin() + static_cast<std::ptrdiff_t>(std::max(start, end)));
    }
    v.resize(static_cast<size_t>(std::max(S.fVarCount, 0)), 0.0);
  }
}

void WriteOwnStateRates(TRunData& run, TSimGeneralSubsystem& S, double* b, size_t Size) {
  if (!b) return;
  auto inside = [Size](int32_t row) { return row >= 1 && static_cast<size_t>(row) <= Size; };
  for (TDiffScalarFrc* law : S.DiffFrcList) {
    if (!inside(law->CoordIndex)) continue;
    // a law that leaves its rate unwritten keeps what the entry holds
    double rate = b[law->CoordIndex - 1];
    law->GetRightHandODE(run, rate);
    b[law->CoordIndex - 1] = rate;
  }
  for (int32_t i = 0; i < S.DiffVarList.Count(); ++i) {
    auto* d = static_cast<TSimDiff*>(S.DiffVarList[i]);
    if (inside(d->CoorIndex)) b[d->CoorIndex - 1] = d->RightHandSide();
  }
}

void AddOwnStateJacobian(const TRunData& run, TSimGeneralSubsystem& S, TSquareMatrix& Matrix) {
  for (TDiffScalarFrc* law : S.DiffFrcList) {
    law->SizeShift = S.SizeShift;
    law->AddJacobianMatrix(run, Matrix);
  }
}

}  // namespace qw

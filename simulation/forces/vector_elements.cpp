/*
 * Turns a load of six components, read from expressions or interpolated in a table, into a force
 * and moments on a pair of bodies. The constructor picks the source, and Compute fetches the
 * components, rotates them into the global frame and derives the moments in the bodies' own
 * frames. Table lookups keep their search position between calls, so PosIndex is state that a new
 * run resets.
 */
#include "simulation/forces/vector_elements.h"

#include <algorithm>

#include "model/formula_lists.h"
#include "model/forces/vector_force.h"
#include "simulation/forces/law_context.h"
#include "simulation/run_state.h"
#include "simulation/sim_body.h"
#include "simulation/sim_subsystem_base.h"
#include "simulation/run/run_data.h"

namespace qw {

using namespace v3;

namespace {
bool IsZero(const TVector3& v) { return v.x == 0 && v.y == 0 && v.z == 0; }
}  // namespace

TSimAFrc::TSimAFrc(TAFrc* AParent) : TSimAppliedForce(AParent), Owner(AParent) {
  fStiff = false;
  if (!Owner) return;
  ForceType = Owner->ForceDataType;
  if (ForceType != 0) {
    Owner->TFileDataArray(ForceDataArray);
    fOnSimulationStarts = [this](TRunData&) { SimulationStarts(); };
    // Two times and at least one row of values are needed to interpolate. Otherwise TMax is -2,
    // and TableLoads gives zero loads for every time from -2 on.
    const bool table = ForceDataArray.size() > 1 && ForceDataArray[0].size() > 1;
    TMax = table ? ForceDataArray[0].back() : -2.0;
  } else {
    fTexts = Owner->Force;
  }
  BodyRef = GetSimBody(RunOfNewElement(), Owner->GetBodyRef(), iBodyRef, isubsRef);
}

void TSimAFrc::SetStiff(bool) { fStiff = false; }

void TSimAFrc::TableLoads(double t, TVector3& F, TVector3& M) {
  F = M = {};
  // From the last time on the loads are zero; the last values are not held.
  if (t >= TMax || ForceDataArray.empty()) return;
  const std::vector<double>& T = ForceDataArray[0];
  const int32_t n = static_cast<int32_t>(T.size());
  if (n < 2) return;
  // the interval of t: searched on from the last one, back as far as the time went back
  if (PosIndex > 0) --PosIndex;
  while (PosIndex > 0 && T[static_cast<size_t>(PosIndex - 1)] > t) --PosIndex;
  while (PosIndex < n && T[static_cast<size_t>(PosIndex)] <= t) ++PosIndex;
  PosIndex = std::min(PosIndex, n - 1);
  // before the table starts its first values hold
  const size_t hi = static_cast<size_t>(std::max(PosIndex, 1)), lo = hi - 1;
  // With times 0, 1, 2 and t = 1.5 the search stops at index 2, so lo = 1, hi = 2 and lambda =
  // 0.5; values 10 and 20 there give 15.
  const double delta = T[hi] - T[lo];
  double lambda = delta > 0 ? (t - T[lo]) / delta : 0.0;
  lambda = std::clamp(lambda, 0.0, 1.0);
  size_t row = 1;
  for (int32_t k = 0; k < 6; ++k) {
    // Rows are packed: a component missing from the file uses up no row. With only components 0
    // and 4 present, row 1 goes to F(1) and row 2 to M(2).
    if (!Owner->ForceInFile[static_cast<size_t>(k)]) continue;
    if (row >= ForceDataArray.size()) break;
    const std::vector<double>& D = ForceDataArray[row++];
    if (D.size() <= hi) continue;
    const double v = D[lo] + (D[hi] - D[lo]) * lambda;
    (k < 3 ? F : M)(k % 3 + 1) = v;
  }
}

void TSimAFrc::Compute(TRunData& run) {
  ForceComputed = Enabled();
  if (!ForceComputed || !Owner) return;
  TVector3 F{}, M{};
  if (ForceType == 0) {
    for (int32_t k = 0; k < 6; ++k)
      (k < 3 ? F : M)(k % 3 + 1) = EvalExpressionAt(IdentList(), fTexts[static_cast<size_t>(k)], CurrentTime);
    if (IsZero(F) && IsZero(M)) {
      Force = {};
      Moments[1] = {};
      return;
    }
    if (iBodyRef > 0 && BodyRef) {
      F = MulT(BodyRef->Ai0Body(), F);
      if (!IsZero(M)) M = MulT(BodyRef->Ai0Body(), M);
    } else if (auto* s = run.State.Subsystem(isubsParent); s && s->OrientationPresented) {
      F = Mul(s->ssOrientation, F);
      if (!IsZero(M)) M = Mul(s->ssOrientation, M);
    }
  } else {
    TableLoads(CurrentTime, F, M);
    // Without a reference body the table's loads are used as they stand; the subsystem's
    // orientation turns only the expressions.
    if (iBodyRef > 0 && BodyRef) {
      if (!IsZero(F)) F = MulT(BodyRef->Ai0Body(), F);
      if (!IsZero(M)) M = MulT(BodyRef->Ai0Body(), M);
    }
  }
  // applied at body 2's point; the reaction on body 1 at the same place
  Force = F;
  ComputePositions(false, true);
  Moments = {};
  if (!IsZero(M)) {
    // M is global here, so each body gets it in its own frame, body 1 with the opposite sign.
    if (ibody1 > 0 && SimBody1) Moments[0] = Scaled(Mul(SimBody1->Ai0Body(), M), -1.0);
    if (ibody2 > 0 && SimBody2) Moments[1] = Mul(SimBody2->Ai0Body(), M);
  }
  // The global point of body 2 expressed in body 1's frame, so that both forces act along one
  // line.
  const TVector3 p1 = SimBody1 ? Mul(SimBody1->Ai0Body(), Sub(GlobalPoints[1], SimBody1->Ri0Body())) : GlobalPoints[1];
  if (!run.Laws.DoParallelForce) AddForce(Force, Moments[0], Moments[1], p1, LocalPoints[1], true);
}

}  // namespace qw

/*
 * Computes scalar forces that depend on one internal state y, and supplies the rate of y and its
 * diagonal term for the implicit step. A subsystem gathers the laws and numbers their states after
 * its mechanical coordinates. In an evaluation compute comes first: it reads y through StateY and
 * stores the deflection, phase or rate that GetRightHandODE and JacobianDiagonal then use. The
 * friction law also keeps accepted values apart from trial ones and copies them over in
 * RefreshContactState. The elasto-plastic laws give zero force and zero rate while their data are
 * invalid.
 */
#include "simulation/forces/diff_laws.h"

#include <algorithm>
#include <cmath>

#include "foundation/contours/contour.h"
#include "foundation/contours/curve_segment.h"
#include "foundation/messages.h"
#include "model/basic_element.h"
#include "model/custom_object.h"
#include "model/formula_lists.h"
#include "simulation/forces/law_context.h"
#include "simulation/run/run_data.h"
#include "simulation/square_matrix.h"
#include "simulation/forces/scalar_elements.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem_base.h"

namespace qw {

namespace {

constexpr int32_t kMsgDataInvalid = 841;     // the law's data do not allow a force
constexpr int32_t kMsgDataValid = 883;       // the law's data are valid again
constexpr int32_t kMsgSpringNotRising = 1587;
constexpr int32_t kMsgDamperNotRising = 1588;
constexpr int32_t kMsgCurveLawOff = 1589;
// Width of the speed bracket at which the bisection in TEPlastNonLScalarFrc::compute stops.
constexpr double kInverseTolerance = 1e-8;

void ShowLawInfo(const std::string& text) { AppMessageDlg(text, mtInformation, mbOK); }

double Sign(double a) { return a > 0.0 ? 1.0 : (a < 0.0 ? -1.0 : 0.0); }

// piecewise-linear y(x) on ascending X, extended along the end segments, and its slope
double Linear(const std::vector<double>& X, const std::vector<double>& Y, double x, double* slope = nullptr) {
  const size_t n = std::min(X.size(), Y.size());
  if (n == 0) {
    if (slope) *slope = 0.0;
    return 0.0;
  }
  if (n == 1) {
    if (slope) *slope = 0.0;
    return Y[0];
  }
  // i is the right end of the segment used and stays within 1..n-1, which gives the extension past
  // both ends. With X = 0, 1, 3, Y = 0, 2, 3 and x = 5, i stops at 2, the slope is 0.5 and the
  // result is 2 + 0.5 * 4 = 4.
  size_t i = 1;
  while (i < n - 1 && X[i] < x) ++i;
  const double dx = X[i] - X[i - 1];
  const double s = dx != 0.0 ? (Y[i] - Y[i - 1]) / dx : 0.0;
  if (slope) *slope = s;
  return Y[i - 1] + s * (x - X[i - 1]);
}

// X and Y must have equal length, since Y is indexed by the size of X. The negated comparisons
// also reject NaN coordinates.
bool StrictlyRising(const std::vector<double>& X, const std::vector<double>& Y) {
  if (X.size() < 2) return false;
  for (size_t i = 1; i < X.size(); ++i)
    if (!(X[i] > X[i - 1]) || !(Y[i] > Y[i - 1])) return false;
  return true;
}

}  // namespace

// ---- base ----

TDiffScalarFrc::TDiffScalarFrc(TBasicElement* AParent) : TBasicScalarForce(AParent) {}

namespace {
// entry Index (1-based) of a state vector; 0 outside it
double Entry(const double* v, size_t size, int32_t Index) {
  return v && Index >= 1 && static_cast<size_t>(Index) <= size ? v[Index - 1] : 0.0;
}
}  // namespace

// Level 1 of the subsystem vectors holds y and level 0 its integral. An empty prediction falls
// back to the present vectors, and a law not yet numbered (CoordIndex 0) reads 0.
double TDiffScalarFrc::StateY(const TRunState& state) const {
  if (!fSubsystem) return fOwnY;
  const bool predicted = state.UsePredictedState && !fSubsystem->IntegrSet.pred_[1].empty();
  const TSimVector& v = predicted ? fSubsystem->IntegrSet.pred_[1] : fSubsystem->xss[1];
  return Entry(v.data(), v.size(), CoordIndex);
}

double TDiffScalarFrc::StatePosition(const TRunState& state) const {
  if (!fSubsystem) return fOwnPosition;
  const bool predicted = state.UsePredictedState && !fSubsystem->IntegrSet.pred_[0].empty();
  const TSimVector& x = predicted ? fSubsystem->IntegrSet.pred_[0] : fSubsystem->xss[0];
  return Entry(x.data(), x.size(), CoordIndex);
}

void TDiffScalarFrc::AddJacobianMatrix(const TRunData& run, TSquareMatrix& Matrix) {
  const int32_t row = SizeShift + CoordIndex;
  if (row >= 1 && row <= Matrix.n) Matrix.At(row, row) += JacobianDiagonal(run);
}

// Each compute may call this, as a hook already set is kept. The lambda holds a plain this
// pointer, so the law must live as long as the hook can be called.
void TDiffScalarFrc::InstallJacobianHook() {
  if (fSimParent && !fSimParent->fAddJacobianMatrix)
    fSimParent->fAddJacobianMatrix = [this](TRunData& run, TSquareMatrix& Matrix) { AddJacobianMatrix(run, Matrix); };
}

// With 6 coordinates and three laws of one equation each, the indices become 7, 8 and 9.
void NumberDiffLaws(std::vector<TDiffScalarFrc*>& List, int32_t Coordinates) {
  int32_t next = Coordinates + 1;
  for (TDiffScalarFrc* law : List) {
    law->CoordIndex = next;
    next += law->nEquations;
  }
}

// A force list is searched one level deep: a list inside a list is not entered. A null Law adds
// nothing, and the collected pointers do not own the laws.
void CollectDiffLaws(TBasicScalarForce* Law, std::vector<TDiffScalarFrc*>& List) {
  if (auto* d = dynamic_cast<TDiffScalarFrc*>(Law)) {
    List.push_back(d);
  } else if (auto* l = dynamic_cast<TListScalarFrc*>(Law)) {
    for (auto& entry : l->FrcList)
      if (auto* e = dynamic_cast<TDiffScalarFrc*>(entry.get())) List.push_back(e);
  }
}

void TSimCustomScalarFrc::AddDiffFrc(std::vector<TDiffScalarFrc*>& List) { CollectDiffLaws(ForceElement.get(), List); }

// ---- friction with a bristle ----

TEFrictionScalarFrc::TEFrictionScalarFrc(TBasicElement* AParent) : TDiffScalarFrc(AParent) {
  if (auto* d = dynamic_cast<TBFrcElastFriction*>(AParent)) AutoInitials = d->AutoInitials;
  fOnSingleStepEnd = [this](TRunData& run) { RefreshContactState(run); };
  fOnSimulationStarts = [this](TRunData& run) { ReInitFriction(run); };
}

void TEFrictionScalarFrc::LocalAddToRefreshStringList(TSimBasicElement* Owner) {
  auto* d = static_cast<TBFrcElastFriction*>(Parent);
  RegisterLawParameter(Owner, d->NForce, &N);
  RegisterLawParameter(Owner, d->fFriction, &f);
  RegisterLawParameter(Owner, d->fFriction0, &f0);
  RegisterLawParameter(Owner, d->cDiss, &nDiss);
  RegisterLawParameter(Owner, d->cStiff, &nStiff);
}

// With NewType y is the bristle deflection itself; otherwise the deflection is x - y. At nStiff
// 1000, y = 0.002 gives 2 in the first form, and x = 0.005 with y = 0.003 gives 2 in the second.
double TEFrictionScalarFrc::SpringForce(const TRunState& state, double x) const {
  const double y = StateY(state);
  return NewType ? nStiff * y : nStiff * (x - y);
}

// StickMode, FrcOld and v1old are the accepted values; cStickMode, cFrc and cv1 are the trial ones
// written here. Repeated evaluations within a step thus start from the same accepted phase.
void TEFrictionScalarFrc::compute(TRunData& run, double& F, double& dFdx, double x, double v, double, double& dFdv) {
  InstallJacobianHook();
  _x = x;
  _v = v;
  dFdx = dFdv = 0.0;
  // Stays 0 unless slip was already accepted. After the step in which slip begins v1old is
  // therefore 0, so the product w * v1old cannot signal a reversal in the next one.
  cv1 = 0.0;
  const double S = SpringForce(run.State, x);
  if (run.Laws.AnalysisMode == 0) {
    double stick = 0.0;
    bool reversed = false;
    if (StickMode) {
      stick = -nDiss * v - S;
      cStickMode = std::fabs(stick) <= f0 * N;
    } else {
      // the slip rate of the bristle; a reversal sticks again
      const double y = StateY(run.State);
      // With NewType this is v minus the bristle rate, taken from the last accepted force because
      // F is not known yet. For nStiff 1000, y = 0.02, FrcOld = -20, nDiss = 10 and v = -0.5 it is
      // (20 - 20) / 10 - 0.5 = -0.5; against v1old = 1 the sign has changed, so sticking is tried.
      const double w = nDiss != 0.0 ? ((NewType ? y : x - y) * nStiff + FrcOld) / nDiss + v : 0.0;
      cv1 = w;
      reversed = w * v1old < 0.0;
      cStickMode = reversed;
    }
    // A reversal has only proposed sticking, so the stick force must still pass the f0 * N limit
    // here; if it does not, the contact goes on slipping.
    if (cStickMode) {
      stick = -nDiss * v - S;
      if (std::fabs(stick) <= f0 * N) {
        // With NewType y moves one to one with x while sticking, so the force falls by nStiff per
        // unit of x although SpringForce does not read x.
        dFdx = NewType ? -nStiff : 0.0;
        dFdv = -nDiss;
        F = stick;
      } else {
        cStickMode = false;
      }
    }
    if (cStickMode) {
      ldValueX = ldValueV = 0.0;
    } else {
      // Continued slip keeps the sign of the accepted force; new or reversed slip takes the sign
      // of the stick force that broke the limit. With N = 100, f0 = 0.3 and f = 0.2, a stick force
      // of -35 exceeds 30 and F becomes -20.
      const bool continuing = !StickMode && !reversed;
      const bool negative = continuing ? FrcOld < 0.0 : stick < 0.0;
      F = negative ? -N * f : N * f;
      ldValueX = 0.0;
      // Derivative of the slip rate in GetRightHandODE with respect to y, at constant friction
      // force.
      ldValueV = nDiss != 0.0 ? -nStiff / nDiss : 0.0;
    }
  } else if (run.Laws.AnalysisMode >= 1 && run.Laws.AnalysisMode <= 3) {
    // These modes apply no friction limit: the contact is a plain spring and damper whatever N is.
    F = -nDiss * _v - S;
  }
  cFrc = F;
}

int32_t TEFrictionScalarFrc::GetRightHandODE(TRunData& run, double& Rate) {
  if (std::fabs(nDiss) + std::fabs(nStiff) == 0.0) {
    Rate = 0.0;
    return nEquations;
  }
  const double y = StateY(run.State);
  // In slip the bristle moves so that its spring and damper together carry cFrc. With NewType,
  // nStiff 1000, y = 0.015, cFrc = -20 and nDiss = 10 the rate is -(15 - 20) / 10 = 0.5, and it
  // dies out at y = 0.02.
  if (!cStickMode) {
    if (nDiss != 0.0) Rate = NewType ? -(y * nStiff + cFrc) / nDiss : ((_x - y) * nStiff + cFrc) / nDiss;
  } else if (NewType) {
    Rate = _v;  // the bristle follows the motion
  } else {
    Rate = 0.0;
  }
  return nEquations;
}

double TEFrictionScalarFrc::JacobianDiagonal(const TRunData& run) const {
  // The matrix takes minus the derivative of the rate. In slip with nStiff 1000 and nDiss 10,
  // ldValueV is -100 and the entry is 100 * Alpha; in stick the rate does not depend on y.
  return cStickMode ? 0.0 : -(run.State.Alpha2 * ldValueX + run.State.Alpha * ldValueV);
}

// Makes the last trial evaluation the accepted one, so it must run after the final compute of a
// step and not between iterations.
void TEFrictionScalarFrc::RefreshContactState(TRunData& run) {
  xOld = StateY(run.State);
  StickMode = cStickMode;
  FrcOld = cFrc;
  v1old = cv1;
}

void TEFrictionScalarFrc::ReInitFriction(TRunData& run) {
  StickMode = cStickMode = true;
  xOld = StateY(run.State);
  FrcOld = 0.0;
  v1old = 0.0;
}

// ---- linear elasto-plastic ----

TEPlastScalarFrc::TEPlastScalarFrc(TBasicElement* AParent) : TDiffScalarFrc(AParent) {
  fOnSimulationStarts = [this](TRunData&) { LengthComputed = false; };
}

void TEPlastScalarFrc::LocalAddToRefreshStringList(TSimBasicElement* Owner) {
  auto* d = static_cast<TBElastPlast*>(Parent);
  RegisterLawParameter(Owner, d->cStiff, &cStiff);
  RegisterLawParameter(Owner, d->cStiff1, &cStiff1);
  RegisterLawParameter(Owner, d->cDissLinear, &cDiss1);
  RegisterLawParameter(Owner, d->cDissSquare, &cDiss2);
  RegisterLawParameter(Owner, d->vStar, &V1);
  RegisterLawParameter(Owner, d->L0, &Length0);
}

bool TEPlastScalarFrc::DataValid() const {
  if (cStiff == 0.0) return false;
  if (cDiss1 == 0.0 && (cDiss2 == 0.0 || V1 == 0.0)) return false;
  // the quadratic damper turns linear above V1: that needs a linear coefficient
  if (Quadratic() && cDiss1 == 0.0) return false;
  return true;
}

void TEPlastScalarFrc::RefreshExpressions(bool) {
  // Force of the quadratic damper at V1, where the linear part takes over without a jump. With
  // cDiss2 = 100, V1 = 0.1 and LinearQuatient = 0.01 it is 100 * 0.1 * 0.11 = 1.1.
  F1 = cDiss2 * V1 * (V1 + LinearQuatient);
  // Messages appear only when validity changes, so repeated refreshes with the same data stay
  // silent. CanCompute starts true, which lets the first invalid set be reported.
  const bool valid = DataValid();
  const bool shown = fSimParent ? fSimParent->Enabled() : true;
  if (valid && !CanCompute && shown) ShowLawInfo(FormatOneArg(GetResText(kMsgDataValid), MessageName()));
  if (!valid && CanCompute) ShowLawInfo(FormatOneArg(GetResText(kMsgDataInvalid), MessageName()));
  CanCompute = valid;
}

void TEPlastScalarFrc::compute(TRunData& run, double& F, double&, double x, double v, double, double&) {
  // Without cStiff1 the spring hangs on the damper alone, which carries no force at rest.
  if ((run.Laws.AnalysisMode == 1 || run.Laws.AnalysisMode == 3) && cStiff1 == 0.0) {
    F = 0.0;
    return;
  }
  if (!CanCompute) {
    F = 0.0;
    return;
  }
  if (run.Laws.AnalysisMode == 1 && cStiff1 > 0.0) {
    // static: the two springs in series
    _x = x - Length0;
    _v = v;
    F = -cStiff * cStiff1 / (cStiff + cStiff1) * _x;
    return;
  }
  InstallJacobianHook();
  if (!LengthComputed) {
    // With no second spring there is no rest length to keep, so the length at the first evaluation
    // of a run counts as undeformed. Otherwise Length0 stays the given parameter.
    if (cStiff1 == 0.0) Length0 = x;
    LengthComputed = true;
  }
  _x = x - Length0;
  _v = v;
  F = cStiff * (StateY(run.State) - _x);
}

double TEPlastScalarFrc::compute_sin(TRunData& /*run*/, double, double, double t, double Freq, double Amplitude) {
  // steady state of a spring in series with a linear damper
  const double w = 2.0 * M_PI * Freq;
  // The motion is Amplitude * sin(w * t); the passed x and v are ignored. With k = 100, c * w =
  // 100 and Amplitude = 0.01 the factor is 0.005 and the force -0.5 * (cos + sin).
  const double k = cStiff, c = cDiss1;
  const double den = k * k + (c * w) * (c * w);
  if (den == 0.0) return 0.0;
  return -(k * c * w * Amplitude / den) * (k * std::cos(w * t) + c * w * std::sin(w * t));
}

int32_t TEPlastScalarFrc::GetRightHandODE(TRunData& run, double& Rate) {
  if (run.Laws.AnalysisMode == 1 || run.Laws.AnalysisMode == 3) return nEquations;
  if (!CanCompute) {
    Rate = 0.0;
    return nEquations;
  }
  const double y = StateY(run.State);
  double rate;
  // In the linear case the damper and cStiff1 act side by side on y, so cDiss1 * rate = cStiff *
  // (_x - y) - cStiff1 * y.
  if (!Quadratic()) {
    rate = cDiss1 != 0.0 ? -(y * (cStiff + cStiff1) - cStiff * _x) / cDiss1 : 0.0;
  } else {
    const double q = LinearQuatient;
    // Positive root of cDiss2 * r * (r + q) = cStiff * |_x - y|; q keeps the damper slope above
    // zero at rest. With cDiss2 = 100, q = 0.01 and a spring force of 1.1 it is (21 - 1) / 200 =
    // 0.1. The direction is set afterwards.
    rate = (std::sqrt((cDiss2 * q) * (cDiss2 * q) + 4.0 * cDiss2 * cStiff * std::fabs(_x - y)) - cDiss2 * q) /
           (2.0 * cDiss2);
    if (y > _x) rate = -rate;
    // above V1 the damper is linear with the force F1 at V1
    if (std::fabs(rate) > V1) rate = ((_x - y) * cStiff - Sign(rate) * F1) / cDiss1 + Sign(rate) * V1;
  }
  // In mode 2 a small term in the integral of y draws the state back towards zero.
  if (run.Laws.AnalysisMode == 2) rate -= 0.01 * StatePosition(run.State);
  // Kept so that JacobianDiagonal picks the same damper branch; the rate must be evaluated before
  // it.
  dv1 = rate;
  Rate = rate;
  return nEquations;
}

double TEPlastScalarFrc::JacobianDiagonal(const TRunData& run) const {
  if (!CanCompute) return 0.0;
  double j = 0.0;
  if (!Quadratic() || std::fabs(dv1) >= V1) {
    j = cDiss1 != 0.0 ? cStiff / cDiss1 : 0.0;
  } else {
    const double q = LinearQuatient;
    const double y = StateY(run.State);
    const double r = std::sqrt((cDiss2 * q) * (cDiss2 * q) + 4.0 * cDiss2 * cStiff * std::fabs(_x - y));
    // Minus the derivative of the quadratic root with respect to y; it is positive for either
    // direction of motion.
    j = r != 0.0 ? cStiff / r : 0.0;
  }
  return run.State.Alpha * j;
}

// ---- elasto-plastic with curves ----

TEPlastNonLScalarFrc::TEPlastNonLScalarFrc(TBasicElement* AParent) : TDiffScalarFrc(AParent) {
  fOnSimulationStarts = [this](TRunData&) { LengthComputed = false; };
  ReadCurves();
  // Tested before the extension, so the points are judged as entered. An invalid curve found here
  // switches the law off without a message.
  CanCompute = StrictlyRising(SpringX, SpringY) && StrictlyRising(DamperX, DamperY);
  DoExtrapolation();
}

void TEPlastNonLScalarFrc::ReadCurves() {
  auto* d = dynamic_cast<TBElastPlastNonL*>(Parent);
  TQWCustomObject* model = Parent ? GetOwnerModel(Parent) : nullptr;
  TIdentifierList* list = model ? model->IdentifierList.get() : nullptr;
  auto read = [&](const TCustomContinuum* curve, std::vector<double>& X, std::vector<double>& Y) {
    X.clear();
    Y.clear();
    if (!curve) return;
    for (int32_t i = 0; i < curve->Count(); ++i) {
      const TCurve* p = curve->GetCurve(i);
      X.push_back(p->SymbolicX().empty() ? p->X() : EvalExpression(list, p->SymbolicX()));
      Y.push_back(p->SymbolicY().empty() ? p->Y() : EvalExpression(list, p->SymbolicY()));
    }
  };
  read(d ? d->SpringPoints.get() : nullptr, SpringX, SpringY);
  read(d ? d->DamperPoints.get() : nullptr, DamperX, DamperY);
  // The fresh copies carry no extension, so the count that limits DoExtrapolation starts again.
  IncrementCount = 0;
}

void TEPlastNonLScalarFrc::DoExtrapolation() {
  const size_t n = std::min(DamperX.size(), DamperY.size());
  if (n < 2) return;
  ++IncrementCount;
  // Span and end slopes are taken before points are added. The points (-1, -10) and (1, 10) give L
  // = 2 and slope 10, so (201, 2010) and (-201, -2010) are added; a further call starts from the
  // span of 402.
  const double L = DamperX[n - 1] - DamperX[0];
  const double endSlope = (DamperY[n - 1] - DamperY[n - 2]) / (DamperX[n - 1] - DamperX[n - 2]);
  const double startSlope = (DamperY[1] - DamperY[0]) / (DamperX[1] - DamperX[0]);
  DamperX.push_back(DamperX[n - 1] + 100.0 * L);
  DamperY.push_back(DamperY[n - 1] + endSlope * 100.0 * L);
  DamperX.insert(DamperX.begin(), DamperX[0] - 100.0 * L);
  DamperY.insert(DamperY.begin(), DamperY[0] - startSlope * 100.0 * L);
}

void TEPlastNonLScalarFrc::RefreshExpressions(bool) {
  ReadCurves();
  const bool springOk = StrictlyRising(SpringX, SpringY);
  const bool damperOk = StrictlyRising(DamperX, DamperY);
  DoExtrapolation();
  const std::string name = MessageName();
  if (springOk && damperOk) {
    if (!CanCompute && (!fSimParent || fSimParent->Enabled()))
      ShowLawInfo(FormatOneArg(GetResText(kMsgDataValid), name));
    CanCompute = true;
    return;
  }
  if (CanCompute)
    ShowLawInfo(GetResText(springOk ? kMsgDamperNotRising : kMsgSpringNotRising) + ". " + GetResText(kMsgCurveLawOff) +
                " \"" + name + "\"");
  CanCompute = false;
}

void TEPlastNonLScalarFrc::compute(TRunData& run, double& F, double& dFdx, double x, double v, double, double&) {
  if (run.Laws.AnalysisMode == 1 || run.Laws.AnalysisMode == 3 || !CanCompute) {
    F = 0.0;
    return;
  }
  InstallJacobianHook();
  if (!LengthComputed) {
    Length0 = x;
    LengthComputed = true;
  }
  _x = x - Length0;
  _v = v;
  dX = StateY(run.State) - _x;
  double slope = 0.0;
  F = Linear(SpringX, SpringY, dX, &slope);
  dFdx = -slope;
  // a force beyond the damper curve extends it once more
  while ((-std::fabs(F) < DamperY.front() || std::fabs(F) > DamperY.back()) && IncrementCount < 64) DoExtrapolation();
  // the speed at which the damper carries -F: bisection on the rising curve
  double lo = DamperX.front(), hi = DamperX.back();
  const double target = -F;
  // A bracket of 402 needs 36 halvings. The cap of 200 ends the loop when the bracket is so far
  // from zero that neighbouring doubles lie further apart than the tolerance.
  for (int32_t i = 0; i < 200 && hi - lo > kInverseTolerance; ++i) {
    const double mid = 0.5 * (lo + hi);
    if (Linear(DamperX, DamperY, mid) < target)
      lo = mid;
    else
      hi = mid;
  }
  V1 = 0.5 * (lo + hi);
}

int32_t TEPlastNonLScalarFrc::GetRightHandODE(TRunData& run, double& Rate) {
  // V1 is the speed found by the last compute, so that call must precede this one for the same
  // state.
  Rate = CanCompute ? V1 : 0.0;
  return nEquations;
}

double TEPlastNonLScalarFrc::JacobianDiagonal(const TRunData& run) const {
  if (!CanCompute) return 0.0;
  // the spring slope at the current deflection over the damper slope at the current rate
  double s = 0.0, d = 0.0;
  // The rate is the inverse damper curve at minus the spring force, so its derivative with respect
  // to y is -s / d. Slopes of 1000 and 50 give an entry of 20 * Alpha.
  Linear(SpringX, SpringY, dX, &s);
  Linear(DamperX, DamperY, V1, &d);
  return d != 0.0 ? run.State.Alpha * s / d : 0.0;
}

}  // namespace qw

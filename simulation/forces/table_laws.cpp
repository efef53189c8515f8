/*
 * Evaluates scalar forces and their derivatives from tabulated curves. Constructors copy the table
 * and its options from the model element, LocalAddToRefreshStringList hands out the addresses that
 * receive parameter values, and RefreshExpressions derives the origin shift from those values, so
 * it has to run before compute. The point tables and the curve family share LookUp, which turns x,
 * v, t or an expression into a table argument and interpolates linearly. The hysteresis law works
 * differently: it walks a graph of curves, keeping the curve of the current trial apart from the
 * one accepted at the end of the last step.
 */
#include "simulation/forces/table_laws.h"

#include <cmath>

#include "foundation/contours/continuum_list.h"
#include "foundation/contours/contour.h"
#include "foundation/contours/curve_segment.h"
#include "foundation/messages.h"
#include "model/basic_element.h"
#include "model/bodies/points.h"
#include "model/custom_object.h"
#include "model/formula_lists.h"
#include "model/identifiers.h"
#include "modeltext/expressions/calculator.h"
#include "simulation/forces/law_context.h"
#include "simulation/run/run_data.h"

namespace qw {

namespace {

// shown when the origin force lies on no segment of the table
constexpr int32_t kMsgOriginNotOnTable = 986;
// Used for differences in Y when the origin is placed and for differences in X in LookUp; below it
// a division by the difference is avoided.
constexpr double kFlatSegment = 1e-12;

void ShowLawInfo(int32_t id, const std::string& name) {
  AppMessageDlg(FormatOneArg(GetResText(id), name), mtInformation, mbOK);
}

// Fills both vectors pairwise, so they have equal length; a null curve leaves them empty, which
// LookUp later answers with zero force.
void CurvePoints(const TCustomContinuum* curve, std::vector<double>& X, std::vector<double>& Y) {
  X.clear();
  Y.clear();
  if (!curve) return;
  for (int32_t i = 0; i < curve->Count(); ++i) {
    const TCurve* p = curve->GetCurve(i);
    X.push_back(p->X());
    Y.push_back(p->Y());
  }
}

}  // namespace

// ---- one curve ----

TPointsScalarFrc::TPointsScalarFrc(TBasicElement* AParent) : TBasicScalarForce(AParent) {
  auto* d = dynamic_cast<TBFrcCustomPoints*>(AParent);
  if (!d) return;
  CompressionPositive = d->CompressionPositive;
  AdjustingX = d->XAdjustment;
  Periodic = d->Periodic;
  ArgumentType = d->ForceDescriptionType;
  if (ArgumentType == bfdtVar) {
    // the variable argument: an expression of the model's identifiers and t
    TGlobalParserScope scope;
    TParser& p = scope.Parser();
    p.AddVariable("t", &SimulationTime);
    TQWCustomObject* model = GetOwnerModel(AParent);
    ConnectParserToIdentifiers(p, model ? model->IdentifierList.get() : nullptr, model);
    // Argument reads formula 0 of this list, so the variable has to stay the first formula added.
    VariableEvaluatorList = std::make_unique<TEvaluatorList>();
    VariableEvaluatorList->AddFormula(d->Variable);
  }
}

// Defined here because the header only forward-declares TEvaluatorList, and the unique_ptr needs
// the complete type to delete it.
TPointsScalarFrc::~TPointsScalarFrc() = default;

void TPointsScalarFrc::LocalAddToRefreshStringList(TSimBasicElement* Owner) {
  if (auto* d = dynamic_cast<TBFrcCustomPoints*>(Parent)) {
    RegisterLawParameter(Owner, d->OriginXValue, &AdjustingLength);
    // The same field serves two meanings: with AdjustingX it is an abscissa of the table,
    // otherwise it is a force that ComputeAxByAf looks for on the curve.
    RegisterLawParameter(Owner, d->OriginYValue, &AdjustingFValue);
  }
}

// Swaps neighbours only on a strictly greater X, so a vertical step in the table keeps the
// direction in which its points were given. Y moves along with X; entries beyond the shorter
// vector are left alone.
void TPointsScalarFrc::SortPoints(std::vector<double>& X, std::vector<double>& Y) {
  const size_t n = std::min(X.size(), Y.size());
  for (size_t i = 0; i + 1 < n; ++i)
    for (size_t j = 0; j + 1 < n - i; ++j)
      if (X[j] > X[j + 1]) {
        std::swap(X[j], X[j + 1]);
        std::swap(Y[j], Y[j + 1]);
      }
}

bool TPointsScalarFrc::ComputeAxByAf() {
  if (AdjustingX) return true;
  bool found = false;
  for (int32_t i = 0; i + 1 < NPoints; ++i) {
    const double y0 = PointsY[static_cast<size_t>(i)], y1 = PointsY[static_cast<size_t>(i) + 1];
    // Both ends count as inside, so a force equal to a shared point matches both adjoining
    // segments.
    if (AdjustingFValue < std::min(y0, y1) || AdjustingFValue > std::max(y0, y1)) continue;
    const double x0 = PointsX[static_cast<size_t>(i)], x1 = PointsX[static_cast<size_t>(i) + 1];
    // Inverse interpolation: for points (1, 0) and (3, 10) and a force of 5, ax is 1 + 2 * 5 / 10
    // = 2. A flat segment has no unique answer and gives its left end.
    double ax = std::fabs(y1 - y0) < kFlatSegment ? x0 : x0 + (x1 - x0) * (AdjustingFValue - y0) / (y1 - y0);
    // Argument negates the whole sum when CompressionPositive is set, so the shift is stored
    // negated and comes out as +ax at x = AdjustingLength.
    AdjustingXValue = CompressionPositive ? -ax : ax;
    found = true;  // the last segment that holds it wins
  }
  return found;
}

void TPointsScalarFrc::PlaceOrigin() {
  if (ComputeAxByAf()) {
    CanCompute = true;
    return;
  }
  // The message appears only when the law changes from usable to unusable; further failing
  // refreshes stay silent until the origin has been found again.
  if (CanCompute) ShowLawInfo(kMsgOriginNotOnTable, MessageName());
  CanCompute = false;
}

void TPointsScalarFrc::RefreshExpressions(bool) {
  if (!dynamic_cast<TBFrcCustomPoints*>(Parent)) return;
  nMultiplierX = 1.0;
  // Here AdjustingFValue already is the abscissa, so no search is needed and ComputeAxByAf returns
  // at once.
  if (AdjustingX) AdjustingXValue = CompressionPositive ? -AdjustingFValue : AdjustingFValue;
  if (ArgumentType == bfdtV || ArgumentType == bfdtT) {
    AdjustingXValue = 0.0;
    AdjustingLength = 0.0;
  }
  PlaceOrigin();
}

// Maps the state to the table's abscissa. With AdjustingLength 5, a shift of 2 and x = 6 the
// argument is 6 - 5 + 2 = 3, so the origin length reads the table at the shift. Velocity and time
// are taken without a shift.
double TPointsScalarFrc::Argument(double x, double v, double t) {
  double a = 0.0;
  switch (ArgumentType) {
    case bfdtX:
      a = x - AdjustingLength + AdjustingXValue;
      break;
    case bfdtV:
      a = v;
      break;
    case bfdtT:
      a = t;
      break;
    case bfdtVar:
      a = (VariableEvaluatorList ? VariableEvaluatorList->Calc(0) : 0.0) - AdjustingLength + AdjustingXValue;
      break;
  }
  // Time has no compression direction and is therefore not mirrored.
  if (ArgumentType != bfdtT && CompressionPositive) a = -a;
  return a * nMultiplierX;
}

void TPointsScalarFrc::LookUp(const std::vector<double>& X, const std::vector<double>& Y, double x, double v,
                              double t, double& F, double& dFdx, double& dFdv) {
  const int32_t n = static_cast<int32_t>(std::min(X.size(), Y.size()));
  // One point defines no segment, and an origin that was not placed leaves the shift meaningless;
  // both cases give zero force and zero slopes.
  if (n < 2 || !CanCompute) {
    F = dFdx = dFdv = 0.0;
    return;
  }
  double a = Argument(x, v, t);
  // a periodic table repeats with its span
  const double P = X[static_cast<size_t>(n) - 1] - X[0];
  // Subtracting 0.5 before rounding acts as a floor. For a table from 0 to 10, a = 23 gives
  // round(1.8) = 2 and becomes 3, while a = -4 gives round(-0.9) = -1 and becomes 6. Exact
  // multiples of the span may land on either end: 10 stays 10, 20 becomes 0.
  if (Periodic && P > 0.0) a -= std::nearbyint((a - X[0]) / P - 0.5) * P;
  size_t i = 0;
  while (i < static_cast<size_t>(n) && X[i] < a) ++i;
  // Index i is the right end of the segment. Clamping it to 1..n-1 picks the first or last segment
  // for an argument outside the table, which the line below then extrapolates.
  if (i == static_cast<size_t>(n)) i = static_cast<size_t>(n) - 1;
  if (i == 0) i = 1;
  const double dX = X[i] - X[i - 1];
  double s = 0.0;
  if (std::fabs(dX) >= kFlatSegment) {
    s = (Y[i] - Y[i - 1]) / dX;
    F = Y[i - 1] + s * (a - X[i - 1]);
  } else {
    // The segment is practically vertical, so its left value is taken and the slope stays zero.
    F = Y[i - 1];
  }
  F *= nMultiplier;
  dFdx = dFdv = 0.0;
  // Time and variable arguments leave both derivatives at zero.
  if (ArgumentType == bfdtX) dFdx = s * nMultiplier;
  if (ArgumentType == bfdtV) dFdv = s * nMultiplier;
}

void TPointsScalarFrc::compute(TRunData& run, double& F, double& dFdx, double x, double v, double t, double& dFdv) {
  LookUp(PointsX, PointsY, x, v, t, F, dFdx, dFdv);
}

TPointsNumericScalarFrc::TPointsNumericScalarFrc(TBasicElement* AParent) : TPointsScalarFrc(AParent) {
  // The numbers are copied once at construction; for this law a refresh changes the origin and the
  // multiplier but not the points.
  if (auto* d = dynamic_cast<TBFrcPoints*>(AParent)) CurvePoints(d->Curve.get(), PointsX, PointsY);
  SortPoints(PointsX, PointsY);
  NPoints = static_cast<int32_t>(PointsX.size());
}

void TPointsNumericScalarFrc::LocalAddToRefreshStringList(TSimBasicElement* Owner) {
  TPointsScalarFrc::LocalAddToRefreshStringList(Owner);
  if (auto* d = dynamic_cast<TBFrcPoints*>(Parent)) RegisterLawParameter(Owner, d->Multiplier, &nMultiplier);
}

TPointsExpressionScalarFrc::TPointsExpressionScalarFrc(TBasicElement* AParent) : TPointsScalarFrc(AParent) {
  if (auto* d = dynamic_cast<TBFrcPointsSymb*>(AParent)) {
    // Sized once here, because LocalAddToRefreshStringList hands out the addresses of single
    // elements; a later resize could leave those addresses dangling.
    nPointsX.assign(static_cast<size_t>(d->Points.Count()), 0.0);
    nPointsY.assign(static_cast<size_t>(d->Points.Count()), 0.0);
  }
  NPoints = static_cast<int32_t>(nPointsX.size());
}

void TPointsExpressionScalarFrc::LocalAddToRefreshStringList(TSimBasicElement* Owner) {
  TPointsScalarFrc::LocalAddToRefreshStringList(Owner);
  auto* d = dynamic_cast<TBFrcPointsSymb*>(Parent);
  if (!d) return;
  for (int32_t i = 0; i < d->Points.Count() && i < NPoints; ++i) {
    RegisterLawParameter(Owner, d->Points[i]->fPoint[0], &nPointsX[static_cast<size_t>(i)]);
    RegisterLawParameter(Owner, d->Points[i]->fPoint[1], &nPointsY[static_cast<size_t>(i)]);
  }
}

void TPointsExpressionScalarFrc::RefreshExpressions(bool Flag) {
  nMultiplierX = 1.0;
  if (AdjustingX) AdjustingXValue = CompressionPositive ? -AdjustingFValue : AdjustingFValue;
  if (ArgumentType == bfdtV || ArgumentType == bfdtT) {
    AdjustingXValue = 0.0;
    AdjustingLength = 0.0;
  }
  nMultiplier = 1.0;
  // Sorting works on copies. Each slot of nPointsX and nPointsY belongs to one expression, and
  // reordering the slots themselves would mix up points on the next refresh.
  PointsX = nPointsX;
  PointsY = nPointsY;
  SortPoints(PointsX, PointsY);
  (void)Flag;
  PlaceOrigin();
}

// ---- family of curves ----

TLineListScalarFrc::TLineListScalarFrc(TBasicElement* AParent) : TPointsScalarFrc(AParent) {
  auto* d = dynamic_cast<TBFrcLineList*>(AParent);
  if (!d) return;
  TQWCustomObject* model = GetOwnerModel(AParent);
  if (model && model->IdentifierList) Ident = model->IdentifierList->FindByName(d->LineIdentifier);
  if (d->LineList)
    for (int32_t i = 0; i < d->LineList->Count(); ++i) {
      std::vector<double> X, Y;
      CurvePoints(d->LineList->GetItem(i), X, Y);
      SortPoints(X, Y);
      // Curves with too few points are stored as well, so that the identifier's value keeps
      // matching the position in the list.
      APointsX.push_back(std::move(X));
      APointsY.push_back(std::move(Y));
    }
  ArgumentType = d->ForceDescriptionType;
  CompressionPositive = false;
  // RefreshExpressions is empty for this law, so CanCompute and the zero shift keep their initial
  // values and LookUp reads the plain argument times nMultiplierX.
  AdjustingX = true;
}

void TLineListScalarFrc::LocalAddToRefreshStringList(TSimBasicElement* Owner) {
  auto* d = dynamic_cast<TBFrcLineList*>(Parent);
  if (!d) return;
  RegisterLawParameter(Owner, d->MultiplierY, &nMultiplier);
  RegisterLawParameter(Owner, d->MultiplierX, &nMultiplierX);
}

void TLineListScalarFrc::compute(TRunData& run, double& F, double& dFdx, double x, double v, double t, double& dFdv) {
  F = dFdx = dFdv = 0.0;
  const int32_t n = static_cast<int32_t>(APointsX.size());
  if (n == 0 || !Ident) return;
  const double p = Ident->GetValue();
  auto curve = [&](int32_t k, double& f) {  // 1-based; false when it has too few points
    if (APointsX[static_cast<size_t>(k) - 1].size() < 2) return false;
    LookUp(APointsX[static_cast<size_t>(k) - 1], APointsY[static_cast<size_t>(k) - 1], x, v, t, f, dFdx, dFdv);
    return true;
  };
  auto* d = static_cast<TBFrcLineList*>(Parent);
  if (d->ContinuousIdentifier) {
    // Written as a negated comparison so that NaN also ends here with zero force.
    if (!(p > 0.0)) return;
    const double a = std::fabs(p) - 1.0;
    double f1 = 0.0, f2 = 0.0;
    if (a < 0.0) {
      // Below 1 the first curve is scaled towards zero: p = 0.5 gives half of curve 1.
      if (curve(1, f1)) F = std::fabs(p) * f1;
    } else if (a >= n - 1) {
      // From n upwards the last curve grows in proportion: with n = 3 and p = 6 the force is twice
      // that of curve 3.
      if (curve(n, f1)) F = std::fabs(p) / n * f1;
    } else {
      // linear blending between neighbouring curves
      const int32_t k = static_cast<int32_t>(std::floor(std::fabs(p))) - 1;
      if (!curve(k + 1, f1)) return;
      // For p = 2.25, a is 1.25 and k is 1, so curves 2 and 3 are blended as 0.75 * f1 + 0.25 *
      // f2. If the upper curve has too few points, the lower one is used alone.
      F = curve(k + 2, f2) ? f1 - (a - k) * (f1 - f2) : f1;
    }
  } else {
    // Halves round to the even number, so 2.5 selects curve 2. The range is tested on the double,
    // before the cast, so huge values and NaN give zero force instead of an undefined conversion.
    const double i = std::nearbyint(p);
    double f1 = 0.0;
    if (i >= 1 && i <= n && curve(static_cast<int32_t>(i), f1)) F = f1;
  }
}

// ---- hysteresis ----

namespace {
// next curve when the argument passes the end of curve i, and its start
constexpr std::array<int32_t, 8> kUp{0, 4, 5, 6, 3, 6, 6, 3};
// Entry 0 is a filler because curves count from 1. Going up, the chain ends at curve 6, which
// points to itself; going down, it ends at curve 1. Curve 7 leads up to 3 and down to 2.
constexpr std::array<int32_t, 8> kDown{0, 1, 1, 4, 1, 2, 5, 2};
}  // namespace

THysterScalarFrc::THysterScalarFrc(TBasicElement* AParent) : TBasicScalarForce(AParent) {
  // Only a finished step moves the accepted curve; trial evaluations within the step change cmode
  // alone.
  fOnSingleStepEnd = [this](TRunData&) { mode = cmode; };
  fOnSimulationStarts = [this](TRunData&) { mode = -1; };
  auto* d = dynamic_cast<TBFrcHysteresis*>(AParent);
  if (!d) return;
  lLoadingType = d->LoadingType;
  for (int32_t i = 0; i < 6; ++i) DataPoints[static_cast<size_t>(i)].SetOrder(d->InterpolationOrder[static_cast<size_t>(i)]);
  // The transition curve takes the interpolation order of curve 5.
  DataPoints[6].SetOrder(d->InterpolationOrder[4]);
  AdjustingX = d->XAdjustment;
}

void THysterScalarFrc::LocalAddToRefreshStringList(TSimBasicElement* Owner) {
  if (auto* d = dynamic_cast<TBFrcHysteresis*>(Parent)) {
    RegisterLawParameter(Owner, d->OriginXValue, &AdjustingLength);
    RegisterLawParameter(Owner, d->OriginYValue, &AdjustingFValue);
  }
}

void THysterScalarFrc::RefreshExpressions(bool) {
  auto* d = dynamic_cast<TBFrcHysteresis*>(Parent);
  if (!d) return;
  for (int32_t i = 1; i <= 6; ++i) {
    std::vector<double> X, Y;
    // A curve whose points cannot be obtained is set to empty data, not left with its former
    // points.
    if (!d->GetNPointArray(i, X, Y)) X.clear(), Y.clear();
    Curve(i).SetDataFromArrays(X, Y);
  }
  if (AdjustingX) AdjustingXValue = AdjustingFValue;
  xStart = 0.0;
}

void THysterScalarFrc::ComputeCurrentYFunction(double s) {
  TArrayFunction &c2 = Curve(2), &c3 = Curve(3);
  double T2 = 0, X2 = 0, T3 = 0, X3 = 0;
  c2.GetXYByS(s, T2, X2);
  c3.GetXYByS(s, T3, X3);
  std::vector<double> T4, X4, T5, X5;
  Curve(4).ComputeArray(T4, X4, 10);
  Curve(5).ComputeArray(T5, X5, 10);
  std::vector<double> T7(10), X7(10);
  // a patch between curve 4 (s = 0) and curve 5 (s = 1) whose ends follow curves 2 and 3
  for (size_t i = 0; i < 10; ++i) {
    const double u = static_cast<double>(i) / 9.0;
    // The blend of curves 4 and 5 is corrected by how far curves 2 and 3 depart from the straight
    // blend of their own ends. If curve 4 starts where curve 2 starts and curve 5 where curve 2
    // ends, the terms cancel at u = 0 and leave T2, so the patch begins on curve 2; likewise it
    // ends on curve 3.
    T7[i] = (T2 - s * c2.LastT() - (1 - s) * c2.FirstT()) * (1 - u) + (T3 - s * c3.LastT() - (1 - s) * c3.FirstT()) * u +
            s * T5[i] + (1 - s) * T4[i];
    X7[i] = (X2 - s * c2.LastX() - (1 - s) * c2.FirstX()) * (1 - u) + (X3 - s * c3.LastX() - (1 - s) * c3.FirstX()) * u +
            s * X5[i] + (1 - s) * X4[i];
  }
  Curve(7).SetDataFromArrays(T7, X7);
}

void THysterScalarFrc::compute(TRunData& run, double& F, double& dFdx, double x, double v, double, double& dFdv) {
  if (run.Laws.AnalysisMode >= 1 && run.Laws.AnalysisMode <= 3) {
    F = dFdx = dFdv = 0.0;
    return;
  }
  dFdv = 0.0;
  double a = x - AdjustingLength;
  bool mirrored = false;
  if (lLoadingType == ltCompression || (lLoadingType == ltSymmetric && a < xStart)) {
    // Reflects the argument about xStart, with the velocity reversed to match: for xStart = 0, a =
    // -3 moving at -1 is treated as 3 moving at +1.
    a = 2.0 * xStart - a;
    v = -v;
    mirrored = true;
  }
  if (mode == -1) mode = 1;
  // Every trial starts from the accepted curve, so repeated evaluations within a step do not
  // advance along the loop by themselves.
  cmode = mode;
  // E3 and E2 record that curve 7 was entered from curve 3 or curve 2. The argument then lies at
  // that end of the patch, and rounding could otherwise throw it straight back to the curve it
  // came from.
  bool E3 = false, E2 = false;
  // the curve that holds the argument; each transition curve is built once
  for (int32_t guard = 0; guard < 64; ++guard) {
    if (Curve(cmode).LastT() < a && !(cmode == 7 && E3)) {
      // Skips curves that end before the argument: from curve 1, an argument beyond curves 1 and 4
      // but within 3 goes 1, 4, 3. Curve 6 stops the walk whatever its end.
      do cmode = kUp[static_cast<size_t>(cmode)];
      while (Curve(cmode).LastT() < a && cmode > 0 && cmode != 6);
    } else if (Curve(cmode).FirstT() > a && !(cmode == 7 && E2)) {
      do cmode = kDown[static_cast<size_t>(cmode)];
      while (Curve(cmode).FirstT() > a && cmode > 0 && cmode != 1);
    }
    // Moving up on curve 2, or down on curve 3, is a reversal. The patch is built through the
    // present point, and the loop runs again to check the argument against the ends of curve 7.
    if (cmode == 2 && v > 0.0 && !E2) {
      ComputeCurrentYFunction(Curve(2).GetS(a));
      cmode = 7;
      E2 = true;
    } else if (cmode == 3 && v < 0.0 && !E3) {
      ComputeCurrentYFunction(Curve(3).GetS(a));
      cmode = 7;
      E3 = true;
    } else {
      break;
    }
  }
  double d2 = 0.0;
  Curve(cmode).Compute(a, TArrayFunction::kValue | TArrayFunction::kFirst, F, dFdx, d2);
  // The force opposes the displacement: a curve value of 5 at a = 3 gives -5 at x = 3 and,
  // mirrored about zero, +5 at x = -3. The slope changes sign in both cases, through the negated
  // force or through the reflected argument.
  if (!mirrored) F = -F;
  dFdx = -dFdx;
}

}  // namespace qw

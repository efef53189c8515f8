/*
 * Keeps an axis range, derives its tick step from the pixels available, and supplies the array,
 * rectangle, logarithm and colour helpers used by graph code. SetMin, SetMax and, on request,
 * SetRanges report to the owner so it can adjust the other axis, while Move and Restore change the
 * range silently. CalcAxisStep leaves the axis itself alone but rewrites the range, scale and
 * automatic flag passed to it.
 */
#include "results/graphs/graph_axis.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qw {

// Under the default rounding mode 2.5 gives 2 and 3.5 gives 4. NaN gives 0, and values beyond
// int32 are clamped because casting them would be undefined.
int32_t GraphRound(double v) {
  if (!std::isfinite(v)) return v > 0 ? std::numeric_limits<int32_t>::max()
                                      : (v < 0 ? std::numeric_limits<int32_t>::min() : 0);
  v = std::nearbyint(v);
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

TGraphAxis::TGraphAxis(TAxisOwner* AGraphWindow) : fGraphWindow(AGraphWindow) {}

void TGraphAxis::NotifyOther() {
  if (fGraphWindow)
    fGraphWindow->CalcAxisBoundaries(Orientation == orHorizontal ? orVertical : orHorizontal);
}

// A value not above the minimum, or NaN, is ignored. To go from 0..1 to 5..6 the maximum must be
// set first, as SetMin(5) is refused while the maximum is 1.
void TGraphAxis::SetMax(double Value) {
  if (!(fMin < Value)) return;
  fMax = Value;
  NotifyOther();
}

void TGraphAxis::SetMin(double Value) {
  if (!(fMax > Value)) return;
  fMin = Value;
  NotifyOther();
}

void TGraphAxis::Move(double aDelta) {
  fMin += aDelta;
  fMax += aDelta;
}

void TGraphAxis::Save() {
  fTMin = fMin;
  fTMax = fMax;
  fWasTMinMax = true;
}

// The saved range stays valid, so it can be restored repeatedly; a later Save overwrites it.
void TGraphAxis::Restore() {
  if (!fWasTMinMax) return;
  fMin = fTMin;
  fMax = fTMax;
}

void TGraphAxis::SetRanges(double CMin, double CMax, bool UpdateAxisBoundaries) {
  if (CMin != CMax) {
    fMin = std::min(CMin, CMax);
    fMax = std::max(CMin, CMax);
  } else {
    // same width, centred on the value
    double half = (fMax - fMin) / 2;
    // For example, 0..10 set to the single value 20 becomes 15..25.
    fMin = CMin - half;
    fMax = CMin + half;
  }
  if (UpdateAxisBoundaries) NotifyOther();
}

// Example: range 50 on 500 pixels normalises to 5 with Power 1, N is 50 and P is 10, so Multiplier
// is 5 and the step is 10 * 5 * 0.1 * 2 = 10.
bool TGraphAxis::CalcAxisStep(bool& AutoStep, int32_t Pixels, double ManualStep, double& Range,
                              double& Scale, TAxisStep& Result) const {
  if (std::isnan(Range) || std::isnan(Scale) || std::isinf(Range)) return false;
  // an empty or inverted range has no step: the normalisation below would
  // never end (it did so at range 0)
  if (!(Range > 0)) return false;
  Result.Exponent = 0;
  Result.Power = 0;
  if (LogarithmicScale) {
    // two decades
    Result.Multiplier = 10;
    Result.Step = AutoStep || ManualStep <= 0 ? 2.0 : ManualStep;
    return true;
  }
  double M = std::max(std::fabs(fMin), std::fabs(fMax));
  // A manual step that is not positive or would cut the range into more than 200 parts is dropped,
  // and the caller sees AutoStep turned on. Range 100 with step 0.1 would need 1000 parts.
  if (!AutoStep && (!(ManualStep > 0) || Range / ManualStep > 200)) AutoStep = true;
  if (M > 0 && std::isfinite(M)) Result.Exponent = GraphRound(std::log10(M));

  // normalise the range to 0.3 .. 10, the scale alongside
  double V = Range;
  if (V >= 10) {
    while (V >= 10) {
      V *= 0.1;
      Scale *= 10;
      Result.Power++;
    }
  } else if (V < 0.3) {
    // Values from 0.3 up to 1 stay as they are, but smaller ones are raised to at least 1: 0.2
    // becomes 2 with Power -1.
    while (V < 1) {
      V *= 10;
      Scale *= 0.1;
      Result.Power--;
    }
  }
  Range = V;

  // tenths of a unit in the range, pixels per tenth
  int32_t N = GraphRound(V * 10);
  if (N < 1) N = 1;
  int32_t P = Pixels / N;
  // The fewer pixels a tenth has, the more tenths go into a step. P is whole, so 2 * P > 3 catches
  // 2 and 3.
  if (P > 30)
    Result.Multiplier = 1;
  else if (P > 15)
    Result.Multiplier = 2;
  else if (P > 6)
    Result.Multiplier = 5;
  else if (P > 3)
    Result.Multiplier = 10;
  else if (2 * P > 3)
    Result.Multiplier = 20;
  else
    Result.Multiplier = N;

  if (!AutoStep)
    Result.Step = ManualStep;
  else
    Result.Step = std::pow(10.0, Result.Power) * Result.Multiplier * 0.1 * 2;
  if (std::isnan(Result.Step)) Result.Step = 0.1;
  return true;
}

// An empty or null array gives 0, which looks the same as a real minimum of 0. A NaN in first
// place stays the result, since no comparison with it succeeds.
float MinOfSingleArray(const TSingleArray* A) {
  if (IsEmptySingleArray(A)) return 0;
  float r = (*A)[0];
  for (float v : *A)
    if (v < r) r = v;
  return r;
}

float MaxOfSingleArray(const TSingleArray* A) {
  if (IsEmptySingleArray(A)) return 0;
  float r = (*A)[0];
  for (float v : *A)
    if (v > r) r = v;
  return r;
}

bool IsEmptySingleArray(const TSingleArray* A) { return !A || A->empty(); }

void SelectPairsInRange(const TSingleArray* X, const TSingleArray* Y, TSingleArray& OutX,
                        TSingleArray& OutY, double Lo, double Hi) {
  // The outputs are cleared before the inputs are read, so they must not be the same arrays.
  OutX.clear();
  OutY.clear();
  if (IsEmptySingleArray(X) || IsEmptySingleArray(Y) || X->size() != Y->size()) return;
  for (size_t i = 0; i < X->size(); i++)
    if (Lo <= (*X)[i] && (*X)[i] <= Hi) {
      OutX.push_back((*X)[i]);
      OutY.push_back((*Y)[i]);
    }
}

bool PointInRect(TGraphPoint P, const TGraphRect& R) {
  return R.Left <= P.X && P.X <= R.Right && R.Top <= P.Y && P.Y <= R.Bottom;
}

bool RectInRect(const TGraphRect& A, const TGraphRect& B) {
  return PointInRect({A.Left, A.Top}, B) && PointInRect({A.Right, A.Top}, B) &&
         PointInRect({A.Left, A.Bottom}, B) && PointInRect({A.Right, A.Bottom}, B);
}

// The floor meets the logarithm at 1e-10; zero, negative values and NaN all give -10.
double SafeLog10(double X) { return X > 1e-10 ? std::log10(X) : -10.0; }

// The position in this table is the image index, and NextCurveColor also refers to it by position,
// so the order must stay.
const TGraphColor StandardColors[16] = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080,
    0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};

bool IsStandardColor(TGraphColor C) {
  return std::find(std::begin(StandardColors), std::end(StandardColors), C) !=
         std::end(StandardColors);
}

int32_t ColorToImageIndex(TGraphColor C) {
  for (int32_t i = 0; i < 16; i++)
    if (StandardColors[i] == C) return i;
  return 0;
}

// White is not in the cycle, so it gives black, as does a colour outside the table; aqua wraps
// round to black.
TGraphColor NextCurveColor(TGraphColor C) {
  // black green purple blue red teal maroon navy gray fuchsia silver lime olive yellow aqua
  static const int32_t order[] = {0, 2, 5, 12, 9, 6, 1, 4, 7, 13, 8, 10, 3, 11, 14};
  const int32_t n = sizeof(order) / sizeof(order[0]);
  for (int32_t i = 0; i < n; i++)
    if (StandardColors[order[i]] == C) return StandardColors[order[(i + 1) % n]];
  return 0x000000;
}

void SwapValues(int32_t& A, int32_t& B) { std::swap(A, B); }

}  // namespace qw

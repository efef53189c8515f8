/*
 * Stores curve points in the curve's own arrays or in arrays lent to it, and tells the owning
 * window about changes, added points and destruction. Also formats values for text export,
 * interpolates y between points, and merges the finite values of several curves into one data
 * range for the full view.
 */
#include "results/graphs/graph_curve.h"

#include <cmath>
#include <cstdio>

namespace qw {

std::string FormatGraphFloat(double v, TFloatFormat Format, int32_t Precision, int32_t Digits) {
  char buf[64];
  switch (Format) {
    // The E format counts digits after the point, so one is taken off: 1500 at precision 3 gives
    // 1.50E+03.
    case ffExponent: std::snprintf(buf, sizeof buf, "%.*E", std::max(0, Precision - 1), v); break;
    case ffFixed:
    case ffNumber: std::snprintf(buf, sizeof buf, "%.*f", std::max(0, Digits), v); break;
    default: std::snprintf(buf, sizeof buf, "%.*G", std::max(1, Precision), v); break;
  }
  return buf;
}

TGraphCurve::TGraphCurve() : fXArrayPtr(&XArray), fYArrayPtr(&YArray) {}

// The window is called here, so it must still exist or have been detached with SetWindow(nullptr).
TGraphCurve::~TGraphCurve() {
  if (fWindow) fWindow->CurveDestroyed(this);
}

void TGraphCurve::Changed() {
  if (fWindow) fWindow->CurveChanged(this);
}

void TGraphCurve::SetColor(TGraphColor C) {
  if (!IsStandardColor(C)) return;
  fColor = C;
  Changed();
}

void TGraphCurve::SetWidth(int32_t W) {
  fWidth = W;
  Changed();
}

void TGraphCurve::SetVisible(bool V) {
  fVisible = V;
  Changed();
}

// An empty x array stays empty, so a curve without its own abscissa does not gain one. The window
// is not told.
void TGraphCurve::SetLength(int32_t N) {
  if (N < 0) return;
  fYArrayPtr->resize(N);
  if (!fXArrayPtr->empty()) fXArrayPtr->resize(N);
}

int32_t TGraphCurve::LineWidth() const {
  if (fSelected && fWindow) return fWindow->SelectedCurveWidth(this);
  return fLineWidth;
}

TCurveStyle TGraphCurve::Style() {
  TCurveStyle s = csStatic;
  if (OnGetStyle) OnGetStyle(this, s);
  return s;
}

void TGraphCurve::AddPoint(double X, double Y) {
  fXArrayPtr->push_back(static_cast<float>(X));
  fYArrayPtr->push_back(static_cast<float>(Y));
  fNewPointsWasAdded = true;
  if (fWindow) fWindow->CurvePointAdded(this);
}

// The x array sets the number of lines; points without a y value are written as x alone.
void TGraphCurve::AddValuesAsText(std::vector<std::string>* Lines, TFloatFormat Format,
                                  int32_t Precision, int32_t Digits) const {
  if (!Lines || fXArrayPtr->empty()) return;
  const auto& x = *fXArrayPtr;
  const auto& y = *fYArrayPtr;
  for (size_t i = 0; i < x.size(); i++) {
    if (!y.empty() && i < y.size())
      Lines->push_back(FormatGraphFloat(x[i], Format, Precision, Digits) + " " +
                       FormatGraphFloat(y[i], Format, Precision, Digits));
    else
      Lines->push_back(FormatGraphFloat(x[i], Format, Precision, Digits));
  }
}

bool TGraphCurve::GetYByX(double X, double) const {
  for (float v : *fXArrayPtr)
    if (v == X) return true;
  return false;
}

// Needs x in ascending order. Outside the range the end value is returned; between (0, 0) and (2,
// 10), X = 0.5 gives 2.5.
bool TGraphCurve::CalcYByX(double X, double& Y) const {
  const auto& x = *fXArrayPtr;
  const auto& y = *fYArrayPtr;
  size_t n = std::min(x.size(), y.size());
  if (n == 0) return false;
  if (X <= x[0]) {
    Y = y[0];
    return true;
  }
  if (X >= x[n - 1]) {
    Y = y[n - 1];
    return true;
  }
  size_t i = 1;
  while (i < n && x[i] < X) i++;
  if (x[i] == x[i - 1])
    Y = y[i];
  else
    Y = y[i - 1] + (y[i] - y[i - 1]) * (X - x[i - 1]) / (x[i] - x[i - 1]);
  return true;
}

static void Widen(const TSingleArray* A, double& lo, double& hi, bool& set) {
  if (!A) return;
  for (float v : *A) {
    if (!std::isfinite(v)) continue;
    if (v < lo) lo = v;
    if (v > hi) hi = v;
    set = true;
  }
}

TFullView GetCurvesFullView(const std::vector<TGraphCurve*>& Curves, const TGraphCurve* Abscissa,
                            bool LogX, bool LogY) {
  TFullView r;
  bool hasAbscissa = Abscissa && !Abscissa->YArrayPtr()->empty();
  for (TGraphCurve* c : Curves) {
    // The abscissa curve's y values are the x data of the others, so they widen the x range even
    // if that curve is hidden.
    if (c == Abscissa) {
      Widen(c->YArrayPtr(), r.MinX, r.MaxX, r.SetX);
      continue;
    }
    if (!c->Visible() || !c->InFullView) continue;
    Widen(c->YArrayPtr(), r.MinY, r.MaxY, r.SetY);
    // Static curves keep their own x values even when an abscissa curve has data.
    if (!hasAbscissa || c->Style() == csStatic) Widen(c->XArrayPtr(), r.MinX, r.MaxX, r.SetX);
  }
  // A flat range is stretched to zero: 5..5 becomes 0..5 and -3..-3 becomes -3..0. This precedes
  // the logarithms, so a constant 100 ends as -10..2.
  if (r.SetY && r.MinY == r.MaxY) {
    if (r.MinY > 0)
      r.MinY = 0;
    else
      r.MaxY = 0;
  }
  auto logs = [](double& lo, double& hi) {
    if (hi > 0) hi = std::log10(hi);
    lo = lo > 1e-10 ? std::log10(lo) : -10;
  };
  if (LogX && r.SetX) logs(r.MinX, r.MaxX);
  if (LogY && r.SetY) logs(r.MinY, r.MaxY);
  return r;
}

}  // namespace qw

/*
 * Fits cubics to the vertices of a contour and evaluates them by parameter or by x. Evaluation
 * calls EnsureFresh before it reads coefficients; a recalculation finds the run around the
 * segment, clears NeedRefresh on the whole run, solves it once and writes coefficients and
 * parameter limits into each segment of it. The explicit form needs one spline y(x), the
 * parametric form two splines x(t) and y(t) over shared chord-length knots. The B-spline has
 * closed formulas and borrows the parametric solution only for a run of one segment. Derivatives
 * of all three kinds end in Horner.
 */
#include "foundation/contours/spline_segments.h"

#include <cmath>
#include <vector>

#include "foundation/contours/contour.h"
#include "foundation/contours/contour_util.h"
#include "foundation/cubic_spline.h"
#include "foundation/plane_geometry.h"
#include "foundation/roots.h"

namespace qw {

using contour_detail::IsLine;
using contour_detail::TWorkVector;

namespace {

using TCoeffs = std::array<double, 4>;

// the cubic of every interval of a spline as four coefficients
std::vector<TCoeffs> SplineIntervals(TCubicSpline& S, int32_t Intervals) {
  VectRPtr c0, c1, c2, c3;
  // These vectors belong to S, so the numbers are copied out here; callers may then let the spline
  // go out of scope.
  S.GetCoeffs(c0, c1, c2, c3);
  std::vector<TCoeffs> r(static_cast<size_t>(Intervals));
  for (int32_t j = 1; j <= Intervals && j <= c0.Size(); ++j)
    r[static_cast<size_t>(j - 1)] = {c0(j), c1(j), c2(j), c3(j)};
  return r;
}

// unit direction of a neighbouring segment at its start or end
bool NeighbourTangent(TCurve* Seg, bool AtEnd, double& TX, double& TY) {
  TX = TY = 0;
  if (!Seg) return false;
  if (IsLine(Seg)) {
    // its direction (a line's derivative at a joint is a mean with the next)
    const TCurve* p = Seg->P1();
    TX = Seg->FX - p->FX;
    TY = Seg->FY - p->FY;
  } else {
    // A curved neighbour lies outside the run being solved and may be stale; its limits s1 and s2
    // are read as parameters on the next line, so it has to be solved first.
    if (Seg->NeedRefresh) Seg->Recalculate();
    if (!Seg->GetDerivation(1, AtEnd ? Seg->s2 : Seg->s1, TX, TY)) return false;
  }
  // A neighbour of zero length has no direction; the false result makes the caller leave that end
  // free.
  const double len = Normalise2(TX, TY);
  return len > 0 && std::isfinite(len);
}

// slope dy/dx of a line segment (0 for a vertical one)
double LineSlope(const TCurve* Line) {
  const TCurve* p = Line->P1();
  const double dx = Line->FX - p->FX;
  return dx == 0 ? 0 : (Line->FY - p->FY) / dx;
}

// the parametric run solution: chord-length knots t and the intervals of x(t)
// and y(t) in powers of t
struct TParamRun {
  std::vector<double> t;
  std::vector<TCoeffs> cx, cy;
};

// Segment i runs from vertex i - 1 to vertex i, so a run needs one knot more than it has segments.
// First = 3 and Last = 5 give nk = 4, with the knots at vertices 2 to 5. Callers clear NeedRefresh
// on the run beforehand, because asking a neighbour for its tangent can start that neighbour's own
// recalculation.
TParamRun SolveParametricRun(TCustomContinuum* C, int32_t First, int32_t Last) {
  const int32_t n = C->Count();
  const int32_t nk = Last - First + 2;
  TWorkVector kt(nk), kx(nk), ky(nk);
  TParamRun r;
  r.t.resize(static_cast<size_t>(nk));
  for (int32_t i = 1; i <= nk; ++i) {
    const TCurve* v = C->GetCurve(First - 2 + i);
    kx(i) = v->FX;
    ky(i) = v->FY;
    // The knots start at 0 for every run; TSpline2 adds its offset along the contour later. Two
    // coinciding vertices give a zero step, for which TCubicSpline does not solve its system.
    kt(i) = i == 1 ? 0 : kt(i - 1) + std::hypot(kx(i) - kx(i - 1), ky(i) - ky(i - 1));
    r.t[static_cast<size_t>(i - 1)] = kt(i);
  }

  // end conditions: a unit tangent (kind 1) or a free end (kind 2, value 0)
  int32_t k1 = 2, k2 = 2;
  double sx = 0, sy = 0, ex = 0, ey = 0;
  // The run covers every segment of a closed contour, so both of its ends meet at the closing
  // vertex and need one common tangent.
  const bool wholeClosed = C->FClosed && First == 1 && Last == n - 1;
  TCurve* before = nullptr;
  if (First > 1)
    before = C->GetCurve(First - 1);
  else if (C->FClosed && Last != n - 1 && IsLine(C->GetCurve(n - 1)))
    before = C->GetCurve(n - 1);  // across the closing vertex
  // Vertex First - 1 is where the run starts, and its FSmooth decides whether the tangent is taken
  // over. Otherwise k1 stays 2 with the value 0, a zero second derivative.
  if (before && C->GetCurve(First - 1)->FSmooth && NeighbourTangent(before, true, sx, sy)) k1 = 1;
  if (Last == n - 1) {
    if (!C->FClosed || !C->GetCurve(n - 1)->FSmooth) {
      k2 = 2;
    } else if (wholeClosed) {
      k1 = k2 = 2;
      // The common tangent is the direction from vertex n - 2 to vertex 1, the two neighbours of
      // the closing vertex. On a square with vertices (0,0), (1,0), (1,1), (0,1), (0,0) it is
      // (1,0) - (0,1) = (1,-1), scaled to unit length. With n = 3 both are the same vertex, the
      // length is 0 and the ends stay free.
      if (n >= 3) {
        // periodic in direction: across the closing vertex
        double dx = C->GetCurve(1)->FX - C->GetCurve(n - 2)->FX;
        double dy = C->GetCurve(1)->FY - C->GetCurve(n - 2)->FY;
        if (Normalise2(dx, dy) > 0) {
          k1 = k2 = 1;
          sx = ex = dx;
          sy = ey = dy;
        }
      }
    } else if (NeighbourTangent(C->GetCurve(1), false, ex, ey)) {
      k2 = 1;
    }
  } else if (C->GetCurve(Last)->FSmooth && NeighbourTangent(C->GetCurve(Last + 1), false, ex, ey)) {
    k2 = 1;
  }

  // k1 and k2 serve directly as the order of the derivative prescribed at the end. Both splines
  // must get the same knots and kinds, since x and y are later evaluated at one parameter.
  // Components of a unit tangent fit as slopes because the parameter is a length.
  TCubicSpline spx(nk, kt.v, kx.v, 0, 0, k1, CubSplAtFirstKnot, k1 == 1 ? sx : 0, k2,
                   CubSplAtLastKnot, k2 == 1 ? ex : 0);
  TCubicSpline spy(nk, kt.v, ky.v, 0, 0, k1, CubSplAtFirstKnot, k1 == 1 ? sy : 0, k2,
                   CubSplAtLastKnot, k2 == 1 ? ey : 0);
  r.cx = SplineIntervals(spx, nk - 1);
  r.cy = SplineIntervals(spy, nk - 1);
  return r;
}

// Gives the derivative of the given order of a[0] + a[1]*U + a[2]*U^2 + a[3]*U^3. For a = {1, 2,
// 3, 4} and U = 2 the orders 0, 1 and 2 give 49, 62 and 54; above order 3 a cubic has only zero
// derivatives.
void Horner(const TCoeffs& a, int32_t Order, double U, double& V) {
  switch (Order) {
    case 0:
      V = a[0] + U * (a[1] + U * (a[2] + U * a[3]));
      break;
    case 1:
      V = a[1] + U * (2 * a[2] + 3 * a[3] * U);
      break;
    case 2:
      V = 2 * a[2] + 6 * a[3] * U;
      break;
    case 3:
      V = 6 * a[3];
      break;
    default:
      V = 0;
      break;
  }
}

}  // namespace

// ---- TSpline1 ----

bool TSpline1::GetDerivation(int32_t Order, double T, double& DX, double& DY) {
  DX = DY = 0;
  if (!IsSegment() || Order < 0) return false;
  EnsureFresh();
  // The parameter is x itself, so dx/dT is 1 and the higher ones are 0; DY is therefore already
  // the derivative with respect to x.
  DX = Order == 0 ? T : (Order == 1 ? 1 : 0);
  Horner(cfs, Order, T, DY);
  return true;
}

double TSpline1::ValueAt(int32_t Order, double& Param, double X) {
  EnsureFresh();
  Param = (s2 - s1) / 2;
  double dx = 0, dy = 0;
  GetDerivation(Order, X, dx, dy);
  return dy;
}

// Solves y over x for the whole run, whichever of its segments was asked. The x values of the
// vertices are the knots and have to ascend along the run, as TCubicSpline expects.
void TSpline1::Recalculate() {
  if (!IsSegment()) {
    NeedRefresh = false;
    return;
  }
  TCustomContinuum* c = FContinuum;
  const int32_t n = c->Count();
  int32_t first, last;
  FindRun(first, last);
  for (int32_t i = first; i <= last; ++i) c->GetCurve(i)->NeedRefresh = false;
  const int32_t nk = last - first + 2;
  TWorkVector kx(nk), ky(nk);
  for (int32_t i = 1; i <= nk; ++i) {
    kx(i) = c->GetCurve(first - 2 + i)->FX;
    ky(i) = c->GetCurve(first - 2 + i)->FY;
  }
  // the slopes of smoothly joined lines, else free ends
  int32_t k1 = 2, k2 = 2;
  double v1 = 0, v2 = 0;
  // Only a line inside the vertex sequence passes on its slope; unlike in SolveParametricRun, a
  // closed contour is not followed across its closing vertex, and curved neighbours leave the end
  // free.
  if (first >= 2 && IsLine(c->GetCurve(first - 1)) && c->GetCurve(first - 1)->FSmooth) {
    k1 = 1;
    v1 = LineSlope(c->GetCurve(first - 1));
  }
  if (last + 1 <= n - 1 && IsLine(c->GetCurve(last + 1)) && c->GetCurve(last)->FSmooth) {
    k2 = 1;
    v2 = LineSlope(c->GetCurve(last + 1));
  }
  TCubicSpline sp(nk, kx.v, ky.v, 0, 0, k1, CubSplAtFirstKnot, v1, k2, CubSplAtLastKnot, v2);
  const std::vector<TCoeffs> intervals = SplineIntervals(sp, nk - 1);
  for (int32_t j = 1; j < nk; ++j) {
    // The cast relies on FindRun returning segments of this one class only. Interval j lies
    // between vertices first - 2 + j and first - 1 + j and belongs to the segment that ends at the
    // latter.
    auto* s = static_cast<TSpline1*>(c->GetCurve(first - 1 + j));
    s->cfs = intervals[static_cast<size_t>(j - 1)];
    s->s1 = kx(j);
    s->s2 = kx(j + 1);
    s->NeedRefresh = false;
  }
}

void TSpline1::SectionParams(double& A, double& Mx, double& My, double& Ixx, double& Iyy,
                             double& Ixy) {
  if (!IsSegment()) {
    TCurve::SectionParams(A, Mx, My, Ixx, Iyy, Ixy);
    return;
  }
  CurveSectionParams(1, A, Mx, My, Ixx, Iyy, Ixy);
}

// ---- TSpline2 ----

void TSpline2::EvalPolynomial(int32_t Order, double U, double& DX, double& DY) const {
  Horner(cfsx, Order, U, DX);
  Horner(cfsy, Order, U, DY);
}

bool TSpline2::GetDerivation(int32_t Order, double T, double& DX, double& DY) {
  DX = DY = 0;
  if (!IsSegment() || Order < 0) return false;
  EnsureFresh();
  // T counts along the contour while the coefficients count from the start of the run; DeltaS is
  // the difference.
  EvalPolynomial(Order, T - DeltaS, DX, DY);
  return true;
}

void TSpline2::Recalculate() {
  if (!IsSegment()) {
    NeedRefresh = false;
    return;
  }
  TCustomContinuum* c = FContinuum;
  int32_t first, last;
  FindRun(first, last);
  // marked first: a neighbour asked for its tangent does not come back here
  for (int32_t i = first; i <= last; ++i) c->GetCurve(i)->NeedRefresh = false;
  const TParamRun run = SolveParametricRun(c, first, last);
  // The parameter continues where the segment before the run ends. With S0 = 10 and knots 0, 3, 7
  // the segments get the ranges 10..13 and 13..17, and T = 14 is evaluated at u = 4, inside the
  // second interval.
  const double S0 = c->GetCurve(first - 1)->s2;
  for (int32_t j = 0; j < last - first + 1; ++j) {
    auto* s = static_cast<TSpline2*>(c->GetCurve(first + j));
    s->cfsx = run.cx[static_cast<size_t>(j)];
    s->cfsy = run.cy[static_cast<size_t>(j)];
    s->s1 = run.t[static_cast<size_t>(j)] + S0;
    s->s2 = run.t[static_cast<size_t>(j + 1)] + S0;
    s->DeltaS = S0;
    s->NeedRefresh = false;
  }
}

double TSpline2::ValueAt(int32_t Order, double& Param, double X) {
  EnsureFresh();
  Param = s1;
  const double len = s2 - s1;
  const double x1 = P1()->FX;
  // the linear guess of the parameter
  const double guess = FX != x1 ? s1 + (X - x1) * len / (FX - x1) : (s1 + s2) / 2;
  double T;
  bool iterated = false;
  // Without square and cubic terms x(u) can be inverted directly. A constant x has no inverse, so
  // the start of the segment is taken.
  if (cfsx[3] == 0 && cfsx[2] == 0) {
    // x linear in u: closed form
    T = cfsx[1] != 0 ? DeltaS + (X - cfsx[0]) / cfsx[1] : s1;
  } else {
    auto f = [&](long double t) -> long double {
      double x, y;
      GetDerivation(0, static_cast<double>(t), x, y);
      return x - X;
    };
    auto df = [&](long double t) -> long double {
      double x, y;
      GetDerivation(1, static_cast<double>(t), x, y);
      return x;
    };
    // Newton may leave the segment, hence the check that follows. With s1 = 10 and s2 = 14, T = 17
    // is 1.75 lengths from the start and is kept, while T = 19 is 2.25 lengths away and is
    // replaced by the guess.
    T = static_cast<double>(NewtonSolve(f, df, len * 1e-6, guess));
    iterated = true;
  }
  // a root far outside the segment (more than twice its length from its
  // start) gives way to the linear guess
  if (!IsBetween(T, s1, s2) && !(len != 0 && std::fabs((T - s1) / len) <= 2)) T = guess;
  // Param receives only an iterated solution; after the closed form it keeps s1.
  if (iterated) Param = T;
  double x, y, dx, dy, ddx, ddy;
  GetDerivation(0, T, x, y);
  GetDerivation(1, T, dx, dy);
  GetDerivation(2, T, ddx, ddy);
  switch (Order) {
    case 0:
      return y;
    case 1:
      // Slope by the chain rule; a vertical tangent, where dy/dx does not exist, is reported as 0.
      return dx == 0 ? 0 : dy / dx;
    case 2:
      // Second derivative with respect to x, not to the parameter. For x = 2u and y = 4u^2, that
      // is y = x^2, it gives (8 * 2 - 0) / 8 = 2.
      return dx == 0 ? 0 : (ddy * dx - dy * ddx) / (dx * dx * dx);
    default:
      return 0;
  }
}

// T must have room for five values. The ends of the segment are not added as candidates, so the
// count can be 0.
int32_t TSpline2::DistanceStationaryParams(double PX, double PY, double* T) {
  if (!IsSegment()) return 0;
  EnsureFresh();
  // stationary points of the squared distance: a quintic in u
  const long double ax0 = cfsx[0] - PX, ax1 = cfsx[1], ax2 = cfsx[2], ax3 = cfsx[3];
  const long double ay0 = cfsy[0] - PY, ay1 = cfsy[1], ay2 = cfsy[2], ay3 = cfsy[3];
  long double r[5] = {};
  // The polynomial is x*x' + y*y' with the point moved to the origin, half the derivative of the
  // squared distance. For x = u, y = 0 and the point (3, 5) only u - 3 remains, with the root u =
  // 3.
  const int32_t n = SolveQuintic(
      r[0], r[1], r[2], r[3], r[4], 3 * (ax3 * ax3 + ay3 * ay3), 5 * (ax3 * ax2 + ay3 * ay2),
      2 * ax2 * ax2 + 4 * ax1 * ax3 + 2 * ay2 * ay2 + 4 * ay1 * ay3,
      3 * ax1 * ax2 + 3 * ax0 * ax3 + 3 * ay1 * ay2 + 3 * ay0 * ay3,
      ax1 * ax1 + 2 * ax0 * ax2 + ay1 * ay1 + 2 * ay0 * ay2, ax0 * ax1 + ay0 * ay1);
  int32_t found = 0;
  for (int32_t k = 0; k < n && k < 5; ++k) {
    if (!std::isfinite(r[k])) continue;
    const double t = static_cast<double>(r[k]) + DeltaS;
    if (IsBetween(t, s1, s2)) T[found++] = t;
  }
  return found;
}

// Takes the nearest of the stationary points. If none lies on the segment it returns false and
// leaves X, Y and Param as they were, even where an end would be the nearest point.
bool TSpline2::ProjectPoint(double& X, double& Y, double& Param, double PX, double PY) {
  double ts[5];
  const int32_t n = DistanceStationaryParams(PX, PY, ts);
  double best = 1e300;
  bool found = false;
  for (int32_t k = 0; k < n; ++k) {
    const double T = ts[k];
    double x, y;
    GetDerivation(0, T, x, y);
    const double d = std::hypot(x - PX, y - PY);
    if (d < best) {
      best = d;
      X = x;
      Y = y;
      Param = T;
      found = true;
    }
  }
  return found;
}

void TSpline2::SectionParams(double& A, double& Mx, double& My, double& Ixx, double& Iyy,
                             double& Ixy) {
  if (!IsSegment()) {
    TCurve::SectionParams(A, Mx, My, Ixx, Iyy, Ixy);
    return;
  }
  CurveSectionParams(1, A, Mx, My, Ixx, Iyy, Ixy);
}

// ---- TBSpline ----

bool TBSpline::GetDerivation(int32_t Order, double T, double& DX, double& DY) {
  DX = DY = 0;
  if (!IsSegment() || Order < 0) return false;
  EnsureFresh();
  // A range of zero width counts as 1 to avoid the division by zero.
  const double h = s2 - s1 != 0 ? s2 - s1 : 1;
  EvalPolynomial(Order, (T - s1) / h - DeltaS, DX, DY);
  if (Order >= 1) {
    // Each differentiation by T instead of u brings one factor 1/h, so h = 2 divides a second
    // derivative by 4. The inherited DistanceStationaryParams takes T as u + DeltaS, which agrees
    // with this mapping only while the range is 0..1, as Recalculate sets it.
    const double d = std::pow(h, Order);
    DX /= d;
    DY /= d;
  }
  return true;
}

void TBSpline::Recalculate() {
  if (!IsSegment()) {
    NeedRefresh = false;
    return;
  }
  TCustomContinuum* c = FContinuum;
  const int32_t n = c->Count();
  int32_t first, last;
  FindRun(first, last);
  for (int32_t i = first; i <= last; ++i) c->GetCurve(i)->NeedRefresh = false;
  const int32_t nk = last - first + 2;  // control points P_1..P_nk
  auto seg = [&](int32_t j) { return static_cast<TBSpline*>(c->GetCurve(first - 1 + j)); };
  auto P = [&](int32_t i) { return c->GetCurve(first - 2 + i); };

  // The general formulas need at least four control points, so runs with two and three are handled
  // separately.
  if (nk < 3) {
    // one segment: the parametric interpolating cubic, over u = t/L
    const TParamRun run = SolveParametricRun(c, first, last);
    const double L = run.t[1];
    TBSpline* s = seg(1);
    // Both control points coincide: the segment becomes a constant point, and the powers of L are
    // not needed.
    if (L == 0) {
      s->cfsx = {P(1)->FX, 0, 0, 0};
      s->cfsy = {P(1)->FY, 0, 0, 0};
    } else {
      for (int32_t k = 0; k < 4; ++k) {
        // Putting t = L*u into the cubic multiplies coefficient k by L^k. With L = 2, x = t
        // becomes x = 2u, and u = 0.5 still gives x = 1.
        const double Lk = std::pow(L, k);
        s->cfsx[static_cast<size_t>(k)] = run.cx[0][static_cast<size_t>(k)] * Lk;
        s->cfsy[static_cast<size_t>(k)] = run.cy[0][static_cast<size_t>(k)] * Lk;
      }
    }
  } else if (nk == 3) {
    // tangents of smoothly joined lines
    double tsx = 0, tsy = 0, tex = 0, tey = 0;
    bool hasS = false, hasE = false;
    if (first >= 2 && IsLine(c->GetCurve(first - 1)) && c->GetCurve(first - 1)->FSmooth) {
      const TCurve* l = c->GetCurve(first - 1);
      tsx = l->FX - l->P1()->FX;
      tsy = l->FY - l->P1()->FY;
      hasS = Normalise2(tsx, tsy) > 0;
    }
    if (last + 1 <= n - 1 && IsLine(c->GetCurve(last + 1)) && c->GetCurve(last)->FSmooth) {
      const TCurve* l = c->GetCurve(last + 1);
      tex = l->FX - l->P1()->FX;
      tey = l->FY - l->P1()->FY;
      hasE = Normalise2(tex, tey) > 0;
    }
    // the two segments of one coordinate
    auto table = [&](double p1, double p2, double p3, double ts, double te, TCoeffs& a,
                     TCoeffs& b) {
      // In all four cases the curve starts at p1, ends at p3 and joins its halves at (p1 + 4*p2 +
      // p3) / 6. An end with a tangent has ts or te as its derivative by u; a free end has a zero
      // second derivative.
      if (hasS && hasE) {
        a = {p1, ts, (-7 * p1 + 8 * p2 - p3 - 7 * ts + te) / 4,
             (11 * p1 - 16 * p2 + 5 * p3 + 9 * ts - 3 * te) / 12};
        b = {(p1 + 4 * p2 + p3) / 6, (-3 * p1 + 3 * p3 - ts - te) / 4,
             (2 * p1 - 4 * p2 + 2 * p3 + ts - te) / 2,
             (-5 * p1 + 16 * p2 - 11 * p3 - 3 * ts + 9 * te) / 12};
      } else if (hasS) {
        a = {p1, ts, (-12 * p1 + 12 * p2 - 12 * ts) / 7,
             (37 * p1 - 44 * p2 + 7 * p3 + 30 * ts) / 42};
        b = {(p1 + 4 * p2 + p3) / 6, (-11 * p1 + 4 * p2 + 7 * p3 - 4 * ts) / 14,
             (13 * p1 - 20 * p2 + 7 * p3 + 6 * ts) / 14,
             (-13 * p1 + 20 * p2 - 7 * p3 - 6 * ts) / 42};
      } else if (hasE) {
        a = {p1, (-7 * p1 + 8 * p2 - p3 + te) / 7, 0, (7 * p1 - 20 * p2 + 13 * p3 - 6 * te) / 42};
        b = {(p1 + 4 * p2 + p3) / 6, (-7 * p1 - 4 * p2 + 11 * p3 - 4 * te) / 14,
             (7 * p1 - 20 * p2 + 13 * p3 - 6 * te) / 14,
             (-7 * p1 + 44 * p2 - 37 * p3 + 30 * te) / 42};
      } else {
        // For p1 = 0, p2 = 3, p3 = 0 this gives a = {0, 3, 0, -1} and b = {2, 0, -3, 1}: a reaches
        // 2 at u = 1, where b starts, and b ends at 0.
        a = {p1, p2 - p1, 0, (p1 - 2 * p2 + p3) / 6};
        b = {(p1 + 4 * p2 + p3) / 6, (p3 - p1) / 2, (p1 - 2 * p2 + p3) / 2,
             (-p1 + 2 * p2 - p3) / 6};
      }
    };
    table(P(1)->FX, P(2)->FX, P(3)->FX, tsx, tex, seg(1)->cfsx, seg(2)->cfsx);
    table(P(1)->FY, P(2)->FY, P(3)->FY, tsy, tey, seg(1)->cfsy, seg(2)->cfsy);
  } else {
    // uniform cubic B-spline; the end segments make the curve start at P_1
    // and end at P_n
    auto set = [&](int32_t j, auto coord) {
      TCoeffs r{};
      // The same as the inner formula with an extra point 2*P_1 - P_2 before the first; the last
      // segment likewise continues with 2*P_n - P_(n-1).
      if (j == 1) {
        const double p1 = coord(P(1)), p2 = coord(P(2)), p3 = coord(P(3));
        r = {p1, p2 - p1, 0, (p1 - 2 * p2 + p3) / 6};
      } else if (j == nk - 1) {
        const double a = coord(P(nk - 2)), b = coord(P(nk - 1)), e = coord(P(nk));
        r = {(a + 4 * b + e) / 6, (e - a) / 2, (a - 2 * b + e) / 2, (-a + 2 * b - e) / 6};
      } else {
        // Four neighbouring control points shape an inner segment. The values 0, 6, 6, 0 give {5,
        // 3, -3, 0}, which starts and ends at 5 without touching 6.
        const double a = coord(P(j - 1)), b = coord(P(j)), e = coord(P(j + 1)), f = coord(P(j + 2));
        r = {(a + 4 * b + e) / 6, (e - a) / 2, (a - 2 * b + e) / 2, (-a + 3 * b - 3 * e + f) / 6};
      }
      return r;
    };
    for (int32_t j = 1; j < nk; ++j) {
      seg(j)->cfsx = set(j, [](const TCurve* v) { return v->FX; });
      seg(j)->cfsy = set(j, [](const TCurve* v) { return v->FY; });
    }
  }
  for (int32_t j = 1; j < nk; ++j) {
    TBSpline* s = seg(j);
    // Every branch above yields coefficients in a local u from 0 to 1, so the limits are the same
    // for all segments and do not add up along the contour as in TSpline2.
    s->s1 = 0;
    s->s2 = 1;
    s->DeltaS = 0;
    s->NeedRefresh = false;
  }
}

}  // namespace qw

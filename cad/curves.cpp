/*
 * Evaluates CAD edges of eight curve kinds at a normalised parameter t and reads and writes them
 * as statements of the model text. An edge creates the parameter object for its kind, passes
 * statements to it, and calls its Init once they are read, so that ranges, point counts and tables
 * fit the data. Init takes the range from the owning edge, and GetPoint then maps t to a point,
 * which ComputePoints samples into the drawing points. The numbers of a kind are reached through
 * an index, which serves reading as well as comparison. NURBS curves also keep their basis table
 * and last knot span between calls, so evaluating one changes its state.
 */
#include "cad/curves.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "modeltext/statement_values.h"

namespace qw {

namespace {

TVector3 Scaled(const TVector3& p, double s) { return {p.x * s, p.y * s, p.z * s}; }
TVector3 Sum(const TVector3& a, const TVector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
TVector3 Diff(const TVector3& a, const TVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Length(const TVector3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

// A comma follows each number, the last one too, before the closing semicolon: one point 1, 2, 3
// becomes "key=1,2,3,;".
std::string PointList(const char* key, const std::vector<TVector3>& points) {
  std::string l = std::string("  ") + key + "=";
  for (const TVector3& p : points)
    for (int32_t k = 0; k < 3; ++k) l += CadNumber(p((k) + 1)) + ",";
  return l + ";";
}

// Three numbers make a point and an incomplete rest is dropped: 7 numbers give 2 points.
std::vector<TVector3> Triples(const std::vector<double>& v) {
  std::vector<TVector3> r(v.size() / 3);
  for (size_t i = 0; i < r.size(); ++i) r[i] = {v[3 * i], v[3 * i + 1], v[3 * i + 2]};
  return r;
}

// the natural cubic spline of one coordinate at the parameters 0, h, .., 1
std::vector<TCubicSegment> NaturalSpline(const std::vector<double>& p) {
  // Fewer than two points give no segments. For p = 0, 1, 0 the step h is 0.5, the single equation
  // gives c[1] = -24 / 4 = -6, and the first segment gets b = 3 and d = -4; at u = 0.5 it yields
  // 1.5 - 0.5 = 1, the middle point.
  const size_t n = p.size();
  std::vector<TCubicSegment> s;
  if (n < 2) return s;
  const double h = 1.0 / static_cast<double>(n - 1);
  // The two end entries stay 0, which is the natural end condition (no curvature at the ends);
  // with two points all of c is 0 and the segment is a straight line.
  std::vector<double> c(n, 0.0);
  if (n > 2) {
    // c(i-1) + 4 c(i) + c(i+1) = 3 (p(i+1) - 2 p(i) + p(i-1)) / h^2, by the tridiagonal sweep
    const size_t m = n - 2;
    std::vector<double> diag(m, 4.0), rhs(m);
    for (size_t i = 0; i < m; ++i) rhs[i] = 3.0 * (p[i + 2] - 2.0 * p[i + 1] + p[i]) / (h * h);
    for (size_t i = 1; i < m; ++i) {
      const double w = 1.0 / diag[i - 1];
      diag[i] -= w;
      rhs[i] -= w * rhs[i - 1];
    }
    c[m] = rhs[m - 1] / diag[m - 1];
    // Back substitution runs downwards because c[i] needs c[i + 1]. The unknowns c[1]..c[m] belong
    // to the rows 0..m-1, hence the shift by one.
    for (size_t i = m - 1; i >= 1; --i) c[i] = (rhs[i - 1] - c[i + 1]) / diag[i - 1];
  }
  // There is one record per point, so the last one stands for the final point and not for a
  // segment; evaluation stays within the first n - 1.
  s.resize(n);
  for (size_t i = 0; i + 1 < n; ++i) {
    s[i].a = p[i];
    s[i].b = (p[i + 1] - p[i]) / h - h * (2.0 * c[i] + c[i + 1]) / 3.0;
    s[i].c = c[i];
    s[i].d = (c[i + 1] - c[i]) / (3.0 * h);
  }
  s[n - 1].a = p[n - 1];
  s[n - 1].b = (p[n - 1] - p[n - 2]) / h - 2.0 * h * c[n - 2] / 3.0;
  return s;
}

}  // namespace

// ---------------------------------------------------------------- base

void T3DCurveParam::ApplyMirror(TVector3& p) const {
  // Mirror counts the coordinates from 1; other values, such as the initial -1, leave the point as
  // it is.
  if (Mirror >= 1 && Mirror <= 3) p((Mirror - 1) + 1) = -p((Mirror - 1) + 1);
}

// Parameters without an owning edge keep the range they have.
void T3DCurveParam::Init() {
  if (auto* edge = dynamic_cast<T3DCurve*>(Parent)) {
    TMin = edge->TMin;
    TMax = edge->TMax;
  }
}

// Samples t evenly with both ends included: 51 points give steps of 1/50. A single point is taken
// at t = 0, which avoids a division by n - 1 = 0. Since the count comes from DrawPointCount, Init
// must have run for the kinds that set it there.
void T3DCurveParam::ComputePoints(double scale) {
  const int32_t n = std::max(DrawPointCount(), 0);
  dPoints.assign(static_cast<size_t>(n), TVector3{0.0, 0.0, 0.0});
  // A scale of 0 counts as 1, because the points are divided by it.
  if (scale == 0) scale = 1;
  for (int32_t i = 0; i < n; ++i) {
    const double t = n > 1 ? std::min(1.0, static_cast<double>(i) / (n - 1)) : 0.0;
    dPoints[static_cast<size_t>(i)] = Scaled(GetPoint(t), 1.0 / scale);
  }
}

void T3DCurveParam::Assign(const T3DCurveParam& other) {
  TMin = other.TMin;
  TMax = other.TMax;
}

bool T3DCurveParam::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (name == "mirror") {
    Mirror = StrToIntValue(value, errorCode);
    return true;
  }
  if (name == "param") {
    const std::vector<double>& v = ScratchNumberList(value);
    // The count goes first: kinds with lists allocate their storage in SetValueCount, and their
    // SetValue ignores an index beyond it.
    SetValueCount(static_cast<int32_t>(v.size()));
    for (size_t i = 0; i < v.size(); ++i) SetValue(static_cast<int32_t>(i), v[i]);
    return true;
  }
  // False lets a derived class or the owning edge try the name next.
  return false;
}

void T3DCurveParam::Save(std::vector<std::string>& lines) {
  T3DData::Save(lines);
  if (Mirror != -1) lines.push_back("  mirror=" + std::to_string(Mirror) + ";");
}

// ---------------------------------------------------------------- line

double TLineParam::GetValue(int32_t i) const {
  if (i >= 0 && i < 3) return r0((i) + 1);
  if (i >= 3 && i < 6) return r1((i - 3) + 1);
  return 0.0;
}

void TLineParam::SetValue(int32_t i, double value) {
  if (i >= 0 && i < 3) r0((i) + 1) = value;
  else if (i >= 3 && i < 6) r1((i - 3) + 1) = value;
}

// Blends the ends linearly: t = 0.25 gives 0.75 r0 + 0.25 r1. t is not clamped, so values outside
// 0..1 extend the line.
TVector3 TLineParam::GetPoint(double t) {
  TVector3 p = Sum(Scaled(r0, 1.0 - t), Scaled(r1, t));
  ApplyMirror(p);
  return p;
}

void TLineParam::Assign(const T3DCurveParam& other) {
  T3DCurveParam::Assign(other);
  if (auto* o = dynamic_cast<const TLineParam*>(&other)) {
    r0 = o->r0;
    r1 = o->r1;
  }
}

// ---------------------------------------------------------------- placed conics

double TPlacementData::GetValue(int32_t i) const {
  // Values 0..2 are the origin and 3..11 the matrix, row by row; derived kinds put their own
  // numbers from 12 on and pass lower indices down to here.
  if (i >= 0 && i < 3) return R((i) + 1);
  if (i >= 3 && i < 12) return A01.m[i - 3];
  return 0.0;
}

void TPlacementData::SetValue(int32_t i, double value) {
  if (i >= 0 && i < 3) R((i) + 1) = value;
  else if (i >= 3 && i < 12) A01.m[i - 3] = value;
}

void TPlacementData::Assign(const T3DCurveParam& other) {
  T3DCurveParam::Assign(other);
  if (auto* o = dynamic_cast<const TPlacementData*>(&other)) {
    R = o->R;
    A01 = o->A01;
  }
}

TVector3 TPlacementData::Place(const TVector3& q) const {
  TVector3 p;
  Mat3MulVec(A01, q, false, p);
  Vec3AddTo(p, R);
  // The mirror comes after turn and shift, so it reverses a coordinate of the final point and not
  // one of the curve's own plane.
  ApplyMirror(p);
  return p;
}

double TCircleParam::GetValue(int32_t i) const { return i == 12 ? Radius : TPlacementData::GetValue(i); }
void TCircleParam::SetValue(int32_t i, double value) {
  if (i == 12) Radius = value;
  else TPlacementData::SetValue(i, value);
}

// The sine goes to x and the cosine to y, so t = 0 lies at (0, Radius) and t = 0.25 at (Radius, 0)
// in the curve's plane. Arcs swap the two, so a start angle cannot be carried over from one kind
// to the other.
TVector3 TCircleParam::GetPoint(double t) {
  const double phi = 2 * std::numbers::pi * t;
  return Place({Radius * std::sin(phi), Radius * std::cos(phi), 0.0});
}

void TCircleParam::Assign(const T3DCurveParam& other) {
  TPlacementData::Assign(other);
  if (auto* o = dynamic_cast<const TCircleParam*>(&other)) Radius = o->Radius;
}

double TEllipseParam::GetValue(int32_t i) const { return i == 13 ? Radius2 : TCircleParam::GetValue(i); }
void TEllipseParam::SetValue(int32_t i, double value) {
  if (i == 13) Radius2 = value;
  else TCircleParam::SetValue(i, value);
}

// Radius is the half axis along x and Radius2 the one along y, with the same start and direction
// as the circle.
TVector3 TEllipseParam::GetPoint(double t) {
  const double phi = 2 * std::numbers::pi * t;
  return Place({Radius * std::sin(phi), Radius2 * std::cos(phi), 0.0});
}

void TEllipseParam::Assign(const T3DCurveParam& other) {
  TCircleParam::Assign(other);
  if (auto* o = dynamic_cast<const TEllipseParam*>(&other)) Radius2 = o->Radius2;
}

// The angle runs from TMin to TMax in radians, measured from the x axis. Radius2, inherited from
// the ellipse as value 13, plays no part in the shape here.
TVector3 TArcParam::GetPoint(double t) {
  const double phi = TMin + (TMax - TMin) * t;
  return Place({Radius * std::cos(phi), Radius * std::sin(phi), 0.0});
}

void TArcParam::Init() {
  TEllipseParam::Init();
  // the drawing points follow the sweep in degrees
  const double sweep = std::nearbyint(Radius2);
  // A full turn of 360 gives 51 + 1 = 52 points and 180 gives 25 + 1 = 26, while 90 gives 13 and
  // is raised to the minimum of 15. The clamp comes before the cast because converting a double
  // beyond the integer's range is undefined; an infinite or NaN sweep falls back to 15.
  const int64_t n = std::isfinite(sweep) ? (51 * static_cast<int64_t>(std::clamp(sweep, -1e6, 1e6))) / 360 + 1 : 15;
  fNDrawPoints = static_cast<int32_t>(std::max<int64_t>(15, std::min<int64_t>(n, 100000)));
}

// ---------------------------------------------------------------- NURBS

double TNurbsParam::GetValue(int32_t i) const {
  const size_t k = static_cast<size_t>(i / 4);
  // The test for a negative i is needed besides the one on k: -1 / 4 is 0 and would otherwise pass
  // as the first point.
  if (i < 0 || k >= Points.size()) return 0.0;
  return i % 4 == 3 ? (k < Weights.size() ? Weights[k] : 1.0) : Points[k]((i % 4) + 1);
}

// Clears all points to the origin and all weights to 1, so the values must be set after this call.
void TNurbsParam::SetValueCount(int32_t n) {
  const size_t k = static_cast<size_t>(std::max(n, 0) / 4);
  Points.assign(k, TVector3{0.0, 0.0, 0.0});
  Weights.assign(k, 1.0);
}

void TNurbsParam::SetValue(int32_t i, double value) {
  const size_t k = static_cast<size_t>(i / 4);
  if (i < 0 || k >= Points.size()) return;
  if (i % 4 == 3) Weights[k] = value;
  else Points[k]((i % 4) + 1) = value;
}

// An index beyond either end gives the end knot, which lets the basis recursion look past the
// vector.
double TNurbsParam::Knot(int32_t i) const {
  if (KnotVector.empty()) return 0.0;
  return KnotVector[static_cast<size_t>(std::clamp<int32_t>(i, 0, static_cast<int32_t>(KnotVector.size()) - 1))];
}

// A closed curve whose last point is more than 1e-6 from the first gets the first point and its
// weight appended. This raises ValueCount by 4.
void TNurbsParam::CorrectClosed() {
  if (!Closed || Points.size() <= 1) return;
  if (Length(Diff(Points.front(), Points.back())) > 1e-6) {
    Points.push_back(Points.front());
    Weights.push_back(Weights.empty() ? 1.0 : Weights.front());
  }
}

void TNurbsParam::Init() {
  T3DCurveParam::Init();
  // Closing may add a point, so it must precede the point count and the table size taken from it.
  CorrectClosed();
  nPoints = static_cast<int32_t>(Points.size());
  Weights.resize(Points.size(), 1.0);
  // The text's "degree" is the order of the curve, so a cubic has Degree 4 and the table gets 4
  // rows.
  Order = Degree;
  N.assign(static_cast<size_t>(std::max(Order, 0)), std::vector<double>(static_cast<size_t>(std::max(2 * Order + nPoints, 0)), 0.0));
  UMin = TMin;
  UMax = TMax;
  // Such curves run over their whole knot vector instead of the range of the edge.
  if (SldWorksType && !KnotVector.empty()) {
    UMin = KnotVector.front();
    UMax = KnotVector.back();
  }
  fNDrawPoints = std::max(nPoints, 51);
}

// Fills N by the Cox-de Boor recursion: row r holds the basis functions of degree r, which can
// differ from 0 just at Iposition - r..Iposition. The caller must have zeroed N, since other
// entries are read but not written. With knots 0,0,0,1,1,1, order 3 and u = 0.5 the span is 2, row
// 1 gets 0.5, 0.5 and row 2 gets 0.25, 0.5, 0.25.
void TNurbsParam::ComputeN(double u) {
  if (Order > nPoints || Order < 1 || KnotVector.empty()) return;
  const int32_t last = static_cast<int32_t>(KnotVector.size()) - 1;
  const int32_t width = 2 * Order + nPoints;
  // The span survives from the call before, when the curve may have had more knots or points, so
  // it is brought back into the table first.
  Iposition = std::clamp(Iposition, 0, std::min(last, width - 1));
  // the span of u, from the one found last
  const int32_t start = Iposition;
  while (Iposition < last && Iposition + 1 < width && Knot(Iposition + 1) + 1e-12 <= u) ++Iposition;
  // The search goes down only if it did not go up. Neighbouring values of t thus need few steps,
  // and a jump in either direction still ends at the right span.
  if (Iposition == start)
    while (Iposition >= 1 && Knot(Iposition) + 1e-12 > u) --Iposition;
  auto row = [&](int32_t r) -> std::vector<double>& { return N[static_cast<size_t>(r)]; };
  row(0)[static_cast<size_t>(Iposition)] = 1.0;
  for (int32_t r = 1; r < Order; ++r)
    for (int32_t j = std::max(Iposition - r, 0); j <= Iposition; ++j) {
      double v = 0.0;
      const double n0 = row(r - 1)[static_cast<size_t>(j)];
      const double n1 = j + 1 < width ? row(r - 1)[static_cast<size_t>(j + 1)] : 0.0;
      // The tests on n0 and n1 also guard the divisions: with repeated knots the denominator is 0,
      // and there the function of the row before is 0 too.
      if (n0 > 0) v += (u - Knot(j)) / (Knot(j + r) - Knot(j)) * n0;
      if (n1 > 0) v += (Knot(j + r + 1) - u) / (Knot(j + r + 1) - Knot(j + 1)) * n1;
      row(r)[static_cast<size_t>(j)] = v;
    }
  // Without NurbsKey the table keeps the plain basis functions and the weights have no effect on
  // the point.
  if (!NurbsKey) return;
  // every row weighted by the control point weights
  for (int32_t r = 0; r < Order; ++r) {
    double w = 0.0;
    for (int32_t j = std::max(Iposition - r, 0); j <= Iposition; ++j)
      if (row(r)[static_cast<size_t>(j)] != 0) w += row(r)[static_cast<size_t>(j)] * Weights[static_cast<size_t>(Wrap(j))];
    // A row whose weighted sum is 0 cannot be normalised and stays as it is.
    if (w == 0 || w == 1) continue;
    for (int32_t j = std::max(Iposition - r, 0); j <= Iposition; ++j)
      if (row(r)[static_cast<size_t>(j)] != 0) row(r)[static_cast<size_t>(j)] *= Weights[static_cast<size_t>(Wrap(j))] / w;
  }
}

// Sums the control points times the last row of N. Returns the origin when points or knots are too
// few (it needs nPoints + Order knots) or the range passes the last knot. It leaves N and
// Iposition set for this t, which GetPointAndDeriv relies on.
TVector3 TNurbsParam::GetPoint(double t) {
  TVector3 p{0.0, 0.0, 0.0};
  if (Order < 1 || nPoints < 1 || static_cast<int32_t>(Points.size()) < nPoints ||
      static_cast<int32_t>(KnotVector.size()) < nPoints + Order)
    return p;
  const double kLast = Knot(nPoints + Order - 1);
  if (UMin > kLast || UMax > kLast) return p;
  t = std::clamp(t, 0.0, 1.0);
  double u = UMin + (UMax - UMin) * t;
  const size_t width = static_cast<size_t>(2 * Order + nPoints);
  if (N.size() != static_cast<size_t>(Order) || (!N.empty() && N[0].size() != width))
    N.assign(static_cast<size_t>(Order), std::vector<double>(width, 0.0));
  // ComputeN writes just the entries around its span, so those of an earlier span must be wiped.
  for (auto& r : N) std::fill(r.begin(), r.end(), 0.0);
  // The span search wants u at least 1e-12 above a knot, so an end value is moved inwards by
  // slightly more. With knots 0,0,0,1,1,1 a search from 0 would stay at the empty span 0 for u =
  // 0, but reaches span 2 for u = 1.1e-12.
  if (!Periodic) {
    if (std::fabs(u - UMin) < 1e-12) u = UMin + 1.1e-12;
    if (std::fabs(u - UMax) < 1e-12) u = UMax - 1.1e-12;
  }
  ComputeN(u);
  const std::vector<double>& last = N[static_cast<size_t>(Order - 1)];
  // At most Order functions are nonzero in a span. Wrap leads indices past the last point back to
  // the first ones, which closes periodic curves.
  for (int32_t j = std::max(Iposition - Order + 1, 0); j <= Iposition; ++j) {
    const double w = last[static_cast<size_t>(j)];
    if (w > 0) p = Sum(p, Scaled(Points[static_cast<size_t>(Wrap(j))], w));
  }
  ApplyMirror(p);
  return p;
}

void TNurbsParam::GetPointAndDeriv(bool wantFirst, bool wantSecond, TVector3& second, TVector3& first, TVector3& point,
                                   double t) {
  // This call must come first: the loops below read the N and Iposition it leaves behind.
  point = GetPoint(t);
  if (!wantFirst && !wantSecond) return;
  // The first derivative is computed even if just the second is wanted, because the second is
  // built from its difference points.
  first = {0.0, 0.0, 0.0};
  if (Order < 2 || N.size() != static_cast<size_t>(Order) || nPoints < 1) {
    if (wantSecond) second = {0.0, 0.0, 0.0};
    return;
  }
  const size_t size = static_cast<size_t>(nPoints + Order);
  dPointsWork.assign(size, TVector3{0.0, 0.0, 0.0});
  ddPoints.assign(size, TVector3{0.0, 0.0, 0.0});
  auto weighted = [&](int32_t k) { return Scaled(Points[static_cast<size_t>(k)], Weights[static_cast<size_t>(k)]); };
  for (int32_t j = std::max(Iposition - Order + 2, 0); j <= Iposition && static_cast<size_t>(j) < size; ++j) {
    const int32_t jw = Wrap(j);
    // The predecessor of point 0 is the last point, as a periodic curve needs. On an open curve
    // with repeated start knots d is 0 there and the term drops out.
    const int32_t pw = jw == 0 ? nPoints - 1 : jw - 1;
    const double d = Knot(j + Order - 1) - Knot(j);
    TVector3 q{0.0, 0.0, 0.0};
    if (d > 0) q = Scaled(Diff(weighted(jw), weighted(pw)), (Order - 1) / d);
    dPointsWork[static_cast<size_t>(j)] = q;
    // The difference points are summed with the row one degree lower, Order - 2, as the derivative
    // loses a degree.
    first = Sum(first, Scaled(q, N[static_cast<size_t>(Order - 2)][static_cast<size_t>(j)]));
  }
  // The sum is a derivative by u; the chain rule turns it into one by t with the factor UMax -
  // UMin, and its square does so for the second derivative.
  first = Scaled(first, UMax - UMin);
  if (!wantSecond) return;
  second = {0.0, 0.0, 0.0};
  // A curve of order 2 consists of straight pieces, so its second derivative stays 0.
  if (Order < 3) return;
  // Starts at 1 at the lowest because the difference reads entry j - 1.
  for (int32_t j = std::max(Iposition - Order + 3, 1); j <= Iposition && static_cast<size_t>(j) < size; ++j) {
    const double d = Knot(j + Order - 2) - Knot(j);
    TVector3 r{0.0, 0.0, 0.0};
    if (d > 0) r = Scaled(Diff(dPointsWork[static_cast<size_t>(j)], dPointsWork[static_cast<size_t>(j - 1)]), (Order - 2) / d);
    ddPoints[static_cast<size_t>(j)] = r;
    second = Sum(second, Scaled(r, N[static_cast<size_t>(Order - 3)][static_cast<size_t>(j)]));
  }
  second = Scaled(second, (UMax - UMin) * (UMax - UMin));
}

void TNurbsParam::FromPointList(const std::vector<TVector3>& points, int32_t order, bool closed) {
  Points = points;
  Weights.assign(points.size(), 1.0);
  Order = order;
  Closed = Periodic = closed;
  nPoints = static_cast<int32_t>(points.size());
  TMin = 0;
  KnotVector.clear();
  if (closed) {
    // Evenly spaced knots with extra ones for the wrapped points: 4 points of order 3 give -2, -1,
    // .. 7, and the curve runs over 0..4.
    for (int32_t j = 0; j < nPoints + 2 * Order; ++j) KnotVector.push_back(j - Order + 1);
    TMax = nPoints;
  } else {
    // The end knots are repeated Order times, so the curve starts at the first point and ends at
    // the last: 5 points of order 3 give top = 3 and the knots 0,0,0,1,2,3,3,3. top must not be
    // negative, since std::clamp needs ordered bounds.
    const int32_t top = nPoints - Order + 1;
    for (int32_t j = 0; j < nPoints + Order; ++j) KnotVector.push_back(std::clamp(j - Order + 1, 0, top));
    TMax = top;
  }
  // Keeps the order for Save and for a later Init, which sets Order from Degree.
  Degree = Order;
  N.assign(static_cast<size_t>(std::max(Order, 0)), std::vector<double>(static_cast<size_t>(std::max(2 * Order + nPoints, 0)), 0.0));
  UMin = TMin;
  UMax = TMax;
}

void TNurbsParam::Assign(const T3DCurveParam& other) {
  T3DCurveParam::Assign(other);
  auto* o = dynamic_cast<const TNurbsParam*>(&other);
  if (!o) return;
  Closed = o->Closed;
  Periodic = o->Periodic;
  Degree = o->Degree;
  KnotVector = o->KnotVector;
  SetValueCount(o->ValueCount());
  Points = o->Points;
  Weights = o->Weights;
  // Rebuilds counts, range and table for the copied data; the range then comes from this curve's
  // own edge, if it has one.
  Init();
}

bool TNurbsParam::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (T3DCurveParam::ReadParameter(name, value, errorCode)) return true;
  if (name == "closed") Closed = value == "true";
  else if (name == "periodic") Periodic = value == "true";
  else if (name == "sldworkstype") SldWorksType = value == "true";
  else if (name == "degree") {
    // The separate code joins a failed conversion and a value out of range, so errorCode is
    // written just when the degree is refused.
    int32_t code = 0;
    const int32_t degree = StrToIntValue(value, code);
    // a degree out of range is refused: the curve keeps the one it had
    if (code == 0 && (degree < 1 || degree > kMaxNurbsOrder)) code = 1;
    if (code == 0) Degree = degree;
    else errorCode = code;
  }
  else if (name == "knots") KnotVector = NumberList(value);
  else return false;
  return true;
}

void TNurbsParam::Save(std::vector<std::string>& lines) {
  T3DCurveParam::Save(lines);
  std::string l = "  ";
  // Flags are written when set; a missing one reads back as the default false.
  if (Closed) l += "closed=true;";
  if (Periodic) l += " periodic=true;";
  if (SldWorksType) l += " sldworkstype=true;";
  if (Degree > 0) l += "degree=" + std::to_string(Degree) + "; ";
  lines.push_back(l);
  if (!KnotVector.empty()) {
    std::string k = "  knots=";
    for (double v : KnotVector) k += CadNumber(v) + ",";
    lines.push_back(k + ";");
  }
}

// ---------------------------------------------------------------- point sets and splines

double TPointSetParam::GetValue(int32_t i) const {
  const size_t k = static_cast<size_t>(i / 3);
  return i >= 0 && k < Points.size() ? Points[k]((i % 3) + 1) : 0.0;
}

void TPointSetParam::SetValueCount(int32_t n) { Points.assign(static_cast<size_t>(std::max(n, 0) / 3), TVector3{0.0, 0.0, 0.0}); }

void TPointSetParam::SetValue(int32_t i, double value) {
  const size_t k = static_cast<size_t>(i / 3);
  if (i >= 0 && k < Points.size()) Points[k]((i % 3) + 1) = value;
}

void TPointSetParam::Init() {
  T3DCurveParam::Init();
  nPoints = static_cast<int32_t>(Points.size());
}

// Moves along the polyline by length, not by point number. For x = 0, 1, 3 and t = 0.5 the target
// is 1.5 of 3; the second segment reaches 3, and going back 1.5 from its end gives x = 1.5.
// Repeated points have length 0 and are skipped, which avoids a division by 0.
TVector3 TPointSetParam::GetPoint(double t) {
  if (Points.empty()) return {0.0, 0.0, 0.0};
  double total = 0.0;
  for (size_t i = 1; i < Points.size(); ++i) total += Length(Diff(Points[i], Points[i - 1]));
  if (t <= 0 || total == 0) return Points.front();
  const double target = std::min(t, 1.0) * total;
  double run = 0.0;
  for (size_t i = 1; i < Points.size(); ++i) {
    const TVector3 d = Diff(Points[i], Points[i - 1]);
    const double l = Length(d);
    run += l;
    // back from the end of the segment that reaches the length
    if (run >= target && l > 0) return Diff(Points[i], Scaled(d, (run - target) / l));
  }
  // Reached when rounding leaves the running length just short of the target.
  return Points.back();
}

void TPointSetParam::ComputePoints(double scale) {
  if (!VerticesOnly) {
    T3DCurveParam::ComputePoints(scale);
    return;
  }
  if (scale == 0) scale = 1;
  // Here the stored points are the drawing points, instead of samples at equal lengths.
  fNDrawPoints = nPoints;
  dPoints.clear();
  for (const TVector3& p : Points) dPoints.push_back(Scaled(p, 1.0 / scale));
}

void TPointSetParam::Assign(const T3DCurveParam& other) {
  T3DCurveParam::Assign(other);
  auto* o = dynamic_cast<const TPointSetParam*>(&other);
  if (!o) return;
  nPoints = o->nPoints;
  Points = o->Points;
  Init();
}

void TCSplineParam::ComputeCoefficients() {
  for (int32_t k = 0; k < 3; ++k) {
    std::vector<double> p(Points.size());
    for (size_t i = 0; i < Points.size(); ++i) p[i] = Points[i]((k) + 1);
    Segments[static_cast<size_t>(k)] = NaturalSpline(p);
  }
}

void TCSplineParam::Init() {
  TPointSetParam::Init();
  ComputeCoefficients();
}

TVector3 TCSplineParam::GetPoint(double t) {
  // Recomputed at each call, so changed Points take effect without Init, at a cost that grows with
  // the number of points.
  ComputeCoefficients();
  const size_t n = Points.size();
  if (n < 2) return n == 1 ? Points[0] : TVector3{0.0, 0.0, 0.0};
  const double h = 1.0 / static_cast<double>(n - 1);
  double s = h;
  size_t k = 0;
  // Finds the segment by steps of h and stops at the last one. With 3 points and t = 0.75 it ends
  // at k = 1 and u = 0.75 - 0.5 = 0.25; a t beyond 0..1 continues the first or last cubic.
  while (s < t && k + 2 < n) {
    s += h;
    ++k;
  }
  const double u = t - static_cast<double>(k) * h;
  TVector3 p;
  for (int32_t c = 0; c < 3; ++c) {
    const TCubicSegment& g = Segments[static_cast<size_t>(c)][k];
    p((c) + 1) = g.a + u * (g.b + u * (g.c + u * g.d));
  }
  return p;
}

void TCSplineParam::Assign(const T3DCurveParam& other) {
  TPointSetParam::Assign(other);
  if (auto* o = dynamic_cast<const TCSplineParam*>(&other)) Segments = o->Segments;
}

// The indexed values are the parameters at the points; the points and tangents themselves come
// through "knots" and "tangs".
double TProeSplineParam::GetValue(int32_t i) const {
  return i >= 0 && static_cast<size_t>(i) < fParams.size() ? fParams[static_cast<size_t>(i)] : 0.0;
}

void TProeSplineParam::SetValueCount(int32_t n) { fParams.assign(static_cast<size_t>(std::max(n, 0)), 0.0); }

void TProeSplineParam::SetValue(int32_t i, double value) {
  if (i >= 0 && static_cast<size_t>(i) < fParams.size()) fParams[static_cast<size_t>(i)] = value;
}

void TProeSplineParam::Init() {
  TCSplineParam::Init();
  if (!fParams.empty()) {
    // The parameters' own ends replace the range taken from the edge, so this must follow the
    // inherited Init.
    TMin = fParams.front();
    TMax = fParams.back();
  }
}

TVector3 TProeSplineParam::GetPoint(double t) {
  // The three lists are read separately and may differ in length, so the shortest one counts.
  const size_t n = std::min({fParams.size(), Points.size(), Tangs.size()});
  if (n < 2) return Points.empty() ? TVector3{0.0, 0.0, 0.0} : Points[0];
  const double u = TMin + (TMax - TMin) * t;
  size_t k = 0;
  while (k + 2 < n && fParams[k + 1] < u) ++k;
  const double delta = fParams[k + 1] - fParams[k];
  if (delta == 0) return Points[k];
  // a runs from 0 to 1 over the segment and b is 1 - a. These are the cubic Hermite weights: at a
  // = 0.5 the result is the mean of both points plus delta / 8 times the difference of the
  // tangents. The tangents are derivatives by the parameter, hence the factor delta.
  const double a = (u - fParams[k]) / delta;
  const double b = (fParams[k + 1] - u) / delta;
  TVector3 p = Sum(Scaled(Points[k], b * b * (2 * a + 1)), Scaled(Points[k + 1], a * a * (2 * b + 1)));
  return Sum(p, Scaled(Diff(Scaled(Tangs[k], b), Scaled(Tangs[k + 1], a)), a * b * delta));
}

void TProeSplineParam::Assign(const T3DCurveParam& other) {
  TCSplineParam::Assign(other);
  if (auto* o = dynamic_cast<const TProeSplineParam*>(&other)) {
    Tangs = o->Tangs;
    fParams = o->fParams;
  }
}

bool TProeSplineParam::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (T3DCurveParam::ReadParameter(name, value, errorCode)) return true;
  // Here "knots" carries points in triples, whereas for a NURBS curve the same name carries plain
  // numbers.
  if (name == "knots") Points = Triples(NumberList(value));
  else if (name == "tangs") Tangs = Triples(NumberList(value));
  else return false;
  return true;
}

void TProeSplineParam::Save(std::vector<std::string>& lines) {
  T3DCurveParam::Save(lines);
  if (!Points.empty()) lines.push_back(PointList("knots", Points));
  if (!Tangs.empty()) lines.push_back(PointList("tangs", Tangs));
}

// ---------------------------------------------------------------- edge

namespace {
// The position in the list is the curve code, so the order must match the ck constants; reading
// and writing both rely on it.
const char* const kCurveNames[8] = {"straight", "arc", "circle", "ellipse", "nurbs", "cspline", "pointset", "proespline"};
}

T3DCurve::~T3DCurve() = default;

// Any earlier parameters are discarded, even for the same code. The new object gets this edge as
// its owner, from which Init later takes the range. An unknown code leaves the edge without
// parameters.
void T3DCurve::SetCurveType(int32_t code) {
  fCurveType = code;
  CurveParam.reset();
  switch (code) {
    case ckStraight: CurveParam = std::make_unique<TLineParam>(this); break;
    case ckArc: CurveParam = std::make_unique<TArcParam>(this); break;
    case ckCircle: CurveParam = std::make_unique<TCircleParam>(this); break;
    case ckEllipse: CurveParam = std::make_unique<TEllipseParam>(this); break;
    case ckNurbs: CurveParam = std::make_unique<TNurbsParam>(this); break;
    case ckCSpline: CurveParam = std::make_unique<TCSplineParam>(this); break;
    case ckPointSet: CurveParam = std::make_unique<TPointSetParam>(this); break;
    case ckProeSpline: CurveParam = std::make_unique<TProeSplineParam>(this); break;
    default: break;
  }
}

std::string T3DCurve::TypeName() const { return fCurveType >= 0 && fCurveType <= 7 ? kCurveNames[fCurveType] : "unknown"; }

int32_t T3DCurve::TypeByName(const std::string& name) {
  for (int32_t k = 0; k <= 7; ++k)
    if (name == kCurveNames[k]) return k;
  return -1;
}

void T3DCurve::Assign(const T3DCurve& source) {
  SetCurveType(source.fCurveType);
  // The range must be set before the parameters are copied: the Assign of NURBS curves and point
  // sets runs Init, which reads it from this edge.
  TMin = source.TMin;
  TMax = source.TMax;
  if (CurveParam && source.CurveParam) CurveParam->Assign(*source.CurveParam);
}

// Compares the kind and the indexed values, each within 1e-8; range, mirror and NURBS knots take
// no part. An edge without parameters equals none, not even itself.
bool T3DCurve::EqualTo(const T3DCurve& other) const {
  if (fCurveType != other.fCurveType || !CurveParam || !other.CurveParam) return false;
  if (CurveParam->ValueCount() != other.CurveParam->ValueCount()) return false;
  for (int32_t i = 0; i < CurveParam->ValueCount(); ++i)
    if (std::fabs(CurveParam->GetValue(i) - other.CurveParam->GetValue(i)) > 1e-8) return false;
  return true;
}

bool T3DCurve::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  // The parameters see a statement first, so "type" must come before their own statements; until
  // then there is no object to take them, and they pass without effect.
  if (CurveParam && CurveParam->ReadParameter(name, value, errorCode)) return true;
  if (name == "type") SetCurveType(TypeByName(value));
  else if (name == "tmin") TMin = StrToFloatValue(value, errorCode);
  else if (name == "tmax") TMax = StrToFloatValue(value, errorCode);
  // every statement of an edge is taken
  return true;
}

int32_t T3DCurve::ReadClassParameters(TReadUtil& reader, std::string& command) {
  const int32_t k = TReadWriteElement::ReadClassParameters(reader, command);
  // Init waits until the statements are read, because range, points and degree may come in any
  // order. A NURBS curve without knots cannot be evaluated, so its parameters are dropped and Save
  // then writes nothing for the edge.
  if (auto* n = dynamic_cast<TNurbsParam*>(CurveParam.get()); n && n->KnotVector.empty())
    CurveParam.reset();
  else if (CurveParam)
    CurveParam->Init();
  return k;
}

void T3DCurve::Save(std::vector<std::string>& lines) {
  if (!CurveParam) return;
  // The type stands ahead of the parameters' lines, so that reading the text back creates the
  // right object before its statements arrive.
  lines.push_back("  with edge; type=" + TypeName() + "; tmin=" + CadNumber(TMin) + "; tmax=" + CadNumber(TMax) + ";");
  CurveParam->Save(lines);
}

}  // namespace qw

// Lengths, inversion of y(x), areas and section properties, sampling,
// curvature and the simple transformations of a contour.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/contours/contour.h"
#include "foundation/contours/contour_util.h"
#include "foundation/plane_geometry.h"
#include "foundation/profile_matrix.h"
#include "foundation/roots.h"

namespace qw {

using contour_detail::IsLine;
using contour_detail::TWorkVector;

// ---- lengths and parameters ----

double TCustomContinuum::GetParamLength() {
  if (FModified) Refresh();
  double sum = 0;
  // Vertex 0 ends no segment, so the sum starts at 1; curve i covers the stretch from vertex i-1
  // to vertex i.
  for (int32_t i = 1; i < Count(); ++i) sum += GetCurve(i)->s2 - GetCurve(i)->s1;
  return sum;
}

double TCustomContinuum::GetParamLengthEx(int32_t I, int32_t J) {
  if (FModified) Refresh();
  double sum = 0;
  for (int32_t i = std::max(I + 1, 1); i <= J && i < Count(); ++i)
    sum += GetCurve(i)->s2 - GetCurve(i)->s1;
  return sum;
}

// Chord lengths need the vertex coordinates and no segment parameters, hence no Refresh here.
// Unlike GetParamLengthEx, an index out of range yields 0 for the whole sum.
double TCustomContinuum::GetApproximateLength(int32_t I, int32_t J) {
  if (I < 0 || J >= Count()) return 0;
  double sum = 0;
  for (int32_t i = I + 1; i <= J; ++i)
    sum += std::hypot(GetCurve(i)->FX - GetCurve(i - 1)->FX, GetCurve(i)->FY - GetCurve(i - 1)->FY);
  return sum;
}

// The result is also kept in LastContinuumLength. An empty contour passes J = -1, the loop does
// not run and the length is 0.
double TCustomContinuum::GetLength() {
  LastContinuumLength = GetApproximateLength(0, Count() - 1);
  return LastContinuumLength;
}

double TCustomContinuum::GetApproximateLength2() {
  if (FModified) Refresh();
  return Count() > 0 ? Last()->SEnd : 0;
}

double TCustomContinuum::XtoArcCoord(double X) {
  if (FModified) Refresh();
  const int32_t n = Count();
  if (n < 2) return 0;
  const double x0 = GetCurve(0)->FX, xl = GetCurve(n - 1)->FX;
  // Before the start the parameter runs on at one unit per unit of x: with x0 = 2 and s1 = 0, X =
  // 1.5 gives -0.5.
  if (X < x0) return X - x0 + GetCurve(0)->s1;
  // beyond the end: from the contour's end parameter
  if (X > xl) return X - xl + GetParamLength();
  // The first segment whose x range holds X wins, which matters for a contour that turns back in
  // x.
  for (int32_t i = 1; i < n; ++i)
    if (IsBetween(X, GetCurve(i - 1)->FX, GetCurve(i)->FX)) return GetCurve(i)->XtoArc(X);
  return 0;
}

// Solves y(x) = Y between the x of the first and the last vertex and takes one root. A result of 0
// also stands for "no root", so callers cannot tell it from a root at x = 0.
double TCustomContinuum::GetArgument(double Y) {
  if (FModified) Refresh();
  const int32_t n = Count();
  if (n < 2) return 0;
  const double a = GetCurve(0)->FX, b = GetCurve(n - 1)->FX;
  if (a == b) return 0;
  auto f = [&](long double x) -> long double {
    return Derivation_dYdX(0, static_cast<double>(x)) - Y;
  };
  long double root[1] = {};
  const int32_t found = FindRoots(f, {}, false, a, b, 1e-6 * (b - a), 3, root, 1);
  return found > 0 ? static_cast<double>(root[0]) : 0;
}

// Inverts the polygon of the vertices, not the curve, and expects y not to fall from vertex to
// vertex.
double TCustomContinuum::GetArgumentMonotonic(double Y) {
  const int32_t n = Count();
  if (n < 2) return 0;
  auto x = [&](int32_t i) { return GetCurve(i)->FX; };
  auto y = [&](int32_t i) { return GetCurve(i)->FY; };
  // x on the chord from vertex i-1 to vertex i
  auto invert = [&](int32_t i) {
    // For vertices (0, 0) and (2, 4), Y = 1 gives 0 + 1 * 2 / 4 = 0.5.
    return x(i - 1) + (Y - y(i - 1)) * (x(i) - x(i - 1)) / (y(i) - y(i - 1));
  };
  if (Y >= y(0) && Y <= y(n - 1)) {
    if (Y == y(n - 1)) return x(n - 1);
    // The strict comparison leaves y(i-1) <= Y < y(i), so invert never divides by zero here. On a
    // level stretch at height Y the result is its right end.
    for (int32_t i = 1; i < n; ++i)
      if (Y < y(i)) return invert(i);
    return x(n - 1);
  }
  // Above the last vertex the last chord is extended, provided it rises; a level or falling one
  // has no usable inverse and gives 0. Below the first vertex the first chord is treated the same
  // way.
  if (Y > y(n - 1)) return y(n - 1) > y(n - 2) ? invert(n - 1) : 0;
  return y(1) > y(0) ? invert(1) : 0;
}

double TCustomContinuum::GetMax() const {
  double m = 0;
  for (int32_t i = 0; i < Count(); ++i)
    if (i == 0 || GetCurve(i)->FY > m) m = GetCurve(i)->FY;
  return m;
}

// Evaluates the curve at the x of the highest vertex, the first one on a tie. It can differ from
// GetMax, which returns the vertex value itself, where the curve does not pass through its
// vertices.
double TCustomContinuum::GetMaxY() {
  if (Count() == 0) return 0;
  int32_t k = 0;
  for (int32_t i = 1; i < Count(); ++i)
    if (GetCurve(i)->FY > GetCurve(k)->FY) k = i;
  return Derivation_dYdX(0, GetCurve(k)->FX);
}

double TCustomContinuum::GetSquare(int32_t N) {
  if (N < 1 || Count() < 2) return 0;
  // GetParamLength also refreshes the contour, so it has to come before the first Derivations
  // call.
  const double h = GetParamLength() / N;
  double x0, y0, sum = 0;
  Derivations(0, 0, x0, y0);
  for (int32_t i = 0; i < N; ++i) {
    double x1, y1;
    Derivations(0, (i + 1) * h, x1, y1);
    // Trapezoid rule with steps equal in parameter, not in x. Stretches running towards smaller x
    // count negative; from (0, 1) to (2, 3) with N = 1 the sum is 2 * 2 = 4.
    sum += (y0 + y1) / 2 * (x1 - x0);
    x0 = x1;
    y0 = y1;
  }
  return sum;
}

bool TCustomContinuum::SectionParameters(double& A, double& Xc, double& Yc, double& Imax,
                                         double& Imin, double& Angle, double& Ixx, double& Iyy,
                                         double& Ixy) {
  if (FModified) Refresh();
  // Large terms of opposite sign cancel in these sums, so they are kept in long double until the
  // end.
  long double a = 0, mx = 0, my = 0, ixx = 0, iyy = 0, ixy = 0;
  for (int32_t i = 0; i < Count(); ++i) {
    double pa, pmx, pmy, pxx, pyy, pxy;
    GetCurve(i)->SectionParams(pa, pmx, pmy, pxx, pyy, pxy);
    a += pa, mx += pmx, my += pmy, ixx += pxx, iyy += pyy, ixy += pxy;
  }
  A = static_cast<double>(a);
  Ixx = static_cast<double>(ixx);
  Iyy = static_cast<double>(iyy);
  Ixy = static_cast<double>(ixy);
  Xc = Yc = Imax = Imin = Angle = 0;
  // Without area there is no centroid. The raw moments are already stored and the other outputs
  // are zero when false is returned.
  if (a == 0) return false;
  // The moment about the y axis gives xc and the one about the x axis gives yc, hence the crossed
  // names.
  const long double xc = my / a, yc = mx / a;
  // central moments and the principal axes
  const long double jx = ixx - yc * yc * a, jy = iyy - xc * xc * a, jxy = ixy - xc * yc * a;
  // Half the sum of jx and jy plus or minus half this root are the eigenvalues of the inertia
  // tensor. For jx = 3, jy = 1, jxy = 1 the root is 2.83, Imax 3.41 and Imin 0.59.
  const long double root = std::sqrt((jx - jy) * (jx - jy) + 4 * jxy * jxy);
  Xc = static_cast<double>(xc);
  Yc = static_cast<double>(yc);
  Imax = static_cast<double>(((jx + jy) + root) / 2);
  Imin = static_cast<double>(((jx + jy) - root) / 2);
  // Equal moments would divide by zero in the arctangent, so the limit of 45 degrees is used with
  // the sign of jxy, and 0 if jxy is 0 too.
  Angle = jx == jy ? FloatSign(static_cast<double>(jxy)) * std::numbers::pi / 4
                   : static_cast<double>(std::atan(2 * jxy / (jy - jx)) / 2);
  return true;
}

// ---- sampling ----

void TCustomContinuum::GetChordPoint(double& T2, double& X, double& Y, double Chord, double T1) {
  double x1, y1;
  Derivations(0, T1, x1, y1);
  // the next parameter whose point lies at the distance Chord
  auto f = [&](long double t) -> long double {
    double x, y;
    Derivations(0, static_cast<double>(t), x, y);
    return std::hypot(x - x1, y - y1) - Chord;
  };
  long double root[1] = {};
  // The window is three chords long in parameter: with T1 = 5 and Chord = 2 the search covers 5 to
  // 11, and without a root T2 falls back to 7.
  const int32_t n = FindRoots(f, {}, false, T1, T1 + 3 * Chord, 1e-7 * Chord, 3, root, 1);
  // A root practically at T1 is rejected because a walk built on this method would then stand
  // still.
  if (n > 0 && std::fabs(static_cast<double>(root[0]) - T1) >= 1e-9)
    T2 = static_cast<double>(root[0]);
  else
    T2 = T1 + Chord;
  Derivations(0, T2, X, Y);
}

namespace {

// the walk of the inscribed polygons: Visit(T) for T0 and every chord step
// below TEnd; false from Visit stops it
template <class V>
void ChordWalk(TCustomContinuum& C, double T0, double TEnd, double Chord, V Visit) {
  double T = T0;
  // The sample limit ends the walk when Chord is tiny compared with the contour.
  for (int32_t k = 0; k < ContourMaxSamples; ++k) {
    // T0 is visited before any test, so callers get the start point even if the chord is not
    // positive or T0 lies at the end.
    if (!Visit(T)) return;
    if (!(Chord > 0)) return;  // no step: the start point only
    double T2, x, y;
    C.GetChordPoint(T2, x, y, Chord, T);
    // The negated comparisons also stop on NaN. TEnd itself is not visited: on a straight line
    // with TEnd = 10 and Chord = 3 the parameters are 0, 3, 6 and 9.
    if (!(T2 > T) || !(T2 < TEnd)) return;
    T = T2;
  }
}

}  // namespace

void TCustomContinuum::GetInscribedPolygon(std::vector<double>& Params, std::vector<double>& Xs,
                                           std::vector<double>& Ys, double T0, double Chord) {
  Params.clear();
  Xs.clear();
  Ys.clear();
  if (Count() < 2) return;
  // GetParamLength is evaluated before the walk starts and so refreshes the contour for all
  // samples. The three vectors grow together and keep equal lengths.
  ChordWalk(*this, T0, GetParamLength(), Chord, [&](double T) {
    double x, y;
    Derivations(0, T, x, y);
    Params.push_back(T);
    Xs.push_back(x);
    Ys.push_back(y);
    return true;
  });
}

void TCustomContinuum::GetInscribedPolygonWithNormal(
    std::vector<double>& Params, std::vector<double>& Xs, std::vector<double>& Ys,
    std::vector<double>& NXs, std::vector<double>& NYs, double T0, double Chord) {
  Params.clear();
  Xs.clear();
  Ys.clear();
  NXs.clear();
  NYs.clear();
  if (Count() < 2) return;
  ChordWalk(*this, T0, GetParamLength(), Chord, [&](double T) {
    double x, y, nx, ny;
    Derivations(0, T, x, y);
    // The normal is taken at the same T as the point, so entry k of all five vectors describes one
    // sample.
    GetExternalNormal(nx, ny, T);
    Params.push_back(T);
    Xs.push_back(x);
    Ys.push_back(y);
    NXs.push_back(nx);
    NYs.push_back(ny);
    return true;
  });
}

int32_t TCustomContinuum::GetInscribedPolygonArray(std::span<double> Params, std::span<double> Xs,
                                                   std::span<double> Ys, double T0, double Chord) {
  const size_t room = std::min({Params.size(), Xs.size(), Ys.size()});
  size_t count = 0;
  // The visitor writes before it checks the room, so a zero-length span has to be turned away
  // here.
  if (Count() < 2 || room == 0) return 0;
  ChordWalk(*this, T0, GetParamLength(), Chord, [&](double T) {
    double x, y;
    Derivations(0, T, x, y);
    Params[count] = T;
    Xs[count] = x;
    Ys[count] = y;
    // Returns false once the shortest span is full, which ends the walk; with room for 4 the
    // fourth point is still stored.
    return ++count < room;
  });
  return static_cast<int32_t>(count);
}

void TCustomContinuum::GetInscribedPolygonEx(std::vector<double>& Xs, std::vector<double>& Ys,
                                             int32_t I, int32_t J, double Chord) {
  Xs.clear();
  Ys.clear();
  if (FModified) Refresh();
  if (Count() < 2 || I < 0 || J < 0 || I >= Count() || J >= Count()) return;
  // The two vertices may come in either order. The walk stops short of tb, so the later vertex is
  // not added, and I = J gives a single point.
  const double ta = GetCurve(std::min(I, J))->FPath, tb = GetCurve(std::max(I, J))->FPath;
  if (Chord > 0) {
    // A guess at the point count with some spare: length 50 and Chord 2 give 35. Capping it before
    // the cast keeps a huge quotient out of size_t.
    const double est = GetApproximateLength(std::min(I, J), std::max(I, J)) / Chord + 10;
    Xs.reserve(static_cast<size_t>(std::min<double>(est, ContourMaxSamples)));
    Ys.reserve(Xs.capacity());
  }
  ChordWalk(*this, ta, tb, Chord, [&](double T) {
    double x, y;
    Derivations(0, T, x, y);
    Xs.push_back(x);
    Ys.push_back(y);
    return true;
  });
}

void TCustomContinuum::GetInscribedPolygon_(std::vector<double>& Params, std::vector<double>& Xs,
                                            std::vector<double>& Ys, double Step, double Limit) {
  Params.clear();
  Xs.clear();
  Ys.clear();
  if (!(Step > 0) || Count() < 2) return;
  for (int32_t k = 0; k < ContourMaxSamples; ++k) {
    // Samples sit in the middle of each step: Step = 2 gives 1, 3, 5 and so on.
    const double T = Step / 2 + k * Step;
    double x, y;
    Derivations(0, T, x, y);
    Params.push_back(T);
    Xs.push_back(x);
    Ys.push_back(y);
    // The parameter is not compared with the contour length; x passing this bound, or the sample
    // limit, ends the loop. The point that passes it is still stored.
    if (x > 1000 * Limit) break;
  }
}

// Lists the parameters a sampling must contain and the stretches of curved segments that may take
// more. For a line and a spline meeting in a corner, with FPath 0, 4 and 9, the entries are 0, 4,
// 4, 9 and the one run is 4 to 9.
void TCustomContinuum::CollectOptimizeEntries(std::vector<double>& Entries,
                                              std::vector<TCurvedRun>& Runs) {
  Entries.clear();
  Runs.clear();
  if (FModified) Refresh();
  const int32_t n = Count();
  if (n < 2) return;
  for (int32_t i = 1; i < n; ++i) {
    TCurve* seg = GetCurve(i);
    // This vertex also stands for the preceding segment, so IsLine(joint) below asks for the type
    // of that segment.
    const TCurve* joint = GetCurve(i - 1);
    const double S = joint->FPath, E = seg->FPath;
    const bool curved = !IsLine(seg);
    if (i == 1) {
      Entries.push_back(S);
    } else if (!joint->FSmooth && (curved || !IsLine(joint))) {
      // a corner at a curved segment: the end of one part, the start of the next
      Entries.push_back(S);
    }
    if (curved) {
      // A run grows across a smooth joint even if the curve types differ. A line in between or a
      // corner starts a new run.
      if (!Runs.empty() && Runs.back().Last == i - 1 && joint->FSmooth) {
        Runs.back().Last = i;
        Runs.back().T2 = E;
      } else {
        Runs.push_back({S, E, i, i});
      }
    }
    Entries.push_back(E);
  }
}

// MaxCount goes in as the wanted number of parameters and is raised if the required entries alone
// exceed it. The result can be smaller than MaxCount, as rounding may leave free entries unused.
int32_t TCustomContinuum::OptimizePoints(int32_t& MaxCount, std::vector<double>& Params) {
  std::vector<TCurvedRun> runs;
  CollectOptimizeEntries(Params, runs);
  const int32_t required = static_cast<int32_t>(Params.size());
  if (MaxCount < required) MaxCount = required;
  // the free entries, within the sample limit
  const int32_t budget = std::min(MaxCount - required, ContourMaxSamples);
  double total = 0;
  for (const TCurvedRun& r : runs) total += std::fabs(r.T2 - r.T1);
  // lengths that are not finite get no free entries: the vertex entries stay
  if (budget > 0 && total > 0 && std::isfinite(total)) {
    // the free entries spread over the curved runs by their length
    std::vector<int32_t> share(runs.size());
    int64_t sum = 0;
    for (size_t k = 0; k < runs.size(); ++k) {
      // Runs of length 3 and 1 with a budget of 10 get 7.5 and 2.5, rounded to even as 8 and 2.
      const double v = std::nearbyint(std::fabs(runs[k].T2 - runs[k].T1) * budget / total);
      share[k] = static_cast<int32_t>(std::clamp(v, 0.0, static_cast<double>(budget)));
      sum += share[k];
    }
    // rounding may overshoot MaxCount: the excess is dropped from the last runs
    for (size_t k = runs.size(); k-- > 0 && sum > budget;) {
      // Two equal runs with a budget of 3 round to 2 each; the excess of 1 is taken from the
      // second.
      const int64_t cut = std::min<int64_t>(share[k], sum - budget);
      share[k] -= static_cast<int32_t>(cut);
      sum -= cut;
    }
    // Dividing by share + 1 keeps new entries off the run's ends, which are already listed: a run
    // 0 to 9 with share 2 gets 3 and 6.
    for (size_t k = 0; k < runs.size(); ++k)
      for (int32_t j = 1; j <= share[k]; ++j)
        Params.push_back(runs[k].T1 + (runs[k].T2 - runs[k].T1) * j / (share[k] + 1));
    std::stable_sort(Params.begin(), Params.end());
  }
  return static_cast<int32_t>(Params.size());
}

// ---- curvature ----

double TCustomContinuum::Curvature(double X) {
  const double d1 = Derivation_dYdX(1, X), d2 = Derivation_dYdX(2, X);
  // Signed curvature of the graph y(x), positive where it bends upwards: slope 1 and second
  // derivative 2 give 2 / 2.83 = 0.71.
  return d2 / std::pow(1 + d1 * d1, 1.5);
}

double TCustomContinuum::SmoothCurvature(int32_t N, double Width, double X) {
  if (N < 1) return 0;
  // One sample has no spacing, and the division by N - 1 below would fail.
  if (N == 1) return Curvature(X);
  double sum = 0;
  for (int32_t k = 0; k < N; ++k) sum += Curvature(X - Width / 2 + k * Width / (N - 1));
  return sum / N;
}

namespace {

// Borrows the sample vectors, which have to outlive the solver call.
struct TCircleFit {
  const std::vector<double>* xs;
  const std::vector<double>* ys;
};

// the geometric fit: the gradient of sum (|P_k - C| - R)^2 / 2 over (a, b, R)
// and its Gauss-Newton Jacobian
void CircleFitResidual(TNewtonSystemRec& Rec, const TCircleFit* fit) {
  const double a = Rec.X(1), b = Rec.X(2), R = Rec.X(3);
  double g[3] = {0, 0, 0};
  double h[3][3] = {};
  for (size_t k = 0; k < fit->xs->size(); ++k) {
    const double dx = (*fit->xs)[k] - a, dy = (*fit->ys)[k] - b;
    const double d = std::hypot(dx, dy);
    // Derivatives of d - R by a, b and R. A sample lying on the centre has no direction, so its
    // first two entries are set to 0.
    const double j[3] = {d > 0 ? -dx / d : 0, d > 0 ? -dy / d : 0, -1};
    const double r = d - R;
    for (int p = 0; p < 3; ++p) {
      g[p] += r * j[p];
      for (int q = 0; q < 3; ++q) h[p][q] += j[p] * j[q];
    }
  }
  for (int p = 0; p < 3; ++p) {
    Rec.R(p + 1) = g[p];
    // The analytic Jacobian is written when no finite-difference step is set, as ApproxCurvature
    // arranges.
    if (Rec.FDStep == 0)
      for (int q = 0; q < 3; ++q) Rec.J(p + 1, q + 1) = h[p][q];
  }
}

}  // namespace

// Fits a circle to N samples around X and returns the signed inverse radius. A direct algebraic
// fit supplies the start values for the iterative geometric one.
double TCustomContinuum::ApproxCurvature(int32_t N, double Width, double X) {
  if (N < 3) return 0;
  std::vector<double> xs(static_cast<size_t>(N)), ys(static_cast<size_t>(N));
  double mx = 0, my = 0;
  for (int32_t k = 0; k < N; ++k) {
    // The spacing is Width / N, so the right edge is not sampled: N = 4, Width = 4, X = 2 gives 0,
    // 1, 2, 3.
    xs[static_cast<size_t>(k)] = X - Width / 2 + k * Width / N;
    ys[static_cast<size_t>(k)] = Derivation_dYdX(0, xs[static_cast<size_t>(k)]);
    mx += xs[static_cast<size_t>(k)];
    my += ys[static_cast<size_t>(k)];
  }
  mx /= N;
  my /= N;
  // the algebraic fit about the centroid: a 2x2 system for the centre
  double suu = 0, suv = 0, svv = 0, suuu = 0, svvv = 0, suvv = 0, svuu = 0;
  for (int32_t k = 0; k < N; ++k) {
    // Measured from the centroid, the linear sums vanish, which reduces the fit to two equations.
    const double u = xs[static_cast<size_t>(k)] - mx, v = ys[static_cast<size_t>(k)] - my;
    suu += u * u, suv += u * v, svv += v * v;
    suuu += u * u * u, svvv += v * v * v, suvv += u * v * v, svuu += v * u * u;
  }
  MatrRPtr m;
  AllocRowMatrix(m, 2);
  TWorkVector rhs(2);
  m(1, 1) = suu, m(1, 2) = suv, m(2, 1) = suv, m(2, 2) = svv;
  rhs(1) = (suuu + suvv) / 2;
  rhs(2) = (svvv + svuu) / 2;
  // The solution replaces rhs and is the centre relative to the centroid. Collinear samples make
  // the matrix singular and lead to the fallback below.
  const bool ok = SolveLinearSystem(2, m, rhs.v, 1e-8);
  FreeRowMatrix(m, 2);
  double a = 0, b = 0, R = 0;
  if (ok) {
    a = mx + rhs(1);
    b = my + rhs(2);
    R = std::sqrt(rhs(1) * rhs(1) + rhs(2) * rhs(2) + (suu + svv) / N);
  }
  if (!ok || !std::isfinite(R) || std::hypot(a - mx, b - my) < R / 2) {
    // a circle of ten chords' radius, ten chords off along the chord's normal
    const double cx = xs.back() - xs.front(), cy = ys.back() - ys.front();
    const double chord = std::hypot(cx, cy);
    const double nx = chord > 0 ? -cy / chord : 0, ny = chord > 0 ? cx / chord : 1;
    a = mx + 10 * chord * nx;
    b = my + 10 * chord * ny;
    R = 10 * chord;
  }
  // refined on the geometric residuals
  TWorkVector p(3);
  p(1) = a, p(2) = b, p(3) = R;
  TCircleFit fit{&xs, &ys};
  NewtonSystemSolve([&fit](TNewtonSystemRec& Rec) { CircleFitResidual(Rec, &fit); }, 3, p.v,
                    [](TNewtonSystemRec& Rec) {
    Rec.Tol = 1e-5;
    Rec.MaxNoImprove = 20;
    Rec.FDStep = 0;
  });
  // The radius enters the squared problem without a sign constraint, so its magnitude is taken.
  const double yc = p(2), r = std::fabs(p(3));
  const double inv = r == 0 ? 1e10 : 1 / r;
  // A centre above the samples gives a positive value, in line with the sign of Curvature.
  return FloatSign(yc - my) * inv;
}

// ---- modification ----

void TCustomContinuum::Rotate(double Angle) {
  const double c = std::cos(Angle), s = std::sin(Angle);
  for (int32_t i = 0; i < Count(); ++i) {
    TCurve* v = GetCurve(i);
    // Both old coordinates are needed for the new y, and SetX overwrites FX. A positive angle
    // turns clockwise with y upwards: 90 degrees takes (1, 0) to (0, -1).
    const double x = v->FX, y = v->FY;
    v->SetX(x * c + y * s);
    v->SetY(-x * s + y * c);
  }
  SetModified(true);
}

void TCustomContinuum::Translate(double DX, double DY) {
  for (int32_t i = 0; i < Count(); ++i) {
    TCurve* v = GetCurve(i);
    v->SetX(v->FX + DX);
    v->SetY(v->FY + DY);
  }
  SetModified(true);
}

void TCustomContinuum::InvertPoints() {
  for (int32_t i = 0, j = Count() - 1; i < j; ++i, --j) Exchange(i, j);
  SetModified(true);
}

void TCustomContinuum::Append(const TCustomContinuum& Other) {
  for (int32_t i = 0; i < Other.Count(); ++i) {
    const TCurve* v = Other.GetCurve(i);
    // Copying through the class table keeps the segment type; the copy starts without a contour
    // and Add takes it over.
    Add(v->ClassType()->CreateCopy(*v));
  }
}

void TCustomContinuum::PointsToArrays(std::vector<double>& Xs, std::vector<double>& Ys) const {
  Xs.clear();
  Ys.clear();
  for (int32_t i = 0; i < Count(); ++i) {
    Xs.push_back(GetCurve(i)->FX);
    Ys.push_back(GetCurve(i)->FY);
  }
}

void TCustomContinuum::ChangeType(RCurve Class) {
  // Each vertex is replaced at its own index, so the count holds and the loop stays valid.
  // Pointers to the old vertices do not survive.
  for (int32_t i = 0; i < Count(); ++i) GetCurve(i)->ChangeType(Class);
  SetModified(true);
}

// Makes x strictly increasing by moving vertices that do not advance, and tells whether any moved.
bool TCustomContinuum::CorrectFunction(double Factor) {
  if (!(Factor > 0)) Factor = 1;
  const int32_t n = Count();
  bool moved = false;
  auto x = [&](int32_t i) { return GetCurve(i)->FX; };
  int32_t i = 1;
  while (i < n) {
    const double xp = x(i - 1);
    if (x(i) > xp) {
      ++i;
      continue;
    }
    // the run of vertices at or before x(i-1)
    int32_t j = i;
    while (j < n && x(j) <= xp) ++j;
    if (j == n) {
      // it reaches the end: the last vertex bounds the run one unit further
      GetCurve(n - 1)->SetX(xp + 1);
      GetCurve(n - 1)->NeedRefresh = true;
      moved = true;
      j = n - 1;
    }
    const int32_t m = j - i;
    // For x = 0, 5, 3, 4, 10 and Factor 1, the two vertices after 5 go to 6.67 and 8.33. A Factor
    // of 2 halves the spacing and packs them closer to 5.
    const double d = (x(j) - xp) / (m + 1) / Factor;
    for (int32_t k = 1; k <= m; ++k) {
      GetCurve(i - 1 + k)->SetX(xp + k * d);
      GetCurve(i - 1 + k)->NeedRefresh = true;
      moved = true;
    }
    i = j + 1;
  }
  return moved;
}

void TCustomContinuum::StretchToMax() {
  if (Count() == 0) return;
  int32_t k = 0;
  for (int32_t i = 1; i < Count(); ++i)
    if (GetCurve(i)->FY > GetCurve(k)->FY) k = i;
  // the curve's value at the highest vertex is brought to that vertex's value
  const double target = GetCurve(k)->FY, xk = GetCurve(k)->FX;
  for (int32_t iter = 0; iter < 100; ++iter) {
    const double v = Derivation_dYdX(0, xk);
    // Ends within 1 percent of the target. The negated test also stops on NaN, and v = 0 would
    // leave no factor to scale by.
    if (!(std::fabs(v - target) > 0.01 * target) || v == 0 || !std::isfinite(v)) break;
    // The target stays fixed while the vertices are scaled: with target 10 and curve value 8 all y
    // grow by 1.25, then the curve is measured again.
    const double f = target / v;
    for (int32_t i = 0; i < Count(); ++i) GetCurve(i)->SetY(GetCurve(i)->FY * f);
  }
}

}  // namespace qw

/*
 * Handles plane geometry in three groups: lines held as direction and constant, contours tested by
 * ray crossing, and area integrals summed edge by edge. No state is kept between calls.
 * PointInPolygon reads its coordinates through ReadNumberAt, so one test serves every element
 * kind; AllPointsInside builds on it, and ContourHoleFlags on both that and the signed area.
 * Vertices count from 1, while ReadNumberAt counts elements from 0.
 */
#include "foundation/plane_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace qw {

namespace {

int32_t KindSize(int32_t Kind) { return Kind < 0 ? -Kind : Kind; }

template <class T>
long double Load(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return static_cast<long double>(v);
}

// the 6-byte real: exponent byte (bias 129), 39-bit fraction, sign on top
long double LoadReal48(const unsigned char* p) {
  // An exponent byte of 0 means zero whatever the other bytes hold. Example: p[0] = 130 and p[5] =
  // 0x40, the rest 0, give m = 1.5 and the value 1.5 * 2 = 3.
  if (p[0] == 0) return 0.0L;
  uint64_t frac = 0;
  for (int k = 4; k >= 1; --k) frac = (frac << 8) | p[k];
  frac |= static_cast<uint64_t>(p[5] & 0x7F) << 32;
  const long double m = 1.0L + std::ldexp(static_cast<long double>(frac), -39);
  const long double v = std::ldexp(m, static_cast<int>(p[0]) - 129);
  return (p[5] & 0x80) ? -v : v;
}

// the 10-byte x87 extended: 64-bit mantissa with explicit integer bit, then
// sign and 15-bit exponent (bias 16383)
long double LoadExtended10(const unsigned char* p) {
  uint64_t mant = 0;
  for (int k = 7; k >= 0; --k) mant = (mant << 8) | p[k];
  const unsigned se = p[8] | (static_cast<unsigned>(p[9]) << 8);
  const bool neg = (se & 0x8000) != 0;
  const int e = static_cast<int>(se & 0x7FFF);
  long double v;
  if (e == 0x7FFF) {
    // The shift drops the explicit integer bit, so only the 63 fraction bits tell infinity from
    // NaN.
    v = (mant << 1) == 0 ? std::numeric_limits<long double>::infinity()
                         : std::numeric_limits<long double>::quiet_NaN();
  } else {
    // An exponent field of 0 (zero and denormals) scales like 1. Example: mantissa 2^63 with field
    // 16383 gives 2^63 * 2^-63 = 1.
    v = std::ldexp(static_cast<long double>(mant), (e == 0 ? 1 : e) - 16383 - 63);
  }
  return neg ? -v : v;
}

long double Sign(long double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

}  // namespace

long double ReadNumberAt(int32_t Kind, const void* Base, int32_t Index, int32_t Stride) {
  const int32_t size = KindSize(Kind);
  const int64_t step = Stride != 0 ? Stride : size;
  const unsigned char* p = static_cast<const unsigned char*>(Base) + Index * step;
  switch (Kind) {
    case -8: return Load<int64_t>(p);
    case -4: return Load<int32_t>(p);
    case -2: return Load<uint16_t>(p);
    case -1: return Load<uint8_t>(p);
    case 1: return Load<int8_t>(p);
    case 2: return Load<int16_t>(p);
    case 4: return Load<float>(p);
    case 6: return LoadReal48(p);
    case 8: return Load<double>(p);
    case 10: return LoadExtended10(p);
    default: return std::numeric_limits<long double>::infinity();
  }
}

// ---- lines ----

bool LineFromPointDir(TLineEquation2D& L, long double Dx, long double Dy, long double X,
                      long double Y) {
  L.a = Dx;
  L.b = Dy;
  L.c = Dx * Y - Dy * X;
  return !(Dx == 0 && Dy == 0);
}

bool LinePerpendicular(TLineEquation2D& L, const TLineEquation2D& L0, long double X,
                       long double Y) {
  // The direction turned by +90 degrees; it is taken into locals first, so L and L0 may be the
  // same object.
  const long double a = -L0.b, b = L0.a;
  L.a = a;
  L.b = b;
  L.c = a * Y - b * X;
  return !(a == 0 && b == 0);
}

bool LineBisector(TLineEquation2D& L, const TLineEquation2D& L1, const TLineEquation2D& L2,
                  long double X, long double Y) {
  long double a1 = L1.a, b1 = L1.b, a2 = L2.a, b2 = L2.b;
  Normalise2(a1, b1);
  Normalise2(a2, b2);
  return LineFromPointDir(L, a1 + a2, b1 + b2, X, Y);
}

bool LineIntersection(long double& X, long double& Y, const TLineEquation2D& L1,
                      const TLineEquation2D& L2) {
  long double a1 = L1.a, b1 = L1.b, a2 = L2.a, b2 = L2.b;
  // an invalid line meets nothing
  if (Normalise2(a1, b1) == 0 || Normalise2(a2, b2) == 0) return false;
  if (std::fabs(std::fabs(a1 * a2 + b1 * b2) - 1) <= 1e-15L) return false;  // parallel
  const long double det = L1.a * L2.b - L2.a * L1.b;
  if (det == 0) return false;
  // Example: y = 2 is (1, 0, 2) and x = 3 is (0, 1, -3); det = 1, X = 3, Y = 2. Both are already
  // written when the distance test below returns false.
  X = (L2.a * L1.c - L1.a * L2.c) / det;
  Y = (L2.b * L1.c - L1.b * L2.c) / det;
  // the point would lie 1e6 or more from the origin
  if (std::fabs(det) <= 1e-6L * std::fabs(X * det) || std::fabs(det) <= 1e-6L * std::fabs(Y * det))
    return false;
  return true;
}

long double PointLineDistance(const TLineEquation2D& L, long double X, long double Y) {
  const long double r = std::fabs(L.a * Y - L.b * X - L.c);
  const long double n = std::sqrt(L.a * L.a + L.b * L.b);
  return n == 0 ? r : r / n;
}

long double Normalise2(long double& A, long double& B) {
  const long double len = std::sqrt(A * A + B * B);
  if (len != 0) {
    A /= len;
    B /= len;
  }
  return len;
}

double Normalise2(double& A, double& B) {
  const double len = std::sqrt(A * A + B * B);
  if (len != 0) {
    A /= len;
    B /= len;
  }
  return len;
}

// ---- polygons ----

long double PolygonSignedArea(int32_t N, VectRPtr X, VectRPtr Y) {
  long double s = 0;
  for (int32_t i = 1; i <= N; ++i) {
    const int32_t p = i == 1 ? N : i - 1;
    s += static_cast<long double>(X(p)) * Y(i) - static_cast<long double>(X(i)) * Y(p);
  }
  return s / 2;
}

int32_t PolygonOrientation(int32_t N, VectRPtr X, VectRPtr Y) {
  // A zero area, as of collinear vertices, counts as -1.
  return PolygonSignedArea(N, X, Y) > 0 ? 1 : -1;
}

int32_t PointInPolygon(int32_t Kind, int32_t N, const void* XBase, int32_t Stride, VectIPtr Index,
                       const void* YBase, long double X, long double Y) {
  if (!XBase || N < 1) return -1;
  const int32_t size = KindSize(Kind);
  if (!YBase) {  // interleaved pairs
    YBase = static_cast<const unsigned char*>(XBase) + size;
    if (Stride == 0) Stride = 2 * size;
  }
  auto at = [&](int32_t i) { return Index ? Index(i) - 1 : i - 1; };
  auto vx = [&](int32_t i) { return ReadNumberAt(Kind, XBase, at(i), Stride); };
  auto vy = [&](int32_t i) { return ReadNumberAt(Kind, YBase, at(i), Stride); };

  // the direction before the first edge: the last non-vertical edge
  long double lastDx = 0;
  // If every edge is vertical, lastDx stays 0 and the loop below makes boundary tests only.
  for (int32_t i = N; i >= 1 && lastDx == 0; --i) lastDx = vx(i) - vx(i == 1 ? N : i - 1);

  // a ray from the point in +y; edge i runs from vertex i-1 (N for 1) to i
  int32_t crossings = 0;
  long double x0 = vx(N), y0 = vy(N);
  for (int32_t i = 1; i <= N; ++i) {
    const long double x1 = vx(i), y1 = vy(i);
    const long double dx = x1 - x0;
    if (dx == 0) {
      // vertical or zero-length edge: only the boundary test
      if (x0 == X && std::fmin(y0, y1) <= Y && Y <= std::fmax(y0, y1)) return 0;
    } else if (x0 == X) {
      // the edge starts on the ray's line: its first vertex decides
      if (y0 == Y) return 0;
      // A vertex on the line x = X is counted here alone, because the strict test below leaves out
      // edges that end or start there. Equal signs of the x steps before and after mean the
      // contour crosses the line, opposite signs that it turns back.
      if (Y < y0 && Sign(lastDx) == Sign(dx)) ++crossings;  // passes through, not touching
      lastDx = dx;
    } else {
      if ((x0 < X && X < x1) || (x1 < X && X < x0)) {
        // Example: the unit square and the point (0.5, 0.5): the top edge has yc = 1 and counts,
        // the bottom edge has yc = 0 and does not, so one crossing means inside.
        const long double yc = y0 + (X - x0) * (y1 - y0) / dx;
        if (yc == Y) return 0;
        if (yc > Y) ++crossings;
      }
      lastDx = dx;
    }
    x0 = x1;
    y0 = y1;
  }
  return (crossings % 2) ? 1 : -1;
}

// Boundary points give 0 and pass, so two identical contours each lie inside the other.
bool AllPointsInside(int32_t N, VectRPtr X, VectRPtr Y, int32_t M, VectRPtr PX, VectRPtr PY) {
  for (int32_t i = 1; i <= N; ++i)
    if (PointInPolygon(8, M, PX.Data(), 0, {}, PY.Data(), X(i), Y(i)) < 0) return false;
  return true;
}

std::vector<int32_t> ContourHoleFlags(std::span<const int32_t> Counts, std::span<const VectRPtr> Xs,
                                      std::span<const VectRPtr> Ys) {
  const size_t n = std::min({Counts.size(), Xs.size(), Ys.size()});
  // flag first counts the contours around contour i, then 1 is added for clockwise order, and the
  // parity is the answer. Example: a clockwise hole in one boundary gives (1 + 1) % 2 = 0.
  std::vector<int32_t> flag(n, 0);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j)
      if (i != j && AllPointsInside(Counts[i], Xs[i], Ys[i], Counts[j], Xs[j], Ys[j])) ++flag[i];
  for (size_t i = 0; i < n; ++i)
    flag[i] = (flag[i] + (PolygonOrientation(Counts[i], Xs[i], Ys[i]) > 0 ? 0 : 1)) % 2;
  return flag;
}

// ---- section properties ----

void AccumulateSectionEdge(long double& A, long double& Sy, long double& Sx, long double& Sxy,
                           long double& Sxx, long double& Syy, long double X1, long double Y1,
                           long double X2, long double Y2) {
  // Exact integrals along the edge by Green's theorem, in sums and differences of its end points.
  // Example: the unit square's edge from (1, 0) to (1, 1) has t = 2, w = 0, s = 1, u = 1 and adds
  // 1/2 to Sx and 1/3 to Sxx; the top edge brings the area 1.
  const long double t = X1 + X2, w = X2 - X1, s = Y1 + Y2, u = Y2 - Y1;
  A -= w * s / 2;
  Sy += (t * s + w * u / 3) * u / 4;
  Sx += (t * t + w * w / 3) * u / 8;
  Sxy += (3 * t * t * s + 2 * t * w * u + w * w * s) * u / 48;
  Sxx += t * u * (t * t + w * w) / 24;
  Syy += (3 * t * s * s + 2 * s * w * u + t * u * u) * u / 24;
}

}  // namespace qw

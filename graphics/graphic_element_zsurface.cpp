// What an element's faces answer when its image serves as a Z-surface: the
// preparation of the faces (degenerate ones, x-y ranges, outward orientation,
// winding) and the per-face tests of the search tree: in a rectangle, height
// over a point, highest point, penetration of a point.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "graphics/graphic_element.h"
#include "graphics/regular_zgrid.h"

namespace qw {

double MaxPenetrationDepth = 0.08;

namespace {

constexpr double kZsDegenerate = 1e-6;   // |cross product| of a face that spans an area
constexpr double kZsFrame = 1e-8;        // |cross product| of a usable face frame
constexpr double kZsParallel = 1e-8;     // |d . n| of a line parallel to a face
constexpr double kZsShortEdge = 1e-10;   // an edge no longer than this bounds nothing
constexpr double kZsFar = 1e10;

int32_t ZsFaceCount(const DsplRec& mesh) { return std::min(std::max(mesh.npoly, 0), mesh.apoly.Count()); }

int32_t ZsVertexCount(const DsplRec& mesh) { return std::min(std::max(mesh.npnt, 0), mesh.apnt.Count()); }


// P(f, j) of a face's vertex list, 1-based and cyclic
const TVector3& ZsAt(const std::vector<TVector3>& p, int64_t j) {
  const int64_t m = int64_t(p.size());
  return p[size_t(((j - 1) % m + m) % m)];
}

TVector3 ZsSub(const TVector3& a, const TVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
TVector3 ZsCross(const TVector3& a, const TVector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double ZsDot(const TVector3& a, const TVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double ZsLength(const TVector3& a) { return std::sqrt(ZsDot(a, a)); }

// the part of v normal to the unit direction e
TVector3 ZsNormalPart(const TVector3& v, const TVector3& e) {
  const double t = ZsDot(v, e);
  return {v.x - t * e.x, v.y - t * e.y, v.z - t * e.z};
}

// the segment a-b of the x-y plane meets the rectangle (Liang-Barsky clipping)
bool ZsSegmentMeetsRectangle(double xmin, double xmax, double ymin, double ymax, double ax, double ay, double bx,
                           double by) {
  double t0 = 0.0, t1 = 1.0;
  const double dx = bx - ax, dy = by - ay;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {ax - xmin, xmax - ax, ay - ymin, ymax - ay};
  for (int k = 0; k < 4; ++k) {
    if (p[k] == 0.0) {
      if (q[k] < 0.0) return false;
      continue;
    }
    const double t = q[k] / p[k];
    if (p[k] < 0.0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
  }
  return t0 <= t1;
}

// z at (x, y) of the plane through a, b, c, from the barycentric solution in
// x-y; false when the three points stand on one line in x-y
bool ZsPlaneHeightAt(const TVector3& a, const TVector3& b, const TVector3& c, double x, double y, double& z) {
  const double e1x = b.x - a.x, e1y = b.y - a.y, e2x = c.x - a.x, e2y = c.y - a.y;
  const double det = e1x * e2y - e1y * e2x;
  const double size = std::max({std::fabs(e1x), std::fabs(e1y), std::fabs(e2x), std::fabs(e2y)});
  if (!(std::fabs(det) > 1e-12 * size * size)) return false;
  const double u = ((x - a.x) * e2y - (y - a.y) * e2x) / det;
  const double v = (e1x * (y - a.y) - e1y * (x - a.x)) / det;
  z = a.z + u * (b.z - a.z) + v * (c.z - a.z);
  return true;
}

// one face as the mesh that PointInFaceXY reads
struct ZsOneFace {
  const std::vector<TVector3>& p;
  int32_t FaceCount() const { return 1; }
  int32_t FaceVertexCount(int32_t) const { return int32_t(p.size()); }
  const TVector3& FaceVertex(int32_t, int32_t n) const { return p[size_t(n - 1)]; }
};

}  // namespace

std::vector<TVector3> ZsFacePoints(const DsplRec& mesh, int32_t f) {
  std::vector<TVector3> p;
  if (f < 1 || f > ZsFaceCount(mesh)) return p;
  const DpolyRec& face = mesh.apoly(f);
  const int64_t nv = ZsVertexCount(mesh);
  if (face.PolyOptions & poTesselator) {
    if (face.d_apntp.Count() < 2 || face.d_npntp < 1) return p;
    const int64_t offset = face.d_apntp(1), count = face.d_apntp(2), n = std::llabs(count);
    if (offset < 0 || offset + n > nv) return p;
    for (int64_t k = 1; k <= n; ++k) p.push_back(mesh.apnt(int32_t(count > 0 ? offset + k : offset + n + 1 - k)));
    return p;
  }
  const int32_t m = std::min(face.d_npntp, face.d_apntp.Count());
  for (int32_t j = 1; j <= m; ++j) {
    const int64_t k = std::llabs(int64_t(face.d_apntp(j)));
    if (k >= 1 && k <= nv) p.push_back(mesh.apnt(int32_t(k)));
  }
  return p;
}

TVector3 TGraphicElement::OutwardNormal(int32_t aPolyIndex) const {
  if (!datelem || aPolyIndex < 1 || aPolyIndex > ZsFaceCount(*datelem)) return {0.0, 0.0, 0.0};
  const DpolyRec& face = datelem->apoly(aPolyIndex);
  const double s = face.neg_norm != NegNormal ? -1.0 : 1.0;
  return {s * face.normvect.x, s * face.normvect.y, s * face.normvect.z};
}

void TGraphicElement::InitDegenerateFaces() {
  if (!datelem) return;
  const int32_t nf = ZsFaceCount(*datelem);
  for (int32_t f = 1; f <= nf; ++f) {
    const std::vector<TVector3> p = ZsFacePoints(*datelem, f);
    DpolyRec& face = datelem->apoly(f);
    face.degenerate = true;
    if (p.size() < 3) continue;
    // not degenerate as soon as a vertex leaves the line through the first two
    const TVector3 e1 = ZsSub(p[1], p[0]);
    for (size_t k = 2; k < p.size() && face.degenerate; ++k)
      if (ZsLength(ZsCross(ZsSub(p[k], p[0]), e1)) > kZsDegenerate) face.degenerate = false;
  }
}

void TGraphicElement::InitXYMinMax() {
  if (!datelem) return;
  const int32_t nf = ZsFaceCount(*datelem);
  for (int32_t f = 1; f <= nf; ++f) {
    DpolyRec& face = datelem->apoly(f);
    face.x_min = face.y_min = kZsFar;
    face.x_max = face.y_max = -kZsFar;
    for (const TVector3& v : ZsFacePoints(*datelem, f)) {
      face.x_min = std::min(face.x_min, v.x);
      face.x_max = std::max(face.x_max, v.x);
      face.y_min = std::min(face.y_min, v.y);
      face.y_max = std::max(face.y_max, v.y);
    }
  }
}

bool TGraphicElement::HasNonDegenerateFaces() const {
  if (!datelem) return false;
  const int32_t nf = ZsFaceCount(*datelem);
  for (int32_t f = 1; f <= nf; ++f)
    if (!datelem->apoly(f).degenerate) return true;
  return false;
}

bool TGraphicElement::FaceIntersectedWithLine(const TVector3& aA, const TVector3& aB, int32_t aFaceIndex,
                                              TVector3& aXPoint) const {
  if (!datelem || aFaceIndex < 1 || aFaceIndex > ZsFaceCount(*datelem)) return false;
  const std::vector<TVector3> p = ZsFacePoints(*datelem, aFaceIndex);
  if (p.size() != 3 || datelem->apoly(aFaceIndex).d_npntp != 3) return false;
  const TVector3& A = p[0];
  const TVector3& B = p[1];
  const TVector3& C = p[2];
  const TVector3 n = datelem->apoly(aFaceIndex).normvect;
  const TVector3 d = ZsSub(aB, aA);
  const double dn = ZsDot(d, n);
  if (std::fabs(dn) <= kZsParallel) return false;
  const double t = ZsDot(ZsSub(A, aA), n) / dn;
  if (!(t >= 0.0 && t <= 1.0)) return false;
  const TVector3 X{aA.x + t * d.x, aA.y + t * d.y, aA.z + t * d.z};
  const TVector3 c1 = ZsCross(ZsSub(B, A), ZsSub(X, A));
  const TVector3 c2 = ZsCross(ZsSub(C, B), ZsSub(X, B));
  const TVector3 c3 = ZsCross(ZsSub(A, C), ZsSub(X, C));
  const double p12 = ZsDot(c1, c2), p23 = ZsDot(c2, c3), p31 = ZsDot(c3, c1);
  if ((p12 >= 0 && p23 >= 0 && p31 >= 0) || (p12 <= 0 && p23 <= 0 && p31 <= 0)) {
    aXPoint = X;
    return true;
  }
  return false;
}

void TGraphicElement::SetNormalAsFace(int32_t aFaceIndex, bool& AllFilled) {
  AllFilled = false;
  if (!datelem || aFaceIndex < 1 || aFaceIndex > ZsFaceCount(*datelem)) return;
  DsplRec& mesh = *datelem;
  const int32_t nf = ZsFaceCount(mesh);
  auto live = [&](int32_t f) { return !mesh.apoly(f).degenerate; };
  // the faces whose x-y ranges touch: only they can share an edge
  auto mayTouch = [&](int32_t f, int32_t g) {
    const DpolyRec& a = mesh.apoly(f);
    const DpolyRec& b = mesh.apoly(g);
    return a.x_min <= b.x_max + kZsDegenerate && b.x_min <= a.x_max + kZsDegenerate &&
           a.y_min <= b.y_max + kZsDegenerate && b.y_min <= a.y_max + kZsDegenerate;
  };
  mesh.apoly(aFaceIndex).tag = 1;
  int32_t count = 1;
  bool added = true;
  while (!AllFilled && count <= nf && added) {
    added = false;
    for (int32_t f = 1; f <= nf; ++f) {
      if (!live(f) || mesh.apoly(f).tag != 1) continue;
      bool gained = false;
      for (int32_t g = 1; g <= nf; ++g) {
        if (g == f || !live(g) || mesh.apoly(g).tag != 0 || !mayTouch(f, g)) continue;
        TVector3 A, B;
        if (!FacesAreNeighbour(f, g, A, B)) continue;
        DpolyRec& F = mesh.apoly(f);
        DpolyRec& G = mesh.apoly(g);
        G.tag = 1;
        ++count;
        added = gained = true;
        TVector3 e = ZsSub(B, A);
        const double len = ZsLength(e);
        if (len > 0) e = {e.x / len, e.y / len, e.z / len};
        // each face's side of the shared edge, turned about its normal
        const TVector3 wf = ZsCross(ZsNormalPart(ZsSub(F.geocentr, A), e), F.normvect);
        const TVector3 wg = ZsCross(ZsNormalPart(ZsSub(G.geocentr, A), e), G.normvect);
        G.neg_norm = (ZsDot(wf, wg) > 0) != F.neg_norm;
      }
      if (!gained) mesh.apoly(f).tag = 2;
    }
    AllFilled = true;
    for (int32_t f = 1; f <= nf && AllFilled; ++f)
      if (live(f) && mesh.apoly(f).tag == 0) AllFilled = false;
  }
}

void TGraphicElement::InitNRZSData() {
  if (!datelem || ZsFaceCount(*datelem) == 0) return;
  DsplRec& mesh = *datelem;
  const int32_t nf = ZsFaceCount(mesh);
  InitDegenerateFaces();
  if (!HasNonDegenerateFaces()) return;
  InitXYMinMax();
  const TVector3 C = GetGECenter();
  if (IsConvex()) {
    // outward: away from the centre
    for (int32_t f = 1; f <= nf; ++f) {
      DpolyRec& face = mesh.apoly(f);
      const std::vector<TVector3> p = ZsFacePoints(mesh, f);
      if (!face.degenerate && !p.empty()) face.neg_norm = ZsDot(ZsSub(p[0], C), face.normvect) < 0;
    }
  } else {
    for (int32_t f = 1; f <= nf; ++f) mesh.apoly(f).tag = 0;
    bool done = false;
    // each round orients at least its top face: at most one round a face
    for (int32_t round = 0; round < nf && !done; ++round) {
      // the steepest-up face not yet visited
      int32_t first = 0;
      for (int32_t f = 1; f <= nf; ++f) {
        const DpolyRec& face = mesh.apoly(f);
        if (face.degenerate || face.tag != 0) continue;
        if (first == 0 || std::fabs(face.normvect.z) > std::fabs(mesh.apoly(first).normvect.z)) first = f;
      }
      if (first == 0) break;
      // the highest unvisited face over its centre is the top face
      const TVector3 c = mesh.apoly(first).geocentr;
      const TVector3 low{c.x, c.y, c.z - 1e9}, high{c.x, c.y, c.z + 1e9};
      int32_t top = first;
      double topZ = c.z;
      for (int32_t g = 1; g <= nf; ++g) {
        const DpolyRec& face = mesh.apoly(g);
        if (g == first || face.degenerate || face.tag != 0) continue;
        TVector3 X;
        if (FaceIntersectedWithLine(low, high, g, X) && X.z > topZ) {
          top = g;
          topZ = X.z;
        }
      }
      mesh.apoly(top).neg_norm = mesh.apoly(top).normvect.z < 0;
      SetNormalAsFace(top, done);
    }
  }
  // winding against the outward normal
  for (int32_t f = 1; f <= nf; ++f) {
    DpolyRec& face = mesh.apoly(f);
    const std::vector<TVector3> p = ZsFacePoints(mesh, f);
    if (face.degenerate || p.size() < 3) continue;
    const TVector3 e1 = ZsSub(p[1], p[0]);
    TVector3 c{0.0, 0.0, 0.0};
    for (size_t k = 2; k < p.size(); ++k) {
      c = ZsCross(e1, ZsSub(p[k], p[0]));
      if (ZsLength(c) > kZsDegenerate) break;
    }
    face.cntrclockwise = ZsDot(c, face.normvect) * (face.neg_norm ? -1.0 : 1.0) > 0;
  }
}

bool TGraphicElement::IsPolyInRectangle(double aXMin, double aXMax, double aYMin, double aYMax,
                                        int32_t aPolyIndex) const {
  if (!datelem || aPolyIndex < 1 || aPolyIndex > ZsFaceCount(*datelem)) return false;
  const DpolyRec& face = datelem->apoly(aPolyIndex);
  if (face.degenerate) return false;
  // a face looking downward holds nothing up
  if (OutwardNormal(aPolyIndex).z <= -0.1) return false;
  const std::vector<TVector3> p = ZsFacePoints(*datelem, aPolyIndex);
  if (p.empty()) return false;
  const double mx = 0.05 * std::fabs(aXMax - aXMin), my = 0.05 * std::fabs(aYMax - aYMin);
  const size_t m = p.size();
  if (std::fabs(face.normvect.z) > 0.001) {
    // a corner of the rectangle under the face, seen from above: inside every
    // edge towards the face's centre (the height query looks in x-y too)
    const double cx = face.geocentr.x, cy = face.geocentr.y;
    const double corners[4][2] = {{aXMin, aYMin}, {aXMax, aYMin}, {aXMax, aYMax}, {aXMin, aYMax}};
    for (const auto& q : corners) {
      bool inside = true;
      for (size_t i = 0; i < m && inside; ++i) {
        const TVector3& a = p[i];
        const TVector3& b = p[(i + 1) % m];
        const double ex = b.x - a.x, ey = b.y - a.y, len = std::hypot(ex, ey);
        if (!(len > kZsShortEdge)) continue;
        const double ux = ex / len, uy = ey / len;
        const double gx = cx - a.x, gy = cy - a.y, t = gx * ux + gy * uy;
        const double nx = gx - t * ux, ny = gy - t * uy;
        if ((q[0] - a.x) * nx + (q[1] - a.y) * ny < 0) inside = false;
      }
      if (inside) return true;
    }
  }
  // an edge of the face meets the widened rectangle
  for (size_t i = 0; i < m; ++i) {
    const TVector3& a = p[i];
    const TVector3& b = p[(i + 1) % m];
    if (ZsSegmentMeetsRectangle(aXMin - mx, aXMax + mx, aYMin - my, aYMax + my, a.x, a.y, b.x, b.y)) return true;
  }
  return false;
}

void TGraphicElement::AddElementIndicesInRectangle(double aXMin, double aXMax, double aYMin, double aYMax,
                                                   std::vector<int32_t>& aGEArray,
                                                   std::vector<int32_t>& aIndicesArray) const {
  if (!datelem) return;
  const int32_t self = IndexOfSelfInGO();
  const int32_t nf = ZsFaceCount(*datelem);
  for (int32_t f = 1; f <= nf; ++f)
    if (IsPolyInRectangle(aXMin, aXMax, aYMin, aYMax, f)) {
      aGEArray.push_back(self);
      aIndicesArray.push_back(f);
    }
}

bool TGraphicElement::GetZByFace(const TVector3& aPoint, int32_t aPolyIndex, double& aZ) const {
  aZ = -kZsFar;
  if (!datelem || aPolyIndex < 1 || aPolyIndex > ZsFaceCount(*datelem)) return false;
  if (datelem->apoly(aPolyIndex).degenerate) return false;
  std::vector<TVector3> p = ZsFacePoints(*datelem, aPolyIndex);
  if (p.size() < 3) return false;
  const double S = ObjectSize();
  if (!PointInFaceXY(ZsOneFace{p}, 1, aPoint.x, aPoint.y, S)) return false;
  for (TVector3& v : p) v = {S * v.x, S * v.y, S * v.z};
  // a vertical face has no height over a point
  return ZsPlaneHeightAt(p[0], p[1], p[2], aPoint.x, aPoint.y, aZ);
}

double TGraphicElement::GetMaximumZByFace(int32_t aPolyIndex) const {
  if (!datelem || aPolyIndex < 1 || aPolyIndex > ZsFaceCount(*datelem)) return -kZsFar;
  if (datelem->apoly(aPolyIndex).degenerate) return -kZsFar;
  const std::vector<TVector3> p = ZsFacePoints(*datelem, aPolyIndex);
  if (p.size() < 3) return -kZsFar;
  const double S = ObjectSize();
  double z = -kZsFar;
  for (const TVector3& v : p) z = std::max(z, S * v.z);
  return z;
}

bool TGraphicElement::PointProjectionInFace(const TVector3& aPoint, int32_t aPolyIndex, double& aPenetration,
                                            TVector3& aNormal) const {
  aPenetration = kZsFar;
  aNormal = {0.0, 0.0, 1.0};
  if (!datelem || aPolyIndex < 1 || aPolyIndex > ZsFaceCount(*datelem)) return false;
  aNormal = OutwardNormal(aPolyIndex);
  const std::vector<TVector3> p = ZsFacePoints(*datelem, aPolyIndex);
  const int64_t m = int64_t(p.size());
  if (m <= 2) return false;
  // a frame at a corner that is not straight: e2 along x, e1 along y
  TVector3 A, e1, e2;
  int64_t j = 1;
  for (;; ++j) {
    A = ZsAt(p, j + 1);
    e1 = ZsSub(ZsAt(p, j), A);
    e2 = ZsSub(ZsAt(p, j + 2), A);
    if (ZsLength(ZsCross(e2, e1)) > kZsFrame || j >= m) break;
  }
  const TVector3& n = aNormal;
  auto inFrame = [&](const TVector3& v, double& a, double& b) {
    long double x1 = 0, x2 = 0, x3 = 0;
    Vec3SolveCramer(e2, e1, n, ZsSub(v, A), x1, x2, x3);
    a = double(x1);
    b = double(x2);
  };
  double qa = 0.0, qb = 0.0;
  inFrame(aPoint, qa, qb);
  if (!(qa >= 0.0 && qb >= 0.0)) return false;
  if (m == 3) {
    if (!(qa + qb <= 1.0)) return false;
  } else {
    // left of every further edge of the face, in order from P(j + 2) to P(j)
    double r0a = 1.0, r0b = 0.0;
    for (int64_t k = j + 3; k <= j + m; ++k) {
      double ra = 0.0, rb = 0.0;
      inFrame(ZsAt(p, k), ra, rb);
      if ((ra - r0a) * (qb - r0b) - (rb - r0b) * (qa - r0a) < 0) return false;
      r0a = ra;
      r0b = rb;
    }
  }
  const double d = ZsDot(ZsSub(aPoint, p[0]), n);
  if (d < -MaxPenetrationDepth) return false;
  aPenetration = d;
  return d < 0;
}

}  // namespace qw

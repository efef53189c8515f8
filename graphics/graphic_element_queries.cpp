// Topology and shape queries of an element's generated mesh: face normals,
// planarity, convexity, closedness, shared edges, the bounding box, the
// nearest offered point, and the merging of coinciding imported points.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "graphics/graphic_element.h"

namespace qw {

namespace {

constexpr long double kNormalFound = 1e-10L;  // |cross product| of a usable corner
constexpr long double kSamePoint = 1e-6L;     // points closer than this coincide
constexpr long double kPlanar = 1e-6L;        // |edge . normal| of a planar face
constexpr long double kSideFixes = 1e-4L;     // convexity: a vertex that fixes the side
constexpr long double kSideCounts = 1e-5L;    // convexity: a vertex that must agree
constexpr long double kAscMerge = 1e-6L;      // imported points merged (inclusive)
constexpr double kFar = 1e20;

long double Distance(const TVector3& a, const TVector3& b) {
  TVector3 d;
  Vec3Sub(a, b, d);
  return Vec3Length(d);
}

bool Coincide(const TVector3& a, const TVector3& b) { return Distance(a, b) < kSamePoint; }

// number of usable vertices of the mesh
int32_t VertexCountOf(const DsplRec& mesh) {
  return mesh.npnt < mesh.apnt.Count() ? (mesh.npnt > 0 ? mesh.npnt : 0) : mesh.apnt.Count();
}

int32_t FaceCountOf(const DsplRec& mesh) {
  return mesh.npoly < mesh.apoly.Count() ? (mesh.npoly > 0 ? mesh.npoly : 0) : mesh.apoly.Count();
}

// The vertex loops of a face. An ordinary face is one loop of its entries,
// vertex numbers taken by absolute value; a face of several contours has a
// loop per (offset, count) pair: the vertices after number offset, in
// reverse order for a negative count. Entries that name no vertex of the
// mesh are skipped.
struct FaceLoops {
  std::vector<std::vector<TVector3>> loops;
  // the first loop: the face's outline
  const std::vector<TVector3>& Outline() const {
    static const std::vector<TVector3> none;
    return loops.empty() ? none : loops.front();
  }
  size_t VertexCount() const {
    size_t n = 0;
    for (const auto& l : loops) n += l.size();
    return n;
  }
  // the edges of every loop, each loop closed; edge k (1-based) at [k - 1]
  std::vector<std::pair<TVector3, TVector3>> Edges() const {
    std::vector<std::pair<TVector3, TVector3>> e;
    for (const auto& l : loops)
      for (size_t j = 0; j < l.size(); ++j) e.push_back({l[j], l[(j + 1) % l.size()]});
    return e;
  }
};

FaceLoops LoopsOf(const DsplRec& mesh, int32_t f) {
  FaceLoops r;
  if (f < 1 || f > FaceCountOf(mesh)) return r;
  const DpolyRec& face = mesh.apoly(f);
  const int64_t nv = VertexCountOf(mesh);
  if (face.PolyOptions & poTesselator) {
    for (int32_t j = 1; 2 * j <= face.d_apntp.Count() && j <= face.d_npntp; ++j) {
      const int64_t offset = face.d_apntp(2 * j - 1);
      const int64_t count = face.d_apntp(2 * j);
      const int64_t n = std::llabs(count);
      if (offset < 0 || offset + n > nv || n == 0) continue;
      std::vector<TVector3> loop;
      for (int64_t k = 1; k <= n; ++k)
        loop.push_back(mesh.apnt(int32_t(count > 0 ? offset + k : offset + n + 1 - k)));
      r.loops.push_back(std::move(loop));
    }
    return r;
  }
  const int32_t m = face.d_npntp < face.d_apntp.Count() ? face.d_npntp : face.d_apntp.Count();
  std::vector<TVector3> loop;
  loop.reserve(m > 0 ? size_t(m) : 0u);
  for (int32_t j = 1; j <= m; ++j) {
    const int64_t k = std::llabs(int64_t(face.d_apntp(j)));
    if (k >= 1 && k <= nv) loop.push_back(mesh.apnt(int32_t(k)));
  }
  if (!loop.empty()) r.loops.push_back(std::move(loop));
  return r;
}

// the unit normal of a vertex loop by the first corner that is not straight
TVector3 LoopNormal(const std::vector<TVector3>& p) {
  TVector3 n{0.0, 0.0, 0.0};
  const size_t m = p.size();
  if (m < 3) return n;
  long double len = 0;
  for (size_t j = 0; j < m; ++j) {
    TVector3 e1, e2;
    Vec3Sub(p[(j + 1) % m], p[j], e1);
    Vec3Sub(p[(j + 2) % m], p[(j + 1) % m], e2);
    Vec3Cross(e1, e2, n);
    len = Vec3Length(n);
    if (len > kNormalFound) break;
  }
  if (!(len > kNormalFound)) return {0.0, 0.0, 0.0};
  return {double(n.x / len), double(n.y / len), double(n.z / len)};
}

// the edge of a face (its edges q) that matches the edge (a, b), in either
// direction; 0 when none
int32_t MatchingEdge(const std::vector<std::pair<TVector3, TVector3>>& q, const TVector3& a,
                     const TVector3& b) {
  for (size_t k = 0; k < q.size(); ++k) {
    const TVector3& c = q[k].first;
    const TVector3& d = q[k].second;
    if ((Coincide(a, c) && Coincide(b, d)) || (Coincide(a, d) && Coincide(b, c)))
      return int32_t(k + 1);
  }
  return 0;
}

}  // namespace

TVector3 TGraphicElement::GetNormalToFace(int32_t aPolyIndex) const {
  if (!datelem) return {0.0, 0.0, 0.0};
  return LoopNormal(LoopsOf(*datelem, aPolyIndex).Outline());
}

bool TGraphicElement::FaceIsPlanar(int32_t aIndex) const {
  if (!datelem) return false;
  const FaceLoops face = LoopsOf(*datelem, aIndex);
  if (face.Outline().size() < 3) return false;
  const TVector3 n = LoopNormal(face.Outline());
  for (const auto& [a, b] : face.Edges()) {
    TVector3 e;
    Vec3Sub(b, a, e);
    if (std::fabs(Vec3Dot(e, n)) > kPlanar) return false;
  }
  return true;
}

bool TGraphicElement::HasAllPlanarFaces() const {
  if (!datelem) return true;
  const int32_t nf = FaceCountOf(*datelem);
  for (int32_t f = 1; f <= nf; ++f)
    if (datelem->apoly(f).d_npntp > 4 && !FaceIsPlanar(f)) return false;
  return true;
}

int32_t TGraphicElement::GetNonDegenerateFaceCount() const {
  if (!datelem) return 0;
  int32_t count = 0;
  const int32_t nf = FaceCountOf(*datelem);
  for (int32_t f = 1; f <= nf; ++f)
    if (!datelem->apoly(f).degenerate) ++count;
  return count;
}

bool TGraphicElement::IsConvex() const {
  if (GetNonDegenerateFaceCount() < 4) return false;
  const DsplRec& mesh = *datelem;
  const int32_t nv = VertexCountOf(mesh);
  const int32_t nf = FaceCountOf(mesh);
  for (int32_t f = 1; f <= nf; ++f) {
    const FaceLoops face = LoopsOf(mesh, f);
    const TVector3 n = LoopNormal(face.Outline());
    if (n.x == 0 && n.y == 0 && n.z == 0) continue;
    const TVector3 A = face.Outline().front();
    auto side = [&](int32_t i) {
      TVector3 d;
      Vec3Sub(mesh.apnt(i), A, d);
      return Vec3Dot(d, n);
    };
    int32_t k = 1;
    while (k <= nv && !(std::fabs(side(k)) > kSideFixes)) ++k;
    if (k > nv) continue;  // every vertex lies in the face's plane
    const bool s = side(k) > 0;
    for (int32_t i = 1; i <= nv; ++i) {
      const long double d = side(i);
      if (std::fabs(d) > kSideCounts && (d > 0) != s) return false;
    }
  }
  return true;
}

bool TGraphicElement::EdgesBrother(int32_t aPolyIndex, int32_t aEdgeIndex,
                                   int32_t& aBrotherPolyIndex, int32_t& aBrotherEdgeIndex) const {
  if (!datelem) return false;
  const DsplRec& mesh = *datelem;
  const auto edges = LoopsOf(mesh, aPolyIndex).Edges();
  if (aEdgeIndex < 1 || aEdgeIndex > int32_t(edges.size())) return false;
  const auto& [a, b] = edges[size_t(aEdgeIndex - 1)];
  const int32_t nf = FaceCountOf(mesh);
  for (int32_t g = 1; g <= nf; ++g) {
    if (g == aPolyIndex) continue;
    const FaceLoops other = LoopsOf(mesh, g);
    if (other.VertexCount() < 3) continue;
    if (const int32_t k = MatchingEdge(other.Edges(), a, b)) {
      aBrotherPolyIndex = g;
      aBrotherEdgeIndex = k;
      return true;
    }
  }
  return false;
}

bool TGraphicElement::EdgeHasBrother(int32_t aPolyIndex, int32_t aEdgeIndex) const {
  int32_t g = 0, k = 0;
  return EdgesBrother(aPolyIndex, aEdgeIndex, g, k);
}

bool TGraphicElement::IsClosed() const {
  if (!datelem) return true;
  const DsplRec& mesh = *datelem;
  const int32_t nf = FaceCountOf(mesh);
  // the edges of every face that spans a surface (at least 3 vertices), read once
  std::vector<std::vector<std::pair<TVector3, TVector3>>> edges;
  edges.resize(static_cast<size_t>(nf));
  for (int32_t f = 1; f <= nf; ++f) {
    const FaceLoops face = LoopsOf(mesh, f);
    if (face.VertexCount() >= 3) edges[size_t(f - 1)] = face.Edges();
  }
  for (size_t f = 0; f < edges.size(); ++f)
    for (const auto& [a, b] : edges[f]) {
      if (!(Distance(a, b) > kSamePoint)) continue;  // a point, not an edge
      bool brother = false;
      for (size_t g = 0; g < edges.size() && !brother; ++g)
        brother = g != f && MatchingEdge(edges[g], a, b) != 0;
      if (!brother) return false;
    }
  return true;
}

bool TGraphicElement::FacesAreNeighbour(int32_t aFace1, int32_t aFace2, TVector3& aV1,
                                        TVector3& aV2) const {
  if (!datelem) return false;
  const auto mine = LoopsOf(*datelem, aFace1).Edges();
  const auto its = LoopsOf(*datelem, aFace2).Edges();
  for (const auto& [a, b] : mine)
    if (MatchingEdge(its, a, b)) {
      aV1 = a;
      aV2 = b;
      return true;
    }
  return false;
}

bool TGraphicElement::GetGabarites(double& aMinX, double& aMinY, double& aMinZ, double& aMaxX,
                                   double& aMaxY, double& aMaxZ) const {
  if (!datelem) return false;
  const int32_t nv = VertexCountOf(*datelem);
  if (nv < 1) return false;
  TVector3 lo = datelem->apnt(1), hi = lo;
  AddGabarites(lo, hi);
  aMinX = lo.x, aMinY = lo.y, aMinZ = lo.z;
  aMaxX = hi.x, aMaxY = hi.y, aMaxZ = hi.z;
  return true;
}

void TGraphicElement::AddGabarites(TVector3& MinGab, TVector3& MaxGab) const {
  if (!datelem) return;
  const int32_t nv = VertexCountOf(*datelem);
  for (int32_t i = 1; i <= nv; ++i) {
    const TVector3& v = datelem->apnt(i);
    for (int32_t c = 1; c <= 3; ++c) {
      if (v(c) < MinGab(c)) MinGab(c) = v(c);
      if (v(c) > MaxGab(c)) MaxGab(c) = v(c);
    }
  }
}

TVector3 TGraphicElement::GetGECenter() const {
  double x0 = 0, y0 = 0, z0 = 0, x1 = 0, y1 = 0, z1 = 0;
  GetGabarites(x0, y0, z0, x1, y1, z1);
  return {(x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2};
}

double TGraphicElement::GetNearestPoint(const TVector3& Point, TVector3& nPoint) const {
  nPoint = {kFar, kFar, kFar};
  long double best = kFar;
  if (!datelem) return kFar;
  auto offer = [&](const TVector3& q) {
    const long double d = Distance(Point, q);
    if (d < best) {
      best = d;
      nPoint = q;
    }
  };
  for (const TVector3& q : SelectionPoints) offer(q);
  if (KindOffersVertices(fGrElementType)) {
    const double L = ObjectSize();
    const int32_t nv = VertexCountOf(*datelem);
    for (int32_t i = 1; i <= nv; ++i) {
      TVector3 q;
      Vec3Scale(datelem->apnt(i), q, L);
      offer(q);
    }
  }
  return double(best);
}

bool TGraphicElement::ASCRemoveEqualPoints() {
  if (fGrElementType != ge::ASC) return false;
  IASCRec* rec = Inp<IASCRec>();
  if (!rec) return false;
  const std::vector<TVector3>& pts = rec->Points;
  const size_t n = pts.size();
  if (n == 0) return false;

  // kept points bucketed by cells of twice the merge distance; a point looks
  // at the 27 cells around its own and takes the earliest kept point in reach
  const double h = 2 * double(kAscMerge);
  auto cellOf = [h](double x) -> int64_t {
    const double c = std::floor(x / h);
    if (!(c > -4e18)) return std::numeric_limits<int64_t>::min();  // also NaN
    if (c > 4e18) return std::numeric_limits<int64_t>::max();
    return int64_t(c);
  };
  struct Key {
    int64_t x, y, z;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      uint64_t v = uint64_t(k.x) * 0x9E3779B97F4A7C15ull;
      v ^= uint64_t(k.y) + 0x632BE59BD9B4E019ull + (v << 6) + (v >> 2);
      v ^= uint64_t(k.z) + 0x94D049BB133111EBull + (v << 6) + (v >> 2);
      return size_t(v);
    }
  };
  std::unordered_map<Key, std::vector<int32_t>, KeyHash> cells;
  std::vector<TVector3> kept;
  kept.reserve(n);
  std::vector<int32_t> map(n + 1, 0);  // old 1-based number -> new 1-based number
  for (size_t i = 0; i < n; ++i) {
    const TVector3& p = pts[i];
    const Key home{cellOf(p.x), cellOf(p.y), cellOf(p.z)};
    int32_t found = 0;
    for (int64_t dx = -1; dx <= 1; ++dx)
      for (int64_t dy = -1; dy <= 1; ++dy)
        for (int64_t dz = -1; dz <= 1; ++dz) {
          auto step = [](int64_t c, int64_t d) {
            if ((d < 0 && c == std::numeric_limits<int64_t>::min()) ||
                (d > 0 && c == std::numeric_limits<int64_t>::max()))
              return c;
            return c + d;
          };
          auto it = cells.find({step(home.x, dx), step(home.y, dy), step(home.z, dz)});
          if (it == cells.end()) continue;
          for (int32_t k : it->second) {
            if (found != 0 && k >= found) break;  // lists grow in kept order
            if (Distance(p, kept[size_t(k - 1)]) <= kAscMerge) {
              found = k;
              break;
            }
          }
        }
    if (found == 0) {
      kept.push_back(p);
      found = int32_t(kept.size());
      cells[home].push_back(found);
    }
    map[i + 1] = found;
  }
  if (kept.size() >= n) return false;

  // every vertex number is renamed at once; a kept point never moves to a
  // higher number, so this equals renaming point by point in order
  for (Vec3Integer& face : rec->Faces)
    for (int32_t& v : face.v)
      if (v >= 1 && size_t(v) <= n) v = map[size_t(v)];
  rec->Points = std::move(kept);
  rec->PointCount = int32_t(rec->Points.size());
  return true;
}

void TGraphicElement::TiePointToSymbols(const TVector3& /*pnt*/, CoorStr& SymbPnt) const {
  if (fGrElementType != ge::BAR) return;
  for (int32_t i = 1; i <= 3; ++i) SymbPnt(i).clear();
}

}  // namespace qw

// Imported triangle surfaces (ASC): the mesh of the stored triangles with a
// vertex normal per corner, smoothed over fans of neighbouring triangles, and
// the feature edges where the surface folds more than the smoothing angle.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "graphics/graphic_element.h"
#include "graphics/mesh_generators.h"
#include "graphics/mesh_limits.h"
#include "graphics/point_set_edge.h"
#include "model/custom_object.h"

namespace qw {

namespace {

TVector3 TriSub(const TVector3& a, const TVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
TVector3 TriAdd(const TVector3& a, const TVector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
double TriDot(const TVector3& a, const TVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double TriLength(const TVector3& a) { return std::sqrt(TriDot(a, a)); }

// the triangle names only vertices that exist
bool TriangleValid(const Vec3Integer& f, int32_t npnt) {
  for (int32_t j = 1; j <= 3; ++j)
    if (f(j) < 1 || f(j) > npnt) return false;
  return true;
}

// 0-based corner of the triangle that first holds vertex v, -1 when none
int32_t CornerOf(const Vec3Integer& f, int32_t v) {
  // Vertex numbers count from 1, while f.v is indexed from 0 and f(j) from 1. The returned corner
  // is meant for f.v and for offsets into the corner normals.
  for (int32_t j = 0; j < 3; ++j)
    if (f.v[j] == v) return j;
  return -1;
}

// Points and faces are held by reference, so the caller's vectors must outlive this struct. Fans
// and normals use 0-based positions, but the vertices named inside a face stay 1-based.
struct TSurfaceWork {
  const std::vector<TVector3>& points;
  const std::vector<Vec3Integer>& faces;
  int32_t npnt;
  std::vector<TVector3> normals;            // per triangle
  std::vector<std::vector<int32_t>> fans;   // per vertex (0-based), triangles (0-based)
};

void BuildFans(TSurfaceWork& w) {
  const size_t nf = w.faces.size();
  w.normals.assign(nf, TVector3{0, 0, 0});
  w.fans.assign(size_t(w.npnt), {});
  for (size_t t = 0; t < nf; ++t) {
    const Vec3Integer& f = w.faces[t];
    // A skipped triangle keeps its zero normal, and because no fan holds it, the later steps never
    // index a point with its bad vertex numbers.
    if (!TriangleValid(f, w.npnt)) continue;  // left out of every fan
    w.normals[t] = AscTriangleNormal(w.points, f);
    for (int32_t j = 1; j <= 3; ++j) w.fans[size_t(f(j) - 1)].push_back(int32_t(t));
  }
}

// the smooth groups of the fan of vertex v (1-based), as positions in the fan
std::vector<std::vector<int32_t>> SmoothGroups(const TSurfaceWork& w, int32_t v, double cosLimit) {
  // Works in two stages: first each triangle of the fan is linked to its smooth neighbours across
  // the edges that meet at v, then the links are walked to collect connected runs. Each run
  // becomes one group that shares a normal.
  const std::vector<int32_t>& fan = w.fans[size_t(v - 1)];
  const int32_t m = int32_t(fan.size());
  std::vector<int32_t> first(size_t(m), -1), second(size_t(m), -1), side(size_t(m), 0);
  // The normals have unit length, so their dot product is the cosine of the fold angle, and a
  // larger cosine means a flatter fold. The clamp removes rounding beyond 1. A degenerate triangle
  // has a zero normal and gives 0, so it links only when the limit is negative.
  auto smooth = [&](int32_t j, int32_t k) {
    const double d = std::clamp(TriDot(w.normals[size_t(fan[size_t(j)])], w.normals[size_t(fan[size_t(k)])]), -1.0, 1.0);
    return d > cosLimit;
  };
  bool nonManifold = false;
  // links: the neighbours across the two edges of each triangle at v
  for (int32_t j = 0; j < m && !nonManifold; ++j) {
    const Vec3Integer& fj = w.faces[size_t(fan[size_t(j)])];
    const int32_t c = CornerOf(fj, v);
    // a and b are the far ends of the two edges this triangle has at v. Another triangle of the
    // fan that holds either of them shares that edge.
    const int32_t a = fj.v[(c + 1) % 3], b = fj.v[(c + 2) % 3];
    for (int32_t k = 0; k < m && !nonManifold; ++k) {
      if (k == j) continue;
      const Vec3Integer& fk = w.faces[size_t(fan[size_t(k)])];
      for (int32_t cw = 0; cw < 3 && !nonManifold; ++cw) {
        const int32_t x = fk.v[cw];
        // A neighbour beyond the smoothing angle gets no link, and this is how a sharp edge splits
        // the fan into separate groups.
        if ((x != a && x != b) || !smooth(j, k)) continue;
        // The first link remembers the far vertex of its edge, so the second is accepted only
        // across the other edge. Anything further means that more than two smooth triangles meet
        // at one edge, and no clear walk exists.
        if (first[size_t(j)] < 0) {
          first[size_t(j)] = k;
          side[size_t(j)] = x;
        } else if (second[size_t(j)] < 0 && x != side[size_t(j)]) {
          second[size_t(j)] = k;
        } else {
          nonManifold = true;
        }
      }
    }
  }
  std::vector<std::vector<int32_t>> groups;
  std::vector<bool> taken(size_t(m), false);
  int32_t takenCount = 0;
  // walks from start along the link next; false when the walk runs past the fan
  auto walk = [&](int32_t start, int32_t next, bool closed, std::vector<int32_t>& group) {
    // prev is kept so that the walk can tell the link it came by from the one leading on. The
    // start triangle is already in the group and marked by the caller.
    int32_t prev = start, cur = start;
    for (int32_t steps = 0;; ++steps) {
      if (next < 0 || (closed && next == start)) return true;
      // A walk longer than the fan must be going round in circles, so it stops here instead of
      // running forever.
      if (steps >= m) return false;
      prev = cur;
      cur = next;
      group.push_back(cur);
      taken[size_t(cur)] = true;
      ++takenCount;
      // Takes the link that does not lead back. In an open run 0-1-2, triangle 1 has first = 0 and
      // second = 2: coming from 0 it goes on to 2, whose only link is 1, so next becomes -1 and
      // the walk ends.
      next = first[size_t(cur)] == prev ? second[size_t(cur)] : first[size_t(cur)];
    }
  };
  if (!nonManifold) {
    // open chains start at a triangle with a free side
    for (int32_t j = 0; j < m && !nonManifold; ++j) {
      // Open runs must go first: the loop for closed fans may then assume that every triangle left
      // has both links. A triangle without smooth neighbours also starts here and forms a group of
      // its own.
      if (taken[size_t(j)] || (first[size_t(j)] >= 0 && second[size_t(j)] >= 0)) continue;
      std::vector<int32_t> group{j};
      taken[size_t(j)] = true;
      ++takenCount;
      const int32_t next = first[size_t(j)] >= 0 ? first[size_t(j)] : second[size_t(j)];
      if (!walk(j, next, false, group)) nonManifold = true;
      groups.push_back(std::move(group));
    }
    // closed fans
    for (int32_t j = 0; j < m && takenCount < m && !nonManifold; ++j) {
      if (taken[size_t(j)]) continue;
      std::vector<int32_t> group{j};
      taken[size_t(j)] = true;
      ++takenCount;
      if (!walk(j, second[size_t(j)], true, group)) nonManifold = true;
      groups.push_back(std::move(group));
    }
    // A total above the fan size shows that some triangle was collected twice, so the links were
    // inconsistent and the groups cannot be used.
    if (takenCount > m) nonManifold = true;
  }
  if (nonManifold) {
    // every corner keeps its own triangle's normal
    groups.clear();
    for (int32_t j = 0; j < m; ++j) groups.push_back({j});
  }
  return groups;
}

// vertex pairs (larger, smaller) where neighbouring triangles fold more than
// the smoothing angle, in the order found
std::vector<std::pair<int32_t, int32_t>> FeaturePairs(const TSurfaceWork& w, double smoothing) {
  // For a smoothing angle of 30 degrees this is 1 - 0.866 = 0.134. A fold of 60 degrees has a dot
  // product of 0.5, which is 0.5 away from 1, and so counts as a feature edge.
  const double threshold = std::fabs(1 - std::cos(std::numbers::pi * smoothing / 180));
  std::vector<std::pair<int32_t, int32_t>> edges;
  std::vector<int32_t> examined;
  for (int32_t v = 1; v <= w.npnt; ++v) {
    const std::vector<int32_t>& fan = w.fans[size_t(v - 1)];
    if (fan.size() < 3) continue;
    examined.clear();
    for (size_t i = 0; i < fan.size(); ++i) {
      const int32_t t = fan[i];
      const Vec3Integer& f = w.faces[size_t(t)];
      for (int32_t c = 0; c < 3; ++c) {
        const int32_t x = f.v[c];
        // Each neighbouring vertex is handled once per fan, although two triangles usually bring
        // it up.
        if (x == v || std::find(examined.begin(), examined.end(), x) != examined.end()) continue;
        examined.push_back(x);
        int32_t other = -1;
        // The first other triangle of the fan that also holds x lies across the edge v-x. If there
        // is none, the edge is an open border and gives no feature.
        for (int32_t u : fan)
          if (u != t && CornerOf(w.faces[size_t(u)], x) >= 0) {
            other = u;
            break;
          }
        if (other < 0) continue;
        const TVector3& n1 = w.normals[size_t(t)];
        const TVector3& n2 = w.normals[size_t(other)];
        // The absolute value of the dot product makes neighbours with opposite winding count as
        // flat, so inconsistent orientation alone creates no edge.
        if (std::fabs(std::fabs(TriDot(n1, n2)) - 1) <= threshold) continue;
        // A degenerate triangle has a zero normal, whose dot product of 0 would look like a
        // right-angled fold. The bound of 0.1 only has to separate length 0 from length 1.
        if (TriLength(n1) <= 0.1 || TriLength(n2) <= 0.1) continue;
        // Putting the larger number first gives an edge the same pair from either end, so the
        // search below stores it once.
        const std::pair<int32_t, int32_t> e{std::max(v, x), std::min(v, x)};
        if (std::find(edges.begin(), edges.end(), e) == edges.end()) edges.push_back(e);
      }
    }
  }
  return edges;
}

// the pairs joined into polylines that grow at their end only
std::vector<std::vector<int32_t>> ChainPairs(const std::vector<std::pair<int32_t, int32_t>>& edges) {
  // Each pair goes into exactly one chain. The pairs (5,2), (4,2), (4,3) start as 5-2, then 4 is
  // added through the shared 2 and 3 through the shared 4, giving 5-2-4-3.
  std::vector<std::vector<int32_t>> chains;
  std::vector<bool> used(edges.size(), false);
  for (size_t i = 0; i < edges.size(); ++i) {
    if (used[i]) continue;
    used[i] = true;
    std::vector<int32_t> chain{edges[i].first, edges[i].second};
    for (bool grown = true; grown;) {
      grown = false;
      for (size_t k = 0; k < edges.size(); ++k) {
        if (used[k]) continue;
        const int32_t last = chain.back();
        if (edges[k].first != last && edges[k].second != last) continue;
        used[k] = true;
        chain.push_back(edges[k].first == last ? edges[k].second : edges[k].first);
        grown = true;
        // The end of the chain has changed, so the search starts again from the first pair; one
        // passed over before may fit now.
        break;
      }
    }
    chains.push_back(std::move(chain));
  }
  return chains;
}

}  // namespace

TVector3 AscTriangleNormal(const std::vector<TVector3>& points, const Vec3Integer& f) {
  const int32_t np = int32_t(points.size());
  if (!TriangleValid(f, np)) return {0, 0, 0};
  const TVector3& a = points[size_t(f(1) - 1)];
  const TVector3& b = points[size_t(f(2) - 1)];
  const TVector3& c = points[size_t(f(3) - 1)];
  // Crossing two successive edges gives a normal that follows the right-hand rule for the order of
  // the vertices.
  const TVector3 e1 = TriSub(b, a), e2 = TriSub(c, b);
  const TVector3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
  const double l = TriLength(n);
  // Triangles without area or with overflowing coordinates get a zero normal instead of a division
  // by zero; FeaturePairs relies on this to recognise them.
  if (!(l > 0) || !std::isfinite(l)) return {0, 0, 0};
  return {n.x / l, n.y / l, n.z / l};
}

void ComputeSmoothNormals(std::vector<TVector3>& corners, const std::vector<TVector3>& points,
                          double smoothing, const std::vector<Vec3Integer>& faces,
                          std::vector<std::vector<int32_t>>* featureChains) {
  TSurfaceWork w{points, faces, int32_t(points.size()), {}, {}};
  // Three entries per triangle, starting at zero, so corners of triangles left out of the fans
  // still have a defined value.
  corners.assign(3 * faces.size(), TVector3{0, 0, 0});
  BuildFans(w);
  if (featureChains) *featureChains = ChainPairs(FeaturePairs(w, smoothing));
  const double cosLimit = std::cos(std::numbers::pi * smoothing / 180);
  for (int32_t v = 1; v <= w.npnt; ++v) {
    const std::vector<int32_t>& fan = w.fans[size_t(v - 1)];
    for (const std::vector<int32_t>& group : SmoothGroups(w, v, cosLimit)) {
      // the normalised sum of the group's normals at the group's corners on v
      TVector3 s{0, 0, 0};
      for (int32_t j : group) s = TriAdd(s, w.normals[size_t(fan[size_t(j)])]);
      const double l = TriLength(s);
      // Normals that cancel out leave a zero sum, which is stored as it is. The sum is not
      // weighted, so small and large triangles count the same.
      if (l > 0) s = {s.x / l, s.y / l, s.z / l};
      for (int32_t j : group) {
        const int32_t t = fan[size_t(j)];
        // Corner 2 of triangle 4, both counted from 0, is entry 3 * 4 + 2 = 14. The mesh generator
        // reads the entries back in this layout.
        corners[size_t(3 * t + CornerOf(faces[size_t(t)], v))] = s;
      }
    }
  }
}

void GenerateAscMesh(TGraphicElement& e, TMeshRun& run, IASCRec& rec) {
  DsplRec& mesh = run.Mesh();
  // The stated count is limited to the points really stored, so the copy below cannot read past
  // them.
  const int32_t np = std::clamp<int32_t>(rec.PointCount, 0, int32_t(rec.Points.size()));
  if (np > kMaxMeshVertices || int64_t(rec.Faces.size()) > kMaxMeshVertices) {
    ReportMeshProblem("an imported surface of " + std::to_string(np) + " vertices and " +
                      std::to_string(rec.Faces.size()) + " triangles exceeds the limit of " +
                      std::to_string(kMaxMeshVertices));
    SetMeshVertexCount(mesh, *run.work, 0);
    return;
  }
  SetMeshVertexCount(mesh, *run.work, np);
  for (int32_t i = 1; i <= np; ++i) (*run.work)(i) = rec.Points[size_t(i - 1)];
  const int32_t nf = std::clamp<int32_t>(rec.FaceCount, 0, int32_t(rec.Faces.size()));
  // a vertex list without triangles is drawn as one polyline
  if (nf == 0) {
    SetMeshFaceCount(mesh, 0);
    return;
  }
  // These copies are cut to the counts in use, because ComputeSmoothNormals takes its vertex and
  // triangle numbers from the vector sizes.
  const std::vector<TVector3> points(rec.Points.begin(), rec.Points.begin() + np);
  const std::vector<Vec3Integer> faces(rec.Faces.begin(), rec.Faces.begin() + nf);
  SetMeshFaceCount(mesh, nf);
  std::vector<TVector3> corners(3 * size_t(nf), TVector3{0, 0, 0});
  const TQWCustomObject* model = run.model;
  // Without a model the normals are computed as well. When the model turns them off, the corners
  // stay zero and the element's existing edges are not touched, since the feature edges come from
  // the same call.
  if (!model || model->fComputeNormals) {
    std::vector<std::vector<int32_t>> chains;
    const bool wantEdges = rec.CanComputeEdges && rec.ComputeEdges;
    ComputeSmoothNormals(corners, points, rec.Smoothing, faces, wantEdges ? &chains : nullptr);
    if (rec.CanComputeEdges) {
      if (!wantEdges || chains.empty()) {
        // no computed edges: an earlier computation's curves go too
        e.gEdges.reset();
      } else {
        if (!e.gEdges) e.gEdges = std::make_unique<TOOList<TReadWriteElement>>();
        e.gEdges->Clear();
        for (const std::vector<int32_t>& chain : chains) {
          auto curve = std::make_unique<TPointSetEdge>(&e);
          // Chains hold 1-based vertex numbers, hence the shift by one.
          for (int32_t k : chain) curve->Points.push_back(points[size_t(k - 1)]);
          curve->Init();
          e.gEdges->Add(std::move(curve));
        }
      }
    }
  }
  // Room is kept for three normals per triangle, even for one without entries, so that triangle t
  // always owns entries 3 * (t - 1) + 1 to 3 * t; for t = 2 these are 4 to 6.
  mesh.Normals.Resize(3 * nf);
  mesh.cNormals = 3 * nf;
  for (int32_t t = 1; t <= nf; ++t) {
    DpolyRec& face = mesh.apoly(t);
    const Vec3Integer& f = faces[size_t(t - 1)];
    face.seite = 1;
    face.PolyOptions = 0;
    // a triangle that names a missing vertex stays without entries
    face.d_npntp = TriangleValid(f, np) ? 3 : 0;
    face.d_apntp.Resize(face.d_npntp);
    face.NormIndxs.Resize(face.d_npntp);
    for (int32_t j = 1; j <= face.d_npntp; ++j) {
      face.d_apntp(j) = f(j);
      face.NormIndxs(j) = 3 * (t - 1) + j;
    }
    // The target counts from 1 and corners from 0, which explains the extra -1. All three are
    // written even for an invalid triangle, whose normals are zero.
    for (int32_t j = 1; j <= 3; ++j) mesh.Normals(3 * (t - 1) + j) = corners[size_t(3 * (t - 1) + j - 1)];
  }
}

}  // namespace qw

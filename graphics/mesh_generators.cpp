/*
 * Builds meshes in the element's own frame and turns them into finished records in the image
 * frame. A generator evaluates its expression texts, fills the working vertices and lists faces by
 * 1-based vertex numbers. PlaceMeshData then rotates, shifts and scales the vertices into apnt and
 * derives the box, face normals and face centres; it empties the working array, so it runs once
 * per mesh, after the generator. MergeMesh joins records that are already placed and has the box
 * recomputed from their vertices.
 */
#include "graphics/mesh_generators.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

#include "foundation/messages.h"
#include "graphics/mesh_limits.h"
#include "graphics/mesh_model_scope.h"
#include "model/formula_lists.h"
#include "model/identifiers.h"
#include "model/symbolic_position.h"

namespace qw {

namespace {

TVector3 Rotate(const TMatrix3& m, const TVector3& v) {
  return {m.m[0] * v.x + m.m[1] * v.y + m.m[2] * v.z, m.m[3] * v.x + m.m[4] * v.y + m.m[5] * v.z,
          m.m[6] * v.x + m.m[7] * v.y + m.m[8] * v.z};
}

// Multiplies by the transpose, which undoes Rotate when m is a pure rotation.
TVector3 RotateT(const TMatrix3& m, const TVector3& v) {
  return {m.m[0] * v.x + m.m[3] * v.y + m.m[6] * v.z, m.m[1] * v.x + m.m[4] * v.y + m.m[7] * v.z,
          m.m[2] * v.x + m.m[5] * v.y + m.m[8] * v.z};
}

TVector3 Plus(const TVector3& a, const TVector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
TVector3 Minus(const TVector3& a, const TVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
TVector3 Times(double s, const TVector3& a) { return {s * a.x, s * a.y, s * a.z}; }
TVector3 Cross(const TVector3& a, const TVector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// per-axis range of a set of points
struct TRange {
  // lo starts at the largest double and hi at its negative, so the first point added replaces
  // both.
  TVector3 lo{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
              std::numeric_limits<double>::max()};
  TVector3 hi{-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
              -std::numeric_limits<double>::max()};
  bool any = false;
  void Add(const TVector3& p) {
    any = true;
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  // Without a point the start values would give an inverted, overflowing box; a unit cube about
  // the origin stands in.
  void Finish() {
    if (!any) {
      lo = {-0.5, -0.5, -0.5};
      hi = {0.5, 0.5, 0.5};
    }
  }
};

// the vertex number of a face entry, 0 when it is to be skipped (zero or
// outside the vertices)
int32_t EntryVertex(const DpolyRec& face, int32_t entry, int32_t npnt) {
  int32_t k = std::abs(face.d_apntp(entry));
  return k <= npnt ? k : 0;
}

// Face normal by the turning-angle rule: the first corner's cross product,
// negated when the signed sum of the turning angles is negative, so that it
// follows the right-hand rule of the vertex order also for non-convex faces.
TVector3 TurningNormal(const DpolyRec& face, int32_t count, const TOneBased<TVector3>& p) {
  const int32_t npnt = p.Count();
  bool haveRef = false;
  TVector3 ref{0, 0, 0};
  long double sum = 0;
  for (int32_t b = 1; b <= count; ++b) {
    // The corners form a ring: with count 4, corner 1 has predecessor 4 and successor 2.
    const int32_t c = b == 1 ? count : b - 1;
    const int32_t a = b == count ? 1 : b + 1;
    const int32_t kc = EntryVertex(face, c, npnt), kb = EntryVertex(face, b, npnt),
                  ka = EntryVertex(face, a, npnt);
    if (kc == 0 || kb == 0 || ka == 0) continue;
    const TVector3 e1 = Minus(p(kb), p(kc));
    const TVector3 e2 = Minus(p(ka), p(kb));
    const TVector3 n = Cross(e1, e2);
    // Straight or coincident corners have no direction; skipping them also keeps both edge lengths
    // below from being zero.
    if (Vec3Length(n) == 0) continue;
    if (!haveRef) {
      ref = n;
      haveRef = true;
    }
    const long double cs = Vec3Dot(e1, e2) / (Vec3Length(e1) * Vec3Length(e2));
    long double theta;
    if (cs == 0)
      theta = std::numbers::pi_v<long double> / 2;
    else {
      // atan gives a negative angle for an obtuse turn, hence the added pi: cs = -0.5 gives -60
      // degrees, then 120. fabs keeps rounding from putting a negative number under the root.
      theta = std::atan(std::sqrt(std::fabs(1 - cs * cs)) / cs);
      if (theta < 0) theta += std::numbers::pi_v<long double>;
    }
    // Corners turning against the first one count negative. An L shape that starts at its inner
    // corner sums to 90 - 5 * 90 = -360 degrees, so the reference gets negated.
    sum += Sgn(double(Vec3Dot(n, ref))) * theta;
  }
  if (!haveRef) return {0, 0, 0};
  TVector3 r;
  Vec3Normalized(ref, r);
  if (sum < 0) Vec3Negate(r);
  return r;
}

}  // namespace

double MeshScale(const TQWCustomObject* model) { return 1.0 / ModelObjectSize(model); }

void SetMeshVertexCount(DsplRec& mesh, TOneBased<TVector3>& work, int32_t n) {
  mesh.npnt = std::max(n, 0);
  work.Resize(mesh.npnt);
}

void SetMeshFaceCount(DsplRec& mesh, int32_t n) {
  mesh.npoly = std::max(n, 0);
  mesh.apoly.Resize(mesh.npoly);
}

void PlaceMeshData(DsplRec& mesh, TOneBased<TVector3>& work, const TSymbolicPosition& position,
                   double scale) {
  const TMatrix3& m = position.fOrientation;
  const TVector3& ro1 = position.nro1;
  const TVector3& ro2 = position.nro2;
  mesh.GEcenter = Times(scale, position.fPosition);
  mesh.GEorient = m;

  // Vertices the generator did not supply become zero, so that the loop can index up to npnt.
  if (work.Count() < mesh.npnt) work.v.resize(static_cast<size_t>(mesh.npnt), TVector3{0, 0, 0});
  mesh.apnt.Resize(mesh.npnt);
  TRange range;
  for (int32_t i = 1; i <= mesh.npnt; ++i) {
    TVector3& p = work(i);
    // The range must see p before the next line overwrites it, because the box is kept along the
    // element's own axes.
    range.Add(p);
    p = Plus(Rotate(m, Plus(p, ro2)), ro1);
    mesh.apnt(i) = Times(scale, p);
  }
  for (TVector3& n : mesh.Normals.v) n = Rotate(m, n);

  range.Finish();
  for (int32_t c = 1; c <= 3; ++c) {
    mesh.GabCenter(c) = scale * (range.lo(c) + range.hi(c)) / 2;
    // Half the extent plus one percent: an extent of 2 at scale 1 gives 1.01.
    mesh.Gabarites(c) = 1.01 * scale * (range.hi(c) - range.lo(c)) / 2;
  }

  const bool hasNormals = !mesh.Normals.Empty();
  for (DpolyRec& face : mesh.apoly.v) {
    // The entries of such a face are (offset, count) pairs, not corners, so its normal and centre
    // cannot be derived from them; the ones it brings are moved instead.
    if (face.PolyOptions & poTesselator) {
      face.normvect = Rotate(m, face.normvect);
      face.geocentr = Times(scale, Plus(Rotate(m, Plus(face.geocentr, ro2)), ro1));
      continue;
    }
    const int32_t count = std::min(face.d_npntp, face.d_apntp.Count());
    if (count < 2) continue;
    // work now holds rotated but unscaled vertices, which is enough for a direction.
    face.normvect = TurningNormal(face, count, work);
    if (!hasNormals) {
      face.NormIndxs.Clear();
    } else {
      for (int32_t k : face.NormIndxs.v) {
        k = std::abs(k);
        if (k < 1 || k > mesh.Normals.Count()) continue;
        // A vertex normal of zero length takes the normal of the first face that refers to it and
        // has one itself; later faces leave it alone.
        if (Vec3Length(mesh.Normals(k)) == 0) mesh.Normals(k) = face.normvect;
      }
    }
    TVector3 c{0, 0, 0};
    for (int32_t e = 1; e <= count; ++e) {
      int32_t k = EntryVertex(face, e, mesh.npnt);
      if (k) c = Plus(c, mesh.apnt(k));
    }
    // count is at least 2 here, so d_npntp cannot be zero.
    face.geocentr = Times(1.0 / face.d_npntp, c);
  }
  work.Clear();
}

void ReportMeshProblem(const std::string& what) {
  AppMessageDlg("Graphic element mesh: " + what, mtError, mbOK);
}

double EvalMeshText(TQWCustomObject* model, const std::string& text) {
  std::string error;
  return EvalExpression(ModelIdentifiers(model), text, error);
}

// The widest double needs 318 characters in this format, so the buffer holds any value. 1.5 gives
// seven blanks and 1.5000000.
std::string FixedText(double v) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%16.7f", v);
  return buf;
}

// Valid where normal k belongs to vertex k, as in the parametric grids.
void CopyNormalIndices(DpolyRec& face) { face.NormIndxs = face.d_apntp; }

// Appends the source's vertices, normals and faces without transforming them, so both meshes must
// already be placed with the same scale. The target keeps its own centre and orientation; the
// source is left empty.
void MergeMesh(DsplRec& target, DsplRec& source) {
  // Both counts are taken before the arrays grow, as they are the shifts for the source's numbers.
  // With nv = 25, entry 3 becomes 28 and -3 becomes -28, while 0 stays 0.
  const int32_t nv = target.npnt;
  const int32_t nn = target.Normals.Count();
  target.apnt.v.insert(target.apnt.v.end(), source.apnt.v.begin(), source.apnt.v.end());
  target.npnt = target.apnt.Count();
  target.Normals.v.insert(target.Normals.v.end(), source.Normals.v.begin(), source.Normals.v.end());
  target.cNormals = target.Normals.Count();
  for (DpolyRec& face : source.apoly.v) {
    const bool contours = face.PolyOptions & poTesselator;
    for (int32_t e = 1; e <= face.d_apntp.Count(); ++e) {
      // a multi-contour face lists (offset, count) pairs: only offsets move
      int32_t& k = face.d_apntp(e);
      if (contours) {
        if (e % 2 == 1) k += nv;
        continue;
      }
      if (k > 0) k += nv;
      else if (k < 0) k -= nv;
    }
    for (int32_t& k : face.NormIndxs.v) {
      if (k > 0) k += nn;
      else if (k < 0) k -= nn;
    }
    target.apoly.v.push_back(std::move(face));
  }
  target.npoly = target.apoly.Count();
  source.apnt.Clear();
  source.Normals.Clear();
  source.apoly.Clear();
  source.npnt = source.npoly = source.cNormals = 0;
  RecomputeMeshBox(target);
}

// Takes the vertices back to the element's axes by undoing centre and rotation. They are already
// scaled, so no scale factor appears.
void RecomputeMeshBox(DsplRec& mesh) {
  TRange range;
  for (const TVector3& v : mesh.apnt.v) range.Add(RotateT(mesh.GEorient, Minus(v, mesh.GEcenter)));
  range.Finish();
  for (int32_t c = 1; c <= 3; ++c) {
    mesh.GabCenter(c) = (range.lo(c) + range.hi(c)) / 2;
    // 0.505 is 1.01 / 2, the same margin as in PlaceMeshData.
    mesh.Gabarites(c) = 0.505 * (range.hi(c) - range.lo(c));
  }
}

void GenerateEllipseMesh(TMeshRun& run, IEllRec& rec) {
  DsplRec& mesh = run.Mesh();
  const double pi = std::numbers::pi;
  const double phi1 = pi * rec.f1 / 180;
  double phi2 = pi * rec.f2 / 180;
  // Two zero angles mean the whole ellipse, not an empty arc.
  const bool full = rec.f1 == 0 && rec.f2 == 0;
  if (full) phi2 = 2 * pi;
  const double a = EvalMeshText(run.model, rec.a);
  const double b = EvalMeshText(run.model, rec.b);
  if (run.selection) *run.selection = {{0, 0, 0}, {a, 0, 0}, {-a, 0, 0}, {0, b, 0}, {0, -b, 0}};
  rec.n = rec.n % 600;
  // n segments need n + 1 vertices, the last repeating the first on a full turn. Since n was
  // reduced modulo 600, a request for 600 becomes 0 and gets the default 30 vertices.
  const int32_t count = rec.n < 3 ? 30 : rec.n + 1;
  SetMeshVertexCount(mesh, *run.work, count);
  int32_t m = count;
  // A filled arc becomes a sector: the last vertex is the centre and the arc gets one point fewer.
  // m is still at least 3, so m - 1 can divide.
  if (rec.fill == 1 && !full) {
    m = count - 1;
    (*run.work)(count) = {0, 0, 0};
  }
  for (int32_t i = 1; i <= m; ++i) {
    const double t = phi1 + (phi2 - phi1) * (i - 1) / (m - 1);
    (*run.work)(i) = {a * std::cos(t), b * std::sin(t), 0};
  }
  SetMeshFaceCount(mesh, 1);
  DpolyRec& face = mesh.apoly(1);
  face.seite = rec.fill & 1;
  face.d_npntp = count;
  face.d_apntp.Resize(count);
  for (int32_t i = 1; i <= count; ++i) face.d_apntp(i) = i;
}

void GenerateSpringMesh(TMeshRun& run, const ISprRec& rec) {
  DsplRec& mesh = run.Mesh();
  // without a turn or a point per turn there is no helix
  if (rec.n < 1 || rec.np < 1) {
    SetMeshVertexCount(mesh, *run.work, 0);
    return;
  }
  // The extra vertex ends the last turn: 5 turns of 20 points give 101. The 64-bit product cannot
  // overflow before the caps are tested.
  const int64_t count = int64_t(rec.n) * rec.np + 1;
  if (rec.n > kMaxMeshCount || rec.np > kMaxMeshCount || count > kMaxMeshVertices) {
    ReportMeshProblem("a helix of " + std::to_string(rec.n) + " turns of " + std::to_string(rec.np) +
                      " points exceeds the limits of " + std::to_string(kMaxMeshCount) + " per count and " +
                      std::to_string(kMaxMeshVertices) + " vertices");
    SetMeshVertexCount(mesh, *run.work, 0);
    return;
  }
  SetMeshVertexCount(mesh, *run.work, int32_t(count));
  const double r = EvalMeshText(run.model, rec.r);
  const double h = EvalMeshText(run.model, rec.h);
  const double pi = std::numbers::pi;
  const double step = 2 * pi / rec.np;
  for (int32_t i = 1; i <= mesh.npnt; ++i) {
    // The last vertex has t = 2 * pi * n and so lies exactly one height h up, apart from rounding.
    const double t = step * (i - 1);
    (*run.work)(i) = {r * std::cos(t), r * std::sin(t), h * t / (2 * pi * rec.n)};
  }
  mesh.npoly = 0;
}

}  // namespace qw

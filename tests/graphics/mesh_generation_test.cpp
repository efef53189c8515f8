/*
 * Checks how raw meshes are placed, merged and boxed, and what the ellipse and spring generators
 * produce. Generators leave unplaced vertices in the work list and counts and faces in the mesh;
 * Place then turns, shifts and scales the vertices into the mesh, works out normals, centres and
 * the box, and empties the work list. A test that wants the raw points must therefore copy them
 * before placing. Faces name vertices from 1, with 0 as an entry to skip and a sign that is not
 * part of the number, except multi-contour faces, which hold offset and count pairs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "tests/graphics/mesh_test_support.h"

namespace qw {
namespace QW_UNIT {

constexpr double kPi = std::numbers::pi;

void ExpectVec(const TVector3& a, const TVector3& b, double tol = 1e-12) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// one face over the given vertices, entries 1..n unless given
void OneFace(TestRun& t, const std::vector<TVector3>& pts, std::vector<int32_t> entries = {}) {
  // The vertices go into the work list, where Place reads them, and the list must have its size
  // before the loop writes to it by index.
  SetMeshVertexCount(*t.mesh, t.work, int32_t(pts.size()));
  for (size_t i = 0; i < pts.size(); ++i) t.work.v[i] = pts[i];
  if (entries.empty())
    for (size_t i = 0; i < pts.size(); ++i) entries.push_back(int32_t(i + 1));
  SetMeshFaceCount(*t.mesh, 1);
  DpolyRec& f = t.mesh->apoly(1);
  f.seite = 1;
  f.d_npntp = int32_t(entries.size());
  f.d_apntp.v = entries;
}

TVector3 Unit(TVector3 v) {
  TVector3 r;
  return Vec3Normalized(v, r);
}

TEST(PlaceMesh, FaceNormalFollowsTheVertexOrder) {
  struct Case {
    const char* name;
    std::vector<TVector3> pts;
    std::vector<int32_t> entries;
  };
  // L-shaped hexagon counterclockwise in xy whose first corner (at vertex 1)
  // is the reflex one
  const std::vector<TVector3> ell = {{1, 1, 0}, {1, 2, 0}, {0, 2, 0}, {0, 0, 0}, {2, 0, 0}, {2, 1, 0}};
  // At the reflex corner (1, 1, 0) the edges (-1, 0, 0) and (0, 1, 0) cross to -z, although the
  // whole outline runs counterclockwise. A normal taken from that corner alone would point the
  // wrong way. The reversed outline must give -z.
  std::vector<TVector3> ellCw(ell.rbegin(), ell.rend());
  const std::vector<Case> cases = {
      {"square ccw", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {}},
      {"square cw", {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {}},
      {"reflex first corner", ell, {}},
      {"reflex first corner, cw", ellCw, {}},
      {"tilted triangle", {{0, 0, 0}, {1, 0, 1}, {0, 1, 2}}, {}},
      {"zero entries and negative numbers", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {1, -2, 3, 4, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestRun t;
    OneFace(t, c.pts, c.entries);
    DpolyRec oracle = t.mesh->apoly(1);
    t.Place();
    // Newell's rule over the non-zero entries is the oracle
    oracle.d_apntp.v.clear();
    // Only zeros are dropped. The entry -2 stays as it is, so NewellNormal has to deal with the
    // sign.
    for (int32_t k : c.entries.empty() ? t.mesh->apoly(1).d_apntp.v : c.entries)
      if (k) oracle.d_apntp.v.push_back(k);
    oracle.d_npntp = oracle.d_apntp.Count();
    ExpectVec(t.mesh->apoly(1).normvect, Unit(NewellNormal(*t.mesh, oracle)));
  }
}

TEST(PlaceMesh, FaceOfRepeatedVerticesHasZeroNormal) {
  TestRun t;
  OneFace(t, {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}});
  t.Place();
  // Dividing by the zero length would give NaN, which fails EXPECT_NEAR, so this also shows that
  // the length is tested first.
  ExpectVec(t.mesh->apoly(1).normvect, {0, 0, 0});
  // collinear vertices have no turning either
  TestRun u;
  OneFace(u, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}});
  u.Place();
  ExpectVec(u.mesh->apoly(1).normvect, {0, 0, 0});
}

TEST(PlaceMesh, MovesScalesAndBoxesInTheElementFrame) {
  TestRun t;
  OneFace(t, {{0, 0, 0}, {2, 0, 0}, {2, 4, 0}, {0, 4, 6}});
  // a quarter turn about z, shifts before and after the turn
  t.position.fOrientation = {{0, -1, 0, 1, 0, 0, 0, 0, 1}};
  t.position.nro2 = {1, 0, 0};
  t.position.nro1 = {0, 0, 5};
  t.position.fPosition = {0, 1, 5};  // nro1 + M nro2
  // Vertex 3 is (2, 4, 0): ro2 makes it (3, 4, 0), the turn (-4, 3, 0), ro1 (-4, 3, 5), and the
  // scale (-2, 1.5, 2.5).
  t.Place(0.5);
  const DsplRec& m = *t.mesh;
  // M (p + ro2) + ro1, then halved
  ExpectVec(m.apnt(3), {0.5 * -4, 0.5 * 3, 0.5 * 5});
  ExpectVec(m.GEcenter, {0, 0.5, 2.5});
  // the box is that of the unplaced vertices
  ExpectVec(m.GabCenter, {0.5, 1, 1.5});
  // Gabarites holds half sizes widened by one percent: the box measures 2 x 4 x 6, so its halves
  // 1, 2, 3 are scaled to 0.5, 1, 1.5 and multiplied by 1.01.
  ExpectVec(m.Gabarites, {1.01 * 0.5, 1.01 * 1, 1.01 * 1.5});
  // the centre is the mean of the placed, scaled vertices
  TVector3 c{0, 0, 0};
  for (const TVector3& v : m.apnt.v) c = {c.x + v.x / 4, c.y + v.y / 4, c.z + v.z / 4};
  ExpectVec(m.apoly(1).geocentr, c);
  EXPECT_TRUE(t.work.Empty());
}

TEST(PlaceMesh, EmptyMeshGetsTheUnitBoxScaled) {
  TestRun t;
  t.Place(0.25);
  ExpectVec(t.mesh->GabCenter, {0, 0, 0});
  // Half of a unit side widened by one percent is 0.505, so a mesh without vertices still has a
  // box of some size.
  ExpectVec(t.mesh->Gabarites, {0.505 * 0.25, 0.505 * 0.25, 0.505 * 0.25});
}

TEST(PlaceMesh, VertexNormalsAreTurnedAndZeroOnesTakeTheFaceNormal) {
  TestRun t;
  OneFace(t, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  DsplRec& m = *t.mesh;
  m.Normals.Resize(3);
  m.cNormals = 3;
  // This normal lies on the axis of the turn and must come out unchanged; normals 2 and 3 are left
  // at zero to be filled from the face.
  m.Normals(1) = {1, 0, 0};
  CopyNormalIndices(m.apoly(1));
  t.position.fOrientation = {{1, 0, 0, 0, 0, -1, 0, 1, 0}};  // quarter turn about x
  t.Place();
  ExpectVec(m.Normals(1), {1, 0, 0});
  ExpectVec(m.apoly(1).normvect, {0, -1, 0});
  // The face normal filled in here is already turned. Turning it a second time would give (0, 0,
  // -1), so the filling must not be followed by another turn.
  ExpectVec(m.Normals(2), {0, -1, 0});
  ExpectVec(m.Normals(3), {0, -1, 0});
  EXPECT_EQ(m.apoly(1).NormIndxs.Count(), 3);

  // without vertex normals the face's normal numbers are dropped
  TestRun u;
  OneFace(u, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  CopyNormalIndices(u.mesh->apoly(1));
  u.Place();
  EXPECT_TRUE(u.mesh->apoly(1).NormIndxs.Empty());
}

TEST(PlaceMesh, MultiContourFaceKeepsItsGivenNormalAndCentre) {
  TestRun t;
  OneFace(t, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  DpolyRec& f = t.mesh->apoly(1);
  f.PolyOptions = poTesselator;
  // One pair: the contour starts after offset 0 and has 3 vertices, so d_npntp counts contours
  // here and not corners.
  f.d_npntp = 1;
  f.d_apntp.v = {0, 3};
  f.normvect = {0, 0, 1};
  f.geocentr = {1, 1, 0};
  t.position.fOrientation = {{0, -1, 0, 1, 0, 0, 0, 0, 1}};
  t.position.nro1 = {0, 0, 2};
  t.Place(0.5);
  ExpectVec(f.normvect, {0, 0, 1});
  // The given centre is placed like a vertex: (1, 1, 0) turns to (-1, 1, 0), moves to (-1, 1, 2)
  // and is halved.
  ExpectVec(f.geocentr, {-0.5, 0.5, 1});
}

TEST(PlaceMesh, FaceNumbersOutsideTheVerticesAreSkipped) {
  TestRun t;
  // 99 is past the three vertices and would throw if used as an index. Without it the corners 1,
  // 2, 3 run counterclockwise, which gives +z.
  OneFace(t, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {1, 2, 99, 3});
  EXPECT_NO_THROW(t.Place());
  ExpectVec(t.mesh->apoly(1).normvect, {0, 0, 1});
}

TEST(MergeMesh, RenumbersAppendsAndReleases) {
  DsplRec a, b;
  a.npnt = 2;
  a.apnt.v = {{0, 0, 0}, {1, 0, 0}};
  a.Normals.v = {{0, 0, 1}};
  a.cNormals = 1;
  a.npoly = 1;
  a.apoly.Resize(1);
  a.apoly(1).d_npntp = 2;
  a.apoly(1).d_apntp.v = {1, 2};
  b.npnt = 3;
  b.apnt.v = {{0, 0, 4}, {0, 2, 0}, {-1, 0, 0}};
  b.Normals.v = {{1, 0, 0}, {0, 1, 0}};
  b.cNormals = 2;
  b.npoly = 2;
  b.apoly.Resize(2);
  b.apoly(1).d_npntp = 4;
  b.apoly(1).d_apntp.v = {1, -2, 0, 3};
  b.apoly(1).NormIndxs.v = {1, 2, 1, 2};
  // a multi-contour face: (offset, count) pairs; only the offsets move
  b.apoly(2).PolyOptions = poTesselator;
  b.apoly(2).d_npntp = 1;
  b.apoly(2).d_apntp.v = {0, -3};
  MergeMesh(a, b);
  EXPECT_EQ(a.npnt, 5);
  EXPECT_EQ(a.npoly, 3);
  EXPECT_EQ(a.cNormals, 3);
  // The first mesh had 2 vertices, so 1 becomes 3 and 3 becomes 5. For -2 the size grows and the
  // sign stays, giving -4, and the 0 must not become a vertex number.
  EXPECT_EQ(a.apoly(2).d_apntp.v, (std::vector<int32_t>{3, -4, 0, 5}));
  // Normals are numbered separately and move by the first mesh's one normal, not by its two
  // vertices.
  EXPECT_EQ(a.apoly(2).NormIndxs.v, (std::vector<int32_t>{2, 3, 2, 3}));
  EXPECT_EQ(a.apoly(3).d_apntp.v, (std::vector<int32_t>{2, -3}));
  EXPECT_EQ(b.npnt, 0);
  EXPECT_EQ(b.npoly, 0);
  EXPECT_TRUE(b.apnt.Empty());
  // box recomputed over all five vertices
  ExpectVec(a.GabCenter, {0, 1, 2});
  ExpectVec(a.Gabarites, {0.505 * 2, 0.505 * 2, 0.505 * 4});
}

TEST(MergeMesh, CountsBeyondSixteenBitsStayExact) {
  DsplRec a, b;
  const int32_t n = 40000;
  a.apnt.Resize(n);
  a.npnt = n;
  b.apnt.Resize(n);
  b.npnt = n;
  b.apoly.Resize(1);
  b.npoly = 1;
  b.apoly(1).d_npntp = 1;
  b.apoly(1).d_apntp.v = {n};
  MergeMesh(a, b);
  EXPECT_EQ(a.npnt, 2 * n);
  // The first mesh has no faces, so the appended one becomes face 1. Its vertex 40000 becomes
  // 80000, past the 65535 that 16 bits can hold.
  EXPECT_EQ(a.apoly(1).d_apntp(1), 2 * n);
}

TEST(RecomputeMeshBox, TakesTheVerticesBackIntoTheElementFrame) {
  DsplRec m;
  m.GEcenter = {10, 0, 0};
  m.GEorient = {{0, -1, 0, 1, 0, 0, 0, 0, 1}};
  // element-frame points (0,0,0) and (2,1,3), placed by M p + GEcenter
  m.apnt.v = {{10, 0, 0}, {9, 2, 3}};
  m.npnt = 2;
  // The placed point (9, 2, 3) less the centre is (-1, 2, 3), and the inverse turn makes it (2, 1,
  // 3). Boxing the placed points directly would give the sizes 1 x 2 x 3 and not 2 x 1 x 3.
  RecomputeMeshBox(m);
  ExpectVec(m.GabCenter, {1, 0.5, 1.5});
  ExpectVec(m.Gabarites, {0.505 * 2, 0.505 * 1, 0.505 * 3});
  DsplRec empty;
  RecomputeMeshBox(empty);
  ExpectVec(empty.Gabarites, {0.505, 0.505, 0.505});
}

TEST(EllipseGenerator, CountsArcsAndFill) {
  struct Case {
    const char* name;
    double f1, f2;
    // n is what the record asks for and storedN what it holds afterwards. They differ only for
    // 650, which wraps to 50; the counts 2 and -5 stay in the record although the mesh is made
    // with 30 vertices.
    int32_t fill, n;
    int32_t vertices, storedN, seite;
    bool centre;  // the last vertex is the centre
  };
  const Case cases[] = {
      {"full filled", 0, 0, 1, 40, 41, 40, 1, false},
      {"quarter sector", 0, 90, 1, 40, 41, 40, 1, true},
      {"quarter outline", 0, 90, 0, 40, 41, 40, 0, false},
      {"too few points", 0, 0, 1, 2, 30, 2, 1, false},
      {"negative count", 0, 0, 1, -5, 30, -5, 1, false},
      {"count wraps at 600", 0, 0, 1, 650, 51, 50, 1, false},
      {"fill 3 draws filled", 0, 0, 3, 40, 41, 40, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestRun t;
    IEllRec rec;
    rec.a = "2";
    rec.b = "0.5+0.5";
    rec.f1 = c.f1;
    rec.f2 = c.f2;
    rec.fill = c.fill;
    rec.n = c.n;
    GenerateEllipseMesh(t.run, rec);
    // A copy, because Place empties the work list and the checks below need the unscaled points.
    const TOneBased<TVector3> w = t.work;
    t.Place();
    const DsplRec& m = *t.mesh;
    EXPECT_EQ(rec.n, c.storedN);
    ASSERT_EQ(m.npnt, c.vertices);
    ASSERT_EQ(m.npoly, 1);
    EXPECT_EQ(m.apoly(1).seite, c.seite);
    EXPECT_EQ(m.apoly(1).d_npntp, c.vertices);
    EXPECT_EQ(m.apoly(1).d_apntp(c.vertices), c.vertices);
    // A filled sector ends with the centre, which is not on the ellipse, so its arc is one vertex
    // shorter than the mesh.
    const int32_t arc = c.centre ? c.vertices - 1 : c.vertices;
    // Equal zero angles stand for a whole turn, not an empty arc, and the last arc point then
    // falls on the first again.
    const double phi2 = c.f1 == 0 && c.f2 == 0 ? 2 * kPi : kPi * c.f2 / 180;
    ExpectVec(w(1), {2, 0, 0});
    ExpectVec(w(arc), {2 * std::cos(phi2), std::sin(phi2), 0});
    if (c.centre) ExpectVec(w(c.vertices), {0, 0, 0});
    for (int32_t i = 1; i <= arc; ++i) {
      // on the ellipse x^2/4 + y^2 = 1
      EXPECT_NEAR(w(i).x * w(i).x / 4 + w(i).y * w(i).y, 1, 1e-12);
    }
    EXPECT_EQ(t.selection.size(), 5u);
  }
}

TEST(EllipseGenerator, FilledFaceNormalIsPlusZ) {
  TestRun t;
  IEllRec rec;
  rec.a = rec.b = "1";
  rec.f1 = 0;
  rec.f2 = 90;
  GenerateEllipseMesh(t.run, rec);
  t.Place();
  // The arc runs from +x to +y and returns through the centre, which is counterclockwise seen from
  // +z.
  ExpectVec(t.mesh->apoly(1).normvect, {0, 0, 1});
}

TEST(SpringGenerator, HelixFromZeroToHeight) {
  TestRun t;
  ISprRec rec;
  rec.h = "2";
  rec.r = "0.15";
  GenerateSpringMesh(t.run, rec);
  const TOneBased<TVector3> w = t.work;
  // The record's default 5 turns of 25 points and the end point make 126 vertices.
  ASSERT_EQ(t.mesh->npnt, 126);
  EXPECT_EQ(t.mesh->npoly, 0);
  ExpectVec(w(1), {0.15, 0, 0});
  ExpectVec(w(126), {0.15, 0, 2}, 1e-12);
  for (const TVector3& p : w.v) EXPECT_NEAR(std::hypot(p.x, p.y), 0.15, 1e-12);
  // one turn further: a fifth of the height
  ExpectVec(w(26), {0.15, 0, 2.0 / 5}, 1e-12);
}

TEST(SpringGenerator, NoTurnsOrNoPointsGiveNoVertices) {
  // The formula n * np + 1 would give 1 vertex for no turns and -49 for n = -2, so such counts
  // have to be caught before it is used.
  for (auto [n, np] : {std::pair{0, 25}, {5, 0}, {-2, 25}, {5, -3}}) {
    TestRun t;
    ISprRec rec;
    rec.h = "1";
    rec.r = "1";
    rec.n = n;
    rec.np = np;
    GenerateSpringMesh(t.run, rec);
    EXPECT_EQ(t.mesh->npnt, 0) << n << " " << np;
  }
}

TEST(MeshGenerators, TextsUseTheModelsIdentifiersAndSizeUnit) {
  auto model = MakeMeshModel("rr", 3, 2);
  TestRun t(model.get());
  IEllRec rec;
  rec.a = "rr";
  rec.b = "rr/3";
  GenerateEllipseMesh(t.run, rec);
  t.Place(MeshScale(model.get()));
  // stored in units of the model's size: halved
  ExpectVec(t.mesh->apnt(1), {1.5, 0, 0});
  // The selection points keep the unscaled 3 even after Place, while the vertex above has become
  // 1.5.
  EXPECT_EQ(t.selection[1].x, 3);
  // without a model the identifier is unknown and counts as 0
  TestRun u;
  GenerateEllipseMesh(u.run, rec);
  u.Place(MeshScale(nullptr));
  // Both half axes come out as 0, so the ellipse shrinks to the origin; the vertices are still
  // made and nothing is thrown.
  ExpectVec(u.mesh->apnt(1), {0, 0, 0});
}

}  // namespace
}  // namespace qw

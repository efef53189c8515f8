/*
 * Runs the mesh generators on hand-filled records and checks numbering, face order, normals and
 * volumes against closed formulas. A generator writes corrected counts back into its record, faces
 * into the mesh and raw vertices into work. For the grid, cylinder and spring shapes Place must
 * run before placed vertices, face normals or SignedVolume are read. The bar generator places its
 * parts itself, so its position has to be set beforehand. Inscribed polyhedra have exact volumes,
 * which allows tight tolerances, and a positive sign shows that faces point outward.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "tests/graphics/mesh_test_support.h"

namespace qw {
namespace QW_UNIT {

constexpr double kPi = std::numbers::pi;

void ExpectVec(const TVector3& a, const TVector3& b, double tol = 1e-9) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

double Dot(const TVector3& a, const TVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Only the counts vary; the parameter ranges stay at the record's defaults, which the grid test
// shows to run from 0 to 1.
IParRec Plane(int32_t np1, int32_t np2) {
  IParRec r;
  r.r(1) = "p1";
  r.r(2) = "p2";
  r.r(3) = "";
  r.np1 = np1;
  r.np2 = np2;
  return r;
}

// The number of points along p2 is the stride of the numbering. With np2 = 4 the first cell is 1,
// 2, 6, 5: first a step along p2, then one along p1. This order makes the cell normal point along
// d(p2) x d(p1).
TEST(ParametricGenerator, GridNumberingAndCheckerboard) {
  for (int32_t np2 : {2, 3, 4}) {
    SCOPED_TRACE(np2);
    TestRun t;
    IParRec r = Plane(3, np2);
    GenerateParametricMesh(t.run, r);
    const DsplRec& m = *t.mesh;
    ASSERT_EQ(m.npnt, 3 * np2);
    ASSERT_EQ(m.npoly, 2 * (np2 - 1));
    EXPECT_EQ(m.cNormals, m.npnt);
    // vertex (i, j) at number (i - 1) np2 + j
    ExpectVec(t.work((2 - 1) * np2 + 1), {0.5, 0, 0});
    ExpectVec(t.work(np2), {0, 1, 0});
    for (int32_t i = 1; i < 3; ++i)
      for (int32_t j = 1; j < np2; ++j) {
        const DpolyRec& f = m.apoly((i - 1) * (np2 - 1) + j);
        const int32_t k = (i - 1) * np2 + j;
        EXPECT_EQ(f.d_apntp.v, (std::vector<int32_t>{k, k + 1, k + np2 + 1, k + np2}));
        EXPECT_EQ(f.NormIndxs.v, f.d_apntp.v);
        // Neighbouring cells alternate between sides 1 and 2 like a checkerboard, starting with 1
        // in cell (1, 1).
        EXPECT_EQ(f.seite, (i + j) % 2 == 0 ? 1 : 2);
      }
  }
}

TEST(ParametricGenerator, TrianglesSplitEveryCell) {
  TestRun t;
  IParRec r = Plane(3, 3);
  r.triangl = 1;
  GenerateParametricMesh(t.run, r);
  const DsplRec& m = *t.mesh;
  ASSERT_EQ(m.npoly, 8);
  // These are the low corners of the four cells; 3 and 6 are missing because they end their grid
  // lines. The first halves of all cells come before the second halves, so cell 1 gives 1, 2, 5 as
  // face 1 and 1, 5, 4 as face 5.
  const int32_t ks[4] = {1, 2, 4, 5};
  for (int32_t f = 1; f <= 4; ++f) {
    const int32_t k = ks[f - 1];
    EXPECT_EQ(m.apoly(f).d_apntp.v, (std::vector<int32_t>{k, k + 1, k + 4}));
    EXPECT_EQ(m.apoly(f + 4).d_apntp.v, (std::vector<int32_t>{k, k + 4, k + 3}));
    EXPECT_EQ(m.apoly(f).seite, m.apoly(f + 4).seite);
  }
}

TEST(ParametricGenerator, CurvesAndDegenerateRanges) {
  // A parameter that the texts do not use, or whose range is empty, shrinks to one point. A
  // remaining count of 1 is too few for a curve and becomes 10, while 6 is kept. If both ranges
  // are empty, p1 keeps its count and p2 drops to 1, so the mesh is still a row of points.
  struct Case {
    const char* name;
    const char* x;
    const char* y;
    double p1max, p2max;
    int32_t np1, np2;
    int32_t wantNp1, wantNp2;
  };
  const Case cases[] = {
      {"only p1", "p1", "2*p1", 1, 1, 1, 7, 10, 1},
      {"only p1, count kept", "p1", "0", 1, 1, 6, 7, 6, 1},
      {"only p2", "p2", "0", 1, 1, 5, 1, 1, 10},
      {"both ranges empty", "p1", "p2", 0, 0, 4, 4, 4, 1},
      {"empty p1 range", "p1", "p2", 0, 1, 4, 5, 1, 5},
      {"upper-case name", "P1", "0", 1, 1, 6, 7, 6, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestRun t;
    IParRec r;
    r.r(1) = c.x;
    r.r(2) = c.y;
    r.p1max = c.p1max;
    r.p2max = c.p2max;
    r.np1 = c.np1;
    r.np2 = c.np2;
    GenerateParametricMesh(t.run, r);
    EXPECT_EQ(r.np1, c.wantNp1);
    EXPECT_EQ(r.np2, c.wantNp2);
    EXPECT_EQ(t.mesh->npnt, c.wantNp1 * c.wantNp2);
    // A grid with a single line has no cells, so such curves have vertices but no faces.
    EXPECT_EQ(t.mesh->npoly, 0);
    // A NaN or infinite component makes the sum non-finite, so one test covers all three. A curve
    // has no second direction for a cross product, which is where a division by a zero length
    // would show.
    for (const TVector3& n : t.mesh->Normals.v) EXPECT_TRUE(std::isfinite(n.x + n.y + n.z));
  }
  // both ranges empty: identical points
  TestRun t;
  IParRec r;
  r.r(1) = "p1+1";
  r.r(2) = "p2";
  // With p1 = p2 = 0.5 throughout, the texts p1+1 and p2 put the points at (1.5, 0.5).
  r.p1min = r.p1max = 0.5;
  r.p2min = r.p2max = 0.5;
  r.np1 = 3;
  GenerateParametricMesh(t.run, r);
  for (const TVector3& p : t.work.v) ExpectVec(p, {1.5, 0.5, 0});
}

TEST(ParametricGenerator, LidsAndBottom) {
  struct Case {
    const char* name;
    bool p2const, lid1, lid2, bottom;
    std::vector<std::vector<int32_t>> extra;  // faces after the 6 cells of a 3 x 4 grid
  };
  const Case cases[] = {
      {"lid 1 along p2", false, true, false, false, {{4, 3, 2, 1}}},
      {"lid 1 along p1", true, true, false, false, {{1, 5, 9}}},
      {"lid 2 along p2", false, false, true, false, {{9, 10, 11, 12}}},
      {"lid 2 along p1", true, false, true, false, {{12, 8, 4}}},
      {"bottom joins columns", false, false, false, true, {{1, 5, 8, 4}, {5, 9, 12, 8}}},
      {"bottom joins rows", true, false, false, true, {{9, 10, 2, 1}, {10, 11, 3, 2}, {11, 12, 4, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestRun t;
    IParRec r = Plane(3, 4);
    r.LidsAreP2const = c.p2const;
    r.ShowLid1 = c.lid1;
    r.ShowLid2 = c.lid2;
    r.ShowBottom = c.bottom;
    GenerateParametricMesh(t.run, r);
    const DsplRec& m = *t.mesh;
    ASSERT_EQ(m.npoly, 6 + int32_t(c.extra.size()));
    for (size_t e = 0; e < c.extra.size(); ++e) {
      // The six grid cells take numbers 1 to 6, so the added faces begin at 7.
      const DpolyRec& f = m.apoly(7 + int32_t(e));
      EXPECT_EQ(f.d_apntp.v, c.extra[e]);
      EXPECT_EQ(f.d_npntp, int32_t(c.extra[e].size()));
      EXPECT_EQ(f.seite, 1);
      // A lid follows whatever outline the texts describe and may be non-convex, so it carries
      // that option; a bottom face is a plain quad and carries none.
      EXPECT_EQ(f.PolyOptions, c.bottom ? 0 : poNonConvex);
    }
  }
}

TEST(ParametricGenerator, VertexNormalsAreUnitAndMatchTheFaces) {
  // a paraboloid patch: the grid normal follows the cell orientation
  TestRun t;
  IParRec r;
  r.r(1) = "p1";
  r.r(2) = "p2";
  r.r(3) = "p1^2+p2^2";
  r.p1min = r.p2min = -1;
  r.np1 = r.np2 = 9;
  GenerateParametricMesh(t.run, r);
  // The loops below read placed vertices and face normals, so placing has to come first.
  t.Place();
  const DsplRec& m = *t.mesh;
  for (int32_t k = 1; k <= m.npnt; ++k) {
    const TVector3& n = m.Normals(k);
    EXPECT_NEAR(Dot(n, n), 1, 1e-9);
    // the analytic normal of d(p2) x d(p1): (2 p1, 2 p2, -1)
    const TVector3& p = m.apnt(k);
    // The tangents are (0, 1, 2 p2) and (1, 0, 2 p1), and their cross product is (2 p1, 2 p2, -1).
    // At the corner (1, 1) that is (2, 2, -1) with length 3.
    TVector3 a{2 * p.x, 2 * p.y, -1}, au;
    Vec3Normalized(a, au);
    // A product of 0.999 allows the averaged grid normal about 2.6 degrees of error. The face test
    // below is looser because it compares a whole cell with the normal at one of its corners.
    EXPECT_GT(Dot(n, au), 0.999);
  }
  for (const DpolyRec& f : m.apoly.v) EXPECT_GT(Dot(f.normvect, m.Normals(f.d_apntp(1))), 0.9);
}

TEST(ParametricGenerator, TextsSeeModelIdentifiers) {
  auto model = MakeMeshModel("amp", 4, 1);
  TestRun t(model.get());
  IParRec r = Plane(2, 2);
  r.r(3) = "amp*p1*p2";
  GenerateParametricMesh(t.run, r);
  // Vertex 4 of the 2 x 2 grid has p1 = p2 = 1, so its height is the identifier's value 4.
  ExpectVec(t.work(4), {1, 1, 4});
}

TEST(ParametricGenerator, BadTextEndsQuietly) {
  TestRun t;
  IParRec r = Plane(3, 3);
  // The text is no valid number. The generator must swallow the error and leave a mesh without
  // faces.
  r.r(3) = "1.2.3";
  EXPECT_NO_THROW(GenerateParametricMesh(t.run, r));
  EXPECT_EQ(t.mesh->npoly, 0);
}

TEST(ZParametricGenerator, GridOfTheBoundFunction) {
  TestRun t;
  IZParRec r;
  r.np1 = 3;
  // The count becomes |-2 - 1| + 1 = 4 and is written back to the record. The grid then has 3 x 4
  // = 12 vertices and 2 x 3 = 6 cells.
  r.np2 = -2;  // |np - 1| + 1
  r.p2max = 2;
  r.fIndex = 7;
  int32_t seenIndex = 0;
  // The callback records the index it receives, which shows that fIndex is handed through
  // unchanged.
  r.FunctionCalc = [&](int32_t index, int32_t, double x, double y) {
    seenIndex = index;
    return x * y;
  };
  GenerateZParametricMesh(t.run, r);
  EXPECT_EQ(r.np2, 4);
  EXPECT_EQ(seenIndex, 7);
  const DsplRec& m = *t.mesh;
  ASSERT_EQ(m.npnt, 12);
  ASSERT_EQ(m.npoly, 6);
  // Vertex 8 ends the second line: x = 0.5, y = 2 and so z = 1.
  ExpectVec(t.work(8), {0.5, 2, 1});
  EXPECT_EQ(m.apoly(1).d_apntp.v, (std::vector<int32_t>{1, 2, 6, 5}));
  EXPECT_EQ(m.apoly(2).seite, 2);
}

TEST(ZParametricGenerator, NoFunctionSingleLineAndErrors) {
  {
    TestRun t;
    IZParRec r;
    r.np1 = r.np2 = 2;
    GenerateZParametricMesh(t.run, r);
    for (const TVector3& p : t.work.v) EXPECT_EQ(p.z, 0);
  }
  {
    // one grid line lies at the start of its range, not at NaN
    TestRun t;
    IZParRec r;
    r.np1 = 1;
    r.np2 = 3;
    // With one line, a step of (max - min) / (np1 - 1) would divide by zero. The nonzero start
    // shows that the line really sits at p1min.
    r.p1min = 0.25;
    GenerateZParametricMesh(t.run, r);
    ASSERT_EQ(t.mesh->npnt, 3);
    EXPECT_EQ(t.mesh->npoly, 0);
    for (const TVector3& p : t.work.v) EXPECT_EQ(p.x, 0.25);
  }
  {
    TestRun t;
    IZParRec r;
    r.np1 = r.np2 = 3;
    int32_t calls = 0;
    r.FunctionCalc = [&](int32_t, int32_t, double, double) -> double {
      // The seventh call throws in the middle of the grid. The error must not escape, all nine
      // vertices must still be counted, and the values computed before it must survive.
      if (++calls > 6) throw std::runtime_error("no data");
      return 1;
    };
    EXPECT_NO_THROW(GenerateZParametricMesh(t.run, r));
    EXPECT_EQ(t.mesh->npnt, 9);
    ExpectVec(t.work(1), {0, 0, 1});
  }
}

// The product of the semi-axes is 0.75, so the exact volume equals pi. Each doubling of the counts
// has to bring the mesh closer, and at 80 the relative error must be below 2e-3.
TEST(EllipsoidGenerator, VolumeConvergesOutward) {
  const double a = 1.5, b = 1, c = 0.5;
  const double exact = 4.0 / 3 * kPi * a * b * c;
  double lastError = 1e9;
  for (int32_t n : {10, 20, 40, 80}) {
    TestRun t;
    IEldRec r;
    r.abc(1) = "1.5";
    r.abc(2) = "1";
    r.abc(3) = "0.5";
    r.nm = n;
    r.nl = n;
    GenerateEllipsoidMesh(t.run, r);
    t.Place();
    const double err = std::fabs(SignedVolume(*t.mesh) - exact);
    EXPECT_LT(err, lastError) << n;
    lastError = err;
    // the vertex normals point outward
    for (int32_t k = 1; k <= t.mesh->npnt; ++k) EXPECT_GT(Dot(t.mesh->Normals(k), t.mesh->apnt(k)), 0);
  }
  EXPECT_LT(lastError / exact, 2e-3);
}

// One parallel is too few and is raised to 2, giving 2 x 12 vertices and 11 cells. Vertices 13 to
// 24 form the upper parallel next to the pole and share the normal (0, 0, 1).
TEST(EllipsoidGenerator, CountsSelectionAndPole) {
  TestRun t;
  IEldRec r;
  r.abc(1) = "1";
  r.abc(2) = "2";
  r.abc(3) = "3";
  r.nm = 12;
  r.nl = 1;
  GenerateEllipsoidMesh(t.run, r);
  EXPECT_EQ(r.nl, 2);
  EXPECT_EQ(r.nm, 12);
  const DsplRec& m = *t.mesh;
  EXPECT_EQ(m.npnt, 24);
  EXPECT_EQ(m.npoly, 11);
  for (int32_t k = 13; k <= 24; ++k) ExpectVec(m.Normals(k), {0, 0, 1});
  ASSERT_EQ(t.selection.size(), 6u);
  ExpectVec(t.selection[4], {0, 0, 3});
  // open at the poles by the margin
  EXPECT_NEAR(t.work(1).z, -3 * std::sin(kPi / 2 - 0.001), 1e-9);
}

// Angles are in degrees, and 0 with 0 stands for the full circle. npc counts the points along the
// arc, and npl = 2 gives one ring at either end.
ICylRec Cylinder(const char* h, const char* r1, const char* r2, double f1, double f2, int32_t npc,
                 TCylinderClosingStyle closing) {
  ICylRec c;
  c.h = h;
  c.r1 = r1;
  c.r2 = r2;
  c.f1 = f1;
  c.f2 = f2;
  c.npc = npc;
  c.npl = 2;
  c.Closing = closing;
  return c;
}

TEST(CylinderGenerator, FullCylinderIsClosedAndOutward) {
  TestRun t;
  ICylRec c = Cylinder("2", "0.5", "0.5", 0, 0, 20, ccsNone);
  GenerateCylinderMesh(t.run, c);
  // The copy keeps the coordinates as generated, so the seam check below does not depend on what
  // Place does.
  const TOneBased<TVector3> w = t.work;
  t.Place();
  const DsplRec& m = *t.mesh;
  ASSERT_EQ(m.npnt, 42);
  ASSERT_EQ(m.npoly, 20 + 2);
  // A full ring of 20 sides stores 21 points, the last repeating the first, hence 42 vertices. The
  // bottom cap starts at 20 and faces down; the top cap ends at 42, the double of 22. Neither cap
  // has normal indices, so both use their flat face normal.
  ExpectVec(w(21), w(1));
  EXPECT_EQ(m.apoly(21).d_npntp, 20);
  EXPECT_EQ(m.apoly(21).d_apntp(1), 20);
  EXPECT_EQ(m.apoly(22).d_apntp.v.back(), 42);
  EXPECT_TRUE(m.apoly(21).NormIndxs.Empty());
  ExpectVec(m.apoly(21).normvect, {0, 0, -1});
  ExpectVec(m.apoly(22).normvect, {0, 0, 1});
  // the inscribed 20-gon prism
  EXPECT_NEAR(SignedVolume(m), 2 * 10 * 0.25 * std::sin(2 * kPi / 20), 1e-9);
  EXPECT_EQ(t.selection.size(), 14u);
}

TEST(CylinderGenerator, VolumeOfFrustaAndSectors) {
  struct Case {
    const char* name;
    const char* r1;
    const char* r2;
    double f1, f2;
    TCylinderClosingStyle closing;
    int32_t extraVertices, extraFaces;
    double volume;  // of the inscribed polyhedron
  };
  const int32_t n = 24;
  const double h = 1.5;
  // Area of the inscribed n-gon: n triangles of r * r * sin(2 pi / n) / 2 each.
  auto poly = [&](double r) { return n / 2.0 * r * r * std::sin(2 * kPi / n); };
  const double A1 = poly(0.8), A2 = poly(0.3);
  const int32_t q = 16;  // points of the quarter arc
  // The 16 arc points make 15 triangles of 6 degrees, with a total area of about 0.784 against pi
  // / 4 = 0.785 for the true quarter disc.
  const double fan = (q - 1) / 2.0 * std::sin(kPi / 2 / (q - 1));  // r = 1
  // A sector adds a centre point at either end and two walls along the radii, so it has four extra
  // faces with the caps. A segment closes with one chord wall and loses the triangle of area 0.5.
  // Negative radii and swapped angles must not turn the solid inside out.
  const Case cases[] = {
      {"frustum", "0.8", "0.3", 0, 0, ccsNone, 0, 2, h / 3 * (A1 + A2 + std::sqrt(A1 * A2))},
      {"widening frustum", "-0.3", "0.8", 0, 0, ccsSegment, 0, 2, h / 3 * (A1 + A2 + std::sqrt(A1 * A2))},
      {"full with sector closing", "0.8", "0.8", 0, 0, ccsSector, 2, 2, h * A1},
      {"quarter sector", "1", "1", 0, 90, ccsSector, 2, 4, h * fan},
      {"quarter sector, swapped angles", "1", "1", 90, 0, ccsSector, 2, 4, h * fan},
      {"quarter segment", "1", "1", 0, 90, ccsSegment, 0, 3, h * (fan - 0.5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestRun t;
    const bool full = c.f1 == 0 && c.f2 == 0;
    // The height text is negative while the expected volumes use 1.5, so the sign of the height
    // must not flip the faces.
    ICylRec rec = Cylinder("-1.5", c.r1, c.r2, c.f1, c.f2, full ? n : q, c.closing);
    GenerateCylinderMesh(t.run, rec);
    t.Place();
    const int32_t ring = full ? n + 1 : q;
    EXPECT_EQ(t.mesh->npnt, 2 * ring + c.extraVertices);
    EXPECT_EQ(t.mesh->npoly, ring - 1 + c.extraFaces);
    EXPECT_NEAR(SignedVolume(*t.mesh), c.volume, 1e-9);
  }
}

// Without a closing style a quarter arc is left as a bare strip: 2 x 20 vertices, 19 cells and no
// caps. The full circle above gets its caps even with ccsNone.
TEST(CylinderGenerator, OpenShellAndDegenerateRange) {
  TestRun t;
  ICylRec c = Cylinder("1", "1", "1", 0, 90, 20, ccsNone);
  GenerateCylinderMesh(t.run, c);
  EXPECT_EQ(t.mesh->npnt, 40);
  EXPECT_EQ(t.mesh->npoly, 19);
  // f1 = f2: no angular range, a curve along the axis, no caps
  TestRun u;
  // Equal angles other than zero mean an empty range, unlike 0 and 0. One point per ring remains,
  // at 45 degrees.
  ICylRec d = Cylinder("1", "1", "1", 45, 45, 20, ccsSector);
  GenerateCylinderMesh(u.run, d);
  EXPECT_EQ(u.mesh->npnt, 2);
  EXPECT_EQ(u.mesh->npoly, 0);
  ExpectVec(u.work(2), {std::cos(kPi / 4), std::sin(kPi / 4), 1}, 1e-6);
}

TEST(BarGenerator, BoxIsClosedOutwardAndOrdered) {
  // The subdivision is reduced modulo 5, so 7 is stored as 2. The points per edge are then 2, 3
  // and 5, which gives 24, 54 and 150 vertices over the six sides.
  for (int32_t discret : {0, 1, 7}) {
    SCOPED_TRACE(discret);
    TestRun t;
    IBarRec b;
    b.box(1) = "2";
    b.box(2) = "-1";
    b.box(3) = "0.4";
    b.discret = uint8_t(discret);
    GenerateBarMesh(t.run, b);
    const int32_t stored = discret % 5;
    EXPECT_EQ(b.discret, stored);
    const int32_t n = stored == 0 ? 2 : 2 * stored + 1;
    const DsplRec& m = *t.mesh;
    ASSERT_EQ(m.npnt, 6 * n * n);
    ASSERT_EQ(m.npoly, 6 * (n - 1) * (n - 1));
    EXPECT_NEAR(SignedVolume(m), 2 * 1 * 0.4, 1e-9);
    // the first part is the face x = hx
    for (int32_t k = 1; k <= n * n; ++k) EXPECT_NEAR(m.apnt(k).x, 1, 1e-12);
    // The box is centred in x and y but stands on z = 0, so its centre lies at half the height.
    // The negative side length counts by its size.
    const TVector3 centre{0, 0, 0.2};
    for (const DpolyRec& f : m.apoly.v) {
      TVector3 d{f.geocentr.x - centre.x, f.geocentr.y - centre.y, f.geocentr.z - centre.z};
      EXPECT_GT(Dot(f.normvect, d), 0);
    }
    ExpectVec(m.GabCenter, {0, 0, 0.2});
    // The stored extents are half sides enlarged by one percent: 1.01 for the side of 2.
    ExpectVec(m.Gabarites, {0.505 * 2, 0.505 * 1, 0.505 * 0.4});
  }
}

// A side of 2 in a model of size 2 becomes 1, and the shift of 1 becomes 0.5. The shift appears in
// GEcenter, while GabCenter stays relative to the box.
TEST(BarGenerator, PlacedPartsFollowThePositionAndSize) {
  auto model = MakeMeshModel("w", 2, 2);
  TestRun t(model.get());
  t.position.nro1 = {1, 0, 0};
  t.position.fPosition = {1, 0, 0};
  IBarRec b;
  b.box(1) = b.box(2) = b.box(3) = "w";
  GenerateBarMesh(t.run, b);
  // in units of the model's size: a unit cube shifted by a half
  EXPECT_NEAR(SignedVolume(*t.mesh), 1, 1e-9);
  ExpectVec(t.mesh->GEcenter, {0.5, 0, 0});
  ExpectVec(t.mesh->GabCenter, {0, 0, 0.5});
}

TEST(BarGenerator, FlatAndEmptyBoxes) {
  TestRun t;
  IBarRec b;
  b.box(1) = b.box(2) = b.box(3) = "0";
  GenerateBarMesh(t.run, b);
  // A box without any extent releases the mesh: run.mesh still points to the owner, which is now
  // null, so callers must test it before use.
  EXPECT_EQ(*t.run.mesh, nullptr);

  TestRun u;
  IBarRec f;
  f.box(1) = "2";
  f.box(2) = "1";
  f.box(3) = "0";
  GenerateBarMesh(u.run, f);
  ASSERT_NE(u.mesh, nullptr);
  // bottom and top are faces, the four sides of zero height are curves
  EXPECT_EQ(u.mesh->npnt, 2 * 4 + 4 * 2);
  EXPECT_EQ(u.mesh->npoly, 2);
}

TEST(Spring3DGenerator, TubeAroundTheHelix) {
  for (bool right : {true, false}) {
    SCOPED_TRACE(right);
    TestRun t;
    ISpr3DRec s;
    s.h = "2";
    s.r = "1";
    s.d = "-0.2";
    s.ncoil = 4;
    s.n1 = 12;
    s.n2 = 8;
    s.right = right;
    GenerateSpring3DMesh(t.run, s);
    t.Place();
    const DsplRec& m = *t.mesh;
    // Four coils of 12 rings with 8 points each give 384 vertices. The faces number 47 x 7 because
    // neither direction adds a closing cell.
    ASSERT_EQ(m.npnt, 48 * 8);
    EXPECT_EQ(m.npoly, 47 * 7);
    for (int32_t k = 1; k <= m.npnt; ++k) {
      const TVector3& p = m.apnt(k);
      // the axis point of the wire at this angle of the coil
      const double phi = std::atan2(right ? p.y : -p.y, p.x);
      const double rr = std::hypot(p.x, p.y);
      // distance from the coil circle in the (radius, z) plane is the wire radius
      const double zc = std::fmod(p.z - 0.5 * phi / (2 * kPi) + 10 * 0.5, 0.5);
      // The point may also hang just under the next coil, so the shorter of the two distances is
      // taken.
      const double dz = std::min(zc, 0.5 - zc);
      EXPECT_NEAR(std::hypot(rr - 1, dz), 0.1, 1e-6) << k;
      if (k <= m.npnt - 8) {
        // the wire's normals point away from its axis
        TVector3 radial{p.x / rr, p.y / rr, 0};
        // The wire's axis has radius 1, so rr - 1 is negative on the inner side, where the normal
        // must point inward as well. The product is then not negative, apart from rounding where
        // rr is close to 1.
        const double sideways = Dot(m.Normals(k), radial) * (rr - 1);
        EXPECT_GE(sideways, -1e-9) << k;
      }
    }
    // The first vertex of the last ring is the outermost one, 1 + 0.1 from the coil axis, and
    // after four full turns it sits at the full height of 2.
    ExpectVec(t.mesh->apnt(m.npnt - 7), {1.1, 0, 2}, 1e-6);
  }
}

// Counts that would leave a single ring or no coil at all are raised before the angles and heights
// are divided up. One ring becomes two, and zero coils still give 20 rings of finite points.
TEST(Spring3DGenerator, OneRingAndNoCoilAreGuarded) {
  TestRun t;
  ISpr3DRec s;
  s.ncoil = 1;
  s.n1 = 1;
  GenerateSpring3DMesh(t.run, s);
  EXPECT_EQ(t.mesh->npnt, 2 * 10);
  for (const TVector3& p : t.work.v) EXPECT_TRUE(std::isfinite(p.x + p.y + p.z));
  TestRun u;
  ISpr3DRec z;
  z.ncoil = 0;
  GenerateSpring3DMesh(u.run, z);
  EXPECT_EQ(u.mesh->npnt, 20 * 10);
  for (const TVector3& p : u.work.v) EXPECT_TRUE(std::isfinite(p.x + p.y + p.z));
}

}  // namespace
}  // namespace qw

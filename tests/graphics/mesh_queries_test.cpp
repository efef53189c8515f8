// Topology and shape queries of hand-built meshes: normals, planarity,
// convexity, closedness, shared edges, boxes, nearest points and the merging
// of imported points.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "graphics/graphic_element.h"
#include "hand_meshes.h"
#include "test_models.h"

namespace qw {
namespace QW_UNIT {

using test::BoxMesh;
using test::HandMesh;
using test::LPrismMesh;
using test::MeshElement;
using test::TetraMesh;

// Compares component by component against an absolute tolerance. Calls that pass 0 demand exact
// equality, which is how the merge tests prove that a kept point was not moved.
void ExpectVec(const TVector3& a, const TVector3& b, double tol = 1e-12) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// The corners go in with the order of p, which fixes the sign of the face normal. The face is
// built from the numbers Point returns and becomes face 1 of the element.
HandMesh OneFace(const std::vector<TVector3>& p) {
  HandMesh m;
  std::vector<int32_t> f;
  for (const auto& v : p) f.push_back(m.Point(v.x, v.y, v.z));
  m.Face(f);
  return m;
}

// Normals are unit vectors whose sign follows the right-hand rule over the vertex order. Where no
// usable corner exists the answer is the zero vector, so callers have to expect a normal of length
// 0.
TEST(MeshQueries, FaceNormalFollowsVertexOrder) {
  // The tilted square has edges (1, 0, 0) and (0, 1, 1); their cross product (0, -1, 1) has length
  // sqrt(2), which gives (0, -s, s).
  const double s = std::sqrt(0.5);
  // The rows with a straight first corner show that a zero cross product there must not end the
  // search: a later corner, (1, 0, 0) x (0, 0, 1) = (0, -1, 0), supplies the normal. The last two
  // rows bracket the cutoff: legs of 1e-4 give a cross product of 1e-8 and count, legs of 1e-6
  // give 1e-12 and do not.
  struct Case {
    const char* what;
    std::vector<TVector3> face;
    TVector3 normal;
  } cases[] = {
      {"counterclockwise triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 1}},
      {"clockwise triangle", {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {0, 0, -1}},
      {"first corner straight", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 0, 1}}, {0, -1, 0}},
      {"first two edges collinear in a triangle", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}}, {0, 0, 1}},
      {"tilted square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 1}}, {0, -s, s}},
      {"all collinear", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {0, 0, 0}},
      {"two entries", {{0, 0, 0}, {1, 0, 0}}, {0, 0, 0}},
      {"tiny but found", {{0, 0, 0}, {1e-4, 0, 0}, {0, 1e-4, 0}}, {0, 0, 1}},
      {"below the found bound", {{0, 0, 0}, {1e-6, 0, 0}, {0, 1e-6, 0}}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto e = MeshElement(ge::POLYGON, OneFace(c.face));
    ExpectVec(e->GetNormalToFace(1), c.normal);
  }
  auto e = MeshElement(ge::POLYGON, OneFace({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  // Faces are numbered from 1, so 0 and 2 both miss the single face. They yield the zero vector
  // just as an element without a mesh does.
  ExpectVec(e->GetNormalToFace(0), {0, 0, 0});
  ExpectVec(e->GetNormalToFace(2), {0, 0, 0});
  TGraphicElement bare(nullptr);
  ExpectVec(bare.GetNormalToFace(1), {0, 0, 0});
}

TEST(MeshQueries, FaceNumbersThatNameNoVertexAreSkipped) {
  // the triangle's entries hold 0, a number past the vertices and a negative one
  HandMesh m = OneFace({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  // Skipping 0 and 99 leaves 1, 2 and -3. The expected normal needs the point (0, 1, 0), so -3 has
  // to be read as vertex 3 with its sign dropped; with 1 and 2 alone there would be no normal at
  // all.
  m.faces[0] = {1, 0, 2, 99, -3};
  auto e = MeshElement(ge::POLYGON, m);
  ExpectVec(e->GetNormalToFace(1), {0, 0, 1});
  EXPECT_TRUE(e->FaceIsPlanar(1));
  // an entry count larger than the entries held reads no further
  e->datelem->apoly(1).d_npntp = 50;
  ExpectVec(e->GetNormalToFace(1), {0, 0, 1});
  EXPECT_TRUE(e->FaceIsPlanar(1));
}

// A lift of 5e-7 passes and one of 0.1 fails. Collinear corners count as planar because distances
// measured along a zero normal are all 0. Two entries have a zero normal as well and still fail,
// so the entry count has to be tested apart from the normal.
TEST(MeshQueries, Planarity) {
  struct Case {
    const char* what;
    std::vector<TVector3> face;
    bool planar;
  } cases[] = {
      {"triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, true},
      {"square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, true},
      {"quad lifted 0.1", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.1}, {0, 1, 0}}, false},
      {"quad lifted within 1e-6", {{0, 0, 0}, {1, 0, 0}, {1, 1, 5e-7}, {0, 1, 0}}, true},
      {"two entries", {{0, 0, 0}, {1, 0, 0}}, false},
      {"collinear (zero normal)", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MeshElement(ge::POLYGON, OneFace(c.face))->FaceIsPlanar(1), c.planar);
  }
}

// A true result does not promise that quads are flat: the quad lifted by 0.1 passes here although
// FaceIsPlanar rejects the same shape. Code that needs flat quads must ask per face.
TEST(MeshQueries, AllPlanarFacesTestsOnlyFacesOfMoreThanFourEntries) {
  EXPECT_TRUE(MeshElement(ge::POLYGON, LPrismMesh())->HasAllPlanarFaces());
  // a non-planar quad is not tested
  EXPECT_TRUE(MeshElement(ge::POLYGON, OneFace({{0, 0, 0}, {1, 0, 0}, {1, 1, 0.1}, {0, 1, 0}}))
                  ->HasAllPlanarFaces());
  // a non-planar pentagon is
  EXPECT_FALSE(
      MeshElement(ge::POLYGON, OneFace({{0, 0, 0}, {1, 0, 0}, {1.5, 0.5, 0.2}, {1, 1, 0}, {0, 1, 0}}))
          ->HasAllPlanarFaces());
  // the L-prism's hexagonal top bent out of its plane
  HandMesh bent = LPrismMesh();
  // The bend of 0.01 is far above the 5e-7 that FaceIsPlanar tolerates, so the six-entry top alone
  // is enough to make the answer false.
  bent.pts[9].z += 0.01;  // vertex 10 = (1, 1, 1): in the top and in two walls
  EXPECT_FALSE(MeshElement(ge::POLYGON, bent)->HasAllPlanarFaces());
  TGraphicElement bare(nullptr);
  // With no faces there is nothing to contradict planarity, so the answer is true, whereas
  // IsConvex answers false for the same bare element.
  EXPECT_TRUE(bare.HasAllPlanarFaces());
}

TEST(MeshQueries, NonDegenerateFaceCount) {
  auto e = MeshElement(ge::POLYGON, BoxMesh({0, 0, 0}, {1, 1, 1}));
  EXPECT_EQ(e->GetNonDegenerateFaceCount(), 6);
  // The flags are set by hand while the squares keep their shape, so the count must come from the
  // stored flag and not from the geometry: 6 - 2 = 4.
  e->datelem->apoly(2).degenerate = true;
  e->datelem->apoly(5).degenerate = true;
  EXPECT_EQ(e->GetNonDegenerateFaceCount(), 4);
  TGraphicElement bare(nullptr);
  EXPECT_EQ(bare.GetNonDegenerateFaceCount(), 0);
}

// Convexity needs at least four faces that are not degenerate and then allows corners a small band
// around the face planes. The cases probe both sides of that band: moves of 5e-6 are forgiven in
// either direction, a dent of 0.2 is not.
TEST(MeshQueries, Convexity) {
  HandMesh threeFaces = TetraMesh();
  threeFaces.faces.pop_back();
  HandMesh nudgedCube = BoxMesh({0, 0, 0}, {1, 1, 1});
  nudgedCube.pts[7].x += 5e-6;  // (1, 1, 1) moved out of the plane x = 1 by less than 1e-5
  HandMesh pinchedCube = BoxMesh({0, 0, 0}, {1, 1, 1});
  pinchedCube.pts[7].x -= 5e-6;  // and moved in: a corner of its face then lies beyond the plane
  HandMesh dentedCube = BoxMesh({0, 0, 0}, {1, 1, 1});
  dentedCube.pts[7].x -= 0.2;  // (1, 1, 1) pushed in well beyond the bands
  HandMesh nudgedL = LPrismMesh();
  // The tolerance must not swallow the notch itself. Moving the inner corner by less than the band
  // leaves the L as non-convex as before.
  nudgedL.pts[3].x += 5e-6;  // the inner corner (1, 1, 0) across the plane x = 1
  struct Case {
    const char* what;
    HandMesh mesh;
    bool convex;
  } cases[] = {
      {"tetrahedron", TetraMesh(), true},
      {"three faces only", threeFaces, false},
      {"cube", BoxMesh({0, 0, 0}, {1, 1, 1}), true},
      {"box away from the origin", BoxMesh({-3, 2, 5}, {-1, 2.5, 9}), true},
      {"cylinder of 24 sides", test::CylinderMesh(1, 0, 2, 24), true},
      {"cube nudged out within the band", nudgedCube, true},
      {"cube pinched within the band", pinchedCube, true},
      {"dented cube", dentedCube, false},
      {"L-prism", LPrismMesh(), false},
      {"L-prism nudged within the band", nudgedL, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MeshElement(ge::POLYGON, c.mesh)->IsConvex(), c.convex);
  }
  // four faces of which one is degenerate are too few
  auto e = MeshElement(ge::POLYGON, TetraMesh());
  // One flagged face leaves three that count, the same shortage as in threeFaces, although four
  // faces are still stored.
  e->datelem->apoly(1).degenerate = true;
  EXPECT_FALSE(e->IsConvex());
  TGraphicElement bare(nullptr);
  EXPECT_FALSE(bare.IsConvex());
}

// A mesh is closed when the edges of its surface faces find their brothers. Orientation plays no
// part, and zero-length edges and two-entry faces are left out of the test.
TEST(MeshQueries, Closedness) {
  HandMesh openBox = BoxMesh({0, 0, 0}, {1, 1, 1});
  openBox.faces.pop_back();
  HandMesh reversedFace = BoxMesh({0, 0, 0}, {1, 1, 1});
  // The turned face runs its edges in the same direction as its neighbours do, so a brother must
  // be accepted in either direction.
  std::reverse(reversedFace.faces[2].begin(), reversedFace.faces[2].end());
  HandMesh repeatedVertex = BoxMesh({0, 0, 0}, {1, 1, 1});
  // Doubling the second entry turns a, b, c, d into a, b, b, c, d. The edge from b to b has no
  // partner on another face and must not make the box count as open.
  repeatedVertex.faces[0].insert(repeatedVertex.faces[0].begin() + 1, repeatedVertex.faces[0][1]);
  HandMesh withLine = BoxMesh({0, 0, 0}, {1, 1, 1});
  withLine.Face({1, 8});  // a two-entry face is no surface and is not tested
  HandMesh gap = BoxMesh({0, 0, 0}, {1, 1, 1});
  // the top face gets its own copy of a corner, 1e-5 away: its edges lose their brothers
  gap.faces[5][0] = gap.Point(0, 0, 1 + 1e-5);
  HandMesh nearlyShared = BoxMesh({0, 0, 0}, {1, 1, 1});
  // The copy has a vertex number of its own, so edges can pair here only by comparing positions.
  // Together with the gap case this places the tolerance between 5e-7 and 1e-5.
  nearlyShared.faces[5][0] = nearlyShared.Point(0, 0, 1 + 5e-7);
  struct Case {
    const char* what;
    HandMesh mesh;
    bool closed;
  } cases[] = {
      {"tetrahedron", TetraMesh(), true},
      {"cube", BoxMesh({0, 0, 0}, {1, 1, 1}), true},
      {"L-prism", LPrismMesh(), true},
      {"sphere", test::SphereMesh(1, {0, 0, 0}, 12, 6), true},
      {"open box", openBox, false},
      {"one face turned", reversedFace, true},
      {"repeated vertex (zero-length edge)", repeatedVertex, true},
      {"with a line face", withLine, true},
      {"corner copy 1e-5 away", gap, false},
      {"corner copy 5e-7 away", nearlyShared, true},
      {"single square", OneFace({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MeshElement(ge::POLYGON, c.mesh)->IsClosed(), c.closed);
  }
}

// Edge j runs from entry j to the next one, and edge 4 wraps round to entry 1. The 6 x 4 queries
// meet each of the 12 cube edges twice, once from either side. The element is a BAR, so the lookup
// does not depend on the kind being POLYGON.
TEST(MeshQueries, EveryCubeEdgeHasOneBrotherOnAnotherFace) {
  const HandMesh m = BoxMesh({0, 0, 0}, {2, 3, 4});
  auto e = MeshElement(ge::BAR, m);
  for (int32_t f = 1; f <= 6; ++f)
    for (int32_t j = 1; j <= 4; ++j) {
      SCOPED_TRACE(testing::Message() << "face " << f << " edge " << j);
      // The value -7 is neither a face nor an edge number, so an output that was never written
      // shows up in the checks below.
      int32_t g = -7, k = -7;
      // This and the following checks are fatal on purpose, because g and k are used as indices
      // further down.
      ASSERT_TRUE(e->EdgesBrother(f, j, g, k));
      EXPECT_TRUE(e->EdgeHasBrother(f, j));
      ASSERT_NE(g, f);
      ASSERT_GE(k, 1);
      ASSERT_LE(k, 4);
      // the brother edge has the same end points (in any order)
      const auto& F = m.faces[size_t(f - 1)];
      const auto& G = m.faces[size_t(g - 1)];
      // Sets drop the direction: two faces that both point outward run their common edge in
      // opposite senses, so comparing ordered pairs would fail.
      const std::set<int32_t> mine{F[size_t(j - 1)], F[size_t(j % 4)]};
      const std::set<int32_t> its{G[size_t(k - 1)], G[size_t(k % 4)]};
      EXPECT_EQ(mine, its);
    }
  // outside the faces or their edges: no brother, outputs untouched
  int32_t g = -7, k = -7;
  // The box has faces 1 to 6 with edges 1 to 4, so these three calls step past the last face, past
  // the last edge and below the first edge.
  EXPECT_FALSE(e->EdgesBrother(7, 1, g, k));
  EXPECT_FALSE(e->EdgesBrother(1, 5, g, k));
  EXPECT_FALSE(e->EdgesBrother(1, 0, g, k));
  EXPECT_EQ(g, -7);
  EXPECT_EQ(k, -7);
}

// Five faces of four edges give 20 queries. The four bottom and four upright edges are found from
// both sides, which accounts for 16, and the remaining 4 are the rim.
TEST(MeshQueries, RimOfAnOpenBoxHasNoBrothers) {
  HandMesh m = BoxMesh({0, 0, 0}, {1, 1, 1});
  m.faces.pop_back();  // no top
  auto e = MeshElement(ge::POLYGON, m);
  int32_t lonely = 0;
  for (int32_t f = 1; f <= 5; ++f)
    for (int32_t j = 1; j <= 4; ++j)
      if (!e->EdgeHasBrother(f, j)) {
        ++lonely;
        // a rim edge lies at z = 1
        const auto& F = m.faces[size_t(f - 1)];
        EXPECT_EQ(m.pts[size_t(F[size_t(j - 1)] - 1)].z, 1.0);
        EXPECT_EQ(m.pts[size_t(F[size_t(j % 4)] - 1)].z, 1.0);
      }
  EXPECT_EQ(lonely, 4);
}

TEST(MeshQueries, BrothersIgnoreLineFaces) {
  // a square and a two-entry face lying on its first edge: the line is no brother
  HandMesh m = OneFace({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
  // The line runs 2 to 1, against the square's first edge, just as a real neighbour would. Its two
  // entries alone disqualify it.
  m.Face({2, 1});
  auto e = MeshElement(ge::POLYGON, m);
  EXPECT_FALSE(e->EdgeHasBrother(1, 1));
}

// The two outputs are the ends of the common edge in the direction in which the first face runs
// it. Swapping the face numbers therefore swaps the ends, since outward faces pass a shared edge
// in opposite directions.
TEST(MeshQueries, NeighbourFacesShareAnEdgeInTheFirstFacesOrder) {
  const HandMesh m = BoxMesh({0, 0, 0}, {1, 1, 1});
  auto e = MeshElement(ge::POLYGON, m);
  TVector3 a{9, 9, 9}, b{9, 9, 9};
  // x = 0 (face 1) and y = 0 (face 3) share the edge from (0,0,0) to (0,0,1)
  ASSERT_TRUE(e->FacesAreNeighbour(1, 3, a, b));
  ExpectVec(a, {0, 0, 0});
  ExpectVec(b, {0, 0, 1});
  ASSERT_TRUE(e->FacesAreNeighbour(3, 1, a, b));
  ExpectVec(a, {0, 0, 1});
  ExpectVec(b, {0, 0, 0});
  // opposite faces are not neighbours and leave the outputs
  a = b = {9, 9, 9};
  EXPECT_FALSE(e->FacesAreNeighbour(1, 2, a, b));
  // Face 8 lies past the six faces of the box and is answered like a face that is no neighbour,
  // with the outputs left alone.
  EXPECT_FALSE(e->FacesAreNeighbour(1, 8, a, b));
  ExpectVec(a, {9, 9, 9});
  ExpectVec(b, {9, 9, 9});
  // every face of a tetrahedron touches every other
  auto t = MeshElement(ge::POLYGON, TetraMesh());
  // The 12 ordered pairs cover both argument orders, so the relation is checked to be symmetric.
  for (int32_t f = 1; f <= 4; ++f)
    for (int32_t g = 1; g <= 4; ++g)
      if (f != g) {
        EXPECT_TRUE(t->FacesAreNeighbour(f, g, a, b)) << f << " " << g;
      }
}

TEST(MeshQueries, BoundingBoxAndCentre) {
  TGraphicElement bare(nullptr);
  // The limits come back as three minima followed by three maxima. The distinct starting values
  // reveal any write by a call that returns false.
  double v[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_FALSE(bare.GetGabarites(v[0], v[1], v[2], v[3], v[4], v[5]));
  EXPECT_EQ(std::vector<double>(v, v + 6), (std::vector<double>{1, 2, 3, 4, 5, 6}));
  // The box is inverted, with its low corner above its high one, so the slightest widening by an
  // element without a mesh would be visible.
  TVector3 lo{1, 1, 1}, hi{-1, -1, -1};
  bare.AddGabarites(lo, hi);
  ExpectVec(lo, {1, 1, 1});
  ExpectVec(hi, {-1, -1, -1});

  HandMesh none;
  // Here a mesh exists but holds no points, which must give the same false as having no mesh.
  auto empty = MeshElement(ge::POLYGON, none);
  EXPECT_FALSE(empty.get()->GetGabarites(v[0], v[1], v[2], v[3], v[4], v[5]));

  // Radius 2 about (1, -3, 0.5) gives limits of -1 to 3 in x, -5 to -1 in y and -1.5 to 2.5 in z,
  // with the sphere's centre in the middle.
  auto e = MeshElement(ge::POLYGON, test::SphereMesh(2, {1, -3, 0.5}, 8, 4));
  ASSERT_TRUE(e->GetGabarites(v[0], v[1], v[2], v[3], v[4], v[5]));
  // 8 meridians put ring points on the x and y axes; the poles bound z
  EXPECT_NEAR(v[0], -1, 1e-12);
  EXPECT_NEAR(v[1], -5, 1e-12);
  EXPECT_NEAR(v[2], -1.5, 1e-12);
  EXPECT_NEAR(v[3], 3, 1e-12);
  EXPECT_NEAR(v[4], -1, 1e-12);
  EXPECT_NEAR(v[5], 2.5, 1e-12);
  ExpectVec(e->GetGECenter(), {1, -3, 0.5});

  // widening keeps what is already wider
  lo = {-10, 0, 0};
  hi = {0, 10, 0};
  // Each limit moves on its own: the low x of -10 and the high y of 10 are already wider and stay,
  // while the low y drops from 0 to -5 and the high x grows from 0 to 3.
  e->AddGabarites(lo, hi);
  ExpectVec(lo, {-10, -5, -1.5});
  ExpectVec(hi, {3, 10, 2.5});
}

TEST(MeshQueries, NearestPoint) {
  TGraphicElement bare(nullptr);
  TVector3 q{1, 2, 3};
  // Without data both the distance and the point's coordinates are 1e20, so the incoming q is
  // overwritten. A caller has to compare the distance before using the point.
  EXPECT_EQ(bare.GetNearestPoint({0, 0, 0}, q), 1e20);
  ExpectVec(q, {1e20, 1e20, 1e20}, 0);

  // vertices count for the kinds with real corners, selection points for all
  const HandMesh box = BoxMesh({0, 0, 0}, {1, 1, 1});
  struct Case {
    int32_t kind;
    bool vertices;
  } cases[] = {{ge::POLYGON, true},      {ge::BAR, true},       {ge::PARAMETRICAL, true},
               {ge::PROFILED, true},     {ge::ZPARAMETRICAL, true}, {ge::ELLIPSOID, false},
               {ge::CYLINDER, false},    {ge::ASC, false},      {ge::SPRING3D, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(GrElementKindName(c.kind));
    auto e = MeshElement(c.kind, box);
    e->SelectionPoints = {{0.5, 0.5, 3}, {2, 2, 2}};
    TVector3 n;
    // From (1.2, 1.1, 1) the vertex (1, 1, 1) lies at sqrt(0.04 + 0.01), the selection point (2,
    // 2, 2) at sqrt(0.64 + 0.81 + 1) and the other one at sqrt(4.85). Kinds that count vertices
    // thus return the corner, and the rest fall back to (2, 2, 2).
    const double d = e->GetNearestPoint({1.2, 1.1, 1}, n);
    if (c.vertices) {
      EXPECT_NEAR(d, std::sqrt(0.05), 1e-12);
      ExpectVec(n, {1, 1, 1});
    } else {
      EXPECT_NEAR(d, std::sqrt(0.64 + 0.81 + 1), 1e-12);
      ExpectVec(n, {2, 2, 2});
    }
  }
  // a tie keeps the earlier point
  auto e = MeshElement(ge::ELLIPSOID, box);
  // All three points are at distance 1 from the query, so the result depends on the order of the
  // list: a later point has to be strictly nearer to replace an earlier one.
  e->SelectionPoints = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}};
  TVector3 n;
  EXPECT_DOUBLE_EQ(e->GetNearestPoint({0, 0, 0}, n), 1.0);
  ExpectVec(n, {1, 0, 0});
}

// Mesh vertices are held in units of the object size, while the query and the answer are in model
// units. With size 2 the corner (1, 1, 1) stands at (2, 2, 2), which is 0.1 from the query point.
TEST(MeshQueries, NearestVertexIsScaledByTheObjectSize) {
  auto model = test::NewModel(2);
  auto e = MeshElement(ge::POLYGON, BoxMesh({0, 0, 0}, {1, 1, 1}), model.get());
  ASSERT_EQ(e->ObjectSize(), 2);
  TVector3 n;
  EXPECT_NEAR(e->GetNearestPoint({2.1, 2, 2}, n), 0.1, 1e-12);
  ExpectVec(n, {2, 2, 2});
}

// ---- merging of imported points ----

std::unique_ptr<TGraphicElement> AscElement(const std::vector<TVector3>& pts,
                                            const std::vector<Vec3Integer>& faces) {
  auto e = std::make_unique<TGraphicElement>(nullptr);
  e->fGrElementType = ge::ASC;
  auto rec = std::make_unique<IASCRec>();
  rec->Points = pts;
  // The record keeps its counts beside the vectors, so both have to be set together here, and the
  // merge has to update both.
  rec->PointCount = int32_t(pts.size());
  rec->Faces = faces;
  rec->FaceCount = int32_t(faces.size());
  e->inpelem = std::move(rec);
  return e;
}

TEST(AscPoints, CoincidingPointsAreMergedAndFacesRenumbered) {
  // two triangles sharing an edge, read as six separate points
  const std::vector<TVector3> pts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0},
                                     {1, 0, 5e-7}, {1, 1, 0}, {0, 1 + 4e-7, 0}};
  // Point 4 is 5e-7 from point 2 and point 6 is 4e-7 from point 3, so they vanish. Point 5 moves
  // up to number 4, and the face 4, 5, 6 becomes 2, 4, 3.
  auto e = AscElement(pts, {{{1, 2, 3}}, {{4, 5, 6}}});
  ASSERT_TRUE(e->ASCRemoveEqualPoints());
  const auto* rec = e->Inp<IASCRec>();
  EXPECT_EQ(rec->PointCount, 4);
  ASSERT_EQ(rec->Points.size(), 4u);
  ExpectVec(rec->Points[3], {1, 1, 0}, 0);
  EXPECT_EQ(rec->Faces[0], (Vec3Integer{{1, 2, 3}}));
  EXPECT_EQ(rec->Faces[1], (Vec3Integer{{2, 4, 3}}));
  // nothing left to merge
  EXPECT_FALSE(e->ASCRemoveEqualPoints());
}

TEST(AscPoints, PointsFartherThanTheBoundAreKept) {
  // The closest pairs are 2e-6 apart, twice the bound. The false result means that neither the
  // points nor the face numbers changed.
  auto e = AscElement({{0, 0, 0}, {2e-6, 0, 0}, {0, 0, 2e-6}}, {{{1, 2, 3}}});
  EXPECT_FALSE(e->ASCRemoveEqualPoints());
  EXPECT_EQ(e->Inp<IASCRec>()->PointCount, 3);
  EXPECT_EQ(e->Inp<IASCRec>()->Faces[0], (Vec3Integer{{1, 2, 3}}));
}

TEST(AscPoints, APointJoinsTheFirstKeptPointInReachNotTheNearest) {
  // point 3 is 0.9e-6 from point 1 and 0.7e-6 from point 2
  auto e = AscElement({{0, 0, 0}, {1.6e-6, 0, 0}, {0.9e-6, 0, 0}}, {{{3, 2, 1}}});
  // Points 1 and 2 are 1.6e-6 apart and both stay. Point 3 is in reach of both and goes to number
  // 1 because that was kept first. Its face then names point 1 twice and is left in the list all
  // the same.
  ASSERT_TRUE(e->ASCRemoveEqualPoints());
  EXPECT_EQ(e->Inp<IASCRec>()->PointCount, 2);
  EXPECT_EQ(e->Inp<IASCRec>()->Faces[0], (Vec3Integer{{1, 2, 1}}));
}

// Three ways to have nothing to merge, all answered with false: an element of another kind, an
// imported surface without its record, and a record with no points.
TEST(AscPoints, OnlyImportedSurfacesMerge) {
  TGraphicElement bar(nullptr);
  bar.fGrElementType = ge::BAR;
  EXPECT_FALSE(bar.ASCRemoveEqualPoints());
  TGraphicElement noRecord(nullptr);
  noRecord.fGrElementType = ge::ASC;
  EXPECT_FALSE(noRecord.ASCRemoveEqualPoints());
  EXPECT_FALSE(AscElement({}, {})->ASCRemoveEqualPoints());
}

TEST(AscPoints, MergingAgreesWithComparingEveryPair) {
  // a cloud with many near duplicates, against the plain rule: each point
  // goes to the first kept point within 1e-6, else is kept
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> base(0, 40);
  std::uniform_real_distribution<double> jitter(-0.8e-6, 0.8e-6);
  std::vector<TVector3> bases;
  // Bases are 1e-3 apart in x, a thousand times the bound, so points of different bases never
  // merge. Within one base the jitter of up to 0.8e-6 per axis can put points further apart than
  // 1e-6, so a base may keep several points and the order of comparison matters.
  for (int i = 0; i < 41; ++i) bases.push_back({i * 1e-3, (i % 7) * 0.5, -(i % 3) * 1e-6 * 1.5});
  std::vector<TVector3> pts;
  for (int i = 0; i < 600; ++i) {
    const TVector3& b = bases[size_t(base(rng))];
    pts.push_back({b.x + jitter(rng), b.y + jitter(rng), b.z + jitter(rng)});
  }
  std::vector<Vec3Integer> faces;
  for (int32_t i = 1; i + 2 <= 600; i += 3) faces.push_back({{i, i + 1, i + 2}});
  faces.push_back({{0, 601, -1}});  // numbers that name no point stay as they are

  std::vector<TVector3> kept;
  // The map is indexed by point number starting at 1, so entry 0 stays unused.
  std::vector<int32_t> map(601, 0);
  for (size_t i = 0; i < pts.size(); ++i) {
    int32_t found = 0;
    // The loop stops at the first hit, which makes this the slow but plain form of the first-kept
    // rule. The bound itself still counts as a hit.
    for (size_t k = 0; k < kept.size() && !found; ++k) {
      const double dx = pts[i].x - kept[k].x, dy = pts[i].y - kept[k].y, dz = pts[i].z - kept[k].z;
      if (std::sqrt(dx * dx + dy * dy + dz * dz) <= 1e-6) found = int32_t(k + 1);
    }
    if (!found) {
      kept.push_back(pts[i]);
      found = int32_t(kept.size());
    }
    map[i + 1] = found;
  }
  // Guards the test against becoming empty: if the cloud held no duplicates, the comparison would
  // prove nothing about merging.
  ASSERT_LT(kept.size(), pts.size());

  auto e = AscElement(pts, faces);
  ASSERT_TRUE(e->ASCRemoveEqualPoints());
  const auto* rec = e->Inp<IASCRec>();
  ASSERT_EQ(rec->Points.size(), kept.size());
  EXPECT_EQ(rec->PointCount, int32_t(kept.size()));
  // Zero tolerance shows that a kept point retains its own coordinates and is not averaged with
  // the points that join it.
  for (size_t k = 0; k < kept.size(); ++k) ExpectVec(rec->Points[k], kept[k], 0);
  // The last face is left out because its numbers 601 and -1 cannot index the map; it is checked
  // on its own below.
  for (size_t f = 0; f + 1 < faces.size(); ++f)
    for (int32_t c = 1; c <= 3; ++c) EXPECT_EQ(rec->Faces[f](c), map[size_t(faces[f](c))]);
  EXPECT_EQ(rec->Faces.back(), (Vec3Integer{{0, 601, -1}}));
}

TEST(MeshQueries, TiePointEmptiesTheTextsOfABarOnly) {
  TGraphicElement bar(nullptr), other(nullptr);
  bar.fGrElementType = ge::BAR;
  other.fGrElementType = ge::ELLIPSOID;
  CoorStr s;
  s.s = {"a", "b+1", "2"};
  // The copy is taken before the first call, so both elements start from the same three texts.
  CoorStr t = s;
  bar.TiePointToSymbols({1, 2, 3}, s);
  other.TiePointToSymbols({1, 2, 3}, t);
  EXPECT_EQ(s.s, (std::array<std::string, 3>{"", "", ""}));
  EXPECT_EQ(t.s, (std::array<std::string, 3>{"a", "b+1", "2"}));
}

}  // namespace
}  // namespace qw

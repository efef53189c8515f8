// Z-surfaces made of an image's faces: the per-face tests of the elements,
// the search tree against a search over every face at random points, its
// file form, and the model's stale-tree warning with "zsurface.dat".
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/app_globals.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "graphics/zsurface_tree.h"
#include "model/contacts/contact.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "tests/common/test_util.h"
#include "tests/graphics/hand_meshes.h"
#include "tests/model/edit_test_util.h"

namespace qw {
namespace QW_UNIT {

namespace fs = std::filesystem;

// the mesh of a hand-made element, with the face centres the generators give
void PutMesh(TGraphicElement& e, const test::HandMesh& hand) {
  e.datelem = hand.Build();
  for (DpolyRec& f : e.datelem->apoly.v) {
    TVector3 c{0, 0, 0};
    for (int32_t k : f.d_apntp.v) {
      const TVector3& p = e.datelem->apnt(k);
      c = {c.x + p.x / f.d_npntp, c.y + p.y / f.d_npntp, c.z + p.z / f.d_npntp};
    }
    f.geocentr = c;
  }
  e.fModified = false;
}

// an image of hand-made polygon elements
std::unique_ptr<TGraphicObject> HandImage(const std::vector<test::HandMesh>& meshes) {
  auto go = std::make_unique<TGraphicObject>(nullptr);
  go->SetName("Surface");
  for (const auto& hand : meshes) {
    auto e = std::make_unique<TGraphicElement>(nullptr);
    e->SetGrElementType(ge::POLYGON);
    e->FGrObjectOwner = go.get();
    PutMesh(*e, hand);
    go->GEList.Add(std::move(e));
  }
  return go;
}

// a single face element
std::unique_ptr<TGraphicElement> FaceElement(const std::vector<TVector3>& pts) {
  test::HandMesh h;
  std::vector<int32_t> f;
  for (const auto& p : pts) f.push_back(h.Point(p.x, p.y, p.z));
  h.Face(f);
  auto e = std::make_unique<TGraphicElement>(nullptr);
  e->SetGrElementType(ge::POLYGON);
  PutMesh(*e, h);
  return e;
}

// z = 2 + 0.3 sin(x) cos(1.3 y) over [0, 4] x [0, 3], triangles whose stored
// normals point up or down at random
test::HandMesh Terrain(uint32_t seed) {
  test::HandMesh h;
  const int32_t nx = 16, ny = 12;
  auto height = [](double x, double y) { return 2.0 + 0.3 * std::sin(x) * std::cos(1.3 * y); };
  for (int32_t j = 0; j <= ny; ++j)
    for (int32_t i = 0; i <= nx; ++i) {
      const double x = 4.0 * i / nx, y = 3.0 * j / ny;
      h.Point(x, y, height(x, y));
    }
  auto v = [&](int32_t i, int32_t j) { return 1 + i + j * (nx + 1); };
  std::mt19937 flip(seed);
  for (int32_t j = 0; j < ny; ++j)
    for (int32_t i = 0; i < nx; ++i) {
      std::vector<int32_t> a{v(i, j), v(i + 1, j), v(i + 1, j + 1)}, b{v(i, j), v(i + 1, j + 1), v(i, j + 1)};
      if (flip() % 2) std::reverse(a.begin(), a.end());
      if (flip() % 2) std::reverse(b.begin(), b.end());
      h.Face(a);
      h.Face(b);
    }
  return h;
}

// the height of a triangle mesh over (x, y) by barycentric coordinates, worked
// out here from the vertex list alone; 0 where no triangle is under the point
double TriangleMeshHeight(const test::HandMesh& h, double x, double y) {
  bool found = false;
  double best = 0.0;
  for (const auto& f : h.faces) {
    const auto p = h.FacePoints(f);
    const double det = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
    const double u = ((x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (y - p[0].y)) / det;
    const double w = ((p[1].x - p[0].x) * (y - p[0].y) - (x - p[0].x) * (p[1].y - p[0].y)) / det;
    const double tol = 1e-12;
    if (u < -tol || w < -tol || u + w > 1 + tol) continue;
    const double z = p[0].z + u * (p[1].z - p[0].z) + w * (p[2].z - p[0].z);
    if (!found || z > best) best = z;
    found = true;
  }
  return best;
}

// every face of every element, in the order the leaves list them
double BruteHeight(const TGraphicObject& go, const TVector3& P) {
  bool found = false;
  double z = 0.0;
  for (int32_t e = 0; e < go.GEList.Count(); ++e)
    for (int32_t f = 1; go.GEList[e]->datelem && f <= go.GEList[e]->datelem->npoly; ++f) {
      double zk = 0;
      if (go.GEList[e]->GetZByFace(P, f, zk) && (!found || zk > z)) {
        z = zk;
        found = true;
      }
    }
  return z;
}

struct TPenetration {
  bool hit = false;
  double d = 1e10;
  TVector3 n{0, 0, 0};
};

TPenetration BrutePenetration(const TGraphicObject& go, const TVector3& P) {
  TPenetration r;
  for (int32_t e = 0; e < go.GEList.Count(); ++e)
    for (int32_t f = 1; go.GEList[e]->datelem && f <= go.GEList[e]->datelem->npoly; ++f) {
      if (go.GEList[e]->OutwardNormal(f).z <= -0.1) continue;  // faces looking down hold nothing up
      double dk = 1e10;
      TVector3 nk;
      const bool hit = go.GEList[e]->PointProjectionInFace(P, f, dk, nk);
      if (!hit && !r.hit) {
        if (dk < r.d) r = {false, dk, nk};
      } else if (hit && (!r.hit || dk > r.d)) {
        r = {true, dk, nk};
      }
    }
  return r;
}

void ExpectSameCells(const TContNRZSCell& a, const TContNRZSCell& b) {
  ASSERT_EQ(a.SubCellCount(), b.SubCellCount());
  EXPECT_EQ(a.GEIndices(), b.GEIndices());
  EXPECT_EQ(a.FaceIndices(), b.FaceIndices());
  EXPECT_EQ(a.MaximumZ(), b.MaximumZ());
  EXPECT_EQ(a.XMin(), b.XMin());
  EXPECT_EQ(a.YMax(), b.YMax());
  for (int32_t i = 0; i < a.SubCellCount(); ++i)
    for (int32_t j = 0; j < a.SubCellCount(); ++j) ExpectSameCells(*a.Cell(i, j), *b.Cell(i, j));
}

int32_t LeafCount(const TContNRZSCell& c) {
  if (!c.UsesSubCells()) return 1;
  int32_t n = 0;
  for (int32_t i = 0; i < c.SubCellCount(); ++i)
    for (int32_t j = 0; j < c.SubCellCount(); ++j) n += LeafCount(*c.Cell(i, j));
  return n;
}

// ------------------------------------------------------------ face queries

TEST(ZSurfaceFaces, DegenerateFacesAndTheirHeights) {
  struct TCase {
    const char* what;
    std::vector<TVector3> pts;
    bool degenerate;
  } cases[] = {
      {"two vertices", {{0, 0, 0}, {1, 0, 0}}, true},
      {"on one line within 1e-6", {{0, 0, 0}, {1, 0, 0}, {2, 1e-7, 0}, {3, 0, 0}}, true},
      {"a triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, false},
      {"a corner only at the last vertex", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}}, false},
  };
  for (const TCase& k : cases) {
    auto e = FaceElement(k.pts);
    e->InitDegenerateFaces();
    EXPECT_EQ(e->datelem->apoly(1).degenerate, k.degenerate) << k.what;
    EXPECT_EQ(e->HasNonDegenerateFaces(), !k.degenerate) << k.what;
    if (k.degenerate) {
      EXPECT_EQ(e->GetMaximumZByFace(1), -1e10) << k.what;
    }
  }
}

TEST(ZSurfaceFaces, ClosedBoxTurnsEveryFaceOutward) {
  for (bool inward : {false, true}) {
    test::HandMesh box = test::BoxMesh({-1, -2, 0}, {1, 2, 3});
    if (inward) box.ReverseAll();
    auto go = HandImage({box});
    TGraphicElement& e = *go->GEList[0];
    e.InitNRZSData();
    const TVector3 c{0, 0, 1.5};
    for (int32_t f = 1; f <= 6; ++f) {
      const TVector3 n = e.OutwardNormal(f);
      const TVector3 g = e.datelem->apoly(f).geocentr;
      EXPECT_GT(n.x * (g.x - c.x) + n.y * (g.y - c.y) + n.z * (g.z - c.z), 0) << f << " " << inward;
    }
    // the element's own flag turns them all once more
    e.NegNormal = true;
    EXPECT_LT(e.OutwardNormal(6).z, 0);
  }
}

TEST(ZSurfaceFaces, OpenChannelIsOrientedFromItsBottom) {
  // bottom z = 0 over x in [0, 2], walls x = 0 and x = 2 up to z = 1, y in [0, 1];
  // the stored normals of the walls and the bottom point every way
  for (uint32_t pattern = 0; pattern < 8; ++pattern) {
    test::HandMesh h;
    const int32_t a = h.Point(0, 0, 1), b = h.Point(0, 1, 1), c = h.Point(0, 0, 0), d = h.Point(0, 1, 0);
    const int32_t e = h.Point(2, 0, 0), f = h.Point(2, 1, 0), g = h.Point(2, 0, 1), k = h.Point(2, 1, 1);
    std::vector<std::vector<int32_t>> faces{{c, e, f, d}, {a, c, d, b}, {e, g, k, f}};
    for (int32_t i = 0; i < 3; ++i) {
      if (pattern & (1u << i)) std::reverse(faces[size_t(i)].begin(), faces[size_t(i)].end());
      h.Face(faces[size_t(i)]);
    }
    auto go = HandImage({h});
    TGraphicElement& el = *go->GEList[0];
    ASSERT_FALSE(el.IsConvex());
    el.InitNRZSData();
    EXPECT_NEAR(el.OutwardNormal(1).z, 1.0, 1e-12) << pattern;
    EXPECT_NEAR(el.OutwardNormal(2).x, 1.0, 1e-12) << pattern;
    EXPECT_NEAR(el.OutwardNormal(3).x, -1.0, 1e-12) << pattern;
    // the winding agrees with the outward normal: counter-clockwise seen from outside
    for (int32_t i = 1; i <= 3; ++i) {
      const auto p = h.FacePoints(h.faces[size_t(i - 1)]);
      const TVector3 newell = test::NewellNormal(p);
      const TVector3 n = el.OutwardNormal(i);
      EXPECT_EQ(el.datelem->apoly(i).cntrclockwise, newell.x * n.x + newell.y * n.y + newell.z * n.z > 0);
    }
  }
}

TEST(ZSurfaceFaces, WhichFacesLieInARectangle) {
  // the face z = -4.899 x: steep, its normal's z 0.2
  const std::vector<TVector3> steep{{0, -5, 0}, {1, -5, -4.898979486}, {1, 5, -4.898979486}, {0, 5, 0}};
  struct TCase {
    const char* what;
    std::vector<TVector3> pts;
    double x0, x1, y0, y1;
    bool negNormal;  // the element's own flag turns the face
    bool in;
  } cases[] = {
      // a vertical face is found through its edges only
      {"vertical, crossing", {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}}, -0.1, 0.1, 0.4, 0.6, false, true},
      {"vertical, far", {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}}, 0.5, 0.7, 0.4, 0.6, false, false},
      // an edge just outside the rectangle, within its 5 % margin
      {"edge in the margin", {{1.04, 0, 0}, {3, 0, 0}, {3, 1, 0}}, 0, 1, 0, 1, false, true},
      {"edge beyond the margin", {{1.06, 0, 0}, {3, 0, 0}, {3, 1, 0}}, 0, 1, 0, 1, false, false},
      // a small rectangle deep inside a tilted face high above z = 0
      {"tilted, high", {{0, 0, 5}, {10, 0, 7}, {0, 10, 9}}, 2.0, 2.2, 2.0, 2.2, false, true},
      {"tilted, beside", {{0, 0, 5}, {10, 0, 7}, {0, 10, 9}}, 6.0, 6.2, 6.0, 6.2, false, false},
      {"steep, looking up", steep, 0.2, 0.4, -1, 1, false, true},
      {"steep, looking down", steep, 0.2, 0.4, -1, 1, true, false},
  };
  for (const TCase& k : cases) {
    auto e = FaceElement(k.pts);
    e->InitNRZSData();
    e->NegNormal = k.negNormal;
    EXPECT_EQ(e->IsPolyInRectangle(k.x0, k.x1, k.y0, k.y1, 1), k.in) << k.what;
  }
  // a vertical face has no height over any point
  auto wall = FaceElement({{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}});
  wall->InitNRZSData();
  double z = 0;
  EXPECT_FALSE(wall->GetZByFace({0, 0.5, 0}, 1, z));
  auto steepFace = FaceElement(steep);
  steepFace->InitNRZSData();
  EXPECT_NEAR(steepFace->OutwardNormal(1).z, 0.2, 1e-9);
}

TEST(ZSurfaceFaces, PenetrationOfAPointIntoAFace) {
  const double saved = MaxPenetrationDepth;
  MaxPenetrationDepth = 0.08;
  // a triangle and a square, both at z = 1 looking up
  const std::vector<std::vector<TVector3>> faces{{{0, 0, 1}, {2, 0, 1}, {0, 2, 1}},
                                                  {{0, 0, 1}, {2, 0, 1}, {2, 2, 1}, {0, 2, 1}}};
  struct TCase {
    const char* what;
    TVector3 p;
    bool hit;
    double d;
  } cases[] = {
      {"0.05 below", {0.5, 0.5, 0.95}, true, -0.05},
      {"0.1 below", {0.5, 0.5, 0.9}, false, 1e10},
      {"above", {0.5, 0.5, 1.3}, false, 0.3},
      {"on the edge y = 0", {1.0, 0.0, 0.97}, true, -0.03},
      {"outside", {-0.1, 0.5, 0.95}, false, 1e10},
  };
  for (const auto& pts : faces) {
    auto e = FaceElement(pts);
    e->InitNRZSData();
    for (const TCase& k : cases) {
      double d = 0;
      TVector3 n;
      EXPECT_EQ(e->PointProjectionInFace(k.p, 1, d, n), k.hit) << k.what << " " << pts.size();
      EXPECT_NEAR(d, k.d, 1e-12) << k.what << " " << pts.size();
      if (d < 1e9) {
        EXPECT_NEAR(n.z, 1.0, 1e-12) << k.what;
      }
    }
  }
  // the square's corner (2, 2) is outside the triangle
  auto tri = FaceElement(faces[0]);
  tri->InitNRZSData();
  double d = 0;
  TVector3 n;
  EXPECT_FALSE(tri->PointProjectionInFace({1.5, 1.5, 0.95}, 1, d, n));
  MaxPenetrationDepth = saved;
}

// ------------------------------------------------------------ the tree

TEST(ZSurfaceTree, FlatPlateOfTwoTriangles) {
  // 25 x 25: the root's cells are 1 x 1
  test::HandMesh h;
  h.Point(0, 0, 0.5);
  h.Point(25, 0, 0.5);
  h.Point(25, 25, 0.5);
  h.Point(0, 25, 0.5);
  h.Face({1, 2, 3});
  h.Face({1, 3, 4});
  auto go = HandImage({h});
  EXPECT_TRUE(go->NeedRecalcZSurfaces());
  go->CalculateRegularZSurfaceData();
  EXPECT_FALSE(go->NeedRecalcZSurfaces());
  const TContNRZSCell* root = go->fContNonRegularZSurfaceData->Root();
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->SubCellCount(), 25);
  EXPECT_EQ(LeafCount(*root), 625);
  for (int32_t i = 0; i < 25; ++i)
    for (int32_t j = 0; j < 25; ++j) {
      const TContNRZSCell* c = root->Cell(i, j);
      EXPECT_FALSE(c->UsesSubCells());
      EXPECT_GE(c->FaceCount(), 1);
      EXPECT_LE(c->FaceCount(), 2);
      EXPECT_EQ(c->MaximumZ(), 0.5);
      EXPECT_EQ(c->XMin(), i);
      EXPECT_EQ(c->YMax(), j + 1);
    }
  EXPECT_EQ(root->MaximumZ(), 0.5);
  // higher than the plate plus the margin: no face is asked
  double d = 0;
  std::string material;
  TVector3 n;
  EXPECT_FALSE(go->fContNonRegularZSurfaceData->GetPenetration({12.5, 12.5, 0.6}, d, 0.1, material, true, n));
  EXPECT_EQ(d, 1e10);
  EXPECT_EQ(n.z, 0.0);
  // just inside the margin the height over the plate is found
  EXPECT_FALSE(go->fContNonRegularZSurfaceData->GetPenetration({12.5, 12.5, 0.59}, d, 0.1, material, true, n));
  EXPECT_NEAR(d, 0.09, 1e-12);
  // the leaves: on a shared edge by the floor, up to the maximum depth outside, none farther
  const double m = MaxPenetrationDepth;
  EXPECT_EQ(root->FindLeaf(10, 12.5), root->Cell(10, 12));
  EXPECT_EQ(root->FindLeaf(-m, 12.5), root->Cell(0, 12));
  EXPECT_EQ(root->FindLeaf(12.5, 25 + m * 0.99), root->Cell(12, 24));
  EXPECT_EQ(root->FindLeaf(-m * 1.01, 12.5), nullptr);
  // a tree never built answers nothing
  TContNonRegularZSurfaceData none(go.get());
  EXPECT_EQ(none.GetZByXY({12.5, 12.5, 0}), 0.0);
  EXPECT_FALSE(none.GetPenetration({12.5, 12.5, 0.4}, d, 0, material, true, n));
  EXPECT_EQ(d, 1e10);
  std::string bytes;
  none.SaveRegularZToFile(bytes);
  EXPECT_TRUE(bytes.empty());
}

TEST(ZSurfaceTree, ChoosesTheShallowerOfTwoPenetrationsAndItsMaterial) {
  test::HandMesh low, high;
  for (auto* h : {&low, &high}) {
    const double z = h == &low ? 1.0 : 1.03;
    h->Face({h->Point(0, 0, z), h->Point(1, 0, z), h->Point(1, 1, z), h->Point(0, 1, z)});
  }
  auto go = HandImage({high, low});
  go->GEList[1]->fUseContactMaterial = true;
  go->GEList[1]->fContactMaterial = "Steel";
  go->CalculateRegularZSurfaceData();
  double d = 0;
  std::string material;
  TVector3 n;
  EXPECT_TRUE(go->fContNonRegularZSurfaceData->GetPenetration({0.3, 0.6, 0.98}, d, 0, material, true, n));
  EXPECT_NEAR(d, -0.02, 1e-12);
  EXPECT_EQ(material, "Steel");
  EXPECT_NEAR(go->fContNonRegularZSurfaceData->GetZByXY({0.3, 0.6, 0}, material), 1.03, 1e-12);
  EXPECT_EQ(material, "");
  // over nothing
  EXPECT_EQ(go->fContNonRegularZSurfaceData->GetZByXY({5, 5, 0}), 0.0);
}

TEST(ZSurfaceTree, HoleInTheSurfaceHasNoHeight) {
  // two squares with a gap between x = 1 and x = 2
  test::HandMesh a, b;
  a.Face({a.Point(0, 0, 1), a.Point(1, 0, 1), a.Point(1, 1, 1), a.Point(0, 1, 1)});
  b.Face({b.Point(2, 0, 1), b.Point(3, 0, 1), b.Point(3, 1, 1), b.Point(2, 1, 1)});
  auto go = HandImage({a, b});
  go->CalculateRegularZSurfaceData();
  EXPECT_EQ(go->fContNonRegularZSurfaceData->GetZByXY({1.5, 0.5, 0}), 0.0);
  EXPECT_EQ(go->fContNonRegularZSurfaceData->GetZByXY({2.5, 0.5, 0}), 1.0);
  // the empty leaves of the gap have no highest point
  const TContNRZSCell* gap = go->fContNonRegularZSurfaceData->Root()->FindLeaf(1.5, 0.5);
  ASSERT_NE(gap, nullptr);
  EXPECT_EQ(gap->FaceCount(), 0);
  EXPECT_EQ(gap->MaximumZ(), -1e10);
}

// the tree answers as a search over all faces does, at random points
void CompareWithEveryFace(TGraphicObject& go, uint32_t seed, double x0, double x1, double y0, double y1,
                          const std::function<double(double, double)>& oracleHeight) {
  go.CalculateRegularZSurfaceData();
  const TContNonRegularZSurfaceData& tree = *go.fContNonRegularZSurfaceData;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> ux(x0 - 0.1, x1 + 0.1), uy(y0 - 0.1, y1 + 0.1), depth(-0.07, 0.03);
  int32_t hits = 0, over = 0;
  for (int32_t k = 0; k < 1500; ++k) {
    const double x = ux(rng), y = uy(rng);
    const double z = BruteHeight(go, {x, y, 0});
    EXPECT_NEAR(tree.GetZByXY({x, y, 0}), z, 1e-12) << x << " " << y;
    if (oracleHeight) {
      EXPECT_NEAR(z, oracleHeight(x, y), 1e-9) << x << " " << y;
    }
    if (z == 0.0) continue;
    ++over;
    const TVector3 P{x, y, z + depth(rng)};
    const TPenetration want = BrutePenetration(go, P);
    double d = 0;
    std::string material;
    TVector3 n;
    const bool hit = tree.GetPenetration(P, d, 0.1, material, false, n);
    EXPECT_EQ(hit, want.hit) << x << " " << y << " " << P.z;
    // every face a point may sink into is asked; the height over a face
    // farther than that depth may come from another face
    if (hit || want.d <= MaxPenetrationDepth) {
      EXPECT_NEAR(d, want.d, 1e-12) << x << " " << y << " " << P.z;
    }
    if (hit) {
      ++hits;
      EXPECT_NEAR(n.x, want.n.x, 1e-12);
      EXPECT_NEAR(n.z, want.n.z, 1e-12);
    }
  }
  // the points found the surface and sank into it often enough to mean something
  EXPECT_GT(over, 500);
  EXPECT_GT(hits, 200);
}

TEST(ZSurfaceTree, TerrainAnswersAsASearchOverEveryFace) {
  const test::HandMesh terrain = Terrain(7);
  auto go = HandImage({terrain});
  CompareWithEveryFace(*go, 11, 0, 4, 0, 3, [&](double x, double y) { return TriangleMeshHeight(terrain, x, y); });
  // the stored normals came every way: the surface looks up everywhere
  const TGraphicElement& e = *go->GEList[0];
  for (int32_t f = 1; f <= e.datelem->npoly; ++f) EXPECT_GT(e.OutwardNormal(f).z, 0) << f;
  // a ramp of two large triangles high above z = 0: cells lie wholly under one face
  test::HandMesh ramp;
  ramp.Point(0, 0, 5);
  ramp.Point(10, 0, 7);
  ramp.Point(10, 10, 11);
  ramp.Point(0, 10, 9);
  ramp.Face({1, 2, 3});
  ramp.Face({1, 3, 4});
  auto rampImage = HandImage({ramp});
  CompareWithEveryFace(*rampImage, 13, 0, 10, 0, 10, [&](double x, double y) { return TriangleMeshHeight(ramp, x, y); });
}

TEST(ZSurfaceTree, GeneratedSolidsAnswerAsASearchOverEveryFace) {
  auto model = std::make_unique<TQWMBSObject>(nullptr);
  auto go = std::make_unique<TGraphicObject>(model.get());
  for (int32_t kind : {ge::BAR, ge::ELLIPSOID, ge::CYLINDER}) {
    auto e = std::make_unique<TGraphicElement>(model.get());
    e->SetGrElementType(kind);
    e->FGrObjectOwner = go.get();
    e->GetDataGraphElem(true);
    ASSERT_TRUE(e->datelem) << kind;
    go->GEList.Add(std::move(e));
  }
  double x0, y0, z0, x1, y1, z1;
  ASSERT_TRUE(go->GetGabarites(x0, y0, z0, x1, y1, z1));
  CompareWithEveryFace(*go, 23, x0, x1, y0, y1, nullptr);
}

TEST(ZSurfaceTree, SavedAndLoadedTreeIsTheSame) {
  auto go = HandImage({Terrain(3)});
  const int32_t cellsBefore = ZSurfaceCellCount;
  go->CalculateRegularZSurfaceData();
  std::string bytes;
  ASSERT_TRUE(go->SaveZSurfaceTree(bytes));
  ASSERT_FALSE(bytes.empty());

  auto copy = HandImage({Terrain(3)});
  size_t pos = 0;
  ASSERT_TRUE(copy->ReadZSurfaceTree(bytes, pos));
  EXPECT_EQ(pos, bytes.size());
  EXPECT_FALSE(copy->NeedRecalcZSurfaces());
  ExpectSameCells(*go->fContNonRegularZSurfaceData->Root(), *copy->fContNonRegularZSurfaceData->Root());
  std::string again;
  ASSERT_TRUE(copy->SaveZSurfaceTree(again));
  EXPECT_EQ(again, bytes);
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> ux(-0.1, 4.1), uy(-0.1, 3.1), uz(1.6, 2.4);
  for (int32_t k = 0; k < 500; ++k) {
    const TVector3 P{ux(rng), uy(rng), uz(rng)};
    EXPECT_EQ(copy->fContNonRegularZSurfaceData->GetZByXY(P), go->fContNonRegularZSurfaceData->GetZByXY(P));
    double d1 = 0, d2 = 0;
    std::string m1, m2;
    TVector3 n1, n2;
    EXPECT_EQ(copy->fContNonRegularZSurfaceData->GetPenetration(P, d1, 0, m1, true, n1),
              go->fContNonRegularZSurfaceData->GetPenetration(P, d2, 0, m2, true, n2));
    EXPECT_EQ(d1, d2);
  }
  // the file through its name
  test::TempDir dir{"zsurface"};
  const std::string file = dir.path + "/tree.dat";
  ASSERT_TRUE(go->fContNonRegularZSurfaceData->SaveRegularZToFile(file));
  auto third = HandImage({Terrain(3)});
  ASSERT_TRUE(third->fContNonRegularZSurfaceData->LoadRegularZFromFile(file));
  EXPECT_FALSE(third->NeedRecalcZSurfaces());
  // the cells are counted while they live
  EXPECT_GT(ZSurfaceCellCount, cellsBefore);
  go.reset();
  copy.reset();
  third.reset();
  EXPECT_EQ(ZSurfaceCellCount, cellsBefore);
}

TEST(ZSurfaceTree, BrokenBytesLeaveTheImageStale) {
  auto go = HandImage({Terrain(3)});
  go->CalculateRegularZSurfaceData();
  std::string bytes;
  ASSERT_TRUE(go->SaveZSurfaceTree(bytes));
  auto put = [](std::string& b, size_t at, int32_t v) {
    for (int k = 0; k < 4; ++k) b[at + size_t(k)] = char((uint32_t(v) >> (8 * k)) & 0xFF);
  };
  // the first leaf of the root is the first cell after the root's k and n
  std::string negative = bytes;
  ASSERT_GT(bytes.size(), 16u);
  put(negative, 8, -3);  // the first leaf's count
  struct TCase {
    const char* what;
    std::string bytes;
  } cases[] = {{"empty", ""},
               {"cut in half", bytes.substr(0, bytes.size() / 2)},
               {"cut by one byte", bytes.substr(0, bytes.size() - 1)},
               {"a negative count", negative},
               {"garbage", std::string(64, '\xFF')}};
  for (const TCase& k : cases) {
    auto fresh = HandImage({Terrain(3)});
    size_t pos = 0;
    EXPECT_FALSE(fresh->ReadZSurfaceTree(k.bytes, pos)) << k.what;
    EXPECT_TRUE(fresh->NeedRecalcZSurfaces()) << k.what;
    EXPECT_EQ(fresh->fContNonRegularZSurfaceData->Root(), nullptr) << k.what;
  }
  // a tree of a larger image names faces and elements this one lacks
  test::HandMesh small;
  small.Face({small.Point(0, 0, 1), small.Point(4, 0, 1), small.Point(4, 3, 1)});
  for (const auto& image : {std::vector<test::HandMesh>{small}, std::vector<test::HandMesh>{}}) {
    auto other = HandImage(image);
    size_t pos = 0;
    EXPECT_FALSE(other->ReadZSurfaceTree(bytes, pos));
    EXPECT_TRUE(other->NeedRecalcZSurfaces());
    EXPECT_EQ(other->fContNonRegularZSurfaceData->Root(), nullptr);
  }
  // an image without any mesh builds no tree and stays stale
  auto empty = HandImage({});
  empty->CalculateRegularZSurfaceData();
  EXPECT_TRUE(empty->NeedRecalcZSurfaces());
  EXPECT_EQ(empty->fContNonRegularZSurfaceData->Root(), nullptr);
}

// ------------------------------------------------------------ the model

class ZSurfaceModel : public ::testing::Test {
 protected:
  void SetUp() override {
    foundation::Services().MessageLog = [this](const std::string& line) { logged.push_back(line); };
  }
  void TearDown() override { foundation::Services().MessageLog = nullptr; }

  // a model "Track" with an image of a bar and an ellipsoid and a sphere contact on it
  void Build(TQWMBSObject& m) {
    m.SetName("Track");
    m.SetPath(dir.path);
    auto go = std::make_unique<TGraphicObject>(&m);
    go->SetName("Ground");
    for (int32_t kind : {ge::BAR, ge::ELLIPSOID}) {
      auto e = std::make_unique<TGraphicElement>(&m);
      e->SetGrElementType(kind);
      if (IEldRec* r = e->Inp<IEldRec>()) {
        // a coarse ellipsoid keeps the test short
        r->nm = 12;
        r->nl = 8;
      }
      e->FGrObjectOwner = go.get();
      go->GEList.Add(std::move(e));
    }
    m.GOList.Add(std::unique_ptr<TCustomGraphicObject>(go.release()));
    m.GOList.GetItem(0)->Refresh();
    test::AddBody(m, "A");
    test::AddBody(m, "B");
    TContFrc& c = test::AddLink<TContFrc>(m, m.CFrcList, "Z", m.BodyList[0], dynamic_cast<TBody*>(m.BodyList[1]));
    c.SetElementType(ckZSphere);
    auto* d = dynamic_cast<TContZSphere*>(c.CFrcData.get());
    d->Surface.SetFunctionDescription(kZFunctionPolyGO);
    d->Surface.SetPolyGOIndex(&m, 0);
  }
  bool Warns1506(TQWMBSObject& m) {
    TProblemList problems;
    m.Verify(problems, "Track", nullptr);
    const std::string text = GetResText(1506);
    return std::any_of(problems.begin(), problems.end(),
                       [&](const TProblemLine& l) { return l.Text.find(text) != std::string::npos; });
  }
  TGraphicObject& Image(TQWMBSObject& m) { return *dynamic_cast<TGraphicObject*>(m.GOList.GetItem(0)); }
  std::string File() { return dir.path + "/Track/zsurface.dat"; }

  test::TempDir dir{"zsurface_model"};
  std::vector<std::string> logged;
};

TEST_F(ZSurfaceModel, StaleTreeWarnsUntilBuiltOrRead) {
  TQWMBSObject m(nullptr);
  Build(m);
  EXPECT_EQ(m.ZSurfaceObjects(), (std::vector<int32_t>{0}));
  EXPECT_TRUE(Image(m).IsUsedAsZSurface());
  // a fresh image: its tree is to be computed
  EXPECT_TRUE(Warns1506(m));
  // saved stale: no tree file
  ASSERT_TRUE(m.SaveToFile(""));
  EXPECT_FALSE(fs::exists(File()));
  {
    TQWMBSObject r(nullptr);
    ASSERT_TRUE(r.ReadFromFile(dir.path + "/Track"));
    EXPECT_TRUE(Warns1506(r));
  }
  Image(m).CalculateRegularZSurfaceData();
  EXPECT_FALSE(Warns1506(m));
  ASSERT_TRUE(m.SaveToFile(""));
  ASSERT_TRUE(fs::exists(File()));
  std::string written = test::ReadFile(File());
  std::string expected;
  ASSERT_TRUE(Image(m).SaveZSurfaceTree(expected));
  EXPECT_EQ(written, expected);

  // opening the folder reads the tree: no warning, the same answers
  TQWMBSObject r(nullptr);
  ASSERT_TRUE(r.ReadFromFile(dir.path + "/Track"));
  EXPECT_FALSE(Image(r).NeedRecalcZSurfaces());
  EXPECT_FALSE(Warns1506(r));
  std::string reread;
  ASSERT_TRUE(Image(r).SaveZSurfaceTree(reread));
  EXPECT_EQ(reread, written);
  for (const TVector3& P : {TVector3{0.1, 0.05, 0}, TVector3{-0.2, 0.3, 0}, TVector3{0.4, -0.45, 0}})
    EXPECT_EQ(Image(r).fContNonRegularZSurfaceData->GetZByXY(P), Image(m).fContNonRegularZSurfaceData->GetZByXY(P));

  // an edit that marks the image brings the warning back (the element editor sets the flag)
  Image(r).fNeedRecalcZSurfaces = true;
  EXPECT_TRUE(Warns1506(r));
  // so does a copy taken over into the image (undo, paste): its tree indexed the old elements
  Image(r).CalculateRegularZSurfaceData();
  EXPECT_FALSE(Warns1506(r));
  TGraphicObject other(&r);
  auto bar = std::make_unique<TGraphicElement>(&r);
  bar->SetGrElementType(ge::BAR);
  bar->FGrObjectOwner = &other;
  other.GEList.Add(std::move(bar));
  Image(r).ElAssign(&other, false);
  EXPECT_TRUE(Warns1506(r));
  EXPECT_EQ(Image(r).fContNonRegularZSurfaceData->Root(), nullptr);
}

TEST_F(ZSurfaceModel, DamagedTreeFileIsComputedAgain) {
  TQWMBSObject m(nullptr);
  Build(m);
  Image(m).CalculateRegularZSurfaceData();
  ASSERT_TRUE(m.SaveToFile(""));
  const std::string good = test::ReadFile(File());
  std::string flipped = good;
  flipped[4] = '\x7F';  // the root's n becomes huge
  for (const std::string& broken : {good.substr(0, good.size() / 3), good.substr(0, 3), flipped}) {
    test::WriteFile(File(), broken);
    logged.clear();
    TQWMBSObject r(nullptr);
    r.ReadFromFile(dir.path + "/Track");
    EXPECT_TRUE(Image(r).NeedRecalcZSurfaces());
    EXPECT_EQ(Image(r).fContNonRegularZSurfaceData->Root(), nullptr);
    EXPECT_TRUE(Warns1506(r));
    EXPECT_FALSE(logged.empty());
  }
}

}  // namespace QW_UNIT
}  // namespace qw

namespace qw {
namespace QW_UNIT {

// A model refresh prepares the faces of exactly the images that bodies use
// as Z-surfaces (their x-y extents are set), also after the use moves to
// another image between two refreshes.
TEST(ZSurfaceUse, RefreshPreparesTheImagesInUse) {
  TQWMBSObject m(nullptr);
  for (int32_t i = 0; i < 4; ++i) {
    auto go = std::make_unique<TGraphicObject>(&m);
    go->SetName("Image" + std::to_string(i));
    auto e = std::make_unique<TGraphicElement>(&m);
    e->SetGrElementType(ge::BAR);
    e->FGrObjectOwner = go.get();
    go->GEList.Add(std::move(e));
    m.GOList.Add(std::unique_ptr<TCustomGraphicObject>(go.release()));
  }
  TBody& a = test::AddBody(m, "A");
  TBody& b = test::AddBody(m, "B");
  auto prepared = [&m](int32_t i) {
    auto* go = dynamic_cast<TGraphicObject*>(m.GOList.GetItem(i));
    TGraphicElement* e = go->GEList[0];
    if (!e->datelem) return false;
    for (int32_t f = 1; f <= e->datelem->npoly; ++f) {
      const DpolyRec& face = e->datelem->apoly(f);
      if (face.x_max > face.x_min || face.y_max > face.y_min) return true;
    }
    return false;
  };
  auto unprepare = [&m] {
    for (int32_t i = 0; i < m.GOList.Count(); ++i) {
      TGraphicElement* e = dynamic_cast<TGraphicObject*>(m.GOList.GetItem(i))->GEList[0];
      if (!e->datelem) continue;
      for (int32_t f = 1; f <= e->datelem->npoly; ++f) {
        DpolyRec& face = e->datelem->apoly(f);
        face.x_min = face.x_max = face.y_min = face.y_max = 0;
      }
    }
  };
  struct Case {
    int32_t a, b;  // the images bodies A and B use, -1: none
  };
  for (const Case& c : {Case{-1, -1}, Case{1, -1}, Case{1, 3}, Case{-1, 0}, Case{2, 2}, Case{3, -1}}) {
    a.SetContactGOType(c.a >= 0 ? cmZSurface : cmPolyhedron);
    a.SetContactGOIndex(c.a);
    b.SetContactGOType(c.b >= 0 ? cmZSurface : cmPolyhedron);
    b.SetContactGOIndex(c.b);
    unprepare();
    m.Refresh(true);
    for (int32_t i = 0; i < m.GOList.Count(); ++i) {
      const bool used = i == c.a || i == c.b;
      EXPECT_EQ(prepared(i), used) << c.a << " " << c.b << " image " << i;
      EXPECT_EQ(dynamic_cast<TGraphicObject*>(m.GOList.GetItem(i))->IsUsedAsZSurface(), used);
    }
  }
}

}  // namespace QW_UNIT
}  // namespace qw

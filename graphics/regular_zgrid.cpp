/*
 * Turns the faces of an element's mesh into a height map over x and y and answers height and slope
 * queries from it. BuildRegularZGrid collects the faces that are not vertical, takes the
 * resolution from their smallest edge extents along each axis and keeps the highest face height at
 * each node. TContRegularZSurfaceData holds such a grid and can also be filled by a copy or from
 * saved bytes. Height reads the grid alone, so a changed mesh shows up only after the grid is
 * built again. RegularZSurfaceHeight skips elements without grid data, so the grids have to exist
 * before the image is queried.
 */
#include "graphics/regular_zgrid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "foundation/vector3.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "graphics/kinds/kind_record.h"

namespace qw {

namespace {

// These limits count cells along one axis; a built grid has one node more, so 51 to 501 nodes. The
// loader accepts at most 501 for the same reason.
constexpr int32_t kGridMinNodes = 50;
constexpr int32_t kGridMaxNodes = 500;

// (x, y) inside or on the boundary of the convex polygon p (x-y projection);
// points within a rounding of an edge count as on it
bool GridPointInFace(const std::vector<TVector3>& p, double x, double y, double tolerance) {
  // The shoelace sum is twice the signed area, so its sign tells the winding. Multiplying each
  // cross product by that sign makes the inner side positive for clockwise and counter-clockwise
  // faces alike.
  const size_t n = p.size();
  double turn = 0.0;
  for (size_t a = 0; a < n; ++a) {
    const TVector3 &u = p[a], &v = p[(a + 1) % n];
    turn += u.x * v.y - v.x * u.y;
  }
  const double sign = turn > 0 ? 1.0 : -1.0;
  for (size_t a = 0; a < n; ++a) {
    const TVector3 &u = p[a], &v = p[(a + 1) % n];
    const double ex = v.x - u.x, ey = v.y - u.y;
    const double cross = sign * (ex * (y - u.y) - ey * (x - u.x));
    // The cross product is the distance from the edge times the edge length, so the tolerance is
    // scaled by the edge's size as well. An edge of zero length gives 0 on both sides and rejects
    // nothing.
    if (cross < -tolerance * (std::fabs(ex) + std::fabs(ey))) return false;
  }
  return true;
}

// the first three vertices that span a plane over the x-y projection, from
// the first vertex on; false for a face that is a line seen from above
bool GridFacePlane(const std::vector<TVector3>& p, TZGridPoint T[3]) {
  for (size_t k = 1; k + 1 < p.size(); ++k) {
    const double det = (p[k].x - p[0].x) * (p[k + 1].y - p[0].y) - (p[k + 1].x - p[0].x) * (p[k].y - p[0].y);
    // This is the same determinant TriangleZ divides by, so a triple accepted here cannot cause a
    // division by zero there. Collinear leading vertices are passed over until a triple with area
    // turns up.
    if (det != 0.0) {
      T[0] = {p[0].x, p[0].y, p[0].z};
      T[1] = {p[k].x, p[k].y, p[k].z};
      T[2] = {p[k + 1].x, p[k + 1].y, p[k + 1].z};
      return true;
    }
  }
  return false;
}

bool GridKindSampled(int32_t kind) {
  return kind == ge::POLYGON || kind == ge::BAR || kind == ge::ELLIPSOID || kind == ge::CYLINDER ||
         kind == ge::ZPARAMETRICAL || kind == ge::ASC;
}

// The bytes are taken by shifts, lowest first, so the stored order does not depend on the
// machine's own byte order.
void PutDouble(std::string& b, double v) {
  uint64_t u;
  std::memcpy(&u, &v, 8);
  for (int k = 0; k < 8; ++k) b.push_back(char((u >> (8 * k)) & 0xff));
}
void PutInt(std::string& b, int32_t v) {
  const uint32_t u = uint32_t(v);
  for (int k = 0; k < 4; ++k) b.push_back(char((u >> (8 * k)) & 0xff));
}
void PutSingle(std::string& b, float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  for (int k = 0; k < 4; ++k) b.push_back(char((u >> (8 * k)) & 0xff));
}
// Does no range check: the caller must make sure that n bytes exist from at on. The cast to
// uint8_t keeps a negative char from spreading its sign into the higher bytes.
uint64_t GetBytes(const std::string& b, size_t at, int n) {
  uint64_t u = 0;
  for (int k = 0; k < n; ++k) u |= uint64_t(uint8_t(b[at + size_t(k)])) << (8 * k);
  return u;
}

}  // namespace

// ---------------------------------------------------------------- the grid object

void TContRegularZSurfaceData::Assign(const TContRegularZSurfaceData& source) {
  fXStep = source.fXStep;
  fYStep = source.fYStep;
  fXMin = source.fXMin;
  fXMax = source.fXMax;
  fYMin = source.fYMin;
  fYMax = source.fYMax;
  fDeltaX = source.fDeltaX;
  fDeltaY = source.fDeltaY;
  if (!source.fRegularZ.empty()) fRegularZ = source.fRegularZ;
  fCalculated = source.fCalculated;
}

void TContRegularZSurfaceData::SaveRegularZToFile(std::string& bytes) const {
  for (double v : {fXStep, fYStep, fXMin, fXMax, fYMin, fYMax, fDeltaX, fDeltaY}) PutDouble(bytes, v);
  const int32_t rows = RowCount();
  PutInt(bytes, rows);
  if (rows <= 0) return;
  PutInt(bytes, ColCount());
  for (const auto& row : fRegularZ)
    for (float v : row) PutSingle(bytes, v);
}

bool TContRegularZSurfaceData::LoadRegularZFromFile(const std::string& bytes, size_t& pos) {
  // 68 is eight doubles of 8 bytes plus the 4-byte row count. The test of pos comes first because
  // the unsigned subtraction would wrap if pos lay past the end.
  if (pos > bytes.size() || bytes.size() - pos < 68) return false;
  double d[8];
  size_t at = pos;
  for (double& v : d) {
    const uint64_t u = GetBytes(bytes, at, 8);
    std::memcpy(&v, &u, 8);
    at += 8;
  }
  const int32_t rows = int32_t(uint32_t(GetBytes(bytes, at, 4)));
  at += 4;
  int32_t cols = 0;
  // a grid without rows is written without its column count
  if (rows > 0) {
    if (bytes.size() - at < 4) return false;
    cols = int32_t(uint32_t(GetBytes(bytes, at, 4)));
    at += 4;
  }
  // The counts are checked before they are multiplied, so the heights take at most 501 * 501 * 4 =
  // 1004004 bytes and a damaged count cannot ask for a huge allocation.
  if (rows < 0 || rows > kGridMaxNodes + 1 || cols < 0 || cols > kGridMaxNodes + 1) return false;
  const size_t need = size_t(rows) * size_t(cols) * 4;
  if (bytes.size() - at < need) return false;
  // Members are written only from here on, after the last check that can fail; this is what keeps
  // the old grid intact on a false return.
  fXStep = d[0];
  fYStep = d[1];
  fXMin = d[2];
  fXMax = d[3];
  fYMin = d[4];
  fYMax = d[5];
  fDeltaX = d[6];
  fDeltaY = d[7];
  fRegularZ.assign(size_t(rows), std::vector<float>(size_t(cols)));
  for (auto& row : fRegularZ)
    for (float& v : row) {
      const uint32_t u = uint32_t(GetBytes(bytes, at, 4));
      std::memcpy(&v, &u, 4);
      at += 4;
    }
  fCalculated = true;
  // pos moves past the grid only on success, so the caller can go on reading whatever follows.
  pos = at;
  return true;
}

bool TContRegularZSurfaceData::Height(double x, double y, double& z, double& zx, double& zy) const {
  z = kRegularZEmpty;
  zx = zy = 0.0;
  const int32_t nx = RowCount(), ny = ColCount();
  // A cell needs two nodes each way. An empty grid ends here too, with a row count of 0 and a
  // column count of -1.
  if (nx < 2 || ny < 2) return false;
  // The strict comparison also guarantees positive extents for the divisions below, and the
  // negated form turns away NaN coordinates.
  if (!(fXMin < x && x < fXMax && fYMin < y && y < fYMax)) return false;
  // the cell under the point
  const int32_t i = std::min(int32_t(std::floor(std::fabs(x - fXMin) / (fXMax - fXMin) * (nx - 1))), nx - 2);
  // With 51 nodes over 0..10, y = 3.3 gives 3.3 / 10 * 50 = 16.5, so cell 16, from 3.2 to 3.4. The
  // limit ny - 2 keeps node j + 1 inside the row if rounding reaches the last node.
  const int32_t j = std::min(int32_t(std::floor(std::fabs(y - fYMin) / (fYMax - fYMin) * (ny - 1))), ny - 2);
  const double hx = (fXMax - fXMin) / (nx - 1), hy = (fYMax - fYMin) / (ny - 1);
  const double x0 = fXMin + i * hx, y0 = fYMin + j * hy;
  const auto& r0 = fRegularZ[size_t(i)];
  const auto& r1 = fRegularZ[size_t(i + 1)];
  const TZGridPoint D{x0, y0, r0[size_t(j)]}, B{x0 + hx, y0, r1[size_t(j)]};
  const TZGridPoint A{x0, y0 + hy, r0[size_t(j + 1)]}, C{x0 + hx, y0 + hy, r1[size_t(j + 1)]};
  // A corner that no face covers enters with kRegularZEmpty and pulls the height of the whole cell
  // far down.
  z = BilinearZ(D, C, B, A, y, x);
  // the slopes of the same bilinear patch
  const double u = (x - x0) / hx, w = (y - y0) / hy;
  // Each slope is the height difference along two opposite cell edges, blended by the position
  // across them and divided by the cell size.
  zx = ((1 - w) * (B.z - D.z) + w * (C.z - A.z)) / hx;
  zy = ((1 - u) * (A.z - D.z) + u * (C.z - B.z)) / hy;
  return true;
}

// ---------------------------------------------------------------- building

double TriangleZ(const TZGridPoint T[3], double y, double x) {
  // Solves for the weights s and t of the two edges leaving T[0] by Cramer's rule; the points must
  // not be collinear in x-y. For (0,0,1), (2,0,3), (0,2,5) at x = y = 1 both weights are 0.5 and
  // the height is 1 + 1 + 2 = 4. Note that y comes before x in the parameters.
  const double a = T[1].x - T[0].x, b = T[2].y - T[0].y, c = T[2].x - T[0].x, d = T[1].y - T[0].y;
  const double det = a * b - c * d;
  const double s = ((x - T[0].x) * b - c * (y - T[0].y)) / det;
  const double t = (a * (y - T[0].y) - (x - T[0].x) * d) / det;
  return T[0].z + (T[1].z - T[0].z) * s + (T[2].z - T[0].z) * t;
}

double BilinearZ(const TZGridPoint& D, const TZGridPoint& C, const TZGridPoint& B, const TZGridPoint& A, double y,
                 double x) {
  // A cell without width or depth takes the weight 0 instead of dividing by zero, which selects
  // the side of D.
  const double u = B.x == D.x ? 0.0 : (x - D.x) / (B.x - D.x);
  const double w = A.y == D.y ? 0.0 : (y - D.y) / (A.y - D.y);
  const double left = (1 - w) * D.z + w * A.z;
  const double right = (1 - w) * B.z + w * C.z;
  return (1 - u) * left + u * right;
}

bool SegmentCrossesRectangle(double xMin, double xMax, double yMax, double yMin, double xa, double ya, double xb,
                             double yb) {
  const bool a[4] = {xa > xMax, xa < xMin, ya > yMax, ya < yMin};
  const bool b[4] = {xb > xMax, xb < xMin, yb > yMax, yb < yMin};
  // An end that is beyond none of the four sides lies in the rectangle or on its border, which
  // settles the question at once.
  if (!(a[0] || a[1] || a[2] || a[3]) || !(b[0] || b[1] || b[2] || b[3])) return true;
  for (int k = 0; k < 4; ++k)
    if (a[k] && b[k]) return false;
  // k is the change of x per unit of y. A horizontal segment keeps the huge value, so the
  // divisions by k below add practically nothing and y stays at yb.
  double k = 1e100;
  if (ya != yb) {
    k = (xa - xb) / (ya - yb);
    if (yb <= yMin || ya <= yMin) {
      const double x = (yMin - yb) * k + xb;
      if (xMin < x && x < xMax) return true;
    }
    if (yMax <= yb || yMax <= ya) {
      const double x = (yMax - yb) * k + xb;
      if (xMin < x && x < xMax) return true;
    }
  }
  // A vertical segment has been decided by the two tests above; going on would divide by zero.
  if (k == 0) return false;
  if (xMax <= xb || xMax <= xa) {
    const double y = (xMax - xb) / k + yb;
    if (yMin < y && y < yMax) return true;
  }
  if (xb <= xMin || xa <= xMin) {
    const double y = (xMin - xb) / k + yb;
    if (yMin < y && y < yMax) return true;
  }
  return false;
}

void BuildRegularZGrid(const TGraphicElement& Element, double& XStep, double& YStep, double& DeltaX, double& DeltaY,
                       double& XMin, double& XMax, double& YMin, double& YMax, std::vector<std::vector<float>>& Grid,
                       double S) {
  XStep = YStep = 1e6;
  XMin = YMin = 1e6;
  XMax = YMax = -1e6;
  // Other kinds leave with Grid untouched and with the start values in the steps and ranges, where
  // the minimum is above the maximum.
  if (!GridKindSampled(Element.GetGrElementType())) return;
  const DsplRec* mesh = Element.datelem.get();
  const int32_t faces = mesh ? std::min(std::max(mesh->npoly, 0), mesh->apoly.Count()) : 0;
  // the faces that face up or down, scaled, with their boxes
  struct TGridFace {
    std::vector<TVector3> p;
    double x0, x1, y0, y1;
  };
  std::vector<TGridFace> used;
  for (int32_t f = 1; f <= faces; ++f) {
    // Nearly vertical faces have no usable height over x-y. The sign of the normal is ignored, so
    // faces pointing down are sampled as well.
    if (!(std::fabs(Element.GetNormalToFace(f).z) > 0.001)) continue;
    TGridFace g;
    g.p = ZsFacePoints(*mesh, f);
    if (g.p.size() < 3) continue;
    for (TVector3& v : g.p) v = {v.x * S, v.y * S, v.z * S};
    g.x0 = g.x1 = g.p[0].x;
    g.y0 = g.y1 = g.p[0].y;
    for (size_t k = 0; k < g.p.size(); ++k) {
      const TVector3 &u = g.p[k], &v = g.p[(k + 1) % g.p.size()];
      g.x0 = std::min(g.x0, u.x);
      g.x1 = std::max(g.x1, u.x);
      g.y0 = std::min(g.y0, u.y);
      g.y1 = std::max(g.y1, u.y);
      const double dx = std::fabs(v.x - u.x), dy = std::fabs(v.y - u.y);
      // Extents of zero are left out, since an edge parallel to an axis would otherwise force a
      // step of 0.
      if (dx > 0 && dx < XStep) XStep = dx;
      if (dy > 0 && dy < YStep) YStep = dy;
    }
    XMin = std::min(XMin, g.x0);
    XMax = std::max(XMax, g.x1);
    YMin = std::min(YMin, g.y0);
    YMax = std::max(YMax, g.y1);
    used.push_back(std::move(g));
  }
  if (used.empty()) {
    // Without a usable face the result is still a valid grid: one cell over -1..1 whose four nodes
    // are empty.
    XMin = YMin = -1;
    XMax = YMax = 1;
    DeltaX = DeltaY = 2;
    XStep = YStep = 2;
    Grid.assign(2, std::vector<float>(2, float(kRegularZEmpty)));
    return;
  }
  DeltaX = XMax - XMin;
  DeltaY = YMax - YMin;
  // Rounds to a number of cells and limits it: an extent of 10 with a step of 0.04 gives 250, a
  // step of 3 gives 50 and a step of 0.001 gives 500.
  auto count = [](double n) {
    const double r = std::nearbyint(n);
    return r <= kGridMinNodes ? kGridMinNodes : r >= kGridMaxNodes ? kGridMaxNodes : int32_t(r);
  };
  const int32_t nx = count(DeltaX / XStep), ny = count(DeltaY / YStep);
  // The step is recomputed from the limited count so that the last node falls on the maximum of
  // the range.
  XStep = DeltaX / nx;
  YStep = DeltaY / ny;
  Grid.assign(size_t(nx + 1), std::vector<float>(size_t(ny + 1), float(kRegularZEmpty)));
  std::vector<double> best(size_t(nx + 1) * size_t(ny + 1), kRegularZEmpty);
  const double tolerance = 1e-12 * std::max({DeltaX, DeltaY, 1.0});
  // every face visits only the nodes of its own box
  for (const TGridFace& g : used) {
    TZGridPoint T[3];
    if (!GridFacePlane(g.p, T)) continue;
    // Rounding outwards keeps nodes on the border of the box. With 100 cells over 0..10, a face
    // from 2.03 to 2.48 visits nodes 20 to 25; the clamp keeps rounding from leaving the grid.
    const int32_t i0 = std::clamp(int32_t(std::floor(nx * (g.x0 - XMin) / DeltaX)), 0, nx);
    const int32_t i1 = std::clamp(int32_t(std::ceil(nx * (g.x1 - XMin) / DeltaX)), 0, nx);
    const int32_t j0 = std::clamp(int32_t(std::floor(ny * (g.y0 - YMin) / DeltaY)), 0, ny);
    const int32_t j1 = std::clamp(int32_t(std::ceil(ny * (g.y1 - YMin) / DeltaY)), 0, ny);
    for (int32_t i = i0; i <= i1; ++i) {
      const double x = XMin + i * XStep;
      for (int32_t j = j0; j <= j1; ++j) {
        const double y = YMin + j * YStep;
        if (!GridPointInFace(g.p, x, y, tolerance)) continue;
        double& node = best[size_t(i) * size_t(ny + 1) + size_t(j)];
        // Where faces overlap in x-y the highest one wins, whatever their order, so the underside
        // of a solid does not replace its top.
        node = std::max(node, TriangleZ(T, y, x));
      }
    }
  }
  for (int32_t i = 0; i <= nx; ++i)
    for (int32_t j = 0; j <= ny; ++j) Grid[size_t(i)][size_t(j)] = float(best[size_t(i) * size_t(ny + 1) + size_t(j)]);
}

// ---------------------------------------------------------------- the image

void CalculateRegularZGrids(TGraphicObject& image) {
  for (TGraphicElement* e : image.GEList) {
    if (!e) continue;
    // The mesh has to exist first, because sampling reads its faces.
    if (!e->datelem) e->GetDataGraphElem(true);
    e->CalculateRegularZSurfaceData();
  }
}

bool RegularZSurfaceHeight(const TGraphicObject& image, double x, double y, double& z, double& zx, double& zy) {
  z = kRegularZEmpty;
  zx = zy = 0.0;
  bool found = false;
  for (const TGraphicElement* e : image.GEList) {
    if (!e || !e->fContRegularZSurfaceData) continue;
    double h, hx, hy;
    if (!e->fContRegularZSurfaceData->Height(x, y, h, hx, hy)) continue;
    // Height and slopes are taken together from the same element; at equal heights the earlier
    // element in the list stays.
    if (!found || h > z) {
      z = h;
      zx = hx;
      zy = hy;
      found = true;
    }
  }
  return found;
}

}  // namespace qw

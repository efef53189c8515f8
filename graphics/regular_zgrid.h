#pragma once
// The regular grid of heights of a graphic element used as a Z-surface: the
// element's upward faces sampled once at the nodes of a regular x-y grid
// (at most 501 x 501), answered afterwards by bilinear interpolation inside
// the cell under the point. Heights are in the image's frame, with the mesh
// scaled by the model's object size.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qw {

class TGraphicElement;
class TGraphicObject;
struct DsplRec;
struct TVector3;

// the vertices of face f of a mesh in entry order (the outline of a face of
// several contours); entries that name no vertex are left out, and a face
// out of range has none
std::vector<TVector3> ZsFacePoints(const DsplRec& mesh, int32_t f);

// the value of a node that no face covers
constexpr double kRegularZEmpty = -1e10;

class TContRegularZSurfaceData {
 public:
  bool fCalculated = false;
  int32_t fRowCount = -1, fColCount = -1;  // kept at -1: the counts come from the grid
  double fXStep = 0.0, fYStep = 0.0;
  double fXMin = 0.0, fXMax = 0.0, fYMin = 0.0, fYMax = 0.0;
  double fDeltaX = 0.0, fDeltaY = 0.0;
  std::vector<std::vector<float>> fRegularZ;  // row i along x, column j along y

  int32_t RowCount() const { return int32_t(fRegularZ.size()); }
  int32_t ColCount() const { return fRegularZ.empty() ? -1 : int32_t(fRegularZ.front().size()); }
  void Clear() { fRegularZ.clear(); }
  // the steps, ranges and extents always; the heights only from a source with rows
  void Assign(const TContRegularZSurfaceData& source);
  // the binary form, little-endian: eight doubles, the row count, the column
  // count (only with rows), the rows of singles
  void SaveRegularZToFile(std::string& bytes) const;
  // false, the grid unchanged, for bytes too short or counts out of range
  bool LoadRegularZFromFile(const std::string& bytes, size_t& pos);

  // the height under (x, y) and its slopes; false when the point is not
  // strictly inside the grid's range
  bool Height(double x, double y, double& z, double& zx, double& zy) const;
};

struct TZGridPoint {
  double x = 0.0, y = 0.0, z = 0.0;
};

// samples the element's mesh, every vertex scaled by S, into Grid
void BuildRegularZGrid(const TGraphicElement& Element, double& XStep, double& YStep, double& DeltaX, double& DeltaY,
                       double& XMin, double& XMax, double& YMin, double& YMax, std::vector<std::vector<float>>& Grid,
                       double S);
// the height at (x, y) of the plane through the three points
double TriangleZ(const TZGridPoint T[3], double y, double x);
// bilinear height in the cell D (x0, y0), B (x1, y0), A (x0, y1), C (x1, y1)
double BilinearZ(const TZGridPoint& D, const TZGridPoint& C, const TZGridPoint& B, const TZGridPoint& A, double y,
                 double x);
// the segment (xa, ya)-(xb, yb) touches the axis-parallel rectangle
bool SegmentCrossesRectangle(double xMin, double xMax, double yMax, double yMin, double xa, double ya, double xb,
                             double yb);

// the highest grid height over (x, y) of all elements of the image, with its
// slopes; false (z = -1e10, slopes 0) where no element's grid covers the point
bool RegularZSurfaceHeight(const TGraphicObject& image, double x, double y, double& z, double& zx, double& zy);
// computes the grid of every element of the image
void CalculateRegularZGrids(TGraphicObject& image);

}  // namespace qw

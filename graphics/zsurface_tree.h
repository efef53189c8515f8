#pragma once
// The search tree of an image used as a polyhedral Z-surface: the image's x-y
// extent cut into 25 x 25 cells, crowded cells cut again, down to leaves that
// list a few (element, face) pairs. A height or penetration query descends to
// the one leaf under the point and tests only its faces. Points are given in
// the image's own frame, the frame of its elements' meshes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/vector3.h"

namespace qw {

class TGraphicObject;
class TGraphicElement;
struct DpolyRec;
struct TZSurfaceCell;
class TContNonRegularZSurfaceData;

class TContNRZSCell {
 public:
  TContNRZSCell(TContNonRegularZSurfaceData* tree, double xMin, double xMax, double yMin, double yMax,
                TContNRZSCell* parent);
  ~TContNRZSCell();
  TContNRZSCell(const TContNRZSCell&) = delete;
  TContNRZSCell& operator=(const TContNRZSCell&) = delete;

  TContNRZSCell* Parent() const { return fParent; }
  TContNonRegularZSurfaceData* Owner() const { return fOwner; }
  double XMin() const { return fXMin; }
  double XMax() const { return fXMax; }
  double YMin() const { return fYMin; }
  double YMax() const { return fYMax; }
  double DeltaX() const { return fDeltaX; }
  double DeltaY() const { return fDeltaY; }
  double XStep() const { return fXStep; }
  double YStep() const { return fYStep; }
  int32_t Tag() const { return fTag; }
  double MaximumZ() const { return fMaximumZ; }
  const std::vector<int32_t>& GEIndices() const { return fGEIndices; }
  const std::vector<int32_t>& FaceIndices() const { return fFaceIndices; }

  int32_t SubCellCount() const { return fN; }
  // the matrix becomes n x n (empty), the steps follow
  void SetSubCellCount(int32_t n);
  bool UsesSubCells() const { return fN > 0; }
  int32_t FaceCount() const { return int32_t(fGEIndices.size()); }
  // sub-cell [i][j], i along x, j along y, 0-based
  TContNRZSCell* Cell(int32_t i, int32_t j) const;
  // the face record of pair i; null when the image no longer has it
  const DpolyRec* GetFace(int32_t i) const;

  // collects this cell's faces and divides it while it is crowded
  void Init();
  bool GetPenetration(const TVector3& P, double& d, double margin, std::string& material, bool wantMaterial,
                      TVector3& normal) const;
  double GetZByXY(const TVector3& P) const;
  double GetZByXY(const TVector3& P, std::string& material) const;
  // the highest face point of the cell and its sub-cells
  void CalcMaximumZ();
  // the leaf that holds (x, y); null farther than MaxPenetrationDepth off the cell
  const TContNRZSCell* FindLeaf(double x, double y) const;
  // the leaves that meet the rectangle, in the order of the sub-cells
  void CollectLeaves(double xMin, double xMax, double yMin, double yMax,
                     std::vector<const TContNRZSCell*>& leaves) const;
  // appends the cell (depth first) in the file form of "zsurface.dat"
  void SaveRegularZToFile(std::string& bytes) const;
  // takes the counts and pairs of a cell read from the file, with its sub-cells
  void LoadRegularZFromFile(const TZSurfaceCell& cell);

 private:
  void Divide(int32_t n);
  // the penetration rules over the faces of the leaves, each face once, in
  // the order of the elements and their faces
  bool PenetrationOver(const std::vector<const TContNRZSCell*>& leaves, const TVector3& P, double& d,
                       std::string& material, bool wantMaterial, TVector3& normal) const;
  TGraphicElement* Element(int32_t e) const;

  TContNRZSCell* fParent;
  std::vector<std::unique_ptr<TContNRZSCell>> fCells;  // n x n, [i][j] at i * n + j
  int32_t fN = 0;
  double fXStep = 0.0, fYStep = 0.0;
  double fXMin, fXMax, fYMin, fYMax;
  double fDeltaX, fDeltaY;
  TContNonRegularZSurfaceData* fOwner;
  int32_t fTag;
  double fMaximumZ = 1e10;
  std::vector<int32_t> fGEIndices;   // element of each face, 0-based in the image's list
  std::vector<int32_t> fFaceIndices;  // face number of each face, 1-based in that element's mesh
};

class TContNonRegularZSurfaceData {
 public:
  explicit TContNonRegularZSurfaceData(TGraphicObject* owner);
  ~TContNonRegularZSurfaceData();
  TContNonRegularZSurfaceData(const TContNonRegularZSurfaceData&) = delete;
  TContNonRegularZSurfaceData& operator=(const TContNonRegularZSurfaceData&) = delete;

  bool fCalculated = false;

  TGraphicObject* Owner() const { return fOwner; }
  const TContNRZSCell* Root() const { return fRoot.get(); }
  bool Calculated() const { return fCalculated; }
  void Clear();

  // builds the tree over the image's extent and marks the image up to date;
  // an image without a mesh keeps no tree and stays marked stale
  void Init();
  bool GetPenetration(const TVector3& P, double& d, double margin, std::string& material, bool wantMaterial,
                      TVector3& normal) const;
  double GetZByXY(const TVector3& P) const;
  double GetZByXY(const TVector3& P, std::string& material) const;

  // appends the tree in the file form (nothing without a tree)
  void SaveRegularZToFile(std::string& bytes) const;
  // reads one tree at pos for this image: false, the tree unchanged and the
  // image still stale, for bytes that hold no tree or a tree that names
  // elements or faces the image does not have
  bool LoadRegularZFromFile(const std::string& bytes, size_t& pos);
  bool SaveRegularZToFile(const std::string& fileName) const;
  bool LoadRegularZFromFile(const std::string& fileName);

 private:
  TGraphicObject* fOwner;
  std::unique_ptr<TContNRZSCell> fRoot;
};

}  // namespace qw

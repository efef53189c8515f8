#pragma once
// Graphic objects (images) of a model: named lists of graphic elements placed
// by a symbolic position in the frame of whatever shows them; their mass
// properties, extents, picking points and file forms. And the scene grid, the
// drop target that stands for the base body.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/oo_list.h"
#include "foundation/vector3.h"
#include "graphics/graphic_element.h"
#include "model/graphic_object_base.h"

namespace qw {

class TContNonRegularZSurfaceData;

class TGraphicObject : public TCustomGraphicObject {
 public:
  const char* ComponentFileExt() const override { return "img"; }
  explicit TGraphicObject(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TGraphicObject() override;

  bool FWired = false;
  std::string fGOLength = "1", fStretchTop = "1", fStretchBottom = "0";
  bool fNeedRecalcZSurfaces = true;
  bool fUseContactMaterial = false;
  std::string fContactMaterial;
  TOOList<TGraphicElement> GEList;
  int32_t IndexInList = -1;
  bool Visible = true;
  bool goNewPosType = true;
  std::unique_ptr<TSymbolicPosition> sPosition;
  bool goForBiLink = false;
  double nGoLength = 1.0, nStretchTop = 1.0, nStretchBottom = 0.0;
  std::string fPartFileName;  // "filename"
  bool IncludedInFullView = true;
  // the search tree of the image used as a polyhedral Z-surface; owned
  std::unique_ptr<TContNonRegularZSurfaceData> fContNonRegularZSurfaceData;

  const TVector3& goPosition() const;
  const TMatrix3& goOrientation() const;
  int32_t goAxesCount() const;
  int32_t VertexCount() const;
  double GabariteSize() const;
  // graphic object: further declarations below this line

  // ---- properties ----
  const std::string& GetGoLength() const { return fGOLength; }
  const std::string& GetStretchTop() const { return fStretchTop; }
  const std::string& GetStretchBottom() const { return fStretchBottom; }
  // the text is stored and evaluated at once
  void SetGoLength(const std::string& text);
  void SetStretchTop(const std::string& text);
  void SetStretchBottom(const std::string& text);
  bool GetWired() const { return FWired; }
  void SetWired(bool value);
  // every element is marked modified: its mesh is rebuilt at the next regeneration
  void SetForcedModified();
  bool CanAutoCalcInertia() const;
  bool CanBeShapeOfPlate() const;
  bool IsSuitableForContact() const { return false; }
  bool GetNeedRecalcZSurfaces() const { return fNeedRecalcZSurfaces; }
  bool GetUseContactMaterial() const { return fUseContactMaterial; }

  // ---- reading and saving ----
  TReadWriteElement* AddClassVariable(std::unique_ptr<TReadWriteElement>& child) override;
  int32_t ReadClassParameters(TReadUtil& reader, std::string& command) override;
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  // a block text beginning with "with"; any other text is not read here
  // (false, nothing changed, a message says so)
  bool ReadFromFile(const std::string& path) override;
  void OnStartRead(TReadUtil& reader) override;
  // atomic; a failure is reported with code 47 and the file name
  bool SaveToFile(const std::string& path) override;

  // ---- element protocol ----
  void SetElOwner(TQWCustomObject* model) override;
  void ElAssign(TBasicElement* source, bool copyHandle) override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  void Scan(const TScanProc& callback, TScanRecord* data) override;
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;
  void Draw() override {}
  void Refresh() override;
  void RefreshPosition();

  // ---- geometry and mass ----
  // the nearest offered point q, placed; (1e20, 1e20, 1e20) placed when none
  void GetNearestPoint(const TVector3& p, TVector3& q);
  TVector3 GetNearestPoint(const TVector3& p) override;
  void CalcInertia(double& m, TVector3& c, TMatrix3& J) override;
  void CalcGabarites(TVector3& minCorner, TVector3& maxCorner) override;
  // false when no element has a mesh
  bool GetGabarites(double& xmin, double& ymin, double& zmin, double& xmax, double& ymax, double& zmax);
  // vertex n (1-based) over the elements VertexCount counts, placed; zero beyond the last
  TVector3 GetVertex(int32_t n) const;
  bool IsUsedAsZSurface();
  // every element prepares its faces for the Z-surface search
  void InitNRZSData();
  // builds the search tree (the image is then up to date)
  void CalculateRegularZSurfaceData();

  // ---- references to other images (elements of kind GO) ----
  // Handle + (i + 1) * 1000000 for every element i referring to index
  void GetGOReferenceHandle(int32_t index, std::vector<int32_t>& handles);
  // element i becomes a GO element referring to index
  void RestoreGoGe(int32_t index, int32_t i);
  // references to the deleted index become -1, greater ones drop by one
  void RemoveGOReference(int32_t deletedIndex);
  void SetMaterial(TColor cDiffuse, TColor cSpecular, TColor cEmissive, TColor cAmbient, int32_t cShininess,
                   int32_t cTransparency);
  // new elements drawing the image in the showing body's frame, inclusions
  // resolved; the caller owns them
  std::vector<std::unique_ptr<TGraphicElement>> GetCopyIncuded();
  // adds the images this one includes (recursively), ordered by model index
  void GetRecursiveList(std::vector<TGraphicObject*>& list);
  // the image and every image it includes, references counted from the first
  void SaveRecursive(std::vector<std::string>& lines);
  // the wheel-profile files name.wpf and name.img of an image of one
  // imported surface; the image is not changed
  bool SaveAsWheelProfile(const std::string& fileName);

  // ---- what the model core asks of an image ----
  int32_t ElementCount() const override { return GEList.Count(); }
  TBasicElement* GetGraphicElement(int32_t i) override;
  bool GetEllipsoid(int32_t i, double& radius, TVector3& centre) override;
  int32_t GraphicElementKind(int32_t i) const override;
  std::string GraphicElementFunction(int32_t i) const override;
  bool NeedRecalcZSurfaces() const override { return fNeedRecalcZSurfaces; }
  void PrepareZSurface() override;
  bool ZSurfaceGridHeight(double x, double y, double& z, double& zx, double& zy) const override;
  bool ZSurfacePenetration(const TVector3& P, double& d, TVector3& normal, std::string& material) const override;
  // false (nothing written) while the tree is missing or stale
  bool SaveZSurfaceTree(std::string& bytes) override;
  bool ReadZSurfaceTree(const std::string& bytes, size_t& pos) override;
  void SaveGOVertex(std::vector<std::string>& lines) override;
  std::string PartFileName() const override { return fPartFileName; }
  void ApplyTransformationToASC(const TVector3& shift, const TMatrix3& matrix) override;
  double ImageSize() override { return GabariteSize(); }
  void ForEachGOReference(const std::function<void(int32_t position, int32_t& index)>& fn) override;
  // rotations read with the older keys take the newer order (first and third exchanged)
  void ConvertOlderRotations();

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;
};

// the scene grid
class TGrid {
 public:
  int32_t fStdGrid = 0;
  TVector3 Point{0.0, 0.0, 0.0};
  TMatrix3 Orientation{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  TVector3 Normal{0.0, 0.0, 1.0};
  bool Intersect = false;
  TVector3 GridPoint{0.0, 0.0, 0.0};

  int32_t GetStdGrid() const { return fStdGrid; }
  void SetStdGrid(int32_t k);
};

// the image of a model curve through points of the model frame: one polyline
// element for radius 0, a cylinder of that radius along each chord otherwise;
// made when image is null, rebuilt in place otherwise (an image of another
// class is replaced); fewer than two points leave it without elements
void BuildCurveImage(TQWCustomObject& model, std::unique_ptr<TCustomGraphicObject>& image,
                     const std::vector<TVector3>& points, double radius);

// installs the "go" class of the model text, the recolouring of arrow
// images and the process-wide arrow images; call once before the first model
void InitGraphics();
void DoneGraphics();

}  // namespace qw

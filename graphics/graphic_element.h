#pragma once
// Graphic elements: the primitives of a body's image. Each has a kind with a
// record of parameters (mostly expression texts in the model's identifiers),
// a symbolic position in the image's frame, a material, drawing flags, a mass
// model and a generated polygon mesh that the views draw and that the mass,
// contact and picking code read.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/graphic_enums.h"
#include "foundation/one_based.h"
#include "foundation/oo_list.h"
#include "foundation/vector3.h"
#include "graphics/kinds/asc.h"
#include "graphics/kinds/bar.h"
#include "graphics/kinds/cylinder.h"
#include "graphics/kinds/ellipse.h"
#include "graphics/kinds/ellipsoid.h"
#include "graphics/kinds/go.h"
#include "graphics/kinds/kind_record.h"
#include "graphics/kinds/link.h"
#include "graphics/kinds/parametric.h"
#include "graphics/kinds/plate.h"
#include "graphics/kinds/polygon.h"
#include "graphics/kinds/profiled.h"
#include "graphics/kinds/spring.h"
#include "graphics/kinds/spring3d.h"
#include "graphics/kinds/zparametric.h"
#include "graphics/material.h"
#include "graphics/services.h"
#include "model/basic_element.h"
#include "model/symbolic_position.h"

namespace qw {

class TReadUtil;
class TGraphicObject;
class TContRegularZSurfaceData;

enum TSolidType : int32_t { stSolid, stCaved, stWired };

// face options (bits of DpolyRec::PolyOptions)
enum TPolyOptions : uint8_t { poTesselator = 1, poNonConvex = 2 };

// one face of a mesh
struct DpolyRec {
  int32_t seite = 0;  // 0: open line strip; other values: filled
  TVector3 normvect{0.0, 0.0, 0.0};
  bool neg_norm = false;
  bool cntrclockwise = false;
  bool degenerate = false;
  int32_t tag = 0;
  TVector3 geocentr{0.0, 0.0, 0.0};
  double x_min = 0.0, x_max = 0.0, y_min = 0.0, y_max = 0.0;
  int32_t d_npntp = 0;            // number of entries
  TOneBased<int32_t> d_apntp;     // 1-based vertex numbers (by absolute value, 0 skipped)
  TOneBased<int32_t> NormIndxs;   // vertex-normal numbers per entry; empty: none
  uint32_t EdgeCallList = 0;      // GL display list of the face (per context), 0: none
  uint8_t PolyOptions = 0;        // TPolyOptions bits
};

// the generated mesh of an element
struct DsplRec {
  int32_t npnt = 0;
  TOneBased<TVector3> apnt;      // placed vertices, divided by the model's object size
  int32_t npoly = 0;
  TOneBased<DpolyRec> apoly;
  int32_t cNormals = 0;
  TOneBased<TVector3> Normals;   // vertex normals; empty for most kinds
  TVector3 GabCenter{0.0, 0.0, 0.0};
  TVector3 Gabarites{0.0, 0.0, 0.0};  // half-extents of the box, element frame
  TVector3 GEcenter{0.0, 0.0, 0.0};
  TMatrix3 GEorient{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
};

struct TGabarites {
  double Factor = 1.0;
  int32_t Axis = 1;
  TVector3 e{0.0, 0.0, 0.0};
};

class TGraphicElement : public TBasicElement {
 public:
  explicit TGraphicElement(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TGraphicElement() override;

  TGLVisibleSide fGLVisibleSide = vsBoth;
  TReadUtil* lReadPtr = nullptr;  // the reader of this element's block
  bool fModified = true;
  // the model's object size the mesh was generated at (its vertices are
  // stored in units of it)
  double fMeshSize = 0;
  std::string fContactMaterial;
  bool fUseContactMaterial = false;
  int32_t fGrElementType = ge::NONE;
  std::unique_ptr<TSymbolicPosition> StoreElementPosition;
  TGraphicObject* FGrObjectOwner = nullptr;  // not owned
  bool NewPosType = true;
  TMaterial Material;
  bool Hide = false;
  bool fWired = false;
  bool hWired = false;
  bool BoldWire = false;
  std::unique_ptr<DsplRec> datelem;
  std::unique_ptr<TGrInpRec> inpelem;
  TSolidType SolidType = stSolid;
  double Density = 7800.0;     // kg/m^3
  double SurfaceWidth = 5.0;   // mm
  double WireSection = 5.0;    // mm^2
  int32_t LineWidth = 1;
  std::array<TGabarites, 3> Gabarites;  // entries 1..3 at [0..2]
  std::vector<TVector3> SelectionPoints;
  bool FixedPosition = false;
  std::unique_ptr<TSymbolicPosition> ElementPosition;
  bool CannotStretch = false;
  bool OnTop = false;
  double zElement = 0.0;
  std::vector<double> hArray;
  std::string PartName;
  bool lDepthTest = true;
  std::unique_ptr<TOOList<TReadWriteElement>> Faces;   // "with face;" children
  std::unique_ptr<TOOList<TReadWriteElement>> gEdges;  // "with edge;" children
  bool NegNormal = false;
  // the regular grid of heights of the element used as a Z-surface
  std::unique_ptr<TContRegularZSurfaceData> fContRegularZSurfaceData;

  // the kind record, when it is of type R
  template <class R>
  R* Inp() const { return dynamic_cast<R*>(inpelem.get()); }
  // the kind record; null without one. A record of another kind than
  // fGrElementType is a fault of the program and throws EQWError.
  TGrInpRec* KindRecord() const;

  // ---- element protocol and life (graphic_element.cpp) ----
  TReadWriteElement* AddClassVariable(std::unique_ptr<TReadWriteElement>& child) override;
  int32_t ReadClassParameters(TReadUtil& reader, std::string& command) override;
  void SetElOwner(TQWCustomObject* model) override;
  void ElAssign(TBasicElement* Source, bool KeepHandle) override;
  int32_t ReplaceIdent(const std::string& OldSymbol, const std::string& NewSymbol) override;
  void Scan(const TScanProc& callback, TScanRecord* data) override {}

  int32_t GetGrElementType() const { return fGrElementType; }
  // frees record and mesh and sets the new kind's defaults; the same kind changes nothing
  void SetGrElementType(int32_t kind);
  bool GetModified();
  void SetModified(bool value) { fModified = value; }
  bool GetWired() const { return hWired; }
  void SetWired(bool b) { hWired = b; }
  void SetOwnWired(bool b) { fWired = b; }
  bool GetCanDrag() const { return !FixedPosition; }
  bool CanSaveEdges() const;
  TColor DiffuseColor() const;
  int32_t geAxesCount() const;
  double GetMaxSize() const;  // GabaritSize
  TGraphicObject* GetGrObjectOwner() const;
  int32_t IndexOfSelfInGO() const;
  const TMatrix3& GetOrientation() const;
  const TVector3& GetPosition() const;
  const TVector3& NewPosition() const { return GetPosition(); }
  int32_t GetVertexCount() const;

  // the model's object size, 1 without a model
  double ObjectSize() const;
  // the model's graphic object at index (GO kind), null when out of range
  TGraphicObject* ReferencedObject() const;

  void GetDataGraphElem(bool Refresh);
  void Clear();
  void FreeGrInpElem();
  void FreeGrDataElem();
  void InpElemAssign(const TGrInpRec* Source);
  void SetMaterial(TColor cDiffuse, TColor cSpecular, TColor cEmissive, TColor cAmbient,
                   int32_t cShininess, int32_t cTransparency);
  void SetPosition(const TVector3& NewPosition);
  TVector3 FromGEToGo(const TVector3& Point) const;
  TVector3 GetVertex(int32_t i) const;
  void LoadTexture(const std::string& FileName) {}

  // ---- text form (graphic_element_text.cpp) ----
  bool ReadParameter(const std::string& s1, const std::string& s2, int32_t& Err_Code) override;
  void Save(std::vector<std::string>& Lines) override;
  void SaveGOVertex(std::vector<std::string>& List) const;
  // text form: further declarations below this line

  // ---- mesh generation (graphic_element_mesh.cpp, parametric_surfaces.cpp) ----
  // vertices in the element's own frame during a generation run (1-based)
  TOneBased<TVector3> WorkVertices;
  void SetVertexCount(int32_t n);
  void SetFaceCount(int32_t n);
  void PlaceMesh();
  // runs the kind's generator into the fresh mesh record (no placing)
  void GenerateMesh();
  // mesh generation: further declarations below this line

  // ---- mesh queries (graphic_element_queries.cpp) ----
  TVector3 GetNormalToFace(int32_t aPolyIndex) const;
  // samples the mesh into the regular grid, at the model's object size
  void CalculateRegularZSurfaceData();
  bool FaceIsPlanar(int32_t aIndex) const;
  bool HasAllPlanarFaces() const;
  int32_t GetNonDegenerateFaceCount() const;
  bool IsConvex() const;
  bool IsClosed() const;
  bool EdgesBrother(int32_t aPolyIndex, int32_t aEdgeIndex, int32_t& aBrotherPolyIndex,
                    int32_t& aBrotherEdgeIndex) const;
  bool EdgeHasBrother(int32_t aPolyIndex, int32_t aEdgeIndex) const;
  bool FacesAreNeighbour(int32_t aFace1, int32_t aFace2, TVector3& aV1, TVector3& aV2) const;
  bool GetGabarites(double& aMinX, double& aMinY, double& aMinZ, double& aMaxX, double& aMaxY,
                    double& aMaxZ) const;
  void AddGabarites(TVector3& MinGab, TVector3& MaxGab) const;
  TVector3 GetGECenter() const;
  // distance to the nearest offered point and that point in nPoint
  double GetNearestPoint(const TVector3& Point, TVector3& nPoint) const;
  bool ASCRemoveEqualPoints();
  void TiePointToSymbols(const TVector3& pnt, CoorStr& SymbPnt) const;
  // mesh queries: further declarations below this line

  // ---- Z-surface face queries (graphic_element_zsurface.cpp) ----
  // Face numbers are 1-based; a number outside the mesh is never a face.
  // prepares the faces for the Z-surface search: degenerate flags, x-y
  // ranges, outward orientation (neg_norm) and winding
  void InitNRZSData();
  void InitDegenerateFaces();
  void InitXYMinMax();
  bool HasNonDegenerateFaces() const;
  // spreads the orientation of face aFaceIndex over the faces joined to it by
  // shared edges; AllFilled: no face is left unvisited
  void SetNormalAsFace(int32_t aFaceIndex, bool& AllFilled);
  // the point aXPoint where segment aA-aB crosses triangle aFaceIndex
  bool FaceIntersectedWithLine(const TVector3& aA, const TVector3& aB, int32_t aFaceIndex,
                               TVector3& aXPoint) const;
  // the face may lie over part of the rectangle (mesh units, x-y)
  bool IsPolyInRectangle(double aXMin, double aXMax, double aYMin, double aYMax, int32_t aPolyIndex) const;
  // appends (index of the element in its image, face) for each face in the rectangle
  void AddElementIndicesInRectangle(double aXMin, double aXMax, double aYMin, double aYMax,
                                    std::vector<int32_t>& aGEArray, std::vector<int32_t>& aIndicesArray) const;
  // the height aZ of the face over (x, y) of aPoint, vertices scaled by the object size
  bool GetZByFace(const TVector3& aPoint, int32_t aPolyIndex, double& aZ) const;
  double GetMaximumZByFace(int32_t aPolyIndex) const;
  // the signed distance aPenetration of aPoint from the face along its outward
  // normal aNormal, when the point lies over the face; true when it lies below
  // the face by at most MaxPenetrationDepth
  bool PointProjectionInFace(const TVector3& aPoint, int32_t aPolyIndex, double& aPenetration,
                             TVector3& aNormal) const;
  // the outward normal of a face: normvect, turned when exactly one of
  // neg_norm and NegNormal is set
  TVector3 OutwardNormal(int32_t aPolyIndex) const;

  // ---- mass properties (graphic_element_mass.cpp) ----
  // adds mass, mass times centre and the inertia tensor about the image
  // origin; nothing without a mesh
  void AddInertia(double& Mass, TVector3& Rc, TMatrix3& Inert) const;
  // mass properties: further declarations below this line

  // ---- profiles and stretching (graphic_element_profiles.cpp) ----
  // the element has a plane cross-section: a circle, a bar, a straight round
  // cylinder, or a user profile swept along a line unscaled
  bool CanBeProfile() const;
  // a new contour of that cross-section for the caller; null when none
  std::unique_ptr<TCustomContinuum> GetProfile() const;
  // the plane of the cross-section in the image's frame (zero and the
  // identity when the element has none)
  void GetProfileLocalPosition(TVector3& Position, TMatrix3& Orientation) const;
  // stretches the coils of a SPRING3D mesh by the factor Length about the
  // image's stretch base, keeping the wire's section; ReleaseSpring puts the
  // heights back
  void CorrectSpring(const TGraphicObject* GO, double Length);
  void ReleaseSpring();

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;

 private:
  void InitInpGrElement_();
};

// Walks through images that include other images (elements of kind GO)
// enter each image through a guard. Entering an image that is already on the
// walk is a reference cycle: the guard says so (once per walk, message
// 140001 with the image's name) and the caller treats that inclusion as empty.
class TGOWalkGuard {
 public:
  explicit TGOWalkGuard(const TGraphicObject* go);
  ~TGOWalkGuard();
  TGOWalkGuard(const TGOWalkGuard&) = delete;
  TGOWalkGuard& operator=(const TGOWalkGuard&) = delete;
  // the image is already being walked through
  bool Cycle() const { return fCycle; }

 private:
  const TGraphicObject* fGO;
  bool fCycle = false;
};

// mesh helpers shared by the generators
void CopyNormalIndices(DpolyRec& face);
void MergeMesh(DsplRec& target, DsplRec& source);
void RecomputeMeshBox(DsplRec& mesh);

// process-wide images of arrows and moment arrows (made at start-up)
TGraphicObject* ArrowImage();
TGraphicObject* MomentArrowImage();
extern bool ShowExternalNormals;
// the deepest a contact point may sink into a Z-surface face and still count
// as touching it (0.08 at start; a run sets it from its settings)
extern double MaxPenetrationDepth;

}  // namespace qw

#pragma once
// What the model core needs of a graphic object of a model (an image made of
// graphic elements). The graphics library derives the graphic object from
// this base and installs the readers of the "go" blocks and of the "images"
// section.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/vector3.h"
#include "model/basic_element.h"

namespace qw {

class TCustomGraphicObject : public TVisualElement {
 public:
  using TVisualElement::TVisualElement;

  int32_t fIndex = -1;  // position number of the object in its model's list

  // mass m, centre c (body frame) and inertia J about the body origin in
  // body axes of the image's solids
  virtual void CalcInertia(double& m, TVector3& c, TMatrix3& J) = 0;
  // the box that holds the image: minimum and maximum corners
  virtual void CalcGabarites(TVector3& minCorner, TVector3& maxCorner) = 0;
  // the image's point nearest to p; 1e20 coordinates when no element offers one
  virtual TVector3 GetNearestPoint(const TVector3& p) = 0;
  // number of graphic elements and the element at 0-based index i
  virtual int32_t ElementCount() const = 0;
  virtual TBasicElement* GetGraphicElement(int32_t i) { return nullptr; }
  // kind and first semi-axis value of graphic element i (0-based), and its
  // position transformed into the image's frame
  virtual bool GetEllipsoid(int32_t i, double& radius, TVector3& centre) { return false; }
  // kind number of graphic element i (0-based); -1 beyond the list or in the base
  virtual int32_t GraphicElementKind(int32_t i) const { return -1; }
  // the name of the surface function of graphic element i (0-based) when it
  // is a Z-surface given by a function (kind 8); empty for the other kinds
  virtual std::string GraphicElementFunction(int32_t i) const { return {}; }
  // the search trees of the image used as a Z-surface are to be rebuilt
  virtual bool NeedRecalcZSurfaces() const { return false; }
  // the image used as a Z-surface by a run: its search tree and its
  // elements' regular grids made again when stale; nothing in the base
  virtual void PrepareZSurface() {}
  // the highest regular-grid height over (x, y) of the image's frame, with its
  // slopes; false, z = -1e10, where no grid covers the point (and in the base)
  virtual bool ZSurfaceGridHeight(double x, double y, double& z, double& zx, double& zy) const {
    z = -1e10;
    zx = zy = 0.0;
    return false;
  }
  // the penetration d (negative inside) of point P into the image's faces
  // under it, the face normal and its contact material; false where no face
  // lies under the point (and in the base)
  virtual bool ZSurfacePenetration(const TVector3& P, double& d, TVector3& normal, std::string& material) const {
    return false;
  }
  // the image's vertices as one polygon element ("with go;" holding one
  // "with ge;" block); nothing in the base
  virtual void SaveGOVertex(std::vector<std::string>& lines) {}
  // the file of the imported part the image shows ("" when none) and the
  // image's size (the radius of the sphere that holds it)
  virtual std::string PartFileName() const { return ""; }
  // moves and turns the image's point-cloud elements: p := matrix * p + shift
  virtual void ApplyTransformationToASC(const TVector3& shift, const TMatrix3& matrix) {}
  virtual double ImageSize() { return 0.0; }
  // the search tree of the image used as a Z-surface: appended to bytes
  // (false, nothing appended, when the image has no up-to-date tree), or read
  // from bytes at pos (false for a tree that does not fit the image); none in
  // the base
  virtual bool SaveZSurfaceTree(std::string& bytes) { return false; }
  virtual bool ReadZSurfaceTree(const std::string& bytes, size_t& pos) { return false; }

  // ---- editing, merging and undo ----
  // calls fn for each graphic element of kind 12 with its 0-based position
  // in the object and the graphic-object index it refers to (-1: none),
  // which fn may change
  virtual void ForEachGOReference(const std::function<void(int32_t position, int32_t& index)>& fn) {}
  // some element of kind 13 wants its edges and has not computed them
  virtual bool CanComputeEdges() { return false; }
  // computes the wanted edges: equal points removed, drawing data rebuilt
  virtual void ComputeEdges() {}
};

// The stored settings of a view window (the "with animwindow;" block of a
// model text). The graphics library derives the block and installs its
// class; the model keeps the block whether or not a window shows it.
class TCustomWindowBlock : public TReadWriteElement {
 public:
  using TReadWriteElement::TReadWriteElement;
};

// A vector drawn in the scene.
struct TAVector {
  int32_t fColor = 0xC0C0C0;  // silver
  std::string Name;
  TVector3 Vector{0.0, 0.0, 0.0}, Position{0.0, 0.0, 0.0}, Shift{0.0, 0.0, 0.0};
  double cScale = 1.0;
  TCustomGraphicObject* GO = nullptr;  // its image, not owned
  bool Visible = false;
  TBasicElement* Owner = nullptr;
  int32_t LocalVectorType = 0;
  // recolours the image's elements (both colours, no third, opaque)
  void SetColor(int32_t color);
};

// A point of an element shown in the scene.
struct TVisualPoint {
  TVisualPoint(TBasicElement* owner, const TVector3& position) : Owner(owner), pPosition(position) {}
  TBasicElement* Owner;
  TVector3 pPosition;
};


}  // namespace qw

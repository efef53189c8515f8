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

class TGraphicObject : public TCustomGraphicObject {
 public:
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

  const TVector3& goPosition() const;
  const TMatrix3& goOrientation() const;
  int32_t goAxesCount() const;
  int32_t VertexCount() const;
  double GabariteSize() const;
  // graphic object: further declarations below this line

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

// installs the "go" class of the model text, the recolouring of arrow
// images and the process-wide arrow images; call once before the first model
void InitGraphics();
void DoneGraphics();

}  // namespace qw

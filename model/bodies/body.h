#pragma once
// A rigid body of a model: mass data, points, frames and vectors, an image,
// an optional contact surface and an optional body joint to the ground.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/oo_list.h"
#include "foundation/vector3.h"
#include "model/basic_element.h"
#include "model/bodies/points.h"
#include "model/bodies/rigid_body_data.h"

namespace qw {

class TCustomGraphicObject;

enum TbdType : int32_t { bdNoType, bdGeneral, bdRWSimple, bdRWHyrostat, bdRWRight };
enum TContactManifoldType : int32_t { cmPolyhedron, cmZSurface };

class TBody : public TVisualElement {
 public:
  explicit TBody(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TBody() override;

  TVector3 Position{0.0, 0.0, 0.0};
  TMatrix3 Orientation;
  TVector3 Position0{0.0, 0.0, 0.0};
  TMatrix3 Orientation0;
  bool InTree = false;
  TBody* pred_ = nullptr;
  int32_t perm_ = 0;
  double b_wt = 0.0, label_ = 0.0;
  TCustomGraphicObject* BodyGO = nullptr;  // not owned
  TBasicElement* AdjustedJoint = nullptr;
  TOOList<TQW3DPoint> Points;
  TOOList<TQW3dOrientedPoint> OrientedPoints;
  TOOList<TQW3DVector> Vectors;
  std::unique_ptr<TRigidBodyData> BodyData;  // null for bdNoType
  bool Wired = false;
  std::vector<TBasicElement*> ConnectedJoints;
  // the body joint; its class is the joint's
  std::unique_ptr<TBasicElement> BodyJoint;
  bool BodyVisible = true;
  int32_t StoredGOIndex = -1;

  TbdType GetBodyType() const { return fBodyType; }
  void SetBodyType(TbdType kind);

  void Draw() override {}
  void Refresh() override {}

 protected:
  TbdType fBodyType = bdNoType;
};

}  // namespace qw

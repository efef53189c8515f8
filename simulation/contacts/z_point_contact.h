#pragma once
// Points of body 1 on a surface z(x, y) of body 2 (body 2's frame): each
// point presses on the tangent plane of the surface under it, with the
// clearance, locking, limits, grip-and-slip friction and saved state of the
// points on a plane.
#include <memory>

#include "simulation/contacts/point_set_contact.h"

namespace qw {

class TContZPoints;
class TZSurfaceFunction;

class TSimContZPoint : public TSimContPlanePoint {
 public:
  // Parent: the model contact element of kind points on a surface, whose
  // surface is given by an expression
  explicit TSimContZPoint(TBasicElement* AParent);
  ~TSimContZPoint() override;
  TContZPoints* ZOwner = nullptr;
  // shift of the surface along its z axis; 0 while no task-library z-function fits it
  double Z0 = 0.0;
  int32_t cIndex = 0;  // the surface's number for the task library's z-function
  void RefreshExpressions(TRunData& run, bool ForcesOnly) override;

  // the surface point under Point (global), its unit normal (global) and the
  // point in body 2's frame; false when the surface has no finite height there
  bool GetPointAndNormal(const TVector3& Point, TVector3& LocalPoint, TVector3& Normal, TVector3& SurfacePoint);
  // height and slopes of the surface at (x, y) of body 2's frame
  void GetZFunction(double x, double y, double& z, double& zx, double& zy);
  bool HasEvaluator() const;
  void RecalcCloseContact() override;

 protected:
  bool PointPlane(TSinglePointContact& p, const TMatrix3& A2, const TVector3& o2, TPointPlane& plane) override;

 private:
  std::unique_ptr<TZSurfaceFunction> fSurface;
  // body 2's rotation and origin of the present evaluation
  TMatrix3 fA2{};
  TVector3 fO2{0.0, 0.0, 0.0};
};

}  // namespace qw

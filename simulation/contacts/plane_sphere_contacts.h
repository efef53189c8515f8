#pragma once
// Run-time contacts of a sphere or a circle of body 1 with a plane of body
// 2, and of two spheres.
#include "simulation/contacts/contact_base.h"

namespace qw {

class TContPlaneSphere;

class TSimPlaneContact : public TSimBasicContact {
 public:
  explicit TSimPlaneContact(TBasicElement* AParent);
  TVector3 pPoint{0.0, 0.0, 0.0};   // plane point, body 2's frame
  TVector3 pNormal{0.0, 0.0, 1.0};  // unit plane normal, body 2's frame
  bool LimitedX = false;
  double nminX = 0.0, nmaxX = 0.0;
  void RefreshExpressions(TRunData& run, bool ForcesOnly) override;

 protected:
  // the plane point and normal in global axes
  void GlobalPlane(TVector3& P, TVector3& n);
};

class TSimSpherePlaneContact : public TSimPlaneContact {
 public:
  explicit TSimSpherePlaneContact(TBasicElement* AParent);
  TVector3 roc{0.0, 0.0, 0.0};  // sphere centre, body 1's frame
  double radius = 0.0;
  double cRolling = 0.0;
  TVector3 omRolling{0.0, 0.0, 0.0};
  TContPlaneSphere* ParentContact = nullptr;
  void RefreshExpressions(TRunData& run, bool ForcesOnly) override;
  void Compute(TRunData& run) override;
};

class TSimCirclePlaneContact : public TSimSpherePlaneContact {
 public:
  explicit TSimCirclePlaneContact(TBasicElement* AParent);
  TVector3 CircleNormal{1.0, 0.0, 0.0};  // unit circle axis, body 1's frame
  bool NormalsCoinsides = false;
  void Init(TRunData& run) override;
  void Compute(TRunData& run) override;
};

class TSimSphereSphereContact : public TSimBasicContact {
 public:
  explicit TSimSphereSphereContact(TBasicElement* AParent);
  TVector3 roc1{0.0, 0.0, 0.0};
  double radius1 = 0.0;
  TVector3 roc2{0.0, 0.0, 0.0};
  double radius2 = 0.0;
  bool Internal = false;
  void RefreshExpressions(TRunData& run, bool ForcesOnly) override;
  void Compute(TRunData& run) override;
};

}  // namespace qw

#pragma once
// Run-time contact of a circle of body 1 running inside a cylinder (a pipe)
// of body 2 whose axis is a model curve: the circle point farthest from the
// axis is found by Newton's method on the circle angle and pressed back by
// the normal force law of the contact base. The contact keeps its own copy
// of the axis curve.
#include <memory>

#include "simulation/contacts/contact_base.h"

namespace qw {

class TContCylinderCircle;
class TQWCurve;

class TSimCircleCylinderContact : public TSimBasicContact {
 public:
  explicit TSimCircleCylinderContact(TBasicElement* AParent);
  ~TSimCircleCylinderContact() override;
  TContCylinderCircle* CFrc = nullptr;
  bool OutOfCylinder = false;
  double PMin = 0.0, PMax = 1.0;
  double pNearest = 0.0;
  std::unique_ptr<TQWCurve> Curve;
  TVector3 CircleNormal{1.0, 0.0, 0.0};  // unit circle axis, body 1's frame
  TVector3 CirclePoint{0.0, 0.0, 0.0};   // circle centre, body 1's frame
  std::array<TVector3, 2> Tau{};         // axes of the circle plane, body 1's frame
  TVector3 cnPoint{0.0, 0.0, 0.0}, cnTangent{0.0, 0.0, 0.0};  // nearest axis point and tangent, body 2's frame
  double CircleRadius = 0.0, CylinderRadius = 0.0;
  double Phi = 0.0;  // angle of the farthest circle point found last
  int32_t Rounds = 0;  // Newton rounds of the last search

  void RefreshExpressions(TRunData& run, bool ForcesOnly) override;
  void Compute(TRunData& run) override;
  // at every simulation start: the axis search starts afresh
  void SetInitialState();
};

}  // namespace qw

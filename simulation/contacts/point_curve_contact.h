#pragma once
// Run-time contact of a point of body 1 with a space curve of body 2: a
// penalty spring-damper pulls the point back onto the curve, grip-and-slip
// friction acts along it, and the point may run off an end of an open curve
// that is not locked. A pipe guide fades its stiffness in near the curve's
// end. The contact keeps its own copy of the model's curve. Optionally it
// owns a cut joint that holds the point exactly: at one point of the curve
// or anywhere on it.
#include <cstdint>
#include <memory>

#include "simulation/contacts/contact_base.h"
#include "simulation/contacts/point_set_contact.h"

namespace qw {

class TContPointCurve;
class TQWCurve;
class TSimCutConstraint;
class TSimCutPointPoint;

// the cut joint of a point-curve contact: none, the point held at the curve
// point of the initial parameter, or held on the curve
enum TCurveConstraintType : int32_t { cctNo = 0, cctPoint = 1, cctCurve = 2 };

class TSimPointCurveContact : public TSimBasicContact {
 public:
  explicit TSimPointCurveContact(TBasicElement* AParent);
  ~TSimPointCurveContact() override;
  TContPointCurve* CFrc = nullptr;
  TPtSfFriction FrictionData;
  double fPInitial = 0.0;
  TCurveConstraintType fCurveConstraintType = cctNo;
  bool Closed = false, LockedRight = true, LockedLeft = true, OutOfCurve = false, PipeGuide = false;
  double PStiffnessSmoothing = 4.0;
  double PMin = 0.0, PMax = 1.0;
  std::unique_ptr<TQWCurve> Curve;
  // the cut joint (point-point or point-curve), none with cctNo
  std::unique_ptr<TSimCutPointPoint> ConstraintJoint;
  TVector3 Point1{0.0, 0.0, 0.0};  // the point, body 1's frame

  TSimCutConstraint* CutPart() override;
  TCurveConstraintType GetCurveConstraintType() const { return fCurveConstraintType; }
  void SetCurveConstraintType(const TRunData& run, TCurveConstraintType Value);

  void RefreshExpressions(TRunData& run, bool ForcesOnly) override;
  void Compute(TRunData& run) override;
  // at every simulation start
  void SetInitialState();
  // after every accepted step
  void RefreshContactState();
  // the point sits at an end of the curve that lets it go
  bool OutOfCurveTest() const;
  void SetPInitial(double P);

 private:
  // the constraint joint takes the contact's bodies and body-1 point
  void SyncConstraintJoint(TRunData& run);
  // the constraint joint's point on the curve at fPInitial
  void PlaceConstraintJoint();
};

}  // namespace qw

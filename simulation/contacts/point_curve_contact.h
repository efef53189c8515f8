#pragma once
// Run-time contact of a point of body 1 with a space curve of body 2: a
// penalty spring-damper pulls the point back onto the curve, grip-and-slip
// friction acts along it, and the point may run off an end of an open curve
// that is not locked. A pipe guide fades its stiffness in near the curve's
// end. The contact keeps its own copy of the model's curve.
#include <memory>

#include "simulation/contacts/contact_base.h"
#include "simulation/contacts/point_set_contact.h"

namespace qw {

class TContPointCurve;
class TQWCurve;

class TSimPointCurveContact : public TSimBasicContact {
 public:
  explicit TSimPointCurveContact(TBasicElement* AParent);
  ~TSimPointCurveContact() override;
  TContPointCurve* CFrc = nullptr;
  TPtSfFriction FrictionData;
  double fPInitial = 0.0;
  // the control file's constraint kind of the contact (0 no, 1 point, 2 curve):
  // kept and written back; the run-time contact is a penalty contact whatever it says
  int32_t ControlConstraint = 0;
  bool Closed = false, LockedRight = true, LockedLeft = true, OutOfCurve = false, PipeGuide = false;
  double PStiffnessSmoothing = 4.0;
  double PMin = 0.0, PMax = 1.0;
  std::unique_ptr<TQWCurve> Curve;
  TVector3 Point1{0.0, 0.0, 0.0};  // the point, body 1's frame

  void RefreshExpressions(bool ForcesOnly) override;
  void Compute(TRunData& run) override;
  // at every simulation start
  void SetInitialState();
  // after every accepted step
  void RefreshContactState();
  // the point sits at an end of the curve that lets it go
  bool OutOfCurveTest() const;
  void SetPInitial(double P);
};

}  // namespace qw

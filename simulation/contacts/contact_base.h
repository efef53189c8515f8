#pragma once
// Run-time contacts between two rigid bodies. Each kind finds the contact
// geometry (normal, contact point on each body, penetration, relative
// velocity) and the normal force value; AddForces of the base adds Coulomb
// friction with a Stribeck curve, rolling and spin resistance, the Jacobian
// block, and applies the force: Force is the force on body 1, body 2 takes
// its opposite, and the normal points from body 2 towards body 1.
#include <cmath>
#include <cstdint>
#include <memory>

#include "foundation/vector3.h"
#include "simulation/run/run_data_fwd.h"
#include "simulation/sim_body.h"
#include "simulation/run/contact_run_flags.h"
#include "simulation/sim_force.h"

namespace qw {

class TBasicContact;
class TBasicElement;
class TSimCustomBody;

namespace contact {
// the steady-state marks of a run-time contact's model element (both set
// when the element is not a contact)
struct TSteadyMarks {
  bool SwitchedOn = true;
  bool Sticking = true;
};
TSteadyMarks SteadyMarksOf(const TBasicElement* contactElement);
// the linear analysis evaluates the model (the flag above, or an analysis mode)
bool SteadyStateActive(const TRunData& run);
inline double Dot(const TVector3& a, const TVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline double Len(const TVector3& a) { return std::sqrt(Dot(a, a)); }
// the velocity of a body's material point at the global lever r from its origin
TVector3 PointVelocity(TSimCustomBody* body, const TVector3& lever);
}  // namespace contact

class TSimBasicContact : public TSimAppliedForce {
 public:
  // Parent: the model contact element; Owner is its data object
  explicit TSimBasicContact(TBasicElement* AParent);
  TBasicContact* Owner = nullptr;
  double ncStiffness = 0.0;
  double ncDamping = 0.0;
  double ncFactor = 1.0;
  double ffrs = 0.0;
  double ffr0 = 0.0;
  double ffr_current = 0.0;
  double nkroll = 0.0;
  double nkspin = 0.0;
  TVector3 r1{0.0, 0.0, 0.0};
  TVector3 r10{0.0, 0.0, 0.0};
  TVector3 r1cont{0.0, 0.0, 0.0};
  TVector3 r2cont{0.0, 0.0, 0.0};
  TVector3 FrictionForce{0.0, 0.0, 0.0};
  TVector3 NormalForce{0.0, 0.0, 0.0};
  TVector3 Moment{0.0, 0.0, 0.0};
  double vStar = 0.01;
  double nvStribeck = 0.0;
  double nFormFactor = 0.0;
  double nDissFactor = 0.0;
  TVector3 n0{0.0, 0.0, 0.0};
  TVector3 v21{0.0, 0.0, 0.0};
  double Delta = 0.0;
  double AdhesionForce = 0.0;
  double AdhesionStiffness = 1000000.0;
  bool ContactExists = false;

  void RefreshExpressions(TRunData& run, bool ForcesOnly) override;
  void AddForceWithoutComputing(TRunData& run) override;
  // builds the contact force from the normal force value and applies it
  virtual void AddForces(TRunData& run, double NormalForceValue);
  double StribeckFunction(double V) const;
  // friction acts: always in a run; in the steady state only while the contact sticks
  bool FrictionActs(const TRunData& run) const;
  void AddJacobian(const TRunData& run, const TVector3& Point, bool Accumulate, double TangentCoefficient);
  void AddRollMoments();
  // the block of a translational stiffness K at Point (a lever from body 1's
  // origin) with its moment parts about the global origin, handed to the bodies
  void AddTranslationalJacobian(const TRunData& run, const TVector3& Point, const TMatrix3& K);

 protected:
  // the common start of Compute: false when the element is switched off, or
  // not switched on in the steady state while the linear analysis evaluates
  bool BeginCompute(const TRunData& run);

  // the friction and the resistance moments need the relative velocity
  bool VelocityNeeded() const { return ncDamping > 0 || ffr0 > 0; }
  TVector3 Origin1() { return SimBody1 ? SimBody1->Ri0Body() : TVector3{0.0, 0.0, 0.0}; }
  TVector3 Origin2() { return SimBody2 && ibody2 > 0 ? SimBody2->Ri0Body() : TVector3{0.0, 0.0, 0.0}; }
  // body 1's rotation, and body 2's (the identity for the ground)
  const TMatrix3& Rot1();
  const TMatrix3& Rot2();

 private:
  TMatrix3 fIdentity{};
};

// the contact of a model element's kind: CreateSimContact, contact_kinds.h

}  // namespace qw

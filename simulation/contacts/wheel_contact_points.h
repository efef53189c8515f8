#pragma once
// The places where a wheel touches a polyhedral terrain: each contact point
// keeps its angle on the wheel, its penetration and surface normal, and makes
// its own normal force (penalty with damping), friction (regularised Coulomb
// with the Stribeck curve, or grip and slip in the tangent plane) and the
// resistance moments. The wheel's search
// engages, reuses by angle and disables the points.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/vector3.h"
#include "simulation/contacts/point_set_contact.h"
#include "simulation/run/run_data_fwd.h"

namespace qw {

class TSimZCircleContact;

// a point's material data for contact laws of materials (kept, read by no force yet)
struct TMaterialContactParameters {
  double Freq = 0.0, Beta = 0.0, f0 = 0.0, f = 0.0, Stiffness = 0.0, Damping = 0.0;
};

class TContactPoint {
 public:
  explicit TContactPoint(TSimZCircleContact* Owner);
  bool fEngaged = true;
  std::string fContactMaterial1 = "steel", fContactMaterial2;  // of the wheel and of the surface
  TSimZCircleContact* fOwner;
  TVector3 R0{0.0, 0.0, 0.0};   // global position
  TVector3 Ro1{0.0, 0.0, 0.0};  // body 1's frame
  TVector3 Ro2{0.0, 0.0, 0.0};  // body 2's frame
  double Z = 0.0;               // penetration, negative inside the surface
  double Phi = 0.0;             // angle on the wheel
  double fDzx = 0.0, fDzy = 0.0;
  TVector3 fNormal{0.0, 0.0, 0.0};  // surface normal, global
  TVector3 fContactForce{0.0, 0.0, 0.0}, fContactMoment{0.0, 0.0, 0.0};
  TVector3 fNormalForce{0.0, 0.0, 0.0}, fFrictionForce{0.0, 0.0, 0.0};
  std::array<TVector3, 2> Tangents{};  // rolling and lateral directions, global
  bool SafeMode = false;
  int32_t DivergeIndex = 0;
  TVector3 PreviousV{0.0, 0.0, 0.0}, CurrentV{0.0, 0.0, 0.0};  // tangential velocity: last step end, now
  const TMaterialContactParameters* ContactParameters = nullptr;
  // grip and slip in the tangent plane (rolling, lateral), accepted at step ends
  TPtSfFriction FrictionData;

  bool Enabled() const { return fEnabled; }
  // disabling resets the point's friction state
  void SetEnabled(bool Value);
  void SetInitialState();
  // the point's forces on both bodies (body 1 receives fContactForce)
  void CalculateAndAddForces(TRunData& run);
  // after an accepted step: the grip and slip state becomes the one trials start from
  void AcceptFriction();

 private:
  bool fEnabled = true;
};

class TContactPointList {
 public:
  int32_t Count() const { return int32_t(fItems.size()); }
  TContactPoint* operator[](int32_t i) const { return fItems[size_t(i)].get(); }
  TContactPoint* Add(std::unique_ptr<TContactPoint> p) {
    fItems.push_back(std::move(p));
    return fItems.back().get();
  }
  int32_t GetNumberOfEnabledPoints() const;
  void SetAllNotEngagedToNotEnabled();
  void SetEnabledToAll(bool Value);
  void SetEngagedToAll(bool Value);

 private:
  std::vector<std::unique_ptr<TContactPoint>> fItems;
};

}  // namespace qw

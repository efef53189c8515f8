#pragma once
// The cam force element: a planar profile fixed to body 1 and a
// follower on body 2 that is a roller, a point or a flat face. A penalty
// spring and damper along the contact normal pushes the follower off the
// profile; point and flat-face followers also feel friction with grip and
// slip (or viscous friction for a rolling face).
#include <array>
#include <memory>

#include "foundation/vector3.h"
#include "model/forces/sfrc_data.h"
#include "simulation/contacts/point_set_contact.h"
#include "simulation/sim_force.h"

namespace qw {

class TCustomContinuum;
class TSpecialFrc;

class TSimCam : public TSimAppliedForce {
 public:
  explicit TSimCam(TSpecialFrc* AParent);
  ~TSimCam() override;

  bool Recreated = false;
  TPtSfFriction FrictionData;
  TCamForce* Owner = nullptr;
  double ncStiffness = 0.0, ncDamping = 0.0;
  double ffr = 0.0, ffr0 = 0.0;
  TVector3 rCont0{0.0, 0.0, 0.0};
  TVector3 FrictionForce{0.0, 0.0, 0.0}, NormalForce{0.0, 0.0, 0.0};
  double Radius = 0.0;
  std::array<TVector3, 2> Normals{};
  TMatrix3 A01Cam{};
  TPistonType SimPistonType = pistonPlane;
  bool Unilateral = true;
  // the run's own copy of the profile (the searches refresh and close it)
  std::unique_ptr<TCustomContinuum> SimCamProfile;
  bool RollingType = false;
  // the profile is that of an element of body 1's image; its origin in
  // body 1's frame is then the element's section point
  bool ProfileFromImage = false;
  TVector3 ProfileOrigin{0.0, 0.0, 0.0};
  // the signed normal force of the last evaluation (0 without contact)
  double NormalValue = 0.0;

  // a cam whose profile this run can use: its own profile, or a ready one
  // taken from the body's image
  static bool CanRun(const TSpecialFrc* element);

  void RefreshExpressions(TRunData& run, bool ForcesOnly) override;
  void Compute(TRunData& run) override;
  void ComputeResults() override;
  TVector3 GetGlobalPoint(int32_t) const override { return rCont0; }
  void SetInitialState();
  void RefreshContactState();
};

}  // namespace qw

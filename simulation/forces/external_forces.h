#pragma once
// Run-time forces computed by the subsystem's task library: its external-force
// procedure gives a force and a moment for the force's number, from the
// subsystem's predicted coordinates and velocities.
//
// TSimExternalJointFrc: the loads of a joint that leaves its model (body 2 in
// another model), applied as a pair between the joint's bodies. The subsystem
// makes one per such joint when it is initialised (in ExtFrcList).
// TSimExternalGeneralFrc: the loads given in a reference frame, applied at
// body 2's point with the reaction on body 1. No model element makes one:
// a subsystem makes external forces only for the joints that leave it.
#include <cstdint>

#include "simulation/sim_force.h"

namespace qw {

class TBody;

class TSimExternalFrc : public TSimAppliedForce {
 public:
  explicit TSimExternalFrc(TBasicElement* AParent) : TSimAppliedForce(AParent) {}

  int32_t ExtFrcIndex = 0;  // the number of the external force in the task library

  // Force and Moments[0] from the task library; nothing is applied here
  void Compute(TRunData& run) override;
};

class TSimExternalJointFrc : public TSimExternalFrc {
 public:
  using TSimExternalFrc::TSimExternalFrc;

  int32_t JointIndex = 0;  // 1 + the index of the run-time joint

  void Compute(TRunData& run) override;
};

class TSimExternalGeneralFrc : public TSimExternalFrc {
 public:
  // RefBody: the frame the library's loads are given in (the ground or none: the subsystem's frame)
  TSimExternalGeneralFrc(TBasicElement* AParent, TBody* RefBody);

  int32_t ibodyref = 0, isubsref = 1;
  TSimCustomBody* SimBodyRef = nullptr;
  TVector3 Point{0.0, 0.0, 0.0};   // the point of application, inertial frame
  TVector3 Moment{0.0, 0.0, 0.0};  // the moment, inertial frame

  void Compute(TRunData& run) override;
};

}  // namespace qw

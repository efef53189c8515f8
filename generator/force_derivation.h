#pragma once
// The loads on the bodies as polynomials: the body inputs "_bForce" and
// "_bMoment", gravity when the model leaves it to the equations, and the
// forces and torques of force-carrying joint transformations; for the direct
// method their projection onto the generalised coordinates. Forces are in
// global axes, moments in body axes.
#include <cstdint>
#include <memory>
#include <vector>

#include "generator/generator_data.h"

namespace qw {

class TQWMBSObject;

// a force (global) and a moment (body axes)
struct TLoadPair {
  Coordin_ Force{}, Moment{};
};

// per body (1..BodyCount): the loads of joint forces, until they are added to the body
extern std::vector<TLoadPair> BodyJointLoads;
// per joint (1..JointInfo): the force and moment a force-carrying joint exerts
// on its first body (the force in that body's axes)
extern std::vector<TLoadPair> JointLoads;
// per coordinate (1..the coordinate total): minus the joint force or torque on it
extern std::vector<ReihePtr> GeneralizedJointForces;
// the right-hand side of the equations, per coordinate (1..CoordinateCount)
extern std::vector<ReihePtr> GeneralizedForces;
// the loads of cross-model joints, which leave the model
extern std::vector<std::unique_ptr<TForcePair>> ForcePairList;

// the arrays of a generation, empty; takes the model's gravity switch
void StartForceArrays(TQWMBSObject& model);
void FreeForceArrays();

// the joint step's loads of joint j (index into JointInfo): force 1 and
// moment 1 on the first body (its axes), moment 2 on the second (its axes);
// translational: some translation carries a force. Consumes the vectors.
void DistributeJointForce(int32_t j, Coordin_& force1, Coordin_& moment1, Coordin_& moment2, bool translational,
                          bool directLoading);

// completes the loads of body b (gravity, then the joint-force loads) and,
// except for the method of separate bodies, gives the resultant force
// (global) and the moment about the centre of mass (body axes) without the
// joint forces
void BodyForceResultant(int32_t b, Coordin_& force, Coordin_& moment);

// the force step of a generation: optimises the force pairs; separate
// bodies: completes every body's loads; direct method: projects them onto
// the coordinates (Q_c = joint force + Q_c + B.F + D.M with F, M negated)
void ProjectForces();

}  // namespace qw

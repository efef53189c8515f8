#pragma once
// What bodies ask of the joint classes (their own joint, the joints that
// link them, the wheel joint of a drop), and what the joints ask of a run
// through the model's services (time 0 outside a run, no acceleration
// parts). The questions about a joint answer for any element: null, 0 or
// false for one that is not a joint.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/vector3.h"
#include "modeltext/read_write_element.h"

namespace qw {

class TBasicElement;
class TBody;
class TQW3DPoint;
struct TDragCoordinate;

// the current model time of a run
double CurrentModelTime();
// the run asks for the acceleration parts of variable coordinates
bool AccelerationsRequested();

// ---- the body's own joint ----
// a new six-coordinate joint from the base body to the body, named after it,
// marked as the body's own joint, user weight 10000
std::unique_ptr<TBasicElement> NewBodyJoint(TBody& body);
// a new body joint that copies source, from the base body to the body
std::unique_ptr<TBasicElement> CopyBodyJoint(TBody& body, TBasicElement& source);
// disables the six degrees of freedom of the body joint
void DisableBodyJoint(TBody& body);
// value of degree of freedom k (0..2 translations, 3..5 rotations in degrees)
void SetBodyJointCoordinate(TBody& body, int32_t k, double value);
// the body joint recomputes its relative position and places the body
void PlaceByBodyJoint(TBody& body);
// the angle sequence (0..11) of the body joint's rotation coordinates; 1 (x, y, z)
// when the body has no six-coordinate body joint
int32_t BodyJointAngleSequence(TBody& body);
// the body joint's data block ("with jnt6dof;")
void SaveBodyJointData(TBody& body, std::vector<std::string>& lines);
// the class of the nested "jnt6dof" block, and the data object of the body
// joint that reads such a block instead
TReadWriteElementFactory BodyJointDataClass();
TReadWriteElement* BodyJointData(TBody& body);

// ---- questions to any joint ----
TBody* JointBody1(TBasicElement* joint);
TBody* JointBody2(TBasicElement* joint);
int32_t JointNDOF(TBasicElement* joint);
bool IsCutJoint(TBasicElement* joint);
bool JointCanCut(TBasicElement* joint);
bool IsFixedJoint(TBasicElement* joint);
// appends the joint's coordinates to a drag chain
void AppendJointCoordinates(TBasicElement* joint, std::vector<TDragCoordinate>& list);

// a rotational joint "j" + wheel name from the body that carries point to the
// wheel, about axis, attached at the point, appended to the model; false
// when the point is on no other body of a model
bool CreateWheelJoint(TBody& wheel, TQW3DPoint& point, const TVector3& axis);

}  // namespace qw

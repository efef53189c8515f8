/*
 * Makes, places and questions joints for callers that hold only a body or a general element. The
 * element is first turned into a TJoint; a null element or one that is no joint gives a neutral
 * result or no action. A new or copied body joint goes back to the caller, and the functions that
 * go through body.BodyJoint find it once it is stored there. The wheel joint goes straight into
 * the model's joint list.
 */
#include "model/joints/joint_services.h"

#include <memory>

#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data_kinds.h"

namespace qw {

namespace {
TJoint* ServiceAsJoint(TBasicElement* e) { return e ? e->AsJointElement() : nullptr; }
TJoint* BodyJointOf(TBody& body) { return ServiceAsJoint(body.BodyJoint.get()); }
}  // namespace

std::unique_ptr<TBasicElement> NewBodyJoint(TBody& body) {
  auto joint = std::make_unique<TJoint>(body.GetElOwner());
  joint->SetElementType(jk6Dof);
  joint->SetBody1(BaseBody.get());
  joint->SetName(body.GetName());
  joint->JointOfBody = true;
  joint->SetBody2(&body);
  joint->UserWeight = 10000.0;
  return joint;
}

void PlaceByBodyJoint(TBody& body) {
  TJoint* j = BodyJointOf(body);
  if (!j) return;
  // A12 and r12 are read after this call because it recomputes them; read earlier, they would
  // place the body by old values.
  j->CalcRelativePosition(false, true);
  TQWCustomObject* model = body.GetElOwner();
  TMatrix3 o = j->A12;
  TVector3 p = j->r12;
  if (model) {
    TMatrix3 t;
    // The joint's placement is relative to the base, so it is turned by the base orientation and
    // then shifted: with an unturned base at (1,0,0) and r12 = (0,2,0) the body lands at (1,2,0).
    Mat3Mul(model->baseOrientation, o, t);
    o = t;
    TVector3 q;
    Mat3MulVec(model->baseOrientation, p, false, q);
    Vec3Add(q, model->basePosition, p);
  }
  body.Orientation = o;
  body.Position = p;
}

int32_t BodyJointAngleSequence(TBody& body) {
  if (TJoint* j = BodyJointOf(body))
    if (auto* d = dynamic_cast<T6DofJoint*>(j->JointData.get())) return d->GetAnglesTypeIndex();
  return 1;
}

bool CreateWheelJoint(TBody& wheel, TQW3DPoint& point, const TVector3& axis) {
  auto* mbs = dynamic_cast<TQWMBSObject*>(wheel.GetElOwner());
  TBody* carrier = point.ParentBody();
  // The refusals come before the joint is made, so a false result leaves the model unchanged.
  if (!mbs || !carrier || carrier == &wheel) return false;
  auto joint = std::make_unique<TJoint>(mbs);
  joint->SetElementType(jkRotat);
  joint->SetName("j" + wheel.GetName());
  joint->SetBody1(carrier);
  joint->SetBody2(&wheel);
  // The cast is unchecked and relies on SetElementType(jkRotat) above having set up a T1dofJoint.
  auto* data = static_cast<T1dofJoint*>(joint->JointData.get());
  for (int32_t j = 1; j <= 3; ++j) {
    joint->SetPointExpression(1, j, point.GetCoordExpression(j));
    data->SetPointExpression(1, j, point.GetCoordExpression(j));
  }
  data->JointVectors[0] = axis;
  data->JointVectors[1] = axis;
  data->JointModification();
  // The list takes ownership here, and the change is announced afterwards, when the joint is
  // already in the list.
  mbs->JointList.Add(std::move(joint));
  mbs->OnJointListChanged(false, true);
  return true;
}

std::unique_ptr<TBasicElement> CopyBodyJoint(TBody& body, TBasicElement& source) {
  auto joint = std::make_unique<TJoint>(body.GetElOwner());
  joint->ElAssign(&source, false);
  // Set after ElAssign so that the mark and the two bodies win over whatever the copy brought from
  // source.
  joint->JointOfBody = true;
  joint->SetBody1(BaseBody.get());
  joint->SetBody2(&body);
  return joint;
}

void DisableBodyJoint(TBody& body) {
  if (TJoint* j = BodyJointOf(body))
    if (auto* d = dynamic_cast<T6DofJoint*>(j->JointData.get())) d->MakeAllETDisabled();
}

void SetBodyJointCoordinate(TBody& body, int32_t k, double value) {
  if (TJoint* j = BodyJointOf(body))
    if (TGeneralizedJoint* g = j->GeneralData())
      if (TET* et = g->GetVariableET(k)) et->SetCoord0(value);
}

void SaveBodyJointData(TBody& body, std::vector<std::string>& lines) {
  if (TJoint* j = BodyJointOf(body))
    if (j->JointData) j->JointData->Save(lines);
}

TReadWriteElementFactory BodyJointDataClass() { return ElementClassOf<T6DofJoint>(); }

TReadWriteElement* BodyJointData(TBody& body) {
  TJoint* j = BodyJointOf(body);
  // The joint keeps ownership of the data object, so the caller must not delete it.
  return j ? j->JointData.get() : nullptr;
}

TBody* JointBody1(TBasicElement* e) {
  TJoint* j = ServiceAsJoint(e);
  return j ? j->GetBody1() : nullptr;
}

TBody* JointBody2(TBasicElement* e) {
  TJoint* j = ServiceAsJoint(e);
  return j ? j->GetBody2() : nullptr;
}

int32_t JointNDOF(TBasicElement* e) {
  TJoint* j = ServiceAsJoint(e);
  return j ? j->NDOF() : 0;
}

bool IsCutJoint(TBasicElement* e) {
  TJoint* j = ServiceAsJoint(e);
  return j && j->GetCutJoint();
}

bool JointCanCut(TBasicElement* e) {
  TJoint* j = ServiceAsJoint(e);
  return j && j->CanCut;
}

bool IsFixedJoint(TBasicElement* e) {
  TJoint* j = ServiceAsJoint(e);
  return j && j->IsFixedJoint();
}

void AppendJointCoordinates(TBasicElement* e, std::vector<TDragCoordinate>& list) {
  if (TJoint* j = ServiceAsJoint(e)) j->AppendCoorList(list);
}

}  // namespace qw

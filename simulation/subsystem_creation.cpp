// The run-time bodies, force elements and cut joints of a subsystem, made
// when the model is opened for simulation.
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "model/bodies/body.h"
#include "model/forces/bipolar_force.h"
#include "model/forces/linear_force.h"
#include "model/forces/scalar_force.h"
#include "model/forces/sfrc_element.h"
#include "model/forces/vector_force.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data_kinds.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "model/two_body_element.h"
#include "simulation/contacts/contact_kinds.h"
#include "simulation/contacts/point_curve_contact.h"
#include "simulation/contacts/point_set_contact.h"
#include "simulation/contacts/z_contacts.h"
#include "simulation/contacts/z_point_contact.h"
#include "simulation/forces/cam_follower.h"
#include "simulation/forces/combo_friction.h"
#include "simulation/forces/external_forces.h"
#include "simulation/forces/gearing_elements.h"
#include "simulation/forces/linear_elements.h"
#include "simulation/forces/scalar_elements.h"
#include "simulation/forces/vector_elements.h"
#include "simulation/sim_cut_joint.h"
#include "simulation/sim_cut_joint_kinds.h"
#include "simulation/sim_rigid_body.h"
#include "simulation/sim_subsystem.h"

namespace qw {

// Makes the ground as body 0 and body i from model element i - 1, then links them into a tree
// through the joints that are not cut. SimJointList and Body_hinge must be filled before, since
// they are read here. Linking waits until ArrayOfBody is complete because a joint names its bodies
// by their place in it.
void TSimSubsystem::CreateBodies() {
  JointsOrBodiesChanged();
  // TreeOrder borrows pointers from ArrayOfBody, so it is emptied before the bodies go.
  TreeOrder.clear();
  ArrayOfBody.Clear();
  auto base = std::make_unique<TSimRigidBody>(Owner, this);
  base->bodyIndex = 0;
  base->subsIndex = Owner ? Owner->fSimLocalIndex : 1;
  base->OwnerModel = Owner;
  ArrayOfBody.Add(std::move(base));
  for (int32_t i = 1; i <= fBodyCount && Owner; ++i) {
    auto* body = dynamic_cast<TBody*>(Owner->GetElement(i - 1, etBody, false));
    // An element that is not a TBody still gets an entry, so that bodyIndex stays equal to the
    // place in ArrayOfBody.
    auto b = std::make_unique<TSimRigidBody>(body ? static_cast<TBasicElement*>(body->BodyData.get()) : nullptr, this);
    b->ParentBody = body;
    b->bodyIndex = i;
    TQWCustomObject* top = body ? GetOwnerModel(body) : nullptr;
    b->subsIndex = top ? top->fSimLocalIndex : 1;
    b->OwnerModel = top;
    if (body) b->SetInitialPlace(body->Position, body->Orientation);
    // Joint numbers start at 1 and 0 means none; the lookup below then asks for item -1 and counts
    // on getting null.
    b->AdjustedJoint = Body_hinge.empty() ? 0 : BodyHinge(i);
    if (TSimJoint* J = SimJointList.GetItem(b->AdjustedJoint - 1)) {
      b->AdjustedDOF = J->fsNDOF;
      b->AdjustedBody = J->jBody1;
      b->OwnTreeJoint = J;
    }
    ArrayOfBody.Add(std::move(b));
  }
  // composite blocks and children in the tree
  for (int32_t i = 0; i < ArrayOfBody.Count(); ++i)
    if (TSimCustomBody* b = ArrayOfBody.GetItem(i); TSimRigidBody* rigid = b ? b->AsRigidBody() : nullptr)
      rigid->TreeParent = nullptr;
  // The parents were cleared in a loop of their own because a link can point forward: clearing
  // TreeParent here at body 5 would drop what body 2 had just set.
  for (int32_t i = 0; i < ArrayOfBody.Count(); ++i) {
    TSimCustomBody* b = ArrayOfBody.GetItem(i);
    b->SComposite.assign(static_cast<size_t>(std::max(b->AdjustedDOF, 0)), TVector6{});
    b->OutBodySet.clear();
    TSimRigidBody* rigid = b->AsRigidBody();
    if (rigid) rigid->TreeChildren.clear();
    for (int32_t k = 0; k < SimJointList.Count(); ++k) {
      TSimJoint* J = SimJointList.GetItem(k);
      if (J->sJointCut || !J->fJoint || J->jBody1 != i) continue;
      if (TSimCustomBody* child = ArrayOfBody.GetItem(J->jBody2); child && J->jBody2 != 0) {
        b->OutBodySet.push_back(child);
        // OutBodySet takes any child body but TreeChildren only rigid ones, so a non-rigid body
        // and what hangs below it stay out of TreeOrder.
        if (rigid && child->AsRigidBody()) {
          rigid->TreeChildren.push_back(child->AsRigidBody());
          // the ground carries no joint columns
          if (i != 0) child->AsRigidBody()->TreeParent = rigid;
        }
      }
    }
  }
  // the tree order: depth first through the rigid children
  if (TSimCustomBody* base = ArrayOfBody.GetItem(0); TSimRigidBody* root = base ? base->AsRigidBody() : nullptr) {
    // Children are pushed in reverse, so the first comes off the stack first and a parent stands
    // before its children: with 1 and 4 on the ground and 2 on 1 the order is 0, 1, 2, 4. No
    // visited marks are kept, so the joints that are not cut must form a tree.
    std::vector<TSimRigidBody*> open{root};
    while (!open.empty()) {
      TSimRigidBody* b = open.back();
      open.pop_back();
      TreeOrder.push_back(b);
      // the children taken in their order
      open.insert(open.end(), b->TreeChildren.rbegin(), b->TreeChildren.rend());
    }
  }
}

// Goes through the model's lists kind by kind and moves each run-time element into the list that
// owns it. fssindex, SimJointList and the bound library procedures must be in place before, as
// they are read here. A special force or contact that yields no run-time element is reported
// through Unbuilt and left out, so a place in a run-time list need not match the place in the
// model's.
void TSimSubsystem::CreateForceElements() {
  TQWMBSObject* model = Owner;
  if (!model) return;
  // an element is linked outside when its actual body 2 is the external body
  auto outside = [](TBasicElement* e) {
    auto* b = dynamic_cast<TBiLinkElement*>(e);
    return b && b->ActualBody2() == ExternalBody.get();
  };
  auto adopt = [this](TSimAppliedForce& f) { f.isubsParent = fssindex; };
  // special forces: gearings, coil springs and bushings; the other kinds have no run-time class yet
  for (int32_t i = 0; i < model->SFrcList.Count(); ++i) {
    TBasicElement* e = model->SFrcList[i];
    if (outside(e)) continue;
    auto* sfrc = dynamic_cast<TSpecialFrc*>(e);
    std::unique_ptr<TSimAppliedForce> f;
    TSimForceOList* list = nullptr;
    // The kinds are tried in turn and the first match wins; a factory that returns null passes the
    // element on, and sfrc itself is null when the cast fails.
    if (auto g = CreateSimGearing(sfrc)) {
      f = std::move(g);
      list = &GearingList;
    } else if (sfrc && sfrc->SFrcData && sfrc->SFrcType == sfrcSpring) {
      f = std::make_unique<TSimSpring>(sfrc);
      list = &SpringList;
    } else if (sfrc && sfrc->SFrcData && sfrc->SFrcType == sfrcBushing) {
      f = std::make_unique<TSimBushingFrc>(sfrc, BushingList.Count());
      list = &BushingList;
    } else if (sfrc && sfrc->SFrcType == sfrcCam && TSimCam::CanRun(sfrc)) {
      f = std::make_unique<TSimCam>(sfrc);
      list = &CamList;
    } else if (auto combo = CreateSimComboFriction(sfrc, i + 1 + 15000, fssindex)) {
      // Called while the element still has its own type; f knows it only as a TSimAppliedForce.
      combo->AddDiffFrc(DiffFrcList);
      f = std::move(combo);
      list = &ComboFrictList;
    }
    if (!f) {
      Unbuilt("special force", e);
      continue;
    }
    if (auto* b = dynamic_cast<TSimBushingFrc*>(f.get())) b->AddDiffFrc(DiffFrcList);
    adopt(*f);
    list->Add(std::move(f));
  }
  // contacts: points on a plane in their own list, the others with the sphere contacts;
  // a surface's number is the one the task library's z-function gives it, those
  // linked outside counted too
  const std::vector<std::pair<TBasicElement*, int32_t>> surfaces = ZSurfaceNumbers(*model);
  auto surfaceNumber = [&](TBasicElement* e) {
    for (const auto& [element, number] : surfaces)
      if (element == e) return number;
    return 0;
  };
  for (int32_t i = 0; i < model->CFrcList.Count(); ++i) {
    TBasicElement* e = model->CFrcList[i];
    if (outside(e)) continue;
    // The second argument is true only when the subsystem runs on the library's equations and the
    // library's z-function was found.
    std::unique_ptr<TSimAppliedForce> f = CreateSimContact(e, !GetNumericEquations() && ssAllProc.DoZFunc);
    if (!f) {
      Unbuilt("contact", e);
      continue;
    }
    adopt(*f);
    if (auto* z = dynamic_cast<TSimZContact*>(f.get())) z->cindex = surfaceNumber(e);
    if (auto* z = dynamic_cast<TSimContZPoint*>(f.get())) z->cIndex = surfaceNumber(e);
    // The type has to be tested before the move below empties f; what is neither kind goes to
    // SpherePlaneList.
    TSimForceOList& list = dynamic_cast<TSimContPlanePoint*>(f.get())      ? PointsPlaneList
                           : dynamic_cast<TSimPointCurveContact*>(f.get()) ? PointCurveList
                                                                          : SpherePlaneList;
    list.Add(std::move(f));
  }
  for (int32_t i = 0; i < model->LFrcList.Count(); ++i) {
    auto* e = dynamic_cast<TLFrc*>(model->LFrcList[i]);
    if (!e || !BodiesAssigned(e)) continue;
    auto f = std::make_unique<TSimLFrc>(e);
    adopt(*f);
    LinearFrcList.Add(std::move(f));
  }
  for (int32_t i = 0; i < model->AFrcList.Count(); ++i) {
    auto* e = dynamic_cast<TAFrc*>(model->AFrcList[i]);
    if (!e || !BodiesAssigned(e)) continue;
    auto f = std::make_unique<TSimAFrc>(e);
    adopt(*f);
    SimAFrcList.Add(std::move(f));
  }
  // bipolar forces
  for (int32_t i = 0; i < model->BFrcList.Count(); ++i) {
    auto* e = dynamic_cast<TBFrc*>(model->BFrcList[i]);
    if (!e || outside(e)) continue;
    auto f = std::make_unique<TSimBipolarFrc>(e);
    adopt(*f);
    // the task library tells its external laws apart by the element's place among the bipolar forces
    f->ElementIndex = i + 1;
    f->FrcParent = e->BFrcData();
    f->SetForceType(e->BipolarForce ? e->BipolarForce->GetForceType() : sftNone);
    f->AddDiffFrc(DiffFrcList);
    BipolarFrcList.Add(std::move(f));
  }
  // scalar torques and the force laws of joint coordinates
  CreateScalarElements();
  // joints that leave the model: their loads come from the task library, numbered in order
  for (int32_t k = 0; k < SimJointList.Count(); ++k) {
    TJoint* joint = SimJointList.GetItem(k)->fJoint;
    if (!joint) continue;
    if (joint->GetExternalEl() && !joint->IncludedElement() && BodiesAssigned(joint) && IsGeneralKind(joint->Kind())) {
      auto f = std::make_unique<TSimExternalJointFrc>(joint);
      adopt(*f);
      // Two numberings: JointIndex is the place among all joints, ExtFrcIndex the place among the
      // external ones. If joints 3 and 7 qualify, they get 3 and 7 in the first, 1 and 2 in the
      // second.
      f->JointIndex = k + 1;
      f->ExtFrcIndex = ExtFrcList.Count() + 1;
      ExtFrcList.Add(std::move(f));
    }
  }
}

void TSimSubsystem::RemoveCutJoints() {
  // the cut joints of an earlier Init go; the other constraints keep their places in order
  RemoveCutGearing();
  std::vector<TSimAppliedForce*> kept;
  // Kept are the entries that are no cut joints, and cut joints with no run-time joint set.
  for (int32_t i = 0; i < CutJointList.Count(); ++i)
    if (!CutJointOf(CutJointList[i]) || !static_cast<TSimCutJoint*>(CutJointList[i])->SimJoint())
      kept.push_back(CutJointList[i]);
  if (static_cast<int32_t>(kept.size()) == CutJointList.Count()) return;
  // The whole list is emptied and refilled; entries not put back are destroyed with owned at the
  // end.
  std::vector<std::unique_ptr<TSimAppliedForce>> owned;
  while (CutJointList.Count() > 0) owned.push_back(CutJointList.Extract(CutJointList[0]));
  // Both index lists hold places in CutJointList, which shift here. The kept entries are all
  // entered as internal: from joint, constraint, joint only the constraint stays, at place 0.
  InternalCutIndex.clear();
  ExternalCutIndex.clear();
  for (auto& e : owned) {
    if (std::find(kept.begin(), kept.end(), e.get()) == kept.end()) continue;
    CutJointList.Add(std::move(e));
    InternalCutIndex.push_back(CutJointList.Count() - 1);
  }
}

void TSimSubsystem::AddCutJoint(TSimJoint& J) {
  std::unique_ptr<TSimCutJoint> cut = CreateSimCutJoint(J.fJoint);
  if (!cut) {
    Unbuilt("cut joint", J.fJoint);
    return;
  }
  cut->isubsParent = fssindex;
  cut->SetSimJoint(RunOfNewElement(), &J);
  // Asked after SetSimJoint has been given the joint, and before the move leaves cut null.
  const bool external = cut->IsExternal();
  CutJointList.Add(std::move(cut));
  (external ? ExternalCutIndex : InternalCutIndex).push_back(CutJointList.Count() - 1);
}

}  // namespace qw

// The fixed ground body of a model, body joints for bodies outside the
// kinematic tree, the ground body of a run, the removal of joints to the
// external body and the fixation file of a model.
#include <cmath>
#include <filesystem>
#include <numbers>
#include <system_error>

#include "model/bodies/body.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data_kinds.h"
#include "model/joints/joint_services.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "model/forces/sfrc_element.h"
#include "model/services.h"
#include "model/subsystems.h"

namespace qw {

namespace {

TJoint* FixedAsJoint(TBasicElement* e) { return dynamic_cast<TJoint*>(e); }

// a name that can stand as one path component of a model folder
bool PlainComponent(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

TBody* TQWMBSObject::AddGround(const std::string& name) {
  auto body = std::make_unique<TBody>(this);
  TBody* ground = body.get();
  BodyList.Insert(0, std::move(body));
  ground->SetName(name);
  ground->CreateBodyJoint();
  ground->CanDelete = false;
  // no coordinates: the ground stays at the origin of the model
  if (TJoint* j = FixedAsJoint(ground->BodyJoint.get())) {
    if (TGeneralizedJoint* g = j->GeneralData())
      for (int32_t k = 0; k < 6; ++k)
        if (TET* et = g->GetVariableET(k)) et->SetEnabled(false);
    j->UserWeight = 0.0;
  }
  // the new body joins the body lists, then the joints and the tree follow
  OnBodyListChanged(false, true);
  return ground;
}

void TQWMBSObject::AddFictJoints() {
  EnsureBodyLists();
  bool added = false;
  const std::vector<TBody*> bodies = fFullBodyList;
  for (TBody* b : bodies) {
    if (b->InTree() || GetOwnerModel(b) != this) continue;
    if (!b->BodyJoint) {
      b->CreateBodyJoint();
      added = added || b->BodyJoint != nullptr;
    }
    TJoint* j = FixedAsJoint(b->BodyJoint.get());
    TGeneralizedJoint* g = j ? j->GeneralData() : nullptr;
    if (!g) continue;
    // translations to the body's position, rotations by its angles of the
    // joint's own sequence
    double a[3] = {0.0, 0.0, 0.0};
    Mat3ToAngles(b->Orientation, BodyJointAngleSequence(*b), a[0], a[1], a[2]);
    for (int32_t k = 0; k < 6; ++k) {
      TET* et = g->GetVariableET(k);
      if (!et) continue;
      et->SetCoord0(k < 3 ? b->Position(k + 1) : a[k - 3] * 180.0 / std::numbers::pi);
    }
    g->RefreshNumeric();
    j->CalcRelativePosition(false, true);
  }
  if (added) OnJointListChanged(false, false);
}

TBody* TQWMBSObject::GroundBody() {
  TBody* b = GetBodyByName("groundinternal");
  if (!b) b = GetBodyByName("ground");
  if (!b) return nullptr;
  TJoint* j = FixedAsJoint(b->BodyJoint.get());
  return j && j->GetCoordNumber(true) == 0 ? b : nullptr;
}

void TQWMBSObject::RemoveExternal() {
  for (int32_t i = JointList.Count() - 1; i >= 0; --i) {
    auto* j = dynamic_cast<TBiLinkElement*>(JointList[i]);
    if (!j || j->ActualBody2() != ExternalBody.get()) continue;
    // out of the list; kept alive, as whatever still points at it may look
    fRemovedExternalJoints.push_back(JointList.Extract(JointList[i]));
  }
  for (TQWCustomObject* m : SubsystemModels(true))
    if (auto* s = dynamic_cast<TQWMBSObject*>(m)) s->RemoveExternal();
  OnJointListChanged(false, true);
}

bool TQWMBSObject::NeedFixation() {
  for (int32_t i = 0; i < SFrcList.Count(); ++i)
    if (SFrcList[i] && SpecialForceInfoOf(SFrcList[i]).Gearing) return true;
  return false;
}

bool TQWMBSObject::FixationExists() {
  std::string base = GetName();
  if (auto* sub = dynamic_cast<TMBSSubsystem*>(this)) base = sub->ParentName;
  const std::string modelName = GetName();
  if (!PlainComponent(base) || !PlainComponent(modelName)) return false;
  std::string path = fPath;
  for (char& c : path)
    if (c == '\\') c = '/';
  const std::filesystem::path file = std::filesystem::path(path) / modelName / (base + ".fix");
  std::error_code ec;
  return std::filesystem::is_regular_file(file, ec);
}

void TQWMBSObject::RemoveEmptyET() {
  for (TBasicElement* e : fFullJointList)
    if (TJoint* j = FixedAsJoint(e))
      if (auto* g = dynamic_cast<TGeneralizedJoint*>(j->JointData.get())) g->RemoveEmptyET();
}

}  // namespace qw

// A model as drag source and drop target: the element that stands for it,
// the hints, identifier scaling of a dropped component, and the picks of a
// gear component.
#include <cmath>

#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/identifiers.h"
#include "model/forces/sfrc_data.h"
#include "model/forces/sfrc_element.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "model/services.h"

namespace qw {


namespace {
// the two picks of a gear drop
TBasicElement* FirstPick = nullptr;
// Both picks are bare pointers shared by all models, so just one gear drop can be in progress at a
// time.
TBasicElement* SecondPick = nullptr;

bool IsGearKind(TObjectDragType t) { return t != odtSimpleElement; }
bool IsGearPair(TObjectDragType t) { return IsGearKind(t) && t != odtGearSingle; }

// the gear's axis of a picked vector or frame
TVector3 PickAxis(TBasicElement* target) {
  // A target that is neither a vector nor a frame, null included, gives the X axis.
  if (auto* v = dynamic_cast<TQW3DVector*>(target)) return v->Vector;
  if (auto* o = dynamic_cast<TQW3dOrientedPoint*>(target)) return o->GetVectorEx();
  return {1.0, 0.0, 0.0};
}

// the joint of a gear takes the picked body, axis and point
void AttachGearJoint(TBasicElement* element, TQW3DPoint* pick, const TVector3& axis) {
  // Without a joint or a picked point nothing changes. Otherwise the pick becomes the first end of
  // the joint, and its coordinates are taken as expressions, not numbers, so the joint keeps
  // following the identifiers used in them.
  auto* joint = dynamic_cast<TJoint*>(element);
  if (!joint || !pick) return;
  joint->SetBody1(pick->ParentBody());
  auto* data = dynamic_cast<T1dofJoint*>(joint->JointData.get());
  if (joint->IsRotationalJoint() && data) data->JointVectors[0] = axis;
  for (int32_t j = 1; j <= 3; ++j) {
    joint->SetPointExpression(1, j, pick->GetCoordExpression(j));
    if (data) data->SetPointExpression(1, j, pick->GetCoordExpression(j));
  }
  // Runs last, when the body and the point of the joint are already set.
  if (auto* g = dynamic_cast<TGeneralizedJoint*>(joint->JointData.get())) g->JointModification();
}
// the gear pair of a dropped gear component: the model's first special force
TGearingFRC* DroppedGearing(TQWMBSObject& model) {
  // The result is null when there is no special force or the first one is not a gearing, so
  // callers have to test it.
  auto* f = model.SFrcList.Count() > 0 ? dynamic_cast<TSpecialFrc*>(model.SFrcList[0]) : nullptr;
  return f && f->SFrcType == sfrcGearing ? dynamic_cast<TGearingFRC*>(f->SFrcData.get()) : nullptr;
}

}  // namespace

bool TQWMBSObject::CanDragElement(TBasicElement* element) {
  if (TQWCustomObject::CanDragElement(element)) return true;
  if (!element) return false;
  if (dynamic_cast<TBody*>(element) || element->BasicElementType == etSubsystem ||
      dynamic_cast<TQWMBSObject*>(element))
    return true;
  if (dynamic_cast<TBiLinkElement*>(element)) {
    // The full body list is cached; it must be brought up to date before it is read.
    EnsureBodyLists();
    for (TBody* b : fFullBodyList)
      if (b->InTree()) return true;
  }
  return false;
}

std::unique_ptr<TDragElement> TQWMBSObject::CreateDragElement() {
  TBasicDragElement* element = nullptr;
  if (IsGearKind(ObjectDragType)) {
    element = this;
  } else {
    // the only element of a kind stands for the model; the last such kind wins
    for (TOOList<TBasicElement>* list : {static_cast<TOOList<TBasicElement>*>(nullptr), &JointList, &BFrcList, &STrqList,
                                         &CFrcList, &SFrcList, &AFrcList, &LFrcList}) {
      // The null entry stands for the body list, which is tested separately. Being first, a single
      // body is the weakest choice: with one body, one joint and one contact force in CFrcList,
      // the force is taken.
      if (!list) {
        if (BodyList.Count() == 1) element = BodyList[0];
        continue;
      }
      if (list->Count() == 1)
        if (auto* e = dynamic_cast<TBasicDragElement*>((*list)[0])) element = e;
    }
    // These two tests override the loop. A lone road wheel is dragged as the body even if it has
    // joints or forces, and two or more bodies make the model itself the dragged element.
    if (BodyList.Count() == 1 && BodyList[0]->IsRoadWheel()) element = BodyList[0];
    if (BodyList.Count() >= 2) element = this;
  }
  hDragElement = element;
  if (!element) return nullptr;
  auto drag = std::make_unique<TDragElement>(element);
  element->AddDragHints(drag->OperationHints);
  return drag;
}

void TQWMBSObject::AddDragHints(std::vector<std::string>& hints) {
  if (IsGearPair(ObjectDragType)) {
    hints.push_back(GetResText(1195));
    hints.push_back(GetResText(1196));
  } else if (ObjectDragType == odtGearSingle) {
    hints.push_back(GetResText(1199));
    hints.push_back(GetResText(1196));
  }
}

void TQWMBSObject::IdentsFromDrop(double scale) {
  TQWCustomObject::IdentsFromDrop(scale);
  static const char* const kCubed[] = {"bfrc_spring_k", "clfrcstiffnessx", "clfrcstiffnessy", "clfrcstiffnessz",
                                       "clfrcdissx",    "clfrcdissy",      "clfrcdissz"};
  static const char* const kLinear[] = {"bfrc_spring_l0",  "bfrc_spring_r",  "bfrc_spring_drod", "bfrc_damper_l0",
                                        "bfrc_damper_r",   "bfrc_dampspr_k", "bfrc_dampspr_l0",  "bfrc_dampspr_d",
                                        "bfrc_dampspr_r",  "hlfrcspring",    "rlfrcsptring",     "dhlfrcspring",
                                        "hlfrcspringd",    "rlfrcsptringd",  "dhlfrcspringd"};
  // The cube applies to the first group only: a scale of 2 passes 8 for those names and 2 for the
  // linear ones.
  for (const char* n : kCubed) SetNewIdentValue(n, scale * scale * scale);
  for (const char* n : kLinear) SetNewIdentValue(n, scale);
}

void TQWMBSObject::CorrectIdentsBeforeDrop() {
  if (!IsGearKind(ObjectDragType)) return;
  // The counter is raised before use and kept for later drops, so each gear gets a fresh number.
  // From 4, a pair becomes Gear5 and Gear6, while a single gear uses Gear5 for both of its
  // prefixes.
  const std::string name1 = "Gear" + std::to_string(++GearsCompCount);
  const std::string name2 = IsGearPair(ObjectDragType) ? "Gear" + std::to_string(++GearsCompCount) : name1;
  for (int32_t i = 0; i < IdentifierList->Count(); ++i) {
    TIdentifier* ident = IdentifierList->GetItem(i);
    const std::string lower = LowerCase(ident->Name);
    std::string prefix;
    if (lower.starts_with("gear1") || (lower.starts_with("gear2") && ObjectDragType == odtGearSingle))
      prefix = name1;
    else if (lower.starts_with("gear2"))
      prefix = name2;
    else
      continue;
    const std::string oldName = ident->Name;
    // Both prefixes are five characters long, so the rest of the name survives: "gear1_z" with
    // Gear5 becomes "Gear5_z".
    const std::string newName = prefix + oldName.substr(5);
    // the gear code finds the identifier again by this name; the value tells an edit
    ident->OldName = oldName;
    ident->OldValue = ident->GetValue();
    ident->ChangeName(newName);
    // every expression of the model that used the old name
    std::string protocol;
    ReplaceIdentifiers(oldName, newName, nullptr, protocol);
  }
}

std::string TQWMBSObject::CurrentGearName() {
  if (ObjectDragType == odtGearSingle) return "Gear" + std::to_string(GearsCompCount);
  // Relies on CorrectIdentsBeforeDrop having raised the counter already: at 6 the pair is named
  // "Gear5_6".
  if (IsGearPair(ObjectDragType))
    return "Gear" + std::to_string(GearsCompCount - 1) + "_" + std::to_string(GearsCompCount);
  return GetResText(976);
}

int32_t TQWMBSObject::DragEvent(const TPoint3& at, const TDropObject& target, const std::string& text,
                                int32_t extra) {
  // Start of a new drop: picks left from an earlier one may point to elements that no longer
  // exist.
  if (EventsCount == 0) FirstPick = SecondPick = nullptr;
  auto* point = dynamic_cast<TQW3DPoint*>(target.Element);
  // The identifiers in the point's coordinates are brought into this model first, because
  // AttachGearJoint copies those expressions into its joints.
  if (point && point->ParentBody())
    for (int32_t j = 1; j <= 3; ++j) AppendIdentsFromExpression(point->GetCoordExpression(j), point->GetElOwner() ? dynamic_cast<TQWCustomObject*>(point->GetElOwner()) : nullptr);
  // a plain component of several bodies needs no picks: one drop adds it
  if (!IsGearKind(ObjectDragType)) return TBasicDragElement::DragEvent(at, target, text, extra);
  const bool needsAxis = IsGearPair(ObjectDragType) || EventsCount == 2;
  const bool axisTarget = dynamic_cast<TQW3DVector*>(target.Element) || dynamic_cast<TQW3dOrientedPoint*>(target.Element);
  // For gears, 0 means the first pick was taken, 2 that the drop is complete, and 1 that the pick
  // was refused. A refusal leaves EventsCount as it is, so the same pick can be repeated.
  if (needsAxis && !axisTarget) {
    AppMessageDlg(GetResText(1197), mtError, mbOK);
    return 1;
  }
  const TVector3 axis = PickAxis(target.Element);
  int32_t result = 1;
  if (EventsCount == 0) {
    result = 0;
    if (IsGearPair(ObjectDragType)) {
      FirstPick = target.Element;
      if (JointList.Count() > 0) AttachGearJoint(JointList[0], point, axis);
    } else if (auto* body = point ? point->ParentBody() : dynamic_cast<TBody*>(target.Element);
               body && body != BaseBody.get() && SFrcList.Count() > 0) {
      // The first event of a single gear selects a body, directly or through a point on it, and
      // makes it body 1 of the first special force. The ground is not accepted for this.
      if (auto* f = dynamic_cast<TBiLinkElement*>(SFrcList[0])) f->SetBody1(body);
    }
  } else if (EventsCount == 1) {
    result = 2;
    SecondPick = target.Element;
    // The second wheel of a pair sits on joint 1, while a single gear has its joint at 0.
    const int32_t index = ObjectDragType == odtGearSingle ? 0 : 1;
    if (index < JointList.Count()) AttachGearJoint(JointList[index], point, axis);
  }
  if (result != 1) ++EventsCount;
  // Both joints are attached by now. For a single gear FirstPick is still null here, since its
  // first event stores no pick.
  if (result == 2)
    if (TGearingFRC* g = DroppedGearing(*this)) g->ComputeFromDrop(FirstPick, SecondPick);
  return result;
}

void TQWMBSObject::RefreshFromDropWithNewIdents() {
  // Meant for after CorrectIdentsBeforeDrop, which leaves the old name and value in each renamed
  // identifier for the gear code to use.
  if (IsGearKind(ObjectDragType))
    if (TGearingFRC* g = DroppedGearing(*this)) g->CorrectFromDrop();
}

}  // namespace qw

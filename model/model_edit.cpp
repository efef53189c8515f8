// Editing operations of a model: merging one model into another, moving
// graphic objects while others refer to them by index, the link codes that
// let a deleted body or graphic object come back through undo, the
// identifier scan with undo recording, and the cascades that keep the
// references sound when a body, graphic object, curve or force law goes.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "foundation/qw_exception.h"
#include "foundation/text_utils.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/bodies/rigid_body_data.h"
#include "model/contacts/contact.h"
#include "model/custom_object.h"
#include "model/forces/vector_force.h"
#include "model/identifiers.h"
#include "model/joints/joint.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "model/scan_record.h"
#include "model/services.h"
#include "model/subsystems.h"
#include "model/two_body_element.h"
#include "model/variables.h"
#include "model/undo.h"

namespace qw {


namespace {

// Roles run from 0 to 4, and handles must stay below the factor to be read back. Handle 37 in role
// 3 gives 30000037.
constexpr int32_t kRoleFactor = 10000000;  // link code = role * kRoleFactor + handle
// Adding 1 to the position puts each such code at 1000000 or more, apart from plain handles, which
// must be smaller. Position 2 and handle 15 give 3000015.
constexpr int32_t kGOCodeFactor = 1000000;  // GO code = (position + 1) * kGOCodeFactor + handle

TQWMBSObject* EditedMBS(TQWCustomObject* m) { return dynamic_cast<TQWMBSObject*>(m); }

// an index after a graphic object moved from oldIndex to newIndex
int32_t MovedIndex(int32_t i, int32_t newIndex, int32_t oldIndex) {
  // A negative index means no object and stays as it is. When 1 moves to 3, the old 2 and 3 become
  // 1 and 2; when 3 moves to 1, the old 1 and 2 become 2 and 3.
  if (i < 0) return i;
  if (i == oldIndex) return newIndex;
  if (newIndex > oldIndex && i > oldIndex && i <= newIndex) return i - 1;
  if (newIndex < oldIndex && i >= newIndex && i < oldIndex) return i + 1;
  return i;
}

bool RefersTo(TCustomGraphicObject* go, const std::function<bool(int32_t index)>& test) {
  // The visitor cannot stop early, so the result is gathered in a flag while the references are
  // walked.
  bool found = false;
  go->ForEachGOReference([&](int32_t, int32_t& index) {
    if (test(index)) found = true;
  });
  return found;
}

// the body of a model's full body list, by handle
TBody* BodyByHandle(TQWMBSObject* model, int32_t handle) {
  if (!model) return nullptr;
  // The full list is a cache, refreshed here so that a body added or removed just before is seen
  // correctly.
  model->EnsureBodyLists();
  for (TBody* b : model->fFullBodyList)
    if (b && b->fHandle == handle) return b;
  return nullptr;
}

bool InBodyList(TQWMBSObject* model, TBody* body) {
  if (!model || !body) return false;
  model->EnsureBodyLists();
  return std::find(model->fFullBodyList.begin(), model->fFullBodyList.end(), body) != model->fFullBodyList.end();
}

// rebuilds the joint lists of a model and of each model above it
void JointListsChangedUpwards(TQWMBSObject* model) {
  for (int32_t depth = 0; model; ++depth) {
    // A model that owned itself through its chain would loop forever; the depth limit turns that
    // into an error.
    if (depth > kMaxModelDepth) throw EQWError("circular chain of owning models");
    model->OnJointListChanged(false, true);
    model = EditedMBS(model->fElOwner);
  }
}

}  // namespace

// ================================================================ container

void TQWCustomObject::SetUnDoPtr(TModifyItem* item) {
  fUnDoPtr = item;
  // Without a current record there is no last direction either, so the next undo or redo starts
  // afresh.
  if (!item) PreviousUnDoOperation = 0;
}

void TQWCustomObject::ClearUndo() {
  // The pointer is cleared before the record it points to is freed with the list.
  fUnDoPtr = nullptr;
  UndoList.Clear();
}

bool TQWCustomObject::UnDoExists() {
  if (UndoList.Count() < 1) return false;
  // At the oldest record an undo remains possible only if the last step was a redo (1) of it. A
  // null pointer, with nothing undone yet, also differs from the first record and gives true.
  return fUnDoPtr != UndoList.GetItem(0) || PreviousUnDoOperation == 1;
}

void TQWCustomObject::CurrentUnDoIndex(bool backward, int32_t& index) {
  // The index moves on only when the direction repeats. After undoing record 3, a second undo goes
  // to 2, while a redo stays at 3, because that is the record to bring back.
  if (backward && PreviousUnDoOperation == -1) --index;
  if (!backward && PreviousUnDoOperation == 1) ++index;
  fUnDoPtr = UndoList.GetItem(index);
}

void TQWCustomObject::CorrectUNDOCopy(TBasicElement* copy) {
  // A copy kept for undo is not in GOList, so it must not carry a position there.
  if (auto* go = dynamic_cast<TCustomGraphicObject*>(copy)) go->fIndex = -1;
}

void TQWCustomObject::AssignBasic(TQWCustomObject* source) {
  if (!source) return;
  Gravitation = source->Gravitation;
  SetObjectSize(source->fObjectSize);
}

void TQWCustomObject::SetComputeNormals(bool value) {
  fComputeNormals = value;
  for (TQWCustomObject* m : SubsystemModels(true)) m->SetComputeNormals(value);
}

bool TQWCustomObject::CanComputeEdges() {
  for (int32_t i = 0; i < GOList.Count(); ++i)
    if (GOList.GetItem(i)->CanComputeEdges()) return true;
  return false;
}

void TQWCustomObject::ComputeEdges() {
  for (int32_t i = 0; i < GOList.Count(); ++i)
    if (GOList.GetItem(i)->CanComputeEdges()) GOList.GetItem(i)->ComputeEdges();
}

double TQWCustomObject::CalcObjectSize() {
  // an empty scene has no box
  if (GOList.Count() == 0) return 1.0;
  TVector3 lo{1e30, 1e30, 1e30}, hi{-1e30, -1e30, -1e30};
  for (int32_t i = 0; i < GOList.Count(); ++i) {
    // Each object starts from an inverted box. One that sets no bounds then leaves lo and hi
    // unchanged in the min and max below.
    TVector3 a{1e30, 1e30, 1e30}, b{-1e30, -1e30, -1e30};
    GOList.GetItem(i)->CalcGabarites(a, b);
    lo = {std::min(lo.x, a.x), std::min(lo.y, a.y), std::min(lo.z, a.z)};
    hi = {std::max(hi.x, b.x), std::max(hi.y, b.y), std::max(hi.z, b.z)};
  }
  if (lo.x > hi.x || lo.y > hi.y || lo.z > hi.z) return 1.0;  // no object gave a box
  const double d = std::sqrt((hi.x - lo.x) * (hi.x - lo.x) + (hi.y - lo.y) * (hi.y - lo.y) +
                             (hi.z - lo.z) * (hi.z - lo.z));
  // The size is the diagonal of the common box: sides 3, 4 and 0 give 5. A single point or an
  // infinite extent gives 1, so the result is finite and positive.
  return d == 0 || !std::isfinite(d) ? 1.0 : d;
}

TObjectDragType TQWCustomObject::GetDragType(const std::string& fileName) {
  // The bare file name is compared, without letter case. A name that still has its folder matches
  // nothing and counts as a simple element.
  const std::string n = LowerCase(Trim(fileName));
  if (n == "gears2.qwd") return odtGears2;
  if (n == "gears2int.qwd") return odtGearsInt2;
  if (n == "gears2cone.qwd") return odtGearsCone2;
  if (n == "gears2cone_1.qwd") return odtGearsCone2_1;
  if (n == "gears2cone_2.qwd") return odtGearsCone2_2;
  if (n == "gearsingle.qwd") return odtGearSingle;
  return odtSimpleElement;
}

// ---------------------------------------------------------------- append

void TQWCustomObject::Append(TQWCustomObject* source, TUNDOList* undoList) {
  LastAdded = nullptr;
  // Appending a model to itself would empty its own identifier list in the loop below.
  if (!source || source == this) return;
  // identifiers: one of a name this model has stays here with its value
  TIdentifierList& from = *source->IdentifierList;
  // The first entry is removed on each pass, copied or not, so the loop ends and the source is
  // left without identifiers.
  while (from.Count() > 0) {
    TIdentifier* ident = from.GetItem(0);
    if (ident && !IdentifierList->FindByName(ident->Name)) {
      // a copy made for this list: value cells stay with their list
      auto copy = std::make_unique<TIdentifier>(IdentifierList.get());
      copy->Assign(*ident);
      copy->CanDelete = ident->CanDelete;
      copy->InternalComputation = ident->InternalComputation;
      IdentifierList->Identifiers.Add(std::move(copy));
    }
    from.Identifiers.Delete(0);
  }
  // Done once all identifiers are in, since the expression of one may use another.
  IdentifierList->RefreshNumeric();
  // graphic objects follow this model's own; their references move with them
  AppendGOIndex = source->GOList.Count() > 0 ? GOList.Count() : -1;
  for (int32_t i = 0; i < source->GOList.Count(); ++i) source->GOList.GetItem(i)->fIndex = GOList.Count() + i;
  // The first source object is left out because an object refers only to earlier ones, the rule
  // that AcceptExchange keeps. All this has to happen before AppendList changes the count of
  // GOList.
  if (source->GOList.Count() > 1 && AppendGOIndex > 0)
    for (int32_t i = 1; i < source->GOList.Count(); ++i)
      source->GOList.GetItem(i)->ForEachGOReference([&](int32_t, int32_t& index) {
        if (index > -1) index += AppendGOIndex;
      });
  AppendList(source->GOList, GOList, undoList);
  AppendList(source->SubsList, SubsList, undoList);
}

void TQWCustomObject::AppendedElement(TBasicElement* element, TUNDOList* undoList) {
  if (!element) return;
  element->SetElOwner(this);
  // The points, vectors and frames of a body have owner links of their own, which would otherwise
  // still name the source model.
  if (auto* body = dynamic_cast<TBody*>(element)) {
    for (int32_t i = 0; i < body->Points.Count(); ++i) body->Points[i]->SetElOwner(this);
    for (int32_t i = 0; i < body->Vectors.Count(); ++i) body->Vectors[i]->SetElOwner(this);
    for (int32_t i = 0; i < body->OrientedPoints.Count(); ++i) body->OrientedPoints[i]->SetElOwner(this);
  }
  // Graphic objects were renumbered in Append and are left out here. Other elements get the same
  // offset: index 2 with offset 5 becomes 7, and without appended graphics the link is dropped to
  // -1.
  if (auto* v = dynamic_cast<TVisualElement*>(element); v && !dynamic_cast<TCustomGraphicObject*>(element))
    v->fGoIndex = v->fGoIndex > -1 && AppendGOIndex > -1 ? v->fGoIndex + AppendGOIndex : -1;
  // links to bodies outside this model are lost
  auto* m = EditedMBS(this);
  // An empty link counts as kept. The ground is accepted in each role, the external body only as
  // body 2, and other bodies must be in this model's full list.
  auto keeps = [&](TBody* b, bool externalToo) {
    if (!b) return true;
    if (b == BaseBody.get() || (externalToo && b == ExternalBody.get())) return true;
    return InBodyList(m, b);
  };
  if (auto* e = dynamic_cast<TBiLinkElement*>(element)) {
    if (!keeps(e->fbody1, false)) e->fbody1 = nullptr;
    if (!keeps(e->fbody2, true)) e->fbody2 = nullptr;
    if (auto* a = dynamic_cast<TAFrc*>(element); a && !keeps(a->FBodyRef, false)) a->FBodyRef = nullptr;
  }
  if (element->BasicElementType == etSubsystem) {
    if (TQWCustomObject* sm = element->SubsystemModel()) {
      sm->SetObjectSize(fObjectSize);
      if (EditedMBS(sm)) sm->SetObjectIdentifier(sm->fObjectIdentifier);
    }
  }
  // Recorded last, when the owner and the links of the element are already those of this model.
  if (undoList) undoList->Add(std::make_unique<TModifyItem>(meAdd, nullptr, element));
}

void TQWMBSObject::Append(TQWCustomObject* source, TUNDOList* undoList) {
  TQWCustomObject::Append(source, undoList);
  auto* src = EditedMBS(source);
  if (!src || src == this) return;
  // Remembers what the base merge left in LastAdded, to fall back on if the lists below leave it
  // null.
  TBasicDragElement* last = LastAdded;
  // bodies first, so that the links of the elements to them are kept
  AppendList(src->BodyList, BodyList, undoList);
  // The full body lists must know the moved bodies before the joints and forces follow.
  // AppendedElement looks bodies up there and would cut the links to those it does not find.
  OnBodyListChanged(false, false);
  src->OnBodyListChanged(false, false);
  // Lists are paired by position, so both models must hold the element kinds in the same order.
  for (size_t k = 0; k < TwoBodyDataList.size() && k < src->TwoBodyDataList.size(); ++k)
    AppendList(*src->TwoBodyDataList[k], *TwoBodyDataList[k], undoList);
  AppendList(src->WFrcList, WFrcList, undoList);
  AppendList(src->ConnList, ConnList, undoList);
  AppendList(src->VarList, VarList, undoList);
  AppendList(src->CurveList, CurveList, undoList);
  AppendList(src->Sensors, Sensors, undoList);
  AppendList(src->LocalSC, LocalSC, undoList);
  if (!LastAdded) LastAdded = last;
  src->OnBodyListChanged(false, false);
  OnBodyListChanged(false, true);
}

// ---------------------------------------------------------------- reordering

bool TQWCustomObject::AcceptExchange(TBasicElement* element, int32_t newIndex, int32_t oldIndex) {
  auto* go = dynamic_cast<TCustomGraphicObject*>(element);
  if (!go || newIndex == oldIndex) return true;
  // Graphic objects may refer only to objects before them. Moving one down the list is refused
  // when any object it would pass refers to it: from 1 to 3, objects 2 and 3 are tested.
  if (newIndex > oldIndex) {
    // no object that would come before it may refer to it
    for (int32_t i = oldIndex + 1; i <= newIndex && i < GOList.Count(); ++i)
      if (TCustomGraphicObject* g = GOList.GetItem(i); g && RefersTo(g, [&](int32_t r) { return r == oldIndex; }))
        return false;
    return true;
  }
  // it may not refer to an object that would come after it
  return !RefersTo(go, [&](int32_t r) { return r >= newIndex; });
}

void TQWCustomObject::DoExchange(TBasicElement* element, int32_t newIndex, int32_t oldIndex) {
  if (!dynamic_cast<TCustomGraphicObject*>(element)) return;
  SceneIndex = MovedIndex(SceneIndex, newIndex, oldIndex);
  for (int32_t i = 0; i < GOList.Count(); ++i)
    GOList.GetItem(i)->ForEachGOReference(
        [&](int32_t, int32_t& index) { index = MovedIndex(index, newIndex, oldIndex); });
  // Positions are read from the list, so it must already be in its new order when this runs.
  for (int32_t i = 0; i < GOList.Count(); ++i) GOList.GetItem(i)->fIndex = i;
}

void TQWMBSObject::DoExchange(TBasicElement* element, int32_t newIndex, int32_t oldIndex) {
  TQWCustomObject::DoExchange(element, newIndex, oldIndex);
  if (!dynamic_cast<TCustomGraphicObject*>(element)) return;
  for (const TElementListRef& list : VisibleDataList)
    for (int32_t i = 0; i < list.Count(); ++i) {
      auto* v = dynamic_cast<TVisualElement*>(list.Item(i));
      if (!v || v->BasicElementType == etSubsystem) continue;
      // Elements without a graphic object have index -1, which MovedIndex returns unchanged.
      v->SetGOIndex(MovedIndex(v->fGoIndex, newIndex, oldIndex));
    }
}

// ---------------------------------------------------------------- graphic-object codes

void TQWCustomObject::GOConnectionHandles(TCustomGraphicObject* go, std::vector<int32_t>& codes) {
  const int32_t I = GOList.IndexOf(go);
  if (I < 0) return;
  // The handle of the model, put first, records that the object was the scene image.
  // RestoreGOConnectionHandles looks for it just at the front.
  if (I == SceneIndex) codes.push_back(fHandle);
  // Only later objects can refer to this one, so the search starts after it.
  for (int32_t i = I + 1; i < GOList.Count(); ++i) {
    TCustomGraphicObject* g = GOList.GetItem(i);
    g->ForEachGOReference([&](int32_t position, int32_t& index) {
      if (index == I) codes.push_back((position + 1) * kGOCodeFactor + g->fHandle);
    });
  }
}

void TQWMBSObject::GOConnectionHandles(TCustomGraphicObject* go, std::vector<int32_t>& codes) {
  TQWCustomObject::GOConnectionHandles(go, codes);
  const int32_t I = GOList.IndexOf(go);
  if (I < 0) return;
  for (const TElementListRef& list : VisibleDataList)
    for (int32_t i = 0; i < list.Count(); ++i) {
      auto* v = dynamic_cast<TVisualElement*>(list.Item(i));
      if (!v || v->fGoIndex != I) continue;
      auto* body = dynamic_cast<TBody*>(v);
      const bool autoInertia = body && body->BodyData && body->BodyData->FAutoInertia;
      // The sign carries the automatic inertia flag, which OnDestroyGO clears. A body with handle
      // 12 gives -12 if the flag was set and 12 if not, so the codes must be collected before the
      // object goes.
      codes.push_back(autoInertia ? -v->fHandle : v->fHandle);
    }
}

void TQWCustomObject::RestoreGOConnectionHandles(TCustomGraphicObject* go, const std::vector<int32_t>& codes) {
  // The object must already be back in the list; its position there decides how all other indices
  // move.
  const int32_t I = GOList.IndexOf(go);
  if (I < 0) return;
  // If it was not the scene image, a scene at or after its place moves up by one, the reverse of
  // what OnDestroyGO did.
  if (!codes.empty() && codes.front() == fHandle)
    SceneIndex = I;
  else if (SceneIndex >= I)
    ++SceneIndex;
  for (int32_t i = I + 1; i < GOList.Count(); ++i)
    GOList.GetItem(i)->ForEachGOReference([&](int32_t, int32_t& index) {
      if (index >= I) ++index;
    });
  for (int32_t code : codes) {
    // Smaller codes are handles of the model or its elements, and negative ones mark bodies; the
    // derived class deals with those.
    if (code < kGOCodeFactor) continue;
    // The reverse of the packing: 3000015 gives position 2 and handle 15.
    const int32_t position = code / kGOCodeFactor - 1;
    const int32_t handle = code % kGOCodeFactor;
    for (int32_t i = 0; i < GOList.Count(); ++i) {
      TCustomGraphicObject* g = GOList.GetItem(i);
      if (g->fHandle != handle) continue;
      g->ForEachGOReference([&](int32_t p, int32_t& index) {
        if (p == position) index = I;
      });
    }
  }
  for (int32_t i = 0; i < GOList.Count(); ++i) GOList.GetItem(i)->fIndex = i;
}

void TQWMBSObject::RestoreGOConnectionHandles(TCustomGraphicObject* go, const std::vector<int32_t>& codes) {
  TQWCustomObject::RestoreGOConnectionHandles(go, codes);
  const int32_t I = GOList.IndexOf(go);
  if (I < 0) return;
  for (const TElementListRef& list : VisibleDataList)
    for (int32_t i = 0; i < list.Count(); ++i) {
      auto* v = dynamic_cast<TVisualElement*>(list.Item(i));
      if (!v) continue;
      if (v->fGoIndex >= I) {
        ++v->fGoIndex;
        continue;
      }
      for (int32_t code : codes) {
        // The sign is ignored for the match, since a negative code is the handle of a body with
        // automatic inertia.
        if (std::abs(code) >= kGOCodeFactor || std::abs(code) != v->fHandle) continue;
        v->fGoIndex = I;
        if (auto* body = dynamic_cast<TBody*>(v); body && body->BodyData && code < 0) body->BodyData->FAutoInertia = true;
        break;
      }
    }
}

// ---------------------------------------------------------------- records and their elements

namespace {
// the model's own list of an element's kind
TElementListRef OwnList(TQWCustomObject& model, TBasicElement* element) {
  if (dynamic_cast<TCustomGraphicObject*>(element)) return TElementListRef::Of(model.GOList);
  if (auto* m = EditedMBS(&model)) {
    // Coordinate systems and sensors are taken from the lists of this model directly, not through
    // GetElementList.
    if (element->BasicElementType == etLSC) return TElementListRef::Of(m->LocalSC);
    if (element->BasicElementType == etSensor) return TElementListRef::Of(m->Sensors);
  }
  // These kinds have no list here. The empty reference makes UndoIndexOf return -1.
  if (element->BasicElementType == etNoType || element->BasicElementType == etMBSSubsystem) return {};
  return model.GetElementList(element->BasicElementType, false, true);
}
}  // namespace

int32_t TQWCustomObject::UndoIndexOf(TBasicElement* element) {
  if (!element) return -1;
  TElementListRef list = OwnList(*this, element);
  for (int32_t i = 0; i < list.Count(); ++i)
    if (list.Item(i) == element) return i;
  return -1;
}

bool TQWCustomObject::ElementPresented(TBasicElement* element) {
  if (!element) return false;
  // the model of a subsystem is held by its subsystem element
  if (element->BasicElementType == etMBSSubsystem) {
    for (int32_t i = 0; i < SubsList.Count(); ++i)
      if (SubsList[i] && SubsList[i]->SubsystemModel() == element) return true;
    return false;
  }
  return UndoIndexOf(element) >= 0;
}

void TQWCustomObject::SafeUndoElementDelete(TModifyItem* record) {
  // An element the record owns is freed with the record, so deleting it here would free it twice.
  if (!record || !record->OldElement || record->OwnsOldElement()) return;
  TBasicElement* element = record->OldElement;
  // back in the model: it stays
  if (ElementPresented(element)) return;
  record->OldElement = nullptr;
  // every undo list that may name it forgets it before it goes
  int32_t depth = 0;
  // Models above may hold records naming the same element, so the walk goes up through the owners.
  // Unlike JointListsChangedUpwards, it just stops at the depth limit.
  for (TQWCustomObject* m = this; m && depth <= kMaxModelDepth; m = m->fElOwner, ++depth) m->UndoList.ElementToNil(element);
  record->ForgetFreed(element);
  delete element;
}

// ---------------------------------------------------------------- body link codes

std::vector<TBiLinkElement*> TQWMBSObject::AllTwoBodyElements() {
  std::vector<TBiLinkElement*> r;
  // Covers the subsystems as well, as the full flag is set in both calls. The result holds bare
  // pointers and is outdated once an element is removed.
  for (TElementType kind : {etJoint, etBFrc, etLFrc, etCFrc, etAFrc, etSFrc, etSTrq}) {
    const int32_t n = ElementCount(kind, true, true);
    for (int32_t i = 0; i < n; ++i)
      if (auto* e = dynamic_cast<TBiLinkElement*>(GetElement(i, kind, true))) r.push_back(e);
  }
  return r;
}

void TQWMBSObject::BodyConnectionHandles(TBody* body, std::vector<int32_t>& codes) {
  if (!body) return;
  for (TBiLinkElement* e : AllTwoBodyElements()) {
    const int32_t h = e->fHandle;
    // An element can give several codes, one for each role the body has in it. As body 2 of the
    // element with handle 37 it gives 10000037. StartBodyDeleting clears these links, so the codes
    // have to be taken before it.
    if (e->fbody1 == body) codes.push_back(h);
    if (e->fbody2 == body && e->fbody2 != ExternalBody.get()) codes.push_back(kRoleFactor + h);
    if (e->fAutoDetectionRefBody1 == body) codes.push_back(2 * kRoleFactor + h);
    if (e->fAutoDetectionRefBody2 == body) codes.push_back(3 * kRoleFactor + h);
    if (auto* a = dynamic_cast<TAFrc*>(e); a && a->FBodyRef == body) codes.push_back(4 * kRoleFactor + h);
  }
}

void TQWMBSObject::RestoreBodyConnectionByHandles(TBody* body, const std::vector<int32_t>& codes) {
  if (!body) return;
  const int32_t bodyHandle = body->fHandle;
  for (TBiLinkElement* e : AllTwoBodyElements()) {
    // every link of the element to the body comes back
    for (int32_t code : codes) {
      // The remainder is the element's handle and the quotient the role: 10000037 gives handle 37
      // and role 1, which is body 2.
      if (code < 0 || code % kRoleFactor != e->fHandle) continue;
      switch (code / kRoleFactor) {
        case 0:
          e->fbody1 = body;
          // The stored handle is renewed with the link, so that CorrectBody later looks for this
          // body and not for an earlier one.
          e->Body1Handle = bodyHandle;
          break;
        case 1:
          e->fbody2 = body;
          e->Body2Handle = bodyHandle;
          break;
        case 2: e->SetAutoDetectionRefBody1(body); break;
        case 3: e->SetAutoDetectionRefBody2(body); break;
        case 4:
          if (auto* a = dynamic_cast<TAFrc*>(e)) a->SetBodyRef(body);
          break;
        default: break;
      }
    }
    e->GetExternalEl();
  }
  // Connections stored for this body come back last, after the links of the elements.
  RestoreExternalConnection(body);
}

// ---------------------------------------------------------------- re-linking after undo

void TQWMBSObject::RestoreGOAssignment() {
  for (int32_t i = 0; i < BodyList.Count(); ++i) BodyList[i]->SetGOIndex(BodyList[i]->StoredGOIndex);
}

void TQWMBSObject::CorrectBody(TQWMBSObject* searchModel, TBody*& bodyRef, bool force, int32_t handle) {
  // The tests go in order: the external body stays unless forced, a null link with handle -2 stays
  // null unless forced, and the ground and bodies of this model stay. Any other link is looked up
  // by handle and becomes null if searchModel has no such body.
  if (bodyRef == ExternalBody.get() && !force) return;
  if (!bodyRef && handle == -2 && !force) return;
  if (bodyRef && bodyRef == BaseBody.get()) return;
  if (bodyRef && BodyList.IndexOf(bodyRef) >= 0) return;
  bodyRef = BodyByHandle(searchModel, handle);
}

void TQWMBSObject::CorrectBiLinkElement(TQWMBSObject* searchModel, TBiLinkElement* element) {
  if (!element) return;
  CorrectBody(searchModel, element->fbody1, false, element->Body1Handle);
  CorrectBody(searchModel, element->fbody2, false, element->Body2Handle);
  CorrectBody(searchModel, element->fAutoDetectionRefBody1, false, element->BodyRef1Handle);
  CorrectBody(searchModel, element->fAutoDetectionRefBody2, false, element->BodyRef2Handle);
  // Here the lookup is forced, so a null or external reference body is also searched by its
  // handle, unlike the four links above.
  if (auto* a = dynamic_cast<TAFrc*>(element)) CorrectBody(searchModel, a->FBodyRef, true, a->BodyRefHandle);
}

void TQWMBSObject::CancelExternalConnections() {
  EnsureBodyLists();
  for (TBiLinkElement* e : AllTwoBodyElements()) {
    if (!e->fExtConnectionPoint) continue;
    TBody* carrier = e->fExtConnectionPoint->ParentBody();
    // The link is dropped when the body carrying the point is missing or belongs neither to this
    // model nor to its subsystems.
    if (!InBodyList(this, carrier)) e->SetExtConnectionPoint(nullptr);
  }
}

namespace {
// the stored connection of an element goes back to model at the body of
// its handle; false when there is no such body
bool GiveBackConnection(TBiLinkElement* e, TQWMBSObject* model, TBody* body) {
  auto* c = dynamic_cast<TConnection*>(e->StoreConnection.get());
  // Failing here leaves the stored connection with its element, and the caller decides whether to
  // drop it.
  if (!c || !body || !model) return false;
  if (c->fPoint) c->fPoint->SetParent(body);
  // Ownership passes from the element to the model's list. The object itself does not move, so c
  // stays valid for the steps that follow.
  std::unique_ptr<TBasicElement> owned = std::move(e->StoreConnection);
  owned->SetElOwner(model);
  c->fElement = e;
  model->ConnList.Add(std::move(owned));
  e->SetExtConnectionPoint(c->fPoint.get());
  return true;
}
}  // namespace

void TQWMBSObject::CorrectExternalConnection(TQWMBSObject* otherModel) {
  for (TBiLinkElement* e : AllTwoBodyElements()) {
    auto* c = dynamic_cast<TConnection*>(e->StoreConnection.get());
    if (!c) {
      e->StoreConnection.reset();
      continue;
    }
    TBody* body = BodyByHandle(otherModel, c->ExtBodyHandle);
    // A stored connection whose body is not in the other model is given up, unlike in
    // RestoreExternalConnection, where it stays for a later body.
    if (!GiveBackConnection(e, otherModel, body)) e->StoreConnection.reset();
  }
}

void TQWMBSObject::RestoreExternalConnection(TBody* body) {
  if (!body) return;
  for (TBiLinkElement* e : AllTwoBodyElements()) {
    auto* c = dynamic_cast<TConnection*>(e->StoreConnection.get());
    if (!c || c->ExtBodyHandle != body->fHandle) continue;
    GiveBackConnection(e, this, body);
  }
}

// ================================================================ identifier scan

namespace {
// a new record: the records that could be redone go
void DiscardRedoRecords(TQWCustomObject& model) {
  if (!model.fUnDoPtr) return;
  // Everything from the current record to the end goes, the last one first. That record is freed
  // too, so callers must then reset fUnDoPtr, as Scan does.
  const int32_t from = model.UndoList.IndexOf(model.fUnDoPtr);
  if (from >= 0)
    while (model.UndoList.Count() > from) model.UndoList.Delete(model.UndoList.Count() - 1);
}
}  // namespace

void TQWMBSObject::Scan(const TScanProc& callback, TScanRecord* data) {
  if (callback) callback(this, data);
  TScanRecord* record = data;
  // Replaying an undo must not write new undo records, so a scan during it just runs the callback.
  const bool recording = record && !UnDoProcess;
  // The names choose the mode. The same name on both sides is a search, a different name a rename,
  // and a value in place of the new name a deletion of the identifier.
  enum { kSearch, kRename, kDelete } mode = kSearch;
  TModifyItem* deleteRecord = nullptr;
  if (recording) {
    const std::string newName = LowerCase(Trim(record->NewName));
    // a name replaced by its value, also a negative one in brackets
    if (!IsIdentValueText(newName)) {
      if (!Trim(record->OldName).empty() && LowerCase(Trim(record->OldName)) != newName) {
        mode = kRename;
        // The lookup uses the new name, so the identifier must have been renamed before the scan.
        // The old name is kept in the hint of the record.
        if (TIdentifier* ident = IdentifierList->FindByName(record->NewName)) {
          auto item = std::make_unique<TModifyItem>(meIdentRename, nullptr, ident);
          item->cHint = record->OldName;
          DiscardRedoRecords(*this);
          UndoList.Add(std::move(item));
          SetUnDoPtr(nullptr);
          PreviousUnDoOperation = 0;
        }
      }
    } else {
      mode = kDelete;
      if (TIdentifier* ident = IdentifierList->FindByName(record->OldName)) {
        auto item = std::make_unique<TModifyItem>(meIdentDelete, nullptr, ident);
        // its place in the list, for the undo to put it back there
        item->OldIndex = IdentifierList->IndexOf(ident);
        // Taken before the record moves into the list, which then owns it; scanOne uses it to add
        // the affected elements.
        deleteRecord = item.get();
        DiscardRedoRecords(*this);
        UndoList.Add(std::move(item));
        SetUnDoPtr(nullptr);
        PreviousUnDoOperation = 0;
      }
    }
  }
  auto scanOne = [&](TBasicElement* e) {
    if (!e) return;
    if (recording) {
      // A search marks the elements that use the name, and a later deletion records those marked.
      // A deletion therefore needs a search for the same name before it. The element is added
      // before its own scan replaces the text.
      if (mode == kSearch)
        e->IdentFound = false;
      else if (mode == kDelete && e->IdentFound && deleteRecord)
        deleteRecord->AddToList(meElement, e, nullptr);
    }
    const int32_t before = record ? record->Count : 0;
    e->Scan(callback, data);
    // A rise in the count during its scan shows that the element itself uses the name.
    if (recording && mode == kSearch && record->Count > before) e->IdentFound = true;
  };
  auto scanList = [&](TElementListRef list) {
    for (int32_t i = 0; i < list.Count(); ++i) scanOne(list.Item(i));
  };
  scanList(TElementListRef::Of(VarList));
  scanList(TElementListRef::Of(CurveList));
  scanList(TElementListRef::Of(BodyList));
  scanList(TElementListRef::Of(GOList));
  for (TOOList<TBasicElement>* list : TwoBodyDataList) scanList(TElementListRef::Of(*list));
  scanList(TElementListRef::Of(SubsList));
  scanList(TElementListRef::Of(ConnList));
}

int32_t TQWMBSObject::GetElementsDependingOnIdent(TElementType kind, const std::string& name, bool full,
                                                  std::vector<TBasicElement*>* touched) {
  TScanRecord record;
  record.OldName = name.substr(0, 255);
  // Replacing the name by itself lets the renaming callback count the uses while the text keeps
  // its meaning. The elements are scanned directly, so neither undo records nor IdentFound marks
  // arise.
  record.NewName = record.OldName;
  record.Touched = touched;
  const int32_t n = ElementCount(kind, full, full);
  for (int32_t i = 0; i < n; ++i)
    if (TBasicElement* e = GetElement(i, kind, full)) e->Scan(RenamingScanCallback, &record);
  return record.Count;
}

bool TQWMBSObject::SetIdentifierValue(const std::string& name, bool fromTop, double value) {
  // Fails without a change when the root is not a TQWMBSObject or the name is not found.
  TQWMBSObject* from = fromTop ? EditedMBS(RootObject()) : this;
  TIdentifier* ident = from ? from->GetIdentifierByFullName(name) : nullptr;
  if (!ident) return false;
  ident->SetValue(value);
  return true;
}

// ================================================================ cascades

void TQWMBSObject::ReplaceBody(TBody* newBody, TBody* oldBody, const std::string& attribute) {
  if (!oldBody || newBody == oldBody) return;
  for (TBiLinkElement* e : AllTwoBodyElements()) {
    if (!attribute.empty() && !SameText(e->GetTAttribute(), attribute)) continue;
    // All four tests are made before the first setter runs, so that no change to one link can
    // affect the test of another.
    const bool b1 = e->fbody1 == oldBody;
    const bool r1 = e->fAutoDetectionRefBody1 == oldBody;
    const bool r2 = e->fAutoDetectionRefBody2 == oldBody;
    const bool b2 = e->ActualBody2() == oldBody && e->fbody2 == oldBody;
    if (b1) e->SetBody1(newBody);
    if (r1) e->SetAutoDetectionRefBody1(newBody);
    if (r2) e->SetAutoDetectionRefBody2(newBody);
    if (b2) e->SetBody2(newBody);
  }
}

void TQWMBSObject::StartBodyDeleting(TBody* body, bool detach) {
  if (!body) return;
  if (detach) {
    // connections to the body are kept by their elements, for undo
    for (int32_t i = ConnList.Count() - 1; i >= 0; --i) {
      auto* c = dynamic_cast<TConnection*>(ConnList[i]);
      // The list is walked from the end because Extract shortens it. The element takes ownership
      // of the connection, and GiveBackConnection later returns it to a model.
      if (!c || !c->fElement) continue;
      const bool onBody = c->fPoint && c->fPoint->GetParent() == body;
      if (!onBody && c->fElement->fbody1 != body && c->fElement->ActualBody2() != body) continue;
      TBiLinkElement* e = c->fElement;
      e->StoreConnection = ConnList.Extract(c);
    }
  }
  for (TBiLinkElement* e : AllTwoBodyElements()) {
    // Both facts are read before any link is cut, since the actual second body may depend on the
    // links cleared below.
    const bool onBody2 = e->ActualBody2() == body && e->fbody2 != ExternalBody.get();
    const bool pointOnBody = e->fExtConnectionPoint && e->fExtConnectionPoint->GetParent() == body;
    // the handles stay, so that undo can find the body again
    if (e->fbody1 == body) e->fbody1 = nullptr;
    if (e->fAutoDetectionRefBody1 == body) e->fAutoDetectionRefBody1 = nullptr;
    if (e->fAutoDetectionRefBody2 == body) e->fAutoDetectionRefBody2 = nullptr;
    if (onBody2) e->fbody2 = nullptr;
    // A reference body falls back to the ground instead of null.
    if (auto* a = dynamic_cast<TAFrc*>(e); a && a->FBodyRef == body) a->FBodyRef = BaseBody.get();
    if (detach && pointOnBody) e->SetExtConnectionPoint(nullptr);
  }
}

void TQWMBSObject::OnDestroyGO(int32_t index) {
  if (index < 0) return;
  if (SceneIndex == index)
    SceneIndex = -1;
  else if (SceneIndex > index)
    --SceneIndex;
  // The object must still be in the list at this point. Its address tells it apart while the
  // numbers of the others change.
  TCustomGraphicObject* dying = GOList.GetItem(index);
  for (int32_t i = 0; i < GOList.Count(); ++i) {
    TCustomGraphicObject* g = GOList.GetItem(i);
    if (g == dying) continue;
    // references to it are dropped, later ones follow the shorter list
    g->ForEachGOReference([&](int32_t, int32_t& ref) {
      if (ref == index)
        ref = -1;
      else if (ref > index)
        --ref;
    });
    if (i > index) --g->fIndex;
  }
  for (const TElementListRef& list : VisibleDataList)
    for (int32_t i = 0; i < list.Count(); ++i) {
      auto* v = dynamic_cast<TVisualElement*>(list.Item(i));
      if (!v || v->BasicElementType == etSubsystem) continue;
      if (v->fGoIndex == index) {
        v->fGoIndex = -1;
        if (auto* body = dynamic_cast<TBody*>(v)) {
          if (body->BodyGO == dying) body->BodyGO = nullptr;
          // Inertia can no longer be computed from a graphic object that is gone. The negative
          // code from GOConnectionHandles is what brings the flag back on undo.
          if (body->BodyData) body->BodyData->FAutoInertia = false;
        }
      } else if (v->fGoIndex > index) {
        --v->fGoIndex;
      }
    }
  for (int32_t i = 0; i < CFrcList.Count(); ++i) {
    // Contact forces keep graphic object indices of their own, outside the lists handled above,
    // and correct them themselves.
    if (auto* c = dynamic_cast<TContFrc*>(CFrcList[i])) c->GODeleted(index);
  }
}

void TQWMBSObject::OnDeleteCurve(TBasicElement* curve) {
  if (!curve) return;
  for (int32_t i = 0; i < CFrcList.Count(); ++i) {
    if (auto* c = dynamic_cast<TContFrc*>(CFrcList[i])) c->CurveDeleted(curve);
  }
}

void TQWMBSObject::OnDestroyWFrc(TBasicElement* law) {
  if (!law) return;
  // Only these three lists are searched for users of the force law.
  for (TOOList<TBasicElement>* list : {&BFrcList, &SFrcList, &JointList})
    for (int32_t i = 0; i < list->Count(); ++i)
      if (auto* e = dynamic_cast<TBiLinkElement*>((*list)[i])) e->RemoveScalarFrc(law);
}

namespace {
// takes a joint out of its model and frees it: a body's own joint from its
// body, any other from the joint list
void FreeJoint(TBasicElement* joint, TQWMBSObject* top) {
  // The owner is read first, because the joint may be freed by either of the removals below. A
  // joint held by a body is not in JointList, so the bodies are tried first.
  TQWMBSObject* model = EditedMBS(joint->fElOwner);
  top->EnsureBodyLists();
  for (TBody* b : top->fFullBodyList)
    if (b && b->BodyJoint.get() == joint) {
      b->BodyJoint.reset();
      return;
    }
  if (model) model->JointList.Remove(joint);
}
}  // namespace

void TQWMBSObject::ClearFictitious() {
  EnsureBodyLists();
  // Joints are collected first and freed afterwards; removing them at once would shift the indices
  // that GetElement uses.
  std::vector<TBasicElement*> taken;
  std::vector<TQWMBSObject*> models;
  const int32_t count = ElementCount(etJoint, true, true);
  for (int32_t i = 0; i < count; ++i) {
    TBasicElement* j = GetElement(i, etJoint, true);
    auto* joint = dynamic_cast<TJoint*>(j);
    if (!joint || !joint->CanRemoveJoint()) continue;
    // JointSequence counts joints from 1 and has already closed up after earlier removals. If the
    // joints at i = 1 and i = 3 go, n is 2 for the first and 4 - 1 = 3 for the second.
    const int32_t n = i + 1 - static_cast<int32_t>(taken.size());
    taken.push_back(j);
    if (JointSequence.empty()) continue;
    // the joint's own entry goes first, then the later numbers move up
    auto last = std::find(JointSequence.rbegin(), JointSequence.rend(), n);
    // The reverse iterator is stepped once before base() so that it names the found entry and not
    // the one after it.
    if (last != JointSequence.rend()) JointSequence.erase(std::next(last).base());
    for (int32_t& s : JointSequence)
      if (s > n) --s;
  }
  for (TBasicElement* j : taken) {
    // Read before FreeJoint, after which the joint can no longer be asked for its owner.
    TQWMBSObject* model = EditedMBS(j->fElOwner);
    FreeJoint(j, this);
    if (model) JointListsChangedUpwards(model);
  }
  OnJointListChanged(false, true);
}

void TQWMBSObject::ClearExternal() {
  EnsureBodyLists();
  std::vector<TBasicElement*> collected;
  const int32_t count = ElementCount(etJoint, true, true);
  for (int32_t i = 0; i < count; ++i)
    if (TBasicElement* j = GetElement(i, etJoint, true); j && !BodiesAssigned(j)) collected.push_back(j);
  for (TBasicElement* j : collected) {
    // the joints after it in the equations' model take its coordinate
    if (TQWMBSObject* owner = EditedMBS(GetOwnerModel(j))) {
      auto it = std::find(owner->fFullJointList.begin(), owner->fFullJointList.end(), j);
      if (it != owner->fFullJointList.end())
        for (++it; it != owner->fFullJointList.end(); ++it)
          if (auto* later = dynamic_cast<TJoint*>(*it)) later->OfsetIndex += 1;
    }
    TQWMBSObject* model = EditedMBS(j->fElOwner);
    if (!model) continue;
    model->JointList.Remove(j);
    // The full lists still hold the freed joint until they are rebuilt, which is done before the
    // next joint is handled.
    JointListsChangedUpwards(model);
  }
  OnJointListChanged(false, true);
}

bool TQWMBSObject::SetGOtoBody(const std::string& text, const std::string& bodyName) {
  // A text with a point, such as "2.0", is refused as an index. A bad number, an index outside
  // GOList or a shared body also gives false and changes nothing.
  if (text.find('.') != std::string::npos) return false;
  TBody* body = GetBodyByName(bodyName);
  if (!body || body == BaseBody.get() || body == ExternalBody.get()) return false;
  int32_t n = 0;
  if (!TryStrToInt(Trim(text), n) || n < 0 || n >= GOList.Count()) return false;
  body->SetGOIndex(n);
  return true;
}

void TQWMBSObject::AddFromDrop(TQWMBSObject* source, const TVector3& position) {
  if (!source || source->BodyList.Count() == 0) return;
  // Only the first body and the first graphic object of the source are taken over.
  TBody* from = source->BodyList[0];
  auto body = std::make_unique<TBody>(this);
  body->ElAssign(from, true);
  std::string name;
  GetStdName(etBody, from->GetName(), name);
  body->SetName(name);
  TBody* b = body.get();
  BodyList.Add(std::move(body));
  // The copied index refers to the source's list; it must not survive if no graphic object
  // follows.
  b->fGoIndex = -1;
  if (source->GOList.Count() > 0) {
    std::unique_ptr<TBasicElement> copy = MakeElementCopy(source->GOList.GetItem(0), this);
    if (auto* go = dynamic_cast<TCustomGraphicObject*>(copy.get())) {
      // The cast has succeeded, so ownership moves to a pointer of the type the list takes. If it
      // fails, copy frees the object by itself.
      copy.release();
      go->SetName(name);
      GOList.Add(std::unique_ptr<TCustomGraphicObject>(go));
      go->fIndex = GOList.Count() - 1;
      b->SetGOIndex(GOList.Count() - 1);
    }
  }
  // The body gets its joint before it is placed, and the body lists are rebuilt before positions
  // are computed.
  b->CreateBodyJoint();
  b->SetPosition(position);
  OnBodyListChanged(false, true);
  CalcSSPosition();
  SetModified(true);
}

}  // namespace qw

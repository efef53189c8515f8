// Queries over the element lists of a model and bulk operations on them.
#include <algorithm>
#include <cstdint>
#include <utility>

#include "foundation/text_utils.h"
#include "model/contacts/contact.h"
#include "model/element_catalogue.h"
#include "model/formula_lists.h"
#include "model/identifiers.h"
#include "model/joints/joint.h"
#include "model/joints/elementary_transformation.h"
#include "model/joints/joint_data.h"
#include "model/forces/scalar_force.h"
#include "model/forces/sfrc_element.h"
#include "foundation/contours/continuum_list.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "model/services.h"
#include "model/two_body_element.h"

namespace qw {

namespace {
// The order of this table fixes the numbering of the total list: TotalElementCount and
// ElementFromTotalList both walk it, so index 0 is the first body and the joints follow the last
// body. A kind added here also needs its own case in ClearByAttribute, whose default branch
// removes nothing.
constexpr TElementType kTotalKinds[] = {etBody, etJoint, etSubsystem, etBFrc, etLFrc, etCFrc,
                                        etAFrc, etSFrc, etGO,    etSTrq,  etCurve};

// Brings a text to the form in which comments and attributes are compared, so case and surrounding
// blanks make no difference. Both sides of a comparison have to pass through it.
std::string Key(const std::string& s) { return UpperCase(Trim(s)); }
}  // namespace

// Collects all matches first and hands out the front one, so the result is the match with the
// lowest element index, or null when there is none.
TBasicElement* TQWMBSObject::GetElementByComment(TElementType kind, const std::string& comment, bool exact) {
  std::vector<TBasicElement*> list;
  GetElementListByComment(kind, comment, exact, list);
  return list.empty() ? nullptr : list.front();
}

// Matches are appended in element order and the list is not cleared first, so whatever the caller
// left in it stays in front of them.
void TQWMBSObject::GetElementListByComment(TElementType kind, const std::string& comment, bool exact,
                                           std::vector<TBasicElement*>& list) {
  const std::string pattern = Key(comment);
  const int32_t n = ElementCount(kind, true, true);
  for (int32_t i = 0; i < n; ++i) {
    TBasicElement* e = GetElement(i, kind, true);
    if (!e) continue;
    const std::string text = Key(e->GetComments());
    if (exact ? text == pattern : FirstOccurrenceMatch(text, pattern)) list.push_back(e);
  }
}

// Walks the elements in the same way and with the same comparison as ElementByTextAttribute, so
// the count returned here is the upper limit of the index accepted there. The two must change
// together.
int32_t TQWMBSObject::CountByTextAttribute(TElementType kind, const std::string& text, bool byAttribute) {
  int32_t count = 0;
  const int32_t n = ElementCount(kind, true, true);
  for (int32_t i = 0; i < n; ++i)
    if (TBasicElement* e = GetElement(i, kind, true))
      if (Key(byAttribute ? e->GetTAttribute() : e->GetComments()) == Key(text)) ++count;
  return count;
}

// The index counts matching elements only: it is compared and lowered after the text test has
// succeeded. With matches at elements 2, 5 and 9, index 1 skips element 2 and returns element 5. A
// negative index or one past the last match ends in null.
TBasicElement* TQWMBSObject::ElementByTextAttribute(TElementType kind, int32_t index, bool byAttribute,
                                                    const std::string& text) {
  const int32_t n = ElementCount(kind, true, true);
  for (int32_t i = 0; i < n; ++i)
    if (TBasicElement* e = GetElement(i, kind, true))
      if (Key(byAttribute ? e->GetTAttribute() : e->GetComments()) == Key(text) && index-- == 0) return e;
  return nullptr;
}

// The first pass looks for the object itself. The second accepts an equal fHandle, so another
// object with the same handle is found as well, but not in preference to a listed original. The
// result is a position in the list of the element's own kind, or -1.
int32_t TQWMBSObject::GetElementLocalIndexEx(TBasicElement* element) {
  if (!element) return -1;
  TElementListRef list = element->BasicElementType == etJoint ? TElementListRef::Of(JointList)
                                                               : GetElementList(element->BasicElementType, false, false);
  for (int32_t i = 0; i < list.Count(); ++i)
    if (list.Item(i) == element) return i;
  for (int32_t i = 0; i < list.Count(); ++i)
    if (list.Item(i) && list.Item(i)->fHandle == element->fHandle) return i;
  return -1;
}

// The text has to be a whole number after trimming, otherwise the result is null. It is compared
// with QWTag, not with the position of the point, and the first point with that tag wins.
TQW3DPoint* TQWMBSObject::FindPoint(const std::string& text) {
  int32_t tag = 0;
  if (!TryStrToInt(Trim(text), tag)) return nullptr;
  const int32_t n = BodyPointCount();
  for (int32_t i = 0; i < n; ++i)
    if (TQW3DPoint* p = GetBodyPoint(i); p && p->QWTag == tag) return p;
  return nullptr;
}

int32_t TQWMBSObject::OrientedPointCount() {
  EnsureBodyLists();
  int32_t n = 0;
  for (TBody* b : fFullBodyList) n += b->OrientedPoints.Count();
  return n;
}

// Points are numbered through, body after body, in the order of fFullBodyList, as
// OrientedPointCount adds them up. With 2 points on the first body and 3 on the second, index 3
// becomes 3 - 2 = 1, the second point of the second body.
TQW3dOrientedPoint* TQWMBSObject::GetOrientedPoint(int32_t index) {
  EnsureBodyLists();
  if (index < 0) return nullptr;
  for (TBody* b : fFullBodyList) {
    if (index < b->OrientedPoints.Count()) return b->OrientedPoints[index];
    index -= b->OrientedPoints.Count();
  }
  return nullptr;
}

// Checks the two-body elements of this model first, then calls itself for the subsystem models,
// and stops at the first hit. List entries that are null or not bi-link elements are passed over.
bool TQWMBSObject::HasAutoDetection() {
  for (TOOList<TBasicElement>* list : TwoBodyDataList)
    for (int32_t i = 0; i < list->Count(); ++i)
      if (TBiLinkElement* e = (*list)[i] ? (*list)[i]->AsBiLinkElement() : nullptr; e && e->GetAutoDetection())
        return true;
  for (TQWCustomObject* m : SubsystemModels(true))
    if (TQWMBSObject* s = m ? m->AsMBSObject() : nullptr; s && s->HasAutoDetection()) return true;
  return false;
}

// Joints are counted in JointList directly, other kinds through GetElementList. GetLocalElement
// makes the same choice with the same arguments, which keeps counts and indices in step.
int32_t TQWMBSObject::LocalElementCount(TElementType kind) {
  return kind == etJoint ? JointList.Count() : GetElementList(kind, false, true).Count();
}

TBasicElement* TQWMBSObject::GetLocalElement(int32_t index, TElementType kind) {
  return kind == etJoint ? (index >= 0 && index < JointList.Count() ? JointList[index] : nullptr)
                         : GetElementList(kind, false, true).Item(index);
}

int32_t TQWMBSObject::TotalElementCount() {
  int32_t n = 0;
  for (TElementType k : kTotalKinds) n += LocalElementCount(k);
  return n;
}

// Takes the size of each kind off the index until it falls inside one. With 3 bodies and 2 joints,
// index 4 becomes 4 - 3 = 1 and yields etJoint with localIndex 1. The two outputs are written only
// when a kind is found, so callers must set them beforehand if they read them after a null result.
TBasicElement* TQWMBSObject::ElementFromTotalList(int32_t index, TElementType& kind, int32_t& localIndex) {
  if (index < 0) return nullptr;
  for (TElementType k : kTotalKinds) {
    const int32_t n = LocalElementCount(k);
    if (index < n) {
      kind = k;
      localIndex = index;
      return GetLocalElement(index, k);
    }
    index -= n;
  }
  return nullptr;
}

// Going backwards matters because a deletion shifts the elements behind it. Those have been
// visited already, while the indices still to come keep their meaning. The local index is applied
// to the member lists directly, which relies on them having the same order as the lists read by
// GetLocalElement.
void TQWMBSObject::ClearByAttribute(const std::string& text) {
  // from the end of the total list towards its start
  for (int32_t i = TotalElementCount() - 1; i >= 0; --i) {
    TElementType kind = etNoType;
    int32_t local = -1;
    TBasicElement* e = ElementFromTotalList(i, kind, local);
    if (!e || Key(e->GetTAttribute()) != Key(text)) continue;
    switch (kind) {
      case etBody: BodyList.Delete(local); break;
      case etJoint: JointList.Delete(local); break;
      case etSubsystem: SubsList.Delete(local); break;
      case etBFrc: BFrcList.Delete(local); break;
      case etLFrc: LFrcList.Delete(local); break;
      case etCFrc: CFrcList.Delete(local); break;
      case etAFrc: AFrcList.Delete(local); break;
      case etSFrc: SFrcList.Delete(local); break;
      case etSTrq: STrqList.Delete(local); break;
      case etCurve: CurveList.Delete(local); break;
      case etGO: {
        // the references are renumbered while the object is still listed
        OnDestroyGO(local);
        auto go = GOList.Extract(GOList.GetItem(local));
        break;
      }
      default: break;
    }
  }
  // Announced once after the whole pass, not per element, and also when nothing matched.
  OnBodyListChanged(false, true);
}

// The count can be taken once up front because setting an attribute adds and removes no list
// entries. The kind and local index are needed only to satisfy the call.
void TQWMBSObject::SetTotalAttribute(const std::string& text) {
  const int32_t n = TotalElementCount();
  TElementType kind = etNoType;
  int32_t local = -1;
  for (int32_t i = 0; i < n; ++i)
    if (TBasicElement* e = ElementFromTotalList(i, kind, local)) e->SetTAttribute(text);
}

// Works on the seven lists named below. CFrcList, SubsList, GOList and CurveList are not visited.
void TQWMBSObject::ClearResults() {
  auto clear = [](TElementListRef list) {
    for (int32_t i = 0; i < list.Count(); ++i)
      if (TBasicElement* e = list.Item(i)) e->ClearResults();
  };
  clear(TElementListRef::Of(JointList));
  clear(TElementListRef::Of(BodyList));
  clear(TElementListRef::Of(BFrcList));
  clear(TElementListRef::Of(STrqList));
  clear(TElementListRef::Of(SFrcList));
  clear(TElementListRef::Of(LFrcList));
  clear(TElementListRef::Of(AFrcList));
}

// Covers the bodies of this model's own BodyList, as AnyBodyHidden does, not those of subsystems.
// Both functions expect the list to hold no null entries.
void TQWMBSObject::AllBodyVisible() {
  for (int32_t i = 0; i < BodyList.Count(); ++i) BodyList[i]->BodyVisible = true;
}

bool TQWMBSObject::AnyBodyHidden() {
  for (int32_t i = 0; i < BodyList.Count(); ++i)
    if (!BodyList[i]->BodyVisible) return true;
  return false;
}

// The first inertia entry of each body is an expression, evaluated against the current identifiers
// at every call, so the sum follows a changed identifier without further steps. Bodies without
// BodyData add nothing, and subsystem bodies are not part of the sum.
double TQWMBSObject::TotalMass() {
  double m = 0.0;
  for (int32_t i = 0; i < BodyList.Count(); ++i)
    if (TBody* b = BodyList[i]; b->BodyData) m += EvalExpression(IdentifierList.get(), b->BodyData->Inert[0]);
  return m;
}

int32_t TQWMBSObject::GetCoordNumber(bool flag) {
  int32_t n = 0;
  for (int32_t i = 0; i < JointList.Count(); ++i)
    if (auto* j = dynamic_cast<TJoint*>(JointList[i])) n += j->GetCoordNumber(flag);
  return n;
}

// Joints that are not cut always count. A cut joint counts only with withKeptCut and when it
// cannot be removed. With uncut NDOF 1, cut and kept 2, cut and removable 3, the result is 1
// without the flag and 3 with it. overElements replaces the model's own joint list by the one from
// GetElementList.
int32_t TQWMBSObject::TotalDOFCount(bool withKeptCut, bool overElements) {
  int32_t n = 0;
  TElementListRef joints = overElements ? GetElementList(etJoint, false, false) : TElementListRef::Of(JointList);
  for (int32_t i = 0; i < joints.Count(); ++i) {
    auto* j = dynamic_cast<TJoint*>(joints.Item(i));
    if (!j) continue;
    if (!j->GetCutJoint() || (withKeptCut && !j->CanRemoveJoint())) n += j->NDOF();
  }
  return n;
}

// Translates a coordinate number, counted from 1 across all joints, into the joint's full name and
// the number within that joint. With joints of 2 and 3 degrees of freedom, n = 4 becomes 4 - 2 = 2
// in the second joint. Numbers below 1 or beyond the last coordinate give an empty string.
std::string TQWMBSObject::CoordComment(int32_t n) {
  const int32_t count = JointList.Count();
  // the joint sequence when it names every joint once, else the list order
  std::vector<int32_t> order;
  bool useSequence = static_cast<int32_t>(JointSequence.size()) == count;
  std::vector<bool> seen(static_cast<size_t>(count), false);
  for (int32_t k : JointSequence) {
    // Equal length, values in range and no repeats together prove that the sequence is a
    // permutation. For three joints, 0, 2, 2 fails at the last entry and the order falls back to
    // 0, 1, 2. The range test must stay ahead of the access to seen.
    if (k < 0 || k >= count || seen[static_cast<size_t>(k)]) {
      useSequence = false;
      break;
    }
    seen[static_cast<size_t>(k)] = true;
  }
  for (int32_t i = 0; i < count; ++i) order.push_back(useSequence ? JointSequence[static_cast<size_t>(i)] : i);
  for (int32_t index : order) {
    auto* j = dynamic_cast<TJoint*>(JointList[index]);
    if (!j) continue;
    const int32_t dof = j->NDOF();
    if (n >= 1 && n <= dof) {
      std::string full;
      GetElementFullName(j, false, full);
      return full + ": " + std::to_string(n);
    }
    // Joints without degrees of freedom take nothing off and cannot match, so they do not disturb
    // the numbering.
    n -= dof;
  }
  return "";
}

int32_t TQWMBSObject::NeedConstraintCount() {
  int32_t n = 0;
  for (int32_t i = 0; i < JointList.Count(); ++i)
    if (auto* j = dynamic_cast<TJoint*>(JointList[i]); j && j->NeedConstraint()) ++n;
  return n;
}

// The index is local to the kind, as in GetLocalElement. The work runs in three stages:
// preparation while the element is still listed, removal, then the change notice. A missing
// element or a kind without a case ends the call before any notice.
void TQWMBSObject::RemoveElement(int32_t index, TElementType kind) {
  TBasicElement* e = GetLocalElement(index, kind);
  if (!e) return;
  // These two calls receive the element itself, so they have to run before the Delete calls below
  // take it out of its list.
  if (kind == etBody) StartBodyDeleting(static_cast<TBody*>(e), true);
  if (kind == etSubsystem) StartSubsystemDeleting(e, true);
  switch (kind) {
    case etBody: BodyList.Delete(index); break;
    case etJoint: JointList.Delete(index); break;
    case etSubsystem: SubsList.Delete(index); break;
    case etBFrc: BFrcList.Delete(index); break;
    case etLFrc: LFrcList.Delete(index); break;
    case etCFrc: CFrcList.Delete(index); break;
    case etAFrc: AFrcList.Delete(index); break;
    case etSFrc: SFrcList.Delete(index); break;
    case etSTrq: STrqList.Delete(index); break;
    case etCurve: CurveList.Delete(index); break;
    case etGO: {
      // The object and its index are both still valid here. After Extract the same index would
      // denote the following object or lie past the end, so neither call can move below it.
      StartGODeleting(GOList.GetItem(index));
      OnDestroyGO(index);
      auto go = GOList.Extract(GOList.GetItem(index));
      break;
    }
    default: return;
  }
  // Sent after the removal so that the handlers meet the shortened list. Other kinds send no
  // notice from here.
  if (kind == etBody) OnBodyListChanged(false, true);
  if (kind == etJoint) OnJointListChanged(false, true);
}

// Prepares each body of the subsystem's own model as if it were removed singly, then informs that
// model. The loop counts upwards over BodyList, so it relies on StartBodyDeleting leaving the
// list's length unchanged. The unnamed flag has no effect.
void TQWMBSObject::StartSubsystemDeleting(TBasicElement* subsystem, bool) {
  auto* model = subsystem ? dynamic_cast<TQWMBSObject*>(subsystem->SubsystemModel()) : nullptr;
  if (!model) return;
  for (int32_t i = 0; i < model->BodyList.Count(); ++i) StartBodyDeleting(model->BodyList[i], true);
  model->OnBodyListChanged(false, false);
}

// Splits the bodies outside the tree into groups connected by joints. Bodies get numbers, joints
// become pairs of numbers, the pairs are sorted into neighbour ranges, and a breadth-first search
// collects each group. Groups appear in the order of their first body in fFullBodyList, and a body
// without usable links forms a group of its own. With no body outside the tree the result is
// empty.
std::vector<std::vector<TBody*>> TQWMBSObject::TreeLists() {
  EnsureBodyLists();
  std::vector<std::vector<TBody*>> groups;
  // the bodies outside the tree, each once, in their order, and a table of
  // their numbers by address (open addressing, at most half full)
  std::vector<TBody*> order;
  // The size stays a power of two so that the mask below can replace a division: 8 bodies fit into
  // 16 slots, 9 need 32. The slots left free also guarantee that every probe ends.
  size_t size = 16;
  while (size < 2 * fFullBodyList.size()) size *= 2;
  std::vector<std::pair<TBody*, int32_t>> table(size, {nullptr, -1});
  const size_t mask = size - 1;
  const auto slot = [&](TBody* b) {
    // The shift drops low address bits that alignment tends to make equal, and the multiplication
    // spreads the rest. The probe stops at the body's own slot or at the free slot where it would
    // be entered, so the same function serves insertion and lookup.
    size_t h = static_cast<size_t>((reinterpret_cast<uintptr_t>(b) >> 4) * 0x9E3779B97F4A7C15ull) & mask;
    while (table[h].first && table[h].first != b) h = (h + 1) & mask;
    return h;
  };
  // A body that was not entered ends on a free slot, whose number is still -1. Null, bodies in the
  // tree and unknown bodies therefore all report -1.
  const auto number = [&](TBody* b) { return b ? table[slot(b)].second : -1; };
  for (TBody* b : fFullBodyList) {
    if (!b || b->InTree()) continue;
    const size_t h = slot(b);
    // A body listed twice keeps its first number. Otherwise it would take two places in order and
    // turn up in two groups.
    if (table[h].first) continue;
    table[h] = {b, static_cast<int32_t>(order.size())};
    order.push_back(b);
  }
  if (order.empty()) return groups;
  // the links between them, each body's in the order of the joint list
  // (links to other bodies are never followed); the base and the external
  // body are never taken into a group
  std::vector<std::pair<int32_t, int32_t>> pairs;
  for (TBasicElement* e : fFullJointList) {
    auto* j = dynamic_cast<TJoint*>(e);
    if (!j) continue;
    const int32_t kind = j->Kind();
    // Joints of these kinds make no link, so bodies connected by nothing else end up in separate
    // groups.
    if (kind == 5 || kind == 6 || kind == 7 || kind == 9) continue;
    TBody* b1 = j->GetBody1();
    TBody* b2 = j->ActualBody2();
    const int32_t n1 = number(b1), n2 = number(b2);
    // A joint with one end in the tree, or without a body there, is dropped, so two groups are not
    // merged across a tree body.
    if (n1 < 0 || n2 < 0) continue;
    const bool base2 = b2 == BaseBody.get() || b2 == ExternalBody.get();
    const bool base1 = b1 == BaseBody.get() || b1 == ExternalBody.get();
    // A pair reads from, to. Leaving out pairs that lead to the base or external body keeps the
    // search from reaching them through a joint. The test for b2 != b1 below avoids entering a
    // joint from a body to itself twice.
    if (!base2) pairs.push_back({n1, n2});
    if (b2 != b1 && !base1) pairs.push_back({n2, n1});
  }
  // The neighbours of body i end up in linked from first[i] up to, but not including, first[i +
  // 1]. For the pairs (0,1), (1,0), (1,2), (2,1) the shifted counts 0, 1, 2, 1 add up to 0, 1, 3,
  // 4, so body 1 owns places 1 and 2, holding 0 and 2.
  std::vector<int32_t> first(order.size() + 1, 0), linked(pairs.size());
  for (const auto& p : pairs) ++first[static_cast<size_t>(p.first) + 1];
  for (size_t i = 1; i < first.size(); ++i) first[i] += first[i - 1];
  {
    // A copy serves as the write positions because first is still needed for the ranges. Filling
    // in pair order preserves the joint order within each body's range.
    std::vector<int32_t> next(first.begin(), first.end() - 1);
    for (const auto& p : pairs) linked[static_cast<size_t>(next[static_cast<size_t>(p.first)]++)] = p.second;
  }
  std::vector<char> marked(order.size(), 0);
  std::vector<int32_t> members;
  for (size_t s = 0; s < order.size(); ++s) {
    if (marked[s]) continue;
    marked[s] = 1;
    // This vector is both the group and the queue of the search. It grows while it is walked, so
    // the loop uses an index and reads the size afresh each time; iterators could be invalidated
    // by push_back.
    members.assign(1, static_cast<int32_t>(s));
    // every unmarked body linked to a collected one joins the group
    for (size_t k = 0; k < members.size(); ++k) {
      const size_t m = static_cast<size_t>(members[k]);
      for (int32_t l = first[m]; l < first[m + 1]; ++l) {
        const int32_t other = linked[static_cast<size_t>(l)];
        if (marked[static_cast<size_t>(other)]) continue;
        // Marked on entry to the queue, not when processed, so a body reached through two joints
        // is added once.
        marked[static_cast<size_t>(other)] = 1;
        members.push_back(other);
      }
    }
    std::vector<TBody*> group;
    group.reserve(members.size());
    for (int32_t m : members) group.push_back(order[static_cast<size_t>(m)]);
    groups.push_back(std::move(group));
  }
  return groups;
}


namespace {
// Translates an element kind into the number that SpecialForceKindOf is compared with. The -1 for
// other kinds makes NthByDataKind stop without a result.
int32_t SpecialKindOf(TElementType kind) {
  switch (kind) {
    case etSpring: return 5;
    case etBushing: return 7;
    case etCam: return 4;
    case etGearing: return 1;
    default: return -1;
  }
}

// the contact kind of a contact element and its data object; -1 for other elements
int32_t ContactKindOf(TBasicElement* e, TBasicElement*& data) {
  auto* c = dynamic_cast<TContFrc*>(e);
  if (!c) return -1;
  // The pointer is borrowed; CFrcData keeps the ownership.
  data = c->CFrcData.get();
  return c->GetElementType();
}

// the index-th element of a list kind (subsystems included) whose data kind
// is wanted; counts them when index is negative
TBasicElement* NthByDataKind(TQWMBSObject& m, TElementType listKind, int32_t wanted, bool full,
                             int32_t (*kindOf)(TBasicElement*, TBasicElement*&), int32_t index,
                             int32_t& count) {
  count = 0;
  // This test is needed because kindOf can itself return -1 for elements that do not belong.
  // Without it an unsupported kind would match exactly those.
  if (wanted < 0) return nullptr;
  const int32_t n = m.ElementCount(listKind, full, true);
  for (int32_t i = 0; i < n; ++i) {
    TBasicElement* data = nullptr;
    TBasicElement* e = m.GetElement(i, listKind, full);
    if (!e || kindOf(e, data) != wanted) continue;
    // The comparison uses the count before it is raised, so index 0 returns the first match. A
    // negative index is never equal, the walk runs to the end, and count holds the total. The
    // result is the data object, not the element that carries it.
    if (count++ == index) return data;
  }
  return nullptr;
}
}  // namespace

int32_t TQWMBSObject::SpecialElementCount(TElementType kind, bool full) {
  int32_t count = 0;
  NthByDataKind(*this, etSFrc, SpecialKindOf(kind), full, SpecialForceKindOf, -1, count);
  return count;
}

TBasicElement* TQWMBSObject::GetSpecialElement(int32_t index, TElementType kind, bool full) {
  int32_t count = 0;
  // A negative index is refused here because NthByDataKind takes it as a request to count and
  // would walk the whole list for a null result.
  return index < 0 ? nullptr : NthByDataKind(*this, etSFrc, SpecialKindOf(kind), full, SpecialForceKindOf, index, count);
}

int32_t TQWMBSObject::ContactElementCount(TElementType kind, bool full) {
  int32_t count = 0;
  // etPointsPlaneContact is the one kind looked up here, as contact kind 0. Any other kind is
  // passed as -1 and counts as zero, in the same way as in GetContactElement.
  NthByDataKind(*this, etCFrc, kind == etPointsPlaneContact ? 0 : -1, full, ContactKindOf, -1, count);
  return count;
}

TBasicElement* TQWMBSObject::GetContactElement(int32_t index, TElementType kind, bool full) {
  int32_t count = 0;
  return index < 0 ? nullptr
                   : NthByDataKind(*this, etCFrc, kind == etPointsPlaneContact ? 0 : -1, full, ContactKindOf, index, count);
}

// The file name is compared exactly, without Key, so case and blanks matter. The first match
// counts, and -1 means none.
int32_t TQWMBSObject::GOIndexByFileName(const std::string& text) {
  for (int32_t i = 0; i < GOList.Count(); ++i)
    if (GOList.GetItem(i)->PartFileName() == text) return i;
  return -1;
}

double TQWMBSObject::MaxBodyImageSize() {
  EnsureBodyLists();
  double size = 0.0;
  for (TBody* b : fFullBodyList) {
    TCustomGraphicObject* go = b->BodyGO;
    // A body without its own graphic object pointer is resolved by index. That index belongs to
    // the list of the body's owner, which need not be this model.
    if (!go && b->fElOwner) go = b->fElOwner->GOList.GetItem(b->fGoIndex);
    if (go) size = std::max(size, go->ImageSize());
  }
  return size;
}

void TQWMBSObject::RefreshFromSimulation() {
  for (int32_t i = 0; i < JointList.Count(); ++i)
    if (auto* j = dynamic_cast<TJoint*>(JointList[i])) j->RefreshFromSimulation();
}

// Delivers the data of the first joint force given as a line list and ends the search there. The
// outputs are reset first, so null and 0 tell the caller that no such force exists.
void TQWMBSObject::GetJFrcCurveListData(TIdentifier*& identifier, int32_t& count) {
  identifier = nullptr;
  count = 0;
  for (int32_t i = 0; i < JointList.Count(); ++i) {
    auto* j = dynamic_cast<TJoint*>(JointList[i]);
    TGeneralizedJoint* g = j ? j->GeneralData() : nullptr;
    if (!g) continue;
    for (int32_t k = 0; k < g->ETList.Count(); ++k) {
      TET* et = g->ETList.GetItem(k);
      // the coordinate forces: variable translations and rotations
      if (!et || (et->GetETType() != etTV && et->GetETType() != etRV) || !et->Var() || !et->Var()->jointForce) continue;
      TScalarForce* law = et->Var()->jointForce.get();
      // A force list is replaced by the single force of its first entry; later entries are not
      // examined. This goes one level deep, so a force list inside that entry is not opened.
      if (law->GetForceType() == sftForceList && law->ForceList() && law->ForceList()->DataList.Count() > 0 &&
          law->ForceList()->DataList[0]->SingleForce)
        law = law->ForceList()->DataList[0]->SingleForce.get();
      auto* lines = law->GetForceType() == sftLineList ? dynamic_cast<TBFrcLineList*>(law->Force.get()) : nullptr;
      if (!lines) continue;
      identifier = IdentifierList->FindByName(lines->LineIdentifier);
      count = lines->LineList ? lines->LineList->Count() : 0;
      return;
    }
  }
}


// The colour is stored even without a graphic object; the recolour service is called only when
// there is one.
void TAVector::SetColor(int32_t color) {
  fColor = color;
  if (GO) CallService(model::Services().Recolour, *GO, color);
}

void TQWMBSObject::ApplyTransformationToASC(const TVector3& shift, const TMatrix3& matrix) {
  for (int32_t i = 0; i < GOList.Count(); ++i) GOList.GetItem(i)->ApplyTransformationToASC(shift, matrix);
}

// Looks through the contact elements in the same full walk as the text queries above and stops at
// the first plane contact that is not unlimited. Elements with other contact data fail the cast
// and are skipped.
bool TQWMBSObject::HasLimitedPlaneContact() {
  const int32_t n = ElementCount(etCFrc, true, true);
  for (int32_t i = 0; i < n; ++i)
    if (auto* c = dynamic_cast<TContFrc*>(GetElement(i, etCFrc, true))) {
      auto* plane = dynamic_cast<TContPlanePoint*>(c->CFrcData.get());
      if (plane && !plane->UnlimitedPlane()) return true;
    }
  return false;
}

}  // namespace qw

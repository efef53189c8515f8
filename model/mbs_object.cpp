/*
 * Models a multibody system as a tree: each model owns lists of bodies, joints, forces and other
 * elements, and reaches further models through the elements of SubsList. Reading passes each child
 * to AddClassVariable, which sorts it into a list by class or kind; Save writes the lists back as
 * text, and ElAssign copies a model by joining the two. fFullBodyList, fFullJointList and
 * fIncludedBodyList are caches of plain pointers across the tree. They can be stale while a read
 * is running, so code that uses them directly needs EnsureBodyLists first. ElementCount and
 * GetElement walk the tree in the same order, and the lookups by name, handle and index rest on
 * that agreement.
 */
#include "model/mbs_object.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "foundation/app_globals.h"
#include "foundation/messages.h"
#include "foundation/qw_exception.h"
#include "foundation/text_utils.h"
#include "model/contacts/contact.h"
#include "model/expression_checks.h"
#include "model/formula_lists.h"
#include "model/identifiers.h"
#include "model/forces/bipolar_force.h"
#include "model/forces/linear_force.h"
#include "model/forces/sfrc_element.h"
#include "model/forces/vector_force.h"
#include "model/input_options.h"
#include "model/joints/joint.h"
#include "model/model_core.h"
#include "model/services.h"
#include "model/subsystems.h"
#include "model/two_body_element.h"
#include "model/variables.h"
#include "modeltext/read_write_element.h"
#include "modeltext/statement_values.h"

namespace qw {


namespace {
// SaveToFile deletes the file of this name from the model's folder once the text has been written.
constexpr const char* kMbsTaskLibrary = "QWTask.so";

// Gives null for a null argument as well as for a model of another class, so callers need a single
// test.
TQWMBSObject* MbsOfModel(TQWCustomObject* m) { return dynamic_cast<TQWMBSObject*>(m); }

// double quotes in a name are written as single quotes
std::string QuotedMbsName(const std::string& name) {
  std::string r = name;
  std::replace(r.begin(), r.end(), '"', '\'');
  return "\"" + r + "\"";
}

// Used on both sides of a name comparison, so that "Body 1" and "Body1" count as the same name.
std::string NoBlanks(const std::string& s) {
  std::string r;
  for (char c : s)
    if (c != ' ' && c != '\t') r += c;
  return r;
}
}  // namespace

// ---------------------------------------------------------------- creation

TQWMBSObject::TQWMBSObject(TQWCustomObject* model, TReadWriteElement* owner) : TQWCustomObject(model, owner) {
  SetDataFile("input");
  SetDataExt("dat");
  VisibleDataList = {TElementListRef::Of(BodyList),   TElementListRef::Of(JointList), TElementListRef::Of(BFrcList),
                     TElementListRef::Of(LFrcList),   TElementListRef::Of(CFrcList),  TElementListRef::Of(SFrcList),
                     TElementListRef::Of(CollisionHandlerList)};
  // The order matters: elements of kind etExternal are numbered by walking these lists in turn, in
  // ElementCount and in GetElement alike.
  TwoBodyDataList = {&JointList, &BFrcList, &STrqList, &LFrcList, &CFrcList, &AFrcList, &SFrcList};
  // A class registered here also needs a place in AddClassVariable, which otherwise hands the
  // child on to the base class.
  ClassList.AddClass("body", ElementClassOf<TBody>());
  ClassList.AddClass("joint", ElementClassOf<TJoint>());
  ClassList.AddClass("bfrc", ElementClassOf<TBFrc>());
  ClassList.AddClass("strq", ElementClassOf<TSTrq>());
  ClassList.AddClass("lfrc", ElementClassOf<TLFrc>());
  ClassList.AddClass("afrc", ElementClassOf<TAFrc>());
  ClassList.AddClass("conn", ElementClassOf<TConnection>());
  ClassList.AddClass("cfrc", ElementClassOf<TContFrc>());
  ClassList.AddClass("sfrc", ElementClassOf<TSpecialFrc>());
  // contacts and gears of the higher libraries
  for (const auto& [keyword, factory] : model::Services().ElementClasses)
    if (factory) ClassList.AddClass(keyword, factory);
  ClassList.AddClass("sensor", ElementClassOf<TSensor>());
  ClassList.AddClass("localsc", ElementClassOf<TLocalSC>());
  ClassList.AddClass("bekker_data", ClassOf<TSoilDataSet>());
  fActiveElement = nullptr;
  fonShowActiveElement = nullptr;
  DataOK = false;
  fObjectIdentifier.clear();
  if (InputOptions) fEquationSymbolic = InputOptions->DefaultSymbolicEquations;
}

TQWMBSObject::~TQWMBSObject() {
  // Runs before Clear, so a listener still finds the elements in their lists.
  if (FOnDestroy) FOnDestroy();
  Clear();
}

void TQWMBSObject::Clear() {
  // The two callbacks frame the work: this one still sees the model filled, fOnClear at the end
  // sees the lists emptied.
  if (fOnStartClear) fOnStartClear(this);
  TQWCustomObject::Clear();
  // These lists own nothing. They point at elements held by bodies, by JointList and by subsystem
  // models, so they must not outlive the clearing of those owners.
  fFullBodyList.clear();
  fIncludedBodyList.clear();
  fFullJointList.clear();
  fObjectJointList.clear();
  // force elements before the bodies they link
  JointList.Clear();
  BFrcList.Clear();
  STrqList.Clear();
  LFrcList.Clear();
  CFrcList.Clear();
  AFrcList.Clear();
  SFrcList.Clear();
  CadGearList.Clear();
  Sensors.Clear();
  LocalSC.Clear();
  SoilDataSets.Clear();
  ConnList.Clear();
  WFrcList.Clear();
  CollisionHandlerList.Clear();
  BodyList.Clear();
  if (fOnClear) fOnClear(this);
}

// ---------------------------------------------------------------- state

void TQWMBSObject::SetObjectType(TObjectType type) { FObjectType = type; }

// More than a query: the type is already set when the answer comes back, and no type is refused.
bool TQWMBSObject::CanChangeType(TObjectType type) {
  SetObjectType(type);
  return true;
}

// Setting the flag withdraws the results of Verify and the validity of the equations and
// recalculates the positions at once, so a series of edits pays for one calculation per call.
// Clearing the flag goes no further than the base class.
void TQWMBSObject::SetModified(bool value) {
  TQWCustomObject::SetModified(value);
  if (!value) return;
  DataOK = false;
  fEquationsOK = false;
  if (fNeedAutoDetection)
    CalcInitialAndPresentPosition();
  else
    CalcSystemPosition(false);
  TreeModified = false;
}

void TQWMBSObject::SetObjectSize(double size) { ChangeObjectSize(size, nullptr); }

// Sets the size for the whole tree, sub-models first. A null leftToOwner marks the call that
// starts a change. A model that receives a list only takes the value, adds itself to the list and
// leaves refresh and notification to the starter.
void TQWMBSObject::ChangeObjectSize(double size, std::vector<TQWMBSObject*>* leftToOwner) {
  // a model that refreshes itself after the change refreshes its images and
  // its sub-models there, once: the models changed wait for that refresh
  const bool refreshes = !leftToOwner && size != fObjectSize && NeedRefresh && !ModelReading;
  std::vector<TQWMBSObject*> changed;
  // Suppose this model and one sub-model go from size 1 to 2 with a refresh due: the sub-model
  // takes 2 and lands in changed, this model takes 2 and refreshes both, then the sub-model's
  // callback runs and this model's last. With no refresh due, waiting is null and each sub-model
  // acts as a starter of its own.
  std::vector<TQWMBSObject*>* waiting = leftToOwner ? leftToOwner : refreshes ? &changed : nullptr;
  for (TQWCustomObject* m : SubsystemModels(true))
    if (TQWMBSObject* s = MbsOfModel(m); s && s->fObjectSize != size) s->ChangeObjectSize(size, waiting);
  // Tested only after the loop, because a sub-model may differ in size even when this model
  // already has the wanted one.
  if (size == fObjectSize) return;
  if (leftToOwner) {
    TakeObjectSize(size);
    leftToOwner->push_back(this);
    return;
  }
  if (!refreshes) {
    TQWCustomObject::SetObjectSize(size);
  } else {
    TakeObjectSize(size);
    Refresh(true);
    // each model is told of its size once its images are refreshed
    for (TQWMBSObject* s : changed)
      if (s->FOnSizeChanged) s->FOnSizeChanged(size);
  }
  if (FOnSizeChanged) FOnSizeChanged(size);
}

void TQWMBSObject::RefreshPositions(bool recursive) {
  RefreshNumeric();
  // within a refresh that shows its progress: the joints' share of it
  const int32_t joints = JointList.Count();
  const auto tick = RefreshTicker(fRefreshShares.first, fRefreshShares.second, joints);
  for (int32_t i = 0; i < joints; ++i) {
    if (TVisualElement* v = JointList[i] ? JointList[i]->AsVisualElement() : nullptr) v->Refresh();
    tick(static_cast<size_t>(i) + 1);
  }
  if (recursive)
    for (TQWCustomObject* m : SubsystemModels(true))
      if (TQWMBSObject* s = MbsOfModel(m)) s->RefreshPositions(true);
  TQWCustomObject::Refresh();
}

// Maps progress within a stage to progress of the whole refresh: with shares 0.17 and 0.74, a
// fraction of 0.5 is reported as 0.17 + 0.57 * 0.5 = 0.455. Clamping keeps a stage inside its
// share, and nothing is reported when the shares span no range.
void TQWMBSObject::StageProgress(double fraction) {
  const auto [from, to] = fRefreshShares;
  if (to > from) RefreshProgress(from + (to - from) * std::clamp(fraction, 0.0, 1.0));
}

// Works from the numbers to the pictures: positions first, then the images, curves, bodies and
// force elements that are drawn from them, then automatic inertia, and the sub-models last. The
// constants 0.17, 0.74, 0.92 and 0.98 are the points of the progress scale where one stage hands
// over to the next.
void TQWMBSObject::Refresh(bool recursive) {
  // the stages' shares of a refresh as they usually cost
  {
    const TStageShares stage(*this, 0.0, 0.17);
    RefreshPositions(recursive);
  }
  RefreshProgress(0.17);
  // The system's position is calculated for the tree as a whole, so only the model without an
  // owner does it; sub-models refreshed from here skip that stage.
  const bool top = fElOwner == nullptr;
  if (top) {
    CalcSSPosition();
    const TStageShares stage(*this, 0.17, 0.74);
    CalcInitialAndPresentPosition();
  }
  RefreshProgress(0.74);
  const size_t images = static_cast<size_t>(GOList.Count());
  const auto imagesTick = RefreshTicker(0.74, 0.92, images);
  for (size_t i = 0; i < images; ++i) {
    GOList.GetItem(static_cast<int32_t>(i))->Refresh();
    imagesTick(i + 1);
  }
  for (int32_t i = 0; i < CurveList.Count(); ++i)
    if (auto* v = dynamic_cast<TVisualElement*>(CurveList[i])) v->Refresh();
  RefreshProgress(0.92);
  // fFullBodyList already includes the bodies of the sub-models, so the top model refreshes each
  // of them here and the recursive calls below need not.
  if (top) {
    const size_t bodies = fFullBodyList.size();
    const auto bodiesTick = RefreshTicker(0.92, 0.98, bodies);
    for (size_t i = 0; i < bodies; ++i) {
      TBody* b = fFullBodyList[i];
      if (b->BodyGO) b->BodyGO->Refresh();
      if (b->BodyData) b->BodyData->RefreshNumeric();
      bodiesTick(i + 1);
    }
  }
  for (TOOList<TBasicElement>* list : {&BFrcList, &STrqList, &AFrcList, &LFrcList, &SFrcList, &CFrcList})
    for (int32_t i = 0; i < list->Count(); ++i)
      if (TVisualElement* v = (*list)[i] ? (*list)[i]->AsVisualElement() : nullptr) v->Refresh();
  // Covers this model's own bodies only. Those of the sub-models get their inertia in the
  // recursive calls, and keep the old values when recursive is false.
  for (int32_t i = 0; i < BodyList.Count(); ++i) {
    TBody* b = BodyList[i];
    if (b->BodyData && b->BodyData->GetAutoCalcInertia()) b->BodyData->CalculateInertia();
  }
  if (recursive)
    for (TQWCustomObject* m : SubsystemModels(true))
      if (TQWMBSObject* s = MbsOfModel(m)) s->Refresh(true);
  RefreshProgress(1.0);
}

// Carries out the rebuild that OnBodyListChanged put off. It leaves the tree alone, so a caller
// that needs the tree recalculated must go through OnBodyListChanged with recalcTree set.
void TQWMBSObject::EnsureBodyLists() {
  if (fBodyListsDirty) RebuildBodyLists(false, false);
}

// Must be called after each change to BodyList. With recalcTree set the rebuild happens at once
// even during a read, since the tree has to be calculated from current lists.
void TQWMBSObject::OnBodyListChanged(bool ignored, bool recalcTree) {
  // the tree kept was built from the bodies before
  KeepFullTree = false;
  // each body read tells the model; rebuilding then would be quadratic
  if (fReadDepth > 0 && !recalcTree) {
    // The caches keep their former content until EnsureBodyLists runs. Rebuilding for each of 1000
    // bodies read would copy 1 + 2 + ... + 1000 = 500500 pointers instead of 1000.
    fBodyListsDirty = true;
    return;
  }
  RebuildBodyLists(ignored, recalcTree);
}

// Puts the model's own bodies first and then those of its subsystems in the order of SubsList. The
// subsystems' fFullBodyList is taken as it stands, so a subsystem has to be up to date before its
// owner is rebuilt. The joint lists follow at the end, which keeps both caches in step.
void TQWMBSObject::RebuildBodyLists(bool ignored, bool recalcTree) {
  // Cleared before the work starts, so that a call to EnsureBodyLists from further down returns at
  // once instead of rebuilding again.
  fBodyListsDirty = false;
  std::vector<TBody*> full;
  full.reserve(static_cast<size_t>(BodyList.Count()));
  for (int32_t i = 0; i < BodyList.Count(); ++i) full.push_back(BodyList[i]);
  for (int32_t i = 0; i < SubsList.Count(); ++i) {
    TBasicElement* s = SubsList[i];
    if (!s || s->BasicElementType != etSubsystem) continue;
    TQWMBSObject* m = MbsOfModel(s->SubsystemModel());
    if (m && m->BasicElementType == etMBSSubsystem) full.insert(full.end(), m->fFullBodyList.begin(), m->fFullBodyList.end());
  }
  fFullBodyList = std::move(full);
  fIncludedBodyList.clear();
  // With full false, external subsystems are left out at every depth. A model with 3 bodies, an
  // ordinary subsystem with 4 and an external one with 2 has 9 entries in fFullBodyList but 7 in
  // fIncludedBodyList.
  const int32_t n = ElementCount(etBody, false, true);
  fIncludedBodyList.reserve(static_cast<size_t>(std::max(n, 0)));
  for (int32_t i = 0; i < n; ++i)
    if (auto* b = dynamic_cast<TBody*>(GetElement(i, etBody, false))) fIncludedBodyList.push_back(b);
  OnJointListChanged(ignored, recalcTree);
}

// Collects the joints carried by the bodies first, then JointList, then the subsystems' full
// lists. The bodies keep ownership of their BodyJoint, so removing a body makes the cached pointer
// invalid until this has run again.
void TQWMBSObject::OnJointListChanged(bool, bool recalcTree) {
  // the tree kept was built from the joints before
  KeepFullTree = false;
  std::vector<TBasicElement*> full;
  for (int32_t i = 0; i < BodyList.Count(); ++i)
    if (BodyList[i]->BodyJoint) full.push_back(BodyList[i]->BodyJoint.get());
  for (int32_t i = 0; i < JointList.Count(); ++i) full.push_back(JointList[i]);
  for (int32_t i = 0; i < SubsList.Count(); ++i) {
    TBasicElement* s = SubsList[i];
    if (!s || s->BasicElementType != etSubsystem) continue;
    TQWMBSObject* m = MbsOfModel(s->SubsystemModel());
    if (m && m->BasicElementType == etMBSSubsystem)
      full.insert(full.end(), m->fFullJointList.begin(), m->fFullJointList.end());
  }
  fFullJointList = std::move(full);
  if (recalcTree) CalcTree(true);
}

int32_t TQWMBSObject::FullIdentifiersCount() {
  int32_t n = IdentifierList->Count();
  for (TQWCustomObject* m : SubsystemModels(false))
    if (TQWMBSObject* s = MbsOfModel(m)) n += s->FullIdentifiersCount();
  return n;
}

// Climbs from this model to the top, so the innermost identifier comes first: a model b owned by
// a, which the top model owns, gives ".b.a". The top model's own identifier is left out, and for
// the top model itself the result is empty.
std::string TQWMBSObject::GetPathToName() {
  std::string r;
  TQWCustomObject* m = this;
  for (int32_t depth = 0; m && m->fElOwner; ++depth) {
    // Owners that form a ring would keep the loop running for ever; the depth limit turns that
    // into an exception.
    if (depth > kMaxModelDepth) throw EQWError("circular chain of owning models");
    r += "." + m->fObjectIdentifier;
    m = m->fElOwner;
  }
  return r;
}

std::string TQWMBSObject::SaveToString() { return SaveAsString(); }

// ---------------------------------------------------------------- model check

void TQWMBSObject::Verify(TProblemList& errors, const std::string& context, TBasicElement* owner) {
  // This text is also the mark of an error: DataOK below is decided by whether a message begins
  // with it. A new message that should make the model invalid has to start with it too.
  const std::string error = GetResText(272);
  if (Trim(GetName()).empty() && !fElOwner) errors.push_back({error + ": " + GetResText(1198), owner});
  EnsureBodyLists();
  // The full list is tested, so a model without bodies of its own passes when a subsystem brings
  // some.
  if (fFullBodyList.empty())
    errors.push_back({error + ": " + GetResText(260) + " " + context + " - " + GetResText(799), nullptr});
  // each element with the text of its list, its position and its name
  auto check = [&](TElementListRef list, int32_t message) {
    for (int32_t i = 0; i < list.Count(); ++i) {
      TBasicElement* e = list.Item(i);
      if (!e) continue;
      e->Verify(errors, GetResText(message) + std::to_string(i + 1) + "; " + GetResText(261) + "=" + e->GetName(), e);
    }
  };
  check(TElementListRef::Of(VarList), 131);
  check(TElementListRef::Of(GOList), 1576);
  check(TElementListRef::Of(BodyList), 262);
  check(TElementListRef::Of(JointList), 263);
  check(TElementListRef::Of(LFrcList), 264);
  check(TElementListRef::Of(CFrcList), 265);
  check(TElementListRef::Of(BFrcList), 266);
  check(TElementListRef::Of(STrqList), 1518);
  check(TElementListRef::Of(AFrcList), 267);
  check(TElementListRef::Of(SFrcList), 268);
  check(TElementListRef::Of(SubsList), 269);
  // Searches the whole list that was handed in, including messages that were there before this
  // call.
  DataOK = std::none_of(errors.begin(), errors.end(),
                        [&](const TProblemLine& l) { return l.Text.compare(0, error.size(), error) == 0; });
}

// The messages are dropped here; what remains for the caller is the value of DataOK.
void TQWMBSObject::Verify(const std::string& context) {
  TProblemList errors;
  Verify(errors, context, nullptr);
}

// ---------------------------------------------------------------- reading

bool TQWMBSObject::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  // The base class has the first say. A result of false means that neither class knows the name.
  if (TQWCustomObject::ReadParameter(name, value, errorCode)) return true;
  if (name == "eqtype") {
    // The value is not looked at: the statement sets the same type whatever it says.
    EquationType = etNonlinear;
  } else if (name == "gears_comp") {
    GearsCompCount = StrToIntValue(value, errorCode);
  } else if (name == "autogravity") {
    AutoGravity = LowerCase(value) == "true";
  } else if (name == "nbodies" || name == "njoints" || name == "jointseq" || name == "femformnorm") {
    // accepted and ignored
  } else if (name == "eqn_ok") {
    fEquationsOK = LowerCase(value) == "true";
    // Resets the language, so a language statement must come after eqn_ok to have an effect. Save
    // writes the two in that order.
    EquationLanguage = 0;
  } else if (name == "symbolic") {
    fEquationSymbolic = value == "true";
  } else if (name == "language") {
    const std::string v = LowerCase(value);
    if (v == "delphi" || v == "pascal") EquationLanguage = 0;
    else if (v == "visualc" || v == "cplusplus") EquationLanguage = 1;
  } else if (name == "generation") {
    // Naming a method implies symbolic equations, and Save writes this statement only for them.
    // The codes 0, 1 and 2 for direct, articulated and composite must agree with the switch in
    // Save; an unknown word leaves the method as it was.
    fEquationSymbolic = true;
    const std::string v = LowerCase(value);
    if (v == "direct") fEquationGenerationMethod = 0;
    else if (v == "composite") fEquationGenerationMethod = 2;
    else if (v == "articulated") fEquationGenerationMethod = 1;
  } else if (name == "axis1" || name == "axis2" || name == "axis3") {
    // The last character selects the entry: "axis2" gives '2' - '1' = 1. The sign of the number is
    // dropped.
    AxisIndicies[static_cast<size_t>(name.back() - '1')] = std::abs(StrToIntValue(value, errorCode));
  } else if (name == "angle1" || name == "angle2" || name == "angle3") {
    Angles[static_cast<size_t>(name.back() - '1')] = StrToFloatValue(value, errorCode);
  } else if (name.size() == 4 && name.starts_with("ro") && (name[2] == '1' || name[2] == '2') && name[3] >= 'x' &&
             name[3] <= 'z') {
    // The name holds both indices: in "ro2y" the '2' gives row 1 and the 'y' gives column 1. The
    // owning model, not this one, is passed along with the expression.
    SetExpressionParameter(fElOwner, value, errorCode,
                           ssPosition[static_cast<size_t>(name[2] - '1')][static_cast<size_t>(name[3] - 'x')], true);
  } else if (name == "ident") {
    SetObjectIdentifier(value);
  } else {
    return false;
  }
  return true;
}

int32_t TQWMBSObject::ReadClassParameters(TReadUtil& reader, std::string& command) {
  // While the count is above zero, OnBodyListChanged only marks the lists as stale. It is a count
  // and not a flag because reads of the same model may be nested.
  ++fReadDepth;
  int32_t k = -1;
  try {
    k = TQWCustomObject::ReadClassParameters(reader, command);
  } catch (...) {
    // Restores the count before passing the error on; otherwise later changes to the bodies would
    // still be treated as part of a read and their rebuild put off.
    --fReadDepth;
    throw;
  }
  --fReadDepth;
  // a top model that no reading encloses builds its lists below: nothing
  // comes before that but a rail vehicle's identifier, which needs them first
  if (fElOwner || fReadDepth > 0 || FObjectType == otRailVehicle) EnsureBodyLists();
  if (!fElOwner) {
    if (FObjectType == otRailVehicle) IdentifierList->AddIdentifier("v0", 20.0, false, posFirst, "");
    OnBodyListChanged(false, false);
    // The size equals the one this model has, so the call does not change the model itself. It
    // brings into line those sub-models that came with a different size.
    SetObjectSize(fObjectSize);
  }
  return k;
}

// Moves the child into the list for its class or kind. On success the list owns the object and the
// returned pointer merely refers to it; a child that nothing here matches reaches the base class
// with child still owning it.
TReadWriteElement* TQWMBSObject::AddClassVariable(std::unique_ptr<TReadWriteElement>& child) {
  auto adopt = [&](auto& list, auto* item) -> TReadWriteElement* {
    // The list wants a unique_ptr to its own element type, so ownership is given up here and taken
    // again two steps on. Two owners of the same object would delete it twice.
    child.release();
    using T = std::remove_pointer_t<decltype(item)>;
    list.Add(std::unique_ptr<T>(item));
    return item;
  };
  if (auto* b = dynamic_cast<TBody*>(child.get())) return adopt(BodyList, b);
  if (auto* e = dynamic_cast<TBasicElement*>(child.get())) {
    switch (e->BasicElementType) {
      case etJoint: return adopt(JointList, e);
      case etSTrq: return adopt(STrqList, e);
      case etBFrc: return adopt(BFrcList, e);
      case etLFrc: return adopt(LFrcList, e);
      case etAFrc: return adopt(AFrcList, e);
      case etSFrc: return adopt(SFrcList, e);
      case etCFrc: return adopt(CFrcList, e);
      case etConnection: return adopt(ConnList, e);
      // Kinds without a case are not rejected here: they go on to the class tests below, and a
      // part is recognised by its kind only after those.
      default: break;
    }
  }
  if (auto* l = dynamic_cast<TLocalSC*>(child.get())) return adopt(LocalSC, l);
  if (auto* s = dynamic_cast<TSensor*>(child.get())) return adopt(Sensors, s);
  if (auto* s = dynamic_cast<TSoilDataSet*>(child.get())) return adopt(SoilDataSets, s);
  if (auto* v = dynamic_cast<TQWVariable*>(child.get())) return adopt(VarList, v);
  if (auto* e = dynamic_cast<TBasicElement*>(child.get()); e && e->BasicElementType == etPart)
    return adopt(CadGearList, e);
  return TQWCustomObject::AddClassVariable(child);
}

// Takes two kinds of path. One that names a regular file with an extension is read right here;
// anything else goes to the base class. Exceptions end in the handler below, so a failed read
// shows in the result and in ReadWasPartial and leaves the model with what had been read so far.
bool TQWMBSObject::ReadFromFile(const std::string& path) {
  namespace fs = std::filesystem;
  ModelReading = true;
  bool result = true;
  try {
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    const size_t slash = p.rfind('/');
    const size_t dot = p.rfind('.');
    // A dot counts only when it stands after the last slash: "a/model.qwd" has an extension,
    // "a.b/model" has none.
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    std::error_code ec;
    // The search for input.dat comes first, so a model folder with a dot in its name is still
    // taken as a folder and not as a file.
    if (hasExtension && !fs::exists(fs::path(p) / "input.dat", ec) && fs::is_regular_file(p, ec)) {
      // a model file of its own: read into what the model holds; the name
      // in its text does not move the model's folder: the model file of a
      // model folder ("input.qwd") is that folder's model, another file
      // keeps the name the model had
      std::string name = fName;
      const fs::path file(p);
      if (LowerCase(file.stem().string()) == "input" && file.has_parent_path() &&
          IsValidModelName(file.parent_path().filename().string()))
        name = file.parent_path().filename().string();
      SetDataPath(p);
      TReadUtil reader = TReadUtil::Create(p);
      std::string c;
      ReadClassParameters(reader, c);
      result = FinishRead(reader);
      if (!fElOwner) fName = name;
      // what the model held before may itself be partial: the flag stays
      if (!result) ReadWasPartial = true;
    } else {
      if (!TQWCustomObject::ReadFromFile(path)) {
        if (!fElOwner) ModelReading = false;
        return false;
      }
      if (!fElOwner) {
        // Default steps derived from the size: a model of size 10 gets a linear step of 0.5.
        // Models read from a file of their own do not pass through here.
        LinearIncrement = fObjectSize / 20;
        AngleIncrement = 5.0;
      }
    }
    for (int32_t i = 0; i < GOList.Count(); ++i) GOList.GetItem(i)->Refresh();
    SetObjectSize(fObjectSize);
    if (FromOldVersion) {
      const int32_t n = ElementCount(etJoint, true, true);
      for (int32_t i = 0; i < n; ++i) {
        // Brings lists and tree up to date before each single correction, so that CorrectRC does
        // not work on the state left by the joint before.
        OnBodyListChanged(false, true);
        if (auto* j = dynamic_cast<TJoint*>(GetElement(i, etJoint, true))) j->CorrectRC();
      }
    }
  } catch (const std::exception& e) {
    // what was read stays in the model; the read is not whole
    ReportReadError(3, e.what());
    ReadWasPartial = true;
    result = false;
  }
  // Also reached after an exception was caught, but not after the early return for a failed base
  // read.
  ReadRegularZSurfaceFromFile();
  // A sub-model may finish while its owner is still reading, so only a model without an owner ends
  // the reading state.
  if (!fElOwner) ModelReading = false;
  return result;
}

bool TQWMBSObject::ReadFromString(const std::string& text) {
  const bool ok = TQWCustomObject::ReadFromString(text);
  // Text has no folder to which data files could belong, so the path is emptied whether or not the
  // read succeeded.
  SetDataPath("");
  return ok;
}

bool TQWMBSObject::SaveToFile(const std::string& path) {
  if (!fElOwner) RecalcConnection();
  const bool ok = TQWCustomObject::SaveToFile(path);
  if (ok) {
    std::error_code ec;
    // Passing ec keeps a missing file from raising an exception: having nothing to delete is the
    // normal case.
    std::filesystem::remove(std::filesystem::path(fPath) / GetName() / kMbsTaskLibrary, ec);
    // With false, SetModified stops after the base class, so saving neither recalculates positions
    // nor withdraws DataOK.
    SetModified(false);
  }
  SaveRegularZSurfaceToFile();
  return ok;
}

// ---------------------------------------------------------------- writing

namespace {

// the place of item in list: the one after hint first, else a search
template <class L, class T>
int32_t PositionFrom(const L& list, const T* item, int32_t& hint) {
  // Saving asks for elements in list order, so the next place is mostly the right one and no
  // search is needed: with the hint at 4, place 5 is tried first. The bounds test matters because
  // the hint may be the last place or the result of a search that found nothing.
  const int32_t next = hint + 1;
  if (next >= 0 && next < list.Count() && list[next] == item) return hint = next;
  return hint = list.IndexOf(item);
}

}  // namespace

TSoilDataSet* TQWMBSObject::FindSoilDataSet(const std::string& name) const {
  // Outer blanks are ignored but case counts. Of several sets with the same name the first in the
  // list is found.
  const std::string wanted = Trim(name);
  for (int32_t i = 0; i < SoilDataSets.Count(); ++i)
    if (Trim(SoilDataSets[i]->Name) == wanted) return SoilDataSets[i];
  return nullptr;
}

// Bodies and joints keep separate hints, so asking for both in turn does not spoil either
// sequence. The hints change even though these methods are const.
int32_t TQWMBSObject::SavePositionOf(const TBody* body) const { return PositionFrom(BodyList, body, fBodySaveHint); }

int32_t TQWMBSObject::SavePositionOf(const TBasicElement* joint) const {
  return PositionFrom(JointList, joint, fJointSaveHint);
}

// Appends to lines without clearing them, which lets a subsystem be written into the text of its
// owner. The words used must stay in agreement with ReadParameter and with the keywords registered
// in the constructor, as ElAssign reads this text back.
void TQWMBSObject::Save(std::vector<std::string>& lines) {
  // 1-3: the main block with the generation settings
  lines.push_back(fElOwner ? "with main;" : "with main; version=70 ;");
  std::string l = "  type=";
  l += FObjectType == otRailVehicle ? "railvehicle; " : "mbs; ";
  if (AutoGravity) l += " autogravity=true; ";
  if (fEquationSymbolic) {
    l += " generation = ";
    switch (fEquationGenerationMethod) {
      case 0: l += "direct; "; break;
      case 1: l += "articulated; "; break;
      case 2: l += "composite; "; break;
      default: l += "direct;"; break;
    }
  }
  if (fEquationsOK || !fEquationSymbolic) l += " eqn_ok=true;";
  if (!fEquationSymbolic) l += " symbolic = false; ";
  // A language of -1 is not written at all. Values other than 0 and 1 are written as "none", which
  // ReadParameter accepts without changing the language.
  if (EquationLanguage > -1) {
    l += "language=";
    l += EquationLanguage == 0 ? "pascal; " : EquationLanguage == 1 ? "cplusplus; " : "none; ";
  }
  // The scene counts from 1 in the text and from 0 in SceneIndex.
  l += "size=" + FloatToStrGeneral(fObjectSize, 15) + "; scene=" + std::to_string(SceneIndex + 1) + "; ";
  if (GearsCompCount > 0) l += " gears_comp=" + std::to_string(GearsCompCount) + ";";
  lines.push_back(l);
  if (!JointSequence.empty()) {
    std::string j = "  jointseq=";
    // ReadParameter accepts this statement but ignores it, so the sequence is not restored by
    // reading the text.
    for (size_t i = 0; i < JointSequence.size(); ++i) j += (i ? "," : "") + std::to_string(JointSequence[i]);
    lines.push_back(j + ";");
  }
  // 4: the container's statements
  TQWCustomObject::Save(lines);
  // 5: identifiers
  if (fInternalType == itTrain) IdentifierList->AddIdentifier("v0", 20.0, false, posFirst, "");
  // Identifiers are written ahead of the variables, subsystems, bodies and forces whose
  // expressions may refer to them.
  IdentifierList->Save(lines);
  // 6: user variables and curves
  for (int32_t i = 0; i < VarList.Count(); ++i) VarList[i]->Save(lines);
  for (int32_t i = 0; i < CurveList.Count(); ++i) CurveList[i]->Save(lines);
  // soil parameter sets, before the contacts that choose them
  for (int32_t i = 0; i < SoilDataSets.Count(); ++i) SoilDataSets[i]->Save(lines);
  // 7: gravity
  lines.push_back("with egravity; ");
  static const char* const kGravityKeys[] = {"gravityx", "gravityy", "gravityz"};
  for (size_t i = 0; i < 3; ++i)
    if (!Gravitation[i].empty()) WriteStringParam(lines, Gravitation[i], kGravityKeys[i]);
  // 8: images
  for (int32_t i = 0; i < GOList.Count(); ++i) GOList.GetItem(i)->Save(lines);
  // 9: subsystems, indented
  if (SubsList.Count() > 0) {
    lines.push_back(GetResText(315));
    // Marks where the subsystems' lines begin, so that the heading and everything above it are not
    // indented. Each level indents the lines of the levels below it, so a subsystem within a
    // subsystem ends up four blanks in.
    const int32_t from = static_cast<int32_t>(lines.size());
    for (int32_t i = 0; i < SubsList.Count(); ++i) {
      SubsList[i]->Save(lines);
      lines.push_back("");
    }
    PrefixLines(lines, "  ", from);
  }
  // 10-19: bodies, joints, forces, contacts
  lines.push_back(GetResText(309));
  for (int32_t i = 0; i < BodyList.Count(); ++i) BodyList[i]->Save(lines);
  lines.push_back("");
  lines.push_back(GetResText(310));
  for (int32_t i = 0; i < JointList.Count(); ++i) JointList[i]->Save(lines);
  // An empty list leaves no trace in the text, unlike bodies and joints, whose headings are
  // written in any case. Message 0 stands for a section without a heading.
  auto section = [&](TOOList<TBasicElement>& list, int32_t message) {
    if (list.Count() == 0) return;
    lines.push_back("");
    if (message) lines.push_back(GetResText(message));
    for (int32_t i = 0; i < list.Count(); ++i) list[i]->Save(lines);
  };
  section(WFrcList, 0);
  section(BFrcList, 311);
  section(STrqList, 0);
  section(LFrcList, 312);
  section(CFrcList, 313);
  section(AFrcList, 314);
  section(SFrcList, 0);
  section(CollisionHandlerList, 90002);
  // 20: connections write themselves through the model
  SaveConnections(lines);
  // 21: gears, sensors, local systems
  for (int32_t i = 0; i < CadGearList.Count(); ++i) CadGearList[i]->Save(lines);
  for (int32_t i = 0; i < Sensors.Count(); ++i) Sensors[i]->Save(lines);
  for (int32_t i = 0; i < LocalSC.Count(); ++i) LocalSC[i]->Save(lines);
  // 22: the view window's settings, when the model has them
  if (AWindowBlock) AWindowBlock->Save(lines);
  lines.push_back("with end;");
}

// Copies the model by writing the source as text and reading that text into this model. Handles
// and the placement within the owner are then copied directly. A source of another class
// contributes only what the base class copies.
void TQWMBSObject::ElAssign(TBasicElement* source, bool keepHandles) {
  TVisualElement::ElAssign(source, keepHandles);
  SetModified(false);
  auto* src = dynamic_cast<TQWMBSObject*>(source);
  if (!src) return;
  std::vector<std::string> lines;
  src->Save(lines);
  TReadUtil reader;
  reader.Lines = TTextLines(lines);
  // The reader is filled by hand instead of being created from a file, so its current line has to
  // be set to the first one as well.
  if (!lines.empty()) {
    reader.line = lines[0];
    reader.line0 = lines[0];
  }
  std::string c;
  ReadClassParameters(reader, c);
  OnBodyListChanged(false, true);
  if (keepHandles) {
    for (TElementType kind : {etBody, etJoint, etWFrc, etBFrc, etSTrq, etLFrc, etAFrc, etCFrc, etSFrc}) {
      // Elements are paired by position, which works because the text keeps the order of the
      // lists. Taking the smaller count prevents reading past the end if the two models still
      // differ.
      const int32_t n = std::min(ElementCount(kind, true, true), src->ElementCount(kind, true, true));
      for (int32_t i = 0; i < n; ++i) {
        TBasicElement* to = GetElement(i, kind, true);
        TBasicElement* from = src->GetElement(i, kind, true);
        if (!to || !from) continue;
        to->fHandle = from->fHandle;
        CallService(model::Services().CopyLinkHandles, from, to);
      }
    }
    for (int32_t i = 0; i < std::min(ConnList.Count(), src->ConnList.Count()); ++i)
      CallService(model::Services().CopyLinkHandles, src->ConnList[i], ConnList[i]);
  }
  ssPosition = src->ssPosition;
  LocalOrientation = src->LocalOrientation;
  LocalPosition = src->LocalPosition;
  AxisIndicies = src->AxisIndicies;
  Angles = src->Angles;
  // Repeated because the tree was last calculated before the placement fields received the
  // source's values.
  OnBodyListChanged(false, true);
}

// ---------------------------------------------------------------- access by kind

TElementListRef TQWMBSObject::GetElementList(TElementType kind, bool full, bool ownOnly) {
  if (full && (kind == etBody || kind == etJoint)) EnsureBodyLists();
  switch (kind) {
    case etBody: return full ? TElementListRef::Of(fFullBodyList) : TElementListRef::Of(BodyList);
    case etJoint:
      if (full) return TElementListRef::Of(fFullJointList);
      if (ownOnly) return TElementListRef::Of(JointList);
      // A member and not a local, because the returned reference must remain valid after the call.
      // Each call of this kind refills it, so a reference from an earlier call shows the new
      // content, and a loop over GetElement with full false builds the list once per step.
      fObjectJointList.clear();
      for (int32_t i = 0; i < BodyList.Count(); ++i) {
        TBasicElement* j = BodyList[i]->BodyJoint.get();
        // Body joints that can be removed are left out here while fFullJointList has them all, so
        // a joint's index with full false need not match its index with full true.
        if (auto* joint = dynamic_cast<TJoint*>(j); joint && !joint->CanRemoveJoint()) fObjectJointList.push_back(j);
      }
      for (int32_t i = 0; i < JointList.Count(); ++i) fObjectJointList.push_back(JointList[i]);
      return TElementListRef::Of(fObjectJointList);
    case etSubsystem:
    case etBearing: return TElementListRef::Of(SubsList);
    case etBFrc: return TElementListRef::Of(BFrcList);
    case etLFrc: return TElementListRef::Of(LFrcList);
    case etCFrc: return TElementListRef::Of(CFrcList);
    case etAFrc: return TElementListRef::Of(AFrcList);
    case etSFrc: return TElementListRef::Of(SFrcList);
    case etWFrc: return TElementListRef::Of(WFrcList);
    case etConnection: return TElementListRef::Of(ConnList);
    case etSensor: return TElementListRef::Of(Sensors);
    case etVariable: return TElementListRef::Of(VarList);
    case etSTrq: return TElementListRef::Of(STrqList);
    case etCurve: return TElementListRef::Of(CurveList);
    default: return TQWCustomObject::GetElementList(kind, full, ownOnly);
  }
}

namespace {
bool ExternalTwoBody(TBasicElement* e) { return IsExternalElement(e); }
}  // namespace

// Counts points, vectors and oriented points over the full list of bodies, in step with
// GetBodyPoint. The list is used as it stands, so it has to be up to date beforehand.
int32_t TQWMBSObject::BodyPointCount() {
  int32_t n = 0;
  for (TBody* b : fFullBodyList) n += b->Points.Count() + b->Vectors.Count() + b->OrientedPoints.Count();
  return n;
}

// Treats the three lists of each body as one sequence. For a body with 3 points, 2 vectors and 1
// oriented point, index 4 becomes 4 - 3 = 1 and gives the second vector, while index 6 goes on to
// the next body as 0.
TQW3DPoint* TQWMBSObject::GetBodyPoint(int32_t index) {
  if (index < 0) return nullptr;
  for (TBody* b : fFullBodyList) {
    if (index < b->Points.Count()) return b->Points[index];
    index -= b->Points.Count();
    if (index < b->Vectors.Count()) return b->Vectors[index];
    index -= b->Vectors.Count();
    if (index < b->OrientedPoints.Count()) return b->OrientedPoints[index];
    index -= b->OrientedPoints.Count();
  }
  return nullptr;
}

// Must count exactly what GetElement walks through; a change to one needs the same change in the
// other. Points, local systems, graphic elements and identifiers return early and pay no regard to
// full or recursive.
int32_t TQWMBSObject::ElementCount(TElementType kind, bool full, bool recursive) {
  switch (kind) {
    case etPoint: return BodyPointCount();
    case etLSC: return LocalSC.Count();
    case etGE: {
      int32_t n = 0;
      for (int32_t i = 0; i < GOList.Count(); ++i) n += GOList.GetItem(i)->ElementCount();
      return n;
    }
    case etIdentifier: return IdentifierList->Count();
    // (asked for every name a model text's expressions use)
    case etVariable:
      if (SubsList.Count() == 0) return VarList.Count();
      break;
    default: break;
  }
  int32_t n = 0;
  if (kind == etInterface) {
    n = 0;  // the run-time model's interfaces: none without a run-time model
  } else if (kind == etExternal) {
    for (TOOList<TBasicElement>* list : TwoBodyDataList)
      for (int32_t i = 0; i < list->Count(); ++i)
        if (ExternalTwoBody((*list)[i])) ++n;
  } else if (kind == etBearing) {
    return 0;
  } else {
    n = GetElementList(kind, full, false).Count();
  }
  if (!recursive) return n;
  // The full lists already contain the subsystems' bodies and joints; going on would count them
  // twice.
  if (full && (kind == etBody || kind == etJoint)) return n;
  for (int32_t i = 0; i < SubsList.Count(); ++i) {
    TBasicElement* s = SubsList[i];
    TQWMBSObject* m = s ? MbsOfModel(s->SubsystemModel()) : nullptr;
    if (!m || (!full && s->IsExternalSubsystem())) continue;
    n += m->ElementCount(kind, full, true);
  }
  return n;
}

// Finds the element by using up the index: this model's own list first, then each subsystem in
// turn. An index out of range gives null.
TBasicElement* TQWMBSObject::GetElement(int32_t index, TElementType kind, bool full) {
  switch (kind) {
    case etPoint: return GetBodyPoint(index);
    case etLSC: return index >= 0 && index < LocalSC.Count() ? LocalSC[index] : nullptr;
    case etGE:
      for (int32_t i = 0; i < GOList.Count() && index >= 0; ++i) {
        TCustomGraphicObject* go = GOList.GetItem(i);
        if (index < go->ElementCount()) return go->GetGraphicElement(index);
        index -= go->ElementCount();
      }
      return nullptr;
    case etBearing: return nullptr;
    default: break;
  }
  // Index -1 is reserved for the base body, which is in none of the lists. The same value must
  // therefore not reach a subsystem by accident.
  if (kind == etBody && index == -1) return BaseBody.get();
  if (index < 0) return nullptr;
  if (kind == etExternal) {
    // The index goes down only for elements that pass the test, as the second condition is
    // evaluated just for those. What is left after the lists carries over to the subsystems.
    for (TOOList<TBasicElement>* list : TwoBodyDataList)
      for (int32_t i = 0; i < list->Count(); ++i)
        if (ExternalTwoBody((*list)[i]) && index-- == 0) return (*list)[i];
  } else if (kind == etInterface) {
    return nullptr;
  } else {
    TElementListRef list = GetElementList(kind, full, false);
    if (!list) return nullptr;
    if (index < list.Count()) return list.Item(index);
    index -= list.Count();
    if (full && (kind == etBody || kind == etJoint)) return nullptr;
  }
  for (int32_t i = 0; i < SubsList.Count(); ++i) {
    TBasicElement* s = SubsList[i];
    TQWMBSObject* m = s ? MbsOfModel(s->SubsystemModel()) : nullptr;
    if (!m || (!full && s->IsExternalSubsystem())) continue;
    // With 3 elements here, 4 in the first subsystem and 5 in the second, index 8 becomes 5, which
    // the first cannot serve, then 5 - 4 = 1, which gives the second subsystem's second element.
    if (TBasicElement* e = m->GetElement(index, kind, full)) return e;
    index -= m->ElementCount(kind, full, true);
    // A negative rest means the place lies in the subsystem just asked but holds no element. The
    // search has to end, since -1 would be taken for the base body further on.
    if (index < 0) return nullptr;
  }
  return nullptr;
}

int32_t TQWMBSObject::IndexOfElement(TElementType kind, TBasicElement* element, bool full) {
  // Null is refused first, because GetElement also returns null for an empty place and the
  // comparison would match it.
  if (!element) return -1;
  const int32_t n = ElementCount(kind, full, true);
  for (int32_t i = 0; i < n; ++i)
    if (GetElement(i, kind, full) == element) return i;
  return -1;
}

// Counts from 1, leaving 0 for the base body and -1 for an element that was not found.
int32_t TQWMBSObject::GetElementLocalIndex(TElementType kind, TBasicElement* element) {
  if (kind == etBody && element == BaseBody.get()) return 0;
  const int32_t i = IndexOfElement(kind, element, false);
  return i < 0 ? -1 : i + 1;
}

// Returns -2 for null, -1 for the external body and 0 for the base body, and counts the included
// bodies from 1. A body that is not in the list also gives 0, so 0 alone does not prove that it is
// the base body.
int32_t TQWMBSObject::GetBodyIndex(TBody* body) {
  if (!body) return -2;
  if (body == ExternalBody.get()) return -1;
  if (body == BaseBody.get()) return 0;
  auto it = std::find(fIncludedBodyList.begin(), fIncludedBodyList.end(), body);
  return it == fIncludedBodyList.end() ? 0 : static_cast<int32_t>(it - fIncludedBodyList.begin()) + 1;
}

// Uses the codes of GetBodyIndex but counts over the full list, so the numbers move apart as soon
// as an external subsystem contributes bodies.
int32_t TQWMBSObject::GetGlobalBodyIndex(TBody* body) {
  if (!body) return -2;
  if (body == ExternalBody.get()) return -1;
  if (body == BaseBody.get()) return 0;
  auto it = std::find(fFullBodyList.begin(), fFullBodyList.end(), body);
  return it == fFullBodyList.end() ? 0 : static_cast<int32_t>(it - fFullBodyList.begin()) + 1;
}

// Reports a body outside the list, or null, as -1, so unlike with GetBodyIndex a result of 0 means
// the base body and nothing else.
int32_t TQWMBSObject::GetBodyLocalNumber(TBody* body) {
  if (body && body == BaseBody.get()) return 0;
  auto it = std::find(fIncludedBodyList.begin(), fIncludedBodyList.end(), body);
  return it == fIncludedBodyList.end() ? -1 : static_cast<int32_t>(it - fIncludedBodyList.begin()) + 1;
}

TBody* TQWMBSObject::GetBodyByName(const std::string& name) {
  EnsureBodyLists();
  const std::string n = LowerCase(name);
  // The reserved words are tested before the list and hide a body of the same name. Null comes
  // back both for "none" and for a name that is not found.
  if (n == "none") return nullptr;
  if (n == "external") return ExternalBody.get();
  if (n == "base0" || n == "0" || n == "база(ск0)") return BaseBody.get();
  for (TBody* b : fFullBodyList)
    if (LowerCase(GetBodyFullName(b)) == n) return b;
  return nullptr;
}

// Accepts the numbers that GetBodyIndex gives to listed bodies, starting at 1; others yield an
// empty string.
std::string TQWMBSObject::GetBodyNameByIndex(int32_t n) {
  if (n < 1 || n > static_cast<int32_t>(fIncludedBodyList.size())) return "";
  std::string name;
  GetElementFullName(fIncludedBodyList[static_cast<size_t>(n - 1)], false, name);
  return name;
}

// The inverse of GetJointNameByIndex: numbers start at 1 over the same walk, and -1 means not
// found. Case and outer blanks do not matter.
int32_t TQWMBSObject::GetJointIndexByName(const std::string& name) {
  const std::string wanted = LowerCase(Trim(name));
  const int32_t n = ElementCount(etJoint, false, true);
  for (int32_t i = 0; i < n; ++i) {
    std::string full;
    GetElementFullName(GetElement(i, etJoint, false), false, full);
    if (LowerCase(full) == wanted) return i + 1;
  }
  return -1;
}

std::string TQWMBSObject::GetJointNameByIndex(int32_t n) {
  if (n < 1 || n > ElementCount(etJoint, false, true)) return "";
  std::string full;
  GetElementFullName(GetElement(n - 1, etJoint, false), false, full);
  return full;
}

std::string TQWMBSObject::GetBodyName(TBody* body) { return body ? body->GetName() : GetResText(334); }

// Puts the names of the models between the body and this one in front: a body b in s2, which lies
// in s1 of this model, gives "s1.s2.b". For a body outside this model the climb ends at its top
// model, whose name is left out.
std::string TQWMBSObject::GetBodyFullName(TBody* body) {
  if (!body) return GetResText(334);
  std::string name = body->GetName();
  TQWCustomObject* m = body->fElOwner;
  for (int32_t depth = 0; m && m != this; ++depth) {
    if (depth > kMaxModelDepth) throw EQWError("circular chain of owning models");
    // the models between the body and this one; a body outside this model's
    // tree keeps the names of all its models
    if (!m->fElOwner) break;
    name = m->GetName() + "." + name;
    m = m->fElOwner;
  }
  return name;
}

// Ends with a dot so that an element's name can be appended directly, as in "s1.s2.". The top
// model appears only when withTop is set, and for the top model alone the result is otherwise
// empty.
std::string TQWMBSObject::GetObjectFullName(TQWCustomObject* model, bool withTop) {
  std::string r;
  for (int32_t depth = 0; model; ++depth) {
    if (depth > kMaxModelDepth) throw EQWError("circular chain of owning models");
    if (model->fElOwner || withTop) r = model->GetName() + "." + r;
    model = model->fElOwner;
  }
  return r;
}

TBasicElement* TQWMBSObject::GetElementByFullName(TElementType kind, const std::string& name, bool fromTop) {
  const std::string n = NoBlanks(Trim(name));
  if (kind == etPoint) {
    int32_t number = 0;
    // For points a plain number is taken as an index from 0 over the points of all bodies, before
    // any comparison of names.
    if (TryStrToInt(n, number)) return GetBodyPoint(number);
  }
  if (kind == etIdentifier && !fromTop) {
    // identifiers are not elements: see GetIdentifierByFullName
    return nullptr;
  }
  const int32_t count = ElementCount(kind, true, true);
  for (int32_t i = 0; i < count; ++i) {
    TBasicElement* e = GetElement(i, kind, true);
    if (!e) continue;
    std::string full;
    GetElementFullName(e, fromTop, full);
    if (NoBlanks(Trim(full)) == n) return e;
  }
  return nullptr;
}

// Splits at the last dot: "s1.s2.mass" looks for "mass" in the subsystem "s1.s2". Without a dot
// only this model's own identifiers are searched.
TIdentifier* TQWMBSObject::GetIdentifierByFullName(const std::string& name) {
  const std::string n = NoBlanks(Trim(name));
  const size_t dot = n.rfind('.');
  if (dot == std::string::npos) return IdentifierList->FindByName(n);
  TBasicElement* s = GetElementByFullName(etSubsystem, n.substr(0, dot), false);
  if (!s || !s->SubsystemModel()) return nullptr;
  return s->SubsystemModel()->IdentifierList->FindByName(n.substr(dot + 1));
}

TBasicElement* TQWMBSObject::GetElementByHandle(TElementType kind, int32_t handle) {
  // Starts at the root, so the answer does not depend on which model of the tree is asked.
  auto* top = MbsOfModel(RootObject());
  if (!top) return nullptr;
  // For this kind the handle belongs to the model inside the subsystem, not to the subsystem
  // element, and the model itself is returned.
  if (kind == etMBSSubsystem) {
    const int32_t n = top->ElementCount(etSubsystem, true, true);
    for (int32_t i = 0; i < n; ++i) {
      TBasicElement* s = top->GetElement(i, etSubsystem, true);
      if (s && s->SubsystemModel() && s->SubsystemModel()->fHandle == handle) return s->SubsystemModel();
    }
    return nullptr;
  }
  const int32_t n = top->ElementCount(kind, true, true);
  for (int32_t i = 0; i < n; ++i) {
    TBasicElement* e = top->GetElement(i, kind, true);
    if (e && e->fHandle == handle) return e;
  }
  return nullptr;
}

TBasicElement* TQWMBSObject::GetElementByGLHandle(int32_t glHandle) {
  if (glHandle < 1) return nullptr;
  // The number packs kind and handle: 300042 gives kind 300042 / 100000 - 1 = 2 and handle 42.
  // Handles from 100000 upwards would spill into the kind and could not be found this way.
  return GetElementByHandle(static_cast<TElementType>(glHandle / 100000 - 1), glHandle % 100000);
}

TCustomGraphicObject* TQWMBSObject::GetGOByName(const std::string& name) {
  for (int32_t i = 0; i < GOList.Count(); ++i)
    if (SameText(GOList.GetItem(i)->GetName(), name)) return GOList.GetItem(i);
  return nullptr;
}

namespace {
// Lists a subsystem before those inside it, and descends into those of the other type too, so an
// external subsystem nested in an ordinary one is still found.
void CollectSubsystems(TQWMBSObject& model, int32_t subsType, std::vector<TQWMBSObject*>& out, int32_t depth) {
  if (depth > kMaxModelDepth) throw EQWError("circular chain of owning models");
  for (int32_t i = 0; i < model.SubsList.Count(); ++i) {
    TBasicElement* s = model.SubsList[i];
    TQWMBSObject* m = s ? MbsOfModel(s->SubsystemModel()) : nullptr;
    if (!m) continue;
    if (SubsystemTypeOf(s) == subsType) out.push_back(m);
    CollectSubsystems(*m, subsType, out, depth + 1);
  }
}
}  // namespace

// Codes: 0 when there is no model behind the element, 1 for an ordinary subsystem, 2 for an
// external one.
int32_t SubsystemTypeOf(TBasicElement* subsystem) {
  if (!subsystem || !subsystem->SubsystemModel()) return 0;
  return subsystem->IsExternalSubsystem() ? 2 : 1;
}

// The index follows the order of CollectSubsystems and counts one type only, so it is not an index
// into SubsList.
TQWMBSObject* TQWMBSObject::GetSubsystem(int32_t index, int32_t subsType) {
  std::vector<TQWMBSObject*> all;
  CollectSubsystems(*this, subsType, all, 0);
  return index >= 0 && index < static_cast<int32_t>(all.size()) ? all[static_cast<size_t>(index)] : nullptr;
}

int32_t TQWMBSObject::SubsCount(int32_t subsType) {
  std::vector<TQWMBSObject*> all;
  CollectSubsystems(*this, subsType, all, 0);
  return static_cast<int32_t>(all.size());
}

TBody* TQWMBSObject::BodyWithGreatestMass() {
  TBody* best = nullptr;
  double bestMass = 0.0;
  for (TBody* b : fFullBodyList) {
    if (!b->BodyData) continue;
    // The mass is an expression, and the same identifier may have different values in different
    // models, so it is evaluated with the identifiers of the model that owns the body.
    TIdentifierList* scope = b->fElOwner ? b->fElOwner->IdentifierList.get() : nullptr;
    const double m = EvalExpression(scope, b->BodyData->Inert[0]);
    // Testing best lets the first body with data win even if its mass is zero. Among equal masses
    // the earlier body stays.
    if (!best || m > bestMass) {
      best = b;
      bestMass = m;
    }
  }
  return best;
}

int32_t TQWMBSObject::RailVehicleSubsCount() {
  int32_t n = 0;
  // Collects both subsystem types, 1 and 2, one after the other, since CollectSubsystems returns a
  // single type per call.
  for (int32_t t = 1; t <= 2; ++t) {
    std::vector<TQWMBSObject*> all;
    CollectSubsystems(*this, t, all, 0);
    for (TQWMBSObject* m : all)
      if (m->fInternalType == itRailVehicle) ++n;
  }
  return n;
}

// ---------------------------------------------------------------- name lists

namespace {
// The last character of the text tells entries apart: "#" closes a leaf, "$" an entry with
// children. Headings, which are pushed without these helpers, have neither.
TNamedEntry Leaf(const std::string& name, TBasicElement* object) { return {name + "#", object, nullptr}; }
TNamedEntry Leaf(const std::string& name, TIdentifier* ident) { return {name + "#", nullptr, nullptr, ident}; }
TNamedEntry Branch(const std::string& name, std::unique_ptr<TNamedList> children) {
  return {name + "$", nullptr, std::move(children)};
}
bool TwoBodyComplete(TBasicElement* e) { return BodiesAssigned(e); }
}  // namespace

// Builds a tree of names: this model's elements as leaves, each subsystem as a branch filled by
// the same method. The result is null only for etNoType; a kind without elements still gives a
// list.
std::unique_ptr<TNamedList> TQWMBSObject::GetElementNameList(TElementType kind, bool onlyComplete, bool) {
  if (kind == etNoType) return nullptr;
  if (kind == etIdentifier) return GetIdentNameList(false, false);
  if (kind == etInterface) return std::make_unique<TNamedList>();
  auto list = std::make_unique<TNamedList>();
  if (!fElOwner) list->push_back({GetName(), nullptr, nullptr});
  if (kind == etBody) list->push_back(Leaf("Base0", BaseBody.get()));
  if (kind == etBodyPoints) {
    for (int32_t i = 0; i < BodyList.Count(); ++i) {
      TBody* b = BodyList[i];
      auto points = std::make_unique<TNamedList>();
      // Joins comment and coordinates text into the label. A body for which nothing is added gets
      // no branch.
      auto add = [&](TQW3DPoint* p) { points->push_back(Leaf(p->GetComment() + p->StringPoint(), p)); };
      for (int32_t k = 0; k < b->Points.Count(); ++k) add(b->Points[k]);
      for (int32_t k = 0; k < b->Vectors.Count(); ++k) add(b->Vectors[k]);
      for (int32_t k = 0; k < b->OrientedPoints.Count(); ++k) add(b->OrientedPoints[k]);
      if (!points->empty()) list->push_back(Branch(b->GetName(), std::move(points)));
    }
  } else if (kind != etSubsystem) {
    TElementListRef own = GetElementList(kind, false, false);
    // Only these kinds are checked for assigned bodies. Elements of other kinds, contact and
    // special forces among them, are listed even when onlyComplete is set.
    const bool testBodies = onlyComplete && (kind == etJoint || kind == etBFrc || kind == etLFrc ||
                                             kind == etAFrc || kind == etSTrq);
    for (int32_t i = 0; i < own.Count(); ++i) {
      TBasicElement* e = own.Item(i);
      if (!e || (testBodies && !TwoBodyComplete(e))) continue;
      list->push_back(Leaf(e->GetName(), e));
    }
  }
  for (int32_t i = 0; i < SubsList.Count(); ++i) {
    TBasicElement* s = SubsList[i];
    TQWMBSObject* m = s ? MbsOfModel(s->SubsystemModel()) : nullptr;
    if (!m || m->BasicElementType != etMBSSubsystem || !s->SubsystemCanHaveElements()) continue;
    list->push_back(Branch(m->GetName(), m->GetElementNameList(kind, onlyComplete, true)));
  }
  return list;
}

std::unique_ptr<TNamedList> TQWMBSObject::GetBodyNameList() {
  auto list = std::make_unique<TNamedList>();
  // The cast chooses between the two forms of Leaf, as a bare nullptr would fit both. These
  // entries carry names only, without the body.
  for (int32_t i = 0; i < BodyList.Count(); ++i) list->push_back(Leaf(BodyList[i]->GetName(), static_cast<TBasicElement*>(nullptr)));
  for (int32_t i = 0; i < SubsList.Count(); ++i) {
    TQWMBSObject* m = SubsList[i] ? MbsOfModel(SubsList[i]->SubsystemModel()) : nullptr;
    if (m && m->BasicElementType == etMBSSubsystem) list->push_back(Branch(m->GetName(), m->GetBodyNameList()));
  }
  return list;
}

std::unique_ptr<TNamedList> TQWMBSObject::GetSubsNameList(bool withHeader) {
  auto list = std::make_unique<TNamedList>();
  if ((!fElOwner || withHeader) && SubsList.Count() > 0) list->push_back({GetName(), nullptr, nullptr});
  // The model lists itself as a leaf, so that inside a branch the subsystem can be picked as well
  // as the ones below it.
  list->push_back(Leaf(GetName(), this));
  for (int32_t i = 0; i < SubsList.Count(); ++i) {
    TBasicElement* s = SubsList[i];
    TQWMBSObject* m = s ? MbsOfModel(s->SubsystemModel()) : nullptr;
    if (!m || !s->SubsystemCanHaveElements()) continue;
    if (m->SubsList.Count() == 0)
      list->push_back(Leaf(m->GetName(), m));
    else
      list->push_back(Branch(m->GetName(), m->GetSubsNameList(false)));
  }
  return list;
}

// Page 0 stands for all identifiers and page n for entry n - 1 of Pages. A page out of range gives
// an empty list, not null.
std::unique_ptr<TNamedList> TQWMBSObject::GetIdentNameListForPage(int32_t page, bool numericOnly) {
  auto list = std::make_unique<TNamedList>();
  auto add = [&](TIdentifier* ident) {
    if (!ident || (numericOnly && !ident->Numerical())) return;
    list->push_back(Leaf(ident->Legend(), ident));
  };
  if (page == 0) {
    for (int32_t i = 0; i < IdentifierList->Count(); ++i) add(IdentifierList->GetItem(i));
  } else if (page >= 1 && page <= static_cast<int32_t>(IdentifierList->Pages.size())) {
    for (TIdentifier* ident : IdentifierList->Pages[static_cast<size_t>(page - 1)].Identifiers) add(ident);
  }
  return list;
}

std::unique_ptr<TNamedList> TQWMBSObject::GetIdentNameList(bool numericOnly, bool byPages) {
  auto list = std::make_unique<TNamedList>();
  if (!fElOwner) list->push_back({GetName(), nullptr, nullptr});
  if (byPages) {
    // The first branch holds all identifiers, so one that belongs to a page appears there a second
    // time.
    list->push_back(Branch(GetResText(976), GetIdentNameListForPage(0, numericOnly)));
    for (size_t p = 0; p < IdentifierList->Pages.size(); ++p)
      list->push_back(Branch(IdentifierList->Pages[p].Name,
                             GetIdentNameListForPage(static_cast<int32_t>(p) + 1, numericOnly)));
  } else {
    auto page = GetIdentNameListForPage(0, numericOnly);
    // The entries own their children through a unique_ptr and therefore have to be moved, not
    // copied.
    for (TNamedEntry& e : *page) list->push_back(std::move(e));
  }
  for (int32_t i = 0; i < SubsList.Count(); ++i) {
    TQWMBSObject* m = SubsList[i] ? MbsOfModel(SubsList[i]->SubsystemModel()) : nullptr;
    if (m) list->push_back(Branch(m->GetName(), m->GetIdentNameList(numericOnly, byPages)));
  }
  return list;
}

// A flat counterpart of GetElementNameList: subsystem elements are told apart by their full names,
// and the texts carry no closing mark.
TNamedList TQWMBSObject::GetNameListSimple(TElementType kind, bool full) {
  TNamedList r;
  const int32_t n = ElementCount(kind, full, true);
  for (int32_t i = 0; i < n; ++i) {
    TBasicElement* e = GetElement(i, kind, full);
    if (!e) continue;
    TNamedEntry entry;
    GetElementFullName(e, false, entry.Text);
    entry.Object = e;
    r.push_back(std::move(entry));
  }
  return r;
}

void TQWMBSObject::AddElementNames(TElementType kind, std::vector<std::string>& lines) {
  const int32_t n = ElementCount(kind, true, true);
  for (int32_t i = 0; i < n; ++i) {
    TBasicElement* e = GetElement(i, kind, true);
    if (!e) continue;
    std::string full;
    GetElementFullName(e, false, full);
    lines.push_back("  " + full);
  }
}

TNamedList TQWMBSObject::GlobalScalarFrcList() {
  // Only this model's own lists are asked; subsystems are not entered.
  TNamedList list;
  for (TOOList<TBasicElement>* l : {&BFrcList, &STrqList, &SFrcList, &JointList})
    for (int32_t i = 0; i < l->Count(); ++i)
      if (auto* e = dynamic_cast<TBiLinkElement*>((*l)[i])) e->AddScalarFrc(list);
  return list;
}

// The first body replaces the text while the second is appended, so without body1 whatever text
// held before stays in front. actualBody2 decides whether a second name is written at all, body2
// which name it is.
void TQWMBSObject::BodyNamesForSave(TBody* body1, TBody* body2, TBody* actualBody2, std::string& text) {
  if (body1) text = "bd1=" + QuotedMbsName(GetBodyFullName(body1)) + "; ";
  if (actualBody2) text += "bd2=" + QuotedMbsName(GetBodyFullName(body2)) + "; ";
}

}  // namespace qw

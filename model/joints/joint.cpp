/*
 * Implements the joint as a shell around one data object, JointData, whose class follows
 * fElementType. SetElementType builds and replaces that object, and most other methods either
 * forward to it or branch on the kind. Names, bodies, model and cut flag are held by both objects,
 * so a setter here writes the joint first and then the data, if there is one. On reading, the type
 * statement creates the data, which then reads its own block. Refresh brings the numbers up to
 * date and sets the result count, which has to match the groups listed by ResultVariableList.
 */
#include "model/joints/joint.h"

#include <cmath>
#include <typeinfo>

#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/bodies/points.h"
#include "model/formula_lists.h"
#include "model/forces/scalar_force.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "model/joints/joint_data_kinds.h"
#include "model/joints/time_function.h"
#include "modeltext/expressions/expression_text.h"
#include "modeltext/statement_values.h"

namespace qw {

namespace {

// the data of a fictitious joint, or null: one compare of the type (the
// class is final), which a joint of another kind passes quickly
TFictJoint* FictData(TJointData* d) { return d && typeid(*d) == typeid(TFictJoint) ? static_cast<TFictJoint*>(d) : nullptr; }

// The position in the table is the kind code. The two words may differ: code 0 is read from
// "rotat" but written as "comm", and "comm" reads back as code 3, so such a joint returns from a
// saved text as a general one.
struct TKindWord {
  // Null where no word leads to the code; JointKindOfWord tests for this before comparing.
  const char* Read;
  const char* Written;
};
// codes 0..9; -1 is "notype" both ways
const TKindWord kJointKindWords[10] = {{"rotat", "comm"}, {"transl", "comm"},     {"6dof", "comm"},
                                  {"comm", "comm"},  {"fict", "fict"},       {"rod", "rod"},
                                  {"matejoint", "matejoint"}, {"convel", "convel"}, {nullptr, "notype"},
                                  {"cont", "cont"}};

// The name is saved between double quotes, so a quote inside it would end it early. The name a"b
// is written as a'b and reads back in that form.
std::string QuoteName(const std::string& name) {
  std::string r = name;
  for (char& c : r)
    if (c == '"') c = '\'';
  return r;
}

// Null for a model of another class; the callers then use 0 for the list position or count.
TQWMBSObject* JointMBS(TQWCustomObject* model) { return dynamic_cast<TQWMBSObject*>(model); }

// The ground is recognised by identity with the one BaseBody object, not by name. A null body is
// not the ground.
bool IsGround(const TBody* body) { return body && body == BaseBody.get(); }

// a body joint with no coordinates that starts at the ground
bool FixedToGround(TBody* body) {
  if (!body) return false;
  auto* j = dynamic_cast<TJoint*>(body->BodyJoint.get());
  // Asks for the full count, so that a cut joint, which otherwise reports 0, is not mistaken for
  // one without coordinates.
  return j && j->GetCoordNumber(true) == 0 && IsGround(j->GetBody1());
}

}  // namespace

// The range test guards the table index; -1 and other codes outside 0..9 give "notype".
std::string JointKindWord(int32_t kind) {
  return kind >= 0 && kind <= 9 ? kJointKindWords[kind].Written : "notype";
}

// The comparison is case sensitive. An unknown word gives -2 rather than jkNoType, which lets
// ReadParameter tell a bad word from a valid "notype".
int32_t JointKindOfWord(const std::string& word) {
  if (word == "notype") return jkNoType;
  for (int32_t k = 0; k <= 9; ++k)
    if (kJointKindWords[k].Read && word == kJointKindWords[k].Read) return k;
  return -2;
}

// ---------------------------------------------------------------- creation

TJoint::TJoint(TQWCustomObject* model, TReadWriteElement* owner) : TBiLinkElement(model, owner) {
  CanCopy = true;
  BasicElementType = etJoint;
  SetBody1(nullptr);
  SetBody2(nullptr);
  fCutJoint = false;
  Mat3Identity(A12);
  Mat3Identity(A120);
  // the data blocks are read by the data object itself
  AddOwnClassEntries(ClassList, [](TClassList& list) {
    list.AddSection("jnt1dof", 1);
    list.AddSection("jnt6dof", 2);
    list.AddSection("rod", 3);
    list.AddSection("fict", 4);
    list.AddSection("convel", 5);
    list.AddSection("matejoint", 6);
  });
}

TJoint::~TJoint() = default;

// Made on first use; later calls return the same object.
TJointMotion& TJoint::Assembly() {
  if (!fAssembly) fAssembly = std::make_unique<TJointMotion>();
  return *fAssembly;
}

// Null for a non-general kind and also while the data is absent. The cast relies on fElementType
// and JointData changing together, so code that replaces one must keep the other in step.
TGeneralizedJoint* TJoint::GeneralData() const {
  // SetElementType makes the data of the kind's class: the general kinds' derive from TGeneralizedJoint
  return IsGeneralKind(fElementType) ? static_cast<TGeneralizedJoint*>(JointData.get()) : nullptr;
}

// Three outcomes: the same kind does nothing, a switch between jkRotat and jkTransl keeps the data
// object, and anything else destroys it and builds a new one. Pointers into the old data, such as
// its transformations, do not survive the last case.
void TJoint::SetElementType(int32_t kind) {
  const int32_t current = fElementType;
  if (kind == current) return;
  // the point texts survive a change between point-keeping kinds
  std::array<std::array<std::string, 3>, 2> saved;
  // The texts live in the old data, so they must be read out before the reset below. The accessors
  // count points and coordinates from 1, the array from 0.
  const bool keepPoints = JointData && IsPointKeepingKind(current) && IsPointKeepingKind(kind);
  if (keepPoints)
    for (int32_t i = 1; i <= 2; ++i)
      for (int32_t j = 1; j <= 3; ++j)
        saved[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)] = JointData->GetPointExpression(i, j);
  // a rotational joint becomes translational (and back) by its coordinate's kind
  if ((current == jkRotat || current == jkTransl) && (kind == jkRotat || kind == jkTransl)) {
    // Both kinds use the class T1dofJoint, so the object can stay, along with what is set in it.
    // If the data is of another class, the cast gives null and the normal rebuild follows.
    if (auto* d = dynamic_cast<T1dofJoint*>(JointData.get())) {
      d->SetLocalGenJType(kind);
      fElementType = kind;
      return;
    }
  }
  JointData.reset();
  fElementType = kind;
  switch (kind) {
    case jkRotat:
    case jkTransl: {
      auto d = std::make_unique<T1dofJoint>(fElOwner);
      d->SetLocalGenJType(kind);
      JointData = std::move(d);
      break;
    }
    case jk6Dof: {
      auto d = std::make_unique<T6DofJoint>(fElOwner);
      d->SetLocalGenJType(kind);
      JointData = std::move(d);
      break;
    }
    case jkComm: {
      auto d = std::make_unique<TGeneralizedJoint>(fElOwner);
      d->SetLocalGenJType(kind);
      JointData = std::move(d);
      break;
    }
    case jkFict: JointData = std::make_unique<TFictJoint>(fElOwner); break;
    case jkRod: {
      auto d = std::make_unique<TRodJoint>(fElOwner);
      d->Parent = this;
      JointData = std::move(d);
      break;
    }
    case jkConVel: {
      auto d = std::make_unique<TConVelJoint>(fElOwner);
      d->Parent = this;
      JointData = std::move(d);
      break;
    }
    case jkMate: {
      auto d = std::make_unique<TMateJoint>(fElOwner);
      d->Parent = this;
      JointData = std::move(d);
      break;
    }
    // Kinds without a case, jkNoType among them, leave the joint with no data object; the other
    // methods test for that.
    default: break;
  }
  if (!JointData) return;
  // The setters of the joint forward only to data that exists at the time of the call, so a new
  // object must be given the current name, owner, bodies and cut flag here.
  JointData->SetName(GetName());
  JointData->SetBasicOwner(this);
  JointData->jParent = this;
  JointData->SetBody1(GetBody1());
  JointData->SetBody2(GetBody2());
  if (TFictJoint* f = FictData(JointData.get())) f->CutJoint = fCutJoint;
  if (keepPoints)
    for (int32_t i = 1; i <= 2; ++i)
      for (int32_t j = 1; j <= 3; ++j)
        JointData->SetPointExpression(i, j, saved[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)]);
  // Runs last, once the bodies and the restored point texts are in place. ElAssign and
  // RefreshFromDrop keep the same order: points first, then JointModification.
  if (auto* g = dynamic_cast<TGeneralizedJoint*>(JointData.get())) g->JointModification();
}

// SetElementType copies the flag too, so cutting a joint before or after its type is set gives the
// same result.
void TJoint::SetCutJoint(bool value) {
  fCutJoint = value;
  if (TFictJoint* f = FictData(JointData.get())) f->CutJoint = value;
}

void TJoint::SetJointTypeSimple(int32_t code) {
  // Drops the old data first. Without this a joint that already has the wanted kind would return
  // early from SetElementType and keep its edited transformations; the point texts are lost as
  // well.
  SetElementType(jkNoType);
  switch (code) {
    case 0:
      SetElementType(jk6Dof);
      static_cast<T6DofJoint*>(JointData.get())->MakeAllETDisabled();
      break;
    case 1: SetElementType(jkRotat); break;
    case 2: SetElementType(jkTransl); break;
    // Two rotations in chain order, first about x, then about y.
    case 3: {
      SetElementType(jkComm);
      auto* g = GeneralData();
      g->AppendET(etRV)->SetAxis({1.0, 0.0, 0.0});
      g->AppendET(etRV)->SetAxis({0.0, 1.0, 0.0});
      break;
    }
    case 4: {
      SetElementType(jk6Dof);
      auto* g = GeneralData();
      // Switches off the variable transformations 0, 1 and 2 and leaves the later ones as they
      // were made.
      for (int32_t k = 0; k < 3; ++k) g->GetVariableET(k)->SetEnabled(false);
      break;
    }
    case 6: SetElementType(jk6Dof); break;
    // Any other code, 5 for example, leaves the joint without a type.
    default: break;
  }
}

bool TJoint::Removed() { return GetExternalEl() && !Connected(); }

// ---------------------------------------------------------------- counts

int32_t TJoint::GetCoordNumber(bool all) const {
  // A cut joint contributes no coordinates unless the caller passes all = true: a cut rotational
  // joint gives 0 for false and the NDOF of its data for true.
  if (!JointData || (fCutJoint && !all)) return 0;
  if (TGeneralizedJoint* g = GeneralData()) return g->NDOF();
  if (fElementType == jkFict) return static_cast<TFictJoint*>(JointData.get())->CoordNumber();
  return 0;
}

// Also stores the count in fJointForceCount, so the field is only as fresh as the last call.
int32_t TJoint::JointForceCount() {
  TGeneralizedJoint* g = GeneralData();
  fJointForceCount = g ? g->JointForceCount() : 0;
  return fJointForceCount;
}

int32_t TJoint::NContraints() {
  if (!JointData) return 0;
  // General kinds give 6 whatever their number of coordinates; they are tested before the switch,
  // which handles the remaining kinds.
  if (GeneralData()) return 6;
  switch (fElementType) {
    case jkRod: return 1;
    case jkConVel: return 3;
    // The fictitious joint is the one kind here whose count depends on the cut: 3 when cut, 1
    // otherwise.
    case jkFict: return fCutJoint ? 3 : 1;
    default: return 0;
  }
}

bool TJoint::IsCardanJoint() const { return GeneralData() && GeneralData()->IsCardanJoint(); }
bool TJoint::IsRotationalJoint() const { return GeneralData() && GeneralData()->IsRotationalJoint(); }
bool TJoint::IsPrismaticJoint() const { return GeneralData() && GeneralData()->IsPrismaticJoint(); }
bool TJoint::IsCylindricJoint() const { return GeneralData() && GeneralData()->IsCylindricJointJoint(); }
bool TJoint::IsFixedJoint() const { return GeneralData() && GeneralData()->ETEnabledVariableCount() == 0; }

// A general joint decides by its transformations, a fictitious one by having fewer than 5
// coordinates.
bool TJoint::IsBallJoint() const {
  if (TGeneralizedJoint* g = GeneralData()) return g->IsSphericalJoint();
  if (auto* f = dynamic_cast<TFictJoint*>(JointData.get())) return f->CoordNumber() < 5;
  return false;
}

// Gives 0 for a joint without general data as well, so 0 alone does not mean fixed; IsFixedJoint
// checks for the data first.
int32_t TJoint::ETEnabledVariableCount() const {
  TGeneralizedJoint* g = GeneralData();
  return g ? g->ETEnabledVariableCount() : 0;
}

bool TJoint::CanRemoveJoint() const { return fCutJoint && JointData && JointData->CanDataRemove(); }

// Needs a type and two different bodies, the second not the external body. Each body must be in
// the tree, except the ground, which is accepted without that test.
bool TJoint::Correct() {
  if (fElementType == jkNoType) return false;
  TBody* b1 = GetBody1();
  TBody* b2 = GetBody2();
  if (!b1 || !b2 || b1 == b2 || b2 == ExternalBody.get()) return false;
  return (IsGround(b1) || b1->InTree()) && (IsGround(b2) || b2->InTree());
}

// The order matters: a removable joint needs no constraint even if it is fictitious. After that, a
// cut joint qualifies when Correct, and a fictitious one qualifies in either case.
bool TJoint::NeedConstraint() {
  if (CanRemoveJoint()) return false;
  if (fCutJoint && Correct()) return true;
  return dynamic_cast<TFictJoint*>(JointData.get()) != nullptr;
}

void TJoint::AppendCoorList(std::vector<TDragCoordinate>& list) {
  if (TGeneralizedJoint* g = GeneralData()) g->AppendCoorList(list);
}

// Looks only at the chosen end of the chain of a jkComm joint. If that end is not a constant
// translation the result is zero, even when one stands further inside.
TVector3 TJoint::GetFirstTranslation(bool first) {
  TGeneralizedJoint* g = fElementType == jkComm ? GeneralData() : nullptr;
  if (!g || g->ETList.Count() == 0) return {0.0, 0.0, 0.0};
  TET* et = first ? g->ETList.First() : g->ETList.Last();
  if (!et || et->GetETType() != etTC || !et->TC()) return {0.0, 0.0, 0.0};
  TVector3 v = et->TC()->NumVector;
  // The last translation leads from the joint towards body 2, while the caller wants the point as
  // seen from body 2. A last translation of (0, 0, -0.5) gives the point (0, 0, 0.5).
  if (!first) Vec3Negate(v);
  return v;
}

// Goes to the general or the fictitious data; for other kinds the value is ignored, and
// GetCoordValue returns 0.
void TJoint::SetCoordValue(int32_t index, double value) {
  if (TGeneralizedJoint* g = GeneralData())
    g->SetCoordValue(index, value);
  else if (auto* f = dynamic_cast<TFictJoint*>(JointData.get()))
    f->SetCoordinate(index, value);
}

double TJoint::GetCoordValue(int32_t index) {
  if (TGeneralizedJoint* g = GeneralData()) return g->GetCoordValue(index);
  if (auto* f = dynamic_cast<TFictJoint*>(JointData.get())) return f->GetCoordinate(index);
  return 0.0;
}

// Turns a general joint of a special kind into jkComm by moving its data aside, building fresh
// general data and copying the transformations over. Joints of other kinds, or without data, are
// left alone.
void TJoint::JointToGeneralized() {
  if (!IsGeneralKind(fElementType) || !JointData) return;
  if (fElementType == jkRotat || fElementType == jkTransl) {
    auto* d = static_cast<TGeneralizedJoint*>(JointData.get());
    d->JointModification();
    // the body-2 attachment is written as it acts
    if (TET* last = d->ETList.Count() ? d->ETList.Last() : nullptr)
      if (TETtc* c = last->TC())
        for (int32_t j = 1; j <= 3; ++j) {
          // The parentheses make the minus act on the whole text: a+b becomes -(a+b), not -a+b.
          // Blank texts are skipped, since "-()" would not be an expression.
          const std::string s = c->GetCoordExpression(j);
          if (!Trim(s).empty()) c->SetCoordExpression(j, "-(" + s + ")");
        }
  }
  // Moved out so that it outlives SetElementType and can serve as the source of the copy. Setting
  // the kind to -1 next also prevents the early return for a joint that already is jkComm, which
  // would leave it without data.
  std::unique_ptr<TJointData> old = std::move(JointData);
  fElementType = -1;  // the old data is detached: nothing to keep from it
  SetElementType(jkComm);
  auto* g = static_cast<TGeneralizedJoint*>(JointData.get());
  // Empties the list of the new data, so that it holds just what the copy brings.
  g->ETList.Clear();
  g->ElAssign(old.get(), false);
  g->SetBasicOwner(this);
  g->RemoveEmptyET();
  // Set after the copy, so that the local kind is jkComm whatever the old data held.
  g->fLocalGenJType = jkComm;
  // The sign of the body-2 attachment is now part of its text; with the flag left on, the
  // translation would be written negated a second time.
  for (TET* et : g->ETList)
    if (et) et->NegativizeTc = false;
}

// Drops compiled formulas so that they are made again on next use. Disabled transformations are
// skipped, as are force laws that are not expressions and time functions of other kinds.
void TJoint::RefreshFromSimulation() {
  TGeneralizedJoint* g = GeneralData();
  if (!g) return;
  for (TET* et : g->ETList) {
    if (!et || !et->GetEnabled()) continue;
    if (TETtvrv* v = et->Var()) {
      if (auto* e = dynamic_cast<TBFrcExpression*>(v->jointForce->Force.get())) e->EvaluatorList.reset();
    } else if (TETttrt* t = et->Time()) {
      const int32_t k = t->GetTimeFunctionType();
      if (k == tfExpression || k == tfLight || k == tfSchedule) t->DropFormulas();
    }
  }
}

void TJoint::AddScalarFrc(TNamedList& list) {
  if (TGeneralizedJoint* g = GeneralData()) g->AddScalarFrc(GetFullName(), list);
}

// Appends to the caller's list without clearing it; the names from the other overload are
// discarded.
void TJoint::AddScalarFrc(std::vector<TBasicElement*>& list) {
  TNamedList named;
  AddScalarFrc(named);
  for (const TNamedEntry& e : named) list.push_back(e.Object);
}

void TJoint::RemoveScalarFrc(TBasicElement* law) {
  if (JointData) JointData->RemoveScalarFrc(law);
}

// The number of items must agree with the count Refresh passes to SetNResults. With one coordinate
// and one joint force the groups hold 3, 8 and 1 items, 12 in total, and 3 * 1 + 8 + 1 is also 12.
void TJoint::ResultVariableList(std::vector<TResultVariableGroup>& groups) {
  groups.clear();
  const int32_t n = NDOF();
  if (n > 0) {
    TResultVariableGroup g{GetResText(660), {}};
    for (int32_t text : {406, 407, 967})
      for (int32_t i = 1; i <= n; ++i) g.Items.push_back(GetResText(text) + " " + IntToStr(i));
    groups.push_back(std::move(g));
  }
  // With six coordinates this group is left out, as the 8 is in Refresh.
  if (n < 6) {
    TResultVariableGroup g{GetResText(968), {}};
    for (int32_t text : {136, 137})
      for (const char* suffix : {" (X)", " (Y)", " (Z)", " (ABS)"})
        g.Items.push_back(FormatOneArg(GetResText(text), suffix));
    groups.push_back(std::move(g));
  }
  const int32_t forces = JointForceCount();
  if (forces > 0) {
    TResultVariableGroup g{GetResText(969), {}};
    for (int32_t i = 1; i <= forces; ++i) g.Items.push_back(FormatOneArg(GetResText(140), " " + IntToStr(i)));
    groups.push_back(std::move(g));
  }
}

// ---------------------------------------------------------------- two-body operations

void TJoint::GetLocalAttachmentPoint(int32_t i, TVector3& point) {
  // An external connection point takes precedence over the data for body 2, whatever the kind.
  if (i == 2 && fExtConnectionPoint) {
    point = fExtConnectionPoint->Value();
    return;
  }
  // For another index the point is left as the caller passed it.
  if (i != 1 && i != 2) return;
  if (fElementType == jkComm) {
    point = GetFirstTranslation(i == 1);
    return;
  }
  if (fElementType == jk6Dof && JointData) {
    JointData->GetLocalAttachmentPoint(i, point);
    return;
  }
  if (JointData) {
    point = JointData->nAttachmentPoints[static_cast<size_t>(i - 1)];
    return;
  }
  TBiLinkElement::GetLocalAttachmentPoint(i, point);
}

void TJoint::GetAttachmentPoint(int32_t i, TVector3& point) {
  if (fElementType != jkComm) {
    TBiLinkElement::GetAttachmentPoint(i, point);
    return;
  }
  // Must come first: the lines below read FJointPoint, r12 and A12 for the current position.
  CalcRelativePosition(true, false);
  if (i == 1) {
    point = FJointPoint;
  } else if (i == 2) {
    TVector3 d;
    // Takes the joint point relative to body 2, then turns it with A12. With no rotation, a joint
    // point (1, 0, 0) and r12 = (3, 0, 0) give (-2, 0, 0).
    Vec3Sub(FJointPoint, r12, d);
    Mat3MulVec(A12, d, true, point);
  }
}

void TJoint::SetAutoDetection(bool value) {
  TBiLinkElement::SetAutoDetection(value);
  if (JointData) JointData->SetAutoDetection(value);
}

bool TJoint::CanAutoDetection() { return JointData ? JointData->CanAutoDetection() : false; }

void TJoint::SetBody1(TBody* body) {
  TBiLinkElement::SetBody1(body);
  if (JointData) JointData->SetBody1(body);
}

void TJoint::SetBody2(TBody* body) {
  TBiLinkElement::SetBody2(body);
  // Hands on the body the base class holds after its own call, not the argument.
  if (JointData) JointData->SetBody2(GetBody2());
}

// Brings the base part up to date first, then the data by kind, and finally the result count,
// which depends on both.
void TJoint::Refresh() {
  TBiLinkElement::Refresh();
  if (JointData) {
    if (fElementType == jk6Dof) JointData->RefreshNumeric();
    if (TGeneralizedJoint* g = GeneralData()) {
      for (TET* et : g->ETList)
        if (et) et->RefreshNumeric();
      // The vector runs from the joint to body 2, hence the minus: a point (1, 2, 3) is stored as
      // (-1, -2, -3). It is set after the loop so that the numeric refresh of the transformations
      // cannot replace it.
      if (g->ExtVector && g->ExtVector->TC() && fExtConnectionPoint) {
        TVector3 p = fExtConnectionPoint->Value();
        for (int32_t j = 1; j <= 3; ++j) g->ExtVector->TC()->NumVector(j) = -p(j);
      }
      // The qualified call runs the base class version alone and bypasses any override in the data
      // class.
      if (fElementType == jkRotat || fElementType == jkTransl) g->TBiLinkElement::Refresh();
    }
    if (fElementType == jkFict || fElementType == jkConVel || fElementType == jkMate) JointData->Refresh();
    // The rod keeps its own second body and auto-detection settings, so they are copied from the
    // joint before its refresh uses them.
    if (auto* rod = dynamic_cast<TRodJoint*>(JointData.get())) {
      rod->SetBody2(GetBody2());
      rod->fAutoDetection = fAutoDetection;
      if (fAutoDetection) {
        rod->SetAutoDetectionRefBody1(fAutoDetectionRefBody1);
        rod->SetAutoDetectionRefBody2(fAutoDetectionRefBody2);
      }
      rod->Refresh();
      rod->TimeFunction->RefreshNumeric();
    }
  }
  const int32_t n = NDOF();
  // Three results per coordinate, eight more unless there are six coordinates, and one per joint
  // force: six coordinates without forces give 18, one coordinate without forces gives 11.
  SetNResults(3 * n + (n != 6 ? 8 : 0) + JointForceCount());
}

// ---------------------------------------------------------------- model text

bool TJoint::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  // Lets the base class see the statement but ignores its answer; "false" blocks copying as well
  // as deleting.
  if (name == "candelete") {
    TBiLinkElement::ReadParameter(name, value, errorCode);
    if (LowerCase(value) == "false") {
      CanDelete = false;
      CanCopy = false;
    }
    return true;
  }
  if (TBiLinkElement::ReadParameter(name, value, errorCode)) return true;
  if (name == "type") {
    int32_t kind = JointKindOfWord(Trim(value));
    // An unknown word still counts as a handled statement: the error code is set to 5 and the
    // joint ends up without data.
    if (kind == -2) {
      kind = jkNoType;
      errorCode = 5;
    }
    // Creates the data object, so this statement has to precede the data block that
    // ReadClassParameters passes to it.
    SetElementType(kind);
    return true;
  }
  if (name == "weight") {
    // The sign is dropped, so -2 is taken as 2.
    UserWeight = std::fabs(StrToFloatValue(value, errorCode));
    return true;
  }
  // Another value, "false" included, is not handled here and makes the method return false.
  if (name == "cut" && LowerCase(Trim(value)) == "true") {
    SetCutJoint(true);
    return true;
  }
  return false;
}

int32_t TJoint::ReadClassParameters(TReadUtil& reader, std::string& command) {
  // Cleared so that an empty name after reading shows that the text gave none, and a default can
  // be made from the joint count.
  SetName("");
  int32_t k = TBiLinkElement::ReadClassParameters(reader, command);
  // Reached after the base class has read the header, including the type; skipped when the text
  // has already ended.
  if (JointData && !reader.FlagEnd) k = JointData->ReadClassParameters(reader, command);
  // A first count from the coordinates alone; Refresh replaces it with the full one.
  SetNResults(3 * NDOF());
  if (GetName().empty()) {
    TQWMBSObject* mbs = JointMBS(fElOwner);
    SetName("Joint" + IntToStr(mbs ? mbs->JointList.Count() : 0));
  }
  // The references are read by the data object, so they are copied up to the joint, from which
  // Refresh later hands them to a rod.
  if (fAutoDetection && JointData) {
    SetAutoDetectionRefBody1(JointData->fAutoDetectionRefBody1);
    SetAutoDetectionRefBody2(JointData->fAutoDetectionRefBody2);
  }
  if (JointData) {
    JointData->SetBasicOwner(this);
    JointData->jParent = this;
  }
  SetName(GetName());
  if (JointData) JointData->SetName(GetName());
  return k;
}

// Writes one header line, then the base class statements, then the data. ComSaveType leaves out
// the joint's number and turns off saving of the points.
void TJoint::Save(std::vector<std::string>& lines) {
  std::string header;
  if (!ComSaveType) {
    TQWMBSObject* mbs = JointMBS(fElOwner);
    // Positions count from 0 and the text from 1, so the first joint is "with joint1"; without a
    // multibody model the number is 0.
    header = "with joint" + IntToStr(mbs ? mbs->SavePositionOf(static_cast<const TBasicElement*>(this)) + 1 : 0) + "; ";
  } else {
    MustSavePoints = false;
  }
  header += "name=\"" + QuoteName(GetName()) + "\"; ";
  header += "type=" + JointKindWord(fElementType) + "; ";
  if (!CanDelete) header += "candelete=false; ";
  header += BodyStatements(*this);
  // A weight within 1e-10 of zero is treated as not set and is not written.
  if (std::fabs(UserWeight) > 1e-10) header += "weight=" + FloatToStrGeneral(UserWeight, 6) + "; ";
  if (fCutJoint) header += "cut=true; ";
  lines.push_back(header);
  TBiLinkElement::Save(lines);
  // The stored index counts from 0 and the text from 1; a negative index means no graphic object
  // and writes nothing.
  if (fGoIndex >= 0) WriteIntParam(lines, fGoIndex + 1, "igrobj");
  if (fAutoDetection) lines.push_back("  autodetection=true;");
  if (!JointData) return;
  // For general kinds the transformations are written directly, which fits the word "comm" in the
  // header for the special kinds too.
  if (TGeneralizedJoint* g = GeneralData()) {
    for (TET* et : g->ETList)
      if (et) et->Save(lines);
  } else if (fElementType >= jkFict && fElementType <= jkConVel) {
    JointData->Save(lines);
  }
}

void TJoint::SetName(const std::string& name) {
  TBiLinkElement::SetName(name);
  if (JointData) JointData->SetName(name);
}

void TJoint::SetElOwner(TQWCustomObject* model) {
  TBiLinkElement::SetElOwner(model);
  if (JointData) JointData->SetElOwner(model);
}

// Does not change the kind: the data is copied only if both joints already have some, so a target
// of the wanted kind must be prepared beforehand.
void TJoint::ElAssign(TBasicElement* source, bool copyHandle) {
  TBiLinkElement::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TJoint*>(source);
  if (!s || s == this) return;
  UserWeight = s->UserWeight;
  if (JointData && s->JointData) {
    JointData->ElAssign(s->JointData.get(), copyHandle);
    if (auto* g = dynamic_cast<TGeneralizedJoint*>(JointData.get())) {
      // The point texts are copied separately after the data, and JointModification then runs on
      // the final texts.
      for (int32_t i = 1; i <= 2; ++i)
        for (int32_t j = 1; j <= 3; ++j) g->SetPointExpression(i, j, s->JointData->GetPointExpression(i, j));
      g->JointModification();
    }
  }
}

void TJoint::RefreshNumeric() { Refresh(); }

int32_t TJoint::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  int32_t n = TBiLinkElement::ReplaceIdent(oldName, newName);
  if (JointData) n += JointData->ReplaceIdent(oldName, newName);
  return n;
}

void TJoint::Scan(const TScanProc& callback, TScanRecord* data) {
  TBiLinkElement::Scan(callback, data);
  if (JointData) JointData->Scan(callback, data);
}

void TJoint::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  TBiLinkElement::Verify(errors, kindText, tag);
  // Each line reads as text 272, a colon, the kind text, a dash and the message, and carries the
  // tag of the element concerned.
  auto line = [&](const std::string& text) { errors.push_back({GetResText(272) + ": " + kindText + " - " + text, tag}); };
  TBody* b1 = GetBody1();
  TBody* b2 = GetBody2();
  // Reports a joint between the ground and a body that its own body joint already fixes there.
  // Both directions are tested, and a null body fails FixedToGround, so its name is not asked for.
  if (IsGround(b1) && FixedToGround(b2)) line(FormatOneArg(GetResText(1377), b2->GetName()));
  if (IsGround(b2) && FixedToGround(b1)) line(FormatOneArg(GetResText(1377), b1->GetName()));
  if (!JointData)
    line(GetResText(246));
  else
    JointData->Verify(errors, kindText, tag);
}

void TJoint::RefreshFromDrop() {
  // Carries the point texts of the joint into the data. It uses JointData directly, so it may run
  // only after the null test below.
  auto copyPoints = [this] {
    for (int32_t i = 1; i <= 2; ++i)
      for (int32_t j = 1; j <= 3; ++j) JointData->SetPointExpression(i, j, GetPointExpression(i, j));
  };
  if (!JointData) return;
  switch (fElementType) {
    case jkRotat:
    case jkTransl:
    case jk6Dof:
      copyPoints();
      static_cast<TGeneralizedJoint*>(JointData.get())->JointModification();
      break;
    case jkComm: {
      auto* g = GeneralData();
      // A starting offset is made just once, for an empty chain with both bodies known; existing
      // transformations are not touched.
      if (g->ETList.Count() != 0 || !GetBody1() || !GetBody2()) break;
      CanCut = false;
      TET* tc = g->AppendET(etTC);
      TVector3 d;
      // The offset runs from body 1 to body 2: positions (0.5, 0, 0) and (2, 0, 1) give (1.5, 0,
      // 1).
      Vec3Sub(GetBody2()->Position, GetBody1()->Position, d);
      // the offset as it stands, not rounded to a few digits
      for (int32_t j = 1; j <= 3; ++j) tc->TC()->SetCoordExpression(j, FloatToStrGeneral(d(j), 12));
      break;
    }
    case jkRod: {
      copyPoints();
      auto* rod = static_cast<TRodJoint*>(JointData.get());
      rod->TimeFunction->sExpression = FloatToStrGeneral(NumericLength(), 6);
      // The compiled formulas belong to the previous length expression, so they are dropped to be
      // made anew.
      rod->EvaluatorList.reset();
      break;
    }
    case jkConVel: copyPoints(); break;
    default: break;
  }
}

void TJoint::AddDragHints(std::vector<std::string>& hints) {
  // Tested first, so a ball joint gets its own hint and does not reach the tests for other kinds.
  if (IsBallJoint()) {
    hints.push_back(GetResText(30026));
    return;
  }
  if (fElementType == jkRotat || fElementType == jkTransl || IsCardanJoint()) {
    hints.push_back(GetResText(30016));
    return;
  }
  TBiLinkElement::AddDragHints(hints);
}

bool TJoint::AcceptElement(const TDropObject& target, std::string& text) {
  // These joints accept any target and leave the text untouched; the base class decides for the
  // rest.
  if (fElementType == jkRotat || fElementType == jkTransl || IsCardanJoint()) return true;
  return TBiLinkElement::AcceptElement(target, text);
}

}  // namespace qw

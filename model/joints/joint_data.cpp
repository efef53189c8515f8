/*
 * Builds the position chain of a joint as an ordered list of elementary transformations, and
 * answers questions about it: degrees of freedom, joint class, coordinates, force laws. Each query
 * filters the chain by its own test and counts along it, so an index has meaning only for the test
 * that produced it. The one-degree joint keeps its parameters (two axis vectors, a constant angle,
 * an offset, the coordinate) beside a chain of six elements, and JointModification writes them
 * into that chain. Setters that change an element's kind save the axis first and put it back
 * afterwards. Reading ends with JointModification, so the chain then agrees with the parameters.
 */
#include "model/joints/joint_data.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <numbers>

#include "model/formula_lists.h"
#include "foundation//rotations.h"
#include "foundation/text_utils.h"
#include "model/bodies/points.h"
#include "model/forces/scalar_force.h"
#include "model/identifiers.h"
#include "model/joints/time_function.h"
#include "modeltext/statement_values.h"

namespace qw {

namespace {

// Rotation elements hold Coord0 in degrees, while GetCoordValue and SetCoordValue work in radians;
// 90 in the element is about 1.5708 outside.
constexpr double kJointDegToRad = std::numbers::pi / 180.0;

// TV/RV and data
bool IsDof(const TET* et) { return et && et->ETData && et->GetEnabled() && et->IsVariable(); }

// counted by ETEnabledVariableCount: an enabled non-constant one; a
// time-given one only when its function is not constant
bool IsEnabledVariable(const TET* et) {
  if (!et || !et->ETData || !et->GetEnabled() || !et->IsNonConstant()) return false;
  // A time function that is constant moves nothing, so such an element is left out of the joint's
  // classification.
  if (et->IsTimeGiven()) return !et->Time()->IsConstant();
  return true;
}

// the decimal text of a number
std::string JointNumberText(double v) { return FloatToStrShort(v == 0 ? 0.0 : v); }

}  // namespace

// ---------------------------------------------------------------- TJointData

TJointData::TJointData(TQWCustomObject* model, TReadWriteElement* owner) : TBiLinkElement(model, owner) {}

// Without a chain the result is the identity placement: zero position and unit orientation.
void TJointData::GetJointPoint2(TVector3& position, TMatrix3& orientation) {
  Vec3Zero(position);
  Mat3Identity(orientation);
}

// ---------------------------------------------------------------- TGeneralizedJoint

TGeneralizedJoint::TGeneralizedJoint(TQWCustomObject* model, TReadWriteElement* owner)
    : TJointData(model, owner) {
  // Registers the word et with the class TET; a child of that class is moved into ETList by
  // AddClassVariable.
  AddOwnClassEntries(ClassList, [](TClassList& list) { list.AddClass("et", ElementClassOf<TET>()); });
}

TGeneralizedJoint::~TGeneralizedJoint() = default;

// The caller owns the result, which is not yet in the chain. ElAssign passes kind -1 to get an
// empty element that it then fills from the source element.
std::unique_ptr<TET> TGeneralizedJoint::NewET(int32_t kind) {
  auto et = std::make_unique<TET>(fElOwner);
  // the name before the kind: the data the kind makes takes the name once
  et->SetName(fName);
  et->SetETType(kind);
  et->SetBasicOwner(GetRootBasicOwner());
  return et;
}

// The returned pointer is borrowed: ETList owns the element, and the pointer dies when the chain
// is cleared or the element is deleted.
TET* TGeneralizedJoint::AppendET(int32_t kind) {
  std::unique_ptr<TET> et = NewET(kind);
  TET* p = et.get();
  ETList.Add(std::move(et));
  return p;
}

// The index is clamped to the chain: in a list of two elements, 9 appends and -3 inserts at the
// front.
TET* TGeneralizedJoint::InsertET(int32_t index, int32_t kind) {
  std::unique_ptr<TET> et = NewET(kind);
  TET* p = et.get();
  ETList.Insert(std::max(0, std::min(index, ETList.Count())), std::move(et));
  return p;
}

// Destroys the old chain, so pointers to its elements become invalid. Kinds that keep attachment
// points start with two constant translations, one per body; JointModification fills them in.
// Other kinds start empty.
void TGeneralizedJoint::SetLocalGenJType(int32_t kind) {
  ETList.Clear();
  fLocalGenJType = kind;
  if (IsPointKeepingKind(kind)) {
    AppendET(etTC);
    AppendET(etTC);
  }
}

// Brings the chain back in step with the owner and the attachment points. The derived one-degree
// joint extends it, so callers in this class also refresh that joint's axes and constants.
void TGeneralizedJoint::JointModification() {
  TBasicElement* owner = GetRootBasicOwner();
  for (TET* et : ETList)
    if (et) et->SetBasicOwner(owner);
  if (!IsPointKeepingKind(fLocalGenJType) || ETList.Count() == 0) return;
  // the first and the last translation carry the attachment points
  if (TETtc* c = ETList.First()->TC())
    for (int32_t j = 1; j <= 3; ++j) c->SetCoordExpression(j, GetPointExpression(1, j));
  TET* last = ETList.Last();
  // The point of body 2 closes the chain and is travelled from the joint back to the body. Its
  // expressions are stored with their own sign, and the reversal is left to this flag.
  last->NegativizeTc = true;
  if (TETtc* c = last->TC())
    for (int32_t j = 1; j <= 3; ++j) c->SetCoordExpression(j, GetPointExpression(2, j));
}

// Counts enabled free coordinates only; time-given and disabled elements do not add to it.
int32_t TGeneralizedJoint::NDOF() const {
  int32_t n = 0;
  for (TET* et : ETList)
    if (IsDof(et)) ++n;
  return n;
}

// Unlike NDOF, this also counts disabled and time-given elements. It is the upper bound for the
// index of SetTExpression and SetDOF.
int32_t TGeneralizedJoint::ETVariableCount() const {
  int32_t n = 0;
  for (TET* et : ETList)
    if (et && et->IsNonConstant()) ++n;
  return n;
}

int32_t TGeneralizedJoint::ETEnabledVariableCount() const {
  int32_t n = 0;
  for (TET* et : ETList)
    if (IsEnabledVariable(et)) ++n;
  return n;
}

int32_t TGeneralizedJoint::JointForceCount() const {
  int32_t n = 0;
  for (TET* et : ETList)
    if (IsDof(et) && et->Var()->HasForceLaw()) ++n;
  return n;
}

// The four getters number the same chain differently, since i drops only on an element that passes
// the test. For a disabled TV, an RT with a varying function and an RV, the RV is index 2 here, 0
// in GetDOFET, 1 in GetVariableET and 1 in GetEnabledVariableET. Past the end each returns null.
TET* TGeneralizedJoint::GetNonConstantET(int32_t i) const {
  for (TET* et : ETList)
    if (et && et->IsNonConstant() && i-- == 0) return et;
  return nullptr;
}

TET* TGeneralizedJoint::GetDOFET(int32_t i) const {
  for (TET* et : ETList)
    if (IsDof(et) && i-- == 0) return et;
  return nullptr;
}

TET* TGeneralizedJoint::GetVariableET(int32_t i) const {
  for (TET* et : ETList)
    if (et && et->IsVariable() && i-- == 0) return et;
  return nullptr;
}

TET* TGeneralizedJoint::GetEnabledVariableET(int32_t i) const {
  for (TET* et : ETList)
    if (IsEnabledVariable(et) && i-- == 0) return et;
  return nullptr;
}

// The count uses the same test as GetEnabledVariableET, so a count of 1 guarantees that element 0
// exists. A rotation given by a varying time function qualifies too.
bool TGeneralizedJoint::IsRotationalJoint() const {
  return ETEnabledVariableCount() == 1 && GetEnabledVariableET(0)->IsRotation();
}

bool TGeneralizedJoint::IsPrismaticJoint() const {
  return ETEnabledVariableCount() == 1 && GetEnabledVariableET(0)->IsTranslation();
}

bool TGeneralizedJoint::IsCardanJoint() const {
  if (ETEnabledVariableCount() != 2) return false;
  TET* a = GetEnabledVariableET(0);
  TET* b = GetEnabledVariableET(1);
  if (!a->IsRotation() || !b->IsRotation()) return false;
  // only constant or time-given rotations between them
  for (int32_t i = ETList.IndexOf(a) + 1; i < ETList.IndexOf(b); ++i) {
    TET* et = ETList[i];
    // Disabled elements are skipped. An enabled translation between the two rotations would move
    // their axes apart, so it rules the joint out.
    if (!et || !et->GetEnabled()) continue;
    if (et->GetETType() != etRT && et->GetETType() != etRC) return false;
  }
  return true;
}

bool TGeneralizedJoint::IsCylindricJointJoint() const {
  if (ETEnabledVariableCount() != 2) return false;
  TET* a = GetEnabledVariableET(0);
  TET* b = GetEnabledVariableET(1);
  // One of the two must be a rotation and the other a translation; their order does not matter.
  if (a->IsRotation() == b->IsRotation()) return false;
  TVector3 c;
  Vec3Cross(a->Axis(), b->Axis(), c);
  // The cross product vanishes for parallel and for opposite axes, so both directions are
  // accepted.
  if (Vec3Length(c) >= 1e-7) return false;
  // Stricter than the Cardan test: even a constant rotation between the two coordinates
  // disqualifies the joint.
  for (int32_t i = ETList.IndexOf(a) + 1; i < ETList.IndexOf(b); ++i)
    if (ETList[i] && ETList[i]->GetEnabled()) return false;
  return true;
}

bool TGeneralizedJoint::IsSphericalJoint() const {
  if (ETEnabledVariableCount() != 3) return false;
  for (int32_t i = 0; i < 3; ++i)
    if (!GetEnabledVariableET(i)->IsRotation()) return false;
  return true;
}

// The index runs over the enabled free coordinates, as in GetDOFET; an index with no element reads
// as 0.
double TGeneralizedJoint::GetCoordValue(int32_t i) const {
  TET* et = GetDOFET(i);
  if (!et) return 0.0;
  return et->IsRotation() ? et->Coord0() * kJointDegToRad : et->Coord0();
}

void TGeneralizedJoint::SetCoordValue(int32_t i, double value) {
  if (TET* et = GetDOFET(i)) et->SetCoord0(et->IsRotation() ? value / kJointDegToRad : value);
}

// The same conversion as GetCoordValue, but numbered over the non-constant elements, so time-given
// and disabled ones are included.
double TGeneralizedJoint::GetNonConstCoordValue(int32_t i) const {
  TET* et = GetNonConstantET(i);
  if (!et) return 0.0;
  return et->IsRotation() ? et->Coord0() * kJointDegToRad : et->Coord0();
}

void TGeneralizedJoint::SetNonConstCoordValue(int32_t i, double value) {
  if (TET* et = GetNonConstantET(i)) et->SetCoord0(et->IsRotation() ? value / kJointDegToRad : value);
}

// Takes degrees, with no conversion, unlike SetCoordValue. Only the first free rotation of the
// chain is changed, and nothing happens if there is none.
void TGeneralizedJoint::SetFirstAngle(double value) {
  for (TET* et : ETList)
    if (et && et->GetETType() == etRV) {
      et->SetCoord0(value);
      return;
    }
}

// The accessors capture the raw element pointer, so the list must not be used once the chain has
// been rebuilt. They pass Coord0 through unchanged, which means degrees for rotations.
void TGeneralizedJoint::AppendCoorList(std::vector<TDragCoordinate>& list) {
  const bool six = NDOF() == 6;
  for (TET* et : ETList) {
    if (!IsDof(et)) continue;
    // With six degrees of freedom only the translations are offered for dragging.
    if (six && !et->IsTranslation()) continue;
    list.push_back({[et] { return et->Coord0(); }, [et](double v) { et->SetCoord0(v); }});
  }
}

bool TGeneralizedJoint::SetTExpression(int32_t index, const std::string& text) {
  if (index < 0 || index >= ETVariableCount()) return false;
  TET* et = GetNonConstantET(index);
  // The axis is copied by value before the kind changes, because changing the kind makes new data
  // for the element; without the copy the direction would be lost.
  const TVector3 axis = et->Axis();
  // Only the function of time is new: a rotation stays a rotation and a translation stays a
  // translation.
  et->SetETType(et->IsRotation() ? etRT : etTT);
  et->SetAxis(axis);
  et->Time()->TimeFunction->ReadFromString(text);
  et->Time()->DropFormulas();
  JointModification();
  return true;
}

// The reverse of SetTExpression: RT becomes RV and TT becomes TV. An element that is already free
// keeps its kind, and the call still returns true.
bool TGeneralizedJoint::SetDOF(int32_t index) {
  if (index < 0 || index >= ETVariableCount()) return false;
  TET* et = GetNonConstantET(index);
  const TVector3 axis = et->Axis();
  if (et->GetETType() == etRT) et->SetETType(etRV);
  else if (et->GetETType() == etTT) et->SetETType(etTV);
  et->SetAxis(axis);
  JointModification();
  return true;
}

bool TGeneralizedJoint::SetJointForceExpression(int32_t index, const std::string& text) {
  if (index < 0 || index >= NDOF()) return false;
  TET* et = GetVariableET(index);
  if (!et || !et->Var()) return false;
  return et->Var()->jointForce->ReadFromString(text);
}

// Deletes constant elements that leave the position unchanged. It runs from the end so that a
// deletion does not shift the indices still to be visited.
void TGeneralizedJoint::RemoveEmptyET() {
  for (int32_t i = ETList.Count() - 1; i >= 0; --i) {
    TET* et = ETList[i];
    if (!et) continue;
    bool empty = false;
    if (et->GetETType() == etTC && et->TC()) {
      empty = true;
      for (const std::string& s : et->TC()->StrVector) {
        // The test is on the text, not the value: blank and "0" count as empty, while "0.0" or an
        // expression keeps the element.
        const std::string t = Trim(s);
        if (!t.empty() && t != "0") empty = false;
      }
    } else if (et->GetETType() == etRC) {
      empty = et->Coord0() == 0;
    }
    if (empty) ETList.Delete(i);
  }
}

// Adds a free translation along the axis of the enabled free rotation, right after it in the
// chain. That is the adjacency IsCylindricJointJoint requires.
void TGeneralizedJoint::RevoluteToCylindrical() {
  if (!IsRotationalJoint()) return;
  for (int32_t i = 0; i < ETList.Count(); ++i) {
    TET* et = ETList[i];
    if (!et || !et->GetEnabled() || et->GetETType() != etRV) continue;
    TET* tv = InsertET(i + 1, etTV);
    tv->SetAxis(et->Axis());
    // Steps over the element just inserted.
    ++i;
  }
}

// Adds the point's frame to one end of the chain. At the start it is translation, then rotations;
// at the end it is the inverse, so the rotations come first, in reverse order and with opposite
// angles, and the negated translation follows.
void TGeneralizedJoint::GetPositionFromPoint(TQW3DPoint* point, bool first) {
  if (!point) return;
  if (first) {
    TET* tc = InsertET(0, etTC);
    for (int32_t j = 1; j <= 3; ++j) tc->TC()->SetCoordExpression(j, point->GetCoordExpression(j));
  }
  if (auto* o = dynamic_cast<TQW3dOrientedPoint*>(point)) {
    double a[3] = {0, 0, 0};
    const bool second = Mat3ToCardanAngles(o->Orientation, a[0], a[1], a[2]);
    // The flag returned by the angle extraction selects the third axis: 1-2-1 when it is set,
    // 1-2-3 otherwise.
    const int32_t axes[3] = {1, 2, second ? 1 : 3};
    auto unit = [](int32_t axis) {
      TVector3 e{0.0, 0.0, 0.0};
      e(axis) = 1.0;
      return e;
    };
    if (first) {
      for (int32_t k = 0; k < 3; ++k) {
        // Index 0 holds the translation just inserted, so the three rotations take places 1, 2 and
        // 3.
        TET* rc = InsertET(1 + k, etRC);
        rc->SetAxis(unit(axes[k]));
        rc->SetCoord0(a[k] / kJointDegToRad);
      }
    } else {
      // Inverting a product reverses its factors: angles 10, 20, 30 are appended as -30, -20, -10,
      // each about its own axis.
      for (int32_t k = 2; k >= 0; --k) {
        TET* rc = AppendET(etRC);
        rc->SetAxis(unit(axes[k]));
        rc->SetCoord0(-a[k] / kJointDegToRad);
      }
    }
  }
  if (!first) {
    TET* tc = AppendET(etTC);
    for (int32_t j = 1; j <= 3; ++j) {
      const std::string s = Trim(point->GetCoordExpression(j));
      // The brackets make the minus apply to the whole expression: a+b becomes -(a+b). A blank
      // coordinate is skipped, since it would give an empty bracket.
      if (!s.empty()) tc->TC()->SetCoordExpression(j, "-(" + point->GetCoordExpression(j) + ")");
    }
  }
}

// Does the same as GetPositionFromPoint, but expresses the orientation as one constant rotation
// about one axis instead of three. A point without orientation adds just the translation.
void TGeneralizedJoint::GetPositionFromPointEx(TQW3DPoint* point, bool first) {
  if (!point) return;
  auto* o = dynamic_cast<TQW3dOrientedPoint*>(point);
  // the rotation equal to the frame's matrix (SetFromOrientation takes M^T)
  TMatrix3 frameT;
  Mat3Identity(frameT);
  if (o) Mat3Transpose(o->Orientation, frameT);
  if (first) {
    TET* tc = InsertET(0, etTC);
    for (int32_t j = 1; j <= 3; ++j) tc->TC()->SetCoordExpression(j, point->GetCoordExpression(j));
    if (o) {
      TET* rc = InsertET(1, etRC);
      static_cast<TETrc*>(rc->ETData.get())->SetFromOrientation(frameT);
    }
    return;
  }
  if (o) {
    TET* rc = AppendET(etRC);
    static_cast<TETrc*>(rc->ETData.get())->SetFromOrientation(frameT);
    // Turning back by the same angle about the same axis inverts the rotation, so the axis needs
    // no change.
    rc->SetCoord0(-rc->Coord0());
  }
  TET* tc = AppendET(etTC);
  for (int32_t j = 1; j <= 3; ++j) {
    const std::string s = Trim(point->GetCoordExpression(j));
    if (!s.empty()) tc->TC()->SetCoordExpression(j, "-(" + point->GetCoordExpression(j) + ")");
  }
}

// The number passed with the name is the 1-based place in the whole chain, constants included. The
// coordinate of a one-degree joint, at index 1, is therefore numbered 2.
void TGeneralizedJoint::AddScalarFrc(const std::string& name, TNamedList& list) {
  for (int32_t i = 0; i < ETList.Count(); ++i)
    if (TETtvrv* v = ETList[i] ? ETList[i]->Var() : nullptr) v->AddScalarFrc(name, list, i + 1);
}

void TGeneralizedJoint::RemoveScalarFrc(TBasicElement* law) {
  for (TET* et : ETList)
    if (TETtvrv* v = et ? et->Var() : nullptr) v->RemoveScalarFrc(law);
}

TReadWriteElement* TGeneralizedJoint::AddClassVariable(std::unique_ptr<TReadWriteElement>& child) {
  if (auto* et = dynamic_cast<TET*>(child.get())) {
    // Ownership moves from the caller's pointer to ETList, leaving child empty. The returned
    // pointer stays valid because the element itself is not copied.
    child.release();
    ETList.Add(std::unique_ptr<TET>(et));
    et->SetBasicOwner(GetRootBasicOwner());
    return et;
  }
  return TJointData::AddClassVariable(child);
}

// The elements carry their own copy of owner, name and model, so this setter and the next two pass
// a change down the chain. Elements made later get theirs in NewET.
void TGeneralizedJoint::SetBasicOwner(TBasicElement* element) {
  TJointData::SetBasicOwner(element);
  for (TET* et : ETList)
    if (et) et->SetBasicOwner(element);
}

void TGeneralizedJoint::SetName(const std::string& name) {
  TJointData::SetName(name);
  for (TET* et : ETList)
    if (et) et->SetName(name);
}

void TGeneralizedJoint::SetElOwner(TQWCustomObject* model) {
  TJointData::SetElOwner(model);
  for (TET* et : ETList)
    if (et) et->SetElOwner(model);
  if (ExtVector) ExtVector->SetElOwner(model);
}

void TGeneralizedJoint::ElAssign(TBasicElement* source, bool copyHandle) {
  TJointData::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TGeneralizedJoint*>(source);
  // The self check must come before the chain is cleared, or the source would be emptied before it
  // is copied.
  if (!s || s == this) return;
  fLocalGenJType = s->fLocalGenJType;
  // A derived joint that already has a chain keeps it here and must copy the elements itself, as
  // T1dofJoint::ElAssign does.
  if (ETList.Count() == 0 || typeid(*this) == typeid(TGeneralizedJoint)) {
    ETList.Clear();
    for (TET* et : s->ETList) {
      if (!et) continue;
      std::unique_ptr<TET> copy = NewET(-1);
      copy->ElAssign(et, copyHandle);
      ETList.Add(std::move(copy));
    }
  }
}

void TGeneralizedJoint::RefreshNumeric() {
  TJointData::RefreshNumeric();
  for (TET* et : ETList)
    if (et) et->RefreshNumeric();
}

int32_t TGeneralizedJoint::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  int32_t n = TJointData::ReplaceIdent(oldName, newName);
  for (TET* et : ETList)
    if (et) n += et->ReplaceIdent(oldName, newName);
  return n;
}

void TGeneralizedJoint::Scan(const TScanProc& callback, TScanRecord* data) {
  TJointData::Scan(callback, data);
  for (TET* et : ETList)
    if (et) et->Scan(callback, data);
}

void TGeneralizedJoint::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  TJointData::Verify(errors, kindText, tag);
  for (TET* et : ETList)
    if (et) et->Verify(errors, kindText, tag);
  // two neighbouring coordinates of the same kind along the same axis
  for (int32_t i = 0; i + 1 < ETList.Count(); ++i) {
    TET* a = ETList[i];
    TET* b = ETList[i + 1];
    if (!a || !b || !a->ETData || !b->ETData || a->GetETType() != b->GetETType()) continue;
    if (a->GetETType() != etTV && a->GetETType() != etRV) continue;
    // Two rotations with zero axes would compare as equal, so an axis not yet set is not reported
    // as a duplicate.
    if (a->GetETType() == etRV && Vec3Length(a->Axis()) == 0) continue;
    TVector3 d;
    Vec3Sub(a->Axis(), b->Axis(), d);
    // Two free rotations about (0,0,1) in a row differ by 0 and are reported, since one motion
    // would have two coordinates. With (0,0,1) and (0,0,-1) the difference has length 2 and
    // nothing is reported.
    if (Vec3Length(d) < 1e-10) AddJointError(errors, kindText, 228, tag);
  }
}

// Multiplies the chain from its start up to the last enabled non-constant element and leaves out
// the constants after it. In the one-degree chain that covers elements 0 and 1. With no such
// element, lastNC stays -1 and the result is the identity.
void TGeneralizedJoint::GetJointPoint2(TVector3& position, TMatrix3& orientation) {
  Vec3Zero(position);
  Mat3Identity(orientation);
  int32_t firstNC = -1, lastNC = -1;
  for (int32_t i = 0; i < ETList.Count(); ++i) {
    TET* et = ETList[i];
    if (et && et->ETData && et->GetEnabled() && et->IsNonConstant()) {
      if (firstNC < 0) firstNC = i;
      lastNC = i;
    }
  }
  for (int32_t i = 0; i <= lastNC; ++i) {
    TET* et = ETList[i];
    if (et && et->ETData && et->GetEnabled()) et->Apply(position, orientation);
  }
}

// Six free coordinates without a force law neither restrain nor load the bodies, so the joint data
// has no effect on the motion. A law on a disabled coordinate also blocks removal.
bool TGeneralizedJoint::CanDataRemove() {
  if (NDOF() != 6) return false;
  for (TET* et : ETList)
    if (et && et->IsVariable() && et->Var() && et->Var()->HasForceLaw()) return false;
  return true;
}

// ---------------------------------------------------------------- T2VectorJoint

T2VectorJoint::T2VectorJoint(TQWCustomObject* model, TReadWriteElement* owner) : TGeneralizedJoint(model, owner) {
  JointVectors[0] = {0.0, 0.0, 0.0};
  JointVectors[1] = {0.0, 0.0, 0.0};
}

bool T2VectorJoint::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TGeneralizedJoint::ReadParameter(name, value, errorCode)) return true;
  if (name.size() == 3 && name[0] == 'e' && (name[1] == '1' || name[1] == '2') && name[2] >= 'x' &&
      name[2] <= 'z') {
    // The name gives the place directly: e2z selects vector 1 and component 3, as components are
    // 1-based. A bad number is reported through errorCode, and the name still counts as
    // recognised.
    JointVectors[static_cast<size_t>(name[1] - '1')](name[2] - 'x' + 1) = StrToFloatValue(value, errorCode);
    return true;
  }
  return false;
}

void T2VectorJoint::Save(std::vector<std::string>& lines) {
  TGeneralizedJoint::Save(lines);
  lines.push_back("  ");
  static const char* const kKeys[6] = {"e1x", "e1y", "e1z", "e2x", "e2y", "e2z"};
  // Splits k into vector and component: k = 4 gives vector 1, component 2, which matches the key
  // e2y.
  for (int32_t k = 0; k < 6; ++k) WriteFloatParam(lines, kKeys[k], JointVectors[static_cast<size_t>(k / 3)](k % 3 + 1));
}

void T2VectorJoint::ElAssign(TBasicElement* source, bool copyHandle) {
  TGeneralizedJoint::ElAssign(source, copyHandle);
  if (auto* s = dynamic_cast<T2VectorJoint*>(source)) JointVectors = s->JointVectors;
}

// ---------------------------------------------------------------- T1dofJoint

T1dofJoint::T1dofJoint(TQWCustomObject* model, TReadWriteElement* owner) : T2VectorJoint(model, owner) {
  ClassList.AddClass("scalarforce", ElementClassOf<TScalarForce>());
  // ReadClassParameters below recognises this section by a result equal to ClassList.Count().
  ClassList.AddSection("frclist", 1);
}

void T1dofJoint::SetTimeDependent(bool value) {
  if (value == fTimeDependent) return;
  // Read before the switch, because changing the element's kind replaces the data that holds the
  // coordinate. The value is put back at the end.
  const double c = GetCoordinate();
  // The flag is set even when there is no chain yet; SetLocalGenJType then builds the coordinate
  // with the right kind.
  fTimeDependent = value;
  if (TET* dof = DofET()) {
    const TVector3 axis = dof->Axis();
    const bool rotation = fLocalGenJType == jkRotat;
    dof->SetETType(rotation ? (value ? etRT : etRV) : (value ? etTT : etTV));
    dof->SetAxis(axis);
  }
  SetCoordinate(c);
}

bool T1dofJoint::GetCanLinear() const { return DofET() ? DofET()->CanLinear : true; }

void T1dofJoint::SetCanLinear(bool value) {
  if (TET* dof = DofET()) dof->CanLinear = value;
}

// Null when there is no coordinate element or it carries no free-coordinate data, so callers test
// the result before use.
TScalarForce* T1dofJoint::jointForce() const {
  TET* dof = DofET();
  return dof && dof->Var() ? dof->Var()->jointForce.get() : nullptr;
}

TTimeFunction* T1dofJoint::TimeFunction() const {
  TET* dof = DofET();
  return dof && dof->Time() ? dof->Time()->TimeFunction.get() : nullptr;
}

int32_t T1dofJoint::GetTimeFunctionType() const {
  TTimeFunction* f = TimeFunction();
  return f ? f->GetTimeFunctionType() : tfNoType;
}

// The element's value is preferred, and fCoordinate stands in while there is no element data. For
// a rotation the value is in degrees.
double T1dofJoint::GetCoordinate() const {
  TET* dof = DofET();
  return dof && dof->General() ? dof->Coord0() : fCoordinate;
}

// Both copies are written, because JointModification later sets the element from fCoordinate.
void T1dofJoint::SetCoordinate(double value) {
  fCoordinate = value;
  if (TET* dof = DofET()) dof->SetCoord0(value);
}

void T1dofJoint::SetLocalGenJType(int32_t kind) {
  // Saves the value before the chain, which may hold it, is cleared or changed.
  fCoordinate = GetCoordinate();
  // changing between the two kinds keeps the chain and changes the coordinate's kind
  if (ETList.Count() == 6 && (fLocalGenJType == jkRotat || fLocalGenJType == jkTransl) &&
      (kind == jkRotat || kind == jkTransl)) {
    fLocalGenJType = kind;
    TET* dof = DofET();
    const TVector3 axis = dof->Axis();
    dof->SetETType(kind == jkRotat ? (fTimeDependent ? etRT : etRV) : (fTimeDependent ? etTT : etTV));
    dof->SetAxis(axis);
    dof->SetCoord0(fCoordinate);
    return;
  }
  T2VectorJoint::SetLocalGenJType(kind);
  if (kind != jkRotat && kind != jkTransl) return;
  const TVector3 e = kind == jkRotat ? TVector3{1.0, 0.0, 0.0} : TVector3{0.0, 1.0, 0.0};
  // Equal vectors mean the aligning rotation starts at angle zero.
  JointVectors[0] = e;
  JointVectors[1] = e;
  // Between the two end translations this gives the order TC, coordinate, RC, TC, RC, TC.
  // JointModification addresses these elements by index, so the places are fixed.
  TET* dof = InsertET(1, kind == jkRotat ? (fTimeDependent ? etRT : etRV) : (fTimeDependent ? etTT : etTV));
  dof->SetAxis(e);
  InsertET(2, etRC);
  InsertET(3, etTC);
  InsertET(4, etRC);
}

void T1dofJoint::JointModification() {
  T2VectorJoint::JointModification();
  // The fixed indices below hold only for the complete six-element chain.
  if (ETList.Count() != 6) return;
  const TVector3& e1 = JointVectors[0];
  const TVector3& e2 = JointVectors[1];
  // the coordinate along or about e1
  TET* dof = ETList[1];
  dof->SetCoord0(fCoordinate);
  dof->SetAxis(e1);
  // the constant angle about e1
  TET* rc = ETList[2];
  rc->SetCoord0(ConstA);
  // A zero vector gives no direction, so the x axis is used for the constant rotation instead.
  rc->SetAxis(Vec3Length(e1) == 0 ? TVector3{1.0, 0.0, 0.0} : e1);
  // the constant offset along e1
  if (TETtc* tc = ETList[3]->TC())
    for (int32_t i = 1; i <= 3; ++i) tc->SetCoordExpression(i, JointNumberText(e1(i) * ConstX));
  // the rotation that turns e2 onto e1
  TVector3 c;
  Vec3Cross(e1, e2, c);
  const double lc = static_cast<double>(Vec3Length(c));
  // atan2 of the cross length and the dot product covers 0 to 180 degrees without needing unit
  // vectors. For e1 = (1,0,0) and e2 = (0,1,0), c is (0,0,1) and the angle is -90, which turns y
  // onto x.
  const double angle = -std::atan2(lc, static_cast<double>(Vec3Dot(e1, e2))) / kJointDegToRad;
  TVector3 axis{1.0, 0.0, 0.0};
  // Below this length the vectors are parallel, opposite or zero, and the cross product gives no
  // usable axis.
  if (lc >= 1e-8) {
    axis = {c.x / lc, c.y / lc, c.z / lc};
  } else {
    if (std::fabs(e1.x) >= 0.7)
      axis = {0.0, 0.0, 1.0};
    else if (std::fabs(angle) > 1)
      axis = {-1.0, 0.0, 0.0};
    // opposite vectors need an axis normal to e1
    const long double le1 = Vec3Length(e1);
    // Only the opposite case, at about -180 degrees, depends on the axis chosen. For e1 =
    // (0.6,0.8,0) the axis (-1,0,0) is not normal to e1, so a perpendicular replaces it; for e1 =
    // (0,1,0) it is normal and stays.
    if (std::fabs(angle) > 1 && le1 > 0 && std::fabs(static_cast<double>(Vec3Dot(axis, e1) / le1)) > 1e-8) {
      TVector3 p, q;
      Vec3Perpendiculars(e1, p, q);
      Vec3Normalize(p);
      if (Vec3Length(p) > 0) axis = p;
    }
  }
  ETList[4]->SetCoord0(angle);
  ETList[4]->SetAxis(axis);
}

TReadWriteElement* T1dofJoint::AddClassVariable(std::unique_ptr<TReadWriteElement>& child) {
  if (dynamic_cast<TScalarForce*>(child.get())) {
    if (TScalarForce* holder = jointForce()) {
      // The force holder belongs to the coordinate element, so the freshly made child is dropped
      // and the reader fills the existing one. Without a holder the child is returned and remains
      // the caller's.
      child.reset();
      return holder;
    }
    return child.get();
  }
  return T2VectorJoint::AddClassVariable(child);
}

int32_t T1dofJoint::ReadClassParameters(TReadUtil& reader, std::string& command) {
  // Clears the default axes so that components absent from the text are zero. Otherwise a rotation
  // given just e1z = 1 would end up with e1 = (1,0,1).
  JointVectors[0] = {0.0, 0.0, 0.0};
  JointVectors[1] = {0.0, 0.0, 0.0};
  int32_t k = T2VectorJoint::ReadClassParameters(reader, command);
  // "with frclist;" fills the coordinate's force list; a block without one is dropped
  const int32_t frclist = ClassList.Count();
  // Reading resumes after every force list, since more parameters may follow it. The bound of 1000
  // passes keeps the loop finite.
  for (int32_t n = 0; k == frclist && !reader.FlagEnd && n < 1000; ++n) {
    TScalarForce* holder = jointForce();
    TBFrcList* list = holder ? holder->ForceList() : nullptr;
    std::unique_ptr<TBFrcList> dropped;
    if (!list) {
      // A temporary list consumes the block's text when the coordinate has no force law, so the
      // reader still ends up behind it.
      dropped = std::make_unique<TBFrcList>(fElOwner);
      list = dropped.get();
    }
    list->ReadClassParameters(reader, command);
    if (reader.FlagEnd) break;
    k = T2VectorJoint::ReadClassParameters(reader, command);
  }
  // Must follow the reading: only now are the vectors, constants and coordinate complete and ready
  // for the chain.
  JointModification();
  // The section number matters only inside this method, so the caller gets -1 instead.
  return k == frclist ? -1 : k;
}

bool T1dofJoint::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (T2VectorJoint::ReadParameter(name, value, errorCode)) return true;
  if (name == "tfunc") {
    // The switch must precede the function's own parameters, because TimeFunction() is null until
    // the coordinate is time-given. Values other than true change nothing.
    if (LowerCase(value) == "true") SetTimeDependent(true);
    return true;
  }
  if (name == "functiontype" || name == "function" || name == "factor") {
    TTimeFunction* f = TimeFunction();
    if (!f) return false;
    // Formulas held for the old function are dropped before a parameter of the function itself is
    // changed.
    DofET()->Time()->DropFormulas();
    return f->ReadParameter(name, value, errorCode);
  }
  if (name == "canlinear") {
    SetCanLinear(LowerCase(value) != "false");
    return true;
  }
  if (name == "constx") {
    ConstX = StrToFloatValue(value, errorCode);
    return true;
  }
  if (name == "consta" || name == "constang") {
    ConstA = StrToFloatValue(value, errorCode);
    return true;
  }
  if (name == "coord0" || name == "x0" || name == "s0") {
    SetCoordinate(StrToFloatValue(value, errorCode));
    return true;
  }
  if (name == "x(t)" || name == "functionname") {
    TET* dof = DofET();
    if (!dof || !dof->Time()) return false;
    return dof->Time()->ReadParameter(name, value, errorCode);
  }
  if (name == "jfrctype" || name == "ftype") {
    TScalarForce* holder = jointForce();
    if (!holder) return false;
    holder->SetStrForceType(Trim(value));
    return true;
  }
  // Names not recognised so far go to the current force law, so the force type has to be read
  // before that law's parameters.
  if (TScalarForce* holder = jointForce())
    if (holder->Force) return holder->Force->ReadParameter(name, value, errorCode);
  return false;
}

void T1dofJoint::Save(std::vector<std::string>& lines) {
  std::string header = "  with jnt1dof; ";
  // Written in the header, ahead of the function, because ReadParameter accepts function
  // parameters only once the joint is time-dependent.
  if (fTimeDependent) header += "tfunc = true; ";
  if (!GetCanLinear()) header += "canlinear = false; ";
  lines.push_back(header);
  T2VectorJoint::Save(lines);
  lines.push_back("  ");
  WriteFloatParam(lines, "constx", ConstX);
  WriteFloatParam(lines, "consta", ConstA);
  WriteFloatParam(lines, "x0", GetCoordinate());
  if (fTimeDependent) {
    if (TTimeFunction* f = TimeFunction()) f->Save(lines);
  } else if (TScalarForce* holder = jointForce()) {
    holder->Save(lines);
  }
}

void T1dofJoint::ElAssign(TBasicElement* source, bool copyHandle) {
  T2VectorJoint::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<T1dofJoint*>(source);
  if (!s || s == this) return;
  ConstX = s->ConstX;
  ConstA = s->ConstA;
  fCoordinate = s->GetCoordinate();
  // The base class may have kept the old chain or copied one already, so it is rebuilt here in
  // either case.
  ETList.Clear();
  for (TET* et : s->ETList) {
    if (!et) continue;
    std::unique_ptr<TET> copy = NewET(-1);
    copy->ElAssign(et, copyHandle);
    // Carries over the mark that reverses the closing translation, set on the last element by
    // JointModification.
    copy->NegativizeTc = et->NegativizeTc;
    ETList.Add(std::move(copy));
  }
  // Set directly rather than through SetTimeDependent: the copied elements already have the
  // source's kind, and a switch would replace their data.
  fTimeDependent = s->fTimeDependent;
  if (fTimeDependent)
    if (TTimeFunction* f = TimeFunction())
      if (TTimeFunction* sf = s->TimeFunction()) f->ElAssign(sf);
  SetCanLinear(s->GetCanLinear());
}

}  // namespace qw

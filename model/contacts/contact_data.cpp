// The data objects of the contact kinds: common parameters, planes, spheres,
// circles, cylinders, Z-surfaces, points and curves.
#include <cmath>
#include <numbers>

#include "foundation/messages.h"
#include "foundation/rotations.h"
#include "foundation/text_utils.h"
#include "model/bodies/body.h"
#include "model/contacts/contact.h"
#include "model/curves/curve.h"
#include "model/custom_object.h"
#include "model/expression_checks.h"
#include "model/formula_lists.h"
#include "model/graphic_object_base.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "model/services.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/expression_text.h"
#include "modeltext/statement_values.h"

namespace qw {

namespace {

// Evaluates a text with the identifiers of the given model, or with none when the model is null.
// The error text stays in a local and is dropped, so a caller gets a number and no sign that the
// evaluation failed; bad input has to be caught when the text is read.
double EvalIn(TQWCustomObject* model, const std::string& text) {
  std::string error;
  return EvalExpression(model ? model->IdentifierList.get() : nullptr, text, error);
}

// Runs ReplaceSymbol on each listed text in place and returns the sum of its results. Each
// ReplaceIdent below adds its own sum to that of its base class.
int32_t Rename(const std::string& oldName, const std::string& newName, std::initializer_list<std::string*> texts) {
  int32_t n = 0;
  for (std::string* t : texts) n += ReplaceSymbol(oldName, newName, *t);
  return n;
}

// the kinds of graphic elements a polyhedral Z-surface is made of: polygon,
// bar, ellipsoid, cylinder, z-parametric surface, imported triangle surface
bool IsZSurfaceElementKind(int32_t kind) {
  switch (kind) {
    case 0: case 2: case 4: case 5: case 8: case 13: return true;
    default: return false;
  }
}

// the value names "visible", "disableifout", "internal": exactly "true"
bool ExactlyTrue(const std::string& value) { return value == "true"; }
// Looser than ExactlyTrue: " True " counts as true here, while ExactlyTrue takes it as false.
bool LowerTrue(const std::string& value) { return LowerCase(Trim(value)) == "true"; }

// a curve of the model by name; a name the model does not have is refused
TQWCurve* CurveByName(TQWCustomObject* model, const std::string& value, int32_t& errorCode) {
  std::string name;
  UnquoteValue(value, name);
  TQWCurve* curve = model ? dynamic_cast<TQWCurve*>(model->GetElementByFullName(etCurve, name, false)) : nullptr;
  // An empty name gives null without an error, so it serves to detach a curve. With a null model a
  // nonempty name is refused as well.
  if (!curve && !name.empty()) errorCode = 1;
  return curve;
}

void Vec(const TMatrix3& m, const TVector3& v, TVector3& r) { Mat3MulVec(m, v, false, r); }

}  // namespace

// ---------------------------------------------------------------- TBasicContact

TBasicContact::TBasicContact(TQWCustomObject* model, TReadWriteElement* owner) : TBasicElement(model, owner) {}

// The element's own model supplies the identifiers, so the same text can give different numbers in
// two contacts that belong to different models.
double TBasicContact::Value(const std::string& text) const { return EvalIn(fElOwner, text); }

// The result is true even for a bad value: the key was recognised, and the trouble is reported
// through errorCode alone. This lets the ReadParameter methods return the call directly.
bool TBasicContact::ReadExpression(const std::string& value, std::string& target, int32_t& errorCode) {
  // a good value keeps the code an earlier bad one left
  int32_t code = 0;
  SetExpressionParameter(fElOwner, value, code, target, true);
  if (code != 0) errorCode = code;
  return true;
}

// Builds one line of the form "prefix: kind - message" and stores it with the element it concerns.
// Resource 271 gives the prefix of a warning and 272 that of an error.
void TBasicContact::AddError(TProblemList& errors, const std::string& kindText, TBasicElement* tag, int32_t message,
                             bool warning) {
  errors.push_back({GetResText(warning ? 271 : 272) + ": " + kindText + " - " + GetResText(message), tag});
}

// The contact classes here offer a key to their base class first and then try their own. Names are
// compared exactly and in lower case, so F0 is read from "f0", and FormFactor is read from
// "delta". A key used here therefore never reaches a subclass.
bool TBasicContact::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TBasicElement::ReadParameter(name, value, errorCode)) return true;
  std::string* target = nullptr;
  if (name == "f") target = &f;
  else if (name == "f0") target = &F0;
  else if (name == "cstiff") target = &cStiff;
  else if (name == "cdiss") target = &cDiss;
  else if (name == "kroll") target = &kRoll;
  else if (name == "kspin") target = &kSpin;
  else if (name == "vstribeck") target = &V_Stribeck;
  else if (name == "delta") target = &FormFactor;
  else if (name == "dissfactor") target = &DissFactor;
  else if (name == "vstar") target = &vStar;
  // False is no error at this level: it passes the key on to the subclass that made the call.
  if (!target) return false;
  return ReadExpression(value, *target, errorCode);
}

// The keys must stay the same as those in ReadParameter, or a saved contact would not read back. A
// new text parameter has to be added here, in ReadParameter, in ElAssign and in ReplaceIdent.
void TBasicContact::Save(std::vector<std::string>& lines) {
  TBasicElement::Save(lines);
  lines.push_back("    ");
  WriteStringParam(lines, f, "f");
  WriteStringParam(lines, F0, "f0");
  WriteStringParam(lines, cStiff, "cstiff");
  WriteStringParam(lines, cDiss, "cdiss");
  WriteStringParam(lines, kRoll, "kroll");
  WriteStringParam(lines, kSpin, "kspin");
  WriteStringParam(lines, V_Stribeck, "vstribeck");
  WriteStringParam(lines, FormFactor, "delta");
  WriteStringParam(lines, DissFactor, "dissfactor");
  WriteStringParam(lines, vStar, "vstar");
}

// Copies the ten texts but not Parent, so the copy stays tied to its own contact element. The
// subclasses call their base first and then cast the source to their own class; a source of a
// sibling kind thus hands over the shared part and leaves the rest as it was.
void TBasicContact::ElAssign(TBasicElement* source, bool copyHandle) {
  TBasicElement::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TBasicContact*>(source);
  if (!s || s == this) return;
  f = s->f;
  F0 = s->F0;
  cStiff = s->cStiff;
  cDiss = s->cDiss;
  kRoll = s->kRoll;
  kSpin = s->kSpin;
  V_Stribeck = s->V_Stribeck;
  FormFactor = s->FormFactor;
  DissFactor = s->DissFactor;
  vStar = s->vStar;
}

int32_t TBasicContact::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  return Rename(oldName, newName, {&f, &F0, &cStiff, &cDiss, &kRoll, &kSpin, &V_Stribeck, &FormFactor, &DissFactor, &vStar});
}

void TBasicContact::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  TBasicElement::Verify(errors, kindText, tag);
}

// ---------------------------------------------------------------- TPlaneContact

TPlaneContact::TPlaneContact(TQWCustomObject* model, TReadWriteElement* owner) : TBasicContact(model, owner) {}

// The index runs from 1 to 3, as in TVector3, while the text array starts at 0: i = 2 stores
// fPlanePoint[1] and nPlanePoint(2), the y coordinate. Other indices are ignored. Text and number
// are set together so that they agree.
void TPlaneContact::SetPlanePointExpression(int32_t i, const std::string& text) {
  if (i < 1 || i > 3) return;
  fPlanePoint[static_cast<size_t>(i - 1)] = text;
  nPlanePoint(i) = Value(text);
}

// RefreshNumeric is virtual, so for a derived contact this call evaluates the derived texts again
// too, not just the plane point.
void TPlaneContact::SetUnlimitedPlane(bool value) {
  FUnlimitedPlane = value;
  RefreshNumeric();
}

// The plane belongs to body 2 by default. AnimatedNormal asks through this virtual method, so a
// subclass can place its plane on another body by overriding it.
TBody* TPlaneContact::BodyForNormalCalc() { return Parent ? Parent->GetBody2() : nullptr; }

// The outputs are written only when the result is true; without a parent or a body they keep their
// old values.
bool TPlaneContact::AnimatedNormal(TVector3& position, TVector3& vector) {
  TBody* b = Parent ? BodyForNormalCalc() : nullptr;
  if (!b) return false;
  TVector3 t;
  Vec(b->Orientation, nPlanePoint, t);
  // The plane point is given in the body's frame, so it is turned by the orientation and then
  // shifted by the position. With an identity orientation, a body at (1, 0, 0) and a point (0, 0,
  // 2) give (1, 0, 2).
  Vec3Add(b->Position, t, position);
  // The normal is a direction, so it is turned but not shifted.
  Vec(b->Orientation, fPlaneNormal, vector);
  return true;
}

// Takes the turning axis from the cross product of the normal and z, and the angle from atan2 of
// the sine and cosine parts. For the normal (1, 0, 0) the axis is (0, -1, 0), s is 1, c is 0 and
// the angle is a quarter turn.
void TPlaneContact::AMatrix(TMatrix3& A) {
  const TVector3 n = fPlaneNormal;
  const TVector3 z{0.0, 0.0, 1.0};
  TVector3 a;
  Vec3Cross(n, z, a);
  // The length has to be taken before the axis is normalised, since it carries the sine of the
  // angle.
  const double s = Vec3Length(a);
  Vec3Normalize(a);
  const double c = double(Vec3Dot(z, n));
  // Both s and c grow with the length of the normal, so their ratio does not and the normal need
  // not be a unit vector. The angle lies between 0 and pi.
  const double phi = std::atan2(s, c);
  // A normal along +z has no usable turning axis, and the identity is the answer. A zero normal
  // ends here too, because atan2(0, 0) is 0; Verify reports that case.
  if (std::fabs(phi) <= 1e-10) {
    Mat3Identity(A);
    return;
  }
  // Past the test above, a zero s means c is negative and the angle is pi. The cross product gives
  // no axis then, so one across z has to be chosen.
  if (s == 0) {
    // a normal along -z: a half turn about x takes z onto -z
    a = {1.0, 0.0, 0.0};
  }
  Turning(phi, &a, &A);
}

// The point coordinates are expressions and pass through the setter, which also evaluates them.
// The normal components are read as plain numbers and have no text to rename or evaluate again.
bool TPlaneContact::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TBasicContact::ReadParameter(name, value, errorCode)) return true;
  static const char* const kPoint[] = {"px", "py", "pz"};
  static const char* const kNormal[] = {"ex", "ey", "ez"};
  for (int32_t i = 1; i <= 3; ++i) {
    if (name == kPoint[i - 1]) {
      std::string text;
      ReadExpression(value, text, errorCode);
      SetPlanePointExpression(i, text);
      return true;
    }
    if (name == kNormal[i - 1]) {
      fPlaneNormal(i) = StrToFloatValue(value, errorCode);
      return true;
    }
  }
  if (name == "minx") return ReadExpression(value, minX, errorCode);
  if (name == "maxx") return ReadExpression(value, maxX, errorCode);
  if (name == "planelimited") {
    // The key states the opposite of the stored flag: "planelimited=true" makes FUnlimitedPlane
    // false, and other values make it true.
    SetUnlimitedPlane(!LowerTrue(value));
    return true;
  }
  return false;
}

void TPlaneContact::Save(std::vector<std::string>& lines) {
  TBasicContact::Save(lines);
  // With ComSaveType set, the point, the normal and the x limits are left out, but the limited
  // flag below is still written.
  if (!ComSaveType) {
    lines.push_back("    ");
    WriteStringParam(lines, fPlanePoint[0], "px");
    WriteStringParam(lines, fPlanePoint[1], "py");
    WriteStringParam(lines, fPlanePoint[2], "pz");
    WriteFloatParam(lines, "ex", fPlaneNormal.x);
    WriteFloatParam(lines, "ey", fPlaneNormal.y);
    WriteFloatParam(lines, "ez", fPlaneNormal.z);
    WriteStringParam(lines, minX, "minx");
    WriteStringParam(lines, maxX, "maxx");
  }
  // Written only for a limited plane. A new object starts unlimited, so a missing key reads back
  // correctly.
  if (!FUnlimitedPlane) WriteStringParam(lines, "true", "planelimited");
}

// The normal and the limit texts are copied as they stand, while the point goes through its setter
// and is evaluated with this element's model, not the source's.
void TPlaneContact::ElAssign(TBasicElement* source, bool copyHandle) {
  TBasicContact::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TPlaneContact*>(source);
  if (!s || s == this) return;
  fPlaneNormal = s->fPlaneNormal;
  // This triggers the virtual RefreshNumeric while the point texts, and those of a subclass, are
  // still the old ones. The numbers it makes are replaced by the steps that follow, so the base
  // copy has to come first.
  SetUnlimitedPlane(s->FUnlimitedPlane);
  for (int32_t i = 1; i <= 3; ++i) SetPlanePointExpression(i, s->fPlanePoint[static_cast<size_t>(i - 1)]);
  minX = s->minX;
  maxX = s->maxX;
}

// The texts are the master data and the n... fields their last evaluated values. A change to an
// identifier's value shows in the numbers only after this has run.
void TPlaneContact::RefreshNumeric() {
  for (int32_t i = 1; i <= 3; ++i) nPlanePoint(i) = Value(fPlanePoint[static_cast<size_t>(i - 1)]);
}

int32_t TPlaneContact::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  return TBasicContact::ReplaceIdent(oldName, newName) +
         Rename(oldName, newName, {&fPlanePoint[0], &fPlanePoint[1], &fPlanePoint[2]});
}

void TPlaneContact::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  TBasicContact::Verify(errors, kindText, tag);
  // Only an exactly zero vector is reported, as it has no direction. A short or long normal
  // passes, since AMatrix does not depend on its length.
  if (Vec3Length(fPlaneNormal) == 0) AddError(errors, kindText, tag, 229);
}

// ---------------------------------------------------------------- sphere and circle on a plane

TContPlaneSphere::TContPlaneSphere(TQWCustomObject* model, TReadWriteElement* owner) : TPlaneContact(model, owner) {}

// Each concrete class overrides this with its own type. Without the override a circle contact
// would inherit this one and yield a sphere object with no circle normal.
std::unique_ptr<TBasicElement> TContPlaneSphere::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TContPlaneSphere>(model);
}

// Evaluates just the coordinate it sets and leaves the other numbers alone. The index runs from 1
// to 3, and others are ignored.
void TContPlaneSphere::SetSphereExpression(int32_t i, const std::string& text) {
  if (i < 1 || i > 3) return;
  fCenterPoint[static_cast<size_t>(i - 1)] = text;
  nCenterPoint(i) = Value(text);
}

void TContPlaneSphere::SetRadius(const std::string& text) {
  fRadius = text;
  nRadius = Value(text);
}

// The plane keys are tried first, then "sx", "sy", "sz" and "sr". Each text goes through a setter,
// so the number is ready as soon as the key has been read; a repeated key replaces the earlier
// value.
bool TContPlaneSphere::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TPlaneContact::ReadParameter(name, value, errorCode)) return true;
  static const char* const kKeys[] = {"sx", "sy", "sz"};
  for (int32_t i = 1; i <= 3; ++i)
    if (name == kKeys[i - 1]) {
      std::string text;
      ReadExpression(value, text, errorCode);
      SetSphereExpression(i, text);
      return true;
    }
  if (name == "sr") {
    std::string text;
    ReadExpression(value, text, errorCode);
    SetRadius(text);
    return true;
  }
  return false;
}

void TContPlaneSphere::Save(std::vector<std::string>& lines) {
  TPlaneContact::Save(lines);
  lines.push_back("    ");
  WriteStringParam(lines, fCenterPoint[0], "sx");
  WriteStringParam(lines, fCenterPoint[1], "sy");
  WriteStringParam(lines, fCenterPoint[2], "sz");
  WriteStringParam(lines, fRadius, "sr");
}

// The plane part must be copied first: it refreshes the numbers from the old sphere texts, and the
// assignments below then overwrite them.
void TContPlaneSphere::ElAssign(TBasicElement* source, bool copyHandle) {
  TPlaneContact::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TContPlaneSphere*>(source);
  if (!s || s == this) return;
  fCenterPoint = s->fCenterPoint;
  fRadius = s->fRadius;
  // The sphere numbers are taken over as the source evaluated them. To get values from this
  // model's identifiers, RefreshNumeric has to run after the copy.
  nRadius = s->nRadius;
  nCenterPoint = s->nCenterPoint;
}

// Calls the base first so that the plane point is evaluated too. A subclass with more expressions
// has to extend this chain, since setters such as SetUnlimitedPlane rely on it.
void TContPlaneSphere::RefreshNumeric() {
  TPlaneContact::RefreshNumeric();
  nRadius = Value(fRadius);
  for (int32_t i = 1; i <= 3; ++i) nCenterPoint(i) = Value(fCenterPoint[static_cast<size_t>(i - 1)]);
}

int32_t TContPlaneSphere::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  return TPlaneContact::ReplaceIdent(oldName, newName) +
         Rename(oldName, newName, {&fCenterPoint[0], &fCenterPoint[1], &fCenterPoint[2], &fRadius});
}

TContPlaneCircle::TContPlaneCircle(TQWCustomObject* model, TReadWriteElement* owner) : TContPlaneSphere(model, owner) {}

std::unique_ptr<TBasicElement> TContPlaneCircle::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TContPlaneCircle>(model);
}

// The counterpart of AnimatedNormal for the circle: it works on body 1, while the plane normal is
// placed on body 2. The circle centre is the inherited sphere centre. On false the outputs are
// left untouched.
bool TContPlaneCircle::CircleAnimatedNormal(TVector3& position, TVector3& vector) {
  TBody* b = Parent ? Parent->GetBody1() : nullptr;
  if (!b) return false;
  TVector3 t;
  Vec(b->Orientation, nCenterPoint, t);
  Vec3Add(b->Position, t, position);
  Vec(b->Orientation, fCircleNormal, vector);
  return true;
}

// The three components are plain numbers, so this class adds nothing to RefreshNumeric or
// ReplaceIdent.
bool TContPlaneCircle::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TContPlaneSphere::ReadParameter(name, value, errorCode)) return true;
  static const char* const kKeys[] = {"circle_ex", "circle_ey", "circle_ez"};
  for (int32_t i = 1; i <= 3; ++i)
    if (name == kKeys[i - 1]) {
      fCircleNormal(i) = StrToFloatValue(value, errorCode);
      return true;
    }
  return false;
}

void TContPlaneCircle::Save(std::vector<std::string>& lines) {
  TContPlaneSphere::Save(lines);
  lines.push_back("    ");
  WriteFloatParam(lines, "circle_ex", fCircleNormal.x);
  WriteFloatParam(lines, "circle_ey", fCircleNormal.y);
  WriteFloatParam(lines, "circle_ez", fCircleNormal.z);
}

void TContPlaneCircle::ElAssign(TBasicElement* source, bool copyHandle) {
  TContPlaneSphere::ElAssign(source, copyHandle);
  // The normal is copied only from a circle contact or a class derived from it; after a copy from
  // a plain sphere contact it keeps its old value.
  if (auto* s = dynamic_cast<TContPlaneCircle*>(source); s && s != this) fCircleNormal = s->fCircleNormal;
}

void TContPlaneCircle::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  TContPlaneSphere::Verify(errors, kindText, tag);
  // Comes on top of the inherited plane check, so a contact with both normals zero gets two
  // entries.
  if (Vec3Length(fCircleNormal) == 0) AddError(errors, kindText, tag, 230);
}

// ---------------------------------------------------------------- circle and cylinder

TContCylinderCircle::TContCylinderCircle(TQWCustomObject* model, TReadWriteElement* owner)
    : TContPlaneCircle(model, owner) {}

std::unique_ptr<TBasicElement> TContCylinderCircle::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TContCylinderCircle>(model);
}

// Goes through the full refresh instead of evaluating the radius alone, because RefreshNumeric
// also hands the new radius to the axis curve.
void TContCylinderCircle::SetCylinderRadius(const std::string& text) {
  fCylinderRadius = text;
  RefreshNumeric();
}

bool TContCylinderCircle::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TContPlaneCircle::ReadParameter(name, value, errorCode)) return true;
  if (name == "curve") {
    // The result is stored even when the name is refused, so an unknown name also drops the curve
    // set before.
    AxisCurve = CurveByName(fElOwner, value, errorCode);
    return true;
  }
  if (name == "cradius") {
    std::string text;
    ReadExpression(value, text, errorCode);
    SetCylinderRadius(text);
    return true;
  }
  if (name == "visible") {
    // Only the exact text "true" keeps the contact visible: "True" or "1" hides it.
    Visible = ExactlyTrue(value);
    return true;
  }
  return false;
}

void TContCylinderCircle::Save(std::vector<std::string>& lines) {
  TContPlaneCircle::Save(lines);
  // True is the default and is not written; a file without the key gives a visible contact.
  if (!Visible) lines.push_back("  visible=false;");
  lines.push_back("  cradius=" + fCylinderRadius + ";");
  if (AxisCurve) lines.push_back("  curve=\"" + AxisCurve->GetName() + "\";");
}

void TContCylinderCircle::ElAssign(TBasicElement* source, bool copyHandle) {
  TContPlaneCircle::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TContCylinderCircle*>(source);
  if (!s || s == this) return;
  // The curve has to be set before SetCylinderRadius, whose refresh passes the radius to whatever
  // curve is set at that moment. The pointer is shared with the source and not owned by either
  // contact.
  AxisCurve = s->AxisCurve;
  Visible = s->Visible;
  SetCylinderRadius(s->fCylinderRadius);
}

void TContCylinderCircle::RefreshNumeric() {
  TContPlaneCircle::RefreshNumeric();
  nCylinderRadius = Value(fCylinderRadius);
  // This changes the curve object itself, not only the contact. When two contacts share an axis
  // curve, it holds the radius of the one refreshed last.
  if (AxisCurve) AxisCurve->SetCylinderRadius(nCylinderRadius);
}

int32_t TContCylinderCircle::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  return TContPlaneCircle::ReplaceIdent(oldName, newName) + Rename(oldName, newName, {&fCylinderRadius});
}

void TContCylinderCircle::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  TContPlaneCircle::Verify(errors, kindText, tag);
  // The contact needs its axis curve. It may be null after an empty or unknown name was read, or
  // when none was ever given.
  if (!AxisCurve) AddError(errors, kindText, Parent, 1726);
}

// ---------------------------------------------------------------- two spheres

TContSphereSphere::TContSphereSphere(TQWCustomObject* model, TReadWriteElement* owner) : TBasicContact(model, owner) {}

std::unique_ptr<TBasicElement> TContSphereSphere::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TContSphereSphere>(model);
}

// As with the other indexed setters, i runs from 1 to 3 and other values are ignored; only the
// named coordinate is evaluated.
void TContSphereSphere::SetCenter1Expression(int32_t i, const std::string& text) {
  if (i < 1 || i > 3) return;
  fCenterPoint1[static_cast<size_t>(i - 1)] = text;
  nCenterPoint1(i) = Value(text);
}

void TContSphereSphere::SetCenter2Expression(int32_t i, const std::string& text) {
  if (i < 1 || i > 3) return;
  fCenterPoint2[static_cast<size_t>(i - 1)] = text;
  nCenterPoint2(i) = Value(text);
}

void TContSphereSphere::SetRadius1(const std::string& text) {
  fRadius1 = text;
  nRadius1 = Value(text);
}

void TContSphereSphere::SetRadius2(const std::string& text) {
  fRadius2 = text;
  nRadius2 = Value(text);
}

// Both centres are matched in one loop, so for i = 2 the keys "s1y" and "s2y" are tried in turn.
// The radii follow, as they have no index.
bool TContSphereSphere::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TBasicContact::ReadParameter(name, value, errorCode)) return true;
  static const char* const k1[] = {"s1x", "s1y", "s1z"};
  static const char* const k2[] = {"s2x", "s2y", "s2z"};
  std::string text;
  for (int32_t i = 1; i <= 3; ++i) {
    if (name == k1[i - 1]) {
      ReadExpression(value, text, errorCode);
      SetCenter1Expression(i, text);
      return true;
    }
    if (name == k2[i - 1]) {
      ReadExpression(value, text, errorCode);
      SetCenter2Expression(i, text);
      return true;
    }
  }
  if (name == "s1r" || name == "s2r") {
    ReadExpression(value, text, errorCode);
    if (name == "s1r") SetRadius1(text);
    else SetRadius2(text);
    return true;
  }
  if (name == "internal") {
    // Compared exactly, so "True" gives false. Save writes the key only when the flag is set, as
    // false is the default.
    InternalContact = ExactlyTrue(value);
    return true;
  }
  return false;
}

void TContSphereSphere::Save(std::vector<std::string>& lines) {
  TBasicContact::Save(lines);
  lines.push_back("    ");
  WriteStringParam(lines, fCenterPoint1[0], "s1x");
  WriteStringParam(lines, fCenterPoint1[1], "s1y");
  WriteStringParam(lines, fCenterPoint1[2], "s1z");
  WriteStringParam(lines, fRadius1, "s1r");
  lines.push_back("    ");
  WriteStringParam(lines, fCenterPoint2[0], "s2x");
  WriteStringParam(lines, fCenterPoint2[1], "s2y");
  WriteStringParam(lines, fCenterPoint2[2], "s2z");
  WriteStringParam(lines, fRadius2, "s2r");
  if (InternalContact) lines.push_back("    internal=true;");
}

// Texts and numbers are copied together, so they agree as they did in the source without a new
// evaluation.
void TContSphereSphere::ElAssign(TBasicElement* source, bool copyHandle) {
  TBasicContact::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TContSphereSphere*>(source);
  if (!s || s == this) return;
  fCenterPoint1 = s->fCenterPoint1;
  fCenterPoint2 = s->fCenterPoint2;
  fRadius1 = s->fRadius1;
  fRadius2 = s->fRadius2;
  nCenterPoint1 = s->nCenterPoint1;
  nCenterPoint2 = s->nCenterPoint2;
  nRadius1 = s->nRadius1;
  nRadius2 = s->nRadius2;
  InternalContact = s->InternalContact;
}

// The common contact parameters are kept as texts only, so just the two centres and the two radii
// have numbers to renew.
void TContSphereSphere::RefreshNumeric() {
  nRadius1 = Value(fRadius1);
  nRadius2 = Value(fRadius2);
  for (int32_t i = 1; i <= 3; ++i) {
    nCenterPoint1(i) = Value(fCenterPoint1[static_cast<size_t>(i - 1)]);
    nCenterPoint2(i) = Value(fCenterPoint2[static_cast<size_t>(i - 1)]);
  }
}

int32_t TContSphereSphere::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  return TBasicContact::ReplaceIdent(oldName, newName) +
         Rename(oldName, newName,
                {&fCenterPoint1[0], &fCenterPoint1[1], &fCenterPoint1[2], &fRadius1, &fCenterPoint2[0],
                 &fCenterPoint2[1], &fCenterPoint2[2], &fRadius2});
}

// ---------------------------------------------------------------- Z-surface

TZSurface::TZSurface() = default;
// Defined here and not in the header, where TEvaluatorList is only declared: the unique_ptr needs
// the complete class to delete it.
TZSurface::~TZSurface() = default;

// The text field holds either a formula or the name of an external function, so a text left from
// the other kind would be misread. Setting the same kind again keeps the text. The object index is
// not touched.
void TZSurface::SetFunctionDescription(int32_t value) {
  if (value != FFunctionDescription) fContactFunction.clear();
  FFunctionDescription = value;
}

// With three objects in the model, 0 to 2 are kept, and 3 or -5 become -1. Without a model there
// is nothing to check against, and the index is stored as given.
void TZSurface::SetPolyGOIndex(TQWCustomObject* model, int32_t index) {
  if (model && (index < 0 || index >= model->GOList.Count())) index = -1;
  fPolyGOIndex = index;
}

// Forms the formulas for z and its two slopes, in that order. For z = 3*p1 at p1 = 2 they stand
// for the values 6, 3 and 0. On failure an earlier EvaluatorList stays in place, so the result
// must be checked. The other two surface kinds return false at once.
bool TZSurface::InitRapidParser(TQWCustomObject* model) {
  if (FFunctionDescription != kZFunctionExpression) return false;
  std::string d1, d2;
  // A blank text is treated as the flat surface z = 0, although Verify still reports it.
  const std::string text = Trim(fContactFunction).empty() ? "0" : fContactFunction;
  const auto& differentiate = model::Services().DifferentiateExpression;
  // The differentiation is a service that may not be set. Without it, or when either slope cannot
  // be formed, no formulas are made.
  if (!differentiate || !differentiate(text, "p1", d1) || !differentiate(text, "p2", d2)) return false;
  TGlobalParserScope scope;
  TParser& parser = scope.Parser();
  // The parser gets the addresses of CurrentP1 and CurrentP2, not their values. A caller sets the
  // two fields before evaluating, and this object must outlive the formulas and stay where it is.
  parser.AddVariable("p1", &CurrentP1);
  parser.AddVariable("p2", &CurrentP2);
  if (model) ConnectParserToIdentifiers(parser, model->IdentifierList.get(), model);
  auto list = std::make_unique<TEvaluatorList>();
  try {
    list->AddFormula(text);
    list->AddFormula(d1);
    list->AddFormula(d2);
  } catch (const std::exception&) {
    return false;
  }
  // The new list takes over only after all three formulas have been accepted, so a half-built list
  // is never visible.
  EvaluatorList = std::move(list);
  return true;
}

bool TZSurface::ReadParameter(TQWCustomObject* model, const std::string& name, const std::string& value,
                              int32_t& errorCode) {
  // This key has to come before the function text, because a change of kind clears the text. Save
  // keeps that order. Words other than the two below, "expression" included, leave the kind
  // unchanged.
  if (name == "functiontype") {
    const std::string v = LowerCase(Trim(value));
    if (v == "external") SetFunctionDescription(kZFunctionExternal);
    else if (v == "polygo") SetFunctionDescription(kZFunctionPolyGO);
    return true;
  }
  if (name == "z(x,y)") {
    fContactFunction = value;
    int32_t position = 0;
    // The text is stored before the check, so a bad formula is kept and reported with code 12. Its
    // variables are p1 and p2, in spite of the x and y in the key. Without a model the check is
    // skipped.
    if (model && !VerifyExpression(value, etParGoExpression, model, false, position)) errorCode = 12;
    return true;
  }
  if (name == "functionname") {
    fContactFunction = value;
    return true;
  }
  if (name == "polygoindex") {
    const int32_t index = StrToIntValue(value, errorCode);
    // For example, index 5 in a model with three objects becomes -1, which differs from 5 and
    // gives the error. A stored -1 reads back without one, since it equals itself. An error from
    // the number conversion is not overwritten.
    SetPolyGOIndex(model, index);
    // an image that the model does not have is refused
    if (fPolyGOIndex != index && errorCode == 0) errorCode = 1;
    return true;
  }
  return false;
}

// Writes the kind first and then only the value that belongs to it, so the index of an expression
// surface is not saved.
void TZSurface::Save(std::vector<std::string>& lines) const {
  lines.push_back("    ");
  switch (FFunctionDescription) {
    case kZFunctionExpression:
      lines.push_back("  functiontype=expression; ");
      WriteStringParam(lines, fContactFunction, "  z(x,y)");
      break;
    case kZFunctionExternal:
      lines.push_back("  functiontype=external; ");
      WriteStringParam(lines, fContactFunction, "  functionname");
      break;
    case kZFunctionPolyGO:
      lines.push_back("  functiontype=polygo; ");
      // The object is saved by its position in the model's list, so the number is meaningful only
      // while the order of that list is kept.
      WriteStringParam(lines, std::to_string(fPolyGOIndex), "  polygoindex");
      break;
    default: lines.push_back(""); break;
  }
}

// The evaluator list is not copied, as its formulas are bound to the source's own CurrentP1 and
// CurrentP2. InitRapidParser has to run on this object before its formulas match the new text.
void TZSurface::Assign(const TZSurface& s) {
  ContactFunctionType = s.ContactFunctionType;
  fContactFunction = s.fContactFunction;
  FFunctionDescription = s.FFunctionDescription;
  fPolyGOIndex = s.fPolyGOIndex;
}

// Only a formula contains model identifiers. The name of an external function must not change when
// an identifier of the same name is renamed.
int32_t TZSurface::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  return FFunctionDescription == kZFunctionExpression ? ReplaceSymbol(oldName, newName, fContactFunction) : 0;
}

// Collects message numbers, each with a flag that is true for a warning, and leaves the wording to
// the caller: the surface is a plain struct that contacts hold as a member, with no access to
// AddError.
void TZSurface::Verify(TQWCustomObject* model, TBasicElement* data, std::vector<std::pair<int32_t, bool>>& findings) {
  switch (FFunctionDescription) {
    case kZFunctionExpression:
    case kZFunctionExternal: {
      if (FFunctionDescription == kZFunctionExternal) {
        auto* top = dynamic_cast<TQWMBSObject*>(data ? data->GetTopModel() : nullptr);
        if (!top) top = dynamic_cast<TQWMBSObject*>(model);
        // An external function needs a TQWMBSObject with fEquationSymbolic set. The top model of
        // the data is asked first, then the given model if that cast fails.
        if (!top || !top->fEquationSymbolic) findings.push_back({1604, false});
      }
      // Applies to both kinds: either the formula or the function name is missing.
      if (Trim(fContactFunction).empty()) findings.push_back({249, false});
      break;
    }
    case kZFunctionPolyGO: {
      TCustomGraphicObject* go = model ? model->GOList.GetItem(fPolyGOIndex) : nullptr;
      // Without a chosen object, or with one that has no elements, there is no surface, and the
      // remaining checks are skipped.
      if (fPolyGOIndex == -1 || !go || go->ElementCount() == 0) {
        findings.push_back({249, false});
        break;
      }
      // the surface is the polyhedral image of the object: elements that bound no faces cannot form it
      for (int32_t i = 0; i < go->ElementCount(); ++i)
        if (!IsZSurfaceElementKind(go->GraphicElementKind(i))) {
          // The break after this leaves only the loop, so one unsuitable element is enough, the
          // message appears once, and the check after the loop still runs.
          findings.push_back({1500, false});
          break;
        }
      // The only finding here that is a warning: the object is usable in kind, but its surfaces
      // are due for recalculation.
      if (go->NeedRecalcZSurfaces()) findings.push_back({1506, true});
      break;
    }
    default: break;
  }
}

TZContact::TZContact(TQWCustomObject* model, TReadWriteElement* owner) : TBasicContact(model, owner) {}

// The order is the common parameters, then the surface keys, then those of this class. The surface
// gets the model passed in because it keeps no pointer to one.
bool TZContact::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TBasicContact::ReadParameter(name, value, errorCode)) return true;
  if (Surface.ReadParameter(fElOwner, name, value, errorCode)) return true;
  // The key is accepted and its value is not stored. Without this line it would be passed on as
  // unknown.
  if (name == "cftype") return true;
  if (name == "normaldirection") {
    const int32_t v = StrToIntValue(value, errorCode);
    // an ordinal outside the kinds is refused
    if (v != ndCircle && v != ndSurface) {
      if (errorCode == 0) errorCode = 1;
      // Returns true because the key itself is known; the direction set before stays. For example,
      // 2 is refused, while 0 and 1 are the two valid ordinals.
      return true;
    }
    fNormalDirection = static_cast<TNormalDirection>(v);
    return true;
  }
  return false;
}

void TZContact::Save(std::vector<std::string>& lines) {
  TBasicContact::Save(lines);
  Surface.Save(lines);
  // Saved as an ordinal, so the order of the TNormalDirection values must not change, or old texts
  // would read as the other direction.
  lines.push_back("  normaldirection=" + std::to_string(static_cast<int32_t>(fNormalDirection)) + ";");
}

void TZContact::ElAssign(TBasicElement* source, bool copyHandle) {
  TBasicContact::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TZContact*>(source);
  if (!s || s == this) return;
  Surface.Assign(s->Surface);
  fNormalDirection = s->fNormalDirection;
}

int32_t TZContact::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  return TBasicContact::ReplaceIdent(oldName, newName) + Surface.ReplaceIdent(oldName, newName);
}

// Turns the findings of the surface into problem entries carrying this contact's kind text and
// tag.
void TZContact::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  TBasicContact::Verify(errors, kindText, tag);
  std::vector<std::pair<int32_t, bool>> findings;
  Surface.Verify(fElOwner, this, findings);
  for (const auto& [message, warning] : findings) AddError(errors, kindText, tag, message, warning);
}

TContZSphere::TContZSphere(TQWCustomObject* model, TReadWriteElement* owner) : TZContact(model, owner) {}

std::unique_ptr<TBasicElement> TContZSphere::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TContZSphere>(model);
}

void TContZSphere::SetSphereExpression(int32_t i, const std::string& text) {
  if (i < 1 || i > 3) return;
  fCenterPoint[static_cast<size_t>(i - 1)] = text;
  nCenterPoint(i) = Value(text);
}

void TContZSphere::SetRadius(const std::string& text) {
  fRadius = text;
  nRadius = Value(text);
}

// Uses keys with a leading z ("zsx" to "zsr"), unlike the "sx" to "sr" of the sphere on a plane;
// both classes keep the same kind of data.
bool TContZSphere::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TZContact::ReadParameter(name, value, errorCode)) return true;
  static const char* const kKeys[] = {"zsx", "zsy", "zsz"};
  std::string text;
  for (int32_t i = 1; i <= 3; ++i)
    if (name == kKeys[i - 1]) {
      ReadExpression(value, text, errorCode);
      SetSphereExpression(i, text);
      return true;
    }
  if (name == "zsr") {
    ReadExpression(value, text, errorCode);
    SetRadius(text);
    return true;
  }
  return false;
}

void TContZSphere::Save(std::vector<std::string>& lines) {
  TZContact::Save(lines);
  lines.push_back("    ");
  WriteStringParam(lines, fCenterPoint[0], "zsx");
  WriteStringParam(lines, fCenterPoint[1], "zsy");
  WriteStringParam(lines, fCenterPoint[2], "zsz");
  WriteStringParam(lines, fRadius, "zsr");
}

// Unlike the plane contacts, the base copy here triggers no refresh. The sphere numbers come from
// the source as last evaluated there.
void TContZSphere::ElAssign(TBasicElement* source, bool copyHandle) {
  TZContact::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TContZSphere*>(source);
  if (!s || s == this) return;
  fCenterPoint = s->fCenterPoint;
  fRadius = s->fRadius;
  nRadius = s->nRadius;
  nCenterPoint = s->nCenterPoint;
}

// The surface has no numbers to renew here: its formula is compiled separately by InitRapidParser.
void TContZSphere::RefreshNumeric() {
  for (int32_t i = 1; i <= 3; ++i) nCenterPoint(i) = Value(fCenterPoint[static_cast<size_t>(i - 1)]);
  nRadius = Value(fRadius);
}

int32_t TContZSphere::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  return TZContact::ReplaceIdent(oldName, newName) +
         Rename(oldName, newName, {&fCenterPoint[0], &fCenterPoint[1], &fCenterPoint[2], &fRadius});
}

TContZCircle::TContZCircle(TQWCustomObject* model, TReadWriteElement* owner) : TContZSphere(model, owner) {}

std::unique_ptr<TBasicElement> TContZCircle::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TContZCircle>(model);
}

bool TContZCircle::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TContZSphere::ReadParameter(name, value, errorCode)) return true;
  static const char* const kKeys[] = {"zcircle_ex", "zcircle_ey", "zcircle_ez"};
  for (int32_t i = 1; i <= 3; ++i)
    if (name == kKeys[i - 1]) {
      fCircleNormal(i) = StrToFloatValue(value, errorCode);
      return true;
    }
  return false;
}

void TContZCircle::Save(std::vector<std::string>& lines) {
  TContZSphere::Save(lines);
  lines.push_back("    ");
  WriteFloatParam(lines, "zcircle_ex", fCircleNormal.x);
  WriteFloatParam(lines, "zcircle_ey", fCircleNormal.y);
  WriteFloatParam(lines, "zcircle_ez", fCircleNormal.z);
}

void TContZCircle::ElAssign(TBasicElement* source, bool copyHandle) {
  TContZSphere::ElAssign(source, copyHandle);
  if (auto* s = dynamic_cast<TContZCircle*>(source); s && s != this) fCircleNormal = s->fCircleNormal;
}

// Adds the zero-normal check to those of the surface, using the same message number as the circle
// on a plane.
void TContZCircle::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  TContZSphere::Verify(errors, kindText, tag);
  if (Vec3Length(fCircleNormal) == 0) AddError(errors, kindText, tag, 230);
}

// ---------------------------------------------------------------- point kinds

TContPoint::TContPoint(TQWCustomObject* model, TReadWriteElement* owner) : TBasicContact(model, owner) {}

// Stores one coordinate and then refreshes through the virtual method, so the other coordinates,
// and a subclass's sphere, are evaluated again as well. Indices outside 1 to 3 change nothing.
void TContPoint::SetPointExpression(int32_t i, const std::string& text) {
  if (i < 1 || i > 3) return;
  fPoint[static_cast<size_t>(i - 1)] = text;
  RefreshNumeric();
}

bool TContPoint::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TBasicContact::ReadParameter(name, value, errorCode)) return true;
  static const char* const kKeys[] = {"pointx", "pointy", "pointz"};
  for (int32_t i = 1; i <= 3; ++i)
    if (name == kKeys[i - 1]) {
      std::string text;
      ReadExpression(value, text, errorCode);
      SetPointExpression(i, text);
      return true;
    }
  return false;
}

void TContPoint::Save(std::vector<std::string>& lines) {
  TBasicContact::Save(lines);
  lines.push_back("  pointx=" + fPoint[0] + "; pointy=" + fPoint[1] + "; pointz=" + fPoint[2] + ";");
}

// Each coordinate goes through the setter and is therefore evaluated with this element's model. In
// a sphere or cylinder contact that also refreshes the old sphere texts, which the subclass
// replaces afterwards.
void TContPoint::ElAssign(TBasicElement* source, bool copyHandle) {
  TBasicContact::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TContPoint*>(source);
  if (!s || s == this) return;
  for (int32_t i = 1; i <= 3; ++i) SetPointExpression(i, s->fPoint[static_cast<size_t>(i - 1)]);
}

void TContPoint::RefreshNumeric() {
  for (int32_t i = 1; i <= 3; ++i) nPoint(i) = Value(fPoint[static_cast<size_t>(i - 1)]);
}

int32_t TContPoint::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  return TBasicContact::ReplaceIdent(oldName, newName) + Rename(oldName, newName, {&fPoint[0], &fPoint[1], &fPoint[2]});
}

TContPointCurve::TContPointCurve(TQWCustomObject* model, TReadWriteElement* owner) : TContPoint(model, owner) {}

std::unique_ptr<TBasicElement> TContPointCurve::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TContPointCurve>(model);
}

// Needs a curve and both bodies; if one is missing it returns false and leaves X and d as they
// were. Later it can still return false after writing to d, so both outputs count only when the
// result is true.
bool TContPointCurve::GetCurvePointAndDistance(TVector3& X, double& d) {
  TBody* b1 = Parent ? Parent->GetBody1() : nullptr;
  TBody* b2 = Parent ? Parent->GetBody2() : nullptr;
  if (!Curve || !b1 || !b2) return false;
  // The point is given in the frame of body 1, the curve in that of body 2. It therefore goes to
  // the common frame first and from there into the frame of body 2, where the search takes place.
  const TVector3 P = b1->PointToSC0(nPoint);
  const TVector3 Q = b2->PointToSC1(P);
  bool found = false;
  Curve->GetNearestPoint(Q, X, found);
  TVector3 r;
  Vec3Sub(Q, X, r);
  // With Q = (0, 3, 4) and the nearest point at the origin, d is 5. Changing between the rigid
  // frames does not alter a length, so this is also the distance in the common frame.
  d = double(Vec3Length(r));
  return found;
}

bool TContPointCurve::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TContPoint::ReadParameter(name, value, errorCode)) return true;
  if (name == "visible") {
    Visible = ExactlyTrue(value);
    return true;
  }
  if (name == "disableifout") {
    DisableIfOut = ExactlyTrue(value);
    return true;
  }
  if (name == "curve") {
    // As with the cylinder's axis, an empty or unknown name leaves the contact without a curve;
    // only the unknown one sets an error.
    Curve = CurveByName(fElOwner, value, errorCode);
    return true;
  }
  return false;
}

// The flags are written only when they differ from their defaults, and the curve only when one is
// set.
void TContPointCurve::Save(std::vector<std::string>& lines) {
  TContPoint::Save(lines);
  if (!Visible) lines.push_back("  visible=false;");
  if (DisableIfOut) lines.push_back("  disableifout=true;");
  if (Curve) lines.push_back("  curve=\"" + Curve->GetName() + "\";");
}

void TContPointCurve::ElAssign(TBasicElement* source, bool copyHandle) {
  TContPoint::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TContPointCurve*>(source);
  if (!s || s == this) return;
  // Copies the pointer, so both contacts refer to the same curve, which neither owns.
  Curve = s->Curve;
  Visible = s->Visible;
  DisableIfOut = s->DisableIfOut;
}

void TContPointCurve::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  TContPoint::Verify(errors, kindText, tag);
  // Without a curve GetCurvePointAndDistance can only return false, so this is reported as an
  // error.
  if (!Curve) AddError(errors, kindText, tag, 1521);
}

TContPointSphere::TContPointSphere(TQWCustomObject* model, TReadWriteElement* owner) : TContPoint(model, owner) {}

std::unique_ptr<TBasicElement> TContPointSphere::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TContPointSphere>(model);
}

// Evaluates the point and the sphere centre again along with the radius.
void TContPointSphere::SetRadius(const std::string& text) {
  fRadius = text;
  RefreshNumeric();
}

// One table serves the four keys: positions 0 to 2 are the centre coordinates and position 3,
// "sr", is the radius. A single refresh after the text is stored brings the numbers into line.
bool TContPointSphere::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TContPoint::ReadParameter(name, value, errorCode)) return true;
  static const char* const kKeys[] = {"sx", "sy", "sz", "sr"};
  for (int32_t i = 0; i < 4; ++i)
    if (name == kKeys[i]) {
      std::string text;
      ReadExpression(value, text, errorCode);
      if (i < 3) fCenterPoint[static_cast<size_t>(i)] = text;
      else fRadius = text;
      RefreshNumeric();
      return true;
    }
  return false;
}

void TContPointSphere::Save(std::vector<std::string>& lines) {
  TContPoint::Save(lines);
  lines.push_back("    ");
  WriteStringParam(lines, fCenterPoint[0], "sx");
  WriteStringParam(lines, fCenterPoint[1], "sy");
  WriteStringParam(lines, fCenterPoint[2], "sz");
  WriteStringParam(lines, fRadius, "sr");
}

// The base copy refreshes this object while it still has the old sphere texts, so the sphere's
// texts and numbers have to be assigned after it.
void TContPointSphere::ElAssign(TBasicElement* source, bool copyHandle) {
  TContPoint::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TContPointSphere*>(source);
  if (!s || s == this) return;
  fCenterPoint = s->fCenterPoint;
  fRadius = s->fRadius;
  nCenterPoint = s->nCenterPoint;
  nRadius = s->nRadius;
}

// The base call renews the point. SetPointExpression relies on this override to keep the point and
// the sphere in step.
void TContPointSphere::RefreshNumeric() {
  TContPoint::RefreshNumeric();
  nRadius = Value(fRadius);
  for (int32_t i = 1; i <= 3; ++i) nCenterPoint(i) = Value(fCenterPoint[static_cast<size_t>(i - 1)]);
}

int32_t TContPointSphere::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  return TContPoint::ReplaceIdent(oldName, newName) +
         Rename(oldName, newName, {&fCenterPoint[0], &fCenterPoint[1], &fCenterPoint[2], &fRadius});
}

TContPointCylinder::TContPointCylinder(TQWCustomObject* model, TReadWriteElement* owner)
    : TContPointSphere(model, owner) {}

std::unique_ptr<TBasicElement> TContPointCylinder::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TContPointCylinder>(model);
}

// The axis components are plain numbers, not expressions, so the inherited RefreshNumeric and
// ReplaceIdent are sufficient. The vector is stored as read and is not scaled to unit length.
bool TContPointCylinder::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TContPointSphere::ReadParameter(name, value, errorCode)) return true;
  static const char* const kKeys[] = {"cax", "cay", "caz"};
  for (int32_t i = 1; i <= 3; ++i)
    if (name == kKeys[i - 1]) {
      cAxis(i) = StrToFloatValue(value, errorCode);
      return true;
    }
  return false;
}

void TContPointCylinder::Save(std::vector<std::string>& lines) {
  TContPointSphere::Save(lines);
  lines.push_back("    ");
  WriteFloatParam(lines, "cax", cAxis.x);
  WriteFloatParam(lines, "cay", cAxis.y);
  WriteFloatParam(lines, "caz", cAxis.z);
}

void TContPointCylinder::ElAssign(TBasicElement* source, bool copyHandle) {
  TContPointSphere::ElAssign(source, copyHandle);
  // Copied only from another cylinder contact; from a point and sphere contact the rest is taken
  // over and the axis stays.
  if (auto* s = dynamic_cast<TContPointCylinder*>(source); s && s != this) cAxis = s->cAxis;
}

}  // namespace qw

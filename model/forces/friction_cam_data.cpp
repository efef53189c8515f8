// Combined friction and cam force: their texts, checks and the geometry
// the editors show (normal distance, cam frame).
#include <cmath>
#include <numbers>

#include "foundation/contours/contour.h"
#include "foundation/messages.h"
#include "foundation/rotations.h"
#include "foundation/text_utils.h"
#include "model/bodies/body.h"
#include "model/contour_text.h"
#include "model/expression_checks.h"
#include "model/formula_lists.h"
#include "model/forces/scalar_force.h"
#include "model/forces/scalar_force_util.h"
#include "model/forces/sfrc_data.h"
#include "model/identifiers.h"
#include "model/model_core.h"
#include "model/services.h"
#include "model/two_body_element.h"
#include "modeltext/statement_values.h"

namespace qw {

using namespace v3;

namespace {

double CamLen(const TVector3& v) { return static_cast<double>(Vec3Length(v)); }
const char* TrueFalse(bool v) { return v ? "true" : "false"; }
// Case and surrounding blanks are ignored; any text other than "true" counts as false.
bool IsTrue(const std::string& value) { return LowerCase(Trim(value)) == "true"; }

// Evaluates a text with the identifiers of the element's model, or with no identifier list when
// the element has no model.
double CamValue(TBasicElement* e, const std::string& text) {
  TQWCustomObject* m = e->fElOwner;
  return EvalExpression(m ? m->IdentifierList.get() : nullptr, text);
}

// Fills one component of a pair of vectors from six keys. k / 3 picks the vector and k % 3 + 1 its
// component, counted from 1: key 4 ("eyf" or "e2y") sets component 2 of the second vector. False
// means the name is not one of the keys.
bool ReadNumberKey(std::array<TVector3, 2>& v, const char* const keys[6], const std::string& name,
                   const std::string& value, int32_t& errorCode) {
  for (int32_t k = 0; k < 6; ++k)
    if (name == keys[k]) {
      v[static_cast<size_t>(k / 3)](k % 3 + 1) = StrToFloatValue(value, errorCode);
      return true;
    }
  return false;
}

const char* const kNormalKeys[6] = {"ex", "ey", "ez", "exf", "eyf", "ezf"};
const char* const kCamKeys[6] = {"e1x", "e1y", "e1z", "e2x", "e2y", "e2z"};
// Reading casts the index to TPistonType and saving indexes by it, so the order must follow the
// values of that type.
const char* const kPistonWords[3] = {"roller", "point", "plane"};

}  // namespace

// ---------------------------------------------------------------- combined friction

TComboFriction::TComboFriction(TQWCustomObject* model, TReadWriteElement* owner) : TBasicElement(model, owner) {
  ScalarForce = std::make_unique<TScalarForce>(model);
  ScalarForce->SetBasicOwner(this);
  // The two defaults are perpendicular unit vectors, as Verify demands when the second one is in
  // use.
  Normal = {TVector3{0.0, 0.0, 1.0}, TVector3{0.0, 1.0, 0.0}};
  NormalImage = NewSharedArrow();
  ClassList.AddSection("frclist", 1);
  ClassList.AddSection("scalarforce", 2);
  // Goes through the setter so that the number nLMax is set along with the text.
  SetLMax("1");
}

TComboFriction::~TComboFriction() = default;

std::unique_ptr<TBasicElement> TComboFriction::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TComboFriction>(model);
}

// The text and its number are changed together. The number depends on the model's identifiers, so
// RefreshNumeric evaluates the text again later.
void TComboFriction::SetLMax(const std::string& text) {
  fLMax = text;
  nLMax = CamValue(this, fLMax);
}

TReadWriteElement* TComboFriction::AddClassVariable(std::unique_ptr<TReadWriteElement>& child) {
  // A scalar force read as a child is discarded and the member is returned in its place. The
  // element thus keeps a single ScalarForce, the one whose owner was set in the constructor.
  if (dynamic_cast<TScalarForce*>(child.get())) {
    child.reset();
    return ScalarForce.get();
  }
  return TBasicElement::AddClassVariable(child);
}

bool TComboFriction::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  // The law gets each statement first, so a name it accepts does not reach the keys below.
  if (ScalarForce->Force && ScalarForce->Force->ReadParameter(name, value, errorCode)) return true;
  if (ReadNumberKey(Normal, kNormalKeys, name, value, errorCode)) return true;
  auto expression = [&](std::string& target) { SetExpressionParameter(fElOwner, value, errorCode, target, true); };
  if (name == "ffr") expression(f);
  else if (name == "ffr0") expression(F0);
  else if (name == "cstiff") expression(cStiffness);
  else if (name == "cdiss") expression(cDamping);
  else if (name == "unilateral") Unilateral = IsTrue(value);
  else if (name == "fictbody") FictitiousBody = IsTrue(value);
  else if (name == "flat") Flat = IsTrue(value);
  else if (name == "sc1") FirstBodySC = IsTrue(value);
  else if (name == "clearance") ClearancePresented = IsTrue(value);
  else if (name == "clearanceforfict") ClearanceForFictBody = IsTrue(value);
  else if (name == "point2body") ContactPointSecondBody = IsTrue(value);
  else if (name == "dxmin") expression(ClearanceXMin);
  else if (name == "dxmax") expression(ClearanceXMax);
  else if (name == "dymin") expression(ClearanceYMin);
  else if (name == "dymax") expression(ClearanceYMax);
  else if (name == "lmax") {
    // The text is read into a local first and handed to SetLMax, because writing fLMax directly
    // would leave nLMax at its old value.
    std::string text;
    expression(text);
    SetLMax(text);
  } else if (name == "clearancestiff") expression(ClearanceStiff);
  else if (name == "clearancediss") expression(ClearanceDiss);
  else if (name == "frctype") ScalarForce->SetStrForceType(Trim(value));
  else return false;
  return true;
}

void TComboFriction::Save(std::vector<std::string>& lines) {
  TBasicElement::Save(lines);
  // This text is held back until the flags below have been appended to the line before it, and is
  // then added as a line of its own.
  std::string line = std::string("    flat=") + TrueFalse(Flat) + "; sc1=" + TrueFalse(FirstBodySC) + "; ";
  // these go on the last line already written
  WriteStringParam(lines, TrueFalse(Unilateral), "unilateral");
  WriteStringParam(lines, TrueFalse(FictitiousBody), "fictbody");
  // Written only when false, so a block without this statement stands for true.
  if (!ContactPointSecondBody) WriteStringParam(lines, "false", "point2body");
  // The clearance counts as present only if the current settings allow one; otherwise
  // "clearance=false" is written and the four limits are left out.
  const bool clearance = ClearanceApplies() && ClearancePresented;
  if (clearance)
    line += std::string("clearance=true; clearanceforfict=") + TrueFalse(ClearanceForFictBody) + "; ";
  else
    line += "clearance=false; ";
  lines.push_back(line);
  // WriteStringParam and WriteFloatParam append to the last line, so each group starts by adding a
  // fresh indented one. Without it the group would run on behind the previous statements.
  lines.push_back("    ");
  // The second vector matters for the flat kind, so the other kind writes only the first three
  // keys.
  for (int32_t k = 0; k < (Flat ? 6 : 3); ++k)
    WriteFloatParam(lines, kNormalKeys[k], Normal[static_cast<size_t>(k / 3)](k % 3 + 1));
  if (clearance) {
    lines.push_back("    ");
    WriteStringParam(lines, ClearanceXMin, "dxmin");
    WriteStringParam(lines, ClearanceXMax, "dxmax");
    WriteStringParam(lines, ClearanceYMin, "dymin");
    WriteStringParam(lines, ClearanceYMax, "dymax");
  }
  if (FictitiousBody) {
    lines.push_back("    ");
    WriteStringParam(lines, ClearanceStiff, "clearancestiff");
    WriteStringParam(lines, ClearanceDiss, "clearancediss");
  }
  lines.push_back("    ");
  WriteStringParam(lines, f, "ffr");
  WriteStringParam(lines, F0, "ffr0");
  WriteStringParam(lines, cStiffness, "cstiff");
  WriteStringParam(lines, cDamping, "cdiss");
  // The limit is saved only for a unilateral contact.
  if (Unilateral) WriteStringParam(lines, fLMax, "lmax");
  ScalarForce->Save(lines);
}

void TComboFriction::SetElOwner(TQWCustomObject* model) {
  TBasicElement::SetElOwner(model);
  if (ScalarForce) ScalarForce->SetElOwner(model);
}

void TComboFriction::ElAssign(TBasicElement* source, bool copyHandle) {
  TBasicElement::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TComboFriction*>(source);
  if (!s || s == this) return;
  Normal = s->Normal;
  f = s->f;
  F0 = s->F0;
  cStiffness = s->cStiffness;
  cDamping = s->cDamping;
  Unilateral = s->Unilateral;
  FictitiousBody = s->FictitiousBody;
  ScalarForce->ElAssign(s->ScalarForce.get(), copyHandle);
  Flat = s->Flat;
  ClearancePresented = s->ClearancePresented;
  ClearanceXMin = s->ClearanceXMin;
  ClearanceForFictBody = s->ClearanceForFictBody;
  ContactPointSecondBody = s->ContactPointSecondBody;
  ClearanceYMin = s->ClearanceYMin;
  ClearanceXMax = s->ClearanceXMax;
  ClearanceYMax = s->ClearanceYMax;
  ClearanceStiff = s->ClearanceStiff;
  ClearanceDiss = s->ClearanceDiss;
  // Copying through the setter evaluates the text with the identifiers of this element's model
  // instead of taking over the number from the source.
  SetLMax(s->fLMax);
  FirstBodySC = s->FirstBodySC;
}

void TComboFriction::RefreshNumeric() { nLMax = CamValue(this, fLMax); }

int32_t TComboFriction::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  int32_t count = ReplaceInTexts(oldName, newName,
                                 {&f, &F0, &cStiffness, &cDamping, &ClearanceXMin, &ClearanceXMax, &ClearanceYMin,
                                  &ClearanceYMax, &ClearanceStiff, &ClearanceDiss, &fLMax});
  return count + ScalarForce->ReplaceIdent(oldName, newName);
}

void TComboFriction::Scan(const TScanProc& callback, TScanRecord* data) {
  TBasicElement::Scan(callback, data);
  ScalarForce->Scan(callback, data);
}

void TComboFriction::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  TBasicElement::Verify(errors, kindText, tag);
  if (CamLen(Normal[0]) == 0) AddFinding(errors, kMsgError, kindText, GetResText(240), tag);
  // The second vector is checked only where it is used, for the flat kind or with a clearance.
  if (Flat || ClearancePresented) {
    if (CamLen(Normal[1]) == 0) AddFinding(errors, kMsgError, kindText, GetResText(240), tag);
    // This normalizes the stored vectors themselves, so a check can change the element's numbers.
    // With unit lengths the dot product is the cosine of the angle between them, and the tolerance
    // does not depend on how long the vectors were written: (0, 0, 1) and (0, 1, 0.001) give about
    // 0.001 and are reported.
    Vec3Normalize(Normal[0]);
    Vec3Normalize(Normal[1]);
    if (std::fabs(static_cast<double>(Vec3Dot(Normal[0], Normal[1]))) > 1e-7)
      AddFinding(errors, kMsgError, kindText, GetResText(209), tag);
  }
  // A friction element needs a law, so a missing one is itself an error here.
  if (ScalarForce->Force)
    ScalarForce->Verify(errors, kindText, tag);
  else
    AddFinding(errors, kMsgError, kindText, GetResText(253), tag);
}

void TComboFriction::AddScalarFrc(const std::string& name, TNamedList& list) {
  TBasicElement* law = ScalarForce->Force.get();
  if (!law) return;
  // A law made of a list adds its own entries under the given name; any other law adds the single
  // entry name.force.
  if (TBFrcList* frcList = ScalarForce->ForceList()) {
    frcList->AddScalarFrc(name, list);
    return;
  }
  list.push_back({name + ".force", law, nullptr});
}

// Projects the vector from point 1 to point 2 onto the first normal. The result is signed: with
// normal (0, 0, 1) and points at z = 1 and z = 3 it is 2, and with the points exchanged it is -2.
// It answers -1 without a parent or both bodies, and for the external body unless automatic
// detection is on.
double TComboFriction::CurrentNormalDistance() {
  if (!fParent) return -1;
  TBody* b1 = fParent->GetBody1();
  TBody* b2 = fParent->GetBody2();
  if (!b1 || !b2 || (b2 == ExternalBody.get() && !fParent->GetAutoDetection())) return -1;
  // The parent is refreshed before its numeric attachment points are read below.
  fParent->Refresh();
  const TVector3 p1 = b1->PointToSC0(fParent->nAttachmentPoints[0]);
  TVector3 p2;
  if (!fParent->GetAutoDetection()) {
    p2 = b2->PointToSC0(fParent->nAttachmentPoints[1]);
  } else {
    // both points belong to body 1
    TVector3 written;
    // The three texts of point 2 are evaluated here instead of reading nAttachmentPoints[1]; the
    // result is then taken as coordinates in body 1.
    for (int32_t j = 1; j <= 3; ++j) written(j) = CamValue(this, fParent->GetPointExpression(2, j));
    p2 = b1->PointToSC0(written);
  }
  return static_cast<double>(Vec3Dot(Sub(p2, p1), Normal[0]));
}

// Fills and returns the one arrow this element holds, so a call for end 2 overwrites what a call
// for end 1 returned. The caller has to use or copy the arrow before asking for the other end.
// Null means there is no parent, no body 1, an end other than 1 or 2, or a vector of zero length.
TAVector* TComboFriction::GetNormalImage(int32_t end) {
  if (!fParent || (end != 1 && end != 2)) return nullptr;
  TBody* b1 = fParent->GetBody1();
  const TVector3& e = Normal[static_cast<size_t>(end - 1)];
  if (!b1 || CamLen(e) <= 0) return nullptr;
  TBody* b2 = fParent->GetBody2();
  const bool real2 = b2 && b2 != ExternalBody.get();
  // The vectors are given in the axes of body 2 only if FirstBodySC is off and body 2 is a real
  // body; in all other cases they turn with body 1.
  const TMatrix3& frame = !FirstBodySC && real2 ? b2->Orientation : b1->Orientation;
  TVector3 unit = e;
  Vec3Normalize(unit);
  const TVector3& ro1 = fParent->nAttachmentPoints[0];
  const TVector3& ro2 = fParent->nAttachmentPoints[1];
  TVector3 foot = b1->PointToSC0(ro1);
  if (end == 2 && b2) {
    // point 2 projected onto the normal line through point 1
    TVector3 n1 = Normal[0];
    // A zero first normal stays zero, which makes s zero and leaves the foot at point 1.
    if (CamLen(n1) > 0) Vec3Normalize(n1);
    // The difference must be in the axes of body 1. The plain subtraction holds when both points
    // are given there; with a real body 2 and no automatic detection, point 2 is first taken to
    // the global frame and the difference turned back into body 1.
    TVector3 d = Sub(ro2, ro1);
    if (!fParent->GetAutoDetection() && real2) d = MulT(b1->Orientation, Sub(b2->PointToSC0(ro2), foot));
    // With point 1 at the origin, d = (1, 2, 5) and n1 = (0, 0, 1), s is 5 and the foot lies at
    // (0, 0, 5) in body 1.
    const double s = static_cast<double>(Vec3Dot(n1, d));
    foot = b1->PointToSC0(Add(ro1, Scaled(n1, s)));
  }
  NormalImage->Position = foot;
  NormalImage->Vector = Mul(frame, unit);
  NormalImage->fColor = end == 1 ? 0x0000FF : 0xFF0000;  // red, blue
  return NormalImage.get();
}

// ---------------------------------------------------------------- cam

TCamForce::TCamForce(TQWCustomObject* model, TReadWriteElement* owner) : TBasicElement(model, owner) {
  // The identity fits the default first normal, which lies along x, and a cam angle of zero.
  Mat3Identity(A01Cam);
  Normal = {TVector3{1.0, 0.0, 0.0}, TVector3{0.0, 0.0, 1.0}};
  CamProfile = std::make_unique<TCustomContinuum>();
  NormalImage = NewSharedArrow();
  // Evaluates the default text so that nRadius is set from the start.
  SetRadius(fRadius);
}

// Each end uses its own body, attachment point and normal, and there is no arrow for the external
// body. Both ends share one arrow object, so a second call replaces the contents of the first.
TAVector* TCamForce::GetNormalImage(int32_t end) {
  if (!fParent || (end != 1 && end != 2)) return nullptr;
  TBody* body = end == 1 ? fParent->GetBody1() : fParent->GetBody2();
  if (!body || body == ExternalBody.get()) return nullptr;
  const size_t k = static_cast<size_t>(end - 1);
  TVector3 unit = Normal[k];
  if (CamLen(unit) > 0) Vec3Normalize(unit);
  NormalImage->Position = body->PointToSC0(fParent->nAttachmentPoints[k]);
  NormalImage->Vector = Mul(body->Orientation, unit);
  NormalImage->fColor = end == 1 ? 0x0000FF : 0xFF0000;  // red, blue
  return NormalImage.get();
}

TCamForce::~TCamForce() = default;

std::unique_ptr<TBasicElement> TCamForce::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TCamForce>(model);
}

// Every change of the radius text goes through here to keep nRadius in step with it.
void TCamForce::SetRadius(const std::string& text) {
  fRadius = text;
  nRadius = CamValue(this, fRadius);
}

// Builds A01Cam from two turns: one between the x axis and the first normal, then one about that
// normal by the given angle in degrees. It reads Normal[0] at the time of the call, and a later
// change of the normal does not update the matrix. The normal therefore has to be set before the
// angle.
void TCamForce::SetCamAngle(double degrees) {
  fCamAngle = degrees;
  TVector3 n = Normal[0];
  Vec3Normalize(n);
  const TVector3 x{1.0, 0.0, 0.0};
  TVector3 w = Cross(x, n);
  const double s = CamLen(w);
  Vec3Normalize(w);
  const double c = static_cast<double>(Vec3Dot(x, n));
  // Using both sine and cosine gives the full range from 0 to pi: a normal along y has s = 1 and c
  // = 0, so theta is pi / 2, while a normal along -x has s = 0 and c = -1, so theta is pi.
  const double theta = std::atan2(s, c);
  if (std::fabs(theta) <= 1e-10) {
    Mat3Identity(A01Cam);
  } else {
    // For a normal along -x the cross product is zero and gives no axis. Any axis perpendicular to
    // x serves for the half turn, and y is taken.
    if (s == 0) w = {0.0, 1.0, 0.0};
    Turning(-theta, &w, &A01Cam);
  }
  if (std::fabs(degrees) > 1e-10) {
    TMatrix3 t;
    Turning(-std::numbers::pi * degrees / 180.0, &n, &t);
    // Multiplying from the left applies the turn about the normal after the one that aligns the
    // axes.
    A01Cam = Mul(t, A01Cam);
  }
}

namespace {

// number of profile elements of body 1's image and the frame of one; 0
// without body 1 or image, -1 when the elements cannot be told
int32_t ProfileFrame(TBiLinkElement* parent, int32_t index, TVector3& position, TMatrix3& orientation) {
  TBody* b1 = parent ? parent->GetBody1() : nullptr;
  TCustomGraphicObject* go = b1 ? b1->BodyImage() : nullptr;
  if (!go) return 0;
  return CallService(model::Services().ProfileElementFrame, int32_t{-1}, *go, index, position, orientation);
}

}  // namespace

// Also corrects the stored index: one at or beyond the number of elements becomes -1, so with
// three elements index 3 is dropped and 2 is kept. A count of 0 drops any index, but a count of -1
// keeps it, because then nothing is known about the range.
int32_t TCamForce::GetProfileIndex() {
  if (ProfileIndex < 0) return -1;
  TVector3 p;
  TMatrix3 o;
  const int32_t n = ProfileFrame(fParent, ProfileIndex, p, o);
  if (n >= 0 && ProfileIndex >= n) ProfileIndex = -1;
  return ProfileIndex;
}

// Gives the frame of the cam profile, in body 1 or, if global is set, in the global frame. It
// starts from attachment point 1 and A01Cam. Without a parent the result is the origin and the
// identity.
void TCamForce::ProfilePosition(TVector3& position, TMatrix3& orientation, bool global) {
  position = {0.0, 0.0, 0.0};
  Mat3Identity(orientation);
  if (!fParent) return;
  position = fParent->nAttachmentPoints[0];
  orientation = A01Cam;
  if (CamProfileFromBodyGo && ProfileIndex >= 0) {
    TVector3 p;
    TMatrix3 o;
    // The element's frame is taken only if the index lies within the count: index 2 needs at least
    // three. Counts of 0 and -1 fail the test as well, and the attachment point frame stays in
    // use.
    if (ProfileFrame(fParent, ProfileIndex, p, o) > ProfileIndex) {
      position = p;
      orientation = o;
    }
  }
  TBody* b1 = fParent->GetBody1();
  if (global && b1) {
    // The current placement of body 1 is used here, so the global frame follows the body as it
    // moves.
    orientation = Mul(b1->Orientation, orientation);
    position = Add(b1->Position, Mul(b1->Orientation, position));
  }
}

bool TCamForce::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (ReadNumberKey(Normal, kCamKeys, name, value, errorCode)) return true;
  auto expression = [&](std::string& target) { SetExpressionParameter(fElOwner, value, errorCode, target, true); };
  if (name == "contact") {
    // An unknown word leaves the contact kind as it was, and the statement still counts as read.
    const std::string w = LowerCase(Trim(value));
    for (int32_t k = 0; k < 3; ++k)
      if (w == kPistonWords[k]) fPistonType = static_cast<TPistonType>(k);
  } else if (name == "rolling") {
    RollingType = value == "true";
  } else if (name == "angle") {
    // The angle is combined with the first normal at once, so the keys "e1x" to "e1z" must have
    // been read before it.
    SetCamAngle(StrToFloatValue(value, errorCode));
  } else if (name == "rroller") {
    std::string text;
    expression(text);
    SetRadius(text);
  } else if (name == "ffr") expression(f);
  else if (name == "ffr0") expression(F0);
  else if (name == "cdiss") expression(cDamping);
  else if (name == "cstiff") expression(cStiffness);
  else if (name == "unilateral") Unilateral = IsTrue(value);
  else if (name == "gofrombody") CamProfileFromBodyGo = IsTrue(value);
  else if (name == "profileindex") SetProfileIndex(StrToIntValue(value, errorCode));
  else if (name == "profile") ReadCurveValue(*CamProfile, value, errorCode);
  else return false;
  return true;
}

void TCamForce::Save(std::vector<std::string>& lines) {
  TBasicElement::Save(lines);
  lines.push_back("    ");
  WriteStringParam(lines, kPistonWords[fPistonType], "contact");
  // Rolling is saved only for the plane contact and only when set.
  if (fPistonType == pistonPlane && RollingType) WriteStringParam(lines, "true", "rolling");
  // The normals are written ahead of "angle" so that reading the block back builds A01Cam from the
  // right vector.
  for (int32_t k = 0; k < 6; ++k) WriteFloatParam(lines, kCamKeys[k], Normal[static_cast<size_t>(k / 3)](k % 3 + 1));
  lines.push_back("    ");
  WriteStringParam(lines, fRadius, "rroller");
  WriteStringParam(lines, f, "ffr");
  WriteStringParam(lines, F0, "ffr0");
  WriteStringParam(lines, cStiffness, "cstiff");
  WriteStringParam(lines, cDamping, "cdiss");
  WriteFloatParam(lines, "angle", fCamAngle);
  WriteStringParam(lines, TrueFalse(Unilateral), "unilateral");
  if (CamProfileFromBodyGo) {
    WriteStringParam(lines, "true", "gofrombody");
    // Asking through GetProfileIndex drops an index beyond the body's elements, so saving may
    // write -1 and change the stored index too.
    WriteIntParam(lines, GetProfileIndex(), "profileindex");
  } else {
    WriteStringParam(lines, "false", "gofrombody");
  }
  // An empty profile gets no statement.
  if (CamProfile->Count() > 0) SaveCurveStatement(lines, "profile", *CamProfile);
}

void TCamForce::ElAssign(TBasicElement* source, bool copyHandle) {
  TBasicElement::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TCamForce*>(source);
  if (!s || s == this) return;
  Assign(*CamProfile, *s->CamProfile);
  // The normal must be copied before SetCamAngle is called below, since A01Cam is rebuilt from it
  // and not copied.
  Normal = s->Normal;
  fPistonType = s->fPistonType;
  f = s->f;
  F0 = s->F0;
  cStiffness = s->cStiffness;
  cDamping = s->cDamping;
  SetRadius(s->fRadius);
  Unilateral = s->Unilateral;
  SetCamAngle(s->fCamAngle);
  CamProfileFromBodyGo = s->CamProfileFromBodyGo;
  ProfileIndex = s->ProfileIndex;
  RollingType = s->RollingType;
}

int32_t TCamForce::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  return ReplaceInTexts(oldName, newName, {&f, &F0, &cStiffness, &cDamping, &fRadius});
}

void TCamForce::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  TBasicElement::Verify(errors, kindText, tag);
  // The second normal is needed only by the plane contact.
  if (fPistonType == pistonPlane && CamLen(Normal[1]) == 0) AddFinding(errors, kMsgError, kindText, GetResText(240), tag);
  if (CamProfileFromBodyGo) {
    // With the profile taken from the body, a valid element index is all that is asked. An index
    // whose range cannot be told passes, because GetProfileIndex leaves it unchanged.
    if (GetProfileIndex() < 0) AddFinding(errors, kMsgError, kindText, GetResText(211), tag);
  } else {
    // The element's own profile is placed by the first normal, so that vector must not be zero and
    // the curve itself has to be proper.
    if (CamLen(Normal[0]) == 0) AddFinding(errors, kMsgError, kindText, GetResText(240), tag);
    if (!CamProfile->Proper()) AddFinding(errors, kMsgError, kindText, GetResText(211), tag);
  }
}

}  // namespace qw

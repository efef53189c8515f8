// Gear pair, chain drive and rack and pinion: their texts, the pitch radii
// and mesh directions from the body positions, and the chain strands.
#include <algorithm>
#include <cmath>

#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/bodies/body.h"
#include "model/expression_checks.h"
#include "model/formula_lists.h"
#include "model/forces/sfrc_data.h"
#include "model/forces/scalar_force_util.h"
#include "model/identifiers.h"
#include "model/model_core.h"
#include "model/services.h"
#include "model/two_body_element.h"
#include "modeltext/statement_values.h"

namespace qw {

using namespace v3;

namespace {

// Keeps the parameters of three force kinds that act between two bodies, reads and writes them as
// model text, and derives radii and directions from where the bodies stand. Quantities are held as
// expression texts and evaluated against the owner's identifiers when needed. For a gear pair,
// MeshFrame gives points and axes in the global frame, MeshDirections finds the directions to the
// mesh, and ComputeRadii and InitMeshGeometry build on both. nGearRatio is shared between them:
// RefreshNumeric stores the written ratio, ComputeRadii turns it into radius 2 over radius 1, and
// InitMeshGeometry expects that form. The chain drive reuses the gear pair's fields with another
// meaning.
constexpr int32_t kRed = 0x0000FF, kNavy = 0x800000;  // colours as 0xBBGGRR

// axis[end] of the body of that end, drawn at its attachment point
TAVector* ShowAxis(TBiLinkElement* parent, int32_t end, const std::array<TVector3, 2>& axis, int32_t colour,
                   TAVector& image) {
  // Ends are numbered from 1, while the arrays behind them start at 0, hence the end - 1 below.
  if (!parent || (end != 1 && end != 2)) return nullptr;
  TBody* body = end == 1 ? parent->GetBody1() : parent->GetBody2();
  if (!body || body == ExternalBody.get()) return nullptr;
  // The caller's single arrow is refilled on each call, so a pointer obtained for end 1 shows end
  // 2 after the next call.
  image.Position = body->PointToSC0(parent->nAttachmentPoints[static_cast<size_t>(end - 1)]);
  image.Vector = Mul(body->Orientation, axis[static_cast<size_t>(end - 1)]);
  image.fColor = colour;
  return &image;
}

const char* const kVectorKeys[6] = {"e1x", "e1y", "e1z", "e2x", "e2y", "e2z"};

// the unit vector, or zero for a zero or non-finite vector
TVector3 GearUnit(const TVector3& v) {
  TVector3 r;
  Vec3Normalized(v, r);
  return r;
}
double GearLen(const TVector3& v) { return static_cast<double>(Vec3Length(v)); }
double GearDot(const TVector3& a, const TVector3& b) { return static_cast<double>(Vec3Dot(a, b)); }

// Evaluates the text anew on each call, so a changed identifier takes effect at once. Without an
// owning model the expression is evaluated with no identifier list.
double GearValue(TBasicElement* e, const std::string& text) {
  TQWCustomObject* m = e->fElOwner;
  return EvalExpression(m ? m->IdentifierList.get() : nullptr, text);
}

bool ReadVectorKey(std::array<TVector3, 2>& vectors, const std::string& name, const std::string& value,
                   int32_t& errorCode) {
  for (int32_t k = 0; k < 6; ++k)
    if (name == kVectorKeys[k]) {
      // k / 3 picks the vector and k % 3 + 1 its one-based component: "e2y" has k = 4, which gives
      // vector 1 (the second) and component 2.
      vectors[static_cast<size_t>(k / 3)](k % 3 + 1) = StrToFloatValue(value, errorCode);
      return true;
    }
  return false;
}

void SaveVectors(std::vector<std::string>& lines, const std::array<TVector3, 2>& vectors) {
  lines.push_back("    ");
  for (int32_t k = 0; k < 6; ++k) WriteFloatParam(lines, kVectorKeys[k], vectors[static_cast<size_t>(k / 3)](k % 3 + 1));
}

}  // namespace

// ---------------------------------------------------------------- gear pair

TGearingFRC::TGearingFRC(TQWCustomObject* model, TReadWriteElement* owner) : TBasicElement(model, owner) {
  Mat3Identity(Ac10);
  Mat3Identity(Ac20);
  // Both axes start along the body's x axis, so an element without vector keys in its text still
  // has usable axes.
  Vectors = {TVector3{1.0, 0.0, 0.0}, TVector3{1.0, 0.0, 0.0}};
  NormalImage = NewSharedArrow();
}

TGearingFRC::~TGearingFRC() = default;

// Makes a new arrow with its own image for each element; the returned pointer owns it.
std::unique_ptr<TAVector> NewSharedArrow() {
  auto v = std::make_unique<TAVector>();
  v->GO = CallService(model::Services().ArrowImage, static_cast<TCustomGraphicObject*>(nullptr));
  v->Visible = true;
  return v;
}

TAVector* TGearingFRC::GetNormalImage(int32_t end) {
  return ShowAxis(fParent, end, Vectors, kRed, *NormalImage);  // both ends red
}

std::unique_ptr<TBasicElement> TGearingFRC::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TGearingFRC>(model);
}

bool TGearingFRC::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (ReadVectorKey(Vectors, name, value, errorCode)) return true;
  // A new expression parameter also needs its place in SaveGearLines, ElAssign and ReplaceIdent.
  // Otherwise it is lost on saving or copying, or keeps the old name when an identifier is
  // renamed.
  auto expression = [&](std::string& target) { SetExpressionParameter(fElOwner, value, errorCode, target, true); };
  if (name == "ic_index1" || name == "ic_index2") {
    GearComponentIndex[name == "ic_index1" ? 0 : 1] = StrToIntValue(value, errorCode);
    return true;
  }
  // "clearence" is accepted as a second spelling, while saving writes "clearance". For "gearing"
  // any value except "internal", in whatever case, means external.
  if (name == "gearratio") expression(GearRatio);
  else if (name == "clearance" || name == "clearence") expression(Clearance);
  else if (name == "cdiss") expression(cDamping);
  else if (name == "cstiff") expression(cStiffness);
  else if (name == "gearangle") expression(GearAngle);
  else if (name == "frictionangle") expression(FrictionAngle);
  else if (name == "gearing") ExternalGearing = LowerCase(Trim(value)) != "internal";
  else return false;
  return true;
}

// Separate from Save so that the chain drive can write the same lines and then add its own.
void TGearingFRC::SaveGearLines(std::vector<std::string>& lines) {
  TBasicElement::Save(lines);
  SaveVectors(lines, Vectors);
  lines.push_back("    ");
  WriteStringParam(lines, GearRatio, "gearratio");
  WriteStringParam(lines, Clearance, "clearance");
  WriteStringParam(lines, cStiffness, "cstiff");
  WriteStringParam(lines, cDamping, "cdiss");
  WriteStringParam(lines, GearAngle, "gearangle");
  WriteStringParam(lines, FrictionAngle, "frictionangle");
  // Indexes of 0 and external gearing are left out of the text, so a reader keeps whatever the
  // constructor set for them.
  if (GearComponentIndex[0] > 0) lines.push_back("  ic_index1=" + std::to_string(GearComponentIndex[0]) + ";");
  if (GearComponentIndex[1] > 0) lines.push_back("  ic_index2=" + std::to_string(GearComponentIndex[1]) + ";");
  if (!ExternalGearing) WriteStringParam(lines, "internal", "gearing");
}

void TGearingFRC::Save(std::vector<std::string>& lines) { SaveGearLines(lines); }

void TGearingFRC::ElAssign(TBasicElement* source, bool copyHandle) {
  TBasicElement::ElAssign(source, copyHandle);
  // The cast also accepts a chain drive as source, because that type derives from this one. For
  // other types only the base part is copied.
  auto* s = dynamic_cast<TGearingFRC*>(source);
  if (!s || s == this) return;
  Vectors = s->Vectors;
  GearRatio = s->GearRatio;
  Clearance = s->Clearance;
  cStiffness = s->cStiffness;
  cDamping = s->cDamping;
  FrictionAngle = s->FrictionAngle;
  GearAngle = s->GearAngle;
  ExternalGearing = s->ExternalGearing;
}

// Stores the ratio as written. For parallel axes ComputeRadii later puts the reciprocal here.
void TGearingFRC::RefreshNumeric() { nGearRatio = GearValue(this, GearRatio); }

int32_t TGearingFRC::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  return ReplaceInTexts(oldName, newName, {&GearRatio, &Clearance, &cStiffness, &cDamping, &FrictionAngle, &GearAngle});
}

void TGearingFRC::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  // Only an exactly zero axis is reported; its length does not matter, since directions are
  // normalized where they are used.
  if (GearLen(Vectors[0]) == 0 || GearLen(Vectors[1]) == 0) AddFinding(errors, kMsgError, kindText, GetResText(237), tag);
  if (Trim(GearRatio).empty() || GearValue(this, GearRatio) == 0)
    AddFinding(errors, kMsgError, kindText, GetResText(238), tag);
}

// Gives the attachment points and gear axes in the global frame, together with both body
// orientations. It returns false without a parent or either body, and the outputs are then left
// unset.
bool TGearingFRC::MeshFrame(TVector3& p1, TVector3& p2, TVector3& e1, TVector3& e2, TMatrix3& a1, TMatrix3& a2) {
  if (!fParent) return false;
  TBody* b1 = fParent->GetBody1();
  TBody* b2 = fParent->GetBody2();
  if (!b1 || !b2) return false;
  a1 = b1->Orientation;
  a2 = b2->Orientation;
  p1 = Add(b1->Position, Mul(a1, fParent->nAttachmentPoints[0]));
  p2 = Add(b2->Position, Mul(a2, fParent->nAttachmentPoints[1]));
  e1 = Mul(a1, Vectors[0]);
  e2 = Mul(a2, Vectors[1]);
  return true;
}

namespace {
// steps 1 and 2 of the mesh geometry: the directions from each centre
// towards the mesh point and the signed distances along them
struct TMeshDirections {
  TVector3 m, u1, u2;
  double c1 = 0, c2 = 0;
};
// m is perpendicular to the centre line d and to axis 1; u1 and u2 are perpendicular to m and to
// their own axis. With d = (0,3,0) and both axes (1,0,0), m = (0,0,-1), u1 = (0,1,0), u2 =
// (0,-1,0), c1 = 3 and c2 = -3. If d is zero or runs along axis 1, m is zero and so are the other
// directions and distances.
TMeshDirections MeshDirections(const TVector3& d, const TVector3& e1, const TVector3& e2) {
  TMeshDirections r;
  r.m = GearUnit(Cross(d, e1));
  r.u1 = GearUnit(Cross(e1, r.m));
  r.u2 = GearUnit(Cross(r.m, e2));
  r.c1 = GearDot(r.u1, d);
  // After the two sign checks c1 >= 0 and c2 <= 0, so u1 points towards gear 2 and u2 back towards
  // gear 1, whichever way the axes were entered.
  if (r.c1 < 0) {
    r.c1 = -r.c1;
    Vec3Negate(r.u1);
  }
  r.c2 = GearDot(r.u2, d);
  if (r.c2 > 0) {
    r.c2 = -r.c2;
    Vec3Negate(r.u2);
  }
  return r;
}
}  // namespace

// Finds both pitch radii from the centre distance and the ratio, and updates ConeGearing and
// nGearRatio on the way.
void TGearingFRC::ComputeRadii() {
  // Cleared first, so that each early return leaves zero radii, which Complete rejects.
  Radii = {0.0, 0.0};
  TVector3 p1, p2, e1, e2;
  TMatrix3 a1, a2;
  if (!MeshFrame(p1, p2, e1, e2, a1, a2)) return;
  ConeGearing = GearLen(Cross(e2, e1)) > 1e-5;
  double ratio = nGearRatio;
  if (!ConeGearing) {
    // Opposed axes count as parallel; only the local copy is turned, not the stored vector.
    if (GearDot(e1, e2) < 0) Vec3Negate(e2);
    // The text is evaluated again instead of reading nGearRatio, which may already hold the
    // reciprocal from an earlier call; inverting that would undo it.
    const double v = std::fabs(GearValue(this, GearRatio));
    if (v == 0) {
      nGearRatio = 0;
      return;
    }
    ratio = 1.0 / v;
    nGearRatio = ratio;
  }
  const TVector3 d = Sub(p2, p1);
  const TMeshDirections md = MeshDirections(d, e1, e2);
  if (ConeGearing) {
    // For crossed axes the ratio follows from the geometry and replaces the written one. With d =
    // (4,3,0), axis 1 along x and axis 2 along y, l1 = 4 and l2 = 3, so the ratio is 4/3 and the
    // radii below come out as 3 and 4.
    const double l1 = GearLen(Cross(md.u1, d)), l2 = GearLen(Cross(md.u2, d));
    if (l2 > 0 && l1 > 0) nGearRatio = l1 / l2;
    ratio = nGearRatio;
  }
  const double dd = GearLen(d);
  double r1 = 0;
  if (ExternalGearing || ConeGearing) {
    // With parallel axes and d square to them this is r1 = dd / (1 + ratio). A written ratio of
    // 0.5 and a distance of 3 give ratio 2, q = 9, r1 = 1 and r2 = 2, which add up to the
    // distance.
    const double q = md.c1 - md.c2 * ratio;
    r1 = q == 0 ? 0 : dd * dd / q;
  } else if (ratio > 1) {
    // For internal gearing the radii differ by the centre distance: ratio 2 and distance 3 give r1
    // = 3 and r2 = 6. A ratio of exactly 1 has no solution and leaves r1 at 0.
    r1 = dd / (ratio - 1);  // gear 2 is the ring
  } else if (ratio < 1) {
    r1 = dd / (1 - ratio);  // gear 1 is the ring
  }
  Radii = {r1, r1 * ratio};
}

// Prepares the start state of the mesh: the normal, the radii, zero angles and the direction to
// the mesh point in each body's frame. Call ComputeRadii first, because nGearRatio is read here as
// radius 2 over radius 1. A missing body is not a failure: the result is still true and the fields
// stay unchanged.
bool TGearingFRC::InitMeshGeometry() {
  TVector3 p1, p2, e1, e2;
  TMatrix3 a1, a2;
  if (!MeshFrame(p1, p2, e1, e2, a1, a2)) return true;
  Ac20 = a2;
  Plane = GearLen(Cross(e1, e2)) < 1e-6;
  const TVector3 d = Sub(p2, p1);
  TMeshDirections md = MeshDirections(d, e1, e2);
  Normal = md.m;
  ConeGearing = GearLen(Cross(e2, e1)) > 1e-5;
  const double ratio = nGearRatio;
  const double dd = GearLen(d);
  double r1 = Radii[0];
  if (!ExternalGearing && !ConeGearing) {
    if (ratio > 1) {
      // In internal gearing the mesh point lies beyond the smaller gear as seen from the ring's
      // centre. The smaller gear's direction is turned, so that u1 and u2 point the same way.
      Vec3Negate(md.u1);
      r1 = dd / (ratio - 1);
    } else {
      Vec3Negate(md.u2);
      if (ratio < 1) r1 = dd / (1 - ratio);
    }
  } else {
    r1 = dd * dd / (md.c1 - md.c2 * ratio);
  }
  Radii = {r1, r1 * ratio};
  alpha10 = 0;
  alpha20 = 0;
  // Turned back into the body frames, the directions stay valid as start values when the bodies
  // move.
  ro1c = MulT(a1, md.u1);
  ro2c = MulT(a2, md.u2);
  return true;
}

// Tests whether the pair can be computed. It has side effects: ComputeRadii overwrites Radii,
// nGearRatio and ConeGearing.
bool TGearingFRC::Complete() {
  ComputeRadii();
  // An internal pair with equal gears would need a zero centre distance.
  if (!ExternalGearing && nGearRatio == 1 && !ConeGearing) return false;
  return GearLen(Vectors[0]) > 0 && GearLen(Vectors[1]) > 0 && nGearRatio > 0 && Radii[0] > 0 && Radii[1] > 0;
}

// ---------------------------------------------------------------- chain drive

TChainGearFrc::TChainGearFrc(TQWCustomObject* model, TReadWriteElement* owner) : TGearingFRC(model, owner) {
  // Here the two inherited texts hold the sprocket radii: RefreshNumeric evaluates GearRatio as
  // radius 1 and Clearance as radius 2.
  GearRatio = "0.2";
  Clearance = "0.1";
  ExternalGearing = true;
  Visible = true;
}

std::unique_ptr<TBasicElement> TChainGearFrc::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TChainGearFrc>(model);
}

bool TChainGearFrc::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (name == "visible") {
    Visible = value == "true";
    return true;
  }
  return TGearingFRC::ReadParameter(name, value, errorCode);
}

void TChainGearFrc::Save(std::vector<std::string>& lines) {
  SaveGearLines(lines);
  if (!Visible) lines.push_back("  visible=false;");
}

void TChainGearFrc::ElAssign(TBasicElement* source, bool copyHandle) {
  TGearingFRC::ElAssign(source, copyHandle);
  if (auto* s = dynamic_cast<TChainGearFrc*>(source)) Visible = s->Visible;
}

bool TChainGearFrc::Complete() {
  // the test of the gear pair, without losing the sprocket radii
  const std::array<double, 2> radii = Radii;
  // The base test reads the radius text as a ratio and overwrites both values, so they are put
  // back afterwards. ConeGearing keeps the result of the test.
  const double ratio = nGearRatio;
  const bool complete = TGearingFRC::Complete();
  Radii = radii;
  nGearRatio = ratio;
  return complete;
}

// Evaluates the sprocket radii and finds the directions of the two straight strands. Without a
// parent only the numbers are refreshed and the directions stay as they were.
void TChainGearFrc::RefreshNumeric() {
  TGearingFRC::RefreshNumeric();
  Radii = {GearValue(this, GearRatio), GearValue(this, Clearance)};
  Alpha = 0;
  if (!fParent) return;
  TBody* b1 = fParent->GetBody1();
  TBody* b2 = fParent->GetBody2();
  if (b1 && b2) {
    // Points from sprocket 2 to sprocket 1. The length is taken before the vector is normalized,
    // since the lean angle needs it.
    LocalEX = Sub(b1->Position, b2->Position);
    LocalEY = Mul(b1->Orientation, Vectors[0]);
    r12 = GearLen(LocalEX);
    LocalEX = GearUnit(LocalEX);
    LocalEZ = GearUnit(Cross(LocalEX, LocalEY));
    // a radius difference above the centre distance leans the strands by a right angle, not NaN
    if (r12 > 0) Alpha = std::asin(std::clamp((Radii[0] - Radii[1]) / r12, -1.0, 1.0));
  }
  const double c = std::cos(Alpha), s = std::sin(Alpha);
  // The strands lean by Alpha to either side of the centre line. Radii 0.2 and 0.1 at a distance
  // of 0.5 give sin(Alpha) = 0.2, so eF1 is about 0.98 LocalEX + 0.2 LocalEZ and eF2 has the minus
  // sign.
  eF1 = Add(Scaled(LocalEX, c), Scaled(LocalEZ, s));
  eF2 = Sub(Scaled(LocalEX, c), Scaled(LocalEZ, s));
}

// ---------------------------------------------------------------- rack and pinion

TRackPinionForce::TRackPinionForce(TQWCustomObject* model, TReadWriteElement* owner) : TBasicElement(model, owner) {
  Vectors = {TVector3{1.0, 0.0, 0.0}, TVector3{1.0, 0.0, 0.0}};
  NormalImage = NewSharedArrow();
}

TRackPinionForce::~TRackPinionForce() = default;

TAVector* TRackPinionForce::GetNormalImage(int32_t end) {
  // The two colours tell the ends apart, although both use the same arrow object.
  return ShowAxis(fParent, end, Vectors, end == 1 ? kRed : kNavy, *NormalImage);
}

std::unique_ptr<TBasicElement> TRackPinionForce::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TRackPinionForce>(model);
}

double TRackPinionForce::PinionRadiusValue() { return GearValue(this, PinionRadius); }

bool TRackPinionForce::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (ReadVectorKey(Vectors, name, value, errorCode)) return true;
  // As with the gear pair, an expression added here also belongs in Save, ElAssign and
  // ReplaceIdent.
  auto expression = [&](std::string& target) { SetExpressionParameter(fElOwner, value, errorCode, target, true); };
  if (name == "pinionradius") expression(PinionRadius);
  else if (name == "clearance") expression(Clearance);
  else if (name == "cdiss") expression(cDamping);
  else if (name == "cstiff") expression(cStiffness);
  else if (name == "gearangle") expression(GearAngle);
  else if (name == "frictionangle") expression(FrictionAngle);
  else if (name == "sectorangle1") expression(SectorAngle1);
  else if (name == "sectorangle2") expression(SectorAngle2);
  else return false;
  return true;
}

void TRackPinionForce::Save(std::vector<std::string>& lines) {
  TBasicElement::Save(lines);
  SaveVectors(lines, Vectors);
  lines.push_back("    ");
  WriteStringParam(lines, PinionRadius, "pinionradius");
  WriteStringParam(lines, Clearance, "clearance");
  WriteStringParam(lines, cStiffness, "cstiff");
  WriteStringParam(lines, cDamping, "cdiss");
  WriteStringParam(lines, GearAngle, "gearangle");
  WriteStringParam(lines, FrictionAngle, "frictionangle");
  WriteStringParam(lines, SectorAngle1, "sectorangle1");
  WriteStringParam(lines, SectorAngle2, "sectorangle2");
}

void TRackPinionForce::ElAssign(TBasicElement* source, bool copyHandle) {
  TBasicElement::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TRackPinionForce*>(source);
  if (!s || s == this) return;
  Vectors = s->Vectors;
  PinionRadius = s->PinionRadius;
  Clearance = s->Clearance;
  cStiffness = s->cStiffness;
  cDamping = s->cDamping;
  FrictionAngle = s->FrictionAngle;
  GearAngle = s->GearAngle;
  SectorAngle1 = s->SectorAngle1;
  SectorAngle2 = s->SectorAngle2;
}

int32_t TRackPinionForce::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  return ReplaceInTexts(oldName, newName,
                        {&PinionRadius, &Clearance, &cStiffness, &cDamping, &FrictionAngle, &GearAngle, &SectorAngle1,
                         &SectorAngle2});
}

}  // namespace qw

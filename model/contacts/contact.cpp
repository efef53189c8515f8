// The contact element: kind, bodies, data object, model text and checks.
#include "model/contacts/contact.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/bodies/body.h"
#include "model/curves/curve.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "modeltext/statement_values.h"

namespace qw {

namespace {

// The kind table is read both ways: ContactKindKeyword goes from kind to keyword when saving,
// ReadParameter from keyword to kind when reading. A kind needs an entry here and a case in
// CreateContactData; with only one of them it could be made but not written or read by keyword, or
// the reverse.
struct TKindEntry {
  int32_t Kind;
  const char* Keyword;
};
// in the order the reader compares them
constexpr TKindEntry kKinds[] = {
    {ckPlanePoint, "plane_point"}, {ckPlaneSphere, "plane_sphere"}, {ckPlaneCircle, "plane_circle"},
    {ckSphereSphere, "sphere_sphere"}, {ckZSphere, "z_sphere"},     {ckZPoints, "z_points"},
    {ckPointCurve, "point_curve"},   {ckCylinderCircle, "cylinder_circle"}, {ckZCircle, "z_circle"},
    {ckPointSphere, "point_sphere"}, {ckPointCylinder, "point_cylinder"},
};

// A double quote inside the name becomes a single one, so that it cannot end the quoted text
// early: a"b is written as "a'b".
std::string QuotedName(const std::string& name) {
  std::string r = name;
  std::replace(r.begin(), r.end(), '"', '\'');
  return "\"" + r + "\"";
}

// a number in general format with that many significant digits and an
// exponent of at least three digits
std::string GeneralWithExponent(double v, int32_t digits) {
  // A text without an exponent is returned as it is. Otherwise the sign is always written and the
  // exponent padded, so 2.5E7 becomes 2.5E+007.
  std::string s = FloatToStrGeneral(v, digits);
  const size_t e = s.find_first_of("eE");
  if (e == std::string::npos) return s;
  std::string mantissa = s.substr(0, e);
  std::string exponent = s.substr(e + 1);
  std::string sign = "+";
  if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
    sign = exponent.substr(0, 1);
    exponent.erase(0, 1);
  }
  while (exponent.size() > 1 && exponent[0] == '0') exponent.erase(0, 1);
  while (exponent.size() < 3) exponent = "0" + exponent;
  return mantissa + "E" + sign + exponent;
}

}  // namespace

// "notype" is not in kKinds, so reading it back matches no entry and leaves the kind as it was. A
// kind that is not in the table gives an empty text.
std::string ContactKindKeyword(int32_t kind) {
  if (kind == ckNoType) return "notype";
  for (const TKindEntry& e : kKinds)
    if (e.Kind == kind) return e.Keyword;
  return "";
}

// The caller owns the object. Null comes back for ckNoType and for any kind without a case, and
// the methods of TContFrc therefore test CFrcData before using it.
std::unique_ptr<TBasicContact> CreateContactData(int32_t kind, TQWCustomObject* model) {
  switch (kind) {
    case ckPlanePoint: return std::make_unique<TContPlanePoint>(model);
    case ckPlaneSphere: return std::make_unique<TContPlaneSphere>(model);
    case ckPlaneCircle: return std::make_unique<TContPlaneCircle>(model);
    case ckSphereSphere: return std::make_unique<TContSphereSphere>(model);
    case ckZPoints: return std::make_unique<TContZPoints>(model);
    case ckZSphere: return std::make_unique<TContZSphere>(model);
    case ckZCircle: return std::make_unique<TContZCircle>(model);
    case ckPointCurve: return std::make_unique<TContPointCurve>(model);
    case ckCylinderCircle: return std::make_unique<TContCylinderCircle>(model);
    case ckPointSphere: return std::make_unique<TContPointSphere>(model);
    case ckPointCylinder: return std::make_unique<TContPointCylinder>(model);
    default: return nullptr;
  }
}

TContFrc::TContFrc(TQWCustomObject* model, TReadWriteElement* owner) : TBiLinkElement(model, owner) {
  fElementType = ckNoType;
  CanCopy = true;
  BasicElementType = etCFrc;
}

TContFrc::~TContFrc() = default;

std::unique_ptr<TBasicElement> TContFrc::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TContFrc>(model);
}

void TContFrc::SetElementType(int32_t kind) {
  // Setting the same kind again keeps the data object and its values. A real change replaces the
  // object, and what the old one held is lost.
  if (kind == fElementType) return;
  TBiLinkElement::SetElementType(kind);
  CFrcData = CreateContactData(kind, fElOwner);
  if (!CFrcData) return;
  // The new object starts without this contact's name and links, so they are handed over here;
  // later changes of the name or model reach it through SetName and SetElOwner.
  CFrcData->SetName(GetName());
  CFrcData->SetBasicOwner(this);
  CFrcData->SetParent(this);
}

void TContFrc::CurveDeleted(TBasicElement* curve) {
  if (!curve) return;
  // The data object only points to the curve, so the pointer is cleared before it can be used
  // after the curve is gone.
  if (auto* c = dynamic_cast<TContPointCurve*>(CFrcData.get()); c && c->Curve == curve) c->Curve = nullptr;
  if (auto* c = dynamic_cast<TContCylinderCircle*>(CFrcData.get()); c && c->AxisCurve == curve) c->AxisCurve = nullptr;
}

void TContFrc::GODeleted(int32_t index) {
  TZSurface* surface = nullptr;
  if (auto* z = dynamic_cast<TZContact*>(CFrcData.get())) surface = &z->Surface;
  if (auto* z = dynamic_cast<TContZPoints*>(CFrcData.get())) surface = &z->Surface;
  if (!surface || surface->fPolyGOIndex < 0) return;
  // The surface refers to its graphic object by index. After a deletion the later ones move down
  // by one: with index 5 stored, deleting 2 leaves 4, deleting 5 leaves -1 (none), and deleting 7
  // changes nothing.
  if (surface->fPolyGOIndex == index) surface->fPolyGOIndex = -1;
  else if (surface->fPolyGOIndex > index) --surface->fPolyGOIndex;
}

int32_t TContFrc::ReadClassParameters(TReadUtil& reader, std::string& command) {
  const int32_t k = TBiLinkElement::ReadClassParameters(reader, command);
  // This waits until the base reader has gone through the statements, since the calculation works
  // on the values they set.
  if (auto* points = dynamic_cast<TContPlanePoint*>(CFrcData.get()); points && points->CloseContact())
    points->CalcCloseContact();
  if (!ReverseBodySequence) {
    // a text from before the flag: the bodies are stored the other way round
    TBody* b1 = GetBody1();
    // Both bodies are fetched before either is set; otherwise the second assignment would read the
    // one just overwritten.
    TBody* b2 = GetBody2();
    SetBody1(b2);
    SetBody2(b1);
  }
  return k;
}

bool TContFrc::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  // a body the model does not have is refused: the statement names it
  if (name == "bd1" || name == "bd2" || name == "bodyref1" || name == "bodyref2") {
    std::string body;
    UnquoteValue(value, body);
    auto* model = dynamic_cast<TQWMBSObject*>(fElOwner);
    if (model && !body.empty() && LowerCase(body) != "none" && !model->GetBodyByName(body)) {
      // True means that the name was recognised; the failure itself is told by errorCode. An empty
      // name and "none" in any letter case pass this check, as does every name when the owner is
      // not a TQWMBSObject.
      errorCode = 1;
      return true;
    }
  }
  if (TBiLinkElement::ReadParameter(name, value, errorCode)) return true;
  if (name == "type") {
    const std::string v = LowerCase(Trim(value));
    for (const TKindEntry& e : kKinds) {
      if (v != e.Keyword) continue;
      // This makes the data object that takes the later statements, so the type has to come before
      // the parameters of the kind.
      SetElementType(e.Kind);
      // a normal the text does not give stays zero and is reported
      if (auto* c = dynamic_cast<TContPlaneCircle*>(CFrcData.get()); c && e.Kind == ckPlaneCircle) {
        c->SetPlaneNormal({0.0, 0.0, 0.0});
        c->SetCircleNormal({0.0, 0.0, 0.0});
      } else if (auto* p = dynamic_cast<TPlaneContact*>(CFrcData.get());
                 p && (e.Kind == ckPlanePoint || e.Kind == ckPlaneSphere)) {
        p->SetPlaneNormal({0.0, 0.0, 0.0});
      } else if (auto* z = dynamic_cast<TContZCircle*>(CFrcData.get()); z && e.Kind == ckZCircle) {
        z->SetCircleNormal({0.0, 0.0, 0.0});
      }
      break;
    }
    return true;
  }
  if (name == "reverse") {
    if (LowerCase(Trim(value)) == "true") ReverseBodySequence = true;
    return true;
  }
  // Names not handled above belong to the kind. Without a data object the result is false, so the
  // name counts as unknown.
  return CFrcData && CFrcData->ReadParameter(name, value, errorCode);
}

void TContFrc::Save(std::vector<std::string>& lines) {
  std::string line;
  if (!ComSaveType) line = "  with cfrc; name=" + QuotedName(GetName()) + ";";
  // The type goes out ahead of the data object's lines because reading needs it first to make that
  // object.
  line += " type=" + ContactKindKeyword(fElementType) + "; ";
  line += BodyStatements(*this);
  // Bodies are written in their present order, and this flag keeps ReadClassParameters from
  // swapping them when the text is read again.
  line += "reverse=true; ";
  lines.push_back(line);
  TBiLinkElement::Save(lines);
  if (CFrcData) CFrcData->Save(lines);
}

void TContFrc::SetName(const std::string& name) {
  TBiLinkElement::SetName(name);
  // GetName is passed on, not the argument, so the data object gets the name as the base class
  // holds it.
  if (CFrcData) CFrcData->SetName(GetName());
}

void TContFrc::SetElOwner(TQWCustomObject* model) {
  TBiLinkElement::SetElOwner(model);
  if (CFrcData) CFrcData->SetElOwner(model);
}

void TContFrc::ElAssign(TBasicElement* source, bool copyHandle) {
  TBiLinkElement::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TContFrc*>(source);
  if (!s || s == this) return;
  ReverseBodySequence = true;
  // Values are copied only when both contacts have a data object; a source of another class, or
  // this contact itself, has already ended the method above.
  if (s->CFrcData && CFrcData) CFrcData->ElAssign(s->CFrcData.get(), copyHandle);
}

void TContFrc::Scan(const TScanProc& callback, TScanRecord* data) {
  TBiLinkElement::Scan(callback, data);
  if (CFrcData) CFrcData->Scan(callback, data);
}

void TContFrc::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  TBiLinkElement::Verify(errors, kindText, tag);
  if (CFrcData)
    CFrcData->Verify(errors, kindText, tag);
  else
    errors.push_back({GetResText(272) + ": " + kindText + " - " + GetResText(236), tag});
}

void TContFrc::RefreshFromDrop() {
  if (!CFrcData) return;
  TBody* b1 = GetBody1();
  TBody* b2 = GetBody2();
  // The heavier body decides, and a missing one counts as zero. With no mass at all the fixed
  // values below remain, K = 9e7 and D = 3e5.
  const double m = std::max(b1 ? b1->nMass() : 0.0, b2 ? b2->nMass() : 0.0);
  constexpr double pi = std::numbers::pi;
  double K = 900 * 100000.0, D = 30 * 10000.0;
  if (m > 0) {
    // a natural frequency of 30 Hz for the mass m
    K = 900 * 4 * pi * pi * m;
    // This is 0.15 of the critical damping 2 * m * (2 * pi * 30); for m = 10 it gives about 565.
    D = 30 * 0.6 * pi * m;
  }
  CFrcData->cStiff = GeneralWithExponent(K, 3);
  CFrcData->cDiss = GeneralWithExponent(D, 3);
  TVector3 centre;
  double radius = 0;
  if (auto* s = dynamic_cast<TContPlaneSphere*>(CFrcData.get()); s && fElementType == ckPlaneSphere) {
    // The sphere is taken from the first body's image. When none is found, the radius and centre
    // expressions stay as they were.
    if (b1 && b1->GetSphereFromImage(centre, radius)) {
      s->SetRadius(FloatToStrGeneral(radius, 15));
      for (int32_t i = 1; i <= 3; ++i) s->SetSphereExpression(i, FloatToStrGeneral(centre(i), 15));
    }
  } else if (auto* ss = dynamic_cast<TContSphereSphere*>(CFrcData.get())) {
    if (b1 && b1->GetSphereFromImage(centre, radius)) {
      ss->SetRadius1(FloatToStrGeneral(radius, 15));
      for (int32_t i = 1; i <= 3; ++i) ss->SetCenter1Expression(i, FloatToStrGeneral(centre(i), 15));
    }
    // Each sphere comes from its own body, so one can be filled in while the other keeps its
    // expressions. centre and radius are reused, which is harmless as they are read only after a
    // successful call.
    if (b2 && b2->GetSphereFromImage(centre, radius)) {
      ss->SetRadius2(FloatToStrGeneral(radius, 15));
      for (int32_t i = 1; i <= 3; ++i) ss->SetCenter2Expression(i, FloatToStrGeneral(centre(i), 15));
    }
  }
}

void TContFrc::Refresh() {
  TBiLinkElement::Refresh();
  if (CFrcData) CFrcData->RefreshNumeric();
}

}  // namespace qw

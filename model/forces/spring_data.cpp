// The coil spring of a special force: a linear force element whose second
// point lies one spring height along its axis, with the stiffnesses of the
// coil as an equivalent beam (or given by the user).
#include <cmath>
#include <algorithm>
#include <cstdlib>

#include "foundation/contours/contour.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/bodies/body.h"
#include "model/contour_text.h"
#include "model/expression_checks.h"
#include "model/formula_lists.h"
#include "model/forces/scalar_force_util.h"
#include "model/forces/sfrc_data.h"
#include "model/identifiers.h"
#include "model/model_core.h"
#include "modeltext/statement_values.h"

namespace qw {

using namespace v3;

namespace {

const char* const kSpringPoint21Keys[3] = {"ro2x1", "ro2y1", "ro2z1"};
const char* const kSpringForceKeys[3] = {"fx", "fy", "fz"};

// Evaluates the text with the identifiers of the owning model, or with no identifier list if the
// element has no owner.
double SpringValue(TBasicElement* e, const std::string& text) {
  TQWCustomObject* m = e->fElOwner;
  return EvalExpression(m ? m->IdentifierList.get() : nullptr, text);
}

// "<prefix><end><k>" (end 1 or 2) or "<prefix><k>" (end 2), k 1..3
bool FrameKey(const std::string& name, const std::string& prefix, int32_t& end, int32_t& k) {
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string rest = name.substr(prefix.size());
  auto digit = [](char c, char hi) { return c >= '1' && c <= hi; };
  // "axis13" gives end 1 and k 3. The first digit may not exceed 2 nor the second 3, so "axis31"
  // is no frame key.
  if (rest.size() == 2 && digit(rest[0], '2') && digit(rest[1], '3')) {
    end = rest[0] - '0';
    k = rest[1] - '0';
    return true;
  }
  // A single digit is the short form for end 2: "angle2" gives end 2 and k 2.
  if (rest.size() == 1 && digit(rest[0], '3')) {
    end = 2;
    k = rest[0] - '0';
    return true;
  }
  return false;
}

}  // namespace

TSpringFrc::TSpringFrc(TQWCustomObject* model, TReadWriteElement* owner) : TLFrc(model, owner) {
  // The four curve objects exist from the start, because ReadParameter, Save and ElAssign
  // dereference them without a null test; an unused curve is simply empty.
  for (auto& c : StiffnessCurves) c = std::make_unique<TCustomContinuum>();
  SetElementAxis(4);
}

TSpringFrc::~TSpringFrc() = default;

std::unique_ptr<TBasicElement> TSpringFrc::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TSpringFrc>(model);
}

void TSpringFrc::SetHeight(const std::string& text) {
  fHeight = text;
  Refresh();
}

// Codes 0 to 5 stand for +x, -x, +y, -y, +z, -z, so the constructor's 4 is +z. With any other code
// Refresh adds no height, and the spring's two points coincide.
void TSpringFrc::SetElementAxis(int32_t i) {
  fElementAxis = i;
  Refresh();
}

// Until a parent is set Refresh returns at once, so this call brings the first real calculation.
// The parent is not owned and must outlive the spring.
void TSpringFrc::AttachTo(TBiLinkElement* parent) {
  fParent = parent;
  if (parent) {
    fbody1 = parent->GetBody1();
    fbody2 = parent->GetBody2();
  }
  Refresh();
}

// ---------------------------------------------------------------- stiffness

void TSpringFrc::ComputeByEquivalentBeam(double h) { EquivalentBeam(h, SCs, SCl, SCPhi, SCa); }

// Works from the numeric fields, which Refresh must have filled beforehand. The results may refer
// to the members themselves, as in ComputeByEquivalentBeam, so SCl and SCa are read before
// anything is written.
void TSpringFrc::EquivalentBeam(double h, double& cs, double& cl, double& cphi, double& ca) const {
  const double mu = sMu;
  const double D = 2 * sRadius;
  const double G = sE / 2 / (1 + mu);
  const double d4 = sdiameter * sdiameter * sdiameter * sdiameter;
  // the experimental model keeps the stiffnesses the user gave
  cl = SCl;
  ca = SCa;
  if (IsBeamModel()) {
    // The same formula as SCl in Refresh, written with D = 2 * sRadius. With sE 2e11, sMu 0.25,
    // radius 0.15, diameter 0.01 and 5 coils, G is 8e10 and cl about 740.7; ca then comes to about
    // 20.83.
    cl = G * d4 / 8 / (D * D * D) / sNumOfCoil;  // axial
    ca = (1 + mu) * cl * D * D / 4;              // torsion
  }
  const double S = 2 * cl * (1 + mu);  // shear rigidity of the equivalent beam
  const double B = 2 * ca / (2 + mu);  // bending rigidity
  if (IsBeamModel()) {
    const double b = B / (h * h);
    // Bending and shear give way in series, so their compliances add. With B 18.52, S 1852 and h
    // 0.3, b is 205.8, cs about 1058 and cphi about 42.3. With very large S, cphi tends to 4 * B.
    cs = 1 / (1 / (12 * b) + 1 / S);
    cphi = B / (1 - (0.25 / b) / (1 / S + (1.0 / 3.0) / b));
    return;
  }
  // the beam under the axial preload
  const double delta = sHeight0 - h;
  // Correction factors that depend on the relative compression: at delta / sHeight0 = 0.1 they are
  // about 0.870 and 0.758. The lower limit 0 keeps a strongly stretched spring from getting
  // negative factors.
  const double k1 = std::max(0.0, 0.674 + 1.9619 * delta / sHeight0);
  const double k2 = std::max(0.0, 0.669 + 0.8945 * delta / sHeight0);
  const double B1 = B * h, S1 = S * h;
  double P = std::fabs(cl * delta);
  // Without preload lambda would be 0 and the divisions below would fail, so a tiny load stands in
  // for none.
  if (std::fabs(P) < 1e-6) P = 1e-6;
  const double lambda = (P > 0 ? 1.0 : -1.0) * std::sqrt((P / S1 + 1) * std::fabs(P) / B1);
  const double t = std::tan(lambda * h / 2);
  const double c = std::fabs(P) / ((P / S1 + 1) * (2 / lambda) * t - h);
  cs = c * k1;
  cphi = ((P / S1 + 1) - lambda * h / std::tan(lambda * h)) * (c * B1 / std::fabs(P)) * k2;
}

// Rebuilds everything derived from the parent and the expression texts. The order matters: the
// texts of the second point come first, TLFrc::Refresh follows, and only then is the axis taken
// from the numeric points.
void TSpringFrc::Refresh() {
  if (!fParent) return;
  // both points belong to the special force
  fParent->fAutoDetection = false;
  fbody1 = fParent->GetBody1();
  fbody2 = fParent->GetBody2();
  // All three texts are copied afresh from the special force's point 1, so the height added below
  // does not pile up over repeated calls. It also means that values read from ro2x1, ro2y1 and
  // ro2z1 last only until the next Refresh.
  for (int32_t k = 1; k <= 3; ++k) fAttachmentPoints21[static_cast<size_t>(k - 1)] = fParent->GetPointExpression(1, k);
  // point 2 lies one spring height from point 1 along the axis
  if (fElementAxis >= 0 && fElementAxis <= 5) {
    std::string& t = fAttachmentPoints21[static_cast<size_t>(fElementAxis / 2)];
    // The brackets keep a compound height together: with axis 5, z text "0.1" and height "a+b" the
    // result is "0.1-(a+b)".
    t += (fElementAxis % 2 == 0 ? "+(" : "-(") + fHeight + ")";
  }
  TLFrc::Refresh();
  sRadius = SpringValue(this, Radius);
  TVector3 axis = Sub(nAttachmentPoints21, fParent->nAttachmentPoints[0]);
  Vec3Normalized(axis, ElementVector);
  TVector3 f0;
  for (int32_t k = 1; k <= 3; ++k) f0(k) = SpringValue(this, Force0[static_cast<size_t>(k - 1)]);
  // Only the part of the given force that acts along the spring axis counts for the static
  // deflection.
  const double P = static_cast<double>(Vec3Dot(ElementVector, f0));
  SCa = 0;
  sHeight = std::fabs(SpringValue(this, fHeight));
  sdiameter = SpringValue(this, diameter);
  sMu = SpringValue(this, Mu);
  sE = SpringValue(this, E);
  sNumOfCoil = SpringValue(this, NumOfCoil);
  if (IsBeamModel()) {
    // Zero geometry is replaced in the numbers alone, so the expression texts stay as entered. E
    // has no such default; a zero E leads to the branch without stiffness.
    if (sRadius == 0) sRadius = 0.15;
    if (sdiameter == 0) sdiameter = 0.01;
    if (sNumOfCoil == 0) sNumOfCoil = 5;
    const double r3 = sRadius * sRadius * sRadius;
    SCl = sE * std::pow(sdiameter, 4) / (128 * (1 + sMu) * sNumOfCoil * r3);
    // Written as a negation so that a NaN also lands here.
    if (!(SCl > 0)) {
      // no coil: no stiffness (the beam is not formed from zero data)
      SCl = SCs = SCPhi = SCa = 0;
      sZ0 = 0;
      sHeight0 = sHeight;
    } else {
      // The free height is the loaded height plus the deflection under P: with SCl 740.74, P
      // 74.074 and height 0.3, sZ0 is 0.1 and sHeight0 is 0.4.
      sZ0 = P / SCl;
      sHeight0 = sHeight + sZ0;
      ComputeByEquivalentBeam(sHeight);
    }
    // In the beam model the stiffness texts are results and are overwritten on each refresh; after
    // a switch to the experimental model they serve as its starting values.
    Cs = FloatToStrGeneral(SCs, 6);
    CPhi = FloatToStrGeneral(SCPhi, 6);
    Cl = FloatToStrGeneral(SCl, 6);
    Ca = FloatToStrGeneral(SCa, 6);
  } else {
    SCs = SpringValue(this, Cs);
    SCPhi = SpringValue(this, CPhi);
    SCl = SpringValue(this, Cl);
    SCa = SpringValue(this, Ca);
    // a spring without axial stiffness has no static deflection
    sZ0 = SCl != 0 ? P / SCl : 0;
    sHeight0 = sHeight + sZ0;
  }
  TBody* b2 = fParent->GetBody2();
  // Copies the spring's point on body 2 into the special force as numbers only; the parent's
  // expression text is not changed. The base body and the external body are left out.
  if (AutoDetection2 && b2 && b2 != BaseBody.get() && b2 != ExternalBody.get())
    fParent->nAttachmentPoints[1] = nAttachmentPoints[1];
}

// ---------------------------------------------------------------- model text

bool TSpringFrc::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  // Most names just store their text here. The numbers follow with the Refresh at the end of
  // TSpecialFrc::ReadClassParameters.
  auto expression = [&](std::string& target) { SetExpressionParameter(fElOwner, value, errorCode, target, true); };
  const std::string lower = LowerCase(Trim(value));
  if (name == "iaxis") {
    SetElementAxis(std::abs(StrToIntValue(value, errorCode)));
    return true;
  }
  if (name == "height") {
    std::string text;
    expression(text);
    SetHeight(text);
    return true;
  }
  // Names must arrive in lower case: Save writes "Radius" and "NumOfCoil", but the comparisons
  // here use "radius" and "numofcoil".
  if (name == "cx" || name == "cs") expression(Cs);
  else if (name == "cphi") expression(CPhi);
  else if (name == "cz" || name == "cl") expression(Cl);
  else if (name == "ca") expression(Ca);
  else if (name == "autocomputing") SetAutoComputing(lower == "true");
  else if (name == "autodetection2") AutoDetection2 = value == "true";
  else if (name == "barstiff") fSpringType = smtBeam;
  else if (name == "e") expression(E);
  else if (name == "mu") expression(Mu);
  else if (name == "radius") expression(Radius);
  else if (name == "diameter") expression(diameter);
  else if (name == "numofcoil") expression(NumOfCoil);
  else if (name == "stype") {
    // The word "krettek" is accepted but leaves the spring type as it was; an unknown word is
    // passed back as not handled.
    if (lower == "beam") fSpringType = smtBeam;
    else if (lower == "experiment" || lower == "linear") fSpringType = smtExperiment;
    else if (lower != "krettek") return false;
  } else {
    for (int32_t k = 0; k < 3; ++k) {
      if (name == kSpringForceKeys[k]) {
        expression(Force0[static_cast<size_t>(k)]);
        return true;
      }
      if (name == kSpringPoint21Keys[k]) {
        std::string text;
        expression(text);
        SetAttachmentPoint21(k + 1, text);
        return true;
      }
    }
    const std::string curveKey = "stiffness_curve";
    // Anything that starts with this key is taken as handled, but a value is read only for the
    // suffixes 1 to 4.
    if (name.compare(0, curveKey.size(), curveKey) == 0) {
      const std::string rest = name.substr(curveKey.size());
      if (rest.size() == 1 && rest[0] >= '1' && rest[0] <= '4')
        ReadCurveValue(*StiffnessCurves[static_cast<size_t>(rest[0] - '1')], value, errorCode);
      return true;
    }
    int32_t end = 0, k = 0;
    if (FrameKey(name, "axis", end, k)) {
      SetAxis(end, k, StrToIntValue(value, errorCode));
      return true;
    }
    if (FrameKey(name, "angle", end, k)) {
      SetAngle(end, k, StrToFloatValue(value, errorCode));
      return true;
    }
    return false;
  }
  return true;
}

void TSpringFrc::Save(std::vector<std::string>& lines) {
  auto flush = [&lines]() {
    // Drops a line that still holds nothing but its two-blank indent. It looks at the last line,
    // so a matching push_back has to come before each call.
    if (lines.back().size() <= 2) lines.pop_back();
  };
  lines.push_back("  ");
  WriteStringParam(lines, IsBeamModel() ? "beam" : "experiment", "stype");
  WriteStringParam(lines, Radius, "Radius");
  WriteStringParam(lines, fHeight, "Height");
  WriteIntParam(lines, fElementAxis, "iaxis");
  // Only the inputs of the active model are written. The beam's stiffnesses are left out because
  // Refresh works them out again.
  if (IsBeamModel()) {
    WriteStringParam(lines, E, "E");
    WriteStringParam(lines, Mu, "Mu");
    WriteStringParam(lines, diameter, "diameter");
    WriteStringParam(lines, NumOfCoil, "NumOfCoil");
  } else {
    WriteStringParam(lines, Cs, "cs");
    WriteStringParam(lines, CPhi, "cphi");
    WriteStringParam(lines, Cl, "cl");
    WriteStringParam(lines, Ca, "ca");
  }
  flush();
  for (size_t k = 0; k < 4; ++k)
    if (StiffnessCurves[k]->Count() > 0)
      SaveCurveStatement(lines, "stiffness_curve" + std::to_string(k + 1), *StiffnessCurves[k]);
  lines.push_back("  ");
  for (size_t k = 0; k < 3; ++k) WriteStringParam(lines, fAttachmentPoints21[k], kSpringPoint21Keys[k]);
  for (size_t k = 0; k < 3; ++k) WriteStringParam(lines, Force0[k], kSpringForceKeys[k]);
  flush();
  if (fAutoComputing) lines.push_back("  autocomputing=true; ");
  lines.push_back("  ");
  for (int32_t i = 1; i <= 2; ++i)
    for (int32_t k = 1; k <= 3; ++k) {
      // An unused axis or a zero angle turns nothing, so the pair is skipped. The suffix is end
      // then position, as FrameKey expects: axis13 with angle13.
      if (GetAxis(i, k) == 0 || GetAngle(i, k) == 0) continue;
      const std::string suffix = std::to_string(i) + std::to_string(k);
      WriteIntParam(lines, GetAxis(i, k), "axis" + suffix);
      WriteFloatParam(lines, "angle" + suffix, GetAngle(i, k));
    }
  flush();
  if (AutoDetection2) lines.push_back("  autodetection2=true;");
}

// ---------------------------------------------------------------- element protocol

void TSpringFrc::ElAssign(TBasicElement* source, bool copyHandle) {
  // A null source or one that is no spring leaves this object unchanged. The parent link is not
  // copied, so the closing Refresh takes bodies and points from this spring's own parent.
  auto* s = dynamic_cast<TSpringFrc*>(source);
  if (!s || s == this) return;
  E = s->E;
  Mu = s->Mu;
  fHeight = s->fHeight;
  Radius = s->Radius;
  diameter = s->diameter;
  NumOfCoil = s->NumOfCoil;
  fAttachmentPoints21 = s->fAttachmentPoints21;
  fAxes = s->fAxes;
  fAngles = s->fAngles;
  CalcOrientation();
  fSpringType = s->fSpringType;
  Cs = s->Cs;
  Cl = s->Cl;
  CPhi = s->CPhi;
  Ca = s->Ca;
  Force0 = s->Force0;
  AutoDetection2 = s->AutoDetection2;
  fElementAxis = s->fElementAxis;
  // Curves are copied from an experimental spring only; with a beam source this object keeps the
  // curves it had.
  if (!s->IsBeamModel())
    for (size_t k = 0; k < 4; ++k) Assign(*StiffnessCurves[k], *s->StiffnessCurves[k]);
  Refresh();
}

int32_t TSpringFrc::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  return TLFrc::ReplaceIdent(oldName, newName) +
         ReplaceInTexts(oldName, newName, {&fHeight, &Radius, &E, &Mu, &Cs, &Cl, &CPhi, &Ca, &diameter, &NumOfCoil});
}

void TSpringFrc::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  // Warns only when all three texts are blank, so a single entry is enough to silence it. It is a
  // warning, not an error.
  if (Trim(Cs).empty() && Trim(Cl).empty() && Trim(CPhi).empty())
    AddFinding(errors, kMsgWarning, kindText, GetResText(802), tag);
}

}  // namespace qw

#include "model/forces/linear_force.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/messages.h"
#include "foundation/rotations.h"
#include "foundation/text_utils.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/custom_object.h"
#include "model/expression_checks.h"
#include "model/formula_lists.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "modeltext/expressions/expression_text.h"
#include "modeltext/statement_values.h"

namespace qw {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
const char* const kForce0Keys[6] = {"fx", "fy", "fz", "tx", "ty", "tz"};
const char* const kLinearPoint21Keys[3] = {"ro2x1", "ro2y1", "ro2z1"};

std::string QuotedLinearName(const std::string& name) {
  std::string r = name;
  std::replace(r.begin(), r.end(), '"', '\'');
  return "\"" + r + "\"";
}

bool AllBlank(const TLFrcMatrix& m) {
  for (const auto& row : m)
    for (const std::string& t : row)
      if (!Trim(t).empty()) return false;
  return true;
}

// the entries of a matrix as "<letter><row><column>=<text>; ", about 50
// characters a line; the entries are trimmed in place
void SaveMatrix(TLFrcMatrix& m, char letter, std::vector<std::string>& lines) {
  std::string line = "  ";
  for (int32_t r = 1; r <= 6; ++r)
    for (int32_t c = 1; c <= 6; ++c) {
      std::string& t = m[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)];
      t = Trim(t);
      line += std::string(1, letter) + std::to_string(r) + std::to_string(c) + "=" + t + "; ";
      if (line.size() > 50) {
        lines.push_back(line);
        line = "  ";
      }
    }
  if (line.size() > 2) lines.push_back(line);
}

// a numeric point in general format with 5 digits
std::array<std::string, 3> PointTexts(const TVector3& p) {
  return {FloatToStrGeneral(p.x, 5), FloatToStrGeneral(p.y, 5), FloatToStrGeneral(p.z, 5)};
}

// r_from + A_from p - r_to, taken in the frame of "to" (current frames)
TVector3 PointOnOtherBody(TBody* from, const TVector3& p, TBody* to) {
  const TVector3 g = from->PointToSC0(p);
  TVector3 d, r;
  Vec3SetDiff(d, g, to->Position);
  Mat3MulVec(to->Orientation, d, true, r);
  return r;
}

}  // namespace

TLFrc::TLFrc(TQWCustomObject* model, TReadWriteElement* owner) : TBiLinkElement(model, owner) {
  for (TMatrix3& m : Orientation) Mat3Identity(m);
  fElementType = 0;
  CanCopy = true;
  BasicElementType = etLFrc;
  SetNResults(6);
}

std::unique_ptr<TBasicElement> TLFrc::CreateSameClass(TQWCustomObject* model) { return std::make_unique<TLFrc>(model); }

// ---------------------------------------------------------------- frame data

void TLFrc::SetAutoComputing(bool value) {
  fAutoComputing = value;
  Refresh();
}

double TLFrc::GetAngle(int32_t i, int32_t k) const {
  if (i < 1 || i > 2 || k < 1 || k > 3) return 0;
  return fAngles[static_cast<size_t>(i - 1)][static_cast<size_t>(k - 1)];
}

void TLFrc::SetAngle(int32_t i, int32_t k, double degrees) {
  if (i < 1 || i > 2 || k < 1 || k > 3) return;
  fAngles[static_cast<size_t>(i - 1)][static_cast<size_t>(k - 1)] = degrees;
  CalcOrientation();
}

int32_t TLFrc::GetAxis(int32_t i, int32_t k) const {
  if (i < 1 || i > 2 || k < 1 || k > 3) return 0;
  return fAxes[static_cast<size_t>(i - 1)][static_cast<size_t>(k - 1)];
}

void TLFrc::SetAxis(int32_t i, int32_t k, int32_t axis) {
  if (i < 1 || i > 2 || k < 1 || k > 3) return;
  fAxes[static_cast<size_t>(i - 1)][static_cast<size_t>(k - 1)] = axis;
  CalcOrientation();
}

std::string TLFrc::GetAttachmentPoint21(int32_t i) const {
  if (i < 1 || i > 3) return {};
  return fAttachmentPoints21[static_cast<size_t>(i - 1)];
}

void TLFrc::SetAttachmentPoint21(int32_t i, const std::string& text) {
  if (i < 1 || i > 3) return;
  fAttachmentPoints21[static_cast<size_t>(i - 1)] = text;
  Refresh();
}

void TLFrc::CalcOrientation() {
  for (size_t i = 0; i < 2; ++i) {
    TMatrix3& m = Orientation[i];
    Mat3Identity(m);
    // successive rotations, each about an axis of the frame already turned
    for (size_t k = 0; k < 3; ++k)
      if (fAxes[i][k] > 0 && fAngles[i][k] != 0) ElementaryRotation(fAxes[i][k], m, true, fAngles[i][k] * kDegree);
  }
}

void TLFrc::SetOrientationEx(int32_t end, const TMatrix3& m) {
  if (end < 1 || end > 2) return;
  auto& axes = fAxes[static_cast<size_t>(end - 1)];
  auto& angles = fAngles[static_cast<size_t>(end - 1)];
  TMatrix3 identity;
  Mat3Identity(identity);
  if (Mat3SameAs(m, identity)) {
    axes = {0, 0, 0};
    angles = {0, 0, 0};
  } else {
    double a1 = 0, a2 = 0, a3 = 0;
    const bool secondFormula = Mat3ToCardanAngles(m, a1, a2, a3);
    axes = secondFormula ? std::array<int32_t, 3>{1, 2, 1} : std::array<int32_t, 3>{1, 2, 3};
    angles = {a1 / kDegree, a2 / kDegree, a3 / kDegree};
  }
  CalcOrientation();
}

bool TLFrc::IsEmpty(int32_t which) const {
  switch (which) {
    case 1: return AllBlank(ElementMatrix);
    case 2: return AllBlank(ElementMatrix2);
    case 3: return AllBlank(DissMatrix);
    default: return true;
  }
}

void TLFrc::SetElementType(int32_t value) {
  TBiLinkElement::SetElementType(value);
  // a damper has no stationary force
  if (value == 1)
    for (std::string& t : Force0) t.clear();
}

void TLFrc::RemoveSpringGO() {
  if (!fElOwner || fGoIndex < 0 || fGoIndex >= fElOwner->GOList.Count()) return;
  const int32_t index = fGoIndex;
  fElOwner->OnDestroyGO(index);
  fElOwner->GOList.Delete(index);
  fGoIndex = -1;
}

// ---------------------------------------------------------------- refresh

void TLFrc::Refresh() {
  TBiLinkElement::Refresh();
  TQWCustomObject* model = fElOwner;
  TIdentifierList* ids = model ? model->IdentifierList.get() : nullptr;
  for (int32_t k = 1; k <= 3; ++k) nAttachmentPoints21(k) = EvalExpression(ids, GetAttachmentPoint21(k));
  TBody* b1 = GetBody1();
  // point B1 on the base body is given in the model's base frame
  if (b1 && b1 == BaseBody.get() && model) {
    TVector3 w;
    Mat3MulVec(model->baseOrientation, nAttachmentPoints21, false, w);
    Vec3SetSum(nAttachmentPoints21, model->basePosition, w);
  }
  TBody* b2 = GetBody2();
  // point B2 follows point B1: B1 expressed on body 2
  if (b1 && b2 && b2 != ExternalBody.get() && AutoDetection2)
    nAttachmentPoints[1] = PointOnOtherBody(b1, nAttachmentPoints21, b2);
}

// ---------------------------------------------------------------- model text

bool TLFrc::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TBiLinkElement::ReadParameter(name, value, errorCode)) return true;
  auto expression = [&](std::string& target) { SetExpressionParameter(fElOwner, value, errorCode, target, true); };
  const std::string lower = LowerCase(value);
  if (name == "type") {
    if (lower == "elast")
      SetElementType(0);
    else if (lower == "diss")
      SetElementType(1);
    return true;
  }
  if (name == "bilinear") {
    Bilinear = lower == "true";
    return true;
  }
  if (name == "autocomputing") {
    SetAutoComputing(lower == "true");
    return true;
  }
  if (name == "bdpass") return true;
  if (name == "f0sca") {
    Force0InSCA = value == "true";
    return true;
  }
  if (name == "nondiagolal") {
    AutoComputeNondiagonal = value == "true";
    return true;
  }
  for (size_t k = 0; k < 6; ++k)
    if (name == kForce0Keys[k]) {
      expression(Force0[k]);
      return true;
    }
  for (int32_t k = 1; k <= 3; ++k)
    if (name == kLinearPoint21Keys[k - 1]) {
      std::string text;
      expression(text);
      SetAttachmentPoint21(k, text);
      return true;
    }
  // "axis<i><k>" and "angle<i><k>"; without the end number: end 2
  auto frameKey = [&](const std::string& prefix, int32_t& end, int32_t& k) {
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string rest = name.substr(prefix.size());
    auto digit = [](char c, char hi) { return c >= '1' && c <= hi; };
    if (rest.size() == 2 && digit(rest[0], '2') && digit(rest[1], '3')) {
      end = rest[0] - '0';
      k = rest[1] - '0';
      return true;
    }
    if (rest.size() == 1 && digit(rest[0], '3')) {
      end = 2;
      k = rest[0] - '0';
      return true;
    }
    return false;
  };
  int32_t end = 0, k = 0;
  if (frameKey("axis", end, k)) {
    SetAxis(end, k, StrToIntValue(value, errorCode));
    return true;
  }
  if (frameKey("angle", end, k)) {
    SetAngle(end, k, StrToFloatValue(value, errorCode));
    return true;
  }
  if (name == "dheight") {
    expression(dHeight);
    return true;
  }
  if (name == "dissmatrix") {
    const char separator = value.find('#') != std::string::npos ? '#' : ',';
    std::vector<std::string> items;
    size_t from = 0;
    for (;;) {
      const size_t at = value.find(separator, from);
      items.push_back(Trim(value.substr(from, at == std::string::npos ? std::string::npos : at - from)));
      if (at == std::string::npos) break;
      from = at + 1;
    }
    if (items.size() >= 36)
      for (size_t i = 0; i < 36; ++i) DissMatrix[i / 6][i % 6] = items[i];
    return true;
  }
  if (name == "autodetection2") {
    AutoDetection2 = value == "true";
    if (AutoDetection2)
      if (auto* m = dynamic_cast<TQWMBSObject*>(fElOwner)) m->fNeedAutoDetection = true;
    return true;
  }
  // matrix entries "c<r><c>" (or "c??<r><c>") and "b<r><c>"
  std::string key = name;
  if (key.size() == 5 && key[0] == 'c') key = key.substr(0, 1) + key.substr(3);
  if (key.size() == 3 && (key[0] == 'c' || key[0] == 'b')) {
    const char r = key[1], c = key[2];
    if (r < '1' || r > '6' || c < '1' || c > '6') {
      errorCode = 3;
      return true;
    }
    TLFrcMatrix& m = key[0] == 'c' ? ElementMatrix : ElementMatrix2;
    expression(m[static_cast<size_t>(r - '1')][static_cast<size_t>(c - '1')]);
    return true;
  }
  if (name == "ncoils") {
    NCoils = StrToIntValue(value, errorCode);
    return true;
  }
  if (name == "radius") {
    Radius = StrToFloatValue(value, errorCode);
    return true;
  }
  if (name == "drod") {
    RodDiameter = StrToFloatValue(value, errorCode);
    return true;
  }
  return false;
}

void TLFrc::Save(std::vector<std::string>& lines) {
  if (!ComSaveType) lines.push_back("with lfrc; name=" + QuotedLinearName(GetName()) + ";");
  lines.push_back(BodyStatements(*this) + "  type=" + (fElementType >= 1 ? "diss; " : "elast; ") +
                  (Bilinear ? "bilinear=true; " : ""));
  if (fGoIndex != -1) WriteIntParam(lines, fGoIndex + 1, "igrobj");
  // a component leaves out the points of the base
  const bool savePoints = MustSavePoints;
  if (ComSaveType) MustSavePoints = false;
  TBiLinkElement::Save(lines);
  MustSavePoints = savePoints;
  if (Force0InSCA) lines.push_back("  f0sca = true;");
  if (AutoComputeNondiagonal) lines.push_back("  nondiagolal = true;");
  lines.push_back("  ");
  for (size_t k = 0; k < 6; ++k) WriteStringParam(lines, Force0[k], kForce0Keys[k]);
  if (!ComSaveType)
    for (size_t k = 0; k < 3; ++k) WriteStringParam(lines, fAttachmentPoints21[k], kLinearPoint21Keys[k]);
  if (fAutoComputing) lines.push_back("  autocomputing=true; ");
  // the frames of both ends (a damper keeps its frames too)
  if (!ComSaveType) {
    lines.push_back("  ");
    for (int32_t i = 1; i <= 2; ++i)
      for (int32_t k = 1; k <= 3; ++k) {
        if (GetAxis(i, k) == 0 || GetAngle(i, k) == 0) continue;
        const std::string suffix = std::to_string(i) + std::to_string(k);
        WriteIntParam(lines, GetAxis(i, k), "axis" + suffix);
        WriteFloatParam(lines, "angle" + suffix, GetAngle(i, k));
      }
    if (lines.back().size() <= 2) lines.pop_back();
  }
  if (fElementType < 1 && !IsEmpty(3)) {
    std::string line = "  dissmatrix=";
    for (const auto& row : DissMatrix)
      for (const std::string& t : row) line += t + "#";
    lines.push_back(line + ";");
  }
  SaveMatrix(ElementMatrix, 'c', lines);
  if (Bilinear) {
    const std::string line = "  dheight=" + Trim(dHeight) + "; ";
    if (line.size() > 2) lines.push_back(line);
    SaveMatrix(ElementMatrix2, 'b', lines);
  }
  if (AutoDetection2) lines.push_back("  autodetection2=true;");
  lines.push_back("  ncoils=" + std::to_string(NCoils) + "; radius=" + FloatToStrGeneral(Radius, 15) +
                  "; drod=" + FloatToStrGeneral(RodDiameter, 15) + ";");
  lines.push_back("");
}

// ---------------------------------------------------------------- element protocol

void TLFrc::ElAssign(TBasicElement* source, bool copyHandle) {
  TBiLinkElement::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TLFrc*>(source);
  if (!s || s == this) return;
  ElementMatrix = s->ElementMatrix;
  Force0 = s->Force0;
  fAttachmentPoints21 = s->fAttachmentPoints21;
  fAngles = s->fAngles;
  fAxes = s->fAxes;
  Bilinear = s->Bilinear;
  if (s->Bilinear) {
    ElementMatrix2 = s->ElementMatrix2;
    dHeight = s->dHeight;
  }
  DissMatrix = s->DissMatrix;
  // the frame of the stationary force and the non-diagonal flag change the
  // force: a copy keeps them
  Force0InSCA = s->Force0InSCA;
  AutoComputeNondiagonal = s->AutoComputeNondiagonal;
  AutoDetection2 = s->AutoDetection2;
  SetAutoComputing(s->fAutoComputing);
  CalcOrientation();
  Refresh();
}

int32_t TLFrc::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  int32_t count = TBiLinkElement::ReplaceIdent(oldName, newName);
  for (std::string& t : Force0) count += ReplaceSymbol(oldName, newName, t);
  for (std::string& t : fAttachmentPoints21) count += ReplaceSymbol(oldName, newName, t);
  for (TLFrcMatrix* m : {&ElementMatrix, &ElementMatrix2, &DissMatrix})
    for (auto& row : *m)
      for (std::string& t : row) count += ReplaceSymbol(oldName, newName, t);
  count += ReplaceSymbol(oldName, newName, dHeight);
  return count;
}

void TLFrc::ResultVariableList(std::vector<TResultVariableGroup>& groups) {
  TResultVariableGroup group;
  const char* const forces[3] = {"Fx (", "Fy (", "Fz ("};
  const char* const moments[3] = {"Mx (", "My (", "Mz ("};
  for (int32_t k = 0; k < 3; ++k)
    group.Items.push_back(forces[k] + FormatOneArg(GetResText(138), GetResText(449 + k)) + ")");
  for (int32_t k = 0; k < 3; ++k)
    group.Items.push_back(moments[k] + FormatOneArg(GetResText(139), GetResText(449 + k)) + ")");
  groups.push_back(std::move(group));
}

void TLFrc::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  TBiLinkElement::Verify(errors, kindText, tag);
  if (IsEmpty(1)) errors.push_back({GetResText(271) + ": " + kindText + " - " + GetResText(251), this});
}

// ---------------------------------------------------------------- creation by picking

void TLFrc::AddDragHints(std::vector<std::string>& hints) { hints.push_back(GetResText(30013)); }

bool TLFrc::AcceptElement(const TDropObject&, std::string& text) {
  text.clear();
  return true;
}

void TLFrc::SendInfo(const std::string& text) {
  if (GetonSendInfo()) GetonSendInfo()(text);
}

int32_t TLFrc::DragEvent(const TPoint3& point, const TDropObject& target, const std::string&, int32_t) {
  auto* picked = dynamic_cast<TQW3DPoint*>(target.Element);
  auto* frame = dynamic_cast<TQW3dOrientedPoint*>(target.Element);
  TBody* body = picked ? picked->ParentBody() : dynamic_cast<TBody*>(target.Element);
  TBody* base = BaseBody.get();
  // the texts of the picked point: a point element's expressions (its
  // identifiers become known here) or the picked surface point
  std::array<std::string, 3> texts;
  TVector3 numeric{point[0], point[1], point[2]};
  if (picked) {
    for (int32_t j = 1; j <= 3; ++j) {
      texts[static_cast<size_t>(j - 1)] = picked->GetCoordExpression(j);
      if (fElOwner) fElOwner->AppendIdentsFromExpression(texts[static_cast<size_t>(j - 1)], picked->fElOwner);
    }
    numeric = picked->Value();
  } else {
    texts = PointTexts(numeric);
  }
  auto setPoint = [&](int32_t i, const std::array<std::string, 3>& t) {
    fAttachmentPoints[static_cast<size_t>(i - 1)] = t;
    Refresh();
  };
  const bool damper = fElementType >= 1;
  // point A on body 1
  if (EventsCount == 0) {
    SetBody1(body ? body : base);
    setPoint(1, texts);
    if (frame) SetOrientationEx(1, frame->Orientation);
    ++EventsCount;
    SendInfo("  OK: " + GetResText(671) + " " + GetBody1()->GetName());
    SendInfo(GetResText(AutoPos ? 30020 : 30012));
    return 0;
  }
  // point B1 on body 1, or body 2 directly with automatic placement (a
  // damper has no point B1: its second pick is the pick of body 2)
  if (EventsCount == 1 && !damper) {
    TBody* b1 = GetBody1();
    const bool onBody1 = body ? body == b1 : b1 == base;
    if (onBody1) {
      for (int32_t j = 1; j <= 3; ++j) fAttachmentPoints21[static_cast<size_t>(j - 1)] = texts[static_cast<size_t>(j - 1)];
      Refresh();
      ++EventsCount;
      SendInfo(" OK ");
      SendInfo(GetResText(AutoPos ? 30003 : 30014));
      return 0;
    }
    if (!AutoPos) {
      SendInfo("Error: " + FormatOneArg(GetResText(30019), b1 ? b1->GetName() : std::string()));
      return 1;
    }
    SetBody2(body ? body : base);
    setPoint(2, texts);
    TBody* b2 = GetBody2();
    // B2 expressed on body 1 is point B1
    if (b1 && b2 && b2 != ExternalBody.get()) {
      const TVector3 b21 = PointOnOtherBody(b2, numeric, b1);
      const auto t = PointTexts(b21);
      for (size_t j = 0; j < 3; ++j) fAttachmentPoints21[j] = t[j];
    }
    if (frame) SetOrientationEx(2, frame->Orientation);
    Refresh();
    ++EventsCount;
    if (b2 != b1) return 2;
    SendInfo(GetResText(30003));
    return 0;
  }
  // body 2 and point B2
  if (EventsCount <= 2) {
    SetBody2(body ? body : base);
    TBody* b1 = GetBody1();
    TBody* b2 = GetBody2();
    if (b2 == b1) {
      SendInfo("Error: " + GetResText(244));
      SetBody2(nullptr);
      return 1;
    }
    if (AutoPos && b1 && b2 && b2 != ExternalBody.get()) {
      Refresh();
      setPoint(2, PointTexts(PointOnOtherBody(b1, nAttachmentPoints21, b2)));
      // frame 2 placed as frame 1: A2^T A1 O1
      TMatrix3 a1o1, a2t, m;
      Mat3SetProduct(a1o1, b1->Orientation, Orientation[0]);
      Mat3Transpose(b2->Orientation, a2t);
      Mat3SetProduct(m, a2t, a1o1);
      SetOrientationEx(2, m);
    } else {
      setPoint(2, texts);
      if (frame) SetOrientationEx(2, frame->Orientation);
    }
    EventsCount = 3;
    return 2;
  }
  return 1;
}

}  // namespace qw

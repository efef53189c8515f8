/*
 * Keeps a placement both as texts and as numbers and converts between the two. The setters take
 * numbers and write matching texts, while Refresh evaluates the texts into fPosition and
 * fOrientation. After ReadParameter or ReplaceIdent the numbers are therefore out of date until
 * Refresh or Modified runs. GetETList works from the texts alone and needs no Refresh before it.
 */
#include "model/joints/symbolic_position.h"

#include <cmath>
#include <numbers>

#include "model/formula_lists.h"
#include "foundation//rotations.h"
#include "foundation/text_utils.h"
#include "model/expression_checks.h"
#include "model/identifiers.h"
#include "modeltext/expressions/expression_text.h"
#include "modeltext/expressions/formula_helpers.h"
#include "modeltext/statement_values.h"

namespace qw {

namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;

// Any number other than 2 or 3, 0 included, gives the x axis.
TVector3 UnitAxis(int32_t axis) {
  if (axis == 2) return {0.0, 1.0, 0.0};
  if (axis == 3) return {0.0, 0.0, 1.0};
  return {1.0, 0.0, 0.0};
}

std::string Negate(const std::string& text) {
  if (Trim(text).empty()) return text;
  std::string r;
  NegateExpressionText(text, r);
  return r;
}

}  // namespace

TSymbolicPosition::TSymbolicPosition(TQWCustomObject* model, TReadWriteElement* owner) : TBasicElement(model, owner) {
  Mat3Identity(fOrientation);
}

// fPosition keeps v as given while the texts are rounded, so a later Refresh may return a slightly
// different vector. Clearing ro2 leaves ro1 as the whole position, whatever the orientation.
void TSymbolicPosition::SetPositionVector(const TVector3& v) {
  fPosition = v;
  nro1 = v;
  Vec3Zero(nro2);
  for (int32_t i = 0; i < 3; ++i) {
    ro1[static_cast<size_t>(i)] = FloatToStrGeneral(v(i + 1), 12);
    ro2[static_cast<size_t>(i)].clear();
  }
}

void TSymbolicPosition::SetOrientationMatrix(const TMatrix3& m) {
  fOrientation = m;
  const long double det = Mat3Det(m);
  TMatrix3 d;
  if (det > 0) {
    d = m;
  } else if (det == 0) {
    Mat3Identity(d);
  } else {
    // A rotation cannot have a negative determinant, so one axis is flipped first and the angles
    // describe the rest. For m = diag(1,-1,1) without a mirror axis, axis 2 is chosen, d becomes
    // the identity and the angles are 0; Refresh flips axis 2 again and gets m back.
    if (fMirrorAxle == 0) fMirrorAxle = 2;
    TMatrix3 mirror;
    Mat3Identity(mirror);
    if (fMirrorAxle >= 1 && fMirrorAxle <= 3) mirror(fMirrorAxle, fMirrorAxle) = -1;
    Mat3Mul(mirror, m, d);
  }
  double a[3] = {0, 0, 0};
  const bool second = Mat3ToCardanAngles(d, a[0], a[1], a[2]);
  // The return value tells which axis sequence the three angles belong to, so Axes and Angles must
  // be set together.
  Axes = second ? std::array<int32_t, 3>{1, 2, 1} : std::array<int32_t, 3>{1, 2, 3};
  if (std::isnan(a[0])) a[0] = 0;
  for (int32_t i = 0; i < 3; ++i) Angles[static_cast<size_t>(i)] = FloatToStrGeneral(a[i] / kDegToRad, 12);
}

void TSymbolicPosition::Refresh() {
  Mat3Identity(fOrientation);
  // The mirror goes in before the rotations, matching SetOrientationMatrix, where m equals the
  // mirror times the rotation d.
  if (fMirrorAxle >= 1 && fMirrorAxle <= 3) fOrientation(fMirrorAxle, fMirrorAxle) = -1;
  for (int32_t i = 0; i < 3; ++i) {
    if (Axes[static_cast<size_t>(i)] <= 0) continue;
    const double angle = EvalInModel(fElOwner, Angles[static_cast<size_t>(i)]);
    if (angle != 0) ElementaryRotation(Axes[static_cast<size_t>(i)], fOrientation, true, angle * kDegToRad);
  }
  for (int32_t i = 1; i <= 3; ++i) {
    nro1(i) = EvalInModel(fElOwner, ro1[static_cast<size_t>(i - 1)]);
    nro2(i) = EvalInModel(fElOwner, ro2[static_cast<size_t>(i - 1)]);
  }
  TVector3 r;
  Mat3MulVec(fOrientation, nro2, false, r);
  // The orientation turns the second translation but not the first. With 180 degrees about z, ro1
  // = (1,0,0) and ro2 = (2,0,0) the position is (1,0,0) + (-2,0,0) = (-1,0,0).
  Vec3Add(nro1, r, fPosition);
  PositionPresented = Vec3Length(fPosition) > 0;
  TMatrix3 id;
  Mat3Identity(id);
  TMatrix3 diff;
  Mat3Sub(fOrientation, id, diff);
  // The tolerance absorbs rounding from sines and cosines, so a full turn of 360 degrees still
  // counts as no orientation.
  OrientationPresented = Mat3AbsSum(diff) >= 1e-12;
  Presented = PositionPresented || OrientationPresented;
}

bool TSymbolicPosition::Modified() {
  // The old values are copied first because Refresh overwrites them; the new ones stay in place
  // whatever the result.
  const TVector3 p = fPosition;
  const TMatrix3 o = fOrientation;
  Refresh();
  TVector3 d;
  Vec3Sub(fPosition, p, d);
  TMatrix3 dm;
  Mat3Sub(fOrientation, o, dm);
  return Vec3Length(d) > 1e-9 || Mat3AbsSum(dm) >= 1e-10;
}

void TSymbolicPosition::GetETList(bool reverse, std::vector<std::unique_ptr<TET>>& list) {
  auto translation = [&](const std::array<std::string, 3>& texts, bool negate) {
    auto et = std::make_unique<TET>(fElOwner);
    et->SetETType(etTC);
    for (int32_t j = 1; j <= 3; ++j) {
      const std::string& s = texts[static_cast<size_t>(j - 1)];
      et->TC()->SetCoordExpression(j, negate ? Negate(s) : s);
    }
    list.push_back(std::move(et));
  };
  auto rotation = [&](int32_t i, bool negate) {
    auto et = std::make_unique<TET>(fElOwner);
    const std::string& text = Angles[static_cast<size_t>(i)];
    double value = 0;
    // A plain number becomes a constant rotation in degrees, other text a time expression in
    // radians. The brackets make the factor apply to the whole text: a+b gives (a+b)*pi/180, not
    // a+b*pi/180.
    if (TryStrToFloatValue(Trim(text), value)) {
      et->SetETType(etRC);
      et->SetCoord0(negate ? -value : value);
    } else {
      et->SetETType(etRT);
      TETttrt* t = et->Time();
      t->SetTimeFunctionType(tfExpression);
      t->TimeFunction->sExpression = std::string(negate ? "-(" : "(") + text + (negate ? ")*pi/180" : ")*pi/180");
    }
    et->SetAxis(UnitAxis(Axes[static_cast<size_t>(i)]));
    list.push_back(std::move(et));
  };
  if (!reverse) {
    translation(ro1, false);
    for (int32_t i = 0; i < 3; ++i) rotation(i, false);
    translation(ro2, false);
  } else {
    // The inverse undoes the steps from last to first, each with its sign changed.
    translation(ro2, true);
    for (int32_t i = 2; i >= 0; --i) rotation(i, true);
    translation(ro1, true);
  }
}

bool TSymbolicPosition::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  auto axisIndex = [](const std::string& n, const char* prefix) -> int32_t {
    const std::string p = prefix;
    // Exactly one character may follow the prefix, so axis2 gives 1 while axis10 is refused.
    if (n.size() != p.size() + 1 || n.compare(0, p.size(), p) != 0) return -1;
    const char c = n.back();
    return c >= '1' && c <= '3' ? c - '1' : -1;
  };
  auto component = [](const std::string& n, const char* a, const char* b) -> int32_t {
    for (const char* p : {a, b}) {
      const std::string s = p;
      if (n.size() == s.size() + 1 && n.compare(0, s.size(), s) == 0 && n.back() >= 'x' && n.back() <= 'z')
        return n.back() - 'x';
    }
    return -1;
  };
  int32_t k;
  if ((k = axisIndex(name, "axis")) >= 0) {
    // The sign of an axis number is dropped, so -3 reads as 3.
    Axes[static_cast<size_t>(k)] = std::abs(StrToIntValue(value, errorCode));
    return true;
  }
  if ((k = component(name, "ro1", "p1")) >= 0) {
    SetExpressionParameter(fElOwner, value, errorCode, ro1[static_cast<size_t>(k)], true);
    return true;
  }
  if ((k = component(name, "ro2", "p2")) >= 0) {
    SetExpressionParameter(fElOwner, value, errorCode, ro2[static_cast<size_t>(k)], true);
    return true;
  }
  if ((k = axisIndex(name, "angle")) >= 0) {
    SetExpressionParameter(fElOwner, value, errorCode, Angles[static_cast<size_t>(k)], true);
    return true;
  }
  if (name == "mirroraxle") {
    fMirrorAxle = StrToIntValue(value, errorCode);
    return true;
  }
  return false;
}

void TSymbolicPosition::Save(std::vector<std::string>& lines) {
  TBasicElement::Save(lines);
  lines.push_back("  ");
  if (fMirrorAxle != 0) WriteIntParam(lines, fMirrorAxle, "mirroraxle");
  static const char* const k1[3] = {"p1x", "p1y", "p1z"};
  static const char* const k2[3] = {"p2x", "p2y", "p2z"};
  for (int32_t i = 0; i < 3; ++i) WriteStringParam(lines, ro1[static_cast<size_t>(i)], k1[i]);
  for (int32_t i = 0; i < 3; ++i) WriteStringParam(lines, ro2[static_cast<size_t>(i)], k2[i]);
  for (int32_t i = 0; i < 3; ++i)
    if (Axes[static_cast<size_t>(i)] != 0) WriteIntParam(lines, Axes[static_cast<size_t>(i)], "axis" + IntToStr(i + 1));
  for (int32_t i = 0; i < 3; ++i)
    if (!Angles[static_cast<size_t>(i)].empty())
      WriteStringParam(lines, Angles[static_cast<size_t>(i)], "angle" + IntToStr(i + 1));
}

void TSymbolicPosition::ElAssign(TBasicElement* source, bool copyHandle) {
  auto* s = dynamic_cast<TSymbolicPosition*>(source);
  if (!s || s == this) return;
  ro1 = s->ro1;
  ro2 = s->ro2;
  Axes = s->Axes;
  Angles = s->Angles;
  // The copied texts are evaluated in this object's own model, so the numbers can differ from
  // those of source.
  Refresh();
}

int32_t TSymbolicPosition::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  int32_t n = 0;
  for (auto* texts : {&ro1, &ro2, &Angles})
    for (std::string& s : *texts) n += ReplaceSymbol(oldName, newName, s);
  return n;
}

}  // namespace qw

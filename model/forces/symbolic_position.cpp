/*
 * Turns expression texts into a position vector and an orientation matrix, and writes a given
 * vector or matrix back as such texts. The texts and axis numbers are what gets saved; Refresh
 * derives the numbers and the Presented flags from them. Reading parameters or replacing
 * identifiers changes texts without evaluating them, so Refresh or Modified has to run before the
 * numbers follow.
 */
#include "model/forces/symbolic_position.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "foundation/rotations.h"
#include "model/custom_object.h"
#include "model/expression_checks.h"
#include "model/formula_lists.h"
#include "model/identifiers.h"
#include "modeltext/expressions/expression_text.h"
#include "modeltext/statement_values.h"

namespace qw {

namespace {
constexpr double kDegree = std::numbers::pi / 180.0;
}

TSymbolicPosition::TSymbolicPosition(TQWCustomObject* model, TReadWriteElement* owner) : TBasicElement(model, owner) {
  // The class gives this matrix no initial value, so it is set here for use before the first
  // Refresh.
  Mat3Identity(fOrientation);
}

std::unique_ptr<TBasicElement> TSymbolicPosition::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TSymbolicPosition>(model);
}

void TSymbolicPosition::Refresh() {
  TIdentifierList* ids = fElOwner ? fElOwner->IdentifierList.get() : nullptr;
  // the mirror first, then the rotations, each in the frame already turned
  Mat3Identity(fOrientation);
  if (fMirrorAxle >= 1 && fMirrorAxle <= 3) fOrientation(fMirrorAxle, fMirrorAxle) = -1.0;
  for (size_t i = 0; i < 3; ++i) {
    if (Axes[i] <= 0) continue;
    const double angle = EvalExpression(ids, Angles[i]);
    // kDegree turns degrees into radians, 90 into pi/2; a zero angle turns nothing and is skipped.
    if (angle != 0.0) ElementaryRotation(Axes[i], fOrientation, true, angle * kDegree);
  }
  for (int32_t k = 1; k <= 3; ++k) {
    nro1(k) = EvalExpression(ids, ro1[static_cast<size_t>(k - 1)]);
    nro2(k) = EvalExpression(ids, ro2[static_cast<size_t>(k - 1)]);
  }
  // the second shift is taken in the turned frame
  TVector3 turned;
  // With the mirror on axis 1, no rotations, nro1 = (1,0,0) and nro2 = (2,0,0), turned is (-2,0,0)
  // and the position (-1,0,0).
  Mat3MulVec(fOrientation, nro2, false, turned);
  Vec3SetSum(fPosition, nro1, turned);
  TMatrix3 identity;
  Mat3Identity(identity);
  TMatrix3 d;
  Mat3SetDiff(d, fOrientation, identity);
  PositionPresented = Vec3Length(fPosition) > 0;
  // A mirror alone counts as an orientation, as one element differs from the identity by 2. The
  // tolerance keeps rounding, as after a full turn of 360 degrees, from counting.
  OrientationPresented = Mat3AbsSum(d) >= 1e-12;
  Presented = PositionPresented || OrientationPresented;
}

// Compares with the previous evaluation, which Refresh then replaces, so a second call with
// unchanged texts and identifiers returns false.
bool TSymbolicPosition::Modified() {
  const TVector3 oldPosition = fPosition;
  const TMatrix3 oldOrientation = fOrientation;
  Refresh();
  TVector3 dp;
  Vec3SetDiff(dp, fPosition, oldPosition);
  TMatrix3 dm;
  Mat3SetDiff(dm, fOrientation, oldOrientation);
  return Vec3Length(dp) > 1e-9 || Mat3AbsSum(dm) >= 1e-10;
}

void TSymbolicPosition::SetPositionVector(const TVector3& v) {
  fPosition = v;
  nro1 = v;
  // With ro2 empty the whole shift sits in ro1 and no longer depends on the orientation.
  nro2 = {0.0, 0.0, 0.0};
  for (int32_t k = 1; k <= 3; ++k) {
    // fPosition keeps v in full but the text has 12 digits: 1/3 comes back from Refresh as
    // 0.333333333333, off by about 3e-13, far below the limit in Modified.
    ro1[static_cast<size_t>(k - 1)] = FloatToStrGeneral(v(k), 12);
    ro2[static_cast<size_t>(k - 1)].clear();
  }
}

void TSymbolicPosition::SetOrientationMatrix(const TMatrix3& m) {
  fOrientation = m;
  const long double det = Mat3Det(m);
  TMatrix3 decomposed;
  if (det > 0) {
    decomposed = m;
  } else if (det == 0) {
    Mat3Identity(decomposed);
  } else {
    // A negative determinant means a reflection, which no three rotations can give, so a mirror
    // axis is needed. For m = diag(1,-1,1) axis 2 is chosen, the product below is the identity and
    // the angles are zero.
    if (fMirrorAxle == 0) fMirrorAxle = 2;
    TMatrix3 mirror;
    Mat3Identity(mirror);
    if (fMirrorAxle >= 1 && fMirrorAxle <= 3) mirror(fMirrorAxle, fMirrorAxle) = -1.0;
    Mat3SetProduct(decomposed, mirror, m);
  }
  double a1 = 0, a2 = 0, a3 = 0;
  const bool euler = Mat3ToCardanAngles(decomposed, a1, a2, a3);
  // Refresh turns about Axes[i] by Angles[i], so the sequence and the angles must be set as a
  // pair.
  Axes = euler ? std::array<int32_t, 3>{1, 2, 1} : std::array<int32_t, 3>{1, 2, 3};
  if (std::isnan(a1)) a1 = 0;
  const double angles[3] = {a1, a2, a3};
  for (size_t i = 0; i < 3; ++i) Angles[i] = FloatToStrGeneral(angles[i] / kDegree, 12);
}

void TSymbolicPosition::Save(std::vector<std::string>& lines) {
  TBasicElement::Save(lines);
  lines.push_back("  ");
  if (fMirrorAxle != 0) WriteIntParam(lines, fMirrorAxle, "mirroraxle");
  static const char* const kRo1[3] = {"p1x", "p1y", "p1z"};
  static const char* const kRo2[3] = {"p2x", "p2y", "p2z"};
  for (size_t k = 0; k < 3; ++k) WriteStringParam(lines, ro1[k], kRo1[k]);
  for (size_t k = 0; k < 3; ++k) WriteStringParam(lines, ro2[k], kRo2[k]);
  for (size_t k = 0; k < 3; ++k)
    if (Axes[k] != 0) WriteIntParam(lines, Axes[k], "axis" + std::to_string(k + 1));
  for (size_t k = 0; k < 3; ++k)
    if (!Angles[k].empty()) WriteStringParam(lines, Angles[k], "angle" + std::to_string(k + 1));
}

bool TSymbolicPosition::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  auto expression = [&](std::string& target) { SetExpressionParameter(fElOwner, value, errorCode, target, true); };
  if (name.size() == 5 && name.compare(0, 4, "axis") == 0 && name[4] >= '1' && name[4] <= '3') {
    // The sign is dropped: "axis2" with the value -3 stores 3 in Axes[1].
    Axes[static_cast<size_t>(name[4] - '1')] = std::abs(StrToIntValue(value, errorCode));
    return true;
  }
  if (name.size() == 6 && name.compare(0, 5, "angle") == 0 && name[5] >= '1' && name[5] <= '3') {
    expression(Angles[static_cast<size_t>(name[5] - '1')]);
    return true;
  }
  // "ro1x" or "p1x" .. "ro2z" or "p2z"
  std::string key = name;
  // Both spellings end in one form: "ro2y" becomes "p2y" and selects ro2[1].
  if (key.size() == 4 && key.compare(0, 2, "ro") == 0) key = "p" + key.substr(2);
  if (key.size() == 3 && key[0] == 'p' && (key[1] == '1' || key[1] == '2') && key[2] >= 'x' && key[2] <= 'z') {
    auto& texts = key[1] == '1' ? ro1 : ro2;
    expression(texts[static_cast<size_t>(key[2] - 'x')]);
    return true;
  }
  if (name == "mirroraxle") {
    fMirrorAxle = StrToIntValue(value, errorCode);
    return true;
  }
  return false;
}

void TSymbolicPosition::ElAssign(TBasicElement* source, bool copyHandle) {
  auto* s = dynamic_cast<TSymbolicPosition*>(source);
  if (!s || s == this) return;
  ro1 = s->ro1;
  ro2 = s->ro2;
  Axes = s->Axes;
  Angles = s->Angles;
  // The copied texts are evaluated with this element's own owner, so the numbers can differ from
  // those of the source.
  Refresh();
}

int32_t TSymbolicPosition::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  int32_t count = 0;
  for (auto* texts : {&ro1, &ro2, &Angles})
    for (std::string& text : *texts) count += ReplaceSymbol(oldName, newName, text);
  return count;
}

}  // namespace qw

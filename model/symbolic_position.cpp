/*
 * Keeps the texts of a symbolic position and the numbers derived from them in step. Reading,
 * renaming and copying work on the texts; Refresh evaluates them with the identifiers of the owner
 * model and derives the orientation, the position and the presence flags. SetPosition and
 * SetOrientation go the other way and write texts that describe given numbers. The chain of
 * elementary transformations is built from the texts and axes, not from the evaluated numbers, so
 * expressions stay symbolic. After a change of texts the numbers are current only once Refresh has
 * run.
 */
#include "model/symbolic_position.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "foundation/number_text.h"
#include "foundation/qw_exception.h"
#include "foundation/rotations.h"
#include "foundation/text_utils.h"
#include "model/bodies/points.h"
#include "model/custom_object.h"
#include "model/expression_checks.h"
#include "model/formula_lists.h"
#include "model/identifiers.h"
#include "model/joints/elementary_transformation.h"
#include "modeltext/expressions/expression_text.h"
#include "modeltext/expressions/formula_helpers.h"
#include "modeltext/statement_values.h"

namespace qw {


namespace {

constexpr double kPi = 3.14159265358979323846;

// general number form with 12 significant digits; -0 is written as 0
void Number12(double v, std::string& out) {
  char buf[kDirectNumberTextSize];
  // Adding 0.0 turns -0 into +0. A length of zero from the direct conversion hands the number to
  // the general one.
  const size_t n = DirectNumberText(v + 0.0, 12, buf);
  out = n > 0 ? std::string(buf, n) : FloatToStrGeneral(v + 0.0, 12);
}

// the unit vector of a rotation axis number: 2 y, 3 z, anything else x
TVector3 AxisVector(int32_t axis) {
  if (axis == 2) return {0.0, 1.0, 0.0};
  if (axis == 3) return {0.0, 0.0, 1.0};
  return {1.0, 0.0, 0.0};
}

// an empty text is 0, and so is its negation
std::string NegatedText(const std::string& text) {
  // A blank text is returned as it is, so that no minus sign is put before nothing.
  if (Trim(text).empty()) return text;
  std::string r;
  NegateExpressionText(text, r);
  return r;
}

// "axis" statement value: the absolute value of the integer
int32_t AbsAxis(const std::string& value, int32_t& errorCode) {
  // Widened to 64 bits before the sign is dropped: -2147483648 has no positive counterpart in 32
  // bits, and ends here as 2147483647.
  const int64_t v = StrToIntValue(value, errorCode);
  const int64_t a = v < 0 ? -v : v;
  return a > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(a);
}

}  // namespace

TSymbolicPosition::TSymbolicPosition(TQWCustomObject* model, TReadWriteElement* owner) : TBasicElement(model, owner) {
  Mat3Identity(fOrientation);
}

std::unique_ptr<TBasicElement> TSymbolicPosition::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TSymbolicPosition>(model);
}

double TSymbolicPosition::EvalText(const std::string& Text) const {
  // The value depends on the owner's identifiers, so one text can give different numbers in two
  // models or after an identifier changes.
  if (fElOwner) return EvalExpression(fElOwner->IdentifierList.get(), Text);
  // without a model only plain numbers have a value
  double v = 0;
  if (!TryStrToFloatValue(Trim(Text), v)) return 0.0;
  return v;
}

// The orientation is mirror * R1 * R2 * R3 and the position is ro1 + orientation * ro2, so the
// orientation must be complete before ro2 is turned. With ro1 = (1, 0, 0), 180 degrees about z and
// ro2 = (2, 0, 0), the turned vector is (-2, 0, 0) and the position (-1, 0, 0).
void TSymbolicPosition::Refresh() {
  // the mirror, then the rotations about the axes already turned
  Mat3Identity(fOrientation);
  if (fMirrorAxle >= 1 && fMirrorAxle <= 3) fOrientation(fMirrorAxle, fMirrorAxle) = -1.0;
  for (size_t i = 0; i < 3; ++i) {
    // Axis 0 means no rotation, whatever its angle text holds.
    if (Axes.a[i] <= 0) continue;
    const double angle = EvalText(Angles.s[i]);
    if (angle == 0) continue;
    TMatrix3 r;
    Mat3Identity(r);
    Mat3AxisRotation(Axes.a[i], r, angle * kPi / 180.0);
    Mat3Mul(fOrientation, r, fOrientation);
  }
  // the translations, ro2 in the turned frame
  double* const first[3] = {&nro1.x, &nro1.y, &nro1.z};
  double* const second[3] = {&nro2.x, &nro2.y, &nro2.z};
  for (size_t i = 0; i < 3; ++i) {
    *first[i] = EvalText(ro1.s[i]);
    *second[i] = EvalText(ro2.s[i]);
  }
  TVector3 turned;
  Mat3MulVec(fOrientation, nro2, false, turned);
  Vec3Add(nro1, turned, fPosition);

  // The test is for exactly zero: without rotation, ro1 = (1, 0, 0) and ro2 = (-1, 0, 0) cancel
  // and count as no position.
  PositionPresented = Vec3Length(fPosition) > 0;
  OrientationPresented = !Mat3IsIdentity(fOrientation);
  Presented = PositionPresented || OrientationPresented;
}

// The comparison is with the numbers of the last refresh, and the new ones replace them. A second
// call with unchanged texts and identifiers therefore returns false.
bool TSymbolicPosition::GetModified() {
  const TVector3 oldPosition = fPosition;
  const TMatrix3 oldOrientation = fOrientation;
  Refresh();
  TVector3 d;
  Vec3Sub(fPosition, oldPosition, d);
  return Vec3Length(d) > 1e-9 || !Mat3SameAs(fOrientation, oldOrientation);
}

// The vectors keep full precision while the texts hold 12 digits, so a later Refresh can move the
// position by the rounding. ro2 must be emptied, or Refresh would add it to the new position.
void TSymbolicPosition::SetPosition(const TVector3& V) {
  fPosition = V;
  nro1 = V;
  Vec3Zero(nro2);
  Number12(V.x, ro1.s[0]);
  Number12(V.y, ro1.s[1]);
  Number12(V.z, ro1.s[2]);
  for (std::string& t : ro2.s) t.clear();
}

void TSymbolicPosition::SetOrientation(const TMatrix3& M) {
  fOrientation = M;
  const long double det = Mat3Det(M);
  TMatrix3 proper;
  if (det > 0) {
    proper = M;
  } else if (det == 0) {
    Mat3Identity(proper);
  } else {
    // an improper matrix: take the mirror out first
    if (fMirrorAxle == 0) fMirrorAxle = 2;
    // A mirror is its own inverse, so M = mirror * proper, the order in which Refresh multiplies.
    // For M = diag(1, -1, 1) with no mirror axis set, axis 2 is taken and proper becomes the
    // identity.
    TMatrix3 mirror;
    Mat3Identity(mirror);
    if (fMirrorAxle >= 1 && fMirrorAxle <= 3) mirror(fMirrorAxle, fMirrorAxle) = -1.0;
    Mat3Mul(mirror, M, proper);
  }
  double a[3] = {0.0, 0.0, 0.0};
  // The result tells which sequence the three angles belong to: x, y, x when true, x, y, z
  // otherwise. Axes and angles have to be stored together, as the same angles about other axes
  // describe another matrix.
  const bool second = Mat3ToCardanAngles(proper, a[0], a[1], a[2]);
  Axes = second ? TPositionAxes{{1, 2, 1}} : TPositionAxes{{1, 2, 3}};
  if (std::isnan(a[0])) a[0] = 0.0;
  for (size_t i = 0; i < 3; ++i) Number12(a[i] * 180.0 / kPi, Angles.s[i]);
}

// Takes the orientation of the last refresh. The ro2 texts do not travel, so the point lies at the
// position only when ro2 is zero.
std::unique_ptr<TQW3dOrientedPoint> TSymbolicPosition::GetQWOrientedPoint() {
  auto p = std::make_unique<TQW3dOrientedPoint>(fElOwner);
  p->Orientation = fOrientation;
  for (int32_t i = 1; i <= 3; ++i) p->SetCoordExpression(i, ro1(i));
  return p;
}

// The orientation is set at once, but the coordinates arrive as texts: fPosition follows at the
// next Refresh.
void TSymbolicPosition::SetQWOrientedPoint(const TQW3dOrientedPoint& P) {
  SetOrientation(P.Orientation);
  for (int32_t i = 1; i <= 3; ++i) ro1(i) = P.GetCoordExpression(i);
}

// The inverse of a chain is the inverse of each step in the opposite order, so Reverse negates
// every translation and angle and also swaps the order of the list.
std::vector<TETDescription> TSymbolicPosition::GetETDescriptions(bool Reverse) const {
  auto translation = [&](const CoorStr& texts) {
    TETDescription d;
    d.ETType = kETConstTranslation;
    for (int32_t i = 1; i <= 3; ++i) d.Coords(i) = Reverse ? NegatedText(texts(i)) : texts(i);
    return d;
  };
  auto rotation = [&](int32_t i) {
    TETDescription d;
    d.Axis = AxisVector(Axes(i));
    double angle = 0;
    // A plain number gives a constant rotation in degrees; other texts become a function in
    // radians. Reversed, "30" gives the angle -30 and "a+b" gives "-(a+b)*pi/180", where the
    // brackets keep the sign and the factor on the whole sum.
    if (TryStrToFloatValue(Trim(Angles(i)), angle)) {
      d.ETType = kETConstRotation;
      d.Angle = Reverse ? -angle : angle;
    } else {
      d.ETType = kETTimeRotation;
      d.Expression = (Reverse ? "-(" : "(") + Angles(i) + ")*pi/180";
    }
    return d;
  };

  std::vector<TETDescription> list;
  if (!Reverse) {
    list.push_back(translation(ro1));
    for (int32_t i = 1; i <= 3; ++i) list.push_back(rotation(i));
    list.push_back(translation(ro2));
  } else {
    list.push_back(translation(ro2));
    for (int32_t i = 3; i >= 1; --i) list.push_back(rotation(i));
    list.push_back(translation(ro1));
  }
  return list;
}

std::unique_ptr<TOOList<TBasicElement>> TSymbolicPosition::GetETList(bool Reverse) const {
  auto list = std::make_unique<TOOList<TBasicElement>>();
  for (const TETDescription& d : GetETDescriptions(Reverse)) list->Add(MakeETFromDescription(fElOwner, d));
  return list;
}

// Only the texts change here; the evaluated numbers stay as they are.
int32_t TSymbolicPosition::ReplaceIdent(const std::string& OldSymbol, const std::string& NewSymbol) {
  int32_t n = 0;
  for (int32_t i = 1; i <= 3; ++i) {
    n += ReplaceSymbol(OldSymbol, NewSymbol, ro1(i));
    n += ReplaceSymbol(OldSymbol, NewSymbol, ro2(i));
    n += ReplaceSymbol(OldSymbol, NewSymbol, Angles(i));
  }
  return n;
}

void TSymbolicPosition::ElAssign(TBasicElement* Source, bool KeepHandle) {
  auto* s = dynamic_cast<TSymbolicPosition*>(Source);
  if (!s) return;
  ro1 = s->ro1;
  ro2 = s->ro2;
  Axes = s->Axes;
  Angles = s->Angles;
  // The copied texts are evaluated with this position's own model, so the numbers can differ from
  // those of the source.
  Refresh();
}

// Zero axes, empty angles and a zero mirror axis are not written; a newly created position already
// has these values when the block is read back.
void TSymbolicPosition::Save(std::vector<std::string>& Lines) {
  TBasicElement::Save(Lines);
  Lines.push_back("  ");
  if (fMirrorAxle != 0) WriteIntParam(Lines, fMirrorAxle, "mirroraxle");
  static const char* const kP1[3] = {"p1x", "p1y", "p1z"};
  static const char* const kP2[3] = {"p2x", "p2y", "p2z"};
  for (int32_t i = 1; i <= 3; ++i) WriteStringParam(Lines, ro1(i), kP1[i - 1]);
  for (int32_t i = 1; i <= 3; ++i) WriteStringParam(Lines, ro2(i), kP2[i - 1]);
  for (int32_t i = 1; i <= 3; ++i)
    if (Axes(i) != 0) WriteIntParam(Lines, Axes(i), "axis" + IntToStr(i));
  for (int32_t i = 1; i <= 3; ++i)
    if (!Angles(i).empty()) WriteStringParam(Lines, Angles(i), "angle" + IntToStr(i));
}

bool TSymbolicPosition::ReadParameter(const std::string& s1, const std::string& s2, int32_t& Err_Code) {
  // key "<prefix><c>": c is 1, 2, 3 or x, y, z
  auto index = [&](const char* prefix, const char* last) -> int32_t {
    const std::string p = prefix;
    if (s1.size() != p.size() + 1 || s1.compare(0, p.size(), p) != 0) return 0;
    for (int32_t i = 0; i < 3; ++i)
      if (s1.back() == last[i]) return i + 1;
    return 0;
  };
  auto store = [&](std::string& target) { SetExpressionParameter(fElOwner, s2, Err_Code, target, true); };

  if (int32_t i = index("axis", "123")) {
    Axes(i) = AbsAxis(s2, Err_Code);
  } else if (int32_t i = std::max(index("ro1", "xyz"), index("p1", "xyz"))) {
    store(ro1(i));
  } else if (int32_t i = std::max(index("ro2", "xyz"), index("p2", "xyz"))) {
    store(ro2(i));
  } else if (int32_t i = index("angle", "123")) {
    store(Angles(i));
  } else if (s1 == "mirroraxle") {
    fMirrorAxle = StrToIntValue(s2, Err_Code);
  } else {
    // the owner's block holds these statements among its own: other keys are the owner's
    return false;
  }
  return true;
}

}  // namespace qw

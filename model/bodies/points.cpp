/*
 * Implements the points that bodies carry: coordinates are kept as expression texts, and their
 * numbers, evaluated in the owning model's identifiers, are cached in NumericValue. The setters
 * keep the two in step, Point0 and GetVector0 carry the cached numbers into the model frame
 * through the parent body, and Save writes the texts back. Derived classes add a frame built from
 * three rotations, or a direction vector. Sensors and local systems also read themselves back, key
 * by key, from the block they save. The parent is held both as pointer and as handle, so that
 * CorrectParent can restore the pointer from the handle.
 */
#include "model/bodies/points.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "foundation/number_lists.h"
#include "foundation/rotations.h"
#include "foundation/text_utils.h"
#include "model/bodies/body.h"
#include "model/custom_object.h"
#include "model/expression_checks.h"
#include "model/formula_lists.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "modeltext/expressions/expression_text.h"
#include "modeltext/expressions/formula_helpers.h"
#include "modeltext/statement_values.h"

namespace qw {

namespace {

// appends a token of a point list: a single quote inside is doubled, so
// that the text stays one token
void AppendQuoted(std::string& line, std::string_view text) {
  line += '\'';
  for (char c : text) {
    // The extra quote goes before the character itself: a'b is written as 'a''b'.
    if (c == '\'') line += '\'';
    line += c;
  }
  line += '\'';
}

// a double quote would end a quoted statement value early
std::string PointNoDoubleQuotes(const std::string& text) {
  std::string s = text;
  // This cannot be undone from the saved text: both 6" and 6' are written as 6'.
  for (char& c : s)
    if (c == '"') c = '\'';
  return s;
}

TIdentifierList* PointIdents(TQWCustomObject* model) { return model ? model->IdentifierList.get() : nullptr; }

// The error text is dropped, so callers get nothing but the number, also for a text that is
// refused.
double Eval(TQWCustomObject* model, const std::string& text) {
  std::string error;
  return EvalExpression(PointIdents(model), text, error);
}

std::string GeneralNumber(double v) { return FloatToStrGeneral(v, 15); }

}  // namespace

double PointCoordinateValue(TQWCustomObject* model, const std::string& text) { return Eval(model, text); }

std::string PointItemLine(std::string_view x, std::string_view y, std::string_view z, std::string_view name,
                          size_t extra) {
  // room for the indent, the texts with their quotes and blanks, and what the caller appends
  std::string line;
  // For the texts 1, 2, 0 and A this is 6 + 12 + 4 = 22 characters plus extra. Doubled quotes are
  // not counted; the string grows if they need more.
  line.reserve(6 + 4 * 3 + x.size() + y.size() + z.size() + name.size() + extra);
  line = "      ";
  for (std::string_view text : {x, y, z}) {
    AppendQuoted(line, text);
    line += ' ';
  }
  AppendQuoted(line, name);
  // The appenders below begin with a blank of their own, so two blanks stand between the name and
  // what they add.
  line += ' ';
  return line;
}

void AppendPointRotations(std::string& line, const std::array<int32_t, 3>& axes, const std::array<double, 3>& angles) {
  // Axis and angle alternate: axes 3, 1, 0 with angles 90, 30, 0 append '3' '90' '1' '30' '0' '0'.
  for (size_t k = 0; k < 3; ++k)
    line.append(" '").append(IntToStr(axes[k])).append("' '").append(GeneralNumber(angles[k])).append("'");
}

void AppendVectorComponents(std::string& line, const std::array<double, 3>& components) {
  for (double c : components) line.append(" '").append(GeneralNumber(c)).append("'");
}

// ---- TQW3DPoint ----

TQW3DPoint::TQW3DPoint(TQWCustomObject* model, TReadWriteElement* owner) : TVisualElement(model, owner) {
  CanCopy = true;
  UniqueName = true;
  QWTag = fHandle;
  // Derived constructors run after this one, which lets TSensor and TLocalSC put their own type
  // here.
  BasicElementType = etPoint;
}

// Each derived class overrides this; with the inherited version its copy would be a plain point.
std::unique_ptr<TBasicElement> TQW3DPoint::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TQW3DPoint>(model);
}

const std::string& TQW3DPoint::GetComment() const { return GetPointComment(); }

void TQW3DPoint::SetComment(const std::string& text) { SetPointComment(text); }

// Pointer and handle change together here. The handle -1 stands for no parent and makes
// CorrectParent do nothing.
void TQW3DPoint::SetParent(TBasicElement* parent) {
  fParent = parent;
  ParentHandle = parent ? parent->fHandle : -1;
}

// Null without a parent as well as for a parent that is no body; the callers treat both cases
// alike.
TBody* TQW3DPoint::ParentBody() const { return dynamic_cast<TBody*>(fParent); }

std::string TQW3DPoint::StringPoint() const {
  std::string s = "(";
  for (int32_t i = 0; i < 3; ++i) {
    if (i > 0) s += ",";
    // The texts a, blank and 2 give (a,0,2). Trimming serves the test only: a text that isn't
    // blank keeps its outer blanks.
    s += Trim(fPoint[i]).empty() ? std::string("0") : fPoint[i];
  }
  return s + ")";
}

// Refreshes the cache as well as returning it. Without an owner there are no identifiers to
// evaluate with, so the last numbers are returned. The texts count from 0, the vector from 1.
TVector3 TQW3DPoint::Value() {
  if (!fElOwner) return NumericValue;
  for (int32_t i = 1; i <= 3; ++i) NumericValue(i) = Eval(fElOwner, fPoint[i - 1]);
  return NumericValue;
}

void TQW3DPoint::SetFromNumeric(const TVector3& value) {
  for (int32_t i = 1; i <= 3; ++i) fPoint.Set(static_cast<size_t>(i - 1), GeneralNumber(value(i)));
  // The unrounded value is cached, not the one read back from the text, until the next evaluation
  // replaces it.
  NumericValue = value;
}

// Evaluates all three texts again, while SetCoordinateExpression evaluates just the one that is
// set.
void TQW3DPoint::SetCoordExpression(int32_t i, const std::string& text) {
  if (i < 1 || i > 3) return;
  fPoint.Set(static_cast<size_t>(i - 1), text);
  Value();
}

void TQW3DPoint::SetCoordinateExpression(int32_t i, const std::string& text) {
  if (i < 1 || i > 3) return;
  fPoint.Set(static_cast<size_t>(i - 1), text);
  if (fElOwner) NumericValue(i) = Eval(fElOwner, text);
}

// The caller has already evaluated text to value; nothing here checks that the two agree.
void TQW3DPoint::SetCoordinateNumber(int32_t i, std::string_view text, double value) {
  if (i < 1 || i > 3) return;
  fPoint.Set(static_cast<size_t>(i - 1), text);
  if (fElOwner) NumericValue(i) = value;
}

namespace {

// what the list reader sets, handed on to the point it stands for
class TPointSide final : public TPointListItem {
 public:
  // Not owned. It has to be set before any of the setters below runs, as they use it without a
  // test; PointSideOf does so.
  TQW3DPoint* Point = nullptr;
  void SetCoordinateExpression(int32_t i, const std::string& text) override { Point->SetCoordinateExpression(i, text); }
  void SetCoordinateNumber(int32_t i, std::string_view text, double value) override {
    Point->SetCoordinateNumber(i, text, value);
  }
  void SetRotationAxis(int32_t i, int32_t axis) override { Point->SetRotationAxis(i, axis); }
  void SetRotationAngle(int32_t i, double angle) override { Point->SetRotationAngle(i, angle); }
  void SetComponent(int32_t i, double value) override { Point->SetComponent(i, value); }
};

}  // namespace

TPointListItem* PointSideOf(TQW3DPoint* point) {
  if (!point) return nullptr;
  // One object serves the whole thread: after PointSideOf(p) and then PointSideOf(q), the first
  // result also writes to q.
  thread_local TPointSide side;
  side.Point = point;
  return &side;
}

// An element that is no point becomes null in the cast, and PointSideOf hands that null on.
TPointListItem* PointListItemOf(TBasicElement* element) { return PointSideOf(dynamic_cast<TQW3DPoint*>(element)); }

std::string TQW3DPoint::GetCoordExpression(int32_t i) const {
  if (i < 1 || i > 3) return {};
  return fPoint[i - 1];
}

int32_t TQW3DPoint::ExtSSys() const {
  if (!fParent) return -1;
  if (BaseBody && fParent == BaseBody.get()) return 0;
  TQWCustomObject* top = fParent->GetTopModel();
  // A parent without a top model gets the same 0 as the base body.
  return top ? top->fSimGlobalIndex : 0;
}

TVector3 TQW3DPoint::GetVector0() const { return {0.0, 0.0, 0.0}; }

// Turns the cached coordinates by the body's orientation, then adds its position: in an unturned
// body at (1,0,0), the point (0,2,0) lies at (1,2,0). The texts are not evaluated here, so
// NumericValue must be up to date.
TVector3 TQW3DPoint::Point0() const {
  TBody* body = ParentBody();
  if (!body) return NumericValue;
  TVector3 r;
  Mat3MulVec(body->Orientation, NumericValue, false, r);
  Vec3AddTo(r, body->Position);
  return r;
}

void TQW3DPoint::CorrectParent() {
  auto* mbs = dynamic_cast<TQWMBSObject*>(fElOwner);
  if (!mbs || ParentHandle < 0) return;
  if (BaseBody && ParentHandle == BaseBody->fHandle) {
    SetParent(BaseBody.get());
    return;
  }
  // SetParent takes the handle anew from the element found. If the lookup gives null, the handle
  // becomes -1 and a later call no longer searches.
  SetParent(mbs->GetElementByHandle(etBody, ParentHandle));
}

std::string TQW3DPoint::GetFullName(int32_t mode) {
  if (mode == 1) return " r= (" + fPoint[0] + " : " + fPoint[1] + " : " + fPoint[2] + ")";
  return GetFullName();
}

std::string TQW3DPoint::ItemLine(size_t extra) const {
  return PointItemLine(fPoint.View(0), fPoint.View(1), fPoint.View(2), fName, extra);
}

// The common element lines are not written here: they end in ";", which
// would end the list statement inside the body's block, and the list reader
// takes only coordinates, names and rotations.
void TQW3DPoint::Save(std::vector<std::string>& lines) { lines.push_back(ItemLine()); }

void TQW3DPoint::ElAssign(TBasicElement* source, bool copyHandle) {
  TVisualElement::ElAssign(source, copyHandle);
  auto* p = dynamic_cast<TQW3DPoint*>(source);
  if (!p) return;
  // The texts are evaluated again rather than the numbers copied, because the same identifier may
  // have another value in this point's model.
  for (int32_t i = 1; i <= 3; ++i) SetCoordExpression(i, p->fPoint[i - 1]);
  SetComment(p->GetComment());
  // The copy hangs on the very same parent object as the source; nothing is looked up in this
  // point's model.
  SetParent(p->fParent);
}

// Needed when an identifier gets a new value: the texts stay the same, so no setter updates the
// cache.
void TQW3DPoint::RefreshNumeric() { NumericValue = Value(); }

// Changes the texts alone, and writes back just those in which something was replaced;
// NumericValue is not evaluated again.
int32_t TQW3DPoint::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  int32_t n = 0;
  for (size_t i = 0; i < 3; ++i) {
    std::string t = fPoint[i];
    const int32_t k = ReplaceSymbol(oldName, newName, t);
    if (k > 0) fPoint.Set(i, t);
    n += k;
  }
  return n;
}

// ---- TQW3dOrientedPoint ----

TQW3dOrientedPoint::TQW3dOrientedPoint(TQWCustomObject* model, TReadWriteElement* owner) : TQW3DPoint(model, owner) {
  // The matrix must be valid from the start, since SetRotationAxis and SetRotationAngle may store
  // their values without rebuilding it.
  Mat3Identity(Orientation);
}

std::unique_ptr<TBasicElement> TQW3dOrientedPoint::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TQW3dOrientedPoint>(model);
}

int32_t TQW3dOrientedPoint::GetAxis(int32_t k) const { return k >= 1 && k <= 3 ? fAxes[k - 1] : 0; }

void TQW3dOrientedPoint::SetAxis(int32_t k, int32_t n) {
  if (k < 1 || k > 3) return;
  fAxes[k - 1] = n;
  CalcOrientation();
}

double TQW3dOrientedPoint::GetAngle(int32_t k) const { return k >= 1 && k <= 3 ? fAngles[k - 1] : 0.0; }

// The angle is stored in degrees; CalcOrientation converts it to radians.
void TQW3dOrientedPoint::SetAngle(int32_t k, double degrees) {
  if (k < 1 || k > 3) return;
  fAngles[k - 1] = degrees;
  CalcOrientation();
}

// Saves rebuilding the matrix while a list is read. On a new point, axis 3 for rotation 1 is just
// stored, and the angle 90 that follows rebuilds the matrix once. An index out of range falls
// through to SetAxis, which ignores it.
void TQW3dOrientedPoint::SetRotationAxis(int32_t i, int32_t axis) {
  // a rotation without an angle turns nothing, about any axis
  if (i >= 1 && i <= 3 && fAngles[static_cast<size_t>(i - 1)] == 0) {
    fAxes[static_cast<size_t>(i - 1)] = axis;
    return;
  }
  SetAxis(i, axis);
}

void TQW3dOrientedPoint::SetRotationAngle(int32_t i, double angle) {
  // nor does a rotation without an axis, or one whose angle stays zero
  if (i >= 1 && i <= 3) {
    const auto k = static_cast<size_t>(i - 1);
    // Both the old and the new angle must be zero: going from 90 to 0 has to rebuild, because the
    // matrix still holds the turn.
    if (fAxes[k] <= 0 || (fAngles[k] == 0 && angle == 0)) {
      fAngles[k] = angle;
      return;
    }
  }
  SetAngle(i, angle);
}

void TQW3dOrientedPoint::CalcOrientation() {
  // The rotations accumulate in the matrix, so it starts afresh each time. Their order matters,
  // and one without a positive axis or with a zero angle is skipped: axes 3, 0, 1 with angles 90,
  // 45, 30 turn by 90 about axis 3, then by 30 about axis 1.
  Mat3Identity(Orientation);
  // each rotation turns about an axis of the frame turned so far
  for (int32_t k = 0; k < 3; ++k)
    if (fAxes[k] > 0 && fAngles[k] != 0)
      ElementaryRotation(fAxes[k], Orientation, true, fAngles[k] * std::numbers::pi / 180.0);
}

// The third column of the matrix, which is (0,0,1) for an unturned frame.
TVector3 TQW3dOrientedPoint::GetVectorEx() const { return {Orientation(1, 3), Orientation(2, 3), Orientation(3, 3)}; }

TVector3 TQW3dOrientedPoint::GetVector0() const {
  TBody* body = ParentBody();
  if (!body) return {0.0, 0.0, 0.0};
  TVector3 r;
  // A direction is turned with the body but not shifted, so the body's position plays no part,
  // unlike in Point0.
  Mat3MulVec(body->Orientation, GetVectorEx(), false, r);
  return r;
}

void TQW3dOrientedPoint::Save(std::vector<std::string>& lines) {
  // three rotations of an axis and a short angle each
  std::string line = ItemLine(48);
  AppendPointRotations(line, fAxes, fAngles);
  lines.push_back(std::move(line));
}

void TQW3dOrientedPoint::ElAssign(TBasicElement* source, bool copyHandle) {
  TQW3DPoint::ElAssign(source, copyHandle);
  if (auto* p = dynamic_cast<TQW3dOrientedPoint*>(source)) {
    fAngles = p->fAngles;
    fAxes = p->fAxes;
  }
  // The arrays are copied directly, so the matrix is built once here instead of in each setter.
  // From a source without rotations this point keeps its own.
  CalcOrientation();
}

// ---- TQW3DVector ----

TQW3DVector::TQW3DVector(TQWCustomObject* model, TReadWriteElement* owner) : TQW3DPoint(model, owner) {}

std::unique_ptr<TBasicElement> TQW3DVector::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TQW3DVector>(model);
}

TVector3 TQW3DVector::GetVector0() const {
  TBody* body = ParentBody();
  if (!body) return {0.0, 0.0, 0.0};
  TVector3 r;
  // Vector is used at its full length; it is not scaled to a unit vector.
  Mat3MulVec(body->Orientation, Vector, false, r);
  return r;
}

void TQW3DVector::Save(std::vector<std::string>& lines) {
  // three components in general format
  std::string line = ItemLine(3 * 26);
  AppendVectorComponents(line, {Vector(1), Vector(2), Vector(3)});
  lines.push_back(std::move(line));
}

void TQW3DVector::ElAssign(TBasicElement* source, bool copyHandle) {
  TQW3DPoint::ElAssign(source, copyHandle);
  if (auto* v = dynamic_cast<TQW3DVector*>(source)) Vector = v->Vector;
}

// ---- TSensor ----

TSensor::TSensor(TQWCustomObject* model, TReadWriteElement* owner) : TQW3dOrientedPoint(model, owner) {
  BasicElementType = etSensor;
}

std::unique_ptr<TBasicElement> TSensor::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TSensor>(model);
}

// The result tells whether the key is known, not whether the value was good. A refusal shows in
// errorCode, which is left untouched on success so that an earlier one survives.
bool TSensor::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  std::string s;
  if (name == "name") {
    SetName(UnquoteValue(value, s));
  } else if (name == "comment") {
    SetComment(UnquoteValue(value, s));
  } else if (name == "body") {
    auto* mbs = dynamic_cast<TQWMBSObject*>(fElOwner);
    SetParent(mbs ? mbs->GetBodyByName(UnquoteValue(value, s)) : nullptr);
  } else if (name == "point") {
    std::vector<std::string> items = StrToStringList(value, ',');
    // Save ends the list with a comma, so items after the third are tolerated and ignored. With
    // fewer than three the coordinates stay as they are.
    if (items.size() >= 3)
      for (int32_t i = 1; i <= 3; ++i) {
        std::string text;
        int32_t code = 0;
        // The status is shared between checks; clearing it keeps the result of an earlier text
        // from being taken for this one's.
        CalcErrorStatus.err_code = 0;
        SetExpressionParameter(fElOwner, items[static_cast<size_t>(i - 1)], code, text, true);
        if (code != 0) errorCode = code;
        // The text is stored even when the check reported an error.
        SetCoordExpression(i, text);
      }
  } else {
    return false;
  }
  return true;
}

void TSensor::SaveSensorLines(std::vector<std::string>& lines) {
  lines.push_back("  name =\"" + PointNoDoubleQuotes(fName) + "\";");
  std::string bodyName;
  TBody* body = ParentBody();
  if (auto* mbs = dynamic_cast<TQWMBSObject*>(fElOwner))
    bodyName = mbs->GetBodyFullName(body);
  else if (fParent)
    bodyName = fParent->GetName();
  lines.push_back("  body=\"" + PointNoDoubleQuotes(bodyName) + "\";");
  // The expressions are written as they stand, not their values: 1, a and 0 give point=1,a,0,; in
  // the block.
  lines.push_back("  point=" + fPoint[0] + "," + fPoint[1] + "," + fPoint[2] + ",;");
  if (!GetComment().empty()) lines.push_back("  comment=\"" + PointNoDoubleQuotes(GetComment()) + "\";");
}

// The inherited rotations are not written for a sensor; TLocalSC adds them in a line of its own.
void TSensor::Save(std::vector<std::string>& lines) {
  lines.push_back("with sensor;");
  SaveSensorLines(lines);
}

// ---- TLocalSC ----

TLocalSC::TLocalSC(TQWCustomObject* model, TReadWriteElement* owner) : TSensor(model, owner) {
  BasicElementType = etLSC;
}

std::unique_ptr<TBasicElement> TLocalSC::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TLocalSC>(model);
}

bool TLocalSC::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  // The sensor keys come first, so just the one additional key is left to handle here.
  if (TSensor::ReadParameter(name, value, errorCode)) return true;
  if (name != "rotation") return false;
  TDoubleArray a;
  StrToDoubleArray(value, a, ',');
  if (a.size() >= 6)
    for (int32_t k = 0; k < 3; ++k) {
      // Axis and angle alternate in the list: 3,90,1,30,0,0 gives the axes 3, 1, 0 and the angles
      // 90, 30, 0. The limit below also keeps the conversion to int32_t in range and turns a NaN
      // into 0.
      double axis = a[static_cast<size_t>(2 * k)];
      // an axis far outside the three is no axis
      fAxes[k] = std::fabs(axis) < 1e6 ? static_cast<int32_t>(std::nearbyint(axis)) : 0;
      fAngles[k] = a[static_cast<size_t>(2 * k + 1)];
    }
  // The loop fills the arrays without the setters, so the matrix has to be rebuilt here.
  CalcOrientation();
  return true;
}

void TLocalSC::Save(std::vector<std::string>& lines) {
  lines.push_back("with localsc;");
  SaveSensorLines(lines);
  std::string line = "  rotation=";
  // Writes the pairs in the order ReadParameter expects, with the angles in degrees.
  for (int32_t k = 0; k < 3; ++k) line += IntToStr(fAxes[k]) + "," + GeneralNumber(fAngles[k]) + ",";
  lines.push_back(line + ";");
}

}  // namespace qw

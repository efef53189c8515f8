// Points of body 1 on a plane or on a Z-surface: limits, one- or two-sided
// contact, locking, clearance and the plane fitted to the points.
#include <cmath>
#include <numbers>

#include "foundation/contours/contour.h"
#include "foundation/contours/curve_segment.h"
#include "foundation/rotations.h"
#include "foundation/text_utils.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/contacts/contact.h"
#include "model/contour_text.h"
#include "model/custom_object.h"
#include "model/mbs_object.h"
#include "model/formula_lists.h"
#include "model/point_lists.h"
#include "modeltext/expressions/expression_text.h"
#include "modeltext/expressions/formula_helpers.h"
#include "modeltext/statement_values.h"

namespace qw {

namespace {

// Only value is lowered and trimmed, so what must be given in lower case: " TRUE " matches "true",
// but nothing would ever match "True".
bool LowerIs(const std::string& value, const char* what) { return LowerCase(Trim(value)) == what; }

// a plain number: the value is kept as its text; anything else is refused
bool NumberText(const std::string& value, int32_t& errorCode) {
  double v = 0.0;
  // Infinity and NaN are refused along with text that is no number. The caller stores the text
  // only on true, so a refused value leaves the old one in place.
  if (TryStrToFloat(Trim(value), v) && std::isfinite(v)) return true;
  errorCode = 13;
  return false;
}

// A contact without a model yields a null list, which RefreshNumeric hands on to
// EvalSymbolicPoints.
TIdentifierList* IdentsOf(TQWCustomObject* model) { return model ? model->IdentifierList.get() : nullptr; }

// the closed rectangle of four lines
void MakeRectangle(TCustomContinuum& c) {
  c.Clear();
  // The corners run from lower left through lower right and upper right to upper left.
  // RefreshNumeric writes the bounds into the curves by index in this same order, so the two must
  // be changed together. The unit square is only a start until the bounds are set.
  const double corners[4][2] = {{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}};
  for (const auto& p : corners) c.Add(CurveClasses()[ctLine]->Create(p[0], p[1]));
  c.Close();
  c.Refresh();
}

}  // namespace

// the soil's parameters as the soil tables give them: n, kc, kphi, c, phi,
// the shear deformation modulus K, the unloading stiffness k0 + au z
const char* const TContPlanePoint::kSoilKeys[kSoilCount] = {"n", "kc", "kphi", "c", "phi", "k", "k0", "au"};

// Both contours are created here because RefreshNumeric, Save and ElAssign dereference them
// without a null check.
TContPlanePoint::TContPlanePoint(TQWCustomObject* model, TReadWriteElement* owner)
    : TPlaneContact(model, owner),
      PlaneFigure(std::make_unique<TCustomContinuum>()),
      Rectangle(std::make_unique<TCustomContinuum>()) {
  BasicElementType = etPointsPlaneContact;
  MakeRectangle(*Rectangle);
}

TContPlanePoint::~TContPlanePoint() = default;

std::unique_ptr<TBasicElement> TContPlanePoint::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TContPlanePoint>(model);
}

// Locking and close contact exclude each other from this side: switching locking on switches close
// contact off, while switching it off leaves close contact as it was.
void TContPlanePoint::SetLockingContact(bool value) {
  fLockingContact = value;
  if (value) SetCloseContact(false);
}

// Each limit is kept as an expression text, and its setter reevaluates at once so that the
// rectangle, CenterPoint and Radius follow. Writing the field directly leaves these stale until
// the next RefreshNumeric.
void TContPlanePoint::SetPLimitXMin(const std::string& t) { fPLimitXMin = t; RefreshNumeric(); }
void TContPlanePoint::SetPLimitXMax(const std::string& t) { fPLimitXMax = t; RefreshNumeric(); }
void TContPlanePoint::SetPLimitYMin(const std::string& t) { fPLimitYMin = t; RefreshNumeric(); }
void TContPlanePoint::SetPLimitYMax(const std::string& t) { fPLimitYMax = t; RefreshNumeric(); }
void TContPlanePoint::SetPCircleX(const std::string& t) { fPCircleX = t; RefreshNumeric(); }
void TContPlanePoint::SetPCircleY(const std::string& t) { fPCircleY = t; RefreshNumeric(); }
void TContPlanePoint::SetPCircleR(const std::string& t) { fPCircleR = t; RefreshNumeric(); }

// The index is not checked here, so callers test Points.Count() first. An item that is not a
// TQW3DPoint counts as the origin.
TVector3 TContPlanePoint::NumericPoint(int32_t i) {
  auto* p = dynamic_cast<TQW3DPoint*>(Points[i]);
  return p ? p->Value() : TVector3{0.0, 0.0, 0.0};
}

void TContPlanePoint::AddPoint(const TVector3& v) {
  auto p = std::make_unique<TQW3DPoint>(fElOwner);
  p->SetParent(this);
  p->SetFromNumeric(v);
  Points.Add(std::move(p));
}

// Fits the plane to the points: it is put through the first point, and with auto normal and at
// least three points its normal comes from the first three. Further points have no influence, so
// the order of the list matters.
void TContPlanePoint::CalcCloseContact() {
  if (Points.Count() == 0) return;
  auto* first = dynamic_cast<TQW3DPoint*>(Points[0]);
  TVector3 d{0.0, 0.0, 0.0};
  for (int32_t i = 1; i <= 3; ++i) {
    // The expression is copied rather than its value, so the plane point stays parametric like the
    // point it comes from.
    if (first) SetPlanePointExpression(i, first->GetCoordExpression(i));
    d(i) = Value(NormalDeviation[static_cast<size_t>(i - 1)]);
  }
  // With fewer than three points, or with auto normal off, the plane still moves to the first
  // point but keeps its normal.
  if (Points.Count() < 3 || !fAutoNormal) return;
  const TVector3 p0 = NumericPoint(0), p1 = NumericPoint(1), p2 = NumericPoint(2);
  TVector3 a, b, n;
  Vec3Sub(p1, p0, a);
  Vec3Sub(p2, p1, b);
  Vec3Cross(a, b, n);
  // Coincident or collinear points give a zero cross product and no direction, so the previous
  // normal is kept instead of dividing by a zero length.
  if (Vec3Length(n) <= 0) return;
  Vec3Normalize(n);
  TVector3 m;
  // The deviation is subtracted before the sign is reversed, so it ends up added to the reversed
  // normal. Points (0,0,0), (1,0,0), (0,1,0) give n = (0,0,1); without deviation the result is
  // (0,0,-1), and with d = (0.1,0,0) it is about (0.0995, 0, -0.995).
  Vec3Sub(n, d, m);
  Vec3Normalize(m);
  Vec3Negate(m);
  fPlaneNormal = m;
}

// Reads into a temporary list and appends the result to Points, so points already present stay.
// Items read before an error are kept too, and errorCode is touched only on failure.
void TContPlanePoint::ReadPoints(const std::string& text, int32_t& errorCode) {
  TOOList<TBasicElement> read;
  TPointListClass cls{TPointListKind::Point,
                      [](TQWCustomObject* model, TReadWriteElement* owner) -> std::unique_ptr<TBasicElement> {
                        return std::make_unique<TQW3DPoint>(model, owner);
                      },
                      PointListItemOf};
  int32_t code = 0;
  CalcErrorStatus.err_code = 0;
  try {
    ReadPointList(text, read, cls, this, false, code);
  } catch (const std::exception&) {
    // An exception from the reader becomes an ordinary error code, so it does not leave this
    // method.
    code = 1;
  }
  if (code != 0) errorCode = code;
  while (read.Count() > 0) {
    // Taking the items from the front keeps their order, on which CalcCloseContact depends.
    // Extract hands over ownership, so the item must be moved on into Points.
    std::unique_ptr<TBasicElement> item = read.Extract(read[0]);
    if (auto* p = dynamic_cast<TQW3DPoint*>(item.get())) p->SetParent(this);
    Points.Add(std::move(item));
  }
}

// In close contact the plane is fitted to the points, which belong to body 1, so the normal is
// taken from that body; otherwise the plane belongs to body 2. Without a parent there is no body
// and the result is null.
TBody* TContPlanePoint::BodyForNormalCalc() {
  if (!Parent) return nullptr;
  return fCloseContact ? Parent->GetBody1() : Parent->GetBody2();
}

// Adds the turn of the limits to the plane's matrix. The turn is about the z axis and multiplied
// from the right, so it acts in the plane's own axes and leaves the normal unchanged.
void TContPlanePoint::AMatrix(TMatrix3& A) {
  TPlaneContact::AMatrix(A);
  if (LimitAngle == 0) return;
  const TVector3 z{0.0, 0.0, 1.0};
  TMatrix3 t, r;
  Turning(-LimitAngle, &z, &t);
  // The product goes to a separate matrix because A is itself a factor.
  Mat3Mul(A, t, r);
  A = r;
}

// The result tells whether the name is known, not whether the value was good: a bad value still
// returns true and is reported through errorCode. The base class is asked first, so a name it
// accepts never gets to the branches below.
bool TContPlanePoint::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TPlaneContact::ReadParameter(name, value, errorCode)) return true;
  // For this flag, autonormal and locking, any text but "true" means false. For unilateral it is
  // the reverse: any text but "false" means true.
  if (name == "closecontact") SetCloseContact(LowerIs(value, "true"));
  else if (name == "points") ReadPoints(value, errorCode);
  else if (name == "clearance" || name == "clearence") ReadExpression(value, Clearance, errorCode);
  else if (name == "autonormal") SetAutoNormal(LowerIs(value, "true"));
  else if (name == "unilateral") Unilateral = !LowerIs(value, "false");
  else if (name == "locking") SetLockingContact(LowerIs(value, "true"));
  else if (name == "dnormalx") ReadExpression(value, NormalDeviation[0], errorCode);
  else if (name == "dnormaly") ReadExpression(value, NormalDeviation[1], errorCode);
  else if (name == "dnormalz") ReadExpression(value, NormalDeviation[2], errorCode);
  else if (name == "xmin" || name == "xmax" || name == "ymin" || name == "ymax" || name == "cx" || name == "cy" ||
           name == "cr") {
    // The expression is read into a local text and passed to the setter, so that the numeric
    // limits are refreshed as well.
    std::string text;
    ReadExpression(value, text, errorCode);
    if (name == "xmin") SetPLimitXMin(text);
    else if (name == "xmax") SetPLimitXMax(text);
    else if (name == "ymin") SetPLimitYMin(text);
    else if (name == "ymax") SetPLimitYMax(text);
    else if (name == "cx") SetPCircleX(text);
    else if (name == "cy") SetPCircleY(text);
    else {
      SetPCircleR(text);
      // Of the three circle parameters only the radius selects the circle as the limit; cx and cy
      // merely store its centre.
      CurveType = 2;
    }
  } else if (name == "limitangle") {
    // The text holds degrees and the field radians: 90 is stored as about 1.5708, and Save
    // converts back.
    LimitAngle = StrToFloatValue(value, errorCode) * std::numbers::pi / 180;
  } else if (name == "limitcurve") {
    std::string error;
    if (!qw::ReadFromString(*PlaneFigure, value, &error)) errorCode = 13;
    CurveType = 1;
  } else if (name == "groundcontact") {
    // An unknown kind reports error 13 and leaves SoilGround as it was.
    const std::string kind = LowerCase(Trim(value));
    if (kind == "soil") SoilGround = true;
    else if (kind == "linear") SoilGround = false;
    else errorCode = 13;
  } else if (name == "patchsize" || name == "patcharea") {
    std::string& target = name == "patchsize" ? PatchSize : PatchArea;
    if (NumberText(value, errorCode)) target = Trim(value);
  } else if (name == "soildata") {
    std::string s;
    SoilDataName = Trim(UnquoteValue(value, s));
  } else if (name.rfind("soil_", 0) == 0) {
    // Five is the length of "soil_", so "soil_kphi" gives the key "kphi", found at index 2. The
    // same index addresses SoilValues, so the order of kSoilKeys must match it.
    const std::string key = name.substr(5);
    int32_t i = 0;
    while (i < kSoilCount && key != kSoilKeys[i]) ++i;
    // An unknown key counts as an unknown name, which lets TContZPoints offer it to its surface.
    if (i == kSoilCount) return false;
    if (NumberText(value, errorCode)) SoilValues[size_t(i)] = Trim(value);
  } else {
    return false;
  }
  return true;
}

void TContPlanePoint::Save(std::vector<std::string>& lines) {
  TPlaneContact::Save(lines);
  // An unlimited plane writes neither the angle nor any limit curve.
  if (!FUnlimitedPlane) {
    WriteFloatParam(lines, "limitangle", LimitAngle * 180 / std::numbers::pi);
    // CurveType selects the one limit that is written: 0 the four bounds, 1 the free contour in
    // PlaneFigure, 2 the circle.
    switch (CurveType) {
      case 0:
        WriteStringParam(lines, fPLimitXMin, "xmin");
        WriteStringParam(lines, fPLimitXMax, "xmax");
        WriteStringParam(lines, fPLimitYMin, "ymin");
        WriteStringParam(lines, fPLimitYMax, "ymax");
        break;
      case 1: {
        lines.push_back("limitcurve={");
        std::string text;
        WriteToString(*PlaneFigure, text, 3);
        std::string line;
        // The contour's text is cut at line feeds and carriage returns are dropped, so that each
        // entry of lines holds a single line.
        for (char c : text) {
          if (c == '\r') continue;
          if (c == '\n') {
            lines.push_back(line);
            line.clear();
          } else {
            line += c;
          }
        }
        // Text that does not end with a line feed leaves its last line here.
        if (!line.empty()) lines.push_back(line);
        lines.push_back("};");
        break;
      }
      case 2:
        WriteStringParam(lines, fPCircleX, "cx");
        WriteStringParam(lines, fPCircleY, "cy");
        WriteStringParam(lines, fPCircleR, "cr");
        break;
      default: break;
    }
  }
  if (!Unilateral) lines.push_back("    unilateral=false;");
  if (fLockingContact) lines.push_back("    locking=true;");
  WriteStringParam(lines, Clearance, "clearance");
  if (fCloseContact) {
    lines.push_back("    closecontact=true;");
    // The deviations matter only while the normal is computed from the points, so they are left
    // out when auto normal is off.
    if (fAutoNormal) {
      WriteStringParam(lines, "true", "autonormal");
      WriteStringParam(lines, NormalDeviation[0], "dnormalx");
      WriteStringParam(lines, NormalDeviation[1], "dnormaly");
      WriteStringParam(lines, NormalDeviation[2], "dnormalz");
    } else {
      WriteStringParam(lines, "false", "autonormal");
    }
  }
  if (SoilGround) lines.push_back("    groundcontact=soil;");
  if (!PatchSize.empty() || !PatchArea.empty()) {
    lines.push_back("    ");
    if (!PatchSize.empty()) WriteStringParam(lines, PatchSize, "patchsize");
    if (!PatchArea.empty()) WriteStringParam(lines, PatchArea, "patcharea");
  }
  bool soilLine = false;
  for (int32_t i = 0; i < kSoilCount; ++i) {
    if (SoilValues[size_t(i)].empty()) continue;
    // The flag makes this entry appear once, before the first value that is set; when all are
    // empty, nothing is written.
    if (!soilLine) lines.push_back("    ");
    soilLine = true;
    WriteStringParam(lines, SoilValues[size_t(i)], std::string("soil_") + kSoilKeys[i]);
  }
  if (!SoilDataName.empty()) {
    std::string name = SoilDataName;
    // The name is written between double quotes, so one inside it would clash with them and is
    // replaced by a single quote: a"b goes out as a'b.
    for (char& c : name)
      if (c == '"') c = '\'';
    lines.push_back("    ");
    WriteStringParam(lines, "\"" + name + "\"", "soildata");
  }
  // In this save mode everything but the points is written.
  if (ComSaveType) return;
  lines.push_back("    points={");
  for (int32_t i = 0; i < Points.Count(); ++i) {
    auto* p = dynamic_cast<TQW3DPoint*>(Points[i]);
    if (!p) continue;
    std::string line = "      ";
    // Coordinates are written as quoted expressions, not as values, so parameters survive: a point
    // at 0, h, 1 gives '0' 'h' '1'.
    for (int32_t k = 1; k <= 3; ++k) line += "'" + p->GetCoordExpression(k) + "' ";
    lines.push_back(line);
  }
  lines.push_back("    };");
}

void TContPlanePoint::SetElOwner(TQWCustomObject* model) {
  TPlaneContact::SetElOwner(model);
  // Points keep an owner model of their own, which has to change together with that of the
  // contact.
  for (int32_t i = 0; i < Points.Count(); ++i) Points[i]->SetElOwner(model);
}

void TContPlanePoint::ElAssign(TBasicElement* source, bool copyHandle) {
  TPlaneContact::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TContPlanePoint*>(source);
  // Assigning to itself must stop here, since the Clear below would empty the very list that is to
  // be copied.
  if (!s || s == this) return;
  Points.Clear();
  for (int32_t i = 0; i < s->Points.Count(); ++i) {
    auto* from = dynamic_cast<TQW3DPoint*>(s->Points[i]);
    if (!from) continue;
    auto p = std::make_unique<TQW3DPoint>(fElOwner);
    p->SetParent(this);
    // Copying expressions keeps the points parametric, and the new points belong to this contact's
    // model.
    for (int32_t k = 1; k <= 3; ++k) p->SetCoordExpression(k, from->GetCoordExpression(k));
    Points.Add(std::move(p));
  }
  fCloseContact = s->fCloseContact;
  Clearance = s->Clearance;
  SetAutoNormal(s->fAutoNormal);
  if (fAutoNormal) NormalDeviation = s->NormalDeviation;
  Unilateral = s->Unilateral;
  // This has to follow the copy of fCloseContact: when the source is locking, the setter switches
  // close contact off again.
  SetLockingContact(s->fLockingContact);
  if (!FUnlimitedPlane) {
    SetPLimitXMin(s->fPLimitXMin);
    SetPLimitXMax(s->fPLimitXMax);
    SetPLimitYMin(s->fPLimitYMin);
    SetPLimitYMax(s->fPLimitYMax);
    // The angle is set before the circle because the circle's setters refresh CenterPoint, which
    // depends on it.
    LimitAngle = s->LimitAngle;
    SetPCircleX(s->fPCircleX);
    SetPCircleY(s->fPCircleY);
    SetPCircleR(s->fPCircleR);
  }
  Assign(*PlaneFigure, *s->PlaneFigure);
  // Refreshes once more after the contour has been copied, since the setters above ran with the
  // old contour, or not at all for an unlimited plane.
  RefreshNumeric();
  CurveType = s->CurveType;
  SoilGround = s->SoilGround;
  PatchSize = s->PatchSize;
  PatchArea = s->PatchArea;
  SoilValues = s->SoilValues;
  SoilDataName = s->SoilDataName;
}

// Looks up the soil data set by name. The nearest model wins, so a set in an inner model hides one
// of the same name further out. Null means that no name is given or that it was not found.
TSoilDataSet* TContPlanePoint::ChosenSoilData() const {
  if (SoilDataName.empty()) return nullptr;
  // the contact's own model first, then the models that own it
  int32_t depth = 0;
  // The limit of 64 steps ends the walk even if the chain of owners should run in a circle. Models
  // of another class are passed over, not treated as the end.
  for (TQWCustomObject* m = fElOwner; m && depth < 64; m = m->fElOwner, ++depth)
    if (auto* mbs = dynamic_cast<TQWMBSObject*>(m))
      if (TSoilDataSet* set = mbs->FindSoilDataSet(SoilDataName)) return set;
  return nullptr;
}

// Turns the limit expressions into numbers. Without a parent nothing is done, so the setters can
// be called before the contact is attached.
void TContPlanePoint::RefreshNumeric() {
  if (!Parent) return;
  TPlaneContact::RefreshNumeric();
  // the rectangle's corners from the four bounds
  const std::string xs[4] = {fPLimitXMin, fPLimitXMax, fPLimitXMax, fPLimitXMin};
  // Paired by index with xs: bounds of -1 to 2 in x and 0 to 3 in y give (-1,0), (2,0), (2,3),
  // (-1,3).
  const std::string ys[4] = {fPLimitYMin, fPLimitYMin, fPLimitYMax, fPLimitYMax};
  for (int32_t k = 0; k < 4 && k < Rectangle->Count(); ++k) {
    TCurve* c = Rectangle->GetCurve(k);
    c->SetSymbolicX(xs[k]);
    c->SetSymbolicY(ys[k]);
  }
  // The curves hold only the new texts up to this point; the evaluation gives them their numbers.
  EvalSymbolicPoints(IdentsOf(fElOwner), Rectangle.get());
  EvalSymbolicPoints(IdentsOf(fElOwner), PlaneFigure.get());
  // The centre starts in the plane's own axes with z = 0, and stays so if there is no second body
  // or no normal.
  CenterPoint = {Value(fPCircleX), Value(fPCircleY), 0.0};
  TVector3 position, vector;
  if (Parent->GetBody2() && AnimatedNormal(position, vector)) {
    TMatrix3 A, OA;
    AMatrix(A);
    // The centre is turned by the plane's matrix, including the limit angle, then by the body's
    // orientation, and shifted to the plane's position. With both matrices unity, a centre (2,1)
    // and position (10,0,5) give (12,1,5).
    Mat3Mul(Parent->GetBody2()->Orientation, A, OA);
    TVector3 t;
    Mat3MulVec(OA, CenterPoint, false, t);
    Vec3Add(position, t, CenterPoint);
  }
  Radius = Value(fPCircleR);
}

// Returns the number of replacements, summed over the base class, points, limits and contour.
// Patch and soil values are accepted as plain numbers only, so they hold no names to replace.
int32_t TContPlanePoint::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  int32_t n = TPlaneContact::ReplaceIdent(oldName, newName);
  for (int32_t i = 0; i < Points.Count(); ++i) {
    auto* p = dynamic_cast<TQW3DPoint*>(Points[i]);
    if (!p) continue;
    for (int32_t k = 1; k <= 3; ++k) {
      std::string t = p->GetCoordExpression(k);
      const int32_t c = ReplaceSymbol(oldName, newName, t);
      // The replacement was made in a copy of the text, so it has to be written back.
      if (c) p->SetCoordExpression(k, t);
      n += c;
    }
  }
  for (std::string* t : {&Clearance, &fPLimitXMin, &fPLimitXMax, &fPLimitYMin, &fPLimitYMax, &fPCircleX, &fPCircleY,
                         &fPCircleR, &NormalDeviation[0], &NormalDeviation[1], &NormalDeviation[2]})
    n += ReplaceSymbol(oldName, newName, *t);
  n += RenameIdentInPoints(PlaneFigure.get(), oldName, newName);
  RefreshNumeric();
  return n;
}

void TContPlanePoint::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  TPlaneContact::Verify(errors, kindText, tag);
  // Three points are needed for the cross product in CalcCloseContact. With a normal given by hand
  // this demand does not apply.
  if (fCloseContact && fAutoNormal && Points.Count() < 3) AddError(errors, kindText, tag, 231);
  if (!fCloseContact && Points.Count() == 0) AddError(errors, kindText, tag, 232);
  // the soil's pressure divides by the patch size and its force scales with the area
  auto positive = [](const std::string& text) {
    double v = 0.0;
    // Empty text passes as not given; "0" and "-2" fail, and so does text that is no number.
    return text.empty() || (TryStrToFloat(text, v) && v > 0);
  };
  if (SoilGround && !positive(PatchSize)) AddError(errors, kindText, tag, 7300);
  if (SoilGround && !positive(PatchArea)) AddError(errors, kindText, tag, 7301);
  // A missing name is no error; only a name that cannot be found in the contact's model or its
  // owners is.
  if (SoilGround && !SoilDataName.empty() && !ChosenSoilData()) AddError(errors, kindText, tag, 2200);
}

// ---------------------------------------------------------------- points on a Z-surface

TContZPoints::TContZPoints(TQWCustomObject* model, TReadWriteElement* owner) : TContPlanePoint(model, owner) {}

std::unique_ptr<TBasicElement> TContZPoints::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TContZPoints>(model);
}

// Auto normal is switched off whatever the value, so for a Z-surface CalcCloseContact never
// derives a normal from the points.
void TContZPoints::SetCloseContact(bool value) {
  fCloseContact = value;
  SetAutoNormal(false);
}

void TContZPoints::SetContactMaterialForZSurface(const std::string& name) {
  // Setting the same name again must not mark the materials as changed.
  if (name == fContactMaterialForZSurface) return;
  fContactMaterialForZSurface = name;
  fContactMaterialsWasChanged = true;
}

void TContZPoints::SetContactMaterialForPoints(const std::string& name) {
  if (name == fContactMaterialForPoints) return;
  fContactMaterialForPoints = name;
  fContactMaterialsWasChanged = true;
}

bool TContZPoints::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  // The surface sees only names that the plane contact has not recognised, so a surface parameter
  // must not share a name with one of those.
  if (TContPlanePoint::ReadParameter(name, value, errorCode)) return true;
  return Surface.ReadParameter(fElOwner, name, value, errorCode);
}

void TContZPoints::Save(std::vector<std::string>& lines) {
  TContPlanePoint::Save(lines);
  Surface.Save(lines);
}

void TContZPoints::ElAssign(TBasicElement* source, bool copyHandle) {
  TContPlanePoint::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TContZPoints*>(source);
  // A source that is a plain plane contact passes on only the common part; the surface and
  // materials here stay as they are.
  if (!s || s == this) return;
  Surface.Assign(s->Surface);
  fContactMaterialForZSurface = s->fContactMaterialForZSurface;
  fContactMaterialForPoints = s->fContactMaterialForPoints;
  // The names are copied directly, without their setters, so the change mark is taken from the
  // source instead of being raised by the copy.
  fContactMaterialsWasChanged = s->fContactMaterialsWasChanged;
}

int32_t TContZPoints::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  return TContPlanePoint::ReplaceIdent(oldName, newName) + Surface.ReplaceIdent(oldName, newName);
}

void TContZPoints::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  TContPlanePoint::Verify(errors, kindText, tag);
  std::vector<std::pair<int32_t, bool>> findings;
  // The surface only collects its findings as message numbers with a warning flag; they are then
  // reported under this contact's text and tag.
  Surface.Verify(fElOwner, this, findings);
  for (const auto& [message, warning] : findings) AddError(errors, kindText, tag, message, warning);
}

}  // namespace qw

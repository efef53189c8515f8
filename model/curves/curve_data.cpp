/*
 * Evaluates the four kinds of curve shape, each in the curve's own frame, from the texts or points
 * it stores. Expression curves compile x, y and z into evaluators that read LocalP, contours ask
 * their TCustomContinuum, and space points go through a B-spline or a cubic spline with a
 * parameter from 0 to 1. Except for the contour, what Init builds is a cache: a change of the data
 * drops it, and the next evaluation builds it again. Stored texts remain the source, and
 * RefreshNumeric derives the numbers from them anew when identifiers change.
 */
#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "foundation/contours/contour.h"
#include "foundation/cubic_spline.h"
#include "foundation/text_utils.h"
#include "model/bodies/points.h"
#include "model/contour_text.h"
#include "model/curves/curve.h"
#include "model/custom_object.h"
#include "model/expression_checks.h"
#include "model/forces/scalar_force_util.h"
#include "model/formula_lists.h"
#include "model/identifiers.h"
#include "model/point_lists.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/expression_text.h"
#include "modeltext/expressions/formula_helpers.h"
#include "modeltext/statement_values.h"

namespace qw {

namespace {

// Without a model the text is evaluated with no identifier list. The error text is dropped, so a
// caller sees just the number.
double EvalText(TQWCustomObject* model, const std::string& text) {
  std::string error;
  return EvalExpression(model ? model->IdentifierList.get() : nullptr, text, error);
}

TVector3 Axpy(const TVector3& a, double s, const TVector3& b) { return {a.x + s * b.x, a.y + s * b.y, a.z + s * b.z}; }

// an expression of p: stored as written, the reader's code set when it is refused
void StoreCurveExpression(TQWCustomObject* model, const std::string& value, std::string& target, int32_t& errorCode) {
  // The text is stored before it is checked, so a refused expression is kept and can still be
  // shown or saved. Without a model there is nothing to check it against.
  target = value;
  int32_t position = 0;
  if (model && !VerifyExpression(value, etCurveExpression, model, false, position)) errorCode = 12;
}

}  // namespace

TQWCurveData::TQWCurveData(TQWCustomObject* model, TReadWriteElement* owner) : TBasicElement(model, owner) {}

// ---------------------------------------------------------------- expressions

TQWCurveExpression::TQWCurveExpression(TQWCustomObject* model, TReadWriteElement* owner)
    : TQWCurveData(model, owner) {}

// Defined here because the header only declares TEvaluatorList, and unique_ptr needs the complete
// type to delete it.
TQWCurveExpression::~TQWCurveExpression() = default;

std::unique_ptr<TBasicElement> TQWCurveExpression::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TQWCurveExpression>(model);
}

// Text and number are set together: Save writes the text, PMin answers with the number.
void TQWCurveExpression::SetPMin(const std::string& text) {
  fPMin = text;
  nPMin = EvalText(fElOwner, text);
}

void TQWCurveExpression::SetPMax(const std::string& text) {
  fPMax = text;
  nPMax = EvalText(fElOwner, text);
}

void TQWCurveExpression::Init() {
  TGlobalParserScope scope;
  TParser& parser = scope.Parser();
  // The parser gets the address of LocalP, so the compiled formulas read whatever GetCurvePoint
  // stored there last. The variable and the identifiers have to be known before the formulas are
  // added.
  parser.AddVariable("p", &LocalP);
  ConnectParserToIdentifiers(parser, fElOwner ? fElOwner->IdentifierList.get() : nullptr, fElOwner);
  if (!EvaluatorList) EvaluatorList = std::make_unique<TEvaluatorList>();
  // GetCurvePoint reads the formulas by index 0, 1 and 2, so old ones must go first.
  EvaluatorList->Clear();
  // a formula that does not compile leaves fewer than three: the curve is the origin
  try {
    EvaluatorList->AddFormula(X);
    EvaluatorList->AddFormula(Y);
    EvaluatorList->AddFormula(Z);
  } catch (const std::exception&) {
    // Drops the formulas that did compile, so that no curve is left with only some of its
    // coordinates.
    EvaluatorList->Clear();
  }
}

TVector3 TQWCurveExpression::GetCurvePoint(double p) {
  if (!EvaluatorList) Init();
  // The value has to be stored before Calc runs. LocalP is shared by the three formulas and keeps
  // the last value evaluated.
  LocalP = p;
  if (EvaluatorList->Count() != 3) return {0.0, 0.0, 0.0};
  return {EvaluatorList->Calc(0), EvaluatorList->Calc(1), EvaluatorList->Calc(2)};
}

void TQWCurveExpression::GetCurvePointsAndDerivs(bool first, bool second, double p, TCurveDerivs& d) {
  // central differences
  constexpr double h = 1e-5;
  // The point itself is needed by the second difference below. Near the ends of the range the
  // formulas are also evaluated 1e-5 outside it.
  d.Point = GetCurvePoint(p);
  if (!first && !second) return;
  const TVector3 a = GetCurvePoint(p + h);
  const TVector3 b = GetCurvePoint(p - h);
  // For x = p * p at p = 1 the two neighbours differ by 4e-5; half of that divided by 1e-5 gives
  // 2.
  if (first) d.D1 = {(a.x - b.x) * 0.5 / h, (a.y - b.y) * 0.5 / h, (a.z - b.z) * 0.5 / h};
  // Dividing by h * h = 1e-10 magnifies rounding: an error of 1e-16 in a coordinate becomes about
  // 1e-6 in the second derivative. A smaller h would make this worse.
  if (second)
    d.D2 = {(a.x + b.x - 2 * d.Point.x) / (h * h), (a.y + b.y - 2 * d.Point.y) / (h * h),
            (a.z + b.z - 2 * d.Point.z) / (h * h)};
}

bool TQWCurveExpression::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (name == "x") StoreCurveExpression(fElOwner, value, X, errorCode);
  else if (name == "y") StoreCurveExpression(fElOwner, value, Y, errorCode);
  else if (name == "z") StoreCurveExpression(fElOwner, value, Z, errorCode);
  else if (name == "pmin" || name == "pmax") {
    std::string text;
    int32_t code = 0;
    SetExpressionParameter(fElOwner, value, code, text, true);
    // The code is passed on only when it is set, so a good statement does not clear the error of
    // an earlier one.
    if (code != 0) errorCode = code;
    if (name == "pmin") SetPMin(text);
    else SetPMax(text);
  } else {
    return false;
  }
  // Any accepted statement makes the compiled formulas stale. An unknown name has already returned
  // and leaves them in place.
  EvaluatorList.reset();
  return true;
}

void TQWCurveExpression::Save(std::vector<std::string>& lines) {
  lines.push_back("  with curveexpression;");
  // The texts are written, not their values, so a limit given by an identifier still follows it
  // after reading.
  lines.push_back("    x=" + X + "; y=" + Y + "; z=" + Z + "; pmin=" + fPMin + "; pmax=" + fPMax + ";");
}

void TQWCurveExpression::ElAssign(TBasicElement* source, bool copyHandle) {
  TQWCurveData::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TQWCurveExpression*>(source);
  if (!s || s == this) return;
  X = s->X;
  Y = s->Y;
  Z = s->Z;
  // The limits are evaluated again rather than copied, because this object may belong to a model
  // where the identifiers have other values.
  SetPMin(s->fPMin);
  SetPMax(s->fPMax);
  EvaluatorList.reset();
}

// The limits may depend on identifiers whose values have changed. The formulas are dropped too and
// compiled again at the next evaluation.
void TQWCurveExpression::RefreshNumeric() {
  nPMax = EvalText(fElOwner, fPMax);
  nPMin = EvalText(fElOwner, fPMin);
  EvaluatorList.reset();
}

int32_t TQWCurveExpression::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  int32_t n = 0;
  for (std::string* t : {&X, &Y, &Z, &fPMin, &fPMax}) n += ReplaceSymbol(oldName, newName, *t);
  // A renaming that touched nothing keeps the compiled formulas.
  if (n) EvaluatorList.reset();
  return n;
}

// ---------------------------------------------------------------- planar contour

TQWCurve2DPoints::TQWCurve2DPoints(TQWCustomObject* model, TReadWriteElement* owner)
    : TQWCurveData(model, owner), Curve(std::make_unique<TCustomContinuum>()) {}

TQWCurve2DPoints::~TQWCurve2DPoints() = default;

std::unique_ptr<TBasicElement> TQWCurve2DPoints::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TQWCurve2DPoints>(model);
}

// the contour parameter at its first and at its last vertex
double TQWCurve2DPoints::PMin() {
  // The test for an empty contour comes first, since First and Last need a vertex. A modified
  // contour is refreshed before its path value is read, or the value could belong to the former
  // shape.
  if (Curve->Count() == 0) return 0.0;
  if (Curve->FModified) Curve->Refresh();
  return Curve->First()->FPath;
}

double TQWCurve2DPoints::PMax() {
  if (Curve->Count() == 0) return 0.0;
  if (Curve->FModified) Curve->Refresh();
  return Curve->Last()->FPath;
}

TVector3 TQWCurve2DPoints::GetCurvePoint(double p) {
  // An empty contour answers with the origin, in line with the range 0..0 from PMin and PMax.
  if (Curve->Count() == 0) return {0.0, 0.0, 0.0};
  double x = 0, y = 0;
  Curve->Derivations(0, p, x, y);
  return {x, y, 0.0};
}

void TQWCurve2DPoints::GetCurvePointsAndDerivs(bool first, bool second, double p, TCurveDerivs& d) {
  d = TCurveDerivs{};
  if (Curve->Count() == 0) return;
  d.Point = GetCurvePoint(p);
  double x = 0, y = 0;
  // A derivative the contour cannot give stays at the zero set above. The curve lies in its x-y
  // plane, so z is 0 throughout.
  if (first && Curve->Derivations(1, p, x, y)) d.D1 = {x, y, 0.0};
  if (second && Curve->Derivations(2, p, x, y)) d.D2 = {x, y, 0.0};
}

bool TQWCurve2DPoints::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TQWCurveData::ReadParameter(name, value, errorCode)) return true;
  if (name != "curve") return false;
  int32_t code = 0;
  // The reader's own code is replaced by 13, and a good value leaves errorCode as it was. The
  // contour is refreshed in both cases, so it matches whatever has been read.
  ReadCurveValue(*Curve, value, code);
  if (code != 0) errorCode = 13;
  Curve->Refresh();
  return true;
}

void TQWCurve2DPoints::Save(std::vector<std::string>& lines) {
  lines.push_back("  with curve2dpoints;");
  // An empty contour writes only its block header.
  if (Curve->Count() > 0) SaveCurveStatement(lines, "curve", *Curve);
}

void TQWCurve2DPoints::ElAssign(TBasicElement* source, bool copyHandle) {
  TQWCurveData::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TQWCurve2DPoints*>(source);
  if (!s || s == this) return;
  // The points are copied first and then evaluated with this object's model, since identifiers may
  // have other values there.
  Assign(*Curve, *s->Curve);
  RefreshNumeric();
}

void TQWCurve2DPoints::RefreshNumeric() {
  // Symbolic coordinates are evaluated before the contour is refreshed, so the refresh works with
  // the new numbers.
  EvalSymbolicPoints(fElOwner ? fElOwner->IdentifierList.get() : nullptr, Curve.get());
  Curve->Refresh();
}

int32_t TQWCurve2DPoints::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  return RenameIdentInPoints(Curve.get(), oldName, newName);
}

// ---------------------------------------------------------------- B-spline of points

TPointsBSpline::TPointsBSpline(const std::vector<TVector3>& points, int32_t order, bool periodic) {
  const int32_t n = static_cast<int32_t>(points.size());
  // Without points fControl stays empty, and Evaluate then answers with the origin.
  if (n == 0) return;
  // A degree of p needs at least p + 1 control points: order 4 with three points falls to degree
  // 2, and a single point always gives degree 0.
  fDegree = std::clamp(order - 1, 0, std::max(n - 1, 0));
  const int32_t p = fDegree;
  fControl = points;
  if (periodic && p > 0 && n > p) {
    // closed: the first p points again, uniform knots, the domain one turn
    for (int32_t i = 0; i < p; ++i) fControl.push_back(points[static_cast<size_t>(i)]);
    // Five points of order 4 give p = 3, m = 8 and the knots 0 to 11. The usable domain runs from
    // knot 3 to knot 8, so u = 0 maps to 3 and u = 1 to 8, exactly one span for each point.
    const int32_t m = static_cast<int32_t>(fControl.size());
    for (int32_t i = 0; i <= m + p; ++i) fKnots.push_back(i);
    fT0 = p;
    fScale = n;
    return;
  }
  // clamped uniform knots over 0..1
  const int32_t m = n;
  // The p + 1 equal knots at each end make the curve start in the first point and end in the last.
  // Five points with p = 3 give 0, 0, 0, 0, 0.5, 1, 1, 1, 1, which is m + p + 1 = 9 knots.
  for (int32_t i = 0; i <= p; ++i) fKnots.push_back(0.0);
  for (int32_t i = 1; i < m - p; ++i) fKnots.push_back(double(i) / (m - p));
  for (int32_t i = 0; i <= p; ++i) fKnots.push_back(1.0);
  fT0 = 0.0;
  fScale = 1.0;
}

void TPointsBSpline::Evaluate(double u, TCurveDerivs& d) const {
  d = TCurveDerivs{};
  const int32_t m = static_cast<int32_t>(fControl.size());
  if (m == 0) return;
  const int32_t p = fDegree;
  // Degree 0 is a step function that jumps from point to point with zero derivatives. With four
  // points u = 0.3 picks index 1, and u = 1 would give index 4, which the clamp holds at 3.
  if (p == 0) {
    const int32_t i = std::clamp(static_cast<int32_t>(std::floor(u * m)), 0, m - 1);
    d.Point = fControl[static_cast<size_t>(i)];
    return;
  }
  const double lo = fKnots[static_cast<size_t>(p)], hi = fKnots[static_cast<size_t>(m)];
  // A u outside 0..1 is held at the nearer end, for a periodic curve as well. The search below
  // stops at span m - 1, so t = hi still falls into the last span that has a width.
  const double t = std::clamp(fT0 + fScale * u, lo, hi);
  // the knot span that holds t
  int32_t span = p;
  while (span < m - 1 && t >= fKnots[static_cast<size_t>(span + 1)]) ++span;
  // basis functions and their first two derivatives (the triangular scheme)
  const int32_t nd = std::min(2, p);
  // One square table serves two purposes: ndu[r][j] with r <= j holds the basis values of degree
  // j, and ndu[j][r] with r < j holds the knot differences that the derivatives divide by.
  std::vector<std::vector<double>> ndu(p + 1, std::vector<double>(p + 1, 0.0));
  std::vector<double> left(p + 1), right(p + 1);
  ndu[0][0] = 1.0;
  for (int32_t j = 1; j <= p; ++j) {
    left[j] = t - fKnots[static_cast<size_t>(span + 1 - j)];
    right[j] = fKnots[static_cast<size_t>(span + j)] - t;
    double saved = 0.0;
    for (int32_t r = 0; r < j; ++r) {
      // This difference covers at least the span that holds t, which has a positive width, so the
      // division below never meets zero.
      ndu[j][r] = right[r + 1] + left[j - r];
      const double temp = ndu[r][j - 1] / ndu[j][r];
      ndu[r][j] = saved + right[r + 1] * temp;
      // The left part of one basis function is carried into the next one, so every value of degree
      // j comes from its two neighbours of degree j - 1.
      saved = left[j - r] * temp;
    }
    ndu[j][j] = saved;
  }
  std::vector<std::vector<double>> ders(3, std::vector<double>(p + 1, 0.0));
  for (int32_t j = 0; j <= p; ++j) ders[0][j] = ndu[j][p];
  // Two rows of coefficients take turns: the row for derivative k is computed from the row for k -
  // 1, and then s1 and s2 are swapped.
  std::vector<std::vector<double>> a(2, std::vector<double>(p + 1, 0.0));
  for (int32_t r = 0; r <= p; ++r) {
    int32_t s1 = 0, s2 = 1;
    a[0][0] = 1.0;
    for (int32_t k = 1; k <= nd; ++k) {
      double dk = 0.0;
      const int32_t rk = r - k, pk = p - k;
      if (r >= k) {
        a[s2][0] = a[s1][0] / ndu[pk + 1][rk];
        dk = a[s2][0] * ndu[rk][pk];
      }
      // j1 and j2 leave out the basis functions of lower degree that lie outside the table, at its
      // beginning and at its end, so rk + j stays a valid index.
      const int32_t j1 = rk >= -1 ? 1 : -rk;
      const int32_t j2 = (r - 1 <= pk) ? k - 1 : p - r;
      for (int32_t j = j1; j <= j2; ++j) {
        a[s2][j] = (a[s1][j] - a[s1][j - 1]) / ndu[pk + 1][rk + j];
        dk += a[s2][j] * ndu[rk + j][pk];
      }
      if (r <= pk) {
        a[s2][k] = -a[s1][k - 1] / ndu[pk + 1][r];
        dk += a[s2][k] * ndu[r][pk];
      }
      ders[k][r] = dk;
      std::swap(s1, s2);
    }
  }
  // The scheme still lacks the factors p and p * (p - 1); for a cubic these are 3 and 6. For
  // degree 1 nd is 1, and the second derivative stays zero.
  double f = p;
  for (int32_t k = 1; k <= nd; ++k) {
    for (int32_t j = 0; j <= p; ++j) ders[k][j] *= f;
    f *= (p - k);
  }
  for (int32_t j = 0; j <= p; ++j) {
    // Only p + 1 control points act on a span, the last of them with index span. The knot
    // parameter is fT0 + fScale * u, so by the chain rule the derivatives take fScale once and
    // twice: 5 and 25 for five periodic points.
    const TVector3& c = fControl[static_cast<size_t>(span - p + j)];
    d.Point = Axpy(d.Point, ders[0][j], c);
    d.D1 = Axpy(d.D1, ders[1][j] * fScale, c);
    d.D2 = Axpy(d.D2, ders[2][j] * fScale * fScale, c);
  }
}

// ---------------------------------------------------------------- space points

TQWCurve3DPoints::TQWCurve3DPoints(TQWCustomObject* model, TReadWriteElement* owner) : TQWCurveData(model, owner) {}

TQWCurve3DPoints::~TQWCurve3DPoints() = default;

std::unique_ptr<TBasicElement> TQWCurve3DPoints::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TQWCurve3DPoints>(model);
}

void TQWCurve3DPoints::SetOrder(int32_t order) { fOrder = std::clamp(order, 1, 10); }

std::vector<TVector3> TQWCurve3DPoints::NumericPoints() {
  std::vector<TVector3> r;
  for (int32_t i = 0; i < Points.Count(); ++i)
    if (auto* p = dynamic_cast<TQW3DPoint*>(Points[i])) r.push_back(p->Value());
  return r;
}

void TQWCurve3DPoints::AddPoint(const TVector3& v) {
  auto p = std::make_unique<TQW3DPoint>(fElOwner);
  // The new point gets this curve as its parent, and the built B-spline is dropped because it
  // holds a copy of the old points.
  p->SetParent(this);
  p->SetFromNumeric(v);
  Points.Add(std::move(p));
  PointsCurve.reset();
}

// A null PointsCurve means "not built". With no points an object is still made, one that answers
// with the origin.
void TQWCurve3DPoints::Init() { PointsCurve = std::make_unique<TPointsBSpline>(NumericPoints(), fOrder, Periodic); }

TVector3 TQWCurve3DPoints::GetCurvePoint(double p) {
  TCurveDerivs d;
  GetCurvePointsAndDerivs(false, false, p, d);
  return d.Point;
}

void TQWCurve3DPoints::GetCurvePointsAndDerivs(bool, bool, double p, TCurveDerivs& d) {
  // The qualified call always builds this class's B-spline, even when the object is of a derived
  // class. The two flags are not needed, since Evaluate fills in both derivatives anyway.
  if (!PointsCurve) TQWCurve3DPoints::Init();
  PointsCurve->Evaluate(p, d);
}

bool TQWCurve3DPoints::ReadFromTextFile(const std::string& fileName) {
  std::vector<std::string> lines;
  // A file that cannot be loaded or has no lines is refused before the present points are touched.
  if (!LoadTextLines(fileName, &lines) || lines.empty()) return false;
  Periodic = false;
  Points.Clear();
  for (const std::string& raw : lines) {
    std::istringstream in(Trim(raw));
    std::vector<double> numbers;
    std::string word;
    bool ok = true;
    while (in >> word) {
      int32_t error = 0;
      const double v = StrToFloatValue(word, error);
      if (error) {
        ok = false;
        break;
      }
      numbers.push_back(v);
    }
    // Lines that do not fit are skipped without an error: "1 2 3" gives a point, "1 2" a point
    // with z = 0, while "1 2 abc" and "1 2 3 4" give none. The result is true even if no line
    // fitted.
    if (!ok) continue;
    if (numbers.size() == 3) AddPoint({numbers[0], numbers[1], numbers[2]});
    else if (numbers.size() == 2) AddPoint({numbers[0], numbers[1], 0.0});
  }
  // Needed when no line gave a point, because then AddPoint has not dropped the old B-spline.
  PointsCurve.reset();
  return true;
}

bool TQWCurve3DPoints::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (name == "order") {
    SetOrder(StrToIntValue(value, errorCode));
  } else if (name == "periodic") {
    // Only "true" has an effect; any other value leaves the flag as it is.
    if (value == "true") Periodic = true;
  } else if (name == "points") {
    TPointListClass cls{TPointListKind::Point,
                        [](TQWCustomObject* model, TReadWriteElement* owner) -> std::unique_ptr<TBasicElement> {
                          return std::make_unique<TQW3DPoint>(model, owner);
                        },
                        PointListItemOf};
    int32_t code = 0;
    try {
      // A code left over from an earlier calculation is cleared before the list is read.
      CalcErrorStatus.err_code = 0;
      ReadPointList(value, Points, cls, this, true, code);
    } catch (const std::exception&) {
      code = 1;
    }
    // Runs after a failed reading too, so that points that did get into the list have their
    // parent.
    for (int32_t i = 0; i < Points.Count(); ++i)
      if (auto* p = dynamic_cast<TQW3DPoint*>(Points[i])) p->SetParent(this);
    if (code != 0) errorCode = code;
  } else {
    return false;
  }
  PointsCurve.reset();
  return true;
}

void TQWCurve3DPoints::Save(std::vector<std::string>& lines) {
  // The spline kind sets its own name in fActualTypeRdWr and shares this method. Without points
  // just the header is written, with neither order nor periodic.
  lines.push_back("  with " + fActualTypeRdWr + ";");
  if (Points.Count() == 0) return;
  lines.push_back("    order=" + std::to_string(fOrder) + ";");
  if (Periodic) lines.push_back("    periodic=true;");
  lines.push_back("    points={");
  for (int32_t i = 0; i < Points.Count(); ++i) Points[i]->Save(lines);
  lines.push_back("    };");
}

void TQWCurve3DPoints::ElAssign(TBasicElement* source, bool copyHandle) {
  TQWCurveData::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TQWCurve3DPoints*>(source);
  // The test for self-assignment must precede Clear, which would otherwise empty the source. The
  // cast accepts both point kinds, and that is how SetCurveType carries points over between them.
  if (!s || s == this) return;
  Points.Clear();
  for (int32_t i = 0; i < s->Points.Count(); ++i) {
    auto* from = dynamic_cast<TQW3DPoint*>(s->Points[i]);
    if (!from) continue;
    auto p = std::make_unique<TQW3DPoint>(fElOwner);
    p->ElAssign(from, false);
    p->SetParent(this);
    Points.Add(std::move(p));
  }
  Periodic = s->Periodic;
  fOrder = s->fOrder;
  // Init is virtual, so a spline builds its cubic spline here. The points, flag and order must be
  // in place before it.
  Init();
}

void TQWCurve3DPoints::RefreshNumeric() {
  for (int32_t i = 0; i < Points.Count(); ++i) Points[i]->RefreshNumeric();
  // The B-spline holds copies of the old values and has to be built again.
  PointsCurve.reset();
}

int32_t TQWCurve3DPoints::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  int32_t n = 0;
  for (int32_t i = 0; i < Points.Count(); ++i) n += Points[i]->ReplaceIdent(oldName, newName);
  return n;
}

// ---------------------------------------------------------------- cubic spline of points

TQWCurve3DSpline::TQWCurve3DSpline(TQWCustomObject* model, TReadWriteElement* owner)
    : TQWCurve3DPoints(model, owner) {
  fActualTypeRdWr = "curve3dspline";
}

TQWCurve3DSpline::~TQWCurve3DSpline() = default;

std::unique_ptr<TBasicElement> TQWCurve3DSpline::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TQWCurve3DSpline>(model);
}

void TQWCurve3DSpline::Init() {
  TQWCurve3DPoints::Init();
  PointsCurve.reset();
  SplineCurve.reset();
  TN = 0.0;
  const std::vector<TVector3> pts = NumericPoints();
  const int32_t n = static_cast<int32_t>(pts.size());
  // A single point or none makes no spline; GetCurvePointsAndDerivs then answers with that point
  // or the origin.
  if (n < 2) return;
  VectRPtr x, y, z;
  AllocVector(x, n);
  AllocVector(y, n);
  AllocVector(z, n);
  for (int32_t i = 1; i <= n; ++i) {
    // The work vectors count from 1, the point list from 0.
    x(i) = pts[static_cast<size_t>(i - 1)].x;
    y(i) = pts[static_cast<size_t>(i - 1)].y;
    z(i) = pts[static_cast<size_t>(i - 1)].z;
  }
  try {
    SplineCurve = std::make_unique<TCubicSpline3D>(n, x, y, z);
    // The spline's own parameter runs up to TN, while the curve's parameter stays within 0..1.
    TN = SplineCurve->Tarr(n);
  } catch (const std::exception&) {
    // If the spline cannot be made, evaluation falls back to the first point.
    SplineCurve.reset();
  }
  // Placed after the try block so that the vectors are freed whether or not the spline was made.
  FreeVector(x, n);
  FreeVector(y, n);
  FreeVector(z, n);
  // the B-spline stands for "built"; the spline answers
  PointsCurve = std::make_unique<TPointsBSpline>(std::vector<TVector3>{}, fOrder, false);
}

TVector3 TQWCurve3DSpline::GetCurvePoint(double p) {
  TCurveDerivs d;
  GetCurvePointsAndDerivs(false, false, p, d);
  return d.Point;
}

void TQWCurve3DSpline::GetCurvePointsAndDerivs(bool first, bool second, double p, TCurveDerivs& d) {
  d = TCurveDerivs{};
  // The inherited methods that change points reset only PointsCurve, so this pointer and not
  // SplineCurve decides whether to build again. Testing SplineCurve alone would keep an outdated
  // spline.
  if (!PointsCurve) Init();
  if (!SplineCurve) {
    // a single point stays where it is
    const std::vector<TVector3> pts = NumericPoints();
    if (!pts.empty()) d.Point = pts.front();
    return;
  }
  // With TN = 8, p = 0.25 is evaluated at T = 2. By the chain rule the first derivative is then
  // multiplied by 8 and the second by 64, so both refer to p, as in the other curve kinds.
  const double T = p * TN;
  SplineCurve->_(T, d.Point.x, d.Point.y, d.Point.z, 0);
  if (first) {
    SplineCurve->_(T, d.D1.x, d.D1.y, d.D1.z, 1);
    Vec3ScaleInPlace(d.D1, TN);
  }
  if (second) {
    SplineCurve->_(T, d.D2.x, d.D2.y, d.D2.z, 2);
    Vec3ScaleInPlace(d.D2, TN * TN);
  }
}

}  // namespace qw

/*
 * Places, measures, draws and stores a model curve whose shape comes from one exchangeable data
 * object. An evaluation at p goes to CurveData, which answers in the curve's own frame, and
 * ToModel then turns and shifts the result into the model frame; curvature, length, nearest point
 * and image points build on that path. Arc length is read from a table in LengthP and LengthS that
 * is filled on first need and emptied when the shape is refreshed or its data replaced. After
 * reading, the position and the numbers must be refreshed before Init, because the data object is
 * prepared from them.
 */
#include "model/curves/curve.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "model/graphic_object_base.h"
#include "model/mbs_object.h"
#include "model/services.h"
#include "model/symbolic_position.h"
#include "modeltext/statement_values.h"

namespace qw {

namespace {

TVector3 CurveSub(const TVector3& a, const TVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double CurveDot(const TVector3& a, const TVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double CurveLen(const TVector3& a) { return std::sqrt(CurveDot(a, a)); }

// the name as the value of "name=": bare as it always was, quoted when it
// would end the statement or change its meaning (a double quote inside
// becomes a single one)
std::string CurveNameValue(const std::string& name) {
  // isspace is undefined for negative char values, which bytes above 127 can be, hence the casts.
  // The empty test comes first because front and back need at least one character.
  const bool plain = name.find_first_of(";\"") == std::string::npos &&
                     (name.empty() || (!std::isspace(static_cast<unsigned char>(name.front())) &&
                                       !std::isspace(static_cast<unsigned char>(name.back()))));
  if (plain) return name;
  // For example a;b is written as "a;b", and a"b as "a'b", so the inner double quote itself is not
  // stored.
  std::string r = name;
  std::replace(r.begin(), r.end(), '"', '\'');
  return "\"" + r + "\"";
}

// The default branch takes ctExpression and any value outside the enumeration, so the result is
// never null.
std::unique_ptr<TQWCurveData> MakeCurveData(TModelCurveType kind, TQWCustomObject* model) {
  switch (kind) {
    case ct2DPoints: return std::make_unique<TQWCurve2DPoints>(model);
    case ct3DPoints: return std::make_unique<TQWCurve3DPoints>(model);
    case ct3DSpline: return std::make_unique<TQWCurve3DSpline>(model);
    default: return std::make_unique<TQWCurveExpression>(model);
  }
}

}  // namespace

TQWCurve::TQWCurve(TQWCustomObject* model, TReadWriteElement* owner) : TVisualElement(model, owner) {
  CanCopy = true;
  BasicElementType = etCurve;
  sPosition = std::make_unique<TSymbolicPosition>(model);
  CurveData = MakeCurveData(ctExpression, model);
  // This matches the initial fCurveType, ctExpression. Whoever installs a data object has to set
  // both Parent and the basic owner, as is done here, in SetCurveType and in AddClassVariable.
  CurveData->Parent = this;
  CurveData->SetBasicOwner(this);
  // These are the block names that the data objects write after "with" in their Save, so the two
  // sets have to stay in step.
  ClassList.AddClass("curveexpression", ElementClassOf<TQWCurveExpression>());
  ClassList.AddClass("curve3dpoints", ElementClassOf<TQWCurve3DPoints>());
  ClassList.AddClass("curve2dpoints", ElementClassOf<TQWCurve2DPoints>());
  ClassList.AddClass("curve3dspline", ElementClassOf<TQWCurve3DSpline>());
}

TQWCurve::~TQWCurve() {
  // the contacts that refer to the curve forget it
  if (auto* m = dynamic_cast<TQWMBSObject*>(fElOwner)) m->OnDeleteCurve(this);
}

std::unique_ptr<TBasicElement> TQWCurve::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TQWCurve>(model);
}

void TQWCurve::SetCurveType(TModelCurveType kind) {
  // An equal kind leaves the present data alone; going on would replace it with an empty object.
  if (kind == fCurveType && CurveData) return;
  std::unique_ptr<TQWCurveData> aside;
  // The old data is kept only when both the old and the new kind are built from space points;
  // expressions and contours have nothing the other kinds could take over.
  const bool points = [](TModelCurveType k) { return k == ct3DPoints || k == ct3DSpline; }(fCurveType) &&
                      (kind == ct3DPoints || kind == ct3DSpline);
  if (points) aside = std::move(CurveData);
  CurveData = MakeCurveData(kind, fElOwner);
  CurveData->Parent = this;
  CurveData->SetBasicOwner(this);
  CurveData->SetName(GetName());
  fCurveType = kind;
  // switching between points and spline keeps the points
  if (aside) CurveData->ElAssign(aside.get(), false);
  FreeLengthFunction();
  // Any value above 1e100 means that no start parameter is known, so the next nearest-point query
  // searches the whole curve instead of starting from a parameter of the old shape.
  fOldP = 1e200;
}

void TQWCurve::Init() {
  if (CurveData) CurveData->Init();
}

double TQWCurve::PMin() { return CurveData ? CurveData->PMin() : 0.0; }
double TQWCurve::PMax() { return CurveData ? CurveData->PMax() : 0.0; }

void TQWCurve::ToModel(TCurveDerivs& d, bool derivs) {
  // Without a presented position the values stay in the curve's own frame.
  if (!sPosition || !sPosition->Presented) return;
  const TMatrix3& R = sPosition->GetOrientation();
  TVector3 t;
  Mat3MulVec(R, d.Point, false, t);
  d.Point = {t.x + sPosition->GetPosition().x, t.y + sPosition->GetPosition().y, t.z + sPosition->GetPosition().z};
  if (!derivs) return;
  // The shift does not depend on p, so it drops out of the derivatives and only the rotation is
  // applied.
  Mat3MulVec(R, d.D1, false, t);
  d.D1 = t;
  Mat3MulVec(R, d.D2, false, t);
  d.D2 = t;
}

TVector3 TQWCurve::GetCurvePoint(double p) {
  TCurveDerivs d;
  if (CurveData) d.Point = CurveData->GetCurvePoint(p);
  ToModel(d, false);
  return d.Point;
}

void TQWCurve::GetCurvePointsAndDerivs(bool first, bool second, double p, TCurveDerivs& d) {
  // The data object may leave a derivative it was not asked for untouched, so d starts from zeros.
  d = TCurveDerivs{};
  if (CurveData) CurveData->GetCurvePointsAndDerivs(first, second, p, d);
  ToModel(d, true);
}

bool TQWCurve::IsClosed() {
  if (!CurveData) return false;
  // The ends are compared in the curve's own frame, which is enough because a turn and a shift do
  // not change the distance between them.
  return CurveLen(CurveSub(CurveData->GetCurvePoint(PMin()), CurveData->GetCurvePoint(PMax()))) < 1e-8;
}

bool TQWCurve::IsPeriodic() {
  if (!CurveData) return false;
  // The spline kind derives from the points kind, so both answer with the stored flag. The other
  // kinds are judged by their ends: position gap plus tangent gap must stay below 1e-5, so a
  // contour that closes in a corner is closed but not periodic.
  if (auto* pts = dynamic_cast<TQWCurve3DPoints*>(CurveData.get())) return pts->Periodic;
  TCurveDerivs a, b;
  CurveData->GetCurvePointsAndDerivs(true, false, PMin(), a);
  CurveData->GetCurvePointsAndDerivs(true, false, PMax(), b);
  return CurveLen(CurveSub(a.Point, b.Point)) + CurveLen(CurveSub(a.D1, b.D1)) < 1e-5;
}

// Uses |C' x C''| / |C'|^3, which holds for any parameter, not just arc length. A circle of radius
// 2 run through by its angle has |C'| = |C''| = 2, giving 4 / 8 = 0.5. Where the curve stands
// still the result is 0 instead of a division by zero.
double TQWCurve::CurvatureByP(double p) {
  TCurveDerivs d;
  GetCurvePointsAndDerivs(true, true, p, d);
  const double l = CurveLen(d.D1);
  if (l == 0) return 0.0;
  TVector3 c;
  Vec3Cross(d.D1, d.D2, c);
  return CurveLen(c) / (l * l * l);
}

void TQWCurve::Curvature(std::vector<double>& values, int32_t n) {
  values.clear();
  if (n <= 0) return;
  const double a = PMin(), b = PMax();
  // A single value is taken at PMin, since the spacing divides by n - 1. With n = 5 over 0..1 the
  // parameters are 0, 0.25, 0.5, 0.75 and 1.
  for (int32_t i = 0; i < n; ++i) values.push_back(CurvatureByP(n == 1 ? a : a + i * (b - a) / (n - 1)));
}

// Adds up n straight chords, so the result approaches the true length from below as n grows.
double TQWCurve::ApproximateLength(int32_t n) {
  if (n <= 0) return 0.0;
  const double a = PMin(), b = PMax();
  double sum = 0.0;
  TVector3 prev = GetCurvePoint(a);
  for (int32_t i = 1; i <= n; ++i) {
    const TVector3 next = GetCurvePoint(a + i * (b - a) / n);
    sum += CurveLen(CurveSub(next, prev));
    prev = next;
  }
  return sum;
}

void TQWCurve::SpecifyHoleLength(double tolerance) {
  int32_t n = 50;
  double previous = 0.0;
  bool first = true;
  // The number of chords doubles from 50 until the length grows by less than the tolerance, and
  // ends at 1600 at the latest, because 2 * 1600 passes the limit of 2000. The tolerance is in
  // percent: 1e-5 means a relative growth of 1e-7. A zero length skips the test, which would
  // divide by it.
  for (;;) {
    const double L = ApproximateLength(n);
    if (!first && L != 0 && (L - previous) / L < tolerance / 100) break;
    first = false;
    previous = L;
    if (2 * n >= 2000) break;
    n *= 2;
  }
  const double a = PMin(), b = PMax();
  // The table begins with the pair (PMin, 0) and gets n more, so both vectors keep the same size.
  // The lengths never decrease, which the binary search in PByLength relies on.
  LengthP.assign(1, a);
  LengthS.assign(1, 0.0);
  TVector3 prev = GetCurvePoint(a);
  for (int32_t i = 1; i <= n; ++i) {
    const double p = a + i * (b - a) / n;
    const TVector3 next = GetCurvePoint(p);
    LengthP.push_back(p);
    LengthS.push_back(LengthS.back() + CurveLen(CurveSub(next, prev)));
    prev = next;
  }
}

double TQWCurve::GetLength(double p) {
  if (LengthP.size() < 2) SpecifyHoleLength(1e-5);
  if (LengthP.size() < 2) return 0.0;
  const double a = LengthP.front(), b = LengthP.back();
  if (b == a) return 0.0;
  // equally spaced table: the interval by index
  const double u = (p - a) / (b - a) * (LengthP.size() - 1);
  const int32_t last = static_cast<int32_t>(LengthP.size()) - 2;
  const int32_t i = std::clamp(static_cast<int32_t>(std::floor(u)), 0, last);
  const double f = u - i;
  return LengthS[static_cast<size_t>(i)] + f * (LengthS[static_cast<size_t>(i + 1)] - LengthS[static_cast<size_t>(i)]);
}

// Without a table this adds 1000 chords and does not build one, so the value can differ slightly
// from the one taken from a table.
double TQWCurve::TotalLength() { return LengthP.size() >= 2 ? GetLength(PMax()) : ApproximateLength(1000); }

// A table with fewer than two entries counts as not built, so the next GetLength or PByLength
// fills it again.
void TQWCurve::FreeLengthFunction() {
  LengthP.clear();
  LengthS.clear();
}

// Inverse of GetLength. Lengths are not equally spaced, so the interval is found by binary search:
// with lengths 0, 2, 6 and s = 3, j is 2 and f is 0.25. Lengths outside the table give the nearer
// end of the curve.
double TQWCurve::PByLength(double s) {
  if (s < 0) return PMin();
  if (LengthP.size() < 2) SpecifyHoleLength(1e-5);
  if (LengthP.size() < 2 || s > LengthS.back()) return PMax();
  const auto it = std::upper_bound(LengthS.begin(), LengthS.end(), s);
  // When s equals the total length, upper_bound returns the end of the table, and the clamp brings
  // j back to the last interval. That interval may have zero length if the curve stands still
  // there, hence the test on ds.
  const size_t j = std::clamp<size_t>(static_cast<size_t>(it - LengthS.begin()), 1, LengthS.size() - 1);
  const double ds = LengthS[j] - LengthS[j - 1];
  const double f = ds > 0 ? (s - LengthS[j - 1]) / ds : 0.0;
  return LengthP[j - 1] + f * (LengthP[j] - LengthP[j - 1]);
}

// ---- nearest point ----

double TQWCurve::NearestF(const TVector3& X, double p) {
  TCurveDerivs d;
  GetCurvePointsAndDerivs(true, false, p, d);
  return CurveDot(CurveSub(d.Point, X), d.D1);
}

bool TQWCurve::CalcNearestPointSmooth(const TVector3& X, double& p, double slope) {
  // A slope of practically zero means that none is known, so the first turn already computes it
  // from the second derivative. A given slope saves that for the first step.
  bool secondMode = std::fabs(slope) <= 1e-9;
  double d = slope;
  for (int32_t it = 1; it <= 20; ++it) {
    TCurveDerivs c;
    GetCurvePointsAndDerivs(true, secondMode, p, c);
    // Without a tangent the perpendicular condition says nothing, and a slope near zero, tested
    // below, would throw p far off.
    if (CurveLen(c.D1) <= 1e-10) return false;
    const TVector3 r = CurveSub(c.Point, X);
    const double g = CurveDot(r, c.D1);
    if (secondMode) d = CurveDot(c.D1, c.D1) + CurveDot(r, c.D2);
    if (std::fabs(d) <= 1e-9) return false;
    const double step = g / d;
    p -= step;
    // a start that already is the foot of X counts as found
    if (std::fabs(step) <= 1e-12 || std::fabs(g) <= 1e-10) return CurveLen(r) < 1 && (it > 1 || std::fabs(g) <= 1e-10);
    // After a step above 1e-8 the next turn computes a fresh slope; after a smaller one the last
    // slope in d is used again. A converged search reports success only when the curve is less
    // than 1 length unit from X.
    secondMode = std::fabs(step) > 1e-8;
  }
  return false;
}

bool TQWCurve::CalcNearestPointNonSmooth(const TVector3& X, double a, double b, double fb, double& p) {
  // bounded: each turn halves the bracket
  for (int32_t it = 0; it < 200 && std::fabs(b - a) >= 1e-10; ++it) {
    p = (a + b) / 2;
    const double f = NearestF(X, p);
    if (std::fabs(f) < 1e-10) return true;
    // Only the sign of fb matters: the end whose sign the midpoint shares moves, so the zero stays
    // inside the bracket.
    if ((f > 0) == (fb > 0)) {
      b = p;
      fb = f;
    } else {
      a = p;
    }
  }
  // p is still set to the best estimate, and the caller uses it in spite of the false result.
  p = (a + b) / 2;
  return false;
}

// Samples NearestF at 1000 equal steps and refines a foot in each interval where it changes sign.
// Both ends of the curve compete as candidates too, with found false, since the nearest point
// there need not be a foot.
void TQWCurve::GlobalNearest(const TVector3& X, TVector3& point, bool& found) {
  const double a = PMin(), b = PMax();
  const double h = (b - a) / 1000;
  double bestP = a;
  TVector3 best = GetCurvePoint(a);
  double bestD = CurveLen(CurveSub(best, X));
  found = false;
  double fPrev = NearestF(X, a);
  for (int32_t i = 1; i <= 1000; ++i) {
    const double p = a + i * h;
    const double f = NearestF(X, p);
    // The end is taken at b itself, free of the rounding in a + 1000 * h. A foot in the last
    // interval can still beat it below.
    if (i == 1000) {
      const TVector3 e = GetCurvePoint(b);
      const double de = CurveLen(CurveSub(e, X));
      if (de < bestD) {
        bestD = de;
        best = e;
        bestP = b;
        found = false;
      }
    }
    // Equal values, such as two zeros in a row, would make the secant below divide by zero.
    if (fPrev * f <= 0 && f != fPrev) {
      // The secant through both samples gives the start: p = 0.5, h = 0.001, fPrev = -1 and f = 3
      // lead to q = 0.49925 and a slope of 4000. Bisection takes over if the Newton search fails,
      // but found then stays false.
      double q = p - f * h / (f - fPrev);
      bool ok = CalcNearestPointSmooth(X, q, (f - fPrev) / h);
      if (!ok) CalcNearestPointNonSmooth(X, p - h, p, f, q);
      // Farthest points change the sign as well; the distance test sorts them out.
      const TVector3 c = GetCurvePoint(q);
      const double dc = CurveLen(CurveSub(c, X));
      if (dc < bestD) {
        bestD = dc;
        best = c;
        bestP = q;
        found = ok;
      }
    }
    fPrev = f;
  }
  point = best;
  CurrentP = bestP;
}

void TQWCurve::GetNearestPoint(const TVector3& X, TVector3& point, bool& found) {
  found = false;
  // First a local search from the last known parameter, then the whole curve if that fails. fOldP
  // is only read here; a caller passes a parameter on through SetOldP.
  if (fOldP <= 1e100) {
    double p = fOldP;
    if (CalcNearestPointSmooth(X, p, 0.0)) {
      found = true;
      const double a = PMin(), b = PMax();
      if (IsPeriodic()) {
        const double period = b - a;
        // Brings p back into one turn; the inner fmod may be negative, hence the added period. For
        // a range of 0..1, -0.25 becomes 0.75 and 1.25 becomes 0.25.
        if (period > 0) p = a + std::fmod(std::fmod(p - a, period) + period, period);
      } else if (p > b || p < a) {
        // Past an open end the end itself is the answer, and it does not count as found.
        p = p > b ? b : a;
        found = false;
      }
      point = GetCurvePoint(p);
      CurrentP = p;
      return;
    }
  }
  GlobalNearest(X, point, found);
}

// ---- images ----

void TQWCurve::SetNPointsGO(int32_t n) {
  fNPointsGO = n;
  Refresh();
}

void TQWCurve::SetCylinderRadius(double r) {
  // Changes up to 1e-5 are ignored and cost no rebuild. The new radius must be stored before
  // Refresh, which remakes the tube from fCylinderRadius.
  if (std::fabs(r - fCylinderRadius) <= 1e-5) return;
  fCylinderRadius = r;
  Refresh();
}

std::vector<TVector3> TQWCurve::ImagePoints() {
  std::vector<TVector3> r;
  // The spacing divides by n - 1, and an image needs two points anyway.
  if (fNPointsGO < 2) return r;
  const double a = PMin(), b = PMax();
  for (int32_t i = 0; i < fNPointsGO; ++i) r.push_back(GetCurvePoint(a + i * (b - a) / (fNPointsGO - 1)));
  return r;
}

bool TQWCurve::SaveAsText(const std::string& path) {
  // Binary mode keeps the line ends as a bare newline on every platform.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  for (const TVector3& p : ImagePoints()) {
    char line[128];
    std::snprintf(line, sizeof line, "%.15g  %.15g  %.15g\n", static_cast<double>(p(1)), static_cast<double>(p(2)),
                  static_cast<double>(p(3)));
    out << line;
  }
  // Closing flushes the buffer, so a write that fails only then still shows in the returned state.
  out.close();
  return static_cast<bool>(out);
}

namespace {

// makes or remakes an image through the graphics; none when it cannot be made
void BuildImage(TQWCustomObject* model, std::unique_ptr<TCustomGraphicObject>& image, bool rebuild,
                const std::vector<TVector3>& points, double radius) {
  if (image && !rebuild) return;
  if (!model || points.size() < 2) {
    image.reset();
    return;
  }
  CallService(model::Services().CurveImage, *model, image, points, radius);
}

}  // namespace

void TQWCurve::CreateGO(bool rebuild) {
  // BuildImage makes the same test, but here it also saves evaluating the image points.
  if (CurveGO && !rebuild) return;
  BuildImage(fElOwner, CurveGO, rebuild, ImagePoints(), 0.0);
}

void TQWCurve::CreateCylinderGO(bool rebuild, double radius) {
  if (CylinderGO && !rebuild) return;
  // the tube keeps its radius through later rebuilds
  fCylinderRadius = radius;
  // Written as a negation so that a NaN radius leaves no tube either.
  if (!(radius > 0.0)) {
    CylinderGO.reset();
    return;
  }
  BuildImage(fElOwner, CylinderGO, rebuild, ImagePoints(), radius);
}

// ---- element protocol ----

bool TQWCurve::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TVisualElement::ReadParameter(name, value, errorCode)) return true;
  if (name == "lockedleft") {
    // Any text other than exactly "true" switches the lock off.
    LockedLeft = value == "true";
    return true;
  }
  if (name == "lockedright") {
    LockedRight = value == "true";
    return true;
  }
  if (name == "npointsgo") {
    // a count outside the images' range is refused and the old one kept
    int32_t code = 0;
    const int32_t n = StrToIntValue(value, code);
    if (code != 0 || n < 0 || n > kMaxCurveImagePoints) {
      // A code set by an earlier statement is kept. The statement still counts as taken, since its
      // name was known.
      if (errorCode == 0) errorCode = code != 0 ? code : 1;
      return true;
    }
    fNPointsGO = n;
    return true;
  }
  // the position's reader sets the code of each value it checks: a good
  // value must not clear the code an earlier bad statement left
  int32_t code = 0;
  const bool taken = sPosition->ReadParameter(name, value, code);
  if (code != 0) errorCode = code;
  return taken;
}

int32_t TQWCurve::ReadClassParameters(TReadUtil& reader, std::string& command) {
  const int32_t k = TVisualElement::ReadClassParameters(reader, command);
  // RefreshNumeric drops what was built from the old numbers, so Init has to come last to build
  // from the new ones.
  sPosition->Refresh();
  if (CurveData) CurveData->RefreshNumeric();
  Init();
  return k;
}

TReadWriteElement* TQWCurve::AddClassVariable(std::unique_ptr<TReadWriteElement>& child) {
  if (auto* data = dynamic_cast<TQWCurveData*>(child.get())) {
    // the block's data object becomes the curve's own
    child.release();
    CurveData.reset(data);
    fCurveType = data->Kind();
    data->Parent = this;
    data->SetBasicOwner(this);
    data->SetName(GetName());
    FreeLengthFunction();
    return data;
  }
  return TVisualElement::AddClassVariable(child);
}

void TQWCurve::Save(std::vector<std::string>& lines) {
  lines.push_back("with curve; name=" + CurveNameValue(GetName()) + ";");
  TBasicElement::Save(lines);
  lines.push_back("  npointsgo=" + std::to_string(fNPointsGO) + ";");
  // The locks concern the two ends, so a closed curve leaves them out, and true is the default
  // that needs no statement.
  if (!IsClosed()) {
    if (!LockedLeft) lines.push_back("  lockedleft = false;");
    if (!LockedRight) lines.push_back("  lockedright = false;");
  }
  sPosition->Save(lines);
  if (CurveData) CurveData->Save(lines);
}

// The position and the data object hold their own model pointer for evaluating expressions, so
// each must be told.
void TQWCurve::SetElOwner(TQWCustomObject* model) {
  TVisualElement::SetElOwner(model);
  if (sPosition) sPosition->SetElOwner(model);
  if (CurveData) CurveData->SetElOwner(model);
}

void TQWCurve::ElAssign(TBasicElement* source, bool copyHandle) {
  TVisualElement::ElAssign(source, copyHandle);
  auto* s = dynamic_cast<TQWCurve*>(source);
  if (!s || s == this) return;
  // The kinds must agree before the data is copied, because a data object takes over the shape
  // only from a source that casts to its own class.
  SetCurveType(s->fCurveType);
  if (s->CurveData) CurveData->ElAssign(s->CurveData.get(), copyHandle);
  sPosition->ElAssign(s->sPosition.get(), copyHandle);
  LockedLeft = s->LockedLeft;
  LockedRight = s->LockedRight;
  fNPointsGO = s->fNPointsGO;
  Init();
}

// Updates the numbers only; existing images are remade by Refresh.
void TQWCurve::RefreshNumeric() {
  sPosition->Refresh();
  if (CurveData) CurveData->RefreshNumeric();
  FreeLengthFunction();
}

int32_t TQWCurve::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  int32_t n = sPosition->ReplaceIdent(oldName, newName);
  if (CurveData) n += CurveData->ReplaceIdent(oldName, newName);
  return n;
}

void TQWCurve::Scan(const TScanProc& callback, TScanRecord* data) {
  TVisualElement::Scan(callback, data);
  if (CurveData) CurveData->Scan(callback, data);
}

void TQWCurve::Refresh() {
  sPosition->Refresh();
  if (CurveData) CurveData->RefreshNumeric();
  FreeLengthFunction();
  // Images come last so that they show the refreshed numbers, and only those that already exist
  // are remade.
  if (CurveGO) CreateGO(true);
  if (CylinderGO) CreateCylinderGO(true, fCylinderRadius);
}

}  // namespace qw

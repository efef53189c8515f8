// Model curves: closed forms of a circle and a helix (arc length, tangent,
// curvature), the nearest point against a brute-force scan, derivatives of
// every data kind against central differences, the model text read back and
// saved unchanged, and the edge cases of the ranges and searches.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <unistd.h>
#include <vector>

#include "foundation/contours/contour.h"
#include "foundation/contours/curve_segment.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/identifiers.h"
#include "model/curves/curve.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "model/services.h"
#include "model/symbolic_position.h"
#include "modeltext/services.h"
#include "tests/common/test_util.h"
#include "tests/model/edit_test_util.h"

namespace qw {
namespace QW_UNIT {

// Each test builds a TQWMBSObject and most of its curves through the two Add helpers of the
// fixture, which fill the curve's data object, run Init and pass ownership to CurveList. Checks
// then go through TQWCurve, or through Text and a second model that reads the result. A
// nearest-point search carries state in the curve: SetOldP gives the start and CurrentP the
// parameter found, so the order of those calls matters. Two program-wide hooks, ReadError and
// CurveImage, are set to recorders and cleared again so that no test leaves one behind.
constexpr double kPi = std::numbers::pi;

double Dist(const TVector3& a, const TVector3& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

// Joins the saved lines with CRLF, which is why the expected fragments in the tests below contain
// \r\n.
std::string Text(TReadWriteElement& e) {
  std::vector<std::string> l;
  e.Save(l);
  return JoinLinesCRLF(l);
}

class Curves : public ::testing::Test {
 protected:
  // A failed message load returns from here at once, so InitModelCore runs only with the messages
  // in place.
  static void SetUpTestSuite() {
    ASSERT_TRUE(LoadProgramMessageFile());
    InitModelCore();
  }
  // The handler keeps code and text as one "code:text" entry and drops the third argument.
  void SetUp() override {
    modeltext::Services().ReadError = [this](int32_t code, const std::string& text, int32_t) {
      reported.push_back(std::to_string(code) + ":" + text);
    };
  }
  // The handler captures this fixture object, which lives for one test only; left in place, a
  // later read error would call into a destroyed object.
  void TearDown() override { modeltext::Services().ReadError = nullptr; }

  TQWCurve& AddExpressionCurve(TQWMBSObject& m, const std::string& name, const std::string& x, const std::string& y,
                               const std::string& z, const std::string& pmin, const std::string& pmax) {
    auto c = std::make_unique<TQWCurve>(&m);
    c->SetName(name);
    // No kind is set beforehand, so the helper relies on a new curve starting as an expression
    // curve; with another default the cast would give null.
    auto* e = dynamic_cast<TQWCurveExpression*>(c->CurveData.get());
    e->X = x;
    e->Y = y;
    e->Z = z;
    e->SetPMin(pmin);
    e->SetPMax(pmax);
    // Init comes after the expressions and limits are in place, so identifiers they name must
    // already be in the model when this helper is called.
    c->Init();
    // The reference is taken before the move, since c is null afterwards. It stays valid while the
    // model's list keeps the curve.
    TQWCurve& ref = *c;
    m.CurveList.Add(std::move(c));
    return ref;
  }
  // Serves both ct3DPoints and ct3DSpline, as the spline data is also a TQWCurve3DPoints. The kind
  // is set before CurveData is cast, because it decides which data object the curve holds.
  TQWCurve& AddPointsCurve(TQWMBSObject& m, const std::string& name, TModelCurveType kind,
                           const std::vector<TVector3>& points) {
    auto c = std::make_unique<TQWCurve>(&m);
    c->SetName(name);
    c->SetCurveType(kind);
    auto* d = dynamic_cast<TQWCurve3DPoints*>(c->CurveData.get());
    for (const TVector3& p : points) d->AddPoint(p);
    c->Init();
    TQWCurve& ref = *c;
    m.CurveList.Add(std::move(c));
    return ref;
  }

  // the curve blocks of a model text
  static std::string CurveBlocks(const std::string& text) {
    // Without a curve the result is empty. Without the end mark the count passed to substr runs
    // past the text and is cut at its end.
    const size_t from = text.find("with curve;");
    const size_t to = text.find("with egravity;");
    return from == std::string::npos ? "" : text.substr(from, to - from);
  }
  // save, read into a new model, save again: the curve blocks are the same,
  // and a second round gives the same whole text
  void ExpectStableText(TQWMBSObject& m) {
    // Complaints raised while the caller built its model must not count against the read.
    reported.clear();
    const std::string first = Text(m);
    TQWMBSObject r(nullptr);
    // A failed assertion returns from this helper only; the calling test goes on with its next
    // line.
    ASSERT_TRUE(r.ReadFromString(first)) << first;
    // The message is built only on failure, so front() is never called on an empty list.
    EXPECT_TRUE(reported.empty()) << reported.front();
    // Only the curve part is held to the first save. The rest of the text may settle during the
    // first round, and is compared from the second save on.
    EXPECT_EQ(CurveBlocks(Text(r)), CurveBlocks(first));
    // Two texts without curves would also compare equal, so an empty block must fail here.
    EXPECT_FALSE(CurveBlocks(first).empty());
    EXPECT_EQ(r.CurveList.Count(), m.CurveList.Count());
    TQWMBSObject r2(nullptr);
    ASSERT_TRUE(r2.ReadFromString(Text(r)));
    EXPECT_EQ(Text(r2), Text(r));
  }

  // Read errors of the current test, in the order they came.
  std::vector<std::string> reported;
};

// ---------------------------------------------------------------- closed forms

TEST_F(Curves, CircleAndHelixMatchTheirClosedForms) {
  struct TCase {
    const char* name;
    double r, c;  // radius and pitch per radian
  } cases[] = {{"circle", 2.0, 0.0}, {"helix", 1.5, 0.4}};
  for (const TCase& k : cases) {
    TQWMBSObject m(nullptr);
    const std::string r = std::to_string(k.r), c = std::to_string(k.c);
    TQWCurve& curve = AddExpressionCurve(m, k.name, r + "*cos(p)", r + "*sin(p)", c + "*p", "0", "2*pi");
    // The speed of (r cos p, r sin p, c p) is constant, so length is speed times p and curvature
    // is r / speed^2. For the helix speed^2 = 2.25 + 0.16 = 2.41, giving a curvature of about
    // 0.622; for the circle it is 2 / 4 = 0.5.
    const double speed = std::sqrt(k.r * k.r + k.c * k.c);
    EXPECT_NEAR(curve.PMax(), 2 * kPi, 1e-12) << k.name;
    EXPECT_NEAR(curve.TotalLength(), 2 * kPi * speed, 1e-4 * speed) << k.name;
    EXPECT_NEAR(curve.GetLength(kPi / 2), kPi / 2 * speed, 1e-4) << k.name;
    // The inverse of GetLength: half the total length must lead back to half the range.
    EXPECT_NEAR(curve.PByLength(kPi * speed), kPi, 1e-3) << k.name;
    for (double p : {0.3, 1.7, 4.0}) {
      TCurveDerivs d;
      curve.GetCurvePointsAndDerivs(true, true, p, d);
      EXPECT_NEAR(d.D1.x, -k.r * std::sin(p), 1e-8) << k.name;
      EXPECT_NEAR(d.D1.y, k.r * std::cos(p), 1e-8) << k.name;
      EXPECT_NEAR(d.D1.z, k.c, 1e-8) << k.name;
      EXPECT_NEAR(curve.CurvatureByP(p), k.r / (speed * speed), 1e-4) << k.name;
    }
    // The circle ends where it starts, while the helix ends 2*pi*0.4, about 2.51, higher.
    EXPECT_EQ(curve.IsClosed(), k.c == 0) << k.name;
    EXPECT_EQ(curve.IsPeriodic(), k.c == 0) << k.name;
  }
}

TEST_F(Curves, PositionTurnsAndMovesTheCurve) {
  TQWMBSObject m(nullptr);
  TQWCurve& curve = AddExpressionCurve(m, "C", "p", "0", "0", "0", "1");
  // Indices are 1-based, so ro1(1) is the x shift. Shift and angle are given as text, the angle in
  // degrees, and axis number 3 is z.
  curve.sPosition->ro1(1) = "1";
  curve.sPosition->Axes(1) = 3;
  curve.sPosition->Angles(1) = "90";
  curve.sPosition->Refresh();
  TCurveDerivs d;
  curve.GetCurvePointsAndDerivs(true, false, 0.5, d);
  // a quarter turn about z: the x axis becomes the y axis, then the shift along x
  EXPECT_NEAR(d.Point.x, 1.0, 1e-12);
  // The absolute value leaves the sense of the turn open: the local point (0.5, 0, 0) may land at
  // (1, 0.5, 0) or (1, -0.5, 0).
  EXPECT_NEAR(std::fabs(d.Point.y), 0.5, 1e-12);
  EXPECT_NEAR(std::fabs(d.D1.y), 1.0, 1e-8);
  // The derivative is turned but not shifted; a shift applied to it as well would show up here as
  // 1.
  EXPECT_NEAR(d.D1.x, 0.0, 1e-8);
}

// ---------------------------------------------------------------- nearest point

TEST_F(Curves, NearestPointEqualsABruteForceScan) {
  TQWMBSObject m(nullptr);
  TQWCurve& helix = AddExpressionCurve(m, "H", "cos(p)", "sin(p)", "0.2*p", "0", "4*pi");
  TQWCurve& spline = AddPointsCurve(m, "S", ct3DSpline, {{0, 0, 0}, {1, 0.5, 0}, {2, 0, 0.3}, {3, -0.5, 0}, {4, 0, 0}});
  const TVector3 probes[] = {{0.3, 0.2, 1.0}, {2.0, 2.0, 0.5}, {-1.5, 0.1, 2.2}, {1.1, 0.4, 0.1}, {3.5, -1.0, 0.2}};
  for (TQWCurve* c : {&helix, &spline}) {
    for (const TVector3& X : probes) {
      // the oracle: a fine scan of the distance
      double best = 1e30;
      // On the helix a step is 4*pi / 200000, about 6.3e-5. Near a minimum the distance changes
      // with the square of the offset, so the scan's error stays well below the 1e-6 tolerance.
      const int n = 200000;
      for (int i = 0; i <= n; ++i) best = std::min(best, Dist(c->GetCurvePoint(c->PMin() + i * (c->PMax() - c->PMin()) / n), X));
      TVector3 point;
      bool found = false;
      // A start far outside every range gives the local search nothing to begin from, so the
      // sampled search has to find the answer.
      c->SetOldP(1e200);
      c->GetNearestPoint(X, point, found);
      // Distances are compared, not points, because two parts of a curve can be equally near.
      EXPECT_NEAR(Dist(point, X), best, 1e-6) << c->GetName() << " at " << X.x << "," << X.y << "," << X.z;
      // started from the answer, the local search stays there
      c->SetOldP(c->CurrentP);
      TVector3 again;
      c->GetNearestPoint(X, again, found);
      EXPECT_NEAR(Dist(again, X), best, 1e-6) << c->GetName();
    }
  }
}

TEST_F(Curves, NearestPointWrapsOnPeriodicAndClampsOnOpenCurves) {
  TQWMBSObject m(nullptr);
  TQWCurve& circle = AddExpressionCurve(m, "C", "cos(p)", "sin(p)", "0", "0", "2*pi");
  // a point just above the x axis, searched from just below it: the local
  // search runs past PMax and wraps to the start
  TVector3 point;
  bool found = false;
  // The start is about 6.233 and the answer about 0.053, so the search has to cross 2*pi. Clamping
  // at the end would give y = 0 instead of about 0.053.
  circle.SetOldP(2 * kPi - 0.05);
  circle.GetNearestPoint({1.5, 0.08, 0.0}, point, found);
  EXPECT_TRUE(found);
  EXPECT_NEAR(circle.CurrentP, std::atan2(0.08, 1.5), 1e-9);
  EXPECT_NEAR(point.y, 0.08 / std::hypot(1.5, 0.08), 1e-9);
  // a local minimum 1 or more away is not taken: the sampled search answers
  circle.SetOldP(0.0);
  circle.GetNearestPoint({3.0, 0.0, 0.0}, point, found);
  EXPECT_NEAR(point.x, 1.0, 1e-9);

  TQWCurve& line = AddExpressionCurve(m, "L", "p", "0", "0", "0", "1");
  line.SetOldP(0.9);
  line.GetNearestPoint({1.5, 0.2, 0.0}, point, found);
  // The foot of the perpendicular would be at p = 1.5, outside 0..1. The end point is still
  // delivered, and found = false tells that it is a clamped end and not an inner minimum.
  EXPECT_FALSE(found);
  EXPECT_NEAR(point.x, 1.0, 1e-12);
  EXPECT_NEAR(line.CurrentP, 1.0, 1e-12);
  // The same rule at the other end, this time through the sampled search.
  line.SetOldP(1e200);
  line.GetNearestPoint({-0.5, 0.3, 0.0}, point, found);
  EXPECT_FALSE(found);
  EXPECT_NEAR(point.x, 0.0, 1e-12);
}

TEST_F(Curves, ANearestPointAtASampleOrAtTheLastParameterIsAnInnerPoint) {
  TQWMBSObject m(nullptr);
  // the sampled search steps 0.01 along p: 4 lies on a sample, 4.005 between two
  TQWCurve& line = AddExpressionCurve(m, "L", "p", "0", "0", "0", "10");
  // 4.0 is sample 400, where the minimum coincides with a sample instead of lying between two;
  // 4.005 falls midway between samples 400 and 401.
  for (double x : {4.0, 4.005, 7.3}) {
    TVector3 point;
    bool found = false;
    line.SetOldP(1e200);
    line.GetNearestPoint({x, 0.02, -0.01}, point, found);
    EXPECT_TRUE(found) << x;
    EXPECT_NEAR(line.CurrentP, x, 1e-9) << x;
    EXPECT_NEAR(point.x, x, 1e-9) << x;
    // searched again from where it was found: the start is the answer
    line.SetOldP(line.CurrentP);
    // Reset so that the true left by the first search cannot hide a failure of the second.
    found = false;
    line.GetNearestPoint({x, 0.02, -0.01}, point, found);
    EXPECT_TRUE(found) << x;
    EXPECT_NEAR(line.CurrentP, x, 1e-9) << x;
  }
}

// ---------------------------------------------------------------- derivatives of the data kinds

TEST_F(Curves, EveryDataKindGivesDerivativesMatchingFiniteDifferences) {
  TQWMBSObject m(nullptr);
  std::vector<TQWCurve*> curves;
  // The second derivatives are -4cos(2p), 6p and exp(p/3)/9, so each coordinate checks a different
  // kind of term.
  curves.push_back(&AddExpressionCurve(m, "E", "cos(2*p)", "p^3", "exp(p/3)", "0", "1.5"));
  const std::vector<TVector3> pts{{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 1, 2}, {4, 0, 1}, {5, 2, 0}};
  curves.push_back(&AddPointsCurve(m, "P", ct3DPoints, pts));
  curves.push_back(&AddPointsCurve(m, "S", ct3DSpline, pts));
  {
    auto c = std::make_unique<TQWCurve>(&m);
    c->SetName("D");
    c->SetCurveType(ct2DPoints);
    auto* d = dynamic_cast<TQWCurve2DPoints*>(c->CurveData.get());
    for (auto [x, y] : {std::pair{0.0, 0.0}, {1.0, 0.5}, {2.0, 0.2}, {3.0, 1.0}})
      d->Curve->Add(CurveClasses()[ctSpline]->Create(x, y));
    // The points went straight into the contour, so its own Refresh prepares it before the range
    // is read below; this curve gets no Init.
    d->Curve->Refresh();
    // The raw pointer is stored before the move; the model's list then keeps the curve alive for
    // the loop.
    curves.push_back(c.get());
    m.CurveList.Add(std::move(c));
  }
  for (TQWCurve* c : curves) {
    const double a = c->PMin(), b = c->PMax();
    // An empty range would make h zero and the differences below a division by zero.
    ASSERT_GT(b, a) << c->GetName();
    const double h = 1e-4 * (b - a);
    // The fractions keep p - h and p + h well inside the range, so no value is taken beyond an
    // end.
    for (double f : {0.23, 0.51, 0.77}) {
      const double p = a + f * (b - a);
      TCurveDerivs d, dp, dm;
      // D1 is read with the first flag set, D2 only where both flags are set.
      c->GetCurvePointsAndDerivs(true, true, p, d);
      c->GetCurvePointsAndDerivs(true, false, p + h, dp);
      c->GetCurvePointsAndDerivs(true, false, p - h, dm);
      const TVector3 P = c->GetCurvePoint(p);
      EXPECT_LT(Dist(d.Point, P), 1e-12) << c->GetName();
      // Tolerances grow with the size of the derivative; the added 1 keeps them above zero where
      // it vanishes.
      const double scale1 = 1 + std::hypot(d.D1.x, d.D1.y, d.D1.z);
      const double scale2 = 1 + std::hypot(d.D2.x, d.D2.y, d.D2.z);
      for (int i = 1; i <= 3; ++i) {
        const double fd1 = (c->GetCurvePoint(p + h)(i) - c->GetCurvePoint(p - h)(i)) / (2 * h);
        // The second derivative is checked against differences of D1, itself checked against the
        // points just above. Differencing the points twice would divide by h squared and magnify
        // rounding.
        const double fd2 = (dp.D1(i) - dm.D1(i)) / (2 * h);
        EXPECT_NEAR(d.D1(i), fd1, 1e-5 * scale1) << c->GetName() << " D1 " << i << " at " << p;
        EXPECT_NEAR(d.D2(i), fd2, 1e-3 * scale2) << c->GetName() << " D2 " << i << " at " << p;
      }
    }
  }
}

TEST_F(Curves, BSplineOfPointsInterpolatesItsEndsAndKeepsTheOrderInRange) {
  TQWMBSObject m(nullptr);
  TQWCurve& c = AddPointsCurve(m, "P", ct3DPoints, {{0, 0, 0}, {1, 2, 0}, {2, -1, 1}, {4, 0, 0}});
  EXPECT_LT(Dist(c.GetStartPoint(), {0, 0, 0}), 1e-12);
  EXPECT_LT(Dist(c.GetEndPoint(), {4, 0, 0}), 1e-12);
  auto* d = dynamic_cast<TQWCurve3DPoints*>(c.CurveData.get());
  int32_t err = 0;
  // An order outside 1..10 is brought to the nearest limit: 12 becomes 10 and 0 becomes 1.
  d->ReadParameter("order", "12", err);
  EXPECT_EQ(d->fOrder, 10);
  d->ReadParameter("order", "0", err);
  EXPECT_EQ(d->fOrder, 1);
  // order 2: the polyline through the points
  d->SetOrder(2);
  d->Init();
  // Four points give three equal spans over 0..1, so the second point lies at p = 1/3.
  EXPECT_LT(Dist(c.GetCurvePoint(1.0 / 3), {1, 2, 0}), 1e-12);
  // a periodic curve closes on itself
  d->SetOrder(4);
  d->Periodic = true;
  // Init runs again after order and Periodic change, before the curve is evaluated.
  d->Init();
  EXPECT_LT(Dist(c.GetStartPoint(), c.GetEndPoint()), 1e-12);
  EXPECT_TRUE(c.IsPeriodic());
}

// ---------------------------------------------------------------- model text

TEST_F(Curves, EveryKindReadsAndSavesUnchanged) {
  TQWMBSObject m(nullptr);
  // Added before the curve that names rr, because the helper runs Init at once.
  m.IdentifierList->AddIdentifier("rr", 2.0, false, posLast, "");
  TQWCurve& e = AddExpressionCurve(m, "Expr", "rr*cos(p)", "rr*sin(p)", "0.1*p", "0", "2*pi");
  // Only the left flag is changed, so the read-back at the end can tell the two flags apart.
  e.LockedLeft = false;
  e.sPosition->ro1(3) = "rr";
  AddPointsCurve(m, "Pts", ct3DPoints, {{0, 0, 0}, {1, 0.5, 0}, {2, 0, 1}});
  TQWCurve& s = AddPointsCurve(m, "Spl", ct3DSpline, {{0, 0, 0}, {1, 1, 1}, {2, 0, 3}});
  // Differs from the default of 500, so a count lost in the text would be noticed.
  s.SetNPointsGO(40);
  auto c = std::make_unique<TQWCurve>(&m);
  c->SetName("Flat");
  c->SetCurveType(ct2DPoints);
  auto* d = dynamic_cast<TQWCurve2DPoints*>(c->CurveData.get());
  d->Curve->Add(CurveClasses()[ctLine]->Create(0, 0));
  d->Curve->Add(CurveClasses()[ctLine]->Create(2, 1));
  m.CurveList.Add(std::move(c));
  ExpectStableText(m);

  const std::string text = Text(m);
  EXPECT_NE(text.find("with curve; name=Expr;\r\n  npointsgo=500;\r\n  lockedleft = false;\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  with curveexpression;\r\n    x=rr*cos(p); y=rr*sin(p); z=0.1*p; pmin=0; pmax=2*pi;"),
            std::string::npos);
  EXPECT_NE(text.find("  with curve3dspline;\r\n    order=4;\r\n    points={"), std::string::npos);
  TQWMBSObject r(nullptr);
  ASSERT_TRUE(r.ReadFromString(text));
  // The list keeps the order of adding: Expr is 0, Pts 1, Spl 2 and Flat 3.
  auto* rs = dynamic_cast<TQWCurve*>(r.CurveList[2]);
  ASSERT_NE(rs, nullptr);
  EXPECT_EQ(rs->GetCurveType(), ct3DSpline);
  EXPECT_EQ(rs->fNPointsGO, 40);
  EXPECT_LT(Dist(rs->GetCurvePoint(1.0), {2, 0, 3}), 1e-9);
  auto* re = dynamic_cast<TQWCurve*>(r.CurveList[0]);
  EXPECT_FALSE(re->LockedLeft);
  EXPECT_TRUE(re->LockedRight);
  EXPECT_NEAR(re->GetCurvePoint(0).z, 2.0, 1e-12);  // shifted by rr along z
}

TEST_F(Curves, AClosedCurveWritesNoLockedFlags) {
  TQWMBSObject m(nullptr);
  TQWCurve& c = AddExpressionCurve(m, "C", "cos(p)", "sin(p)", "0", "0", "2*pi");
  // On the open curve of the test above a false left flag is written; here both are false, and the
  // closed shape alone must keep them out of the text.
  c.LockedLeft = c.LockedRight = false;
  EXPECT_EQ(Text(c).find("locked"), std::string::npos);
}

// ---------------------------------------------------------------- edge cases

TEST_F(Curves, RangesLengthsAndKindSwitches) {
  TQWMBSObject m(nullptr);
  TQWCurve& line = AddExpressionCurve(m, "L", "p", "0", "0", "0", "1");
  EXPECT_NEAR(line.TotalLength(), 1.0, 1e-9);
  // Lengths outside 0..1 return the exact end parameters, hence the strict comparison.
  EXPECT_EQ(line.PByLength(-0.1), line.PMin());
  EXPECT_EQ(line.PByLength(5), line.PMax());
  EXPECT_NEAR(line.PByLength(0.25), 0.25, 1e-9);

  // an expression that does not compile evaluates to the origin
  TQWCurve& bad = AddExpressionCurve(m, "B", "(q=1)", "1", "1", "0", "1");
  // The y and z expressions are valid, yet one bad coordinate makes the whole point the origin,
  // not (0, 1, 1).
  EXPECT_LT(Dist(bad.GetCurvePoint(0.5), {0, 0, 0}), 1e-15);

  // an empty planar contour has the range 0..0 and is the origin
  auto c = std::make_unique<TQWCurve>(&m);
  c->SetCurveType(ct2DPoints);
  EXPECT_EQ(c->PMin(), 0.0);
  EXPECT_EQ(c->PMax(), 0.0);
  EXPECT_LT(Dist(c->GetCurvePoint(0.3), {0, 0, 0}), 1e-15);

  // points to spline and back keep the points in their order
  TQWCurve& p = AddPointsCurve(m, "P", ct3DPoints, {{0, 0, 0}, {1, 2, 3}, {4, 5, 6}});
  // The switch puts another data object into CurveData, so a pointer cast before it must not be
  // used afterwards.
  p.SetCurveType(ct3DSpline);
  auto* s = dynamic_cast<TQWCurve3DSpline*>(p.CurveData.get());
  ASSERT_NE(s, nullptr);
  const std::vector<TVector3> kept = s->NumericPoints();
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_LT(Dist(kept[1], {1, 2, 3}), 1e-12);
  EXPECT_LT(Dist(p.GetCurvePoint(1.0), {4, 5, 6}), 1e-9);
  p.SetCurveType(ct3DPoints);
  // Counted on the new data object, which is why the cast is repeated.
  EXPECT_EQ(dynamic_cast<TQWCurve3DPoints*>(p.CurveData.get())->Points.Count(), 3);
}

TEST_F(Curves, NamesAndImageCountsInTheText) {
  // a name that would end the statement is quoted and read back whole
  TQWMBSObject m(nullptr);
  AddExpressionCurve(m, "Path; lockedleft = false", "p", "0", "0", "0", "1");
  AddExpressionCurve(m, " Rim ", "cos(p)", "sin(p)", "p", "0", "1");
  AddExpressionCurve(m, "Plain", "p", "p", "0", "0", "1");
  ExpectStableText(m);
  const std::string text = Text(m);
  EXPECT_NE(text.find("with curve; name=\"Path; lockedleft = false\";"), std::string::npos) << text;
  EXPECT_NE(text.find("with curve; name=Plain;"), std::string::npos) << text;
  TQWMBSObject r(nullptr);
  ASSERT_TRUE(r.ReadFromString(text));
  ASSERT_EQ(r.CurveList.Count(), 3);
  EXPECT_EQ(r.CurveList[0]->GetName(), "Path; lockedleft = false");
  // Unquoted, the second half of the name would read as a statement that clears this flag.
  EXPECT_TRUE(dynamic_cast<TQWCurve*>(r.CurveList[0])->LockedLeft);
  // The outer blanks belong to the name and must survive reading.
  EXPECT_EQ(r.CurveList[1]->GetName(), " Rim ");

  // the image count is range-checked: a bad one is refused, named, and the old one kept
  struct TCase {
    const char* value;
    bool taken;
    // The expected count after the call: both limits, 0 and 100000, are accepted, and a refused
    // value leaves the default 500.
    int32_t count;
  } cases[] = {{"0", true, 0},       {"2", true, 2},         {"100000", true, 100000},
               {"-1", false, 500},   {"100001", false, 500}, {"many", false, 500}};
  for (const TCase& k : cases) {
    // A new curve for each case, so a refused value falls back to 500 and not to the count of the
    // case before.
    TQWCurve c(&m);
    int32_t err = 0;
    // The return value says that the parameter name is known, even when the value is refused; the
    // refusal shows only in err.
    EXPECT_TRUE(c.ReadParameter("npointsgo", k.value, err)) << k.value;
    EXPECT_EQ(err == 0, k.taken) << k.value;
    EXPECT_EQ(c.fNPointsGO, k.count) << k.value;
  }
  std::string bad = Text(m);
  const size_t at = bad.find("npointsgo=500;");
  ASSERT_NE(at, std::string::npos);
  // 14 is the length of "npointsgo=500;". Only the first match is replaced, so the first curve
  // alone gets the bad count.
  bad.replace(at, 14, "npointsgo=-7;");
  reported.clear();
  TQWMBSObject rb(nullptr);
  rb.ReadFromString(bad);
  bool named = false;
  for (const std::string& line : reported) named = named || line.find("npointsgo=-7") != std::string::npos;
  EXPECT_TRUE(named) << (reported.empty() ? "nothing reported" : reported.front());
  // A refused parameter must not cost the model any of its curves.
  ASSERT_EQ(rb.CurveList.Count(), 3);
  EXPECT_EQ(dynamic_cast<TQWCurve*>(rb.CurveList[0])->fNPointsGO, 500);
}

// the graphics' part replaced by a recorder: what the curve asks for and when
struct TImageCalls {
  struct TCall {
    std::vector<TVector3> points;
    double radius;
    // The image as it was when the call came: null for a first build, the existing object for a
    // rebuild. It is only compared, not owned.
    TCustomGraphicObject* before;
  };
  std::vector<TCall> calls;
  // The hook captures this recorder, so it must stay where it was constructed until its destructor
  // clears the hook.
  TImageCalls() {
    model::Services().CurveImage = [this](TQWCustomObject& model, std::unique_ptr<TCustomGraphicObject>& image,
                                          const std::vector<TVector3>& points, double radius) {
      // Recorded before an image is made, otherwise the first build would never show null.
      calls.push_back({points, radius, image.get()});
      // An existing image is kept, which lets the test prove that a rebuild reuses the same
      // object.
      if (!image) image = std::make_unique<test::TTestGO>(&model);
    };
  }
  ~TImageCalls() { model::Services().CurveImage = nullptr; }
};

TEST_F(Curves, ImagesAreMadeOnceAndRebuiltByRefresh) {
  TQWMBSObject m(nullptr);
  m.IdentifierList->AddIdentifier("rr", 2.0, false, posLast, "");
  TQWCurve& c = AddExpressionCurve(m, "C", "rr*cos(p)", "rr*sin(p)", "0", "0", "pi");
  // without the graphics there are no images
  c.CreateGO(false);
  c.CreateCylinderGO(false, 0.1);
  EXPECT_EQ(c.CurveGO, nullptr);
  EXPECT_EQ(c.CylinderGO, nullptr);

  TImageCalls g;
  c.SetNPointsGO(5);
  EXPECT_TRUE(g.calls.empty());  // nothing to rebuild yet
  c.CreateGO(false);
  ASSERT_EQ(g.calls.size(), 1u);
  ASSERT_EQ(g.calls[0].points.size(), 5u);
  EXPECT_EQ(g.calls[0].radius, 0.0);
  EXPECT_EQ(g.calls[0].before, nullptr);
  for (int32_t i = 0; i < 5; ++i) {
    // Both ends are included: 5 points over 0..pi are pi/4 apart.
    const double p = kPi * i / 4;
    EXPECT_LT(Dist(g.calls[0].points[static_cast<size_t>(i)], {2 * std::cos(p), 2 * std::sin(p), 0}), 1e-12) << i;
  }
  TCustomGraphicObject* line = c.CurveGO.get();
  ASSERT_NE(line, nullptr);
  c.CreateGO(false);  // made already
  EXPECT_EQ(g.calls.size(), 1u);
  c.CreateCylinderGO(false, 0.1);
  ASSERT_EQ(g.calls.size(), 2u);
  EXPECT_EQ(g.calls[1].radius, 0.1);

  // the curve moves: both images are rebuilt in place through the new points
  m.IdentifierList->FindByName("rr")->SetValue(3.0);
  g.calls.clear();
  c.Refresh();
  ASSERT_EQ(g.calls.size(), 2u);
  EXPECT_EQ(g.calls[0].before, line);
  EXPECT_EQ(c.CurveGO.get(), line);
  // The last point is at p = pi, so with rr = 3 it is 3cos(pi) = -3 on x.
  EXPECT_LT(Dist(g.calls[0].points[4], {-3, 0, 0}), 1e-12);
  EXPECT_NE(g.calls[1].before, nullptr);
  // a new tube radius rebuilds, one within 1e-5 does not
  g.calls.clear();
  c.SetCylinderRadius(0.2);
  // A new radius rebuilds the line as well as the tube, with the line first, so the tube is call
  // 1.
  ASSERT_EQ(g.calls.size(), 2u);
  EXPECT_EQ(g.calls[1].radius, 0.2);
  c.SetCylinderRadius(0.2 + 1e-6);
  EXPECT_EQ(g.calls.size(), 2u);
  // no tube of radius 0; fewer than two points leave no images
  c.CreateCylinderGO(true, 0.0);
  EXPECT_EQ(c.CylinderGO, nullptr);
  c.SetNPointsGO(1);
  EXPECT_EQ(c.CurveGO, nullptr);
  // a copy has no images of its own until it makes them
  c.SetNPointsGO(3);
  c.CreateGO(false);
  std::unique_ptr<TBasicElement> copy = c.ElCopy();
  EXPECT_EQ(dynamic_cast<TQWCurve&>(*copy).CurveGO, nullptr);
  EXPECT_NE(c.CurveGO, nullptr);
}

TEST_F(Curves, PointsFromATextFile) {
  namespace fs = std::filesystem;
  // The process id keeps test programs running at the same time from sharing one file.
  const fs::path file = fs::temp_directory_path() / ("qw_curve_points_" + std::to_string(::getpid()) + ".txt");
  {
    // The inner scope closes the stream, so the text is written out before it is read.
    std::ofstream out(file);
    // Of the five lines three give points: "1 0" gets z = 0, while the words and the line with
    // four numbers are skipped.
    out << "0 0 0\n  1 0  \nnot a point\n1 2 3 4\n1 1 1\n";
  }
  TQWMBSObject m(nullptr);
  TQWCurve3DPoints d(&m);
  // Set beforehand so that its reset by the read can be seen.
  d.Periodic = true;
  ASSERT_TRUE(d.ReadFromTextFile(file.string()));
  EXPECT_FALSE(d.Periodic);
  const std::vector<TVector3> pts = d.NumericPoints();
  ASSERT_EQ(pts.size(), 3u);
  EXPECT_LT(Dist(pts[1], {1, 0, 0}), 1e-15);
  EXPECT_LT(Dist(pts[2], {1, 1, 1}), 1e-15);
  fs::remove(file);
  EXPECT_FALSE(d.ReadFromTextFile(file.string()));
  // A file that cannot be read leaves the earlier three points in place.
  EXPECT_EQ(d.Points.Count(), 3);
}

}  // namespace
}  // namespace qw

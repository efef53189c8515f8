// Vertices, lines and arcs of a contour.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "tests/foundation/contour_test_util.h"
#include "foundation/contours/contour.h"
#include "foundation/contours/curve_segment.h"
#include "foundation/contours/spline_segments.h"
#include "foundation/messages.h"

using namespace qw;
using qw::test::AddV;

namespace QW_UNIT {

constexpr double kPi = std::numbers::pi;

// the plot window's kind of contour: it hears every change
class TRecordingContinuum : public TCustomContinuum {
 public:
  // Notifications in the order they arrive. The vertex pointers are not owned and may dangle once
  // a vertex is removed.
  std::vector<std::pair<int32_t, TCurve*>> log;
  // Clearing has to happen here, while log and the override still exist. In the base destructor
  // this part of the object is already gone, and a virtual call would reach the base class's
  // DoChanged.
  ~TRecordingContinuum() override { Clear(); }

 protected:
  void DoChanged(int32_t What, TCurve* Curve) override { log.push_back({What, Curve}); }
};

// Zero for parallel vectors, positive when b points to the left of a.
double Cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// the k-th derivative against the central difference of the (k-1)-th
void ExpectDerivativesMatch(TCurve* seg, double t, int32_t maxOrder, double h, double tol) {
  for (int32_t k = 1; k <= maxOrder; ++k) {
    double xp, yp, xm, ym, dx, dy;
    // A failing ASSERT leaves just this helper; the calling test goes on.
    ASSERT_TRUE(seg->GetDerivation(k - 1, t + h, xp, yp));
    ASSERT_TRUE(seg->GetDerivation(k - 1, t - h, xm, ym));
    ASSERT_TRUE(seg->GetDerivation(k, t, dx, dy));
    // The tolerance is relative for large derivatives and absolute below 1, so derivatives that
    // are zero can be compared too.
    const double scale = std::max({1.0, std::fabs(dx), std::fabs(dy)});
    EXPECT_NEAR(dx, (xp - xm) / (2 * h), tol * scale) << "order " << k << " at " << t;
    EXPECT_NEAR(dy, (yp - ym) / (2 * h), tol * scale) << "order " << k << " at " << t;
  }
}


// ---- vertices ----

TEST(ContourVertex, NumbersKeepEightSignificantDigits) {
  TLine v(1.0 / 3, 2.0 / 3);
  EXPECT_EQ(v.FSymbolicX, "0.33333333");
  EXPECT_EQ(v.FSymbolicY, "0.66666667");
  // The constructor rounds the value along with the text, so FX is not 1/3 but the number its text
  // shows.
  EXPECT_EQ(v.FX, 0.33333333);
  EXPECT_EQ(v.FY, 0.66666667);
  EXPECT_FALSE(v.IsSymbolic());
  // -1 and a null FContinuum mark a vertex that belongs to no contour.
  EXPECT_EQ(v.Index, -1);
  EXPECT_EQ(v.Tag, 1);
  EXPECT_EQ(v.Marked, -1);
  EXPECT_TRUE(v.FSmooth);
  EXPECT_EQ(v.FContinuum, nullptr);
}

TEST(ContourVertex, TextsAreNumbersOrExpressions) {
  // Blanks around a number are ignored. A text that is no number is kept as an expression.
  TCircle v(std::string(" 2.5 "), std::string("a+b"));
  EXPECT_FALSE(v.SymbolicXValue);
  EXPECT_EQ(v.FX, 2.5);
  EXPECT_TRUE(v.SymbolicYValue);
  EXPECT_EQ(v.FSymbolicY, "a+b");
  EXPECT_TRUE(v.IsSymbolic());
  EXPECT_FALSE(v.FromString);
  EXPECT_EQ(v.Rad, 0);
  // a symbolic coordinate keeps its text when its value is set
  v.SetYEx("a+b", 7);
  EXPECT_EQ(v.FY, 7);
  EXPECT_EQ(v.FSymbolicY, "a+b");
  // Unlike the constructor, SetX keeps the full value and rounds just the text to eight digits.
  v.SetX(1.0 / 7);
  EXPECT_EQ(v.FSymbolicX, "0.14285714");
  EXPECT_EQ(v.FX, 1.0 / 7);
}

TEST(ContourVertex, CopyTakesVertexDataNotKindData) {
  TCustomContinuum c;
  AddV<TLine>(c, 0, 0);
  TCircle* a = AddV<TCircle>(c, 1, 0);
  a->Tag = 5;
  a->Marked = 2;
  a->FSmooth = false;
  c.Refresh();
  // The source is an arc and the copy a spline, so only what the two kinds share can be carried
  // over. The copy starts outside any contour, and its spline coefficients are still zero.
  TSpline2 copy(TCurveCopy{}, *a);
  EXPECT_EQ(copy.FX, 1);
  EXPECT_EQ(copy.Tag, 5);
  EXPECT_EQ(copy.Marked, 2);
  EXPECT_FALSE(copy.FSmooth);
  EXPECT_EQ(copy.FContinuum, nullptr);
  EXPECT_EQ(copy.Index, -1);
  EXPECT_EQ(copy.cfsx[1], 0);
}

TEST(ContourVertex, ChangesNotifyWithTheirBits) {
  TRecordingContinuum c;
  TCurve* v = AddV<TLine>(c, 0, 0);
  AddV<TLine>(c, 1, 0);
  // Only the last entry is checked, so adding a vertex may send other notifications before the
  // membership one.
  EXPECT_EQ(c.log.back().first, cwMembership);
  c.log.clear();
  v->SetX(2);
  v->SetX(2);  // no change, no notification
  v->SetY(3);
  v->SetSmooth(false);
  c.SetClosed(true);
  c.SetParameter(1.5);
  // Five entries for six setter calls, as the repeated SetX(2) leaves the value unchanged. The
  // comparison also fixes their order.
  const std::vector<int32_t> what{cwX, cwY, cwSmooth, cwClosed, cwParameter};
  ASSERT_EQ(c.log.size(), what.size());
  for (size_t i = 0; i < what.size(); ++i) EXPECT_EQ(c.log[i].first, what[i]);
  EXPECT_EQ(c.log[0].second, v);
  // none while an update is open
  c.log.clear();
  c.BeginUpdate();
  v->SetX(5);
  c.EndUpdate();
  // EndUpdate does not send the held-back notification later. Listeners that need to know about
  // changes made during an update must be told in another way.
  EXPECT_TRUE(c.log.empty());
  EXPECT_TRUE(c.FModified);
}

TEST(ContourVertex, SmoothFlagOfAClosedContoursEnds) {
  TCustomContinuum c;
  TCurve* a = AddV<TLine>(c, 0, 0);
  AddV<TLine>(c, 1, 0);
  AddV<TLine>(c, 1, 1);
  TCurve* d = AddV<TLine>(c, 0, 0);
  c.SetClosed(true);
  // The first and last vertices of a closed contour are the same joint, so the flag is carried
  // over in both directions.
  d->SetSmooth(false);
  EXPECT_FALSE(a->FSmooth);
  a->SetSmooth(true);
  EXPECT_TRUE(d->FSmooth);
}

TEST(ContourVertex, ChangeTypeOnlyInAContourAndToTableClasses) {
  TLine free(0.0, 0.0);
  // A change of type replaces the object in its contour's list, which a free vertex does not have.
  EXPECT_FALSE(free.ChangeType(TCircle::ClassRef()));
  TCustomContinuum c;
  AddV<TLine>(c, 0, 0);
  TCurve* v = AddV<TLine>(c, 1, 2);
  v->Tag = 9;
  EXPECT_FALSE(v->ChangeType(TCurve::ClassRef()));  // not in the table
  EXPECT_EQ(c.GetCurve(1), v);
  // The new object takes over index, coordinates and tag, but its address differs. Any pointer to
  // the old vertex is invalid from here on and has to be fetched again.
  EXPECT_TRUE(v->ChangeType(TSpline1::ClassRef()));  // v is freed
  ASSERT_EQ(c.Count(), 2);
  TCurve* w = c.GetCurve(1);
  EXPECT_EQ(w->ClassType(), TSpline1::ClassRef());
  EXPECT_EQ(w->TypeLetter(), "S");
  EXPECT_EQ(w->Tag, 9);
  EXPECT_EQ(w->FY, 2);
  EXPECT_EQ(w->Index, 1);
  // Asking for the present class succeeds without a replacement, so w stays valid.
  EXPECT_TRUE(w->ChangeType(TSpline1::ClassRef()));  // same class: nothing to do
  EXPECT_EQ(c.GetCurve(1), w);
}

TEST(ContourVertex, ClassTableOrderLettersAndNames) {
  const auto& t = CurveClasses();
  // The order is part of the contract: CurveClassIndex returns positions in this table, and the
  // type names are listed in the same order.
  const char* letters[] = {"L", "S2", "B", "C", "S"};
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_STREQ(t[i]->Letter, letters[i]);
    EXPECT_EQ(t[i]->Create(0, 0)->TypeLetter(), letters[i]);
    EXPECT_EQ(CurveClassIndex(t[i]), i);
  }
  EXPECT_EQ(CurveClassIndex(TCurve::ClassRef()), -1);
  EXPECT_EQ(TCurve(0.0, 0.0).TypeLetter(), "");
  // The names come from the resource strings 529 to 533, so the table must be loaded before the
  // call. It is freed again so that it does not leak into other tests.
  LoadResTable({"529=Line", "530=Spline", "531=B-spline", "532=Arc", "533=Function"});
  EXPECT_EQ(CurveTypeNames(),
            (std::vector<std::string>{"Line", "Spline", "B-spline", "Arc", "Function"}));
  FreeResTable();
}

TEST(ContourVertex, DestroyingAListedVertexTakesItOut) {
  TCustomContinuum c;
  AddV<TLine>(c, 0, 0);
  TCurve* v = AddV<TLine>(c, 1, 0);
  AddV<TLine>(c, 2, 0);
  // The destructor removes the vertex from its contour, so no separate removal is needed. The
  // vertex behind it moves down and its Index is renewed.
  delete v;
  ASSERT_EQ(c.Count(), 2);
  EXPECT_EQ(c.GetCurve(1)->FX, 2);
  EXPECT_EQ(c.GetCurve(1)->Index, 1);
}

// ---- lines ----

TEST(ContourLine, ParameterIsArcLength) {
  TCustomContinuum c;
  AddV<TLine>(c, 1, 1);
  // Differences of 3 and 4 give a length of 5 and the unit direction (0.6, 0.8). At t = 2.5 the
  // point is (1 + 1.5, 1 + 2) = (2.5, 3).
  TLine* l = AddV<TLine>(c, 4, 5);
  c.Refresh();
  EXPECT_DOUBLE_EQ(l->s1, 0);
  EXPECT_DOUBLE_EQ(l->s2, 5);
  EXPECT_DOUBLE_EQ(l->LocalLength, 5);
  double x, y;
  ASSERT_TRUE(l->GetDerivation(0, 2.5, x, y));
  EXPECT_DOUBLE_EQ(x, 2.5);
  EXPECT_DOUBLE_EQ(y, 3);
  ASSERT_TRUE(l->GetDerivation(1, 1, x, y));
  EXPECT_DOUBLE_EQ(x, 0.6);
  EXPECT_DOUBLE_EQ(y, 0.8);
  ASSERT_TRUE(l->GetDerivation(2, 1, x, y));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  // the implicit line through both ends
  EXPECT_NEAR(l->a * 1 + l->b * 1 + l->c, 0, 1e-12);
  EXPECT_NEAR(l->a * 4 + l->b * 5 + l->c, 0, 1e-12);
  // vertex 0 describes no segment
  EXPECT_FALSE(c.GetCurve(0)->GetDerivation(0, 0, x, y));
  TLine free(0.0, 0.0);
  EXPECT_FALSE(free.GetDerivation(0, 0, x, y));
}

TEST(ContourLine, ZeroLengthIsItsStartPoint) {
  TCustomContinuum c;
  AddV<TLine>(c, 2, 3);
  TLine* l = AddV<TLine>(c, 2, 3);
  c.Refresh();
  // With no length there is no direction to divide by, so parameters before, at and beyond the
  // start all have to give the start point, with zero derivatives.
  for (double t : {-1.0, 0.0, 2.0}) {
    double x, y;
    ASSERT_TRUE(l->GetDerivation(0, t, x, y));
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 3);
    for (int32_t k = 1; k <= 3; ++k) {
      l->GetDerivation(k, t, x, y);
      EXPECT_EQ(x, 0);
      EXPECT_EQ(y, 0);
    }
  }
}

TEST(ContourLine, TangentAtTheJointIsTheMeanOfBoth) {
  TCustomContinuum c;
  AddV<TLine>(c, 0, 0);
  TLine* l1 = AddV<TLine>(c, 2, 0);
  TLine* l2 = AddV<TLine>(c, 2, 3);
  c.Refresh();
  double x, y;
  // Exactly at s2 the result is the plain mean of (1, 0) and (0, 1). It is not normalised: its
  // length is about 0.71, not 1.
  l1->GetDerivation(1, l1->s2, x, y);
  EXPECT_DOUBLE_EQ(x, 0.5);
  EXPECT_DOUBLE_EQ(y, 0.5);
  // The nearest number below s2 already gives the segment's own direction, so the mean applies to
  // the end parameter alone.
  l1->GetDerivation(1, std::nextafter(l1->s2, 0.0), x, y);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 0);
  // the last segment has nothing after it
  l2->GetDerivation(1, l2->s2, x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 1);
}

TEST(ContourLine, ValueAtAsAFunction) {
  TCustomContinuum c;
  AddV<TLine>(c, 1, 1);
  TLine* l = AddV<TLine>(c, 3, 5);
  TLine* v = AddV<TLine>(c, 3, 9);  // vertical
  c.Refresh();
  double p;
  // The slope is 4 / 2 = 2, so x = 2 gives y = 3. p is measured from the start of the segment, not
  // of the contour.
  EXPECT_DOUBLE_EQ(l->ValueAt(0, p, 2), 3);
  EXPECT_DOUBLE_EQ(p, l->LocalLength / 2);
  EXPECT_DOUBLE_EQ(l->ValueAt(1, p, 2), 2);
  EXPECT_EQ(l->ValueAt(2, p, 2), 0);
  // A vertical line has no single y for its x, so the middle height (5 + 9) / 2 = 7 is returned
  // and the slope is reported as 0.
  EXPECT_DOUBLE_EQ(v->ValueAt(0, p, 3), 7);
  EXPECT_EQ(v->ValueAt(1, p, 3), 0);
  EXPECT_EQ(l->PointCount(100), 2);
  EXPECT_EQ(c.GetCurve(0)->TypeLetter(), "L");
}

TEST(ContourLine, ProjectionOnTheClosedSegmentOnly) {
  TCustomContinuum c;
  AddV<TLine>(c, 0, 0);
  TLine* l = AddV<TLine>(c, 4, 0);
  AddV<TLine>(c, 4, 3);
  c.Refresh();
  double x, y, t;
  ASSERT_TRUE(l->ProjectPoint(x, y, t, 1, 2));
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(t, 1);
  // A foot exactly on the end still counts; for (5, 1) the foot would be at x = 5, beyond the end,
  // and the projection fails.
  ASSERT_TRUE(l->ProjectPoint(x, y, t, 4, -2));
  EXPECT_EQ(t, 4);
  EXPECT_FALSE(l->ProjectPoint(x, y, t, 5, 1));
  EXPECT_FALSE(c.GetCurve(0)->ProjectPoint(x, y, t, 1, 1));
  // the second segment's parameter continues from the first's
  ASSERT_TRUE(c.GetCurve(2)->ProjectPoint(x, y, t, 5, 1));
  EXPECT_DOUBLE_EQ(t, 5);
}

// ---- arcs ----

TEST(ContourArc, TwoVerticesMakeAClosedFullCircle) {
  TCustomContinuum c;
  TCurve* centre = AddV<TLine>(c, 1, 2);
  TCircle* a = AddV<TCircle>(c, 4, 6);
  EXPECT_TRUE(c.IsFullCircle());
  // The two vertices already qualify as a full circle, but the closed flag is not set until
  // Refresh has run.
  EXPECT_FALSE(c.FClosed);
  c.Refresh();
  EXPECT_TRUE(c.FClosed);
  EXPECT_DOUBLE_EQ(static_cast<double>(a->Rad), 5);
  EXPECT_EQ(a->xc, 1);
  EXPECT_EQ(a->yc, 2);
  EXPECT_FALSE(a->ClockArrow);
  EXPECT_DOUBLE_EQ(a->s2 - a->s1, 10 * kPi);
  EXPECT_DOUBLE_EQ(c.GetParamLength(), 10 * kPi);
  double x, y;
  // Parameter 0 is at (1 + 5, 2), not at the rim vertex (4, 6). A quarter of the length 10 pi
  // leads to the top, (1, 7).
  c.Derivations(0, 0, x, y);  // the circle starts at angle 0
  EXPECT_DOUBLE_EQ(x, 6);
  EXPECT_DOUBLE_EQ(y, 2);
  c.Derivations(0, 2.5 * kPi, x, y);
  EXPECT_NEAR(x, 1, 1e-12);
  EXPECT_DOUBLE_EQ(y, 7);
  // the rim point follows its centre
  centre->MoveTo(2, 0);
  EXPECT_EQ(a->FX, 5);
  EXPECT_EQ(a->FY, 4);
  c.Refresh();
  EXPECT_EQ(a->xc, 2);
  EXPECT_DOUBLE_EQ(static_cast<double>(a->Rad), 5);
  // moving the rim point alone changes the radius
  a->MoveTo(2, 3);
  EXPECT_EQ(centre->FX, 2);
  c.Refresh();
  EXPECT_DOUBLE_EQ(static_cast<double>(a->Rad), 3);
}

TEST(ContourArc, DerivativesOfAnyOrderMatchFiniteDifferences) {
  for (bool cw : {false, true}) {
    TCustomContinuum c;
    AddV<TLine>(c, 0, 0);
    AddV<TCircle>(c, 1, 1.5);
    AddV<TCircle>(c, cw ? 3 : 2.5, cw ? -0.5 : 2);
    c.Refresh();
    auto* a = static_cast<TCircle*>(c.GetCurve(2));
    ASSERT_GT(a->Rad, 0);
    // The middle of the arc keeps both sample points away from the joints.
    const double t = (a->s1 + a->s2) / 2;
    // The step grows with the radius, because the arc turns by t / R: the angle between the
    // samples is then the same for arcs of different size.
    ExpectDerivativesMatch(a, t, 9, 1e-5 * static_cast<double>(a->Rad), 2e-6);
  }
}

TEST(ContourArc, LinesDerivativesMatchFiniteDifferences) {
  TCustomContinuum c;
  AddV<TLine>(c, -1, 2);
  TLine* l = AddV<TLine>(c, 3, -1);
  AddV<TLine>(c, 4, 4);
  c.Refresh();
  // The segment has length 5, so t = 2 is well inside it. From order 2 on, the derivatives of a
  // line are zero.
  ExpectDerivativesMatch(l, 2.0, 4, 1e-4, 1e-8);
}

TEST(ContourArc, ValueAtGivesLowerHalfCounterClockwiseUpperClockwise) {
  for (bool cw : {false, true}) {
    TCustomContinuum c;
    // The three points lie on the unit circle. Passing through (0, 1) makes it the clockwise upper
    // half, through (0, -1) the counter-clockwise lower half.
    AddV<TLine>(c, -1, 0);
    AddV<TCircle>(c, 0, cw ? 1 : -1);
    TCircle* a = AddV<TCircle>(c, 1, 0);
    c.Refresh();
    ASSERT_EQ(a->ClockArrow, cw);
    ASSERT_NEAR(static_cast<double>(a->Rad), 1, 1e-12);
    double p;
    const double x = 0.6, w = std::sqrt(1 - x * x);
    EXPECT_NEAR(a->ValueAt(0, p, x), cw ? w : -w, 1e-12);
    // For an arc, p is half the arc's length and does not follow x: 0.6 is not in the middle.
    EXPECT_DOUBLE_EQ(p, (a->s2 - a->s1) / 2);
    // slope and second derivative of +-sqrt(1 - x^2)
    const double s = cw ? 1 : -1;
    // With w = 0.8 the upper half has slope -0.6 / 0.8 = -0.75, and the lower half the opposite
    // sign.
    EXPECT_NEAR(a->ValueAt(1, p, x), -s * x / w, 1e-12);
    EXPECT_NEAR(a->ValueAt(2, p, x), -s / (w * w * w), 1e-12);
    // 0 also stands for "no value" here, so a caller cannot tell it from a point on the x axis.
    EXPECT_EQ(a->ValueAt(0, p, 1.5), 0);  // outside the circle
    EXPECT_EQ(a->ValueAt(3, p, x), 0);
  }
}

TEST(ContourArc, PointCountLimits) {
  TCustomContinuum c;
  AddV<TLine>(c, 0, 0);
  TCircle* a = AddV<TCircle>(c, 1, 0);
  c.Refresh();  // a full circle of radius 1
  // The count is held between 5 and 1000 for an arc; in between, a request of 12 gives 12 on this
  // circle.
  EXPECT_EQ(a->PointCount(1), 5);
  EXPECT_EQ(a->PointCount(12), 12);
  EXPECT_EQ(a->PointCount(1e9), 1000);
  EXPECT_EQ(TCurve(0.0, 0.0).PointCount(1), 10);
  EXPECT_EQ(TSpline2(0.0, 0.0).PointCount(1), 10);
}

TEST(ContourArc, ThreePointsGiveOneCircle) {
  TCustomContinuum c;
  // All three points are at distance 5 from the origin, at about 53, 180 and 270 degrees, so the
  // arcs run counter-clockwise.
  AddV<TLine>(c, 3, 4);
  TCircle* a = AddV<TCircle>(c, -5, 0);
  TCircle* b = AddV<TCircle>(c, 0, -5);
  c.Refresh();
  for (TCircle* k : {a, b}) {
    EXPECT_NEAR(static_cast<double>(k->xc), 0, 1e-12);
    EXPECT_NEAR(static_cast<double>(k->yc), 0, 1e-12);
    EXPECT_NEAR(static_cast<double>(k->Rad), 5, 1e-12);
    EXPECT_FALSE(k->ClockArrow);
  }
  // the joint is smooth and the end is where the vertex is
  double x, y;
  c.Derivations(0, c.GetParamLength(), x, y);
  EXPECT_NEAR(x, 0, 1e-12);
  EXPECT_NEAR(y, -5, 1e-12);
  // From atan2(4, 3) to 270 degrees is about 3.785 radians, which times 5 gives a length of about
  // 18.93.
  EXPECT_NEAR(c.GetParamLength(), 5 * (1.5 * kPi - std::atan2(4, 3)), 1e-12);
  // collinear points: both arcs are chords
  TCustomContinuum d;
  AddV<TLine>(d, 0, 0);
  TCircle* e = AddV<TCircle>(d, 1, 1);
  TCircle* f = AddV<TCircle>(d, 3, 3);
  d.Refresh();
  // A radius of 0 marks an arc that is treated as a straight chord, so code using Rad must check
  // for it before dividing.
  EXPECT_EQ(e->Rad, 0);
  EXPECT_EQ(f->Rad, 0);
  EXPECT_DOUBLE_EQ(d.GetParamLength(), 3 * std::sqrt(2.0));
  // 2 * sqrt(2) lies on the second chord, which starts at sqrt(2) in (1, 1).
  d.Derivations(0, std::sqrt(2.0) * 2, x, y);
  EXPECT_DOUBLE_EQ(x, 2);
  // a lone arc without tangents is its chord too
  TCustomContinuum g;
  AddV<TLine>(g, 0, 0);
  AddV<TSpline2>(g, 1, 0, false);
  TCircle* h = AddV<TCircle>(g, 2, 1);
  g.Refresh();
  EXPECT_EQ(h->Rad, 0);
  double p;
  // The chord from (1, 0) to (2, 1) has y = 0.5 halfway.
  EXPECT_DOUBLE_EQ(h->ValueAt(0, p, 1.5), 0.5);
}

TEST(ContourArc, FilletIsTangentToBothLinesInEveryDirection) {
  int32_t cases = 0;
  for (double a1 : {0.0, 0.7, 2.0, 3.3, 4.5, 5.8}) {
    // No turn is 0 or pi, where the two lines would be parallel and have no corner.
    for (double turn : {-2.6, -1.5708, -0.5, 0.4, 1.2, 2.7}) {
      const double a2 = a1 + turn;
      const double u1x = std::cos(a1), u1y = std::sin(a1), u2x = std::cos(a2), u2y = std::sin(a2);
      const double qx = 3, qy = -2;  // the corner
      TCustomContinuum c;
      TCurve* v0 = AddV<TLine>(c, qx - 5 * u1x, qy - 5 * u1y);
      TCurve* v1 = AddV<TLine>(c, qx - 2 * u1x, qy - 2 * u1y);
      // The arc's end is given 0.5 behind the corner, but the tangent point lies 2 behind it, as
      // far as P1 is before it. Refresh therefore has to move this vertex.
      TCircle* arc = AddV<TCircle>(c, qx + 0.5 * u2x, qy + 0.5 * u2y);
      TCurve* v3 = AddV<TLine>(c, qx + 6 * u2x, qy + 6 * u2y);
      c.Refresh();
      ASSERT_GT(arc->Rad, 0);
      const double cx = static_cast<double>(arc->xc), cy = static_cast<double>(arc->yc);
      const double R = static_cast<double>(arc->Rad);
      // both ends on the circle, the radii perpendicular to the lines
      EXPECT_NEAR(std::hypot(arc->FX - cx, arc->FY - cy), R, 1e-9);
      // A dot product of zero means that the radius is perpendicular to the line, which makes the
      // line a tangent there.
      EXPECT_NEAR((v1->FX - cx) * (v1->FX - v0->FX) + (v1->FY - cy) * (v1->FY - v0->FY), 0, 1e-9);
      EXPECT_NEAR((arc->FX - cx) * (v3->FX - arc->FX) + (arc->FY - cy) * (v3->FY - arc->FY), 0,
                  1e-9);
      // symmetric about the corner's bisector: the tangent point on the
      // second line is as far from the corner as P1
      EXPECT_NEAR(std::hypot(arc->FX - qx, arc->FY - qy), 2, 1e-9);
      // the direction of travel continues the lines
      double dx, dy;
      arc->GetDerivation(1, arc->s1, dx, dy);
      // The cross product proves just that the directions are parallel; the dot product after it
      // excludes the opposite direction.
      EXPECT_NEAR(Cross(dx, dy, u1x, u1y), 0, 1e-9);
      EXPECT_GT(dx * u1x + dy * u1y, 0);
      arc->GetDerivation(1, arc->s2, dx, dy);
      EXPECT_NEAR(Cross(dx, dy, u2x, u2y), 0, 1e-9);
      EXPECT_GT(dx * u2x + dy * u2y, 0);
      EXPECT_EQ(arc->ClockArrow, turn < 0);
      ++cases;
    }
  }
  EXPECT_EQ(cases, 36);
}

TEST(ContourArc, FilletBetweenParallelLinesIsAHalfCircle) {
  TCustomContinuum c;
  AddV<TLine>(c, -4, 0);
  AddV<TLine>(c, 0, 0);
  // The lines run in opposite directions 3 apart, so the radius must be 1.5. The arc's end is
  // moved from x = -1 to x = 0, straight above P1.
  TCircle* arc = AddV<TCircle>(c, -1, 3);
  AddV<TLine>(c, -5, 3);
  c.Refresh();
  EXPECT_EQ(arc->FX, 0);  // the foot of the normal from P1
  EXPECT_EQ(arc->FY, 3);
  EXPECT_NEAR(static_cast<double>(arc->xc), 0, 1e-15);
  EXPECT_NEAR(static_cast<double>(arc->yc), 1.5, 1e-15);
  EXPECT_FALSE(arc->ClockArrow);
  EXPECT_NEAR(arc->s2 - arc->s1, 1.5 * kPi, 1e-12);
}

TEST(ContourArc, SymbolicCoordinatesAreNotMoved) {
  TCustomContinuum c;
  AddV<TLine>(c, -4, 0);
  AddV<TLine>(c, 0, 0);
  TCircle* arc = AddV<TCircle>(c, 0.5, 1.5);
  // Giving x a text makes it symbolic. The tangency can then be sought through y alone, which is
  // why FY changes and FX does not.
  arc->SetXEx("p", 0.5);
  AddV<TLine>(c, 1, 5);
  c.Refresh();
  EXPECT_EQ(arc->FX, 0.5);
  EXPECT_EQ(arc->FSymbolicX, "p");
  EXPECT_NE(arc->FY, 1.5);
}

TEST(ContourArc, ChainFromAStartTangentIsFittedToTheEndLine) {
  // every sign of E - C: random chains after a line along +x
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-3, 3);
  bool quadrant[2][2] = {};
  int32_t fitted = 0;
  for (int32_t trial = 0; trial < 400; ++trial) {
    TCustomContinuum c;
    AddV<TLine>(c, -3, 0);
    AddV<TLine>(c, 0, 0);
    TCircle* a1 = AddV<TCircle>(c, u(rng), u(rng));
    TCircle* a2 = AddV<TCircle>(c, u(rng), u(rng));
    const double ex = 3 * u(rng), ey = 3 * u(rng);
    TCurve* e = AddV<TLine>(c, ex, ey);
    c.Refresh();
    // Chains with a chord have no tangent to compare and are skipped.
    if (a1->Rad == 0 || a2->Rad == 0) continue;
    const double cx = static_cast<double>(a2->xc), cy = static_cast<double>(a2->yc);
    const double R = static_cast<double>(a2->Rad);
    // the two arcs meet smoothly
    double d1x, d1y, d2x, d2y;
    a1->GetDerivation(1, a1->s2, d1x, d1y);
    a2->GetDerivation(1, a2->s1, d2x, d2y);
    EXPECT_NEAR(d1x, d2x, 1e-9);
    EXPECT_NEAR(d1y, d2y, 1e-9);
    // From a point inside the circle or on it no tangent line of positive length can be drawn, so
    // the end vertex is pulled onto the arc's end.
    if (std::hypot(ex - cx, ey - cy) <= R) {
      // the line collapses onto the arc's end
      EXPECT_EQ(e->FX, a2->FX);
      EXPECT_EQ(e->FY, a2->FY);
      continue;
    }
    ++fitted;
    // When a tangent exists the line's end stays in place and the arc's end vertex is the one that
    // moves.
    EXPECT_EQ(e->FX, ex);
    quadrant[e->FX - cx > 0][e->FY - cy > 0] = true;
    const double vx = a2->FX, vy = a2->FY;
    EXPECT_NEAR(std::hypot(vx - cx, vy - cy), R, 1e-9 * std::max(1.0, R));
    EXPECT_NEAR((vx - cx) * (e->FX - vx) + (vy - cy) * (e->FY - vy), 0,
                1e-8 * std::max(1.0, R * R));
    // the arc runs into the line
    a2->GetDerivation(1, a2->s2, d2x, d2y);
    const double lx = e->FX - vx, ly = e->FY - vy, ll = std::hypot(lx, ly);
    EXPECT_NEAR(Cross(d2x, d2y, lx / ll, ly / ll), 0, 1e-8);
    EXPECT_GT(d2x * lx + d2y * ly, 0);
    // and the contour parameter follows the new end
    EXPECT_NEAR(a2->s2 - a2->s1, R * std::fabs(static_cast<double>(a2->phi2 - a2->phi1)), 1e-9 * R);
  }
  // Guards against passing without having tested much, since skipped and collapsed chains do not
  // count.
  EXPECT_GT(fitted, 100);
  for (auto& row : quadrant)
    for (bool hit : row) EXPECT_TRUE(hit);
}

TEST(ContourArc, ChainBackFromAnEndTangent) {
  TCustomContinuum c;
  AddV<TLine>(c, 0, 0);
  TCircle* a1 = AddV<TCircle>(c, 2, 1);
  TCircle* a2 = AddV<TCircle>(c, 3, 3);
  // The line after the arcs runs along +y, and with no line before them this is the one given
  // tangent. The second arc must end in direction (0, 1), and the first must meet it smoothly.
  TCurve* e = AddV<TLine>(c, 3, 6);
  c.Refresh();
  ASSERT_GT(a1->Rad, 0);
  ASSERT_GT(a2->Rad, 0);
  double dx, dy, ex, ey;
  a2->GetDerivation(1, a2->s2, dx, dy);
  EXPECT_NEAR(dx, 0, 1e-12);
  EXPECT_NEAR(dy, 1, 1e-12);
  a1->GetDerivation(1, a1->s2, dx, dy);
  a2->GetDerivation(1, a2->s1, ex, ey);
  EXPECT_NEAR(dx, ex, 1e-12);
  EXPECT_NEAR(dy, ey, 1e-12);
  EXPECT_EQ(e->FY, 6);  // nothing was moved
  EXPECT_EQ(a2->FX, 3);
  // both arcs pass through their vertices
  double x, y;
  // FPath of a vertex is the contour parameter at which the curve passes through it.
  c.Derivations(0, c.GetCurve(1)->FPath, x, y);
  EXPECT_NEAR(x, 2, 1e-12);
  EXPECT_NEAR(y, 1, 1e-12);
}

TEST(ContourArc, StartTangentOnly) {
  TCustomContinuum c;
  AddV<TLine>(c, -2, 1);
  AddV<TLine>(c, 0, 1);
  // The line arrives at (0, 1) along +x, so the centre lies straight above it. (0, 3) is 2 away
  // from both ends, and the quarter circle has length 2 * pi / 2 = pi.
  TCircle* a = AddV<TCircle>(c, 2, 3);
  c.Refresh();
  EXPECT_NEAR(static_cast<double>(a->xc), 0, 1e-12);
  EXPECT_NEAR(static_cast<double>(a->yc), 3, 1e-12);
  EXPECT_NEAR(static_cast<double>(a->Rad), 2, 1e-12);
  EXPECT_FALSE(a->ClockArrow);
  EXPECT_NEAR(a->s2 - a->s1, kPi, 1e-12);
  // the arc's parameter continues the line's
  EXPECT_DOUBLE_EQ(a->s1, 2);
}

TEST(ContourArc, ProjectionOntoTheArcOrItsOppositePoint) {
  TCustomContinuum c;
  AddV<TLine>(c, 1, 0);
  AddV<TCircle>(c, 0, 1);
  TCircle* a = AddV<TCircle>(c, -1, 0);  // the upper half, counter-clockwise
  c.Refresh();
  ASSERT_FALSE(a->ClockArrow);
  double x, y, t;
  // P lies at 135 degrees, in the middle of this arc, which covers 90 to 180 degrees.
  ASSERT_TRUE(a->ProjectPoint(x, y, t, -2, 2));
  EXPECT_NEAR(x, -std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(y, std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(t, a->s1 + kPi / 4, 1e-12);
  // below: the point of the arc opposite to the direction of P
  ASSERT_TRUE(a->ProjectPoint(x, y, t, 0.3, -0.4));
  EXPECT_NEAR(x, -0.6, 1e-12);
  EXPECT_NEAR(y, 0.8, 1e-12);
  // the first arc is the quarter from angle 0 to pi/2: the direction of 135
  // degrees misses it both ways
  EXPECT_FALSE(c.GetCurve(1)->ProjectPoint(x, y, t, -1, 1));
}

TEST(ContourArc, SplitAndDrawAreBaseOperations) {
  TCustomContinuum c;
  AddV<TLine>(c, 0, 0);
  TCircle* a = AddV<TCircle>(c, 2, 0);
  c.Refresh();
  ASSERT_TRUE(c.FClosed);
  // The new vertex goes in before a and takes its class, while a itself stays valid and moves to
  // index 2.
  EXPECT_TRUE(a->Split(1, 1));
  EXPECT_FALSE(c.FClosed);  // a full circle is opened first
  ASSERT_EQ(c.Count(), 3);
  EXPECT_EQ(c.GetCurve(1)->ClassType(), TCircle::ClassRef());
  EXPECT_EQ(c.GetCurve(1)->FY, 1);
  EXPECT_EQ(c.GetCurve(2), a);
  TLine free(0.0, 0.0);
  EXPECT_FALSE(free.Split(1, 1));

  // Draw: PointCount + 1 samples from Position on
  TCustomContinuum line;
  AddV<TLine>(line, 0, 0);
  TLine* l = AddV<TLine>(line, 4, 0);
  line.Refresh();
  TCustomContinuum pts;
  int32_t pos = 0;
  // The position is advanced by the number of samples written, 3 here for x = 0, 2 and 4, so the
  // next segment can continue behind them.
  ASSERT_TRUE(l->Draw(pts, pos, 1));
  EXPECT_EQ(pos, 3);
  ASSERT_EQ(pts.Count(), 3);
  EXPECT_EQ(pts.GetCurve(1)->FX, 2);
  EXPECT_EQ(pts.GetCurve(2)->FX, 4);
  EXPECT_FALSE(line.GetCurve(0)->Draw(pts, pos, 1));
}

TEST(ContourArc, SectionParamsAlongTheArc) {
  // a half disc of radius 2 on the x axis: arc plus closing diameter
  TCustomContinuum c;
  // The diameter is travelled first, from left to right, and the two arcs lead back over (0, 2).
  // The outline is thus counter-clockwise and the area positive.
  AddV<TLine>(c, -2, 0);
  AddV<TLine>(c, 2, 0, false);
  AddV<TCircle>(c, 0, 2);
  AddV<TCircle>(c, -2, 0);
  c.SetClosed(true);
  c.Refresh();
  double A, xc, yc, imax, imin, ang, ixx, iyy, ixy;
  ASSERT_TRUE(c.SectionParameters(A, xc, yc, imax, imin, ang, ixx, iyy, ixy));
  const double R = 2;
  EXPECT_NEAR(A, kPi * R * R / 2, 1e-12);
  EXPECT_NEAR(xc, 0, 1e-12);
  // The centroid is at 8 / (3 pi), about 0.85, above the diameter. The moments are taken about the
  // coordinate axes, not about this point.
  EXPECT_NEAR(yc, 4 * R / (3 * kPi), 1e-12);
  EXPECT_NEAR(ixx, kPi * std::pow(R, 4) / 8, 1e-12);  // about the diameter
  EXPECT_NEAR(iyy, kPi * std::pow(R, 4) / 8, 1e-12);
  EXPECT_NEAR(ixy, 0, 1e-12);
}

}  // namespace

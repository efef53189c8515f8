// Contours: list and change protocol, parametrisation, evaluation, lengths,
// section properties, projection, sampling, curvature and transformations.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "tests/foundation/contour_test_util.h"
#include "foundation/contours/continuum_list.h"
#include "foundation/contours/contour.h"
#include "foundation/contours/spline_segments.h"
#include "foundation/messages.h"
#include "foundation/qw_exception.h"
#include "foundation/services.h"

using namespace qw;
using qw::test::AddV;

namespace {

constexpr double kPi = std::numbers::pi;

// a polyline of TLine vertices
void Polyline(TCustomContinuum& c, std::initializer_list<std::pair<double, double>> pts,
              bool closed = false) {
  for (auto& p : pts) AddV<TLine>(c, p.first, p.second);
  // Setting the flag adds no vertex. A closed contour moves its last vertex onto the first, so the
  // list passed in must already contain the closing point, or its last point will be lost.
  if (closed) c.SetClosed(true);
}

// a full circle: centre vertex and rim vertex
void FullCircle(TCustomContinuum& c, double cx, double cy, double R) {
  // The order matters: the straight vertex serves as the centre and the single arc vertex after it
  // fixes the radius and the starting point, to the right of the centre.
  AddV<TLine>(c, cx, cy);
  AddV<TCircle>(c, cx + R, cy);
}

// a closed circle of four arcs through the quadrant points
void FourArcCircle(TCustomContinuum& c, double cx, double cy, double R) {
  AddV<TCircle>(c, cx + R, cy);
  AddV<TCircle>(c, cx, cy + R);
  AddV<TCircle>(c, cx - R, cy);
  AddV<TCircle>(c, cx, cy - R);
  // The fifth vertex repeats the first, to be the closing one; the arcs run counter-clockwise.
  AddV<TCircle>(c, cx + R, cy);
  c.SetClosed(true);
}

// Collects the change codes that reach DoChanged, so a test can compare the whole sequence of
// notifications.
class TRecordingContinuum : public TCustomContinuum {
 public:
  std::vector<int32_t> what;
  // Clearing here lets notifications about the removal still reach this class. Once this
  // destructor has finished, a call from the base class would no longer arrive at the override.
  ~TRecordingContinuum() override { Clear(); }

 protected:
  void DoChanged(int32_t What, TCurve*) override { what.push_back(What); }
};

}  // namespace

// ---- list and change protocol ----

TEST(Contour, RefusesItemsThatAreNotVertices) {
  // The expected message is loaded into the resource table under its number, which shows that the
  // exception takes its text from there; the table is released again at the end.
  LoadResTable({"783=not a vertex"});
  TCustomContinuum c;
  AddV<TLine>(c, 0, 0);
  TObject foreign;
  // The base class reference gives access to Add and Insert for plain TObject pointers, so the
  // refusal must work at that level too and not just through the typed interface.
  TList1<TObject>& base = c;
  try {
    base.Add(&foreign);
    FAIL() << "accepted";
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "not a vertex");
  }
  EXPECT_EQ(c.Count(), 1);
  EXPECT_THROW(base.Insert(0, &foreign), EListError);
  EXPECT_EQ(c.Count(), 1);
  // An empty pointer is refused like a foreign object, and the count stays at 1.
  EXPECT_THROW(c.Add(std::unique_ptr<TCurve>()), EListError);
  EXPECT_EQ(c.Count(), 1);
  FreeResTable();
}

TEST(Contour, MembershipIndexesAndOwnership) {
  TRecordingContinuum c;
  TCurve* a = AddV<TLine>(c, 0, 0);
  TCurve* b = AddV<TLine>(c, 1, 0);
  TCurve* d = AddV<TLine>(c, 2, 0);
  // Each added vertex sends one change with code 60.
  EXPECT_EQ(c.what, (std::vector<int32_t>{60, 60, 60}));
  EXPECT_EQ(a->FContinuum, &c);
  EXPECT_EQ(d->Index, 2);
  // Extract hands ownership back to the caller, cuts the link to the contour and sets the index to
  // -1. The vertices behind it move up, so d goes from 2 to 1.
  std::unique_ptr<TCurve> out = c.Extract(b);
  EXPECT_EQ(out.get(), b);
  EXPECT_EQ(b->FContinuum, nullptr);
  EXPECT_EQ(b->Index, -1);
  EXPECT_EQ(d->Index, 1);
  // The order is now b, a, d; the exchange below makes it d, a, b, with the indexes following the
  // positions.
  c.Insert(0, std::move(out));
  EXPECT_EQ(c.GetCurve(0), b);
  EXPECT_EQ(a->Index, 1);
  c.Exchange(0, 2);
  EXPECT_EQ(c.GetCurve(0), d);
  EXPECT_EQ(d->Index, 0);
  EXPECT_EQ(b->Index, 2);
  // indexes stay while Indexing is off, and are set again with it
  c.Indexing = false;
  // Removes d, which leaves a at position 0 while its Index still says 1. With Indexing off, Index
  // must not be trusted until SetIndexing(true) numbers the list again.
  c.Delete(0);
  EXPECT_EQ(a->Index, 1);
  c.SetIndexing(true);
  EXPECT_EQ(a->Index, 0);
  // the indexed store frees the vertex it replaces
  auto w = std::make_unique<TCircle>(7.0, 7.0);
  // The raw pointer is kept for the comparisons because ownership moves into the list on the next
  // line.
  TCurve* wp = w.get();
  c.PutCurve(1, std::move(w));
  EXPECT_EQ(c.GetCurve(1), wp);
  EXPECT_EQ(wp->Index, 1);
  EXPECT_EQ(wp->FContinuum, &c);
  EXPECT_EQ(c.Count(), 2);
}

// After each change the stored index must equal the position, wherever the change was made: near
// the front, at the front or at the end. The 2000 vertices make a missed renumbering far from the
// change visible.
TEST(Contour, IndexesFollowEveryInsertionAndRemoval) {
  TCustomContinuum c;
  auto check = [&] {
    for (int32_t i = 0; i < c.Count(); ++i) ASSERT_EQ(c.GetCurve(i)->Index, i);
  };
  for (int i = 0; i < 2000; ++i) AddV<TLine>(c, i, 0);
  check();
  c.Insert(5, std::make_unique<TLine>(0.0, 1.0));
  check();
  c.Delete(c.Count() - 1);
  check();
  c.Delete(0);
  check();
  AddV<TLine>(c, 0, 2);
  check();
  // Taking out the last vertex shifts no other, yet the vertex itself must still lose its index.
  std::unique_ptr<TCurve> gone = c.Extract(c.Last());
  EXPECT_EQ(gone->Index, -1);
  c.Indexing = false;
  AddV<TLine>(c, 0, 3);
  // With numbering off, a deletion near the front leaves almost the whole list out of step;
  // SetIndexing(true) has to repair it in one go.
  c.Delete(3);
  c.SetIndexing(true);
  check();
  c.Clear();
  EXPECT_EQ(c.Count(), 0);
}

TEST(Contour, RemovingVerticesOpensAClosedContour) {
  TCustomContinuum c;
  // Four vertices. The first deletion leaves three and the contour stays closed; the second leaves
  // two, which cannot enclose anything, so the flag drops.
  Polyline(c, {{0, 0}, {1, 0}, {1, 1}, {0, 0}}, true);
  c.Delete(1);
  EXPECT_TRUE(c.FClosed);
  c.Delete(1);
  EXPECT_FALSE(c.FClosed);
  c.SetClosed(true);
  // The same rule applies when a vertex is extracted rather than deleted.
  std::unique_ptr<TCurve> v = c.Extract(c.GetCurve(1));
  EXPECT_FALSE(c.FClosed);
}

TEST(Contour, UpdateLevels) {
  TRecordingContinuum c;
  // An EndUpdate without a BeginUpdate must leave the level at 0. A negative level would upset the
  // pairing of later calls.
  c.EndUpdate();
  EXPECT_EQ(c.UpdateLevel, 0);
  c.BeginUpdate();
  c.BeginUpdate();
  c.EndUpdate();
  EXPECT_EQ(c.UpdateLevel, 1);
  // Made at level 1, so the notification is suppressed. It is not kept for later either: what
  // remains empty after the level returns to 0.
  c.SetClosed(true);
  EXPECT_TRUE(c.what.empty());
  c.EndUpdate();
  c.EndUpdate();
  EXPECT_EQ(c.UpdateLevel, 0);
  EXPECT_TRUE(c.what.empty());  // EndUpdate sends nothing of its own
  c.SetClosed(false);
  // With the level back at 0, changing the closed flag sends code 1 at once.
  EXPECT_EQ(c.what, std::vector<int32_t>{1});
}

TEST(Contour, ClosedContourEndsAtItsFirstVertex) {
  TCustomContinuum c;
  // The last point lies away from the first on purpose. Asking for the length moves it to (0, 0),
  // so the sides are 2, 2 and 2√2, and the point (5, 7) plays no part.
  Polyline(c, {{0, 0}, {2, 0}, {2, 2}, {5, 7}}, true);
  TCurve* first = c.GetCurve(0);
  first->SetXEx("x0", 0);
  EXPECT_DOUBLE_EQ(c.GetParamLength(), 4 + 2 * std::sqrt(2.0));
  EXPECT_EQ(c.Last()->FX, 0);
  EXPECT_EQ(c.Last()->FY, 0);
  // The closing vertex takes over the symbolic text as well as the number, so both ends follow the
  // same symbol.
  EXPECT_EQ(c.Last()->FSymbolicX, "x0");
  EXPECT_TRUE(c.Last()->SymbolicXValue);
  double x, y;
  c.Derivations(0, c.GetParamLength(), x, y);
  EXPECT_NEAR(x, 0, 1e-12);
  EXPECT_NEAR(y, 0, 1e-12);
  // Pulling the closing vertex into place is upkeep and does not mark the contour as modified.
  EXPECT_FALSE(c.FModified);
}

TEST(Contour, CloseAppendsAVertexOfTheLastClass) {
  TCustomContinuum c;
  AddV<TLine>(c, 1, 0);
  AddV<TLine>(c, 3, 0);
  AddV<TSpline2>(c, 3, 3);
  c.Close();
  ASSERT_EQ(c.Count(), 4);
  EXPECT_TRUE(c.FClosed);
  EXPECT_EQ(c.Last()->ClassType(), TSpline2::ClassRef());
  // Close appends the vertex at 0 without placing it; Refresh then moves it to the first vertex,
  // at x = 1. Coordinates read between the two calls are not yet valid.
  EXPECT_EQ(c.Last()->FX, 0);
  c.Refresh();
  EXPECT_EQ(c.Last()->FX, 1);
  c.Close();  // closed already
  EXPECT_EQ(c.Count(), 4);
  // a full circle closes itself
  TCustomContinuum f;
  FullCircle(f, 0, 0, 1);
  // Centre and rim vertex already describe a closed curve, so Close adds nothing, and the two
  // vertices count as proper.
  f.Close();
  EXPECT_EQ(f.Count(), 2);
  EXPECT_TRUE(f.Proper());
  TCustomContinuum e;
  e.Close();
  EXPECT_EQ(e.Count(), 0);
  EXPECT_FALSE(e.FClosed);
}

TEST(Contour, QueriesOfTheVertices) {
  TCustomContinuum c;
  Polyline(c, {{0, 1}, {1, 1}, {2, 3}});
  // The ordinates are 1, 1, 3: the equal pair is allowed by the weak test and refused by the
  // strong one.
  EXPECT_TRUE(c.IsMonotoneIncreasing());
  EXPECT_FALSE(c.IsStronglyMonotoneIncreasing());
  EXPECT_TRUE(c.Proper());
  EXPECT_FALSE(c.HasSymbolicPoints());
  EXPECT_EQ(c.GetMax(), 3);
  EXPECT_EQ(c.GetMaxY(), 3);
  EXPECT_DOUBLE_EQ(c.GetLength(), 1 + std::sqrt(5.0));
  // GetLength also leaves its result in a global, which a later call on any contour overwrites.
  EXPECT_DOUBLE_EQ(LastContinuumLength, 1 + std::sqrt(5.0));
  EXPECT_DOUBLE_EQ(c.GetApproximateLength(1, 2), std::sqrt(5.0));
  // There is no vertex 3, and a range past the end gives 0 instead of raising.
  EXPECT_EQ(c.GetApproximateLength(1, 3), 0);
  EXPECT_DOUBLE_EQ(c.GetParamLengthEx(1, 2), std::sqrt(5.0));
  c.GetCurve(1)->SetSymbolicY("h");
  EXPECT_TRUE(c.HasSymbolicPoints());
  TCustomContinuum two;
  Polyline(two, {{0, 0}, {1, 1}});
  // Two straight vertices are too few for a proper contour, unlike the two of a full circle.
  EXPECT_FALSE(two.Proper());
  EXPECT_TRUE(two.IsStronglyMonotoneIncreasing());
}

TEST(Contour, RenamesIdentifiersThroughTheExpressionHook) {
  TCustomContinuum c;
  Polyline(c, {{0, 0}, {1, 1}});
  c.GetCurve(0)->SetSymbolicX("a*2");
  c.GetCurve(1)->SetSymbolicY("b+a");
  c.ChangeIdentName("a", "z");  // no hook installed: nothing changes
  EXPECT_EQ(c.GetCurve(0)->FSymbolicX, "a*2");
  // A plain text replacement stands in for the expression parser. It searches from the start after
  // each hit, so it would not end if New contained Old; z for a avoids that.
  foundation::Services().ReplaceSymbol = [](const std::string& Old, const std::string& New,
                                 std::string& Text) {
    int32_t n = 0;
    for (size_t p; (p = Text.find(Old)) != std::string::npos; ++n) Text.replace(p, Old.size(), New);
    return n;
  };
  c.ChangeIdentName("a", "z");
  // The hook is shared by the whole process and must not outlive this test.
  foundation::Services().ReplaceSymbol = nullptr;
  EXPECT_EQ(c.GetCurve(0)->FSymbolicX, "z*2");
  EXPECT_EQ(c.GetCurve(1)->FSymbolicY, "b+z");
  EXPECT_EQ(c.GetCurve(1)->FSymbolicX, "1");  // numbers are left alone
}

// ---- evaluation ----

TEST(Contour, ParametrisationAcrossSegmentKinds) {
  TCustomContinuum c;
  AddV<TLine>(c, 0, 0);
  AddV<TLine>(c, 2, 0);
  AddV<TSpline1>(c, 3, 1);
  AddV<TSpline1>(c, 4, 0);
  AddV<TBSpline>(c, 5, 1);
  AddV<TBSpline>(c, 6, 0);
  AddV<TLine>(c, 8, 0);
  c.Refresh();
  // FPath is the running parameter; segment i is evaluated at T - S_i + s1_i
  double S = 0;
  for (int32_t i = 1; i < c.Count(); ++i) {
    TCurve* v = c.GetCurve(i);
    // Segment i ends at vertex i and starts where the previous one stopped, so the running sum S
    // checks the start before the step and FPath after it.
    EXPECT_DOUBLE_EQ(c.SegmentStart(i), S);
    S += v->s2 - v->s1;
    EXPECT_DOUBLE_EQ(v->FPath, S);
    double x, y;
    c.Derivations(0, v->FPath, x, y);
    if (i != 4) {  // a B-spline joint is not its vertex
      EXPECT_NEAR(x, v->FX, 1e-12) << i;
    }
    // A parameter exactly on a joint belongs to the segment that ends there, not to the one that
    // begins.
    EXPECT_EQ(c.CurrentIndex, i);
  }
  // the binary search finds the same segments
  for (double T = -1; T <= S + 1; T += 0.0625) {
    // The range goes one unit past both ends. The step of 1/16 is exact in binary, so the loop
    // lands precisely on whole-number joints such as T = 2, where two searches could disagree.
    double x1, y1, x2, y2;
    c.FastSearch = false;
    c.Derivations(0, T, x1, y1);
    // Saved because the second evaluation overwrites CurrentIndex.
    const int32_t i1 = c.CurrentIndex;
    c.FastSearch = true;
    c.Derivations(0, T, x2, y2);
    EXPECT_EQ(c.CurrentIndex, i1) << T;
    EXPECT_DOUBLE_EQ(x1, x2) << T;
    EXPECT_DOUBLE_EQ(y1, y2) << T;
  }
  // and by arc coordinate
  c.FastSearch = false;
  const double L = c.GetApproximateLength2();
  for (double s = 0; s <= L; s += L / 37) {
    TVector2 p1, d1, e1, p2, d2, e2;
    c.FastSearch = false;
    c.DerivationsEx(s, p1, d1, e1);
    c.FastSearch = true;
    c.DerivationsEx(s, p2, d2, e2);
    EXPECT_DOUBLE_EQ(p1.x, p2.x);
    EXPECT_DOUBLE_EQ(d1.y, d2.y);
  }
}

TEST(Contour, BeyondTheEndsTheEndSegmentsContinue) {
  TCustomContinuum c;
  // The segments are 5 and 3 long. T = -5 runs the first one backwards by its whole length to (-3,
  // -4), and T = 12 runs 4 past the total of 8, from x = 6 to 10.
  Polyline(c, {{0, 0}, {3, 4}, {6, 4}});
  double x, y;
  ASSERT_TRUE(c.Derivations(0, -5, x, y));
  EXPECT_DOUBLE_EQ(x, -3);
  EXPECT_DOUBLE_EQ(y, -4);
  ASSERT_TRUE(c.Derivations(0, 12, x, y));
  EXPECT_DOUBLE_EQ(x, 10);
  EXPECT_DOUBLE_EQ(y, 4);
  // too few vertices: zeros
  TCustomContinuum one;
  AddV<TLine>(one, 1, 1);
  // The outputs are set to zero along with the false result, so x does not keep its value from the
  // call above.
  EXPECT_FALSE(one.Derivations(0, 0, x, y));
  EXPECT_EQ(x, 0);
  TVector2 p, d1, d2;
  one.DerivationsEx(0, p, d1, d2);
  EXPECT_EQ(p.x, 0);
  EXPECT_EQ(one.Derivation_dYdX(0, 1), 0);
}

TEST(Contour, FunctionOfXContinuesLinearlyWhateverTheExtrapolationMode) {
  TCustomContinuum c;
  AddV<TSpline1>(c, 0, 0);
  AddV<TSpline1>(c, 1, 1);
  AddV<TSpline1>(c, 2, 0);
  // This mode must have no effect on Derivation_dYdX: a zero extrapolation would return 0 at x =
  // 5, where 3k is expected.
  c.FExtrapolationMode = exmZero;
  const double k = c.Derivation_dYdX(1, 2);
  EXPECT_NE(k, 0);
  // The function is 0 at x = 2 and goes on with its end slope k, so three units further it has
  // reached 3k. Left of the start the same rule gives -k0 at x = -1.
  EXPECT_NEAR(c.Derivation_dYdX(0, 5), 3 * k, 1e-12);
  EXPECT_NEAR(c.Derivation_dYdX(1, 5), k, 1e-12);
  EXPECT_EQ(c.Derivation_dYdX(2, 5), 0);
  const double k0 = c.Derivation_dYdX(1, 0);
  EXPECT_NEAR(c.Derivation_dYdX(0, -1), -k0, 1e-12);
  double p = 0;
  EXPECT_EQ(c.Derivation_dYdX(0, 0.5), c.GetCurve(1)->ValueAt(0, p, 0.5));
}

TEST(Contour, ArcCoordinateOfAnAbscissa) {
  for (bool spline : {false, true}) {
    TCustomContinuum c;
    const double pts[][2] = {{1, 0}, {2, 2}, {4, 1}, {7, 3}};
    for (auto& p : pts) {
      if (spline)
        AddV<TSpline1>(c, p[0], p[1]);
      else
        AddV<TLine>(c, p[0], p[1]);
    }
    for (double X : {1.0, 1.5, 2.0, 3.3, 6.0, 7.0}) {
      const double T = c.XtoArcCoord(X);
      double x, y;
      // Feeding the result back through the evaluation must return the abscissa, which tests the
      // inverse without knowing T in advance.
      c.Derivations(0, T, x, y);
      EXPECT_NEAR(x, X, 1e-6) << X << (spline ? " spline" : " line");
    }
    // Outside the contour the coordinate grows by the distance in x alone: 0 is one left of the
    // first vertex at 1, and 8 is one right of the last at 7. The slope of the end segments does
    // not enter.
    EXPECT_DOUBLE_EQ(c.XtoArcCoord(0), -1);
    EXPECT_DOUBLE_EQ(c.XtoArcCoord(8), c.GetParamLength() + 1);
  }
}

TEST(Contour, InverseOfTheFunction) {
  TCustomContinuum c;
  Polyline(c, {{0, 0}, {1, 2}, {3, 3}, {4, 5}});
  // The value 2.5 lies halfway between (1, 2) and (3, 3), so the argument is 2. A value the
  // function does not reach gives 0, which cannot be told apart from a true argument of 0.
  EXPECT_NEAR(c.GetArgument(2.5), 2, 1e-5);
  EXPECT_EQ(c.GetArgument(9), 0);
  EXPECT_DOUBLE_EQ(c.GetArgumentMonotonic(2.5), 2);
  EXPECT_DOUBLE_EQ(c.GetArgumentMonotonic(5), 4);  // exactly the last y
  EXPECT_DOUBLE_EQ(c.GetArgumentMonotonic(0), 0);
  // The last chord has slope 2, so y = 7 lies one to the right of x = 4. The first chord has slope
  // 2 as well and takes y = -2 to -1.
  EXPECT_DOUBLE_EQ(c.GetArgumentMonotonic(7), 5);  // the last chord extended
  EXPECT_DOUBLE_EQ(c.GetArgumentMonotonic(-2), -1);
  TCustomContinuum flat;
  Polyline(flat, {{0, 1}, {1, 1}, {2, 3}, {3, 3}});
  // On a flat stretch the right end is returned: y = 1 holds from x = 0 to 1 and the answer is 1.
  EXPECT_DOUBLE_EQ(flat.GetArgumentMonotonic(1), 1);
  EXPECT_EQ(flat.GetArgumentMonotonic(4), 0);  // the last chord does not rise
  // Below the first ordinate the first chord would have to be extended, but it is flat, so the
  // result is 0 here too.
  EXPECT_EQ(flat.GetArgumentMonotonic(0), 0);
}

TEST(Contour, OrientationAndNormals) {
  TCustomContinuum ccw, cw;
  Polyline(ccw, {{0, 0}, {2, 0}, {2, 1}, {0, 1}, {0, 0}}, true);
  Polyline(cw, {{0, 0}, {0, 1}, {2, 1}, {2, 0}, {0, 0}}, true);
  EXPECT_FALSE(ccw.IsClockwise());
  EXPECT_TRUE(cw.IsClockwise());
  double nx, ny;
  // Parameter 1 is the middle of the bottom edge, where outward means straight down. The direction
  // follows from the orientation, so the same rectangle run the other way still gives a normal
  // that points out.
  EXPECT_DOUBLE_EQ(ccw.GetExternalNormal(nx, ny, 1), 1);
  EXPECT_DOUBLE_EQ(nx, 0);
  EXPECT_DOUBLE_EQ(ny, -1);
  cw.GetExternalNormal(nx, ny, 0.5);  // the left side, run upwards
  EXPECT_DOUBLE_EQ(nx, -1);
  EXPECT_DOUBLE_EQ(ny, 0);
  // a predefined orientation survives changes
  ccw.SetClockwise(true);
  ccw.GetCurve(1)->SetX(3);
  EXPECT_TRUE(ccw.IsClockwise());
  // too few vertices: unknown, not cached
  TCustomContinuum two;
  Polyline(two, {{0, 0}, {1, 0}});
  // 0 stands for unknown. Had it been cached, the third vertex below could not turn it into -1,
  // the sign of a clockwise contour.
  EXPECT_EQ(two.ClockwiseTag(), 0);
  AddV<TLine>(two, 1, -1);
  EXPECT_EQ(two.ClockwiseTag(), -1);
  TCustomContinuum circle;
  FullCircle(circle, 0, 0, 1);
  // A full circle has two vertices as well, but its direction is known: 1 means counter-clockwise.
  EXPECT_EQ(circle.ClockwiseTag(), 1);
}

// ---- circles: lengths, areas, arc coordinates, projection ----

TEST(Contour, FullCircleLengthAndSection) {
  const double R = 1.5, cx = 2, cy = -1;
  TCustomContinuum c;
  FullCircle(c, cx, cy, R);
  EXPECT_NEAR(c.GetParamLength(), 2 * kPi * R, 1e-12);
  EXPECT_NEAR(c.GetApproximateLength2(), 2 * kPi * R, 1e-12);
  double A, xc, yc, imax, imin, ang, ixx, iyy, ixy;
  ASSERT_TRUE(c.SectionParameters(A, xc, yc, imax, imin, ang, ixx, iyy, ixy));
  const double area = kPi * R * R, j = kPi * std::pow(R, 4) / 4;
  // Area and centroid come first, then the principal moments, which refer to the centroid and are
  // equal in a circle.
  EXPECT_NEAR(A, area, 1e-12);
  EXPECT_NEAR(xc, cx, 1e-12);
  EXPECT_NEAR(yc, cy, 1e-12);
  EXPECT_NEAR(imax, j, 1e-12);
  EXPECT_NEAR(imin, j, 1e-12);
  // about the origin: the parallel axes
  EXPECT_NEAR(ixx, j + area * cy * cy, 1e-12);
  EXPECT_NEAR(iyy, j + area * cx * cx, 1e-12);
  // About its own centre a circle has no product of inertia, so the shift to the origin is all
  // that remains.
  EXPECT_NEAR(ixy, area * cx * cy, 1e-12);
}

TEST(Contour, FourArcCircleLengthAndSection) {
  const double R = 2, cx = -1, cy = 3;
  TCustomContinuum c;
  FourArcCircle(c, cx, cy, R);
  EXPECT_NEAR(c.GetParamLength(), 2 * kPi * R, 1e-12);
  EXPECT_NEAR(c.GetApproximateLength2(), 2 * kPi * R, 1e-12);
  // Each chord is √2 R long, so the polyline measures about 11.31 where the arcs measure 12.57.
  // GetLength is thus not the length of a curved contour.
  EXPECT_DOUBLE_EQ(c.GetLength(), 4 * std::sqrt(2.0) * R);  // the polyline of vertices
  double A, xc, yc, imax, imin, ang, ixx, iyy, ixy;
  ASSERT_TRUE(c.SectionParameters(A, xc, yc, imax, imin, ang, ixx, iyy, ixy));
  EXPECT_NEAR(A, kPi * R * R, 1e-12);
  EXPECT_NEAR(xc, cx, 1e-12);
  EXPECT_NEAR(yc, cy, 1e-12);
  EXPECT_NEAR(imax, kPi * std::pow(R, 4) / 4, 1e-11);
  EXPECT_NEAR(imin, kPi * std::pow(R, 4) / 4, 1e-11);
  // by arc coordinate: the point at angle S/R with unit speed
  for (double S : {0.0, 1.0, 3.3, 7.9, 12.5}) {
    TVector2 p, d1, d2;
    c.DerivationsEx(S, p, d1, d2);
    EXPECT_NEAR(p.x, cx + R * std::cos(S / R), 1e-12) << S;
    EXPECT_NEAR(p.y, cy + R * std::sin(S / R), 1e-12) << S;
    EXPECT_NEAR(std::hypot(d1.x, d1.y), 1, 1e-12);
    // With unit speed the second derivative has the size of the curvature, 1 / R.
    EXPECT_NEAR(std::hypot(d2.x, d2.y), 1 / R, 1e-12);
  }
  // sampled trapezoids along x: the integral of y dx round the circle
  EXPECT_NEAR(c.GetSquare(2000), -kPi * R * R, 1e-4);
}

TEST(Contour, RectangleSection) {
  const double b = 3, h = 1, x0 = 1, y0 = 2;
  TCustomContinuum c;
  Polyline(c, {{x0, y0}, {x0 + b, y0}, {x0 + b, y0 + h}, {x0, y0 + h}, {x0, y0}}, true);
  double A, xc, yc, imax, imin, ang, ixx, iyy, ixy;
  ASSERT_TRUE(c.SectionParameters(A, xc, yc, imax, imin, ang, ixx, iyy, ixy));
  EXPECT_NEAR(A, b * h, 1e-12);
  EXPECT_NEAR(xc, x0 + b / 2, 1e-12);
  EXPECT_NEAR(yc, y0 + h / 2, 1e-12);
  // The principal moments refer to the centroid, 27 / 12 = 2.25 and 3 / 12 = 0.25, while ixx
  // refers to the origin: 0.25 + 3 * 2.5 * 2.5 = 19.
  EXPECT_NEAR(imax, h * b * b * b / 12, 1e-12);
  EXPECT_NEAR(imin, b * h * h * h / 12, 1e-12);
  EXPECT_NEAR(ang, 0, 1e-12);
  EXPECT_NEAR(ixx, b * h * h * h / 12 + A * yc * yc, 1e-12);
  // the same rectangle turned by 30 degrees about the origin
  c.Rotate(-kPi / 6);
  ASSERT_TRUE(c.SectionParameters(A, xc, yc, imax, imin, ang, ixx, iyy, ixy));
  EXPECT_NEAR(imax, h * b * b * b / 12, 1e-12);
  EXPECT_NEAR(imin, b * h * h * h / 12, 1e-12);
  // The principal moments must survive the turn unchanged; of the axis angle just the size is
  // compared, not its sign.
  EXPECT_NEAR(std::fabs(ang), kPi / 6, 1e-12);
  // an open polyline without area
  TCustomContinuum line;
  Polyline(line, {{0, 0}, {1, 0}});
  // Without area there is no centroid to divide for, and the function reports false.
  EXPECT_FALSE(line.SectionParameters(A, xc, yc, imax, imin, ang, ixx, iyy, ixy));
}

TEST(Contour, FullCircleProjectsRadially) {
  TCustomContinuum c;
  FullCircle(c, 1, 1, 2);
  double x, y, nx, ny, t;
  // One point outside, one close to the centre and one straight to the left. For (5, 4) the offset
  // is (4, 3) with length 5, so the foot is (2.6, 2.2) and the normal (0.8, 0.6). The normal
  // points away from the centre for inner points too.
  for (auto p : {std::pair{5.0, 4.0}, std::pair{1.2, 1.1}, std::pair{-3.0, 1.0}}) {
    ASSERT_TRUE(c.ProjectPoint(x, y, p.first, p.second, nx, ny, &t));
    const double d = std::hypot(p.first - 1, p.second - 1);
    EXPECT_NEAR(x, 1 + 2 * (p.first - 1) / d, 1e-12);
    EXPECT_NEAR(y, 1 + 2 * (p.second - 1) / d, 1e-12);
    EXPECT_NEAR(nx, (p.first - 1) / d, 1e-12);
    EXPECT_NEAR(ny, (p.second - 1) / d, 1e-12);
    double px, py;
    // The returned parameter must lead back to the same foot point, which ties ProjectPoint to
    // Derivations.
    c.Derivations(0, t, px, py);
    EXPECT_NEAR(px, x, 1e-12);
    EXPECT_NEAR(py, y, 1e-12);
  }
  // the centre vertex is never the answer, even for a point on it
  ASSERT_TRUE(c.ProjectPoint(x, y, 1, 1, nx, ny));
  // From the centre each rim point is equally near, so the test fixes the distance and leaves the
  // direction open.
  EXPECT_NEAR(std::hypot(x - 1, y - 1), 2, 1e-12);
}

TEST(Contour, PolygonProjectionOnEdgesAndCorners) {
  TCustomContinuum c;
  Polyline(c, {{0, 0}, {4, 0}, {4, 2}, {0, 2}, {0, 0}}, true);
  double x, y, nx, ny, t;
  ASSERT_TRUE(c.ProjectPoint(x, y, 1, -3, nx, ny, &t));
  EXPECT_DOUBLE_EQ(x, 1);
  EXPECT_DOUBLE_EQ(y, 0);
  EXPECT_DOUBLE_EQ(nx, 0);
  EXPECT_DOUBLE_EQ(ny, -1);
  EXPECT_DOUBLE_EQ(t, 1);
  // The top edge is 0.5 away and the right one 1. The top runs from x = 4 back to 0, so x = 3 lies
  // one unit along it, after sides of 4 and 2. The normal points out of the contour even though
  // the point is inside.
  ASSERT_TRUE(c.ProjectPoint(x, y, 3, 1.5, nx, ny, &t));  // from inside
  EXPECT_DOUBLE_EQ(x, 3);
  EXPECT_DOUBLE_EQ(y, 2);
  EXPECT_DOUBLE_EQ(ny, 1);
  EXPECT_DOUBLE_EQ(t, 4 + 2 + 1);
  // beyond a corner: the vertex, the normal towards the point
  ASSERT_TRUE(c.ProjectPoint(x, y, 5, 3, nx, ny, &t));
  EXPECT_EQ(x, 4);
  EXPECT_EQ(y, 2);
  EXPECT_NEAR(nx, std::sqrt(0.5), 1e-15);
  EXPECT_NEAR(ny, std::sqrt(0.5), 1e-15);
  // The parameter of the corner (4, 2) is the length of the two sides before it, 4 + 2.
  EXPECT_DOUBLE_EQ(t, 6);
  // the closing vertex of a closed contour
  ASSERT_TRUE(c.ProjectPoint(x, y, -1, -2, nx, ny, &t));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_LT(nx, 0);
  EXPECT_LT(ny, 0);
  // a point on a corner: the segment found first keeps it (a vertex must be
  // strictly nearer); a line's tangent at its very end is the mean with the
  // next one's
  ASSERT_TRUE(c.ProjectPoint(x, y, 4, 0, nx, ny));
  EXPECT_NEAR(nx, std::sqrt(0.5), 1e-15);
  EXPECT_NEAR(ny, -std::sqrt(0.5), 1e-15);
  EXPECT_FALSE(c.ProjectPoint_(1, 1));
  TCustomContinuum empty;
  EXPECT_FALSE(empty.ProjectPoint(x, y, 0, 0, nx, ny));
}

TEST(Contour, OpenContourProjectionAtItsStart) {
  // vertex 0 counts when the first segment is a line, not before an arc
  TCustomContinuum c;
  Polyline(c, {{0, 0}, {2, 0}, {2, 2}});
  double x, y, nx, ny;
  ASSERT_TRUE(c.ProjectPoint(x, y, -1, -1, nx, ny));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  TCustomContinuum a;
  AddV<TSpline2>(a, 0, 0);
  AddV<TCircle>(a, 1, 1);
  AddV<TCircle>(a, 2, 0);
  ASSERT_TRUE(a.ProjectPoint(x, y, -1, -1, nx, ny));
  EXPECT_FALSE(x == 0 && y == 0);
}

TEST(Contour, PointsOfTheContourProjectOntoThemselves) {
  // lines, an arc, a parametric and a B-spline run, open and closed
  for (bool closed : {false, true}) {
    TCustomContinuum c;
    AddV<TLine>(c, 0, 0);
    AddV<TLine>(c, 2, 0);
    AddV<TCircle>(c, 3, 1);
    AddV<TSpline2>(c, 3, 3);
    AddV<TSpline2>(c, 2, 4);
    AddV<TBSpline>(c, 1, 4.5, false);
    AddV<TBSpline>(c, 0, 3);
    AddV<TBSpline>(c, -1, 2);
    AddV<TLine>(c, -1, 0.5);
    // The closing point is added explicitly; otherwise SetClosed would drag the vertex at (-1,
    // 0.5) to the origin and change the shape.
    if (closed) AddV<TLine>(c, 0, 0);
    c.SetClosed(closed);
    const double L = c.GetParamLength();
    // Both ends of the range are included, where a foot point can be claimed by two segments of a
    // closed contour.
    for (int k = 0; k <= 200; ++k) {
      const double T = L * k / 200;
      double px, py, x, y, nx, ny, t;
      c.Derivations(0, T, px, py);
      ASSERT_TRUE(c.ProjectPoint(x, y, px, py, nx, ny, &t)) << T;
      EXPECT_NEAR(x, px, 1e-9) << T;
      EXPECT_NEAR(y, py, 1e-9) << T;
      double qx, qy;
      c.Derivations(0, t, qx, qy);
      // Compared as a point and not as t itself, since a closed contour has two parameters for its
      // starting point.
      EXPECT_NEAR(qx, px, 1e-8) << T;
      EXPECT_NEAR(qy, py, 1e-8) << T;
      EXPECT_NEAR(std::hypot(nx, ny), 1, 1e-12);
    }
  }
  // a function graph of explicit cubics: the common root search
  TCustomContinuum f;
  AddV<TSpline1>(f, 0, 0);
  AddV<TSpline1>(f, 1, 2);
  AddV<TSpline1>(f, 2.5, 1);
  AddV<TSpline1>(f, 4, 3);
  for (double X = 0.1; X < 4; X += 0.3) {
    const double Y = f.Derivation_dYdX(0, X);
    double x, y, nx, ny, t;
    ASSERT_TRUE(f.ProjectPoint(x, y, X, Y, nx, ny, &t));
    // the search's tolerance is 1e-5 of the segment's parameter range
    EXPECT_NEAR(x, X, 3e-5);
    EXPECT_NEAR(y, Y, 1e-4);
  }
}

// ---- sampling ----

TEST(Contour, InscribedPolygonSteps) {
  TCustomContinuum c;
  FullCircle(c, 0, 0, 1);
  std::vector<double> t, xs, ys, nxs, nys;
  // On a unit circle a chord of 0.1 spans an angle of 0.10004, which fits 62 times into the full
  // turn; with the start point that makes 63 samples. The steps are chords, not arc lengths.
  c.GetInscribedPolygon(t, xs, ys, 0, 0.1);
  ASSERT_GT(t.size(), 60u);
  EXPECT_LT(t.size(), 64u);
  EXPECT_EQ(t[0], 0);
  for (size_t i = 1; i < t.size(); ++i) {
    EXPECT_NEAR(std::hypot(xs[i] - xs[i - 1], ys[i] - ys[i - 1]), 0.1, 1e-6);
    EXPECT_GT(t[i], t[i - 1]);
  }
  EXPECT_LT(t.back(), 2 * kPi);
  c.GetInscribedPolygonWithNormal(t, xs, ys, nxs, nys, 0, 0.5);
  for (size_t i = 0; i < t.size(); ++i) {
    // On a unit circle about the origin the outward normal equals the point itself.
    EXPECT_NEAR(nxs[i], xs[i], 1e-12);
    EXPECT_NEAR(nys[i], ys[i], 1e-12);
  }
  std::vector<double> pa(5), xa(5), ya(5);
  // The caller's arrays hold five values and the sampling stops there, although the circle has
  // room for many more.
  EXPECT_EQ(c.GetInscribedPolygonArray(pa, xa, ya, 0, 0.1), 5);
  EXPECT_EQ(c.GetInscribedPolygonArray(pa, xa, ya, 0, 4), 2);
  // no step: the start point only
  c.GetInscribedPolygon(t, xs, ys, 1, 0);
  EXPECT_EQ(t.size(), 1u);
  // between two vertices of a polyline
  TCustomContinuum p;
  Polyline(p, {{0, 0}, {1, 0}, {3, 0}, {3, 5}});
  // Vertices 1 and 2 lie at x = 1 and 3, so the step of 0.5 gives 1, 1.5, 2 and 2.5, perhaps
  // followed by a point at 3.
  p.GetInscribedPolygonEx(xs, ys, 1, 2, 0.5);
  // (a last root found just short of vertex 2 adds its point)
  ASSERT_GE(xs.size(), 4u);
  ASSERT_LE(xs.size(), 5u);
  for (size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i], 1 + 0.5 * i, 1e-6);
}

TEST(Contour, SamplesAtHalfStepsUpToALimit) {
  TCustomContinuum c;
  Polyline(c, {{0, 0}, {10, 0}});
  std::vector<double> t, xs, ys;
  c.GetInscribedPolygon_(t, xs, ys, 1, 0.005);
  // Each sample sits in the middle of its step, so the first is at half a step and not at 0.
  EXPECT_EQ(t, (std::vector<double>{0.5, 1.5, 2.5, 3.5, 4.5, 5.5}));
  // a contour that never reaches the limit stops at the sample limit
  TCustomContinuum circle;
  FullCircle(circle, 0, 0, 1);
  circle.GetInscribedPolygon_(t, xs, ys, 1e3, 100);
  // A circle of radius 1 stays near the origin however far the parameter runs, so the cap on
  // samples is what ends the loop.
  EXPECT_EQ(t.size(), static_cast<size_t>(ContourMaxSamples));
}

TEST(Contour, OptimizePointsOfAPolygonAreItsVertices) {
  TCustomContinuum c;
  Polyline(c, {{0, 0}, {3, 0}, {3, 4}, {0, 0}}, true);
  std::vector<double> t;
  // Two points cannot hold the four vertices. The argument is raised to 4 and no vertex is
  // dropped, so a caller must size its storage by the returned value.
  int32_t maxCount = 2;
  EXPECT_EQ(c.OptimizePoints(maxCount, t), 4);
  EXPECT_EQ(maxCount, 4);
  // Running sums of the sides 3, 4 and 5.
  EXPECT_EQ(t, (std::vector<double>{0, 3, 7, 12}));
  maxCount = 50;  // nothing curved takes the rest
  EXPECT_EQ(c.OptimizePoints(maxCount, t), 4);
}

TEST(Contour, OptimizePointsSpreadsTheRestOverCurvedRuns) {
  TCustomContinuum c;
  AddV<TLine>(c, -2, 0);
  AddV<TLine>(c, 0, 0);
  AddV<TSpline2>(c, 1, 1);
  AddV<TSpline2>(c, 2, 0, false);  // a corner between two curved runs
  AddV<TSpline2>(c, 3, 1);
  AddV<TSpline2>(c, 4, 0);
  AddV<TLine>(c, 6, 0);
  c.Refresh();
  std::vector<double> entries;
  std::vector<TCurvedRun> runs;
  // A run covers neighbouring curved segments up to a corner. Here segments 2 and 3 form the first
  // run, and the second begins with segment 4 behind the corner at (2, 0).
  c.CollectOptimizeEntries(entries, runs);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].First, 2);
  EXPECT_EQ(runs[0].Last, 3);
  EXPECT_EQ(runs[1].First, 4);
  // every vertex once, the corner twice
  EXPECT_EQ(entries.size(), 8u);
  // The corner ends one run and starts the next, so its parameter occurs twice: seven vertices
  // give eight entries.
  EXPECT_EQ(entries[3], entries[4]);
  int32_t maxCount = 30;
  std::vector<double> t;
  // The eight entries come first and the other 22 points are shared out over the two runs.
  EXPECT_EQ(c.OptimizePoints(maxCount, t), 30);
  EXPECT_TRUE(std::is_sorted(t.begin(), t.end()));
  // The search is for exact equality: entries must be carried over unchanged, not recomputed.
  for (double e : entries) EXPECT_NE(std::find(t.begin(), t.end(), e), t.end());
  // nothing inside the lines
  for (double v : t) EXPECT_FALSE(v > 0 && v < 2);
}

TEST(Contour, OptimizePointsWithLengthsBeyondDoubleKeepsTheVertexEntries) {
  // finite coordinates whose curved runs are longer than any double
  TCustomContinuum c;
  AddV<TSpline2>(c, -1.5e308, 0);
  AddV<TSpline2>(c, 0, 1.5e308);
  AddV<TSpline2>(c, 1.5e308, 0);
  AddV<TSpline2>(c, 0, -1.5e308);
  c.Refresh();
  std::vector<double> entries;
  std::vector<TCurvedRun> runs;
  c.CollectOptimizeEntries(entries, runs);
  ASSERT_FALSE(runs.empty());
  // The remaining points are meant to be spread by run length, which needs a finite total. This
  // guard makes sure the example really overflows.
  double total = 0;
  for (const TCurvedRun& r : runs) total += std::fabs(r.T2 - r.T1);
  ASSERT_FALSE(std::isfinite(total));  // the case of the test
  int32_t maxCount = 40;
  std::vector<double> t;
  // No shares can be formed from such a total, so the result is just the entries, with none of the
  // 40 points filled in.
  EXPECT_EQ(c.OptimizePoints(maxCount, t), static_cast<int32_t>(entries.size()));
  // the entries themselves are not finite here (NaN compares unequal)
  EXPECT_THAT(t, ::testing::Pointwise(::testing::NanSensitiveDoubleEq(), entries));

  // the same in a list of contours, also when the rows are merged for skinning
  TContinuumList l;
  TCustomContinuum& d = *l.AddNew();
  AddV<TSpline2>(d, -1.5e308, 0);
  AddV<TSpline2>(d, 0, 1.5e308);
  AddV<TSpline2>(d, 1.5e308, 0);
  // The second contour has ordinary lengths, so the list mixes one that overflows with one that
  // does not.
  AddV<TCircle>(*l.AddNew(), 1, 0);
  AddV<TCircle>(*l.GetItem(1), 0, 1);
  std::vector<std::vector<double>> rows;
  // Set again because the count is passed by reference and the earlier call may have changed it.
  maxCount = 40;
  l.OptimizePoints(maxCount, rows);
  ASSERT_EQ(rows.size(), 2u);
  bool resampled = false;
  const int32_t n = l.GetPointsToSkin(resampled, 40, rows);
  EXPECT_TRUE(resampled);
  EXPECT_LE(n, 40);
}

// ---- curvature ----

TEST(Contour, CurvatureOfAnArc) {
  // the upper half of a clockwise circle of radius 2 as y(x)
  TCustomContinuum c;
  AddV<TLine>(c, -2, 0);
  AddV<TCircle>(c, 0, 2);
  AddV<TCircle>(c, 2, 0);
  c.Refresh();
  // The sign of the curvature hangs on the direction of the arc, so the direction is confirmed
  // first. The graph bends downwards, hence -1 / 2 for radius 2.
  ASSERT_TRUE(static_cast<TCircle*>(c.GetCurve(1))->ClockArrow);
  EXPECT_NEAR(c.Curvature(0), -0.5, 1e-12);
  EXPECT_NEAR(c.Curvature(1), -0.5, 1e-12);
  EXPECT_NEAR(c.SmoothCurvature(5, 0.8, 0.3), -0.5, 1e-12);
  EXPECT_NEAR(c.ApproxCurvature(20, 1.5, 0), -0.5, 1e-4);
  EXPECT_NEAR(c.ApproxCurvature(20, 1.0, 0.7), -0.5, 1e-4);
  // Two points do not determine a circle, and the answer is 0.
  EXPECT_EQ(c.ApproxCurvature(2, 1.0, 0), 0);
  // a straight function: a very large radius
  TCustomContinuum line;
  Polyline(line, {{0, 0}, {4, 2}});
  // The approximation need not return exactly 0 for a straight line; the bound asks for a radius
  // above about 20, ten times the length in the root.
  EXPECT_LT(std::fabs(line.ApproxCurvature(10, 2, 2)), 1 / (10 * std::hypot(1.8, 0.9)));
}

// ---- modification ----

TEST(Contour, RotateTranslateInvertAppend) {
  TCustomContinuum c;
  Polyline(c, {{1, 0}, {2, 1}});
  // (1, 0) goes to (0, -1) and (2, 1) to (1, -2). The checks after the translation build on these
  // values, so the order of the steps matters.
  c.Rotate(kPi / 2);  // turns clockwise by the angle
  EXPECT_NEAR(c.GetCurve(0)->FX, 0, 1e-15);
  EXPECT_NEAR(c.GetCurve(0)->FY, -1, 1e-15);
  EXPECT_NEAR(c.GetCurve(1)->FX, 1, 1e-15);
  EXPECT_NEAR(c.GetCurve(1)->FY, -2, 1e-15);
  c.Translate(1, 2);
  EXPECT_NEAR(c.GetCurve(0)->FX, 1, 1e-15);
  EXPECT_NEAR(c.GetCurve(1)->FY, 0, 1e-15);
  TCurve* a = c.GetCurve(0);
  c.InvertPoints();
  // The vertices themselves change places and are not copied, so the old pointer is still good and
  // its index has become 1.
  EXPECT_EQ(c.GetCurve(1), a);
  EXPECT_EQ(a->Index, 1);
  EXPECT_TRUE(c.FModified);
  TCustomContinuum d;
  // The tag and the different class show that Append copies both, while d keeps its own vertex.
  AddV<TCircle>(d, 5, 5)->Tag = 4;
  c.Append(d);
  ASSERT_EQ(c.Count(), 3);
  EXPECT_EQ(c.Last()->ClassType(), TCircle::ClassRef());
  EXPECT_EQ(c.Last()->Tag, 4);
  EXPECT_EQ(d.Count(), 1);
  std::vector<double> xs, ys;
  c.PointsToArrays(xs, ys);
  EXPECT_EQ(xs.size(), 3u);
  EXPECT_EQ(ys[2], 5);
  // An object cannot change its class, so the vertices are other objects afterwards and a pointer
  // such as a must not be used again.
  c.ChangeType(TSpline1::ClassRef());
  for (int32_t i = 0; i < c.Count(); ++i)
    EXPECT_EQ(c.GetCurve(i)->ClassType(), TSpline1::ClassRef());
}

TEST(Contour, CorrectFunctionMakesAbscissaeIncreasing) {
  TCustomContinuum c;
  Polyline(c, {{0, 0}, {1, 1}, {0.5, 2}, {0.8, 3}, {3, 4}});
  // The abscissae 0.5 and 0.8 fall behind 1. They are spread evenly between their good neighbours
  // 1 and 3, at 1 + 2/3 and 1 + 4/3; the ordinates are left to themselves.
  EXPECT_TRUE(c.CorrectFunction(1));
  std::vector<double> xs, ys;
  c.PointsToArrays(xs, ys);
  EXPECT_DOUBLE_EQ(xs[2], 1 + 2.0 / 3);
  EXPECT_DOUBLE_EQ(xs[3], 1 + 4.0 / 3);
  // Nothing is out of order any more, so a second call reports that it changed nothing.
  EXPECT_FALSE(c.CorrectFunction(1));
  // a run to the end; a factor crowds the moved vertices to the left
  TCustomContinuum d;
  Polyline(d, {{0, 0}, {2, 1}, {1, 2}, {1.5, 3}});
  EXPECT_TRUE(d.CorrectFunction(2));
  d.PointsToArrays(xs, ys);
  EXPECT_EQ(xs[3], 3);
  // Halfway between 2 and 3 the factor 2 acts as an exponent: 0.5 squared is 0.25, giving 2.25
  // where a factor of 1 would give 2.5.
  EXPECT_DOUBLE_EQ(xs[2], 2.25);
  EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end()));
}

TEST(Contour, StretchToMaxBringsTheCurveToThePeak) {
  TCustomContinuum c;
  AddV<TLine>(c, 0, 0);
  AddV<TBSpline>(c, 1, 1);
  AddV<TBSpline>(c, 2, 3);
  AddV<TBSpline>(c, 3, 1);
  AddV<TBSpline>(c, 4, 0);
  const double before = c.Derivation_dYdX(0, 2);
  // A B-spline is drawn towards its vertices without passing through them, so the curve stays
  // clearly below the peak of 3. This guard makes sure there is something to stretch.
  ASSERT_LT(before, 2.9);
  c.StretchToMax();
  EXPECT_NEAR(c.Derivation_dYdX(0, 2), 3, 0.03);
  // To bring the curve to 3 the vertex itself has to rise above 3, so afterwards the stored
  // ordinate is no longer the height of the peak.
  EXPECT_GT(c.GetCurve(2)->FY, 3);
}

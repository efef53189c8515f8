// Penetration of two placed contours and the distance of a contour to a
// straight line. The pair rules are dispatched twice: the first segment picks
// the other segment's handler by its own kind.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/contours/contour.h"
#include "foundation/contours/contour_util.h"
#include "foundation/contours/spline_segments.h"
#include "foundation/plane_geometry.h"
#include "foundation/profile_matrix.h"
#include "foundation/roots.h"

namespace qw {

using contour_detail::IsCircle;
using contour_detail::IsLine;
using contour_detail::TWorkVector;

namespace {

// a point of Rec's side moved into the other side's frame
TVector2 MoveOut(const TCurvePenetrationRec& Rec, TVector2 P) {
  // P is a by-value copy, so the caller's point stays in its own frame. Rotation comes first, then
  // ShiftVect, which is already expressed in the target frame.
  Vec2Transform(P, Rec.pRotMatr, Rec.ShiftVect);
  return P;
}

// a direction of Rec's side turned into the other side's frame
TVector2 TurnOut(const TCurvePenetrationRec& Rec, const TVector2& D) {
  TVector2 r;
  // Tangents and normals are only rotated; adding ShiftVect would change their direction.
  return Mat2MulVecOpt(r, Rec.pRotMatr, D, false);
}

TVector2 PointOf(TCurve* C, double T) {
  TVector2 p;
  C->GetDerivation(0, T, p.x, p.y);
  return p;
}

// outward unit normal of a segment in its own frame
TVector2 OutwardNormal(TCurve* C, double T) {
  // (dy, -dx) lies to the right of travel, which is outside for a counterclockwise contour: a
  // bottom edge running along (1, 0) gives (0, -1). A clockwise contour flips it, and a segment
  // without a contour counts as counterclockwise.
  double dx = 0, dy = 0;
  C->GetDerivation(1, T, dx, dy);
  TVector2 n{dy, -dx};
  if (C->Continuum() && C->Continuum()->IsClockwise()) Vec2Negate(n);
  Normalise2(n.x, n.y);
  return n;
}

bool Wants(const std::span<double>& S) { return !S.empty(); }

}  // namespace

// Single exit for accepted pairs: nothing is written to the output arrays before every test has
// passed, so a rejected pair leaves slot Count free for the next candidate. Note that ParamB comes
// before ParamA in the argument list.
bool AddPenetration(TCurvePenetrationRec& RecA, TCurvePenetrationRec& RecB, int32_t& Count,
                    const TVector2* Normal, bool ComputePoints, double ParamB, double ParamA,
                    const TVector2* PA, const TVector2* PB) {
  // the room of both sides and of every wanted output
  int32_t room = std::min(RecA.Room, RecB.Room);
  // Points always limit the room, so an empty Points span leaves no slot at all, while empty Arcs
  // are ignored.
  for (const TCurvePenetrationRec* r : {&RecA, &RecB}) {
    room = std::min(room, static_cast<int32_t>(r->Points.size()));
    if (Wants(r->Arcs)) room = std::min(room, static_cast<int32_t>(r->Arcs.size()));
  }
  // This test precedes the depth test, so with full arrays even a pair that would be rejected for
  // its depth raises Overflow.
  if (Count < 0 || Count >= room) {
    if (RecA.Overflow) *RecA.Overflow = true;
    if (RecB.Overflow && RecB.Overflow != RecA.Overflow) *RecB.Overflow = true;
    return false;
  }
  TVector2 pa, pb;
  // The given points count only as a pair; if one is missing, both are evaluated from the
  // parameters.
  if (ComputePoints || !PA || !PB) {
    pa = PointOf(RecA.Curve, ParamA);
    pb = PointOf(RecB.Curve, ParamB);
  } else {
    pa = *PA;
    pb = *PB;
  }
  // the common frame is the Direct side's; the normal belongs to that side
  TCurvePenetrationRec& moved = RecA.Direct ? RecB : RecA;
  TCurvePenetrationRec& direct = RecA.Direct ? RecA : RecB;
  // pm and pd are references to pa and pb, so moving pm below updates the value that is later
  // stored under the right record.
  TVector2& pm = RecA.Direct ? pb : pa;
  TVector2& pd = RecA.Direct ? pa : pb;
  // From here on both points are in the Direct side's frame, which is also the frame they are
  // stored in.
  pm = MoveOut(moved, pm);
  const double directParam = RecA.Direct ? ParamA : ParamB;
  const size_t slot = static_cast<size_t>(Count);
  // Without a normals array there is no side or depth test, and a pair is kept even where the
  // contours do not overlap.
  if (!direct.pNormals.empty()) {
    if (direct.pNormals.size() <= slot) {
      if (RecA.Overflow) *RecA.Overflow = true;
      return false;
    }
    const TVector2 n = Normal ? *Normal : OutwardNormal(direct.Curve, directParam);
    TVector2 diff;
    Vec2Sub(pm, pd, diff);
    const double d = Vec2Dot(diff, n);
    // With n = (0, 1), pd = (0, 0) and pm = (0, -0.2), d is -0.2: a penetration of 0.2, rejected
    // if MaxPenetration is 0.1. Mere contact (d = 0) is rejected, and the negated comparison also
    // drops a NaN.
    if (!(d < 0) || -d > RecA.MaxPenetration) return false;
    direct.pNormals[slot] = n;
  }
  RecA.Points[slot] = pa;
  RecB.Points[slot] = pb;
  if (Wants(RecA.Arcs)) RecA.Arcs[slot] = ParamA;
  if (Wants(RecB.Arcs)) RecB.Arcs[slot] = ParamB;
  ++Count;
  return true;
}

// ---- dispatch ----

int32_t TCurve::Penetrations(TCurvePenetrationRec&, TCurvePenetrationRec&, int32_t) { return 0; }
// Kinds that override none of these handlers contribute no pairs.
int32_t TCurve::CrossWith(TCurvePenetrationRec&, TCurvePenetrationRec&, int32_t) { return 0; }
int32_t TCurve::CrossWith2(TCurvePenetrationRec&, TCurvePenetrationRec&, int32_t) { return 0; }
int32_t TCurve::CrossWithLine(TCurvePenetrationRec&, TCurvePenetrationRec&, int32_t) { return 0; }

// The handler runs on RecB's curve, so RecA arrives there as Other and RecB as Self. Two lines end
// in TLine::CrossWithLine, which returns 0; polygon contacts therefore come from the corner step
// of FindPenetrations.
int32_t TLine::Penetrations(TCurvePenetrationRec& RecA, TCurvePenetrationRec& RecB,
                            int32_t Count) {
  return RecB.Curve ? RecB.Curve->CrossWithLine(RecA, RecB, Count) : 0;
}
int32_t TCircle::Penetrations(TCurvePenetrationRec& RecA, TCurvePenetrationRec& RecB,
                              int32_t Count) {
  // CrossWith2 is the handler for an arc as the first segment, and implementations rely on that
  // when they cast Other.Curve to TCircle.
  return RecB.Curve ? RecB.Curve->CrossWith2(RecA, RecB, Count) : 0;
}
int32_t TSpline2::Penetrations(TCurvePenetrationRec& RecA, TCurvePenetrationRec& RecB,
                               int32_t Count) {
  // CrossWith is the handler for a cubic as the first segment.
  return RecB.Curve ? RecB.Curve->CrossWith(RecA, RecB, Count) : 0;
}

// ---- a line against the others: the other side computes ----

int32_t TLine::CrossWith(TCurvePenetrationRec& Other, TCurvePenetrationRec& Self, int32_t Count) {
  // The records swap places because the callee expects the line as its Other. Each record keeps
  // its own Direct flag and arrays, so the results still land on the right side.
  return Other.Curve->CrossWithLine(Self, Other, Count);
}
int32_t TLine::CrossWith2(TCurvePenetrationRec& Other, TCurvePenetrationRec& Self,
                          int32_t Count) {
  return Other.Curve->CrossWithLine(Self, Other, Count);
}

// ---- arcs ----

int32_t TCircle::CrossWithLine(TCurvePenetrationRec& Other, TCurvePenetrationRec& Self,
                               int32_t Count) {
  // The first vertex of a contour has no segment behind it and is turned away here.
  if (!IsSegment() || !Other.Curve->IsSegment()) return 0;
  EnsureFresh();
  // Rad is derived data, so it may be tested only after EnsureFresh.
  if (Rad == 0) return 0;  // a chord: line against line
  // the centre's foot on the line, and that foot's nearest point on the arc
  const TVector2 c = MoveOut(Self, {static_cast<double>(xc), static_cast<double>(yc)});
  double x, y, tl, ta;
  if (!Other.Curve->ProjectPoint(x, y, tl, c.x, c.y)) return 0;
  // ProjectPoint works in the segment's own frame, so the foot found on the line has to be moved
  // into this arc's frame before it is projected again.
  const TVector2 foot = MoveOut(Other, {x, y});
  if (!ProjectPoint(x, y, ta, foot.x, foot.y)) return 0;
  int32_t n = Count;
  // Other is passed as RecA, hence the arc's ta goes in as ParamB and the line's tl as ParamA.
  // This handler adds at most one pair.
  AddPenetration(Other, Self, n, nullptr, true, ta, tl);
  return n - Count;
}

int32_t TCircle::CrossWith(TCurvePenetrationRec& Other, TCurvePenetrationRec& Self,
                           int32_t Count) {
  // An arc met by a cubic leaves the work to the cubic, with the records swapped so that the arc
  // becomes Other there.
  return Other.Curve->CrossWith2(Self, Other, Count);
}

int32_t TCircle::CrossWith2(TCurvePenetrationRec& Other, TCurvePenetrationRec& Self,
                            int32_t Count) {
  // The cast holds because TCircle::Penetrations and the swapped call below both pass an arc as
  // Other.
  auto* o = static_cast<TCircle*>(Other.Curve);
  if (!IsSegment() || !o->IsSegment()) return 0;
  EnsureFresh();
  o->EnsureFresh();
  // chords count as lines
  if (Rad == 0 && o->Rad == 0) return 0;
  // CrossWithLine needs just ProjectPoint and GetDerivation from its Other, so an arc with Rad 0
  // can stand in for a line.
  if (Rad == 0) return o->CrossWithLine(Self, Other, Count);
  if (o->Rad == 0) return CrossWithLine(Other, Self, Count);
  const bool selfFull = FContinuum->IsFullCircle();
  const bool otherFull = o->FContinuum && o->FContinuum->IsFullCircle();
  // Puts the full circle on the Other side. The swapped call sees selfFull false, so this recurses
  // once at most.
  if (selfFull && !otherFull) return o->CrossWith2(Self, Other, Count);
  const TVector2 oc = MoveOut(Other, {static_cast<double>(o->xc), static_cast<double>(o->yc)});
  const bool normals = !Other.pNormals.empty() || !Self.pNormals.empty();
  // Circles with radii 2 and 3 whose centres are 5 or more apart cannot overlap. The shortcut
  // applies only when normals are wanted, since without them pairs are kept regardless of depth.
  if (normals && std::hypot(oc.x - static_cast<double>(xc), oc.y - static_cast<double>(yc)) >=
                     static_cast<double>(Rad + o->Rad))
    return 0;
  int32_t n = Count;
  // half a turn further along a full circle, within its parameter range
  auto opposite = [](TCircle* C, double T) {
    // The parameter runs with arc length, so half a turn is Rad * pi. With Rad 1 and a range of 0
    // to 6.28, T = 5 gives 8.14, which wraps to 1.86.
    double t = T + static_cast<double>(C->Rad) * std::numbers::pi;
    if (t > C->s2) t -= C->s2 - C->s1;
    return t;
  };
  // a point of this arc, its nearest point on the other arc: the candidates
  auto fromSelfPoint = [&](double ts) {
    // On a full circle the nearest point and the one opposite it are both stationary for the
    // distance, so both are offered. Two partial arcs yield at most one pair, a partial arc and a
    // full circle two, two full circles four.
    const TVector2 p = MoveOut(Self, PointOf(this, ts));
    double x, y, to;
    if (!o->ProjectPoint(x, y, to, p.x, p.y)) return;
    AddPenetration(Other, Self, n, nullptr, true, ts, to);
    if (otherFull) AddPenetration(Other, Self, n, nullptr, true, ts, opposite(o, to));
  };
  double x, y, ts;
  // The point of this arc nearest to the other centre lies on the line of centres when the arc
  // reaches it; that starts the search.
  if (!ProjectPoint(x, y, ts, oc.x, oc.y)) return 0;
  fromSelfPoint(ts);
  if (selfFull) fromSelfPoint(opposite(this, ts));
  return n - Count;
}

// ---- cubic splines ----

int32_t TSpline2::CrossWith2(TCurvePenetrationRec& Other, TCurvePenetrationRec& Self,
                             int32_t Count) {
  auto* arc = static_cast<TCircle*>(Other.Curve);
  if (!IsSegment() || !arc->IsSegment()) return 0;
  // EnsureFresh is protected and cannot be called through a TCircle pointer from this class, so
  // the arc's contour is refreshed directly. The Refreshing test avoids re-entering a refresh that
  // is already running. It must precede the reading of Rad, xc and yc.
  if (TCustomContinuum* c = arc->Continuum(); c && c->FModified && !c->Refreshing()) c->Refresh();
  if (arc->Rad == 0) return CrossWithLine(Other, Self, Count);
  const TVector2 c =
      MoveOut(Other, {static_cast<double>(arc->xc), static_cast<double>(arc->yc)});
  // The squared distance from a point to a cubic has a derivative of degree five, so five slots
  // hold all its roots.
  double ts[5];
  const int32_t k = DistanceStationaryParams(c.x, c.y, ts);
  int32_t n = Count;
  for (int32_t i = 0; i < k; ++i) {
    // Each stationary point goes into the arc's frame and is projected there; a failed projection
    // just skips that candidate.
    const TVector2 p = MoveOut(Self, PointOf(this, ts[i]));
    double x, y, ta;
    if (arc->ProjectPoint(x, y, ta, p.x, p.y))
      AddPenetration(Other, Self, n, nullptr, true, ts[i], ta);
  }
  return n - Count;
}

int32_t TSpline2::CrossWithLine(TCurvePenetrationRec& Other, TCurvePenetrationRec& Self,
                                int32_t Count) {
  TCurve* line = Other.Curve;
  if (!IsSegment() || !line->IsSegment()) return 0;
  EnsureFresh();
  // the line's direction in this segment's frame
  TVector2 d;
  // The direction of a straight segment is the same everywhere, so s1 serves as well as any
  // parameter. Other may also be an arc with Rad 0.
  line->GetDerivation(1, line->s1, d.x, d.y);
  d = TurnOut(Other, d);
  // tangent parallel to d: (x'(u), y'(u)) x d = 0, a quadratic in u
  const long double A = 3.0L * (cfsx[3] * d.y - cfsy[3] * d.x);
  // These are the coefficients of the cross product of (x', y') with d. For d = (1, 0) it reduces
  // to -y'(u) = 0, the cubic's highest and lowest points.
  const long double B = 2.0L * (cfsx[2] * d.y - cfsy[2] * d.x);
  const long double C = cfsx[1] * d.y - cfsy[1] * d.x;
  long double u1 = 0, u2 = 0;
  const int32_t k = SolveQuadratic(u1, u2, A, B, C);
  double us[2];
  int32_t m = 0;
  // With A = 0 the equation is linear and has one root. In the quadratic case a double root
  // arrives as u1 == u2 and is taken once, or the same pair would be stored twice.
  if (A == 0) {
    if (k == 1) us[m++] = static_cast<double>(u1);
  } else if (k == 2) {
    us[m++] = static_cast<double>(u1);
    if (u2 != u1) us[m++] = static_cast<double>(u2);
  }
  int32_t n = Count;
  for (int32_t i = 0; i < m; ++i) {
    // The polynomial variable u is the segment parameter less DeltaS. Roots outside s1..s2 lie on
    // the cubic's extension, and a very small A can yield a value that is not finite.
    const double t = us[i] + DeltaS;
    if (!std::isfinite(t) || !IsBetween(t, s1, s2)) continue;
    const TVector2 p = MoveOut(Self, PointOf(this, t));
    double x, y, tl;
    if (line->ProjectPoint(x, y, tl, p.x, p.y))
      AddPenetration(Other, Self, n, nullptr, true, t, tl);
  }
  return n - Count;
}

int32_t TSpline2::CrossWith(TCurvePenetrationRec& Other, TCurvePenetrationRec& Self,
                            int32_t Count) {
  // Cubic against cubic has no closed solution here; Newton's method is started from a 5 by 5 grid
  // of parameter pairs.
  return PenetrateWithCurveNumerically(Other, Self, Count, 5, 5);
}

namespace {

// Non-owning context for the residual; it has to outlive the solver call.
struct TSplinePair {
  TCurve* Self;
  TCurve* Other;
  const TCurvePenetrationRec* OtherRec;
};

// unknowns t (this segment), u (the other one, seen in this one's frame):
// the tangents are parallel and the connecting vector is normal to this tangent
void SplinePairResidual(TNewtonSystemRec& Rec, const TSplinePair* p) {
  const double t = Rec.X(1), u = Rec.X(2);
  TVector2 a0, a1, a2, b0, b1, b2;
  p->Self->GetDerivation(0, t, a0.x, a0.y);
  p->Self->GetDerivation(1, t, a1.x, a1.y);
  p->Self->GetDerivation(2, t, a2.x, a2.y);
  p->Other->GetDerivation(0, u, b0.x, b0.y);
  p->Other->GetDerivation(1, u, b1.x, b1.y);
  p->Other->GetDerivation(2, u, b2.x, b2.y);
  // The other curve's point takes rotation and shift, its derivatives rotation alone, so all
  // vectors below share this segment's frame.
  b0 = MoveOut(*p->OtherRec, b0);
  b1 = TurnOut(*p->OtherRec, b1);
  b2 = TurnOut(*p->OtherRec, b2);
  TVector2 w;
  Vec2Sub(b0, a0, w);
  Rec.R(1) = a1.x * b1.y - a1.y * b1.x;
  Rec.R(2) = Vec2Dot(w, a1);
  // The analytic Jacobian is filled only when FDStep is 0; otherwise J is left untouched.
  if (Rec.FDStep == 0) {
    Rec.J(1, 1) = a2.x * b1.y - a2.y * b1.x;
    Rec.J(1, 2) = a1.x * b2.y - a1.y * b2.x;
    // w = b0 - a0, so its derivative by t is -a1; the product rule on w . a1 then gives -a1 . a1 +
    // w . a2.
    Rec.J(2, 1) = -Vec2Dot(a1, a1) + Vec2Dot(w, a2);
    Rec.J(2, 2) = Vec2Dot(b1, a1);
  }
}

}  // namespace

int32_t TSpline2::PenetrateWithCurveNumerically(TCurvePenetrationRec& Other,
                                                TCurvePenetrationRec& Self, int32_t Count,
                                                int32_t NA, int32_t NB) {
  TCurve* o = Other.Curve;
  if (!IsSegment() || !o->IsSegment()) return 0;
  EnsureFresh();
  // The clamp keeps at least one start and at most 100 Newton solves per segment pair.
  NA = std::clamp(NA, 1, 10);
  NB = std::clamp(NB, 1, 10);
  TSplinePair data{this, o, &Other};
  std::vector<std::pair<double, double>> kept;
  TWorkVector x(2);
  int32_t n = Count;
  for (int32_t i = 1; i <= NA; ++i)
    for (int32_t j = 1; j <= NB; ++j) {
      // Starts lie strictly inside the range: for 0 to 6 and NA = 5 they are 1, 2, 3, 4 and 5.
      x(1) = s1 + (s2 - s1) * i / (NA + 1);
      x(2) = o->s1 + (o->s2 - o->s1) * j / (NB + 1);
      const bool ok = NewtonSystemSolve([&data](TNewtonSystemRec& Rec) { SplinePairResidual(Rec, &data); },
                                        2, x.v, [](TNewtonSystemRec& Rec) { Rec.Tol = 1e-6; });
      if (!ok) continue;
      const double t = x(1), u = x(2);
      // Newton may converge on the extension of either curve; such a root is no point of the
      // segments.
      if (!IsBetween(t, s1, s2) || !IsBetween(u, o->s1, o->s2)) continue;
      // Many starts reach the same root. A solution is new when at least one of its two parameters
      // differs from every kept one by more than 0.001 in relative terms.
      const bool fresh = std::all_of(kept.begin(), kept.end(), [&](const auto& k) {
        return RelativeDifference(t, k.first) > 0.001 || RelativeDifference(u, k.second) > 0.001;
      });
      if (!fresh) continue;
      // Recorded before the acceptance step, so a root rejected for its depth is not tried again
      // from another start.
      kept.emplace_back(t, u);
      AddPenetration(Other, Self, n, nullptr, true, t, u);
    }
  return n - Count;
}

// ---- contours ----

int32_t TCustomContinuum::FindPenetrations(TCustomContinuum& Other, int32_t MaxCount,
                                           double ShiftX, double ShiftY, double Angle,
                                           double MaxPenetration,
                                           std::span<TVector2> PointsSelf,
                                           std::span<TVector2> PointsOther,
                                           std::span<TVector2> Normals,
                                           std::span<double> ArcsSelf,
                                           std::span<double> ArcsOther) {
  if (FModified) Refresh();
  if (Other.FModified) Other.Refresh();
  // the room never exceeds the arrays the caller gave
  int32_t room = std::min<int64_t>(
      {static_cast<int64_t>(std::max(MaxCount, 0)), static_cast<int64_t>(PointsSelf.size()),
       static_cast<int64_t>(PointsOther.size())});
  // Optional arrays narrow the room only when supplied, so an empty one does not block the search.
  if (!Normals.empty()) room = std::min(room, static_cast<int32_t>(Normals.size()));
  if (!ArcsSelf.empty()) room = std::min(room, static_cast<int32_t>(ArcsSelf.size()));
  if (!ArcsOther.empty()) room = std::min(room, static_cast<int32_t>(ArcsOther.size()));

  // B's points into A's frame: R p + S; A's into B's: R^T p - R^T S
  TMatrix2 rot, rotT;
  Mat2Rotation(rot, Angle);
  Mat2Transpose(rot, rotT);
  TVector2 shift{ShiftX, ShiftY}, back;
  // For a counterclockwise quarter turn and shift (1, 0), B's point (2, 0) lands at (1, 2). The
  // inverse turns that to (2, -1) and adds back = (0, 1), which returns (2, 0).
  Mat2MulVec(back, rotT, shift, false);
  Vec2Negate(back);
  bool overflow = false;
  TCurvePenetrationRec a, b;
  // With this contour as the Direct side, all points and normals come out in its frame.
  a.Direct = true;
  a.pRotMatr = &rotT;
  a.ShiftVect = back;
  b.pRotMatr = &rot;
  b.ShiftVect = shift;
  // Both records get the same limit and share one flag, so handlers may swap them freely without
  // changing the outcome.
  for (TCurvePenetrationRec* r : {&a, &b}) {
    r->MaxPenetration = MaxPenetration;
    r->Room = room;
    r->Overflow = &overflow;
  }
  a.Points = PointsSelf;
  b.Points = PointsOther;
  a.pNormals = Normals;
  a.Arcs = ArcsSelf;
  b.Arcs = ArcsOther;

  int32_t count = 0;
  const int32_t na = Count(), nb = Other.Count();
  for (int32_t i = 1; i < na; ++i) {
    TCurve* si = GetCurve(i);
    a.Curve = si;
    for (int32_t j = 1; j < nb; ++j) {
      // Five free slots are demanded before every segment pair, so a room below 5 gives -1 even if
      // nothing touches. Two cubics can yield more than five; those are caught by the overflow
      // flag. After -1 the arrays may be partly filled.
      if (count + 5 > room) return -1;
      b.Curve = Other.GetCurve(j);
      // Handlers count in a local copy and return what they added, so the total is advanced here.
      count += si->Penetrations(a, b, count);
      if (overflow) return -1;
    }
    // a corner (or a joint of two lines) of this contour against the other contour
    const bool corner = !si->FSmooth || (IsLine(si) && i < na - 1 && IsLine(GetCurve(i + 1)));
    // With fewer than two vertices the other contour has no segment to project onto.
    if (!corner || nb < 2) continue;
    TVector2 v{si->FX, si->FY};
    const TVector2 vb = MoveOut(a, v);
    double x, y, nx, ny, t = 0;
    if (!Other.ProjectPoint(x, y, vb.x, vb.y, nx, ny, &t)) continue;
    // the other contour's outward normal there, as the normal out of this one
    TVector2 nrm = TurnOut(b, {nx, ny});
    // AddPenetration expects the normal out of this contour, and at a contact the two outward
    // normals oppose each other. A corner at x = 1 inside a body whose left edge is x = 0.9 has
    // nrm = (1, 0) and d = -0.1, so it is kept with depth 0.1.
    Vec2Negate(nrm);
    const TVector2 pb{x, y};
    // Keeps the record pointing at a valid segment; AddPenetration does not read the curve here,
    // as both points and the normal are passed.
    b.Curve = Other.GetCurve(1);
    AddPenetration(a, b, count, &nrm, false, t, si->s2, &v, &pb);
    if (overflow) return -1;
  }
  return count;
}

// ---- distance to a line ----

bool TCurve::FindMinDistToLine(double& X, double& Y, double P0x, double P0y, double Nx,
                               double Ny, double& Param, double& Dist, bool Clockwise) {
  // The distance along N is stationary where the tangent is perpendicular to N, so the roots of N
  // . P'(t) are the candidates. Segment ends are not examined here; the contour's version covers
  // them through its vertices.
  if (!IsSegment()) return false;
  EnsureFresh();
  auto f = [&](long double T) {
    double dx = 0, dy = 0;
    GetDerivation(1, static_cast<double>(T), dx, dy);
    return static_cast<long double>(Nx * dx + Ny * dy);
  };
  long double roots[2] = {0, 0};
  const int32_t k =
      FindRoots(f, {}, false, s1, s2, std::fabs(s2 - s1) / 100000.0, 15, roots, 2);
  TMiniMaxer mm;
  bool found = false;
  for (int32_t i = 0; i < k; ++i) {
    const double T = static_cast<double>(roots[i]);
    double px, py, dx, dy;
    GetDerivation(0, T, px, py);
    GetDerivation(1, T, dx, dy);
    // Same rule as OutwardNormal, left unnormalised because only the sign of its product with N
    // matters.
    double nx = dy, ny = -dx;
    if (Clockwise) nx = -nx, ny = -ny;
    const double d = (px - P0x) * Nx + (py - P0y) * Ny;
    const int32_t r = UpdateMiniMaxer(mm, d);
    // Results 1 and 3 are taken as a new minimum. For the line y = 0 with N = (0, 1) and a unit
    // circle around (0, 3), the candidates are y = 2 and y = 4; just the first has an outward
    // normal facing the line, giving Dist = 2.
    if ((r == 1 || r == 3) && nx * Nx + ny * Ny < 0) {
      X = px;
      Y = py;
      Param = T;
      Dist = static_cast<double>(mm.Min);
      found = true;
    }
  }
  return found;
}

bool TCustomContinuum::FindMinDistToLine(double& X, double& Y, double P0x, double P0y, double Nx,
                                         double Ny, double& NX, double& NY) {
  // Closing and refreshing come before the orientation and the segments are read, so this query
  // can alter the contour.
  Close();
  Refresh();
  const bool cw = IsClockwise();
  double best = 1e300;
  bool found = false;
  const int32_t n = Count();
  for (int32_t i = 1; i < n; ++i) {
    TCurve* s = GetCurve(i);
    double x, y, t, d;
    if (!s->FindMinDistToLine(x, y, P0x, P0y, Nx, Ny, t, d, cw)) continue;
    double nx, ny;
    SegmentNormal(s, t, nx, ny);
    // Distances are signed: a point behind the line has a negative value and beats any point in
    // front of it.
    if (nx * Nx + ny * Ny < 0 && d < best) {
      best = d;
      X = x;
      Y = y;
      NX = nx;
      NY = ny;
      found = true;
    }
  }
  auto vertices = [&](bool CornersOnly) {
    for (int32_t i = 0; i < n; ++i) {
      const TCurve* v = GetCurve(i);
      // Smooth joints are left out of the first pass, because there the segments' own stationary
      // points describe the nearest place.
      if (CornersOnly && v->FSmooth) continue;
      const double d = (v->FX - P0x) * Nx + (v->FY - P0y) * Ny;
      // The strict comparison lets a segment contact win over a corner at the same distance.
      if (d < best) {
        best = d;
        X = v->FX;
        Y = v->FY;
        found = true;
      }
    }
  };
  vertices(true);
  // Fallback when neither a facing extremum nor a corner was found: all vertices are tried, smooth
  // ones included.
  if (!found) vertices(false);
  return found;
}

}  // namespace qw

// The contour's list, change protocol, refresh, evaluation and projection.
#include "foundation/contours/contour.h"

#include <cmath>
#include <utility>

#include "foundation/contours/contour_util.h"
#include "foundation/contours/spline_segments.h"
#include "foundation/messages.h"
#include "foundation/plane_geometry.h"
#include "foundation/qw_exception.h"
#include "foundation/services.h"

namespace qw {

using contour_detail::IsCircle;
using contour_detail::IsKind;
using contour_detail::IsLine;
using contour_detail::TWorkVector;

// Keeps a planar contour as an owning list of vertices, works out the derived data of its segments
// on demand, and evaluates the curve and projects points onto it. Adding, removing or reordering
// vertices marks the contour modified, and the evaluating methods call Refresh first when that
// flag is set. Refresh assigns the parameter ranges, FPath and arc coordinates that the segment
// searches rely on. ClockwiseTag finds the orientation lazily, and this decides the side to which
// normals point. Segment i runs from vertex i-1 to vertex i, so evaluation needs at least two
// vertices.
double LastContinuumLength = 0;

// ---- list ----

TCustomContinuum::TCustomContinuum() = default;

// The vertices must go here, while Notify still dispatches to this class: it is Notify that
// deletes them. Turning Indexing off first spares renumbering a list that is about to vanish.
TCustomContinuum::~TCustomContinuum() {
  Indexing = false;
  Clear();
}

namespace {

[[noreturn]] void RefuseItem() {
  std::string msg = GetResText(783);
  throw EListError(msg.empty() ? "Invalid list item" : msg);
}

}  // namespace

int32_t TCustomContinuum::Add(std::unique_ptr<TCurve> Curve) {
  if (!Curve) RefuseItem();
  return TList1<TObject>::Add(Curve.release());
}

void TCustomContinuum::Insert(int32_t Index, std::unique_ptr<TCurve> Curve) {
  if (!Curve) RefuseItem();
  // The index is checked before release(), so that on a bad index the unique_ptr still owns the
  // curve and frees it.
  if (Index < 0 || Index > Count()) ListIndexError(Index);
  TList1<TObject>::Insert(Index, Curve.release());
}

std::unique_ptr<TCurve> TCustomContinuum::Extract(TCurve* Curve) {
  return std::unique_ptr<TCurve>(static_cast<TCurve*>(TList1<TObject>::Extract(Curve)));
}

TCurve* TCustomContinuum::GetCurve(int32_t I) const { return static_cast<TCurve*>(Items(I)); }

void TCustomContinuum::PutCurve(int32_t I, std::unique_ptr<TCurve> Curve) {
  if (!Curve) RefuseItem();
  CheckIndex(I);
  // Putting a curve where it already sits changes nothing. The pointer is released because the
  // list owns the object already, and a second owner would delete it while it is still listed.
  if (GetCurve(I) == Curve.get()) {
    (void)Curve.release();
    return;
  }
  Put(I, Curve.release());
}

void TCustomContinuum::Exchange(int32_t I, int32_t J) {
  TList1<TObject>::Exchange(I, J);
  TCurve* a = GetCurve(I);
  TCurve* b = GetCurve(J);
  if (a && b) std::swap(a->Index, b->Index);
  // the geometry changed with the order
  SetModified(true);
}

// Drops a predefined orientation too. FClockwiseTag itself keeps its old value until the next
// Refresh, which zeroes it because the flag is now off.
void TCustomContinuum::Clear() {
  TList1<TObject>::Clear();  // from the last vertex: no renumbering
  FModified = true;
  FClosed = false;
  FClockwisePredefined = false;
}

void TCustomContinuum::Renumber() {
  for (int32_t i = 0; i < Count(); ++i)
    if (TCurve* c = GetCurve(i)) c->Index = i;
}

// Renumbers for either value, so the indices are right at the moment of switching; with Indexing
// off, later edits leave them alone until Refresh sets them again.
void TCustomContinuum::SetIndexing(bool Value) {
  Indexing = Value;
  Renumber();
}

// Runs after the list has changed, so n is the new count. It keeps the vertex's back pointer and
// Index in step with the list, and deletes the vertex on lnDeleted only; an extracted one survives
// with no contour and Index -1.
void TCustomContinuum::Notify(TObject* Item, TListNotification Action) {
  TCurve* c = dynamic_cast<TCurve*>(Item);
  if (!c) {
    if (Action == lnAdded) {
      // refused: the item goes back to the caller
      TList1<TObject>::Extract(Item);
      RefuseItem();
    }
    return;
  }
  FModified = true;
  // Tells the contour that holds the vertex so far: on removal this one, on adding a previous
  // holder, if there is one.
  if (c->FContinuum) c->FContinuum->Changed(cwMembership, c);
  const int32_t n = Count();
  // appending or removing the last vertex keeps every other index
  auto numberedUpTo = [&](int32_t last) {
    return last < 0 || (GetCurve(last) && GetCurve(last)->Index == last);
  };
  bool atEnd;
  if (Action == lnAdded) {
    atEnd = Items(n - 1) == c && numberedUpTo(n - 2);
    c->FContinuum = this;
    Changed(cwMembership, c);
    if (atEnd && Indexing) c->Index = n - 1;
  } else {
    // The removed vertex was the last if its Index equals the new count: taking vertex 4 out of
    // five leaves n = 4, and nothing needs renumbering.
    atEnd = c->Index == n && numberedUpTo(n - 1);
    if (n < 3) SetClosed(false);
    c->FContinuum = nullptr;
    c->Index = -1;
    if (Action == lnDeleted) delete c;
  }
  if (Indexing && !atEnd) Renumber();
}

// ---- change protocol ----

void TCustomContinuum::SetModified(bool Value) {
  if (Value == FModified) return;
  FModified = true;
  if (!FClockwisePredefined) FClockwiseTag = 0;
}

// BeginUpdate holds back only DoChanged; the modified flag is set regardless. Notices suppressed
// this way are dropped, as EndUpdate does not send them later.
void TCustomContinuum::Changed(int32_t What, TCurve* Curve) {
  SetModified(true);
  if (UpdateLevel == 0) DoChanged(What, Curve);
}

void TCustomContinuum::SetClosed(bool Value) {
  if (FClosed == Value) return;
  FClosed = Value;
  Changed(cwClosed, nullptr);
}

void TCustomContinuum::SetParameter(double Value) {
  if (FParameter == Value) return;
  FParameter = Value;
  Changed(cwParameter, nullptr);
}

// The steps depend on each other: closing vertex, arcs, remaining segments in order, path sums,
// then lengths. FModified stays set until the parameters are complete, so FRefreshing is what
// stops a nested call from recursing; the guard clears it even when a step throws.
void TCustomContinuum::Refresh() {
  if (!FModified || FRefreshing) return;
  struct TGuard {
    bool& flag;
    explicit TGuard(bool& f) : flag(f) { flag = true; }
    ~TGuard() { flag = false; }
  } guard(FRefreshing);
  const int32_t n = Count();

  // a closed contour ends at its first vertex
  if (FClosed && n >= 3) {
    TCurve* f = GetCurve(0);
    TCurve* l = GetCurve(n - 1);
    l->SetXEx(f->FSymbolicX, f->FX);
    l->SetYEx(f->FSymbolicY, f->FY);
  }
  if (n > 0) {
    TCurve* v0 = GetCurve(0);
    v0->Index = 0;
    v0->s1 = v0->s2 = v0->SStart = v0->SEnd = 0;
    v0->LocalLength = 0;
  }
  for (int32_t i = 1; i < n; ++i) {
    GetCurve(i)->NeedRefresh = true;
    GetCurve(i)->Index = i;
  }
  // arcs first: spline ends take their tangents
  for (int32_t i = 1; i < n; ++i) {
    TCurve* v = GetCurve(i);
    if (IsCircle(v) && v->NeedRefresh) v->Recalculate();
  }
  // Goes in ascending order because each segment may build on the final s2 of its predecessor. If
  // that s2 is 3, an arc built as 0..2 is shifted to 3..5.
  for (int32_t i = 1; i < n; ++i) {
    TCurve* v = GetCurve(i);
    if (IsCircle(v)) {
      // arcs are built from 0: move them behind their predecessor
      const double shift = GetCurve(i - 1)->s2 - v->s1;
      v->s1 += shift;
      v->s2 += shift;
    }
    if (v->NeedRefresh) v->Recalculate();
  }
  // FPath sums the parameter widths s2 - s1, not lengths. Vertex 0 has width 0, so its FPath is 0
  // and segment 1 starts there.
  double path = 0;
  for (int32_t i = 0; i < n; ++i) {
    TCurve* v = GetCurve(i);
    path += v->s2 - v->s1;
    v->FPath = path;
  }
  if (!FClockwisePredefined) FClockwiseTag = 0;
  FModified = false;
  // Chains the arc coordinates: each segment starts where the one before ends. CalcLength is
  // called only for segments that are neither arcs nor lines; for those two LocalLength is used as
  // it stands.
  for (int32_t i = 1; i < n; ++i) {
    TCurve* v = GetCurve(i);
    if (!IsCircle(v) && !IsLine(v)) v->CalcLength();
    v->SStart = GetCurve(i - 1)->SEnd;
    v->SEnd = v->SStart + v->LocalLength;
  }
}

// The new vertex takes the class of the last one, and its (0, 0) is only a placeholder. An empty
// contour or a full circle is left unchanged, with FClosed still false.
void TCustomContinuum::Close() {
  if (FClosed) return;
  BeginUpdate();
  if (!IsFullCircle() && Count() > 0) {
    Add(Last()->ClassType()->Create(0, 0));
    SetClosed(true);
  }
  EndUpdate();
}

bool TCustomContinuum::IsFullCircle() const { return Count() == 2 && IsCircle(GetCurve(1)); }

bool TCustomContinuum::Proper() const { return Count() > 2 || IsFullCircle(); }

// Compares the ordinates of the vertices only; what a curved segment does between them is not
// looked at. Equal neighbours pass here but fail the strong form.
bool TCustomContinuum::IsMonotoneIncreasing() const {
  if (Count() < 2) return false;
  for (int32_t i = 1; i < Count(); ++i)
    if (GetCurve(i)->FY < GetCurve(i - 1)->FY) return false;
  return true;
}

bool TCustomContinuum::IsStronglyMonotoneIncreasing() const {
  if (Count() < 2) return false;
  for (int32_t i = 1; i < Count(); ++i)
    if (GetCurve(i)->FY <= GetCurve(i - 1)->FY) return false;
  return true;
}

bool TCustomContinuum::HasSymbolicPoints() const {
  for (int32_t i = 0; i < Count(); ++i)
    if (GetCurve(i)->IsSymbolic()) return true;
  return false;
}

// Rewrites only the symbolic texts; the numeric coordinates and the modified flag stay as they
// are. Without a ReplaceSymbol service nothing happens.
void TCustomContinuum::ChangeIdentName(const std::string& OldName, const std::string& NewName) {
  const auto& replace = foundation::Services().ReplaceSymbol;
  if (!replace) return;
  for (int32_t i = 0; i < Count(); ++i) {
    TCurve* v = GetCurve(i);
    if (v->SymbolicXValue) replace(OldName, NewName, v->FSymbolicX);
    if (v->SymbolicYValue) replace(OldName, NewName, v->FSymbolicY);
  }
}

// ---- evaluation ----

double TCustomContinuum::SegmentStart(int32_t I) const {
  return I >= 1 && I < Count() ? GetCurve(I - 1)->FPath : 0;
}

// Needs at least two vertices and fresh FPath values. A T on a joint belongs to the segment that
// ends there. With FPath 0, 2, 5, T = 2 gives segment 1 at its s2, and T = 3 gives segment 2 at s1
// + 1. A T outside the range goes to the first or last segment, with Local beyond its ends.
int32_t TCustomContinuum::FindSegment(double T, double& Local) const {
  const int32_t n = Count();
  int32_t i = n - 1;
  if (!FastSearch) {
    for (int32_t k = 1; k < n; ++k) {
      const double S = GetCurve(k - 1)->FPath, E = GetCurve(k)->FPath;
      if ((k == 1 && T <= E) || (S <= T && T <= E) || k == n - 1) {
        i = k;
        break;
      }
    }
  } else if (T <= GetCurve(0)->FPath) {
    i = 1;
  } else if (T < GetCurve(n - 1)->FPath) {
    // the smallest i with T <= FPath_i
    int32_t lo = 0, hi = n - 1;
    // Keeps FPath_lo < T <= FPath_hi, so hi is the answer once the two are adjacent.
    while (hi - lo >= 2) {
      const int32_t mid = (lo + hi) / 2;
      if (T <= GetCurve(mid)->FPath)
        hi = mid;
      else
        lo = mid;
    }
    i = hi;
  }
  const TCurve* v = GetCurve(i);
  const double S = GetCurve(i - 1)->FPath, E = v->FPath;
  // the segment's own parameter; its ends exactly
  Local = T == E ? v->s2 : (T == S ? v->s1 : T - S + v->s1);
  return i;
}

bool TCustomContinuum::Derivations(int32_t Order, double T, double& DX, double& DY) {
  DX = DY = 0;
  if (FModified) Refresh();
  if (Count() < 2) return false;
  double local = 0;
  const int32_t i = FindSegment(T, local);
  CurrentIndex = i;
  return GetCurve(i)->GetDerivation(Order, local, DX, DY);
}

// Searches by SEnd, the accumulated length, instead of FPath. S is handed on as the coordinate
// along the whole contour, not made local as in FindSegment.
void TCustomContinuum::DerivationsEx(double S, TVector2& P, TVector2& D1, TVector2& D2) {
  P = D1 = D2 = TVector2{};
  if (FModified) Refresh();
  const int32_t n = Count();
  if (n < 2) return;
  int32_t i = n - 1;
  if (!FastSearch) {
    for (int32_t k = 1; k < n; ++k)
      if (S <= GetCurve(k)->SEnd) {
        i = k;
        break;
      }
  } else if (S <= GetCurve(1)->SStart) {
    i = 1;
  } else if (S < GetCurve(n - 1)->SEnd) {
    int32_t lo = 0, hi = n - 1;
    while (hi - lo >= 2) {
      const int32_t mid = (lo + hi) / 2;
      if (S <= GetCurve(mid)->SEnd)
        hi = mid;
      else
        lo = mid;
    }
    i = hi;
  }
  CurrentIndex = i;
  GetCurve(i)->GetDerivationEx(S, P, D1, D2);
}

// Takes the first segment whose end abscissas enclose X in ascending order, so a segment running
// from right to left is never chosen; if none fits, the result is 0. Outside the ends, an end
// vertex at x = 4, y = 3 with slope 0.5 gives y = 4 at X = 6, and orders above 1 give 0.
double TCustomContinuum::Derivation_dYdX(int32_t Order, double X) {
  if (FModified) Refresh();
  const int32_t n = Count();
  if (n < 2) return 0;
  // beyond the ends: the tangent at the end vertex continues
  auto extend = [&](TCurve* seg, double xa) {
    double p = 0;
    const double y0 = seg->ValueAt(0, p, xa);
    const double k0 = seg->ValueAt(1, p, xa);
    if (Order == 0) return y0 + (X - xa) * k0;
    return Order == 1 ? k0 : 0.0;
  };
  const double x0 = GetCurve(0)->FX, xl = GetCurve(n - 1)->FX;
  if (X < x0) return extend(GetCurve(1), x0);
  if (X > xl) return extend(GetCurve(n - 1), xl);
  for (int32_t i = 1; i < n; ++i) {
    if (!(GetCurve(i - 1)->FX <= X && X <= GetCurve(i)->FX)) continue;
    TCurve* seg = GetCurve(i);
    double p = 0;
    double v = seg->ValueAt(Order, p, X);
    if (IsKind(seg, TBSpline::ClassRef())) {
      // the inversion left the segment: a neighbour may hold X
      TCurve* other = nullptr;
      if (p < -1e-5 && i > 1)
        other = GetCurve(i - 1);
      else if (p > 1.000001 && i < n - 1)
        other = GetCurve(i + 1);
      if (other) {
        double q = 0;
        const double w = other->ValueAt(Order, q, X);
        // The neighbour's value counts only if its own inversion stays within the segment;
        // otherwise the first result stands.
        if (q > -1e-5 && q < 1.000001) v = w;
      }
    }
    return v;
  }
  return 0;
}

// Turns the tangent to the right for a counterclockwise contour and to the left for a clockwise
// one: on the bottom edge of a counterclockwise square, (1, 0) becomes (0, -1). An unknown
// orientation is treated as counterclockwise.
double TCustomContinuum::GetExternalNormal(double& NX, double& NY, double T) {
  double dx = 0, dy = 0;
  Derivations(1, T, dx, dy);
  if (IsClockwise()) {
    NX = -dy;
    NY = dx;
  } else {
    NX = dy;
    NY = -dx;
  }
  return Normalise2(NX, NY);
}

// Later changes to the points do not reset an orientation set here; Clear lifts it.
void TCustomContinuum::SetClockwise(bool Clockwise) {
  FClockwisePredefined = true;
  FClockwiseTag = Clockwise ? -1 : 1;
}

int32_t TCustomContinuum::ClockwiseTag() {
  if (FModified) Refresh();
  if (FClockwisePredefined || FClockwiseTag != 0) return FClockwiseTag;
  // The closing vertex repeats the first and is left out, so a closed triangle with four vertices
  // is judged by three points. Only vertices enter the polygon, not the bulge of curved segments.
  const int32_t n = FClosed ? Count() - 1 : Count();
  if (n >= 3) {
    TWorkVector x(n), y(n);
    for (int32_t i = 1; i <= n; ++i) {
      x(i) = GetCurve(i - 1)->FX;
      y(i) = GetCurve(i - 1)->FY;
    }
    FClockwiseTag = PolygonOrientation(n, x.v, y.v);
  } else if (IsFullCircle()) {
    FClockwiseTag = static_cast<const TCircle*>(GetCurve(1))->ClockArrow ? -1 : 1;
  } else {
    return 0;  // not cached
  }
  return FClockwiseTag;
}

bool TCustomContinuum::IsClockwise() { return ClockwiseTag() < 0; }

// ---- projection ----

void TCustomContinuum::SegmentNormal(TCurve* Seg, double T, double& NX, double& NY) {
  double dx = 0, dy = 0;
  Seg->GetDerivation(1, T, dx, dy);
  NX = dy;
  NY = -dx;
  if (IsClockwise()) {
    NX = -NX;
    NY = -NY;
  }
  Normalise2(NX, NY);
}

bool TCustomContinuum::SegmentUnitTangent(int32_t I, bool AtEnd, double& TX, double& TY) {
  TX = TY = 0;
  // An index without a segment just yields false, so ProjectPoint can ask for both neighbours of
  // an end vertex of an open contour.
  if (I < 1 || I >= Count()) return false;
  TCurve* s = GetCurve(I);
  if (!s->GetDerivation(1, AtEnd ? s->s2 : s->s1, TX, TY)) return false;
  return Normalise2(TX, TY) > 0;
}

// Tries the foot point on each segment first, then the vertices, which win only when strictly
// nearer. When nothing is found, the outputs keep their previous values.
bool TCustomContinuum::ProjectPoint(double& X, double& Y, double PX, double PY, double& NX,
                                    double& NY, double* Param) {
  if (FModified) Refresh();
  const int32_t n = Count();
  double best = 1e300;
  bool found = false;
  // the segments
  double R = 0;
  for (int32_t i = 1; i < n; ++i) {
    TCurve* s = GetCurve(i);
    double x, y, t;
    if (s->ProjectPoint(x, y, t, PX, PY)) {
      const double d = std::hypot(x - PX, y - PY);
      if (d < best) {
        best = d;
        X = x;
        Y = y;
        SegmentNormal(s, t, NX, NY);
        if (Param) *Param = t - s->s1 + R;
        found = true;
      }
    }
    // R is the contour parameter at which the next segment starts; it must grow even when this
    // segment had no foot point, or later Param values would be too small.
    R += s->s2 - s->s1;
  }
  // the vertices
  const bool full = IsFullCircle();
  const bool cw = IsClockwise();
  for (int32_t i = 0; i < n; ++i) {
    if (i == 0 && (full || !(FClosed || IsLine(GetCurve(0)) || (n > 1 && IsLine(GetCurve(1))))))
      continue;
    const TCurve* v = GetCurve(i);
    const double d = std::hypot(v->FX - PX, v->FY - PY);
    if (!(d < best)) continue;
    best = d;
    X = v->FX;
    Y = v->FY;
    // the tangents that meet here (across the closing vertex when closed)
    double tx = 0, ty = 0, ax, ay;
    int32_t in = i, out = i + 1;
    if (FClosed && (i == 0 || i == n - 1)) {
      in = n - 1;
      out = 1;
    }
    if (SegmentUnitTangent(in, true, ax, ay)) tx += ax, ty += ay;
    if (SegmentUnitTangent(out, false, ax, ay)) tx += ax, ty += ay;
    // For a counterclockwise corner with tangents (1, 0) and (0, 1) the sum (1, 1) gives the
    // outward direction (1, -1).
    double ox = ty, oy = -tx;  // the averaged outward normal
    if (cw) ox = -ox, oy = -oy;
    NX = PX - v->FX;
    NY = PY - v->FY;
    // The normal follows the line from the vertex to the point, flipped if it runs against the
    // averaged outward direction. A point exactly on the vertex has no such line and takes the
    // average itself.
    if (Normalise2(NX, NY) == 0) {
      NX = ox;
      NY = oy;
      Normalise2(NX, NY);
    } else if (NX * ox + NY * oy < 0) {
      NX = -NX;
      NY = -NY;
    }
    if (Param) *Param = v->FPath;
    found = true;
  }
  return found;
}

bool TCustomContinuum::ProjectPoint_(double PX, double PY) {
  if (FModified) Refresh();
  for (int32_t i = 1; i < Count(); ++i) {
    double x, y, t;
    GetCurve(i)->ProjectPoint(x, y, t, PX, PY);
  }
  return false;
}

}  // namespace qw

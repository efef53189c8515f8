// Frames, directions and points built from clicks in a 3D view: each click
// that picks a body, a point or an image vertex is one step; the last step
// computes the result and hands it to the editor's receiver once.
#include <cmath>
#include <utility>

#include "foundation/messages.h"
#include "graphics/graphic_object.h"
#include "graphics/views/animation_window.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"

namespace qw {

using namespace v3;

namespace {

double Len(const TVector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
double DotV(const TVector3& a, const TVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// v / |v|; a zero vector stays zero
TVector3 Unit(const TVector3& v) {
  const double l = Len(v);
  return l > 0 ? Scaled(v, 1.0 / l) : v;
}
// The matrix is filled row by row, so each argument ends up as a column, that is, as one axis of
// the frame.
TMatrix3 Columns(const TVector3& a, const TVector3& b, const TVector3& c) {
  return TMatrix3{{a.x, b.x, c.x, a.y, b.y, c.y, a.z, b.z, c.z}};
}
// Row and SetRow let the building processes keep clicked points in the grid's Orientation between
// clicks; until the result is computed, that matrix is not a rotation.
TVector3 Row(const TMatrix3& m, int i) { return {m(i, 1), m(i, 2), m(i, 3)}; }
void SetRow(TMatrix3& m, int i, const TVector3& v) {
  m(i, 1) = v.x;
  m(i, 2) = v.y;
  m(i, 3) = v.z;
}
// Null is rejected, so an intermediate step ignores a click into empty space.
bool Acceptable(TBasicElement* p) {
  return p && (dynamic_cast<TBody*>(p) || dynamic_cast<TQW3DPoint*>(p) || p == &SinglePoint());
}

// the hints of the steps
constexpr int32_t kHintDone = 1167;

}  // namespace

// H and N of a click: a point element gives its own point, a vertex marker
// its vertex; false when a vertex marker has no image behind it
static bool ClickPoint(TBasicElement* p, const TVector3& aPoint, TVector3& H) {
  H = aPoint;
  if (auto* q = dynamic_cast<TQW3DPoint*>(p)) H = q->NumericValue;
  if (p && p == &SinglePoint()) {
    if (!SinglePoint().GO) return false;
    H = SinglePoint().GO->GetVertex(SinglePoint().Index);
  }
  return true;
}

// Runs one step of building a frame in SCGrid. MouseOperationCount is the step and advances only
// when a click is usable; a rejected click leaves the state alone, and the user can simply click
// again. The hint shown after a step describes the next one.
void TAnimationWindow::SCBuildingProcess(TBasicElement* p, const TVector3& aPoint, const TVector3& aNormal) {
  if (fMouseOperation < moSCByNormalAndPoint || fMouseOperation > moSCBy4Point) return;
  TVector3 H, N = aNormal;
  if (!ClickPoint(p, aPoint, H)) return;
  TGrid& g = *SCGrid;
  const bool accepted = Acceptable(p);
  auto deliver = [&] {
    SendInfo(GetResText(kHintDone));
    // The receiver gets a pointer to the shared SCGrid, not a frame of its own, and is then
    // cleared, so later clicks deliver nothing.
    if (auto f = std::move(fOnGetSC)) f(&g);
    fOnGetSC = nullptr;
  };
  const int32_t step = MouseOperationCount;
  switch (fMouseOperation) {
    case moSCByNormalAndPoint:
      if (step < 0) {
        SendInfo(GetResText(1172));
      } else if (step == 0) {
        // A vertex marker may come without a usable normal, and this operation cannot start
        // without one.
        if (!accepted || (p == &SinglePoint() && Len(N) <= 0.01)) break;
        g.Point = H;
        g.Normal = Unit(N);
        if (ReverseNormal) g.Normal = Scaled(g.Normal, -1);
        MouseOperationCount = 1;
        SendInfo(GetResText(1173));
      } else if (p) {
        // The clicked point only fixes where x points. With normal (0, 0, 1) and an offset of (2,
        // 0, 3), y becomes (0, 1, 0) and x = y cross normal = (1, 0, 0). A point on the normal's
        // own line gives a zero product and is refused.
        TVector3 y = Cross(g.Normal, Sub(H, g.Point));
        if (Len(y) <= 1e-5) break;
        y = Unit(y);
        g.Orientation = Columns(Cross(y, g.Normal), y, g.Normal);
        deliver();
      }
      break;
    case moSCBy3Point:
      if (step < 0) {
        SendInfo(GetResText(1178));
      } else if (step == 0) {
        if (!accepted) break;
        g.Point = H;
        g.Normal = Unit(N);
        MouseOperationCount = 1;
        SendInfo(GetResText(1173));
      } else if (step == 1) {
        if (!accepted) break;
        const TVector3 x = Unit(Sub(H, g.Point));
        if (Len(x) == 0) break;
        // Between the second and third click, g.Normal holds the x axis rather than a normal.
        g.Normal = x;
        MouseOperationCount = 2;
        SendInfo(GetResText(1179));
      } else if (p) {
        // The third point fixes the plane: z is perpendicular to x and to the offset, and y = z
        // cross x completes a right-handed frame. A point on the x line is refused.
        TVector3 z = Cross(g.Normal, Sub(H, g.Point));
        if (Len(z) <= 1e-6) break;
        z = Unit(z);
        g.Orientation = Columns(g.Normal, Cross(z, g.Normal), z);
        deliver();
      }
      break;
    case moSCBy4Point:
      if (step < 0) {
        SendInfo(GetResText(1174));
      } else if (step == 0) {
        if (!accepted) break;
        g.Point = H;
        MouseOperationCount = 1;
        SendInfo(GetResText(1175));
      } else if (step == 1) {
        if (!accepted) break;
        const TVector3 x = Unit(Sub(H, g.Point));
        if (Len(x) == 0) break;
        g.Normal = x;
        // The first two points are parked in rows 1 and 2, because the third click overwrites
        // g.Point.
        SetRow(g.Orientation, 1, g.Point);
        SetRow(g.Orientation, 2, H);
        MouseOperationCount = 2;
        SendInfo(GetResText(1176));
      } else if (step == 2) {
        if (!accepted) break;
        g.Point = H;
        MouseOperationCount = 3;
        SendInfo(GetResText(1177));
      } else if (p) {
        // Points 1 and 2 give the x axis, and the line from point 3 to point 4 fixes the plane.
        // The origin is the middle of the first pair: (0, 0, 0) and (4, 0, 0) give (2, 0, 0).
        const TVector3 p1 = Row(g.Orientation, 1), p2 = Row(g.Orientation, 2);
        const TVector3 a = Unit(Sub(p2, p1));
        TVector3 c = Cross(a, Sub(H, g.Point));
        if (Len(c) <= 1e-6) break;
        c = Unit(c);
        g.Point = Scaled(Add(p1, p2), 0.5);
        g.Orientation = Columns(a, Cross(c, a), c);
        deliver();
      }
      break;
    default: break;
  }
  // The opening call with count -1 has only shown its hint; from now on clicks count as step 0.
  if (MouseOperationCount < 0) MouseOperationCount = 0;
}

// The counterpart of SCBuildingProcess for directions and points, with the same step counting. The
// result goes to FOnGetNormal as a normal, a point and the element of the last click; operations
// that yield only a point pass along whatever g.Normal holds.
void TAnimationWindow::NormalBuildingProcess(TBasicElement* p, const TVector3& aPoint, const TVector3& aNormal) {
  if (fMouseOperation < moGetSC || fMouseOperation > moVectorByCircleCenter) return;
  TVector3 H, N = aNormal;
  if (!ClickPoint(p, aPoint, H)) return;
  TGrid& g = *SCGrid;
  const bool accepted = Acceptable(p);
  auto deliver = [&](const TVector3& normal, const TVector3& point) {
    SendInfo(GetResText(kHintDone));
    if (auto f = std::move(FOnGetNormal)) f(normal, point, p);
    FOnGetNormal = nullptr;
  };
  const int32_t step = MouseOperationCount;
  switch (fMouseOperation) {
    case moGetSC:
    case moSinglePoint:
      if (step < 0)
        SendInfo(GetResText(1166));
      else if (accepted)
        deliver(g.Normal, H);
      break;
    case moVectorByNormal:
      if (step < 0)
        SendInfo(GetResText(1166));
      else if (accepted && !(p == &SinglePoint() && Len(N) <= 0.01))
        deliver(Unit(N), H);
      break;
    case moVectorBy2Points:
      if (step < 0) {
        SendInfo(GetResText(1168));
      } else if (step == 0) {
        if (!accepted) break;
        g.Point = H;
        MouseOperationCount = 1;
        SendInfo(GetResText(1169));
      } else if (accepted) {
        // Two clicks on the same point give a zero vector, which is refused; the first point is
        // kept.
        const TVector3 n = Unit(Sub(H, g.Point));
        if (Len(n) == 0) break;
        g.Normal = n;
        deliver(g.Normal, g.Point);
      }
      break;
    case moPointBy2Points:
      if (step < 0) {
        SendInfo(GetResText(1170));
      } else if (step == 0) {
        if (!accepted) break;
        g.Point = H;
        MouseOperationCount = 1;
        SendInfo(GetResText(1171));
      } else if (accepted) {
        // The result is the midpoint, so two identical points are acceptable here.
        g.Point = Scaled(Add(g.Point, H), 0.5);
        deliver(g.Normal, g.Point);
      }
      break;
    case moPointByCircleCenter:
    case moVectorByCircleCenter: {
      if (step < 0) {
        SendInfo(GetResText(1190));
        break;
      }
      if (!accepted) break;
      const TVector3 p1 = Row(g.Orientation, 1), p2 = Row(g.Orientation, 2);
      if (step == 0) {
        SetRow(g.Orientation, 1, H);
        MouseOperationCount = 1;
        SendInfo(GetResText(1191));
      } else if (step == 1) {
        // Coinciding points would leave the circle undetermined, so the click is ignored and the
        // step repeated.
        if (Len(Sub(H, p1)) <= 1e-5) break;
        SetRow(g.Orientation, 2, H);
        MouseOperationCount = 2;
        SendInfo(GetResText(1192));
      } else {
        if (Len(Sub(H, p1)) <= 1e-5 || Len(Sub(H, p2)) <= 1e-5) break;
        SetRow(g.Orientation, 3, H);
        // the centre: where the perpendicular bisectors of P1P2 and P2P3 meet
        const TVector3 a = Sub(p2, p1), b = Sub(H, p2);
        TVector3 n = Cross(a, b);
        // The quotient is the sine of the angle between the two chords; near zero the points lie
        // on one line and no circle exists. This also keeps 1 - c * c below away from zero.
        if (Len(n) / Len(a) / Len(b) <= 1e-5) break;
        n = Unit(n);
        // Both directions lie in the circle's plane, each perpendicular to its chord, so they run
        // along the bisectors.
        const TVector3 u = Unit(Cross(a, n)), w = Unit(Cross(b, n));
        const TVector3 m1 = Scaled(Add(p1, p2), 0.5), m2 = Scaled(Add(p2, H), 0.5);
        const double t1 = DotV(Sub(m2, m1), u), t2 = DotV(Sub(m1, m2), w), c = DotV(u, w);
        // Solves m1 + s * u = m2 + r * w for s. For (1, 0, 0), (0, 1, 0) and (-1, 0, 0), c is 0
        // and t1 is -0.707, so s = -0.707 leads from (0.5, 0.5, 0) to the centre (0, 0, 0).
        const double s = (t2 * c + t1) / (1 - c * c);
        deliver(n, Add(m1, Scaled(u, s)));
      }
      break;
    }
    default: break;
  }
  if (MouseOperationCount < 0) MouseOperationCount = 0;
}

}  // namespace qw

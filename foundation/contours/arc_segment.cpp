// Circular arcs of a contour: evaluation, y(x), projection, and the
// construction of a run of arcs from its neighbouring lines.
#include <cmath>
#include <numbers>

#include "foundation/contours/contour.h"
#include "foundation/contours/contour_util.h"
#include "foundation/contours/curve_segment.h"
#include "foundation/plane_geometry.h"
#include "foundation/small_numerics.h"

namespace qw {

using contour_detail::IsLine;

namespace {

constexpr long double kPi = std::numbers::pi_v<long double>;
constexpr long double kTwoPi = 2 * kPi;

// writes a coordinate of a moved vertex unless it is an expression
void MoveVertex(TCurve* V, long double X, long double Y) {
  if (!V->SymbolicXValue) V->SetX(static_cast<double>(X));
  if (!V->SymbolicYValue) V->SetY(static_cast<double>(Y));
}

// two consecutive arcs through three points: one centre, one sense
void ThreePointArcs(TCircle* A, TCircle* B) {
  const TCurve* p0 = A->P1();
  const long double d1x = A->FX - p0->FX, d1y = A->FY - p0->FY;
  const long double d2x = B->FX - A->FX, d2y = B->FY - A->FY;
  TLineEquation2D bis1, bis2;
  long double cx = 0, cy = 0;
  const bool ok = LineFromPointDir(bis1, -d1y, d1x, (p0->FX + A->FX) / 2, (p0->FY + A->FY) / 2) &&
                  LineFromPointDir(bis2, -d2y, d2x, (A->FX + B->FX) / 2, (A->FY + B->FY) / 2) &&
                  LineIntersection(cx, cy, bis1, bis2);
  if (!ok) {  // collinear points
    A->MakeDegenerate();
    B->MakeDegenerate();
    return;
  }
  // the cross product of the bisector directions
  const bool cw = (-d1y) * d2x - d1x * (-d2y) < 0;
  A->ClockArrow = B->ClockArrow = cw;
  A->CompleteArc(cx, cy);
  B->CompleteArc(cx, cy);
}

}  // namespace

void TCircle::StartInit() {
  TCurve::StartInit();
  Rad = 0;
}

long double TCircle::NormalizeAngle(long double Theta) const {
  if (ClockArrow) {
    if (Theta > phi1) Theta -= kTwoPi;
  } else if (Theta < phi1) {
    Theta += kTwoPi;
  }
  return Theta;
}

void TCircle::MakeDegenerate() {
  Rad = 0;
  const TCurve* p = P1();
  const double chord = std::hypot(FX - p->FX, FY - p->FY);
  phi1 = phi2 = 0;
  s1 = 0;
  s2 = chord;
  LocalLength = chord;
  SStart = 0;
  SEnd = chord;
}

void TCircle::CompleteArc(long double Cx, long double Cy) {
  const TCurve* p = P1();
  xc = Cx;
  yc = Cy;
  Rad = std::hypot(static_cast<long double>(p->FX) - Cx, static_cast<long double>(p->FY) - Cy);
  if (!(Rad > 0) || !std::isfinite(Rad)) {
    MakeDegenerate();
    return;
  }
  phi1 = std::atan2(p->FY - Cy, p->FX - Cx);
  phi2 = NormalizeAngle(std::atan2(FY - Cy, FX - Cx));
  s1 = 0;
  s2 = static_cast<double>(std::fabs(phi1 - phi2) * Rad);
  LocalLength = s2;
  SStart = 0;
  SEnd = s2;
}

void TCircle::BuildWithTangent(long double Tx, long double Ty, bool AtStart) {
  const TCurve* p = P1();
  const long double ex = AtStart ? p->FX : FX, ey = AtStart ? p->FY : FY;
  // the normal to the tangent through its point meets the chord's bisector
  TLineEquation2D normal, bis;
  long double cx = 0, cy = 0;
  const long double dx = FX - p->FX, dy = FY - p->FY;
  const bool ok = LineFromPointDir(normal, -Ty, Tx, ex, ey) &&
                  LineFromPointDir(bis, -dy, dx, (p->FX + FX) / 2.0L, (p->FY + FY) / 2.0L) &&
                  LineIntersection(cx, cy, normal, bis);
  if (!ok) {
    MakeDegenerate();
    return;
  }
  ClockArrow = Tx * (cy - ey) - Ty * (cx - ex) < 0;
  CompleteArc(cx, cy);
}

void TCircle::EndTangent(bool AtEnd, long double& Tx, long double& Ty) const {
  const TCurve* p = P1();
  if (Rad == 0) {  // the chord
    Tx = FX - p->FX;
    Ty = FY - p->FY;
    return;
  }
  const long double rx = (AtEnd ? FX : p->FX) - xc, ry = (AtEnd ? FY : p->FY) - yc;
  // the radius turned by a quarter in the arc's sense
  Tx = -Sense() * ry;
  Ty = Sense() * rx;
}

void TCircle::FullCircle() {
  const TCurve* p = P1();
  xc = p->FX;
  yc = p->FY;
  phi1 = 0;
  phi2 = kTwoPi;
  ClockArrow = false;
  Rad = std::hypot(static_cast<long double>(FX) - p->FX, static_cast<long double>(FY) - p->FY);
  if (Rad == 0) {
    MakeDegenerate();
  } else {
    s1 = 0;
    s2 = static_cast<double>(kTwoPi * Rad);
    LocalLength = s2;
    SStart = 0;
    SEnd = s2;
  }
  if (FContinuum) FContinuum->SetClosed(true);
}

void TCircle::ArcFillet(TCurve* LineBefore, TCurve* LineAfter) {
  const TCurve* pa = P1();
  const TCurve* l0 = LineBefore->P1();
  const long double d1x = LineBefore->FX - l0->FX, d1y = LineBefore->FY - l0->FY;
  const long double d2x = LineAfter->FX - FX, d2y = LineAfter->FY - FY;
  const long double len1 = std::hypot(d1x, d1y), len2 = std::hypot(d2x, d2y);
  if (len1 == 0 || len2 == 0) {
    BuildWithTangent(d1x, d1y, true);
    return;
  }
  const long double u1x = d1x / len1, u1y = d1y / len1, u2x = d2x / len2, u2y = d2y / len2;
  TLineEquation2D first, second;
  LineFromPointDir(first, u1x, u1y, pa->FX, pa->FY);
  LineFromPointDir(second, u2x, u2y, FX, FY);
  long double qx = 0, qy = 0, cx = 0, cy = 0;
  if (!LineIntersection(qx, qy, first, second)) {
    // parallel lines: a half circle onto the foot of the normal from P1
    const long double t = (pa->FX - FX) * u2x + (pa->FY - FY) * u2y;
    MoveVertex(this, FX + t * u2x, FY + t * u2y);
    cx = (pa->FX + static_cast<long double>(FX)) / 2;
    cy = (pa->FY + static_cast<long double>(FY)) / 2;
  } else {
    // the centre lies at equal signed distances from both lines (on the
    // bisector along u1 - u2) and on the normal to the first line at P1
    TLineEquation2D bis, normal;
    const bool ok = LineFromPointDir(bis, u1x - u2x, u1y - u2y, qx, qy) &&
                    LineFromPointDir(normal, -u1y, u1x, pa->FX, pa->FY) &&
                    LineIntersection(cx, cy, bis, normal);
    if (!ok) {
      BuildWithTangent(d1x, d1y, true);
      return;
    }
    // the end vertex goes to the foot of the normal from the centre
    const long double t = (cx - FX) * u2x + (cy - FY) * u2y;
    MoveVertex(this, FX + t * u2x, FY + t * u2y);
  }
  ClockArrow = u1x * (cy - pa->FY) - u1y * (cx - pa->FX) < 0;
  CompleteArc(cx, cy);
}

void TCircle::FitEndToLine(TCurve* LineAfter) {
  if (Rad == 0) return;
  const long double R = Rad;
  const long double dx = LineAfter->FX - xc, dy = LineAfter->FY - yc;
  const long double d = std::hypot(dx, dy);
  if (d <= R) {
    // the line's far end lies inside the circle: the line collapses
    MoveVertex(LineAfter, FX, FY);
    return;
  }
  // the two points where a tangent from E touches the circle; the arc must
  // run towards E at its end
  const long double s = std::sqrt(d * d - R * R);
  const long double theta[2] = {2 * std::atan2(R - dx, dy + s), 2 * std::atan2(R - dx, dy - s)};
  long double th = theta[1];
  {
    const long double tx = std::cos(theta[0]), ty = std::sin(theta[0]);
    if (Sense() * (tx * dy - ty * dx) > 0) th = theta[0];
  }
  MoveVertex(this, xc + R * std::cos(th), yc + R * std::sin(th));
  phi2 = NormalizeAngle(std::atan2(FY - yc, FX - xc));
  s1 = 0;
  s2 = static_cast<double>(std::fabs(phi1 - phi2) * R);
  LocalLength = s2;
}

void TCircle::Recalculate() {
  TCustomContinuum* c = FContinuum;
  if (!IsSegment()) {
    NeedRefresh = false;
    return;
  }
  const int32_t n = c->Count();
  // the run: consecutive arcs joined at smooth vertices
  int32_t first = Index, last = Index;
  FindRun(first, last);
  auto arc = [c](int32_t i) { return static_cast<TCircle*>(c->GetCurve(i)); };
  for (int32_t i = first; i <= last; ++i) arc(i)->NeedRefresh = false;

  // known tangents: smooth joints with lines
  TCurve* before = c->GetCurve(first - 1);
  TCurve* lineBefore = first >= 2 && IsLine(before) && before->FSmooth ? before : nullptr;
  TCurve* lineAfter = last + 1 <= n - 1 && IsLine(c->GetCurve(last + 1)) && arc(last)->FSmooth
                          ? c->GetCurve(last + 1)
                          : nullptr;

  if (n == 2) {
    FullCircle();
  } else if (first == last && lineBefore && lineAfter) {
    ArcFillet(lineBefore, lineAfter);
  } else if (lineBefore) {
    // forward from the start tangent
    const TCurve* l0 = lineBefore->P1();
    arc(first)->BuildWithTangent(lineBefore->FX - l0->FX, lineBefore->FY - l0->FY, true);
    for (int32_t i = first + 1; i <= last; ++i) {
      long double tx, ty;
      arc(i - 1)->EndTangent(true, tx, ty);
      arc(i)->BuildWithTangent(tx, ty, true);
    }
    if (lineAfter) arc(last)->FitEndToLine(lineAfter);
  } else if (lineAfter) {
    // backward from the end tangent
    arc(last)->BuildWithTangent(lineAfter->FX - arc(last)->FX, lineAfter->FY - arc(last)->FY,
                                false);
    for (int32_t i = last - 1; i >= first; --i) {
      long double tx, ty;
      arc(i + 1)->EndTangent(false, tx, ty);
      arc(i)->BuildWithTangent(tx, ty, false);
    }
  } else if (last > first) {
    ThreePointArcs(arc(first), arc(first + 1));
    for (int32_t i = first + 2; i <= last; ++i) {
      long double tx, ty;
      arc(i - 1)->EndTangent(true, tx, ty);
      arc(i)->BuildWithTangent(tx, ty, true);
    }
  } else {
    // the chord as tangent: the straight chord
    MakeDegenerate();
  }

  for (int32_t i = first; i <= last; ++i) {
    TCircle* a = arc(i);
    const TCurve* prev = a->PrevVertex();
    a->SStart = prev ? prev->SEnd : 0;
    a->LocalLength = a->s2 - a->s1;
    a->SEnd = a->SStart + a->LocalLength;
  }
}

bool TCircle::GetDerivation(int32_t Order, double T, double& DX, double& DY) {
  DX = DY = 0;
  if (!IsSegment() || Order < 0) return false;
  EnsureFresh();
  if (Rad == 0) {
    ChordDerivation(Order, T, DX, DY);
    return true;
  }
  const long double R = Rad, sg = Sense();
  const long double phi = phi1 + sg * (T - s1) / R;
  const long double c = std::cos(phi), s = std::sin(phi);
  const long double d = PowerEx(R, 4.0L * (Order / 4));
  long double x = 0, y = 0;
  switch (Order % 4) {
    case 0:
      x = R * c / d;
      y = R * s / d;
      if (Order == 0) {
        x += xc;
        y += yc;
      }
      break;
    case 1:
      x = -sg * s / d;
      y = sg * c / d;
      break;
    case 2:
      x = -c / R / d;
      y = -s / R / d;
      break;
    default:
      x = sg * s / (R * R) / d;
      y = -sg * c / (R * R) / d;
      break;
  }
  DX = static_cast<double>(x);
  DY = static_cast<double>(y);
  return true;
}

double TCircle::ValueAt(int32_t Order, double& Param, double X) {
  EnsureFresh();
  Param = (s2 - s1) / 2;
  if (Rad == 0) {  // the chord
    const TCurve* p = P1();
    if (p->FX == FX) return Order == 0 ? (p->FY + FY) / 2 : 0;
    const double k = (FY - p->FY) / (FX - p->FX);
    if (Order == 0) return p->FY + (X - p->FX) * k;
    return Order == 1 ? k : 0;
  }
  const long double u = X - xc;
  const long double q = Rad * Rad - u * u;
  if (q < 0) return 0;
  // counter-clockwise arcs are the lower half
  long double w = std::sqrt(q);
  if (!ClockArrow) w = -w;
  switch (Order) {
    case 0:
      return static_cast<double>(yc + w);
    case 1:
      return w == 0 ? 0 : static_cast<double>(-u / w);
    case 2:
      return w == 0 ? 0 : static_cast<double>(-(w + u * u / w) / (w * w));
    default:
      return 0;
  }
}

bool TCircle::ProjectPoint(double& X, double& Y, double& Param, double PX, double PY) {
  if (!IsSegment()) return false;
  EnsureFresh();
  if (Rad == 0) return ChordProjectPoint(X, Y, Param, PX, PY);
  long double ux = PX - xc, uy = PY - yc;
  const long double len = std::hypot(ux, uy);
  long double th = 0;
  if (FContinuum->IsFullCircle()) {
    // every point projects radially
    if (len == 0) {
      ux = std::cos(phi1);
      uy = std::sin(phi1);
    } else {
      ux /= len;
      uy /= len;
    }
    th = NormalizeAngle(std::atan2(uy, ux));
  } else {
    if (len == 0) return false;
    ux /= len;
    uy /= len;
    th = NormalizeAngle(std::atan2(uy, ux));
    if (!IsBetween(static_cast<double>(th), static_cast<double>(phi1), static_cast<double>(phi2))) {
      // the opposite direction
      ux = -ux;
      uy = -uy;
      th = NormalizeAngle(std::atan2(uy, ux));
      if (!IsBetween(static_cast<double>(th), static_cast<double>(phi1), static_cast<double>(phi2)))
        return false;
    }
  }
  X = static_cast<double>(xc + Rad * ux);
  Y = static_cast<double>(yc + Rad * uy);
  Param = static_cast<double>(s1 + Rad * std::fabs(th - phi1));
  return true;
}

int32_t TCircle::PointCount(double Scale) {
  EnsureFresh();
  const long double v = std::fabs(phi1 - phi2) * Rad * Scale / kTwoPi;
  if (!(v >= 5)) return 5;  // NaN too
  if (v >= 1000) return 1000;
  return static_cast<int32_t>(std::nearbyint(v));
}

void TCircle::PointMoved(TCurve* Point, double OldX, double OldY) {
  TCurve::PointMoved(Point, OldX, OldY);
  // the centre of a full circle carries its rim point along
  if (FContinuum && FContinuum->Count() == 2 && Index == 1 && Point == FContinuum->GetCurve(0)) {
    SetX(FX + (Point->FX - OldX));
    SetY(FY + (Point->FY - OldY));
  }
}

void TCircle::SectionParams(double& A, double& Mx, double& My, double& Ixx, double& Iyy,
                            double& Ixy) {
  EnsureFresh();
  if (!IsSegment() || Rad == 0) {
    TCurve::SectionParams(A, Mx, My, Ixx, Iyy, Ixy);
    return;
  }
  // along the arc itself, in intervals of at most pi/8
  const long double turn = std::fabs(phi2 - phi1);
  // a turn that is not finite takes the most intervals
  const int32_t intervals =
      turn < 64 * (kPi / 8) ? std::max<int32_t>(1, static_cast<int32_t>(std::ceil(turn / (kPi / 8)))) : 64;
  CurveSectionParams(intervals, A, Mx, My, Ixx, Iyy, Ixy);
}

}  // namespace qw

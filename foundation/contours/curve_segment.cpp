/*
 * Implements the vertices of a contour, where a vertex also stands for the segment that ends at it
 * and its class gives that segment's shape. Edits go through setters that notify the owning
 * contour, and evaluation first calls EnsureFresh so that a modified contour is refreshed before
 * parameters are read. The base class works out length, projection, inversion, drawing and section
 * integrals numerically from GetDerivation, which the shapes override; the straight line has
 * closed formulas. A line continues the parameter and path length of the preceding vertex, so
 * recalculation has to run in vertex order.
 */
#include "foundation/contours/curve_segment.h"

#include <charconv>
#include <cmath>

#include "foundation/contours/contour.h"
#include "foundation/contours/spline_segments.h"
#include "foundation/messages.h"
#include "foundation/plane_geometry.h"
#include "foundation/roots.h"
#include "foundation/text_utils.h"

namespace qw {

// ---- class table ----

namespace {

// Each instantiation owns one static record, so its address identifies the class and comparing
// RCurve pointers is enough. The three lambdas create a vertex from numbers, from texts or as a
// copy of any other vertex, also one of another class.
template <class C>
const TCurveClass* MakeClass(const char* Name, const char* Letter) {
  static const TCurveClass cls{
      Name, Letter,
      [](double X, double Y) -> std::unique_ptr<TCurve> { return std::make_unique<C>(X, Y); },
      [](const std::string& XText, const std::string& YText) -> std::unique_ptr<TCurve> {
        return std::make_unique<C>(XText, YText);
      },
      [](const TCurve& Source) -> std::unique_ptr<TCurve> {
        return std::make_unique<C>(TCurveCopy{}, Source);
      }};
  return &cls;
}

}  // namespace

RCurve TCurve::ClassRef() { return MakeClass<TCurve>("TCurve", ""); }
RCurve TLine::ClassRef() { return MakeClass<TLine>("TLine", "L"); }
RCurve TCircle::ClassRef() { return MakeClass<TCircle>("TCircle", "C"); }
RCurve TSpline1::ClassRef() { return MakeClass<TSpline1>("TSpline1", "S"); }
RCurve TSpline2::ClassRef() { return MakeClass<TSpline2>("TSpline2", "S2"); }
RCurve TBSpline::ClassRef() { return MakeClass<TBSpline>("TBSpline", "B"); }

// The position in this table is the type index that CurveClassIndex returns. The base class TCurve
// is left out, so its index is -1 and ChangeType refuses it.
const std::array<RCurve, 5>& CurveClasses() {
  static const std::array<RCurve, 5> table{TLine::ClassRef(), TSpline2::ClassRef(),
                                           TBSpline::ClassRef(), TCircle::ClassRef(),
                                           TSpline1::ClassRef()};
  return table;
}

std::vector<std::string> CurveTypeNames() {
  std::vector<std::string> names;
  for (int32_t i = 0; i < 5; ++i) names.push_back(GetResText(529 + i));
  return names;
}

int32_t CurveClassIndex(RCurve Class) {
  const auto& t = CurveClasses();
  for (size_t i = 0; i < t.size(); ++i)
    if (t[i] == Class) return static_cast<int32_t>(i);
  return -1;
}

std::string CurveCoordText(double Value) {
  char buf[64];
  // Eight significant digits, with an exponent for large values: 1234567.891 becomes 1234567.9 and
  // 123456789 becomes 1.2345679e+08.
  auto r = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::general, 8);
  return std::string(buf, r.ptr);
}

// ---- TCurve ----

TCurve::TCurve(double X, double Y) {
  SymbolicXValue = SymbolicYValue = false;
  FX = X;
  FY = Y;
  if (!FromString) {
    // the stored value is the value of its 8-digit text
    SetSymbolicX(CurveCoordText(X));
    SetSymbolicY(CurveCoordText(Y));
  }
  InitVertex();
}

TCurve::TCurve(const std::string& XText, const std::string& YText) {
  FromString = true;
  SetSymbolicX(XText);
  SetSymbolicY(YText);
  FromString = false;
  InitVertex();
}

TCurve::TCurve(TCurveCopy, const TCurve& Source) {
  FX = Source.FX;
  FY = Source.FY;
  FSymbolicX = Source.FSymbolicX;
  FSymbolicY = Source.FSymbolicY;
  SymbolicXValue = Source.SymbolicXValue;
  SymbolicYValue = Source.SymbolicYValue;
  FSmooth = Source.FSmooth;
  FSelected = Source.FSelected;
  Marked = Source.Marked;
  Tag = Source.Tag;
  // A copy belongs to no contour, and the segment parameters are not taken over; they come from a
  // recalculation once it has been inserted.
  FContinuum = nullptr;
  Index = -1;
}

TCurve::~TCurve() {
  // the contour's notification clears FContinuum; ownership is not handed on
  if (FContinuum) (void)FContinuum->Extract(this).release();
}

void TCurve::InitVertex() {
  FContinuum = nullptr;
  FSmooth = true;
  FSelected = false;
  Index = -1;
  FPath = 0;
  Marked = -1;
  Tag = 1;
  FromString = false;
}

void TCurve::StartInit() { InitVertex(); }

void TCurve::EnsureFresh() const {
  // Recalculation itself evaluates segments, so the Refreshing test keeps a refresh from starting
  // another one.
  if (FContinuum && FContinuum->FModified && !FContinuum->Refreshing()) FContinuum->Refresh();
}

void TCurve::Changed(int32_t What) {
  if (FContinuum) FContinuum->Changed(What, this);
}

TCurve* TCurve::PrevVertex() const {
  if (!FContinuum || Index < 1 || Index >= FContinuum->Count()) return nullptr;
  return FContinuum->GetCurve(Index - 1);
}

TCurve* TCurve::NextVertex() const {
  if (!FContinuum || Index < 0 || Index + 1 >= FContinuum->Count()) return nullptr;
  return FContinuum->GetCurve(Index + 1);
}

// Start point of the segment. The first or a detached vertex returns itself, so chord formulas see
// a zero-length chord instead of a null pointer.
TCurve* TCurve::P1() const {
  TCurve* p = PrevVertex();
  return p ? p : const_cast<TCurve*>(this);
}

bool TCurve::IsSegment() const { return FContinuum && Index >= 1 && Index < FContinuum->Count(); }

// Finds the neighbouring segments of the same class joined smoothly to this one. If segments 2 to
// 4 are splines after a line and vertex 3 is a corner, segment 2 yields the run 2 to 3.
void TCurve::FindRun(int32_t& First, int32_t& Last) const {
  First = Last = Index;
  if (!IsSegment()) return;
  const TCustomContinuum* c = FContinuum;
  const RCurve cls = ClassType();
  const int32_t n = c->Count();
  // The joint before segment First is vertex First - 1, while the joint after segment Last is
  // vertex Last; that is why the two loops test different vertices.
  while (First - 1 >= 1 && c->GetCurve(First - 1)->ClassType() == cls &&
         c->GetCurve(First - 1)->FSmooth)
    --First;
  while (Last + 1 <= n - 1 && c->GetCurve(Last + 1)->ClassType() == cls &&
         c->GetCurve(Last)->FSmooth)
    ++Last;
}

// ---- vertex editing ----

void TCurve::SetX(double Value) {
  // An unchanged value causes no notification, so the contour is not refreshed for nothing.
  if (Value == FX) return;
  FX = Value;
  // A text that is not a number is kept when the value changes; a numeric text is rewritten to
  // match.
  if (!SymbolicXValue) FSymbolicX = CurveCoordText(Value);
  Changed(cwX);
}

void TCurve::SetY(double Value) {
  if (Value == FY) return;
  FY = Value;
  if (!SymbolicYValue) FSymbolicY = CurveCoordText(Value);
  Changed(cwY);
}

void TCurve::SetSymbolicX(const std::string& Text) {
  FSymbolicX = Text;
  double v = 0;
  // Text that does not parse is stored as symbolic and leaves the numeric value as it was.
  SymbolicXValue = !TryStrToFloat(Trim(Text), v);
  if (!SymbolicXValue) SetX(v);
}

void TCurve::SetSymbolicY(const std::string& Text) {
  FSymbolicY = Text;
  double v = 0;
  SymbolicYValue = !TryStrToFloat(Trim(Text), v);
  if (!SymbolicYValue) SetY(v);
}

// Sets a text together with its value, for texts that cannot be parsed here. If the two disagree,
// Value wins, and the direct assignment leaves the text untouched.
void TCurve::SetXEx(const std::string& Text, double Value) {
  SetSymbolicX(Text);
  if (Value != FX) {
    FX = Value;
    Changed(cwX);
  }
}

void TCurve::SetYEx(const std::string& Text, double Value) {
  SetSymbolicY(Text);
  if (Value != FY) {
    FY = Value;
    Changed(cwY);
  }
}

void TCurve::SetSmooth(bool Value) {
  // the first and the last vertex of a closed contour are one point
  TCurve* partner = nullptr;
  if (FContinuum && FContinuum->FClosed && FContinuum->Count() > 1) {
    const int32_t n = FContinuum->Count();
    if (Index == 0)
      partner = FContinuum->GetCurve(n - 1);
    else if (Index == n - 1)
      partner = FContinuum->GetCurve(0);
  }
  // Both ends of a closed contour have to agree already before the call may be skipped; otherwise
  // a differing partner would stay behind.
  if (FSmooth == Value && (!partner || partner->FSmooth == Value)) return;
  FSmooth = Value;
  if (partner) partner->FSmooth = Value;
  Changed(cwSmooth);
}

void TCurve::MoveTo(double X, double Y) {
  // PointMoved receives the old position, which the setters overwrite.
  const double ox = FX, oy = FY;
  SetX(X);
  SetY(Y);
  PointMoved(this, ox, oy);
  // the segment that starts here hears of the move too
  if (TCurve* next = NextVertex()) next->PointMoved(this, ox, oy);
}

void TCurve::PointMoved(TCurve*, double, double) {
  if (FContinuum) FContinuum->SetModified(true);
}

// Swaps this vertex for a copy of another class at the same index. On success with a different
// class the object is deleted, so the caller has to fetch the vertex from the contour again.
bool TCurve::ChangeType(RCurve NewClass) {
  if (!FContinuum || CurveClassIndex(NewClass) < 0) return false;
  if (NewClass == ClassType()) return true;
  TCustomContinuum* c = FContinuum;
  const int32_t i = c->IndexOf(this);
  if (i < 0) return false;
  // The copy goes in at i and pushes this vertex to i + 1; deleting it then restores the count.
  c->Insert(i, NewClass->CreateCopy(*this));
  delete this;  // takes itself out of the contour
  return true;
}

// ---- base evaluation ----

double TCurve::ValueAt(int32_t, double& Param, double) {
  Param = 0;
  return 0;
}

int32_t TCurve::PointCount(double) { return 10; }

// The base class has no shape of its own: it reports zero and false, and the numerical methods
// below depend on an override.
bool TCurve::GetDerivation(int32_t, double, double& DX, double& DY) {
  DX = DY = 0;
  return false;
}

void TCurve::CalcLength() {
  EnsureFresh();
  // Twenty chords, equal in parameter, approximate the arc. Their sum can fall short of a curved
  // length.
  const double h = (s2 - s1) / 20;
  double px = 0, py = 0, len = 0;
  GetDerivation(0, s1, px, py);
  for (int32_t i = 1; i <= 20; ++i) {
    double x = 0, y = 0;
    GetDerivation(0, s1 + i * h, x, y);
    len += std::hypot(x - px, y - py);
    px = x;
    py = y;
  }
  LocalLength = len;
  // The path starts at 0 here, whereas TLine::Recalculate continues from the preceding segment.
  SStart = 0;
  SEnd = len;
}

void TCurve::GetDerivationEx(double S, TVector2& P, TVector2& D1, TVector2& D2) {
  EnsureFresh();
  // Maps path length linearly to the parameter: s1 = 2, s2 = 6, SStart = 10, LocalLength = 8 and S
  // = 14 give T = 4. A segment without length stays at s1 to avoid the division.
  const double T = LocalLength != 0 ? s1 + (s2 - s1) * (S - SStart) / LocalLength : s1;
  GetDerivation(0, T, P.x, P.y);
  GetDerivation(1, T, D1.x, D1.y);
  GetDerivation(2, T, D2.x, D2.y);
}

bool TCurve::SearchProjectPoint(double& X, double& Y, double& Param, double PX, double PY) {
  if (!IsSegment()) return false;
  EnsureFresh();
  // stationary points of the distance: (P(T) - P) . P'(T) = 0
  auto f = [&](long double t) -> long double {
    double x, y, dx, dy;
    GetDerivation(0, static_cast<double>(t), x, y);
    GetDerivation(1, static_cast<double>(t), dx, dy);
    return (x - PX) * dx + (y - PY) * dy;
  };
  long double roots[5] = {};
  const int32_t n = FindRoots(f, {}, false, s1, s2, std::fabs(s2 - s1) / 100000, 5, roots, 2);
  TMiniMaxer best;
  bool found = false;
  for (int32_t k = 0; k < n; ++k) {
    const double t = static_cast<double>(roots[k]);
    double x, y;
    GetDerivation(0, t, x, y);
    // A stationary point may also be a farthest one, so the distances are compared and X, Y and
    // Param are replaced on codes 1 and 3 alone. The segment's ends are not tried, and without a
    // stationary point the result is false.
    const int32_t r = UpdateMiniMaxer(best, std::hypot(x - PX, y - PY));
    if (r == 1 || r == 3) {
      X = x;
      Y = y;
      Param = t;
      found = true;
    }
  }
  return found;
}

bool TCurve::ProjectPoint(double& X, double& Y, double& Param, double PX, double PY) {
  return SearchProjectPoint(X, Y, Param, PX, PY);
}

double TCurve::XtoArc(double X) {
  EnsureFresh();
  auto f = [&](long double t) -> long double {
    double x, y;
    GetDerivation(0, static_cast<double>(t), x, y);
    return x - X;
  };
  long double root[1] = {};
  const int32_t n = FindRoots(f, {}, false, s1, s2, (s2 - s1) * 1e-6, 3, root, 1);
  // Without a root the middle of the segment is used. FPath belongs to the segment's end, so with
  // s1 = 2, s2 = 6, FPath = 9 and T = 3 the result is 3 - 2 + 9 - 4 = 6.
  const double T = n > 0 ? static_cast<double>(root[0]) : (s1 + s2) / 2;
  // the contour parameter of the local parameter T
  return T - s1 + FPath - (s2 - s1);
}

bool TCurve::Draw(TCustomContinuum& List, int32_t& Position, double Scale) {
  if (!IsSegment()) return false;
  EnsureFresh();
  // At least one interval, as n is a divisor below.
  const int32_t n = std::max(PointCount(Scale), 1);
  if (Position >= 1 && Position - 1 < List.Count()) {
    const TCurve* p = List.GetCurve(Position - 1);
    if (p->FX == FX && p->FY == FY) --Position;
  }
  if (Position < 0) Position = 0;
  while (List.Count() < Position + n + 1) List.Add(std::make_unique<TCurve>(0.0, 0.0));
  for (int32_t i = 0; i <= n; ++i) {
    double x = 0, y = 0;
    GetDerivation(0, s1 + (s2 - s1) * i / n, x, y);
    TCurve* v = List.GetCurve(Position + i);
    v->SetX(x);
    v->SetY(y);
  }
  // Leaves Position on the slot after the n + 1 points written, where the next segment goes on.
  // Vertices already in List are overwritten before new ones are added.
  Position += n + 1;
  return true;
}

bool TCurve::Split(double X, double Y) {
  if (!FContinuum || Index < 0) return false;
  TCustomContinuum* c = FContinuum;
  // The new vertex takes this index and this class, so one segment becomes two of the same type,
  // with this vertex ending the second.
  const int32_t at = Index;
  c->BeginUpdate();
  if (c->IsFullCircle()) c->SetClosed(false);
  c->Insert(at, ClassType()->Create(X, Y));
  c->EndUpdate();
  return true;
}

void TCurve::SectionParams(double& A, double& Mx, double& My, double& Ixx, double& Iyy,
                           double& Ixy) {
  // the straight chord from P1 to P2
  const TCurve* p = P1();
  long double a = 0, sy = 0, sx = 0, sxy = 0, sxx = 0, syy = 0;
  AccumulateSectionEdge(a, sy, sx, sxy, sxx, syy, p->FX, p->FY, FX, FY);
  A = static_cast<double>(a);
  Mx = static_cast<double>(sy);
  My = static_cast<double>(sx);
  Ixy = static_cast<double>(sxy);
  // The integral of x squared is the moment about the y axis, so sxx goes to Iyy and syy to Ixx.
  Iyy = static_cast<double>(sxx);
  Ixx = static_cast<double>(syy);
}

void TCurve::CurveSectionParams(int32_t Intervals, double& A, double& Mx, double& My, double& Ixx,
                                double& Iyy, double& Ixy) {
  A = Mx = My = Ixx = Iyy = Ixy = 0;
  if (!IsSegment()) return;
  EnsureFresh();
  // 8-point Gauss-Legendre: exact for the polynomial integrands of cubics
  static const long double node[4] = {
      0.183434642495649804939476142360184L, 0.525532409916328985817739049189246L,
      0.796666477413626739591553936475831L, 0.960289856497536231683560868569473L};
  static const long double weight[4] = {
      0.362683783378361982965150449277196L, 0.313706645877887287337962201986601L,
      0.222381034453374470544355994426241L, 0.101228536290376259152531354309962L};
  long double a = 0, mx = 0, my = 0, ixx = 0, iyy = 0, ixy = 0;
  Intervals = std::max(Intervals, 1);
  const long double h = (static_cast<long double>(s2) - s1) / Intervals;
  for (int32_t k = 0; k < Intervals; ++k) {
    const long double mid = s1 + (k + 0.5L) * h;
    for (int32_t j = 0; j < 8; ++j) {
      // The nodes are symmetric about the middle: j from 0 to 3 takes the negative side, 4 to 7
      // the positive one with the same weights.
      const long double t = mid + (j < 4 ? -node[j] : node[j - 4]) * h / 2;
      const long double w = weight[j < 4 ? j : j - 4] * h / 2;
      double x, y, dx, dy;
      GetDerivation(0, static_cast<double>(t), x, y);
      GetDerivation(1, static_cast<double>(t), dx, dy);
      const long double X = x, Y = y;
      // the same line integrals as the chord formulas
      a -= w * Y * dx;
      // By Green's theorem the area integrals become integrals along the edge, positive for a
      // counterclockwise contour. On the unit square only the right side contributes here, giving
      // 1/2.
      mx += w * X * Y * dy;
      my += w * X * X / 2 * dy;
      ixy += w * X * X * Y / 2 * dy;
      iyy += w * X * X * X / 3 * dy;
      ixx += w * X * Y * Y * dy;
    }
  }
  A = static_cast<double>(a);
  Mx = static_cast<double>(mx);
  My = static_cast<double>(my);
  Ixx = static_cast<double>(ixx);
  Iyy = static_cast<double>(iyy);
  Ixy = static_cast<double>(ixy);
}

// ---- TLine ----

void TLine::Recalculate() {
  const TCurve* p = P1();
  // Coefficients of a x + b y + c = 0 through both ends: (0, 0) and (4, 3) give a = -3, b = 4, c =
  // 0 and a length of 5.
  a = p->FY - FY;
  b = FX - p->FX;
  c = p->FX * FY - p->FY * FX;
  const TCurve* prev = PrevVertex();
  // The parameter of a line is its length, counted on from the preceding vertex; the first vertex
  // starts at 0 and has length 0.
  s1 = prev ? prev->s2 : 0;
  SStart = prev ? prev->SEnd : 0;
  s2 = s1 + std::hypot(FX - p->FX, FY - p->FY);
  LocalLength = s2 - s1;
  SEnd = SStart + LocalLength;
  NeedRefresh = false;
}

void TCurve::ChordDerivation(int32_t Order, double T, double& DX, double& DY) const {
  DX = DY = 0;
  const TCurve* p = P1();
  if (s2 != s1) {
    const double dx = FX - p->FX, dy = FY - p->FY;
    if (Order == 0) {
      // T is not clamped, so values outside s1 to s2 extend the chord. Orders above 1 keep the
      // zeros set at the start.
      const double t = (T - s1) / (s2 - s1);
      DX = p->FX + dx * t;
      DY = p->FY + dy * t;
    } else if (Order == 1) {
      DX = dx / (s2 - s1);
      DY = dy / (s2 - s1);
    }
  } else if (Order == 0) {
    // a zero-length segment is its start point
    DX = p->FX;
    DY = p->FY;
  }
}

bool TCurve::ChordProjectPoint(double& X, double& Y, double& Param, double PX, double PY) const {
  const TCurve* p = P1();
  const double dx = FX - p->FX, dy = FY - p->FY;
  const double len2 = dx * dx + dy * dy;
  if (len2 == 0) return false;  // no direction
  // foot of the perpendicular, accepted on the closed segment
  const double t = ((PX - p->FX) * dx + (PY - p->FY) * dy) / len2;
  const double fx = p->FX + t * dx, fy = p->FY + t * dy;
  // The vectors from the two ends to the foot point the same way when it lies outside. On the
  // chord (0, 0) to (4, 0), a foot at x = 1 gives -3 and is accepted, one at x = 5 gives 5 and is
  // refused.
  if ((fx - FX) * (fx - p->FX) + (fy - FY) * (fy - p->FY) > 0) return false;
  X = fx;
  Y = fy;
  Param = s1 + std::hypot(fx - p->FX, fy - p->FY);
  return true;
}

bool TLine::GetDerivation(int32_t Order, double T, double& DX, double& DY) {
  DX = DY = 0;
  if (!IsSegment() || Order < 0) return false;
  EnsureFresh();
  ChordDerivation(Order, T, DX, DY);
  // a smoothed tangent at the joint: the mean with the next segment's
  if (Order == 1 && s2 != s1 && T == s2) {
    if (TCurve* next = NextVertex()) {
      double nx = 0, ny = 0;
      // The neighbour is asked at its start, so a following line does not average again and the
      // call does not run along the contour. Tangents (1, 0) and (0, 1) give (0.5, 0.5), which is
      // no longer of unit length.
      if (next->GetDerivation(1, next->s1, nx, ny)) {
        DX = (DX + nx) / 2;
        DY = (DY + ny) / 2;
      }
    }
  }
  return true;
}

double TLine::ValueAt(int32_t Order, double& Param, double X) {
  EnsureFresh();
  Param = (s2 - s1) / 2;
  if (b != 0) {
    // Solves the line equation for y, also beyond the ends: the line from (0, 0) to (4, 3) gives
    // 1.5 at X = 2 and slope 0.75.
    if (Order == 0) return (-c - a * X) / b;
    if (Order == 1) return -a / b;
    return 0;
  }
  // vertical
  return Order == 0 ? (P1()->FY + FY) / 2 : 0;
}

bool TLine::ProjectPoint(double& X, double& Y, double& Param, double PX, double PY) {
  if (!IsSegment()) return false;
  EnsureFresh();
  // A foot outside the segment returns false and is not moved to the nearer end.
  return ChordProjectPoint(X, Y, Param, PX, PY);
}

}  // namespace qw

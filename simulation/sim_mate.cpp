/*
 * Turns a mate between two bodies into the residual and Jacobian rows of a cut joint.
 * RefreshExpressions takes over the current mate value and type and sets the row count;
 * CalcConstraints then builds one TFrame of global points, directions and rates and picks equation
 * routines by side pair and resolved type. Each routine forms a residual with its two time
 * derivatives and its gradient and hands them to Row, which fills the residuals, the derivatives
 * and, on request, the reaction geometry. The row counter r passes through them by reference, so
 * the order of the calls fixes the row numbers.
 */
#include "simulation/sim_mate.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/joints/joint.h"
#include "model/joints/joint_data_kinds.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_body.h"
#include "simulation/sim_subsystem.h"

namespace qw {

using namespace v3;

namespace {

constexpr double kMateTiny = 1e-12;

double MateDot(const TVector3& a, const TVector3& b) { return static_cast<double>(Vec3Dot(a, b)); }
double MateLength(const TVector3& a) { return static_cast<double>(Vec3Length(a)); }
TVector3 MateScaled(const TVector3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
TVector3 MateUnit(const TVector3& a) {
  // A vector no longer than kMateTiny comes back unscaled instead of being divided by nearly zero,
  // so the result has unit length only for a proper direction.
  const double l = MateLength(a);
  return l > kMateTiny ? MateScaled(a, 1.0 / l) : a;
}

// a vector fixed in a body: its value and two time derivatives, global axes
struct TTurning {
  TVector3 v{}, dv{}, ddv{};
};
TTurning Turning(TSimCustomBody* b, const TVector3& local) {
  TTurning t;
  t.v = MulT(b->Ai0Body(), local);
  const TVector3& w = b->Omi0Body();
  t.dv = Cross(w, t.v);
  // The second derivative is eps x v + w x (w x v); dv already holds w x v, so it has to be set
  // first.
  t.ddv = Add(Cross(b->Ei0Body(), t.v), Cross(w, t.dv));
  return t;
}

// |x| and its two time derivatives from x and its derivatives; false when |x| vanishes
bool NormRates(const TVector3& x, const TVector3& dx, const TVector3& ddx, double out[3], TVector3& n) {
  const double s = MateLength(x);
  out[0] = s;
  if (s <= kMateTiny) {
    // A vanishing x has no direction, so n goes out as zero and a row built on it gets a zero
    // gradient; out[0] still holds the length.
    n = {0.0, 0.0, 0.0};
    out[1] = out[2] = 0.0;
    return false;
  }
  n = MateScaled(x, 1.0 / s);
  const double ndx = MateDot(n, dx);
  out[1] = ndx;
  // The second term is the part of dx across n, which bends the length. For x = (3,4,0), dx =
  // (1,0,0), ddx = 0: length 5, rate 0.6, second rate (1 - 0.36) / 5 = 0.128.
  out[2] = MateDot(n, ddx) + (MateDot(dx, dx) - ndx * ndx) / s;
  return true;
}

}  // namespace

// the quantities every routine reads: points, their difference and rates, the directions
struct TSimMate::TFrame {
  int32_t levels = 1;
  bool reactions = false;
  TVector3 p1{}, p2{}, pBody1{};
  TVector3 d{}, dv{}, da{};
  TTurning e1, e2, t[2];
};

TSimMate::TSimMate(TBasicElement* AParent) : TSimCutJoint(AParent, 1, 1) {
  auto* joint = dynamic_cast<TJoint*>(AParent);
  auto* data = joint ? dynamic_cast<TMateJoint*>(joint->JointData.get()) : nullptr;
  Mate = std::make_unique<TMateJoint>(data ? data->GetElOwner() : nullptr);
  if (data) Mate->ElAssign(data, false);
  Mate->Parent = nullptr;
  Mate->CorrectInverse();
  // the copy takes the resolved type (a perpendicular mate becomes an angle of 90 degrees)
  hMateType = Mate->FinalMateType();
  // Concentric is folded into coincident in the copy and in hMateType alike, so CalcConstraints
  // needs to test for mtCoincident alone.
  if (Mate->GetMateType() == mtConcentric) Mate->SetMateType(mtCoincident);
  if (hMateType == mtConcentric) hMateType = mtCoincident;
  LocalMateType = Mate->ManifoldPair();
  if (Mate->GetManifoldType(1) == mfLine || Mate->GetManifoldType(1) == mfPlane) {
    // T1 and T2 are kept in body axes and turned to global ones at each evaluation. They are
    // filled only when side 1 is a line or a plane, as a point has no direction to be
    // perpendicular to.
    Vec3Perpendiculars(MateUnit(Mate->JointVectors[0]), T1[0], T1[1]);
    Vec3Perpendiculars(MateUnit(Mate->JointVectors[1]), T2[0], T2[1]);
  }
  NMaxConstraints = NLocalEquations = RowCount(LocalMateType, hMateType);
}

TSimMate::~TSimMate() = default;

int32_t TSimMate::RowCount(int32_t pair, int32_t mateType) {
  static const int32_t kPairs[6] = {105, 6, 7, 8, 9, 10};
  // Rows go by mate type, columns by pair in the order of kPairs. Pair 8 coincident reads
  // kCounts[0][3] = 4, which matches the two rows of Directions plus the two of PointOnLine; at a
  // distance it is 3, one from LineDistance and two from Directions.
  static const int32_t kCounts[4][6] = {{3, 2, 1, 4, 2, 3}, {0, 0, 0, 2, 1, 2}, {1, 1, 1, 3, 2, 3}, {1, 1, 1, 1, 1, 1}};
  // a line held perpendicular to a plane: the line along the plane's normal, two direction rows
  if (pair == 9 && mateType == mtPerpendicular) return 2;
  const int32_t row = mateType == mtCoincident || mateType == mtConcentric ? 0
                      : mateType == mtParallel                              ? 1
                      : mateType == mtDistance                              ? 2
                      : mateType == mtAngle                                 ? 3
                                                                            : -1;
  if (row < 0) return 0;
  for (int32_t c = 0; c < 6; ++c)
    if (kPairs[c] == pair) return kCounts[row][c];
  return 0;
}

void TSimMate::RefreshExpressions(TRunData& run, bool ForcesOnly) {
  TSimCutJoint::RefreshExpressions(run, ForcesOnly);
  // the mate value follows the model's identifiers
  Mate->SetMateParam(Mate->GetMateParam());
  // Both values are cleared first so that one left from an earlier mate type cannot enter a
  // residual. They are then chosen by the mate's own type, while the routines are chosen by the
  // resolved one.
  nDistance = nAngle = 0.0;
  const int32_t own = Mate->GetMateType();
  hMateType = Mate->FinalMateType();
  if (hMateType == mtConcentric) hMateType = mtCoincident;
  if (own == mtPerpendicular || own == mtAngle) nAngle = Mate->NumericMateData;
  if (own == mtDistance) nDistance = Mate->NumericMateData;
  NLocalEquations = RowCount(LocalMateType, hMateType);
  ReSetNConstraint(NLocalEquations);
}

void TSimMate::Row(TRunData& run, const TFrame& f, int32_t& r, const double value[3], const TVector3& a,
                   const TVector3& b) {
  // A row beyond the count is dropped and r is not advanced, so further calls are dropped too and
  // no write goes outside the arrays.
  if (r > NLocalEquations || r > static_cast<int32_t>(ReactionGeometry.size())) return;
  for (int32_t l = 1; l <= f.levels; ++l) Residual(l, r) = value[l - 1];
  // the force on body 2 along the row: minus its gradient on body 1, moments about the origin
  if (f.reactions) {
    const TVector3 m = Sub(Cross(a, f.p2), b);
    ReactionGeometry[static_cast<size_t>(r - 1)] = {-a.x, -a.y, -a.z, m.x, m.y, m.z};
  }
  // the Jacobian: a . (T_j + Omega_j x p) + b . Omega_j, + for body 1 and - for body 2
  const TVector3 w1 = Add(Cross(f.pBody1, a), b);
  const TVector3 w2 = Add(Cross(f.p2, a), b);
  if (TSimSubsystem* s = Subsystem1(run))
    for (int32_t c : Coords(1))
      Deriv1(r, c) += MateDot(a, s->SJointVector(c, 1)) + MateDot(w1, s->SJointVector(c, 2));
  if (TSimSubsystem* s = Subsystem2(run))
    for (int32_t c : Coords(2)) {
      const double v = MateDot(a, s->SJointVector(c, 1)) + MateDot(w2, s->SJointVector(c, 2));
      // With both bodies in one subsystem the two parts share the columns of Deriv1, so a
      // coordinate that moves both bodies gets the difference. This is why the entries are
      // accumulated and must start from zero.
      if (isubs2 == isubs1)
        Deriv1(r, c) -= v;
      else if (HasDeriv2())
        Deriv2(r, c) -= v;
    }
  ++r;
}

void TSimMate::PointDistance(TRunData& run, const TFrame& f, int32_t& r) {
  double v[3];
  TVector3 u;
  NormRates(f.d, f.dv, f.da, v, u);
  v[0] -= nDistance;
  Row(run, f, r, v, u, TVector3{});
}

void TSimMate::PointCoincidence(TRunData& run, const TFrame& f, int32_t& r) {
  for (int32_t i = 1; i <= 3; ++i) {
    const double v[3] = {f.d(i), f.dv(i), f.da(i)};
    TVector3 a{0.0, 0.0, 0.0};
    a(i) = 1.0;
    Row(run, f, r, v, a, TVector3{});
  }
}

void TSimMate::LineDistance(TRunData& run, const TFrame& f, int32_t& r) {
  // the part of d across line 1 and its rates
  const TTurning& e = f.e1;
  const double s = MateDot(f.d, e.v);
  const double ds = MateDot(f.dv, e.v) + MateDot(f.d, e.dv);
  const double dds = MateDot(f.da, e.v) + 2.0 * MateDot(f.dv, e.dv) + MateDot(f.d, e.ddv);
  const TVector3 x = Sub(f.d, MateScaled(e.v, s));
  const TVector3 dx = Sub(f.dv, Add(MateScaled(e.v, ds), MateScaled(e.dv, s)));
  const TVector3 ddx =
      Sub(f.da, Add(Add(MateScaled(e.v, dds), MateScaled(e.dv, 2.0 * ds)), MateScaled(e.ddv, s)));
  double v[3];
  TVector3 n;
  NormRates(x, dx, ddx, v, n);
  v[0] -= nDistance;
  Row(run, f, r, v, n, TVector3{});
}

void TSimMate::Directions(TRunData& run, const TFrame& f, int32_t& r) {
  const TTurning& e = f.e2;
  for (const TTurning& t : f.t) {
    const double v[3] = {MateDot(e.v, t.v), MateDot(e.dv, t.v) + MateDot(e.v, t.dv),
                         MateDot(e.ddv, t.v) + 2.0 * MateDot(e.dv, t.dv) + MateDot(e.v, t.ddv)};
    // Two zero products leave e2 parallel to side 1's direction, either way round. The derivative
    // of e2 . t is (w1 - w2) . (t x e2), hence the order of the cross product.
    Row(run, f, r, v, TVector3{}, Cross(t.v, e.v));
  }
}

void TSimMate::PointOnLine(TRunData& run, const TFrame& f, int32_t& r) {
  for (const TTurning& t : f.t) {
    const double v[3] = {MateDot(f.d, t.v), MateDot(f.dv, t.v) + MateDot(f.d, t.dv),
                         MateDot(f.da, t.v) + 2.0 * MateDot(f.dv, t.dv) + MateDot(f.d, t.ddv)};
    Row(run, f, r, v, t.v, TVector3{});
  }
}

void TSimMate::Angle(TRunData& run, const TFrame& f, int32_t& r) {
  const TTurning &a = f.e1, &b = f.e2;
  // nAngle is subtracted from the dot product of two unit vectors, so it enters on the scale of a
  // cosine.
  const double v[3] = {MateDot(a.v, b.v) - nAngle, MateDot(a.dv, b.v) + MateDot(a.v, b.dv),
                       MateDot(a.ddv, b.v) + 2.0 * MateDot(a.dv, b.dv) + MateDot(a.v, b.ddv)};
  Row(run, f, r, v, TVector3{}, Cross(a.v, b.v));
}

void TSimMate::PlaneDistance(TRunData& run, const TFrame& f, int32_t& r) {
  const TTurning& e = f.e1;
  // d runs from point 2 to point 1, so the plus sign puts point 2 at +nDistance along side 1's
  // direction: with e = (0,0,1), p1 = 0 and p2 = (0,0,5), the residual is -5 + nDistance.
  const double v[3] = {MateDot(f.d, e.v) + nDistance, MateDot(f.dv, e.v) + MateDot(f.d, e.dv),
                       MateDot(f.da, e.v) + 2.0 * MateDot(f.dv, e.dv) + MateDot(f.d, e.ddv)};
  Row(run, f, r, v, e.v, TVector3{});
}

void TSimMate::CalcConstraints(TRunData& run, bool Prediction) {
  // Must come before any return and before Row, which adds to the derivatives; a mate without
  // bodies or equations leaves zero rows.
  ZeroRows(run);
  CurrentCompliant(run, Prediction);
  if (!SimBody1 || !SimBody2 || NLocalEquations <= 0) return;
  TCutJointRun& cuts = run.CutJoints;
  TFrame f;
  f.levels = std::clamp(cuts.ConstraintLevels, 1, 3);
  f.reactions = cuts.ComputeCutReactions;
  // the two points and their relative motion
  const TVector3 r1 = MulT(SimBody1->Ai0Body(), LocalPoints[0]);
  const TVector3 r2 = MulT(SimBody2->Ai0Body(), LocalPoints[1]);
  f.p1 = Add(SimBody1->Ri0Body(), r1);
  f.p2 = Add(SimBody2->Ri0Body(), r2);
  f.d = Sub(f.p1, f.p2);
  auto velocity = [](TSimCustomBody* b, const TVector3& r) { return Add(b->Vi0Body(), Cross(b->Omi0Body(), r)); };
  auto acceleration = [](TSimCustomBody* b, const TVector3& r) {
    const TVector3& w = b->Omi0Body();
    return Add(b->Wi0Body(), Add(Cross(b->Ei0Body(), r), Cross(w, Cross(w, r))));
  };
  if (f.levels > 1) f.dv = Sub(velocity(SimBody1, r1), velocity(SimBody2, r2));
  if (f.levels > 2) f.da = Sub(acceleration(SimBody1, r1), acceleration(SimBody2, r2));
  // the directions of the sides and the two across side 1
  f.e1 = Turning(SimBody1, MateUnit(Mate->JointVectors[0]));
  f.e2 = Turning(SimBody2, MateUnit(Mate->JointVectors[1]));
  f.t[0] = Turning(SimBody1, T1[0]);
  f.t[1] = Turning(SimBody1, T1[1]);
  // a vector of body 1 in a row is carried by taking body 1's point where body 2's is
  const int32_t L = LocalMateType, H = hMateType;
  // For e fixed in body 1, the rate of d . e has the rotation factor p1 x e - d x e = p2 x e, so
  // taking p2 here covers the turning of e as well. Pair 105 has no such vector and keeps p1.
  f.pBody1 = L == 105 ? f.p1 : f.p2;
  int32_t r = 1;
  if (L == 6 || L == 8) {
    if (H == mtAngle) {
      Angle(run, f, r);
    } else {
      if (H == mtDistance) LineDistance(run, f, r);
      if (L == 8 || H == mtPerpendicular) Directions(run, f, r);
      if (H == mtCoincident) PointOnLine(run, f, r);
    }
  } else if (L == 7 || L == 9 || L == 10) {
    if (L == 9 && H == mtPerpendicular) Directions(run, f, r);
    else if (L == 9 || H == mtAngle) Angle(run, f, r);
    if (L == 10 && H != mtAngle) Directions(run, f, r);
    if (H == mtCoincident || H == mtDistance) PlaneDistance(run, f, r);
  } else if (L == 105) {
    if (H == mtDistance) PointDistance(run, f, r);
    else PointCoincidence(run, f, r);
  }
  // Adds the squares of the position and velocity residuals to the totals in the run data; the
  // acceleration level is left out.
  for (int32_t i = 1; i <= NLocalEquations; ++i)
    for (int32_t l = 1; l <= std::min(f.levels, 2); ++l) cuts.ConstraintError[l - 1] += Residual(l, i) * Residual(l, i);
}

}  // namespace qw

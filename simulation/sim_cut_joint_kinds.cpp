/*
 * Evaluates the constraint equations of rod, point-to-point, point-on-curve and constant-velocity
 * cut joints, and picks the cut class for a model joint's kind. A CalcConstraints pass clears the
 * rows, forms residuals and matching Jacobian rows, and ends by summing the error of a rigid joint
 * or by turning a compliant one into a spring-damper force with its own Jacobian blocks. The point
 * kinds share this path: PointRows leaves p1, p2 and three rows along the global axes, the derived
 * class adds or rotates rows, and Finish consumes them. SimulationStarts must precede the
 * constant-velocity rows, and the curve's ComputeAuxiliary relies on the preceding pass.
 */
#include "simulation/sim_cut_joint_kinds.h"

#include <algorithm>
#include <cmath>

#include "model/custom_object.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data_kinds.h"
#include "modeltext/error_code_messages.h"
#include "simulation/forces/law_context.h"
#include "simulation/run_state.h"
#include "simulation/sim_joint.h"
#include "simulation/sim_mate.h"
#include "simulation/sim_subsystem.h"
#include "simulation/task_calls.h"
#include "simulation/run/run_data.h"

namespace qw {

using namespace v3;

namespace {

// Lengths at or below this count as zero: the distance between the rod's ends, its prescribed
// length and the curve's tangent.
constexpr double kTiny = 1e-10;
constexpr double kDegenerateAxes = 1e-6;

double Dot(const TVector3& a, const TVector3& b) { return static_cast<double>(Vec3Dot(a, b)); }
double Length(const TVector3& a) { return static_cast<double>(Vec3Length(a)); }

TVector3 Unit(int32_t i) {
  TVector3 e{0.0, 0.0, 0.0};
  e(i) = 1.0;
  return e;
}

// Skew(v) times u equals v x u, which lets Finish write moment arms as matrix blocks.
TMatrix3 Skew(const TVector3& v) {
  TMatrix3 m{};
  m(1, 2) = -v.z, m(1, 3) = v.y;
  m(2, 1) = v.z, m(2, 3) = -v.x;
  m(3, 1) = -v.y, m(3, 2) = v.x;
  return m;
}

TMatrix3 Scaled(const TMatrix3& a, double s) {
  TMatrix3 r = a;
  for (double& v : r.m) v *= s;
  return r;
}

// a point's velocity and acceleration, the point in global components from the body origin
TVector3 PointVelocity(TSimCustomBody* b, const TVector3& r) { return Add(b->Vi0Body(), Cross(b->Omi0Body(), r)); }
// The last term is the centripetal part: w = (0, 0, 2) and r = (1, 0, 0) give w x r = (0, 2, 0)
// and then (-4, 0, 0), pointing back to the axis.
TVector3 PointAcceleration(TSimCustomBody* b, const TVector3& r) {
  const TVector3& w = b->Omi0Body();
  return Add(b->Wi0Body(), Add(Cross(b->Ei0Body(), r), Cross(w, Cross(w, r))));
}

// Flags the run and shows the error under the element's full name, or its own name when it has no
// owner. It does not stop the pass, so the caller has to substitute a usable value before going
// on.
void ReportBadRod(TRunData& run, TBasicElement* parent) {
  run.State.SimStatus = 46;
  std::string name = parent ? parent->GetName() : std::string();
  if (parent)
    if (TQWCustomObject* model = parent->GetElOwner()) model->GetElementFullName(parent, true, name);
  ShowErrorByCode(46, name, 1);
}

}  // namespace

// ---------------------------------------------------------------- rod

TSimCutRod::TSimCutRod(TBasicElement* AParent) : TSimCutJoint(AParent, 1, 1) {}

void TSimCutRod::CalcConstraints(TRunData& run, bool Prediction) {
  TCutJointRun& cuts = run.CutJoints;
  ZeroRows(run);
  const bool compliant = CurrentCompliant(run, Prediction);
  TSimSubsystem* parent = ParentSubsystem(run);
  if (!parent || !SimBody1 || !SimBody2) return;
  // 1. the length and its rates at the present time
  {
    // Prediction selects the coordinates handed to the length law. The bodies are read as they
    // stand, so their state must already belong to the same set.
    double* x = Prediction ? parent->IntegrSet.pred_[0].data() : parent->xss[0].data();
    double* v = Prediction ? parent->IntegrSet.pred_[1].data() : parent->xss[1].data();
    const int32_t offset = fSimJoint && fSimJoint->fJoint ? fSimJoint->fJoint->OfsetIndex : 0;
    CallDoConstr(&BeamJoint, x, v, offset + JointIndex, isubsParent);
  }
  // 2. the two ends and the direction between them
  TVector3 p1, p2;
  int32_t i1 = IndexPoints[0], i2 = IndexPoints[1];
  SimBody1->GetBodyPoint(LocalPoints[0], p1, i1, false);
  SimBody2->GetBodyPoint(LocalPoints[1], p2, i2, false);
  // The vector runs from end 2 to end 1, so n points towards body 1 and a positive residual means
  // the ends are too far apart.
  const TVector3 d = Sub(p1, p2);
  double s = Length(d);
  TVector3 n = d;
  // Coincident ends define no direction. n then keeps the near-zero d, and s becomes 0.001 so that
  // the division by s at the acceleration level stays finite.
  if (s <= kTiny) {
    ReportBadRod(run, Parent);
    s = 0.001;
  } else {
    n = Scaled(d, 1.0 / s);
  }
  // 3.
  if (BeamJoint.leng < 0 || std::fabs(BeamJoint.leng) <= kTiny) {
    // A negative length is caught as well as a near-zero one: -0.5 and 0 are both reported and
    // replaced by 0.001.
    ReportBadRod(run, Parent);
    BeamJoint.leng = 0.001;
  }
  const int32_t levels = std::clamp(cuts.ConstraintLevels, 1, 3);
  // 4., 5. the residuals: s - L and its two time derivatives
  Residual(1, 1) = s - BeamJoint.leng;
  // A compliant rod needs the rate even when the run asks for positions alone, because its damper
  // multiplies Residual(2, 1).
  if (levels > 1 || compliant) {
    const TVector3 dv = Sub(PointVelocity(SimBody1, Sub(p1, SimBody1->Ri0Body())),
                            PointVelocity(SimBody2, Sub(p2, SimBody2->Ri0Body())));
    const double ndv = Dot(n, dv);
    Residual(2, 1) = ndv - BeamJoint.dleng;
    if (levels == 3) {
      // Check with one end circling the other at radius 2 and speed 3: n . da is -4.5 and (9 - 0)
      // / 2 is 4.5, so the sum is zero, as it must be at constant distance.
      const TVector3 da = Sub(PointAcceleration(SimBody1, Sub(p1, SimBody1->Ri0Body())),
                              PointAcceleration(SimBody2, Sub(p2, SimBody2->Ri0Body())));
      // the second derivative of |d|: the rate of n is the part of dv across n
      Residual(3, 1) = Dot(n, da) + (Dot(dv, dv) - ndv * ndv) / s - BeamJoint.ddleng;
    }
  }
  if (!compliant) {
    // 6. the reaction along the rod and the Jacobian row
    if (cuts.ComputeCutReactions) {
      // The moment is taken about the global origin, whereas PointRows takes it about body 2's
      // origin.
      const TVector3 m = Cross(p2, n);
      ReactionGeometry[0] = {-n.x, -n.y, -n.z, -m.x, -m.y, -m.z};
    }
    PointRow(run, 1, p1, p2, n);
    cuts.ConstraintError[0] += Residual(1, 1) * Residual(1, 1);
    if (levels >= 2) cuts.ConstraintError[1] += Residual(2, 1) * Residual(2, 1);
    return;
  }
  // 7. the compliant rod
  Force = Scaled(n, cStiffness * Residual(1, 1) + cDamping * Residual(2, 1));
  // In the parallel case nothing is added to the bodies here: the force, its moment about the
  // global origin and the two end points are just stored. Otherwise AddForce gets the local end
  // points and a zero moment.
  if (run.Laws.DoParallelForce) {
    Moments[1] = Cross(p2, Force);
    GlobalPoints[1] = p2;
    GlobalPoints[0] = p1;
  } else {
    Moments[1] = TVector3{};
    AddForce(Force, Moments[0], Moments[1], LocalPoints[0], LocalPoints[1], false);
  }
  if (!JacobianWanted(run)) return;
  // Spring and damper fold into one factor for the Jacobian: Alpha = 100, Alpha2 = 10000, damping
  // 2 and stiffness 50 give 200 + 500000 = 500200.
  const double f = run.State.Alpha * cDamping + run.State.Alpha2 * cStiffness;
  // Cleared before the early return below, so a vanishing factor leaves no blocks from an earlier
  // pass.
  J11 = TJacobiBlock{};
  if (f <= 1e-20) return;
  GlobalPoints[0] = p1;
  // g is the moment of n about the global origin. The blocks are the product of the six-vector (n,
  // g) with itself, scaled by f; J11(1, 2), the transpose of J11(2, 1), is not filled.
  const TVector3 g = Cross(GlobalPoints[0], n);
  TMatrix3 nn, gn, gg;
  for (int32_t i = 1; i <= 3; ++i)
    for (int32_t j = 1; j <= 3; ++j) {
      nn(i, j) = f * n(i) * n(j);
      gn(i, j) = f * g(i) * n(j);
      gg(i, j) = f * g(i) * g(j);
    }
  J11(1, 1) = nn;
  J11(2, 1) = gn;
  J11(2, 2) = gg;
  HandCompliantJacobian(run);
}

// ---------------------------------------------------------------- point to point

TSimCutPointPoint::TSimCutPointPoint(TBasicElement* AParent, int32_t NMax, int32_t NLocal)
    : TSimCutJoint(AParent, NMax, NLocal) {}

// Returns whether the joint is compliant and reports through levels and reactions what was really
// computed, which can exceed what the run asked for. Callers must use these values, not the run's
// settings, when they rework the rows. ZeroRows and the check for both bodies come before the
// call.
bool TSimCutPointPoint::PointRows(TRunData& run, bool Prediction, int32_t& levels, bool& reactions) {
  TCutJointRun& cuts = run.CutJoints;
  const bool compliant = CurrentCompliant(run, Prediction);
  // a compliant joint needs the velocities and the reaction geometry
  levels = std::clamp(cuts.ConstraintLevels, 1, 3);
  reactions = cuts.ComputeCutReactions;
  if (compliant) {
    levels = std::max(levels, 2);
    reactions = true;
  }
  // 3. the two points
  ro10 = MulT(SimBody1->Ai0Body(), LocalPoints[0]);
  // MulT with Ai0Body takes body components to global axes; Mul, as used in Finish, takes them
  // back.
  ro20 = MulT(SimBody2->Ai0Body(), LocalPoints[1]);
  p1 = Add(SimBody1->Ri0Body(), ro10);
  p2 = Add(SimBody2->Ri0Body(), ro20);
  const TVector3 e = Sub(p1, p2);
  TVector3 ev{}, ea{};
  if (levels > 1) ev = Sub(PointVelocity(SimBody1, ro10), PointVelocity(SimBody2, ro20));
  if (levels == 3) ea = Sub(PointAcceleration(SimBody1, ro10), PointAcceleration(SimBody2, ro20));
  for (int32_t i = 1; i <= 3; ++i) {
    Residual(1, i) = e(i);
    if (levels > 1) Residual(2, i) = ev(i);
    if (levels == 3) Residual(3, i) = ea(i);
  }
  // 2. the reaction at the point, moments about body 2's origin
  if (reactions) {
    // Row i is the force -e_i with the moment ro20 x (-e_i): for ro20 = (1, 2, 3) the first row is
    // (-1, 0, 0, 0, -3, 2).
    const double x = ro20.x, y = ro20.y, z = ro20.z;
    ReactionGeometry[0] = {-1.0, 0.0, 0.0, 0.0, -z, y};
    ReactionGeometry[1] = {0.0, -1.0, 0.0, z, 0.0, -x};
    ReactionGeometry[2] = {0.0, 0.0, -1.0, -y, x, 0.0};
  }
  // 4. the point-Jacobian rows
  for (int32_t i = 1; i <= 3; ++i) PointRow(run, i, p1, p2, Unit(i));
  return compliant;
}

// The rigid branch sums squares over NLocalEquations rows, not NMaxConstraints, so the curve
// joint's third row, a parameter increment, does not count as error. Accelerations are left out by
// the cap at two levels.
void TSimCutPointPoint::Finish(TRunData& run, bool compliant, int32_t levels) {
  TCutJointRun& cuts = run.CutJoints;
  if (!compliant) {
    // 5.
    for (int32_t i = 1; i <= NLocalEquations; ++i)
      for (int32_t l = 1; l <= std::min(levels, 2); ++l) cuts.ConstraintError[l - 1] += Residual(l, i) * Residual(l, i);
    return;
  }
  // 6. the compliant joint
  ComputeDG0(true);
  CompliantForce();
  // Moments[1] is still in global axes about body 2's origin, so body 1's moment has to be formed
  // before the next line converts it. (R1 - R2) x Force - Moments[1] is the moment of the opposite
  // force about body 1's origin.
  if (ibody1 > 0)
    Moments[0] = Mul(SimBody1->Ai0Body(), Sub(Cross(Sub(SimBody1->Ri0Body(), SimBody2->Ri0Body()), Force), Moments[1]));
  if (ibody2 > 0) Moments[1] = Mul(SimBody2->Ai0Body(), Moments[1]);
  if (!run.Laws.DoParallelForce) AddForce(Force, Moments[0], Moments[1], TVector3{}, TVector3{}, true);
  if (!JacobianWanted(run)) return;
  const double f = run.State.Alpha * cDamping + run.State.Alpha2 * cStiffness;
  TMatrix3 I;
  Mat3Identity(I);
  // These are the rod's blocks summed over three unit directions. For p1 = (1, 0, 0), -S S is
  // diag(0, 1, 1): turning about the x axis does not move the point, so it meets no stiffness.
  const TMatrix3 S = Skew(p1);
  J11(1, 1) = Scaled(I, f);
  J11(2, 1) = Scaled(S, f);
  TMatrix3 SS = Scaled(Mul(S, S), -f);
  // The lower half is copied to the upper, so the block handed on is symmetric by construction.
  for (int32_t i = 1; i <= 3; ++i)
    for (int32_t j = 1; j < i; ++j) SS(j, i) = SS(i, j);
  J11(2, 2) = SS;
  HandCompliantJacobian(run);
}

void TSimCutPointPoint::CalcConstraints(TRunData& run, bool Prediction) {
  ZeroRows(run);
  if (!SimBody1 || !SimBody2) return;
  int32_t levels = 1;
  bool reactions = false;
  const bool compliant = PointRows(run, Prediction, levels, reactions);
  Finish(run, compliant, levels);
}

// ---------------------------------------------------------------- point on a curve

TSimCutPointCurve::TSimCutPointCurve(TBasicElement* AParent, TCurveAt curve)
    : TSimCutPointPoint(AParent, 3, 2), Curve(std::move(curve)) {}

void TSimCutPointCurve::CalcConstraints(TRunData& run, bool Prediction) {
  ZeroRows(run);
  if (!SimBody1 || !SimBody2) return;
  // the coordinates the rows depend on, for the parameter's increment
  IndexSet.clear();
  IndexSet2.clear();
  // Bodies in one subsystem share IndexSet without duplicates: {1, 2, 5} and {1, 2, 3} give {1, 2,
  // 3, 5}. ComputeAuxiliary would count a repeated coordinate twice. In different subsystems body
  // 2's coordinates go to IndexSet2.
  for (int32_t which = 1; which <= 2; ++which) {
    std::vector<int32_t>& set = which == 2 && isubs2 != isubs1 ? IndexSet2 : IndexSet;
    for (int32_t c : Coords(which))
      if (std::find(set.begin(), set.end(), c) == set.end()) set.push_back(c);
  }
  std::sort(IndexSet.begin(), IndexSet.end());
  std::sort(IndexSet2.begin(), IndexSet2.end());
  // 1., 2. the curve point and a frame whose third vector follows the tangent
  if (Curve) Curve(P, LocalPoints[1], nTangent);
  const double t = Length(nTangent);
  // The frame is built in body 2's axes; nTangent itself stays unscaled because its length t
  // converts distance along the curve to parameter.
  n[2] = nTangent;
  if (t > kTiny) n[2] = Scaled(n[2], 1.0 / t);
  Vec3Perpendiculars(n[2], n[0], n[1]);
  // 3.
  int32_t levels = 1;
  bool reactions = false;
  PointRows(run, Prediction, levels, reactions);
  if (t <= kTiny) return Finish(run, false, levels);
  // 4. the rows along the frame; the third the parameter's increment
  const TMatrix3& A2 = SimBody2->Ai0Body();
  // The second division by t makes a dot product with n[2] a parameter increment instead of a
  // distance: tangent (2, 0, 0) gives n[2] = (0.5, 0, 0), and an offset of 0.1 along it becomes
  // 0.05.
  n[2] = Scaled(MulT(A2, n[2]), 1.0 / t);
  n[0] = MulT(A2, n[0]);
  n[1] = MulT(A2, n[1]);
  // Each column is copied before its three entries are overwritten, since all three new entries
  // need the old values.
  auto project = [this](std::vector<std::vector<double>>& rows) {
    if (rows.size() < 3) return;
    for (size_t c = 0; c < rows[0].size(); ++c) {
      const TVector3 col{rows[0][c], rows[1][c], rows[2][c]};
      for (size_t k = 0; k < 3; ++k) rows[k][c] = Dot(col, n[k]);
    }
  };
  // the velocity and acceleration residuals measure the same rows as the
  // positions and the Jacobian: across the curve and along its parameter
  const TVector3 ev{Residual(2, 1), Residual(2, 2), Residual(2, 3)};
  TVector3 ea{Residual(3, 1), Residual(3, 2), Residual(3, 3)};
  if (levels == 3) {
    // the point runs along the curve at the rate Pd: the curve's bend and body 2's
    // turning (Coriolis) take their parts of the relative acceleration
    const double Pd = Dot(ev, n[2]);
    // Velocity of the point relative to body 2, in global axes. Without CurveSecond the bend term
    // is zero and just the Coriolis part is removed.
    const TVector3 along = Scaled(MulT(A2, nTangent), Pd);
    TVector3 bend{0.0, 0.0, 0.0};
    if (CurveSecond) bend = Scaled(MulT(A2, CurveSecond(P)), Pd * Pd);
    ea = Sub(ea, Add(bend, Scaled(Cross(SimBody2->Omi0Body(), along), 2.0)));
  }
  for (int32_t l = 1; l <= levels; ++l) {
    const TVector3 e = l == 1 ? TVector3{Residual(1, 1), Residual(1, 2), Residual(1, 3)} : l == 2 ? ev : ea;
    for (int32_t k = 1; k <= 3; ++k) Residual(l, k) = Dot(e, n[static_cast<size_t>(k - 1)]);
  }
  if (reactions) {
    std::array<std::array<double, 6>, 3> g{};
    for (size_t k = 0; k < 3; ++k)
      for (size_t j = 0; j < 6; ++j)
        g[k][j] = n[k].x * ReactionGeometry[0][j] + n[k].y * ReactionGeometry[1][j] + n[k].z * ReactionGeometry[2][j];
    for (size_t k = 0; k < 3; ++k) ReactionGeometry[k] = g[k];
  }
  project(LocalDeriv1);
  project(LocalDeriv2);
  Finish(run, false, levels);
}

// Moves P to first order: the along-curve offset of the last pass plus the change caused by the
// coordinate increments in dx[0]. With P = 0.4, an offset of 0.05 and a row product of 0.01, P
// becomes 0.46. Row 3 must therefore still be the one CalcConstraints projected.
void TSimCutPointCurve::ComputeAuxiliary(TRunData& run) {
  double p = P + Residual(1, 3);
  if (TSimSubsystem* s = Subsystem1(run); s && !LocalDeriv1.empty())
    for (int32_t c : IndexSet)
      if (static_cast<size_t>(c) <= s->IntegrSet.dx[0].size()) p += Deriv1(3, c) * s->IntegrSet.dx[0][static_cast<size_t>(c - 1)];
  if (TSimSubsystem* s = Subsystem2(run); s && HasDeriv2())
    for (int32_t c : IndexSet2)
      if (static_cast<size_t>(c) <= s->IntegrSet.dx[0].size()) p += Deriv2(3, c) * s->IntegrSet.dx[0][static_cast<size_t>(c - 1)];
  P = p;
}

// ---------------------------------------------------------------- constant velocity

TSimConVel::TSimConVel(TBasicElement* AParent) : TSimCutPointPoint(AParent, 4, 4) {
  // The axes need the bodies' orientations, so the work waits for the start hook. The hook
  // captures this, so the object must not be moved or copied while it can still be called.
  fOnSimulationStarts = [this](TRunData&) { SimulationStarts(); };
  if (auto* joint = dynamic_cast<TJoint*>(AParent))
    if (auto* data = dynamic_cast<TConVelJoint*>(joint->JointData.get())) {
      k1 = data->JointVectors[0];
      k2 = data->JointVectors[1];
    }
}

void TSimConVel::SimulationStarts() {
  if (!SimBody1 || !SimBody2) return;
  const TMatrix3& A1 = SimBody1->Ai0Body();
  const TMatrix3& A2 = SimBody2->Ai0Body();
  TVector3 J = Cross(MulT(A2, k2), MulT(A1, k1));
  // a zero vector stays zero
  if (const double l = Length(J); l > 0) J = Scaled(J, 1.0 / l);
  J2 = Mul(A2, J);
  J1 = Mul(A1, J);
  I1 = Cross(J1, k1);
  I2 = Cross(J2, k2);
}

void TSimConVel::CalcConstraints(TRunData& run, bool Prediction) {
  ZeroRows(run);
  if (!SimBody1 || !SimBody2) return;
  int32_t levels = 1;
  bool reactions = false;
  const bool compliant = PointRows(run, Prediction, levels, reactions);
  // the orientation row: the two cross axes stay symmetric about the bisecting plane
  const TMatrix3& A1 = SimBody1->Ai0Body();
  const TMatrix3& A2 = SimBody2->Ai0Body();
  const TVector3 gI1 = MulT(A1, I1), gJ1 = MulT(A1, J1), gI2 = MulT(A2, I2), gJ2 = MulT(A2, J2);
  // w is the gradient of the orientation residual: differentiating gI1 . gJ2 + gI2 . gJ1, with
  // each vector turning with its body, gives w . (w1 - w2). The velocity residual, the Jacobian
  // row and the reaction all use this same w.
  TVector3 w = Sub(Cross(gI1, gJ2), Cross(gI2, gJ1));
  if (Length(w) <= kDegenerateAxes) {
    // The status marks the failure; the substitute vector merely keeps the row nonzero for the
    // rest of the pass.
    run.State.SimStatus = 1006;
    w = {1.0, 1.0, 1.0};
  }
  Residual(1, 4) = Dot(gI1, gJ2) + Dot(gI2, gJ1);
  const TVector3& w1 = SimBody1->Omi0Body();
  const TVector3& w2 = SimBody2->Omi0Body();
  if (levels > 1) Residual(2, 4) = Dot(w, Sub(w1, w2));
  if (levels == 3) {
    // every body-fixed vector turns with its body
    const TVector3 dw = Sub(Add(Cross(Cross(w1, gI1), gJ2), Cross(gI1, Cross(w2, gJ2))),
                            Add(Cross(Cross(w2, gI2), gJ1), Cross(gI2, Cross(w1, gJ1))));
    Residual(3, 4) = Dot(w, Sub(SimBody1->Ei0Body(), SimBody2->Ei0Body())) + Dot(dw, Sub(w1, w2));
  }
  // the row acts as a moment about w on the bodies; it carries no force
  if (reactions) ReactionGeometry[3] = {0.0, 0.0, 0.0, -w.x, -w.y, -w.z};
  AngularRow(run, 4, w);
  Finish(run, compliant, levels);
}

// ---------------------------------------------------------------- creation

std::unique_ptr<TSimCutJoint> CreateSimCutJoint(TJoint* joint) {
  // The caller owns the result. Null means that the joint or its data is absent, or that its kind
  // has no cut form here, so it has to be checked.
  if (!joint || !joint->JointData) return nullptr;
  const int32_t kind = joint->Kind();
  if (IsGeneralKind(kind)) return std::make_unique<TSimCutGeneralized>(joint);
  if (kind == jkRod) return std::make_unique<TSimCutRod>(joint);
  if (kind == jkFict) return std::make_unique<TSimCutPointPoint>(joint);
  if (kind == jkConVel) return std::make_unique<TSimConVel>(joint);
  if (kind == jkMate) return std::make_unique<TSimMate>(joint);
  return nullptr;
}

}  // namespace qw

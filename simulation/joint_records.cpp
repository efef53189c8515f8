/*
 * Works out what a run-time joint reports from the state of its bodies: coordinates and rates, the
 * joint point and a row of results. For the coordinates, ComputeJointCoordinates fetches both body
 * states and the joint's frames, SixDofJointState turns them into relative translation, rotation,
 * angles and rates, and StoreSixDofJointState writes these into the joint's arrays. A direction of
 * zero or less marks a reversed joint and must reach all three steps, since it changes the frames,
 * the angle sequence and the storage order. Axes and components count from 1, plain arrays from 0.
 */
#include "simulation/joint_records.h"

#include <cmath>

#include "model/joints/elementary_transformation.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data_kinds.h"
#include "simulation/run/run_data.h"
#include "simulation/sim_body.h"
#include "simulation/sim_joint.h"
#include "simulation/run_state.h"
#include "simulation/service_table.h"
#include "simulation/sim_subsystem.h"
#include "simulation/task_calls.h"

namespace qw {
namespace {

// the axes of the twelve sequences, as the angle conversions number them
constexpr int32_t kAxes[12][3] = {{3, 1, 3}, {1, 2, 3}, {1, 3, 2}, {3, 2, 1}, {3, 1, 2}, {2, 1, 3},
                                  {2, 3, 1}, {1, 2, 1}, {1, 3, 1}, {2, 1, 2}, {2, 3, 2}, {3, 2, 3}};

TMatrix3 Mul(const TMatrix3& a, const TMatrix3& b) {
  TMatrix3 r{};
  for (int32_t i = 1; i <= 3; ++i)
    for (int32_t j = 1; j <= 3; ++j) {
      double s = 0.0;
      for (int32_t k = 1; k <= 3; ++k) s += a(i, k) * b(k, j);
      r(i, j) = s;
    }
  return r;
}
TMatrix3 T(const TMatrix3& a) {
  TMatrix3 r{};
  for (int32_t i = 1; i <= 3; ++i)
    for (int32_t j = 1; j <= 3; ++j) r(i, j) = a(j, i);
  return r;
}
TVector3 Mul(const TMatrix3& a, const TVector3& v) {
  return {a(1, 1) * v.x + a(1, 2) * v.y + a(1, 3) * v.z, a(2, 1) * v.x + a(2, 2) * v.y + a(2, 3) * v.z,
          a(3, 1) * v.x + a(3, 2) * v.y + a(3, 3) * v.z};
}
TVector3 Cross(const TVector3& a, const TVector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const TVector3& a, const TVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
TVector3 Sub(const TVector3& a, const TVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
TVector3 Add(const TVector3& a, const TVector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
TVector3 Unit(int32_t axis) {
  TVector3 e{0.0, 0.0, 0.0};
  e(axis) = 1.0;
  return e;
}

// a body of the run-time model; body 0 of a subsystem stands for its base frame
bool BodyState(TRunData& run, int32_t isubs, int32_t body, bool baseFrame, TJointBodyState& s) {
  auto* sub = run.State.GeneralSubsystem(isubs);
  if (!sub) return false;
  if (body <= 0 && baseFrame) {
    // Clearing s leaves Omega and V at zero, so the base frame counts as at rest. ssOrientation
    // turns local into global components, hence the transpose to get the inertial-to-body sense of
    // A.
    s = {};
    s.A = T(sub->ssOrientation);
    s.R = sub->ssPosition;
    return true;
  }
  TSimCustomBody* b = sub->ArrayOfBody.GetItem(body);
  if (!b) return false;
  s.A = b->Ai0Body();
  s.R = b->Ri0Body();
  s.Omega = b->Omi0Body();
  s.V = b->Vi0Body();
  return true;
}

}  // namespace

int32_t ReversedAngleSequence(int32_t Sequence) {
  // Sequence 1 has the axes 1, 2, 3; row 3 holds 3, 2, 1, so 1 gives 3 and 3 gives 1. Sequences
  // with equal outer axes, such as 0, give themselves. A number outside the table comes back
  // unchanged.
  if (Sequence < 0 || Sequence > 11) return Sequence;
  for (int32_t k = 0; k < 12; ++k)
    if (kAxes[k][0] == kAxes[Sequence][2] && kAxes[k][1] == kAxes[Sequence][1] && kAxes[k][2] == kAxes[Sequence][0])
      return k;
  return Sequence;
}

TSixDofJointState SixDofJointState(const TJointBodyState& b1, const TJointBodyState& b2, const TJointFrames& f,
                                   int32_t Direction, int32_t Sequence) {
  TSixDofJointState s;
  // 2. body 2 relative to body 1, in body 1's components
  const TVector3 r0 = Mul(b1.A, Sub(b2.R, b1.R));
  // R0 turns body 2 components into body 1 components: the transpose of b2.A leads to global, b1.A
  // from there to body 1.
  const TMatrix3 R0 = Mul(b1.A, T(b2.A));
  // 3. the relative angular velocity and the rate of the last frame's origin
  const TVector3 omega0 = Mul(b1.A, Sub(b2.Omega, b1.Omega));
  const TVector3 pl = Mul(R0, f.pl);
  // The rate of the last frame's origin as seen from body 1: the difference of the body
  // velocities, plus omega0 x pl for the offset on body 2, minus the part that comes only from
  // body 1 turning under r0.
  const TVector3 u = Sub(Add(Mul(b1.A, Sub(b2.V, b1.V)), Cross(omega0, pl)), Cross(Mul(b1.A, b1.Omega), r0));
  // 4. in the joint's frame
  const TMatrix3 MfT = T(f.Mf);
  s.v = Mul(MfT, u);
  const TVector3 omega = Mul(MfT, omega0);
  s.r = Mul(MfT, Add(Sub(r0, f.pf), pl));
  s.Q = Mul(Mul(MfT, R0), f.Ml);
  // 5. a reversed joint: the translation turned back, the sequence reversed
  s.Sequence = Sequence;
  if (Direction <= 0) {
    // The order counts. With r' = Q^T r the rate is Q^T (v - omega x r), so v has to use the old r
    // before the next line replaces it, and both use the same Q.
    s.v = Sub(s.v, Cross(omega, s.r));
    s.r = Mul(T(s.Q), s.r);
    s.v = Mul(T(s.Q), s.v);
    s.Sequence = ReversedAngleSequence(Sequence);
  }
  // Without a valid sequence the translation, its rate and Q are still returned, while angles and
  // angle rates stay zero.
  if (s.Sequence < 0 || s.Sequence > 11) return s;
  // 6. the angles
  Mat3ToAngles(s.Q, s.Sequence, s.a[0], s.a[1], s.a[2]);
  // 7. their rates from omega = a1' e1 + a2' e2 + a3' e3
  const int32_t i = kAxes[s.Sequence][0], j = kAxes[s.Sequence][1], k = kAxes[s.Sequence][2];
  TMatrix3 Ri{};
  Mat3AxisRotation(i, Ri, s.a[0]);
  // The rotation axes in the joint's frame: the first is fixed, the second is carried by the first
  // rotation, and the third is column k of Q because the last rotation leaves its own axis in
  // place.
  const TVector3 e1 = Unit(i), e2 = Mul(Ri, Unit(j));
  const TVector3 e3{s.Q(1, k), s.Q(2, k), s.Q(3, k)};
  const TVector3 n = Cross(e1, e2);
  // e2 is perpendicular to both e1 and e3, so this product isolates the second rate. n is
  // perpendicular to e1 and e2 and isolates the third in the same way.
  s.da[1] = Dot(e2, omega);
  const double ne3 = Dot(n, e3);
  // ne3 vanishes when the first and third axes are parallel, as in a 3-2-1 sequence with a middle
  // angle of 90 degrees. The two rates cannot be told apart then; the third is set to 0 and the
  // first takes the whole turn.
  s.da[2] = ne3 != 0.0 ? Dot(n, omega) / ne3 : 0.0;
  // e2 has no component along axis i, so only the third rate's share has to be taken off.
  s.da[0] = omega(i) - e3(i) * s.da[2];
  return s;
}

void StoreSixDofJointState(const TSixDofJointState& s, int32_t Direction, const std::array<bool, 6>& enabled,
                           bool CorrectAngles, double* coords, double* rates) {
  // With CorrectAngles, coords[at] must still hold the earlier angle on entry, since it is the
  // reference for choosing the turn.
  auto angle = [&](int32_t at, int32_t m) {
    coords[at] = CorrectAngles ? NearestAngle(s.a[static_cast<size_t>(m)], coords[at]) : s.a[static_cast<size_t>(m)];
    rates[at] = s.da[static_cast<size_t>(m)];
  };
  // Disabled transformations leave no gap: with only translations 1 and 3 and rotation 2 enabled,
  // coords receives r(1), r(3), a[1].
  if (Direction > 0) {
    int32_t at = 0;
    for (int32_t m = 0; m < 3; ++m)
      if (enabled[static_cast<size_t>(m)]) {
        coords[at] = s.r(m + 1);
        rates[at] = s.v(m + 1);
        ++at;
      }
    for (int32_t m = 0; m < 3; ++m)
      if (enabled[static_cast<size_t>(m + 3)]) angle(at++, m);
    return;
  }
  // A reversed joint ignores the enabled flags and writes six entries, so both arrays must have
  // room for them.
  for (int32_t m = 0; m < 3; ++m) angle(m, m);
  for (int32_t m = 0; m < 3; ++m) {
    coords[3 + m] = s.r(3 - m);
    rates[3 + m] = s.v(3 - m);
  }
}

void ComputeJointCoordinates(TRunData& run, TSimJoint& joint, bool CorrectAngles, int32_t NDOFMax) {
  if (NDOFMax > joint.fsNDOF || !joint.fJoint) return;
  // 1. the bodies as the direction gives them
  const bool forward = joint.jDirection > 0;
  TJointBodyState b1, b2;
  if (!BodyState(run, forward ? joint.jSubs1 : joint.jSubs2, joint.jBody1, forward, b1) ||
      !BodyState(run, forward ? joint.jSubs2 : joint.jSubs1, joint.jBody2, false, b2))
    return;
  // 2. only a six-coordinate joint goes on
  auto* six = dynamic_cast<T6DofJoint*>(joint.fJoint->JointData.get());
  if (joint.sJointType != 2 || !six || !six->Position[0] || !six->Position[1]) return;
  double* coords = const_cast<double*>(joint.SLocalCoordArray);
  double* rates = const_cast<double*>(joint.SLocalVelocArray);
  if (!coords || !rates) return;
  // 3. the frames, exchanged for a reversed joint
  const TSymbolicPosition& first = *six->Position[forward ? 0 : 1];
  const TSymbolicPosition& last = *six->Position[forward ? 1 : 0];
  const TJointFrames frames{first.fOrientation, last.fOrientation, first.fPosition, last.fPosition};
  const TSixDofJointState state = SixDofJointState(b1, b2, frames, joint.jDirection, six->fAnglesTypeIndex);
  // 8. the enabled variable transformations: three translations, three rotations
  std::array<bool, 6> enabled{};
  for (int32_t m = 0; m < 6; ++m) {
    const TET* et = six->GetVariableET(m);
    enabled[static_cast<size_t>(m)] = et && et->GetEnabled();
  }
  if (!forward) {
    // a reversed joint stores all six
    if (joint.fsNDOF < 6) return;
  } else {
    // The arrays are taken to hold fsNDOF entries, so a joint with more enabled transformations
    // than that is left untouched rather than written past its end.
    int32_t count = 0;
    for (bool e : enabled) count += e ? 1 : 0;
    if (count > joint.fsNDOF) return;
  }
  StoreSixDofJointState(state, joint.jDirection, enabled, CorrectAngles, coords, rates);
}

void GetJointPoint(TRunData& run, TSimJoint& joint, int32_t ActsOnBody, TVector3& Result) {
  TJoint* model = joint.fJoint;
  if (!model) return;
  TVector3 point{0.0, 0.0, 0.0};
  int32_t body = joint.jBody1, isubs = joint.jSubs1;
  // kinds 5 (rod) and 6 (mate): the attachment point of the end in its body's frame
  if (joint.sJointType == 5 || joint.sJointType == 6) {
    if (ActsOnBody != 1 && ActsOnBody != 2) return;
    model->GetLocalAttachmentPoint(ActsOnBody, point);
    if (ActsOnBody == 2) {
      body = joint.jBody2;
      isubs = joint.jSubs2;
    }
  } else {
    auto* sub = run.State.Subsystem(joint.jSubs);
    if (!sub || sub->xss[0].empty()) return;
    // The point comes back in body 1's axes and is turned into the inertial frame below.
    // Velocities may be absent and are then passed as null, but coordinates must exist.
    CallDoJointPt(point, sub->xss[0].data(), sub->xss[1].empty() ? nullptr : sub->xss[1].data(), joint.JointIndex,
                  joint.jSubs);
  }
  if (body > 0) {
    GetPoint(body, isubs, point, Result);
    return;
  }
  // the base body: the subsystem's own frame
  auto* sub = run.State.Subsystem(isubs);
  if (!sub) return;
  Result = Add(sub->ssPosition, Mul(sub->ssOrientation, point));
}

void ComputeJointResults(TRunData& run, TSimJoint& joint) {
  TJoint* model = joint.fJoint;
  if (!model || model->fNResults <= 0) return;
  if (joint.Results.size() < static_cast<size_t>(model->fNResults))
    joint.Results.resize(static_cast<size_t>(model->fNResults));
  // The row is appended to all columns at once and put fills it from the left. Columns that
  // receive no value keep 0, so they stay equally long if they were before.
  for (auto& history : joint.Results) history.push_back(0.0);
  size_t column = 0;
  // values are kept as single floats, as the result columns hold them
  auto put = [&](double v) {
    if (column >= joint.Results.size() || joint.Results[column].empty()) return;
    joint.Results[column++].back() = static_cast<double>(static_cast<float>(v));
  };
  TCustomSimSubsystem* sub = run.State.Subsystem(joint.jSubs);
  auto entry = [&](const TSimVector& v, int32_t k) {
    // sCoorIndex is the number of entries before the joint's first: with 6 and k = 1 the value is
    // v[6]. An entry outside the vector reads as 0.
    const int32_t at = joint.sCoorIndex + k;
    return at >= 1 && static_cast<size_t>(at) <= v.size() ? v[static_cast<size_t>(at - 1)] : 0.0;
  };
  const int32_t n = joint.fsNDOF;
  // Grouped by level, not by coordinate: two coordinates give q1, q2, then both velocities, then
  // both accelerations.
  for (int32_t level = 0; level < 3; ++level)
    for (int32_t k = 1; k <= n; ++k) {
      if (!sub) {
        put(0.0);
        continue;
      }
      const TSimVector& v = level == 0 ? sub->xss[0] : level == 1 ? sub->xss[1] : sub->IntegrSet.dx[2];
      put(entry(v, k));
    }
  // Eight columns. A joint with one coordinate thus has 3 + 8 = 11 values before its local forces.
  if (n != 6) {
    for (const TVector3* f : {&joint.jForce, &joint.jMoment}) {
      put(f->x);
      put(f->y);
      put(f->z);
      put(std::sqrt(Dot(*f, *f)));
    }
  }
  if (model->JointForceCount() > 0)
    for (double f : joint.LocalJointForces) put(f);
}

}  // namespace qw

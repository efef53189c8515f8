// Kinematic queries of the service table: single bodies, counts and names,
// and the relative motion of two bodies seen from a reference body.
#include "simulation/service_table.h"

#include <cctype>
#include <cmath>

#include "foundation/rotations.h"
#include "model/mbs_object.h"
#include "modeltext/error_code_messages.h"
#include "modeltext/services.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem.h"
#include "simulation/task_calls.h"

namespace qw {

using namespace v3;

// Answers kinematic questions about the bodies of whichever run the calling thread computes, which
// ServiceRun() fetches. Single-body queries check their indices and then read the stored state of
// the body. Relative queries pass CheckRelative first, build their result in global axes out of
// the single-body helpers and each other, and turn it into the axes of the reference body last,
// mostly through Project. Bad indices end in Fail, which marks the run with SimStatus 1000 and
// shows the message. The state-name resolver at the end reads the same vectors but answers unknown
// names with false and no report.
TRunData& ServiceRun() { return RunOfThread(); }

namespace {

constexpr TVector3 kZero{0.0, 0.0, 0.0};

double Dot(const TVector3& a, const TVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Control comes back to the caller, which has to return its own fallback after this call.
void Fail(int32_t code, const std::string& routine) {
  ServiceRun().State.SimStatus = 1000;
  ShowErrorByCode(code, routine, 1);
}

// the run-time body; null outside the subsystem's list
TSimCustomBody* Body(int32_t isubs, int32_t body) {
  TSimGeneralSubsystem* s = ServiceRun().State.GeneralSubsystem(isubs);
  // The body number is used as the list position as it stands, so item 0 is the base body; joints,
  // in contrast, are shifted by one in GetJointCoordIndex.
  return s ? s->ArrayOfBody.GetItem(body) : nullptr;
}

bool HasOwnFrame(TSimGeneralSubsystem* s) { return s && s->ApplyOrientation(); }

// velocity of the body-fixed point ro (body axes)
TVector3 PointVelocity(TSimCustomBody* b, const TVector3& ro) {
  // A missing body counts as standing still, so a difference taken against it leaves the other
  // velocity unchanged.
  if (!b) return kZero;
  // MulT turns ro from body into global axes, where the velocities are given. With aligned axes,
  // ro = (1,0,0) and an angular velocity of (0,0,2), the cross product adds (0,2,0) to the
  // origin's velocity.
  return Add(b->Vi0Body(), Cross(b->Omi0Body(), MulT(b->Ai0Body(), ro)));
}

// inertial position of the body-fixed point ro; without a subsystem the
// point is taken in global axes
TVector3 PointPosition(int32_t isubs, int32_t body, const TVector3& ro) {
  TSimCustomBody* b = Body(isubs, body);
  if (!b) return ro;
  TVector3 r;
  int32_t index = 0;
  b->GetBodyPoint(ro, r, index, false);
  return r;
}

// the checks of the relative queries: subsystems 0..N, bodies 0..count,
// and body 2 needs a subsystem to be taken from
bool CheckRelative(int32_t bd1, int32_t isubs1, int32_t bd2, int32_t isubs2, int32_t bdref, int32_t isubsref,
                   const char* routine) {
  const int32_t n = ServiceRun().State.SubsystemCount();
  // 0 passes here because it means "absent" for body 1 and for the reference; body 2 is held to
  // more just below.
  for (int32_t s : {isubs1, isubs2, isubsref})
    if (s < 0 || s > n) {
      Fail(1002, routine);
      return false;
    }
  if (isubs2 == 0) {
    Fail(1002, routine);
    return false;
  }
  const int32_t bodies[3][2] = {{bd1, isubs1}, {bd2, isubs2}, {bdref, isubsref}};
  for (const auto& [bd, s] : bodies) {
    bool ok = bd >= 0;
    // Runs only for a real subsystem, so body 7 of subsystem 0 passes and is later treated as
    // absent. Once this check succeeds, Body() is non-null for each pair with a subsystem, which
    // is why the relative queries dereference it without a test.
    if (ok && s > 0) ok = bd <= GetNBodies(s) && Body(s, bd) != nullptr;
    if (!ok) {
      Fail(1001, routine);
      return false;
    }
  }
  return true;
}

// Either zero is enough: the base body of a real subsystem also counts as absent, both as body 1
// and as reference.
bool Present(int32_t bd, int32_t isubs) { return bd != 0 && isubs != 0; }

// w into the axes of the reference body (its matrix from the state the
// integrator is in)
void Project(int32_t bdref, int32_t isubsref, TVector3& w) {
  // Without a reference the vector stays in global axes. The relative queries rely on this when
  // they call each other with 0, 0 to get intermediate terms they can add up.
  if (!Present(bdref, isubsref)) return;
  TSimGeneralSubsystem* s = ServiceRun().State.GeneralSubsystem(isubsref);
  if (!s) return;
  // The orientation of the subsystem is taken out before the body matrix is applied. Rotations do
  // not commute, so the two steps cannot be swapped.
  if (HasOwnFrame(s)) w = MulT(s->ssOrientation, w);
  // A is a copy, so the matrix that CallDoAi0 works on is separate from the one stored in the
  // body.
  TMatrix3 A = Body(isubsref, bdref)->Ai0Body();
  CallDoAi0(A, s->CurrentX(), s->CurrentV(), bdref, isubsref);
  w = Mul(A, w);
}

// Turns a 1-based number into a vector element: nr = 1 reads v[0]. The test for nr >= 1 must come
// before the cast, which would turn a negative number into a huge index.
double Entry(const TSimVector& v, int32_t nr) {
  return nr >= 1 && static_cast<size_t>(nr) <= v.size() ? v[static_cast<size_t>(nr - 1)] : 0.0;
}

}  // namespace

// ---------------------------------------------------------------- checks

bool CheckSubsystemIndex(int32_t isubs, const std::string& RoutineName) {
  if (ServiceRun().State.GeneralSubsystem(isubs)) return true;
  Fail(1002, RoutineName);
  return false;
}

// A missing subsystem is reported here as a bad body, code 1001. Callers therefore run
// CheckSubsystemIndex first, so that it gets its own code 1002.
bool CheckBodyIndex(int32_t isubs, int32_t body, const std::string& RoutineName) {
  TSimGeneralSubsystem* s = ServiceRun().State.GeneralSubsystem(isubs);
  if (s && body >= 0 && body <= s->fBodyCount && s->ArrayOfBody.GetItem(body)) return true;
  Fail(1001, RoutineName);
  return false;
}

// ---------------------------------------------------------------- single bodies

double GetCoord(int32_t nr, int32_t isubs, int32_t deriv) {
  TSimGeneralSubsystem* s = ServiceRun().State.GeneralSubsystem(isubs);
  if (!s) {
    Fail(1002, "GetCoord");
    return 0.0;
  }
  if (nr < 1 || nr > s->fSizeCount) {
    Fail(1003, "GetCoord");
    return 0.0;
  }
  // The range test above uses fSizeCount, while Entry also tests the length of the vector actually
  // chosen, so a shorter vector gives 0 instead of a read past its end.
  const bool predicted = ServiceRun().State.UsePredictedState;
  switch (deriv) {
    case 0:
      return Entry(predicted ? s->IntegrSet.pred_[0] : s->xss[0], nr);
    case 1:
      return Entry(predicted ? s->IntegrSet.pred_[1] : s->xss[1], nr);
    case 2:
      return Entry(s->IntegrSet.dx[2], nr);
    default:
      return 0.0;
  }
}

void GetPoint(int32_t body, int32_t isubs, const TVector3& ro, TVector3& r) {
  // ro and r may be the same variable. Without the copy, clearing r would also clear the input,
  // and the body origin would be returned instead of the point.
  const TVector3 p = ro;
  r = kZero;
  if (!CheckSubsystemIndex(isubs, "GetPoint") || !CheckBodyIndex(isubs, body, "GetPoint")) return;
  r = PointPosition(isubs, body, p);
}

void GetVel(int32_t body, int32_t isubs, const TVector3& ro, TVector3& r) {
  const TVector3 p = ro;
  r = kZero;
  // The base body and subsystem 0 are at rest by definition here, so they give zero without a
  // report. The test has to precede the checks, which could report such a call as an error.
  if (body == 0 || isubs == 0) return;
  if (!CheckSubsystemIndex(isubs, "GetVel") || !CheckBodyIndex(isubs, body, "GetVel")) return;
  r = PointVelocity(Body(isubs, body), p);
}

void GetAi0(int32_t body, int32_t isubs, TMatrix3& a10) {
  if (!CheckSubsystemIndex(isubs, "GetAi0") || !CheckBodyIndex(isubs, body, "GetAi0")) return;
  a10 = Body(isubs, body)->Ai0Body();
}

void GetLinAngle(int32_t body, int32_t isubs, TVector3& angle) {
  angle = kZero;
  if (body == 0 || isubs == 0) return;
  if (!CheckSubsystemIndex(isubs, "GetLinAngle") || !CheckBodyIndex(isubs, body, "GetLinAngle")) return;
  const TMatrix3& A = Body(isubs, body)->Ai0Body();
  // For a small turn the off-diagonal elements of a global-to-body matrix are nearly the angles
  // themselves: 0.01 rad about z gives A(1,2) = sin 0.01, about 0.01. This fails for large turns,
  // since 90 degrees gives 1 and not 1.571.
  angle = {A(2, 3), -A(1, 3), A(1, 2)};
}

void GetVelAng(int32_t body, int32_t isubs, TVector3& om) {
  om = kZero;
  if (body == 0 || isubs == 0) return;
  if (!CheckSubsystemIndex(isubs, "GetVelAng") || !CheckBodyIndex(isubs, body, "GetVelAng")) return;
  om = Body(isubs, body)->Omi0Body();
}

namespace {
// the shared part of AccCalc and AccACalc
void BodyAcceleration(int32_t body, int32_t isubs, int32_t bodyref, TVector3& out, bool angular, const char* routine) {
  out = kZero;
  // bodyref is looked up in the same subsystem as the body; axes of a body elsewhere cannot be
  // asked for here.
  if (!CheckSubsystemIndex(isubs, routine) || !CheckBodyIndex(isubs, body, routine) ||
      !CheckBodyIndex(isubs, bodyref, routine))
    return;
  TSimCustomBody* b = Body(isubs, body);
  out = angular ? b->Ei0Body() : b->Wi0Body();
  // The frame acceleration is added before the rotation below, so that both parts are in the same
  // axes when summed and are turned together.
  if (auto* s = ServiceRun().State.SubsystemAsSim(isubs); s && s->NonInertFrame)
    Vec3AddTo(out, angular ? s->InertAcca : s->InertAcc);
  if (bodyref != 0) out = Mul(Body(isubs, bodyref)->Ai0Body(), out);
}
}  // namespace

void AccCalc(int32_t body, int32_t isubs, int32_t bodyref, TVector3& acc) {
  BodyAcceleration(body, isubs, bodyref, acc, false, "AccCalc");
}

void AccACalc(int32_t body, int32_t isubs, int32_t bodyref, TVector3& eps) {
  BodyAcceleration(body, isubs, bodyref, eps, true, "AccACalc");
}

// ---------------------------------------------------------------- counts and names

int32_t GetNBodies(int32_t isubs) {
  TSimGeneralSubsystem* s = ServiceRun().State.GeneralSubsystem(isubs);
  if (!s) {
    Fail(1002, "GetNBodies");
    return 0;
  }
  return s->fBodyCount;
}

int32_t GetNCoord(int32_t isubs) {
  TSimGeneralSubsystem* s = ServiceRun().State.GeneralSubsystem(isubs);
  if (!s) {
    Fail(1002, "GetNCoords");
    return 0;
  }
  return s->fSizeCount;
}

int32_t GetNJoints(int32_t isubs) {
  TSimGeneralSubsystem* s = ServiceRun().State.GeneralSubsystem(isubs);
  if (!s) {
    Fail(1002, "GetNJoints");
    return 0;
  }
  return s->fJointCount;
}

int32_t GetBodyIndexByName(const std::string& Name, int32_t isubs) {
  TSimGeneralSubsystem* s = ServiceRun().State.GeneralSubsystem(isubs);
  if (!s) {
    Fail(1002, "GetBodyIndexByName");
    return 0;
  }
  // Without an Owner there are no names to search, and the answer is 0 with no report.
  return s->Owner ? s->Owner->GetBodyIndexByName(Name) : 0;
}

int32_t GetJointIndexByName(const std::string& Name, int32_t isubs) {
  TSimGeneralSubsystem* s = ServiceRun().State.GeneralSubsystem(isubs);
  if (!s) {
    Fail(1002, "GetJointIndexByName");
    return 0;
  }
  return s->Owner ? s->Owner->GetJointIndexByName(Name) : 0;
}

void GetBodyNameByIndexStr(int32_t index, int32_t isubs, std::string& Name) {
  Name.clear();
  // Answered before the subsystem is looked up, so index 0 gives "Base0" whatever isubs is.
  if (index == 0) {
    Name = "Base0";
    return;
  }
  TSimGeneralSubsystem* s = ServiceRun().State.GeneralSubsystem(isubs);
  if (!s) {
    Fail(1002, "GetBodyNameByIndex");
    return;
  }
  if (!s->Owner) return;
  Name = s->Owner->GetBodyNameByIndex(index);
  // Only the copy is lowered: "NoBody" and "NOBODY" are both recognised, while other names keep
  // their own case.
  std::string lower = Name;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "nobody") Name.clear();
}

std::string GetJointNameByIndexStr(int32_t index, int32_t isubs) {
  TSimGeneralSubsystem* s = ServiceRun().State.GeneralSubsystem(isubs);
  if (!s) {
    Fail(1002, "GetJointNameByIndex");
    return {};
  }
  return s->Owner ? s->Owner->GetJointNameByIndex(index) : std::string();
}

void GetJointCoordIndex(int32_t ijoint, int32_t isubs, int32_t& first, int32_t& ncoor) {
  TSimGeneralSubsystem* s = ServiceRun().State.GeneralSubsystem(isubs);
  if (!s) {
    Fail(1002, "GetJointCoordIndex");
    return;
  }
  // Joint 1 is item 0 of the list. The range is tested first, so GetItem is not called with an
  // index outside it.
  TSimJoint* J = ijoint >= 1 && ijoint <= s->fJointCount ? s->SimJointList.GetItem(ijoint - 1) : nullptr;
  if (!J) {
    Fail(1004, "GetJointCoordIndex");
    return;
  }
  // The stored index is 0-based and the result 1-based, as GetCoord expects. With sCoorIndex 6 and
  // fsNDOF 3 the joint owns coordinates 7, 8 and 9.
  first = J->sCoorIndex + 1;
  ncoor = J->fsNDOF;
}

// ---------------------------------------------------------------- relative queries

void GetRelCoord(int32_t bd1, int32_t isubs1, int32_t bd2, int32_t isubs2, int32_t bdref, int32_t isubsref,
                 const TVector3& ro1, const TVector3& ro2, TVector3& r12) {
  const TVector3 p1 = ro1, p2 = ro2;
  r12 = kZero;
  if (!CheckRelative(bd1, isubs1, bd2, isubs2, bdref, isubsref, "GetRelCoord")) return;
  // Points from point 1 to point 2. If body 1 has no subsystem, ro1 is used as a point in global
  // axes.
  r12 = Sub(PointPosition(isubs2, bd2, p2), PointPosition(isubs1, bd1, p1));
  if (Present(bdref, isubsref)) r12 = Mul(Body(isubsref, bdref)->Ai0Body(), r12);
}

void GetRelVeloc(int32_t bd1, int32_t isubs1, int32_t bd2, int32_t isubs2, int32_t bdref, int32_t isubsref,
                 const TVector3& ro2, TVector3& v12) {
  const TVector3 p2 = ro2;
  v12 = kZero;
  if (!CheckRelative(bd1, isubs1, bd2, isubs2, bdref, isubsref, "GetRelVeloc")) return;
  TVector3 v = PointVelocity(Body(isubs2, bd2), p2);
  if (Present(bd1, isubs1)) {
    TSimCustomBody* b1 = Body(isubs1, bd1);
    const TVector3 u = PointVelocity(b1, kZero);
    TVector3 r;
    // Reference 0, 0 keeps r in global axes, as the other terms are. It starts at the origin of
    // body 1, matching the velocity u.
    GetRelCoord(bd1, isubs1, bd2, isubs2, 0, 0, kZero, p2, r);
    // Gives the velocity an observer turning with body 1 sees. If body 1 spins in place at (0,0,2)
    // and the point at r = (1,0,0) moves at (0,2,0), the cross product is also (0,2,0) and the
    // result is zero.
    v = Sub(Sub(v, u), Cross(b1->Omi0Body(), r));
  }
  Project(bdref, isubsref, v);
  v12 = v;
}

void GetRelVelPoints(int32_t bd1, int32_t isubs1, int32_t bd2, int32_t isubs2, int32_t bdref, int32_t isubsref,
                     const TVector3& ro1, const TVector3& ro2, TVector3& v12, double& v) {
  const TVector3 p1 = ro1, p2 = ro2;
  v12 = kZero;
  v = 0.0;
  if (!CheckRelative(bd1, isubs1, bd2, isubs2, bdref, isubsref, "GetRelVelPoints")) return;
  TVector3 w = PointVelocity(Body(isubs2, bd2), p2);
  TVector3 r;
  GetRelCoord(bd1, isubs1, bd2, isubs2, 0, 0, p1, p2, r);
  const double L = static_cast<double>(Vec3Length(r));
  // Coinciding points have no connecting direction; the outputs stay zero and the division below
  // is avoided.
  if (L <= 1e-20) return;
  const TVector3 e = Scaled(r, 1.0 / L);
  if (Present(bd1, isubs1)) w = Sub(w, PointVelocity(Body(isubs1, bd1), p1));
  // The rate at which the distance grows, positive when the points move apart. For r = (3,0,4) and
  // w = (1,0,2), e is (0.6,0,0.8) and s is 2.2. The rotation term of GetRelVeloc is not needed,
  // because it is perpendicular to r and would vanish in this product.
  const double s = Dot(w, e);
  TVector3 out = Scaled(e, s);
  Project(bdref, isubsref, out);
  v12 = out;
  v = s;
}

void GetRelAccPoints(int32_t bd1, int32_t isubs1, int32_t bd2, int32_t isubs2, int32_t bdref, int32_t isubsref,
                     const TVector3& ro1, const TVector3& ro2, TVector3& a12, double& a) {
  const TVector3 p1 = ro1, p2 = ro2;
  a12 = kZero;
  a = 0.0;
  if (!CheckRelative(bd1, isubs1, bd2, isubs2, bdref, isubsref, "GetRelAccPoints")) return;
  TVector3 acc;
  AccCalc(bd2, isubs2, 0, acc);
  TVector3 r, vr;
  double v = 0.0;
  GetRelCoord(bd1, isubs1, bd2, isubs2, 0, 0, p1, p2, r);
  GetRelVelPoints(bd1, isubs1, bd2, isubs2, 0, 0, p1, p2, vr, v);
  TVector3 w = PointVelocity(Body(isubs2, bd2), p2);
  const double L = static_cast<double>(Vec3Length(r));
  if (L <= 1e-20) return;
  const TVector3 e = Scaled(r, 1.0 / L);
  if (Present(bd1, isubs1)) {
    w = Sub(w, PointVelocity(Body(isubs1, bd1), p1));
    TVector3 a1;
    AccCalc(bd1, isubs1, 0, a1);
    acc = Sub(acc, a1);
  }
  // Motion across the connecting line turns the line and adds the squared transverse speed over L.
  // For r = (2,0,0) and w = (0,3,0), v is 0 and c is 9 / 2 = 4.5.
  const double c = (Dot(w, w) - v * v) / L;
  const double s = Dot(acc, e) + c;
  TVector3 out = Scaled(e, s);
  Project(bdref, isubsref, out);
  a12 = out;
  a = s;
}

void GetRelAcc(int32_t bd1, int32_t isubs1, int32_t bd2, int32_t isubs2, int32_t bdref, int32_t isubsref,
               const TVector3& ro2, TVector3& a12) {
  const TVector3 p2 = ro2;
  a12 = kZero;
  if (!CheckRelative(bd1, isubs1, bd2, isubs2, bdref, isubsref, "GetRelAcc")) return;
  TVector3 a2, e2, w2;
  AccCalc(bd2, isubs2, 0, a2);
  AccACalc(bd2, isubs2, 0, e2);
  GetVelAng(bd2, isubs2, w2);
  const TVector3 rho = MulT(Body(isubs2, bd2)->Ai0Body(), p2);
  // Acceleration of the origin plus the centripetal and tangential parts of the arm rho, all in
  // global axes. With w2 = (0,0,2) and rho = (1,0,0) the centripetal part is (-4,0,0).
  TVector3 a = Add(a2, Add(Cross(w2, Cross(w2, rho)), Cross(e2, rho)));
  if (Present(bd1, isubs1)) {
    TVector3 a1, e1, w1, r, vr;
    AccCalc(bd1, isubs1, 0, a1);
    AccACalc(bd1, isubs1, 0, e1);
    GetVelAng(bd1, isubs1, w1);
    GetRelCoord(bd1, isubs1, bd2, isubs2, 0, 0, kZero, p2, r);
    // The Coriolis term needs the velocity seen from the turning body 1, which GetRelVeloc gives;
    // the plain difference of velocities would count the rotation again.
    GetRelVeloc(bd1, isubs1, bd2, isubs2, 0, 0, p2, vr);
    // frame acceleration of body 1, and the Coriolis term
    a = Sub(a, a1);
    a = Sub(a, Cross(w1, Cross(w1, r)));
    a = Sub(a, Cross(e1, r));
    // For a resting point at r = (1,0,0) and body 1 spinning in place at (0,0,2), vr is (0,-2,0).
    // The centripetal term leaves (4,0,0), this one takes off (8,0,0), and the result (-4,0,0) is
    // the circling seen from body 1.
    a = Sub(a, Scaled(Cross(w1, vr), 2.0));
  }
  Project(bdref, isubsref, a);
  a12 = a;
}

void GetRelAng(int32_t bd1, int32_t isubs1, int32_t bd2, int32_t isubs2, int32_t bdref, int32_t isubsref,
               TVector3& ang12, double& angle, bool FromZeroPosition) {
  ang12 = kZero;
  angle = 0.0;
  if (!CheckRelative(bd1, isubs1, bd2, isubs2, bdref, isubsref, "GetRelAng")) return;
  auto matrix = [&](TSimCustomBody* b) {
    TMatrix3 A = b->Ai0Body();
    // Measures the turn from the orientation in Ai0Body0, so a body still in that position gives
    // the identity.
    if (FromZeroPosition) A = Mul(Transposed(b->Ai0Body0), A);
    return A;
  };
  const TMatrix3 A2 = matrix(Body(isubs2, bd2));
  TMatrix3 M = A2;
  // Equal orientations cancel to the identity and so to a zero angle.
  if (Present(bd1, isubs1)) M = Mul(A2, Transposed(matrix(Body(isubs1, bd1))));
  double a = 0.0;
  TVector3 axis = kZero;
  MkVectAng(&a, &axis, &M);
  TVector3 r = Scaled(axis, a);
  if (bdref != 0 && isubsref != 0) {
    // The axis comes out in body axes and is first taken to global ones, as the next rotation
    // starts from there. With FromZeroPosition this step is left out.
    if (!FromZeroPosition) r = MulT(A2, r);
    r = Mul(Body(isubsref, bdref)->Ai0Body(), r);
  }
  ang12 = r;
  angle = a;
}

void GetRelVelAng(int32_t bd1, int32_t isubs1, int32_t bd2, int32_t isubs2, int32_t bdref, int32_t isubsref,
                  TVector3& om12) {
  om12 = kZero;
  if (!CheckRelative(bd1, isubs1, bd2, isubs2, bdref, isubsref, "GetRelVelAng")) return;
  TVector3 w = Body(isubs2, bd2)->Omi0Body();
  if (Present(bd1, isubs1)) w = Sub(w, Body(isubs1, bd1)->Omi0Body());
  Project(bdref, isubsref, w);
  om12 = w;
}

void GetRelAccAng(int32_t bd1, int32_t isubs1, int32_t bd2, int32_t isubs2, int32_t bdref, int32_t isubsref,
                  TVector3& e12) {
  e12 = kZero;
  if (!CheckRelative(bd1, isubs1, bd2, isubs2, bdref, isubsref, "GetRelAccAng")) return;
  TVector3 e;
  AccACalc(bd2, isubs2, 0, e);
  if (Present(bd1, isubs1)) {
    TVector3 e1;
    AccACalc(bd1, isubs1, 0, e1);
    const TVector3 w1 = Body(isubs1, bd1)->Omi0Body(), w2 = Body(isubs2, bd2)->Omi0Body();
    // The difference is corrected for the turning of body 1. With w1 = (0,0,1), w2 = (1,0,1) and
    // no angular accelerations, the result is (0,-1,0).
    e = Sub(Sub(e, e1), Cross(w1, Sub(w2, w1)));
  }
  Project(bdref, isubsref, e);
  e12 = e;
}

// ---------------------------------------------------------------- state names

namespace {
// up to 10 characters as a decimal integer; false when they do not convert
bool ReadIndex(const std::string& text, int32_t& value) {
  // Ten characters keep the sum below 10^10, so it cannot overflow a long long in the loop; the
  // range test afterwards rejects values such as 3000000000. value is written only on success.
  const std::string s = text.substr(0, 10);
  if (s.empty()) return false;
  size_t i = 0;
  bool negative = false;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    i = 1;
  }
  // A sign without digits is not a number.
  if (i >= s.size()) return false;
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    v = v * 10 + (s[i] - '0');
  }
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int32_t>(v);
  return true;
}
}  // namespace

bool ResolveStateVariable(const std::string& Name, double& Value) {
  if (Name == "t") {
    Value = CurrentTime;
    return true;
  }
  const size_t p = Name.find('_');
  // Position 0 would leave no letter for the kind. "x_5" passes here but fails in ReadIndex,
  // because its subsystem part is empty.
  if (p == std::string::npos || p == 0) return false;
  const char kind = Name[0];
  if (kind != 'a' && kind != 'v' && kind != 'x') return false;
  int32_t isubs = 0, k = 0;
  if (!ReadIndex(Name.substr(1, p - 1), isubs) || !ReadIndex(Name.substr(p + 1), k)) return false;
  TSimGeneralSubsystem* s = ServiceRun().State.GeneralSubsystem(isubs);
  if (!s || k < 1 || k > s->fSizeCount) return false;
  // "x2_5" reads coordinate 5 of subsystem 2, which is xss[0][4]. Unlike GetCoord, this does not
  // look at UsePredictedState.
  const TSimVector& v = kind == 'a' ? s->IntegrSet.dx[2] : kind == 'v' ? s->xss[1] : s->xss[0];
  Value = Entry(v, k);
  return true;
}

void InstallStateVariableResolver() { modeltext::Services().StateVariable = ResolveStateVariable; }

}  // namespace qw

/*
 * Computes dry friction for contacts along a line, in space, and in space with an intermediate
 * body. The line contact works through free functions on a plain record, so other code can run the
 * same step without an object; the classes wrap such records. A trial reads the Prev fields and
 * writes the current ones, and the accept functions copy current to Prev, so a caller may repeat
 * trials but must accept once before moving on. The functions at the end keep a shared list of
 * objects and reach them by 1-based index.
 */
#include "simulation/forces/friction.h"

#include <cmath>
#include <utility>

#include "simulation/forces/law_context.h"
#include "simulation/run/run_data.h"

namespace qw {

namespace {

TVector3 Scaled(const TVector3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
TVector3 Plus(const TVector3& a, const TVector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
TVector3 Minus(const TVector3& a, const TVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(const TVector3& a, const TVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Len(const TVector3& a) { return std::sqrt(Dot(a, a)); }

}  // namespace

// ---- one dimension ----

double LineFrictionStep(LineFrictionData& D) {
  // every trial starts from the accepted state
  D.CurrentDiverge = false;
  // The flags are reloaded because an earlier trial of the same step may have switched them.
  // Without this a rejected slip would carry over into the repeated step.
  D.fGrip = D.PrevGripState;
  D.fContact = D.PrevContactState;
  // Clearing the contact flag means that, once accepted, the next trial with real friction starts
  // as a new onset with a fresh grip position.
  if (D.KFriction < kFrictionCoefficientZero) {
    D.fContact = false;
    D.FrictionFrc = 0.0;
    return 0.0;
  }
  // A lifted contact also ends the chatter guard, so the next touch starts with slipping allowed.
  // FrictionFrc keeps its old value here; LineFrictionAccept clears it.
  if (D.NForce <= 0.0) {
    D.fContact = false;
    D.SafeMode = false;
    D.DivergeIndex = 0;
    return 0.0;
  }
  // sliding force against the velocity
  const double Fs =
      std::fabs(D.CurtV) >= kFrictionVelocityZero ? -D.NForce * D.KFriction * D.CurtV / std::fabs(D.CurtV) : 0.0;
  // contact onset: grip where the contact begins
  if (!D.fContact) {
    // With GripX at the present position the spring term is zero, so the first grip force is just
    // -KDiss * CurtV.
    D.FrictionFrc = 0.0;
    D.GripX = D.CurtX;
    D.PrevV = D.CurtV;
    D.fGrip = true;
    D.fContact = true;
    D.StartFrc = 0.0;
    D.PrevFrc = 0.0;
  }
  // the sliding velocity reversed since the accepted step: grip again
  if (!D.fGrip && D.CurtV * D.PrevV < 0.0) {
    // The last accepted force becomes the offset of the new grip. The spring restarts from zero
    // stretch at CurtX, so the force carries on from PrevFrc instead of dropping to zero at the
    // reversal.
    D.StartFrc = D.PrevFrc;
    D.fGrip = true;
    D.GripX = D.CurtX;
  }
  if (D.fGrip) {
    D.FrictionFrc = -D.KStiff * (D.CurtX - D.GripX) - D.KDiss * D.CurtV + D.StartFrc;
    // Grip breaks above NForce * KFriction0, but the force then falls to the sliding value. With
    // NForce 100, KFriction0 0.3 and KFriction 0.2, a grip force of -40 at positive velocity
    // exceeds 30 and becomes -20. Without a sliding direction (Fs zero) or in SafeMode the contact
    // keeps its grip force, even above the limit.
    if (std::fabs(D.FrictionFrc) > std::fabs(D.NForce) * D.KFriction0 && std::fabs(Fs) > 0.0 && !D.SafeMode) {
      D.FrictionFrc = Fs;
      // True when the accepted state was slip in contact: this trial gripped again on the reversal
      // and broke loose at once. The contact test keeps an onset from counting as such a case.
      D.CurrentDiverge = !D.PrevGripState && D.PrevContactState;
      D.fGrip = false;
    }
  } else {
    D.FrictionFrc = Fs;
  }
  return D.FrictionFrc;
}

// Makes the last trial the starting point of the next step. It must run after the trial whose
// result is kept, since it copies whatever that trial left in the record.
void LineFrictionAccept(LineFrictionData& D) {
  D.PrevV = D.CurtV;
  D.PrevGripState = D.fGrip;
  // A trial without normal force returns zero but leaves the old force in the record. Clearing it
  // here keeps that force out of PrevFrc.
  if (!D.fContact) D.FrictionFrc = 0.0;
  D.PrevFrc = D.FrictionFrc;
  D.PrevContactState = D.fContact;
}

// Works on the velocities before and after the step, so LineFrictionAccept, which overwrites
// PrevV, has to come last.
void LineFrictionAcceptGuarded(LineFrictionData& D) {
  if (D.CurtV * D.PrevV < 0.0 && !D.fGrip && D.SlipCount > 0) {
    // a slip that reversed after a few accepted slip steps
    if (D.SlipCount < 4) D.DivergeIndex += D.SlipCount;
    // With a reversal at each accepted step SlipCount is 1 every time and DivergeIndex goes 1, 2,
    // 3, 4. The fourth reversal passes the test (3 < 4), sets SafeMode and raises the index to 9,
    // so nine accepts through the other branch are needed to release it.
    if (kDivergeFactor * D.SlipCount < D.DivergeIndex) {
      D.SafeMode = true;
      D.DivergeIndex += 5;
    }
    D.SlipCount = 0;
  } else {
    if (D.DivergeIndex > 0) --D.DivergeIndex;
    if (D.SafeMode && D.DivergeIndex == 0) D.SafeMode = false;
  }
  // A step that ends in slip counts even when it has just reset the counter, so back-to-back
  // reversals see 1 and not 0.
  D.SlipCount = D.fGrip ? 0 : D.SlipCount + 1;
  LineFrictionAccept(D);
}

namespace {
// coefficients of a contact and no contact yet, along a line or in space
template <class D>
void InitFrictionCoefficients(D& d, double Stiffness, double Damping, double f, double f0) {
  // fGrip is left alone, as a trial reloads it from PrevGripState before use.
  d.KStiff = Stiffness;
  d.KDiss = Damping;
  d.KFriction = f;
  d.KFriction0 = f0;
  d.fContact = false;
  d.PrevGripState = false;
  d.PrevContactState = false;
}
}  // namespace

void T1DFrictionForce::Init(double Stiffness, double Damping, double f, double f0) {
  InitFrictionCoefficients(Data, Stiffness, Damping, f, f0);
}

void T1DFrictionForce::SetInitialState() {
  // Clearing the accepted contact is enough for the grip data: the next loaded trial takes the
  // onset branch, which rewrites GripX, PrevV, StartFrc and PrevFrc.
  Data.PrevGripState = false;
  Data.PrevContactState = false;
}

double T1DFrictionForce::Compute(TRunData& /*run*/, double N, double x, double v) {
  Data.NForce = N;
  Data.CurtX = x;
  Data.CurtV = v;
  return LineFrictionStep(Data);
}

// ---- three dimensions ----

void T3DFrictionForce::Init(double Stiffness, double Damping, double f, double f0) {
  InitFrictionCoefficients(Data, Stiffness, Damping, f, f0);
  Data.PrevV = Data.CurtV = Data.CurtR = Data.GripR = TVector3{};
  Data.FrictionFrc = Data.StartFrc = Data.PrevFrc = TVector3{};
}

void T3DFrictionForce::SetInitialState() {
  Data.fContact = Data.fGrip = false;
  Data.NForce = 0.0;
  Data.PrevV = Data.CurtV = Data.CurtR = Data.GripR = TVector3{};
  Data.FrictionFrc = Data.StartFrc = Data.PrevFrc = TVector3{};
  Data.PrevGripState = Data.PrevContactState = false;
}

void T3DFrictionForce::RefreshContactState() {
  Data.PrevV = Data.CurtV;
  Data.PrevGripState = Data.fGrip;
  if (!Data.fContact) Data.FrictionFrc = TVector3{};
  Data.PrevFrc = Data.FrictionFrc;
  Data.PrevContactState = Data.fContact;
}

void T3DFrictionForce::Compute(TRunData& /*run*/, const TVector3& V, const TVector3& R, double f, double f0, double N,
                               TVector3& Force, bool& GripPhase) {
  // The coefficients passed with the call replace those given to Init, so they may vary from call
  // to call; stiffness and damping stay as Init set them.
  Data.KFriction = f;
  Data.KFriction0 = f0;
  Data.NForce = N;
  Data.CurtV = V;
  Data.CurtR = R;
  Step();
  Force = Data.FrictionFrc;
  GripPhase = Data.fGrip;
}

void T3DFrictionForce::Step() {
  FrictionData& D = Data;
  D.fGrip = D.PrevGripState;
  D.fContact = D.PrevContactState;
  if (D.NForce <= 0.0) {
    D.fContact = false;
    D.FrictionFrc = TVector3{};
    return;
  }
  // sliding force against the velocity
  const double speed = Len(D.CurtV);
  const bool moving = speed >= kFrictionVelocityZero;
  // Dividing by the speed leaves a unit direction, so the length of Fs is NForce * KFriction
  // whatever the speed.
  const TVector3 Fs = moving ? Scaled(D.CurtV, -D.NForce * D.KFriction / speed) : TVector3{};
  if (!D.fContact) {
    // onset: grip where the contact begins
    D.GripR = D.CurtR;
    D.fGrip = true;
    D.fContact = true;
    D.StartFrc = TVector3{};
    D.FrictionFrc = Scaled(D.CurtV, -D.KDiss);
  } else {
    if (!D.fGrip) {
      // In space a reversal is a turn of more than 90 degrees from the accepted velocity; a
      // smaller turn keeps slipping, with the force following the new direction.
      if (Dot(D.CurtV, D.PrevV) < 0.0) {
        D.fGrip = true;
        D.GripR = D.CurtR;
        D.StartFrc = D.PrevFrc;
      } else {
        D.FrictionFrc = Fs;
        return;
      }
    }
    D.FrictionFrc = Plus(Minus(Scaled(Minus(D.CurtR, D.GripR), -D.KStiff), Scaled(D.CurtV, D.KDiss)), D.StartFrc);
  }
  // above the grip limit the contact slips; a contact that does not move has
  // no sliding direction and keeps its grip force
  if (moving && Len(D.FrictionFrc) * D.KFriction > Len(Fs) * D.KFriction0) {
    D.FrictionFrc = Fs;
    D.fGrip = false;
  }
}

// ---- three dimensions with an intermediate body ----

namespace {

// A x = b by Gaussian elimination with partial pivoting; false when a pivot
// is below tol
bool Solve3(double A[3][3], double b[3], double x[3], double tol) {
  // A and b are overwritten by the elimination, so the caller has to build them afresh for each
  // solve. On a false return x is untouched.
  for (int c = 0; c < 3; ++c) {
    int p = c;
    for (int r = c + 1; r < 3; ++r)
      if (std::fabs(A[r][c]) > std::fabs(A[p][c])) p = r;
    if (std::fabs(A[p][c]) < tol) return false;
    if (p != c) {
      for (int k = 0; k < 3; ++k) std::swap(A[p][k], A[c][k]);
      std::swap(b[p], b[c]);
    }
    for (int r = c + 1; r < 3; ++r) {
      const double m = A[r][c] / A[c][c];
      for (int k = c; k < 3; ++k) A[r][k] -= m * A[c][k];
      b[r] -= m * b[c];
    }
  }
  for (int r = 2; r >= 0; --r) {
    double s = b[r];
    for (int k = r + 1; k < 3; ++k) s -= A[r][k] * x[k];
    x[r] = s / A[r][r];
  }
  return true;
}

// Bounds the Newton loop below. If it runs out, the step goes on with the last iterate.
constexpr int32_t kComboIterations = 21;

}  // namespace

void T3DComboFrictionForce::RefreshContactState() {
  T3DFrictionForce::RefreshContactState();
  // Commits the body's displacement, from which the next implicit Euler step starts. PrevV is set
  // after the base call because that call stores the full velocity of the contact point there.
  rBody0P = rBody0;
  // the velocity relative to the intermediate body
  Data.PrevV = Minus(Data.CurtV, vBody0);
}

void T3DComboFrictionForce::SetInitialState() {
  T3DFrictionForce::SetInitialState();
  rBody0 = vBody0 = rBody0P = TVector3{};
}

void T3DComboFrictionForce::Compute(TRunData& run, const TVector3& V, const TVector3& R, double f, double f0,
                                    double N, TVector3& Force, bool& GripPhase) {
  FrictionData& D = Data;
  D.KFriction = f;
  D.KFriction0 = f0;
  D.NForce = N;
  D.CurtV = V;
  D.CurtR = R;
  D.fGrip = D.PrevGripState;
  D.fContact = D.PrevContactState;
  Iterations = 0;
  auto done = [&] {
    Force = D.FrictionFrc;
    GripPhase = D.fGrip;
  };
  if (N <= 0.0) {
    D.fContact = false;
    D.FrictionFrc = TVector3{};
    return done();
  }
  const double speed = Len(V);
  if (!D.fContact) {
    // onset: grip where the contact begins, the body at rest on the slider
    D.GripR = R;
    rBody0 = vBody0 = TVector3{};
    D.fGrip = D.fContact = true;
    D.StartFrc = TVector3{};
    D.FrictionFrc = Scaled(V, -D.KDiss);
    if (speed >= kFrictionVelocityZero && Len(D.FrictionFrc) * f > N * f * f0) {
      D.FrictionFrc = Scaled(V, -N * f / speed);
      D.fGrip = false;
    }
    return done();
  }
  // Leaving here also protects the divisions by N * f that follow.
  if (!D.fGrip && N * f <= 0.0) {
    // no sliding force: nothing holds the intermediate body
    D.FrictionFrc = TVector3{};
    return done();
  }
  if (!D.fGrip) {
    // the intermediate body relaxes: implicit Euler over the step, Newton iteration
    double a = D.KDiss / (N * f);
    // a divides in lambda and c below, so a contact without damping gets a small value instead of
    // zero.
    if (a == 0.0) a = 0.001;
    const double b = D.KStiff / (N * f);
    const double h = run.Laws.CurrentStepSize;
    rBody0 = rBody0P;
    for (int32_t it = 0; it < kComboIterations; ++it) {
      Iterations = it + 1;
      const TVector3 w = Plus(Scaled(V, a), Scaled(rBody0, b));
      const double wl = Len(w);
      // A vanishing w has no direction and would divide by zero. Giving the body the contact
      // point's velocity makes u zero below, so the step ends in slip with zero force.
      if (wl <= 1e-10) {
        vBody0 = V;
        rBody0 = R;
        break;
      }
      // Balancing spring and damper against the sliding force gives w = u * (a + 1/|u|) for the
      // slip velocity u, hence |u| = (wl - 1) / a and u = lambda * w. For a = 0.5 and wl = 3,
      // lambda is 4/3 and |u| is 4. With wl below 1 lambda is negative and u points against w.
      const double lambda = (wl - 1.0) / (a * wl);
      vBody0 = Minus(V, Scaled(w, lambda));
      const double c = h * b / (a * wl * wl * wl);
      const double wv[3] = {w.x, w.y, w.z};
      double A[3][3];
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) A[i][j] = c * wv[i] * wv[j] + (i == j ? 1.0 + h * lambda * b : 0.0);
      const TVector3 res = Minus(Minus(rBody0, rBody0P), Scaled(vBody0, h));
      double rhs[3] = {res.x, res.y, res.z}, dx[3] = {0, 0, 0};
      if (!Solve3(A, rhs, dx, 1e-10)) break;
      rBody0 = {rBody0.x - dx[0], rBody0.y - dx[1], rBody0.z - dx[2]};
      if (std::fabs(dx[0]) + std::fabs(dx[1]) + std::fabs(dx[2]) <= 1e-8) break;
    }
    const TVector3 u = Minus(V, vBody0);
    // PrevV holds the accepted velocity relative to the body, so this compares like with like.
    // GripR is then chosen so that R - GripR gives back rBody0, and the spring stretch does not
    // jump when grip begins.
    if (Dot(u, D.PrevV) < 0.0) {
      D.fGrip = true;
      D.GripR = Minus(R, rBody0);
    } else {
      const double ul = Len(u);
      D.FrictionFrc = ul > kFrictionVelocityZero ? Scaled(u, -N * f / ul) : TVector3{};
      return done();
    }
  }
  // gripping: the body follows the contact point
  rBody0 = Minus(R, D.GripR);
  vBody0 = V;
  D.FrictionFrc = Minus(Scaled(vBody0, -D.KDiss), Scaled(rBody0, D.KStiff));
  if (Len(D.FrictionFrc) > N * f0) {
    // A moving contact gets the sliding force against its velocity. At rest the grip force keeps
    // its direction and is scaled down: 31 with f 0.2 and f0 0.3 becomes about 20.7.
    D.FrictionFrc = speed > kFrictionVelocityZero ? Scaled(vBody0, -N * f / speed) : Scaled(D.FrictionFrc, f / f0);
    D.fGrip = false;
  }
  done();
}

// ---- the service objects ----

int32_t AddFrictionForce(double fFriction, double fFriction0, double cStiff, double cDiss, int32_t FrcType) {
  std::unique_ptr<TCustomFrictionForce> obj;
  if (FrcType == 0)
    obj = std::make_unique<T1DFrictionForce>();
  else if (FrcType == 1)
    obj = std::make_unique<T3DFrictionForce>();
  else
    return -1;
  // Init takes stiffness and damping before the coefficients, the reverse of this function's own
  // order.
  obj->Init(cStiff, cDiss, fFriction, fFriction0);
  auto& list = ServiceFrictionForces();
  list.push_back(std::move(obj));
  // The size after the append is the new object's 1-based index. It names the same object only as
  // long as nothing before it is removed from the list.
  return static_cast<int32_t>(list.size());
}

double GetFrictionForce(int32_t index, double NForce, double x, double v) {
  auto& list = ServiceFrictionForces();
  if (index < 1 || index > static_cast<int32_t>(list.size())) return 0.0;
  // an index of a three-dimensional object names no line contact
  T1DFrictionForce* obj = list[static_cast<size_t>(index) - 1]->As1D();
  return obj ? obj->Compute(RunOfThread(), NForce, x, v) : 0.0;
}

void Get3DFrictionForce(int32_t index, double fFriction, double fFriction0, double NForce, const double* V,
                        const double* R, double* Force, bool* GripPhase) {
  auto& list = ServiceFrictionForces();
  T3DFrictionForce* obj = nullptr;
  if (index >= 1 && index <= static_cast<int32_t>(list.size()))
    obj = list[static_cast<size_t>(index) - 1]->As3D();
  if (!obj) {
    Force[0] = Force[1] = Force[2] = 0.0;
    *GripPhase = false;
    return;
  }
  TVector3 F{};
  bool grip = false;
  obj->Compute(RunOfThread(), {V[0], V[1], V[2]}, {R[0], R[1], R[2]}, fFriction, fFriction0, NForce, F, grip);
  Force[0] = F.x;
  Force[1] = F.y;
  Force[2] = F.z;
  *GripPhase = grip;
}

}  // namespace qw

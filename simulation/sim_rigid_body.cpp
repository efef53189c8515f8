#include "simulation/sim_rigid_body.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "foundation/app_globals.h"
#include "foundation/wide_registers.h"
#include "model/bodies/body.h"
#include "model/bodies/rigid_body_data.h"
#include "model/custom_object.h"
#include "model/joints/joint.h"
#include "simulation/algorithms/joint_factor.h"
#include "simulation/fpu_guard.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem.h"
#include "simulation/task_calls.h"
#include "simulation/task_interface.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qw {

using namespace v3;

namespace {

double Dot(const TVector3& a, const TVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// S(a) S(b) = b a^T - (a . b) I, with S the cross-product matrix (x - 0 is x: the
// entries off the diagonal are the products alone)
TMatrix3 SkewSkew(const TVector3& a, const TVector3& b) {
  const double d = Dot(a, b);
  return TMatrix3{{b.x * a.x - d, b.x * a.y, b.x * a.z, b.y * a.x, b.y * a.y - d, b.y * a.z, b.z * a.x, b.z * a.y,
                   b.z * a.z - d}};
}

// M := M - S(a) S(b) in place, each element as Mat3SubFrom(M, SkewSkew(a, b)) forms it
void SubtractSkewSkew(TMatrix3& M, const TVector3& a, const TVector3& b) {
  const double d = Dot(a, b);
  const double ax = a.x, ay = a.y, az = a.z, bx = b.x, by = b.y, bz = b.z;
  M.m[0] = M.m[0] - (bx * ax - d);
  M.m[1] = M.m[1] - bx * ay;
  M.m[2] = M.m[2] - bx * az;
  M.m[3] = M.m[3] - by * ax;
  M.m[4] = M.m[4] - (by * ay - d);
  M.m[5] = M.m[5] - by * az;
  M.m[6] = M.m[6] - bz * ax;
  M.m[7] = M.m[7] - bz * ay;
  M.m[8] = M.m[8] - (bz * az - d);
}

// two doubles in one register: the translational and the rotational half of a
// column's product side by side, each lane with the scalar product's operations
// in their order
typedef double TPair __attribute__((vector_size(16)));

// (t . sv) + (r . sw) for a composite column kept paired as (t.x, r.x, t.y, r.y, t.z, r.z) and
// a joint column as (sv.x, sw.x, sv.y, sw.y, sv.z, sw.z): each dot product summed from x to z,
// the two then added, as the scalar form does
struct TPairedColumn {
  TPair c0, c1, c2;
};

// the composite column's pairs in registers: the row written beside it is no alias of them
inline TPairedColumn LoadPaired(const double* C) {
  TPairedColumn c;
  std::memcpy(&c.c0, C, sizeof c.c0);
  std::memcpy(&c.c1, C + 2, sizeof c.c1);
  std::memcpy(&c.c2, C + 4, sizeof c.c2);
  return c;
}

inline double PairedDot(const TPairedColumn& c, const double* S) {
  TPair s0, s1, s2;
  std::memcpy(&s0, S, sizeof s0);
  std::memcpy(&s1, S + 2, sizeof s1);
  std::memcpy(&s2, S + 4, sizeof s2);
  const TPair p = c.c0 * s0 + c.c1 * s1 + c.c2 * s2;
  return p[0] + p[1];
}

// The entries of a row against the columns kept in the subsystem's store: entry j is
// (t . sv_j) + (r . sw_j), each dot product summed from x to z and the two then added, as
// PairedDot forms it; sc is the composite column (t.x, t.y, t.z, r.x, r.y, r.z), cols the
// store's six component rows of stride entries. The entries do not depend on each other: the
// lanes of a register take one entry each, with that entry's operations in their order.
inline double StoredEntry(const double* sc, const double* cols, size_t stride, size_t j) {
  const double t = sc[0] * cols[j] + sc[1] * cols[stride + j] + sc[2] * cols[2 * stride + j];
  const double r = sc[3] * cols[3 * stride + j] + sc[4] * cols[4 * stride + j] + sc[5] * cols[5 * stride + j];
  return t + r;
}

struct TPairRows {
  // entries lo..hi-1 into row[lo..hi-1]
  static void Entries(const double* sc, const double* cols, size_t stride, size_t lo, size_t hi, double* row) {
    size_t j = lo;
#if defined(__SSE2__)
    const __m128d tx = _mm_set1_pd(sc[0]), ty = _mm_set1_pd(sc[1]), tz = _mm_set1_pd(sc[2]);
    const __m128d rx = _mm_set1_pd(sc[3]), ry = _mm_set1_pd(sc[4]), rz = _mm_set1_pd(sc[5]);
    const auto pair = [&](size_t at) {
      const double* c = cols + at;
      __m128d t = _mm_mul_pd(tx, _mm_loadu_pd(c));
      t = _mm_add_pd(t, _mm_mul_pd(ty, _mm_loadu_pd(c + stride)));
      t = _mm_add_pd(t, _mm_mul_pd(tz, _mm_loadu_pd(c + 2 * stride)));
      __m128d r = _mm_mul_pd(rx, _mm_loadu_pd(c + 3 * stride));
      r = _mm_add_pd(r, _mm_mul_pd(ry, _mm_loadu_pd(c + 4 * stride)));
      r = _mm_add_pd(r, _mm_mul_pd(rz, _mm_loadu_pd(c + 5 * stride)));
      _mm_storeu_pd(row + at, _mm_add_pd(t, r));
    };
    for (; j + 2 <= hi; j += 2) pair(j);
    // an odd count: the last pair again over the entry before (the same value written twice)
    if (j < hi && hi - lo >= 2) return pair(hi - 2);
#endif
    for (; j < hi; ++j) row[j] = StoredEntry(sc, cols, stride, j);
  }
};

#if defined(QW_WIDE_REGISTERS)
struct TWideRows {
  // four entries from at, the composite column's components broadcast in b
  QW_WIDE static inline void Four(const __m256d (&b)[6], const double* cols, size_t stride, size_t at, double* row) {
    const double* c = cols + at;
    __m256d t = _mm256_mul_pd(b[0], _mm256_loadu_pd(c));
    t = _mm256_add_pd(t, _mm256_mul_pd(b[1], _mm256_loadu_pd(c + stride)));
    t = _mm256_add_pd(t, _mm256_mul_pd(b[2], _mm256_loadu_pd(c + 2 * stride)));
    __m256d r = _mm256_mul_pd(b[3], _mm256_loadu_pd(c + 3 * stride));
    r = _mm256_add_pd(r, _mm256_mul_pd(b[4], _mm256_loadu_pd(c + 4 * stride)));
    r = _mm256_add_pd(r, _mm256_mul_pd(b[5], _mm256_loadu_pd(c + 5 * stride)));
    _mm256_storeu_pd(row + at, _mm256_add_pd(t, r));
  }
  QW_WIDE static void Entries(const double* sc, const double* cols, size_t stride, size_t lo, size_t hi, double* row) {
    if (hi - lo >= 4) {
      size_t j = lo;
      const __m256d b[6] = {_mm256_set1_pd(sc[0]), _mm256_set1_pd(sc[1]), _mm256_set1_pd(sc[2]),
                            _mm256_set1_pd(sc[3]), _mm256_set1_pd(sc[4]), _mm256_set1_pd(sc[5])};
      for (; j + 4 <= hi; j += 4) Four(b, cols, stride, j, row);
      // the rest: the last four again over entries already written (the same values)
      if (j < hi) Four(b, cols, stride, hi - 4, row);
      return;
    }
    // a short row: the paired registers
    TPairRows::Entries(sc, cols, stride, lo, hi, row);
  }
};

#endif

// entries lo..hi-1 of a row from the store, with the widest registers the processor has
void StoredEntries(const double* sc, const double* cols, size_t stride, size_t lo, size_t hi, double* row) {
#if defined(QW_WIDE_REGISTERS)
  if (WideRegisters()) return TWideRows::Entries(sc, cols, stride, lo, hi, row);
#endif
  TPairRows::Entries(sc, cols, stride, lo, hi, row);
}

// the bodies above whose columns a row takes from the store at the least (a shorter run is
// cheaper one entry after the other than through the call), and the coordinates of the
// subsystems whose bodies keep their columns there (in a smaller one the stores cost more
// than the rows save)
constexpr int32_t kStoredRowMin = 6;
constexpr size_t kStoredCoordinatesMin = 24;

// a body of numeric equations (or of no subsystem); the file's own check, made in place
inline bool NumericBody(const TSimGeneralSubsystem* s) { return !s || s->fNumericEquations; }

// whether rows row0+1..row0+rows of the mass matrix exist with columns 1..cols:
// checked once per block, so that the O(N^2) pass writes its elements unchecked
inline bool MassBlockInside(const TSimGeneralSubsystem& s, int32_t row0, int32_t rows, int32_t cols) {
  if (row0 < 0 || rows < 1 || cols < 1 || static_cast<size_t>(row0 + rows) > s.ssMassMatrix.size()) return false;
  for (int32_t r = row0; r < row0 + rows; ++r)
    if (static_cast<size_t>(cols) > s.ssMassMatrix[static_cast<size_t>(r)].size()) return false;
  return true;
}

// A^T M, the terms in the order of the general product
inline TMatrix3 TransposedTimes(const TMatrix3& A, const TMatrix3& M) {
  TMatrix3 r;
  for (int32_t i = 1; i <= 3; ++i)
    for (int32_t j = 1; j <= 3; ++j) r(i, j) = A(1, i) * M(1, j) + A(2, i) * M(2, j) + A(3, i) * M(3, j);
  return r;
}

// A^T B A: a tensor in body axes turned into global axes (A maps global to
// body) into out; a tensor diagonal in body axes scales the rows of A. The
// diagonal case, the common one, written out element by element from local
// copies (out may be a member of the object that holds A)
void ToGlobal(const TMatrix3& A, const TMatrix3& B, TMatrix3& out) {
  if (B(1, 2) != 0 || B(1, 3) != 0 || B(2, 1) != 0 || B(2, 3) != 0 || B(3, 1) != 0 || B(3, 2) != 0) {
    out = TransposedTimes(A, Mul(B, A));
    return;
  }
  const double a11 = A.m[0], a12 = A.m[1], a13 = A.m[2];
  const double a21 = A.m[3], a22 = A.m[4], a23 = A.m[5];
  const double a31 = A.m[6], a32 = A.m[7], a33 = A.m[8];
  const double d1 = B.m[0], d2 = B.m[4], d3 = B.m[8];
  // the rows of A scaled: ba(i, j) = B(i, i) A(i, j)
  const double b11 = d1 * a11, b12 = d1 * a12, b13 = d1 * a13;
  const double b21 = d2 * a21, b22 = d2 * a22, b23 = d2 * a23;
  const double b31 = d3 * a31, b32 = d3 * a32, b33 = d3 * a33;
  // out(i, j) = A(1, i) ba(1, j) + A(2, i) ba(2, j) + A(3, i) ba(3, j)
  out.m[0] = a11 * b11 + a21 * b21 + a31 * b31;
  out.m[1] = a11 * b12 + a21 * b22 + a31 * b32;
  out.m[2] = a11 * b13 + a21 * b23 + a31 * b33;
  out.m[3] = a12 * b11 + a22 * b21 + a32 * b31;
  out.m[4] = a12 * b12 + a22 * b22 + a32 * b32;
  out.m[5] = a12 * b13 + a22 * b23 + a32 * b33;
  out.m[6] = a13 * b11 + a23 * b21 + a33 * b31;
  out.m[7] = a13 * b12 + a23 * b22 + a33 * b32;
  out.m[8] = a13 * b13 + a23 * b23 + a33 * b33;
}

// A12^T P into out, the body's orientation from its parent's through the
// joint; a joint turned about one coordinate axis k mixes two rows of P and
// keeps the third (P read whole before out is written: out may be P)
template <int32_t k>
void TurnedAbout(const TMatrix3& A12, const TMatrix3& P, TMatrix3& out) {
  constexpr int32_t p = k % 3 + 1, q = p % 3 + 1;
  const double c = A12(p, p), s = A12(q, p);
  const double p1 = P(p, 1), p2 = P(p, 2), p3 = P(p, 3);
  const double q1 = P(q, 1), q2 = P(q, 2), q3 = P(q, 3);
  const double k1 = P(k, 1), k2 = P(k, 2), k3 = P(k, 3);
  out(k, 1) = k1, out(k, 2) = k2, out(k, 3) = k3;
  out(p, 1) = c * p1 + s * q1;
  out(p, 2) = c * p2 + s * q2;
  out(p, 3) = c * p3 + s * q3;
  out(q, 1) = -s * p1 + c * q1;
  out(q, 2) = -s * p2 + c * q2;
  out(q, 3) = -s * p3 + c * q3;
}

inline void ThroughJoint(const TJointMotion& J, const TMatrix3& P, TMatrix3& out) {
  // the rows that the turn mixes known to the compiler
  switch (J.A12Axis) {
    case 1: return TurnedAbout<1>(J.A12, P, out);
    case 2: return TurnedAbout<2>(J.A12, P, out);
    case 3: return TurnedAbout<3>(J.A12, P, out);
    default: out = TransposedTimes(J.A12, P);
  }
}

}  // namespace

TSimRigidBody::TSimRigidBody(TBasicElement* AParent, TSimGeneralSubsystem* subsystem)
    : TSimCustomBody(AParent), Subsystem(subsystem) {
  PositionComputed = false;
  FInertiaTensor = FInertiaTensorO = TMatrix3{};
  if (subsystem) isubsParent = subsystem->fssindex;
  auto* data = dynamic_cast<TRigidBodyData*>(AParent);
  if (!data) {
    // the base body: the ground of the subsystem, fixed
    SetKinematicsPresented(true);
    return;
  }
  ParentBody = data->Parent;
  if (!data->FAutoInertia) {
    AddRefreshExpression(data->Inert[0], &FMass);
    double* tensor[6] = {&FInertiaTensor(1, 1), &FInertiaTensor(1, 2), &FInertiaTensor(1, 3),
                         &FInertiaTensor(2, 2), &FInertiaTensor(2, 3), &FInertiaTensor(3, 3)};
    for (int32_t k = 0; k < 6; ++k) AddRefreshExpression(data->Inert[static_cast<size_t>(k + 1)], tensor[k]);
    for (int32_t i = 1; i <= 3; ++i) AddRefreshExpression(data->GetCenterExpression(i), &rc(i));
  }
  if (data->AddedMassPresented()) {
    hAddedMassPresented = true;
    for (int32_t i = 1; i <= 3; ++i)
      for (int32_t j = 1; j <= 3; ++j) {
        if (j >= i) {
          AddRefreshExpression(data->GetAddedMass(i, j), &AM11(i, j));
          AddRefreshExpression(data->GetAddedMass(i + 3, j + 3), &AM22(i, j));
        }
        AddRefreshExpression(data->GetAddedMass(i, j + 3), &AM12(i, j));
      }
  }
}

bool TSimRigidBody::IsNumeric() const { return NumericBody(Subsystem); }

// ---------------------------------------------------------------- lazy readers
// (a value already there comes back at once: the computation is a call of its own, so that the
// common case sets up no frame)

const TMatrix3& TSimRigidBody::Ai0Body() {
  if (Ai0Presented) return fAi0;
  // a task library gives the orientations of all bodies at once, under one guard
  if (Subsystem->ssAllProc.DoAi0 && LibraryOrientations()) return fAi0;
  Ai0Presented = true;
  CallDoAi0(fAi0, Subsystem->CurrentX(), Subsystem->CurrentV(), bodyIndex, Subsystem->fssindex);
  if (Subsystem->OrientationPresented) fAi0 = Mul(fAi0, Transposed(Subsystem->ssOrientation));
  return fAi0;
}

[[gnu::noinline]] bool TSimRigidBody::LibraryOrientations() {
  TSimGeneralSubsystem& s = *Subsystem;
  const ProcAi0 ai0 = s.ssAllProc.DoAi0;
  double* x = s.CurrentX();
  double* v = s.CurrentV();
  const int32_t isubs = s.fssindex;
  const int32_t count = std::min(s.fBodyCount, s.ArrayOfBody.Count() - 1);
  {
    TFpuGuard guard;
    for (int32_t i = 1; i <= count; ++i) {
      TSimCustomBody* b = s.ArrayOfBody.GetItem(i);
      TSimRigidBody* body = b ? b->AsRigidBody() : nullptr;
      if (!body || body->Ai0Presented || body->Subsystem != &s || body->bodyIndex < 1) continue;
      TMatrix3 a{};
      ai0(reinterpret_cast<Trans_Matr*>(a.m), x, v, body->bodyIndex, isubs);
      // a value that is not finite is left to the body's own reader, which reports it
      if (std::all_of(std::begin(a.m), std::end(a.m), [](double d) { return std::isfinite(d); })) body->TakeLibraryAi0(a);
    }
  }
  return Ai0Presented;
}

void TSimRigidBody::TakeLibraryAi0(const TMatrix3& a) {
  fAi0 = Subsystem->OrientationPresented ? Mul(a, Transposed(Subsystem->ssOrientation)) : a;
  Ai0Presented = true;
}

const TVector3& TSimRigidBody::Ri0Body() { return Ri0Presented ? fRi0 : ReadRi0(); }

[[gnu::noinline]] const TVector3& TSimRigidBody::ReadRi0() {
  Ri0Presented = true;
  CallDoCoor(fRi0, Subsystem->CurrentX(), Subsystem->CurrentV(), bodyIndex, Subsystem->fssindex);
  if (Subsystem->OrientationPresented) fRi0 = Mul(Subsystem->ssOrientation, fRi0);
  if (Subsystem->PositionPresented) fRi0 = Add(fRi0, Subsystem->ssPosition);
  return fRi0;
}

const TVector3& TSimRigidBody::Vi0Body() { return Vi0Presented ? fVi0 : ReadVi0(); }

[[gnu::noinline]] const TVector3& TSimRigidBody::ReadVi0() {
  Vi0Presented = true;
  CallDoVel(fVi0, Subsystem->CurrentX(), Subsystem->CurrentV(), bodyIndex, Subsystem->fssindex);
  if (Subsystem->OrientationPresented) fVi0 = Mul(Subsystem->ssOrientation, fVi0);
  return fVi0;
}

const TVector3& TSimRigidBody::Wi0Body() { return Wi0Presented ? fWi0 : ReadWi0(); }

[[gnu::noinline]] const TVector3& TSimRigidBody::ReadWi0() {
  Wi0Presented = true;
  CallDoAcc(fWi0, Subsystem->CurrentX(), Subsystem->CurrentV(), bodyIndex, Subsystem->fssindex);
  if (Subsystem->OrientationPresented) fWi0 = Mul(Subsystem->ssOrientation, fWi0);
  return fWi0;
}

namespace {
// symbolic equations of the first three methods give angular rates in body axes
bool RatesInBodyAxes(TSimGeneralSubsystem* s) {
  TSimSubsystem* sim = s ? s->AsSim() : nullptr;
  return sim && sim->lGenerationMethod < 3 && !s->fNumericEquations;
}
}  // namespace

const TVector3& TSimRigidBody::Omi0Body() { return Omi0Presented ? fOmi0 : ReadOmi0(); }

[[gnu::noinline]] const TVector3& TSimRigidBody::ReadOmi0() {
  Omi0Presented = true;
  CallDoVelA(fOmi0, Subsystem->CurrentX(), Subsystem->CurrentV(), bodyIndex, Subsystem->fssindex);
  if (RatesInBodyAxes(Subsystem)) fOmi0 = MulT(Ai0Body(), fOmi0);
  return fOmi0;
}

void TSimRigidBody::TakeLibraryOmi0(const TVector3& w) {
  fOmi0 = RatesInBodyAxes(Subsystem) ? MulT(Ai0Body(), w) : w;
  Omi0Presented = true;
}

const TVector3& TSimRigidBody::Ei0Body() { return Ei0Presented ? fEi0 : ReadEi0(); }

[[gnu::noinline]] const TVector3& TSimRigidBody::ReadEi0() {
  Ei0Presented = true;
  CallDoAccA(fEi0, Subsystem->CurrentX(), Subsystem->CurrentV(), bodyIndex, Subsystem->fssindex);
  if (RatesInBodyAxes(Subsystem)) fEi0 = MulT(Ai0Body(), fEi0);
  return fEi0;
}

const TVector3& TSimRigidBody::Rc0Body() {
  if (Rc0Presented) return fRc0;
  Rc0Presented = true;
  fRc0 = MulT(TSimRigidBody::Ai0Body(), rc);
  return fRc0;
}

// ---------------------------------------------------------------- refresh

void TSimRigidBody::Refresh() {
  JArrayCount = 0;
  afrcPresented = atrqPresented = PositionComputed = false;
  // each cleared on its own: a chained assignment reads back what it just stored
  const TVector3 zero{0.0, 0.0, 0.0};
  applForce = zero, applMoment = zero, fRc0 = zero;
  AForce = zero, AMoment = zero, IForce = zero, IMoment = zero, RForce = zero, RMoment = zero;
  // numeric subsystems compute the whole tree at once; the ground stays where it is
  if (!NumericBody(Subsystem) && bodyIndex > 0) SetKinematicsPresented(false);
  Rc0Presented = false;
}

void TSimRigidBody::RefreshExpressions(TRunData& run, bool ForcesOnly) {
  auto* data = dynamic_cast<TRigidBodyData*>(Parent);
  if (!data) return;
  TSimBasicElement::RefreshExpressions(run, ForcesOnly);
  if (data->FAutoInertia) {
    // the geometry gives the values; they are read as plain numbers
    data->CalculateInertia();
    FMass = TrimStrToFloat(data->Inert[0]);
    for (int32_t i = 1; i <= 3; ++i) {
      rc(i) = TrimStrToFloat(data->GetCenterExpression(i));
      for (int32_t j = i; j <= 3; ++j) FInertiaTensor(i, j) = TrimStrToFloat(data->GetInertiaExpression(i, j));
    }
  }
  rcPresented = Vec3Length(rc) > 0;
  for (int32_t i = 1; i <= 3; ++i)
    for (int32_t j = 1; j < i; ++j) FInertiaTensor(i, j) = FInertiaTensor(j, i);
  FInertiaTensorO = FInertiaTensor;
  if (IsNumeric() && rcPresented) {
    // the tensor about the body origin
    TMatrix3 s = SkewSkew(rc, rc);
    for (double& v : s.m) v *= FMass;
    Mat3SubFrom(FInertiaTensorO, s);
  }
  // the task library reads the mass data from the connection record
  const int32_t isubs = Subsystem ? Subsystem->fssindex : 0;
  const size_t b = static_cast<size_t>(bodyIndex - 1);
  if (bodyIndex >= 1 && isubs >= 1 && isubs <= run.State.DllConnection.NSubsys) {
    const size_t s = static_cast<size_t>(isubs - 1);
    if (run.State.DllConnection.mass && run.State.DllConnection.mass[s]) run.State.DllConnection.mass[s][b] = FMass;
    if (run.State.DllConnection.rcenter && run.State.DllConnection.rcenter[s])
      for (int32_t i = 0; i < 3; ++i) run.State.DllConnection.rcenter[s][b][i] = rc(i + 1);
    if (run.State.DllConnection.tinertia && run.State.DllConnection.tinertia[s])
      for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j) run.State.DllConnection.tinertia[s][b][i][j] = FInertiaTensor(i + 1, j + 1);
  }
  if (data->AddedMassPresented()) {
    hAddedMassPresented = true;
    for (int32_t i = 1; i <= 3; ++i)
      for (int32_t j = 1; j < i; ++j) {
        AM11(i, j) = AM11(j, i);
        AM22(i, j) = AM22(j, i);
      }
  }
}

// ---------------------------------------------------------------- points

TVector3 TSimRigidBody::R0ToLocal(const TVector3& R0) { return Mul(Ai0Body(), Sub(R0, Ri0Body())); }

TVector3 TSimRigidBody::RoToBody(const TVector3& Ro, const TSimRigidBody& Body) const {
  return Mul(fAi0, Sub(Add(Body.fRi0, MulT(Body.fAi0, Ro)), fRi0));
}

void TSimRigidBody::GetBodyVeloc(const TVector3& ro, TVector3& Value, bool roGlobal) {
  const TVector3 r = roGlobal ? ro : MulT(Ai0Body(), ro);
  Value = Add(Vi0Body(), Cross(Omi0Body(), r));
}

void TSimRigidBody::GetBodyAccel(const TVector3& ro, TVector3& Value, bool roGlobal) {
  const TVector3 r = roGlobal ? ro : MulT(Ai0Body(), ro);
  const TVector3& w = Omi0Body();
  Value = Add(Wi0Body(), Add(Cross(Ei0Body(), r), Cross(w, Cross(w, r))));
}

bool TSimRigidBody::GetBodyJacobianIndex(int32_t& index, int32_t isubs) const {
  for (int32_t k = 0; k < JArrayCount; ++k)
    if (JIndexArray[static_cast<size_t>(k)] == index && JSubsArray[static_cast<size_t>(k)] == isubs) {
      index = k;
      return true;
    }
  return false;
}

double TSimRigidBody::KineticEnergy() {
  const TVector3 wb = Mul(Ai0Body(), Omi0Body());
  const TVector3 vc = Add(Vi0Body(), Cross(Omi0Body(), MulT(Ai0Body(), rc)));
  return 0.5 * FMass * Dot(vc, vc) + 0.5 * Dot(wb, Mul(FInertiaTensor, wb));
}

// ---------------------------------------------------------------- tree methods

inline TSimJoint* TSimRigidBody::TreeJoint(int32_t& first, int32_t& count) const {
  first = count = 0;
  if (!Subsystem || bodyIndex <= 0) return nullptr;
  TSimJoint* J = OwnTreeJoint ? OwnTreeJoint : Subsystem->SimJointList.GetItem(AdjustedJoint - 1);
  if (!J || !J->fJoint) return nullptr;
  first = J->sCoorIndex;
  count = J->fsNDOF;
  // the columns must be there for every degree of freedom
  if (static_cast<int32_t>(J->SLocalJointMatrix.size()) < 2 * count) count = 0;
  return J;
}

inline TSimCustomBody* TSimRigidBody::ParentTreeBody() const {
  return Subsystem ? Subsystem->ArrayOfBody.GetItem(AdjustedBody) : nullptr;
}

void TSimRigidBody::KinematicsFromParent() {
  if (bodyIndex > 0) {
    int32_t j0 = 0, n = 0;
    TSimJoint* J = TreeJoint(j0, n);
    TSimCustomBody* P = ParentTreeBody();
    if (J && P) {
      if (P->bodyIndex > 0) {
        // from the parent body: the joint's motion is given in the parent's axes;
        // the tree parent is read through this class's readers (not virtual)
        TSimRigidBody* const RP = TreeParent == P ? TreeParent : nullptr;
        const TMatrix3& AP = RP ? RP->Ai0Now() : P->Ai0Body();
        const TVector3& wP = RP ? RP->Omi0Now() : P->Omi0Body();
        const TVector3& RPi = RP ? RP->Ri0Now() : P->Ri0Body();
        const TVector3& VP = RP ? RP->Vi0Now() : P->Vi0Body();
        const TVector3& WP = RP ? RP->Wi0Now() : P->Wi0Body();
        const TVector3& EP = RP ? RP->Ei0Now() : P->Ei0Body();
        const TVector3 rg = MulT(AP, J->r12);
        J->r120 = rg;
        const TVector3 vrel = MulT(AP, J->v12);
        const TVector3 wrel = MulT(AP, J->om12);
        fRi0 = Add(RPi, rg);
        ThroughJoint(*J, AP, fAi0);
        fVi0 = Add(Add(VP, vrel), Cross(wP, rg));
        fOmi0 = Add(wP, wrel);
        fWi0 = Add(Add(Add(WP, Cross(EP, rg)), Add(Cross(wP, Cross(wP, rg)), Scaled(Cross(wP, vrel), 2.0))),
                   MulT(AP, J->w12));
        fEi0 = Add(Add(EP, MulT(AP, J->e12)), Cross(wP, wrel));
      } else {
        // from the ground: the base frame of the model that owns the joint
        TVector3 ground = P->Ri0Body();
        TMatrix3 G = P->Ai0Body();
        if (TQWCustomObject* owner = J->fJoint->GetElOwner()) {
          ground = owner->basePosition;
          G = Transposed(owner->baseOrientation);
        }
        fRi0 = Add(ground, MulT(G, J->r12));
        ThroughJoint(*J, G, fAi0);
        fVi0 = MulT(G, J->v12);
        fOmi0 = MulT(G, J->om12);
        fWi0 = MulT(G, J->w12);
        fEi0 = MulT(G, J->e12);
      }
    }
    SetKinematicsPresented(true);
    Rc0Presented = false;
  }
}

void TSimRigidBody::OwnInertiaAndLoads() {
  // centre of mass and the body's own inertia in global axes (the readers of
  // this class, not the virtual ones: after the tree's pass they only read)
  const TMatrix3& A = Ai0Now();
  const TVector3& R = Ri0Now();
  // the centre's offset in global axes, kept for the readers as Rc0Body keeps it
  if (rcPresented && !Rc0Presented) {
    fRc0 = MulT(A, rc);
    Rc0Presented = true;
  }
  const TVector3 rc0 = rcPresented ? fRc0 : TVector3{0.0, 0.0, 0.0};
  const TVector3 c = Add(R, rc0);
  mComposite = FMass;
  mrComposite = Scaled(c, FMass);
  ToGlobal(A, FInertiaTensor, InertiaComposite);
  // applied loads: forces global, moments from body axes
  const size_t b = static_cast<size_t>(bodyIndex - 1);
  AForce = b < Subsystem->bForce.size() ? Subsystem->bForce[b] : TVector3{0.0, 0.0, 0.0};
  AMoment = b < Subsystem->bMoment.size() ? MulT(A, Subsystem->bMoment[b]) : TVector3{0.0, 0.0, 0.0};
  // inertia loads of the present motion
  const TVector3& w = Omi0Now();
  const TVector3& e = Ei0Now();
  TVector3 ac = Wi0Now();
  if (rcPresented) ac = Add(ac, Add(Cross(e, rc0), Cross(w, Cross(w, rc0))));
  IForce = Scaled(ac, FMass);
  AForce = Sub(AForce, IForce);
  IMoment = Add(Mul(InertiaComposite, e), Cross(w, Mul(InertiaComposite, w)));
  if (rcPresented) IMoment = Add(IMoment, Cross(rc0, IForce));
  // the resultant about the global origin
  AMoment = Add(Sub(AMoment, IMoment), Cross(R, AForce));
  // the tensor moved from the centre to the global origin
  SubtractSkewSkew(InertiaComposite, mrComposite, c);
}

void TSimRigidBody::CompositeFromChildren() {
  if (bodyIndex <= 0) return;
  OwnInertiaAndLoads();
  // the children's composites in their order (a body of another kind with what it holds)
  for (const TSimCustomBody* child : OutBodySet) {
    mComposite += child->mComposite;
    mrComposite = Add(mrComposite, child->mrComposite);
    Mat3AddTo(InertiaComposite, child->InertiaComposite);
    AForce = Add(AForce, child->AForce);
    AMoment = Add(AMoment, child->AMoment);
  }
  int32_t j0 = 0, n = 0;
  const TSimJoint* J = TreeJoint(j0, n);
  // the generalized forces of the subtree's loads
  for (int32_t k = 0; J && k < n; ++k) {
    const TVector3& sv = J->SLocalJointMatrix[static_cast<size_t>(2 * k)];
    const TVector3& sw = J->SLocalJointMatrix[static_cast<size_t>(2 * k + 1)];
    Subsystem->GForce(j0 + k + 1) = Dot(sv, AForce) + Dot(sw, AMoment);
  }
  if (!Subsystem->ssMMCompute) return;
  // the mass matrix's pass over the branches reads them with the columns below
  fCompositeJoint = J;
  fCompositeFirst = j0;
  fCompositeCount = J ? n : 0;
  if (static_cast<int32_t>(SComposite.size()) < n) SComposite.resize(static_cast<size_t>(n));
  for (int32_t k = 0; J && k < n; ++k) {
    const TVector3& sv = J->SLocalJointMatrix[static_cast<size_t>(2 * k)];
    const TVector3& sw = J->SLocalJointMatrix[static_cast<size_t>(2 * k + 1)];
    TVector6& out = SComposite[static_cast<size_t>(k)];
    out.t = Sub(Scaled(sv, mComposite), Cross(mrComposite, sw));
    out.r = Add(Mul(InertiaComposite, sw), Cross(mrComposite, sv));
  }
}

inline void TSimRigidBody::UpdateAncestors() {
  // the parents come first in the pass: their lists are current here
  const uint64_t parentStamp = TreeParent ? TreeParent->fAncestorsStamp : 0;
  if (fAncestorsMade && fAncestorsParent == TreeParent && fAncestorsParentStamp == parentStamp) return;
  MakeAncestors(parentStamp);
}

void TSimRigidBody::MakeAncestors(uint64_t parentStamp) {
  static std::atomic<uint64_t> stamps{0};
  fAncestors.clear();
  for (const TSimRigidBody* a = TreeParent; a; a = a->TreeParent) fAncestors.push_back(a);
  fAncestorsParent = TreeParent;
  fAncestorsParentStamp = parentStamp;
  fAncestorsStamp = ++stamps;
  fAncestorsMade = true;
}

void TSimRigidBody::MassMatrixRows() {
  UpdateAncestors();
  // the joint as the composite pass found it, as for the blocks above
  const TSimJoint* J = fCompositeJoint;
  const int32_t j0 = fCompositeFirst, n = fCompositeCount;
  fMassColumnReady = J && n == 1 && !SComposite.empty();
  // the parent's pass came first: its flags are this pass's
  const TSimRigidBody* const up = TreeParent;
  fAboveReady = !up || (up->fAboveReady && up->fMassColumnReady && up->fCompositeFirst < j0);
  if (J && n >= 1) {
    const TVector3& sv = J->SLocalJointMatrix[0];
    const TVector3& sw = J->SLocalJointMatrix[1];
    fMassColumn[0] = sv.x, fMassColumn[2] = sv.y, fMassColumn[4] = sv.z;
    fMassColumn[1] = sw.x, fMassColumn[3] = sw.y, fMassColumn[5] = sw.z;
  }
  // set again by StoredRow in the subsystems that keep the columns
  fColumnStored = false;
  if (fMassColumnReady && AdjustedDOF > 0) {
    // one coordinate: its diagonal entry and its row left of it
    const TVector6& sc1 = SComposite.front();
    if (Subsystem->ssMassMatrix.size() < kStoredCoordinatesMin || !StoredRow(sc1)) {
      // the composite column held paired
      alignas(16) const double sc[6] = {sc1.t.x, sc1.r.x, sc1.t.y, sc1.r.y, sc1.t.z, sc1.r.z};
      const TPairedColumn c = LoadPaired(sc);
      const double value = PairedDot(c, fMassColumn);
      if (MassBlockInside(*Subsystem, j0, 1, j0 + 1)) {
        double* const row = Subsystem->ssMassMatrix[static_cast<size_t>(j0)].data();
        row[j0] = value;
        if (fAboveReady) {
          // every column above kept in this pass, left of this row's diagonal
          for (const TSimRigidBody* a : fAncestors) row[a->fCompositeFirst] = PairedDot(c, a->fMassColumn);
        } else {
          MassRowAbove(sc, row);
        }
      } else {
        Subsystem->Mass(j0 + 1, j0 + 1) = value;
        MassMatrixAbove(TOwnRows::Outside);
      }
    }
    return;
  }
  // the check of the own rows, kept for the blocks above
  TOwnRows ownRows = TOwnRows::NotChecked;
  if (J && static_cast<int32_t>(SComposite.size()) >= n) {
    const bool inside = MassBlockInside(*Subsystem, j0, n, j0 + n);
    ownRows = inside ? TOwnRows::Inside : TOwnRows::Outside;
    for (int32_t k = 1; k <= n; ++k) {
      const TVector6& sc = SComposite[static_cast<size_t>(k - 1)];
      for (int32_t l = 1; l <= k; ++l) {
        const TVector3& sv = J->SLocalJointMatrix[static_cast<size_t>(2 * (l - 1))];
        const TVector3& sw = J->SLocalJointMatrix[static_cast<size_t>(2 * (l - 1) + 1)];
        const double value = Dot(sc.t, sv) + Dot(sc.r, sw);
        if (inside)
          Subsystem->ssMassMatrix[static_cast<size_t>(j0 + k - 1)][static_cast<size_t>(j0 + l - 1)] = value;
        else
          Subsystem->Mass(j0 + k, j0 + l) = value;
      }
    }
  }
  MassMatrixAbove(ownRows);
}

[[gnu::noinline]] bool TSimRigidBody::StoredRow(const TVector6& sc1) {
  // the column kept by coordinate for the bodies below, the store sized before the pass's
  // first column goes in (every body of the pass sees the same matrix)
  const int32_t j0 = fCompositeFirst;
  const size_t stride = Subsystem->ssMassMatrix.size();
  if (j0 < 0 || static_cast<size_t>(j0) >= stride) return false;
  std::vector<double>& store = Subsystem->ssMassColumns;
  if (store.size() != 6 * stride) store.assign(6 * stride, 0.0);
  double* const at = store.data() + j0;
  at[0] = fMassColumn[0], at[stride] = fMassColumn[2], at[2 * stride] = fMassColumn[4];
  at[3 * stride] = fMassColumn[1], at[4 * stride] = fMassColumn[3], at[5 * stride] = fMassColumn[5];
  fColumnStored = true;
  // the parent's pass came first: its flags are this pass's
  const TSimRigidBody* const up = TreeParent;
  fStoredRun = up && up->fColumnStored && up->fCompositeFirst == j0 - 1 ? up->fStoredRun + 1 : 0;
  if (!fAboveReady || fStoredRun < kStoredRowMin || !MassBlockInside(*Subsystem, j0, 1, j0 + 1)) return false;
  // every column above kept in this pass, left of this row's diagonal: the diagonal and the
  // nearest ones, whose coordinates run just left of it, side by side from the store (its own
  // column in it too), the others one by one
  double* const row = Subsystem->ssMassMatrix[static_cast<size_t>(j0)].data();
  const size_t run = static_cast<size_t>(fStoredRun);
  const double own[6] = {sc1.t.x, sc1.t.y, sc1.t.z, sc1.r.x, sc1.r.y, sc1.r.z};
  StoredEntries(own, store.data(), stride, static_cast<size_t>(j0) - run, static_cast<size_t>(j0) + 1, row);
  if (run < fAncestors.size()) {
    alignas(16) const double sc[6] = {sc1.t.x, sc1.r.x, sc1.t.y, sc1.r.y, sc1.t.z, sc1.r.z};
    const TPairedColumn c = LoadPaired(sc);
    for (size_t k = run; k < fAncestors.size(); ++k) {
      const TSimRigidBody* a = fAncestors[k];
      row[a->fCompositeFirst] = PairedDot(c, a->fMassColumn);
    }
  }
  return true;
}

void TSimRigidBody::CalcMassMatrixAbove() {
  // alone, outside the tree's pass: the list of the bodies above made afresh
  fAncestorsMade = false;
  UpdateAncestors();
  MassMatrixAbove(TOwnRows::NotChecked);
}

void TSimRigidBody::MassMatrixAbove(TOwnRows ownRows) {
  // this body's composite columns against the joint columns of every body up
  // the tree, with the joints as the composite pass found them: each pair of
  // bodies once, from the lower one
  const int32_t k0 = fCompositeFirst, nK = fCompositeCount;
  if (AdjustedDOF <= 0 || nK <= 0 || static_cast<int32_t>(SComposite.size()) < nK) return;
  // the rows of this body's coordinates, with every column left of them
  const bool rowsInside = ownRows == TOwnRows::NotChecked ? MassBlockInside(*Subsystem, k0, nK, k0 + nK)
                                                          : ownRows == TOwnRows::Inside;
  // one coordinate against one coordinate further left: a single entry of its row
  double* const row = rowsInside && nK == 1 ? Subsystem->ssMassMatrix[static_cast<size_t>(k0)].data() : nullptr;
  // the first composite column held apart from the row it is written into
  if (row) {
    const TVector6& sc1 = SComposite.front();
    alignas(16) const double sc[6] = {sc1.t.x, sc1.r.x, sc1.t.y, sc1.r.y, sc1.t.z, sc1.r.z};
    MassRowAbove(sc, row);
    return;
  }
  for (const TSimRigidBody* a : fAncestors) MassBlockWith(*a, rowsInside);
}

void TSimRigidBody::MassRowAbove(const double* sc, double* row) {
  const TPairedColumn c = LoadPaired(sc);
  // the list of the bodies above, not the chain of parents: its loads do not wait on each other
  const int32_t k0 = fCompositeFirst;
  for (const TSimRigidBody* a : fAncestors) {
    const int32_t j0 = a->fCompositeFirst;
    if (a->fMassColumnReady && j0 < k0) {
      // the column the body above kept in this pass
      row[j0] = PairedDot(c, a->fMassColumn);
      continue;
    }
    MassBlockWith(*a, true);
  }
}

void TSimRigidBody::MassBlockWith(const TSimRigidBody& a, bool rowsInside) {
  const int32_t k0 = fCompositeFirst, nK = fCompositeCount;
  const int32_t j0 = a.fCompositeFirst;
  const TSimJoint* J = a.fCompositeJoint;
  const int32_t nJ = a.fCompositeCount;
  if (!J || nJ <= 0 || static_cast<int32_t>(a.SComposite.size()) < nJ) return;
  // the lower triangle: the later coordinates give the row
  const bool below = k0 > j0;
  const bool inside = below ? (rowsInside && j0 + nJ <= k0 + nK) || MassBlockInside(*Subsystem, k0, nK, j0 + nJ)
                            : MassBlockInside(*Subsystem, j0, nJ, k0 + nK);
  for (int32_t k = 1; k <= nK; ++k) {
    const TVector6& sc = SComposite[static_cast<size_t>(k - 1)];
    for (int32_t l = 1; l <= nJ; ++l) {
      const TVector3& sv = J->SLocalJointMatrix[static_cast<size_t>(2 * (l - 1))];
      const TVector3& sw = J->SLocalJointMatrix[static_cast<size_t>(2 * (l - 1) + 1)];
      const double value = Dot(sc.t, sv) + Dot(sc.r, sw);
      const int32_t r = below ? k0 + k : j0 + l, c = below ? j0 + l : k0 + k;
      if (inside)
        Subsystem->ssMassMatrix[static_cast<size_t>(r - 1)][static_cast<size_t>(c - 1)] = value;
      else
        Subsystem->Mass(r, c) = value;
    }
  }
}

// ---------------------------------------------------------------- articulated bodies

namespace {

// the joint's projection of the articulated inertia IA and bias z (both in place): U = IA S,
// D = S^T U = L L^T, W = L^-1 U^T, y = L^-1 (tau - S^T z); handed to the parent: IA - W^T W and
// z + W^T y
template <class TArt>
void ProjectThroughJoint(TArt& art, int32_t n, const double* tau) {
  double* IA = art.PassIA;
  double* z = art.PassZ;
  const double* S = art.S;
  double* W = art.W;  // U^T first, then L^-1 U^T
  for (int32_t k = 0; k < n; ++k)
    for (int32_t r = 0; r < 6; ++r) {
      double t = 0.0;
      for (int32_t q = 0; q < 6; ++q) t += IA[r * 6 + q] * S[q * n + k];
      W[k * 6 + r] = t;
    }
  double* L = art.L;
  for (int32_t k = 0; k < n; ++k)
    for (int32_t l = 0; l < n; ++l) {
      double t = 0.0;
      for (int32_t r = 0; r < 6; ++r) t += S[r * n + k] * W[l * 6 + r];
      L[k * n + l] = t;
    }
  JointFactor(L, n);
  double* y = art.y;
  for (int32_t k = 0; k < n; ++k) {
    double t = tau[k];
    for (int32_t r = 0; r < 6; ++r) t -= S[r * n + k] * z[r];
    y[k] = t;
  }
  JointFactorSolve(false, L, n, W, 6);
  JointFactorSolve(false, L, n, y, 1);
  for (int32_t r = 0; r < 6; ++r) {
    for (int32_t q = 0; q < 6; ++q) {
      double t = 0.0;
      for (int32_t k = 0; k < n; ++k) t += W[k * 6 + r] * W[k * 6 + q];
      IA[r * 6 + q] -= t;
    }
    double t = 0.0;
    for (int32_t k = 0; k < n; ++k) t += W[k * 6 + r] * y[k];
    z[r] += t;
  }
}

// sum of a[i] b[i] over six entries, in order
inline double Dot6(const double* a, const double* b) {
  double t = 0.0;
  for (int32_t i = 0; i < 6; ++i) t += a[i] * b[i];
  return t;
}

// the projection of a joint of one freedom s: U = IA s, D = s^T U, u = tau - s^T z; handed
// to the parent IA - U U^T / D and z + U u / D (both in place); for the outward pass the
// general one's factor l = sqrt(D), w = U / l, y = u / l
void ProjectThroughSingleFreedom(double* __restrict ia, double* __restrict z, const double* __restrict s,
                                 double tau, double* __restrict w, double& l, double& y) {
  double U[6];
  for (int32_t r = 0; r < 6; ++r) U[r] = Dot6(ia + 6 * r, s);
  const double d = Dot6(s, U);
  double u = tau;
  for (int32_t r = 0; r < 6; ++r) u -= s[r] * z[r];
  // the parent's share from D itself, U (U / D)^T and U u / D: no root on the way inward
  const double k = d > 1e-12 ? 1.0 / d : 0.0;
  const double uk = u * k;
  for (int32_t r = 0; r < 6; ++r) {
    const double uq = U[r] * k;
    for (int32_t q = 0; q < 6; ++q) ia[r * 6 + q] -= uq * U[q];
    z[r] += U[r] * uk;
  }
  // the factor's form for the outward pass
  l = d > 1e-12 ? std::sqrt(d) : 0.0;
  for (int32_t r = 0; r < 6; ++r) w[r] = l != 0.0 ? U[r] / l : 0.0;
  y = l != 0.0 ? u / l : 0.0;
}

}  // namespace

void TSimRigidBody::GatherArticulatedInertia() {
  OwnInertiaAndLoads();
  double* IA = Art.PassIA;
  double* z = Art.PassZ;
  // the body's own spatial inertia at the origin: (m v - c x w, I w + c x v)
  SpatialInertia(mComposite, mrComposite, InertiaComposite, IA);
  // its bias: the loads of the motion without joint accelerations, taken away
  z[0] = -AForce.x, z[1] = -AForce.y, z[2] = -AForce.z;
  z[3] = -AMoment.x, z[4] = -AMoment.y, z[5] = -AMoment.z;
  // the children's articulated inertias and biases, in their order
  for (const TSimRigidBody* child : TreeChildren) {
    for (int32_t k = 0; k < 36; ++k) IA[k] += child->Art.PassIA[k];
    for (int32_t k = 0; k < 6; ++k) z[k] += child->Art.PassZ[k];
  }
}

void TSimRigidBody::ArticulatedInward() {
  int32_t j0 = 0, n = 0;
  const TSimJoint* J = TreeJoint(j0, n);
  if (J && n == 1) {
    // the common joint: one freedom, in place
    Art.n = 1;
    Art.first = j0;
    const TVector3& sv = J->SLocalJointMatrix[0];
    const TVector3& sw = J->SLocalJointMatrix[1];
    const double s[6] = {sv.x, sv.y, sv.z, sw.x, sw.y, sw.z};
    const double tau = Subsystem->GForce(j0 + 1);
    GatherArticulatedInertia();
    std::copy_n(s, 6, Art.S);
    ProjectThroughSingleFreedom(Art.PassIA, Art.PassZ, Art.S, tau, Art.W, Art.L[0], Art.y[0]);
    return;
  }
  GatherArticulatedInertia();
  Art.n = J ? std::min(n, 6) : 0;
  Art.first = j0;
  n = Art.n;
  if (n == 0) return;
  // S: the joint's columns (6 x n)
  double* S = Art.S;
  double tau[6];
  for (int32_t k = 0; k < n; ++k) {
    const TVector3& sv = J->SLocalJointMatrix[static_cast<size_t>(2 * k)];
    const TVector3& sw = J->SLocalJointMatrix[static_cast<size_t>(2 * k + 1)];
    const double col[6] = {sv.x, sv.y, sv.z, sw.x, sw.y, sw.z};
    for (int32_t r = 0; r < 6; ++r) S[r * n + k] = col[r];
    // the generalized forces beyond the bodies' loads (the joint force laws)
    tau[k] = Subsystem->GForce(j0 + k + 1);
  }
  ProjectThroughJoint(Art, n, tau);
}

void TSimRigidBody::ArticulatedOutward(std::vector<double>& qdd) {
  static constexpr double kNone[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  // the tree parent's, made before this body's (a body on the ground has none)
  const double* const aParent = TreeParent ? TreeParent->Art.a : kNone;
  double* const a = Art.a;
  std::copy_n(aParent, 6, a);
  const int32_t n = Art.n;
  if (n > 0) {
    // qdd = L^-T (y - W a_parent), then a = a_parent + S qdd
    double q[6];
    for (int32_t k = 0; k < n; ++k) {
      double t = Art.y[k];
      for (int32_t r = 0; r < 6; ++r) t -= Art.W[k * 6 + r] * aParent[r];
      q[k] = t;
    }
    JointFactorSolve(true, Art.L, n, q, 1);
    for (int32_t k = 0; k < n; ++k) {
      const size_t at = static_cast<size_t>(Art.first + k);
      if (at < qdd.size()) qdd[at] = q[k];
      for (int32_t r = 0; r < 6; ++r) a[r] += Art.S[r * n + k] * q[k];
    }
  }
}

}  // namespace qw

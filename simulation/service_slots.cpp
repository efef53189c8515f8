// The slots of the service table: one C-convention procedure per slot that
// takes the library's arguments (addresses of Coordin and Trans_Matr, 8-bit
// and UTF-16 texts) and calls the program's routine. No exception leaves a
// slot: a library's frames cannot be unwound.
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <set>
#include <string>

#include "foundation/gauss_jordan.h"
#include "foundation/messages.h"
#include "foundation/rotations.h"
#include "simulation/body_loads.h"
#include "simulation/forces/friction.h"
#include "simulation/output_values.h"
#include "simulation/service_functions.h"
#include "simulation/service_table.h"
#include "simulation/services.h"

namespace qw {
namespace {

// Turns calls from task libraries, made through a table of C procedures, into calls of the
// program's own C++ routines. A slot copies its arguments into program types (In, InM, Text,
// Text16), calls the routine, and copies results back with Out or OutM. A null input reads as
// zeros or an empty text and a null output is skipped. Slots that query or change the run work
// inside Guard, which logs an exception and returns the slot's failure value. Arrays given to a
// library are recorded in one locked set until QWExtFreeMem takes them back. ServiceTable binds
// the slots once, and ServiceTablePtr hands out that shared table.
TVector3 In(const Coordin* c) { return c ? TVector3{(*c)[0], (*c)[1], (*c)[2]} : TVector3{0.0, 0.0, 0.0}; }
void Out(const TVector3& v, Coordin* c) {
  if (!c) return;
  (*c)[0] = v.x;
  (*c)[1] = v.y;
  (*c)[2] = v.z;
}
// Row-major copy: element (1,2) of the library's matrix lands in m[5]. A null argument gives the
// zero matrix, not the identity.
TMatrix3 InM(const Trans_Matr* a) {
  TMatrix3 m{};
  if (a)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m.m[3 * i + j] = (*a)[i][j];
  return m;
}
// The inverse of InM with the same row-major layout, so both index formulas must change together.
void OutM(const TMatrix3& m, Trans_Matr* a) {
  if (!a) return;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) (*a)[i][j] = m.m[3 * i + j];
}
// The null test has to come first, because building a std::string from a null char pointer is
// undefined.
std::string Text(const char* s) { return s ? std::string(s) : std::string(); }
// Converts zero-terminated UTF-16 to UTF-8. Null gives an empty text, and reading stops after
// 1048576 code units even when no terminator has been met.
std::string Text16(const QWWideChar* s) {
  std::string r;
  if (!s) return r;
  for (size_t i = 0; s[i] && i < 1u << 20; ++i) {
    uint32_t c = s[i];
    // Reading s[i + 1] stays within the text: s[i] is not zero here, so the next unit is at worst
    // the terminator, which fails the low-half range test.
    if (c >= 0xD800 && c < 0xDC00 && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      // A surrogate pair carries 10 bits in each half above an offset of 0x10000. D83D DE00 gives
      // 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      // The low half is already used; without this step the loop would encode it again as a
      // character of its own.
      ++i;
    }
    // Below 0x80 the UTF-8 byte equals the code, so plain ASCII passes through unchanged.
    if (c < 0x80) {
      r += static_cast<char>(c);
    } else if (c < 0x800) {
      // Two bytes carry 5 and 6 bits: 0xE9 becomes C3 A9.
      r += static_cast<char>(0xC0 | (c >> 6));
      r += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
      r += static_cast<char>(0xE0 | (c >> 12));
      r += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      r += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      // Four bytes carry 3, 6, 6 and 6 bits. Only codes joined from a surrogate pair get here:
      // 0x1F600 becomes F0 9F 98 80.
      r += static_cast<char>(0xF0 | (c >> 18));
      r += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      r += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      r += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return r;
}

// The text goes to the message log as an error; Guard reports through here because a slot has no
// way to pass an exception on.
void LogLine(const std::string& text) {
  TMessageRequest r;
  r.Msg = text;
  r.DlgType = mtError;
  LogMessageRequest(r);
}

// runs f; an exception becomes a log line and the answer given
template <class R, class F>
R Guard(R failed, F f) {
  // The answer type R comes from the failed argument, so what f returns is converted to it.
  // Results that f had already copied to the caller before throwing stay as written.
  try {
    return f();
  } catch (const std::exception& e) {
    LogLine(std::string("service function: ") + e.what());
  } catch (...) {
    LogLine("service function: unknown exception");
  }
  return failed;
}
template <class F>
void Guard(F f) {
  // Slots without an answer reuse the form above with a dummy 0. Outputs that f had not reached
  // keep the caller's values, so a slot that must deliver zeros on failure clears them before
  // calling Guard.
  Guard(0, [&] {
    f();
    return 0;
  });
}

// the vectors handed out to libraries, freed only through QWExtFreeMem
std::set<void*>& HandedOut() {
  // Function-local, so the set exists from its first use on. Touch it only while holding
  // HandedOutLock, as HandOut and TakeBack do.
  static std::set<void*> s;
  return s;
}
// the runs of two threads hand out and take back under one lock
std::mutex& HandedOutLock() {
  static std::mutex m;
  return m;
}
// Record a pointer here only if it came from malloc, since QWExtFreeMem releases it with free.
void HandOut(void* p) {
  std::lock_guard<std::mutex> lock(HandedOutLock());
  HandedOut().insert(p);
}
// True only for a pointer still on record, and it removes the record in the same locked step. Two
// threads returning the same pointer therefore cannot both get true.
bool TakeBack(void* p) {
  std::lock_guard<std::mutex> lock(HandedOutLock());
  return HandedOut().erase(p) > 0;
}

}  // namespace
}  // namespace qw

using namespace qw;

extern "C" {

// ---- kinematic queries ----
static double s_GetCoord(QWInteger nr, QWInteger isubs, QWInteger deriv) {
  // The failure value 0.0 cannot be told from a coordinate that is really zero; only the log line
  // shows the difference.
  return Guard(0.0, [&] { return GetCoord(nr, isubs, deriv); });
}
static void s_GetPoint(QWInteger body, QWInteger isubs, const Coordin* ro, Coordin* r) {
  Guard([&] {
    TVector3 v;
    // In copies ro before Out writes r, so a library may pass the same array for both.
    GetPoint(body, isubs, In(ro), v);
    Out(v, r);
  });
}
static void s_GetVel(QWInteger body, QWInteger isubs, const Coordin* ro, Coordin* r) {
  Guard([&] {
    TVector3 v;
    GetVel(body, isubs, In(ro), v);
    Out(v, r);
  });
}
static void s_GetAi0(QWInteger body, QWInteger isubs, Trans_Matr* a10) {
  Guard([&] {
    // The matrix goes in with the caller's values, so any entry GetAi0 leaves alone comes back as
    // it was.
    TMatrix3 m = InM(a10);
    GetAi0(body, isubs, m);
    OutM(m, a10);
  });
}
static void s_GetLinAngle(QWInteger body, QWInteger isubs, Coordin* angle) {
  Guard([&] {
    TVector3 v;
    GetLinAngle(body, isubs, v);
    Out(v, angle);
  });
}
static void s_GetVelAng(QWInteger body, QWInteger isubs, Coordin* angle) {
  Guard([&] {
    TVector3 v;
    GetVelAng(body, isubs, v);
    Out(v, angle);
  });
}
static void s_PutSymbol(const char* s, double v, QWInteger isubs) {
  Guard([&] { PutSymbol(Text(s), v, isubs); });
}
static void s_GetRelCoord(QWInteger bd1, QWInteger isubs1, QWInteger bd2, QWInteger isubs2, QWInteger bdref,
                          QWInteger isubsref, const Coordin* ro1, const Coordin* ro2, Coordin* r12) {
  Guard([&] {
    TVector3 v;
    GetRelCoord(bd1, isubs1, bd2, isubs2, bdref, isubsref, In(ro1), In(ro2), v);
    Out(v, r12);
  });
}
static void s_GetRelVelPoints(QWInteger bd1, QWInteger isubs1, QWInteger bd2, QWInteger isubs2, QWInteger bdref,
                              QWInteger isubsref, const Coordin* ro1, const Coordin* ro2, Coordin* v12, double* v) {
  Guard([&] {
    TVector3 w;
    // The scalar result is kept in a local because the library may pass null for v; the vector and
    // the scalar can each be left out on their own.
    double s = 0.0;
    GetRelVelPoints(bd1, isubs1, bd2, isubs2, bdref, isubsref, In(ro1), In(ro2), w, s);
    Out(w, v12);
    if (v) *v = s;
  });
}
static void s_GetRelAccPoints(QWInteger bd1, QWInteger isubs1, QWInteger bd2, QWInteger isubs2, QWInteger bdref,
                              QWInteger isubsref, const Coordin* ro1, const Coordin* ro2, Coordin* v12, double* v) {
  Guard([&] {
    TVector3 w;
    double s = 0.0;
    GetRelAccPoints(bd1, isubs1, bd2, isubs2, bdref, isubsref, In(ro1), In(ro2), w, s);
    Out(w, v12);
    if (v) *v = s;
  });
}
static void s_GetRelVeloc(QWInteger bd1, QWInteger isubs1, QWInteger bd2, QWInteger isubs2, QWInteger bdref,
                          QWInteger isubsref, const Coordin* ro2, Coordin* v12) {
  Guard([&] {
    TVector3 w;
    GetRelVeloc(bd1, isubs1, bd2, isubs2, bdref, isubsref, In(ro2), w);
    Out(w, v12);
  });
}
static void s_GetRelAcc(QWInteger bd1, QWInteger isubs1, QWInteger bd2, QWInteger isubs2, QWInteger bdref,
                        QWInteger isubsref, const Coordin* ro2, Coordin* v12) {
  Guard([&] {
    TVector3 w;
    GetRelAcc(bd1, isubs1, bd2, isubs2, bdref, isubsref, In(ro2), w);
    Out(w, v12);
  });
}
static void s_GetRelAng(QWInteger bd1, QWInteger isubs1, QWInteger bd2, QWInteger isubs2, QWInteger bdref,
                        QWInteger isubsref, Coordin* ang12, double* angle, QWBoolean FromZeroPosition) {
  Guard([&] {
    TVector3 w;
    double a = 0.0;
    // The library's 8-bit or integer flag becomes a real bool here: any nonzero value counts as
    // true.
    GetRelAng(bd1, isubs1, bd2, isubs2, bdref, isubsref, w, a, FromZeroPosition != 0);
    Out(w, ang12);
    if (angle) *angle = a;
  });
}
static void s_GetRelVelAng(QWInteger bd1, QWInteger isubs1, QWInteger bd2, QWInteger isubs2, QWInteger bdref,
                           QWInteger isubsref, Coordin* om12) {
  Guard([&] {
    TVector3 w;
    GetRelVelAng(bd1, isubs1, bd2, isubs2, bdref, isubsref, w);
    Out(w, om12);
  });
}
static void s_GetRelAccAng(QWInteger bd1, QWInteger isubs1, QWInteger bd2, QWInteger isubs2, QWInteger bdref,
                           QWInteger isubsref, Coordin* om12) {
  Guard([&] {
    TVector3 w;
    GetRelAccAng(bd1, isubs1, bd2, isubs2, bdref, isubsref, w);
    Out(w, om12);
  });
}
// These three counts answer 0 after an exception, unlike s_GetNElements and s_ElementCount, which
// answer -1.
static QWInteger s_GetNBodies(QWInteger isubs) { return Guard(0, [&] { return GetNBodies(isubs); }); }
static QWInteger s_GetNCoord(QWInteger isubs) { return Guard(0, [&] { return GetNCoord(isubs); }); }
static QWInteger s_GetNJoints(QWInteger isubs) { return Guard(0, [&] { return GetNJoints(isubs); }); }
static QWInteger s_GetJointIndexByName(const char* Name, QWInteger isubs) {
  return Guard(0, [&] { return GetJointIndexByName(Text(Name), isubs); });
}
static QWInteger s_GetBodyIndexByName(const char* Name, QWInteger isubs) {
  return Guard(0, [&] { return GetBodyIndexByName(Text(Name), isubs); });
}
static const char* s_GetJointNameByIndex(QWInteger index, QWInteger isubs) {
  // The returned pointer refers to this per-thread buffer. It holds until the same thread calls
  // this slot again, so a library that needs two joint names at once must copy the first. Other
  // threads have their own buffer.
  thread_local std::string name;
  name = Guard(std::string(), [&] { return GetJointNameByIndexStr(index, isubs); });
  return name.c_str();
}
static const char* s_GetBodyNameByIndex(QWInteger index, QWInteger isubs) {
  // A buffer separate from the joint-name one, so a body name and a joint name can be held side by
  // side; a second body name on the same thread replaces the first.
  thread_local std::string name;
  name = Guard(std::string(), [&] {
    std::string n;
    GetBodyNameByIndexStr(index, isubs, n);
    return n;
  });
  return name.c_str();
}
static void s_GetJointCoordIndex(QWInteger ijoint, QWInteger isubs, QWInteger* first, QWInteger* ncoor) {
  Guard([&] {
    // Both values start from what the caller stored, so a joint for which the routine sets nothing
    // leaves them unchanged instead of returning garbage.
    int32_t f = first ? *first : 0, n = ncoor ? *ncoor : 0;
    GetJointCoordIndex(ijoint, isubs, f, n);
    if (first) *first = f;
    if (ncoor) *ncoor = n;
  });
}

// ---- loads ----
static QWInteger s_AddForceToBody(QWInteger ibody, QWInteger isubs, const Coordin* Force, QWInteger CoordSystem) {
  // The -1 given after an exception matches the failure answer the load functions use for a bad
  // index, so a library needs a single test.
  return Guard(-1, [&] { return AddForceToBody(ibody, isubs, In(Force), CoordSystem); });
}
static QWInteger s_AddMomentToBody(QWInteger ibody, QWInteger isubs, const Coordin* Moment, QWInteger CoordSystem) {
  return Guard(-1, [&] { return AddMomentToBody(ibody, isubs, In(Moment), CoordSystem); });
}
static QWInteger s_AddForceToBodyAtPoint(QWInteger ibody1, QWInteger isubs1, QWInteger ibody2, QWInteger isubs2,
                                         const Coordin* Point, const Coordin* Force, const Coordin* Moment,
                                         QWInteger CoordSystem) {
  return Guard(-1, [&] {
    // Null Point, Force or Moment each become a zero vector, so a library can apply a pure force
    // by passing null for Moment.
    return AddForceToBodyAtPoint(ibody1, isubs1, ibody2, isubs2, In(Point), In(Force), In(Moment), CoordSystem);
  });
}
static void s_GetJFrc(QWInteger) {}
static void s_InitJFrc(QWInteger isubs, QWInteger ifrc, double* f) {
  Guard([&] {
    const double v = InitJFrc(isubs, ifrc);
    if (f) *f = v;
  });
}

// ---- 3-vector operations ----
static void s_MultVecScalar(const Coordin* a, double r, Coordin* b) {
  // The input is copied before the result is written, so a and b may be the same array: (1, 2, 3)
  // with r = 2 becomes (2, 4, 6) in place.
  const TVector3 v = In(a);
  Out({v.x * r, v.y * r, v.z * r}, b);
}
static double s_ScalarMult(const Coordin* a, const Coordin* b) {
  const TVector3 u = In(a), v = In(b);
  return ScalarMult(&u, &v);
}
static double s_Vect_Len(const Coordin* a) {
  const TVector3 u = In(a);
  return Vect_Len(&u);
}
static void s_MkVectAng(double* angle, Coordin* rvect, const Trans_Matr* a1) {
  const TMatrix3 m = InM(a1);
  double a = 0.0;
  TVector3 axis{0.0, 0.0, 0.0};
  // Angle and axis are collected in locals and written afterwards, which lets a library ask for
  // only one of them.
  MkVectAng(&a, &axis, &m);
  if (angle) *angle = a;
  Out(axis, rvect);
}
static void s_GetRotAngles(const Trans_Matr* A, QWInteger i, QWInteger j, QWInteger k, double* ai, double* aj,
                           double* ak) {
  const TMatrix3 m = InM(A);
  // The angles are preloaded with the caller's values and written back, so GetRotAngles sees them
  // as input too and any it does not set come back unchanged.
  double a1 = ai ? *ai : 0.0, a2 = aj ? *aj : 0.0, a3 = ak ? *ak : 0.0;
  GetRotAngles(&m, i, j, k, &a1, &a2, &a3);
  if (ai) *ai = a1;
  if (aj) *aj = a2;
  if (ak) *ak = a3;
}
static void s_Transpose(Trans_Matr* matrix) {
  // The library's matrix is both input and output; the work is done on a copy and then written
  // over it.
  TMatrix3 m = InM(matrix);
  Transpose(&m);
  OutM(m, matrix);
}
static void s_Turning(double angle, const Coordin* e, Trans_Matr* a10) {
  const TVector3 axis = In(e);
  TMatrix3 m{};
  Turning(angle, &axis, &m);
  OutM(m, a10);
}
static void s_Mult_m_v_3x1(QWInteger mtype, const Trans_Matr* a, const Coordin* b, Coordin* c) {
  const TMatrix3 m = InM(a);
  const TVector3 v = In(b);
  TVector3 r{};
  // Any nonzero mtype is passed as true, so the slot distinguishes two modes and no more.
  Mult_m_v_3x1(mtype != 0, &m, &v, &r);
  Out(r, c);
}
static void s_Mult_vect(const Coordin* a, const Coordin* b, Coordin* c) {
  const TVector3 u = In(a), v = In(b);
  TVector3 r{};
  Mult_vect(&u, &v, &r);
  Out(r, c);
}
// Generates one slot per matrix product. The parameter serves both as the suffix of s_ and as the
// routine called, so it must match the routine's name exactly. The product is built in r before
// OutM runs, so c may be the same matrix as a or b.
#define QW_MATRIX_SLOT(name)                                                  \
  static void s_##name(const Trans_Matr* a, const Trans_Matr* b, Trans_Matr* c) { \
    const TMatrix3 x = InM(a), y = InM(b);                                    \
    TMatrix3 r{};                                                             \
    name(&x, &y, &r);                                                         \
    OutM(r, c);                                                               \
  }
// Each line defines the s_ procedure of that name, which ServiceTable refers to below; dropping
// one here breaks the build there.
QW_MATRIX_SLOT(Mult_m_m)
QW_MATRIX_SLOT(Mult_m_mT)
QW_MATRIX_SLOT(Mult_mT_m)
QW_MATRIX_SLOT(Mult_mT_mT)
#undef QW_MATRIX_SLOT

// ---- friction models and solvers ----
static QWInteger s_AddFrictionForce(double fFriction, double fFriction0, double cStiff, double cDiss,
                                    QWInteger FrcType) {
  return Guard(-1, [&] { return AddFrictionForce(fFriction, fFriction0, cStiff, cDiss, FrcType); });
}
static double s_GetFrictionForce(QWInteger index, double NForce, double x, double v) {
  return Guard(0.0, [&] { return GetFrictionForce(index, NForce, x, v); });
}
static void s_Get3DFrictionForce(QWInteger index, double fFriction, double fFriction0, double NForce,
                                 const Coordin* x, const Coordin* v, Coordin* Force, QWBoolean* GripPhase) {
  Guard([&] {
    const TVector3 r = In(x), w = In(v);
    // The friction routine works on plain arrays of three doubles, so the vectors are unpacked
    // here and the force is packed again for Out.
    const double R[3] = {r.x, r.y, r.z}, V[3] = {w.x, w.y, w.z};
    double F[3] = {0.0, 0.0, 0.0};
    bool grip = false;
    // V is passed before R, the reverse of the slot's own x, v order. Both are double arrays, so
    // the compiler would not notice a swap.
    Get3DFrictionForce(index, fFriction, fFriction0, NForce, V, R, F, &grip);
    Out({F[0], F[1], F[2]}, Force);
    if (GripPhase) *GripPhase = grip ? 1 : 0;
  });
}
static void s_GaussCalc(MatrRPtr a, MatrRPtr b, QWInteger na, QWInteger nb, QWInteger* code, double eps) {
  int32_t status = 0;
  // The matrices are not copied: the solver works directly on the library's row pointers, which
  // must cover the sizes na and nb.
  if (a && b) GaussCalc(a, b, na, nb, &status, eps);
  if (code) *code = status;
}
static void s_GaussSingleCalc(void* a, void* b, QWInteger na, QWInteger* code, double eps) {
  int32_t status = 0;
  // The untyped arguments have fixed layouts: a must be an array of pointers to rows, b a flat
  // array of doubles.
  if (a && b) GaussSingleCalc(static_cast<double**>(a), static_cast<double*>(b), na, &status, eps);
  if (code) *code = status;
}

// ---- elements, identifiers, names ----
static void* s_GetSubsParameters(QWInteger isubs) {
  return Guard(static_cast<void*>(nullptr), [&] { return GetSubsParameters(isubs); });
}
static QWInteger s_GetElementIndexByName(QWInteger elType, const char* Name, QWInteger* index, QWInteger* isubs) {
  return Guard(-1, [&] {
    // Both indices start at -1, so a search that finds nothing and sets nothing still reports -1
    // for each.
    int32_t i = -1, s = -1;
    const int32_t r = FindElementByFullName(elType, Text(Name), i, s);
    if (index) *index = i;
    if (isubs) *isubs = s;
    return r;
  });
}
static QWInteger s_GetElementIndexByRelativeName(QWInteger elType, const char* Name, QWInteger ParentISubs,
                                                 QWInteger* index, QWInteger* isubs) {
  return Guard(-1, [&] {
    int32_t i = -1, s = -1;
    const int32_t r = GetElementIndexByRelativeName(elType, Text(Name), ParentISubs, i, s);
    if (index) *index = i;
    if (isubs) *isubs = s;
    return r;
  });
}
static QWInteger s_GetSubsystemByParentName(const char* pName, VectIPtr* p) {
  return Guard(0, [&] {
    // Cleared first, so that each early return below leaves the library with a null pointer beside
    // the count 0.
    if (p) *p = nullptr;
    const std::vector<int32_t> found = SubsystemsByParentName(Text(pName));
    if (found.empty() || !p) return 0;
    // Allocated with malloc to match the free in s_QWExtFreeMem. The library owns the array from
    // here on and must return it through that slot; freeing it itself would leave a stale address
    // in the set.
    auto* v = static_cast<int32_t*>(std::malloc(found.size() * sizeof(int32_t)));
    if (!v) return 0;
    for (size_t i = 0; i < found.size(); ++i) v[i] = found[i];
    // Recorded before the library sees the pointer, so whatever it receives can be given back.
    HandOut(v);
    *p = v;
    // The answer is the array's length: subsystems 2 and 5 give an array {2, 5} and the answer 2.
    return static_cast<int32_t>(found.size());
  });
}
static QWBoolean s_QWMessage(const QWWideChar* MessageText, QWInteger MessageType) {
  // The answer type is named because a bare 0 would make it int. The text arrives as UTF-16 and
  // goes on as UTF-8.
  return Guard<QWBoolean>(0, [&] { return QWMessage(Text16(MessageText), MessageType) ? QWBoolean{1} : QWBoolean{0}; });
}
static QWInteger s_ElementCount(QWInteger ElementType, QWInteger isubs, QWBoolean FullObject) {
  return Guard(-1, [&] { return ElementCount(ElementType, isubs, FullObject != 0); });
}
static QWInteger s_GetVariableDataByName(const char* VariableName, VectSPtr* X, VectSPtr* Y, QWInteger* BufferSize) {
  return Guard(0, [&] {
    // All outputs are cleared before any work, so an answer of 0 always comes with null pointers
    // and size 0 wherever the library asked for them.
    if (X) *X = nullptr;
    if (Y) *Y = nullptr;
    if (BufferSize) *BufferSize = 0;
    std::vector<float> x, y;
    if (!CallService(simulation::Services().VariableDataByName, false, Text(VariableName), x, y)) return 0;
    // Both arrays share the one reported size, so the longer is cut: 100 abscissas with 98
    // ordinates give 98 pairs.
    const size_t n = std::min(x.size(), y.size());
    if (n == 0 || !X || !Y) return 0;
    auto* px = static_cast<float*>(std::malloc(n * sizeof(float)));
    auto* py = static_cast<float*>(std::malloc(n * sizeof(float)));
    // If only one allocation succeeded it is released here; free accepts the null one.
    if (!px || !py) {
      std::free(px);
      std::free(py);
      return 0;
    }
    std::copy_n(x.begin(), n, px);
    std::copy_n(y.begin(), n, py);
    // The two arrays are recorded separately, so the library has to return X and Y with one
    // QWExtFreeMem call each.
    HandOut(px);
    HandOut(py);
    *X = px;
    *Y = py;
    if (BufferSize) *BufferSize = static_cast<int32_t>(n);
    return 1;
  });
}
static void s_GetFunctional(const char* FunctionalName, VectSPtr X, VectSPtr Y, QWInteger BufferSize,
                            double* Functional, QWInteger* Success) {
  Guard([&] {
    double value = 0.0;
    // The order of tests matters: the service is reached only with both arrays present and a
    // positive size. Otherwise the value is reported as 0 with Success 0.
    const bool ok = X && Y && BufferSize > 0 &&
                    CallService(simulation::Services().Functional, false, Text(FunctionalName), X, Y, BufferSize, value);
    if (Functional) *Functional = ok ? value : 0.0;
    if (Success) *Success = ok ? 1 : 0;
  });
}
// TakeBack removes the record before the memory is freed. In the other order another thread could
// be handed the same address in between, and its new record would be erased. A null, foreign or
// already returned pointer does nothing.
static void s_QWExtFreeMem(void* p) {
  // only what the program handed out is freed
  if (p && TakeBack(p)) std::free(p);
}
static QWBoolean s_VerifyStability(double* MaxRealRoot) {
  return Guard<QWBoolean>(0, [&] {
    // Stays 0 when the service sets no root, so MaxRealRoot means something only together with the
    // answer.
    double root = 0.0;
    const bool stable = CallService(simulation::Services().VerifyStability, false, root);
    if (MaxRealRoot) *MaxRealRoot = root;
    return stable ? QWBoolean{1} : QWBoolean{0};
  });
}
static double s_StableVelocity(void) { return 0.0; }
static void s_GetPairContactForces(QWInteger bd1, QWInteger isubs1, QWInteger bd2, QWInteger isubs2, Coordin* frc1,
                                   Coordin* trq1, Coordin* frc2, Coordin* trq2) {
  // Zeroed outside Guard, so the library reads zeros and not old values if the query below throws.
  for (Coordin* c : {frc1, trq1, frc2, trq2}) Out({0.0, 0.0, 0.0}, c);
  Guard([&] {
    // the point-set contacts joining the two bodies, in either order
    TVector3 f1, m1, f2, m2;
    GetPointsPlaneForcesBetweenBodies(bd1, isubs1, bd2, isubs2, f1, m1, f2, m2);
    Out(f1, frc1);
    Out(m1, trq1);
    Out(f2, frc2);
    Out(m2, trq2);
  });
}
static void s_RefreshGo(QWInteger igo, QWInteger isubs) {
  // Refreshes an element of the fixed type 11; the status from RefreshElement is dropped, as this
  // slot has no answer. s_RefreshElement returns it.
  Guard([&] { RefreshElement(11, igo, isubs); });
}
static void s_SetIdentifierValue(QWInteger index, QWInteger isubs, double value) {
  Guard([&] { SetIdentifierValue(index, isubs, value); });
}
static void s_GetContactForcesElement(QWInteger index, QWInteger isubs, QWInteger ForceType, QWInteger ForceIndex,
                                      Coordin* Frc) {
  // Cleared ahead of Guard for the same reason as in s_GetPairContactForces: an exception leaves
  // zeros.
  Out({0.0, 0.0, 0.0}, Frc);
  Guard([&] {
    // a result vector of the contact element's run-time contact; zero when there is none
    TVector3 point, v;
    // The routine also gives a point, which this slot has no argument for and discards.
    GetContactResultVector(index, isubs, ForceType, ForceIndex, point, v);
    Out(v, Frc);
  });
}
static QWInteger s_GetNElements(QWInteger elType, QWInteger isubs) {
  return Guard(-1, [&] { return GetNElements(elType, isubs); });
}
static QWInteger s_RefreshElement(QWInteger elType, QWInteger index, QWInteger isubs) {
  return Guard(-1, [&] { return RefreshElement(elType, index, isubs); });
}
static void s_GetPathToObject(QWWideChar* Path, QWInteger Size) {
  // Size counts 16-bit code units, not bytes: a buffer of 520 bytes must be announced as 260. A
  // longer path is cut to fit.
  Guard([&] { CopyToBuffer(GetPathToObject(), Path, Size); });
}
static QWInteger s_AddUserVector(const char* Name, QWInteger vtype) {
  // A successful answer is the 1-based index to keep for s_SetVectorValue, so -1 can never be
  // mistaken for a vector.
  return Guard(-1, [&] { return AddUserVector(Text(Name), vtype); });
}
static QWInteger s_SetVectorValue(QWInteger index, const Coordin* Value, const Coordin* Point) {
  // Null Value or Point is stored as the zero vector, not as "leave unchanged".
  return Guard(-1, [&] { return SetVectorValue(index, In(Value), In(Point)); });
}
static void s_QWPMessageCreate(const QWWideChar* MessageText) {
  Guard([&] { CallService(simulation::Services().ProgressMessageShow, Text16(MessageText)); });
}
static void s_QWPMessageClose(void) {
  Guard([&] { CallService(simulation::Services().ProgressMessageClose); });
}
static void s_GetForce(QWInteger elType, QWInteger index, QWInteger isubs, Coordin* Force, Coordin* Moment) {
  Guard([&] {
    TVector3 f, m;
    GetForce(elType, index, isubs, f, m);
    Out(f, Force);
    Out(m, Moment);
  });
}
static QWInteger s_GetNElementsLocal(QWInteger elType, QWInteger isubs, QWInteger ichild) {
  return Guard(-1, [&] { return GetNElementsLocal(elType, isubs, ichild); });
}
static QWInteger s_SetBFrcValue(QWInteger, QWInteger, double) { return 0; }
static void s_GetSubsNameInObject(QWInteger isubs, QWWideChar* Name, QWInteger Size) {
  Guard([&] { CopyToBuffer(GetSubsNameInObject(isubs), Name, Size); });
}
static void s_GetPathToSubsystem(QWInteger isubs, QWWideChar* Name, QWInteger Size) {
  Guard([&] { CopyToBuffer(GetPathToSubsystem(isubs), Name, Size); });
}
static QWInteger s_LinFrcCalc(QWInteger index, QWInteger isubs, void*, void*, Coordin* Force, Coordin* Moment,
                              Coordin* Force0) {
  // Cleared before the index check, so both failure paths, the bad index and an exception, return
  // -1 with zero vectors.
  for (Coordin* c : {Force, Moment, Force0}) Out({0.0, 0.0, 0.0}, c);
  return Guard(-1, [&] {
    // the loads of the last force evaluation on body 1 of the element; x and v are not read
    if (index < 1 || index > ElementCount(etLFrc, isubs, false)) return -1;
    TVector3 dPI, dR, F0, point, M, F;
    // The last argument picks body 1. Of the results only F, M and F0 are passed on; dPI, dR and
    // point are needed just to make the call.
    GetLinearForceVectors(index, isubs, dPI, dR, F0, point, M, F, 1);
    Out(F, Force);
    Out(M, Moment);
    Out(F0, Force0);
    return 0;
  });
}
static void s_SetAdditionalVariables(QWInteger isubs, QWInteger nvariables, QWInteger order) {
  // Meant for the opening phase of the object; a call outside it is reported by the routine, not
  // by this slot.
  Guard([&] { SetAdditionalVariables(isubs, nvariables, order); });
}
static QWInteger s_AddUserConstraints(QWInteger isubs, QWInteger NUserConstraints) {
  return Guard(-1, [&] { return AddUserConstraints(isubs, NUserConstraints); });
}
static void s_GetTFunctionFromFile(QWInteger, QWInteger, double* Value, double* dValue, double* ddValue) {
  // no tabulated time functions are read at run time yet: zeros
  for (double* d : {Value, dValue, ddValue})
    if (d) *d = 0.0;
}

}  // extern "C"

namespace qw {

// The table is built on the first call and shared by every later one; C++ guarantees that this
// happens once even when two threads arrive together.
const TGetVarsProc& ServiceTable() {
  static const TGetVarsProc table = [] {
    // Value-initialised, so a field without an assignment below is a null pointer. A slot added to
    // TGetVarsProc needs its own line here, or a library calling it jumps to address zero.
    TGetVarsProc t{};
    // Fields are set by name, so the order of these lines is free, while the order of fields in
    // the struct itself is what libraries depend on. The compiler rejects a procedure whose
    // signature differs from its field.
    t.GetCoord = s_GetCoord;
    t.GetPoint = s_GetPoint;
    t.GetVel = s_GetVel;
    t.GetAi0 = s_GetAi0;
    t.GetLinAngle = s_GetLinAngle;
    t.GetVelAng = s_GetVelAng;
    t.PutSymbol = s_PutSymbol;
    t.GetRelCoord = s_GetRelCoord;
    t.GetRelVelPoints = s_GetRelVelPoints;
    t.GetRelAccPoints = s_GetRelAccPoints;
    t.GetRelVeloc = s_GetRelVeloc;
    t.GetRelAcc = s_GetRelAcc;
    t.GetRelAng = s_GetRelAng;
    t.GetRelVelAng = s_GetRelVelAng;
    t.GetRelAccAng = s_GetRelAccAng;
    t.GetNBodies = s_GetNBodies;
    t.GetNCoord = s_GetNCoord;
    t.GetNJoints = s_GetNJoints;
    t.GetJointIndexByName = s_GetJointIndexByName;
    t.GetBodyIndexByName = s_GetBodyIndexByName;
    t.GetJointNameByIndex = s_GetJointNameByIndex;
    t.GetBodyNameByIndex = s_GetBodyNameByIndex;
    t.GetJointCoordIndex = s_GetJointCoordIndex;
    t.AddForceToBody = s_AddForceToBody;
    t.AddMomentToBody = s_AddMomentToBody;
    t.AddForceToBodyAtPoint = s_AddForceToBodyAtPoint;
    t.GetJFrc = s_GetJFrc;
    t.InitJFrc = s_InitJFrc;
    t.MultVecScalar = s_MultVecScalar;
    t.ScalarMult = s_ScalarMult;
    t.Vect_Len = s_Vect_Len;
    t.MkVectAng = s_MkVectAng;
    t.GetRotAngles = s_GetRotAngles;
    t.Transpose = s_Transpose;
    t.Turning = s_Turning;
    t.Mult_m_v_3x1 = s_Mult_m_v_3x1;
    t.Mult_vect = s_Mult_vect;
    t.Mult_m_m = s_Mult_m_m;
    t.Mult_m_mT = s_Mult_m_mT;
    t.Mult_mT_m = s_Mult_mT_m;
    t.Mult_mT_mT = s_Mult_mT_mT;
    t.AddFrictionForce = s_AddFrictionForce;
    t.GetFrictionForce = s_GetFrictionForce;
    t.GaussCalc = s_GaussCalc;
    t.GaussSingleCalc = s_GaussSingleCalc;
    t.GetSubsParameters = s_GetSubsParameters;
    t.GetElementIndexByName = s_GetElementIndexByName;
    t.GetElementIndexByRelativeName = s_GetElementIndexByRelativeName;
    t.GetSubsystemByParentName = s_GetSubsystemByParentName;
    t.QWMessage = s_QWMessage;
    t.ElementCount = s_ElementCount;
    t.GetVariableDataByName = s_GetVariableDataByName;
    t.GetFunctional = s_GetFunctional;
    t.QWExtFreeMem = s_QWExtFreeMem;
    t.VerifyStability = s_VerifyStability;
    t.StableVelocity = s_StableVelocity;
    t.GetPairContactForces = s_GetPairContactForces;
    t.RefreshGo = s_RefreshGo;
    t.SetIdentifierValue = s_SetIdentifierValue;
    t.GetContactForcesElement = s_GetContactForcesElement;
    t.GetNElements = s_GetNElements;
    t.RefreshElement = s_RefreshElement;
    t.Get3DFrictionForce = s_Get3DFrictionForce;
    t.GetPathToObject = s_GetPathToObject;
    t.AddUserVector = s_AddUserVector;
    t.SetVectorValue = s_SetVectorValue;
    t.QWPMessageCreate = s_QWPMessageCreate;
    t.QWPMessageClose = s_QWPMessageClose;
    t.GetForce = s_GetForce;
    t.GetNElementsLocal = s_GetNElementsLocal;
    t.SetBFrcValue = s_SetBFrcValue;
    t.GetSubsNameInObject = s_GetSubsNameInObject;
    t.GetPathToSubsystem = s_GetPathToSubsystem;
    t.LinFrcCalc = s_LinFrcCalc;
    t.SetAdditionalVariables = s_SetAdditionalVariables;
    t.AddUserConstraints = s_AddUserConstraints;
    t.GetTFunctionFromFile = s_GetTFunctionFromFile;
    return t;
  }();
  return table;
}

// Returns the address of the one static table, not a copy, so it stays valid until the program
// ends. The object behind it is const and must only be read.
TGetVarsProc* ServiceTablePtr() { return const_cast<TGetVarsProc*>(&ServiceTable()); }

}  // namespace qw

/* A small task library for the tests, built several times with different
   switches: TL_VERSION (what QWVer reports; without it no QWVer),
   TL_UNDERSCORE (every name with "_" in front, as some C compilers export),
   TL_NUMERIC (only the procedures a library of numeric equations exports),
   TL_NO_JFORCE (the needed "JForceCalc" left out). Every call is told to the
   log procedure the test installs.

   AllCalc reads x[1]: -1 and -2 come back through isubs; 7 unmasks the
   division-by-zero trap before it returns; 8 writes a NaN acceleration.
   CalcBiFrc gives x + 2 v for nr 1, a NaN for nr 2. */
#include <fenv.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "simulation/task_interface.h"

#ifdef TL_UNDERSCORE
#define N(x) _##x
#else
#define N(x) x
#endif
#define EXPORT extern "C" __attribute__((visibility("default")))

typedef void (*TLogProc)(const char* line);
static TLogProc log_proc = 0;
static DllConnRec conn;
static int have_conn = 0;

static char log_text[4096];

/* each line goes to the text the test reads and to its log procedure */
static void Log(const char* line) {
  size_t used = strlen(log_text);
  snprintf(log_text + used, sizeof log_text - used, "%s\n", line);
  if (log_proc) log_proc(line);
}

EXPORT void TestSetLog(TLogProc proc) { log_proc = proc; }
EXPORT const char* TestLogText(void) { return log_text; }

/* a user contact function: the road z = 0.3 - 0.2 x + 0.05 y^2 */
EXPORT void TestRoadHeight(QWInteger isubs, double x, double y, double* z, double* dzx, double* dzy) {
  (void)isubs;
  *z = 0.3 - 0.2 * x + 0.05 * y * y;
  *dzx = -0.2;
  *dzy = 0.1 * y;
}

#ifdef TL_VERSION
EXPORT QWInteger N(QWVer)(void) { return TL_VERSION; }
#endif

EXPORT void N(InPzMem)(QWInteger nsubs) {
  char s[64];
  snprintf(s, sizeof s, "InPzMem %d", nsubs);
  Log(s);
}

EXPORT void N(FreePzMem)(QWInteger nsubs) {
  char s[64];
  snprintf(s, sizeof s, "FreePzMem %d", nsubs);
  Log(s);
}

EXPORT void N(ParCalc)(double t, QWInteger isubs, void* p) {
  char s[64];
  snprintf(s, sizeof s, "ParCalc %d", isubs);
  Log(s);
}

EXPORT void N(DllInitData)(DllConnRec* rec) {
  char s[96];
  memcpy(&conn, rec, sizeof conn);
  have_conn = 1;
  snprintf(s, sizeof s, "DllInitData %d", rec->NSubsys);
  Log(s);
  for (int i = 0; i < rec->NSubsys && rec->SIndx; ++i) {
    snprintf(s, sizeof s, "SIndx %d %d", i, rec->SIndx[i]);
    Log(s);
  }
}

EXPORT void N(UserCalc)(VectRPtr x, VectRPtr v, VectRPtr a, QWInteger isubs, QWInteger event, QWInteger* whatDo) {
  *whatDo = 10 * isubs + event;
}

EXPORT void N(UserConCalc)(VectRPtr x, VectRPtr v, MatrRPtr deriv, Vec3RPtr* c, QWInteger isubs, QWInteger n,
                           QWBoolean predict, QWInteger right) {
  (*c)[0][0] = 1.0;
}

EXPORT void N(GetIdentifiers)(QWInteger isubs, void* p) {}

#ifndef TL_NUMERIC
EXPORT void N(AllCalc)(VectRPtr x, VectRPtr v, QWInteger* isubs, double alpha, double alpha2) {
  CommonData* cd = have_conn ? (CommonData*)conn.CommonDataSource : 0;
  char s[64];
  snprintf(s, sizeof s, "AllCalc %d", *isubs);
  Log(s);
  if (x[0] == -1.0) *isubs = -1;
  if (x[0] == -2.0) *isubs = -2;
  if (x[0] == 7.0) feenableexcept(FE_DIVBYZERO);
  if (x[0] == 8.0 && cd && cd->APredVector) cd->APredVector[0] = nan("");
  if (x[0] == 3.0 && cd && cd->APredVector) cd->APredVector[0] = 3.0;
}

EXPORT void N(Ai0Calc)(Trans_Matr* a, VectRPtr x, VectRPtr v, QWInteger n_body, QWInteger isubs) {
  memset(a, 0, sizeof *a);
  (*a)[0][0] = (*a)[1][1] = (*a)[2][2] = 1.0;
  (*a)[0][1] = n_body;
}

EXPORT void N(CoorCalc)(Coordin* r, VectRPtr x, VectRPtr v, QWInteger index, QWInteger isubs) {
  (*r)[0] = index;
  (*r)[1] = isubs;
  (*r)[2] = v ? 1.0 : 0.0; /* the caller passes no velocities */
}

EXPORT void N(VelCalc)(Coordin* r, VectRPtr x, VectRPtr v, QWInteger index, QWInteger isubs) {
  (*r)[0] = index == 99 ? nan("") : v[0];
  (*r)[1] = (*r)[2] = 0.0;
}

EXPORT void N(VelaCalc)(Coordin* r, VectRPtr x, VectRPtr v, QWInteger index, QWInteger isubs) {}
EXPORT void N(AccaCalc)(Coordin* r, VectRPtr x, VectRPtr v, QWInteger index, QWInteger isubs) {}
EXPORT void N(AccCalc)(Coordin* r, VectRPtr x, VectRPtr v, QWInteger index, QWInteger isubs) {}

EXPORT void N(JointPtCalc)(Coordin* r, VectRPtr x, VectRPtr v, QWInteger index, QWInteger isubs) {
  (*r)[0] = 100 + index;
  (*r)[1] = (*r)[2] = 0.0;
}

#ifndef TL_NO_JFORCE
EXPORT void N(JForceCalc)(Coordin* f, Coordin* t, VectRPtr x, VectRPtr v, QWInteger n_body, QWInteger isubs) {}
#endif
EXPORT void N(ExtFrcCalc)(Coordin* f, Coordin* t, VectRPtr x, VectRPtr v, QWInteger n_body, QWInteger isubs) {}

EXPORT double N(CalcBiFrc)(QWInteger nr, QWInteger isubs, double x, double v, double t) {
  if (nr == 2) return nan("");
  return x + 2.0 * v;
}

EXPORT void N(ConstrCalc)(void* joint, VectRPtr x, VectRPtr v, QWInteger hinge, QWInteger isubs) {
  NormRec* r = (NormRec*)joint;
  r->rij[0] = hinge;
}

EXPORT void N(SMatrCalc)(TMatrix6x6_* s, VectRPtr x, VectRPtr v, QWInteger n, QWInteger isubs) {}
EXPORT void N(EqCalc)(MatrRPtr* a, VectRPtr x, VectRPtr v, VectRPtr* b, MatrRPtr frcj, QWInteger isubs) {}
EXPORT void N(DBCalc)(TBDBodyI* b, VectRPtr x, VectRPtr v, QWInteger n_body, QWInteger isubs) {}
#endif

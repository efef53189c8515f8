/* External model libraries built for the tests. LAG_SIM: a first-order lag
 * (one state x, x' = (u - x) / T, output y = -k (u - x)) with the parameters
 * k and T and one stored variable, the count of confirmed steps. LAG_NOGETY:
 * a library of the "EXT_" procedures without EXT_GetNumY and EXT_GetY.
 * SPRING_EXT: a whole library of the "EXT_" procedures, a torsion spring
 * (output -k u, no states) with names in two-byte characters, two stored
 * variables (the confirmed steps and the time of the last output) and a
 * count of its initialisations and terminations.
 * Without any: a shared object of no kind the program knows. */
#include <stdint.h>
#include <string.h>
#include <uchar.h>

#define EXPORT __attribute__((visibility("default")))

#ifdef LAG_SIM
static double k_ = 1.0, T_ = 1.0, confirmed_ = 0.0;
static int set_calls_ = 0;

EXPORT void SIM_Initialize(int32_t* status) { *status = 0; }
EXPORT void SIM_Terminate(int32_t* status) { *status = 0; }
EXPORT void SIM_GetModelName(char* name, int32_t* status) {
  strcpy(name, "FirstOrderLag");
  *status = 0;
}
EXPORT void SIM_GetNumU(int32_t* n, int32_t* status) { *n = 1, *status = 0; }
EXPORT void SIM_GetUName(int32_t i, char* name, int32_t* status) {
  strcpy(name, i == 0 ? "angle" : "");
  *status = 0;
}
EXPORT void SIM_GetNumY(int32_t* n, int32_t* status) { *n = 1, *status = 0; }
EXPORT void SIM_GetNumX(int32_t* n, int32_t* status) { *n = 1, *status = 0; }
EXPORT void SIM_GetY(double t, double* U, double* X, double* Y, int32_t* status) {
  (void)t;
  Y[0] = -k_ * (U[0] - X[0]);
  *status = 0;
}
EXPORT void SIM_GetDX(double t, double* U, double* X, double* DX, int32_t* status) {
  (void)t;
  DX[0] = (U[0] - X[0]) / T_;
  *status = T_ > 0 ? 0 : 7;
}
EXPORT void SIM_GetNumParameters(int32_t* n, int32_t* status) { *n = 2, *status = 0; }
EXPORT void SIM_GetParameters(double* v, int32_t* status) {
  v[0] = k_, v[1] = T_;
  *status = 0;
}
EXPORT void SIM_GetParameterName(int32_t i, char* name, int32_t* status) {
  strcpy(name, i == 0 ? "k" : "T");
  *status = 0;
}
EXPORT void SIM_SetParameters(int32_t n, double* v, int32_t* status) {
  if (n > 0) k_ = v[0];
  if (n > 1) T_ = v[1];
  ++set_calls_;
  *status = 0;
}
EXPORT void SIM_StepConfirmed(void) { confirmed_ += 1.0; }
EXPORT void SIM_GetNumStoredVars(int32_t* n, int32_t* status) { *n = 1, *status = 0; }
EXPORT void SIM_GetStoredVars(double* v, int32_t* status) {
  v[0] = confirmed_;
  *status = 0;
}
EXPORT void SIM_SetStoredVars(int32_t n, double* v, int32_t* status) {
  if (n > 0) confirmed_ = v[0];
  *status = 0;
}
/* for the tests: what the program handed over */
EXPORT void LagProbe(double* k, double* T, double* confirmed, int32_t* setCalls) {
  *k = k_, *T = T_, *confirmed = confirmed_, *setCalls = set_calls_;
}
#elif defined(SPRING_EXT)
static double k_ = 1.0, confirmed_ = 0.0, last_t_ = 0.0;
static int32_t initialized_ = 0, terminated_ = 0, get_y_ = 0, x_given_ = 0, u_missing_ = 0, live_ = 0;

static void Copy16(char16_t* buf, const char16_t* s) {
  int i = 0;
  for (; s[i]; ++i) buf[i] = s[i];
  buf[i] = 0;
}
EXPORT void EXT_Initialize(int32_t* status) {
  ++initialized_;
  live_ = 1;
  confirmed_ = 0.0;
  *status = 0;
}
EXPORT void EXT_Terminate(int32_t* status) {
  ++terminated_;
  live_ = 0;
  *status = 0;
}
EXPORT void EXT_GetModelName(char16_t* name, int32_t* status) {
  Copy16(name, u"Drehfeder \u00e4");
  *status = 0;
}
EXPORT void EXT_GetNumU(int32_t* n, int32_t* status) { *n = 1, *status = 0; }
EXPORT void EXT_GetUName(int32_t i, char16_t* name, int32_t* status) {
  Copy16(name, i == 0 ? u"Winkel \u03c6" : u"");
  *status = 0;
}
EXPORT void EXT_GetNumY(int32_t* n, int32_t* status) { *n = 1, *status = 0; }
EXPORT void EXT_GetYName(int32_t i, char16_t* name, int32_t* status) {
  Copy16(name, i == 0 ? u"Moment \u2192" : u"");
  *status = 0;
}
EXPORT void EXT_GetY(double t, double* U, double* X, double* Y, int32_t* status) {
  ++get_y_;
  if (X) ++x_given_;
  if (!U || !Y) {
    ++u_missing_;
    *status = 3;
    return;
  }
  Y[0] = -k_ * U[0];
  last_t_ = t;
  /* a library that was terminated computes nothing */
  *status = live_ ? 0 : 5;
}
EXPORT void EXT_StepConfirmed(void) { confirmed_ += 1.0; }
EXPORT void EXT_GetNumParameters(int32_t* n, int32_t* status) { *n = 1, *status = 0; }
EXPORT void EXT_GetParameters(double* v, int32_t* status) {
  v[0] = k_;
  *status = 0;
}
EXPORT void EXT_GetParameterName(int32_t i, char16_t* name, int32_t* status) {
  Copy16(name, i == 0 ? u"Steifigkeit k" : u"");
  *status = 0;
}
EXPORT void EXT_SetParameters(int32_t n, double* v, int32_t* status) {
  if (n > 0) k_ = v[0];
  *status = 0;
}
EXPORT void EXT_GetNumStoredVars(int32_t* n, int32_t* status) { *n = 2, *status = 0; }
EXPORT void EXT_GetStoredVars(double* v, int32_t* status) {
  v[0] = confirmed_, v[1] = last_t_;
  *status = 0;
}
EXPORT void EXT_SetStoredVars(int32_t n, double* v, int32_t* status) {
  if (n > 0) confirmed_ = v[0];
  if (n > 1) last_t_ = v[1];
  *status = 0;
}
/* for the tests: what the program handed over and how often it called */
EXPORT void SpringProbe(double* k, double* confirmed, int32_t* counts) {
  *k = k_, *confirmed = confirmed_;
  counts[0] = initialized_, counts[1] = terminated_, counts[2] = get_y_, counts[3] = x_given_,
  counts[4] = u_missing_;
}
#elif defined(LAG_NOGETY)
static void Text(char16_t* buf, const char* s) {
  int i = 0;
  for (; s[i]; ++i) buf[i] = (char16_t)s[i];
  buf[i] = 0;
}
EXPORT void EXT_Initialize(int32_t* status) { *status = 0; }
EXPORT void EXT_Terminate(int32_t* status) { *status = 0; }
EXPORT void EXT_GetModelName(char16_t* name, int32_t* status) {
  Text(name, "NoOutputs");
  *status = 0;
}
EXPORT void EXT_GetNumU(int32_t* n, int32_t* status) { *n = 0, *status = 0; }
EXPORT void EXT_GetUName(int32_t i, char16_t* name, int32_t* status) {
  (void)i;
  Text(name, "");
  *status = 0;
}
EXPORT void EXT_GetYName(int32_t i, char16_t* name, int32_t* status) {
  (void)i;
  Text(name, "");
  *status = 0;
}
EXPORT void EXT_GetNumParameters(int32_t* n, int32_t* status) { *n = 0, *status = 0; }
EXPORT void EXT_GetParameters(double* v, int32_t* status) {
  (void)v;
  *status = 0;
}
EXPORT void EXT_GetParameterName(int32_t i, char16_t* name, int32_t* status) {
  (void)i;
  Text(name, "");
  *status = 0;
}
EXPORT void EXT_SetParameters(int32_t n, double* v, int32_t* status) {
  (void)n, (void)v;
  *status = 0;
}
#else
EXPORT int32_t SomethingElse(void) { return 42; }
#endif

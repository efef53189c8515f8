/* A user force-law library for the tests of the library interface: a
 * spring-damper law with three parameters. Built three times: with every
 * procedure, without the optional ones (EXT_WITHOUT_OPTIONAL) and without
 * the required EXT_StepConfirmed (EXT_WITHOUT_STEP_CONFIRMED). The TEST_
 * procedures let a test count calls and make the library misbehave. */
#include <stdint.h>
#include <string.h>

#define MAX_PARAMS 8

static int32_t initialize_count = 0;
static int32_t terminate_count = 0;
static char failing[64] = "";   /* procedure that reports a status */
static int32_t failing_status = 0;
static int32_t name_length = -1; /* > 0: the model name written with this many characters and a NUL */
static int32_t parameter_count = 3;
static double values[MAX_PARAMS] = {1000.0, 10.0, 0.5};
static int32_t set_count = 0;     /* calls of EXT_SetParameters */
static int32_t last_set_count = 0; /* its count argument */

static const char* const names[MAX_PARAMS] = {"stiffness", "damping", "preload", "p4", "p5", "p6", "p7", "p8"};

static void report(const char* procedure, int32_t* status) {
  if (strcmp(procedure, failing) == 0) *status = failing_status;
}

void TEST_Reset(void) {
  initialize_count = terminate_count = 0;
  failing[0] = 0;
  failing_status = 0;
  name_length = -1;
  parameter_count = 3;
  values[0] = 1000.0;
  values[1] = 10.0;
  values[2] = 0.5;
  for (int i = 3; i < MAX_PARAMS; ++i) values[i] = 0.0;
  set_count = last_set_count = 0;
}
int32_t TEST_InitializeCount(void) { return initialize_count; }
int32_t TEST_TerminateCount(void) { return terminate_count; }
int32_t TEST_SetCount(void) { return set_count; }
int32_t TEST_LastSetCount(void) { return last_set_count; }
void TEST_Fail(const char* procedure, int32_t status) {
  strncpy(failing, procedure, sizeof failing - 1);
  failing[sizeof failing - 1] = 0;
  failing_status = status;
}
void TEST_NameLength(int32_t n) { name_length = n; }
/* a count above MAX_PARAMS is reported but only names up to MAX_PARAMS exist */
void TEST_ParameterCount(int32_t n) { parameter_count = n; }

void EXT_Initialize(int32_t* status) {
  ++initialize_count;
  report("EXT_Initialize", status);
}
void EXT_Terminate(int32_t* status) {
  ++terminate_count;
  report("EXT_Terminate", status);
}
void EXT_GetModelName(char* name, int32_t* status) {
  if (name_length > 0) {
    memset(name, 'm', (size_t)name_length);
    name[name_length] = 0;
  } else {
    strcpy(name, "spring-damper law");
  }
  report("EXT_GetModelName", status);
}
void EXT_GetNumU(int32_t* n, int32_t* status) {
  *n = 2;
  report("EXT_GetNumU", status);
}
void EXT_GetUName(int32_t index, char* name, int32_t* status) { strcpy(name, index == 0 ? "x" : "v"); }
void EXT_GetNumY(int32_t* n, int32_t* status) { *n = 1; }
void EXT_GetYName(int32_t index, char* name, int32_t* status) { strcpy(name, "force"); }
void EXT_GetY(double* y, int32_t* status) { y[0] = 0.0; }
void EXT_GetNumParameters(int32_t* n, int32_t* status) {
  *n = parameter_count;
  report("EXT_GetNumParameters", status);
}
void EXT_GetParameters(double* v, int32_t* status) {
  for (int32_t i = 0; i < parameter_count && i < MAX_PARAMS; ++i) v[i] = values[i];
}
void EXT_GetParameterName(int32_t index, char* name, int32_t* status) {
  strcpy(name, index >= 0 && index < MAX_PARAMS ? names[index] : "");
  report("EXT_GetParameterName", status);
}
void EXT_SetParameters(int32_t count, const double* v, int32_t* status) {
  ++set_count;
  last_set_count = count;
  for (int32_t i = 0; i < count && i < MAX_PARAMS; ++i) values[i] = v[i];
}
#ifndef EXT_WITHOUT_STEP_CONFIRMED
void EXT_StepConfirmed(int32_t* status) {}
#endif
#ifndef EXT_WITHOUT_OPTIONAL
void EXT_GetNumStoredVars(int32_t* n, int32_t* status) { *n = 0; }
void EXT_GetStoredVars(double* v, int32_t* status) {}
void EXT_SetStoredVars(const double* v, int32_t* status) {}
void EXT_SimulationStarts(int32_t* status) {}
void EXT_SimulationStops(int32_t* status) {}
#endif

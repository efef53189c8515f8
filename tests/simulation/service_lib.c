/* A task library in C for the tests of the service table: DllInitData copies
   the table as generated code does, and each export calls one slot through
   that copy. */
#include <string.h>

#include "simulation/task_interface.h"
#include "simulation/get_vars_proc.h"

#define EXPORT __attribute__((visibility("default")))

static TGetVarsProc GetVarsProc;
static int have_table = 0;

EXPORT void DllInitData(DllConnRec* rec) {
  if (rec && rec->GetVarsProcPtr) {
    memcpy(&GetVarsProc, rec->GetVarsProcPtr, sizeof GetVarsProc);
    have_table = 1;
  }
}

/* the slots that hold a procedure, as a mask of 85 bytes */
EXPORT int SvcFilledSlots(unsigned char* mask) {
  void* slots[QW_SERVICE_SLOT_COUNT];
  int n = 0;
  if (!have_table || sizeof GetVarsProc != sizeof slots) return -1;
  memcpy(slots, &GetVarsProc, sizeof slots);
  for (int i = 0; i < QW_SERVICE_SLOT_COUNT; ++i) {
    mask[i] = slots[i] != 0;
    n += mask[i];
  }
  return n;
}

EXPORT double SvcCoord(int nr, int isubs, int deriv) { return GetVarsProc.GetCoord(nr, isubs, deriv); }

/* position and velocity of a body point, angular velocity, orientation */
EXPORT void SvcBody(int body, int isubs, const double* ro, double* out) {
  Coordin p, r, v, w;
  Trans_Matr a;
  memcpy(p, ro, sizeof p);
  memset(a, 0, sizeof a);
  GetVarsProc.GetPoint(body, isubs, (const Coordin*)&p, &r);
  GetVarsProc.GetVel(body, isubs, (const Coordin*)&p, &v);
  GetVarsProc.GetVelAng(body, isubs, &w);
  GetVarsProc.GetAi0(body, isubs, &a);
  memcpy(out, r, sizeof r);
  memcpy(out + 3, v, sizeof v);
  memcpy(out + 6, w, sizeof w);
  memcpy(out + 9, a, sizeof a);
}

/* velocity and acceleration of point ro2 of body 2 relative to body 1, in the reference's axes */
EXPORT void SvcRelative(int bd1, int s1, int bd2, int s2, int bdref, int sref, const double* ro2, double* out) {
  Coordin p, v, a;
  memcpy(p, ro2, sizeof p);
  GetVarsProc.GetRelVeloc(bd1, s1, bd2, s2, bdref, sref, (const Coordin*)&p, &v);
  GetVarsProc.GetRelAcc(bd1, s1, bd2, s2, bdref, sref, (const Coordin*)&p, &a);
  memcpy(out, v, sizeof v);
  memcpy(out + 3, a, sizeof a);
}

/* the rate of change of the distance of two points, and its second derivative */
EXPORT void SvcDistanceRates(int bd1, int s1, int bd2, int s2, const double* ro1, const double* ro2, double* out) {
  Coordin p1, p2, v, a;
  double sv = -1.0, sa = -1.0;
  memcpy(p1, ro1, sizeof p1);
  memcpy(p2, ro2, sizeof p2);
  GetVarsProc.GetRelVelPoints(bd1, s1, bd2, s2, 0, 0, (const Coordin*)&p1, (const Coordin*)&p2, &v, &sv);
  GetVarsProc.GetRelAccPoints(bd1, s1, bd2, s2, 0, 0, (const Coordin*)&p1, (const Coordin*)&p2, &a, &sa);
  out[0] = sv;
  out[1] = sa;
}

EXPORT int SvcNBodies(int isubs) { return GetVarsProc.GetNBodies(isubs); }

EXPORT int SvcBodyName(int index, int isubs, char* buffer, int size) {
  const char* name = GetVarsProc.GetBodyNameByIndex(index, isubs);
  if (!name || size < 1) return -1;
  strncpy(buffer, name, (size_t)size - 1);
  buffer[size - 1] = 0;
  return (int)strlen(name);
}

EXPORT void SvcPathToObject(QWWideChar* buffer, int size) { GetVarsProc.GetPathToObject(buffer, size); }

EXPORT int SvcAddForce(int ibody, int isubs, const double* f, int cs) {
  Coordin F;
  memcpy(F, f, sizeof F);
  return GetVarsProc.AddForceToBody(ibody, isubs, (const Coordin*)&F, cs);
}

EXPORT void SvcCross(const double* a, const double* b, double* c) {
  Coordin x, y, r;
  memcpy(x, a, sizeof x);
  memcpy(y, b, sizeof y);
  GetVarsProc.Mult_vect((const Coordin*)&x, (const Coordin*)&y, &r);
  memcpy(c, r, sizeof r);
}

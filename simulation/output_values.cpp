#include "simulation/output_values.h"

#include <cmath>

#include "foundation/messages.h"
#include "foundation/rotations.h"
#include "foundation/text_utils.h"
#include "model/formula_lists.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "model/variables.h"
#include "simulation/forces/scalar_elements.h"
#include "simulation/run_state.h"
#include "simulation/sim_rigid_body.h"
#include "simulation/sim_subsystem.h"

namespace qw {

using v3::Mul;
using v3::MulT;

bool ReactionsComputed = false;
bool ZDown = false;
double RunStatisticValues[11] = {};
double SweepParameter = 0.0;

namespace {

constexpr double kGravity = 9.81;

// message numbers of the names of body loads
constexpr int32_t kMsgGravity = 133, kMsgInertiaForce = 134, kMsgInertiaMoment = 135;
constexpr int32_t kMsgForceOf = 138, kMsgMomentOf = 139, kMsgBipolar = 703, kMsgScalarTorque = 1518;

TSimGeneralSubsystem* General(int32_t isubs) { return dynamic_cast<TSimGeneralSubsystem*>(SimSubsystem(isubs)); }

TQWMBSObject* SubsModel(int32_t isubs) {
  TSimGeneralSubsystem* s = General(isubs);
  return s ? s->Owner : nullptr;
}

// body of a subsystem, 0 its base; null for a bad index
TSimCustomBody* Body(int32_t body, int32_t isubs) {
  TSimGeneralSubsystem* s = General(isubs);
  if (!s || body < 0 || body > s->fBodyCount) return nullptr;
  return s->ArrayOfBody.GetItem(body);
}

bool ValidBody(int32_t body, int32_t isubs) { return Body(body, isubs) != nullptr; }

TVector3 Zero() { return {0.0, 0.0, 0.0}; }
TVector3 Add(const TVector3& a, const TVector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
TVector3 Sub(const TVector3& a, const TVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
TVector3 Scale(const TVector3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
TVector3 Cross(const TVector3& a, const TVector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const TVector3& a, const TVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(const TVector3& a) { return std::sqrt(Dot(a, a)); }

// ---- kinematics of body points (global axes) ----

TVector3 PointOf(int32_t body, int32_t isubs, const TVector3& ro) {
  TSimCustomBody* b = Body(body, isubs);
  if (!b) return Zero();
  TVector3 r;
  int32_t index = 0;
  b->GetBodyPoint(ro, r, index, false);
  return r;
}

TVector3 AngVel(int32_t body, int32_t isubs) {
  TSimCustomBody* b = body != 0 ? Body(body, isubs) : nullptr;
  return b ? b->Omi0Body() : Zero();
}

TVector3 AngAcc(int32_t body, int32_t isubs) {
  TSimCustomBody* b = body != 0 ? Body(body, isubs) : nullptr;
  return b ? b->Ei0Body() : Zero();
}

// origin acceleration
TVector3 OriginAcc(int32_t body, int32_t isubs) {
  TSimCustomBody* b = body != 0 ? Body(body, isubs) : nullptr;
  return b ? b->Wi0Body() : Zero();
}

TVector3 PointVel(int32_t body, int32_t isubs, const TVector3& ro) {
  TSimCustomBody* b = body != 0 ? Body(body, isubs) : nullptr;
  if (!b) return Zero();
  const TVector3 r = MulT(b->Ai0Body(), ro);
  return Add(b->Vi0Body(), Cross(b->Omi0Body(), r));
}

bool Present(int32_t body, int32_t isubs) { return body != 0 && isubs != 0; }

// w into the axes of the reference body (when present)
void Project(TVector3& w, int32_t bdref, int32_t isubsref) {
  if (!Present(bdref, isubsref)) return;
  TSimGeneralSubsystem* s = General(isubsref);
  if (s && s->OrientationPresented) w = MulT(s->ssOrientation, w);
  if (TSimCustomBody* b = Body(bdref, isubsref)) w = Mul(b->Ai0Body(), w);
}

// point ro2 of body 2 relative to point ro1 of body 1
TVector3 GetRelCoord(int32_t bd1, int32_t s1, int32_t bd2, int32_t s2, int32_t bdref, int32_t sref,
                     const TVector3& ro1, const TVector3& ro2) {
  TVector3 r = Sub(PointOf(bd2, s2, ro2), PointOf(bd1, s1, ro1));
  if (Present(bdref, sref))
    if (TSimCustomBody* b = Body(bdref, sref)) r = Mul(b->Ai0Body(), r);
  return r;
}

// velocity of point ro2 of body 2 seen from body 1
TVector3 GetRelVeloc(int32_t bd1, int32_t s1, int32_t bd2, int32_t s2, int32_t bdref, int32_t sref,
                     const TVector3& ro2) {
  TVector3 v = PointVel(bd2, s2, ro2);
  if (Present(bd1, s1)) {
    const TVector3 u = PointVel(bd1, s1, Zero());
    const TVector3 r = GetRelCoord(bd1, s1, bd2, s2, 0, 0, Zero(), ro2);
    v = Sub(Sub(v, u), Cross(AngVel(bd1, s1), r));
  }
  Project(v, bdref, sref);
  return v;
}

TVector3 GetRelAcc(int32_t bd1, int32_t s1, int32_t bd2, int32_t s2, int32_t bdref, int32_t sref,
                   const TVector3& ro2) {
  TVector3 rho = Zero();
  if (TSimCustomBody* b = Body(bd2, s2)) rho = MulT(b->Ai0Body(), ro2);
  const TVector3 w2 = AngVel(bd2, s2);
  TVector3 a = Add(Add(OriginAcc(bd2, s2), Cross(w2, Cross(w2, rho))), Cross(AngAcc(bd2, s2), rho));
  if (Present(bd1, s1)) {
    const TVector3 w1 = AngVel(bd1, s1);
    const TVector3 r = GetRelCoord(bd1, s1, bd2, s2, 0, 0, Zero(), ro2);
    const TVector3 vr = GetRelVeloc(bd1, s1, bd2, s2, 0, 0, ro2);
    a = Sub(a, OriginAcc(bd1, s1));
    a = Sub(a, Cross(w1, Cross(w1, r)));
    a = Sub(a, Cross(AngAcc(bd1, s1), r));
    a = Sub(a, Scale(Cross(w1, vr), 2.0));
  }
  Project(a, bdref, sref);
  return a;
}

// rate of change of the distance of two points: along their line and as a scalar
TVector3 GetRelVelPoints(int32_t bd1, int32_t s1, int32_t bd2, int32_t s2, int32_t bdref, int32_t sref,
                         const TVector3& ro1, const TVector3& ro2, double& v) {
  v = 0.0;
  const TVector3 r = GetRelCoord(bd1, s1, bd2, s2, 0, 0, ro1, ro2);
  const double L = Length(r);
  if (L <= 1e-20) return Zero();
  const TVector3 e = Scale(r, 1.0 / L);
  TVector3 v12 = PointVel(bd2, s2, ro2);
  if (Present(bd1, s1)) v12 = Sub(v12, PointVel(bd1, s1, ro1));
  v = Dot(v12, e);
  TVector3 w = Scale(e, v);
  Project(w, bdref, sref);
  return w;
}

TVector3 GetRelAccPoints(int32_t bd1, int32_t s1, int32_t bd2, int32_t s2, int32_t bdref, int32_t sref,
                         const TVector3& ro1, const TVector3& ro2, double& scalar) {
  scalar = 0.0;
  const TVector3 r = GetRelCoord(bd1, s1, bd2, s2, 0, 0, ro1, ro2);
  const double L = Length(r);
  if (L <= 1e-20) return Zero();
  double v = 0.0;
  GetRelVelPoints(bd1, s1, bd2, s2, 0, 0, ro1, ro2, v);
  TVector3 a = OriginAcc(bd2, s2);
  TVector3 w = PointVel(bd2, s2, ro2);
  const TVector3 e = Scale(r, 1.0 / L);
  if (Present(bd1, s1)) {
    w = Sub(w, PointVel(bd1, s1, ro1));
    a = Sub(a, OriginAcc(bd1, s1));
  }
  scalar = Dot(a, e) + (Dot(w, w) - v * v) / L;
  TVector3 out = Scale(e, scalar);
  Project(out, bdref, sref);
  return out;
}

TMatrix3 OrientationOf(int32_t body, int32_t isubs, bool fromZero) {
  TMatrix3 A;
  Mat3Identity(A);
  if (TSimCustomBody* b = Body(body, isubs)) {
    A = b->Ai0Body();
    if (fromZero) {
      TMatrix3 r;
      TMatrix3 a0t;
      Mat3Transpose(b->Ai0Body0, a0t);
      Mat3Mul(a0t, A, r);
      A = r;
    }
  }
  return A;
}

// rotation of body 2 relative to body 1 as axis times angle
TVector3 GetRelAng(int32_t bd1, int32_t s1, int32_t bd2, int32_t s2, int32_t bdref, int32_t sref, double& angle,
                   bool fromZero) {
  angle = 0.0;
  const TMatrix3 A2 = OrientationOf(bd2, s2, fromZero);
  TMatrix3 M = A2;
  if (Present(bd1, s1)) {
    const TMatrix3 A1 = OrientationOf(bd1, s1, fromZero);
    TMatrix3 a1t;
    Mat3Transpose(A1, a1t);
    Mat3Mul(A2, a1t, M);
  }
  TVector3 axis = Zero();
  MkVectAng(&angle, &axis, &M);
  TVector3 ang = Scale(axis, angle);
  if (Present(bdref, sref)) {
    if (!fromZero) ang = MulT(A2, ang);
    if (TSimCustomBody* b = Body(bdref, sref)) ang = Mul(b->Ai0Body(), ang);
  }
  return ang;
}

TVector3 GetRelVelAng(int32_t bd1, int32_t s1, int32_t bd2, int32_t s2, int32_t bdref, int32_t sref) {
  TVector3 om = AngVel(bd2, s2);
  if (Present(bd1, s1)) om = Sub(om, AngVel(bd1, s1));
  Project(om, bdref, sref);
  return om;
}

TVector3 GetRelAccAng(int32_t bd1, int32_t s1, int32_t bd2, int32_t s2, int32_t bdref, int32_t sref) {
  TVector3 e = AngAcc(bd2, s2);
  if (Present(bd1, s1)) {
    const TVector3 w1 = AngVel(bd1, s1);
    e = Sub(Sub(e, AngAcc(bd1, s1)), Cross(w1, Sub(AngVel(bd2, s2), w1)));
  }
  Project(e, bdref, sref);
  return e;
}

// the run-time entry of a list whose model element is el
TSimAppliedForce* FindRunTime(TSimForceOList& list, TBasicElement* el) {
  if (!el) return nullptr;
  for (int32_t i = 0; i < list.Count(); ++i)
    if (list[i]->Parent == el) return list[i];
  return nullptr;
}

// the second body of a relative variable passes its checks
bool SecondBodyFits(const TVariableFields& v) {
  if (v.v_body2 < 0) return false;
  if (v.v_body2 == 0) return true;
  return ValidBody(v.v_body2, v.v_isubs2);
}

// component of w (fA01 axes and the ZDown rule) or its length
double ComponentOf(const TVariableFields& var, TVector3 w) {
  if (var.v_component >= 3) return Length(w);
  if (var.v_component < 0) return 0.0;
  if (var.fA01) w = MulT(*var.fA01, w);
  double v = w(var.v_component + 1);
  if (ZDown && (var.v_component == 1 || var.v_component == 2) && !var.fA01) v = -v;
  return v;
}

void ReferenceAxes(const TVariableFields& var, TVector3& w) {
  if (TSimCustomBody* b = Body(var.v_bdref, var.v_isubsref)) w = Mul(b->Ai0Body(), w);
}

// the body of a point variable (kinds 11 and 26); 0 when it does not fit
int32_t PointBody(TVariableFields& var) {
  TSimGeneralSubsystem* s = General(var.v_isubs);
  if (!s) return 0;
  int32_t body = var.v_nr;
  if (var.v_type == 26) {
    if (var.v_nr < 1 || var.v_nr > static_cast<int32_t>(s->SimSensors.size()) ||
        var.v_nr > static_cast<int32_t>(s->SimSensorBodies.size()))
      return 0;
    var.v_ro = s->SimSensors[static_cast<size_t>(var.v_nr - 1)];
    body = s->SimSensorBodies[static_cast<size_t>(var.v_nr - 1)];
  }
  if (body < 1 || body > s->fBodyCount) return 0;
  if (!SecondBodyFits(var)) return 0;
  return body;
}

}  // namespace

// ---- look-ups ----

TBasicElement* SubsystemElement(TElementType kind, int32_t nr, int32_t isubs) {
  TQWMBSObject* m = SubsModel(isubs);
  if (!m || nr < 1 || nr > m->ElementCount(kind, false, false)) return nullptr;
  return m->GetElement(nr - 1, kind, false);
}

int32_t FindElementByFullName(TElementType kind, const std::string& fullName, int32_t& nr, int32_t& isubs) {
  nr = -1;
  isubs = -1;
  const std::string wanted = Trim(fullName);
  for (int32_t s = 1; s <= SimSubsystemCount(); ++s) {
    TQWMBSObject* m = SubsModel(s);
    if (!m) continue;
    const int32_t n = m->ElementCount(kind, false, false);
    for (int32_t k = 0; k < n; ++k) {
      TBasicElement* el = m->GetElement(k, kind, false);
      if (!el) continue;
      std::string name;
      m->RootObject()->GetElementFullName(el, false, name);
      if (SameText(name, wanted)) {
        nr = k + 1;
        isubs = s;
        return 0;
      }
    }
  }
  return -1;
}

int32_t GetElementIndexByName(TElementType kind, const std::string& name, int32_t& nr, int32_t& isubs) {
  return FindElementByFullName(kind, name, nr, isubs);
}

void GetElementFullNameByIndex(std::string& name, TElementType kind, int32_t nr, int32_t isubs) {
  name.clear();
  TBasicElement* el = SubsystemElement(kind, nr, isubs);
  // names from the top model: elements of subsystems carry their subsystem's name
  if (el) SubsModel(isubs)->RootObject()->GetElementFullName(el, false, name);
}

void BodyNameOfIndex(int32_t body, int32_t isubs, std::string& name) {
  name.clear();
  if (body == 0) {
    name = "Base0";
    return;
  }
  GetElementFullNameByIndex(name, etBody, body, isubs);
  if (SameText(name, "nobody")) name.clear();
}

std::string GetJointNameByIndex(int32_t joint, int32_t isubs) {
  std::string name;
  GetElementFullNameByIndex(name, etJoint, joint, isubs);
  return name;
}

// ---- element vectors ----

void GetBipolarForceVectors(int32_t index, int32_t isubs, int32_t side, double& v, double& x, double& Value,
                            TVector3& Point, TVector3& Force) {
  v = x = Value = 0.0;
  Point = Force = Zero();
  TSimSubsystem* s = SimSubsystemAsSim(isubs);
  TSimAppliedForce* f = s ? FindRunTime(s->BipolarFrcList, SubsystemElement(etBFrc, index, isubs)) : nullptr;
  auto* b = dynamic_cast<TSimCustomScalarFrc*>(f);
  if (!b) return;
  Force = b->Force;
  x = b->x_;
  v = b->v_;
  if (side == 1) {
    Point = b->GlobalPoints[0];
    Vec3Negate(Force);
    Value = b->Value;
  } else {
    Point = b->GlobalPoints[1];
    Value = -b->Value;
  }
}

void GetScalarTorqueVectors(int32_t index, int32_t isubs, int32_t side, double& v, double& x, double& Value,
                            TVector3& Point, TVector3& Torque) {
  v = x = Value = 0.0;
  Point = Torque = Zero();
  TSimSubsystem* s = SimSubsystemAsSim(isubs);
  TSimAppliedForce* f = s ? FindRunTime(s->ScalarTqrList, SubsystemElement(etSTrq, index, isubs)) : nullptr;
  auto* t = dynamic_cast<TSimCustomScalarFrc*>(f);
  if (!t) return;
  Torque = t->Moments[1];
  x = t->x_;
  v = t->v_;
  Point = t->GlobalPoints[0];
  if (side == 1) {
    Vec3Negate(Torque);
    Value = t->Value;
  } else {
    Value = -t->Value;
  }
}

void GetVectorForceVectors(int32_t index, int32_t isubs, TVector3& Point, TVector3& Vector, int32_t quantity,
                           int32_t side) {
  Point = Vector = Zero();
  TSimSubsystem* s = SimSubsystemAsSim(isubs);
  TSimAppliedForce* f = s ? FindRunTime(s->SimAFrcList, SubsystemElement(etAFrc, index, isubs)) : nullptr;
  if (!f) return;
  if (quantity == 1)
    Vector = f->SimBody2 ? Mul(f->SimBody2->Ai0Body(), f->Moments[1], true) : f->Moments[1];
  else
    Vector = f->Force;
  Point = f->GlobalPoints[1];
  if (side == 1) Vec3Negate(Vector);
}

void ComputeElementForce(TVariableFields& var, TVector3& Vector, TVector3& Point) {
  Vector = Point = Zero();
  if (!General(var.v_isubs) || var.v_type > 32) return;
  const int32_t side = var.v_ActsOnBody;
  const int32_t q = var.v_loctype;
  switch (var.v_type) {
    case 7: GetVectorForceVectors(var.v_nr, var.v_isubs, Point, Vector, q, side); break;
    case 8: {
      double v, x, value;
      GetBipolarForceVectors(var.v_nr, var.v_isubs, side, v, x, value, Point, Vector);
      break;
    }
    case 32: {
      double v, x, value;
      GetScalarTorqueVectors(var.v_nr, var.v_isubs, side, v, x, value, Point, Vector);
      break;
    }
    case 10: {
      TSimGeneralSubsystem* s = General(var.v_isubs);
      if (var.v_nr < 1 || var.v_nr > s->fBodyCount || !SecondBodyFits(var)) return;
      Point = PointOf(var.v_nr, var.v_isubs, Zero());
      double angle = 0.0;
      if (q == 0)
        Vector = GetRelAng(var.v_body2, var.v_isubs2, var.v_nr, var.v_isubs, 0, 0, angle, var.v_loctype_adv == 1);
      else if (q == 1)
        Vector = GetRelVelAng(var.v_body2, var.v_isubs2, var.v_nr, var.v_isubs, 0, 0);
      else if (q == 2)
        Vector = GetRelAccAng(var.v_body2, var.v_isubs2, var.v_nr, var.v_isubs, 0, 0);
      break;
    }
    case 11:
    case 26: {
      const int32_t body = PointBody(var);
      if (body == 0) return;
      double scalar = 0.0;
      if (q >= 0 && q <= 2) {
        Point = PointOf(body, var.v_isubs, var.v_ro);
        if (q == 0) {
          var.v_ro2 = Zero();
          Vector = GetRelCoord(var.v_body2, var.v_isubs2, body, var.v_isubs, var.v_bdref, var.v_isubsref, var.v_ro2,
                               var.v_ro);
        } else if (q == 1) {
          Vector = GetRelVeloc(var.v_body2, var.v_isubs2, body, var.v_isubs, 0, 0, var.v_ro);
        } else {
          Vector = GetRelAcc(var.v_body2, var.v_isubs2, body, var.v_isubs, 0, 0, var.v_ro);
        }
      } else if (q >= 3 && q <= 5) {
        Point = PointOf(var.v_body2, var.v_isubs2, var.v_ro2);
        if (q == 3)
          Vector = GetRelCoord(var.v_body2, var.v_isubs2, body, var.v_isubs, 0, 0, var.v_ro2, var.v_ro);
        else if (q == 4)
          Vector = GetRelVelPoints(var.v_body2, var.v_isubs2, body, var.v_isubs, 0, 0, var.v_ro2, var.v_ro, scalar);
        else
          Vector = GetRelAccPoints(var.v_body2, var.v_isubs2, body, var.v_isubs, 0, 0, var.v_ro2, var.v_ro, scalar);
      }
      break;
    }
    default: break;
  }
}

double ComputeElementVariable(TVariableFields& var) {
  TVector3 v, p;
  return ComputeElementVariable(var, v, p);
}

double ComputeElementVariable(TVariableFields& var, TVector3& Vector, TVector3& Point) {
  if (var.v_type == 28) {
    var.v_isubs = 1;
    return 0.0;
  }
  TSimGeneralSubsystem* s = General(var.v_isubs);
  if (!s) return 0.0;
  Vector = Point = Zero();
  const int32_t q = var.v_loctype;
  TVector3 w = Zero();
  double value = 0.0;
  switch (var.v_type) {
    case 0: {
      if (var.v_nr < 1 || var.v_nr > s->fSizeCount) return 0.0;
      const size_t i = static_cast<size_t>(var.v_nr - 1);
      if (q == 0) {
        const double* x = s->CurrentX();
        return x ? x[i] : 0.0;
      }
      if (q == 1) {
        const double* v = s->CurrentV();
        return v ? v[i] : 0.0;
      }
      if (q == 2 && i < s->IntegrSet.accVec.size()) return s->IntegrSet.accVec[i];
      return 0.0;
    }
    case 4: {
      if (var.v_nr < 0 || var.v_nr > 2001 || !DllConnection.UVarsPtr) {
        if (var.v_nr == 1997) return TotalMechanicalEnergy();
        if (var.v_nr == 1998) return TotalKineticEnergy();
        return 0.0;
      }
      double* u = DllConnection.UVarsPtr;
      if (var.v_nr == 1997) u[1997] = TotalMechanicalEnergy();
      if (var.v_nr == 1998) u[1998] = TotalKineticEnergy();
      return u[var.v_nr];
    }
    case 7: {
      GetVectorForceVectors(var.v_nr, var.v_isubs, Point, w, q, var.v_ActsOnBody);
      if (var.v_component < 3 && var.v_bdref > 0) ReferenceAxes(var, w);
      Vector = w;
      return ComponentOf(var, w);
    }
    case 8:
    case 32: {
      double v = 0.0, x = 0.0;
      if (var.v_type == 8)
        GetBipolarForceVectors(var.v_nr, var.v_isubs, var.v_ActsOnBody, v, x, value, Point, w);
      else
        GetScalarTorqueVectors(var.v_nr, var.v_isubs, var.v_ActsOnBody, v, x, value, Point, w);
      Vector = w;
      if (var.v_component == 5) return x;
      if (var.v_component == 6) return v;
      if (var.v_component >= 3 || var.v_component < 0) return value;
      if (var.v_bdref > 0) ReferenceAxes(var, w);
      Vector = w;
      return ComponentOf(var, w);
    }
    case 10: {
      if (var.v_nr < 1 || var.v_nr > s->fBodyCount || !SecondBodyFits(var)) return 0.0;
      double angle = 0.0;
      if (q == 0)
        w = GetRelAng(var.v_body2, var.v_isubs2, var.v_nr, var.v_isubs, var.v_bdref, var.v_isubsref, angle,
                      var.v_loctype_adv == 1);
      else if (q == 1)
        w = GetRelVelAng(var.v_body2, var.v_isubs2, var.v_nr, var.v_isubs, var.v_bdref, var.v_isubsref);
      else if (q == 2)
        w = GetRelAccAng(var.v_body2, var.v_isubs2, var.v_nr, var.v_isubs, var.v_bdref, var.v_isubsref);
      value = q == 0 ? angle : 0.0;
      Vector = w;
      if (var.v_component >= 0 && var.v_component <= 3) return ComponentOf(var, w);
      return value;
    }
    case 11:
    case 26: {
      const int32_t body = PointBody(var);
      if (body == 0) return 0.0;
      double scalar = 0.0;
      switch (q) {
        case 0:
          var.v_ro2 = Zero();
          [[fallthrough]];
        case 3:
          w = GetRelCoord(var.v_body2, var.v_isubs2, body, var.v_isubs, var.v_bdref, var.v_isubsref, var.v_ro2,
                          var.v_ro);
          break;
        case 1: w = GetRelVeloc(var.v_body2, var.v_isubs2, body, var.v_isubs, var.v_bdref, var.v_isubsref, var.v_ro); break;
        case 2: w = GetRelAcc(var.v_body2, var.v_isubs2, body, var.v_isubs, var.v_bdref, var.v_isubsref, var.v_ro); break;
        case 4:
          w = GetRelVelPoints(var.v_body2, var.v_isubs2, body, var.v_isubs, var.v_bdref, var.v_isubsref, var.v_ro2,
                              var.v_ro, scalar);
          break;
        case 5:
          w = GetRelAccPoints(var.v_body2, var.v_isubs2, body, var.v_isubs, var.v_bdref, var.v_isubsref, var.v_ro2,
                              var.v_ro, scalar);
          break;
        default: return 0.0;
      }
      Point = PointOf(body, var.v_isubs, var.v_ro);
      Vector = w;
      if (var.v_component >= 3) return q >= 4 ? scalar : Length(w);
      return ComponentOf(var, w);
    }
    case 13: return var.v_value;
    case 14: {
      TQWMBSObject* m = s->Owner;
      if (!m || var.v_nr < 1 || var.v_nr > m->IdentifierCount()) return 0.0;
      TIdentifier* id = m->GetIdentifier(var.v_nr - 1);
      return id ? id->GetValue() : 0.0;
    }
    case 33: {
      TSimSubsystem* ss = SimSubsystemAsSim(var.v_isubs);
      if (!ss || var.v_nr < 1 || var.v_nr > static_cast<int32_t>(ss->SimVarList.size())) return 0.0;
      TQWVariable* qv = ss->SimVarList[static_cast<size_t>(var.v_nr - 1)];
      return qv ? qv->Compute() : 0.0;
    }
    case 34: return var.v_nr >= 1 && var.v_nr <= 11 ? RunStatisticValues[var.v_nr - 1] : 0.0;
    case 1001: return SweepParameter;
    default: return 0.0;
  }
}

// ---- energies ----

namespace {

template <class F>
void ForEachBody(F f) {
  for (int32_t i = 1; i <= SimSubsystemCount(); ++i) {
    TSimSubsystem* s = SimSubsystemAsSim(i);
    if (!s) continue;
    for (int32_t b = 1; b <= s->fBodyCount; ++b)
      if (TSimCustomBody* body = s->ArrayOfBody.GetItem(b)) f(*s, *body);
  }
}

// kinetic energy of a body and the position of its centre of mass
double BodyKinetic(TSimCustomBody& body, TVector3& r) {
  const TMatrix3& A = body.Ai0Body();
  const TVector3 rho = MulT(A, body.rc);
  r = Add(body.Ri0Body(), rho);
  const TVector3 v = Add(body.Vi0Body(), Cross(body.Omi0Body(), rho));
  const TVector3 om = Mul(A, body.Omi0Body());  // body axes
  const TVector3 Jom = Mul(body.FInertiaTensor, om);
  double e = 0.5 * (Dot(om, Jom) + body.FMass * Dot(v, v));
  if (body.hAddedMassPresented) {
    const TVector3 u = Mul(A, v);
    e += 0.5 * Dot(u, Mul(body.AM11, u)) + Dot(u, Mul(body.AM12, om)) + 0.5 * Dot(om, Mul(body.AM22, om));
  }
  return e;
}

}  // namespace

double TotalKineticEnergy() {
  double e = 0.0;
  ForEachBody([&](TSimSubsystem&, TSimCustomBody& body) {
    TVector3 r;
    e += BodyKinetic(body, r);
  });
  return e;
}

double TotalMechanicalEnergy() {
  TSimGeneralSubsystem* first = General(1);
  const TVector3 g = first ? first->IGravitation : Zero();
  double e = 0.0;
  ForEachBody([&](TSimSubsystem&, TSimCustomBody& body) {
    TVector3 r;
    e += BodyKinetic(body, r);
    e -= kGravity * body.FMass * Dot(r, g);
  });
  return e;
}

// ---- vector sets of bodies ----

std::unique_ptr<TOOList<TFixedVector>> AddForcesAsVectors(const TVariableFields& var) {
  auto list = std::make_unique<TOOList<TFixedVector>>();
  if (var.v_type != 19 && var.v_type != 3) return list;
  auto on = [&](size_t k) { return k < var.v_SetOfConditions.size() && var.v_SetOfConditions[k] == 1; };
  auto add = [&](const std::string& name, TVector3 v, const TVector3& p, TVectorType t) {
    if (var.v_loctype == 1) Vec3Negate(v);
    auto fv = std::make_unique<TFixedVector>();
    fv->Name = name;
    fv->Vector = v;
    fv->Point = p;
    fv->VectorType = t;
    list->Add(std::move(fv));
  };
  // bodies are numbered over the subsystems in order
  for (int32_t global : var.v_SetOfInicies) {
    int32_t isubs = 0, ib = global;
    for (int32_t s = 1; s <= SimSubsystemCount(); ++s) {
      TSimGeneralSubsystem* g = General(s);
      if (!g) continue;
      if (ib >= 1 && ib <= g->fBodyCount) {
        isubs = s;
        break;
      }
      ib -= g->fBodyCount;
    }
    TSimCustomBody* body = isubs ? Body(ib, isubs) : nullptr;
    if (!body || ib < 1) continue;
    TSimSubsystem* s = SimSubsystemAsSim(isubs);
    const TVector3 C = PointOf(ib, isubs, body->rc);
    if (on(0)) {
      const TVector3 gdir = General(isubs)->IGravitation;
      add(GetResText(kMsgGravity), Scale(gdir, kGravity * body->FMass), C, vtForce);
      if (s) {
        TQWMBSObject* m = s->Owner;
        auto fullName = [&](TBasicElement* el) {
          std::string n;
          if (m && el) m->RootObject()->GetElementFullName(el, false, n);
          return n;
        };
        auto sideOf = [&](TSimAppliedForce* f) {
          if (f->SimBody1 == body) return 1;
          if (f->SimBody2 == body) return 2;
          return 0;
        };
        for (int32_t i = 0; i < s->BipolarFrcList.Count(); ++i) {
          TSimAppliedForce* f = s->BipolarFrcList[i];
          const int32_t side = sideOf(f);
          if (!side) continue;
          TVector3 F = f->Force;
          if (side == 1) Vec3Negate(F);
          add(GetResText(kMsgBipolar) + " \"" + fullName(f->Parent) + "\"", F, f->GlobalPoints[side - 1], vtForce);
        }
        for (int32_t i = 0; i < s->ScalarTqrList.Count(); ++i) {
          TSimAppliedForce* f = s->ScalarTqrList[i];
          const int32_t side = sideOf(f);
          if (!side) continue;
          TVector3 M = f->Moments[1];
          if (side == 1) Vec3Negate(M);
          add(GetResText(kMsgScalarTorque) + " \"" + fullName(f->Parent) + "\"", M, f->GlobalPoints[0], vtMoment);
        }
        for (int32_t i = 0; i < s->SimAFrcList.Count(); ++i) {
          TSimAppliedForce* f = s->SimAFrcList[i];
          const int32_t side = sideOf(f);
          if (!side) continue;
          TVector3 F = f->Force;
          TVector3 M = f->SimBody2 ? MulT(f->SimBody2->Ai0Body(), f->Moments[1]) : f->Moments[1];
          if (side == 1) {
            Vec3Negate(F);
            Vec3Negate(M);
          }
          const std::string n = fullName(f->Parent);
          add(FormatOneArg(GetResText(kMsgForceOf), n), F, f->GlobalPoints[1], vtForce);
          add(FormatOneArg(GetResText(kMsgMomentOf), n), M, f->GlobalPoints[1], vtMoment);
        }
      }
    }
    if (on(2)) {
      TVector3 F = body->IForce, M = MulT(body->Ai0Body(), body->IMoment);
      TSimGeneralSubsystem* g = General(isubs);
      if (g->OrientationPresented) {
        F = Mul(g->ssOrientation, F);
        M = Mul(g->ssOrientation, M);
      }
      add(GetResText(kMsgInertiaForce), F, C, vtForce);
      add(GetResText(kMsgInertiaMoment), M, C, vtMoment);
    }
  }
  return list;
}

}  // namespace qw

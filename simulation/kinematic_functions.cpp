// Kinematic functions of expressions: markers (points and frames on bodies)
// are found on their run-time bodies; the values follow the state the
// integrator or the output stage has set.
#include "simulation/kinematic_functions.h"

#include <cmath>
#include <algorithm>
#include <memory>

#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/joints/joint.h"
#include "model/mbs_object.h"
#include "modeltext/expressions/function_library.h"
#include "modeltext/expressions/library_functions.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/service_table.h"
#include "simulation/sim_rigid_body.h"
#include "simulation/sim_subsystem_base.h"

namespace qw {

using namespace v3;

namespace {

constexpr TVector3 kZero{0.0, 0.0, 0.0};

double Dot(const TVector3& a, const TVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(const TVector3& a) { return std::sqrt(Dot(a, a)); }

// a marker on its run-time body: subsystem and body numbers, the body, the
// point in body axes and the frame's axes in body axes
struct TMarker {
  // Callers must test ok, not sim: the omitted from-marker has ok true with sim null, and then
  // reads as the global origin at rest with global axes.
  bool ok = false;
  int32_t isubs = 1, body = 0;
  TSimCustomBody* sim = nullptr;
  TVector3 ro{0.0, 0.0, 0.0};
  TMatrix3 O{};

  // Ai0Body turns global into body components, so its transpose brings ro into global axes before
  // the body's origin is added.
  TVector3 Position() const { return sim ? Add(sim->Ri0Body(), MulT(sim->Ai0Body(), ro)) : kZero; }
  TVector3 Velocity() const {
    // Rigid body velocity: that of the origin plus omega x r, with r in global axes because
    // Omi0Body is global.
    return sim ? Add(sim->Vi0Body(), Cross(sim->Omi0Body(), MulT(sim->Ai0Body(), ro))) : kZero;
  }
  TVector3 Omega() const { return sim ? sim->Omi0Body() : kZero; }
  TMatrix3 A() const {
    TMatrix3 m{};
    if (sim) return sim->Ai0Body();
    Mat3Identity(m);
    return m;
  }
  // a global vector in the frame's axes
  TVector3 InFrame(const TVector3& u) const { return MulT(O, Mul(A(), u)); }
};

// the run-time body of a model body (0 for the base body of its model)
bool RunTimeBody(TBasicElement* carrier, int32_t& isubs, int32_t& body, TSimCustomBody*& sim) {
  auto* b = dynamic_cast<TBody*>(carrier);
  auto* model = b ? dynamic_cast<TQWMBSObject*>(GetOwnerModel(b)) : nullptr;
  if (!model) return false;
  // isubs and body are written before the run-time body is looked up, so they may be set although
  // the result is false. Only the return value tells whether all three can be used.
  isubs = model->fSimGlobalIndex;
  body = model->GetBodyLocalNumber(b);
  TSimGeneralSubsystem* s = RunOfThread().State.GeneralSubsystem(isubs);
  sim = s && body >= 0 ? s->ArrayOfBody.GetItem(body) : nullptr;
  return sim != nullptr;
}

TMarker Marker(TBasicElement* e) {
  TMarker m;
  // A plain point has no orientation of its own and keeps the identity, so its frame axes are
  // those of its body.
  Mat3Identity(m.O);
  auto* p = dynamic_cast<TQW3DPoint*>(e);
  if (!p || !RunTimeBody(p->fParent, m.isubs, m.body, m.sim)) return m;
  m.ro = p->NumericValue;
  if (auto* f = dynamic_cast<TQW3dOrientedPoint*>(p)) m.O = f->Orientation;
  m.ok = true;
  return m;
}

// the from-marker: omitted, the ground of subsystem 1 without a point
TMarker FromMarker(TBasicElement* e, bool& ok) {
  // A missing from-marker is valid and means ground, whereas one that is given but has no run-time
  // body makes ok false, and the calling function returns 0.
  if (!e) {
    TMarker m;
    Mat3Identity(m.O);
    m.ok = true;
    ok = true;
    return m;
  }
  TMarker m = Marker(e);
  ok = m.ok;
  return m;
}

// a frame argument that is missing or has no carrier is ignored
bool OptionalFrame(TBasicElement* e, TMarker& m) {
  if (!e) return false;
  // m is overwritten even when the result is false, so callers use it only after true.
  m = Marker(e);
  return m.ok;
}

// Axis 0 asks for the length. A rotation does not change it, which is why the callers skip the
// component frame for axis 0.
double Component(const TVector3& v, int axis) { return axis == 0 ? Length(v) : v(axis); }

// ---- positions and velocities ----

double Distance(TBasicElement* to, TBasicElement* from, TBasicElement* frame, int axis) {
  // With the markers at (3, 4, 0) and the origin, axis 0 gives 5 and axis 1 gives 3. If the
  // frame's first axis points along global y, axis 1 gives 4 instead.
  const TMarker t = Marker(to);
  bool ok = false;
  const TMarker f = FromMarker(from, ok);
  if (!t.ok || !ok) return 0.0;
  TVector3 R = Sub(t.Position(), f.Position());
  TMarker F;
  if (axis != 0 && OptionalFrame(frame, F)) R = F.InFrame(R);
  return Component(R, axis);
}

double Velocity(TBasicElement* to, TBasicElement* from, TBasicElement* frame, TBasicElement* deriv, int axis) {
  const TMarker t = Marker(to);
  bool ok = false;
  const TMarker f = FromMarker(from, ok);
  if (!t.ok || !ok) return 0.0;
  TVector3 V = Sub(t.Velocity(), f.Velocity());
  TMarker D;
  // The rate as seen from a turning frame is V - omega x R, written here as V + R x omega. For R =
  // (1, 0, 0), V = (0, 2, 0) and omega = (0, 0, 2) the added term is (0, -2, 0), so a point
  // carried round with the frame shows no velocity. This has to happen in global axes, before the
  // components are taken.
  if (OptionalFrame(deriv, D)) V = Add(V, Cross(Sub(t.Position(), f.Position()), D.Omega()));
  TMarker F;
  if (axis != 0 && OptionalFrame(frame, F)) V = F.InFrame(V);
  return Component(V, axis);
}

double RadialVelocity(TBasicElement* to, TBasicElement* from) {
  const TMarker t = Marker(to);
  bool ok = false;
  const TMarker f = FromMarker(from, ok);
  if (!t.ok || !ok) return 0.0;
  const TVector3 R = Sub(t.Position(), f.Position()), V = Sub(t.Velocity(), f.Velocity());
  // The velocity along the connecting line, positive while the markers move apart: R = (0, 3, 4)
  // and V = (0, 0, 5) give 20 / 5 = 4. Coinciding markers have no direction and give 0.
  const double L = Length(R);
  return L > 0.0 ? Dot(V, R) / L : 0.0;
}

// ---- angles ----

// the matrix that turns to-frame components into from-frame components
bool RelativeFrame(TBasicElement* to, TBasicElement* from, TMatrix3& M) {
  const TMarker t = Marker(to);
  bool ok = false;
  const TMarker f = FromMarker(from, ok);
  if (!t.ok || !ok) return false;
  // Read from the right: to-frame to body by t.O, then body to global by the transposed A. With no
  // from-marker the global axes are the from-frame and M is complete; otherwise the next line goes
  // on into the from-marker's body and frame.
  M = Mul(Transposed(t.A()), t.O);
  if (from) M = Mul(Transposed(f.O), Mul(f.A(), M));
  return true;
}

double SequenceAngle(TBasicElement* to, TBasicElement* from, int32_t sequence, int32_t index) {
  // index counts the rotations in the order of the sequence, not the axes: for sequence 3, the
  // order 3-2-1, index 1 is the turn about axis 3.
  if (sequence < 0 || sequence > 11 || index < 1 || index > 3) return 0.0;
  TMatrix3 M{};
  if (!RelativeFrame(to, from, M)) return 0.0;
  double a[3] = {0.0, 0.0, 0.0};
  Mat3ToAngles(M, sequence, a[0], a[1], a[2]);
  return a[index - 1];
}

double AxisAngle(TBasicElement* to, TBasicElement* from, int axis) {
  TMatrix3 M{};
  if (!RelativeFrame(to, from, M)) return 0.0;
  // For a pure turn by p about axis 3, N(1, 2) is sin p and N(1, 1) is cos p, so atan2 returns p
  // with its sign over the full circle. The other cases do the same for their axis. When several
  // turns are combined the results are projections, not the angles of a sequence.
  const TMatrix3 N = Transposed(M);
  switch (axis) {
    case 1:
      return std::atan2(-N(3, 2), N(3, 3));
    case 2:
      return std::atan2(N(3, 1), N(3, 3));
    default:
      return std::atan2(N(1, 2), N(1, 1));
  }
}

double IncludedAngle(TBasicElement* p1, TBasicElement* vertex, TBasicElement* p2) {
  // Here all three markers are required; a missing one does not stand for ground. The result is in
  // radians from 0 to pi and has no sign, and a side of zero length gives 0.
  if (!p1 || !vertex || !p2) return 0.0;
  const TMarker a = Marker(p1), o = Marker(vertex), b = Marker(p2);
  if (!a.ok || !o.ok || !b.ok) return 0.0;
  const TVector3 u = Sub(a.Position(), o.Position()), w = Sub(b.Position(), o.Position());
  const double lu = Length(u), lw = Length(w);
  if (lu <= 0.0 || lw <= 0.0) return 0.0;
  // rounding may push the cosine just outside [-1, 1]
  return std::acos(std::clamp(Dot(u, w) / (lu * lw), -1.0, 1.0));
}

// ---- angular velocity ----

double AngularVelocity(TBasicElement* to, TBasicElement* from, TBasicElement* frame, int axis) {
  const TMarker t = Marker(to);
  bool ok = false;
  const TMarker f = FromMarker(from, ok);
  if (!t.ok || !ok) return 0.0;
  // A rigid body has one angular velocity for all of its points, so only the carriers matter here,
  // not where the markers sit on them.
  TVector3 W = Sub(t.Omega(), f.Omega());
  TMarker F;
  if (axis != 0 && OptionalFrame(frame, F)) W = F.InFrame(W);
  return Component(W, axis);
}

// ---- accelerations through the relative queries ----

// the reference body of a component frame: body 0 of subsystem 1 when missing
void Reference(TBasicElement* frame, int32_t& bd, int32_t& isubs) {
  // The defaults are set first so that a frame that is missing or has no carrier leaves the ground
  // as reference instead of failing the whole function.
  bd = 0;
  isubs = 1;
  TMarker F;
  if (OptionalFrame(frame, F)) {
    bd = F.body;
    isubs = F.isubs;
  }
}

double Acceleration(TBasicElement* to, TBasicElement* from, TBasicElement* frame, int axis, bool angular) {
  const TMarker t = Marker(to);
  bool ok = false;
  const TMarker f = FromMarker(from, ok);
  if (!t.ok || !ok) return 0.0;
  int32_t bdref = 0, isubsref = 1;
  Reference(frame, bdref, isubsref);
  // The service queries take body and subsystem numbers, not markers, so an omitted from-marker
  // has to be spelled out as body 0 of subsystem 1.
  const int32_t bd1 = from ? f.body : 0, isubs1 = from ? f.isubs : 1;
  TVector3 a = kZero;
  if (angular)
    GetRelAccAng(bd1, isubs1, t.body, t.isubs, bdref, isubsref, a);
  else
    GetRelAcc(bd1, isubs1, t.body, t.isubs, bdref, isubsref, t.ro, a);
  return Component(a, axis);
}

// ---- joint coordinates and inertia ----

TSimJoint* RunTimeJoint(TBasicElement* e) {
  // A linear search through all subsystems at each evaluation. Subsystems count from 1 and list
  // entries from 0; an element matches either as the joint itself or as its data, and the first
  // match is taken.
  if (!e) return nullptr;
  for (int32_t i = 1; i <= RunOfThread().State.SubsystemCount(); ++i)
    if (TSimGeneralSubsystem* s = RunOfThread().State.GeneralSubsystem(i))
      for (int32_t k = 0; k < s->SimJointList.Count(); ++k)
        if (TSimJoint* J = s->SimJointList.GetItem(k); J && (J->fJoint == e || J->jdata == e)) return J;
  return nullptr;
}

double JointCoordinate(TBasicElement* joint, int32_t i, int32_t k) {
  TSimJoint* T = RunTimeJoint(joint);
  // k selects the level: 0 coordinates, 1 velocities, 2 accelerations. An unknown joint or an
  // index outside its range gives 0.
  if (!T || i < 1 || i > T->fsNDOF || k < 0 || k > 2) return 0.0;
  TSimGeneralSubsystem* s = RunOfThread().State.GeneralSubsystem(T->jSubs);
  if (!s) return 0.0;
  // A reversed joint stores its coordinates in the opposite order. With sCoorIndex 4 and three
  // coordinates, i = 1 reads entry 5 going forward and entry 7 when reversed; the last line
  // subtracts 1 for the vector index.
  const int32_t n = T->jDirection >= 1 ? T->sCoorIndex + i : T->sCoorIndex + T->fsNDOF - i + 1;
  const TSimVector* v = nullptr;
  if (k == 2)
    v = &s->IntegrSet.dx[2];
  else
    v = RunOfThread().State.UsePredictedState ? &s->IntegrSet.pred_[static_cast<size_t>(k)] : &s->xss[static_cast<size_t>(k)];
  return n >= 1 && static_cast<size_t>(n) <= v->size() ? (*v)[static_cast<size_t>(n - 1)] : 0.0;
}

double BodyInertia(TBasicElement* e, int32_t index) {
  auto* b = dynamic_cast<TBody*>(e);
  if (!b) return 0.0;
  // At time zero the value comes from the model's body, so no run-time body is needed. At other
  // times the run-time body supplies it, and 0 is returned when there is none.
  if (CurrentTime == 0.0) return b->GetInertiaParameter(index);
  int32_t isubs = 0, body = 0;
  TSimCustomBody* sim = nullptr;
  if (!RunTimeBody(b, isubs, body, sim)) return 0.0;
  switch (index) {
    case 0:
      return sim->FMass;
    case 1:
      return sim->FInertiaTensor(1, 1);
    case 2:
      return sim->FInertiaTensor(2, 2);
    case 3:
      return sim->FInertiaTensor(3, 3);
    case 4:
      return sim->FInertiaTensor(1, 2);
    case 5:
      return sim->FInertiaTensor(1, 3);
    case 6:
      return sim->FInertiaTensor(2, 3);
    case 7:
    case 8:
    case 9:
      // Maps 7, 8 and 9 to the components 1, 2 and 3.
      return sim->rc(index - 6);
    default:
      return 0.0;
  }
}

template <class F, class T>
void Bind(const char* name, T value) {
  // F must be the class under which the library holds the name. An unknown name or another class
  // is passed over without a message, and that function keeps the ExtCompute it had.
  if (auto* f = dynamic_cast<F*>(FindLibraryFunction(name))) f->ExtCompute = value;
}

}  // namespace

void RegisterKinematicFunctions() {
  // the library first, then the step's derivatives that generated texts call
  InitFunctionLibrary();
  // The check keeps a repeated registration from adding the entry twice.
  if (!FindLibraryFunction("dstep")) FunctionLibrary->Add(std::make_unique<TQWDStep>());
  if (!FindLibraryFunction("ddstep")) FunctionLibrary->Add(std::make_unique<TQWDDStep>());
  using P = TBasicElement*;
  Bind<TQWCoordinate>("coordinate", TCoordFunction(JointCoordinate));
  Bind<TQWDistanceM>("dm", T2PtrFunction([](P a, P b) { return Distance(a, b, nullptr, 0); }));
  const char* distances[3] = {"dx", "dy", "dz"};
  // axis is captured by value because the stored function outlives the loop.
  for (int axis = 1; axis <= 3; ++axis)
    Bind<TQWDistanceAxis>(distances[axis - 1], T3PtrFunction([axis](P a, P b, P c) { return Distance(a, b, c, axis); }));
  Bind<TQWVelocityM>("vm", T3PtrFunction([](P a, P b, P d) { return Velocity(a, b, nullptr, d, 0); }));
  const char* velocities[3] = {"vx", "vy", "vz"};
  for (int axis = 1; axis <= 3; ++axis)
    Bind<TQWVelocityAxis>(velocities[axis - 1],
                          T4PtrFunction([axis](P a, P b, P c, P d) { return Velocity(a, b, c, d, axis); }));
  Bind<TQWVelocityR>("vr", T3PtrFunction([](P a, P b, P) { return RadialVelocity(a, b); }));
  const char* axes[3] = {"ax", "ay", "az"};
  for (int axis = 1; axis <= 3; ++axis)
    Bind<TQWAngle>(axes[axis - 1], T2PtrFunction([axis](P a, P b) { return AxisAngle(a, b, axis); }));
  // sequence 3 (3-2-1) and sequence 0 (3-1-3)
  const char* yawPitchRoll[3] = {"yaw", "pitch", "roll"};
  // i is both the index of the angle and the place of the name: yaw is the first turn, about axis
  // 3, and roll the last, about axis 1.
  for (int i = 1; i <= 3; ++i)
    Bind<TQWAngle>(yawPitchRoll[i - 1], T2PtrFunction([i](P a, P b) { return SequenceAngle(a, b, 3, i); }));
  const char* euler[3] = {"psi", "theta", "phi"};
  for (int i = 1; i <= 3; ++i)
    Bind<TQWAngle>(euler[i - 1], T2PtrFunction([i](P a, P b) { return SequenceAngle(a, b, 0, i); }));
  Bind<TQWIncAng>("incang", T3PtrFunction(IncludedAngle));
  Bind<TQWGeneralAngle>("angle", TGeneralAngleFunction([](P a, P b, int32_t type, int32_t index) {
                          return SequenceAngle(a, b, type, index);
                        }));
  Bind<TQWAVelocityM>("wm", T2PtrFunction([](P a, P b) { return AngularVelocity(a, b, nullptr, 0); }));
  const char* omegas[3] = {"wx", "wy", "wz"};
  for (int axis = 1; axis <= 3; ++axis)
    Bind<TQWAVelocityAxis>(omegas[axis - 1],
                           T3PtrFunction([axis](P a, P b, P c) { return AngularVelocity(a, b, c, axis); }));
  Bind<TQWAccM>("accm", T2PtrFunction([](P a, P b) { return Acceleration(a, b, nullptr, 0, false); }));
  const char* accelerations[3] = {"accx", "accy", "accz"};
  for (int axis = 1; axis <= 3; ++axis)
    Bind<TQWAccAxis>(accelerations[axis - 1],
                     T3PtrFunction([axis](P a, P b, P c) { return Acceleration(a, b, c, axis, false); }));
  // The same worker serves linear and angular accelerations; its last argument, true here, selects
  // the angular query.
  Bind<TQWAccM>("wdtm", T2PtrFunction([](P a, P b) { return Acceleration(a, b, nullptr, 0, true); }));
  const char* angularAccelerations[3] = {"wdtx", "wdty", "wdtz"};
  for (int axis = 1; axis <= 3; ++axis)
    Bind<TQWAVelocityAxis>(angularAccelerations[axis - 1],
                           T3PtrFunction([axis](P a, P b, P c) { return Acceleration(a, b, c, axis, true); }));
  Bind<TQWBodyInertia>("bodyinertia", TPointerIndexFunction(BodyInertia));
}

}  // namespace qw

/*
 * Turns the state of a running simulation into output values and drawing vectors: coordinates,
 * body kinematics, loads of joints, force elements and contacts, and energies.
 * ComputeElementVariable is the general path: it switches on v_type, fetches a vector, turns it
 * into the reference axes and takes a component through ComponentOf, while ComputeElementForce
 * gives the vector and its point for many of the same kinds. For repeated rows,
 * ResolveOutputVariable classifies a variable once, and BoundVariableValue and TOutputRowPlan read
 * bodies and subsystems directly. These short paths repeat the rules of the general one, so a
 * change to one must be made in the others. Reads go to the run of the calling thread, and a
 * TOutputRowScope can hold its subsystem pointers for a row.
 */
#include "simulation/output_values.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "foundation/messages.h"
#include "foundation/rotations.h"
#include "foundation/text_utils.h"
#include "model/formula_lists.h"
#include "model/identifiers.h"
#include "model/forces/sfrc_element.h"
#include "model/joints/joint.h"
#include "simulation/algorithms/joint_kinematics.h"
#include "model/mbs_object.h"
#include "model/two_body_element.h"
#include "model/variables.h"
#include "simulation/contacts/contact_base.h"
#include "simulation/contacts/contact_results.h"
#include "simulation/contacts/point_set_contact.h"
#include "simulation/contacts/z_contacts.h"
#include "simulation/forces/combo_friction.h"
#include "simulation/forces/linear_elements.h"
#include "simulation/forces/scalar_elements.h"
#include "simulation/task_calls.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/service_functions.h"
#include "simulation/sim_joint.h"
#include "simulation/sim_rigid_body.h"
#include "simulation/sim_subsystem.h"

namespace qw {

using v3::Mul;
using v3::MulT;

// When set, ComponentOf reverses the sign of the second and third components of a vector, unless
// the variable brings its own axes in fA01. The vectors and lengths themselves are not changed by
// it.
bool ZDown = false;
// Read by variables of kind 34, whose v_nr counts from 1: v_nr 1 gives element 0 and v_nr 11 gives
// element 10.
double RunStatisticValues[11] = {};
double SweepParameterValue = 0.0;

namespace {

// the run whose values are read: the run this thread computes (the process's
// own, the run of the windows, while no run's entry is under way)
TRunData& OutputRun() { return RunOfThread(); }

// Multiplies IGravitation wherever a weight or a potential energy is formed, so IGravitation
// counts in multiples of this value and not in units of acceleration.
constexpr double kGravity = 9.81;

// message numbers of the names of body loads
constexpr int32_t kMsgGravity = 133, kMsgInertiaForce = 134, kMsgInertiaMoment = 135;
constexpr int32_t kMsgForceOf = 138, kMsgMomentOf = 139, kMsgBipolar = 703, kMsgScalarTorque = 1518;
constexpr int32_t kMsgReactionForce = 136, kMsgReactionMoment = 137, kMsgJointForce = 140, kMsgJointMoment = 141;
constexpr int32_t kMsgContactPointForce = 17;

// the subsystems of run: from the table of its row under way (TOutputRowScope), else looked up
TSimGeneralSubsystem* General(TRunData& run, int32_t isubs) {
  const TOutputRowSubsystems& t = run.Scratch.OutputRow;
  // While a scope is open the table alone decides: an index outside 1..size gives null, and the
  // run state is not asked again. Index 1 is slot 0.
  if (t.depth > 0)
    return isubs >= 1 && isubs <= static_cast<int32_t>(t.general.size()) ? t.general[static_cast<size_t>(isubs - 1)]
                                                                          : nullptr;
  return run.State.GeneralSubsystem(isubs);
}
TSimGeneralSubsystem* General(int32_t isubs) { return General(OutputRun(), isubs); }

TSimSubsystem* Sim(int32_t isubs) {
  TRunData& run = OutputRun();
  const TOutputRowSubsystems& t = run.Scratch.OutputRow;
  // Same rule as in General, but on the table of TSimSubsystem pointers. An entry can be null here
  // while General gives an object, because AsSim may yield nothing for a subsystem.
  if (t.depth > 0)
    return isubs >= 1 && isubs <= static_cast<int32_t>(t.sim.size()) ? t.sim[static_cast<size_t>(isubs - 1)] : nullptr;
  return run.State.SubsystemAsSim(isubs);
}

TQWMBSObject* SubsModel(int32_t isubs) {
  TSimGeneralSubsystem* s = General(isubs);
  return s ? s->Owner : nullptr;
}

// body of a subsystem, 0 its base; null for a bad index
TSimCustomBody* Body(int32_t body, int32_t isubs) {
  TSimGeneralSubsystem* s = General(isubs);
  // The upper bound is inclusive: the base sits in slot 0, so with fBodyCount = 3 the valid
  // indexes are 0, 1, 2 and 3.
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

// the "%s" of a text filled in order; the arguments are not read for "%s" again
std::string FormatArgs(const std::string& text, std::initializer_list<std::string> args) {
  std::string r;
  auto arg = args.begin();
  for (size_t i = 0; i < text.size(); ++i) {
    // The doubled percent sign is tested first, and both matches step over their second character.
    // "100%% of %s" with the argument "a%s" gives "100% of a%s", since the inserted text is not
    // scanned. A "%s" with no argument left vanishes, surplus arguments are ignored, and a lone
    // percent sign is copied.
    if (text.compare(i, 2, "%%") == 0) {
      r += '%';
      ++i;
    } else if (text.compare(i, 2, "%s") == 0) {
      if (arg != args.end()) r += *arg++;
      ++i;
    } else {
      r += text[i];
    }
  }
  return r;
}

// the full name of an element of the model opened for simulation
std::string FullNameOf(TBasicElement* el) {
  std::string n;
  // Names are built from the root of the first subsystem's model. Without that model, or with a
  // null element, the name stays empty.
  TQWMBSObject* m = SubsModel(1);
  if (m && el) m->RootObject()->GetElementFullName(el, false, n);
  return n;
}

// a new vector of the drawing
std::unique_ptr<TFixedVector> NewVector(const std::string& name, const TVector3& v, const TVector3& p, TVectorType t) {
  auto fv = std::make_unique<TFixedVector>();
  fv->Name = name;
  fv->Vector = v;
  fv->Point = p;
  fv->VectorType = t;
  return fv;
}

// ---- kinematics of body points (global axes) ----

TVector3 PointOf(int32_t body, int32_t isubs, const TVector3& ro) {
  // Body 0 is evaluated here like any other body, so a base point takes part in differences of
  // positions. The velocity and acceleration readers below treat body 0 as being at rest and
  // return zero for it.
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

// Velocity of the point = velocity of the body's origin + angular velocity x arm. ro is given in
// body axes, and the transposed Ai0Body turns it into global axes first: Mul goes from global to
// body axes, MulT back.
TVector3 PointVel(int32_t body, int32_t isubs, const TVector3& ro) {
  TSimCustomBody* b = body != 0 ? Body(body, isubs) : nullptr;
  if (!b) return Zero();
  const TVector3 r = MulT(b->Ai0Body(), ro);
  return Add(b->Vi0Body(), Cross(b->Omi0Body(), r));
}

// A body counts as given when both numbers are non-zero. For body 1 of a relative quantity,
// absence means that the quantity is seen from the ground; for a reference body, that no turn is
// made.
bool Present(int32_t body, int32_t isubs) { return body != 0 && isubs != 0; }

// w into the axes of the reference body (when present)
void Project(TVector3& w, int32_t bdref, int32_t isubsref) {
  if (!Present(bdref, isubsref)) return;
  TSimGeneralSubsystem* s = General(isubsref);
  // The order matters: the vector is first taken out of the outer axes into those of the reference
  // subsystem, since the body's Ai0Body starts from there. Only then does the body's matrix apply.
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
    // Removing the velocity of body 1's origin alone would leave the motion caused by its
    // rotation. The term w1 x r takes that away too, so a point fixed to body 1 comes out with
    // zero velocity.
    v = Sub(Sub(v, u), Cross(AngVel(bd1, s1), r));
  }
  Project(v, bdref, sref);
  return v;
}

TVector3 GetRelAcc(int32_t bd1, int32_t s1, int32_t bd2, int32_t s2, int32_t bdref, int32_t sref,
                   const TVector3& ro2) {
  TVector3 rho = Zero();
  // The arm from the origin of body 2 to the point, in global axes. A body that can't be found
  // leaves it zero, and the rotational terms then drop out.
  if (TSimCustomBody* b = Body(bd2, s2)) rho = MulT(b->Ai0Body(), ro2);
  const TVector3 w2 = AngVel(bd2, s2);
  TVector3 a = Add(Add(OriginAcc(bd2, s2), Cross(w2, Cross(w2, rho))), Cross(AngAcc(bd2, s2), rho));
  // Seen from a moving body 1, the acceleration loses four parts: that of its origin, the
  // centripetal part w1 x (w1 x r), the part of its angular acceleration, and the Coriolis part 2
  // w1 x vr. The relative velocity vr is asked for without a reference body, so that all terms are
  // in global axes when they are subtracted. The projection comes last for the same reason.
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
  // Coinciding points have no line between them and so no unit vector. Returning here avoids the
  // division by L and leaves both the scalar and the vector zero.
  if (L <= 1e-20) return Zero();
  const TVector3 e = Scale(r, 1.0 / L);
  TVector3 v12 = PointVel(bd2, s2, ro2);
  if (Present(bd1, s1)) v12 = Sub(v12, PointVel(bd1, s1, ro1));
  // The scalar keeps its sign: positive when the points move apart, negative when they approach.
  // With e = (1,0,0) and v12 = (-2,5,0) it is -2 and the vector is (-2,0,0); the motion across the
  // line has no share.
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
  // Called for the scalar rate v alone. It gets no reference body and its vector result is
  // dropped, since the projection belongs to the final vector.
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
    // With fromZero the result is the turn made since the stored initial orientation Ai0Body0: its
    // transpose times the current matrix, which is the identity for a body that has not turned.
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
    // A2 times the transpose of A1 leaves the turn of one body against the other; equal
    // orientations give the identity. With no body 1, M stays A2, the orientation against the
    // ground.
    Mat3Mul(A2, a1t, M);
  }
  TVector3 axis = Zero();
  MkVectAng(&angle, &axis, &M);
  TVector3 ang = Scale(axis, angle);
  if (Present(bdref, sref)) {
    // Without fromZero, M leads into the axes of body 2, so its rotation axis is given there and
    // must first be turned into global axes. With fromZero each matrix starts and ends in global
    // axes, and this step would turn the vector a second time.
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
    // The term w1 x (w2 - w1) is needed because the relative angular velocity is watched from axes
    // that rotate themselves. Without it, the change that comes from body 1's own rotation would
    // be counted as relative acceleration.
    e = Sub(Sub(e, AngAcc(bd1, s1)), Cross(w1, Sub(AngVel(bd2, s2), w1)));
  }
  Project(e, bdref, sref);
  return e;
}

// the run-time force element of a subsystem made of model element el: the
// element's own link when it names an element of this subsystem, else a search
// of every force list of the subsystem (whatever kind of element it is)
TSimAppliedForce* RunTimeOf(TSimGeneralSubsystem* s, TBasicElement* el) {
  if (!s || !el) return nullptr;
  // The link is taken only if both the model element and the subsystem agree. Otherwise an element
  // linked to its run-time object in another subsystem would deliver that subsystem's loads.
  if (auto* f = dynamic_cast<TSimAppliedForce*>(SimElementOf(OutputRun().Main, el));
      f && f->Parent == el && f->isubsParent == s->fssindex)
    return f;
  for (TSimForceOList* list : s->SimForceList) {
    if (!list) continue;
    for (int32_t i = 0; i < list->Count(); ++i)
      if ((*list)[i]->Parent == el) return (*list)[i];
  }
  return nullptr;
}

// a vector in body axes of a body turned into global axes (no body: as it is)
TVector3 ToGlobal(TSimCustomBody* body, const TVector3& v) { return body ? MulT(body->Ai0Body(), v) : v; }

// the second body of a relative variable passes its checks
bool SecondBodyFits(const TVariableFields& v) {
  if (v.v_body2 < 0) return false;
  // Body 0 is the ground and passes without a look at v_isubs2. A positive number must name an
  // existing body of that subsystem.
  if (v.v_body2 == 0) return true;
  return ValidBody(v.v_body2, v.v_isubs2);
}

// component of w (fA01 axes and the ZDown rule) or its length
double ComponentOf(const TVariableFields& var, TVector3 w) {
  // Components 0, 1 and 2 are the three axes, 3 and above mean the length, and a negative number
  // gives zero. The vector is indexed from 1, hence the + 1 below. The length is taken before fA01
  // because a rotation doesn't change it.
  if (var.v_component >= 3) return Length(w);
  if (var.v_component < 0) return 0.0;
  if (var.fA01) w = MulT(*var.fA01, w);
  double v = w(var.v_component + 1);
  // The sign rule belongs to the standard axes, so a vector turned by fA01 is exempt. With ZDown
  // set and w = (1,2,3), the components 0, 1 and 2 read 1, -2 and -3.
  if (ZDown && (var.v_component == 1 || var.v_component == 2) && !var.fA01) v = -v;
  return v;
}

// Turns w by the body's own matrix alone, without the subsystem orientation that Project applies
// before it. w is left as it is when the reference body can't be found.
void ReferenceAxes(const TVariableFields& var, TVector3& w) {
  if (TSimCustomBody* b = Body(var.v_bdref, var.v_isubsref)) w = Mul(b->Ai0Body(), w);
}

// the body of a point variable (kinds 11 and 26); 0 when it does not fit
int32_t PointBody(TVariableFields& var) {
  TSimGeneralSubsystem* s = General(var.v_isubs);
  if (!s) return 0;
  int32_t body = var.v_nr;
  // For kind 26, v_nr is the number of a sensor and not of a body. The sensor supplies both the
  // body and the point, and the point is written into var.v_ro, so callers must run this before
  // they read v_ro. Sensor 3 reads slot 2 of both lists, and both must be long enough.
  if (var.v_type == 26) {
    if (var.v_nr < 1 || var.v_nr > static_cast<int32_t>(s->SimSensors.size()) ||
        var.v_nr > static_cast<int32_t>(s->SimSensorBodies.size()))
      return 0;
    var.v_ro = s->SimSensors[static_cast<size_t>(var.v_nr - 1)];
    body = s->SimSensorBodies[static_cast<size_t>(var.v_nr - 1)];
  }
  // The base is refused here: a point variable needs a body numbered from 1, which lets the
  // callers use 0 as the sign of failure.
  if (body < 1 || body > s->fBodyCount) return 0;
  if (!SecondBodyFits(var)) return 0;
  return body;
}

}  // namespace

// ---- look-ups ----

TBasicElement* SubsystemElement(TElementType kind, int32_t nr, int32_t isubs) {
  TQWMBSObject* m = SubsModel(isubs);
  // Element numbers count from 1 in the variables but from 0 in the model, so nr 1 becomes
  // GetElement(0).
  if (!m || nr < 1 || nr > m->ElementCount(kind, false, false)) return nullptr;
  return m->GetElement(nr - 1, kind, false);
}

TSimAppliedForce* FindSimForce(TElementType kind, int32_t nr, int32_t isubs) {
  return RunTimeOf(General(isubs), SubsystemElement(kind, nr, isubs));
}

// Fills a table of subsystem pointers for as long as at least one scope is open, which saves
// General and Sim the look-up for each value. The subsystems must not be added, removed or
// replaced meanwhile, since the table would keep the old pointers.
TOutputRowScope::TOutputRowScope() {
  TRunData& run = OutputRun();
  fTable = &run.Scratch.OutputRow;
  TOutputRowSubsystems& t = *fTable;
  // Scopes may nest: the outermost fills the table, and an inner one just raises the depth. As the
  // depth is already 1 while the table is being filled, the loop below asks run.State directly and
  // not General, which would read the unfinished table.
  if (t.depth++ > 0) return;
  const size_t n = static_cast<size_t>(std::max(run.State.SubsystemCount(), 0));
  t.general.assign(n, nullptr);
  t.sim.assign(n, nullptr);
  for (size_t i = 0; i < n; ++i) {
    t.general[i] = run.State.GeneralSubsystem(static_cast<int32_t>(i + 1));
    t.sim[i] = t.general[i] ? t.general[i]->AsSim() : nullptr;
  }
}

// Goes through the stored pointer and not through OutputRun, so the same table is counted down
// even if the thread's run has changed. The run must therefore outlive the scope. The pointers
// stay in the table but are no longer read once the depth is 0.
TOutputRowScope::~TOutputRowScope() { --fTable->depth; }

// Returns 0 when found and -1 when not, with nr and isubs both -1 in that case. Subsystems are
// searched in ascending order and the first match wins. Only the wanted name is trimmed; the full
// names are compared as the model builds them.
int32_t FindElementByFullName(TElementType kind, const std::string& fullName, int32_t& nr, int32_t& isubs) {
  nr = -1;
  isubs = -1;
  const std::string wanted = Trim(fullName);
  for (int32_t s = 1; s <= OutputRun().State.SubsystemCount(); ++s) {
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
  // Body 0 has a fixed name and is answered before the element look-up, which would refuse the
  // number 0.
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
  auto* b = dynamic_cast<TSimCustomScalarFrc*>(FindSimForce(etBFrc, index, isubs));
  if (!b) return;
  Force = b->Force;
  x = b->x_;
  v = b->v_;
  // The stored force is the one on body 2, so side 1 gets its opposite, while the scalar value is
  // stored in the sense of side 1 and is reversed for side 2. With Force = (0,0,5) and Value = 5,
  // side 1 reports (0,0,-5) and 5, side 2 reports (0,0,5) and -5. Any side other than 1 counts as
  // side 2.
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
  auto* t = dynamic_cast<TSimCustomScalarFrc*>(FindSimForce(etSTrq, index, isubs));
  if (!t) return;
  Torque = t->Moments[1];
  x = t->x_;
  v = t->v_;
  // Both sides share this point; the side changes only the signs of the torque and of the value.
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
  TSimAppliedForce* f = FindSimForce(etAFrc, index, isubs);
  if (!f) return;
  if (quantity == 1)
    Vector = f->SimBody2 ? Mul(f->SimBody2->Ai0Body(), f->Moments[1], true) : f->Moments[1];
  else
    Vector = f->Force;
  // Force and moment are both stated at the element's point on body 2, whichever side is asked
  // for.
  Point = f->GlobalPoints[1];
  if (side == 1) Vec3Negate(Vector);
}

namespace {

// the static force and the relative motion of a linear force element or a coil spring
bool LinearParts(TSimAppliedForce* f, TVector3& sForce0, TVector3& dR_V, TVector3& dPI_Omega) {
  // Two unrelated run-time classes hold the same three fields, hence the two casts. For any other
  // element the outputs are left untouched, so callers set them to zero beforehand.
  if (auto* l = dynamic_cast<TSimLFrc*>(f)) {
    sForce0 = l->sForce0;
    dR_V = l->dR_V;
    dPI_Omega = l->dPI_Omega;
    return true;
  }
  if (auto* sp = dynamic_cast<TSimSpring*>(f)) {
    sForce0 = sp->sForce0;
    dR_V = sp->dR_V;
    dPI_Omega = sp->dPI_Omega;
    return true;
  }
  return false;
}

// the side of a linear element: body 1 takes the opposite force, each body its own moment
void LinearSide(TSimAppliedForce* f, int32_t side, TVector3& Point, TVector3& Moment, TVector3& Force,
                TVector3& sForce0) {
  if (side == 1) {
    Point = f->GlobalPoints[0];
    Vec3Negate(Force);
    Vec3Negate(sForce0);
    // Each body has its own moment, held in its own axes. It is turned into global axes here
    // rather than negated, because the two moments are not simply opposite when the force acts at
    // two different points.
    Moment = ToGlobal(f->SimBody1, f->Moments[0]);
  } else {
    Point = f->GlobalPoints[1];
    Moment = ToGlobal(f->SimBody2, f->Moments[1]);
  }
}

TSpecialFrc* SpecialForce(int32_t index, int32_t isubs) {
  return dynamic_cast<TSpecialFrc*>(SubsystemElement(etSFrc, index, isubs));
}

// the point of a joint on one side: its body's point, or the subsystem's frame for the ground
TVector3 JointSidePoint(TSimGeneralSubsystem& s, int32_t body, int32_t bodySubs, const TVector3& p) {
  // On the ground the point is given in subsystem axes, and the frame of the subsystem takes it
  // outward. Otherwise the body's own subsystem is used, with that of the joint standing in when
  // none is recorded, that is when bodySubs is 0 or less.
  if (body == 0) return Add(Mul(s.ssOrientation, p), s.ssPosition);
  return PointOf(body, bodySubs > 0 ? bodySubs : s.fssindex, p);
}

TSimJoint* RunTimeJoint(TSimGeneralSubsystem* s, int32_t ijoint) {
  if (!s || ijoint < 1 || ijoint > s->fJointCount) return nullptr;
  TSimJoint* J = s->SimJointList.GetItem(ijoint - 1);
  // A joint whose bodies are not assigned is treated as absent, so callers need just one null
  // check before they read its bodies, points and loads.
  if (!J || !J->fJoint || !BodiesAssigned(J->fJoint)) return nullptr;
  return J;
}

}  // namespace

void GetLinearForceVectors(int32_t index, int32_t isubs, TVector3& dPI_Omega, TVector3& dR_V, TVector3& sForce0,
                           TVector3& Point, TVector3& Moment, TVector3& Force, int32_t side) {
  dPI_Omega = dR_V = sForce0 = Point = Moment = Force = Zero();
  TSimAppliedForce* f = FindSimForce(etLFrc, index, isubs);
  if (!f) return;
  Force = f->Force;
  // The result of LinearParts is not needed: for an element of another class its three outputs
  // keep the zeros set above, while the force, point and moment still come from the common base.
  LinearParts(f, sForce0, dR_V, dPI_Omega);
  LinearSide(f, side, Point, Moment, Force, sForce0);
}

void GetSpringForceVectors(int32_t index, int32_t isubs, TVector3& sForce0, TVector3& Point, TVector3& Moment,
                           TVector3& Force, int32_t mode, int32_t side) {
  sForce0 = Point = Moment = Force = Zero();
  TSimAppliedForce* f = FindSimForce(etSFrc, index, isubs);
  TVector3 dR, dPI;
  if (!f || !LinearParts(f, sForce0, dR, dPI)) return;
  Force = f->Force;
  // the force in the axes of body 1
  if (mode == 5) {
    if (f->SimBody1) Force = Mul(f->SimBody1->Ai0Body(), Force);
    // In this mode side is ignored and Point and Moment stay zero. sForce0 is handed over as
    // stored, for the relative deviation that ComputeElementVariable forms for component 5.
    return;
  }
  LinearSide(f, side, Point, Moment, Force, sForce0);
}

void GetSpecialForceVectors(int32_t index, int32_t isubs, int32_t side, TVector3& Point, TVector3& Vector,
                            int32_t quantity) {
  Point = Vector = Zero();
  TSpecialFrc* e = SpecialForce(index, isubs);
  TSimAppliedForce* f = e ? RunTimeOf(General(isubs), e) : nullptr;
  // e tells the type of the special force, while f holds its loads. A model element without a
  // run-time counterpart ends here with zero vectors.
  if (!f) return;
  switch (e->SFrcType) {
    case sfrcNone:
    case sfrcSpring: return;
    case sfrcBushing:
      if (quantity == 0) Vector = f->Force;
      else if (quantity == 1) Vector = f->SimBody2 ? ToGlobal(f->SimBody2, f->Moments[1]) : f->Moments[1];
      Point = f->GlobalPoints[1];
      break;
    case sfrcChainGear:
      // A chain gear gives its force for any quantity and has one point for each body. A bushing
      // and the default group have a single point for both sides, and a quantity they don't
      // provide leaves the vector zero.
      Vector = f->Force;
      Point = f->GlobalPoints[side == 1 ? 0 : 1];
      break;
    default:
      // gear pairs, racks, cams and frictions: the force on body 2 at the point of contact
      if (quantity == 0) Vector = f->Force;
      Point = f->GlobalPoints[0];
      break;
  }
  if (side == 1) Vec3Negate(Vector);
}

void GetJointVectors(int32_t ijoint, int32_t isubs, int32_t side, TVector3& Point, TVector3& Vector,
                     int32_t quantity) {
  Point = Vector = Zero();
  TSimGeneralSubsystem* s = General(isubs);
  TSimJoint* J = RunTimeJoint(s, ijoint);
  if (!J) return;
  // ComputeElementForce asks ReactionsComputed before it comes here; this function doesn't repeat
  // the check and reads whatever the joint holds.
  Vector = quantity != 0 ? J->jMoment : J->jForce;
  if (side == 1 || side == 2) {
    // Rods and mates have an attachment point on each body. Any other joint has one joint point,
    // computed in the axes of body 1, so body 1 is used to place it even when side 2 is asked for.
    const bool ownPoints = J->sJointType == jkRod || J->sJointType == jkMate;
    TVector3 p = Zero();
    if (ownPoints) J->fJoint->GetLocalAttachmentPoint(side, p);
    else CallDoJointPt(p, s->xss[0].data(), s->xss[1].data(), ijoint, isubs);
    const int32_t body = ownPoints && side == 2 ? J->jBody2 : J->jBody1;
    const int32_t bodySubs = ownPoints && side == 2 ? J->jSubs2 : J->jSubs1;
    Point = JointSidePoint(*s, body, bodySubs, p);
    // a mate joint's moment about its point on body 2
    if (J->sJointType == jkMate && side == 2 && quantity != 0) {
      TVector3 p1 = Zero();
      J->fJoint->GetLocalAttachmentPoint(1, p1);
      const TVector3 P1 = JointSidePoint(*s, J->jBody1, J->jSubs1, p1);
      // Moving a moment from P1 to another point adds (P1 - Point) x force. This must come before
      // the sign changes below, because jMoment and jForce are both still in the stored sense
      // here.
      Vector = Add(J->jMoment, Cross(Sub(P1, Point), J->jForce));
    }
  }
  if (side == 2) Vec3Negate(Vector);
  // A joint stored with reversed direction swaps the roles of its sides. The two sign changes are
  // independent: side 2 of a reversed joint is negated twice and shows the stored vector again.
  if (J->jDirection < 0) Vec3Negate(Vector);
}

void GetJointReactionVectors(int32_t ijoint, int32_t isubs, int32_t side, TVector3& Point, TVector3& Vector,
                             int32_t quantity) {
  Point = Vector = Zero();
  TSimSubsystem* s = Sim(isubs);
  TSimJoint* J = RunTimeJoint(s, ijoint);
  if (!J) return;
  // the loads of the joint's own force laws, in the axes of body 1
  TVector3 F = Zero(), M = Zero();
  // The joint laws are evaluated anew at this call, from the current coordinates and velocities.
  // Depending on fNumericEquations they are computed on the joint itself or by the routine called
  // for the subsystem; both leave F and M in the axes of body 1.
  if (s->fNumericEquations) {
    ComputeJointForces(*J);
    F = J->jointForce;
    M = J->jointMoment;
  } else {
    CallDoSingleJFrc(F, M, s->xss[0].data(), s->xss[1].data(), ijoint, isubs);
  }
  TVector3 pJ = Zero();
  CallDoJointPt(pJ, s->xss[0].data(), s->xss[1].data(), ijoint, isubs);
  Point = JointSidePoint(*s, J->jBody1, J->jSubs1, pJ);
  // With the ground as body 1 the identity stays, so the loads keep the axes in which the laws
  // gave them.
  TMatrix3 A;
  Mat3Identity(A);
  if (TSimCustomBody* b1 = J->jBody1 > 0 ? Body(J->jBody1, J->jSubs1 > 0 ? J->jSubs1 : isubs) : nullptr)
    A = b1->Ai0Body();
  F = MulT(A, F);
  // F is already global at this point, and the arm pJ and M are turned here. F x r equals -(r x
  // F): with r = (1,0,0), F = (0,0,10) and M = (0,-10,0) the cross product is (0,10,0) and the
  // moment at the joint point is zero, as it should be for a force acting just there.
  if (quantity == 1) {
    // the laws' moment about the origin of body 1 taken to the joint point, global axes
    Vector = Add(Cross(F, MulT(A, pJ)), MulT(A, M));
  } else {
    Vector = F;
  }
  if (side == 2) Vec3Negate(Vector);
}

void GetContactResultVector(int32_t index, int32_t isubs, int32_t code, int32_t pointIndex, TVector3& Point,
                            TVector3& Vector) {
  GetContactResultVector(OutputRun(), SubsystemElement(etCFrc, index, isubs), code, pointIndex, Point, Vector);
}

void GetPointsPlaneForcesOnBody(int32_t ibody, int32_t isubs, TVector3& F, TVector3& M) {
  F = M = Zero();
  // A contact may be kept in another subsystem than the body it touches, so the lists of all
  // subsystems are searched and bodies are compared by number and subsystem together.
  for (int32_t s = 1; s <= static_cast<int32_t>(OutputRun().State.SimSubsystems.size()); ++s) {
    TSimSubsystem* sub = Sim(s);
    if (!sub) continue;
    for (int32_t i = 0; i < sub->PointsPlaneList.Count(); ++i) {
      auto* c = dynamic_cast<TSimContPlanePoint*>(sub->PointsPlaneList[i]);
      if (!c) continue;
      if (c->ibody1 == ibody && c->isubs1 == isubs) {
        F = Add(F, c->frc1);
        M = Add(M, c->trq1);
      }
      if (c->ibody2 == ibody && c->isubs2 == isubs) {
        F = Add(F, c->frc2);
        M = Add(M, c->trq2);
      }
    }
  }
}

void AddPointsPlaneForceVectors(int32_t ibody, int32_t isubs, TOOList<TFixedVector>& List, int32_t Sign) {
  for (int32_t s = 1; s <= static_cast<int32_t>(OutputRun().State.SimSubsystems.size()); ++s) {
    TSimSubsystem* sub = Sim(s);
    if (!sub) continue;
    for (int32_t i = 0; i < sub->PointsPlaneList.Count(); ++i) {
      auto* c = dynamic_cast<TSimContPlanePoint*>(sub->PointsPlaneList[i]);
      if (!c) continue;
      // the points' forces act on body 1; body 2 takes their opposite
      const int32_t side = c->ibody1 == ibody && c->isubs1 == isubs   ? 1
                           : c->ibody2 == ibody && c->isubs2 == isubs ? 2
                                                                      : 0;
      if (!side) continue;
      // Two reversals that can cancel each other: one for body 2, one for Sign = 1, which asks for
      // the loads the body exerts. Side 2 with Sign 1 gives +1, side 2 with Sign 0 gives -1.
      const double sign = (side == 2 ? -1.0 : 1.0) * (Sign == 1 ? -1.0 : 1.0);
      const std::string name = FullNameOf(c->Parent), text = GetResText(kMsgContactPointForce);
      for (int32_t k = 0; k < c->Points.Count(); ++k) {
        const TSinglePointContact& p = *c->Points[k];
        // A point without normal force is out of contact and is left out of the drawing, together
        // with its friction.
        if (p.NormalForceValue == 0.0) continue;
        List.Add(NewVector(FormatArgs(text, {name, "N"}), Scale(p.NormalForce, sign), p.ContactPoint0, vtForce));
        List.Add(NewVector(FormatArgs(text, {name, "Ffr"}), Scale(p.FrictionForce, sign), p.ContactPoint0, vtForce));
      }
    }
  }
}

void GetPointsPlaneForcesBetweenBodies(int32_t ibody1, int32_t isubs1, int32_t ibody2, int32_t isubs2,
                                       TVector3& frc1, TVector3& trq1, TVector3& frc2, TVector3& trq2) {
  frc1 = trq1 = frc2 = trq2 = Zero();
  for (int32_t s = 1; s <= static_cast<int32_t>(OutputRun().State.SimSubsystems.size()); ++s) {
    TSimSubsystem* sub = Sim(s);
    if (!sub) continue;
    for (int32_t i = 0; i < sub->PointsPlaneList.Count(); ++i) {
      auto* c = dynamic_cast<TSimContPlanePoint*>(sub->PointsPlaneList[i]);
      if (!c) continue;
      const bool first1 = c->ibody1 == ibody1 && c->isubs1 == isubs1;
      const bool second2 = c->ibody2 == ibody2 && c->isubs2 == isubs2;
      const bool first2 = c->ibody1 == ibody2 && c->isubs1 == isubs2;
      const bool second1 = c->ibody2 == ibody1 && c->isubs2 == isubs1;
      if (first1 && second2) {
        frc1 = Add(frc1, c->frc1), trq1 = Add(trq1, c->trq1);
        frc2 = Add(frc2, c->frc2), trq2 = Add(trq2, c->trq2);
      } else if (first2 && second1) {
        // The contact lists the pair in the opposite order, so its loads are swapped as they are
        // added. frc1 and trq1 thus belong to ibody1 however the contact was defined. The else-if
        // keeps one contact from being counted in both orders.
        frc1 = Add(frc1, c->frc2), trq1 = Add(trq1, c->trq2);
        frc2 = Add(frc2, c->frc1), trq2 = Add(trq2, c->trq1);
      }
    }
  }
}

namespace {

// the principal vector (quantity 1) or the principal moment about point ro
// of the body (quantity 2) of the point-set loads F, M on body ibody
TVector3 ContactSetVector(int32_t ibody, int32_t isubs, int32_t quantity, const TVector3& ro, const TVector3& F,
                          const TVector3& M) {
  // Quantities are numbered differently here than for joints and force elements: 1 is the force
  // and 2 the moment, where 1 means the moment there. Any other number gives zero.
  if (quantity == 1) return F;
  if (quantity != 2) return Zero();
  TSimCustomBody* b = Body(ibody, isubs);
  const TVector3 arm = b ? MulT(b->Ai0Body(), ro) : ro;
  // Takes the moment from the body's origin to the point ro by subtracting arm x F, written as F x
  // arm. With arm (1,0,0), F (0,10,0) and M (0,0,10) the product is (0,0,-10) and the moment about
  // the point is zero.
  return Add(M, Cross(F, arm));
}

}  // namespace

// Gives the vector and the point at which to draw it, with no component taken. Vector and Point
// are zero for kinds it doesn't handle and for most bad numbers. var is not constant because point
// variables may get their v_ro or v_ro2 rewritten on the way.
void ComputeElementForce(TVariableFields& var, TVector3& Vector, TVector3& Point) {
  Vector = Point = Zero();
  if (!General(var.v_isubs) || var.v_type > 32) return;
  const int32_t side = var.v_ActsOnBody;
  const int32_t q = var.v_loctype;
  switch (var.v_type) {
    case 2:
      // Reactions exist only after the run has computed them. Until then the joint's fields must
      // not be shown, so both results stay zero.
      if (OutputRun().State.ReactionsComputed) GetJointVectors(var.v_nr, var.v_isubs, side, Point, Vector, q);
      break;
    case 21: GetJointReactionVectors(var.v_nr, var.v_isubs, side, Point, Vector, q); break;
    case 7: GetVectorForceVectors(var.v_nr, var.v_isubs, Point, Vector, q, side); break;
    case 9: {
      TVector3 dpi, dr, s0, M, F;
      GetLinearForceVectors(var.v_nr, var.v_isubs, dpi, dr, s0, Point, M, F, side);
      Vector = q == 1 ? M : F;
      break;
    }
    case 15: {
      TSpecialFrc* e = SpecialForce(var.v_nr, var.v_isubs);
      if (e && e->SFrcType == sfrcSpring) {
        TVector3 s0, M, F;
        GetSpringForceVectors(var.v_nr, var.v_isubs, s0, Point, M, F, 0, side);
        Vector = q == 1 ? M : F;
      } else {
        GetSpecialForceVectors(var.v_nr, var.v_isubs, side, Point, Vector, q);
      }
      break;
    }
    case 16: {
      // all partners only
      if (var.v_body2 != kExternalBody2) return;
      TVector3 F, M;
      GetPointsPlaneForcesOnBody(var.v_nr, var.v_isubs, F, M);
      // v_loctype_adv = 1 asks for the loads on the partners. The force and the moment are both
      // reversed before the moment is moved to the point, as that step needs them in the same
      // sense.
      if (var.v_loctype_adv == 1) {
        Vec3Negate(F);
        Vec3Negate(M);
      }
      Point = PointOf(var.v_nr, var.v_isubs, var.v_ro);
      Vector = ContactSetVector(var.v_nr, var.v_isubs, q, var.v_ro, F, M);
      break;
    }
    case 18: {
      const std::vector<TUserVector>& list = UserVectors();
      if (var.v_nr < 1 || var.v_nr > static_cast<int32_t>(list.size())) return;
      Vector = list[static_cast<size_t>(var.v_nr - 1)].Vector;
      Point = list[static_cast<size_t>(var.v_nr - 1)].Position;
      break;
    }
    case 17:
      // v_index picks a single contact point for quantity 1; otherwise 0 is passed.
      GetContactResultVector(var.v_nr, var.v_isubs, var.v_loctype_adv, q == 1 ? var.v_index : 0, Point, Vector);
      if (side == 2) Vec3Negate(Vector);
      break;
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
      // Has to come before any use of var.v_ro, because for a sensor this call fills it in.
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
        // Quantities 3 to 5 describe the line between two points, so the vector starts at the
        // point of the second body. Quantities 0 to 2 are drawn at the point itself.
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

// For callers that want the number alone; the vector and the point are worked out and dropped.
double ComputeElementVariable(TVariableFields& var) {
  TVector3 v, p;
  return ComputeElementVariable(var, v, p);
}

// Switches on the kind, and in most cases applies the reference axes before taking the component.
// Unknown kinds, bad numbers and missing objects return 0. Vector and Point are first written once
// the subsystem has been found, so the two early returns leave them as the caller passed them.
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
        // The coordinate array is the one current at this moment, so it is fetched anew at each
        // read. A null array reads as 0.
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
      // Without the user array the two energies can still be asked for by their numbers. With the
      // array present they are written into elements 1997 and 1998 before being returned, so other
      // readers of the array see the same value.
      if (var.v_nr < 0 || var.v_nr > 2001 || !OutputRun().State.DllConnection.UVarsPtr) {
        if (var.v_nr == 1997) return TotalMechanicalEnergy();
        if (var.v_nr == 1998) return TotalKineticEnergy();
        return 0.0;
      }
      double* u = OutputRun().State.DllConnection.UVarsPtr;
      if (var.v_nr == 1997) u[1997] = TotalMechanicalEnergy();
      if (var.v_nr == 1998) u[1998] = TotalKineticEnergy();
      return u[var.v_nr];
    }
    case 2: {
      if (!OutputRun().State.ReactionsComputed || var.v_nr < 1 || var.v_nr > s->fJointCount) return 0.0;
      TSimJoint* J = s->SimJointList.GetItem(var.v_nr - 1);
      if (!J) return 0.0;
      // The sense of the side and of the joint is applied to the returned value below and not to
      // w, so Vector keeps the stored direction.
      w = q == 0 ? J->jForce : J->jMoment;
      if (var.v_bdref != 0) ReferenceAxes(var, w);
      Vector = w;
      value = ComponentOf(var, w);
      if (var.v_ActsOnBody == 2) value = -value;
      if (J->jDirection < 0) value = -value;
      return value;
    }
    case 21: {
      if (var.v_nr < 1 || var.v_nr > s->fJointCount) return 0.0;
      GetJointReactionVectors(var.v_nr, var.v_isubs, var.v_ActsOnBody, Point, w, q);
      if (var.v_bdref != 0) ReferenceAxes(var, w);
      Vector = w;
      return ComponentOf(var, w);
    }
    case 9:
    case 15: {
      TVector3 dpi, dr, s0, M, F;
      TSpecialFrc* e = var.v_type == 15 ? SpecialForce(var.v_nr, var.v_isubs) : nullptr;
      // A spring shares the code of the linear element further down; the remaining special forces
      // end in this branch. For quantities from 2 on, the first component carries a scalar and is
      // returned as it is, without axes or the ZDown rule.
      if (var.v_type == 15 && !(e && e->SFrcType == sfrcSpring)) {
        // the other special forces: a vector, or a scalar in its first component
        GetSpecialForceVectors(var.v_nr, var.v_isubs, var.v_ActsOnBody, Point, w, q);
        Vector = w;
        if (q >= 2) return w.x;
        if (var.v_component < 3 && var.v_bdref > 0) ReferenceAxes(var, w);
        Vector = w;
        return ComponentOf(var, w);
      }
      if (var.v_type == 9) {
        GetLinearForceVectors(var.v_nr, var.v_isubs, dpi, dr, s0, Point, M, F, var.v_ActsOnBody);
        // Quantities 0 and 1 are loads, 2 and above the relative motion of the element. Only the
        // loads are turned into the reference axes, and that is skipped when a length is wanted,
        // since turning doesn't change it.
        w = q == 0 ? F : q == 1 ? M : q == 2 ? dr : dpi;
        if (q < 2 && var.v_component < 3 && var.v_bdref >= 1) ReferenceAxes(var, w);
      } else {
        // The component number is passed as the mode: component 5 makes the function return the
        // force in the axes of body 1 rather than the load of one side.
        GetSpringForceVectors(var.v_nr, var.v_isubs, s0, Point, M, F, var.v_component, var.v_ActsOnBody);
        w = q == 1 ? M : F;
        if (var.v_component <= 3 && var.v_bdref >= 1) ReferenceAxes(var, w);
      }
      Vector = w;
      if (var.v_component >= 0 && var.v_component <= 3) return ComponentOf(var, w);
      // Components whose static force is practically zero are skipped to avoid dividing by them.
      // With s0 = (0,0,1000) and F = (5,0,1100) only the third counts, and the value is 100 / 1000
      // = 0.1. If none qualifies, the value stays 0.
      if (var.v_component == 5 && q == 0) {
        // relative deviation from the static force: the last component that has one
        for (int32_t k = 1; k <= 3; ++k)
          if (std::fabs(s0(k)) > 1e-20) value = (F(k) - s0(k)) / s0(k);
        return value;
      }
      return 0.0;
    }
    case 16: {
      TVector3 F, M;
      // One special value of v_body2 stands for all partners and must be tested before the range
      // check. Any other negative number gives 0.
      if (var.v_body2 == kExternalBody2) {
        GetPointsPlaneForcesOnBody(var.v_nr, var.v_isubs, F, M);
      } else if (var.v_body2 >= 0 && ValidBody(var.v_body2, var.v_isubs2)) {
        TVector3 F2, M2;
        GetPointsPlaneForcesBetweenBodies(var.v_nr, var.v_isubs, var.v_body2, var.v_isubs2, F, M, F2, M2);
      } else {
        return 0.0;
      }
      if (var.v_loctype_adv == 1) {
        Vec3Negate(F);
        Vec3Negate(M);
      }
      w = ContactSetVector(var.v_nr, var.v_isubs, q, var.v_ro, F, M);
      if (var.v_bdref > 0) ReferenceAxes(var, w);
      Vector = w;
      return ComponentOf(var, w);
    }
    case 17: {
      const int32_t code = var.v_loctype_adv;
      TVector3 F;
      GetContactResultVector(var.v_nr, var.v_isubs, code, q == 1 ? var.v_index : 0, Point, F);
      if (var.v_ActsOnBody == 2) Vec3Negate(F);
      Vector = F;
      // A scalar result lies in the first component. Its absolute value also undoes the reversal
      // for side 2 above.
      if (code == 3) return std::fabs(F.x);
      // These codes return their components raw, without reference axes or the ZDown rule, and any
      // component outside 0..2 gives their sum.
      if (code == 4 || code == 5) {
        if (var.v_component >= 0 && var.v_component <= 2) return F(var.v_component + 1);
        return F.x + F.y + F.z;
      }
      w = F;
      if (var.v_bdref > 0) ReferenceAxes(var, w);
      Vector = w;
      return ComponentOf(var, w);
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
      // For these two kinds components 5 and 6 are the element's x and v. Every other number
      // outside 0..2, 3 included, gives the signed scalar value and not the length of the vector.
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
      // Components outside 0..3 return the rotation angle itself for quantity 0, and 0 for the
      // angular velocity and acceleration.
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
          // A plain position is measured from the origin of the second body. Clearing v_ro2 lets
          // it share the call of quantity 3, which measures from a chosen point, and also changes
          // the caller's variable.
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
      // For quantities 4 and 5 the scalar is returned because it has a sign: points approaching at
      // a rate of 2 read -2, where the length of the vector would read 2.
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
      TSimSubsystem* ss = Sim(var.v_isubs);
      if (!ss || var.v_nr < 1 || var.v_nr > static_cast<int32_t>(ss->SimVarList.size())) return 0.0;
      TQWVariable* qv = ss->SimVarList[static_cast<size_t>(var.v_nr - 1)];
      return qv ? qv->Compute() : 0.0;
    }
    case 34: return var.v_nr >= 1 && var.v_nr <= 11 ? RunStatisticValues[var.v_nr - 1] : 0.0;
    case 1001: return SweepParameterValue;
    default: return 0.0;
  }
}

// ---- variables bound once for many rows ----

TOutputBinding ResolveOutputVariable(const TVariableFields& var) {
  // Direct tells the later reads which shortcut applies: 0 none, 1 to 3 coordinate, velocity and
  // acceleration, 4 and 5 position and velocity of a body point, 6 and 7 angular velocity and
  // acceleration. The binding holds bare subsystem pointers and the numbers of the variable as
  // they are now, so it must be made again when either changes.
  TOutputBinding b;
  b.Subsystem = General(var.v_isubs);
  TSimGeneralSubsystem* s = b.Subsystem;
  if (!s || var.v_type == 28) return b;
  const int32_t q = var.v_loctype;
  switch (var.v_type) {
    case 0:
      if (var.v_nr >= 1 && var.v_nr <= s->fSizeCount && q >= 0 && q <= 2) {
        // Quantities 0, 1 and 2 map to 1, 2 and 3. Index counts from 0 here, while for the body
        // kinds below it is the body number counted from 1.
        b.Direct = 1 + q;
        b.Index = var.v_nr - 1;
      }
      break;
    case 10:
    case 11:
      // a body seen from the ground, in global axes
      if (var.v_body2 != 0 || var.v_bdref != 0 || var.v_nr < 1 || var.v_nr > s->fBodyCount) break;
      b.Subsystem2 = General(var.v_isubs2);
      b.Index = var.v_nr;
      // A position is measured from the base of the second subsystem, so that subsystem must
      // exist. Without it Direct stays 0 and the general path answers.
      if (var.v_type == 11 && (q == 0 || q == 1) && b.Subsystem2) b.Direct = 4 + q;
      // The rotation angle, quantity 0, has no shortcut: it needs the matrix work of GetRelAng.
      if (var.v_type == 10 && (q == 1 || q == 2)) b.Direct = 5 + q;
      break;
    default: break;
  }
  return b;
}

namespace {

// one component (0..2) of M^T v, summed as the full product sums it
inline double MulTComponent(const TMatrix3& M, const TVector3& v, int32_t c) {
  const double* a = M.m;
  const long double x = v.x, y = v.y, z = v.z;
  return double(a[c] * x + a[3 + c] * y + a[6 + c] * z);
}

inline double Component(const TVector3& w, int32_t c) { return c == 0 ? w.x : c == 1 ? w.y : w.z; }

// a component of a global vector without reference axes (the rule of ComponentOf)
inline double GlobalComponent(double v, int32_t c) { return ZDown && (c == 1 || c == 2) ? -v : v; }

}  // namespace

namespace {

// the vector of a body point: position relative to the ground of the second
// subsystem (4) or velocity (5), global axes
TVector3 BodyPointVector(const TOutputBinding& b, TSimCustomBody* body, const TVector3& ro) {
  // The same formula as PointVel. The position below repeats GetRelCoord for body 0 and a zero
  // point on the ground; it relies on Subsystem2 being set, which ResolveOutputVariable ensures
  // for Direct 4.
  if (b.Direct == 5) return Add(body->Vi0Body(), Cross(body->Omi0Body(), MulT(body->Ai0Body(), ro)));
  TVector3 r;
  int32_t index = 0;
  body->GetBodyPoint(ro, r, index, false);
  TVector3 r0 = Zero();
  if (TSimCustomBody* base = b.Subsystem2->ArrayOfBody.GetItem(0)) base->GetBodyPoint(Zero(), r0, index, false);
  return Sub(r, r0);
}

TSimCustomBody* BoundBody(const TOutputBinding& b) {
  TSimGeneralSubsystem* s = b.Subsystem;
  // The number was checked when the variable was bound, but the body count may have shrunk since,
  // so it is compared again. The subsystem itself must not be null.
  return b.Index <= s->fBodyCount ? s->ArrayOfBody.GetItem(b.Index) : nullptr;
}

// Keys are made from bit patterns so that equality is exact and consistent with the order of the
// map: 0.0 and -0.0 are different points, and a NaN equals itself.
uint64_t Bits(double d) {
  uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  return u;
}

bool SameBits(const TVector3& a, const TVector3& b) {
  return Bits(a.x) == Bits(b.x) && Bits(a.y) == Bits(b.y) && Bits(a.z) == Bits(b.z);
}

}  // namespace

double BoundVariableValue(TVariableFields& var, const TOutputBinding& b) {
  TSimGeneralSubsystem* s = b.Subsystem;
  // Everything without a shortcut goes the long way, so a default binding is valid input and gives
  // the ordinary value.
  if (b.Direct == 0 || !s) return ComputeElementVariable(var);
  switch (b.Direct) {
    case 1:
    case 2:
    case 3: {
      // The size is compared again at each read, since the coordinate count may have changed after
      // the binding was made.
      if (b.Index >= s->fSizeCount) return 0.0;
      const size_t i = static_cast<size_t>(b.Index);
      if (b.Direct == 1) {
        const double* x = s->CurrentX();
        return x ? x[i] : 0.0;
      }
      if (b.Direct == 2) {
        const double* v = s->CurrentV();
        return v ? v[i] : 0.0;
      }
      return i < s->IntegrSet.accVec.size() ? s->IntegrSet.accVec[i] : 0.0;
    }
    default: break;
  }
  TSimCustomBody* body = BoundBody(b);
  if (!body) return 0.0;
  TVector3 w;
  if (b.Direct == 4 || b.Direct == 5) {
    // Keeps the side effect that the general path has for quantity 0, so later users of the
    // variable find the same v_ro2 on either path.
    if (b.Direct == 4) var.v_ro2 = Zero();
    w = BodyPointVector(b, body, var.v_ro);
  } else {
    w = b.Direct == 6 ? body->Omi0Body() : body->Ei0Body();
    // Angular vectors have nothing to offer beyond the length: component 4, for example, gives 0,
    // where a point variable takes every number from 3 up as the length. The general path makes
    // the same distinction.
    if (var.v_component < 0 || var.v_component > 3) return 0.0;
  }
  return ComponentOf(var, w);
}

// Shared numbers in bindings made before this call no longer fit the emptied table, so the
// variables must be bound again. Raising fRow marks results of the previous row number as
// outdated.
void TOutputRowCache::Clear() {
  fPoints.clear();
  fIndex.clear();
  ++fRow;
}

TOutputBinding ResolveOutputVariable(const TVariableFields& var, TOutputRowCache& row) {
  TOutputBinding b = ResolveOutputVariable(var);
  if (b.Direct != 4 && b.Direct != 5) return b;
  // one entry for each point of each body, quantity and ground
  const std::array<uint64_t, 7> key = {reinterpret_cast<uintptr_t>(b.Subsystem),
                                       reinterpret_cast<uintptr_t>(b.Subsystem2),
                                       static_cast<uint64_t>(b.Index),
                                       static_cast<uint64_t>(b.Direct),
                                       Bits(var.v_ro.x),
                                       Bits(var.v_ro.y),
                                       Bits(var.v_ro.z)};
  // The number offered is the place the new point would take; it is used only if the key is new.
  // Three variables for x, y and z of the same first point therefore all get Shared = 0, and the
  // point is computed once for them.
  auto [it, added] = row.fIndex.try_emplace(key, static_cast<int32_t>(row.fPoints.size()));
  if (added) {
    TOutputRowCache::TPoint p;
    p.ro = var.v_ro;
    row.fPoints.push_back(p);
  }
  b.Shared = it->second;
  return b;
}

double BoundVariableValue(TVariableFields& var, const TOutputBinding& b, TOutputRowCache& row) {
  // Bindings without a shared point, or with a number outside the table, are computed on their
  // own.
  if (b.Shared < 0 || b.Shared >= static_cast<int32_t>(row.fPoints.size()) || !b.Subsystem)
    return BoundVariableValue(var, b);
  TOutputRowCache::TPoint& p = row.fPoints[static_cast<size_t>(b.Shared)];
  // a point changed since the binding is computed on its own
  if (!SameBits(p.ro, var.v_ro)) return BoundVariableValue(var, b);
  // Computed by the first variable that asks in a row and reused by the rest. The length is only
  // marked as outstanding, so its square root is taken in rows where some variable wants it.
  if (p.row != row.fRow) {
    TSimCustomBody* body = BoundBody(b);
    p.valid = body != nullptr;
    if (body) p.w = BodyPointVector(b, body, p.ro);
    p.row = row.fRow;
    p.lengthDone = false;
  }
  // Remembers a missing body as well, and returns the same 0 that the unshared path gives.
  if (!p.valid) return 0.0;
  if (b.Direct == 4) var.v_ro2 = Zero();
  // the rules of ComponentOf, the length once a row
  const int32_t c = var.v_component;
  if (c >= 3) {
    if (!p.lengthDone) {
      p.length = Length(p.w);
      p.lengthDone = true;
    }
    return p.length;
  }
  if (c < 0 || var.fA01) return ComponentOf(var, p.w);
  const double v = c == 0 ? p.w.x : c == 1 ? p.w.y : p.w.z;
  return ZDown && c != 0 ? -v : v;
}

// ---- rows of a list of variables ----

void TOutputRowPlan::Clear() {
  // fUp and fDown hold, for each column of the row, where its value lies in fSlots. They must keep
  // the same length as each other.
  fUp.clear();
  fDown.clear();
  fSpecial.clear();
  // Slot 0 is reserved and stays 0. A column without a source of its own points there, so it reads
  // zero with no special test.
  fSlots.assign(1, 0.0);
  fCoordinates.clear();
  fVectors.clear();
  fFrames.clear();
  fVectorIndex.clear();
  fCoordinateIndex.clear();
  fFrameIndex.clear();
}

uint32_t TOutputRowPlan::NewSlots(uint32_t n) {
  // Places are handed out as indexes and not as pointers, because resizing may move the storage.
  const uint32_t first = static_cast<uint32_t>(fSlots.size());
  fSlots.resize(fSlots.size() + n, 0.0);
  return first;
}

// Two places for each column: the value under the ordinary sign rule and the one with ZDown set.
// The plan thus holds both readings and ZDown is not consulted while it is built.
void TOutputRowPlan::AddSlot(uint32_t up, uint32_t down) {
  fUp.push_back(up);
  fDown.push_back(down);
}

void TOutputRowPlan::AddZero() { AddSlot(0, 0); }

void TOutputRowPlan::AddOwn() {
  // fUp.size() is the number of the column about to be added, so the entry has to be recorded
  // before AddSlot makes the list longer.
  fSpecial.push_back(TSpecial{fUp.size(), nullptr, kOwn});
  AddSlot(0, 0);
}

void TOutputRowPlan::Add(TVariableFields& var) {
  // Sorts the variable into one of three groups: computed in general form, read from a block of
  // coordinates, or taken from a shared body vector. Whichever it is, exactly one column is added,
  // which keeps columns and variables in step.
  const TOutputBinding b = ResolveOutputVariable(var);
  struct {
    uint32_t slot = 0, down = 0;
  } r;
  TSimGeneralSubsystem* s = b.Subsystem;
  if (b.Direct == 0 || !s) {
    // The plan keeps the address of the variable, which must stay where it is until the plan is
    // cleared.
    fSpecial.push_back(TSpecial{fUp.size(), &var, kGeneral});
    AddSlot(0, 0);
    return;
  }
  if (b.Direct <= 3) {
    // every coordinate of the subsystem in that quantity, read once a row
    const std::array<uint64_t, 2> key = {reinterpret_cast<uintptr_t>(s), static_cast<uint64_t>(b.Direct)};
    auto it = fCoordinateIndex.find(key);
    if (it == fCoordinateIndex.end()) {
      TCoordinates c;
      c.s = s;
      c.quantity = b.Direct;
      // The whole block is reserved on first use. With six coordinates and the block starting at
      // slot 1, the variable with v_nr = 3 has Index 2 and reads slot 3.
      c.count = std::max(s->fSizeCount, 0);
      c.slot = NewSlots(static_cast<uint32_t>(c.count));
      fCoordinates.push_back(c);
      it = fCoordinateIndex.emplace(key, static_cast<uint32_t>(fCoordinates.size() - 1)).first;
    }
    const TCoordinates& c = fCoordinates[it->second];
    // An index beyond the block leaves the zero slot, which r holds from the start.
    if (b.Index < c.count) r.slot = r.down = c.slot + static_cast<uint32_t>(b.Index);
    AddSlot(r.slot, r.down);
    return;
  }
  // a vector of a body: one source for each point of each body, quantity and ground
  const bool point = b.Direct == 4 || b.Direct == 5;
  // Angular vectors don't depend on a point. Using zero in the key lets all such variables of a
  // body share one source even if their v_ro differ.
  const TVector3 ro = point ? var.v_ro : Zero();
  const std::array<uint64_t, 7> key = {reinterpret_cast<uintptr_t>(s),
                                       reinterpret_cast<uintptr_t>(point ? b.Subsystem2 : nullptr),
                                       static_cast<uint64_t>(b.Index),
                                       static_cast<uint64_t>(b.Direct),
                                       Bits(ro.x),
                                       Bits(ro.y),
                                       Bits(ro.z)};
  auto it = fVectorIndex.find(key);
  if (it == fVectorIndex.end()) {
    TVectorSource v;
    v.b = b;
    v.ro = ro;
    // The layout is x, y, z, length, -y, -z. ComputeSlots fills it in this order, and the offsets
    // used below depend on it.
    v.slot = NewSlots(6);
    fVectors.push_back(v);
    it = fVectorIndex.emplace(key, static_cast<uint32_t>(fVectors.size() - 1)).first;
  }
  // This reference remains valid to the end of the function, because only fSlots and fFrames can
  // grow after it.
  TVectorSource& v = fVectors[it->second];
  // the position of a point is seen from the ground: no second point
  if (b.Direct == 4 && BoundBody(b)) var.v_ro2 = Zero();
  // the rules of ComponentOf; angular vectors have no components beyond the length
  const int32_t c = var.v_component;
  // A point variable takes any component from 3 up as the length, an angular one just 3. What fits
  // neither this nor 0..2 stays on the zero slot. The flag asks ComputeSlots for the square root,
  // which is skipped for vectors nobody needs it for.
  if (c >= 3 && (point || c == 3)) {
    v.length = true;
    r.slot = r.down = v.slot + 3;
  } else if (c >= 0 && c <= 2) {
    // The matrix is copied and its nine elements form part of the key, so variables with equal
    // axes share one result. Later changes to the variable's matrix have no effect on the plan.
    // Both places are the same, since own axes are exempt from the ZDown rule.
    if (var.fA01) {
      std::array<uint64_t, 10> fkey{};
      fkey[0] = it->second;
      for (size_t i = 0; i < 9; ++i) fkey[i + 1] = Bits(var.fA01->m[i]);
      auto f = fFrameIndex.find(fkey);
      if (f == fFrameIndex.end()) {
        TFrameSource frame;
        frame.A = *var.fA01;
        frame.from = it->second;
        frame.slot = NewSlots(3);
        fFrames.push_back(frame);
        f = fFrameIndex.emplace(fkey, static_cast<uint32_t>(fFrames.size() - 1)).first;
      }
      r.slot = r.down = fFrames[f->second].slot + static_cast<uint32_t>(c);
    } else {
      r.slot = v.slot + static_cast<uint32_t>(c);
      // The reversed second and third components lie three places after the plain ones: component
      // 1 reads offset 1 or 4, component 2 offset 2 or 5. The first has no reversed form.
      r.down = c == 0 ? r.slot : v.slot + 3 + static_cast<uint32_t>(c);
    }
  }
  AddSlot(r.slot, r.down);
}

// Fills the slots for one row. The frames come last because they read the vectors computed just
// before. The storage pointer is taken afresh and nothing is added here, so it holds throughout.
void TOutputRowPlan::ComputeSlots() {
  double* slots = fSlots.data();
  for (const TCoordinates& c : fCoordinates) {
    double* to = slots + c.slot;
    // The subsystem may have fewer coordinates now than when the block was reserved. Just the
    // existing ones are copied, and the rest of the block is set to zero so that no value of an
    // earlier row survives.
    const int32_t n = std::min(c.count, c.s->fSizeCount);
    const double* from = nullptr;
    if (c.quantity == 1) from = c.s->CurrentX();
    else if (c.quantity == 2) from = c.s->CurrentV();
    else from = c.s->IntegrSet.accVec.data();
    const int32_t m = c.quantity == 3 ? std::min(n, static_cast<int32_t>(c.s->IntegrSet.accVec.size())) : n;
    int32_t i = 0;
    if (from)
      for (; i < m; ++i) to[i] = from[i];
    for (; i < c.count; ++i) to[i] = 0.0;
  }
  for (TVectorSource& v : fVectors) {
    double* to = slots + v.slot;
    TSimCustomBody* body = BoundBody(v.b);
    // Recorded for the frames built on this vector, which must also read zero when the body is
    // gone.
    v.valid = body != nullptr;
    if (!body) {
      std::fill(to, to + 6, 0.0);
      continue;
    }
    TVector3 w;
    if (v.b.Direct <= 5) w = BodyPointVector(v.b, body, v.ro);
    else w = v.b.Direct == 6 ? body->Omi0Body() : body->Ei0Body();
    to[0] = w.x;
    to[1] = w.y;
    to[2] = w.z;
    to[3] = v.length ? Length(w) : 0.0;
    to[4] = -w.y;
    to[5] = -w.z;
  }
  for (const TFrameSource& f : fFrames) {
    const TVectorSource& v = fVectors[f.from];
    double* to = slots + f.slot;
    if (!v.valid) {
      to[0] = to[1] = to[2] = 0.0;
      continue;
    }
    const double* w = slots + v.slot;
    const TVector3 u = MulT(f.A, TVector3{w[0], w[1], w[2]});
    to[0] = u.x;
    to[1] = u.y;
    to[2] = u.z;
  }
}

double TOutputRowPlan::GeneralValue(TVariableFields& Var) { return ComputeElementVariable(Var); }

// ---- energies ----

namespace {

// Visits bodies 1 to fBodyCount of each subsystem; the base, number 0, is left out and so has no
// share in the energies. Subsystems without a simulation object are passed over.
template <class F>
void ForEachBody(F f) {
  for (int32_t i = 1; i <= OutputRun().State.SubsystemCount(); ++i) {
    TSimSubsystem* s = Sim(i);
    if (!s) continue;
    for (int32_t b = 1; b <= s->fBodyCount; ++b)
      if (TSimCustomBody* body = s->ArrayOfBody.GetItem(b)) f(*s, *body);
  }
}

// kinetic energy of a body and the position of its centre of mass
double BodyKinetic(TSimCustomBody& body, TVector3& r) {
  const TMatrix3& A = body.Ai0Body();
  const TVector3 rho = MulT(A, body.rc);
  // The position is an additional result for the caller, which needs it for the potential energy.
  // The arm rho is used for the velocity of the centre of mass as well.
  r = Add(body.Ri0Body(), rho);
  const TVector3 v = Add(body.Vi0Body(), Cross(body.Omi0Body(), rho));
  const TVector3 om = Mul(A, body.Omi0Body());  // body axes
  const TVector3 Jom = Mul(body.FInertiaTensor, om);
  // The rotational part is formed in body axes, where the inertia tensor is given, while the speed
  // may stay global because its square is the same in any axes. For mass 2 moving at speed 3
  // without rotation this gives 0.5 * 2 * 9 = 9.
  double e = 0.5 * (Dot(om, Jom) + body.FMass * Dot(v, v));
  if (body.hAddedMassPresented) {
    const TVector3 u = Mul(A, v);
    // The added mass matrices are given in body axes, so the velocity is turned there first. The
    // mixed term has no factor 0.5 because it stands for both off-diagonal blocks of the symmetric
    // matrix.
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
  // The gravity of the first subsystem is used for bodies of all subsystems. If there is none, the
  // result is the kinetic energy alone.
  const TVector3 g = first ? first->IGravitation : Zero();
  double e = 0.0;
  ForEachBody([&](TSimSubsystem&, TSimCustomBody& body) {
    TVector3 r;
    e += BodyKinetic(body, r);
    // Potential energy of the weight, zero at the global origin. With g = (0,0,-1), mass 2 and
    // height 3 the product of r and g is -3, so 58.86 is added. Energy stored in springs is not
    // part of the sum.
    e -= kGravity * body.FMass * Dot(r, g);
  });
  return e;
}

// ---- vector sets of bodies ----

namespace {

// the side of a two-body run-time element on a body: 1 its first body, 2 its second, 0 neither
int32_t SideOf(const TSimAppliedForce& f, const TSimCustomBody* body) {
  // A body that appears on both sides of an element is reported as side 1.
  if (f.SimBody1 == body) return 1;
  if (f.SimBody2 == body) return 2;
  return 0;
}

// the vectors of one body of a set, in the order of the drawing's legend
class TBodyVectors {
 public:
  // Holds the variable and the list by reference, so both must outlive the object. C is not set
  // here: it has to be assigned before AppliedLoads, whose weight vector is drawn there.
  TBodyVectors(const TVariableFields& var, TOOList<TFixedVector>& list, TSimCustomBody* body, int32_t ib, int32_t isubs)
      : fVar(var), fList(list), fBody(body), fIb(ib), fIsubs(isubs) {}

  void Add(const std::string& name, TVector3 v, const TVector3& p, TVectorType t) {
    // the loads the body exerts instead of those it receives
    if (fVar.v_loctype == 1) Vec3Negate(v);
    fList.Add(NewVector(name, v, p, t));
  }

  void AppliedLoads() {
    // The order of these calls fixes the order of the vectors in the list. Each kind of load has
    // its own loop over the subsystems, so that vectors of one kind stay together across the whole
    // model.
    Gravity();
    Joints(false);
    // force elements and contacts of every subsystem
    for (int32_t s = 1; s <= OutputRun().State.SubsystemCount(); ++s)
      if (TSimSubsystem* S = Sim(s)) ScalarAndLinearElements(*S);
    for (int32_t s = 1; s <= OutputRun().State.SubsystemCount(); ++s)
      if (TSimSubsystem* S = Sim(s)) CombinedFrictions(*S);
    for (int32_t s = 1; s <= OutputRun().State.SubsystemCount(); ++s)
      if (TSimSubsystem* S = Sim(s)) SpecialForces(*S);
    // These vectors go into the list directly and bypass Add, so v_loctype is handed over to have
    // the sign reversed there.
    AddPointsPlaneForceVectors(fIb, fIsubs, fList, fVar.v_loctype);
    for (int32_t s = 1; s <= OutputRun().State.SubsystemCount(); ++s)
      if (TSimSubsystem* S = Sim(s)) Contacts(*S);
  }

  // the joints at the body: the loads of their own laws, or their reactions
  void Joints(bool reactions) {
    for (int32_t s = 1; s <= OutputRun().State.SubsystemCount(); ++s) {
      TSimGeneralSubsystem* S = General(s);
      TQWMBSObject* m = S ? S->Owner : nullptr;
      if (!m || !fBody->ParentBody) continue;
      const int32_t n = m->ElementCount(etJoint, false, false);
      for (int32_t k = 0; k < n; ++k) {
        auto* joint = dynamic_cast<TJoint*>(m->GetElement(k, etJoint, false));
        if (!joint) continue;
        // The side comes from the model: the joint's bodies are compared with the model body
        // behind the run-time one. A body without such a parent shows no joints.
        const int32_t side = joint->GetBody1() == fBody->ParentBody   ? 1
                             : joint->GetBody2() == fBody->ParentBody ? 2
                                                                      : 0;
        if (!side) continue;
        // the joint's place in the run-time list of its subsystem
        int32_t ijoint = 0;
        // The model's order of joints need not be that of the run-time list, so the joint is
        // looked up by its pointer. The result counts from 1, as the functions called below
        // expect, and 0 means not found.
        for (int32_t j = 0; j < S->SimJointList.Count() && !ijoint; ++j)
          if (S->SimJointList.GetItem(j)->fJoint == joint) ijoint = j + 1;
        if (!ijoint) continue;
        const std::string name = FullNameOf(joint);
        TVector3 P, V;
        for (int32_t quantity = 0; quantity <= 1; ++quantity) {
          if (reactions) GetJointVectors(ijoint, s, side, P, V, quantity);
          else GetJointReactionVectors(ijoint, s, side, P, V, quantity);
          const int32_t msg = reactions ? (quantity ? kMsgReactionMoment : kMsgReactionForce)
                                        : (quantity ? kMsgJointMoment : kMsgJointForce);
          Add(FormatArgs(GetResText(msg), {" " + name}), V, P, quantity ? vtMoment : vtForce);
        }
      }
    }
  }

  void InertiaLoads(const TVector3& C) {
    TVector3 F = fBody->IForce, M = MulT(fBody->Ai0Body(), fBody->IMoment);
    TSimGeneralSubsystem* g = General(fIsubs);
    // IMoment has been turned from body axes above. Both vectors then still refer to the axes of
    // the subsystem, and its orientation takes them into the outer axes in which the point C is
    // given.
    if (g->OrientationPresented) {
      F = Mul(g->ssOrientation, F);
      M = Mul(g->ssOrientation, M);
    }
    Add(GetResText(kMsgInertiaForce), F, C, vtForce);
    Add(GetResText(kMsgInertiaMoment), M, C, vtMoment);
  }

  TVector3 C;  // the body's centre of mass

 private:
  const TVariableFields& fVar;
  TOOList<TFixedVector>& fList;
  TSimCustomBody* fBody;
  int32_t fIb, fIsubs;

  void Gravity() {
    // a model that takes its gravity automatically has the first subsystem's
    TSimGeneralSubsystem* g = General(fIsubs);
    // The first subsystem must exist for this; otherwise the body's own subsystem is kept. For a
    // mass of 10 and IGravitation (0,0,-1) the vector drawn is (0,0,-98.1).
    if (g->Owner && g->Owner->AutoGravity && General(1)) g = General(1);
    Add(GetResText(kMsgGravity), Scale(g->IGravitation, kGravity * fBody->FMass), C, vtForce);
  }

  void ScalarAndLinearElements(TSimSubsystem& S) {
    for (TSimForceOList* l : {&S.BipolarFrcList, &S.ScalarTqrList, &S.LinearFrcList, &S.SimAFrcList}) {
      for (int32_t i = 0; i < l->Count(); ++i) {
        TSimAppliedForce* f = (*l)[i];
        const int32_t side = SideOf(*f, fBody);
        // An element without a model parent is passed over, because both its name and its type are
        // read from the parent.
        if (!side || !f->Parent) continue;
        const std::string n = FullNameOf(f->Parent);
        // the force acts on body 2, body 1 takes its opposite
        TVector3 F = f->Force;
        if (side == 1) Vec3Negate(F);
        const TVector3& P = f->GlobalPoints[static_cast<size_t>(side - 1)];
        switch (f->Parent->BasicElementType) {
          case etBFrc: Add(GetResText(kMsgBipolar) + " \"" + n + "\"", F, P, vtForce); break;
          case etSTrq: {
            TVector3 M = f->Moments[1];
            if (side == 1) Vec3Negate(M);
            Add(GetResText(kMsgScalarTorque) + " \"" + n + "\"", M, f->GlobalPoints[0], vtMoment);
            break;
          }
          case etLFrc: {
            // Each body shows the moment held for it, so no sign is changed here. The vector force
            // further down has one moment only, that on body 2, and reverses it for body 1.
            const TVector3 M = side == 1 ? ToGlobal(f->SimBody1, f->Moments[0]) : ToGlobal(f->SimBody2, f->Moments[1]);
            Add(FormatArgs(GetResText(kMsgForceOf), {n}), F, P, vtForce);
            Add(FormatArgs(GetResText(kMsgMomentOf), {n}), M, P, vtMoment);
            break;
          }
          case etAFrc: {
            // a vector force: the moment on body 2, the opposite on body 1
            TVector3 M = ToGlobal(f->SimBody2, f->Moments[1]);
            if (side == 1) Vec3Negate(M);
            Add(FormatArgs(GetResText(kMsgForceOf), {n}), F, f->GlobalPoints[1], vtForce);
            Add(FormatArgs(GetResText(kMsgMomentOf), {n}), M, f->GlobalPoints[1], vtMoment);
            break;
          }
          default: break;
        }
      }
    }
  }

  // the normal and the friction force at the point of contact, both on body 2
  void CombinedFrictions(TSimSubsystem& S) {
    for (int32_t i = 0; i < S.ComboFrictList.Count(); ++i) {
      auto* f = dynamic_cast<TSimComboFriction*>(S.ComboFrictList[i]);
      const int32_t side = f ? SideOf(*f, fBody) : 0;
      if (!side) continue;
      // The stored forces are those on body 2, hence the minus for side 1. In Contacts the rule is
      // the other way round.
      const double sign = side == 1 ? -1.0 : 1.0;
      const std::string n = FullNameOf(f->Parent);
      Add(n + " Normal", Scale(f->NForce, sign), f->Position, vtForce);
      Add(n + " Friction", Scale(f->fForce, sign), f->Position, vtForce);
    }
  }

  // gear pairs, springs, cams and bushings: the force on body 2 at its point
  void SpecialForces(TSimSubsystem& S) {
    for (TSimForceOList* l : {&S.GearingList, &S.SpringList, &S.CamList, &S.BushingList}) {
      for (int32_t i = 0; i < l->Count(); ++i) {
        TSimAppliedForce* f = (*l)[i];
        const int32_t side = SideOf(*f, fBody);
        if (!side) continue;
        TVector3 F = f->Force;
        if (side == 1) Vec3Negate(F);
        // a bushing acts at its frame on body 2, a cam at its point of contact
        TVector3 P = f->GlobalPoints[static_cast<size_t>(side - 1)];
        if (l == &S.BushingList) P = f->GlobalPoints[1];
        else if (l == &S.CamList) P = f->GetGlobalPoint(1);
        Add(FullNameOf(f->Parent), F, P, vtForce);
      }
    }
  }

  // contacts of spheres, circles and planes: normal and friction force on body 1 at the contact point
  void Contacts(TSimSubsystem& S) {
    for (int32_t i = 0; i < S.SpherePlaneList.Count(); ++i) {
      auto* c = dynamic_cast<TSimBasicContact*>(S.SpherePlaneList[i]);
      const int32_t side = c ? SideOf(*c, fBody) : 0;
      if (!side) continue;
      // Contact forces are stored as they act on body 1, so here it is side 2 that gets the minus
      // sign, unlike the force elements above.
      const double sign = side == 2 ? -1.0 : 1.0;
      const std::string n = FullNameOf(c->Parent);
      // a wheel touching at several places shows the forces of each place
      if (auto* w = dynamic_cast<TSimZCircleContact*>(c); w && w->fContactPointType != cptSinglePointContact) {
        for (int32_t k = 0; k < w->fContactPointList.Count(); ++k) {
          const TContactPoint& p = *w->fContactPointList[k];
          if (!p.Enabled()) continue;
          Add(n + " N", Scale(p.fNormalForce, sign), p.R0, vtForce);
          Add(n + " Ffr", Scale(p.fFrictionForce, sign), p.R0, vtForce);
        }
        // The forces of the single places have been listed, so the totals of the contact are left
        // out; adding them would show the same load twice.
        continue;
      }
      Add(n + " N", Scale(c->NormalForce, sign), c->r10, vtForce);
      Add(n + " Ffr", Scale(c->FrictionForce, sign), c->r10, vtForce);
    }
  }
};

}  // namespace

// Returns a list owned by the caller. It is empty and not null when the kind doesn't fit, the
// model is missing or no body is found.
std::unique_ptr<TOOList<TFixedVector>> AddForcesAsVectors(const TVariableFields& var) {
  auto list = std::make_unique<TOOList<TFixedVector>>();
  // the point-set contact forces of one body, or their opposites on its partners
  if (var.v_type == 16) {
    // The sign is passed as 0 because the choice of sense for this kind lies in v_loctype_adv and
    // is applied to the finished list just below.
    AddPointsPlaneForceVectors(var.v_nr, var.v_isubs, *list, 0);
    if (var.v_loctype_adv == 1)
      for (int32_t i = 0; i < list->Count(); ++i) Vec3Negate((*list)[i]->Vector);
    return list;
  }
  if (var.v_type != 19 && var.v_type != 3) return list;
  // The conditions work as switches: entry 0 asks for applied loads, 1 for joint reactions, 2 for
  // inertia loads. A list that is too short counts as switched off.
  auto on = [&](size_t k) { return k < var.v_SetOfConditions.size() && var.v_SetOfConditions[k] == 1; };
  TQWMBSObject* top = SubsModel(1);
  if (!top) return list;
  auto* root = dynamic_cast<TQWMBSObject*>(top->RootObject());
  if (!root) root = top;
  // bodies are numbered over the whole model
  for (int32_t global : var.v_SetOfInicies) {
    TBasicElement* el = global >= 1 ? root->GetElement(global - 1, etBody, true) : nullptr;
    auto* owner = el ? dynamic_cast<TQWMBSObject*>(GetOwnerModel(el)) : nullptr;
    if (!owner) continue;
    // Translates the model-wide number into a subsystem and a number within it, the pair that Body
    // and the load functions work with. Elements that lead to no run-time body are skipped.
    const int32_t isubs = owner->fSimGlobalIndex, ib = owner->GetElementLocalIndex(etBody, el);
    TSimCustomBody* body = ib >= 1 ? Body(ib, isubs) : nullptr;
    if (!body) continue;
    TBodyVectors vectors(var, *list, body, ib, isubs);
    // Must be set before the calls below, since the weight and the inertia loads are both drawn at
    // the centre of mass.
    vectors.C = PointOf(ib, isubs, body->rc);
    if (on(0)) vectors.AppliedLoads();
    if (on(1)) vectors.Joints(true);
    if (on(2)) vectors.InertiaLoads(vectors.C);
  }
  return list;
}

}  // namespace qw

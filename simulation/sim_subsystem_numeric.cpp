// The per-step work of a run-time subsystem without a task library: forces
// and gravity on its bodies, the numeric equations (tree kinematics, the
// generalized forces and the mass matrix), the joint S-matrices in the
// common frame, and the Jacobian rows that cut constraints take from them.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "foundation/messages.h"
#include "model/custom_object.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data_kinds.h"
#include "simulation/algorithms/joint_kinematics.h"
#include "model/mbs_object.h"
#include "model/variables.h"
#include "modeltext/error_code_messages.h"
#include "simulation/algorithms/articulated_body.h"
#include "simulation/body_loads.h"
#include "simulation/equations/subsystem_equations.h"
#include "simulation/run/run_data.h"
#include "simulation/sim_cut_joint.h"
#include "simulation/sim_joint.h"
#include "simulation/fpu_guard.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_cut_constraint.h"
#include "simulation/sim_rigid_body.h"
#include "simulation/sim_subsystem.h"
#include "simulation/task_calls.h"

namespace qw {

using namespace v3;

namespace {

// Builds up the loads on a subsystem's bodies and the joint twists from which constraint rows are
// made. Loads are only ever added: ClearForceArrays zeroes the arrays, then ComputeForces puts in
// gravity, the force elements, the cut joints' own laws and a library's force function. bForce and
// bMoment use different axes, so each load is turned on its way in. On the numeric path
// CorrectSMatrix must move the joints' local twists to the global origin before
// ComputeSJointMatrices copies them into SJointMatrix, which the two Jacobian methods read.
// AddCutGearing and RemoveCutGearing work as a pair around CutJointList.
constexpr double kGravityAcceleration = 9.81;

// subsystem i of the run's table looked up in place (every evaluation asks)
inline TSimGeneralSubsystem* GeneralInPlace(const TRunState& state, int32_t i) {
  // Null stands both for an empty place in the table and for a subsystem of another kind, so
  // callers need one test.
  const TCustomSimSubsystem* c = state.Subsystem(i);
  return c ? c->AsGeneral() : nullptr;
}

// subsystem isubs and its body ibody (1..count); null for a bad pair
TSimGeneralSubsystem* LoadTarget(TRunData& run, int32_t ibody, int32_t isubs, const char* routine) {
  TSimGeneralSubsystem* s = run.State.GeneralSubsystem(isubs);
  // The array's size is tested beside the body count because AddForceToBody indexes bForce without
  // a check of its own. With fBodyCount 5 and three entries allocated, body 4 is refused.
  if (s && ibody >= 1 && ibody <= s->fBodyCount && ibody <= static_cast<int32_t>(s->bForce.size())) return s;
  std::string name = std::string(routine) + " (subsystem ";
  if (s && s->Owner) name += s->Owner->GetName();
  name += ")";
  // A refused load is reported twice: in SimStatus for the run and as a message for the user. The
  // null then becomes -1 in the two callers, which leave the arrays as they were.
  run.State.SimStatus = 1000;
  ShowErrorByCode(1002, name, 1);
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- body loads

int32_t AddForceToBody(int32_t ibody, int32_t isubs, const TVector3& Force, int32_t CoordSystem) {
  // For callers that hold no run: the run is the one belonging to the calling thread.
  return AddForceToBody(RunOfThread(), ibody, isubs, Force, CoordSystem);
}

// CoordSystem 0 means Force is given in the body's axes, anything else in global axes. The force
// is added to what the body already carries; the result is 0, or -1 when the subsystem or body is
// not found.
int32_t AddForceToBody(TRunData& run, int32_t ibody, int32_t isubs, const TVector3& Force, int32_t CoordSystem) {
  TSimGeneralSubsystem* s = LoadTarget(run, ibody, isubs, "AddForceToBody");
  if (!s) return -1;
  TVector3 F = Force;
  if (CoordSystem == 0) {
    // Ai0Body takes global components to body components, so its transpose brings the force back.
    // For a body whose x axis lies along global y, a body force (1, 0, 0) becomes (0, 1, 0).
    if (TSimCustomBody* b = s->ArrayOfBody.GetItem(ibody)) F = MulT(b->Ai0Body(), Force);
  } else if (isubs > 1 && s->OrientationPresented) {
    // Subsystem 1 is left out because its axes are the common ones; another subsystem with an
    // orientation keeps its forces in its own axes. This branch excludes the one above, so a force
    // is turned once at most.
    F = MulT(s->ssOrientation, Force);
  }
  Vec3AddTo(s->bForce[static_cast<size_t>(ibody - 1)], F);
  return 0;
}

int32_t AddMomentToBody(int32_t ibody, int32_t isubs, const TVector3& Moment, int32_t CoordSystem) {
  return AddMomentToBody(RunOfThread(), ibody, isubs, Moment, CoordSystem);
}

// The mirror image of AddForceToBody: bMoment is kept in body axes, so here the global moment
// (CoordSystem 1) is the one turned, and a moment in body axes is added as given.
int32_t AddMomentToBody(TRunData& run, int32_t ibody, int32_t isubs, const TVector3& Moment, int32_t CoordSystem) {
  TSimGeneralSubsystem* s = LoadTarget(run, ibody, isubs, "AddMomentToBody");
  if (!s) return -1;
  TVector3 M = Moment;
  if (CoordSystem == 1)
    if (TSimCustomBody* b = s->ArrayOfBody.GetItem(ibody)) M = Mul(b->Ai0Body(), Moment);
  Vec3AddTo(s->bMoment[static_cast<size_t>(ibody - 1)], M);
  return 0;
}

// ---------------------------------------------------------------- forces

void TSimSubsystem::ClearForceArrays() {
  // all bits clear is the zero vector: each array in one pass
  static_assert(std::is_trivially_copyable_v<TVector3> && sizeof(TVector3) == 3 * sizeof(double));
  // An empty vector may give a null data pointer, which memset must not receive even for zero
  // bytes.
  if (!bForce.empty()) std::memset(bForce.data(), 0, bForce.size() * sizeof(TVector3));
  if (!bMoment.empty()) std::memset(bMoment.data(), 0, bMoment.size() * sizeof(TVector3));
  // Only entry 1 of ssBVect, the generalized forces, is cleared; the other two right-hand sides
  // keep their values.
  if (fSizeCount > 0) {
    std::fill(ssBVect[1].begin(), ssBVect[1].end(), 0.0);
    std::fill(CoordForceArray.begin(), CoordForceArray.end(), 0.0);
  }
}

// Adds each body's weight, and its moment about the body's reference point when the mass centre
// lies off it. Nothing is added without an owner or with its AutoGravity switched off.
void TSimSubsystem::ComputeGravity(const TRunData& run) {
  if (!Owner || !Owner->AutoGravity) return;
  // the main model's gravity direction holds for every subsystem
  const TRunState& state = run.State;
  const TSimGeneralSubsystem* main = GeneralInPlace(state, 1);
  const TVector3 g = main ? main->IGravitation : IGravitation;
  // the loads go straight into this subsystem's arrays, as AddForceToBody and
  // AddMomentToBody would put them; a body beyond the arrays goes through
  // them for their error
  const bool own = GeneralInPlace(state, fssindex) == this;
  // Has to stay the same test as in AddForceToBody, or the direct route and the checked route
  // would store forces in different axes.
  const bool turned = fssindex > 1 && OrientationPresented;
  // The last body that may be written directly. With 5 bodies and arrays of 5 and 3 entries it is
  // 3, and bodies 4 and 5 take the checked route. It is 0 when the run's table holds another
  // subsystem at this index, since the checked route looks its target up there.
  const int32_t inside = own ? std::min(fBodyCount, static_cast<int32_t>(std::min(bForce.size(), bMoment.size()))) : 0;
  for (int32_t i = 1; i <= fBodyCount; ++i) {
    TSimCustomBody* b = ArrayOfBody.GetItem(i);
    if (!b) continue;
    // The gravity vector acts as a direction scaled by 9.81: with (0, 0, -1) and a mass of 2 the
    // weight is (0, 0, -19.62).
    const TVector3 F = Scaled(g, kGravityAcceleration * b->Mass());
    if (i > inside) {
      AddForceToBody(i, fssindex, F, 1);
      // The weight is turned into body axes before the cross product because rc is in those axes,
      // hence CoordSystem 0. With rc (0.5, 0, 0) and a weight of (0, 0, -19.62) in body axes the
      // moment is (0, 9.81, 0).
      if (b->rcPresented) AddMomentToBody(i, fssindex, Cross(b->rc, Mul(b->Ai0Body(), F)), 0);
      continue;
    }
    const size_t k = static_cast<size_t>(i - 1);
    Vec3AddTo(bForce[k], turned ? MulT(ssOrientation, F) : F);
    if (b->rcPresented) Vec3AddTo(bMoment[k], Cross(b->rc, Mul(b->Ai0Body(), F)));
  }
}

// CoordIndex -1 computes every force; a 1-based coordinate limits the work to the forces listed
// for it. The loads are added to the arrays as they stand, so these must be cleared before each
// call. The unnamed argument has no effect.
void TSimSubsystem::ComputeForces(TRunData& run, int32_t, int32_t CoordIndex) {
  fsSimmetricMassMatrix = !run.Main.UseExactJM;
  ComputeGravity(run);
  // with a coordinate given only the forces that depend on it are computed;
  // the others touching the same subsystems apply their last force again
  const std::vector<TSimAppliedForce*>* listed = nullptr;
  if (CoordIndex != -1) {
    const auto& lists = run.Main.ForceforIndex;
    // A coordinate outside the table gets this empty list and not null, because null means that
    // all forces are computed. With 6 lists, index 7 recomputes none and only applies last forces
    // again.
    static const std::vector<TSimAppliedForce*> empty;
    listed = CoordIndex >= 1 && CoordIndex <= static_cast<int32_t>(lists.size())
                 ? &lists[static_cast<size_t>(CoordIndex - 1)]
                 : &empty;
  }
  for (TSimForceOList* list : FilledForceLists())
    for (int32_t i = 0; i < list->Count(); ++i) {
      TSimAppliedForce* e = (*list)[i];
      try {
        if (!listed || std::find(listed->begin(), listed->end(), e) != listed->end()) {
          e->Compute(run);
        } else if ((e->SimBody1 && run.Main.SSForceCoordinatePresented(e->isubs1, CoordIndex)) ||
                   (e->SimBody2 && run.Main.SSForceCoordinatePresented(e->isubs2, CoordIndex))) {
          e->AddForceWithoutComputing(run);
        }
      } catch (const std::exception&) {
        std::string text = FormatOneString(GetResText(1751), typeid(*e).name());
        if (e->Parent) text += "\r\n" + FormatOneString(GetResText(1752), e->Parent->GetName());
        // One failing element ends the whole pass: the remaining forces, the cut joints and the
        // library's force function are skipped, so the arrays hold only part of the loads. The
        // error code is how the caller learns of it.
        run.State.SimErrorCode = 1000000;
        AppMessageDlg(text, mtError, mbOK);
        return;
      }
    }
  if (fNumericEquations) ComputeCutJointForces();
  // The library function gets the predicted state whichever state CurrentX would choose, so pred_
  // must be filled by then.
  if (ssAllProc.ForceFuncCalc) {
    TFpuGuard guard;
    ssAllProc.ForceFuncCalc(CurrentTime, IntegrSet.pred_[0].data(), IntegrSet.pred_[1].data(), fssindex);
  }
}


// Evaluates the force laws of cut joints of the general kind and loads both bodies with the
// result. Elements without a cut joint, a model joint or either body are passed over, since both
// bodies' frames are needed below.
void TSimSubsystem::ComputeCutJointForces() {
  for (int32_t i = 0; i < CutJointList.Count(); ++i) {
    TSimAppliedForce* C = CutJointList[i];
    // the cut joint and its model joint, both resolved when the cut was made
    TSimCutJoint* cut = C->AsCutJoint();
    if (!cut) continue;
    TJoint* joint = cut->ModelJoint;
    if (!joint || !IsGeneralKind(joint->Kind()) || !C->SimBody1 || !C->SimBody2) continue;
    // the joint's own force laws, moved onto the two bodies
    TJointMotion& m = cut->Motion();
    ComputeJointForces(m);
    const TMatrix3& A1 = C->SimBody1->Ai0Body();
    const TMatrix3& A2 = C->SimBody2->Ai0Body();
    // The joint force is in body 1's axes; the transpose of A1 turns it to global axes, and the
    // sign makes it the opposite force of the pair.
    const TVector3 F = Scaled(MulT(A1, m.jointForce), -1.0);
    const TVector3 M1 = MulT(A1, m.jointMoment);
    const TVector3 D = Sub(C->SimBody2->Ri0Body(), C->SimBody1->Ri0Body());
    // F crossed with D is the moment about body 2's point of a force F acting at body 1's point;
    // taking M1 away keeps the pair in balance. With F (0, 0, 10), D (2, 0, 0) and no joint moment
    // it is (0, 20, 0), before A2 turns it into body 2's axes.
    const TVector3 M2 = Mul(A2, Sub(Cross(F, D), M1));
    C->AddForce(F, m.jointMoment, M2, TVector3{}, TVector3{}, true);
  }
}

// Lends the cut parts of gearings and enabled point curves to CutJointList, so that they are
// handled with the cut joints. A part already in the list is not added twice, and elements without
// a cut part are skipped. The list would delete what it holds, so RemoveCutGearing must run before
// the list or the lending elements go.
void TSimSubsystem::AddCutGearing() {
  auto add = [this](TSimAppliedForce* e, bool internal) {
    TSimCutConstraint* cut = e->CutPart();
    if (!cut) return;
    for (int32_t i = 0; i < CutJointList.Count(); ++i)
      if (CutJointList[i] == cut) return;
    // the list holds the cut part without owning it: RemoveCutGearing takes it out again
    CutJointList.Add(std::unique_ptr<TSimAppliedForce>(cut));
    // The 0-based place in CutJointList: a part added to a list of three gets 3. The same number
    // goes into the internal or external index.
    cut->JointIndex = CutJointList.Count() - 1;
    (internal ? InternalCutIndex : ExternalCutIndex).push_back(cut->JointIndex);
  };
  for (int32_t i = 0; i < GearingList.Count(); ++i) add(GearingList[i], GearingList[i]->Internal());
  for (int32_t i = 0; i < PointCurveList.Count(); ++i) {
    TSimAppliedForce* e = PointCurveList[i];
    // A point curve is internal when its parent subsystem and those of both bodies are one and the
    // same. Parent 2 with bodies in 2 and 3 makes it external.
    if (e->Enabled()) add(e, e->isubsParent == e->isubs1 && e->isubs1 == e->isubs2);
  }
}

// Takes back what AddCutGearing lent. A part not in the list is ignored, so a second call changes
// nothing.
void TSimSubsystem::RemoveCutGearing() {
  auto remove = [this](TSimAppliedForce* e) {
    TSimCutConstraint* cut = e->CutPart();
    if (!cut) return;
    for (int32_t i = 0; i < CutJointList.Count(); ++i) {
      if (CutJointList[i] != cut) continue;
      // not freed: the gearing owns its cut part
      CutJointList.Extract(cut).release();
      const bool internal = std::find(InternalCutIndex.begin(), InternalCutIndex.end(), i) != InternalCutIndex.end();
      std::vector<int32_t>& index = internal ? InternalCutIndex : ExternalCutIndex;
      if (!index.empty()) index.pop_back();
      // Extracting has shortened the list under the loop, and AddCutGearing lets a part in only
      // once, so the search ends here.
      return;
    }
  };
  for (int32_t i = 0; i < GearingList.Count(); ++i) remove(GearingList[i]);
  for (int32_t i = 0; i < PointCurveList.Count(); ++i) remove(PointCurveList[i]);
}

// Appends to List without clearing it. An element with both ends on Body is appended once, because
// one test covers both ends.
void TSimSubsystem::AddForceList(std::vector<TSimAppliedForce*>& List, TBody* Body) const {
  for (TSimForceOList* list : SimForceList)
    for (int32_t i = 0; i < list->Count(); ++i) {
      TSimAppliedForce* e = (*list)[i];
      if ((e->SimBody1 && e->SimBody1->ParentBody == Body) || (e->SimBody2 && e->SimBody2->ParentBody == Body))
        List.push_back(e);
    }
}

void TSimSubsystem::AddJacobianMatrix(TRunData& run, TSquareMatrix& Matrix) {
  // fAddJacobianMatrix is an optional hook; an element that has not set it adds nothing to the
  // matrix.
  for (TSimForceOList* list : SimForceList)
    for (int32_t i = 0; i < list->Count(); ++i)
      if ((*list)[i]->fAddJacobianMatrix) (*list)[i]->fAddJacobianMatrix(run, Matrix);
}

void TSimSubsystem::ComputeAutoDetection(TRunData& run) {
  for (TSimForceOList* list : SimForceList)
    for (int32_t i = 0; i < list->Count(); ++i) (*list)[i]->ComputeAutoDetection(run);
}

// Fills the table by which ComputeForces finds the forces of one coordinate. The caller sizes the
// table first, as entries are appended to existing lists and a place outside it is dropped.
void TSimSubsystem::GetForcesForIndex(const TRunData& run, std::vector<std::vector<TSimAppliedForce*>>& ForceforIndex) const {
  auto append = [&ForceforIndex](int32_t at, TSimAppliedForce* e) {
    if (at >= 0 && at < static_cast<int32_t>(ForceforIndex.size())) ForceforIndex[static_cast<size_t>(at)].push_back(e);
  };
  auto shift = [&run](int32_t isubs) {
    auto* s = run.State.GeneralSubsystem(isubs);
    return s ? s->SizeShift : 0;
  };
  for (TSimForceOList* list : SimForceList)
    for (int32_t i = 0; i < list->Count(); ++i) {
      TSimAppliedForce* e = (*list)[i];
      std::vector<int32_t> first;
      if (e->SimBody1)
        for (int32_t c : e->SimBody1->CoordArray) {
          // Body coordinates count from 1 within their subsystem, and SizeShift moves them to the
          // place in the whole model. With a shift of 6, coordinate 2 goes to place 7, which
          // ComputeForces reads for CoordIndex 8.
          append(shift(e->isubs1) + c - 1, e);
          first.push_back(c);
        }
      if (e->SimBody2)
        for (int32_t c : e->SimBody2->CoordArray) {
          // a coordinate both bodies depend on is listed once
          if (e->isubs1 == e->isubs2 && std::find(first.begin(), first.end(), c) != first.end()) continue;
          append(shift(e->isubs2) + c - 1, e);
        }
    }
}

void TSimSubsystem::ComputeFirst(const TRunData& run) {
  // Clears no more than the vector holds. The max with 0 matters because a negative count cast to
  // size_t would become huge.
  if (run.State.SimulationRunning && !JointJacobiVector.empty())
    std::fill_n(JointJacobiVector.begin(), std::min<size_t>(JointJacobiVector.size(), static_cast<size_t>(std::max(fVarCount, 0))), 0.0);
  for (TQWVariable* v : SimVarList)
    if (v->FirstCompute) v->Compute();
}

// Takes up the variables ComputeFirst left out, but only those marked SingleComputable; a variable
// with neither mark is computed by neither method.
void TSimSubsystem::ComputeSecondVariables() {
  for (TQWVariable* v : SimVarList)
    if (!v->FirstCompute && v->SingleComputable) v->Compute();
}

void TSimSubsystem::ComputeResults() {
  // the joint records keep no results of their own: bodies and forces do
  const int32_t bodies = std::min(fBodyCount, ArrayOfBody.Count() - 1);
  for (int32_t i = 1; i <= bodies; ++i) ArrayOfBody.GetItem(i)->ComputeResults();
  for (TSimForceOList* l : {&BipolarFrcList, &ScalarTqrList, &LinearFrcList, &SimAFrcList, &CamList, &GearingList}) {
    const int32_t n = l->Count();
    for (int32_t i = 0; i < n; ++i) (*l)[i]->ComputeResults();
  }
}

int32_t TSimSubsystem::InternalGearingCount() const {
  int32_t n = 0;
  for (int32_t i = 0; i < GearingList.Count(); ++i)
    if (GearingList[i]->Internal() && GearingList[i]->Enabled()) ++n;
  return n;
}

// Enabled internal gearings, plus enabled point curves that have a cut part and lie wholly in this
// subsystem.
int32_t TSimSubsystem::IntForceConstraintCount() const {
  int32_t n = InternalGearingCount();
  for (int32_t i = 0; i < PointCurveList.Count(); ++i) {
    TSimAppliedForce* e = PointCurveList[i];
    if (e->CutPart() && e->Enabled() && e->isubsParent == e->isubs1 && e->isubs1 == e->isubs2) ++n;
  }
  return n;
}

// The complement of IntForceConstraintCount: the tests are negated, so an enabled constraint falls
// into exactly one of the two counts. Two internal gearings, one external gearing and a point
// curve reaching into another subsystem, all enabled, give 2 there and 2 here.
int32_t TSimSubsystem::ExtForceConstraintCount() const {
  int32_t n = 0;
  for (int32_t i = 0; i < GearingList.Count(); ++i)
    if (!GearingList[i]->Internal() && GearingList[i]->Enabled()) ++n;
  for (int32_t i = 0; i < PointCurveList.Count(); ++i) {
    TSimAppliedForce* e = PointCurveList[i];
    if (e->CutPart() && e->Enabled() && !(e->isubsParent == e->isubs1 && e->isubs1 == e->isubs2)) ++n;
  }
  return n;
}

double TSimSubsystem::KineticEnergy() {
  double e = 0.0;
  // Starts at 1 to leave out item 0, which is not a counted body.
  for (int32_t i = 1; i < ArrayOfBody.Count(); ++i) e += ArrayOfBody.GetItem(i)->KineticEnergy();
  return e;
}

// ---------------------------------------------------------------- numeric equations

// DoSimbNumeric, the numeric equations in the place of a library's step
// procedure, is the library adapter's (equations/library_equations.cpp)

void TSimSubsystem::ArticulatedAccelerations(TRunData& run, std::vector<double>& qdd) {
  ArticulatedBodyAccelerations(run, *this, qdd);
}


// Writes the constraint data of joint number hinge, counted from 1, into the caller's buffer. The
// joint type decides the layout: a BeamRec for a rod, 24 doubles for a general joint. For other
// types, or when joint data is missing, the buffer is left untouched.
void TSimSubsystem::DoConstrNumeric(void* Joint, int32_t hinge) {
  TSimJoint* J = SimJointList.GetItem(hinge - 1);
  if (!Joint || !J || !J->fJoint || !J->fJoint->JointData) return;
  TJoint* E = J->fJoint;
  auto* d = static_cast<double*>(Joint);
  if (J->sJointType == jkRod) {
    // The model element's own type is checked as well, because the static_cast is valid only if
    // the data really is a rod's.
    auto* rod = E->fElementType == jkRod ? static_cast<TRodJoint*>(E->JointData.get()) : nullptr;
    if (!rod) return;
    auto* beam = static_cast<BeamRec*>(Joint);
    rod->RodLengthData(beam->leng, beam->dleng, beam->ddleng, CurrentTime);
  } else if (IsGeneralKind(J->sJointType)) {
    // the transpose of A12, then r12, v12, om12, w12, e12
    for (int32_t i = 1; i <= 3; ++i)
      for (int32_t j = 1; j <= 3; ++j) d[3 * (i - 1) + (j - 1)] = J->A12(j, i);
    // Five vectors follow the nine matrix entries, three doubles each: component 2 of v12 lands at
    // 9 + 3 + 1 = 13.
    const TVector3* v[5] = {&J->r12, &J->v12, &J->om12, &J->w12, &J->e12};
    for (int32_t k = 0; k < 5; ++k)
      for (int32_t i = 1; i <= 3; ++i) d[9 + 3 * k + (i - 1)] = (*v[k])(i);
  }
}

void TSimSubsystem::DoGForceNumeric(double* b) {
  // When b is the subsystem's own vector the values are already in place, and copy_n must not be
  // given a destination inside its source.
  if (!b || b == ssBVect[1].data() || fSizeCount < 1) return;
  std::copy_n(ssBVect[1].begin(), std::min<size_t>(static_cast<size_t>(fSizeCount), ssBVect[1].size()), b);
}

// ---------------------------------------------------------------- joint matrices

namespace {

// counts the changes of any subsystem's joints or bodies; 0 is no change, so a subsystem's
// frames found after none are never current
std::atomic<uint64_t> JointsOrBodiesChanges{1};

}  // namespace

// One counter serves all subsystems because a joint may refer to bodies of another one; any change
// makes each subsystem find its frames again. The relaxed order protects only the count, not the
// data that changed.
void TSimSubsystem::JointsOrBodiesChanged() { JointsOrBodiesChanges.fetch_add(1, std::memory_order_relaxed); }

void TSimSubsystem::FindJointFrames(const TRunData& run) {
  // Read before the search, so a change made during it leaves an older number here and the next
  // CorrectSMatrix searches again.
  fJointFramesMade = JointsOrBodiesChanges.load(std::memory_order_relaxed);
  fJointFrames.clear();
  TQWCustomObject* top = nullptr;
  if (auto* main = GeneralInPlace(run.State, 1)) top = main->Owner;
  TSimGeneralSubsystem* const own = GeneralInPlace(run.State, fssindex);
  auto subsystem = [&](int32_t isubs) { return isubs <= 0 || isubs == fssindex ? own : run.State.GeneralSubsystem(isubs); };
  for (int32_t i = 0; i < SimJointList.Count(); ++i) {
    TSimJoint* J = SimJointList.GetItem(i);
    TJoint* E = J->fJoint;
    TSimGeneralSubsystem* s1 = subsystem(J->jSubs1);
    TSimGeneralSubsystem* s2 = subsystem(J->jSubs2);
    // A joint without its element or either subsystem gets no frame, so CorrectSMatrix leaves its
    // local matrices unturned.
    if (!E || !s1 || !s2) continue;
    TSimCustomBody* B1 = s1->ArrayOfBody.GetItem(J->jBody1);
    TSimCustomBody* B2 = s2->ArrayOfBody.GetItem(J->jBody2);
    if (!B1 || !B2) continue;
    TQWCustomObject* model = E->GetElOwner();
    // When body 1 is body 0 and the joint belongs to a model other than the top one, that model's
    // base orientation replaces the body's.
    const bool modelFrame = B1->bodyIndex == 0 && model && model != top;
    // The frame borrows all its pointers. JointsOrBodiesChanged must be called when a joint, body
    // or model behind them goes, before CorrectSMatrix uses the frames again.
    fJointFrames.push_back({J, B1, B2, B1->AsRigidBody(), B2->AsRigidBody(), modelFrame ? &model->baseOrientation : nullptr});
  }
}

void TSimSubsystem::CorrectSMatrix(const TRunData& run) {
  if (!fNumericEquations || fSMatrixCorrected) return;
  // The matrices are turned and shifted in place, so a second pass would spoil them. The flag has
  // to be false again once the local matrices have been filled anew.
  fSMatrixCorrected = true;
  if (fJointFramesMade != JointsOrBodiesChanges.load(std::memory_order_relaxed)) FindJointFrames(run);
  for (const TJointFrame& f : fJointFrames) {
    TSimJoint* J = f.J;
    // a rigid body's state as the tree's pass left it, read without a call
    const TVector3& R2 = f.R2 ? f.R2->Ri0Now() : f.B2->Ri0Body();
    // A1 stays null when the model's base is used or the joint has no degree of freedom; in both
    // cases the loop never reads it.
    const TMatrix3* A1 = !f.ModelBase && J->fsNDOF > 0 ? (f.R1 ? &f.R1->Ai0Now() : &f.B1->Ai0Body()) : nullptr;
    for (int32_t c = 0; c < J->fsNDOF; ++c) {
      // Each degree of freedom owns a pair of vectors, translation then rotation: c = 2 uses
      // entries 4 and 5, and a vector of five entries stops the loop there.
      const size_t t = static_cast<size_t>(2 * c), r = t + 1;
      if (r >= J->SLocalJointMatrix.size()) break;
      TVector3& sv = J->SLocalJointMatrix[t];
      TVector3& sw = J->SLocalJointMatrix[r];
      // The base orientation is applied directly but A1 transposed, as A1 leads from global to
      // body axes. The shift after it then uses global components: with R2 (1, 0, 0), sw (0, 0, 1)
      // and no translation, sv becomes (0, -1, 0).
      if (f.ModelBase) {
        sv = Mul(*f.ModelBase, sv);
        sw = Mul(*f.ModelBase, sw);
      } else {
        sv = MulT(*A1, sv);
        sw = MulT(*A1, sw);
      }
      // the velocity of the point at the global origin
      sv = Add(sv, Cross(R2, sw));
    }
  }
}

// Fills one block of six numbers per joint coordinate, translation first. Numeric equations copy
// the twists CorrectSMatrix has prepared, and Predicted has no effect; otherwise the library
// computes them from the predicted or current coordinates. Blocks outside SJointMatrix are
// dropped.
void TSimSubsystem::ComputeSJointMatrices(bool Predicted) {
  auto put = [this](int32_t block, const double* six) {
    if (block < 0 || block >= static_cast<int32_t>(SJointMatrix.size())) return;
    std::copy_n(six, 6, SJointMatrix[static_cast<size_t>(block)].begin());
  };
  for (int32_t i = 0; i < SimJointList.Count(); ++i) {
    TSimJoint* J = SimJointList.GetItem(i);
    if (fNumericEquations) {
      TJoint* E = J->fJoint;
      if (!E) continue;
      for (int32_t c = 0; c < J->fsNDOF; ++c) {
        const size_t t = static_cast<size_t>(2 * c);
        if (t + 1 >= J->SLocalJointMatrix.size()) break;
        const TVector3& a = J->SLocalJointMatrix[t];
        const TVector3& b = J->SLocalJointMatrix[t + 1];
        const double six[6] = {a.x, a.y, a.z, b.x, b.y, b.z};
        put(J->sCoorIndex + c, six);
      }
    } else if (lGenerationMethod >= 0 && lGenerationMethod <= 3 && ssAllProc.DoSij) {
      double* x = Predicted ? IntegrSet.pred_[0].data() : xss[0].data();
      // the library's joint number; the separate bodies' library keeps the
      // tree's twists by body, at the body's reference point, and its cut
      // joints' beside them under their negated numbers
      const bool separate = lGenerationMethod == 1;
      const int32_t number = i + 1 + J->OfsetIndex;
      // For i = 4 with no offset the number is 5. The separate bodies' library is asked for -5 if
      // that joint is cut, or for 3 if it is a tree joint whose second body is 3; other methods
      // ask for 5.
      const int32_t index = !separate ? number : J->sJointCut ? -number : J->jBody2;
      TMatrix6x6_ S{};
      {
        TFpuGuard guard;
        ssAllProc.DoSij(&S, x, nullptr, index, fssindex);
      }
      // the reference point of a separate body, whose twists are referred to the origin below
      TVector3 point{0.0, 0.0, 0.0};
      if (separate && !J->sJointCut) CallDoCoor(point, x, nullptr, J->jBody2, fssindex);
      for (int32_t c = 0; c < J->fsNDOF && c < 7; ++c) {
        TVector3 a{S[c][0], S[c][1], S[c][2]}, b{S[c][3], S[c][4], S[c][5]};
        if (separate && !J->sJointCut) a = Add(a, Cross(point, b));
        if (OrientationPresented) {
          a = Mul(ssOrientation, a);
          b = Mul(ssOrientation, b);
        }
        // The shift comes after the turn because it needs b in the common axes. With ssPosition
        // (0, 2, 0) and b (0, 0, 1) it adds (2, 0, 0).
        if (PositionPresented && !J->sJointCut) a = Add(a, Cross(ssPosition, b));
        const double six[6] = {a.x, a.y, a.z, b.x, b.y, b.z};
        put(J->sCoorIndex + c, six);
      }
    }
  }
}

// Coordinate c counts from 1. which 1 gives the translation part, any other value the rotation
// part; a c outside the matrix throws.
TVector3 TSimSubsystem::SJointVector(int32_t c, int32_t which) const {
  const auto& b = SJointMatrix.at(static_cast<size_t>(c - 1));
  const size_t o = which == 1 ? 0 : 3;
  return {b[o], b[o + 1], b[o + 2]};
}

// Writes one body's share of up to six constraint rows. Sign 1 overwrites the cell whatever Add
// says, so that body must come first; the other body, with Add, subtracts. If both depend on
// coordinate 3 with the same value 0.5, the cell goes from 0.5 to 0.
void TSimSubsystem::FormJacobianMatrixForGeneralized(const std::vector<int32_t>& Indices, std::vector<TSimVector>& Rows,
                                                     bool Add, int32_t Sign) {
  for (int32_t k : Indices) {
    if (k < 1 || k > static_cast<int32_t>(SJointMatrix.size())) continue;
    const auto& s = SJointMatrix[static_cast<size_t>(k - 1)];
    for (size_t j = 0; j < 6 && j < Rows.size(); ++j) {
      double& cell = Rows[j].at(static_cast<size_t>(k - 1));
      if (Sign == 1)
        cell = s[j];
      else if (Add)
        cell -= s[j];
      else
        cell = -s[j];
    }
  }
}

// One row from a direction w, paired with the translation, and u, paired with the rotation. Here
// Add works for either sign, unlike in the method above. A translation (1, 0, 0), rotation (0, 0,
// 1), w (0, 1, 0) and u (0, 0, 2) give 2; with Sign -1 and Add a cell of 3 becomes 1.
void TSimSubsystem::FormJacobianMatrixForRod(const std::vector<int32_t>& Indices, TSimVector& Row, const TVector3& u,
                                             const TVector3& w, bool Add, int32_t Sign) {
  for (int32_t k : Indices) {
    if (k < 1 || k > static_cast<int32_t>(SJointMatrix.size())) continue;
    double value = Vec3Dot(SJointVector(k, 1), w) + Vec3Dot(SJointVector(k, 2), u);
    if (Sign != 1) value = -value;
    double& cell = Row.at(static_cast<size_t>(k - 1));
    cell = Add ? cell + value : value;
  }
}

}  // namespace qw

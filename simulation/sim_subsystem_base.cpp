/*
 * Keeps the state that the kinds of simulated subsystem share: coordinate blocks, solver arrays,
 * mass matrix profiles, joints, bodies and force lists. Two totals govern the sizes: fSizeCount
 * covers the equations, with the auxiliary variables last, and fVarCount sizes the coordinate
 * arrays, which may run on to the cut joints' coordinates. Setters change these totals, and
 * SubsInitialAllocMem then brings the arrays into line with them. InputModel makes empty run-time
 * joints, and Init afterwards stamps them with the subsystem index. During a run, start, end and
 * step events are passed on to the elements of the force lists.
 */
#include "simulation/sim_subsystem_base.h"

#include <algorithm>

#include "model/bodies/body.h"
#include "model/bodies/rigid_body_data.h"
#include "model/joints/joint.h"
#include "model/mbs_object.h"
#include "model/subsystems.h"
#include "simulation/equations/subsystem_equations.h"
#include "simulation/ident_macros.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/services.h"
#include "simulation/sim_cut_constraint.h"
#include "simulation/sim_rigid_body.h"
#include "simulation/sim_tree.h"

namespace qw {

namespace {

void Release(TSimVector& v) {
  // Clearing alone would keep the capacity; the shrink request asks for the memory back as well.
  v.clear();
  v.shrink_to_fit();
}

}  // namespace

// ---- the run state's subsystems as their kinds ----

TSimGeneralSubsystem* TRunState::GeneralSubsystem(int32_t i) const {
  TCustomSimSubsystem* s = Subsystem(i);
  return s ? s->AsGeneral() : nullptr;
}

TSimSubsystem* TRunState::SubsystemAsSim(int32_t i) const {
  TCustomSimSubsystem* s = Subsystem(i);
  return s ? s->AsSim() : nullptr;
}

// ---- TCustomSimSubsystem ----

TCustomSimSubsystem::TCustomSimSubsystem(TBasicElement* AParent)
    : TSimBasicElement(AParent, TBareTag{}), fUsePredicted(&RunOfNewElement().State.UsePredictedState) {
  Mat3Identity(ssOrientation);
  fsSimmetricMassMatrix = true;
}

TCustomSimSubsystem::~TCustomSimSubsystem() {
  // The derived part is already destroyed when this runs, so the pointer to it is dropped first.
  fAsGeneral = nullptr;
  Release(XStore);
  MassIndxVert.clear();
  MassIndxHor.clear();
}

void TCustomSimSubsystem::AllocMemoryForSolver() {
  // One entry more than fSizeCount leaves room for indices counted from 1; the integrator vectors
  // are sized by fVarCount instead.
  IndxG.assign(static_cast<size_t>(fSizeCount + 1), 0);
  const size_t n = static_cast<size_t>(std::max(fVarCount, 0));
  IntegrSet.ForEach([n](TSimVector& v) { v.assign(n, 0.0); });
}

void TCustomSimSubsystem::FreeMemoryForSolver() {
  IndxG.clear();
  IndxG.shrink_to_fit();
  IntegrSet.ForEach([](TSimVector& v) { Release(v); });
}

void TCustomSimSubsystem::StoreCoordinates() {
  XStore.resize(static_cast<size_t>(fVarCount), 0.0);
  // The shorter length limits the copy, so coordinates not allocated yet are not read. With
  // fVarCount 8 and 6 coordinates present, the last 2 stored entries stay as they were, or zero if
  // new.
  std::copy_n(xss[0].begin(), std::min(xss[0].size(), XStore.size()), XStore.begin());
}

void TCustomSimSubsystem::ReStoreCoordinates() {
  const size_t n = std::min({static_cast<size_t>(fVarCount), XStore.size(), xss[0].size()});
  std::copy_n(XStore.begin(), n, xss[0].begin());
}

void TCustomSimSubsystem::SetZeroCoordinates() {
  const size_t n = std::min(static_cast<size_t>(fVarCount), xss[0].size());
  std::fill_n(xss[0].begin(), n, 0.0);
}

// ---- TSimGeneralSubsystem ----

TSimGeneralSubsystem::TSimGeneralSubsystem(TBasicElement* AParent) : TCustomSimSubsystem(AParent) {
  fAsGeneral = this;
  SimForceList.push_back(&CutJointList);
  // Owner stays null when the parent is not a model object; Init and IdentMacroFile allow for
  // that.
  Owner = dynamic_cast<TQWMBSObject*>(AParent);
  fNAuxVariables = fNUserConstr = fNSimulinkVariables = 0;
  fCanIntegrate = UseProfiles = MassMatrixInGlobal = true;
}

TSimGeneralSubsystem::~TSimGeneralSubsystem() {
  fAsSim = nullptr;
  Way_i.clear();
  // force elements go before the bodies they point to (no longer watched: the subsystem
  // goes; a kind's own lists are gone already)
  CutJointList.fONChange = JointFrcList.fONChange = nullptr;
  CutJointList.Clear();
  DiffVarList.Clear();
  IdentMacros.clear();
  DiffFrcList.clear();
  ArrayOfBody.Clear();
  CoordForceArray.clear();
  SimSensors.clear();
  SimSensorBodies.clear();
}

double TSimGeneralSubsystem::TotalMass() const {
  double m = 0.0;
  // Entry 0 of ArrayOfBody is left out of the sum; the entries from 1 on must not be null.
  for (int32_t i = 1; i < ArrayOfBody.Count(); ++i) m += ArrayOfBody.GetItem(i)->Mass();
  return m;
}

void TSimGeneralSubsystem::SetNumericEquations(bool b) {
  fNumericEquations = b;
  fEquations = &ResolveSubsystemEquations(*this, b);
  MassEndsOrder = 0;
  if (!b || !UseProfiles) return;
  // Numeric equations start with a full profile: for fSizeCount 3 the vertical ends are 3, 3, 3
  // and the horizontal ones 1, 1, 1. fSizeCount must therefore be set before this call.
  MassIndxVert.assign(static_cast<size_t>(std::max(fSizeCount, 0)), fSizeCount);
  MassIndxHor.assign(static_cast<size_t>(std::max(fSizeCount, 0)), 1);
}

TSubsystemEquations& TSimGeneralSubsystem::Equations() const {
  // Until SetNumericEquations has chosen a set, the numeric equations serve as the default.
  return fEquations ? *fEquations : NumericSubsystemEquations();
}

void TSimGeneralSubsystem::SetNAuxVariables1(int32_t n) {
  // The whole of n is added to both totals, not the difference from the earlier value as in
  // SetNAuxVariables.
  fNAuxVariables1 = n;
  fSizeCount += n;
  fVarCount += n;
}

void TSimGeneralSubsystem::SetNAuxVariables2(int32_t n) {
  fNAuxVariables2 = n;
  fSizeCount += n;
  fVarCount += n;
}

void TSimGeneralSubsystem::SetNAuxVariables(int32_t n) {
  // Only the difference enters the totals, so the call can be repeated: going from 2 to 5 adds 3.
  // The old count must still be in place here, hence it is overwritten last.
  fSizeCount += n - fNAuxVariables;
  fVarCount += n - fNAuxVariables;
  fNAuxVariables = n;
}

void TSimGeneralSubsystem::SetNSimulinkVariables(TRunData& run, int32_t n) {
  // An unchanged count must leave at once, because the path below frees the coordinate vectors and
  // they come back filled with zeros.
  if (n == fNSimulinkVariables) return;
  SubsInitialFreeMem();
  // the trees hold arrays of the old sizes
  for (auto& tree : run.Trees.SimTreeList)
    if (tree) tree->TreeFreeMem();
  const int32_t d = n - fNSimulinkVariables;
  // These variables are part of the auxiliary ones: with 3 auxiliary variables, going from 0 to 4
  // here gives 7. The totals move only after the old arrays are freed and before the trees and the
  // subsystem allocate by the new sizes.
  fNAuxVariables += d;
  fSizeCount += d;
  fVarCount += d;
  fNSimulinkVariables = n;
  for (auto& tree : run.Trees.SimTreeList)
    if (tree) tree->NewSizes(run);
  SubsInitialAllocMem();
}

void TSimGeneralSubsystem::SetNUserConstr(int32_t n) {
  // The count is kept even when no service is registered or it makes no constraint; only the list
  // entry is then missing.
  fNUserConstr = n;
  if (n <= 0) return;
  const auto& make = simulation::Services().UserConstraint;
  std::unique_ptr<TSimAppliedForce> constraint = make ? make(*this) : nullptr;
  if (!constraint) return;
  // the user constraint itself carries the equations, whatever stands before it in the list
  if (auto* user = dynamic_cast<TSimCutConstraint*>(constraint.get())) user->NLocalEquations = n;
  CutJointList.Add(std::move(constraint));
  // The recorded index counts from 0 and is taken after the Add, so it points at the constraint
  // just appended.
  InternalCutIndex.push_back(CutJointList.Count() - 1);
}

std::string TSimGeneralSubsystem::IdentMacroFile() const {
  if (!Owner) return "";
  // an external subsystem reads the file of its own folder, the main model subsystem 1 its folder's
  if (dynamic_cast<TMBSSubsystem*>(Owner) || fssindex == 1) return Owner->GetModelFolder() + "/macros";
  return "";
}

void TSimGeneralSubsystem::Init(TRunData& run) {
  // the identifier macros: read, checked against the model, written back when a check changed one
  if (const std::string file = IdentMacroFile(); !file.empty())
    ReadSubsystemIdentMacros(*this, file);
  // InputModel replaces the joints with new ones, so it has to run before this loop for them to
  // receive the index.
  for (int32_t i = 0; i < SimJointList.Count(); ++i) SimJointList.GetItem(i)->jSubs = fssindex;
  const size_t sensors = Owner ? static_cast<size_t>(Owner->Sensors.Count()) : 0;
  SimSensors.assign(sensors, TVector3{0.0, 0.0, 0.0});
  SimSensorBodies.assign(sensors, 0);
}

// This and the five functions below ignore the coordinate arguments and return what the body
// already holds, so the kinematics must have been computed before. Without a body of that number
// Result is left untouched.
void TSimGeneralSubsystem::lDoAi0(TMatrix3& Result, const double*, int32_t body) {
  if (TSimCustomBody* b = BodyAt(body)) Result = b->Ai0Body();
}
void TSimGeneralSubsystem::lDoCoor(TVector3& Result, const double*, int32_t body) {
  if (TSimCustomBody* b = BodyAt(body)) Result = b->Ri0Body();
}
void TSimGeneralSubsystem::lDoVel(TVector3& Result, const double*, const double*, int32_t body) {
  if (TSimCustomBody* b = BodyAt(body)) Result = b->Vi0Body();
}
void TSimGeneralSubsystem::lDoVelA(TVector3& Result, const double*, const double*, int32_t body) {
  if (TSimCustomBody* b = BodyAt(body)) Result = b->Omi0Body();
}
void TSimGeneralSubsystem::lDoAcc(TVector3& Result, const double*, const double*, int32_t body) {
  if (TSimCustomBody* b = BodyAt(body)) Result = b->Wi0Body();
}
void TSimGeneralSubsystem::lDoAccA(TVector3& Result, const double*, const double*, int32_t body) {
  if (TSimCustomBody* b = BodyAt(body)) Result = b->Ei0Body();
}

void TSimGeneralSubsystem::SimulationStarts(TRunData& run, bool Starting) {
  // Only the first fSizeCount entries are zeroed; entries for the cut joints' coordinates behind
  // them keep their values.
  for (TSimVector& v : IntegrSet.dx) std::fill_n(v.begin(), std::min(v.size(), static_cast<size_t>(fSizeCount)), 0.0);
  for (TSimForceOList* list : SimForceList)
    for (int32_t i = 0; i < list->Count(); ++i) {
      TSimAppliedForce* f = (*list)[i];
      // The same function serves both ends of a run: Starting false fires the end event, and
      // elements without a handler are passed over.
      const TQWSimpleEvent& e = Starting ? f->fOnSimulationStarts : f->fOnSimulationEnd;
      if (e) e(run);
    }
}

void TSimGeneralSubsystem::ForgetTreeJoints() {
  for (int32_t i = 0; i < ArrayOfBody.Count(); ++i)
    if (TSimRigidBody* b = ArrayOfBody.GetItem(i) ? ArrayOfBody.GetItem(i)->AsRigidBody() : nullptr) b->OwnTreeJoint = nullptr;
}

void TSimGeneralSubsystem::InputModel() {
  Way_i.assign(static_cast<size_t>(std::max(fBodyCount, 0)), std::vector<int32_t>(static_cast<size_t>(std::max(fJointCount, 0)), 0));
  // The bodies point at joints that the next line discards, so those pointers are cleared first.
  ForgetTreeJoints();
  SimJointList.Clear();
  for (int32_t i = 1; i <= fJointCount; ++i) {
    auto j = std::make_unique<TSimJoint>();
    // Joint numbers count from 1 while list positions count from 0: joint j stands at position j -
    // 1.
    j->JointIndex = i;
    SimJointList.Add(std::move(j));
  }
}

void TSimGeneralSubsystem::SubsInitialAllocMem() {
  // the auxiliary variables are the last entries of the first block; the cut
  // joints' coordinates behind it keep their values
  const int32_t firstAux = fSizeCount - NAuxVar() + 1;
  for (TSimVector& v : xss) {
    const bool fresh = v.empty();
    v.resize(static_cast<size_t>(std::max(fVarCount, 0)), 0.0);
    if (!fresh)
      for (int32_t i = std::max(firstAux, 1); i <= std::min(fSizeCount, fVarCount); ++i) v[static_cast<size_t>(i - 1)] = 0.0;
  }
  XStore.resize(static_cast<size_t>(std::max(fVarCount, 0)), 0.0);
  CoordForceArray.assign(static_cast<size_t>(std::max(fVarCount, 0)), 0.0);
  MassEndsOrder = 0;
  if (UseProfiles) {
    MassIndxHor.resize(static_cast<size_t>(std::max(fSizeCount, 0)), 0);
    MassIndxVert.resize(static_cast<size_t>(std::max(fSizeCount, 0)), 0);
    // a diagonal profile for the auxiliary variables
    for (int32_t r = std::max(fSizeCount - NAuxVar() + 1, 1); r <= fSizeCount; ++r) MassIndxHorAt(r) = MassIndxVertAt(r) = r;
  }
  AllocMemoryForSolver();
  bForce.assign(static_cast<size_t>(std::max(fBodyCount, 0)), TVector3{0.0, 0.0, 0.0});
  bMoment.assign(static_cast<size_t>(std::max(fBodyCount, 0)), TVector3{0.0, 0.0, 0.0});
  // A matrix that already has the right size is kept with its contents; callers cannot count on
  // zeros here.
  if (static_cast<int32_t>(ssMassMatrix.size()) != fSizeCount) AllocEquations(fSizeCount);
}

void TSimGeneralSubsystem::AllocEquations(int32_t n) {
  const size_t size = static_cast<size_t>(std::max(n, 0));
  ssMassMatrix.assign(size, TSimVector(size, 0.0));
  for (TSimVector& v : ssBVect) v.assign(size, 0.0);
}

void TSimGeneralSubsystem::SubsInitialFreeMem() {
  // Emptying these vectors also makes the next SubsInitialAllocMem treat them as fresh, so the
  // coordinates are lost.
  for (TSimVector& v : xss) Release(v);
  bForce.clear();
  bMoment.clear();
  FreeMemoryForSolver();
}

void TSimGeneralSubsystem::UnwatchForceLists() {
  // The callbacks hold this subsystem's address, so they must go before the lists can change
  // without it. Later changes go unnoticed until FindFilledForceLists sets them again.
  for (TSimForceOList* list : SimForceList) list->fONChange = nullptr;
}

void TSimGeneralSubsystem::FindFilledForceLists() {
  fFilledForceLists.clear();
  for (TSimForceOList* list : SimForceList) {
    // a change of the list makes them be found again
    list->fONChange = [this](TObject*) { fFilledForceListsKnown = false; };
    if (list->Count() > 0) fFilledForceLists.push_back(list);
  }
  // The callbacks report changes inside known lists but not a list added to SimForceList, so the
  // number of lists is recorded too.
  fFilledForceListsOf = SimForceList.size();
  fFilledForceListsKnown = true;
}

void TSimGeneralSubsystem::GetUpAndDownCoordArrays(TRunData& run, int32_t*, int32_t*) {
  // The two array arguments are not used; the elements of all force lists get their StepEnd call.
  for (TSimForceOList* list : SimForceList)
    for (int32_t i = 0; i < list->Count(); ++i) (*list)[i]->StepEnd(run);
}

void TSimGeneralSubsystem::StepEnd(TRunData& run) {
  // Only lists with elements are visited, which spares each step a pass over the empty ones.
  for (TSimForceOList* list : FilledForceLists())
    for (int32_t i = 0; i < list->Count(); ++i) (*list)[i]->StepEnd(run);
  // the element-by-element Park method: every joint computes its joint coordinates
  if (run.State.IntegrationMethod == 9) CallService(simulation::Services().JointCoordinatesAtStepEnd, *this);
}

void TSimGeneralSubsystem::ComputeBodyCoordinates() {
  for (int32_t i = 1; i <= fBodyCount; ++i) {
    TSimCustomBody* b = BodyAt(i);
    if (!b) continue;
    b->CoordArray.clear();
    for (int32_t j = 1; j <= fJointCount; ++j) {
      const int32_t n = Way(i, j);
      TSimJoint* sj = SimJointList.GetItem(j - 1);
      if (n <= 0 || !sj) continue;
      // sCoorIndex is an offset from 0 and the stored numbers count from 1: offset 5 with 2
      // coordinates gives 6 and 7. Way must be filled in before, since InputModel leaves it at
      // zero and zero means the joint adds nothing.
      for (int32_t k = 1; k <= n; ++k) b->CoordArray.push_back(sj->sCoorIndex + k);
    }
  }
}

void TSimGeneralSubsystem::SetJointLocalCoords(const double* Coord, const double* CoordPredict, const double* Veloc,
                                               const double* VelocPredict, const double* Acc) {
  for (int32_t i = 0; i < SimJointList.Count(); ++i) {
    TSimJoint* sj = SimJointList.GetItem(i);
    if (!sj->fJoint || sj->sCoorIndex < 0) continue;
    const ptrdiff_t at = sj->sCoorIndex;
    // The joint borrows a pointer into the caller's array, so this must be called again whenever
    // the arrays move. A missing array gives null instead of an offset from null.
    sj->SLocalCoordArray = Coord ? Coord + at : nullptr;
    sj->SLocalCoordArrayPredict = CoordPredict ? CoordPredict + at : nullptr;
    sj->SLocalVelocArray = Veloc ? Veloc + at : nullptr;
    sj->SLocalVelocArrayPredict = VelocPredict ? VelocPredict + at : nullptr;
    sj->SLocalAccArray = Acc ? Acc + at : nullptr;
  }
}

int32_t TSimGeneralSubsystem::SimBodyIndex(TBody* Body) {
  for (int32_t i = 1; i < ArrayOfBody.Count(); ++i) {
    TSimCustomBody* b = ArrayOfBody.GetItem(i);
    // The check on Body keeps a null argument from matching a run-time body without a parent; it
    // yields -1 like a body not found.
    if (b->ParentBody == Body && Body) return i;
  }
  return -1;
}

void ReadSubsystemIdentMacros(TSimGeneralSubsystem& Subsystem, const std::string& File) {
  ReadIdentMacrosFile(File, Subsystem.IdentMacros);
  if (!Subsystem.Owner) return;
  bool changed = false;
  // Verify stands left of the || so that it runs for every macro; the other way round, checking
  // would stop after the first change.
  for (auto& m : Subsystem.IdentMacros) changed = m->Verify(*Subsystem.Owner) || changed;
  if (changed) SaveIdentMacrosFile(File, Subsystem.IdentMacros);
}

}  // namespace qw

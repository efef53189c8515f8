/*
 * Groups the subsystems of a run into trees joined by their cut joints and carries out the work of
 * a simulation step for each tree. FormSubsystemTrees finds the groups; NewSizes then gives every
 * subsystem its place in the tree's coordinates and allocates through Init. In a step,
 * ClearForceArray opens the pass, TreeComputeForces gathers the loads and SingleStepEnd accepts
 * the result. Constraints take two calls in order: GetMemConstraints allocates the blocks,
 * ComputeConstraints evaluates the cut constraints and fills them. The tree holds subsystem
 * numbers rather than the subsystems, which are looked up in run.State, and lookups that find
 * nothing are passed over.
 */
#include "simulation/sim_tree.h"

#include <algorithm>
#include <numeric>
#include <set>
#include <span>

#include "foundation/inline_list.h"
#include "modeltext/error_code_messages.h"
#include "simulation/body_loads.h"
#include "simulation/contacts/point_set_contact.h"
#include "simulation/ebe/ebe_workers.h"
#include "simulation/forces/friction.h"
#include "simulation/equations/subsystem_equations.h"
#include "simulation/ext_library.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/task_calls.h"
#include "simulation/run_state.h"
#include "simulation/sim_cut_constraint.h"
#include "simulation/sim_cut_joint.h"
#include "simulation/sim_subsystem.h"

namespace qw {

namespace {

// The global matrix is dense, so its memory grows with the square of the size: 5000 coordinates
// take 5000 * 5000 * 8 bytes, about 200 MB. The limit itself is still allowed, since Init tests
// for greater.
constexpr int32_t kLargestGlobalMassMatrix = 5000;

// Grows the table with zeros until it holds isubs, so the first use of a subsystem number needs no
// setup. The number must not be negative. The reference lasts only until the table grows again, so
// use it at once and don't keep it across another call.
int32_t& CountAt(std::vector<int32_t>& counts, int32_t isubs) {
  if (static_cast<int32_t>(counts.size()) <= isubs) counts.resize(static_cast<size_t>(isubs + 1), 0);
  return counts[static_cast<size_t>(isubs)];
}

// the cut constraints of a subsystem's list at the given positions
TSimCutConstraint* CutAt(TSimGeneralSubsystem* s, int32_t index) {
  // Positions count from 0. One out of range gives null, which Skipped then passes over like any
  // other constraint that does not take part.
  if (index < 0 || index >= s->CutJointList.Count()) return nullptr;
  return CutConstraintOf(s->CutJointList[index]);
}

// Decides whether a constraint takes part in a pass: compliant ones are left out of the predicted
// pass. Counting, evaluating and block building all ask this same question, and their results
// agree only as long as they do.
bool Skipped(const TSimCutConstraint* c, bool Predicted) { return !c || (Predicted && c->Compliant); }

}  // namespace

TTreeInfo::TTreeInfo() = default;

// the trees are destroyed where they are complete
TTreeTables::TTreeTables() = default;
TTreeTables::~TTreeTables() = default;

TTreeInfo::~TTreeInfo() {
  TreeFreeMem();
  SSTreeI.reset();
}

// ---------------------------------------------------------------- sizes and memory

void TTreeInfo::NewSizes(TRunData& run) {
  TreeFreeMem();
  // The order matters here: the counts are stored first, the shifts are derived from them, the
  // subsystems' own NewSizes runs with its shift in place, and Init allocates last, when GSize is
  // complete.
  GSize = 0;
  for (int32_t s : ISubsTree) {
    TSimGeneralSubsystem* S = run.State.GeneralSubsystem(s);
    if (!S) continue;
    CountAt(run.Trees.SubsSizeCounts, s) = S->fSizeCount;
    CountAt(run.Trees.SubsVarCounts, s) = S->fVarCount;
    GSize += S->fSizeCount;
  }
  // the subsystems' coordinates one after another, in list order
  for (size_t k = 1; k < ISubsTree.size(); ++k) {
    TSimGeneralSubsystem* prev = run.State.GeneralSubsystem(ISubsTree[k - 1]);
    TSimGeneralSubsystem* cur = run.State.GeneralSubsystem(ISubsTree[k]);
    // A running sum: sizes 6, 4 and 3 give shifts 0, 6 and 10, with GSize 13. The first shift is
    // not written here; FormSubsystemTrees sets it to 0.
    if (prev && cur) cur->SizeShift = prev->SizeShift + CountAt(run.Trees.SubsSizeCounts, ISubsTree[k - 1]);
  }
  for (int32_t s : ISubsTree)
    if (TSimGeneralSubsystem* S = run.State.GeneralSubsystem(s)) S->NewSizes(run);
  Init(run);
}

void TTreeInfo::Init(TRunData& run) {
  const size_t n = static_cast<size_t>(std::max(GSize, 0));
  for (auto& v : GBVect) v.assign(n, 0.0);
  GMassHor.assign(n, 0);
  GMassHorRight.assign(n, 0);
  GMassVert.assign(n, 0);
  // each subsystem's mass matrix and right-hand sides at its own size
  for (int32_t s : ISubsTree)
    if (TSimGeneralSubsystem* S = run.State.GeneralSubsystem(s)) S->AllocEquations(CountAt(run.Trees.SubsSizeCounts, s));
  if (GSize > kLargestGlobalMassMatrix) {
    // only the element-wise parallel method can integrate such an object
    PParkOnly = true;
    // GMassMatrix stays empty above the limit, so code that indexes it must not run for such a
    // tree.
    GMassMatrix.clear();
  } else {
    GMassMatrix.assign(n, std::vector<double>(n, 0.0));
  }
}

void TTreeInfo::TreeFreeMem() {
  // Swapping with an empty temporary gives the storage back, whereas clear() would keep the
  // capacity. The large mass matrix below is released the same way.
  for (auto& v : GBVect) std::vector<double>().swap(v);
  GMassHor.clear();
  GMassHorRight.clear();
  GMassVert.clear();
  std::vector<std::vector<double>>().swap(GMassMatrix);
  Blocks.clear();
}

int32_t TTreeInfo::FullSize(const TRunData& run) const {
  int32_t n = 0;
  // The run is const here, so the table can't be grown as CountAt would; a number past its end
  // counts as size 0.
  for (int32_t s : ISubsTree) n += s < static_cast<int32_t>(run.Trees.SubsSizeCounts.size()) ? run.Trees.SubsSizeCounts[static_cast<size_t>(s)] : 0;
  return n;
}

// The size of the largest single subsystem, where FullSize gives the sum: sizes 6, 4 and 3 give 6
// here and 13 there. A tree without known sizes gives 0.
int32_t TTreeInfo::MaxSizeSS(const TRunData& run) const {
  int32_t n = 0;
  for (int32_t s : ISubsTree)
    if (s < static_cast<int32_t>(run.Trees.SubsSizeCounts.size())) n = std::max(n, run.Trees.SubsSizeCounts[static_cast<size_t>(s)]);
  return n;
}

// One subsystem without a symmetric matrix decides for the whole tree. Subsystems that can't be
// found don't count against it.
bool TTreeInfo::SimmetricMassMatrix(TRunData& run) const {
  for (int32_t s : ISubsTree)
    if (TCustomSimSubsystem* S = run.State.Subsystem(s); S && !S->fsSimmetricMassMatrix) return false;
  return true;
}


void TTreeInfo::SetMMCompute(TRunData& run, bool v) {
  fMMCompute = v;
  // every step asks: the subsystems looked up in place
  for (int32_t s : ISubsTree)
    if (TCustomSimSubsystem* C = run.State.Subsystem(s); TSimGeneralSubsystem* S = C ? C->AsGeneral() : nullptr)
      S->ssMMCompute = v;
}


void TTreeInfo::SetTime(TRunData& run, double t) {
  fTime = t;
  for (int32_t s : ISubsTree)
    if (TCustomSimSubsystem* S = run.State.Subsystem(s)) S->sTime = t;
}

// ---------------------------------------------------------------- a step

void TTreeInfo::ClearForceArray(TRunData& run) {
  for (int32_t s : ISubsTree)
    if (auto* S = run.State.SubsystemAsSim(s)) S->ClearForceArrays();
  // Cleared together with the forces, because accelerations belong to the forces they were
  // computed from. ComputeAccelerations returns at once while this flag is set.
  AccelerationsComputed = false;
}


namespace {

// a subsystem of the tree as both kinds, looked up once for the forces' pass
struct TForcesEntry {
  int32_t s;
  TSimGeneralSubsystem* general;
  TSimSubsystem* sim;
};

// Either pointer is null when the subsystem is absent or not of that kind, so each loop of the
// pass tests the one it uses.
TForcesEntry ForcesEntry(const TRunData& run, int32_t s) {
  const TCustomSimSubsystem* C = run.State.Subsystem(s);
  return {s, C ? C->AsGeneral() : nullptr, C ? C->AsSim() : nullptr};
}

// (in line in both of its callers: a call of its own would cost every evaluation)
[[gnu::always_inline]] inline void ComputeForcesOf(TRunData& run, TTreeInfo& tree, std::span<const TForcesEntry> entries,
                                                   int32_t N, int32_t CoordIndex) {
  // only the subsystems a coordinate's forces touch start again
  for (const TForcesEntry& e : entries) {
    TSimGeneralSubsystem* S = e.general;
    if (!S) continue;
    // An index of -1 asks for a full evaluation and refreshes every subsystem. With a real index,
    // those the coordinate doesn't touch keep their state, but ComputeSecond below still runs for
    // them.
    if (CoordIndex == -1 || run.Main.SSForceCoordinatePresented(e.s, CoordIndex)) S->Refresh(run);
    if (TSimSubsystem* sim = S->AsSim()) sim->ComputeSecond();
  }
  // A loop of its own, so that every subsystem has been refreshed before the first joint matrix is
  // computed.
  if (run.Main.GetGlobalCompliant())
    for (const TForcesEntry& e : entries)
      if (e.sim) e.sim->ComputeSJointMatrices(true);
  // every force of the tree: in the parallel forces mode of Park and Gear by the
  // run's worker threads, else by the subsystems
  // (the switch read here first: every evaluation asks, mostly with the mode off)
  if (CoordIndex != -1 || !run.Settings.Integration.ParallelForces || !ebe::ComputeParallelForces(run, tree))
    for (const TForcesEntry& e : entries)
      if (e.sim) e.sim->ComputeForces(run, N, CoordIndex);
  // the loads the force elements gathered on the bodies
  for (const TForcesEntry& e : entries) {
    TSimSubsystem* S = e.sim;
    if (!S) continue;
    // Bodies are numbered from 1, so the last one is fBodyCount itself. This loop must follow the
    // force computation, as applForce and applMoment are filled by the force elements.
    for (int32_t b = 1; b <= S->fBodyCount; ++b) {
      TSimCustomBody* body = S->ArrayOfBody.GetItem(b);
      if (!body) continue;
      if (body->afrcPresented) AddForceToBody(b, e.s, body->applForce, 1);
      if (body->atrqPresented) AddMomentToBody(b, e.s, body->applMoment, 0);
    }
  }
}

}  // namespace

// Evaluates the forces of the whole tree (CoordIndex -1) or those for one coordinate, which is
// never given to the parallel workers. When ComputeParallelForces returns false, the subsystems
// compute their forces one by one instead. UsePredictedState is switched on for the pass and not
// restored here.
void TTreeInfo::TreeComputeForces(TRunData& run, int32_t N, int32_t CoordIndex) {
  run.State.UsePredictedState = true;
  // a tree of one subsystem (the usual one) makes no list
  if (ISubsTree.size() == 1) {
    const TForcesEntry e = ForcesEntry(run, ISubsTree.front());
    // The span refers to a local entry, so it is valid only during this call.
    return ComputeForcesOf(run, *this, {&e, 1}, N, CoordIndex);
  }
  // the tree's subsystems, looked up once for the pass (a few stay in the list itself)
  TInlineList<TForcesEntry, 8> entries;
  for (int32_t s : ISubsTree) entries.Add(ForcesEntry(run, s));
  ComputeForcesOf(run, *this, entries.Items(), N, CoordIndex);
}


void TTreeInfo::ComputeAccelerations(TRunData& run) {
  // The work is done once after each ClearForceArray. When the setting or the method rules it out,
  // the flag stays false, so a later call under other settings still computes.
  if (AccelerationsComputed || !run.Settings.Integration.AccAndReaction || run.State.IntegrationMethod == 9) return;
  for (int32_t s : ISubsTree)
    if (auto* S = run.State.SubsystemAsSim(s)) ComputeOutputAccelerations(run, *S, s);
  // The corrections run in a second loop, after the output accelerations of all the tree's
  // subsystems are known.
  for (int32_t s : ISubsTree)
    if (auto* S = run.State.SubsystemAsSim(s); S && S->fNumericEquations) S->CorrectSMatrix(run);
  AccelerationsComputed = true;
}


void TTreeInfo::ReInit(TRunData& run) {
  if (NSubsTree > 0) IntegrBegin = true;
  // the points-plane contacts and the task libraries' friction models start afresh
  for (int32_t s : ISubsTree)
    if (auto* S = run.State.SubsystemAsSim(s))
      for (int32_t i = 0; i < S->PointsPlaneList.Count(); ++i)
        if (auto* c = dynamic_cast<TSimContPlanePoint*>(S->PointsPlaneList[i])) c->SetInitialState();
  for (auto& f : ServiceFrictionForces()) f->SetInitialState();
  MakeForwardStages(run);
}

// Collects in one bit mask which optional stages the tree needs, so that they need not be looked
// for in every subsystem each time. The mask is a snapshot: after a change to DoParam, DoUser, the
// equations or the external libraries it is stale until this is called again, as ReInit does.
void TTreeInfo::MakeForwardStages(TRunData& run) {
  uint32_t stages = ExtLibraryList().GetCount() != 0 ? fsExtLibraries : 0u;
  for (int32_t isubs : ISubsTree) {
    const TCustomSimSubsystem* c = run.State.Subsystem(isubs);
    const TSimGeneralSubsystem* s = c ? c->AsGeneral() : nullptr;
    if (!s) continue;
    if (s->Equations().Library() || !s->AsSim()) stages |= fsLibraryEquations | fsParameters;
    if (s->ssAllProc.DoParam) stages |= fsParameters;
    if (s->ssAllProc.DoUser) stages |= fsUserEvents;
    // first-order entries within the filled mass matrix
    const int32_t order = std::min<int32_t>(s->fSizeCount, static_cast<int32_t>(s->ssMassMatrix.size()));
    // NAuxVar is capped by the rows really present: with 2 such variables but an empty
    // ssMassMatrix, order is 0 and the bit stays off.
    if (std::min(s->NAuxVar(), order) > 0) stages |= fsOwnRates;
  }
  ForwardStages = stages;
}

void TTreeInfo::ComputeAuxiliary(TRunData& run) {
  for (int32_t s : ISubsTree)
    if (auto* S = run.State.SubsystemAsSim(s))
      for (int32_t i = 0; i < S->CutJointList.Count(); ++i)
        if (auto* C = CutConstraintOf(S->CutJointList[i])) C->ComputeAuxiliary(run);
}


void TTreeInfo::CorrectAuxiliaryVelocities(TRunData& run) {
  for (int32_t s : ISubsTree)
    if (auto* S = run.State.SubsystemAsSim(s))
      for (int32_t i = 0; i < S->CutJointList.Count(); ++i)
        if (auto* C = CutConstraintOf(S->CutJointList[i])) C->CorrectAuxiliaryVelocities(run);
}

void TTreeInfo::AddCutGearing(TRunData& run) {
  for (int32_t s : ISubsTree) {
    auto* S = run.State.SubsystemAsSim(s);
    if (!S) continue;
    // The subsystem's gearing goes in before the start handlers run, and the loop reads the list's
    // count afterwards, so joints added to that list are visited too.
    S->AddCutGearing();
    for (int32_t i = 0; i < S->CutJointList.Count(); ++i)
      if (S->CutJointList[i]->fOnSimulationStarts) S->CutJointList[i]->fOnSimulationStarts(run);
  }
}

void TTreeInfo::RemoveCutGearing(TRunData& run) {
  for (int32_t s : ISubsTree)
    if (auto* S = run.State.SubsystemAsSim(s)) S->RemoveCutGearing();
}

void TTreeInfo::ClearCoordIndices(TRunData& run, int32_t v) {
  for (int32_t s : ISubsTree) {
    TSimGeneralSubsystem* S = run.State.GeneralSubsystem(s);
    if (!S || S->IndxG.empty()) continue;
    // Only the part in use is filled, and never beyond the array. The max below turns a negative
    // count into no fill at all.
    const int32_t n = std::min(CountAt(run.Trees.SubsSizeCounts, s), static_cast<int32_t>(S->IndxG.size()));
    std::fill_n(S->IndxG.begin(), std::max(n, 0), v);
  }
}

// One subsystem with fFictCount above zero is enough to answer yes for the tree.
bool TTreeInfo::QuaternPresented(const TRunData& run) const {
  for (int32_t s : ISubsTree)
    if (TSimGeneralSubsystem* S = run.State.GeneralSubsystem(s); S && S->fFictCount > 0) return true;
  return false;
}

// Closes an accepted step. The mass matrix flag is set before the subsystems' own SingleStepEnd,
// so they already see the value for the next step. With an interval of 1, AlphaCount goes from 0
// to 1, matches, and returns to 0, so the flag is on after every call. Subsystem 1 belongs to a
// single tree, which is why testing for it makes the library notice happen once.
void TTreeInfo::SingleStepEnd(TRunData& run) {
  // the mass matrix is formed again at every sub-step
  constexpr int32_t kMassMatrixInterval = 1;
  ++AlphaCount;
  SetMMCompute(run, AlphaCount == kMassMatrixInterval);
  if (fMMCompute) AlphaCount = 0;
  for (int32_t s : ISubsTree)
    if (TCustomSimSubsystem* C = run.State.Subsystem(s); TSimGeneralSubsystem* S = C ? C->AsGeneral() : nullptr)
      S->SingleStepEnd(run);
  // the task libraries' friction models accept their trial states
  for (auto& f : ServiceFrictionForces()) f->RefreshContactState();
  // the external libraries hear of the accepted step once, from the tree of their states
  if (std::find(ISubsTree.begin(), ISubsTree.end(), 1) != ISubsTree.end()) ExtLibraryList().StepConfirmed();
}

// ---------------------------------------------------------------- constraint blocks

int32_t TTreeInfo::LocalIndexOrMinus(int32_t isubs) const {
  // Local indices count from 1 in ISubsTree order: in a tree of 2, 5 and 7, subsystem 5 gives 2
  // and subsystem 3 gives -1. Arrays with one slot per subsystem, such as GMatr, are therefore
  // addressed with the index less 1.
  for (size_t k = 0; k < ISubsTree.size(); ++k)
    if (ISubsTree[k] == isubs) return static_cast<int32_t>(k + 1);
  return -1;
}

// Like LocalIndexOrMinus, but an unknown number also marks the run as failed and shows a message.
// It still returns -1 afterwards, so the caller must not use the result as an index unchecked.
int32_t TTreeInfo::ssTreeLocalIndex(TRunData& run, int32_t isubs) const {
  const int32_t l = LocalIndexOrMinus(isubs);
  if (l < 0) {
    // a bad subsystem number is an error of the step, not the end of the program
    run.State.SimStatus = 1000;
    ShowErrorByCode(1002, "ssTreeLocalIndex", 1);
  }
  return l;
}

// All internal equations of a subsystem share one block, and each external cut constraint gets its
// own. With three internal and two external constraints, one of the latter compliant, the
// predicted pass needs 1 + 1 = 2 blocks and the other pass 3. Any change to what BuildBlocks
// creates must be matched here.
int32_t TTreeInfo::SubsystemConstraintBlocks(TSimSubsystem& S, bool Predicted) {
  bool internal = S.fNUserConstr > 0 || (!Predicted && S.IntForceConstraintCount() > S.InternalGearingCount());
  for (int32_t i = 0; i < S.CutJointList.Count() && !internal; ++i) {
    auto* C = CutConstraintOf(S.CutJointList[i]);
    internal = C && !Skipped(C, Predicted) && !C->IsExternal();
  }
  int32_t c = internal ? 1 : 0;
  for (int32_t index : S.ExternalCutIndex) c += Skipped(CutAt(&S, index), Predicted) ? 0 : 1;
  return c;
}

int32_t TTreeInfo::NTreeConstraintBlocks(TRunData& run, bool Predicted) const {
  // counted per subsystem from what the blocks are built of, so the blocks
  // built never exceed the blocks allocated
  int32_t c = 0;
  for (int32_t s : ISubsTree)
    if (auto* S = run.State.SubsystemAsSim(s)) c += SubsystemConstraintBlocks(*S, Predicted);
  return c;
}


// Allocates for one kind of pass, so ComputeConstraints must follow with the same Predicted value.
// False means there is nothing to constrain, and Blocks is then empty.
bool TTreeInfo::GetMemConstraints(TRunData& run, bool Predicted) {
  const int32_t n = NTreeConstraintBlocks(run, Predicted);
  Blocks.clear();
  if (n == 0) return false;
  Blocks.resize(static_cast<size_t>(n));
  for (TConstraintBlock& b : Blocks) {
    b.Info = GijInfRec{};
    b.Info.IndSubs.assign(static_cast<size_t>(NSubsTree), 0);
    // One slot per subsystem of the tree. A slot left without a value means the block has no
    // derivatives with respect to that subsystem.
    b.GMatr.assign(static_cast<size_t>(NSubsTree), std::nullopt);
  }
  return true;
}


// Hands out the allocated blocks in turn and advances the caller's count. It refuses once they are
// used up, so filling can't run past the end of Blocks.
bool TTreeInfo::NextBlock(int32_t& count, TConstraintBlock*& block) {
  if (count >= static_cast<int32_t>(Blocks.size())) return false;
  block = &Blocks[static_cast<size_t>(count++)];
  return true;
}

// Evaluates every participating cut constraint first and only then builds the blocks, because the
// blocks take over the finished values and derivative rows. Returns how many blocks were filled,
// which is 0 if GetMemConstraints has not allocated any.
int32_t TTreeInfo::ComputeConstraints(TRunData& run, bool Predicted) {
  // the levels of this pass; the residual sums start again
  run.CutJoints.ConstraintLevels = std::clamp(ConstraintOrder, 1, 3);
  run.CutJoints.ConstraintError[0] = run.CutJoints.ConstraintError[1] = 0.0;
  for (int32_t s : ISubsTree) {
    auto* S = run.State.SubsystemAsSim(s);
    if (!S) continue;
    S->fConstraintCount = 0;
    for (int32_t i = 0; i < S->CutJointList.Count(); ++i) {
      auto* C = CutConstraintOf(S->CutJointList[i]);
      if (Skipped(C, Predicted)) continue;
      C->CalcConstraints(run, Predicted);
      // Only internal equations are summed, as BuildBlocks sizes the internal block from this
      // count. External ones are sized by their own NLocalEquations.
      if (!C->IsExternal()) S->fConstraintCount += C->NLocalEquations;
    }
  }
  int32_t count = 0;
  if (SSTreeI) BuildBlocks(SSTreeI.get(), Predicted, count);
  return count;
}


// Fills blocks depth first: the node's internal block, then everything below its children, then
// the node's external blocks. The shared count carries the next free block through the recursion.
void TTreeInfo::BuildBlocks(TSubsTree* node, bool Predicted, int32_t& count) {
  TSimSubsystem* S = node->CurrSS ? node->CurrSS->AsSim() : nullptr;
  if (!S) return;
  const int32_t levels = std::clamp(ConstraintOrder, 1, 3);
  // the local indices other than the block's own, in increasing order
  auto others = [this](std::vector<int32_t>& list, std::initializer_list<int32_t> own) {
    // The block's own indices come first, without repeats and without -1, and the rest follow in
    // increasing order. With four subsystems, own indices 3 and 1 give 3, 1, 2, 4.
    list.clear();
    for (int32_t l : own)
      if (l >= 1 && std::find(list.begin(), list.end(), l) == list.end()) list.push_back(l);
    for (int32_t l = 1; l <= NSubsTree; ++l)
      if (std::find(list.begin(), list.end(), l) == list.end()) list.push_back(l);
  };
  // the internal block
  int32_t n = S->fConstraintCount + S->fNUserConstr;
  // The force constraints not covered by gearing count only outside the predicted pass, the same
  // condition as in SubsystemConstraintBlocks.
  if (!Predicted) n += S->IntForceConstraintCount() - S->InternalGearingCount();
  TConstraintBlock* block = nullptr;
  if (n > 0 && NextBlock(count, block)) {
    const int32_t l = LocalIndexOrMinus(S->fssindex);
    for (int32_t o = 0; o < levels; ++o) block->CVect[static_cast<size_t>(o)].assign(static_cast<size_t>(n), 0.0);
    std::vector<std::vector<double>*>* rows = nullptr;
    if (l >= 1) rows = &block->GMatr[static_cast<size_t>(l - 1)].emplace(static_cast<size_t>(n), nullptr);
    int32_t m = 0;
    for (int32_t index : S->InternalCutIndex) {
      TSimCutConstraint* C = CutAt(S, index);
      if (Skipped(C, Predicted)) continue;
      for (int32_t i = 1; i <= C->NLocalEquations && m < n; ++i) {
        // The constraint's arrays begin with its auxiliary rows, which are stepped over: with
        // NAuxiliary 2, the first equation is row 2.
        const size_t row = static_cast<size_t>(C->NAuxiliary + i - 1);
        // Only the address of the derivative row is stored, while the constraint values below are
        // copied. The block is thus usable only while the constraint keeps its LocalDeriv1 rows in
        // place.
        if (rows && row < C->LocalDeriv1.size()) (*rows)[static_cast<size_t>(m)] = &C->LocalDeriv1[row];
        for (int32_t o = 0; o < levels; ++o) {
          const auto& values = C->LocalConstraints[static_cast<size_t>(o)];
          if (row < values.size()) block->CVect[static_cast<size_t>(o)][static_cast<size_t>(m)] = values[row];
        }
        ++m;
      }
    }
    GijInfRec& info = block->Info;
    info.lisubs1 = l;
    info.lisubs2 = 0;
    // ncons counts the rows filled from cut constraints and nmaxcons the rows allocated. Two
    // joints with 5 and 1 equations and 2 user constraints give 6 and 8; the last two rows keep
    // zero values and null row pointers.
    info.ncons = m;
    info.nmaxcons = n;
    info.idepend = 0;
    info.index.assign(static_cast<size_t>(m), IndRec{});
    info.frcindx.resize(static_cast<size_t>(m));
    std::iota(info.frcindx.begin(), info.frcindx.end(), 1);
    others(info.IndSubs, {l});
  }
  for (int32_t i = 0; i < node->SSConn.Count(); ++i) BuildBlocks(node->SSConn[i], Predicted, count);
  // one block for every external cut constraint
  for (int32_t index : S->ExternalCutIndex) {
    TSimCutConstraint* C = CutAt(S, index);
    // The skip test comes first, so a constraint that is left out uses up no block.
    if (Skipped(C, Predicted) || !NextBlock(count, block)) continue;
    const int32_t r = C->NLocalEquations;
    const int32_t l1 = LocalIndexOrMinus(C->isubs1), l2 = LocalIndexOrMinus(C->isubs2);
    for (int32_t o = 0; o < levels; ++o) block->CVect[static_cast<size_t>(o)].assign(static_cast<size_t>(r), 0.0);
    std::vector<std::vector<double>*>* rows1 = nullptr;
    std::vector<std::vector<double>*>* rows2 = nullptr;
    if (l1 >= 1) rows1 = &block->GMatr[static_cast<size_t>(l1 - 1)].emplace(static_cast<size_t>(r), nullptr);
    if (C->HasDeriv2() && l2 >= 1) {
      auto& slot = block->GMatr[static_cast<size_t>(l2 - 1)];
      // When both sides lie in the same subsystem, the slot already holds the first side's list.
      // It is reused, since another emplace would discard that list.
      rows2 = slot ? &*slot : &slot.emplace(static_cast<size_t>(r), nullptr);
    }
    for (int32_t i = 1; i <= r; ++i) {
      const size_t row = static_cast<size_t>(C->NAuxiliary + i - 1);
      if (rows1 && row < C->LocalDeriv1.size()) (*rows1)[static_cast<size_t>(i - 1)] = &C->LocalDeriv1[row];
      if (rows2 && row < C->LocalDeriv2.size()) (*rows2)[static_cast<size_t>(i - 1)] = &C->LocalDeriv2[row];
      for (int32_t o = 0; o < levels; ++o) {
        const auto& values = C->LocalConstraints[static_cast<size_t>(o)];
        if (row < values.size()) block->CVect[static_cast<size_t>(o)][static_cast<size_t>(i - 1)] = values[row];
      }
    }
    GijInfRec& info = block->Info;
    info.lisubs1 = l1;
    info.lisubs2 = l2;
    info.ncons = info.nmaxcons = r;
    info.idepend = 0;
    info.index.assign(static_cast<size_t>(r), IndRec{});
    info.frcindx.resize(static_cast<size_t>(r));
    std::iota(info.frcindx.begin(), info.frcindx.end(), 1);
    if (C->isubs2 != C->isubs1)
      others(info.IndSubs, {l1, l2});
    else
      others(info.IndSubs, {l1});
  }
}

// Empties the blocks after use. Without Release the blocks themselves stay, each with its slots
// for the subsystems.
void TTreeInfo::FreeMemConstraints(bool Release, bool) {
  for (TConstraintBlock& b : Blocks) {
    // the rows belong to the cut constraints; only the row lists go
    for (auto& g : b.GMatr) g.reset();
    for (auto& v : b.CVect) v.clear();
    b.FillRows.clear();
    b.Info.index.clear();
    b.Info.frcindx.clear();
    b.Info.ncons = 0;
  }
  if (Release) Blocks.clear();
}

// ---------------------------------------------------------------- forming

std::vector<std::unique_ptr<TTreeInfo>> FormSubsystemTrees(TRunData& run) {
  // Subsystems are numbered from 1 to n, so the tables below have n + 1 entries and leave entry 0
  // unused.
  const int32_t n = run.State.SubsystemCount();
  // subsystems joined by cut constraints across their borders
  std::vector<std::set<int32_t>> links(static_cast<size_t>(n + 1));
  for (int32_t s = 1; s <= n; ++s) {
    TSimGeneralSubsystem* S = run.State.GeneralSubsystem(s);
    if (!S) continue;
    for (int32_t i = 0; i < S->CutJointList.Count(); ++i) {
      TSimAppliedForce* C = S->CutJointList[i];
      // Links every pair among the two connected subsystems and the owner of the list, in both
      // directions. A joint between 2 and 4 kept in subsystem 1 links 2-4, 1-2 and 1-4. Numbers
      // outside 1 to n are ignored.
      for (int32_t a : {C->isubs1, C->isubs2, s})
        for (int32_t b : {C->isubs1, C->isubs2, s})
          if (a != b && a >= 1 && a <= n && b >= 1 && b <= n) links[static_cast<size_t>(a)].insert(b);
    }
  }
  std::vector<std::unique_ptr<TTreeInfo>> trees;
  std::vector<bool> done(static_cast<size_t>(n + 1), false);
  for (int32_t root = 1; root <= n; ++root) {
    if (done[static_cast<size_t>(root)] || !run.State.GeneralSubsystem(root)) continue;
    auto tree = std::make_unique<TTreeInfo>();
    tree->SSTreeI = std::make_unique<TSubsTree>();
    // breadth first from the lowest subsystem: each one hangs below the first that reaches it
    std::vector<std::pair<int32_t, TSubsTree*>> queue{{root, tree->SSTreeI.get()}};
    done[static_cast<size_t>(root)] = true;
    for (size_t at = 0; at < queue.size(); ++at) {
      // The pair is copied, not referenced, because adding to the queue below may move its
      // elements.
      auto [s, node] = queue[at];
      TSimGeneralSubsystem* S = run.State.GeneralSubsystem(s);
      node->CurrSS = S;
      tree->ISubsTree.push_back(s);
      if (S) {
        tree->ANExtern += static_cast<int32_t>(S->ExternalCutIndex.size());
        // ANExtern counts external constraints, whereas ANIntern counts subsystems that have
        // internal ones, however many equations those hold.
        if (S->fConstraintCount + S->fNUserConstr > 0) ++tree->ANIntern;
      }
      for (int32_t t : links[static_cast<size_t>(s)]) {
        if (done[static_cast<size_t>(t)] || !run.State.GeneralSubsystem(t)) continue;
        // Marked when queued, not when visited; otherwise a subsystem linked to two earlier ones
        // could be queued twice and appear twice in the tree.
        done[static_cast<size_t>(t)] = true;
        auto child = std::make_unique<TSubsTree>();
        // The plain pointer is taken before ownership moves to the parent's list. The node itself
        // stays where it is, so the queue can go on using it.
        TSubsTree* c = child.get();
        node->SSConn.Add(std::move(child));
        queue.emplace_back(t, c);
      }
    }
    // Local indices and coordinate shifts follow the subsystem numbers, not the order of the
    // search. With links 1-4 and 4-2 the search visits 1, 4, 2, but the list becomes 1, 2, 4 and
    // subsystem 4 gets local index 3.
    std::sort(tree->ISubsTree.begin(), tree->ISubsTree.end());
    tree->NSubsTree = static_cast<int32_t>(tree->ISubsTree.size());
    // The starting point for the shifts that NewSizes adds up, so each tree counts its coordinates
    // from 0.
    if (TSimGeneralSubsystem* first = run.State.GeneralSubsystem(tree->ISubsTree.front())) first->SizeShift = 0;
    trees.push_back(std::move(tree));
  }
  return trees;
}

}  // namespace qw

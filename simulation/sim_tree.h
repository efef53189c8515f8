#pragma once
// Trees of run-time subsystems: subsystems coupled across their borders are
// integrated together, with one global size, the coordinates of each
// subsystem at its SizeShift, and the constraint blocks of the cut
// constraints inside and between them.
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/oo_list.h"
#include "simulation/run/run_data_fwd.h"
#include "simulation/run/tree_tables.h"

namespace qw {

class TSimGeneralSubsystem;
class TSimSubsystem;
class TSimCutConstraint;

// one node of the connection hierarchy: a subsystem and those below it
class TSubsTree {
 public:
  TSimGeneralSubsystem* CurrSS = nullptr;  // not owned
  TOOList<TSubsTree> SSConn;
};

struct IndRec {
  int32_t Isubs = 0;
  int32_t ivar = 0;
};

struct GijInfRec {
  int32_t lisubs1 = 0;
  int32_t lisubs2 = 0;  // 0 inside one subsystem, -1 when the second is not in the tree
  int32_t ncons = 0;
  int32_t nmaxcons = 0;
  int32_t idepend = 0;
  std::vector<int32_t> IndSubs;
  std::vector<IndRec> index;
  std::vector<int32_t> frcindx;
};

// one constraint block: the Jacobian rows per local subsystem (borrowed from
// the cut constraints, absent where the block does not involve it) and the
// constraint values per level
struct TConstraintBlock {
  std::vector<std::optional<std::vector<std::vector<double>*>>> GMatr;  // local subsystem l at l - 1
  std::array<std::vector<double>, 3> CVect;
  GijInfRec Info;
  // rows the coupling elimination creates where a block had none (fill-in)
  std::deque<std::vector<double>> FillRows;
};

// the stages of a forward pass that have work in a tree, a mask made once at
// the run's opening and again at each start of a run: a stage left out is
// skipped without a lookup; where no library's equations take part the
// numeric equations are called directly. A tree whose mask was never made
// runs every stage through the subsystems' equations
enum TForwardStages : uint32_t {
  fsParameters = 1u << 0,        // a parameter procedure, or a library's equations
  fsUserEvents = 1u << 1,        // a user procedure (events 190 and 191)
  fsExtLibraries = 1u << 2,      // external libraries in the list
  fsOwnRates = 1u << 3,          // first-order entries (own states' rates, unit diagonal)
  fsLibraryEquations = 1u << 4,  // a subsystem on a task library's equations, or one without bodies
  fsAllStages = ~0u
};

class TTreeInfo {
 public:
  TTreeInfo();
  ~TTreeInfo();
  TTreeInfo(const TTreeInfo&) = delete;
  TTreeInfo& operator=(const TTreeInfo&) = delete;

  int32_t fMethod = 0;
  bool fMMCompute = false;
  int32_t AlphaCount = 0;
  double fTime = 0.0;
  bool IntegrBegin = true;
  int32_t NSubsTree = 0;
  std::vector<int32_t> ISubsTree;  // subsystem numbers, local index l at l - 1
  int32_t ANExtern = 0, ANIntern = 0;
  std::unique_ptr<TSubsTree> SSTreeI;
  int32_t GSize = 0;
  std::vector<std::vector<double>> GMassMatrix;  // empty when GSize is 5001 or more
  std::array<std::vector<double>, 3> GBVect;
  std::vector<int32_t> GMassHor, GMassHorRight, GMassVert;
  bool PParkOnly = false;
  bool AccelerationsComputed = false;
  int32_t ConstraintOrder = 1;
  std::vector<TConstraintBlock> Blocks;  // block k at k - 1, as many as allocated
  // the integrators' step state: the step by order (order k at k - 1; order 1
  // also the current step), the local time, the step counters and flags
  std::array<double, 14> h_{};
  double t_loc = 0.0;
  bool ord_indx = false, step_incr = false, bdf_init = false;
  int32_t StepsCount = 0;
  int32_t ErrorStepCount = 0;
  // Park's: the smallest step at which the corrector was seen not to contract
  // on forces taken explicitly: later steps are not doubled up to it again (a
  // stiff mode that has decayed does not show in the corrections, and would
  // grow again at that step); the start-up forgets it
  double ExplicitStepLimit = HUGE_VAL;
  // the right-hand side by the null-space method (else the direct method)
  bool NullSpaceMeth = true;
  // the stages of a forward pass with work in the tree (TForwardStages)
  uint32_t ForwardStages = fsAllStages;

  // the mask of the stages with work from the tree's subsystems as they stand
  // (at the run's opening, and at each start of a run with ReInit)
  void MakeForwardStages(TRunData& run);
  int32_t Subsystem(int32_t local) const { return ISubsTree.at(static_cast<size_t>(local - 1)); }
  // sizes and storage for the present subsystem sizes (of the subsystems of run)
  void NewSizes(TRunData& run);
  void Init(TRunData& run);
  void TreeFreeMem();
  void ClearForceArray(TRunData& run);
  // forces of every subsystem of the tree (CoordIndex -1: all)
  void TreeComputeForces(TRunData& run, int32_t N, int32_t CoordIndex);
  void SingleStepEnd(TRunData& run);
  // accelerations and reactions for output, once per force evaluation
  void ComputeAccelerations(TRunData& run);
  // before a run
  void ReInit(TRunData& run);
  void ComputeAuxiliary(TRunData& run);
  void CorrectAuxiliaryVelocities(TRunData& run);
  void AddCutGearing(TRunData& run);
  void RemoveCutGearing(TRunData& run);
  // entries 1..SubsSizeCounts of every subsystem's IndxG := v
  void ClearCoordIndices(TRunData& run, int32_t v);
  bool QuaternPresented(const TRunData& run) const;
  // the local index of subsystem isubs; -1 with an error when it is not in the tree
  int32_t ssTreeLocalIndex(TRunData& run, int32_t isubs) const;
  int32_t NTreeConstraintBlocks(TRunData& run, bool Predicted) const;
  // the blocks of one subsystem of the tree (its own constraints in one, one per external cut joint)
  static int32_t SubsystemConstraintBlocks(TSimSubsystem& S, bool Predicted);
  bool GetMemConstraints(TRunData& run, bool Predicted);
  // computes the constraints and builds the blocks; the number built
  int32_t ComputeConstraints(TRunData& run, bool Predicted);
  void FreeMemConstraints(bool Release, bool Predicted);
  int32_t FullSize(const TRunData& run) const;
  int32_t MaxSizeSS(const TRunData& run) const;
  bool SimmetricMassMatrix(TRunData& run) const;
  bool GetMMCompute() const { return fMMCompute; }
  void SetMMCompute(TRunData& run, bool v);
  void SetMethod(int32_t v) { fMethod = v; }
  void SetTime(TRunData& run, double t);

 private:
  int32_t LocalIndexOrMinus(int32_t isubs) const;
  void BuildBlocks(TSubsTree* node, bool Predicted, int32_t& count);
  bool NextBlock(int32_t& count, TConstraintBlock*& block);
};

// the trees of the open subsystems: those coupled by cut constraints across
// their borders go into one tree, in increasing subsystem order; SizeShift
// of each tree's first subsystem is 0
std::vector<std::unique_ptr<TTreeInfo>> FormSubsystemTrees(TRunData& run);

}  // namespace qw

#pragma once
// The forward dynamics of one tree of coupled subsystems at the predicted
// state, in the order of its stages: kinematics (positions, velocities, joint
// columns), forces (applied and inertia loads, the user's events, the own
// states' rates), mass matrices with the right-hand sides of the equations of
// motion, the constraint blocks, and the accelerations (the integrator's solve
// of the step system). Every right-hand side of the integrators goes through
// ForwardDynamics; a timer per stage runs only while the stage profile is on.
//
// The right-hand side b that a subsystem leaves in slot 2 of its ssBVect
// satisfies M a + b = 0: a task library's equation procedure writes it so;
// the numeric equations give the generalized forces Q (M a = Q), which the
// evaluation turns into b = -Q.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>

#include "linear/profile_solvers.h"
#include "simulation/run/run_data_fwd.h"
#include "simulation/run/stage_profile.h"

namespace qw {

class TTreeInfo;
class TSimSubsystem;

// adds the time from its making to its end to one stage of a run's profile
// (TStageProfile: simulation/run/stage_profile.h), only while the profile is on
class TStageTimer {
 public:
  TStageTimer(const TStageProfile& profile, double& stage)
      : fStage(profile.On ? &stage : nullptr), fStart(fStage ? Clock() : 0.0) {}
  ~TStageTimer() {
    if (fStage) *fStage += Clock() - fStart;
  }
  TStageTimer(const TStageTimer&) = delete;
  TStageTimer& operator=(const TStageTimer&) = delete;

 private:
  static double Clock();
  double* fStage;
  double fStart;
};

// what the step reads and writes of the run-time object
struct TStepObject {
  // the last factor of the step matrix stays in use (the matrix is not assembled)
  bool KeepDecomposition = false;
  // the value KeepDecomposition takes after a solve (icf keep_decomposition)
  bool CanKeepDecomposition = false;
  // the exact Jacobian of the run-time object replaces the force elements' blocks
  bool UseExactJM = false;
  // compliant joints: the joint matrices are not formed before an implicit solve
  bool fGlobalCompliant = false;
  int32_t DecompositionCount = 0;
  int32_t KeepDecompositionCount = 0;
  // set: the run's run-time object is called directly (its step start, its
  // exact Jacobian or its elements' Jacobian blocks) and StartNewStep,
  // AddExactJM and AddToJacobian are not read; else empty hooks do nothing
  bool RunOwnStages = false;
  std::function<void()> StartNewStep;
  std::function<void(TSimSubsystem& subsystem)> ComputeFirst;
  std::function<void(TRowMatrix& global)> AddExactJM;
  std::function<void(TTreeInfo& tree)> AddToJacobian;
};

// the solve of the step system once the constraint blocks stand (constrained:
// the tree has blocks and they were computed; SimStatus tells whether that
// pass failed); it reads the tree's mass matrices, right-hand sides and blocks
// and leaves its increments in the subsystems' dx. It refers to the caller's
// callable for the length of the forward pass (nothing is copied or allocated
// on an evaluation); made empty by {}. A parameter type only: made in place
// from the callable in the call and passed on by reference, never copied,
// moved, assigned or kept (a kept one could outlive the callable)
class TAccelerationSolve {
 public:
  TAccelerationSolve() = default;
  TAccelerationSolve(const TAccelerationSolve&) = delete;
  TAccelerationSolve& operator=(const TAccelerationSolve&) = delete;
  TAccelerationSolve& operator=(TAccelerationSolve&&) = delete;
  static void* operator new(std::size_t) = delete;
  static void* operator new[](std::size_t) = delete;
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, TAccelerationSolve> &&
             std::is_invocable_v<std::remove_reference_t<F>&, TTreeInfo&, bool>)
  TAccelerationSolve(F&& f)  // NOLINT(google-explicit-constructor): a lambda is handed as it is
      : fObject(const_cast<void*>(static_cast<const void*>(&f))),
        fCall([](void* object, TTreeInfo& tree, bool constrained) {
          (*static_cast<std::remove_reference_t<F>*>(object))(tree, constrained);
        }) {}
  explicit operator bool() const { return fCall != nullptr; }
  void operator()(TTreeInfo& tree, bool constrained) const { fCall(fObject, tree, constrained); }

 private:
  void* fObject = nullptr;
  void (*fCall)(void*, TTreeInfo&, bool) = nullptr;
};

// the stages in their order; a pass may end after any of them
enum class TForwardStage { Kinematics, Forces, MassMatrix, Equations, Constraints, Accelerations };

// the forward pass: the force arrays cleared, the equations of motion, then
// (while SimStatus is 0) the constraint blocks at the predicted state when the
// tree has any, and the solve; the blocks are freed afterwards. Ended after
// Forces the subsystems hold their generalized forces Q; after MassMatrix
// also their mass matrices; after Equations b = -Q (less the coordinate forces).
// articulatedLoads: the pass of the articulated-body recursion: the bodies'
// loads are left for it (no composite bodies), no mass matrix and no
// equations are formed, and the solve follows the forces
void ForwardDynamics(TRunData& run, TTreeInfo& tree, TStepObject& main, const TAccelerationSolve& accelerations,
                     TForwardStage last = TForwardStage::Accelerations, bool articulatedLoads = false);

// the stages before the solve: kinematics, forces, mass matrices (when the
// tree recomputes them, into every subsystem's ssMassMatrix) and b into slot 2
// of every ssBVect; always at the predicted state (UsePredictedState is set);
// the caller clears the force arrays first; SimStatus tells a failed procedure
void EvaluateEquationsOfMotion(TRunData& run, TTreeInfo& tree, TStepObject& main,
                               TForwardStage last = TForwardStage::Equations);
// the constraint blocks of the tree at the current (Flag false) or predicted
// state; count := the number of blocks built (0 without constraints), also returned
int32_t ComputeGroupConstraints(TRunData& run, int32_t& count, TTreeInfo& tree, bool Flag, bool Allocate);
void FreeGroupConstraints(TTreeInfo& tree);
// the user procedure of every subsystem with an event code; the last result
// (-1 asks to stop: text 1139 and SimStatus 1000)
int32_t CallUserForAllSubsystems(TRunData& run, TTreeInfo& tree, int32_t event);

}  // namespace qw

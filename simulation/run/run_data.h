#pragma once
// One run's data: every value a run changes, apart from the model it reads,
// and the settings the run was opened with. A run data object holds the
// run's settings, the run state, the run values, the step solvers' values,
// Park's values, the force laws' context, the trees and the per-subsystem
// counts, the cut joints' and the contacts' run values, and the run-time
// object with its subsystems. The process has one run data of its own for
// the run the program's windows compute.
#include <functional>
#include <memory>

#include "linear/step_values.h"
#include "simulation/forces/law_context.h"
#include "simulation/main_object.h"
#include "simulation/run/contact_run_flags.h"
#include "simulation/run/cut_joint_run.h"
#include "simulation/run/linear_matrices.h"
#include "simulation/run/park_values.h"
#include "simulation/run/run_data_fwd.h"
#include "simulation/run/run_scratch.h"
#include "simulation/run/run_values.h"
#include "simulation/run/stage_profile.h"
#include "simulation/run/tree_tables.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"

namespace qw {

// the methods of a right-hand side (integration/right_hand_side.h)
enum class TRightHandSideMethod;

// what a stepper of the integrators keeps for its run (the element-by-element
// method's solver, integration/ebe/ebe_solver.cpp; the workers of the parallel
// forces, simulation/ebe/ebe_workers.cpp): freed with the run
struct TStepperState {
  virtual ~TStepperState() = default;
};

struct TRunData {
  TRunData();
  // the steppers' states go, then the run-time object frees what is open
  ~TRunData();
  TRunData(const TRunData&) = delete;
  TRunData& operator=(const TRunData&) = delete;

  // the settings the run was opened with (run_settings.h): before the
  // run-time object, which reads them
  TRunSettings Settings;
  TRunState State;
  TRunValues Values;
  TStepValues Step;
  TParkValues Park;
  TLawContext Laws;
  TTreeTables Trees;
  TCutJointRun CutJoints;
  TContactRunFlags Contacts;
  // the run-time object: the opened model's subsystems, bodies and elements
  TMainObject Main;
  // the step buffers of the run's integrators
  TRunScratch Scratch;
  // the matrices of the run's last linear analysis
  TLinearMatrices LinearMatrices;
  // the seconds of the stages of the run's right-hand sides (a benchmark turns it on)
  TStageProfile StageProfile;
  // the right-hand side of a tree of this run at the step coefficient H by
  // a method: empty, the run's equations (EvaluateRightHandSide); a test
  // sets its own to watch or replace the evaluations of its run
  std::function<void(TRunData& run, TTreeInfo& tree, double H, TRightHandSideMethod method)> RightHandSide;
  // the workers of the run's parallel forces, made at its first parallel
  // evaluation; null before it and after the run's end
  std::unique_ptr<TStepperState> ParallelForces;
  // the run's element-by-element solver, made at its first step; null before
  // it and after the run's end (last: it goes before the values it reads)
  std::unique_ptr<TStepperState> EbeSolver;
};

// OwnRunData(), RunOfThread() and TRunEntry: simulation/run/run_data_fwd.h

}  // namespace qw

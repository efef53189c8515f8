#pragma once
// One run's data: every value a run changes, apart from the model it reads.
// A run data object holds the run state, the run values, the step solvers'
// values, Park's values, the force laws' context, the trees and the
// per-subsystem counts, the cut joints' and the contacts' run values, and the
// run-time object with its subsystems. Binding one makes every stage compute
// that run; the process has its own data for the run that no object binds
// (the program's windows and most tests).
#include "integration/park_step.h"
#include "integration/run_values.h"
#include "linear/step_values.h"
#include "simulation/contacts/contact_base.h"
#include "simulation/forces/law_context.h"
#include "simulation/main_object.h"
#include "simulation/run_state.h"
#include "simulation/sim_cut_joint.h"
#include "simulation/sim_tree.h"

namespace qw {

struct TRunData {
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
};

// makes data the run being computed (null: the process's own); returns the previous binding
TRunData* BindRunData(TRunData* data);
// the run data bound now, null while the process's own is
TRunData* BoundRunData();

// binds a run data for the life of the scope and binds the previous one back
class TRunDataScope {
 public:
  explicit TRunDataScope(TRunData* data) : fPrevious(BindRunData(data)) {}
  ~TRunDataScope() { BindRunData(fPrevious); }
  TRunDataScope(const TRunDataScope&) = delete;
  TRunDataScope& operator=(const TRunDataScope&) = delete;

 private:
  TRunData* fPrevious;
};

}  // namespace qw

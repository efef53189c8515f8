#pragma once
// The contacts' run values besides the shared run state.

namespace qw {

// run values the contacts read besides the shared run state; the run-time
// object sets them for a run (its run data's Contacts)
struct TContactRunFlags {
  bool KeepDecomposition = false;  // the main object keeps its decomposition: no new blocks
  bool DoParallelForce = false;    // element-wise force mode: the bodies receive nothing
  bool BlockJacobian = false;      // control key block_jacobian: no cross blocks
  // the linear analysis evaluates the model: each contact acts as its
  // steady-state marks say (switched on, sticking)
  bool SteadyState = false;
};

}  // namespace qw

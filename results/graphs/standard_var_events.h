#pragma once
// The standard handlers of a window variable: its data object is an output
// variable descriptor, and the variable answers through it (name, comment,
// drop targets, result files, the current point of a run, its block).
#include "results/graphs/custom_variable.h"

namespace qw {

class TVariableInfo;

// the descriptor a window variable's data object holds (a descriptor read
// from a block comes wrapped in its element data); null when there is none
TVariableInfo* VariableDescriptor(TObject* Data);

// Sets every event of Variable to the standard handler. A handler whose
// variable has no descriptor does nothing or answers empty, 0, false, or
// the graph window as the only drop target.
void SetStandardVarEvents(TCustomVariable& Variable);

}  // namespace qw

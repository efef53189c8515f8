#pragma once
// The road of a run's points to the graph windows of a simulation: the
// standard events of a window variable whose data is an output variable
// descriptor, the list of open simulation graph windows, and the run
// driver's hook after every output interval that asks each of them for its
// new points.
#include <vector>

namespace qw {

class TCustomVariable;
class TQWFilterGraphs;
class TVariableInfo;
class TObject;

// the descriptor a window variable's data object holds; null when none
TVariableInfo* VariableDescriptor(TObject* Data);

// the events of a variable answered from its descriptor: name, comment,
// drop targets, file mode and stored values, the copy of the descriptor,
// its block in the window file, and the current point of a run (the model
// time and the descriptor's value)
void SetStandardVarEvents(TCustomVariable& Variable);

// the open graph windows of the simulation, in the order opened (not owned)
std::vector<TQWFilterGraphs*>& GraphWindows();
// a new graph window of the simulation: in the list until it is destroyed,
// its read variables with the standard events
TQWFilterGraphs* NewGraphWindow();

// the run driver asks every open graph window for its new points after the
// initial state and after every output interval (the run's "store step
// results"); installed by the program's start-up
void InstallGraphWindowRun();

}  // namespace qw

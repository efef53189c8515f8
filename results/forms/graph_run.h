#pragma once
// The road of a run's points to the graph windows of a simulation: the list
// of open simulation graph windows and the run driver's hook after every
// output interval that asks each of them for its new points. The variables'
// events are the standard ones of results/graphs/standard_var_events.h.
#include <string>
#include <vector>

namespace qw {

class TQWFilterGraphs;
class TVariableList;

// the open graph windows of the simulation, in the order opened (not owned)
std::vector<TQWFilterGraphs*>& GraphWindows();
// a new graph window of the simulation: in the list until it is destroyed,
// its read variables with the standard events
TQWFilterGraphs* NewGraphWindow();
// makes a window of a derived class one of the simulation's graph windows
// (what NewGraphWindow does to the window it makes)
void SetUpGraphWindow(TQWFilterGraphs* w);

// empties the curves of every open graph window (ClearVars): the run driver
// calls it with false when a run is stopped, and when a run starts with its
// windows to be cleared; true empties the static curves as well
void ClearGraphWindowVars(bool StaticIncluded);
// a fresh run's start: the run's curves of every open graph window are
// emptied (the windows keep their variables); each field is drawn anew with
// the run's first points, not now
void StartGraphWindowsRun();

// what a run records: the variables the open graph windows take from the
// run (not those showing stored files), each once, in window and row order,
// become List's variables, with FileName as the name of its result files
// (".tgr", ".sgr" beside it); an empty FileName leaves List empty
void RecordGraphWindowVariables(TVariableList& List, const std::string& FileName);

// the run driver asks every open graph window for its new points after the
// initial state and after every output interval (the run's "store step
// results"); installed by the program's start-up
void InstallGraphWindowRun();

}  // namespace qw

#pragma once
// The program-wide state of the run-time layer: what it sets up before the
// first window and releases at the end of the program, in a fixed order.
// One process simulates one object at a time, so all of it exists once.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/oo_list.h"

namespace qw {

class TQWCustomObject;

// which part of the program is active: 1 input, 2 simulation
extern uint8_t ProgramMode;
// while set, subsystems look for no task library and run on numeric equations
// (a switch of how objects open: the tests, the benchmarks and the CAD runs set it)
extern bool NumericEquationsOnly;
// the run driver rewrites and closes the result files while it is set
extern bool ResultFilesWanted;
// the models of the subsystems of the opened object
extern TOOList<TQWCustomObject> SubsystemModelList;
// the control panel file chosen in the menu
extern std::string SelectedControlPanelFile;
// the parameter value of the parameter sweep of the linear analysis
extern double LinearParameterValue;
// the flag of the external-library settings form
extern bool ExtLibrarySettingsFormFlag;

// ---- a controlling cluster client ----
using TWindowHandle = intptr_t;
extern TWindowHandle ClusterClientWindow;  // 0 when none
extern std::string ClusterSessionName;
extern bool ClusterSessionReporting;
// the first window whose class name (at most 100 characters) is
// "TCClientForm" in any letter case; 0 when none
TWindowHandle FindClusterClient(const std::vector<std::pair<TWindowHandle, std::string>>& topLevelWindows);
// the top-level windows of the desktop with their class names: a Linux
// desktop has none of that class, so the list is empty
std::vector<std::pair<TWindowHandle, std::string>> DesktopTopLevelWindows();

// the number of processors the system reports (at least 1)
int32_t SystemProcessorCount();

// The run-time layer's start-up, in order: the simulation mode (ProgramMode
// 2, so the options are saved at the end), the result-file switch, the
// subsystem model list, the run settings (fixed step, solver settings, the
// worker threads for processors), the simulator options made with the main
// key and read, the control panel file and the sweep value, the cluster
// client, the flag of the external-library form. processors < 1: the
// system's count. A second call does nothing until FinishRunTimeLayer.
void StartRunTimeLayer(int32_t processors = 0);
// The closing step: the trees, the subsystem models and the friction
// objects freed, the table of run-time subsystems released; the options
// saved when the program ran in its simulation mode, then freed.
void FinishRunTimeLayer();
bool RunTimeLayerStarted();

}  // namespace qw

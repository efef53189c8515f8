/*
 * Holds the single copy of the run-time layer's shared switches and cluster-client state, with the
 * small system queries beside them.
 */
#include "simulation/sim_startup.h"

#include <thread>

#include "foundation/text_utils.h"
#include "model/custom_object.h"

namespace qw {

uint8_t ProgramMode = 1;
bool NumericEquationsOnly = false;
bool ResultFilesWanted = true;
TOOList<TQWCustomObject> SubsystemModelList;
std::string SelectedControlPanelFile;
double LinearParameterValue = 0.0;
bool ExtLibrarySettingsFormFlag = false;
TWindowHandle ClusterClientWindow = 0;
std::string ClusterSessionName;
bool ClusterSessionReporting = false;

TWindowHandle FindClusterClient(const std::vector<std::pair<TWindowHandle, std::string>>& topLevelWindows) {
  // The first match in list order wins; a name longer than the 12 letters sought never matches,
  // cut or not.
  for (const auto& [handle, className] : topLevelWindows)
    if (SameText(className.substr(0, 100), "TCClientForm")) return handle;
  return 0;
}

std::vector<std::pair<TWindowHandle, std::string>> DesktopTopLevelWindows() { return {}; }

int32_t SystemProcessorCount() {
  const unsigned n = std::thread::hardware_concurrency();
  // The standard library may report 0 when the count is unknown, so 0 becomes 1 while 8 stays 8.
  return n == 0 ? 1 : static_cast<int32_t>(n);
}

// StartRunTimeLayer, FinishRunTimeLayer, RunTimeLayerStarted and ResetRunState:
// run_time_layer.cpp (they reach the whole run-time layer)

}  // namespace qw

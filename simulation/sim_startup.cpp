#include "simulation/sim_startup.h"

#include <thread>

#include "foundation/text_utils.h"
#include "model/custom_object.h"
#include "simulation/ext_library.h"
#include "simulation/forces/friction.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/services.h"
#include "simulation/sim_options.h"
#include "simulation/sim_tree.h"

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

namespace {
bool gStarted = false;
}

TWindowHandle FindClusterClient(const std::vector<std::pair<TWindowHandle, std::string>>& topLevelWindows) {
  for (const auto& [handle, className] : topLevelWindows)
    if (SameText(className.substr(0, 100), "TCClientForm")) return handle;
  return 0;
}

std::vector<std::pair<TWindowHandle, std::string>> DesktopTopLevelWindows() { return {}; }

int32_t SystemProcessorCount() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int32_t>(n);
}

void StartRunTimeLayer(int32_t processors) {
  if (gStarted) return;
  gStarted = true;
  // the unit that opens objects for simulation: the program runs in its simulation part
  ProgramMode = 2;
  ResultFilesWanted = true;
  SubsystemModelList.Clear();
  OwnRunData().Trees.SimTreeList.clear();
  ServiceFrictionForces().clear();
  // the program's list of external libraries starts empty; a change of its
  // states resizes the equations of the run's first subsystem, and the
  // coordinates page shows them
  ExtLibraryList().Clear();
  ExtLibraryList().fOnChangeEquationSet = [](TCustomExtLibraryInterfaceList& list) {
    if (&list != &ExtLibraryList()) return;
    ChangeExtEquationSet(OwnRunData());
    CallService(simulation::Services().ExtEquationSetChanged);
  };
  ResetRunSettings(processors < 1 ? SystemProcessorCount() : processors);
  SimulatorOptions = std::make_unique<TSimulatorOptions>(kSimulatorOptionsKey);
  SimulatorOptions->ReadFromRegistry();
  SelectedControlPanelFile.clear();
  LinearParameterValue = 0.0;
  ClusterClientWindow = 0;
  ClusterSessionName.clear();
  ClusterSessionReporting = false;
  ClusterClientWindow = FindClusterClient(DesktopTopLevelWindows());
  ExtLibrarySettingsFormFlag = false;
}

void FinishRunTimeLayer() {
  if (!gStarted) return;
  gStarted = false;
  OwnRunData().Trees.SimTreeList.clear();
  SubsystemModelList.Clear();
  ServiceFrictionForces().clear();
  OwnRunData().State.SimSubsystems.clear();
  ExtLibraryList().Clear();
  ExtLibraryList().fOnChangeEquationSet = nullptr;
  if (ProgramMode == 2 && SimulatorOptions) SimulatorOptions->SaveToRegistry();
  SimulatorOptions.reset();
}

bool RunTimeLayerStarted() { return gStarted; }

void ResetRunState() {
  NumericEquationsOnly = false;
  IntegrationSettings.AccAndReaction = true;
  OwnRunData().State = TRunState{};
  CurrentTime = 0.0;
}

}  // namespace qw

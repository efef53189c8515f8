// The start and the end of the run-time layer in the process: its lists, the
// program's external libraries, the run settings and the simulator's options.
#include <cstdint>
#include <memory>

#include "model/custom_object.h"
#include "simulation/ext_library.h"
#include "simulation/forces/friction.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/services.h"
#include "simulation/sim_options.h"
#include "simulation/sim_startup.h"
#include "simulation/sim_tree.h"

namespace qw {

namespace {
bool gStarted = false;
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

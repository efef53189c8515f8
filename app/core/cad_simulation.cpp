#include "app/core/cad_simulation.h"

#include <memory>
#include <string>

#include "cad/cad_object.h"
#include "integration/control_file.h"
#include "integration/run_values.h"
#include "results/finish_conditions.h"
#include "simulation/ext_library.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/sim_startup.h"
#include "simulation/sim_subsystem_base.h"

namespace qw {

bool OpenCadSimulation(TQWCADObject& Model, const std::string& ControlFile) {
  TMainObject& main = MainObject();
  if (main.SimModel) FreeCadSimulation();
  // a model from memory has no folder for a task library: numeric equations
  NumericEquationsOnly = true;
  main.SimModelOwned = false;
  // the external libraries the model's folder names come with it, each from
  // the path written there: one that cannot be used refuses the opening
  const bool opened = main.OpenObject(OwnRunData(), &Model, "", false) &&
                      OpenExtLibraries(OwnRunData(), Model.GetModelFolder(), main.SimModel);
  if (!opened) {
    // a refused model leaves nothing open and stays its owner's
    main.FreeObject(OwnRunData());
    main.SimModel = nullptr;
    main.SimModelOwned = true;
    return false;
  }
  // the run settings saved with the model; the initial state came with the opening
  if (Model.cTSimulation > 0) IntegrationSettings.EndTime = Model.cTSimulation;
  if (Model.cTInterval > 0) IntegrationSettings.OutputStep = Model.cTInterval;
  if (Model.cIntError > 0) IntegrationSettings.Error = Model.cIntError;
  OwnRunData().State.IntegrationMethod = imPark;
  // trees with cut constraints take the null-space method
  IntegrationSettings.UseNullSpaceMethod = true;
  // the open run takes them too
  TakeProgramSettings(main.Settings);
  // then the control file the model folder keeps, when there is one, or the one named
  if (ControlFile.empty()) {
    ReadLastControlFile(OwnRunData(), Model.GetModelFolder());
  } else {
    std::unique_ptr<TControlFileSubject> subject = MakeControlFileSubject(OwnRunData());
    ReadControlFile(OwnRunData(), ControlFile, false, true, *subject);
    // an opening never starts with the element-by-element method
    if (OwnRunData().State.IntegrationMethod == 9) OwnRunData().State.IntegrationMethod = 5;
  }
  // and its finish conditions
  OpenFinishConditions(OwnRunData(), Model.GetModelFolder());
  return true;
}

bool CadSimulationOpen(const TQWCADObject& Model) {
  return MainObject().SimModel == &Model && MainObject().ReadyForComputations;
}

void CadSimulationState(std::vector<double>& X, std::vector<double>& V) {
  X.clear();
  V.clear();
  TSimGeneralSubsystem* first = MainObject().SimModel ? OwnRunData().State.GeneralSubsystem(1) : nullptr;
  if (!first) return;
  for (int32_t i = 1; i <= first->fVarCount; ++i) {
    X.push_back(first->X(i));
    V.push_back(first->V(i));
  }
}

void FreeCadSimulation() {
  TMainObject& main = MainObject();
  if (main.SimModel || !main.SimSubsystemList.empty()) main.FreeObject(OwnRunData());
  // the finish conditions were the model folder's
  OpenFinishConditions(OwnRunData(), std::string());
  main.SimModel = nullptr;
  main.SimModelOwned = true;
  NumericEquationsOnly = false;
}

}  // namespace qw

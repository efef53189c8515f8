#include "app/core/program_start.h"

#include <filesystem>
#include <system_error>

#include "cad/cad_object.h"
#include "cad/cad_startup.h"
#include "foundation/app_globals.h"
#include "foundation/messages.h"
#include "foundation/separators.h"
#include "generator/services.h"
#include "graphics/graphic_object.h"
#include "integration/linear_analysis.h"
#include "integration/main_run_object.h"
#include "integration/state_files.h"
#include "model/expression_checks.h"
#include "model/model_core.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/library_functions.h"
#include "modeltext/services.h"
#include "results/functional_list.h"
#include "results/finish_conditions.h"
#include "results/graphs/graph_texts.h"
#include "results/ext_library_inputs.h"
#include "results/identifier_control.h"
#include "results/run_result_files.h"
#include "simulation/kinematic_functions.h"
#include "simulation/service_table.h"
#include "simulation/sim_startup.h"

namespace qw {

bool StartProgram(int argc, char** argv) {
  // floating-point environment and the application globals
  InitAppGlobals(argc, argv);

  // the message file lies beside the program; without it nothing runs
  if (!LoadProgramMessageFile()) return false;
  // so does the graph text file; its absence is said in a box
  if (!LoadProgramGraphResFile()) {
    FreeResTable();
    return false;
  }

  // number texts use "."; a refused switch ends the program without a word
  if (!EnsureDecimalSeparator()) {
    FreeResTable();
    return false;
  }

  // the global expression calculator and the expression function library
  InitStandardFunctions();
  InitFunctionLibrary();
  InstallExpressionVerifier();

  // the "go" class of the model text and the arrow images: before any model is made
  InitGraphics();
  // the CAD text's face and edge classes: before any model is made
  InitCad();
  // the generate run saves a model folder as the model window's Save does:
  // its whole model file (run settings, initial state) beside the model text
  generator::Services().SaveModelFolder = [](TQWMBSObject& model) {
    if (auto* cad = dynamic_cast<TQWCADObject*>(&model); cad && cad->QWData) {
      std::error_code ec;
      std::filesystem::create_directories(std::filesystem::path(cad->fPath) / cad->GetName(), ec);
      if (!cad->SaveAsCad(cad->GetModelFile())) return false;
    }
    return model.SaveToFile(model.GetModelFolder());
  };

  // shared bodies, open-model lists and the reader's error reporting
  InitModelCore();

  // the run-time layer: kinematic functions of expressions, state names of the
  // interpreter, options and settings, the files of a run
  RegisterKinematicFunctions();
  InstallStateVariableResolver();
  StartRunTimeLayer();
  InstallRunFileServices();
  // the run driver steps the object opened for simulation
  InstallMainRunObject();
  // the task libraries' stability check is the linear analysis'
  InstallLinearAnalysisServices();
  // a run records the global variable list in its result files
  InstallRunResultFiles();
  // the external libraries read their inputs as output variables
  InstallExtLibraryInputs();
  // the control file's identifier controls drive their identifiers in a run
  InstallIdentifierControls();
  // the functionals of the program's plug-in folder, for pages and task libraries
  LoadProgramFunctionals();
  InstallFunctionalService();
  // the finish conditions of an opened model give the run its progress and its end
  InstallFinishConditionServices();
  return true;
}

void FinishProgram() {
  FinishRunTimeLayer();
  DoneModelCore();
  generator::Services().SaveModelFolder = nullptr;
  DoneCad();
  DoneGraphics();
  modeltext::Services().VerifyExpression = nullptr;
  FreeFunctionLibrary();
  FreeStandardFunctions();
  if (!BatchMode) RestoreSeparators();
  FreeResTable();
}

}  // namespace qw

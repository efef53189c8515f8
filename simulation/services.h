#pragma once
// Services of the run-time layer: what it asks of the higher libraries (the
// integrators and the run driver). Each is installed once at start-up by the
// library named on its line; installing again replaces it.
//
// The rule for an empty service (see platform/service_call.h): the library
// that would install it is not there. Every call goes through CallService
// and takes the answer named on the service's line; none throws.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/service_call.h"

namespace qw {

class TSimAppliedForce;
class TSimGeneralSubsystem;
class TControlFileSubject;
class TQWCustomObject;
class TQWMBSObject;

namespace simulation {

struct TServices {
  // ---- external libraries ----
  // results (InstallExtLibraryInputs): the value, in the model opened for simulation, of the output
  // variable that a "grvar" block of an external library's settings describes (its statements as
  // name and value); empty: the input reads 0
  std::function<std::function<double()>(const std::vector<std::pair<std::string, std::string>>& block)>
      ExtLibraryInputVariable;
  // app/forms (the CAD wizard, in simulation mode): the list of external libraries changed its equation
  // set and the first subsystem took it; the coordinates page fills its rows again; empty: nothing
  std::function<void()> ExtEquationSetChanged;

  // ---- subsystems ----
  // cut joints (not built): a new user-constraint element for the subsystem's model; empty: none is made,
  // the count of user constraint equations is still stored
  std::function<std::unique_ptr<TSimAppliedForce>(TSimGeneralSubsystem& subsystem)> UserConstraint;
  // run-time joints (not built): with the element-by-element Park method every joint of the subsystem
  // computes its joint coordinates at the end of a step; empty: nothing
  std::function<void(TSimGeneralSubsystem& subsystem)> JointCoordinatesAtStepEnd;

  // ---- service functions of task libraries ----
  // the run-time object (being built): refreshes every expression of the opened object; empty: nothing
  std::function<void()> RefreshRunExpressions;
  // the run driver: recalculates and redraws all animation windows unless a run or another computation is
  // in progress; empty: nothing
  std::function<void()> RecalcAnimationWindows;
  // the simulation windows: shows the progress message window (made when there is none) with Text and lets
  // pending events run; empty: nothing is shown
  std::function<void(const std::string& Text)> ProgressMessageShow;
  // the simulation windows: closes the progress message window; empty: nothing
  std::function<void()> ProgressMessageClose;
  // results: the stored time history of a result variable (X times, Y values); empty: false
  std::function<bool(const std::string& VariableName, std::vector<float>& X, std::vector<float>& Y)>
      VariableDataByName;
  // results: the value of the named functional over X and Y; empty: false
  std::function<bool(const std::string& FunctionalName, const float* X, const float* Y, int32_t Count,
                     double& Functional)>
      Functional;
  // linear analysis: whether the linearised system is stable, with its greatest real root; empty: false
  std::function<bool(double& MaxRealRoot)> VerifyStability;

  // ---- the model of an object opened from its folder or its text ----
  // cad (InstallCadModelContainer, called by InitCad): a new, empty model container of the program's own
  // kind, the CAD model, which also reads the run settings and the initial state its save writes after the
  // model text; empty: a plain model container
  std::function<std::unique_ptr<TQWMBSObject>()> NewModelContainer;
  // cad (InstallCadModelContainer): reads the model folder into model (made by NewModelContainer) as the
  // program opens a saved folder: the folder's whole model file "input.qwd" when it has one, else its
  // "input.dat"; false when the read failed (the reader has reported); empty: model.ReadFromFile(folder)
  std::function<bool(TQWMBSObject& model, const std::string& folder)> ReadModelFolder;

  // ---- files of the opened object ----
  // integration (InstallIntegrationServices): writes the control file, the parameter file and the initial
  // conditions under one base name (".icf", ".par", ".xv"), true when all were written; empty: nothing is
  // written, false
  std::function<bool(const std::string& baseName, TControlFileSubject& subject, TQWCustomObject* object)>
      SaveFullConfiguration;
  // integration (InstallRunFileServices): writes the initial conditions of the opened object to
  // folder + "/" + fileName (".xv" format); empty: nothing is written
  std::function<void(const std::string& folder, const std::string& fileName)> SaveInitialState;
};

// the process-wide services of the run-time layer
TServices& Services();
// empties every service (tests)
void ResetServices();

}  // namespace simulation
}  // namespace qw

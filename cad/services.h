#pragma once
// The hooks through which the CAD model calls the windows above it (the CAD
// wizard, its animation and graph windows) and the kinds of model elements
// not built yet. Each line says who installs the hook and what the CAD model
// does while it is empty. cad::ResetServices() empties them all (tests).
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qw {

class TQWCADObject;
class TReadUtil;
namespace sw {
class IApplication;
}
struct TCadCamPair;

// the run settings that a save writes
struct TCadRunSettings {
  double EndTime = 10.0, OutputStep = 0.02, Step = 0.02, Tolerance = 1e-6;
};

struct TCadServices {
  // CAD wizard: the place (left, top, width, height) of the wizard window that shows the model, false
  // when none does; empty: no wizard window, the place keys are read and ignored and not written
  std::function<bool(TQWCADObject& model, std::array<int32_t, 4>& place)> GetWizardPlace;
  // CAD wizard: sets one place value (0 left .. 3 top, width, height); empty: the value is ignored
  std::function<void(TQWCADObject& model, int32_t which, int32_t value)> SetWizardPlace;
  // CAD animation window: reads an "animwindow" block, returns the next keyword's position as the
  // readers do; empty: the block's statements are kept as text in the model (hAWindowText)
  std::function<int32_t(TQWCADObject& model, TReadUtil& reader, std::string& command)> ReadAnimationWindow;
  // CAD graph window: reads a "graphwindow" block into the wizard's list, returns the next keyword's
  // position; empty: the block is kept as text in the model (GrWindowList)
  std::function<int32_t(TQWCADObject& model, TReadUtil& reader, std::string& command)> ReadGraphWindow;
  // CAD wizard: appends the animation window's block and the graph windows' text when the model has
  // an input window; empty: the model's stored window text (hAWindowText, GrWindowList) is appended
  std::function<void(TQWCADObject& model, std::vector<std::string>& lines)> SaveWindows;
  // integration: the current run settings; empty: the model's own (end time, output step as step
  // and integration step, tolerance)
  std::function<TCadRunSettings(TQWCADObject& model)> CurrentRunSettings;
  // CAD forms: shows the conversion's progress window (made when missing) with the process text, the
  // bar at percent and the sub-process text; empty: no window, the step is a log line of nothing
  std::function<void(const std::string& process, int32_t percent, const std::string& text)> ShowConversionProgress;
  // CAD forms: closes the progress window when one is open; empty: nothing to close
  std::function<void()> CloseConversionProgress;
  // ADAMS import form, while it imports: the progress of the file being read, 0..100, asked between
  // two statements; false when the user stopped the import (the import then ends with nothing
  // built); empty: the progress is shown nowhere and the import runs to its end
  std::function<bool(int32_t percent)> AdamsImportProgress;
  // the SolidWorks stand-in of the program (the converter installs the STEP application): the
  // running application, null when none runs; empty: none runs
  std::function<sw::IApplication*()> RunningSolidWorks;
  // the same: creates the application (starting it); null when it offers no application interface,
  // throws sw::TCadServerError when it cannot be created; empty: SolidWorks cannot be created here
  std::function<sw::IApplication*()> CreateSolidWorks;
};

// the process-wide services of the CAD model
TCadServices& CadServices();

namespace cad {
// empties every hook
void ResetServices();
}  // namespace cad

}  // namespace qw

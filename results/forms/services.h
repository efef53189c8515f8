#pragma once
// Services of the graph windows: what they ask of the main window above
// them. Each is installed by app/forms (the CAD wizard window, when it makes
// its simulation windows) and emptied when that window goes; installing
// again replaces it. Every call goes through CallService
// (platform/service_call.h) and takes the answer named on the service's line
// while the service is empty.
#include <functional>
#include <string>
#include <vector>

#include "platform/service_call.h"

namespace qw::resultsforms {

struct TServices {
  // the run's trajectory windows belong to the main window:
  // each open one appends its "with animwindow;" section to the lines of the control file;
  // empty: no trajectory section is written
  std::function<void(std::vector<std::string>& lines)> WriteTrajectoryWindows;
  // a new trajectory window takes a section's text; the statements it could not take go to
  // skipped; empty: the section is passed over and nothing is reported
  std::function<void(const std::string& text, std::vector<std::string>& skipped)> ReadTrajectoryWindow;
  // every trajectory window closes (before a control file is read); empty: nothing closes
  std::function<void()> CloseTrajectoryWindows;
};

TServices& Services();
// empties every service (tests)
void ResetServices();

}  // namespace qw::resultsforms

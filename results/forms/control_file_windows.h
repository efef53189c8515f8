#pragma once
// The simulation's windows in the integration control file: the open
// bar-chart and graph windows are written as their sections, and a file's
// sections recreate them (not in batch mode: the reader skips the window
// sections there). A section that cannot be read whole keeps what it could
// read and says what it skipped.
#include <cstdint>
#include <string>
#include <vector>

#include "integration/control_file.h"

namespace qw {

class TReadUtil;

// the sections of every open bar-chart / graph window of the simulation
void WriteHistogramWindowSections(std::vector<std::string>& lines);
void WriteGraphWindowSections(std::vector<std::string>& lines);
// a section opened by command: a new window of the simulation takes it;
// returns the next section's keyword with its command
int32_t ReadHistogramWindowSection(TReadUtil& reader, std::string& command);
int32_t ReadGraphWindowSection(TReadUtil& reader, std::string& command);

// a trajectory section: the main window makes its window (resultsforms
// services); without it the section is passed over
int32_t ReadTrajectoryWindowSection(TReadUtil& reader, std::string& command);

// the control-file subject of a run whose windows are open
class TSimWindowsControlSubject : public TMainObjectControlSubject {
 public:
  using TMainObjectControlSubject::TMainObjectControlSubject;
  // the simulation's bar-chart, graph and trajectory windows close
  void CloseWindows() override;
  void SaveBlocks(TBlocks kind, std::vector<std::string>& lines) override;
  int32_t ReadSection(int32_t keyword, TReadUtil& reader, std::string& command) override;
};

// the integration service ControlFileSubject: the control files of the
// program and of an opening write and recreate the simulation's windows;
// installed by the program's start-up
void InstallControlFileWindows();

}  // namespace qw

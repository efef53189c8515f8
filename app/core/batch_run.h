#pragma once
// The batch run: "QWSprig <model folder> /b" opens the model folder without
// a window, reads its control file (window sections skipped), runs to the
// control file's end time or its finish conditions, writes the result files
// of the folder's variable list and ends with the run's status.
//
// Parameters after the model folder:
//   a file name ending in ".icf"   the control file in place of "last.icf"
//                                  (relative names: the working folder,
//                                  then the model folder)
//   /set=<value set>               a value set of the folder's identifier
//   /set=<macro>:<value set>       macros ("macros") applied before the run;
//                                  the results go into the subfolder of the
//                                  model folder named after the variant as
//                                  given (":" written "_")
//   /session=<name>                the cluster session whose "Progress" the
//                                  run keeps up to date
// Progress goes to standard output at most once a second; the messages go
// to standard error. SIGTERM loses the session: the run stops at its next
// step, its result files are closed whole and the status is not 0.
#include <string>
#include <vector>

namespace qw {

class TQWCADObject;
struct TRunValues;

// process exit codes of a batch run
inline constexpr int kBatchFinished = 0;
inline constexpr int kBatchFailed = 1;
inline constexpr int kBatchSessionLost = 143;

struct TBatchOptions {
  std::string ModelFolder;
  std::string ControlFile;  // empty: the folder's "last.icf"
  std::string MacroName;    // empty: the first macro with the value set
  std::string ValueSet;     // empty: the model's own values
  std::string Session;
  std::vector<std::string> Errors;  // parameters that were not understood
};

// the batch switch among the parameters from the second on
bool BatchSwitchGiven(int argc, char** argv);
// a batch run shows no window: the windowless platform, set before the
// application object exists (no display is needed)
void PrepareBatchPlatform(int argc, char** argv);
// the parameters of a batch run
TBatchOptions ParseBatchArguments(int argc, char** argv);
// the name of the results folder of a value set (characters that a file
// name cannot hold become "_")
std::string VariantFolderName(const std::string& ValueSet);
// the batch run after StartProgram; returns the process exit code
int RunBatch(const TBatchOptions& Options);

// reads a model folder into Model: its whole model file "input.qwd" when
// there is one (the model then takes the folder's place and name), else its
// model text; false when the read failed
bool ReadModelFolderFiles(TQWCADObject& Model, const std::string& Folder);
// the settings key of a cluster session, kept by the client service
std::string ClusterSessionKey(const std::string& Session);
// the run's percent into the "Progress" of the session named by
// ClusterSessionName, while ClusterSessionReporting; a session whose key
// has gone is lost (ClusterSessionLost)
void ReportClusterSession(TRunValues& values);

}  // namespace qw

#include "app/startup.h"

#include <cstdio>
#include <filesystem>

#include "foundation/app_globals.h"
#include "foundation/forms/message_boxes.h"
#include "foundation/messages.h"

namespace qw {

int RunQWSprig(int argc, char** argv) {
  InitAppGlobals(argc, argv);
  if (!BatchMode) InstallMessageBoxes();

  // the message file lies beside the program; without it nothing runs
  std::string folder = std::filesystem::path(ProgramPath).parent_path().string();
  std::string rsc = folder + "/qw.rsc";
  if (!std::filesystem::exists(rsc) || !LoadResFile(rsc)) {
    AppMessageDlg("File " + rsc + " not found! Installation is incomplete! Program terminated!", mtError, mbOK);
    return 1;
  }

  std::printf("QWSprig: start-up complete; the main window is not built yet.\n");
  FreeResTable();
  return 0;
}

}  // namespace qw

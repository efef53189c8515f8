#include "app/startup.h"

#include <cstdio>

#include "app/core/program_start.h"
#include "foundation/app_globals.h"
#include "foundation/forms/file_dialogs.h"
#include "foundation/forms/message_boxes.h"
#include "model/forms/identifier_window.h"

namespace qw {

int RunQWSprig(int argc, char** argv) {
  // floating-point environment and the application globals; the message boxes
  // and file dialogs before anything can report
  InitAppGlobals(argc, argv);
  InstallMessageBoxes();
  InstallFileDialogs();

  // everything below the windows, in the program's order
  if (!StartProgram(argc, argv)) return 1;
  InstallIdentifierEditDialog();

  std::printf("QWSprig: start-up complete; the main window is not built yet.\n");

  // exit
  FinishProgram();
  return 0;
}

}  // namespace qw

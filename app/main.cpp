// QWSprig: start-up of the workbench.
#include <cstdio>
#include <exception>

#include "app/core/batch_run.h"
#include "app/startup.h"
#include "foundation/forms/qw_application.h"
#include "graphics/views/model_window.h"

int main(int argc, char** argv) {
  qw::PrepareBatchPlatform(argc, argv);
  // the 3D views share their display lists and take the program's GL format
  qw::InitViewsBeforeApplication();
  // an exception that escapes an event handler is shown, and the program goes on
  qw::TQWApplication app(argc, argv);
  try {
    return qw::RunQWSprig(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "QWSprig: %s\n", e.what());
    return 1;
  }
}

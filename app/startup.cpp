#include "app/startup.h"

#include <QApplication>
#include <QScreen>

#include <cstring>
#include <filesystem>
#include <memory>

#include "app/core/batch_run.h"
#include "app/core/program_start.h"
#include "app/forms/cad_wizard_form.h"
#include "app/forms/main_form.h"
#include "app/forms/simulation_data_module.h"
#include "foundation/app_globals.h"
#include "foundation/forms/file_dialogs.h"
#include "foundation/forms/message_boxes.h"
#include "graphics/views/model_window.h"
#include "input/forms/size_test_form.h"
#include "model/forms/identifier_window.h"
#include "results/forms/control_file_windows.h"
#include "results/forms/graph_run.h"
#include "results/wizard/var_correct.h"

namespace qw {

int RunQWSprig(int argc, char** argv) {
  // floating-point environment and the application globals; the message boxes
  // and file dialogs before anything can report
  InitAppGlobals(argc, argv);
  InstallMessageBoxes();
  InstallFileDialogs();

  // everything below the windows, in the program's order
  if (!StartProgram(argc, argv)) return 1;
  // a batch run: no window, the run and its status
  if (BatchMode) {
    const int status = RunBatch(ParseBatchArguments(argc, argv));
    FinishProgram();
    return status;
  }
  InstallIdentifierEditDialog();
  InitViews();
  // the open graph windows take their points after every output interval
  InstallGraphWindowRun();
  InstallControlFileWindows();
  // the like-named identifiers' picker, the cluster timer's stop
  InstallSimulationDataModule();
  // a stored variable whose element has gone asks what to do with it
  InstallVarCorrectForm();
  // the English resource module beside the executable, before the first window
  InstallResourceModule(QCoreApplication::applicationDirPath().toStdString());
  QApplication::setApplicationName("QW Sprig");

  int result = 0;
  {
    // the layout width of the property panels, from the screen's fonts
    TSizeTestForm::MeasureInspectorWidth();
    // the main window: the CAD wizard with its empty model; closing it ends the program
    auto wizard = std::make_unique<TCadWizardForm>();
    if (QScreen* screen = QApplication::primaryScreen()) {
      const QRect r = screen->availableGeometry();
      wizard->setGeometry(r.x() + 5, r.y() + static_cast<int>(r.height() * 0.15 + 0.5), r.width() - 10,
                          static_cast<int>(r.height() * 0.8 + 0.5));
    }
    wizard->show();
    // a model folder or model file named on the command line opens at once
    for (int i = 1; i < argc; ++i) {
      if (argv[i][0] == '/' && (argv[i][1] == 'b' || argv[i][1] == 'B') && std::strlen(argv[i]) <= 6) continue;
      // the recent list keeps the full path, whatever folder the program starts in
      std::error_code ec;
      std::filesystem::path model = std::filesystem::absolute(argv[i], ec).lexically_normal();
      if (ec) model = argv[i];
      if (!model.has_filename() && model.has_parent_path()) model = model.parent_path();
      wizard->Main()->Load_Object_Name = model.string();
      wizard->Main()->FormActivate();
      break;
    }
    result = QApplication::exec();
  }

  // exit
  DoneViews();
  FinishProgram();
  return result;
}

}  // namespace qw

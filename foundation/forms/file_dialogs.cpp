/*
 * Lets the rest of the program ask for a file path through the FileDialog service without touching
 * Qt widgets. InstallFileDialogs stores a hook there. On a call the hook answers false when no
 * dialog can open; otherwise it hands the request to RunFileDialog, which builds one dialog, runs
 * it modally and writes the path back.
 */
#include "foundation/forms/file_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QStringList>
#include <QThread>

#include "foundation/app_globals.h"
#include "foundation/services.h"
#include "foundation/forms/message_boxes.h"

namespace qw {

namespace {

// The cast gives null without an application and also for one that has no widgets; Qt allows
// widgets only on the application's own thread.
bool CanShowDialog() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  return !BatchMode && app && QThread::currentThread() == app->thread();
}

}  // namespace

bool RunFileDialog(const TFileDialogRequest& Request, std::string& ChosenPath) {
  QFileDialog dlg(QuestionOwner());
  dlg.setObjectName(QStringLiteral("FileDialog"));
  KeepAboveProgramWindows(dlg);
  if (Request.IsOpen) {
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFile);
  } else {
    // the callers ask about overwriting themselves
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
  }
  QStringList filters;
  for (const auto& f : DialogNameFilters(Request.Filter)) filters << QString::fromStdString(f);
  if (!filters.isEmpty()) {
    dlg.setNameFilters(filters);
    dlg.selectNameFilter(filters.first());
  }
  // Qt adds this suffix only to a name that has none.
  if (!Request.DefaultExt.empty()) dlg.setDefaultSuffix(QString::fromStdString(Request.DefaultExt));
  if (!Request.Folder.empty()) dlg.setDirectory(QString::fromStdString(Request.Folder));
  if (!Request.FileName.empty()) dlg.selectFile(QString::fromStdString(Request.FileName));
  if (!Request.Title.empty()) dlg.setWindowTitle(QString::fromStdString(Request.Title));

  // Cancelling leaves ChosenPath as the caller passed it.
  if (dlg.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dlg.selectedFiles();
  if (chosen.isEmpty()) return false;
  ChosenPath = chosen.first().toStdString();
  return !ChosenPath.empty();
}

void InstallFileDialogs() {
  InstallQuestionsOnTop();
  foundation::Services().FileDialog = [](const TFileDialogRequest& rq, std::string& chosen) {
    if (!CanShowDialog()) return false;
    return RunFileDialog(rq, chosen);
  };
}

}  // namespace qw

#pragma once
// Qt dialogs behind the message sink: the standard message box of
// AppMessageDlg and TqwMessageForm of CheckBoxMessageDlg.
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/messages.h"

class QWidget;

namespace qw {

// installs the dialog boxes as the message sink; on a worker thread, in batch
// mode or without a QApplication a message stays a log line
void InstallMessageBoxes();
// ScreenScaleX/Y from the primary screen (unchanged without a GUI application)
void InitScreenScale();

// what a Help button opens: the help context and the help file (may be empty),
// through foundation::Services().MessageHelp. The dialog stays open.
void ShowMessageHelp(int32_t HelpCtx, const std::string& HelpFileName);

// the window a question belongs to: the modal dialog open now, else the
// program's window at the root of the active one, else its first visible
// main window; null without a window
QWidget* QuestionOwner();
// a modal dialog opens above every window of the program: while one of them
// stays on top, the dialog stays on top too (before it is shown, or from its
// show event on, before the window system maps it)
void KeepAboveProgramWindows(QWidget& Dialog);
// every modal dialog of the program keeps above its windows when it is shown
// (an application event filter; installing it again changes nothing)
void InstallQuestionsOnTop();

// the boxes themselves (GUI thread): modal, freed before they return
int32_t ShowAppMessageBox(const TMessageRequest& request);
int32_t ShowCheckBoxMessageForm(const TMessageRequest& request, bool& checkState);

}  // namespace qw

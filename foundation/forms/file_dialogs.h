#pragma once
// The platform's open and save dialogs behind FileDialogEx (file_kinds.h).
#include <string>

#include "foundation/file_kinds.h"

namespace qw {

// installs the dialog as the file-dialog hook; in batch mode, off the GUI
// thread or without an application a dialog counts as cancelled
void InstallFileDialogs();

// the dialog itself (GUI thread): modal, owned by the active window;
// true with the chosen full path when accepted
bool RunFileDialog(const TFileDialogRequest& Request, std::string& ChosenPath);

}  // namespace qw

#pragma once
// Qt dialogs behind the message sink.
namespace qw {
// installs the dialog boxes as the message sink (GUI thread, not batch mode)
void InstallMessageBoxes();
}  // namespace qw

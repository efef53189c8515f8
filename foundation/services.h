#pragma once
// Services of the foundation library: what it asks of the libraries above it
// (the windows, the expression code, the program's front end). Each is
// installed at start-up by the library named on its line; installing again
// replaces it. The rule for an empty service is the one of
// platform/service_call.h: the call takes the answer named on its line.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/service_call.h"

namespace qw {

struct TMessageRequest;
struct TFileDialogRequest;

namespace foundation {

struct TServices {
  // windows (InstallMessageBoxes): shows a message box and returns its modal result;
  // empty: the message becomes a log line and the box's default button answers
  std::function<int32_t(const TMessageRequest& request, bool& checkState)> MessageBox;
  // windows (InstallMessageBoxes): asks a person whether the library the question
  // names may be loaded: mrYes or mrNo as the person answered, mrNone when no box can
  // open (batch mode, a worker thread); empty: mrNone, nobody is asked and the
  // library is not loaded
  std::function<int32_t(const std::string& question)> ConfirmLibraryLoad;
  // front end or tests: takes the log lines of the message sink (called under the
  // sink's lock, installed before worker threads start); empty: stderr
  std::function<void(const std::string& line)> MessageLog;
  // windows (InstallFileDialogs): asks for a file, true and the path when one is
  // chosen; empty: false, as if cancelled
  std::function<bool(const TFileDialogRequest& request, std::string& chosenPath)> FileDialog;
  // help pages (front end): opens the help page of a context; empty: nothing
  std::function<void(int32_t HelpCtx, const std::string& HelpFileName)> MessageHelp;
  // model core (InitModelCore, with the expression library's ReplaceSymbol): replaces the
  // whole name Old by New in Text, letter case ignored, returns the count; empty: 0, no text changes
  std::function<int32_t(const std::string& Old, const std::string& New, std::string& Text)> ReplaceSymbol;
};

// the process-wide services of the foundation library
TServices& Services();
// empties every service (tests)
void ResetServices();

}  // namespace foundation
}  // namespace qw

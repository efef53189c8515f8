#pragma once
// Numbered message texts of "qw.rsc" and the program's message boxes.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qw {

// ---- message table ----

// text of message Id; empty when unknown (never an error)
std::string GetResText(int32_t Id);
// quotes and "\n" handling of a stored text
std::string UnquoteResText(const std::string& text);
// builds the tables from the lines of a message file, in file order
void LoadResTable(std::vector<std::string> lines);
// reads the message file; false when it cannot be read
bool LoadResFile(const std::string& fileName);
// number of entries of the table of the range that holds Id (0: no range)
int32_t ResTableSize(int32_t Id);
// releases the tables: every lookup yields the empty text afterwards
void FreeResTable();
// start-up: loads "qw.rsc" from the program file's folder (the application
// globals are filled first when they are not yet); without the file the error
// box is shown and false is returned: the program must end
bool LoadProgramMessageFile();

// ---- message boxes ----

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn : uint32_t {
  mbYes = 1u << 0,
  mbNo = 1u << 1,
  mbOK = 1u << 2,
  mbCancel = 1u << 3,
  mbAbort = 1u << 4,
  mbRetry = 1u << 5,
  mbIgnore = 1u << 6,
  mbAll = 1u << 7,
  mbNoToAll = 1u << 8,
  mbYesToAll = 1u << 9,
  mbHelp = 1u << 10,
};
using TMsgDlgButtons = uint32_t;  // a set of TMsgDlgBtn

// modal results
enum : int32_t {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrAll = 8,
  mrNoToAll = 9,
  mrYesToAll = 10,
};

int32_t AppMessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                      bool RaiseOnError = false, int32_t HelpCtx = 0);
int32_t CheckBoxMessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                           bool& CheckState, const std::string& CheckCaption, int32_t HelpCtx = 0);
int32_t CheckBoxMessageDlgPos(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                              bool& CheckState, const std::string& CheckCaption, int32_t HelpCtx,
                              const std::string& HelpFileName, int32_t X, int32_t Y);

// The one message sink. The window library installs the dialog box; without
// it (tests, batch mode, worker threads) a message is a log line and the
// box's default button is the answer.
struct TMessageRequest {
  std::string Msg;
  TMsgDlgType DlgType = mtInformation;
  TMsgDlgButtons Buttons = mbOK;
  int32_t HelpCtx = 0;
  bool WithCheckBox = false;
  std::string CheckCaption;
  std::string HelpFileName;
  int32_t X = -1, Y = -1;
};
// the box itself is foundation::Services().MessageBox (foundation/services.h)
// the sink's log path: writes the log line, returns the default button (a
// check box stays unchecked)
int32_t LogMessageRequest(const TMessageRequest& request);
int32_t LogMessageRequest(const TMessageRequest& request, bool& checkState);
// the answer a box gives without a user: its default button
int32_t DefaultModalResult(TMsgDlgButtons Buttons);
// inside a catch block: the error log line "Where: " and the caught exception's
// text ("unknown exception" for one that is not a std::exception); never throws,
// safe on worker threads (it opens no box)
void LogCaughtException(std::string_view Where) noexcept;

}  // namespace qw

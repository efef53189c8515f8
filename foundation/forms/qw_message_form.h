#pragma once
// TqwMessageForm: a message dialog with a check box below the message, laid
// out as the standard message dialog.
#include <QDialog>
#include <QDialogButtonBox>
#include <QIcon>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/messages.h"

class QPushButton;

namespace qw {

// one button of a message dialog
struct TMsgDlgButtonInfo {
  TMsgDlgBtn Btn;
  int32_t ModalResult;
  const char* Name;                      // object name of the button
  QDialogButtonBox::StandardButton Std;  // NoButton: a button of our own ("All")
};
// every button in the order of the button set
const std::vector<TMsgDlgButtonInfo>& MsgDlgButtons();
QString MsgDlgCaption(TMsgDlgType DlgType);
QIcon MsgDlgIcon(TMsgDlgType DlgType);  // null for mtCustom
// the button that Enter presses: OK, else Yes, else Ignore (0: none)
TMsgDlgBtn MsgDlgDefaultButton(TMsgDlgButtons Buttons);
// the button that Escape presses: Cancel, else No, else OK (0: none)
TMsgDlgBtn MsgDlgCancelButton(TMsgDlgButtons Buttons);
// a message text as a label shows it (CR LF -> LF)
QString MsgDlgText(const std::string& Msg);

class TqwMessageForm : public QDialog {
  Q_OBJECT
 public:
  // centred on the primary screen, check box unchecked
  TqwMessageForm(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                 const std::string& CheckCaption, int32_t HelpCtx = 0, const std::string& HelpFileName = {},
                 QWidget* parent = nullptr);
  int32_t HelpContext() const { return fHelpCtx; }

 protected:
  void reject() override;  // Escape or the close box
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  int32_t fHelpCtx;
  std::string fHelpFileName;
  int32_t fCancelResult = mrNone;
  QPushButton* fDefaultButton = nullptr;
  bool fClosing = false;
};

}  // namespace qw

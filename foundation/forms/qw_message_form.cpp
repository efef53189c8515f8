/*
 * Builds a message dialog in code from a message, a type and a set of buttons, and returns the
 * chosen button's modal result. The free functions turn type and set into caption, icon, default
 * button and cancel button; the constructor walks the button table and connects each button in the
 * set. Sizes come from the font, and the parts are stacked from top to bottom: message, check box,
 * buttons. Escape and the close box both go through reject, where fClosing tells them apart.
 */
#include "foundation/forms/qw_message_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>

#include "foundation/forms/event_guard.h"
#include "foundation/forms/message_boxes.h"

namespace qw {

// The constructor adds buttons in this order, though the button box arranges them its own way.
// Help carries mrNone because it doesn't end the dialog, and All has no standard button in Qt.
const std::vector<TMsgDlgButtonInfo>& MsgDlgButtons() {
  static const std::vector<TMsgDlgButtonInfo> kButtons = {
      {mbYes, mrYes, "Yes", QDialogButtonBox::Yes},
      {mbNo, mrNo, "No", QDialogButtonBox::No},
      {mbOK, mrOk, "OK", QDialogButtonBox::Ok},
      {mbCancel, mrCancel, "Cancel", QDialogButtonBox::Cancel},
      {mbAbort, mrAbort, "Abort", QDialogButtonBox::Abort},
      {mbRetry, mrRetry, "Retry", QDialogButtonBox::Retry},
      {mbIgnore, mrIgnore, "Ignore", QDialogButtonBox::Ignore},
      {mbAll, mrAll, "All", QDialogButtonBox::NoButton},
      {mbNoToAll, mrNoToAll, "NoToAll", QDialogButtonBox::NoToAll},
      {mbYesToAll, mrYesToAll, "YesToAll", QDialogButtonBox::YesToAll},
      {mbHelp, mrNone, "Help", QDialogButtonBox::Help},
  };
  return kButtons;
}

QString MsgDlgCaption(TMsgDlgType DlgType) {
  switch (DlgType) {
    case mtWarning: return QStringLiteral("Warning");
    case mtError: return QStringLiteral("Error");
    case mtInformation: return QStringLiteral("Information");
    case mtConfirmation: return QStringLiteral("Confirm");
    default: return QGuiApplication::applicationDisplayName();
  }
}

QIcon MsgDlgIcon(TMsgDlgType DlgType) {
  QStyle* style = QApplication::style();
  switch (DlgType) {
    case mtWarning: return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case mtError: return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case mtInformation: return style->standardIcon(QStyle::SP_MessageBoxInformation);
    case mtConfirmation: return style->standardIcon(QStyle::SP_MessageBoxQuestion);
    default: return QIcon();
  }
}

// The first match in the list wins, so a set with both Yes and OK gives OK. The result 0 matches
// no table entry, and then no button is made the default.
TMsgDlgBtn MsgDlgDefaultButton(TMsgDlgButtons Buttons) {
  for (TMsgDlgBtn b : {mbOK, mbYes, mbIgnore})
    if (Buttons & b) return b;
  return TMsgDlgBtn(0);
}

// A set with OK alone gives OK, so Escape can dismiss a plain notice.
TMsgDlgBtn MsgDlgCancelButton(TMsgDlgButtons Buttons) {
  for (TMsgDlgBtn b : {mbCancel, mbNo, mbOK})
    if (Buttons & b) return b;
  return TMsgDlgBtn(0);
}

QString MsgDlgText(const std::string& Msg) {
  QString t = QString::fromStdString(Msg);
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return t;
}

namespace {
// Computes a * b / c rounded to nearest, for values that aren't negative: MulDiv(10, 7, 4) is 72 /
// 4 = 18.
int MulDiv(int a, int b, int c) { return (a * b + c / 2) / c; }
}  // namespace

TqwMessageForm::TqwMessageForm(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                               const std::string& CheckCaption, int32_t HelpCtx, const std::string& HelpFileName,
                               QWidget* parent)
    : QDialog(parent), fHelpCtx(HelpCtx), fHelpFileName(HelpFileName) {
  setWindowTitle(MsgDlgCaption(DlgType));
  // the system's message font
  QFont font = QApplication::font("QMessageBoxLabel");
  setFont(font);

  // margins and sizes from the average character of the font
  QFontMetrics fm(font);
  // Dividing the width of 52 letters by 26 gives twice the average, which is then halved with
  // rounding: 364 gives 14, then 7. With 7, horzMargin becomes 14 and buttonWidth 88.
  int avgWidth = (fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 + 1) / 2;
  int charHeight = fm.height();
  int horzMargin = MulDiv(8, avgWidth, 4);
  int vertMargin = MulDiv(8, charHeight, 8);
  int horzSpacing = MulDiv(10, avgWidth, 4);
  int vertSpacing = MulDiv(10, charHeight, 8);
  int buttonWidth = MulDiv(50, avgWidth, 4);
  int buttonHeight = MulDiv(14, charHeight, 8);

  // The fixed rectangle stands in when there is no primary screen, so the layout still has a width
  // to wrap at.
  QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect(0, 0, 1024, 768);

  // icon and message
  QIcon icon = MsgDlgIcon(DlgType);
  int iconSize = 32;
  int textLeft = horzMargin;
  if (!icon.isNull()) {
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image"));
    image->setPixmap(icon.pixmap(iconSize, iconSize));
    image->setGeometry(horzMargin, vertMargin, iconSize, iconSize);
    textLeft += iconSize + horzSpacing;
  }
  QString text = MsgDlgText(Msg);
  auto* message = new QLabel(this);
  message->setObjectName(QStringLiteral("Message"));
  // Plain text keeps markup characters in a message from being read as formatting.
  message->setTextFormat(Qt::PlainText);
  message->setWordWrap(true);
  message->setText(text);
  // Long text wraps at half the screen width; shorter text keeps its own width.
  QRect textRect = fm.boundingRect(QRect(0, 0, std::max(screen.width() / 2, 1), 0), Qt::TextWordWrap, text);
  int textWidth = textRect.width() + 2;
  // The label may need more height than the font metrics report; the larger value keeps the last
  // line from being cut off.
  int textHeight = std::max(textRect.height(), message->heightForWidth(textWidth));
  message->setGeometry(textLeft, vertMargin, textWidth, textHeight);
  int iconTextWidth = textLeft - horzMargin + textWidth;
  // A one-line message still reserves the full height of the icon, so the check box doesn't run
  // into it.
  int iconTextHeight = std::max(textHeight, icon.isNull() ? 0 : iconSize);

  // buttons in the platform's order
  auto* box = new QDialogButtonBox(this);
  box->setCenterButtons(true);
  TMsgDlgBtn defaultBtn = MsgDlgDefaultButton(Buttons);
  TMsgDlgBtn cancelBtn = MsgDlgCancelButton(Buttons);
  for (const auto& info : MsgDlgButtons()) {
    if (!(Buttons & info.Btn)) continue;
    QPushButton* b = info.Std == QDialogButtonBox::NoButton
                         ? box->addButton(QStringLiteral("&All"), QDialogButtonBox::AcceptRole)
                         : box->addButton(info.Std);
    b->setObjectName(QString::fromLatin1(info.Name));
    b->setMinimumSize(buttonWidth, buttonHeight);
    b->setDefault(info.Btn == defaultBtn);
    if (info.Btn == defaultBtn) fDefaultButton = b;
    // Remembered for reject; it stays mrNone when the set has none of Cancel, No and OK.
    if (info.Btn == cancelBtn) fCancelResult = info.ModalResult;
    if (info.Btn == mbHelp) {
      // Help leaves the dialog open; the other buttons close it through done.
      GuardedConnect(b, &QPushButton::clicked, this, [this] { ShowMessageHelp(fHelpCtx, fHelpFileName); });
    } else {
      int32_t result = info.ModalResult;
      GuardedConnect(b, &QPushButton::clicked, this, [this, result] { done(result); });
    }
  }
  // Measured only now, as the hint depends on the buttons added above.
  QSize boxSize = box->sizeHint();

  // the check box below the message
  auto* check = new QCheckBox(this);
  check->setObjectName(QStringLiteral("CheckBox"));
  check->setText(QString::fromStdString(CheckCaption));
  check->setChecked(false);
  QSize checkSize = check->sizeHint();

  // The widest of the three parts decides. The check box counts with its left offset of 10 and 2
  // spare pixels at the right, the same numbers used to place it below.
  int clientWidth = std::max({iconTextWidth + 2 * horzMargin, boxSize.width() + 2 * horzMargin,
                              10 + checkSize.width() + 2});
  int checkTop = vertMargin + iconTextHeight + vertSpacing;
  int buttonTop = checkTop + checkSize.height() + vertSpacing;
  int clientHeight = buttonTop + boxSize.height() + vertMargin;
  check->setGeometry(10, checkTop, clientWidth - 10 - 2, checkSize.height());
  box->setGeometry(horzMargin, buttonTop, clientWidth - 2 * horzMargin, boxSize.height());
  setFixedSize(clientWidth, clientHeight);

  // centred on the screen
  move(screen.x() + (screen.width() - clientWidth) / 2, screen.y() + (screen.height() - clientHeight) / 2);
}

// With only Abort and Retry, Escape does nothing and the dialog stays open, while the close box
// ends it with mrCancel.
void TqwMessageForm::reject() {
  if (fCancelResult != mrNone) done(fCancelResult);
  else if (fClosing) done(mrCancel);  // the close box without a cancel button
}

void TqwMessageForm::closeEvent(QCloseEvent* e) {
  // QDialog's handler calls reject on a visible dialog, so the flag must be set around that call
  // and cleared after it.
  fClosing = true;
  QDialog::closeEvent(e);
  fClosing = false;
}

void TqwMessageForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (fDefaultButton) fDefaultButton->setFocus();
}

}  // namespace qw

/*
 * Shows how far a long operation has come while it runs on the GUI thread and holds up the event
 * loop. Callers push captions, notes and positions into the wait window, whose setters for these
 * process pending events so that it repaints; the process window shows a count of seconds and does
 * not process events itself. Two global pointers name the current windows without owning them, and
 * each window clears the pointer to itself when it is destroyed.
 */
#include "foundation/forms/progress_forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>

#include <cmath>

#include "foundation/forms/event_guard.h"

namespace qw {

TProgressWaitForm* ProgressWaitForm = nullptr;
TProcessForm* ProcessForm = nullptr;

namespace {

// Any waiting handler can run inside this call, a click or a timer among them, so state must be
// consistent before it and may have changed after it.
void PumpMessages() { QCoreApplication::processEvents(); }

// Adding the screen's origin keeps the window on its own screen when there are several. On a
// screen 1920 wide starting at 0, a frame 316 wide goes to (1920 - 316) / 2 = 802.
void CentreOnScreen(QWidget* w) {
  QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  if (!s) return;
  QRect r = s->geometry();
  w->move(r.x() + (r.width() - w->frameGeometry().width()) / 2, r.y() + (r.height() - w->frameGeometry().height()) / 2);
}

constexpr Qt::WindowFlags kDialogFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
constexpr int kMargin = 8;
constexpr int kWidth = 300;

}  // namespace

// ---- TProgressWaitForm ----

TProgressWaitForm::TProgressWaitForm(QWidget* parent)
    : QWidget(parent, kDialogFlags | Qt::WindowStaysOnTopHint),
      pbProgress(new QProgressBar(this)),
      lProcess(new QLabel(this)),
      lbIncrementInfo(new QLabel(this)),
      Timer(new QTimer(this)),
      TimerMessages(new QTimer(this)) {
  pbProgress->setObjectName(QStringLiteral("pbProgress"));
  lProcess->setObjectName(QStringLiteral("lProcess"));
  lbIncrementInfo->setObjectName(QStringLiteral("lbIncrementInfo"));
  Timer->setObjectName(QStringLiteral("Timer"));
  TimerMessages->setObjectName(QStringLiteral("TimerMessages"));

  lProcess->setWordWrap(true);
  lProcess->setGeometry(kMargin, kMargin, kWidth, 34);
  pbProgress->setGeometry(kMargin, 48, kWidth, 18);
  pbProgress->setTextVisible(false);
  // The counter takes the bar's very place; SetFormMode shows only one of the two at a time.
  lbIncrementInfo->setGeometry(kMargin, 48, kWidth, 18);
  setFixedWidth(kWidth + 2 * kMargin);
  resize(kWidth + 2 * kMargin, 48 + 18 + kMargin);

  Timer->setInterval(100);
  TimerMessages->setInterval(10);
  GuardedConnect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
  GuardedConnect(TimerMessages, &QTimer::timeout, this, [this] { TimerMessagesTimer(); });

  SetFormMode(fmProgress);
  // the hourglass while the window lives
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    // Override cursors form a stack, so this push needs exactly one restore; fCursorSet remembers
    // that it is due.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    fCursorSet = true;
  }
  setCursor(Qt::WaitCursor);
  lProcess->setCursor(Qt::WaitCursor);
  pbProgress->setCursor(Qt::WaitCursor);
}

TProgressWaitForm::~TProgressWaitForm() {
  // The timers stop and the global is cleared before the last event run, or a handler in it could
  // still reach this dying window.
  Timer->stop();
  TimerMessages->stop();
  if (ProgressWaitForm == this) ProgressWaitForm = nullptr;
  RestoreCursor();
  PumpMessages();
}

// Both closing and destroying the window come here; without the flag the second call would pop a
// cursor that other code pushed.
void TProgressWaitForm::RestoreCursor() {
  if (!fCursorSet) return;
  fCursorSet = false;
  QApplication::restoreOverrideCursor();
}

std::string TProgressWaitForm::GetFormCaption() const { return windowTitle().toStdString(); }

void TProgressWaitForm::SetFormCaption(const std::string& Value) {
  PumpMessages();
  setWindowTitle(QString::fromStdString(Value));
  PumpMessages();
}

std::string TProgressWaitForm::GetFormNote() const { return lProcess->text().toStdString(); }

void TProgressWaitForm::SetFormNote(const std::string& Value) {
  PumpMessages();
  lProcess->setText(QString::fromStdString(Value));
  PumpMessages();
}

void TProgressWaitForm::SetIncrementInfo(const std::string& Value) {
  lbIncrementInfo->setText(QString::fromStdString(Value));
  PumpMessages();
}

void TProgressWaitForm::SetProgressPosition(int32_t Value) {
  pbProgress->setValue(Value);
  PumpMessages();
  pbProgress->repaint();
  repaint();
  PumpMessages();
}

void TProgressWaitForm::SetFormMode(TFormMode Value) {
  fFormMode = Value;
  switch (Value) {
    case fmProgress:
      pbProgress->show();
      lbIncrementInfo->hide();
      break;
    case fmIncrement:
      pbProgress->hide();
      lbIncrementInfo->show();
      break;
    case fmAuto:
      pbProgress->setRange(0, 100);
      pbProgress->setValue(0);
      pbProgress->show();
      lbIncrementInfo->hide();
      Timer->start();
      break;
    // Needs the note's text set first, as its height is measured only here. With a note 16 high
    // and a margin of 8 the counter lands at 16 + 2 * 8 = 32, and the window becomes 32 + 18 + 8 =
    // 58 high.
    case fmIncrementMini: {
      pbProgress->hide();
      // the note takes the height of its text; the counter one margin below it
      lProcess->resize(lProcess->width(), std::max(1, lProcess->heightForWidth(lProcess->width())));
      const int margin = lProcess->y();
      lbIncrementInfo->move(lbIncrementInfo->x(), lProcess->height() + 2 * margin);
      lbIncrementInfo->show();
      resize(width(), lbIncrementInfo->y() + lbIncrementInfo->height() + margin);
      break;
    }
  }
}

void TProgressWaitForm::DoShowCurrentPercent(int32_t aPercentDone, const std::string& AMessageCaption) {
  // Halves go to the even number in the default rounding mode: 33 percent of a maximum of 250 is
  // 82.5 and gives 82.
  const double pos = std::nearbyint(pbProgress->maximum() / 100.0 * aPercentDone);
  DoShowCurrentPosition(static_cast<int32_t>(pos), AMessageCaption);
}

// Closing only hides the window, so the next report shows it again. QProgressBar ignores a value
// outside its range, and an empty caption keeps the old note.
void TProgressWaitForm::DoShowCurrentPosition(int32_t aCurrentPosition, const std::string& AMessageCaption) {
  if (!isVisible()) show();
  PumpMessages();
  pbProgress->setValue(aCurrentPosition);
  if (!AMessageCaption.empty() && AMessageCaption != GetFormNote()) lProcess->setText(QString::fromStdString(AMessageCaption));
  PumpMessages();
}

void TProgressWaitForm::TimerTimer() {
  const int p = pbProgress->value();
  // From 90 the bar still goes to 100; 100 is not below 95, so the next tick returns it to 10.
  pbProgress->setValue(p < 95 ? p + 10 : 10);
  PumpMessages();
}

void TProgressWaitForm::TimerMessagesTimer() {
  PumpMessages();
  pbProgress->update();
}

void TProgressWaitForm::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  CentreOnScreen(this);
}

void TProgressWaitForm::closeEvent(QCloseEvent* e) {
  RestoreCursor();
  QWidget::closeEvent(e);
  PumpMessages();
}

// ProgressWaitForm is not set here; a caller that wants ShowProgressPosition to find the window
// without passing it must assign the pointer.
std::unique_ptr<TProgressWaitForm> ShowProgressWaitForm(const std::string& Caption, const std::string& Note,
                                                        int32_t Max, bool ShowNow) {
  auto form = std::make_unique<TProgressWaitForm>();
  form->SetFormCaption(Caption);
  form->SetFormNote(Note);
  form->pbProgress->setMaximum(Max);
  form->pbProgress->setValue(0);
  if (ShowNow) form->show();
  return form;
}

void ShowProgressPosition(int32_t Position, TProgressWaitForm* Form) {
  if (!Form) Form = ProgressWaitForm;
  if (Form) Form->DoShowCurrentPosition(Position);
  PumpMessages();
}

// ---- TProcessForm ----

TProcessForm::TProcessForm(QWidget* parent)
    : QWidget(parent, kDialogFlags),
      ProcessText(new QLabel(this)),
      ProgressBar(new QProgressBar(this)),
      lbSubProcess(new QLabel(this)),
      Timer(new QTimer(this)),
      lbTime(new QLabel(QStringLiteral("0"), this)) {
  ProcessText->setObjectName(QStringLiteral("ProcessText"));
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  lbSubProcess->setObjectName(QStringLiteral("lbSubProcess"));
  Timer->setObjectName(QStringLiteral("Timer"));
  lbTime->setObjectName(QStringLiteral("lbTime"));

  QPalette red = ProcessText->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  ProcessText->setPalette(red);
  ProcessText->setWordWrap(true);
  ProcessText->setGeometry(kMargin, kMargin, kWidth, 34);
  ProgressBar->setGeometry(kMargin, 48, kWidth, 18);
  lbSubProcess->setGeometry(kMargin, 72, kWidth - 60, 18);
  lbTime->setGeometry(kMargin + kWidth - 56, 72, 56, 18);
  lbTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lbSubProcess->hide();
  lbTime->hide();
  resize(kWidth + 2 * kMargin, 72 + 18 + kMargin);

  Timer->setInterval(1000);
  GuardedConnect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
}

TProcessForm::~TProcessForm() {
  if (ProcessForm == this) ProcessForm = nullptr;
}

void TProcessForm::SetSubProcess(const std::string& Value) {
  fSubProcess = Value;
  lbSubProcess->setVisible(!Value.empty());
  lbSubProcess->setText(QString::fromStdString(Value));
}

// Changes only the label; cTime counts on by itself, so with cTime at 4 the next tick shows 5
// whatever was set here.
void TProcessForm::SetTimeInterval(int32_t Value) { lbTime->setText(QString::number(Value)); }

void TProcessForm::TimerTimer() {
  ++cTime;
  lbTime->setText(QString::number(cTime));
}

void TProcessForm::closeEvent(QCloseEvent* e) {
  // Cleared already on closing, as the object may live on hidden; the comparison spares a pointer
  // that names another window.
  if (ProcessForm == this) ProcessForm = nullptr;
  QWidget::closeEvent(e);
}

}  // namespace qw

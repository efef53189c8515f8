#pragma once
// Small progress windows of long operations that run in the user-interface
// thread: they stay on top and let the events flow whenever they change.
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

namespace qw {

enum TFormMode { fmProgress, fmIncrement, fmAuto, fmIncrementMini };

class TProgressWaitForm : public QWidget {
  Q_OBJECT
 public:
  explicit TProgressWaitForm(QWidget* parent = nullptr);
  ~TProgressWaitForm() override;

  std::string GetFormCaption() const;
  void SetFormCaption(const std::string& Value);
  std::string GetFormNote() const;
  void SetFormNote(const std::string& Value);
  TFormMode GetFormMode() const { return fFormMode; }
  // fmProgress: the bar; fmIncrement: the counter; fmAuto: the bar running
  // by itself (0, 10, ..., 100, then 10 again); fmIncrementMini: the counter
  // under the note in a window shrunk to fit
  void SetFormMode(TFormMode Value);
  void SetIncrementInfo(const std::string& Value);
  int32_t GetProgressPosition() const { return pbProgress->value(); }
  void SetProgressPosition(int32_t Value);

  // shows the window when hidden, the bar at round(maximum / 100 * aPercentDone),
  // and AMessageCaption as the note when given
  void DoShowCurrentPercent(int32_t aPercentDone, const std::string& AMessageCaption = std::string());
  void DoShowCurrentPosition(int32_t aCurrentPosition, const std::string& AMessageCaption = std::string());

  // the timers' handlers
  void TimerTimer();
  void TimerMessagesTimer();

  QProgressBar* pbProgress;
  QLabel* lProcess;
  QLabel* lbIncrementInfo;
  QTimer* Timer;          // 100 ms: the automatic mode
  QTimer* TimerMessages;  // 10 ms: lets the events flow and repaints the bar

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void RestoreCursor();
  TFormMode fFormMode = fmProgress;
  bool fCursorSet = false;
};

// the current wait window of a long file operation (not owned; null: none)
extern TProgressWaitForm* ProgressWaitForm;

// a new wait window with caption, note and a bar of 0..Max at 0, shown when
// ShowNow; the caller frees it
std::unique_ptr<TProgressWaitForm> ShowProgressWaitForm(const std::string& Caption, const std::string& Note,
                                                        int32_t Max, bool ShowNow);
// the position on Form, or on ProgressWaitForm when Form is null
void ShowProgressPosition(int32_t Position, TProgressWaitForm* Form);

class TProcessForm : public QWidget {
  Q_OBJECT
 public:
  explicit TProcessForm(QWidget* parent = nullptr);
  ~TProcessForm() override;

  std::string GetSubProcess() const { return fSubProcess; }
  // shown under the bar only when not empty
  void SetSubProcess(const std::string& Value);
  void SetTimeInterval(int32_t Value);
  void TimerTimer();  // one more second

  QLabel* ProcessText;
  QProgressBar* ProgressBar;
  QLabel* lbSubProcess;
  QTimer* Timer;
  QLabel* lbTime;
  int32_t cTime = 0;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  std::string fSubProcess;
};

// the open process window (not owned; cleared when it closes)
extern TProcessForm* ProcessForm;

}  // namespace qw

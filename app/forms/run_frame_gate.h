#pragma once
// The frames of a run: while the run goes, the windows that show it compose
// their picture only when the run draws a frame. A window that holds a GL
// view is composed whole on every update of any of its controls; the run's
// fields, tabs and views change together, once per frame.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace qw {

class TRunFrameGate : public QObject {
 public:
  // the windows are held: their updates wait for the next frame
  void Hold(const std::vector<QWidget*>& Windows);
  // every window held is drawn now and stays held
  void Frame();
  // the windows go free; what waited is drawn now (Now) or at the next pass of the message loop
  void Release(bool Now);
  bool Holding() const { return fHolding; }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  struct TWindow {
    QPointer<QWidget> Window;
    bool Waiting = false;  // an update of the window was held back
  };
  std::vector<TWindow> fWindows;
  bool fHolding = false;
  // a window drawn now
  void Draw(TWindow& W);
};

}  // namespace qw

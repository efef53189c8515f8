#include "app/forms/run_frame_gate.h"

#include <QApplication>
#include <QEvent>

#include <algorithm>

namespace qw {

void TRunFrameGate::Hold(const std::vector<QWidget*>& Windows) {
  // windows no longer in the list go free
  for (TWindow& w : fWindows)
    if (w.Window && std::find(Windows.begin(), Windows.end(), w.Window.data()) == Windows.end()) {
      w.Window->removeEventFilter(this);
      if (w.Waiting) QCoreApplication::postEvent(w.Window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
      w.Window = nullptr;
    }
  fWindows.erase(std::remove_if(fWindows.begin(), fWindows.end(), [](const TWindow& w) { return !w.Window; }),
                 fWindows.end());
  for (QWidget* top : Windows) {
    if (!top) continue;
    const bool known =
        std::any_of(fWindows.begin(), fWindows.end(), [top](const TWindow& w) { return w.Window == top; });
    if (known) continue;
    top->installEventFilter(this);
    fWindows.push_back({top, false});
  }
  fHolding = true;
}

void TRunFrameGate::Draw(TWindow& W) {
  if (!W.Window) return;
  // an update request still posted joins the ones held back: the window is
  // then composed once (a second request would compose it once more)
  const bool held = fHolding;
  fHolding = true;
  QCoreApplication::sendPostedEvents(W.Window, QEvent::UpdateRequest);
  fHolding = false;
  if (W.Waiting && W.Window) {
    W.Waiting = false;
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(W.Window, &request);
  }
  fHolding = held;
}

void TRunFrameGate::Frame() {
  for (TWindow& w : fWindows) Draw(w);
}

void TRunFrameGate::Release(bool Now) {
  fHolding = false;
  for (TWindow& w : fWindows) {
    if (!w.Window) continue;
    if (Now) Draw(w);
    w.Window->removeEventFilter(this);
    if (w.Waiting) {
      w.Waiting = false;
      QCoreApplication::postEvent(w.Window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    }
  }
  fWindows.clear();
}

bool TRunFrameGate::eventFilter(QObject* Watched, QEvent* Event) {
  // a question or a dialog of the run shows the windows as they are
  if (Event->type() != QEvent::UpdateRequest || !fHolding || QApplication::activeModalWidget()) return false;
  for (TWindow& w : fWindows)
    if (w.Window == Watched) {
      w.Waiting = true;
      return true;
    }
  return false;
}

}  // namespace qw

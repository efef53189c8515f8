/*
 * Pumps the Qt event loop while an application-wide filter sets aside key, mouse and wheel events,
 * then inspects or discards some of them and posts the rest back. The routines that look at
 * waiting input share one queue object and follow the same order: pump, examine or erase, release.
 * Posted events wait in Qt's own queue, so the next pump catches them again, which lets one call
 * report a key and a later one take it. The two modifier flags carry state between such calls.
 */
#include "modeltext/forms/message_queue.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <deque>
#include <memory>

namespace qw {

// KeyMessagePending sets and clears these flags; PeekKeyMessage reads ShiftDown for letter case
// but never sets it, so a Shift press must pass through KeyMessagePending first to count.
bool ShiftDown = false;
bool CtrlDown = false;

namespace {

// a key press runs on while auto-repeat or a stuck key keeps sending it
constexpr int kMaxFlushedKeys = 10000;

// Types not listed here, such as paint and timer events, are delivered normally during a pump, so
// their handlers run inside it.
bool IsHeldInput(QEvent::Type t) {
  switch (t) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel: return true;
    default: return false;
  }
}

bool IsKey(const QEvent* e) { return e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease; }

// The cast is unchecked: call it only for an event that IsKey accepts.
int KeyOf(const QEvent* e) { return static_cast<const QKeyEvent*>(e)->key(); }

// Holds user input that arrives while it pumps; hands back what is left.
class TInputQueue : public QObject {
 public:
  struct TPending {
    // Becomes null if the receiver is destroyed while its event is held.
    QPointer<QObject> Receiver;
    std::unique_ptr<QEvent> Event;
  };
  std::deque<TPending> Queue;

  explicit TInputQueue(QObject* parent) : QObject(parent) { QCoreApplication::instance()->installEventFilter(this); }

  // lets the events flow; user input is held instead of delivered
  void Pump() {
    // A counter rather than a flag: a handler run by processEvents may pump again, and the inner
    // pump's end must not stop the outer one from holding.
    ++fHolding;
    QCoreApplication::processEvents();
    --fHolding;
  }

  // what was not removed goes back to its receiver, oldest first
  void Release() {
    // postEvent takes ownership, hence release(); an event whose receiver is gone stays owned here
    // and is destroyed by the clear.
    for (auto& p : Queue)
      if (p.Receiver) QCoreApplication::postEvent(p.Receiver.data(), p.Event.release());
    Queue.clear();
  }

  int FirstKey() const {
    for (size_t i = 0; i < Queue.size(); ++i)
      if (IsKey(Queue[i].Event.get())) return static_cast<int>(i);
    return -1;
  }

 protected:
  bool eventFilter(QObject* receiver, QEvent* e) override {
    if (fHolding == 0 || !IsHeldInput(e->type())) return false;
    // Qt keeps ownership of the event it passes to a filter, so a clone is stored; returning true
    // stops the delivery.
    Queue.push_back({receiver, std::unique_ptr<QEvent>(e->clone())});
    return true;
  }

 private:
  int fHolding = 0;
};

// The application object owns the queue, so this turns null when the application is destroyed and
// InputQueue can build a new one for the next.
QPointer<TInputQueue> gQueue;

TInputQueue* InputQueue() {
  if (!gQueue && QCoreApplication::instance()) gQueue = new TInputQueue(QCoreApplication::instance());
  return gQueue.data();
}

void RemoveAll(TInputQueue* q, bool (*match)(const QEvent*)) {
  for (auto it = q->Queue.begin(); it != q->Queue.end();) {
    if (match(it->Event.get())) it = q->Queue.erase(it);
    else ++it;
  }
}

void FlushMatching(bool (*match)(const QEvent*)) {
  TInputQueue* q = InputQueue();
  if (!q) return;
  q->Pump();
  RemoveAll(q, match);
  q->Release();
}

}  // namespace

int32_t VirtualKeyCode(int QtKey) {
  if (QtKey >= Qt::Key_A && QtKey <= Qt::Key_Z) return QtKey;  // 'A'..'Z'
  if (QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9) return QtKey;  // '0'..'9'
  // Qt numbers its function keys consecutively, so F5 gives 0x70 + 4 = 0x74.
  if (QtKey >= Qt::Key_F1 && QtKey <= Qt::Key_F24) return 0x70 + (QtKey - Qt::Key_F1);
  switch (QtKey) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Pause: return 19;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    default: return 0;
  }
}

bool KeyMessagePending() {
  TInputQueue* q = InputQueue();
  if (!q) return false;
  q->Pump();
  bool result = false;
  int i = q->FirstKey();
  if (i < 0) {
    ShiftDown = false;
    CtrlDown = false;
  } else {
    const QEvent* e = q->Queue[static_cast<size_t>(i)].Event.get();
    const int key = KeyOf(e);
    if (e->type() == QEvent::KeyPress) {
      if (key == Qt::Key_Shift || key == Qt::Key_Control) {
        (key == Qt::Key_Shift ? ShiftDown : CtrlDown) = true;
        // the press and the repeats of the same key right after it
        auto it = q->Queue.erase(q->Queue.begin() + i);
        // Mouse events in between are stepped over and kept. With Shift, move, Shift, A waiting,
        // both Shift presses go, and the move and the A remain.
        while (it != q->Queue.end()) {
          if (!IsKey(it->Event.get())) {
            ++it;
            continue;
          }
          if (it->Event->type() != QEvent::KeyPress || KeyOf(it->Event.get()) != key) break;
          it = q->Queue.erase(it);
        }
      } else {
        result = true;
      }
    } else {
      if (key == Qt::Key_Shift) ShiftDown = false;
      if (key == Qt::Key_Control) CtrlDown = false;
      q->Queue.erase(q->Queue.begin() + i);
    }
  }
  q->Release();
  return result;
}

char PeekKeyMessage(bool Remove) {
  TInputQueue* q = InputQueue();
  if (!q) return 0;
  q->Pump();
  char result = 0;
  int i = q->FirstKey();
  if (i < 0) {
    ShiftDown = false;
    CtrlDown = false;
  } else {
    int32_t code = VirtualKeyCode(KeyOf(q->Queue[static_cast<size_t>(i)].Event.get()));
    // With ShiftDown false, 'A' (65) becomes 'a' (97); digits and other codes outside 65 to 90 are
    // unchanged.
    if (code >= 'A' && code <= 'Z' && !ShiftDown) code += 'a' - 'A';
    result = static_cast<char>(code);
    if (Remove) q->Queue.erase(q->Queue.begin() + i);
  }
  q->Release();
  return result;
}

void FlushKeyMessages() {
  // The first call leaves the press waiting and the second removes it.
  for (int n = 0; n < kMaxFlushedKeys && KeyMessagePending(); ++n) PeekKeyMessage(true);
}

void FlushMouseMoveMessages() {
  FlushMatching([](const QEvent* e) { return e->type() == QEvent::MouseMove; });
}

void FlushLeftButtonDownMessages() {
  FlushMatching([](const QEvent* e) {
    return e->type() == QEvent::MouseButtonPress && static_cast<const QMouseEvent*>(e)->button() == Qt::LeftButton;
  });
}

void FlushMouseWheelMessages() {
  FlushMatching([](const QEvent* e) { return e->type() == QEvent::Wheel; });
}

bool IsCursorOverControl(const QWidget* Control) {
  if (!Control) return false;
  const QPoint p = QCursor::pos();
  const QPoint o = Control->mapToGlobal(QPoint(0, 0));
  // A control at x = 10 with width 100 accepts x from 10 through 110.
  return p.x() >= o.x() && p.x() <= o.x() + Control->width() && p.y() >= o.y() && p.y() <= o.y() + Control->height();
}

}  // namespace qw

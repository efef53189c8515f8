/*
 * Puts key, wheel and mouse events into Qt's queue, lets the queue functions look at them or take
 * them out, and then runs processEvents to see what still arrives. A line edit that counts its
 * input is the receiver, so an event that was removed shows as a count or text that did not
 * change. Posted events wait until processEvents runs, and the checks made before that call depend
 * on it. ShiftDown and CtrlDown are globals that outlive a single call, so every test starts by
 * building a Fixture, which clears them and shows the window.
 */
#include "modeltext/forms/message_queue.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <vector>

#include "tests/foundation/forms/gui_test_util.h"

using namespace qw;

namespace {

QApplication& App() { return test::GuiApp(); }

// a control that counts the input that reaches it
class Target : public QLineEdit {
 public:
  int wheels = 0, moves = 0, presses = 0, keys = 0;

 protected:
  // Not passed on to QLineEdit. Accepting the event ends its way here.
  void wheelEvent(QWheelEvent* e) override {
    ++wheels;
    e->accept();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    ++moves;
    QLineEdit::mouseMoveEvent(e);
  }
  void mousePressEvent(QMouseEvent* e) override {
    ++presses;
    QLineEdit::mousePressEvent(e);
  }
  // Passed on to QLineEdit so that the typed letter shows up in text(). The tests read there which
  // keys arrived and in which order.
  void keyPressEvent(QKeyEvent* e) override {
    ++keys;
    QLineEdit::keyPressEvent(e);
  }
};

// input that waits in the queue, as a long operation leaves it
void PostKey(QObject* to, QEvent::Type type, int key, const QString& text = QString()) {
  // Qt takes ownership of a posted event and deletes it, so it must come from new.
  QCoreApplication::postEvent(to, new QKeyEvent(type, key, Qt::NoModifier, text));
}
void PostWheel(QWidget* to) {
  QPointF p(5, 5);
  // The angle is given in eighths of a degree: 120 is 15 degrees, one notch of a usual wheel.
  QCoreApplication::postEvent(to, new QWheelEvent(p, to->mapToGlobal(p), QPoint(), QPoint(0, 120), Qt::NoButton,
                                                  Qt::NoModifier, Qt::NoScrollPhase, false));
}
void PostMouse(QWidget* to, QEvent::Type type, Qt::MouseButton button) {
  QPointF p(5, 5);
  // buttons() describes the state during the event: a press includes its own button, while a move
  // here has none held.
  Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
  QCoreApplication::postEvent(to, new QMouseEvent(type, p, to->mapToGlobal(p), button, buttons, Qt::NoModifier));
}

// Members are built in the order of declaration, so appReady must stay in front of target: a
// widget created before the QApplication aborts the program.
struct Fixture {
  bool appReady = (App(), true);  // before any widget
  Target target;
  Fixture() {
    ShiftDown = CtrlDown = false;
    // Without tracking, Qt delivers moves only while a button is held, and the posted moves have
    // none.
    target.setMouseTracking(true);
    target.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&target));
    // Delivers what showing the window has queued, so that a test starts with its own events only.
    QCoreApplication::processEvents();
  }
  // Takes out waiting keys and delivers the rest while target still exists; the members are
  // destroyed after this body.
  ~Fixture() {
    FlushKeyMessages();
    QCoreApplication::processEvents();
  }
};

}  // namespace

TEST(MessageQueue, APendingKeyStaysUntilRead) {
  Fixture f;
  PostKey(&f.target, QEvent::KeyPress, Qt::Key_Q, "q");
  EXPECT_TRUE(KeyMessagePending());
  EXPECT_TRUE(KeyMessagePending()) << "looking does not remove it";
  EXPECT_EQ(PeekKeyMessage(false), 'q');
  // the window has not seen it; once left alone it gets it
  EXPECT_EQ(f.target.keys, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(f.target.text(), "q");

  // read with Remove: gone for good
  PostKey(&f.target, QEvent::KeyPress, Qt::Key_W, "w");
  EXPECT_EQ(PeekKeyMessage(true), 'w');
  EXPECT_FALSE(KeyMessagePending());
  QCoreApplication::processEvents();
  EXPECT_EQ(f.target.text(), "q");
}

// Shift messages are consumed by KeyMessagePending, which notes them in ShiftDown and answers
// false even though a letter waits behind them. The next call finds the letter. The events are
// posted with Qt::NoModifier, so the Shift state has to be carried from call to call by the flag.
TEST(MessageQueue, ShiftDecidesTheLetterCase) {
  Fixture f;
  // Shift held: its press (and its repeats) are taken, then Q waits
  PostKey(&f.target, QEvent::KeyPress, Qt::Key_Shift);
  PostKey(&f.target, QEvent::KeyPress, Qt::Key_Shift);
  PostKey(&f.target, QEvent::KeyPress, Qt::Key_Q, "Q");
  EXPECT_FALSE(KeyMessagePending());
  EXPECT_TRUE(ShiftDown);
  EXPECT_TRUE(KeyMessagePending());
  EXPECT_EQ(PeekKeyMessage(true), 'Q');
  // Shift released
  PostKey(&f.target, QEvent::KeyRelease, Qt::Key_Shift);
  PostKey(&f.target, QEvent::KeyPress, Qt::Key_Q, "q");
  EXPECT_FALSE(KeyMessagePending());
  EXPECT_FALSE(ShiftDown);
  EXPECT_TRUE(KeyMessagePending());
  EXPECT_EQ(PeekKeyMessage(true), 'q');

  // Control sets its own flag; an empty queue clears both
  PostKey(&f.target, QEvent::KeyPress, Qt::Key_Control);
  EXPECT_FALSE(KeyMessagePending());
  EXPECT_TRUE(CtrlDown);
  // Set by hand as a leftover state; the next look at the empty queue must clear it together with
  // CtrlDown.
  ShiftDown = true;
  EXPECT_FALSE(KeyMessagePending());
  EXPECT_FALSE(CtrlDown);
  EXPECT_FALSE(ShiftDown);
  ShiftDown = true;
  EXPECT_EQ(PeekKeyMessage(true), 0);
  EXPECT_FALSE(ShiftDown);
}

TEST(MessageQueue, KeyCodes) {
  Fixture f;
  struct Case {
    int key;
    char code;
  };
  // No text is posted with these keys, so the code has to come from the key itself. Letters come
  // out in lower case because ShiftDown is false. F1 gives 0x70, which is also the code of 'p', so
  // a caller cannot tell these two apart by the returned character.
  for (Case c : {Case{Qt::Key_Escape, 27}, Case{Qt::Key_Return, 13}, Case{Qt::Key_Space, ' '}, Case{Qt::Key_5, '5'},
                 Case{Qt::Key_F1, 0x70}, Case{Qt::Key_Z, 'z'}}) {
    PostKey(&f.target, QEvent::KeyPress, c.key);
    EXPECT_EQ(PeekKeyMessage(true), c.code) << c.key;
  }
  // a key-up is a key message too
  PostKey(&f.target, QEvent::KeyRelease, Qt::Key_A);
  EXPECT_EQ(PeekKeyMessage(true), 'a');
  EXPECT_EQ(VirtualKeyCode(Qt::Key_Left), 37);
  EXPECT_EQ(VirtualKeyCode(Qt::Key_Delete), 46);
}

TEST(MessageQueue, FlushKeyMessagesRemovesKeysWhileOneIsPending) {
  Fixture f;
  PostKey(&f.target, QEvent::KeyPress, Qt::Key_A, "a");
  PostKey(&f.target, QEvent::KeyPress, Qt::Key_B, "b");
  PostWheel(&f.target);
  PostKey(&f.target, QEvent::KeyPress, Qt::Key_C, "c");
  // The wheel event between B and C does not stop the flush: it is passed over and stays in the
  // queue, and C behind it is still removed.
  FlushKeyMessages();
  EXPECT_FALSE(KeyMessagePending());
  QCoreApplication::processEvents();
  EXPECT_EQ(f.target.keys, 0);
  EXPECT_EQ(f.target.text(), "");
  EXPECT_EQ(f.target.wheels, 1) << "other input reaches its window";

  // a key-up or a Shift press answers "nothing pending": the flush ends there
  PostKey(&f.target, QEvent::KeyPress, Qt::Key_A, "a");
  PostKey(&f.target, QEvent::KeyRelease, Qt::Key_A, "a");
  PostKey(&f.target, QEvent::KeyPress, Qt::Key_D, "d");
  // A's press is removed, then its key-up makes KeyMessagePending answer false, and D is left to
  // reach the window.
  FlushKeyMessages();
  QCoreApplication::processEvents();
  EXPECT_EQ(f.target.text(), "d");
  PostKey(&f.target, QEvent::KeyPress, Qt::Key_Shift);
  PostKey(&f.target, QEvent::KeyPress, Qt::Key_E, "e");
  FlushKeyMessages();
  QCoreApplication::processEvents();
  // E is delivered behind the D that arrived earlier, hence "de".
  EXPECT_EQ(f.target.text(), "de");
}

TEST(MessageQueue, FiveWheelMessagesGoInOneFlush) {
  Fixture f;
  for (int i = 0; i < 5; ++i) PostWheel(&f.target);
  PostKey(&f.target, QEvent::KeyPress, Qt::Key_X, "x");
  FlushMouseWheelMessages();
  QCoreApplication::processEvents();
  EXPECT_EQ(f.target.wheels, 0);
  EXPECT_EQ(f.target.text(), "x") << "the key stays";
}

TEST(MessageQueue, MouseMovesAndLeftButtonPresses) {
  Fixture f;
  for (int i = 0; i < 4; ++i) PostMouse(&f.target, QEvent::MouseMove, Qt::NoButton);
  PostMouse(&f.target, QEvent::MouseButtonPress, Qt::LeftButton);
  FlushMouseMoveMessages();
  QCoreApplication::processEvents();
  EXPECT_EQ(f.target.moves, 0);
  EXPECT_EQ(f.target.presses, 1);

  // The press from the first half has already been counted.
  f.target.presses = 0;
  PostMouse(&f.target, QEvent::MouseButtonPress, Qt::LeftButton);
  PostMouse(&f.target, QEvent::MouseButtonPress, Qt::LeftButton);
  PostMouse(&f.target, QEvent::MouseButtonPress, Qt::RightButton);
  PostMouse(&f.target, QEvent::MouseMove, Qt::NoButton);
  FlushLeftButtonDownMessages();
  QCoreApplication::processEvents();
  EXPECT_EQ(f.target.presses, 1) << "the right button stays";
  EXPECT_EQ(f.target.moves, 1);
}

// The control is 40 by 20, so its last pixel is at offset 39, 19. Offset 40, 20 still counts as
// over it, while 41 or 21 does not.
TEST(MessageQueue, CursorOverControlIncludesTheEdges) {
  Fixture f;
  // away from the screen's edge, so that the cursor can stand on every side of it
  f.target.setGeometry(100, 100, 40, 20);
  QCoreApplication::processEvents();
  const QPoint o = f.target.mapToGlobal(QPoint(0, 0));
  struct Case {
    QPoint at;
    bool over;
  };
  for (Case c : {Case{o, true}, Case{o + QPoint(40, 20), true}, Case{o + QPoint(20, 10), true},
                 Case{o + QPoint(41, 10), false}, Case{o + QPoint(-1, 10), false}, Case{o + QPoint(10, 21), false}}) {
    QCursor::setPos(c.at);
    // If the platform does not move the cursor, the check below would say nothing about the
    // function, so the test stops here.
    ASSERT_EQ(QCursor::pos(), c.at);
    EXPECT_EQ(IsCursorOverControl(&f.target), c.over) << c.at.x() - o.x() << "," << c.at.y() - o.y();
  }
  EXPECT_FALSE(IsCursorOverControl(nullptr));
}

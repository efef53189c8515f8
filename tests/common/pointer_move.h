#pragma once
// A pointer move that the view tests wait for.
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <QPoint>
#include <QTest>
#include <QWidget>

namespace qw::test {

// the mouse moved over a widget as a person moves it (QTest::mouseMove), and
// the move waited for: on a real display a move with no button held goes
// through the X server's pointer and reaches the widget after a round trip,
// which one pass of the event loop does not always wait for
inline void MoveMouse(QWidget* widget, QPoint at) {
  struct TMoveSeen : QObject {
    QPoint global;
    bool seen = false;
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::MouseMove && o->isWidgetType() &&
          static_cast<QMouseEvent*>(e)->globalPosition().toPoint() == global)
        seen = true;
      return false;
    }
  } filter;
  filter.global = widget->mapToGlobal(at);
  // the pointer already there moves nowhere: no event comes
  const bool already = QCursor::pos() == filter.global;
  qApp->installEventFilter(&filter);
  QTest::mouseMove(widget, at);
  if (!already) (void)QTest::qWaitFor([&] { return filter.seen; }, 5000);
  qApp->removeEventFilter(&filter);
}

}  // namespace qw::test

#pragma once
// A drag from a graph window's list as a person makes it: clicks on rows of
// the list select them, a press and a move of the mouse start the list's own
// drag, which hands its mime data to a QDrag. Qt's offscreen platform ends
// such a drag at once (a real display's drag is called off), so the drag's
// mime data is taken from that QDrag and
// the drag events go to the widget under the drop point the way Qt delivers
// them (QApplication routes them to the first widget up the chain that takes
// drops).
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <vector>

#include "results/forms/var_graphs.h"

namespace qw::test {

// the mime data of the drag the list l starts with the rows selected; null when it starts none
inline const QMimeData* StartTreeDrag(QTreeWidget* l, const std::vector<int>& rows, QPointer<QDrag>& drag) {
  for (size_t i = 0; i < rows.size(); ++i)
    QTest::mouseClick(l->viewport(), Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier,
                      l->visualItemRect(l->topLevelItem(rows[i])).center());
  const QPoint p = l->visualItemRect(l->topLevelItem(rows[0])).center();
  const auto before = l->findChildren<QDrag*>();
  // A real display's drag runs a loop of its own until the mouse button comes
  // up, which no synthesised event does: once it runs it is called off (its
  // mime data stays for the drop below). Offscreen it has ended already.
  QTimer cancel;
  cancel.setInterval(10);
  QObject::connect(&cancel, &QTimer::timeout, [l, before] {
    for (QDrag* d : l->findChildren<QDrag*>())
      if (!before.contains(d)) QDrag::cancel();
  });
  cancel.start();
  QTest::mousePress(l->viewport(), Qt::LeftButton, Qt::NoModifier, p);
  // the first move makes the press a drag, the next one beyond the drag distance starts it
  QTest::mouseMove(l->viewport(), p + QPoint(1, 1));
  QTest::mouseMove(l->viewport(), p + QPoint(3, 2 * QApplication::startDragDistance() + 2));
  drag = nullptr;
  for (QDrag* d : l->findChildren<QDrag*>())
    if (!before.contains(d)) drag = d;
  EXPECT_TRUE(drag) << "the list started no drag";
  if (!drag) return nullptr;
  // Qt frees the drag once it has ended; here the drop is still to come
  QCoreApplication::removePostedEvents(drag, QEvent::DeferredDelete);
  return drag->mimeData();
}

// the same from the list of a graph window
inline const QMimeData* StartListDrag(TQWVarGraphs& w, const std::vector<int>& rows, QPointer<QDrag>& drag) {
  return StartTreeDrag(w.VarsList()->ListViewVars(), rows, drag);
}

// enter, move and drop at a point of target; true when the drop was taken
inline bool DragTo(QWidget* target, const QMimeData* mime, QPoint at, bool* entered = nullptr) {
  QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  if (entered) *entered = enter.isAccepted();
  if (!enter.isAccepted()) return false;
  QDragMoveEvent move(at + QPoint(3, 2), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
  if (!move.isAccepted()) return false;
  QDropEvent drop(QPointF(at + QPoint(3, 2)), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

}  // namespace qw::test

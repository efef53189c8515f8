/*
 * Carries a pointer to the drag object inside the mime data and answers a target's drag events
 * through two call-backs. DispatchDragEvent gets the pointer back with DragObjectOf and accepts or
 * ignores the event by the call-back's answer.
 */
#include "foundation/forms/drag_object.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>

#include <exception>

#include "foundation/messages.h"

namespace qw {

TQWDragMimeData::TQWDragMimeData(TQWCustomDragObject* dragObject) : fDragObject(dragObject) {
  // The empty entry only announces the format; the pointer travels in the member, so it is usable
  // just within this process.
  setData(QString::fromLatin1(kFormat), QByteArray());
}

TQWCustomDragObject* DragObjectOf(const QMimeData* data) {
  auto* d = qobject_cast<const TQWDragMimeData*>(data);
  return d ? d->DragObject() : nullptr;
}

bool DispatchDragEvent(QEvent* Event, const std::function<bool(const TQWCustomDragObject*)>& Over,
                       const std::function<bool(TQWCustomDragObject*)>& Drop) {
  switch (Event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both kinds.
      auto* d = static_cast<QDragMoveEvent*>(Event);
      if (Over(DragObjectOf(d->mimeData()))) d->acceptProposedAction();
      else d->ignore();
      return true;
    }
    case QEvent::Drop: {
      auto* d = static_cast<QDropEvent*>(Event);
      try {
        if (Drop(DragObjectOf(d->mimeData()))) d->acceptProposedAction();
        else d->ignore();
      } catch (const std::exception& ex) {
        d->ignore();
        AppMessageDlg(ex.what(), mtError, mbOK);
      }
      return true;
    }
    default: return false;
  }
}

}  // namespace qw

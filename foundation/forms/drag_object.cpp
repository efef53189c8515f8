#include "foundation/forms/drag_object.h"

namespace qw {

TQWDragMimeData::TQWDragMimeData(TQWCustomDragObject* dragObject) : fDragObject(dragObject) {
  setData(QString::fromLatin1(kFormat), QByteArray());
}

TQWCustomDragObject* DragObjectOf(const QMimeData* data) {
  auto* d = qobject_cast<const TQWDragMimeData*>(data);
  return d ? d->DragObject() : nullptr;
}

}  // namespace qw

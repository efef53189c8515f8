#pragma once
// The drag object of the program's drag and drop: the objects being dragged
// and the control that started the drag. It rides in the drag's mime data.
// The items are the program's objects (window variables, mostly); a target
// tells their kinds apart by their classes.
#include <QMimeData>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

#include "foundation/qw_object.h"

class QEvent;

namespace qw {

class TQWCustomDragObject;
// raised by a target with the drag object and itself for each item it takes
using TQWDragDrop = std::function<void(TQWCustomDragObject& DragObject, QObject* Sender)>;

class TQWCustomDragObject {
 public:
  TQWCustomDragObject() = default;
  std::vector<TObject*> Items;  // the dragged objects in order; not owned
  QWidget* Sender = nullptr;    // the control that started the drag
  TQWDragDrop OnDragDrop;
};

// the mime data of a drag that carries a drag object (owned by its creator)
class TQWDragMimeData : public QMimeData {
  Q_OBJECT
 public:
  static constexpr const char* kFormat = "application/x-qwsprig-drag-object";
  explicit TQWDragMimeData(TQWCustomDragObject* dragObject);
  TQWCustomDragObject* DragObject() const { return fDragObject; }

 private:
  TQWCustomDragObject* fDragObject;
};

// the drag object of a drag's mime data; null when it carries none
TQWCustomDragObject* DragObjectOf(const QMimeData* data);

// a drop target's drag events answered by its two tests: Over (may the drag
// object, null for a foreign drag, be dropped) on entering and moving, Drop
// (take it; false refuses) on the drop, where an error is shown and refuses
// it. True when the event was one of the three (it is then handled).
bool DispatchDragEvent(QEvent* Event, const std::function<bool(const TQWCustomDragObject*)>& Over,
                       const std::function<bool(TQWCustomDragObject*)>& Drop);

}  // namespace qw

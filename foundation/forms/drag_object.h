#pragma once
// The drag object of the program's drag and drop: the objects being dragged
// and the control that started the drag. It rides in the drag's mime data.
#include <QMimeData>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace qw {

class TQWCustomDragObject {
 public:
  TQWCustomDragObject() = default;
  std::vector<void*> Items;  // the dragged objects in order; not owned
  QWidget* Sender = nullptr;  // the control that started the drag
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

}  // namespace qw

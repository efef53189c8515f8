#pragma once
// The list view whose drags carry the objects behind the selected rows.
#include <QTreeWidget>

#include <memory>

#include "foundation/forms/drag_object.h"

namespace qw {

class TQWListView : public QTreeWidget {
  Q_OBJECT
 public:
  explicit TQWListView(QWidget* parent = nullptr);
  ~TQWListView() override;

  // the object behind a row (not owned; null: none)
  static void SetItemData(QTreeWidgetItem* Item, TObject* Data);
  static TObject* ItemData(const QTreeWidgetItem* Item);

  // Start of a drag: the previous drag object goes; a new one gets the data
  // of the selected rows in row order and this view as its sender. Without
  // any such data there is none (null).
  TQWCustomDragObject* DoStartDrag();
  TQWCustomDragObject* LastDragObject() const { return fLastDragObject.get(); }

 protected:
  void startDrag(Qt::DropActions supportedActions) override;

 private:
  std::unique_ptr<TQWCustomDragObject> fLastDragObject;
};

}  // namespace qw

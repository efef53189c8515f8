/*
 * Keeps an object pointer with each row and gathers those of the selected rows when a drag starts.
 * The view owns the drag object, which stays valid after the drag until the next DoStartDrag or
 * the view's end.
 */
#include "foundation/forms/qw_list_view.h"

#include <QDrag>

namespace qw {

namespace {
constexpr int kDataRole = Qt::UserRole + 0x51;
}

TQWListView::TQWListView(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setDragEnabled(true);
}

TQWListView::~TQWListView() = default;

void TQWListView::SetItemData(QTreeWidgetItem* Item, TObject* Data) {
  // The pointer is stored as an integer in column 0; a row never given one reads back as 0, which
  // is null.
  if (Item) Item->setData(0, kDataRole, QVariant::fromValue(reinterpret_cast<quintptr>(Data)));
}

TObject* TQWListView::ItemData(const QTreeWidgetItem* Item) {
  if (!Item) return nullptr;
  return reinterpret_cast<TObject*>(Item->data(0, kDataRole).value<quintptr>());
}

TQWCustomDragObject* TQWListView::DoStartDrag() {
  fLastDragObject.reset();
  auto obj = std::make_unique<TQWCustomDragObject>();
  for (int i = 0; i < topLevelItemCount(); ++i) {
    QTreeWidgetItem* it = topLevelItem(i);
    if (!it->isSelected()) continue;
    // Selected rows without an object are skipped: with rows 1 and 3 selected and data only on 1,
    // one item is carried.
    if (TObject* data = ItemData(it)) obj->Items.push_back(data);
  }
  if (obj->Items.empty()) return nullptr;
  obj->Sender = this;
  fLastDragObject = std::move(obj);
  return fLastDragObject.get();
}

void TQWListView::startDrag(Qt::DropActions supportedActions) {
  TQWCustomDragObject* obj = DoStartDrag();
  if (!obj) {
    // the drag goes on without an object of ours
    QTreeWidget::startDrag(supportedActions);
    return;
  }
  auto* drag = new QDrag(this);
  drag->setMimeData(new TQWDragMimeData(obj));
  // exec returns when the drag is over.
  drag->exec(supportedActions);
}

}  // namespace qw

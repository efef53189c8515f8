/*
 * Adapts Qt's panel, combo box, tab bar and check list for the program's forms. Where a control
 * calls back into a form, on a docked panel's visibility change and for each tab's image, the
 * handler is optional and runs guarded, so an exception is reported and the control finishes its
 * work. The check list derives its selection mode from two stored flags.
 */
#include "foundation/forms/qw_controls.h"

#include <QAbstractItemView>

#include <algorithm>

#include "foundation/forms/event_guard.h"

namespace qw {

TQWPanel::TQWPanel(QWidget* parent) : QFrame(parent) { setFrameShape(QFrame::StyledPanel); }

TDockedPanel::TDockedPanel(QWidget* parent) : QFrame(parent) { setFrameShape(QFrame::StyledPanel); }

void TDockedPanel::setVisible(bool visible) {
  // isHidden() equals the wanted visibility exactly when the call changes something. The handler
  // runs for showing as well as hiding, and before the change, so it still sees the old state.
  if (visible == isHidden())
    GuardedEvent([&] {
      if (onSetUnvisible) onSetUnvisible(this);
    });
  QFrame::setVisible(visible);
}

// ---- TQWComboBoxEx ----

TQWComboBoxEx::TQWComboBoxEx(QWidget* parent) : QComboBox(parent) { setMaxVisibleItems(8); }

// With 20 items, 8 allowed, rows 16 high and a control 24 high this is 8 * (16 + 4) + 24 + 2 =
// 186.
int32_t TQWComboBoxEx::DroppedListHeight() const {
  int32_t n = std::max(1, std::min(count(), maxVisibleItems()));
  int32_t itemHeight = count() > 0 ? view()->sizeHintForRow(0) : fontMetrics().height();
  return n * (itemHeight + 4) + height() + 2;
}

void TQWComboBoxEx::showPopup() {
  QComboBox::showPopup();
  // as wide as the control, as high as its items; the place stays
  if (QWidget* popup = view()->window(); popup && popup != window()) popup->resize(width(), DroppedListHeight());
}

// ---- TQWTabControl ----

TQWTabControl::TQWTabControl(QWidget* parent) : QTabBar(parent) {}

void TQWTabControl::DrawTabImages() {
  for (int i = 0; i < count(); ++i) {
    // The tab's own index is the default; one outside Images, such as -1, gives an empty icon.
    int32_t image = i;
    GuardedEvent([&] {
      if (OnGetImageIndex) OnGetImageIndex(this, i, image);
    });
    setTabIcon(i, image >= 0 && image < Images.size() ? Images[image] : QIcon());
  }
}

// ---- TQWCheckListBox ----

TQWCheckListBox::TQWCheckListBox(QWidget* parent) : QListWidget(parent) { UpdateSelectionMode(); }

void TQWCheckListBox::SetMultiSelect(bool Value) {
  fMultiSelect = Value;
  UpdateSelectionMode();
}

void TQWCheckListBox::SetExtendedSelect(bool Value) {
  fExtendedSelect = Value;
  UpdateSelectionMode();
}

void TQWCheckListBox::UpdateSelectionMode() {
  if (!fMultiSelect) setSelectionMode(QAbstractItemView::SingleSelection);
  else setSelectionMode(fExtendedSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::MultiSelection);
}

QListWidgetItem* TQWCheckListBox::AddItem(const QString& Text, bool Checked) {
  auto* it = new QListWidgetItem(Text, this);
  it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
  it->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
  return it;
}

bool TQWCheckListBox::GetChecked(int32_t Index) const {
  const QListWidgetItem* it = item(Index);
  return it && it->checkState() == Qt::Checked;
}

void TQWCheckListBox::SetChecked(int32_t Index, bool Value) {
  if (QListWidgetItem* it = item(Index)) it->setCheckState(Value ? Qt::Checked : Qt::Unchecked);
}

// Probes a point just inside each edge, so a partly shown row counts. No row at the bottom means
// the list ends above it. With rows 3 to 9 in view, 2 gives false and 9 true.
bool ListBoxItemVisible(const QListWidget* ListBox, int32_t Index) {
  if (!ListBox) return false;
  const QWidget* vp = ListBox->viewport();
  QModelIndex top = ListBox->indexAt(QPoint(1, 1));
  QModelIndex bottom = ListBox->indexAt(QPoint(1, vp->height() - 2));
  int32_t topRow = top.isValid() ? top.row() : 0;
  if (Index < topRow) return false;
  return !bottom.isValid() || Index <= bottom.row();
}

}  // namespace qw

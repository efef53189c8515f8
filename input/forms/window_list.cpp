/*
 * Keeps the list of the program's open windows and shows it in a small tool window. The registry's
 * vector is the source: each window that joins or leaves makes the registry pass the whole vector
 * to SetWindows, which adds and removes items until they match. The form deletes itself when
 * closed, and its destructor tells the registry through fOnWindowDestroy, so that the next
 * ShowWindowList makes a new one.
 */
#include "input/forms/window_list.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/forms/event_guard.h"

namespace qw {

namespace {
// The item data under this role holds the window's address as a void pointer, by which items are
// matched to windows.
constexpr int kWindowRole = Qt::UserRole + 1;

QWidget* WindowOf(const QListWidgetItem* item) {
  return item ? static_cast<QWidget*>(item->data(kWindowRole).value<void*>()) : nullptr;
}
}  // namespace

TWindowListForm::TWindowListForm(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName("WindowListForm");
  setWindowTitle("Windows");
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ListView = new QListWidget(this);
  ListView->setObjectName("ListView");
  ListView->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView->setMouseTracking(true);
  ListView->setCursor(Qt::PointingHandCursor);
  layout->addWidget(ListView);
  GuardedConnect(ListView, &QListWidget::itemClicked, this, [this](QListWidgetItem* i) { ChooseWindow(i); });
}

TWindowListForm::~TWindowListForm() {
  // The order matters: the flag stops ChooseWindow, then the registry forgets the form, and only
  // then are the items cleared.
  Destroying = true;
  if (fOnWindowDestroy) fOnWindowDestroy(this);
  ListView->clear();
}

void TWindowListForm::SetWindows(const std::vector<QWidget*>& List) {
  fWindowList = List;
  ListView->setUpdatesEnabled(false);
  // new windows get an item with their icon (the default icon when they have none)
  for (QWidget* w : List) {
    bool held = false;
    // Items are matched by address, so two windows with the same caption keep an item each.
    for (int i = 0; i < ListView->count() && !held; ++i) held = WindowOf(ListView->item(i)) == w;
    if (held) continue;
    QIcon icon = w->windowIcon();
    if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_FileIcon);
    auto* item = new QListWidgetItem(icon, w->windowTitle(), ListView);
    item->setData(kWindowRole, QVariant::fromValue(static_cast<void*>(w)));
  }
  // items of windows that went are deleted with their icons
  for (int i = ListView->count() - 1; i >= 0; --i)
    if (std::find(List.begin(), List.end(), WindowOf(ListView->item(i))) == List.end()) delete ListView->takeItem(i);
  ListView->setUpdatesEnabled(true);
}

void TWindowListForm::RefreshCaptions() {
  for (int i = 0; i < ListView->count(); ++i)
    if (QWidget* w = WindowOf(ListView->item(i))) ListView->item(i)->setText(w->windowTitle());
}

void TWindowListForm::SelectWindow(QWidget* Window) {
  for (int i = 0; i < ListView->count(); ++i)
    if (WindowOf(ListView->item(i)) == Window) {
      ListView->setCurrentRow(i);
      return;
    }
}

void TWindowListForm::ChooseWindow(QListWidgetItem* Item) {
  if (Destroying) return;
  QWidget* w = WindowOf(Item);
  // The address is only compared until it is found in fWindowList, so an item left over from a
  // window that has gone does nothing.
  if (!w || std::find(fWindowList.begin(), fWindowList.end(), w) == fWindowList.end()) return;
  w->setVisible(true);
  // A disabled window is made visible but neither raised nor activated.
  if (w->isEnabled()) {
    w->raise();
    w->activateWindow();
  }
}

void TWindowListForm::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    GuardedEvent([&] { ChooseWindow(ListView->currentItem()); });
    return;
  }
  QWidget::keyPressEvent(e);
}

void TWindowListForm::closeEvent(QCloseEvent* e) {
  Destroying = true;
  QWidget::closeEvent(e);
}

// ---------------------------------------------------------------- registry

TWindowRegistry& TWindowRegistry::Instance() {
  static TWindowRegistry registry;
  return registry;
}

void TWindowRegistry::OnAddWindow(QWidget* Window) {
  if (!Window || std::find(fWindows.begin(), fWindows.end(), Window) != fWindows.end()) return;
  fWindows.push_back(Window);
  if (fListForm) fListForm->SetWindows(fWindows);
}

void TWindowRegistry::OnDestroyWindow(QWidget* Window) {
  // The address is compared and not followed, so a window can call this from its own destructor.
  fWindows.erase(std::remove(fWindows.begin(), fWindows.end(), Window), fWindows.end());
  if (fListForm) fListForm->SetWindows(fWindows);
}

void TWindowRegistry::OnRenameWindow(QWidget* Window) {
  if (fListForm) fListForm->RefreshCaptions();
}

TWindowListForm* TWindowRegistry::ShowWindowList() {
  if (!fListForm) {
    fListForm = new TWindowListForm;
    // Without this reset the registry would go on using a form that has deleted itself on closing.
    fListForm->fOnWindowDestroy = [this](TWindowListForm*) { fListForm = nullptr; };
  }
  // The list is brought up to date at every call, not only for a new form.
  fListForm->SetWindows(fWindows);
  fListForm->show();
  fListForm->raise();
  return fListForm;
}

}  // namespace qw

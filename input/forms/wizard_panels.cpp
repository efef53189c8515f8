/*
 * Builds four side windows of the model wizard: the docked element tree, the docked property
 * panel, a small window listing the progress of a mouse operation, and a host window for the
 * identifier list. They do not change the model themselves; they report to their owner through
 * callbacks, which are tested before each call and so may stay unset. Mouse events of the tree
 * pass through the explorer's event filter before the tree sees them: a press selects, opens a
 * menu or arms a drag, a move starts the drag, a release drops the node. A right press stores
 * NodeAtCursor, and the menu action chosen afterwards uses it and clears it. Closing a docked
 * panel only hides it, while the two tool windows are deleted when closed.
 */
#include "input/forms/wizard_panels.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

#include "foundation/forms/event_guard.h"
#include "foundation/messages.h"
#include "input/forms/form_util.h"

namespace qw {

using forms::ResQ;

namespace {
constexpr int32_t kAbortCaption = 853;
}  // namespace

// ---------------------------------------------------------------- explorer

TExplorerForm::TExplorerForm(QWidget* parent) : QDockWidget(parent) {
  setObjectName("ExplorerForm");
  setWindowTitle(ResQ(1373));
  PanelForExplorer = new QWidget(this);
  PanelForExplorer->setObjectName("PanelForExplorer");
  auto* layout = new QVBoxLayout(PanelForExplorer);
  layout->setContentsMargins(0, 0, 0, 0);
  ObjectView = new QTreeWidget(PanelForExplorer);
  ObjectView->setObjectName("ObjectView");
  ObjectView->setHeaderHidden(true);
  ObjectView->setColumnCount(1);
  // Only the platform's edit key opens the in-place editor from the tree itself, so a double click
  // does not; the menu action calls editItem, which works regardless of the triggers.
  ObjectView->setEditTriggers(QAbstractItemView::EditKeyPressed);
  ObjectView->setSelectionMode(QAbstractItemView::SingleSelection);
  // the right button's press opens the menus (MousePress), not a context-menu event
  ObjectView->setContextMenuPolicy(Qt::PreventContextMenu);
  layout->addWidget(ObjectView);
  setWidget(PanelForExplorer);

  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName("PopupMenu");
  miEditText = PopupMenu->addAction("Edit the name");
  miEditText->setObjectName("miEditText");
  miCopy = PopupMenu->addAction("Make a copy");
  miCopy->setObjectName("miCopy");
  miDelete = PopupMenu->addAction("Delete the element");
  miDelete->setObjectName("miDelete");
  PopupMenuCreate = new QMenu(this);
  PopupMenuCreate->setObjectName("PopupMenuCreate");
  miAddElement = PopupMenuCreate->addAction("Add an element to the group");
  miAddElement->setObjectName("miAddElement");

  GuardedConnect(miEditText, &QAction::triggered, this, [this] {
    if (NodeAtCursor && Level(NodeAtCursor) == 2) {
      ObjectView->setCurrentItem(NodeAtCursor);
      // Set after setCurrentItem, because a change of the current item clears this flag through
      // the currentItemChanged connection below.
      NodeTextEditing = true;
      ObjectView->editItem(NodeAtCursor);
    }
    NodeAtCursor = nullptr;
  });
  // Shared by delete and copy. The callback comes in by reference and is read when the action
  // fires, so one assigned after construction is still found. Level 2 and deeper nodes qualify,
  // whereas renaming takes level 2 only.
  auto nodeAction = [this](std::function<void(QTreeWidgetItem*)>& event) {
    if (NodeAtCursor && Level(NodeAtCursor) >= 2) {
      ObjectView->setCurrentItem(NodeAtCursor);
      if (event) event(NodeAtCursor);
    }
    NodeAtCursor = nullptr;
  };
  GuardedConnect(miDelete, &QAction::triggered, this, [this, nodeAction] { nodeAction(fonDeleteNode); });
  GuardedConnect(miCopy, &QAction::triggered, this, [this, nodeAction] { nodeAction(fonCopyNode); });
  GuardedConnect(PopupMenuCreate, &QMenu::triggered, this, [this](QAction* a) {
    // items without a tag have actions of their own
    if (NodeAtCursor && Level(NodeAtCursor) == 1 && a->data().isValid()) {
      ObjectView->setCurrentItem(NodeAtCursor);
      if (fonAddElement) fonAddElement(a);
    }
    NodeAtCursor = nullptr;
  });
  GuardedConnect(ObjectView, &QTreeWidget::currentItemChanged, this, [this] { NodeTextEditing = false; });
  // The viewport receives the mouse events and the tree widget the focus and key events, so the
  // filter has to sit on both.
  ObjectView->viewport()->installEventFilter(this);
  ObjectView->installEventFilter(this);
}

// Counts the ancestors: a top-level node gives 0, a category below it 1, an element 2, a
// sub-element 3. A null node gives -1, so it passes none of the level tests.
int TExplorerForm::Level(const QTreeWidgetItem* Node) {
  int level = 0;
  for (const QTreeWidgetItem* p = Node ? Node->parent() : nullptr; p; p = p->parent()) ++level;
  return Node ? level : -1;
}

// Pos is in viewport coordinates. Empty space and the top-level node leave NodeAtCursor null and
// open nothing. For a category the menu is left to fShouldPopup, and PopupPos already holds the
// screen position when that is called. CanPopUp holds back the element menu only.
void TExplorerForm::ShowContextMenu(const QPoint& Pos) {
  QTreeWidgetItem* node = ObjectView->itemAt(Pos);
  NodeAtCursor = node && Level(node) > 0 ? node : nullptr;
  if (!NodeAtCursor) return;
  PopupPos = ObjectView->viewport()->mapToGlobal(Pos);
  if (Level(NodeAtCursor) == 1) {
    if (fShouldPopup) fShouldPopup(NodeAtCursor);
  } else if (CanPopUp) {
    miEditText->setEnabled(Level(NodeAtCursor) == 2);
    PopupMenu->popup(ObjectView->viewport()->mapToGlobal(Pos));
  }
}

void TExplorerForm::PaintSelection() {
  // the multi-selection in bold red (a change of look is no edit of a name)
  const QSignalBlocker quiet(ObjectView);
  // Walks the whole tree rather than just SelList, so nodes that have left the multi-selection get
  // their normal font and colour back.
  QTreeWidgetItemIterator it(ObjectView);
  for (; *it; ++it) {
    QTreeWidgetItem* n = *it;
    const bool in = std::find(SelList.begin(), SelList.end(), n) != SelList.end();
    QFont f = n->font(0);
    f.setBold(in);
    n->setFont(0, f);
    n->setForeground(0, in ? QBrush(Qt::red) : QBrush());
  }
}

// Only level 2 nodes can join the multi-selection; null, categories and sub-elements are ignored.
void TExplorerForm::ToggleSelection(QTreeWidgetItem* Node) {
  if (!Node || Level(Node) != 2) return;
  auto i = std::find(SelList.begin(), SelList.end(), Node);
  if (i == SelList.end())
    SelList.push_back(Node);
  else
    SelList.erase(i);
  PaintSelection();
}

void TExplorerForm::ClearSelection() {
  // Each plain press comes through here, so the walk over the tree is skipped when nothing was
  // marked.
  if (SelList.empty()) return;
  SelList.clear();
  PaintSelection();
}

// The right button is tested first, so it opens a menu whatever modifiers are held and leaves the
// multi-selection alone. A press without Ctrl or Shift ends the multi-selection, Ctrl toggles one
// node, and Shift adds a range.
void TExplorerForm::MousePress(QMouseEvent* m) {
  NodeAtCursor = nullptr;
  NodeTextEditing = false;
  const QPoint pos = m->position().toPoint();
  QTreeWidgetItem* node = ObjectView->itemAt(pos);
  const auto mods = m->modifiers();
  if (m->button() == Qt::RightButton) {
    ShowContextMenu(pos);
  } else if (!(mods & (Qt::ControlModifier | Qt::ShiftModifier))) {
    ClearSelection();
    if (m->button() == Qt::LeftButton) {
      // OldNode is the fixed end of a later Shift range. Ctrl and Shift presses do not move it.
      if (node && Level(node) == 2) OldNode = node;
      // a press on the selected element arms a drag when its category holds more than one
      if (node && node == ObjectView->currentItem() && Level(node) == 2 && node->parent()->childCount() > 1 &&
          (!fOnCanStartDrag || fOnCanStartDrag())) {
        // The tree has not handled this press yet, so currentItem() is still the earlier
        // selection: pressing another node merely selects it, and a second press is needed to drag
        // it. oldY is the start from which the drag distance is measured.
        oldY = pos.y();
        fDragNode = node;
        Dragging = false;
        newIndex = -1;
      }
    }
  } else if (m->button() == Qt::LeftButton && (mods & Qt::ControlModifier)) {
    ToggleSelection(node);
  } else if (m->button() == Qt::LeftButton && (mods & Qt::ShiftModifier)) {
    QTreeWidgetItem* cur = ObjectView->currentItem();
    if (OldNode && cur && Level(OldNode) == 2 && Level(cur) == 2 && OldNode->parent() == cur->parent()) {
      QTreeWidgetItem* cat = cur->parent();
      // The range runs from OldNode to the pressed node, or to the current node when the press
      // hits nothing in that category. With OldNode at 4 and a press on 1, the ends are swapped
      // and children 1 to 4 are added. Nodes already marked stay marked and are not entered twice.
      int a = cat->indexOfChild(OldNode), b = cat->indexOfChild(node && node->parent() == cat ? node : cur);
      if (a > b) std::swap(a, b);
      for (int i = a; i <= b; ++i)
        if (std::find(SelList.begin(), SelList.end(), cat->child(i)) == SelList.end()) SelList.push_back(cat->child(i));
      PaintSelection();
    }
  }
}

// Gives the target's index within the category, or -1 for a drop that is refused: on empty space,
// on the dragged node itself, on a category or sub-element, in another category, or when
// fOnAcceptDrop says no.
int TExplorerForm::DropIndex(QTreeWidgetItem* Target) const {
  if (!fDragNode || !Target || Target == fDragNode || Level(Target) != 2 || Target->parent() != fDragNode->parent())
    return -1;
  QTreeWidgetItem* cat = Target->parent();
  const int from = cat->indexOfChild(fDragNode), to = cat->indexOfChild(Target);
  if (fOnAcceptDrop && !fOnAcceptDrop(from, to)) return -1;
  return to;
}

void TExplorerForm::DropNode(QTreeWidgetItem* Target) {
  QTreeWidgetItem* node = fDragNode;
  // DropIndex reads fDragNode and CancelDrag clears it, hence the copy in node and this order.
  // Cancelling before the test below also restores the cursor after a refused drop.
  newIndex = DropIndex(Target);
  CancelDrag();
  if (newIndex < 0 || !node) return;
  QTreeWidgetItem* cat = node->parent();
  const int from = cat->indexOfChild(node);
  {
    // the wizard takes no selection change while the node moves
    const forms::TFlagGuard changing(Changing);
    const QSignalBlocker quiet(ObjectView);
    cat->takeChild(from);
    // The index was taken before the node was removed, so the node ends at the place the target
    // had. In A B C D, dropping A on C inserts at 2 and gives B C A D; dropping D on B inserts at
    // 1 and gives A D B C.
    cat->insertChild(newIndex, node);
    ObjectView->setCurrentItem(node);
    node->setExpanded(true);
  }
  // Called after the signals are released and with the tree already in its new order, so the
  // receiver has only to bring its own list into line.
  if (fonChangeElementPosition) fonChangeElementPosition(from, newIndex);
}

void TExplorerForm::CancelDrag() {
  fDragNode = nullptr;
  Dragging = false;
  // Only the drag cursor is removed; this also runs on releases that ended no drag, when another
  // cursor may be set.
  if (ObjectView->viewport()->cursor().shape() == Qt::DragMoveCursor) ObjectView->viewport()->unsetCursor();
}

bool TExplorerForm::eventFilter(QObject* Watched, QEvent* Event) {
  bool swallow = false;
  const QEvent::Type t = Event->type();
  if (Watched == ObjectView->viewport() &&
      (t == QEvent::MouseButtonPress || t == QEvent::MouseMove || t == QEvent::MouseButtonRelease)) {
    GuardedEvent([&] {
      auto* m = static_cast<QMouseEvent*>(Event);
      // The early return below leaves just the lambda with swallow still false, so the tree itself
      // still receives the quick press. Timestamps are unsigned, so they are compared before being
      // subtracted.
      if (t == QEvent::MouseButtonPress) {
        // a quick second press (a double click's) is not the explorer's
        if (fReleaseSeen && m->timestamp() >= fLastRelease && m->timestamp() - fLastRelease < kQuickPress) return;
        MousePress(m);
        // the right button only opens the menus: the selection stays
        swallow = m->button() == Qt::RightButton;
      } else if (t == QEvent::MouseMove && fDragNode && (m->buttons() & Qt::LeftButton)) {
        // Only vertical travel counts. With a drag distance of 10 and oldY at 100, y 109 starts
        // nothing and y 110 starts the drag; until then the moves still reach the tree.
        if (!Dragging && std::abs(m->position().toPoint().y() - oldY) >= QApplication::startDragDistance()) {
          Dragging = true;
          ObjectView->viewport()->setCursor(Qt::DragMoveCursor);
        }
        // while dragging the tree's own selection stays where it is
        swallow = Dragging;
        // Follows the pointer during the drag; DropNode works the index out afresh at the release.
        if (Dragging) newIndex = DropIndex(ObjectView->itemAt(m->position().toPoint()));
      } else if (t == QEvent::MouseButtonRelease) {
        fLastRelease = m->timestamp();
        fReleaseSeen = true;
        if (Dragging)
          DropNode(ObjectView->itemAt(m->position().toPoint()));
        else
          CancelDrag();
      }
    });
  } else if (Watched == ObjectView && Event->type() == QEvent::FocusOut) {
    // the user leaves the tree: the multi-selection ends (a menu or a
    // question that opens over it keeps it)
    const Qt::FocusReason r = static_cast<QFocusEvent*>(Event)->reason();
    if (r == Qt::MouseFocusReason || r == Qt::TabFocusReason || r == Qt::BacktabFocusReason)
      GuardedEvent([&] { ClearSelection(); });
  } else if (Watched == ObjectView && Event->type() == QEvent::KeyPress &&
             static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape && fDragNode) {
    // Escape is used up only while a drag is armed or running; otherwise it goes on to the tree.
    CancelDrag();
    swallow = true;
  }
  return swallow || QDockWidget::eventFilter(Watched, Event);
}

void TExplorerForm::closeEvent(QCloseEvent* e) {
  // closing only hides the panel
  e->ignore();
  hide();
  if (fonSetUnvisible) fonSetUnvisible(this);
}

// ---------------------------------------------------------------- property panel

TInspectorForm::TInspectorForm(QWidget* parent) : QDockWidget(parent) {
  setObjectName("InspectorForm");
  setWindowTitle(ResQ(1375));
  Scroll = new QScrollArea(this);
  Scroll->setObjectName("InspectorScroll");
  Scroll->setWidgetResizable(true);
  Scroll->setFrameShape(QFrame::NoFrame);
  PanelForData = new QWidget;
  PanelForData->setObjectName("PanelForData");
  DataLayout = new QVBoxLayout(PanelForData);
  DataLayout->setContentsMargins(0, 0, 0, 0);
  Scroll->setWidget(PanelForData);
  setWidget(Scroll);
}

void TInspectorForm::SetScrollData() {
  // the scroll area fits its range to the panel's controls; steps of 10
  PanelForData->adjustSize();
  Scroll->verticalScrollBar()->setSingleStep(10);
}

// Only widens the panel, and only when it is docked in a main window and visible. With a panel of
// 300, a viewport of 280, 450 wanted and a window of 1000, the panel would need 470 but is held to
// 400, two fifths of the window. A panel already wider than that limit keeps its width.
void TInspectorForm::FitWidth() {
  auto* window = qobject_cast<QMainWindow*>(parentWidget());
  if (!window || isFloating() || !isVisible()) return;
  // the panel's controls at their smallest, beside a vertical scroll bar
  const int wanted = PanelForData->minimumSizeHint().width() + Scroll->verticalScrollBar()->sizeHint().width();
  const int have = Scroll->viewport()->width();
  if (wanted <= have) return;
  // the view and the explorer keep the larger part of the window
  const int width = std::min(this->width() + wanted - have, window->width() * 2 / 5);
  if (width > this->width()) window->resizeDocks({this}, {width}, Qt::Horizontal);
}

// Scrolls back to the top left corner of the panel.
void TInspectorForm::SetScrollClient() { Scroll->ensureVisible(0, 0); }

void TInspectorForm::closeEvent(QCloseEvent* e) {
  e->ignore();
  hide();
  if (fonSetUnvisible) fonSetUnvisible(this);
}

// ---------------------------------------------------------------- drag info

TComponentDragInfoForm::TComponentDragInfoForm(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName("MouseOperationInfoForm");
  // The window frees itself once closed, so an owner that keeps a pointer to it has to drop it
  // when fonDragCancel is called.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  ListBox = new QListWidget(this);
  ListBox->setObjectName("ListBox");
  layout->addWidget(ListBox, 1);
  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  auto* right = new QVBoxLayout(Panel1);
  right->setContentsMargins(0, 0, 0, 0);
  Button1 = new QPushButton(ResQ(kAbortCaption), Panel1);
  Button1->setObjectName("Button1");
  right->addWidget(Button1);
  right->addStretch(1);
  layout->addWidget(Panel1);
  resize(320, 140);
  GuardedConnect(Button1, &QPushButton::clicked, this, [this] { close(); });
  // Key presses go to the list when it has the focus, so Escape is caught there.
  ListBox->installEventFilter(this);
}

void TComponentDragInfoForm::AddLine(const std::string& Text) {
  const QString t = QString::fromStdString(Text);
  // Only a repeat of the last line is dropped: A, A, B, A is shown as A, B, A.
  if (ListBox->count() > 0 && ListBox->item(ListBox->count() - 1)->text() == t) return;
  ListBox->addItem(t);
  ListBox->scrollToBottom();
}

bool TComponentDragInfoForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == ListBox && Event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) {
    close();
    return true;
  }
  return QWidget::eventFilter(Watched, Event);
}

void TComponentDragInfoForm::closeEvent(QCloseEvent* e) {
  // Set before the callback, so code reached from fonDragCancel can tell that the window is
  // already closing.
  Closing = true;
  e->accept();
  GuardedEvent([&] {
    if (fonDragCancel) fonDragCancel(this);
  });
}

// ---------------------------------------------------------------- identifier host

TIdentStayOnTopForm::TIdentStayOnTopForm(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName("IdentStayOnTopForm");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(ResQ(697));
  // The layout starts empty; the content is put in from outside.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

void TIdentStayOnTopForm::closeEvent(QCloseEvent* e) {
  // The window is deleted only after this handler has returned, so fonClosing still receives a
  // live window.
  e->accept();
  // the list goes back before the host frees its children
  GuardedEvent([&] {
    if (fonClosing) fonClosing(this);
  });
}

}  // namespace qw

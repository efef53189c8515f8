#include "input/forms/wizard_panels.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/forms/event_guard.h"
#include "foundation/messages.h"
#include "input/forms/form_util.h"

namespace qw {

using forms::ResQ;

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
  ObjectView->setEditTriggers(QAbstractItemView::EditKeyPressed);
  ObjectView->setSelectionMode(QAbstractItemView::SingleSelection);
  ObjectView->setContextMenuPolicy(Qt::CustomContextMenu);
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

  GuardedConnect(ObjectView, &QTreeWidget::customContextMenuRequested, this,
                 [this](const QPoint& p) { ShowContextMenu(p); });
  GuardedConnect(miEditText, &QAction::triggered, this, [this] {
    if (NodeAtCursor && Level(NodeAtCursor) == 2) {
      ObjectView->setCurrentItem(NodeAtCursor);
      NodeTextEditing = true;
      ObjectView->editItem(NodeAtCursor);
    }
    NodeAtCursor = nullptr;
  });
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
    if (NodeAtCursor && Level(NodeAtCursor) == 1) {
      ObjectView->setCurrentItem(NodeAtCursor);
      if (fonAddElement) fonAddElement(a);
    }
    NodeAtCursor = nullptr;
  });
  GuardedConnect(ObjectView, &QTreeWidget::currentItemChanged, this, [this] { NodeTextEditing = false; });
  ObjectView->viewport()->installEventFilter(this);
}

int TExplorerForm::Level(const QTreeWidgetItem* Node) {
  int level = 0;
  for (const QTreeWidgetItem* p = Node ? Node->parent() : nullptr; p; p = p->parent()) ++level;
  return Node ? level : -1;
}

void TExplorerForm::ShowContextMenu(const QPoint& Pos) {
  QTreeWidgetItem* node = ObjectView->itemAt(Pos);
  NodeAtCursor = node && Level(node) > 0 ? node : nullptr;
  if (!NodeAtCursor) return;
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
  if (SelList.empty()) return;
  SelList.clear();
  PaintSelection();
}

bool TExplorerForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == ObjectView->viewport() && Event->type() == QEvent::MouseButtonPress) {
    GuardedEvent([&] {
      auto* m = static_cast<QMouseEvent*>(Event);
      NodeAtCursor = nullptr;
      NodeTextEditing = false;
      QTreeWidgetItem* node = ObjectView->itemAt(m->position().toPoint());
      const auto mods = m->modifiers();
      if (m->button() == Qt::LeftButton && (mods & Qt::ControlModifier)) {
        ToggleSelection(node);
      } else if (m->button() == Qt::LeftButton && (mods & Qt::ShiftModifier)) {
        QTreeWidgetItem* cur = ObjectView->currentItem();
        if (OldNode && cur && Level(OldNode) == 2 && Level(cur) == 2 && OldNode->parent() == cur->parent()) {
          QTreeWidgetItem* cat = cur->parent();
          int a = cat->indexOfChild(OldNode), b = cat->indexOfChild(node ? node : cur);
          if (a > b) std::swap(a, b);
          for (int i = a; i <= b; ++i)
            if (std::find(SelList.begin(), SelList.end(), cat->child(i)) == SelList.end()) SelList.push_back(cat->child(i));
          PaintSelection();
        }
      } else if (m->button() != Qt::RightButton) {
        ClearSelection();
        if (node && Level(node) == 2) OldNode = node;
      }
    });
  }
  return QDockWidget::eventFilter(Watched, Event);
}

void TExplorerForm::closeEvent(QCloseEvent* e) {
  // closing only hides the panel
  e->ignore();
  hide();
  if (fonSetUnvisible) fonSetUnvisible(this);
}

// ---------------------------------------------------------------- inspector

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

void TInspectorForm::SetScrollClient() { Scroll->ensureVisible(0, 0); }

void TInspectorForm::closeEvent(QCloseEvent* e) {
  e->ignore();
  hide();
  if (fonSetUnvisible) fonSetUnvisible(this);
}

}  // namespace qw

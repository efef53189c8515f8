#pragma once
// The dockable panels of a wizard: the explorer with the element tree and
// its menus, and the property panel that hosts the data panel of the active tab's
// editor form. They decide nothing about the model: every action goes to the
// wizard through their events. Closing a panel only hides it.
#include <QDockWidget>
#include <QPoint>

#include <functional>
#include <string>
#include <vector>

class QListWidget;
class QMenu;
class QPushButton;
class QMouseEvent;
class QAction;
class QScrollArea;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace qw {

class TExplorerForm : public QDockWidget {
  Q_OBJECT
 public:
  explicit TExplorerForm(QWidget* parent);

  QWidget* PanelForExplorer;
  QTreeWidget* ObjectView;
  QMenu* PopupMenu;        // element menu
  QAction* miEditText;
  QAction* miCopy;
  QAction* miDelete;
  QMenu* PopupMenuCreate;  // add menu of a category
  QAction* miAddElement;

  std::function<void(QTreeWidgetItem* Node)> fonDeleteNode, fonCopyNode, fShouldPopup;
  std::function<void(QAction* Item)> fonAddElement;
  std::function<void(QDockWidget* Sender)> fonSetUnvisible;  // closed (hidden) by the user
  std::function<void(int Old, int New)> fonChangeElementPosition;  // a node was moved by drag
  std::function<bool(int From, int To)> fOnAcceptDrop;              // may the node go there
  std::function<bool()> fOnCanStartDrag;                            // may a drag start

  std::vector<QTreeWidgetItem*> SelList;  // the multi-selection
  QTreeWidgetItem* OldNode = nullptr;
  QTreeWidgetItem* NodeAtCursor = nullptr;
  QPoint PopupPos;  // where the last menu of a right press opens (screen)
  bool NodeTextEditing = false;
  bool CanPopUp = true;
  bool Changing = false;  // the wizard's selection handler is running
  QTreeWidgetItem* fDragNode = nullptr;  // the node being dragged
  int newIndex = -1;                     // drop position of the drag; -1: not acceptable
  bool Dragging = false;                 // the mouse moved far enough with the node
  int oldY = 0;

  // a press this soon after the last release is ignored by the explorer (ms)
  static constexpr unsigned long kQuickPress = 500;

  // level of a node: 0 root, 1 category, 2 element, 3 sub-element
  static int Level(const QTreeWidgetItem* Node);
  void ToggleSelection(QTreeWidgetItem* Node);
  void ClearSelection();
  // the drag of a node ends without a drop
  void CancelDrag();

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void ShowContextMenu(const QPoint& Pos);
  void PaintSelection();
  void MousePress(QMouseEvent* m);
  // the drop position of the dragged node over Target, -1 when refused
  int DropIndex(QTreeWidgetItem* Target) const;
  void DropNode(QTreeWidgetItem* Target);
  unsigned long fLastRelease = 0;  // time stamp of the last mouse-up
  bool fReleaseSeen = false;
};

class TInspectorForm : public QDockWidget {
  Q_OBJECT
 public:
  explicit TInspectorForm(QWidget* parent);

  QScrollArea* Scroll;
  QWidget* PanelForData;  // editor forms put their data panel here
  QVBoxLayout* DataLayout;
  std::function<void(QDockWidget* Sender)> fonSetUnvisible;

  // the scroll range fits the controls of the data panel (again)
  void SetScrollData();
  void SetScrollClient();
  // the docked panel widens until the data panel's controls show whole
  // (up to a share of the window's width); it never narrows by itself. The
  // wizard asks for it when the user picks an element or adds one, so the
  // view keeps its size while a mouse operation goes on
  void FitWidth();

 protected:
  void closeEvent(QCloseEvent* e) override;
};

// The small always-on-top window of a mouse operation of the animation
// window: its progress lines and a button to abort it. Closing it (the
// button, Escape) frees it and tells fonDragCancel.
class TComponentDragInfoForm : public QWidget {
  Q_OBJECT
 public:
  explicit TComponentDragInfoForm(QWidget* parent);

  QListWidget* ListBox;
  QWidget* Panel1;
  QPushButton* Button1;  // abort
  std::function<void(TComponentDragInfoForm* Sender)> fonDragCancel;
  bool Closing = false;

  // appends the line unless it equals the last one
  void AddLine(const std::string& Text);

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
};

// The always-on-top host of the identifier list while it is shown as a
// window of its own; closing it gives the list back (fonClosing).
class TIdentStayOnTopForm : public QWidget {
  Q_OBJECT
 public:
  explicit TIdentStayOnTopForm(QWidget* parent);
  std::function<void(TIdentStayOnTopForm* Sender)> fonClosing;

 protected:
  void closeEvent(QCloseEvent* e) override;
};

}  // namespace qw

#pragma once
// The dockable panels of a wizard: the explorer with the element tree and
// its menus, and the inspector that hosts the data panel of the active tab's
// editor form. They decide nothing about the model: every action goes to the
// wizard through their events. Closing a panel only hides it.
#include <QDockWidget>

#include <functional>
#include <vector>

class QMenu;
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
  std::function<void(int Old, int New)> fonChangeElementPosition;

  std::vector<QTreeWidgetItem*> SelList;  // the multi-selection
  QTreeWidgetItem* OldNode = nullptr;
  QTreeWidgetItem* NodeAtCursor = nullptr;
  bool NodeTextEditing = false;
  bool CanPopUp = true;
  bool Changing = false;  // the wizard's selection handler is running

  // level of a node: 0 root, 1 category, 2 element, 3 sub-element
  static int Level(const QTreeWidgetItem* Node);
  void ToggleSelection(QTreeWidgetItem* Node);
  void ClearSelection();

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void ShowContextMenu(const QPoint& Pos);
  void PaintSelection();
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

 protected:
  void closeEvent(QCloseEvent* e) override;
};

}  // namespace qw

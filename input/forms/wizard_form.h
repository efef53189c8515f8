#pragma once
// The shell of the window in which one model is edited: a row of tabs (one
// per kind of element), the element tree in a dockable explorer, the
// dockable property panel that hosts the editor form of the current tab, the
// dockable identifier list, and the view of the model in the centre. The
// shell knows no kinds of element: the deriving model wizard fills the tab
// captions and tables and answers through the virtual operations.
#include <QMainWindow>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "input/forms/data_form.h"
#include "input/forms/element_list.h"
#include "model/undo.h"

class QAction;
class QListWidget;
class QTabBar;
class QWheelEvent;
class QTreeWidget;
class QTreeWidgetItem;
class QDockWidget;

namespace qw {

class TAnimationWindow;
class TComponentDragInfoForm;
class TIdentStayOnTopForm;
class TInpAnimationWindow;

class TDataListForm;
class TExplorerForm;
class TIdentifierForm;
class TInspectorForm;
class TQWCustomObject;

// makes the editor form of a tab, owned by the wizard
using TFormClass = std::function<TDataForm*(TWizardForm* Wizard)>;
// makes the view of the model in the centre of the wizard
using TAnimationWindowClass = std::function<QWidget*(QWidget* Parent)>;

// the global layout width of the property panel and the dock panels (pixels)
extern int32_t InspectorWidth;

class TWizardForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TWizardForm(QWidget* parent = nullptr);
  ~TWizardForm() override;

  // controls
  QWidget* PanelForTabs = nullptr;
  QTabBar* TabControl = nullptr;
  QWidget* DrawPaintBox = nullptr;  // the centre: holds the animation window

  // fields
  int32_t fWActiveTab = -1;
  std::string fObjectName;
  std::function<void(TWizardForm*)> fonDeleteWizard;
  bool FormClosed = false;
  int32_t aIndex = -1;  // element index the tree asks for at the next tab switch
  bool Docking = false;
  bool ElementDeleting = false;
  TProblemList Errors;  // the last model check
  TQWCustomObject* fWizardProject = nullptr;
  std::vector<TFormClass> FormReferenceList;  // per tab
  std::vector<TEditList> ElementLists;        // per tab
  TAnimationWindowClass AnimationWindowRef;   // set before the set-up
  std::string TabHotKeys;
  std::vector<std::string> TabList;  // captions, filled before the set-up
  bool Created = false;
  std::set<int32_t> ElementTabSet;
  QTreeWidget* ObjectView = nullptr;
  TExplorerForm* ExplorerForm = nullptr;
  TIdentifierForm* LIdentifierForm = nullptr;
  QDockWidget* IdentifierDock = nullptr;
  bool ExplorerMode = false;
  std::vector<TDataForm*> DataFormSet;  // per tab: the live editor form
  QWidget* AllAnimationWindow = nullptr;
  bool SmartMode = false;
  int32_t DefaultTab = 0;
  bool DockDone = false;
  TInspectorForm* InspectorForm = nullptr;
  QWidget* PanelForData = nullptr;
  int32_t CloseKey = -1;  // closing a subsystem's window: -1 asks, 1 writes back, 0 does not
  // set when the wizard edits a subsystem's model: the model that holds the
  // subsystem, and the subsystem's model as that model holds it
  TQWCustomObject* ParentObject = nullptr;
  TQWCustomObject* AncestorObject = nullptr;
  bool QuitProcess = false;
  int32_t RepaintCount = 0;  // repaints asked of the animation window

  // ---- virtual operations ----
  virtual void SetWizardProject(TQWCustomObject* Obj);
  virtual void SetActiveTab(int32_t Tab);
  virtual void SetObjectName(const std::string& Name);
  virtual void RefreshTree();
  // appends the view of the animation window to the model's text (the
  // rotation "a", the camera's "target" and "distance"); without a view, the
  // view the model was read with when it is not a new model's
  virtual void WriteViewParameters(std::vector<std::string>& Lines);
  virtual int32_t GetImageIndex(int32_t Tab, int32_t Index) { return 0; }
  virtual void StartElementDeleting(TBasicElement* Element) {}
  virtual void SetDrawObjectType() {}
  virtual void ShowActiveElement(TBasicElement* Element);
  virtual void AddNewIdentifiers(bool Ask);
  virtual void FillDockL();
  virtual void ObjectDataModified(bool Modified);
  virtual void RefreshIcons() {}
  virtual bool ModifyIcon(int32_t Index, int32_t Tab);
  virtual void MakeUnDo(int32_t Count, bool Undo) {}
  virtual void AddModifyEvent(TModifyEvent Kind, TBasicElement* Element, QWidget* Control) {}
  virtual void DockFormHidden(QDockWidget* Form);
  // the explorer's pop-ups: the add menu of a category node, an item of it
  // chosen, the element menu about to open (NodeAtCursor is the node)
  virtual void FillAddElementMenu(QTreeWidgetItem* Node) {}
  virtual void AddElementMenuItemClick(QAction* Item) {}
  virtual void FillElementMenu() {}
  // mouse mode of the animation window: 1 a component is dragged, 0 and 2 no drag
  virtual void SetMouseMode(int32_t Mode);
  // Checks (and with Append merges) a component: the clipboard's text, or a
  // file (".qwi" an image, ".qcf" refused with text 1707, else model text).
  // The result is the block keyword number of its first command, 0 when it
  // is none of the model's.
  virtual int32_t DirectComponentAppend(bool FromFile, const std::string& FileName, const std::string& Hint,
                                        bool Append);
  // merges the model text of Text into the model as one undo step
  virtual void PasteElement(const std::string& Text, const std::string& Hint) {}

  // ---- the element tree ----
  void ReplaceAllData();
  void ReplaceData(int32_t Tab);
  void AddChildren(int32_t Tab, const TEditList& List);
  void AddQWNode(int32_t Tab, const std::string& Text);
  void InsertQWNode(int32_t Tab, int32_t Index, bool Select, const std::string& Text);
  void RemoveNode(int32_t Tab, int32_t Index);
  void SetNodeName(int32_t Tab, int32_t Index, const std::string& Text);
  // Index -1 selects the category node; an element node also opens unless SmartMode
  void SetSelectedNode(int32_t Tab, int32_t Index);
  // selects a node without opening it (the form already shows it)
  void SetSelectedNodeQuiet(int32_t Tab, int32_t Index);
  void ClearTreeSelection();
  // the sub-element nodes of element node Index follow Children (text and
  // image each); null deletes them all
  void SetElementChildren(int32_t Tab, int32_t Index, const std::vector<std::pair<std::string, int32_t>>* Children);
  // selects sub-element node Sub of the selected element (or of the selected sub-element's element)
  void SelectChildNode(int32_t Sub);
  void RefreshNodeImage(int32_t Tab, int32_t Index);
  QTreeWidgetItem* CategoryNode(int32_t Tab) const;
  QTreeWidgetItem* ElementNode(int32_t Tab, int32_t Index) const;

  // ---- what the forms ask ----
  TDataForm* ActiveForm() const;
  TDataListForm* ActiveListForm() const;
  // the element the active list editor shows (null otherwise)
  TBasicElement* ElementToCopy() const;
  void SetDrawObject(TBasicElement* Element);
  void RepaintAnimation();
  // the centre view when it is the input animation window, else null
  TInpAnimationWindow* InputWindow() const;
  void FindIdentifier(const std::string& Name);
  void SetScroll();
  // shows or hides the wizard (a visible one comes to the front)
  void SetFormEnabled(bool Value);
  // Tag < 1000: an element is added on tab Tag; else on tab Tag div 1000 with
  // the sub-kind Tag mod 1000
  void AddElementFromMenu(int32_t Tag);

  // ---- mouse operations of the animation window ----
  // the info window shows the operation's progress lines; closing it ends the operation
  void MouseOperationStarted(TAnimationWindow* Window);
  void MouseOperationEnded(TAnimationWindow* Window);
  TComponentDragInfoForm* MouseOperationInfoForm = nullptr;

  // ---- the identifier list as a window of its own ----
  void IdentifiersOnTop();
  void IdentStayOnTopFormDestroy();
  TIdentStayOnTopForm* IdentStayOnTopForm = nullptr;

  // ---- identifier usage ----
  // The elements that use the identifier: none gives text 1386 (with text
  // 1387 naming the identifiers that depend on it), else the element picker
  // lists them; choosing one makes it the model's active element.
  void ShowIdentInfo(const std::string& Name);
  // the identifiers nothing uses, offered for removal (one undo step)
  void ShowUnusedIdents();
  QListWidget* ElemListForm = nullptr;  // the element picker while it is open

  // ---- moving elements by drag in the tree ----
  bool CanStartElementDrag() const { return fWActiveTab != 0; }
  bool AcceptElementDrop(int32_t From, int32_t To);
  void ChangeElementPosition(int32_t Old, int32_t New);
  // the element at From in its tab's list is moved to To, as a drag in the tree moves it
  void UnDoMoveElement(TBasicElement* Element, int32_t From, int32_t To);
  // after a component file was appended: the joints of some car components
  // without a second body take the body commented "carbody"
  void DoFeaturesForAppend(const std::string& FileName);

  // ---- tree events ----
  void ObjectViewDblClick();
  void ObjectViewChange();
  // a node's text was edited in place; false when refused (the old text is back)
  bool ObjectViewEdited(QTreeWidgetItem* Node, const std::string& S);
  void ObjectViewKeyDown(QKeyEvent* Key);
  // multi-selection mode (Shift held while the tree has the focus): on, it
  // takes the selected element node into the multi-selection; while it is
  // on, every element node the selection moves to is toggled in it
  void SetShiftState(bool Value);
  bool fShiftState = false;
  // the wizard's keys, seen before the control with the focus; true when used
  virtual bool FormKeyDown(QKeyEvent* Key);
  void DeleteNode(QTreeWidgetItem* Node);
  void CopyNode(QTreeWidgetItem* Node);

 protected:
  // the set-up, run by the deriving class after it filled TabList
  void CreateShell();
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void wheelEvent(QWheelEvent* e) override;
  // closing: true when the wizard may go
  virtual bool FormClose();
  // the form of the active tab is told it goes and is freed
  void CloseActiveForm();
  // the copy of a subsystem's model that this window edits, until it is written back
  std::unique_ptr<TQWCustomObject> fEditedModel;
  void DeleteSelection();
  // the element at Old goes to New, the ones between keep their order; the
  // model renumbers what refers to places in the list
  void MoveInList(TEditList& List, int32_t Old, int32_t New);

 private:
  bool fTreeFilling = false;  // the tree is being changed by the wizard itself
  std::vector<QPointer<QDockWidget>> fHiddenPanels;  // floating panels hidden with the wizard
  bool fEndingOperation = false;
  int OVKey = 0;                       // the last key pressed in the tree
  QTreeWidgetItem* OVFrom = nullptr;      // the node the selection left at that key
  void BindTree();
};

}  // namespace qw

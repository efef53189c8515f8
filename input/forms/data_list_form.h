#pragma once
// The editor form of a whole list of elements of one kind: the name edit
// with Add, Copy and Delete, the comment, the standard name of new elements
// and the link to the wizard's element tree. The current element is fData;
// the controls of a concrete form in PanelForData show it.
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

#include "input/forms/data_form.h"
#include "input/forms/element_list.h"

class QGroupBox;
class QLabel;
class QAction;
class QLineEdit;
class QMenu;
class QTabBar;
class QToolButton;

namespace qw {

using TQWTreeEvent = std::function<void(TBasicElement* Element)>;

class TDataListForm : public TDataForm {
  Q_OBJECT
 public:
  TDataListForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);
  ~TDataListForm() override;

  // controls
  QTabBar* tcDataList;
  QWidget* PanelHeader;
  QWidget* PanelForName;
  QLabel* lbName;
  QLineEdit* edName;
  QToolButton* btnAdd;
  QToolButton* btnCopy;
  QToolButton* btnDelete;
  QWidget* PanelForComments;
  QGroupBox* gbComments;
  QLineEdit* edComment;
  QWidget* PanelForData;  // the concrete form's controls
  QMenu* PopupMenuCopy;   // the header's menu: miToFile (tag 0), miToClipboard (tag 1)
  QAction* miToFile;
  QAction* miToClipboard;

  TQWTreeEvent fOnStartDeleting;  // before an element leaves the list
  TQWTreeEvent fOnAddElement;     // right after an element was appended
  TQWTreeEvent fOnDeleteElement;  // after an element left the list
  bool fTabsVisible = true;
  int32_t fIdentData = 0;  // the wizard's tab (and category node) of the list
  int32_t fLDataIndex = -1;
  TEditList FDataList;
  bool CanNameVisible = true;
  int32_t fActiveData = -1;
  TDataForm* CurrentForm = nullptr;
  std::string StdName;  // prefix of the names of new elements
  bool HaveExplorerNodes = false;
  int32_t NMaxElements = 1000000;
  bool ElementDeleting = false;
  bool VisibleChildren = true;
  TDataListForm* ChildForm = nullptr;       // takes the tree's delete and copy of a sub-element node
  TDataListForm* LocalListForm = nullptr;  // root form: the inner list shown as sub-element nodes

  bool IsListForm() const override { return true; }
  void SetCurrentData(TBasicElement* E) override;
  void SetDataModification(bool Value) override;
  void RefreshData() override;

  // gives the form a list (the same list again: a refresh)
  virtual void ReplaceData(const TEditList& L);
  void SetIdentData(int32_t i) { fIdentData = i; }
  void SetTabsVisible(bool B);
  void SetDataList(const TEditList& L) { FDataList = L; }
  void SetActiveData(int32_t i);
  void RefreshActiveIndex() { fActiveData = GetDataIndex(); }
  int32_t GetDataIndex() const { return FDataList ? FDataList.IndexOf(fData) : -1; }
  // N when the trimmed name is StdName followed by a whole number, else -1
  int32_t NameIndex(const std::string& Name) const;
  // no element of the list has the name (letter case ignored)
  bool VerifiName(const std::string& Name) const;
  void MarkElementModified();

  // commands (Sender null: no question, no undo step)
  virtual void btnAddClick();
  virtual void btnCopyClick();
  virtual void btnDeleteClick(QObject* Sender);
  virtual void edNameExit();
  void edCommentExit();
  // tag 1: the current element's model text goes to the clipboard
  void miToClipboardClick(int32_t Tag);
  virtual void tcDataListChange(int Index);

  // hooks of concrete forms
  virtual void AfterAdd() {}
  virtual void InitData(TBasicElement* E);
  virtual void SetElementTypeByIndex(int32_t Index) {}
  virtual void MBSDescriptionEvent() {}
  virtual int32_t GetChildType(int32_t i) { return -1; }

  // ---- sub-element nodes of the tree ----
  // a nested list shows its elements under the root form's current element node
  virtual void SetNodeChildren();
  void SyncChildNode();
  // a sub-element node was chosen: the inner list's element i becomes current
  virtual void SetLDataIndex(int32_t i);
  void ChildDelete();
  void ChildCopy();

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void RefreshButtons();
  // a new element (made or copied) joins the list and becomes current
  void AppendNew(std::unique_ptr<TBasicElement> E, bool Copied);
  // some form on the OwnerForm chain is a list form
  bool NestedInList() const;
  // the root is a list form, this form is not it, fewer than three list
  // forms lie on the way (this one included) and VisibleChildren is set
  bool ShowsAsChildren() const;
  TDataListForm* RootList() const;
};

}  // namespace qw

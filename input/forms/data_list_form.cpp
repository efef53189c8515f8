/*
 * Edits a list of model elements one at a time: it shows the current element's name and comment
 * and lets the user add, copy, delete and rename. ReplaceData binds a list and shows the element
 * at the list's tag; tab changes, SetActiveData and the commands then pass the next element
 * through ReplaceCurrentData to SetCurrentData. The shown element, fActiveData, the list's tag and
 * the current tab describe the same position, so a change of one has to bring the others along.
 * NewDataInit is raised while code fills the controls, so that their signals are not taken for
 * user input. Add, copy and delete write their own undo record and then call SetDataModification
 * with recording cancelled. A list nested in other forms records the root element's earlier state
 * instead and can show its elements as child nodes of the root list's element.
 */
#include "input/forms/data_list_form.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <set>

#include "foundation/forms/event_guard.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "input/forms/form_util.h"
#include "input/forms/wizard_form.h"
#include "model/custom_object.h"
#include "model/bodies/body.h"
#include "model/mbs_object.h"
#include "model/subsystems.h"
#include "model/two_body_element.h"
#include "model/undo.h"
#include "modeltext/error_code_messages.h"

namespace qw {

using forms::QStr;
using forms::TFlagGuard;

namespace {

constexpr int32_t kMsgDeleteElement = 651;

}  // namespace

// Builds the tab bar, the name and comment header and the data panel inside PanelData, then
// connects them. Copy and delete start disabled because no element is shown yet; RefreshButtons
// sets them later from the list and the element.
TDataListForm::TDataListForm(TWizardForm* Wizard, TDataForm* Owner) : TDataForm(Wizard, Owner) {
  auto* outer = new QVBoxLayout(PanelData);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(2);
  tcDataList = new QTabBar(PanelData);
  tcDataList->setObjectName("tcDataList");
  tcDataList->setShape(QTabBar::RoundedNorth);
  tcDataList->setExpanding(false);
  outer->addWidget(tcDataList);

  PanelHeader = new QWidget(PanelData);
  PanelHeader->setObjectName("PanelHeader");
  auto* header = new QVBoxLayout(PanelHeader);
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(2);
  PanelForName = new QWidget(PanelHeader);
  PanelForName->setObjectName("PanelForName");
  auto* nameRow = new QHBoxLayout(PanelForName);
  nameRow->setContentsMargins(4, 2, 4, 2);
  lbName = new QLabel(PanelForName);
  lbName->setObjectName("lbName");
  lbName->setText("Name");
  edName = new QLineEdit(PanelForName);
  edName->setObjectName("edName");
  lbName->setBuddy(edName);
  auto button = [this](const char* name, const char* glyph, const char* hint) {
    auto* b = new QToolButton(PanelForName);
    b->setObjectName(name);
    b->setText(glyph);
    b->setAutoRaise(true);
    b->setToolTip(hint);
    return b;
  };
  btnAdd = button("btnAdd", "+", "Add a new element");
  btnCopy = button("btnCopy", "*", "Make a copy of the element");
  btnDelete = button("btnDelete", "-", "Delete the element");
  nameRow->addWidget(lbName);
  nameRow->addWidget(edName, 1);
  nameRow->addWidget(btnAdd);
  nameRow->addWidget(btnCopy);
  nameRow->addWidget(btnDelete);
  header->addWidget(PanelForName);

  PanelForComments = new QWidget(PanelHeader);
  PanelForComments->setObjectName("PanelForComments");
  auto* commentRow = new QVBoxLayout(PanelForComments);
  commentRow->setContentsMargins(4, 0, 4, 0);
  gbComments = new QGroupBox("Comment", PanelForComments);
  gbComments->setObjectName("gbComments");
  auto* gbLayout = new QVBoxLayout(gbComments);
  gbLayout->setContentsMargins(4, 2, 4, 4);
  edComment = new QLineEdit(gbComments);
  edComment->setObjectName("edComment");
  gbLayout->addWidget(edComment);
  commentRow->addWidget(gbComments);
  header->addWidget(PanelForComments);
  outer->addWidget(PanelHeader);

  PanelForData = new QWidget(PanelData);
  PanelForData->setObjectName("PanelForData");
  // The stretch of 1 gives the data panel the height that the tabs and the header leave over.
  outer->addWidget(PanelForData, 1);

  // the header's menu: the element's text to a file or to the clipboard
  PopupMenuCopy = new QMenu(this);
  PopupMenuCopy->setObjectName("PopupMenuCopy");
  miToFile = PopupMenuCopy->addAction("To a file");
  miToFile->setObjectName("miToFile");
  miToFile->setData(0);
  miToClipboard = PopupMenuCopy->addAction("To the clipboard");
  miToClipboard->setObjectName("miToClipboard");
  // The number stored in the action reaches miToClipboardClick as its Tag, where 1 selects the
  // clipboard.
  miToClipboard->setData(1);
  GuardedConnect(PopupMenuCopy, &QMenu::triggered, this, [this](QAction* a) { miToClipboardClick(a->data().toInt()); });
  PanelForName->setContextMenuPolicy(Qt::CustomContextMenu);
  GuardedConnect(PanelForName, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    // Set each time the menu opens, since the shown element may have gone since the last time.
    miToClipboard->setEnabled(fData != nullptr);
    PopupMenuCopy->popup(PanelForName->mapToGlobal(p));
  });

  edName->installEventFilter(this);
  edComment->installEventFilter(this);
  GuardedConnect(btnAdd, &QToolButton::clicked, this, [this] { btnAddClick(); });
  GuardedConnect(btnCopy, &QToolButton::clicked, this, [this] { btnCopyClick(); });
  // The non-null sender marks a user command: btnDeleteClick then asks for confirmation and
  // reports the modification.
  GuardedConnect(btnDelete, &QToolButton::clicked, this, [this] { btnDeleteClick(btnDelete); });
  // currentChanged also fires when code adds or selects tabs. NewDataInit keeps those changes from
  // loading an element again in the middle of a fill.
  GuardedConnect(tcDataList, &QTabBar::currentChanged, this, [this](int i) {
    if (!NewDataInit) tcDataListChange(i);
  });
  // textEdited fires for typing but not for setText, so the tab caption follows the keys before
  // the name is stored. If edNameExit refuses the name, it puts the old caption back.
  GuardedConnect(edName, &QLineEdit::textEdited, this, [this](const QString& t) {
    const int i = GetDataIndex();
    if (fTabsVisible && i >= 0 && i < tcDataList->count()) tcDataList->setTabText(i, t);
  });
  btnDelete->setEnabled(false);
  btnCopy->setEnabled(false);
}

TDataListForm::~TDataListForm() {
  // Raised first, so that a focus loss during the teardown makes edNameExit and edCommentExit
  // return without touching the element.
  fDestroying = true;
  delete CurrentForm;
  CurrentForm = nullptr;
}

// Leaving the name or comment edit, or pressing Enter in it, stores its text. Handled keys are
// swallowed, while focus events go on to the base class and the edit itself.
bool TDataListForm::eventFilter(QObject* Watched, QEvent* Event) {
  bool swallow = false;
  GuardedEvent([&] {
    if (Watched == edName) {
      if (Event->type() == QEvent::FocusOut) edNameExit();
      if (Event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(Event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
          edNameExit();
          swallow = true;
        } else if (k->key() == Qt::Key_Space) {
          swallow = true;  // names take no typed blanks
        }
      }
    } else if (Watched == edComment) {
      if (Event->type() == QEvent::FocusOut) edCommentExit();
      if (Event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(Event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
          edCommentExit();
          swallow = true;
        }
      }
    }
  });
  return swallow || TDataForm::eventFilter(Watched, Event);
}

// The walk starts at the owner, so this form being a list itself does not count.
bool TDataListForm::NestedInList() const {
  for (TDataForm* f = OwnerForm; f; f = f->OwnerForm)
    if (f->IsListForm()) return true;
  return false;
}

void TDataListForm::SetTabsVisible(bool B) {
  fTabsVisible = B;
  tcDataList->setVisible(B);
}

// The number behind the standard name, or -1 when the name has another form. With StdName "Body",
// "Body12" gives 12, while "Body" and "Body1a" give -1.
int32_t TDataListForm::NameIndex(const std::string& Name) const {
  if (StdName.empty()) return -1;
  const std::string n = Trim(Name);
  if (n.size() <= StdName.size() || !SameText(n.substr(0, StdName.size()), StdName)) return -1;
  const std::string rest = n.substr(StdName.size());
  int64_t v = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
    // Checked after each digit, so v neither overflows on a long digit string nor leaves the
    // int32_t range of the result.
    if (v > 2000000000) return -1;
  }
  return static_cast<int32_t>(v);
}

// Compares with every element of the list, the shown one included, so an element's own current
// name counts as taken.
bool TDataListForm::VerifiName(const std::string& Name) const {
  for (int32_t i = 0; i < FDataList.Count(); ++i)
    if (TBasicElement* e = FDataList.Item(i); e && SameText(e->GetName(), Name)) return false;
  return true;
}

void TDataListForm::MarkElementModified() {
  SetProjectModified(true);
  // The root form passes the index of its element; a nested form passes -1, since its index
  // belongs to another list.
  if (fWizardForm) fWizardForm->ModifyIcon(GetRootForm() == this ? GetDataIndex() : -1, -1);
}

// To be called after the element count or the shown element changes. A full list blocks add and
// copy but not delete, and add also needs a DataClass to make the element.
void TDataListForm::RefreshButtons() {
  const bool room = FDataList.Count() < NMaxElements;
  btnAdd->setEnabled(room && DataClass);
  btnCopy->setEnabled(room && fData && fData->CanCopy);
  btnDelete->setEnabled(fData && fData->CanDelete);
}

// ---------------------------------------------------------------- naming

void TDataListForm::InitData(TBasicElement* E) {
  // An element of a nested list belongs to the element that the enclosing form edits.
  if (OwnerForm && OwnerForm->fData) E->SetBasicOwner(OwnerForm->fData);
  if (StdName.empty()) return;
  // Collects the standard numbers already taken. The loop leaves out the last item, which is the
  // new element itself: AppendNew inserts it before calling here.
  std::set<int32_t> used;
  for (int32_t i = 0; i + 1 < FDataList.Count(); ++i)
    if (TBasicElement* e = FDataList.Item(i)) {
      const int32_t n = NameIndex(e->GetName());
      if (n > 0) used.insert(n);
    }
  // Takes the smallest free number. With Body1 and Body3 in the list, the new third element finds
  // 1 used and 2 free and becomes Body2. The other elements number one less than Count, so a free
  // number exists within Count.
  int32_t k = 1;
  while (used.count(k) && k <= FDataList.Count()) ++k;
  E->SetName(StdName + IntToStr(k));
}

// ---------------------------------------------------------------- showing

void TDataListForm::SetCurrentData(TBasicElement* E) {
  // A form without an owner renews its undo copy even when the same element is shown again,
  // because this comes before the early return. A whole model object is not copied.
  if (!OwnerForm && !dynamic_cast<TQWCustomObject*>(E)) SetUnDoCopy(E);
  // Showing the same element again refills nothing. Callers that need a refill, such as
  // RefreshData and ReplaceData, set fData to null first.
  if (E == fData && E) return;
  TDataForm::SetCurrentData(E);
  // Stays raised to the end of the method, so the tab added and selected below does not call
  // tcDataListChange.
  const TFlagGuard filling(NewDataInit);
  if (E) {
    PanelForData->setVisible(true);
    lbName->setVisible(CanNameVisible);
    edName->setVisible(CanNameVisible);
    // The enabled state of the group box serves as the switch for showing the comment.
    gbComments->setVisible(gbComments->isEnabled());
    edComment->setText(QStr(E->GetComments()));
    RefreshButtons();
    // There are fewer tabs than elements when AppendNew has just inserted E. InitData has run by
    // then, so the caption is already the generated name.
    if (fTabsVisible && tcDataList->count() < FDataList.Count()) {
      tcDataList->addTab(QStr(E->GetName()));
      tcDataList->setCurrentIndex(tcDataList->count() - 1);
    }
    edName->setText(QStr(E->GetName()));
    fActiveData = FDataList.IndexOf(E);
    SetNodeChildren();
    if (HaveExplorerNodes && fWizardForm && !fWizardForm->ExplorerMode)
      fWizardForm->SetSelectedNodeQuiet(fIdentData, fActiveData);
  } else {
    // With no element, the name, comment and data controls are hidden and adding is the one
    // command that can stay enabled.
    fData = nullptr;
    gbComments->setVisible(false);
    btnDelete->setEnabled(false);
    btnCopy->setEnabled(false);
    btnAdd->setEnabled(FDataList.Count() < NMaxElements && DataClass);
    if (HaveExplorerNodes && fWizardForm) fWizardForm->ClearTreeSelection();
    lbName->setVisible(false);
    edName->setVisible(false);
    PanelForData->setVisible(false);
    fActiveData = -1;
    SetNodeChildren();
  }
  if (HaveExplorerNodes && fWizardForm) fWizardForm->SetDrawObject(fData);
}

// Binds the form to L and shows the element at its tag. For the list already bound, the tabs are
// brought into line with its present elements; another list replaces FDataList. Both paths clear
// fData so that SetCurrentData does not skip the refill.
void TDataListForm::ReplaceData(const TEditList& L) {
  const TFlagGuard filling(NewDataInit);
  // Brings the tag into range before showing: with three elements, tag 5 shows index 2 and tag -1
  // shows index 0. An empty list ends at -1 and shows null.
  auto showAt = [this](const TEditList& list) {
    int32_t tag = list.GetTag();
    if (tag >= list.Count()) tag = list.Count() - 1;
    if (tag < 0 && list.Count() > 0) tag = 0;
    ReplaceCurrentData(tag >= 0 ? list.Item(tag) : nullptr);
    if (tag >= 0) fActiveData = tag;
  };
  if (L && L == FDataList) {
    if (fTabsVisible) {
      while (tcDataList->count() < L.Count()) tcDataList->addTab(QString());
      while (tcDataList->count() > L.Count()) tcDataList->removeTab(tcDataList->count() - 1);
      for (int32_t i = 0; i < L.Count(); ++i)
        if (tcDataList->tabText(i) != QStr(L.Item(i)->GetName())) tcDataList->setTabText(i, QStr(L.Item(i)->GetName()));
    }
    if (FDataList.GetTag() >= L.Count()) FDataList.SetTag(L.Count() - 1);
    // the form shows the element at the tag again, even the same one
    fData = nullptr;
    showAt(FDataList);
  } else {
    if (fTabsVisible) {
      while (tcDataList->count() > L.Count()) tcDataList->removeTab(tcDataList->count() - 1);
      for (int32_t i = 0; i < L.Count(); ++i) {
        if (i < tcDataList->count())
          tcDataList->setTabText(i, QStr(L.Item(i)->GetName()));
        else
          tcDataList->addTab(QStr(L.Item(i)->GetName()));
      }
    }
    // Assigned before anything is shown, because SetCurrentData takes the element's index, the tab
    // count and the button states from FDataList.
    FDataList = L;
    fData = nullptr;
    if (L.Count() > 0) {
      showAt(L);
    } else {
      ReplaceCurrentData(nullptr);
      if (HaveExplorerNodes && fWizardForm) fWizardForm->ClearTreeSelection();
    }
  }
  const bool any = FDataList.Count() > 0;
  PanelForData->setVisible(any);
  lbName->setVisible(any && CanNameVisible);
  edName->setVisible(any && CanNameVisible);
  // Still under the NewDataInit guard, so selecting the tab does not load the element a second
  // time.
  if (FDataList && fTabsVisible && FDataList.GetTag() >= 0) tcDataList->setCurrentIndex(FDataList.GetTag());
}

// Selects an element from code. An index out of range, or the one already active, changes nothing.
void TDataListForm::SetActiveData(int32_t i) {
  if (i == fActiveData || i >= FDataList.Count() || i < 0) return;
  fActiveData = i;
  TBasicElement* e = FDataList.Item(i);
  // a pending name is stored first
  if (fData && fData != e && edName->hasFocus()) edNameExit();
  ReplaceCurrentData(e);
  FDataList.SetTag(i);
  if (fTabsVisible) {
    // The element is already shown, so the tab change must not load it again.
    const TFlagGuard filling(NewDataInit);
    tcDataList->setCurrentIndex(i);
  }
}

// An index of -1, which Qt sends when the last tab goes, is stored as the tag but shows nothing.
void TDataListForm::tcDataListChange(int Index) {
  FDataList.SetTag(Index);
  if (Index >= 0 && Index < FDataList.Count()) ReplaceCurrentData(FDataList.Item(Index));
}

// Refills the controls from the same element. Clearing fData gets past the same-element check in
// SetCurrentData; the sub-form is then refilled with its own element.
void TDataListForm::RefreshData() {
  const TFlagGuard filling(NewDataInit);
  TBasicElement* e = fData;
  fData = nullptr;
  SetCurrentData(e);
  if (CurrentForm) CurrentForm->ReplaceCurrentData(CurrentForm->fData);
}

void TDataListForm::SetDataModification(bool Value) {
  TDataForm::SetDataModification(Value);
  // changed names of sub-elements show at once
  SetNodeChildren();
  // Comes after SetNodeChildren, which may have replaced the child nodes, and selects the node of
  // the current element among them.
  SyncChildNode();
}

// ---------------------------------------------------------------- sub-element nodes

TDataListForm* TDataListForm::RootList() const {
  // Null when the outermost form is not a list form; callers have to test for it.
  return dynamic_cast<TDataListForm*>(const_cast<TDataListForm*>(this)->GetRootForm());
}

// True for a nested list whose elements appear as child nodes of the root list's element. The loop
// counts list forms from this one outwards: a list inside a list gives 2 and is shown, one level
// deeper gives 3 and is not. Other forms in between do not count.
bool TDataListForm::ShowsAsChildren() const {
  TDataListForm* root = RootList();
  if (!root || root == this || !VisibleChildren) return false;
  int lists = 0;
  for (const TDataForm* f = this; f; f = f->OwnerForm)
    if (f->IsListForm()) ++lists;
  return lists < 3;
}

// Hands the names and child types of this list to the wizard as children of the root list's
// current element, and registers this form as the root's LocalListForm. A nested list that is not
// shown this way clears that registration; a root list does nothing.
void TDataListForm::SetNodeChildren() {
  TDataListForm* root = RootList();
  if (!root || !fWizardForm) return;
  if (!ShowsAsChildren()) {
    if (root == this) return;
    root->LocalListForm = nullptr;
    return;
  }
  root->LocalListForm = this;
  std::vector<std::pair<std::string, int32_t>> children;
  for (int32_t i = 0; i < FDataList.Count(); ++i)
    if (TBasicElement* e = FDataList.Item(i)) children.emplace_back(e->GetName(), GetChildType(i));
  fWizardForm->SetElementChildren(root->fIdentData, root->GetDataIndex(), &children);
}

void TDataListForm::SyncChildNode() {
  if (!ShowsAsChildren() || !fWizardForm) return;
  // RootList cannot be null here, since ShowsAsChildren has already required it.
  RootList()->LocalListForm = this;
  fWizardForm->SelectChildNode(GetDataIndex());
}

// Passes the choice of a child on to the registered local list. Without one, the index is just
// stored.
void TDataListForm::SetLDataIndex(int32_t i) {
  fLDataIndex = i;
  if (!LocalListForm || !LocalListForm->FDataList) return;
  FDataList.SetTag(fTabsVisible ? tcDataList->currentIndex() : -1);
  LocalListForm->SetActiveData(i);
}

void TDataListForm::ChildDelete() {
  // Passing this form as the sender gives the child's deletion the same question and modification
  // report as its own button.
  if (ChildForm) ChildForm->btnDeleteClick(this);
}

void TDataListForm::ChildCopy() {
  if (ChildForm) ChildForm->btnCopyClick();
}

// ---------------------------------------------------------------- commands

void TDataListForm::AppendNew(std::unique_ptr<TBasicElement> E, bool Copied) {
  // The common end of add and copy: insert, name, show, add the node, record the undo step, report
  // the modification. An empty element or an unbound list stops it before anything changes.
  if (!E || !FDataList) return;
  if (!fData) tcDataList->setVisible(false);
  // Insert receives the unique_ptr itself, so the steps after it work with this plain pointer.
  TBasicElement* e = E.get();
  if (!FDataList.Insert(-1, E)) return;
  AfterAdd();
  if (fOnAddElement) fOnAddElement(e);
  // Has to follow the insertion, because InitData leaves out the last item, and to precede the
  // showing, so that the tab and the name edit get the final name.
  InitData(e);
  if (e != fData) ReplaceCurrentData(e);
  if (HaveExplorerNodes && fWizardForm) fWizardForm->AddQWNode(fIdentData, e->GetName());
  PanelForData->setVisible(true);
  lbName->setVisible(CanNameVisible);
  edName->setVisible(CanNameVisible);
  FDataList.SetTag(FDataList.IndexOf(e));
  fActiveData = FDataList.IndexOf(e);
  RefreshButtons();
  if (fDataOwner && fWizardForm) {
    if (OwnerForm) {
      // the change of the enclosing element is the one step
      TDataForm* root = GetRootForm();
      // For a nested list the step holds the root element's state before the change. A list
      // without an owner records the added element itself below.
      if (root->fUnDoCopy) fWizardForm->AddModifyEvent(meElement, root->fUnDoCopy.get(), GetModifiedControl());
    } else {
      fWizardForm->AddModifyEvent(meAdd, e, nullptr);
    }
    // The step is already recorded, so SetDataModification runs with recording cancelled;
    // otherwise one click would leave two undo steps.
    SetCancelModified(true);
    SetDataModification(true);
    SetCancelModified(false);
    if (HaveExplorerNodes)
      fWizardForm->RefreshIcons();
    else
      SetNodeChildren();
  }
  (void)Copied;
  tcDataList->setVisible(fTabsVisible);
  // the property panel makes room for the new element's fields
  if (HaveExplorerNodes && fWizardForm) fWizardForm->SetScroll();
}

void TDataListForm::btnAddClick() {
  // Clicking a tool button does not take the keyboard focus from the edit, so a pending name has
  // to be stored here explicitly.
  if (edName->hasFocus()) edNameExit();
  if (!DataClass || !FDataList || FDataList.Count() >= NMaxElements) return;
  TQWCustomObject* model = fWizardForm ? fWizardForm->fWizardProject : nullptr;
  AppendNew(DataClass(model), false);
}

void TDataListForm::btnCopyClick() {
  if (!fData || !fData->CanCopy || FDataList.Count() >= NMaxElements) return;
  // Stored before ElCopy, so that the copy is made from the element with its pending name.
  if (edName->hasFocus()) edNameExit();
  AppendNew(fData->ElCopy(), true);
}

// Removes the shown element. A non-null Sender means a user command, with a question and the
// modification report; null deletes without asking. Afterwards the neighbour is shown, or the
// empty state.
void TDataListForm::btnDeleteClick(QObject* Sender) {
  // Raised for the whole method and lowered on every return, the cancelled question included.
  const TFlagGuard deleting(ElementDeleting);
  if (fData && FDataList) {
    TBasicElement* e = fData;
    if (Sender && AppMessageDlg(FormatOneString(GetResText(kMsgDeleteElement), e->GetName()), mtConfirmation,
                                mbYes | mbCancel) != mrYes)
      return;
    tcDataList->setVisible(false);
    PanelForData->setVisible(false);
    const bool topLevel = !OwnerForm;
    // Recorded before the element is taken out, so that the search of UndoList further down can
    // find the record holding it.
    if (topLevel && Sender && fWizardForm) fWizardForm->AddModifyEvent(meDelete, e, nullptr);
    if (fOnStartDeleting) fOnStartDeleting(e);
    // Taken before Extract, since the tab, the tree node and the choice of the next element still
    // need the old position.
    const int32_t i = FDataList.IndexOf(e);
    if (fTabsVisible && i >= 0 && i < tcDataList->count()) tcDataList->removeTab(i);
    std::unique_ptr<TBasicElement> taken = FDataList.Extract(e);
    if (HaveExplorerNodes && fWizardForm) fWizardForm->RemoveNode(fIdentData, i);
    // Worked out while the element surely exists; the recalculation it asks for comes after the
    // element may have been destroyed.
    const bool linked = dynamic_cast<TBody*>(e) || dynamic_cast<TBiLinkElement*>(e) || dynamic_cast<TSubsystem*>(e);
    if (fOnDeleteElement) fOnDeleteElement(e);
    // a top-level deletion leaves the element to the undo record that holds
    // it; without one (no wizard, no question asked) it goes now
    bool held = false;
    // Looks for an undo record that refers to the element. If one does, the pointer is released to
    // it instead of being destroyed here.
    if (!NestedInList() && topLevel && fWizardForm && fWizardForm->fWizardProject)
      for (TModifyItem* r : fWizardForm->fWizardProject->UndoList)
        if (r && r->ElementPresented(e)) held = true;
    if (held)
      (void)taken.release();
    else
      taken.reset();
    // The old pointer may be dangling now, and SetCurrentData compares against it, so it is
    // cleared before the next element is shown.
    fData = nullptr;
    if (FDataList.Count() > 0) {
      // The element that moved into the gap, or the new last one. Of three elements, deleting
      // index 1 shows index 1 again, the former third; deleting index 2 shows index 1.
      const int32_t next = i < FDataList.Count() ? i : FDataList.Count() - 1;
      if (fTabsVisible) {
        const TFlagGuard filling(NewDataInit);
        tcDataList->setCurrentIndex(next);
      }
      ReplaceCurrentData(FDataList.Item(next));
      if (HaveExplorerNodes && fWizardForm) fWizardForm->SetSelectedNodeQuiet(fIdentData, next);
    } else {
      ReplaceCurrentData(nullptr);
      delete CurrentForm;
      CurrentForm = nullptr;
      fActiveData = -1;
    }
    // Runs once the list no longer contains the body, link element or subsystem, so the
    // connections are computed without it.
    if (linked && fWizardForm)
      if (auto* m = dynamic_cast<TQWMBSObject*>(fWizardForm->fWizardProject)) m->RecalcConnection();
    if (OwnerForm && fWizardForm) {
      TDataForm* root = GetRootForm();
      // As in AppendNew, a nested deletion is recorded as a change of the root element, here even
      // when Sender is null.
      if (root->fUnDoCopy) fWizardForm->AddModifyEvent(meElement, root->fUnDoCopy.get(), GetModifiedControl());
    }
    if (Sender) {
      SetCancelModified(true);
      SetDataModification(true);
      SetCancelModified(false);
    }
    FDataList.SetTag(GetDataIndex());
    if (!HaveExplorerNodes) SetNodeChildren();
  }
  RefreshButtons();
  tcDataList->setVisible(fTabsVisible);
  PanelForData->setVisible(fData != nullptr);
}

// Checks and stores the typed name. A double quote is refused first; empty and duplicate names are
// refused just for elements with UniqueName. An unchanged name returns before any undo step is
// made.
void TDataListForm::edNameExit() {
  if (fDestroying || NewDataInit) return;
  const std::string typed = edName->text().toStdString();
  const std::string name = Trim(typed);
  // Reports the error, restores the stored name in the edit and the tab, and sends the user back
  // to the edit.
  auto refuse = [&](int32_t code, const std::string& arg) {
    ShowModelDataError(code, arg);
    const TFlagGuard filling(NewDataInit);
    if (fData) {
      edName->setText(QStr(fData->GetName()));
      const int i = GetDataIndex();
      if (fTabsVisible && i >= 0 && i < tcDataList->count()) tcDataList->setTabText(i, QStr(fData->GetName()));
    }
    QPointer<QLineEdit> ed(edName);
    // The refusal often happens inside the focus-out event. The zero timer sets the focus after
    // that change has finished, and the QPointer covers an edit destroyed in the meantime.
    QTimer::singleShot(0, edName, [ed] {
      if (ed) ed->setFocus(Qt::OtherFocusReason);
    });
  };
  if (name.find('"') != std::string::npos) return refuse(221, "\"");
  if (!fData) return;
  if (fData->UniqueName) {
    if (name.empty()) return refuse(208, name);
    for (int32_t i = 0; i < FDataList.Count(); ++i) {
      TBasicElement* e = FDataList.Item(i);
      // The element itself is skipped, and case is ignored: "body1" is refused beside "Body1".
      if (e && e != fData && LowerCase(e->GetName()) == LowerCase(name)) return refuse(206, name);
    }
  }
  if (typed == fData->GetName()) return;
  // Called before SetName, so the change is recorded while the element still bears its old name.
  SetDataModification(true);
  fData->SetName(typed);
  // the state after the rename is the one the next change starts from
  if (!OwnerForm) SetUnDoCopy(fData);
  if (HaveExplorerNodes && fWizardForm) fWizardForm->SetNodeName(fIdentData, GetDataIndex(), typed);
  // a nested list's sub-element node takes the new name
  if (!HaveExplorerNodes) SetNodeChildren();
  const int i = GetDataIndex();
  if (fTabsVisible && i >= 0 && i < tcDataList->count()) tcDataList->setTabText(i, QStr(typed));
}

void TDataListForm::miToClipboardClick(int32_t Tag) {
  if (Tag != 1 || !fData) return;
  std::vector<std::string> lines;
  fData->Save(lines);
  std::string text;
  // Each line ends with CR LF, the last one too: lines a and b give "a\r\nb\r\n".
  for (const std::string& l : lines) text += l + "\r\n";
  QGuiApplication::clipboard()->setText(QStr(text));
}

void TDataListForm::edCommentExit() {
  if (!fData || NewDataInit || fDestroying) return;
  const std::string text = edComment->text().toStdString();
  // Leaving the edit without a change must not mark the project as modified.
  if (text == fData->GetComments()) return;
  fData->SetComments(text);
  SetProjectModified(true);
  // no undo step for comments; a later step must not bring the old one back
  if (!OwnerForm) SetUnDoCopy(fData);
}

}  // namespace qw

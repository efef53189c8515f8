/*
 * Hosts the editing of one model, with a tree of its elements, the active tab's form in the
 * inspector and a view in the centre. A selected node goes through ObjectViewChange to
 * ObjectViewDblClick, which turns it into tab, element and sub-element indices, has SetActiveTab
 * bring up the form and sets the element in it. TabList, FormReferenceList, DataFormSet,
 * ElementLists and the category nodes share one index, the tab number. Code that changes the tree
 * holds fTreeFilling or ExplorerForm->Changing, so that its signals are not taken for the user's.
 * CreateShell must run before SetActiveTab does anything.
 */
#include "input/forms/wizard_form.h"

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QGuiApplication>
#include <QMimeData>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QWheelEvent>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/forms/event_guard.h"
#include "foundation/forms/qw_controls.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "foundation/text_utils.h"
#include "input/forms/component_drag.h"
#include "input/forms/data_list_form.h"
#include "input/forms/form_util.h"
#include "graphics/views/animation_window.h"
#include "graphics/views/object_view.h"
#include "input/forms/input_animation_window.h"
#include "input/forms/window_list.h"
#include "input/forms/wizard_panels.h"
#include "model/bodies/body.h"
#include "model/graphic_object_base.h"
#include "model/custom_object.h"
#include "model/joints/joint.h"
#include "model/mbs_object.h"
#include "modeltext/read_util.h"
#include "platform/service_call.h"
#include "model/forms/identifier_dialogs.h"
#include "model/forms/identifier_window.h"
#include "model/identifiers.h"
#include "model/undo.h"
#include "modeltext/error_code_messages.h"

namespace qw {

using forms::QStr;
using TFlag = forms::TFlagGuard;

int32_t InspectorWidth = 260;

namespace {

constexpr int32_t kMsgModelRoot = 260;
constexpr int32_t kMsgSaveChanges = 195;
constexpr int32_t kMsgWizardCaption = 1366;
constexpr int kMaxDockedNodes = 1000;
constexpr int32_t kMsgDeleteSelected = 1137;
constexpr int32_t kMsgDeletedElements = 1138;
constexpr int32_t kMsgCadTextRefused = 1707;
constexpr int32_t kMsgChange = 1133;
constexpr int32_t kMsgNoUser = 1386;
constexpr int32_t kMsgDependent = 1387;
constexpr int32_t kMsgUnusedCaption = 1384;
constexpr int32_t kMsgUnusedLabel = 1385;

}  // namespace

TWizardForm::TWizardForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName("WizardForm");
  // Closing hides the window without deleting it, so the object and its FormClosed flag can still
  // be used afterwards.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setMinimumSize(460, 280);
  setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);
}

TWizardForm::~TWizardForm() {
  QuitProcess = true;
  // the children go after this destructor: their last signals must not reach
  // the half-destroyed window
  for (QObject* c : children()) disconnect(c, nullptr, this, nullptr);
  TWindowRegistry::Instance().OnDestroyWindow(this);
  // The forms point to elements of the model through fData, so they are deleted while the model
  // still exists.
  for (TDataForm*& f : DataFormSet) {
    delete f;
    f = nullptr;
  }
  if (fWizardProject) {
    // the model outlives its window: it forgets the window's events
    fWizardProject->fWizardForm = nullptr;
    fWizardProject->fOnModified = nullptr;
    fWizardProject->fonShowActiveElement = nullptr;
    fWizardProject->FSaveDesktop = nullptr;
    // The model's view pointer is cleared only if it is this window's view; another one set there
    // stays.
    if (fWizardProject->InpAWindow == InputWindow()) fWizardProject->InpAWindow = nullptr;
    if (auto* m = dynamic_cast<TQWMBSObject*>(fWizardProject)) m->FOnSizeChanged = nullptr;
  }
  if (fEditedModel) {
    // the windows that show the edited model go before it
    std::vector<QPointer<QWidget>> kids;
    for (QObject* c : children())
      if (c->isWidgetType()) kids.emplace_back(static_cast<QWidget*>(c));
    // Deleting one child may delete another one further on in the list. Its QPointer is then null,
    // and deleting null does nothing.
    for (QPointer<QWidget>& c : kids) delete c.data();
    // fWizardProject may point to the edited model, so it is cleared before the model is
    // destroyed.
    fWizardProject = nullptr;
    fEditedModel.reset();
  }
}

// Builds the window in the order its parts depend on each other: the lists, the centre, the
// panels, the signals of the tree and at last its nodes. TabList must be filled before the call,
// since each of its entries gets a list slot, a category node and a tab here and nowhere later.
void TWizardForm::CreateShell() {
  // 1. the lists of the tabs
  aIndex = -1;
  QuitProcess = false;
  Created = false;
  FormReferenceList.clear();
  ElementLists.clear();
  DataFormSet.clear();
  Errors.clear();
  fWizardProject = nullptr;
  fWActiveTab = -1;
  SmartMode = false;

  // 2. the centre: the tab panel above the view of the model
  auto* centre = new QWidget(this);
  centre->setObjectName("ClientPanel");
  auto* layout = new QVBoxLayout(centre);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  PanelForTabs = new QWidget(centre);
  PanelForTabs->setObjectName("PanelForTabs");
  auto* tabLayout = new QVBoxLayout(PanelForTabs);
  tabLayout->setContentsMargins(2, 2, 2, 2);
  TabControl = new QTabBar(PanelForTabs);
  TabControl->setObjectName("TabControl");
  TabControl->setExpanding(false);
  tabLayout->addWidget(TabControl);
  layout->addWidget(PanelForTabs);
  DrawPaintBox = new QWidget(centre);
  DrawPaintBox->setObjectName("DrawPaintBox");
  auto* drawLayout = new QVBoxLayout(DrawPaintBox);
  drawLayout->setContentsMargins(0, 0, 0, 0);
  if (AnimationWindowRef) {
    // The view can be supplied from outside as a factory. The rest of the code finds out by
    // dynamic_cast whether AllAnimationWindow is a 3D view, and does without one if the cast
    // fails.
    AllAnimationWindow = AnimationWindowRef(DrawPaintBox);
  } else {
    // no 3D view chosen: a plain viewport until the input animation window takes its place
    auto* frame = new QFrame(DrawPaintBox);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setAutoFillBackground(true);
    frame->setFocusPolicy(Qt::ClickFocus);
    AllAnimationWindow = frame;
  }
  AllAnimationWindow->setObjectName("AllAnimationWindow");
  if (auto* view = dynamic_cast<TAnimationWindow*>(AllAnimationWindow)) {
    view->OnMouseOperation = [this](TAnimationWindow* w) { MouseOperationStarted(w); };
    view->OnEndMouseOperation = [this](TAnimationWindow* w) { MouseOperationEnded(w); };
  }
  drawLayout->addWidget(AllAnimationWindow);
  layout->addWidget(DrawPaintBox, 1);
  setCentralWidget(centre);
  DefaultTab = 0;
  TabHotKeys.clear();
  Created = true;

  // 3. the panels
  ExplorerForm = new TExplorerForm(this);
  ExplorerForm->fonSetUnvisible = [this](QDockWidget* f) { DockFormHidden(f); };
  InspectorForm = new TInspectorForm(this);
  InspectorForm->fonSetUnvisible = [this](QDockWidget* f) { DockFormHidden(f); };
  PanelForData = InspectorForm->PanelForData;
  InspectorForm->setMinimumWidth(InspectorWidth);

  // 4. the tree
  ObjectView = ExplorerForm->ObjectView;
  BindTree();

  // 5. the root and one category node per tab
  {
    // With the guard held, choosing the first category at the end of this block does not open a
    // form; the tree merely starts with a current node.
    const TFlag filling(fTreeFilling);
    auto* root = new QTreeWidgetItem(ObjectView);
    root->setText(0, QStr(GetResText(kMsgModelRoot)));
    root->setData(0, Qt::UserRole + 1, GetImageIndex(-1, -1));
    for (size_t k = 0; k < TabList.size(); ++k) {
      // The three vectors grow together, so that index k means the same tab in each. The form slot
      // stays null until SetActiveTab makes the form at the first visit.
      DataFormSet.push_back(nullptr);
      FormReferenceList.push_back(nullptr);
      ElementLists.emplace_back();
      auto* cat = new QTreeWidgetItem(root);
      cat->setText(0, QStr(TabList[k]));
      cat->setFlags(cat->flags() & ~Qt::ItemIsEditable);
      cat->setData(0, Qt::UserRole + 1, GetImageIndex(static_cast<int32_t>(k), -1));
      TabControl->addTab(QStr(TabList[k]));
    }
    root->setExpanded(true);
    if (root->childCount() > 0) ObjectView->setCurrentItem(root->child(0));
  }

  // 6. the remaining defaults
  DockDone = false;
  Docking = false;
  CloseKey = -1;
  ElementDeleting = false;
  TWindowRegistry::Instance().OnAddWindow(this);
}

void TWizardForm::BindTree() {
  GuardedConnect(ObjectView, &QTreeWidget::currentItemChanged, this, [this] { ObjectViewChange(); });
  GuardedConnect(ObjectView, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    // a click on the selected node opens it again
    if (item == ObjectView->currentItem() && !ExplorerForm->Changing && !fTreeFilling && !SmartMode) {
      // Qt sends no currentItemChanged for a click on the node that is already current, so the
      // click itself has to open it. Changing is held meanwhile, so that selection moves made on
      // the way do not start a second round.
      const TFlag changing(ExplorerForm->Changing);
      ObjectViewDblClick();
    }
  });
  GuardedConnect(ObjectView, &QTreeWidget::itemDoubleClicked, this, [this] { ObjectViewDblClick(); });
  GuardedConnect(ObjectView, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
    // Levels count from the root: 0 is the root, 1 a category, 2 an element and 3 a sub-element.
    // Only the names of elements can be edited.
    if (fTreeFilling || TExplorerForm::Level(item) != 2) return;
    // only a new text is an edit (the look of a node changes it too)
    QTreeWidgetItem* cat = item->parent();
    const int32_t tab = cat->parent()->indexOfChild(cat);
    TBasicElement* e = tab < static_cast<int32_t>(ElementLists.size())
                           ? ElementLists[static_cast<size_t>(tab)].Item(cat->indexOfChild(item))
                           : nullptr;
    if (e && item->text(0).toStdString() == e->GetName()) return;
    ObjectViewEdited(item, item->text(0).toStdString());
  });
  // the keys of every control of the wizard pass by FormKeyDown first
  qApp->installEventFilter(this);
  ExplorerForm->fonDeleteNode = [this](QTreeWidgetItem* n) { DeleteNode(n); };
  ExplorerForm->fonCopyNode = [this](QTreeWidgetItem* n) { CopyNode(n); };
  ExplorerForm->fShouldPopup = [this](QTreeWidgetItem* n) { FillAddElementMenu(n); };
  ExplorerForm->fonAddElement = [this](QAction* a) { AddElementMenuItemClick(a); };
  ExplorerForm->fOnCanStartDrag = [this] { return CanStartElementDrag(); };
  ExplorerForm->fOnAcceptDrop = [this](int from, int to) { return AcceptElementDrop(from, to); };
  ExplorerForm->fonChangeElementPosition = [this](int from, int to) { ChangeElementPosition(from, to); };
  GuardedConnect(ExplorerForm->PopupMenu, &QMenu::aboutToShow, this, [this] { FillElementMenu(); });
}

bool TWizardForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress) {
    // the wizard sees the keys of its controls first (they would take
    // Ctrl+Alt as AltGr, the tree Left and Escape)
    auto* k = static_cast<QKeyEvent*>(Event);
    auto* w = qobject_cast<QWidget*>(Watched);
    QWidget* focus = focusWidget();
    // Qt offers a key that a widget did not accept to its parents in turn, and each offer passes
    // this filter. Only the widget with the focus counts, or the wizard itself when nothing has
    // the focus, so that a key is handled once.
    const bool first = w && w->window() == this && (w == focus || (!focus && w == this));
    bool used = false;
    if (first)
      GuardedEvent([&] {
        if (Watched == ObjectView && !ExplorerForm->NodeTextEditing) {
          // Key and node are noted before the tree moves. ObjectViewChange needs the key to tell a
          // cursor move from a click, and ObjectViewDblClick needs both to recognise an Up from a
          // sub-element.
          OVKey = k->key();
          OVFrom = ObjectView->currentItem();
        }
        used = FormKeyDown(k);
        if (!used && Watched == ObjectView && k->key() == Qt::Key_Delete && !ExplorerForm->NodeTextEditing) {
          ObjectViewKeyDown(k);
          used = true;
        }
      });
    if (used) return true;
  } else if (Event->type() == QEvent::KeyRelease && Watched == ObjectView) {
    // the release of Shift ends multi-selection mode
    auto* k = static_cast<QKeyEvent*>(Event);
    // The release of Shift may itself still report the Shift modifier, so the key is tested too.
    // When another key is released while Shift stays down, the mode goes on.
    GuardedEvent([&] { SetShiftState((k->modifiers() & Qt::ShiftModifier) && k->key() != Qt::Key_Shift); });
  } else if (Event->type() == QEvent::FocusOut && Watched == ObjectView) {
    // leaving the tree ends multi-selection mode (the explorer clears the selection)
    fShiftState = false;
  }
  return QMainWindow::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------- the model

void TWizardForm::SetWizardProject(TQWCustomObject* Obj) {
  fWizardProject = Obj;
  if (!Obj) return;
  Obj->fWizardForm = this;
  Obj->fOnModified = [this](bool m) { ObjectDataModified(m); };
  Obj->fonShowActiveElement = [this](TBasicElement* e) { ShowActiveElement(e); };
  Obj->FSaveDesktop = [this](std::vector<std::string>& lines) { WriteViewParameters(lines); };
  if (TInpAnimationWindow* w = InputWindow()) w->SetQWSimpleObject(Obj);
  // the view stored with the model: the rotation of a main model, the camera of every one
  if (auto* view = dynamic_cast<TAnimationWindow*>(AllAnimationWindow); view && view->GLView) {
    const auto* mbs = dynamic_cast<const TQWMBSObject*>(Obj);
    // A TQWMBSObject that is not the main one keeps the rotation the view has now. Target and
    // distance are taken over from the model in either case.
    if (!mbs || mbs->IsMainObject) view->AViewR = Obj->DesktopOrientation;
    view->GLView->SetOrientation(view->AViewR);
    view->GLView->TargetPnt = Obj->DesktopPoint;
    view->GLView->FDistance = Obj->DesktopDistance;
  }
}

namespace {
// "  name={x y z ...};" with the shortest numbers that read back the same
std::string NumberBlock(const char* name, const double* v, int n) {
  std::string line = std::string("  ") + name + "={";
  for (int i = 0; i < n; ++i) line += (i ? " " : "") + FloatToStrShort(v[i]);
  return line + "};";
}

// the view a new model has before a text gives it one: turned by -30
// degrees about axis 1, then about axis 2, the target at the origin, 10 away
bool IsNewModelView(const TQWCustomObject& m) {
  // The angle of -30 degrees is about -0.5236 radians. The comparison below is exact, without a
  // tolerance, so a view that differs by the smallest amount counts as one of the model's own and
  // is written.
  TMatrix3 r1, r2, a;
  Mat3AxisRotation(1, r1, -30.0 * M_PI / 180.0);
  Mat3AxisRotation(2, r2, -30.0 * M_PI / 180.0);
  Mat3Mul(r1, r2, a);
  return std::equal(std::begin(a.m), std::end(a.m), std::begin(m.DesktopOrientation.m)) && m.DesktopPoint.x == 0 &&
         m.DesktopPoint.y == 0 && m.DesktopPoint.z == 0 && m.DesktopDistance == 10.0;
}
}  // namespace

void TWizardForm::WriteViewParameters(std::vector<std::string>& Lines) {
  TMatrix3 a{};
  TVector3 target{0.0, 0.0, 0.0};
  double distance = 0;
  // A 3D view goes before the values stored in the model, so a camera moved since the model was
  // read is written as it stands now.
  if (auto* view = dynamic_cast<TAnimationWindow*>(AllAnimationWindow); view && view->GLView) {
    a = view->AViewR;
    target = view->GLView->TargetPnt;
    distance = view->GLView->FDistance;
  } else if (fWizardProject) {
    // no view in this window: what the model was read with is kept
    const TQWCustomObject& m = *fWizardProject;
    // A view that is still the starting one adds no lines to the text.
    if (IsNewModelView(m)) return;
    a = m.DesktopOrientation;
    target = m.DesktopPoint;
    distance = m.DesktopDistance;
  } else {
    return;
  }
  Lines.push_back(NumberBlock("a", a.m, 9));
  const double t[3] = {target.x, target.y, target.z};
  Lines.push_back(NumberBlock("target", t, 3));
  Lines.push_back("  distance=" + FloatToStrShort(distance) + ";");
}

void TWizardForm::SetObjectName(const std::string& Name) {
  fObjectName = Name;
  setWindowTitle(QStr(Name));
  // The title must be set before this call, because an open window list reads the captions anew
  // from the windows.
  TWindowRegistry::Instance().OnRenameWindow(this);
}

void TWizardForm::ObjectDataModified(bool Modified) {
  // the shell's save and undo commands follow the model (no main window yet)
  (void)Modified;
}

void TWizardForm::AddNewIdentifiers(bool Ask) {
  if (!fWizardProject || !fWizardProject->IdentifierList) return;
  TIdentifierList* list = fWizardProject->IdentifierList.get();
  if (list->NewIdentifiers.Count() > 0) {
    // the user gives the new names their values
    std::vector<TIdentifier*> pending;
    // The pointers are copied because the refusal below empties NewIdentifiers after it has used
    // them to take the names out of the main list.
    for (int32_t i = 0; i < list->NewIdentifiers.Count(); ++i) pending.push_back(list->NewIdentifiers.Items(i));
    TNewSymbolsFrm dialog(this);
    dialog.SetWizardProject(fWizardProject);
    dialog.AssignIdentifiers(pending);
    if (dialog.exec() != QDialog::Accepted) {
      // declined: the names collected leave the list again, the model stays as it was
      for (TIdentifier* p : pending)
        if (list->Identifiers.IndexOf(p) >= 0) list->Identifiers.Remove(p);
      list->NewIdentifiers.Clear();
      if (LIdentifierForm) LIdentifierForm->Init();
      return;
    }
    // The dialog opens whatever Ask says; Ask only decides whether the accepted names leave the
    // list of new ones.
    if (Ask) list->NewIdentifiers.Clear();
    fWizardProject->SetModified(true);
  }
  if (LIdentifierForm) LIdentifierForm->Init();
}

// ---------------------------------------------------------------- tree nodes

QTreeWidgetItem* TWizardForm::CategoryNode(int32_t Tab) const {
  // The tree has one top-level node, and its children stand in tab order. The result is null while
  // there is no tree and for a tab out of range, and callers test for that.
  QTreeWidgetItem* root = ObjectView ? ObjectView->topLevelItem(0) : nullptr;
  return root && Tab >= 0 && Tab < root->childCount() ? root->child(Tab) : nullptr;
}

QTreeWidgetItem* TWizardForm::ElementNode(int32_t Tab, int32_t Index) const {
  QTreeWidgetItem* cat = CategoryNode(Tab);
  return cat && Index >= 0 && Index < cat->childCount() ? cat->child(Index) : nullptr;
}

void TWizardForm::AddChildren(int32_t Tab, const TEditList& List) {
  QTreeWidgetItem* cat = CategoryNode(Tab);
  if (!cat) return;
  // Nodes are appended behind those already there, so a caller that wants an exact copy of the
  // list clears the category first, as ReplaceData does.
  const TFlag filling(fTreeFilling);
  for (int32_t i = 0; i < List.Count(); ++i) {
    auto* n = new QTreeWidgetItem(cat);
    n->setText(0, QStr(List.Item(i)->GetName()));
    n->setFlags(n->flags() | Qt::ItemIsEditable);
    n->setData(0, Qt::UserRole + 1, GetImageIndex(Tab, i));
  }
}

void TWizardForm::ReplaceData(int32_t Tab) {
  QTreeWidgetItem* cat = CategoryNode(Tab);
  if (!cat) return;
  {
    const TFlag filling(fTreeFilling);
    // SelList and OldNode hold plain pointers to nodes and have to be cleared before the nodes are
    // deleted. The guard also silences the change of the current item that Qt reports when the
    // current node goes.
    ExplorerForm->SelList.clear();
    ExplorerForm->OldNode = nullptr;
    qDeleteAll(cat->takeChildren());
  }
  if (Tab < static_cast<int32_t>(ElementLists.size())) AddChildren(Tab, ElementLists[static_cast<size_t>(Tab)]);
  cat->setExpanded(cat->childCount() > 0);
}

void TWizardForm::ReplaceAllData() {
  if (fWizardProject) SetObjectName(FormatOneString(GetResText(kMsgWizardCaption), fWizardProject->GetName()));
  ObjectView->setUpdatesEnabled(false);
  for (int32_t k = 0; k < static_cast<int32_t>(TabList.size()); ++k) ReplaceData(k);
  ObjectView->setUpdatesEnabled(true);
}

void TWizardForm::AddQWNode(int32_t Tab, const std::string& Text) {
  // Index -1 appends, so the new node is the category's last child, and that is the one OldNode is
  // set to.
  InsertQWNode(Tab, -1, true, Text);
  if (QTreeWidgetItem* cat = CategoryNode(Tab)) ExplorerForm->OldNode = cat->child(cat->childCount() - 1);
}

void TWizardForm::InsertQWNode(int32_t Tab, int32_t Index, bool Select, const std::string& Text) {
  QTreeWidgetItem* cat = CategoryNode(Tab);
  if (!cat) return;
  const TFlag filling(fTreeFilling);
  auto* n = new QTreeWidgetItem;
  n->setText(0, QStr(Text));
  n->setFlags(n->flags() | Qt::ItemIsEditable);
  // Any index that is not that of an existing child appends, the child count itself included: with
  // 3 children, 3 and -1 both put the node at place 3.
  if (Index < 0 || Index >= cat->childCount())
    cat->addChild(n);
  else
    cat->insertChild(Index, n);
  // The picture depends on the element's index, which is known only once the node has its place.
  n->setData(0, Qt::UserRole + 1, GetImageIndex(Tab, cat->indexOfChild(n)));
  cat->setExpanded(true);
  if (Select) {
    const TFlag changing(ExplorerForm->Changing);
    ObjectView->setCurrentItem(n);
  }
}

void TWizardForm::RemoveNode(int32_t Tab, int32_t Index) {
  QTreeWidgetItem* n = ElementNode(Tab, Index);
  if (!n) return;
  const TFlag filling(fTreeFilling);
  const TFlag changing(ExplorerForm->Changing);
  auto& sel = ExplorerForm->SelList;
  // Both references to the node are dropped before it is deleted, since neither would notice that
  // it has gone.
  sel.erase(std::remove(sel.begin(), sel.end(), n), sel.end());
  if (ExplorerForm->OldNode == n) ExplorerForm->OldNode = nullptr;
  delete n;
}

void TWizardForm::SetNodeName(int32_t Tab, int32_t Index, const std::string& Text) {
  if (QTreeWidgetItem* n = ElementNode(Tab, Index)) {
    const TFlag filling(fTreeFilling);
    n->setText(0, QStr(Text));
  }
}

void TWizardForm::SetSelectedNodeQuiet(int32_t Tab, int32_t Index) {
  // A negative index means the category node itself. With Changing held, ObjectViewChange returns
  // at once, so the mark moves in the tree while form and tab stay as they are.
  QTreeWidgetItem* n = Index < 0 ? CategoryNode(Tab) : ElementNode(Tab, Index);
  if (!n || ObjectView->currentItem() == n) return;
  const TFlag changing(ExplorerForm->Changing);
  ObjectView->setCurrentItem(n);
}

void TWizardForm::SetSelectedNode(int32_t Tab, int32_t Index) {
  QTreeWidgetItem* n = Index < 0 ? CategoryNode(Tab) : ElementNode(Tab, Index);
  if (!n) return;
  {
    const TFlag changing(ExplorerForm->Changing);
    ObjectView->setCurrentItem(n);
  }
  // The node was made current with the signals held back, so the element is opened by a direct
  // call. A category is only marked, and in SmartMode nothing is opened.
  if (Index >= 0 && !SmartMode) ObjectViewDblClick();
}

void TWizardForm::ClearTreeSelection() {
  const TFlag changing(ExplorerForm->Changing);
  ObjectView->clearSelection();
}

void TWizardForm::SetElementChildren(int32_t Tab, int32_t Index,
                                     const std::vector<std::pair<std::string, int32_t>>* Children) {
  QTreeWidgetItem* n = ElementNode(Tab, Index);
  if (!n) return;
  const TFlag filling(fTreeFilling);
  const TFlag changing(ExplorerForm->Changing);
  // Null means no children. Nodes already there are used again: going from 4 entries to 2 deletes
  // the last two and gives the first two their new text, so a current sub-element among those kept
  // stays current.
  const int want = Children ? static_cast<int>(Children->size()) : 0;
  while (n->childCount() > want) delete n->takeChild(n->childCount() - 1);
  while (n->childCount() < want) {
    auto* c = new QTreeWidgetItem(n);
    c->setFlags(c->flags() & ~Qt::ItemIsEditable);
  }
  for (int i = 0; i < want; ++i) {
    const auto& [text, image] = (*Children)[static_cast<size_t>(i)];
    QTreeWidgetItem* c = n->child(i);
    // Text and picture are written only when they differ, which spares the tree needless change
    // signals and painting.
    if (c->text(0) != QStr(text)) c->setText(0, QStr(text));
    if (c->data(0, Qt::UserRole + 1).toInt() != image) c->setData(0, Qt::UserRole + 1, image);
  }
  if (want > 0) n->setExpanded(true);
}

void TWizardForm::SelectChildNode(int32_t Sub) {
  QTreeWidgetItem* n = ObjectView->currentItem();
  // From a sub-element the way goes through its parent, so Sub counts among the siblings of the
  // current node.
  if (n && TExplorerForm::Level(n) == 3) n = n->parent();
  if (!n || TExplorerForm::Level(n) != 2 || Sub < 0 || Sub >= n->childCount()) return;
  const TFlag changing(ExplorerForm->Changing);
  ObjectView->setCurrentItem(n->child(Sub));
}

void TWizardForm::RefreshNodeImage(int32_t Tab, int32_t Index) {
  if (QTreeWidgetItem* n = ElementNode(Tab, Index)) {
    const TFlag filling(fTreeFilling);
    n->setData(0, Qt::UserRole + 1, GetImageIndex(Tab, Index));
  }
}

bool TWizardForm::ModifyIcon(int32_t Index, int32_t Tab) {
  // A negative Tab means the active one. The result is true only if the picture really changed, so
  // a caller can tell whether anything happened.
  const int32_t tab = Tab < 0 ? fWActiveTab : Tab;
  QTreeWidgetItem* n = ElementNode(tab, Index);
  if (!n) return false;
  const int32_t image = GetImageIndex(tab, Index);
  if (n->data(0, Qt::UserRole + 1).toInt() == image) return false;
  RefreshNodeImage(tab, Index);
  return true;
}

void TWizardForm::RefreshTree() {
  if (!fWizardProject) return;
  for (int32_t k = 0; k < static_cast<int32_t>(ElementLists.size()); ++k) {
    const TEditList& list = ElementLists[static_cast<size_t>(k)];
    QTreeWidgetItem* cat = CategoryNode(k);
    if (!list || !cat) continue;
    // The nodes present are taken to match the first elements of the list, and only the rest get
    // new ones: with 3 nodes and 5 elements, those at 3 and 4 are added. Elements inserted further
    // up need ReplaceData instead.
    for (int32_t i = cat->childCount(); i < list.Count(); ++i) {
      TBasicElement* e = list.Item(i);
      // a name another element has becomes a free one (a name of its own stays)
      bool taken = false;
      // Names are compared without regard to case and outer blanks, and the element itself is left
      // out of the search.
      for (int32_t j = 0; j < list.Count() && !taken; ++j)
        taken = j != i && list.Item(j) && LowerCase(Trim(list.Item(j)->GetName())) == LowerCase(Trim(e->GetName()));
      std::string name;
      if (taken) fWizardProject->GetStdName(e->BasicElementType, e->GetName(), name, -1);
      if (!name.empty()) e->SetName(name);
      InsertQWNode(k, -1, false, e->GetName());
    }
  }
}

// ---------------------------------------------------------------- tabs

TDataForm* TWizardForm::ActiveForm() const {
  return fWActiveTab >= 0 && fWActiveTab < static_cast<int32_t>(DataFormSet.size())
             ? DataFormSet[static_cast<size_t>(fWActiveTab)]
             : nullptr;
}

TDataListForm* TWizardForm::ActiveListForm() const { return dynamic_cast<TDataListForm*>(ActiveForm()); }

TBasicElement* TWizardForm::ElementToCopy() const {
  TDataListForm* f = ActiveListForm();
  return f ? f->fData : nullptr;
}

void TWizardForm::CloseActiveForm() {
  TDataForm* f = ActiveForm();
  if (!f) return;
  // The form learns that it is going before anything else happens. Its slot is emptied before the
  // delete, so that ActiveForm gives null to any code that runs during the destruction.
  f->SetDestroying(true);
  DataFormSet[static_cast<size_t>(fWActiveTab)] = nullptr;
  delete f;
}

void TWizardForm::SetActiveTab(int32_t Tab) {
  // Asking for the tab that is already active changes nothing, so callers need not check for it.
  if (!Created || Tab == fWActiveTab) return;
  if (Tab < 0 || Tab >= static_cast<int32_t>(FormReferenceList.size())) return;
  // 1. identifiers collected as new are declared first
  if (fWizardProject && fWizardProject->IdentifierList &&
      fWizardProject->IdentifierList->NewIdentifiers.Count() > 0)
    AddNewIdentifiers(true);
  // 2. the form of the old tab goes unless it must stay
  if (TDataForm* old = ActiveForm()) {
    // A form that may not close is only hidden and keeps its slot; on the next visit step 4 finds
    // it there and makes no new one.
    if (old->CanClose) {
      CloseActiveForm();
    } else {
      old->PanelData->hide();
    }
  }
  // 3. a tab without a form falls back to tab 0
  if (!FormReferenceList[static_cast<size_t>(Tab)]) Tab = 0;
  // Because of the fallback the active tab can differ from the one asked for. A caller that needs
  // a certain tab compares fWActiveTab afterwards, as AddElementFromMenu does.
  fWActiveTab = Tab;
  const size_t t = static_cast<size_t>(Tab);
  // 4. the tab's form
  if (!DataFormSet[t] && FormReferenceList[t]) {
    TDataForm* f = FormReferenceList[t](this);
    DataFormSet[t] = f;
    if (auto* l = dynamic_cast<TDataListForm*>(f)) {
      l->SetIdentData(Tab);
      l->SetTabsVisible(false);
    }
  }
  // 5. the drawing mode
  SetDrawObjectType();
  // 6. the hand-over
  TDataForm* form = DataFormSet[t];
  if (form) {
    // The flag is held for the whole hand-over, so that a form can tell the filling of its
    // controls from input; TVarForm, for one, ignores cell changes meanwhile.
    form->NewDataInit = true;
    InspectorForm->DataLayout->addWidget(form->PanelData);
    form->PanelData->show();
    if (auto* l = dynamic_cast<TDataListForm*>(form)) {
      l->HaveExplorerNodes = true;
      l->SetIdentData(Tab);
      // ObjectViewDblClick leaves the index of the element to open in aIndex. Written into the
      // list's tag before ReplaceData, it makes the form start with that element; at -1 the tag
      // stays as the list last had it.
      if (aIndex > -1) ElementLists[t].SetTag(aIndex);
      l->ReplaceData(ElementLists[t]);
    } else if (!ExplorerMode) {
      // When the switch comes from the tree, ExplorerMode is set and the user's node stays current
      // instead of the category.
      SetSelectedNodeQuiet(Tab, -1);
    }
    form->NewDataInit = false;
    SetDrawObject(form->DrawObjectType != awtNoObject ? form->fData : nullptr);
    InspectorForm->SetScrollData();
  }
  {
    // Blocks currentChanged, so that a handler of the tab bar is not run for a switch that has
    // already been made.
    const QSignalBlocker block(TabControl);
    TabControl->setCurrentIndex(Tab);
  }
}

void TWizardForm::SetDrawObject(TBasicElement* Element) {
  // the input animation window takes the element to draw when it exists
  if (TInpAnimationWindow* w = InputWindow()) {
    if (TDataForm* f = ActiveForm()) w->SetDrawObjectType(f->DrawObjectType);
    w->SetDrawObject(Element);
  }
  RepaintAnimation();
}

TInpAnimationWindow* TWizardForm::InputWindow() const { return dynamic_cast<TInpAnimationWindow*>(AllAnimationWindow); }

void TWizardForm::RepaintAnimation() {
  ++RepaintCount;
  if (TInpAnimationWindow* w = InputWindow())
    w->FormPaint();
  else if (AllAnimationWindow)
    AllAnimationWindow->update();
}

void TWizardForm::SetScroll() {
  if (!InspectorForm) return;
  InspectorForm->SetScrollData();
  // a component dropped into the view keeps the view as the drop saw it
  if (TInpAnimationWindow* view = InputWindow(); view && view->FCompDragMode) return;
  InspectorForm->FitWidth();
}

void TWizardForm::FindIdentifier(const std::string& Name) {
  // Ampersands, which Qt uses in captions to mark the shortcut letter, are removed before the
  // search: "m&ass" is looked up as "mass".
  std::string n;
  for (char c : Name)
    if (c != '&') n += c;
  if (LIdentifierForm && fWizardProject && fWizardProject->IdentifierList &&
      fWizardProject->IdentifierList->FindByName(n))
    LIdentifierForm->ShowIdentifier(n);
}

void TWizardForm::SetFormEnabled(bool Value) {
  // floating panels go with the wizard and come back with it
  if (!Value) {
    // Despite the method's name this is about visibility. Floating panels are windows of their own
    // and would stay on the screen, so they are hidden and remembered here. The QPointers cover a
    // panel deleted in between, and one that has been docked meanwhile is not shown separately.
    fHiddenPanels.clear();
    for (QDockWidget* d : {static_cast<QDockWidget*>(ExplorerForm), static_cast<QDockWidget*>(InspectorForm), IdentifierDock})
      if (d && d->isFloating() && d->isVisible()) {
        fHiddenPanels.emplace_back(d);
        d->hide();
      }
  }
  setVisible(Value);
  if (Value) {
    for (QPointer<QDockWidget>& d : fHiddenPanels)
      if (d && d->isFloating()) d->show();
    fHiddenPanels.clear();
    raise();
    update();
  }
}

void TWizardForm::ShowActiveElement(TBasicElement* Element) {
  if (!Element) return;
  for (int32_t k = 0; k < static_cast<int32_t>(ElementLists.size()); ++k) {
    TEditList& list = ElementLists[static_cast<size_t>(k)];
    const int32_t i = list.IndexOf(Element);
    if (i < 0) continue;
    // The tag is set first, so the list remembers the element even when SetSelectedNode opens
    // nothing, as is the case while the window is hidden.
    list.SetTag(i);
    SetSelectedNode(k, i);
    return;
  }
}

// ---------------------------------------------------------------- tree events

void TWizardForm::SetShiftState(bool Value) {
  // The mode can change only while the tree has the focus. Leaving the tree is therefore handled
  // in eventFilter, which resets the flag directly.
  if (!ObjectView->hasFocus() || Value == fShiftState) return;
  fShiftState = Value;
  QTreeWidgetItem* n = ObjectView->currentItem();
  const auto& sel = ExplorerForm->SelList;
  // On entering the mode the current element joins the selection, so that it is part of what the
  // next cursor moves add to.
  if (Value && n && TExplorerForm::Level(n) == 2 && std::find(sel.begin(), sel.end(), n) == sel.end())
    ExplorerForm->ToggleSelection(n);
  ObjectView->viewport()->update();
}

void TWizardForm::ObjectViewChange() {
  if (ExplorerForm->Changing || fTreeFilling) return;
  // Held until the method ends, because ObjectViewDblClick may move the current node again and
  // would otherwise come back here.
  const TFlag changing(ExplorerForm->Changing);
  static const int kMoves[] = {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End};
  if (fShiftState && std::find(std::begin(kMoves), std::end(kMoves), OVKey) != std::end(kMoves)) {
    // Shift with the cursor keys: the node reached joins or leaves the
    // multi-selection (a Shift click is the explorer's range)
    QTreeWidgetItem* n = ObjectView->currentItem();
    // OldNode is skipped so that a node already handled is not toggled a second time, which would
    // take it out again.
    if (n && TExplorerForm::Level(n) == 2 && n != ExplorerForm->OldNode) ExplorerForm->ToggleSelection(n);
  }
  if (!SmartMode) ObjectViewDblClick();
}

// Opens what the current node stands for: the default tab for the root, the tab for a category,
// and tab plus element for the levels below. aIndex carries the element's index into SetActiveTab
// and is -1 outside that time, so that a switch by other means keeps the list's own current
// element.
void TWizardForm::ObjectViewDblClick() {
  aIndex = -1;
  int32_t sub = -1;
  QTreeWidgetItem* node = ObjectView->currentItem();
  // While the window is hidden nothing is opened; a caller such as SetSelectedNode then only moves
  // the mark in the tree.
  if (!node || !isVisible()) return;
  if (TExplorerForm::Level(node) == 2 && OVKey == Qt::Key_Up && OVFrom && OVFrom->parent() == node) {
    // Up from a sub-element passes its element by: the one before it, or the
    // last element of the category before
    QTreeWidgetItem* cat = node->parent();
    QTreeWidgetItem* root = cat->parent();
    // From a sub-element of element 3, Up lands on element 3 and is passed on to element 2. From
    // element 0 of category 2 it goes to the last element of category 1, or to that category's
    // node if it is empty. For the very first element there is no target, and the node reached
    // stays.
    const int i = cat->indexOfChild(node);
    QTreeWidgetItem* to = nullptr;
    if (i > 0) {
      to = cat->child(i - 1);
    } else if (const int k = root->indexOfChild(cat); k > 0) {
      QTreeWidgetItem* before = root->child(k - 1);
      to = before->childCount() > 0 ? before->child(before->childCount() - 1) : before;
    }
    if (to) {
      const TFlag changing(ExplorerForm->Changing);
      ObjectView->setCurrentItem(to);
      node = to;
    }
  }
  // The key is used up here, so that a later mouse click is not mistaken for another Up.
  OVKey = 0;
  // The level is taken after the possible jump above, because the new node can be a category
  // instead of an element.
  const int level = TExplorerForm::Level(node);
  if (level == 0) {
    SetActiveTab(DefaultTab);
  } else if (level == 1) {
    SetActiveTab(node->parent()->indexOfChild(node));
  } else {
    QTreeWidgetItem* elementNode = level == 2 ? node : node->parent();
    if (level == 3) sub = elementNode->indexOfChild(node);
    QTreeWidgetItem* cat = elementNode->parent();
    const int32_t tab = cat->parent()->indexOfChild(cat);
    aIndex = cat->indexOfChild(elementNode);
    const int32_t oldTab = fWActiveTab;
    {
      const TFlag explorer(ExplorerMode);
      SetActiveTab(tab);
    }
    if (auto* l = ActiveListForm()) {
      TBasicElement* before = l->fData;
      // SetActiveTab may already have opened the element through the list's tag; it is set only if
      // the form still shows another one.
      if (l->FDataList.Item(aIndex) != l->fData) l->SetActiveData(aIndex);
      // A changed tab always leads to a repaint. On the same tab it is left out if the element did
      // not change or if the form's CanRedraw is false.
      if (!(oldTab == fWActiveTab && (before == l->fData || !l->CanRedraw))) RepaintAnimation();
      if (sub > -1) l->SetLDataIndex(sub);
    } else if (TDataForm* f = ActiveForm()) {
      f->SelectDataByIndices(aIndex, sub);
    }
    aIndex = -1;
  }
  SetScroll();
}

bool TWizardForm::ObjectViewEdited(QTreeWidgetItem* Node, const std::string& S) {
  ExplorerForm->NodeTextEditing = false;
  if (TExplorerForm::Level(Node) != 2) return false;
  QTreeWidgetItem* cat = Node->parent();
  const int32_t tab = cat->parent()->indexOfChild(cat);
  const int32_t index = cat->indexOfChild(Node);
  TBasicElement* e = index < ElementLists[static_cast<size_t>(tab)].Count()
                         ? ElementLists[static_cast<size_t>(tab)].Item(index)
                         : nullptr;
  // The old name is kept for restore, which every refusal below uses to put the node's text back.
  // restore holds fTreeFilling, so that this write is not seen as a new edit.
  const std::string old = e ? e->GetName() : std::string();
  auto restore = [&] {
    const TFlag filling(fTreeFilling);
    Node->setText(0, QStr(old));
  };
  // The new text is compared with the sibling nodes, ignoring case and outer blanks: "Body 1" is
  // refused next to "body 1". The edited node already shows the new text and has to be skipped.
  for (int i = 0; i < cat->childCount(); ++i) {
    if (cat->child(i) == Node) continue;
    if (LowerCase(Trim(cat->child(i)->text(0).toStdString())) == LowerCase(Trim(S))) {
      ShowModelDataError(206, S);
      restore();
      return false;
    }
  }
  // the list editor applies the name, with its checks and its undo step
  if (fWActiveTab != tab) SetSelectedNode(tab, index);
  TDataListForm* l = ActiveListForm();
  // The name is applied through the form's own field, so the form must be showing this very
  // element; otherwise another one would be renamed.
  if (!l || l->fData != e) {
    restore();
    return false;
  }
  l->edName->setText(QStr(S));
  l->edNameExit();
  // edNameExit gives no result to test here, so the element's name is read back. If it is not the
  // new text, the node returns to the old one.
  if (!e || e->GetName() != S) {
    restore();
    return false;
  }
  return true;
}

void TWizardForm::ObjectViewKeyDown(QKeyEvent* Key) {
  if (ElementDeleting || ExplorerForm->NodeTextEditing) return;
  if (Key->key() == Qt::Key_Delete) DeleteNode(ObjectView->currentItem());
}

void TWizardForm::DeleteNode(QTreeWidgetItem* Node) {
  if (ElementDeleting || !Node) return;
  // A multi-selection goes before the node passed in, which is then not looked at.
  if (!ExplorerForm->SelList.empty()) {
    DeleteSelection();
    return;
  }
  TDataListForm* l = ActiveListForm();
  const int level = TExplorerForm::Level(Node);
  // Only elements and sub-elements can be deleted. The element's CanDelete is asked for level 2
  // alone; below that, the decision is left to the form's ChildDelete.
  if (!l || !l->fData || (level == 2 && !l->fData->CanDelete) || level < 2) return;
  // While the deletion runs, a further Delete key or menu command is ignored, for example during a
  // question the form may ask. Node only supplies the level: what goes is the form's current
  // element or sub-element.
  const TFlag deleting(ElementDeleting);
  if (level == 2)
    l->btnDeleteClick(ObjectView);
  else
    l->ChildDelete();
  ObjectView->setFocus();
}

void TWizardForm::CopyNode(QTreeWidgetItem* Node) {
  TDataListForm* l = ActiveListForm();
  if (!l || !l->fData || TExplorerForm::Level(Node) < 2) return;
  // As with deleting, the node only decides between element and sub-element, and the form copies
  // the one it currently shows.
  if (TExplorerForm::Level(Node) == 2)
    l->btnCopyClick();
  else
    l->ChildCopy();
  ObjectView->setFocus();
}

void TWizardForm::DeleteSelection() {
  std::vector<QTreeWidgetItem*>& sel = ExplorerForm->SelList;
  if (sel.empty() || !fWizardProject) return;
  if (AppMessageDlg(GetResText(kMsgDeleteSelected), mtConfirmation, mbYes | mbNo) != mrYes) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // the category of the first selected node; its nodes from the highest index down
  QTreeWidgetItem* cat = sel.front()->parent();
  const int32_t tab = cat && cat->parent() ? cat->parent()->indexOfChild(cat) : -1;
  if (tab < 0 || tab >= static_cast<int32_t>(ElementLists.size())) {
    // Override cursors are stacked in Qt, so this early return has to take the wait cursor off as
    // well.
    QApplication::restoreOverrideCursor();
    return;
  }
  TEditList& list = ElementLists[static_cast<size_t>(tab)];
  std::vector<int32_t> indices;
  for (QTreeWidgetItem* n : sel)
    if (n->parent() == cat) indices.push_back(cat->indexOfChild(n));
  // Highest index first, so that a removal does not shift those still to come: with 2 and 5
  // selected, taking out 5 leaves 2 valid, while the other order would make the old 5 a 4.
  std::sort(indices.rbegin(), indices.rend());
  TDataListForm* form = tab == fWActiveTab ? ActiveListForm() : nullptr;
  TBasicElement* current = form ? form->fData : nullptr;
  TModifyItem* record = nullptr;
  for (int32_t i : indices) {
    TBasicElement* e = list.Item(i);
    if (!e || !e->CanDelete) continue;
    // The undo step is opened at the first element that can really be deleted, so a selection of
    // protected elements leaves no empty step behind. All further elements go into the same
    // record.
    if (!record) {
      AddModifyEvent(meList, fWizardProject, nullptr);
      record = fWizardProject->UndoList.Count() > 0 ? fWizardProject->UndoList.Items(fWizardProject->UndoList.Count() - 1)
                                                    : nullptr;
      if (record) record->OperationName = GetResText(kMsgDeletedElements);
    }
    if (record) record->AddToList(meDelete, e, nullptr);
    StartElementDeleting(e);
    // The form must let go of the element before it leaves the list, since without an undo record
    // it is destroyed at the end of this pass.
    if (form && form->fData == e) form->fData = nullptr;
    // out of the list; the undo record keeps it (without one it goes)
    std::unique_ptr<TBasicElement> taken = list.Extract(e);
    if (record) (void)taken.release();
    if (QTreeWidgetItem* n = ElementNode(tab, i)) sel.erase(std::remove(sel.begin(), sel.end(), n), sel.end());
  }
  ExplorerForm->ClearSelection();
  sel.clear();
  ReplaceData(tab);
  if (form) {
    // the current element stays when it survived, else the one at the clamped index
    int32_t at = list.IndexOf(current);
    // If the tag is 5 and 4 elements are left, min(5, 3) selects index 3, the new last one. For an
    // emptied list the count less one gives -1, which means no element.
    if (at < 0) at = std::min(list.GetTag(), list.Count() - 1);
    list.SetTag(at);
    form->ReplaceData(list);
  }
  fWizardProject->SetModified(true);
  ObjectDataModified(true);
  RepaintAnimation();
  QApplication::restoreOverrideCursor();
}

// ---------------------------------------------------------------- docking

void TWizardForm::FillDockL() {
  // The panels are arranged once; Docking also stops a second entry while the first is still at
  // work.
  if (DockDone || Docking) return;
  const TFlag docking(Docking);
  int nodes = 0;
  // Nodes of every level are counted, whether expanded or not.
  for (QTreeWidgetItemIterator it(ObjectView); *it; ++it) ++nodes;
  addDockWidget(Qt::LeftDockWidgetArea, ExplorerForm);
  if (nodes >= kMaxDockedNodes) {
    // a very large tree floats at the screen's left edge
    ExplorerForm->setAllowedAreas(Qt::NoDockWidgetArea);
    ExplorerForm->setFloating(true);
    ExplorerForm->move(0, ExplorerForm->y());
  } else {
    ExplorerForm->setAllowedAreas(Qt::LeftDockWidgetArea);
  }
  InspectorForm->setAllowedAreas(Qt::RightDockWidgetArea);
  addDockWidget(Qt::RightDockWidgetArea, InspectorForm);
  if (IdentifierDock) {
    IdentifierDock->setAllowedAreas(Qt::LeftDockWidgetArea);
    addDockWidget(Qt::LeftDockWidgetArea, IdentifierDock);
    // The identifiers go below the explorer, which is possible only while the explorer is docked.
    if (!ExplorerForm->isFloating()) splitDockWidget(ExplorerForm, IdentifierDock, Qt::Vertical);
  }
  resizeDocks({InspectorForm}, {InspectorWidth + 1}, Qt::Horizontal);
  DockDone = true;
}

void TWizardForm::DockFormHidden(QDockWidget* Form) {
  // Qt gives the space of a hidden dock back to the view by itself
  (void)Form;
  TWindowRegistry::Instance().OnRenameWindow(this);
}

// ---------------------------------------------------------------- keys and closing

bool TWizardForm::FormKeyDown(QKeyEvent* e) {
  // While a node's name is being edited all keys belong to its editor, shortcuts included.
  if (ExplorerForm && ExplorerForm->NodeTextEditing) return false;
  const auto mods = e->modifiers();
  const int key = e->key();
  // The press of Shift itself may not yet report the modifier, so the key is tested too. This is
  // the counterpart of the key release in eventFilter.
  if (ObjectView->hasFocus()) SetShiftState((mods & Qt::ShiftModifier) || key == Qt::Key_Shift);
  TInpAnimationWindow* view = InputWindow();
  TDataListForm* l = ActiveListForm();
  if ((mods & Qt::ControlModifier) && (mods & Qt::AltModifier)) {
    const QString text = QKeySequence(key).toString();
    // The position of the letter in TabHotKeys is the tab number: with "abc", Ctrl+Alt+B opens tab
    // 1. This comes before the switch, so a tab letter takes precedence over a command on the same
    // key.
    const int pos = text.size() == 1 ? QString::fromStdString(TabHotKeys).indexOf(text, 0, Qt::CaseInsensitive) : -1;
    if (pos >= 0) {
      SetActiveTab(pos);
      return true;
    }
    switch (key) {
      case Qt::Key_X:
        if (ObjectView->isVisible()) ObjectView->setFocus();
        return true;
      case Qt::Key_Escape:
        ExplorerForm->CancelDrag();
        return true;
      case Qt::Key_Left:
        // the element before the current one
        if (l && l->FDataList && l->GetDataIndex() > 0) {
          const int32_t i = l->GetDataIndex() - 1;
          // The form moves to the element first; the tree then follows without signals, so that
          // the element is not opened a second time.
          l->SetActiveData(i);
          SetSelectedNodeQuiet(fWActiveTab, i);
          RepaintAnimation();
          return true;
        }
        return false;
      case Qt::Key_N:
        if (l && l->fData) {
          l->edName->setFocus();
          return true;
        }
        return false;
      case Qt::Key_W:
        if (AllAnimationWindow) AllAnimationWindow->setFocus();
        return true;
      default: break;
    }
    // Only the keys of the numeric pad add, copy and delete. The result tells the caller whether
    // it was one of the three, and other pad keys go on to the control.
    if (l && (mods & Qt::KeypadModifier)) {
      if (key == Qt::Key_Asterisk) l->btnCopyClick();
      if (key == Qt::Key_Plus) l->btnAddClick();
      if (key == Qt::Key_Minus) l->btnDeleteClick(l->btnDelete);
      return key == Qt::Key_Asterisk || key == Qt::Key_Plus || key == Qt::Key_Minus;
    }
    return false;
  }
  if (key == Qt::Key_Escape) {
    // the animation window's operation ends; a drag in the tree too
    ExplorerForm->CancelDrag();
    SetMouseMode(2);
    if (view) view->CancelOperations();
    // Escape is passed on although work was done, so that the control with the focus can react to
    // it as well.
    return false;
  }
  if (key == Qt::Key_F1 && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier))) {
    CallService(foundation::Services().MessageHelp, 20, std::string());
    return true;
  }
  if (key == Qt::Key_F9 && view) {
    view->tbtnFullViewClick();
    return true;
  }
  if (key == Qt::Key_F6 || (key == Qt::Key_Space && (mods & Qt::ControlModifier) && !(mods & Qt::AltModifier))) {
    // the next open model window (after the last, the first)
    std::vector<TWizardForm*> wizards;
    for (QWidget* w : TWindowRegistry::Instance().Windows())
      if (auto* z = qobject_cast<TWizardForm*>(w); z && z->fWizardProject && !z->QuitProcess) wizards.push_back(z);
    // With no other model window there is nothing to switch to. F6 is consumed all the same, while
    // Ctrl+Space goes on to the control that has the focus.
    if (wizards.size() < 2) return key == Qt::Key_F6;
    auto at = std::find(wizards.begin(), wizards.end(), this);
    // With windows A, B and C, B leads to C and C back to A. A window that is not in the list
    // itself, because it has no model or is closing, leads to the first one.
    TWizardForm* next = at == wizards.end() || at + 1 == wizards.end() ? wizards.front() : *(at + 1);
    next->SetFormEnabled(true);
    next->activateWindow();
    return true;
  }
  return false;
}

void TWizardForm::keyPressEvent(QKeyEvent* e) {
  // FormKeyDown saw the key before (eventFilter)
  QMainWindow::keyPressEvent(e);
}

void TWizardForm::wheelEvent(QWheelEvent* e) {
  TInpAnimationWindow* view = InputWindow();
  // The wheel moves the camera unless the tree has the focus. Purely horizontal movement has y
  // equal to 0 and no direction for a step, so it gets the default treatment.
  if (!view || ObjectView->hasFocus() || e->angleDelta().y() == 0) {
    QMainWindow::wheelEvent(e);
    return;
  }
  // one camera step of the animation window; wheel up moves it in
  GuardedEvent([&] { view->FormMouseWheel(e->angleDelta().y() > 0); });
  e->accept();
}

// Mode 1 marks a component drag in the view, and any other mode clears that mark. Modes 0 and 2
// both cancel a drag in the tree; mode 0 also ends the wizard's component drag and repaints.
// Escape uses mode 2.
void TWizardForm::SetMouseMode(int32_t Mode) {
  auto* view = dynamic_cast<TAnimationWindow*>(AllAnimationWindow);
  // 1: a component is dragged over the view
  if (view) view->FCompDragMode = Mode == 1;
  if (Mode == 0 || Mode == 2) ExplorerForm->CancelDrag();
  // a component drag the wizard leaves is over
  if (Mode == 0) EndComponentDrag();
  if (Mode == 0) RepaintAnimation();
}


// ---------------------------------------------------------------- mouse operations

void TWizardForm::MouseOperationStarted(TAnimationWindow* Window) {
  if (!Window) return;
  if (!MouseOperationInfoForm) {
    MouseOperationInfoForm = new TComponentDragInfoForm(this);
    // The form can be destroyed without the wizard's doing; clearing the pointer makes the next
    // operation create a new one.
    connect(MouseOperationInfoForm, &QObject::destroyed, this, [this] { MouseOperationInfoForm = nullptr; });
  }
  // Set at every start, because the form is used again and the callback holds the view of the
  // present operation.
  MouseOperationInfoForm->fonDragCancel = [this, Window](TComponentDragInfoForm*) { MouseOperationEnded(Window); };
  TComponentDragInfoForm* info = MouseOperationInfoForm;
  // The view keeps its sender for as long as the operation lasts, which can be longer than the
  // information form exists. The guarded pointer turns late lines into nothing.
  QPointer<TComponentDragInfoForm> guard(info);
  Window->fonSendInfo = [guard](const std::string& line) {
    if (guard) guard->AddLine(line);
  };
  info->setWindowTitle(QStr(Window->MouseOperationName(Window->fMouseOperation)));
  info->show();
  info->raise();
}

void TWizardForm::MouseOperationEnded(TAnimationWindow* Window) {
  // Ending leads back here: the view reports its end through OnEndMouseOperation, and the
  // information form has a cancel callback that calls this method. The flag lets only the first
  // call do the work.
  if (fEndingOperation) return;
  const TFlag ending(fEndingOperation);
  if (Window) {
    // The sender goes first, so that the view writes no further lines while it ends its operation.
    Window->fonSendInfo = nullptr;
    Window->EndMouseOperation();
  }
  if (TComponentDragInfoForm* info = MouseOperationInfoForm) {
    info->fonDragCancel = nullptr;
    if (!info->Closing) info->close();
  }
}

// ---------------------------------------------------------------- identifier host

void TWizardForm::IdentifiersOnTop() {
  if (!LIdentifierForm || IdentStayOnTopForm) return;
  IdentStayOnTopForm = new TIdentStayOnTopForm(this);
  IdentStayOnTopForm->fonClosing = [this](TIdentStayOnTopForm*) { IdentStayOnTopFormDestroy(); };
  // Adding the list to the layout makes the separate window its parent. It therefore has to be
  // taken back before that window is destroyed, which is the task of the closing callback above.
  IdentStayOnTopForm->layout()->addWidget(LIdentifierForm);
  LIdentifierForm->btnSeparateWindow->hide();
  if (IdentifierDock) IdentifierDock->hide();
  // The window is at least InspectorWidth wide and 300 high, even if the list was squeezed smaller
  // in its dock.
  IdentStayOnTopForm->resize(std::max(LIdentifierForm->width(), InspectorWidth), std::max(LIdentifierForm->height(), 300));
  IdentStayOnTopForm->show();
}

void TWizardForm::IdentStayOnTopFormDestroy() {
  // the list goes back to its dock
  if (LIdentifierForm && IdentifierDock) {
    // setWidget makes the dock the parent again, so the list does not go down with the closing
    // window.
    IdentifierDock->setWidget(LIdentifierForm);
    IdentifierDock->show();
  }
  if (LIdentifierForm) LIdentifierForm->btnSeparateWindow->show();
  // With the pointer cleared, IdentifiersOnTop can open the window again.
  IdentStayOnTopForm = nullptr;
}

// ---------------------------------------------------------------- identifier usage

namespace {

// the kind of an element as the usage list names it
std::string UsageKindText(const TBasicElement* e) {
  switch (e ? e->BasicElementType : etNoType) {
    case etSubsystem: return GetResText(699);
    case etGO: return GetResText(700);
    case etBody: return GetResText(701);
    case etJoint: return GetResText(263);
    case etBFrc: return GetResText(703);
    case etLFrc: return GetResText(704);
    case etCFrc: return GetResText(705);
    case etAFrc: return GetResText(706);
    case etSFrc: return GetResText(707);
    case etPointsPlaneContact: return GetResText(1378);
    case etVariable: return GetResText(131);
    case etCurve: return GetResText(10021);
    default: return "Unknown type";
  }
}

}  // namespace

void TWizardForm::ShowIdentInfo(const std::string& Name) {
  TQWCustomObject* m = fWizardProject;
  if (!m || !m->IdentifierList) return;
  // a renaming to itself finds the users
  std::vector<TBasicElement*> users;
  std::string protocol;
  m->ReplaceIdentifiers(Name, Name, &users, protocol);
  // The model itself can be among the users found; it is no element to choose from the list and is
  // left out.
  std::erase(users, static_cast<TBasicElement*>(m));
  if (users.empty()) {
    std::string text = GetResText(kMsgNoUser);
    std::vector<std::pair<std::string, TIdentifier*>> dependent;
    TIdentifier* id = m->IdentifierList->FindByName(Name);
    // No element uses the name, but other identifiers may be defined through it. They are named in
    // the message, so that the user does not take the identifier for a free one.
    if (id && m->IdentifierList->DependenceTest(id, dependent) && !dependent.empty()) {
      std::string names;
      for (const auto& d : dependent) names += (names.empty() ? "" : ", ") + d.first;
      text += ".\n\n" + FormatOneString(GetResText(kMsgDependent), names);
    }
    AppMessageDlg(text, mtInformation, mbOK);
    return;
  }
  // the picker: the name, then one line per user
  if (ElemListForm) ElemListForm->close();
  auto* list = new QListWidget(this);
  list->setObjectName("ElemListForm");
  list->setWindowFlags(Qt::Tool);
  list->setAttribute(Qt::WA_DeleteOnClose);
  // The heading row carries no element. A click on it therefore yields a null pointer, which the
  // click handler ignores.
  list->addItem(QStr(Name));
  for (TBasicElement* e : users) {
    auto* item = new QListWidgetItem(QStr(UsageKindText(e) + "-->" + e->GetName() + "#"), list);
    item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(e)));
  }
  const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect();
  // Room for one row more than there are, plus 8 pixels: the name and 4 users at 17 pixels a row
  // give 17 * 6 + 8 = 110. The height of the screen is the upper limit.
  const int height = std::min(list->sizeHintForRow(0) * (list->count() + 1) + 8, screen.isValid() ? screen.height() : 600);
  list->resize(350, height);
  list->move(QCursor::pos());
  ElemListForm = list;
  // A picker closed above is deleted only later, when ElemListForm may already point to its
  // successor. The comparison keeps the late signal from clearing the new pointer.
  connect(list, &QObject::destroyed, this, [this, list] {
    if (ElemListForm == list) ElemListForm = nullptr;
  });
  GuardedConnect(list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    // the element becomes the model's active one (the tree shows it)
    auto* e = static_cast<TBasicElement*>(item->data(Qt::UserRole).value<void*>());
    if (e && fWizardProject) fWizardProject->SetActiveElement(e);
  });
  list->show();
}

void TWizardForm::ShowUnusedIdents() {
  TQWCustomObject* m = fWizardProject;
  if (!m || !m->IdentifierList) return;
  TIdentifierList* idents = m->IdentifierList.get();
  std::vector<TIdentifier*> unused;
  for (int32_t i = 0; i < idents->Count(); ++i) {
    TIdentifier* id = idents->GetItem(i);
    // An identifier is offered only if it may be deleted, no other identifier depends on it, and
    // the renaming to itself counts no use in the model.
    if (!id || !id->CanDelete) continue;
    std::vector<std::pair<std::string, TIdentifier*>> dependent;
    if (idents->DependenceTest(id, dependent) && !dependent.empty()) continue;
    std::string protocol;
    if (m->ReplaceIdentifiers(id->Name, id->Name, nullptr, protocol) > 0) continue;
    unused.push_back(id);
  }
  if (unused.empty()) {
    AppMessageDlg(GetResText(kMsgNoUser), mtInformation, mbOK);
    return;
  }
  QDialog dialog(this);
  dialog.setObjectName("ListForm");
  dialog.setWindowTitle(QStr(GetResText(kMsgUnusedCaption)));
  auto* layout = new QVBoxLayout(&dialog);
  auto* label = new QLabel(QStr(GetResText(kMsgUnusedLabel)), &dialog);
  auto* checks = new TQWCheckListBox(&dialog);
  checks->setObjectName("CheckListBox");
  // The rows are added in the order of unused, so row i of the box and unused[i] are the same
  // identifier when the checks are read below.
  for (TIdentifier* id : unused) checks->AddItem(QStr(id->Name));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(label);
  layout->addWidget(checks);
  layout->addWidget(buttons);
  dialog.move(QCursor::pos() + QPoint(0, 100));
  if (dialog.exec() != QDialog::Accepted) return;
  // the checked ones go, as one undo step
  TModifyItem* record = nullptr;
  for (int32_t i = 0; i < static_cast<int32_t>(unused.size()); ++i) {
    if (!checks->GetChecked(i)) continue;
    TIdentifier* id = unused[static_cast<size_t>(i)];
    // The undo step is opened at the first checked name and holds all of them. During an undo or
    // redo nothing is recorded.
    if (!record && !m->UnDoProcess) {
      AddModifyEvent(meList, m, nullptr);
      record = m->UndoList.Count() > 0 ? m->UndoList.Items(m->UndoList.Count() - 1) : nullptr;
      if (record) record->OperationName = GetResText(kMsgUnusedCaption);
    }
    if (record && record->MList) {
      auto sub = std::make_unique<TModifyItem>(meIdentDelete, nullptr, id);
      // The index is read just before the removal: deleting those at 2 and 5 records 2 and 4, the
      // places that fit when they are put back in reverse order.
      sub->OldIndex = idents->IndexOf(id);
      record->MList->Add(std::move(sub));
    }
    if (LIdentifierForm)
      LIdentifierForm->IdentRemove(id);
    else
      idents->Identifiers.Remove(id);
  }
  // If nothing was checked, no record was opened, and the model is not marked as modified.
  if (!record && !m->UnDoProcess) return;
  m->SetModified(true);
  ObjectDataModified(true);
  if (LIdentifierForm) LIdentifierForm->RefreshValues();
}

// ---------------------------------------------------------------- adding and moving elements

void TWizardForm::AddElementFromMenu(int32_t Tag) {
  // A tag below 1000 is a tab; from 1000 on it is tab * 1000 + kind. So 3002 means tab 3 and kind
  // 2, while 3 alone adds an element to tab 3 without choosing a kind.
  const int32_t tab = Tag < 1000 ? Tag : Tag / 1000;
  if (tab < 0 || tab >= static_cast<int32_t>(FormReferenceList.size())) return;
  SetActiveTab(tab);
  TDataListForm* l = fWActiveTab == tab ? ActiveListForm() : nullptr;
  if (!l) return;
  TBasicElement* before = l->fData;
  l->btnAddClick();
  // The kind is set only if the form now shows another element than before; if adding did not
  // succeed, the old element must not have its type changed.
  if (Tag >= 1000 && l->fData && l->fData != before) l->SetElementTypeByIndex(Tag % 1000);
}

bool TWizardForm::AcceptElementDrop(int32_t From, int32_t To) {
  // Elements of tab 0 cannot be moved by dragging. For the others both places must hold an
  // element, and the model's AcceptExchange has the last word.
  if (fWActiveTab == 0 || !fWizardProject) return false;
  TDataListForm* l = ActiveListForm();
  if (!l) return false;
  TBasicElement* e = l->FDataList.Item(From);
  return e && l->FDataList.Item(To) && fWizardProject->AcceptExchange(e, To, From);
}

void TWizardForm::ChangeElementPosition(int32_t Old, int32_t New) {
  TDataListForm* l = ActiveListForm();
  if (!l || !fWizardProject || Old == New) return;
  TEditList& list = l->FDataList;
  if (Old < 0 || New < 0 || Old >= list.Count() || New >= list.Count()) return;
  TBasicElement* moved = list.Item(Old);
  // one undo step; an image is moved back as it moved (the references to
  // images follow their places), any other element goes out of its old place
  // and in at the new one
  TModifyItem* record = nullptr;
  TModifyItem* out = nullptr;
  const bool image = dynamic_cast<TCustomGraphicObject*>(moved) != nullptr;
  if (!fWizardProject->UnDoProcess) {
    AddModifyEvent(meList, fWizardProject, nullptr);
    TUNDOList& undo = fWizardProject->UndoList;
    record = undo.Count() > 0 ? undo.Items(undo.Count() - 1) : nullptr;
    if (record) {
      record->OperationName = GetResText(kMsgChange) + ": " + moved->GetName();
      if (image) {
        TModifyItem* move = record->AddToList(meMove, moved, nullptr);
        move->OldIndex = Old;
        move->DataArray = {New};
      } else {
        // The removal is recorded before MoveInList runs, while the element is still at its old
        // place; the matching addition follows after the move.
        out = record->AddToList(meDelete, moved, nullptr);
      }
    }
  }
  MoveInList(list, Old, New);
  if (record && out) {
    TModifyItem* in = record->AddToList(meAdd, moved, nullptr);
    in->OldIndex = New;
    in->DataArray = out->DataArray;  // the references to it come back with it
  }
  // The form's element can change its index without being the one moved: if it is at 3 and another
  // goes from 1 to 4, it ends up at 2. The tag is therefore looked up anew.
  if (l->fData) list.SetTag(list.IndexOf(l->fData));
  l->RefreshActiveIndex();
  fWizardProject->SetModified(true);
  ObjectDataModified(true);
  RepaintAnimation();
}

void TWizardForm::MoveInList(TEditList& List, int32_t Old, int32_t New) {
  // Moving A from 0 to 2 in A B C D gives B A C D and then B C A D. Only the loop for the
  // direction of the move runs. The model is told once at the end, with the new index before the
  // old.
  TBasicElement* moved = List.Item(Old);
  // neighbour by neighbour, so that every element between keeps its order
  for (int32_t i = Old; i < New; ++i) List.Exchange(i, i + 1);
  for (int32_t i = Old; i > New; --i) List.Exchange(i, i - 1);
  fWizardProject->DoExchange(moved, New, Old);
}

void TWizardForm::UnDoMoveElement(TBasicElement* Element, int32_t From, int32_t To) {
  if (!fWizardProject || !Element) return;
  for (size_t k = 0; k < ElementLists.size(); ++k) {
    TEditList& list = ElementLists[k];
    const int32_t tab = static_cast<int32_t>(k);
    // The list is found by the element being at From; if it is anywhere else, that list is left
    // untouched. This keeps a move that does not fit the present order from being carried out.
    if (list.IndexOf(Element) != From || To < 0 || To >= list.Count()) continue;
    MoveInList(list, From, To);
    // the node goes along
    if (QTreeWidgetItem* cat = CategoryNode(tab); cat && From < cat->childCount() && To < cat->childCount()) {
      const TFlag filling(fTreeFilling);
      const TFlag changing(ExplorerForm->Changing);
      // Once the node is taken out, inserting at To gives it exactly that index, which is the
      // order MoveInList has produced in the list.
      QTreeWidgetItem* n = cat->takeChild(From);
      cat->insertChild(To, n);
    }
    if (TDataListForm* l = tab == fWActiveTab ? ActiveListForm() : nullptr) {
      if (l->fData) l->FDataList.SetTag(l->FDataList.IndexOf(l->fData));
      l->RefreshActiveIndex();
    }
    return;
  }
}

// ---------------------------------------------------------------- components

int32_t TWizardForm::DirectComponentAppend(bool FromFile, const std::string& FileName, const std::string& Hint,
                                           bool Append) {
  // The result is the kind of the text's first command, or 0 if the text cannot be used: no model,
  // an unreadable file, an empty text, or a command the model does not know.
  if (!fWizardProject) return 0;
  std::string text;
  if (FromFile) {
    std::string ext = LowerCase(Trim(std::filesystem::path(FileName).extension().string()));
    if (ext == ".qcf") {
      AppMessageDlg(GetResText(kMsgCadTextRefused), mtInformation, mbOK);
      return 0;
    }
    std::ifstream in(FileName, std::ios::binary);
    if (!in) return 0;
    // The file is read in binary mode and as a whole, so its line ends reach the reader unchanged.
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } else {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText()) return 0;
    text = data->text().toStdString();
  }
  if (Trim(text).empty()) return 0;
  // the first command must open one of the model's blocks
  TReadUtil reader = TReadUtil::CreateFromString(text);
  std::string command;
  const int32_t kind = fWizardProject->GetCurrentCommand(reader, command);
  if (kind <= 0 || reader.FlagEnd) return 0;
  // With Append false the call is a mere test: the text is recognised and its kind returned, but
  // the model stays as it is.
  if (Append) {
    PasteElement(text, Hint);
    if (FromFile) DoFeaturesForAppend(FileName);
  }
  return kind;
}

void TWizardForm::DoFeaturesForAppend(const std::string& FileName) {
  static const char* const kCarComponents[] = {"acstd",  "acstd_extr",  "acstd_extf",
                                               "buffer", "buffer_extr", "buffer_extf"};
  // Folder, extension and case do not count: "parts/Buffer_ExtF.txt" is compared as "buffer_extf".
  const std::string stem = LowerCase(std::filesystem::path(FileName).stem().string());
  if (std::find(std::begin(kCarComponents), std::end(kCarComponents), stem) == std::end(kCarComponents)) return;
  auto* m = dynamic_cast<TQWMBSObject*>(fWizardProject);
  if (!m) return;
  // The body is found by its comment, which must be exactly "carbody"; the first such body is
  // taken, and without one no joint is changed.
  TBody* carbody = nullptr;
  for (int32_t i = 0; i < m->BodyList.Count() && !carbody; ++i)
    if (m->BodyList[i] && m->BodyList[i]->GetComments() == "carbody") carbody = m->BodyList[i];
  if (!carbody) return;
  // This goes through all joints of the model, not only those just added; a joint that already has
  // a second body keeps it.
  for (int32_t i = 0; i < m->JointList.Count(); ++i)
    if (auto* j = dynamic_cast<TJoint*>(m->JointList[i]); j && !j->GetBody2()) j->SetBody2(carbody);
}

bool TWizardForm::FormClose() {
  // Set at the very start, so that F6 in another window no longer offers this one; both ways of
  // staying open below reset it.
  QuitProcess = true;
  if (fonDeleteWizard) fonDeleteWizard(this);
  // Any CloseKey other than -1 closes without asking, even if the model has unsaved changes.
  if (CloseKey == -1 && fWizardProject && fWizardProject->fModified) {
    const int32_t answer =
        AppMessageDlg(FormatOneString(GetResText(kMsgSaveChanges), fWizardProject->GetName()), mtWarning,
                      mbYes | mbNo | mbCancel);
    if (answer == mrCancel) {
      QuitProcess = false;
      return false;
    }
    // After No the window closes without saving; after Yes it closes only if the file was written.
    if (answer == mrYes && !fWizardProject->SaveToFile(fWizardProject->GetModelFolder())) {
      // a failed save keeps the window and the model
      QuitProcess = false;
      return false;
    }
  }
  CloseActiveForm();
  FormClosed = true;
  return true;
}

void TWizardForm::closeEvent(QCloseEvent* e) {
  // The value stays false unless FormClose runs to its end and agrees, so a close that breaks off
  // leaves the window open.
  bool close = false;
  GuardedEvent([&] { close = FormClose(); });
  if (close)
    e->accept();
  else
    e->ignore();
}

}  // namespace qw

/*
 * Shows a variable list as a window with one tab per page and one row per variable, and writes
 * edits straight into the list object, with a panel for page settings and a dialog for the results
 * interval beside it. Opening a file or showing a list leads to Init, which rebuilds tabs and
 * mode-dependent controls and then calls ActivatePage to fill the rows and hand the page to the
 * panel. Tabs and rows match the list by index, so code that adds or removes one side must do the
 * same to the other. Changed records unsaved edits and makes closing or reading another file ask
 * first. The main panel can stand in another window, which is told of events through NotifyHost.
 */
#include "results/forms/var_list_form.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

#include "foundation/app_globals.h"
#include "foundation/file_kinds.h"
#include "foundation/forms/drag_object.h"
#include "foundation/forms/qw_edit.h"
#include "foundation/forms/qw_list_view.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/formula_lists.h"
#include "platform/files.h"
#include "results/filter_record.h"
#include "results/forms/filter_dialogs.h"
#include "results/functional_list.h"
#include "results/graphs/custom_variable.h"
#include "results/graphs/graph_var.h"
#include "results/graphs/standard_var_events.h"
#include "results/variable_info.h"
#include "model/subsystems.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_options.h"
#include "simulation/sim_subsystem.h"

namespace qw {

namespace fs = std::filesystem;

namespace {

// the list view of the window: before a drag starts its rows get the
// variables they show
class TVarListView : public TQWListView {
 public:
  TVarListView(QWidget* parent, std::function<void()> beforeDrag)
      : TQWListView(parent), fBeforeDrag(std::move(beforeDrag)) {}

 protected:
  void startDrag(Qt::DropActions supportedActions) override {
    // The hook runs at each drag start and not when the page is filled, so the dragged rows carry
    // copies of the descriptors as they are at that moment. It has to come before the base call,
    // which takes over the drag.
    if (fBeforeDrag) fBeforeDrag();
    TQWListView::startDrag(supportedActions);
  }

 private:
  std::function<void()> fBeforeDrag;
};

}  // namespace

// ---- the group parameter panel ----

TGroupParamForm::TGroupParamForm(QWidget* parent) : QWidget(parent) {
  setObjectName("GroupParamForm");
  auto* l = new QVBoxLayout(this);
  cbFunctional = new QComboBox(this);
  cbFunctional->setObjectName("cbFunctional");
  std::vector<std::string> names;
  FunctionalNames(names);
  for (const std::string& n : names) cbFunctional->addItem(QString::fromStdString(n));
  l->addWidget(cbFunctional);
  rgUnit = new QGroupBox(this);
  rgUnit->setObjectName("rgUnit");
  auto* ul = new QHBoxLayout(rgUnit);
  auto* group = new QButtonGroup(rgUnit);
  // The position in this array is the button's id in the group, and that id is what a page keeps
  // as DefaultUnit: "k" is 1 and "u" is 4. SetPage finds a button by the same number in its object
  // name, so the order, the names and the range check there have to change together.
  const char* units[] = {"1", "k", "M", "m", "u"};
  for (int i = 0; i < 5; ++i) {
    auto* b = new QRadioButton(units[i], rgUnit);
    b->setObjectName(QString("rgUnit_") + QString::number(i));
    group->addButton(b, i);
    ul->addWidget(b);
  }
  group->button(0)->setChecked(true);
  l->addWidget(rgUnit);
  auto* fl = new QHBoxLayout;
  chkFilter = new QCheckBox(tr("Filter"), this);
  chkFilter->setObjectName("chkFilter");
  fl->addWidget(chkFilter, 1);
  btnFilterOptions = new QToolButton(this);
  btnFilterOptions->setObjectName("btnFilterOptions");
  btnFilterOptions->setText("...");
  btnFilterOptions->setToolTip(tr("Filter parameters"));
  fl->addWidget(btnFilterOptions);
  l->addLayout(fl);
  PanelForPosition = new QWidget(this);
  PanelForPosition->setObjectName("PanelForPosition");
  auto* pl = new QHBoxLayout(PanelForPosition);
  pl->setContentsMargins(0, 0, 0, 0);
  pl->addWidget(new QLabel(tr("Position, m"), PanelForPosition));
  edPosition = new QLineEdit(QStringLiteral("100"), PanelForPosition);
  edPosition->setObjectName("edPosition");
  edPosition->installEventFilter(this);
  pl->addWidget(edPosition, 1);
  PanelForPosition->hide();
  l->addWidget(PanelForPosition);
  // the menu of the panel: a setting of this page given to all pages
  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName("PopupMenu");
  miAssignAll = PopupMenu->addMenu(tr("Assign to all pages"));
  miAssignAll->setObjectName("miAssignAll");
  // The tag, not the position in the menu, tells which setting is meant: the window passes it on
  // to AssignParams with the current page index. The entries stand in the order 1, 2, 0, so a tag
  // can't be derived from the row.
  auto assign = [this](const char* name, const QString& text, int32_t tag) {
    QAction* a = miAssignAll->addAction(text);
    a->setObjectName(name);
    a->setData(tag);
    connect(a, &QAction::triggered, this, [this, tag] {
      if (onAssign) onAssign(tag);
    });
    return a;
  };
  N2 = assign("N2", tr("Unit"), 1);
  N3 = assign("N3", tr("Functional"), 2);
  N1 = assign("N1", tr("Filter parameters"), 0);
  connect(miAssignAll, &QMenu::aboutToShow, this, [this] {
    if (OnParamChanged) OnParamChanged();
  });
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](QPoint p) { PopupMenu->popup(mapToGlobal(p)); });
  connect(btnFilterOptions, &QToolButton::clicked, this, &TGroupParamForm::FilterOptions);
  connect(edPosition, &QLineEdit::editingFinished, this, &TGroupParamForm::PositionEdited);
  ShowPosition();
  // The position field follows the combo box even while SetPage is loading, hence the call before
  // the guard. After that, a change counts as an edit only when it comes from the user, a page is
  // set and the name really differs from the page's.
  connect(cbFunctional, &QComboBox::currentTextChanged, this, [this](const QString& t) {
    ShowPosition();
    if (fTaking || !fPage || SameText(fPage->DefaultFunctional, t.toStdString())) return;
    fPage->DefaultFunctional = t.toStdString();
    if (OnParamChanged) OnParamChanged();
  });
  // idClicked fires on a click and not on setChecked, so selecting the button for a newly shown
  // page does not come back here as an edit.
  connect(group, &QButtonGroup::idClicked, this, [this](int id) {
    if (fTaking || !fPage) return;
    fPage->DefaultUnit = id;
    if (OnParamChanged) OnParamChanged();
  });
  connect(chkFilter, &QCheckBox::toggled, this, [this](bool on) {
    if (fTaking || !fPage) return;
    fPage->UseFrequencyFilter = on;
    if (OnParamChanged) OnParamChanged();
  });
}

// Loads the controls from a page and keeps the pointer, so later edits go directly into that page.
// The page must therefore outlive its stay here. With a null page the controls keep what they
// show, and the handlers stop at their check of fPage.
void TGroupParamForm::SetPage(TVarPageInfo* p) {
  fPage = p;
  if (!p) return;
  // While this is set, the signals that the setters below cause are not taken for user edits.
  // Without it, switching pages would write values back and mark the list as changed.
  fTaking = true;
  int found = -1;
  for (int i = 0; i < cbFunctional->count(); ++i)
    if (SameText(Trim(p->DefaultFunctional), cbFunctional->itemText(i).toStdString())) found = i;
  if (found < 0) {
    // the first functional becomes the page's (none: an empty name)
    found = 0;
    // This alters the page without reporting a change, so just showing a page with an unknown
    // functional does not lead to a question about saving.
    p->DefaultFunctional = cbFunctional->count() > 0 ? cbFunctional->itemText(0).toStdString() : std::string();
  }
  if (cbFunctional->count() > 0) cbFunctional->setCurrentIndex(found);
  ShowPosition();
  if (p->DefaultUnit >= 0 && p->DefaultUnit < 5) {
    if (auto* b = rgUnit->findChild<QRadioButton*>(QString("rgUnit_") + QString::number(p->DefaultUnit)))
      b->setChecked(true);
    chkFilter->setChecked(p->UseFrequencyFilter);
  }
  fTaking = false;
}

// The position field is not in this group and stays editable whatever the value.
void TGroupParamForm::InitEnabled(bool Value) {
  for (QWidget* w : {static_cast<QWidget*>(cbFunctional), static_cast<QWidget*>(rgUnit),
                     static_cast<QWidget*>(chkFilter), static_cast<QWidget*>(btnFilterOptions)})
    w->setEnabled(Value);
}

// The position matters to one functional only, so its field is visible just while that exact name
// is selected.
void TGroupParamForm::ShowPosition() {
  PanelForPosition->setVisible(cbFunctional->currentText() == QStringLiteral("_ValueAtPosition"));
}

void TGroupParamForm::FilterOptions() {
  if (!fPage) return;
  TFilterParForm d(this);
  d.SetFilterParam(fPage->pFilterParam);
  // The dialog edits its own parameters, so cancelling leaves the page untouched. Accepting
  // without a difference also ends here, which keeps the list from being marked as changed for
  // nothing.
  if (d.exec() != QDialog::Accepted || FilterParamsEqual(d.lFilterParam(), fPage->pFilterParam)) return;
  fPage->pFilterParam = d.lFilterParam();
  if (OnParamChanged) OnParamChanged();
}

void TGroupParamForm::PositionEdited() {
  // a number that does not read keeps the position
  double v = 0.0;
  // The sign is dropped, so "-50" gives a position of 50, while the text in the field stays as
  // typed.
  if (TryStrToFloat(Trim(edPosition->text().toStdString()), v)) rPosition = std::fabs(v);
}

bool TGroupParamForm::eventFilter(QObject* watched, QEvent* event) {
  // Leaving the field takes over the number too. This may run in addition to editingFinished,
  // which does no harm because the same text gives the same position. The event is then passed on
  // so that the field handles its focus as usual.
  if (watched == edPosition && event->type() == QEvent::FocusOut) PositionEdited();
  return QWidget::eventFilter(watched, event);
}

// ---- the window ----

TVarListForm::TVarListForm(TVariableList* List, bool Owned, QWidget* parent)
    : QWidget(parent, Qt::Window), fList(List), fOwned(Owned) {
  setObjectName("VarListForm");
  // Closing destroys the form, so it has to be created with new, as ShowVariableList and ShowTgr
  // do. A pointer to it must not be used after the window has closed.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  PanelMain = new QWidget(this);
  PanelMain->setObjectName("PanelMain");
  outer->addWidget(PanelMain);
  auto* lay = new QVBoxLayout(PanelMain);
  PanelTools = new QWidget(PanelMain);
  PanelTools->setObjectName("PanelTools");
  auto* tl = new QHBoxLayout(PanelTools);
  tl->setContentsMargins(0, 0, 0, 0);
  auto tool = [&](const char* name, const QString& text) {
    auto* b = new QToolButton(PanelTools);
    b->setObjectName(name);
    b->setText(text);
    tl->addWidget(b);
    return b;
  };
  btnOpen = tool("btnOpen", tr("Open"));
  btnSave = tool("btnSave", tr("Save"));
  btnNewPage = tool("btnNewPage", tr("New page"));
  btnDelPage = tool("btnDelPage", tr("Delete page"));
  btnChangeName = tool("btnChangeName", tr("Rename page"));
  btnCancel = tool("btnCancel", tr("Reset results"));
  btnCancel->hide();
  btnShowAdditionalPanel = tool("btnShowAdditionalPanel", tr("Page parameters"));
  btnShowAdditionalPanel->setCheckable(true);
  edTrgName = new QLineEdit(PanelTools);
  edTrgName->setObjectName("edTrgName");
  tl->addWidget(edTrgName, 1);
  lay->addWidget(PanelTools);
  TabControl = new QTabBar(PanelMain);
  TabControl->setObjectName("TabControl");
  lay->addWidget(TabControl);
  ListView = new TVarListView(PanelMain, [this] { BindRowVariables(); });
  ListView->setObjectName("ListView");
  ListView->setColumnCount(2);
  ListView->setHeaderLabels({tr("Name"), tr("Comment")});
  ListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListView->setDragEnabled(true);
  ListView->viewport()->setAcceptDrops(true);
  // Drag and drop events arrive at the viewport and key presses at the view itself, so the filter
  // is needed on both.
  ListView->viewport()->installEventFilter(this);
  ListView->installEventFilter(this);
  ListView->setContextMenuPolicy(Qt::CustomContextMenu);
  lay->addWidget(ListView, 1);
  PanelForGroupParams = new QWidget(PanelMain);
  PanelForGroupParams->setObjectName("PanelForGroupParams");
  auto* gl = new QVBoxLayout(PanelForGroupParams);
  GroupParamForm = new TGroupParamForm(PanelForGroupParams);
  gl->addWidget(GroupParamForm);
  PanelForGroupParams->hide();
  lay->addWidget(PanelForGroupParams);
  // A change on the panel has already been written into the page by then; what remains is to mark
  // the list as unsaved.
  GroupParamForm->OnParamChanged = [this] { Changed = true; };
  GroupParamForm->onAssign = [this](int32_t Tag) {
    if (fList) fList->AssignParams(Tag, TabControl->currentIndex());
  };
  PanelAbscissa = new QWidget(PanelMain);
  PanelAbscissa->setObjectName("PanelAbscissa");
  auto* al = new QHBoxLayout(PanelAbscissa);
  ceAbscissa = new TQwEdit(PanelAbscissa);
  ceAbscissa->setObjectName("ceAbscissa");
  ceAbscissa->setReadOnly(true);
  ceAbscissa->setAcceptDrops(true);
  ceAbscissa->installEventFilter(this);
  ceAbscissa->OnButtonClick = [this](TQwEdit*) { ResetAbscissa(); };
  al->addWidget(ceAbscissa);
  PanelAbscissa->hide();
  lay->addWidget(PanelAbscissa);

  PopupMenuCopyTo = new QMenu(this);
  PopupMenuCopyTo->setObjectName("PopupMenuCopyTo");
  auto item = [&](const char* name, const QString& text, void (TVarListForm::*slot)()) {
    QAction* a = PopupMenuCopyTo->addAction(text);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  miLoadFromFile = item("miLoadFromFile", tr("Open..."), &TVarListForm::ReadVars);
  miSaveToFile = item("miSaveToFile", tr("Save..."), &TVarListForm::SaveVars);
  miAddSheet = item("miAddSheet", tr("New page"), &TVarListForm::NewPage);
  miEditSheet = item("miEditSheet", tr("Rename page"), &TVarListForm::RenamePage);
  miDeleteSheet = item("miDeleteSheet", tr("Delete page"), &TVarListForm::DelActivePage);
  miCopyToBuffer = item("miCopyToBuffer", tr("Copy values"), &TVarListForm::CopyToBuffer);
  miSaveToTextFile = item("miSaveToTextFile", tr("Save values as text..."), &TVarListForm::SaveToTextFile);
  miIntervalOption = item("miIntervalOption", tr("Interval..."), &TVarListForm::IntervalOption);
  // the page keys, wherever the main panel stands; each acts while its button does
  auto key = [&](const char* name, QKeySequence seq, QToolButton* button, void (TVarListForm::*slot)()) {
    auto* a = new QAction(button->text(), PanelMain);
    a->setObjectName(name);
    a->setShortcut(seq);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    PanelMain->addAction(a);
    connect(a, &QAction::triggered, this, [this, button, slot] {
      if (button->isEnabled()) (this->*slot)();
    });
    return a;
  };
  TSNew = key("TSNew", QKeySequence(Qt::CTRL | Qt::Key_Insert), btnNewPage, &TVarListForm::NewPage);
  TSRename = key("TSRename", QKeySequence(Qt::CTRL | Qt::Key_E), btnChangeName, &TVarListForm::RenamePage);
  TSDel = key("TSDel", QKeySequence(Qt::CTRL | Qt::Key_Delete), btnDelPage, &TVarListForm::DelActivePage);
  puReadFromSubsystem = new QMenu(this);
  puReadFromSubsystem->setObjectName("puReadFromSubsystem");
  connect(ListView, &QWidget::customContextMenuRequested, this, [this](QPoint p) {
    // The two export commands appear only in file mode, matching ExportLines, which gives no lines
    // in the other modes.
    const bool file = fList && fList->Mode() == vlFile;
    miCopyToBuffer->setVisible(file);
    miSaveToTextFile->setVisible(file);
    PopupMenuCopyTo->popup(ListView->viewport()->mapToGlobal(p));
  });
  connect(btnOpen, &QToolButton::clicked, this, [this] {
    // The button asks for the subsystem first, and dismissing that menu cancels the opening. The
    // menu command "Open..." goes straight to ReadVars and so uses the subsystem chosen last.
    if (ChooseSubsystem()) ReadVars();
  });
  connect(btnSave, &QToolButton::clicked, this, &TVarListForm::SaveVars);
  connect(btnNewPage, &QToolButton::clicked, this, &TVarListForm::NewPage);
  connect(btnChangeName, &QToolButton::clicked, this, &TVarListForm::RenamePage);
  connect(btnDelPage, &QToolButton::clicked, this, &TVarListForm::DelActivePage);
  connect(btnShowAdditionalPanel, &QToolButton::toggled, this, [this](bool on) { SetShowAdditionalInfoPanel(on); });
  // Runs for tab changes by the user; code that rebuilds or selects tabs blocks this signal and
  // calls ActivatePage itself. The index is -1 when the bar has no tab left, and then there is no
  // page to show.
  connect(TabControl, &QTabBar::currentChanged, this, [this](int i) {
    NotifyHost(kHostPageLeft);
    if (i >= 0) ActivatePage(i);
  });
  // The list has to know its window, because ShowVariableList looks there for an existing one
  // before it creates another.
  if (fList) fList->SetVarListForm(this);
  Init();
  resize(520, 420);
}

// The list is told first that its window is gone, so it is not left with a dangling pointer, and
// is deleted afterwards if this form owns it. After DetachList there is no list and nothing to do.
TVarListForm::~TVarListForm() {
  if (!fList) return;
  fList->SetVarListForm(nullptr);
  if (fOwned) delete fList;
}

// For a list that is going away while its window is open. Clearing the pointer before close
// matters: closeEvent then skips the question about saving, and the destructor neither touches nor
// deletes the list. OnDestroyWindow is still called during the close, so whatever it uses must be
// alive until then.
void TVarListForm::DetachList() {
  fList = nullptr;
  fOwned = false;
  close();
}

// Besides greying the buttons this sets fReadOnly, which the page commands, deletion of variables
// and drops into the list check for themselves. They can be reached through menus and keys as
// well, where a disabled button alone would not stop them.
void TVarListForm::SetReadOnly(bool v) {
  fReadOnly = v;
  for (QWidget* w : {static_cast<QWidget*>(btnSave), static_cast<QWidget*>(btnNewPage),
                     static_cast<QWidget*>(btnDelPage), static_cast<QWidget*>(btnChangeName)})
    w->setEnabled(!v);
}

// Rebuilds the window from the list. It has to run again after the list was replaced, or its mode
// or results state changed, because tabs, colours, read-only state and visible commands are all
// derived here. It ends on page 0, so the earlier tab selection is lost.
void TVarListForm::Init() {
  if (!fList) return;
  ListView->clear();
  // Removing and adding tabs would otherwise emit currentChanged and activate pages while the bar
  // and the list do not match yet. The blocker lasts to the end of the method, which activates the
  // first page explicitly.
  const QSignalBlocker block(TabControl);
  while (TabControl->count() > 0) TabControl->removeTab(0);
  for (int32_t p = 0; p < fList->Pages.Count(); ++p)
    TabControl->addTab(QString::fromStdString(fList->Pages[p]->PageCaption));
  QPalette pal = ListView->palette();
  switch (fList->Mode()) {
    case vlFile:
      pal.setColor(QPalette::Base, QColor(192, 192, 192));
      fList->SetHasResults(true);
      fList->SetFilePropertiesForVariables(true);
      SetReadOnly(true);
      PanelAbscissa->show();
      break;
    case vlSimple:
      pal.setColor(QPalette::Base, Qt::white);
      fList->SetHasResults(false);
      fList->SetFilePropertiesForVariables(false);
      SetReadOnly(false);
      PanelAbscissa->hide();
      break;
    case vlAuto: {
      // In this mode the look depends on whether the list has results: with them it is grey and
      // read-only like a file list, without them white and editable like a simple one.
      const bool results = fList->HasResults();
      pal.setColor(QPalette::Base, results ? QColor(192, 192, 192) : QColor(Qt::white));
      SetReadOnly(results);
      // Under the pause manager the tool buttons are hidden and the abscissa field is visible
      // regardless of results.
      if (fList->ManagerMode() == lmPauseManager) {
        PanelTools->hide();
        PanelAbscissa->show();
      } else {
        PanelTools->show();
        PanelAbscissa->setVisible(results);
      }
      // the editing commands only while there are no results, resetting them only while there are
      for (QWidget* b : {static_cast<QWidget*>(btnSave), static_cast<QWidget*>(btnNewPage),
                         static_cast<QWidget*>(btnDelPage), static_cast<QWidget*>(btnChangeName)})
        b->setVisible(!results);
      for (QAction* a : {miSaveToFile, miAddSheet, miEditSheet, miDeleteSheet}) a->setVisible(!results);
      btnCancel->setVisible(results);
      fList->SetFilePropertiesForVariables(results);
      break;
    }
    // The palette, the read-only state and the panels stay as they were in this mode.
    case vlMvc: break;
  }
  ListView->setPalette(pal);
  ceAbscissa->setText(QString::fromStdString(GetResText(kMsgAbscissaTime)));
  fList->SetAbscissaIndex(0);
  // The page parameters appear only if three things hold: the panel is switched on, the main panel
  // stands in this window, and the list has no results.
  PanelForGroupParams->setVisible(fShowAdditionalInfoPanel && PanelMain->parentWidget() == this &&
                                  !fList->HasResults());
  ActivatePage(0);
}

// Switches the commands without touching fReadOnly, and unlike SetReadOnly it also covers opening
// a file and the menu entries. Calling it with false enables the buttons even if SetReadOnly
// disabled them before, but the page commands still obey fReadOnly.
void TVarListForm::SetCompleteReadOnly(bool Value) {
  for (QWidget* b : {static_cast<QWidget*>(btnOpen), static_cast<QWidget*>(btnSave),
                     static_cast<QWidget*>(btnNewPage), static_cast<QWidget*>(btnDelPage),
                     static_cast<QWidget*>(btnChangeName)})
    b->setEnabled(!Value);
  for (QAction* a : {miLoadFromFile, miSaveToFile, miAddSheet, miEditSheet, miDeleteSheet}) a->setEnabled(!Value);
}

void TVarListForm::SetShowAdditionalInfoPanel(bool v) {
  fShowAdditionalInfoPanel = v;
  PanelForGroupParams->setVisible(v);
  if (btnShowAdditionalPanel->isChecked() != v) {
    // The method can be called from code as well as by the button. Bringing the button into line
    // would emit toggled and enter this method a second time, so the signal is held back.
    const QSignalBlocker quiet(btnShowAdditionalPanel);
    btnShowAdditionalPanel->setChecked(v);
  }
}

// ToParent lifts the condition that the main panel is embedded: page notices go out only from a
// host window, while abscissa changes are sent in both cases. Without a handler nothing happens.
void TVarListForm::NotifyHost(int32_t Code, bool ToParent) {
  // only while the main panel stands in another window
  if (!OnHostMessage) return;
  if (!ToParent && PanelMain->window() == this) return;
  OnHostMessage(Code);
}

void TVarListForm::ResetAbscissa() {
  if (!fList) return;
  // Time is the default abscissa and goes by the name "t" with index 0; a variable dropped on the
  // field replaces both values.
  fList->SetAbscissaName("t");
  fList->SetAbscissaIndex(0);
  ceAbscissa->setText(QString::fromStdString(GetResText(kMsgAbscissaTime)));
  ceAbscissa->setToolTip(ceAbscissa->text());
  NotifyHost(kHostAbscissaChanged, true);
}

void TVarListForm::IntervalOption() {
  if (!fList) return;
  TFormVarListFilter d(this);
  d.SetUseFilter(fList->UseFilter());
  d.SetFilter_Min(fList->Filter_Min());
  d.SetFilter_Max(fList->Filter_Max());
  d.InputMode = false;
  // The list is written to only after this point, so a cancelled dialog leaves its filter as it
  // was. The dialog's accept has already refused bounds that are no numbers or stand in the wrong
  // order.
  if (d.exec() != QDialog::Accepted) return;
  fList->SetUseFilter(d.UseFilter());
  fList->SetFilter_Min(d.Filter_Min());
  fList->SetFilter_Max(d.Filter_Max());
}

// Returns false only when the user dismisses the menu. With fewer than two subsystems there is
// nothing to choose, and iSubsystem keeps its value.
bool TVarListForm::ChooseSubsystem() {
  // the main model and each further subsystem that has a model
  TRunState& state = OwnRunData().State;
  if (state.SubsystemCount() < 2) return true;
  puReadFromSubsystem->clear();
  QAction* main = puReadFromSubsystem->addAction(tr("Main object"));
  main->setObjectName("miMainObject");
  // The data of an entry is the number stored in iSubsystem: 1 for the main object, 2 and up for
  // the others. Skipped subsystems leave gaps, so with 2 skipped the second entry carries 3; the
  // row in the menu must not be used instead.
  main->setData(1);
  for (int32_t i = 2; i <= state.SubsystemCount(); ++i) {
    TSimGeneralSubsystem* g = state.GeneralSubsystem(i);
    if (!g || !g->Owner) continue;
    QAction* a = puReadFromSubsystem->addAction(
        QString::fromStdString(GetResText(kMsgSubsystem) + " " + g->Owner->GetName() + "..."));
    a->setObjectName(QString("miSubsystem%1").arg(i));
    a->setData(i);
  }
  QAction* chosen = puReadFromSubsystem->exec(QCursor::pos());
  if (!chosen) return false;
  iSubsystem = chosen->data().toInt();
  return true;
}

void TVarListForm::ReturnPanel() {
  // Adding the panel to this form's layout also makes it a child of the form again. As long as it
  // is a child of a host, Qt destroys it together with that host, so it has to be brought back
  // first if this form is to live on.
  if (PanelMain->parentWidget() != this) layout()->addWidget(PanelMain);
}

// Shows one page: selects its tab, refills the rows and gives the page to the parameter panel. An
// index outside the list is ignored, which also covers page 0 of an empty list.
void TVarListForm::ActivatePage(int32_t PageIndex) {
  if (!fList || PageIndex < 0 || PageIndex >= fList->Pages.Count()) return;
  if (TabControl->currentIndex() != PageIndex) {
    // The tab is set without its signal, as that would call this method again for the same page.
    const QSignalBlocker block(TabControl);
    TabControl->setCurrentIndex(PageIndex);
  }
  ListView->clear();
  TVarPageInfo* page = fList->Pages[PageIndex];
  for (int32_t i = 0; i < page->VarsList.Count(); ++i) {
    TVariableInfo* v = page->VarsList[i];
    auto* it = new QTreeWidgetItem(ListView);
    // Row i shows variable i of the page. Deletion, export and dragging go from a row number back
    // to the variable, so the view must not be sorted or filtered on its own.
    it->setText(0, QString::fromStdString(v->v_ident));
    it->setText(1, QString::fromStdString(v->v_comment));
  }
  GroupParamForm->SetPage(page);
  NotifyHost(kHostPageActivated);
}

void TVarListForm::BindRowVariables() {
  const int page = TabControl->currentIndex();
  if (!fList || page < 0 || page >= fList->Pages.Count()) return;
  // the descriptors read the result files when the list has results
  fList->SetFilePropertiesForVariables(fList->HasResults());
  // each row carries a window variable with a copy of its descriptor; the
  // previous ones stay until the next drag, whose object held them
  fRowVariables.clear();
  TVarPageInfo* p = fList->Pages[page];
  for (int r = 0; r < ListView->topLevelItemCount(); ++r) {
    QTreeWidgetItem* it = ListView->topLevelItem(r);
    if (r >= p->VarsList.Count()) {
      // A row with no variable behind it gets null, because it may still point to one of the
      // variables cleared above.
      TQWListView::SetItemData(it, nullptr);
      continue;
    }
    auto info = std::make_unique<TVariableInfo>();
    info->Assign(p->VarsList[r], -1);
    auto v = std::make_unique<TCustomGraphVar>();
    // Name and comment are taken before the descriptor is moved into the element data below; after
    // the move info is null.
    v->SetName(info->v_ident);
    v->SetComment(info->v_comment);
    v->SetData(std::make_unique<TElementData>(std::move(info)));
    SetStandardVarEvents(*v);
    // The row gets a plain pointer, and fRowVariables keeps the object alive. Clearing that vector
    // anywhere else would leave the rows pointing to destroyed variables.
    TQWListView::SetItemData(it, v.get());
    fRowVariables.push_back(std::move(v));
  }
}

void TVarListForm::SetCaptionFromFile(const std::string& FileName) {
  setWindowTitle(QString::fromStdString(FormatOneArg(GetResText(kMsgListCaption), FileName)));
  const std::string name = fs::path(FileName).filename().string();
  // The name is cut at its first dot, so "run.01.var" gives "run"; a name without a dot is kept
  // whole. SaveToTextFile offers this text with ".txt" added.
  edTrgName->setText(QString::fromStdString(name.substr(0, name.find('.'))));
}

void TVarListForm::OpenFile(const std::string& FileName) {
  if (!fList) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  fList->Clear();
  fList->SetFileName(FileName);
  // a name whose first ".tgr" stands at its very end is a description file
  const size_t tgr = FileName.find(".tgr");
  // For example "a.tgr" is a description: found at 1, and 1 + 4 equals its length of 5. In
  // "a.tgr.var" the same position gives 5 against a length of 9, so it is read as a simple list.
  const bool description = tgr != std::string::npos && tgr + 4 == FileName.size();
  // A description file is read for the main object whatever subsystem was chosen before, and that
  // choice stays at 1 afterwards.
  if (description) iSubsystem = 1;
  fList->LoadFromFile(FileName, iSubsystem);
  // An automatic list keeps its mode, since Init derives its look from the results. The other
  // lists take their mode from the kind of file, and this has to happen before Init, which reads
  // it.
  if (fList->Mode() != vlAuto) fList->SetMode(description ? vlFile : vlSimple);
  fList->SetFileName(FileName);
  // A list read from a subsystem gets a name in the current object's folder. SaveVars starts from
  // that name, so saving proposes "car.var" beside the current model and not in the subsystem's
  // folder.
  if (iSubsystem > 1 && !ObjectsFolder.empty())
    fList->SetFileName(ObjectsFolder + "/" + CurrentObjectName + "/" + fs::path(FileName).filename().string());
  Init();
  Changed = false;
  QApplication::restoreOverrideCursor();
}

void TVarListForm::ReadVars() {
  if (Changed) {
    // Cancel leaves the current list as it is, No goes on without saving, and Yes calls SaveVars
    // before the file dialog opens.
    const int32_t r = AppMessageDlg(GetResText(kMsgListChanged), mtConfirmation, mbYes | mbNo | mbCancel);
    if (r == mrCancel) return;
    if (r == mrYes) SaveVars();
  }
  std::string folder = ObjectsFolder.empty() ? std::string() : ObjectsFolder + "/" + CurrentObjectName;
  std::string name = CurrentObjectName + ".var";
  // For a subsystem that names a parent model, the dialog starts in that model's folder with its
  // own file name. In the remaining cases it starts with the current object, for instance folder
  // "car" below the objects folder and name "car.var".
  if (iSubsystem > 1)
    if (TSimGeneralSubsystem* g = OwnRunData().State.GeneralSubsystem(iSubsystem))
      if (auto* sub = dynamic_cast<TMBSSubsystem*>(g->Owner); sub && !sub->ParentName.empty()) {
        folder = sub->GetModelFolder();
        name = sub->ParentName + ".var";
      }
  if (!ChooseOpenFile(folder, name, "*.var")) return;
  const std::string file = (fs::path(folder) / name).string();
  OpenFile(file);
  SetCaptionFromFile(file);
}

void TVarListForm::SaveVars() {
  if (!fList) return;
  std::string folder, name;
  // A list that already has a file name is offered under it again; a new one gets the current
  // object's name and folder.
  if (!fList->FileName().empty()) {
    folder = fs::path(fList->FileName()).parent_path().string();
    name = fs::path(fList->FileName()).filename().string();
  } else {
    folder = ObjectsFolder.empty() ? std::string() : ObjectsFolder + "/" + CurrentObjectName;
    name = CurrentObjectName + ".var";
  }
  if (!ChooseSaveFile(folder, name, "*.var")) return;
  const std::string file = (fs::path(folder) / name).string();
  fList->SetFileName(file);
  // After a failed write Changed stays set, so closing the window or reading another file still
  // asks about saving.
  if (!fList->SaveToFile(file)) {
    AppMessageDlg("File write error -> " + file, mtError, mbOK);
    return;
  }
  SetCaptionFromFile(file);
  Changed = false;
}

void TVarListForm::NewPage() {
  if (!fList || fReadOnly) return;
  bool ok = false;
  const QString text = QInputDialog::getText(this, QString::fromStdString(GetResText(kMsgNewPage)), QString(),
                                             QLineEdit::Normal,
                                             QString::fromStdString(GetResText(kMsgDefaultPageCaption)), &ok);
  if (!ok) return;
  auto p = std::make_unique<TVarPageInfo>();
  p->PageCaption = text.toStdString();
  // The page goes into the list before its tab is added. The first tab on an empty bar becomes
  // current at once and emits currentChanged, and ActivatePage then needs the page to exist.
  fList->Pages.Add(std::move(p));
  TabControl->addTab(text);
  ActivatePage(fList->Pages.Count() - 1);
  Changed = true;
}

void TVarListForm::RenamePage() {
  if (!fList || fReadOnly) return;
  const int i = TabControl->currentIndex();
  if (i < 0 || i >= fList->Pages.Count()) return;
  bool ok = false;
  const QString text = QInputDialog::getText(this, QString::fromStdString(GetResText(kMsgRenamePage)), QString(),
                                             QLineEdit::Normal, TabControl->tabText(i), &ok);
  if (!ok) return;
  TabControl->setTabText(i, text);
  // The caption lives both in the tab and in the page, and Init builds the tabs from the pages;
  // changing just the tab would lose the new name at the next rebuild.
  fList->Pages[i]->PageCaption = text.toStdString();
  Changed = true;
}

// Removes the current page. The last page is not deleted by itself: the whole list is cleared and
// the window rebuilt from what the list then holds.
void TVarListForm::DelActivePage() {
  if (!fList || fReadOnly) return;
  const int i = TabControl->currentIndex();
  if (fList->Pages.Count() <= 1) {
    fList->Clear();
    Init();
  } else if (i >= 0) {
    fList->Pages.Delete(i);
    {
      // Removing the current tab makes Qt select a neighbour and emit currentChanged. Blocking
      // that leaves the single activation below, with tabs and pages already in step.
      const QSignalBlocker block(TabControl);
      TabControl->removeTab(i);
    }
    // The page that moved into the gap is shown, or the new last one if the end was deleted: of
    // three pages, deleting index 2 activates min(2, 1) = 1, and deleting index 0 activates 0.
    ActivatePage(std::min(i, fList->Pages.Count() - 1));
  }
  Changed = true;
}

// Appends a variable to the current page and a row to the view, both at the end, so that the
// indexes stay equal. A variable without a descriptor is ignored. Read-only state is not checked
// here; the drop handler has done it before calling.
void TVarListForm::AddVariableFromDrop(const TCustomVariable& Variable) {
  TVariableInfo* d = VariableDescriptor(Variable.Data());
  const int i = TabControl->currentIndex();
  if (!fList || !d || i < 0 || i >= fList->Pages.Count()) return;
  // The page gets its own copy, because the descriptor belongs to the dragged variable and may go
  // away with it.
  auto copy = std::make_unique<TVariableInfo>();
  copy->Assign(d, -1);
  auto* it = new QTreeWidgetItem(ListView);
  // The row is filled before the copy is moved into the page, since the local pointer is null
  // afterwards.
  it->setText(0, QString::fromStdString(copy->v_ident));
  it->setText(1, QString::fromStdString(copy->v_comment));
  fList->Pages[i]->AddVariable(std::move(copy));
  Changed = true;
}

void TVarListForm::DeleteSelectedVariables() {
  const int page = TabControl->currentIndex();
  if (!fList || fReadOnly || page < 0) return;
  std::vector<int> rows;
  for (int r = 0; r < ListView->topLevelItemCount(); ++r)
    if (ListView->topLevelItem(r)->isSelected()) rows.push_back(r);
  if (rows.empty()) return;
  std::string msg = GetResText(kMsgDeleteVariables) + "\n";
  for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    msg += "   " + ListView->topLevelItem(*it)->text(0).toStdString() + "\n";
  msg += GetResText(kMsgDeleteVariablesEnd);
  if (AppMessageDlg(msg, mtConfirmation, mbYes | mbNo) != mrYes) return;
  // Deleting from the highest row down keeps the remaining numbers valid. With rows 1 and 3
  // selected, 3 goes first and 1 is still the right one; the other way round, the old row 3 would
  // have become 2.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    fList->Pages[page]->VarsList.Delete(*it);
    // takeTopLevelItem only detaches the item and hands it to the caller, so it has to be deleted
    // here.
    delete ListView->takeTopLevelItem(*it);
  }
  Changed = true;
}

// Builds the text for the clipboard and the text file from the selected rows. An empty result
// means there is nothing to export: the list is not in file mode, no page is current, or no
// selected variable gave data. Both callers answer it with a message.
std::vector<std::string> TVarListForm::ExportLines() {
  std::vector<std::string> lines;
  const int page = TabControl->currentIndex();
  if (!fList || fList->Mode() != vlFile || page < 0 || page >= fList->Pages.Count()) return lines;
  struct TColumn {
    TVariableInfo* v;
    std::vector<float> X, Y;
  };
  std::vector<TColumn> cols;
  for (int r = 0; r < ListView->topLevelItemCount(); ++r)
    if (ListView->topLevelItem(r)->isSelected() && r < fList->Pages[page]->VarsList.Count()) {
      TColumn c{fList->Pages[page]->VarsList[r], {}, {}};
      // A variable that can't be read or has no values is left out without a message, and the
      // others are still exported.
      if (c.v->ReadDataFromFile(c.X, c.Y) && !c.Y.empty()) cols.push_back(std::move(c));
    }
  if (cols.empty()) return lines;
  const TSimulatorOptions* o = SimulatorOptions.get();
  // Header lines start with the prefix from the options, or with "%" if there are no options or
  // the prefix is empty.
  const std::string C = o && !o->CommentPrefix.empty() ? o->CommentPrefix : "%";
  auto num = [o](double v) {
    return o ? FloatToStrF(v, o->ExportFloatFormat, o->esPrecision, o->esDigits) : FloatToStrF(v, ffGeneral, 8, 4);
  };
  // One table with a shared first column is possible only if the abscissas agree exactly, in
  // length and in each value. A single deviating variable switches the whole export to separate
  // blocks.
  bool same = true;
  for (const TColumn& c : cols) same = same && c.X == cols[0].X;
  if (same) {
    lines.push_back(C + GetResText(kMsgExportHeader));
    lines.push_back(C + GetResText(kMsgExportColumn) + " 1 - " + GetResText(kMsgExportTime));
    for (size_t i = 0; i < cols.size(); ++i)
      lines.push_back(C + GetResText(kMsgExportColumn) + " " + std::to_string(i + 2) + " - " + cols[i].v->v_ident +
                      " [" + cols[i].v->v_comment + "]");
    lines.push_back(C);
    for (size_t k = 0; k < cols[0].X.size(); ++k) {
      std::string l = num(cols[0].X[k]);
      // A variable with fewer values than the abscissa leaves its place blank, with just the
      // separating space, so the remaining rows are still written.
      for (const TColumn& c : cols) l += " " + (k < c.Y.size() ? num(c.Y[k]) : std::string());
      lines.push_back(l);
    }
  } else {
    for (const TColumn& c : cols) {
      lines.push_back(C);
      lines.push_back(C + " name=" + c.v->v_ident);
      lines.push_back(C + " comment=" + c.v->v_comment);
      lines.push_back(C);
      // Each variable brings its own abscissa here, and its block ends with the shorter of the two
      // series.
      for (size_t k = 0; k < c.X.size() && k < c.Y.size(); ++k) lines.push_back(num(c.X[k]) + " " + num(c.Y[k]));
    }
  }
  return lines;
}

void TVarListForm::CopyToBuffer() {
  const std::vector<std::string> lines = ExportLines();
  if (lines.empty()) {
    AppMessageDlg(GetResText(kMsgNothingToCopy), mtInformation, mbOK);
    return;
  }
  QApplication::clipboard()->setText(QString::fromStdString(JoinLinesCRLF(lines)));
}

void TVarListForm::SaveToTextFile() {
  const std::vector<std::string> lines = ExportLines();
  if (lines.empty()) {
    AppMessageDlg(GetResText(kMsgNothingToSave), mtInformation, mbOK);
    return;
  }
  // The dialog starts in the folder of the list's file, or with an empty folder if the list has no
  // file name.
  std::string folder = fList && !fList->FileName().empty() ? fs::path(fList->FileName()).parent_path().string()
                                                           : std::string();
  std::string name = edTrgName->text().toStdString() + ".txt";
  if (!ChooseSaveFile(folder, name, "*.txt")) return;
  const std::string file = (fs::path(folder) / name).string();
  // JoinLinesCRLF is followed by one more line end for the file; the clipboard text goes without
  // it.
  if (!platform::AtomicWriteFile(file, JoinLinesCRLF(lines) + "\r\n"))
    AppMessageDlg("File write error -> " + file, mtError, mbOK);
}

void TVarListForm::closeEvent(QCloseEvent* e) {
  // A detached list is not asked about, since there is nothing left to save. Cancel keeps the
  // window open by ignoring the event.
  if (Changed && fList) {
    const int32_t r = AppMessageDlg(GetResText(kMsgListChanged), mtConfirmation, mbYes | mbNo | mbCancel);
    if (r == mrCancel) {
      e->ignore();
      return;
    }
    if (r == mrYes) SaveVars();
  }
  QWidget::closeEvent(e);
  // The form still exists during this call; its deletion on close comes after the event. The
  // receiver may use the pointer now but must not keep it.
  if (OnDestroyWindow) OnDestroyWindow(this);
}

bool TVarListForm::eventFilter(QObject* watched, QEvent* event) {
  // Delete removes the selected variables, while Ctrl+Delete is let through because it is the key
  // for deleting the page.
  if (watched == ListView && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete &&
      !(static_cast<QKeyEvent*>(event)->modifiers() & Qt::ControlModifier)) {
    DeleteSelectedVariables();
    return true;
  }
  if (watched == ceAbscissa && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
                                event->type() == QEvent::Drop)) {
    // the first variable allowed on graph windows that has a descriptor
    auto first = [](const QMimeData* m) -> TCustomVariable* {
      TQWCustomDragObject* d = DragObjectOf(m);
      if (!d) return nullptr;
      for (TObject* o : d->Items)
        if (auto* v = dynamic_cast<TCustomVariable*>(o);
            v && (v->GetAvailDropTargets() & dtGRAPHIC_WINDOW) && VariableDescriptor(v->Data()))
          return v;
      return nullptr;
    };
    // The enter and move events derive from QDropEvent in Qt, so one cast serves the three types.
    auto* e = static_cast<QDropEvent*>(event);
    TCustomVariable* v = fList ? first(e->mimeData()) : nullptr;
    if (!v) {
      // The event is consumed also when it is refused, so that the edit field does not take the
      // dragged data as text by itself.
      e->ignore();
      return true;
    }
    e->acceptProposedAction();
    if (event->type() == QEvent::Drop) {
      const TVariableInfo* d = VariableDescriptor(v->Data());
      // Name and index are set together before the host is told, so a host that reads the list in
      // its handler sees the new abscissa complete.
      fList->SetAbscissaName(d->v_ident);
      fList->SetAbscissaIndex(d->v_FileIndex);
      ceAbscissa->setText(QString::fromStdString(d->v_ident + " - " + d->v_comment));
      ceAbscissa->setToolTip(ceAbscissa->text());
      NotifyHost(kHostAbscissaChanged, true);
    }
    return true;
  }
  if (watched == ListView->viewport()) {
    // The same test serves hovering and dropping, so the cursor does not promise a drop that is
    // then refused. Rows dragged from this very list are turned down, which prevents duplicates
    // within it. With out set, the allowed variables are collected too; those not allowed are
    // passed over.
    auto accepts = [this](const QMimeData* m, std::vector<TCustomVariable*>* out) {
      TQWCustomDragObject* d = DragObjectOf(m);
      if (!d || fReadOnly || d->Sender == ListView) return false;
      bool any = false;
      for (TObject* o : d->Items)
        if (auto* v = dynamic_cast<TCustomVariable*>(o); v && (v->GetAvailDropTargets() & dtVARLIST_WINDOW)) {
          any = true;
          if (out) out->push_back(v);
        }
      return any;
    };
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
      auto* e = static_cast<QDragMoveEvent*>(event);
      if (accepts(e->mimeData(), nullptr)) e->acceptProposedAction();
      else e->ignore();
      // Returning true keeps the tree widget's own drag handling from answering the event
      // differently.
      return true;
    }
    if (event->type() == QEvent::Drop) {
      auto* e = static_cast<QDropEvent*>(event);
      std::vector<TCustomVariable*> vars;
      if (!accepts(e->mimeData(), &vars)) {
        e->ignore();
        return true;
      }
      for (TCustomVariable* v : vars) AddVariableFromDrop(*v);
      e->acceptProposedAction();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Gives the window of a list, creating it if there is none, so repeated calls reuse the same one.
// With a parent only the main panel is placed there and the form itself is not shown; without one
// the form opens as a window.
TVarListForm* ShowVariableList(TVariableList& List, QWidget* Parent) {
  auto* w = dynamic_cast<TVarListForm*>(List.VarListForm());
  if (!w) {
    // The list stays with the caller. It must outlive the form or call DetachList first, because
    // the form's destructor and the handler below both reach back to it.
    w = new TVarListForm(&List, false);
    if (List.OnAddWindow) List.OnAddWindow(w);
    if (List.OnDestroyWindow) w->OnDestroyWindow = [&List](TVarListForm* f) { List.OnDestroyWindow(f); };
  }
  if (Parent) {
    // A parent without a layout gets one; in an existing layout the panel is added at the end. In
    // both cases the parent becomes the panel's Qt parent until ReturnPanel takes it back.
    if (!Parent->layout()) new QVBoxLayout(Parent);
    Parent->layout()->addWidget(w->PanelMain);
  } else {
    w->show();
  }
  // An existing window may show an outdated state. Init comes after the panel has been placed,
  // because the visibility of the page parameters depends on where it stands.
  w->Init();
  return w;
}

// Opens a description file in a window of its own. If the name is empty or the file does not
// exist, the user is asked for one, and cancelling gives a null result that callers have to
// expect.
TVarListForm* ShowTgr(const std::string& aFileName) {
  std::string file = aFileName;
  std::error_code ec;
  if (file.empty() || !fs::exists(file, ec)) {
    std::string folder = ObjectsFolder.empty() ? std::string() : ObjectsFolder + "/" + CurrentObjectName;
    std::string name = CurrentObjectName + ".tgr";
    if (!ChooseOpenFile(folder, name, "*.tgr")) return nullptr;
    file = (fs::path(folder) / name).string();
  }
  auto* list = new TVariableList;
  // Here the form owns the list: its destructor deletes it, so closing the window releases both.
  auto* w = new TVarListForm(list, true);
  w->OpenFile(file);
  w->setWindowTitle(QString::fromStdString(FormatOneArg(GetResText(kMsgListCaption), file)));
  const std::string name = fs::path(file).filename().string();
  w->edTrgName->setText(QString::fromStdString(name.substr(0, name.find('.'))));
  w->show();
  return w;
}

// ---- the interval dialog ----

TFormVarListFilter::TFormVarListFilter(QWidget* parent) : QDialog(parent) {
  setObjectName("FormVarListFilter");
  setWindowTitle(tr("Interval"));
  auto* lay = new QVBoxLayout(this);
  cbFilter = new QCheckBox(tr("Read the results within the interval"), this);
  cbFilter->setObjectName("cbFilter");
  lay->addWidget(cbFilter);
  auto* row = new QHBoxLayout;
  lbOpen = new QLabel("[", this);
  lbSeparator = new QLabel(";", this);
  lbClose = new QLabel("]", this);
  ceFilter_Min = new QLineEdit("0", this);
  ceFilter_Min->setObjectName("ceFilter_Min");
  ceFilter_Max = new QLineEdit("0", this);
  ceFilter_Max->setObjectName("ceFilter_Max");
  row->addWidget(lbOpen);
  row->addWidget(ceFilter_Min);
  row->addWidget(lbSeparator);
  row->addWidget(ceFilter_Max);
  row->addWidget(lbClose);
  lay->addLayout(row);
  auto* buttons = new QHBoxLayout;
  btnApplyEx = new QPushButton(tr("Apply"), this);
  btnApplyEx->setObjectName("btnApplyEx");
  // Apply starts hidden and comes up through Edited or SetShowApplyButton; pressing it hides it
  // again until the next edit.
  btnApplyEx->hide();
  BtnOK = new QPushButton(tr("OK"), this);
  BtnOK->setObjectName("BtnOK");
  BtnOK->setDefault(true);
  BtnCancel = new QPushButton(tr("Cancel"), this);
  BtnCancel->setObjectName("BtnCancel");
  buttons->addWidget(btnApplyEx);
  buttons->addStretch();
  buttons->addWidget(BtnOK);
  buttons->addWidget(BtnCancel);
  lay->addLayout(buttons);
  connect(BtnOK, &QPushButton::clicked, this, &TFormVarListFilter::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnApplyEx, &QPushButton::clicked, this, [this] {
    btnApplyEx->hide();
    if (OnIntervalDataApply) OnIntervalDataApply();
  });
  connect(cbFilter, &QCheckBox::toggled, this, [this] {
    EnableBounds();
    Edited();
  });
  for (QLineEdit* e : {ceFilter_Min, ceFilter_Max}) {
    e->installEventFilter(this);
    // textEdited reports typing only, not setText, so filling in the bounds from code does not
    // bring up the Apply button. The check box differs: its toggled signal also fires when
    // SetUseFilter changes it.
    connect(e, &QLineEdit::textEdited, this, [this] { Edited(); });
    connect(e, &QLineEdit::returnPressed, this, [this] {
      if (onGetData) onGetData();
    });
  }
  cbFilter->installEventFilter(this);
  EnableBounds();
}

void TFormVarListFilter::EnableBounds() {
  const bool on = cbFilter->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(ceFilter_Min), static_cast<QWidget*>(ceFilter_Max),
                     static_cast<QWidget*>(lbOpen), static_cast<QWidget*>(lbSeparator),
                     static_cast<QWidget*>(lbClose)})
    w->setEnabled(on);
}

void TFormVarListFilter::Edited() {
  // In input mode there is nothing to apply while the dialog is open, and with the filter off
  // edits of the bounds have no effect yet, so the button stays as it is.
  if (!InputMode && cbFilter->isChecked()) btnApplyEx->show();
}

bool TFormVarListFilter::eventFilter(QObject* watched, QEvent* event) {
  // Leaving one of the three inputs hands the values on, as Return does in the two fields. The
  // event is not consumed, so the widgets still see their loss of focus.
  if (event->type() == QEvent::FocusOut && onGetData &&
      (watched == ceFilter_Min || watched == ceFilter_Max || watched == cbFilter))
    onGetData();
  return QDialog::eventFilter(watched, event);
}

bool TFormVarListFilter::UseFilter() const { return cbFilter->isChecked(); }
void TFormVarListFilter::SetUseFilter(bool v) { cbFilter->setChecked(v); }

namespace {
// a bound as written with ten decimal places; 0 when the text is no number
float BoundOf(const QLineEdit* e) {
  double v = 0.0;
  // The number is read in double precision and narrowed to float, so a bound can come back
  // slightly different from what was typed.
  return TryStrToFloat(Trim(e->text().toStdString()), v) ? static_cast<float>(v) : 0.0f;
}
QString BoundText(float v) { return QString::number(static_cast<double>(v), 'g', 10); }
}  // namespace

float TFormVarListFilter::Filter_Min() const { return BoundOf(ceFilter_Min); }
void TFormVarListFilter::SetFilter_Min(float v) { ceFilter_Min->setText(BoundText(v)); }
float TFormVarListFilter::Filter_Max() const { return BoundOf(ceFilter_Max); }
void TFormVarListFilter::SetFilter_Max(float v) { ceFilter_Max->setText(BoundText(v)); }
void TFormVarListFilter::SetShowApplyButton(bool v) { btnApplyEx->setVisible(v); }

// Closes the dialog only with two readable bounds in order; equal bounds are allowed. The check
// also applies while the filter box is off. On refusal the dialog stays open with the texts
// unchanged.
void TFormVarListFilter::accept() {
  double lo = 0.0, hi = 0.0;
  const bool loOk = TryStrToFloat(Trim(ceFilter_Min->text().toStdString()), lo);
  const bool hiOk = TryStrToFloat(Trim(ceFilter_Max->text().toStdString()), hi);
  // a bound that is no number is refused like a minimum above the maximum
  if (!loOk || !hiOk || lo > hi) {
    // The focus goes to the maximum only if it alone is unreadable. With "5" and "x" that is the
    // maximum; with "5" and "3", or with two unreadable texts, it is the minimum.
    QLineEdit* bad = !hiOk && loOk ? ceFilter_Max : ceFilter_Min;
    bad->setFocus();
    AppMessageDlg(GetResText(kMsgIntervalBounds), mtError, mbOK);
    return;
  }
  QDialog::accept();
}

}  // namespace qw

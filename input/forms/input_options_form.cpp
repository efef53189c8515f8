/*
 * Builds a tabbed options dialog over private copies of the program's input options, library lists
 * and folder lists, and writes them back in one handler. The constructor takes the copies,
 * corrects editor choices that are no longer valid and only then creates the controls from them.
 * Some check boxes write to the copy at each click, while the radio buttons and the error report
 * boxes are read on Accept. Library edits change the list copy first and then refill the list
 * widget from it. Accept passes the copies to the globals, notifies the palette, stores the
 * options and updates the open wizard windows; Cancel drops the copies.
 */
#include "input/forms/input_options_form.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/app_globals.h"
#include "foundation/services.h"
#include "platform/service_call.h"
#include "input/forms/window_list.h"
#include "input/forms/wizard_form.h"
#include "foundation/file_kinds.h"
#include "foundation/forms/event_guard.h"
#include "foundation/text_utils.h"
#include "input/forms/form_util.h"
#include "model/ide_discovery.h"
#include "model/model_core.h"

namespace qw {

using forms::QStr;

namespace {

// blanks off, then one pair of enclosing double quotes
std::string Unquoted(const std::string& s) {
  // Trimming comes first so that quotes surrounded by blanks are still found at the ends. Blanks
  // inside the quotes stay: the text " a " with its quotes becomes a with one blank on each side.
  std::string t = Trim(s);
  // The size test keeps a single quote character from counting as both the opening and the closing
  // one. Only one pair goes, so doubled quotes at both ends leave one pair behind.
  if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
  return t;
}

}  // namespace

TInpOptionsForm::TInpOptionsForm(QWidget* parent) : QDialog(parent) {
  setObjectName("InpOptionsForm");
  setWindowTitle(tr("Options"));
  // the copy of the program's options and lists
  if (InputOptions) lInputOptions.Assign(*InputOptions);
  // All three sets are copied although the page shows only set 0, because Accept compares each of
  // them with the program's lists.
  hQWLibraries = ComponentLibraryLists;
  SubsPaths = LibraryPathList;
  SearchPaths = SearchPathList;
  // an outside environment that is no longer installed: the program's own editor
  if (lInputOptions.OpenPASinDelphi && !PascalIDEVersionValid(lInputOptions.OpenPASinDelphiVersion) &&
      !StudioIDEVersionValid(lInputOptions.OpenPASinDelphiVersion))
    lInputOptions.OpenPASinDelphi = false;
  // The one stored version is tested against both compiler families. If the chosen family does not
  // accept it but the other does, only the kind switches and the version stays; if neither does,
  // the option is turned off. For example, ccBorlandCBuilder with a version only
  // VisualCVersionValid accepts becomes ccMicrosoftC. The change stays in the copy until Accept.
  if (lInputOptions.OpenCinC) {
    const bool builder = CBuilderVersionValid(lInputOptions.OpenCinCVersion);
    const bool visual = VisualCVersionValid(lInputOptions.OpenCinCVersion);
    const bool chosen = lInputOptions.OpenCinCKind == ccBorlandCBuilder ? builder : visual;
    if (!chosen) {
      if (lInputOptions.OpenCinCKind == ccBorlandCBuilder && visual)
        lInputOptions.OpenCinCKind = ccMicrosoftC;
      else if (lInputOptions.OpenCinCKind == ccMicrosoftC && builder)
        lInputOptions.OpenCinCKind = ccBorlandCBuilder;
      else
        lInputOptions.OpenCinC = false;
    }
  }

  auto* layout = new QVBoxLayout(this);
  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");
  layout->addWidget(PageControl);

  // General
  tsCommon = new QWidget(PageControl);
  tsCommon->setObjectName("tsCommon");
  auto* common = new QVBoxLayout(tsCommon);
  gbErrors = new QGroupBox(tr("Input errors"), tsCommon);
  gbErrors->setObjectName("gbErrors");
  auto* errors = new QVBoxLayout(gbErrors);
  // The value is set before the caller connects a signal, so filling in the start state does not
  // run a handler. The parent widget owns the box.
  auto check = [this](QWidget* parent, QBoxLayout* into, const char* name, const QString& text, bool value) {
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(name);
    c->setChecked(value);
    into->addWidget(c);
    return c;
  };
  chkZeroMass = check(gbErrors, errors, "chkZeroMass", tr("Zero mass of a body"), lInputOptions.ZeroMassIsError);
  chkZeroMass->setProperty("Tag", 1);
  chkZeroMomentInertia = check(gbErrors, errors, "chkZeroMomentInertia", tr("Zero moment of inertia of a body"),
                               lInputOptions.ZeroInertiaMomentIsError);
  chkZeroMomentInertia->setProperty("Tag", 2);
  // Both boxes share one handler body and the Tag selects the option: 1 writes ZeroMassIsError,
  // any other value ZeroInertiaMomentIsError. A new box in this list therefore needs its own
  // branch.
  for (QCheckBox* c : {chkZeroMass, chkZeroMomentInertia})
    connect(c, &QCheckBox::clicked, this, [this, c](bool on) {
      if (c->property("Tag").toInt() == 1)
        lInputOptions.ZeroMassIsError = on;
      else
        lInputOptions.ZeroInertiaMomentIsError = on;
    });
  common->addWidget(gbErrors);
  rgDefaultGeneration = new QGroupBox(tr("Default generation of equations"), tsCommon);
  rgDefaultGeneration->setObjectName("rgDefaultGeneration");
  auto* generation = new QVBoxLayout(rgDefaultGeneration);
  rbSymbolic = new QRadioButton(tr("Symbolic"), rgDefaultGeneration);
  rbSymbolic->setObjectName("rbSymbolic");
  rbNumeric = new QRadioButton(tr("Numeric-iterative"), rgDefaultGeneration);
  rbNumeric->setObjectName("rbNumeric");
  generation->addWidget(rbSymbolic);
  generation->addWidget(rbNumeric);
  (lInputOptions.DefaultSymbolicEquations ? rbSymbolic : rbNumeric)->setChecked(true);
  common->addWidget(rgDefaultGeneration);
  // Ties a box to a bool option through a pointer to member, used once to read the start value and
  // again at each click. The click handler captures the pointer by value because it outlives this
  // constructor, whereas the outer lambda may use references.
  auto flag = [&](const char* name, const QString& text, bool TInputOptions::*option) {
    QCheckBox* c = check(tsCommon, common, name, text, lInputOptions.*option);
    connect(c, &QCheckBox::clicked, this, [this, option](bool on) { lInputOptions.*option = on; });
    return c;
  };
  chkOpenLastObject = flag("chkOpenLastObject", tr("Open the last model at start"), &TInputOptions::OpenLastObject);
  chkUnDoAfterSave = flag("chkUnDoAfterSave", tr("Keep the undo list after saving"), &TInputOptions::UNDOAfterSave);
  chkAutoCreateGround =
      flag("chkAutoCreateGround", tr("Create the body \"Ground\" automatically"), &TInputOptions::AutoCreateGround);
  chkInputHistory = flag("chkInputHistory", tr("Keep the history of input.dat files"), &TInputOptions::SaveHistory);
  common->addStretch();
  PageControl->addTab(tsCommon, tr("General"));

  // Libraries: the component libraries of palette set 0
  TabSheet6 = new QWidget(PageControl);
  TabSheet6->setObjectName("TabSheet6");
  auto* libraries = new QHBoxLayout(TabSheet6);
  lbLibraries = new QListWidget(TabSheet6);
  lbLibraries->setObjectName("lbLibraries");
  lbLibraries->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // the widest item decides the horizontal scroll range
  lbLibraries->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  libraries->addWidget(lbLibraries);
  auto* buttons = new QVBoxLayout;
  btnAddLibrary = new QToolButton(TabSheet6);
  btnAddLibrary->setObjectName("btnAddLibrary");
  btnAddLibrary->setText(tr("Add..."));
  btnAddLibrary->setAutoRaise(true);
  btnRemoveLibrary = new QToolButton(TabSheet6);
  btnRemoveLibrary->setObjectName("btnRemoveLibrary");
  btnRemoveLibrary->setText(tr("Remove"));
  btnRemoveLibrary->setAutoRaise(true);
  connect(btnAddLibrary, &QToolButton::clicked, this, [this] { GuardedEvent([this] { btnAddLibraryClick(); }); });
  connect(btnRemoveLibrary, &QToolButton::clicked, this,
          [this] { GuardedEvent([this] { btnRemoveLibraryClick(); }); });
  buttons->addWidget(btnAddLibrary);
  buttons->addWidget(btnRemoveLibrary);
  buttons->addStretch();
  libraries->addLayout(buttons);
  PageControl->addTab(TabSheet6, tr("Libraries"));
  // Needs lbLibraries to exist and hQWLibraries to be filled, so it cannot move above either step.
  ShowLibraries();

  // Error reports
  tsBugReport = new QWidget(PageControl);
  tsBugReport->setObjectName("tsBugReport");
  auto* report = new QVBoxLayout(tsBugReport);
  gbPermitToSend = new QGroupBox(tr("An error report may attach"), tsBugReport);
  gbPermitToSend->setObjectName("gbPermitToSend");
  auto* permit = new QVBoxLayout(gbPermitToSend);
  chkModelFiles = check(gbPermitToSend, permit, "chkModelFiles", tr("The model files"),
                        lInputOptions.brPermitToAttachModelFiles);
  chkComputerInfo = check(gbPermitToSend, permit, "chkComputerInfo", tr("Information about the computer"),
                          lInputOptions.brPermitToAttachCompInfo);
  chkUserInfo =
      check(gbPermitToSend, permit, "chkUserInfo", tr("Information about the user"), lInputOptions.brPermitToAttachUserInfo);
  report->addWidget(gbPermitToSend);
  report->addStretch();
  PageControl->addTab(tsBugReport, tr("Error reports"));
  PageControl->setCurrentWidget(tsCommon);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  btnAccept = new QPushButton(tr("Accept"), this);
  btnAccept->setObjectName("btnAccept");
  // Enter presses this button unless another push button has the focus.
  btnAccept->setDefault(true);
  btnCancel = new QPushButton(tr("Cancel"), this);
  btnCancel->setObjectName("btnCancel");
  bottom->addWidget(btnAccept);
  bottom->addWidget(btnCancel);
  layout->addLayout(bottom);
  connect(btnAccept, &QPushButton::clicked, this, [this] { GuardedEvent([this] { btnAcceptClick(); }); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TInpOptionsForm::~TInpOptionsForm() = default;

// Rebuilds the whole widget in the order of set 0 without sorting, so a row number is also the
// index into the vector. btnRemoveLibraryClick relies on this.
void TInpOptionsForm::ShowLibraries() {
  lbLibraries->clear();
  for (const std::string& f : hQWLibraries[0]) lbLibraries->addItem(QStr(f));
}

// Accept replaces LibraryPathList as a whole with SubsPaths. A folder added only to the program's
// list while the dialog is open would be lost there, so it has to be entered in this copy too.
// Duplicates are not filtered.
void TInpOptionsForm::AddSubsPath(const std::string& Folder) { SubsPaths.push_back(Folder); }

void TInpOptionsForm::btnAddLibraryClick() {
  // The dialog is given the components folder below ProgramFolder to start from. Folder and name
  // are joined again after the call, and a false result leaves the list as it was.
  std::string folder = JoinFolderFile(ProgramFolder, "components");
  std::string name;
  if (!ChooseOpenFile(folder, name, "*.qwc", "Component libraries (*.qwc)|*.qwc", 0, true)) return;
  AddLibrary(JoinFolderFile(folder, name));
}

void TInpOptionsForm::AddLibrary(const std::string& File) {
  std::vector<std::string>& set = hQWLibraries[0];
  // Paths are compared as text through SameText, so two different spellings of a path to one file
  // can both be listed.
  if (std::any_of(set.begin(), set.end(), [&](const std::string& f) { return SameText(f, File); })) return;
  set.push_back(File);
  ShowLibraries();
}

void TInpOptionsForm::btnRemoveLibraryClick() {
  // The current row is -1 when there is none, for instance in an empty list, and the range check
  // below then returns before erase could get an invalid iterator.
  const int i = lbLibraries->currentRow();
  std::vector<std::string>& set = hQWLibraries[0];
  if (i < 0 || i >= static_cast<int>(set.size())) return;
  set.erase(set.begin() + i);
  ShowLibraries();
}

void TInpOptionsForm::btnAcceptClick() {
  // 1. the choices read on Accept
  lInputOptions.DefaultSymbolicEquations = rbSymbolic->isChecked();
  lInputOptions.brPermitToAttachModelFiles = chkModelFiles->isChecked();
  lInputOptions.brPermitToAttachCompInfo = chkComputerInfo->isChecked();
  lInputOptions.brPermitToAttachUserInfo = chkUserInfo->isChecked();
  // These three paths have no control on the pages; they are only normalised here, before the copy
  // is stored in step 4.
  lInputOptions.DCCPath = Unquoted(lInputOptions.DCCPath);
  lInputOptions.DCUPath = Unquoted(lInputOptions.DCUPath);
  lInputOptions.CadLookPath = Unquoted(lInputOptions.CadLookPath);
  // 2. the folder lists
  LibraryPathList = SubsPaths;
  SearchPathList = SearchPaths;
  // 3. the palette sets whose libraries changed
  for (int32_t set = 0; set < 3; ++set) {
    // Equal lists are skipped, so the callback runs only for sets that really differ. The global
    // list is replaced before the call, which lets a handler read the new contents, but
    // InputOptions still holds the old values until step 4.
    if (hQWLibraries[static_cast<size_t>(set)] == ComponentLibraryLists[static_cast<size_t>(set)]) continue;
    ComponentLibraryLists[static_cast<size_t>(set)] = hQWLibraries[static_cast<size_t>(set)];
    if (OnLibrariesChanged) OnLibrariesChanged(set);
  }
  // 4. the program's options, stored
  if (!InputOptions) InputOptions = std::make_unique<TInputOptions>();
  InputOptions->Assign(lInputOptions);
  InputOptions->SaveToRegistry();
  // 5. the tabs of every open wizard window follow the multi-line option
  for (QWidget* w : TWindowRegistry::Instance().Windows()) {
    // The registry also lists windows of other kinds; the cast gives null for them and they are
    // passed over.
    auto* wizard = qobject_cast<TWizardForm*>(w);
    if (!wizard || !wizard->TabControl) continue;
    // SmartMode is true only while the tab bar changes and then gets its earlier value back, so a
    // wizard that already had it set keeps it.
    const bool smart = wizard->SmartMode;
    wizard->SmartMode = true;
    SetMultiLineTabs(wizard->TabControl, InputOptions->MultiLineConstructor);
    wizard->SmartMode = smart;
  }
  // Closes the dialog with the accepted result. It comes last, so an exception in an earlier step
  // skips it, though the globals already replaced keep their new values.
  accept();
}

int32_t TInpOptionsForm::HelpContextOf(const QWidget* Control) const {
  // Climbs from the control through its parents until a known page or the form is met. chkZeroMass
  // passes gbErrors and reaches tsCommon, giving 4006, while tsCommon itself gives 2055. A null
  // control, as when nothing has the focus, skips the loop and also gives 2055.
  for (const QWidget* w = Control; w && w != this; w = w->parentWidget()) {
    if (w == tsCommon) return Control == tsCommon ? 2055 : 4006;
    if (w == TabSheet6) return 4007;
  }
  return 2055;
}

void TInpOptionsForm::keyPressEvent(QKeyEvent* e) {
  // Only Ctrl, Alt and Shift rule the help key out; other modifier flags are ignored. Other keys
  // go on to QDialog, which handles Escape and Enter.
  if (e->key() == Qt::Key_F1 && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier))) {
    CallService(foundation::Services().MessageHelp, HelpContextOf(focusWidget()), std::string());
    e->accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

void SetMultiLineTabs(QTabBar* Tabs, bool MultiLine) {
  if (!Tabs) return;
  // The two settings change together: without scroll buttons the captions must be allowed to
  // shorten, and with them the captions can stay whole.
  Tabs->setUsesScrollButtons(!MultiLine);
  Tabs->setElideMode(MultiLine ? Qt::ElideRight : Qt::ElideNone);
}

}  // namespace qw

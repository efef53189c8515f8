/*
 * Hosts the linear analysis of one run: equilibrium, frequencies, root locus and settings, each on
 * a tab page. The window takes over some state of the run when it opens, and its destructor gives
 * it back. The equilibrium page computes one point or sweeps an identifier over a range, reporting
 * its stages through fOnComputeEvent. Calculations run in the user interface thread and let events
 * through, so fCalculationProcess locks the controls, key presses are collected by an
 * application-wide filter, and a close request is put off in NeedClose until the work has
 * returned.
 */
#include "linear/forms/lin_form.h"

#include <QApplication>
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "foundation/forms/progress_forms.h"
#include "foundation/forms/qw_list_view.h"
#include "foundation/app_globals.h"
#include "foundation/file_kinds.h"
#include "foundation/messages.h"
#include "integration/state_files.h"
#include "linear/forms/list_form.h"
#include "model/contacts/contact.h"
#include "modeltext/error_code_messages.h"
#include "integration/linear_analysis.h"
#include "integration/services.h"
#include "linear/eigen_solvers.h"
#include "linear/forms/frequency_form.h"
#include "linear/forms/par_limits_form.h"
#include "linear/forms/root_form.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "simulation/main_object.h"
#include "simulation/output_values.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"

namespace qw {

namespace {

// Decides whether the root locus page exists; a run without a model counts as having no
// identifiers.
bool ModelHasIdentifiers(TRunData& run) {
  TQWMBSObject* m = run.Main.SimModel;
  return m && m->IdentifierCount() > 0;
}

QString LinRes(int32_t id) { return QString::fromStdString(GetResText(id)); }

}  // namespace

namespace {

// the progress window of a long frequency computation and the engine's view of it
struct TLinProgressWindow {
  // The callbacks in Progress hold a bare pointer to Form, so the two are kept in one object and
  // end together.
  std::unique_ptr<TProcessForm> Form;
  TAnalysisProgress Progress;
};

// Builds the window, fills the callbacks and returns a pointer that looks like a plain
// TAnalysisProgress but keeps the whole TLinProgressWindow alive.
std::shared_ptr<TAnalysisProgress> OpenLinProgressWindow() {
  auto window = std::make_shared<TLinProgressWindow>();
  window->Form = std::make_unique<TProcessForm>(nullptr);
  TProcessForm* form = window->Form.get();
  form->setObjectName("LinProcessForm");
  form->setWindowFlag(Qt::WindowStaysOnTopHint);
  form->show();
  ProcessForm = form;
  window->Progress.ProcessText = [form](const std::string& text) { form->ProcessText->setText(QString::fromStdString(text)); };
  window->Progress.SubProcess = [form](const std::string& text) { form->SetSubProcess(text); };
  window->Progress.Position = [form](int32_t position, int32_t maximum) {
    // A maximum below 1 is raised to 1, because a range of 0 to 0 turns a Qt progress bar into a
    // busy indicator. The position is held inside the range: 7 of 0 shows as 1 of 1.
    form->ProgressBar->setMaximum(std::max(maximum, 1));
    form->ProgressBar->setValue(std::clamp(position, 0, std::max(maximum, 1)));
  };
  // Letting events through is what allows a click on Interrupt to set LinearAnalysisInterrupted
  // while a computation is running.
  window->Progress.ProcessMessages = [] { QApplication::processEvents(); };
  // Gives the new window a chance to be drawn before the computation takes the thread.
  QApplication::processEvents();
  // the window goes with the last copy of the pointer
  return std::shared_ptr<TAnalysisProgress>(window, &window->Progress);
}

}  // namespace

// Keeps a reference to run, which must outlive the window. The controls are filled first and
// connected afterwards, so neither the initial values nor the adding of tabs calls the handlers.
TLinForm::TLinForm(TRunData& run, QWidget* owner) : QWidget(owner, Qt::Window), fRun(run) {
  integration::Services().OpenAnalysisProgress = OpenLinProgressWindow;
  setObjectName("LinForm");
  setWindowTitle(LinRes(1590));
  // The integration method is replaced for as long as the window lives; the destructor puts
  // MethOld back.
  MethOld = run.State.IntegrationMethod;
  run.State.IntegrationMethod = 5;
  auto* outer = new QVBoxLayout(this);
  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");
  outer->addWidget(PageControl);
  auto* panel4 = new QWidget(this);
  panel4->setObjectName("Panel4");
  auto* bottom = new QHBoxLayout(panel4);
  btnClose = new QPushButton("Close", panel4);
  btnClose->setObjectName("btnClose");
  btnInterrupt = new QPushButton("Interrupt", panel4);
  btnInterrupt->setObjectName("btnInterrupt");
  bottom->addWidget(btnClose);
  bottom->addWidget(btnInterrupt);
  outer->addWidget(panel4);
  // This form stays hidden. Its data panel is what gets shown, and PageControlChange moves it
  // between the equilibrium and the root locus page.
  ParLimitsFrm = new TParLimitsFrm(this);
  ParLimitsFrm->hide();

  // the equilibrium page
  tsSteadyCalc = new QWidget;
  tsSteadyCalc->setObjectName("tsSteadyCalc");
  auto* steady = new QVBoxLayout(tsSteadyCalc);
  PanelForEquilibParam = new QWidget(tsSteadyCalc);
  PanelForEquilibParam->setObjectName("PanelForEquilibParam");
  auto* equilibParam = new QVBoxLayout(PanelForEquilibParam);
  equilibParam->setContentsMargins(0, 0, 0, 0);
  equilibParam->addWidget(ParLimitsFrm->PanelForData);
  ParLimitsFrm->lvVars->setVisible(true);
  steady->addWidget(PanelForEquilibParam);
  gbSteadyProcess = new QGroupBox(tsSteadyCalc);
  gbSteadyProcess->setObjectName("gbSteadyProcess");
  auto* process = new QVBoxLayout(gbSteadyProcess);
  lbProcess = new QLabel(gbSteadyProcess);
  lbProcess->setObjectName("lbProcess");
  lbError = new QLabel(gbSteadyProcess);
  lbError->setObjectName("lbError");
  lbError->setToolTip("Accuracy of the equilibrium coordinates");
  ProgressBar = new QProgressBar(gbSteadyProcess);
  ProgressBar->setObjectName("ProgressBar");
  lbParamValue = new QLabel("Parameter", gbSteadyProcess);
  lbParamValue->setObjectName("lbParamValue");
  edParamValue = new QLineEdit(gbSteadyProcess);
  edParamValue->setObjectName("edParamValue");
  edParamValue->setReadOnly(true);
  for (QWidget* w : std::initializer_list<QWidget*>{lbProcess, lbError, ProgressBar, lbParamValue, edParamValue})
    process->addWidget(w);
  ProgressBar->hide();
  lbParamValue->hide();
  edParamValue->hide();
  steady->addWidget(gbSteadyProcess);
  btnSteadyStart = new QPushButton("Compute", tsSteadyCalc);
  btnSteadyStart->setObjectName("btnSteadyStart");
  steady->addWidget(btnSteadyStart);
  steady->addStretch();
  PageControl->addTab(tsSteadyCalc, "Equilibrium");

  // the frequencies page
  tsFrequencies = new QWidget;
  tsFrequencies->setObjectName("tsFrequencies");
  auto* freq = new QVBoxLayout(tsFrequencies);
  FrequencyFrm = new TFrequencyFrm(this);
  FrequencyFrm->hide();
  FrequencyFrm->OwnerForm = this;
  // The run is set before any calculation, so a click on the frequency options already has
  // something to compute with.
  FrequencyFrm->Run = &run;
  freq->addWidget(FrequencyFrm->PanelForData);
  PageControl->addTab(tsFrequencies, "Frequencies");

  // the root locus page, for models with identifiers
  tsRootLocus = new QWidget;
  tsRootLocus->setObjectName("tsRootLocus");
  new QVBoxLayout(tsRootLocus);
  if (ModelHasIdentifiers(run)) {
    RootForm = new TRootForm(this);
    RootForm->hide();
    RootForm->OwnerForm = this;
    RootForm->ParLimitsFrm = ParLimitsFrm;
    RootForm->Run = &run;
    tsRootLocus->layout()->addWidget(RootForm->PanelForControls);
    PageControl->addTab(tsRootLocus, "Root locus");
  } else {
    // Without identifiers RootForm stays null, which is why other methods test it, and the group
    // showing the progress of a calculation is hidden too.
    gbSteadyProcess->hide();
  }

  // the settings page
  tsOptions = new QWidget;
  tsOptions->setObjectName("tsOptions");
  auto* options = new QVBoxLayout(tsOptions);
  auto* group = new QGroupBox;
  group->setObjectName("GroupBox1");
  auto* form = new QFormLayout(group);
  const TIntegrationSettings& s = run.Settings.Integration;
  edRelaxation = new QLineEdit(QString::number(s.CRelaxationLinear), group);
  edRelaxation->setObjectName("edRelaxation");
  seNMaxIteration = new QSpinBox(group);
  seNMaxIteration->setObjectName("seNMaxIteration");
  seNMaxIteration->setRange(5, 1000);
  // The box shows the stored count held to its range of 5 to 1000; the setting itself is not
  // changed by this.
  seNMaxIteration->setValue(std::clamp(s.NIterMaxLinear, 5, 1000));
  ceError = new QLineEdit(QString::number(s.EpsLinear), group);
  ceError->setObjectName("ceError");
  ceDXStep = new QLineEdit(QString::number(s.DxLinear), group);
  ceDXStep->setObjectName("ceDXStep");
  chkBreakBySingularJacobian = new QCheckBox("Stop when the Jacobian matrix is singular", group);
  chkBreakBySingularJacobian->setObjectName("chkBreakBySingularJacobian");
  chkBreakBySingularJacobian->setChecked(BreakBySingularJacobian);
  form->addRow("Relaxation", edRelaxation);
  form->addRow("Iterations", seNMaxIteration);
  form->addRow("Error", ceError);
  form->addRow("Coordinate increment", ceDXStep);
  form->addRow(chkBreakBySingularJacobian);
  PageControl1 = new QTabWidget(tsOptions);
  PageControl1->setObjectName("PageControl1");
  stParams = new QWidget;
  stParams->setObjectName("stParams");
  auto* params = new QVBoxLayout(stParams);
  params->addWidget(group);
  params->addStretch();
  PageControl1->addTab(stParams, "Equilibrium");
  options->addWidget(PageControl1);
  PageControl->addTab(tsOptions, "Settings");
  FillContactLists();

  // the settings go to the run's and the program's settings at once
  auto both = [&run](auto f) {
    f(run.Settings.Integration);
    f(IntegrationSettings);
  };
  connect(edRelaxation, &QLineEdit::textChanged, this, [both](const QString& t) {
    bool ok = false;
    const double v = t.toDouble(&ok);
    // Text that is not a number leaves the settings alone. This runs at each keystroke, and the
    // value is held to 0.01 to 1 in the settings while the text stays as typed: 5 is stored as 1.
    if (ok) both([v](TIntegrationSettings& x) { x.CRelaxationLinear = std::clamp(v, 0.01, 1.0); });
  });
  connect(seNMaxIteration, &QSpinBox::valueChanged, this,
          [both](int v) { both([v](TIntegrationSettings& x) { x.NIterMaxLinear = std::max(v, 1); }); });
  connect(ceError, &QLineEdit::textChanged, this, [both](const QString& t) {
    bool ok = false;
    const double v = t.toDouble(&ok);
    // The bound keeps the tolerance above zero; zero or a negative entry is stored as 1e-20.
    if (ok) both([v](TIntegrationSettings& x) { x.EpsLinear = std::max(v, 1e-20); });
  });
  connect(ceDXStep, &QLineEdit::textChanged, this, [both](const QString& t) {
    bool ok = false;
    const double v = t.toDouble(&ok);
    // An increment of practically zero becomes 1e-20, so it can never be exactly zero. The sign of
    // other values is kept: -0.001 stays -0.001.
    if (ok) both([v](TIntegrationSettings& x) { x.DxLinear = std::fabs(v) < 1e-20 ? 1e-20 : v; });
  });
  connect(chkBreakBySingularJacobian, &QCheckBox::toggled, this, [](bool on) { BreakBySingularJacobian = on; });
  connect(btnSteadyStart, &QPushButton::clicked, this, [this] { btnSteadyStartClick(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { close(); });
  // The button just raises the flag; a computation ends when its loop next looks at it.
  connect(btnInterrupt, &QPushButton::clicked, this, [] { LinearAnalysisInterrupted = true; });
  connect(PageControl, &QTabWidget::currentChanged, this, [this](int i) { PageControlChange(i); });
  // Brings the buttons and the tab bar into their idle state: Close enabled, Interrupt disabled.
  SetCalculationProcess(false);
  resize(460, 560);
}

// Collects the contact forces of the model and builds two check lists over them, one for each
// flag. Row i of both lists belongs to CFrcList[i], and the other contact methods depend on that
// match. CFrcList holds plain pointers into the model. A model without contact forces gets no
// page.
void TLinForm::FillContactLists() {
  CFrcList.clear();
  TQWMBSObject* model = fRun.Main.SimModel;
  if (model) {
    const int32_t n = model->ElementCount(etCFrc, true, true);
    for (int32_t i = 0; i < n; ++i)
      if (auto* c = dynamic_cast<TContFrc*>(model->GetElement(i, etCFrc, true))) {
        std::string name;
        model->GetElementFullName(c, true, name);
        CFrcList.emplace_back(name, c);
      }
  }
  if (CFrcList.empty()) return;
  tsContacts = new QWidget;
  tsContacts->setObjectName("tsContacts");
  auto* layout = new QVBoxLayout(tsContacts);
  ContactPages = new QTabWidget(tsContacts);
  ContactPages->setObjectName("ContactPages");
  layout->addWidget(ContactPages);
  std::vector<std::pair<std::string, int32_t>> names;
  for (size_t i = 0; i < CFrcList.size(); ++i) names.emplace_back(CFrcList[i].first, static_cast<int32_t>(i + 1));
  // Builds one list page. The member pointer flag says which TContFrc field the check marks show,
  // and onCheck names the method that copies them back.
  auto makeList = [&](std::unique_ptr<TListForm>& list, QWidget*& page, const char* pageName, const QString& caption,
                      bool TContFrc::*flag, void (TLinForm::*onCheck)()) {
    list = std::make_unique<TListForm>(this);
    list->mode = _lmNone;
    list->SetList(names);
    page = new QWidget;
    page->setObjectName(pageName);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(list->CheckListBox1);
    {
      // The check marks are set from the model here, so the change signals of the list are held
      // back.
      const QSignalBlocker block(list->CheckListBox1);
      for (size_t i = 0; i < CFrcList.size(); ++i)
        list->CheckListBox1->item(static_cast<int>(i))->setCheckState(CFrcList[i].second->*flag ? Qt::Checked : Qt::Unchecked);
    }
    list->fOnCheck = [this, onCheck](QListWidget*) { (this->*onCheck)(); };
    QAction* save = list->PopupMenu->addAction(LinRes(6100));
    save->setObjectName("miSaveCheckedContacts");
    connect(save, &QAction::triggered, this, [this] { SaveCheckedContactsClick(); });
    QAction* read = list->PopupMenu->addAction(LinRes(6101));
    read->setObjectName("miReadCheckedContacts");
    connect(read, &QAction::triggered, this, [this] { ReadCheckedContactsClick(); });
    ContactPages->addTab(page, caption);
  };
  makeList(CFrcListFormOn, tsCFrcOnOff, "tsCFrcOnOff", "Switched on", &TContFrc::SteadyChecked,
           &TLinForm::ContactOnListClickCheck);
  makeList(CFrcListFormStick, tsSticking, "tsSticking", "Sticking", &TContFrc::SteadySticking,
           &TLinForm::ContactStickListClickCheck);
  PageControl1->addTab(tsContacts, "Contact forces");
}

namespace {
// Copies the marks of a whole list into the chosen flag of the contacts, not just the row that was
// clicked. A null list changes nothing, and the loop ends at the shorter of the two.
void CopyChecks(const TListForm* list, std::vector<std::pair<std::string, TContFrc*>>& contacts,
                bool TContFrc::*flag) {
  if (!list) return;
  for (size_t i = 0; i < contacts.size() && static_cast<int>(i) < list->CheckListBox1->count(); ++i)
    contacts[i].second->*flag = list->CheckListBox1->item(static_cast<int>(i))->checkState() == Qt::Checked;
}
}  // namespace

void TLinForm::ContactOnListClickCheck() { CopyChecks(CFrcListFormOn.get(), CFrcList, &TContFrc::SteadyChecked); }
void TLinForm::ContactStickListClickCheck() {
  CopyChecks(CFrcListFormStick.get(), CFrcList, &TContFrc::SteadySticking);
}

void TLinForm::SaveCheckedContactsClick() {
  ContactOnListClickCheck();
  std::vector<int32_t> marks;
  // Each contact becomes one number: 1 for switched on, 2 for sticking, 3 for both, 0 for neither.
  // ReadCheckedContactsClick takes them apart again.
  for (const auto& [name, c] : CFrcList) marks.push_back((c->SteadyChecked ? 1 : 0) + 2 * (c->SteadySticking ? 1 : 0));
  SaveCheckedForcesFile(marks, "*.chc");
}

// The file is read and its length checked before the first flag is touched, so a rejected file
// leaves the contacts as they were.
void TLinForm::ReadCheckedContactsClick() {
  std::string folder = JoinFolderFile(ObjectsFolder, CurrentObjectName), name = CurrentObjectName;
  if (!ChooseOpenFile(folder, name, "*.chc")) return;
  const std::string path = JoinFolderFile(folder, name);
  std::vector<int32_t> marks;
  if (ReadCheckedForcesFile(path, marks) != 1) {
    AppMessageDlg(FormatOneString(GetResText(462), path), mtError, mbOK);
    return;
  }
  // Marks carry no names and are matched by position alone, so their number has to equal the
  // number of contacts.
  if (marks.size() != CFrcList.size()) {
    AppMessageDlg(FormatOneString(GetResText(6102), path), mtError, mbOK);
    return;
  }
  for (size_t i = 0; i < marks.size(); ++i) {
    TContFrc* c = CFrcList[i].second;
    // A mark outside 1 to 3 clears both flags.
    c->SteadyChecked = marks[i] == 1 || marks[i] == 3;
    c->SteadySticking = marks[i] == 2 || marks[i] == 3;
  }
  for (auto [list, flag] : {std::pair{CFrcListFormOn.get(), &TContFrc::SteadyChecked},
                            std::pair{CFrcListFormStick.get(), &TContFrc::SteadySticking}}) {
    // The flags are already set; with signals blocked, updating the marks does not copy
    // half-updated lists back into the contacts.
    const QSignalBlocker block(list->CheckListBox1);
    for (size_t i = 0; i < CFrcList.size(); ++i)
      list->CheckListBox1->item(static_cast<int>(i))->setCheckState(CFrcList[i].second->*flag ? Qt::Checked : Qt::Unchecked);
  }
}

// Undoes what the constructor set up: the progress service, the integration method and the
// matrices of the analysis. Running animations are told to stop, and the owner's callback comes
// last.
TLinForm::~TLinForm() {
  qApp->removeEventFilter(this);
  integration::Services().OpenAnalysisProgress = nullptr;
  if (FrequencyFrm) FrequencyFrm->Stop();
  if (RootForm) RootForm->AnimationPhase = false;
  fRun.State.IntegrationMethod = MethOld;
  FreeLinearMatrices(fRun);
  if (fonDestroyEx) fonDestroyEx(this);
}

// While a calculation or the mode animation runs, its function is still on the stack below this
// event, so the close is refused and noted. btnSteadyStartClick, or StartButtonClick of the
// frequency form, calls close again when it has finished.
void TLinForm::closeEvent(QCloseEvent* event) {
  if (fCalculationProcess || (FrequencyFrm && FrequencyFrm->AnimPhase)) {
    NeedClose = true;
    if (FrequencyFrm) FrequencyFrm->NeedClose = true;
    SweepParameterValue = 0.0;
    event->ignore();
    return;
  }
  SweepParameterValue = 0.0;
  QWidget::closeEvent(event);
}

// Switches the window between idle and calculating. The tab bar is disabled so that no page change
// starts another computation in the middle, and a key press left from before is forgotten.
void TLinForm::SetCalculationProcess(bool on) {
  fCalculationProcess = on;
  btnClose->setEnabled(!on);
  btnInterrupt->setEnabled(on);
  PageControl->tabBar()->setEnabled(!on);
  // while a calculation runs a key press is taken as a request to stop
  fKeyPressed = false;
  if (on) qApp->installEventFilter(this);
  else qApp->removeEventFilter(this);
}

// Installed on the application, so it sees the keys of every window. During a calculation presses
// and releases are both swallowed, so a key meant as a stop request does not also act on a
// control.
bool TLinForm::eventFilter(QObject* watched, QEvent* event) {
  if (fCalculationProcess && event->type() == QEvent::KeyPress) {
    fKeyPressed = true;
    return true;
  }
  if (fCalculationProcess && event->type() == QEvent::KeyRelease) return true;
  return QWidget::eventFilter(watched, event);
}

// Tells whether a key was pressed since the last call. Events are processed first so that waiting
// presses reach the filter, and the flag is cleared on reading, so a press is reported once. Key
// messages seen by the optional service count as well.
bool TLinForm::TakeKeyPress() {
  QApplication::processEvents();
  auto& s = integration::Services();
  bool key = std::exchange(fKeyPressed, false);
  if (s.KeyMessagePending && s.KeyMessagePending()) {
    key = true;
    if (s.FlushKeyMessages) s.FlushKeyMessages();
  }
  return key;
}

void TLinForm::PageControlChange(int index) {
  QWidget* page = PageControl->widget(index);
  if (FrequencyFrm && FrequencyFrm->AnimPhase) FrequencyFrm->Stop();
  if (page == tsFrequencies) {
    // The frequencies are computed anew each time the page is opened. On a failure the page shown
    // before comes back with signals blocked, so this handler is not entered a second time.
    if (!FrequencyFrm->DoCalculation(fRun)) {
      AppMessageDlg(GetResText(121), mtError, mbOK);
      const QSignalBlocker block(PageControl);
      PageControl->setCurrentIndex(fLastPage);
      return;
    }
  } else if (page == tsRootLocus && RootForm) {
    // Adding the panel to this layout takes it out of the other page, so both pages work on the
    // same limits and the same identifier. It is moved before Init.
    RootForm->PanelForParam->layout()->addWidget(ParLimitsFrm->PanelForData);
    RootForm->Init(fRun);
  } else if (page == tsSteadyCalc) {
    PanelForEquilibParam->layout()->addWidget(ParLimitsFrm->PanelForData);
  }
  // Reached when the change has succeeded, so fLastPage is a page that can be returned to.
  fLastPage = index;
  if (fonPageControlChange) fonPageControlChange(page);
}

// The button is disabled because the sweep processes events and a second click would start another
// one inside it. Event 0 follows each calculation; event 1 is added when an identifier is chosen,
// Store is checked and there was more than one point.
void TLinForm::btnSteadyStartClick() {
  btnSteadyStart->setEnabled(false);
  SetCalculationProcess(true);
  lbError->clear();
  RunEquilibrium();
  SetCalculationProcess(false);
  btnSteadyStart->setEnabled(true);
  if (fOnComputeEvent) {
    fOnComputeEvent(0);
    if (ParLimitsFrm->fCIdentifier && ParLimitsFrm->chkStore->isChecked() && SweepPoints > 1) fOnComputeEvent(1);
  }
  // Repeats a close refused during the calculation. SetCalculationProcess(false) has to come
  // before it, or closeEvent would refuse again.
  if (NeedClose) close();
}

void TLinForm::RestoreSavedState() { RestoreTreeState(fRun, 1, fSavedState); }

// Computes the equilibrium once, or once for each point of a sweep. A sweep ends early on a
// requested close, a failed point, a confirmed key press or the Interrupt flag; the points
// recorded until then remain. AnalysisMode is set back to 0 on both ways out.
void TLinForm::RunEquilibrium() {
  ParLimitsFrm->GetProcessDataExit();
  TIdentifier* id = ParLimitsFrm->fCIdentifier;
  // the run-time model evaluates as for a linear analysis
  fRun.Laws.AnalysisMode = 3;
  int32_t points = ParLimitsFrm->fnPoints;
  // A sweep needs an identifier to vary. Without one, or with fewer than one point, a single
  // computation is made and the form shows 1.
  if (points < 1 || !id) {
    points = 1;
    ParLimitsFrm->SetNPoints(1);
  }
  SweepPoints = points;
  const double saved = id ? id->GetValue() : 0.0;
  const bool sweep = points > 1;
  ProgressBar->setVisible(sweep);
  edParamValue->setVisible(sweep);
  lbParamValue->setVisible(sweep);
  lbProcess->setText(LinRes(93));
  // Taken before the identifier or the coordinates change; RestoreSavedState returns to this
  // state.
  fSavedState = SaveTreeState(fRun, 1);
  auto label = [this](const std::string& c) { lbError->setText(QString::fromStdString(c)); };
  if (!sweep) {
    // A single computation uses the left limit as the identifier's value. Unlike a sweep, it puts
    // back neither that value nor the state.
    if (id) ParLimitsFrm->EquateSelectedIdent(fRun, ParLimitsFrm->fLeftLimit);
    if (ComputeLinearModel(fRun, 1, true, false, false, false, label, true, true, nullptr)) {
      AppMessageDlg(GetResText(94), mtInformation, mbOK);
      lbProcess->setText(LinRes(95));
    }
    fRun.Laws.AnalysisMode = 0;
    return;
  }
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  fKeyPressed = false;
  for (int32_t i = 1; i <= points; ++i) {
    // a close asked for ends the sweep here
    if (NeedClose) break;
    const double p = SweepParameter(ParLimitsFrm->fLeftLimit, ParLimitsFrm->fRightLimit, points, i);
    // The identifier must have its new value before the model is computed, as each point is
    // computed for the value just set.
    ParLimitsFrm->EquateSelectedIdent(fRun, p);
    edParamValue->setText(" p=" + QString::number(p, 'g', 10));
    SweepParameterValue = p;
    // A failed point may leave the coordinates in between, so the state from before the sweep is
    // restored. The break comes before RecordSweepPoint, so this point is not recorded.
    if (!ComputeLinearModel(fRun, 1, false, false, false, false, label, false, true, nullptr)) {
      RestoreSavedState();
      break;
    }
    // the point over the swept value
    RecordSweepPoint(fRun, p);
    if (fOnComputeEvent) fOnComputeEvent(2);
    // a key pressed meanwhile asks whether to stop
    if (TakeKeyPress()) {
      // The filter would swallow the keys meant for the question, so it is taken off while the
      // message is open.
      qApp->removeEventFilter(this);
      const bool stop = AppMessageDlg(GetResText(5104), mtConfirmation, mbOK | mbNo) == mrOk;
      qApp->installEventFilter(this);
      if (stop) break;
    }
    QApplication::processEvents();
    // Point 3 of 8 gives 37.5, shown as 38.
    ProgressBar->setValue(static_cast<int>(std::lround(i * 100.0 / points)));
    // Tested after the point has been recorded, so an interrupt does not lose the point just
    // computed.
    if (LinearAnalysisInterrupted) break;
  }
  if (fOnComputeEvent) fOnComputeEvent(3);
  // the end-of-sweep notice; its OK gives the window back
  if (!EndForm) EndForm = new TEndForm(this);
  EndForm->SetMessage(GetResText(5103));
  EndForm->fONCloseEx = [this](TEndForm*) {
    if (fOnComputeEvent) fOnComputeEvent(4);
    PageControl->setEnabled(true);
    fRun.Main.SimulationStarts(fRun, false);
  };
  // show does not wait, so the rest of this method runs with the notice open. The pages stay
  // disabled until its OK calls the callback above.
  PageControl->setEnabled(false);
  EndForm->show();
  // without "Store" the model is back where the sweep started
  if (!ParLimitsFrm->chkStore->isChecked()) {
    RestoreSavedState();
    // The state and the identifier go back together, as the saved coordinates belong to the old
    // value. A sweep always has an identifier, so saved holds its real value.
    ParLimitsFrm->EquateSelectedIdent(fRun, saved);
  }
  lbProcess->setText(LinRes(95));
  ProgressBar->setValue(0);
  ProgressBar->hide();
  edParamValue->hide();
  lbParamValue->hide();
  fRun.Laws.AnalysisMode = 0;
  if (integration::Services().DrawAllAWindows) integration::Services().DrawAllAWindows();
}

}  // namespace qw

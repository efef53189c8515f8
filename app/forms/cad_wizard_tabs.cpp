/*
 * Supplies the forms behind several tabs of the CAD wizard and swaps them between input and
 * simulation mode. The maker functions return closures that build a form when the wizard calls
 * them, so each form picks up the mode and model of that moment. Edits on the integration form go
 * into the shared IntegrationSettings and SolverSettings and are then copied into OwnRunData(),
 * which the open run goes on with. Adding and removing the simulation tabs changes several
 * parallel tables of the wizard that must keep the same indexes. After a change of run state,
 * CadTabsRunStateChanged brings the live forms up to date.
 */
#include "app/forms/cad_wizard_tabs.h"

#include <cmath>
#include <functional>
#include <string>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/forms/cad_wizard_form.h"
#include "app/forms/elem_plot_form.h"
#include "app/forms/input_coordinates_form.h"
#include "input/forms/data_list_form.h"
#include "app/forms/main_form.h"
#include "app/forms/object_coordinates_form.h"
#include "cad/cad_object.h"
#include "cad/cad_records.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "integration/run_values.h"
#include "modeltext/error_code_messages.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"

namespace qw {

namespace {

// These are tab kinds, not positions: TabIndexOfKind turns a kind into the present index, which is
// negative when the wizard has no such tab.
constexpr int32_t kTabIntegration = 16;
constexpr int32_t kTabCoordinates = 17;
constexpr double kDefaultEndTime = 10.0;
constexpr double kDefaultOutputStep = 0.02;

// The precision counts significant digits. With 15, a stored 0.1 shows as 0.1, where 17 digits
// would show 0.10000000000000001.
QString SettingText(double v, int precision) { return QString::number(v, 'g', precision); }

// the live form of the tab of a kind, when it is of class T
template <class T>
T* TabForm(TCadWizardForm& w, int32_t kind) {
  const int32_t tab = w.TabIndexOfKind(kind);
  if (tab < 0 || tab >= static_cast<int32_t>(w.DataFormSet.size())) return nullptr;
  // The slot is null while the tab's form is not built, and dynamic_cast passes that null on.
  // Callers therefore test one result for no tab, no form and a form of another class.
  return dynamic_cast<T*>(w.DataFormSet[static_cast<size_t>(tab)]);
}

}  // namespace

// ---- the assembly tree ----

TAssemblyForm::TAssemblyForm(TWizardForm* Wizard) : TDataForm(Wizard) {
  setObjectName("AssemblyForm");
  auto* layout = new QVBoxLayout(PanelData);
  layout->setContentsMargins(0, 0, 0, 0);
  tvAssembly = new QTreeWidget(PanelData);
  tvAssembly->setObjectName("tvAssembly");
  tvAssembly->setHeaderHidden(true);
  tvAssembly->setIndentation(19);
  tvAssembly->setEditTriggers(QAbstractItemView::NoEditTriggers);
  layout->addWidget(tvAssembly);
}

// Rebuilds the whole tree from the model; a null model or one without an assembly leaves it empty.
// The recursive helper is a std::function because a lambda cannot call itself by name, and it
// captures itself by reference, which holds since it is used only inside this call.
void TAssemblyForm::SetAssemblyTree(TQWCADObject* Model) {
  ACadObject = Model;
  tvAssembly->setUpdatesEnabled(false);
  tvAssembly->clear();
  if (Model && Model->Assembly) {
    // sub-assemblies first, each with its own children, then the parts
    std::function<void(QTreeWidgetItem*, const TAssembly&)> fill = [&fill](QTreeWidgetItem* node, const TAssembly& a) {
      for (int32_t i = 0; i < a.SubAssemblyList.Count(); ++i) {
        const TAssembly* sub = a.SubAssemblyList[i];
        // Null entries in either list are skipped, so tree rows need not match list indexes.
        if (!sub) continue;
        auto* child = new QTreeWidgetItem(node, QStringList(QString::fromStdString(sub->Name)));
        fill(child, *sub);
      }
      for (TPart* part : a.PartList)
        if (part) new QTreeWidgetItem(node, QStringList(QString::fromStdString(part->GetName())));
    };
    auto* root = new QTreeWidgetItem(tvAssembly, QStringList(QString::fromStdString(Model->Assembly->Name)));
    fill(root, *Model->Assembly);
    if (root->childCount() > 0) root->setExpanded(true);
  }
  tvAssembly->setUpdatesEnabled(true);
}

// ---- the integration settings ----

namespace {
constexpr int32_t kToleranceHint = 5800;
// captions of the method field and its settings
constexpr int32_t kMsgMethod = 2300, kMsgFixedStep = 2306, kMsgMinStep = 2307, kMsgMaxStep = 2308,
                  kMsgMaxOrder = 2309, kMsgStepNotPositive = 2310;
// the methods offered, in the order of the list, with their captions
struct TMethodChoice {
  // Kept as the item data of the list entry, so the choice is read back by code and the table can
  // be reordered without changing what a selection means.
  int32_t Code;
  int32_t Caption;
};
constexpr TMethodChoice kMethodChoices[] = {
    {imBDF, 2301}, {imABM, 2302}, {imRungeKutta, 2303}, {imPark, 2304}, {imGear, 2305},
};
// the highest orders the multistep methods take
constexpr int32_t kBdfOrderLimit = 5, kAbmOrderLimit = 11;

QLabel* MethodLabel(int32_t Msg, const char* Name, QWidget* Parent) {
  auto* l = new QLabel(QString::fromStdString(GetResText(Msg)), Parent);
  l->setObjectName(Name);
  return l;
}

QLineEdit* MethodEdit(const char* Name, QWidget* Parent) {
  auto* e = new QLineEdit(Parent);
  e->setObjectName(Name);
  return e;
}
}  // namespace

// Builds the controls, fills them from the present settings and connects the signals last. That
// order matters: the setValue calls made while filling would otherwise commit half-filled fields
// as the run's settings.
TCadIntegrationForm::TCadIntegrationForm(TWizardForm* Wizard) : TDataForm(Wizard) {
  setObjectName("CadIntegrationForm");
  auto* grid = new QGridLayout(PanelData);
  lbSimulationTime = new QLabel("End time", PanelData);
  lbSimulationTime->setObjectName("lbSimulationTime");
  lbAnimStep = new QLabel("Output interval", PanelData);
  lbAnimStep->setObjectName("lbAnimStep");
  lbErrTolerance = new QLabel("Error tolerance", PanelData);
  lbErrTolerance->setObjectName("lbErrTolerance");
  seSimulationTime = new QDoubleSpinBox(PanelData);
  seSimulationTime->setObjectName("seSimulationTime");
  seSimulationTime->setDecimals(3);
  // Zero stays within the range so that it can reach seSimulationTimeExit, which reports it and
  // puts the default in its place.
  seSimulationTime->setRange(0.0, 1e100);
  seSimulationTime->setValue(kDefaultEndTime);
  // Without this each keystroke would commit. Typing 0.5 would pass through 0, which the commit
  // replaces by 10 with an error message before the rest could be typed.
  seSimulationTime->setKeyboardTracking(false);
  edAnimStep = new QLineEdit("0.02", PanelData);
  edAnimStep->setObjectName("edAnimStep");
  edErrTolerance = new QLineEdit("0.001", PanelData);
  edErrTolerance->setObjectName("edErrTolerance");
  // what the tolerance controls: the error of each step, under the largest step
  lbErrTolerance->setToolTip(QString::fromStdString(GetResText(kToleranceHint)));
  edErrTolerance->setToolTip(lbErrTolerance->toolTip());
  grid->addWidget(lbSimulationTime, 0, 0);
  grid->addWidget(seSimulationTime, 0, 1);
  grid->addWidget(lbAnimStep, 1, 0);
  grid->addWidget(edAnimStep, 1, 1);
  grid->addWidget(lbErrTolerance, 2, 0);
  grid->addWidget(edErrTolerance, 2, 1);
  // the method and the settings of the chosen one
  lbMethod = MethodLabel(kMsgMethod, "lbMethod", PanelData);
  cbMethod = new QComboBox(PanelData);
  cbMethod->setObjectName("cbMethod");
  for (const TMethodChoice& m : kMethodChoices)
    cbMethod->addItem(QString::fromStdString(GetResText(m.Caption)), m.Code);
  lbFixedStep = MethodLabel(kMsgFixedStep, "lbFixedStep", PanelData);
  edFixedStep = MethodEdit("edFixedStep", PanelData);
  lbMinStep = MethodLabel(kMsgMinStep, "lbMinStep", PanelData);
  edMinStep = MethodEdit("edMinStep", PanelData);
  lbMaxStep = MethodLabel(kMsgMaxStep, "lbMaxStep", PanelData);
  edMaxStep = MethodEdit("edMaxStep", PanelData);
  lbMaxOrder = MethodLabel(kMsgMaxOrder, "lbMaxOrder", PanelData);
  seMaxOrder = new QSpinBox(PanelData);
  seMaxOrder->setObjectName("seMaxOrder");
  seMaxOrder->setKeyboardTracking(false);
  grid->addWidget(lbMethod, 3, 0);
  grid->addWidget(cbMethod, 3, 1);
  grid->addWidget(lbFixedStep, 4, 0);
  grid->addWidget(edFixedStep, 4, 1);
  grid->addWidget(lbMinStep, 5, 0);
  grid->addWidget(edMinStep, 5, 1);
  grid->addWidget(lbMaxStep, 6, 0);
  grid->addWidget(edMaxStep, 6, 1);
  grid->addWidget(lbMaxOrder, 7, 0);
  grid->addWidget(seMaxOrder, 7, 1);
  grid->setRowStretch(8, 1);
  // the method the run has now
  ShowMethodSettings();
  // the settings the run has now
  if (IntegrationSettings.EndTime > 0) seSimulationTime->setValue(IntegrationSettings.EndTime);
  // A setting that is zero or below counts as not set, and the default text given at construction
  // stays.
  if (IntegrationSettings.OutputStep > 0) edAnimStep->setText(SettingText(IntegrationSettings.OutputStep, 15));
  if (IntegrationSettings.Error > 0) edErrTolerance->setText(SettingText(IntegrationSettings.Error, 15));
  // leaving an input or Enter in it commits all three; the spin buttons commit at once
  for (QWidget* w : {static_cast<QWidget*>(seSimulationTime), static_cast<QWidget*>(edAnimStep),
                     static_cast<QWidget*>(edErrTolerance)})
    w->installEventFilter(this);
  connect(seSimulationTime, &QDoubleSpinBox::editingFinished, this, [this] { seSimulationTimeExit(); });
  connect(seSimulationTime, &QDoubleSpinBox::valueChanged, this, [this](double) { seSimulationTimeExit(); });
  connect(edAnimStep, &QLineEdit::editingFinished, this, [this] { seSimulationTimeExit(); });
  connect(edErrTolerance, &QLineEdit::editingFinished, this, [this] { seSimulationTimeExit(); });
  // The activated signal comes only from a choice by the user, so the setCurrentIndex in
  // ShowMethodSettings does not lead back into cbMethodChange.
  connect(cbMethod, &QComboBox::activated, this, [this](int) { cbMethodChange(); });
  for (QLineEdit* e : {edFixedStep, edMinStep, edMaxStep}) {
    e->installEventFilter(this);
    connect(e, &QLineEdit::editingFinished, this, [this] { edMethodSettingsExit(); });
  }
  // Each change of the order commits at once. ShowMethodSettings has to block this signal while it
  // loads another method's order.
  connect(seMaxOrder, &QSpinBox::valueChanged, this, [this](int) { edMethodSettingsExit(); });
}

// Enter commits the group of settings the field belongs to: the step fields go to
// edMethodSettingsExit, other watched inputs to seSimulationTimeExit. For the line edits the key
// ends here, so it does not also raise editingFinished and commit a second time.
bool TCadIntegrationForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(Event);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      if (Watched == edFixedStep || Watched == edMinStep || Watched == edMaxStep) {
        edMethodSettingsExit();
        return true;
      }
      seSimulationTimeExit();
      // The spin box must still get the key: with keyboard tracking off it takes over typed text
      // only on Enter or loss of focus, and its own valueChanged then commits the new number.
      return Watched == seSimulationTime ? false : true;
    }
  }
  return TDataForm::eventFilter(Watched, Event);
}

// Sets what may be edited from the run state, so it has to be called again after each change of
// that state, as CadTabsRunStateChanged does. A running run locks the whole panel, a paused one
// only the method list; with a null wizard everything is enabled.
void TCadIntegrationForm::SetWizard(TCadWizardForm* Wizard) {
  fWizardForm = Wizard;
  const bool running = Wizard && Wizard->fSimulationProcess && !Wizard->PauseMode;
  PanelData->setEnabled(!running);
  // a paused run goes on with the method whose history it holds
  const bool paused = Wizard && Wizard->RunMode && Wizard->PauseMode;
  cbMethod->setEnabled(!paused);
}

void TCadIntegrationForm::cbMethodChange() {
  const QVariant code = cbMethod->currentData();
  // With no entry chosen the data is invalid, and the run keeps its method.
  if (!code.isValid()) return;
  OwnRunData().State.IntegrationMethod = code.toInt();
  // Reads the method back from the run data, so it must come after the assignment above.
  ShowMethodSettings();
}

void TCadIntegrationForm::ShowMethodSettings() {
  const int32_t method = OwnRunData().State.IntegrationMethod;
  const TSolverSettings& s = SolverSettings;
  const bool rk = method == imRungeKutta, bdf = method == imBDF, abm = method == imABM;
  // Park and Gear share one pair of settings, parkminstep and parkmaxstep; a change made under one
  // shows under the other.
  const bool park = method == imPark || method == imGear;
  // (a method not offered here shows none chosen)
  cbMethod->setCurrentIndex(cbMethod->findData(method));
  // Setting the range or value below can emit valueChanged, which would run edMethodSettingsExit
  // in the middle of the refill and commit fields that do not yet belong to the new method.
  const QSignalBlocker block(seMaxOrder);
  edFixedStep->setText(SettingText(IntegrationSettings.FixedStep, 15));
  edMinStep->setText(SettingText(bdf ? s.bdfminstep : abm ? s.abmminstep : s.parkminstep, 15));
  edMaxStep->setText(SettingText(s.parkmaxstep, 15));
  // The range goes first because setValue clamps to it. Going from BDF to ABM with a stored order
  // of 8, the old limit of 5 would cut the 8 to 5.
  seMaxOrder->setRange(1, abm ? kAbmOrderLimit : kBdfOrderLimit);
  seMaxOrder->setValue(abm ? s.abmmaxorder : s.bdfmaxorder);
  // only the fields the chosen method reads
  for (QWidget* w : {static_cast<QWidget*>(lbFixedStep), static_cast<QWidget*>(edFixedStep)}) w->setEnabled(rk);
  for (QWidget* w : {static_cast<QWidget*>(lbMinStep), static_cast<QWidget*>(edMinStep)})
    w->setEnabled(bdf || abm || park);
  for (QWidget* w : {static_cast<QWidget*>(lbMaxStep), static_cast<QWidget*>(edMaxStep)}) w->setEnabled(park);
  for (QWidget* w : {static_cast<QWidget*>(lbMaxOrder), static_cast<QWidget*>(seMaxOrder)}) w->setEnabled(bdf || abm);
}

// Stores the fields under the method the run has now. The method decides which member a shared
// field is written to: edMinStep, for instance, goes to bdfminstep, abmminstep or parkminstep.
void TCadIntegrationForm::edMethodSettingsExit() {
  // The message boxes below take the focus from the field, which raises editingFinished again; the
  // flag keeps that nested call from committing and reporting a second time.
  if (fCommitting) return;
  fCommitting = true;
  const int32_t method = OwnRunData().State.IntegrationMethod;
  TSolverSettings& s = SolverSettings;
  // a step field read as a number above zero; otherwise reported, the old value back
  auto step = [](QLineEdit* e, double& value) {
    // A disabled field is not read by the chosen method, so its text is neither checked nor
    // stored.
    if (!e->isEnabled()) return;
    const std::string text = e->text().trimmed().toStdString();
    double v = 0.0;
    if (!TryStrToFloat(text, v)) {
      ShowErrorByCode(1, text, 1);
    } else if (!(v > 0.0) || !std::isfinite(v)) {
      // The test is written as !(v > 0.0) so that NaN is caught too, besides zero, negative
      // numbers and infinity.
      AppMessageDlg(FormatOneString(GetResText(kMsgStepNotPositive), text), mtError, mbOK);
    } else {
      value = v;
    }
    // Runs after success and failure alike: a good entry is shown in normal form, a rejected one
    // is replaced by the value still in force.
    e->setText(SettingText(value, 15));
  };
  // Needs no test of the method, since ShowMethodSettings enables this field for Runge-Kutta only.
  step(edFixedStep, IntegrationSettings.FixedStep);
  if (method == imBDF) step(edMinStep, s.bdfminstep);
  if (method == imABM) step(edMinStep, s.abmminstep);
  if (method == imPark || method == imGear) {
    step(edMinStep, s.parkminstep);
    step(edMaxStep, s.parkmaxstep);
  }
  if (method == imBDF) s.bdfmaxorder = seMaxOrder->value();
  if (method == imABM) s.abmmaxorder = seMaxOrder->value();
  // the open run goes on with them
  TRunSettings& run = OwnRunData().Settings;
  // The run data holds its own copy of the settings, so a change to the shared ones reaches the
  // open run only through this assignment and the next.
  run.Integration.FixedStep = IntegrationSettings.FixedStep;
  run.Solver = s;
  fCommitting = false;
}

// Checks and stores end time, output interval and tolerance together, whichever of them was left.
// An entry that is no number or is zero is replaced by a default, reported, and its field gets the
// focus back.
void TCadIntegrationForm::seSimulationTimeExit() {
  // The setValue calls and messages below can raise valueChanged or editingFinished and come back
  // here; the flag makes those nested calls return at once.
  if (fCommitting) return;
  fCommitting = true;
  TIntegrationSettings& s = IntegrationSettings;
  // 1. the end time
  const double old = s.EndTime;
  s.EndTime = seSimulationTime->value();
  if (s.EndTime == 0.0) {
    s.EndTime = kDefaultEndTime;
    seSimulationTime->setValue(s.EndTime);
    ShowErrorByCode(101, "", 1);
    seSimulationTime->setFocus();
  }
  // 2. a paused run goes on to no earlier than where it stands
  TCadWizardForm* w = fWizardForm;
  if (w && w->RunMode && w->PauseMode) {
    // Paused at 4 s, an entered end time of 3 becomes 4, so the run is never asked to end before
    // the time it has reached.
    if (s.EndTime < w->ht) {
      s.EndTime = w->ht;
      seSimulationTime->setValue(s.EndTime);
    }
    // The progress bar shows the share of the end time, so it is reset only when that moved by
    // more than 1 %. Paused at 5 s, going from 10 to 20 takes it from 50 to 25, while 10 to 10.05
    // leaves it alone. The division is sound because zero was replaced above.
    if ((s.EndTime > 1.01 * old || s.EndTime < 0.99 * old) && w->Main() && w->Main()->Gauge)
      w->Main()->Gauge->setValue(static_cast<int>(std::nearbyint(w->ht * 100 / s.EndTime)));
  }
  // 3. the output interval
  const std::string step = edAnimStep->text().trimmed().toStdString();
  double value = 0.0;
  if (!TryStrToFloat(step, value)) {
    s.OutputStep = kDefaultOutputStep;
    edAnimStep->setText(SettingText(s.OutputStep, 15));
    ShowErrorByCode(1, step, 1);
    edAnimStep->setFocus();
  } else if (value == 0.0) {
    s.OutputStep = kDefaultOutputStep;
    edAnimStep->setText(SettingText(s.OutputStep, 15));
    ShowErrorByCode(100, step, 1);
    edAnimStep->setFocus();
  } else {
    s.OutputStep = value;
  }
  // 4.-6. the error tolerance, at most 1e-5
  const std::string tol = edErrTolerance->text().trimmed().toStdString();
  // Either fallback passes through the ceiling below, so 0.001 ends as 1e-5 as well.
  const double fallback = OwnRunData().State.IntegrationMethod >= 2 ? 1e-5 : 0.001;
  if (!TryStrToFloat(tol, value)) {
    s.Error = fallback;
    ShowErrorByCode(1, tol, 1);
    edErrTolerance->setFocus();
  } else if (value == 0.0) {
    s.Error = fallback;
    ShowErrorByCode(102, tol, 1);
    edErrTolerance->setFocus();
  } else {
    s.Error = value;
  }
  // The limit sits slightly above 1e-5 so that an entry of 1e-5 itself is left as it is. An entry
  // of 0.001 becomes 1e-5, while 1e-6 stays.
  if (s.Error > 1.0001e-5) s.Error = 1e-5;
  edErrTolerance->setText(SettingText(s.Error, 6));
  // the open run goes on with them
  TIntegrationSettings& run = OwnRunData().Settings.Integration;
  run.EndTime = s.EndTime;
  run.OutputStep = s.OutputStep;
  run.Error = s.Error;
  fCommitting = false;
}

// ---- the coordinates host ----

TCadCoordForm::TCadCoordForm(TWizardForm* Wizard) : TDataForm(Wizard) {
  setObjectName("CadCoordForm");
  auto* layout = new QVBoxLayout(PanelData);
  layout->setContentsMargins(0, 0, 0, 0);
  // input mode assembles the model by its joint coordinates; simulation mode edits the run's state
  auto* cad = dynamic_cast<TCadWizardForm*>(Wizard);
  if (cad && cad->fObjectMode == omInput) {
    InpAutoCoordForm = new TInpAutoCoordForm(this);
    // The form's own window stays hidden; only its panel is shown, moved into this tab.
    InpAutoCoordForm->hide();
    layout->addWidget(InpAutoCoordForm->PanelParent);
    return;
  }
  CadAutoCoordForm = new TAutoCoordForm(this);
  CadAutoCoordForm->hide();
  // the window's controls live in this form's panel
  layout->addWidget(CadAutoCoordForm->PanelData);
  CadAutoCoordForm->OnRedraw = [Wizard] {
    if (Wizard) Wizard->RepaintAnimation();
  };
}

TCadCoordForm::~TCadCoordForm() = default;

void TCadCoordForm::SetQWObject(TQWCADObject* Model) {
  fQWObject = Model;
  if (InpAutoCoordForm) {
    // The input-mode form has none of the controls that a run locks, so the run state is not
    // applied to it.
    InpAutoCoordForm->FillCoordinates(Model);
    return;
  }
  CadAutoCoordForm->SetQWObject(Model);
  // Brings the lock in line with the present run, since the form may be opened while one is in
  // progress.
  if (auto* w = dynamic_cast<TCadWizardForm*>(fWizardForm)) SetSimulationProcess(w->fSimulationProcess);
}

void TCadCoordForm::RefreshCoordinates() {
  if (InpAutoCoordForm) InpAutoCoordForm->RefreshCoordinates();
  if (CadAutoCoordForm) CadAutoCoordForm->RefreshCoordinates();
}

// Locks the run-time form's edit buttons and grid. Unlike the integration panel, the lock follows
// Value alone and takes no account of PauseMode. In input mode only the flag is kept.
void TCadCoordForm::SetSimulationProcess(bool Value) {
  fSimulationProcess = Value;
  TAutoCoordForm* f = CadAutoCoordForm;
  if (!f) return;
  for (QWidget* c : {static_cast<QWidget*>(f->tbtnPlus), static_cast<QWidget*>(f->tbtnPoint),
                     static_cast<QWidget*>(f->tbtnMinus), static_cast<QWidget*>(f->tbtnCloseChains),
                     static_cast<QWidget*>(f->tbtnCoor0), static_cast<QWidget*>(f->tbtnVeloc0),
                     static_cast<QWidget*>(f->StringGrid1)})
    c->setEnabled(!Value);
}

// ---- the tabs ----

TFormClass AssemblyFormClass() {
  return [](TWizardForm* w) -> TDataForm* {
    auto* f = new TAssemblyForm(w);
    // The model is looked up when the tab's form is built, not when the maker is installed, so a
    // model changed in between is the one shown.
    if (auto* cad = dynamic_cast<TCadWizardForm*>(w)) f->SetAssemblyTree(cad->CadObject);
    return f;
  };
}

// Puts the CAD makers over the entries of the form table. It has to run after the table is filled,
// as in RemoveCadSimulationTabs, or the filling could replace them.
void InstallCadTabForms(TCadWizardForm& W) {
  const int32_t tab = W.TabIndexOfKind(15);
  if (tab >= 0 && tab < static_cast<int32_t>(W.FormReferenceList.size()))
    W.FormReferenceList[static_cast<size_t>(tab)] = AssemblyFormClass();
  // the coordinates tab: the form of the mode the wizard is in when it opens
  const int32_t coords = W.TabIndexOfKind(kTabCoordinates);
  if (coords >= 0 && coords < static_cast<int32_t>(W.FormReferenceList.size()))
    W.FormReferenceList[static_cast<size_t>(coords)] = CadCoordFormClass();
}

TFormClass CadIntegrationFormClass() {
  return [](TWizardForm* w) -> TDataForm* {
    auto* f = new TCadIntegrationForm(w);
    f->SetWizard(dynamic_cast<TCadWizardForm*>(w));
    return f;
  };
}

TFormClass CadCoordFormClass() {
  return [](TWizardForm* w) -> TDataForm* {
    auto* f = new TCadCoordForm(w);
    if (auto* cad = dynamic_cast<TCadWizardForm*>(w)) f->SetQWObject(cad->CadObject);
    return f;
  };
}

void AddCadSimulationTabs(TCadWizardForm& W) {
  // The new tab goes to the end of every table, the tree and the tab bar alike, so that one index
  // means the same tab in all of them. The test for an existing tab keeps a second call from
  // adding it twice.
  if (W.TabIndexOfKind(kTabIntegration) < 0) {
    const std::string caption = GetResText(1102);
    W.TabList.push_back(caption);
    W.FormReferenceList.push_back(CadIntegrationFormClass());
    W.ElementLists.push_back(TEditList());
    // The form slot starts empty, and TabForm gives null for this tab until a form is put there.
    W.DataFormSet.push_back(nullptr);
    W.ObjectViewStyle.resize(W.TabList.size(), false);
    auto* node = new QTreeWidgetItem;
    node->setText(0, QString::fromStdString(caption));
    node->setFlags(node->flags() & ~Qt::ItemIsEditable);
    if (QTreeWidgetItem* root = W.ObjectView->topLevelItem(0)) root->addChild(node);
    // A tab bar can emit currentChanged when a tab is added, which would switch tabs while the
    // wizard is still being extended.
    const QSignalBlocker block(W.TabControl);
    W.TabControl->addTab(QString::fromStdString(caption));
  }
  const int32_t coords = W.TabIndexOfKind(kTabCoordinates);
  if (coords >= 0 && coords < static_cast<int32_t>(W.FormReferenceList.size()))
    W.FormReferenceList[static_cast<size_t>(coords)] = CadCoordFormClass();
  // the graphic objects are shown, not edited
  const int32_t images = W.TabIndexOfKind(2);
  if (images >= 0 && images < static_cast<int32_t>(W.FormReferenceList.size()) &&
      W.FormReferenceList[static_cast<size_t>(images)]) {
    // Leaves the tab before its maker is exchanged, so that the form on show is not one the new
    // maker is meant to replace.
    if (images == W.fWActiveTab) W.SetActiveTab(0);
    TFormClass input = W.FormReferenceList[static_cast<size_t>(images)];
    // The earlier maker is captured by value because this assignment overwrites its place in the
    // table. The wrapper calls it and then disables the data and name panels of a list form, so
    // the objects can still be seen.
    W.FormReferenceList[static_cast<size_t>(images)] = [input](TWizardForm* w) -> TDataForm* {
      TDataForm* f = input(w);
      if (auto* l = dynamic_cast<TDataListForm*>(f)) {
        l->PanelForData->setEnabled(false);
        l->PanelForName->setEnabled(false);
      }
      return f;
    };
  }
  // bodies, joints and force elements show their results instead of their editors
  for (int32_t kind : {3, 4, 5, 7, 8, 9, 10}) {
    const int32_t tab = W.TabIndexOfKind(kind);
    // A kind the wizard has no tab for is skipped.
    if (tab < 0 || tab >= static_cast<int32_t>(W.FormReferenceList.size())) continue;
    if (tab == W.fWActiveTab) W.SetActiveTab(0);
    W.FormReferenceList[static_cast<size_t>(tab)] = [](TWizardForm* w) -> TDataForm* { return new TElemPlotForm(w); };
  }
}

void RemoveCadSimulationTabs(TCadWizardForm& W) {
  // Moves to tab 0 first, so that the active form is not among those deleted below.
  if (W.fWActiveTab != 0) W.SetActiveTab(0);
  QTreeWidgetItem* root = W.ObjectView->topLevelItem(0);
  const QSignalBlocker block(W.TabControl);
  // Goes from the last tab down to InputModeCount, because erasing an entry shifts those after it.
  // With 14 input tabs and 15 in all, only index 14 is removed.
  for (int32_t t = static_cast<int32_t>(W.TabList.size()) - 1; t >= W.InputModeCount; --t) {
    const size_t i = static_cast<size_t>(t);
    if (W.DataFormSet[i]) {
      // Tells the form that it is going away before the delete, while it is still whole.
      W.DataFormSet[i]->SetDestroying(true);
      delete W.DataFormSet[i];
    }
    W.TabList.erase(W.TabList.begin() + t);
    W.FormReferenceList.erase(W.FormReferenceList.begin() + t);
    W.ElementLists.erase(W.ElementLists.begin() + t);
    W.DataFormSet.erase(W.DataFormSet.begin() + t);
    if (i < W.ObjectViewStyle.size()) W.ObjectViewStyle.erase(W.ObjectViewStyle.begin() + t);
    // takeChild detaches the node and hands over its ownership, so it has to be deleted here.
    // Nodes are matched to tabs by index, which is why they are removed in the same downward
    // order.
    if (root && t < root->childCount()) delete root->takeChild(t);
    if (t < W.TabControl->count()) W.TabControl->removeTab(t);
  }
  // the editors of input mode come back
  W.FillTabTables();
  // Comes after FillTabTables, so that the assembly and coordinates makers set here are the ones
  // that remain.
  InstallCadTabForms(W);
}

// Updates only forms that exist: the results plot when it is the active form, the integration and
// coordinates forms even when another tab is in front.
void CadTabsRunStateChanged(TCadWizardForm& W) {
  if (auto* f = dynamic_cast<TElemPlotForm*>(W.ActiveForm())) f->Refresh();
  if (auto* f = TabForm<TCadIntegrationForm>(W, kTabIntegration)) f->SetWizard(&W);
  if (auto* f = TabForm<TCadCoordForm>(W, kTabCoordinates)) {
    // The lock is set before the values are refreshed, so the coordinates appear with the controls
    // already in the state that fits the run.
    f->SetSimulationProcess(W.fSimulationProcess);
    f->RefreshCoordinates();
  }
}

}  // namespace qw

#include "app/forms/cad_wizard_form.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabBar>
#include <QTreeWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QShowEvent>

#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QOpenGLContext>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QProgressBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/core/cad_simulation.h"
#include "integration/run_driver.h"
#include "integration/services.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"

#include "app/forms/cad_animation_window.h"
#include "app/forms/cad_graphs.h"
#include "app/forms/cad_vector_form.h"
#include "app/forms/cad_wizard_tabs.h"
#include "app/forms/elem_plot_form.h"
#include "app/forms/main_form.h"
#include "linear/forms/lin_form.h"
#include "app/forms/object_coordinates_form.h"
#include "app/forms/run_frame_gate.h"
#include "app/forms/simulation_data_module.h"
#include "app/forms/window_icons.h"
#include "cad/cad_object.h"
#include "foundation/app_globals.h"
#include "foundation/text_utils.h"
#include "graphics/services.h"
#include "graphics/views/animation_window.h"
#include "model/bodies/body.h"
#include "model/model_core.h"
#include "results/forms/graph_run.h"
#include "app/forms/trajectory_window.h"
#include "results/forms/services.h"
#include "results/forms/histogram_window.h"
#include "results/variable_list.h"
#include "simulation/forms/ext_library_parameters_form.h"
#include "simulation/main_object.h"
#include "simulation/sim_body.h"
#include "simulation/services.h"
#include "simulation/sim_subsystem_base.h"
#include "foundation/forms/event_guard.h"
#include "input/forms/data_list_form.h"
#include "input/forms/form_util.h"
#include "input/forms/wizard_panels.h"
#include "input/forms/window_list.h"
#include "foundation/forms/qw_controls.h"
#include "model/forms/identifier_window.h"
#include "modeltext/error_code_messages.h"

namespace qw {

TCadWizardForm* CadWizardForm = nullptr;

namespace {
// the release of a button that clicks it: told before the button repaints
// itself and emits its click
class TReleaseFilter : public QObject {
 public:
  TReleaseFilter(QObject* parent, std::function<void()> onRelease) : QObject(parent), fOnRelease(std::move(onRelease)) {}

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() != QEvent::MouseButtonRelease) return false;
    auto* b = qobject_cast<QToolButton*>(Watched);
    const auto* m = static_cast<QMouseEvent*>(Event);
    if (b && b->isEnabled() && b->isDown() && m->button() == Qt::LeftButton &&
        b->rect().contains(m->position().toPoint()))
      fOnRelease();
    return false;
  }

 private:
  std::function<void()> fOnRelease;
};

// the kind of each tab of input mode, in tab order
constexpr int32_t kCadKinds[] = {0, 15, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 17};
constexpr int32_t kCadTabCount = static_cast<int32_t>(sizeof(kCadKinds) / sizeof(kCadKinds[0]));
constexpr int32_t kIntegrationKind = 16;  // simulation mode only, after the input tabs

// the wizard's 3D view: a CAD animation window where the display offers GL
// widgets (a shared context, a platform that shows windows), else the plain
// viewport of the shell
TAnimationWindowClass CadViewClass() {
  if (!InputViewClass() || !QOpenGLContext::globalShareContext()) return nullptr;
  return [](QWidget* parent) -> QWidget* { return new TCadAnimationWindow(parent); };
}

// a body point in global coordinates from the run-time body of the body
TVector3 RunTimeBodyPoint(TBody* body, const TVector3& local) {
  auto* owner = dynamic_cast<TQWMBSObject*>(GetOwnerModel(body));
  const int32_t ib = owner ? owner->GetBodyLocalNumber(body) : -1;
  TSimGeneralSubsystem* s = owner ? OwnRunData().State.GeneralSubsystem(owner->fSimGlobalIndex > 0 ? owner->fSimGlobalIndex : 1) : nullptr;
  TSimCustomBody* run = s && ib > 0 ? s->ArrayOfBody.GetItem(ib) : nullptr;
  if (!run) return v3::Add(body->Position, v3::Mul(body->Orientation, local));
  return v3::Add(run->Ri0Body(), v3::MulT(run->Ai0Body(), local));
}

// the coarse monotonic clock: a read costs a few nanoseconds and the clock
// moves in ticks of a few milliseconds, enough to pace the polls and the
// frames of a run (asked after every step)
double CoarseSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// the window system is polled at most every 5 ms during a run (the driver
// asks after every step): a key still takes effect at once. The driver's
// polls inside an interval and the loop's between two intervals are counted
// apart, so that a key also comes between two intervals.
void PollRunEvents(bool Always, double& last) {
  const double now = CoarseSeconds();
  if (!Always && now - last < 0.005 && now >= last) return;
  QApplication::processEvents();
  last = CoarseSeconds();
}
double& StepPolls() {
  static double last = -1.0;
  return last;
}
double& IntervalPolls() {
  static double last = -1.0;
  return last;
}

double WallSeconds() {
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  return static_cast<double>(clock.nsecsElapsed()) * 1e-9;
}

// the result files of a run lie in the model's folder, named as the model;
// a model never saved has no folder and records none
std::string RunResultFileName(TQWCADObject* m) {
  if (!m || m->fPath.empty() || Trim(m->GetName()).empty()) return {};
  const std::string folder = m->GetModelFolder();
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return {};
  return folder + "/" + m->GetName() + ".var";
}
}  // namespace

void TCadWizardForm::MakeCadTabs() {
  // the model wizard made one tab per kind 0..13, tab = kind
  std::vector<std::string> captions;
  for (int32_t kind : kCadKinds) {
    if (kind == 15)
      captions.push_back(GetResText(966));
    else if (kind == 17)
      captions.push_back(GetResText(660));
    else
      captions.push_back(TabList[static_cast<size_t>(kind)]);
  }
  // the category nodes and the tab bar follow: out go kinds 11 and 1, in come 15 and 17
  QTreeWidgetItem* root = ObjectView->topLevelItem(0);
  for (int32_t kind : {11, 1}) {
    delete root->takeChild(kind);
    TabControl->removeTab(kind);
  }
  auto* assembly = new QTreeWidgetItem;
  assembly->setText(0, QString::fromStdString(captions[1]));
  assembly->setFlags(assembly->flags() & ~Qt::ItemIsEditable);
  root->insertChild(1, assembly);
  TabControl->insertTab(1, QString::fromStdString(captions[1]));
  auto* coords = new QTreeWidgetItem;
  coords->setText(0, QString::fromStdString(captions.back()));
  coords->setFlags(coords->flags() & ~Qt::ItemIsEditable);
  root->addChild(coords);
  TabControl->addTab(QString::fromStdString(captions.back()));
  // the tables per tab
  TabList = captions;
  const size_t n = TabList.size();
  FormReferenceList.assign(n, nullptr);
  ElementLists.assign(n, TEditList());
  DataFormSet.assign(n, nullptr);
  ObjectViewStyle.assign(n, false);
  for (int32_t k : {2, 3, 4, 5, 6, 7, 8, 10})
    ObjectViewStyle[static_cast<size_t>(TabIndexOfKind(k))] = true;
  ElementTabSet.clear();
  for (int32_t k = 2; k <= 10; ++k) ElementTabSet.insert(TabIndexOfKind(k));
}

int32_t TCadWizardForm::TabIndexOfKind(int32_t Kind) const {
  if (Kind == kIntegrationKind) return static_cast<int32_t>(TabList.size()) > kCadTabCount ? kCadTabCount : -1;
  for (int32_t i = 0; i < kCadTabCount; ++i)
    if (kCadKinds[i] == Kind) return i;
  return -1;
}

int32_t TCadWizardForm::KindOfTab(int32_t Tab) const {
  if (Tab >= 0 && Tab < kCadTabCount) return kCadKinds[Tab];
  return Tab == kCadTabCount ? kIntegrationKind : -1;
}

int32_t TCadWizardForm::GetImageIndex(int32_t Tab, int32_t Index) {
  const int32_t kind = Tab >= 0 ? KindOfTab(Tab) : -1;
  if (kind == 15) return 118;
  if (kind == kIntegrationKind) return 140;
  return TQWWizardForm::GetImageIndex(Tab, Index);
}

TCadWizardForm::TCadWizardForm(QWidget* parent) : TQWWizardForm(parent, CadViewClass()) {
  setObjectName("CadWizardForm");
  setWindowIcon(WindowIcon(wiInputMode));
  CadWizardForm = this;
  MakeCadTabs();
  // the integration tab of simulation mode
  IntegrationFormClass = CadIntegrationFormClass();
  TabHotKeys = "OTGBJFLCASIPX";
  InputModeCount = static_cast<int32_t>(TabList.size());
  // the hidden model window: its tool bars and menu become the wizard's
  fMainForm = std::make_unique<TMainForm>(this);
  // an empty CAD model with its ground body, newly created
  auto model = std::make_unique<TQWCADObject>();
  model->AddGround("Ground");
  model->NewCreated = true;
  TQWCADObject* first = model.get();
  SetCadProject(std::move(model));
  fMainForm->OpenFromCad(first);
  // the tool windows tell their commands and the window list when they float, dock, show or hide
  for (QDockWidget* d : {static_cast<QDockWidget*>(ExplorerForm), IdentifierDock, static_cast<QDockWidget*>(InspectorForm)}) {
    if (!d) continue;
    connect(d, &QDockWidget::topLevelChanged, this, [this, d](bool floating) {
      GuardedEvent([&] {
        if (floating)
          DockFormUndocked(d);
        else
          DockFormDocked(d);
      });
    });
    QObject::connect(d, &QObject::destroyed, [d] { TWindowRegistry::Instance().OnDestroyWindow(d); });
    connect(d, &QDockWidget::visibilityChanged, this, [this] {
      if (fMainForm) fMainForm->RefreshShowItems();
    });
  }
  fMainForm->RefreshShowItems();
  // the run's commands
  connect(fMainForm->tbtnRun, &QToolButton::clicked, this, [this] { GuardedEvent([this] { RunClick(); }); });
  // the release that starts a run holds the run's windows: the button's own
  // repaint is composed with the run's first frame, not on its own
  fMainForm->tbtnRun->installEventFilter(new TReleaseFilter(this, [this] {
    if (fObjectMode != omSimulation || (RunMode && !PauseMode)) return;
    HoldRunWindows();
    // a click that started no run lets them go
    QTimer::singleShot(0, this, [this] {
      if (fFrameGate && fFrameGate->Holding() && !(RunMode && !PauseMode)) fFrameGate->Release(false);
    });
  }));
  connect(fMainForm->tbtnPause, &QToolButton::clicked, this, [this] { GuardedEvent([this] { PauseClick(); }); });
  connect(fMainForm->tbtnStop, &QToolButton::clicked, this, [this] { GuardedEvent([this] { StopClick(); }); });
  // the release that ends a run in its pause holds the run's windows too: the
  // button's own repaint is composed with what the end changes, not on its own
  fMainForm->tbtnStop->installEventFilter(new TReleaseFilter(this, [this] {
    if (fObjectMode != omSimulation || !PauseMode || !OutOfSimulation) return;
    HoldRunWindows();
    // a click that ended nothing lets them go
    QTimer::singleShot(0, this, [this] {
      if (fFrameGate && fFrameGate->Holding() && !(RunMode && !PauseMode)) fFrameGate->Release(false);
    });
  }));
  // the mode commands of the model window's Object menu
  miModeling = fMainForm->miModeling;
  miToInput = fMainForm->miToInput;
  miRunSimulation = fMainForm->miRunSimulation;
  // the windows of simulation mode
  if (auto* b = findChild<QToolButton*>("tbtnGrWindow"))
    connect(b, &QToolButton::clicked, this, [this] { GuardedEvent([this] { GrWindowClick(); }); });
  if (auto* b = findChild<QToolButton*>("tbtnAWindow"))
    connect(b, &QToolButton::clicked, this, [this] { GuardedEvent([this] { AnimationWindowClick(); }); });
  if (auto* b = findChild<QToolButton*>("tbtnHistWindow"))
    connect(b, &QToolButton::clicked, this, [this] { GuardedEvent([this] { HistWindowClick(); }); });
  if (TCadAnimationWindow* view = CadAnimationWindow())
    view->RunStands = [this] { return !RunMode || PauseMode || CurrentTime <= 0.0; };
  // the control file writes, makes and closes the run's trajectory windows
  resultsforms::TServices& trajectories = resultsforms::Services();
  trajectories.WriteTrajectoryWindows = [](std::vector<std::string>& lines) {
    for (TIntTrajectoryWindow* w : TrajectoryWindows()) w->SaveParameters(lines);
  };
  trajectories.ReadTrajectoryWindow = [this](const std::string& text, std::vector<std::string>& skipped) {
    // the control file is read while simulation mode opens
    if (CadObject) NewTrajectoryWindow()->ReadSection(text, skipped);
  };
  trajectories.CloseTrajectoryWindows = [] {
    for (TIntTrajectoryWindow* w : TrajectoryWindows()) delete w;
  };
  fMainForm->tbtnSimulation->setEnabled(true);
}

void TCadWizardForm::DockFormDocked(QDockWidget* Form) {
  TWindowRegistry::Instance().OnDestroyWindow(Form);
  if (fMainForm) fMainForm->RefreshShowItems();
}

void TCadWizardForm::DockFormUndocked(QDockWidget* Form) {
  if (Form == ExplorerForm) Form->setWindowTitle(forms::ResQ(1373));
  if (Form == IdentifierDock) Form->setWindowTitle(forms::ResQ(1374));
  if (Form == InspectorForm) Form->setWindowTitle(forms::ResQ(1375));
  TWindowRegistry::Instance().OnAddWindow(Form);
  if (fMainForm) fMainForm->RefreshShowItems();
}

TCadWizardForm::~TCadWizardForm() {
  resultsforms::ResetServices();
  // a run-time model open on the wizard's model goes before the model
  if (fObjectMode == omSimulation) {
    OwnRunData().Values.StopRequested = true;
    if (fRunBegun) IntegrEnd(OwnRunData(), 0, true);
    fRunBegun = false;
    CloseRunWindows();
    FreeCadSimulation();
    integration::Services().DoPause = nullptr;
    integration::Services().ProcessMessages = nullptr;
    integration::Services().DrawAllAWindows = nullptr;
    integration::Services().RecalcAllAWindows = nullptr;
    simulation::Services().ExtEquationSetChanged = nullptr;
    GraphicsServices().BodyPointHook = nullptr;
  }
  // the identifier handlers of simulation mode name this window
  TdmSimulation::Wizard = nullptr;
  TdmSimulation::IdentifierWindow = nullptr;
  // the model window goes first (it stores the recent files)
  fMainForm.reset();
  // the editor forms and every child window go while the model still exists
  for (TDataForm*& f : DataFormSet) {
    delete f;
    f = nullptr;
  }
  std::vector<QPointer<QWidget>> kids;
  for (QObject* c : children())
    if (c->isWidgetType()) kids.emplace_back(static_cast<QWidget*>(c));
  for (QPointer<QWidget>& c : kids) delete c.data();
  if (fWizardProject) {
    fWizardProject->fWizardForm = nullptr;
    fWizardProject->fOnModified = nullptr;
    fWizardProject->fonShowActiveElement = nullptr;
    fWizardProject->FSaveDesktop = nullptr;
  }
  fWizardProject = nullptr;
  CadObject = nullptr;
  fModel.reset();
  if (CadWizardForm == this) CadWizardForm = nullptr;
}

void TCadWizardForm::SetCadProject(std::unique_ptr<TQWCADObject> Model) {
  // the run-time model never outlives the model it was opened on
  if (fObjectMode == omSimulation) SetObjectMode(omInput);
  // the previous model stays alive until the new one is bound: its forms go first
  std::unique_ptr<TQWCADObject> old = std::move(fModel);
  // the editor forms of the old model go: none keeps an element of it
  if (old) {
    for (TDataForm*& f : DataFormSet) {
      if (!f) continue;
      f->SetDestroying(true);
      delete f;
      f = nullptr;
    }
    fWActiveTab = -1;
  }
  fModel = std::move(Model);
  SetWizardProject(fModel.get());
  if (old) old->fWizardForm = nullptr;
  // the model window and the list of open models let go of the model that goes
  if (old) {
    for (TQWCustomObject*& m : OpenModelList)
      if (m == old.get()) m = fModel.get();
    if (fMainForm && fMainForm->GetActiveProject() == old.get()) fMainForm->SetActiveProject(fModel.get());
  }
  old.reset();
}

void TCadWizardForm::SetWizardProject(TQWCustomObject* Obj) {
  CadObject = dynamic_cast<TQWCADObject*>(Obj);
  TQWWizardForm::SetWizardProject(Obj);
  if (TCadAnimationWindow* view = CadAnimationWindow()) {
    view->SetQWSObject(dynamic_cast<TQWMBSObject*>(Obj));
    // the vectors stored with the model come back, those of another model go
    view->ReadStoredBlock(CadObject ? CadObject->hAWindowText : std::vector<std::string>());
  }
  InstallCadTabForms(*this);
  if (Obj) SetObjectName(FormatOneString(GetResText(1366), Obj->GetName()));
}

void TCadWizardForm::SetModeCommands(bool Simulation) {
  TMainForm* m = fMainForm.get();
  if (!m) return;
  const bool input = !Simulation;
  auto enable = [](auto* w, bool on) {
    if (w) w->setEnabled(on);
  };
  enable(m->tbtnToInputMode, Simulation);
  enable(miModeling, input && CadObject);
  enable(miToInput, Simulation);
  enable(miRunSimulation, Simulation);
  enable(m->miControlFile, Simulation);
  enable(m->tbtnSimulation, input && CadObject);
  enable(m->miNewMBSObject, input);
  enable(m->miOpenMBSObject, input);
  enable(m->miSaveAs, input);
  enable(m->miCheckData, input);
  enable(m->miSave, input && CadObject && CadObject->fModified);
  enable(m->miReopen, input && !m->MRUManager.Strings.empty());
  enable(m->tbtnRun, Simulation);
  enable(findChild<QToolButton*>("tbtnGrWindow"), Simulation);
  enable(findChild<QToolButton*>("tbtnAWindow"), Simulation);
  enable(findChild<QToolButton*>("tbtnHistWindow"), Simulation);
  enable(m->tbtnPause, false);
  enable(m->tbtnStop, false);
  if (m->tbtnRun) m->tbtnRun->setText(forms::ResQ(932));
  if (m->ToolBarSimulationProcess) m->ToolBarSimulationProcess->setVisible(Simulation);
  if (m->ToolBarComponents) m->ToolBarComponents->setEnabled(input);
  if (Simulation) {
    enable(m->tbtnUnDo, false);
    enable(m->tbtnReDo, false);
    enable(m->miUnDo, false);
    enable(m->miReDo, false);
  } else {
    m->RefreshUnDoButtons();
  }
}

void TCadWizardForm::SetObjectMode(TObjectMode Mode) {
  if (Mode == omSimulation) {
    if (fObjectMode == omSimulation || !CadObject) return;
    // the run polls the window system and waits in the wizard's pause
    integration::Services().ProcessMessages = [] { PollRunEvents(false, StepPolls()); };
    integration::Services().DoPause = [this](bool, char, int32_t, bool&) { return PauseHandler(); };
    // the linear analysis shows its iterations and mode shapes in the animation windows
    // every animation window of the run, then the wizard's own view
    integration::Services().DrawAllAWindows = [this] { DrawAllAWindows([this] { RepaintAnimation(); }); };
    integration::Services().RecalcAllAWindows = [this] { RecalcAllAWindows([this] { RepaintAnimation(); }); };
    RunMode = PauseMode = StopMode = false;
    OutOfSimulation = true;
    ht = 0.0;
    fHaveLastState = false;
    // the tab of input mode comes back with input mode
    OldTab = fWActiveTab;
    OldIndex = -1;
    if (TDataListForm* l = ActiveListForm(); l && l->tcDataList) OldIndex = l->tcDataList->currentIndex();
    // the model refused at opening: the run-time layer has said why; input mode stays
    if (!OpenCadSimulation(*CadObject)) {
      integration::Services().DoPause = nullptr;
      integration::Services().ProcessMessages = nullptr;
      integration::Services().DrawAllAWindows = nullptr;
      integration::Services().RecalcAllAWindows = nullptr;
      simulation::Services().ExtEquationSetChanged = nullptr;
      fObjectMode = omInput;
      SetModeCommands(false);
      return;
    }
    fObjectMode = omSimulation;
    fTakenRun = {IntegrationSettings.EndTime, IntegrationSettings.OutputStep, IntegrationSettings.Error};
    SetModeCommands(true);
    setWindowIcon(WindowIcon(wiSimulationMode));
    // body points come from the run-time bodies
    GraphicsServices().BodyPointHook = RunTimeBodyPoint;
    // the coordinates page shows the rows of the equation set the external libraries leave
    simulation::Services().ExtEquationSetChanged = [this] {
      for (TCadCoordForm* page : findChildren<TCadCoordForm*>())
        if (page->CadAutoCoordForm) page->CadAutoCoordForm->RefreshNumberChanged();
    };
    // the integration tab comes after the input tabs and is shown
    AddIntegrationTab();
    AddCadSimulationTabs(*this);
    SetActiveTab(TabIndexOfKind(kIntegrationKind));
    // identifier values now go into the run-time model
    if (LIdentifierForm) {
      TdmSimulation::Attach(*LIdentifierForm);
      TdmSimulation::Wizard = this;
    }
    // the graph windows of the last simulation mode come back
    // (unless the model folder's control file brought them already)
    if (CadObject->GrWindowList.size() > 1 && GraphWindows().empty()) DoAddGrWindows();
    if (TCadAnimationWindow* view = CadAnimationWindow()) {
      view->SetDrawFull(true);
      view->SetSimulationMode(true);
    }
    QApplication::processEvents();
    return;
  }
  if (fObjectMode != omSimulation) {
    SetModeCommands(false);
    return;
  }
  // the driver or the integrator is still on the stack: the run ends first,
  // the switch follows once they have returned
  if (RunMode || !OutOfSimulation) {
    StopClick();
    if (!OutOfSimulation) {
      QTimer::singleShot(0, this, [this] { SetObjectMode(omInput); });
      return;
    }
  }
  // the graph windows are kept as text, the run's windows close
  CloseRunWindows();
  // the run-time state is the next start: the last state of a run, or the
  // coordinates and velocities edited in this mode without a run
  // (the end of a run puts the run-time model back to its start: a state
  // still equal to that start after a run was not edited)
  std::vector<double> x, v;
  if (CadObject && MainObject().SimModel == CadObject) CadSimulationState(x, v);
  const bool edited = !x.empty() && !(fHaveLastState && x == fEndX && v == fEndV);
  if (CadObject && edited) {
    CadObject->XInitial = x;
    CadObject->VInitial = v;
  } else if (fHaveLastState && CadObject) {
    CadObject->XInitial = fLastX;
    CadObject->VInitial = fLastV;
  }
  fHaveLastState = false;
  // run settings changed in this mode are the model's, and are saved with it
  if (CadObject && MainObject().SimModel == CadObject) {
    if (IntegrationSettings.EndTime != fTakenRun[0]) CadObject->cTSimulation = IntegrationSettings.EndTime;
    if (IntegrationSettings.OutputStep != fTakenRun[1]) CadObject->cTInterval = IntegrationSettings.OutputStep;
    if (IntegrationSettings.Error != fTakenRun[2]) CadObject->cIntError = IntegrationSettings.Error;
  }
  RemoveCadSimulationTabs(*this);
  // the variables of this mode's runs go with its run-time model
  RecordGraphWindowVariables(GlobalVariableList(), "");
  try {
    FreeCadSimulation();
  } catch (...) {
  }
  // the libraries went with the run-time model
  RefreshExtLibraryParameters();
  integration::Services().DoPause = nullptr;
  integration::Services().ProcessMessages = nullptr;
  integration::Services().DrawAllAWindows = nullptr;
  integration::Services().RecalcAllAWindows = nullptr;
  simulation::Services().ExtEquationSetChanged = nullptr;
  GraphicsServices().BodyPointHook = nullptr;
  // the identifier panel edits the model again
  TdmSimulation::IdentifierWindow = nullptr;
  TdmSimulation::Wizard = nullptr;
  if (LIdentifierForm) {
    LIdentifierForm->SetMode(imInput);
    // input mode has no change handler of its own
    LIdentifierForm->onChange = nullptr;
    LIdentifierForm->OnEquate = nullptr;
    LIdentifierForm->OnEquateSelected = nullptr;
    LIdentifierForm->OnShouldEquate = nullptr;
    LIdentifierForm->OnIdentMessage = nullptr;
    LIdentifierForm->SetIdentifierList(LIdentifierForm->GetIdentifierList());
    LIdentifierForm->StringGrid->setEnabled(true);
  }
  fObjectMode = omInput;
  RunMode = PauseMode = StopMode = false;
  SetModeCommands(false);
  setWindowIcon(WindowIcon(wiInputMode));
  if (TCadAnimationWindow* view = CadAnimationWindow()) view->SetSimulationMode(false);
  SetActiveTab(0);
  RemoveSimulationTabs();
  // the tab input mode showed before, and its list editor's page
  if (OldTab >= 1 && OldTab < static_cast<int32_t>(TabList.size())) {
    SetActiveTab(OldTab);
    if (TDataListForm* l = ActiveListForm(); l && l->tcDataList && OldIndex > 0 && OldIndex < l->tcDataList->count())
      l->tcDataList->setCurrentIndex(OldIndex);
  }
  if (fMainForm) fMainForm->RefreshUnDoButtons();
}

void TCadWizardForm::AddIntegrationTab() {
  const std::string caption = GetResText(1102);
  TabList.push_back(caption);
  FormReferenceList.push_back(IntegrationFormClass);
  ElementLists.push_back(TEditList());
  DataFormSet.push_back(nullptr);
  ObjectViewStyle.push_back(false);
  auto* node = new QTreeWidgetItem;
  node->setText(0, QString::fromStdString(caption));
  node->setFlags(node->flags() & ~Qt::ItemIsEditable);
  if (QTreeWidgetItem* root = ObjectView->topLevelItem(0)) root->addChild(node);
  const QSignalBlocker block(TabControl);
  TabControl->addTab(QString::fromStdString(caption));
}

void TCadWizardForm::RemoveSimulationTabs() {
  // the tabs of simulation mode go, from the last down to the input tabs
  QTreeWidgetItem* root = ObjectView->topLevelItem(0);
  const QSignalBlocker block(TabControl);
  for (int32_t t = static_cast<int32_t>(TabList.size()) - 1; t >= InputModeCount; --t) {
    const size_t i = static_cast<size_t>(t);
    if (DataFormSet[i]) {
      DataFormSet[i]->SetDestroying(true);
      delete DataFormSet[i];
    }
    TabList.erase(TabList.begin() + t);
    FormReferenceList.erase(FormReferenceList.begin() + t);
    ElementLists.erase(ElementLists.begin() + t);
    DataFormSet.erase(DataFormSet.begin() + t);
    if (i < ObjectViewStyle.size()) ObjectViewStyle.erase(ObjectViewStyle.begin() + t);
    if (root && t < root->childCount()) delete root->takeChild(t);
    if (t < TabControl->count()) TabControl->removeTab(t);
  }
}

TCadAnimationWindow* TCadWizardForm::CadAnimationWindow() const {
  return dynamic_cast<TCadAnimationWindow*>(AllAnimationWindow);
}

TQWCadGraphs* TCadWizardForm::GrWindowClick() {
  if (fObjectMode != omSimulation) return nullptr;
  auto* w = new TQWCadGraphs(this);
  // new sensors and frames are picked on the wizard's own view
  w->PickWindow = CadAnimationWindow();
  w->setWindowFlag(Qt::Window);
  w->setAttribute(Qt::WA_QuitOnClose, false);
  w->setWindowTitle(forms::ResQ(1591));
  w->setWindowIcon(WindowIcon(wiGraphWindow));
  TdmSimulation::OnAddWindow(w);
  w->resize(760, 520);
  if (isVisible()) w->show();
  return w;
}

THistogramForm* TCadWizardForm::HistWindowClick() {
  if (fObjectMode != omSimulation) return nullptr;
  THistogramForm* w = NewHistogramWindow();
  w->setParent(this, Qt::Window);
  w->setAttribute(Qt::WA_QuitOnClose, false);
  TdmSimulation::OnAddWindow(w);
  w->resize(651, 307);
  if (isVisible()) w->show();
  return w;
}

TCadAnimationWindow* TCadWizardForm::AnimationWindowClick() {
  if (fObjectMode != omSimulation) return nullptr;
  return NewTrajectoryWindow();
}

TIntTrajectoryWindow* TCadWizardForm::NewTrajectoryWindow() {
  auto* w = new TIntTrajectoryWindow(this);
  w->setWindowFlag(Qt::Window);
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->RunStands = [this] { return !RunMode || PauseMode || CurrentTime <= 0.0; };
  w->setAttribute(Qt::WA_QuitOnClose, false);
  w->setWindowTitle(forms::ResQ(1592));
  w->setWindowIcon(WindowIcon(wiAnimationWindow));
  TdmSimulation::OnAddWindow(w);
  w->BeginUpDate();
  w->SetQWSObject(CadObject);
  w->SetDrawFull(true);
  w->SetSimulationMode(true);
  w->EndUpDate();
  // the model's stored view brings its look; the window keeps its own size
  w->resize(450, 400);
  w->show();
  QApplication::processEvents();
  w->CameraView(1);
  w->FormPaint();
  return w;
}

void TCadWizardForm::DoAddGrWindows() {
  // each block of the stored text is one window
  std::vector<std::string> blocks;
  for (const std::string& line : CadObject->GrWindowList) {
    if (line.rfind("with graphwindow", 0) == 0 || blocks.empty()) blocks.emplace_back();
    blocks.back() += line + "\n";
  }
  for (const std::string& text : blocks) {
    TQWCadGraphs* w = GrWindowClick();
    if (w) w->ReadBlock(text);
  }
}

void TCadWizardForm::CloseRunWindows() {
  // the graph windows are kept as text for the next simulation mode
  const std::vector<TQWFilterGraphs*> graphs = GraphWindows();
  if (CadObject && MainObject().SimModel) {
    CadObject->GrWindowList.clear();
    for (TQWFilterGraphs* w : graphs) w->Save(CadObject->GrWindowList);
  }
  for (TQWFilterGraphs* w : graphs) delete w;
  for (THistogramForm* w : std::vector<THistogramForm*>(HistogramWindows())) delete w;
  // the animation windows of the run, not the wizard's own
  const std::vector<TAnimationWindow*> views = AnimationWindowList;
  for (TAnimationWindow* v : views)
    if (auto* cad = dynamic_cast<TCadAnimationWindow*>(v); cad && cad != AllAnimationWindow) delete cad;
}

void TCadWizardForm::ShowRunProgress() {
  TMainForm* m = fMainForm.get();
  const double end = OwnRunData().Settings.Integration.EndTime;
  const int progress = end > 0 ? static_cast<int>(std::lround(ht / end * 100)) : 0;
  if (m->Gauge->value() != progress) m->Gauge->setValue(progress);
  // a field is set only when its text changes: the same text lays out and
  // repaints nothing
  const QString cpu = QString::fromStdString(SecondsToClockText(fCpuSeconds));
  if (m->edCPUTime->text() != cpu) m->edCPUTime->setText(cpu);
  const QString sim = QString::number(CurrentTime, 'g', 5);
  if (m->edSimulationTime->text() != sim) m->edSimulationTime->setText(sim);
  CadTabsRunStateChanged(*this);
}

void TCadWizardForm::RunWindowsPass(bool Now) {
  // the trajectories take every output, the recording its frames at their own times
  for (TAnimationWindow* v : std::vector<TAnimationWindow*>(AnimationWindowList))
    if (auto* cad = dynamic_cast<TCadAnimationWindow*>(v)) {
      if (cad->VectorForm) cad->VectorForm->SampleTrajectories();
      cad->CopyAFile();
    }
  if (!Now && CoarseSeconds() < fFrameDue) {
    PollRunEvents(false, IntervalPolls());
    return;
  }
  const double now = WallSeconds();
  // every change of the main window redraws the whole of it with its 3D
  // view: the fields, the tabs and the views change together, once per frame
  ShowRunProgress();
  for (TAnimationWindow* v : std::vector<TAnimationWindow*>(AnimationWindowList))
    if (auto* cad = dynamic_cast<TCadAnimationWindow*>(v)) cad->FormPaint();
  StartViewFrames();
  for (TQWFilterGraphs* w : std::vector<TQWFilterGraphs*>(GraphWindows())) w->DrawPendingPoints();
  // the frame is composed now, in one pass for each window; views opened
  // during the run join the held windows
  HoldRunWindows();
  fFrameGate->Frame();
  PollRunEvents(true, IntervalPolls());
  const double done = WallSeconds();
  fFrameInterval = std::max(1.0 / 30.0, 4.0 * (done - now));
  fFrameDue = CoarseSeconds() + fFrameInterval;
}

void TCadWizardForm::HoldRunWindows() {
  // the graph windows, the windows of the run's views and the main window:
  // the curves are composed at the frames too, not at every poll of a step.
  // They are composed in this order, the largest last: a composition that
  // repaints pixels the display may still be reading first waits until the
  // display has done all that was sent to it, and so no window waits for the
  // main window's large flush of the same frame
  std::vector<QWidget*> tops;
  auto add = [&tops](QWidget* top) {
    if (top && std::find(tops.begin(), tops.end(), top) == tops.end()) tops.push_back(top);
  };
  for (TQWFilterGraphs* g : GraphWindows())
    if (g) add(g->window());
  for (TAnimationWindow* v : AnimationWindowList)
    if (v && v->window() != window()) add(v->window());
  add(window());
  if (!fFrameGate) fFrameGate = std::make_unique<TRunFrameGate>();
  fFrameGate->Hold(tops);
}

void TCadWizardForm::StartViewFrames() {
  // the views' frames are drawn now and read back as their windows are
  // composed: the renderer draws them while the curves and the other
  // windows are painted
  for (TAnimationWindow* v : AnimationWindowList)
    if (v && v->PaintBox) v->PaintBox->StartFrame();
}

void TCadWizardForm::RefreshRunWindows(bool Frames) {
  // the graph windows took their points from the run's output hook; the views draw the state
  const std::vector<TAnimationWindow*> views = AnimationWindowList;
  for (TAnimationWindow* v : views) {
    auto* cad = dynamic_cast<TCadAnimationWindow*>(v);
    if (!cad) continue;
    cad->FormPaint();
    if (Frames) cad->CopyAFile();
  }
}

void TCadWizardForm::RunClick() {
  // a run that goes on is not started again (Run is offered when it stands)
  if (fObjectMode != omSimulation || (RunMode && !PauseMode)) return;
  PauseRequested = false;
  IntegrationSettings.Jacobian = true;
  IntegrationSettings.BlockJacobian = false;
  OwnRunData().Settings.Integration.Jacobian = true;
  OwnRunData().Settings.Integration.BlockJacobian = false;
  const double tol = 1e-6 * OwnRunData().Settings.Integration.OutputStep;
  // a run at its end time goes on only after the end time was raised
  if (RunMode && OutOfSimulation && ht >= OwnRunData().Settings.Integration.EndTime - tol) {
    ShowErrorByCode(22, CadObject ? CadObject->GetName() : std::string(), 2);
    return;
  }
  SetSimulationProcess(true);
  if (!RunMode) ht = 0.0;
  RunMode = true;
  StopMode = false;
  TMainForm* m = fMainForm.get();
  m->tbtnRun->setEnabled(false);
  if (miRunSimulation) miRunSimulation->setEnabled(false);
  m->tbtnPause->setEnabled(true);
  m->tbtnStop->setEnabled(true);
  m->tbtnToInputMode->setEnabled(false);
  if (miToInput) miToInput->setEnabled(false);
  // the identifiers stand while the run goes
  if (LIdentifierForm && LIdentifierForm->ParentPanel) LIdentifierForm->ParentPanel->setEnabled(false);
  CadTabsRunStateChanged(*this);
  PauseRequested = false;
  // paused inside an interval: clearing the pause lets the integrator go on
  if (!(PauseMode && !OutOfSimulation)) RunLoop();
  PauseMode = false;
}

void TCadWizardForm::RunLoop() {
  if (ht < 1e-10) {
    OwnRunData().Values.StopRequested = false;
    fCpuSeconds = 0.0;
    // a fresh run's curves start empty: the graph windows keep their variables
    StartGraphWindowsRun();
    // the run records what the graph windows plot
    RecordGraphWindowVariables(GlobalVariableList(), RunResultFileName(CadObject));
    // a start that fails is ended too: the end of the run reports its status
    const int32_t begun = IntegrBegin(OwnRunData(), 0);
    fRunBegun = true;
    if (begun != 0) {
      EndRun();
      return;
    }
  }
  PauseMode = false;
  OutOfSimulation = false;
  // the first output is shown at once; then the windows are composed at the
  // run's frames only
  fFrameDue = 0.0;
  HoldRunWindows();
  // intervals are counted from the reached time; the last one ends on the end time
  while (OwnRunData().Settings.Integration.EndTime - ht > 1e-6 * OwnRunData().Settings.Integration.OutputStep && OwnRunData().State.SimStatus == 0) {
    double target = ht + OwnRunData().Settings.Integration.OutputStep;
    if (std::fabs(target - OwnRunData().Settings.Integration.EndTime) < 1e-6 * OwnRunData().Settings.Integration.OutputStep) target = OwnRunData().Settings.Integration.EndTime;
    const double before = RunClockSeconds();
    fPauseSeconds = 0.0;
    double clock = before;
    const int32_t r = IntegrRun(OwnRunData(), 0, clock, target);
    fCpuSeconds += RunClockSeconds() - before - fPauseSeconds;
    if (OwnRunData().Values.StopRequested || r != 0) {
      OutOfSimulation = true;
      EndRun();
      return;
    }
    ht = target;
    RunWindowsPass(false);
    if (PauseMode || StopMode) break;
  }
  OutOfSimulation = true;
  // a stop that came between two intervals ends the run here, now that the
  // integrator has left
  if (OwnRunData().State.SimStatus != 0 || StopMode)
    EndRun();
  else
    PauseHandler();
}

bool TCadWizardForm::PauseHandler() {
  const double start = RunClockSeconds();
  // keys pressed before the pause are not taken in it
  if (integration::Services().FlushKeyMessages) integration::Services().FlushKeyMessages();
  PauseRequested = true;
  PauseMode = true;
  TMainForm* m = fMainForm.get();
  m->tbtnRun->setText(forms::ResQ(931));
  m->tbtnRun->setEnabled(true);
  if (miRunSimulation) miRunSimulation->setEnabled(true);
  m->tbtnStop->setEnabled(true);
  m->tbtnPause->setEnabled(false);
  // the pause shows the state reached: fields, tabs, views and the curves to their last point
  if (RunMode && fRunBegun) {
    ShowRunProgress();
    RefreshRunWindows(false);
    StartViewFrames();
    for (TQWFilterGraphs* w : std::vector<TQWFilterGraphs*>(GraphWindows())) w->DrawPendingPoints();
  } else {
    CadTabsRunStateChanged(*this);
  }
  // drawn now, not at the next pass of the message loop: each window in one pass
  HoldRunWindows();
  fFrameGate->Release(true);
  // the message loop stays alive until the run goes on or is stopped
  while (PauseRequested) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  fPauseSeconds += RunClockSeconds() - start;
  // the run goes on: its windows wait for its frames again
  if (RunMode && !StopMode) HoldRunWindows();
  return !StopMode;
}

void TCadWizardForm::EndRun() {
  // what the end changes (buttons, fields, the gauge, the views) is composed once
  HoldRunWindows();
  PauseRequested = false;
  PauseMode = false;
  StopMode = true;
  TMainForm* m = fMainForm.get();
  if (m && m->tbtnRun) {
    m->tbtnRun->setText(forms::ResQ(932));
    m->tbtnRun->setEnabled(fObjectMode == omSimulation);
    m->tbtnStop->setEnabled(false);
    m->tbtnPause->setEnabled(false);
    m->Gauge->setValue(0);
    m->tbtnToInputMode->setEnabled(fObjectMode == omSimulation);
  }
  if (miToInput) miToInput->setEnabled(fObjectMode == omSimulation);
  if (miRunSimulation) miRunSimulation->setEnabled(fObjectMode == omSimulation);
  SetSimulationProcess(false);
  RunMode = false;
  if (fRunBegun) {
    // the reached state is the next start; the end of the run closes its files
    CadSimulationState(fLastX, fLastV);
    fHaveLastState = true;
    fRunBegun = false;
    // the status of a failed run is shown by the end of the run; the run is
    // over, so it takes no pause there (a Run inside it would start a run
    // inside the end of this one)
    auto pause = std::move(integration::Services().DoPause);
    integration::Services().DoPause = nullptr;
    IntegrEnd(OwnRunData(), 0, true);
    CadSimulationState(fEndX, fEndV);
    if (fObjectMode == omSimulation) integration::Services().DoPause = std::move(pause);
    // the graph windows keep the run's curves (the next run starts them
    // anew), the views save their recordings
    for (TAnimationWindow* v : std::vector<TAnimationWindow*>(AnimationWindowList))
      if (auto* cad = dynamic_cast<TCadAnimationWindow*>(v)) cad->SaveAnimation();
    RefreshRunWindows(false);
  }
  if (LIdentifierForm && LIdentifierForm->ParentPanel) LIdentifierForm->ParentPanel->setEnabled(true);
  if (m && m->edSimulationTime) m->edSimulationTime->clear();
  OutOfSimulation = true;
  CadTabsRunStateChanged(*this);
  // the run is over: its windows draw at the next pass of the message loop
  fFrameGate->Release(false);
}

std::string TCadWizardForm::SecondsToClockText(double x) {
  const long long s = std::llround(x - 0.499999);
  const long long parts[] = {s / 3600, (s % 3600) / 60, s % 60};
  std::string text;
  for (long long p : parts) {
    if (!text.empty()) text += ":";
    text += p < 1 ? "00" : p < 10 ? "0" + std::to_string(p) : std::to_string(p);
  }
  return text;
}

void TCadWizardForm::ObjectDataModified(bool Modified) {
  TQWWizardForm::ObjectDataModified(Modified);
  if (fMainForm && fMainForm->miSave) fMainForm->miSave->setEnabled(Modified && fWizardProject);
  if (fMainForm) fMainForm->RefreshUnDoButtons();
}

void TCadWizardForm::MakeUnDo(int32_t Count, bool Undo) {
  TQWWizardForm::MakeUnDo(Count, Undo);
  if (fMainForm) fMainForm->RefreshUnDoButtons();
}

void TCadWizardForm::AddModifyEvent(TModifyEvent Kind, TBasicElement* Element, QWidget* Control) {
  TQWWizardForm::AddModifyEvent(Kind, Element, Control);
  if (fMainForm) fMainForm->RefreshUnDoButtons();
}

bool TCadWizardForm::FormClose() {
  // the model window's question: Yes saves, No goes on, Cancel keeps the window
  if (fMainForm && !fMainForm->SaveWithRequest()) return false;
  CloseKey = 0;
  if (!TQWWizardForm::FormClose()) {
    CloseKey = -1;
    return false;
  }
  // a run in progress or waiting in its pause ends: its loops unwind before the program ends
  if (RunMode || PauseMode) StopClick();
  if (fMainForm) fMainForm->CloseProject(CadObject);
  // the program ends with its main window: the window list goes with it
  if (TWindowListForm* list = TWindowRegistry::Instance().WindowListForm()) list->close();
  return true;
}

void TCadWizardForm::showEvent(QShowEvent* e) {
  TQWWizardForm::showEvent(e);
  // the window list is open from the start
  if (!e->spontaneous() && fMainForm) fMainForm->miWindowListClick();
}

bool TCadWizardForm::FormKeyDown(QKeyEvent* Key) {
  // what the wizard shell does with the key comes first; during a run F4
  // stops it and leaves the drawing of the whole model as the mode set it
  const bool runF4 = (RunMode || PauseMode) && Key->key() == Qt::Key_F4 &&
                     !(Key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  if (!runF4 && TQWWizardForm::FormKeyDown(Key)) return true;
  return RunKey(Key);
}

void TCadWizardForm::keyPressEvent(QKeyEvent* e) {
  bool used = false;
  GuardedEvent([&] { used = RunKey(e); });
  if (!used) TQWWizardForm::keyPressEvent(e);
}

bool TCadWizardForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress && Watched->isWidgetType() && (RunMode || PauseMode) &&
      !QApplication::activeModalWidget()) {
    // a focused control of a window of the run: a window whose owner chain ends here
    auto* w = static_cast<QWidget*>(Watched);
    QWidget* top = w->window();
    bool ours = top != this && w == QApplication::focusWidget();
    if (ours) {
      QWidget* owner = top->parentWidget();
      while (owner && owner != this) owner = owner->parentWidget();
      ours = owner == this;
    }
    bool used = false;
    if (ours) GuardedEvent([&] { used = RunKey(static_cast<QKeyEvent*>(Event)); });
    if (used) return true;
  }
  return TQWWizardForm::eventFilter(Watched, Event);
}

bool TCadWizardForm::RunKey(QKeyEvent* Key) {
  if (!(RunMode || PauseMode)) return false;
  if (Key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
  const int key = Key->key();
  if (key == Qt::Key_Escape) {
    // Esc pauses a run and stops a paused one
    if (PauseMode)
      StopClick();
    else if (RunMode)
      PauseClick();
    return true;
  }
  if (key == Qt::Key_F4) {
    StopClick();
    return true;
  }
  if (key == Qt::Key_S) {
    // an S typed into a text field (an end time, an identifier's value) is a letter
    QWidget* focus = QApplication::focusWidget();
    auto* line = qobject_cast<QLineEdit*>(focus);
    if ((line && !line->isReadOnly()) || qobject_cast<QAbstractSpinBox*>(focus) ||
        qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus))
      return false;
    StopClick();
    return true;
  }
  return false;
}

void TCadWizardForm::PauseClick() { PauseRequested = true; }

void TCadWizardForm::StopClick() {
  if (!RunMode && !PauseMode) return;
  // inside an interval the integrator leaves at its next test and the driver
  // then ends the run: the files are not closed under the integrator
  if (!OutOfSimulation) {
    OwnRunData().Values.StopRequested = true;
    StopMode = true;
    RunMode = false;
    PauseMode = false;
    PauseRequested = false;
    return;
  }
  EndRun();
}

void TCadWizardForm::miExitClick() {
  close();
  QApplication::processEvents();
}

void TCadWizardForm::LinFormPageChanged(QWidget* Page) {
  auto* coords = dynamic_cast<TCadCoordForm*>(ActiveForm());
  TLinForm* lin = fMainForm ? fMainForm->LinForm.data() : nullptr;
  if (!coords || !lin) return;
  coords->PanelData->setEnabled(Page && (Page == lin->tsSteadyCalc || Page == lin->tsOptions));
}

void TCadWizardForm::LinFormCompute(int32_t Code) {
  auto* plot = dynamic_cast<TElemPlotForm*>(ActiveForm());
  switch (Code) {
    case 0:
      if (auto* coords = dynamic_cast<TCadCoordForm*>(ActiveForm())) coords->RefreshCoordinates();
      break;
    case 1:
      if (LIdentifierForm) LIdentifierForm->RefreshValues();
      break;
    case 2:
      if (plot) plot->Refresh();
      break;
    case 3:
    case 4:
      // the model window's tool bars rest while a sweep runs
      if (fMainForm) fMainForm->SetToolBarsEnabled(Code == 4);
      if (Code == 4 && plot) plot->Clear();
      break;
    default:
      break;
  }
}

}  // namespace qw

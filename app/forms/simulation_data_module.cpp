/*
 * Links an open simulation to the windows around it. InstallSimulationDataModule sets the service
 * hooks at start-up and Attach binds an identifier panel; control then arrives through those
 * callbacks. A changed identifier usually ends in IdentifiersChanged, which loads the values into
 * the run-time model, tells the user procedures, and refreshes positions, expressions, views and
 * external libraries in that order. The shared state is static and held in guarded pointers, so a
 * window that has been destroyed reads as null and is tested before use. The dialogs opened here
 * return false in batch mode, just as they do on Cancel.
 */
#include "app/forms/simulation_data_module.h"

#include "app/core/batch_run.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>
#include <vector>

#include "app/forms/cad_wizard_tabs.h"
#include "app/forms/object_coordinates_form.h"
#include "foundation/app_globals.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "graphics/views/animation_window.h"
#include "input/forms/open_form.h"
#include "input/forms/window_list.h"
#include "input/forms/wizard_form.h"
#include "integration/services.h"
#include "model/custom_object.h"
#include "model/forms/identifier_window.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "model/services.h"
#include "results/forms/graph_run.h"
#include "results/forms/var_graphs.h"
#include "results/wizard/variables_wizard.h"
#include "platform/settings_store.h"
#include "simulation/ext_library.h"
#include "simulation/forms/ext_library_parameters_form.h"
#include "simulation/ident_macros.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/sim_subsystem_base.h"
#include "simulation/run_state.h"
#include "simulation/services.h"
#include "simulation/sim_options.h"
#include "simulation/sim_startup.h"
#include "simulation/task_calls.h"

namespace qw {

QPointer<TIdentifierForm> TdmSimulation::IdentifierWindow;
QPointer<TWizardForm> TdmSimulation::Wizard;
// QWOpenObject recognises these three by the address of the variable, so a caller has to pass the
// variable itself; a copied pointer would lose the remembered folder.
QPointer<TOpenForm> TdmSimulation::OpenObjectForm;
QPointer<TOpenForm> TdmSimulation::OpenMVCForm;
QPointer<TOpenForm> TdmSimulation::OpenOptForm;

namespace {

// the library user events for changed parameters
constexpr int32_t kParametersChanging = 220;
// Follows kParametersChanging at once. Both are sent when the new values are already in the
// subsystems, so a user procedure sees no old values at either event.
constexpr int32_t kParametersChanged = 221;
constexpr int32_t kIdentMessageEvent = 90;
// the caption of the lines of a value set
constexpr int32_t kMsgMacroLines = 27;
// the caption of the like-named identifiers chosen
constexpr int32_t kMsgSameName = 844;

// a registered window tells the data module when it is made active and
// when its caption changes; it lives as the window's child
class TSimWindowWatch : public QObject {
 public:
  // The window is also the QObject parent, so the watch is deleted with it and fWindow needs no
  // guard of its own.
  explicit TSimWindowWatch(QWidget* Window) : QObject(Window), fWindow(Window) {
    setObjectName("SimWindowWatch");
    Window->installEventFilter(this);
  }
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Watched == fWindow) {
      if (Event->type() == QEvent::WindowActivate) TdmSimulation::ActivateWindow(fWindow);
      else if (Event->type() == QEvent::WindowTitleChange) TdmSimulation::RenameWindow(fWindow);
    }
    // False passes the event on; the window still handles its own activation and caption change.
    return false;
  }

 private:
  QWidget* fWindow;
};

// the check-list window: the lines with their ticks; true for OK, with the
// ticks the user left
bool RunCheckList(const std::string& Caption, const std::vector<std::string>& Lines, std::vector<bool>& Checked) {
  // Widgets need a QApplication, and a batch run has nobody to answer. The result is the same as
  // for Cancel, so callers write nothing.
  if (BatchMode || !qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  QDialog dialog(TdmSimulation::Wizard ? static_cast<QWidget*>(TdmSimulation::Wizard.data()) : nullptr);
  dialog.setObjectName("ListForm");
  dialog.setWindowTitle(QString::fromStdString(Caption));
  auto* layout = new QVBoxLayout(&dialog);
  auto* list = new QListWidget(&dialog);
  list->setObjectName("lbList");
  for (size_t i = 0; i < Lines.size(); ++i) {
    auto* item = new QListWidgetItem(QString::fromStdString(Lines[i]), list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Checked may be shorter than Lines; the lines beyond its end start unticked.
    item->setCheckState(i < Checked.size() && Checked[i] ? Qt::Checked : Qt::Unchecked);
  }
  if (list->count() > 0) list->setCurrentRow(0);
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("btnOk");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("btnCancel");
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  list->setFocus();
  if (dialog.exec() != QDialog::Accepted) return false;
  // Checked is touched only after OK, so Cancel leaves the caller's ticks as they were. It then
  // has exactly one entry per line, which lets callers index it by line number.
  Checked.assign(Lines.size(), false);
  for (size_t i = 0; i < Lines.size(); ++i) Checked[i] = list->item(static_cast<int>(i))->checkState() == Qt::Checked;
  return true;
}

bool SimModelOpen() { return MainObject().SimModel != nullptr; }

// the registered window made active last (the application's active window
// is already none when the application loses the focus)
QPointer<QWidget>& ActiveSimWindow() {
  // The guarded pointer turns null when the window is destroyed, so readers must expect null even
  // after a window was stored.
  static QPointer<QWidget> window;
  return window;
}

// the expressions and views after the values are in the subsystems
void RefreshAfterIdentValues() {
  // Expects the identifier values to be in the subsystems already; callers run GetIdentifierValues
  // first. With AutoRefresh off the expressions are not computed here, only marked in NeedRefresh
  // as due.
  TMainObject& m = MainObject();
  if (m.AutoRefresh)
    m.RefreshExpressions(OwnRunData(), false);
  else
    m.NeedRefresh = true;
  // Positions are refreshed whatever AutoRefresh says, and before the repaints below, which would
  // otherwise draw the old position.
  m.RefreshPosition(OwnRunData(), true);
  if (TdmSimulation::Wizard) TdmSimulation::Wizard->RepaintAnimation();
  for (TAnimationWindow* w : AnimationWindowList)
    if (w) w->update();
  if (TdmSimulation::IdentifierWindow) TdmSimulation::IdentifierWindow->RefreshValues();
}

}  // namespace

// Refuses null, objects that are not widgets, and child widgets. A window already known is left
// alone too, because a second pass would give it another watch and another destroyed connection.
void TdmSimulation::OnAddWindow(QObject* Window) {
  auto* w = qobject_cast<QWidget*>(Window);
  if (!w || !w->isWindow()) return;
  TWindowRegistry& r = TWindowRegistry::Instance();
  for (QWidget* known : r.Windows())
    if (known == w) return;
  r.OnAddWindow(w);
  new TSimWindowWatch(w);
  // This runs while the window is being destroyed and its derived parts are already gone, so w can
  // serve only to identify the entry to remove.
  QObject::connect(w, &QObject::destroyed, [w] { TWindowRegistry::Instance().OnDestroyWindow(w); });
}

void TdmSimulation::OnDestroyWindow(QWidget* Window) { TWindowRegistry::Instance().OnDestroyWindow(Window); }

std::vector<QWidget*> TdmSimulation::WindowList() { return TWindowRegistry::Instance().Windows(); }

std::vector<QWidget*> TdmSimulation::GetWindowListByName(const std::string& ClassName) {
  std::vector<QWidget*> list;
  for (QWidget* w : WindowList()) {
    // the class's own name, without the program's namespace
    std::string name = w->metaObject()->className();
    // For "qw::TOpenForm" the last "::" is at position 2, so 4 characters go and "TOpenForm" is
    // compared. A class without its own Q_OBJECT reports the name of its nearest base that has
    // one.
    if (const size_t colons = name.rfind("::"); colons != std::string::npos) name.erase(0, colons + 2);
    if (name == ClassName) list.push_back(w);
  }
  return list;
}

void TdmSimulation::ActivateWindow(QWidget* Window) {
  // Stored even when no window list form is open, since ApplicationEventsDeactivate relies on it
  // later.
  ActiveSimWindow() = Window;
  if (TWindowListForm* form = TWindowRegistry::Instance().WindowListForm()) form->SelectWindow(Window);
}

void TdmSimulation::ApplicationEventsActivate() {
  // With no active window the earlier one stays remembered instead of being overwritten with null.
  if (QWidget* active = QApplication::activeWindow()) ActiveSimWindow() = active;
}

void TdmSimulation::ApplicationEventsDeactivate() {
  QWidget* active = ActiveSimWindow();
  if (!active) return;
  // The remembered window may be of another kind; only when it is one of the graph windows does it
  // get a deactivate step.
  for (TQWFilterGraphs* w : GraphWindows())
    if (w == active) {
      w->FormDeactivate();
      return;
    }
}

void TdmSimulation::RenameWindow(QWidget* Window) { TWindowRegistry::Instance().OnRenameWindow(Window); }

void TdmSimulation::ReInitComboWindowList() {
  TWindowRegistry& r = TWindowRegistry::Instance();
  if (TWindowListForm* form = r.WindowListForm()) form->SetWindows(r.Windows());
}

void TdmSimulation::RefreshCaptionComboWindowList() {
  if (TWindowListForm* form = TWindowRegistry::Instance().WindowListForm()) form->RefreshCaptions();
}

void TdmSimulation::SendControlPanelMessage(double* A, int32_t B, double C) {
  if (!SimModelOpen()) return;
  AllSubsCallControlPanel(OwnRunData(), A, B, C);
}

void TdmSimulation::DoChangeEquationSet(TCustomExtLibraryInterfaceList* Sender) {
  if (!Sender || Sender != &ExtLibraryList()) return;
  // The equation set is changed first, so that the page told afterwards refills from the new
  // state.
  ChangeExtEquationSet(OwnRunData());
  // the wizard in simulation mode refills its coordinates page
  CallService(simulation::Services().ExtEquationSetChanged);
}

// Made on first use and not started here. The application owns the timer; the guarded pointer
// clears when it is deleted, and a later call would make a new one.
QTimer* TdmSimulation::TimerClusterClient() {
  static QPointer<QTimer> timer;
  if (!timer) {
    timer = new QTimer(QCoreApplication::instance());
    timer->setObjectName("TimerClusterClient");
    timer->setInterval(1000);
    QObject::connect(timer, &QTimer::timeout, [] { TimerClusterClientTimer(); });
  }
  return timer;
}

// The qw:: prefix is essential: without it the name would find this member and the function would
// call itself without end.
std::string TdmSimulation::ClusterSessionKey(const std::string& Session) { return qw::ClusterSessionKey(Session); }

void TdmSimulation::TimerClusterClientTimer() {
  if (!BatchMode) return;
  TRunValues& values = OwnRunData().Values;
  // a client window would take the process id and the percent; the
  // desktop here offers none (ClusterClientWindow stays 0), so that report
  // goes nowhere
  ReportClusterSession(values);
}

// The short path: no user events, no external libraries and no panel refresh. Expressions are
// always recomputed here, whatever AutoRefresh says, and after the positions.
void TdmSimulation::IdentifiersChangedShort() {
  if (!SimModelOpen()) return;
  TMainObject& m = OwnRunData().Main;
  m.GetIdentifierValues(OwnRunData());
  m.RefreshPosition(OwnRunData(), true);
  m.RefreshExpressions(OwnRunData(), false);
  if (TdmSimulation::Wizard) TdmSimulation::Wizard->RepaintAnimation();
  for (TAnimationWindow* w : AnimationWindowList)
    if (w) w->update();
}

void TdmSimulation::CallAllDoUser(int32_t Code) {
  if (SimModelOpen()) AllSubsCallDoUser(OwnRunData(), false, Code);
}

bool TdmSimulation::ChangeSingleIdentifier(TQWCustomObject* Model, const std::string& Name, double Value) {
  if (!Model || !Model->IdentifierList) return false;
  TIdentifier* id = Model->IdentifierList->FindByName(Name);
  // The comparison is exact. Setting the value an identifier already has leaves its expression
  // text alone and starts no recomputation.
  if (!id || !id->Numerical() || id->GetValue() == Value) return false;
  // the shortest text that reads back as the value
  std::string text = FloatToStrGeneral(Value, 15);
  // 0.1 gives "0.1" at 15 digits, which reads back equal and is kept. The sum 0.1 + 0.2 gives
  // "0.3", which reads back as a different number, so 17 digits are used: "0.30000000000000004".
  // That many digits are enough for any finite double.
  if (std::strtod(text.c_str(), nullptr) != Value) text = FloatToStrGeneral(Value, 17);
  id->SetExpression(text);
  IdentifiersChanged(nullptr);
  return true;
}

// The list argument is not used, so callers may pass null. Positions are refreshed before the user
// events, so the procedures see data that fits the new values, and again after them, to take in
// what the procedures changed.
void TdmSimulation::IdentifiersChanged(TIdentifierList*) {
  if (!SimModelOpen()) return;
  TMainObject& m = MainObject();
  m.GetIdentifierValues(OwnRunData());
  m.RefreshPosition(OwnRunData(), true);
  AllSubsCallDoUser(OwnRunData(), false, kParametersChanging);
  AllSubsCallDoUser(OwnRunData(), false, kParametersChanged);
  m.RefreshPosition(OwnRunData(), true);
  RefreshAfterIdentValues();
  // the external libraries take the identifiers' values, and their parameter window shows them
  if (ExtLibraryList().GetCount() > 0) ExtLibraryList().SetSimulinkParameters();
  // Comes after SetSimulinkParameters, so the window shows the values the libraries have just been
  // given.
  RefreshExtLibraryParameters();
}

void TdmSimulation::IdentMessage(TIdentifierForm*) {
  if (!SimModelOpen()) return;
  // At this event the call has not yet loaded the identifier values into the subsystems;
  // IdentifiersChanged does that next.
  AllSubsCallDoUser(OwnRunData(), false, kIdentMessageEvent);
  IdentifiersChanged(nullptr);
}

// Returns true without an open model as well, though nothing is set then. It refreshes through
// RefreshAfterIdentValues directly, so no parameter events are sent to the user procedures.
bool TdmSimulation::EquateIdentifiers(const std::string& Name, double Value, TIdentifier*) {
  if (!SimModelOpen()) return true;
  MainObject().SimModel->SetIdentValue(Name, true, Value);
  MainObject().GetIdentifierValues(OwnRunData());
  RefreshAfterIdentValues();
  return true;
}

bool TdmSimulation::ShouldEquateSelectedIdent(const std::string& Name) {
  if (!SimModelOpen()) return false;
  std::vector<TSimilarIdentEntry> list;
  MainObject().SimModel->GetSimilarIdents(Name, true, list);
  int32_t numeric = 0;
  for (const TSimilarIdentEntry& e : list)
    if (e.Ident && e.Ident->Numerical()) ++numeric;
  // The count includes the identifier being edited. A name found once gives 1 and there is nothing
  // to equate; found in two subsystems it gives 2.
  return numeric > 1;
}

bool TdmSimulation::EquateSelectedIdent(const std::string& Name, double Value, TIdentifier* Ident) {
  if (!SimModelOpen()) return false;
  // A false result ends here with no recomputation; otherwise one IdentifiersChanged covers all
  // the identifiers set.
  if (!SetSimilarIdentsValue(MainObject().SimModel, Name, Ident, true, Value)) return false;
  IdentifiersChanged(nullptr);
  return true;
}

bool TdmSimulation::MakeIdentMacros(int32_t Subsystem, int32_t MacroIndex, bool Force, int32_t Column) {
  TMainObject& main = OwnRunData().Main;
  // Subsystem counts from 1 and MacroIndex from 0. With three subsystems 1 to 3 are accepted, and
  // 3 reads list entry 2.
  if (!main.SimModel || Subsystem < 1 || Subsystem > static_cast<int32_t>(main.SimSubsystemList.size())) return false;
  auto* sub = dynamic_cast<TSimGeneralSubsystem*>(main.SimSubsystemList[static_cast<size_t>(Subsystem - 1)].get());
  if (!sub || MacroIndex < 0 || MacroIndex >= static_cast<int32_t>(sub->IdentMacros.size())) return false;
  std::vector<TIdentMacroLine> lines =
      IdentMacroLines(*main.SimModel, *sub->IdentMacros[static_cast<size_t>(MacroIndex)], Column);
  // No lines at all fails even with Force; a single line passes only with it.
  if (lines.size() < 2 && !(lines.size() == 1 && Force)) return false;
  std::vector<std::string> texts;
  std::vector<bool> checked;
  for (const TIdentMacroLine& l : lines) {
    texts.push_back(l.Text);
    checked.push_back(Subsystem == 1 || (l.Ident && l.Ident->ElOwner() == sub->Owner));
  }
  if (!RunCheckList(GetResText(kMsgMacroLines), texts, checked)) return false;
  bool written = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!checked[i]) continue;
    TIdentifier* id = lines[i].Ident;
    // A ticked line without a numeric identifier is skipped and does not count as written, so the
    // result can be false even after OK.
    if (!id || !id->Numerical()) continue;
    // the value as the line shows it
    const std::string& text = lines[i].Text;
    // For a line such as "m := 2.5" the last ":=" is at 2, the text from 4 on is " 2.5", and
    // trimming leaves "2.5" as the expression. The line has to contain ":=".
    id->SetExpression(Trim(text.substr(text.rfind(":=") + 2)));
    written = true;
  }
  // Called once after the loop, so the model is recomputed with the whole value set and never with
  // half of it.
  if (written) IdentifiersChanged(nullptr);
  return written;
}

std::vector<TIdentifier*> TdmSimulation::ChooseSelectedOfTheSameName(TQWCustomObject* Model, const std::string& Name) {
  std::vector<TIdentifier*> chosen;
  if (!Model) return chosen;
  std::vector<TSimilarIdentEntry> entries;
  Model->GetSimilarIdents(Name, true, entries);
  // Returns before the dialog, so the user is not shown an empty list.
  if (entries.empty()) return chosen;
  for (TSimilarIdentEntry& e : entries) e.Checked = true;
  if (!PickSimilarIdents(GetResText(kMsgSameName), entries)) return chosen;
  for (const TSimilarIdentEntry& e : entries)
    if (e.Checked && e.Ident) chosen.push_back(e.Ident);
  return chosen;
}

bool TdmSimulation::PickSimilarIdents(const std::string& Caption, std::vector<TSimilarIdentEntry>& Entries) {
  std::vector<std::string> texts;
  std::vector<bool> checked;
  for (const TSimilarIdentEntry& e : Entries) {
    texts.push_back(e.Text);
    checked.push_back(e.Checked);
  }
  if (!RunCheckList(Caption, texts, checked)) return false;
  // Reached only after OK, when RunCheckList has left one tick per text, in the order of Entries.
  for (size_t i = 0; i < Entries.size(); ++i) Entries[i].Checked = checked[i];
  return true;
}

void TdmSimulation::DoShowWizardVariables() { ShowVariableChoiceWindow(Wizard); }

bool TdmSimulation::QWOpenObject(QWidget* Owner, QPointer<TOpenForm>& Form, const std::string& Caption,
                                 const std::string& InitialPath, const std::string& SearchFile, std::string& Chosen) {
  // Cleared first, so Chosen is empty whenever false is returned.
  Chosen.clear();
  if (BatchMode || !qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  // the options' folder of the window, when it is one of the three
  std::string* last = nullptr;
  if (SimulatorOptions) {
    // Compares addresses, not the windows pointed to, so it works even before the window is made.
    // For any other Form last stays null and no folder is remembered.
    if (&Form == &OpenObjectForm) last = &SimulatorOptions->LastObjectPathes;
    if (&Form == &OpenMVCForm) last = &SimulatorOptions->LastMVCPathes;
    if (&Form == &OpenOptForm) last = &SimulatorOptions->LastOptPathes;
  }
  // Owner counts only when the window is made. It is reused afterwards, so an empty SearchFile
  // keeps the one from the call before; if its owner destroys it, the pointer clears and the next
  // call makes a new one.
  if (!Form) Form = new TOpenForm(Owner);
  TOpenForm& dialog = *Form;
  dialog.setWindowTitle(QString::fromStdString(Caption));
  if (!SearchFile.empty()) dialog.SearchFile = SearchFile;
  // The caller's path wins over the remembered folder; with neither, no search is started and the
  // window opens as it stands.
  const std::string start = !InitialPath.empty() ? InitialPath : last ? *last : std::string();
  if (!start.empty()) dialog.SearchObjects(start);
  if (dialog.exec() != QDialog::Accepted) return false;
  Chosen = dialog.ProjectPath();
  if (last && !dialog.FCurrentDir.empty()) *last = dialog.FCurrentDir;
  return true;
}

// The hooks are simply assigned, so a repeated call replaces them with equal ones. Only the signal
// connection below needs a guard against being made twice.
void InstallSimulationDataModule() {
  model::Services().SimilarIdentsPicker = [](const std::string& Caption, std::vector<TSimilarIdentEntry>& Entries) {
    return TdmSimulation::PickSimilarIdents(Caption, Entries);
  };
  // Stopping a timer that is not running does nothing, so the hook may be called when no report
  // was ever started.
  integration::Services().StopClusterTimer = [] { TdmSimulation::TimerClusterClient()->stop(); };
  ExtLibraryList().fOnChangeEquationSet = [](TCustomExtLibraryInterfaceList& List) {
    TdmSimulation::DoChangeEquationSet(&List);
  };
  // the libraries' settings ask for the variable choice of the simulation
  // main window (the wizard in simulation mode; none: nothing opens)
  ExtLibraryList().fOnShowWizardVariables = [](TCustomExtLibraryInterfaceList&) {
    if (TdmSimulation::Wizard) TdmSimulation::DoShowWizardVariables();
  };
  static bool watching = false;
  // Without a GUI application nothing is connected and the flag stays false, so a later call can
  // still make the connection.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()); app && !watching) {
    watching = true;
    // Each state other than active, such as inactive, hidden or suspended, counts as losing the
    // focus.
    QObject::connect(app, &QGuiApplication::applicationStateChanged, [](Qt::ApplicationState State) {
      if (State == Qt::ApplicationActive) TdmSimulation::ApplicationEventsActivate();
      else TdmSimulation::ApplicationEventsDeactivate();
    });
  }
}

// The newest panel takes over IdentifierWindow. A panel attached earlier keeps its handlers but is
// no longer refreshed after a change. The handlers capture nothing, since all they need is static.
void TdmSimulation::Attach(TIdentifierForm& Form) {
  IdentifierWindow = &Form;
  Form.SetMode(imIntegrator);
  Form.onChange = [](TIdentifierList* l) { IdentifiersChanged(l); };
  Form.OnEquate = [](const std::string& n, double v, TIdentifier* i) { return EquateIdentifiers(n, v, i); };
  Form.OnEquateSelected = [](const std::string& n, double v, TIdentifier* i) { return EquateSelectedIdent(n, v, i); };
  Form.OnShouldEquate = [](const std::string& n) { return ShouldEquateSelectedIdent(n); };
  Form.OnIdentMessage = [](TIdentifierForm* f) { IdentMessage(f); };
  // the grid takes the mode's editing
  Form.SetIdentifierList(Form.GetIdentifierList());
}

}  // namespace qw

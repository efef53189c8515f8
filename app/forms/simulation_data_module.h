#pragma once
// The simulation data module: the registry of the open simulation windows,
// and the identifier handlers of the simulation: values changed in the
// identifier panel while a model is open for simulation go into the
// run-time model, its expressions and its views.
#include <QPointer>
#include <QWidget>

class QTimer;

#include <cstdint>
#include <string>
#include <vector>

namespace qw {

class TIdentifier;
class TCustomExtLibraryInterfaceList;
class TIdentifierForm;
class TIdentifierList;
class TOpenForm;
class TQWCustomObject;
class TWizardForm;
struct TSimilarIdentEntry;

class TdmSimulation {
 public:
  // the identifier panel refreshed after a change (null: none open)
  static QPointer<TIdentifierForm> IdentifierWindow;
  // the wizard in simulation mode, whose views show the run-time model (null: none)
  static QPointer<TWizardForm> Wizard;

  // ---- the open simulation windows ----
  // registers a window once in the program's window list (an object that
  // is not a window is not registered); a window leaves it when destroyed
  static void OnAddWindow(QObject* Window);
  static void OnDestroyWindow(QWidget* Window);
  // the registered windows, in the order of registering
  static std::vector<QWidget*> WindowList();
  // the registered windows of exactly that class name
  static std::vector<QWidget*> GetWindowListByName(const std::string& ClassName);
  // the window box (the program's window list form, when it is open) kept
  // in step with the registered windows: a window made active has its item
  // selected, a new caption shows at once; without the form nothing happens
  static void ActivateWindow(QWidget* Window);
  static void RenameWindow(QWidget* Window);
  static void ReInitComboWindowList();
  static void RefreshCaptionComboWindowList();
  // the application gains or loses the focus: the graph window that was the
  // active window then takes its own activate or deactivate step
  static void ApplicationEventsActivate();
  static void ApplicationEventsDeactivate();

  // ---- the library side ----
  // the control-panel procedure of every subsystem's task library that has
  // one, with the subsystem's positions and velocities, A, its number, B and C
  static void SendControlPanelMessage(double* A, int32_t B, double C);
  // the program's external-library list changed its states: its equation
  // set goes to the first subsystem and the coordinates page shows the
  // subsystem again; any other list changes nothing
  static void DoChangeEquationSet(TCustomExtLibraryInterfaceList* Sender);

  // ---- progress report to a controlling client (unattended runs) ----
  // the timer: made disabled at 1000 ms; the run's end in batch mode stops it
  static QTimer* TimerClusterClient();
  // one tick: nothing outside batch mode; the progress to the client window
  // (none on this system); with a session name and reporting on, a session
  // key that has gone marks the session lost, else its "Progress" value,
  // when it has one, takes the run's progress
  static void TimerClusterClientTimer();
  // the registry key of a client session
  static std::string ClusterSessionKey(const std::string& Session);

  // the identifier values go into the run-time subsystems, the dependent
  // data and the expressions are recomputed, the views redrawn
  static void IdentifiersChanged(TIdentifierList* Sender);
  // the library event, then IdentifiersChanged
  static void IdentMessage(TIdentifierForm* Sender);
  // every identifier of that name in every subsystem takes the value
  static bool EquateIdentifiers(const std::string& Name, double Value, TIdentifier* Ident);
  // more than one numeric identifier of that name in the simulated model
  static bool ShouldEquateSelectedIdent(const std::string& Name);
  // the chosen like-named identifiers take the selected one's value; true
  // when the change was handled here
  static bool EquateSelectedIdent(const std::string& Name, double Value, TIdentifier* Ident);
  // the values into the subsystems, recomputed, expressions refreshed, views redrawn
  static void IdentifiersChangedShort();
  // the user procedure of every subsystem's task library with Code
  static void CallAllDoUser(int32_t Code);
  // the model's numeric identifier Name takes Value when it has another
  // value (IdentifiersChanged follows); false when nothing changed
  static bool ChangeSingleIdentifier(TQWCustomObject* Model, const std::string& Name, double Value);
  // installs the handlers of simulation mode on the panel
  static void Attach(TIdentifierForm& Form);
  // the identifiers of that name in Model and its subsystems' models in a
  // check-list window, all ticked; after OK the ticked ones (none after
  // Cancel, or when Model has none of that name)
  static std::vector<TIdentifier*> ChooseSelectedOfTheSameName(TQWCustomObject* Model, const std::string& Name);
  // the check-list window of like-named identifiers: the entries with their
  // ticks under Caption; true for OK, with the ticks the user left
  static bool PickSimilarIdents(const std::string& Caption, std::vector<TSimilarIdentEntry>& Entries);
  // applies value set Column of macro MacroIndex (0-based) of run-time
  // subsystem Subsystem: the identifiers of the macro's names take the set's
  // values; two lines or more (one with Force) are shown for the user to
  // tick first (the subsystem's own ticked, all of them for subsystem 1);
  // true when values were written
  static bool MakeIdentMacros(int32_t Subsystem, int32_t MacroIndex, bool Force, int32_t Column);

  // ---- objects and variables ----
  // the variable choice window of the simulation main window
  static void DoShowWizardVariables();
  // the three open-object windows, made on first use and kept: objects,
  // experiment files, optimization files
  static QPointer<TOpenForm> OpenObjectForm, OpenMVCForm, OpenOptForm;
  // the open-object window Form (made on first use, owned by Owner) under
  // Caption, looking for folders that hold SearchFile, starting in
  // InitialPath or the folder last used with that window; the folder it
  // shows at OK is remembered in the program options for that window, and
  // Chosen is the picked folder. True when the user confirmed
  static bool QWOpenObject(QWidget* Owner, QPointer<TOpenForm>& Form, const std::string& Caption,
                           const std::string& InitialPath, const std::string& SearchFile, std::string& Chosen);
};

// the program's start-up (after the run-time layer has started): the
// like-named identifiers' picker of the model side, the run's stop of the
// cluster-client timer and the external-library list's change handler
void InstallSimulationDataModule();

}  // namespace qw

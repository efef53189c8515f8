#pragma once
// The program's main window: the model wizard around the one open model,
// held as a CAD model. It makes the hidden model window, takes its tool bars
// and menu commands, and owns the model it shows.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "integration/run_values.h"

#include "input/forms/qw_wizard_form.h"
#include "simulation/run/run_data.h"

class QAction;
class QDockWidget;

namespace qw {

class TCadAnimationWindow;
class TIntTrajectoryWindow;
class TIdentifierList;
class TMainForm;
class TQWCADObject;
class TQWCadGraphs;
class THistogramForm;
class TRunFrameGate;

enum TObjectMode { omInput, omSimulation };

class TCadWizardForm : public TQWWizardForm {
  Q_OBJECT
 public:
  explicit TCadWizardForm(QWidget* parent = nullptr);
  ~TCadWizardForm() override;

  TObjectMode fObjectMode = omInput;
  TQWCADObject* CadObject = nullptr;  // the model shown (owned)
  int32_t InputModeCount = 0;         // tabs of input mode
  // run state: a run started and not ended, waiting in its pause, ended
  bool RunMode = false;
  bool PauseMode = false;
  bool StopMode = false;
  bool OutOfSimulation = true;     // the driver is outside its interval loop
  bool fSimulationProcess = false;  // a run is in progress
  double ht = 0.0;                  // the model time the driver has reached
  // the run is to pause at its next test (the run values of the program's own run)
  bool& PauseRequested = OwnRunData().Values.PauseRequested;
  TMainForm* Main() const { return fMainForm.get(); }

  // the wizard takes the model and frees the one it showed before
  void SetCadProject(std::unique_ptr<TQWCADObject> Model);
  void SetObjectMode(TObjectMode Mode);

  void SetWizardProject(TQWCustomObject* Obj) override;
  void ObjectDataModified(bool Modified) override;
  void MakeUnDo(int32_t Count, bool Undo) override;
  void AddModifyEvent(TModifyEvent Kind, TBasicElement* Element, QWidget* Control) override;
  void miExitClick();
  // the run's pause and stop commands
  void PauseClick();
  void StopClick();
  // start a run, or continue a paused one
  void RunClick();
  // the run's pause: waits with the messages processed until the run goes on
  // (true) or is stopped (false)
  bool PauseHandler();
  // whole seconds as hh:mm:ss
  static std::string SecondsToClockText(double x);

  // ---- the windows of simulation mode ----
  // a new graph window of the run (shown when the wizard is)
  TQWCadGraphs* GrWindowClick();
  // the linear analysis window's page and computations: the coordinates tab
  // is edited only on its steady-state and options pages; its results
  // refresh the coordinates, identifiers and element plots
  void LinFormPageChanged(QWidget* Page);
  void LinFormCompute(int32_t Code);
  // a new animation window of the run, 450 x 400
  TCadAnimationWindow* AnimationWindowClick();
  // a trajectory window of the run (also while simulation mode opens)
  TIntTrajectoryWindow* NewTrajectoryWindow();
  // a bar-chart window of the simulation
  THistogramForm* HistWindowClick();
  // the wizard's own 3D view when it is a CAD animation window (a GL view
  // needs a display with OpenGL); null otherwise
  TCadAnimationWindow* CadAnimationWindow() const;
  // the mode commands of the Object menu: simulation (Ctrl+M), back to input, run (Ctrl+R)
  QAction *miModeling = nullptr, *miToInput = nullptr, *miRunSimulation = nullptr;
  // the form of the integration tab of simulation mode (none: the tab shows tab 0)
  TFormClass IntegrationFormClass;

  // ---- the tab map: kinds 1 and 11 have no tab; the assembly tree (15)
  // follows the object parameters, the CAD coordinates (17) come last ----
  int32_t TabIndexOfKind(int32_t Kind) const override;
  int32_t KindOfTab(int32_t Tab) const override;
  int32_t GetImageIndex(int32_t Tab, int32_t Index) override;

 protected:
  bool FormClose() override;
  void showEvent(QShowEvent* e) override;
  // the shell's keys first, then the run's keys, whatever control of the
  // wizard has the focus
  bool FormKeyDown(QKeyEvent* Key) override;
  // a key sent to the window itself (no control took it) is a run key too
  void keyPressEvent(QKeyEvent* e) override;
  // the run's keys also in the run's own windows (graph and animation windows)
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  std::unique_ptr<TQWCADObject> fModel;
  std::unique_ptr<TMainForm> fMainForm;
  // turns the model wizard's tabs into the CAD wizard's
  void MakeCadTabs();
  // a tool window floats: it joins the window list under its caption; docked it leaves it
  void DockFormUndocked(QDockWidget* Form);
  void DockFormDocked(QDockWidget* Form);
  void RunLoop();
  void EndRun();
  // the frames asked for of the run's views begin their drawing
  void StartViewFrames();
  // the animation windows draw the present state; with Frames they record a frame
  void RefreshRunWindows(bool Frames);
  // after an output: the progress fields, the tabs and the views at most 30
  // times a second (less often while a frame costs more than a fifth of the
  // time), the window system polled; Now shows the state at once
  void RunWindowsPass(bool Now);
  // the progress fields and the tabs show the run's state
  void ShowRunProgress();
  double fFrameDue = 0.0;         // coarse clock of the next frame of a run
  double fFrameInterval = 0.0;    // seconds between frames, after the cost of the last one
  // while a run goes, the windows that show it are composed only at its frames
  std::unique_ptr<TRunFrameGate> fFrameGate;
  void HoldRunWindows();
  // the graph windows stored as text when simulation mode was last left come back
  void DoAddGrWindows();
  // the run's windows go: the graph windows as text into the model's list, the others closed
  void CloseRunWindows();
  void AddIntegrationTab();
  void RemoveSimulationTabs();
  void SetSimulationProcess(bool Running) { fSimulationProcess = Running; }
  // the commands of the mode: input (false) or simulation (true)
  void SetModeCommands(bool Simulation);
  // Esc pauses a run and stops a paused one, S and F4 stop; true when the key was one of them
  bool RunKey(QKeyEvent* Key);
  bool fRunBegun = false;       // IntegrBegin succeeded and IntegrEnd is due
  bool fHaveLastState = false;  // a run of this mode left its state in fLastX, fLastV
  std::vector<double> fLastX, fLastV;
  // the end time, output step and tolerance the run took from the model
  std::array<double, 3> fTakenRun{};
  std::vector<double> fEndX, fEndV;  // the run-time state just after the end of that run
  double fCpuSeconds = 0.0, fPauseSeconds = 0.0;
  // the tab and the list editor's page that input mode showed last
  int32_t OldTab = -1, OldIndex = -1;
};

// the one main window
extern TCadWizardForm* CadWizardForm;

}  // namespace qw

#pragma once
// The model window: the holder of the program's model commands (new, open,
// recent files, save, save as, undo and redo, check data, window list,
// about). It is never shown: the CAD wizard takes its tool bars and its menu.
#include <QObject>
#include <QPointer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QLineEdit;
class QProgressBar;
class QMenu;
class QToolBar;
class QToolButton;
class QTabBar;
class QTranslator;
class QUrl;
class QWidget;

namespace qw {

class TLinForm;

class TAdamsForm;
class TCadWizardForm;
class TComponentDragInfoForm;
class TComponents;
class TComponentWizard;
class TCompilForm;
class TCoordTransfForm;
class TEdit_Main;
class TdmInputForm;
class TInpOptionsForm;
class TQWCADObject;
class TQWCustomObject;
class TQWGraphConverterForm_v2;
class TQWMBSObject;
class TQWWizardForm;
class TSubsystem;

// the recent model files, newest first, at most 10; stored under the
// program's key, section "MRCADInputProjects"
class TMRUManager {
 public:
  static constexpr int32_t kCapacity = 10;
  std::vector<std::string> Strings;
  void Add(const std::string& name);  // to the top; an entry already listed moves there
  void Remove(const std::string& name);
  bool Contains(const std::string& name) const;
  void Load();
  void Save() const;
};

class TMainForm : public QObject {
  Q_OBJECT
 public:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  explicit TMainForm(TCadWizardForm* wizard);
  ~TMainForm() override;

  // ---- commands (menu items and tool buttons by object name) ----
  QAction* miNewMBSObject = nullptr;
  QAction* miOpenMBSObject = nullptr;
  QMenu* miReopen = nullptr;
  QAction* miSave = nullptr;
  QAction* miSaveAs = nullptr;
  QAction* miExit = nullptr;
  QMenu* miEdit = nullptr;
  QAction* miUnDo = nullptr;
  QAction* miReDo = nullptr;
  QAction* miCheckData = nullptr;
  QAction* miWindowList = nullptr;
  QAction* miCoordTransform = nullptr;
  QAction* miOptions = nullptr;
  QAction* miEditor = nullptr;
  QAction* miCalculator = nullptr;
  QAction* miInspector = nullptr;
  QAction* miExplorer = nullptr;
  QAction* miIdentifiers = nullptr;
  QAction* miSynthesis = nullptr;    // generate (F8): follows tbtnCompile
  QAction* miCompile = nullptr;      // compile (Ctrl+F9): follows tbtnCompile
  // the modes and the run: each item follows its tool button's state
  QAction* miModeling = nullptr;       // to simulation mode (Ctrl+M)
  QAction* miToInput = nullptr;        // back to input mode (Ctrl+I)
  QAction* miRunSimulation = nullptr;  // start or continue a run (Ctrl+R)
  QAction* miLAnalysis = nullptr;      // linear analysis (Ctrl+L): enabled in simulation mode
  QAction* miControlFile = nullptr;  // the control file of the open run (simulation mode)
  QAction* miElementFile = nullptr;  // always disabled
  QAction* miImpotMSCAdams = nullptr;  // in the CAD import submenu
  // CAD import: the submenu and the tool button's drop-down; the item's tag is its kind
  QMenu* miCAD = nullptr;
  QAction* miSolidWorks1 = nullptr;
  QAction* miImportKompas = nullptr;
  QAction* miInventor1 = nullptr;
  QAction* miQWCadFile = nullptr;
  QAction* miCADNeutral1 = nullptr;
  QAction* mi3dsAsc = nullptr;
  QToolButton* tbtnCadConvert = nullptr;
  QMenu* puCad = nullptr;
  QAction* miSolidWorks = nullptr;
  QAction* miInventor = nullptr;
  QAction* miKompas = nullptr;
  QAction* mi3ds = nullptr;
  QAction* miQWCad1 = nullptr;
  QAction* miCADNeutral = nullptr;
  QAction* miContextHelp = nullptr;  // the help contents
  QAction* miAbout = nullptr;
  QToolButton* tbtnCalculator = nullptr;
  QToolBar* ToolBarOpenSave = nullptr;
  QToolBar* ToolBarTools = nullptr;
  QToolBar* ToolBarProcesses = nullptr;
  QToolBar* ToolBarComponentTool = nullptr;  // hidden: the element clipboard is not offered
  QToolBar* ToolBarComponents = nullptr;     // the component palette's bar
  QToolBar* ToolBarWindows = nullptr;
  QToolBar* ToolBarSimulationProcess = nullptr;
  QToolBar* ToolBarLinearAnalysis = nullptr;
  QToolButton* tbtnEquations = nullptr;
  QToolButton* tbtnSimulation = nullptr;
  QToolButton* tbtnToInputMode = nullptr;
  QToolButton* tbtnRun = nullptr;
  QToolButton* tbtnPause = nullptr;
  QToolButton* tbtnStop = nullptr;
  QProgressBar* Gauge = nullptr;  // the run's progress, 0-100
  QLineEdit* edCPUTime = nullptr;
  QLineEdit* edSimulationTime = nullptr;
  QToolButton* tbtnCompile = nullptr;
  // the tool bars whose placement is stored, in their order
  std::vector<QToolBar*> tbList;
  QToolButton* tbtnUnDo = nullptr;
  QToolButton* tbtnReDo = nullptr;
  QMenu* puUnDo = nullptr;
  QMenu* puReDo = nullptr;

  TMRUManager MRUManager;
  // the input data module: made at the link with the main window
  std::unique_ptr<TdmInputForm> dmInputForm;
  std::string PathName;          // folder last used by Open and Save As
  std::string Load_Object_Name;  // model queued to be opened at start
  bool OpenLastObject = false;

  // ---- projects ----
  TQWCustomObject* GetActiveProject() const { return fActiveProject; }
  void SetActiveProject(TQWCustomObject* Obj);
  // the model of Entry, a subsystem of Owner, edited in a model wizard window of its own;
  // the owner's window waits disabled until that window closes
  void ShowSubsystem(TQWMBSObject* Owner, TSubsystem* Entry);
  // start-up link with the wizard and its first model (the body "Ground")
  void OpenFromCad(TQWCADObject* CadObject);
  // opens a model folder or model file into a new model that replaces the
  // open one; a model that cannot be read replaces nothing; empty: a new model
  bool SimpleOpen(const std::string& FolderOrText, const std::string& FileName, bool FromString);
  void NewSimple();
  void Open();
  void MRUManagerClick(const std::string& RecentName);
  // the project's window closes: its file goes to the top of the recent list
  void CloseProject(TQWCustomObject* Obj);
  void FormActivate();

  // ---- saving ----
  bool Save();
  bool SaveAs();
  // false when the user cancels; Yes saves first (a failed save cancels)
  bool SaveWithRequest();
  // the model into its model folder: "input.qwd", the folder's model text,
  // then the picture "object.bmp"; the result is that of the model text
  bool SimpleSave();

  // ---- undo and redo ----
  void tbtnUnDoClick(int32_t Steps);
  void tbtnReDoClick(int32_t Steps);
  void puUnDoPopup(QMenu* Menu, bool Redo);
  void RefreshUnDoButtons();

  // ---- CAD import ----
  // whether the automation server of a CAD system (kind 0 SolidWorks, 1
  // KOMPAS, 2 Inventor) can be reached: SolidWorks through the program's CAD
  // hooks (CadServices()), the others never here
  static bool CadSystemAvailable(int32_t Kind);
  // the import's kind after the CAD systems' 0 .. 3: a STEP file
  static constexpr int32_t kStepImport = 4;
  // the import of kind 0 SolidWorks, 1 KOMPAS, 2 Inventor, 3 a CAD text
  // file, 4 a STEP file (read by the STEP reader after the selection form's
  // options, into the CAD text as the converter writes it): the new model is
  // a modified, newly created "QWObject"; a CAD system that cannot be
  // reached is said so at once
  void miImportCadClick(int32_t Kind);
  // the 3DS/ASC graphic converter window: made once, listed in the window
  // list, shown; later calls bring it forward
  void miGraphicConverterClick();
  QPointer<TQWGraphConverterForm_v2> GraphConverterForm;  // while it is open
  // the ADAMS import window: made on first use, shown without blocking;
  // the model text it hands over opens as a new model
  void miImpotMSCAdamsClick();
  QPointer<TAdamsForm> AdamsForm;
  // the linear analysis window while it is open
  QPointer<TLinForm> LinForm;
  void LinearAnalysisClick();
  // the tool bars of the window (disabled while a parameter sweep runs)
  void SetToolBarsEnabled(bool Value);
  // the close-subsystem window for a subsystem's own window
  void ShowCloseSubsystem(TQWWizardForm* Window);

  void miDataVerify();
  // the wizard to simulation mode when the model's data are complete; else
  // the model's errors (code 210) and the protocol tab
  void btnSimulationClick();
  void btnToInputModeClick();
  // generate: saves a modified model, checks it and shows the generate form
  void btnEquationsClick();
  // compile: the task library of a checked model with up-to-date equations
  void btnCompileClick();
  // whether the compiler of the model's language is there; offers the options until it is or the user says No
  bool CompilerFound(TQWMBSObject& Obj);
  // generate and compile are offered for a main model with symbolic equations
  void SetEquationsType();
  TCompilForm* CompilForm = nullptr;  // made on first use
  void miWindowListClick();
  // the text editor: made on first use, listed in the window list; later
  // calls bring it forward
  void miEditorClick();
  TEdit_Main* Editor = nullptr;  // while it is open
  // a new calculator window on every call, listed in the window list
  QWidget* miCalculatorClick();
  void miAboutClick();
  // the coordinate transformation window: made once, given the active project, shown
  void miCoordTransformClick();
  // the options dialog, shown modally
  void miOptionsClick();
  TCoordTransfForm* CoordTransfForm = nullptr;  // while it is open
  // the wizard's tool windows: each command shows its window
  void miInspectorClick();
  void miExplorerClick();
  void miIdentifiersClick();
  // a tool window's command is offered while the window floats, or is docked and hidden
  void RefreshShowItems();

  // ---- help ----
  // the help file and topic of a help context: the page shown is the
  // topic's page in the help file's folder of local pages (its index when
  // the topic has no page of its own)
  struct THelpTopic {
    std::string File;  // the help file, below the program folder
    int32_t Context = 0;
    std::string Page;  // the local page shown
  };
  static THelpTopic HelpTopicOf(int32_t Context);
  bool HelpRequest(int32_t Context);
  std::string FileName;  // the help file last chosen
  // shows a local page; the desktop's browser unless a test puts its own
  std::function<bool(const QUrl&)> OpenHelpPage;
  void RefreshReopenMenu();
  // the clock's tick: the time of day in the computing-time box, outside a run
  void TimerTimer();

  // ---- the component palette ----
  // the palette sets (set i from the library files of list i)
  std::array<std::unique_ptr<TComponents>, 3> Components;
  uint8_t fqwotCurrent = 255;  // the set shown; 255 none
  QTabBar* QWComponents = nullptr;  // a tab per library of the set shown
  QWidget* PanelForButtons = nullptr;
  QToolButton* btnFirst = nullptr;  // the first button, the model of the others
  std::vector<QToolButton*> cButtons;
  int32_t ButtonsInUse = 0;
  int32_t FComponentAddMode = 1;  // 0 adds at once, 1 by dragging into the view
  QWidget* PanelForDragCancel = nullptr;
  QToolButton* btnCancelDrag = nullptr;  // down: no component is dragged
  QMenu* puComponents = nullptr;
  QAction* miVisualComponentAdd = nullptr;  // checked: drag mode
  QAction* miComponentWizard = nullptr;
  TComponentDragInfoForm* ComponentDragInfoForm = nullptr;
  std::string ComponentHint;
  TComponentWizard* ComponentWizard = nullptr;  // while it is open
  // set i again from its library files
  void ReadLibraries(int32_t i);
  // shows set i on the palette (255: none, the palette hidden)
  void SetVCControl(int32_t i);
  void SelectObjectKindPalette(int32_t i);
  void ShowPaletteTab(int32_t t);
  void QWComponentsChange(int Index);
  void btnFirstClick(QToolButton* Sender);
  // the component of a file to the active model, at once or by a drag
  void StartComponentAdd(const std::string& File, const std::string& Hint, bool AutoPos);
  void DragCancel();
  void btnCancelDragClick(QObject* Sender);
  void miVisualComponentAddClick();
  // the component wizard: made on first use, brought forward after
  void miComponentWizardClick();

  // ---- tool bar placement, under the program's key + "\ToolBars\QWCAD\" + name ----
  // rows from the stored tops (none below the second row), order in a row
  // from the stored lefts; the palette bar after every other visible bar
  void RestoreToolBarPlacement();
  void SaveToolBarPlacement() const;

 private:
  TCadWizardForm* fWizard;
  TQWCustomObject* fActiveProject = nullptr;
  void MakeActions();
  void MakePalette();
  // the model file of the project for the recent list
  std::string RecentFileOf(TQWCustomObject* Obj) const;
};

// the one model window
extern TMainForm* MainForm;
// the English resource module: the translation file "QWSprig.enu" of a
// folder (the program's), installed once before the first window when it can
// be loaded (the application owns it); a missing or unreadable one leaves the
// built-in texts, silently (null)
QTranslator* InstallResourceModule(const std::string& Folder);

// the main window's 3D view of input mode; none (a plain panel) when the
// display offers no OpenGL
std::function<QWidget*(QWidget* Parent)> InputViewClass();
// the options dialog while it is open
extern TInpOptionsForm* InpOptionsForm;

}  // namespace qw

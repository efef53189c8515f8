#include "app/forms/main_form.h"

#include "app/core/batch_run.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QTranslator>
#include <QDockWidget>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QUrl>
#include <QMenu>
#include <QImage>
#include <QMenuBar>
#include <QOpenGLContext>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>

#include "linear/forms/lin_form.h"
#include "simulation/forms/ext_library_parameters_form.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "app/forms/cad_animation_window.h"
#include "app/forms/cad_wizard_form.h"
#include "app/forms/cad_wizard_tabs.h"
#include "app/forms/control_file_commands.h"
#include "app/forms/input_data_module.h"
#include "app/forms/input_graphs.h"
#include "app/forms/shell_dialogs.h"
#include "app/forms/soil_data_window.h"
#include "app/forms/vector_force_graphs.h"
#include "cad/cad_names.h"
#include "cad/cad_object.h"
#include "cad/cad_writers.h"
#include "cad/forms/adams_form.h"
#include "cad/forms/graph_converter_form.h"
#include "cad/forms/item_select_form.h"
#include "cad/kompas.h"
#include "cad/services.h"
#include "cad/solidworks_reader.h"
#ifdef QW_HAVE_STEP
#include "cad/step/step_document.h"
#endif
#include "foundation/app_globals.h"
#include "foundation/file_kinds.h"
#include "foundation/forms/event_guard.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "foundation/text_utils.h"
#include "input/forms/component_drag.h"
#include "input/forms/component_library.h"
#include "input/forms/component_wizard.h"
#include "input/forms/coord_transf_form.h"
#include "input/forms/form_util.h"
#include "input/forms/identifier_picker.h"
#include "input/forms/input_animation_window.h"
#include "input/forms/input_options_form.h"
#include "input/forms/open_form.h"
#include "input/forms/qw_wizard_form.h"
#include "input/forms/services.h"
#include "input/forms/text_editor.h"
#include "input/forms/window_list.h"
#include "input/forms/wizard_panels.h"
#include "model/forms/identifier_window.h"
#include "model/identifiers.h"
#include "model/input_options.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "model/subsystems.h"
#include "model/undo.h"
#include "modeltext/error_code_messages.h"
#include "modeltext/expressions/function_library.h"
#include "platform/files.h"
#include "platform/settings_store.h"
#include "results/wizard/variables_wizard.h"

namespace qw {

using forms::QStr;
namespace fs = std::filesystem;

TMainForm* MainForm = nullptr;
TInpOptionsForm* InpOptionsForm = nullptr;

QTranslator* InstallResourceModule(const std::string& Folder) {
  auto module = std::make_unique<QTranslator>();
  const QString file = QStr((fs::path(Folder) / "QWSprig.enu").string());
  if (!QFileInfo(file).isFile() || !module->load(file) || !QCoreApplication::installTranslator(module.get()))
    return nullptr;
  module->setParent(QCoreApplication::instance());
  return module.release();
}

std::function<QWidget*(QWidget* Parent)> InputViewClass() {
  // a display without OpenGL windows gets a plain panel in the centre
  const QString platform = QGuiApplication::platformName();
  if (platform == "offscreen" || platform == "minimal") return nullptr;
  QOpenGLContext probe;
  if (!probe.create()) return nullptr;
  return [](QWidget* parent) -> QWidget* { return new TInpAnimationWindow(parent); };
}

namespace {
const std::string kMRUKey = std::string(kInputOptionsKey) + "\\MRCADInputProjects";
constexpr platform::SettingsRoot kUser = platform::SettingsRoot::CurrentUser;

// a model folder: a folder, or the "input.dat" or "input.qwd" inside one
bool ModelFolderOf(const fs::path& p, fs::path& folder) {
  std::error_code ec;
  if (fs::is_directory(p, ec)) {
    folder = p;
    return true;
  }
  const std::string stem = LowerCase(p.stem().string());
  const std::string ext = LowerCase(p.extension().string());
  if (stem == "input" && (ext == ".dat" || ext == ".qwd") && p.has_parent_path() && fs::is_directory(p.parent_path(), ec)) {
    folder = p.parent_path();
    return true;
  }
  return false;
}

// the user's models folder: "My models" in the home folder (made when asked
// and missing); without a usable home folder the program's own
std::string UserModelsFolder(bool make) {
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return DataFolder + "/My models";
  const fs::path folder = fs::path(home) / "My models";
  std::error_code ec;
  if (make && !fs::is_directory(folder, ec)) fs::create_directories(folder, ec);
  return folder.string();
}

// a new model: in the user's models folder, its gravity components shown as numbers
void NewModelDefaults(TQWCustomObject& model, bool makeFolder) {
  model.SetPath(UserModelsFolder(makeFolder));
  for (std::string& g : model.Gravitation)
    if (Trim(g).empty()) g = "0";
}
}  // namespace

// ---------------------------------------------------------------- recent files

void TMRUManager::Add(const std::string& name) {
  if (name.empty()) return;
  Remove(name);
  Strings.insert(Strings.begin(), name);
  if (static_cast<int32_t>(Strings.size()) > kCapacity) Strings.resize(kCapacity);
}

void TMRUManager::Remove(const std::string& name) {
  Strings.erase(std::remove_if(Strings.begin(), Strings.end(), [&](const std::string& s) { return s == name; }),
                Strings.end());
}

bool TMRUManager::Contains(const std::string& name) const {
  return std::find(Strings.begin(), Strings.end(), name) != Strings.end();
}

void TMRUManager::Load() {
  Strings.clear();
  if (!platform::SettingsKeyExists(kUser, kMRUKey)) return;
  for (int32_t i = 0; i < kCapacity; ++i) {
    auto v = platform::SettingsRead(kUser, kMRUKey, "File" + std::to_string(i + 1));
    if (v && !v->text.empty() && !Contains(v->text)) Strings.push_back(v->text);
  }
}

void TMRUManager::Save() const {
  platform::SettingsDeleteKey(kUser, kMRUKey);
  platform::SettingsCreateKey(kUser, kMRUKey);
  for (size_t i = 0; i < Strings.size(); ++i)
    platform::SettingsWriteString(kUser, kMRUKey, "File" + std::to_string(i + 1), Strings[i]);
}

// ---------------------------------------------------------------- creation

TMainForm::TMainForm(TCadWizardForm* wizard) : QObject(nullptr), fWizard(wizard) {
  setObjectName("MainForm");
  MainForm = this;
  InstallVectorForceGraphs();
  MakeActions();
  // a crash report's leftover goes (a link standing there goes, not what it names)
  {
    std::error_code ec;
    const fs::path leftover = fs::path(DataFolder) / "bugreport" / "stackinfo.txt";
    const fs::file_status st = fs::symlink_status(leftover, ec);
    if (!ec && (fs::is_regular_file(st) || fs::is_symlink(st))) fs::remove(leftover, ec);
  }
  QApplication::setApplicationDisplayName(forms::ResQ(565));
  platform::SettingsCreateKey(kUser, kInputOptionsKey);
  platform::SettingsWriteString(kUser, kInputOptionsKey, "InpRun", "1");
  SetActiveProject(nullptr);
  MRUManager.Load();
  OpenLastObject = false;
  // the input options of the settings store
  InputOptions = std::make_unique<TInputOptions>();
  // the component libraries of palette set 0 are loaded and saved with the options
  InputOptionLists.ComponentLibraries = &ComponentLibraryLists[0];
  InputOptions->LoadFromRegistry();
  ReadLibraries(0);
  // the view's drop ends a drag: the palette goes back to idle
  inputforms::Services().ComponentDragEnded = [this] { DragCancel(); };
  if (InputOptions && InputOptions->OpenLastObject && !MRUManager.Strings.empty() && Load_Object_Name.empty()) {
    Load_Object_Name = MRUManager.Strings.front();
    MRUManager.Strings.erase(MRUManager.Strings.begin());
    OpenLastObject = true;
  }
  RefreshReopenMenu();
  // a CAD model file keeps the main window's place, and a read one gives it back
  CadServices().GetWizardPlace = [this](TQWCADObject&, std::array<int32_t, 4>& place) {
    place = {fWizard->x(), fWizard->y(), fWizard->width(), fWizard->height()};
    return true;
  };
  CadServices().SetWizardPlace = [this](TQWCADObject&, int32_t which, int32_t value) {
    // a window too small to be seen keeps a size that can be
    constexpr int32_t kSmallest = 100;
    switch (which) {
      case 0: fWizard->move(value, fWizard->y()); break;
      case 1: fWizard->move(fWizard->x(), value); break;
      case 2: fWizard->resize(std::max(value, kSmallest), fWizard->height()); break;
      case 3: fWizard->resize(fWizard->width(), std::max(value, kSmallest)); break;
      default: break;
    }
  };
  // the wizard's model keeps its view, its vectors and its graph windows; another model its stored text
  CadServices().SaveWindows = [this](TQWCADObject& model, std::vector<std::string>& lines) {
    TCadAnimationWindow* view = fWizard->CadAnimationWindow();
    if (view && fWizard->CadObject == &model) view->SaveParameters(lines);
    else lines.insert(lines.end(), model.hAWindowText.begin(), model.hAWindowText.end());
    lines.insert(lines.end(), model.GrWindowList.begin(), model.GrWindowList.end());
  };
  // the program's help handler: a help context shows its local page
  foundation::Services().MessageHelp = [this](int32_t Context, const std::string&) { HelpRequest(Context); };
  // the input windows draw their tables in graph windows
  InstallInputGraphServices();
  // the data-set forms pick their identifiers in the element tree
  InstallIdentifierPicker();
  inputforms::Services().ShowSubsystem = [this](TQWMBSObject* Owner, TSubsystem* Entry) {
    ShowSubsystem(Owner, Entry);
  };
  // the wizard's tab row as the options say
  SetMultiLineTabs(fWizard->TabControl, InputOptions && InputOptions->MultiLineConstructor);
  RestoreToolBarPlacement();
  // Open starts in the default folder of the options
  PathName = InputOptions && !InputOptions->LastInpObjectPathes.empty() ? InputOptions->LastInpObjectPathes
                                                                       : ProgramFolder;
  // the clock: outside a run the computing-time box shows the time of day
  auto* clock = new QTimer(this);
  clock->setObjectName("Timer");
  clock->setInterval(1000);
  connect(clock, &QTimer::timeout, this, [this] { TimerTimer(); });
  clock->start();
  TimerTimer();
  // F4 switches the 3D view between the whole model and one element; in a
  // run it also stops the run, as it does where the view does not take it
  if (TInpAnimationWindow* view = fWizard->InputWindow())
    if (QAction* full = view->Action("tbtnFullSingle"))
      connect(full, &QAction::triggered, this, [this] {
        GuardedEvent([this] {
          if (fWizard->PauseMode || fWizard->RunMode) fWizard->StopClick();
        });
      });
}

TMainForm::~TMainForm() {
  inputforms::Services().ComponentDragEnded = nullptr;
  if (InputOptionLists.ComponentLibraries == &ComponentLibraryLists[0]) InputOptionLists.ComponentLibraries = nullptr;
  OpenModelList.clear();
  OpenModelFormList.clear();
  MRUManager.Save();
  // the subsystem folders, rewritten in their order
  {
    const std::string key = std::string(kInputOptionsKey) + "\\SSLibraries";
    platform::SettingsDeleteKey(kUser, key);
    platform::SettingsCreateKey(kUser, key);
    for (size_t i = 0; i < LibraryPathList.size(); ++i)
      platform::SettingsWriteString(kUser, key, LibraryPathList[i], std::to_string(i));
  }
  SaveToolBarPlacement();
  platform::SettingsWriteString(kUser, kInputOptionsKey, "InpRun", "0");
  if (MainForm == this) {
    MainForm = nullptr;
    foundation::Services().MessageHelp = nullptr;
    CadServices().GetWizardPlace = nullptr;
    CadServices().SetWizardPlace = nullptr;
    RemoveInputGraphServices();
    inputforms::Services().ShowSubsystem = nullptr;
    CadServices().SaveWindows = nullptr;
  }
}

void TMainForm::MakeActions() {
  QMenuBar* bar = fWizard->menuBar();
  QStyle* st = fWizard->style();
  auto action = [&](QMenu* menu, const char* name, const QString& text, const QKeySequence& key, auto handler) {
    auto* a = new QAction(text, fWizard);
    a->setObjectName(name);
    if (!key.isEmpty()) a->setShortcut(key);
    menu->addAction(a);
    connect(a, &QAction::triggered, this, [this, handler] { GuardedEvent([&] { handler(); }); });
    return a;
  };
  // File
  QMenu* file = bar->addMenu(tr("&File"));
  file->setObjectName("miFile");
  miNewMBSObject = action(file, "miNewMBSObject", tr("&New"), QKeySequence("Ctrl+N"), [this] { NewSimple(); });
  miOpenMBSObject = action(file, "miOpenMBSObject", tr("&Open..."), QKeySequence("Ctrl+O"), [this] { Open(); });
  miReopen = file->addMenu(tr("&Reopen"));
  miReopen->setObjectName("miReopen");
  miSave = action(file, "miSave", tr("&Save"), QKeySequence("Ctrl+S"), [this] { Save(); });
  miSaveAs = action(file, "miSaveAs", tr("Save &As..."), QKeySequence(), [this] { SaveAs(); });
  file->addSeparator();
  miExit = action(file, "miExit", tr("E&xit"), QKeySequence("Alt+X"), [this] { fWizard->miExitClick(); });
  // Edit: undo and redo (the element clipboard is not offered); disabled
  // until a model is active
  miEdit = bar->addMenu(tr("&Edit"));
  miEdit->setObjectName("miEdit");
  miUnDo = action(miEdit, "miUnDo", tr("&Undo"), QKeySequence(), [this] { tbtnUnDoClick(1); });
  miReDo = action(miEdit, "miReDo", tr("&Redo"), QKeySequence(), [this] { tbtnReDoClick(1); });
  miEdit->setEnabled(false);
  // Object
  QMenu* object = bar->addMenu(tr("&Object"));
  object->setObjectName("miObject");
  miCheckData = action(object, "miCheckData", tr("&Check data"), QKeySequence("F7"), [this] { miDataVerify(); });
  // generation and compilation: enabled by SetEquationsType
  miSynthesis = action(object, "miSynthesis", tr("&Generate equations"), QKeySequence("F8"), [this] { btnEquationsClick(); });
  miCompile = action(object, "miCompile", tr("Co&mpile"), QKeySequence("Ctrl+F9"), [this] { btnCompileClick(); });
  miSynthesis->setEnabled(false);
  miCompile->setEnabled(false);
  miModeling = action(object, "miModeling", forms::ResQ(930), QKeySequence("Ctrl+M"), [this] { btnSimulationClick(); });
  miToInput = action(object, "miToInput", tr("&Input mode"), QKeySequence("Ctrl+I"), [this] { btnToInputModeClick(); });
  object->addSeparator();
  miRunSimulation =
      action(object, "miRunSimulation", forms::ResQ(1100), QKeySequence("Ctrl+R"), [this] { fWizard->RunClick(); });
  miLAnalysis = action(object, "miLAnalysis", forms::ResQ(1590), QKeySequence("Ctrl+L"), [this] { LinearAnalysisClick(); });
  miLAnalysis->setEnabled(false);
  // the output variables of the model opened for simulation
  object->addSeparator();
  action(object, "miVariablesWizard", tr("&Variables wizard..."), QKeySequence("Alt+V"),
         [this] { ShowVariableChoiceWindow(fWizard); });
  action(object, "miVariableList", tr("Variable &list..."), QKeySequence("Alt+L"),
         [this] { ShowVariableListWindow(fWizard); });
  action(object, "miRunDescription", tr("Run &description..."), QKeySequence(),
         [this] { ShowRunDescriptionWindow(fWizard); });
  // the parameters of the external libraries coupled to the model
  action(object, "miExtLibraryParameters", forms::ResQ(7201), QKeySequence(),
         [this] { ShowExtLibraryParameters(fWizard, std::string()); });
  // the model's soil parameter set in the terrain data window
  action(object, "miSoilData", forms::ResQ(2201), QKeySequence(),
         [this] { ShowModelSoilData([this] { return fWizard->Model(); }, fWizard); });
  // Instruments
  QMenu* tools = bar->addMenu(tr("&Instruments"));
  tools->setObjectName("miInstruments");
  miEditor = action(tools, "miEditor", forms::ResQ(1594), QKeySequence("Ctrl+E"), [this] { miEditorClick(); });
  miCalculator = action(tools, "miCalculator", forms::ResQ(1595), QKeySequence(), [this] { miCalculatorClick(); });
  miInspector = action(tools, "miInspector", forms::ResQ(1375), QKeySequence("F12"), [this] { miInspectorClick(); });
  miExplorer = action(tools, "miExplorer", forms::ResQ(1373), QKeySequence("F11"), [this] { miExplorerClick(); });
  miIdentifiers =
      action(tools, "miIdentifiers", forms::ResQ(1374), QKeySequence("Alt+I"), [this] { miIdentifiersClick(); });
  miWindowList = action(tools, "miWindowList", tr("&Window list"), QKeySequence("Alt+0"), [this] { miWindowListClick(); });
  miControlFile = action(tools, "miControlFile", tr("&Control file"), QKeySequence("Alt+C"), [] {});
  miElementFile = action(tools, "miElementFile", tr("&Element file"), QKeySequence(), [] {});
  miControlFile->setEnabled(false);
  AddControlFileCommands(*fWizard, *miControlFile);
  miElementFile->setEnabled(false);
  tools->addSeparator();
  // CAD import: the CAD systems' items need their automation servers
  miCAD = tools->addMenu(tr("CAD &import"));
  miCAD->setObjectName("miCAD");
  auto cadItem = [&](QMenu* menu, const char* name, const QString& text, int32_t kind) {
    QAction* a = action(menu, name, text, QKeySequence(), [this, kind] { miImportCadClick(kind); });
    a->setData(kind);
    return a;
  };
  miSolidWorks1 = cadItem(miCAD, "miSolidWorks1", QStr(CadSystemName(0)) + "...", 0);
  miImportKompas = cadItem(miCAD, "miImportKompas", QStr(CadSystemName(1)) + "...", 1);
  miInventor1 = cadItem(miCAD, "miInventor1", QStr(CadSystemName(2)) + "...", 2);
  miQWCadFile = cadItem(miCAD, "miQWCadFile", QStr(CadSystemName(3)) + "...", 3);
  // a STEP file goes through the STEP reader into a CAD text
  miCADNeutral1 = cadItem(miCAD, "miCADNeutral1", tr("STEP file..."), kStepImport);
  mi3dsAsc = action(miCAD, "mi3dsAsc", tr("3DS/ASC graphic converter..."), QKeySequence(),
                    [this] { miGraphicConverterClick(); });
  // the ADAMS import opens the ADAMS import window
  miImpotMSCAdams = action(miCAD, "miImpotMSCAdams", tr("Import from MSC.ADAMS..."), QKeySequence(),
                           [this] { miImpotMSCAdamsClick(); });
  tools->addSeparator();
  miComponentWizard =
      action(tools, "miComponentWizard", forms::ResQ(1608) + "...", QKeySequence(), [this] { miComponentWizardClick(); });
  miCoordTransform = action(tools, "miCoordTransform", tr("Coordinate &transformation"), QKeySequence("Alt+T"),
                            [this] { miCoordTransformClick(); });
  miOptions = action(tools, "miOptions", tr("&Options..."), QKeySequence("F10"), [this] { miOptionsClick(); });
  // Help
  QMenu* help = bar->addMenu(tr("&Help"));
  help->setObjectName("miHelp");
  miContextHelp = action(help, "miContextHelp", forms::ResQ(1367), QKeySequence(), [this] { HelpRequest(100); });
  help->addSeparator();
  miAbout = action(help, "miAbout", tr("&About..."), QKeySequence(), [this] { miAboutClick(); });

  // tool bars in the wizard's window
  auto button = [](QToolBar* tb, QAction* a, const char* name, const QIcon& icon) {
    a->setIcon(icon);
    tb->addAction(a);
    if (QWidget* w = tb->widgetForAction(a)) w->setObjectName(name);
  };
  ToolBarOpenSave = new QToolBar(tr("Open and save"), fWizard);
  ToolBarOpenSave->setObjectName("ToolBarOpenSave");
  button(ToolBarOpenSave, miNewMBSObject, "tbtnNewSimple", st->standardIcon(QStyle::SP_FileIcon));
  button(ToolBarOpenSave, miOpenMBSObject, "tbtnOpenMBS", st->standardIcon(QStyle::SP_DirOpenIcon));
  button(ToolBarOpenSave, miSave, "tbtnSave", st->standardIcon(QStyle::SP_DialogSaveButton));
  auto* saveAs = new QAction(tr("Save As..."), fWizard);
  saveAs->setObjectName("actSaveAsButton");
  connect(saveAs, &QAction::triggered, miSaveAs, &QAction::trigger);
  button(ToolBarOpenSave, saveAs, "tbtnSaveAs", st->standardIcon(QStyle::SP_DriveFDIcon));
  fWizard->addToolBar(ToolBarOpenSave);

  ToolBarTools = new QToolBar(tr("Tools"), fWizard);
  ToolBarTools->setObjectName("ToolBarTools");
  button(ToolBarTools, miEditor, "tbtnTextEditor", st->standardIcon(QStyle::SP_FileDialogListView));
  button(ToolBarTools, miCalculator, "tbtnCalculator", st->standardIcon(QStyle::SP_ComputerIcon));
  tbtnCalculator = qobject_cast<QToolButton*>(ToolBarTools->widgetForAction(miCalculator));
  button(ToolBarTools, miCheckData, "tbtnVerify", st->standardIcon(QStyle::SP_DialogApplyButton));
  auto undoButton = [&](const char* name, const char* menuName, bool redo, QStyle::StandardPixmap icon) {
    auto* b = new QToolButton(ToolBarTools);
    b->setObjectName(name);
    b->setIcon(st->standardIcon(icon));
    b->setToolTip(redo ? tr("Redo") : tr("Undo"));
    b->setPopupMode(QToolButton::MenuButtonPopup);
    auto* menu = new QMenu(b);
    menu->setObjectName(menuName);
    b->setMenu(menu);
    connect(menu, &QMenu::aboutToShow, this, [this, menu, redo] { GuardedEvent([&] { puUnDoPopup(menu, redo); }); });
    connect(b, &QToolButton::clicked, this, [this, redo] {
      GuardedEvent([&] {
        if (redo)
          tbtnReDoClick(1);
        else
          tbtnUnDoClick(1);
      });
    });
    ToolBarTools->addWidget(b);
    return std::make_pair(b, menu);
  };
  std::tie(tbtnUnDo, puUnDo) = undoButton("tbtnUnDo", "puUnDo", false, QStyle::SP_ArrowBack);
  std::tie(tbtnReDo, puReDo) = undoButton("tbtnReDo", "puReDo", true, QStyle::SP_ArrowForward);
  // the CAD import button drops its menu down
  tbtnCadConvert = new QToolButton(ToolBarTools);
  tbtnCadConvert->setObjectName("tbtnCadConvert");
  tbtnCadConvert->setIcon(st->standardIcon(QStyle::SP_DialogOpenButton));
  tbtnCadConvert->setToolTip(tr("CAD import"));
  tbtnCadConvert->setPopupMode(QToolButton::InstantPopup);
  puCad = new QMenu(tbtnCadConvert);
  puCad->setObjectName("puCad");
  tbtnCadConvert->setMenu(puCad);
  miSolidWorks = cadItem(puCad, "miSolidWorks", QStr(CadSystemName(0)) + "...", 0);
  miInventor = cadItem(puCad, "miInventor", QStr(CadSystemName(2)) + "...", 2);
  miKompas = cadItem(puCad, "miKompas", QStr(CadSystemName(1)) + "...", 1);
  mi3ds = action(puCad, "mi3ds", tr("3DS/ASC graphic converter..."), QKeySequence(), [this] { miGraphicConverterClick(); });
  miQWCad1 = cadItem(puCad, "miQWCad1", QStr(CadSystemName(3)) + "...", 3);
  miCADNeutral = cadItem(puCad, "miCADNeutral", tr("STEP file..."), kStepImport);
#ifndef QW_HAVE_STEP
  // without the STEP reader there is no STEP import
  for (QAction* a : {miCADNeutral1, miCADNeutral}) a->setVisible(false);
#endif
  ToolBarTools->addWidget(tbtnCadConvert);
  // SolidWorks and KOMPAS are offered: where their automation server cannot be
  // reached, the command says so. Inventor is never offered; its items say why.
  for (QAction* a : {miInventor1, miInventor}) {
    a->setEnabled(false);
    a->setToolTip(forms::ResQ(956));
    a->setStatusTip(forms::ResQ(956));
  }
  miCAD->setToolTipsVisible(true);
  puCad->setToolTipsVisible(true);
  fWizard->addToolBar(ToolBarTools);
  tbtnUnDo->setEnabled(false);
  tbtnReDo->setEnabled(false);

  // the other bars: generation and compilation are not offered yet, the
  // simulation commands come with the simulation mode
  auto makeBar = [&](QToolBar*& tb, const char* name, const QString& title) {
    tb = new QToolBar(title, fWizard);
    tb->setObjectName(name);
    fWizard->addToolBar(tb);
  };
  auto idle = [&](QToolBar* tb, const char* name, const QString& hint, QStyle::StandardPixmap icon) {
    auto* b = new QToolButton(tb);
    b->setObjectName(name);
    b->setIcon(st->standardIcon(icon));
    b->setToolTip(hint);
    b->setEnabled(false);
    tb->addWidget(b);
    return b;
  };
  makeBar(ToolBarWindows, "ToolBarWindows", tr("Windows"));
  idle(ToolBarWindows, "tbtnGrWindow", tr("Graph window"), QStyle::SP_FileDialogDetailedView);
  idle(ToolBarWindows, "tbtnAWindow", tr("Animation window"), QStyle::SP_DesktopIcon);
  idle(ToolBarWindows, "tbtnHistWindow", tr("Bar chart window"), QStyle::SP_FileDialogListView);
  makeBar(ToolBarProcesses, "ToolBarProcesses", tr("Processes"));
  tbtnEquations = idle(ToolBarProcesses, "tbtnEquations", tr("Generate equations"), QStyle::SP_FileDialogContentsView);
  tbtnCompile = idle(ToolBarProcesses, "tbtnCompile", tr("Compile"), QStyle::SP_BrowserReload);
  tbtnSimulation = idle(ToolBarProcesses, "tbtnSimulation", tr("Simulation"), QStyle::SP_MediaPlay);
  tbtnToInputMode = idle(ToolBarProcesses, "tbtnToInputMode", tr("Back to input"), QStyle::SP_ArrowUp);
  connect(tbtnSimulation, &QToolButton::clicked, this, [this] { GuardedEvent([this] { btnSimulationClick(); }); });
  connect(tbtnEquations, &QToolButton::clicked, this, [this] { GuardedEvent([this] { btnEquationsClick(); }); });
  connect(tbtnCompile, &QToolButton::clicked, this, [this] { GuardedEvent([this] { btnCompileClick(); }); });
  connect(tbtnToInputMode, &QToolButton::clicked, this, [this] { GuardedEvent([this] { btnToInputModeClick(); }); });
  makeBar(ToolBarLinearAnalysis, "ToolBarLinearAnalysis", tr("Linear analysis"));
  makeBar(ToolBarSimulationProcess, "ToolBarSimulationProcess", tr("Simulation process"));
  // the run: start or continue, pause, stop; progress, computing time, model time
  tbtnRun = idle(ToolBarSimulationProcess, "tbtnRun", forms::ResQ(932), QStyle::SP_MediaPlay);
  tbtnRun->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  tbtnRun->setText(forms::ResQ(932));
  // one size for both captions (Run, Continue): a new caption repaints the
  // button and lays out nothing (a button of a fixed size asks its bar for
  // no new layout)
  QSize runSize;
  for (int32_t caption : {931, 932}) {
    tbtnRun->setText(forms::ResQ(caption));
    runSize = runSize.expandedTo(tbtnRun->sizeHint());
  }
  tbtnRun->setText(forms::ResQ(932));
  tbtnRun->setFixedSize(runSize);
  tbtnPause = idle(ToolBarSimulationProcess, "tbtnPause", tr("Pause"), QStyle::SP_MediaPause);
  tbtnStop = idle(ToolBarSimulationProcess, "tbtnStop", tr("Stop"), QStyle::SP_MediaStop);
  Gauge = new QProgressBar(ToolBarSimulationProcess);
  Gauge->setObjectName("Gauge");
  Gauge->setRange(0, 100);
  Gauge->setValue(0);
  ToolBarSimulationProcess->addWidget(Gauge);
  for (QLineEdit** e : {&edCPUTime, &edSimulationTime}) {
    *e = new QLineEdit(ToolBarSimulationProcess);
    (*e)->setReadOnly(true);
    (*e)->setMaximumWidth(90);
    ToolBarSimulationProcess->addWidget(*e);
  }
  edCPUTime->setObjectName("edCPUTime");
  edSimulationTime->setObjectName("edSimulationTime");
  makeBar(ToolBarComponentTool, "ToolBarComponentTool", tr("Components"));
  makeBar(ToolBarComponents, "ToolBarComponents", tr("Component palette"));
  MakePalette();
  ToolBarLinearAnalysis->hide();
  ToolBarSimulationProcess->hide();
  ToolBarComponentTool->hide();
  // the mode and run items follow their buttons
  for (QToolButton* b : {tbtnSimulation, tbtnToInputMode, tbtnRun}) b->installEventFilter(this);
  miModeling->setEnabled(tbtnSimulation->isEnabled());
  miToInput->setEnabled(tbtnToInputMode->isEnabled());
  miRunSimulation->setEnabled(tbtnRun->isEnabled());
  tbList = {ToolBarOpenSave,       ToolBarWindows,           ToolBarTools,         ToolBarProcesses,
            ToolBarLinearAnalysis, ToolBarSimulationProcess, ToolBarComponentTool, ToolBarComponents};
}

namespace {
const std::string kToolBarsKey = std::string(kInputOptionsKey) + "\\ToolBars\\QWCAD\\";

int32_t StoredInt(const std::string& key, const char* name, int32_t fallback) {
  auto v = platform::SettingsRead(kUser, key, name);
  if (!v) return fallback;
  try {
    size_t used = 0;
    const int32_t n = std::stoi(v->text, &used);
    return used == v->text.size() ? n : fallback;
  } catch (const std::exception&) {
    return fallback;
  }
}

// the place of a bar in the band: its row and its left edge
struct TBarPlace {
  QToolBar* Bar;
  int32_t Left, Top, Width, Height;
};

int32_t BandTop(const QMainWindow* w) {
  const QWidget* menu = w->menuWidget();
  return menu && !menu->isHidden() ? menu->geometry().bottom() + 1 : 0;
}
}  // namespace

void TMainForm::RestoreToolBarPlacement() {
  std::vector<TBarPlace> places;
  const int32_t band = BandTop(fWizard);
  for (QToolBar* tb : tbList) {
    const QSize size = tb->isVisible() ? tb->size() : tb->sizeHint();
    const std::string key = kToolBarsKey + tb->objectName().toStdString();
    TBarPlace p{tb, 0, 0, size.width(), std::max(1, size.height())};
    p.Top = StoredInt(key, "Top", tb->y() - band);
    // no tool bar lies below the second row
    if (2 * p.Height < p.Top) p.Top = p.Height;
    p.Left = StoredInt(key, "Left", tb->x());
    places.push_back(p);
  }
  // the palette bar starts right of every other visible bar
  int32_t right = -1;
  for (const TBarPlace& p : places)
    if (p.Bar != ToolBarComponents && !p.Bar->isHidden()) right = std::max(right, p.Left + p.Width);
  for (TBarPlace& p : places)
    if (p.Bar == ToolBarComponents && p.Left < right) p.Left = right;
  // the band again: the first row, a break, the second row, each by its lefts
  auto rowOf = [](const TBarPlace& p) { return p.Top * 2 >= p.Height ? 1 : 0; };
  std::stable_sort(places.begin(), places.end(), [&](const TBarPlace& a, const TBarPlace& b) {
    return rowOf(a) != rowOf(b) ? rowOf(a) < rowOf(b) : a.Left < b.Left;
  });
  std::vector<bool> shown;
  for (const TBarPlace& p : places) {
    shown.push_back(!p.Bar->isHidden());
    fWizard->removeToolBar(p.Bar);
  }
  fWizard->removeToolBarBreak(ToolBarOpenSave);
  for (size_t i = 0; i < places.size(); ++i) {
    if (i > 0 && rowOf(places[i]) != rowOf(places[i - 1])) fWizard->addToolBarBreak();
    fWizard->addToolBar(places[i].Bar);
    places[i].Bar->setVisible(shown[i]);
  }
}

void TMainForm::SaveToolBarPlacement() const {
  const int32_t band = BandTop(fWizard);
  for (QToolBar* tb : tbList) {
    const std::string key = kToolBarsKey + tb->objectName().toStdString();
    platform::SettingsCreateKey(kUser, key);
    platform::SettingsWriteString(kUser, key, "Visible", tb->isHidden() ? "0" : "1");
    platform::SettingsWriteString(kUser, key, "Left", std::to_string(tb->x()));
    platform::SettingsWriteString(kUser, key, "Top", std::to_string(tb->y() - band));
  }
}

bool TMainForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::EnabledChange) {
    auto* b = qobject_cast<QToolButton*>(Watched);
    QAction* item = b == tbtnSimulation ? miModeling : b == tbtnToInputMode ? miToInput : b == tbtnRun ? miRunSimulation
                                                                                                      : nullptr;
    if (item) item->setEnabled(b->isEnabled());
    // the linear analysis is there while the model is open for simulation and no run goes
    if (b == tbtnToInputMode && miLAnalysis) miLAnalysis->setEnabled(b->isEnabled() || LinForm);
  }
  return QObject::eventFilter(Watched, Event);
}

void TMainForm::LinearAnalysisClick() {
  if (LinForm) {
    LinForm->raise();
    LinForm->activateWindow();
    return;
  }
  if (!MainObject().SimModel) return;
  LinForm = new TLinForm(OwnRunData(), nullptr);
  LinForm->setAttribute(Qt::WA_DeleteOnClose);
  tbtnRun->setEnabled(false);
  tbtnToInputMode->setEnabled(false);
  LinForm->fonDestroyEx = [this](TLinForm*) {
    tbtnRun->setEnabled(true);
    tbtnToInputMode->setEnabled(true);
    // the coordinates are edited again
    if (auto* coords = dynamic_cast<TCadCoordForm*>(fWizard->ActiveForm())) coords->PanelData->setEnabled(true);
  };
  LinForm->fonPageControlChange = [this](QWidget* page) { fWizard->LinFormPageChanged(page); };
  LinForm->fOnComputeEvent = [this](int32_t code) { fWizard->LinFormCompute(code); };
  LinForm->show();
}

void TMainForm::SetToolBarsEnabled(bool Value) {
  for (QToolBar* bar : {ToolBarOpenSave, ToolBarTools, ToolBarProcesses, ToolBarComponents, ToolBarWindows,
                        ToolBarSimulationProcess, ToolBarLinearAnalysis})
    if (bar) bar->setEnabled(Value);
}

void TMainForm::TimerTimer() {
  // during a run the box belongs to the run driver
  if (fWizard->fSimulationProcess || !edCPUTime) return;
  edCPUTime->setText(QTime::currentTime().toString(Qt::TextDate));
}

void TMainForm::RefreshReopenMenu() {
  miReopen->clear();
  for (size_t i = 0; i < MRUManager.Strings.size(); ++i) {
    const std::string name = MRUManager.Strings[i];
    QAction* a = miReopen->addAction(QString("&%1 %2").arg((i + 1) % 10).arg(QStr(name)));
    a->setObjectName(QString("miRecent%1").arg(i));
    connect(a, &QAction::triggered, this, [this, name] { GuardedEvent([&] { MRUManagerClick(name); }); });
  }
  miReopen->setEnabled(!MRUManager.Strings.empty());
}

// ---------------------------------------------------------------- projects

std::string TMainForm::RecentFileOf(TQWCustomObject* Obj) const {
  auto* cad = dynamic_cast<TQWCADObject*>(Obj);
  if (!cad || cad->NewCreated || cad->FromCad) return {};
  if (cad->QWData) return cad->fPath + "/" + cad->GetName();
  return cad->GetModelFile();
}

void TMainForm::ShowSubsystem(TQWMBSObject* Owner, TSubsystem* Entry) {
  if (!Owner || !Entry || !Entry->GetMBSModel()) return;
  auto* parent = dynamic_cast<TQWWizardForm*>(Owner->fWizardForm);
  if (parent) parent->SetFormEnabled(false);
  // the window frees itself when closed; closing may write the copy back
  auto* window = new TQWWizardForm();
  window->setAttribute(Qt::WA_DeleteOnClose, true);
  window->SetSubsystemProject(Owner, Entry);
  window->showMaximized();
  ShowCloseSubsystem(window);
}

void TMainForm::ShowCloseSubsystem(TQWWizardForm* Window) {
  if (!Window) return;
  // one close-subsystem window, made when none is open, for the subsystem's window
  if (!CloseSubsystemForm) CloseSubsystemForm = new TCloseSubsystemForm(fWizard);
  TCloseSubsystemForm* form = CloseSubsystemForm;
  form->SetQWObject(Window->fWizardProject);
  QPointer<TQWWizardForm> window(Window);
  form->fOnCloseSubsystem = [window](TCloseSubsystemForm* Sender) {
    // the subsystem's window writes the changes back or drops them, without asking
    const int32_t key = Sender->AcceptModification ? 1 : 0;
    Sender->close();
    if (!window) return;
    window->CloseKey = key;
    window->close();
  };
  // a window that closes by itself takes its close-subsystem window with it
  connect(Window, &QObject::destroyed, form, [form] {
    if (CloseSubsystemForm == form) form->close();
  });
  form->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  form->adjustSize();
  // at the top right corner of the screen
  if (QScreen* screen = QApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    form->move(area.x() + area.width() - form->frameGeometry().width(), area.y());
  }
  form->show();
  form->raise();
}

void TMainForm::SetActiveProject(TQWCustomObject* Obj) {
  if (Obj && Obj == fActiveProject) return;
  fActiveProject = Obj;
  RefreshUnDoButtons();
  const bool on = Obj != nullptr;
  miSaveAs->setEnabled(on);
  miCheckData->setEnabled(on);
  miSave->setEnabled(on && Obj->fModified);
  miEdit->setEnabled(on);
  RefreshShowItems();
  SetEquationsType();
  // an open transformation window lets go of the model that went (a new
  // model may take the old one's address) and offers the bodies of this one
  if (CoordTransfForm) {
    CoordTransfForm->SetObject(nullptr);
    CoordTransfForm->SetObject(Obj);
  }
  // models of the model class have palette set 0
  if (QWComponents) SelectObjectKindPalette(dynamic_cast<TQWMBSObject*>(Obj) ? 0 : 255);
}

void TMainForm::OpenFromCad(TQWCADObject* CadObject) {
  // the input data module and its cursors
  dmInputForm = std::make_unique<TdmInputForm>();
  // the empty model of the start lies in the user's models folder
  if (CadObject && CadObject->NewCreated) NewModelDefaults(*CadObject, false);
  // the one main model and its window
  OpenModelList = {CadObject};
  OpenModelFormList = {this};
  SetActiveProject(CadObject);
  TWindowRegistry::Instance().OnAddWindow(fWizard);
  if (OpenLastObject) FormActivate();
}

void TMainForm::FormActivate() {
  if (Load_Object_Name.empty()) return;
  const std::string name = Load_Object_Name;
  Load_Object_Name.clear();
  const fs::path p(name);
  if (p.has_extension())
    SimpleOpen(p.parent_path().string(), p.filename().string(), false);
  else
    SimpleOpen(name, "", false);
}

bool TMainForm::SimpleOpen(const std::string& FolderOrText, const std::string& FileName, bool FromString) {
  std::error_code ec;
  fs::path path;
  fs::path folder;
  bool modelFolder = false;
  if (!FromString && !FolderOrText.empty()) {
    std::string p = FolderOrText;
    std::replace(p.begin(), p.end(), '\\', '/');
    // a model folder opened: the folder above it is the most recent model folder
    if (const fs::path named(p); LowerCase(named.extension().string()) != ".qcf" &&
                                  LowerCase(named.extension().string()) != ".qwd" && fs::is_directory(named, ec)) {
      fs::path whole = named.lexically_normal();
      if (!whole.has_filename()) whole = whole.parent_path();
      const fs::path above = whole.parent_path();
      if (!above.empty() && fs::is_directory(above, ec)) {
        std::string text = above.string();
        if (text.back() != '/') text += '/';
        AddRecentFile(text);
      }
    }
    path = FileName.empty() ? fs::path(p) : fs::path(p) / FileName;
    modelFolder = ModelFolderOf(path, folder);
    if (!modelFolder) {
      if (!path.has_extension()) path += ".qwd";
      // a file that does not exist is not opened
      if (!fs::is_regular_file(path, ec)) return false;
    }
  } else if (FolderOrText.empty() && fActiveProject && !SaveWithRequest()) {
    return false;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct TCursor {
    ~TCursor() { QApplication::restoreOverrideCursor(); }
  } cursor;

  auto model = std::make_unique<TQWCADObject>();
  model->VisibleWindows = false;
  if (!FolderOrText.empty() || FromString) {
    bool ok = true;
    if (FromString) {
      ok = model->ReadFromString(FolderOrText);
      model->NewCreated = true;
    } else if (modelFolder) {
      // the whole model file of the folder when there is one, else its model text
      ok = ReadModelFolderFiles(*model, folder.string());
      model->QWData = true;
    } else if (LowerCase(path.extension().string()) == ".qcf") {
      // a long CAD text shows the progress of its reading in the process window
      if (!CadServices().ShowConversionProgress) InstallCadProgressWindow();
      ok = model->ReadQWCadFile(path.string(), false, false);
      model->FromCad = true;
      model->SetPath("");
      model->SetName(path.stem().string());
    } else {
      ok = model->ReadFromFile(path.string());
      model->SetPath(path.parent_path().string());
      model->SetName(path.stem().string());
    }
    // a model that was not read whole replaces nothing: the reader has said why
    if (!ok) return false;
    // the bodies and joints as read make the kinematic tree before anything checks it
    model->OnBodyListChanged(false, true);
    model->CalcTree(true);
    model->Refresh();
    if (!FromString && modelFolder) {
      // the model folder's parent is the folder the next Open starts in
      PathName = folder.parent_path().string();
    }
  } else {
    model->NewCreated = true;
    if (model->ElementCount(etBody, false, false) == 0) model->AddGround("Ground");
    NewModelDefaults(*model, true);
  }
  // the project that goes is put on the recent list; the one that comes leaves it
  if (const std::string old = RecentFileOf(fActiveProject); !old.empty()) MRUManager.Add(old);
  TQWCADObject* opened = model.get();
  // entry 0 of the open models is the new one before the old one goes
  if (OpenModelList.empty()) {
    OpenModelList = {opened};
    OpenModelFormList = {this};
  } else {
    OpenModelList[0] = opened;
  }
  fWizard->SetCadProject(std::move(model));
  fActiveProject = nullptr;
  SetActiveProject(opened);
  if (const std::string now = RecentFileOf(opened); !now.empty()) MRUManager.Remove(now);
  RefreshReopenMenu();
  fWizard->SetObjectMode(omInput);
  return true;
}

void TMainForm::NewSimple() {
  if (!fActiveProject) return;
  SimpleOpen("", "", false);
}

void TMainForm::Open() {
  if (fActiveProject && !SaveWithRequest()) return;
  TOpenForm dialog(fWizard);
  dialog.SearchFile = "input.dat";
  dialog.setWindowTitle(tr("Open a model"));
  // the ellipsis button picks a model file; its folder is the model folder
  QFileDialog modelFile(&dialog, dialog.windowTitle(), QString(), "input.dat");
  modelFile.setObjectName("odModelFile");
  modelFile.setOption(QFileDialog::DontUseNativeDialog);
  modelFile.setFileMode(QFileDialog::ExistingFile);
  dialog.SetOpenDialog(&modelFile);
  dialog.SetDirPaths(InputModelPaths);
  // the scan runs once the dialog shows
  dialog.SearchObjects(PathName);
  const int result = dialog.exec();
  // the folder taken as the default is where the next Open starts
  if (!dialog.PathToRegistry.empty()) {
    PathName = dialog.PathToRegistry;
    if (InputOptions) InputOptions->LastInpObjectPathes = PathName;
    if (std::find(InputModelPaths.begin(), InputModelPaths.end(), PathName) == InputModelPaths.end())
      InputModelPaths.insert(InputModelPaths.begin(), PathName);
  }
  if (result != QDialog::Accepted) return;
  const std::string chosen = dialog.ProjectPath();
  if (chosen.empty()) return;
  // the model that is open already is not read again
  if (auto* cad = dynamic_cast<TQWCADObject*>(fActiveProject); cad && !cad->NewCreated && cad->QWData) {
    fs::path a = fs::weakly_canonical(fs::path(chosen));
    fs::path b = fs::weakly_canonical(fs::path(cad->fPath) / cad->GetName());
    if (a == b) return;
  }
  SimpleOpen(chosen, "", false);
}

void TMainForm::MRUManagerClick(const std::string& RecentName) {
  if (fActiveProject && !SaveWithRequest()) return;
  std::error_code ec;
  const fs::path p(RecentName);
  bool opened;
  if (p.has_extension() && !fs::exists(p / "input.dat", ec))
    opened = SimpleOpen(p.parent_path().string(), p.filename().string(), false);
  else
    opened = SimpleOpen(RecentName, "input.dat", false);
  if (opened) MRUManager.Remove(RecentName);
  RefreshReopenMenu();
}

void TMainForm::CloseProject(TQWCustomObject* Obj) {
  if (!Obj) return;
  if (const std::string file = RecentFileOf(Obj); !file.empty()) MRUManager.Add(file);
  RefreshReopenMenu();
}

// ---------------------------------------------------------------- saving

bool TMainForm::Save() {
  auto* cad = dynamic_cast<TQWCADObject*>(fActiveProject);
  if (!cad || !cad->fModified) return true;
  if (!cad->NewCreated) {
    if (cad->QWData) return SimpleSave();
    const std::string file = cad->fPath + "/" + cad->GetName() + ".qwd";
    std::error_code ec;
    if (fs::is_regular_file(file, ec)) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      const bool ok = cad->SaveAsCad(file);
      QApplication::restoreOverrideCursor();
      if (!ok) return false;
      cad->SetModified(false);
      fWizard->ObjectDataModified(false);
      return true;
    }
  }
  return SaveAs();
}

bool TMainForm::SaveAs() {
  if (!fActiveProject) return false;
  const std::string old = RecentFileOf(fActiveProject);
  auto* cad = dynamic_cast<TQWCADObject*>(fActiveProject);
  const bool wasFromCad = cad && cad->FromCad;
  TSaveAsForm dialog(fWizard);
  if (dialog.exec() != QDialog::Accepted) return false;
  PathName = fActiveProject->fPath;
  if (cad && wasFromCad) {
    cad->FromCad = false;
  } else if (!old.empty() && old != RecentFileOf(fActiveProject)) {
    MRUManager.Add(old);
    RefreshReopenMenu();
  }
  return true;
}

bool TMainForm::SaveWithRequest() {
  if (!fActiveProject || !fActiveProject->fModified) return true;
  const int32_t answer =
      AppMessageDlg(FormatOneString(GetResText(195), fActiveProject->GetName()), mtWarning, mbYes | mbNo | mbCancel);
  if (answer == mrCancel) return false;
  // a save that fails keeps the model: the command stops
  if (answer == mrYes) return Save() && !fActiveProject->fModified;
  return true;
}

bool TMainForm::SimpleSave() {
  TQWCustomObject* m = fActiveProject;
  if (!m) return false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct TCursor {
    ~TCursor() { QApplication::restoreOverrideCursor(); }
  } cursor;
  // a model renamed since it was read or saved goes into another folder: a
  // model found there is replaced only when the user says so
  const std::string target = m->GetModelFolder();
  {
    std::error_code ec;
    if (!m->fSavedFolder.empty() && fs::path(target).lexically_normal() != fs::path(m->fSavedFolder).lexically_normal() &&
        fs::exists(fs::path(target) / "input.dat", ec) &&
        AppMessageDlg(GetResText(642), mtConfirmation, mbYes | mbNo) != mrYes)
      return false;
  }
  bool ok;
  if (auto* cad = dynamic_cast<TQWCADObject*>(m)) {
    std::error_code ec;
    fs::create_directories(fs::path(cad->fPath) / cad->GetName(), ec);
    // the whole model file first; when it cannot be written the folder keeps its files
    ok = cad->SaveAsCad(cad->GetModelFile()) && cad->SaveToFile(cad->GetModelFolder());
  } else {
    ok = m->SaveToFile(m->GetModelFolder());
  }
  // a save that failed keeps the undo steps with the unsaved model
  if (!ok) return false;
  m->fSavedFolder = target;
  if (InputOptions && !InputOptions->UNDOAfterSave) {
    m->UndoList.Clear();
    m->SetUnDoPtr(nullptr);
    RefreshUnDoButtons();
  }
  m->NewCreated = false;
  m->SetModified(false);
  // the picture of the model as the wizard's view shows it, drawn in a view
  // of the picture's size; without a 3D view, the centre panel as it stands
  const std::string picture = (fs::path(m->fPath) / m->GetName() / "object.bmp").string();
  QImage image;
  if (auto* view = dynamic_cast<TAnimationWindow*>(fWizard->AllAnimationWindow)) {
    TSaveAnimationWindow painter;
    painter.SetPictureObject(m);
    image = painter.DrawPicture(view);
  }
  if (image.isNull()) {
    if (QWidget* panel = fWizard->AllAnimationWindow ? fWizard->AllAnimationWindow : fWizard->DrawPaintBox)
      image = panel->grab().toImage();
  }
  if (!image.isNull()) {
    // made afresh in the folder: a link in the picture's place is not written through
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    std::string why;
    if (image.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP") &&
        !platform::AtomicWriteFile(picture, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), &why))
      AppMessageDlg(FormatResText(456, {picture, why}), mtError, mbOK);
  }
  miSave->setEnabled(false);
  fWizard->ObjectDataModified(false);
  return ok;
}

// ---------------------------------------------------------------- undo and redo

void TMainForm::RefreshUnDoButtons() {
  TQWCustomObject* m = fActiveProject;
  const bool undo = m && m->UnDoExists();
  const bool redo = m && m->ReDoExists();
  if (tbtnUnDo) tbtnUnDo->setEnabled(undo);
  if (miUnDo) miUnDo->setEnabled(undo);
  if (tbtnReDo) tbtnReDo->setEnabled(redo);
  if (miReDo) miReDo->setEnabled(redo);
}

void TMainForm::tbtnUnDoClick(int32_t Steps) {
  tbtnUnDo->setEnabled(false);
  if (fActiveProject && fActiveProject->fWizardForm) fWizard->MakeUnDo(std::max(1, Steps), true);
  RefreshUnDoButtons();
}

void TMainForm::tbtnReDoClick(int32_t Steps) {
  tbtnUnDo->setEnabled(false);
  tbtnReDo->setEnabled(false);
  if (fActiveProject && fActiveProject->fWizardForm) fWizard->MakeUnDo(std::max(1, Steps), false);
  RefreshUnDoButtons();
}

void TMainForm::puUnDoPopup(QMenu* Menu, bool Redo) {
  Menu->clear();
  TQWCustomObject* m = fActiveProject;
  if (!m || m->UndoList.Count() == 0) return;
  int32_t i = m->UndoList.IndexOf(m->fUnDoPtr);
  if (i < 0) i = m->UndoList.Count() - 1;
  m->CurrentUnDoIndex(!Redo, i);
  auto add = [&](int32_t j, int32_t tag) {
    TModifyItem* r = m->UndoList[j];
    QAction* a = Menu->addAction(QStr(r->Text()));
    a->setObjectName(QString("miUnDoStep%1").arg(tag));
    a->setData(tag);
    connect(a, &QAction::triggered, this, [this, tag, Redo] {
      GuardedEvent([&] {
        if (Redo)
          tbtnReDoClick(tag + 1);
        else
          tbtnUnDoClick(tag + 1);
      });
    });
  };
  if (!Redo) {
    for (int32_t j = i; j >= std::max(0, i - 9); --j) add(j, i - j);
  } else {
    for (int32_t j = i; j <= std::min(m->UndoList.Count() - 1, i + 9); ++j) add(j, j - i);
  }
}

// ---------------------------------------------------------------- CAD import

bool TMainForm::CadSystemAvailable(int32_t Kind) {
  // SolidWorks is reached through the program's CAD hooks (a running one or
  // one it can start); KOMPAS and Inventor are Windows automation servers
  // that this system does not have
  if (Kind == 0) return CadServices().RunningSolidWorks || CadServices().CreateSolidWorks;
  return false;
}

#ifdef QW_HAVE_STEP
namespace {

// the STEP file converted as the converter converts it, through the STEP reader
// at the reader's settings (face blocks, edge blocks when edges are asked for);
// false when the file gives no document (why says so) or no part or assembly.
// A failure of the reader throws.
bool StepFileToCadText(const std::string& file, std::string& text, std::string& why) {
  sw::TStepApplication step;
  // the reader reaches the STEP file for this conversion only
  struct TRestore {
    std::function<sw::IApplication*()> Running, Create;
    bool Converter;
    ~TRestore() {
      CadServices().RunningSolidWorks = Running;
      CadServices().CreateSolidWorks = Create;
      CadConverterWriters = Converter;
    }
  } restore{CadServices().RunningSolidWorks, CadServices().CreateSolidWorks, CadConverterWriters};
  CadServices().RunningSolidWorks = [] { return static_cast<sw::IApplication*>(nullptr); };
  CadServices().CreateSolidWorks = [&step]() -> sw::IApplication* { return &step; };
  CadConverterWriters = true;
  if (!OpenSolidWorksDocument(file)) {
    why = step.LastError;
    return false;
  }
  if (!SolidWorksConvert() || !CadOutputLines) return false;
  for (const std::string& l : *CadOutputLines) text += l + "\r\n";
  return true;
}

}  // namespace
#endif

void TMainForm::miImportCadClick(int32_t Kind) {
  if (Kind < 0 || Kind > kStepImport) return;
  // a CAD system that cannot be reached: said at once, before any question
  if (Kind != 3 && Kind != kStepImport && !CadSystemAvailable(Kind)) {
    AppMessageDlg(GetResText(Kind == 0 ? 955 : Kind == 1 ? 926 : 956), mtInformation, mbOK);
    return;
  }
  if (fActiveProject && fActiveProject->fModified && !SaveWithRequest()) return;
  const std::string kompasId = "Kompas.Application.5";
  const std::string part = CadPartExtension(Kind), assembly = CadAssemblyExtension(Kind);
  // the open documents of the running CAD system are offered first
  bool fileMode = Kind == 3 || Kind == kStepImport;
  bool running = false;
  std::string chosen;
  if (Kind == 0 || Kind == 1) {
    std::unique_ptr<std::vector<std::string>> documents;
    bool tooOld = false;
    running = Kind == 0 ? GetSolidWorksDocuments(documents) : GetKompasDocuments(documents, tooOld, kompasId);
    if (running && documents && !documents->empty()) {
      documents->push_back(GetResText(963) + "...");
      std::vector<std::string> names;
      for (const std::string& d : *documents) {
        std::string n = d;
        std::replace(n.begin(), n.end(), '\\', '/');
        names.push_back(fs::path(n).filename().string());
      }
      TItemSelectForm form(fWizard);
      form.setWindowTitle(forms::ResQ(965));
      form.SetItems(names);
      form.Panel->setVisible(Kind == 0);
      if (form.exec() != QDialog::Accepted) return;
      const int32_t i = form.SelectedIndex();
      if (i < 0) return;
      chosen = (*documents)[static_cast<size_t>(i)];
      fileMode = static_cast<size_t>(i) + 1 == documents->size();
    } else {
      fileMode = true;
    }
  }
  if (fileMode) {
    const std::string filter = Kind == kStepImport ? tr("STEP files").toStdString() + " (*.stp;*.step)|*.stp;*.step"
                               : Kind == 3         ? CadSystemName(Kind) + " (*." + part + ")|*." + part
                                           : CadSystemName(Kind) + " (*." + part + ";*." + assembly + ")|*." + part +
                                                 ";*." + assembly;
    std::string folder = PathName, name;
    if (!ChooseOpenFile(folder, name, Kind == kStepImport ? "*.stp" : "*." + part, filter)) return;
    const fs::path file = fs::path(JoinFolderFile(folder, name));
    const std::string ext = LowerCase(file.extension().string());
    const bool known = Kind == kStepImport ? ext == ".stp" || ext == ".step" : ext == "." + part || ext == "." + assembly;
    if (!known) {
      AppMessageDlg(GetResText(961), mtError, mbOK);
      return;
    }
    chosen = file.string();
    if (Kind == kStepImport) {
      // the reader's options for the file (STEP has no mates)
      TItemSelectForm form(fWizard);
      form.setWindowTitle(forms::ResQ(965));
      form.chkImportMates->setVisible(false);
      form.SetItems({file.filename().string()});
      form.ListBox->item(0)->setSelected(true);
      if (form.exec() != QDialog::Accepted) return;
    }
    if (Kind == 0 || Kind == 1) {
      // the CAD system opens the file; a failure ends here (the reader has said why)
      std::error_code ec;
      if (!fs::is_regular_file(file, ec)) return;
      const bool opened = Kind == 0 ? OpenSolidWorksDocument(chosen)
                          : running ? OpenKompasDocument(chosen, kompasId)
                                    : LoadKompasDocument(chosen, true, kompasId);
      if (!opened) return;
    }
  } else if (!(Kind == 0 ? ActivateSolidWorksDocument(chosen) : ActivateKompasDocument(chosen))) {
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct TCursor {
    ~TCursor() { QApplication::restoreOverrideCursor(); }
  } cursor;
  // the CAD text into a model of its own, its whole model text into the new project
  TQWCADObject imported;
  imported.VisibleWindows = false;
  // a document or text that was not converted whole replaces nothing: said here
  // or by the reader
  if (Kind == 0) {
    bool converted = false;
    std::string why;
    // the conversion shows its progress in a window of its own
    if (!CadServices().ShowConversionProgress) InstallCadProgressWindow();
    try {
      converted = SolidWorksConvert();
    } catch (const std::exception& e) {
      why = e.what();
    }
    std::string text;
    if (converted && CadOutputLines)
      for (const std::string& l : *CadOutputLines) text += l + "\r\n";
    if (!converted || !imported.ReadQWCadFile(text, true, false)) {
      if (converted) return;
      QApplication::restoreOverrideCursor();
      AppMessageDlg(FormatResText(962, {chosen, why}), mtError, mbOK);
      QApplication::setOverrideCursor(Qt::WaitCursor);
      return;
    }
  } else if (Kind == kStepImport) {
#ifdef QW_HAVE_STEP
    if (!CadServices().ShowConversionProgress) InstallCadProgressWindow();
    std::string text, why;
    if (!StepFileToCadText(chosen, text, why)) {
      QApplication::restoreOverrideCursor();
      AppMessageDlg(why.empty() ? FormatResText(962, {chosen, ""}) : FormatOneString(GetResText(959), why), mtError,
                    mbOK);
      QApplication::setOverrideCursor(Qt::WaitCursor);
      return;
    }
    if (!imported.ReadQWCadFile(text, true, false)) return;
#else
    return;
#endif
  } else if (Kind == 1) {
    if (!ConvertKompasDocument(imported, false, kompasId)) return;
  } else {
    if (!CadServices().ShowConversionProgress) InstallCadProgressWindow();
    if (!imported.ReadQWCadFile(chosen, false, false)) return;
    imported.SetName("QWObject");
  }
  std::vector<std::string> lines;
  imported.SaveAsCadLines(lines);
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  if (!SimpleOpen(text, "", true)) return;
  if (TQWCustomObject* m = fActiveProject) {
    m->SetName("QWObject");
    m->SetModified(true);
    fWizard->SetObjectName(FormatOneString(GetResText(1366), m->GetName()));
    fWizard->ObjectDataModified(true);
  }
}

void TMainForm::miGraphicConverterClick() {
  if (!GraphConverterForm) {
    // the window lives with the program, not with the model window
    auto* form = new TQWGraphConverterForm_v2(nullptr);
    form->setAttribute(Qt::WA_QuitOnClose, false);
    form->fOnDestroyWindow = [form] { TWindowRegistry::Instance().OnDestroyWindow(form); };
    TWindowRegistry::Instance().OnAddWindow(form);
    GraphConverterForm = form;
  }
  GraphConverterForm->show();
  GraphConverterForm->raise();
  GraphConverterForm->activateWindow();
}

void TMainForm::miImpotMSCAdamsClick() {
  if (!AdamsForm) {
    AdamsForm = new TAdamsForm(fWizard);
    AdamsForm->setAttribute(Qt::WA_QuitOnClose, false);
    AdamsForm->OnModelText = [this](const std::string& text) {
      // the open model is not replaced unasked
      if (fActiveProject && fActiveProject->fModified && !SaveWithRequest()) return;
      SimpleOpen(text, "", true);
    };
  }
  AdamsForm->show();
  AdamsForm->raise();
  AdamsForm->activateWindow();
}

// ---------------------------------------------------------------- other commands

void TMainForm::miCoordTransformClick() {
  if (!CoordTransfForm) {
    CoordTransfForm = new TCoordTransfForm(fWizard);
    CoordTransfForm->fONCloseTransformForm = [this](TCoordTransfForm* f) {
      if (CoordTransfForm == f) CoordTransfForm = nullptr;
    };
  }
  CoordTransfForm->SetObject(fActiveProject);
  CoordTransfForm->show();
  CoordTransfForm->raise();
}

void TMainForm::miOptionsClick() {
  if (!InpOptionsForm) {
    InpOptionsForm = new TInpOptionsForm(fWizard);
    connect(InpOptionsForm, &QObject::destroyed, [] { InpOptionsForm = nullptr; });
    // a palette set whose library files changed is read again, and shown again when it is shown
    InpOptionsForm->OnLibrariesChanged = [this](int32_t set) {
      ReadLibraries(set);
      if (set == fqwotCurrent) SetVCControl(set);
    };
  } else {
    InpOptionsForm->raise();
  }
  QPointer<TInpOptionsForm> form = InpOptionsForm;
  const bool symbolic = InputOptions && InputOptions->DefaultSymbolicEquations;
  form->exec();
  // the dialog goes with its closing
  delete form.data();
  // a changed choice of the equations' kind holds for the open model too:
  // the model is marked modified and Generate and Compile follow
  if (!InputOptions || InputOptions->DefaultSymbolicEquations == symbolic) return;
  auto* m = dynamic_cast<TQWMBSObject*>(fActiveProject);
  if (!m || !m->IsMainObject || m->fEquationSymbolic == InputOptions->DefaultSymbolicEquations) return;
  m->fEquationSymbolic = InputOptions->DefaultSymbolicEquations;
  m->SetModified(true);
  if (fWizard) fWizard->ObjectDataModified(true);
  SetEquationsType();
}

void TMainForm::miDataVerify() {
  if (!fActiveProject) return;
  fWizard->SetActiveTab(fWizard->TabIndexOfKind(13));
}

void TMainForm::btnSimulationClick() {
  auto* model = dynamic_cast<TQWCADObject*>(fActiveProject);
  if (!model || fWizard->fObjectMode == omSimulation) return;
  model->Verify(model->GetName());
  if (!model->DataOK) {
    ShowErrorByCode(210, model->GetName(), 1);
    fWizard->SetActiveTab(fWizard->TabIndexOfKind(13));
    return;
  }
  fWizard->SetObjectMode(omSimulation);
}

void TMainForm::btnToInputModeClick() { fWizard->SetObjectMode(omInput); }

void TMainForm::miWindowListClick() {
  TWindowRegistry& registry = TWindowRegistry::Instance();
  const bool existed = registry.WindowListForm() != nullptr;
  TWindowListForm* list = registry.ShowWindowList();
  if (existed || !list) return;
  // a new window list stands in the lower right corner of the screen; it
  // does not keep the program running
  list->setAttribute(Qt::WA_QuitOnClose, false);
  if (QScreen* screen = QApplication::primaryScreen()) {
    const QRect r = screen->geometry();
    const QSize size = list->frameGeometry().size();
    list->move(r.right() + 1 - size.width(), r.bottom() + 1 - size.height());
  }
}

void TMainForm::miEditorClick() {
  if (Editor) {
    Editor->show();
    Editor->raise();
    Editor->activateWindow();
    return;
  }
  Editor = new TEdit_Main(fWizard);
  Editor->setWindowFlag(Qt::Window);
  Editor->setAttribute(Qt::WA_QuitOnClose, false);
  Editor->setWindowTitle(forms::ResQ(1594));
  Editor->OnEditorClose = [this](TEdit_Main* e) {
    TWindowRegistry::Instance().OnDestroyWindow(e);
    if (Editor == e) Editor = nullptr;
  };
  // it leaves the list also when the main window takes it along
  TEdit_Main* made = Editor;
  QObject::connect(made, &QObject::destroyed, [made] { TWindowRegistry::Instance().OnDestroyWindow(made); });
  QObject::connect(made, &QObject::destroyed, this, [this, made] {
    if (Editor == made) Editor = nullptr;
  });
  TWindowRegistry::Instance().OnAddWindow(Editor);
  Editor->show();
}

QWidget* TMainForm::miCalculatorClick() {
  // a window of its own with a list of its own
  auto* calc = new TIdentifierForm(fWizard);
  calc->setWindowFlag(Qt::Window);
  calc->setAttribute(Qt::WA_DeleteOnClose);
  calc->setAttribute(Qt::WA_QuitOnClose, false);
  calc->setObjectName("CalculatorForm");
  calc->SetMode(imInstrument);
  calc->SetIdentifierList(std::make_unique<TIdentifierList>(nullptr));
  calc->setWindowTitle(forms::ResQ(1595));
  TWindowRegistry::Instance().OnAddWindow(calc);
  // it leaves the list when it goes, also when the main window takes it along
  QObject::connect(calc, &QObject::destroyed, [calc] { TWindowRegistry::Instance().OnDestroyWindow(calc); });
  calc->show();
  calc->setWindowTitle(forms::ResQ(1595));
  return calc;
}

TMainForm::THelpTopic TMainForm::HelpTopicOf(int32_t Context) {
  THelpTopic t;
  t.Context = Context;
  if (Context == 860 || Context == 870 || Context == 1070 || Context == 1380 || Context == 1480) {
    t.File = "help/QWhelp.chm";
  } else {
    if (Context < 2000) t.Context = Context + 3000;
    t.File = "help/QW_help.chm";
  }
  // the pages of a help file stand in the folder of its name
  const fs::path folder = fs::path(ProgramFolder) / fs::path(t.File).replace_extension("");
  std::error_code ec;
  const fs::path page = folder / (std::to_string(t.Context) + ".html");
  t.Page = (fs::is_regular_file(page, ec) ? page : folder / "index.html").string();
  return t;
}

bool TMainForm::HelpRequest(int32_t Context) {
  const THelpTopic t = HelpTopicOf(Context);
  FileName = (fs::path(ProgramFolder) / t.File).string();
  std::error_code ec;
  if (!fs::is_regular_file(t.Page, ec)) {
    AppMessageDlg(FormatOneString(GetResText(462), t.Page), mtError, mbOK);
    return true;
  }
  const QUrl url = QUrl::fromLocalFile(QStr(t.Page));
  const bool opened = OpenHelpPage ? OpenHelpPage(url) : QDesktopServices::openUrl(url);
  // without a desktop browser the user learns where the page is
  if (!opened) AppMessageDlg(FormatOneString(GetResText(4621), t.Page), mtInformation, mbOK);
  return true;
}

void TMainForm::RefreshShowItems() {
  const bool on = fActiveProject && fActiveProject->fWizardForm;
  auto offer = [on](QAction* item, QDockWidget* window) {
    if (item) item->setEnabled(on && window && (window->isFloating() || window->isHidden()));
  };
  offer(miExplorer, fWizard->ExplorerForm);
  offer(miIdentifiers, fWizard->IdentifierDock);
  offer(miInspector, fWizard->InspectorForm);
}

void TMainForm::miInspectorClick() {
  if (!fActiveProject || !fActiveProject->fWizardForm || !fWizard->InspectorForm) return;
  fWizard->InspectorForm->show();
  fWizard->InspectorForm->raise();
  RefreshShowItems();
}

void TMainForm::miExplorerClick() {
  if (!fActiveProject || !fActiveProject->fWizardForm || !fWizard->ExplorerForm) return;
  fWizard->ExplorerForm->show();
  fWizard->ExplorerForm->raise();
  RefreshShowItems();
}

void TMainForm::miIdentifiersClick() {
  if (!fActiveProject || !fActiveProject->fWizardForm || !fWizard->IdentifierDock) return;
  fWizard->IdentifierDock->show();
  fWizard->IdentifierDock->raise();
  RefreshShowItems();
}

void TMainForm::miAboutClick() {
  TFormAbout about(fWizard);
  about.exec();
}

}  // namespace qw

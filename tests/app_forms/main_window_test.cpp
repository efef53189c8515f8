// The main window as a person uses it: the CAD wizard made as the program
// makes it, driven through its menu items, tool buttons and dialogs (found by
// object name); questions are answered through the message-box service.
#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <QAction>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QDockWidget>
#include <QLineEdit>
#include <QMenu>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QTest>
#include <QTime>
#include <QTimer>
#include <QTranslator>
#include <QRegularExpression>
#include <QProgressBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/program_start.h"
#include "app/forms/cad_wizard_form.h"
#include "app/forms/input_data_module.h"
#include "app/forms/cad_graphs.h"
#include "app/forms/main_form.h"
#include "input/forms/services.h"
#include "foundation/text_utils.h"
#include "integration/ebe/ebe_solver.h"
#include "results/forms/var_graphs.h"
#include "results/forms/var_list_form.h"
#include "simulation/run_settings.h"
#include "results/forms/graph_run.h"
#include "results/graphs/graph_var.h"
#include "results/graphs/standard_var_events.h"
#include "results/result_files.h"
#include "results/variable_info.h"
#include "results/variable_list.h"
#include "app/forms/shell_dialogs.h"
#include "cad/cad_object.h"
#include "foundation/file_kinds.h"
#include "foundation/forms/qw_controls.h"
#include "foundation/forms/qw_edit.h"
#include "foundation/forms/screen_cursors.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "input/forms/component_library.h"
#include "input/forms/coord_transf_form.h"
#include "input/forms/elem_list_form.h"
#include "input/forms/data_list_form.h"
#include "input/forms/input_options_form.h"
#include "input/forms/open_form.h"
#include "input/forms/qw_wizard_form.h"
#include "input/forms/text_editor.h"
#include "input/forms/window_list.h"
#include "input/forms/wizard_panels.h"
#include "model/forms/identifier_window.h"
#include "model/identifiers.h"
#include "model/input_options.h"
#include "model/subsystems.h"
#include "model/model_core.h"
#include "foundation/app_globals.h"
#include "platform/settings_store.h"
#include "model/bodies/body.h"
#include "model/forces/sfrc_element.h"
#include "simulation/run/run_data.h"
#include "tests/common/list_clicks.h"
#include "tests/common/test_util.h"
#include "integration/run_values.h"
#include "integration/services.h"
#include "simulation/main_object.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem_base.h"
#include "tests/foundation/forms/file_dialog_test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace {

namespace fs = std::filesystem;

// the settings go to a folder of the test's own, made before the program starts
TempDir& ConfigHome() {
  static TempDir dir{"qwconfig"};
  return dir;
}

// the user's home folder of the tests: new models' folders are made there
TempDir& UserHome() {
  static TempDir dir{"qwhome"};
  return dir;
}

class AppFormsEnvironment : public ::testing::Environment {
 public:
  std::string keptHome;
  bool hadHome = false;
  void SetUp() override {
    setenv("QW_CONFIG_HOME", ConfigHome().path.c_str(), 1);
    if (const char* h = std::getenv("HOME")) {
      hadHome = true;
      keptHome = h;
    }
    setenv("HOME", UserHome().path.c_str(), 1);
    GuiApp();
    static std::string program = BinFolder() + "/test_app_forms";
    static char* argv[] = {program.data(), nullptr};
    ASSERT_TRUE(StartProgram(1, argv));
    // what the program's start-up adds once its windows can be made
    InstallGraphWindowRun();
  }
  void TearDown() override {
    FinishProgram();
    if (hadHome)
      setenv("HOME", keptHome.c_str(), 1);
    else
      unsetenv("HOME");
  }
};
::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new AppFormsEnvironment);

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Children(QTreeWidgetItem* n) {
  std::vector<std::string> r;
  for (int i = 0; n && i < n->childCount(); ++i) r.push_back(n->child(i)->text(0).toStdString());
  return r;
}

// questions get the answers queued by the test; every message is kept
struct Boxes {
  std::vector<TMessageRequest> shown;
  std::deque<int32_t> answers;
  Boxes() {
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      shown.push_back(r);
      if (answers.empty()) {
        ADD_FAILURE() << "unexpected message: " << r.Msg;
        return static_cast<int32_t>(mrCancel);
      }
      const int32_t a = answers.front();
      answers.pop_front();
      return a;
    };
  }
  ~Boxes() { foundation::Services().MessageBox = nullptr; }
  bool Said(const std::string& part) const {
    for (const auto& r : shown)
      if (r.Msg.find(part) != std::string::npos) return true;
    return false;
  }
};

class MainWindowTest : public ::testing::Test {
 protected:
  TempDir dir{"qwmainwin"};
  Boxes boxes;
  std::unique_ptr<TCadWizardForm> wizard;

  void SetUp() override { Start(); }
  void TearDown() override { wizard.reset(); }

  // the program's main window, as start-up makes it
  void Start() {
    wizard = std::make_unique<TCadWizardForm>();
    wizard->resize(1100, 750);
    ASSERT_TRUE(ShowActive(*wizard));
  }
  // closes the window as the user does; false when it stayed
  bool Close() {
    const bool closed = wizard->close();
    if (closed) wizard.reset();
    return closed;
  }
  // the fixtures' folder tree, copied (the tests change and save it)
  std::string CopyModels() {
    const std::string folder = dir.path + "/Models";
    fs::copy(std::string(QW_TEST_FIXTURES) + "/Models", folder, fs::copy_options::recursive);
    return folder;
  }
  TMainForm* Main() const { return wizard->Main(); }
  TQWCADObject* Model() const { return wizard->CadObject; }
  template <class T>
  T* Find(const char* name) const {
    return wizard->findChild<T*>(name);
  }
  QToolButton* Button(const char* name) const { return Find<QToolButton>(name); }
  QAction* MenuItem(const char* name) const { return Find<QAction>(name); }
  QTreeWidget* Tree() const { return wizard->findChild<QTreeWidget*>("ObjectView"); }
  QTreeWidgetItem* Category(int tab) const { return Tree()->topLevelItem(0)->child(tab); }
  QTreeWidgetItem* Node(int tab, const std::string& name) const {
    QTreeWidgetItem* cat = Category(tab);
    for (int i = 0; i < cat->childCount(); ++i)
      if (cat->child(i)->text(0).toStdString() == name) return cat->child(i);
    return nullptr;
  }
  void Click(QToolButton* b) {
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
  }
  void ClickNode(QTreeWidgetItem* node) {
    ASSERT_NE(node, nullptr);
    Tree()->scrollToItem(node);
    const QRect r = Tree()->visualItemRect(node);
    QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, r.center());
    QApplication::processEvents();
  }
  static void TypeInto(QLineEdit* edit, const std::string& text) {
    QTest::mouseClick(edit, Qt::LeftButton);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, QString::fromStdString(text));
    QTest::keyClick(edit, Qt::Key_Return);
    QApplication::processEvents();
  }
  // Open through the tool button: the open-model dialog scans from folder,
  // the model node named `node` is clicked, then OK
  void OpenThroughDialog(const std::string& folder, const std::string& node, bool* listed = nullptr) {
    Main()->PathName = folder;
    OnNextModal([&, node, listed](QWidget* w) {
      auto* dialog = qobject_cast<TOpenForm*>(w);
      ASSERT_NE(dialog, nullptr);
      auto hits = dialog->tvObjects->findItems(QString::fromStdString(node), Qt::MatchExactly | Qt::MatchRecursive);
      if (listed) *listed = !hits.isEmpty();
      if (hits.isEmpty()) {
        QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
        return;
      }
      dialog->tvObjects->scrollToItem(hits[0]);
      QTest::mouseClick(dialog->tvObjects->viewport(), Qt::LeftButton, {},
                        dialog->tvObjects->visualItemRect(hits[0]).center());
      QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    });
    Click(Button("tbtnOpenMBS"));
  }
  // renames the body through its list editor, as a person types it
  void RenameBody(const std::string& from, const std::string& to) {
    ClickNode(Node(3, from));
    ASSERT_NE(wizard->ActiveListForm(), nullptr);
    TypeInto(wizard->ActiveListForm()->edName, to);
  }
};

// start-up gives the vector force editor its graph window: a modal window of
// the curves handed over, static, captioned, one row and curve each
TEST_F(MainWindowTest, TheVectorForcePlotOpensAModalWindowOfItsCurves) {
  const auto& show = inputforms::Services().ShowVectorForceGraphs;
  ASSERT_TRUE(static_cast<bool>(show));
  std::vector<inputforms::TVectorForceCurve> curves{{"FX", {{0, 0}, {1, 2}, {2, 4}}, 2}, {"MZ", {{0, 1}, {2, -1}}, 2}};
  bool seen = false;
  int vars = -1;
  bool isStatic = false;
  std::string title, first, second;
  size_t points = 0;
  QTimer poll;
  int tries = 0;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) {
      if (++tries > 250)
        for (QWidget* top : QApplication::topLevelWidgets())
          if (top->objectName() == "VectorForceGraphs") top->close();
      return;
    }
    poll.stop();
    seen = modal->objectName() == "VectorForceGraphs";
    title = modal->windowTitle().toStdString();
    if (auto* g = modal->findChild<TQWVarGraphs*>()) {
      vars = g->VarCount();
      isStatic = g->fStatic;
      if (vars == 2) {
        first = g->GetVar(0)->Caption();
        second = g->GetVar(1)->Caption();
        points = static_cast<size_t>(g->GetVar(0)->PointCount());
      }
    }
    modal->close();
  });
  poll.start();
  show(wizard.get(), "Force and moment components", curves);
  poll.stop();
  EXPECT_TRUE(seen);
  EXPECT_EQ(title, "Force and moment components");
  EXPECT_EQ(vars, 2);
  EXPECT_TRUE(isStatic);
  EXPECT_EQ(first, "FX");
  EXPECT_EQ(second, "MZ");
  EXPECT_EQ(points, 3u);
}

TEST_F(MainWindowTest, StartsWithAnEmptyNewModelAndTheProjectCommands) {
  ASSERT_NE(Model(), nullptr);
  EXPECT_TRUE(Model()->NewCreated);
  EXPECT_EQ(Children(Category(3)), (std::vector<std::string>{"Ground"}));
  EXPECT_EQ(Main()->GetActiveProject(), Model());
  for (const char* b : {"tbtnNewSimple", "tbtnOpenMBS", "tbtnSave", "tbtnSaveAs", "tbtnUnDo", "tbtnReDo", "tbtnVerify"})
    EXPECT_NE(Button(b), nullptr) << b;
  // nothing to save, undo or redo yet; the Edit menu opens on the model
  EXPECT_FALSE(Button("tbtnSave")->isEnabled());
  EXPECT_FALSE(Button("tbtnUnDo")->isEnabled());
  EXPECT_FALSE(Button("tbtnReDo")->isEnabled());
  EXPECT_TRUE(wizard->findChild<QMenu*>("miEdit")->isEnabled());
  EXPECT_FALSE(wizard->findChild<QAction*>("miUnDo")->isEnabled());
  EXPECT_TRUE(Button("tbtnSaveAs")->isEnabled());
  // the window list is open from the start and lists the main window
  TWindowListForm* list = TWindowRegistry::Instance().WindowListForm();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->isVisible());
  const auto& windows = TWindowRegistry::Instance().Windows();
  EXPECT_NE(std::find(windows.begin(), windows.end(), wizard.get()), windows.end());
  // the About box: seven lines, the third empty, the last a single blank
  OnNextModal([](QWidget* w) {
    auto* about = qobject_cast<TFormAbout*>(w);
    ASSERT_NE(about, nullptr);
    const QStringList lines = about->LabelCaption->text().split('\n');
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[1], "QW Sprig");
    EXPECT_TRUE(lines[2].isEmpty());
    EXPECT_EQ(lines[6], " ");
    QTest::mouseClick(about->BtnClose, Qt::LeftButton);
  });
  MenuItem("miAbout")->trigger();
  // the screenshot of the main window for the build folder
  QApplication::processEvents();
  EXPECT_TRUE(wizard->grab().save(QString(QW_BUILD_FOLDER) + "/main_window.png"));
}

// a model handed to the wizard alone becomes the model window's project: no
// command of the model window keeps the model that went
TEST_F(MainWindowTest, AModelTakenByTheWizardIsTheModelWindowsProject) {
  auto next = std::make_unique<TQWCADObject>();
  next->AddGround("Ground");
  next->NewCreated = true;
  TQWCADObject* taken = next.get();
  wizard->SetCadProject(std::move(next));
  ASSERT_EQ(Model(), taken);
  EXPECT_EQ(Main()->GetActiveProject(), taken);
  ASSERT_FALSE(OpenModelList.empty());
  EXPECT_EQ(OpenModelList[0], taken);
  // the undo buttons read the model now shown (the old one is freed)
  Main()->RefreshUnDoButtons();
  EXPECT_FALSE(Button("tbtnUnDo")->isEnabled());
  EXPECT_FALSE(Button("tbtnReDo")->isEnabled());
  EXPECT_TRUE(Button("tbtnSaveAs")->isEnabled());
}

TEST_F(MainWindowTest, OpenShowsTheModelsElementsAndItsCheckFindsTheTreeBuilt) {
  const std::string models = CopyModels();
  bool listed = false;
  OpenThroughDialog(models, "FourBar", &listed);
  ASSERT_TRUE(listed);
  ASSERT_FALSE(Model()->NewCreated);
  EXPECT_EQ(Model()->GetName(), "FourBar");
  EXPECT_EQ(Children(Category(3)), (std::vector<std::string>{"Crank", "Coupler", "Rocker"}));
  EXPECT_EQ(Children(Category(4)), (std::vector<std::string>{"Drive", "Pin", "Knee", "Pivot"}));
  EXPECT_NE(wizard->windowTitle().toStdString().find("FourBar"), std::string::npos);
  // the picture of the README: the main window with the crank's page open
  // (scripts/screenshot copies it to docs/)
  ClickNode(Node(3, "Crank"));
  ASSERT_NE(wizard->ActiveListForm(), nullptr);
  EXPECT_EQ(wizard->ActiveListForm()->edName->text(), "Crank");
  fs::create_directories(std::string(QW_BUILD_FOLDER) + "/screenshots");
  EXPECT_TRUE(wizard->grab().save(QString(QW_BUILD_FOLDER) + "/screenshots/main_window.png"));
  // the check straight after opening: every body reached from the base
  TProblemList errors;
  Model()->Verify(errors, Model()->GetName(), nullptr);
  EXPECT_TRUE(Model()->DataOK);
  EXPECT_FALSE(Main()->GetActiveProject()->fModified);
  // the model that is open is not read again; a file that is not there opens nothing, without a word
  TQWCADObject* open = Model();
  OpenThroughDialog(models, "FourBar");
  EXPECT_EQ(Model(), open);
  EXPECT_FALSE(Main()->SimpleOpen(models + "/NoSuchModel", "", false));
  EXPECT_EQ(Model(), open);
  EXPECT_TRUE(boxes.shown.empty());
  // New replaces it with an empty model
  Click(Button("tbtnNewSimple"));
  EXPECT_TRUE(Model()->NewCreated);
  EXPECT_EQ(Children(Category(3)), (std::vector<std::string>{"Ground"}));
}

TEST_F(MainWindowTest, TheOpenDialogListsOnlyModelFoldersAndRefusesOthers) {
  const std::string models = CopyModels();
  Main()->PathName = models;
  TOpenForm dialog(wizard.get());
  dialog.SearchFile = "input.dat";
  dialog.SearchObjects(models);
  // the scan runs once the dialog shows
  dialog.show();
  QTRY_VERIFY_WITH_TIMEOUT(dialog.tvObjects->topLevelItemCount() > 0 && !dialog.Scanning(), 5000);
  // "Empty" holds no model folder at any depth: pruned; "Group" holds "Broken"
  auto find = [&](const char* n) {
    return !dialog.tvObjects->findItems(n, Qt::MatchExactly | Qt::MatchRecursive).isEmpty();
  };
  EXPECT_TRUE(find("FourBar"));
  EXPECT_TRUE(find("Group"));
  EXPECT_TRUE(find("Broken"));
  EXPECT_FALSE(find("Empty"));
  EXPECT_FALSE(find("Nothing"));
  // a folder that is not a model folder gives no path, and OK stays refused
  auto group = dialog.tvObjects->findItems("Group", Qt::MatchExactly | Qt::MatchRecursive);
  dialog.tvObjects->setCurrentItem(group[0]);
  EXPECT_TRUE(dialog.ceProjectPath->text().isEmpty());
  dialog.ceProjectPath->setText(QString::fromStdString(models + "/Empty"));
  QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
  EXPECT_TRUE(dialog.isVisible());
  dialog.ceProjectPath->setText(QString::fromStdString(models + "/FourBar"));
  QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// The folders are chosen in folder dialogs too: the open dialog's browse
// button scans the folder chosen there, Save As takes the chosen folder as
// the model's new one. Each dialog is Qt's own, on top of the window that
// opened it.
TEST_F(MainWindowTest, TheOpenAndSaveAsDialogsTakeAFolderChosenInTheFolderDialog) {
  const std::string models = CopyModels();
  const fs::path elsewhere = fs::path(dir.path) / "Elsewhere";
  fs::create_directories(elsewhere);
  Main()->PathName = elsewhere.string();
  TFileDialogSeen seen;
  std::string scanned, before;
  bool listed = false;
  OnNextModal([&](QWidget* w) {
    auto* dialog = qobject_cast<TOpenForm*>(w);
    ASSERT_NE(dialog, nullptr);
    before = dialog->DirectoryEdit->text().toStdString();
    seen = ChooseInFileDialog(dialog->findChild<QToolButton*>("btnDirectory"), models);
    scanned = dialog->DirectoryEdit->text().toStdString();
    auto hits = dialog->tvObjects->findItems("FourBar", Qt::MatchExactly | Qt::MatchRecursive);
    listed = !hits.isEmpty();
    if (!listed) {
      QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
      return;
    }
    dialog->tvObjects->scrollToItem(hits[0]);
    QTest::mouseClick(dialog->tvObjects->viewport(), Qt::LeftButton, {},
                      dialog->tvObjects->visualItemRect(hits[0]).center());
    QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
  });
  Click(Button("tbtnOpenMBS"));
  EXPECT_TRUE(seen.shown);
  EXPECT_TRUE(seen.ownDialog);
  EXPECT_TRUE(seen.onTop);
  EXPECT_EQ(seen.title, GetResText(205));
  EXPECT_EQ(before, elsewhere.string());
  EXPECT_EQ(scanned, models);
  ASSERT_TRUE(listed);
  ASSERT_EQ(Model()->GetName(), "FourBar");

  // Save As into a folder chosen in its folder dialog
  RenameBody("Crank", "Wheel");
  const fs::path target = fs::path(dir.path) / "Saved" / "Linkage";
  fs::create_directories(target);
  std::string chosen;
  OnNextModal([&](QWidget* w) {
    auto* dialog = qobject_cast<TSaveAsForm*>(w);
    ASSERT_NE(dialog, nullptr);
    seen = ChooseInFileDialog(dialog->findChild<QToolButton*>("btnDirectoryEdit1"), target.string());
    chosen = dialog->DirectoryEdit1->text().toStdString();
    QTest::mouseClick(dialog->Button1, Qt::LeftButton);
  });
  Click(Button("tbtnSaveAs"));
  EXPECT_TRUE(seen.shown);
  EXPECT_TRUE(seen.ownDialog);
  EXPECT_TRUE(seen.onTop);
  EXPECT_EQ(chosen, target.string());
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].Msg;
  EXPECT_EQ(Model()->GetName(), "Linkage");
  EXPECT_EQ(fs::path(Model()->fPath), target.parent_path());
  EXPECT_NE(ReadText(target / "input.dat").find("\"Wheel\""), std::string::npos);
}

// The open dialog offers the recent model folders; the folder taken as the
// default is where the next Open starts; the ellipsis button of the path
// picks a model file, whose folder is opened.
TEST_F(MainWindowTest, TheOpenDialogOffersTheRecentFoldersAndStartsInTheFolderTakenAsDefault) {
  const std::string models = CopyModels();
  const fs::path elsewhere = fs::path(dir.path) / "Elsewhere";
  fs::create_directories(elsewhere);
  ASSERT_NE(InputOptions, nullptr);
  const std::vector<std::string> keptPaths = InputModelPaths;
  const std::string keptDefault = InputOptions->LastInpObjectPathes;
  InputModelPaths = {elsewhere.string(), models};
  Main()->PathName = elsewhere.string();
  std::vector<std::string> offered;
  bool ellipsis = false, defaultOffered = false;
  OnNextModal([&](QWidget* w) {
    auto* dialog = qobject_cast<TOpenForm*>(w);
    ASSERT_NE(dialog, nullptr);
    for (int i = 0; i < dialog->cbDirPaths->count(); ++i) offered.push_back(dialog->cbDirPaths->itemText(i).toStdString());
    ellipsis = dialog->btnProjectPath->isVisible();
    // the second folder of the list, chosen with the arrow key, is scanned
    dialog->cbDirPaths->setFocus();
    QTest::keyClick(dialog->cbDirPaths, Qt::Key_Down);
    QTRY_VERIFY(!dialog->Scanning());
    defaultOffered = dialog->btnSaveToRegistry->isVisible();
    if (defaultOffered) QTest::mouseClick(dialog->btnSaveToRegistry, Qt::LeftButton);
    QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);
  });
  Click(Button("tbtnOpenMBS"));
  EXPECT_EQ(offered, (std::vector<std::string>{elsewhere.string(), models}));
  EXPECT_TRUE(ellipsis);
  EXPECT_TRUE(defaultOffered);
  EXPECT_EQ(Main()->PathName, models);
  EXPECT_EQ(InputOptions->LastInpObjectPathes, models);

  // the next Open starts there; the model file picked through the ellipsis button is opened
  std::string startedIn, picked;
  TFileDialogSeen seen;
  OnNextModal([&](QWidget* w) {
    auto* dialog = qobject_cast<TOpenForm*>(w);
    ASSERT_NE(dialog, nullptr);
    startedIn = dialog->DirectoryEdit->text().toStdString();
    seen = ChooseInFileDialog(dialog->btnProjectPath, models + "/Pendulum/input.dat");
    picked = dialog->ProjectPath();
    QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
  });
  Click(Button("tbtnOpenMBS"));
  EXPECT_EQ(startedIn, models);
  EXPECT_TRUE(seen.shown);
  EXPECT_TRUE(seen.onTop);
  EXPECT_EQ(picked, models + "/Pendulum");
  EXPECT_EQ(Model()->GetName(), "Pendulum");
  InputModelPaths = keptPaths;
  InputOptions->LastInpObjectPathes = keptDefault;
}

// A subsystem opened in a window of its own comes with the close-subsystem
// window, on top at the screen's top right: Discard closes the subsystem's
// window and drops its changes, Accept writes them into the model; neither asks
TEST_F(MainWindowTest, TheCloseSubsystemWindowClosesASubsystemsWindowWithOrWithoutItsChanges) {
  const fs::path folder = fs::path(dir.path) / "Models" / "Crane";
  fs::create_directories(folder);
  {
    std::ofstream(folder / "input.dat", std::ios::binary)
        << "with main; version=70 ;\r\n"
           "with subs1; name=\"Arm\"; type=mbsincluded; \r\n  ident=arm; \r\n"
           "with main;\r\nwith body1; name=\"Link\"; \r\nwith end;\r\n"
           "with body1; name=\"Base\"; \r\nwith end;\r\n";
  }
  OpenThroughDialog((fs::path(dir.path) / "Models").string(), "Crane");
  ASSERT_EQ(Model()->GetName(), "Crane");
  auto* entry = dynamic_cast<TSubsystem*>(Model()->SubsList[0]);
  ASSERT_NE(entry, nullptr);
  // opened in its own window as the subsystem editors open it
  auto open = [&]() -> TQWWizardForm* {
    if (!inputforms::Services().ShowSubsystem) return nullptr;
    inputforms::Services().ShowSubsystem(Model(), entry);
    QApplication::processEvents();
    for (QWidget* t : QApplication::topLevelWidgets())
      if (auto* z = qobject_cast<TQWWizardForm*>(t); z && z != wizard.get() && z->isVisible()) return z;
    return nullptr;
  };
  // the body renamed in the subsystem's window, as a person types it
  auto rename = [](TQWWizardForm* sub, const std::string& to) {
    auto* tree = sub->findChild<QTreeWidget*>("ObjectView");
    QTreeWidgetItem* bodies = tree->topLevelItem(0)->child(3);
    ASSERT_NE(bodies, nullptr);
    ASSERT_GE(bodies->childCount(), 1);
    tree->scrollToItem(bodies->child(0));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(bodies->child(0)).center());
    QApplication::processEvents();
    ASSERT_NE(sub->ActiveListForm(), nullptr);
    TypeInto(sub->ActiveListForm()->edName, to);
  };
  struct TCase {
    const char* button;
    const char* typed;
    const char* kept;
  };
  for (const TCase& c : {TCase{"Button2", "Boom", "Link"}, TCase{"Button1", "Jib", "Jib"}}) {
    SCOPED_TRACE(c.button);
    QPointer<TQWWizardForm> sub = open();
    ASSERT_FALSE(sub.isNull());
    QPointer<TCloseSubsystemForm> closer = CloseSubsystemForm;
    ASSERT_FALSE(closer.isNull());
    EXPECT_TRUE(closer->isVisible());
    EXPECT_TRUE(closer->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(closer->Label2->text().toStdString(), "Arm");
    rename(sub, c.typed);
    QTest::mouseClick(closer->findChild<QPushButton*>(c.button), Qt::LeftButton);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sub.isNull() || !sub->isVisible());
    EXPECT_TRUE(closer.isNull() || !closer->isVisible());
    EXPECT_EQ(CloseSubsystemForm, nullptr);
    ASSERT_NE(entry->GetMBSModel(), nullptr);
    ASSERT_GE(entry->GetMBSModel()->BodyList.Count(), 1);
    EXPECT_EQ(entry->GetMBSModel()->BodyList[0]->GetName(), c.kept);
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].Msg;
  }
  // a subsystem's window closed by itself takes the close-subsystem window along
  boxes.answers = {mrNo};
  QPointer<TQWWizardForm> sub = open();
  ASSERT_FALSE(sub.isNull());
  ASSERT_NE(CloseSubsystemForm, nullptr);
  sub->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
  EXPECT_EQ(CloseSubsystemForm, nullptr);
  Model()->SetModified(false);
}

TEST_F(MainWindowTest, AnUnreadableModelFolderLeavesTheOpenModelAsItWas) {
  const std::string models = CopyModels();
  OpenThroughDialog(models, "FourBar");
  RenameBody("Crank", "Wheel");
  TQWCADObject* before = Model();
  ASSERT_TRUE(before->fModified);
  const QString title = wizard->windowTitle();
  // the save question comes first (No), then the reader's own message
  boxes.answers = {mrNo, mrOk};
  OpenThroughDialog(models, "Broken");
  ASSERT_GE(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[1].DlgType, mtError) << boxes.shown[1].Msg;
  EXPECT_FALSE(boxes.shown[1].Msg.empty());
  EXPECT_EQ(Model(), before);
  EXPECT_EQ(Main()->GetActiveProject(), before);
  EXPECT_TRUE(before->fModified);
  EXPECT_EQ(wizard->windowTitle(), title);
  EXPECT_EQ(Children(Category(3)), (std::vector<std::string>{"Wheel", "Coupler", "Rocker"}));
}

TEST_F(MainWindowTest, AnEditSavedAndReopenedAfterARestartShowsTheEdit) {
  const std::string models = CopyModels();
  OpenThroughDialog(models, "FourBar");
  RenameBody("Crank", "Wheel");
  ASSERT_TRUE(Button("tbtnSave")->isEnabled());
  Click(Button("tbtnSave"));
  EXPECT_FALSE(Model()->fModified);
  EXPECT_FALSE(Button("tbtnSave")->isEnabled());
  // the undo steps go with a save (the option to keep them is off)
  EXPECT_FALSE(Button("tbtnUnDo")->isEnabled());
  const fs::path folder = fs::path(models) / "FourBar";
  EXPECT_NE(ReadText(folder / "input.dat").find("\"Wheel\""), std::string::npos);
  EXPECT_TRUE(fs::exists(folder / "input.qwd"));
  EXPECT_TRUE(fs::exists(folder / "object.bmp"));
  // New puts the saved model on the recent list; the program ends and starts again
  Click(Button("tbtnNewSimple"));
  ASSERT_TRUE(Close());
  // the program's run mark: set while it runs, cleared at a normal end
  EXPECT_EQ(platform::SettingsRead(platform::SettingsRoot::CurrentUser, kInputOptionsKey, "InpRun")->text, "0");
  EXPECT_EQ(TWindowRegistry::Instance().WindowListForm() == nullptr ||
                !TWindowRegistry::Instance().WindowListForm()->isVisible(),
            true);
  Start();
  EXPECT_EQ(platform::SettingsRead(platform::SettingsRoot::CurrentUser, kInputOptionsKey, "InpRun")->text, "1");
  ASSERT_FALSE(Main()->MRUManager.Strings.empty());
  EXPECT_EQ(Main()->MRUManager.Strings.front(), folder.string());
  QAction* recent = wizard->findChild<QAction*>("miRecent0");
  ASSERT_NE(recent, nullptr);
  recent->trigger();
  QApplication::processEvents();
  EXPECT_EQ(Model()->GetName(), "FourBar");
  EXPECT_EQ(Children(Category(3)), (std::vector<std::string>{"Wheel", "Coupler", "Rocker"}));
  // read from its whole model file, the model checks clean at once
  TProblemList errors;
  Model()->Verify(errors, Model()->GetName(), nullptr);
  EXPECT_TRUE(Model()->DataOK);
  // every body reached from the base through the joints as read
  for (const auto& e : errors) EXPECT_EQ(e.Text.find(GetResText(241)), std::string::npos) << e.Text;
  // the open model leaves the recent list
  EXPECT_TRUE(Main()->MRUManager.Strings.empty() || Main()->MRUManager.Strings.front() != folder.string());
}

TEST_F(MainWindowTest, SaveAsIntoANewFolderWritesTheModelFileTheModelTextAndThePictureInOrder) {
  const std::string models = CopyModels();
  OpenThroughDialog(models, "FourBar");
  RenameBody("Crank", "Wheel");
  const fs::path target = fs::path(dir.path) / "Saved" / "Linkage";
  // the folder does not exist: the dialog asks to make it (Yes)
  boxes.answers = {mrYes};
  OnNextModal([&](QWidget* w) {
    auto* dialog = qobject_cast<TSaveAsForm*>(w);
    ASSERT_NE(dialog, nullptr);
    TypeInto(dialog->DirectoryEdit1, target.string() + "/");
    if (dialog->isVisible()) QTest::mouseClick(dialog->Button1, Qt::LeftButton);
  });
  Click(Button("tbtnSaveAs"));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].DlgType, mtConfirmation);
  EXPECT_EQ(Model()->GetName(), "Linkage");
  EXPECT_EQ(fs::path(Model()->fPath), target.parent_path());
  EXPECT_FALSE(Model()->fModified);
  const auto qwd = fs::last_write_time(target / "input.qwd");
  const auto dat = fs::last_write_time(target / "input.dat");
  const auto bmp = fs::last_write_time(target / "object.bmp");
  EXPECT_LE(qwd, dat);
  EXPECT_LE(dat, bmp);
  EXPECT_NE(ReadText(target / "input.qwd").find("\"Wheel\""), std::string::npos);
  EXPECT_NE(ReadText(target / "input.dat").find("\"Wheel\""), std::string::npos);
  // the old folder stays as it was; it is the top of the recent list
  EXPECT_EQ(ReadText(fs::path(models) / "FourBar" / "input.dat").find("\"Wheel\""), std::string::npos);
  ASSERT_FALSE(Main()->MRUManager.Strings.empty());
  EXPECT_EQ(Main()->MRUManager.Strings.front(), (fs::path(models) / "FourBar").string());
}

TEST_F(MainWindowTest, TheSaveQuestionBeforeNewSavesGoesOnOrStops) {
  const std::string models = CopyModels();
  const fs::path datFile = fs::path(models) / "FourBar" / "input.dat";
  const std::string original = ReadText(datFile);
  struct Case {
    int32_t answer;
    bool replaced;
    bool saved;
  };
  for (const Case c : {Case{mrCancel, false, false}, Case{mrNo, true, false}, Case{mrYes, true, true}}) {
    SCOPED_TRACE(c.answer);
    std::ofstream(datFile, std::ios::binary) << original;
    OpenThroughDialog(models, "FourBar");
    RenameBody("Crank", "Wheel");
    TQWCADObject* edited = Model();
    boxes.shown.clear();
    boxes.answers = {c.answer};
    Click(Button("tbtnNewSimple"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].DlgType, mtWarning);
    EXPECT_NE(boxes.shown[0].Msg.find("FourBar"), std::string::npos);
    EXPECT_EQ(Model() != edited, c.replaced);
    if (!c.replaced) {
      // Cancel loses nothing
      EXPECT_TRUE(Model()->fModified);
      EXPECT_EQ(Children(Category(3)), (std::vector<std::string>{"Wheel", "Coupler", "Rocker"}));
      Model()->SetModified(false);
      Click(Button("tbtnNewSimple"));
    }
    EXPECT_EQ(ReadText(datFile).find("\"Wheel\"") != std::string::npos, c.saved);
  }
}

// clicks the item of a tool button's drop-down menu as a person does: the
// button opens the menu, the item is clicked where it is drawn
void PickFromDropDown(QToolButton* button, const char* item) {
  ASSERT_NE(button, nullptr);
  bool picked = false;
  auto* timer = new QTimer(&GuiApp());
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, item, &picked] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    timer->stop();
    timer->deleteLater();
    for (QAction* a : menu->actions())
      if (a->objectName() == item) {
        picked = true;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
        return;
      }
    menu->close();
  });
  timer->start();
  QTest::mouseClick(button, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(picked) << item;
}

TEST_F(MainWindowTest, TheCadTextImportOpensItsModelAsANewModifiedModelQWObject) {
  // the CAD text file is offered (the other CAD import commands have tests of
  // their own); Inventor, generation and compilation are not
  for (const char* on : {"miQWCad1", "miQWCadFile", "miImpotMSCAdams"}) EXPECT_TRUE(MenuItem(on)->isEnabled()) << on;
  for (const char* off : {"miInventor", "miInventor1", "miSynthesis", "miCompile", "miControlFile", "miElementFile"})
    EXPECT_FALSE(MenuItem(off)->isEnabled()) << off;
  EXPECT_TRUE(MenuItem("miImpotMSCAdams")->isVisible());
  EXPECT_FALSE(Button("tbtnEquations")->isEnabled());
  EXPECT_FALSE(Button("tbtnCompile")->isEnabled());

  const std::string models = CopyModels();
  const std::string cad = dir.path + "/Cad";
  fs::copy(std::string(QW_TEST_FIXTURES) + "/Cad", cad, fs::copy_options::recursive);
  std::ofstream(cad + "/broken.qcf") << "$ Quillwave CAD format file\nwith part; name=\"A\";\n  mass==;\nwith nonsense;\n";
  // the oracle: the part names as the CAD text spells them
  std::vector<std::string> parts;
  {
    std::ifstream in(cad + "/assembly.qcf");
    const QRegularExpression partLine("^with part; name=\"([^\"]+)\";");
    for (std::string line; std::getline(in, line);)
      if (auto m = partLine.match(QString::fromStdString(line)); m.hasMatch()) parts.push_back(m.captured(1).toStdString());
  }
  ASSERT_EQ(parts.size(), 3u);

  OpenThroughDialog(models, "FourBar");
  TQWCADObject* fourBar = Model();
  struct Case {
    const char* what;
    std::string file;  // the file chosen; empty: the dialog is cancelled
    bool imported;
    int32_t boxes;  // boxes said
  };
  const std::vector<Case> cases = {
      {"cancelled", "", false, 0},
      {"not a CAD text", models + "/FourBar/input.dat", false, 1},
      {"a broken CAD text", cad + "/broken.qcf", false, -1},
      {"the assembly", cad + "/assembly.qcf", true, 0},
  };
  std::vector<TFileDialogRequest> asked;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    foundation::Services().FileDialog = [&](const TFileDialogRequest& r, std::string& chosen) {
      asked.push_back(r);
      chosen = c.file;
      return !c.file.empty();
    };
    boxes.shown.clear();
    boxes.answers.assign(5, mrOk);
    PickFromDropDown(Button("tbtnCadConvert"), "miQWCad1");
    foundation::Services().FileDialog = nullptr;
    ASSERT_FALSE(asked.empty());
    EXPECT_TRUE(asked.back().IsOpen);
    EXPECT_NE(asked.back().Filter.find("*.qcf"), std::string::npos) << asked.back().Filter;
    if (c.boxes >= 0) {
      EXPECT_EQ(static_cast<int32_t>(boxes.shown.size()), c.boxes);
    } else {
      EXPECT_FALSE(boxes.shown.empty()) << "the reader said nothing";
    }
    if (c.file.find("input.dat") != std::string::npos) {
      EXPECT_TRUE(boxes.Said(GetResText(961)));
    }
    if (!c.imported) {
      // nothing replaced the open model
      EXPECT_EQ(Model(), fourBar);
      EXPECT_EQ(Model()->GetName(), "FourBar");
      EXPECT_FALSE(Model()->fModified);
      continue;
    }
    ASSERT_NE(Model(), fourBar);
    EXPECT_EQ(Model()->GetName(), "QWObject");
    EXPECT_TRUE(Model()->fModified);
    EXPECT_TRUE(Model()->NewCreated);
    EXPECT_FALSE(Model()->FromCad);
    EXPECT_TRUE(Button("tbtnSave")->isEnabled());
    // a body per part, as the text names them, in the explorer's bodies node
    std::vector<std::string> bodies = Children(Category(3));
    for (const std::string& part : parts)
      EXPECT_NE(std::find(bodies.begin(), bodies.end(), part), bodies.end()) << part;
    // the parts came along into the new model
    EXPECT_EQ(Model()->PartList.Count(), 3);
    // the model that went is on the recent list
    ASSERT_FALSE(Main()->MRUManager.Strings.empty());
    EXPECT_EQ(Main()->MRUManager.Strings.front(), (fs::path(models) / "FourBar").string());
  }
  // its first save asks where: the save-as dialog (cancelled here)
  bool dialog = false;
  OnNextModal([&](QWidget* w) {
    dialog = qobject_cast<TSaveAsForm*>(w) != nullptr;
    if (auto* d = qobject_cast<TSaveAsForm*>(w)) QTest::mouseClick(d->Button2, Qt::LeftButton);
  });
  Click(Button("tbtnSave"));
  EXPECT_TRUE(dialog);
  EXPECT_TRUE(Model()->fModified);
  // a modified model asks before the import replaces it; Cancel keeps it
  TQWCADObject* imported = Model();
  boxes.shown.clear();
  boxes.answers = {mrCancel};
  foundation::Services().FileDialog = [&](const TFileDialogRequest&, std::string&) {
    ADD_FAILURE() << "the import went on after Cancel";
    return false;
  };
  // the same command from the Instruments menu's CAD import submenu
  ASSERT_EQ(MenuItem("miQWCadFile")->parent(), wizard.get());
  ASSERT_TRUE(Find<QMenu>("miCAD")->actions().contains(MenuItem("miQWCadFile")));
  MenuItem("miQWCadFile")->trigger();
  foundation::Services().FileDialog = nullptr;
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].DlgType, mtWarning);
  EXPECT_EQ(Model(), imported);
  EXPECT_TRUE(Model()->fModified);
  Model()->SetModified(false);
}

TEST_F(MainWindowTest, ASaveThatCannotWriteSaysSoAndKeepsTheOldFiles) {
  const std::string models = CopyModels();
  OpenThroughDialog(models, "FourBar");
  RenameBody("Crank", "Wheel");
  const fs::path folder = fs::path(models) / "FourBar";
  const std::string dat = ReadText(folder / "input.dat");
  // the model file's place is taken by a folder: the write cannot go through
  fs::create_directories(folder / "input.qwd" / "keep");
  boxes.answers = {mrOk};
  Click(Button("tbtnSave"));
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].DlgType, mtError);
  EXPECT_NE(boxes.shown[0].Msg.find("input.qwd"), std::string::npos);
  EXPECT_EQ(ReadText(folder / "input.dat"), dat);
  EXPECT_TRUE(Model()->fModified);
  EXPECT_TRUE(Button("tbtnSave")->isEnabled());
  // the rename can still be undone
  EXPECT_TRUE(Button("tbtnUnDo")->isEnabled());
  fs::remove_all(folder / "input.qwd");
  // the window closes only after the question; Cancel keeps it
  boxes.answers = {mrCancel};
  EXPECT_FALSE(wizard->close());
  EXPECT_TRUE(wizard->isVisible());
  Model()->SetModified(false);
}

TEST_F(MainWindowTest, UndoAndRedoButtonsStepThroughTheEditsWithTheirLists) {
  const std::string models = CopyModels();
  OpenThroughDialog(models, "FourBar");
  EXPECT_FALSE(Button("tbtnUnDo")->isEnabled());
  RenameBody("Crank", "A");
  RenameBody("Coupler", "B");
  RenameBody("Rocker", "C");
  ASSERT_TRUE(Button("tbtnUnDo")->isEnabled());
  EXPECT_FALSE(Button("tbtnReDo")->isEnabled());
  // the drop-down lists the three steps, the latest first
  auto* menu = wizard->findChild<QMenu*>("puUnDo");
  ASSERT_NE(menu, nullptr);
  Q_EMIT menu->aboutToShow();
  ASSERT_EQ(menu->actions().size(), 3);
  // its second entry undoes two steps
  menu->actions()[1]->trigger();
  QApplication::processEvents();
  EXPECT_EQ(Children(Category(3)), (std::vector<std::string>{"A", "Coupler", "Rocker"}));
  EXPECT_TRUE(Button("tbtnReDo")->isEnabled());
  // the button undoes one step
  Click(Button("tbtnUnDo"));
  EXPECT_EQ(Children(Category(3)), (std::vector<std::string>{"Crank", "Coupler", "Rocker"}));
  EXPECT_FALSE(Button("tbtnUnDo")->isEnabled());
  auto* redo = wizard->findChild<QMenu*>("puReDo");
  Q_EMIT redo->aboutToShow();
  EXPECT_EQ(redo->actions().size(), 3);
  Click(Button("tbtnReDo"));
  EXPECT_EQ(Children(Category(3)), (std::vector<std::string>{"A", "Coupler", "Rocker"}));
  Model()->SetModified(false);
}

TEST_F(MainWindowTest, UndoOfEveryStepReturnsTheOpenedModelTextByteForByte) {
  const std::string models = CopyModels();
  OpenThroughDialog(models, "FourBar");
  const std::string opened = Model()->SaveToString(true);
  // twelve edits of bodies and joints, each one step
  struct Edit {
    int tab;
    const char* from;
    const char* to;
  };
  const std::vector<Edit> edits{{3, "Crank", "Wheel"}, {4, "Drive", "Motor"},  {3, "Coupler", "Link"},
                                {4, "Pin", "Bolt"},    {3, "Rocker", "Lever"}, {3, "Wheel", "Disc"},
                                {4, "Knee", "Elbow"},  {4, "Pivot", "Hinge"},  {3, "Link", "Rod"},
                                {3, "Lever", "Arm"},   {4, "Motor", "Servo"},  {3, "Disc", "Rotor"}};
  for (const Edit& e : edits) {
    ClickNode(Node(e.tab, e.from));
    ASSERT_NE(wizard->ActiveListForm(), nullptr) << e.from;
    TypeInto(wizard->ActiveListForm()->edName, e.to);
    ASSERT_NE(Node(e.tab, e.to), nullptr) << e.to;
  }
  const std::string edited = Model()->SaveToString(true);
  ASSERT_NE(edited, opened);
  // the drop-down lists the ten latest steps; its last entry takes ten
  auto* undo = wizard->findChild<QMenu*>("puUnDo");
  Q_EMIT undo->aboutToShow();
  ASSERT_EQ(undo->actions().size(), 10);
  undo->actions().back()->trigger();
  QApplication::processEvents();
  EXPECT_NE(Model()->SaveToString(true), opened);
  Click(Button("tbtnUnDo"));
  Click(Button("tbtnUnDo"));
  EXPECT_EQ(Model()->SaveToString(true), opened);
  EXPECT_FALSE(Button("tbtnUnDo")->isEnabled());
  EXPECT_EQ(Children(Category(3)), (std::vector<std::string>{"Crank", "Coupler", "Rocker"}));
  // and redo of every step the edited one
  auto* redo = wizard->findChild<QMenu*>("puReDo");
  Q_EMIT redo->aboutToShow();
  ASSERT_EQ(redo->actions().size(), 10);
  redo->actions().back()->trigger();
  QApplication::processEvents();
  Click(Button("tbtnReDo"));
  Click(Button("tbtnReDo"));
  EXPECT_EQ(Model()->SaveToString(true), edited);
  EXPECT_FALSE(Button("tbtnReDo")->isEnabled());
  Model()->SetModified(false);
}

TEST_F(MainWindowTest, SavingOntoAReadOnlyFolderSaysSoAndKeepsTheOldFiles) {
  // the folder's write permission is taken away; the superuser writes anyway
  if (geteuid() == 0) GTEST_SKIP() << "run as the superuser: a folder without write permission is still written";
  const std::string models = CopyModels();
  OpenThroughDialog(models, "FourBar");
  RenameBody("Crank", "Wheel");
  const fs::path folder = fs::path(models) / "FourBar";
  const std::string dat = ReadText(folder / "input.dat");
  fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  fs::permissions(folder / "input.dat", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  boxes.answers = {mrOk, mrOk, mrOk};
  Click(Button("tbtnSave"));
  fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
  fs::permissions(folder / "input.dat", fs::perms::owner_write, fs::perm_options::add);
  ASSERT_GE(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].DlgType, mtError);
  EXPECT_EQ(ReadText(folder / "input.dat"), dat);
  EXPECT_FALSE(fs::exists(folder / "input.qwd"));
  EXPECT_TRUE(Model()->fModified);
  EXPECT_TRUE(Button("tbtnSave")->isEnabled());
  EXPECT_TRUE(Button("tbtnUnDo")->isEnabled());
  Model()->SetModified(false);
}

TEST_F(MainWindowTest, FourteenTabsInTheCadOrderChosenByTheirHotKeys) {
  // the tab map: object parameters, assembly tree, the element kinds without
  // subsystems and connections, coordinates, protocol, CAD coordinates
  const std::vector<int32_t> captions{260, 966, 700, 701, 702, 703, 1518, 704, 705, 706, 707, 709, 579, 660};
  EXPECT_EQ(wizard->InputModeCount, 14);
  ASSERT_EQ(wizard->TabControl->count(), 14);
  ASSERT_EQ(Tree()->topLevelItem(0)->childCount(), 14);
  for (int i = 0; i < 14; ++i) {
    EXPECT_EQ(Category(i)->text(0).toStdString(), GetResText(captions[static_cast<size_t>(i)])) << i;
    EXPECT_EQ(wizard->TabControl->tabText(i).toStdString(), GetResText(captions[static_cast<size_t>(i)])) << i;
  }
  EXPECT_EQ(wizard->TabIndexOfKind(1), -1);
  EXPECT_EQ(wizard->TabIndexOfKind(11), -1);
  EXPECT_EQ(wizard->TabIndexOfKind(16), -1);  // the integration tab is simulation mode's
  // Ctrl+Alt with the tab's letter shows that tab, wherever the focus is
  // (the assembly tree, "T", and the coordinates, "P", have no pages of their own yet)
  const std::string keys = "OTGBJFLCASIPX";
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == 'T' || keys[i] == 'P') continue;
    SCOPED_TRACE(keys[i]);
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : wizard.get();
    QTest::keyClick(target, static_cast<Qt::Key>(Qt::Key_A + (keys[i] - 'A')), Qt::ControlModifier | Qt::AltModifier);
    QApplication::processEvents();
    EXPECT_EQ(wizard->fWActiveTab, static_cast<int32_t>(i));
    // the property panel shows that tab's page
    TDataForm* page = wizard->ActiveForm();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page, wizard->DataFormSet[i]);
    EXPECT_TRUE(page->PanelData->isVisible());
  }
}

TEST_F(MainWindowTest, EscSAndF4PauseAndStopARunAndDoNothingElse) {
  const std::string models = CopyModels();
  OpenThroughDialog(models, "FourBar");
  TQWCADObject* open = Model();
  const int32_t tab = wizard->fWActiveTab;
  // outside a run the keys change nothing
  for (Qt::Key k : {Qt::Key_Escape, Qt::Key_S, Qt::Key_F4}) QTest::keyClick(wizard.get(), k);
  EXPECT_EQ(Model(), open);
  EXPECT_FALSE(Model()->fModified);
  EXPECT_EQ(wizard->fWActiveTab, tab);
  EXPECT_TRUE(wizard->isVisible());
  EXPECT_FALSE(wizard->PauseRequested || wizard->StopMode || wizard->RunMode);
  // in a run (the run's state is what is tried here): running, paused
  struct Case {
    Qt::Key key;
    bool running, paused;
    bool pauseAsked, stopped;
  };
  for (const Case c : {Case{Qt::Key_Escape, true, false, true, false}, Case{Qt::Key_Escape, true, true, false, true},
                       Case{Qt::Key_S, true, false, false, true}, Case{Qt::Key_F4, true, true, false, true},
                       Case{Qt::Key_F4, true, false, false, true}}) {
    SCOPED_TRACE(testing::Message() << c.key << " running " << c.running << " paused " << c.paused);
    wizard->RunMode = c.running;
    wizard->PauseMode = c.paused;
    wizard->StopMode = false;
    wizard->PauseRequested = false;
    QTest::keyClick(wizard.get(), c.key);
    EXPECT_EQ(wizard->PauseRequested, c.pauseAsked);
    EXPECT_EQ(wizard->StopMode, c.stopped);
    EXPECT_EQ(wizard->RunMode, !c.stopped);
    if (c.stopped) {
      EXPECT_FALSE(wizard->PauseMode);
    }
  }
  wizard->RunMode = wizard->PauseMode = wizard->StopMode = wizard->PauseRequested = false;
}

TEST_F(MainWindowTest, EveryCalculatorClickOpensAWindowOfItsOwnInTheWindowList) {
  auto listed = [](QWidget* w) {
    const auto& all = TWindowRegistry::Instance().Windows();
    return std::find(all.begin(), all.end(), w) != all.end();
  };
  auto calculators = [] {
    std::vector<QWidget*> r;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "CalculatorForm" && w->isVisible()) r.push_back(w);
    return r;
  };
  ASSERT_TRUE(calculators().empty());
  Click(Button("tbtnCalculator"));
  MenuItem("miCalculator")->trigger();
  QApplication::processEvents();
  const std::vector<QWidget*> open = calculators();
  ASSERT_EQ(open.size(), 2u);
  for (QWidget* w : open) {
    EXPECT_EQ(w->windowTitle().toStdString(), GetResText(1595));
    EXPECT_TRUE(listed(w));
    auto* calc = qobject_cast<TIdentifierForm*>(w);
    ASSERT_NE(calc, nullptr);
    EXPECT_EQ(calc->GetMode(), imInstrument);
    // a list of its own, not the model's
    ASSERT_NE(calc->GetIdentifierList(), nullptr);
    EXPECT_NE(calc->GetIdentifierList(), Model()->IdentifierList.get());
  }
  // closing one removes only it
  QPointer<QWidget> first = open[0];
  first->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(calculators().size(), 1u);
  EXPECT_TRUE(listed(open[1]));
  open[1]->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(calculators().empty());
}

TEST_F(MainWindowTest, TheOpenModelListHoldsTheOneShownModel) {
  ASSERT_EQ(OpenModelList.size(), 1u);
  EXPECT_EQ(OpenModelList[0], Model());
  EXPECT_EQ(GetModelForm(Model()), Main());
  const std::string models = CopyModels();
  OpenThroughDialog(models, "FourBar");
  ASSERT_EQ(OpenModelList.size(), 1u);
  EXPECT_EQ(OpenModelList[0], Model());
  EXPECT_EQ(GetModelForm(Model()), Main());
  Click(Button("tbtnNewSimple"));
  ASSERT_EQ(OpenModelList.size(), 1u);
  EXPECT_EQ(OpenModelList[0], Model());
  ASSERT_TRUE(Close());
  EXPECT_TRUE(OpenModelList.empty());
  Start();
}

// ---------------------------------------------------------------- coordinate transformation

// the transformation window of the main window, opened with Alt+T
// a click on a check box's or radio button's box (the widget may be wider than its text)
void ClickBox(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2)); }

// the keys go where the person's focus is, in the active main window
QWidget* KeyTarget(TCadWizardForm& w) {
  if (QApplication::activeWindow() != &w) {
    QApplication::setActiveWindow(&w);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
  }
  return QApplication::focusWidget() ? QApplication::focusWidget() : &w;
}

TCoordTransfForm* OpenTransformation(TCadWizardForm& w) {
  QTest::keyClick(KeyTarget(w), Qt::Key_T, Qt::AltModifier);
  QApplication::processEvents();
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* f = qobject_cast<TCoordTransfForm*>(top); f && f->isVisible()) return f;
  return nullptr;
}

// picks a body of the window's picker, as a click on the body edit and on the entry
void PickBody(TCoordTransfForm* f, TQwEdit* edit, const QString& name) {
  QTest::mouseClick(edit, Qt::LeftButton);
  QApplication::processEvents();
  TElemListFrm* picker = f->BodyList;
  ASSERT_NE(picker, nullptr);
  ASSERT_TRUE(picker->isVisible());
  QTreeWidget* tree = picker->TreeView1;
  const QList<QTreeWidgetItem*> found = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
  ASSERT_EQ(found.size(), 1) << name.toStdString();
  tree->scrollToItem(found[0]);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(found[0]).center());
  QApplication::processEvents();
  EXPECT_EQ(f->BodyList, nullptr);  // the chosen body closes the picker
}

void TypeVector(QLineEdit* x, QLineEdit* y, QLineEdit* z, const std::vector<std::string>& v) {
  QLineEdit* e[3] = {x, y, z};
  for (int i = 0; i < 3; ++i) {
    e[i]->selectAll();
    QTest::keyClick(e[i], Qt::Key_Delete);
    QTest::keyClicks(e[i], QString::fromStdString(v[static_cast<size_t>(i)]));
  }
}

Eigen::Vector3d Shown(QLineEdit* x, QLineEdit* y, QLineEdit* z) {
  return {x->text().toDouble(), y->text().toDouble(), z->text().toDouble()};
}

void Place(TBody* b, const Eigen::Vector3d& r, const Eigen::Matrix3d& R) {
  b->Position = {r.x(), r.y(), r.z()};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) b->Orientation(i + 1, j + 1) = R(i, j);
}

TEST_F(MainWindowTest, TheTransformationWindowConvertsPointsAndVectorsBetweenBodyFrames) {
  const std::string models = CopyModels();
  OpenThroughDialog(models, "FourBar");
  TCoordTransfForm* f = OpenTransformation(*wizard);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Main()->CoordTransfForm, f);
  EXPECT_EQ(f->ceBody1->text(), "Base0");
  EXPECT_EQ(f->ceBody2->text(), "Base0");
  // between the base body and itself the values come over unchanged
  TypeVector(f->edX1, f->edY1, f->edZ1, {"1.5", "-2", "3e-3"});
  QTest::mouseClick(f->SpeedButton2, Qt::LeftButton);
  EXPECT_EQ(f->edX2->text(), "1.5");
  EXPECT_EQ(f->edY2->text(), "-2");
  EXPECT_EQ(f->edZ2->text(), "0.003");

  // a body turned by 90 degrees about z standing at (1, 0, 0)
  auto* crank = dynamic_cast<TBody*>(Model()->BodyList[0]);
  auto* rocker = dynamic_cast<TBody*>(Model()->BodyList[2]);
  ASSERT_NE(crank, nullptr);
  Place(crank, {1, 0, 0}, Eigen::AngleAxisd(M_PI / 2, Eigen::Vector3d::UnitZ()).toRotationMatrix());
  PickBody(f, f->ceBody2, "Crank");
  EXPECT_EQ(f->FBody2, crank);
  EXPECT_EQ(f->ceBody2->text(), "Crank");
  EXPECT_NE(f->ceBody2->toolTip().indexOf("Crank"), -1);
  TypeVector(f->edX1, f->edY1, f->edZ1, {"1", "0", "0"});
  QTest::mouseClick(f->SpeedButton2, Qt::LeftButton);
  EXPECT_LT((Shown(f->edX2, f->edY2, f->edZ2) - Eigen::Vector3d(0, 0, 0)).norm(), 1e-9);
  ClickBox(f->rbVector);
  EXPECT_EQ(f->ConvertType, 1);
  QTest::mouseClick(f->SpeedButton2, Qt::LeftButton);
  EXPECT_LT((Shown(f->edX2, f->edY2, f->edZ2) - Eigen::Vector3d(0, -1, 0)).norm(), 1e-9);

  // two placed bodies, both ways, against the frames' own algebra
  const Eigen::Matrix3d RA = Eigen::AngleAxisd(0.7, Eigen::Vector3d(1, 2, 3).normalized()).toRotationMatrix();
  const Eigen::Matrix3d RB = Eigen::AngleAxisd(-1.9, Eigen::Vector3d(-2, 0.5, 1).normalized()).toRotationMatrix();
  const Eigen::Vector3d rA(0.3, -1.2, 2.0), rB(-0.8, 0.4, 0.1), p(0.25, -0.5, 1.75);
  Place(crank, rA, RA);
  Place(rocker, rB, RB);
  PickBody(f, f->ceBody1, "Crank");
  PickBody(f, f->ceBody2, "Rocker");
  struct Case {
    bool vector;
    Eigen::Vector3d expected;
  };
  for (const Case& c : {Case{false, RB.transpose() * (rA + RA * p - rB)}, Case{true, RB.transpose() * RA * p}}) {
    SCOPED_TRACE(c.vector ? "vector" : "point");
    ClickBox(c.vector ? f->rbVector : f->rbPoint);
    TypeVector(f->edX1, f->edY1, f->edZ1, {"0.25", "-0.5", "1.75"});
    QTest::mouseClick(f->SpeedButton2, Qt::LeftButton);
    EXPECT_LT((Shown(f->edX2, f->edY2, f->edZ2) - c.expected).norm(), 1e-8);
    // and back: the first group comes again
    TypeVector(f->edX1, f->edY1, f->edZ1, {"0", "0", "0"});
    QTest::mouseClick(f->SpeedButton1, Qt::LeftButton);
    EXPECT_LT((Shown(f->edX1, f->edY1, f->edZ1) - p).norm(), 1e-8);
  }
  // a text that is no number keeps that component's last value
  TypeVector(f->edX1, f->edY1, f->edZ1, {"0.25", "abc", ""});
  QTest::mouseClick(f->SpeedButton2, Qt::LeftButton);
  EXPECT_EQ(f->edY1->text(), "-0.5");
  EXPECT_EQ(f->edZ1->text(), "1.75");

  // another model: the window lets go of the old bodies
  Click(Button("tbtnNewSimple"));
  EXPECT_EQ(f->FQWObject, Model());
  EXPECT_EQ(f->ceBody1->text(), "Base0");
  EXPECT_EQ(f->FBody1, BaseBody.get());
  // a second Alt+T shows the same window; closing frees it, the next one is new
  EXPECT_EQ(OpenTransformation(*wizard), f);
  QPointer<TCoordTransfForm> gone = f;
  f->close();
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(gone.isNull());
  EXPECT_EQ(Main()->CoordTransfForm, nullptr);
  TCoordTransfForm* again = OpenTransformation(*wizard);
  ASSERT_NE(again, nullptr);
  again->close();
}

// ---------------------------------------------------------------- options

// the options dialog through F10; act runs while it is open
void WithOptions(TCadWizardForm& w, const std::function<void(TInpOptionsForm*)>& act) {
  OnNextModal([act](QWidget* d) {
    auto* form = qobject_cast<TInpOptionsForm*>(d);
    ASSERT_NE(form, nullptr);
    // clicks land where the laid-out dialog shows its controls
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    act(form);
    if (form->isVisible()) QTest::mouseClick(form->btnCancel, Qt::LeftButton);
  });
  QTest::keyClick(KeyTarget(w), Qt::Key_F10);
  QApplication::processEvents();
}

std::string StoredOption(const char* name) {
  auto v = platform::SettingsRead(platform::SettingsRoot::CurrentUser, kInputOptionsKey, name);
  return v ? v->text : "<none>";
}

TEST_F(MainWindowTest, TheOptionsDialogChangesTheOptionsOnlyOnAccept) {
  ASSERT_NE(InputOptions, nullptr);
  const TInputOptions kept = *InputOptions;
  const auto keptLibraries = ComponentLibraryLists;
  const auto keptFolders = LibraryPathList;
  InputOptions->SaveToRegistry();
  const std::string storedMass = StoredOption("ZeroMassIsError");

  // Cancel after clicks: nothing changes, in memory or in the store
  WithOptions(*wizard, [&](TInpOptionsForm* f) {
    EXPECT_EQ(f->PageControl->currentWidget(), f->tsCommon);
    EXPECT_EQ(f->chkZeroMass->isChecked(), kept.ZeroMassIsError);
    ClickBox(f->chkZeroMass);
    ClickBox(f->chkOpenLastObject);
    EXPECT_NE(f->lInputOptions.ZeroMassIsError, kept.ZeroMassIsError);
    EXPECT_NE(f->lInputOptions.OpenLastObject, kept.OpenLastObject);
    QTest::mouseClick(f->btnCancel, Qt::LeftButton);
  });
  EXPECT_EQ(InputOptions->ZeroMassIsError, kept.ZeroMassIsError);
  EXPECT_EQ(InputOptions->OpenLastObject, kept.OpenLastObject);
  EXPECT_EQ(StoredOption("ZeroMassIsError"), storedMass);
  EXPECT_EQ(InpOptionsForm, nullptr);

  // Accept: the clicked options, the generation choice and the report flags, stored
  InputOptions->DCCPath = "  \"/opt/fpc/bin/fpc\" ";
  InputOptions->DefaultSymbolicEquations = false;
  // values without a control come back as they went in
  InputOptions->UNDOLength = 37;
  InputOptions->VisualCLPath = " /opt/cc/bin/c++ ";
  InputOptions->MultiLineConstructor = false;
  InputOptions->DefaultLanguage = 1;
  int rebuilt = 0;
  WithOptions(*wizard, [&](TInpOptionsForm* f) {
    f->OnLibrariesChanged = [&](int32_t) { ++rebuilt; };
    EXPECT_TRUE(f->rbNumeric->isChecked());
    ClickBox(f->chkZeroMass);
    ClickBox(f->chkZeroMomentInertia);
    ClickBox(f->rbSymbolic);
    f->PageControl->setCurrentWidget(f->tsBugReport);
    ClickBox(f->chkModelFiles);
    // the model window adds a subsystem folder while the dialog is open
    LibraryPathList.push_back("/models/subsystems");
    f->AddSubsPath("/models/subsystems");
    QTest::mouseClick(f->btnAccept, Qt::LeftButton);
  });
  EXPECT_EQ(rebuilt, 0);  // the library lists did not change
  EXPECT_EQ(InputOptions->ZeroMassIsError, !kept.ZeroMassIsError);
  EXPECT_EQ(InputOptions->ZeroInertiaMomentIsError, !kept.ZeroInertiaMomentIsError);
  EXPECT_TRUE(InputOptions->DefaultSymbolicEquations);
  EXPECT_EQ(InputOptions->brPermitToAttachModelFiles, !kept.brPermitToAttachModelFiles);
  EXPECT_EQ(InputOptions->DCCPath, "/opt/fpc/bin/fpc");
  EXPECT_EQ(InputOptions->UNDOLength, 37);
  EXPECT_EQ(InputOptions->VisualCLPath, " /opt/cc/bin/c++ ");
  EXPECT_FALSE(InputOptions->MultiLineConstructor);
  EXPECT_EQ(InputOptions->DefaultLanguage, 1);
  EXPECT_EQ(StoredOption("UndoLength"), "37");
  EXPECT_EQ(StoredOption("ZeroMassIsError"), !kept.ZeroMassIsError ? "true" : "false");
  EXPECT_EQ(StoredOption("DefaultSymbolic"), "1");
  EXPECT_EQ(StoredOption("DCCPath"), "/opt/fpc/bin/fpc");
  EXPECT_NE(std::find(LibraryPathList.begin(), LibraryPathList.end(), "/models/subsystems"), LibraryPathList.end());

  // the libraries page: a file chosen twice, once in other letter case, is listed once
  const std::string lib = dir.File("Springs.qwc");
  std::ofstream(lib) << "library";
  std::string answer = lib;
  foundation::Services().FileDialog = [&](const TFileDialogRequest& r, std::string& chosen) {
    EXPECT_TRUE(r.IsOpen);
    chosen = answer;
    return true;
  };
  std::vector<int32_t> sets;
  WithOptions(*wizard, [&](TInpOptionsForm* f) {
    f->OnLibrariesChanged = [&](int32_t set) { sets.push_back(set); };
    f->PageControl->setCurrentWidget(f->TabSheet6);
    const int before = f->lbLibraries->count();
    QTest::mouseClick(f->btnAddLibrary, Qt::LeftButton);
    EXPECT_EQ(f->lbLibraries->count(), before + 1);
    answer = dir.path + "/SPRINGS.QWC";
    std::ofstream(answer) << "library";
    QTest::mouseClick(f->btnAddLibrary, Qt::LeftButton);
    EXPECT_EQ(f->lbLibraries->count(), before + 1);
    QTest::mouseClick(f->btnAccept, Qt::LeftButton);
  });
  foundation::Services().FileDialog = nullptr;
  EXPECT_EQ(sets, std::vector<int32_t>{0});
  EXPECT_NE(std::find(ComponentLibraryLists[0].begin(), ComponentLibraryLists[0].end(), lib),
            ComponentLibraryLists[0].end());

  // the program's options as they were
  *InputOptions = kept;
  InputOptions->SaveToRegistry();
  ComponentLibraryLists = keptLibraries;
  LibraryPathList = keptFolders;
}

TEST_F(MainWindowTest, WithTheOptionToOpenTheLastModelTheNextStartOpensIt) {
  const std::string models = CopyModels();
  OpenThroughDialog(models, "Pendulum");
  Click(Button("tbtnNewSimple"));
  const std::string pendulum = (fs::path(models) / "Pendulum").string();
  ASSERT_FALSE(Main()->MRUManager.Strings.empty());
  ASSERT_EQ(Main()->MRUManager.Strings.front(), pendulum);
  // the option, set in the options dialog
  WithOptions(*wizard, [&](TInpOptionsForm* f) {
    if (!f->chkOpenLastObject->isChecked()) ClickBox(f->chkOpenLastObject);
    QTest::mouseClick(f->btnAccept, Qt::LeftButton);
  });
  ASSERT_TRUE(InputOptions->OpenLastObject);
  // the program ends and starts again: the newest recent model opens and leaves the list
  ASSERT_TRUE(Close());
  InputOptions.reset();  // the end of the program frees them; the next start reads the store
  Start();
  ASSERT_NE(InputOptions, nullptr);
  EXPECT_TRUE(InputOptions->OpenLastObject);
  EXPECT_EQ(Model()->GetName(), "Pendulum");
  EXPECT_EQ(Children(Category(3)), (std::vector<std::string>{"Bob"}));
  EXPECT_FALSE(Main()->MRUManager.Contains(pendulum));
  // the option off again, as the dialog stores it
  WithOptions(*wizard, [&](TInpOptionsForm* f) {
    ClickBox(f->chkOpenLastObject);
    QTest::mouseClick(f->btnAccept, Qt::LeftButton);
  });
  EXPECT_FALSE(InputOptions->OpenLastObject);
  EXPECT_EQ(StoredOption("OpenLastObject"), "false");
}

TEST_F(MainWindowTest, HelpShowsTheLocalPageOfItsContext) {
  std::vector<QUrl> shown;
  Main()->OpenHelpPage = [&](const QUrl& u) {
    shown.push_back(u);
    return true;
  };
  // the help contents of the Help menu: context 100 of the main help
  QAction* contents = MenuItem("miContextHelp");
  ASSERT_NE(contents, nullptr);
  EXPECT_EQ(contents->text().toStdString(), GetResText(1367));
  contents->trigger();
  ASSERT_EQ(shown.size(), 1u);
  ASSERT_TRUE(shown[0].isLocalFile());
  const fs::path page = shown[0].toLocalFile().toStdString();
  EXPECT_TRUE(fs::is_regular_file(page)) << page;
  EXPECT_NE(ReadText(page).find("<html"), std::string::npos);
  EXPECT_EQ(page.parent_path().filename(), "QW_help");
  EXPECT_EQ(Main()->FileName, (fs::path(ProgramFolder) / "help" / "QW_help.chm").string());
  // the help file and topic of a context
  struct Case {
    int32_t context;
    const char* file;
    int32_t topic;
  };
  for (const Case c : {Case{870, "help/QWhelp.chm", 870}, Case{1500, "help/QW_help.chm", 4500},
                       Case{2100, "help/QW_help.chm", 2100}, Case{1480, "help/QWhelp.chm", 1480},
                       Case{1999, "help/QW_help.chm", 4999}}) {
    SCOPED_TRACE(c.context);
    const auto t = TMainForm::HelpTopicOf(c.context);
    EXPECT_EQ(t.File, c.file);
    EXPECT_EQ(t.Context, c.topic);
    EXPECT_TRUE(fs::is_regular_file(t.Page)) << t.Page;
  }
  // F1 asks the program's help for the topic where the user is: the model
  // window's page, the options dialog's pages by the focused control
  auto pageShown = [&] { return shown.empty() ? std::string() : shown.back().fileName().toStdString(); };
  shown.clear();
  Tree()->setFocus();
  QApplication::processEvents();
  QTest::keyClick(Tree(), Qt::Key_F1);
  EXPECT_EQ(pageShown(), "3020.html");
  struct Focus {
    const char* control;
    const char* page;
  };
  for (const Focus f : {Focus{"chkZeroMass", "4006.html"}, Focus{"lbLibraries", "4007.html"},
                        Focus{"btnAccept", "2055.html"}}) {
    SCOPED_TRACE(f.control);
    shown.clear();
    WithOptions(*wizard, [&](TInpOptionsForm* form) {
      QWidget* control = form->findChild<QWidget*>(f.control);
      ASSERT_NE(control, nullptr);
      for (int i = 0; i < form->PageControl->count(); ++i)
        if (form->PageControl->widget(i)->isAncestorOf(control)) form->PageControl->setCurrentIndex(i);
      control->setFocus();
      QApplication::processEvents();
      QTest::keyClick(control, Qt::Key_F1);
      // the dialog stays open
      EXPECT_TRUE(form->isVisible());
    });
    EXPECT_EQ(pageShown(), f.page);
  }
  Main()->OpenHelpPage = nullptr;
}

TEST_F(MainWindowTest, OpeningAModelFolderMakesTheFolderAboveItTheMostRecentModelFolder) {
  const std::string models = CopyModels();
  const std::vector<std::string> kept = RecentFiles;
  struct Case {
    const char* what;
    std::string open;  // what the command line names
    std::string recent;  // the newest recent model folder afterwards
  };
  for (const Case& c : {Case{"a folder", models + "/FourBar", models + "/"},
                        Case{"a folder with a trailing separator", models + "/Pendulum/", models + "/"},
                        Case{"the model text of a folder", models + "/FourBar/input.dat", models + "/"}}) {
    SCOPED_TRACE(c.what);
    RecentFiles = {"/elsewhere/"};
    Main()->Load_Object_Name = c.open;
    Main()->FormActivate();
    ASSERT_FALSE(Model()->NewCreated);
    ASSERT_FALSE(RecentFiles.empty());
    EXPECT_EQ(RecentFiles.front(), c.recent);
    EXPECT_EQ(RecentFiles.size(), 2u);
  }
  RecentFiles = kept;
}

TEST_F(MainWindowTest, AStartRemovesACrashReportsLeftoverButNotWhatALinkNames) {
  const fs::path folder = fs::path(DataFolder) / "bugreport";
  const bool hadFolder = fs::exists(folder);
  fs::create_directories(folder);
  const fs::path leftover = folder / "stackinfo.txt";
  const fs::path kept = fs::path(dir.path) / "KeptFolder";
  fs::create_directories(kept);
  std::ofstream(kept / "note.txt") << "kept";
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link);
    fs::remove(leftover);
    if (link)
      fs::create_directory_symlink(kept, leftover);
    else
      std::ofstream(leftover) << "stack";
    wizard.reset();
    Start();
    EXPECT_FALSE(fs::exists(fs::symlink_status(leftover)));
    EXPECT_TRUE(fs::is_regular_file(kept / "note.txt"));
  }
  if (!hadFolder) fs::remove_all(folder);
}

TEST_F(MainWindowTest, TheSubsystemFoldersAreWrittenInTheirOrderWhenTheWindowGoes) {
  const std::vector<std::string> keptFolders = LibraryPathList;
  LibraryPathList = {"/models/b", "/models/a"};
  wizard.reset();
  const std::string key = std::string(kInputOptionsKey) + "\\SSLibraries";
  auto stored = [&](const std::string& name) {
    auto v = platform::SettingsRead(platform::SettingsRoot::CurrentUser, key, name);
    return v ? v->text : "<none>";
  };
  EXPECT_EQ(stored("/models/b"), "0");
  EXPECT_EQ(stored("/models/a"), "1");
  LibraryPathList = keptFolders;
  Start();
}

TEST_F(MainWindowTest, OutsideARunTheComputingTimeBoxShowsTheTimeOfDay) {
  QLineEdit* box = Find<QLineEdit>("edCPUTime");
  ASSERT_NE(box, nullptr);
  const QRegularExpression clock("^\\d\\d:\\d\\d:\\d\\d$");
  auto near = [](const QString& text) {
    const QTime shown = QTime::fromString(text, Qt::TextDate);
    return shown.isValid() && std::abs(shown.secsTo(QTime::currentTime())) <= 2;
  };
  box->clear();
  QTest::qWait(1300);
  EXPECT_TRUE(clock.match(box->text()).hasMatch()) << box->text().toStdString();
  EXPECT_TRUE(near(box->text())) << box->text().toStdString();
  // during a run the box is the run's
  wizard->fSimulationProcess = true;
  box->setText("00:00:07");
  QTest::qWait(1300);
  EXPECT_EQ(box->text().toStdString(), "00:00:07");
  wizard->fSimulationProcess = false;
}

TEST_F(MainWindowTest, TheTextEditorOpensOnceListedAndLeavesTheListWhenClosed) {
  auto listed = [](QWidget* w) {
    const auto& list = TWindowRegistry::Instance().Windows();
    return std::find(list.begin(), list.end(), w) != list.end();
  };
  EXPECT_EQ(MenuItem("miEditor")->shortcut(), QKeySequence("Ctrl+E"));
  Click(Button("tbtnTextEditor"));
  QPointer<TEdit_Main> editor = Main()->Editor;
  ASSERT_FALSE(editor.isNull());
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->windowTitle().toStdString(), GetResText(1594));
  EXPECT_TRUE(listed(editor));
  // a second command brings the same editor forward
  MenuItem("miEditor")->trigger();
  EXPECT_EQ(Main()->Editor, editor.data());
  // closed, it leaves the list; the next command makes a new one
  editor->close();
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Main()->Editor, nullptr);
  EXPECT_TRUE(editor.isNull());
  for (QWidget* w : TWindowRegistry::Instance().Windows()) EXPECT_EQ(qobject_cast<TEdit_Main*>(w), nullptr);
  Click(Button("tbtnTextEditor"));
  ASSERT_NE(Main()->Editor, nullptr);
  EXPECT_TRUE(listed(Main()->Editor));
  // the main window takes it along
  QPointer<TEdit_Main> second = Main()->Editor;
  wizard.reset();
  EXPECT_TRUE(second.isNull());
  for (QWidget* w : TWindowRegistry::Instance().Windows()) EXPECT_EQ(qobject_cast<TEdit_Main*>(w), nullptr);
  Start();
}

TEST_F(MainWindowTest, TheObjectMenusModeAndRunItemsFollowTheirToolButtons) {
  const std::string models = CopyModels();
  OpenThroughDialog(models, "Pendulum");
  struct Item {
    const char* item;
    const char* button;
    const char* key;
  };
  const Item items[] = {{"miModeling", "tbtnSimulation", "Ctrl+M"},
                        {"miToInput", "tbtnToInputMode", "Ctrl+I"},
                        {"miRunSimulation", "tbtnRun", "Ctrl+R"}};
  auto inStep = [&](const char* when) {
    SCOPED_TRACE(when);
    for (const Item& i : items) {
      EXPECT_EQ(MenuItem(i.item)->isEnabled(), Button(i.button)->isEnabled()) << i.item;
      EXPECT_EQ(MenuItem(i.item)->shortcut(), QKeySequence(i.key)) << i.item;
    }
  };
  inStep("input mode");
  EXPECT_TRUE(MenuItem("miModeling")->isEnabled());
  EXPECT_FALSE(MenuItem("miRunSimulation")->isEnabled());
  EXPECT_FALSE(MenuItem("miLAnalysis")->isEnabled());
  MenuItem("miModeling")->trigger();
  QApplication::processEvents();
  ASSERT_EQ(wizard->fObjectMode, omSimulation);
  inStep("simulation mode");
  EXPECT_TRUE(MenuItem("miToInput")->isEnabled());
  EXPECT_TRUE(MenuItem("miRunSimulation")->isEnabled());
  EXPECT_TRUE(MenuItem("miLAnalysis")->isEnabled());
  EXPECT_EQ(MenuItem("miLAnalysis")->shortcut(), QKeySequence("Ctrl+L"));
  EXPECT_FALSE(MenuItem("miModeling")->isEnabled());
  MenuItem("miToInput")->trigger();
  QApplication::processEvents();
  EXPECT_EQ(wizard->fObjectMode, omInput);
  inStep("input mode again");
}

// Alt+V opens the variables wizard on the model opened for simulation, and
// says so instead without one; Alt+L opens a list window of a new list; both
// are listed among the open windows while they live
TEST_F(MainWindowTest, TheVariableCommandsOpenTheWizardAndTheListWindow) {
  const std::string models = CopyModels();
  OpenThroughDialog(models, "FourBar");
  auto visible = [](const char* name) {
    std::vector<QWidget*> r;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == name && w->isVisible()) r.push_back(w);
    return r;
  };
  auto listed = [](QWidget* w) {
    const auto& all = TWindowRegistry::Instance().Windows();
    return std::find(all.begin(), all.end(), w) != all.end();
  };
  auto press = [&](Qt::Key key) {
    ASSERT_TRUE(ShowActive(*wizard));
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : wizard.get(), key, Qt::AltModifier);
    QApplication::processEvents();
  };
  EXPECT_EQ(MenuItem("miVariablesWizard")->shortcut(), QKeySequence("Alt+V"));
  EXPECT_EQ(MenuItem("miVariableList")->shortcut(), QKeySequence("Alt+L"));
  // in input mode there is no model to compose variables of
  boxes.answers.push_back(mrOk);
  press(Qt::Key_V);
  EXPECT_TRUE(boxes.Said(GetResText(426)));
  EXPECT_TRUE(visible("VChoiceFrm").empty());

  MenuItem("miModeling")->trigger();
  QApplication::processEvents();
  ASSERT_EQ(wizard->fObjectMode, omSimulation);
  press(Qt::Key_V);
  std::vector<QWidget*> open = visible("VChoiceFrm");
  ASSERT_EQ(open.size(), 1u);
  QPointer<QWidget> choice = open[0];
  EXPECT_TRUE(listed(choice));
  // it shows the bodies of the four-bar on its page in front
  auto* tree = choice->findChild<QTreeWidget*>("TreeView1");
  ASSERT_NE(tree, nullptr);
  EXPECT_FALSE(tree->findItems("Rocker", Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
  choice->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(choice.isNull());

  press(Qt::Key_L);
  open = visible("VarListForm");
  ASSERT_EQ(open.size(), 1u);
  QPointer<QWidget> list = open[0];
  EXPECT_TRUE(listed(list));
  auto* tabs = list->findChild<QTabBar*>();
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->count(), 1);
  // unchanged, it closes without a question
  list->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(list.isNull());
  EXPECT_EQ(boxes.shown.size(), 1u);
  MenuItem("miToInput")->trigger();
  QApplication::processEvents();
}

// the Object menu's run description: the user picks a ".tgr" of the model's
// folder and a read-only list window shows its variables, listed among the
// open windows; a cancelled dialog opens nothing
TEST_F(MainWindowTest, TheRunDescriptionCommandShowsAPickedDescriptionFile) {
  const std::string models = CopyModels();
  OpenThroughDialog(models, "FourBar");
  const std::string folder = models + "/FourBar";
  TVariableList l;
  for (const char* n : {"phi", "omega"}) {
    auto v = std::make_unique<TVariableInfo>();
    v->v_type = 4;
    v->v_nr = 1997;
    v->v_ident = n;
    v->v_comment = std::string("stored ") + n;
    l.Pages[0]->AddVariable(std::move(v));
  }
  const std::string tgr = folder + "/run1.tgr";
  {
    std::ofstream out(tgr, std::ios::binary);
    out << JoinLinesCRLF(l.SaveToLines()) << "\r\n";
  }
  std::vector<TFileDialogRequest> asked;
  std::string pick;
  foundation::Services().FileDialog = [&](const TFileDialogRequest& r, std::string& chosen) {
    asked.push_back(r);
    chosen = pick;
    return !pick.empty();
  };
  auto windows = [] {
    std::vector<TVarListForm*> r;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<TVarListForm*>(w); f && f->isVisible()) r.push_back(f);
    return r;
  };
  QAction* command = MenuItem("miRunDescription");
  ASSERT_NE(command, nullptr);
  command->trigger();
  QApplication::processEvents();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].IsOpen);
  EXPECT_EQ(asked[0].DefaultExt, "tgr");
  EXPECT_EQ(fs::path(asked[0].Folder), fs::path(folder));
  EXPECT_TRUE(windows().empty());
  pick = tgr;
  command->trigger();
  QApplication::processEvents();
  foundation::Services().FileDialog = nullptr;
  const std::vector<TVarListForm*> open = windows();
  ASSERT_EQ(open.size(), 1u);
  QPointer<TVarListForm> w = open[0];
  const auto& all = TWindowRegistry::Instance().Windows();
  EXPECT_NE(std::find(all.begin(), all.end(), w.data()), all.end());
  EXPECT_TRUE(w->ReadOnly());
  EXPECT_EQ(w->VariableList()->Mode(), vlFile);
  EXPECT_NE(w->windowTitle().toStdString().find("run1.tgr"), std::string::npos);
  ASSERT_EQ(w->ListView->topLevelItemCount(), 2);
  EXPECT_EQ(w->ListView->topLevelItem(1)->text(0), "omega");
  EXPECT_EQ(w->ListView->topLevelItem(1)->text(1), "stored omega");
  w->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(w.isNull());
}

TEST_F(MainWindowTest, TheShellsSmallDialogsShowTheirHelpTopicAndDoTheirJob) {
  std::vector<QUrl> shown;
  Main()->OpenHelpPage = [&](const QUrl& u) {
    shown.push_back(u);
    return true;
  };
  // F1 in a dialog: its help topic
  struct Topic {
    const char* what;
    std::function<QDialog*()> make;
    std::string page;
  };
  const std::vector<Topic> topics = {
      {"save as", [&] { return new TSaveAsForm(wizard.get()); }, "2473.html"},
      {"about", [&] { return new TFormAbout(wizard.get()); }, "index.html"},
      {"close subsystem", [&] { return new TCloseSubsystemForm(wizard.get()); }, "index.html"},
  };
  for (const Topic& t : topics) {
    SCOPED_TRACE(t.what);
    shown.clear();
    std::unique_ptr<QDialog> d(t.make());
    d->show();
    QTest::keyClick(d.get(), Qt::Key_F1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].fileName().toStdString(), t.page);
    EXPECT_TRUE(d->isVisible());
  }
  Main()->OpenHelpPage = nullptr;
  EXPECT_EQ(TMainForm::HelpTopicOf(TFormAbout::HelpContext).Context, 2300);

  // the picture size: 10 to 200; the defaults button gives 30 x 30 at once
  {
    TPicSizeForm sizes(wizard.get());
    EXPECT_EQ(sizes.seHeight->minimum(), 10);
    EXPECT_EQ(sizes.seHeight->maximum(), 200);
    EXPECT_EQ(sizes.seWidth->minimum(), 10);
    EXPECT_EQ(sizes.seWidth->maximum(), 200);
    sizes.seHeight->setValue(120);
    sizes.seWidth->setValue(5);
    EXPECT_EQ(sizes.seWidth->value(), 10);
    OnNextModal([&](QWidget* w) { QTest::mouseClick(qobject_cast<TPicSizeForm*>(w)->Button2, Qt::LeftButton); });
    EXPECT_EQ(sizes.exec(), QDialog::Accepted);
    EXPECT_EQ(sizes.seHeight->value(), 30);
    EXPECT_EQ(sizes.seWidth->value(), 30);
    OnNextModal([&](QWidget* w) { QTest::mouseClick(qobject_cast<TPicSizeForm*>(w)->Button3, Qt::LeftButton); });
    EXPECT_EQ(sizes.exec(), QDialog::Rejected);
  }
  EXPECT_EQ(ButtonImageHeight, 30);
  EXPECT_EQ(ButtonImageWidth, 30);

  // the close-subsystem window names the subsystem and says which button closed it
  auto* close = new TCloseSubsystemForm(wizard.get());
  CloseSubsystemForm = close;
  close->SetQWObject(Model());
  EXPECT_EQ(close->Label2->text().toStdString(), Model()->GetName());
  std::vector<bool> answers;
  close->fOnCloseSubsystem = [&](TCloseSubsystemForm* f) {
    answers.push_back(f->AcceptModification);
    f->close();
  };
  close->show();
  QTest::mouseClick(close->Button1, Qt::LeftButton);
  EXPECT_EQ(CloseSubsystemForm, nullptr);
  EXPECT_FALSE(close->isVisible());
  CloseSubsystemForm = close;
  close->show();
  QTest::mouseClick(close->Button2, Qt::LeftButton);
  EXPECT_EQ(answers, (std::vector<bool>{true, false}));
  EXPECT_EQ(CloseSubsystemForm, nullptr);
  // it has no close box of its own
  EXPECT_FALSE(close->windowFlags() & Qt::WindowCloseButtonHint);
  delete close;
}

// the button-picture window: its drawing area starts at 24 x 25 and takes the
// size accepted in the picture-size dialog of its menu, which starts from the
// last accepted size; cancel keeps it, the defaults give 30 x 30
TEST_F(MainWindowTest, TheButtonPictureWindowTakesItsAreaFromThePictureSizeDialog) {
  TButtonAnumationWindow window;
  window.show();
  ASSERT_NE(window.N1, nullptr);
  ASSERT_NE(window.PopupMenu, nullptr);
  EXPECT_TRUE(window.PopupMenu->actions().contains(window.N1));
  EXPECT_EQ(window.PaintBox->size(), QSize(24, 25));
  struct TCase {
    int height, width;
    QPushButton* TPicSizeForm::*button;
    int keptHeight, keptWidth;
  };
  const TCase cases[] = {{40, 50, &TPicSizeForm::Button1, 40, 50},
                         {100, 120, &TPicSizeForm::Button3, 40, 50},
                         {100, 120, &TPicSizeForm::Button2, 30, 30}};
  int shownHeight = 30, shownWidth = 30;
  for (const TCase& c : cases) {
    int startHeight = -1, startWidth = -1;
    OnNextModal([&](QWidget* w) {
      auto* d = qobject_cast<TPicSizeForm*>(w);
      ASSERT_NE(d, nullptr);
      startHeight = d->seHeight->value();
      startWidth = d->seWidth->value();
      d->seHeight->setValue(c.height);
      d->seWidth->setValue(c.width);
      QTest::mouseClick(d->*c.button, Qt::LeftButton);
    });
    window.N1->trigger();
    QApplication::processEvents();
    EXPECT_EQ(startHeight, shownHeight);
    EXPECT_EQ(startWidth, shownWidth);
    EXPECT_EQ(ButtonImageHeight, c.keptHeight);
    EXPECT_EQ(ButtonImageWidth, c.keptWidth);
    if (c.button != &TPicSizeForm::Button3) {
      EXPECT_EQ(window.PaintBox->size(), QSize(c.keptWidth, c.keptHeight));
    }
    shownHeight = c.keptHeight;
    shownWidth = c.keptWidth;
  }
  ButtonImageHeight = ButtonImageWidth = 30;
}

// the component list: a library a root, its components below by their hint,
// by their name without one; a component chosen with Enter is reported
TEST_F(MainWindowTest, TheComponentListShowsTheLibrariesAndTheirComponents) {
  TComponents set;
  auto library = std::make_unique<TQWComponentList>(&set);
  library->SetName("Mechanics");
  TQWComponentList* lib = library.get();
  for (const char* hint : {"Spring", ""}) {
    auto c = std::make_unique<TQWComponent>(lib);
    c->SetName(std::string("qwVC") + std::to_string(lib->ComponentList.Count() + 1));
    c->ButtonHint = hint;
    lib->ComponentList.Add(std::move(c));
  }
  set.Lists.Add(std::move(library));
  QPointer<TCompListForm> form = new TCompListForm(wizard.get());
  CompListForm = form;
  form->SetComponents(&set);
  TQWComponent* chosen = nullptr;
  form->OnChoose = [&](TQWComponent* c) { chosen = c; };
  ASSERT_TRUE(ShowActive(*form));
  EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
  ASSERT_EQ(form->TreeView->topLevelItemCount(), 1);
  QTreeWidgetItem* root = form->TreeView->topLevelItem(0);
  EXPECT_EQ(root->text(0).toStdString(), "Mechanics");
  ASSERT_EQ(root->childCount(), 2);
  EXPECT_EQ(root->child(0)->text(0).toStdString(), "Spring");
  EXPECT_EQ(root->child(1)->text(0).toStdString(), "qwVC2");
  form->TreeView->expandAll();
  form->TreeView->setFocus();
  form->TreeView->setCurrentItem(root->child(1));
  QTest::keyClick(form->TreeView, Qt::Key_Return);
  EXPECT_EQ(chosen, lib->ComponentList[1]);
  // closed, it frees itself and is no longer the open list
  form->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(CompListForm, nullptr);
  EXPECT_TRUE(form.isNull());
}

// a translation file of one message, in the layout Qt's translator reads:
// the magic bytes, a hash table (hash of source and comment, offset) and the
// message records (translation in UTF-16BE, source text, context, end)
std::string OneMessageTranslation(const std::string& context, const std::string& source, const std::u16string& text) {
  auto be32 = [](std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
  };
  uint32_t h = 0;
  for (unsigned char c : source) {
    h = (h << 4) + c;
    if (const uint32_t g = h & 0xF0000000u) h ^= g >> 24;
    h &= ~(h & 0xF0000000u);
  }
  if (!h) h = 1;
  std::string message;
  message.push_back(3);  // translation
  be32(message, static_cast<uint32_t>(text.size() * 2));
  for (char16_t c : text) {
    message.push_back(static_cast<char>(c >> 8));
    message.push_back(static_cast<char>(c & 0xFF));
  }
  message.push_back(6);  // source text
  be32(message, static_cast<uint32_t>(source.size()));
  message += source;
  message.push_back(7);  // context
  be32(message, static_cast<uint32_t>(context.size()));
  message += context;
  message.push_back(1);  // end
  std::string hashes;
  be32(hashes, h);
  be32(hashes, 0);
  std::string file = "\x3C\xB8\x64\x18\xCA\xEF\x9C\x95\xCD\x21\x1C\xBF\x60\xA1\xBD\xDD";
  file.push_back(0x42);
  be32(file, static_cast<uint32_t>(hashes.size()));
  file += hashes;
  file.push_back(0x69);
  be32(file, static_cast<uint32_t>(message.size()));
  file += message;
  return file;
}

TEST_F(MainWindowTest, TheEnglishResourceModuleGivesTheFirstWindowItsTextsAndIsOptional) {
  const fs::path folder = fs::path(dir.path) / "program";
  fs::create_directories(folder);
  // none, or one that cannot be read: the built-in texts, without a word
  EXPECT_EQ(InstallResourceModule(folder.string()), nullptr);
  std::ofstream(folder / "QWSprig.enu") << "not a translation";
  EXPECT_EQ(InstallResourceModule(folder.string()), nullptr);
  EXPECT_TRUE(boxes.shown.empty());
  // a module that carries the File menu's caption
  std::ofstream(folder / "QWSprig.enu", std::ios::binary) << OneMessageTranslation("qw::TMainForm", "&File", u"&Datei");
  QTranslator* module = InstallResourceModule(folder.string());
  ASSERT_NE(module, nullptr);
  wizard.reset();
  Start();
  EXPECT_EQ(Find<QMenu>("miFile")->title().toStdString(), "&Datei");
  EXPECT_EQ(Find<QMenu>("miEdit")->title().toStdString(), "&Edit");
  QCoreApplication::removeTranslator(module);
  delete module;
  wizard.reset();
  Start();
  EXPECT_EQ(Find<QMenu>("miFile")->title().toStdString(), "&File");
}

TEST_F(MainWindowTest, TheModelFileKeepsTheWindowsPlaceAndOpeningItGivesItBack) {
  const std::string models = CopyModels();
  OpenThroughDialog(models, "FourBar");
  wizard->move(40, 30);
  wizard->resize(1010, 720);
  QApplication::processEvents();
  const QRect kept(wizard->x(), wizard->y(), wizard->width(), wizard->height());
  RenameBody("Crank", "Wheel");
  Click(Button("tbtnSave"));
  const std::string text = ReadText(fs::path(models) / "FourBar" / "input.qwd");
  // the place lines as the model file spells them
  for (const std::string& line : {"  wleft   = " + std::to_string(kept.x()) + ";",
                                  "  wtop   = " + std::to_string(kept.y()) + ";",
                                  "  wwidth   = " + std::to_string(kept.width()) + ";",
                                  "  wheight   = " + std::to_string(kept.height()) + ";"})
    EXPECT_NE(text.find(line + "\r\n"), std::string::npos) << line;
  // elsewhere now; New keeps the place, opening the model gives it back
  wizard->move(70, 90);
  wizard->resize(900, 640);
  QApplication::processEvents();
  Click(Button("tbtnNewSimple"));
  EXPECT_EQ(wizard->width(), 900);
  OpenThroughDialog(models, "FourBar");
  QApplication::processEvents();
  EXPECT_EQ(Children(Category(3)).front(), "Wheel");
  EXPECT_EQ(QRect(wizard->x(), wizard->y(), wizard->width(), wizard->height()), kept);
}

TEST_F(MainWindowTest, TheInputDataModuleRegistersTheProgramsTwelveCursors) {
  // the numbers of the cursors, 1001 and 1002 not among them
  const std::vector<int32_t> numbers = {1000, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012, 1013};
  ASSERT_NE(Main()->dmInputForm, nullptr);
  std::vector<QImage> images;
  for (int32_t n : {1001, 1002, 999, 1014}) {
    QCursor c;
    EXPECT_FALSE(ScreenCursor(n, c)) << n;
  }
  for (int32_t n : numbers) {
    SCOPED_TRACE(n);
    QCursor c;
    ASSERT_TRUE(ScreenCursor(n, c));
    ASSERT_EQ(c.shape(), Qt::BitmapCursor);
    const QImage im = c.pixmap().toImage();
    ASSERT_EQ(im.size(), QSize(32, 32));
    int opaque = 0;
    for (int y = 0; y < im.height(); ++y)
      for (int x = 0; x < im.width(); ++x)
        if (qAlpha(im.pixel(x, y)) > 128) ++opaque;
    EXPECT_GT(opaque, 20);
    // the hot spot lies inside the drawing's bounds
    QRect bounds;
    for (int y = 0; y < im.height(); ++y)
      for (int x = 0; x < im.width(); ++x)
        if (qAlpha(im.pixel(x, y)) > 128) bounds |= QRect(x, y, 1, 1);
    EXPECT_TRUE(bounds.adjusted(-2, -2, 2, 2).contains(c.hotSpot())) << c.hotSpot().x() << "," << c.hotSpot().y();
    // every cursor is a drawing of its own
    for (const QImage& other : images) EXPECT_NE(im, other);
    images.push_back(im);
  }
  // an unknown resource name gives the empty cursor
  EXPECT_EQ(TdmInputForm::LoadProgramCursor("CURNOTHING").shape(), Qt::ArrowCursor);
}

TEST_F(MainWindowTest, TheTabRowFollowsTheMultiLineOptionOnAccept) {
  ASSERT_NE(InputOptions, nullptr);
  const TInputOptions kept = *InputOptions;
  // multi-line: every tab in sight; single line: the row scrolls with whole captions
  for (const bool multi : {true, false, true}) {
    SCOPED_TRACE(multi);
    InputOptions->MultiLineConstructor = multi;
    WithOptions(*wizard, [](TInpOptionsForm* form) { QTest::mouseClick(form->btnAccept, Qt::LeftButton); });
    EXPECT_EQ(wizard->TabControl->usesScrollButtons(), !multi);
    EXPECT_EQ(wizard->TabControl->elideMode(), multi ? Qt::ElideRight : Qt::ElideNone);
  }
  // a new window takes the stored option
  wizard.reset();
  Start();
  EXPECT_FALSE(wizard->TabControl->usesScrollButtons());
  *InputOptions = kept;
  InputOptions->SaveToRegistry();
}

TEST_F(MainWindowTest, ToolBarsTakeTheirStoredPlacesAndKeepThemAcrossARestart) {
  // the places the program stored at its last end (written here: they are what is tried)
  ASSERT_TRUE(Close());
  const std::string bars = std::string(kInputOptionsKey) + "\\ToolBars\\QWCAD\\";
  auto put = [&](const char* bar, int left, int top, const char* visible) {
    const std::string key = bars + bar;
    platform::SettingsCreateKey(platform::SettingsRoot::CurrentUser, key);
    platform::SettingsWriteString(platform::SettingsRoot::CurrentUser, key, "Left", std::to_string(left));
    platform::SettingsWriteString(platform::SettingsRoot::CurrentUser, key, "Top", std::to_string(top));
    platform::SettingsWriteString(platform::SettingsRoot::CurrentUser, key, "Visible", visible);
  };
  put("ToolBarTools", 0, 0, "0");  // the stored visibility is not applied
  put("ToolBarOpenSave", 400, 0, "1");
  put("ToolBarWindows", 0, 100000, "1");  // far below: the second row
  put("ToolBarProcesses", 9000, 0, "1");
  put("ToolBarComponents", 0, 0, "1");  // left of the others: moved behind them
  Start();
  QApplication::processEvents();
  auto* tools = Find<QToolBar>("ToolBarTools");
  auto* openSave = Find<QToolBar>("ToolBarOpenSave");
  auto* windows = Find<QToolBar>("ToolBarWindows");
  auto* processes = Find<QToolBar>("ToolBarProcesses");
  auto* palette = Find<QToolBar>("ToolBarComponents");
  for (QToolBar* b : {tools, openSave, windows, processes, palette}) {
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->isVisible()) << b->objectName().toStdString();
  }
  EXPECT_EQ(openSave->y(), tools->y());
  EXPECT_LT(tools->x(), openSave->x());
  EXPECT_EQ(processes->y(), tools->y());
  EXPECT_GT(processes->x(), openSave->x());
  EXPECT_GE(windows->y(), tools->y() + tools->height());
  EXPECT_EQ(palette->y(), tools->y());
  EXPECT_GT(palette->x(), processes->x());
  for (const char* hidden : {"ToolBarComponentTool", "ToolBarSimulationProcess", "ToolBarLinearAnalysis"})
    EXPECT_TRUE(Find<QToolBar>(hidden)->isHidden()) << hidden;
  // generation and compilation are not offered
  EXPECT_FALSE(Button("tbtnEquations")->isEnabled());
  EXPECT_FALSE(Button("tbtnCompile")->isEnabled());
  // the end of the program stores the places; the next start shows them again
  std::vector<std::pair<std::string, QPoint>> places;
  for (QToolBar* b : {tools, openSave, windows, processes, palette}) places.emplace_back(b->objectName().toStdString(), b->pos());
  ASSERT_TRUE(Close());
  auto stored = [&](const char* bar, const char* value) {
    auto v = platform::SettingsRead(platform::SettingsRoot::CurrentUser, bars + bar, value);
    return v ? v->text : std::string("<none>");
  };
  EXPECT_EQ(stored("ToolBarTools", "Visible"), "1");
  EXPECT_EQ(stored("ToolBarComponentTool", "Visible"), "0");
  Start();
  QApplication::processEvents();
  for (const auto& [name, pos] : places) {
    SCOPED_TRACE(name);
    auto* b = Find<QToolBar>(name.c_str());
    EXPECT_EQ(b->pos(), pos);
    EXPECT_EQ(stored(name.c_str(), "Left"), std::to_string(pos.x()));
  }
}

TEST_F(MainWindowTest, AToolWindowsCommandIsOfferedWhileItsWindowIsHiddenOrFloats) {
  auto listed = [](QWidget* w) {
    const auto& all = TWindowRegistry::Instance().Windows();
    return std::find(all.begin(), all.end(), w) != all.end();
  };
  auto dockButton = [](QDockWidget* d, const char* name) {
    auto* b = d->findChild<QAbstractButton*>(name);
    EXPECT_NE(b, nullptr) << name;
    return b;
  };
  struct Case {
    const char* item;
    QDockWidget* window;
    int32_t caption;
  };
  for (const Case c : {Case{"miExplorer", wizard->ExplorerForm, 1373}, Case{"miIdentifiers", wizard->IdentifierDock, 1374},
                       Case{"miInspector", wizard->InspectorForm, 1375}}) {
    SCOPED_TRACE(c.item);
    QAction* item = MenuItem(c.item);
    ASSERT_NE(item, nullptr);
    ASSERT_NE(c.window, nullptr);
    // docked and showing: nothing to offer
    ASSERT_TRUE(c.window->isVisible());
    ASSERT_FALSE(c.window->isFloating());
    EXPECT_FALSE(item->isEnabled());
    // its close button hides it; the command shows it again
    QTest::mouseClick(dockButton(c.window, "qt_dockwidget_closebutton"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(c.window->isVisible());
    EXPECT_TRUE(item->isEnabled());
    item->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(c.window->isVisible());
    EXPECT_FALSE(item->isEnabled());
    // floating: in the window list under its caption, the command stays offered
    QTest::mouseClick(dockButton(c.window, "qt_dockwidget_floatbutton"), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(c.window->isFloating());
    EXPECT_TRUE(item->isEnabled());
    EXPECT_TRUE(listed(c.window));
    EXPECT_EQ(c.window->windowTitle().toStdString(), GetResText(c.caption));
    // docked again: out of the list
    c.window->setFloating(false);
    QApplication::processEvents();
    EXPECT_FALSE(listed(c.window));
    EXPECT_FALSE(item->isEnabled());
  }
}


// ---- simulation mode and the run driver ----

// one body on a revolute joint about z, its centre 0.5 along the body's x
// axis, gravity along -y, saved by the program with its run settings
struct SwingFolder {
  double tout = 0.6, step = 0.05, error = 1e-5, x0 = -1.2, v0 = 0.4;
  void Save(const std::string& models) const {
    const std::string text =
        "with main; version=70 ;\r\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \r\n"
        "with body1; name=\"B\"; \r\n  m=1; ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; izz=0.1; rcx=0.5; rcy=0; rcz=0; \r\n"
        "with joint1; name=\"J1\"; type=comm; bd1=\"Base0\"; bd2=\"B\"; \r\n"
        "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \r\nwith end;\r\n";
    TQWCADObject cad(nullptr);
    ASSERT_TRUE(cad.ReadFromString(text));
    cad.SetDataPath(models + "/Swing/input.qwd");
    cad.cTSimulation = tout;
    cad.cTInterval = step;
    cad.cIntError = error;
    cad.XInitial = {x0};
    cad.VInitial = {v0};
    fs::create_directories(models + "/Swing");
    ASSERT_TRUE(cad.SaveAsCad(cad.GetModelFile()));
    ASSERT_TRUE(cad.SaveToFile(""));
  }
};

std::string CadText(TQWCADObject& m) {
  std::vector<std::string> lines;
  m.SaveAsCadLines(lines);
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// the text up to the graph windows' blocks, and how many there are
std::string TextBeforeWindows(const std::string& text) { return text.substr(0, text.find("with graphwindow;")); }
int WindowBlocks(const std::string& text) {
  int n = 0;
  for (size_t at = text.find("with graphwindow;"); at != std::string::npos; at = text.find("with graphwindow;", at + 1))
    ++n;
  return n;
}

// after the given time (or at once), a step of the person at the keyboard
void Later(int ms, std::function<void()> step) { QTimer::singleShot(ms, qApp, std::move(step)); }
// the step once the window shows what cond looks for (looked at every millisecond)
void WhenTrue(std::function<bool()> cond, std::function<void()> step) {
  Later(1, [cond, step] {
    if (cond())
      step();
    else
      WhenTrue(cond, step);
  });
}

TEST_F(MainWindowTest, SimulationModeTakesTheSavedRunSettingsAndInputModeRestoresTheModel) {
  const std::string models = CopyModels();
  const SwingFolder swing;
  swing.Save(models);
  OpenThroughDialog(models, "Swing");
  ASSERT_EQ(Model()->GetName(), "Swing");
  const std::string before = CadText(*Model());
  // settings left from before must not reach the run
  IntegrationSettings.EndTime = 99.0;
  IntegrationSettings.OutputStep = 0.5;
  IntegrationSettings.Error = 0.01;
  EXPECT_FALSE(Button("tbtnRun")->isEnabled());
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation) << (boxes.shown.empty() ? "" : boxes.shown[0].Msg);
  EXPECT_TRUE(Find<QToolBar>("ToolBarSimulationProcess")->isVisible());
  EXPECT_TRUE(Button("tbtnRun")->isEnabled());
  EXPECT_FALSE(Button("tbtnPause")->isEnabled());
  EXPECT_FALSE(Button("tbtnSimulation")->isEnabled());
  EXPECT_FALSE(MenuItem("miOpenMBSObject")->isEnabled());
  EXPECT_EQ(IntegrationSettings.EndTime, swing.tout);
  EXPECT_EQ(IntegrationSettings.OutputStep, swing.step);
  EXPECT_EQ(IntegrationSettings.Error, swing.error);
  // and so does the open run
  EXPECT_EQ(OwnRunData().Settings.Integration.EndTime, swing.tout);
  EXPECT_EQ(OwnRunData().Settings.Integration.OutputStep, swing.step);
  EXPECT_EQ(OwnRunData().Settings.Integration.Error, swing.error);
  EXPECT_EQ(OwnRunData().State.IntegrationMethod, imPark);
  TSimGeneralSubsystem* s = OwnRunData().State.GeneralSubsystem(1);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->fVarCount, 1);
  EXPECT_EQ(s->X(1), swing.x0);
  EXPECT_EQ(s->V(1), swing.v0);
  // back to input: the run-time model goes, the model is as it was
  Click(Button("tbtnToInputMode"));
  EXPECT_EQ(wizard->fObjectMode, omInput);
  EXPECT_EQ(MainObject().SimModel, nullptr);
  EXPECT_FALSE(Find<QToolBar>("ToolBarSimulationProcess")->isVisible());
  EXPECT_TRUE(Button("tbtnSimulation")->isEnabled());
  EXPECT_TRUE(MenuItem("miOpenMBSObject")->isEnabled());
  EXPECT_EQ(CadText(*Model()), before);
  EXPECT_FALSE(Model()->fModified);
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(MainWindowTest, ARunPausesAtItsEndGoesOnPastARaisedEndTimeAndStopsWithItsStateKept) {
  const std::string models = CopyModels();
  const SwingFolder swing;
  swing.Save(models);
  OpenThroughDialog(models, "Swing");
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation);
  std::vector<std::string> seen;
  // the in-interval pause is looked for first; the end-time pause after it
  double pausedAt = -1, paused2At = -1, resumedFrom = -1;
  int gaugeAtEnd = -1;
  QString runCaption;
  // 1. a pause inside an interval, taken while the integrator steps (at a
  // step past the start: a short run can be over before a timer of the event
  // loop comes due)
  struct TListenerReset {
    ~TListenerReset() { integration::Services().RunEventListener = nullptr; }
  } listenerReset;
  integration::Services().RunEventListener = [&](int32_t code) {
    if (code != 140 || !seen.empty() || CurrentTime <= 0 || !wizard->RunMode || wizard->OutOfSimulation) return;
    seen.push_back("in an interval");
    QTest::keyClick(wizard.get(), Qt::Key_Escape);
    // 2. in the pause the window still answers: the time stands, Run goes on
    WhenTrue([&] { return wizard->PauseMode; }, [&] {
      seen.push_back("paused in interval");
      EXPECT_FALSE(wizard->OutOfSimulation);
      pausedAt = CurrentTime;
      EXPECT_GT(pausedAt, 0.0);
      EXPECT_LT(pausedAt, swing.tout);
      EXPECT_TRUE(Button("tbtnRun")->isEnabled());
      EXPECT_FALSE(Button("tbtnPause")->isEnabled());
      QTest::mouseClick(Button("tbtnRun"), Qt::LeftButton);
      EXPECT_GE(CurrentTime, pausedAt);
    });
  };
  // 3. the end-time pause: the run at its end time waits; Run without a later end time is refused
  WhenTrue([&] { return wizard->PauseMode && wizard->OutOfSimulation; }, [&] {
    seen.push_back("paused at end");
    EXPECT_NEAR(wizard->ht, swing.tout, 1e-12);
    EXPECT_NEAR(CurrentTime, swing.tout, 1e-9);
    gaugeAtEnd = Find<QProgressBar>("Gauge")->value();
    // the model time and the computing time on the tool bar
    EXPECT_EQ(Find<QLineEdit>("edSimulationTime")->text().toStdString(), "0.6");
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(Find<QLineEdit>("edCPUTime")->text()).hasMatch())
        << Find<QLineEdit>("edCPUTime")->text().toStdString();
    runCaption = Button("tbtnRun")->text();
    boxes.answers = {mrOk};
    QTest::mouseClick(Button("tbtnRun"), Qt::LeftButton);
    EXPECT_TRUE(boxes.Said("already reached its end time"));
    EXPECT_TRUE(wizard->PauseMode);
    // 4. the end time raised on the integration tab: Run goes on from there
    {
      auto* end = Find<QDoubleSpinBox>("seSimulationTime");
      EXPECT_TRUE(end && end->isEnabled());
      if (end) {
        QTest::mouseClick(end, Qt::LeftButton);
        end->selectAll();
        QTest::keyClick(end, Qt::Key_Delete);
        QTest::keyClicks(end, "1");
        QTest::keyClick(end, Qt::Key_Return);
        QApplication::processEvents();
      }
      EXPECT_EQ(IntegrationSettings.EndTime, 1.0);
    }
    resumedFrom = CurrentTime;
    // 5. at the raised end: stop, every nested level unwinds, the run ends once
    WhenTrue([&] { return wizard->PauseMode && wizard->OutOfSimulation && wizard->ht > 0.9; }, [&] {
      seen.push_back("paused at raised end");
      paused2At = CurrentTime;
      QTest::mouseClick(Button("tbtnStop"), Qt::LeftButton);
    });
    QTest::mouseClick(Button("tbtnRun"), Qt::LeftButton);
  });
  Click(Button("tbtnRun"));
  // the click comes back when the run has ended
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), "in an interval");
  EXPECT_NE(std::find(seen.begin(), seen.end(), "paused in interval"), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), "paused at raised end"), seen.end());
  EXPECT_EQ(gaugeAtEnd, 100);
  EXPECT_EQ(runCaption.toStdString(), GetResText(931));
  EXPECT_NEAR(resumedFrom, swing.tout, 1e-9);
  EXPECT_NEAR(paused2At, 1.0, 1e-9);
  EXPECT_FALSE(wizard->RunMode);
  EXPECT_FALSE(wizard->PauseMode);
  EXPECT_TRUE(wizard->StopMode);
  EXPECT_EQ(Button("tbtnRun")->text().toStdString(), GetResText(932));
  EXPECT_FALSE(Button("tbtnStop")->isEnabled());
  EXPECT_TRUE(Button("tbtnToInputMode")->isEnabled());
  EXPECT_EQ(Find<QProgressBar>("Gauge")->value(), 0);
  // back in input mode the model keeps its text; the reached state is the next start
  const double x1 = wizard->ht;
  (void)x1;
  Click(Button("tbtnToInputMode"));
  ASSERT_EQ(Model()->XInitial.size(), 1u);
  EXPECT_NE(Model()->XInitial[0], swing.x0);
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation);
  EXPECT_EQ(OwnRunData().State.GeneralSubsystem(1)->X(1), Model()->XInitial[0]);
  Click(Button("tbtnToInputMode"));
}

// the Run button's captions (Run, Continue) take one size: a run's pause and
// its end change the caption without a new layout of the run's tool bar
TEST_F(MainWindowTest, TheRunButtonsCaptionsChangeWithoutANewLayoutOfItsToolBar) {
  const std::string models = CopyModels();
  const SwingFolder swing;
  swing.Save(models);
  OpenThroughDialog(models, "Swing");
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation);
  QToolButton* run = Button("tbtnRun");
  auto* bar = Find<QToolBar>("ToolBarSimulationProcess");
  ASSERT_TRUE(bar && bar->isVisible());
  QApplication::processEvents();
  const QRect shape = run->geometry();
  // the layouts the bar is asked for from the run's start
  struct TLayoutCount : QObject {
    int Count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::LayoutRequest) ++Count;
      return false;
    }
  } layouts;
  bar->installEventFilter(&layouts);
  QString pauseCaption;
  QRect pauseShape;
  int pauseLayouts = -1;
  WhenTrue([&] { return wizard->PauseMode && wizard->OutOfSimulation; }, [&] {
    QApplication::processEvents();
    pauseCaption = run->text();
    pauseShape = run->geometry();
    pauseLayouts = layouts.Count;
    QTest::mouseClick(Button("tbtnStop"), Qt::LeftButton);
  });
  Click(run);
  QApplication::processEvents();
  bar->removeEventFilter(&layouts);
  EXPECT_EQ(pauseCaption.toStdString(), GetResText(931));
  EXPECT_EQ(pauseShape, shape);
  EXPECT_EQ(pauseLayouts, 0);
  EXPECT_EQ(run->text().toStdString(), GetResText(932));
  EXPECT_EQ(run->geometry(), shape);
  EXPECT_EQ(layouts.Count, 0);
  // both captions fit the button
  for (int32_t caption : {931, 932}) {
    QToolButton probe;
    probe.setIcon(run->icon());
    probe.setToolButtonStyle(run->toolButtonStyle());
    probe.setText(QString::fromStdString(GetResText(caption)));
    EXPECT_LE(probe.sizeHint().width(), shape.width()) << caption;
    EXPECT_LE(probe.sizeHint().height(), shape.height()) << caption;
  }
  Click(Button("tbtnToInputMode"));
}

// a pause inside an interval: the message loop goes on (a timer keeps
// firing while the model time stands), and Run goes on from the same model
// time: the run takes the very steps and reaches the very state of a run
// without a pause. While the run goes the tool bar shows its progress, its
// computing time and the model time of the last output.
TEST_F(MainWindowTest, APauseInAnIntervalKeepsTheWindowAliveAndTheRunGoesOnWhereItStood) {
  const std::string models = CopyModels();
  const SwingFolder swing;
  swing.Save(models);
  OpenThroughDialog(models, "Swing");
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation);
  struct TRun {
    std::vector<double> steps;
    double x = NAN, v = NAN;
  };
  double pausedAt = -1;
  size_t stepsAtPause = 0;
  int ticks = 0, gauge = -1;
  double readAt = -1;
  bool timeStood = true;
  QString shownTime, cpuTime;
  std::function<void()> tick;
  auto run = [&](bool pause) {
    TRun r;
    // the Pause button is clicked after a step inside an interval (the run is
    // over within a few polls of the window system: the click comes from the
    // step's event, as it would from a poll there)
    std::function<void()> pressPause;
    bool pausePressed = false;
    integration::Services().RunEventListener = [&r, &pressPause](int32_t code) {
      if (code != 140) return;
      r.steps.push_back(CurrentTime);
      if (pressPause) pressPause();
    };
    if (pause)
      pressPause = [&] {
        if (pausePressed || !(wizard->RunMode && !wizard->OutOfSimulation && !wizard->PauseMode &&
                              wizard->ht > 2.5 * swing.step && CurrentTime > wizard->ht))
          return;
        pausePressed = true;
        gauge = Find<QProgressBar>("Gauge")->value();
        readAt = wizard->ht;
        shownTime = Find<QLineEdit>("edSimulationTime")->text();
        cpuTime = Find<QLineEdit>("edCPUTime")->text();
        QTest::mouseClick(Button("tbtnPause"), Qt::LeftButton);
        WhenTrue([&] { return wizard->PauseMode; }, [&] {
          EXPECT_FALSE(wizard->OutOfSimulation);
          pausedAt = CurrentTime;
          stepsAtPause = r.steps.size();
          // the pause lets the timers fire; the run stands meanwhile
          tick = [&] {
            timeStood = timeStood && CurrentTime == pausedAt && r.steps.size() == stepsAtPause;
            if (++ticks < 5) {
              Later(5, tick);
              return;
            }
            QTest::mouseClick(Button("tbtnRun"), Qt::LeftButton);
          };
          Later(5, tick);
        });
      };
    WhenTrue([&] { return wizard->PauseMode && wizard->OutOfSimulation; }, [&] {
      r.x = OwnRunData().State.GeneralSubsystem(1)->X(1);
      r.v = OwnRunData().State.GeneralSubsystem(1)->V(1);
      QTest::mouseClick(Button("tbtnStop"), Qt::LeftButton);
    });
    Click(Button("tbtnRun"));
    integration::Services().RunEventListener = nullptr;
    return r;
  };
  const TRun straight = run(false);
  const TRun paused = run(true);
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].Msg;
  // the tool bar while the run went
  // the tool bar changes with the views, at most at the screen's rate (the
  // first output at once): it shows an output time the run has reached
  const double shown = shownTime.toDouble();
  EXPECT_GT(shown, 0.0) << shownTime.toStdString();
  EXPECT_LE(shown, readAt + 1e-9) << shownTime.toStdString() << " at " << readAt;
  EXPECT_NEAR(shown / swing.step, std::round(shown / swing.step), 1e-6) << shownTime.toStdString();
  EXPECT_EQ(gauge, static_cast<int>(std::lround(shownTime.toDouble() / swing.tout * 100)));
  EXPECT_GT(gauge, 0);
  EXPECT_LT(gauge, 100);
  EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(cpuTime).hasMatch()) << cpuTime.toStdString();
  // the pause stood inside an interval with the message loop alive
  EXPECT_GT(pausedAt, 2 * swing.step);
  EXPECT_EQ(ticks, 5);
  EXPECT_TRUE(timeStood);
  // and the run went on from where it stood, step for step
  ASSERT_GT(paused.steps.size(), stepsAtPause);
  EXPECT_GT(paused.steps[stepsAtPause], pausedAt);
  EXPECT_EQ(paused.steps, straight.steps);
  EXPECT_EQ(paused.x, straight.x);
  EXPECT_EQ(paused.v, straight.v);
  EXPECT_NE(straight.x, swing.x0);
  Click(Button("tbtnToInputMode"));
  Model()->SetModified(false);
}

// a stop while the integrator is inside an interval (running, or paused
// there) ends the run once, after the integrator has left the interval
TEST_F(MainWindowTest, ThePendulumFixtureRunsInTheWindowAsItsEquationSays) {
  // the model folder the README walks a newcomer through
  const std::string models = CopyModels();
  OpenThroughDialog(models, "Pendulum");
  ASSERT_EQ(Model()->GetName(), "Pendulum");
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation) << (boxes.shown.empty() ? "" : boxes.shown[0].Msg);
  const double end = IntegrationSettings.EndTime;
  double reached = -1, q = NAN, w = NAN;
  WhenTrue([&] { return wizard->PauseMode && wizard->OutOfSimulation; }, [&] {
    reached = wizard->ht;
    TSimGeneralSubsystem* s = OwnRunData().State.GeneralSubsystem(1);
    ASSERT_NE(s, nullptr);
    q = s->X(1);
    w = s->V(1);
    QTest::mouseClick(Button("tbtnStop"), Qt::LeftButton);
  });
  Click(Button("tbtnRun"));
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].Msg;
  EXPECT_NEAR(reached, end, 1e-9);
  // the oracle: (Izz + m r^2) q'' = -m g r cos q from -30 degrees at rest
  // (the model's gravity is one g downwards), by
  // the classical Runge-Kutta method with a step far below the period
  const double m = 1, r = 0.5, g = 9.81, J = 0.02 + m * r * r;
  auto acc = [&](double a) { return -m * g * r * std::cos(a) / J; };
  double qa = -30.0 * M_PI / 180.0, wa = 0.0;
  const int n = static_cast<int>(std::lround(end / 1e-4));
  const double h = end / n;
  for (int i = 0; i < n; ++i) {
    const double k1q = wa, k1w = acc(qa);
    const double k2q = wa + h / 2 * k1w, k2w = acc(qa + h / 2 * k1q);
    const double k3q = wa + h / 2 * k2w, k3w = acc(qa + h / 2 * k2q);
    const double k4q = wa + h * k3w, k4w = acc(qa + h * k3q);
    qa += h / 6 * (k1q + 2 * k2q + 2 * k3q + k4q);
    wa += h / 6 * (k1w + 2 * k2w + 2 * k3w + k4w);
  }
  EXPECT_NEAR(q, qa, 5e-4);
  EXPECT_NEAR(w, wa, 2e-3);
  Click(Button("tbtnToInputMode"));
  EXPECT_EQ(wizard->fObjectMode, omInput);
  Model()->SetModified(false);
}

// the four-bar folder of the README's first steps runs closed in the window
TEST_F(MainWindowTest, TheFourBarFixtureRunsInTheWindowClosed) {
  const std::string models = CopyModels();
  OpenThroughDialog(models, "FourBar");
  ASSERT_EQ(Model()->GetName(), "FourBar");
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation) << (boxes.shown.empty() ? "" : boxes.shown[0].Msg);
  const double end = IntegrationSettings.EndTime;
  double reached = -1;
  std::vector<double> q;
  WhenTrue([&] { return wizard->PauseMode && wizard->OutOfSimulation; }, [&] {
    reached = wizard->ht;
    TSimGeneralSubsystem* s = OwnRunData().State.GeneralSubsystem(1);
    ASSERT_NE(s, nullptr);
    for (int i = 1; i <= 3; ++i) q.push_back(s->X(i));
    QTest::mouseClick(Button("tbtnStop"), Qt::LeftButton);
  });
  Click(Button("tbtnRun"));
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].Msg;
  EXPECT_NEAR(reached, end, 1e-9);
  // the loop is closed: from the ground pivot along the crank (0.2), the
  // coupler (0.6) and the rocker (0.2) back to the rocker's pivot at (0.6, 0)
  ASSERT_EQ(q.size(), 3u);
  const double a1 = q[0], a2 = a1 + q[1], a3 = a2 + q[2];
  const double x = 0.2 * std::cos(a1) + 0.6 * std::cos(a2) + 0.2 * std::cos(a3);
  const double y = 0.2 * std::sin(a1) + 0.6 * std::sin(a2) + 0.2 * std::sin(a3);
  EXPECT_NEAR(x, 0.6, 1e-6);
  EXPECT_NEAR(y, 0.0, 1e-6);
  Click(Button("tbtnToInputMode"));
  Model()->SetModified(false);
}

TEST_F(MainWindowTest, AStopInsideAnIntervalEndsTheRunOnceAfterTheIntegratorLeftIt) {
  const std::string models = CopyModels();
  // an end time far beyond the stop, so that a slow timer on a loaded
  // machine still finds the run inside its intervals
  SwingFolder swing;
  swing.tout = 1000.0;
  swing.Save(models);
  OpenThroughDialog(models, "Swing");
  for (bool pausedFirst : {false, true}) {
    SCOPED_TRACE(pausedFirst ? "paused inside the interval" : "running");
    Click(Button("tbtnSimulation"));
    ASSERT_EQ(wizard->fObjectMode, omSimulation);
    // the run's events: steps (140) and its end (40)
    std::vector<int32_t> events;
    double lastStep = -1;
    integration::Services().RunEventListener = [&events, &lastStep](int32_t code) {
      if (code == 140 || code == 40) events.push_back(code);
      if (code == 140) lastStep = CurrentTime;
    };
    double stoppedAt = -1;
    WhenTrue([&] { return wizard->RunMode && !wizard->OutOfSimulation && CurrentTime > 0; }, [&] {
      if (pausedFirst) QTest::keyClick(wizard.get(), Qt::Key_Escape);
      WhenTrue([&, pausedFirst] { return !pausedFirst || wizard->PauseMode; }, [&] {
        stoppedAt = CurrentTime;
        QTest::keyClick(wizard.get(), pausedFirst ? Qt::Key_Escape : Qt::Key_S);
        // the run's end waits for the integrator
        EXPECT_EQ(std::count(events.begin(), events.end(), 40), 0);
      });
    });
    Click(Button("tbtnRun"));
    integration::Services().RunEventListener = nullptr;
    EXPECT_GT(stoppedAt, 0.0);
    EXPECT_LT(stoppedAt, swing.tout);
    // the stop is taken within the output interval it came in
    EXPECT_GE(lastStep, stoppedAt);
    EXPECT_LT(lastStep - stoppedAt, swing.step);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(std::count(events.begin(), events.end(), 40), 1);
    EXPECT_EQ(events.back(), 40);
    EXPECT_FALSE(wizard->RunMode);
    EXPECT_FALSE(wizard->PauseMode);
    EXPECT_TRUE(wizard->StopMode);
    EXPECT_TRUE(wizard->OutOfSimulation);
    EXPECT_FALSE(Button("tbtnStop")->isEnabled());
    EXPECT_FALSE(Button("tbtnPause")->isEnabled());
    EXPECT_TRUE(Button("tbtnRun")->isEnabled());
    EXPECT_EQ(Button("tbtnRun")->text().toStdString(), GetResText(932));
    EXPECT_TRUE(Button("tbtnToInputMode")->isEnabled());
    Click(Button("tbtnToInputMode"));
    EXPECT_EQ(wizard->fObjectMode, omInput);
  }
}

// the element-by-element method on its workers (an opening never starts with
// it: the run is given it in simulation mode): Esc pauses the run inside an interval, Run lets it go on,
// S stops it, each taken by the window while the workers serve the step
TEST_F(MainWindowTest, TheElementByElementRunPausesAndStopsWhileItsWorkersRun) {
  const std::string models = CopyModels();
  SwingFolder swing;
  swing.tout = 1000.0;
  swing.Save(models);
  OpenThroughDialog(models, "Swing");
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation);
  TRunData& run = OwnRunData();
  run.State.IntegrationMethod = 9;
  run.Settings.Integration.UseThreads = true;
  run.Settings.Integration.NThreads = 4;
  int32_t threads = 0, method = -1, pauses = 0;
  double lastStep = -1;
  std::vector<int32_t> events;
  integration::Services().RunEventListener = [&](int32_t code) {
    if (code == 140 || code == 40) events.push_back(code);
    if (code != 140) return;
    lastStep = CurrentTime;
    method = OwnRunData().State.IntegrationMethod;
    threads = ebe::Probe(OwnRunData()).Threads;
  };
  double pausedAt = -1, stoppedAt = -1;
  WhenTrue([&] { return wizard->RunMode && !wizard->OutOfSimulation && CurrentTime > 0.05; }, [&] {
    QTest::keyClick(wizard.get(), Qt::Key_Escape);
    WhenTrue([&] { return wizard->PauseMode; }, [&] {
      ++pauses;
      pausedAt = CurrentTime;
      // the pause holds the run where it stood
      EXPECT_EQ(lastStep, pausedAt);
      QTest::mouseClick(Button("tbtnRun"), Qt::LeftButton);
      WhenTrue([&] { return !wizard->PauseMode && CurrentTime > pausedAt + 0.05; }, [&] {
        stoppedAt = CurrentTime;
        QTest::keyClick(wizard.get(), Qt::Key_S);
      });
    });
  });
  Click(Button("tbtnRun"));
  integration::Services().RunEventListener = nullptr;
  EXPECT_EQ(method, 9);
  EXPECT_EQ(threads, 4);
  EXPECT_EQ(pauses, 1);
  EXPECT_GT(stoppedAt, pausedAt);
  EXPECT_LT(stoppedAt, swing.tout);
  EXPECT_GE(lastStep, stoppedAt);
  EXPECT_EQ(std::count(events.begin(), events.end(), 40), 1);
  EXPECT_TRUE(wizard->StopMode);
  EXPECT_TRUE(wizard->OutOfSimulation);
  // the workers ended with the run
  EXPECT_EQ(ebe::SolverOf(OwnRunData()), nullptr);
}

// the window closed while its run waits at the end time: the run ends and
// the click that started it comes back (the program can end)
TEST_F(MainWindowTest, AStopBetweenTwoIntervalsEndsTheRunOnce) {
  const std::string models = CopyModels();
  SwingFolder swing;
  swing.tout = 1000.0;
  swing.Save(models);
  OpenThroughDialog(models, "Swing");
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation);
  // S is pressed once the first interval has reached its end, while the
  // driver processes the messages before the next interval
  std::vector<int32_t> ends;
  bool pressed = false;
  // between two intervals: the last output stored is the one the loop has
  // reached, and no step has been taken since
  int stepsSinceOutput = 0;
  double stored = -1;
  integration::Services().RunEventListener = [&](int32_t code) {
    if (code == 40) ends.push_back(code);
    if (code == 140) ++stepsSinceOutput;
  };
  struct OutputHook {
    std::function<void()> feed = integration::Services().StoreStepResults;
    ~OutputHook() { integration::Services().StoreStepResults = feed; }
  } hook;
  integration::Services().StoreStepResults = [&] {
    if (hook.feed) hook.feed();
    stored = CurrentTime;
    stepsSinceOutput = 0;
  };
  QTimer between;
  between.setInterval(0);
  QObject::connect(&between, &QTimer::timeout, [&] {
    if (pressed || wizard->ht <= 0 || wizard->OutOfSimulation || stepsSinceOutput != 0 ||
        std::fabs(stored - wizard->ht) > 1e-9)
      return;
    pressed = true;
    between.stop();
    QTest::keyClick(wizard.get(), Qt::Key_S);
  });
  between.start();
  Click(Button("tbtnRun"));
  between.stop();
  integration::Services().RunEventListener = nullptr;
  EXPECT_TRUE(pressed);
  EXPECT_EQ(ends.size(), 1u);
  EXPECT_FALSE(wizard->RunMode);
  EXPECT_TRUE(wizard->StopMode);
  EXPECT_TRUE(wizard->OutOfSimulation);
  EXPECT_FALSE(wizard->fSimulationProcess);
  EXPECT_TRUE(Button("tbtnRun")->isEnabled());
  EXPECT_FALSE(Button("tbtnStop")->isEnabled());
  EXPECT_LT(CurrentTime, swing.tout);
  Click(Button("tbtnToInputMode"));
  EXPECT_EQ(wizard->fObjectMode, omInput);
  Model()->SetModified(false);
}

TEST_F(MainWindowTest, ClosingTheWindowDuringAPauseEndsTheRun) {
  const std::string models = CopyModels();
  const SwingFolder swing;
  swing.Save(models);
  OpenThroughDialog(models, "Swing");
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation);
  bool closed = false;
  WhenTrue([&] { return wizard->PauseMode && wizard->OutOfSimulation; }, [&] { closed = wizard->close(); });
  Click(Button("tbtnRun"));
  EXPECT_TRUE(closed);
  EXPECT_FALSE(wizard->RunMode);
  EXPECT_FALSE(wizard->PauseMode);
  EXPECT_TRUE(wizard->StopMode);
  wizard.reset();
  EXPECT_EQ(MainObject().SimModel, nullptr);
}

TEST_F(MainWindowTest, SimulationOfAModelWithErrorsShowsThemAndStaysInInputMode) {
  // a body that no joint holds
  const std::string models = CopyModels();
  fs::create_directories(models + "/Loose");
  {
    std::ofstream out(models + "/Loose/input.dat", std::ios::binary);
    out << "with main; version=70 ;\r\nwith body1; name=\"B\"; \r\n  m=1; ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; "
           "izz=0.1; rcx=0; rcy=0; rcz=0; \r\nwith end;\r\n";
  }
  OpenThroughDialog(models, "Loose");
  ASSERT_EQ(Model()->GetName(), "Loose");
  const std::string before = CadText(*Model());
  boxes.answers = {mrOk};
  Click(Button("tbtnSimulation"));
  EXPECT_EQ(wizard->fObjectMode, omInput);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].DlgType, mtError);
  EXPECT_FALSE(boxes.shown[0].Msg.empty());
  EXPECT_EQ(MainObject().SimModel, nullptr);
  EXPECT_TRUE(Button("tbtnSimulation")->isEnabled());
  EXPECT_FALSE(Button("tbtnRun")->isEnabled());
  EXPECT_TRUE(MenuItem("miOpenMBSObject")->isEnabled());
  EXPECT_EQ(CadText(*Model()), before);
}


// ---- the windows of simulation mode ----

using qw::test::ClickListRow;

std::vector<TQWCadGraphs*> CadGraphWindows() {
  std::vector<TQWCadGraphs*> r;
  for (TQWFilterGraphs* w : GraphWindows())
    if (auto* c = dynamic_cast<TQWCadGraphs*>(w)) r.push_back(c);
  return r;
}

// the variable wizard's columns make the descriptor of the rows picked
TEST_F(MainWindowTest, TheGraphWindowsVariableWizardMakesTheVariableOfThePickedRows) {
  const std::string models = CopyModels();
  const SwingFolder swing;
  swing.Save(models);
  OpenThroughDialog(models, "Swing");
  EXPECT_FALSE(Button("tbtnGrWindow")->isEnabled());
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation);
  Click(Button("tbtnGrWindow"));
  ASSERT_EQ(CadGraphWindows().size(), 1u);
  TQWCadGraphs* g = CadGraphWindows()[0];
  EXPECT_EQ(g->windowTitle().toStdString(), GetResText(1591));
  EXPECT_TRUE(g->windowFlags() & Qt::WindowStaysOnTopHint);
  struct Case {
    const char *kind, *element, *vector, *component, *system;
    int type, nr, loctype, bdref;
    const char* name;
  };
  const std::string position = GetResText(406);
  const Case cases[] = {
      // the joint's coordinate, its velocity
      {"Coordinates", "J1", "x", "1 Rotat.", nullptr, 0, 1, 0, 0, "X1.1"},
      {"Coordinates", "J1", "v", "1 Rotat.", nullptr, 0, 1, 1, 0, "V1.1"},
      // the body's centre of mass in global axes and in the body's own
      {"Kinematics", "B", position.c_str(), "X", "Base0", 11, 1, 0, 0, nullptr},
      {"Kinematics", "B", position.c_str(), "Y", "B", 11, 1, 0, 1, nullptr},
      // the joint's reaction force
      {"Reactions", "J1", "Force", "Z", "Base0", 2, 1, 0, 0, nullptr},
  };
  int added = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.vector + " " + c.component);
    ClickListRow(g->lbVarType, c.kind);
    EXPECT_EQ(g->gbSensor->isVisible(), std::string(c.kind) == "Kinematics");
    ClickListRow(g->lbVarElement, c.element);
    ClickListRow(g->lbVarVector, c.vector);
    if (c.system) ClickListRow(g->lbVarSc, c.system);
    ClickListRow(g->lbVarComponent, c.component, true);
    ASSERT_EQ(g->VarCount(), ++added);
    TVariableInfo* d = VariableDescriptor(g->GetVar(added - 1)->Data());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->v_type, c.type);
    EXPECT_EQ(d->v_nr, c.nr);
    EXPECT_EQ(d->v_loctype, c.loctype);
    EXPECT_EQ(d->v_bdref, c.bdref);
    EXPECT_EQ(d->v_isubs, 1);
    if (c.name) {
      EXPECT_EQ(d->v_ident, c.name);
    }
    EXPECT_FALSE(d->v_ident.empty());
    // a body's kinematics is taken at its centre of mass
    if (c.type == 11) {
      EXPECT_EQ(d->v_ro.x, 0.5);
    }
  }
  // a kind keeps the rows last picked for it
  ClickListRow(g->lbVarType, "Coordinates");
  EXPECT_EQ(g->lbVarVector->currentRow(), 1);
  // the wizard panel hides and comes back from the plot's menu; the window leaves the top
  g->HideVarWizard->trigger();
  EXPECT_FALSE(g->PanelVarWizard->isVisible());
  EXPECT_TRUE(g->miShowVarWizard->isVisible());
  g->miShowVarWizard->trigger();
  EXPECT_TRUE(g->PanelVarWizard->isVisible());
  EXPECT_FALSE(g->miShowVarWizard->isVisible());
  g->miStayOnTop->trigger();
  EXPECT_FALSE(g->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(g->miStayOnTop->isChecked());
  Click(Button("tbtnToInputMode"));
  EXPECT_TRUE(CadGraphWindows().empty());
  Model()->SetModified(false);
}

// the coordinates of a general joint say which translate and which turn;
// a joint of another kind lists plain numbers
TEST_F(MainWindowTest, TheVariableWizardMarksTheGeneralJointsTranslationsAndTurns) {
  const std::string models = CopyModels();
  fs::create_directories(models + "/Slide");
  {
    std::ofstream out(models + "/Slide/input.dat", std::ios::binary);
    out << "with main; version=70 ;\r\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \r\n"
           "with body1; name=\"A\"; \r\n  m=1; ixx=0.1; ixy=0; ixz=0; iyy=0.1; iyz=0; izz=0.1; rcx=0; rcy=0; rcz=0; \r\n"
           "with body2; name=\"B\"; \r\n  m=1; ixx=0.1; ixy=0; ixz=0; iyy=0.1; iyz=0; izz=0.1; rcx=0.5; rcy=0; rcz=0; \r\n"
           "with joint1; name=\"G\"; type=comm; bd1=\"Base0\"; bd2=\"A\"; \r\n"
           "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0; \r\n"
           "  with et; type=tc; ex=0; ey=0.1; ez=0; \r\n"
           "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \r\n"
           "with joint2; name=\"R\"; type=rotat; bd1=\"A\"; bd2=\"B\"; \r\nwith end;\r\n";
  }
  OpenThroughDialog(models, "Slide");
  ASSERT_EQ(Model()->GetName(), "Slide");
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation) << (boxes.shown.empty() ? "" : boxes.shown[0].Msg);
  Click(Button("tbtnGrWindow"));
  TQWCadGraphs* g = CadGraphWindows().back();
  auto rows = [&] {
    std::vector<std::string> r;
    for (int i = 0; i < g->lbVarComponent->count(); ++i) r.push_back(g->lbVarComponent->item(i)->text().toStdString());
    return r;
  };
  ClickListRow(g->lbVarType, "Coordinates");
  ClickListRow(g->lbVarElement, "G");
  EXPECT_EQ(rows(), (std::vector<std::string>{"1 Transl.", "2 Rotat."}));
  ClickListRow(g->lbVarElement, "R");
  EXPECT_EQ(rows(), (std::vector<std::string>{"3"}));
  // the rate of the general joint's turn: its second coordinate
  ClickListRow(g->lbVarElement, "G");
  ClickListRow(g->lbVarVector, "v");
  ClickListRow(g->lbVarComponent, "2 Rotat.", true);
  ASSERT_EQ(g->VarCount(), 1);
  TVariableInfo* d = VariableDescriptor(g->GetVar(0)->Data());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->v_type, 0);
  EXPECT_EQ(d->v_nr, 2);
  EXPECT_EQ(d->v_loctype, 1);
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].Msg;
  Click(Button("tbtnToInputMode"));
  Model()->SetModified(false);
}

// the vector column of a special force follows its kind: a cam offers its
// normal force and its friction, a gear pair its one force (no column)
TEST_F(MainWindowTest, TheVariableWizardOffersACamsTwoForcesAndAGearPairsOne) {
  const std::string models = CopyModels();
  fs::create_directories(models + "/Gears");
  {
    auto body = [](const char* name, double x) {
      return std::string("with body1; name=\"") + name + "\"; \r\n  m=1; ixx=0.01; ixy=0; ixz=0; iyy=0.01; iyz=0; izz=0.01; "
             "rcx=0; rcy=0; rcz=0; \r\n" + "with joint1; name=\"J" + name + "\"; type=comm; bd1=\"Base0\"; bd2=\"" + name +
             "\"; \r\n  with et; type=tc; ex=" + std::to_string(x) + "; ey=0; ez=0; \r\n"
             "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \r\n";
    };
    std::ofstream out(models + "/Gears/input.dat", std::ios::binary);
    out << "with main; version=70 ;\r\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \r\n" << body("G1", 0)
        << body("G2", 0.15)
        << "with sfrc1; name=\"Mesh\"; type=gear; bd1=\"G1\"; bd2=\"G2\"; \r\n"
           "  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \r\n"
           "    e1x=0; e1y=0; e1z=1; e2x=0; e2y=0; e2z=1; \r\n"
           "    gearratio=20/40; clearance=0; cstiff=1e6; cdiss=400; gearangle=20; frictionangle=0; \r\n"
           "with end;\r\n";
  }
  boxes.answers.assign(3, mrOk);
  OpenThroughDialog(models, "Gears");
  ASSERT_EQ(Model()->GetName(), "Gears") << (boxes.shown.empty() ? "" : boxes.shown[0].Msg);
  boxes.answers.assign(3, mrOk);
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation) << (boxes.shown.empty() ? "" : boxes.shown[0].Msg);
  // a cam beside the gear pair, in the model only (a cam without its profile does not open for a run)
  {
    auto cam = std::make_unique<TSpecialFrc>(Model());
    cam->SetElementType(SpecialForceKindIndex(sfrcCam));
    cam->SetName("Cam");
    Model()->SFrcList.Add(std::move(cam));
  }
  Click(Button("tbtnGrWindow"));
  TQWCadGraphs* g = CadGraphWindows().back();
  auto rows = [](QListWidget* l) {
    std::vector<std::string> r;
    for (int i = 0; i < l->count(); ++i) r.push_back(l->item(i)->text().toStdString());
    return r;
  };
  ClickListRow(g->lbVarType, g->lbVarType->item(4)->text());  // special forces
  ClickListRow(g->lbVarElement, "Cam");
  EXPECT_EQ(rows(g->lbVarVector), (std::vector<std::string>{GetResText(171), GetResText(796)}));
  EXPECT_EQ(g->gbVarVector->title().toStdString(), GetResText(160));
  ClickListRow(g->lbVarVector, QString::fromStdString(GetResText(796)));
  ClickListRow(g->lbVarElement, "Mesh");
  EXPECT_TRUE(rows(g->lbVarVector).empty());
  EXPECT_TRUE(g->gbVarVector->title().isEmpty());
  // back on the cam its friction row is still the picked one
  ClickListRow(g->lbVarElement, "Cam");
  EXPECT_EQ(g->lbVarVector->currentRow(), 1);
  ClickListRow(g->lbVarComponent, "X", true);
  ASSERT_EQ(g->VarCount(), 1);
  TVariableInfo* d = VariableDescriptor(g->GetVar(0)->Data());
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->v_type, 15);
  EXPECT_EQ(d->v_nr, 2);
  EXPECT_EQ(d->v_loctype, 1);
  Click(Button("tbtnToInputMode"));
  Model()->SetModified(false);
}

TEST_F(MainWindowTest, GraphWindowsOfASimulationModeComeBackInTheNextAndTheModelTextStays) {
  const std::string models = CopyModels();
  const SwingFolder swing;
  swing.Save(models);
  OpenThroughDialog(models, "Swing");
  const std::string before = CadText(*Model());
  const int inputTabs = wizard->InputModeCount;
  ClickNode(Node(wizard->TabIndexOfKind(3), "B"));
  ASSERT_EQ(wizard->fWActiveTab, wizard->TabIndexOfKind(3));
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation);
  // the integration tab follows the input tabs and is the active one
  ASSERT_EQ(static_cast<int>(wizard->TabList.size()), inputTabs + 1);
  EXPECT_EQ(wizard->TabList.back(), GetResText(1102));
  EXPECT_EQ(Find<QTabBar>("TabControl")->count(), inputTabs + 1);
  EXPECT_EQ(Tree()->topLevelItem(0)->child(inputTabs)->text(0).toStdString(), GetResText(1102));
  // two graph windows: the angle in one, its velocity in the other
  for (const char* vector : {"x", "v"}) {
    Click(Button("tbtnGrWindow"));
    TQWCadGraphs* g = CadGraphWindows().back();
    ClickListRow(g->lbVarType, "Coordinates");
    ClickListRow(g->lbVarElement, "J1");
    ClickListRow(g->lbVarVector, vector);
    ClickListRow(g->lbVarComponent, "1 Rotat.", true);
    ASSERT_EQ(g->VarCount(), 1);
  }
  ASSERT_EQ(CadGraphWindows().size(), 2u);
  TCustomGraphVar* angle = CadGraphWindows()[0]->GetVar(0);
  // a colour that no axis or grid line has
  CadGraphWindows()[0]->SetVarColor(angle, 0x0000FF);
  // a run: the curve takes the initial state and every output time
  double reached = NAN;
  size_t points = 0;
  WhenTrue([&] { return wizard->PauseMode && wizard->OutOfSimulation; }, [&] {
    reached = OwnRunData().State.GeneralSubsystem(1)->X(1);
    points = angle->YValues.size();
    // the identifiers stand while a run lasts
    EXPECT_FALSE(wizard->LIdentifierForm->ParentPanel->isEnabled());
    if (points > 0) {
      EXPECT_FLOAT_EQ(angle->YValues.back(), static_cast<float>(reached));
      EXPECT_FLOAT_EQ(angle->XValues.back(), static_cast<float>(swing.tout));
    }
    QTest::mouseClick(Button("tbtnStop"), Qt::LeftButton);
  });
  Click(Button("tbtnRun"));
  EXPECT_EQ(points, 13u);
  EXPECT_TRUE(wizard->LIdentifierForm->ParentPanel->isEnabled());
  EXPECT_NE(reached, swing.x0);
  // the run's curve stays after the end of the run, drawn across the run's
  // time axis (0 to its end time, not the window's first 0 to 1)
  EXPECT_EQ(angle->YValues.size(), points);
  {
    TQWCadGraphs* g = CadGraphWindows()[0];
    EXPECT_NEAR(g->XAxis->Max(), swing.tout, 1e-6);
    const QImage img = g->GetBitmap();
    const TGraphRect F = g->Mapping(img.width(), img.height()).Field();
    int last = -1;
    for (int y = F.Top + 1; y < F.Bottom; ++y)
      for (int x = F.Left + 1; x < F.Right; ++x)
        if (img.pixel(x, y) == ToQColor(angle->Color()).rgb()) last = std::max(last, x);
    EXPECT_GT(last - F.Left, (F.Right - F.Left) * 9 / 10);
  }
  // back to input: the windows close and are kept as text, the model text is as it was
  Click(Button("tbtnToInputMode"));
  EXPECT_TRUE(GraphWindows().empty());
  EXPECT_GT(Model()->GrWindowList.size(), 1u);
  EXPECT_EQ(static_cast<int>(wizard->TabList.size()), inputTabs);
  EXPECT_EQ(Find<QTabBar>("TabControl")->count(), inputTabs);
  EXPECT_EQ(Tree()->topLevelItem(0)->childCount(), inputTabs);
  // input mode shows the tab it showed before: the bodies, with the body
  EXPECT_EQ(wizard->fWActiveTab, wizard->TabIndexOfKind(3));
  ASSERT_NE(wizard->ActiveListForm(), nullptr);
  EXPECT_EQ(wizard->ActiveListForm()->fData, Model()->BodyList[0]);
  // the next simulation mode opens both again with their variables
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(CadGraphWindows().size(), 2u);
  std::vector<std::string> names;
  for (TQWCadGraphs* g : CadGraphWindows()) {
    ASSERT_EQ(g->VarCount(), 1);
    names.push_back(VariableDescriptor(g->GetVar(0)->Data())->v_ident);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"X1.1", "V1.1"}));
  EXPECT_EQ(static_cast<int>(wizard->TabList.size()), inputTabs + 1);
  Click(Button("tbtnToInputMode"));
  // the run's state became the start: only the initial coordinates differ
  Model()->XInitial = {swing.x0};
  Model()->VInitial = {swing.v0};
  // the model's text is as it was; the graph windows are saved with it
  const std::string after = CadText(*Model());
  EXPECT_EQ(TextBeforeWindows(after), before);
  EXPECT_EQ(WindowBlocks(after), 2);
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].Msg;
}

// a run records what the graph windows plot, each variable once, in the
// model's folder; the next run asks before it overwrites them, and Cancel
// keeps the old results and starts nothing
TEST_F(MainWindowTest, ARunRecordsThePlottedVariablesInTheModelsFolderAndAsksBeforeOverwriting) {
  const std::string models = CopyModels();
  const SwingFolder swing;
  swing.Save(models);
  OpenThroughDialog(models, "Swing");
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation);
  // the angle in both windows, its rate in the second
  const std::vector<std::vector<const char*>> picks = {{"x"}, {"x", "v"}};
  for (const auto& vectors : picks) {
    Click(Button("tbtnGrWindow"));
    TQWCadGraphs* g = CadGraphWindows().back();
    for (const char* vector : vectors) {
      ClickListRow(g->lbVarType, "Coordinates");
      ClickListRow(g->lbVarElement, "J1");
      ClickListRow(g->lbVarVector, vector);
      ClickListRow(g->lbVarComponent, "1 Rotat.", true);
    }
    ASSERT_EQ(g->VarCount(), static_cast<int>(vectors.size()));
  }
  TQWCadGraphs* second = CadGraphWindows()[1];
  std::vector<float> t, x, v;
  double xEnd = NAN, vEnd = NAN;
  // (a run that does not start looks for no pause: a step left waiting would outlive the test)
  auto run = [&](bool starts) {
    if (starts)
      WhenTrue([&] { return wizard->PauseMode && wizard->OutOfSimulation; }, [&] {
      t = second->GetVar(0)->XValues;
      x = second->GetVar(0)->YValues;
      v = second->GetVar(1)->YValues;
      xEnd = OwnRunData().State.GeneralSubsystem(1)->X(1);
      vEnd = OwnRunData().State.GeneralSubsystem(1)->V(1);
      QTest::mouseClick(Button("tbtnStop"), Qt::LeftButton);
    });
    Click(Button("tbtnRun"));
  };
  run(true);
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].Msg;
  const std::string results = models + "/Swing/Swing";
  TVariableList recorded;
  ASSERT_TRUE(recorded.LoadFromFile(results + ".tgr"));
  ASSERT_EQ(recorded.TotalVarCount(), 2);
  EXPECT_EQ(recorded.VariableAt(0)->v_ident, "X1.1");
  EXPECT_EQ(recorded.VariableAt(1)->v_ident, "V1.1");
  EXPECT_FALSE(fs::exists(results + ".igr"));
  // the start and every output, as the curves had them and as the run ended
  std::vector<float> ft, fx, fv;
  ASSERT_TRUE(LoadVariableListWithData(results + ".tgr", "X1.1", ft, fx));
  ASSERT_TRUE(LoadVariableListWithData(results + ".tgr", "V1.1", ft, fv));
  ASSERT_EQ(ft.size(), static_cast<size_t>(std::lround(swing.tout / swing.step)) + 1);
  EXPECT_EQ(ft, t);
  EXPECT_EQ(fx, x);
  EXPECT_EQ(fv, v);
  EXPECT_FLOAT_EQ(ft.front(), 0.0f);
  EXPECT_FLOAT_EQ(fx.front(), static_cast<float>(swing.x0));
  EXPECT_FLOAT_EQ(fv.front(), static_cast<float>(swing.v0));
  EXPECT_FLOAT_EQ(fx.back(), static_cast<float>(xEnd));
  EXPECT_FLOAT_EQ(fv.back(), static_cast<float>(vEnd));
  const std::string kept = ReadText(results + ".sgr");
  ASSERT_FALSE(kept.empty());

  // the next run: Cancel keeps the results and ends the run before its
  // start, which the end of the run reports
  boxes.answers = {mrCancel, mrOk};
  xEnd = NAN;
  run(false);
  ASSERT_EQ(boxes.shown.size(), 2u);
  EXPECT_EQ(boxes.shown[0].DlgType, mtConfirmation);
  EXPECT_NE(boxes.shown[0].Msg.find(results + ".sgr"), std::string::npos) << boxes.shown[0].Msg;
  EXPECT_TRUE(boxes.answers.empty());
  EXPECT_TRUE(std::isnan(xEnd));
  EXPECT_FALSE(wizard->RunMode);
  EXPECT_TRUE(wizard->StopMode);
  EXPECT_TRUE(Button("tbtnRun")->isEnabled());
  EXPECT_EQ(ReadText(results + ".sgr"), kept);
  // Yes: the run goes from the same start and records anew
  boxes.answers = {mrYes};
  run(true);
  EXPECT_EQ(boxes.shown.size(), 3u);
  ASSERT_TRUE(LoadVariableListWithData(results + ".tgr", "X1.1", ft, fx));
  EXPECT_EQ(fx, x);
  EXPECT_FLOAT_EQ(fx.back(), static_cast<float>(xEnd));
  Click(Button("tbtnToInputMode"));
  EXPECT_TRUE(GlobalVariableList().Empty());
  Model()->SetModified(false);
}

// a model never saved has no folder: its runs plot and record no file, and say nothing of it
TEST_F(MainWindowTest, AModelNeverSavedRunsWithoutResultFiles) {
  auto fresh = std::make_unique<TQWCADObject>();
  ASSERT_TRUE(fresh->ReadFromString(
      "with main; version=70 ;\r\nwith egravity; gravityx=0; gravityy=-1; gravityz=0; \r\n"
      "with body1; name=\"B\"; \r\n  m=1; ixx=0.1; ixy=0; ixz=0; iyy=0.2; iyz=0; izz=0.1; rcx=0.5; rcy=0; rcz=0; \r\n"
      "with joint1; name=\"J1\"; type=comm; bd1=\"Base0\"; bd2=\"B\"; \r\n"
      "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \r\nwith integr; tout=0.2; step=0.05; \r\nwith end;\r\n"));
  fresh->NewCreated = true;
  wizard->SetCadProject(std::move(fresh));
  ASSERT_FALSE(fs::exists(Model()->GetModelFolder())) << Model()->GetModelFolder();
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation) << (boxes.shown.empty() ? "" : boxes.shown[0].Msg);
  Click(Button("tbtnGrWindow"));
  TQWCadGraphs* g = CadGraphWindows().back();
  ClickListRow(g->lbVarType, "Coordinates");
  ClickListRow(g->lbVarElement, "J1");
  ClickListRow(g->lbVarVector, "x");
  ClickListRow(g->lbVarComponent, "1 Rotat.", true);
  ASSERT_EQ(g->VarCount(), 1);
  size_t points = 0;
  bool recorded = true;
  WhenTrue([&] { return wizard->PauseMode && wizard->OutOfSimulation; }, [&] {
    points = g->GetVar(0)->YValues.size();
    recorded = !GlobalVariableList().Empty() || !GlobalVariableList().FileName().empty();
    QTest::mouseClick(Button("tbtnStop"), Qt::LeftButton);
  });
  Click(Button("tbtnRun"));
  EXPECT_EQ(points, 5u);
  EXPECT_FALSE(recorded);
  EXPECT_FALSE(fs::exists(Model()->GetModelFolder()));
  EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].Msg;
  Click(Button("tbtnToInputMode"));
  Model()->SetModified(false);
}

// the Object menu's mode commands: Ctrl+M enters simulation mode, Ctrl+R
// runs, and the run's commands are offered only while they can act
TEST_F(MainWindowTest, TheObjectMenuSwitchesModesAndRunsWithItsKeys) {
  const std::string models = CopyModels();
  const SwingFolder swing;
  swing.Save(models);
  OpenThroughDialog(models, "Swing");
  ASSERT_TRUE(MenuItem("miModeling")->isEnabled());
  EXPECT_FALSE(MenuItem("miRunSimulation")->isEnabled());
  EXPECT_FALSE(MenuItem("miToInput")->isEnabled());
  QTest::keyClick(KeyTarget(*wizard), Qt::Key_M, Qt::ControlModifier);
  QApplication::processEvents();
  ASSERT_EQ(wizard->fObjectMode, omSimulation);
  EXPECT_FALSE(MenuItem("miModeling")->isEnabled());
  EXPECT_TRUE(MenuItem("miToInput")->isEnabled());
  ASSERT_TRUE(MenuItem("miRunSimulation")->isEnabled());
  bool lookedWhileRunning = false, offeredWhileRunning = true, offeredInPause = false;
  double pausedAt = -1;
  // the menu looked at while the run steps, at an output past the start (a
  // short run can be over before a timer of the event loop comes due)
  struct TListenerReset {
    ~TListenerReset() { integration::Services().RunEventListener = nullptr; }
  } listenerReset;
  integration::Services().RunEventListener = [&](int32_t code) {
    if (code != 50 || lookedWhileRunning || CurrentTime <= 0 || !wizard->RunMode || wizard->OutOfSimulation) return;
    lookedWhileRunning = true;
    offeredWhileRunning = MenuItem("miRunSimulation")->isEnabled() || MenuItem("miToInput")->isEnabled();
    // a second Ctrl+R while the run goes does not start another
    MenuItem("miRunSimulation")->trigger();
  };
  WhenTrue([&] { return wizard->PauseMode && wizard->OutOfSimulation; }, [&] {
    offeredInPause = MenuItem("miRunSimulation")->isEnabled();
    pausedAt = wizard->ht;
    QTest::mouseClick(Button("tbtnStop"), Qt::LeftButton);
  });
  QTest::keyClick(KeyTarget(*wizard), Qt::Key_R, Qt::ControlModifier);
  EXPECT_TRUE(lookedWhileRunning);
  EXPECT_FALSE(offeredWhileRunning);
  EXPECT_TRUE(offeredInPause);
  EXPECT_NEAR(pausedAt, swing.tout, 1e-9);
  EXPECT_FALSE(wizard->RunMode);
  EXPECT_TRUE(MenuItem("miToInput")->isEnabled());
  MenuItem("miToInput")->trigger();
  EXPECT_EQ(wizard->fObjectMode, omInput);
  EXPECT_TRUE(MenuItem("miModeling")->isEnabled());
  Model()->SetModified(false);
}

// a loop that cannot close (the coupler far shorter than the gap it must
// span): the run cannot start; it ends with its message, input mode comes
// back and the model is as it was
TEST_F(MainWindowTest, ARunThatFailsShowsItsMessageAndInputModeKeepsTheModel) {
  const std::string models = CopyModels();
  {
    std::string text = ReadText(models + "/FourBar/input.dat");
    const size_t at = text.find("ex=0.6", text.find("name=\"Knee\""));
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 6, "ex=0.1");
    std::ofstream(models + "/FourBar/input.dat", std::ios::binary) << text;
  }
  OpenThroughDialog(models, "FourBar");
  const std::string before = CadText(*Model());
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation) << (boxes.shown.empty() ? "" : boxes.shown[0].Msg);
  // the crank's angle plotted: the run opens its result files
  Click(Button("tbtnGrWindow"));
  {
    TQWCadGraphs* g = CadGraphWindows().back();
    ClickListRow(g->lbVarType, "Coordinates");
    ClickListRow(g->lbVarElement, "Drive");
    ClickListRow(g->lbVarVector, "x");
    ClickListRow(g->lbVarComponent, "1 Rotat.", true);
    ASSERT_EQ(g->VarCount(), 1);
  }
  boxes.answers = {mrOk, mrOk, mrOk};
  bool paused = false;
  WhenTrue([&] { return wizard->PauseMode || !wizard->RunMode; }, [&] {
    if (!wizard->PauseMode) return;
    paused = true;
    QTest::mouseClick(Button("tbtnStop"), Qt::LeftButton);
  });
  Click(Button("tbtnRun"));
  // the click comes back with the run ended and its message shown once
  EXPECT_FALSE(paused);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].DlgType, mtError);
  EXPECT_FALSE(boxes.shown[0].Msg.empty());
  EXPECT_FALSE(wizard->PauseMode);
  EXPECT_FALSE(wizard->RunMode);
  EXPECT_TRUE(wizard->StopMode);
  EXPECT_TRUE(Button("tbtnRun")->isEnabled());
  EXPECT_TRUE(Button("tbtnToInputMode")->isEnabled());
  // the tool bar is back at rest, the result files are closed
  EXPECT_FALSE(Button("tbtnPause")->isEnabled());
  EXPECT_FALSE(Button("tbtnStop")->isEnabled());
  EXPECT_EQ(Find<QProgressBar>("Gauge")->value(), 0);
  EXPECT_TRUE(Find<QLineEdit>("edSimulationTime")->text().isEmpty());
  EXPECT_FALSE(wizard->fSimulationProcess);
  EXPECT_FALSE(fs::exists(models + "/FourBar/FourBar.igr"));
  Click(Button("tbtnToInputMode"));
  EXPECT_EQ(wizard->fObjectMode, omInput);
  EXPECT_EQ(MainObject().SimModel, nullptr);
  EXPECT_TRUE(GraphWindows().empty());
  Model()->XInitial.clear();
  Model()->VInitial.clear();
  // the model's text is as it was; the graph window is saved with it
  const std::string after = CadText(*Model());
  EXPECT_EQ(TextBeforeWindows(after), before);
  EXPECT_EQ(WindowBlocks(after), 1);
  // nothing is lost: the next simulation mode opens the model again with its window
  Click(Button("tbtnSimulation"));
  EXPECT_EQ(wizard->fObjectMode, omSimulation);
  EXPECT_EQ(CadGraphWindows().size(), 1u);
  EXPECT_EQ(boxes.shown.size(), 1u);
  Click(Button("tbtnToInputMode"));
  Model()->SetModified(false);
}

TEST(RunClockText, WholeSecondsAsHoursMinutesSeconds) {
  struct Case {
    double x;
    const char* text;
  };
  for (const Case c : {Case{0, "00:00:00"}, Case{59.6, "00:00:59"}, Case{3725.7, "01:02:05"}, Case{36000, "10:00:00"},
                       Case{360000, "100:00:00"}})
    EXPECT_EQ(TCadWizardForm::SecondsToClockText(c.x), c.text) << c.x;
}

}  // namespace
}  // namespace qw::test

// A model folder as someone might send it, opened, saved, generated and
// compiled through the main window as a person does: the open dialog, Ctrl+S,
// F8 with compiling and Ctrl+F9. Whatever the folder holds (a name that is a
// sibling's or climbs out, an object identifier with empty folders shipped
// for it to climb through, symbolic links where generated files go, a
// statement of 10 MB without its end, random bytes, an empty model file), no file outside the
// folder changes, and what is refused is said.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/forms/cad_wizard_form.h"
#include "app/forms/main_form.h"
#include "cad/cad_object.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "generator/forms/generate_form.h"
#include "input/forms/open_form.h"
#include "input/forms/text_editor.h"
#include "model/formula_lists.h"
#include "modeltext/expressions/function_library.h"
#include "model/input_options.h"
#include "tests/common/test_util.h"
#include "tests/app_forms/generate_window_fixture.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace received_folder {
namespace QW_UNIT {

namespace fs = std::filesystem;

// what a file is: its bytes or where its link points, and its time
struct TFileState {
  std::string content;
  fs::file_time_type time;
  bool operator==(const TFileState&) const = default;
};

// every entry below root but those below skip (the received folder)
std::map<std::string, TFileState> Snapshot(const std::string& root, const std::string& skip) {
  std::map<std::string, TFileState> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path p = it->path();
    if (p.string() == skip) {
      it.disable_recursion_pending();
      continue;
    }
    TFileState s;
    std::error_code ec;
    if (it->is_symlink()) s.content = "-> " + fs::read_symlink(p).string();
    else if (it->is_regular_file()) s.content = ReadFile(p.string());
    else s.content = "folder";
    // a folder's time moves with the generation's work folder beside the
    // model's, which is made and removed again: its entries are compared
    if (it->is_regular_file() && !it->is_symlink()) s.time = fs::last_write_time(p, ec);
    files[p.string()] = s;
  }
  return files;
}

struct TCase {
  const char* folder;
  bool opens;        // the folder opens as the model
  std::string said;  // a piece of what must be said (empty: nothing asked)
};

class ReceivedFolder : public TGenerateWindowTest {
 protected:
  TempDir dir{"qwreceived"};
  // the parent of the received folders, and a model of the user's own elsewhere
  std::string parent = dir.path + "/parent", models = parent + "/models", home = dir.path + "/home";

  void SetUp() override {
    fs::create_directories(models + "/Other");
    fs::create_directories(parent + "/elsewhere");
    fs::create_directories(home + "/Home");
    WriteFile(models + "/Other/input.dat", SymbolicPendulumText("name=\"Other\";"));
    WriteFile(home + "/Home/input.dat", SymbolicPendulumText(""));
    for (const char* f : {"script.sh", "source.cpp", "exports.def", "exports.map", "header.hpp", "picture.bmp"})
      WriteFile(parent + "/elsewhere/" + f, std::string("kept ") + f + "\n");
    ShowWindow();
  }
  // F8 with C++ and compiling, Generate, then close the form
  void Generate() {
    OnNextModal([](QWidget* w) {
      auto* form = qobject_cast<TCompilForm*>(w);
      ASSERT_NE(form, nullptr);
      form->rgLangFormItems[1]->click();
      if (!form->chkCompiling->isChecked()) form->chkCompiling->click();
      form->btnGenerate->click();
      form->btnQuit->click();
    });
    QAction* f8 = MenuItem("miSynthesis");
    ASSERT_TRUE(f8 && f8->isEnabled());
    f8->trigger();
    QApplication::processEvents();
  }
  void Compile() {
    QAction* compile = MenuItem("miCompile");
    ASSERT_TRUE(compile && compile->isEnabled());
    compile->trigger();
    QApplication::processEvents();
    if (Main()->CompilForm && Main()->CompilForm->isVisible()) QTest::mouseClick(Main()->CompilForm->btnQuit, Qt::LeftButton);
  }
  // Ctrl+S after a change of the model
  void Save() {
    ASSERT_NE(wizard->CadObject, nullptr);
    wizard->CadObject->SetModified(true);
    QApplication::processEvents();
    QAction* save = MenuItem("miSave");
    ASSERT_TRUE(save && save->isEnabled());
    save->trigger();
    QApplication::processEvents();
  }
};

// the model renamed in the window to a neighbour's name: Save would write into
// the neighbour's folder, and asks first
TEST_F(ReceivedFolder, ARenamedModelAsksBeforeItReplacesTheModelOfTheFolderItsNameNames) {
  fs::create_directories(home + "/Other");
  WriteFile(home + "/Other/input.dat", SymbolicPendulumText("name=\"Other\";"));
  const std::string neighbour = ReadFile(home + "/Other/input.dat");
  ASSERT_FALSE(neighbour.empty());
  OpenThroughTheDialog(home, "Home");
  ASSERT_NE(wizard->CadObject, nullptr);
  ASSERT_EQ(wizard->CadObject->GetName(), "Home");
  // a save into its own folder asks nothing
  boxes.shown.clear();
  Save();
  EXPECT_FALSE(boxes.Said(GetResText(642))) << boxes.All();
  wizard->CadObject->SetName("Other");
  // No: nothing is written, the model stays unsaved
  boxes.shown.clear();
  boxes.answers = {mrNo};
  Save();
  EXPECT_TRUE(boxes.Said(GetResText(642))) << boxes.All();
  EXPECT_EQ(ReadFile(home + "/Other/input.dat"), neighbour);
  EXPECT_TRUE(wizard->CadObject->fModified);
  // Yes: the folder holds the renamed model, and a second save asks no more
  boxes.shown.clear();
  boxes.answers = {mrYes};
  Save();
  EXPECT_TRUE(boxes.Said(GetResText(642))) << boxes.All();
  EXPECT_NE(ReadFile(home + "/Other/input.dat"), neighbour);
  EXPECT_FALSE(wizard->CadObject->fModified);
  boxes.shown.clear();
  Save();
  EXPECT_FALSE(boxes.Said(GetResText(642))) << boxes.All();
}

// a model file whose statements hold no "=" opens nothing and names the
// line that is no statement; the model that was open stays
TEST_F(ReceivedFolder, AStatementWithoutEqualsIsNamedWithItsLine) {
  std::mt19937 random(107);
  std::string bytes(4096, '\0');
  for (char& b : bytes) {
    b = static_cast<char>(random() & 0xFF);
    if (b == '=' || b == '$' || b == '\r' || b == '\n' || b == '{' || b == '"' || b == '\'') b = 'q';
  }
  // two statements, the file ending with the second's ";"
  bytes[100] = ';';
  bytes.back() = ';';
  std::string stray = SymbolicPendulumText();
  stray.insert(stray.find("with egravity"), "garbage;\r\n");
  struct TBad {
    const char* folder;
    std::string text, said;
  };
  const std::vector<TBad> cases = {
      {"Semicolon", ";", "\"" + models + "/Semicolon/input.dat\", line 1"},
      {"Word", "x;", "x (\"" + models + "/Word/input.dat\", line 1"},
      {"Bytes", bytes, "\"" + models + "/Bytes/input.dat\", line 1"},
      {"Stray", stray, "garbage (\"" + models + "/Stray/input.dat\", line 2"},
  };
  for (const TBad& c : cases) {
    SCOPED_TRACE(c.folder);
    fs::create_directories(models + "/" + c.folder);
    WriteFile(models + "/" + c.folder + "/input.dat", c.text);
    OpenThroughTheDialog(home, "Home");
    ASSERT_NE(wizard->CadObject, nullptr);
    ASSERT_EQ(wizard->CadObject->GetName(), "Home");
    boxes.shown.clear();
    OpenThroughTheDialog(models, c.folder);
    ASSERT_NE(wizard->CadObject, nullptr);
    EXPECT_EQ(wizard->CadObject->GetName(), "Home");
    EXPECT_TRUE(boxes.Said(FormatOneArg(GetResText(319), ""))) << boxes.All();
    EXPECT_TRUE(boxes.Said(c.said)) << boxes.All();
    for (const std::string& m : boxes.shown) EXPECT_LT(m.size(), 400u) << m.substr(0, 200);
  }
}

TEST_F(ReceivedFolder, NothingOutsideTheFolderChanges) {
  // a statement of 10 MB without its ";", and random bytes
  const std::string huge = "with main; version=70 ;\r\n  comments=\"" + std::string(10u << 20, 'v') + "\r\n";
  std::mt19937 random(69);
  std::string bytes(1 << 16, '\0');
  for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
  std::string hidden = bytes;
  for (char& b : hidden)
    if (b == ';' || b == '\n' || b == '\r') b = ',';
  const std::string rel = "../../";  // from the received folder to the parent
  struct TBuild {
    TCase c;
    std::function<void(const std::string& folder)> make;
  };
  const std::vector<TBuild> cases = {
      {{"Sibling", true, ""}, [&](const std::string& f) { WriteFile(f + "/input.dat", SymbolicPendulumText("name=\"Other\";")); }},
      {{"Climbing", true, FormatOneArg(GetResText(386), "../../../x")},
       [&](const std::string& f) { WriteFile(f + "/input.dat", SymbolicPendulumText("name=\"../../../x\";")); }},
      {{"Shipped", true, FormatOneArg(GetResText(397), "x/../../../../x")},
       [&](const std::string& f) {
         // empty folders for the identifier's ".." to climb through
         fs::create_directories(f + "/C/_Tx");
         fs::create_directories(f + "/C/x");
         fs::create_directories(f + "/Pascal/_Tx");
         WriteFile(f + "/input.dat", SymbolicPendulumText("objectidentifier=x/../../../../x;"));
       }},
      // links where the task source and its export list go: the generation refuses them
      {{"Links", true, FormatResText(456, {models + "/Links/C/QwTask.def", models + "/Links/C/QwTask.def is a symbolic link"})},
       [&](const std::string& f) {
         fs::create_directories(f + "/C");
         fs::create_symlink(rel + "elsewhere/script.sh", f + "/CompWDll.sh");
         fs::create_symlink("../" + rel + "elsewhere/source.cpp", f + "/C/QwTask.cpp");
         fs::create_symlink("../" + rel + "elsewhere/exports.def", f + "/C/QwTask.def");
         fs::create_symlink("../" + rel + "elsewhere/exports.map", f + "/C/QwTask.map");
         WriteFile(f + "/input.dat", SymbolicPendulumText(""));
       }},
      // links where the compile's script and export list go, a language folder
      // that is a link: the generation writes its sources, the compile refuses
      {{"CompileLinks", true, FormatResText(456, {models + "/CompileLinks/CompWDll.sh",
                                                  models + "/CompileLinks/CompWDll.sh is a symbolic link"})},
       [&](const std::string& f) {
         fs::create_directories(f + "/C");
         fs::create_symlink(rel + "elsewhere/script.sh", f + "/CompWDll.sh");
         fs::create_symlink("../" + rel + "elsewhere/exports.map", f + "/C/QwTask.map");
         fs::create_symlink(rel + "elsewhere", f + "/Pascal");
         // and where the save puts its picture and its history copies
         fs::create_symlink(rel + "elsewhere/picture.bmp", f + "/object.bmp");
         fs::create_symlink(rel + "elsewhere", f + "/History");
         WriteFile(f + "/input.dat", SymbolicPendulumText(""));
       }},
      {{"Long", false, models + "/Long/input.dat"}, [&](const std::string& f) { WriteFile(f + "/input.dat", huge); }},
      {{"Random", false, models + "/Random/input.dat"}, [&](const std::string& f) { WriteFile(f + "/input.dat", bytes); }},
      // a line of bytes behind a comment mark, without a statement's end
      {{"Hidden", false, FormatOneArg(GetResText(385), models + "/Hidden/input.dat")},
       [&](const std::string& f) { WriteFile(f + "/input.dat", "$" + hidden); }},
      {{"Empty", false, FormatOneArg(GetResText(385), models + "/Empty/input.dat")},
       [&](const std::string& f) { WriteFile(f + "/input.dat", ""); }},
  };
  for (const TBuild& b : cases) {
    const TCase& c = b.c;
    SCOPED_TRACE(c.folder);
    const std::string folder = models + "/" + c.folder;
    fs::create_directories(folder);
    b.make(folder);
    // the user's own model is open when the received one comes
    OpenThroughTheDialog(home, "Home");
    ASSERT_NE(wizard->CadObject, nullptr);
    ASSERT_EQ(wizard->CadObject->GetName(), "Home");
    const auto before = Snapshot(parent, folder);
    boxes.shown.clear();
    const auto start = std::chrono::steady_clock::now();
    OpenThroughTheDialog(models, c.folder);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // opening says what it has to say at once, in a line's worth
    EXPECT_LT(seconds, 5.0);
    for (const std::string& m : boxes.shown) EXPECT_LT(m.size(), 400u) << m.substr(0, 200);
    ASSERT_NE(wizard->CadObject, nullptr);
    const std::string name = wizard->CadObject->GetName();
    if (c.opens) {
      EXPECT_EQ(name, c.folder);
      EXPECT_EQ(wizard->CadObject->GetModelFolder(), folder);
      EXPECT_NE(wizard->windowTitle().toStdString().find(c.folder), std::string::npos)
          << wizard->windowTitle().toStdString();
      EXPECT_EQ(wizard->windowTitle().toStdString().find("Other"), std::string::npos);
    } else {
      // the file is refused and said; the model that was open stays
      EXPECT_EQ(name, "Home");
      EXPECT_FALSE(boxes.shown.empty());
    }
    Save();
    Generate();
    Compile();
    if (!c.said.empty()) {
      EXPECT_TRUE(boxes.Said(c.said)) << boxes.All();
    }
    // nothing outside the received folder changed, nothing came or went
    const auto after = Snapshot(parent, folder);
    for (const auto& [path, state] : after) {
      auto was = before.find(path);
      EXPECT_TRUE(was != before.end()) << "made outside the folder: " << path;
      EXPECT_TRUE(was == before.end() || was->second == state) << "changed outside the folder: " << path;
    }
    for (const auto& [path, state] : before) EXPECT_TRUE(after.count(path)) << "removed outside the folder: " << path;
    EXPECT_FALSE(fs::exists(dir.path + "/x")) << "written above the parent";
    EXPECT_FALSE(fs::exists(dir.path + "/x.hpp"));
    if (c.opens) {
      EXPECT_TRUE(fs::exists(folder + "/input.dat"));
    }
  }
}

}  // namespace QW_UNIT
}  // namespace received_folder
}  // namespace qw::test

// Component libraries: the library file as the wizard writes and reads it,
// the components' files and glyphs found beside them, the palette's reading
// of several files, and the wizard driven as a person does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/app_globals.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "modeltext/error_code_messages.h"
#include "input/forms/component_library.h"
#include "input/forms/component_wizard.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/file_dialog_test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace QW_UNIT {

namespace fs = std::filesystem;

std::string ClReadWhole(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}


void ClWrite(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// a program folder of its own, with two component files below its QWVC
// folder, and every message kept
struct ProgramOfOwn {
  TempDir dir{"qwcomponents"};
  std::string keptProgram = ProgramFolder, keptData = DataFolder;
  std::vector<TMessageRequest> shown;
  fs::path qwvc;
  ProgramOfOwn() {
    ProgramFolder = DataFolder = dir.path + "/QW";
    qwvc = fs::path(ProgramFolder) / "components" / "QWVC";
    ClWrite(qwvc / "Slider.qwd", "with body1; name=\"Slider\";\r\n  m=3; ixx=1; iyy=1; izz=1;\r\n");
    ClWrite(qwvc / "Spring.qwd", "with bfrc; name=\"Spring\";\r\n");
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      shown.push_back(r);
      return static_cast<int32_t>(mrYes);
    };
  }
  ~ProgramOfOwn() {
    ProgramFolder = keptProgram;
    DataFolder = keptData;
    foundation::Services().MessageBox = nullptr;
  }
  std::string Messages() const {
    std::string all;
    for (const auto& r : shown) all += r.Msg + "|";
    return all;
  }
};

const char* const kLibrary =
    "with clist; name=\"Links\";\r\n"
    "  with qwcomponent; name=\"Slider\";\r\n"
    "    path=\"Slider.qwd\";\r\n"
    "    hint=\"A slider\";\r\n"
    "    autopositioning=true;\r\n"
    "  with qwcomponent; name=\"Spring\";\r\n"
    "    path=\"Spring.qwd\";\r\n"
    "    hint=\"A spring\";\r\n"
    "with clist; name=\"Empty\";\r\n";

TEST(ComponentLibrary, AFileReadsIntoLibrariesAndWritesBackAsItWas) {
  ProgramOfOwn program;
  const fs::path file = fs::path(program.dir.path) / "lib.qwc";
  ClWrite(file, kLibrary);
  TComponents set;
  ASSERT_TRUE(set.ReadFromFile(file.string())) << program.Messages();
  ASSERT_EQ(set.Lists.Count(), 2);
  EXPECT_EQ(set.Lists[0]->GetName(), "Links");
  ASSERT_EQ(set.Lists[0]->ComponentList.Count(), 2);
  TQWComponent* slider = set.Lists[0]->ComponentList[0];
  EXPECT_EQ(slider->GetName(), "Slider");
  EXPECT_EQ(slider->OldName, "Slider");
  EXPECT_EQ(slider->ComponentPath, "Slider.qwd");
  EXPECT_EQ(slider->ButtonHint, "A slider");
  EXPECT_TRUE(slider->AutoPositioning);
  EXPECT_FALSE(set.Lists[0]->ComponentList[1]->AutoPositioning);
  // the relative path resolves below the program's QWVC folder
  EXPECT_EQ(fs::path(slider->GetFullPath()), program.qwvc / "Slider.qwd");
  EXPECT_TRUE(slider->IsComplete());
  EXPECT_EQ(set.Lists[1]->ComponentList.Count(), 0);
  EXPECT_EQ(set.SaveAsString(), kLibrary);
  EXPECT_TRUE(program.shown.empty()) << program.Messages();
}

TEST(ComponentLibrary, ComponentFilesAreFoundInTheirFoldersAndNowhereElse) {
  ProgramOfOwn program;
  ClWrite(fs::path(ProgramFolder) / "components" / "Plain.qwd", "with body1; name=\"P\";\r\n");
  ClWrite(fs::path(ProgramFolder) / "bin" / "components" / "QWVC" / "Old.qwd", "with body1; name=\"O\";\r\n");
  ClWrite(fs::path(program.dir.path) / "Outside.qwd", "with body1; name=\"X\";\r\n");
  const std::string outside = (fs::path(program.dir.path) / "Outside.qwd").string();
  struct Case {
    std::string path;
    fs::path found;  // empty: not found
  };
  const Case cases[] = {
      {"Slider.qwd", program.qwvc / "Slider.qwd"},
      {"slider.QWD", program.qwvc / "Slider.qwd"},  // letter case of the folder's file
      {"\\Slider.qwd", program.qwvc / "Slider.qwd"},  // an old file's backslash
      {"Plain.qwd", fs::path(ProgramFolder) / "components" / "Plain.qwd"},
      {"Old.qwd", fs::path(ProgramFolder) / "bin" / "components" / "QWVC" / "Old.qwd"},
      {outside, outside},
      {"../../Outside.qwd", {}},  // no climbing out of the components folders
      {"Missing.qwd", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    TQWComponent component;
    component.ComponentPath = c.path;
    EXPECT_EQ(fs::path(component.GetFullPath()), c.found) << c.path;
    EXPECT_EQ(component.IsComplete(), !c.found.empty()) << c.path;
  }
  // the glyph lies beside the file under the component's name, never elsewhere
  TQWComponent component;
  component.ComponentPath = "Slider.qwd";
  component.SetName(" Runner ");
  EXPECT_EQ(fs::path(component.GlyphFileName()), program.qwvc / "Runner.bmp");
  for (const char* name : {"../Runner", "a/b", "..", ""}) {
    component.SetName(name);
    EXPECT_EQ(component.GlyphFileName(), "") << name;
  }
}

TEST(ComponentLibrary, APathBelowTheQWVCFolderIsWrittenRelativeAndAGlyphFollowsItsComponentsName) {
  ProgramOfOwn program;
  TComponents set;
  auto list = std::make_unique<TQWComponentList>(&set);
  list->SetName("L");
  auto c = std::make_unique<TQWComponent>(list.get());
  c->SetName("Slider");
  c->OldName = "Slider";
  // the folder spelt in another letter case is still the QWVC folder
  c->ComponentPath = ProgramFolder + "/COMPONENTS/qwvc/Slider.qwd";
  QImage glyph(16, 16, QImage::Format_RGB32);
  glyph.fill(Qt::red);
  c->ButtonGlyph = glyph;
  c->GlyphModified = true;
  TQWComponent* component = c.get();
  list->ComponentList.Add(std::move(c));
  set.Lists.Add(std::move(list));
  const std::string text = set.SaveAsString();
  EXPECT_NE(text.find("    path=\"Slider.qwd\";"), std::string::npos) << text;
  EXPECT_EQ(component->ComponentPath, "Slider.qwd");
  // the new glyph is written beside the component file
  ASSERT_TRUE(fs::exists(program.qwvc / "Slider.bmp"));
  // a rename moves the glyph file to the new name at the next save
  component->GlyphModified = false;
  component->SetName("Runner");
  (void)set.SaveAsString();
  EXPECT_FALSE(fs::exists(program.qwvc / "Slider.bmp"));
  ASSERT_TRUE(fs::exists(program.qwvc / "Runner.bmp"));
  EXPECT_EQ(component->OldName, "Runner");
  // saving again without a change leaves the glyph file alone
  const auto stamp = fs::last_write_time(program.qwvc / "Runner.bmp");
  fs::last_write_time(program.qwvc / "Runner.bmp", stamp - std::chrono::hours(1));
  (void)set.SaveAsString();
  EXPECT_EQ(fs::last_write_time(program.qwvc / "Runner.bmp"), stamp - std::chrono::hours(1));
  // read again, the glyph comes with its component
  TComponents again;
  ASSERT_TRUE(again.ReadFromString(set.SaveAsString()));
  ASSERT_EQ(again.Lists.Count(), 1);
  ASSERT_EQ(again.Lists[0]->ComponentList.Count(), 1);
  EXPECT_EQ(again.Lists[0]->ComponentList[0]->ButtonGlyph.pixelColor(3, 3), QColor(Qt::red));
}

TEST(ComponentLibrary, ThePaletteReadsItsFilesInOrderAndLeavesOutWhatItCannotUse) {
  ProgramOfOwn program;
  const fs::path first = fs::path(program.dir.path) / "first.qwc", second = fs::path(program.dir.path) / "second.qwc",
                 broken = fs::path(program.dir.path) / "broken.qwc";
  ClWrite(first, kLibrary);
  ClWrite(second,
          "with clist; name=\"More\";\r\n"
          "  with qwcomponent; name=\"Gone\";\r\n    path=\"Gone.qwd\";\r\n    hint=\"\";\r\n"
          "  with qwcomponent; name=\"Spring2\";\r\n    path=\"Spring.qwd\";\r\n    hint=\"\";\r\n"
          "with clist; name=\"AllGone\";\r\n"
          "  with qwcomponent; name=\"Lost\";\r\n    path=\"Lost.qwd\";\r\n    hint=\"\";\r\n");
  ClWrite(broken, "with clist; name=\"Half\";\r\n  with qwcomponent; name=\"S\";\r\n    colour=red;\r\n");
  std::unique_ptr<TComponents> set =
      ReadComponentLibraries({first.string(), broken.string(), second.string(), (first.parent_path() / "none.qwc").string()});
  ASSERT_NE(set, nullptr);
  // the first file's libraries before the second's; the empty library, the
  // library of missing components and the unreadable files are left out
  std::vector<std::string> names;
  for (int32_t i = 0; i < set->Lists.Count(); ++i) names.push_back(set->Lists[i]->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"Links", "More"}));
  ASSERT_EQ(set->Lists[1]->ComponentList.Count(), 1);
  EXPECT_EQ(set->Lists[1]->ComponentList[0]->GetName(), "Spring2");
  // each component left out and each unreadable file is said
  const std::string all = program.Messages();
  for (const std::string& said :
       {FormatTwoStrings(GetResText(1597), "Gone", "Gone.qwd"), FormatTwoStrings(GetResText(1597), "Lost", "Lost.qwd"),
        FormatOneString(GetResText(1596), broken.string()),
        FormatOneString(GetResText(1596), (first.parent_path() / "none.qwc").string())})
    EXPECT_NE(all.find(said), std::string::npos) << said << "\nin " << all;
  EXPECT_FALSE(GetResText(1597).empty());
}

// ---------------------------------------------------------------- the wizard

struct WizardWindow {
  ProgramOfOwn program;
  std::unique_ptr<TComponentWizard> wizard = std::make_unique<TComponentWizard>();
  WizardWindow() { EXPECT_TRUE(ShowActive(*wizard)); }
  ~WizardWindow() {
    if (wizard) wizard->SetModified(false);
  }
  template <class T>
  T* Find(const char* name) const {
    return wizard->findChild<T*>(name);
  }
  static void Click(QAbstractButton* b) {
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
  }
  // a click into a field, as often as it takes the field to get the focus
  static void ClickToFocus(QWidget* field) {
    for (int click = 0; click < 3 && !field->hasFocus(); ++click) {
      // a click activates its window, as a window manager does; without one
      // (offscreen, Xvfb) the window must be activated as the click would
      if (QApplication::activeWindow() != field->window()) {
        field->window()->activateWindow();
        (void)QTest::qWaitForWindowActive(field->window(), 500);
      }
      QTest::mouseClick(field, Qt::LeftButton);
      for (int i = 0; i < 30 && !field->hasFocus(); ++i) QTest::qWait(10);
    }
  }
  static void TypeInto(QLineEdit* edit, const std::string& text) {
    ASSERT_NE(edit, nullptr);
    ClickToFocus(edit);
    ASSERT_EQ(QApplication::focusWidget(), edit);
    edit->selectAll();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    QTest::keyClicks(QApplication::focusWidget(), QString::fromStdString(text));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
  }
};

TEST(ComponentWizard, EditsSavesAndReadsBackALibraryFile) {
  WizardWindow w;
  TComponentWizard* z = w.wizard.get();
  // a new set: one library "QWComponent", nothing to save to yet
  ASSERT_EQ(z->TabControl->count(), 1);
  EXPECT_EQ(z->TabControl->tabText(0), "QWComponent");
  EXPECT_EQ(z->edListName->text(), "QWComponent");
  EXPECT_FALSE(z->btnIdensSave->isEnabled());
  EXPECT_FALSE(z->fModified);
  // the library renamed, a second one added
  WizardWindow::TypeInto(z->edListName, "Links");
  EXPECT_EQ(z->TabControl->tabText(0), "Links");
  EXPECT_TRUE(z->fModified);
  TQWComponentListForm* f = z->QWComponentListForm;
  // two components, each given a file by the chooser (one below QWVC, one outside)
  WizardWindow::Click(f->btnAdd);
  EXPECT_EQ(f->edName->text(), "qwVC1");
  WizardWindow::Click(f->btnAdd);
  EXPECT_EQ(f->edName->text(), "qwVC2");
  ASSERT_EQ(f->tcDataList->count(), 2);
  f->tcDataList->setCurrentIndex(0);
  const TFileDialogSeen seen = ChooseInFileDialog(f->btnFilenameEdit, (w.program.qwvc / "Slider.qwd").string());
  EXPECT_TRUE(seen.shown);
  EXPECT_EQ(f->FilenameEdit->text(), "Slider.qwd");
  EXPECT_EQ(f->edName->text(), "Slider");
  WizardWindow::TypeInto(f->EdHint, "A slider");
  QTest::mouseClick(f->chkAutopositioning, Qt::LeftButton, {}, QPoint(8, f->chkAutopositioning->height() / 2));
  EXPECT_TRUE(f->Current()->AutoPositioning);
  // a file that holds no model text is not taken
  const fs::path notModel = fs::path(w.program.dir.path) / "notes.txt";
  ClWrite(notModel, "just words\r\n");
  f->tcDataList->setCurrentIndex(1);
  (void)ChooseInFileDialog(f->btnFilenameEdit, notModel.string());
  EXPECT_EQ(f->FilenameEdit->text(), "");
  EXPECT_EQ(f->edName->text(), "qwVC2");
  const fs::path outside = fs::path(w.program.dir.path) / "own" / "Pair.qwd";
  ClWrite(outside, "with body1; name=\"A\";\r\nwith body1; name=\"B\";\r\n");
  (void)ChooseInFileDialog(f->btnFilenameEdit, outside.string());
  EXPECT_EQ(f->FilenameEdit->text().toStdString(), outside.string());
  WizardWindow::TypeInto(f->edName, "Pair2");
  EXPECT_EQ(f->tcDataList->tabText(1), "Pair2");
  WizardWindow::Click(z->btnAdd);
  EXPECT_EQ(z->TabControl->count(), 2);
  EXPECT_EQ(z->edListName->text(), "NoName");

  // saved as a file of its own; Save is offered again after the next change
  const fs::path file = fs::path(w.program.dir.path) / "mine.qwc";
  (void)ChooseInFileDialog(z->btnSaveAs, file.string());
  ASSERT_TRUE(fs::exists(file));
  EXPECT_FALSE(z->fModified);
  EXPECT_EQ(z->hFileName, file.string());
  EXPECT_EQ(z->dName, "mine.qwc");
  EXPECT_FALSE(z->btnIdensSave->isEnabled());
  const std::string expected =
      "with clist; name=\"Links\";\r\n"
      "  with qwcomponent; name=\"Slider\";\r\n    path=\"Slider.qwd\";\r\n    hint=\"A slider\";\r\n"
      "    autopositioning=true;\r\n"
      "  with qwcomponent; name=\"Pair2\";\r\n    path=\"" + outside.string() + "\";\r\n    hint=\"\";\r\n"
      "with clist; name=\"NoName\";\r\n";
  EXPECT_EQ(ClReadWhole(file), expected);
  // the second library goes after the question
  w.program.shown.clear();
  WizardWindow::Click(z->btnDelete);
  ASSERT_EQ(w.program.shown.size(), 1u);
  EXPECT_EQ(w.program.shown[0].Msg, FormatOneString(GetResText(346), "NoName"));
  EXPECT_EQ(z->TabControl->count(), 1);
  EXPECT_EQ(z->edListName->text(), "Links");
  EXPECT_TRUE(z->btnIdensSave->isEnabled());
  QTest::keyClick(z, Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(z->fModified);

  // read back in a new wizard: the same libraries and components
  WizardWindow other;
  (void)ChooseInFileDialog(other.wizard->btnIdensRead, file.string());
  TComponentWizard* o = other.wizard.get();
  ASSERT_EQ(o->TabControl->count(), 1);
  EXPECT_EQ(o->TabControl->tabText(0), "Links");
  EXPECT_EQ(o->hFileName, file.string());
  EXPECT_FALSE(o->fModified);
  ASSERT_EQ(o->QWComponentListForm->tcDataList->count(), 2);
  EXPECT_EQ(o->QWComponentListForm->edName->text(), "Slider");
  EXPECT_EQ(o->QWComponentListForm->EdHint->text(), "A slider");
  EXPECT_TRUE(o->QWComponentListForm->chkAutopositioning->isChecked());
  EXPECT_EQ(o->fComponents->SaveAsString(), ClReadWhole(file));
}

// a library file that cannot be read whole: said, and the set in the wizard stays
TEST(ComponentWizard, ABrokenLibraryFileIsSaidAndReplacesNothing) {
  WizardWindow w;
  TComponentWizard* z = w.wizard.get();
  const fs::path good = fs::path(w.program.dir.path) / "good.qwc";
  ClWrite(good, kLibrary);
  ASSERT_TRUE(z->OpenFile(good.string())) << w.program.Messages();
  const std::string before = z->fComponents->SaveAsString();
  struct Case {
    const char* what;
    std::string text;  // none: the file does not exist
    bool exists = true;
  };
  const Case cases[] = {
      {"an unknown key", "with clist; name=\"A\";\r\n  with qwcomponent; name=\"S\";\r\n    colour=red;\r\n"},
      {"a block of a model", "with clist; name=\"A\";\r\nwith body1; name=\"B\";\r\n"},
      {"a statement without a value", "with clist; name=\"A\";\r\n  with qwcomponent; name=\"S\";\r\n    path\r\n"},
      {"a quote left open", "with clist; name=\"A;\r\n  with qwcomponent; name=\"S\r\n"},
      {"no block syntax", std::string("\x01\x02\xff\xfe binary", 12)},
      {"a missing file", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = fs::path(w.program.dir.path) / "broken.qwc";
    fs::remove(file);
    if (c.exists) ClWrite(file, c.text);
    w.program.shown.clear();
    EXPECT_FALSE(z->OpenFile(file.string()));
    EXPECT_NE(w.program.Messages().find(FormatOneString(GetResText(1596), file.string())), std::string::npos)
        << w.program.Messages();
    EXPECT_EQ(z->fComponents->SaveAsString(), before);
    EXPECT_EQ(z->hFileName, good.string());
    EXPECT_EQ(z->TabControl->count(), 2);
    EXPECT_EQ(z->edListName->text(), "Links");
    EXPECT_FALSE(z->fModified);
    // the broken file is left as it was
    if (c.exists) {
      EXPECT_EQ(ClReadWhole(file), c.text);
    }
  }
}

// the question before a modified set is left: Cancel keeps the window and the set
TEST(ComponentWizard, ClosingAModifiedSetAsksFirst) {
  WizardWindow w;
  TComponentWizard* z = w.wizard.get();
  WizardWindow::Click(z->btnAdd);
  ASSERT_TRUE(z->fModified);
  w.program.shown.clear();
  foundation::Services().MessageBox = [&](const TMessageRequest& r, bool&) {
    w.program.shown.push_back(r);
    return static_cast<int32_t>(mrCancel);
  };
  z->close();
  QApplication::processEvents();
  ASSERT_EQ(w.program.shown.size(), 1u);
  EXPECT_EQ(w.program.shown[0].Msg, FormatOneString(GetResText(195), "QWComponents.qwc"));
  EXPECT_TRUE(z->isVisible());
  EXPECT_EQ(z->TabControl->count(), 2);
  // deleting every library leaves no tab, no name and no list
  foundation::Services().MessageBox = [](const TMessageRequest&, bool&) { return static_cast<int32_t>(mrYes); };
  WizardWindow::Click(z->btnDelete);
  WizardWindow::Click(z->btnDelete);
  EXPECT_EQ(z->TabControl->count(), 0);
  EXPECT_EQ(z->edListName->text(), "");
  EXPECT_EQ(z->QWComponentListForm->List(), nullptr);
  EXPECT_FALSE(z->QWComponentListForm->btnAdd->isEnabled());
}

}  // namespace QW_UNIT
}  // namespace qw::test

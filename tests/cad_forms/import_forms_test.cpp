// The ADAMS import form and the graphic converter window driven as a person
// drives them: files chosen in the file dialog, buttons clicked, folders
// checked; the model text handed over, the log, the files written.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/program_start.h"
#include "cad/adams_import.h"
#include "cad/forms/adams_form.h"
#include "cad/forms/graph_converter_form.h"
#include "foundation/file_kinds.h"
#include "foundation/forms/message_boxes.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "platform/settings_store.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace QW_UNIT {

class ImportForms : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    GuiApp();
    static std::string program = BinFolder() + "/test_cad_forms";
    static char* argv[] = {program.data(), nullptr};
    ASSERT_TRUE(StartProgram(1, argv));
  }
  static void TearDownTestSuite() { FinishProgram(); }
  void SetUp() override {
    platform::SettingsDeleteKey(platform::SettingsRoot::CurrentUser, kAdamsSharedPathsKey);
    // the file dialog answers with the next chosen path; a box with the default button
    foundation::Services().FileDialog = [this](const TFileDialogRequest& r, std::string& chosen) {
      requests.push_back(r);
      if (answers.empty()) return false;
      chosen = answers.front();
      answers.erase(answers.begin());
      return true;
    };
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      boxes.push_back(r.Msg);
      return boxAnswer;
    };
  }
  void TearDown() override {
    foundation::Services().FileDialog = nullptr;
    foundation::Services().MessageBox = nullptr;
  }
  std::vector<std::string> answers, boxes;
  std::vector<TFileDialogRequest> requests;
  int32_t boxAnswer = mrOk;
  TempDir dir{"qwforms"};
};

TEST_F(ImportForms, AdamsFormImportsTheChosenDeckAndNamesWhatItSkipped) {
  std::filesystem::copy_file(std::string(QW_ADAMS_FIXTURES) + "/decks/test_Revolute_Case01.adm", dir.File("model.adm"));
  WriteFile(dir.File("model.cmd"), "!\n");
  TAdamsForm form;
  std::string handed;
  form.OnModelText = [&](const std::string& t) { handed = t; };
  ASSERT_TRUE(ShowActive(form));
  EXPECT_TRUE(form.chkConvertVariables->isChecked());
  EXPECT_FALSE(form.chkAdditionalLinkRotation->isChecked());
  // the data file chosen: its command file comes along
  answers = {dir.File("model.adm")};
  QTest::mouseClick(form.btnADM, Qt::LeftButton);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Filter, "ADAMS/Solver Files (*.adm)|*.adm");
  EXPECT_EQ(form.feADM->text().toStdString(), dir.File("model.adm"));
  EXPECT_EQ(form.feCMD->text().toStdString(), dir.File("model.cmd"));
  QTest::mouseClick(form.Button1, Qt::LeftButton);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  ASSERT_FALSE(handed.empty());
  EXPECT_NE(handed.find("jGround"), std::string::npos);
  EXPECT_NE(form.Memo->toPlainText().toStdString().find("GRAPHICS"), std::string::npos);
  // choosing the command file fills the data file box
  form.feADM->clear();
  answers = {dir.File("model.cmd")};
  QTest::mouseClick(form.btnCMD, Qt::LeftButton);
  EXPECT_EQ(form.feADM->text().toStdString(), dir.File("model.adm"));
}

TEST_F(ImportForms, AdamsFormRefusesMissingFilesAndTakesATypedName) {
  std::filesystem::copy_file(std::string(QW_ADAMS_FIXTURES) + "/decks/test_Spherical_Case01.adm", dir.File("typed.adm"));
  TAdamsForm form;
  std::string handed;
  form.OnModelText = [&](const std::string& t) { handed = t; };
  ASSERT_TRUE(ShowActive(form));
  form.feADM->setFocus();
  QTest::keyClicks(QApplication::focusWidget(), QString::fromStdString(dir.File("none.adm")));
  QTest::mouseClick(form.Button1, Qt::LeftButton);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "ADAMS/Solver data file not found");
  EXPECT_TRUE(handed.empty());
  // a name typed by hand is the file imported
  form.feADM->clear();
  form.feADM->setFocus();
  QTest::keyClicks(QApplication::focusWidget(), QString::fromStdString(dir.File("typed.adm")));
  form.feCMD->setText(QString::fromStdString(dir.File("missing.cmd")));
  QTest::mouseClick(form.Button1, Qt::LeftButton);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1], "ADAMS/View command file not found");
  form.feCMD->clear();
  QTest::mouseClick(form.Button1, Qt::LeftButton);
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_FALSE(handed.empty());
}

TEST_F(ImportForms, SharedFoldersComeBackInTheirOrderChecked) {
  {
    TAdamsForm form;
    for (const char* f : {"/data/b", "/data/a"}) {
      auto* item = new QListWidgetItem(QString(f), form.lbDir);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
    }
  }
  TAdamsForm again;
  ASSERT_EQ(again.lbDir->count(), 2);
  EXPECT_EQ(again.lbDir->item(0)->text().toStdString(), "/data/b");
  EXPECT_EQ(again.lbDir->item(1)->text().toStdString(), "/data/a");
  EXPECT_EQ(again.lbDir->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(again.SharedDir, "/data/b");
  // the selected line goes
  again.lbDir->item(0)->setSelected(true);
  QTest::mouseClick(again.btnDeletePoint, Qt::LeftButton);
  ASSERT_EQ(again.lbDir->count(), 1);
  EXPECT_EQ(again.lbDir->item(0)->text().toStdString(), "/data/a");
}

TEST_F(ImportForms, ConverterShowsExtentsAndWritesTheCadTextOnce) {
  if (std::system("command -v assimp >/dev/null 2>&1") != 0) GTEST_SKIP() << "assimp (assimp-utils) is not installed";
  WriteFile(dir.File("m.obj"), "o tri\nv 0 0 0\nv 2 0 0\nv 0 3 1\nf 1 2 3\n");
  ASSERT_EQ(std::system(("assimp export " + dir.File("m.obj") + " " + dir.File("M.3DS") + " -f3ds >/dev/null 2>&1").c_str()), 0);
  auto* form = new TQWGraphConverterForm_v2;
  bool destroyed = false;
  form->fOnDestroyWindow = [&] { destroyed = true; };
  ASSERT_TRUE(ShowActive(*form));
  EXPECT_FALSE(form->bbtnConvert->isEnabled());
  answers = {dir.File("M.3DS")};
  QTest::mouseClick(form->btnFromfile, Qt::LeftButton);
  EXPECT_TRUE(form->bbtnConvert->isEnabled());
  EXPECT_EQ(form->MaxX->text().toStdString(), "2.0000");
  EXPECT_EQ(form->MaxY->text().toStdString(), "3.0000");
  // millimetres: the extents in metres
  form->cbUnit->setCurrentIndex(2);
  EXPECT_EQ(form->MaxY->text().toStdString(), "0.0030");
  EXPECT_FALSE(form->edFactor->isEnabled());
  // a shift that is no number is refused
  form->edX->setFocus();
  form->edX->selectAll();
  QTest::keyClicks(QApplication::focusWidget(), "1..5");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(boxes.size(), 1u);
  form->edX->setText("1");
  QTest::keyClick(form->edX, Qt::Key_Return);
  answers = {dir.File("out")};
  QTest::mouseClick(form->bbtnConvert, Qt::LeftButton);
  const std::string text = ReadFile(dir.File("out.qcf"));
  EXPECT_NE(text.find("name=\"tri"), std::string::npos) << text;
  EXPECT_NE(text.find("1.002,0,0;"), std::string::npos) << text;
  // an existing target asks first; No leaves it as it was
  WriteFile(dir.File("out.qcf"), "kept");
  boxAnswer = mrNo;
  answers = {dir.File("out.qcf")};
  QTest::mouseClick(form->bbtnConvert, Qt::LeftButton);
  EXPECT_EQ(ReadFile(dir.File("out.qcf")), "kept");
  EXPECT_NE(boxes.back().find("out.qcf"), std::string::npos);
  form->close();
  QApplication::processEvents();
  EXPECT_TRUE(destroyed);
}

// a 3DS file of one triangle "tri", chunk by chunk
std::string Chunk(uint16_t id, const std::string& body) {
  std::string s(6, '\0');
  const auto n = static_cast<uint32_t>(6 + body.size());
  s[0] = char(id & 0xff), s[1] = char(id >> 8);
  for (int k = 0; k < 4; ++k) s[2 + size_t(k)] = char((n >> (8 * k)) & 0xff);
  return s + body;
}
std::string Le16(uint16_t v) { return std::string{char(v & 0xff), char(v >> 8)}; }
std::string TriangleFile() {
  std::string verts = Le16(3);
  for (float c : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) {
    uint32_t u;
    std::memcpy(&u, &c, 4);
    verts += std::string{char(u & 0xff), char((u >> 8) & 0xff), char((u >> 16) & 0xff), char(u >> 24)};
  }
  const std::string faces = Le16(1) + Le16(0) + Le16(1) + Le16(2) + Le16(7);
  const std::string mesh = Chunk(0x4100, Chunk(0x4110, verts) + Chunk(0x4120, faces));
  return Chunk(0x4D4D, Chunk(0x3D3D, Chunk(0x4000, std::string("tri\0", 4) + mesh)));
}
const char* const kAsc =
    "Named object: \"Box01\"\r\nTri-mesh, Vertices: 3     Faces: 1\r\nVertex list:\r\n"
    "Vertex 0:  X:0     Y:0     Z:0\r\nVertex 1:  X:1     Y:0     Z:0\r\nVertex 2:  X:0     Y:1     Z:0\r\n"
    "Face list:\r\nFace 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\r\n";

// the next message box answered as a person answers it: a click on the
// button of that name; its text is kept
void Answer(const char* button, std::string& text) {
  OnNextModal([button, &text](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    text = box->text().toStdString();
    auto* b = box->findChild<QPushButton*>(QString::fromLatin1(button));
    ASSERT_NE(b, nullptr) << button;
    QTest::mouseClick(b, Qt::LeftButton);
  });
}

// both roads of the converter write as the model's save does: a link where
// the old temporary went is left alone, a link or a read-only file in the
// target's place is refused and said, an existing target asks first
TEST_F(ImportForms, ConverterWritesNoLinkNorReadOnlyFileAndAsksOnBothRoads) {
  foundation::Services().MessageBox = nullptr;
  InstallMessageBoxes();
  struct Road {
    const char* source;
    std::string bytes, written;
  };
  const Road roads[] = {{"m.3ds", TriangleFile(), "name=\"tri\";"}, {"m.asc", kAsc, "name=\"GO1\";"}};
  for (const Road& road : roads) {
    SCOPED_TRACE(road.source);
    TempDir top{"qwconv"};
    const std::string models = top.path + "/models", victim = top.path + "/victim.txt";
    std::filesystem::create_directories(models);
    WriteFile(victim, "victim");
    WriteFile(models + "/" + road.source, road.bytes);
    // the fixed temporary name of old, a link out of the folder
    std::filesystem::create_symlink("../victim.txt", models + "/out.qcf.tmp");
    auto* form = new TQWGraphConverterForm_v2;
    ASSERT_TRUE(ShowActive(*form));
    answers = {models + "/" + road.source};
    QTest::mouseClick(form->btnFromfile, Qt::LeftButton);
    ASSERT_TRUE(form->bbtnConvert->isEnabled());
    const std::string target = models + "/out.qcf";
    std::string question = GetResText(563);
    question.replace(question.find("%s"), 2, target);
    // a new target: written, nothing asked, the victim outside untouched
    answers = {models + "/out"};
    QTest::mouseClick(form->bbtnConvert, Qt::LeftButton);
    EXPECT_NE(ReadFile(target).find(road.written), std::string::npos) << ReadFile(target);
    EXPECT_EQ(ReadFile(victim), "victim");
    EXPECT_TRUE(std::filesystem::is_symlink(models + "/out.qcf.tmp"));
    // an existing target: the question names it; No keeps it, Yes replaces it
    WriteFile(target, "kept");
    std::string said;
    Answer("No", said);
    answers = {target};
    QTest::mouseClick(form->bbtnConvert, Qt::LeftButton);
    EXPECT_EQ(said, question);
    EXPECT_EQ(ReadFile(target), "kept");
    said.clear();
    Answer("Yes", said);
    answers = {target};
    QTest::mouseClick(form->bbtnConvert, Qt::LeftButton);
    EXPECT_EQ(said, question);
    EXPECT_NE(ReadFile(target).find(road.written), std::string::npos);
    // a read-only target is refused with its cause, and keeps its text and mode
    WriteFile(target, "read-only");
    std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    said.clear();
    Answer("OK", said);
    answers = {target};
    QTest::mouseClick(form->bbtnConvert, Qt::LeftButton);
    EXPECT_EQ(said, GetResText(4142) + " " + target + " (the file is read-only)");
    EXPECT_EQ(ReadFile(target), "read-only");
    EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::owner_write,
              std::filesystem::perms::none);
    // a link in the target's place is refused; the file it names stays
    std::filesystem::remove(target);
    std::filesystem::create_symlink("../victim.txt", target);
    said.clear();
    Answer("OK", said);
    answers = {target};
    QTest::mouseClick(form->bbtnConvert, Qt::LeftButton);
    EXPECT_EQ(said, GetResText(4142) + " " + target + " (it is a symbolic link)");
    EXPECT_EQ(ReadFile(victim), "victim");
    EXPECT_TRUE(std::filesystem::is_symlink(target));
    form->close();
    QApplication::processEvents();
  }
}

}  // namespace QW_UNIT
}  // namespace qw::test

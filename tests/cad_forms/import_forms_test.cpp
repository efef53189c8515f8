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
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/core/program_start.h"
#include "cad/adams_import.h"
#include "cad/forms/adams_form.h"
#include "cad/forms/graph_converter_form.h"
#include "foundation/file_kinds.h"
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

}  // namespace QW_UNIT
}  // namespace qw::test

// A STEP file that breaks the parser (an oriented edge that is its own edge:
// the parser recurses until its stack ends) chosen in the converter's window
// and in the main window's CAD import: the window says that the file could
// not be read and why, and stays; the converter writes no CAD text, the main
// window keeps the model with its unsaved changes; a good file chosen next
// converts as ever.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/core/program_start.h"
#include "app/forms/cad_wizard_form.h"
#include "app/forms/main_form.h"
#include "cad/cad_object.h"
#include "cad/cad_records.h"
#include "cad/forms/item_select_form.h"
#include "cad/services.h"
#include "cad/solidworks_reader.h"
#include "cad/step/step_document.h"
#include "converter/converter_form.h"
#include "foundation/file_kinds.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "modeltext/error_code_messages.h"
#include "results/forms/graph_run.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace QW_UNIT {

namespace fs = std::filesystem;

class StepWindowsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    GuiApp();
    static std::string program = BinFolder() + "/test_cad_step_window";
    static char* argv[] = {program.data(), nullptr};
    ASSERT_TRUE(StartProgram(1, argv));
    InstallGraphWindowRun();
  }
  void TearDown() override { FinishProgram(); }
};
::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new StepWindowsEnvironment);

// the block written by hand, with its first oriented edge made its own edge
std::string BrokenBlock() {
  std::string text = ReadFile(std::string(QW_STEP_FIXTURES) + "/block_mm.step");
  const std::string line = "#113=ORIENTED_EDGE('',*,*,#64,.T.);";
  const size_t at = text.find(line);
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) text.replace(at, line.size(), "#113=ORIENTED_EDGE('',*,*,#113,.T.);");
  return text;
}

// the reader's message of a file it broke on: a fault, or in a sanitizer
// build the sanitizer's exit status
bool SaysTheReaderBroke(const std::string& said) {
  const std::string lead = GetResText(981).substr(0, GetResText(981).find("%s"));
  return said == FormatOneString(GetResText(959), GetResText(979)) ||
         said.starts_with(FormatOneString(GetResText(959), lead));
}

// types the file into the file dialog named name once it is open and accepts it
void AnswerFileDialog(const char* name, const std::string& file, bool* done) {
  auto* timer = new QTimer(&GuiApp());
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [=] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!d || d->objectName() != name) return;
    timer->stop();
    timer->deleteLater();
    auto* field = d->findChild<QLineEdit*>("fileNameEdit");
    field->setFocus();
    field->clear();
    QTest::keyClicks(field, QString::fromStdString(file));
    if (QWidget* popup = QApplication::activePopupWidget()) popup->hide();
    auto* box = d->findChild<QDialogButtonBox*>("buttonBox");
    QAbstractButton* accept = box->buttons().front();
    for (QAbstractButton* b : box->buttons())
      if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) accept = b;
    QTest::mouseClick(accept, Qt::LeftButton);
    // a dialog that the click left open (its completer kept the name) takes the name as typed
    if (d->isVisible()) {
      d->selectFile(QString::fromStdString(file));
      QMetaObject::invokeMethod(d, "accept");
    }
    *done = true;
  });
  timer->start();
}

// presses OK in the selection form of a chosen file once it is open
void AcceptSelectForm(bool* done) {
  auto* timer = new QTimer(&GuiApp());
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [=] {
    auto* form = qobject_cast<TItemSelectForm*>(QApplication::activeModalWidget());
    if (!form) return;
    timer->stop();
    timer->deleteLater();
    QTest::mouseClick(form->btnOK, Qt::LeftButton);
    *done = true;
  });
  timer->start();
}

TEST(StepWindows, TheConverterSaysTheFileBrokeTheReaderAndConvertsTheNextOne) {
  TempDir dir("qwstepconverter");
  std::vector<std::string> shown;
  InstallConverterServices();
  foundation::Services().MessageBox = [&](const TMessageRequest& r, bool&) {
    shown.push_back(r.Msg);
    return mrOk;
  };
  const std::string broken = dir.File("broken.step");
  WriteFile(broken, BrokenBlock());
  bool opened = false, options = false;
  AnswerFileDialog("odCad", broken, &opened);
  AcceptSelectForm(&options);
  QPointer<TForm1> form = new TForm1;
  form->show();
  QTRY_VERIFY_WITH_TIMEOUT(!shown.empty(), 20000);
  EXPECT_TRUE(opened && options);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(SaysTheReaderBroke(shown[0])) << shown[0];
  // the job stopped: the window stays for the user to close, nothing was written
  QTest::qWait(50);
  ASSERT_FALSE(form.isNull());
  EXPECT_TRUE(form->isVisible());
  form->close();
  QTRY_VERIFY(form.isNull());
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);

  // the block itself, chosen next, converts
  shown.clear();
  const std::string target = dir.File("block");
  bool saved = false;
  opened = options = false;
  AnswerFileDialog("odCad", std::string(QW_STEP_FIXTURES) + "/block_mm.step", &opened);
  AcceptSelectForm(&options);
  AnswerFileDialog("SaveDialog", target, &saved);
  form = new TForm1;
  form->show();
  QTRY_VERIFY_WITH_TIMEOUT(form.isNull(), 20000);
  EXPECT_TRUE(opened && options && saved);
  EXPECT_EQ(shown, std::vector<std::string>{"Conversion over"});
  TQWCADObject model(nullptr);
  ASSERT_TRUE(model.ReadQWCadFile(ReadFile(target + ".qcf"), true, false));
  ASSERT_EQ(model.PartList.Count(), 1);
  cad::ResetServices();
  foundation::ResetServices();
}

// clicks the item of a tool button's drop-down menu where it is drawn
void PickFromButton(QToolButton* button, const char* item) {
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
        picked = a->isEnabled();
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

TEST(StepWindows, TheMainWindowSaysTheFileBrokeTheReaderAndKeepsTheModel) {
  TempDir dir("qwstepimport");
  WriteFile(dir.File("Broken.stp"), BrokenBlock());
  fs::copy_file(std::string(QW_STEP_FIXTURES) + "/block_mm.step", dir.File("Block.stp"));
  // the parts the user picks
  WriteFile(dir.File("Broken.sldprt"), "a part");
  WriteFile(dir.File("Block.sldprt"), "a part");
  // SolidWorks stands here as the STEP files its parts stand for
  struct TStandIn : sw::IApplication {
    sw::TStepApplication step;
    sw::IDocument* GetFirstDocument() override { return step.GetFirstDocument(); }
    void ActivateDoc(const std::string& t) override { step.ActivateDoc(t); }
    void SetVisible(bool v) override { step.SetVisible(v); }
    sw::IDocument* OpenDoc(const std::string& f, int32_t kind) override {
      return step.OpenDoc(fs::path(f).replace_extension(".stp").string(), kind);
    }
    sw::IDocument* ActiveDoc() override { return step.ActiveDoc(); }
  } standIn;
  CadServices().RunningSolidWorks = [] { return static_cast<sw::IApplication*>(nullptr); };
  CadServices().CreateSolidWorks = [&]() -> sw::IApplication* { return &standIn; };
  std::vector<TMessageRequest> said;
  std::deque<int32_t> answers;
  std::deque<std::string> files;
  foundation::Services().MessageBox = [&](const TMessageRequest& r, bool&) {
    said.push_back(r);
    if (answers.empty()) return static_cast<int32_t>(mrOk);
    const int32_t a = answers.front();
    answers.pop_front();
    return a;
  };
  foundation::Services().FileDialog = [&](const TFileDialogRequest&, std::string& chosen) {
    if (files.empty()) return false;
    chosen = files.front();
    files.pop_front();
    return true;
  };
  auto wizard = std::make_unique<TCadWizardForm>();
  wizard->resize(1100, 750);
  ASSERT_TRUE(ShowActive(*wizard));
  auto* button = wizard->findChild<QToolButton*>("tbtnCadConvert");

  // the user's model with changes not saved; the import's question to save them answered No
  TQWCADObject* model = wizard->CadObject;
  ASSERT_NE(model, nullptr);
  model->SetModified(true);
  answers = {mrNo};
  files = {dir.File("Broken.sldprt")};
  PickFromButton(button, "miSolidWorks");
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[1].DlgType, mtError);
  EXPECT_TRUE(SaysTheReaderBroke(said[1].Msg)) << said[1].Msg;
  EXPECT_EQ(wizard->CadObject, model);
  EXPECT_TRUE(model->fModified);
  EXPECT_EQ(standIn.ActiveDoc(), nullptr);

  // the block, chosen next, is imported
  said.clear();
  answers = {mrNo};
  files = {dir.File("Block.sldprt")};
  SolidWorksDensity = 1000;
  PickFromButton(button, "miSolidWorks");
  ASSERT_EQ(said.size(), 1u) << said.back().Msg;
  ASSERT_NE(wizard->CadObject, model);
  ASSERT_EQ(wizard->CadObject->PartList.Count(), 1);
  EXPECT_NEAR(wizard->CadObject->PartList[0]->mass, 1000 * 0.1 * 0.05 * 0.02, 1e-9);

  // the broken file through the STEP item: said after the selection form, the model stays
  TQWCADObject* imported = wizard->CadObject;
  said.clear();
  answers = {mrNo};
  files = {dir.File("Broken.stp")};
  bool options = false;
  AcceptSelectForm(&options);
  PickFromButton(button, "miCADNeutral");
  EXPECT_TRUE(options);
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[1].DlgType, mtError);
  EXPECT_TRUE(SaysTheReaderBroke(said[1].Msg)) << said[1].Msg;
  EXPECT_EQ(wizard->CadObject, imported);
  EXPECT_TRUE(imported->fModified);
  // the reader's hooks are the program's again
  EXPECT_EQ(CadServices().CreateSolidWorks(), &standIn);
  wizard->CadObject->SetModified(false);
  wizard.reset();
  cad::ResetServices();
  foundation::ResetServices();
}

}  // namespace QW_UNIT
}  // namespace qw::test

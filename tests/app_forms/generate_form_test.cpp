// The generate and compile commands of the main window as a person uses
// them: a model folder opened through the open dialog, F8 (generate) shows
// the generate form, its buttons generate the task source and compile it
// into the model's QWTask.so with g++; Ctrl+F9 compiles again and shows the
// log alone; a compiler error opens the text editor at the error's line; a
// missing compiler asks for the options and changes nothing; the work
// folder is gone after every run, an error's included.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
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
#include "model/input_options.h"
#include "modeltext/error_code_messages.h"
#include "foundation/app_globals.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_subsystem.h"
#include "simulation/task_calls.h"
#include "simulation/task_interface.h"
#include "tests/common/test_util.h"
#include "tests/app_forms/generate_window_fixture.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace generate_form {
namespace QW_UNIT {

namespace fs = std::filesystem;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::string kPendulum = SymbolicPendulumText();

class GenerateForm : public TGenerateWindowTest {
 protected:
  TempDir dir{"qwgenform"};
  std::string models, task;

  void SetUp() override {
    // a folder name the shell script must quote
    models = dir.path + "/my 'models'";
    task = models + "/Swing";
    fs::create_directories(task);
    std::ofstream(task + "/input.dat", std::ios::binary) << kPendulum;
    ShowWindow();
    Open("Swing");
  }
  TCompilForm* Form() const { return Main()->CompilForm; }
  void Open(const std::string& node) {
    OpenThroughTheDialog(models, node);
    ASSERT_NE(wizard->CadObject, nullptr);
    ASSERT_EQ(wizard->CadObject->GetName(), node);
  }
  // F8, then in the form: the language item, compile or not, Generate; the memo's text after the run
  std::string GenerateThroughTheForm(int language, bool compile) {
    std::string memo;
    OnNextModal([&, language, compile](QWidget* w) {
      auto* form = qobject_cast<TCompilForm*>(w);
      ASSERT_NE(form, nullptr);
      ASSERT_TRUE(form->rgLangFormItems[static_cast<size_t>(language)]->isVisible());
      form->rgLangFormItems[static_cast<size_t>(language)]->click();
      ASSERT_EQ(form->LangFormItemIndex(), language);
      if (form->chkCompiling->isChecked() != compile) form->chkCompiling->click();
      ASSERT_TRUE(form->btnGenerate->isVisible());
      form->btnGenerate->click();
      // the log page is shown and the buttons are back
      EXPECT_EQ(form->PageControl->currentWidget(), form->tsProtocol);
      EXPECT_TRUE(form->btnQuit->isEnabled());
      memo = form->ProtocolMemo->toPlainText().toStdString();
      form->btnQuit->click();
    });
    QAction* f8 = MenuItem("miSynthesis");
    EXPECT_TRUE(f8 && f8->isEnabled());
    if (f8) f8->trigger();
    QApplication::processEvents();
    return memo;
  }
  void ExpectNoWorkFolder() const {
    EXPECT_FALSE(fs::exists(models + "/QwTmp"));
    EXPECT_FALSE(fs::exists(task + "/QwTmp"));
  }
};

TEST_F(GenerateForm, GeneratesAndCompilesTheTaskLibraryThenCompilesAgain) {
  ASSERT_EQ(MenuItem("miSynthesis")->shortcut(), QKeySequence("F8"));
  ASSERT_EQ(MenuItem("miCompile")->shortcut(), QKeySequence("Ctrl+F9"));
  const std::string memo = GenerateThroughTheForm(1, true);
  EXPECT_NE(memo.find("  Equations : ok"), std::string::npos) << memo;
  EXPECT_NE(memo.find(GetResText(575)), std::string::npos) << memo;
  EXPECT_TRUE(boxes.Said(GetResText(575)));
  // the source in the task folder, the library beside it, the work folder gone
  EXPECT_TRUE(fs::exists(task + "/C/QwTask.cpp"));
  ASSERT_TRUE(fs::exists(task + "/QWTask.so")) << ReadText(task + "/wCompile.er");
  ExpectNoWorkFolder();
  // the script names every path in single quotes
  const std::string script = ReadText(task + "/CompWDll.sh");
  EXPECT_NE(script.find("cd '" + models.substr(0, models.find('\'')) + "'\\''models'\\''/Swing'"), std::string::npos)
      << script;
  // the model keeps what was made: C, equations up to date, written into its folder
  TQWCADObject* m = wizard->CadObject;
  EXPECT_EQ(m->EquationLanguage, 1);
  EXPECT_TRUE(m->fEquationsOK);
  EXPECT_EQ(m->fEquationGenerationMethod, 0);
  EXPECT_NE(ReadText(task + "/input.dat").find("eqn_ok=true"), std::string::npos);
  // closing cleared the log and the rewrite choice
  ASSERT_NE(Form(), nullptr);
  EXPECT_TRUE(Form()->ProtocolMemo->toPlainText().isEmpty());
  EXPECT_FALSE(Form()->chkRewriteControlFile->isChecked());

  // Ctrl+F9: the log page alone, a fresh library
  fs::remove(task + "/QWTask.so");
  boxes.shown.clear();
  MenuItem("miCompile")->trigger();
  QApplication::processEvents();
  ASSERT_TRUE(Form()->isVisible());
  EXPECT_FALSE(Form()->PageControl->isTabVisible(Form()->PageControl->indexOf(Form()->tsParameters)));
  EXPECT_FALSE(Form()->btnGenerate->isVisible());
  EXPECT_FALSE(Form()->btnGenerateAll->isVisible());
  EXPECT_EQ(Form()->PageControl->currentWidget(), Form()->tsProtocol);
  EXPECT_NE(Form()->ProtocolMemo->toPlainText().toStdString().find("Compiling : "), std::string::npos);
  EXPECT_TRUE(fs::exists(task + "/QWTask.so"));
  EXPECT_TRUE(boxes.Said(GetResText(575)));
  QTest::mouseClick(Form()->btnQuit, Qt::LeftButton);
}

TEST_F(GenerateForm, GenerationWithoutCompilingSaysSoAndWritesNoScript) {
  const std::string memo = GenerateThroughTheForm(1, false);
  EXPECT_NE(memo.find("  Equations : ok"), std::string::npos) << memo;
  EXPECT_TRUE(fs::exists(task + "/C/QwTask.cpp"));
  EXPECT_FALSE(fs::exists(task + "/CompWDll.sh"));
  EXPECT_FALSE(fs::exists(task + "/QWTask.so"));
  EXPECT_TRUE(boxes.Said(FormatOneString(GetResText(657), "Swing")));
  ExpectNoWorkFolder();
}

TEST_F(GenerateForm, ACompilerErrorOpensTheEditorAtItsLine) {
  GenerateThroughTheForm(1, true);
  ASSERT_TRUE(fs::exists(task + "/QWTask.so"));
  // a line the compiler refuses, appended to the main source
  const std::string source = task + "/C/QwTask.cpp";
  const int lines = [&] {
    std::ifstream in(source);
    int n = 0;
    for (std::string l; std::getline(in, l);) ++n;
    return n;
  }();
  std::ofstream(source, std::ios::app) << "this is no C++;\n";
  boxes.shown.clear();
  MenuItem("miCompile")->trigger();
  QApplication::processEvents();
  EXPECT_FALSE(fs::exists(task + "/QWTask.so"));
  EXPECT_TRUE(boxes.Said("QwTask.cpp:" + std::to_string(lines + 1)));
  EXPECT_TRUE(boxes.Said(GetResText(576)));
  // the editor shows the file with the caret on the error's line
  TEdit_Main* editor = Main()->Editor;
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->isVisible());
  const int32_t page = editor->FilePresented(fs::path(source).lexically_normal().string());
  ASSERT_GE(page, 0);
  EXPECT_EQ(editor->Page(page)->Edit->textCursor().blockNumber(), lines);
  ExpectNoWorkFolder();
  QTest::mouseClick(Form()->btnQuit, Qt::LeftButton);
}

TEST_F(GenerateForm, AMissingCompilerAsksForTheOptionsAndChangesNothing) {
  GenerateThroughTheForm(1, true);
  const std::string library = task + "/QWTask.so";
  ASSERT_TRUE(fs::exists(library));
  const std::string before = ReadText(library), inputBefore = ReadText(task + "/input.dat");
  const auto scriptTime = fs::last_write_time(task + "/CompWDll.sh");
  InputOptions->VisualCLPath = dir.path + "/no compiler/g++";
  // Ctrl+F9: the question names the compiler; No: nothing is compiled or deleted
  boxes.shown.clear();
  boxes.answers = {mrNo};
  MenuItem("miCompile")->trigger();
  QApplication::processEvents();
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0], FormatOneString(GetResText(634), "C++"));
  EXPECT_TRUE(ReadText(library) == before);
  EXPECT_EQ(ReadText(task + "/input.dat"), inputBefore);
  EXPECT_EQ(fs::last_write_time(task + "/CompWDll.sh"), scriptTime);
  // generate and compile: the equations are written, the same question, then "not compiled"
  boxes.shown.clear();
  boxes.answers = {mrNo};
  const std::string memo = GenerateThroughTheForm(1, true);
  EXPECT_NE(memo.find("  Equations : ok"), std::string::npos) << memo;
  EXPECT_TRUE(boxes.Said(FormatOneString(GetResText(634), "C++")));
  EXPECT_TRUE(boxes.Said(FormatOneString(GetResText(657), "Swing")));
  EXPECT_EQ(fs::last_write_time(task + "/CompWDll.sh"), scriptTime);
  ExpectNoWorkFolder();
}

TEST_F(GenerateForm, ShowsTheModelsMethodAndOffersTheRewriteOnlyWithAUserFile) {
  TQWCADObject* m = wizard->CadObject;
  const int32_t suggested = m->SuggestGenerationMethod();
  const bool articulated = m->CanArticulated();
  auto look = [&](bool rewriteShown, bool compiling) {
    OnNextModal([&, rewriteShown, compiling](QWidget* w) {
      auto* form = qobject_cast<TCompilForm*>(w);
      ASSERT_NE(form, nullptr);
      // the parameters page with the model's direct method and C++ checked
      EXPECT_EQ(form->PageControl->currentWidget(), form->tsParameters);
      EXPECT_TRUE(form->btnGenerate->isVisible());
      EXPECT_EQ(form->SyntFormItemCount(), articulated ? 4 : 3);
      EXPECT_EQ(form->SyntFormItemIndex(), 1);
      EXPECT_EQ(form->LangFormItemIndex(), 1);
      EXPECT_EQ(form->lbRecommendedMethod->text().toStdString(),
                GetResText(suggested == 0 ? 601 : suggested == 1 ? 571 : 570));
      EXPECT_TRUE(form->rgSyntForm->isEnabled());
      EXPECT_EQ(form->chkRewriteControlFile->isVisible(), rewriteShown);
      EXPECT_EQ(form->chkCompiling->isChecked(), compiling);
      form->btnQuit->click();
    });
    MenuItem("miSynthesis")->trigger();
    QApplication::processEvents();
  };
  look(false, true);
  // a generation writes the user file: the next show offers to rewrite it;
  // the form keeps the choices it was closed with
  GenerateThroughTheForm(1, false);
  look(true, false);
}

TEST_F(GenerateForm, AFailedGenerationRemovesTheWorkFolderAndCompilesNothing) {
  // a file where the language folder must be made
  std::ofstream(task + "/C") << "in the way";
  const std::string memo = GenerateThroughTheForm(1, true);
  EXPECT_EQ(memo.find("  Equations : ok"), std::string::npos) << memo;
  EXPECT_TRUE(boxes.Said(FormatOneString(GetResText(658), "Swing")));
  EXPECT_FALSE(fs::exists(task + "/CompWDll.sh"));
  EXPECT_FALSE(fs::exists(task + "/QWTask.so"));
  EXPECT_FALSE(wizard->CadObject->fEquationsOK);
  ExpectNoWorkFolder();
}

// A user whose locale writes "2,5" generates and compiles a model whose
// identifiers are expressions with numbers and the constant e: the library
// compiles in Pascal and in C++, and a run of the folder takes the
// identifiers the library computes, as the texts say (e is the task
// source's constant 2.7182818285; a number written "1,25" would make
// 1.25*e the comma operator's e).
TEST_F(GenerateForm, TheLibraryOfACommaLocaleUserHoldsTheNumbersAsWritten) {
  InLocaleProcess(kCommaLocale, [this] {
    std::string text = kPendulum;
    text.insert(text.find("with egravity"), "with const; cnst=(ke# e); cnst=(kc# 1.25*e); cnst=(kh# 0.5/8); \r\n");
    // a folder a language: each run loads a library of its own
    for (const char* name : {"Decimals0", "Decimals1"}) {
      fs::create_directories(models + "/" + name);
      std::ofstream(models + "/" + name + "/input.dat", std::ios::binary) << text;
    }
    for (int language : {0, 1}) {
      SCOPED_TRACE(language == 0 ? "Pascal" : "C++");
      const std::string name = "Decimals" + std::to_string(language), folder = models + "/" + name;
      Open(name);
      boxes.shown.clear();
      const std::string memo = GenerateThroughTheForm(language, true);
      EXPECT_NE(memo.find("  Equations : ok"), std::string::npos) << memo;
      ASSERT_TRUE(fs::exists(folder + "/QWTask.so")) << ReadText(folder + "/wCompile.er") << boxes.All();
      // the folder opened for a run as the program opens its current object:
      // the run binds the library, whose parameter pass gives the
      // identifiers ke, kc, kh first in the subsystem's values
      ObjectsFolder = models;
      CurrentObjectName = name;
      ASSERT_TRUE(MainObject().OpenObject(OwnRunData(), nullptr, "", false)) << boxes.All();
      const TRunData& run = OwnRunData();
      TSimSubsystem* sub = run.State.SubsystemAsSim(1);
      ASSERT_TRUE(sub);
      EXPECT_TRUE(sub->DLLPresented && sub->ssAllProc.DoParam) << "the run took no library";
      AllSubsCallDoParam(OwnRunData());
      ASSERT_TRUE(run.State.DllConnection.PArr && run.State.DllConnection.NSubsys >= 1);
      const double* values = static_cast<const double*>(run.State.DllConnection.PArr[0]);
      ASSERT_TRUE(values);
      EXPECT_EQ(values[0], 2.7182818285);
      EXPECT_DOUBLE_EQ(values[1], 1.25 * 2.7182818285);
      EXPECT_EQ(values[2], 0.0625);
      MainObject().FreeObject(OwnRunData());
    }
  });
}

}  // namespace QW_UNIT
}  // namespace generate_form
}  // namespace qw::test

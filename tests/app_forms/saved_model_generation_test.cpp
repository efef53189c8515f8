// A model of one's own through the main window: File, New, a body, saved
// into its folder as a numeric model (Generate and Compile greyed), opened
// again, the symbolic kind chosen in the options (F10), then F8 generates and
// compiles its task library with g++; the kind stays with the model's folder.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/forms/cad_wizard_form.h"
#include "app/forms/main_form.h"
#include "app/forms/shell_dialogs.h"
#include "cad/cad_object.h"
#include "foundation/forms/qw_edit.h"
#include "foundation/messages.h"
#include "generator/forms/generate_form.h"
#include "input/forms/body_editor.h"
#include "input/forms/input_options_form.h"
#include "model/input_options.h"
#include "tests/app_forms/generate_window_fixture.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace saved_model_generation {
namespace QW_UNIT {

namespace fs = std::filesystem;

std::string ReadWhole(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SavedModelGeneration : public TGenerateWindowTest {
 protected:
  TempDir dir{"qwsavedgen"};
  bool keptSymbolic = false;

  void SetUp() override {
    ShowWindow();
    keptSymbolic = InputOptions->DefaultSymbolicEquations;
    InputOptions->DefaultSymbolicEquations = false;
  }
  void TearDown() override {
    TGenerateWindowTest::TearDown();
    InputOptions->DefaultSymbolicEquations = keptSymbolic;
    InputOptions->SaveToRegistry();
  }
  TQWCADObject* Model() const { return wizard->CadObject; }
  template <class T>
  T* Find(const char* name) const {
    return wizard->findChild<T*>(name);
  }
  // the keys go where the person's focus is, in the active main window
  QWidget* KeyTarget() const {
    if (QApplication::activeWindow() != wizard.get()) {
      QApplication::setActiveWindow(wizard.get());
      EXPECT_TRUE(QTest::qWaitForWindowActive(wizard.get()));
    }
    return QApplication::focusWidget() ? QApplication::focusWidget() : wizard.get();
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(KeyTarget(), key, mods);
    QApplication::processEvents();
  }
  void ClickNode(QTreeWidgetItem* node) const {
    ASSERT_NE(node, nullptr);
    auto* tree = Find<QTreeWidget>("ObjectView");
    tree->scrollToItem(node);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
    QApplication::processEvents();
  }
  static void TypeInto(QLineEdit* edit, const std::string& text) {
    ASSERT_NE(edit, nullptr);
    for (int i = 0; i < 3 && !edit->hasFocus(); ++i) {
      if (QApplication::activeWindow() != edit->window()) {
        edit->window()->activateWindow();
        (void)QTest::qWaitForWindowActive(edit->window(), 500);
      }
      QTest::mouseClick(edit, Qt::LeftButton);
      for (int k = 0; k < 30 && !edit->hasFocus(); ++k) QTest::qWait(10);
    }
    ASSERT_EQ(QApplication::focusWidget(), edit) << edit->objectName().toStdString();
    edit->selectAll();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    QTest::keyClicks(QApplication::focusWidget(), QString::fromStdString(text));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
  }
  // what the window offers for generation: F8, Ctrl+F9 and the Generate button
  void ExpectGenerationOffered(bool offered, const char* when) const {
    EXPECT_EQ(MenuItem("miSynthesis")->isEnabled(), offered) << when;
    EXPECT_EQ(MenuItem("miCompile")->isEnabled(), offered) << when;
    EXPECT_EQ(Find<QToolButton>("tbtnEquations")->isEnabled(), offered) << when;
    EXPECT_EQ(Find<QToolButton>("tbtnCompile")->isEnabled(), offered) << when;
  }
  // F10, the default generation chosen, Accept
  void ChooseInOptions(bool symbolic) {
    OnNextModal([symbolic](QWidget* d) {
      auto* form = qobject_cast<TInpOptionsForm*>(d);
      ASSERT_NE(form, nullptr);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
      QRadioButton* b = symbolic ? form->rbSymbolic : form->rbNumeric;
      QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
      EXPECT_TRUE(b->isChecked());
      QTest::mouseClick(form->btnAccept, Qt::LeftButton);
    });
    Key(Qt::Key_F10);
  }
};

TEST_F(SavedModelGeneration, ANewModelSavedAndOpenedAgainGeneratesAndCompilesOnceChosenSymbolic) {
  // File, New: a numeric model, nothing to generate
  Key(Qt::Key_N, Qt::ControlModifier);
  ASSERT_TRUE(Model()->NewCreated);
  EXPECT_FALSE(Model()->fEquationSymbolic);
  ExpectGenerationOffered(false, "a new numeric model");

  // a body with its mass and inertia typed in
  ClickNode(Find<QTreeWidget>("ObjectView")->topLevelItem(0)->child(3));
  auto* bodies = dynamic_cast<TBodyForm*>(wizard->ActiveForm());
  ASSERT_NE(bodies, nullptr);
  QTest::mouseClick(bodies->btnAddBodyAndJoint, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_EQ(Model()->BodyList.Count(), 2);
  TypeInto(Find<TQwEdit>("edMass"), "1");
  for (const char* inertia : {"edIx", "edIy", "edIz"}) TypeInto(Find<TQwEdit>(inertia), "0.02");

  // Save As into its folder: the numeric kind is written
  const fs::path folder = fs::path(dir.path) / "Swing";
  fs::create_directories(folder);
  OnNextModal([&](QWidget* d) {
    auto* dialog = qobject_cast<TSaveAsForm*>(d);
    ASSERT_NE(dialog, nullptr);
    TypeInto(dialog->DirectoryEdit1, folder.string());
    if (dialog->isVisible()) QTest::mouseClick(dialog->Button1, Qt::LeftButton);
  });
  QTest::mouseClick(Find<QToolButton>("tbtnSaveAs"), Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_TRUE(fs::exists(folder / "input.dat")) << boxes.All();
  EXPECT_NE(ReadWhole(folder / "input.dat").find("symbolic = false"), std::string::npos);
  EXPECT_FALSE(Model()->fModified);

  // opened again: still numeric, still nothing to generate
  Key(Qt::Key_N, Qt::ControlModifier);
  OpenThroughTheDialog(dir.path, "Swing");
  ASSERT_EQ(Model()->GetName(), "Swing") << boxes.All();
  ASSERT_FALSE(Model()->NewCreated);
  EXPECT_FALSE(Model()->fEquationSymbolic);
  ExpectGenerationOffered(false, "the saved numeric model opened");

  // F10, symbolic: the open model takes it, Generate and Compile are offered
  ChooseInOptions(true);
  EXPECT_TRUE(InputOptions->DefaultSymbolicEquations);
  EXPECT_TRUE(Model()->fEquationSymbolic);
  EXPECT_TRUE(Model()->fModified);
  ExpectGenerationOffered(true, "chosen symbolic");

  // F8: the model is saved, the form generates and compiles with g++
  std::string memo;
  OnNextModal([&](QWidget* w) {
    auto* form = qobject_cast<TCompilForm*>(w);
    ASSERT_NE(form, nullptr);
    form->rgLangFormItems[1]->click();
    if (!form->chkCompiling->isChecked()) form->chkCompiling->click();
    form->btnGenerate->click();
    memo = form->ProtocolMemo->toPlainText().toStdString();
    form->btnQuit->click();
  });
  Key(Qt::Key_F8);
  EXPECT_NE(memo.find("  Equations : ok"), std::string::npos) << memo << boxes.All();
  EXPECT_NE(memo.find(GetResText(575)), std::string::npos) << memo;
  EXPECT_TRUE(fs::exists(folder / "C" / "QwTask.cpp"));
  EXPECT_TRUE(fs::exists(folder / "QWTask.so")) << ReadWhole(folder / "wCompile.er");
  // the folder keeps the kind: symbolic by the method the form chose, equations made
  const std::string text = ReadWhole(folder / "input.dat");
  EXPECT_EQ(text.find("symbolic = false"), std::string::npos) << text.substr(0, 300);
  EXPECT_NE(text.find(" generation = "), std::string::npos) << text.substr(0, 300);
  EXPECT_NE(text.find("eqn_ok=true;"), std::string::npos) << text.substr(0, 300);
  EXPECT_EQ(ReadWhole(folder / "input.qwd").find("symbolic = false"), std::string::npos);

  // numeric again for new models: the open model follows, a new one is numeric
  ChooseInOptions(false);
  EXPECT_FALSE(Model()->fEquationSymbolic);
  ExpectGenerationOffered(false, "chosen numeric");
  boxes.answers = {mrNo};  // the change is not saved
  Key(Qt::Key_N, Qt::ControlModifier);
  ASSERT_TRUE(Model()->NewCreated);
  ExpectGenerationOffered(false, "a new model of the numeric default");
  // the folder opened once more: symbolic, as saved, whatever the default
  OpenThroughTheDialog(dir.path, "Swing");
  ASSERT_EQ(Model()->GetName(), "Swing") << boxes.All();
  EXPECT_TRUE(Model()->fEquationSymbolic);
  ExpectGenerationOffered(true, "the symbolic model opened again");
}

}  // namespace QW_UNIT
}  // namespace saved_model_generation
}  // namespace qw::test

// The variables wizard opened with Alt+V on the four-bar taken to simulation:
// the identifier and comment it adds follow the body and component the user
// chose, a typed identifier stays, and the window carries its caption in its
// title bar and in the window list.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/cad_wizard_form.h"
#include "app/forms/main_form.h"
#include "cad/cad_object.h"
#include "foundation/forms/qw_edit.h"
#include "foundation/forms/qw_list_view.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "input/forms/elem_list_form.h"
#include "input/forms/open_form.h"
#include "input/forms/window_list.h"
#include "results/graphs/custom_variable.h"
#include "results/wizard/variables_wizard.h"
#include "tests/app_forms/open_dialog_pick.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace {

namespace fs = std::filesystem;

class WizardTexts : public ::testing::Test {
 protected:
  TempDir dir{"qwwiztexts"};
  std::vector<std::string> shown;
  std::unique_ptr<TCadWizardForm> wizard;
  QPointer<TVChoiceFrm> choice;

  void SetUp() override {
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      shown.push_back(r.Msg);
      return static_cast<int32_t>(mrOk);
    };
    wizard = std::make_unique<TCadWizardForm>();
    wizard->resize(1100, 750);
    ASSERT_TRUE(ShowActive(*wizard));
    const std::string models = dir.path + "/Models";
    fs::copy(std::string(QW_TEST_FIXTURES) + "/Models", models, fs::copy_options::recursive);
    wizard->Main()->PathName = models;
    qw::test::PickInNextOpenDialog("FourBar");
    Click("tbtnOpenMBS");
    ASSERT_NE(wizard->CadObject, nullptr);
    Click("tbtnSimulation");
    ASSERT_EQ(wizard->fObjectMode, omSimulation);
    // Alt+V to the main window's control with the focus
    ASSERT_TRUE(ShowActive(*wizard));
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : wizard.get(), Qt::Key_V, Qt::AltModifier);
    QApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* c = qobject_cast<TVChoiceFrm*>(w); c && c->isVisible()) choice = c;
    ASSERT_FALSE(choice.isNull());
    ASSERT_TRUE(ShowActive(*choice));
    ASSERT_EQ(choice->pcData->currentWidget(), choice->tsRelLinVar);
  }
  void TearDown() override {
    delete choice.data();
    if (wizard && wizard->fObjectMode == omSimulation) wizard->SetObjectMode(omInput);
    if (wizard && wizard->CadObject) wizard->CadObject->SetModified(false);
    wizard.reset();
    foundation::Services().MessageBox = nullptr;
  }
  void Click(const char* button) {
    auto* b = wizard->findChild<QToolButton*>(button);
    ASSERT_NE(b, nullptr) << button;
    ASSERT_TRUE(b->isEnabled()) << button;
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
  }
  // a click on the element panel's node of that text
  void Element(const char* text) {
    QTreeWidget* tree = choice->MainElemListForm->TreeView1;
    auto hits = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_FALSE(hits.isEmpty()) << text;
    tree->scrollToItem(hits[0]);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(hits[0]).center());
    QApplication::processEvents();
  }
  void Option(const char* group, int item) {
    auto* b = choice->findChild<QRadioButton*>(QString(group) + "_" + QString::number(item));
    ASSERT_NE(b, nullptr) << group;
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
    ASSERT_TRUE(b->isChecked()) << group << " " << item;
  }
  std::string Ident() const { return choice->VIdentEdit->text().toStdString(); }
  std::string Comment() const { return choice->CommentEdit->text().toStdString(); }
  // the standard comment's end for a point of a body: the base body, then the component
  static std::string Of(const std::string& body, int component) {
    return " of " + body + " relative to Base0, " + GetResText(449 + component);
  }
  static bool EndsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
  }
};

// pick a body and a component, press Add: the variable of that body and
// component, under the identifier and comment the edits show
TEST_F(WizardTexts, AddTakesTheChosenBodyAndComponent) {
  Element("Rocker");
  Option("RLinVarRG2", 2);
  EXPECT_EQ(Ident(), "r:z(Rocker)");
  EXPECT_TRUE(EndsWith(Comment(), Of("Rocker", 2))) << Comment();
  QTest::mouseClick(choice->AddBtn, Qt::LeftButton);
  ASSERT_EQ(choice->Container->topLevelItemCount(), 1);
  EXPECT_EQ(choice->Container->topLevelItem(0)->text(0).toStdString(), "r:z(Rocker)");
  std::vector<TCustomVariable*> vars = choice->Variables();
  ASSERT_EQ(vars.size(), 1u);
  EXPECT_EQ(vars[0]->GetName(), "r:z(Rocker)");
  EXPECT_TRUE(EndsWith(vars[0]->GetComment(), Of("Rocker", 2))) << vars[0]->GetComment();
  EXPECT_NE(vars[0]->GetComment().find("Position of point"), std::string::npos) << vars[0]->GetComment();

  // then the velocity of the coupler along x
  Element("Coupler");
  Option("RLinVarRG1", 1);
  Option("RLinVarRG2", 0);
  QTest::mouseClick(choice->AddBtn, Qt::LeftButton);
  vars = choice->Variables();
  ASSERT_EQ(vars.size(), 2u);
  EXPECT_EQ(vars[1]->GetName(), "v:x(Coupler)");
  EXPECT_TRUE(EndsWith(vars[1]->GetComment(), Of("Coupler", 0))) << vars[1]->GetComment();
  EXPECT_NE(vars[1]->GetComment().find("Velocity of point"), std::string::npos) << vars[1]->GetComment();
  EXPECT_TRUE(shown.empty());
}

// an identifier the user typed stays while the choices change; the comment
// the user left alone follows them; the edit's button brings the standard
// identifier back, which follows again
TEST_F(WizardTexts, ATypedIdentifierStaysAndTheStandardOneFollows) {
  choice->VIdentEdit->setFocus();
  QTest::keyClick(choice->VIdentEdit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(choice->VIdentEdit, "tipZ");
  Element("Crank");
  Option("RLinVarRG2", 2);
  EXPECT_EQ(Ident(), "tipZ");
  EXPECT_TRUE(EndsWith(Comment(), Of("Crank", 2))) << Comment();
  QTest::mouseClick(choice->AddBtn, Qt::LeftButton);
  std::vector<TCustomVariable*> vars = choice->Variables();
  ASSERT_EQ(vars.size(), 1u);
  EXPECT_EQ(vars[0]->GetName(), "tipZ");
  EXPECT_TRUE(EndsWith(vars[0]->GetComment(), Of("Crank", 2))) << vars[0]->GetComment();

  // the edit's button: the standard identifier, which follows the body again
  QTest::mouseClick(choice->VIdentEdit->Button(), Qt::LeftButton);
  EXPECT_EQ(Ident(), "r:z(Crank)");
  Element("Rocker");
  EXPECT_EQ(Ident(), "r:z(Rocker)");
  QTest::mouseClick(choice->AddBtn, Qt::LeftButton);
  vars = choice->Variables();
  ASSERT_EQ(vars.size(), 2u);
  EXPECT_EQ(vars[1]->GetName(), "r:z(Rocker)");
}

// the wizard's title is its caption, and the window list names it so
TEST_F(WizardTexts, TheWizardHasItsTitleInTheWindowList) {
  const QString caption = QString::fromStdString(GetResText(kMsgWizardCaption));
  ASSERT_FALSE(caption.isEmpty());
  EXPECT_EQ(choice->windowTitle(), caption);
  ASSERT_TRUE(ShowActive(*wizard));
  QWidget* focus = QApplication::focusWidget();
  QTest::keyClick(focus ? focus : wizard.get(), Qt::Key_0, Qt::AltModifier);
  QApplication::processEvents();
  TWindowListForm* list = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* l = qobject_cast<TWindowListForm*>(w); l && l->isVisible()) list = l;
  ASSERT_NE(list, nullptr);
  QPointer<TWindowListForm> guard = list;
  bool named = false;
  for (int i = 0; i < list->ListView->count(); ++i) {
    EXPECT_FALSE(list->ListView->item(i)->text().trimmed().isEmpty()) << i;
    if (list->ListView->item(i)->text() == caption) named = true;
  }
  EXPECT_TRUE(named);
  list->close();
  delete guard.data();
}

}  // namespace
}  // namespace qw::test

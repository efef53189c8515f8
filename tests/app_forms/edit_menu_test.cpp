// The Edit menu of the main window as a person uses it: with a model open
// it can be opened from the menu bar, its Undo and Redo take back and redo
// a renamed body as the tool buttons do, and in simulation mode, where the
// model is not edited, both are greyed until input mode comes back.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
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
#include "foundation/services.h"
#include "input/forms/data_list_form.h"
#include "input/forms/open_form.h"
#include "model/bodies/body.h"
#include "tests/app_forms/open_dialog_pick.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace QW_UNIT {

namespace fs = std::filesystem;

class EditMenu : public ::testing::Test {
 protected:
  TempDir dir{"qweditmenu"};
  std::unique_ptr<TCadWizardForm> wizard;
  std::vector<std::string> shown;

  void SetUp() override {
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      shown.push_back(r.Msg);
      return static_cast<int32_t>(mrNo);
    };
    wizard = std::make_unique<TCadWizardForm>();
    wizard->resize(1100, 750);
    ASSERT_TRUE(ShowActive(*wizard));
  }
  void TearDown() override {
    if (wizard && wizard->fObjectMode == omSimulation) wizard->SetObjectMode(omInput);
    if (wizard && wizard->CadObject) wizard->CadObject->SetModified(false);
    wizard.reset();
    foundation::Services().MessageBox = nullptr;
  }
  QToolButton* Button(const char* name) const { return wizard->findChild<QToolButton*>(name); }
  QMenu* Edit() const { return wizard->findChild<QMenu*>("miEdit"); }
  QAction* Item(const char* name) const { return wizard->findChild<QAction*>(name); }
  QTreeWidget* Tree() const { return wizard->findChild<QTreeWidget*>("ObjectView"); }
  void Click(QToolButton* b) {
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
  }
  void Open(const std::string& node) {
    const std::string models = dir.path + "/Models";
    fs::copy(std::string(QW_TEST_FIXTURES) + "/Models", models, fs::copy_options::recursive);
    wizard->Main()->PathName = models;
    qw::test::PickInNextOpenDialog(node);
    Click(Button("tbtnOpenMBS"));
    ASSERT_NE(wizard->CadObject, nullptr);
    ASSERT_EQ(wizard->CadObject->GetName(), node);
  }
  // the body renamed in its list editor, as a person types it
  void RenameBody(const std::string& from, const std::string& to) {
    QTreeWidgetItem* bodies = Tree()->topLevelItem(0)->child(3);
    QTreeWidgetItem* node = nullptr;
    for (int i = 0; i < bodies->childCount(); ++i)
      if (bodies->child(i)->text(0).toStdString() == from) node = bodies->child(i);
    ASSERT_NE(node, nullptr) << from;
    Tree()->scrollToItem(node);
    QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, Tree()->visualItemRect(node).center());
    QApplication::processEvents();
    TDataListForm* form = wizard->ActiveListForm();
    ASSERT_NE(form, nullptr);
    QTest::mouseClick(form->edName, Qt::LeftButton);
    form->edName->selectAll();
    QTest::keyClick(form->edName, Qt::Key_Delete);
    QTest::keyClicks(form->edName, QString::fromStdString(to));
    QTest::keyClick(form->edName, Qt::Key_Return);
    QApplication::processEvents();
  }
  // the Edit menu opened from the menu bar: the enabled state of each item
  // named, and the named item clicked (none: the menu closed again)
  std::vector<bool> OpenEdit(const std::vector<const char*>& items, const char* click = nullptr) {
    std::vector<bool> enabled;
    auto* bar = wizard->findChild<QMenuBar*>();
    QMenu* edit = Edit();
    if (!bar || !edit) {
      ADD_FAILURE() << "no Edit menu";
      return enabled;
    }
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(edit->menuAction()).center());
    if (!QTest::qWaitFor([&] { return edit->isVisible(); }, 3000)) {
      ADD_FAILURE() << "the Edit menu did not open";
      return enabled;
    }
    for (const char* name : items) enabled.push_back(Item(name)->isEnabled());
    if (click) {
      const QPoint at = edit->actionGeometry(Item(click)).center();
      QTest::mouseMove(edit, at);
      QTest::mouseClick(edit, Qt::LeftButton, {}, at);
    } else {
      QTest::keyClick(edit, Qt::Key_Escape);
    }
    QApplication::processEvents();
    if (edit->isVisible()) edit->close();
    return enabled;
  }
  std::string BodyName(int i) const { return wizard->CadObject->BodyList[i]->GetName(); }
};

TEST_F(EditMenu, UndoAndRedoFromTheMenuAndNoneInSimulationMode) {
  // the start's new model: the menu opens, nothing to undo yet
  ASSERT_NE(wizard->CadObject, nullptr);
  EXPECT_TRUE(Edit()->isEnabled());
  EXPECT_EQ(OpenEdit({"miUnDo", "miReDo"}), (std::vector<bool>{false, false}));

  Open("FourBar");
  int crank = -1;
  for (int i = 0; i < wizard->CadObject->BodyList.Count(); ++i)
    if (BodyName(i) == "Crank") crank = i;
  ASSERT_GE(crank, 0);
  RenameBody("Crank", "Wheel");
  ASSERT_EQ(BodyName(crank), "Wheel");
  // Undo from the menu takes the name back; Redo from the menu gives it again
  EXPECT_EQ(OpenEdit({"miUnDo", "miReDo"}, "miUnDo"), (std::vector<bool>{true, false}));
  EXPECT_EQ(BodyName(crank), "Crank");
  EXPECT_EQ(OpenEdit({"miUnDo", "miReDo"}, "miReDo"), (std::vector<bool>{false, true}));
  EXPECT_EQ(BodyName(crank), "Wheel");

  // simulation mode edits nothing: both greyed, as the tool buttons
  Click(Button("tbtnSimulation"));
  ASSERT_EQ(wizard->fObjectMode, omSimulation);
  EXPECT_EQ(OpenEdit({"miUnDo", "miReDo"}), (std::vector<bool>{false, false}));
  EXPECT_FALSE(Button("tbtnUnDo")->isEnabled());
  // back in input mode the rename can be taken back again
  Click(Button("tbtnToInputMode"));
  ASSERT_EQ(wizard->fObjectMode, omInput);
  EXPECT_EQ(OpenEdit({"miUnDo"}, "miUnDo"), (std::vector<bool>{true}));
  EXPECT_EQ(BodyName(crank), "Crank");
  EXPECT_TRUE(shown.empty()) << shown.front();
}

}  // namespace QW_UNIT
}  // namespace qw::test

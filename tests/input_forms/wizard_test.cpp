// The model wizard with the four-bar fixture: the element tree, tabs opened
// from the tree, the list editor's rename, add, copy and delete with their
// undo steps, and the checks of expression edits.
#include <QTabBar>
#include <QToolButton>

#include "foundation/forms/qw_edit.h"
#include "modeltext/error_code_messages.h"
#include "input/forms/wizard_panels.h"
#include "model/bodies/body.h"
#include "model/joints/joint.h"
#include "tests/input_forms/wizard_fixture.h"

namespace qw::test {
namespace {

::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new InputFormsEnvironment);

class WizardTest : public ::testing::Test {
 protected:
  GuiLogCapture log;
};

TEST_F(WizardTest, TreeHasOneCategoryPerTabWithTheModelsElementsInOrder) {
  OpenWizard w("FourBar");
  QTreeWidget* tree = w.Tree();
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  QTreeWidgetItem* root = tree->topLevelItem(0);
  EXPECT_EQ(root->text(0).toStdString(), GetResText(260));
  // the fourteen tab kinds, captioned by the message file
  const int captions[] = {260, 699, 700, 701, 702, 703, 1518, 704, 705, 706, 707, 708, 709, 579};
  ASSERT_EQ(root->childCount(), 14);
  for (int k = 0; k < 14; ++k) {
    EXPECT_FALSE(GetResText(captions[k]).empty()) << captions[k];
    EXPECT_EQ(root->child(k)->text(0).toStdString(), GetResText(captions[k])) << k;
  }
  EXPECT_EQ(Children(w.Category(3)), (std::vector<std::string>{"Crank", "Coupler", "Rocker"}));
  EXPECT_EQ(Children(w.Category(4)), (std::vector<std::string>{"Drive", "Pin", "Knee", "Pivot"}));
  for (int k : {1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 13}) EXPECT_EQ(w.Category(k)->childCount(), 0) << k;
  // the wizard opens on tab 0, the model as a whole
  EXPECT_EQ(w.wizard->fWActiveTab, 0);
  EXPECT_EQ(w.wizard->windowTitle().toStdString(), FormatOneString(GetResText(1366), w.model->GetName()));
}

TEST_F(WizardTest, ClickingAnElementMakesItsTabCurrentAndShowsItsEditor) {
  OpenWizard w("FourBar");
  w.Click(w.Node(3, "Coupler"));
  EXPECT_EQ(w.wizard->fWActiveTab, 3);
  EXPECT_EQ(w.Find<QTabBar>("TabControl")->tabText(w.Find<QTabBar>("TabControl")->currentIndex()).toStdString(),
            GetResText(701));
  TDataListForm* form = w.ListForm();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->fData, w.model->BodyList[1]);
  EXPECT_TRUE(form->PanelData->isVisible());
  EXPECT_TRUE(w.wizard->InspectorForm->isAncestorOf(form->PanelData));
  EXPECT_EQ(form->edName->text().toStdString(), "Coupler");
  EXPECT_EQ(w.Find<TQwEdit>("edMass")->text().toStdString(), "2");

  // another tab's element: the joints tab with its joint
  w.Click(w.Node(4, "Knee"));
  EXPECT_EQ(w.wizard->fWActiveTab, 4);
  ASSERT_NE(w.ListForm(), nullptr);
  EXPECT_EQ(w.ListForm()->fData, w.model->JointList[2]);
  EXPECT_EQ(w.ListForm()->edName->text().toStdString(), "Knee");

  // an empty category opens its tab with no current element
  w.Click(w.Category(5));
  EXPECT_EQ(w.wizard->fWActiveTab, 5);
  ASSERT_NE(w.ListForm(), nullptr);
  EXPECT_EQ(w.ListForm()->fData, nullptr);
  EXPECT_FALSE(w.ListForm()->edName->isVisible());

  // the coordinates category opens its overview tab
  w.Click(w.Category(12));
  EXPECT_EQ(w.wizard->fWActiveTab, 12);
}

TEST_F(WizardTest, RenamingABodyRenamesItInTheTreeAndInEveryElementThatRefersToIt) {
  OpenWizard w("FourBar");
  const std::string before = w.Text();
  w.Click(w.Node(3, "Crank"));
  ASSERT_NE(w.ListForm(), nullptr);
  const int records = w.model->UndoList.Count();
  OpenWizard::TypeInto(w.ListForm()->edName, "Wheel");

  EXPECT_EQ(w.model->BodyList[0]->GetName(), "Wheel");
  EXPECT_EQ(Children(w.Category(3)), (std::vector<std::string>{"Wheel", "Coupler", "Rocker"}));
  // the joints refer to the body, not to its old name
  const std::string after = w.Text();
  EXPECT_EQ(after.find("\"Crank\""), std::string::npos);
  EXPECT_NE(after.find("bd2=\"Wheel\""), std::string::npos);
  EXPECT_NE(after.find("bd1=\"Wheel\""), std::string::npos);
  EXPECT_TRUE(w.model->fModified);
  // one user action, one undo step
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);

  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(w.Text(), before);
  EXPECT_EQ(Children(w.Category(3)), (std::vector<std::string>{"Crank", "Coupler", "Rocker"}));
  EXPECT_EQ(w.ListForm()->edName->text().toStdString(), "Crank");
  w.wizard->MakeUnDo(1, false);
  EXPECT_EQ(w.Text(), after);
}

TEST_F(WizardTest, UndoOfAChangeAfterARenameOrACommentKeepsThem) {
  // a rename, or a comment (which records no step of its own), then a change of the mass
  for (const char* field : {"edName", "edComment"}) {
    SCOPED_TRACE(field);
    OpenWizard w("FourBar");
    w.Click(w.Node(3, "Crank"));
    OpenWizard::TypeInto(w.Find<QLineEdit>(field), "Wheel");
    const std::string edited = w.Text();
    OpenWizard::TypeInto(w.Find<TQwEdit>("edMass"), "3");
    ASSERT_EQ(w.model->BodyList[0]->GetMassBody(), "3");
    // undoing the mass change does not bring the old name or comment back
    w.wizard->MakeUnDo(1, true);
    EXPECT_EQ(w.model->BodyList[0]->GetMassBody(), "mc");
    EXPECT_EQ(w.Text(), edited);
  }
}

TEST_F(WizardTest, RefusedNamesLeaveTheElementAsItWas) {
  OpenWizard w("FourBar");
  w.Click(w.Node(3, "Crank"));
  const std::string before = w.Text();
  const int records = w.model->UndoList.Count();
  struct Case {
    const char* name;
    int32_t message;
  };
  // another body's name in other letters, a double quote, an empty name
  for (const Case& c : {Case{"coupler", 303}, Case{"Cr\"ank", 287}, Case{"", 2}}) {
    log.lines.clear();
    OpenWizard::TypeInto(w.ListForm()->edName, c.name);
    EXPECT_EQ(w.model->BodyList[0]->GetName(), "Crank") << c.name;
    EXPECT_EQ(w.ListForm()->edName->text().toStdString(), "Crank") << c.name;
    ASSERT_FALSE(log.lines.empty()) << c.name;
    const std::string text = GetResText(c.message);
    EXPECT_NE(log.lines.back().find(text.substr(0, text.find('%'))), std::string::npos) << log.lines.back();
  }
  EXPECT_EQ(w.Text(), before);
  EXPECT_EQ(w.model->UndoList.Count(), records);

  // renaming in the tree to a name of the category is refused too
  QTreeWidgetItem* crank = w.Node(3, "Crank");
  crank->setText(0, " ROCKER ");
  EXPECT_EQ(crank->text(0).toStdString(), "Crank");
  EXPECT_EQ(w.model->BodyList[0]->GetName(), "Crank");
}

// the model changed by the model's own operations, from the same fixture
struct Oracle {
  TempDir dir{"qworacle"};
  std::unique_ptr<TQWCADObject> model = std::make_unique<TQWCADObject>();
  Oracle() { EXPECT_TRUE(model->ReadFromFile(CopyFixture(dir, "FourBar"))); }
};

TEST_F(WizardTest, AddCopyAndDeleteChangeTheModelAsItsOwnOperationsDoEachOneUndoStep) {
  struct Case {
    const char* button;
    const char* current;
    std::function<void(TQWCADObject&)> expected;
  };
  const Case cases[] = {
      {"btnAdd", "Coupler",
       [](TQWCADObject& m) {
         auto b = std::make_unique<TBody>(&m);
         b->SetName("Body1");
         m.BodyList.Add(std::move(b));
         m.OnBodyListChanged(false, true);
       }},
      {"btnCopy", "Coupler",
       [](TQWCADObject& m) {
         std::unique_ptr<TBasicElement> c = m.BodyList[1]->ElCopy();
         c->SetName("Body1");
         // a copied body gets its own joint to the base body
         static_cast<TBody*>(c.get())->CreateBodyJoint();
         m.BodyList.Add(std::unique_ptr<TBody>(static_cast<TBody*>(c.release())));
         m.OnBodyListChanged(false, true);
       }},
      {"btnDelete", "Coupler",
       [](TQWCADObject& m) {
         TBody* b = m.BodyList[1];
         m.StartBodyDeleting(b, true);
         std::unique_ptr<TBody> gone = m.BodyList.Extract(b);
         m.OnBodyListChanged(false, true);
         m.RecalcConnection();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    OpenWizard w("FourBar");
    w.Click(w.Node(3, c.current));
    const std::string before = w.Text();
    const int records = w.model->UndoList.Count();
    QTest::mouseClick(w.Find<QToolButton>(c.button), Qt::LeftButton);
    QApplication::processEvents();

    Oracle oracle;
    c.expected(*oracle.model);
    oracle.model->SetModified(true);
    const std::string after = w.Text();
    EXPECT_NE(after, before);
    EXPECT_EQ(after, oracle.model->SaveToString());
    EXPECT_EQ(w.model->UndoList.Count(), records + 1);
    EXPECT_TRUE(w.model->fModified);
    // the tree follows the list
    std::vector<std::string> names;
    for (int32_t i = 0; i < w.model->BodyList.Count(); ++i) names.push_back(w.model->BodyList[i]->GetName());
    EXPECT_EQ(Children(w.Category(3)), names);

    // undo gives the model text back byte for byte; redo the change again
    w.wizard->MakeUnDo(1, true);
    EXPECT_EQ(w.Text(), before);
    EXPECT_EQ(w.Category(3)->childCount(), 3);
    w.wizard->MakeUnDo(1, false);
    EXPECT_EQ(w.Text(), after);
    w.wizard->MakeUnDo(1, true);
    EXPECT_EQ(w.Text(), before);
  }
}

TEST_F(WizardTest, DeletingAMultiSelectionIsOneUndoStepInTheFirstNodesCategory) {
  OpenWizard w("FourBar");
  w.Click(w.Node(3, "Coupler"));
  const std::string before = w.Text();
  const int records = w.model->UndoList.Count();
  // Ctrl+click picks nodes; one of another category comes along
  auto ctrlClick = [&](QTreeWidgetItem* n) {
    const QRect r = w.Tree()->visualItemRect(n);
    QTest::mouseClick(w.Tree()->viewport(), Qt::LeftButton, Qt::ControlModifier, r.center());
  };
  ctrlClick(w.Node(3, "Crank"));
  ctrlClick(w.Node(3, "Rocker"));
  ctrlClick(w.Node(4, "Knee"));
  EXPECT_EQ(w.wizard->ExplorerForm->SelList.size(), 3u);
  QTest::keyClick(w.Tree(), Qt::Key_Delete);
  QApplication::processEvents();

  EXPECT_EQ(Children(w.Category(3)), std::vector<std::string>{"Coupler"});
  EXPECT_EQ(Children(w.Category(4)), (std::vector<std::string>{"Drive", "Pin", "Knee", "Pivot"}));
  EXPECT_EQ(w.model->BodyList.Count(), 1);
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  // the joints tab (of the last click) keeps its element; the bodies tab shows the survivor
  ASSERT_NE(w.ListForm(), nullptr);
  EXPECT_EQ(w.ListForm()->fData, w.model->JointList[2]);
  w.Click(w.Category(3));
  ASSERT_NE(w.ListForm(), nullptr);
  EXPECT_EQ(w.ListForm()->fData, w.model->BodyList[0]);
  const std::string after = w.Text();
  TModifyItem* last = w.model->UndoList.GetItem(w.model->UndoList.Count() - 1);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->ModifyEvent, meList);
  ASSERT_TRUE(last->MList);
  EXPECT_EQ(last->MList->Count(), 2);
  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(w.Text(), before);
  EXPECT_EQ(Children(w.Category(3)), (std::vector<std::string>{"Crank", "Coupler", "Rocker"}));
  w.wizard->MakeUnDo(1, false);
  EXPECT_EQ(w.Text(), after);
}

TEST_F(WizardTest, TheTreeRenamesWithF2AndDeletesWithTheDeleteKey) {
  OpenWizard w("FourBar");
  w.Click(w.Node(4, "Pin"));
  QTreeWidget* tree = w.Tree();
  tree->setFocus();
  const int records = w.model->UndoList.Count();
  // F2 edits the node's text in place; Enter applies it through the list editor
  QTest::keyClick(tree, Qt::Key_F2);
  QApplication::processEvents();
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(editor, tree);
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(editor, "Elbow");
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(w.model->JointList[1]->GetName(), "Elbow");
  EXPECT_EQ(w.ListForm()->edName->text().toStdString(), "Elbow");
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);

  // Delete in the tree deletes the current element, as the list editor's button
  tree->setFocus();
  QTest::keyClick(tree, Qt::Key_Delete);
  QApplication::processEvents();
  EXPECT_EQ(Children(w.Category(4)), (std::vector<std::string>{"Drive", "Knee", "Pivot"}));
  EXPECT_EQ(w.model->UndoList.Count(), records + 2);
  EXPECT_EQ(w.ListForm()->fData, w.model->JointList[1]);
  w.wizard->MakeUnDo(2, true);
  EXPECT_EQ(Children(w.Category(4)), (std::vector<std::string>{"Drive", "Pin", "Knee", "Pivot"}));
}

TEST_F(WizardTest, NewElementsTakeTheFirstFreeStandardNumber) {
  OpenWizard w("FourBar");
  w.Click(w.Node(4, "Drive"));
  auto* add = w.ListForm()->btnAdd;
  QTest::mouseClick(add, Qt::LeftButton);
  QTest::mouseClick(add, Qt::LeftButton);
  EXPECT_EQ(w.model->JointList[4]->GetName(), "Joint1");
  EXPECT_EQ(w.model->JointList[5]->GetName(), "Joint2");
  // the first goes: the next new joint takes its number again
  w.Click(w.Node(4, "Joint1"));
  QTest::mouseClick(w.ListForm()->btnDelete, Qt::LeftButton);
  QTest::mouseClick(add, Qt::LeftButton);
  EXPECT_EQ(w.model->JointList.Last()->GetName(), "Joint1");
  EXPECT_EQ(Children(w.Category(4)), (std::vector<std::string>{"Drive", "Pin", "Knee", "Pivot", "Joint2", "Joint1"}));
}

TEST_F(WizardTest, ARejectedExpressionKeepsTheOldValueAndAnAcceptedOneIsWrittenOnce) {
  OpenWizard w("FourBar");
  w.Click(w.Node(3, "Crank"));
  auto* mass = w.Find<TQwEdit>("edMass");
  ASSERT_NE(mass, nullptr);
  auto* crank = w.model->BodyList[0];
  ASSERT_EQ(crank->GetMassBody(), "mc");
  w.model->SetModified(false);
  const std::string before = w.Text();
  const int records = w.model->UndoList.Count();

  // the check refuses: the element keeps its value, the message says why
  log.lines.clear();
  OpenWizard::TypeInto(mass, "mc*+2");
  EXPECT_TRUE(InputError);
  EXPECT_EQ(crank->GetMassBody(), "mc");
  ASSERT_FALSE(log.lines.empty());
  EXPECT_NE(log.lines.back().find("mc*+2"), std::string::npos) << log.lines.back();
  EXPECT_EQ(w.Text(), before);
  EXPECT_EQ(w.model->UndoList.Count(), records);
  EXPECT_FALSE(w.model->fModified);

  // an accepted text is written once and marks the model modified
  OpenWizard::TypeInto(mass, "2*mc");
  EXPECT_FALSE(InputError);
  EXPECT_EQ(crank->GetMassBody(), "2*mc");
  EXPECT_TRUE(w.model->fModified);
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  // leaving the edit with the same text writes nothing more
  QTest::mouseClick(w.ListForm()->edName, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(crank->GetMassBody(), "mc");
  EXPECT_EQ(mass->text().toStdString(), "mc");
}

}  // namespace
}  // namespace qw::test

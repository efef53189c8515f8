// A subsystem's model edited in a window of its own: closing the window
// writes the edited model back into the model that holds the subsystem (as
// the close key and the user decide), and the write-back is one undo step of
// that model that restores its text byte for byte.
#include <QTest>
#include <QToolButton>

#include <string>

#include "input/forms/data_list_form.h"
#include "model/forms/identifier_window.h"
#include "model/identifiers.h"
#include "model/bodies/body.h"
#include "model/joints/joint.h"
#include "model/mbs_object.h"
#include "model/subsystems.h"
#include "tests/input_forms/wizard_fixture.h"

namespace qw::test {
namespace QW_UNIT {

class SubsystemWindowTest : public ::testing::Test {
 protected:
  GuiLogCapture log;
  ~SubsystemWindowTest() override { foundation::Services().MessageBox = nullptr; }
};

// the crane with its arm's model open in a second window
struct CraneWindows {
  OpenWizard parent{"Crane"};
  TSubsystem* entry = nullptr;
  std::unique_ptr<TQWWizardForm> sub;
  CraneWindows() {
    entry = dynamic_cast<TSubsystem*>(parent.model->SubsList[0]);
    EXPECT_NE(entry, nullptr);
    // the parent's window steps back while the subsystem is edited
    parent.wizard->SetFormEnabled(false);
    sub = std::make_unique<TQWWizardForm>();
    sub->resize(1000, 700);
    sub->SetSubsystemProject(parent.model.get(), entry);
    EXPECT_TRUE(ShowActive(*sub));
  }
  QTreeWidget* SubTree() const { return sub->findChild<QTreeWidget*>("ObjectView"); }
  // the user renames a body of the arm in its window
  void RenameInSub(const std::string& from, const std::string& to) const {
    QTreeWidgetItem* bodies = SubTree()->topLevelItem(0)->child(3);
    QTreeWidgetItem* node = nullptr;
    for (int i = 0; i < bodies->childCount(); ++i)
      if (bodies->child(i)->text(0).toStdString() == from) node = bodies->child(i);
    ASSERT_NE(node, nullptr);
    SubTree()->scrollToItem(node);
    QTest::mouseClick(SubTree()->viewport(), Qt::LeftButton, {}, SubTree()->visualItemRect(node).center());
    QApplication::processEvents();
    ASSERT_NE(sub->ActiveListForm(), nullptr);
    OpenWizard::TypeInto(sub->ActiveListForm()->edName, to);
  }
};

// the crane read from its fixture with the arm's body renamed: what the parent must become
std::string RenamedCraneText() {
  TempDir dir("qwcraneoracle");
  const std::string folder = CopyFixture(dir, "Crane");
  std::string text = ReadFile(folder + "/input.dat");
  for (size_t p = text.find("\"Link\""); p != std::string::npos; p = text.find("\"Link\"", p))
    text.replace(p, 6, "\"Lever\"");
  WriteFile(folder + "/input.dat", text);
  TQWCADObject oracle;
  EXPECT_TRUE(oracle.ReadFromFile(folder));
  return oracle.SaveToString();
}

TEST_F(SubsystemWindowTest, TheWindowShowsACopyOfTheSubsystemsModel) {
  CraneWindows c;
  EXPECT_EQ(Children(c.SubTree()->topLevelItem(0)->child(3)), (std::vector<std::string>{"Link", "Hook"}));
  EXPECT_EQ(Children(c.SubTree()->topLevelItem(0)->child(4)), (std::vector<std::string>{"Hinge", "Wrist"}));
  EXPECT_NE(c.sub->fWizardProject, c.entry->fSubSystem.get());
  EXPECT_EQ(c.sub->ParentObject, c.parent.model.get());
  EXPECT_EQ(c.sub->AncestorObject, c.entry->fSubSystem.get());
  // an edit in the window leaves the parent as it was
  const std::string before = c.parent.Text();
  c.RenameInSub("Link", "Lever");
  EXPECT_EQ(c.parent.Text(), before);
  EXPECT_EQ(c.entry->GetMBSModel()->BodyList[0]->GetName(), "Link");
}

TEST_F(SubsystemWindowTest, ClosingWritesBackAsTheCloseKeyAndTheAnswerSay) {
  const std::string renamed = RenamedCraneText();
  struct Case {
    const char* name;
    int32_t closeKey;
    bool edit;
    int32_t answer;  // -1: no question expected
    bool writesBack;
  };
  const Case cases[] = {
      {"unchanged, never asked", -1, false, -1, false},
      {"asked, yes", -1, true, mrYes, true},
      {"asked, no", -1, true, mrNo, false},
      {"close key 1 writes back unasked", 1, true, -1, true},
      {"close key 0 never writes back", 0, true, -1, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CraneWindows c;
    const std::string before = c.parent.Text();
    if (k.edit) c.RenameInSub("Link", "Lever");
    c.sub->CloseKey = k.closeKey;
    std::vector<std::string> asked;
    foundation::Services().MessageBox = [&](const TMessageRequest& r, bool&) {
      asked.push_back(r.Msg);
      return k.answer;
    };
    const int records = c.parent.model->UndoList.Count();
    EXPECT_TRUE(c.sub->close());
    foundation::Services().MessageBox = nullptr;
    if (k.answer == -1) {
      EXPECT_TRUE(asked.empty());
    } else {
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0], "Write the changes of the subsystem Arm back into the model " +
                              c.parent.model->GetName() + "?");
    }
    // the parent's window is back
    EXPECT_TRUE(c.parent.wizard->isVisible());
    c.sub.reset();
    if (!k.writesBack) {
      EXPECT_EQ(c.parent.Text(), before);
      EXPECT_EQ(c.parent.model->UndoList.Count(), records);
      continue;
    }
    EXPECT_EQ(c.parent.Text(), renamed);
    EXPECT_TRUE(c.parent.model->fModified);
    // the arm's joints hold the arm's new bodies
    TMBSSubsystem* arm = c.entry->GetMBSModel();
    ASSERT_NE(arm, nullptr);
    EXPECT_EQ(arm->fElOwner, c.parent.model.get());
    auto* hinge = dynamic_cast<TJoint*>(arm->JointList[0]);
    ASSERT_NE(hinge, nullptr);
    EXPECT_EQ(hinge->GetBody2(), arm->BodyList[0]);
    EXPECT_EQ(arm->BodyList[0]->GetName(), "Lever");
    // one undo step of the parent, byte for byte both ways
    EXPECT_EQ(c.parent.model->UndoList.Count(), records + 1);
    c.parent.wizard->MakeUnDo(1, true);
    EXPECT_EQ(c.parent.Text(), before);
    EXPECT_EQ(c.entry->GetMBSModel()->BodyList[0]->GetName(), "Link");
    c.parent.wizard->MakeUnDo(1, false);
    EXPECT_EQ(c.parent.Text(), renamed);
    c.parent.wizard->MakeUnDo(1, true);
    EXPECT_EQ(c.parent.Text(), before);
  }
}

TEST_F(SubsystemWindowTest, ANewEditAfterTheUndoOfAWriteBackDiscardsItsRedo) {
  CraneWindows c;
  const std::string before = c.parent.Text();
  c.RenameInSub("Link", "Lever");
  c.sub->CloseKey = 1;
  EXPECT_TRUE(c.sub->close());
  c.sub.reset();
  c.parent.wizard->MakeUnDo(1, true);
  ASSERT_EQ(c.parent.Text(), before);
  const int records = c.parent.model->UndoList.Count();
  // an edit in the parent: the write-back can no longer be redone
  c.parent.Click(c.parent.Node(3, "Tower"));
  OpenWizard::TypeInto(c.parent.ListForm()->edName, "Mast");
  EXPECT_EQ(c.parent.model->UndoList.Count(), records);
  EXPECT_EQ(c.entry->GetMBSModel()->BodyList[0]->GetName(), "Link");
  c.parent.wizard->MakeUnDo(1, true);
  EXPECT_EQ(c.parent.Text(), before);
}

TEST_F(SubsystemWindowTest, AnIdentifierOfASubsystemIsCopiedIntoTheModel) {
  {
    // a model without subsystems has nothing to offer
    OpenWizard plain("FourBar");
    plain.wizard->LIdentifierForm->UpdateMenuItems();
    EXPECT_FALSE(plain.wizard->LIdentifierForm->puAddList->isEnabled());
  }
  OpenWizard w("Crane");
  TIdentifierForm* idents = w.wizard->LIdentifierForm;
  idents->UpdateMenuItems();
  ASSERT_TRUE(idents->puAddList->isEnabled());
  ASSERT_EQ(w.model->IdentifierList->FindByName("len"), nullptr);
  std::vector<std::string> branches;
  test::OnNextModal([&](QWidget* d) {
    EXPECT_EQ(d->windowTitle().toStdString(), GetResText(697));
    auto* tree = d->findChild<QTreeWidget*>("ElementTree");
    ASSERT_NE(tree, nullptr);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i) branches.push_back(root->child(i)->text(0).toStdString());
    ASSERT_EQ(root->childCount(), 1);
    QTreeWidgetItem* len = root->child(0)->childCount() > 0 ? root->child(0)->child(0) : nullptr;
    ASSERT_NE(len, nullptr);
    EXPECT_EQ(len->text(0).toStdString(), "len");
    tree->setCurrentItem(len);
    QTest::keyClick(tree, Qt::Key_Return);
    // the same again changes nothing
    QTest::keyClick(tree, Qt::Key_Return);
    static_cast<QDialog*>(d)->reject();
  });
  idents->puAddList->trigger();
  EXPECT_EQ(branches, std::vector<std::string>{"Arm"});
  TIdentifier* len = w.model->IdentifierList->FindByName("len");
  ASSERT_NE(len, nullptr);
  EXPECT_EQ(len->GetExpression(), "1.5");
  EXPECT_EQ(len->comment, "arm length");
  EXPECT_DOUBLE_EQ(len->GetValue(), 1.5);
  EXPECT_EQ(w.model->IdentifierList->Count(), 2);
  EXPECT_TRUE(w.model->fModified);
  EXPECT_EQ(w.wizard->IdentListForm, nullptr);
}

TEST_F(SubsystemWindowTest, WithoutTheParentsWindowNothingIsWrittenBack) {
  CraneWindows c;
  const std::string before = c.parent.Text();
  c.RenameInSub("Link", "Lever");
  // the parent's window went first
  c.parent.wizard.reset();
  c.sub->CloseKey = 1;
  EXPECT_TRUE(c.sub->close());
  c.sub.reset();
  EXPECT_EQ(c.parent.model->SaveToString(), before);
}

// an element of a subsystem, or of a subsystem of a subsystem, is shown by
// its top-level subsystem entry
TEST_F(SubsystemWindowTest, AnElementOfASubsystemShowsItsEntry) {
  TempDir dir("qwnestedsubs");
  const std::string folder = CopyFixture(dir, "Crane");
  std::string text = ReadFile(folder + "/input.dat");
  text.insert(text.find("with body1; name=\"Link\";"),
              "with subs1; name=\"Grip\"; type=mbsincluded; \r\n  ident=grip; \r\nwith main;\r\n"
              "with body1; name=\"Claw\"; \r\nwith end;\r\n");
  WriteFile(folder + "/input.dat", text);
  TQWCADObject model;
  ASSERT_TRUE(model.ReadFromFile(folder)) << (log.lines.empty() ? "" : log.lines.front());
  TQWWizardForm wizard;
  wizard.SetWizardProject(&model);
  ASSERT_TRUE(ShowActive(wizard));
  auto* tree = wizard.findChild<QTreeWidget*>("ObjectView");
  auto* arm = dynamic_cast<TSubsystem*>(model.SubsList[0]);
  ASSERT_NE(arm, nullptr);
  TMBSSubsystem* armModel = arm->GetMBSModel();
  ASSERT_EQ(armModel->SubsList.Count(), 1);
  auto* grip = dynamic_cast<TSubsystem*>(armModel->SubsList[0])->GetMBSModel();
  ASSERT_NE(grip, nullptr);
  struct Case {
    const char* name;
    TBasicElement* element;
  };
  const Case cases[] = {{"a body of the arm", armModel->BodyList[0]}, {"the grip's body", grip->BodyList[0]}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    wizard.SetActiveTab(0);
    model.SetActiveElement(k.element);
    QApplication::processEvents();
    EXPECT_EQ(wizard.fWActiveTab, 1);
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(tree->currentItem()->text(0).toStdString(), "Arm");
  }
}

}  // namespace QW_UNIT
}  // namespace qw::test

// The body boxes of a joint's editor drop down the element tree picker: it
// opens under the box with the keys in its tree, arrow keys move through the
// bodies without choosing, Enter chooses one, a branch chooses nothing and
// Escape leaves everything as it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "foundation/forms/qw_edit.h"
#include "foundation/services.h"
#include "input/forms/elem_list_form.h"
#include "input/forms/joint_editor.h"
#include "model/bodies/body.h"
#include "model/joints/joint.h"
#include "model/model_core.h"
#include "tests/input_forms/wizard_fixture.h"

namespace qw::test {
namespace QW_UNIT {

constexpr int kJoints = 4;

struct PickerWizard : OpenWizard {
  TJointForm* form = nullptr;
  PickerWizard() : OpenWizard("FourBar") {
    foundation::Services().MessageBox = [](const TMessageRequest&, bool&) { return mrYes; };
    Click(Node(kJoints, "Pin"));
    form = dynamic_cast<TJointForm*>(wizard->ActiveForm());
  }
  ~PickerWizard() { foundation::Services().MessageBox = nullptr; }
  TJoint* Pin() const { return dynamic_cast<TJoint*>(model->JointList[1]); }
  TBody* BodyNamed(const std::string& Name) const {
    for (int32_t i = 0; i < model->BodyList.Count(); ++i)
      if (model->BodyList[i]->GetName() == Name) return model->BodyList[i];
    return nullptr;
  }
  // the drop-down button of the edit pressed: the picker is open with the focus in its tree
  TElemListFrm* Open(TQwEdit* Edit) const {
    if (!Edit->Button()) return nullptr;
    QTest::mouseClick(Edit->Button(), Qt::LeftButton);
    QApplication::processEvents();
    TElemListFrm* p = form->BodyList;
    if (!p) return nullptr;
    // a real display gives the focus once the window manager has activated the picker
    EXPECT_TRUE(QTest::qWaitFor([p] { return QApplication::focusWidget() == p->TreeView1; }, 3000));
    return p;
  }
  static void Key(Qt::Key K) {
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), K);
    QApplication::processEvents();
  }
};

TEST(BodyPicker, OpensUnderTheBodyBoxAndChoosesByKeys) {
  GuiLogCapture log;
  PickerWizard w;
  ASSERT_NE(w.form, nullptr);
  TJoint* pin = w.Pin();
  ASSERT_NE(pin, nullptr);
  TBody* before = pin->ActualBody2();
  ASSERT_NE(before, nullptr);
  TBody* rocker = w.BodyNamed("Rocker");
  ASSERT_NE(rocker, nullptr);
  ASSERT_NE(before, rocker);
  const int undo = w.model->UndoList.Count();

  TElemListFrm* picker = w.Open(w.form->ceBody2);
  ASSERT_NE(picker, nullptr);
  EXPECT_TRUE(picker->isVisible());
  // under the box, moved only as far as the screen needs, and at least as wide as the box
  const QPoint under = w.form->ceBody2->mapToGlobal(QPoint(-2, w.form->ceBody2->height() - 2));
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const QRect at = picker->frameGeometry();
  EXPECT_LE(std::abs(at.left() - std::max(0, std::min(under.x(), screen.width() - at.width()))), 4);
  EXPECT_LE(std::abs(at.top() - std::max(0, std::min(under.y(), screen.height() - at.height()))), 4);
  EXPECT_TRUE(screen.contains(at)) << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
  EXPECT_GE(picker->width(), w.form->ceBody2->width());
  // the current body is the selected node, and the tree lists the bodies
  ASSERT_NE(picker->TreeView1->currentItem(), nullptr);
  EXPECT_EQ(picker->SelectedElement(), before);
  QTreeWidgetItem* root = picker->TreeView1->topLevelItem(0);
  ASSERT_NE(root, nullptr);
  EXPECT_GE(root->childCount(), w.model->BodyList.Count());

  // up to the root: a branch without data, Enter chooses nothing
  for (int i = 0; i < 10 && picker->TreeView1->currentItem() != root; ++i) PickerWizard::Key(Qt::Key_Up);
  ASSERT_EQ(picker->TreeView1->currentItem(), root);
  PickerWizard::Key(Qt::Key_Return);
  ASSERT_EQ(w.form->BodyList, picker);
  EXPECT_EQ(pin->ActualBody2(), before);

  // down through the bodies: nothing is chosen on the way
  for (int i = 0; i < 10 && picker->TreeView1->currentItem()->text(0) != "Rocker"; ++i) {
    PickerWizard::Key(Qt::Key_Down);
    ASSERT_EQ(w.form->BodyList, picker);
    EXPECT_EQ(pin->ActualBody2(), before);
  }
  ASSERT_EQ(picker->TreeView1->currentItem()->text(0), "Rocker");
  EXPECT_EQ(w.model->UndoList.Count(), undo);
  // Enter: the rocker is body 2, shown in the box, one undo step, the picker gone
  PickerWizard::Key(Qt::Key_Return);
  QTest::qWait(20);
  EXPECT_EQ(w.form->BodyList, nullptr);
  EXPECT_EQ(pin->ActualBody2(), rocker);
  EXPECT_EQ(w.form->ceBody2->text().toStdString(), "Rocker");
  EXPECT_EQ(w.model->UndoList.Count(), undo + 1);
  EXPECT_NE(w.Text().find("bd2=\"Rocker\""), std::string::npos);
}

TEST(BodyPicker, EscapeClosesItAndAClickOnAnotherBodyChoosesIt) {
  GuiLogCapture log;
  PickerWizard w;
  ASSERT_NE(w.form, nullptr);
  TJoint* pin = w.Pin();
  TBody* body1 = pin->GetBody1();
  const int undo = w.model->UndoList.Count();
  TElemListFrm* picker = w.Open(w.form->ceBody1);
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->SelectedElement(), body1);
  PickerWizard::Key(Qt::Key_Down);
  PickerWizard::Key(Qt::Key_Escape);
  QTest::qWait(20);
  EXPECT_EQ(w.form->BodyList, nullptr);
  EXPECT_EQ(pin->GetBody1(), body1);
  EXPECT_EQ(w.model->UndoList.Count(), undo);

  // body 1's picker has no external body; a click on the coupler makes it body 1
  picker = w.Open(w.form->ceBody1);
  ASSERT_NE(picker, nullptr);
  EXPECT_TRUE(picker->TreeView1->findItems("External", Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
  TBody* coupler = w.BodyNamed("Coupler");
  ASSERT_NE(coupler, nullptr);
  ASSERT_NE(coupler, body1);
  const QList<QTreeWidgetItem*> found = picker->TreeView1->findItems("Coupler", Qt::MatchExactly | Qt::MatchRecursive);
  ASSERT_EQ(found.size(), 1);
  picker->TreeView1->scrollToItem(found[0]);
  QTest::mouseClick(picker->TreeView1->viewport(), Qt::LeftButton, {},
                    picker->TreeView1->visualItemRect(found[0]).center());
  QApplication::processEvents();
  EXPECT_EQ(w.form->BodyList, nullptr);
  EXPECT_EQ(pin->GetBody1(), coupler);
  EXPECT_EQ(w.form->ceBody1->text().toStdString(), "Coupler");
  EXPECT_EQ(w.model->UndoList.Count(), undo + 1);
}

}  // namespace QW_UNIT
}  // namespace qw::test

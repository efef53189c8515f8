// The two-body list editors on the joints of a four-bar model: bodies from
// the picker (only body 2 may be the external body), bodies and attachment
// points from a pick in the 3D view, the confirmation of a type change and
// of constants taken for expressions, and the graphic object's combo.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QAbstractItemView>
#include <QToolButton>

#include "foundation/forms/qw_controls.h"
#include "foundation/forms/qw_edit.h"
#include "input/forms/two_body_form.h"
#include "modeltext/error_code_messages.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/joints/joint.h"
#include "model/model_core.h"
#include "tests/input_forms/wizard_fixture.h"

namespace qw::test {
namespace {

// Drives the joint editor through real clicks, keys and menu actions, then compares the joint, the
// model text, the undo count and the editor's own fields. TwoBodyWizard opens the model, puts a
// test form in place of the joints tab's own, answers message boxes from a variable and clicks
// Pin, which creates the form. Tests then work on Pin, which starts with Crank as body 1 and
// Coupler as body 2. The constant below is the element kind used to find the joints tab and its
// tree nodes.
constexpr int kJoints = 4;

// a concrete form as the joint editor makes one: the type list shown, the
// chosen type given to the element
class TTestJointForm : public TbiBdbiPtForm {
 public:
  // ConstantPoints makes all six coordinate edits, two ends by three axes, constant, which is what
  // brings up the question about expressions later on.
  TTestJointForm(TWizardForm* w, bool ConstantPoints) : TbiBdbiPtForm(w, etJoint) {
    lbElementType->show();
    cbElementTypeEx->show();
    PanelForGO->show();
    if (ConstantPoints)
      for (int end = 1; end <= 2; ++end)
        for (int axis = 1; axis <= 3; ++axis) PointEdit(end, axis)->SetExpressionType(etConstant);
  }
  void SetElementType(int32_t i) override {
    TbiBdbiPtForm::SetElementType(i);
    // The element is left alone while NewDataInit is set, so filling the form does not write a
    // type back, and a negative index, meaning no selection, is ignored.
    if (auto* e = Element(); e && !NewDataInit && i >= 0) e->SetElementType(i);
  }
};

struct TwoBodyWizard : OpenWizard {
  TTestJointForm* form = nullptr;
  std::vector<std::string> asked;
  // Returned for every message box; a test that expects a cancel sets it before the action that
  // asks.
  int answer = mrYes;
  explicit TwoBodyWizard(bool ConstantPoints = false) : OpenWizard("FourBar") {
    const int tab = wizard->TabIndexOfKind(kJoints);
    // Must be installed before the click on Pin below, because that click is what runs it. The
    // lambda stores the new form in this fixture so that tests can reach its members.
    wizard->FormReferenceList[static_cast<size_t>(tab)] = [this, ConstantPoints](TWizardForm* w) -> TDataForm* {
      form = new TTestJointForm(w, ConstantPoints);
      return form;
    };
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      asked.push_back(r.Msg);
      return answer;
    };
    Click(Node(kJoints, "Pin"));
    EXPECT_NE(form, nullptr);
  }
  // The handler captures this fixture, so it has to be removed before the fixture is gone.
  ~TwoBodyWizard() { foundation::Services().MessageBox = nullptr; }
  TJoint* Pin() const { return dynamic_cast<TJoint*>(model->JointList[1]); }
  // In this model index 0 is Crank and index 2 is Rocker, the body that Pin does not use at first.
  TBody* Body(int i) const { return model->BodyList[i]; }
  // a point of a body, made as the body's point list holds them
  TQW3DPoint* AddPoint(TBody* b, const char* x, const char* y, const char* z) {
    auto p = std::make_unique<TQW3DPoint>(model.get());
    p->SetParent(b);
    p->SetCoordExpression(1, x);
    p->SetCoordExpression(2, y);
    p->SetCoordExpression(3, z);
    // Taken before the move, which leaves p empty; the list owns the point from then on.
    TQW3DPoint* raw = p.get();
    b->Points.Add(std::move(p));
    return raw;
  }
  // the open picker's entries below its root; a click on the one named Name
  std::vector<std::string> PickerEntries() const {
    std::vector<std::string> r;
    // With no picker open the result is an empty list. Just the direct children of the first root
    // are read, while Pick searches the whole tree.
    QTreeWidgetItem* root = form->BodyList ? form->BodyList->TreeView1->topLevelItem(0) : nullptr;
    if (root)
      for (int i = 0; i < root->childCount(); ++i) r.push_back(root->child(i)->text(0).toStdString());
    return r;
  }
  void Pick(const std::string& Name) {
    ASSERT_NE(form->BodyList, nullptr);
    QTreeWidget* tree = form->BodyList->TreeView1;
    const QList<QTreeWidgetItem*> found =
        tree->findItems(QString::fromStdString(Name), Qt::MatchExactly | Qt::MatchRecursive);
    // An exact, unique match is required, so the click cannot land on another entry of the same
    // name.
    ASSERT_EQ(found.size(), 1) << Name;
    // An entry scrolled out of view has no clickable rectangle inside the viewport.
    tree->scrollToItem(found[0]);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(found[0]).center());
    QApplication::processEvents();
    EXPECT_EQ(form->BodyList, nullptr);  // a chosen body closes the picker
  }
};

TEST(TwoBodyForm, ThePickerOffersTheExternalBodyOnlyForBody2AndSetsTheBody) {
  GuiLogCapture log;
  TwoBodyWizard w;
  EXPECT_EQ(w.form->ceBody1->text().toStdString(), "Crank");
  EXPECT_EQ(w.form->ceBody2->text().toStdString(), "Coupler");
  QTest::mouseClick(w.form->ceBody1, Qt::LeftButton);
  std::vector<std::string> one = w.PickerEntries();
  EXPECT_EQ(std::count(one.begin(), one.end(), "External"), 0);
  EXPECT_EQ(std::count(one.begin(), one.end(), "Rocker"), 1);
  w.form->BodyList->close();
  // Counted just before the choice, so the later check for one more entry covers the body change
  // alone.
  const int undo = w.model->UndoList.Count();
  QTest::mouseClick(w.form->ceBody2, Qt::LeftButton);
  std::vector<std::string> two = w.PickerEntries();
  ASSERT_GE(two.size(), 2u);
  EXPECT_EQ(two[0], "External");
  w.Pick("Rocker");
  EXPECT_EQ(w.Pin()->StoredBody2(), w.Body(2));
  EXPECT_EQ(w.form->ceBody2->text().toStdString(), "Rocker");
  EXPECT_NE(w.Text().find("name=\"Pin\"; type=comm; bd1=\"Crank\"; bd2=\"Rocker\""), std::string::npos) << w.Text();
  EXPECT_EQ(w.model->UndoList.Count(), undo + 1);
  // the same body again changes nothing
  QTest::mouseClick(w.form->ceBody2, Qt::LeftButton);
  w.Pick("Rocker");
  EXPECT_EQ(w.model->UndoList.Count(), undo + 1);
}

TEST(TwoBodyForm, APickedBodyOrPointOffersOnlyWhatItCanBecome) {
  GuiLogCapture log;
  TwoBodyWizard w;
  // a point on a third body: both body items, no point item
  w.form->OnSelectPoint(w.AddPoint(w.Body(2), "0", "0", "0"));
  // Rocker is neither of Pin's bodies, so it could replace either one, but its point cannot serve
  // as an attachment point.
  EXPECT_TRUE(w.form->miBody1->isVisible());
  EXPECT_TRUE(w.form->miBody2->isVisible());
  EXPECT_FALSE(w.form->miPoint->isVisible());
  w.form->puSelectBody->close();
  // a point on body 1: body 2 and the point
  w.form->OnSelectPoint(w.AddPoint(w.Body(0), "0.2", "0", "0"));
  EXPECT_FALSE(w.form->miBody1->isVisible());
  EXPECT_TRUE(w.form->miBody2->isVisible());
  EXPECT_TRUE(w.form->miPoint->isVisible());
  // The item names the body whose attachment point would be set, here Crank.
  EXPECT_EQ(w.form->miPoint->text().toStdString(), FormatOneString(GetResText(695), "Crank"));
  w.form->miPoint->trigger();
  w.form->puSelectBody->close();
  // The arguments are end, then axis: the point lies on body 1, so its x expression goes to end 1.
  EXPECT_EQ(w.Pin()->GetPointExpression(1, 1), "0.2");
  EXPECT_EQ(w.form->edX1->text().toStdString(), "0.2");
  // a body item makes the picked body body 2
  w.form->OnSelectPoint(w.Body(2));
  w.form->miBody2->trigger();
  w.form->puSelectBody->close();
  EXPECT_EQ(w.Pin()->StoredBody2(), w.Body(2));
}

TEST(TwoBodyForm, FromImageButtonsToggleAndAPickedPointBecomesTheAttachmentPoint) {
  GuiLogCapture log;
  TwoBodyWizard w;
  std::vector<bool> installed;
  // Records whether a real callback or an empty one was handed over: true when picking starts,
  // false when it stops.
  w.form->OnSetPointCallback = [&](std::function<void(TBasicElement*)> cb) { installed.push_back(bool(cb)); };
  w.Pin()->fCanPointsFromImage = true;
  // Leaving Pin and coming back makes the form load the joint again, now with the flag set above.
  w.Click(w.Node(kJoints, "Knee"));
  w.Click(w.Node(kJoints, "Pin"));
  auto* b2 = qobject_cast<QToolButton*>(w.form->btnFromImage2);
  ASSERT_NE(b2, nullptr);
  ASSERT_TRUE(b2->isVisible());
  // Drops whatever the reselection recorded, so that the list holds the two button clicks alone.
  installed.clear();
  QTest::mouseClick(b2, Qt::LeftButton);
  EXPECT_EQ(w.form->fFromImageMode, 1);
  QTest::mouseClick(b2, Qt::LeftButton);
  EXPECT_EQ(w.form->fFromImageMode, -1);
  EXPECT_EQ(installed, (std::vector<bool>{true, false}));
  // the point on the rocker, picked for end 2: the rocker becomes body 2 and
  // the expressions are taken as they are
  QTest::mouseClick(b2, Qt::LeftButton);
  // Zero is no valid end, so reading 2 later proves that the callback ran.
  int end = 0;
  w.form->fonSelectPointEx = [&](TQW3DPoint*, int32_t e) { end = e; };
  const int undo = w.model->UndoList.Count();
  w.form->PointSelectedFromImage(w.AddPoint(w.Body(2), "lc", "lc*2", "0"));
  EXPECT_EQ(end, 2);
  EXPECT_EQ(w.Pin()->StoredBody2(), w.Body(2));
  EXPECT_EQ(w.form->edY2->text().toStdString(), "lc*2");
  EXPECT_EQ(w.Pin()->GetPointExpression(2, 2), "lc*2");
  EXPECT_EQ(w.form->fFromImageMode, -1);
  EXPECT_FALSE(b2->isChecked());
  // The new body and the three coordinates together make a single undo step.
  EXPECT_EQ(w.model->UndoList.Count(), undo + 1);
}

TEST(TwoBodyForm, ExpressionsTakenIntoConstantEditsAskAndCancelChangesNothing) {
  GuiLogCapture log;
  TwoBodyWizard w(true);
  TQW3DPoint* p = w.AddPoint(w.Body(0), "lc*2", "0.1", "1/3");
  const std::string before = w.Text();
  w.answer = mrCancel;
  w.form->OnSelectPoint(p);
  w.form->miPoint->trigger();
  w.form->puSelectBody->close();
  ASSERT_EQ(w.asked.size(), 1u);
  // The question lists just the coordinates that are not plain numbers: lc*2 and 1/3 appear, each
  // after a space, and 0.1 does not.
  EXPECT_EQ(w.asked[0], FormatOneString(GetResText(870), " lc*2 1/3"));
  EXPECT_EQ(w.Text(), before);
  w.answer = mrYes;
  w.form->OnSelectPoint(p);
  w.form->miPoint->trigger();
  w.form->puSelectBody->close();
  // the evaluated numbers with six significant digits (lc = 0.2)
  EXPECT_EQ(w.Pin()->GetPointExpression(1, 1), "0.4");
  EXPECT_EQ(w.Pin()->GetPointExpression(1, 2), "0.1");
  EXPECT_EQ(w.Pin()->GetPointExpression(1, 3), "0.333333");
}

TEST(TwoBodyForm, ATypeChangeIsConfirmedAndCancelKeepsTheType) {
  GuiLogCapture log;
  TwoBodyWizard w;
  // Set directly on the joint, so the form has to be reloaded through Knee before its combo shows
  // type 0.
  w.Pin()->SetElementType(0);
  w.Click(w.Node(kJoints, "Knee"));
  w.Click(w.Node(kJoints, "Pin"));
  auto* combo = w.form->cbElementTypeEx;
  ASSERT_GE(combo->count(), 2);
  EXPECT_EQ(combo->currentIndex(), 0);
  w.answer = mrCancel;
  combo->setCurrentIndex(1);
  // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so the
  // test sends the signal itself.
  emit combo->activated(1);
  EXPECT_EQ(w.asked.size(), 1u);
  // Cancel has to reset the combo as well as keep the joint's type, or the two would disagree.
  EXPECT_EQ(combo->currentIndex(), 0);
  EXPECT_EQ(w.Pin()->GetElementType(), 0);
  w.answer = mrYes;
  const int undo = w.model->UndoList.Count();
  combo->setCurrentIndex(1);
  emit combo->activated(1);
  EXPECT_EQ(w.Pin()->GetElementType(), 1);
  EXPECT_EQ(w.model->UndoList.Count(), undo + 1);
}

TEST(TwoBodyForm, ARightClickOnABodyOffersToGoToIt) {
  GuiLogCapture log;
  TwoBodyWizard w;
  QTest::mouseClick(w.form->ceBody1, Qt::RightButton);
  EXPECT_EQ(w.form->BodyTo, w.Body(0));
  EXPECT_EQ(w.form->miGoToBody->text().toStdString(), FormatOneString(GetResText(939), "Crank"));
  w.form->puToBody->close();
  // An action can be triggered with its menu closed; the jump relies on the BodyTo that the right
  // click stored.
  w.form->miGoToBody->trigger();
  QApplication::processEvents();
  EXPECT_EQ(w.Tree()->currentItem(), w.Node(3, "Crank"));
}

TEST(TwoBodyForm, CtrlAltOneAndTwoOpenTheBodyPickersAndTTheKinds) {
  GuiLogCapture log;
  TwoBodyWizard w;
  // The keys go to the tree, not to the form, which shows that the shortcuts work while the focus
  // is outside the editor.
  w.Tree()->setFocus();
  const auto ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
  QTest::keyClick(w.Tree(), Qt::Key_2, ctrlAlt);
  ASSERT_NE(w.form->BodyList, nullptr);
  const std::vector<std::string> two = w.PickerEntries();
  EXPECT_NE(std::find(two.begin(), two.end(), "External"), two.end());  // body 2's picker
  w.Pick("Rocker");
  EXPECT_EQ(w.Pin()->StoredBody2(), w.Body(2));
  QTest::keyClick(w.Tree(), Qt::Key_1, ctrlAlt);
  ASSERT_NE(w.form->BodyList, nullptr);
  const std::vector<std::string> one = w.PickerEntries();
  EXPECT_EQ(std::find(one.begin(), one.end(), "External"), one.end());  // body 1's
  w.form->BodyList->close();
  // T: the kind list drops down and takes the focus
  ASSERT_TRUE(w.form->cbElementTypeEx->isVisible());
  QTest::keyClick(w.Tree(), Qt::Key_T, ctrlAlt);
  // Either sign is accepted, an open popup or a focused combo; the next check makes sure that the
  // tree lost the focus in both cases.
  EXPECT_TRUE(w.form->cbElementTypeEx->view()->isVisible() || w.form->cbElementTypeEx->hasFocus());
  EXPECT_FALSE(w.Tree()->hasFocus());
  // Closes the popup so that it is not still open when the wizard is torn down.
  w.form->cbElementTypeEx->hidePopup();
}

}  // namespace
}  // namespace qw::test

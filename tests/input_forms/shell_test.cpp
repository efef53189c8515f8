// The wizard's own commands with the four-bar fixture: the explorer's menus
// (adding, showing and hiding bodies), node images, keys, moving elements by
// drag in the tree, copying an element to the clipboard and pasting it back.
#include <QClipboard>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QContextMenuEvent>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPointingDevice>
#include <QToolButton>

#include <fstream>

#include "foundation/forms/qw_controls.h"
#include "foundation/forms/qw_edit.h"
#include "foundation/services.h"
#include "input/forms/element_page_forms.h"
#include "input/forms/wizard_panels.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/element_catalogue.h"
#include "model/forms/identifier_dialogs.h"
#include "model/forms/identifier_window.h"
#include "model/identifiers.h"
#include "model/joints/elementary_transformation.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data.h"
#include "model/mbs_object.h"
#include "modeltext/error_code_messages.h"
#include "tests/input_forms/wizard_fixture.h"

namespace qw::test {
namespace QW_UNIT {

// Common base of the tests below. A test builds its own OpenWizard as a local, so model, undo list
// and windows start fresh and go when the test ends. The recurring check is to keep w.Text()
// before a command and compare it after undo and redo, which covers the model as a whole and not
// only the list touched.
class ShellTest : public ::testing::Test {
 protected:
  // Messages collect in log.lines while a test runs. A test that checks a message clears the lines
  // just before the action, so that back() can only be a message of that action.
  GuiLogCapture log;
};

// The point is in viewport coordinates, so mouse events at it have to go to the tree's viewport()
// and not to the tree. Scrolling comes first: it opens collapsed parents and brings the node into
// view, otherwise the rectangle could be empty or lie outside the viewport.
QPoint NodeCentre(const OpenWizard& w, QTreeWidgetItem* n) {
  w.Tree()->scrollToItem(n);
  return w.Tree()->visualItemRect(n).center();
}

// a right press on a tree node, as a person makes it
void RightPress(const OpenWizard& w, QTreeWidgetItem* n) {
  const QPoint p = NodeCentre(w, n);
  QTest::mousePress(w.Tree()->viewport(), Qt::RightButton, {}, p);
  QTest::mouseRelease(w.Tree()->viewport(), Qt::RightButton, {}, p);
  // Runs what the press has posted, so that the caller can look at the menu straight away.
  QApplication::processEvents();
}

// a click on a menu's item
void ChooseItem(QMenu* menu, QAction* item) {
  // A failed ASSERT leaves only this helper. The calling test goes on with the failure recorded,
  // so later expectations may fail as a consequence of the first.
  ASSERT_TRUE(menu->isVisible());
  // ItemNamed gives nullptr for an item that is missing or hidden, and callers pass its result on
  // unchecked, so this is where such an item is reported.
  ASSERT_NE(item, nullptr);
  // The click needs a place inside the item. An item that is not laid out has an empty rectangle,
  // and its centre would hit nothing meaningful.
  const QRect r = menu->actionGeometry(item);
  ASSERT_FALSE(r.isEmpty()) << item->text().toStdString();
  QTest::mouseClick(menu, Qt::LeftButton, {}, r.center());
  QApplication::processEvents();
}

// Looks at the menu's own actions only, not into submenus, and passes over hidden ones. A nullptr
// therefore means "not offered to the user", which is what the tests for absent items rely on.
QAction* ItemNamed(QMenu* menu, const char* name) {
  for (QAction* a : menu->actions())
    if (a->objectName() == name && a->isVisible()) return a;
  return nullptr;
}

// The node's image number is kept in column 0 under the role after Qt::UserRole. A node without
// that data gives 0, so a missing image does not pass for one of the numbers expected here.
int Image(QTreeWidgetItem* n) { return n->data(0, Qt::UserRole + 1).toInt(); }

// One wizard serves all the cases: a right press on a category node either opens PopupMenuCreate
// or leaves it closed, and the contents of the add item are then checked for tabs 2, 3, 4, 7 and
// 9.
TEST_F(ShellTest, TheAddMenuOpensForEveryCategoryThatAddsElements) {
  OpenWizard w("FourBar");
  QMenu* menu = w.wizard->ExplorerForm->PopupMenuCreate;
  struct Case {
    int tab;
    bool menu;
  };
  for (const Case c : {Case{0, false}, Case{2, true}, Case{3, true}, Case{4, true}, Case{7, true}, Case{9, true},
                       Case{12, false}}) {
    SCOPED_TRACE(c.tab);
    RightPress(w, w.Category(c.tab));
    EXPECT_EQ(menu->isVisible(), c.menu);
    if (c.tab == 2) {
      // one item per kind of graphic element under "Add to ..."
      QAction* add = w.wizard->ExplorerForm->miAddElement;
      EXPECT_TRUE(add->isVisible());
      // The caption is put together from two resource texts, the second one in quotes, so the
      // check holds in whatever language the texts are loaded.
      EXPECT_EQ(add->text().toStdString(), GetResText(1291) + " \"" + GetResText(700) + "\"");
      ASSERT_NE(add->menu(), nullptr);
      // The expected number comes from the catalogue and not from a literal, so a new kind of
      // graphic element does not break the test as long as the menu offers it too.
      EXPECT_EQ(add->menu()->actions().size(), static_cast<int>(ElementTypeList(etGO).size()));
    }
    if (c.tab == 4 || c.tab == 7) {
      // joints and linear forces: one item per kind of the category
      QAction* add = w.wizard->ExplorerForm->miAddElement;
      EXPECT_TRUE(add->isVisible());
      ASSERT_NE(add->menu(), nullptr);
      // Tab 4 is compared with the joint kinds and tab 7 with the linear force kinds. One shared
      // number would not do, since the two lists are independent.
      EXPECT_EQ(add->menu()->actions().size(), static_cast<int>(ElementTypeList(c.tab == 4 ? etJoint : etLFrc).size()));
    }
    if (c.tab == 9) {
      // vector forces have no kinds: the add item adds
      QAction* add = w.wizard->ExplorerForm->miAddElement;
      EXPECT_TRUE(add->isVisible());
      EXPECT_EQ(add->menu(), nullptr);
      // Without a submenu the action itself carries the kind, and -1 stands for "no kind".
      EXPECT_EQ(add->data().toInt(), -1);
    }
    if (c.tab == 3) {
      // no hidden body: the single item of a new body
      EXPECT_FALSE(w.wizard->ExplorerForm->miAddElement->isVisible());
      // The fixture's bodies all start visible, so there is nothing to show again: miNewBody is
      // offered and miShowAllBodies is not.
      EXPECT_NE(ItemNamed(menu, "miNewBody"), nullptr);
      EXPECT_EQ(ItemNamed(menu, "miShowAllBodies"), nullptr);
    }
    // The menu is closed before the next case. Left open from tab 9, it could be taken for a menu
    // opened by tab 12, where none is expected.
    menu->hide();
  }
}

// The fixture has three bodies at indexes 0 to 2, so the new one is expected at index 3, in the
// list, in the tree and on the list page alike.
TEST_F(ShellTest, NewBodyFromTheAddMenuIsOneUndoStep) {
  OpenWizard w("FourBar");
  const std::string before = w.Text();
  const int records = w.model->UndoList.Count();
  RightPress(w, w.Category(3));
  QMenu* menu = w.wizard->ExplorerForm->PopupMenuCreate;
  ChooseItem(menu, ItemNamed(menu, "miNewBody"));
  ASSERT_EQ(w.model->BodyList.Count(), 4);
  EXPECT_EQ(w.wizard->fWActiveTab, 3);
  EXPECT_EQ(w.Category(3)->childCount(), 4);
  EXPECT_EQ(w.ListForm()->fData, w.model->BodyList[3]);
  // Exactly one record more: adding the body and opening its page must not leave separate steps,
  // or the single undo below would not get back to the old text.
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  // The first argument is the number of steps; the second is true for undo and false for redo.
  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(w.Text(), before);
  EXPECT_EQ(w.Category(3)->childCount(), 3);
}

// Goes through the submenu as a user would: the add item opens the list of kinds, and the kind is
// picked there. After that the joint, its text, the tree, the page and the undo list have to
// agree.
TEST_F(ShellTest, AJointOfAKindFromTheAddMenuJoinsTheListAndUndoTakesItBack) {
  OpenWizard w("FourBar");
  const std::string before = w.Text();
  const int records = w.model->UndoList.Count();
  const int joints = w.model->JointList.Count();
  RightPress(w, w.Category(4));
  QMenu* menu = w.wizard->ExplorerForm->PopupMenuCreate;
  QAction* add = w.wizard->ExplorerForm->miAddElement;
  ASSERT_NE(add->menu(), nullptr);
  // The add item has a submenu, so this click is meant to open the submenu and adds nothing by
  // itself.
  ChooseItem(menu, add);
  QMenu* kinds = add->menu();
  // If the click did not open the submenu, hovering over the item does, after the style's delay;
  // the 400 ms wait leaves time for that.
  if (!kinds->isVisible()) {
    QTest::mouseMove(menu, menu->actionGeometry(add).center());
    QTest::qWait(400);
  }
  // The kind is found by the action's data and not by its caption, which depends on the resource
  // texts. If no action has jkTransl, slider stays null and ChooseItem reports it.
  QAction* slider = nullptr;
  for (QAction* a : kinds->actions())
    if (a->data().toInt() == jkTransl) slider = a;
  ChooseItem(kinds, slider);
  ASSERT_EQ(w.model->JointList.Count(), joints + 1);
  // The count taken before the addition is also the index of the appended joint: with four joints
  // the new one is at index 4.
  auto* j = dynamic_cast<TJoint*>(w.model->JointList[joints]);
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(j->GetElementType(), jkTransl);
  // a new slider slides along y: its coordinate and both joint vectors
  auto* one = dynamic_cast<T1dofJoint*>(j->JointData.get());
  // The cast checks that the new joint got the data of a one-degree joint; the coordinate and the
  // joint vectors read below exist only there.
  ASSERT_NE(one, nullptr);
  ASSERT_NE(one->DofET(), nullptr);
  EXPECT_EQ(one->DofET()->GetETType(), etTV);
  // The three vectors must be exactly (0, 1, 0). Plain equality will do, because they are set
  // defaults and not results of a calculation.
  for (const TVector3& e : {one->DofET()->Axis(), one->JointVectors[0], one->JointVectors[1]}) {
    EXPECT_EQ(e.x, 0.0);
    EXPECT_EQ(e.y, 1.0);
    EXPECT_EQ(e.z, 0.0);
  }
  EXPECT_NE(w.Text().find("type=tv; ex=0; ey= 1.; ez=0;"), std::string::npos) << w.Text();
  EXPECT_EQ(w.wizard->fWActiveTab, 4);
  EXPECT_EQ(w.Category(4)->childCount(), joints + 1);
  EXPECT_EQ(w.ListForm()->fData, j);
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  // Kept for the redo below, which has to give the same text as the first addition did.
  const std::string added = w.Text();
  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(w.Text(), before);
  EXPECT_EQ(w.Category(4)->childCount(), joints);
  // redo brings the slider back with its kind
  w.wizard->MakeUnDo(1, false);
  EXPECT_EQ(w.Text(), added);
  ASSERT_EQ(w.model->JointList.Count(), joints + 1);
  // The joint is taken from the list anew and not through j, because the undo took j out of the
  // model and redo need not bring back the same object.
  EXPECT_EQ(dynamic_cast<TJoint*>(w.model->JointList[joints])->GetElementType(), jkTransl);
}

// Three commands make three undo steps: hide Coupler, wire frame for Rocker, show all bodies. The
// text is kept after the second one, so one undo must lead back to it and two more to the start.
TEST_F(ShellTest, HidingAndWireFrameFromTheElementMenuAreUndoSteps) {
  OpenWizard w("FourBar");
  const std::string before = w.Text();
  QMenu* menu = w.wizard->ExplorerForm->PopupMenu;
  // the menu of a body names it and shows its state
  RightPress(w, w.Node(3, "Coupler"));
  ASSERT_TRUE(menu->isVisible());
  QAction* visible = ItemNamed(menu, "miBodyVisible");
  QAction* wired = ItemNamed(menu, "miBodyWired");
  ASSERT_NE(visible, nullptr);
  ASSERT_NE(wired, nullptr);
  EXPECT_EQ(visible->text().toStdString(), FormatOneString(GetResText(1393), "Coupler"));
  EXPECT_TRUE(visible->isChecked());
  EXPECT_FALSE(wired->isChecked());
  // The numbers follow the body's state: 114 for a shown body, 142 for a hidden one and 143 for a
  // wire frame.
  EXPECT_EQ(Image(w.Node(3, "Coupler")), 114);
  ChooseItem(menu, visible);
  // BodyList keeps the fixture's order: Crank 0, Coupler 1, Rocker 2. The pointer is used only up
  // to the first undo; after that the test goes by text and node images.
  TBody* coupler = w.model->BodyList[1];
  EXPECT_FALSE(coupler->BodyVisible);
  EXPECT_EQ(Image(w.Node(3, "Coupler")), 142);
  EXPECT_NE(w.Text().find("visible=false"), std::string::npos);
  // A change of display state counts as a change of the model, since it is written to the text as
  // visible=false.
  EXPECT_TRUE(w.model->fModified);

  // a wire frame on another body
  RightPress(w, w.Node(3, "Rocker"));
  ChooseItem(menu, ItemNamed(menu, "miBodyWired"));
  EXPECT_TRUE(w.model->BodyList[2]->Wired);
  EXPECT_EQ(Image(w.Node(3, "Rocker")), 143);
  // The state with both toggles done, Coupler hidden and Rocker as a wire frame.
  const std::string hidden = w.Text();

  // a joint's menu has no body items (it adds to its category as its list page does)
  RightPress(w, w.Node(4, "Pin"));
  ASSERT_TRUE(menu->isVisible());
  // Goes through the actions directly, because ItemNamed would also pass over an item that is
  // merely hidden. Here the body items must not be in the menu at all.
  for (QAction* a : menu->actions()) {
    EXPECT_NE(a->objectName(), "miBodyVisible");
    EXPECT_NE(a->objectName(), "miBodyWired");
  }
  EXPECT_NE(ItemNamed(menu, "miAddToCategory"), nullptr);
  menu->hide();

  // with a hidden body the add menu shows them all again, in one step
  RightPress(w, w.Category(3));
  QMenu* add = w.wizard->ExplorerForm->PopupMenuCreate;
  // This item is offered only because Coupler is hidden at this point; the first test checks that
  // it is absent otherwise.
  ChooseItem(add, ItemNamed(add, "miShowAllBodies"));
  EXPECT_TRUE(coupler->BodyVisible);
  EXPECT_EQ(Image(w.Node(3, "Coupler")), 114);
  EXPECT_EQ(w.Category(3)->childCount(), 3);
  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(w.Text(), hidden);
  EXPECT_EQ(Image(w.Node(3, "Coupler")), 142);
  // and the two toggles are a step each
  w.wizard->MakeUnDo(2, true);
  EXPECT_EQ(w.Text(), before);
  EXPECT_EQ(Image(w.Node(3, "Coupler")), 114);
  EXPECT_EQ(Image(w.Node(3, "Rocker")), 114);
}

TEST_F(ShellTest, JointNodesShowTheirKind) {
  OpenWizard w("FourBar");
  // one revolute axis each (constant translations do not count)
  for (const char* name : {"Drive", "Pin", "Knee", "Pivot"}) EXPECT_EQ(Image(w.Node(4, name)), 56) << name;
  // Same number as for a shown body without wire frame in the test above.
  for (const char* name : {"Crank", "Coupler", "Rocker"}) EXPECT_EQ(Image(w.Node(3, name)), 114) << name;
}

// Ctrl+Alt with a letter or an arrow moves the focus or the active element. The list page and the
// tree's current node have to move together, so both are checked after each step.
TEST_F(ShellTest, CtrlAltKeysMoveBetweenElementsAndFields) {
  OpenWizard w("FourBar");
  // Starting at Rocker, index 2, the two Left keys go over Coupler to Crank, index 0.
  w.Click(w.Node(3, "Rocker"));
  QTreeWidget* tree = w.Tree();
  tree->setFocus();
  const auto ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
  // Left: the element before, down to the first
  QTest::keyClick(tree, Qt::Key_Left, ctrlAlt);
  EXPECT_EQ(w.ListForm()->fData, w.model->BodyList[1]);
  EXPECT_EQ(tree->currentItem(), w.Node(3, "Coupler"));
  QTest::keyClick(tree, Qt::Key_Left, ctrlAlt);
  EXPECT_EQ(w.ListForm()->fData, w.model->BodyList[0]);
  EXPECT_EQ(tree->currentItem(), w.Node(3, "Crank"));
  // N: the name field; X: the tree again; W: the view
  QTest::keyClick(tree, Qt::Key_N, ctrlAlt);
  EXPECT_TRUE(w.ListForm()->edName->hasFocus());
  // the edit does not take Ctrl+Alt+X as a typed "x"
  QTest::keyClick(w.ListForm()->edName, Qt::Key_X, ctrlAlt);
  EXPECT_TRUE(tree->hasFocus());
  // The name is still the one from the fixture, so the key did its work as a shortcut and left no
  // letter in the field.
  EXPECT_EQ(w.ListForm()->edName->text().toStdString(), "Crank");
  QTest::keyClick(tree, Qt::Key_W, ctrlAlt);
  EXPECT_TRUE(w.wizard->AllAnimationWindow->hasFocus());
}

TEST_F(ShellTest, F1AsksForHelpContextTwenty) {
  OpenWizard w("FourBar");
  w.Tree()->setFocus();
  // -1 tells "never asked" apart from a request with context 0.
  int32_t asked = -1;
  foundation::Services().MessageHelp = [&](int32_t ctx, const std::string&) { asked = ctx; };
  QTest::keyClick(w.Tree(), Qt::Key_F1);
  // The handler refers to the local variable asked and the services outlive this test, so it has
  // to be taken out before the function returns.
  foundation::Services().MessageHelp = nullptr;
  EXPECT_EQ(asked, 20);
}

// First F6 with a single model, which leaves its window visible, then with two. With two open, the
// next one after b is a again, so two steps make a full round.
TEST_F(ShellTest, F6GoesToTheNextOpenModelAndAloneDoesNothing) {
  OpenWizard a("FourBar");
  a.Tree()->setFocus();
  QTest::keyClick(a.Tree(), Qt::Key_F6);
  EXPECT_TRUE(a.wizard->isVisible());
  OpenWizard b("Faulty");
  // Opening b may have taken the activation, so a is made the active window again before its key
  // is sent.
  a.wizard->activateWindow();
  QApplication::processEvents();
  QTest::keyClick(a.Tree(), Qt::Key_F6);
  // The window system activates windows with a delay, so the test waits for the activation and
  // does not read the state at once.
  EXPECT_TRUE(QTest::qWaitForWindowActive(b.wizard.get()));
  b.Tree()->setFocus();
  // Ctrl+Space on the tree does the same as F6 and leads from b back to a.
  QTest::keyClick(b.Tree(), Qt::Key_Space, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitForWindowActive(a.wizard.get()));
}

// the bodies' page with the list of the body's points inside it
class TBodyPointsForm : public TElementListForm {
 public:
  // Builds the nested page: Points is a list form of its own with this page as its second
  // argument. Its panel is put into the layout of PanelForData, which makes it a child widget
  // there, and ChildForm and CurrentForm both refer to it.
  explicit TBodyPointsForm(TWizardForm* w) : TElementListForm(w, {}) {
    StdName = "Body";
    Points = new TDataListForm(w, this);
    Points->StdName = "Point";
    // The nested form calls this to get a new element when its add button is pressed; the caller
    // owns the result.
    Points->DataClass = [](TQWCustomObject* m) -> std::unique_ptr<TBasicElement> {
      return std::make_unique<TQW3DPoint>(m);
    };
    Points->PanelData->setObjectName("PointsPanel");
    PanelForData->layout()->addWidget(Points->PanelData);
    ChildForm = Points;
    CurrentForm = Points;
  }
  // The base goes first, since fData is read only after it has dealt with E. If fData is then not
  // a body, as with no element at all, the point list is left as it was.
  void SetCurrentData(TBasicElement* E) override {
    TElementListForm::SetCurrentData(E);
    if (auto* b = dynamic_cast<TBody*>(fData)) Points->ReplaceData(TEditList::Of(b->Points));
  }
  TDataListForm* Points;
};

// Gives two bodies a point each and presses Up on the point's node. The selection must go neither
// to the body that owns the point nor to the point of the body before, but to the element before
// its body.
TEST_F(ShellTest, UpFromASubElementPassesItsElementBy) {
  OpenWizard w("FourBar");
  // Entry 3 is the factory of the bodies' page. It is replaced before the first click on a body,
  // so that the page opened by that click is already the one with points.
  w.wizard->FormReferenceList[3] = [](TWizardForm* wz) -> TDataForm* { return new TBodyPointsForm(wz); };
  for (const char* body : {"Crank", "Coupler"}) {
    w.Click(w.Node(3, body));
    auto* form = dynamic_cast<TBodyPointsForm*>(w.wizard->ActiveForm());
    ASSERT_NE(form, nullptr);
    QTest::mouseClick(form->Points->btnAdd, Qt::LeftButton);
    // The new point shows up as a child node of the body; child(0) below relies on it.
    ASSERT_EQ(w.Node(3, body)->childCount(), 1) << body;
  }
  QTreeWidget* tree = w.Tree();
  struct Case {
    const char* body;
    // The expected nodes are looked up when the table is built, after the points have been added,
    // so they are nodes of the finished tree.
    QTreeWidgetItem* expected;
  };
  // the element before; for the first, the last element of the category before (none: that category)
  for (const Case c : {Case{"Coupler", w.Node(3, "Crank")}, Case{"Crank", w.Category(2)}}) {
    SCOPED_TRACE(c.body);
    w.Click(w.Node(3, c.body)->child(0));
    ASSERT_EQ(tree->currentItem(), w.Node(3, c.body)->child(0));
    // From Coupler's point the key leads to Crank. From Crank's point there is no body before, so
    // it leads to category 2, which has no elements here.
    QTest::keyClick(tree, Qt::Key_Up);
    EXPECT_EQ(tree->currentItem(), c.expected);
  }
}

// a drag of a tree node from one node to another, as a person makes it
void DragNode(const OpenWizard& w, QTreeWidgetItem* from, QTreeWidgetItem* to) {
  QWidget* vp = w.Tree()->viewport();
  // Both centres are taken before the press and hold for one scroll position, so the two nodes
  // must be in view together.
  const QPoint a = NodeCentre(w, from), b = NodeCentre(w, to);
  QTest::mousePress(vp, Qt::LeftButton, {}, a);
  // A short move of 6 pixels towards the target comes first, so that the drag begins at the source
  // node before the mouse jumps to the target. For a target at the same height, as when a node is
  // dropped on itself, the step goes up.
  QTest::mouseMove(vp, a + QPoint(0, b.y() > a.y() ? 6 : -6));
  QTest::mouseMove(vp, b);
  QTest::mouseRelease(vp, Qt::LeftButton, {}, b);
  QApplication::processEvents();
}

// The names in list order, to be compared with the tree's Children: list and tree have to show the
// same order after a move.
std::vector<std::string> BodyNames(const TQWMBSObject& m) {
  std::vector<std::string> r;
  for (int32_t i = 0; i < m.BodyList.Count(); ++i) r.push_back(m.BodyList[i]->GetName());
  return r;
}

// The moved element takes the index of the node it is dropped on. Crank (0) dropped on Rocker (2)
// gives Coupler, Rocker, Crank; Crank (2) dropped on Rocker, now at 1, gives Coupler, Crank,
// Rocker.
TEST_F(ShellTest, DraggingANodeMovesTheElementInItsList) {
  OpenWizard w("FourBar");
  const std::string before = w.Text();
  const int records = w.model->UndoList.Count();
  w.Click(w.Node(3, "Crank"));
  // down past two nodes, then back up by one
  DragNode(w, w.Node(3, "Crank"), w.Node(3, "Rocker"));
  const std::vector<std::string> moved{"Coupler", "Rocker", "Crank"};
  EXPECT_EQ(BodyNames(*w.model), moved);
  EXPECT_EQ(Children(w.Category(3)), moved);
  // The moved element stays the active one, on the page as in the tree, although its index has
  // changed.
  EXPECT_EQ(w.ListForm()->fData->GetName(), "Crank");
  EXPECT_EQ(w.Tree()->currentItem(), w.Node(3, "Crank"));
  EXPECT_TRUE(w.model->fModified);
  // the joints still name their bodies
  EXPECT_NE(w.Text().find("bd2=\"Crank\""), std::string::npos);
  w.Click(w.Node(3, "Crank"));
  DragNode(w, w.Node(3, "Crank"), w.Node(3, "Rocker"));
  EXPECT_EQ(BodyNames(*w.model), (std::vector<std::string>{"Coupler", "Crank", "Rocker"}));
  EXPECT_EQ(Children(w.Category(3)), BodyNames(*w.model));
  // each move is one undo step; undo puts the element and its references back
  const std::string twice = w.Text();
  EXPECT_EQ(w.model->UndoList.Count(), records + 2);
  w.wizard->MakeUnDo(2, true);
  EXPECT_EQ(w.Text(), before);
  EXPECT_EQ(Children(w.Category(3)), (std::vector<std::string>{"Crank", "Coupler", "Rocker"}));
  w.wizard->MakeUnDo(2, false);
  EXPECT_EQ(w.Text(), twice);
  EXPECT_EQ(Children(w.Category(3)), BodyNames(*w.model));
  // a joint too
  w.Click(w.Node(4, "Drive"));
  DragNode(w, w.Node(4, "Drive"), w.Node(4, "Pivot"));
  // Same rule as for bodies: Drive (0) dropped on Pivot (3) ends at index 3, and the three others
  // move up by one.
  EXPECT_EQ(Children(w.Category(4)), (std::vector<std::string>{"Pin", "Knee", "Pivot", "Drive"}));
  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(w.Text(), twice);
  EXPECT_EQ(Children(w.Category(4)), (std::vector<std::string>{"Drive", "Pin", "Knee", "Pivot"}));

  // refused: onto itself, onto a node of another category
  const std::vector<std::string> now = BodyNames(*w.model);
  // The refused drags must not leave an empty undo step either, so the count is kept along with
  // the order.
  const int steps = w.model->UndoList.Count();
  w.Click(w.Node(3, "Rocker"));
  DragNode(w, w.Node(3, "Rocker"), w.Node(3, "Rocker"));
  DragNode(w, w.Node(3, "Rocker"), w.Node(4, "Pin"));
  EXPECT_EQ(BodyNames(*w.model), now);
  EXPECT_EQ(Children(w.Category(3)), now);
  EXPECT_EQ(Children(w.Category(4)), (std::vector<std::string>{"Drive", "Pin", "Knee", "Pivot"}));
  EXPECT_EQ(w.model->UndoList.Count(), steps);
}

// The explorer ignores a press that comes too soon after a release. The two delays lie on either
// side of that limit, and the press events get their time by hand so that the test need not wait.
TEST_F(ShellTest, APressSoonAfterAReleaseIsNotTheExplorers) {
  OpenWizard w("FourBar");
  QWidget* vp = w.Tree()->viewport();
  const QPoint p = NodeCentre(w, w.Category(3));
  QTest::mouseClick(vp, Qt::LeftButton, {}, NodeCentre(w, w.Node(3, "Crank")));
  // a right press 100 ms after the release opens no menu, one 600 ms after does
  const ulong release = static_cast<ulong>(QTest::lastMouseTimestamp);
  // The short delay has to come first: after the long one the menu is open and would spoil the
  // check that it stays closed.
  for (const ulong delay : {100ul, 600ul}) {
    QMouseEvent press(QEvent::MouseButtonPress, p, vp->mapToGlobal(p), Qt::RightButton, Qt::RightButton, {},
                      QPointingDevice::primaryPointingDevice());
    // Puts the press exactly delay milliseconds after the release of the click above, whatever
    // time has really passed.
    press.setTimestamp(release - QTest::mouseDoubleClickInterval + delay);
    QApplication::sendEvent(vp, &press);
    QApplication::processEvents();
    EXPECT_EQ(w.wizard->ExplorerForm->PopupMenuCreate->isVisible(), delay > 500) << delay;
  }
}

// The whole round: copy from the page header's menu, look at the clipboard text, check it for
// pasting, paste, undo, redo.
TEST_F(ShellTest, AnElementCopiedToTheClipboardPastesBackAsOneUndoStep) {
  OpenWizard w("FourBar");
  const std::string before = w.Text();
  w.Click(w.Node(3, "Coupler"));
  TDataListForm* form = w.ListForm();
  // the header's menu, at a right click on it
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), form->PanelForName->mapToGlobal(QPoint(5, 5)));
  // The context menu event is sent directly to the header panel, with (5, 5) as local position and
  // the same point mapped to the screen, since the menu opens from that event and not from a mouse
  // press.
  QApplication::sendEvent(form->PanelForName, &menuEvent);
  QApplication::processEvents();
  ChooseItem(form->PopupMenuCopy, form->miToClipboard);
  const std::string copied = QGuiApplication::clipboard()->text().toStdString();
  // rfind with position 0 can only match at the very start, so this means "begins with".
  EXPECT_EQ(copied.rfind("with body", 0), 0u) << copied;
  EXPECT_NE(copied.find("name=\"Coupler\";"), std::string::npos) << copied;

  // the check alone changes nothing
  EXPECT_GT(w.wizard->DirectComponentAppend(false, "", "Coupler", false), 0);
  // With false as the last argument DirectComponentAppend only tells whether the text can be
  // pasted; a result above 0 means yes.
  EXPECT_EQ(w.Text(), before);
  const int records = w.model->UndoList.Count();
  // The first argument chooses the source: false takes the clipboard and true takes the file named
  // by the second. The last one now asks for the real insertion.
  EXPECT_GT(w.wizard->DirectComponentAppend(false, "", "Coupler", true), 0);
  ASSERT_EQ(w.model->BodyList.Count(), 4);
  TBody* pasted = w.model->BodyList[3];
  EXPECT_EQ(pasted->GetName(), "Coupler1");  // a name of its own
  // The mass is compared as text, because the field may hold an expression as well as a number.
  // The copy keeps it, while the name had to change as Coupler was taken.
  EXPECT_EQ(pasted->GetMassBody(), "2");
  EXPECT_EQ(Children(w.Category(3)).back(), pasted->GetName());
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  EXPECT_TRUE(w.model->fModified);
  const std::string after = w.Text();
  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(w.Text(), before);
  EXPECT_EQ(w.Category(3)->childCount(), 3);
  w.wizard->MakeUnDo(1, false);
  EXPECT_EQ(w.Text(), after);
  EXPECT_EQ(w.Category(3)->childCount(), 4);
}

TEST_F(ShellTest, WhatIsNoComponentIsRefusedAndChangesNothing) {
  OpenWizard w("FourBar");
  const std::string before = w.Text();
  // Nothing at all, blanks only, a plain word, a property without a header, and an end without a
  // beginning. For each of them 0 is returned.
  for (const char* text : {"", "   ", "hello", "m=2;", "with end;"}) {
    QGuiApplication::clipboard()->setText(text);
    EXPECT_EQ(w.wizard->DirectComponentAppend(false, "", "x", true), 0) << text;
  }
  // a file of the CAD text format says why
  const std::string qcf = w.dir.path + "/part.qcf";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the wizard reads it.
  std::ofstream(qcf) << "with body1; name=\"A\";\n";
  log.lines.clear();
  // The body text in the file would do in a .dat file, as the next test shows with a similar one;
  // here the .qcf file is refused with a message.
  EXPECT_EQ(w.wizard->DirectComponentAppend(true, qcf, "x", true), 0);
  ASSERT_FALSE(log.lines.empty());
  EXPECT_NE(log.lines.back().find(GetResText(1707)), std::string::npos) << log.lines.back();
  EXPECT_EQ(w.Text(), before);
  // A refused paste must not mark the model as changed either.
  EXPECT_FALSE(w.model->fModified);
}

TEST_F(ShellTest, AComponentFileIsAppended) {
  OpenWizard w("FourBar");
  const std::string file = w.dir.path + "/Wheel.dat";
  std::ofstream(file) << "with body1; name=\"Wheel\";\n  m=4; ixx=1; iyy=1; izz=1;\nwith end;\n";
  // A body from a file goes the same way as one from the clipboard and is appended after the three
  // of the fixture. Its name is free, so it stays Wheel without a number.
  EXPECT_GT(w.wizard->DirectComponentAppend(true, file, "Wheel", true), 0);
  ASSERT_EQ(w.model->BodyList.Count(), 4);
  EXPECT_EQ(w.model->BodyList[3]->GetName(), "Wheel");
  EXPECT_EQ(w.model->BodyList[3]->GetMassBody(), "4");
  EXPECT_EQ(Children(w.Category(3)).back(), "Wheel");
}

}  // namespace QW_UNIT
}  // namespace qw::test

namespace qw::test {
namespace QW_UNIT {

// the row (1-based, as the window counts) that shows the identifier
int IdentifierRow(TIdentifierForm* f, const std::string& name) {
  // The widget counts its rows from 0 and the window from 1, so the identifier in the first row
  // gives 1. A cell may have no item and is then passed over. If the name is not found the result
  // is -1, which no real row can have.
  for (int r = 0; r < f->StringGrid->rowCount(); ++r)
    if (f->StringGrid->item(r, 0) && f->StringGrid->item(r, 0)->text().toStdString() == name) return r + 1;
  return -1;
}

TEST_F(ShellTest, RenamingAndDeletingAnIdentifierAreUndoSteps) {
  OpenWizard w("FourBar");
  TIdentifierForm* idents = w.wizard->LIdentifierForm;
  const std::string before = w.Text();
  const int records = w.model->UndoList.Count();
  // a rename in the identifier window renames the uses too
  const int row = IdentifierRow(idents, "mc");
  ASSERT_GT(row, 0);
  idents->SelectCell(0, row);
  // The answer has to be set up before the double click: the dialog is modal, so the click does
  // not return until something closes it, here Button1.
  test::OnNextModal([](QWidget* d) {
    auto* f = qobject_cast<TIdenEditForm*>(d);
    ASSERT_NE(f, nullptr);
    f->EditName->setText("mcrank");
    f->Button1->click();
  });
  // The widget wants its own count from 0, hence row - 1, while SelectCell above took the row as
  // the window counts it.
  QTest::mouseDClick(idents->StringGrid->viewport(), Qt::LeftButton, {},
                     idents->StringGrid->visualItemRect(idents->StringGrid->item(row - 1, 0)).center());
  QApplication::processEvents();
  ASSERT_NE(w.model->IdentifierList->FindByName("mcrank"), nullptr);
  // The crank's mass is the expression "mc", so a rename that reached only the identifier list
  // would leave it naming something unknown.
  EXPECT_EQ(w.model->BodyList[0]->GetMassBody(), "mcrank");
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  const std::string renamed = w.Text();
  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(w.Text(), before);
  EXPECT_NE(IdentifierRow(idents, "mc"), -1);
  w.wizard->MakeUnDo(1, false);
  EXPECT_EQ(w.Text(), renamed);
  // Undone once more, so the deletion below starts from the fixture's text with the rename still
  // waiting to be redone.
  w.wizard->MakeUnDo(1, true);

  // a deletion writes the value into the uses; undo brings both back
  w.Click(w.Node(3, "Crank"));
  idents->SelectCell(0, IdentifierRow(idents, "mc"));
  idents->puDeleteIdentifier->trigger();
  QApplication::processEvents();
  ASSERT_EQ(w.model->IdentifierList->FindByName("mc"), nullptr);
  // The use gets the identifier's value, 1.5, so the body keeps its mass although mc is gone.
  EXPECT_EQ(w.model->BodyList[0]->GetMassBody(), "1.5");
  EXPECT_EQ(w.Find<TQwEdit>("edMass")->text().toStdString(), "1.5");
  const std::string deleted = w.Text();
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);  // the undone rename went
  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(w.Text(), before);
  ASSERT_NE(w.model->IdentifierList->FindByName("mc"), nullptr);
  EXPECT_NE(IdentifierRow(idents, "mc"), -1);
  EXPECT_EQ(w.Find<TQwEdit>("edMass")->text().toStdString(), "mc");
  w.wizard->MakeUnDo(1, false);
  EXPECT_EQ(w.Text(), deleted);
  // a change after the deletion undoes on its own
  w.wizard->MakeUnDo(1, true);
  // The deletion has been undone, so mc exists again and may be used in an expression. The one
  // undo after it must take back the typing alone.
  OpenWizard::TypeInto(w.Find<TQwEdit>("edMass"), "mc*2");
  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(w.Text(), before);
}

}  // namespace QW_UNIT
}  // namespace qw::test

namespace qw::test {
namespace QW_UNIT {

TEST_F(ShellTest, TheUsersOfAnIdentifierAreListedAndOneOpens) {
  OpenWizard w("FourBar");
  // the identifier window's menu item for the selected identifier
  TIdentifierForm* idents = w.wizard->LIdentifierForm;
  idents->SelectCell(0, IdentifierRow(idents, "mc"));
  idents->miShowIdentElements->trigger();
  QListWidget* picker = w.wizard->ElemListForm;
  ASSERT_NE(picker, nullptr);
  // The first entry is the identifier itself and the second the one element that uses it, shown
  // with its category text before the name.
  ASSERT_EQ(picker->count(), 2);
  EXPECT_EQ(picker->item(0)->text().toStdString(), "mc");
  EXPECT_EQ(picker->item(1)->text().toStdString(), GetResText(701) + "-->Crank#");
  // The list must be on the screen before the click, as the click goes to the place where the
  // entry is laid out.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
  QTest::mouseClick(picker->viewport(), Qt::LeftButton, {}, picker->visualItemRect(picker->item(1)).center());
  QApplication::processEvents();
  EXPECT_EQ(w.wizard->fWActiveTab, 3);
  EXPECT_EQ(w.ListForm()->fData, w.model->BodyList[0]);
  picker->close();
  QApplication::processEvents();
  // The wizard's pointer has to be empty after closing; the next part uses it to tell that no list
  // was opened.
  EXPECT_EQ(w.wizard->ElemListForm, nullptr);

  // nothing uses it: a message, naming what depends on it
  w.model->IdentifierList->AddIdentifier("k9", 3, true, posLast, "");
  // k10 depends on k9 but no element uses either of them. So k9 leads to a message that names k10,
  // and k10 to one without any dependants.
  w.model->IdentifierList->AddIdentifierExpression("k10", "k9*2", false, "");
  log.lines.clear();
  w.wizard->ShowIdentInfo("k9");
  EXPECT_EQ(w.wizard->ElemListForm, nullptr);
  ASSERT_FALSE(log.lines.empty());
  EXPECT_NE(log.lines.back().find(GetResText(1386) + ".\n\n" + FormatOneString(GetResText(1387), "k10")),
            std::string::npos)
      << log.lines.back();
  log.lines.clear();
  w.wizard->ShowIdentInfo("k10");
  ASSERT_FALSE(log.lines.empty());
  // Only the first five characters of the text are looked for, so that the name filled into it
  // plays no part.
  EXPECT_EQ(log.lines.back().find(GetResText(1387).substr(0, 5)), std::string::npos) << log.lines.back();
}

TEST_F(ShellTest, UnusedIdentifiersAreOfferedAndTheCheckedOnesGoInOneStep) {
  OpenWizard w("FourBar");
  w.model->IdentifierList->AddIdentifier("k9", 3, true, posLast, "");
  w.model->IdentifierList->AddIdentifierExpression("k10", "k9*2", false, "");
  w.model->IdentifierList->AddIdentifier("k11", 4, true, posLast, "");
  // The identifiers were put into the list directly and not through the window, so the window has
  // to fill itself anew.
  w.wizard->LIdentifierForm->Init();
  // Taken after the three additions: the undo must bring back k10 and k11, not the bare fixture.
  const std::string before = w.Text();
  std::vector<std::string> offered;
  test::OnNextModal([&offered](QWidget* d) {
    auto* list = d->findChild<TQWCheckListBox*>("CheckListBox");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(d->windowTitle().toStdString(), GetResText(1384));
    for (int i = 0; i < list->count(); ++i) offered.push_back(list->item(i)->text().toStdString());
    // Entries 0 and 1 are k10 and k11, as the order of offered confirms below.
    list->SetChecked(0, true);
    list->SetChecked(1, true);
    d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  w.wizard->LIdentifierForm->miUnUsedIdents->trigger();
  // k9 has k10 depending on it, mc and lc are used by the crank
  EXPECT_EQ(offered, (std::vector<std::string>{"k10", "k11"}));
  EXPECT_EQ(w.model->IdentifierList->FindByName("k10"), nullptr);
  EXPECT_EQ(w.model->IdentifierList->FindByName("k11"), nullptr);
  // k9 stays although nothing depends on it once k10 is gone: what may be deleted is settled when
  // the list is offered.
  ASSERT_NE(w.model->IdentifierList->FindByName("k9"), nullptr);
  EXPECT_TRUE(w.model->fModified);
  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(w.Text(), before);
}

}  // namespace QW_UNIT
}  // namespace qw::test

namespace qw::test {
namespace QW_UNIT {

TEST_F(ShellTest, TheDragInfoWindowShowsEachLineOnceAndItsButtonAborts) {
  OpenWizard w("FourBar");
  // A QPointer turns null when its object is deleted, which lets the test see that the window is
  // really gone and not only hidden.
  QPointer<TComponentDragInfoForm> info = new TComponentDragInfoForm(w.wizard.get());
  int cancelled = 0;
  info->fonDragCancel = [&cancelled](TComponentDragInfoForm* f) {
    // Closing is already set when the callback runs, so the receiver can tell that the window is
    // on its way out.
    EXPECT_TRUE(f->Closing);
    ++cancelled;
  };
  info->show();
  for (const char* line : {"first point", "first point", "second point", "first point"}) info->AddLine(line);
  // Only a line equal to the one just before it is dropped. Of the four calls the second adds
  // nothing, while the last one does, since "second point" stands between: first, second, first.
  ASSERT_EQ(info->ListBox->count(), 3);
  EXPECT_EQ(info->ListBox->item(1)->text().toStdString(), "second point");
  QTest::mouseClick(info->Button1, Qt::LeftButton);
  // The window deletes itself later, through a posted event. Without sending that event here it
  // would still exist at the checks below.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(cancelled, 1);
  EXPECT_TRUE(info.isNull());
  // Escape in its list closes it too
  info = new TComponentDragInfoForm(w.wizard.get());
  info->fonDragCancel = [&cancelled](TComponentDragInfoForm*) { ++cancelled; };
  info->show();
  QTest::keyClick(info->ListBox, Qt::Key_Escape);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(cancelled, 2);
  EXPECT_TRUE(info.isNull());
}

// The identifier form itself moves between the dock and the separate window; no second one is
// made. So the same idents pointer holds all the way through.
TEST_F(ShellTest, TheIdentifierListStaysOnTopInAWindowOfItsOwnAndComesBack) {
  OpenWizard w("FourBar");
  TIdentifierForm* idents = w.wizard->LIdentifierForm;
  ASSERT_TRUE(idents->btnSeparateWindow->isVisible());
  QTest::mouseClick(idents->btnSeparateWindow, Qt::LeftButton);
  QApplication::processEvents();
  QPointer<TIdentStayOnTopForm> host = w.wizard->IdentStayOnTopForm;
  ASSERT_FALSE(host.isNull());
  EXPECT_TRUE(host->isVisible());
  EXPECT_TRUE(host->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(host->windowTitle().toStdString(), GetResText(697));
  EXPECT_TRUE(host->isAncestorOf(idents));
  EXPECT_FALSE(idents->btnSeparateWindow->isVisible());
  EXPECT_FALSE(w.wizard->IdentifierDock->isVisible());
  // Kept to show that the way back into the dock leaves the table's contents alone.
  const int rows = idents->StringGrid->rowCount();
  host->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(host.isNull());
  EXPECT_EQ(w.wizard->IdentStayOnTopForm, nullptr);
  // The dock has its widget again, the same form as before. It must have been taken out of the
  // window before that was deleted, as a parent widget deletes its children.
  EXPECT_EQ(w.wizard->IdentifierDock->widget(), idents);
  EXPECT_TRUE(w.wizard->IdentifierDock->isVisible());
  EXPECT_TRUE(idents->btnSeparateWindow->isVisible());
  EXPECT_EQ(idents->StringGrid->rowCount(), rows);
}

}  // namespace QW_UNIT
}  // namespace qw::test

namespace qw::test {
namespace QW_UNIT {

TEST_F(ShellTest, APastedComponentsNewIdentifiersAreAskedFor) {
  OpenWizard w("FourBar");
  QGuiApplication::clipboard()->setText(
      "with const;\r\n  cnst=(kw# 2.5# \"wheel mass\");\r\nwith body1; name=\"Wheel\";\r\n  m=kw; ixx=1; iyy=1; izz=1;\r\n");
  std::vector<std::string> asked;
  // Set up before the paste, because the question for new identifiers is a modal dialog and the
  // paste waits for its answer.
  test::OnNextModal([&asked](QWidget* d) {
    auto* f = qobject_cast<TNewSymbolsFrm*>(d);
    ASSERT_NE(f, nullptr);
    for (int r = 0; r < f->StringGrid->rowCount(); ++r)
      if (f->StringGrid->item(r, 0)) asked.push_back(f->StringGrid->item(r, 0)->text().toStdString());
    // Accepting without a change takes over the proposed values, which is why kw is 2.5 below.
    f->accept();
  });
  EXPECT_GT(w.wizard->DirectComponentAppend(false, "", "Wheel", true), 0);
  EXPECT_NE(std::find(asked.begin(), asked.end(), "kw"), asked.end());
  TIdentifier* kw = w.model->IdentifierList->FindByName("kw");
  ASSERT_NE(kw, nullptr);
  EXPECT_DOUBLE_EQ(kw->GetValue(), 2.5);
  ASSERT_EQ(w.model->BodyList.Count(), 4);
  // The mass keeps the identifier's name and not its value, so the body follows a later change of
  // kw.
  EXPECT_EQ(w.model->BodyList[3]->GetMassBody(), "kw");
  // the pasted body is the active element, its node selected
  EXPECT_EQ(w.Tree()->currentItem(), w.Node(3, "Wheel"));
  // a second paste finds kw known: no question
  EXPECT_GT(w.wizard->DirectComponentAppend(false, "", "Wheel", true), 0);
  // No answer is set up for this paste. The body is simply added as the fifth, and as Wheel is
  // taken by now it gets the name Wheel1.
  EXPECT_EQ(w.model->BodyList.Count(), 5);
  EXPECT_EQ(w.model->BodyList[4]->GetName(), "Wheel1");
}

}  // namespace QW_UNIT
}  // namespace qw::test

namespace qw::test {
namespace QW_UNIT {

TEST_F(ShellTest, AnElementAddedFromAMenuOpensItsTab) {
  OpenWizard w("FourBar");
  const std::string before = w.Text();
  // The argument is the tab number, as in fWActiveTab, and not a kind of joint.
  w.wizard->AddElementFromMenu(4);
  EXPECT_EQ(w.wizard->fWActiveTab, 4);
  ASSERT_EQ(w.model->JointList.Count(), 5);
  EXPECT_EQ(w.ListForm()->fData, w.model->JointList[4]);
  EXPECT_EQ(w.Category(4)->childCount(), 5);
  w.wizard->AddElementFromMenu(3);
  EXPECT_EQ(w.wizard->fWActiveTab, 3);
  EXPECT_EQ(w.model->BodyList.Count(), 4);
  // a tab beyond the table adds nothing
  w.wizard->AddElementFromMenu(99);
  // The active tab is still the one from the call before, so a number out of range is ignored
  // without closing or changing the page.
  EXPECT_EQ(w.wizard->fWActiveTab, 3);
  // Two steps for the joint and the body. The call with 99 left no step of its own, or two undos
  // would not reach the old text.
  w.wizard->MakeUnDo(2, true);
  EXPECT_EQ(w.Text(), before);
}

}  // namespace QW_UNIT
}  // namespace qw::test

namespace qw::test {
namespace QW_UNIT {

TEST_F(ShellTest, LeavingTheTreeEndsTheMultiSelection) {
  OpenWizard w("FourBar");
  w.Click(w.Node(3, "Coupler"));
  for (const char* n : {"Crank", "Rocker"})
    QTest::mouseClick(w.Tree()->viewport(), Qt::LeftButton, Qt::ControlModifier, NodeCentre(w, w.Node(3, n)));
  // Three nodes were clicked but two are counted: the plain click on Coupler makes it the active
  // element, and only the clicks with Ctrl add to the multi-selection.
  ASSERT_EQ(w.wizard->ExplorerForm->SelList.size(), 2u);
  // Bold type marks the nodes of the multi-selection, so it must appear and go together with the
  // entries of SelList.
  EXPECT_TRUE(w.Node(3, "Crank")->font(0).bold());
  // a right press (the element menu) keeps it
  RightPress(w, w.Node(3, "Crank"));
  w.wizard->ExplorerForm->PopupMenu->hide();
  // The menu takes the focus from the tree as well, yet it works on the selected elements, so the
  // selection must outlast it.
  EXPECT_EQ(w.wizard->ExplorerForm->SelList.size(), 2u);
  // a click into the name field ends it
  w.Tree()->setFocus();
  // The tree had the focus until now, so this click takes it away to a field of the page, and that
  // ends the selection.
  QTest::mouseClick(w.ListForm()->edName, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(w.wizard->ExplorerForm->SelList.empty());
  EXPECT_FALSE(w.Node(3, "Crank")->font(0).bold());
}

}  // namespace QW_UNIT
}  // namespace qw::test

namespace qw::test {
namespace QW_UNIT {

TEST_F(ShellTest, ADroppedModelJoinsAsOneUndoStep) {
  OpenWizard w("FourBar");
  const std::string before = w.Text();
  // Stands for the model that a drag carries: one with a body of its own, separate from the
  // wizard's model.
  TQWMBSObject dragged(nullptr);
  ASSERT_TRUE(dragged.ReadFromString("with body1; name=\"Slider\";\r\n  m=3; ixx=1; iyy=1; izz=1;\r\n"));
  w.wizard->SetMouseMode(1);
  w.wizard->AddFromDrop(&dragged, "Slider");
  ASSERT_EQ(w.model->BodyList.Count(), 4);
  EXPECT_EQ(w.model->BodyList[3]->GetName(), "Slider");
  // The body is moved and not copied. The dragged model no longer holds it, so destroying that
  // model at the end of the test does not take the body away from the wizard's.
  EXPECT_EQ(dragged.BodyList.Count(), 0);
  EXPECT_EQ(w.Tree()->currentItem(), w.Node(3, "Slider"));
  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(w.Text(), before);
}

}  // namespace QW_UNIT
}  // namespace qw::test

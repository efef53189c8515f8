// F4 switches the view between the whole model and the current element, a
// tab switch draws what the tab wants, and the view takes the model's scene
// size.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAction>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <memory>

#include "cad/cad_object.h"
#include "input/forms/input_animation_window.h"
#include "input/forms/qw_wizard_form.h"
#include "model/mbs_object.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace QW_UNIT {

struct DrawingWizard {
  TempDir dir{"qwviewdrawing"};
  std::unique_ptr<TQWCADObject> model;
  std::unique_ptr<TQWWizardForm> wizard;
  TInpAnimationWindow* view = nullptr;
  DrawingWizard() {
    const std::string folder = dir.path + "/FourBar";
    std::filesystem::copy(std::string(QW_TEST_FIXTURES) + "/FourBar", folder, std::filesystem::copy_options::recursive);
    model = std::make_unique<TQWCADObject>();
    EXPECT_TRUE(model->ReadFromFile(folder));
    wizard = std::make_unique<TQWWizardForm>(nullptr, [this](QWidget* parent) -> QWidget* {
      view = new TInpAnimationWindow(parent);
      return view;
    });
    wizard->resize(900, 600);
    wizard->SetWizardProject(model.get());
    EXPECT_TRUE(ShowActive(*wizard));
  }
  ~DrawingWizard() {
    wizard.reset();
    model.reset();
  }
  QTreeWidget* Tree() const { return wizard->findChild<QTreeWidget*>("ObjectView"); }
  void Click(QTreeWidgetItem* n) const {
    Tree()->scrollToItem(n);
    QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, Tree()->visualItemRect(n).center());
    QApplication::processEvents();
  }
  QTreeWidgetItem* Node(int tab, int index) const {
    QTreeWidgetItem* cat = Tree()->topLevelItem(0)->child(tab);
    return index < 0 ? cat : cat->child(index);
  }
};

TEST(ViewDrawing, F4SwitchesBetweenTheWholeModelAndTheCurrentElement) {
  GuiLogCapture log;
  DrawingWizard w;
  ASSERT_NE(w.view, nullptr);
  w.Click(w.Node(3, 1));
  const bool before = w.view->fDrawFull;
  // from the tree as from any control of the window
  w.Tree()->setFocus();
  QTest::keyClick(w.Tree(), Qt::Key_F4);
  EXPECT_EQ(w.view->fDrawFull, !before);
  QTest::keyClick(w.Tree(), Qt::Key_F4);
  EXPECT_EQ(w.view->fDrawFull, before);
  // with a modifier it is no F4 of the window
  QTest::keyClick(w.Tree(), Qt::Key_F4, Qt::ShiftModifier);
  EXPECT_EQ(w.view->fDrawFull, before);
}

// a tab switch in the tree: the whole model or the current element as the
// tab wants it, but a whole view in which a body can be dragged stays; while
// a component is dragged, the images tab shows its element and every other
// tab the whole model
TEST(ViewDrawing, ATabSwitchDrawsWhatTheTabWants) {
  GuiLogCapture log;
  constexpr int kModel = 0, kImages = 2, kBodies = 3, kJoints = 4, kVectorForces = 9, kProtocol = 13;
  const struct {
    const char* what;
    int from;       // kind of the tab before
    bool fromFull;  // the whole model drawn before
    bool bodyDrag;  // a body can be dragged
    bool compDrag;  // a component is dragged over the view
    int to;         // kind of the tab clicked
    int element;    // the element node clicked, -1 the tab's own node
    bool full;      // the whole model drawn after
  } cases[] = {
      {"an element tab, from the whole model", kModel, true, false, false, kBodies, -1, false},
      {"a body clicked in the tree", kModel, true, false, false, kBodies, 1, false},
      {"the joints tab, from the whole model", kModel, true, false, false, kJoints, 0, false},
      {"the images tab, from the whole model", kModel, true, false, false, kImages, -1, false},
      {"an element tab keeps the element", kBodies, false, false, false, kJoints, -1, false},
      {"an element tab after F4 to the whole model", kBodies, true, false, false, kJoints, -1, false},
      {"the model tab, from an element", kBodies, false, false, false, kModel, -1, true},
      {"the force vector elements tab, from an element", kBodies, false, false, false, kVectorForces, -1, true},
      {"the protocol tab, from an element", kJoints, false, false, false, kProtocol, -1, true},
      {"the model tab keeps the whole model", kBodies, true, false, false, kModel, -1, true},
      {"the model tab after F4 to the element", kModel, false, false, false, kVectorForces, -1, true},
      {"body drag: the whole model stays", kModel, true, true, false, kBodies, 1, true},
      {"body drag: the whole model stays on the images tab", kModel, true, true, false, kImages, -1, true},
      {"body drag: an element view follows the tab", kBodies, false, true, false, kModel, -1, true},
      {"body drag: an element view stays on an element tab", kBodies, false, true, false, kJoints, -1, false},
      {"component drag: the images tab draws its element", kModel, true, false, true, kImages, -1, false},
      {"component drag: the images tab even while a body can be dragged", kModel, true, true, true, kImages, -1,
       false},
      {"component drag: an element tab draws the whole model", kModel, true, false, true, kJoints, -1, true},
      {"component drag: from the images tab to the bodies", kImages, false, false, true, kBodies, -1, true},
      {"component drag: the model tab", kBodies, false, false, true, kModel, -1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DrawingWizard w;
    ASSERT_NE(w.view, nullptr);
    const int from = w.wizard->TabIndexOfKind(c.from), to = w.wizard->TabIndexOfKind(c.to);
    ASSERT_GE(from, 0);
    ASSERT_GE(to, 0);
    if (from != 0) w.Click(w.Node(from, -1));
    ASSERT_EQ(w.wizard->fWActiveTab, from);
    if (c.compDrag) w.wizard->SetMouseMode(1);
    if (w.view->fDrawFull != c.fromFull) {
      w.Tree()->setFocus();
      QTest::keyClick(w.Tree(), Qt::Key_F4);
    }
    w.view->SetMouseDragBodyMode(c.bodyDrag);
    ASSERT_EQ(w.view->fDrawFull, c.fromFull);
    w.Click(w.Node(to, c.element));
    ASSERT_EQ(w.wizard->fWActiveTab, to);
    ASSERT_EQ(w.view->FCompDragMode, c.compDrag);
    EXPECT_EQ(w.view->fDrawFull, c.full);
    // the selection and the tool button go with the drawing
    EXPECT_EQ(w.view->SelectionMode, c.full ? smObject : smElement);
    QAction* button = w.view->Action("tbtnFullSingle");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->isChecked(), c.full);
    if (c.compDrag) w.wizard->SetMouseMode(0);
  }
}

TEST(ViewDrawing, TheViewTakesTheModelsSceneSize) {
  GuiLogCapture log;
  DrawingWizard w;
  EXPECT_DOUBLE_EQ(w.view->fCharactSize, w.model->fObjectSize);
  w.model->SetObjectSize(3.5);
  EXPECT_DOUBLE_EQ(w.view->fCharactSize, 3.5);
  // a closed window is no longer told
  w.wizard.reset();
  w.view = nullptr;
  w.model->SetObjectSize(2.0);
  EXPECT_FALSE(static_cast<bool>(w.model->FOnSizeChanged));
}

}  // namespace QW_UNIT
}  // namespace qw::test

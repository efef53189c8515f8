// F4 switches the view between the whole model and the current element, and
// the view takes the model's scene size.
#include <gtest/gtest.h>

#include <QApplication>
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

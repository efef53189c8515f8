// A polygon's vertex picked in the input view of the model wizard selects
// the vertex's row in the polygon editor; the editor gives the picking back
// when another kind's editor takes its place.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTableWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <filesystem>

#include "cad/cad_object.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "input/forms/graphic_editors.h"
#include "input/forms/graphic_kind_forms.h"
#include "input/forms/input_animation_window.h"
#include "input/forms/qw_wizard_form.h"
#include "model/bodies/points.h"
#include "model/mbs_object.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace kind_picking {
namespace {

void PickKind(QComboBox* combo, int k) {
  combo->showPopup();
  QAbstractItemView* view = combo->view();
  QApplication::processEvents();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(k, 0)).center());
  QApplication::processEvents();
}

struct PickWizard {
  TempDir dir{"qwkindpick"};
  std::unique_ptr<TQWCADObject> model;
  std::unique_ptr<TQWWizardForm> wizard;
  TInpAnimationWindow* view = nullptr;
  TGOForm* go = nullptr;
  PickWizard() {
    const std::string folder = dir.path + "/FourBar";
    std::filesystem::copy(std::string(QW_TEST_FIXTURES) + "/FourBar", folder, std::filesystem::copy_options::recursive);
    model = std::make_unique<TQWCADObject>();
    EXPECT_TRUE(model->ReadFromFile(folder));
    wizard = std::make_unique<TQWWizardForm>(nullptr, [this](QWidget* parent) -> QWidget* {
      view = new TInpAnimationWindow(parent);
      return view;
    });
    wizard->resize(1000, 700);
    wizard->SetWizardProject(model.get());
    EXPECT_TRUE(ShowActive(*wizard));
    auto* tree = wizard->findChild<QTreeWidget*>("ObjectView");
    QTreeWidgetItem* images = tree->topLevelItem(0)->child(2);
    tree->scrollToItem(images);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(images).center());
    QApplication::processEvents();
    go = dynamic_cast<TGOForm*>(wizard->ActiveForm());
    EXPECT_NE(go, nullptr);
    if (!go) return;
    QTest::mouseClick(go->btnAdd, Qt::LeftButton);
    QTest::mouseClick(go->GrEForm->btnAdd, Qt::LeftButton);
  }
  ~PickWizard() {
    wizard.reset();
    model.reset();
  }
};

TEST(KindFormPicking, AnImportedSurfaceEditorHidesTheVertexMarksUntilAskedFor) {
  PickWizard w;
  ASSERT_NE(w.go, nullptr);
  ASSERT_NE(w.view, nullptr);
  w.view->SetVerticesVisible(true);
  w.go->GrEForm->SetGEType(ge::ASC);
  auto* f = dynamic_cast<TASCForm*>(w.go->GrEForm->CurrentForm);
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(w.view->fVerticesVisible);
  f->chkVerticesVisible->setChecked(true);
  EXPECT_TRUE(w.view->fVerticesVisible);
  f->chkVerticesVisible->setChecked(false);
  EXPECT_FALSE(w.view->fVerticesVisible);
}

TEST(KindFormPicking, AVertexPickedInTheViewSelectsItsRowInThePolygonEditor) {
  TempDir dir{"qwkindpick"};
  const std::string folder = dir.path + "/FourBar";
  std::filesystem::copy(std::string(QW_TEST_FIXTURES) + "/FourBar", folder, std::filesystem::copy_options::recursive);
  auto model = std::make_unique<TQWCADObject>();
  ASSERT_TRUE(model->ReadFromFile(folder));
  TInpAnimationWindow* view = nullptr;
  auto wizard = std::make_unique<TQWWizardForm>(nullptr, [&view](QWidget* parent) -> QWidget* {
    view = new TInpAnimationWindow(parent);
    return view;
  });
  wizard->resize(1000, 700);
  wizard->SetWizardProject(model.get());
  ASSERT_TRUE(ShowActive(*wizard));
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(wizard->InputWindow(), view);
  // the images' tab, a new image with a polygon of three vertices
  auto* tree = wizard->findChild<QTreeWidget*>("ObjectView");
  QTreeWidgetItem* images = tree->topLevelItem(0)->child(2);
  tree->scrollToItem(images);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(images).center());
  QApplication::processEvents();
  auto* go = dynamic_cast<TGOForm*>(wizard->ActiveForm());
  ASSERT_NE(go, nullptr);
  QTest::mouseClick(go->btnAdd, Qt::LeftButton);
  ASSERT_NE(go->GrEForm, nullptr);
  QTest::mouseClick(go->GrEForm->btnAdd, Qt::LeftButton);
  PickKind(go->GrEForm->cbGETypeEx, ge::POLYGON);
  auto* poly = dynamic_cast<TPolyForm*>(go->GrEForm->CurrentForm);
  ASSERT_NE(poly, nullptr);
  for (int i = 0; i < 3; ++i) QTest::mouseClick(poly->btnAdd, Qt::LeftButton);
  auto* g = dynamic_cast<TGraphicObject*>(dynamic_cast<TQWMBSObject*>(model.get())->GOList[0]);
  auto* r = g->GEList[0]->Inp<IPolyRec>();
  ASSERT_EQ(r->Points.Count(), 3);
  // the editor listens to the view's picks
  ASSERT_TRUE(static_cast<bool>(view->OnSelectPoint));
  go->GrEForm->pcGE->setCurrentWidget(go->GrEForm->tsColors);
  view->OnSelectPoint(r->Points[1]);
  EXPECT_EQ(go->GrEForm->pcGE->currentIndex(), 0);
  EXPECT_EQ(poly->StringGrid->currentRow(), 1);
  EXPECT_EQ(poly->StringGrid->currentColumn(), 1);
  // a point of another element leaves the selection
  TQW3DPoint stranger(model.get());
  view->OnSelectPoint(&stranger);
  EXPECT_EQ(poly->StringGrid->currentRow(), 1);
  // a box's editor takes the polygon editor's place and the view's picking ends
  PickKind(go->GrEForm->cbGETypeEx, ge::BAR);
  EXPECT_FALSE(static_cast<bool>(view->OnSelectPoint));
  wizard.reset();
  model.reset();
}

}  // namespace
}  // namespace kind_picking
}  // namespace qw::test

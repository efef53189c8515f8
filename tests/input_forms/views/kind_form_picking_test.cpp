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
#include "graphics/kinds/asc.h"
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

// an imported surface's vertex picked in the view (the vertex token with its
// number from 1) selects the vertex's row and the parameters page; other
// picks leave the row; a box's editor takes the picking away
TEST(KindFormPicking, AnImportedSurfacesVertexPickedInTheViewSelectsItsRow) {
  PickWizard w;
  ASSERT_NE(w.go, nullptr);
  ASSERT_NE(w.view, nullptr);
  TGrEForm* list = w.go->GrEForm;
  list->SetGEType(ge::ASC);
  auto* g = dynamic_cast<TGraphicObject*>(dynamic_cast<TQWMBSObject*>(w.model.get())->GOList[0]);
  ASSERT_NE(g, nullptr);
  TGraphicElement* e = g->GEList[0];
  auto* r = e->Inp<IASCRec>();
  ASSERT_NE(r, nullptr);
  const double s = 0.3 * (w.model->fObjectSize > 0 ? w.model->fObjectSize : 1.0);
  r->Points = {{0.2 * s, 0.3 * s, 0.4 * s}, {s, 0.3 * s, 0.4 * s}, {0.2 * s, s, 0.4 * s}, {0.2 * s, 0.3 * s, s}};
  r->PointCount = 4;
  e->SetModified(true);
  e->GetDataGraphElem(true);
  list->CurrentForm->ReplaceCurrentData(e);
  auto* f = dynamic_cast<TASCForm*>(list->CurrentForm);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->PointGrid->rowCount(), 4);
  ASSERT_TRUE(static_cast<bool>(w.view->OnSelectPoint));

  struct Case {
    int index;  // the token's vertex number
    int row;    // the grid's current row afterwards
  };
  const Case cases[] = {{3, 2}, {1, 0}, {4, 3}, {5, 3}, {0, 3}, {-1, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    list->pcGE->setCurrentWidget(list->tsColors);
    SinglePoint().Index = c.index;
    w.view->OnSelectPoint(&SinglePoint());
    EXPECT_EQ(f->PointGrid->currentRow(), c.row);
    EXPECT_EQ(f->PointGrid->currentColumn(), 1);
    EXPECT_EQ(list->pcGE->currentIndex(), c.index >= 1 && c.index <= 4 ? 0 : list->pcGE->indexOf(list->tsColors));
  }
  // a point element is no vertex of the surface
  TQW3DPoint stranger(w.model.get());
  w.view->OnSelectPoint(&stranger);
  EXPECT_EQ(f->PointGrid->currentRow(), 3);

  // a click on each vertex as the view shows it, over the surface's own lines
  if (w.view->fDrawFull) w.view->btnFull_SingleClick();
  f->chkVerticesVisible->setChecked(true);
  ASSERT_TRUE(w.view->fVerticesVisible);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.view->PaintBox));
  w.view->FormPaint();
  using v3::Add;
  using v3::Mul;
  for (size_t k = 0; k < r->Points.size(); ++k) {
    SCOPED_TRACE(k);
    const TVector3 p =
        Add(g->goPosition(), Mul(g->goOrientation(), Add(e->GetPosition(), Mul(e->GetOrientation(), r->Points[k]))));
    int32_t x = 0, y = 0;
    w.view->PointToMouse(p, x, y);
    ASSERT_TRUE(w.view->PaintBox->rect().contains(x, y)) << x << "," << y;
    list->pcGE->setCurrentWidget(list->tsColors);
    f->PointGrid->setCurrentCell(k == 0 ? 1 : 0, 1);
    QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, {}, QPoint(x, y));
    QApplication::processEvents();
    EXPECT_EQ(f->PointGrid->currentRow(), static_cast<int>(k));
    EXPECT_EQ(list->pcGE->currentIndex(), 0);
  }

  // the box's editor takes the imported surface's place: the picking ends
  PickKind(list->cbGETypeEx, ge::BAR);
  EXPECT_FALSE(static_cast<bool>(w.view->OnSelectPoint));
}

}  // namespace
}  // namespace kind_picking
}  // namespace qw::test

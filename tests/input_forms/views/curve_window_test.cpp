// The curve editor's 3D window: opened once, titled and square, it draws the
// curve's image with the points of a point curve; a point clicked in it
// selects the point's row, an edit of the curve makes the image again, and
// closing the window or deleting the editor leaves no window behind.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPointer>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <filesystem>

#include "cad/cad_object.h"
#include "foundation/messages.h"
#include "graphics/graphic_object.h"
#include "input/forms/curve_editors.h"
#include "input/forms/input_animation_window.h"
#include "input/forms/qw_wizard_form.h"
#include "model/bodies/points.h"
#include "model/curves/curve.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace curve_window {
namespace {

constexpr TColor kYellow = 0x00FFFF, kRed = 0x0000FF;

struct CurveViewWizard {
  TempDir dir{"qwcurveview"};
  std::unique_ptr<TQWCADObject> model;
  std::unique_ptr<TQWWizardForm> wizard;
  TQWCurve* curve = nullptr;
  std::unique_ptr<TCurveForm> form;
  double a = 1.0;  // the side of the control square
  CurveViewWizard() {
    const std::string folder = dir.path + "/FourBar";
    std::filesystem::copy(std::string(QW_TEST_FIXTURES) + "/FourBar", folder, std::filesystem::copy_options::recursive);
    model = std::make_unique<TQWCADObject>();
    EXPECT_TRUE(model->ReadFromFile(folder));
    wizard = std::make_unique<TQWWizardForm>();
    wizard->resize(1000, 700);
    wizard->SetWizardProject(model.get());
    EXPECT_TRUE(ShowActive(*wizard));
    // a B-spline over the corners of a square parallel to the x-y plane, off the axes
    auto c = std::make_unique<TQWCurve>(model.get(), model.get());
    c->SetName("Track");
    c->SetCurveType(ct3DPoints);
    curve = c.get();
    model->CurveList.Add(std::move(c));
    a = (model->fObjectSize > 0 ? model->fObjectSize : 1.0);
    auto* d = static_cast<TQWCurve3DPoints*>(curve->CurveData.get());
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}})
      d->AddPoint(TVector3{(0.4 + x) * a, (0.4 + y) * a, 0.5 * a});
    curve->Refresh();
    form = std::make_unique<TCurveForm>(wizard.get());
    form->PanelData->setParent(wizard.get());
    form->PanelData->setGeometry(0, 0, 400, 500);
    form->PanelData->show();
    form->ReplaceData(TEditList::Of(model->CurveList));
    form->SetUnDoCopy(curve);
  }
  ~CurveViewWizard() {
    form.reset();
    wizard.reset();
    model.reset();
  }
  TCurve3DPointsForm* Points() const { return dynamic_cast<TCurve3DPointsForm*>(form->CurrentForm); }
};

// the pixel where the view draws a model point
QPoint Pixel(TInpAnimationWindow& v, const TVector3& p) {
  int32_t x = 0, y = 0;
  v.PointToMouse(p, x, y);
  return {x, y};
}

// pixels of a colour within r of a pixel
int ColourNear(const QImage& im, QPoint at, TColor colour, int r = 4) {
  int n = 0;
  for (int y = at.y() - r; y <= at.y() + r; ++y)
    for (int x = at.x() - r; x <= at.x() + r; ++x)
      if (im.rect().contains(x, y) && Near(im.pixel(x, y), colour, 60)) ++n;
  return n;
}

TEST(CurveWindow, OpensOnceAndShowsTheCurvesPointsWhichAreSelectedByAClick) {
  CurveViewWizard w;
  ASSERT_NE(w.Points(), nullptr);
  QTest::mouseClick(w.form->btnAnimate, Qt::LeftButton);
  QPointer<TInpAnimationWindow> view = w.form->AnimationWindow;
  ASSERT_FALSE(view.isNull());
  EXPECT_TRUE(view->isVisible());
  EXPECT_TRUE(view->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(view->windowTitle().toStdString(), GetResText(900));
  EXPECT_EQ(view->width(), view->height());
  EXPECT_DOUBLE_EQ(view->CharactSize(), w.model->fObjectSize);
  ASSERT_NE(w.curve->CurveGO, nullptr);
  EXPECT_EQ(view->fDrawObject, w.curve->CurveGO.get());
  // a second press opens no second window
  QTest::mouseClick(w.form->btnAnimate, Qt::LeftButton);
  EXPECT_EQ(w.form->AnimationWindow, view);
  int windows = 0;
  for (QWidget* t : QApplication::topLevelWidgets())
    if (dynamic_cast<TInpAnimationWindow*>(t) && t->isVisible()) ++windows;
  EXPECT_EQ(windows, 1);

  ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
  view->FormPaint();
  const QImage frame = view->PaintBox->grabFramebuffer();
  auto* d = static_cast<TQWCurve3DPoints*>(w.curve->CurveData.get());
  const std::vector<TVector3> points = d->NumericPoints();
  ASSERT_EQ(points.size(), 4u);
  // the markers of the points at their projections, the locked ends in red
  // over them, nothing yellow between
  for (size_t i = 0; i < points.size(); ++i) {
    SCOPED_TRACE(i);
    const QPoint at = Pixel(*view, points[i]);
    ASSERT_TRUE(frame.rect().contains(at)) << at.x() << "," << at.y();
    const bool end = i == 0 || i + 1 == points.size();
    EXPECT_GT(ColourNear(frame, at, end ? kRed : kYellow), 3);
  }
  // the image: the curve's middle drawn in its red
  auto* go = dynamic_cast<TGraphicObject*>(w.curve->CurveGO.get());
  ASSERT_NE(go, nullptr);
  EXPECT_GT(ColourNear(frame, Pixel(*view, go->GetVertex(go->VertexCount() / 2)), kRed, 2), 0);
  EXPECT_EQ(ColourNear(frame, Pixel(*view, TVector3{0.9 * w.a, 0.9 * w.a, 0.5 * w.a}), kYellow, 3), 0);
  // the start unlocked: its point shows in yellow
  QTest::mouseClick(w.form->chkLockedLeft, Qt::LeftButton, {}, QPoint(6, w.form->chkLockedLeft->height() / 2));
  ASSERT_FALSE(w.curve->LockedLeft);
  const QImage unlocked = view->PaintBox->grabFramebuffer();
  // (the red image still starts there)
  EXPECT_LT(ColourNear(unlocked, Pixel(*view, points[0]), kRed), ColourNear(frame, Pixel(*view, points[0]), kRed));
  EXPECT_GT(ColourNear(unlocked, Pixel(*view, points[0]), kYellow), 3);
  EXPECT_GT(ColourNear(unlocked, Pixel(*view, points[3]), kRed), 3);

  // the third point clicked: its row is the grid's current one
  w.Points()->StringGrid->setCurrentCell(1, 1);
  QTest::mouseClick(view->PaintBox, Qt::LeftButton, {}, Pixel(*view, points[2]));
  QApplication::processEvents();
  EXPECT_EQ(w.Points()->StringGrid->currentRow(), 3);
  EXPECT_EQ(w.model->fActiveElement, nullptr);
}

TEST(CurveWindow, AnEditRemakesTheImageAnotherCurveReplacesItAndClosingForgetsTheWindow) {
  CurveViewWizard w;
  QTest::mouseClick(w.form->btnAnimate, Qt::LeftButton);
  QPointer<TInpAnimationWindow> view = w.form->AnimationWindow;
  ASSERT_FALSE(view.isNull());
  auto* go = dynamic_cast<TGraphicObject*>(w.curve->CurveGO.get());
  ASSERT_NE(go, nullptr);
  // the clamped B-spline ends at its last point
  const TVector3 end = go->GetVertex(go->VertexCount());
  EXPECT_NEAR(end.y, 1.4 * w.a, 1e-9);
  // the last point moved up in the grid: the image ends there
  QTableWidget* grid = w.Points()->StringGrid;
  grid->setCurrentCell(4, 2);
  grid->editItem(grid->item(4, 2));
  QWidget* editor = grid->viewport()->focusWidget();
  ASSERT_NE(editor, nullptr);
  if (auto* le = qobject_cast<QLineEdit*>(editor)) le->selectAll();
  QTest::keyClicks(editor, QString::number(2 * w.a, 'g', 15));
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
  auto* remade = dynamic_cast<TGraphicObject*>(w.curve->CurveGO.get());
  ASSERT_NE(remade, nullptr);
  EXPECT_EQ(view->fDrawObject, remade);
  EXPECT_NEAR(remade->GetVertex(remade->VertexCount()).y, 2 * w.a, 1e-9);
  // another curve shown: the window draws that curve's image
  auto other = std::make_unique<TQWCurve>(w.model.get(), w.model.get());
  other->SetName("Circle");
  auto* e = static_cast<TQWCurveExpression*>(other->CurveData.get());
  e->X = "cos(p)";
  e->Y = "sin(p)";
  e->Z = "0";
  TQWCurve* circle = other.get();
  w.model->CurveList.Add(std::move(other));
  circle->Refresh();
  w.form->ReplaceCurrentData(circle);
  ASSERT_NE(circle->CurveGO, nullptr);
  EXPECT_EQ(view->fDrawObject, circle->CurveGO.get());
  // that curve deleted: the window draws the curve shown next, not the deleted image
  w.form->btnDeleteClick(nullptr);
  ASSERT_EQ(w.model->CurveList.Count(), 1);
  EXPECT_EQ(w.form->CurrentCurve(), w.curve);
  EXPECT_EQ(view->fDrawObject, w.curve->CurveGO.get());
  // closed, the window is forgotten; it opens again
  view->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(view.isNull());
  EXPECT_TRUE(w.form->AnimationWindow.isNull());
  QTest::mouseClick(w.form->btnAnimate, Qt::LeftButton);
  view = w.form->AnimationWindow;
  ASSERT_FALSE(view.isNull());
  // the last curve deleted: the window draws no image
  w.form->btnDeleteClick(nullptr);
  ASSERT_EQ(w.model->CurveList.Count(), 0);
  EXPECT_EQ(view->fDrawObject, nullptr);
  view->FormPaint();
  // the editor deleted with its window open takes the window along
  w.form.reset();
  QApplication::processEvents();
  EXPECT_TRUE(view.isNull());
}

}  // namespace
}  // namespace curve_window
}  // namespace qw::test

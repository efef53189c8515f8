// The input animation window of a model wizard on the four-bar model with
// images on two bodies (a box on the crank, a ball on the rocker): the body
// under the mouse is named, a click makes it current, an editor gets the
// picked surface point, the single view shows the current body alone, and a
// drag in body-drag mode moves the body with the mouse.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QWheelEvent>
#include <QTest>
#include <QTreeWidget>

#include <cmath>
#include <filesystem>
#include <memory>

#include "app/core/program_start.h"
#include "cad/cad_object.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "graphics/views/model_window.h"
#include "input/forms/data_list_form.h"
#include "input/forms/input_animation_window.h"
#include "input/forms/qw_wizard_form.h"
#include "input/forms/wizard_panels.h"
#include "model/bodies/body.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace {

class InputViewsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    InitViewsBeforeApplication();
    GuiApp();
    static std::string program = BinFolder() + "/test_input_views";
    static char* argv[] = {program.data(), nullptr};
    ASSERT_TRUE(StartProgram(1, argv));
    InitViews();
  }
  void TearDown() override { FinishProgram(); }
};
::testing::Environment* const kEnv = ::testing::AddGlobalTestEnvironment(new InputViewsEnvironment);

constexpr TColor kRed = 0x0000FF, kBlue = 0xFF0000;

Eigen::Vector3d E(const TVector3& v) { return {v.x, v.y, v.z}; }
Eigen::Matrix3d E(const TMatrix3& m) {
  Eigen::Matrix3d e;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) e(i, j) = m(i + 1, j + 1);
  return e;
}

bool Near(QRgb c, TColor colour, int tol = 40) {
  return std::abs(qRed(c) - int(colour & 0xFF)) <= tol && std::abs(qGreen(c) - int((colour >> 8) & 0xFF)) <= tol &&
         std::abs(qBlue(c) - int((colour >> 16) & 0xFF)) <= tol;
}

// the centre of the pixels of a colour in a frame, and their count
struct Blob {
  QPoint centre;
  int count = 0;
};
Blob Find(const QImage& im, TColor colour) {
  long long sx = 0, sy = 0;
  Blob b;
  for (int y = 0; y < im.height(); ++y)
    for (int x = 0; x < im.width(); ++x)
      if (Near(im.pixel(x, y), colour, 20)) {
        sx += x;
        sy += y;
        ++b.count;
      }
  if (b.count) b.centre = QPoint(static_cast<int>(sx / b.count), static_cast<int>(sy / b.count));
  return b;
}

TGraphicObject& AddImage(TQWCustomObject* m, int32_t kind, TColor colour) {
  auto go = std::make_unique<TGraphicObject>(m);
  TGraphicObject& ref = *go;
  go->SetName("Image" + std::to_string(m->GOList.Count() + 1));
  m->GOList.Add(std::unique_ptr<TCustomGraphicObject>(go.release()));
  auto e = std::make_unique<TGraphicElement>(m);
  e->SetGrElementType(kind);
  e->FGrObjectOwner = &ref;
  ColorToGLColor(e->Material.Diffuse, colour);
  ColorToGLColor(e->Material.Emission, colour);
  ColorToGLColor(e->Material.Specular, 0);
  ColorToGLColor(e->Material.Ambient, 0);
  if (kind == ge::BAR) e->Inp<IBarRec>()->box = CoorStr{{"0.5", "0.5", "0.5"}};
  if (kind == ge::ELLIPSOID) e->Inp<IEldRec>()->abc = CoorStr{{"0.3", "0.3", "0.3"}};
  ref.GEList.Add(std::move(e));
  ref.Refresh();
  return ref;
}

struct ViewWizard {
  TempDir dir{"qwinputview"};
  std::unique_ptr<TQWCADObject> model;
  std::unique_ptr<TQWWizardForm> wizard;
  TInpAnimationWindow* view = nullptr;
  TBody *crank = nullptr, *rocker = nullptr;

  ViewWizard() {
    const std::string folder = dir.path + "/FourBar";
    std::filesystem::copy(std::string(QW_TEST_FIXTURES) + "/FourBar", folder, std::filesystem::copy_options::recursive);
    model = std::make_unique<TQWCADObject>();
    EXPECT_TRUE(model->ReadFromFile(folder));
    AddImage(model.get(), ge::BAR, kRed);
    AddImage(model.get(), ge::ELLIPSOID, kBlue);
    crank = model->BodyList[0];
    rocker = model->BodyList[2];
    crank->fGoIndex = 0;
    rocker->fGoIndex = 1;
    // the bodies where the joints put them
    model->CalcSystemPosition(false);
    wizard = std::make_unique<TQWWizardForm>(nullptr, [this](QWidget* parent) -> QWidget* {
      view = new TInpAnimationWindow(parent);
      return view;
    });
    wizard->resize(1000, 700);
    wizard->SetWizardProject(model.get());
    EXPECT_TRUE(ShowActive(*wizard));
    EXPECT_NE(view, nullptr);
    view->SetGridType(0);
    view->SetAxesVisible(false);
    view->SetCharactSize(1.0);
    view->CameraView(1);
    view->FormResize();
    (void)Grab();
  }
  ~ViewWizard() {
    wizard.reset();
    model.reset();
  }
  QImage Grab() {
    view->FormPaint();
    return view->PaintBox->grabFramebuffer();
  }
  QTreeWidget* Tree() const { return wizard->findChild<QTreeWidget*>("ObjectView"); }
  std::string Panel(int i) const { return view->StatusPanel[i]->text().toStdString(); }
};

TEST(InputView, HoveringNamesTheBodyAndAClickMakesItCurrent) {
  GuiLogCapture log;
  ViewWizard w;
  // where the frame shows the two images
  const QImage frame = w.Grab();
  const Blob box = Find(frame, kRed), ball = Find(frame, kBlue);
  ASSERT_GT(box.count, 100);
  ASSERT_GT(ball.count, 100);
  QTest::mouseMove(w.view->PaintBox, box.centre);
  EXPECT_EQ(w.Panel(1), "Crank");
  EXPECT_EQ(w.Panel(0).rfind(GetResText(203) + " r=", 0), 0u) << w.Panel(0);
  QTest::mouseMove(w.view->PaintBox, ball.centre);
  EXPECT_EQ(w.Panel(1), "Rocker");
  QTest::mouseMove(w.view->PaintBox, QPoint(3, 3));
  EXPECT_EQ(w.Panel(1), "");
  // a click: the wizard shows the body
  QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, {}, ball.centre);
  QApplication::processEvents();
  ASSERT_NE(w.wizard->ActiveListForm(), nullptr);
  EXPECT_EQ(w.wizard->ActiveListForm()->fData, w.rocker);
  ASSERT_NE(w.Tree()->currentItem(), nullptr);
  EXPECT_EQ(w.Tree()->currentItem()->text(0).toStdString(), "Rocker");
  EXPECT_EQ(w.view->fDrawObject, w.rocker);
}

TEST(InputView, AnEditorThatAskedForAPointGetsThePickedSurfacePoint) {
  GuiLogCapture log;
  ViewWizard w;
  TVector3 got{9, 9, 9};
  TBasicElement* on = nullptr;
  w.view->OnGetPoint = [&](const TVector3& p, TBasicElement* o) {
    got = p;
    on = o;
  };
  const QImage frame = w.Grab();
  const struct {
    TBody* body;
    TColor colour;
    // the distance of a point of the body's frame from the analytic surface
    std::function<double(const Eigen::Vector3d&)> offSurface;
  } cases[] = {
      // the box image spans -0.25..0.25 in x and y, 0..0.5 in z
      {w.crank, kRed,
       [](const Eigen::Vector3d& p) {
         return std::fabs((p - Eigen::Vector3d(0, 0, 0.25)).cwiseAbs().maxCoeff() - 0.25);
       }},
      {w.rocker, kBlue, [](const Eigen::Vector3d& p) { return std::fabs(p.norm() - 0.3); }},
  };
  for (const auto& c : cases) {
    const Blob b = Find(frame, c.colour);
    for (const QPoint d : {QPoint(0, 0), QPoint(5, -4), QPoint(-6, 3)}) {
      on = nullptr;
      QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, {}, b.centre + d);
      ASSERT_EQ(on, c.body);
      EXPECT_LT(c.offSurface(E(got)), 0.005) << E(got).transpose();
    }
  }
  // the background gives nothing
  on = nullptr;
  QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(on, nullptr);
}

TEST(InputView, TheSingleViewShowsTheCurrentBodyAloneAtTheOrigin) {
  GuiLogCapture log;
  ViewWizard w;
  const QImage whole = w.Grab();
  const Blob box = Find(whole, kRed);
  QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, {}, box.centre);
  ASSERT_EQ(w.view->fDrawObject, w.crank);
  w.view->btnFull_SingleClick();
  EXPECT_EQ(w.view->SelectionMode, smElement);
  const QImage single = w.Grab();
  // the rocker is gone; the crank's box is drawn
  EXPECT_EQ(Find(single, kBlue).count, 0);
  EXPECT_GT(Find(single, kRed).count, 100);
  // back to the whole model
  w.view->btnFull_SingleClick();
  EXPECT_GT(Find(w.Grab(), kBlue).count, 100);
}

// a press on a body in body-drag mode hands the body to the model's drag
// solver until the release; a cancel puts the body back
TEST(InputView, ABodyDragRunsFromThePressToTheReleaseAndACancelRestores) {
  GuiLogCapture log;
  ViewWizard w;
  // the coordinates of a drag step reach the model as the object coordinates tool passes them
  w.model->fOnDragCoordinatesCompute = [](TQWMBSObject* m) { m->SetNewCoordValues(); };
  w.view->SetMouseDragBodyMode(true);
  const Blob box = Find(w.Grab(), kRed);
  const QPoint from = box.centre, to = from + QPoint(30, -20);
  QTest::mousePress(w.view->PaintBox, Qt::LeftButton, {}, from);
  ASSERT_EQ(w.view->fDragBody, w.crank);
  QTest::mouseMove(w.view->PaintBox, to);
  QTest::mouseRelease(w.view->PaintBox, Qt::LeftButton, {}, to);
  EXPECT_EQ(w.view->fDragBody, nullptr);
  EXPECT_EQ(w.model->DragBody, nullptr);
  const Blob after = Find(w.Grab(), kRed);
  ASSERT_GT(after.count, 100);
  // a cancelled drag puts the body back
  const TMatrix3 placed = w.crank->Orientation;
  QTest::mousePress(w.view->PaintBox, Qt::LeftButton, {}, after.centre);
  ASSERT_EQ(w.model->DragBody, w.crank);
  QTest::mouseMove(w.view->PaintBox, after.centre + QPoint(-25, 10));
  w.view->CancelOperations();
  EXPECT_LT((E(w.crank->Orientation) - E(placed)).norm(), 1e-9);
  QTest::mouseRelease(w.view->PaintBox, Qt::LeftButton, {}, after.centre);
}

TEST(InputViewKeys, TheWizardsKeysAndWheelReachTheView) {
  GuiLogCapture log;
  ViewWizard w;
  QTreeWidget* tree = w.wizard->findChild<QTreeWidget*>("ObjectView");
  tree->setFocus();
  // Ctrl+Alt+W: the view takes the focus
  QTest::keyClick(tree, Qt::Key_W, Qt::ControlModifier | Qt::AltModifier);
  QWidget* focus = QApplication::focusWidget();
  EXPECT_TRUE(focus == w.view || w.view->isAncestorOf(focus));
  // the wheel over the wizard moves the camera when the tree has no focus
  const double before = w.view->GLView->FDistance + w.view->GLView->TargetPnt.z;
  const QPointF at(10, 10);
  QWheelEvent wheel(at, w.wizard->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(w.wizard.get(), &wheel);
  EXPECT_NE(w.view->GLView->FDistance + w.view->GLView->TargetPnt.z, before);
  // Escape ends a component drag
  w.wizard->SetMouseMode(1);
  EXPECT_TRUE(w.view->FCompDragMode);
  tree->setFocus();
  QTest::keyClick(tree, Qt::Key_Escape);
  EXPECT_FALSE(w.view->FCompDragMode);
}

TEST(InputViewKeys, AMouseOperationShowsItsLinesAndTheButtonEndsIt) {
  GuiLogCapture log;
  ViewWizard w;
  w.view->SetMouseOperation(moSCBy3Point);
  QPointer<TComponentDragInfoForm> info = w.wizard->MouseOperationInfoForm;
  ASSERT_FALSE(info.isNull());
  EXPECT_TRUE(info->isVisible());
  EXPECT_EQ(info->windowTitle().toStdString(), w.view->MouseOperationName(moSCBy3Point));
  w.view->SendInfo("first point");
  w.view->SendInfo("first point");
  EXPECT_EQ(info->ListBox->count(), 1);
  QTest::mouseClick(info->Button1, Qt::LeftButton);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(w.view->fMouseOperation, moNone);
  EXPECT_TRUE(info.isNull());
  EXPECT_EQ(w.wizard->MouseOperationInfoForm, nullptr);
}

}  // namespace
}  // namespace qw::test

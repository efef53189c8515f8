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
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <cmath>
#include <filesystem>
#include <memory>

#include "app/core/program_start.h"
#include "cad/cad_object.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "graphics/views/model_window.h"
#include "input/forms/body_editor.h"
#include "input/forms/data_list_form.h"
#include "input/forms/input_animation_window.h"
#include "input/forms/qw_wizard_form.h"
#include "input/forms/wizard_panels.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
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

constexpr TColor kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00;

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
  if (kind == ge::ELLIPSOID && colour == kGreen) e->Inp<IEldRec>()->abc = CoorStr{{"0.1", "0.1", "0.1"}};
  else if (kind == ge::ELLIPSOID) e->Inp<IEldRec>()->abc = CoorStr{{"0.3", "0.3", "0.3"}};
  ref.GEList.Add(std::move(e));
  ref.Refresh();
  return ref;
}

struct ViewWizard {
  TempDir dir{"qwinputview"};
  std::unique_ptr<TQWCADObject> model;
  std::unique_ptr<TQWWizardForm> wizard;
  TInpAnimationWindow* view = nullptr;
  TBody *crank = nullptr, *rocker = nullptr, *free = nullptr;

  // withFreeBody: a fourth body held by no joint, a green ball at (-0.5, 0.4, 0)
  explicit ViewWizard(bool withFreeBody = false) {
    const std::string folder = dir.path + "/FourBar";
    std::filesystem::copy(std::string(QW_TEST_FIXTURES) + "/FourBar", folder, std::filesystem::copy_options::recursive);
    if (withFreeBody) {
      std::string text = ReadFile(folder + "/input.dat");
      text.insert(text.find("with joint1;"),
                  "with body1; name=\"Free\"; jointbody=true; x=-0.5; y=0.4; z=0;\n"
                  "  m=1; ixx=0.01; ixy=0; ixz=0; iyy=0.01; iyz=0; izz=0.01; rcx=0; rcy=0; rcz=0;\n");
      WriteFile(folder + "/input.dat", text);
    }
    model = std::make_unique<TQWCADObject>();
    EXPECT_TRUE(model->ReadFromFile(folder));
    AddImage(model.get(), ge::BAR, kRed);
    AddImage(model.get(), ge::ELLIPSOID, kBlue);
    crank = model->BodyList[0];
    rocker = model->BodyList[2];
    crank->fGoIndex = 0;
    rocker->fGoIndex = 1;
    if (withFreeBody) {
      AddImage(model.get(), ge::ELLIPSOID, kGreen);
      free = model->BodyList[3];
      EXPECT_EQ(free->GetName(), "Free");
      free->fGoIndex = 2;
    }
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
  // the operation's first hint is there; a line sent twice shows once
  const int lines = info->ListBox->count();
  w.view->SendInfo("first point");
  w.view->SendInfo("first point");
  EXPECT_EQ(info->ListBox->count(), lines + 1);
  QTest::mouseClick(info->Button1, Qt::LeftButton);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(w.view->fMouseOperation, moNone);
  EXPECT_TRUE(info.isNull());
  EXPECT_EQ(w.wizard->MouseOperationInfoForm, nullptr);
}

// a drag in body-drag mode: the picked point follows the mouse in the drag
// plane, so a free body's image moves with the mouse; each drag is one undo
// step, and the undo puts the body back
struct DragView : ViewWizard {
  explicit DragView(bool withFreeBody) : ViewWizard(withFreeBody) {
    view->SetMouseDragBodyMode(true);
  }
  void Drag(QPoint from, QPoint by) {
    QTest::mousePress(view->PaintBox, Qt::LeftButton, {}, from);
    for (int k = 1; k <= 4; ++k) QTest::mouseMove(view->PaintBox, from + by * k / 4);
    QTest::mouseRelease(view->PaintBox, Qt::LeftButton, {}, from + by);
    QApplication::processEvents();
  }
};

TEST(InputView, ADragMovesAFreeBodyWithTheMouseAndIsOneUndoStep) {
  GuiLogCapture log;
  DragView w(true);
  const Blob ball = Find(w.Grab(), kGreen);
  ASSERT_GT(ball.count, 30);
  const TVector3 start = w.free->Position;
  const Eigen::Matrix3d turn = E(w.free->Orientation);
  const int records = w.model->UndoList.Count();
  const QPoint by(40, -25);
  w.Drag(ball.centre, by);
  const Blob moved = Find(w.Grab(), kGreen);
  ASSERT_GT(moved.count, 30);
  EXPECT_LE((moved.centre - (ball.centre + by)).manhattanLength(), 3)
      << moved.centre.x() << "," << moved.centre.y() << " from " << ball.centre.x() << "," << ball.centre.y();
  EXPECT_GT((E(w.free->Position) - E(start)).norm(), 0.05);
  // carried, not turned
  EXPECT_LT((E(w.free->Orientation) - turn).norm(), 1e-6);
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  // the undo: where it was, in the model and on the screen
  w.wizard->MakeUnDo(1, true);
  EXPECT_LT((E(w.free->Position) - E(start)).norm(), 1e-9);
  const Blob back = Find(w.Grab(), kGreen);
  EXPECT_LE((back.centre - ball.centre).manhattanLength(), 1);
  // a press and release without a move records nothing
  w.Drag(back.centre, QPoint(0, 0));
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
}

TEST(InputView, ADraggedCrankTurnsAndTheUndoTurnsItBack) {
  GuiLogCapture log;
  DragView w(false);
  const Blob box = Find(w.Grab(), kRed);
  const Eigen::Matrix3d before = E(w.crank->Orientation), rocker = E(w.rocker->Orientation);
  const int records = w.model->UndoList.Count();
  w.Drag(box.centre, QPoint(30, -20));
  EXPECT_GT((E(w.crank->Orientation) - before).norm(), 0.05);
  // the joints hold the drag: the bodies placed from them again stay where they were dragged
  const Eigen::Matrix3d dragged = E(w.crank->Orientation);
  w.model->CalcSystemPosition(false);
  EXPECT_LT((E(w.crank->Orientation) - dragged).norm(), 1e-6);
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  w.wizard->MakeUnDo(1, true);
  EXPECT_LT((E(w.crank->Orientation) - before).norm(), 1e-9);
  EXPECT_LT((E(w.rocker->Orientation) - rocker).norm(), 1e-9);
}

// three clicks on the crank's box in the frame-by-three-points operation give
// the frame of those three picked points: origin at the first, x towards the
// second, z normal to the plane of the three
TEST(InputView, AFrameBuiltFromThreeClicksIsTheFrameOfThoseThreePoints) {
  GuiLogCapture log;
  ViewWizard w;
  const Blob box = Find(w.Grab(), kRed);
  const QPoint clicks[3] = {box.centre, box.centre + QPoint(7, 1), box.centre + QPoint(-2, 8)};
  // the points that a click there picks
  Eigen::Vector3d p[3];
  TVector3 got;
  TBasicElement* on = nullptr;
  w.view->OnGetPoint = [&](const TVector3& q, TBasicElement* o) {
    got = q;
    on = o;
  };
  for (int i = 0; i < 3; ++i) {
    on = nullptr;
    QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, {}, clicks[i]);
    ASSERT_EQ(on, w.crank);
    p[i] = E(got);
  }
  w.view->OnGetPoint = nullptr;
  std::string hint;
  TGrid frame;
  int calls = 0;
  w.view->SetMouseOperation(moSCBy3Point);
  // the first hint is the last line of the wizard's window of the operation
  TComponentDragInfoForm* info = w.wizard->MouseOperationInfoForm;
  ASSERT_NE(info, nullptr);
  ASSERT_GT(info->ListBox->count(), 0);
  EXPECT_EQ(info->ListBox->item(info->ListBox->count() - 1)->text().toStdString(), GetResText(1178));
  // the later hints, on their way to that window
  auto shown = w.view->fonSendInfo;
  w.view->fonSendInfo = [&hint, shown](const std::string& t) {
    hint = t;
    if (shown) shown(t);
  };
  w.view->fOnGetSC = [&](TGrid* g) {
    ++calls;
    ASSERT_NE(g, nullptr);
    frame = *g;
  };
  for (const QPoint c : clicks) QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, {}, c);
  ASSERT_EQ(calls, 1);
  EXPECT_EQ(hint, GetResText(1167));
  const Eigen::Vector3d x = (p[1] - p[0]).normalized(), z = x.cross(p[2] - p[0]).normalized(), y = z.cross(x);
  Eigen::Matrix3d expected;
  expected << x, y, z;
  EXPECT_LT((E(frame.Point) - p[0]).norm(), 1e-12);
  EXPECT_LT((E(frame.Orientation) - expected).norm(), 1e-9) << E(frame.Orientation);
  EXPECT_NEAR(E(frame.Orientation).determinant(), 1.0, 1e-9);
  // the receiver is called once: a further click gives nothing more
  QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, {}, clicks[2]);
  EXPECT_EQ(calls, 1);
  w.view->SetMouseOperation(moNone);
}

// a click on the free ball: the picked point lies on its sphere in the body's
// frame, in the whole view and in the single view of the body
TEST(InputView, APickedPointComesInTheBodyFrameInBothViews) {
  GuiLogCapture log;
  ViewWizard w(true);
  // the single view marks the body's own frame at its centre: the ball alone here
  w.free->OrientedPoints.Clear();
  TVector3 got{9, 9, 9};
  TBasicElement* on = nullptr;
  w.view->OnGetPoint = [&](const TVector3& q, TBasicElement* o) {
    got = q;
    on = o;
  };
  const Blob ball = Find(w.Grab(), kGreen);
  ASSERT_GT(ball.count, 30);
  QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, {}, ball.centre);
  ASSERT_EQ(on, w.free);
  EXPECT_NEAR(E(got).norm(), 0.1, 0.003) << E(got).transpose();
  // the body alone, at the origin
  w.view->OnGetPoint = nullptr;
  QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, {}, ball.centre);
  ASSERT_EQ(w.view->fDrawObject, w.free);
  w.view->btnFull_SingleClick();
  w.view->OnGetPoint = [&](const TVector3& q, TBasicElement* o) {
    got = q;
    on = o;
  };
  const Blob alone = Find(w.Grab(), kGreen);
  ASSERT_GT(alone.count, 30);
  for (const QPoint d : {QPoint(0, 0), QPoint(2, -1)}) {
    on = nullptr;
    QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, {}, alone.centre + d);
    ASSERT_EQ(on, w.free);
    // the pick reaches a few pixels: a little more on the larger single view
    EXPECT_NEAR(E(got).norm(), 0.1, 0.008) << E(got).transpose();
  }
}

// the current body is outlined in the highlight colour over its image; the
// other bodies are not
TEST(InputView, TheCurrentBodyIsOutlinedInTheHighlightColour) {
  GuiLogCapture log;
  ViewWizard w(true);
  // highlight pixels within two pixels of where an image lies in the plain frame
  const QImage plain = w.Grab();
  auto highlighted = [&plain](const QImage& im, TColor image) {
    int n = 0;
    for (int y = 2; y < im.height() - 2; ++y)
      for (int x = 2; x < im.width() - 2; ++x) {
        const QRgb c = im.pixel(x, y);
        if (!(qRed(c) > 180 && qGreen(c) > 180 && qBlue(c) < 100)) continue;
        bool near = false;
        for (int dy = -2; dy <= 2 && !near; ++dy)
          for (int dx = -2; dx <= 2 && !near; ++dx) near = Near(plain.pixel(x + dx, y + dy), image, 20);
        n += near;
      }
    return n;
  };
  EXPECT_EQ(highlighted(plain, kRed) + highlighted(plain, kGreen), 0);
  QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, {}, Find(plain, kRed).centre);
  ASSERT_EQ(w.view->fDrawObject, w.crank);
  QImage shot = w.Grab();
  EXPECT_GT(highlighted(shot, kRed), 20);
  EXPECT_EQ(highlighted(shot, kGreen), 0);
  // the free body current: the outline goes with it
  QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, {}, Find(plain, kGreen).centre);
  ASSERT_EQ(w.view->fDrawObject, w.free);
  shot = w.Grab();
  EXPECT_EQ(highlighted(shot, kRed), 0);
  EXPECT_GT(highlighted(shot, kGreen), 20);
}

// the building steps on given points (a body as the picked object): the
// results of the known cases, and degenerate input that leaves the step
TEST(InputView, BuildingStepsGiveTheKnownFramesPointsAndDirections) {
  GuiLogCapture log;
  ViewWizard w;
  TAnimationWindow& v = *w.view;
  TBasicElement* body = w.crank;
  const TVector3 none{0, 0, 0};
  // a normal and a point, with and without the reversed normal
  for (const bool reverse : {false, true}) {
    TGrid got;
    int calls = 0;
    v.SetMouseOperation(moSCByNormalAndPoint);
    v.ReverseNormal = reverse;
    v.fOnGetSC = [&](TGrid* g) {
      ++calls;
      got = *g;
    };
    v.SCBuildingProcess(body, {1, 1, 0}, {0, 0, 2});
    v.SCBuildingProcess(body, {2, 1, 0}, none);
    ASSERT_EQ(calls, 1);
    Eigen::Matrix3d expected = Eigen::Matrix3d::Identity();
    if (reverse) expected.diagonal() << 1, -1, -1;
    EXPECT_LT((E(got.Point) - Eigen::Vector3d(1, 1, 0)).norm(), 1e-12);
    EXPECT_LT((E(got.Orientation) - expected).norm(), 1e-12) << E(got.Orientation);
    v.SetMouseOperation(moNone);
  }
  // four points: the origin midway on the first line, z normal to both lines
  {
    TGrid got;
    v.SetMouseOperation(moSCBy4Point);
    v.fOnGetSC = [&](TGrid* g) { got = *g; };
    for (const TVector3& q : {TVector3{0, 0, 0}, TVector3{2, 0, 0}, TVector3{0, 0, 1}, TVector3{0, 1, 1}})
      v.SCBuildingProcess(body, q, none);
    EXPECT_LT((E(got.Point) - Eigen::Vector3d(1, 0, 0)).norm(), 1e-12);
    EXPECT_LT((E(got.Orientation) - Eigen::Matrix3d::Identity()).norm(), 1e-12);
    v.SetMouseOperation(moNone);
  }
  struct Case {
    TMouseOperation op;
    std::vector<TVector3> clicks;
    bool delivered;
    TVector3 point, normal;
  };
  const Case cases[] = {
      {moPointByCircleCenter, {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}}, true, {0, 0, 0}, {0, 0, 1}},
      {moVectorByCircleCenter, {{3, 2, 5}, {2, 3, 5}, {1, 2, 5}}, true, {2, 2, 5}, {0, 0, 1}},
      {moPointByCircleCenter, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, false, {}, {}},  // collinear
      {moPointBy2Points, {{1, 2, 3}, {1, 2, 3}}, true, {1, 2, 3}, {0, 0, 1}},
      {moPointBy2Points, {{0, 0, 0}, {2, 4, 6}}, true, {1, 2, 3}, {0, 0, 1}},
      {moVectorBy2Points, {{1, 1, 1}, {1, 1, 1}}, false, {}, {}},  // one point twice
      {moVectorBy2Points, {{1, 1, 1}, {1, 1, 4}}, true, {1, 1, 1}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.op));
    int calls = 0;
    TVector3 n, p;
    v.SetMouseOperation(c.op);
    v.SetOnGetNormal([&](const TVector3& an, const TVector3& ap, TBasicElement*) {
      ++calls;
      n = an;
      p = ap;
    });
    for (const TVector3& q : c.clicks) v.NormalBuildingProcess(body, q, none);
    EXPECT_EQ(calls, c.delivered ? 1 : 0);
    if (c.delivered) {
      EXPECT_LT((E(p) - E(c.point)).norm(), 1e-12);
      EXPECT_LT((E(n) - E(c.normal)).norm(), 1e-12);
    } else {
      EXPECT_EQ(v.MouseOperationCount, int(c.clicks.size()) - 1);  // the step stays
    }
    // ending the operation tells a waiting receiver (with nothing)
    v.SetMouseOperation(moNone);
    EXPECT_EQ(calls, 1);
  }
  // nothing picked: no step
  v.SetMouseOperation(moPointBy2Points);
  int calls = 0;
  v.SetOnGetNormal([&](const TVector3&, const TVector3&, TBasicElement*) { ++calls; });
  v.NormalBuildingProcess(nullptr, {1, 0, 0}, none);
  EXPECT_EQ(v.MouseOperationCount, 0);
  v.SetMouseOperation(moNone);
}

// an editor that picks a point element: the points of the bodies are marked
// (yellow, at their projected place), and a click on one hands it over
TEST(InputView, PointsAreMarkedWhileAnEditorPicksOneAndAClickHandsItOver) {
  GuiLogCapture log;
  ViewWizard w;
  auto p = std::make_unique<TQW3DPoint>(w.model.get());
  p->SetParent(w.rocker);
  p->SetCoordExpression(1, "0");
  p->SetCoordExpression(2, "0");
  p->SetCoordExpression(3, "0.45");
  p->RefreshNumeric();
  TQW3DPoint* point = p.get();
  w.rocker->Points.Add(std::move(p));
  const TVector3 global = v3::Add(w.rocker->Position, v3::Mul(w.rocker->Orientation, point->NumericValue));
  auto yellowAt = [](const QImage& im, QPoint c) {
    int n = 0;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        const QRgb q = im.pixel(c + QPoint(dx, dy));
        n += qRed(q) > 200 && qGreen(q) > 200 && qBlue(q) < 80;
      }
    return n;
  };
  int32_t x = 0, y = 0;
  w.view->PointToMouse(global, x, y);
  const QPoint at(x, y);
  EXPECT_EQ(yellowAt(w.Grab(), at), 0);  // nobody asks: no markers
  TBasicElement* picked = nullptr;
  w.view->OnSelectPoint = [&](TBasicElement* e) { picked = e; };
  EXPECT_GT(yellowAt(w.Grab(), at), 4);
  QTest::mouseMove(w.view->PaintBox, at);
  QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, {}, at);
  EXPECT_EQ(picked, point);
  // the single view of the rocker: the marker in the body's frame at the origin
  w.view->OnSelectPoint = nullptr;
  QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, {}, Find(w.Grab(), kBlue).centre);
  ASSERT_EQ(w.view->fDrawObject, w.rocker);
  w.view->btnFull_SingleClick();
  w.view->PointToMouse(point->NumericValue, x, y);
  EXPECT_GT(yellowAt(w.Grab(), QPoint(x, y)), 4);
}

// a direction from the face clicked: the box face towards the camera, its
// outward normal in the crank's frame (the crank stands turned by 90 degrees)
TEST(InputView, ADirectionFromAClickedFaceIsItsNormalInTheBodyFrame) {
  GuiLogCapture log;
  ViewWizard w;
  const Blob box = Find(w.Grab(), kRed);
  TVector3 n{0, 0, 0}, at{9, 9, 9};
  TBasicElement* on = nullptr;
  w.view->SetMouseOperation(moVectorByNormal);
  w.view->SetOnGetNormal([&](const TVector3& an, const TVector3& ap, TBasicElement* o) {
    n = an;
    at = ap;
    on = o;
  });
  // the status bar names the body and the normal under the mouse
  QTest::mouseMove(w.view->PaintBox, box.centre + QPoint(3, -2));
  EXPECT_EQ(w.Panel(1).rfind("Crank n=( ", 0), 0u) << w.Panel(1);
  QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, {}, box.centre + QPoint(3, -2));
  ASSERT_EQ(on, w.crank);
  // the face of the box that the camera sees, with its outward normal
  const Eigen::Vector3d local = E(at);
  Eigen::Vector3d::Index axis = 0;
  (local - Eigen::Vector3d(0, 0, 0.25)).cwiseAbs().maxCoeff(&axis);
  Eigen::Vector3d outward = Eigen::Vector3d::Zero();
  outward(axis) = local(axis) > (axis == 2 ? 0.25 : 0.0) ? 1 : -1;
  EXPECT_LT((E(n) - outward).norm(), 1e-3) << E(n).transpose() << " at " << local.transpose();
  EXPECT_NEAR(E(n).norm(), 1.0, 1e-9);
  w.view->SetMouseOperation(moNone);
}

// the body editor's pick button: a click on the body's image adds a point
// there, on the box's surface, and the button comes up again
TEST(InputView, ThePointPickedOnTheBodysImageBecomesANewPointOfTheBody) {
  GuiLogCapture log;
  ViewWizard w;
  const Blob box = Find(w.Grab(), kRed);
  QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, {}, box.centre);
  QApplication::processEvents();
  auto* form = dynamic_cast<TBodyForm*>(w.wizard->ActiveListForm());
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(form->fData, w.crank);
  const int before = w.crank->Points.Count();
  QTest::mouseClick(form->btn1Point, Qt::LeftButton);
  ASSERT_TRUE(form->btn1Point->isChecked());
  const Blob again = Find(w.Grab(), kRed);
  QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, {}, again.centre + QPoint(4, -3));
  QApplication::processEvents();
  ASSERT_EQ(w.crank->Points.Count(), before + 1);
  const TVector3 p = w.crank->Points[before]->Value();
  // the box image spans -0.25..0.25 in x and y, 0..0.5 in z
  EXPECT_LT(std::fabs((E(p) - Eigen::Vector3d(0, 0, 0.25)).cwiseAbs().maxCoeff() - 0.25), 0.005) << E(p).transpose();
  EXPECT_FALSE(form->btn1Point->isChecked());
  // the grid shows it in its new last row
  EXPECT_EQ(form->StringGrid->rowCount(), before + 2);
  EXPECT_FALSE(static_cast<bool>(w.view->OnGetPoint));
}

}  // namespace
}  // namespace qw::test

// The input animation window of a model wizard on the four-bar model with
// images on two bodies (a box on the crank, a ball on the rocker): the body
// under the mouse is named, a click makes it current, an editor gets the
// picked surface point, the single view shows the current body alone, and a
// drag in body-drag mode moves the body with the mouse.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QAction>
#include <QMenu>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QWheelEvent>
#include <QMouseEvent>
#include <QTest>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <cmath>
#include <filesystem>
#include <memory>

#include "app/core/program_start.h"
#include "cad/cad_object.h"
#include "cad/cad_records.h"
#include "graphics/graphic_element.h"
#include "graphics/graphic_object.h"
#include "graphics/views/model_window.h"
#include "input/forms/body_editor.h"
#include "input/forms/component_drag.h"
#include "input/forms/data_list_form.h"
#include "input/forms/graphic_editors.h"
#include "input/forms/input_animation_window.h"
#include "foundation/forms/qw_edit.h"
#include "input/forms/joint_editor.h"
#include "input/forms/joint_point_editor.h"
#include "input/forms/plot_window.h"
#include "graphics/kinds/polygon.h"
#include "graphics/kinds/profiled.h"
#include "foundation/contours/continuum_list.h"
#include "foundation/contours/contour.h"
#include "foundation/contours/curve_segment.h"
#include "model/contacts/contact.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "input/forms/qw_wizard_form.h"
#include "input/forms/wizard_panels.h"
#include "model/bodies/body.h"
#include "model/bodies/points.h"
#include "model/bodies/rigid_body_data.h"
#include "model/joints/joint.h"
#include "model/subsystems.h"
#include "model/forces/vector_force.h"
#include "model/forces/sfrc_data.h"
#include "model/forces/sfrc_element.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"
#include "tests/input_forms/views/view_wizard.h"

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

// a point of the rocker at (0, 0, 0.45) in its frame
TQW3DPoint* AddRockerPoint(ViewWizard& w) {
  auto p = std::make_unique<TQW3DPoint>(w.model.get());
  p->SetParent(w.rocker);
  p->SetCoordExpression(1, "0");
  p->SetCoordExpression(2, "0");
  p->SetCoordExpression(3, "0.45");
  p->RefreshNumeric();
  TQW3DPoint* point = p.get();
  w.rocker->Points.Add(std::move(p));
  return point;
}

// the scene grid the camera faces most, along the ray through the view's centre
TGrid* FacingGrid(ViewWizard& w) {
  TVector3 eye, ray;
  w.view->GLView->GetEyeBeam(w.view->GLView->vpLeft + w.view->GLView->vpWidth / 2.0, w.view->GLView->vpHeight / 2.0,
                             eye, ray);
  TGrid* facing = nullptr;
  for (TGrid* g : w.view->fGridList)
    if (!facing || std::fabs(Vec3Dot(g->Normal, ray)) > std::fabs(Vec3Dot(facing->Normal, ray))) facing = g;
  return facing;
}

TEST(InputView, HoveringNamesTheBodyAndAClickMakesItCurrent) {
  GuiLogCapture log;
  ViewWizard w;
  // where the frame shows the two images
  const QImage frame = w.Grab();
  const Blob box = Find(frame, kRed), ball = Find(frame, kBlue);
  ASSERT_GT(box.count, 100);
  ASSERT_GT(ball.count, 100);
  MoveMouse(w.view->PaintBox, box.centre);
  EXPECT_EQ(w.Panel(1), "Crank");
  EXPECT_EQ(w.Panel(0).rfind(GetResText(203) + " r=", 0), 0u) << w.Panel(0);
  MoveMouse(w.view->PaintBox, ball.centre);
  EXPECT_EQ(w.Panel(1), "Rocker");
  MoveMouse(w.view->PaintBox, QPoint(3, 3));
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
  // the bodies tab, made current by the click, shows its element alone
  ASSERT_FALSE(w.view->fDrawFull);
  EXPECT_EQ(w.view->SelectionMode, smElement);
  const QImage single = w.Grab();
  // the rocker is gone; the crank's box is drawn
  EXPECT_EQ(Find(single, kBlue).count, 0);
  EXPECT_GT(Find(single, kRed).count, 100);
  // its centre of mass is marked in its own frame: moved, the mark moves
  auto pixel = [&](const TVector3& p) {
    int32_t x = 0, y = 0;
    w.view->PointToMouse(p, x, y);
    return QPoint(x + 8, y - 8);
  };
  const TVector3 centre = w.crank->BodyData->rCenter, moved{0.0, 0.4, 0.0};
  w.crank->BodyData->rCenter = moved;
  const TChange c = Changes(single, w.Grab(), {pixel(centre), pixel(moved)}, 14);
  EXPECT_EQ(c.stray, 0) << c.changed;
  EXPECT_GT(c.near[0], 20);
  EXPECT_GT(c.near[1], 20);
  w.crank->BodyData->rCenter = centre;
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
  MoveMouse(w.view->PaintBox, to);
  QTest::mouseRelease(w.view->PaintBox, Qt::LeftButton, {}, to);
  EXPECT_EQ(w.view->fDragBody, nullptr);
  EXPECT_EQ(w.model->DragBody, nullptr);
  const Blob after = Find(w.Grab(), kRed);
  ASSERT_GT(after.count, 100);
  // a cancelled drag puts the body back
  const TMatrix3 placed = w.crank->Orientation, rockerPlaced = w.rocker->Orientation;
  QTest::mousePress(w.view->PaintBox, Qt::LeftButton, {}, after.centre);
  ASSERT_EQ(w.model->DragBody, w.crank);
  MoveMouse(w.view->PaintBox, after.centre + QPoint(-25, 10));
  ASSERT_GT((E(w.crank->Orientation) - E(placed)).norm(), 0.01);
  w.view->CancelOperations();
  // the whole loop goes back, not only the crank's chain
  EXPECT_LT((E(w.crank->Orientation) - E(placed)).norm(), 1e-9);
  EXPECT_LT((E(w.rocker->Orientation) - E(rockerPlaced)).norm(), 1e-9);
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

// Escape in the view puts a dragged body back and ends the drag; Delete
// deletes the wizard's current element (the tree's)
TEST(InputViewKeys, EscapeCancelsADragAndDeleteDeletesTheCurrentElement) {
  GuiLogCapture log;
  ViewWizard w(true);
  w.view->SetMouseDragBodyMode(true);
  const Blob ball = Find(w.Grab(), kGreen);
  const TVector3 start = w.free->Position;
  const int records = w.model->UndoList.Count();
  QTest::mousePress(w.view->PaintBox, Qt::LeftButton, {}, ball.centre);
  ASSERT_EQ(w.view->fDragBody, w.free);
  MoveMouse(w.view->PaintBox, ball.centre + QPoint(20, 10));
  ASSERT_GT((E(w.free->Position) - E(start)).norm(), 0.02);
  QTest::keyClick(w.view->PaintBox, Qt::Key_Escape);
  EXPECT_EQ(w.view->fDragBody, nullptr);
  EXPECT_LT((E(w.free->Position) - E(start)).norm(), 1e-9);
  // the release after it records nothing
  QTest::mouseRelease(w.view->PaintBox, Qt::LeftButton, {}, ball.centre + QPoint(20, 10));
  EXPECT_EQ(w.model->UndoList.Count(), records);
  // the free body current, then Delete in the view
  w.view->SetMouseDragBodyMode(false);
  QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, {}, ball.centre);
  ASSERT_EQ(w.view->fDrawObject, w.free);
  const int bodies = w.model->BodyList.Count();
  QTest::keyClick(w.view->PaintBox, Qt::Key_Delete);
  QApplication::processEvents();
  EXPECT_EQ(w.model->BodyList.Count(), bodies - 1);
  EXPECT_EQ(w.model->BodyList.IndexOf(w.free), -1);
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
    for (int k = 1; k <= 4; ++k) MoveMouse(view->PaintBox, from + by * k / 4);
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
  // drawn as the current body (outlined, with its frame): covering its old
  // place, gone from where it was dragged
  const QImage backImage = w.Grab();
  auto drawnNear = [&](QPoint at) {
    int n = 0;
    for (int y = at.y() - 8; y <= at.y() + 8; ++y)
      for (int x = at.x() - 8; x <= at.x() + 8; ++x) n += !Near(backImage.pixel(x, y), 0xFFFFFF, 30);
    return n;
  };
  EXPECT_GT(drawnNear(ball.centre), 200);
  EXPECT_EQ(drawnNear(ball.centre + by), 0);
  // a press and release without a move records nothing
  w.Drag(ball.centre, QPoint(0, 0));
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
}

// the bodies form shows the free body while it is dragged: an edit after the
// drag and that edit's undo keep the dragged position; each undo takes one step
TEST(InputView, AnEditAfterADragIsUndoneWithoutUndoingTheDrag) {
  GuiLogCapture log;
  DragView w(true);
  const Blob ball = Find(w.Grab(), kGreen);
  ASSERT_GT(ball.count, 30);
  // a click in body-drag mode starts a drag: make the body current first
  w.view->SetMouseDragBodyMode(false);
  QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, {}, ball.centre);
  ASSERT_NE(w.wizard->ActiveListForm(), nullptr);
  ASSERT_EQ(w.wizard->ActiveListForm()->fData, w.free);
  w.view->SetMouseDragBodyMode(true);
  // the bodies tab shows the body alone: F4 brings the whole model back
  ASSERT_FALSE(w.view->fDrawFull);
  w.Tree()->setFocus();
  QTest::keyClick(w.Tree(), Qt::Key_F4);
  ASSERT_TRUE(w.view->fDrawFull);
  // the current body's marks cover the ball's centre: the drag takes the ball
  // at a pixel of its own between its centre and its rim
  const QImage picture = w.Grab();
  const Blob current = Find(picture, kGreen);
  ASSERT_GT(current.count, 10);
  double rim = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (Near(picture.pixel(x, y), kGreen, 20)) rim = std::max(rim, std::hypot(x - current.centre.x(), y - current.centre.y()));
  QPoint grip = current.centre;
  double best = 1e9;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (Near(picture.pixel(x, y), kGreen, 20)) {
        const double off = std::fabs(std::hypot(x - current.centre.x(), y - current.centre.y()) - 0.6 * rim);
        if (off < best) best = off, grip = QPoint(x, y);
      }
  const TVector3 start = w.free->Position;
  int moves = 0;
  auto shown = w.view->OnBodyMove;
  ASSERT_TRUE(shown);
  w.view->OnBodyMove = [&moves, shown](TBody* b) {
    ++moves;
    shown(b);
  };
  w.Drag(grip, QPoint(30, 20));
  EXPECT_EQ(moves, 4);
  const TVector3 dragged = w.free->Position;
  ASSERT_GT((E(dragged) - E(start)).norm(), 0.05);
  auto* mass = w.wizard->findChild<QLineEdit*>("edMass");
  ASSERT_NE(mass, nullptr);
  ASSERT_TRUE(mass->isVisible());
  QTest::mouseClick(mass, Qt::LeftButton);
  mass->selectAll();
  QTest::keyClick(mass, Qt::Key_Delete);
  QTest::keyClicks(mass, "2.5");
  QTest::keyClick(mass, Qt::Key_Return);
  QApplication::processEvents();
  ASSERT_EQ(w.free->GetMassBody(), "2.5");
  // the edit's undo: the mass back, the body stays where the drag put it
  w.wizard->MakeUnDo(1, true);
  TBody* body = w.model->BodyList[3];
  EXPECT_EQ(body->GetMassBody(), "1");
  EXPECT_LT((E(body->Position) - E(dragged)).norm(), 1e-9);
  // the drag's undo: back at the start
  w.wizard->MakeUnDo(1, true);
  body = w.model->BodyList[3];
  EXPECT_LT((E(body->Position) - E(start)).norm(), 1e-9);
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

// the crank seen along its axis: a drag in steps of about a pixel along an
// arc about the pivot turns the crank at every step, and the grabbed point
// stays under the mouse (not left in place, not moved in jumps)
TEST(InputView, ACrankDraggedInSmallStepsFollowsTheMouse) {
  GuiLogCapture log;
  DragView w(false);
  w.view->CameraView(5);
  w.view->GLView->FDistance *= 0.4;
  w.view->FormResize();
  const Blob box = Find(w.Grab(), kRed);
  ASSERT_GT(box.count, 400);
  const QPoint from = box.centre + QPoint(static_cast<int>(0.3 * std::sqrt(box.count)), 0);
  QTest::mousePress(w.view->PaintBox, Qt::LeftButton, {}, from);
  ASSERT_EQ(w.view->fDragBody, w.crank);
  // the pivot's pixel at the height of the grabbed point
  const TVector3 grabbed = w.view->BodyStartPoint;
  int32_t px = 0, py = 0;
  w.view->PointToMouse(TVector3{0, 0, grabbed.z}, px, py);
  const QPointF pivot(px, py);
  const QPointF arm = QPointF(from) - pivot;
  const double radius = std::hypot(arm.x(), arm.y()), start = std::atan2(arm.y(), arm.x());
  ASSERT_GT(radius, 15.0);
  auto angle = [&] { return std::atan2(w.crank->Orientation(2, 1), w.crank->Orientation(1, 1)); };
  auto mouseAt = [&](double a) { return (pivot + radius * QPointF(std::cos(start + a), std::sin(start + a))).toPoint(); };
  // the grabbed point's pixel
  auto pointPixel = [&] {
    const TVector3 p = v3::Add(w.crank->Position, v3::Mul(w.crank->Orientation, w.view->DragBodyPoint));
    int32_t x = 0, y = 0;
    w.view->PointToMouse(p, x, y);
    return QPointF(x, y);
  };
  const int steps = static_cast<int>(0.6 * radius);  // 0.6 rad, a pixel a step
  int stuck = 0;
  double worst = 0.0;
  QPoint last = from;
  for (int k = 1; k <= steps; ++k) {
    const double before = angle();
    const QPoint at = mouseAt(0.6 * k / steps);
    if (at == last) continue;  // the same pixel: no move
    last = at;
    MoveMouse(w.view->PaintBox, at);
    if (std::fabs(std::remainder(angle() - before, 2 * M_PI)) < 1e-6) ++stuck;
    const QPointF off = pointPixel() - QPointF(at);
    worst = std::max(worst, std::hypot(off.x(), off.y()));
  }
  QTest::mouseRelease(w.view->PaintBox, Qt::LeftButton, {}, mouseAt(0.6));
  EXPECT_EQ(stuck, 0) << "of " << steps << " steps";
  EXPECT_LT(worst, 2.0);
}

// the icon switches of the view's menu: the centres of mass and the joints'
// degrees of freedom are marked where the model puts them, nothing else
// changes, both menu items of a kind follow, and the joint marks stay off
// while an editor picks a point
TEST(InputView, TheIconsOfCentresOfMassAndJointsComeWithTheirMenuItems) {
  GuiLogCapture log;
  ViewWizard w;
  const QImage plain = w.Grab();
  auto pixel = [&](const TVector3& p) {
    int32_t x = 0, y = 0;
    w.view->PointToMouse(p, x, y);
    return QPoint(x, y);
  };
  auto item = [&](const char* name) { return w.view->findChild<QAction*>(name); };
  ASSERT_NE(item("miShowCenterMass"), nullptr);
  ASSERT_NE(item("miShowCenterMass1"), nullptr);
  // the centres of mass: the points the bodies' data give, in the model frame
  std::vector<QPoint> centres;
  for (int32_t i = 0; i < w.model->BodyList.Count(); ++i) {
    TBody* b = w.model->BodyList[i];
    const Eigen::Vector3d c = E(b->Position) + E(b->Orientation) * E(b->BodyData->rCenter);
    centres.push_back(pixel({c.x(), c.y(), c.z()}));
  }
  item("miShowCenterMass")->trigger();
  EXPECT_TRUE(item("miShowCenterMass")->isChecked());
  EXPECT_TRUE(item("miShowCenterMass1")->isChecked());
  // an icon stands above and right of its point
  for (QPoint& c : centres) c += QPoint(8, -8);
  TChange c = Changes(plain, w.Grab(), centres, 14);
  EXPECT_EQ(c.stray, 0) << c.changed;
  for (size_t i = 0; i < centres.size(); ++i) EXPECT_GT(c.near[i], 20) << i;
  item("miShowCenterMass1")->trigger();
  EXPECT_FALSE(item("miShowCenterMass")->isChecked());
  EXPECT_EQ(Changes(plain, w.Grab(), {}, 0).changed, 0);

  // the joints' axes: the drive at the crank's origin, the pin at the
  // coupler's, the knee 0.6 along the coupler (the loop is not closed here),
  // the pivot at (0.6, 0, 0)
  TBody* coupler = w.model->BodyList[1];
  const Eigen::Vector3d knee = E(coupler->Position) + E(coupler->Orientation) * Eigen::Vector3d(0.6, 0, 0);
  std::vector<QPoint> joints = {pixel(w.crank->Position), pixel(coupler->Position),
                                pixel({knee.x(), knee.y(), knee.z()}), pixel({0.6, 0, 0})};
  // and each axis drawn from there along z (0.2 of the characteristic size)
  const std::vector<TVector3> axisEnds = {v3::Add(w.crank->Position, {0, 0, 0.2}),
                                          v3::Add(coupler->Position, {0, 0, 0.2}),
                                          {knee.x(), knee.y(), knee.z() + 0.2}, {0.6, 0, 0.2}};
  for (const TVector3& e : axisEnds) joints.push_back(pixel(e));
  item("miShowJoint1")->trigger();
  EXPECT_TRUE(item("miShowJoint")->isChecked());
  const QImage marked = w.Grab();
  c = Changes(plain, marked, joints, 16);
  EXPECT_EQ(c.stray, 0) << c.changed;
  for (size_t i = 0; i < 4; ++i) EXPECT_GT(c.near[i], 5) << i;
  // (an axis inside an image is hidden by it)
  EXPECT_GE(std::count_if(c.near.begin() + 4, c.near.end(), [](int n) { return n > 0; }), 2);
  // an editor picking a point: the joint marks are not drawn, the items stay checked
  w.view->OnSelectPoint = [](TBasicElement*) {};
  const QImage picking = w.Grab();
  w.view->SetShowJointIcons(false);
  EXPECT_EQ(Changes(picking, w.Grab(), {}, 0).changed, 0);
  w.view->SetShowJointIcons(true);
  EXPECT_TRUE(item("miShowJoint1")->isChecked());
  w.view->OnSelectPoint = nullptr;
  EXPECT_EQ(Changes(marked, w.Grab(), {}, 0).changed, 0);

  // show all, then hide all: every icon item unchecked but the connection points'
  item("miConnectionPoints")->trigger();
  ASSERT_TRUE(item("miConnectionPoints")->isChecked());
  item("miShowAll")->trigger();
  for (const char* name : {"miShowJoint", "miShowAFrc", "miShowLFrc", "miShowSFrc", "miShowSTrq1", "miShowCenterMass",
                           "miShowJoint1", "miShowAfrc1", "miShowLfrc1", "miShowSFrc1", "miShowSTrq",
                           "miShowCenterMass1"})
    EXPECT_TRUE(item(name)->isChecked()) << name;
  item("miHideAllIcons")->trigger();
  for (const char* name : {"miShowJoint", "miShowAFrc", "miShowLFrc", "miShowSFrc", "miShowSTrq1", "miShowCenterMass",
                           "miShowJoint1", "miShowAfrc1", "miShowLfrc1", "miShowSFrc1", "miShowSTrq",
                           "miShowCenterMass1"})
    EXPECT_FALSE(item(name)->isChecked()) << name;
  EXPECT_TRUE(item("miConnectionPoints")->isChecked());
  EXPECT_FALSE(w.view->fShowJointIcons);
  // the tool button's menu: the kinds the model has are enabled (joints, no forces)
  auto* button = w.view->findChild<QToolButton*>("tbtnShowIcons");
  ASSERT_NE(button, nullptr);
  ASSERT_NE(button->menu(), nullptr);
  w.view->puShowIconsPopup();
  EXPECT_TRUE(item("miShowJoint1")->isEnabled());
  EXPECT_FALSE(item("miShowAfrc1")->isEnabled());
  EXPECT_FALSE(item("miShowLfrc1")->isEnabled());
}

// the single view of a joint: body 1 at the origin and body 2 where the
// joint's own steps put it, wherever the model has the bodies; the knee's
// steps are 0.6 along x, then a turn about z
TEST(InputView, TheSingleJointViewPlacesTheBodiesByTheJointAlone) {
  GuiLogCapture log;
  ViewWizard w;
  w.view->CameraView(5);
  w.view->FormResize();
  TBody* coupler = w.model->BodyList[1];
  coupler->fGoIndex = 0;  // the crank's box on the coupler too
  auto* knee = dynamic_cast<TJoint*>(w.model->JointList[2]);
  ASSERT_NE(knee, nullptr);
  ASSERT_EQ(knee->GetName(), "Knee");
  w.view->SetDrawObject(knee);
  ASSERT_EQ(w.view->fDrawObjectType, awtJoint);
  w.view->btnFull_SingleClick();
  ASSERT_FALSE(w.view->fDrawFull);
  const QImage single = w.Grab();
  auto pixel = [&](const TVector3& p) {
    int32_t x = 0, y = 0;
    w.view->PointToMouse(p, x, y);
    return QPoint(x, y);
  };
  // the coupler's box at the origin, the rocker's ball at (0.6, 0, 0): the
  // box spans 0..0.5 in its own z, the ball is centred on its body
  const Blob box = Find(single, kRed), ball = Find(single, kBlue);
  ASSERT_GT(box.count, 100);
  ASSERT_GT(ball.count, 100);
  EXPECT_LE((ball.centre - pixel({0.6, 0, 0})).manhattanLength(), 3);
  EXPECT_LE((box.centre - pixel({0, 0, 0.25})).manhattanLength(), 3);
  // the model's placement of the rocker is elsewhere: the view does not use it
  ASSERT_GT(Eigen::Vector3d(w.rocker->Position.x - 0.6, w.rocker->Position.y, w.rocker->Position.z).norm(), 0.05);
  // the pin: the crank at the origin (the coupler's box is the same image:
  // it stands 0.2 along the crank's turned x)
  auto* pin = dynamic_cast<TJoint*>(w.model->JointList[1]);
  w.view->SetDrawObject(pin);
  const QImage pinView = w.Grab();
  EXPECT_EQ(Find(pinView, kBlue).count, 0);
  EXPECT_GT(Find(pinView, kRed).count, box.count);
}

// a T-force is marked by its icon at its point on body 2, a combination
// friction at its point on body 1, each only while its menu item is checked
// and no editor picks a point
TEST(InputView, ATForceIsMarkedAtItsPointOnBody2) {
  GuiLogCapture log;
  ViewWizard w;
  TAFrc* f = w.AddRockerToCrank<TAFrc>(w.model->AFrcList, "Push");
  const char* at[3] = {"0.1", "0.05", "0.5"};
  for (int32_t j = 1; j <= 3; ++j) f->SetPointExpression(2, j, at[j - 1]);
  const QImage plain = w.Grab();
  const Eigen::Vector3d p = E(w.crank->Position) + E(w.crank->Orientation) * Eigen::Vector3d(0.1, 0.05, 0.5);
  int32_t x = 0, y = 0;
  w.view->PointToMouse({p.x(), p.y(), p.z()}, x, y);
  w.view->puShowIconsPopup();
  QAction* item = w.view->findChild<QAction*>("miShowAfrc1");
  ASSERT_TRUE(item->isEnabled());
  item->trigger();
  EXPECT_TRUE(w.view->findChild<QAction*>("miShowAFrc")->isChecked());
  const TChange c = Changes(plain, w.Grab(), {QPoint(x + 8, y - 8)}, 14);
  EXPECT_EQ(c.stray, 0) << c.changed;
  EXPECT_GT(c.near[0], 20);
  w.view->OnSelectPoint = [](TBasicElement*) {};
  const QImage picking = w.Grab();
  item->trigger();
  EXPECT_EQ(Changes(picking, w.Grab(), {}, 0).changed, 0);
  w.view->OnSelectPoint = nullptr;
  // a combination friction on the rocker
  auto special = std::make_unique<TSpecialFrc>(w.model.get());
  TSpecialFrc* s = special.get();
  s->SFrcType = sfrcComboFriction;
  s->SFrcData = std::make_unique<TComboFriction>(w.model.get(), s);
  s->SetBody1(w.rocker);
  s->SetBody2(w.crank);
  const char* on1[3] = {"0", "0", "0.3"};
  for (int32_t j = 1; j <= 3; ++j) s->SetPointExpression(1, j, on1[j - 1]);
  w.model->SFrcList.Add(std::move(special));
  const QImage before = w.Grab();
  const Eigen::Vector3d q = E(w.rocker->Position) + E(w.rocker->Orientation) * Eigen::Vector3d(0, 0, 0.3);
  w.view->PointToMouse({q.x(), q.y(), q.z()}, x, y);
  // the menu's items follow the model's kinds when it opens
  QAction* sfrc = w.view->findChild<QAction*>("miShowSFrc");
  EXPECT_FALSE(sfrc->isEnabled());
  w.view->puShowIconsPopup();
  ASSERT_TRUE(sfrc->isEnabled());
  sfrc->trigger();
  const TChange d = Changes(before, w.Grab(), {QPoint(x + 8, y - 8)}, 14);
  EXPECT_EQ(d.stray, 0) << d.changed;
  EXPECT_GT(d.near[0], 20);
}

// the single view of a two-body element: its two bodies where the model has
// them; an element on one body only draws nothing of its own
TEST(InputView, TheSingleViewOfATwoBodyElementShowsItsBodies) {
  GuiLogCapture log;
  ViewWizard w;
  TAFrc* f = w.AddRockerToCrank<TAFrc>(w.model->AFrcList);
  // its points, which the view marks, away from the bodies' images
  f->SetPointExpression(1, 3, "1.5");
  f->SetPointExpression(2, 3, "1.5");
  const QImage whole = w.Grab();
  w.view->SetDrawObject(f);
  ASSERT_EQ(w.view->fDrawObjectType, awt2Bodies);
  w.view->btnFull_SingleClick();
  const QImage both = w.Grab();
  EXPECT_LE((Find(both, kRed).centre - Find(whole, kRed).centre).manhattanLength(), 1);
  EXPECT_LE((Find(both, kBlue).centre - Find(whole, kBlue).centre).manhattanLength(), 1);
  f->SetBody1(w.crank);
  const QImage none = w.Grab();
  EXPECT_EQ(Find(none, kRed).count, 0);
  EXPECT_EQ(Find(none, kBlue).count, 0);
}

// the single view of a contact draws its geometry where its bodies hold it:
// the two spheres of a sphere-sphere contact, the wire surface of a
// Z-surface contact over the square of the model's size on body 2 (its
// corners at z(p1, p2)) with the sphere on body 1; nothing else changes
TEST(InputView, TheSingleViewOfAContactDrawsItsGeometryOnItsBodies) {
  GuiLogCapture log;
  ViewWizard w;
  TContFrc* c = w.AddRockerToCrank<TContFrc>(w.model->CFrcList, "Touch");
  w.view->SetDrawObject(c);
  ASSERT_EQ(w.view->fDrawObjectType, awt2Bodies);
  w.view->btnFull_SingleClick();
  const QImage bare = w.Grab();
  auto pixel = [&](TBody* b, const Eigen::Vector3d& local) {
    const Eigen::Vector3d g = E(b->Position) + E(b->Orientation) * local;
    int32_t x = 0, y = 0;
    w.view->PointToMouse({g.x(), g.y(), g.z()}, x, y);
    return QPoint(x, y);
  };
  // the projected radius of a sphere about a point of a body
  auto radius = [&](TBody* b, const Eigen::Vector3d& centre, double r) {
    const QPoint c0 = pixel(b, centre);
    double most = 0;
    for (const Eigen::Vector3d& d : {Eigen::Vector3d(r, 0, 0), Eigen::Vector3d(0, r, 0), Eigen::Vector3d(0, 0, r)}) {
      const QPoint c1 = pixel(b, centre + E(b->Orientation).transpose() * d);
      most = std::max(most, std::hypot(c1.x() - c0.x(), c1.y() - c0.y()));
    }
    return static_cast<int>(std::ceil(most)) + 4;
  };

  c->SetElementType(ckSphereSphere);
  auto* ss = dynamic_cast<TContSphereSphere*>(c->CFrcData.get());
  ASSERT_NE(ss, nullptr);
  const char* c1[3] = {"0", "0", "0.3"};
  const char* c2[3] = {"0.1", "0", "0"};
  for (int32_t i = 1; i <= 3; ++i) {
    ss->SetCenter1Expression(i, c1[i - 1]);
    ss->SetCenter2Expression(i, c2[i - 1]);
  }
  ss->SetRadius1("0.15");
  ss->SetRadius2("0.1");
  ss->RefreshNumeric();
  const Eigen::Vector3d s1(0, 0, 0.3), s2(0.1, 0, 0);
  const TChange spheres = Changes(bare, w.Grab(), {pixel(w.rocker, s1), pixel(w.crank, s2)},
                                  std::max(radius(w.rocker, s1, 0.15), radius(w.crank, s2, 0.1)));
  EXPECT_EQ(spheres.stray, 0) << spheres.changed;
  EXPECT_GT(spheres.near[0], 20);
  EXPECT_GT(spheres.near[1], 20);

  c->SetElementType(ckZSphere);
  auto* zs = dynamic_cast<TContZSphere*>(c->CFrcData.get());
  ASSERT_NE(zs, nullptr);
  zs->Surface.fContactFunction = "0.2*p1*p2";
  for (int32_t i = 1; i <= 3; ++i) zs->SetSphereExpression(i, c1[i - 1]);
  zs->SetRadius("0.15");
  zs->RefreshNumeric();
  std::vector<QPoint> corners;
  for (double p1 : {-1.0, 1.0})
    for (double p2 : {-1.0, 1.0}) corners.push_back(pixel(w.crank, {p1, p2, 0.2 * p1 * p2}));
  const TChange surface = Changes(bare, w.Grab(), corners, 4);
  for (size_t k = 0; k < corners.size(); ++k) EXPECT_GT(surface.near[k], 0) << "corner " << k;
  EXPECT_GT(surface.changed, 200);
}

// the single view of a body: a vector is drawn from its point along its
// direction, a frame as a short triad of its axes; both are picked as the
// point elements
TEST(InputView, TheSingleBodyViewDrawsVectorsAlongTheirDirectionAndFramesAsTriads) {
  GuiLogCapture log;
  ViewWizard w;
  w.view->SetDrawObject(w.crank);
  w.view->btnFull_SingleClick();
  ASSERT_FALSE(w.view->fDrawFull);
  const QImage plain = w.Grab();
  auto pixel = [&](const TVector3& p) {
    int32_t x = 0, y = 0;
    w.view->PointToMouse(p, x, y);
    return QPoint(x, y);
  };
  // (the view looks along x) a unit vector along z at (0, 0.6, 0); a frame
  // at (0, -0.6, 0.2) turned 90 degrees about z (its x along the body's y)
  auto v = std::make_unique<TQW3DVector>(w.model.get());
  v->SetParent(w.crank);
  v->SetFromNumeric({0, 0.6, 0});
  v->RefreshNumeric();
  v->Vector = {0, 0, 1};
  TQW3DVector* vector = v.get();
  w.crank->Vectors.Add(std::move(v));
  auto f = std::make_unique<TQW3dOrientedPoint>(w.model.get());
  f->SetParent(w.crank);
  f->SetFromNumeric({0, -0.6, 0.2});
  f->RefreshNumeric();
  f->SetAxis(1, 3);
  f->SetAngle(1, 90);
  f->CalcOrientation();
  TQW3dOrientedPoint* frame = f.get();
  w.crank->OrientedPoints.Add(std::move(f));
  const Eigen::Matrix3d a = E(frame->Orientation);
  ASSERT_LT((a.col(0) - Eigen::Vector3d(0, 1, 0)).norm(), 1e-9);
  const QImage marked = w.Grab();
  // where the marks may be: the two points, the vector's end 0.2 along z, the
  // frame's three axis ends 0.2 along its turned axes
  const std::vector<QPoint> at = {pixel({0, 0.6, 0}), pixel({0, 0.6, 0.2}), pixel({0, -0.6, 0.2}),
                                  pixel({0, -0.4, 0.2}), pixel({-0.2, -0.6, 0.2}), pixel({0, -0.6, 0.4})};
  // (and the lines between them)
  std::vector<QPoint> allowed = at;
  for (const auto& [from, to] : {std::pair{0, 1}, std::pair{2, 3}, std::pair{2, 4}, std::pair{2, 5}})
    for (int k = 1; k < 8; ++k) allowed.push_back(at[from] + (at[to] - at[from]) * k / 8);
  const TChange c = Changes(plain, marked, allowed, 5);
  EXPECT_EQ(c.stray, 0) << c.changed;
  for (size_t i = 0; i < at.size(); ++i) EXPECT_GT(c.near[i], 0) << i;
  // the vector in its axis colour (red), the frame's x in red along y, its z
  // in blue
  auto colourNear = [&](QPoint p, TColor colour) {
    for (int y = p.y() - 2; y <= p.y() + 2; ++y)
      for (int x = p.x() - 2; x <= p.x() + 2; ++x)
        if (Near(marked.pixel(x, y), colour, 60)) return true;
    return false;
  };
  EXPECT_TRUE(colourNear((at[0] + at[1]) / 2, kRed));
  EXPECT_TRUE(colourNear((at[2] + at[3]) / 2, kRed));
  EXPECT_TRUE(colourNear((at[2] + at[5]) / 2, kBlue));
  // a click on the marks picks the point elements
  TBasicElement* picked = nullptr;
  w.view->OnSelectPoint = [&](TBasicElement* p) { picked = p; };
  for (const auto& [where, element] : {std::pair{at[0], static_cast<TBasicElement*>(vector)},
                                       std::pair{at[2], static_cast<TBasicElement*>(frame)}}) {
    picked = nullptr;
    QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, {}, where);
    EXPECT_EQ(picked, element);
  }
  w.view->OnSelectPoint = nullptr;
}

// the single view of an image whose current element is a polygon marks the
// polygon's vertices where the image's frame puts them, and shows vertices
// from then on
TEST(InputView, TheSingleImageViewMarksThePolygonsVertices) {
  GuiLogCapture log;
  ViewWizard w;
  auto* go = dynamic_cast<TGraphicObject*>(w.model->GOList[0]);
  ASSERT_NE(go, nullptr);
  auto e = std::make_unique<TGraphicElement>(w.model.get());
  e->SetGrElementType(ge::POLYGON);
  e->FGrObjectOwner = go;
  auto* poly = e->Inp<IPolyRec>();
  ASSERT_NE(poly, nullptr);
  const std::vector<TVector3> vertices = {{0, 0.6, 0}, {0, 0.6, 0.4}, {0, 0.9, 0.2}};
  for (const TVector3& v : vertices) {
    auto p = std::make_unique<TQW3DPoint>(w.model.get());
    p->SetParent(e.get());
    p->SetFromNumeric(v);
    poly->Points.Add(std::move(p));
  }
  poly->PointCount = poly->Points.Count();
  go->GEList.Add(std::move(e));
  go->GEList.Tag = 1;
  go->Refresh();
  w.view->SetDrawObject(go);
  ASSERT_EQ(w.view->fDrawObjectType, awtGO);
  w.view->btnFull_SingleClick();
  ASSERT_FALSE(w.view->fDrawFull);
  w.view->fVerticesVisible = false;
  const QImage im = w.Grab();
  EXPECT_TRUE(w.view->fVerticesVisible);
  constexpr TColor kYellow = 0x00FFFF;
  auto yellowAt = [&](const QImage& frame, const TVector3& v) {
    int32_t px = 0, py = 0;
    w.view->PointToMouse(v, px, py);
    int yellow = 0;
    for (int y = py - 3; y <= py + 3; ++y)
      for (int x = px - 3; x <= px + 3; ++x) yellow += Near(frame.pixel(x, y), kYellow, 60);
    return yellow;
  };
  for (const TVector3& v : vertices) EXPECT_GT(yellowAt(im, v), 3) << v.x << "," << v.y << "," << v.z;
  // another current element: no marks (the polygon's outline may pass there)
  go->GEList.Tag = 0;
  const QImage other = w.Grab();
  for (const TVector3& v : vertices) EXPECT_LT(yellowAt(other, v), yellowAt(im, v)) << v.x << "," << v.y << "," << v.z;
}

// the view of a wind force has a fixed view of its own; leaving it brings
// back the camera, projection, background, size, grid and axes before it
TEST(InputView, TheWindForceViewIsFixedAndLeavingItRestoresTheView) {
  GuiLogCapture log;
  ViewWizard w;
  TInpAnimationWindow& v = *w.view;
  v.CameraView(7);
  v.SetBgColor(0x202020);
  v.SetCharactSize(2.5);
  v.SetAxesVisible(true);
  v.GLView->SetProjectionType(ptPerspective);
  v.GLView->TargetPnt = {0.3, -0.2, 0.1};
  TGrid plane;
  v.SetCurrentGrid(&plane);
  const TMatrix3 turn = v.AViewR;
  TGrid* grid = v.fGrid;
  ASSERT_NE(grid, nullptr);
  v.SetDrawObjectType(awtWFrc);
  EXPECT_LT((E(v.AViewR) - Eigen::Matrix3d::Identity()).norm(), 1e-12);
  EXPECT_EQ(v.GLView->ProjectionType(), ptOrtho);
  EXPECT_EQ(v.GLView->FBackgroundColor, TColor(0xFFFFFF));
  EXPECT_EQ(v.CharactSize(), 1.0);
  EXPECT_EQ(v.fGrid, nullptr);
  EXPECT_FALSE(v.fAxesVisible);
  EXPECT_LT(E(v.GLView->TargetPnt).norm(), 1e-12);
  // set again: nothing is stored over the view kept
  v.SetDrawObjectType(awtWFrc);
  v.SetDrawObjectType(awtObject);
  EXPECT_LT((E(v.AViewR) - E(turn)).norm(), 1e-12);
  EXPECT_EQ(v.GLView->ProjectionType(), ptPerspective);
  EXPECT_EQ(v.GLView->FBackgroundColor, TColor(0x202020));
  EXPECT_EQ(v.CharactSize(), 2.5);
  EXPECT_EQ(v.fGrid, grid);
  EXPECT_TRUE(v.fAxesVisible);
  EXPECT_LT((E(v.GLView->TargetPnt) - Eigen::Vector3d(0.3, -0.2, 0.1)).norm(), 1e-12);
  v.SetCurrentGrid(nullptr);
}

// a right click on a body: the view's menu names it in its two body
// commands; hiding it is one undo step, and a right click on nothing hides
// both commands
TEST(InputView, TheBodyCommandsOfTheViewMenuActOnTheBodyUnderTheMouse) {
  GuiLogCapture log;
  ViewWizard w;
  const Blob box = Find(w.Grab(), kRed);
  MoveMouse(w.view->PaintBox, box.centre);
  QTest::mouseClick(w.view->PaintBox, Qt::RightButton, {}, box.centre);
  QAction* visible = w.view->findChild<QAction*>("miBodyvisible");
  QAction* wired = w.view->findChild<QAction*>("miBodyWired");
  ASSERT_NE(visible, nullptr);
  ASSERT_NE(wired, nullptr);
  EXPECT_TRUE(w.view->PopupMenu->isVisible());
  EXPECT_TRUE(visible->isVisible());
  EXPECT_EQ(visible->text().toStdString(), GetResText(116) + " \"Crank\"");
  EXPECT_NE(wired->text().toStdString().find("\"Crank\""), std::string::npos);
  const int records = w.model->UndoList.Count();
  visible->trigger();
  w.view->PopupMenu->hide();
  EXPECT_FALSE(w.crank->BodyVisible);
  EXPECT_EQ(Find(w.Grab(), kRed).count, 0);
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  w.wizard->MakeUnDo(1, true);
  EXPECT_TRUE(w.model->BodyList[0]->BodyVisible);
  EXPECT_GT(Find(w.Grab(), kRed).count, 100);
  // nothing under the mouse
  MoveMouse(w.view->PaintBox, QPoint(3, 3));
  QTest::mouseClick(w.view->PaintBox, Qt::RightButton, {}, QPoint(3, 3));
  EXPECT_FALSE(visible->isVisible());
  EXPECT_FALSE(wired->isVisible());
  w.view->PopupMenu->hide();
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
  // the single view marks the body's own frame at its centre and its centre
  // of mass: the ball alone here (the centre of mass off to the side)
  w.free->OrientedPoints.Clear();
  w.free->BodyData->rCenter = {0.0, 0.0, 0.6};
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
  // the bodies tab, made current by the click, shows its element alone
  ASSERT_FALSE(w.view->fDrawFull);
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
  // the bodies tab shows the body alone: F4 brings the whole model back
  ASSERT_FALSE(w.view->fDrawFull);
  w.Tree()->setFocus();
  QTest::keyClick(w.Tree(), Qt::Key_F4);
  ASSERT_TRUE(w.view->fDrawFull);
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

// the joint editor's pick button: the view marks the points, a click on the
// rocker's point makes the rocker the joint's second body with that point
TEST(InputView, APointClickedForAJointsEndSetsItsBodyAndPoint) {
  GuiLogCapture log;
  ViewWizard w;
  AddRockerPoint(w);
  const QList<QTreeWidgetItem*> pins = w.Tree()->findItems("Pin", Qt::MatchExactly | Qt::MatchRecursive);
  ASSERT_EQ(pins.size(), 1);
  w.Tree()->scrollToItem(pins[0]);
  QTest::mouseClick(w.Tree()->viewport(), Qt::LeftButton, {}, w.Tree()->visualItemRect(pins[0]).center());
  QApplication::processEvents();
  auto* form = dynamic_cast<TJointForm*>(w.wizard->ActiveListForm());
  ASSERT_NE(form, nullptr);
  auto* pin = dynamic_cast<TJoint*>(form->fData);
  ASSERT_NE(pin, nullptr);
  ASSERT_EQ(pin->GetName(), "Pin");
  TJointSimpleForm* points = form->ActivePointsForm();
  const int records = w.model->UndoList.Count();
  QTest::mouseClick(points->btnFromImage2, Qt::LeftButton);
  ASSERT_TRUE(static_cast<bool>(w.view->OnSelectPoint));
  ASSERT_TRUE(w.view->fDrawFull);
  (void)w.Grab();
  TQW3DPoint* point = w.rocker->Points[w.rocker->Points.Count() - 1];
  const TVector3 global = v3::Add(w.rocker->Position, v3::Mul(w.rocker->Orientation, point->NumericValue));
  int32_t x = 0, y = 0;
  w.view->PointToMouse(global, x, y);
  MoveMouse(w.view->PaintBox, QPoint(x, y));
  QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, {}, QPoint(x, y));
  QApplication::processEvents();
  EXPECT_EQ(pin->ActualBody2(), w.rocker);
  EXPECT_EQ(pin->JointData->GetBody2(), w.rocker);
  EXPECT_EQ(pin->JointData->GetPointExpression(2, 3), "0.45");
  EXPECT_NE(form->ceBody2->text().toStdString().find("Rocker"), std::string::npos) << form->ceBody2->text().toStdString();
  EXPECT_EQ(points->lbBody2->text().toStdString(), "Rocker");
  EXPECT_FALSE(points->btnFromImage2->isChecked());
  EXPECT_FALSE(static_cast<bool>(w.view->OnSelectPoint));
  EXPECT_GT(w.model->UndoList.Count(), records);
}

// an editor that picks a point element: the points of the bodies are marked
// (yellow, at their projected place), and a click on one hands it over
TEST(InputView, PointsAreMarkedWhileAnEditorPicksOneAndAClickHandsItOver) {
  GuiLogCapture log;
  ViewWizard w;
  TQW3DPoint* point = AddRockerPoint(w);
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
  MoveMouse(w.view->PaintBox, at);
  QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, {}, at);
  EXPECT_EQ(picked, point);
  // the single view of the rocker: the marker in the body's frame at the origin
  w.view->OnSelectPoint = nullptr;
  QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, {}, Find(w.Grab(), kBlue).centre);
  ASSERT_EQ(w.view->fDrawObject, w.rocker);
  // the bodies tab, made current by the click, shows its element alone
  ASSERT_FALSE(w.view->fDrawFull);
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
  MoveMouse(w.view->PaintBox, box.centre + QPoint(3, -2));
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


// the curve window of a profile element: the element's first profile contour
// is the window's curve, a second element is refused, the 3D window shows the
// element and follows a point dragged in the plot, and opens again after it
// was closed; the identifier window beside the grid renames the points'
// identifiers and is closed by its button's second press
TEST(ProfileWindow, TheElementFollowsTheCurveInItsOwnWindow) {
  GuiLogCapture log;
  TQWMBSObject model(nullptr);
  model.IdentifierList->AddIdentifier("w", 0.2, false, posLast, "");
  auto element = std::make_unique<TGraphicElement>(nullptr);
  element->SetGrElementType(ge::PROFILED);
  auto* r = element->Inp<IprfRec>();
  ASSERT_NE(r, nullptr);
  r->ProfileType = ptUser2D;
  r->AxisType = atLine;
  element->SetMaterial(kRed, 0, kRed, 0, 0, 100);
  TPlotAnimationWindow win;
  win.SetDataOwner(&model);
  win.resize(700, 400);
  ASSERT_TRUE(ShowActive(win));
  int notices = 0;
  win.OnCurveChanged = [&notices] { ++notices; };
  TGraphicElement* held = element.get();
  ASSERT_TRUE(win.SetGraphicElement(std::move(element), 1));
  EXPECT_EQ(win.GraphicElement(), held);
  ASSERT_NE(win.Continuum(), nullptr);
  EXPECT_EQ(win.Continuum(), r->Plot->GetItem(0));
  EXPECT_FALSE(win.SetGraphicElement(std::make_unique<TGraphicElement>(nullptr), 2));
  EXPECT_EQ(win.GraphicElement(), held);
  // a triangle through the window, its points by X
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, {0.1, 0.2}, {0.2, 0.0}}) win.InsertPoint(x, y);
  win.Changed();
  EXPECT_EQ(notices, 1);
  ASSERT_EQ(r->Plot->GetItem(0)->Count(), 3);

  QTest::mouseClick(win.btnAnimate, Qt::LeftButton);
  QPointer<TInpAnimationWindow> view = win.AnimationWindow;
  ASSERT_FALSE(view.isNull());
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(view->windowTitle().toStdString(), "Profile graphic object");
  EXPECT_EQ(view->width(), view->height());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
  auto drawn = [&] {
    view->FormPaint();
    return Find(view->PaintBox->grabFramebuffer(), kRed).count;
  };
  const int before = drawn();
  EXPECT_GT(before, 20);
  // the apex dragged up in the plot: the element grows in the 3D window
  TPlotArea* area = win.PlotArea;
  const QPoint from = area->WorldToPixel(0.1, 0.2).toPoint();
  const QPoint to = area->WorldToPixel(0.1, 0.5).toPoint();
  QTest::mousePress(area, Qt::LeftButton, {}, from);
  MoveMouse(area, from + QPoint(3, -3));
  MoveMouse(area, to);
  QTest::mouseRelease(area, Qt::LeftButton, {}, to);
  QApplication::processEvents();
  EXPECT_EQ(notices, 2);
  EXPECT_GT(r->Plot->GetItem(0)->GetCurve(1)->Y(), 0.4);
  EXPECT_GT(drawn(), before * 3 / 2);
  // a second press while it is open opens nothing more; closed, it opens anew
  QTest::mouseClick(win.btnAnimate, Qt::LeftButton);
  EXPECT_EQ(win.AnimationWindow, view);
  view->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(view.isNull());
  EXPECT_TRUE(win.AnimationWindow.isNull());
  QTest::mouseClick(win.btnAnimate, Qt::LeftButton);
  EXPECT_FALSE(win.AnimationWindow.isNull());

  // the identifier window
  win.Continuum()->GetCurve(1)->SetSymbolicY("w");
  QTest::mouseClick(win.btnIdentList, Qt::LeftButton);
  ASSERT_FALSE(win.IdentifierForm.isNull());
  EXPECT_FALSE(win.btnIdentList->isEnabled());
  model.IdentifierList->FindByName("w")->ChangeName("width");
  EXPECT_EQ(win.Continuum()->GetCurve(1)->SymbolicY(), "width");
  win.CheckBox1Click();
  EXPECT_TRUE(win.IdentifierForm.isNull());
  EXPECT_TRUE(win.btnIdentList->isEnabled());
  EXPECT_FALSE(model.IdentifierList->fOnChangeName);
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

TEST(InputView, ABoxSizeTypedInTheImageEditorChangesTheDrawnImage) {
  GuiLogCapture log;
  ViewWizard w;
  const Blob before = Find(w.Grab(), kRed);
  ASSERT_GT(before.count, 0);
  // the crank's image (a red box of 0.5) on the image tab
  QTreeWidgetItem* node = w.Tree()->topLevelItem(0)->child(2)->child(0);
  ASSERT_NE(node, nullptr);
  w.Tree()->scrollToItem(node);
  QTest::mouseClick(w.Tree()->viewport(), Qt::LeftButton, {}, w.Tree()->visualItemRect(node).center());
  QApplication::processEvents();
  auto* go = dynamic_cast<TGOForm*>(w.wizard->ActiveForm());
  ASSERT_NE(go, nullptr);
  ASSERT_NE(go->GrEForm, nullptr);
  ASSERT_NE(go->GrEForm->CurrentForm, nullptr);
  auto* depth = go->GrEForm->CurrentForm->PanelData->findChild<QLineEdit*>("edB");
  auto* height = go->GrEForm->CurrentForm->PanelData->findChild<QLineEdit*>("edC");
  ASSERT_NE(depth, nullptr);
  for (QLineEdit* e : {depth, height}) {
    QTest::mouseClick(e, Qt::LeftButton);
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, "0.25");
    QTest::keyClick(e, Qt::Key_Return);
    QApplication::processEvents();
  }
  auto* g = dynamic_cast<TGraphicObject*>(w.model->GOList[0]);
  ASSERT_EQ(g->GEList[0]->Inp<IBarRec>()->box(2), "0.25");
  // half the width and half the height: about a quarter of the pixels
  const Blob after = Find(w.Grab(), kRed);
  EXPECT_GT(after.count, 0);
  EXPECT_LT(after.count, before.count * 0.5);
}

// the model's form asks for its sensors or its local frames: each is marked
// on its body where it is, and a new current element ends it
TEST(InputView, SensorsAndLocalFramesAreMarkedOnTheirBodiesWhileAsked) {
  GuiLogCapture log;
  ViewWizard w(false,
               "with sensor; name=\"Tip\"; body=\"Crank\"; point=0.4,0,0,;\n"
               "with localsc; name=\"Seat\"; body=\"Rocker\"; point=0.45,0,0,; rotation=3,30,1,0,2,0,;\n");
  ASSERT_EQ(w.model->Sensors.Count(), 1);
  ASSERT_EQ(w.model->LocalSC.Count(), 1);
  ASSERT_EQ(w.model->Sensors[0]->ParentBody(), w.crank);
  ASSERT_EQ(w.model->LocalSC[0]->ParentBody(), w.rocker);
  constexpr TColor kYellow = 0x00FFFF;
  // where the marks belong: the body points taken through the bodies' placements
  auto pixel = [&](TBody* b, const Eigen::Vector3d& local) {
    const Eigen::Vector3d g = E(b->Position) + E(b->Orientation) * local;
    int32_t x = 0, y = 0;
    w.view->PointToMouse(TVector3{g.x(), g.y(), g.z()}, x, y);
    return QPoint(x, y);
  };
  const QPoint tip = pixel(w.crank, {0.4, 0, 0}), seat = pixel(w.rocker, {0.45, 0, 0});
  const QImage plain = w.Grab();
  ASSERT_EQ(Find(plain, kYellow).count, 0);

  w.view->DrawSensors = true;
  const QImage sensors = w.Grab();
  const Blob s = Find(sensors, kYellow);
  ASSERT_GT(s.count, 4);
  EXPECT_LE((s.centre - tip).manhattanLength(), 3) << s.centre.x() << "," << s.centre.y();
  EXPECT_EQ(Changes(plain, sensors, {tip}, 10).stray, 0);

  w.view->DrawSensors = false;
  w.view->DrawLSC = true;
  const QImage frames = w.Grab();
  const Blob f = Find(frames, kYellow);
  ASSERT_GT(f.count, 4);
  EXPECT_LE((f.centre - seat).manhattanLength(), 3) << f.centre.x() << "," << f.centre.y();
  // the frame's point, and its axes beside it
  const TChange c = Changes(plain, frames, {seat}, 10);
  EXPECT_GT(c.near[0], 0);
  EXPECT_GT(c.changed, f.count + 10);

  // a click makes the ball current: the marks go
  QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, {}, Find(plain, kBlue).centre);
  ASSERT_EQ(w.view->fDrawObject, w.rocker);
  EXPECT_FALSE(w.view->DrawLSC);
  EXPECT_FALSE(w.view->DrawSensors);
  // the same element again keeps them and the draw type; none clears them
  // and keeps the draw type
  w.view->DrawLSC = w.view->DrawSensors = true;
  const InpAWindType type = w.view->fDrawObjectType;
  w.view->SetDrawObject(w.rocker);
  EXPECT_TRUE(w.view->DrawLSC && w.view->DrawSensors);
  w.view->SetDrawObject(nullptr);
  EXPECT_FALSE(w.view->DrawLSC || w.view->DrawSensors);
  EXPECT_EQ(w.view->fDrawObjectType, type);
}

// the single view of an image in drag mode: a press on one of its elements
// and a drag move that element along the current grid with the mouse; the
// move is one undo step and the element's editor shows the element; a fixed
// an element of the image picked in the single view shows in its tab of the
// element list
TEST(InputView, AnImageElementPickedInTheSingleViewSelectsItsTab) {
  GuiLogCapture log;
  ViewWizard w;
  auto* go = dynamic_cast<TGraphicObject*>(w.model->GOList[0]);
  ASSERT_NE(go, nullptr);
  TGraphicElement* box = go->GEList[0];
  // a blue ball beside the red box
  {
    auto e = std::make_unique<TGraphicElement>(w.model.get());
    e->SetGrElementType(ge::ELLIPSOID);
    e->FGrObjectOwner = go;
    ColorToGLColor(e->Material.Diffuse, kBlue);
    ColorToGLColor(e->Material.Emission, kBlue);
    ColorToGLColor(e->Material.Specular, 0);
    ColorToGLColor(e->Material.Ambient, 0);
    e->Inp<IEldRec>()->abc = CoorStr{{"0.2", "0.2", "0.2"}};
    e->SetPosition({0.8, 0.8, 0.8});
    go->GEList.Add(std::move(e));
    go->Refresh();
  }
  TGraphicElement* ball = go->GEList[1];
  QTreeWidgetItem* images = w.Tree()->topLevelItem(0)->child(2);
  ASSERT_NE(images, nullptr);
  QTreeWidgetItem* node = nullptr;
  for (int i = 0; i < images->childCount(); ++i)
    if (images->child(i)->text(0).toStdString() == go->GetName()) node = images->child(i);
  ASSERT_NE(node, nullptr);
  w.Tree()->scrollToItem(node);
  QTest::mouseClick(w.Tree()->viewport(), Qt::LeftButton, {}, w.Tree()->visualItemRect(node).center());
  QApplication::processEvents();
  auto* form = dynamic_cast<TGOForm*>(w.wizard->ActiveForm());
  ASSERT_NE(form, nullptr);
  ASSERT_NE(form->GrEForm, nullptr);
  ASSERT_EQ(form->GrEForm->fData, box);
  ASSERT_EQ(w.view->fDrawObject, go);
  // the image alone in the view
  if (w.view->fDrawFull) w.view->btnFull_SingleClick();
  ASSERT_FALSE(w.view->fDrawFull);
  const QImage frame = w.Grab();
  const Blob red = Find(frame, kRed), blue = Find(frame, kBlue);
  ASSERT_GT(red.count, 50);
  ASSERT_GT(blue.count, 50);
  QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, {}, blue.centre);
  QApplication::processEvents();
  EXPECT_EQ(form->GrEForm->fData, ball);
  EXPECT_EQ(form->GrEForm->tcDataList->currentIndex(), 1);
  QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, {}, red.centre);
  QApplication::processEvents();
  EXPECT_EQ(form->GrEForm->fData, box);
  EXPECT_EQ(form->GrEForm->tcDataList->currentIndex(), 0);
  // the image's editor stays on its tab
  EXPECT_EQ(w.wizard->ActiveForm(), form);
}

// element stays
TEST(InputView, AnImageElementDraggedInTheSingleViewFollowsTheMouseAlongTheGrid) {
  GuiLogCapture log;
  ViewWizard w;
  auto* go = dynamic_cast<TGraphicObject*>(w.model->GOList[0]);
  ASSERT_NE(go, nullptr);
  TGraphicElement* box = go->GEList[0];
  // the images tab with the box's image, alone in the view
  QTreeWidgetItem* images = w.Tree()->topLevelItem(0)->child(2);
  ASSERT_NE(images, nullptr);
  QTreeWidgetItem* node = nullptr;
  for (int i = 0; i < images->childCount(); ++i)
    if (images->child(i)->text(0).toStdString() == go->GetName()) node = images->child(i);
  ASSERT_NE(node, nullptr);
  w.Tree()->setCurrentItem(node);
  QApplication::processEvents();
  ASSERT_EQ(w.view->fDrawObject, go);
  ASSERT_EQ(w.view->fDrawObjectType, awtGO);
  if (w.view->fDrawFull) w.view->btnFull_SingleClick();
  ASSERT_EQ(w.view->SelectionMode, smElement);
  // the scene grids; the one the camera faces becomes current, as a click
  // on its axis makes it
  ASSERT_EQ(w.view->fGridList.size(), 3u);
  ASSERT_EQ(w.view->fGrid, w.view->fGridList[0]);
  TGrid* facing = FacingGrid(w);
  w.view->SetCurrentGrid(facing);
  w.view->SetMouseDragBodyMode(true);
  auto shown = [&] {
    int32_t x = 0, y = 0;
    const TVector3 at = v3::Add(go->goPosition(), v3::Mul(go->goOrientation(), box->GetPosition()));
    w.view->PointToMouse(at, x, y);
    return QPoint(x, y);
  };
  const Blob before = Find(w.Grab(), kRed);
  ASSERT_GT(before.count, 100);
  const QPoint start = shown();
  const TVector3 position = box->GetPosition();
  const int records = w.model->UndoList.Count();
  const QPoint by(30, -20);
  QTest::mousePress(w.view->PaintBox, Qt::LeftButton, {}, before.centre);
  ASSERT_EQ(w.view->DragGE, box);
  for (int k = 1; k <= 4; ++k) {
    MoveMouse(w.view->PaintBox, before.centre + by * k / 4);
  }
  QTest::mouseRelease(w.view->PaintBox, Qt::LeftButton, {}, before.centre + by);
  QApplication::processEvents();
  EXPECT_EQ(w.view->DragGE, nullptr);
  // the element's frame is where the mouse took it, in the grid's plane
  EXPECT_LE((shown() - (start + by)).manhattanLength(), 2) << shown().x() << "," << shown().y();
  // moved in the grid's plane only
  const Eigen::Vector3d normal = E(go->goOrientation()).transpose() * E(facing->Normal);
  EXPECT_NEAR(normal.dot(E(box->GetPosition()) - E(position)), 0.0, 1e-9);
  EXPECT_GT((E(box->GetPosition()) - E(position)).norm(), 0.01);
  const Blob after = Find(w.Grab(), kRed);
  EXPECT_LE((after.centre - (before.centre + by)).manhattanLength(), 3);
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  // the element's editor shows the dragged element
  auto* form = dynamic_cast<TGOForm*>(w.wizard->ActiveForm());
  ASSERT_NE(form, nullptr);
  ASSERT_NE(form->GrEForm, nullptr);
  EXPECT_EQ(form->GrEForm->fData, box);
  // the undo puts it back
  w.wizard->MakeUnDo(1, true);
  go = dynamic_cast<TGraphicObject*>(w.model->GOList[0]);
  ASSERT_NE(go, nullptr);
  box = go->GEList[0];
  // the view shows the model's image, not one the undo replaced
  ASSERT_EQ(w.view->fDrawObject, go);
  EXPECT_LT((E(box->GetPosition()) - E(position)).norm(), 1e-9);

  // a grid seen edge-on gives no drag
  for (TGrid* g : w.view->fGridList) {
    if (g == facing) continue;
    w.view->SetCurrentGrid(g);
    const Blob b = Find(w.Grab(), kRed);
    QTest::mousePress(w.view->PaintBox, Qt::LeftButton, {}, b.centre);
    EXPECT_EQ(w.view->DragGE, nullptr);
    QTest::mouseRelease(w.view->PaintBox, Qt::LeftButton, {}, b.centre);
  }
  w.view->SetCurrentGrid(facing);

  // a fixed element is not dragged: the press and the moves leave it
  box->FixedPosition = true;
  const int kept = w.model->UndoList.Count();
  const Blob fixed = Find(w.Grab(), kRed);
  QTest::mousePress(w.view->PaintBox, Qt::LeftButton, {}, fixed.centre);
  EXPECT_EQ(w.view->DragGE, nullptr);
  MoveMouse(w.view->PaintBox, fixed.centre + by);
  QTest::mouseRelease(w.view->PaintBox, Qt::LeftButton, {}, fixed.centre + by);
  EXPECT_LT((E(box->GetPosition()) - E(position)).norm(), 1e-9);
  EXPECT_EQ(w.model->UndoList.Count(), kept);
}

// A component from the library dragged over the view: the hints and where it
// would land, then a click adds it to the model as one undo step
TEST(InputView, AComponentDroppedOnTheGridJoinsWhereTheMouseMeetsTheGrid) {
  GuiLogCapture log;
  ViewWizard w;
  // the scene grid the camera faces is current
  TGrid* facing = FacingGrid(w);
  ASSERT_NE(facing, nullptr);
  w.view->SetCurrentGrid(facing);
  const int bodies = w.model->BodyList.Count();
  const std::string before = SaveText(*w.model);
  auto component = [](const std::string& text) {
    auto m = std::make_unique<TQWMBSObject>(nullptr);
    EXPECT_TRUE(m->ReadFromString(text));
    return m;
  };
  const std::string slider = "with body1; name=\"Slider\";\r\n  m=3; ixx=1; iyy=1; izz=1;\r\n";
  ASSERT_TRUE(StartComponentDrag(component(slider), "Slider"));
  ASSERT_NE(dynamic_cast<TBody*>(ComponentDrag()->Element->fElement), nullptr);
  w.wizard->SetMouseMode(1);
  ASSERT_TRUE(w.view->FCompDragMode);
  (void)w.Grab();
  // over empty space: the body's hint and the grid point
  const QPoint at(60, 50);
  MoveMouse(w.view->PaintBox, at);
  EXPECT_EQ(w.Panel(0), GetResText(30008));
  EXPECT_EQ(w.Panel(1).rfind(GetResText(30009) + " (", 0), 0u) << w.Panel(1);
  // Ctrl keeps the drop point off the grid nodes: the body stands where the
  // mouse ray meets the grid's plane
  QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, Qt::ControlModifier, at);
  QApplication::processEvents();
  ASSERT_EQ(w.model->BodyList.Count(), bodies + 1);
  TBody* added = w.model->BodyList[bodies];
  EXPECT_EQ(added->GetName(), "Slider");
  EXPECT_NEAR(Vec3Dot(facing->Normal, v3::Sub(added->Position, facing->Point)), 0.0, 1e-9);
  int32_t x = -1, y = -1;
  w.view->PointToMouse(added->Position, x, y);
  EXPECT_LE((QPoint(x, y) - at).manhattanLength(), 2) << x << "," << y;
  // the drag is over
  EXPECT_EQ(ComponentDrag(), nullptr);
  EXPECT_FALSE(w.view->FCompDragMode);
  // one undo step takes it out again
  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(w.model->BodyList.Count(), bodies);
  EXPECT_EQ(SaveText(*w.model), before);

  // without Ctrl the drop point snaps to the nearest grid node
  ASSERT_TRUE(StartComponentDrag(component(slider), "Slider"));
  w.wizard->SetMouseMode(1);
  QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, {}, at);
  QApplication::processEvents();
  ASSERT_EQ(w.model->BodyList.Count(), bodies + 1);
  const double node = w.view->FGridStep / w.view->GrigDiscretization;
  for (int i = 1; i <= 3; ++i) {
    const double c = w.model->BodyList[bodies]->Position(i);
    EXPECT_NEAR(c, std::nearbyint(c / node) * node, 1e-9) << i;
  }
  w.wizard->MakeUnDo(1, true);

  // a component of two bodies goes in whole with one click
  ASSERT_TRUE(StartComponentDrag(component(slider + "with body2; name=\"Runner\";\r\n  m=1; ixx=1; iyy=1; izz=1;\r\n"),
                                 "Pair"));
  ASSERT_EQ(ComponentDrag()->Element->fElement, ComponentDrag()->Model.get());
  w.wizard->SetMouseMode(1);
  QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, {}, at);
  QApplication::processEvents();
  EXPECT_EQ(w.model->BodyList.Count(), bodies + 2);
  EXPECT_EQ(ComponentDrag(), nullptr);
  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(w.model->BodyList.Count(), bodies);

  // Escape in the view ends a drag and adds nothing
  ASSERT_TRUE(StartComponentDrag(component(slider), "Slider"));
  w.wizard->SetMouseMode(1);
  w.view->FormKeyDown(Qt::Key_Escape, TShiftState{}, false);
  EXPECT_EQ(ComponentDrag(), nullptr);
  EXPECT_FALSE(w.view->FCompDragMode);
  QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, {}, at);
  EXPECT_EQ(w.model->BodyList.Count(), bodies);
}

// A spring dragged in is dropped twice: on body 1, then on body 2; each hint
// is used up by its drop, the same body twice is refused with its reason, and
// the finished spring is one undo step
TEST(InputView, ASpringComponentTakesItsTwoBodiesFromTwoDrops) {
  GuiLogCapture log;
  ViewWizard w;
  const int forces = w.model->BFrcList.Count();
  const int records = w.model->UndoList.Count();
  auto spring = std::make_unique<TQWMBSObject>(nullptr);
  ASSERT_TRUE(spring->ReadFromString("with bfrc; name=\"Spring\";\r\n"
                                     "  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0;\r\n"
                                     "  with scalarforce; name=\"Spring\"; type=linear;\r\n"
                                     "  f0=0; k=5; l0=0; d=0; q=0; w=0; a=0;\r\n"));
  ASSERT_TRUE(StartComponentDrag(std::move(spring), "Spring"));
  w.wizard->SetMouseMode(1);
  const QImage frame = w.Grab();
  const Blob box = Find(frame, kRed), ball = Find(frame, kBlue);
  ASSERT_GT(box.count, 100);
  ASSERT_GT(ball.count, 100);
  // over the crank: the first hint and the body with its point
  MoveMouse(w.view->PaintBox, box.centre);
  EXPECT_EQ(w.Panel(0), GetResText(30002));
  EXPECT_EQ(w.Panel(1).rfind("Crank (", 0), 0u) << w.Panel(1);
  QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, {}, box.centre);
  ASSERT_NE(ComponentDrag(), nullptr);
  MoveMouse(w.view->PaintBox, box.centre + QPoint(1, 0));
  EXPECT_EQ(w.Panel(0), GetResText(30003));
  // the crank again: refused, with the reason
  log.lines.clear();
  QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, {}, box.centre + QPoint(1, 0));
  ASSERT_NE(ComponentDrag(), nullptr);
  EXPECT_EQ(w.model->BFrcList.Count(), forces);
  bool told = false;
  for (const std::string& l : log.lines) told = told || l.find(GetResText(244)) != std::string::npos;
  EXPECT_TRUE(told);
  // the rocker completes it; off the centre, where the rocker's point is marked
  const QPoint onBall = ball.centre + QPoint(7, -6);
  MoveMouse(w.view->PaintBox, onBall);
  EXPECT_EQ(w.Panel(1).rfind("Rocker (", 0), 0u) << w.Panel(1);
  QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, {}, onBall);
  QApplication::processEvents();
  EXPECT_EQ(ComponentDrag(), nullptr);
  ASSERT_EQ(w.model->BFrcList.Count(), forces + 1);
  auto* added = dynamic_cast<TBiLinkElement*>(w.model->BFrcList[forces]);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->GetBody1(), w.crank);
  EXPECT_EQ(added->GetBody2(), w.rocker);
  // its end on the rocker lies on the ball's surface (radius 0.3)
  Eigen::Vector3d end;
  for (int j = 0; j < 3; ++j) {
    const std::string& t = added->fAttachmentPoints[1][static_cast<size_t>(j)];
    ASSERT_FALSE(t.empty()) << j;
    end(j) = std::stod(t);
  }
  EXPECT_NEAR(end.norm(), 0.3, 0.01) << end.transpose();
  EXPECT_EQ(w.model->UndoList.Count(), records + 1);
  w.wizard->MakeUnDo(1, true);
  EXPECT_EQ(w.model->BFrcList.Count(), forces);
}

// the crane: a box on its tower, a ball on the link of its arm, a subsystem
// of the model; the whole view draws the arm's bodies where the model places
// them, a click on one picks the arm, and the arm's single view shows the arm
// alone
TEST(InputView, ASubsystemsBodiesAreDrawnPickedAsTheSubsystemAndShownAloneInItsView) {
  GuiLogCapture log;
  TempDir dir{"qwinputsub"};
  const std::string folder = dir.path + "/Crane";
  std::filesystem::copy(std::string(QW_TEST_FIXTURES) + "/Crane", folder, std::filesystem::copy_options::recursive);
  auto model = std::make_unique<TQWCADObject>();
  ASSERT_TRUE(model->ReadFromFile(folder));
  auto* arm = dynamic_cast<TSubsystem*>(model->SubsList[0]);
  ASSERT_NE(arm, nullptr);
  TMBSSubsystem* armModel = arm->GetMBSModel();
  ASSERT_NE(armModel, nullptr);
  TBody* tower = model->GetBodyByName("Tower");
  TBody* link = armModel->GetBodyByName("Link");
  ASSERT_NE(tower, nullptr);
  ASSERT_NE(link, nullptr);
  AddImage(model.get(), ge::BAR, kRed);
  tower->fGoIndex = 0;
  AddImage(armModel, ge::ELLIPSOID, kBlue);
  link->fGoIndex = 0;
  model->CalcSystemPosition(false);
  TInpAnimationWindow* view = nullptr;
  auto wizard = ShownInputWizard(model.get(), view);
  ASSERT_NE(view, nullptr);
  PlainFullView(*view);
  auto grab = [view] {
    view->FormPaint();
    return view->PaintBox->grabFramebuffer();
  };
  const QImage whole = grab();
  const Blob ball = Find(whole, kBlue), box = Find(whole, kRed);
  ASSERT_GT(ball.count, 30);
  ASSERT_GT(box.count, 30);
  // the ball stands where the model puts the link: the arm turned and raised
  int32_t x = 0, y = 0;
  view->PointToMouse(link->Position, x, y);
  EXPECT_LE((ball.centre - QPoint(x, y)).manhattanLength(), 3) << ball.centre.x() << "," << ball.centre.y();
  // the arm's placement in the crane: a quarter turn about z, h = 2 up
  EXPECT_NEAR(link->Position.y, 2.0, 1e-9);
  EXPECT_LT((E(link->Orientation) - Eigen::AngleAxisd(M_PI / 2, Eigen::Vector3d::UnitZ()).toRotationMatrix()).norm(),
            1e-9)
      << E(link->Orientation);
  // hovering names the arm; a click makes it current
  MoveMouse(view->PaintBox, ball.centre);
  EXPECT_EQ(view->StatusPanel[1]->text().toStdString(), "Arm");
  QTest::mouseClick(view->PaintBox, Qt::LeftButton, {}, ball.centre);
  QApplication::processEvents();
  ASSERT_EQ(view->fDrawObject, arm);
  EXPECT_EQ(view->fDrawObjectType, awtSubsystem);
  // its single view: the arm without the tower
  if (view->fDrawFull) view->btnFull_SingleClick();
  const QImage alone = grab();
  EXPECT_GT(Find(alone, kBlue).count, 30);
  EXPECT_EQ(Find(alone, kRed).count, 0);
  wizard.reset();
  model.reset();
}

// the single view of a part set: each part is its file's image at the part's
// frame; the current part is outlined in the highlight colour; a part whose
// file has no image draws nothing
TEST(InputView, ThePartSetViewDrawsEachPartsImageAtItsFrameAndOutlinesTheCurrentOne) {
  GuiLogCapture log;
  ViewWizard w;
  auto* box = dynamic_cast<TGraphicObject*>(w.model->GOList[0]);
  auto* ball = dynamic_cast<TGraphicObject*>(w.model->GOList[1]);
  ASSERT_NE(box, nullptr);
  ASSERT_NE(ball, nullptr);
  box->fPartFileName = "bracket.stl";
  ball->fPartFileName = "knob.stl";
  std::vector<TInpAnimationWindow::TPartView> parts(3);
  parts[0].FileName = "bracket.stl";
  parts[0].r1l = {0.0, 0.6, 0.0};
  parts[1].FileName = "knob.stl";
  parts[1].r1l = {0.0, -0.6, 0.2};
  parts[2].FileName = "missing.stl";
  w.view->fGetPartSet = [&parts] { return parts; };
  w.view->SetDrawObject(w.model.get());
  w.view->SetDrawObjectType(awtPartSet);
  if (w.view->fDrawFull) w.view->btnFull_SingleClick();
  auto pixel = [&](const TVector3& p) {
    int32_t x = 0, y = 0;
    w.view->PointToMouse(p, x, y);
    return QPoint(x, y);
  };
  // the box spans 0..0.5 along its z, the ball is centred at its frame
  const Blob b = Find(w.Grab(), kRed), k = Find(w.Grab(), kBlue);
  ASSERT_GT(b.count, 100);
  ASSERT_GT(k.count, 100);
  EXPECT_LE((k.centre - pixel(parts[1].r1l)).manhattanLength(), 3) << k.centre.x() << "," << k.centre.y();
  EXPECT_LE((b.centre - pixel(TVector3{0.0, 0.6, 0.25})).manhattanLength(), 3) << b.centre.x() << "," << b.centre.y();
  // the highlight goes with the current part: highlight pixels nearer to
  // the one image than to the other
  auto outlined = [](const QImage& im, const Blob& mine, const Blob& other) {
    int n = 0;
    for (int y = 0; y < im.height(); ++y)
      for (int x = 0; x < im.width(); ++x) {
        const QRgb c = im.pixel(x, y);
        const QPoint p(x, y);
        if (qRed(c) > 180 && qGreen(c) > 180 && qBlue(c) < 100 &&
            (p - mine.centre).manhattanLength() < (p - other.centre).manhattanLength())
          ++n;
      }
    return n;
  };
  EXPECT_EQ(outlined(w.Grab(), b, k) + outlined(w.Grab(), k, b), 0);
  parts[0].Current = true;
  QImage shot = w.Grab();
  EXPECT_GT(outlined(shot, b, k), 20);
  EXPECT_EQ(outlined(shot, k, b), 0);
  parts[0].Current = false;
  parts[1].Current = true;
  shot = w.Grab();
  EXPECT_EQ(outlined(shot, b, k), 0);
  EXPECT_GT(outlined(shot, k, b), 20);
}

// the hover mark (a cross inverted over the frame) as two frames differ: the
// row and the column with the most changed pixels; count 0 when none changed
struct TMark {
  QPoint centre;
  int count = 0;
};
TMark MarkBetween(const QImage& without, const QImage& with) {
  std::vector<int> rows(static_cast<size_t>(with.height())), cols(static_cast<size_t>(with.width()));
  TMark m;
  for (int y = 0; y < with.height(); ++y)
    for (int x = 0; x < with.width(); ++x) {
      const QRgb p = without.pixel(x, y), q = with.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) < 30) continue;
      ++m.count;
      ++rows[static_cast<size_t>(y)];
      ++cols[static_cast<size_t>(x)];
    }
  m.centre = QPoint(static_cast<int>(std::max_element(cols.begin(), cols.end()) - cols.begin()),
                    static_cast<int>(std::max_element(rows.begin(), rows.end()) - rows.begin()));
  return m;
}

// the yellow marker GL drew within 12 pixels of where the point should be
// (the model has more points)
constexpr TColor kYellow = 0x00FFFF;
Blob YellowMarker(const QImage& im, const ViewWizard& w, const TVector3& global) {
  int32_t px = 0, py = 0;
  w.view->PointToMouse(global, px, py);
  Blob b;
  long long sx = 0, sy = 0;
  for (int y = std::max(0, py - 12); y <= std::min(im.height() - 1, py + 12); ++y)
    for (int x = std::max(0, px - 12); x <= std::min(im.width() - 1, px + 12); ++x)
      if (Near(im.pixel(x, y), kYellow, 60)) {
        sx += x;
        sy += y;
        ++b.count;
      }
  if (b.count) b.centre = QPoint(static_cast<int>(sx / b.count), static_cast<int>(sy / b.count));
  return b;
}

// A point of a body under the mouse is marked where a click takes it: at the
// point's projected pixel in the whole view, at the mouse in the single view
// of its body; another object under the mouse takes the mark away
TEST(InputView, AHoveredPointIsMarkedWhereAClickWouldTakeIt) {
  GuiLogCapture log;
  ViewWizard w;
  TQW3DPoint* point = AddRockerPoint(w);
  w.view->OnSelectPoint = [](TBasicElement*) {};
  const QImage plain = w.Grab();
  const Blob marker = YellowMarker(plain, w, w.rocker->PointToSC0(point->NumericValue));
  ASSERT_GT(marker.count, 4);
  ASSERT_LT(marker.count, 80);
  // a few pixels off the point, still within the pick window
  const QPoint off = marker.centre + QPoint(3, 2);
  MoveMouse(w.view->PaintBox, off);
  ASSERT_EQ(w.Panel(1).rfind(GetResText(631) + " : ", 0), 0u) << w.Panel(1);
  const TMark m = MarkBetween(plain, w.Grab());
  EXPECT_GT(m.count, 10);
  EXPECT_LE((m.centre - marker.centre).manhattanLength(), 2) << m.centre.x() << "," << m.centre.y();
  // the ball: no mark
  const Blob ball = Find(plain, kBlue);
  MoveMouse(w.view->PaintBox, ball.centre + QPoint(0, 8));
  EXPECT_EQ(w.Panel(1), "Rocker");
  EXPECT_EQ(MarkBetween(plain, w.Grab()).count, 0);
  // the single view of the rocker, drawn at the origin: the mark at the mouse
  w.view->SetDrawObject(w.rocker);
  w.view->btnFull_SingleClick();
  ASSERT_EQ(w.view->SelectionMode, smElement);
  MoveMouse(w.view->PaintBox, QPoint(2, 2));
  const QImage single = w.Grab();
  const Blob there = YellowMarker(single, w, point->NumericValue);
  ASSERT_GT(there.count, 4);
  MoveMouse(w.view->PaintBox, there.centre + QPoint(3, 2));
  ASSERT_EQ(w.Panel(1).rfind(GetResText(631) + " : ", 0), 0u) << w.Panel(1);
  const TMark s = MarkBetween(single, w.Grab());
  EXPECT_GT(s.count, 10);
  EXPECT_LE((s.centre - (there.centre + QPoint(3, 2))).manhattanLength(), 1) << s.centre.x() << "," << s.centre.y();
  w.view->OnSelectPoint = nullptr;
}

// A component dragged over the view: a body's point is named with its body
// and its coordinates and marked at its projected pixel; over a plain body
// no mark, unless Ctrl asks for the nearest point of its image
TEST(InputView, AComponentDraggedOverABodysPointNamesAndMarksThePoint) {
  GuiLogCapture log;
  ViewWizard w;
  TQW3DPoint* point = AddRockerPoint(w);
  auto spring = std::make_unique<TQWMBSObject>(nullptr);
  ASSERT_TRUE(spring->ReadFromString("with bfrc; name=\"Spring\";\r\n"
                                     "  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0;\r\n"
                                     "  with scalarforce; name=\"Spring\"; type=linear;\r\n"
                                     "  f0=0; k=5; l0=0; d=0; q=0; w=0; a=0;\r\n"));
  ASSERT_TRUE(StartComponentDrag(std::move(spring), "Spring"));
  w.wizard->SetMouseMode(1);
  MoveMouse(w.view->PaintBox, QPoint(2, 2));
  const QImage plain = w.Grab();
  // the points are shown while a component is dragged
  const Blob marker = YellowMarker(plain, w, w.rocker->PointToSC0(point->NumericValue));
  ASSERT_GT(marker.count, 4);
  ASSERT_LT(marker.count, 80);
  MoveMouse(w.view->PaintBox, marker.centre + QPoint(3, 2));
  EXPECT_EQ(w.Panel(1), GetResText(631) + " Rocker (0 : 0 : 0.45 )");
  const TMark m = MarkBetween(plain, w.Grab());
  EXPECT_GT(m.count, 10);
  EXPECT_LE((m.centre - marker.centre).manhattanLength(), 2) << m.centre.x() << "," << m.centre.y();
  // the crank's box: its name and the picked point, the mark gone
  const Blob box = Find(plain, kRed);
  MoveMouse(w.view->PaintBox, box.centre);
  EXPECT_EQ(w.Panel(1).rfind("Crank (", 0), 0u) << w.Panel(1);
  EXPECT_EQ(MarkBetween(plain, w.Grab()).count, 0);
  // with Ctrl the nearest point of the box's image is taken and marked on the box
  const QPointF ctrlAt = box.centre + QPoint(2, 0);
  QMouseEvent ctrlMove(QEvent::MouseMove, ctrlAt, w.view->PaintBox->mapToGlobal(ctrlAt), Qt::NoButton, Qt::NoButton,
                       Qt::ControlModifier);
  QApplication::sendEvent(w.view->PaintBox, &ctrlMove);
  EXPECT_EQ(w.Panel(1).rfind("Crank (", 0), 0u) << w.Panel(1);
  const TMark near = MarkBetween(plain, w.Grab());
  EXPECT_GT(near.count, 10);
  // (a vertex of the box: on its outline)
  bool onBox = false;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) onBox = onBox || Near(plain.pixel(near.centre + QPoint(dx, dy)), kRed, 60);
  EXPECT_TRUE(onBox)
      << near.centre.x() << "," << near.centre.y();
  // over empty space on the grid the camera faces: the grid point, no mark;
  // with Ctrl the nearest grid node, marked where it lies
  TGrid* facing = FacingGrid(w);
  ASSERT_NE(facing, nullptr);
  w.view->SetCurrentGrid(facing);
  const QPoint empty(60, 50);
  MoveMouse(w.view->PaintBox, empty);
  EXPECT_EQ(w.Panel(1).rfind(GetResText(30009) + " (", 0), 0u) << w.Panel(1);
  // the box's mark is gone
  EXPECT_FALSE(w.view->Selection.Visible);
  const QImage gridFrame = w.Grab();
  QMouseEvent ctrlGrid(QEvent::MouseMove, QPointF(empty + QPoint(1, 0)),
                       w.view->PaintBox->mapToGlobal(QPointF(empty + QPoint(1, 0))), Qt::NoButton, Qt::NoButton,
                       Qt::ControlModifier);
  QApplication::sendEvent(w.view->PaintBox, &ctrlGrid);
  const std::string text = w.Panel(1);
  ASSERT_EQ(text.rfind(GetResText(30009) + " (", 0), 0u) << text;
  // the node of the text: on the grid's nodes, and where the mark is
  double c[3] = {0, 0, 0};
  ASSERT_EQ(std::sscanf(text.c_str() + GetResText(30009).size(), " (%lf : %lf : %lf )", &c[0], &c[1], &c[2]), 3) << text;
  const double node = w.view->FGridStep / w.view->GrigDiscretization;
  for (double v : c) EXPECT_NEAR(v, std::nearbyint(v / node) * node, 1e-3 * std::max(1.0, std::fabs(v))) << text;
  const TMark g = MarkBetween(gridFrame, w.Grab());
  EXPECT_GT(g.count, 10);
  int32_t gx = 0, gy = 0;
  w.view->PointToMouse(TVector3{c[0], c[1], c[2]}, gx, gy);
  EXPECT_LE((g.centre - QPoint(gx, gy)).manhattanLength(), 2) << g.centre.x() << "," << g.centre.y();
  w.wizard->SetMouseMode(0);
}

// While a gear pair is dragged in, the model's CAD gears are drawn as red
// circles on their bodies and nothing else is marked; a gear under the mouse
// is named, and a click gives the pair its first body
TEST(InputView, TheCadGearsAreDrawnWhileAGearPairIsDraggedAndTakeItsDrop) {
  GuiLogCapture log;
  ViewWizard w;
  AddRockerPoint(w);
  // the wheel: a part of the crank, a gear around the crank's box facing the
  // camera; a second gear of a part without a body is not drawn
  auto part = std::make_unique<TPart>(w.model.get());
  part->SetName("Wheel");
  w.crank->Parts.push_back(part.get());
  w.model->PartList.Add(std::move(part));
  TVector3 eye, ray;
  w.view->GLView->GetEyeBeam(w.view->GLView->vpLeft + w.view->GLView->vpWidth / 2.0, w.view->GLView->vpHeight / 2.0,
                             eye, ray);
  const Eigen::Matrix3d a = E(w.crank->Orientation);
  const Eigen::Vector3d n = -E(ray).normalized();
  const Eigen::Vector3d centre(0.05, 0, 0);
  const double radius = 0.6;
  auto addGear = [&](const std::string& partName, const Eigen::Vector3d& axis) {
    auto g = std::make_unique<TCadGear>(w.model.get());
    g->PartName = partName;
    g->Circle.Points[0] = {centre.x(), centre.y(), centre.z()};
    g->Circle.Normal = {axis.x(), axis.y(), axis.z()};
    g->Circle.aLength = radius;
    g->Circle.Z = 30;
    w.model->GearList.Add(std::move(g));
  };
  addGear("Wheel", a.transpose() * n);
  addGear("Gone", a.transpose() * n);
  // the circle's points in global coordinates, and their pixels
  const Eigen::Vector3d c0 = E(w.crank->Position) + a * centre;
  const Eigen::Vector3d u = n.unitOrthogonal(), v = n.cross(u);
  std::vector<QPoint> circle;
  for (int k = 0; k < 24; ++k) {
    const double t = 2 * M_PI * k / 24;
    const Eigen::Vector3d p = c0 + radius * (std::cos(t) * u + std::sin(t) * v);
    int32_t x = 0, y = 0;
    w.view->PointToMouse({p.x(), p.y(), p.z()}, x, y);
    circle.emplace_back(x, y);
  }
  auto redNear = [](const QImage& im, QPoint at) {
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        if (Near(im.pixel(at + QPoint(dx, dy)), kRed, 60)) return true;
    return false;
  };
  const QImage before = w.Grab();
  int red = 0;
  for (const QPoint& p : circle) red += redNear(before, p);
  EXPECT_LE(red, 2);  // no circle before the drag
  auto pair = std::make_unique<TQWMBSObject>(nullptr);
  ASSERT_TRUE(pair->ReadFromString("with sfrc1; name=\"Pair\"; type=gear;\r\n"
                                   "  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0;\r\n"
                                   "  e1x=0; e1y=0; e1z=1; e2x=0; e2y=0; e2z=1; gearratio=1;\r\n"));
  ASSERT_TRUE(StartComponentDrag(std::move(pair), "Gears"));
  auto* force = dynamic_cast<TSpecialFrc*>(ComponentDrag()->Element->fElement);
  ASSERT_NE(force, nullptr);
  ASSERT_EQ(force->SFrcType, sfrcGearing);
  w.wizard->SetMouseMode(1);
  EXPECT_TRUE(w.model->fDrawCadGear);
  MoveMouse(w.view->PaintBox, QPoint(2, 2));
  const QImage gears = w.Grab();
  red = 0;
  for (const QPoint& p : circle) red += redNear(gears, p);
  EXPECT_GE(red, 22);
  // the body points the drag would show otherwise are not drawn
  EXPECT_LT(Find(gears, kYellow, 60).count, 3);
  // the gear under the mouse: named and marked at the mouse
  const QPoint on = circle[3];
  MoveMouse(w.view->PaintBox, on);
  EXPECT_EQ(w.Panel(1).rfind("Gear: Wheel (", 0), 0u) << w.Panel(1);
  const TMark m = MarkBetween(gears, w.Grab());
  EXPECT_GT(m.count, 10);
  EXPECT_LE((m.centre - on).manhattanLength(), 1) << m.centre.x() << "," << m.centre.y();
  // the click gives the pair the crank as body 1 with the gear's centre
  QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, {}, on);
  QApplication::processEvents();
  ASSERT_NE(ComponentDrag(), nullptr);
  EXPECT_EQ(force->GetBody1(), w.crank);
  EXPECT_NEAR(std::stod(force->GetPointExpression(1, 1)), centre.x(), 1e-12);
  // the drag ends: no more circles
  w.wizard->SetMouseMode(0);
  EXPECT_FALSE(w.model->fDrawCadGear);
  const QImage after = w.Grab();
  red = 0;
  for (const QPoint& p : circle) red += redNear(after, p);
  EXPECT_LE(red, 2);
}

// the model's scene is drawn at the origin in the whole view
TEST(InputView, TheModelsSceneStandsAtTheOrigin) {
  GuiLogCapture log;
  ViewWizard w;
  // (the crank's box and the rocker's ball hide the origin in part)
  w.crank->BodyVisible = false;
  w.rocker->BodyVisible = false;
  EXPECT_EQ(Find(w.Grab(), kGreen).count, 0);
  AddImage(w.model.get(), ge::ELLIPSOID, kGreen);
  w.model->SceneIndex = w.model->GOList.Count() - 1;
  const QImage shot = w.Grab();
  const Blob scene = Find(shot, kGreen);
  ASSERT_GT(scene.count, 20);
  int32_t x = 0, y = 0;
  w.view->PointToMouse({0, 0, 0}, x, y);
  EXPECT_LE((scene.centre - QPoint(x, y)).manhattanLength(), 3) << scene.centre.x() << "," << scene.centre.y();
  // nothing is picked on it
  MoveMouse(w.view->PaintBox, scene.centre);
  EXPECT_EQ(w.Panel(1), "");
}

// In the single view of an image the view's menu fixes the graphic element
// under the mouse (it is then not dragged) and sets the drawn side of the
// model's imported surfaces
TEST(InputView, TheViewMenuFixesAnImageElementAndSetsTheSideOfSurfaces) {
  GuiLogCapture log;
  ViewWizard w;
  auto* go = dynamic_cast<TGraphicObject*>(w.model->GOList[0]);
  ASSERT_NE(go, nullptr);
  TGraphicElement* box = go->GEList[0];
  auto surface = std::make_unique<TGraphicElement>(w.model.get());
  surface->SetGrElementType(ge::ASC);
  surface->FGrObjectOwner = go;
  TGraphicElement* asc = surface.get();
  go->GEList.Add(std::move(surface));
  w.view->SetDrawObject(go);
  if (w.view->fDrawFull) w.view->btnFull_SingleClick();
  ASSERT_EQ(w.view->fDrawObjectType, awtGO);
  ASSERT_EQ(w.view->SelectionMode, smElement);
  QAction* fix = w.view->findChild<QAction*>("miFix");
  ASSERT_NE(fix, nullptr);
  const Blob b = Find(w.Grab(), kRed);
  ASSERT_GT(b.count, 100);
  MoveMouse(w.view->PaintBox, b.centre);
  QTest::mouseClick(w.view->PaintBox, Qt::RightButton, {}, b.centre);
  ASSERT_TRUE(w.view->PopupMenu->isVisible());
  EXPECT_TRUE(fix->isVisible());
  EXPECT_FALSE(fix->isChecked());
  fix->trigger();
  w.view->PopupMenu->hide();
  EXPECT_TRUE(box->FixedPosition);
  // again: shown checked, and the click frees it
  QTest::mouseClick(w.view->PaintBox, Qt::RightButton, {}, b.centre);
  EXPECT_TRUE(fix->isChecked());
  fix->trigger();
  w.view->PopupMenu->hide();
  EXPECT_FALSE(box->FixedPosition);
  // nothing under the mouse: no such command
  MoveMouse(w.view->PaintBox, QPoint(3, 3));
  QTest::mouseClick(w.view->PaintBox, Qt::RightButton, {}, QPoint(3, 3));
  EXPECT_FALSE(fix->isVisible());
  w.view->PopupMenu->hide();
  // the sides: the imported surface only
  const TGLVisibleSide boxSide = box->fGLVisibleSide;
  for (auto [name, side] : {std::pair{"miBackSide", vsBack}, std::pair{"miFrontSide", vsFront},
                            std::pair{"miBothSide", vsBoth}}) {
    QAction* a = w.view->findChild<QAction*>(name);
    ASSERT_NE(a, nullptr) << name;
    a->trigger();
    EXPECT_EQ(asc->fGLVisibleSide, side) << name;
    EXPECT_EQ(box->fGLVisibleSide, boxSide) << name;
  }
}

// An editor that asks for a point with a direction, without a mouse
// operation: a click on a body's face hands over the point and the face's
// outward normal in the body's frame, once
TEST(InputView, AClickedFaceGivesTheEditorThatAskedItsPointAndNormalOnce) {
  GuiLogCapture log;
  ViewWizard w;
  const Blob box = Find(w.Grab(), kRed);
  ASSERT_GT(box.count, 100);
  int calls = 0;
  TVector3 n{0, 0, 0}, at{9, 9, 9};
  TBasicElement* on = nullptr;
  w.view->SetOnGetNormal([&](const TVector3& an, const TVector3& ap, TBasicElement* o) {
    ++calls;
    n = an;
    at = ap;
    on = o;
  });
  ASSERT_EQ(w.view->fMouseOperation, moNone);
  const QPoint click = box.centre + QPoint(3, -2);
  MoveMouse(w.view->PaintBox, click);
  QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, {}, click);
  ASSERT_EQ(calls, 1);
  ASSERT_EQ(on, w.crank);
  // the crank's box (half size 0.25 about (0, 0, 0.25) of its frame): the
  // point on the face the camera sees, the normal that face's
  const Eigen::Vector3d local = E(at);
  Eigen::Vector3d::Index axis = 0;
  (local - Eigen::Vector3d(0, 0, 0.25)).cwiseAbs().maxCoeff(&axis);
  EXPECT_NEAR(std::fabs(local(axis) - (axis == 2 ? 0.25 : 0.0)), 0.25, 1e-3) << local.transpose();
  Eigen::Vector3d outward = Eigen::Vector3d::Zero();
  outward(axis) = local(axis) > (axis == 2 ? 0.25 : 0.0) ? 1 : -1;
  EXPECT_LT((E(n) - outward).norm(), 1e-3) << E(n).transpose() << " at " << local.transpose();
  // the face looks towards the camera
  TVector3 eye, ray;
  w.view->GLView->GetEyeBeam(click.x(), click.y(), eye, ray);
  EXPECT_LT((E(w.crank->Orientation) * outward).dot(E(ray)), 0.0);
  // asked once: a second click goes its usual way
  EXPECT_FALSE(w.view->FOnGetNormal);
  QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, {}, click);
  EXPECT_EQ(calls, 1);
}

// In the single view of a body, while a frame is built from clicked points,
// the vertices of its image are shown and picked: the frame's origin is a
// corner of the crank's box exactly
TEST(InputView, TheVerticesOfTheCurrentBodysImageArePickedWhileAFrameIsBuilt) {
  GuiLogCapture log;
  ViewWizard w;
  w.view->SetDrawObject(w.crank);
  if (w.view->fDrawFull) w.view->btnFull_SingleClick();
  ASSERT_EQ(w.view->fDrawObjectType, awtBody);
  const QImage frame0 = w.Grab();
  // the square the box shows, from its red pixels
  int x0 = frame0.width(), y0 = frame0.height(), x1 = -1, y1 = -1;
  for (int y = 0; y < frame0.height(); ++y)
    for (int x = 0; x < frame0.width(); ++x)
      if (Near(frame0.pixel(x, y), kRed, 40)) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  ASSERT_GT(x1 - x0, 20);
  ASSERT_GT(y1 - y0, 20);
  const QPoint corners[3] = {QPoint(x0 + 1, y0 + 1), QPoint(x1 - 1, y0 + 1), QPoint(x0 + 1, y1 - 1)};
  // no vertices without an operation that takes them
  MoveMouse(w.view->PaintBox, corners[0]);
  EXPECT_EQ(w.Panel(1), "Crank");
  w.view->SetMouseOperation(moSCBy3Point);
  ASSERT_TRUE(w.view->fVerticesVisible);
  MoveMouse(w.view->PaintBox, corners[0] + QPoint(1, 0));
  EXPECT_EQ(w.Panel(1).rfind(GetResText(631) + " ", 0), 0u) << w.Panel(1);
  EXPECT_NE(w.Panel(1), GetResText(631) + " ");
  // an editor that picks points sees the vertex marked; the body is drawn at
  // the origin, so the mark is where the mouse is
  w.view->OnSelectPoint = [](TBasicElement*) {};
  MoveMouse(w.view->PaintBox, QPoint(3, 3));
  const QImage unmarked = w.Grab();
  const QPoint hover = corners[0] + QPoint(1, 0);
  MoveMouse(w.view->PaintBox, hover);
  ASSERT_EQ(w.Panel(1).rfind(GetResText(631) + " ", 0), 0u) << w.Panel(1);
  const TMark m = MarkBetween(unmarked, w.Grab());
  EXPECT_GT(m.count, 10);
  EXPECT_LE((m.centre - hover).manhattanLength(), 1) << m.centre.x() << "," << m.centre.y();
  w.view->OnSelectPoint = nullptr;
  TGrid got;
  int calls = 0;
  w.view->fOnGetSC = [&](TGrid* g) {
    ++calls;
    ASSERT_NE(g, nullptr);
    got = *g;
  };
  for (const QPoint c : corners) QTest::mouseClick(w.view->PaintBox, Qt::LeftButton, {}, c);
  ASSERT_EQ(calls, 1);
  // a corner of the box (half size 0.25 about (0, 0, 0.25) of the crank's frame)
  EXPECT_NEAR(std::fabs(got.Point.x), 0.25, 1e-9) << E(got.Point).transpose();
  EXPECT_NEAR(std::fabs(got.Point.y), 0.25, 1e-9) << E(got.Point).transpose();
  EXPECT_NEAR(std::fabs(got.Point.z - 0.25), 0.25, 1e-9) << E(got.Point).transpose();
  w.view->SetMouseOperation(moNone);
}

}  // namespace
}  // namespace qw::test

// The animation window in a real window: what it draws where the camera
// says, how keys and the mouse move the camera, and what picking returns.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QSlider>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

#include "foundation/vector3.h"
#include "graphics/views/object_view.h"
#include "graphics/views/view_params_form.h"
#include "tests/foundation/forms/gui_test_util.h"
#include "scene_fixture.h"

namespace qw {
namespace {

using test::At;
using test::Near;
using test::Project;
using test::Scene;
using test::ShownWindow;
using test::ToEigen;
using test::UpAxis;

// Axes count from 1 to 3 as in the view code under test, while Eigen's Unit counts from 0, hence
// axis - 1. The angle is in radians and turns right-handed, the opposite sense to Turn below.
Eigen::Matrix3d Rot(int axis, double angle) {
  return Eigen::AngleAxisd(angle, Eigen::Vector3d::Unit(axis - 1)).toRotationMatrix();
}
// the turning of the vector routines: the right-hand rotation by -angle
Eigen::Matrix3d Turn(double angle, const Eigen::Vector3d& axis) {
  // The axis is normalised first, so rounded components are good enough: (0, -0.707, 0.707) has
  // length 0.99985, and without this step the result would not be an exact rotation.
  return Eigen::AngleAxisd(-angle, axis.normalized()).toRotationMatrix();
}

// Compares by the largest absolute difference of a single element. The test is a strict less-than,
// so tol must be above zero; a tiny tol such as 1e-300 in effect demands exact equality, since 0 <
// 1e-300 still passes.
void ExpectMatrix(const TMatrix3& got, const Eigen::Matrix3d& want, double tol = 1e-9) {
  EXPECT_LT((ToEigen(got) - want).cwiseAbs().maxCoeff(), tol) << "got\n" << ToEigen(got) << "\nwant\n" << want;
}

// sendEvent delivers at once, so the widget's handler has finished when this returns. button is
// the one that changed (NoButton for a move), buttons the ones held after the event (NoButton
// after the release).
void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, buttons, mods);
  QApplication::sendEvent(w, &e);
}

// Sends a press without a release, straight to the widget, so the result does not depend on which
// widget has the keyboard focus.
void SendKey(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent e(QEvent::KeyPress, key, mods);
  QApplication::sendEvent(w, &e);
}

TEST(Views, UpAxisIsThePermutationOfItsDefinition) {
  ExpectMatrix(UpAxisMatrix(), UpAxis(), 1e-12);
  Eigen::Matrix3d p;
  // Takes model (x, y, z) to (y, z, x): in the front view model y runs to the right, z up and x
  // towards the eye. The pixel and picking tests below rely on this.
  p << 0, 1, 0, 0, 0, 1, 1, 0, 0;
  ExpectMatrix(UpAxisMatrix(), p, 1e-300);
}

TEST(Views, StandardViewsAreTheTableRotationsTransposed) {
  Scene s;
  ShownWindow shown(s.model.get());
  const double pi = M_PI, a80 = 80 * pi / 180;
  // Pairs of view number and rotation, compared after transposing. One window goes through all ten
  // in turn, so CameraView must set an absolute orientation; a view that built on the one before
  // it would fail from the second entry on. In view 10, for example, the turn axis is axis 1
  // carried into the turned frame, which makes the product equal to -80 degrees about axis 2
  // followed by +18 degrees about axis 1.
  const std::vector<std::pair<int, Eigen::Matrix3d>> views = {
      {1, Eigen::Matrix3d::Identity()},
      {2, Rot(2, pi)},
      {3, Rot(2, pi / 2)},
      {4, Rot(2, -pi / 2)},
      {5, Rot(1, pi / 2)},
      {6, Rot(1, -pi / 2)},
      {7, Rot(1, pi / 2) * Rot(2, pi / 2) * Rot(1, -pi / 4) * Turn(-pi / 4, {0, -0.707, 0.707})},
      {8, Rot(2, -pi / 4) * Turn(-pi / 4, {0.707, 0, -0.707})},
      {9, Rot(3, -pi / 2) * Rot(2, -pi / 2) * Rot(3, -pi / 4) * Turn(-pi / 4, {0.707, -0.707, 0})},
      {10, Rot(2, -a80) * Turn(-pi / 10, {std::cos(a80), 0, -std::sin(a80)})},
  };
  for (const auto& [tag, m] : views) {
    shown.w->CameraView(tag);
    SCOPED_TRACE(tag);
    ExpectMatrix(shown.w->AViewR, m.transpose());
    // The window keeps its own matrix beside the one in GLView; both must follow the view change,
    // or drawing and camera steps would work from different orientations.
    ExpectMatrix(shown.w->GLView->Orientation(), m.transpose());
  }
}

TEST(Views, NewWindowStartsDimetricShadedWithGrid) {
  Scene s;
  ShownWindow shown(s.model.get());
  const double a80 = 80 * M_PI / 180;
  // The expected matrix is that of view 10 in the test above, checked on a fresh window that has
  // neither a model nor been shown.
  ExpectMatrix(TAnimationWindow().AViewR,
               (Rot(2, -a80) * Turn(-M_PI / 10, {std::cos(a80), 0, -std::sin(a80)})).transpose());
  EXPECT_EQ(shown.w->fGraphicsType, gtShaded);
  EXPECT_EQ(shown.w->FSelectionStyle, ssContour);
  EXPECT_EQ(shown.w->FGridType, 1);
  EXPECT_DOUBLE_EQ(shown.w->FGridStep, 0.5);
  EXPECT_EQ(shown.w->FAxeLength, (std::array<double, 3>{3, 3, 3}));
  // This percentage is where the factor 0.02 in the expected camera steps of the later tests comes
  // from.
  EXPECT_EQ(AnWinPercentCameraMove, 2);
}

// each body's colour at the pixel where the camera puts its centre, the
// background at the corners; in the front view and after camera steps
TEST(Views, BodiesShowTheirColoursWhereTheCameraProjectsThem) {
  Scene s;
  ShownWindow shown(s.model.get());
  TModelAnimationWindow& w = *shown.w;
  // Grid and axes are switched off because their lines could cross the sampled pixels and change
  // the colours read there.
  w.SetGridType(0);
  w.SetAxesVisible(false);
  struct Step {
    const char* what;
    std::function<void()> act;
  };
  // The steps add up: each starts from the camera the one before it left, so their order is part
  // of the test. Orthographic comes last and is checked on the isometric view.
  const std::vector<Step> steps = {
      {"front", [&] { w.CameraView(1); }},
      {"left arrow", [&] { SendKey(w.PaintBox, Qt::Key_Left); }},
      {"turn about z", [&] { SendKey(w.PaintBox, Qt::Key_Z); }},
      {"zoom in", [&] { SendKey(w.PaintBox, Qt::Key_Plus, Qt::KeypadModifier); }},
      {"isometric", [&] { w.CameraView(7); }},
      {"orthographic", [&] { w.itProjectionClick(); }},
  };
  const struct {
    TBody* body;
    TVector3 centre;
    TColor colour;
  } bodies[] = {{s.box, {0.0, -1.2, 0.25}, test::kRed},
                {s.cylinder, {0.0, 0.0, 0.0}, test::kGreen},
                {s.sphere, {0.0, 1.2, 0.3}, test::kBlue}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    const QImage image = shown.Grab();
    for (const auto& b : bodies) {
      const test::Pixel p = Project(w, ToEigen(b.centre));
      // Stops before the image is read, since a centre outside the view has no pixel to compare.
      ASSERT_TRUE(p.visible);
      const test::Rgb c = At(image, p.x, p.y);
      EXPECT_TRUE(Near(c, b.colour)) << b.body->GetName() << " at " << p.x << "," << p.y << ": " << c.r << " "
                                     << c.g << " " << c.b;
    }
    // Samples three corners, one pixel in from the edge. A stray drawing or a wrong clear colour
    // would show here even when all the bodies are right.
    for (const auto& [x, y] : {std::pair{1, 1}, {image.width() - 2, 1}, {1, image.height() - 2}})
      EXPECT_TRUE(Near(At(image, x, y), 0xFFFFFF, 2)) << x << "," << y;
  }
}

TEST(Views, KeysStepTheCamera) {
  Scene s;
  ShownWindow shown(s.model.get());
  TModelAnimationWindow& w = *shown.w;
  TObjectView& v = *w.GLView;
  w.CameraView(1);
  // 2 % of the eye distance per step in perspective
  const double d = 0.02 * 10.0;
  SendKey(w.PaintBox, Qt::Key_Left);
  EXPECT_NEAR(v.TargetPnt.x, d, 1e-12);
  SendKey(w.PaintBox, Qt::Key_Up);
  EXPECT_NEAR(v.TargetPnt.y, -d, 1e-12);
  SendKey(w.PaintBox, Qt::Key_Plus, Qt::KeypadModifier);
  // Zooming in takes three steps at once along the view direction: 3 * 0.2 = 0.6 towards the
  // scene.
  EXPECT_NEAR(v.TargetPnt.z, -3 * d, 1e-12);
  // The step follows the current eye distance. After the zoom that is 10 - 0.6 = 9.4, so a step is
  // now 0.188, and Right does not quite undo Left: x ends at 0.2 - 0.188 = 0.012.
  const double d2 = 0.02 * (10.0 - 3 * d);
  SendKey(w.PaintBox, Qt::Key_Right);
  EXPECT_NEAR(v.TargetPnt.x, d - d2, 1e-12);
  // X turns about axis 3 by +5 degrees (Shift: -5), multiplied on the right
  Eigen::Matrix3d o = ToEigen(w.AViewR);
  SendKey(w.PaintBox, Qt::Key_X);
  // o carries the expected orientation along from key to key, so each check also covers the turns
  // before it. Multiplying on the right turns about the axes of the current view.
  o = o * Rot(3, 5 * M_PI / 180);
  ExpectMatrix(w.AViewR, o);
  SendKey(w.PaintBox, Qt::Key_X, Qt::ShiftModifier);
  o = o * Rot(3, -5 * M_PI / 180);
  ExpectMatrix(w.AViewR, o);
  // Shift+Alt+X is not Shift alone
  SendKey(w.PaintBox, Qt::Key_X, Qt::ShiftModifier | Qt::AltModifier);
  o = o * Rot(3, 5 * M_PI / 180);
  ExpectMatrix(w.AViewR, o);
  SendKey(w.PaintBox, Qt::Key_Y);
  o = o * Rot(1, 5 * M_PI / 180);
  ExpectMatrix(w.AViewR, o);
  // Z with Ctrl does nothing
  SendKey(w.PaintBox, Qt::Key_Z, Qt::ControlModifier);
  // o is left unchanged on purpose: a turn made in spite of Ctrl would fail here.
  ExpectMatrix(w.AViewR, o);
  SendKey(w.PaintBox, Qt::Key_Z);
  o = o * Rot(2, 5 * M_PI / 180);
  ExpectMatrix(w.AViewR, o);
  // the speed buttons record Ctrl: a tenth of the step
  w.SpeedButtonDown(7, false, {.Ctrl = true});
  w.SpeedButtonUp();
  // The button calls and this move together must give exactly one step: 5 degrees / 10 = 0.5
  // degrees about axis 3, the axis of the X key.
  w.MoveWindow();
  o = o * Rot(3, 0.5 * M_PI / 180);
  ExpectMatrix(w.AViewR, o);
  // Cleared by hand so that the Ctrl recorded for the button cannot affect the key sent next.
  w.CtrlState = false;
  // R resets
  SendKey(w.PaintBox, Qt::Key_R);
  // The reset leads to the front view, not to the dimetric view a new window starts with, and also
  // puts the target back to the origin.
  ExpectMatrix(w.AViewR, Eigen::Matrix3d::Identity());
  EXPECT_EQ(ToEigen(v.TargetPnt), Eigen::Vector3d::Zero());
}

TEST(Views, WheelZoomsAndOrthographicHalfWidthScales) {
  Scene s;
  ShownWindow shown(s.model.get());
  TModelAnimationWindow& w = *shown.w;
  TObjectView& v = *w.GLView;
  auto wheel = [&](int delta) {
    // The empty point is the pixel delta and the second one the angle delta, where 120 stands for
    // one notch of an ordinary wheel. The positive direction zooms in.
    QWheelEvent e(QPointF(50, 50), w.PaintBox->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w.PaintBox, &e);
  };
  wheel(120);
  // In perspective one notch moves the target as far as the keypad Plus does: 3 * 0.2 = 0.6.
  EXPECT_NEAR(v.TargetPnt.z, -3 * 0.02 * 10.0, 1e-12);
  w.itProjectionClick();
  ASSERT_EQ(v.ProjectionType(), ptOrtho);
  // The parallel projection starts with a half width of 2. It has no eye point, so the distance
  // becomes 0, and the near plane goes far behind the view plane so that bodies in front of it are
  // not cut off.
  EXPECT_EQ(v.clipLeft, 2.0);
  EXPECT_EQ(v.FDistance, 0.0);
  EXPECT_EQ(v.clipNear, -10000.0);
  for (int i = 0; i < 5; ++i) wheel(120);
  // In orthographic projection zooming changes the half width instead of the target. Each notch in
  // multiplies it by 0.9: 2, 1.8, 1.62, 1.458, 1.3122, 1.18098.
  EXPECT_NEAR(v.clipLeft, 2.0 * std::pow(0.9, 5), 1e-12);
  wheel(-120);
  // A notch out multiplies by 1.1 and is not the exact inverse of a notch in: one of each leaves
  // 0.9 * 1.1 = 0.99 of the width.
  EXPECT_NEAR(v.clipLeft, 2.0 * std::pow(0.9, 5) * 1.1, 1e-12);
  w.itProjectionClick();
  // Going back to perspective must restore the eye distance and both clipping planes, as the
  // orthographic values would be useless there.
  EXPECT_EQ(v.FDistance, 10.0);
  EXPECT_EQ(v.clipNear, 0.1);
  EXPECT_EQ(v.clipFar, 1000.0);
}

TEST(Views, MouseDragsTurnZoomAndPan) {
  Scene s;
  ShownWindow shown(s.model.get());
  TModelAnimationWindow& w = *shown.w;
  TObjectView& v = *w.GLView;
  QWidget* box = w.PaintBox;
  // Movement per pixel: radians when the drag turns the view, model units when it pans.
  const double k = 0.01;
  // a plain drag turns in the style of axis 2 (mrsZ) and about axis 1
  Eigen::Matrix3d o = ToEigen(w.AViewR);
  SendMouse(box, QEvent::MouseButtonPress, {100, 80}, Qt::LeftButton, Qt::LeftButton);
  SendMouse(box, QEvent::MouseMove, {110, 74}, Qt::NoButton, Qt::LeftButton);
  // The sign of the middle element tells whether the view is upside down. The horizontal turn is
  // then reversed, so that the scene still follows the pointer.
  const double s22 = o(1, 1) > 0 ? 1 : -1;
  // The horizontal drag multiplies on the left and turns about the fixed vertical of the scene,
  // here by 0.01 * -10 = -0.1 rad. The vertical drag multiplies on the right and turns about the
  // horizontal of the screen, by 0.01 * 6 = 0.06 rad. Swapping the sides would make the scene tilt
  // sideways.
  o = Rot(2, s22 * k * (100 - 110)) * o * Rot(1, k * (80 - 74));
  ExpectMatrix(w.AViewR, o, 1e-12);
  SendMouse(box, QEvent::MouseButtonRelease, {110, 74}, Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(w.fRotationMode);
  // Ctrl pans by k per pixel
  const TVector3 t0 = v.TargetPnt;
  SendMouse(box, QEvent::MouseButtonPress, {100, 80}, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
  SendMouse(box, QEvent::MouseMove, {90, 85}, Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
  // The pointer goes 10 pixels left and 5 down, so the target moves by +0.1 and +0.05: the target
  // goes against the pointer in x, and the picture goes with it.
  EXPECT_NEAR(v.TargetPnt.x, t0.x + k * 10, 1e-12);
  EXPECT_NEAR(v.TargetPnt.y, t0.y + k * 5, 1e-12);
  SendMouse(box, QEvent::MouseButtonRelease, {90, 85}, Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
  // Shift with a vertical drag zooms one step
  const double z0 = v.TargetPnt.z;
  SendMouse(box, QEvent::MouseButtonPress, {100, 80}, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
  SendMouse(box, QEvent::MouseMove, {100, 70}, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
  // The step is that of the keypad Plus, taken from the current eye distance 10 + z0, because the
  // camera may already have moved along the view.
  EXPECT_NEAR(v.TargetPnt.z, z0 - 3 * 0.02 * (10.0 + z0), 1e-12);
  SendMouse(box, QEvent::MouseButtonRelease, {100, 70}, Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
  // Ctrl+Shift turns freely in the sphere style
  w.SetMouseRotationStyle(mrsSphere);
  o = ToEigen(w.AViewR);
  SendMouse(box, QEvent::MouseButtonPress, {100, 80}, Qt::LeftButton, Qt::LeftButton,
            Qt::ControlModifier | Qt::ShiftModifier);
  SendMouse(box, QEvent::MouseMove, {104, 83}, Qt::NoButton, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier);
  // Both turns go on the right here, so both are about the axes of the screen: 80 - 83 = -3 pixels
  // about axis 1, then 100 - 104 = -4 about axis 2. The two factors do not commute, and at a
  // tolerance of 1e-12 their order shows.
  o = o * Rot(1, k * -3) * Rot(2, k * -4);
  ExpectMatrix(w.AViewR, o, 1e-12);
}

TEST(Views, FullViewCentresTheSceneAndKeepsItInside) {
  Scene s;
  ShownWindow shown(s.model.get());
  TModelAnimationWindow& w = *shown.w;
  w.SetGridType(0);
  w.SetAxesVisible(false);
  w.CameraView(1);
  // Puts the target far off to the side and well back, so that the button has to centre the scene
  // as well as change the distance.
  w.GLView->TargetPnt = {3.0, -2.0, 25.0};
  w.tbtnFullViewClick();
  const QImage image = shown.Grab();
  // the scene's extremes are inside the window and the bodies show
  for (const auto& c : {TVector3{0.0, -1.45, 0.0}, TVector3{0.0, 1.5, 0.3}}) {
    // In the front view model y runs across the window, so the extremes in y are the ones to test:
    // the box reaches to -1.2 - 0.25 = -1.45 and the sphere to 1.2 + 0.3 = 1.5.
    const test::Pixel p = Project(w, ToEigen(c));
    EXPECT_GT(p.x, 0);
    EXPECT_LT(p.x, image.width());
  }
  EXPECT_TRUE(Near(At(image, Project(w, {0, -1.2, 0.25}).x, Project(w, {0, -1.2, 0.25}).y), test::kRed));
  // the measuring pass leaves the normal mode behind
  EXPECT_EQ(w.fDrawMode, dmSimpleDraw);
}

// ---------------------------------------------------------------- picking

TEST(Views, PickingReturnsTheBodyItsPointAndNormal) {
  Scene s;
  s.box->Position = {0.0, -1.2, 0.0};
  ShownWindow shown(s.model.get());
  TModelAnimationWindow& w = *shown.w;
  w.SetGridType(0);
  w.SetAxesVisible(false);
  w.CameraView(1);
  (void)shown.Grab();
  ASSERT_TRUE(w.FAutoMouseDetection);
  // the hit lies on the surface the eye sees (the box's +x face, the
  // sphere) and goes back to the pixel that was picked
  const struct {
    TBody* body;
    TVector3 centre;
    // Distance of a hit from the visible surface, in the body's own coordinates: the box face at x
    // = 0.25, or the sphere of radius 0.3 about its own origin.
    std::function<double(const Eigen::Vector3d&)> offSurface;
  } cases[] = {{s.box, {0.0, -1.2, 0.25}, [](const Eigen::Vector3d& p) { return std::fabs(p.x() - 0.25); }},
               {s.sphere, {0.0, 1.2, 0.3}, [](const Eigen::Vector3d& p) { return std::fabs(p.norm() - 0.3); }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body->GetName());
    const test::Pixel p = Project(w, ToEigen(c.centre));
    const int px = static_cast<int>(p.x), py = static_cast<int>(p.y);
    // The outputs start with values no correct hit can have, so a pick that forgets to write them
    // is noticed.
    TVector3 point{9, 9, 9}, normal{9, 9, 9};
    TBasicElement* picked = w.GetNearestObject(px, py, point, normal, nullptr, true);
    EXPECT_EQ(picked, c.body);
    EXPECT_LT(c.offSurface(ToEigen(point)), 0.005) << ToEigen(point).transpose();
    // The returned point is relative to the body, so the body's position is added before
    // projecting it. The 1.5 pixels leave room for cutting the coordinates to whole pixels above.
    const test::Pixel back = Project(w, ToEigen(c.body->Position) + ToEigen(point));
    EXPECT_NEAR(back.x, px, 1.5);
    EXPECT_NEAR(back.y, py, 1.5);
    // Both surfaces face the eye along model x at these pixels. Either sign is accepted, and 0.95
    // allows a tilt of about 18 degrees, which the flat facets of the sphere need.
    EXPECT_GT(std::fabs(normal.x), 0.95) << ToEigen(normal).transpose();
  }
  // the background gives nothing and zeroes the normal
  TVector3 point{7, 7, 7}, normal{9, 9, 9};
  EXPECT_EQ(w.GetNearestObject(2, 2, point, normal, nullptr, true), nullptr);
  // On a miss the two outputs differ: the point keeps the caller's value while the normal is set
  // to zero. A caller has to test the returned pointer before using the point.
  EXPECT_EQ(ToEigen(point), Eigen::Vector3d(7, 7, 7));
  EXPECT_EQ(ToEigen(normal), Eigen::Vector3d::Zero());
  // the scene is left as it was
  EXPECT_EQ(w.GLView->vpWidth, 240);
  // Viewport, view field, orientation and feedback mode belong to the camera that drawing uses
  // too, so a pick must leave them as it found them.
  EXPECT_EQ(w.GLView->FViewField, 30.0);
  ExpectMatrix(w.GLView->Orientation(), Eigen::Matrix3d::Identity());
  EXPECT_FALSE(w.GLView->FeedBackMode);
  // the next frame still shows the scene
  const QImage image = shown.Grab();
  const test::Pixel p = Project(w, {0, -1.2, 0.25});
  EXPECT_TRUE(Near(At(image, p.x, p.y), test::kRed));
}

TEST(Views, PickingRefusesWhenNotReady) {
  Scene s;
  ShownWindow shown(s.model.get());
  TModelAnimationWindow& w = *shown.w;
  TVector3 point, normal{1, 1, 1};
  w.FAutoMouseDetection = false;
  EXPECT_EQ(w.GetNearestObject(120, 90, point, normal, nullptr, false), nullptr);
  // With detection switched off the normal is zeroed, as for a miss.
  EXPECT_EQ(ToEigen(normal), Eigen::Vector3d::Zero());
  w.FAutoMouseDetection = true;
  w.SetMousePickMode(false);
  normal = {1, 1, 1};
  EXPECT_EQ(w.GetNearestObject(120, 90, point, normal, nullptr, false), nullptr);
  // With pick mode off the call returns before it touches the normal. The two refusals are told
  // apart by this, so moving the checks inside GetNearestObject would show up here.
  EXPECT_EQ(ToEigen(normal), Eigen::Vector3d(1, 1, 1));
}

TEST(Views, ObjectListNamesEveryObjectUnderThePointer) {
  Scene s;
  s.sphere->Position = {0.6, 0.0, -0.3};  // in front of the cylinder
  ShownWindow shown(s.model.get());
  TModelAnimationWindow& w = *shown.w;
  w.SetGridType(0);
  w.SetAxesVisible(false);
  w.CameraView(1);
  (void)shown.Grab();
  // Larger x is nearer to the eye, so the sphere at x = 0.6 covers the cylinder here. Seen from an
  // eye at x = 10, the line to this point passes x = 0.6 at z = -0.282, just 0.018 from the
  // sphere's centre, and so meets both bodies.
  const test::Pixel p = Project(w, {0.0, 0.0, -0.3});
  const auto list = w.GetObjectList(static_cast<int>(p.x), static_cast<int>(p.y));
  // Membership is tested and not the order of the list; the box lies to the side and must be
  // missing.
  EXPECT_NE(std::find(list.begin(), list.end(), s.cylinder), list.end());
  EXPECT_NE(std::find(list.begin(), list.end(), s.sphere), list.end());
  EXPECT_EQ(std::find(list.begin(), list.end(), s.box), list.end());
  // the nearest is the sphere in front
  TVector3 point, normal;
  EXPECT_EQ(w.GetNearestObject(static_cast<int>(p.x), static_cast<int>(p.y), point, normal, nullptr, false),
            s.sphere);
}

TEST(Views, PixelsGridsAndPoints) {
  Scene s;
  ShownWindow shown(s.model.get());
  TModelAnimationWindow& w = *shown.w;
  // This view looks down model z: a point (x, y, z) appears at (y, -x, z) in eye axes, so the
  // planes z = const used below face the eye and meet the ray well.
  w.CameraView(5);
  w.GLView->TargetPnt = {0.1, -0.2, 1.0};
  for (const auto& p : {Eigen::Vector3d(0.5, 0.3, 0), Eigen::Vector3d(-1, 0.7, 0.4)}) {
    const test::Pixel want = Project(w, p);
    int x = -1, y = -1;
    w.PointToMouse({p.x(), p.y(), p.z()}, x, y);
    EXPECT_NEAR(x, want.x, 1.0);
    EXPECT_NEAR(y, want.y, 1.0);
    // the eye ray through that pixel meets the plane z = p.z at p
    TGrid grid;
    grid.Point = {0, 0, p.z()};
    // The pixel is rounded to whole numbers first, so the point found can be off by up to half a
    // pixel in each direction, which the tolerance of 0.02 below allows for.
    w.CalcGridPoint(static_cast<int>(std::lround(want.x)), static_cast<int>(std::lround(want.y)), &grid);
    ASSERT_TRUE(grid.Intersect);
    EXPECT_LT((ToEigen(grid.GridPoint) - p).norm(), 0.02) << ToEigen(grid.GridPoint).transpose();
  }
  // a ray along the plane does not meet it
  w.CameraView(1);
  w.GLView->TargetPnt = {0, 0, 0};
  TGrid flat;
  flat.Normal = {0, 0, 1};
  // The middle pixel of the front view looks along model x, at a right angle to the normal (0, 0,
  // 1). The ray has no single meeting point with the plane, and Intersect must be false instead of
  // a division by zero giving a point.
  w.CalcGridPoint(w.GLView->vpWidth / 2, w.GLView->vpHeight / 2, &flat);
  EXPECT_FALSE(flat.Intersect);
  // snapping to the grid step over its subdivisions
  TGrid g;
  g.Intersect = true;
  g.GridPoint = {0.13, -0.62, 0.0};
  // The window holds a bare pointer to this local grid. It is set back to null at the end of the
  // test, because g is destroyed before the window is.
  w.fGrid = &g;
  w.SetGridStep(0.5);
  TVector3 snapped{9, 9, 9};
  w.GetGridNearestPoint(snapped);
  // A spacing of 0.25, half the grid step, explains these values: 0.13 / 0.25 = 0.52 rounds to 1
  // and gives 0.25, while -0.62 / 0.25 = -2.48 rounds to -2 and gives -0.5.
  EXPECT_EQ(ToEigen(snapped), Eigen::Vector3d(0.25, -0.5, 0.0));
  w.fGrid = nullptr;
}

// The grid point under a pixel against the analytic meeting of the eye ray
// with the grid's plane, in both projections, for a turned view, a shifted
// target, a scene scale other than 1 and a camera moved to a body (the
// scene is drawn relative to CameraTranslation)
TEST(Views, TheGridPointIsWhereTheEyeRayMeetsThePlane) {
  Scene s;
  ShownWindow shown(s.model.get());
  TModelAnimationWindow& w = *shown.w;
  struct Case {
    TProjectionType projection;
    int view;
    double scale;
    Eigen::Vector3d camera;
  };
  const Case cases[] = {
      {ptPerspective, 7, 1.0, {0, 0, 0}},     {ptPerspective, 7, 2.5, {0, 0, 0}},
      {ptPerspective, 5, 0.4, {0.3, -1, 2}},  {ptOrtho, 7, 2.5, {0, 0, 0}},
      {ptOrtho, 9, 1.0, {1, 0.5, -0.2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "projection " << c.projection << " view " << c.view << " scale " << c.scale);
    if (w.GLView->ProjectionType() != c.projection) w.GLView->SetProjectionType(c.projection);
    w.SetCharactSize(c.scale);
    w.CameraView(c.view);
    w.CameraTranslation = {c.camera.x(), c.camera.y(), c.camera.z()};
    w.GLView->TargetPnt = {0.1, -0.2, c.projection == ptPerspective ? 1.0 : 0.0};
    const TObjectView& v = *w.GLView;
    // the camera: model point p is seen at O^T G (p - camera) / scale - target in eye space
    const Eigen::Matrix3d toModel = UpAxis().transpose() * ToEigen(w.AViewR);
    const Eigen::Vector3d target = ToEigen(v.TargetPnt);
    // The plane is tilted against all axes and does not pass through the origin, so a mix-up of
    // axes or a dropped offset changes the result.
    const Eigen::Vector3d n = Eigen::Vector3d(0.2, -0.3, 1.0).normalized(), on(0.4, 0.1, -0.3);
    TGrid grid;
    grid.Normal = {n.x(), n.y(), n.z()};
    grid.Point = {on.x(), on.y(), on.z()};
    std::vector<Eigen::Vector3d> hits;
    for (const QPoint px : {QPoint(40, 30), QPoint(120, 90), QPoint(200, 150), QPoint(60, 140)}) {
      const double width = v.vpWidth, height = v.vpHeight;
      // Maps pixels to the range -1 to 1. Pixel rows count downwards, hence the reversed sign in
      // y. With a width of 240, pixel 40 gives 80 / 240 - 1 = -0.667.
      const Eigen::Vector2d ndc(2.0 * px.x() / width - 1.0, 1.0 - 2.0 * px.y() / height);
      Eigen::Vector3d origin, dir;
      if (c.projection == ptPerspective) {
        // Cotangent of half the vertical view field; dividing by 360 halves the angle and converts
        // degrees to radians in one go. A field of 30 degrees gives 1 / tan(15 degrees) = 3.732.
        const double f = 1.0 / std::tan(v.FViewField * M_PI / 360.0);
        origin = Eigen::Vector3d(0, 0, v.FDistance);
        dir = Eigen::Vector3d(ndc.x() * width / height / f, ndc.y() / f, -1.0);
      } else {
        // Parallel rays start at the pixel itself and not in a common eye point. clipLeft is half
        // the width, so the half height is clipLeft * height / width.
        origin = Eigen::Vector3d(ndc.x() * v.clipLeft, ndc.y() * height * v.clipLeft / width, 0.0);
        dir = Eigen::Vector3d(0, 0, -1);
      }
      // The inverse of the camera formula above: add the target, turn back to model axes, scale,
      // then add the camera position. The direction needs no scale, because its length cancels out
      // in the division two lines below.
      const Eigen::Vector3d e = c.camera + c.scale * toModel * (origin + target);
      const Eigen::Vector3d d = toModel * dir;
      const Eigen::Vector3d want = e + d * (n.dot(on - e) / n.dot(d));
      w.CalcGridPoint(px.x(), px.y(), &grid);
      ASSERT_TRUE(grid.Intersect);
      // The allowed error grows with the scene scale, as the coordinates themselves do.
      EXPECT_LT((ToEigen(grid.GridPoint) - want).norm(), 1e-6 * c.scale * 10)
          << ToEigen(grid.GridPoint).transpose() << " want " << want.transpose();
      hits.push_back(ToEigen(grid.GridPoint));
      // and the point is shown at that pixel
      int x = -1, y = -1;
      w.PointToMouse({want.x(), want.y(), want.z()}, x, y);
      // PointToMouse gives whole pixels, so rounding may cost one pixel in x or in y, but not in
      // both.
      EXPECT_LE(std::abs(x - px.x()) + std::abs(y - px.y()), 1) << x << "," << y;
    }
    // different pixels, different points
    EXPECT_GT((hits[0] - hits[2]).norm(), 1e-3);
  }
  w.CameraTranslation = {0, 0, 0};
  w.SetCharactSize(1.0);
}

// ---------------------------------------------------------------- stored view

std::string WithBlock(TQWMBSObject& model, const std::vector<std::string>& block) {
  // Puts the block in front of the last line the model writes, so that it falls inside the model's
  // text. Save must therefore write at least one line.
  std::vector<std::string> lines;
  model.Save(lines);
  lines.insert(lines.end() - 1, block.begin(), block.end());
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

TEST(Views, WindowShowsAndWritesBackTheModelsStoredView) {
  Scene s;
  // The a.. values are the rows of a rotation by 60 degrees about axis 1 (cos 0.5, sin 0.866),
  // taken as they stand and not transposed. The colour 12632256 is 0xC0C0C0, equal in all three
  // channels, so the check on the drawn background does not depend on channel order.
  const std::string text = WithBlock(*s.model, {"with animwindow;", "  gridtype=2;", "  bgcolor=12632256;",
                                                "  axesvisible=false; ", "  a11=1; a12=0; a13=0; ",
                                                "  a21=0; a22=0.5; a23=-0.866025403784439; ",
                                                "  a31=0; a32=0.866025403784439; a33=0.5; ",
                                                "  perspective=ortho; clipleft=1.5;", "  tpx=0.25; tpy=-1; tpz=0; "});
  auto model = std::make_unique<TQWMBSObject>(nullptr);
  ASSERT_TRUE(model->ReadFromString(text));
  auto shown = std::make_unique<ShownWindow>(model.get());
  TModelAnimationWindow& w = *shown->w;
  ExpectMatrix(w.AViewR, Rot(1, M_PI / 3), 1e-14);
  EXPECT_EQ(w.GLView->ProjectionType(), ptOrtho);
  EXPECT_EQ(w.GLView->clipLeft, 1.5);
  EXPECT_EQ(ToEigen(w.GLView->TargetPnt), Eigen::Vector3d(0.25, -1, 0));
  EXPECT_EQ(w.FGridType, 2);
  EXPECT_FALSE(w.fAxesVisible);
  { const test::Rgb c = At(shown->Grab(), 1, 1); EXPECT_TRUE(Near(c, 0xC0C0C0, 2)) << c.r << " " << c.g << " " << c.b; }
  // a camera step goes into the text that the model writes
  SendKey(w.PaintBox, Qt::Key_Left);
  // In orthographic projection the step cannot come from the eye distance, which is 0. Here it is
  // 0.15, a tenth of the half width 1.5.
  EXPECT_NEAR(w.GLView->TargetPnt.x, 0.25 + 0.15, 1e-12);
  const std::string saved = model->SaveToString();
  // The exact text matters, blanks and line end included: 0.25 + 0.15 has to be written as 0.4,
  // without trailing digits from the addition.
  EXPECT_NE(saved.find("  tpx=0.4; tpy=-1; tpz=0; \r\n"), std::string::npos);
  EXPECT_NE(saved.find("  perspective=ortho; clipleft=1.5;\r\n"), std::string::npos);
  // and another window shows the same view
  TQWMBSObject again(nullptr);
  ASSERT_TRUE(again.ReadFromString(saved));
  ShownWindow other(&again);
  ExpectMatrix(other.w->AViewR, ToEigen(w.AViewR), 1e-14);
  EXPECT_EQ(ToEigen(other.w->GLView->TargetPnt), ToEigen(w.GLView->TargetPnt));
  // Reading, showing and writing once more gives the same text, so a stored view does not drift
  // from one save to the next.
  EXPECT_EQ(again.SaveToString(), saved);
  // the model may go before its window
  model.reset();
  // The window closes after its model is gone and must not reach for it. w refers into this window
  // and may not be used from here on.
  shown.reset();
}

TEST(Views, SnapshotAndCopyOfAView) {
  Scene s;
  ShownWindow a(s.model.get()), b(s.model.get());
  a.w->CameraView(3);
  a.w->itProjectionClick();
  a.w->GLView->TargetPnt = {0.5, 0.25, 0};
  a.w->SetGridStep(0.2);
  a.w->VectorScales.ScaleF = 7;
  TAWinStoreParams snap;
  // The snapshot is taken before the first window is changed below; the second window gets the
  // same state by direct copy and later serves as the reference.
  a.w->StoreParameters(snap);
  b.w->AssignParameters(*a.w);
  ExpectMatrix(b.w->AViewR, ToEigen(a.w->AViewR));
  EXPECT_EQ(b.w->GLView->ProjectionType(), ptOrtho);
  EXPECT_EQ(ToEigen(b.w->GLView->TargetPnt), Eigen::Vector3d(0.5, 0.25, 0));
  EXPECT_EQ(b.w->FGridStep, 0.2);
  EXPECT_EQ(b.w->VectorScales.ScaleF, 7);
  a.w->CameraView(1);
  a.w->itProjectionClick();
  a.w->ReStoreParameters(snap);
  // The second window has kept the copied view while the first one moved away and came back, so
  // this compares the restored state with an independent copy.
  ExpectMatrix(a.w->AViewR, ToEigen(b.w->AViewR));
  EXPECT_EQ(a.w->GLView->ProjectionType(), ptOrtho);
  EXPECT_EQ(ToEigen(a.w->GLView->TargetPnt), Eigen::Vector3d(0.5, 0.25, 0));
  // a grid that is not in the window's list shows no grid
  EXPECT_EQ(a.w->FGridType, 0);
}

// The window parameters of the menu: the dialog shows the window's values,
// each change goes to the window at once, loading it calls nothing, and
// Escape closes it.
TEST(Views, WindowParametersDialogAppliesEachChangeAtOnce) {
  Scene s;
  ShownWindow shown(s.model.get());
  TAnimationWindow& w = *shown.w;
  // Three different lengths, so that fields tied to the wrong axis are noticed.
  w.SetAxeLength(1, 1.5);
  w.SetAxeLength(2, 2.0);
  w.SetAxeLength(3, 2.5);
  const double field = w.GLView->ViewField();
  const TProjectionType projection = w.GLView->ProjectionType();
  QAction* item = w.Action("N10");
  ASSERT_NE(item, nullptr);
  bool seen = false;
  // Has to be set up before the menu item is triggered, since that call does not return until the
  // dialog is closed.
  test::OnNextModal([&](QWidget* d) {
    auto* p = dynamic_cast<TAminWindParForm*>(d);
    ASSERT_NE(p, nullptr);
    seen = true;
    // loaded from the window; the slider set while loading changed nothing
    EXPECT_EQ(p->seXLength->value(), 1.5);
    EXPECT_EQ(p->seYLength->value(), 2.0);
    EXPECT_EQ(p->seZLength->value(), 2.5);
    EXPECT_EQ(p->seGridStep->value(), w.FGridStep);
    EXPECT_EQ(p->SliderPerspect->value(), static_cast<int>(std::lround(field)));
    // The slider holds whole degrees. If loading it sent its value back, the window's field would
    // be replaced by a rounded one.
    EXPECT_EQ(w.GLView->ViewField(), field);
    EXPECT_EQ((projection == ptPerspective ? p->rbPerspective : p->rbOrtho)->isChecked(), true);
    // the grid step alone: the axes keep their lengths
    p->seGridStep->selectAll();
    // The old text was selected just before, so the keys replace it; Return then makes the spin
    // box take the value.
    QTest::keyClicks(p->seGridStep, "0.25");
    QTest::keyClick(p->seGridStep, Qt::Key_Return);
    EXPECT_EQ(w.FGridStep, 0.25);
    EXPECT_EQ(w.FAxeLength, (std::array<double, 3>{1.5, 2.0, 2.5}));
    p->seZLength->selectAll();
    QTest::keyClicks(p->seZLength, "0.5");
    QTest::keyClick(p->seZLength, Qt::Key_Return);
    EXPECT_EQ(w.FAxeLength[2], 0.5);
    // the axes' lengths are at most 10
    p->seXLength->selectAll();
    QTest::keyClicks(p->seXLength, "12");
    QTest::keyClick(p->seXLength, Qt::Key_Return);
    // Checks the limit alone, as the spin box may refuse the second digit and keep 1, or bring 12
    // down to 10.
    EXPECT_LE(w.FAxeLength[0], 10.0);
    QRadioButton* other = projection == ptPerspective ? p->rbOrtho : p->rbPerspective;
    // Clicks near the left edge, on the button's mark, because the widget may be wider than the
    // part that reacts.
    QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(6, other->height() / 2));
    EXPECT_NE(w.GLView->ProjectionType(), projection);
    p->SliderPerspect->setFocus();
    // Home takes the slider to its minimum of 5 degrees, and the PageUp after it adds one page of
    // 5, giving 10.
    QTest::keyClick(p->SliderPerspect, Qt::Key_Home);
    EXPECT_EQ(w.GLView->ViewField(), 5.0);
    QTest::keyClick(p->SliderPerspect, Qt::Key_PageUp);
    EXPECT_EQ(w.GLView->ViewField(), 10.0);
    QTest::keyClick(p, Qt::Key_Escape);
  });
  item->trigger();
  // The checks above sit in a callback; without this flag the test would pass even if the dialog
  // never opened.
  EXPECT_TRUE(seen);
  // closed, the window keeps what the dialog set
  EXPECT_EQ(w.FGridStep, 0.25);
  EXPECT_EQ(w.GLView->ViewField(), 10.0);
  EXPECT_NE(w.GLView->ProjectionType(), projection);
}

}  // namespace
}  // namespace qw

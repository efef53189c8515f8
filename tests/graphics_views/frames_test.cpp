// The frames of a view: a frame asked for is drawn before its window is
// composed and only the pixels that changed are painted; what the X server
// shows (read back from it) stays the frame the view drew.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPaintEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <vector>

#include "scene_fixture.h"

namespace qw::test {
namespace QW_UNIT {

// the paint events of a widget: how many and where
struct PaintWatch : QObject {
  int count = 0;
  QRegion painted;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++count, painted += static_cast<QPaintEvent*>(e)->region();
    return false;
  }
};

// the view's pixels as the display shows them
QImage OnScreen(TAnimationWindow& w) {
  const QPoint at = w.PaintBox->mapTo(&w, QPoint(0, 0));
  return w.screen()
      ->grabWindow(w.winId(), at.x(), at.y(), w.PaintBox->width(), w.PaintBox->height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

int Differing(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return a.width() * a.height();
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
  return n;
}

TEST(ViewFrames, AFrameAskedForPaintsOnlyWhatChangedAndTheDisplayShowsTheFrame) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "the display is read back from an X server";
  Scene s;
  ShownWindow shown(s.model.get(), 320, 240);
  TModelAnimationWindow& w = *shown.w;
  if (!w.PaintBox->isValid()) GTEST_SKIP() << "no OpenGL here";
  w.CameraView(1);
  QSignalSpy frames(w.PaintBox, &TAWPaintBox::frameSwapped);
  auto frame = [&] {
    frames.clear();
    w.FormPaint();
    ASSERT_TRUE(frames.wait(2000)) << "no frame";
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  };
  frame();
  PaintWatch watch;
  w.PaintBox->installEventFilter(&watch);
  const QRect box = w.PaintBox->rect();

  // the same scene again: a frame, and nothing painted
  frame();
  EXPECT_EQ(watch.count, 0);
  EXPECT_EQ(Differing(OnScreen(w), w.PaintBox->grabFramebuffer()), 0);

  // the sphere moves a little: only about it is painted, and the display
  // shows the new frame everywhere
  struct Step {
    const char* what;
    TVector3 sphere;
  };
  for (const Step& step : {Step{"up", {0.0, 1.2, 0.45}}, Step{"aside", {0.0, 1.05, 0.45}}, Step{"back", {0.0, 1.2, 0.3}}}) {
    SCOPED_TRACE(step.what);
    watch.count = 0;
    watch.painted = QRegion();
    s.sphere->Position = step.sphere;
    frame();
    EXPECT_GE(watch.count, 1);
    const QRect painted = watch.painted.boundingRect();
    EXPECT_LT(painted.width() * painted.height(), box.width() * box.height() / 2)
        << painted.x() << "," << painted.y() << " " << painted.width() << "x" << painted.height();
    // the sphere's centre lies in what was painted
    const Pixel p = Project(w, ToEigen(step.sphere));
    ASSERT_TRUE(p.visible);
    EXPECT_TRUE(painted.contains(QPoint(static_cast<int>(p.x), static_cast<int>(p.y))));
    const QImage drawn = w.PaintBox->grabFramebuffer();
    EXPECT_TRUE(Near(At(drawn, p.x, p.y), kBlue));
    EXPECT_EQ(Differing(OnScreen(w), drawn), 0);
  }

  // a grab that finds the scene changed brings the display along
  s.box->Position = {0.0, -1.0, 0.0};
  const QImage grabbed = w.PaintBox->grabFramebuffer();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Differing(OnScreen(w), grabbed) == 0; }, 2000));
  w.PaintBox->removeEventFilter(&watch);
}

// a frame drawn ahead of its window's composition is read back by it; what
// comes between the drawing and the composition (a newer state, a new size)
// is what the display shows
TEST(ViewFrames, AFrameDrawnAheadShowsWhatComesBeforeItsComposition) {
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "the display is read back from an X server";
  Scene s;
  ShownWindow shown(s.model.get(), 320, 240);
  TModelAnimationWindow& w = *shown.w;
  if (!w.PaintBox->isValid()) GTEST_SKIP() << "no OpenGL here";
  w.CameraView(1);
  TAWPaintBox& box = *w.PaintBox;
  QSignalSpy frames(&box, &TAWPaintBox::frameSwapped);
  // a frame, and whatever the window system sends after it
  auto settle = [&] {
    ASSERT_TRUE(frames.wait(2000)) << "no frame";
    QTest::qWait(100);
  };
  frames.clear();
  w.FormPaint();
  settle();
  struct Case {
    const char* what;
    TVector3 sphere;
    std::function<void()> between;  // after the drawing ahead, before the composition
    bool part;                       // the frame shown is a part of the view, drawn where it changed
  };
  const std::vector<Case> cases = {
      {"nothing comes between", {0.0, 1.2, 0.45}, nullptr, true},
      {"the scene moves on and asks for its frame",
       {0.0, 1.05, 0.45},
       [&] {
         s.sphere->Position = {0.0, 0.8, 0.2};
         w.FormPaint();
       },
       true},
      {"the view is drawn from outside", {0.0, 1.0, 0.3}, [&] { box.makeCurrent(); }, false},
      {"the same scene", {0.0, 1.0, 0.3}, nullptr, false},
      {"the view grows", {0.0, 1.2, 0.3}, [&] { w.resize(360, 270); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s.sphere->Position = c.sphere;
    frames.clear();
    w.FormPaint();
    box.LastFrame = {};
    box.StartFrame();
    // drawn now, not at the composition
    EXPECT_GT(box.LastFrame.ProbeMs, 0.0);
    if (c.between) c.between();
    settle();
    if (c.part) {
      EXPECT_FALSE(box.LastFrame.Whole);
      EXPECT_LT(box.LastFrame.Drawn.width() * box.LastFrame.Drawn.height(), box.width() * box.height());
    }
    const QImage display = OnScreen(w);
    // the whole frame of the state reached, drawn anew
    box.DamageDrawing = false;
    const QImage whole = box.grabFramebuffer().copy();
    box.DamageDrawing = true;
    ASSERT_EQ(display.size(), whole.size());
    EXPECT_EQ(Differing(display, whole), 0);
    const Pixel p = Project(w, ToEigen(s.sphere->Position));
    ASSERT_TRUE(p.visible);
    EXPECT_TRUE(Near(At(display, p.x, p.y), kBlue));
  }
}

}  // namespace QW_UNIT
}  // namespace qw::test

namespace qw::test {
namespace QW_UNIT {

// the model's bodies with what moves with them: a marker and an icon at the
// sphere, a line from the box to the sphere, a trail of lines as a
// trajectory is drawn, the corner triad over all
class TracedWindow : public TModelAnimationWindow {
 public:
  std::vector<TVector3> Trail;
  TBody* box = nullptr;
  TBody* sphere = nullptr;
  void SingleAWindDraw() override {
    TModelAnimationWindow::SingleAWindDraw();
    for (size_t k = 1; k < Trail.size(); ++k) DrawLine(Trail[k - 1], Trail[k], 0x008000, 2);
    if (!box || !sphere) return;
    TVector3 at = v3::Add(sphere->Position, TVector3{0.0, 0.0, 0.4});
    DrawSinglePoint(at, nullptr, -1, true, 0x00FFFF);
    TVector3 icon = v3::Add(sphere->Position, TVector3{0.0, 0.3, 0.0});
    DrawSinglePoint(icon, nullptr, 3, true, 0);
    DrawLine(box->Position, sphere->Position, 0xFF00FF, 3);
    DrawStdAxes({0.0, 0.0, -1.0});
  }
};

// a frame drawn only where it changed holds the pixels of the same frame drawn whole
TEST(ViewFrames, AFrameDrawnWhereItChangedEqualsTheWholeFrame) {
  Scene s;
  TracedWindow w;
  w.SetModel(s.model.get());
  w.box = s.box;
  w.sphere = s.sphere;
  w.resize(320, 240);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  if (!w.PaintBox->isValid()) GTEST_SKIP() << "no OpenGL here";
  w.FormResize();
  w.CameraView(1);
  w.DrawSmallAxes = true;
  w.SetGridType(0);
  w.Selection = {true, 0, 40, 30};
  w.Trail = {{0.0, -0.5, 0.8}, {0.0, -0.3, 0.85}, {0.0, 0.0, 0.9}};
  TAWPaintBox& box = *w.PaintBox;
  struct Case {
    const char* what;
    std::function<void()> change;
    bool whole;  // the change must draw the whole frame
  };
  const std::vector<Case> cases = {
      {"the sphere moves inside the view", [&] { s.sphere->Position = {0.0, 1.0, 0.5}; }, false},
      {"the box turns", [&] { Mat3Identity(s.box->Orientation), s.box->Orientation(1, 1) = 0.8, s.box->Orientation(1, 2) = -0.6, s.box->Orientation(2, 1) = 0.6, s.box->Orientation(2, 2) = 0.8; }, false},
      {"the box leaves the view", [&] { s.box->Position = {0.0, -6.0, 0.0}; }, false},
      {"the box comes back into the corner triad", [&] { s.box->Position = {0.0, -1.9, -1.1}; }, false},
      {"two bodies move apart", [&] { s.box->Position = {0.0, -1.6, 0.3}, s.sphere->Position = {0.0, 1.6, -0.3}; }, false},
      {"the trail grows", [&] { w.Trail.push_back({0.0, 0.2, 0.9}); }, false},
      {"the trail moves on", [&] { w.Trail.erase(w.Trail.begin()), w.Trail.push_back({0.0, 0.5, 1.0}); }, false},
      {"a body goes", [&] { s.model->BodyList.Delete(1); }, false},
      {"the camera turns", [&] { w.CameraView(5); }, true},
      {"the sphere moves after the camera", [&] { s.sphere->Position = {0.3, 0.8, 0.2}; }, false},
      {"the marker moves", [&] { w.Selection.X = 60; }, true},
  };
  (void)box.grabFramebuffer();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // the frame shown is the whole frame of the state before
    box.DamageDrawing = false;
    (void)box.grabFramebuffer();
    box.DamageDrawing = true;
    (void)box.grabFramebuffer();
    c.change();
    const QImage part = box.grabFramebuffer().copy();
    EXPECT_EQ(box.LastFrame.Whole, c.whole);
    if (!c.whole) {
      EXPECT_LT(box.LastFrame.Drawn.width() * box.LastFrame.Drawn.height(), part.width() * part.height() / 2);
    }
    box.DamageDrawing = false;
    const QImage whole = box.grabFramebuffer().copy();
    box.DamageDrawing = true;
    EXPECT_EQ(Differing(part, whole), 0);
    EXPECT_TRUE(part == whole);
  }

  // the check sees a part cut short by more than its margins
  box.DamageDrawing = false;
  (void)box.grabFramebuffer();
  box.DamageDrawing = true;
  (void)box.grabFramebuffer();
  box.DamageTrim = 8;
  s.sphere->Position = {0.0, 1.2, 0.3};
  const QImage cut = box.grabFramebuffer().copy();
  EXPECT_FALSE(box.LastFrame.Whole);
  box.DamageTrim = 0;
  box.DamageDrawing = false;
  const QImage whole = box.grabFramebuffer().copy();
  box.DamageDrawing = true;
  EXPECT_GT(Differing(cut, whole), 0);
}

}  // namespace QW_UNIT
}  // namespace qw::test

// The frames of a view: a frame asked for is drawn before its window is
// composed and only the pixels that changed are painted; what the X server
// shows (read back from it) stays the frame the view drew.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPaintEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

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

}  // namespace QW_UNIT
}  // namespace qw::test

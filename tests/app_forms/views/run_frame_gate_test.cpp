// The frames of a run on a display with OpenGL: a window that holds a GL view
// is composed whole on any change of its controls; while it is held, the
// changes of its label, its gauge (drawn at once by the gauge itself) and its
// view wait, a frame composes it once with all of them, and a release draws
// what waited, once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QProgressBar>
#include <QTest>
#include <QVBoxLayout>

#include "app/forms/run_frame_gate.h"

namespace qw::test {
namespace QW_UNIT {

// a view that counts its drawings
class CountingView : public QOpenGLWidget, protected QOpenGLFunctions {
 public:
  int Paints = 0;

 protected:
  void initializeGL() override { initializeOpenGLFunctions(); }
  void paintGL() override {
    ++Paints;
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
};

struct Window {
  QWidget top;
  QLabel* label = new QLabel("0");
  QProgressBar* gauge = new QProgressBar;
  CountingView* view = new CountingView;
  int composed = 0;
  Window() {
    auto* layout = new QVBoxLayout(&top);
    layout->addWidget(label);
    layout->addWidget(gauge);
    layout->addWidget(view, 1);
    top.resize(480, 360);
    QObject::connect(view, &QOpenGLWidget::frameSwapped, [this] { ++composed; });
  }
  // shown, its first pictures composed and the message loop quiet
  bool Settle() {
    top.show();
    if (!QTest::qWaitForWindowExposed(&top) || !QTest::qWaitFor([this] { return composed > 0; })) return false;
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    return true;
  }
  // what a run changes after an output
  void Change(int k) {
    label->setText(QString::number(k));
    gauge->setValue(k % 100);
    view->update();
    QApplication::processEvents();
  }
};

TEST(RunFrameGate, AHeldWindowIsComposedOnlyAtItsFramesOnceEach) {
  Window w;
  ASSERT_TRUE(w.Settle());
  TRunFrameGate gate;
  gate.Hold({&w.top});
  const int before = w.composed, paints = w.view->Paints;
  for (int k = 1; k <= 20; ++k) w.Change(k);
  EXPECT_EQ(w.composed, before);
  EXPECT_EQ(w.view->Paints, paints);
  // a frame: the window once, with the view drawn once, also with the
  // changes made just before it, whose update is still posted
  w.label->setText("frame");
  w.view->update();
  gate.Frame();
  EXPECT_EQ(w.composed, before + 1);
  EXPECT_EQ(w.view->Paints, paints + 1);
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_EQ(w.composed, before + 1);
  // what changes after the frame waits for the release, which draws it at once
  for (int k = 21; k <= 30; ++k) w.Change(k);
  EXPECT_EQ(w.composed, before + 1);
  gate.Release(true);
  EXPECT_EQ(w.composed, before + 2);
  EXPECT_EQ(w.view->Paints, paints + 2);
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_EQ(w.composed, before + 2);
  // free again: a change is composed at the next pass of the message loop
  w.view->update();
  QTRY_COMPARE(w.composed, before + 3);
}

// a release that does not draw at once leaves what waited to the next pass of the message loop
TEST(RunFrameGate, AReleaseLaterDrawsWhatWaitedAtTheNextPass) {
  Window w;
  ASSERT_TRUE(w.Settle());
  TRunFrameGate gate;
  gate.Hold({&w.top});
  const int before = w.composed;
  w.Change(7);
  EXPECT_EQ(w.composed, before);
  gate.Release(false);
  EXPECT_EQ(w.composed, before);
  QTRY_COMPARE(w.composed, before + 1);
  EXPECT_EQ(w.label->text().toStdString(), "7");
}

}  // namespace QW_UNIT
}  // namespace qw::test

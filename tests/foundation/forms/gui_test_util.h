#pragma once
// Helpers of the window tests: one application object for the process, log
// capture of the message sink, a hand for modal dialogs, and pixel checks of
// a grabbed frame.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "foundation/services.h"

namespace qw::test {

// made once and left to the end of the process; another test file may have made it
inline QApplication& GuiApp() {
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
  return *new QApplication(argc, argv);
}

// messages become log lines here, even after another test installed the boxes
struct GuiLogCapture {
  std::vector<std::string> lines;
  GuiLogCapture() {
    foundation::Services().MessageBox = nullptr;
    foundation::Services().MessageLog = [this](const std::string& l) { lines.push_back(l); };
  }
  ~GuiLogCapture() { foundation::Services().MessageLog = nullptr; }
};

// Runs act on the next modal dialog; one that act leaves open is closed after
// a few seconds, and the test fails.
inline void OnNextModal(std::function<void(QWidget*)> act) {
  struct State {
    QElapsedTimer clock;
    bool acted = false;
    QPointer<QWidget> dialog;
  };
  auto* timer = new QTimer(&GuiApp());
  timer->setInterval(5);
  auto st = std::make_shared<State>();
  st->clock.start();
  QObject::connect(timer, &QTimer::timeout, [timer, act, st] {
    auto finish = [timer] {
      timer->stop();
      timer->deleteLater();
    };
    if (!st->acted) {
      if (QWidget* w = QApplication::activeModalWidget()) {
        st->acted = true;
        st->dialog = w;
        act(w);
        st->clock.restart();
      } else if (st->clock.elapsed() > 5000) {
        ADD_FAILURE() << "no modal dialog opened";
        finish();
      }
      return;
    }
    if (st->dialog.isNull() || !st->dialog->isVisible()) {
      finish();
    } else if (st->clock.elapsed() > 5000) {
      ADD_FAILURE() << "the dialog stayed open";
      if (auto* d = qobject_cast<QDialog*>(st->dialog.data())) d->done(-1);
      finish();
    }
  });
  timer->start();
}

// shows a window and waits until it is active (focus works only then)
inline bool ShowActive(QWidget& w) {
  w.show();
  QApplication::setActiveWindow(&w);
  w.activateWindow();
  return QTest::qWaitForWindowActive(&w);
}

// a pixel near a colour as the model stores it (0x00BBGGRR)
inline bool Near(QRgb c, int32_t colour, int tol = 40) {
  return std::abs(qRed(c) - int(colour & 0xFF)) <= tol && std::abs(qGreen(c) - int((colour >> 8) & 0xFF)) <= tol &&
         std::abs(qBlue(c) - int((colour >> 16) & 0xFF)) <= tol;
}

// the centre of the pixels of a colour in a frame, and their count
struct Blob {
  QPoint centre;
  int count = 0;
};
inline Blob Find(const QImage& im, int32_t colour, int tol = 20) {
  long long sx = 0, sy = 0;
  Blob b;
  for (int y = 0; y < im.height(); ++y)
    for (int x = 0; x < im.width(); ++x)
      if (Near(im.pixel(x, y), colour, tol)) {
        sx += x;
        sy += y;
        ++b.count;
      }
  if (b.count) b.centre = QPoint(static_cast<int>(sx / b.count), static_cast<int>(sy / b.count));
  return b;
}

}  // namespace qw::test

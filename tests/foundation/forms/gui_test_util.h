#pragma once
// Helpers of the window tests: one application object for the process (the
// program's own, as the program makes it), a fresh process under a user's
// locale, log capture of the message sink, a hand for modal dialogs, and
// pixel checks of a grabbed frame.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <locale.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/forms/qw_application.h"
#include "foundation/messages.h"
#include "foundation/services.h"

namespace qw::test {

// the program's application object, made once and left to the end of the
// process; another test file may have made it
inline QApplication& GuiApp() {
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
  return *new TQWApplication(argc, argv);
}

// a locale whose numbers read "2,5" and whose group separator is "."
inline constexpr const char* kCommaLocale = "de_DE.UTF-8";

// the part of InLocaleProcess in the fresh process: body, its failures
// written to the error output, the exit code 1 when there were any
[[noreturn]] inline void RunReportingFailures(const std::function<void()>& body) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
    body();
  }
  int failed = 0;
  for (int i = 0; i < results.size(); ++i) {
    const ::testing::TestPartResult& r = results.GetTestPartResult(i);
    if (!r.failed()) continue;
    ++failed;
    std::fprintf(stderr, "%s:%d: %s\n", r.file_name() ? r.file_name() : "?", r.line_number(), r.message());
  }
  std::fflush(stderr);
  std::_Exit(failed ? 1 : 0);
}

// Runs body in a fresh process of this test program whose environment names
// the user's locale (LC_ALL), as a user of that locale starts the program:
// the test's fixture and its application object are made there anew. The
// failures of body are the test's, their messages in its output.
inline void InLocaleProcess(const char* locale, const std::function<void()>& body) {
  if (locale_t l = newlocale(LC_ALL_MASK, locale, locale_t(nullptr))) {
    freelocale(l);
  } else {
    FAIL() << "locale " << locale << " missing: run scripts/install-deps";
  }
  // (through Qt's environment functions, which lock against its own readers)
  const bool was = qEnvironmentVariableIsSet("LC_ALL");
  const QByteArray kept = qgetenv("LC_ALL");
  const std::string style = GTEST_FLAG_GET(death_test_style);
  // a process started afresh, not a fork of this one with its application object
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  qputenv("LC_ALL", QByteArray(locale));
  EXPECT_EXIT(RunReportingFailures(body), ::testing::ExitedWithCode(0), "") << "under " << locale;
  if (was) {
    qputenv("LC_ALL", kept);
  } else {
    qunsetenv("LC_ALL");
  }
  GTEST_FLAG_SET(death_test_style, style);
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

// Runs act on the next modal dialog (once it is not busy); one that act leaves
// open is closed after a few seconds, and the test fails.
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
      // a dialog that marks itself busy (a scan after its show) is acted on once it is done
      if (QWidget* w = QApplication::activeModalWidget(); w && !w->property("busy").toBool()) {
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

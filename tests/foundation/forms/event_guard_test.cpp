// The event guard: slots connected through GuardedConnect show an exception
// and the program goes on; the application object guards every event it
// delivers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/forms/event_guard.h"
#include "foundation/forms/qw_application.h"
#include "tests/foundation/forms/gui_test_util.h"
#include "foundation/services.h"

using namespace qw;
using qw::test::GuiApp;
using qw::test::GuiLogCapture;

namespace {

class TCounter : public QPushButton {
 public:
  int calls = 0;
  void Count() { ++calls; }
  void Fail() { throw std::runtime_error("member slot failed"); }
};

}  // namespace

TEST(GuardedConnect, AnExceptionOfASlotIsShownAndTheNextSlotRuns) {
  GuiApp();
  GuiLogCapture log;
  QPushButton button;
  int later = 0;
  GuardedConnect(&button, &QPushButton::clicked, &button, [] { throw std::runtime_error("slot failed"); });
  GuardedConnect(&button, &QPushButton::clicked, &button, [] { throw 42; });
  GuardedConnect(&button, &QPushButton::clicked, &button, [&] { ++later; });
  button.click();
  button.click();
  EXPECT_EQ(later, 2);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"[error] slot failed", "[error] Unknown error",
                                                 "[error] slot failed", "[error] Unknown error"}));
}

TEST(GuardedConnect, SlotsTakeTheLeadingArgumentsOfTheSignal) {
  GuiApp();
  GuiLogCapture log;
  QLineEdit edit;
  std::vector<std::string> texts;
  int bare = 0;
  GuardedConnect(&edit, &QLineEdit::textChanged, &edit,
                 [&](const QString& t) { texts.push_back(t.toStdString()); });
  GuardedConnect(&edit, &QLineEdit::textChanged, &edit, [&] { ++bare; });
  edit.setText("a");
  edit.setText("ab");
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "ab"}));
  EXPECT_EQ(bare, 2);

  // a member function of the context as the slot
  TCounter counter;
  GuardedConnect(&counter, &QPushButton::clicked, &counter, &TCounter::Count);
  GuardedConnect(&counter, &QPushButton::clicked, &counter, &TCounter::Fail);
  counter.click();
  EXPECT_EQ(counter.calls, 1);
  EXPECT_EQ(log.lines, std::vector<std::string>{"[error] member slot failed"});
}

TEST(GuardedConnect, TheConnectionEndsWithItsContext) {
  GuiApp();
  QPushButton button;
  int calls = 0;
  {
    QObject context;
    GuardedConnect(&button, &QPushButton::clicked, &context, [&] { ++calls; });
    button.click();
  }
  button.click();
  EXPECT_EQ(calls, 1);
}

namespace {

// in a process of its own: an application object of ours, a handler that
// throws from the event loop, and one that runs after it
[[noreturn]] void EscapedExceptionScenario() {
  if (QCoreApplication::instance()) {
    std::fputs("an application object exists already\n", stderr);
    std::_Exit(2);
  }
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  TQWApplication app(argc, argv);
  foundation::Services().MessageBox = nullptr;  // messages are log lines on stderr
  QObject target;
  bool later = false;
  QTimer::singleShot(0, &target, [] { throw std::runtime_error("thrown in the event loop"); });
  QTimer::singleShot(20, &target, [&] {
    later = true;
    QCoreApplication::quit();
  });
  app.exec();
  std::fflush(stderr);
  std::_Exit(later ? 0 : 1);
}

}  // namespace

TEST(QWApplicationDeathTest, AnExceptionThatEscapesAHandlerIsShownAndTheLoopGoesOn) {
  // a fresh process: the test program's own application object must not exist there
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(EscapedExceptionScenario(), ::testing::ExitedWithCode(0), "\\[error\\] thrown in the event loop");
}

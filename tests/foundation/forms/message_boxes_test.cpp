#include <gtest/gtest.h>

#include <QApplication>

#include "foundation/forms/message_boxes.h"
#include "foundation/messages.h"

namespace {
int argc = 1;
char name[] = "test";
char* argv[] = {name, nullptr};
}  // namespace

TEST(MessageBoxes, InstallWithoutApplicationFallsBackToLog) {
  static QApplication app(argc, argv);
  qw::InstallMessageBoxes();
  qw::SetMessageBoxHook(nullptr);
  std::string logged;
  qw::SetMessageLogHook([&](const std::string& l) { logged = l; });
  EXPECT_EQ(qw::AppMessageDlg("x", qw::mtError, qw::mbOK), qw::mrOk);
  EXPECT_EQ(logged, "[error] x");
  qw::SetMessageLogHook(nullptr);
}

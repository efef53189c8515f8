// A long ADAMS import in the import form: the bar follows it and the window
// answers meanwhile; Stop (the button or Escape) ends it at the next
// statement with nothing imported, the last model kept and the stop said in
// the log; the next import runs as usual.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/core/program_start.h"
#include "cad/adams_import.h"
#include "cad/forms/adams_form.h"
#include "foundation/forms/message_boxes.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "model/mbs_object.h"
#include "platform/settings_store.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace QW_UNIT {

// the ground and n parts with a marker each
std::string ChainDeck(int32_t n) {
  std::string t = "ADAMS/View model name: chain\n!\nPART/1, GROUND\nMARKER/1, PART = 1\n";
  for (int32_t i = 2; i <= n + 1; ++i) {
    const std::string p = std::to_string(i);
    t += "PART/" + p + ", QG = " + p + ", 0, 0, MASS = 1\n";
    t += "MARKER/" + std::to_string(10 * i) + ", PART = " + p + ", QP = 0.5, 0, 0\n";
  }
  return t + "END\n";
}

class AdamsImportStop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    GuiApp();
    static std::string program = BinFolder() + "/test_cad_forms";
    static char* argv[] = {program.data(), nullptr};
    ASSERT_TRUE(StartProgram(1, argv));
  }
  static void TearDownTestSuite() { FinishProgram(); }
  void SetUp() override {
    platform::SettingsDeleteKey(platform::SettingsRoot::CurrentUser, kAdamsSharedPathsKey);
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      boxes.push_back(r.Msg);
      return mrOk;
    };
    form.OnModelText = [this](const std::string& t) { handed.push_back(t); };
    QObject::connect(form.ProgressBar, &QProgressBar::valueChanged, [this](int v) { bar.push_back(v); });
    // where the bar stood when the stop took effect (a key clicks the button after its press shows)
    QObject::connect(form.btnStop, &QPushButton::clicked, [this] { atStop = form.ProgressBar->value(); });
    ASSERT_TRUE(ShowActive(form));
  }
  void TearDown() override { foundation::Services().MessageBox = nullptr; }
  // the data file typed into its box, no command file, Convert clicked
  void ImportTyped(const std::string& adm) {
    form.feADM->clear();
    form.feCMD->clear();
    form.feADM->setFocus();
    QTest::keyClicks(QApplication::focusWidget(), QString::fromStdString(adm));
    bar.clear();
    QTest::mouseClick(form.Button1, Qt::LeftButton);
  }
  // runs Action once from the event loop, after the bar has moved, while the import runs
  void WhenTheBarHasMoved(std::function<void()> action) {
    auto* timer = new QTimer(&form);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [this, timer, action] {
      if (!form.Importing() || form.ProgressBar->value() <= 0) return;
      timer->stop();
      atPress = form.ProgressBar->value();
      stopShown = form.btnStop->isVisible() && form.btnStop->isEnabled();
      convertOff = !form.Button1->isEnabled();
      action();
    });
    timer->start();
  }
  std::string LogText() const { return form.Memo->toPlainText().toStdString(); }

  TempDir dir{"qwadamsstop"};
  TAdamsForm form;
  std::vector<std::string> handed, boxes;
  std::vector<int> bar;
  int atPress = -1, atStop = -1;
  bool stopShown = false, convertOff = false;
};

TEST_F(AdamsImportStop, StopEndsTheLongImportAndKeepsTheLastModel) {
  std::filesystem::copy_file(std::string(QW_ADAMS_FIXTURES) + "/decks/test_Revolute_Case01.adm", dir.File("small.adm"));
  std::filesystem::copy_file(std::string(QW_ADAMS_FIXTURES) + "/decks/test_Spherical_Case01.adm", dir.File("next.adm"));
  WriteFile(dir.File("large.adm"), ChainDeck(40000));
  const std::string stopped = GetResText(4145);
  struct TCase {
    const char* way;
    std::function<void(TAdamsForm&)> press;
  };
  const TCase cases[] = {
      {"the Stop button", [](TAdamsForm& f) { QTest::mouseClick(f.btnStop, Qt::LeftButton); }},
      {"Escape", [](TAdamsForm&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.way);
    handed.clear();
    // a model imported first
    ImportTyped(dir.File("small.adm"));
    ASSERT_EQ(handed.size(), 1u);
    ASSERT_TRUE(boxes.empty()) << boxes.front();
    const adams::TAdamsImport* last = form.Import.get();
    ASSERT_TRUE(last && last->QWObject);
    const int32_t bodies = last->QWObject->BodyList.Count();
    const std::string logBefore = LogText();

    // the long one, stopped once it has begun
    atPress = atStop = -1;
    WhenTheBarHasMoved([&] { c.press(form); });
    ImportTyped(dir.File("large.adm"));
    ASSERT_GT(atPress, 0) << "the window never answered during the import";
    EXPECT_LT(atPress, 100);
    EXPECT_TRUE(stopShown);
    EXPECT_TRUE(convertOff);
    // it ended at the next statement after the stop: the bar went no further, then back to 0
    ASSERT_GE(atStop, atPress);
    EXPECT_LT(atStop, 100);
    ASSERT_GE(bar.size(), 2u);
    EXPECT_EQ(bar[bar.size() - 2], atStop);
    EXPECT_EQ(bar.back(), 0);
    // nothing handed over, no error box, the last model kept as it was
    EXPECT_EQ(handed.size(), 1u);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(form.Import.get(), last);
    ASSERT_TRUE(form.Import->QWObject);
    EXPECT_EQ(form.Import->QWObject->BodyList.Count(), bodies);
    // the stop said in the log, once, and nothing else of the stopped import
    EXPECT_EQ(LogText(), logBefore + (logBefore.empty() ? "" : "\n") + stopped);
    // the form ready again
    EXPECT_FALSE(form.btnStop->isVisible());
    EXPECT_TRUE(form.Button1->isEnabled());
    EXPECT_TRUE(form.feADM->isEnabled());
    EXPECT_EQ(form.ProgressBar->value(), 0);

    // the next import runs to its end
    ImportTyped(dir.File("next.adm"));
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_NE(handed[1].find("jGround"), std::string::npos);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_NE(form.Import.get(), last);
    EXPECT_NE(form.Import->QWObject->BodyList.Count(), 0);
  }
}

TEST_F(AdamsImportStop, FullImportBringsTheBarToItsEndAndTheWindowAnswers) {
  constexpr int32_t n = 15000;
  WriteFile(dir.File("chain.adm"), ChainDeck(n));
  // a timer of the window fires while the import runs
  int32_t ticks = 0;
  QTimer timer;
  timer.setInterval(0);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (form.Importing()) ++ticks;
  });
  timer.start();
  ImportTyped(dir.File("chain.adm"));
  timer.stop();
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  ASSERT_TRUE(form.Import && form.Import->QWObject);
  EXPECT_EQ(form.Import->QWObject->BodyList.Count(), n + 1);
  EXPECT_GT(ticks, 0);
  // the bar rose to 100 within its range, then went back to 0
  ASSERT_FALSE(bar.empty());
  int top = 0;
  for (int v : bar) {
    EXPECT_TRUE(v >= 0 && v <= 100) << v;
    top = std::max(top, v);
  }
  EXPECT_EQ(top, 100);
  EXPECT_EQ(bar.back(), 0);
  EXPECT_EQ(LogText().find(GetResText(4145)), std::string::npos);
}

}  // namespace QW_UNIT
}  // namespace qw::test

// The open-model dialog on a tree of a few thousand folders: the scan runs
// once the dialog shows, Escape or Cancel stop it and keep the dialog open
// with what was found so far, F5 scans the whole tree again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "input/forms/open_form.h"
#include "tests/foundation/forms/gui_test_util.h"
#include "tests/common/test_util.h"

namespace qw::test {
namespace {

namespace fs = std::filesystem;

constexpr int kGroups = 40, kSubs = 80;

// a model folder holds the marker file "input.dat"
void Marker(const fs::path& folder) {
  fs::create_directories(folder);
  std::ofstream(folder / "input.dat") << "model\n";
}

// groups g00..g39 of folders s00..s79; models in g01/s05, a/b/c and the last folder
std::string MakeTree(const std::string& base) {
  const fs::path root = fs::path(base) / "Tree";
  for (int g = 0; g < kGroups; ++g)
    for (int s = 0; s < kSubs; ++s) {
      char name[16];
      std::snprintf(name, sizeof name, "g%02d/s%02d", g, s);
      fs::create_directories(root / name);
    }
  Marker(root / "g01" / "s05");
  Marker(root / "g39" / "s79");
  Marker(root / "a" / "b" / "c");
  return root.string();
}

int FolderCount(const std::string& root) {
  int n = 0;
  for (auto& e : fs::recursive_directory_iterator(root))
    if (e.is_directory()) ++n;
  return n;
}

bool Listed(TOpenForm& d, const char* name) {
  return !d.tvObjects->findItems(name, Qt::MatchExactly | Qt::MatchRecursive).isEmpty();
}

QWidget* FocusOr(QWidget* w) { return QApplication::focusWidget() ? QApplication::focusWidget() : w; }

enum class TStop { Escape, Cancel };

class OpenModelDialogTest : public ::testing::TestWithParam<TStop> {
 protected:
  void SetUp() override { GuiApp(); }
  TempDir dir{"qwopendlg"};
};

TEST_P(OpenModelDialogTest, AScanStartsAfterTheShowAndIsStoppedWithTheDialogKeptOpen) {
  const std::string root = MakeTree(dir.path);
  const int total = FolderCount(root);
  ASSERT_GT(total, 3000);
  TOpenForm dialog;
  dialog.SearchFile = "input.dat";
  dialog.SearchObjects(root);
  // hidden: nothing is scanned yet
  EXPECT_EQ(dialog.DirsCount, 0);
  EXPECT_EQ(dialog.tvObjects->topLevelItemCount(), 0);

  // once 200 folders are looked at, the stop is given as a person gives it
  bool stopped = false, panelShown = false;
  QTimer watch;
  watch.setInterval(0);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (stopped || !dialog.PanelInfo->isVisible() || dialog.DirsCount < 200) return;
    stopped = true;
    panelShown = true;
    // F5 inside the running scan starts no other one
    QTest::keyClick(FocusOr(&dialog), Qt::Key_F5);
    if (GetParam() == TStop::Escape)
      QTest::keyClick(FocusOr(&dialog), Qt::Key_Escape);
    else
      QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
  });
  watch.start();
  ASSERT_TRUE(ShowActive(dialog));
  QTRY_VERIFY_WITH_TIMEOUT(stopped && !dialog.Scanning(), 10000);
  watch.stop();
  EXPECT_TRUE(panelShown);
  // the dialog stays open with its counters and what was found so far
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(dialog.BreakProcess);
  EXPECT_GE(dialog.DirsCount, 200);
  EXPECT_LT(dialog.DirsCount, total);
  EXPECT_EQ(dialog.lbDirs->text().toInt(), dialog.DirsCount);
  EXPECT_EQ(dialog.lbFiles->text().toInt(), dialog.FilesCount);
  EXPECT_TRUE(Listed(dialog, "s05"));
  EXPECT_FALSE(Listed(dialog, "g39"));

  // the same folder again is not scanned again; F5 is, through the whole tree
  dialog.SearchObjects(root);
  EXPECT_LT(dialog.DirsCount, total);
  QTest::keyClick(FocusOr(&dialog), Qt::Key_F5);
  QTRY_VERIFY_WITH_TIMEOUT(!dialog.Scanning(), 10000);
  EXPECT_EQ(dialog.DirsCount, total);
  EXPECT_EQ(dialog.FilesCount, 3);
  EXPECT_TRUE(Listed(dialog, "g39"));
  // only c of a/b/c is a model folder; a double click on b does nothing
  auto b = dialog.tvObjects->findItems("b", Qt::MatchExactly | Qt::MatchRecursive);
  auto c = dialog.tvObjects->findItems("c", Qt::MatchExactly | Qt::MatchRecursive);
  ASSERT_EQ(b.size(), 1);
  ASSERT_EQ(c.size(), 1);
  ASSERT_TRUE(Listed(dialog, "a"));
  dialog.tvObjects->scrollToItem(b[0]);
  QTest::mouseDClick(dialog.tvObjects->viewport(), Qt::LeftButton, {},
                     dialog.tvObjects->visualItemRect(b[0]).center());
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(dialog.ceProjectPath->text().isEmpty());
  dialog.tvObjects->scrollToItem(c[0]);
  QTest::mouseClick(dialog.tvObjects->viewport(), Qt::LeftButton, {},
                    dialog.tvObjects->visualItemRect(c[0]).center());
  EXPECT_EQ(fs::path(dialog.ProjectPath()), fs::path(root) / "a" / "b" / "c");

  // with no scan running, Cancel closes it
  QTest::mouseClick(dialog.btnCancel, Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

INSTANTIATE_TEST_SUITE_P(Stops, OpenModelDialogTest, ::testing::Values(TStop::Escape, TStop::Cancel),
                         [](const auto& info) { return info.param == TStop::Escape ? "Escape" : "Cancel"; });

}  // namespace
}  // namespace qw::test

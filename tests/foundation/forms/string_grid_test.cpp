/*
 * Drives a string grid as a user would, typing into its cell editor, pressing Enter, moving to
 * another cell or focusing another control, and checks when the text is taken as numbers. In the
 * GridForm tests the grid's callbacks record what they receive, while GuiLogCapture collects the
 * messages. A bad number in an edited cell logs a message, keeps the edit open and passes on no
 * values; good input sends the numeric cells to OnSetNumericData. The remaining tests use bare
 * grids for column lists, edit state and column width.
 */
#include "foundation/forms/qw_string_grid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <tuple>
#include <vector>

#include "foundation/forms/message_boxes.h"
#include "tests/foundation/forms/gui_test_util.h"
#include "foundation/services.h"

using namespace qw;
using qw::test::GuiApp;
using qw::test::GuiLogCapture;

namespace {

// a grid of 3 columns (0 fixed, 1 numeric, 2 string) and 3 rows (0 fixed)
// beside another control that the focus can go to
struct GridForm {
  // Members are initialised in declaration order, so this one has to stay above window: a QWidget
  // cannot be built before the application object.
  bool appReady = (GuiApp(), true);  // before any widget
  QWidget window;
  TQWStringGrid* grid;
  QLineEdit* other;
  std::vector<std::tuple<int, int, double>> numbers;  // row, column, value
  int applied = 0, exits = 0;
  std::vector<int> keys;

  GridForm() {
    // With no message box installed, a bad number opens no modal box that would wait for a click.
    // A test that wants the real box has to install it after building the form.
    foundation::Services().MessageBox = nullptr;
    auto* lay = new QVBoxLayout(&window);
    grid = new TQWStringGrid(&window);
    other = new QLineEdit(&window);
    lay->addWidget(grid);
    lay->addWidget(other);
    grid->SetColCount(3);
    grid->SetRowCount(3);
    grid->SetNumericCols("1");
    grid->SetStringCols("2");
    // The numeric column starts with 1.5 in row 1 and 2.5 in row 2; the expected lists below
    // contain these values for rows that were not edited.
    for (int r = 1; r < 3; ++r) {
      grid->SetCells(0, r, "row" + std::to_string(r));
      grid->SetCells(1, r, std::to_string(r) + ".5");
      grid->SetCells(2, r, "text");
    }
    grid->OnSetNumericData = [this](int32_t r, int32_t c, double v) { numbers.emplace_back(r, c, v); };
    grid->OnApplyStringGridData = [this](TQWStringGrid*) { ++applied; };
    grid->OnExitEx = [this](TQWStringGrid*) { ++exits; };
    grid->OnKeyDownEx = [this](TQWStringGrid*, int& key, Qt::KeyboardModifiers) { keys.push_back(key); };
    window.resize(400, 300);
    EXPECT_TRUE(qw::test::ShowActive(window));
  }

  // the open cell editor (a closed one is hidden until it goes)
  QLineEdit* Editor() const {
    for (auto* e : grid->findChildren<QLineEdit*>())
      if (e->isVisible()) return e;
    return nullptr;
  }

  // selects the cell and types text into its editor (replacing what it holds)
  void Type(int col, int row, const QString& text) {
    // The grid takes the focus before the cell is chosen, so that the editor opens with the focus
    // and receives the keys. The typed text stays in the open editor: no Enter is sent, and the
    // caller decides how the cell is left.
    grid->setFocus();
    // The row comes first here, while SetCells, GetCells and Type take the column first.
    grid->setCurrentCell(row, col);
    QLineEdit* e = Editor();
    ASSERT_TRUE(e) << "no cell editor";
    ASSERT_TRUE(e->hasFocus());
    e->selectAll();
    QTest::keyClicks(e, text);
  }

  bool FocusInGrid() const {
    QWidget* f = QApplication::focusWidget();
    // While a cell is being edited the focus belongs to the editor, a descendant of the grid, so
    // comparing with the grid alone would not be enough.
    return f && (f == grid || grid->isAncestorOf(f));
  }
};

}  // namespace

TEST(StringGrid, ColumnListsParseAndReadBack) {
  GuiApp();
  struct Case {
    const char* text;
    const char* readBack;
    bool syntaxError;
  };
  const Case cases[] = {
      {"1,2,5", "1,2,5", false},
      {"1, 2, 5", "1,2,5", false},
      {"  1,2,5  ", "1,2,5", false},
      {"1,2 ,5", "1,5", true},   // a blank before the comma spoils the item
      {"1,x,5", "1,5", true},    // the good items are taken
      {",1,2", "1,2", false},    // an empty first item is skipped
      {"1,,2,", "1,2", false},   // and so are empty items and an empty rest
      {"1,300,-1", "1", false},  // outside 0..255: ignored silently
      {"5,3,1", "1,3,5", false},
      {"", "", false},
      {"x", "", true},
  };
  for (const auto& c : cases) {
    TQWStringGrid grid;
    grid.SetColCount(10);
    // A new capture for each case keeps the messages of earlier cases out of the comparison. The
    // message is compared before SetStringCols runs, since that call parses the same text again.
    GuiLogCapture log;
    grid.SetNumericCols(c.text);
    EXPECT_EQ(grid.GetNumericCols(), c.readBack) << c.text;
    std::vector<std::string> expected;
    if (c.syntaxError) expected.push_back("[error] Syntax error");
    EXPECT_EQ(log.lines, expected) << c.text;
    grid.SetStringCols(c.text);
    EXPECT_EQ(grid.GetStringCols(), c.readBack) << c.text;
  }
  // a column beyond the count stays in the set, unreported until the grid grows
  TQWStringGrid grid;
  grid.SetColCount(4);
  grid.SetNumericCols("1,6");
  // Column 6 is left out while the grid has 4 columns, numbered 0 to 3, and shows up once there
  // are 8.
  EXPECT_EQ(grid.GetNumericCols(), "1");
  grid.SetColCount(8);
  EXPECT_EQ(grid.GetNumericCols(), "1,6");
}

TEST(StringGrid, EditStateIsOwnedOrShared) {
  GuiApp();
  TQWStringGrid a, b;
  EXPECT_TRUE(a.ShouldDisposeMC);
  TModifiedCell own = a.GetModifiedCell();
  EXPECT_FALSE(own->cModified);
  // A fresh state starts at -1, -1, which is no cell of the grid.
  EXPECT_EQ(own->GridCoordOld.X, -1);
  EXPECT_EQ(own->GridCoordOld.Y, -1);
  EXPECT_EQ(own->Value, 0);
  EXPECT_TRUE(own->NumericCols.none());

  AModifiedCell shared;
  a.SetModifiedCell(&shared);
  b.SetModifiedCell(&shared);
  EXPECT_FALSE(a.ShouldDisposeMC);
  // Both grids now point at the same state, so a column list set through one is read back through
  // the other. Neither grid may free it, as it lives on this test's stack.
  a.SetNumericCols("2");
  EXPECT_EQ(b.GetNumericCols(), "2");
}

TEST(StringGrid, SetWidthFitsTheWidestText) {
  GuiApp();
  TQWStringGrid grid;
  grid.SetColCount(2);
  grid.SetRowCount(3);
  grid.SetCells(1, 0, "a");
  grid.SetCells(1, 1, "a much longer text");
  grid.SetCells(1, 2, "mid");
  grid.SetWidth(1);
  // The width is that of the longest text in the grid's font plus 10 pixels, so the expected value
  // is computed from the font metrics and holds on machines with other fonts.
  EXPECT_EQ(grid.columnWidth(1), grid.fontMetrics().horizontalAdvance("a much longer text") + 10);
  int before = grid.columnWidth(0);
  grid.SetWidth(5);  // outside: nothing
  grid.SetWidth(-1);
  EXPECT_EQ(grid.columnWidth(0), before);
}

TEST(StringGrid, EditingFollowsColumnKindAndOnCanEdit) {
  GridForm f;
  f.grid->setCurrentCell(1, 1);
  EXPECT_TRUE(f.grid->EditingEnabled());
  EXPECT_TRUE(f.Editor()) << "the editor is shown at once";
  f.grid->setCurrentCell(1, 2);
  EXPECT_TRUE(f.grid->EditingEnabled());

  // a column of neither kind is not edited
  f.grid->SetColCount(4);
  // Column 3 is new and appears in neither list: the numeric one holds 1 and the string one holds
  // 2.
  f.grid->setCurrentCell(1, 3);
  EXPECT_FALSE(f.grid->EditingEnabled());
  EXPECT_FALSE(f.Editor());

  // OnCanEdit refuses row 2
  f.grid->OnCanEdit = [](TQWStringGrid*, int32_t, int32_t row, bool& can) { can = row != 2; };
  f.grid->setCurrentCell(2, 2);
  EXPECT_FALSE(f.grid->EditingEnabled());
  f.grid->setCurrentCell(1, 2);
  EXPECT_TRUE(f.grid->EditingEnabled());

  // fixed cells never become current
  f.grid->setCurrentCell(0, 1);
  // The refused move leaves the grid on the last accepted cell, row 1 and column 2.
  EXPECT_EQ(f.grid->Row(), 1);
  EXPECT_EQ(f.grid->Col(), 2);
}

TEST(StringGrid, BadNumberAndEnterKeepsTheFocusAndWritesNothing) {
  GridForm f;
  GuiLogCapture log;
  // The comma makes this text invalid, since the grid accepts only a point as decimal separator.
  f.Type(1, 1, "1,5");
  QTest::keyClick(f.Editor(), Qt::Key_Return);
  EXPECT_EQ(log.lines, std::vector<std::string>{"[error] Invalid numeric 1,5"});
  EXPECT_TRUE(f.FocusInGrid());
  EXPECT_EQ(f.grid->Row(), 1);
  EXPECT_EQ(f.grid->Col(), 1);
  ASSERT_TRUE(f.Editor());
  EXPECT_EQ(f.Editor()->text(), "1,5");
  EXPECT_TRUE(f.numbers.empty());
  EXPECT_EQ(f.applied, 0);
  EXPECT_EQ(f.exits, 0);
  // the key still reaches the user's handler
  EXPECT_EQ(f.keys, std::vector<int>{Qt::Key_Return});
  // The flag stays set after a failed check, so the next attempt to leave the cell checks it
  // again.
  EXPECT_TRUE(f.grid->GetModifiedCell()->cModified);

  // corrected: Enter applies every numeric cell and counts as leaving
  log.lines.clear();
  f.Editor()->selectAll();
  // The exponent form is accepted: -2.5e1 is -25. Row 2 was not edited, yet its 2.5 is delivered
  // as well.
  QTest::keyClicks(f.Editor(), "-2.5e1");
  QTest::keyClick(f.Editor(), Qt::Key_Return);
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(f.numbers, (std::vector<std::tuple<int, int, double>>{{1, 1, -25.0}, {2, 1, 2.5}}));
  EXPECT_EQ(f.applied, 1);
  EXPECT_EQ(f.exits, 1);
  EXPECT_FALSE(f.grid->GetModifiedCell()->cModified);
}

TEST(StringGrid, LeavingWithABadNumberBringsTheFocusBack) {
  GridForm f;
  GuiLogCapture log;
  f.Type(1, 2, "abc");
  // The check runs inside this call, as the grid loses the focus, so the message and the returned
  // focus can be tested without running the event loop.
  f.other->setFocus();
  EXPECT_EQ(log.lines, std::vector<std::string>{"[error] Invalid numeric abc"});
  EXPECT_TRUE(f.FocusInGrid());
  EXPECT_EQ(f.grid->Row(), 2);
  EXPECT_EQ(f.grid->Col(), 1);
  EXPECT_TRUE(f.numbers.empty());
  EXPECT_EQ(f.exits, 0);
}

TEST(StringGrid, MovingToAnotherCellWithABadNumberIsRefused) {
  GridForm f;
  GuiLogCapture log;
  f.Type(1, 1, "1..2");
  f.grid->setCurrentCell(2, 2);
  EXPECT_EQ(log.lines, std::vector<std::string>{"[error] Invalid numeric 1..2"});
  EXPECT_EQ(f.grid->Row(), 1);
  EXPECT_EQ(f.grid->Col(), 1);
  EXPECT_TRUE(f.FocusInGrid());
  EXPECT_TRUE(f.numbers.empty());
  // still modified: the next try checks again
  EXPECT_TRUE(f.grid->GetModifiedCell()->cModified);
  log.lines.clear();
  f.grid->setCurrentCell(2, 2);
  EXPECT_EQ(log.lines, std::vector<std::string>{"[error] Invalid numeric 1..2"});
  EXPECT_EQ(f.grid->Row(), 1);

  // a good number lets the move go and applies the data
  log.lines.clear();
  QLineEdit* e = f.Editor();
  ASSERT_TRUE(e);
  e->selectAll();
  // Blanks around the number are accepted, so this text is applied as 7.
  QTest::keyClicks(e, " 7 ");
  f.grid->setCurrentCell(2, 2);
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(f.grid->Row(), 2);
  EXPECT_EQ(f.numbers, (std::vector<std::tuple<int, int, double>>{{1, 1, 7.0}, {2, 1, 2.5}}));
  EXPECT_EQ(f.applied, 1);
}

TEST(StringGrid, StringColumnsNeverShowANumberMessage) {
  GridForm f;
  GuiLogCapture log;
  // This text would fail as a number, but column 2 is a string column. The edit still marks the
  // grid as modified, which is why leaving it applies the numeric column with its starting values
  // 1.5 and 2.5.
  f.Type(2, 1, "1,5 is text here");
  f.other->setFocus();
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(f.grid->GetCells(2, 1), "1,5 is text here");
  // leaving applied the numeric columns
  EXPECT_EQ(f.numbers, (std::vector<std::tuple<int, int, double>>{{1, 1, 1.5}, {2, 1, 2.5}}));
  EXPECT_EQ(f.applied, 1);
  EXPECT_EQ(f.exits, 1);
  EXPECT_TRUE(f.other->hasFocus());
}

TEST(StringGrid, ABadNumberElsewhereStopsTheApplyBeforeAnyValue) {
  GridForm f;
  f.grid->SetCells(1, 2, "oops");  // not typed: the program's own text
  GuiLogCapture log;
  // The valid 3 in row 1 marks the grid as modified and so starts the apply, which then meets the
  // bad text in row 2. No value arrives, not even the 3, so the numeric cells are checked before
  // the first one is handed over.
  f.Type(1, 1, "3");
  f.other->setFocus();
  EXPECT_EQ(log.lines, std::vector<std::string>{"[error] Invalid numeric oops"});
  EXPECT_TRUE(f.numbers.empty());
  EXPECT_EQ(f.applied, 0);
  EXPECT_EQ(f.exits, 0);
  // The current cell moves from the edited row 1 to row 2, where the bad text is.
  EXPECT_EQ(f.grid->Row(), 2);
  EXPECT_EQ(f.grid->Col(), 1);
  EXPECT_TRUE(f.FocusInGrid());
}

TEST(StringGrid, UntouchedGridLeavesWithoutApplying) {
  GridForm f;
  f.grid->setFocus();
  // This opens the editor, but opening alone is no change: leaving calls OnExitEx without applying
  // anything.
  f.grid->setCurrentCell(1, 1);
  f.other->setFocus();
  EXPECT_EQ(f.exits, 1);
  EXPECT_EQ(f.applied, 0);
  EXPECT_TRUE(f.numbers.empty());
}

TEST(StringGrid, ARefusedCellIsNotChecked) {
  GridForm f;
  GuiLogCapture log;
  f.Type(1, 1, "bad");
  // the owner forbids the cell before the check: nothing to check
  f.grid->OnCanEdit = [](TQWStringGrid*, int32_t, int32_t, bool& can) { can = false; };
  f.other->setFocus();
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(f.exits, 1);
  // The flag is cleared although the text was not a number, because the refusal skips the check
  // and lets the grid be left.
  EXPECT_FALSE(f.grid->GetModifiedCell()->cModified);
}

TEST(StringGrid, WithTheRealBoxTheCellGetsTheFocusBack) {
  GridForm f;
  InstallMessageBoxes();
  QString shown;
  // The handler has to be in place before the focus moves, because the modal box holds up that
  // call until its button is clicked. The ASSERT inside returns from the lambda only, not from the
  // test.
  qw::test::OnNextModal([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_TRUE(box);
    shown = box->text();
    box->button(QMessageBox::Ok)->click();
  });
  f.Type(1, 1, "1,5");
  f.other->setFocus();
  // The service is shared by the whole program, so it is cleared again to keep later tests from
  // opening a real box.
  foundation::Services().MessageBox = nullptr;
  EXPECT_EQ(shown, "Invalid numeric 1,5");
  QApplication::processEvents();
  // the window manager gives the activation back to the form (offscreen does not)
  ASSERT_TRUE(qw::test::ShowActive(f.window));
  EXPECT_TRUE(f.FocusInGrid());
  EXPECT_EQ(f.grid->Row(), 1);
  EXPECT_EQ(f.grid->Col(), 1);
  ASSERT_TRUE(f.Editor());
  EXPECT_EQ(f.Editor()->text(), "1,5");
  EXPECT_EQ(f.exits, 0);
  EXPECT_TRUE(f.numbers.empty());
}

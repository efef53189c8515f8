// The text editor in a real window (offscreen): pages of files, typing and
// the page's undo, find and replace through the dialog's buttons, saves (the
// trimmed text, a failed save that keeps the file), the question before a
// modified page or the window closes.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "foundation/messages.h"
#include "input/forms/window_list.h"
#include "foundation/services.h"
#include "input/forms/text_editor.h"
#include "tests/common/test_util.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace {

// an editor window shown offscreen; every box is logged and answered from a
// queue (its default button when the queue is empty)
struct EditorWindow {
  TempDir dir{"qweditor"};
  QPointer<TEdit_Main> win = new TEdit_Main;
  std::vector<std::string> asked;
  std::vector<int32_t> answers;

  EditorWindow() {
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      asked.push_back(r.Msg);
      if (answers.empty()) return DefaultModalResult(r.Buttons);
      const int32_t a = answers.front();
      answers.erase(answers.begin());
      return a;
    };
    win->resize(700, 500);
    EXPECT_TRUE(ShowActive(*win));
  }
  ~EditorWindow() {
    delete win.data();
    foundation::Services().MessageBox = nullptr;
  }
  QPlainTextEdit* Edit() const { return win->Current()->Edit; }
  std::string Text() const { return Edit()->toPlainText().toStdString(); }
  void Key(int key, Qt::KeyboardModifiers m = {}) {
    QTest::keyClick(Edit(), Qt::Key(key), m);
    QApplication::processEvents();
  }
  void Type(const QString& s) {
    Edit()->setFocus();
    QTest::keyClicks(Edit(), s);
    QApplication::processEvents();
  }
  void CaretAt(int line, int col) {
    QTextCursor c(Edit()->document()->findBlockByNumber(line - 1));
    c.setPosition(c.position() + col - 1);
    Edit()->setTextCursor(c);
  }
  int Line() const { return Edit()->textCursor().blockNumber() + 1; }
  int Col() const { return Edit()->textCursor().positionInBlock() + 1; }
  std::string File(const std::string& name, const std::string& text) const {
    WriteFile(dir.File(name), text);
    return dir.File(name);
  }
  // runs a dialog command; while its modal dialog is open, act fills it in
  template <class Act>
  void WithDialog(const std::function<void()>& command, Act act) {
    QTimer::singleShot(0, [act] {
      QWidget* d = QApplication::activeModalWidget();
      ASSERT_NE(d, nullptr);
      act(d);
    });
    command();
    QApplication::processEvents();
  }
};

TEST(TextEditor, FilesGoToPagesAndAShownFileIsOnlyActivated) {
  EditorWindow w;
  const std::string a = w.File("a.txt", "alpha\r\nbeta\r\n"), b = w.File("B.pas", "begin\nend.\n");
  ASSERT_EQ(w.win->PageCount(), 1);  // the empty page "Untitled"
  EXPECT_EQ(w.win->Page(0)->FileName, "Untitled");
  w.win->AddFile(a);
  w.win->AddFile(b);
  w.win->AddFile(w.dir.File("missing.txt"));  // ignored
  ASSERT_EQ(w.win->PageCount(), 3);
  EXPECT_EQ(w.win->PageControl->tabText(1).toStdString(), "a.txt");
  EXPECT_EQ(w.win->PageControl->tabText(2).toStdString(), "B.pas");
  EXPECT_EQ(w.win->Page(1)->Edit->toPlainText().toStdString(), "alpha\nbeta");
  // the same file named in other Latin case: its page, no new one
  w.win->AddFile(a);
  EXPECT_EQ(w.win->Spisok_Pages_Current_Index, 1);
  EXPECT_EQ(w.win->FilePresented(w.dir.File("b.PAS")), 2);
  EXPECT_EQ(w.win->FilePresented(w.dir.File("c.pas")), -1);
  EXPECT_EQ(w.win->PageCount(), 3);
  // a compiler error's line: selected, the caret at its start
  w.win->SelectLine(1);
  EXPECT_EQ(w.Edit()->textCursor().selectedText().toStdString(), "beta");
  EXPECT_EQ(w.Line(), 2);
  EXPECT_EQ(w.Col(), 1);
  EXPECT_EQ(w.win->StatusPanel[0]->text().toStdString(), "Line:   2   Col:   5");
}

TEST(TextEditor, TypedChangesAreUndoneOneKeyAtATime) {
  EditorWindow w;
  w.win->AddFile(w.File("u.txt", "abc def\nsecond\n"));
  EXPECT_FALSE(w.win->EditUndoItem->isEnabled());
  EXPECT_TRUE(w.win->StatusPanel[1]->text().isEmpty());
  // typed letters, then undo by Ctrl+Z
  w.CaretAt(1, 4);
  w.Type("XY");
  EXPECT_EQ(w.Text(), "abcXY def\nsecond");
  EXPECT_TRUE(w.win->EditUndoItem->isEnabled());
  EXPECT_EQ(w.win->StatusPanel[1]->text().toStdString(), GetResText(194));
  w.Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(w.Text(), "abcX def\nsecond");
  w.Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(w.Text(), "abc def\nsecond");
  EXPECT_FALSE(w.win->EditUndoItem->isEnabled());
  // Alt+Backspace undoes as Ctrl+Z does, and deletes nothing itself
  w.CaretAt(2, 7);
  w.Type("!");
  EXPECT_EQ(w.Text(), "abc def\nsecond!");
  w.Key(Qt::Key_Backspace, Qt::AltModifier);
  EXPECT_EQ(w.Text(), "abc def\nsecond");
  EXPECT_FALSE(w.win->EditUndoItem->isEnabled());
  w.Key(Qt::Key_Backspace, Qt::AltModifier);
  EXPECT_EQ(w.Text(), "abc def\nsecond");
  // Enter, then Undo: one line again, the caret at the split point
  w.CaretAt(1, 5);
  w.Key(Qt::Key_Return);
  EXPECT_EQ(w.Text(), "abc \ndef\nsecond");
  w.win->EditUndoItem->trigger();
  EXPECT_EQ(w.Text(), "abc def\nsecond");
  EXPECT_EQ(w.Line(), 1);
  EXPECT_EQ(w.Col(), 5);
  // Ctrl+Y deletes the caret's line; Undo brings it back above the caret
  w.CaretAt(1, 2);
  w.Key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(w.Text(), "second");
  w.win->EditUndoItem->trigger();
  EXPECT_EQ(w.Text(), "abc def\nsecond");
  // Backspace over a selection and a paste, undone in turn
  w.CaretAt(1, 1);
  QTextCursor c = w.Edit()->textCursor();
  c.setPosition(3, QTextCursor::KeepAnchor);
  w.Edit()->setTextCursor(c);
  w.Key(Qt::Key_Backspace);
  EXPECT_EQ(w.Text(), " def\nsecond");
  w.win->EditUndoItem->trigger();
  EXPECT_EQ(w.Text(), "abc def\nsecond");
  // Insert switches to overwrite and back
  w.Key(Qt::Key_Insert);
  EXPECT_TRUE(w.Edit()->overwriteMode());
  EXPECT_FALSE(w.win->Current()->Ins);
  w.Key(Qt::Key_Insert);
  EXPECT_EQ(w.win->StatusPanel[2]->text().toStdString(), GetResText(196));
}

TEST(TextEditor, TheUndoListKeepsItsNewestRecordsWithinTheLimit) {
  LineSpisok l;
  const std::string half(LineSpisok::kMaxLength / 2, 'a');
  l.Add({1, 1}, half, "");
  l.Add({1, 2}, half, "");
  EXPECT_EQ(l.Count(), 2u);
  EXPECT_EQ(l.TotalLength(), LineSpisok::kMaxLength);
  l.Add({1, 3}, "b", "c");  // the oldest goes
  ASSERT_EQ(l.Count(), 2u);
  EXPECT_EQ(l.Elements.front()->Pos, (TTextPos{1, 2}));
  // a record longer than the limit alone empties the list and stays
  l.Add({2, 4}, std::string(LineSpisok::kMaxLength + 1, 'x'), "");
  ASSERT_EQ(l.Count(), 1u);
  TTextPos p;
  std::string ins, del;
  l.ReadLast(p, ins, del);
  EXPECT_EQ(p, (TTextPos{2, 4}));
  EXPECT_EQ(ins.size(), size_t(LineSpisok::kMaxLength + 1));
  l.DeleteLast();
  EXPECT_FALSE(l.SpisokYesNo());
}

TEST(TextEditor, FindAndReplaceRunFromTheDialog) {
  EditorWindow w;
  w.win->AddFile(w.File("f.pas", "begin x := 1; end;\nBEGIN y end\nbeginning\n"));
  // the word right of the caret goes into the find field
  w.CaretAt(2, 2);
  EXPECT_EQ(w.win->TakeWordAtCursor().toStdString(), "BEGIN");
  w.CaretAt(1, 6);  // after "begin", a blank to the right
  EXPECT_TRUE(w.win->TakeWordAtCursor().isEmpty());

  // Find: whole words, any case; Find again goes on
  w.CaretAt(1, 1);
  w.WithDialog([&] { w.win->SearchFindClick(false); }, [](QWidget* d) {
    EXPECT_FALSE(d->findChild<QComboBox*>("ComboBox_ReplaceText")->isVisible());
    d->findChild<QComboBox*>("ComboBox_FindText")->setCurrentText("begin");
    d->findChild<QCheckBox*>("CheckBox_WholeWord")->setChecked(true);
    QTest::mouseClick(d->findChild<QPushButton*>("Button_Find"), Qt::LeftButton);
  });
  EXPECT_EQ(w.Edit()->textCursor().selectionStart(), 0);
  w.win->SearchFindAgainClick();
  EXPECT_EQ(w.Line(), 2);
  EXPECT_EQ(w.Edit()->textCursor().selectedText().toStdString(), "BEGIN");
  w.asked.clear();
  w.win->SearchFindAgainClick();  // "beginning" is not a whole word "begin"
  ASSERT_EQ(w.asked.size(), 1u);
  EXPECT_EQ(w.asked[0], GetResText(199));

  // Replace asks at each one: Yes, No, Yes
  w.asked.clear();
  w.answers = {mrYes, mrNo};
  w.WithDialog([&] { w.win->SearchFindClick(true); }, [](QWidget* d) {
    d->findChild<QComboBox*>("ComboBox_FindText")->setCurrentText("end");
    d->findChild<QComboBox*>("ComboBox_ReplaceText")->setCurrentText("finish");
    d->findChild<QCheckBox*>("CheckBox_WholeWord")->setChecked(true);
    QTest::mouseClick(d->findChild<QPushButton*>("Button_Replace"), Qt::LeftButton);
  });
  EXPECT_EQ(w.Text(), "begin x := 1; finish;\nBEGIN y end\nbeginning");
  EXPECT_EQ(w.asked.size(), 3u);  // two questions, then "not found"
  // Replace all with a replacement that holds the pattern: one pass
  w.win->Current()->Spisok_Undo = LineSpisok();
  w.WithDialog([&] { w.win->SearchFindClick(true); }, [](QWidget* d) {
    d->findChild<QComboBox*>("ComboBox_FindText")->setCurrentText("x");
    d->findChild<QComboBox*>("ComboBox_ReplaceText")->setCurrentText("xx");
    d->findChild<QCheckBox*>("CheckBox_WholeWord")->setChecked(false);
    QTest::mouseClick(d->findChild<QPushButton*>("Button_ReplaceAll"), Qt::LeftButton);
  });
  EXPECT_EQ(w.Text(), "begin xx := 1; finish;\nBEGIN y end\nbeginning");
  // each replacement is one undo step
  EXPECT_EQ(w.win->Current()->Spisok_Undo.Count(), 1u);
  w.win->EditUndoItem->trigger();
  EXPECT_EQ(w.Text(), "begin x := 1; finish;\nBEGIN y end\nbeginning");
  // an empty pattern replaces nothing and ends
  w.WithDialog([&] { w.win->SearchFindClick(true); }, [](QWidget* d) {
    d->findChild<QComboBox*>("ComboBox_FindText")->setCurrentText("");
    QTest::mouseClick(d->findChild<QPushButton*>("Button_ReplaceAll"), Qt::LeftButton);
  });
  EXPECT_EQ(w.Text(), "begin x := 1; finish;\nBEGIN y end\nbeginning");
}

TEST(TextEditor, KeywordsAreShownBoldAndNeverReachTheFile) {
  EditorWindow w;
  const std::string f = w.File("k.pas", "Begin end end\nbeginning with\n");
  w.win->AddFile(f);
  w.win->ParamKeyWordItem->trigger();
  QApplication::processEvents();
  auto boldRuns = [&](int line) {
    std::vector<std::pair<int, int>> r;
    for (const QTextLayout::FormatRange& fr : w.Edit()->document()->findBlockByNumber(line).layout()->formats())
      if (fr.format.fontWeight() == QFont::Bold) r.emplace_back(fr.start, fr.length);
    return r;
  };
  EXPECT_EQ(boldRuns(0), (std::vector<std::pair<int, int>>{{0, 5}, {6, 3}, {10, 3}}));
  EXPECT_EQ(boldRuns(1), (std::vector<std::pair<int, int>>{{10, 4}}));
  EXPECT_FALSE(w.win->IsModified(1));
  w.win->ParamKeyWordItem->trigger();
  EXPECT_TRUE(boldRuns(0).empty());
}

TEST(TextEditor, ASaveTrimsTheTextAndKeepsTheCaret) {
  EditorWindow w;
  const std::string f = w.File("s.txt", "one\r\ntwo\r\n");
  w.win->AddFile(f);
  w.CaretAt(2, 4);
  w.Type("   ");
  w.Key(Qt::Key_Return);
  w.Key(Qt::Key_Return);
  w.Type("  ");
  w.CaretAt(2, 5);
  w.Key(Qt::Key_S, Qt::ControlModifier);
  // the file's CR LF line ends are kept
  EXPECT_EQ(ReadFile(f), "one\r\ntwo\r\n");
  EXPECT_EQ(w.Line(), 2);
  EXPECT_EQ(w.Col(), 4);
  EXPECT_FALSE(w.win->IsModified(1));
  EXPECT_TRUE(w.win->StatusPanel[1]->text().isEmpty());
}

TEST(TextEditor, AFailedSaveKeepsTheOldFileAndSaysSo) {
  EditorWindow w;
  const std::string f = w.File("keep.txt", "old\n");
  w.win->AddFile(f);
  w.CaretAt(1, 4);
  w.Type(" text that the file system refuses to take");
  // writes beyond 16 bytes fail (root passes permissions, not this limit)
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool saved = w.win->FileSaveClick();
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(saved);
  EXPECT_EQ(ReadFile(f), "old\n");
  ASSERT_EQ(w.asked.size(), 1u);
  EXPECT_NE(w.asked[0].find(f), std::string::npos) << w.asked[0];
  EXPECT_NE(w.asked[0].find("kept"), std::string::npos) << w.asked[0];
  EXPECT_TRUE(w.win->IsModified(1));
  // closing asks; Yes saves again, fails, and the window stays
  setrlimit(RLIMIT_FSIZE, &small);
  std::signal(SIGXFSZ, SIG_IGN);
  w.answers = {mrYes};
  w.win->close();
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  QApplication::processEvents();
  ASSERT_FALSE(w.win.isNull());
  EXPECT_TRUE(w.win->isVisible());
  EXPECT_EQ(ReadFile(f), "old\n");
}

TEST(TextEditor, SaveAsAddsTheFiltersExtensionAndAsksBeforeOverwriting) {
  EditorWindow w;
  w.Type("program p;");
  // through the save dialog: a name without a point and the Pascal filter
  w.WithDialog([&] { w.win->FileSaveClick(); }, [&](QWidget* d) {
    auto* fd = qobject_cast<QFileDialog*>(d);
    ASSERT_NE(fd, nullptr);
    fd->setDirectory(QString::fromStdString(w.dir.path));
    fd->selectNameFilter("Pascal Files (*.PAS)");
    fd->selectFile(QString::fromStdString(w.dir.File("notes")));
    QMetaObject::invokeMethod(fd, "accept");
  });
  EXPECT_EQ(ReadFile(w.dir.File("notes.pas")), "program p;\n");
  EXPECT_EQ(w.win->Current()->FileName, w.dir.File("notes.pas"));
  EXPECT_EQ(w.win->PageControl->tabText(0).toStdString(), "notes.pas");
  // a name with a point gets nothing; an existing file is asked for
  EXPECT_TRUE(w.win->SaveAsName(w.dir.File("notes.bak"), 2));
  EXPECT_EQ(ReadFile(w.dir.File("notes.bak")), "program p;\n");
  w.Type("x");
  w.asked.clear();
  w.answers = {mrNo};
  EXPECT_FALSE(w.win->SaveAsName(w.dir.File("notes.bak"), 1));
  ASSERT_EQ(w.asked.size(), 1u);
  EXPECT_NE(w.asked[0].find("notes.bak"), std::string::npos);
  EXPECT_EQ(ReadFile(w.dir.File("notes.bak")), "program p;\n");
}

TEST(TextEditor, ClosingAsksForEveryModifiedPage) {
  EditorWindow w;
  const std::string a = w.File("a.txt", "a\n"), b = w.File("b.txt", "b\n");
  w.win->AddFile(a);
  w.win->AddFile(b);
  ASSERT_EQ(w.win->PageCount(), 3);
  w.Type("B");  // page b modified
  // Ctrl+F4 with several pages closes the current page only; Cancel keeps it
  w.answers = {mrCancel};
  w.Key(Qt::Key_F4, Qt::ControlModifier);
  EXPECT_EQ(w.win->PageCount(), 3);
  ASSERT_EQ(w.asked.size(), 1u);
  EXPECT_NE(w.asked[0].find("b.txt"), std::string::npos);
  w.answers = {mrNo};
  w.Key(Qt::Key_F4, Qt::ControlModifier);
  EXPECT_EQ(w.win->PageCount(), 2);
  EXPECT_EQ(ReadFile(b), "b\n");
  // the window: a Cancel keeps it open; Yes saves and lets it close
  w.win->PageControl->setCurrentIndex(1);
  w.Type("A");
  w.asked.clear();
  w.answers = {mrCancel};
  w.win->close();
  QApplication::processEvents();
  ASSERT_FALSE(w.win.isNull());
  EXPECT_EQ(w.asked.size(), 1u);
  bool told = false;
  w.win->OnEditorClose = [&](TEdit_Main*) { told = true; };
  w.answers = {mrYes};
  w.win->close();
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(told);
  EXPECT_TRUE(w.win.isNull());
  EXPECT_EQ(ReadFile(a), "Aa\n");
}

TEST(TextEditor, SaveAllSavesEveryPageAndRecentFilesReopen) {
  EditorWindow w;
  const std::string a = w.File("a.txt", "a\n"), b = w.File("b.txt", "b\n");
  w.win->AddFile(a);
  w.Type("1");
  w.win->AddFile(b);
  w.Type("2");
  w.win->PageControl->setCurrentIndex(1);
  w.win->findChild<QAction*>("FileSaveAllItem")->trigger();
  EXPECT_EQ(ReadFile(a), "1a\n");
  EXPECT_EQ(ReadFile(b), "2b\n");
  EXPECT_EQ(w.win->PageControl->currentIndex(), 1);  // the active page again
  EXPECT_FALSE(w.win->IsModified(1));
  EXPECT_FALSE(w.win->IsModified(2));
  // the untitled page was not modified: nothing was asked
  EXPECT_TRUE(w.asked.empty());
  // a file opened by name stays shown once; the open of a page's file activates it
  w.win->OpenFile(b, true);
  EXPECT_EQ(w.win->PageCount(), 3);
  EXPECT_EQ(w.win->Spisok_Pages_Current_Index, 2);
  // a name that does not exist: an empty untitled page
  w.win->OpenFile(w.dir.File("none.txt"), true);
  EXPECT_EQ(w.win->PageCount(), 4);
  EXPECT_EQ(w.win->Current()->FileName, "Untitled");
}

// the marked block: Ctrl+K B and Ctrl+K K mark it, it keeps marking the same
// text while the page is edited (typing at its end stays outside, typing at
// its begin moves the begin), Ctrl+K C copies, V moves, Y deletes
TEST(TextEditor, TheMarkedBlockFollowsItsTextAndIsCopiedMovedAndDeleted) {
  EditorWindow w;
  w.win->AddFile(w.File("b.txt", "alpha beta gamma\nsecond\n"));
  auto ctrlK = [&](int key) {
    w.Key(Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(w.win->P_Block_count, 1);
    w.Key(key);
    EXPECT_EQ(w.win->P_Block_count, 0);
  };
  w.CaretAt(1, 7);
  ctrlK(Qt::Key_B);
  w.CaretAt(1, 11);
  ctrlK(Qt::Key_K);
  EXPECT_EQ(w.win->P_Block_text().toStdString(), "beta");
  EXPECT_EQ(w.Text(), "alpha beta gamma\nsecond");  // the keys typed nothing
  EXPECT_EQ(w.Edit()->extraSelections().size(), 1);
  // typed at the block's end: outside it
  w.CaretAt(1, 11);
  w.Type("XX");
  EXPECT_EQ(w.win->P_Block_text().toStdString(), "beta");
  // typed at its begin: outside too, the begin moves on
  w.CaretAt(1, 7);
  w.Type("YY");
  EXPECT_EQ(w.Text(), "alpha YYbetaXX gamma\nsecond");
  EXPECT_EQ(w.win->P_Block_text().toStdString(), "beta");
  // a line added above: still the same text
  w.CaretAt(1, 1);
  w.Key(Qt::Key_Return);
  EXPECT_EQ(w.win->P_Block_text().toStdString(), "beta");
  // a copy at the end of the second line
  w.CaretAt(3, 7);
  ctrlK(Qt::Key_C);
  EXPECT_EQ(w.Text(), "\nalpha YYbetaXX gamma\nsecondbeta");
  EXPECT_EQ(w.win->P_Block_text().toStdString(), "beta");
  // the copy is undone as one change
  w.win->EditUndoItem->trigger();
  EXPECT_EQ(w.Text(), "\nalpha YYbetaXX gamma\nsecond");
  // a move to the start of the text
  w.CaretAt(1, 1);
  ctrlK(Qt::Key_V);
  EXPECT_EQ(w.Text(), "beta\nalpha YYXX gamma\nsecond");
  EXPECT_TRUE(w.win->P_Block_text().isEmpty());
  // mark "second" and delete it
  w.CaretAt(3, 1);
  ctrlK(Qt::Key_B);
  w.CaretAt(3, 7);
  ctrlK(Qt::Key_K);
  EXPECT_EQ(w.win->P_Block_text().toStdString(), "second");
  ctrlK(Qt::Key_Y);
  EXPECT_EQ(w.Text(), "beta\nalpha YYXX gamma\n");
  EXPECT_TRUE(w.win->P_Block_text().isEmpty());
}

// the cursor keys at the edges: Right at a line's end types a blank, Down on
// the last line adds a line of blanks, Up on the first line and Left at the
// start do nothing; none of them is an undo step
TEST(TextEditor, TheCursorKeysGoOnPastTheTextsEdges) {
  EditorWindow w;
  w.win->AddFile(w.File("k.txt", "ab\ncd\n"));
  w.CaretAt(1, 3);
  w.Key(Qt::Key_Right);
  EXPECT_EQ(w.Text(), "ab \ncd");
  EXPECT_EQ(w.Col(), 4);
  w.CaretAt(2, 2);
  w.Key(Qt::Key_Down);
  EXPECT_EQ(w.Text(), "ab \ncd\n  ");
  EXPECT_EQ(w.Line(), 3);
  EXPECT_EQ(w.Col(), 2);
  w.CaretAt(1, 2);
  w.Key(Qt::Key_Up);
  EXPECT_EQ(w.Line(), 1);
  EXPECT_EQ(w.Col(), 2);
  w.CaretAt(1, 1);
  w.Key(Qt::Key_Left);
  EXPECT_EQ(w.Col(), 1);
  EXPECT_FALSE(w.win->EditUndoItem->isEnabled());
  // Shift with the arrow selects as usual
  w.CaretAt(1, 3);
  w.Key(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(w.Edit()->textCursor().selectedText().toStdString(), " ");
}


// the model window's Editor command: one editor, in the window list, brought
// back by a second call; closing it clears the model window's reference
TEST(TextEditor, TheEditorCommandKeepsOneEditorInTheWindowList) {
  QWidget owner;
  TEdit_Main* editor = nullptr;
  TEdit_Main* first = miEditorClick(&owner, editor);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(editor, first);
  EXPECT_TRUE(first->isVisible());
  EXPECT_TRUE(first->isWindow());
  EXPECT_EQ(first->windowTitle().toStdString(), GetResText(1594));
  const auto& windows = TWindowRegistry::Instance().Windows();
  EXPECT_EQ(std::count(windows.begin(), windows.end(), first), 1);
  EXPECT_EQ(miEditorClick(&owner, editor), first);
  EXPECT_EQ(std::count(windows.begin(), windows.end(), first), 1);
  QPointer<TEdit_Main> alive(first);
  first->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(editor, nullptr);
  EXPECT_TRUE(alive.isNull());
  EXPECT_EQ(std::count(windows.begin(), windows.end(), static_cast<QWidget*>(first)), 0);
  // a new one after that
  TEdit_Main* second = miEditorClick(&owner, editor);
  EXPECT_EQ(editor, second);
  second->close();
}

}  // namespace
}  // namespace qw::test

#pragma once
// The program's plain-text editor: text files on the pages of a tab control,
// an undo list per page, find and replace, atomic saves, the question before a
// modified page closes, keyword display in bold (display only).
#include <QDialog>
#include <QMainWindow>
#include <QTextCursor>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSyntaxHighlighter;
class QTabWidget;
class QToolBar;

namespace qw {

// a place in a text: column and line, both from 1
struct TTextPos {
  int32_t X = 1, Y = 1;
  bool operator==(const TTextPos&) const = default;
};

// one undo record: what a change inserted and removed at Pos
struct TElement {
  TTextPos Pos;
  std::string Text_Insert, Text_Delete;
  int64_t Sum_Length = 0;
};

// the undo list of a page; the records hold at most 2^20 characters together
// (a single larger record is kept alone)
class LineSpisok {
 public:
  static constexpr int64_t kMaxLength = int64_t(1) << 20;
  void Add(TTextPos Pos, const std::string& Inserted, const std::string& Deleted);
  // the last record; on an empty list says "Out of list" and gives (0,0)
  void ReadLast(TTextPos& Pos, std::string& Inserted, std::string& Deleted) const;
  void DeleteLast();
  bool SpisokYesNo() const { return !Elements.empty(); }
  size_t Count() const { return Elements.size(); }
  int64_t TotalLength() const { return fTotal; }

  std::vector<std::unique_ptr<TElement>> Elements;

 private:
  int64_t fTotal = 0;
};

class TEdit_Main;

// one open file
struct TPage {
  QWidget* Sheet = nullptr;
  QPlainTextEdit* Edit = nullptr;
  LineSpisok Spisok_Undo;
  std::string FileName = "Untitled";
  bool Ins = true;
  bool KeyWord = false;
  bool EndFile = true;
  int32_t FullFoundAt = 0;
  bool CrLf = false;  // the file's lines end in CR LF (kept on save)
  QString Mirror;     // the text before the latest change, for the undo records
  QSyntaxHighlighter* Highlighter = nullptr;
};

enum TSearchOption : uint32_t { soWholeWord = 1, soMatchCase = 2 };

class TDialog_Find_Replace : public QDialog {
  Q_OBJECT
 public:
  explicit TDialog_Find_Replace(TEdit_Main* Owner);
  QComboBox* ComboBox_FindText;
  QComboBox* ComboBox_ReplaceText;
  QLabel* Label1;
  QLabel* Label2;
  QCheckBox* CheckBox_Registr;
  QCheckBox* CheckBox_WholeWord;
  QCheckBox* CheckBox_Cursor;
  QPushButton* Button_Find;
  QPushButton* Button_Replace;
  QPushButton* Button_ReplaceAll;
  QPushButton* Button_Cancel;
  QString FindText;  // the pattern of the last Find, which Find again repeats
  // shows the replace controls or hides them
  void SetReplaceMode(bool Replace);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  TEdit_Main* fOwner;
  bool fReplaceMode = false;
};

class TEdit_Main : public QMainWindow {
  Q_OBJECT
 public:
  explicit TEdit_Main(QWidget* Owner = nullptr);
  ~TEdit_Main() override;

  // shows an existing file: its page if one shows it, else a new page
  void AddFile(const std::string& FileName);
  // the page showing FileName (Latin letters compared without case), or -1
  int32_t FilePresented(const std::string& FileName) const;
  // selects the line Line (from 0) of the current page, the caret at its start
  void SelectLine(int32_t Line);
  void OpenFile(const std::string& FileName, bool NewPage);
  void PerformFileOpen(const std::string& FileName);
  void CreateFromStringList(const std::vector<std::string>& Lines);
  void ReplaceMake();
  void ReplaceMakeAll();
  std::function<void(TEdit_Main*)> OnEditorClose;

  // the commands
  void FileNewClick();
  bool FileSaveClick();
  bool FileSaveAsClick();
  void FileSaveAllClick();
  void FileCloseClick();
  void EditUndoClick();
  void SearchFindClick(bool Replace);
  void SearchFindAgainClick();
  void ParamKeyWordClick();

  // Save As to Name; FilterIndex 1 to 4 of the dialog's filter
  bool SaveAsName(std::string Name, int32_t FilterIndex);
  // Yes saves, No lets the page close, Cancel keeps it; true when it may close
  bool QuerySavePage(int32_t Index);
  void TrimTrailingBlanks();
  // the word around the character to the right of the caret, or empty
  QString TakeWordAtCursor() const;

  // the marked block: Ctrl+K then B marks its begin at the caret, K its end,
  // C copies it to the caret, V moves it there, Y deletes it; it keeps
  // marking the same text while the page is edited (shown in red)
  QString P_Block_text() const;
  TPage* P_Block_Page = nullptr;
  int32_t P_Block_count = 0;  // 1 while the Ctrl+K prefix waits for its key
  void BlockCommand(int Key);

  int32_t PageCount() const { return int32_t(Spisok_Pages.size()); }
  TPage* Page(int32_t i) const { return Spisok_Pages[size_t(i)].get(); }
  TPage* Current() const;
  bool IsModified(int32_t i) const;

  std::vector<std::unique_ptr<TPage>> Spisok_Pages;
  int32_t Spisok_Pages_Current_Index = -1;
  TDialog_Find_Replace* Dialog_Find_Replace;
  uint32_t Search_Condition = 0;
  QTabWidget* PageControl;
  QToolBar* ToolBar;
  QFileDialog* SaveDialog;
  QLabel* StatusPanel[4];
  QAction* EditUndoItem;
  QAction* ParamKeyWordItem;
  QAction* ParamPerenosItem;
  QMenu* FileLastOpen;

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  friend class TDialog_Find_Replace;
  TPage* NewPage();
  void ClosePage(int32_t Index);
  void SetPageText(TPage* P, const QString& Text);
  void PageTextChanged(TPage* P, int Position);
  void SelectionChanged(TPage* P);
  void UpdateUndoCommand();
  void UpdateModifiedPanel();
  bool WritePage(TPage* P, const std::string& Name);
  void ReadSearchOptions();
  // searches from FullFoundAt; a hit is selected
  bool FindNext(const QString& Pattern);
  void ButtonClick(int32_t Which);
  void AddToHistory(QComboBox* Box, const QString& Text);
  void AddRecentFile(const std::string& Name);
  int32_t PageIndexOfFile(const std::string& FileName) const;
  void DeleteCurrentLine();
  // the block's begin, and its last character (so that text typed right
  // after the block stays outside it); null cursors while unmarked
  QTextCursor fBlockBegin, fBlockLast;
  void ShowBlock();
  void ForgetBlock();
  bool fRecording = true;
  bool fDialogSearchMade = false;
  bool fClosingPage = false;
};

// The model window's Editor command: its one text editor, made on the first
// call (a window of its own over Owner, captioned with text 1594, in the
// program's window list) or brought to the front. Editor is the model
// window's reference; it is cleared when the editor closes.
TEdit_Main* miEditorClick(QWidget* Owner, TEdit_Main*& Editor);

}  // namespace qw

/*
 * Runs a tabbed plain-text editor window with its own undo list, marked block and find and replace
 * dialog. Spisok_Pages and the tabs of PageControl run in parallel, and Spisok_Pages_Current_Index
 * names the page that Current() hands to the commands, so code that works on another page makes it
 * current first. An edit reaches PageTextChanged through the document's contentsChange signal; it
 * is compared with the page's Mirror and, while fRecording is on, stored in Spisok_Undo and marked
 * in the qwModified property. Loading a text goes through SetPageText, which resets all of these,
 * and saving ends in WritePage. The dialog hands its buttons to ButtonClick, and the searches
 * share each page's FullFoundAt as the place to go on from.
 */
#include "input/forms/text_editor.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QSyntaxHighlighter>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include "input/forms/window_list.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "input/forms/form_util.h"
#include "modeltext/error_code_messages.h"
#include "modeltext/expressions/function_library.h"
#include "platform/files.h"

namespace qw {

using forms::QStr;
using forms::ResQ;

namespace {

constexpr int32_t kEdMsgConfirm = 193, kEdMsgModified = 194, kEdMsgSaveChanges = 195, kEdMsgInsert = 196, kEdMsgFind = 197,
                  kEdMsgReplace = 198, kEdMsgNotFound = 199, kEdMsgReplaceThis = 200, kEdMsgKeywords = 201,
                  kEdMsgOverwriteFile = 224, kEdMsgSaveFailed = 140101, kEdMsgOverwriteMode = 140102,
                  kEdMsgEditorCaption = 1594;

// Doubles as the FileName of a page that has no file yet: saving such a page asks for a name, and
// PerformFileOpen called with it empties the page.
const char* const kEdUntitled = "Untitled";
const char* const kEdFilters[] = {"Text Files (*.TXT)", "Pascal Files (*.PAS)", "Data Files (*.DAT)", "All Files (*.*)"};
// Same order as kEdFilters. SaveAsName takes entry FilterIndex - 1, with the index counted from 1,
// so the two arrays must change together.
const char* const kEdFilterExt[] = {".txt", ".pas", ".dat", ""};

std::string EdUtf8(const QString& s) { return s.toStdString(); }

// the Latin letters A to Z without case, every other character exactly
bool EdSameLatinNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The strings hold UTF-8, where the bytes of a character outside ASCII are 0x80 or above. They
    // cannot fall between 'a' and 'z', so folding single bytes leaves such characters intact.
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// Latin letters, digits and the Russian letters. 0x0401 and 0x0451 are tested apart because they
// lie outside the unbroken range 0x0410 to 0x044F. An underscore ends a word here.
bool EdIsWordChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
         (u >= 0x0410 && u <= 0x044F) || u == 0x0401 || u == 0x0451;
}

// "begin", "end" and "with" in bold, as whole words of any case
class TKeywordHighlighter : public QSyntaxHighlighter {
 public:
  using QSyntaxHighlighter::QSyntaxHighlighter;

 protected:
  void highlightBlock(const QString& text) override {
    // Static, so the expression is compiled once and shared by the highlighters of all pages.
    static const QRegularExpression words(QStringLiteral("\\b(begin|end|with)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    for (auto it = words.globalMatch(text); it.hasNext();) {
      const auto m = it.next();
      setFormat(int(m.capturedStart()), int(m.capturedLength()), bold);
    }
  }
};

// Counts UTF-16 units, as the text control does, and not UTF-8 bytes: a Cyrillic letter counts as
// 1 although it takes two bytes in the string.
int64_t EdChars(const std::string& s) { return QString::fromStdString(s).size(); }

}  // namespace

// ---- undo list ----

void LineSpisok::Add(TTextPos Pos, const std::string& Inserted, const std::string& Deleted) {
  auto e = std::make_unique<TElement>();
  e->Pos = Pos;
  e->Text_Insert = Inserted;
  e->Text_Delete = Deleted;
  // Both texts count, so replacing 10 characters by 4 costs 14 of the list's limit.
  e->Sum_Length = EdChars(Inserted) + EdChars(Deleted);
  // the oldest records go first while the list would hold too much
  size_t drop = 0;
  while (drop < Elements.size() && fTotal + e->Sum_Length > kMaxLength) fTotal -= Elements[drop++]->Sum_Length;
  // The loop has already taken the dropped lengths off fTotal. With a limit of 100 and records of
  // 40 and 50 held, adding one of 30 drops the 40 and leaves 80. A record longer than the limit
  // empties the list and is still stored.
  Elements.erase(Elements.begin(), Elements.begin() + std::ptrdiff_t(drop));
  fTotal += e->Sum_Length;
  Elements.push_back(std::move(e));
}

// Reading leaves the record in place. The caller applies it and then calls DeleteLast, so the two
// calls belong together. With an empty list the outputs are cleared and the position is 0, 0,
// which no recorded change has, since lines and columns count from 1.
void LineSpisok::ReadLast(TTextPos& Pos, std::string& Inserted, std::string& Deleted) const {
  if (Elements.empty()) {
    AppMessageDlg("Out of list", mtCustom, mbOK);
    Pos = {0, 0};
    Inserted.clear();
    Deleted.clear();
    return;
  }
  const TElement& e = *Elements.back();
  Pos = e.Pos;
  Inserted = e.Text_Insert;
  Deleted = e.Text_Delete;
}

void LineSpisok::DeleteLast() {
  if (Elements.empty()) return;
  // fTotal must stay the sum over the records held, otherwise Add would drop too many or too few.
  fTotal -= Elements.back()->Sum_Length;
  Elements.pop_back();
}

// ---- find and replace dialog ----

TDialog_Find_Replace::TDialog_Find_Replace(TEdit_Main* Owner) : QDialog(Owner), fOwner(Owner) {
  // The dialog does no searching itself. Its buttons call the owner's ButtonClick with 0 for find,
  // 1 for replace and 2 for replace all, and the owner reads the fields and check boxes from here.
  setObjectName("Dialog_Find_Replace");
  auto* grid = new QGridLayout(this);
  Label1 = new QLabel(ResQ(kEdMsgFind), this);
  Label1->setObjectName("Label1");
  Label2 = new QLabel(ResQ(kEdMsgReplace), this);
  Label2->setObjectName("Label2");
  ComboBox_FindText = new QComboBox(this);
  ComboBox_FindText->setObjectName("ComboBox_FindText");
  ComboBox_ReplaceText = new QComboBox(this);
  ComboBox_ReplaceText->setObjectName("ComboBox_ReplaceText");
  for (QComboBox* c : {ComboBox_FindText, ComboBox_ReplaceText}) {
    c->setEditable(true);
    c->setMaxVisibleItems(10);
    // Enter must not add the typed text to the list by itself; the owner's AddToHistory does that
    // and keeps out repeats.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setMinimumWidth(240);
    c->installEventFilter(this);
    // The line edit exists once the box is editable, so setEditable has to come first. Both
    // objects are filtered because a key may be delivered to either of them.
    if (c->lineEdit()) c->lineEdit()->installEventFilter(this);
  }
  CheckBox_Registr = new QCheckBox(QStringLiteral("Match case"), this);
  CheckBox_Registr->setObjectName("CheckBox_Registr");
  CheckBox_WholeWord = new QCheckBox(QStringLiteral("Whole words"), this);
  CheckBox_WholeWord->setObjectName("CheckBox_WholeWord");
  CheckBox_Cursor = new QCheckBox(QStringLiteral("From the caret"), this);
  CheckBox_Cursor->setObjectName("CheckBox_Cursor");
  Button_Find = new QPushButton(ResQ(kEdMsgFind), this);
  Button_Find->setObjectName("Button_Find");
  Button_Replace = new QPushButton(ResQ(kEdMsgReplace), this);
  Button_Replace->setObjectName("Button_Replace");
  Button_ReplaceAll = new QPushButton(QStringLiteral("Replace all"), this);
  Button_ReplaceAll->setObjectName("Button_ReplaceAll");
  Button_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
  Button_Cancel->setObjectName("Button_Cancel");
  // Push buttons in a QDialog are auto-default, and Enter would press one of them. With that off,
  // eventFilter alone decides what Enter does in the two fields.
  for (QPushButton* b : {Button_Find, Button_Replace, Button_ReplaceAll, Button_Cancel}) b->setAutoDefault(false);
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(ComboBox_FindText, 0, 1);
  grid->addWidget(Label2, 1, 0);
  grid->addWidget(ComboBox_ReplaceText, 1, 1);
  grid->addWidget(CheckBox_Registr, 2, 1);
  grid->addWidget(CheckBox_WholeWord, 3, 1);
  grid->addWidget(CheckBox_Cursor, 4, 1);
  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {Button_Find, Button_Replace, Button_ReplaceAll, Button_Cancel}) buttons->addWidget(b);
  // The column of buttons spans the five rows of fields and check boxes.
  grid->addLayout(buttons, 0, 2, 5, 1);
  connect(Button_Find, &QPushButton::clicked, this, [this] { fOwner->ButtonClick(0); });
  connect(Button_Replace, &QPushButton::clicked, this, [this] { fOwner->ButtonClick(1); });
  connect(Button_ReplaceAll, &QPushButton::clicked, this, [this] { fOwner->ButtonClick(2); });
  connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);
  SetReplaceMode(false);
}

// One dialog serves both commands. In find mode the replacement field and its two buttons are
// hidden; the Find button stays in both modes.
void TDialog_Find_Replace::SetReplaceMode(bool Replace) {
  fReplaceMode = Replace;
  setWindowTitle(ResQ(Replace ? kEdMsgReplace : kEdMsgFind));
  for (QWidget* w : std::initializer_list<QWidget*>{Label2, ComboBox_ReplaceText, Button_Replace, Button_ReplaceAll})
    w->setVisible(Replace);
}

bool TDialog_Find_Replace::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(Event)->key();
    const bool inFind = Watched == ComboBox_FindText || Watched == static_cast<QObject*>(ComboBox_FindText->lineEdit());
    const bool inReplace =
        Watched == ComboBox_ReplaceText || Watched == static_cast<QObject*>(ComboBox_ReplaceText->lineEdit());
    if (key == Qt::Key_Escape) {
      reject();
      return true;
    }
    // In replace mode Enter in the search field goes on to the replacement field, and a second
    // Enter there presses Replace. In find mode it starts the search at once.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && inFind) {
      if (fReplaceMode)
        ComboBox_ReplaceText->setFocus();
      else
        Button_Find->click();
      return true;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && inReplace) {
      Button_Replace->click();
      return true;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

// ---- the editor window ----

TEdit_Main::TEdit_Main(QWidget* Owner) : QMainWindow(Owner) {
  setObjectName("Edit_Main");
  // Closing the window also deletes it, so whoever keeps a pointer to it has to let go in
  // OnEditorClose.
  setAttribute(Qt::WA_DeleteOnClose);
  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");
  setCentralWidget(PageControl);
  // Keeps the index in step when the user changes tabs. Code that switches pages still sets the
  // index itself, because currentChanged is not emitted when the tab is already the current one.
  connect(PageControl, &QTabWidget::currentChanged, this, [this](int i) { Spisok_Pages_Current_Index = i; });

  ToolBar = addToolBar(QStringLiteral("ToolBar"));
  ToolBar->setObjectName("ToolBar");
  // Makes one menu command and, when a tool name is given, puts the same QAction on the tool bar.
  // Enabling or checking the action therefore shows in both places. ToolBar must exist before the
  // first call.
  auto cmd = [this](QMenu* menu, const char* name, const QString& text, const QKeySequence& key, auto handler,
                    const char* tool = nullptr) {
    auto* a = menu->addAction(text);
    a->setObjectName(name);
    if (!key.isEmpty()) a->setShortcut(key);
    connect(a, &QAction::triggered, this, handler);
    if (tool) {
      ToolBar->addAction(a);
      if (auto* w = ToolBar->widgetForAction(a)) w->setObjectName(tool);
    }
    return a;
  };
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  cmd(file, "FileNewItem", QStringLiteral("New"), {}, [this] { FileNewClick(); }, "SpeedItemNew");
  cmd(file, "FileOpenItem", QStringLiteral("Open..."), QKeySequence(Qt::CTRL | Qt::Key_O), [this] {
    // The open dialog takes its folder and filters from SaveDialog, so opening and saving start
    // from the same place. SaveDialog is created further down, which is in time because this
    // handler runs on a user's command.
    const QString name = QFileDialog::getOpenFileName(this, QString(), SaveDialog->directory().absolutePath(),
                                                      SaveDialog->nameFilters().join(";;"));
    if (name.isEmpty()) return;
    OpenFile(EdUtf8(name), true);
    AddRecentFile(EdUtf8(name));
    SaveDialog->setDirectory(QFileInfo(name).absolutePath());
  }, "SpeedItemOpen");
  auto* again = cmd(file, "FileOpenAgainItem", QStringLiteral("Open again"), {}, [this] {
    TPage* p = Current();
    if (!p || p->FileName == kEdUntitled || !QuerySavePage(Spisok_Pages_Current_Index)) return;
    const std::string name = p->FileName;
    // The fresh page becomes the current one, so PerformFileOpen loads the file there. OpenFile
    // would not do here: it would find the page that already shows this name and merely switch to
    // it.
    NewPage();
    PerformFileOpen(name);
  });
  again->setVisible(false);
  cmd(file, "FileSaveItem", QStringLiteral("Save"), QKeySequence(Qt::CTRL | Qt::Key_S), [this] { FileSaveClick(); },
      "SpeedItemSave");
  cmd(file, "FileSaveAsItem", QStringLiteral("Save as..."), {}, [this] { FileSaveAsClick(); });
  cmd(file, "FileSaveAllItem", QStringLiteral("Save all"), {}, [this] { FileSaveAllClick(); });
  cmd(file, "FileCloseItem", QStringLiteral("Close"), QKeySequence(Qt::CTRL | Qt::Key_F4), [this] { FileCloseClick(); });
  FileLastOpen = file->addMenu(QStringLiteral("Recent files"));
  FileLastOpen->setObjectName("FileLastOpen");
  cmd(file, "FileExitItem", QStringLiteral("Exit"), QKeySequence(Qt::ALT | Qt::Key_X), [this] { close(); },
      "SpeedItemExit");
  ToolBar->addSeparator();
  QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
  EditUndoItem = cmd(edit, "EditUndoItem", QStringLiteral("Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z),
                     [this] { EditUndoClick(); }, "SpeedItemUndo");
  cmd(edit, "EditCutItem", QStringLiteral("Cut"), QKeySequence(Qt::CTRL | Qt::Key_X), [this] {
    if (TPage* p = Current()) p->Edit->cut();
  }, "SpeedItemCut");
  cmd(edit, "EditCopyItem", QStringLiteral("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C), [this] {
    if (TPage* p = Current()) p->Edit->copy();
  }, "SpeedItemCopy");
  cmd(edit, "EditPasteItem", QStringLiteral("Paste"), QKeySequence(Qt::CTRL | Qt::Key_V), [this] {
    if (TPage* p = Current()) p->Edit->paste();
  }, "SpeedItemPaste");
  ToolBar->addSeparator();
  QMenu* search = menuBar()->addMenu(QStringLiteral("&Search"));
  cmd(search, "SearchFindItem", ResQ(kEdMsgFind), QKeySequence(Qt::CTRL | Qt::Key_F), [this] { SearchFindClick(false); },
      "SpeedItemFind");
  cmd(search, "SearchFindAgainItem", QStringLiteral("Find again"), QKeySequence(Qt::CTRL | Qt::Key_L),
      [this] { SearchFindAgainClick(); }, "SpeedItemFindAgain");
  cmd(search, "SearchReplaseItem", ResQ(kEdMsgReplace), QKeySequence(Qt::CTRL | Qt::Key_R),
      [this] { SearchFindClick(true); }, "SpeedItemReplace");
  QMenu* options = menuBar()->addMenu(QStringLiteral("&Options"));
  auto* panel = cmd(options, "ParamPanelItem", QStringLiteral("Tool bar"), {}, [this] {
    ToolBar->setVisible(!ToolBar->isVisible());
  });
  panel->setCheckable(true);
  panel->setChecked(true);
  // Slots run in the order they were connected, so this one comes after the tool bar was shown or
  // hidden and sets the check mark to the real state.
  connect(panel, &QAction::triggered, this, [this, panel] { panel->setChecked(ToolBar->isVisible()); });
  // Qt flips the check mark before it emits triggered, so isChecked gives the newly chosen state
  // here.
  ParamPerenosItem = cmd(options, "ParamPerenosItem", QStringLiteral("Word wrap"), {}, [this] {
    if (TPage* p = Current())
      p->Edit->setLineWrapMode(ParamPerenosItem->isChecked() ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  });
  ParamPerenosItem->setCheckable(true);
  cmd(options, "ParamFontItem", QStringLiteral("Font..."), {}, [this] {
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, font(), this);
    if (!ok) return;
    // The window's font is changed as well as the pages', because NewPage gives a new page the
    // font of the window.
    setFont(f);
    for (auto& p : Spisok_Pages) p->Edit->setFont(f);
  });
  ParamKeyWordItem = cmd(options, "ParamKeyWordItem", QStringLiteral("Keywords in bold"), {},
                         [this] { ParamKeyWordClick(); });
  ParamKeyWordItem->setCheckable(true);
  ToolBar->addSeparator();

  // Panel 0 shows the line and column, 1 the modified mark, 2 insert or overwrite mode, and 3 a
  // text while the keyword highlighting is being switched.
  for (int i = 0; i < 4; ++i) {
    StatusPanel[i] = new QLabel(this);
    StatusPanel[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    StatusPanel[i]->setMinimumWidth(std::initializer_list<int>{120, 55, 55, 50}.begin()[i]);
    statusBar()->addWidget(StatusPanel[i]);
  }
  StatusPanel[2]->setText(ResQ(kEdMsgInsert));

  SaveDialog = new QFileDialog(this);
  SaveDialog->setObjectName("SaveDialog");
  SaveDialog->setOption(QFileDialog::DontUseNativeDialog);
  // SaveAsName asks about overwriting itself, after it may have added an extension. A question
  // from the dialog would be about the name as typed.
  SaveDialog->setOption(QFileDialog::DontConfirmOverwrite);
  SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
  QStringList filters;
  for (const char* f : kEdFilters) filters << QString::fromLatin1(f);
  SaveDialog->setNameFilters(filters);

  QFont f(QStringLiteral("Courier New"));
  // If the named family is missing, the hint makes Qt look for a fixed-width font instead.
  f.setStyleHint(QFont::TypeWriter);
  f.setPixelSize(13);
  setFont(f);

  Dialog_Find_Replace = new TDialog_Find_Replace(this);
  // The first page comes last: creating and filling it already uses the status panels, the undo
  // command and the window's font.
  NewPage();
  PerformFileOpen(kEdUntitled);
  EditUndoItem->setEnabled(false);
  resize(640, 480);
}

TEdit_Main::~TEdit_Main() {
  // the pages' controls go after this object's own members: their signals
  // must not reach it any more
  PageControl->disconnect(this);
  for (auto& p : Spisok_Pages) {
    // The document sends signals of its own, so it is disconnected apart from its control. The
    // event filter is no signal connection and has to be removed as well.
    p->Edit->document()->disconnect(this);
    p->Edit->disconnect(this);
    p->Edit->removeEventFilter(this);
  }
}

// Gives null when the index fits no page; QTabWidget reports -1 when it has no tabs. The page
// stays owned by Spisok_Pages, and the pointer holds until ClosePage erases it.
TPage* TEdit_Main::Current() const {
  if (Spisok_Pages_Current_Index < 0 || Spisok_Pages_Current_Index >= PageCount()) return nullptr;
  return Spisok_Pages[size_t(Spisok_Pages_Current_Index)].get();
}

// PageTextChanged sets this property, and SetPageText and WritePage clear it. On a document where
// it was not set yet, the empty variant reads as false.
bool TEdit_Main::IsModified(int32_t i) const { return Page(i)->Edit->document()->property("qwModified").toBool(); }

TPage* TEdit_Main::NewPage() {
  auto page = std::make_unique<TPage>();
  TPage* p = page.get();
  p->Sheet = new QWidget(PageControl);
  auto* lay = new QVBoxLayout(p->Sheet);
  lay->setContentsMargins(0, 0, 0, 0);
  p->Edit = new QPlainTextEdit(p->Sheet);
  p->Edit->setObjectName("Edit");
  p->Edit->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Qt's own undo would know nothing of Spisok_Undo and could change the text behind its records.
  p->Edit->setUndoRedoEnabled(false);  // the page's own list undoes
  p->Edit->setFont(font());
  p->Edit->installEventFilter(this);
  lay->addWidget(p->Edit);
  // The handlers hold the bare page pointer, so these signals must be cut before the page is
  // erased, as ClosePage and the destructor do.
  connect(p->Edit->document(), &QTextDocument::contentsChange, this,
          [this, p](int position, int, int) { PageTextChanged(p, position); });
  connect(p->Edit, &QPlainTextEdit::cursorPositionChanged, this, [this, p] { SelectionChanged(p); });
  connect(p->Edit, &QPlainTextEdit::selectionChanged, this, [this, p] { SelectionChanged(p); });
  // The page is in the list before its tab exists, because adding the first tab already emits
  // currentChanged. Both get the page at their end, which keeps their indexes equal.
  Spisok_Pages.push_back(std::move(page));
  const int index = PageControl->addTab(p->Sheet, QString::fromLatin1(kEdUntitled));
  Spisok_Pages_Current_Index = index;
  PageControl->setCurrentIndex(index);
  return p;
}

void TEdit_Main::ClosePage(int32_t Index) {
  TPage* p = Page(Index);
  // The block's cursors belong to this page's document and P_Block_Page points to the page, so
  // both must be dropped while the page is still alive.
  if (p == P_Block_Page) ForgetBlock();
  p->Edit->document()->disconnect(this);
  p->Edit->disconnect(this);
  PageControl->removeTab(Index);
  // removeTab takes the sheet off the control but does not delete it. Deleting the sheet takes the
  // text control with it as its child.
  delete p->Sheet;
  Spisok_Pages.erase(Spisok_Pages.begin() + Index);
  // Read again after the erase: removeTab may have signalled an index while the list was still one
  // page longer than the tabs.
  Spisok_Pages_Current_Index = PageControl->currentIndex();
  UpdateUndoCommand();
  UpdateModifiedPanel();
}

void TEdit_Main::SetPageText(TPage* P, const QString& Text) {
  {
    forms::TFlagGuard g(fRecording);
    // setPlainText goes through PageTextChanged like any edit. With recording off it updates the
    // mirror but leaves no undo record and no modified mark.
    fRecording = false;
    P->Edit->setPlainText(Text);
  }
  if (P == P_Block_Page) ForgetBlock();
  // PageTextChanged compares the next edit with Mirror, so it must equal the text exactly as the
  // control gives it back, not as it was passed in.
  P->Mirror = P->Edit->toPlainText();
  P->Edit->document()->setProperty("qwModified", false);
  // The old records hold positions in the replaced text and would put their pieces in wrong
  // places.
  P->Spisok_Undo = LineSpisok();
  UpdateModifiedPanel();
  UpdateUndoCommand();
}

// one record per change: what the change removed and inserted, found against
// the text as it was before
void TEdit_Main::PageTextChanged(TPage* P, int Position) {
  const QString now = P->Edit->toPlainText();
  const QString& old = P->Mirror;
  // The matching start and end are cut off and the rest is the change. From "abcd" to "abXd", pre
  // is 2 and suf is 1, so "c" was removed and "X" inserted. The end scan stops at pre, so the two
  // parts cannot overlap: from "aaa" to "aa", pre is 2, suf is 0 and one "a" is removed.
  const qsizetype common = std::min(old.size(), now.size());
  // the text before Position is as it was
  qsizetype pre = std::min<qsizetype>(std::max(Position, 0), common);
  while (pre < common && old[pre] == now[pre]) ++pre;
  qsizetype suf = 0;
  while (suf < old.size() - pre && suf < now.size() - pre && old[old.size() - 1 - suf] == now[now.size() - 1 - suf])
    ++suf;
  const QString ins = now.mid(pre, now.size() - pre - suf), del = old.mid(pre, old.size() - pre - suf);
  if (ins.isEmpty() && del.isEmpty()) return;  // a change of display only
  // Only now, since old refers to Mirror and both pieces are cut already. It also happens with
  // recording off, so that the next edit is compared with the real text.
  P->Mirror = now;
  // The cursors that bound the block have moved with the edit, so the red marking is set anew from
  // them.
  if (P == P_Block_Page) ShowBlock();
  if (!fRecording) return;
  const QTextBlock b = P->Edit->document()->findBlock(int(pre));
  P->Spisok_Undo.Add({int32_t(pre - b.position() + 1), b.blockNumber() + 1}, EdUtf8(ins), EdUtf8(del));
  P->Edit->document()->setProperty("qwModified", true);
  UpdateModifiedPanel();
  UpdateUndoCommand();
}

void TEdit_Main::SelectionChanged(TPage* P) {
  const QTextCursor c = P->Edit->textCursor();
  // With a selection, the line and column shown are those of its far end, whichever way it was
  // made.
  const int end = std::max(c.position(), c.anchor());
  const QTextBlock b = P->Edit->document()->findBlock(end);
  StatusPanel[0]->setText(QString::asprintf("Line: %3d   Col: %3d", b.blockNumber() + 1, end - b.position() + 1));
}

void TEdit_Main::UpdateUndoCommand() {
  TPage* p = Current();
  EditUndoItem->setEnabled(p && p->Spisok_Undo.SpisokYesNo());
}

void TEdit_Main::UpdateModifiedPanel() {
  StatusPanel[1]->setText(Current() && IsModified(Spisok_Pages_Current_Index) ? ResQ(kEdMsgModified) : QString());
}

// ---- files ----

int32_t TEdit_Main::FilePresented(const std::string& FileName) const {
  // Names are compared as written, so two spellings of one path count as different files. Only the
  // letters A to Z are folded here, while PageIndexOfFile lets Qt fold letters of any alphabet.
  for (int32_t i = 0; i < PageCount(); ++i)
    if (EdSameLatinNoCase(Page(i)->FileName, FileName)) return i;
  return -1;
}

int32_t TEdit_Main::PageIndexOfFile(const std::string& FileName) const {
  for (int32_t i = 0; i < PageCount(); ++i)
    if (QStr(Page(i)->FileName).compare(QStr(FileName), Qt::CaseInsensitive) == 0) return i;
  return -1;
}

void TEdit_Main::AddFile(const std::string& FileName) {
  // With the error code the check does not throw. A name that is no regular file is passed over
  // silently, whereas OpenFile would end with an empty untitled page.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(FileName, ec)) return;
  const int32_t i = FilePresented(FileName);
  if (i >= 0) {
    PageControl->setCurrentIndex(i);
    Spisok_Pages_Current_Index = i;
  } else {
    NewPage();
    PerformFileOpen(FileName);
    EditUndoItem->setEnabled(false);
  }
  if (TPage* p = Current()) p->Edit->setFocus();
}

void TEdit_Main::OpenFile(const std::string& FileName, bool NewPageFlag) {
  const int32_t i = PageIndexOfFile(FileName);
  if (i >= 0) {
    PageControl->setCurrentIndex(i);
    Spisok_Pages_Current_Index = i;
    return;
  }
  // Without NewPageFlag the file goes into the current page and replaces the text there.
  if (NewPageFlag || !Current()) NewPage();
  PerformFileOpen(FileName);
  EditUndoItem->setEnabled(false);
}

void TEdit_Main::PerformFileOpen(const std::string& FileName) {
  TPage* p = Current();
  if (!p) return;
  std::string bytes;
  std::error_code ec;
  if (FileName != kEdUntitled && std::filesystem::is_regular_file(FileName, ec) &&
      platform::ReadWholeFile(FileName, bytes)) {
    // One CR LF anywhere marks the whole file, and WritePage then ends all lines that way, also in
    // a file that mixed both kinds.
    p->CrLf = bytes.find("\r\n") != std::string::npos;
    QStringList lines;
    for (const std::string& l : SplitTextLines(DecodeText(bytes))) lines << QStr(l);
    SetPageText(p, lines.join(QChar('\n')));
    p->FileName = FileName;
    PageControl->setTabText(Spisok_Pages_Current_Index, QStr(std::filesystem::path(FileName).filename().string()));
  } else {
    // Reached for a new page and also when the file is missing or cannot be read. The page then
    // becomes an empty untitled one, so a later save asks for a name.
    p->Edit->setFont(font());
    SetPageText(p, QString());
    p->FileName = kEdUntitled;
    PageControl->setTabText(Spisok_Pages_Current_Index, QString::fromLatin1(kEdUntitled));
  }
}

void TEdit_Main::CreateFromStringList(const std::vector<std::string>& Lines) {
  TPage* p = Current();
  if (!p) return;
  QStringList l;
  for (const std::string& s : Lines) l << QStr(s);
  p->Edit->setFont(font());
  // The page keeps its file name and counts as unmodified, with nothing to undo, although its text
  // did not come from that file.
  SetPageText(p, l.join(QChar('\n')));
}

void TEdit_Main::FileNewClick() {
  NewPage();
  PerformFileOpen(kEdUntitled);
  EditUndoItem->setEnabled(false);
}

void TEdit_Main::AddRecentFile(const std::string& Name) {
  // The menu's own actions are the list of recent files. A name that is already there keeps its
  // place.
  for (QAction* a : FileLastOpen->actions())
    if (a->text() == QStr(Name)) return;
  QAction* a = FileLastOpen->addAction(QStr(Name));
  connect(a, &QAction::triggered, this, [this, Name] { OpenFile(Name, true); });
}

// removes blank lines at the end and blanks at the end of every line; the
// caret keeps its line and column where they still exist
void TEdit_Main::TrimTrailingBlanks() {
  TPage* p = Current();
  if (!p) return;
  // The caret is noted first, because replacing the whole text moves it.
  const QTextCursor c = p->Edit->textCursor();
  int line = c.blockNumber(), col = c.positionInBlock();
  QStringList lines = p->Edit->toPlainText().split(QChar('\n'));
  while (!lines.isEmpty() && lines.back().trimmed().isEmpty() && !lines.back().contains(QChar('\t'))) lines.removeLast();
  // Only spaces are cut. Tabs stay, and a last line that contains a tab also stops the removal of
  // blank lines. "a  ", "" and "  " become the single line "a".
  for (QString& l : lines) {
    qsizetype n = l.size();
    while (n > 0 && l[n - 1] == QChar(' ')) --n;
    l.truncate(n);
  }
  const QString text = lines.join(QChar('\n'));
  // An already trimmed text is left alone, so saving it adds no undo record.
  if (text == p->Edit->toPlainText()) return;
  QTextCursor all(p->Edit->document());
  all.select(QTextCursor::Document);
  // Inserting over the full selection counts as an edit, so undo can bring the blanks back;
  // SetPageText would have emptied the undo list.
  all.insertText(text);
  // When all lines were blank the list is empty, and the outer max keeps the index at 0. A
  // document has at least one block, so block 0 exists.
  line = std::min<int>(line, std::max<int>(int(lines.size()) - 1, 0));
  const QTextBlock b = p->Edit->document()->findBlockByNumber(line);
  QTextCursor k(b);
  // A block's length counts its separator, so length() - 1 is the last place for the caret. In a
  // line cut to "abc" the length is 4, and a caret from column 9 goes to column 3.
  k.setPosition(b.position() + std::min(col, b.length() - 1));
  p->Edit->setTextCursor(k);
}

bool TEdit_Main::WritePage(TPage* P, const std::string& Name) {
  const QStringList lines = P->Edit->toPlainText().split(QChar('\n'));
  std::string data;
  const char* eol = P->CrLf ? "\r\n" : "\n";
  // Each line gets a line end, the last one too: "a\nb" is written as "a\nb\n". An empty text is a
  // single empty line and gives a file of zero bytes.
  if (!(lines.size() == 1 && lines[0].isEmpty()))
    for (const QString& l : lines) data += EdUtf8(l) + eol;
  std::string error;
  if (!platform::AtomicWriteFile(Name, data, &error)) {
    // After a failure the modified mark stays, and the false travels up through FileSaveClick to
    // QuerySavePage, which then refuses to let the page go.
    AppMessageDlg(FormatResText(kEdMsgSaveFailed, {Name, error}), mtError, mbOK);
    return false;
  }
  P->Edit->document()->setProperty("qwModified", false);
  UpdateModifiedPanel();
  return true;
}

bool TEdit_Main::FileSaveClick() {
  TPage* p = Current();
  if (!p) return false;
  // An untitled page takes the other route, where SaveAsName does its own trimming and writing.
  if (p->FileName == kEdUntitled) return FileSaveAsClick();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TrimTrailingBlanks();
  const bool ok = WritePage(p, p->FileName);
  QApplication::restoreOverrideCursor();
  return ok;
}

bool TEdit_Main::FileSaveAsClick() {
  if (!Current() || SaveDialog->exec() != QDialog::Accepted || SaveDialog->selectedFiles().isEmpty()) return false;
  // Turns the filter's place into 1 to 4: "Pascal Files" is found at 1, gives 2, and SaveAsName
  // takes ".pas" from entry 1. A filter that is not found gives -1 + 1 = 0, and no extension is
  // added.
  const int32_t filter = int32_t(SaveDialog->nameFilters().indexOf(SaveDialog->selectedNameFilter())) + 1;
  return SaveAsName(EdUtf8(SaveDialog->selectedFiles().front()), filter);
}

bool TEdit_Main::SaveAsName(std::string Name, int32_t FilterIndex) {
  TPage* p = Current();
  if (!p) return false;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Override cursors form a stack, so each set needs one restore. The destructor does it on each
  // of the returns below.
  struct TRestore {
    ~TRestore() { QApplication::restoreOverrideCursor(); }
  } restore;
  TrimTrailingBlanks();
  // a name without a point takes the extension of the chosen filter
  if (std::filesystem::path(Name).filename().string().find('.') == std::string::npos && FilterIndex >= 1 &&
      FilterIndex <= 4)
    Name += kEdFilterExt[FilterIndex - 1];
  std::error_code ec;
  // Asked after the extension was added, so the question is about the file that will really be
  // written. The search for a point looked at the last part of the path only, so a point in a
  // folder name does not count as an extension.
  if (std::filesystem::exists(Name, ec) &&
      AppMessageDlg(FormatOneString(GetResText(kEdMsgOverwriteFile), Name), mtConfirmation, mbYes | mbNo) != mrYes)
    return false;
  if (!WritePage(p, Name)) return false;
  // The page takes the new name once the file is written. After a refusal or a failure it keeps
  // its old one.
  p->FileName = Name;
  PageControl->setTabText(Spisok_Pages_Current_Index, QStr(std::filesystem::path(Name).filename().string()));
  SaveDialog->setDirectory(QStr(std::filesystem::path(Name).parent_path().string()));
  return true;
}

void TEdit_Main::FileSaveAllClick() {
  // FileSaveClick works on the current page, so each page is made current in turn and the user's
  // page is put back at the end. A page that fails or is cancelled does not stop the others.
  const int32_t active = Spisok_Pages_Current_Index;
  for (int32_t i = PageCount() - 1; i >= 0; --i) {
    // an empty new page has nothing to save and no name to ask for
    if (Page(i)->FileName == kEdUntitled && !IsModified(i)) continue;
    PageControl->setCurrentIndex(i);
    Spisok_Pages_Current_Index = i;
    FileSaveClick();
  }
  PageControl->setCurrentIndex(active);
  Spisok_Pages_Current_Index = active;
}

bool TEdit_Main::QuerySavePage(int32_t Index) {
  // True means that the page may go: it is unmodified, was saved, or its changes were given up.
  // Cancel, or closing the question, gives false.
  if (Index < 0 || Index >= PageCount() || !IsModified(Index)) return true;
  const int32_t r = AppMessageDlg(FormatOneString(GetResText(kEdMsgSaveChanges), Page(Index)->FileName), mtConfirmation,
                                  mbYes | mbNo | mbCancel);
  if (r == mrNo) return true;
  if (r != mrYes) return false;
  PageControl->setCurrentIndex(Index);
  Spisok_Pages_Current_Index = Index;
  // a failed save keeps the page
  return FileSaveClick();
}

void TEdit_Main::FileCloseClick() {
  // The last page closes the whole window instead, so the window is not left without a page.
  if (PageCount() < 2) {
    close();
    return;
  }
  if (QuerySavePage(Spisok_Pages_Current_Index)) ClosePage(Spisok_Pages_Current_Index);
}

void TEdit_Main::closeEvent(QCloseEvent* e) {
  bool ok = true;
  // All modified pages are asked about even after one was refused, and a single refusal keeps the
  // window open.
  for (int32_t i = PageCount() - 1; i >= 0; --i)
    if (!QuerySavePage(i)) ok = false;
  if (!ok) {
    e->ignore();
    return;
  }
  e->accept();
  // The object is still whole here: deletion on close follows after the event has been handled. A
  // window that stays open does not reach this call.
  if (OnEditorClose) OnEditorClose(this);
}

// ---- editing ----

void TEdit_Main::EditUndoClick() {
  TPage* p = Current();
  if (!p || !p->Spisok_Undo.SpisokYesNo()) return;
  TTextPos pos;
  std::string ins, del;
  p->Spisok_Undo.ReadLast(pos, ins, del);
  QTextDocument* doc = p->Edit->document();
  // The record's line counts from 1 and blocks from 0. If the line no longer exists, nothing is
  // changed and the record is simply taken off.
  const QTextBlock b = doc->findBlockByNumber(pos.Y - 1);
  if (b.isValid()) {
    const int at = b.position() + pos.X - 1;
    QTextCursor c(doc);
    c.setPosition(std::min(at, doc->characterCount() - 1));
    // Length in UTF-16 units, as cursor positions count. characterCount() includes the final
    // separator, so one less is the last valid position, and setPosition is kept within it.
    c.setPosition(std::min(at + int(QStr(ins).size()), doc->characterCount() - 1), QTextCursor::KeepAnchor);
    {
      forms::TFlagGuard g(fRecording);
      // If the undo were recorded, it would become the last record, and DeleteLast below would
      // remove that one instead of the record just applied.
      fRecording = false;
      c.insertText(QStr(del));
    }
    QTextCursor k(doc);
    k.setPosition(std::min(at, doc->characterCount() - 1));
    p->Edit->setTextCursor(k);
  }
  p->Spisok_Undo.DeleteLast();
  UpdateUndoCommand();
}

void TEdit_Main::DeleteCurrentLine() {
  TPage* p = Current();
  if (!p) return;
  QTextCursor c = p->Edit->textCursor();
  c.clearSelection();
  c.movePosition(QTextCursor::StartOfBlock);
  // Going to the next block takes the line break along, so the line disappears. The last line has
  // no next block; its text goes and an empty line stays.
  if (!c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor)) c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  c.removeSelectedText();
}

void TEdit_Main::SelectLine(int32_t Line) {
  TPage* p = Current();
  if (!p) return;
  // Line counts from 0 here, unlike the line shown in the status bar. A number outside the text
  // leaves the selection as it was.
  const QTextBlock b = p->Edit->document()->findBlockByNumber(Line);
  if (!b.isValid()) return;
  QTextCursor c(b);
  c.setPosition(b.position() + b.length() - 1, QTextCursor::KeepAnchor);
  c.setPosition(b.position() + b.length() - 1);
  // The anchor stands at the line's end and the caret at its start, so the selection runs
  // backwards.
  c.setPosition(b.position(), QTextCursor::KeepAnchor);
  p->Edit->setTextCursor(c);
}

void TEdit_Main::ParamKeyWordClick() {
  TPage* p = Current();
  if (!p) return;
  StatusPanel[3]->setText(ResQ(kEdMsgKeywords));
  p->KeyWord = !p->KeyWord;
  if (p->KeyWord) {
    // The document owns the highlighter, which therefore goes with the page when the page is
    // closed with bold on.
    p->Highlighter = new TKeywordHighlighter(p->Edit->document());
  } else {
    // Qt takes the highlighter's formats off the document when it is destroyed, so the bold
    // disappears without touching the text.
    delete p->Highlighter;
    p->Highlighter = nullptr;
  }
  // The setting belongs to the page, while the menu has one check mark for all of them. It is set
  // here and again when another page gets the focus.
  ParamKeyWordItem->setChecked(p->KeyWord);
  StatusPanel[3]->clear();
}

bool TEdit_Main::eventFilter(QObject* Watched, QEvent* Event) {
  for (int32_t i = 0; i < PageCount(); ++i) {
    TPage* p = Page(i);
    if (Watched != p->Edit) continue;
    if (Event->type() == QEvent::FocusIn) {
      // The page with the focus is the one the commands work on, so the index and the command
      // states follow it.
      Spisok_Pages_Current_Index = i;
      UpdateUndoCommand();
      ParamKeyWordItem->setChecked(p->KeyWord);
      UpdateModifiedPanel();
    }
    // Qt sends ShortcutOverride before it looks for a shortcut. Accepting it makes the key arrive
    // as KeyPress instead of triggering a menu action such as Undo on Ctrl+Z. The work is done at
    // KeyPress only, otherwise it would run twice for one key.
    if (Event->type() == QEvent::ShortcutOverride || Event->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(Event);
      // Pressing Ctrl again for the second key of a pair such as Ctrl+K, Ctrl+B is an event of its
      // own and must not use up the wait for the command key.
      const bool modifierOnly = k->key() == Qt::Key_Control || k->key() == Qt::Key_Shift ||
                                k->key() == Qt::Key_Alt || k->key() == Qt::Key_Meta;
      // the key after Ctrl+K is a block command and nothing else
      if (P_Block_count == 1 && !modifierOnly) {
        if (Event->type() == QEvent::KeyPress) {
          P_Block_count = 0;
          // Writable again before the command runs, which puts the control back to normal whatever
          // the key was.
          p->Edit->setReadOnly(false);
          BlockCommand(k->key());
        }
        Event->accept();
        return true;
      }
      if (k->key() == Qt::Key_K && (k->modifiers() & Qt::ControlModifier)) {
        if (Event->type() == QEvent::KeyPress) {
          P_Block_count = 1;
          // Keeps the control from taking typed text until the key that completes the command
          // arrives.
          p->Edit->setReadOnly(true);
        }
        Event->accept();
        return true;
      }
      // Other flags are masked out, because Qt marks keypad keys with one of its own and the
      // comparison with NoModifier would then fail.
      const auto mods = k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
      // the cursor keys at the text's edges (they record nothing for undo)
      if (Event->type() == QEvent::KeyPress && mods == Qt::NoModifier &&
          (k->key() == Qt::Key_Right || k->key() == Qt::Key_Left || k->key() == Qt::Key_Up ||
           k->key() == Qt::Key_Down)) {
        QTextCursor c = p->Edit->textCursor();
        const QTextBlock b = c.block();
        const int col = c.positionInBlock();
        const bool lastLine = !b.next().isValid();
        if (k->key() == Qt::Key_Right && !c.hasSelection() && col == b.length() - 1) {
          // the caret goes on past the line's end: a space is typed
          forms::TFlagGuard g(fRecording);
          // The padding leaves no undo record and no modified mark. TrimTrailingBlanks takes such
          // spaces off again when the page is saved.
          fRecording = false;
          c.insertText(QStringLiteral(" "));
          p->Edit->setTextCursor(c);
          return true;
        }
        // These keys have nowhere to go from here. They are swallowed, so the control does not get
        // to move the caret in its own way.
        if ((k->key() == Qt::Key_Up && b.blockNumber() == 0) ||
            (k->key() == Qt::Key_Left && c.position() == 0 && !c.hasSelection()))
          return true;
        if (k->key() == Qt::Key_Down && lastLine) {
          // a new last line of blanks up to the caret's column
          forms::TFlagGuard g(fRecording);
          fRecording = false;
          QTextCursor end(b);
          end.movePosition(QTextCursor::EndOfBlock);
          // With the caret in column 3 the new line gets four blanks and the caret is put before
          // the fourth, straight below its old place.
          end.insertText(QChar('\n') + QString(col + 1, QChar(' ')));
          QTextCursor k2(end.block());
          k2.setPosition(end.block().position() + col);
          p->Edit->setTextCursor(k2);
          return true;
        }
      }
      // Ctrl+Z and Alt+Backspace undo the page's last recorded change
      const bool undo = (k->key() == Qt::Key_Z && mods == Qt::ControlModifier) ||
                        (k->key() == Qt::Key_Backspace && mods == Qt::AltModifier);
      const bool delLine = k->key() == Qt::Key_Y && mods == Qt::ControlModifier;
      const bool insert = k->key() == Qt::Key_Insert && mods == Qt::NoModifier;
      // Both event types are accepted, but the work waits for KeyPress. This also keeps the menu's
      // Ctrl+Z from undoing a second change.
      if (undo || delLine || insert) {
        if (Event->type() == QEvent::KeyPress) {
          if (undo) EditUndoClick();
          if (delLine) DeleteCurrentLine();
          if (insert) {
            // The mode belongs to the page, and the control is told the opposite because it asks
            // for overwrite, not insert.
            p->Ins = !p->Ins;
            p->Edit->setOverwriteMode(!p->Ins);
            StatusPanel[2]->setText(ResQ(p->Ins ? kEdMsgInsert : kEdMsgOverwriteMode));
          }
        }
        Event->accept();
        return true;
      }
    }
  }
  return QMainWindow::eventFilter(Watched, Event);
}

// ---- the marked block ----

QString TEdit_Main::P_Block_text() const {
  if (!P_Block_Page || fBlockBegin.isNull() || fBlockLast.isNull()) return {};
  // fBlockLast stands on the block's last character, hence the + 1. A beginning at 2 and an end
  // marked with the caret at 5 store 2 and 4 and give the three characters 2 to 4. An end before
  // the beginning gives an empty text, which the callers treat as no block.
  const int b = fBlockBegin.position(), e = fBlockLast.position() + 1;
  if (e <= b) return {};
  QTextCursor c(P_Block_Page->Edit->document());
  c.setPosition(b);
  c.setPosition(e, QTextCursor::KeepAnchor);
  // The fragment turns Qt's paragraph separators into line feeds; selectedText() would leave them
  // in the text.
  return c.selection().toPlainText();
}

void TEdit_Main::ForgetBlock() {
  // The red has to go first, while the pointer still tells which page shows it.
  if (P_Block_Page) P_Block_Page->Edit->setExtraSelections({});
  fBlockBegin = fBlockLast = QTextCursor();
  P_Block_Page = nullptr;
}

// the block's characters in red (display only)
void TEdit_Main::ShowBlock() {
  if (!P_Block_Page) return;
  // An empty list is passed on too, so an old marking disappears when the block has shrunk to
  // nothing.
  QList<QTextEdit::ExtraSelection> marks;
  if (!P_Block_text().isEmpty()) {
    QTextEdit::ExtraSelection red;
    red.cursor = QTextCursor(P_Block_Page->Edit->document());
    red.cursor.setPosition(fBlockBegin.position());
    red.cursor.setPosition(fBlockLast.position() + 1, QTextCursor::KeepAnchor);
    red.format.setForeground(Qt::red);
    marks << red;
  }
  P_Block_Page->Edit->setExtraSelections(marks);
}

void TEdit_Main::BlockCommand(int Key) {
  TPage* p = Current();
  if (!p) return;
  // A copy of the page's cursor: changes to it show in the control only after setTextCursor.
  QTextCursor caret = p->Edit->textCursor();
  switch (Key) {
    case Qt::Key_B:
    case Qt::Key_K: {
      // a block on another page is forgotten; the block moves to this one
      if (P_Block_Page != p) {
        ForgetBlock();
        P_Block_Page = p;
      }
      const int at = caret.position();
      if (Key == Qt::Key_B) {
        fBlockBegin = QTextCursor(p->Edit->document());
        fBlockBegin.setPosition(at);
      } else if (at > 0) {
        fBlockLast = QTextCursor(p->Edit->document());
        // The cursor rests on the last character, not behind it. Text typed right after the block
        // therefore leaves this cursor where it is and stays outside the block.
        fBlockLast.setPosition(at - 1);
      } else {
        // At the start of the text there is no character before the caret, so the block has no end
        // until one is marked elsewhere.
        fBlockLast = QTextCursor();
      }
      ShowBlock();
      if (!P_Block_text().isEmpty()) {
        QTextCursor sel(p->Edit->document());
        sel.setPosition(fBlockBegin.position());
        sel.setPosition(fBlockLast.position() + 1, QTextCursor::KeepAnchor);
        p->Edit->setTextCursor(sel);
      }
      break;
    }
    case Qt::Key_C:
    case Qt::Key_V: {
      const QString text = P_Block_text();
      if (text.isEmpty()) break;
      // Marking a block leaves it selected, and inserting into a selection replaces it. Clearing
      // keeps the caret's place and the old text.
      caret.clearSelection();
      caret.insertText(text);
      p->Edit->setTextCursor(caret);
      if (Key == Qt::Key_V) {
        // the old place goes; the copy stays where the caret put it
        QTextCursor old(P_Block_Page->Edit->document());
        // Read after the insertion on purpose, since the cursors move with the text. A block of
        // three characters at 5 to 7 that is moved to position 0 now stands at 8 to 10, and that
        // range is removed.
        old.setPosition(fBlockBegin.position());
        old.setPosition(fBlockLast.position() + 1, QTextCursor::KeepAnchor);
        old.removeSelectedText();
        ForgetBlock();
      }
      break;
    }
    case Qt::Key_Y: {
      if (P_Block_text().isEmpty()) break;
      // on the block's page
      const auto it = std::find_if(Spisok_Pages.begin(), Spisok_Pages.end(),
                                   [this](const std::unique_ptr<TPage>& q) { return q.get() == P_Block_Page; });
      const int page = it == Spisok_Pages.end() ? -1 : int(it - Spisok_Pages.begin());
      if (page >= 0) {
        // The page is brought to the front before its text is removed, so the user sees the
        // deletion.
        PageControl->setCurrentIndex(page);
        Spisok_Pages_Current_Index = page;
      }
      QTextCursor old(P_Block_Page->Edit->document());
      old.setPosition(fBlockBegin.position());
      old.setPosition(fBlockLast.position() + 1, QTextCursor::KeepAnchor);
      old.removeSelectedText();
      ForgetBlock();
      break;
    }
    default: break;
  }
}

// ---- find and replace ----

QString TEdit_Main::TakeWordAtCursor() const {
  TPage* p = Current();
  if (!p) return {};
  const QTextCursor c = p->Edit->textCursor();
  const QString line = c.block().text();
  const int col = c.positionInBlock();
  // The character after the caret must belong to the word. In "force x" a caret in column 2 gives
  // "force"; in column 5, right behind the word, it gives nothing.
  if (col >= line.size() || !EdIsWordChar(line[col])) return {};
  int a = col, b = col;
  while (a > 0 && EdIsWordChar(line[a - 1])) --a;
  while (b < line.size() && EdIsWordChar(line[b])) ++b;
  return line.mid(a, b - a);
}

void TEdit_Main::SearchFindClick(bool Replace) {
  TPage* p = Current();
  if (!p) return;
  const QString word = TakeWordAtCursor();
  // With no word at the caret, the text of the previous search stays in the field.
  if (!word.isEmpty()) Dialog_Find_Replace->ComboBox_FindText->setCurrentText(word);
  Dialog_Find_Replace->SetReplaceMode(Replace);
  // A search from the dialog starts at the beginning of the text. ReadSearchOptions replaces this
  // with the caret's position when that box is checked.
  p->FullFoundAt = 0;
  p->EndFile = false;
  Dialog_Find_Replace->ComboBox_FindText->setFocus();
  // Blocks until the dialog ends; the search itself runs inside this call, through ButtonClick.
  Dialog_Find_Replace->exec();
}

void TEdit_Main::ReadSearchOptions() {
  Search_Condition = 0;
  if (Dialog_Find_Replace->CheckBox_Registr->isChecked()) Search_Condition |= soMatchCase;
  if (Dialog_Find_Replace->CheckBox_WholeWord->isChecked()) Search_Condition |= soWholeWord;
  if (Dialog_Find_Replace->CheckBox_Cursor->isChecked())
    if (TPage* p = Current()) p->FullFoundAt = p->Edit->textCursor().position();
}

void TEdit_Main::AddToHistory(QComboBox* Box, const QString& Text) {
  // Compared whole and with case, so "Force" and "force" are kept as two entries.
  if (Text.isEmpty() || Box->findText(Text, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0) return;
  Box->addItem(Text);
  Box->setCurrentText(Text);
}

void TEdit_Main::ButtonClick(int32_t Which) {
  TDialog_Find_Replace* d = Dialog_Find_Replace;
  // Hidden first, so that it does not cover the hits and the questions that follow.
  d->hide();
  ReadSearchOptions();
  const QString pattern = d->ComboBox_FindText->currentText();
  AddToHistory(d->ComboBox_FindText, pattern);
  if (Which > 0) AddToHistory(d->ComboBox_ReplaceText, d->ComboBox_ReplaceText->currentText());
  if (Which == 0) {
    // Kept for Find again, which reads this field and not the box. The replace buttons do not set
    // it.
    d->FindText = pattern;
    fDialogSearchMade = true;
    if (TPage* p = Current()) {
      if (!FindNext(d->FindText)) {
        AppMessageDlg(GetResText(kEdMsgNotFound), mtCustom, mbOK);
        p->EndFile = true;
      }
    }
  } else if (Which == 1) {
    ReplaceMake();
  } else {
    ReplaceMakeAll();
  }
  // Ends the exec() that SearchFindClick is waiting in.
  d->done(QDialog::Accepted);
}

bool TEdit_Main::FindNext(const QString& Pattern) {
  TPage* p = Current();
  // An empty pattern counts as not found, which also ends the replace loops at once.
  if (!p || Pattern.isEmpty()) return false;
  QTextDocument::FindFlags flags;
  if (Search_Condition & soMatchCase) flags |= QTextDocument::FindCaseSensitively;
  if (Search_Condition & soWholeWord) flags |= QTextDocument::FindWholeWords;
  const QTextCursor hit = p->Edit->document()->find(Pattern, p->FullFoundAt, flags);
  if (hit.isNull()) return false;
  p->Edit->setTextCursor(hit);
  // The next search starts behind this hit, so hits do not overlap: "aa" in "aaaa" is found at 0
  // and 2, not at 1. The caller finds the hit as the page's selection.
  p->FullFoundAt = hit.selectionEnd();
  return true;
}

void TEdit_Main::SearchFindAgainClick() {
  TPage* p = Current();
  if (!p) return;
  if (!fDialogSearchMade) return;
  // A selection is taken for the last hit, and the search goes on behind it. Without one the caret
  // has been moved, so the search starts from there.
  if (!p->Edit->textCursor().hasSelection()) {
    p->FullFoundAt = p->Edit->textCursor().position();
    p->EndFile = false;
  }
  if (FindNext(Dialog_Find_Replace->FindText)) {
    p->Edit->setFocus();
  } else {
    AppMessageDlg(GetResText(kEdMsgNotFound), mtCustom, mbOK);
    p->EndFile = true;
  }
}

void TEdit_Main::ReplaceMake() {
  TPage* p = Current();
  if (!p) return;
  const QString pattern = Dialog_Find_Replace->ComboBox_FindText->currentText();
  const QString with = Dialog_Find_Replace->ComboBox_ReplaceText->currentText();
  while (FindNext(pattern)) {
    const int32_t r =
        AppMessageDlg(GetResText(kEdMsgReplaceThis), mtConfirmation, mbYes | mbNo | mbCancel);
    if (r == mrCancel) return;
    // After a No the loop simply goes on, since FindNext has already moved FullFoundAt past this
    // hit.
    if (r != mrYes) continue;
    QTextCursor c = p->Edit->textCursor();
    const int start = c.selectionStart();
    c.insertText(with);
    // Goes on behind the inserted text. Replacing "a" by "aa" at 5 continues at 7; going on inside
    // the new text would find "a" again without end.
    p->FullFoundAt = start + int(with.size());
  }
  // Shown when no hit is left, also after successful replacements. Cancel leaves without it.
  AppMessageDlg(GetResText(kEdMsgNotFound), mtCustom, mbOK);
}

void TEdit_Main::ReplaceMakeAll() {
  TPage* p = Current();
  if (!p) return;
  const QString pattern = Dialog_Find_Replace->ComboBox_FindText->currentText();
  const QString with = Dialog_Find_Replace->ComboBox_ReplaceText->currentText();
  // the search goes on after each replacement, so one pass ends the run
  while (FindNext(pattern)) {
    QTextCursor c = p->Edit->textCursor();
    // Taken before the insertion, which drops the selection. Each replacement is an edit of its
    // own, so undo takes them back one by one.
    const int start = c.selectionStart();
    c.insertText(with);
    p->FullFoundAt = start + int(with.size());
  }
  AppMessageDlg(GetResText(kEdMsgNotFound), mtCustom, mbOK);
}

TEdit_Main* miEditorClick(QWidget* Owner, TEdit_Main*& Editor) {
  // Editor is the caller's variable and means that the window is open. While it is set, the same
  // window is brought to the front and no second one is made.
  if (Editor) {
    Editor->show();
    Editor->raise();
    Editor->activateWindow();
    return Editor;
  }
  auto* editor = new TEdit_Main(Owner);
  // Makes it a window of its own although it has a parent, which still owns it.
  editor->setWindowFlag(Qt::Window, true);
  editor->setWindowTitle(ResQ(kEdMsgEditorCaption));
  // The handler below outlives this call, so the caller's variable has to live as long as the
  // window.
  TEdit_Main** ref = &Editor;
  editor->OnEditorClose = [ref](TEdit_Main* e) {
    TWindowRegistry::Instance().OnDestroyWindow(e);
    if (*ref == e) *ref = nullptr;
  };
  // a window destroyed with its owner leaves the list too
  QObject::connect(editor, &QObject::destroyed, [editor] { TWindowRegistry::Instance().OnDestroyWindow(editor); });
  Editor = editor;
  TWindowRegistry::Instance().OnAddWindow(editor);
  editor->show();
  return editor;
}

}  // namespace qw

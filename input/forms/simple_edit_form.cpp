/*
 * Runs a modal editor for one expression: EditExpressionText fills the dialog, executes it and
 * hands the text back only after OK. The identifier being edited has to be set before SetObject,
 * which lists the names up to that one. Tool buttons, calculator and name tree all insert through
 * InsertText, which also moves the focus to the text area. Check and OK share btnVerifyClick,
 * which works on the text joined without line breaks, the same form in which it is returned.
 */
#include "input/forms/simple_edit_form.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTextBlock>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "input/forms/form_util.h"
#include "input/forms/wizard_form.h"
#include "model/bodies/body.h"
#include "model/custom_object.h"
#include "model/expression_checks.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "modeltext/expressions/function_library.h"

namespace qw {

using forms::QStr;
using forms::ResQ;

namespace {

constexpr int32_t kMsgCalcHint = 552, kMsgValid = 553, kMsgIdentifiers = 736, kMsgFunctions = 1462,
                  kMsgBodies = 701, kMsgCaption = 1545;

// Tag ties a button to its row: the click handler captures it and BtnClick looks it up. Tags must
// be unique, since BtnClick does not stop at the first match and would insert twice. Offset counts
// back from the end of Text, so -1 with "sin()" means the place between the brackets.
struct TButtonRow {
  int32_t Tag;
  const char* Name;
  const char* Text;
  TInsertMode Mode;
  int32_t Offset;
};

// the tool bar: what each button inserts
constexpr TButtonRow kButtons[] = {
    {1, "btnPlus", "+", TInsertMode::Operator, 0},     {2, "btnMinus", "-", TInsertMode::Operator, 0},
    {3, "btnMult", "*", TInsertMode::Operator, 0},     {4, "btnDiv", "/", TInsertMode::Operator, 0},
    {5, "btnBrackets", "()", TInsertMode::Wrap, -1},   {6, "btnSin", "sin()", TInsertMode::Wrap, -1},
    {7, "btnCos", "cos()", TInsertMode::Wrap, -1},     {8, "btnAbs", "abs()", TInsertMode::Wrap, -1},
    {9, "btnPow", "^()", TInsertMode::Wrap, -1},       {10, "btnSign", "sign()", TInsertMode::Wrap, -1},
    {11, "btnLn", "ln()", TInsertMode::Wrap, -1},      {12, "btnExp", "exp()", TInsertMode::Wrap, -1},
    {13, "BtnHeavi", "heavi()", TInsertMode::Wrap, -1}, {14, "btnSqrt", "sqrt()", TInsertMode::Wrap, -1},
    {15, "SpeedButton1", "sqr()", TInsertMode::Replace, 0}, {16, "btnPi", "pi", TInsertMode::Replace, 0},
};

// Width in pixels while the calculator has the focus; without it the edit shrinks to about two
// digits.
constexpr int kCalcWide = 100;

std::string Utf8(const QString& s) { return s.toStdString(); }

}  // namespace

TSimpleEditForm::TSimpleEditForm(QWidget* Owner) : QDialog(Owner) {
  setObjectName("SimpleEditForm");
  auto* root = new QVBoxLayout(this);

  // the tool bar
  auto* panel3 = new QWidget(this);
  panel3->setObjectName("Panel3");
  auto* bar = new QHBoxLayout(panel3);
  bar->setContentsMargins(2, 2, 2, 2);
  bar->setSpacing(1);
  for (const TButtonRow& b : kButtons) {
    auto* btn = new QToolButton(panel3);
    btn->setObjectName(b.Name);
    btn->setText(b.Text);
    btn->setAutoRaise(true);
    // Without a focus of its own a clicked button leaves the focus where it was, until InsertText
    // moves it to the text area.
    btn->setFocusPolicy(Qt::NoFocus);
    const int32_t tag = b.Tag;
    connect(btn, &QToolButton::clicked, this, [this, tag] { BtnClick(tag); });
    bar->addWidget(btn);
  }
  RxCalcEdit = new QLineEdit(panel3);
  RxCalcEdit->setObjectName("RxCalcEdit");
  RxCalcEdit->setToolTip(ResQ(kMsgCalcHint));
  // RxCalcEditExit sets this same collapsed width again, so the two formulas have to change
  // together.
  RxCalcEdit->setFixedWidth(RxCalcEdit->fontMetrics().horizontalAdvance("0") * 2 + 4);
  RxCalcEdit->installEventFilter(this);
  bar->addWidget(RxCalcEdit);
  bar->addStretch(1);
  root->addWidget(panel3);

  // text area | names
  auto* split = new QSplitter(Qt::Horizontal, this);
  split->setObjectName("Splitter1");
  RichEdit = new QPlainTextEdit(split);
  RichEdit->setObjectName("RichEdit");
  RichEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
  RichEdit->installEventFilter(this);
  RichEdit->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(RichEdit, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    // The menu can live on the stack because exec blocks until it is closed.
    QMenu m(this);
    m.setObjectName("PopupMenu1");
    m.addAction("Cut", RichEdit, &QPlainTextEdit::cut)->setObjectName("miCut");
    m.addAction("Copy", RichEdit, &QPlainTextEdit::copy)->setObjectName("miCopy");
    m.addAction("Paste", RichEdit, &QPlainTextEdit::paste)->setObjectName("miPaste");
    m.addSeparator();
    m.addAction("Check", this, [this] { btnVerifyClick(nullptr); })->setObjectName("miCheckSyntax");
    m.addAction("Clear", RichEdit, &QPlainTextEdit::clear)->setObjectName("miClear");
    m.exec(RichEdit->mapToGlobal(p));
  });
  auto* panel4 = new QWidget(split);
  panel4->setObjectName("Panel4");
  auto* right = new QVBoxLayout(panel4);
  right->setContentsMargins(0, 0, 0, 0);
  cbDataType = new QComboBox(panel4);
  cbDataType->setObjectName("cbDataType");
  connect(cbDataType, &QComboBox::currentIndexChanged, this, [this](int i) { cbDataTypeChange(i); });
  TreeView = new QTreeWidget(panel4);
  TreeView->setObjectName("TreeView");
  TreeView->setHeaderHidden(true);
  TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeView->installEventFilter(this);
  connect(TreeView, &QTreeWidget::itemDoubleClicked, this, [this] { TreeViewDblClick(); });
  right->addWidget(cbDataType);
  right->addWidget(TreeView, 1);
  split->addWidget(RichEdit);
  split->addWidget(panel4);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 1);
  root->addWidget(split, 1);

  // the buttons
  auto* bottom = new QHBoxLayout();
  btnVerify = new QPushButton("Check", this);
  btnVerify->setObjectName("btnVerify");
  Button1 = new QPushButton("OK", this);
  Button1->setObjectName("Button1");
  Button2 = new QPushButton("Cancel", this);
  Button2->setObjectName("Button2");
  // Push buttons in a QDialog are auto-default and would answer Enter with a click. Switching that
  // off works together with keyPressEvent, which swallows Enter.
  Button1->setAutoDefault(false);
  Button2->setAutoDefault(false);
  btnVerify->setAutoDefault(false);
  connect(btnVerify, &QPushButton::clicked, this, [this] { btnVerifyClick(btnVerify); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
  bottom->addWidget(btnVerify);
  bottom->addStretch(1);
  bottom->addWidget(Button1);
  bottom->addWidget(Button2);
  root->addLayout(bottom);

  // The functions do not depend on the model, so their list is built once here; SetObject rebuilds
  // the identifier and body lists.
  FillFunctionList();
  resize(560, 320);
}

TSimpleEditForm::~TSimpleEditForm() = default;

// Built-in functions get a null Function and are inserted as shown, while library functions keep
// their pointer so that TreeViewDblClick can ask for the call template.
void TSimpleEditForm::FillFunctionList() {
  for (const char* f : {"sin()", "cos()", "abs()", "^()", "sign()", "ln()", "exp()", "heavi()", "sqrt()", "sqr()",
                        "arctan()", "arcsin()", "arccos()"})
    FunctionList.push_back({f, nullptr});
  // the library functions written with their call templates, from the end of the library
  if (FunctionLibrary) {
    for (int32_t i = FunctionLibrary->Count() - 1; i >= 0; --i) {
      TQWCustomFunction* f = FunctionLibrary->Functions(i);
      if (f && IsSpecialFormFunction(f)) FunctionList.push_back({FunctionLibrary->Names(i), f});
    }
  }
  // Runs after both sources have been added, so the name is dropped wherever it came from.
  std::erase_if(FunctionList, [](const TEntry& e) { return e.Text == "akispl"; });
}

// "a=1;b=2" is shown as the two lines "a=1;" and "b=2". GetMemoText takes the added breaks out
// again, and with them any break the text had before.
void TSimpleEditForm::SetMemoText(const std::string& Text) {
  std::string s;
  for (char c : Text) {
    s += c;
    if (c == ';') s += '\n';
  }
  RichEdit->setPlainText(QStr(s));
}

// Nothing is put in place of a line break, so a name split over two lines, "ab" and "cd", comes
// back as "abcd".
std::string TSimpleEditForm::GetMemoText() const {
  std::string r;
  const QStringList lines = RichEdit->toPlainText().split('\n');
  for (const QString& l : lines) r += Utf8(l);
  return r;
}

void TSimpleEditForm::SetExpressionType(TExpressionType Type) {
  fAxpressionType = Type;
  // The first addItem makes index 0 current; unmuted, that would call cbDataTypeChange while
  // TypeIndexArray is still being filled.
  const QSignalBlocker mute(cbDataType);
  cbDataType->clear();
  TypeIndexArray.clear();
  // The order here is the order of the combo's items. Identifiers must stay first, because
  // SetObject selects index 0 and sets eltIdentifier to match.
  const std::pair<TExprListType, int32_t> offered[] = {
      {eltIdentifier, kMsgIdentifiers}, {eltSTFunction, kMsgFunctions}, {eltBody, kMsgBodies}};
  for (const auto& [kind, text] : offered) {
    cbDataType->addItem(ResQ(text));
    TypeIndexArray.push_back(kind);
  }
}

void TSimpleEditForm::SetObject(TQWCustomObject* Model) {
  fQwSimpleObject = Model;
  IdentList.clear();
  BodyList.clear();
  if (Model && Model->IdentifierList) {
    // an identifier may only use those defined before it
    const auto& list = Model->IdentifierList->Identifiers;
    // With x, y, z in the list and y being edited, only x is offered. When no identifier is being
    // edited the loop runs to the end.
    for (int32_t i = 0; i < list.Count(); ++i) {
      TIdentifier* id = list[i];
      if (id == fIdentToEdit) break;
      std::string s = id->Name;
      // The comment is for display only: TreeViewDblClick cuts the entry at the first bracket
      // before inserting it.
      if (!id->comment.empty()) s += "(" + id->comment + ")";
      IdentList.push_back({s, nullptr});
    }
  }
  if (auto* mbs = dynamic_cast<TQWMBSObject*>(Model)) {
    for (int32_t i = 0; i < mbs->BodyList.Count(); ++i)
      BodyList.push_back({"\"" + mbs->GetBodyFullName(mbs->BodyList[i]) + "\"", nullptr});
  }
  // Covers a caller that has not chosen an expression type; the combo would otherwise be empty and
  // index 0 could not be selected.
  if (cbDataType->count() == 0) SetExpressionType(fAxpressionType);
  {
    const QSignalBlocker mute(cbDataType);
    cbDataType->setCurrentIndex(0);
  }
  DataType = eltIdentifier;
  RefreshTree();
}

const std::vector<TSimpleEditForm::TEntry>& TSimpleEditForm::ListOf(TExprListType T) const {
  // The result is a reference, so the empty list for the kinds not offered has to outlive the
  // call.
  static const std::vector<TEntry> none;
  switch (T) {
    case eltIdentifier: return IdentList;
    case eltSTFunction: return FunctionList;
    case eltBody: return BodyList;
    default: return none;
  }
}

void TSimpleEditForm::RefreshTree() {
  TreeView->clear();
  const auto& list = ListOf(DataType);
  for (size_t i = 0; i < list.size(); ++i) {
    auto* item = new QTreeWidgetItem(TreeView, QStringList(QStr(list[i].Text)));
    // The stored number is an index into the list of the current DataType, so the tree must be
    // rebuilt whenever DataType or that list changes.
    item->setData(0, Qt::UserRole, static_cast<int>(i));
  }
  TreeView->expandAll();
}

void TSimpleEditForm::cbDataTypeChange(int Index) {
  // The combo reports -1 when it has no current item, which must not index the array.
  if (Index < 0 || Index >= static_cast<int>(TypeIndexArray.size())) return;
  if (TypeIndexArray[Index] == DataType) return;
  DataType = TypeIndexArray[Index];
  RefreshTree();
}

// Inserts what the entry stands for, not always what it shows: "m1(front mass)" gives "m1", a
// library function gives its template, and a body name keeps its quotes.
void TSimpleEditForm::TreeViewDblClick() {
  QTreeWidgetItem* node = TreeView->currentItem();
  if (!node) return;
  std::string s = Utf8(node->text(0));
  const auto& list = ListOf(DataType);
  const int i = node->data(0, Qt::UserRole).toInt();
  if (DataType == eltIdentifier) {
    const size_t p = s.find('(');
    if (p != std::string::npos) s.erase(p);
  } else if (DataType == eltSTFunction && i >= 0 && i < static_cast<int>(list.size()) && list[i].Function) {
    s = list[i].Function->FunctionTemplate();
  }
  InsertText(Trim(s), TInsertMode::Replace, 0);
}

// Without a selection Mode has no effect: the text goes in at the caret, which then moves by
// Offset. With "x+1" selected, Replace drops the selection, Wrap turns "sin()" into "sin(x+1)" and
// Operator turns "+" into "+(x+1)".
void TSimpleEditForm::InsertText(const std::string& S, TInsertMode Mode, int32_t Offset) {
  QTextCursor c = RichEdit->textCursor();
  const QString s = QStr(S);
  if (!c.hasSelection()) {
    c.insertText(s);
    c.setPosition(std::max(0, c.position() + Offset));
  } else {
    const QString sel = c.selectedText();
    switch (Mode) {
      case TInsertMode::Replace: c.insertText(s); break;
      case TInsertMode::Wrap: {
        QString r = s;
        // For "sin()" the size 5 and the offset -1 give index 4, just before the closing bracket.
        // The clamp keeps the index inside the text for any offset.
        r.insert(std::clamp(static_cast<int>(s.size()) + Offset, 0, static_cast<int>(s.size())), sel);
        c.insertText(r);
        break;
      }
      case TInsertMode::Operator: c.insertText(s + "(" + sel + ")"); break;
    }
  }
  // textCursor returned a copy, so the new caret position shows only after the cursor is set back.
  RichEdit->setTextCursor(c);
  if (!RichEdit->hasFocus()) RichEdit->setFocus(Qt::OtherFocusReason);
}

void TSimpleEditForm::BtnClick(int32_t Tag) {
  for (const TButtonRow& b : kButtons)
    if (b.Tag == Tag) InsertText(b.Text, b.Mode, b.Offset);
}

// Called when the calculator loses the focus, and this is where its number enters the text. Eight
// significant digits are kept: 1234567891 becomes 1.2345679e+09. Input that is not a number leaves
// the text as it was.
void TSimpleEditForm::RxCalcEditExit() {
  RxCalcEdit->setFixedWidth(RxCalcEdit->fontMetrics().horizontalAdvance("0") * 2 + 4);
  bool ok = false;
  const double v = RxCalcEdit->text().trimmed().toDouble(&ok);
  if (ok) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.8g", v);
    InsertText(buf, TInsertMode::Replace, 0);
  }
  if (RichEdit->isEnabled()) RichEdit->setFocus(Qt::OtherFocusReason);
}

// Returns whether the text passed and records the same in CanClose. A failure moves the caret to
// the reported position; a success is announced only when Sender is given, so OK and the menu stay
// quiet.
bool TSimpleEditForm::btnVerifyClick(QObject* Sender) {
  const std::string text = GetMemoText();
  int32_t position = 0;
  const bool ok = VerifyExpression(text, fAxpressionType, fQwSimpleObject, true, position);
  if (ok) {
    CanClose = true;
    if (Sender) AppMessageDlg(GetResText(kMsgValid), mtInformation, mbOK);
  } else {
    CanClose = false;
    // the caret at the error: positions count the joined text, the document
    // one line break more per preceding line
    int32_t pos = std::clamp<int32_t>(position, 0, static_cast<int32_t>(QStr(text).size()));
    // For the lines "a=1;" and "b=?" an error at 6 in the joined text is the question mark. The
    // first line brings sum to 4, below 6, so one break is counted; the second brings it to 7 and
    // ends the loop. The caret goes to 6 + 1 = 7.
    int32_t sum = 0, breaks = 0;
    for (QTextBlock b = RichEdit->document()->begin(); b.isValid(); b = b.next()) {
      // A block's length includes its separator, which the joined text does not have.
      sum += b.length() - 1;
      if (sum >= pos) break;
      ++breaks;
    }
    QTextCursor c = RichEdit->textCursor();
    // characterCount includes the final separator, so the last position a cursor can take is one
    // less.
    c.setPosition(std::min(pos + breaks, RichEdit->document()->characterCount() - 1));
    RichEdit->setTextCursor(c);
  }
  // names the check introduced are defined by the user, then offered in the tree
  if (fQwSimpleObject && fQwSimpleObject->IdentifierList &&
      fQwSimpleObject->IdentifierList->NewIdentifiers.Count() > 0) {
    // This is a reference to the model's own list: the wizard handles the names first, the tree
    // then reads them, and only after that is the list cleared so the next check does not offer
    // them again.
    auto& pending = fQwSimpleObject->IdentifierList->NewIdentifiers;
    if (fQwSimpleObject->fWizardForm) fQwSimpleObject->fWizardForm->AddNewIdentifiers(false);
    TreeView->show();
    for (int32_t i = 0; i < pending.Count(); ++i) {
      std::string s = pending[i]->Name;
      if (!pending[i]->comment.empty()) s += "(" + pending[i]->comment + ")";
      new QTreeWidgetItem(TreeView, QStringList(QStr(s)));
    }
    pending.Clear();
  }
  RichEdit->setFocus(Qt::OtherFocusReason);
  return ok;
}

void TSimpleEditForm::Button1Click() {
  // OK only for a text the check accepts
  if (btnVerifyClick(nullptr)) accept();
}

void TSimpleEditForm::showEvent(QShowEvent* e) {
  setWindowTitle(ResQ(kMsgCaption));
  RefreshTree();
  QDialog::showEvent(e);
  RichEdit->setFocus(Qt::OtherFocusReason);
}

void TSimpleEditForm::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  // Enter does not close the dialog: it belongs to the text area
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return;
  // Only keys the focused child did not use arrive here, so Enter typed in the text area still
  // makes a new line.
  QDialog::keyPressEvent(e);
}

// Returning true keeps an event from the watched widget. The focus events are not consumed, since
// the calculator edit needs them as well.
bool TSimpleEditForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == RxCalcEdit) {
    if (Event->type() == QEvent::FocusIn) RxCalcEdit->setFixedWidth(kCalcWide);
    if (Event->type() == QEvent::FocusOut) RxCalcEditExit();
    if (Event->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(Event);
      if (k->key() == Qt::Key_Escape) {
        // Escape in the calculator returns to the text area
        RichEdit->setFocus(Qt::OtherFocusReason);
        // Consumed here because Escape would otherwise travel on to the dialog and reject it.
        return true;
      }
      // Nothing is inserted here: moving the focus raises FocusOut, and RxCalcEditExit then
      // inserts the number. A call at this place would insert it twice.
      if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        RichEdit->setFocus(Qt::OtherFocusReason);
        return true;
      }
    }
  } else if (Watched == RichEdit && Event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(Event);
    const auto mods = k->modifiers();
    if ((k->key() == Qt::Key_Backspace && (mods & Qt::AltModifier)) ||
        (k->key() == Qt::Key_Z && (mods & Qt::ControlModifier))) {
      RichEdit->undo();
      return true;
    }
    if (k->key() == Qt::Key_Insert && (mods & Qt::ControlModifier)) {
      RichEdit->copy();
      return true;
    }
    if (k->key() == Qt::Key_Insert && (mods & Qt::ShiftModifier)) {
      RichEdit->paste();
      return true;
    }
    if (k->key() == Qt::Key_V && (mods & Qt::AltModifier)) {
      btnVerifyClick(nullptr);
      return true;
    }
  } else if (Watched == TreeView && Event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(Event);
    // Enter does the same as a double click and is consumed, so the tree does not act on it too.
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      TreeViewDblClick();
      return true;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

// Text is changed only when the result is true. Owner becomes the dialog's parent, and IdentToEdit
// may be null when the expression does not belong to an identifier.
bool EditExpressionText(QWidget* Owner, std::string& Text, TExpressionType Kind, TQWCustomObject* Model,
                        TIdentifier* IdentToEdit) {
  TSimpleEditForm form(Owner);
  form.SetMemoText(Text);
  form.SetExpressionType(Kind);
  form.SetIdentToEdit(IdentToEdit);
  form.SetObject(Model);
  // only OK returns the text: a Cancel after a passed check keeps the edit as it was
  if (form.exec() != QDialog::Accepted) return false;
  Text = form.GetMemoText();
  return true;
}

}  // namespace qw

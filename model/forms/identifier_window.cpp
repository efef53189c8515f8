/*
 * Shows a list of identifiers as a table with tabs and carries out the user's commands on it, in
 * three modes: editing through a dialog, editing in place (imIntegrator), and working with files
 * on a list of its own (imInstrument). Commands change the list first, then FillOutPage rebuilds
 * the rows and onChange tells the outside. Grid rows count from 1, with 0 as the heading, and tab
 * 0 is the whole list while tab t shows Pages[t - 1]. fInternalMove lets code move tabs and cells
 * without the signals taking it for the user's action.
 */
#include "model/forms/identifier_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>

#include "foundation/app_globals.h"
#include "foundation/file_kinds.h"
#include "foundation/forms/event_guard.h"
#include "foundation/forms/qw_controls.h"
#include "foundation/forms/qw_edit.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/custom_object.h"
#include "model/forms/identifier_dialogs.h"
#include "model/services.h"
#include "modeltext/error_code_messages.h"
#include "modeltext/expressions/function_library.h"
#include "modeltext/forms/message_queue.h"

namespace qw {

namespace {

QString IdentQ(const std::string& s) { return QString::fromStdString(s); }
std::string IdentS(const QString& s) { return s.toStdString(); }
std::string IdentMsg1(int32_t Id, const std::string& Arg) { return FormatOneString(GetResText(Id), Arg); }

constexpr int kColumns = 4;

// a value of the table: 8 significant digits, general form for 0 and for
// magnitudes strictly between 1e-4 and 1e4, exponent form otherwise
std::string TableValueText(double v) {
  // 12345.678 is not below 10000, so it goes to the exponent form; 0.0001 does too, as the lower
  // limit is excluded. Infinities and NaN are left to FloatToStrGeneral.
  const double a = std::fabs(v);
  if (!std::isfinite(v) || v == 0 || (a > 0.0001 && a < 10000)) return FloatToStrGeneral(v, 8);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.7E", v);
  std::string s = buf;
  const size_t e = s.find('E');
  if (e == std::string::npos || e + 2 > s.size()) return s;
  // e + 2 skips the letter and the sign, so only leading zeros of the exponent go: 12345.678
  // prints as 1.2345678E+04 and becomes 1.2345678E+4. The last digit stays in any case.
  std::string digits = s.substr(e + 2);
  while (digits.size() > 1 && digits[0] == '0') digits.erase(0, 1);
  return s.substr(0, e + 2) + digits;
}

// The cell editor of in-place editing; its keys go to OnEditorKey first
// (letters of the value column, Enter), which eats them by answering true.
class TIdenGridDelegate : public QStyledItemDelegate {
 public:
  explicit TIdenGridDelegate(QObject* parent) : QStyledItemDelegate(parent) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    editor->setObjectName("CellEditor");
    // EditorKey reads the column from this property, because it is handed only the editor and the
    // key, not the cell.
    editor->setProperty("qwColumn", index.column());
    Editor = editor;
    return editor;
  }
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
    if (Editor == editor) Editor = nullptr;
    QStyledItemDelegate::destroyEditor(editor, index);
  }
  std::function<bool(QLineEdit* Editor, QKeyEvent* Key)> OnEditorKey;
  mutable QPointer<QLineEdit> Editor;  // the open editor

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    // The view installs its delegate as an event filter on the editor, so keys arrive here before
    // the line edit; a true answer keeps both the editor and the base class from seeing them.
    if (event->type() == QEvent::KeyPress && OnEditorKey)
      if (auto* e = qobject_cast<QLineEdit*>(object); e && OnEditorKey(e, static_cast<QKeyEvent*>(event))) return true;
    return QStyledItemDelegate::eventFilter(object, event);
  }
};

// the grid, with the open cell editor closed from outside
class TIdenGrid : public QTableWidget {
 public:
  TIdenGrid(int rows, int columns, QWidget* parent) : QTableWidget(rows, columns, parent) {
    Delegate = new TIdenGridDelegate(this);
    setItemDelegate(Delegate);
  }
  // the text of the open editor goes into its cell and the editor closes
  void FinishEdit() {
    QLineEdit* e = Delegate->Editor;
    if (!e) return;
    // Forgotten before the commit, so a nested call while the cell is written finds no open editor
    // and returns. The text has to be committed before closing, since closing alone would drop it.
    Delegate->Editor = nullptr;
    commitData(e);
    closeEditor(e, QAbstractItemDelegate::NoHint);
  }
  TIdenGridDelegate* Delegate;
};

void CloseEditor(QTableWidget* grid) {
  if (auto* g = dynamic_cast<TIdenGrid*>(grid)) g->FinishEdit();
}

// Sets a flag for one block and gives back the earlier value, not false: when FillOutPage runs
// inside a block that already holds fInternalMove, the flag stays true until the outer block ends.
// The destructor does this on an early return or an exception too.
struct TFlagScope {
  bool& flag;
  bool old;
  explicit TFlagScope(bool& f) : flag(f), old(f) { flag = true; }
  ~TFlagScope() { flag = old; }
};

}  // namespace

// ---------------------------------------------------------- two-list dialog

TDualListDialog::TDualListDialog(QWidget* parent) : QDialog(parent) {
  SrcLabel = new QLabel(this);
  SrcLabel->setObjectName("SrcLabel");
  DstLabel = new QLabel(this);
  DstLabel->setObjectName("DstLabel");
  SrcList = new QListWidget(this);
  SrcList->setObjectName("SrcList");
  DstList = new QListWidget(this);
  DstList->setObjectName("DstList");
  for (QListWidget* l : {SrcList, DstList}) {
    // Sorted lists show the names in text order, so a row says nothing about the source position;
    // the number in UserRole does.
    l->setSortingEnabled(true);
    l->setSelectionMode(QAbstractItemView::ExtendedSelection);
  }
  IncludeBtn = new QPushButton(">", this);
  IncludeBtn->setObjectName("IncludeBtn");
  IncAllBtn = new QPushButton(">>", this);
  IncAllBtn->setObjectName("IncAllBtn");
  ExcludeBtn = new QPushButton("<", this);
  ExcludeBtn->setObjectName("ExcludeBtn");
  ExAllBtn = new QPushButton("<<", this);
  ExAllBtn->setObjectName("ExAllBtn");
  OkBtn = new QPushButton("OK", this);
  OkBtn->setObjectName("OkBtn");
  OkBtn->setDefault(true);
  CancelBtn = new QPushButton("Cancel", this);
  CancelBtn->setObjectName("CancelBtn");

  auto* v = new QVBoxLayout(this);
  auto* lists = new QHBoxLayout;
  auto* left = new QVBoxLayout;
  left->addWidget(SrcLabel);
  left->addWidget(SrcList);
  auto* middle = new QVBoxLayout;
  middle->addStretch();
  for (QPushButton* b : {IncludeBtn, IncAllBtn, ExcludeBtn, ExAllBtn}) middle->addWidget(b);
  middle->addStretch();
  auto* right = new QVBoxLayout;
  right->addWidget(DstLabel);
  right->addWidget(DstList);
  lists->addLayout(left);
  lists->addLayout(middle);
  lists->addLayout(right);
  v->addLayout(lists);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OkBtn);
  buttons->addWidget(CancelBtn);
  v->addLayout(buttons);

  GuardedConnect(IncludeBtn, &QPushButton::clicked, this, [this] { MoveSelected(true); });
  GuardedConnect(IncAllBtn, &QPushButton::clicked, this, [this] { MoveAll(true); });
  GuardedConnect(ExcludeBtn, &QPushButton::clicked, this, [this] { MoveSelected(false); });
  GuardedConnect(ExAllBtn, &QPushButton::clicked, this, [this] { MoveAll(false); });
  GuardedConnect(SrcList, &QListWidget::itemDoubleClicked, this, [this] { MoveSelected(true); });
  GuardedConnect(DstList, &QListWidget::itemDoubleClicked, this, [this] { MoveSelected(false); });
  GuardedConnect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
  GuardedConnect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TDualListDialog::SetItems(const std::vector<std::pair<std::string, int32_t>>& Others,
                               const std::vector<std::pair<std::string, int32_t>>& Chosen) {
  auto fill = [](QListWidget* l, const std::vector<std::pair<std::string, int32_t>>& items) {
    l->clear();
    for (const auto& [text, data] : items) {
      auto* it = new QListWidgetItem(IdentQ(text));
      it->setData(Qt::UserRole, data);
      l->addItem(it);
    }
  };
  fill(SrcList, Others);
  fill(DstList, Chosen);
}

// The numbers come in the order shown, which is by text; ConfigurePage sorts them again by number.
std::vector<int32_t> TDualListDialog::ChosenData() const {
  std::vector<int32_t> out;
  for (int i = 0; i < DstList->count(); ++i) out.push_back(DstList->item(i)->data(Qt::UserRole).toInt());
  return out;
}

void TDualListDialog::MoveSelected(bool ToChosen) {
  QListWidget* from = ToChosen ? SrcList : DstList;
  QListWidget* to = ToChosen ? DstList : SrcList;
  // takeItem gives the item up and addItem hands it to the other list. The row is asked for anew
  // for each item, because taking one shifts the rows below it; the selection is a copy, so it may
  // shrink meanwhile.
  for (QListWidgetItem* it : from->selectedItems()) to->addItem(from->takeItem(from->row(it)));
}

void TDualListDialog::MoveAll(bool ToChosen) {
  QListWidget* from = ToChosen ? SrcList : DstList;
  QListWidget* to = ToChosen ? DstList : SrcList;
  while (from->count() > 0) to->addItem(from->takeItem(0));
}

// ---------------------------------------------------------- the window

TIdentifierForm::TIdentifierForm(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_DeleteOnClose, true);
  if (!model::Services().IdentifierEditDialog) InstallIdentifierEditDialog();
  BuildControls();
  setWindowTitle(IdentQ(GetResText(1374)));
  SetMode(imInput);
}

TIdentifierForm::~TIdentifierForm() {
  disconnect(fFocusConnection);
  // Another window may have taken the list over in the meantime, so the link is cleared only while
  // it still points here. An owned list is still alive at this point, as the members go after this
  // body.
  if (fIdentifierList && fIdentifierList->OwnerForm == static_cast<QWidget*>(this))
    fIdentifierList->OwnerForm = nullptr;
}

void TIdentifierForm::BuildControls() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  ParentPanel = new TDockedPanel(this);
  ParentPanel->setObjectName("ParentPanel");
  outer->addWidget(ParentPanel);
  auto* v = new QVBoxLayout(ParentPanel);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);

  // tool bar
  Panel1 = new QFrame(ParentPanel);
  Panel1->setObjectName("Panel1");
  auto* p1 = new QHBoxLayout(Panel1);
  p1->setContentsMargins(0, 0, 0, 0);
  PageScroller = new QWidget(Panel1);
  PageScroller->setObjectName("PageScroller");
  p1->addWidget(PageScroller);
  auto* bar = new QHBoxLayout(PageScroller);
  bar->setContentsMargins(2, 2, 2, 2);
  auto button = [&](QToolButton*& b, const char* name, const QString& text, const QString& tip) {
    b = new QToolButton(PageScroller);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    bar->addWidget(b);
  };
  button(btnIdenAdd, "btnIdenAdd", "+", "New identifier");
  button(btnIdenEdit, "btnIdenEdit", "E", "Edit identifier");
  button(SpeedButton1, "SpeedButton1", "-", "Delete identifier");
  button(btnAdd, "btnAdd", "P+", "New page");
  button(btnEdit, "btnEdit", "P", "Rename page");
  button(btnPageSet, "btnPageSet", "P*", "Configure page");
  button(btnDelete, "btnDelete", "P-", "Delete page");
  button(btnIdensRead, "btnIdensRead", "O", "Open identifier file");
  button(btnIdensSave, "btnIdensSave", "S", "Save identifier file");
  button(btnAutoRefresh, "btnAutoRefresh", "R", "Refresh the model automatically");
  btnAutoRefresh->setCheckable(true);
  btnAutoRefresh->setChecked(true);
  button(btnSeparateWindow, "btnSeparateWindow", "T", "Keep the window above the others");
  btnSeparateWindow->setVisible(false);
  bar->addStretch();
  v->addWidget(Panel1);

  tcIdentifiers = new QTabBar(ParentPanel);
  tcIdentifiers->setObjectName("tcIdentifiers");
  tcIdentifiers->setExpanding(false);
  tcIdentifiers->setUsesScrollButtons(true);
  v->addWidget(tcIdentifiers);

  StringGrid = new TIdenGrid(1, kColumns, ParentPanel);
  StringGrid->setObjectName("StringGrid");
  StringGrid->verticalHeader()->hide();
  StringGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
  StringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  StringGrid->setMouseTracking(true);
  StringGrid->horizontalHeader()->setStretchLastSection(true);
  StringGrid->setHorizontalHeaderLabels(
      {IdentQ(GetResText(261)), IdentQ(GetResText(785)), IdentQ(GetResText(335)), IdentQ(GetResText(408))});
  static_cast<TIdenGrid*>(StringGrid)->Delegate->OnEditorKey = [this](QLineEdit* editor, QKeyEvent* k) {
    bool eaten = false;
    GuardedEvent([&] { eaten = EditorKey(editor, k); });
    return eaten;
  };
  StringGrid->installEventFilter(this);
  // Keys go to the grid itself and mouse events to its viewport, so the filter has to sit on both.
  StringGrid->viewport()->installEventFilter(this);
  v->addWidget(StringGrid, 1);

  TimerSearch = new QTimer(this);
  TimerSearch->setObjectName("TimerSearch");
  // Each typed character restarts this second; when it runs out, the next one begins a new search
  // text.
  TimerSearch->setInterval(1000);
  GuardedConnect(TimerSearch, &QTimer::timeout, this, [this] { EndSearch(); });

  // pop-up menus
  pupIdentifiers = new QMenu(this);
  pupIdentifiers->setObjectName("pupIdentifiers");
  puTools = new QMenu(this);
  puTools->setObjectName("puTools");
  auto item = [&](QMenu* menu, QAction*& a, const char* name, const QString& text, const QKeySequence& key,
                  std::function<void()> run) {
    a = menu->addAction(text);
    a->setObjectName(name);
    if (!key.isEmpty()) {
      a->setShortcut(key);
      a->setShortcutContext(Qt::WidgetShortcut);  // the grid's keys do the work
    }
    GuardedConnect(a, &QAction::triggered, this, run);
  };
  item(pupIdentifiers, puAddIdentifier, "puAddIdentifier", "New identifier", QKeySequence(Qt::Key_Insert),
       [this] { NewIdentifier(); });
  item(pupIdentifiers, puAddList, "puAddList", "Add from subsystem", {}, [this] {
    if (onAddIdentList) onAddIdentList(this);
  });
  item(pupIdentifiers, N4, "N4", "Insert identifier", QKeySequence(Qt::SHIFT | Qt::Key_Insert),
       [this] { InsertIdentifier(); });
  item(pupIdentifiers, N3, "N3", "Edit identifier", {}, [this] { EditIdentifier(); });
  item(pupIdentifiers, puDeleteIdentifier, "puDeleteIdentifier", "Delete identifier", QKeySequence(Qt::Key_Delete),
       [this] { DeleteIdentifier(); });
  pupIdentifiers->addSeparator();
  item(pupIdentifiers, puCopyToClipboard, "puCopyToClipboard", "Copy value", QKeySequence(Qt::CTRL | Qt::Key_C),
       [this] { CopyValue(); });
  item(pupIdentifiers, miCopyAll, "miCopyAll", "Copy table", QKeySequence(Qt::CTRL | Qt::Key_Insert),
       [this] { CopyTable(); });
  pupIdentifiers->addSeparator();
  // the model's queries of identifier uses are not there yet: the items stay without effect
  item(pupIdentifiers, miShowIdentElements, "miShowIdentElements", "Show elements", {}, [] {});
  item(pupIdentifiers, miUnUsedIdents, "miUnUsedIdents", "Unused identifiers", {}, [] {});
  pupIdentifiers->addSeparator();
  item(pupIdentifiers, puAddSheet, "puAddSheet", "New page", {}, [this] { NewPage(); });
  item(pupIdentifiers, puEditSheet, "puEditSheet", "Rename page", {}, [this] { RenamePage(); });
  item(pupIdentifiers, puSetSheet, "puSetSheet", "Configure page", {}, [this] { ConfigurePage(); });
  item(pupIdentifiers, puDeleteSheet, "puDeleteSheet", "Delete page", {}, [this] { DeletePage(); });
  item(pupIdentifiers, puRemoveIden, "puRemoveIden", "Remove from page", {}, [this] { RemoveFromPage(); });
  pupIdentifiers->addSeparator();
  item(pupIdentifiers, miRefreshObject, "miRefreshObject", "Refresh model", {}, [this] { RefreshModel(); });

  item(puTools, N5, "N5", "Assign to all", {}, [this] { AssignToAll(); });
  item(puTools, miSetSelected, "miSetSelected", "Assign selectively", {}, [this] { AssignSelected(); });
  item(puTools, miReadFromSubs, "miReadFromSubs", "Read from subsystem", {}, [this] {
    if (OnReadFromSubs) OnReadFromSubs(this);
  });
  item(puTools, IDENTMESSAGE, "IDENTMESSAGE", "Identifier message", {}, [this] {
    if (OnIdentMessage) OnIdentMessage(this);
  });
  IDENTMESSAGE->setVisible(false);
  item(puTools, miCopyAll1, "miCopyAll1", "Copy table", {}, [this] { CopyTable(); });

  for (const char* name : {"CreateNewTab", "EditTabName", "DeleteTab", "AddIden", "EditIden", "DelIden", "InsertIden"}) {
    auto* a = new QAction(name, this);
    a->setObjectName(name);
    a->setEnabled(false);
    ActionList.push_back(a);
  }

  // buttons
  auto click = [this](QToolButton* b, std::function<void()> run) {
    GuardedConnect(b, &QToolButton::clicked, this, run);
  };
  click(btnIdenAdd, [this] { NewIdentifier(); });
  click(btnIdenEdit, [this] { EditIdentifier(); });
  click(SpeedButton1, [this] { DeleteIdentifier(); });
  click(btnAdd, [this] { NewPage(); });
  click(btnEdit, [this] { RenamePage(); });
  click(btnPageSet, [this] { ConfigurePage(); });
  click(btnDelete, [this] { DeletePage(); });
  click(btnIdensRead, [this] { OpenIdentifierFile(); });
  click(btnIdensSave, [this] { SaveIdentifierFile(); });
  click(btnSeparateWindow, [this] {
    if (ONStayOnTop) ONStayOnTop(this);
  });

  GuardedConnect(tcIdentifiers, &QTabBar::currentChanged, this, [this](int index) {
    // Adding and removing tabs can emit this signal too; without the flag the grid would be filled
    // while tabs and Pages are out of step.
    if (fInternalMove) return;
    FillOutPage(index);
    UpdatePageButtons();
  });
  GuardedConnect(StringGrid, &QTableWidget::currentCellChanged, this,
                 [this](int r, int c, int pr, int pc) { CellChanged(r, c, pr, pc); });
  GuardedConnect(StringGrid, &QWidget::customContextMenuRequested, this,
                 [this](const QPoint& p) { ShowPopup(StringGrid->viewport()->mapToGlobal(p)); });
  // leaving the grid commits the cell being edited; the window's destructor
  // ends the connection before its members go
  fFocusConnection = GuardedConnect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    // Qt reports a null widget when the focus leaves the application, and that does not commit. A
    // move from the grid to its own cell editor stays inside, since the editor is a descendant of
    // the grid.
    if (fMode != imIntegrator || !old || !now) return;
    auto inside = [this](QWidget* w) { return w == StringGrid || StringGrid->isAncestorOf(w); };
    if (inside(old) && !inside(now)) CommitActiveCell(false);
  });
}

// ---------------------------------------------------------- properties

void TIdentifierForm::SetIdentifierList(TIdentifierList* Value) {
  // The old list is let go before the reset below may destroy it, in case this window owned it.
  // Only a link that still points to this window is cleared.
  if (fIdentifierList && fIdentifierList != Value && fIdentifierList->OwnerForm == static_cast<QWidget*>(this))
    fIdentifierList->OwnerForm = nullptr;
  if (fOwnedList && fOwnedList.get() != Value) fOwnedList.reset();
  fFileName.clear();
  fIdentifierList = Value;
  if (fIdentifierList) fIdentifierList->OwnerForm = static_cast<QWidget*>(this);
  Init();
  if (fMode == imIntegrator) {
    StringGrid->setEnabled(fIdentifierList && fIdentifierList->Count() > 0);
    ActiveRow = Row();
    ActiveCol = Col();
    UpdateCellEditing();
  }
}

void TIdentifierForm::SetIdentifierList(std::unique_ptr<TIdentifierList> Value) {
  TIdentifierList* list = Value.get();
  // The raw overload runs first: it still looks at the old list and then drops an owned one.
  // Moving into fOwnedList first would destroy the old list while fIdentifierList still points to
  // it.
  SetIdentifierList(list);
  fOwnedList = std::move(Value);
}

void TIdentifierForm::SetMode(TIdenFormMode Value) {
  fMode = Value;
  switch (fMode) {
    case imInput:
      Panel1->setVisible(true);
      miShowIdentElements->setVisible(true);
      miUnUsedIdents->setVisible(true);
      break;
    case imIntegrator:
      Panel1->setVisible(false);
      break;
    case imInstrument:
      CanDestroy = true;
      btnSeparateWindow->setVisible(false);
      Panel1->setVisible(true);
      miShowIdentElements->setVisible(false);
      miUnUsedIdents->setVisible(false);
      setWindowTitle(IdentQ(GetResText(1595)));
      // the calculator works on a list of its own
      if (!fIdentifierList) SetIdentifierList(std::make_unique<TIdentifierList>(nullptr));
      break;
  }
  StringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  btnAutoRefresh->setVisible(fMode == imInput || fMode == imIntegrator);
  btnIdensRead->setVisible(fMode == imInstrument);
  btnIdensSave->setVisible(fMode == imInstrument);
  UpdatePageButtons();
}

// A list with entries keeps the grid enabled even when read only, so the user can still select and
// scroll; UpdateCellEditing then blocks the editing. Only a grid without identifiers is disabled.
void TIdentifierForm::SetReadOnly(bool Value) {
  fReadOnly = Value;
  if (fIdentifierList && fIdentifierList->Count() > 0) {
    StringGrid->setEnabled(true);
    UpdateCellEditing();
  } else {
    StringGrid->setEnabled(!Value);
  }
}

// isHidden looks at the button's own state, unlike isVisible, which is also false when the tool
// bar around it is hidden. So in imIntegrator the checked button still counts, and in
// imInstrument, where the button itself is hidden, auto refresh is off.
bool TIdentifierForm::AutoRefreshOn() const { return !btnAutoRefresh->isHidden() && btnAutoRefresh->isChecked(); }

void TIdentifierForm::FireChange(bool OnlyWithAutoRefresh) {
  if (!onChange) return;
  if (OnlyWithAutoRefresh && !AutoRefreshOn()) return;
  onChange(fIdentifierList);
}

void TIdentifierForm::MarkModelModified() {
  // A list without an owner, as the imInstrument mode creates it, has no model to mark.
  if (fIdentifierList && fIdentifierList->Owner) fIdentifierList->Owner->SetModified(true);
}

// ---------------------------------------------------------- filling

int32_t TIdentifierForm::TabIndex() const { return tcIdentifiers->currentIndex(); }

void TIdentifierForm::SetTabIndex(int32_t Index) {
  if (Index < 0 || Index >= tcIdentifiers->count()) return;
  // Setting the tab that is already current emits no signal, so the fill has to be called
  // directly.
  if (tcIdentifiers->currentIndex() == Index) {
    FillOutPage(Index);
    UpdatePageButtons();
  } else {
    tcIdentifiers->setCurrentIndex(Index);  // fills through the tab's signal
  }
}

// Tab 0 is the whole list and gives null; tab 1 gives Pages[0]. The pointer goes into a vector, so
// it must not be kept across a change of Pages or a dialog that could cause one.
TIdentifierPage* TIdentifierForm::CurrentPage() {
  const int32_t t = TabIndex();
  if (!fIdentifierList || t < 1 || t > static_cast<int32_t>(fIdentifierList->Pages.size())) return nullptr;
  return &fIdentifierList->Pages[static_cast<size_t>(t - 1)];
}

void TIdentifierForm::Init() {
  {
    // The first tab is kept, so after the others are removed it is the current one and the window
    // starts on the whole list. The signals are held back until tabs and Pages match again, and
    // the fill follows by hand.
    TFlagScope scope(fInternalMove);
    while (tcIdentifiers->count() > 1) tcIdentifiers->removeTab(tcIdentifiers->count() - 1);
    if (tcIdentifiers->count() == 0) tcIdentifiers->addTab(IdentQ(GetResText(976)));
    if (fIdentifierList)
      for (const TIdentifierPage& p : fIdentifierList->Pages) tcIdentifiers->addTab(IdentQ(p.Name));
  }
  FillOutPage(TabIndex());
  UpdatePageButtons();
}

std::vector<TIdentifier*> TIdentifierForm::TabIdentifiers() const {
  std::vector<TIdentifier*> out;
  if (!fIdentifierList) return out;
  const int32_t t = TabIndex();
  if (t <= 0) {
    out.assign(fIdentifierList->Identifiers.begin(), fIdentifierList->Identifiers.end());
  } else if (t <= static_cast<int32_t>(fIdentifierList->Pages.size())) {
    out = fIdentifierList->Pages[static_cast<size_t>(t - 1)].Identifiers;
  }
  std::erase(out, nullptr);
  return out;
}

void TIdentifierForm::FillRow(int32_t ARow, TIdentifier* Ident) {
  auto set = [&](int c, const std::string& text) {
    QTableWidgetItem* it = StringGrid->item(ARow - 1, c);
    if (!it) {
      it = new QTableWidgetItem;
      StringGrid->setItem(ARow - 1, c, it);
    }
    // No cell is editable at first; UpdateCellEditing gives the flag to the active cell alone, so
    // it has to run after the rows are filled.
    it->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    it->setText(IdentQ(text));
  };
  if (!Ident) {
    for (int c = 0; c < kColumns; ++c) set(c, "");
    return;
  }
  set(0, Ident->Name);
  // A plain number stands in column 1 and leaves column 2 empty; an expression takes column 1 and
  // its value moves to column 2.
  if (Ident->Numerical()) {
    const std::string shown = TableValueText(Ident->GetValue());
    set(1, shown);
    set(2, "");
    // what the table shows, for comparing a later edit
    double v = 0;
    // For a value of 1.23456789012 the cell shows 1.2345679, and that rounded number is
    // remembered. CommitActiveCell compares with it, so leaving the cell untouched does not cut
    // the stored digits.
    if (TryStrToFloat(shown, v)) Ident->ValueInTable = v;
  } else {
    set(1, Ident->GetExpression());
    set(2, TableValueText(Ident->GetValue()));
  }
  set(3, Ident->comment);
}

// The order is fixed: close the editor, note the selection, switch the tab, take the identifiers
// of that tab, fill, select, and set the edit flags. fShown is the snapshot behind the rows, with
// row r at index r - 1, and has to be refreshed whenever the list or the page shown changes.
void TIdentifierForm::FillOutPage(int32_t TabIndex) {
  TFlagScope scope(fInternalMove);
  CloseEditor(StringGrid);
  const int32_t row = Row(), col = Col();
  if (TabIndex != tcIdentifiers->currentIndex() && TabIndex >= 0 && TabIndex < tcIdentifiers->count())
    tcIdentifiers->setCurrentIndex(TabIndex);
  fShown = TabIdentifiers();
  const int32_t n = static_cast<int32_t>(fShown.size());
  // an empty page shows one empty row
  StringGrid->setRowCount(std::max<int32_t>(1, n));
  for (int32_t r = 1; r <= std::max<int32_t>(1, n); ++r) FillRow(r, r <= n ? fShown[static_cast<size_t>(r - 1)] : nullptr);
  // the selection stays where it was, within the rows there are
  if (row >= 1) {
    // With row 5 selected and 3 rows left, row 3 becomes current; on an empty page it is the one
    // blank row.
    const int32_t r = std::min<int32_t>(row, std::max<int32_t>(1, n));
    StringGrid->setCurrentCell(r - 1, std::max<int32_t>(0, col));
  }
  OldRow = OldCol = -1;
  UpdateCellEditing();
}

void TIdentifierForm::RefreshValues() { FillOutPage(TabIndex()); }

// Looks on the current tab first and turns to the whole list only when the name is not there, so a
// command on a page stays on that page. An unknown name leaves tab 0 open with its selection.
void TIdentifierForm::ShowIdentifier(const std::string& AName) {
  auto find = [&]() -> int32_t {
    for (size_t i = 0; i < fShown.size(); ++i)
      if (SameText(Trim(fShown[i]->Name), Trim(AName))) return static_cast<int32_t>(i) + 1;
    return 0;
  };
  int32_t r = find();
  if (r == 0 && TabIndex() > 0) {
    SetTabIndex(0);
    r = find();
  }
  if (r > 0) SelectCell(std::max<int32_t>(0, Col()), r);
}

void TIdentifierForm::IdentRemove(TIdentifier* Ident) {
  if (!fIdentifierList || !Ident) return;
  // leaving the list takes it off every page too
  fIdentifierList->Identifiers.Remove(Ident);
  // fShown still holds the pointer to the removed identifier until this rebuild, so nothing may
  // read through it in between.
  FillOutPage(TabIndex());
}

void TIdentifierForm::InitSelection(int32_t ACol, int32_t ARow) {
  if (ACol < 0 || ACol >= kColumns || ARow < 1 || ARow >= RowCount()) return;
  SelectCell(ACol, ARow);
  ActiveRow = ARow;
  ActiveCol = ACol;
  UpdateCellEditing();
}

void TIdentifierForm::SetAddExternalIdentfier(TIdentifier* Ident) {
  if (!fIdentifierList || !Ident) return;
  if (fIdentifierList->FindByName(Ident->Name)) {
    AppMessageDlg(IdentMsg1(331, Ident->Name), mtError, mbOK);
    return;
  }
  // Ident stays with the caller: the list makes an identifier of its own from name, value and
  // comment, and an expression is not carried over. The new object is looked up by name because
  // the page must hold the list's own pointer.
  fIdentifierList->AddIdentifier(Ident->Name, Ident->GetValue(), true, posLast, Ident->comment);
  TIdentifier* added = fIdentifierList->FindByName(Ident->Name);
  if (TIdentifierPage* page = CurrentPage(); page && added) page->Identifiers.push_back(added);
  fChanged = true;
  MarkModelModified();
  RefreshValues();
}

// ---------------------------------------------------------- grid access

int32_t TIdentifierForm::RowCount() const { return StringGrid->rowCount() + 1; }

// Row 0 is the heading, so the first data row is 1 and RowCount() is one more than the table's own
// count. A cell outside the table or without an item reads as an empty text.
std::string TIdentifierForm::Cells(int32_t ACol, int32_t ARow) const {
  if (ACol < 0 || ACol >= kColumns) return {};
  if (ARow == 0) {
    const QTableWidgetItem* h = StringGrid->horizontalHeaderItem(ACol);
    return h ? IdentS(h->text()) : std::string();
  }
  const QTableWidgetItem* it = StringGrid->item(ARow - 1, ACol);
  return it ? IdentS(it->text()) : std::string();
}

int32_t TIdentifierForm::Col() const { return StringGrid->currentColumn(); }

int32_t TIdentifierForm::Row() const { return StringGrid->currentRow() >= 0 ? StringGrid->currentRow() + 1 : 0; }

void TIdentifierForm::SelectCell(int32_t ACol, int32_t ARow) {
  if (ARow < 1 || ARow >= RowCount() || ACol < 0 || ACol >= kColumns) return;
  StringGrid->setCurrentCell(ARow - 1, ACol);
}

TIdentifier* TIdentifierForm::IdentifierAtRow(int32_t ARow) const {
  if (ARow < 1 || ARow > static_cast<int32_t>(fShown.size())) return nullptr;
  // This pointer may be stale, so it is only compared with the list's entries here and handed out
  // once IndexOf has found it.
  TIdentifier* id = fShown[static_cast<size_t>(ARow - 1)];
  // an identifier deleted elsewhere is not shown any more
  return fIdentifierList && fIdentifierList->IndexOf(id) >= 0 ? id : nullptr;
}

void TIdentifierForm::UpdatePageButtons() {
  const bool onPage = CurrentPage() != nullptr;
  btnEdit->setEnabled(onPage);
  btnPageSet->setEnabled(onPage && fIdentifierList && fIdentifierList->Count() > 0);
  btnDelete->setEnabled(onPage);
}

void TIdentifierForm::UpdateMenuItems() {
  TIdentifierPage* page = CurrentPage();
  const bool has = fIdentifierList && fIdentifierList->Count() > 0;
  puAddList->setEnabled(static_cast<bool>(onAddIdentList));
  puEditSheet->setEnabled(page != nullptr);
  puDeleteSheet->setEnabled(page != nullptr);
  puSetSheet->setEnabled(page != nullptr && has);
  puRemoveIden->setEnabled(page != nullptr && !page->Identifiers.empty());

  // The two commands show up only with all three callbacks in place and after OnShouldEquate
  // agreed to the name; with one missing, their visibility is left as it is.
  if (OnEquate && OnEquateSelected && OnShouldEquate) {
    TIdentifier* id = SelectedIdentifier();
    const bool show = id && OnShouldEquate(id->Name);
    N5->setVisible(show);
    miSetSelected->setVisible(show);
  }
  miReadFromSubs->setVisible(!ExtSubsystemPath.empty());
}

void TIdentifierForm::ShowPopup(const QPoint& GlobalPos) {
  GuardedEvent([&] {
    UpdateMenuItems();
    (fMode == imIntegrator ? puTools : pupIdentifiers)->popup(GlobalPos);
  });
}

// ---------------------------------------------------------- identifier commands

void TIdentifierForm::NewIdentifier() {
  TIdentifierList* list = fIdentifierList;
  if (!list || fMode == imIntegrator) return;
  MarkModelModified();
  // The identifier joins the list before the dialog opens, because the checks there evaluate it at
  // its place in the list. The list owns it from the next line on, so on a cancel Remove also ends
  // its life and id must not be used again.
  auto* id = new TIdentifier(list);
  list->Identifiers.Add(std::unique_ptr<TIdentifier>(id));
  const TIdentifierModify result = id->Modify(maName, immAdd);
  if (result == imNoModify) {
    list->Identifiers.Remove(id);
    return;
  }
  if (TIdentifierPage* page = CurrentPage()) page->Identifiers.push_back(id);
  FillOutPage(TabIndex());
  ShowIdentifier(id->Name);
  fChanged = true;
  // A plain imModified waits for auto refresh; another result calls onChange even with the button
  // up.
  FireChange(result == imModified);
}

void TIdentifierForm::InsertIdentifier() {
  TIdentifierList* list = fIdentifierList;
  if (!list || fMode == imIntegrator) return;
  const int32_t row = std::max<int32_t>(1, Row());
  // On tab 0 the row gives the place directly: row 3 inserts at index 2, in front of the
  // identifier in that row. On a page the rows follow the page's own order, so the list position
  // of the shown identifier is used, say 7 for one in row 2.
  int32_t pos = std::min<int32_t>(row - 1, list->Count());
  if (CurrentPage())
    if (TIdentifier* shown = IdentifierAtRow(row)) pos = list->IndexOf(shown);
  auto* id = new TIdentifier(list);
  list->Identifiers.Insert(pos, std::unique_ptr<TIdentifier>(id));
  const TIdentifierModify result = id->Modify(maName, immInsert);
  if (result == imNoModify) {
    list->Identifiers.Remove(id);
    return;
  }
  if (TIdentifierPage* page = CurrentPage()) {
    const size_t at = std::min<size_t>(static_cast<size_t>(row - 1), page->Identifiers.size());
    page->Identifiers.insert(page->Identifiers.begin() + static_cast<std::ptrdiff_t>(at), id);
  }
  FillOutPage(TabIndex());
  ShowIdentifier(id->Name);
  fChanged = true;
  FireChange(true);
}

void TIdentifierForm::EditIdentifier(bool ByDoubleClick) {
  TIdentifierList* list = fIdentifierList;
  if (!list || fMode == imIntegrator) return;
  if (list->Count() == 0) {
    NewIdentifier();
    return;
  }
  TIdentifier* id = SelectedIdentifier();
  if (!id) return;
  const int32_t col = Col();
  // The current column decides which box gets the focus: 0 the name, 3 the comment, and both 1 and
  // 2 the expression.
  const TIdenModifyActive active = col == 0 ? maName : col == 3 ? maComment : maExpression;
  const TIdentifierModify result = id->Modify(active, immEdit);
  if (result != imNoModify) {
    // The dialog may have put new identifiers in front of this one, so the rows are rebuilt and
    // the identifier is looked up again by name.
    FillOutPage(TabIndex());
    ShowIdentifier(id->Name);
    fChanged = true;
    MarkModelModified();
    FireChange(true);
  }
  if (active == maName && OnRenameIdentifier) OnRenameIdentifier(id);
  if (ByDoubleClick) {
    if (result != imNoModify && OnEquateSelected) OnEquateSelected(id->Name, id->GetValue(), id);
    FlushLeftButtonDownMessages();
  }
}

// The refusals and questions come before the first change: a protected identifier, other
// identifiers that use it, the user's consent, and the uses in the model's elements. Those uses
// are replaced by the value while the identifier still exists, and the identifier itself goes
// last.
void TIdentifierForm::DeleteIdentifier() {
  TIdentifierList* list = fIdentifierList;
  if (!list || fMode == imIntegrator) return;
  TIdentifier* id = SelectedIdentifier();
  if (!id) return;
  const std::string name = id->Name;
  if (!id->CanDelete) {
    AppMessageDlg(IdentMsg1(341, name), mtInformation, mbOK);
    return;
  }
  std::vector<std::pair<std::string, TIdentifier*>> users;
  if (list->DependenceTest(id, users)) {
    std::string names;
    for (const auto& u : users) names += "\n" + u.first;
    AppMessageDlg(FormatResText(339, {name, names}), mtInformation, mbOK);
    return;
  }
  if (AppMessageDlg(IdentMsg1(340, name), mtConfirmation, mbYes | mbNo) != mrYes) return;

  TQWCustomObject* model = list->Owner;
  // the uses in the model's elements: a renaming to itself counts them
  std::string protocol;
  const int32_t uses = model ? model->ReplaceIdentifiers(name, name, nullptr, protocol) : 0;
  if (uses > 0 &&
      AppMessageDlg(FormatResText(344, {name, IntToStr(uses), protocol}), mtConfirmation, mbYes | mbNo) != mrYes)
    return;
  // the window's user sees the identifier and its uses before they change
  if (OnDeleteIdentifier) OnDeleteIdentifier(id);
  if (uses > 0) {
    // every use becomes the value; a negative one in brackets
    const std::string text = IdentValueText(id->GetValue());
    // Kept apart from protocol, which still holds the uses found above for the report below.
    std::string done;
    model->ReplaceIdentifiers(name, text, nullptr, done);
    if (list->fOnDeleteIdentifier) list->fOnDeleteIdentifier(name, text);
    AppMessageDlg(FormatResText(345, {name, text, IntToStr(uses), protocol}), mtInformation, mbOK);
  }
  // id is gone after this call, so the steps that need its value stand above.
  IdentRemove(id);
  fChanged = true;
  MarkModelModified();
  FireChange(true);
}

void TIdentifierForm::CopyValue() {
  TIdentifier* id = SelectedIdentifier();
  if (!id) return;
  QApplication::clipboard()->setText(IdentQ(FloatToStrGeneral(id->GetValue(), 6)));
}

std::string TIdentifierForm::TableText() const {
  std::string text;
  for (int32_t r = 0; r < RowCount(); ++r) {
    std::string line = Cells(0, r) + " ; ";
    double v = 0;
    // A value ends in the third field either way: x = 5 gives "x ;  ; 5 ; " and y = 2*x gives "y ;
    // 2*x ; 10 ; ", each followed by the comment.
    if (!TryStrToFloat(Trim(Cells(1, r)), v)) line += Cells(1, r) + " ; " + Cells(2, r) + " ; ";
    else line += " ; " + Cells(1, r) + " ; ";
    line += Cells(3, r);
    if (r > 0) text += "\n";
    text += line;
  }
  return text;
}

void TIdentifierForm::CopyTable() { QApplication::clipboard()->setText(IdentQ(TableText())); }

// ---------------------------------------------------------- pages

void TIdentifierForm::NewPage() {
  if (!fIdentifierList || fMode == imIntegrator) return;
  TStringEdit edit;
  edit.SetFormCaption(GetResText(337));
  edit.Value = GetResText(368);
  if (!edit.Modify()) return;
  MarkModelModified();
  fIdentifierList->Pages.push_back(TIdentifierPage{edit.Value, {}});
  fChanged = true;
  {
    TFlagScope scope(fInternalMove);
    tcIdentifiers->addTab(IdentQ(edit.Value));
  }
  SetTabIndex(tcIdentifiers->count() - 1);
}

void TIdentifierForm::RenamePage() {
  TIdentifierPage* page = CurrentPage();
  if (!page || fMode == imIntegrator) return;
  TStringEdit edit;
  edit.SetFormCaption(GetResText(338));
  edit.Value = page->Name;
  edit.Modify();  // a cancel leaves the name as it was
  if (edit.Value != page->Name) fChanged = true;
  page->Name = edit.Value;
  tcIdentifiers->setTabText(TabIndex(), IdentQ(page->Name));
  MarkModelModified();
}

void TIdentifierForm::ConfigurePage() {
  TIdentifierPage* page = CurrentPage();
  TIdentifierList* list = fIdentifierList;
  if (!page || !list || list->Count() == 0 || fMode == imIntegrator) return;
  std::vector<std::pair<std::string, int32_t>> others, chosen;
  for (int32_t i = 0; i < list->Count(); ++i) {
    TIdentifier* id = list->GetItem(i);
    const bool on = std::find(page->Identifiers.begin(), page->Identifiers.end(), id) != page->Identifiers.end();
    (on ? chosen : others).emplace_back(id->Name, i);
  }
  TDualListDialog dlg(this);
  dlg.setWindowTitle(IdentQ(GetResText(856)));
  dlg.SrcLabel->setText(tcIdentifiers->tabText(0));
  dlg.DstLabel->setText(IdentQ(page->Name));
  dlg.OkBtn->setText(IdentQ(GetResText(852)));
  dlg.CancelBtn->setText(IdentQ(GetResText(853)));
  dlg.SetItems(others, chosen);
  if (dlg.exec() != QDialog::Accepted) return;
  std::vector<int32_t> picked = dlg.ChosenData();
  // The dialog returns the choice in text order; sorting the indices puts the page into list
  // order, so 4, 1 becomes 1, 4.
  std::sort(picked.begin(), picked.end());
  // the page may have gone while the dialog was open
  page = CurrentPage();
  if (!page) return;
  page->Identifiers.clear();
  for (int32_t i : picked)
    if (TIdentifier* id = list->GetItem(i)) page->Identifiers.push_back(id);
  fChanged = true;
  FillOutPage(TabIndex());
  MarkModelModified();
}

void TIdentifierForm::DeletePage() {
  TIdentifierPage* page = CurrentPage();
  if (!page || fMode == imIntegrator) return;
  if (AppMessageDlg(IdentMsg1(346, page->Name), mtConfirmation, mbYes | mbCancel) != mrYes) return;
  const int32_t tab = TabIndex();
  // Only the page goes; its identifiers stay in the list. From here on page no longer points to
  // the deleted entry and must not be used.
  fIdentifierList->Pages.erase(fIdentifierList->Pages.begin() + (tab - 1));
  {
    // With tabs 0 to 2, deleting tab 2 leaves two tabs and min(2, 1) shows tab 1; deleting tab 1
    // shows tab 1 again, now the former tab 2. The signal is held back during the removal, and
    // SetTabIndex fills the grid in both cases.
    TFlagScope scope(fInternalMove);
    tcIdentifiers->removeTab(tab);
  }
  // the tab before when the last one went, else the one now at its place
  SetTabIndex(std::min<int32_t>(tab, tcIdentifiers->count() - 1));
  fChanged = true;
  MarkModelModified();
}

void TIdentifierForm::RemoveFromPage() {
  TIdentifierPage* page = CurrentPage();
  TIdentifier* id = SelectedIdentifier();
  if (!page || !id || fMode == imIntegrator) return;
  // Takes the identifier off this page only; it stays in the list and on other pages.
  std::erase(page->Identifiers, id);
  fChanged = true;
  FillOutPage(TabIndex());
  MarkModelModified();
}

void TIdentifierForm::RefreshModel() {
  // An explicit request of the user, so it goes past the auto refresh button.
  if (onChange) onChange(fIdentifierList);
}

// ---------------------------------------------------------- simulation commands

void TIdentifierForm::AssignToAll() {
  TIdentifier* id = SelectedIdentifier();
  if (id && OnEquate) OnEquate(id->Name, id->GetValue(), nullptr);
}

void TIdentifierForm::AssignSelected() {
  TIdentifier* id = SelectedIdentifier();
  if (id && OnEquateSelected) OnEquateSelected(id->Name, id->GetValue(), id);
}

void TIdentifierForm::UpdateCellEditing() {
  if (fMode != imIntegrator) {
    StringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return;
  }
  TIdentifier* id = IdentifierAtRow(ActiveRow);
  // At most one cell can be edited: the active one, in the comment column or, for a plain number,
  // in column 1. The loop visits the other cells as well, so that the cell that was active before
  // loses the flag.
  const bool editable = !fReadOnly && id && ((ActiveCol == 1 && id->Numerical()) || ActiveCol == 3);
  for (int r = 0; r < StringGrid->rowCount(); ++r)
    for (int c = 0; c < kColumns; ++c)
      if (QTableWidgetItem* it = StringGrid->item(r, c)) {
        const bool on = editable && r == ActiveRow - 1 && c == ActiveCol;
        it->setFlags(on ? (Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable)
                        : (Qt::ItemIsSelectable | Qt::ItemIsEnabled));
      }
  StringGrid->setEditTriggers(editable ? (QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                          QAbstractItemView::AnyKeyPressed)
                                       : QAbstractItemView::NoEditTriggers);
}

// Brings the edited text of the active cell into the identifier and answers whether the cell may
// be left. False comes only for a value that is not a number; then the selection and the focus are
// back on that cell, and the caller must not move on. OnEnter tells a confirmed value from one
// left behind.
bool TIdentifierForm::CommitActiveCell(bool OnEnter) {
  // the refusal's message box takes the focus: that is no second commit
  if (fMode != imIntegrator || fCommitting) return true;
  TFlagScope committing(fCommitting);
  {
    // The editor's text reaches its cell only when the editor closes, so that must come before
    // Cells() reads it.
    TFlagScope scope(fInternalMove);
    CloseEditor(StringGrid);
  }
  TIdentifier* id = IdentifierAtRow(ActiveRow);
  if (!id) return true;
  if (ActiveCol == 1 && id->Numerical()) {
    const std::string text = Trim(Cells(1, ActiveRow));
    double v = 0;
    if (!TryStrToFloat(text, v)) {
      AppMessageDlg(IdentMsg1(411, text), mtError, mbOK);
      TFlagScope scope(fInternalMove);
      SelectCell(ActiveCol, ActiveRow);
      StringGrid->setFocus();
      return false;
    }
    // the value as shown is not stored again: an untouched cell keeps every digit
    if (v != id->ValueInTable) {
      id->SetValue(v);
      id->ValueInTable = v;
      const int32_t row = ActiveRow, col = ActiveCol;
      FillOutPage(TabIndex());
      ActiveRow = row;
      ActiveCol = col;
      fChanged = true;
      const bool handled = OnEquateSelected ? OnEquateSelected(id->Name, v, id) : false;
      // After Enter, a value that OnEquateSelected took care of needs no onChange; leaving the
      // cell calls it in either case, subject to auto refresh.
      if (!OnEnter || !handled) FireChange(true);
    }
  } else if (ActiveCol == 3) {
    const std::string text = Cells(3, ActiveRow);
    if (text != id->comment) {
      id->comment = text;
      fChanged = true;
    }
  }
  return true;
}

// Row and Col count from 0 as the table does, ActiveRow from 1. The move has already happened, but
// ActiveRow and ActiveCol still name the old cell, so the commit works on that one. After a
// refusal the selection is already back there.
void TIdentifierForm::CellChanged(int32_t Row, int32_t Col, int32_t PrevRow, int32_t PrevCol) {
  if (fInternalMove || fMode != imIntegrator) return;
  if (Row < 0 || Col < 0) return;
  if (Row + 1 == ActiveRow && Col == ActiveCol) return;
  if (!CommitActiveCell(false)) return;
  {
    TFlagScope scope(fInternalMove);
    StringGrid->setCurrentCell(Row, Col);
  }
  ActiveRow = Row + 1;
  ActiveCol = Col;
  UpdateCellEditing();
}

// ---------------------------------------------------------- reordering

bool TIdentifierForm::CanDropRow(int32_t FromRow, int32_t ToRow) {
  TIdentifierList* list = fIdentifierList;
  if (!list || fMode == imIntegrator || FromRow == ToRow) return false;
  TIdentifier* moved = IdentifierAtRow(FromRow);
  TIdentifier* target = IdentifierAtRow(ToRow);
  if (!moved || !target || moved == target) return false;
  // The test runs over positions in the list, not over rows: on a page there can be identifiers
  // between the two that are not visible but still count. In a list a, b = 2*a, c, moving a to the
  // place of c passes b, which uses a, so the move is refused.
  const int32_t from = list->IndexOf(moved), to = list->IndexOf(target);
  if (from < 0 || to < 0) return false;
  if (to > from) {
    // nothing it passes may use it
    for (int32_t k = from + 1; k <= to; ++k)
      if (list->GetItem(k)->DirectDependFrom(moved)) return false;
  } else {
    // it may use nothing it passes
    for (int32_t k = to; k < from; ++k)
      if (moved->DirectDependFrom(list->GetItem(k))) return false;
  }
  // the move is tried and every identifier evaluated
  const int32_t pending = list->NewIdentifiers.Count();
  // Done on the real list and undone right after the evaluation, by the same call with the
  // positions swapped. It covers errors that the test of direct dependence does not see.
  list->Identifiers.Move(from, to);
  bool ok = true;
  for (int32_t k = 0; k < list->Count(); ++k) {
    TIdentifier* id = list->GetItem(k);
    id->GetValue();
    if (id->fErrorCode > 0) ok = false;
  }
  list->Identifiers.Move(to, from);
  // names that the trial made up go again
  while (list->NewIdentifiers.Count() > pending) {
    // Taken from the end, so that entries pending before the trial survive. Removing from
    // Identifiers has to shorten NewIdentifiers too, or the loop would not end.
    TIdentifier* p = list->NewIdentifiers[list->NewIdentifiers.Count() - 1];
    if (list->IndexOf(p) >= 0) list->Identifiers.Remove(p);
    else list->NewIdentifiers.Delete(list->NewIdentifiers.Count() - 1);
  }
  list->RefreshNumeric();
  return ok;
}

bool TIdentifierForm::DropRow(int32_t FromRow, int32_t ToRow) {
  if (!CanDropRow(FromRow, ToRow)) return false;
  TIdentifierList* list = fIdentifierList;
  TIdentifier* moved = IdentifierAtRow(FromRow);
  TIdentifier* target = IdentifierAtRow(ToRow);
  list->Identifiers.Move(list->IndexOf(moved), list->IndexOf(target));
  // on a page tab the page's own order follows the rows
  if (TIdentifierPage* page = CurrentPage()) {
    auto& v = page->Identifiers;
    auto a = std::find(v.begin(), v.end(), moved);
    auto b = std::find(v.begin(), v.end(), target);
    if (a != v.end() && b != v.end()) {
      // Moves one entry and keeps the order of the rest: with A, B, C, dropping A on C gives B, C,
      // A, and dropping C on A gives C, A, B.
      if (a < b) std::rotate(a, a + 1, b + 1);
      else std::rotate(b, a, a + 1);
    }
  }
  FillOutPage(TabIndex());
  ShowIdentifier(moved->Name);
  fChanged = true;
  MarkModelModified();
  FireChange(true);
  return true;
}

// ---------------------------------------------------------- search and hint

void TIdentifierForm::SearchChar(const std::string& Ch) {
  if (!fIdentifierList) return;
  // Characters collect until the timer runs out: a quick "a" and "b" search for "ab".
  fSearchString += Ch;
  TimerSearch->start();
  // The page number is the tab less one, so the whole list passes -1. A negative answer leaves the
  // selection and the collected text as they are.
  const int32_t pos = fIdentifierList->FindNearestPosByName(fSearchString, TabIndex() - 1, std::max<int32_t>(0, Row() - 1));
  if (pos >= 0) SelectCell(std::max<int32_t>(0, Col()), pos + 1);
}

void TIdentifierForm::EndSearch() {
  fSearchString.clear();
  TimerSearch->stop();
}

std::string TIdentifierForm::HintForRow(int32_t ARow) {
  TIdentifier* id = IdentifierAtRow(ARow);
  if (!id) return {};
  // Gives x = 5 for a number and y = 2*x = 10 for an expression, with the comment in quotes
  // behind. Off the cells GridMouse passes row -1 and gets the empty text from above, which clears
  // the old hint.
  std::string hint = id->Name + " = " + id->GetExpression();
  if (!id->Numerical()) hint += " = " + FloatToStrGeneral(id->GetValue(), 15);
  if (!id->comment.empty()) hint += " '" + id->comment + "'";
  return hint;
}

// ---------------------------------------------------------- keys and mouse

bool TIdentifierForm::GridKey(QKeyEvent* k) {
  // True means that the key is used up; false lets the grid have it, which in imIntegrator is what
  // opens the cell editor.
  const int key = k->key();
  // Other modifiers, such as the one for the number pad, are left out, so that the comparisons
  // with a single modifier also hold for keys there.
  const Qt::KeyboardModifiers mods = k->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  if (fMode == imIntegrator) {
    if (enter) {
      CommitActiveCell(true);
      return true;
    }
    if (key == Qt::Key_Insert || key == Qt::Key_Delete) return true;
    const QString text = k->text();
    if (text.size() == 1 && text[0].isPrint() && !(mods & Qt::ControlModifier)) {
      if (Col() == 3) return false;
      // True eats the letter. E and e pass, since a number may be written with an exponent.
      if (Col() == 1) return text[0].isLetter() && text[0] != 'e' && text[0] != 'E';  // digits start the editor
      SearchChar(IdentS(text));
      return true;
    }
    return false;
  }
  if (enter) {
    EditIdentifier();
    return true;
  }
  if (key == Qt::Key_Insert) {
    if (mods == Qt::ControlModifier) CopyTable();
    else if (mods & (Qt::ShiftModifier | Qt::AltModifier)) InsertIdentifier();
    else NewIdentifier();
    return true;
  }
  if (key == Qt::Key_Delete) {
    DeleteIdentifier();
    return true;
  }
  if (key == Qt::Key_C && mods == Qt::ControlModifier) {
    CopyValue();
    return true;
  }
  const QString text = k->text();
  if (text.size() == 1 && text[0].isPrint() && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
    if (Col() != 3) SearchChar(IdentS(text));
    return true;
  }
  return false;
}

void TIdentifierForm::GridMouse(QEvent* e) {
  auto* m = static_cast<QMouseEvent*>(e);
  const QPoint pos = m->position().toPoint();
  const QModelIndex index = StringGrid->indexAt(pos);
  const int32_t row = index.isValid() ? index.row() + 1 : -1;
  const int32_t col = index.isValid() ? index.column() : -1;
  switch (e->type()) {
    case QEvent::MouseMove:
      if (row != OldRow || col != OldCol) {
        // another cell: the hint of its identifier
        QToolTip::hideText();
        StringGrid->setToolTip(IdentQ(HintForRow(row)));
        OldRow = row;
        OldCol = col;
      }
      // A press becomes a drag only after the usual start distance, so a click with a slight shake
      // does not reorder the list.
      if (CanDrag && (m->buttons() & Qt::LeftButton) &&
          (pos - fPressPos).manhattanLength() >= QApplication::startDragDistance())
        fDragging = true;
      break;
    case QEvent::MouseButtonPress:
      CanDrag = false;
      fDragging = false;
      // Only the left button on a row with an identifier can begin a drag, and not in
      // imIntegrator, where CanDropRow refuses anyway.
      if (m->button() == Qt::LeftButton && fMode != imIntegrator && IdentifierAtRow(row)) {
        BeginRow = row;
        CanDrag = true;
        fPressPos = pos;
      }
      break;
    case QEvent::MouseButtonRelease:
      // BeginRow counts only while fDragging is set. A release off the cells gives row -1 and
      // moves nothing.
      if (fDragging && m->button() == Qt::LeftButton && row >= 1 && row != BeginRow) DropRow(BeginRow, row);
      CanDrag = false;
      fDragging = false;
      break;
    default:
      break;
  }
}

bool TIdentifierForm::EditorKey(QLineEdit* Editor, QKeyEvent* k) {
  if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
    // The commit closes the editor, so Editor must not be touched after it; eating the key keeps
    // the delegate from closing it a second time.
    CommitActiveCell(true);
    return true;
  }
  // the value column takes E and e among the letters
  const QString text = k->text();
  return Editor->property("qwColumn").toInt() == 1 && text.size() == 1 && text[0].isLetter() && text[0] != 'e' &&
         text[0] != 'E';
}

bool TIdentifierForm::eventFilter(QObject* o, QEvent* e) {
  bool eaten = false;
  if (o == StringGrid && e->type() == QEvent::KeyPress) {
    GuardedEvent([&] { eaten = GridKey(static_cast<QKeyEvent*>(e)); });
    return eaten;
  }
  if (o == StringGrid->viewport()) {
    switch (e->type()) {
      case QEvent::MouseMove:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
        GuardedEvent([&] { GridMouse(e); });
        break;
      case QEvent::MouseButtonDblClick:
        // False lets the grid open its own cell editor on the double click; in the other modes the
        // dialog opens and the event ends here.
        if (fMode == imIntegrator) {
          FlushLeftButtonDownMessages();
          return false;
        }
        GuardedEvent([&] { EditIdentifier(true); });
        return true;
      default:
        break;
    }
    return false;
  }
  return QWidget::eventFilter(o, e);
}

// ---------------------------------------------------------- files

bool TIdentifierForm::OpenIdentifierFile() {
  TIdentifierList* list = fIdentifierList;
  if (!list) return false;
  namespace fs = std::filesystem;
  std::string folder = fFileName.empty() ? std::string() : fs::path(fFileName).parent_path().string();
  std::string name = fFileName.empty() ? std::string() : fs::path(fFileName).filename().string();
  if (!ChooseOpenFile(folder, name, "*.clc", std::string(), 0, true)) return false;
  const std::string path = JoinFolderFile(folder, name);
  // a file that does not read whole changes nothing
  {
    // Reading may stop halfway and leave a list half filled, so a throwaway list takes the first
    // try. Only a file that passed is read again into the real one.
    TIdentifierList trial(list->Owner);
    if (!trial.Read(path)) return false;
  }
  list->Read(path);
  fFileName = path;
  Init();
  fChanged = false;
  return true;
}

bool TIdentifierForm::SaveIdentifierFile() {
  TIdentifierList* list = fIdentifierList;
  if (!list) return false;
  namespace fs = std::filesystem;
  std::string folder = fFileName.empty() ? std::string() : fs::path(fFileName).parent_path().string();
  std::string name = fFileName.empty() ? std::string() : fs::path(fFileName).filename().string();
  if (!ChooseSaveFile(folder, name, "*.clc")) return false;
  const std::string path = JoinFolderFile(folder, name);
  if (!list->SaveToFile(path)) return false;  // the failure was shown; the list stays changed
  fFileName = path;
  fChanged = false;
  MarkModelModified();
  return true;
}

// ---------------------------------------------------------- life cycle

bool TIdentifierForm::CanClose() {
  // The panel can sit in another host. The window closes only while its panel is in the window
  // itself or in a QFrame.
  QWidget* host = ParentPanel->parentWidget();
  if (host != this && !qobject_cast<QFrame*>(host)) return false;
  // Answering no closes and gives the changes up; yes closes only if the save worked, and a
  // cancelled file choice counts as not saved.
  if (fMode == imInstrument && fChanged &&
      AppMessageDlg(GetResText(343), mtConfirmation, mbYes | mbNo) == mrYes && !SaveIdentifierFile())
    return false;  // not saved: the list is not lost
  return true;
}

void TIdentifierForm::showEvent(QShowEvent* e) {
  if (fMode != imInstrument) setWindowTitle(IdentQ(GetResText(1374)));
  QWidget::showEvent(e);
  if (onShowEx) onShowEx(this);
}

void TIdentifierForm::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  if (onHideEx) onHideEx(this);
}

void TIdentifierForm::closeEvent(QCloseEvent* e) {
  bool ok = false;
  GuardedEvent([&] { ok = CanClose(); });
  if (!ok) {
    e->ignore();
    return;
  }
  e->accept();
  // The window deletes itself once the close is accepted, so this is the moment for the receiver
  // to drop its pointer while the object is still there.
  if (OnDestroyWindow) OnDestroyWindow(this);
}

// ---------------------------------------------------------- the edit dialog of Modify

void InstallIdentifierEditDialog() {
  model::Services().IdentifierEditDialog = [](TIdentifier& Ident, TIdenModifyActive ActiveMode, TIdentifierModifyMode ModifyMode,
                            TIdentifierEditAnswer& Answer) -> bool {
    // With no one to answer, in batch mode or without a GUI application, the dialog counts as
    // cancelled.
    if (BatchMode || !qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    QWidget* owner = Ident.Owner ? Ident.Owner->OwnerForm : nullptr;
    TIdenEditForm form(owner);
    if (ModifyMode == immAdd) form.setWindowTitle(IdentQ(GetResText(288)));
    else if (ModifyMode == immInsert) form.setWindowTitle(IdentQ(GetResText(257)));
    form.SetIdentifier(&Ident);
    QWidget* focus = ActiveMode == maName ? static_cast<QWidget*>(form.EditName)
                     : ActiveMode == maComment ? static_cast<QWidget*>(form.EditComment)
                                               : static_cast<QWidget*>(form.EditExpr);
    // An internally computed identifier has its expression box disabled.
    if (!focus->isEnabled()) focus = form.EditName;
    // Showing the dialog can move the focus, so it is set again once exec() runs its loop. With
    // the widget as context the call is dropped if the widget is gone.
    QTimer::singleShot(0, focus, [focus] { focus->setFocus(); });
    focus->setFocus();
    if (form.exec() != QDialog::Accepted) return false;
    // The dialog has put the identifier back to its old state, so the texts go to the caller in
    // Answer; the name is trimmed just as the check did it.
    Answer.Name = Trim(IdentS(form.EditName->text()));
    Answer.Expression = IdentS(form.EditExpr->text());
    Answer.Comment = IdentS(form.EditComment->text());
    Answer.NewWereAdded = form.NewWereAdded();
    return true;
  };
}

}  // namespace qw

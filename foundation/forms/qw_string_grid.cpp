/*
 * Wraps a table widget as a text grid with fixed header cells and columns listed as numeric or
 * string. Text typed in a cell passes from the delegate to UserChangedCell, which records the
 * change in the edit state, and then into the model. When the user leaves a numeric column, leaves
 * the grid or presses Enter, VerifyCell checks the numeric cells and hands their values to the
 * callbacks, or brings the user back to the bad cell. fInternalMove and fVerifying keep the grid's
 * own moves and messages from starting these checks again. Grid methods take column before row,
 * the table widget row before column.
 */
#include "foundation/forms/qw_string_grid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>

#include <algorithm>
#include <tuple>
#include <vector>

#include "foundation/forms/event_guard.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"

namespace qw {

namespace {

// the program's number reading: "." as separator, sign and exponent, blanks around
bool CellNumber(const std::string& text, double& value) { return TryStrToFloat(Trim(text), value); }

// The cell editor: a plain line edit whose Enter key goes to the grid, and
// whose text counts as the user's change when it is stored.
class TGridDelegate : public QStyledItemDelegate {
 public:
  // The grid is also the QObject parent, so it deletes the delegate.
  explicit TGridDelegate(TQWStringGrid* grid) : QStyledItemDelegate(grid), fGrid(grid) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    // The grid keeps the open editor and its cell, which currentChanged and RefuseCell rely on.
    fGrid->EditorOpened(editor, index.column(), index.row());
    return editor;
  }
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
    // The grid must drop its pointer before the base class disposes of the editor.
    fGrid->EditorClosed(editor);
    QStyledItemDelegate::destroyEditor(editor, index);
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (auto* e = qobject_cast<QLineEdit*>(editor)) e->setText(index.data(Qt::EditRole).toString());
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    auto* e = qobject_cast<QLineEdit*>(editor);
    if (!e) return;
    // This has to come before setData: the grid compares the new text with the stored one, and
    // afterwards the two would be equal and no change would be noted.
    fGrid->UserChangedCell(index.column(), index.row(), e->text());
    model->setData(index, e->text(), Qt::EditRole);
  }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      auto* ke = static_cast<QKeyEvent*>(event);
      if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
        // the typed text is stored first, then the grid sees the key
        if (auto* editor = qobject_cast<QWidget*>(object)) emit commitData(editor);
        int key = ke->key();
        fGrid->GridKeyDown(key, ke->modifiers());
        // Stops the base delegate from handling Enter itself, which would commit and close the
        // editor.
        return true;
      }
    }
    return QStyledItemDelegate::eventFilter(object, event);
  }

 private:
  TQWStringGrid* fGrid;
};

// Sets a flag for the length of a block. Putting back the old value instead of false lets scopes
// nest, and early returns restore it too.
struct TFlagScope {
  bool& flag;
  bool old;
  explicit TFlagScope(bool& f) : flag(f), old(f) { flag = true; }
  ~TFlagScope() { flag = old; }
};

}  // namespace

// Reads "1, 3,,300" as columns 1 and 3: the empty item is skipped, and 300 is dropped without
// counting as an error. An item that isn't a number makes the result false, but the others are
// still taken, and the earlier content of Set is gone either way.
bool ParseColumnList(const std::string& Value, TByteSet& Set) {
  Set.reset();
  bool ok = true;
  auto take = [&](const std::string& item) {
    int v = 0;
    if (!TryStrToInt(item, v)) ok = false;
    else if (v >= 0 && v <= 255) Set.set(static_cast<size_t>(v));
  };
  std::string s = Trim(Value);
  for (size_t p; (p = s.find(',')) != std::string::npos;) {
    if (p >= 1) take(s.substr(0, p));  // the item as it stands: a blank before the comma spoils it
    s = Trim(s.substr(p + 1));
  }
  if (!s.empty()) take(s);
  return ok;
}

TQWStringGrid::TQWStringGrid(QWidget* parent)
    : QTableWidget(parent), fOwnCell(std::make_unique<AModifiedCell>()), fModifiedCell(fOwnCell.get()) {
  setItemDelegate(new TGridDelegate(this));
  horizontalHeader()->hide();
  verticalHeader()->hide();
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  // No cell opens for editing until UpdateEditing allows it for the current one.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  SetColCount(5);
  SetRowCount(5);
  // leaving the grid: the focus goes from the grid or its cell editor to another control
  fFocusConnection = GuardedConnect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    // Both widgets must exist, so a focus change to or from no widget at all isn't an exit. Nor is
    // a step between the grid and its cell editor, since Contains holds for both.
    if (old && now && Contains(old) && !Contains(now)) GridExit();
  });
}

// The application object outlives the grid, so the link is cut before the base classes are torn
// down and focus changes then can't reach GridExit.
TQWStringGrid::~TQWStringGrid() { disconnect(fFocusConnection); }

bool TQWStringGrid::Contains(const QWidget* w) const { return w == this || isAncestorOf(w); }

// ---- cells ----

void TQWStringGrid::SetColCount(int32_t Value) {
  // The refresh after each change of counts gives new cells in the fixed area their header look.
  setColumnCount(std::max<int32_t>(0, Value));
  RefreshFixedCells();
}

void TQWStringGrid::SetRowCount(int32_t Value) {
  setRowCount(std::max<int32_t>(0, Value));
  RefreshFixedCells();
}

void TQWStringGrid::SetFixedCols(int32_t Value) {
  fFixedCols = std::max<int32_t>(0, Value);
  RefreshFixedCells();
}

void TQWStringGrid::SetFixedRows(int32_t Value) {
  fFixedRows = std::max<int32_t>(0, Value);
  RefreshFixedCells();
}

std::string TQWStringGrid::GetCells(int32_t ACol, int32_t ARow) const {
  const QTableWidgetItem* it = item(ARow, ACol);
  // Cells without an item read as empty text.
  return it ? it->text().toStdString() : std::string();
}

void TQWStringGrid::SetCells(int32_t ACol, int32_t ARow, const std::string& Text) {
  // Cells outside the grid are ignored. Text set here doesn't touch the edit state, so it isn't
  // treated as a change by the user.
  if (ACol < 0 || ARow < 0 || ACol >= columnCount() || ARow >= rowCount()) return;
  QTableWidgetItem* it = item(ARow, ACol);
  if (!it) {
    it = new QTableWidgetItem;
    setItem(ARow, ACol, it);
  }
  it->setText(QString::fromStdString(Text));
  StyleCell(ACol, ARow);
}

void TQWStringGrid::StyleCell(int32_t ACol, int32_t ARow) {
  const bool fixed = ARow < fFixedRows || ACol < fFixedCols;
  QTableWidgetItem* it = item(ARow, ACol);
  if (!it) {
    // Ordinary cells get an item only once they have text; fixed ones need one to carry flags and
    // colours.
    if (!fixed) return;
    it = new QTableWidgetItem;
    setItem(ARow, ACol, it);
  }
  if (fixed) {
    // fixed cells are headers: never current, never edited
    it->setFlags(Qt::NoItemFlags);
    it->setBackground(palette().button());
    it->setForeground(palette().buttonText());
  } else {
    it->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled);
    // Empty values remove the header colours from a cell that is no longer fixed.
    it->setData(Qt::BackgroundRole, QVariant());
    it->setData(Qt::ForegroundRole, QVariant());
  }
}

void TQWStringGrid::RefreshFixedCells() {
  for (int r = 0; r < rowCount(); ++r)
    for (int c = 0; c < columnCount(); ++c) StyleCell(c, r);
}

// ---- columns ----

void TQWStringGrid::SetNumericCols(const std::string& Value) {
  // After a syntax error the valid items of the new list stay in force; the former list isn't
  // restored.
  if (!ParseColumnList(Value, fModifiedCell->NumericCols)) AppMessageDlg("Syntax error", mtError, mbOK);
}

void TQWStringGrid::SetStringCols(const std::string& Value) {
  if (!ParseColumnList(Value, fModifiedCell->StringCols)) AppMessageDlg("Syntax error", mtError, mbOK);
}

namespace {
// Lists only columns the grid has: a set of 1, 3 and 9 in a grid of 5 columns gives "1,3". The 9
// stays in the set and shows again once the grid is wide enough.
std::string ColumnListText(const TByteSet& set, int32_t colCount) {
  std::string s;
  for (int32_t c = 0; c < std::min<int32_t>(colCount, 256); ++c) {
    if (!set.test(static_cast<size_t>(c))) continue;
    if (!s.empty()) s += ",";
    s += IntToStr(c);
  }
  return s;
}
}  // namespace

std::string TQWStringGrid::GetNumericCols() const { return ColumnListText(fModifiedCell->NumericCols, columnCount()); }
std::string TQWStringGrid::GetStringCols() const { return ColumnListText(fModifiedCell->StringCols, columnCount()); }

// The range test comes first because the set covers only 0 to 255.
bool TQWStringGrid::IsNumericCol(int32_t c) const { return c >= 0 && c < 256 && fModifiedCell->NumericCols.test(c); }
bool TQWStringGrid::IsStringCol(int32_t c) const { return c >= 0 && c < 256 && fModifiedCell->StringCols.test(c); }

void TQWStringGrid::SetWidth(int32_t ACol) {
  if (ACol < 0 || ACol >= columnCount()) return;
  const QFontMetrics fm = fontMetrics();
  int widest = 0;
  for (int r = 0; r < rowCount(); ++r) widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(GetCells(ACol, r))));
  // Fixed rows are measured as well. A widest text of 42 pixels gives a width of 52, an empty
  // column 10.
  setColumnWidth(ACol, widest + 10);
}

// ---- edit state ----

void TQWStringGrid::SetModifiedCell(TModifiedCell Value) {
  // Null returns to a record owned by the grid; any other record stays the caller's and must
  // outlive its use here. The numeric and string column sets live in the record, so they change
  // along with it.
  if (!Value) {
    if (!fOwnCell) fOwnCell = std::make_unique<AModifiedCell>();
    fModifiedCell = fOwnCell.get();
    ShouldDisposeMC = true;
    return;
  }
  fModifiedCell = Value;
  fOwnCell.reset();
  ShouldDisposeMC = false;
}

bool TQWStringGrid::CanEditCell(int32_t ACol, int32_t ARow) {
  // Without a handler, editing is allowed.
  bool can = true;
  if (OnCanEdit) OnCanEdit(this, ACol, ARow, can);
  return can;
}

void TQWStringGrid::UpdateEditing(int32_t ACol, int32_t ARow) {
  // OnCanEdit is asked last, and only for cells below the fixed rows in a listed column.
  fEditing = ARow >= fFixedRows && (IsNumericCol(ACol) || IsStringCol(ACol)) && CanEditCell(ACol, ARow);
  setEditTriggers(fEditing ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
}

void TQWStringGrid::UserChangedCell(int32_t ACol, int32_t ARow, const QString& NewText) {
  // Storing unchanged text, as when an editor is opened and left, isn't a change.
  if (GetCells(ACol, ARow) == NewText.toStdString()) return;
  if (ARow >= fFixedRows && (IsNumericCol(ACol) || IsStringCol(ACol)) && CanEditCell(ACol, ARow)) {
    // The record holds one cell, so a later change overwrites it; VerifyCell makes up for that by
    // scanning the whole grid.
    fModifiedCell->cRow = ARow;
    fModifiedCell->cCol = ACol;
    fModifiedCell->cModified = true;
  }
}

void TQWStringGrid::EditorOpened(QWidget* Editor, int32_t ACol, int32_t ARow) {
  fEditor = Editor;
  fEditorCol = ACol;
  fEditorRow = ARow;
}

void TQWStringGrid::EditorClosed(QWidget* Editor) {
  // Ignores the end of an editor that is no longer the current one.
  if (fEditor == Editor) {
    fEditor = nullptr;
    fEditorCol = fEditorRow = -1;
  }
}

void TQWStringGrid::MoveTo(int32_t ACol, int32_t ARow) {
  // With the flag set, currentChanged skips verification, which would otherwise run again for the
  // grid's own move.
  TFlagScope scope(fInternalMove);
  setCurrentCell(ARow, ACol);
}

bool TQWStringGrid::VerifyModifiedCell() { return VerifyCell(Col(), Row()); }

void TQWStringGrid::RefuseCell(int32_t ACol, int32_t ARow, const std::string& Text) {
  AppMessageDlg("Invalid numeric " + Text, mtError, mbOK);
  // back to the cell, with the focus and its editor open
  UpdateEditing(ACol, ARow);
  // This move bypasses SelectCell, which is why the editing state was brought up to date just
  // before.
  MoveTo(ACol, ARow);
  // An editor still open on the cell only needs the focus.
  if (fEditor && fEditorCol == ACol && fEditorRow == ARow) {
    fEditor->setFocus();
    return;
  }
  setFocus();
  edit(model()->index(ARow, ACol));
}

// Returns true when there is nothing to verify or when the values were handed on, false after a
// refusal. CurCol and CurRow name the cell the user is in or leaving; they only decide whether a
// refused change stays marked.
bool TQWStringGrid::VerifyCell(int32_t CurCol, int32_t CurRow) {
  AModifiedCell* mc = fModifiedCell;
  if (!mc->cModified) return true;
  // If editing the cell is no longer allowed, the mark is dropped and nothing is handed on.
  if (!CanEditCell(mc->cCol, mc->cRow)) {
    mc->cModified = false;
    return true;
  }
  // The error message can take the focus from the grid; the flag makes GridExit ignore that.
  TFlagScope scope(fVerifying);
  double v = 0;
  if (IsNumericCol(mc->cCol)) {
    std::string text = GetCells(mc->cCol, mc->cRow);
    if (!CellNumber(text, v)) {
      // A bad cell that is also the current one stays marked, so the next attempt to leave checks
      // it again.
      if (CurCol != mc->cCol || CurRow != mc->cRow) mc->cModified = false;
      RefuseCell(mc->cCol, mc->cRow, text);
      return false;
    }
  }
  // every numeric cell must hold a number before any value is handed on
  std::vector<std::tuple<int32_t, int32_t, double>> values;
  for (int32_t r = fFixedRows; r < rowCount(); ++r)
    for (int32_t c = fFixedCols; c < columnCount(); ++c) {
      if (!IsNumericCol(c)) continue;
      std::string text = GetCells(c, r);
      if (!CellNumber(text, v)) {
        // The record now points at the cell found bad and stays marked, so that cell comes first
        // in the next check.
        mc->cRow = r;
        mc->cCol = c;
        RefuseCell(c, r, text);
        return false;
      }
      values.emplace_back(r, c, v);
    }
  // Values go out row by row and only after the scan has passed, so a bad cell means that none are
  // passed on.
  if (OnSetNumericData)
    for (const auto& [r, c, value] : values) OnSetNumericData(r, c, value);
  if (OnApplyStringGridData) OnApplyStringGridData(this);
  // Cleared last: an exception from a callback leaves the change marked.
  mc->cModified = false;
  return true;
}

bool TQWStringGrid::SelectCell(int32_t ACol, int32_t ARow, int32_t FromCol, int32_t FromRow) {
  // fixed cells are never selected
  if (ARow < fFixedRows || ACol < fFixedCols) {
    // Back to the former cell if there was one; -1 means there was none, and then no cell is
    // current.
    if (FromCol >= 0 && FromRow >= 0) {
      MoveTo(FromCol, FromRow);
    } else {
      TFlagScope scope(fInternalMove);
      setCurrentIndex(QModelIndex());
    }
    return false;
  }
  // Only leaving a numeric column is checked here; a change in a string column stays marked for a
  // later check. On refusal RefuseCell has already moved back to the bad cell.
  if (FromCol >= 0 && IsNumericCol(FromCol) && !VerifyCell(FromCol, FromRow)) return false;
  UpdateEditing(ACol, ARow);
  return true;
}

void TQWStringGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  if (fInternalMove) {
    QTableWidget::currentChanged(current, previous);
    return;
  }
  bool accepted = true;
  GuardedEvent([&] {
    // the text typed into the cell being left counts first
    if (fEditor && previous.isValid()) {
      // A local copy, as closing the editor resets fEditor through EditorClosed.
      QWidget* editor = fEditor;
      commitData(editor);
      closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    if (current.isValid())
      accepted = SelectCell(current.column(), current.row(), previous.isValid() ? previous.column() : -1,
                            previous.isValid() ? previous.row() : -1);
  });
  // After a refusal the corrective move has already made its own call to the base class, so this
  // outdated one is left out.
  if (accepted) QTableWidget::currentChanged(current, previous);
}

void TQWStringGrid::GridExit() {
  // OnExitEx runs only once verification has passed.
  if (fVerifying) return;
  if (VerifyCell(Col(), Row()) && OnExitEx) OnExitEx(this);
}

void TQWStringGrid::GridKeyDown(int& Key, Qt::KeyboardModifiers Shift) {
  GuardedEvent([&] {
    // Enter counts as leaving the grid, so values are applied before OnKeyDownEx sees the key; it
    // sees it even after a refusal.
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) GridExit();
    if (OnKeyDownEx) OnKeyDownEx(this, Key, Shift);
  });
}

void TQWStringGrid::keyPressEvent(QKeyEvent* e) {
  int key = e->key();
  GridKeyDown(key, e->modifiers());
  // A handler that sets the key to 0 keeps it from the table's own navigation.
  if (key == 0) {
    e->accept();
    return;
  }
  QTableWidget::keyPressEvent(e);
}

}  // namespace qw

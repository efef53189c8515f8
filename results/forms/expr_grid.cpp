/*
 * Edits a list of operations through a four-column grid, with the TOprList as the one source of
 * truth. Cell edits, palette clicks, menu commands and drops change the list, and RefreshGrid then
 * redraws the cells from it; text is not read back from the cells. The grid keeps spare rows below
 * the list, so a grid row must be checked against the list's size before it is used as an index.
 * Dragging runs through the viewport's event filter: a press is remembered, a move starts the
 * drag, and the drop is tested against the mode before it reaches the list.
 */
#include "results/forms/expr_grid.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/forms/drag_object.h"
#include "foundation/messages.h"
#include "results/graphs/graph_var.h"
#include "results/graphs/standard_var_events.h"
#include "results/variable_info.h"

namespace qw {

namespace {

// Type ends up in the button's Tag property and goes from there to AddOperation, so it must use
// the same numbering as OperationGlyph.
struct TPaletteButton {
  const char* Name;
  int32_t Type;
};
// the palette's pages and their buttons, each tagged with its operation type
const TPaletteButton kPageArith[] = {{"BtnPlus", 0}, {"BtnDiv", 2}, {"btnEqual", 17}, {"BtnMinus", 1}, {"btnMult", 3}};
const TPaletteButton kPageVector[] = {{"BtnAx", 9}, {"btnAy", 10}, {"btnAz", 11}, {"btnNorm", 4}, {"btnScMult", 8}};
const TPaletteButton kPageFunctions[] = {{"btnSin", 6},   {"btnCos", 7},  {"btnAbs", 5},   {"btnPow", 26},
                                         {"btnSign", 20}, {"btnLn", 23},  {"BtnHeavi", 24}, {"btnSqrt", 12},
                                         {"btnArctan", 25}, {"btnExp", 21}};
const TPaletteButton kPageIf[] = {{"btnIf", 13}, {"btnIfElse", 14}};

// The chosen text itself, not its position, is handed to the list, so these strings must match
// what the list stores in ifType.
const char* const kComparisons[] = {"<", "<=", "=", ">", ">="};

// the text of an operand in its cell
QString OperandText(const TOprList& l, const TOperand& o) {
  // An operand of type 3 points at another row of the list, so that row's present name is shown
  // and a renamed row shows up here by itself. An index outside the list falls back to the
  // operand's own name.
  if (o.oType == 3 && o.RowIndex >= 0 && o.RowIndex < static_cast<int32_t>(l.Rows.size()))
    return QString::fromStdString(l.Rows[static_cast<size_t>(o.RowIndex)].oVarName);
  return QString::fromStdString(o.fOName);
}

}  // namespace

// A type without a case, such as 15 or the negative type of an empty row, gives an empty string
// and not null, so callers can use the result directly as text.
const char* OperationGlyph(int32_t t) {
  switch (t) {
    case 0: return "+";
    case 1: return "-";
    case 2: return "/";
    case 3: return "*";
    case 4: return "|a|";
    case 5: return "abs";
    case 6: return "sin";
    case 7: return "cos";
    case 8: return "(a,b)";
    case 9: return "ax";
    case 10: return "ay";
    case 11: return "az";
    case 12: return "sqrt";
    case 13: return "if";
    case 14: return "if..else";
    case 17: return "=";
    case 20: return "sign";
    case 21: return "exp";
    case 22: return "sqr";
    case 23: return "ln";
    case 24: return "H";
    case 25: return "arctan";
    case 26: return "pow";
    default: return "";
  }
}

// the cell editors: the text of a cell from the list, the edit back into it
class TExprCellDelegate : public QStyledItemDelegate {
 public:
  explicit TExprCellDelegate(TExprForm* form) : QStyledItemDelegate(form), fForm(form) {}

  // A null return tells Qt to open no editor, which is how a cell is made read-only. The checks
  // run from cheap to specific: the row must exist in the list, hold an operation, and allow this
  // column.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
    TOprList& l = *fForm->OperationList;
    const int32_t row = index.row(), col = index.column();
    if (row < 0 || row >= static_cast<int32_t>(l.Rows.size())) return nullptr;
    const TOperation& r = l.Rows[static_cast<size_t>(row)];
    // The name cell of a conditional row stays closed; RefreshGrid also draws that cell without
    // the ":=".
    if (r.OprType < 0 || !r.CanSelect(col) || (col == 0 && r.IsConditional())) return nullptr;
    if (!l.CanEdit(row, col)) return nullptr;
    // In the two if operations the middle column holds the comparison, so it is picked from a
    // fixed set and cannot be mistyped.
    if ((r.OprType == 13 || r.OprType == 14) && col == 2) {
      auto* box = new QComboBox(parent);
      for (const char* c : kComparisons) box->addItem(c);
      return box;
    }
    return new QLineEdit(parent);
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    const TOprList& l = *fForm->OperationList;
    if (index.row() >= static_cast<int32_t>(l.Rows.size())) return;
    // The text comes from the list because the drawn cell carries additions, such as ":=" after a
    // name or "if" before a comparison, that must not enter the edit.
    const QString text = QString::fromStdString(l.Rows[static_cast<size_t>(index.row())].GetForEdit(index.column()));
    if (auto* box = qobject_cast<QComboBox*>(editor)) box->setCurrentText(text);
    if (auto* e = qobject_cast<QLineEdit*>(editor)) e->setText(text);
  }
  // The edit goes to the list and the model argument stays unused; the visible cell changes only
  // when RefreshGrid runs afterwards.
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    TOprList& l = *fForm->OperationList;
    const int32_t row = index.row(), col = index.column();
    if (row >= static_cast<int32_t>(l.Rows.size())) return;
    QString text;
    if (auto* box = qobject_cast<QComboBox*>(editor)) text = box->currentText();
    if (auto* e = qobject_cast<QLineEdit*>(editor)) text = e->text();
    // A name of nothing but blanks is refused with a message and the list keeps the old name. Only
    // column 0 has this rule; an emptied operand cell is passed on to the list.
    if (col == 0 && text.trimmed().isEmpty()) {
      AppMessageDlg(GetResText(kMsgEmptyRowName), mtError, mbOK);
    } else {
      l.AddFromEdit(row, col, text.toStdString());
    }
    // the grid is drawn again once the editor has gone
    QTimer::singleShot(0, fForm, [f = fForm] { f->RefreshGrid(); });
  }

 private:
  TExprForm* fForm;
};

// The list is made in the initializer because RefreshGrid at the end already reads it. The child
// widgets, the menu and the palette have this form as parent, so Qt deletes them with it.
TExprForm::TExprForm(QWidget* parent) : QWidget(parent), OperationList(std::make_unique<TOprList>()) {
  setObjectName("ExprForm");
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  ExprGrid = new QTableWidget(0, 4, this);
  ExprGrid->setObjectName("ExprGrid");
  const int widths[] = {41, 117, 63, 112};
  for (int c = 0; c < 4; ++c) ExprGrid->setColumnWidth(c, widths[c]);
  ExprGrid->verticalHeader()->setDefaultSectionSize(20);
  ExprGrid->verticalHeader()->hide();
  ExprGrid->horizontalHeader()->setStretchLastSection(true);
  ExprGrid->setHorizontalHeaderLabels({"", "", "", ""});
  QFont f = ExprGrid->font();
  f.setPointSize(10);
  ExprGrid->setFont(f);
  ExprGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  ExprGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  ExprGrid->setItemDelegate(new TExprCellDelegate(this));
  ExprGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  // The table's built-in drag and drop is off. The viewport still accepts drops, and the event
  // filter installed below handles them in its place.
  ExprGrid->setDragDropMode(QAbstractItemView::NoDragDrop);
  ExprGrid->viewport()->setAcceptDrops(true);
  // Without tracking, Qt sends moves only while a button is down, and the hints for the cell under
  // the pointer would not appear.
  ExprGrid->viewport()->setMouseTracking(true);
  ExprGrid->viewport()->installEventFilter(this);
  lay->addWidget(ExprGrid);
  ExprSBar = new QStatusBar(this);
  ExprSBar->setObjectName("ExprSBar");
  lay->addWidget(ExprSBar);
  OpratSBar = ExprSBar;

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  auto add = [&](const char* name, const QString& text, void (TExprForm::*slot)()) {
    QAction* a = PopupMenu1->addAction(text);
    a->setObjectName(name);
    if (slot) connect(a, &QAction::triggered, this, slot);
    return a;
  };
  NDelLine = add("NDelLine", tr("Delete row"), &TExprForm::DelLine);
  NInsertLine = add("NInsertLine", tr("Insert row"), &TExprForm::InsertLine);
  NClear = add("NClear", tr("Clear"), &TExprForm::ClearList);
  NShowExpr = add("NShowExpr", tr("Show expression"), nullptr);
  NIdentInser = add("NIdentInser", tr("Insert identifier"), nullptr);
  NIdentInser->setEnabled(false);
  connect(ExprGrid, &QWidget::customContextMenuRequested, this, [this](QPoint p) {
    const int32_t row = ExprGrid->rowAt(p.y());
    const int32_t n = static_cast<int32_t>(OperationList->Rows.size());
    // The clicked cell becomes the current one first, because DelLine and InsertLine work on the
    // current row and know nothing of the click point. A click right of the last column gives
    // column -1, which is raised to 0.
    if (row >= 0) ExprGrid->setCurrentCell(row, std::max(ExprGrid->columnAt(p.x()), 0));
    NDelLine->setEnabled(row >= 0 && row < n && OperationList->Rows[static_cast<size_t>(row)].CanDeleteOperation());
    const bool operand = row >= 0 && row < n &&
                         OperationList->Rows[static_cast<size_t>(row)].ColToOpd(ExprGrid->columnAt(p.x())) >= 0;
    NShowExpr->setEnabled(false);
    NIdentInser->setEnabled(operand && false);
    PopupMenu1->popup(ExprGrid->viewport()->mapToGlobal(p));
  });

  // One variable serves all row drags of this form; StartRowDrag empties and refills it each time.
  auto var = std::make_unique<TCustomGraphVar>();
  SetStandardVarEvents(*var);
  fDragVariable = std::move(var);
  OperatFrm = new TOperatFrm(this, this);
  FitRowCount();
  RefreshGrid();
}

TExprForm::~TExprForm() {
  // the grid and the palette's pages go home before they are freed
  SetGridPanel(nullptr);
  // While the pages stand in another window they are that window's children, and deleting the
  // palette would not reach them.
  if (OperatFrm) OperatFrm->ReturnPages();
}

// Adding the grid to the host's layout also makes the host its parent, so a panel destroyed while
// it holds the grid takes the grid with it. Call this with null before such a panel goes.
void TExprForm::SetGridPanel(QWidget* Panel) {
  fGridPanel = Panel;
  QWidget* host = Panel ? Panel : this;
  // Adding the grid again to the host it already has would only move it within the layout, so that
  // case ends here.
  if (ExprGrid->parentWidget() == host) return;
  if (!host->layout()) new QVBoxLayout(host);
  // At home the grid returns to position 0, above the status bar; in a foreign panel it is
  // appended after whatever is there.
  if (auto* box = qobject_cast<QBoxLayout*>(host->layout()); box && host == this) box->insertWidget(0, ExprGrid);
  else host->layout()->addWidget(ExprGrid);
  // Qt hides a widget when its parent changes.
  ExprGrid->show();
}

// The spare rows count as none: with 3 rows in the list the grid has at least 5, and a current row
// of 4 gives -1.
int32_t TExprForm::CurrentListRow() const {
  const int32_t r = ExprGrid->currentRow();
  return r >= 0 && r < static_cast<int32_t>(OperationList->Rows.size()) ? r : -1;
}

// Only grows the grid, for example to 5 rows for a list of 3. Shrinking is left to DelLine and
// ClearList, so rows the grid has gained beyond the minimum survive a refresh.
void TExprForm::FitRowCount() {
  const int32_t need = static_cast<int32_t>(OperationList->Rows.size()) + 2;
  if (ExprGrid->rowCount() < need) ExprGrid->setRowCount(need);
}

// Rewrites every cell, spare rows included, so text and colours left from a deleted or moved
// operation are wiped. The cost grows with the grid's row count, not with the size of the change.
void TExprForm::RefreshGrid() {
  FitRowCount();
  const TOprList& l = *OperationList;
  const QColor silver(192, 192, 192), aqua(0, 255, 255), white(Qt::white);
  // Setting the items would otherwise emit the table's own change signals once for each touched
  // cell.
  const QSignalBlocker block(ExprGrid);
  for (int32_t i = 0; i < ExprGrid->rowCount(); ++i) {
    QString cells[4];
    QColor back[4] = {white, white, white, white};
    bool framed[4] = {false, false, false, false};
    if (i < static_cast<int32_t>(l.Rows.size())) {
      const TOperation& r = l.Rows[static_cast<size_t>(i)];
      // A row with neither an operation nor a name stays blank and white, just like a spare row.
      if (r.OprType >= 0 || !r.oVarName.empty()) {
        cells[0] = QString::fromStdString(r.oVarName) + (r.IsConditional() ? "" : ":=");
        // Silver marks a row whose result type is known, the same test by which StartRowDrag lets
        // a row be dragged. Conditional rows stay white.
        if (r.ResultType >= 0 && !r.IsConditional()) back[0] = silver;
        framed[0] = r.ResultType == 1;
      }
      const int32_t n = OperandCountOf(r.OprType);
      for (int32_t c = 1; c < 4; ++c) {
        // The operation decides which columns hold operands; a column without one gives a negative
        // index and keeps its blank white cell.
        const int32_t k = r.ColToOpd(c);
        if (k >= 0 && k < static_cast<int32_t>(r.Operands.size())) {
          cells[c] = OperandText(l, r.Operands[static_cast<size_t>(k)]);
          back[c] = aqua;
          framed[c] = r.Operands[static_cast<size_t>(k)].oResult == 1;
        }
      }
      // With one operand the sign stands before it in column 1, so a sine row reads "sin" and then
      // its operand. Type 17 is left out, so its column 1 keeps what the loop put there.
      if (n == 1 && r.OprType != 17) cells[1] = OperationGlyph(r.OprType);
      if (n == 2) cells[2] = OperationGlyph(r.OprType);
      // Comes after the two-operand case so that it replaces a bare glyph: type 13 with the
      // comparison "<" reads "if <".
      if (r.OprType == 13 || r.OprType == 14) cells[2] = QString(OperationGlyph(r.OprType)) + " " +
                                                           QString::fromStdString(r.ifType);
    }
    for (int c = 0; c < 4; ++c) {
      // Cells of new rows have no item until one is set, so it is made on the first pass and
      // reused later.
      QTableWidgetItem* it = ExprGrid->item(i, c);
      if (!it) {
        it = new QTableWidgetItem;
        ExprGrid->setItem(i, c, it);
      }
      it->setText(cells[c]);
      it->setBackground(back[c]);
      it->setForeground(c == 0 ? QColor(Qt::red) : QColor(Qt::black));
      QFont f = it->font();
      // Bold stands for result type 1, both for the row's own name and for an operand.
      f.setBold(framed[c]);
      it->setFont(f);
    }
  }
}

// Takes the grid's current row, not CurrentListRow, so an operation can also be added while a
// spare row is current. With no current row the click does nothing.
void TExprForm::OnOprBtnClick(QAbstractButton* Btn) {
  const int32_t r = ExprGrid->currentRow();
  if (!Btn || r < 0) return;
  // the last row out of view: the grid shows it and asks
  const int32_t last = ExprGrid->rowCount() - 1;
  // The test is on the lower edge: a last row starting at 190 with height 20 ends at 210 and
  // counts as hidden in a viewport 200 high. Only the answer No stops the insertion.
  if (last >= 0 && ExprGrid->rowViewportPosition(last) + ExprGrid->rowHeight(last) > ExprGrid->viewport()->height()) {
    ExprGrid->scrollToBottom();
    if (AppMessageDlg(GetResText(kMsgLastRowHidden), mtWarning, mbYes | mbNo) == mrNo) return;
  }
  // The position passed is one below the current row, so current row 2 gives 3.
  OperationList->AddOperation(r + 1, Btn->property("Tag").toInt(), oprIndex);
  RefreshGrid();
}

void TExprForm::DelLine() {
  const int32_t row = CurrentListRow();
  if (row < 0) return;
  const TOperation& r = OperationList->Rows[static_cast<size_t>(row)];
  if (!r.CanDeleteOperation()) return;
  // A row without an operation gets its own wording of the question.
  const int32_t msg = r.OprType >= 0 ? kMsgDeleteRow : kMsgDeleteEmptyRow;
  if (AppMessageDlg(GetResText(msg), mtConfirmation, mbYes | mbNo) == mrNo) return;
  // The count must be taken before the deletion, since the row it is asked about is gone
  // afterwards. The reference r must not be used past that point either.
  const int32_t n = OperationList->OperationRowCount(row);
  OperationList->DeleteRow(row);
  // One operation may take several rows, and the grid loses as many, but never falls below the
  // list plus two. With 8 grid rows, 2 deleted and 3 left in the list, max(6, 5) leaves 6.
  ExprGrid->setRowCount(std::max(ExprGrid->rowCount() - n, static_cast<int32_t>(OperationList->Rows.size()) + 2));
  RefreshGrid();
}

void TExprForm::InsertLine() {
  // With no current row the new one goes to the top.
  const int32_t row = std::max(ExprGrid->currentRow(), 0);
  OperationList->InsertRow(row);
  // The grid gets a row as well, so its number of spare rows stays the same; the refresh then
  // fills in the shifted text.
  ExprGrid->insertRow(row);
  RefreshGrid();
}

void TExprForm::ClearList() {
  if (AppMessageDlg(GetResText(kMsgClearList), mtConfirmation, mbYes | mbNo) == mrNo) return;
  // The list object itself is replaced, so a pointer or reference taken from the old one is dead
  // after this. The drag and editor code fetches OperationList anew on each call for that reason
  // to hold.
  OperationList = std::make_unique<TOprList>();
  oprIndex = 0;
  ExprGrid->setRowCount(2);
  RefreshGrid();
}

// The returned object stays owned by the form and lives until the next successful call replaces
// it. Null means the row is outside the list or has no result type yet.
TQWCustomDragObject* TExprForm::StartRowDrag(int32_t ListRow) {
  const TOprList& l = *OperationList;
  if (ListRow < 0 || ListRow >= static_cast<int32_t>(l.Rows.size()) ||
      l.Rows[static_cast<size_t>(ListRow)].ResultType < 0)
    return nullptr;
  fDraggedRow = ListRow;
  // Clearing first means that a drag in the wizard's mode, or one whose curve cannot be computed,
  // carries the name without the values of an earlier drag.
  fDragVariable->ClearArrays();
  fDragVariable->SetName(l.Rows[static_cast<size_t>(ListRow)].oVarName);
  fDragVariable->SetAvailDropTargets(dtGRAPHIC_WINDOW);
  if (fMode == vemComputed) {
    // the row's value over the abscissa of the list's first curve
    TSingleArray X, Y;
    if (OperationList->ComputeCurve(ListRow, TruncateByShortest, VarInterpolationOrder, X, Y)) {
      fDragVariable->XValues = std::move(X);
      fDragVariable->YValues = std::move(Y);
    }
  }
  fDragObject = std::make_unique<TQWCustomDragObject>();
  // Items holds a plain pointer to the form's own variable, so the drag object must not outlive
  // the form.
  fDragObject->Items.push_back(fDragVariable.get());
  // The sender is how AcceptsDrop and Drop tell a row of this grid from a variable brought from
  // elsewhere.
  fDragObject->Sender = ExprGrid;
  return fDragObject.get();
}

bool TExprForm::AcceptsDrop(const TQWCustomDragObject* d, QPoint at, int32_t& row, int32_t& col) const {
  // Once there is a drag object, row and col are filled in even when the answer is false, so
  // callers must go by the result alone. For the grid's own rows, row 3 is refused on row 3 and
  // may land on row 4.
  if (!d) return false;
  const QModelIndex index = ExprGrid->indexAt(at);
  row = index.row();
  col = index.column();
  const TOprList& l = *OperationList;
  if (row < 0 || row >= static_cast<int32_t>(l.Rows.size())) return false;
  if (!l.Rows[static_cast<size_t>(row)].CanDragOver(col)) return false;
  // a row of this grid only onto a later row
  if (d->Sender == ExprGrid) return fDraggedRow >= 0 && row > fDraggedRow;
  if (d->Items.size() != 1) return false;
  auto* v = dynamic_cast<TCustomVariable*>(d->Items[0]);
  if (!v) return false;
  TVariableInfo* info = VariableDescriptor(v->Data());
  // The wizard builds on descriptions, so it wants a variable without values whose descriptor is
  // not in file mode. The computed mode below needs the opposite: stored values or a file to take
  // them from.
  if (fMode == vemWizard) return v->Empty() && info && !info->v_FileMode;
  return !v->Empty() || v->FileMode();
}

void TExprForm::Drop(TQWCustomDragObject* d, QPoint at) {
  int32_t row = -1, col = -1;
  // The test runs again here although the event filter has made it, because it also supplies the
  // target row and column.
  if (!AcceptsDrop(d, at, row, col)) return;
  if (d->Sender == ExprGrid) {
    OperationList->AddOpdFromDrop(row, fDraggedRow, col);
  } else {
    auto* v = dynamic_cast<TCustomVariable*>(d->Items[0]);
    TVariableInfo* info = VariableDescriptor(v->Data());
    if (fMode == vemWizard) {
      // The descriptor can be dereferenced without a check, since AcceptsDrop refuses a variable
      // without one in this mode.
      OperationList->AddVarToList(*info, row, col);
    } else {
      auto a = std::make_unique<TVarArray>();
      a->Name = v->GetName();
      v->GetValues(&a->X, &a->Y);
      // Without a descriptor there is no abscissa type or velocity to record, so nothing is added
      // and the new array is freed.
      if (info) {
        a->v0 = info->v_FileMode ? info->GetVelocity() : info->v_v0;
        a->Abscissa = info->AbscissaType();
        OperationList->AddComputedVar(std::move(a), row, col);
      }
    }
  }
  RefreshGrid();
}

// Returning true keeps an event from the table: the drag events end here, while presses, releases
// and ordinary moves go on so that selection and editing still work.
bool TExprForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched != ExprGrid->viewport()) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::DragEnter: {
      auto* e = static_cast<QDragEnterEvent*>(event);
      // Entering only asks whether the drag carries one of the program's drag objects; whether the
      // cell fits is decided again at each move.
      if (DragObjectOf(e->mimeData())) e->acceptProposedAction();
      else e->ignore();
      return true;
    }
    case QEvent::DragMove: {
      auto* e = static_cast<QDragMoveEvent*>(event);
      int32_t row = -1, col = -1;
      const QPoint at = e->position().toPoint();
      // a held drag near the bottom edge scrolls the grid
      if (at.y() > ExprGrid->viewport()->height() - 5)
        ExprGrid->verticalScrollBar()->setValue(ExprGrid->verticalScrollBar()->value() + 1);
      if (AcceptsDrop(DragObjectOf(e->mimeData()), at, row, col)) e->acceptProposedAction();
      else e->ignore();
      return true;
    }
    case QEvent::Drop: {
      auto* e = static_cast<QDropEvent*>(event);
      int32_t row = -1, col = -1;
      TQWCustomDragObject* d = DragObjectOf(e->mimeData());
      if (AcceptsDrop(d, e->position().toPoint(), row, col)) {
        Drop(d, e->position().toPoint());
        e->acceptProposedAction();
      } else {
        e->ignore();
      }
      return true;
    }
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      const QModelIndex i = ExprGrid->indexAt(e->position().toPoint());
      // Only a left press on the name column can begin a row drag; any other press stores -1,
      // which also cancels an older one.
      fPressRow = e->button() == Qt::LeftButton && i.column() == 0 ? i.row() : -1;
      fPressAt = e->position().toPoint();
      break;
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      const QPoint p = e->position().toPoint();
      const QModelIndex i = ExprGrid->indexAt(p);
      const int32_t n = static_cast<int32_t>(OperationList->Rows.size());
      // Rows outside the list send an empty text, which clears the last hint.
      OpratSBar->showMessage(i.isValid() && i.row() < n ? QString::fromStdString(
                                                              OperationList->Rows[static_cast<size_t>(i.row())]
                                                                  .GetOprComment(i.column()))
                                                        : QString());
      // The distance is the sum of both axes: 3 across and 2 down make 5 and start the drag, while
      // a smaller shake remains a click.
      if ((e->buttons() & Qt::LeftButton) && fPressRow >= 0 && (p - fPressAt).manhattanLength() >= 5) {
        const int32_t row = fPressRow;
        // Reset before the drag begins, because exec runs its own event loop and further moves
        // must not start a second drag.
        fPressRow = -1;
        TQWCustomDragObject* d = StartRowDrag(row);
        if (!d) break;
        LocalVarDragged = true;
        auto* drag = new QDrag(ExprGrid);
        drag->setMimeData(new TQWDragMimeData(d));
        // Blocks until the drag is over, so LocalVarDragged is true for exactly that time. The
        // QDrag owns the mime data, the form keeps the drag object.
        drag->exec(Qt::CopyAction);
        LocalVarDragged = false;
        return true;
      }
      break;
    }
    case QEvent::MouseButtonRelease: fPressRow = -1; break;
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}

// ---- the palette ----

TOperatFrm::TOperatFrm(TExprForm* FormOwner, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus), fFormOwner(FormOwner) {
  setObjectName("OperatFrm");
  // the palette never takes the focus from the grid it works on
  setAttribute(Qt::WA_ShowWithoutActivating);
  auto* lay = new QVBoxLayout(this);
  pcOperations = new QTabWidget(this);
  pcOperations->setObjectName("pcOperations");
  pcOperations->setFocusPolicy(Qt::NoFocus);
  pcOperations->tabBar()->setFocusPolicy(Qt::NoFocus);
  lay->addWidget(pcOperations);
  auto page = [&](const char* title, const TPaletteButton* b, size_t n) {
    auto* w = new QWidget(pcOperations);
    auto* g = new QGridLayout(w);
    for (size_t i = 0; i < n; ++i) {
      auto* btn = new QToolButton(w);
      btn->setObjectName(b[i].Name);
      btn->setText(OperationGlyph(b[i].Type));
      btn->setProperty("Tag", b[i].Type);
      btn->setFocusPolicy(Qt::NoFocus);
      // Five buttons to a row: the button with index 7 lands in row 1, column 2.
      g->addWidget(btn, static_cast<int>(i / 5), static_cast<int>(i % 5));
      connect(btn, &QToolButton::clicked, this, [this, btn] { fFormOwner->OnOprBtnClick(btn); });
    }
    pcOperations->addTab(w, title);
  };
  page("+/-", kPageArith, std::size(kPageArith));
  page("(a,b)", kPageVector, std::size(kPageVector));
  page("sin", kPageFunctions, std::size(kPageFunctions));
  page("if...", kPageIf, std::size(kPageIf));
}

TOperatFrm::~TOperatFrm() = default;

QAbstractButton* TOperatFrm::Button(int32_t OprType) const {
  // The search starts at the tab widget and not at the palette, so the buttons are found wherever
  // the tab widget stands.
  for (QToolButton* b : pcOperations->findChildren<QToolButton*>())
    if (b->property("Tag").toInt() == OprType) return b;
  // the pages may stand in another window: look there too
  return nullptr;
}

// Does nothing when the pages are at home, so it may be called at any time; adding them to the
// layout makes the palette their parent again.
void TOperatFrm::ReturnPages() {
  if (pcOperations->parentWidget() != this) layout()->addWidget(pcOperations);
}

void TOperatFrm::closeEvent(QCloseEvent* e) {
  // A closed palette always holds its own pages, ready for the next time it is shown.
  ReturnPages();
  QWidget::closeEvent(e);
}

}  // namespace qw

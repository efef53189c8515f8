/*
 * Shows a data set in a dialog of string grids, identifiers above plain numbers, and writes cell
 * edits straight back into that set. SetData binds the set and fills the grids; from then on a
 * number entered in a grid arrives through OnSetNumericData, where an unchanged value is dropped
 * and a changed one is stored with its old value kept as an undo step. Undo takes the steps back
 * in reverse order and redraws the row. Row 0 holds the headings, so list entry i is shown in row
 * i + 1. The form keeps only a pointer, so the set must outlive its use here.
 */
#include "results/forms/data_set_form.h"

#include <algorithm>
#include <cstdio>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QSplitter>
#include <QVBoxLayout>

#include "foundation/forms/qw_string_grid.h"
#include "foundation/messages.h"
#include "model/identifiers.h"
#include "results/data_sets.h"
#include "results/services.h"

namespace qw {

namespace {

// general format with 8 significant digits
std::string DataFormG8(double v) {
  char buf[40];
  // Display only, the stored double keeps its full precision: 1234567890 is shown as
  // 1.2345679E+09.
  std::snprintf(buf, sizeof buf, "%.8G", v);
  return buf;
}

TQWStringGrid* DataFormGrid(QWidget* parent, const char* name, int cols, const char* numeric) {
  auto* g = new TQWStringGrid(parent);
  g->setObjectName(name);
  g->SetColCount(cols);
  g->SetRowCount(2);
  g->SetFixedRows(1);
  g->SetFixedCols(1);
  g->SetNumericCols(numeric);
  g->setFrameShape(QFrame::NoFrame);
  return g;
}

}  // namespace

TCustomDataForm::TCustomDataForm(QWidget* parent) : QDialog(parent) {
  setObjectName("CustomDataForm");
  setWindowTitle("Data set");
  auto* lay = new QVBoxLayout(this);
  Splitter2 = new QSplitter(Qt::Vertical, this);
  Splitter2->setObjectName("Splitter2");
  gbIdentData = new QGroupBox(Splitter2);
  gbIdentData->setObjectName("gbIdentData");
  sgIdentData = DataFormGrid(gbIdentData, "sgIdentData", 3, "2");
  sgIdentData->SetStringCols("1,2");
  (new QVBoxLayout(gbIdentData))->addWidget(sgIdentData);
  gbRealData = new QGroupBox(Splitter2);
  gbRealData->setObjectName("gbRealData");
  sgRealData = DataFormGrid(gbRealData, "sgRealData", 2, "1");
  (new QVBoxLayout(gbRealData))->addWidget(sgRealData);
  lay->addWidget(Splitter2, 1);
  gbVariables = new QGroupBox(this);
  gbVariables->setObjectName("gbVariables");
  sgVariables = DataFormGrid(gbVariables, "sgVariables", 2, "1");
  (new QVBoxLayout(gbVariables))->addWidget(sgVariables);
  gbVariables->hide();
  lay->addWidget(gbVariables);
  Splitter1 = new QSplitter(this);
  Splitter1->setObjectName("Splitter1");
  Splitter1->hide();
  sgIdentData->SetCells(0, 0, GetResText(261));
  sgIdentData->SetCells(1, 0, GetResText(736));
  sgIdentData->SetCells(2, 0, GetResText(335));
  sgRealData->SetCells(0, 0, GetResText(261));
  sgRealData->SetCells(1, 0, GetResText(335));
  sgIdentData->OnSetNumericData = [this](int32_t r, int32_t c, double v) { sgIdentDataSetNumericData(r, c, v); };
  sgRealData->OnSetNumericData = [this](int32_t r, int32_t c, double v) { sgRealDataSetNumericData(r, c, v); };
  // Shares the real-number handler, so row r of this grid addresses entry r - 1 of RealDataList.
  sgVariables->OnSetNumericData = [this](int32_t r, int32_t c, double v) { sgRealDataSetNumericData(r, c, v); };
  // Ctrl+Z anywhere in the form takes back the last edit
  auto* undo = new QAction(this);
  undo->setObjectName("actUndo");
  undo->setShortcut(QKeySequence::Undo);
  undo->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  addAction(undo);
  connect(undo, &QAction::triggered, this, [this] { Undo(); });
  // a cell editor keeps Ctrl+Z for what is typed in it; once that is taken
  // in, the key belongs to the form
  qApp->installEventFilter(this);
  resize(460, 380);
}

// Headings count too: a column whose widest text takes 60 pixels becomes 85 wide, an empty one 25.
void TCustomDataForm::FitColumns(TQWStringGrid* g) {
  const QFontMetrics fm(g->font());
  for (int c = 0; c < g->GetColCount(); ++c) {
    int w = 0;
    for (int r = 0; r < g->GetRowCount(); ++r) w = std::max(w, fm.horizontalAdvance(QString::fromStdString(g->GetCells(c, r))));
    g->setColumnWidth(c, w + 25);
  }
}

void TCustomDataForm::FillIdentRow(int32_t i) {
  const TIdentifierData& d = *fData->IdentDataList[static_cast<size_t>(i)];
  sgIdentData->SetCells(0, i + 1, d.DisplayName);
  sgIdentData->SetCells(1, i + 1, d.GetValueAsString());
  // The value is written only where the grid still has its third column.
  if (sgIdentData->GetColCount() > 2) sgIdentData->SetCells(2, i + 1, DataFormG8(d.Value));
}

void TCustomDataForm::FillRealRow(int32_t i) {
  const TRealData& d = *fData->RealDataList[static_cast<size_t>(i)];
  sgRealData->SetCells(0, i + 1, d.DisplayName);
  sgRealData->SetCells(1, i + 1, DataFormG8(d.Value));
}

void TCustomDataForm::SetData(TCustomDataSet* Data) {
  fData = Data;
  // Steps hold indexes into the lists of the set they were made on, so they must not survive a
  // change of set.
  fUndo.clear();
  if (!fData) return;
  const int32_t ni = fData->GetIdentDataCount(), nr = fData->GetRealDataCount();
  gbIdentData->setVisible(ni > 0);
  // One blank row stays below the heading when there are no entries: 0 entries give 2 rows, 3 give
  // 4.
  sgIdentData->SetRowCount(std::max(ni, 1) + 1);
  for (int32_t i = 0; i < ni; ++i) FillIdentRow(i);
  if (ni > 0) FitColumns(sgIdentData);
  // With the flag off, the rows of the real grid are left untouched, though its group is still
  // shown or hidden below.
  if (fShouldSetRealData) {
    sgRealData->SetRowCount(std::max(nr, 1) + 1);
    for (int32_t i = 0; i < nr; ++i) FillRealRow(i);
    if (nr > 0) FitColumns(sgRealData);
  }
  gbRealData->setVisible(nr > 0);
  // the splitter's handle only between two shown grids
  Splitter2->setHandleWidth(ni > 0 && nr > 0 ? 5 : 0);
  Splitter2->handle(1)->setVisible(ni > 0 && nr > 0);
}

void TCustomDataForm::sgIdentDataSetNumericData(int32_t ARow, int32_t ACol, double Value) {
  // The blank row of an empty list is turned away here, as row 1 exceeds a count of 0.
  if (!fData || ARow < 1 || ARow > fData->GetIdentDataCount()) return;
  TIdentifierData& d = *fData->IdentDataList[static_cast<size_t>(ARow - 1)];
  // the grid applies every cell at once: only a change is a step
  if (d.Value == Value) return;
  fUndo.push_back({true, ARow - 1, d.Value, d.GetIdentifier()});
  d.Value = Value;
}

void TCustomDataForm::sgRealDataSetNumericData(int32_t ARow, int32_t ACol, double Value) {
  if (!fData || ARow < 1 || ARow > fData->GetRealDataCount()) return;
  const TRealData& d = *fData->RealDataList[static_cast<size_t>(ARow - 1)];
  if (d.Value == Value) return;
  // Copied first because d refers to the entry itself, which SetRealValue is about to change.
  const double old = d.Value;
  fData->SetRealValue(ARow - 1, Value);
  RealDataEdited(ARow - 1, old);
}

// Expects the new value to be stored already; i counts from 0, unlike grid rows.
void TCustomDataForm::RealDataEdited(int32_t i, double Old) { fUndo.push_back({false, i, Old, nullptr}); }

// Returns false and changes nothing for a bad row, a null identifier, or a non-numerical one where
// the entry allows no expression; only the last case shows a message.
bool TCustomDataForm::ChooseIdentifier(int32_t Row, TIdentifier* Ident) {
  if (!fData || !Ident || Row < 1 || Row > fData->GetIdentDataCount()) return false;
  TIdentifierData& d = *fData->IdentDataList[static_cast<size_t>(Row - 1)];
  if (!d.CanExpression && !Ident->Numerical()) {
    std::string msg = GetResText(984);
    if (const size_t at = msg.find("%s"); at != std::string::npos) msg.replace(at, 2, Ident->Name);
    AppMessageDlg(msg, mtError, mbOK);
    return false;
  }
  // Recorded before SetIdentifier so that both the old number and the old identifier can come
  // back. Picking the same identifier again also adds a step.
  fUndo.push_back({true, Row - 1, d.Value, d.GetIdentifier()});
  d.SetIdentifier(Ident);
  sgIdentData->SetCells(1, Row, d.GetValueAsString());
  sgIdentData->SetCells(2, Row, DataFormG8(Ident->GetValue()));
  return true;
}

void TCustomDataForm::sgIdentDataDblClick() {
  const int32_t row = sgIdentData->Row();
  if (!fData || row < 1 || row > fData->GetIdentDataCount()) return;
  TIdentifier* chosen = CallService(results::Services().PickIdentifier, static_cast<TIdentifier*>(nullptr), fData->Model,
                                    static_cast<int32_t>(sgIdentData->width()));
  if (chosen) ChooseIdentifier(row, chosen);
}

TCustomDataForm::~TCustomDataForm() { qApp->removeEventFilter(this); }

// Installed on the application, so events of unrelated widgets pass here as well; whatever is not
// matched goes on to the base class.
bool TCustomDataForm::eventFilter(QObject* o, QEvent* e) {
  // a double click on the identifier grid, on a cell or on its editor
  if (e->type() == QEvent::MouseButtonDblClick) {
    auto* w = qobject_cast<QWidget*>(o);
    if (w && sgIdentData->isAncestorOf(w)) {
      const bool r = QDialog::eventFilter(o, e);
      // Queued so that the grid finishes handling the double click before the picker opens and the
      // current row is read.
      QMetaObject::invokeMethod(this, [this] { sgIdentDataDblClick(); }, Qt::QueuedConnection);
      return r;
    }
  }
  if (e->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(e)->matches(QKeySequence::Undo)) {
    auto* edit = qobject_cast<QLineEdit*>(o);
    for (TQWStringGrid* g : {sgIdentData, sgRealData, sgVariables}) {
      if (!edit || !g->isAncestorOf(edit)) continue;
      // Qt sends ShortcutOverride before it tries shortcuts, and a line edit would claim Ctrl+Z
      // there. With 2.5 in both cell and editor, the event is stopped unaccepted and the form's
      // undo runs; with 2.57 typed over 2.5, the editor keeps the key.
      if (edit->text().toStdString() == g->GetCells(g->Col(), g->Row())) {
        e->ignore();
        return true;
      }
    }
  }
  return QDialog::eventFilter(o, e);
}

bool TCustomDataForm::Undo() {
  if (!fData || fUndo.empty()) return false;
  // Copied, since pop_back destroys the element.
  const TUndoStep s = fUndo.back();
  fUndo.pop_back();
  if (s.Ident) {
    TIdentifierData& d = *fData->IdentDataList[static_cast<size_t>(s.Index)];
    d.Value = s.OldValue;
    // Undoing a plain number edit finds the same identifier and skips this call.
    if (d.GetIdentifier() != s.OldIdent) d.SetIdentifier(s.OldIdent);
    FillIdentRow(s.Index);
  } else {
    // Goes to the data set directly, not through the edit handler, which would record a new step.
    fData->SetRealValue(s.Index, s.OldValue);
    FillRealRow(s.Index);
  }
  return true;
}

TCustomDataForm* ShowDataSetForm(TCustomDataSet& Set, QWidget* parent) {
  // The set may supply its own form; the standard one serves when there is no factory or it
  // returns null.
  TCustomDataForm* form = Set.DataFormRef ? Set.DataFormRef(parent) : nullptr;
  if (!form) form = new TCustomDataForm(parent);
  form->SetData(&Set);
  // Not modal: the call returns while the form is open, so Set has to stay alive after it.
  form->show();
  form->raise();
  form->activateWindow();
  return form;
}

}  // namespace qw

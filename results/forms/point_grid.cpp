/*
 * Shows the points of one contour as a table in which their coordinates can be typed, and adds or
 * deletes points. SetContinuum ties the grid to a contour and sgRefresh fills the table from it.
 * An edit comes back through itemChanged, which notes the cell and calls CommitCell to check it
 * and ApplyCellText to store it in the curve. Filling the table raises the same signals as typing,
 * so code that fills it sets fFilling. Row numbers in the edit record and in StringGridSelectCell
 * count from 1, table rows and curve indices from 0.
 */
#include "results/forms/point_grid.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/contours/continuum_list.h"
#include "foundation/contours/contour.h"
#include "foundation/forms/event_guard.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "results/forms/continuum_views.h"
#include "results/forms/curve_editor.h"

namespace qw {

namespace {

QString GridQ(const std::string& s) { return QString::fromStdString(s); }

std::string Lower(std::string s) {
  // The characters go through unsigned char because tolower is undefined for negative values,
  // which bytes of non-ASCII text can be.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string FormatText(int32_t Id, const std::string& Arg) {
  std::string t = GetResText(Id);
  const auto at = t.find("%s");
  // A message without a place for the argument gets it appended after a space, and an empty
  // message gives the argument alone, so the argument is shown in any case.
  if (at == std::string::npos) return t.empty() ? Arg : t + " " + Arg;
  return t.replace(at, 2, Arg);
}

}  // namespace

// Kind is the number sgRefresh gets from CurveClassIndex, so the table must keep the order of the
// curve classes. A kind outside 0 to 4 gives an empty name.
std::string SegmentKindGridName(int32_t Kind) {
  static const int32_t ids[5] = {448, 417, 418, 419, 420};
  if (Kind < 0 || Kind > 4) return {};
  return GetResText(ids[Kind]);
}

// The widgets are children of this one and Qt deletes them with it. The signals are connected at
// the end, so setting up the controls runs none of the handlers. Owner may be null; the handlers
// test it.
TPltPntInspector::TPltPntInspector(TPlotWindow* Owner) : QWidget(nullptr), fOwner(Owner) {
  setObjectName("PltPntInspector");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  PanelInspector = new QWidget(this);
  PanelInspector->setObjectName("PanelInspector");
  outer->addWidget(PanelInspector);
  auto* lay = new QVBoxLayout(PanelInspector);
  lay->setContentsMargins(0, 0, 0, 0);
  gbParameters = new QGroupBox(PanelInspector);
  gbParameters->setObjectName("gbParameters");
  auto* gl = new QHBoxLayout(gbParameters);
  cbClosed = new QCheckBox(GridQ(GetResText(761)), gbParameters);
  cbClosed->setObjectName("cbClosed");
  seParameter = new QDoubleSpinBox(gbParameters);
  seParameter->setObjectName("seParameter");
  seParameter->setDecimals(3);
  seParameter->setSingleStep(0.1);
  seParameter->setRange(-1e9, 1e9);
  gl->addWidget(cbClosed);
  gl->addWidget(seParameter, 1);
  lay->addWidget(gbParameters);
  Panel1 = new QWidget(PanelInspector);
  Panel1->setObjectName("Panel1");
  auto* bl = new QHBoxLayout(Panel1);
  bl->setContentsMargins(0, 0, 0, 0);
  SpeedButton1 = new QToolButton(Panel1);
  SpeedButton1->setObjectName("SpeedButton1");
  SpeedButton1->setText("+");
  SpeedButton1->setToolTip(GridQ(GetResText(762)));
  btnDeletePoint = new QToolButton(Panel1);
  btnDeletePoint->setObjectName("btnDeletePoint");
  btnDeletePoint->setText("\u2212");
  btnDeletePoint->setToolTip(GridQ(GetResText(763)));
  bl->addWidget(SpeedButton1);
  bl->addWidget(btnDeletePoint);
  bl->addStretch(1);
  lay->addWidget(Panel1);
  Panel2 = new QWidget(PanelInspector);
  Panel2->setObjectName("Panel2");
  auto* p2 = new QVBoxLayout(Panel2);
  p2->setContentsMargins(0, 0, 0, 0);
  StringGrid = new QTableWidget(2, 5, Panel2);
  StringGrid->setObjectName("StringGrid");
  StringGrid->verticalHeader()->hide();
  StringGrid->verticalHeader()->setDefaultSectionSize(20);
  const int widths[5] = {25, 86, 83, 56, 54};
  for (int c = 0; c < 5; ++c) StringGrid->setColumnWidth(c, widths[c]);
  StringGrid->setHorizontalHeaderLabels({"N", "X", "Y", GridQ(GetResText(748)), GridQ(TagName)});
  StringGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGrid->setTabKeyNavigation(true);
  StringGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed);
  StringGrid->installEventFilter(this);
  p2->addWidget(StringGrid);
  lay->addWidget(Panel2, 1);

  // The X and Y columns. CommitCell demands a number in the columns set here.
  hModifiedCell.NumericCols.set(1);
  hModifiedCell.NumericCols.set(2);
  UseEdge = true;
  TagName = GetResText(749);
  StringGrid->hide();

  GuardedConnect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  GuardedConnect(btnDeletePoint, &QToolButton::clicked, this, [this] { btnDeletePointClick(); });
  GuardedConnect(cbClosed, &QCheckBox::clicked, this, [this] { cbClosedClick(); });
  // valueChanged is also raised when SetContinuum puts in the contour's value, so the flag is
  // tested. The check box needs no such test, as clicked is not raised by setChecked.
  GuardedConnect(seParameter, &QDoubleSpinBox::valueChanged, this, [this] {
    if (!fFilling) seParameterChange();
  });
  GuardedConnect(StringGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* it) {
    // Every setText in sgRefresh raises this signal; without the test, filling the table would
    // commit its own cells as edits.
    if (fFilling || !it) return;
    // Table row 0 is noted as 1, the numbering CommitCell and ApplyCellText expect.
    hModifiedCell.cRow = it->row() + 1;
    hModifiedCell.cCol = it->column();
    hModifiedCell.cModified = true;
    // the delegate has taken the text: Enter, a lost focus or a move to another cell
    CommitCell();
  });
  GuardedConnect(StringGrid, &QTableWidget::currentCellChanged, this, [this](int row, int col, int, int) {
    // The row is -1 when the table has no current cell left.
    if (fFilling || row < 0) return;
    StringGridSelectCell(col, row + 1);
  });
}

// A contour may outlive the grid, so it must not keep a pointer to it.
TPltPntInspector::~TPltPntInspector() { Detach(); }

void TPltPntInspector::Detach() {
  LinkContinuum(FContinuum, nullptr);
  FContinuum = nullptr;
}

void TPltPntInspector::LinkContinuum(TCustomContinuum* C, TPltPntInspector* I) {
  if (auto* c = dynamic_cast<TContinuum*>(C)) {
    // Setting a link is unconditional, but clearing one happens only while the contour still
    // points at this grid. A grid that lets go late thus does not cut the link of another that has
    // taken the contour over.
    if (I || c->Inspector() == this) c->SetInspector(I);
  }
}

void TPltPntInspector::OwnerRepaint() {
  if (fOwner) fOwner->Repaint();
}

void TPltPntInspector::SetContinuum(TCustomContinuum* C) {
  // The contour already on show is left alone, which keeps the current cell and a pending edit. An
  // empty contour or a hidden grid takes the full way.
  if (C && C == FContinuum && C->Count() > 0 && !StringGrid->isHidden()) return;
  LinkContinuum(FContinuum, nullptr);
  FContinuum = C;
  // A pending edit belongs to the former contour and is dropped; applied later, it would land in a
  // point of the new one.
  hModifiedCell.cModified = false;
  if (C && C->Count() > 0) {
    StringGrid->setRowCount(C->Count());
    StringGrid->show();
  } else {
    StringGrid->setRowCount(1);
    StringGrid->hide();
  }
  LinkContinuum(C, this);
  sgRefresh();
  if (C) {
    // Keeps the value put into the spin box from being written back to the contour and marking the
    // owner as modified.
    fFilling = true;
    cbClosed->setChecked(C->Closed());
    seParameter->setValue(C->Parameter());
    fFilling = false;
  }
}

// Moves the current cell to a point chosen outside the grid. A curve of another contour is
// ignored.
void TPltPntInspector::PointChanged(TCurve* Curve) {
  if (!FContinuum || !Curve || Curve->Continuum() != FContinuum) return;
  // Moving the current cell runs StringGridSelectCell. With this flag it still commits a pending
  // edit but leaves the selection of the points alone.
  fSinglePointSelection = true;
  StringGrid->setRowCount(std::max(1, FContinuum->Count()));
  // Stays in the column in use, but not in the number column 0, which cannot be edited.
  const int col = StringGrid->currentColumn() > 0 ? StringGrid->currentColumn() : 1;
  StringGrid->setCurrentCell(Curve->Index, col);
  fSinglePointSelection = false;
}

double TPltPntInspector::TextToValue(const std::string& Text, bool* Ok) {
  double v = 0;
  // Text that is no number, and also an infinity or a NaN, gives 0 with Ok false, so a plain 0 can
  // be told from a failure.
  const bool ok = TryStrToFloat(Trim(Text), v) && std::isfinite(v);
  if (Ok) *Ok = ok;
  return ok ? v : 0;
}

void TPltPntInspector::sgRefresh() {
  // The former state is put back at the end rather than false, so a caller that is itself filling
  // stays protected.
  const bool was = fFilling;
  fFilling = true;
  StringGrid->setHorizontalHeaderLabels({"N", "X", "Y", GridQ(GetResText(748)), ""});
  if (FContinuum) {
    const int32_t n = FContinuum->Count();
    // Shows or hides the table by the number of points, so a contour that has just got its first
    // point becomes visible here.
    StringGrid->setVisible(n > 0);
    StringGrid->setRowCount(std::max(1, n));
    for (int32_t i = 0; i < n; ++i) {
      TCurve* c = FContinuum->GetCurve(i);
      auto cell = [&](int col, const QString& text, bool editable) {
        // Existing items are reused; new ones are made only for rows that have none yet.
        QTableWidgetItem* it = StringGrid->item(i, col);
        if (!it) {
          it = new QTableWidgetItem;
          StringGrid->setItem(i, col, it);
        }
        it->setText(text);
        it->setFlags(editable ? (Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable)
                              : (Qt::ItemIsEnabled | Qt::ItemIsSelectable));
      };
      cell(0, QString::number(i + 1), false);
      cell(1, GridQ(c->SymbolicX()), true);
      cell(2, GridQ(c->SymbolicY()), true);
      const int32_t kind = CurveClassIndex(c->ClassType());
      if (kind >= 0 && kind <= 4) cell(3, GridQ(SegmentKindGridName(kind)), false);
      cell(4, UseEdge && !c->Smooth() ? "X" : "", false);
    }
  }
  fFilling = was;
}

// Returns false only when an edited coordinate is not a number; StringGridSelectCell then leaves
// the selection alone. With nothing pending it returns at once, so it can be called from several
// places for one edit.
bool TPltPntInspector::CommitCell() {
  AModifiedCell& m = GetModifiedCell();
  if (!m.cModified) return true;
  const int32_t row = m.cRow, col = m.cCol;
  if (FContinuum && row >= 1 && row <= FContinuum->Count() && m.NumericCols.test(static_cast<size_t>(col))) {
    QTableWidgetItem* it = StringGrid->item(row - 1, col);
    const std::string text = it ? it->text().toStdString() : std::string();
    bool ok = false;
    TextToValue(text, &ok);
    if (!ok) {
      AppMessageDlg(FormatText(215, text), mtError, mbOK);
      m.cModified = false;
      // the cell shows the point's text again and keeps the focus
      sgRefresh();
      // Going back to the refused cell would otherwise count as a selection and run
      // StringGridSelectCell.
      fFilling = true;
      StringGrid->setCurrentCell(row - 1, col);
      fFilling = false;
      StringGrid->setFocus();
      return false;
    }
  }
  ApplyCellText();
  m.cModified = false;
  return true;
}

void TPltPntInspector::ApplyCellText() {
  // Tells afterwards whether this call changed a point.
  ShouldRefresh = false;
  AModifiedCell& m = GetModifiedCell();
  if (m.cModified && FContinuum && m.cRow >= 1 && m.cRow <= FContinuum->Count() && (m.cCol == 1 || m.cCol == 2)) {
    TCurve* c = FContinuum->GetCurve(m.cRow - 1);
    QTableWidgetItem* it = StringGrid->item(m.cRow - 1, m.cCol);
    const std::string text = it ? it->text().toStdString() : std::string();
    const std::string old = m.cCol == 1 ? c->SymbolicX() : c->SymbolicY();
    // Compared without outer spaces and without regard to case, so " 1E3" typed over "1e3" changes
    // nothing and makes no undo step.
    if (Lower(Trim(text)) != Lower(Trim(old))) {
      // The undo state has to be taken before the point changes, or undoing would bring back the
      // new value.
      if (fOwner) fOwner->RecordUndo();
      const double v = TextToValue(text);
      if (m.cCol == 1)
        c->SetXEx(text, v);
      else
        c->SetYEx(text, v);
      if (fOwner) {
        fOwner->SetModified(true);
        OwnerRepaint();
      }
      ShouldRefresh = true;
    }
  }
  m.cModified = false;
}

bool TPltPntInspector::StringGridSelectCell(int32_t Col, int32_t Row) {
  if (!CommitCell()) return false;
  // Rows outside the contour and the number column do not change the selection, yet the result is
  // true, as the move itself is allowed.
  if (!PntCanSelect || Row < 1 || Col < 1 || !FContinuum || Row > FContinuum->Count() || fSinglePointSelection)
    return true;
  // The others are cleared first, so that just the point of this row is selected in the contour.
  for (int32_t i = 0; i < FContinuum->Count(); ++i) FContinuum->GetCurve(i)->SetSelected(false);
  FContinuum->GetCurve(Row - 1)->SetSelected(true);
  OwnerRepaint();
  return true;
}

void TPltPntInspector::SpeedButton1Click() {
  StringGrid->show();
  if (!fOwner) return;
  // Recorded before a contour is made, so one undo step covers both the new contour and its first
  // point.
  fOwner->RecordUndo();
  if (!FContinuum) {
    TCustomContinuum* c = fOwner->Continuums->AddNew();
    SetContinuum(c);
  }
  TCustomContinuum* c = FContinuum;
  if (c->Count() > 0) {
    TCurve* last = c->Last();
    // The new point takes the class of the last one and lies a little off it, so the two do not
    // coincide: after (2, 3) comes (2.1, 3.1). An empty contour starts at the origin with the
    // first curve class.
    c->Add(last->ClassType()->Create(last->X() + 0.1, last->Y() + 0.1));
  } else {
    c->Add(CurveClasses()[0]->Create(0, 0));
  }
  sgRefresh();
  fOwner->SetModified(true);
  OwnerRepaint();
}

void TPltPntInspector::btnDeletePointClick() {
  if (!FContinuum) return;
  const int32_t r = StringGrid->currentRow() + 1;
  if (r < 1 || r > FContinuum->Count()) return;
  if (fOwner) fOwner->RecordUndo();
  TCustomContinuum* c = FContinuum;
  TCurve* item = c->GetCurve(r - 1);
  if (fOwner) {
    // The owner's references to the point are cleared before it is deleted, since they would
    // otherwise be left pointing at a removed item.
    if (fOwner->LastPoint == item) fOwner->LastPoint = nullptr;
    if (fOwner->LastCurve == item) fOwner->LastCurve = nullptr;
    if (fOwner->DraggedPoint == item) fOwner->DraggedPoint = nullptr;
  }
  // The move of the current row below must not select a point or commit a cell in the middle of
  // the deletion.
  fFilling = true;
  // the last row of at least three (the header counts) moves the current row up
  if (r == c->Count() && c->Count() + 1 >= 3)
    StringGrid->setCurrentCell(r - 2, std::max(1, StringGrid->currentColumn()));
  fFilling = false;
  c->Delete(r - 1);
  if (fOwner) {
    fOwner->SetModified(true);
    OwnerRepaint();
  }
  if (c->Count() == 0) {
    StringGrid->hide();
    // The grid lets go of the contour before the owner's list removes it, because unlinking still
    // calls into the contour. The local c is needed as FContinuum is null from here on.
    SetContinuum(nullptr);
    if (fOwner) fOwner->Continuums->Remove(c);
  }
  sgRefresh();
}

void TPltPntInspector::cbClosedClick() {
  if (!FContinuum) return;
  if (fOwner) fOwner->RecordUndo();
  FContinuum->SetClosed(cbClosed->isChecked());
  if (fOwner) fOwner->SetModified(true);
  OwnerRepaint();
}

void TPltPntInspector::seParameterChange() {
  if (!FContinuum) return;
  FContinuum->SetParameter(seParameter->value());
  if (fOwner) fOwner->SetModified(true);
}

bool TPltPntInspector::eventFilter(QObject* o, QEvent* e) {
  // Leaving the table commits the cell noted as modified. The event is passed on, so the table
  // still handles its loss of focus.
  if (o == StringGrid && e->type() == QEvent::FocusOut) GuardedEvent([&] { CommitCell(); });
  return QWidget::eventFilter(o, e);
}

}  // namespace qw

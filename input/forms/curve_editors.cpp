/*
 * Edits a model's curves: a list form holds the settings common to the curve kinds and embeds one
 * page for the data of the current kind (expressions, a plane contour, or a grid of 3D points).
 * TCurveForm::SetCurrentData shows a curve, and SetCurveType swaps the page when the kind differs
 * and hands it the curve's CurveData. An edit writes to the model, names its control with
 * SetModifiedControl and then calls SetDataModification, which in TCurveForm also refreshes the
 * curve and its 3D window. NewDataInit, RefreshProcess and fShowing mark values being loaded, so
 * that handlers do not take them for edits.
 */
#include "input/forms/curve_editors.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedLayout>
#include <QTableWidget>
#include <QToolButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

#include "foundation/contours/contour.h"
#include "foundation/file_kinds.h"
#include "foundation/forms/qw_edit.h"
#include "foundation/text_utils.h"
#include "foundation/messages.h"
#include "input/forms/form_util.h"
#include "input/forms/position_editor.h"
#include "input/forms/input_animation_window.h"
#include "input/forms/services.h"
#include "input/forms/wizard_form.h"
#include "model/bodies/points.h"
#include "model/curves/curve.h"
#include "model/custom_object.h"
#include "model/symbolic_position.h"
#include "model/graphic_object_base.h"
#include "modeltext/error_code_messages.h"
#include "model/formula_lists.h"
#include "results/forms/continuum_views.h"
#include "results/forms/curve_editor.h"
#include "results/forms/point_grid.h"
#include "model/expression_checks.h"

namespace qw {

// ---------------------------------------------------------------- expression curve

TCurveExpressionForm::TCurveExpressionForm(TWizardForm* Wizard, TDataForm* Owner) : TDataForm(Wizard, Owner) {
  setObjectName("CurveExpressionForm");
  auto* layout = new QFormLayout(PanelData);
  layout->setContentsMargins(4, 2, 4, 2);
  // Makes one labelled edit and binds it to a setter. The setter is captured by value because the
  // binding outlives this constructor, and it is skipped while the form shows no expression curve.
  auto add = [&](const char* name, const char* caption, TExpressionType kind,
                 std::function<void(TQWCurveExpression*, const std::string&)> set) {
    auto* e = new TQwEdit(PanelData);
    e->setObjectName(name);
    e->SetExpressionType(kind);
    layout->addRow(caption, e);
    BindExpressionEdit(e, [this, set](const std::string& text) {
      if (auto* d = dynamic_cast<TQWCurveExpression*>(fData)) set(d, text);
    });
    return e;
  };
  edX = add("edX", "X(p)", etCurveExpression, [](TQWCurveExpression* d, const std::string& t) { d->X = t; });
  edY = add("edY", "Y(p)", etCurveExpression, [](TQWCurveExpression* d, const std::string& t) { d->Y = t; });
  edZ = add("edZ", "Z(p)", etCurveExpression, [](TQWCurveExpression* d, const std::string& t) { d->Z = t; });
  // The parameter limits take constant expressions and go through setters, while X, Y and Z take
  // curve expressions and are stored directly.
  edPMin = add("edPMin", "p min", etAdvancedConst, [](TQWCurveExpression* d, const std::string& t) { d->SetPMin(t); });
  edPMax = add("edPMax", "p max", etAdvancedConst, [](TQWCurveExpression* d, const std::string& t) { d->SetPMax(t); });
}

void TCurveExpressionForm::SetCurrentData(TBasicElement* E) {
  TDataForm::SetCurrentData(E);
  auto* d = dynamic_cast<TQWCurveExpression*>(fData);
  // The earlier value is put back at the end instead of false, so a caller that is itself loading
  // data keeps its flag.
  const bool old = NewDataInit;
  NewDataInit = true;
  // Without an expression curve the edits are emptied, so no text of the previous one remains.
  edX->setText(d ? forms::QStr(d->X) : QString());
  edY->setText(d ? forms::QStr(d->Y) : QString());
  edZ->setText(d ? forms::QStr(d->Z) : QString());
  edPMin->setText(d ? forms::QStr(d->fPMin) : QString());
  edPMax->setText(d ? forms::QStr(d->fPMax) : QString());
  if (d) {
    SetCExprHint(edPMin);
    SetCExprHint(edPMax);
  }
  NewDataInit = old;
}

// ---------------------------------------------------------------- point curves

namespace curveforms {
constexpr int32_t kCurveMsgSegments = 667, kCurveMsgNone = 722, kCurveMsgAddPoint = 3556, kCurveMsgDeletePoint = 3557,
                  kCurveMsgCopyPoint = 3558, kCurveMsgNoPoints = 3560, kCurveMsgPeriodic = 3554,
                  kCurveMsgInsertPoint = 3561, kCurveMsgInsertCopy = 3562, kCurveMsgReadFromFile = 3563,
                  kCurveMsgOrder = 3564, kCurveMsgCurvature = 745, kCurveMsgCurvatureTitle = 1761,
                  kCurveMsgWindow = 900;
// tree icons of the curve kinds (a cubic spline has none)
constexpr int32_t kCurveIcons[4] = {71, 160, 161, -1};
constexpr TColor kYellow = 0x00FFFF;

// text is a message number, resolved by ResQ; parent owns the button.
QToolButton* CurveTool(QWidget* parent, const char* name, int32_t text) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(forms::ResQ(text));
  return b;
}
}  // namespace curveforms

TCurve2DPointsForm::TCurve2DPointsForm(TWizardForm* Wizard, TDataForm* Owner) : TDataForm(Wizard, Owner) {
  setObjectName("Curve2DPointsForm");
  auto* layout = new QVBoxLayout(PanelData);
  layout->setContentsMargins(4, 2, 4, 2);
  ComboEdit1 = new QLineEdit(PanelData);
  ComboEdit1->setObjectName("ComboEdit1");
  // The field is a summary of the contour; changes go through btnEditCurve.
  ComboEdit1->setReadOnly(true);
  btnEditCurve = curveforms::CurveTool(PanelData, "btnEditCurve", 3591);
  btnEditCurve->setText("...");
  auto* row = new QHBoxLayout;
  row->addWidget(ComboEdit1, 1);
  row->addWidget(btnEditCurve);
  layout->addLayout(row);
  layout->addStretch(1);
  connect(btnEditCurve, &QToolButton::clicked, this, [this] { btnEditCurveClick(); });
}

void TCurve2DPointsForm::btnEditCurveClick() {
  auto* d = dynamic_cast<TQWCurve2DPoints*>(fData);
  if (!d || !d->Curve) return;
  // one contour of any segment kind, not bound to be a function of x, drawn
  // to equal scales, without a contour parameter
  const bool changed = EditContinuum(*d->Curve, PlotWindowClass, [](TPlotWindow& p) {
    p.SetCurveSet(0b11111);
    p.SetFunctionOnly(false);
    p.SetMultiLine(false);
    p.SetEqualScales(true);
    p.PltPntInspector->gbParameters->hide();
  });
  // Without a change the model is not touched and no modification is reported.
  if (!changed) return;
  d->Curve->Refresh();
  TQWCustomObject* owner = d->GetElOwner();
  // Contour points may be given by identifiers, so their values are worked out again from the
  // owner's list; without an owner the list is null.
  EvalSymbolicPoints(owner ? owner->IdentifierList.get() : nullptr, d->Curve.get());
  // The control is named before the modification is reported, the order used by the other handlers
  // here too.
  SetModifiedControl(btnEditCurve);
  SetDataModification(true);
  // The edit may have changed the number of segments, so the data is given to the form again to
  // renew the summary.
  ReplaceCurrentData(d);
}

void TCurve2DPointsForm::SetCurrentData(TBasicElement* E) {
  TDataForm::SetCurrentData(E);
  auto* d = dynamic_cast<TQWCurve2DPoints*>(fData);
  if (!d) return;
  // A missing contour and an empty one both count as 0 and show the "none" text; a contour of 3
  // segments shows the message with 3 filled in.
  const int32_t n = d->Curve ? d->Curve->Count() : 0;
  ComboEdit1->setText(n > 0 ? forms::QStr(FormatOneString(GetResText(curveforms::kCurveMsgSegments), std::to_string(n)))
                            : forms::ResQ(curveforms::kCurveMsgNone));
}

// Serves both 3D kinds, the B-spline and the cubic spline. The order in which the three layouts
// are added is fixed: buttons 0, options 1, grid stack 2. SetCurrentData and FillGrid fetch the
// last two by these indices, so a new row must go after them or the indices must change too.
TCurve3DPointsForm::TCurve3DPointsForm(TWizardForm* Wizard, TDataForm* Owner) : TDataForm(Wizard, Owner) {
  using namespace curveforms;
  setObjectName("Curve3DPointsForm");
  auto* layout = new QVBoxLayout(PanelData);
  layout->setContentsMargins(4, 2, 4, 2);
  auto* buttons = new QHBoxLayout;
  btnAddPoint = CurveTool(PanelData, "btnAddPoint", kCurveMsgAddPoint);
  btnInsert = CurveTool(PanelData, "btnInsert", kCurveMsgInsertPoint);
  btnCopyPoint = CurveTool(PanelData, "btnCopyPoint", kCurveMsgCopyPoint);
  btnInsertCopy = CurveTool(PanelData, "btnInsertCopy", kCurveMsgInsertCopy);
  btnDeletePoint = CurveTool(PanelData, "btnDeletePoint", kCurveMsgDeletePoint);
  btnReadFromFile = CurveTool(PanelData, "btnReadFromFile", kCurveMsgReadFromFile);
  for (QToolButton* b : {btnAddPoint, btnInsert, btnCopyPoint, btnInsertCopy, btnDeletePoint, btnReadFromFile})
    buttons->addWidget(b);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  auto* options = new QFormLayout;
  seOrder = new QSpinBox(PanelData);
  seOrder->setObjectName("seOrder");
  seOrder->setRange(2, 10);
  seOrder->setValue(4);
  // A typed number is reported once, when editing ends, and not at every key.
  seOrder->setKeyboardTracking(false);
  options->addRow(forms::ResQ(kCurveMsgOrder), seOrder);
  chkPeriodic = new QCheckBox(forms::ResQ(kCurveMsgPeriodic), PanelData);
  chkPeriodic->setObjectName("chkPeriodic");
  options->addRow(chkPeriodic);
  layout->addLayout(options);
  auto* stack = new QStackedLayout;
  // Row 0 holds the headings as ordinary cells, so point i sits in row i + 1; the conversions
  // between rows and points below rest on this.
  StringGrid = new QTableWidget(1, 4, PanelData);
  StringGrid->setObjectName("StringGrid");
  StringGrid->horizontalHeader()->hide();
  StringGrid->verticalHeader()->hide();
  const QString heads[4] = {" N", " X", " Y", " Z"};
  for (int c = 0; c < 4; ++c) {
    auto* it = new QTableWidgetItem(heads[c]);
    // Enabled alone means neither selectable nor editable, so headings cannot be overwritten.
    it->setFlags(Qt::ItemIsEnabled);
    StringGrid->setItem(0, c, it);
  }
  // Columns 1 to 3 hold the coordinates as constant expressions; column 0 is the point number and
  // has no expression type.
  for (size_t c = 1; c <= 3; ++c) ModifiedCell.NumericCols.set(c);
  ModifiedCell.ExprTypes = {etExprNoType, etAdvancedConst, etAdvancedConst, etAdvancedConst};
  BindConstStringGrid(StringGrid, 1);
  NoDataPanel = new QLabel(forms::ResQ(kCurveMsgNoPoints), PanelData);
  NoDataPanel->setObjectName("NoDataPanel");
  stack->addWidget(StringGrid);
  stack->addWidget(NoDataPanel);
  layout->addLayout(stack, 1);
  // The arguments are Before and Copy: the four buttons cover their four combinations.
  connect(btnAddPoint, &QToolButton::clicked, this, [this] { AddPoint(false, false); });
  connect(btnInsert, &QToolButton::clicked, this, [this] { AddPoint(true, false); });
  connect(btnCopyPoint, &QToolButton::clicked, this, [this] { AddPoint(false, true); });
  connect(btnInsertCopy, &QToolButton::clicked, this, [this] { AddPoint(true, true); });
  connect(btnDeletePoint, &QToolButton::clicked, this, [this] { btnDeletePointClick(); });
  connect(btnReadFromFile, &QToolButton::clicked, this, [this] { btnReadFromFileClick(); });
  connect(seOrder, &QSpinBox::valueChanged, this, [this](int v) {
    auto* d = dynamic_cast<TQWCurve3DPoints*>(fData);
    // valueChanged also fires when the program sets the value, so loading has to be told apart
    // from a user's change.
    if (RefreshProcess || NewDataInit || !d || d->fOrder == v) return;
    d->SetOrder(v);
    SetModifiedControl(seOrder);
    SetDataModification(true);
  });
  connect(chkPeriodic, &QCheckBox::clicked, this, [this](bool on) {
    auto* d = dynamic_cast<TQWCurve3DPoints*>(fData);
    // Unlike valueChanged, clicked is not sent by setChecked; comparing with the model still
    // spares a modification that changes nothing.
    if (RefreshProcess || NewDataInit || !d || d->Periodic == on) return;
    d->Periodic = on;
    SetModifiedControl(chkPeriodic);
    SetDataModification(true);
  });
}

void TCurve3DPointsForm::FillGrid() {
  auto* d = dynamic_cast<TQWCurve3DPoints*>(fData);
  if (!d) return;
  // The cells written below are no edits: ApplyConstSTringGridData returns while this flag is set.
  const forms::TFlagGuard refreshing(RefreshProcess);
  const int n = d->Points.Count();
  // One row more than there are points, for the headings; with no points the grid keeps row 0 and
  // the stack shows NoDataPanel instead.
  StringGrid->setRowCount(n + 1);
  for (int i = 0; i < n; ++i) {
    auto* number = new QTableWidgetItem(QString::number(i + 1));
    number->setFlags(Qt::ItemIsEnabled);
    StringGrid->setItem(i + 1, 0, number);
    auto* p = dynamic_cast<TQW3DPoint*>(d->Points[i]);
    for (int c = 1; c <= 3; ++c)
      StringGrid->setItem(i + 1, c, new QTableWidgetItem(forms::QStr(p ? p->GetCoordExpression(c) : std::string())));
  }
  // Item 2 must be the stacked layout made in the constructor: the cast is unchecked.
  auto* stack = static_cast<QStackedLayout*>(PanelData->layout()->itemAt(2)->layout());
  stack->setCurrentWidget(n > 0 ? static_cast<QWidget*>(StringGrid) : NoDataPanel);
  // Copying and deleting need an existing point; adding, inserting and reading from a file also
  // work on an empty list.
  btnCopyPoint->setEnabled(n > 0);
  btnInsertCopy->setEnabled(n > 0);
  btnDeletePoint->setEnabled(n > 0);
}

void TCurve3DPointsForm::SetCurrentData(TBasicElement* E) {
  TDataForm::SetCurrentData(E);
  auto* d = dynamic_cast<TQWCurve3DPoints*>(fData);
  if (!d) return;
  {
    // The spin box limits its value to 2 to 10. Without the guard a stored order of 12 would
    // become 10 in the box, and the handler would write that back to the curve.
    const forms::TFlagGuard refreshing(RefreshProcess);
    seOrder->setValue(d->fOrder);
    chkPeriodic->setChecked(d->Periodic);
    // a cubic spline has neither order nor period
    const bool spline = d->Kind() == ct3DSpline;
    seOrder->setHidden(spline);
    chkPeriodic->setHidden(spline);
    // The label belongs to the form layout and does not follow seOrder, so it is hidden
    // separately.
    if (auto* form = qobject_cast<QFormLayout*>(PanelData->layout()->itemAt(1)->layout()))
      if (QWidget* label = form->labelForField(seOrder)) label->setHidden(spline);
  }
  FillGrid();
}

// Takes the grid's texts over into the points. Texts are compared trimmed with the stored
// expressions and just the differing ones are written, so a call without a real edit reports no
// modification.
void TCurve3DPointsForm::ApplyConstSTringGridData(QTableWidget* Grid) {
  TDataForm::ApplyConstSTringGridData(Grid);
  auto* d = dynamic_cast<TQWCurve3DPoints*>(fData);
  // an undo puts back the curve before the grid shows it: the grid's old texts are no edit
  if (RefreshProcess || !d || Grid != StringGrid || (fDataOwner && fDataOwner->UnDoProcess)) return;
  bool changed = false;
  // Stops at the shorter of the two lists, since grid and points may differ in length for a
  // moment.
  for (int i = 0; i < d->Points.Count() && i + 1 < Grid->rowCount(); ++i) {
    auto* p = dynamic_cast<TQW3DPoint*>(d->Points[i]);
    if (!p) continue;
    for (int c = 1; c <= 3; ++c) {
      QTableWidgetItem* it = Grid->item(i + 1, c);
      const std::string t = Trim(it ? it->text().toStdString() : std::string());
      if (t == Trim(p->GetCoordExpression(c))) continue;
      p->SetCoordExpression(c, t);
      changed = true;
    }
  }
  if (changed) {
    // PointsCurve belongs to the old points and is dropped before the modification is reported,
    // because that report can lead to redrawing.
    d->PointsCurve.reset();
    SetDataModification(true);
  }
}

// Adds a point, new or copied from the selected one. Before puts it in front of the selected
// point; otherwise it goes to the end, also when it is a copy. With row 2 (point index 1) current
// among 3 points, Before gives index 1 and the plain case index 3.
void TCurve3DPointsForm::AddPoint(bool Before, bool Copy) {
  auto* d = dynamic_cast<TQWCurve3DPoints*>(fData);
  if (!d) return;
  const int selected = StringGrid->isVisible() || StringGrid->rowCount() > 1 ? StringGrid->currentRow() - 1 : -1;
  // The heading row gives -1 and a grid without a current cell gives -2, so neither counts as a
  // point.
  const bool onPoint = selected >= 0 && selected < d->Points.Count();
  // There is nothing to copy without a selected point. A new point needs none: with Before it is
  // then appended.
  if (Copy && !onPoint) {
    QApplication::beep();
    return;
  }
  auto p = std::make_unique<TQW3DPoint>(d->fElOwner);
  if (Copy) p->ElAssign(d->Points[selected], false);
  p->SetParent(d);
  const int at = Before && onPoint ? selected : d->Points.Count();
  d->Points.Insert(at, std::move(p));
  d->PointsCurve.reset();
  FillGrid();
  // Possible after FillGrid, which has made the row. The X cell of the new point becomes current,
  // ready for typing.
  StringGrid->setCurrentCell(at + 1, 1);
  SetModifiedControl(Copy ? (Before ? btnInsertCopy : btnCopyPoint) : (Before ? btnInsert : btnAddPoint));
  SetDataModification(true);
}

// Makes the point's row current, for a pick in the 3D window. A point that is not in this curve,
// or has no row yet, is ignored.
void TCurve3DPointsForm::SelectPoint(TBasicElement* P) {
  auto* d = dynamic_cast<TQWCurve3DPoints*>(fData);
  if (!d || !P) return;
  const int i = d->Points.IndexOf(P);
  if (i < 0 || i + 1 >= StringGrid->rowCount()) return;
  StringGrid->setCurrentCell(i + 1, 1);
}

void TCurve3DPointsForm::btnDeletePointClick() {
  auto* d = dynamic_cast<TQWCurve3DPoints*>(fData);
  const int i = StringGrid->currentRow() - 1;
  // The heading row gives i = -1 and is refused like a missing selection.
  if (!d || i < 0 || i >= d->Points.Count()) {
    QApplication::beep();
    return;
  }
  d->Points.Delete(i);
  d->PointsCurve.reset();
  FillGrid();
  SetModifiedControl(btnDeletePoint);
  SetDataModification(true);
}

void TCurve3DPointsForm::btnReadFromFileClick() {
  auto* d = dynamic_cast<TQWCurve3DPoints*>(fData);
  if (!d) return;
  std::string folder, name;
  if (!FileDialogEx(folder, name, "*.txt", "", "", 0, true)) return;
  const std::string path = folder.empty() ? name : folder + "/" + name;
  // A cancelled dialog or a failed read ends here without a modification being reported.
  if (!d->ReadFromTextFile(path)) return;
  {
    const forms::TFlagGuard refreshing(RefreshProcess);
    chkPeriodic->setChecked(false);
  }
  FillGrid();
  SetModifiedControl(btnReadFromFile);
  SetDataModification(true);
}

// ---------------------------------------------------------------- the curve

TCurveForm::TCurveForm(TWizardForm* Wizard, TDataForm* Owner) : TDataListForm(Wizard, Owner) {
  setObjectName("CurveForm");
  StdName = "Curve";
  // Gives the list form its way to create a curve, with the model as the constructor's two
  // arguments.
  DataClass = [](TQWCustomObject* m) -> std::unique_ptr<TBasicElement> { return std::make_unique<TQWCurve>(m, m); };
  SetTabsVisible(false);
  auto* layout = new QVBoxLayout(PanelForData);
  layout->setContentsMargins(4, 2, 4, 2);
  auto* top = new QFormLayout;
  cbCurveType = new QComboBox(PanelForData);
  cbCurveType->setObjectName("cbCurveType");
  // The index is used directly as the curve kind in SetCurveType, and kCurveIcons is indexed by
  // the same kind, so the entries must keep the order of TModelCurveType.
  cbCurveType->addItems({"X(p), Y(p), Z(p)", "2D", "3D B-spline", "3D spline"});
  top->addRow(cbCurveType);
  edNPoints = new TQwEdit(PanelForData);
  edNPoints->setObjectName("edNPoints");
  edNPoints->Button()->hide();
  top->addRow("N", edNPoints);
  layout->addLayout(top);
  PanelForLockedEnds = new QWidget(PanelForData);
  PanelForLockedEnds->setObjectName("PanelForLockedEnds");
  auto* locks = new QVBoxLayout(PanelForLockedEnds);
  chkLockedLeft = new QCheckBox(PanelForLockedEnds);
  chkLockedLeft->setObjectName("chkLockedLeft");
  chkLockedRight = new QCheckBox(PanelForLockedEnds);
  chkLockedRight->setObjectName("chkLockedRight");
  locks->addWidget(chkLockedLeft);
  locks->addWidget(chkLockedRight);
  layout->addWidget(PanelForLockedEnds);
  btnAnimate = new QToolButton(PanelForData);
  btnAnimate->setObjectName("btnAnimate");
  btnAnimate->setText(forms::ResQ(curveforms::kCurveMsgWindow));
  connect(btnAnimate, &QToolButton::clicked, this, [this] { btnAnimateClick(); });
  layout->addWidget(btnAnimate);
  btnCurvature = curveforms::CurveTool(PanelForData, "btnCurvature", curveforms::kCurveMsgCurvature);
  connect(btnCurvature, &QToolButton::clicked, this, [this] { btnCurvatureClick(); });
  layout->addWidget(btnCurvature);
  btnSave = new QToolButton(PanelForData);
  btnSave->setObjectName("btnSave");
  btnSave->setText("save as text");
  connect(btnSave, &QToolButton::clicked, this, [this] { btnSaveClick(); });
  layout->addWidget(btnSave);
  // the pages: where the curve's frame lies, and the data of its kind (shown first)
  pcCurve = new QTabWidget(PanelForData);
  pcCurve->setObjectName("pcCurve");
  tsPosition = new QWidget;
  tsPosition->setObjectName("tsPosition");
  auto* pos = new QVBoxLayout(tsPosition);
  PositionForm = new TPositionForm(Wizard, this);
  PositionForm->btnFromImage->hide();
  pos->addWidget(PositionForm->PanelData);
  pos->addStretch(1);
  // Moving the frame moves the curve, so the curve is refreshed before the change is reported.
  PositionForm->FONRefresh = [this] {
    if (TQWCurve* c = CurrentCurve()) c->Refresh();
    SetModifiedControl(GetEditedControl());
    SetDataModification(true);
  };
  tsData = new QWidget;
  tsData->setObjectName("tsData");
  // An empty layout for now: SetCurveType puts the page of the current kind into it.
  new QVBoxLayout(tsData);
  pcCurve->addTab(tsPosition, forms::ResQ(3565));
  pcCurve->addTab(tsData, forms::ResQ(48021));
  pcCurve->setCurrentWidget(tsData);
  layout->addWidget(pcCurve, 1);

  // activated is sent for a user's choice and not by setCurrentIndex, so showing a curve does not
  // come back here. An index below 0 puts the last kind back.
  connect(cbCurveType, &QComboBox::activated, this, [this](int k) {
    if (fShowing || NewDataInit) return;
    if (k < 0)
      cbCurveType->setCurrentIndex(fLCurveType);
    else
      SetCurveType(k);
  });
  edNPoints->OnExit = [this](TQwEdit*) { edNPointsExit(); };
  // Enter applies the number just as leaving the field does.
  edNPoints->OnKeyDown = [this](TQwEdit*, int& Key, Qt::KeyboardModifiers) {
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
      edNPointsExit();
      Key = 0;
    }
  };
  // One handler for both boxes; the pointer to member says which flag of the curve a box stands
  // for.
  auto lock = [this](QCheckBox* box, bool TQWCurve::*field) {
    connect(box, &QCheckBox::clicked, this, [this, box, field](bool on) {
      TQWCurve* c = CurrentCurve();
      if (!c || NewDataInit || c->*field == on) return;
      SetModifiedControl(box);
      c->*field = on;
      SetDataModification(true);
    });
  };
  lock(chkLockedLeft, &TQWCurve::LockedLeft);
  lock(chkLockedRight, &TQWCurve::LockedRight);
}

TCurveForm::~TCurveForm() {
  // Set before anything is deleted: SetDataModification and SetNodeChildren test it and leave the
  // curve, the window and the tree alone if deletion leads back to them.
  fDestroying = true;
  // the 3D window draws the curve's image: it goes first
  delete AnimationWindow.data();
  // the embedded form's panel lives in tsData
  delete CurrentForm;
  CurrentForm = nullptr;
}

// Null when nothing is shown or the data is of another class; the methods here test for this
// before using the curve.
TQWCurve* TCurveForm::CurrentCurve() const { return dynamic_cast<TQWCurve*>(fData); }

// Shows a curve under two flags, so that filling the controls is not taken for editing. Window and
// tree are updated after the flags are put back.
void TCurveForm::SetCurrentData(TBasicElement* E) {
  TDataListForm::SetCurrentData(E);
  TQWCurve* c = CurrentCurve();
  fShowing = true;
  const bool old = NewDataInit;
  NewDataInit = true;
  PositionForm->SetPosition(c ? c->sPosition.get() : nullptr);
  if (c) {
    PanelForLockedEnds->setVisible(!c->IsClosed());
    // Called with the curve's own kind, it swaps the page if needed and loads the data, but
    // converts nothing and reports no modification.
    SetCurveType(c->fCurveType);
    chkLockedLeft->setChecked(c->LockedLeft);
    chkLockedRight->setChecked(c->LockedRight);
    edNPoints->setText(QString::number(c->fNPointsGO));
  }
  NewDataInit = old;
  fShowing = false;
  RefreshAnimation();
  SetNodeChildren();
}

// The point where edits of the curve come together: the curve is refreshed first, then the base
// class is told, and last the 3D window is drawn from the refreshed curve. While data is loading
// or the form is being destroyed, just the base call is made.
void TCurveForm::SetDataModification(bool Value) {
  if (TQWCurve* c = CurrentCurve(); c && !NewDataInit && !fDestroying) {
    c->Refresh();
    // An edit can close or open the curve, and a closed one has no ends to lock.
    PanelForLockedEnds->setVisible(!c->IsClosed());
  }
  TDataListForm::SetDataModification(Value);
  if (!NewDataInit && !fDestroying) RefreshAnimation();
}

void TCurveForm::SetNodeChildren() {
  TQWCustomObject* model = fWizardForm ? fWizardForm->fWizardProject : nullptr;
  // the nodes go under the first element node of the first category, when there is one
  if (!model || fDestroying || !fWizardForm->ElementNode(0, 0)) return;
  // The form's own list goes first; without one, the model's curves are listed.
  const TEditList curves = FDataList ? FDataList : TEditList::Of(model->CurveList);
  std::vector<std::pair<std::string, int32_t>> children;
  for (int32_t i = 0; i < curves.Count(); ++i) {
    auto* c = dynamic_cast<TQWCurve*>(curves.Item(i));
    // A kind outside 0 to 3 gets -1, no icon, and does not index the table.
    const int32_t kind = c ? c->fCurveType : -1;
    children.emplace_back(curves.Item(i)->GetName(), kind >= 0 && kind < 4 ? curveforms::kCurveIcons[kind] : -1);
  }
  fWizardForm->SetElementChildren(0, 0, &children);
  // There is one child per list entry, in the same order, so the curve's index is also the index
  // of its node.
  const int32_t shown = fData ? curves.IndexOf(fData) : -1;
  if (shown < 0) return;
  fWizardForm->SetSelectedNodeQuiet(0, 0);
  fWizardForm->SelectChildNode(shown);
}

namespace {
// the curve's image made again, with its drawing data
void ImageForWindow(TQWCurve& C) {
  // The image may be missing after this call, so it is tested before use.
  C.CreateGO(true);
  if (C.CurveGO) C.CurveGO->Refresh();
}
}  // namespace

void TCurveForm::RefreshAnimation() {
  TQWCurve* c = CurrentCurve();
  if (!AnimationWindow) return;
  if (!c) {
    // no curve shown (the last one deleted): the window keeps no image of it
    AnimationWindow->SetDrawObject(nullptr);
    AnimationWindow->FormPaint();
    return;
  }
  ImageForWindow(*c);
  // the window's draw object follows the image even when it was made anew
  AnimationWindow->SetDrawObject(c->CurveGO.get());
  AnimationWindow->FormPaint();
}

namespace {
// the curve's 3D window: the image, then the form's marks of the curve
class TCurveAnimationWindow : public TInpAnimationWindow {
 public:
  // The window keeps a plain pointer to the form and draws through it, so it must not outlive the
  // form; the form's destructor deletes it first.
  TCurveAnimationWindow(QWidget* Parent, TCurveForm* Form) : TInpAnimationWindow(Parent), fForm(Form) {}
  void AdditionalDraw() override { fForm->DrawCurveMarks(); }

 private:
  TCurveForm* fForm;
};
}  // namespace

void TCurveForm::btnAnimateClick() {
  TQWCurve* c = CurrentCurve();
  // One window at a time: a second click while it is open does nothing.
  if (AnimationWindow || !c) return;
  auto* w = new TCurveAnimationWindow(PanelData->window(), this);
  // A widget with a parent would otherwise be placed inside it; this flag makes it a window of its
  // own that the parent still owns.
  w->setWindowFlag(Qt::Window, true);
  w->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->setWindowTitle(forms::ResQ(curveforms::kCurveMsgWindow));
  // the image alone; picks reach the curve's points without a model's wizard
  w->NeedObject = false;
  w->fQWSimpleObject = c->GetElOwner();
  // A size of 0 or less is not passed on, and the window keeps its own.
  if (TQWCustomObject* m = c->GetElOwner(); m && m->fObjectSize > 0) w->SetCharactSize(m->fObjectSize);
  w->SetDrawFull(false);
  // the image is no element of the model: a click on it selects nothing
  w->SelectionMode = smObject;
  w->OnSelectElement = [](TBasicElement*) {};
  w->OnSelectPoint = [this](TBasicElement* P) {
    // The page is looked up at the moment of the pick because a change of kind replaces it; pages
    // without a point grid ignore picks.
    if (auto* f = dynamic_cast<TCurve3DPointsForm*>(CurrentForm)) f->SelectPoint(P);
  };
  ImageForWindow(*c);
  w->SetDrawObject(c->CurveGO.get());
  // Makes the window square, with its initial height as the side.
  w->resize(w->height(), w->height());
  // Stored before the first painting: DrawCurveMarks reads AnimationWindow and draws nothing while
  // it is null.
  AnimationWindow = w;
  w->show();
  w->FormPaint();
}

// Draws the points and axes of a 3D point curve, and the locked ends for curves of other kinds
// too. Called by the window while it paints.
void TCurveForm::DrawCurveMarks() {
  TQWCurve* c = CurrentCurve();
  TInpAnimationWindow* w = AnimationWindow.data();
  if (!c || !w) return;
  // Without a presented position the frame is the origin with the identity matrix, so points are
  // drawn at their own coordinates.
  const bool positioned = c->sPosition && c->sPosition->Presented;
  const TVector3 at = positioned ? c->sPosition->GetPosition() : TVector3{0, 0, 0};
  const TMatrix3 R = positioned ? c->sPosition->GetOrientation() : TMatrix3{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  if (auto* d = dynamic_cast<TQWCurve3DPoints*>(c->CurveData.get())) {
    for (int32_t i = 0; i < d->Points.Count(); ++i) {
      auto* p = dynamic_cast<TQW3DPoint*>(d->Points[i]);
      if (!p) continue;
      TVector3 t;
      Mat3MulVec(R, p->Value(), false, t);
      // Rotated first, then shifted: with no rotation and the frame at (0, 0, 2), the point (1, 0,
      // 0) is drawn at (1, 0, 2).
      TVector3 r{t.x + at.x, t.y + at.y, t.z + at.z};
      w->DrawSinglePoint(r, p, -1, true, curveforms::kYellow);
    }
    w->DrawShortAxesEx(at, R, false, true, 1);
  }
  w->DrawCurveLockedEnds(*c, nullptr);
}

// Used both for showing a curve and for a kind chosen by the user. It makes the page for K,
// converts the curve if its kind differs, then loads the page; a K outside the known kinds is
// ignored.
void TCurveForm::SetCurveType(int32_t K) {
  TQWCurve* c = CurrentCurve();
  if (!c || K < ctExpression || K > ct3DSpline) return;
  // The page is kept when the kind stays the same, so moving between curves of one kind does not
  // rebuild it.
  if (K != fLCurveType || !CurrentForm) {
    delete CurrentForm;
    // Cleared at once, so nothing reached while the new page is built finds the deleted one.
    CurrentForm = nullptr;
    if (K == ctExpression)
      CurrentForm = new TCurveExpressionForm(fWizardForm, this);
    else if (K == ct2DPoints)
      CurrentForm = new TCurve2DPointsForm(fWizardForm, this);
    else
      CurrentForm = new TCurve3DPointsForm(fWizardForm, this);
    CurrentForm->PanelData->setParent(tsData);
    tsData->layout()->addWidget(CurrentForm->PanelData);
    CurrentForm->PanelData->show();
    fLCurveType = K;
  }
  // True for a user's choice; SetCurrentData passes the curve's own kind and skips this.
  if (c->fCurveType != K) {
    SetModifiedControl(cbCurveType);
    c->SetCurveType(static_cast<TModelCurveType>(K));
    SetDataModification(true);
  }
  // Comes after the conversion, so the page receives the data the curve holds now.
  if (CurrentForm) CurrentForm->ReplaceCurrentData(c->CurveData.get());
  // Read from the curve and not from K, so the combo shows the kind it really has.
  cbCurveType->setCurrentIndex(c->fCurveType);
}

void TCurveForm::btnCurvatureClick() {
  TQWCurve* c = CurrentCurve();
  if (!c) return;
  // At least two samples, since n - 1 is a divisor below.
  const int32_t n = std::max(2, c->fNPointsGO);
  std::vector<double> k;
  c->Curvature(k, n);
  inputforms::TVisualCurve curve;
  curve.Caption = GetResText(curveforms::kCurveMsgCurvature);
  // Sample i belongs to the parameter a + i(b - a)/(n - 1): with limits 0 and 1 and n = 5 these
  // are 0, 0.25, 0.5, 0.75 and 1. The horizontal value is GetLength at that parameter, not the
  // parameter itself.
  const double a = c->PMin(), b = c->PMax();
  for (int32_t i = 0; i < static_cast<int32_t>(k.size()); ++i)
    curve.Points.emplace_back(c->GetLength(a + i * (b - a) / (n - 1)), k[static_cast<size_t>(i)]);
  inputforms::TVisualWindow window;
  window.Title = GetResText(curveforms::kCurveMsgCurvatureTitle);
  CallService(inputforms::Services().ShowCurves, PanelData, window, std::vector<inputforms::TVisualCurve>{curve});
}

void TCurveForm::btnSaveClick() {
  TQWCurve* c = CurrentCurve();
  if (!c) return;
  std::string folder, name;
  if (!ChooseSaveFile(folder, name, "*.txt")) return;
  // An empty folder leaves the name as it is, without a leading slash.
  const std::string path = folder.empty() ? name : folder + "/" + name;
  if (!c->SaveAsText(path)) AppMessageDlg(FormatOneString(GetResText(461), path), mtError, mbOK);
}

// Checks and applies the number of points. The sign is dropped and 2 is the least value: "-7"
// becomes 7, "1" becomes 2. Text that is empty or not wholly a number, such as "12a", brings a
// message and the old number back.
void TCurveForm::edNPointsExit() {
  TQWCurve* c = CurrentCurve();
  if (!c || NewDataInit) return;
  const std::string text = edNPoints->text().trimmed().toStdString();
  char* end = nullptr;
  const long v = text.empty() ? 0 : std::strtol(text.c_str(), &end, 10);
  // The test for empty text must come first: end is still null then and cannot be read.
  if (text.empty() || *end != '\0') {
    AppMessageDlg(GetResText(682), mtError, mbOK);
    edNPoints->setText(QString::number(c->fNPointsGO));
    edNPoints->setFocus();
    return;
  }
  long n = std::labs(v);
  if (n < 2) n = 2;
  edNPoints->setText(QString::number(n));
  // The field has already been rewritten in its corrected form; an unchanged number is not
  // reported as a modification.
  if (n == c->fNPointsGO) return;
  SetModifiedControl(edNPoints);
  c->fNPointsGO = static_cast<int32_t>(n);
  SetDataModification(true);
}

}  // namespace qw

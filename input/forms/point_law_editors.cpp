/*
 * Builds the editor panels for force laws given by a graph or a table and keeps their widgets in
 * step with the law held in fData. The base constructor creates the shared fields and leaves
 * PanelData2 empty; the derived constructors lay their own controls out in it. SetCurrentData
 * copies the law into the widgets, and the handlers copy a user's change back, name the control
 * with SetModifiedControl and then report it with SetDataModification. While fFilling or
 * NewDataInit is set the shared handlers return at once, so loading a law is not recorded as an
 * edit. The table form redraws its whole grid from the law after adding, copying or deleting a
 * point.
 */
#include "input/forms/point_law_editors.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedLayout>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/contours/contour.h"
#include "foundation/forms/qw_edit.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "input/forms/form_util.h"
#include "input/forms/services.h"
#include "model/bodies/points.h"
#include "model/custom_object.h"
#include "model/forces/scalar_force.h"
#include "modeltext/error_code_messages.h"
#include "results/forms/continuum_views.h"
#include "results/forms/curve_editor.h"
#include "results/forms/point_grid.h"

namespace qw {

using forms::QStr;
using forms::ResQ;

namespace pointlaws {

// Numbers of resource texts, turned into words by ResQ or GetResText. kLawMsgCurveSegments is a
// pattern: FormatOneString puts the segment count into it.
constexpr int32_t kLawMsgCurveSegments = 667, kLawMsgNone = 722;
constexpr int32_t kLawMsgArgument = 3547, kLawMsgCompressionPositive = 3548, kLawMsgVariable = 3549, kLawMsgTieLength = 3550,
                  kLawMsgTieValue = 3551, kLawMsgTieByAbscissa = 3552, kLawMsgTieByForce = 3553, kLawMsgPeriodic = 3554,
                  kLawMsgMultiplier = 3555, kLawMsgAddPoint = 3556, kLawMsgDeletePoint = 3557, kLawMsgCopyPoint = 3558,
                  kLawMsgShowGraph = 3559, kLawMsgNoPoints = 3560, kLawMsgForce = 475,
                  kLawMsgGraphTitle = 652;

// The last argument is a resource number, not a caption. The parent widget owns the button, so
// nothing here deletes it.
QToolButton* LawTool(QWidget* parent, const char* name, int32_t text) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(ResQ(text));
  return b;
}

// Creates the field and sets its expression type, no more: a caller that wants its text stored
// must still pass it to BindExpressionEdit.
TQwEdit* LawConstEdit(QWidget* parent, const char* name) {
  auto* e = new TQwEdit(parent);
  e->setObjectName(name);
  e->SetExpressionType(etAdvancedConst);
  return e;
}

}  // namespace pointlaws

using namespace pointlaws;

// ================================================================ shared fields

TBFrcCustomPointForm::TBFrcCustomPointForm(TWizardForm* Wizard, TDataForm* Owner) : TDataForm(Wizard, Owner) {
  setObjectName("BFrcCustomPointForm");
  // Widgets appear from top to bottom in the order they are added to this layout, which is also
  // why PanelData2 comes last.
  auto* outer = new QVBoxLayout(PanelData);
  outer->setContentsMargins(4, 2, 4, 2);
  rgAbscissaType = new QGroupBox(ResQ(kLawMsgArgument), PanelData);
  rgAbscissaType->setObjectName("rgAbscissaType");
  auto* al = new QHBoxLayout(rgAbscissaType);
  // The position of a word is the number stored in ForceDescriptionType, so this order must agree
  // with TBForceDescriptionType: a click on "t" stores 2, and a stored 2 checks "t" again in
  // SetCurrentData.
  const char* words[4] = {"x", "v", "t", "var"};
  for (int i = 0; i < 4; ++i) {
    auto* r = new QRadioButton(words[i], rgAbscissaType);
    r->setObjectName(QString("rgAbscissaType%1").arg(i));
    al->addWidget(r);
    rgAbscissaTypeItems.push_back(r);
    // Qt emits clicked for a user's click but not for setChecked, so checking a button while a law
    // is loaded does not reach this handler.
    connect(r, &QRadioButton::clicked, this, [this, i] { rgAbscissaTypeClick(i); });
  }
  outer->addWidget(rgAbscissaType);

  // The check box has a panel of its own so that ShowPanels can hide it without leaving the row
  // behind; the variable and the tie are wrapped for the same reason.
  PanelPositiveType = new QWidget(PanelData);
  PanelPositiveType->setObjectName("PanelPositiveType");
  auto* pl = new QHBoxLayout(PanelPositiveType);
  pl->setContentsMargins(0, 0, 0, 0);
  chkCompressionPositive = new QCheckBox(ResQ(kLawMsgCompressionPositive), PanelPositiveType);
  chkCompressionPositive->setObjectName("chkCompressionPositive");
  pl->addWidget(chkCompressionPositive);
  outer->addWidget(PanelPositiveType);

  PanelVariable = new QWidget(PanelData);
  PanelVariable->setObjectName("PanelVariable");
  auto* vl = new QFormLayout(PanelVariable);
  vl->setContentsMargins(0, 0, 0, 0);
  cbVariable = new QComboBox(PanelVariable);
  cbVariable->setObjectName("cbVariable");
  vl->addRow(ResQ(kLawMsgVariable), cbVariable);
  outer->addWidget(PanelVariable);

  Panelfor1 = new QWidget(PanelData);
  Panelfor1->setObjectName("Panelfor1");
  auto* tl = new QFormLayout(Panelfor1);
  tl->setContentsMargins(0, 0, 0, 0);
  edOriginXValue = LawConstEdit(Panelfor1, "edOriginXValue");
  edOriginYValue = LawConstEdit(Panelfor1, "edOriginYValue");
  tl->addRow(ResQ(kLawMsgTieLength), edOriginXValue);
  tl->addRow(ResQ(kLawMsgTieValue), edOriginYValue);
  rgAdjustmentType = new QGroupBox(Panelfor1);
  rgAdjustmentType->setObjectName("rgAdjustmentType");
  auto* jl = new QHBoxLayout(rgAdjustmentType);
  for (int i = 0; i < 2; ++i) {
    // Button 0 stands for XAdjustment true and button 1 for false; the handler below and
    // SetCurrentData both rely on this order.
    auto* r = new QRadioButton(ResQ(i == 0 ? kLawMsgTieByAbscissa : kLawMsgTieByForce), rgAdjustmentType);
    r->setObjectName(QString("rgAdjustmentType%1").arg(i));
    jl->addWidget(r);
    rgAdjustmentTypeItems.push_back(r);
    connect(r, &QRadioButton::clicked, this, [this, i] {
      TBFrcCustomPoints* law = Law();
      // A click on the button that is already chosen changes nothing and must not mark the data
      // modified. With i = 1 and XAdjustment false, the comparison false == false ends the handler
      // here.
      if (fFilling || NewDataInit || !law || law->XAdjustment == (i == 0)) return;
      law->XAdjustment = i == 0;
      SetModifiedControl(rgAdjustmentTypeItems[static_cast<size_t>(i)]);
      SetDataModification(true);
    });
  }
  tl->addRow(rgAdjustmentType);
  outer->addWidget(Panelfor1);

  // ShowPanels does not touch this panel, so the period flag stays available for x, v, t and var
  // alike.
  PanelPeriodic = new QWidget(PanelData);
  PanelPeriodic->setObjectName("PanelPeriodic");
  auto* ql = new QHBoxLayout(PanelPeriodic);
  ql->setContentsMargins(0, 0, 0, 0);
  chkPeriodic = new QCheckBox(ResQ(kLawMsgPeriodic), PanelPeriodic);
  chkPeriodic->setObjectName("chkPeriodic");
  ql->addWidget(chkPeriodic);
  outer->addWidget(PanelPeriodic);

  // No layout is set here because a widget takes just one, and the derived constructors install
  // theirs. The stretch of 1 gives this panel the spare height.
  PanelData2 = new QWidget(PanelData);
  PanelData2->setObjectName("PanelData2");
  outer->addWidget(PanelData2, 1);

  // both tie texts are stored when either changed
  for (TQwEdit* e : {edOriginXValue, edOriginYValue})
    BindExpressionEdit(e, [this](const std::string&) {
      if (TBFrcCustomPoints* law = Law()) {
        law->OriginXValue = edOriginXValue->text().toStdString();
        law->OriginYValue = edOriginYValue->text().toStdString();
      }
    });
  // Connects a check box to a bool member of the law, named by a member pointer, so one handler
  // body serves both flags. The inner lambda copies box and field because it outlives this
  // constructor; capturing them by reference would leave it with dangling references.
  auto flag = [this](QCheckBox* box, bool TBFrcCustomPoints::*field) {
    connect(box, &QCheckBox::clicked, this, [this, box, field] {
      TBFrcCustomPoints* law = Law();
      if (fFilling || NewDataInit || !law || law->*field == box->isChecked()) return;
      law->*field = box->isChecked();
      SetModifiedControl(box);
      SetDataModification(true);
    });
  };
  flag(chkPeriodic, &TBFrcCustomPoints::Periodic);
  flag(chkCompressionPositive, &TBFrcCustomPoints::CompressionPositive);
  // The signal activated comes from a user's choice, not from clear, addItem or setCurrentIndex,
  // so refilling the list in SetCurrentData does not overwrite law->Variable.
  connect(cbVariable, &QComboBox::activated, this, [this] {
    TBFrcCustomPoints* law = Law();
    const std::string name = cbVariable->currentText().toStdString();
    if (fFilling || NewDataInit || !law || law->Variable == name) return;
    law->Variable = name;
    SetModifiedControl(cbVariable);
    SetDataModification(true);
  });
}

// Casts fData afresh at each call, so no second pointer can go stale. The result is null when
// there is no data or it is of another type, and callers must test it.
TBFrcCustomPoints* TBFrcCustomPointForm::Law() const { return dynamic_cast<TBFrcCustomPoints*>(fData); }

// The base call comes before Law() because Law() reads fData. With no suitable law the method
// leaves the widgets as they are.
void TBFrcCustomPointForm::SetCurrentData(TBasicElement* E) {
  TDataForm::SetCurrentData(E);
  TBFrcCustomPoints* law = Law();
  if (!law) return;
  const forms::TFlagGuard filling(fFilling);
  const int kind = static_cast<int>(law->ForceDescriptionType);
  // The range test keeps the index inside the vector of four buttons; a value outside 0..3 has no
  // button to check.
  if (kind >= 0 && kind < 4) rgAbscissaTypeItems[static_cast<size_t>(kind)]->setChecked(true);
  edOriginXValue->setText(QStr(law->OriginXValue));
  edOriginYValue->setText(QStr(law->OriginYValue));
  SetCExprHint(edOriginXValue);
  SetCExprHint(edOriginYValue);
  chkCompressionPositive->setChecked(law->CompressionPositive);
  rgAdjustmentTypeItems[law->XAdjustment ? 0 : 1]->setChecked(true);
  chkPeriodic->setChecked(law->Periodic);
  // The list is rebuilt at each load because the variables belong to the law's model, and another
  // law may come from another model.
  cbVariable->clear();
  if (TQWCustomObject* model = law->GetElOwner())
    for (const TNamedEntry& v : model->GetVariableList(etGeneralExpression)) cbVariable->addItem(QStr(v.Text));
  // findText gives -1 when the stored name is not among the model's variables. The name is then
  // appended and selected, so the user sees what the law really holds. With the list a, b and the
  // stored name c, c becomes item 2 and count() - 1 = 2 selects it.
  const int at = cbVariable->findText(QStr(law->Variable));
  if (at >= 0)
    cbVariable->setCurrentIndex(at);
  else if (!law->Variable.empty()) {
    cbVariable->addItem(QStr(law->Variable));
    cbVariable->setCurrentIndex(cbVariable->count() - 1);
  } else {
    // Qt selects the first item by itself when items are added to an empty combo box. Without this
    // line a law that has no variable would look as if it used the first one.
    cbVariable->setCurrentIndex(-1);
  }
  ShowPanels();
}

// The compression sign applies to x and v, the tie to x alone, and the variable to var. With t as
// the argument, these three panels are all hidden.
void TBFrcCustomPointForm::ShowPanels() {
  TBFrcCustomPoints* law = Law();
  if (!law) return;
  const TBForceDescriptionType k = law->ForceDescriptionType;
  PanelPositiveType->setVisible(k == bfdtX || k == bfdtV);
  Panelfor1->setVisible(k == bfdtX);
  PanelVariable->setVisible(k == bfdtVar);
}

// Item is the index of the clicked button and becomes the enum value by a cast, hence the test for
// 0..3. Choosing the current argument again records no change.
void TBFrcCustomPointForm::rgAbscissaTypeClick(int Item) {
  TBFrcCustomPoints* law = Law();
  if (fFilling || NewDataInit || !law || Item < 0 || Item > 3) return;
  if (law->ForceDescriptionType != Item) {
    law->ForceDescriptionType = static_cast<TBForceDescriptionType>(Item);
    SetModifiedControl(rgAbscissaTypeItems[static_cast<size_t>(Item)]);
    SetDataModification(true);
  }
  ShowPanels();
}

// ================================================================ one curve

TBFrcCurveForm::TBFrcCurveForm(TWizardForm* Wizard, TDataForm* Owner) : TBFrcCustomPointForm(Wizard, Owner) {
  // The base constructor has already run, so PanelData2 exists and is ready for a layout.
  setObjectName("BFrcCurveForm");
  auto* l = new QFormLayout(PanelData2);
  l->setContentsMargins(0, 0, 0, 0);
  ComboEdit1 = new QLineEdit(PanelData2);
  ComboEdit1->setObjectName("ComboEdit1");
  ComboEdit1->setReadOnly(true);
  btnEditCurve = LawTool(PanelData2, "btnEditCurve", 3591);
  btnEditCurve->setText("...");
  auto* curveRow = new QHBoxLayout;
  curveRow->addWidget(ComboEdit1, 1);
  curveRow->addWidget(btnEditCurve);
  l->addRow(curveRow);
  connect(btnEditCurve, &QToolButton::clicked, this, [this] { btnEditCurveClick(); });
  edMultiplier = LawConstEdit(PanelData2, "edMultiplier");
  l->addRow(ResQ(kLawMsgMultiplier), edMultiplier);
  // The cast is made when the text is stored, not once at construction, because fData changes with
  // each law shown.
  BindExpressionEdit(edMultiplier, [this](const std::string& text) {
    if (auto* law = dynamic_cast<TBFrcPoints*>(fData)) law->Multiplier = text;
  });
}

void TBFrcCurveForm::SetCurrentData(TBasicElement* E) {
  TBFrcCustomPointForm::SetCurrentData(E);
  auto* law = dynamic_cast<TBFrcPoints*>(fData);
  if (!law) return;
  // A missing curve counts as zero segments, so a null Curve and an empty one show the same text.
  const int32_t n = law->Curve ? law->Curve->Count() : 0;
  ComboEdit1->setText(n > 0 ? QStr(FormatOneString(GetResText(kLawMsgCurveSegments), std::to_string(n)))
                            : ResQ(kLawMsgNone));
  edMultiplier->setText(QStr(law->Multiplier));
  SetCExprHint(edMultiplier);
}

// The curve window works on the law's own Curve object, so nothing is copied back here. The result
// tells whether it was changed; if not, the method leaves without marking the data.
void TBFrcCurveForm::btnEditCurveClick() {
  auto* law = dynamic_cast<TBFrcPoints*>(fData);
  if (!law || !law->Curve) return;
  // the characteristic in the curve editor: lines and first-order splines,
  // a function of x, unequal scales, no contour parameter
  const bool changed = EditContinuum(*law->Curve, PlotWindowClass, [](TPlotWindow& p) {
    // The set has one bit for each permitted curve type, the bit number being the enum value.
    p.SetCurveSet((1u << ctLine) | (1u << ctSpline1));
    p.SetFunctionOnly(true);
    // Disabling the control keeps the user from switching off the restriction set just above it.
    p.sbFunctionOnly->setEnabled(false);
    p.SetEqualScales(false);
    p.PltPntInspector->gbParameters->hide();
  });
  if (!changed) return;
  SetModifiedControl(btnEditCurve);
  SetDataModification(true);
  ReplaceCurrentData(law);
}

// ================================================================ point table

TBFrcPointsSymbForm::TBFrcPointsSymbForm(TWizardForm* Wizard, TDataForm* Owner)
    : TBFrcCustomPointForm(Wizard, Owner) {
  // Fills PanelData2 with a row of buttons above a stack that shows either the table or the text
  // for an empty law.
  setObjectName("BFrcPointsSymbForm");
  auto* l = new QVBoxLayout(PanelData2);
  l->setContentsMargins(0, 0, 0, 0);
  auto* buttons = new QHBoxLayout;
  btnAddPoint = LawTool(PanelData2, "btnAddPoint", kLawMsgAddPoint);
  btnCopyPoint = LawTool(PanelData2, "btnCopyPoint", kLawMsgCopyPoint);
  btnDeletePoint = LawTool(PanelData2, "btnDeletePoint", kLawMsgDeletePoint);
  btnVisualize = LawTool(PanelData2, "btnVisualize", kLawMsgShowGraph);
  for (QToolButton* b : {btnAddPoint, btnCopyPoint, btnDeletePoint, btnVisualize}) buttons->addWidget(b);
  buttons->addStretch(1);
  l->addLayout(buttons);
  auto* stack = new QStackedLayout;
  // Both Qt headers are hidden and row 0 of the table plays their part. Point i therefore sits in
  // row i + 1, a shift that the other methods of this form repeat.
  StringGrid = new QTableWidget(1, 3, PanelData2);
  StringGrid->setObjectName("StringGrid");
  StringGrid->horizontalHeader()->hide();
  StringGrid->verticalHeader()->hide();
  const QString heads[3] = {"", " X", " Y"};
  for (int c = 0; c < 3; ++c) {
    auto* it = new QTableWidgetItem(heads[c]);
    // Enabled without the editable flag: the heading can be seen but not typed over.
    it->setFlags(Qt::ItemIsEnabled);
    StringGrid->setItem(0, c, it);
  }
  // Columns 1 and 2 hold the X and Y expressions. ExprTypes is indexed by column, so its first
  // entry stands for the row number, which is no expression.
  ModifiedCell.NumericCols.set(1);
  ModifiedCell.NumericCols.set(2);
  ModifiedCell.ExprTypes = {etExprNoType, etAdvancedConst, etAdvancedConst};
  BindConstStringGrid(StringGrid, 1);
  // The filter catches the keyboard shortcuts for adding and deleting points before the table
  // handles the key.
  StringGrid->installEventFilter(this);
  NoDataPanel = new QLabel(ResQ(kLawMsgNoPoints), PanelData2);
  NoDataPanel->setObjectName("NoDataPanel");
  stack->addWidget(StringGrid);
  stack->addWidget(NoDataPanel);
  // FillGrid fetches this stack as item 1 of the layout and casts it without a check. A widget or
  // layout inserted before it would make that cast wrong.
  l->addLayout(stack, 1);
  connect(btnAddPoint, &QToolButton::clicked, this, [this] { btnAddPointClick(); });
  connect(btnCopyPoint, &QToolButton::clicked, this, [this] { btnCopyPointClick(); });
  connect(btnDeletePoint, &QToolButton::clicked, this, [this] { btnDeletePointClick(); });
  connect(btnVisualize, &QToolButton::clicked, this, [this] { btnVisualizeClick(); });
}

void TBFrcPointsSymbForm::btnVisualizeClick() {
  auto* law = dynamic_cast<TBFrcPointsSymb*>(fData);
  if (!law || law->Points.Count() == 0) return;
  inputforms::TVisualCurve curve;
  // the force element's name: the law is named after it
  TBasicElement* owner = GetRootForm() ? GetRootForm()->fData : nullptr;
  std::string name = law->GetName();
  // The law's own name wins; the name of the root form's element is used when the law has none.
  if (name.empty() && owner) name = owner->GetName();
  curve.Caption = GetResText(kLawMsgForce) + ": " + name;
  curve.Color = 0;
  curve.Marker = 3;
  curve.MarkedLine = true;
  for (int32_t i = 0; i < law->Points.Count(); ++i) {
    // Value() supplies numbers for the coordinate expressions. Components count from 1, and the
    // first two are the X and Y of the graph.
    const TVector3 p = law->Points[i]->Value();
    curve.Points.emplace_back(p(1), p(2));
  }
  inputforms::TVisualWindow window;
  window.Title = GetResText(kLawMsgGraphTitle);
  window.Height = PanelData->height();
  CallService(inputforms::Services().ShowCurves, PanelData, window, std::vector<inputforms::TVisualCurve>{curve});
}

// Rebuilds the point rows from the law. Replacing items can set off the grid's change handling,
// and the fFilling guard makes ApplyConstSTringGridData return before it compares a half-filled
// table with the law.
void TBFrcPointsSymbForm::FillGrid() {
  auto* law = dynamic_cast<TBFrcPointsSymb*>(fData);
  if (!law) return;
  const forms::TFlagGuard filling(fFilling);
  const int n = law->Points.Count();
  // One extra row for the heading: three points give four rows. The heading items in row 0 survive
  // because the row count never falls below 1.
  StringGrid->setRowCount(n + 1);
  for (int i = 0; i < n; ++i) {
    auto* number = new QTableWidgetItem(QString::number(i + 1));
    number->setFlags(Qt::ItemIsEnabled);
    StringGrid->setItem(i + 1, 0, number);
    for (int c = 1; c <= 2; ++c)
      StringGrid->setItem(i + 1, c, new QTableWidgetItem(QStr(law->Points[i]->GetCoordExpression(c))));
  }
  // Item 0 is the row of buttons and item 1 the stack, as the constructor added them.
  auto* stack = static_cast<QStackedLayout*>(PanelData2->layout()->itemAt(1)->layout());
  stack->setCurrentWidget(n > 0 ? static_cast<QWidget*>(StringGrid) : NoDataPanel);
  // Without points there is nothing to draw, copy or delete, while the add button stays usable so
  // that a first point can be made.
  btnVisualize->setEnabled(n > 0);
  btnCopyPoint->setEnabled(n > 0);
  btnDeletePoint->setEnabled(n > 0);
}

// The shared fields come first, since FillGrid reads fData too.
void TBFrcPointsSymbForm::SetCurrentData(TBasicElement* E) {
  TBFrcCustomPointForm::SetCurrentData(E);
  FillGrid();
}

// Compares every coordinate cell with the law and stores those that differ, so it need not know
// which cell was edited.
void TBFrcPointsSymbForm::ApplyConstSTringGridData(QTableWidget* Grid) {
  TBFrcCustomPointForm::ApplyConstSTringGridData(Grid);
  auto* law = dynamic_cast<TBFrcPointsSymb*>(fData);
  // an undo puts back the law before the grid shows it: the grid's old texts are no edit
  if (fFilling || !law || Grid != StringGrid || (fDataOwner && fDataOwner->UnDoProcess)) return;
  bool changed = false;
  // Both limits are needed, as the grid and the law may differ in length. With three points and
  // three rows, heading included, points 0 and 1 are read and point 2 is left alone.
  for (int i = 0; i < law->Points.Count() && i + 1 < Grid->rowCount(); ++i)
    for (int c = 1; c <= 2; ++c) {
      QTableWidgetItem* it = Grid->item(i + 1, c);
      // A cell without an item reads as an empty text. Both sides are trimmed, so added spaces
      // alone do not count as an edit.
      const std::string t = Trim(it ? it->text().toStdString() : std::string());
      if (t == Trim(law->Points[i]->GetCoordExpression(c))) continue;
      law->Points[i]->SetCoordExpression(c, t);
      changed = true;
    }
  // Reported once after the loop, so several changed cells make one modification.
  if (changed) SetDataModification(true);
}

void TBFrcPointsSymbForm::btnAddPointClick() {
  auto* law = dynamic_cast<TBFrcPointsSymb*>(fData);
  if (!law) return;
  auto p = std::make_unique<TQW3DPoint>(law->GetElOwner());
  // The parent must be set before the next line, because p is null once it has been moved into
  // Points.
  p->SetParent(law);
  law->Points.Add(std::move(p));
  FillGrid();
  // The count after adding equals the row of the new point, thanks to the heading row: the third
  // point is in row 3. FillGrid has to run first, or that row would not exist yet.
  StringGrid->setCurrentCell(law->Points.Count(), 1);
  SetModifiedControl(btnAddPoint);
  SetDataModification(true);
}

void TBFrcPointsSymbForm::btnCopyPointClick() {
  auto* law = dynamic_cast<TBFrcPointsSymb*>(fData);
  // Row 0 is the heading and gives -1; no current cell gives -2. Both fail the range test and end
  // in a beep.
  const int i = StringGrid->currentRow() - 1;
  if (!law || i < 0 || i >= law->Points.Count()) {
    QApplication::beep();
    return;
  }
  auto p = std::make_unique<TQW3DPoint>(law->GetElOwner());
  p->SetParent(law);
  // Copies the expressions and not their values, so a coordinate written with identifiers stays
  // symbolic. The new point goes to the end of the table, not next to its source.
  for (int c = 1; c <= 2; ++c) p->SetCoordExpression(c, law->Points[i]->GetCoordExpression(c));
  law->Points.Add(std::move(p));
  FillGrid();
  StringGrid->setCurrentCell(law->Points.Count(), 1);
  SetModifiedControl(btnCopyPoint);
  SetDataModification(true);
}

void TBFrcPointsSymbForm::btnDeletePointClick() {
  auto* law = dynamic_cast<TBFrcPointsSymb*>(fData);
  const int i = StringGrid->currentRow() - 1;
  if (!law || i < 0 || i >= law->Points.Count()) {
    QApplication::beep();
    return;
  }
  // The index is the row less one: row 2 removes point 1. FillGrid then numbers the remaining rows
  // again without a gap.
  law->Points.Delete(i);
  FillGrid();
  SetModifiedControl(btnDeletePoint);
  SetDataModification(true);
}

// Ctrl with plus or minus on the numeric keypad adds or deletes a point. Returning true keeps the
// key from the table, which could otherwise take it as input for a cell; other events go on to the
// base filter.
bool TBFrcPointsSymbForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == StringGrid && Event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(Event);
    if ((k->modifiers() & Qt::ControlModifier) && (k->modifiers() & Qt::KeypadModifier)) {
      if (k->key() == Qt::Key_Plus) {
        btnAddPointClick();
        return true;
      }
      if (k->key() == Qt::Key_Minus) {
        btnDeletePointClick();
        return true;
      }
    }
  }
  return TBFrcCustomPointForm::eventFilter(Watched, Event);
}

}  // namespace qw

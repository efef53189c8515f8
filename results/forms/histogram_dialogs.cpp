/*
 * Builds the two settings dialogs of the histogram window and moves values between them and the
 * window. For the whole window, THistogramForm::FillParametersForm copies its state into the
 * controls, the dialog checks the range on OK, and ApplyParameters writes the controls back once
 * the dialog was accepted. For a single bar, THistPropertyForm keeps a pointer to it and writes to
 * it directly on OK. Both dialogs share the colour and fill boxes, in which a current index of -1
 * means that no common value is shown and the bars keep what they have.
 */
#include "results/forms/histogram_dialogs.h"

#include <cmath>
#include <cstdio>

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "foundation/forms/qw_list_view.h"
#include "foundation/messages.h"
#include "modeltext/statement_values.h"
#include "results/forms/graph_dialogs.h"
#include "results/forms/graph_window.h"
#include "results/forms/histogram_window.h"
#include "results/graphs/graph_texts.h"

namespace qw {

namespace {

// a colour sample and the button that changes it, in one row of the form
void HistColorRow(QFormLayout* form, const char* caption, QLabel*& sample, const char* sampleName, QPushButton*& button,
                  const char* buttonName, const char* buttonText) {
  // The form layout must already be installed on its page, because the sample and the button take
  // that page as their parent. Both come back through the reference parameters, and connecting the
  // button is left to the caller.
  QWidget* page = form->parentWidget();
  sample = MakeNamed<QLabel>(page, sampleName);
  sample->setFixedSize(24, 16);
  button = MakeNamed<QPushButton>(page, buttonName);
  button->setText(buttonText);
  auto* row = new QHBoxLayout;
  row->addWidget(sample);
  row->addWidget(button);
  form->addRow(caption, row);
}

// the OK (default) and Cancel buttons at the right of a row
QHBoxLayout* HistButtons(QWidget* parent, QPushButton*& ok, const char* okName, QPushButton*& cancel,
                         const char* cancelName) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  ok = MakeNamed<QPushButton>(parent, okName);
  ok->setText("OK");
  // As the default button, OK also answers the Enter key. Neither button is connected here; each
  // dialog wires its own pair.
  ok->setDefault(true);
  cancel = MakeNamed<QPushButton>(parent, cancelName);
  cancel->setText("Cancel");
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

// a calculator edit of 10 decimals
void HistSetNumber(QLineEdit* e, double v) {
  char b[64];
  // The format keeps up to ten significant digits, not ten places after the point: 1234.56789012
  // is shown as 1234.56789. Reading such a text back can therefore give a slightly different
  // number.
  std::snprintf(b, sizeof b, "%.10g", v);
  e->setText(b);
}

// Reads an edit without reporting errors: text that does not parse, or that gives an infinity or
// NaN, yields the fallback. ApplyParameters passes the current setting as the fallback, so a
// mistyped field leaves that setting as it was.
double HistNumber(const QLineEdit* e, double fallback) {
  int32_t err = 0;
  const double v = StrToFloatValue(e->text().trimmed().toStdString(), err);
  return err == 0 && std::isfinite(v) ? v : fallback;
}

void HistSwatch(QLabel* l, TGraphColor c) {
  // A pixmap with a zero side is null and could not be filled, so a label without a size gets the
  // 24 by 16 of the colour rows.
  QPixmap px(l->width() > 0 ? l->width() : 24, l->height() > 0 ? l->height() : 16);
  px.fill(ToQColor(c));
  l->setPixmap(px);
}

}  // namespace

// Each item has only a picture for the user; the colour itself is stored as uint item data.
// SetHistColorBox searches by that data and the readers take it back with toUInt, so all of them
// must keep to the same type.
void FillHistColorBox(QComboBox* Box) {
  Box->clear();
  for (TGraphColor c : StandardColors) {
    QPixmap px(28, 12);
    px.fill(ToQColor(c));
    Box->addItem(QIcon(px), QString(), QVariant::fromValue<uint>(c));
  }
}

void SetHistColorBox(QComboBox* Box, TGraphColor C) {
  int i = Box->findData(QVariant::fromValue<uint>(C));
  // findData gives -1 for a colour not in the box. It is then appended as one more entry and
  // selected, and a later call with the same colour finds that entry instead of adding another.
  if (i < 0) {
    QPixmap px(28, 12);
    px.fill(ToQColor(C));
    Box->addItem(QIcon(px), QString(), QVariant::fromValue<uint>(C));
    i = Box->count() - 1;
  }
  Box->setCurrentIndex(i);
}

// The position of an item is the brush style index itself: the dialogs pass currentIndex straight
// to SetBrushStyleIndex. The order of the names and pictures must therefore stay in step with
// those indices.
void FillHistBrushBox(QComboBox* Box) {
  Box->clear();
  static const char* names[8] = {"Solid",      "Clear",       "Horizontal", "Vertical",
                                 "Forward diagonal", "Backward diagonal", "Cross", "Diagonal cross"};
  const std::vector<QImage>& pictures = dmGraph().ImageListBrushStyles;
  for (int i = 0; i < 8; ++i) {
    QIcon icon;
    // When there are fewer than eight pictures, the remaining items are still added with an empty
    // icon, so that the indices do not shift. The style's name appears only as a tooltip.
    if (static_cast<size_t>(i) < pictures.size()) icon = QIcon(QPixmap::fromImage(pictures[static_cast<size_t>(i)]));
    Box->addItem(icon, QString(), i);
    Box->setItemData(i, names[i], Qt::ToolTipRole);
  }
}

// ---------------------------------------------------------------- window settings

TGeneralHistParamFrm::TGeneralHistParamFrm(QWidget* parent) : QDialog(parent) {
  // Builds all pages in code and gives the widgets object names. The controls hold no window
  // values yet; FillParametersForm must supply them before the dialog is shown.
  setObjectName("TGeneralHistParamFrm");
  setWindowTitle("Histogram settings");
  auto* top = new QVBoxLayout(this);
  PageControl = MakeNamed<QTabWidget>(this, "PageControl");
  top->addWidget(PageControl);

  tsGeneral = MakeNamed<QWidget>(PageControl, "tsGeneral");
  auto* g = new QFormLayout(tsGeneral);
  EditCaption = MakeNamed<QLineEdit>(tsGeneral, "EditCaption");
  g->addRow("Caption", EditCaption);
  GroupBox2 = MakeNamed<QGroupBox>(tsGeneral, "GroupBox2");
  auto* range = new QFormLayout(GroupBox2);
  YMin = MakeNamed<QLineEdit>(GroupBox2, "YMin");
  YMax = MakeNamed<QLineEdit>(GroupBox2, "YMax");
  range->addRow("Min", YMin);
  range->addRow("Max", YMax);
  g->addRow(GroupBox2);
  // The range group is hidden, but its edits stay in use: FillParametersForm fills them, SelfCheck
  // compares them and ApplyParameters reads them. Removing them would break all three.
  GroupBox2->hide();
  PageControl->addTab(tsGeneral, "General");

  tsAxis = MakeNamed<QWidget>(PageControl, "tsAxis");
  auto* axis = new QVBoxLayout(tsAxis);
  PageControlAxes = MakeNamed<QTabWidget>(tsAxis, "PageControlAxes");
  axis->addWidget(PageControlAxes);
  TabSheet1 = MakeNamed<QWidget>(PageControlAxes, "TabSheet1");
  auto* style = new QFormLayout(TabSheet1);
  cbGrid = NamedCheck(TabSheet1, "cbGrid", "Grid");
  style->addRow(cbGrid);
  sgGridStyle = MakeNamed<QComboBox>(TabSheet1, "sgGridStyle");
  sgGridStyle->addItems({"Solid", "Dotted"});
  style->addRow("Grid style", sgGridStyle);
  cbAdditionalGrid = NamedCheck(TabSheet1, "cbAdditionalGrid", "Ticks");
  style->addRow(cbAdditionalGrid);
  cbScaleFactors = NamedCheck(TabSheet1, "cbScaleFactors", "Scale factors");
  style->addRow(cbScaleFactors);
  PageControlAxes->addTab(TabSheet1, "Style");
  TabSheet2 = MakeNamed<QWidget>(PageControlAxes, "TabSheet2");
  auto* marking = new QFormLayout(TabSheet2);
  edNameY = MakeNamed<QLineEdit>(TabSheet2, "edNameY");
  marking->addRow("Unit", edNameY);
  cbAutoStepY = NamedCheck(TabSheet2, "cbAutoStepY", "Automatic step");
  marking->addRow(cbAutoStepY);
  lbStepY = MakeNamed<QLabel>(TabSheet2, "lbStepY");
  lbStepY->setText("Step");
  ceStepY = MakeNamed<QLineEdit>(TabSheet2, "ceStepY");
  marking->addRow(lbStepY, ceStepY);
  cbAutoScaleY = NamedCheck(TabSheet2, "cbAutoScaleY", "Automatic scale");
  marking->addRow(cbAutoScaleY);
  lbScaleY = MakeNamed<QLabel>(TabSheet2, "lbScaleY");
  lbScaleY->setText("Scale");
  ceScaleY = MakeNamed<QLineEdit>(TabSheet2, "ceScaleY");
  marking->addRow(lbScaleY, ceScaleY);
  PageControlAxes->addTab(TabSheet2, "Marking");
  PageControl->addTab(tsAxis, "Axis");

  // the range page is not shown as a tab
  tsRange = MakeNamed<QWidget>(this, "tsRange");
  tsRange->hide();

  tsDesign = MakeNamed<QWidget>(PageControl, "tsDesign");
  auto* design = new QVBoxLayout(tsDesign);
  PageControlDesign = MakeNamed<QTabWidget>(tsDesign, "PageControlDesign");
  design->addWidget(PageControlDesign);
  tsSizes = MakeNamed<QWidget>(PageControlDesign, "tsSizes");
  auto* sizes = new QFormLayout(tsSizes);
  seFontSize = NamedSpin(tsSizes, "seFontSize", 3, 30);
  sizes->addRow("Font size", seFontSize);
  HistColorRow(sizes, "Background", imJustBackColor, "imJustBackColor", btnBackGroundColor, "btnBackGroundColor",
               "Background...");
  HistColorRow(sizes, "Text and lines", imJustFontColor, "imJustFontColor", btnTextColor, "btnTextColor", "Text...");
  imExample = MakeNamed<QLabel>(tsSizes, "imExample");
  imExample->setFixedSize(120, 40);
  sizes->addRow(imExample);
  seAxesWidth = NamedSpin(tsSizes, "seAxesWidth", 1, 10);
  sizes->addRow("Axes width", seAxesWidth);
  PageControlDesign->addTab(tsSizes, "Sizes");
  tsSpaces = MakeNamed<QWidget>(PageControlDesign, "tsSpaces");
  auto* spaces = new QFormLayout(tsSpaces);
  seOfsTop = NamedSpin(tsSpaces, "seOfsTop", 1, 1000);
  seOfsBottom = NamedSpin(tsSpaces, "seOfsBottom", 1, 1000);
  seOfsLeft = NamedSpin(tsSpaces, "seOfsLeft", 1, 1000);
  seOfsRight = NamedSpin(tsSpaces, "seOfsRight", 1, 1000);
  spaces->addRow("Top", seOfsTop);
  spaces->addRow("Bottom", seOfsBottom);
  spaces->addRow("Left", seOfsLeft);
  spaces->addRow("Right", seOfsRight);
  PageControlDesign->addTab(tsSpaces, "Margins");
  tsHistParameters = MakeNamed<QWidget>(PageControlDesign, "tsHistParameters");
  auto* bars = new QFormLayout(tsHistParameters);
  ExtremeCheck = NamedCheck(tsHistParameters, "ExtremeCheck", "Extreme marks");
  bars->addRow(ExtremeCheck);
  ColorBox = MakeNamed<QComboBox>(tsHistParameters, "ColorBox");
  FillHistColorBox(ColorBox);
  bars->addRow("Color", ColorBox);
  cbBrushStyle = MakeNamed<QComboBox>(tsHistParameters, "cbBrushStyle");
  FillHistBrushBox(cbBrushStyle);
  bars->addRow("Fill", cbBrushStyle);
  PageControlDesign->addTab(tsHistParameters, "Bars");
  PageControl->addTab(tsDesign, "Design");

  top->addLayout(HistButtons(this, ApplyBtn, "ApplyBtn", CancelBtn, "CancelBtn"));

  connect(ApplyBtn, &QPushButton::clicked, this, [this] { ApplyBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(cbAutoStepY, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
  connect(cbAutoScaleY, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
  // The sample text follows the font size while the user turns the spin box. The signal also fires
  // when the value is set from code, so the sample may be painted with the old colours until
  // InternalInit paints it again.
  connect(seFontSize, &QSpinBox::valueChanged, this, [this] { PaintExample(); });
  connect(PageControl, &QTabWidget::currentChanged, this, [this](int i) {
    if (i == PageControl->indexOf(tsDesign)) PaintSamples();
  });
  // Takes a pointer to one of the two colour members, so both buttons share the code. A cancelled
  // colour dialog returns an invalid colour, and the member then stays unchanged.
  auto pick = [this](TGraphColor* c) {
    const QColor q = QColorDialog::getColor(ToQColor(*c), this);
    if (q.isValid()) {
      *c = FromQColor(q);
      PaintSamples();
    }
  };
  connect(btnBackGroundColor, &QPushButton::clicked, this, [this, pick] { pick(&ColorDialogBack); });
  connect(btnTextColor, &QPushButton::clicked, this, [this, pick] { pick(&ColorDialogFont); });
  // The toggled signals report only later changes, so the initial state is set by hand, once the
  // check boxes, labels and edits exist.
  UpdateEnabled();
}

// Has to run after the values are in, as FillParametersForm does it: the two colours are plain
// members whose assignment sends no signal, so the swatches are painted only by this call.
void TGeneralHistParamFrm::InternalInit() {
  PageControl->setCurrentIndex(0);
  PageControlAxes->setCurrentIndex(0);
  PageControlDesign->setCurrentIndex(0);
  PaintSamples();
}

// The minimum must lie strictly below the maximum, so 1 and 1 are refused as well as 2 and 1.
// After the message the dialog stays open, since ApplyBtnClick accepts only on true.
bool TGeneralHistParamFrm::SelfCheck() {
  if (HistNumber(YMin, 0.0) < HistNumber(YMax, 0.0)) return true;
  AppMessageDlg(GetGraphResText(30001), mtError, mbOK);
  return false;
}

void TGeneralHistParamFrm::ApplyBtnClick() {
  if (SelfCheck()) accept();
}

// The manual step and scale can be edited only while their automatic counterpart is off. Disabled
// edits keep their text, and ApplyParameters still reads it.
void TGeneralHistParamFrm::UpdateEnabled() {
  lbStepY->setEnabled(!cbAutoStepY->isChecked());
  ceStepY->setEnabled(!cbAutoStepY->isChecked());
  lbScaleY->setEnabled(!cbAutoScaleY->isChecked());
  ceScaleY->setEnabled(!cbAutoScaleY->isChecked());
}

void TGeneralHistParamFrm::PaintSamples() {
  HistSwatch(imJustBackColor, ColorDialogBack);
  HistSwatch(imJustFontColor, ColorDialogFont);
  PaintExample();
}

void TGeneralHistParamFrm::PaintExample() {
  QPixmap px(imExample->size());
  px.fill(ToQColor(ColorDialogBack));
  QPainter p(&px);
  QFont f = p.font();
  f.setPointSize(seFontSize->value());
  p.setFont(f);
  p.setPen(ToQColor(ColorDialogFont));
  const QFontMetrics fm(f);
  const QString s = "123";
  // drawText takes the baseline, so the y value is worked out from the bottom edge. In the 40
  // pixel high label, a font of height 14 and ascent 11 gives 40 - 2 - 14 + 11 = 35, and the text
  // ends two pixels above the edge. Horizontally the text is centred by its advance width.
  p.drawText(px.width() / 2 - fm.horizontalAdvance(s) / 2, px.height() - 2 - fm.height() + fm.ascent(), s);
  p.drawLine(5, 5, px.width() - 6, 5);
  // The painter has to finish with the pixmap before the label receives it.
  p.end();
  imExample->setPixmap(px);
}

// ---------------------------------------------------------------- one bar

THistPropertyForm::THistPropertyForm(QWidget* parent) : QDialog(parent) {
  setObjectName("THistPropertyForm");
  setWindowTitle("Bar");
  auto* f = new QFormLayout(this);
  VisibleCheck = NamedCheck(this, "VisibleCheck", "Visible");
  f->addRow(VisibleCheck);
  ColorBox = MakeNamed<QComboBox>(this, "ColorBox");
  FillHistColorBox(ColorBox);
  f->addRow("Color", ColorBox);
  cbBrushStyle = MakeNamed<QComboBox>(this, "cbBrushStyle");
  FillHistBrushBox(cbBrushStyle);
  f->addRow("Fill", cbBrushStyle);
  f->addRow(HistButtons(this, btnOk, "btnOk", btnCancel, "btnCancel"));
  connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Ties the dialog to one bar, which is not owned and must still exist when OK is clicked. A null
// pointer leaves the dialog unbound. Each call appends the caption to the present title, so one
// dialog object serves one bar.
void THistPropertyForm::SetGraphVar(THistogramVar* V) {
  if (!V) return;
  setWindowTitle(windowTitle() + " - " + QString::fromStdString(V->GetCaption()));
  fGraphVar = V;
  SetValues(V->Visible(), V->Color(), V->BrushStyleIndex());
}

void THistPropertyForm::SetValues(bool Visible, TGraphColor Color, int32_t BrushStyle) {
  // Takes back the third state that SetMixedVisibility may have set. For several bars
  // SetMixedVisibility must therefore be called after SetValues, not before.
  VisibleCheck->setTristate(false);
  VisibleCheck->setChecked(Visible);
  SetHistColorBox(ColorBox, Color);
  // An index outside 0 to 7, such as 8, selects nothing, and OK then leaves the bar's fill style
  // alone.
  cbBrushStyle->setCurrentIndex(BrushStyle >= 0 && BrushStyle < 8 ? BrushStyle : -1);
}

void THistPropertyForm::SetMixedVisibility() {
  VisibleCheck->setTristate(true);
  // isChecked() is true in the partial state too, so a caller who wants to keep mixed visibility
  // has to look at checkState().
  VisibleCheck->setCheckState(Qt::PartiallyChecked);
}

// Without a selection the item data is invalid and the result is 0, which is also the value of
// black. Check currentIndex first, as btnOkClick does.
TGraphColor THistPropertyForm::SelectedColor() const { return ColorBox->currentData().toUInt(); }

// With a bound bar the values are written here. Without one, OK only closes the dialog as
// accepted, and the caller takes the values from the controls.
void THistPropertyForm::btnOkClick() {
  if (fGraphVar) {
    fGraphVar->SetVisible(VisibleCheck->isChecked());
    // White needs a confirmation. Any answer but Yes keeps both the old colour and the old fill
    // style, while the visibility has already been set and the dialog closes as accepted all the
    // same.
    bool apply = true;
    if (ColorBox->currentIndex() >= 0 && SelectedColor() == 0xFFFFFF)
      apply = AppMessageDlg(GetGraphResText(30021), mtConfirmation, mbYes | mbCancel) == mrYes;
    if (apply) {
      if (ColorBox->currentIndex() >= 0) fGraphVar->SetColor(SelectedColor());
      if (cbBrushStyle->currentIndex() >= 0) fGraphVar->SetBrushStyleIndex(cbBrushStyle->currentIndex());
    }
  }
  accept();
}

// ---------------------------------------------------------------- the window's side

void THistogramForm::FillParametersForm(TGeneralHistParamFrm& F) const {
  F.EditCaption->setText(QString::fromStdString(fGraphCaption));
  HistSetNumber(F.YMin, YAxis->GetMin());
  HistSetNumber(F.YMax, YAxis->GetMax());
  F.cbAutoStepY->setChecked(AutoStepY);
  HistSetNumber(F.ceStepY, ManualStepY);
  F.cbAutoScaleY->setChecked(AutoScaleY);
  HistSetNumber(F.ceScaleY, ManualScaleY);
  F.seAxesWidth->setValue(fAxesWidth);
  F.cbGrid->setChecked(NetVisible);
  F.cbAdditionalGrid->setChecked(AdditionalGrid);
  F.sgGridStyle->setCurrentIndex(fGridStyleSolid ? 0 : 1);
  F.seFontSize->setValue(fFontSize);
  F.cbScaleFactors->setChecked(ScaleFactors);
  F.ColorDialogBack = fBackColor;
  F.ColorDialogFont = fFontColor;
  const int h = PaintBox->height(), w = PaintBox->width();
  // The limits are set before the values because a spin box cuts a value to its current range.
  // Each margin may take at most a quarter of the paint box: a height of 400 allows 100, and a
  // margin of 30 at height 100 is shown as 25. The lower bound of 1 matches the minimum of the
  // spin boxes when the paint box is tiny.
  F.seOfsTop->setMaximum(std::max(1, h / 4));
  F.seOfsBottom->setMaximum(std::max(1, h / 4));
  F.seOfsLeft->setMaximum(std::max(1, w / 4));
  F.seOfsRight->setMaximum(std::max(1, w / 4));
  F.seOfsTop->setValue(fOfsTop);
  F.seOfsBottom->setValue(fOfsBottom);
  F.seOfsLeft->setValue(fOfsLeft);
  F.seOfsRight->setValue(fOfsRight);
  F.edNameY->setText(QString::fromStdString(fDimMarkOrdinate));
  const int rows = lvVariables->topLevelItemCount();
  if (rows > 0 && !fVars.empty()) {
    const THistogramVar* first = fVars[0];
    SetHistColorBox(F.ColorBox, first->Color());
    F.cbBrushStyle->setCurrentIndex(first->BrushStyleIndex());
    // The boxes start with the first bar's look, and one differing bar is enough to clear the box
    // concerned. Colour and fill are judged separately, so bars of one colour with different fills
    // show the colour and an empty fill box.
    for (int i = 0; i < rows && i < VarCount(); ++i) {
      if (fVars[static_cast<size_t>(i)]->Color() != first->Color()) F.ColorBox->setCurrentIndex(-1);
      if (fVars[static_cast<size_t>(i)]->BrushStyleIndex() != first->BrushStyleIndex())
        F.cbBrushStyle->setCurrentIndex(-1);
    }
  } else {
    F.ColorBox->setCurrentIndex(-1);
    F.cbBrushStyle->setCurrentIndex(-1);
  }
  F.ExtremeCheck->setChecked(fExtremeChecked);
  F.UpdateEnabled();
  F.InternalInit();
}

void THistogramForm::ApplyParameters(TGeneralHistParamFrm& F, bool& Changed, bool&) {
  // A cancelled dialog returns before anything is touched, and Changed keeps the value the caller
  // gave it.
  if (F.result() != QDialog::Accepted) return;
  BeginUpdate();
  Changed = true;
  SetGraphCaption(F.EditCaption->text().toStdString());
  F.hide();
  YAxis->SetRanges(HistNumber(F.YMin, YAxis->GetMin()), HistNumber(F.YMax, YAxis->GetMax()));
  SetAxesWidth(F.seAxesWidth->value());
  AdditionalGrid = F.cbAdditionalGrid->isChecked();
  SetGridStyleSolid(F.sgGridStyle->currentIndex() == 0);
  SetFontSize(F.seFontSize->value());
  ScaleFactors = F.cbScaleFactors->isChecked();
  NetVisible = F.cbGrid->isChecked();
  AutoStepY = F.cbAutoStepY->isChecked();
  ManualStepY = HistNumber(F.ceStepY, ManualStepY);
  AutoScaleY = F.cbAutoScaleY->isChecked();
  ManualScaleY = GraphRound(HistNumber(F.ceScaleY, ManualScaleY));
  SetOfsTop(F.seOfsTop->value());
  SetOfsBottom(F.seOfsBottom->value());
  SetOfsLeft(F.seOfsLeft->value());
  SetOfsRight(F.seOfsRight->value());
  SetBackColor(F.ColorDialogBack);
  SetFontColor(F.ColorDialogFont);
  SetDimMarkOrdinate(F.edNameY->text().toStdString());
  SetExtremeChecked(F.ExtremeCheck->isChecked());
  for (int i = 0; i < lvVariables->topLevelItemCount() && i < VarCount(); ++i) {
    THistogramVar* v = fVars[static_cast<size_t>(i)];
    // An empty box means mixed or no values, so each bar keeps its own colour or fill unless the
    // user picked one for all.
    if (F.ColorBox->currentIndex() >= 0) v->SetColor(F.ColorBox->currentData().toUInt());
    if (F.cbBrushStyle->currentIndex() >= 0) v->SetBrushStyleIndex(F.cbBrushStyle->currentIndex());
  }
  // Needs the new range and the new step, so it comes after both. The negated test catches zero,
  // negative and NaN steps, and its place before the division keeps a zero step out of it. A range
  // of 100 with step 0.4 would give 250 divisions and turns the automatic step on; step 0.5 gives
  // exactly 200 and is kept.
  if (!(ManualStepY > 0) || (YAxis->GetMax() - YAxis->GetMin()) / ManualStepY > 200) AutoStepY = true;
  // Several settings above, such as AdditionalGrid and ScaleFactors, are assigned directly without
  // a setter, so the picture is marked stale once for all of them.
  MarkStale();
}

}  // namespace qw

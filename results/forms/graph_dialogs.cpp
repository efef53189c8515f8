/*
 * Builds the settings dialog of a curve window and the properties dialog of a single curve, and
 * draws the marker and brush style pictures. The settings dialog is filled from a window by
 * InitParamForm, tested by SelfCheck when it is accepted, and written back by ReadParamForm;
 * colours live in members rather than in controls, and PaintSamples shows them. Its constructor
 * makes the base pages and then calls BuildExtraControls, which depends on their layout. The curve
 * dialog takes a curve through SetGraphVar and changes it only in btnOkClick. dmGraph creates the
 * pictures once, and the marker list picks from them by index.
 */
#include "results/forms/graph_dialogs.h"

#include <cmath>

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGroupBox>
#include <QPainter>
#include <QRadioButton>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/messages.h"
#include "results/forms/graph_window.h"
#include "results/forms/var_graphs.h"
#include "results/graphs/graph_texts.h"

namespace qw {

QCheckBox* NamedCheck(QWidget* parent, const char* name, const char* text) {
  auto* c = MakeNamed<QCheckBox>(parent, name);
  c->setText(text);
  return c;
}

// QSpinBox clamps values set from code as well: with a range of 1 to 10 a window width of 12 shows
// as 10 and is written back as 10.
QSpinBox* NamedSpin(QWidget* parent, const char* name, int lo, int hi) {
  auto* s = MakeNamed<QSpinBox>(parent, name);
  s->setRange(lo, hi);
  return s;
}

namespace {
bool Number(const QLineEdit* e, double& v) {
  bool ok = false;
  v = e->text().trimmed().toDouble(&ok);
  return ok;
}
// Ten significant digits, without trailing zeros: 0.5 gives 0.5 and 12345678901 gives
// 1.23456789e+10. Number reads both forms back.
QString Num(double v) { return QString::number(v, 'g', 10); }
}  // namespace

// ---------------------------------------------------------------- window settings

TGeneralGrParamFrm::TGeneralGrParamFrm(QWidget* parent) : QDialog(parent) {
  setObjectName("TGeneralGrParamFrm");
  setWindowTitle("Window settings parameters");
  auto* lay = new QVBoxLayout(this);
  PageControl = MakeNamed<QTabWidget>(this, "PageControl");
  // The order of what is added to this layout and to PageControl counts: BuildExtraControls takes
  // page 0 as the window page and item 1 of the layout as the button row.
  lay->addWidget(PageControl);

  auto* general = MakeNamed<QWidget>(PageControl, "tsGeneral");
  auto* g = new QFormLayout(general);
  XMin = MakeNamed<QLineEdit>(general, "XMin");
  XMax = MakeNamed<QLineEdit>(general, "XMax");
  YMin = MakeNamed<QLineEdit>(general, "YMin");
  YMax = MakeNamed<QLineEdit>(general, "YMax");
  g->addRow("X", XMin);
  g->addRow("", XMax);
  g->addRow("Y", YMin);
  g->addRow("", YMax);
  btnFullView = MakeNamed<QPushButton>(general, "btnFullView");
  btnFullView->setText("Full view");
  g->addRow(btnFullView);
  chkFixedRegion = NamedCheck(general, "chkFixedRegion", "Do not change area automatically");
  g->addRow(chkFixedRegion);
  EditCaption = MakeNamed<QLineEdit>(general, "EditCaption");
  g->addRow("Caption", EditCaption);
  chShowOrdinateValue = NamedCheck(general, "chShowOrdinateValue", "Show ordinate values");
  g->addRow(chShowOrdinateValue);
  PageControl->addTab(general, "Window");

  // the axes: style, marking and legends on three sub-pages
  auto* axes = MakeNamed<QWidget>(PageControl, "tsAxis");
  auto* axesLay = new QVBoxLayout(axes);
  PageControlAxes = MakeNamed<QTabWidget>(axes, "PageControlAxes");
  axesLay->addWidget(PageControlAxes);
  TabSheet1 = MakeNamed<QWidget>(PageControlAxes, "TabSheet1");
  auto* a = new QFormLayout(TabSheet1);
  cbSquare = NamedCheck(TabSheet1, "cbSquare", "Equal scales");
  cbLogarithmicX = NamedCheck(TabSheet1, "cbLogarithmicX", "Logarithmic scales for X");
  cbLogarithmicY = NamedCheck(TabSheet1, "cbLogarithmicY", "Logarithmic scales for Y");
  cbGrid = NamedCheck(TabSheet1, "cbGrid", "Grid");
  sgGridStyle = MakeNamed<QComboBox>(TabSheet1, "sgGridStyle");
  sgGridStyle->addItems({"Solid", "Dotted"});
  cbAdditionalGrid = NamedCheck(TabSheet1, "cbAdditionalGrid", "Additional scale divisions");
  cbScaleFactors = NamedCheck(TabSheet1, "cbScaleFactors", "Visible scale factors");
  cbHideXValues = NamedCheck(TabSheet1, "cbHideXValues", "Hide X values");
  cbHideYValues = NamedCheck(TabSheet1, "cbHideYValues", "Hide Y values");
  for (QWidget* w : {static_cast<QWidget*>(cbSquare), static_cast<QWidget*>(cbLogarithmicX),
                     static_cast<QWidget*>(cbLogarithmicY), static_cast<QWidget*>(cbGrid)})
    a->addRow(w);
  a->addRow("Grid style", sgGridStyle);
  for (QWidget* w : {static_cast<QWidget*>(cbAdditionalGrid), static_cast<QWidget*>(cbScaleFactors),
                     static_cast<QWidget*>(cbHideXValues), static_cast<QWidget*>(cbHideYValues)})
    a->addRow(w);
  cbFilter = NamedCheck(TabSheet1, "cbFilter", "Set interval for X");
  ceFilter_Min = MakeNamed<QLineEdit>(TabSheet1, "ceFilter_Min");
  ceFilter_Max = MakeNamed<QLineEdit>(TabSheet1, "ceFilter_Max");
  // SelfCheck tests this pair even while cbFilter is off and the edits are disabled, so it starts
  // with valid numbers.
  ceFilter_Min->setText("0");
  ceFilter_Max->setText("1");
  a->addRow(cbFilter);
  a->addRow("from", ceFilter_Min);
  a->addRow("to", ceFilter_Max);
  PageControlAxes->addTab(TabSheet1, "Style");

  TabSheet2 = MakeNamed<QWidget>(PageControlAxes, "TabSheet2");
  auto* m = new QFormLayout(TabSheet2);
  // the steps and the scale factors of the axes, each in its own group
  gbStep = MakeNamed<QGroupBox>(TabSheet2, "gbStep");
  gbStep->setTitle("Scale divisions");
  auto* step = new QFormLayout(gbStep);
  cbAutoStepX = NamedCheck(gbStep, "cbAutoStepX", "Automatic scale division for X");
  ceStepX = MakeNamed<QLineEdit>(gbStep, "ceStepX");
  cbAutoStepY = NamedCheck(gbStep, "cbAutoStepY", "Automatic scale division for Y");
  ceStepY = MakeNamed<QLineEdit>(gbStep, "ceStepY");
  step->addRow(cbAutoStepX);
  step->addRow("Scale division for X", ceStepX);
  step->addRow(cbAutoStepY);
  step->addRow("Scale division for Y", ceStepY);
  m->addRow(gbStep);
  gbScale = MakeNamed<QGroupBox>(TabSheet2, "gbScale");
  gbScale->setTitle("Scale factors");
  auto* scale = new QFormLayout(gbScale);
  cbAutoScaleX = NamedCheck(gbScale, "cbAutoScaleX", "Automatic scaling for X");
  ceScaleX = NamedSpin(gbScale, "ceScaleX", -300, 300);
  cbAutoScaleY = NamedCheck(gbScale, "cbAutoScaleY", "Automatic scaling for Y");
  ceScaleY = NamedSpin(gbScale, "ceScaleY", -300, 300);
  scale->addRow(cbAutoScaleX);
  scale->addRow("Scale for X", ceScaleX);
  scale->addRow(cbAutoScaleY);
  scale->addRow("Scale for Y", ceScaleY);
  m->addRow(gbScale);
  // the unit marks of the axes
  gbAxisNames = MakeNamed<QGroupBox>(TabSheet2, "gbAxisNames");
  gbAxisNames->setTitle("Legends");
  auto* names = new QFormLayout(gbAxisNames);
  EdNameX = MakeNamed<QLineEdit>(gbAxisNames, "EdNameX");
  edNameY = MakeNamed<QLineEdit>(gbAxisNames, "edNameY");
  names->addRow("X", EdNameX);
  names->addRow("Y", edNameY);
  m->addRow(gbAxisNames);
  PageControlAxes->addTab(TabSheet2, "Marking");

  TabSheet3 = MakeNamed<QWidget>(PageControlAxes, "TabSheet3");
  auto* leg = new QFormLayout(TabSheet3);
  EdXLegend = MakeNamed<QLineEdit>(TabSheet3, "EdXLegend");
  EdYLegend = MakeNamed<QLineEdit>(TabSheet3, "EdYLegend");
  seLegendSize = NamedSpin(TabSheet3, "seLegendSize", 3, 30);
  leg->addRow("Abscissa", EdXLegend);
  leg->addRow("Ordinate", EdYLegend);
  leg->addRow("Font size", seLegendSize);
  PageControlAxes->addTab(TabSheet3, "Legend");
  PageControl->addTab(axes, "Axes");

  // the design: sizes and colours, screen margins, the print page
  auto* design = MakeNamed<QWidget>(PageControl, "tsDesign");
  auto* designLay = new QVBoxLayout(design);
  PageControlDesign = MakeNamed<QTabWidget>(design, "PageControlDesign");
  designLay->addWidget(PageControlDesign);
  tsSizes = MakeNamed<QWidget>(PageControlDesign, "tsSizes");
  auto* d = new QFormLayout(tsSizes);
  // the line widths in their own group
  gbWidths = MakeNamed<QGroupBox>(tsSizes, "gbWidths");
  gbWidths->setTitle("Sizes");
  auto* widths = new QFormLayout(gbWidths);
  seAxesWidth = NamedSpin(gbWidths, "seAxesWidth", 1, 10);
  seFrameWidth = NamedSpin(gbWidths, "seFrameWidth", 1, 10);
  seGraphsWidth = NamedSpin(gbWidths, "seGraphsWidth", 1, 10);
  seSelectedWidth = NamedSpin(gbWidths, "seSelectedWidth", 1, 10);
  widths->addRow("Axes", seAxesWidth);
  widths->addRow("Frame", seFrameWidth);
  widths->addRow("Plots", seGraphsWidth);
  widths->addRow("Selected plots", seSelectedWidth);
  d->addRow(gbWidths);
  seFontSize = NamedSpin(tsSizes, "seFontSize", 3, 30);
  d->addRow("Font size", seFontSize);
  cbPlotsSettings = NamedCheck(tsSizes, "cbPlotsSettings", "Use individual plots settings");
  d->addRow(cbPlotsSettings);
  // Makes one row with a colour button. The button works on a member of the dialog through its
  // address, so BackColor and the others change as soon as a colour is chosen, while the window
  // gets them only from ReadParamForm.
  auto colourRow = [&](const char* name, const char* label, uint32_t* colour) {
    auto* b = MakeNamed<QToolButton>(tsSizes, name);
    b->setText("...");
    connect(b, &QToolButton::clicked, this, [this, colour] {
      QColor c = QColorDialog::getColor(ToQColor(*colour), this);
      if (c.isValid()) *colour = FromQColor(c), PaintSamples();
    });
    b->setProperty("qwColour", QVariant::fromValue(static_cast<void*>(colour)));
    d->addRow(label, b);
    return b;
  };
  btnBackGroundColor = colourRow("btnBackGroundColor", "Background color", &BackColor);
  btnTextColor = colourRow("btnTextColor", "Text grid color", &TextColor);
  btnGridColor = colourRow("btnGridColor", "Grid color", &GridColor);
  btnFrameColor = colourRow("btnFrameColor", "Frame color", &FrameColor);
  PageControlDesign->addTab(tsSizes, "General");

  tsSpaces = MakeNamed<QWidget>(PageControlDesign, "tsSpaces");
  auto* spacesLay = new QVBoxLayout(tsSpaces);
  bgSpacesScreen = MakeNamed<QGroupBox>(tsSpaces, "bgSpacesScreen");
  bgSpacesScreen->setTitle("On screen");
  auto* s = new QFormLayout(bgSpacesScreen);
  auto pix = [&](const char* name, const char* label) {
    auto* e = NamedSpin(bgSpacesScreen, name, 1, 1000);
    e->setSuffix(" pix");
    s->addRow(label, e);
    return e;
  };
  seOfsTop = pix("seOfsTop", "From the top");
  seOfsBottom = pix("seOfsBottom", "From the bottom");
  seOfsLeft = pix("seOfsLeft", "From the left");
  seOfsRight = pix("seOfsRight", "From the right");
  spacesLay->addWidget(bgSpacesScreen);
  spacesLay->addStretch();
  PageControlDesign->addTab(tsSpaces, "Offset");
  PageControl->addTab(design, "Design");

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  ApplyBtn = MakeNamed<QPushButton>(this, "ApplyBtn");
  ApplyBtn->setText("Ok");
  ApplyBtn->setDefault(true);
  CancelBtn = MakeNamed<QPushButton>(this, "CancelBtn");
  CancelBtn->setText("Cancel");
  buttons->addWidget(ApplyBtn);
  buttons->addWidget(CancelBtn);
  lay->addLayout(buttons);
  connect(ApplyBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // toggled also fires when the boxes are set from code, so filling the dialog keeps the dependent
  // fields in step.
  for (QCheckBox* c : {cbAutoStepX, cbAutoStepY, cbAutoScaleX, cbAutoScaleY, cbFilter, cbPlotsSettings})
    connect(c, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
  // Has to come after the button row and the colour buttons exist, because it inserts into the one
  // and links the samples to the others.
  BuildExtraControls();
  connect(btnFullView, &QPushButton::clicked, this, [this] {
    // InitParamForm sets fOwnerWindow; with no window the button does nothing.
    if (!fOwnerWindow) return;
    double x0, x1, y0, y1;
    bool sx, sy;
    fOwnerWindow->GetFullView(x0, x1, y0, y1, sx, sy);
    if (sx) XMin->setText(Num(x0)), XMax->setText(Num(x1));
    // Each bound moves outward by 2 percent of its own size: 10 to 50 becomes 9.8 to 51, and fabs
    // makes a lower bound of -10 go to -10.2. A bound of 0 stays 0. Only the edits change here,
    // not the window.
    if (sy) YMin->setText(Num(y0 - 0.02 * std::fabs(y0))), YMax->setText(Num(y1 + 0.02 * std::fabs(y1)));
  });
}

// Shows which fields count: a manual step or scale is open only while its automatic box is off,
// and the X interval only while cbFilter is on. Nothing is cleared, so a disabled field keeps its
// value.
void TGeneralGrParamFrm::UpdateEnabled() {
  ceStepX->setEnabled(!cbAutoStepX->isChecked());
  ceStepY->setEnabled(!cbAutoStepY->isChecked());
  ceScaleX->setEnabled(!cbAutoScaleX->isChecked());
  ceScaleY->setEnabled(!cbAutoScaleY->isChecked());
  ceFilter_Min->setEnabled(cbFilter->isChecked());
  ceFilter_Max->setEnabled(cbFilter->isChecked());
  // with individual plot settings each curve keeps its own width
  seGraphsWidth->setEnabled(!cbPlotsSettings->isChecked());
  seSelectedWidth->setEnabled(!cbPlotsSettings->isChecked());
}

// One colour goes to two places: a 16 by 16 icon on the button and a pixmap as large as the sample
// label. The labels come from BuildExtraControls, so this must not run before it.
void TGeneralGrParamFrm::PaintSamples() {
  auto paint = [](QToolButton* b, QLabel* sample, uint32_t c) {
    QPixmap px(16, 16);
    px.fill(ToQColor(c));
    b->setIcon(QIcon(px));
    QPixmap big(sample->size());
    big.fill(ToQColor(c));
    sample->setPixmap(big);
  };
  paint(btnBackGroundColor, imJustBackColor, BackColor);
  paint(btnTextColor, imJustFontColor, TextColor);
  paint(btnGridColor, imJustGridColor, GridColor);
  paint(btnFrameColor, imJustFrameColor, FrameColor);
  PaintExample();
}

// The last step of filling: the three tab controls go back to their first page, and enabling and
// colours are worked out from the values just set. It must run after them, since setting BackColor
// and the other members repaints nothing by itself.
void TGeneralGrParamFrm::InternalInit() {
  for (QTabWidget* t : {PageControl, PageControlAxes, PageControlDesign}) t->setCurrentIndex(0);
  UpdateEnabled();
  PaintSamples();
}

// In a brief mode only one axis keeps its range fields. Those of the other axis are hidden here
// and ReadParamForm skips the same axis, so the two places must be changed together.
void TGeneralGrParamFrm::SetParameterFrmMode(TGeneralGrParamFrmMode M) {
  fParameterFrmMode = M;
  EditCaption->setEnabled(M == gpmGeneral);
  XMin->setVisible(M != gpmBriefVertical);
  XMax->setVisible(M != gpmBriefVertical);
  YMin->setVisible(M != gpmBriefHorizontal);
  YMax->setVisible(M != gpmBriefHorizontal);
  for (QWidget* w : {static_cast<QWidget*>(edNameY), static_cast<QWidget*>(EdXLegend), static_cast<QWidget*>(EdYLegend)})
    w->setEnabled(M == gpmGeneral);
}

// Checks in a fixed order and stops at the first failure: X range, Y range, X interval, steps. It
// is virtual and runs from accept, so a derived dialog can add its own checks.
bool TGeneralGrParamFrm::SelfCheck() {
  double a, b;
  auto fail = [this](int id, QWidget* focus) {
    // the pages of the failing edit come to the front, at every depth (a
    // disabled edit takes no focus)
    for (QTabWidget* t : findChildren<QTabWidget*>())
      for (int i = 0; i < t->count(); i++)
        if (t->widget(i)->isAncestorOf(focus)) t->setCurrentIndex(i);
    // The pages are turned first, so the edit is on a visible page when it gets the focus, and the
    // focus is in place before the message appears.
    focus->setFocus();
    AppMessageDlg(GetGraphResText(id), mtError, mbOK);
    return false;
  };
  if (!Number(XMin, a) || !Number(XMax, b) || !(a < b)) return fail(30001, XMin);
  if (!Number(YMin, a) || !Number(YMax, b) || !(a < b)) return fail(30001, YMin);
  if (!Number(ceFilter_Min, a) || !Number(ceFilter_Max, b) || !(a <= b)) return fail(30002, ceFilter_Min);
  // a manual step is checked also while the automatic step is on
  if (!Number(ceStepX, a) || !(a > 0)) return fail(30003, ceStepX);
  if (!Number(ceStepY, a) || !(a > 0)) return fail(30003, ceStepY);
  return true;
}

void TGeneralGrParamFrm::accept() {
  // invalid values keep the dialog open
  if (SelfCheck()) QDialog::accept();
}

// Copies the window's state into the controls and keeps its address for the Full view and Default
// buttons, so W must stay alive as long as those can be clicked. Nothing is written to W.
void TGeneralGrParamFrm::InitParamForm(const TQWCurvesGraphs& W) {
  fOwnerWindow = &W;
  XMin->setText(Num(W.XAxis->Min()));
  XMax->setText(Num(W.XAxis->Max()));
  YMin->setText(Num(W.YAxis->Min()));
  YMax->setText(Num(W.YAxis->Max()));
  EditCaption->setText(QString::fromStdString(W.GraphCaption()));
  chkFixedRegion->setChecked(W.fFixedVisibleRegion);
  chShowOrdinateValue->setChecked(W.ShowOrdinateValue());
  cbSquare->setChecked(W.Square());
  cbLogarithmicX->setChecked(W.XAxis->LogarithmicScale);
  cbLogarithmicY->setChecked(W.YAxis->LogarithmicScale);
  cbGrid->setChecked(W.fNetVisible);
  sgGridStyle->setCurrentIndex(W.fGridStyleSolid ? 0 : 1);
  cbAdditionalGrid->setChecked(W.AdditionalGrid);
  cbScaleFactors->setChecked(W.ScaleFactors);
  cbHideXValues->setChecked(W.HideXValues);
  cbHideYValues->setChecked(W.HideYValues);
  cbAutoStepX->setChecked(W.AutoStepX);
  cbAutoStepY->setChecked(W.AutoStepY);
  ceStepX->setText(Num(W.ManualStepX));
  ceStepY->setText(Num(W.ManualStepY));
  cbAutoScaleX->setChecked(W.AutoScaleX);
  cbAutoScaleY->setChecked(W.AutoScaleY);
  ceScaleX->setValue(W.ManualScaleX);
  ceScaleY->setValue(W.ManualScaleY);
  EdNameX->setText(QString::fromStdString(W.DimMarkAbscissa()));
  edNameY->setText(QString::fromStdString(W.GetDimMarkOrdinate()));
  EdXLegend->setText(QString::fromStdString(W.LegendX));
  EdYLegend->setText(QString::fromStdString(W.LegendY));
  seLegendSize->setValue(W.LegendSize);
  seAxesWidth->setValue(W.fAxesWidth);
  seFrameWidth->setValue(W.fFrameWidth);
  seFontSize->setValue(W.FontSize());
  cbPlotsSettings->setChecked(W.fUsePlotsWidthSettings);
  BackColor = W.fBackColor, TextColor = W.fFontColor, GridColor = W.fGridColor, FrameColor = W.fFrameColor;
  seOfsTop->setValue(W.OfsTop());
  seOfsBottom->setValue(W.OfsBottom());
  seOfsLeft->setValue(W.OfsLeft());
  seOfsRight->setValue(W.OfsRight());
  // ---- abscissa, marking, margins' maxima, print page
  chbMarkSelectedVars->setChecked(W.fMarkSelectedVars);
  cbAbscissa->clear();
  // Item 0 carries a null curve and stands for no abscissa curve. ReadParamForm gets the pointers
  // back from the item data, not from the captions, so two curves may show the same caption.
  cbAbscissa->addItem(QString::fromStdString(GetGraphResText(30008)), QVariant::fromValue<void*>(nullptr));
  auto* vw = dynamic_cast<const TQWVarGraphs*>(&W);
  for (int i = 0; i < W.Count(); i++) {
    TGraphCurve* c = W.Curve(i);
    if (c->Style() != csDynamic) continue;
    const TCustomGraphVar* v = vw ? vw->VarOfCurve(c) : nullptr;
    // Curves of a window that is not a TQWVarGraphs have no variable to name them, so they show
    // their place among all curves. Curves that are not csDynamic are skipped but counted: with
    // curve 0 skipped, the first entry reads 2.
    QString caption = v ? QString::fromStdString(v->Caption()) : QString::number(i + 1);
    cbAbscissa->addItem(caption, QVariant::fromValue<void*>(c));
    if (c == W.Abscissa()) cbAbscissa->setCurrentIndex(cbAbscissa->count() - 1);
  }
  if (!W.Abscissa()) cbAbscissa->setCurrentIndex(0);
  cbAbscissa->setToolTip(cbAbscissa->currentText());
  const QSize box = W.PaintBox()->size();
  // A margin may take up at most a quarter of the paint box: a height of 600 allows 150. For a
  // tiny box max keeps the limit from falling below the minimum of 1.
  seOfsTop->setMaximum(std::max(1, box.height() / 4));
  seOfsBottom->setMaximum(std::max(1, box.height() / 4));
  seOfsLeft->setMaximum(std::max(1, box.width() / 4));
  seOfsRight->setMaximum(std::max(1, box.width() / 4));
  // The margins are set a second time because the first setting was clamped by the previous
  // limits. If the last window allowed 50 and this one allows 200, a margin of 80 became 50 above
  // and is put right only here.
  seOfsTop->setValue(W.OfsTop());
  seOfsBottom->setValue(W.OfsBottom());
  seOfsLeft->setValue(W.OfsLeft());
  seOfsRight->setValue(W.OfsRight());
  sePrnOfsTop->setValue(W.PrnOfsTop);
  sePrnOfsBottom->setValue(W.PrnOfsBottom);
  sePrnOfsLeft->setValue(W.PrnOfsLeft);
  sePrnOfsRight->setValue(W.PrnOfsRight);
  if (QAbstractButton* b = fPrintOrientation->button(W.PrnOrientation == 0 ? 0 : 1)) b->setChecked(true);
  // ----
  InternalInit();
}

// Writes the controls into W between BeginUpdate and EndUpDate, so the two calls must stay paired;
// an early return would leave the update open. The order of the bounds is not tested again, since
// that is SelfCheck's part, and a range or step text that is no number leaves W's value alone.
void TGeneralGrParamFrm::ReadParamForm(TQWCurvesGraphs& W) const {
  W.BeginUpdate();
  double a, b;
  if (fParameterFrmMode != gpmBriefVertical && Number(XMin, a) && Number(XMax, b)) W.XAxis->SetRanges(a, b, true);
  if (fParameterFrmMode != gpmBriefHorizontal && Number(YMin, a) && Number(YMax, b)) W.YAxis->SetRanges(a, b, true);
  W.SetGraphCaption(EditCaption->text().toStdString());
  W.fFixedVisibleRegion = chkFixedRegion->isChecked();
  if (chShowOrdinateValue->isChecked() != W.ShowOrdinateValue()) W.SetShowOrdinateValue(chShowOrdinateValue->isChecked());
  W.SetSquare(cbSquare->isChecked());
  W.XAxis->LogarithmicScale = cbLogarithmicX->isChecked();
  W.YAxis->LogarithmicScale = cbLogarithmicY->isChecked();
  W.fNetVisible = cbGrid->isChecked();
  W.fGridStyleSolid = sgGridStyle->currentIndex() == 0;
  W.AdditionalGrid = cbAdditionalGrid->isChecked();
  W.ScaleFactors = cbScaleFactors->isChecked();
  W.HideXValues = cbHideXValues->isChecked();
  W.HideYValues = cbHideYValues->isChecked();
  W.AutoStepX = cbAutoStepX->isChecked();
  W.AutoStepY = cbAutoStepY->isChecked();
  if (Number(ceStepX, a)) W.ManualStepX = a;
  if (Number(ceStepY, a)) W.ManualStepY = a;
  W.AutoScaleX = cbAutoScaleX->isChecked();
  W.AutoScaleY = cbAutoScaleY->isChecked();
  W.ManualScaleX = ceScaleX->value();
  W.ManualScaleY = ceScaleY->value();
  // The X unit mark is written in each mode; the Y mark and the legends belong to the general
  // mode, where their fields are enabled.
  W.SetDimMarkAbscissa(EdNameX->text().toStdString());
  if (fParameterFrmMode == gpmGeneral) {
    W.SetDimMarkOrdinate(edNameY->text().toStdString());
    W.LegendX = EdXLegend->text().toStdString();
    W.LegendY = EdYLegend->text().toStdString();
  }
  W.LegendSize = seLegendSize->value();
  W.fAxesWidth = seAxesWidth->value();
  W.fFrameWidth = seFrameWidth->value();
  W.SetFontSize(seFontSize->value());
  W.fUsePlotsWidthSettings = cbPlotsSettings->isChecked();
  W.fBackColor = BackColor, W.fFontColor = TextColor, W.fGridColor = GridColor, W.fFrameColor = FrameColor;
  W.SetOfsTop(seOfsTop->value());
  W.SetOfsBottom(seOfsBottom->value());
  W.SetOfsLeft(seOfsLeft->value());
  W.SetOfsRight(seOfsRight->value());
  // ---- abscissa, marking, print page, the limit of grid lines
  W.fMarkSelectedVars = chbMarkSelectedVars->isChecked();
  W.PrnOfsTop = sePrnOfsTop->value();
  W.PrnOfsBottom = sePrnOfsBottom->value();
  W.PrnOfsLeft = sePrnOfsLeft->value();
  W.PrnOfsRight = sePrnOfsRight->value();
  W.PrnOrientation = PrintOrientation();
  // Item 0 yields a null curve, as does an empty selection. The void pointer was stored from a
  // TGraphCurve pointer, which is what makes the cast back valid.
  W.SetAbscissa(cbAbscissa->currentIndex() >= 0 ? static_cast<TGraphCurve*>(cbAbscissa->currentData().value<void*>())
                                                 : nullptr);
  // a manual step never yields more than 200 grid lines
  if (W.ManualStepX == 0 || W.XAxis->Delta() / W.ManualStepX > 200) W.AutoStepX = true;
  // Runs after the ranges and steps above, because it needs the new Delta(). With a Delta() of 100
  // a step of 0.5 gives 200 lines and stays, while 0.4 gives 250 and turns the automatic step on.
  // The zero test comes first and avoids a division by zero.
  if (W.ManualStepY == 0 || W.YAxis->Delta() / W.ManualStepY > 200) W.AutoStepY = true;
  // ----
  W.EndUpDate();
}

// ---------------------------------------------------------------- settings: added controls

void TGeneralGrParamFrm::BuildExtraControls() {
  // the window page: the abscissa and the marking of selected plots
  auto* general = PageControl->widget(0);
  auto* g = static_cast<QFormLayout*>(general->layout());
  pAbscissa = MakeNamed<QWidget>(general, "pAbscissa");
  auto* pa = new QHBoxLayout(pAbscissa);
  pa->setContentsMargins(0, 0, 0, 0);
  lAbscissa = MakeNamed<QLabel>(pAbscissa, "lAbscissa");
  lAbscissa->setText("Laid off as abscissa:");
  cbAbscissa = MakeNamed<QComboBox>(pAbscissa, "cbAbscissa");
  pa->addWidget(lAbscissa);
  pa->addWidget(cbAbscissa, 1);
  g->addRow(pAbscissa);
  connect(cbAbscissa, &QComboBox::currentTextChanged, this, [this](const QString& t) { cbAbscissa->setToolTip(t); });
  chbMarkSelectedVars = NamedCheck(general, "chbMarkSelectedVars", "Highlight selected plots");
  g->addRow(chbMarkSelectedVars);

  // the design page: the colour samples and the example
  auto* design = tsSizes;
  auto* d = static_cast<QFormLayout*>(design->layout());
  // A sample acts as a second button: the property holds the tool button to press, and eventFilter
  // finds it there. It is stored as a QObject pointer because it is read back with exactly that
  // type.
  auto sample = [&](const char* name, QToolButton* button) {
    auto* l = MakeNamed<QLabel>(design, name);
    l->setFixedSize(24, 16);
    l->setFrameShape(QFrame::Box);
    l->installEventFilter(this);
    l->setProperty("qwButton", QVariant::fromValue(static_cast<QObject*>(button)));
    return l;
  };
  imJustBackColor = sample("imJustBackColor", btnBackGroundColor);
  imJustFontColor = sample("imJustFontColor", btnTextColor);
  imJustGridColor = sample("imJustGridColor", btnGridColor);
  imJustFrameColor = sample("imJustFrameColor", btnFrameColor);
  auto* samples = new QHBoxLayout;
  for (QLabel* l : {imJustBackColor, imJustFontColor, imJustGridColor, imJustFrameColor}) samples->addWidget(l);
  samples->addStretch();
  d->addRow("Colours", samples);
  lbExample = MakeNamed<QLabel>(design, "lbExample");
  lbExample->setText("Sample");
  imExample = MakeNamed<QLabel>(design, "imExample");
  imExample->setFixedSize(120, 44);
  d->addRow(lbExample, imExample);
  for (QSpinBox* e : {seFontSize, seLegendSize}) {
    connect(e, &QSpinBox::valueChanged, this, [this] { PaintExample(); });
    connect(e, &QSpinBox::editingFinished, this, [this] { PaintExample(); });
  }

  // the page parameters: print margins and orientation
  auto* page = MakeNamed<QWidget>(PageControlDesign, "tsPageParameters");
  tsPageParameters = page;
  auto* pl = new QVBoxLayout(page);
  auto* margins = MakeNamed<QGroupBox>(page, "gbPrintSpaces");
  margins->setTitle("Margin");
  auto* mf = new QFormLayout(margins);
  auto cm = [&](const char* name, const char* label) {
    auto* e = MakeNamed<QDoubleSpinBox>(margins, name);
    e->setDecimals(1);
    e->setSingleStep(0.1);
    e->setRange(0, 100);
    e->setSuffix(" cm");
    mf->addRow(label, e);
    return e;
  };
  sePrnOfsTop = cm("sePrnOfsTop", "From the top");
  sePrnOfsBottom = cm("sePrnOfsBottom", "From the bottom");
  sePrnOfsLeft = cm("sePrnOfsLeft", "From the left");
  sePrnOfsRight = cm("sePrnOfsRight", "From the right");
  pl->addWidget(margins);
  rgPrintOrientation = MakeNamed<QGroupBox>(page, "rgPrintOrientation");
  rgPrintOrientation->setTitle("Orientation");
  auto* ol = new QVBoxLayout(rgPrintOrientation);
  fPrintOrientation = new QButtonGroup(this);
  const char* items[2] = {"Portrait", "Landscape"};
  for (int i = 0; i < 2; i++) {
    auto* r = new QRadioButton(items[i], rgPrintOrientation);
    r->setObjectName(i == 0 ? "rbPortrait" : "rbLandscape");
    fPrintOrientation->addButton(r, i);
    ol->addWidget(r);
  }
  fPrintOrientation->button(1)->setChecked(true);
  pl->addWidget(rgPrintOrientation);
  pl->addStretch();
  // Added third, so its index is 2; the handler below compares with that number and has to follow
  // if a page is inserted before it.
  PageControlDesign->addTab(page, "Page parameters");
  // the third design page repaints all samples
  connect(PageControlDesign, &QTabWidget::currentChanged, this, [this](int i) {
    if (i == 2) PaintSamples();
  });

  // makes the dialog's values the defaults of new windows
  btnSetDefaultSettings = MakeNamed<QPushButton>(this, "btnSetDefaultSettings");
  btnSetDefaultSettings->setText("Default");
  // Item 1 of the dialog's main layout is the button row, after PageControl as item 0. Inserting
  // at 0 puts the button left of the stretch, away from Ok and Cancel. Anything placed between the
  // two items in the constructor would make this cast hit the wrong one.
  static_cast<QHBoxLayout*>(ApplyBtn->parentWidget()->layout()->itemAt(1)->layout())->insertWidget(0, btnSetDefaultSettings);
  connect(btnSetDefaultSettings, &QPushButton::clicked, this, [this] {
    if (fOwnerWindow && fOwnerWindow->onOptionsChanged) fOwnerWindow->onOptionsChanged(this);
  });
}

// checkedId is -1 when no button is checked, which max turns into 0, portrait.
int TGeneralGrParamFrm::PrintOrientation() const { return std::max(0, fPrintOrientation->checkedId()); }

bool TGeneralGrParamFrm::eventFilter(QObject* o, QEvent* e) {
  // a click or a double click on a colour sample runs its colour dialog
  if ((e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) &&
      o->property("qwButton").isValid()) {
    // click() emits the button's clicked signal, so the colour dialog and the repainting are the
    // same as for the button itself. The event ends here; other objects and events go to QDialog.
    if (auto* b = qobject_cast<QToolButton*>(o->property("qwButton").value<QObject*>())) b->click();
    return true;
  }
  return QDialog::eventFilter(o, e);
}

// Draws a small mock-up in the current colours and font size: text centred at the bottom and a
// line near the top. In the 120 by 44 pixmap a text 20 wide and 14 high starts at x = 60 - 10 = 50
// and y = 44 - 2 - 14 = 28.
void TGeneralGrParamFrm::PaintExample() {
  QPixmap px(imExample->size());
  px.fill(ToQColor(BackColor));
  QPainter p(&px);
  p.setRenderHint(QPainter::TextAntialiasing, false);
  QFont f = font();
  f.setPointSize(seFontSize->value());
  f.setStyleStrategy(QFont::NoAntialias);
  p.setFont(f);
  QFontMetrics fm(f);
  const QString text = "123";
  const int tw = fm.horizontalAdvance(text), th = fm.height();
  p.setPen(ToQColor(TextColor));
  p.drawText(QRect(px.width() / 2 - tw / 2, px.height() - 2 - th, tw, th), Qt::AlignLeft | Qt::AlignTop, text);
  p.drawLine(5, 5, px.width() - 5, 5);
  // The painter has to let go of the pixmap before the label takes it.
  p.end();
  imExample->setPixmap(px);
}

namespace {
// the label of a field in its form layout
void SetRowLabel(QWidget* field, const char* text) {
  // Works only for a field that sits directly in a QFormLayout of its parent and has a label; for
  // anything else the call changes nothing. A field moved into another layout would thus keep its
  // old label without notice.
  if (!field || !field->parentWidget()) return;
  if (auto* form = qobject_cast<QFormLayout*>(field->parentWidget()->layout()))
    if (auto* l = qobject_cast<QLabel*>(form->labelForField(field))) l->setText(text);
}
}  // namespace

// With false it only records the flag and shows pAbscissa. With true it hides the abscissa row and
// the Default button and sets captions and hints to fixed texts. Many of these repeat the
// constructor's, so a wording changed there has to be changed here too.
void TGeneralGrParamFrm::SetStrovaMode(bool B) {
  fStrovaMode = B;
  pAbscissa->setVisible(!B);
  if (!B) return;
  btnSetDefaultSettings->hide();
  setWindowTitle("Window settings parameters");
  ApplyBtn->setText("Ok");
  CancelBtn->setText("Cancel");
  auto tab = [this](const char* name, const char* text) {
    for (QTabWidget* t : {PageControl, PageControlAxes, PageControlDesign})
      for (int i = 0; i < t->count(); i++)
        if (t->widget(i)->objectName() == name) t->setTabText(i, text);
  };
  auto check = [](QCheckBox* c, const char* text, const char* hint) {
    c->setText(text);
    c->setToolTip(hint);
  };
  tab("tsGeneral", "Window");
  SetRowLabel(EditCaption, "Caption");
  check(chkFixedRegion, "Do not change area automatically", "");
  lAbscissa->setText("Laid off as abscissa:");
  chbMarkSelectedVars->setText("Highlight selected plots");
  tab("tsAxis", "Axes");
  tab("TabSheet1", "Style");
  cbSquare->setText("Equal scales");
  check(cbLogarithmicX, "Logarithmic scales for X", "");
  check(cbLogarithmicY, "Logarithmic scales for Y", "");
  check(cbGrid, "Grid", "Grid visible/invisible");
  cbAdditionalGrid->setText("Additional scale divisions");
  check(cbScaleFactors, "Visible scale factors", "Make visible/invisible scale factors");
  check(cbHideXValues, "Hide X values", "Hide numeric value for X axis");
  check(cbHideYValues, "Hide Y values", "Hide numeric value for Y axis");
  SetRowLabel(sgGridStyle, "Grid style");
  sgGridStyle->setItemText(0, "Solid");
  sgGridStyle->setItemText(1, "Dotted");
  cbFilter->setText("Set interval for X");
  tab("TabSheet2", "Marking");
  check(cbAutoStepX, "Automatic scale division for X", "");
  check(cbAutoStepY, "Automatic scale division for Y", "");
  SetRowLabel(ceStepX, "Scale division for X");
  ceStepX->setToolTip("Scale division for X");
  SetRowLabel(ceStepY, "Scale division for Y");
  ceStepY->setToolTip("Scale division for Y");
  check(cbAutoScaleX, "Automatic scaling for X", "");
  check(cbAutoScaleY, "Automatic scaling for Y", "");
  SetRowLabel(ceScaleX, "Scale for X");
  ceScaleX->setToolTip("Scale for X");
  SetRowLabel(ceScaleY, "Scale for Y");
  ceScaleY->setToolTip("Scale for Y");
  gbStep->setTitle("Scale divisions");
  gbScale->setTitle("Scale factors");
  gbAxisNames->setTitle("Legends");
  tab("TabSheet3", "Legend");
  SetRowLabel(EdXLegend, "Abscissa");
  SetRowLabel(EdYLegend, "Ordinate");
  SetRowLabel(seLegendSize, "Font size");
  seLegendSize->setToolTip("Legend font size");
  tab("tsDesign", "Design");
  tab("tsSizes", "General");
  gbWidths->setTitle("Sizes");
  SetRowLabel(seAxesWidth, "Axes");
  seAxesWidth->setToolTip("Width of axes");
  SetRowLabel(seFrameWidth, "Frame");
  seFrameWidth->setToolTip("Width of frame lines");
  SetRowLabel(seGraphsWidth, "Plots");
  seGraphsWidth->setToolTip("Width of plot lines");
  SetRowLabel(seSelectedWidth, "Selected plots");
  seSelectedWidth->setToolTip("Width of lines of selected plots");
  SetRowLabel(seFontSize, "Font size");
  seFontSize->setToolTip("Font size");
  SetRowLabel(btnBackGroundColor, "Background color");
  btnBackGroundColor->setToolTip("Select background color");
  SetRowLabel(btnTextColor, "Text grid color");
  btnTextColor->setToolTip("Select text color");
  SetRowLabel(btnGridColor, "Grid color");
  btnGridColor->setToolTip("Select grid color");
  SetRowLabel(btnFrameColor, "Frame color");
  btnFrameColor->setToolTip("Select frame color");
  lbExample->setText("Sample");
  tab("tsSpaces", "Offset");
  bgSpacesScreen->setTitle("On screen");
  SetRowLabel(seOfsTop, "From the top");
  SetRowLabel(seOfsBottom, "From the bottom");
  SetRowLabel(seOfsLeft, "From the left");
  SetRowLabel(seOfsRight, "From the right");
  tab("tsPageParameters", "Page parameters");
  // This group box has no member and is looked up by the name given in BuildExtraControls;
  // renaming it there without changing it here would leave a null pointer.
  findChild<QGroupBox*>("gbPrintSpaces")->setTitle("Margin");
  SetRowLabel(sePrnOfsTop, "From the top");
  SetRowLabel(sePrnOfsBottom, "From the bottom");
  SetRowLabel(sePrnOfsLeft, "From the left");
  SetRowLabel(sePrnOfsRight, "From the right");
  rgPrintOrientation->setTitle("Orientation");
  fPrintOrientation->button(0)->setText("Portrait");
  fPrintOrientation->button(1)->setText("Landscape");
  cbPlotsSettings->setText("Use individual plots settings");
}


// ---------------------------------------------------------------- curve properties

TVarPropertyForm::TVarPropertyForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TVarPropertyForm");
  setWindowTitle("Variable");
  auto* f = new QFormLayout(this);
  VisibleCheck = NamedCheck(this, "VisibleCheck", "Visible");
  f->addRow(VisibleCheck);
  ColorBox = MakeNamed<QComboBox>(this, "ColorBox");
  // The names run parallel to the first 16 entries of StandardColors: the loop pairs them by
  // index, and the colour itself travels as item data, from which btnOkClick reads it.
  static const char* names[16] = {"Black", "Maroon", "Green", "Olive", "Navy", "Purple", "Teal", "Gray",
                                  "Silver", "Red", "Lime", "Yellow", "Blue", "Fuchsia", "Aqua", "White"};
  for (int i = 0; i < 16; i++) {
    QPixmap px(14, 14);
    px.fill(ToQColor(StandardColors[i]));
    ColorBox->addItem(QIcon(px), names[i], QVariant::fromValue<uint>(StandardColors[i]));
  }
  f->addRow("Color", ColorBox);
  cbMarkers = MakeNamed<QComboBox>(this, "cbMarkers");
  {
    // the marker pictures of the graph data module, drawn by the list itself
    static const char* markers[8] = {"None", "Plus", "Cross", "Square", "Circle", "Triangle down", "Triangle up",
                                     "Diamond"};
    const TdmGraph& dm = dmGraph();
    // The item's position is the curve's MarkerIndex and also the Index of PaintMarkerShape, so
    // this order, starting with no marker at 0, has to match the cases there.
    for (int i = 0; i < 8; i++) cbMarkers->addItem(QIcon(QPixmap::fromImage(dm.ImageListMarkers[i])), markers[i]);
    cbMarkers->setIconSize(QSize(14, 14));
    cbMarkers->setItemDelegate(new TMarkerItemDelegate(cbMarkers));
  }
  f->addRow("Marker", cbMarkers);
  cbMarkedLine = NamedCheck(this, "cbMarkedLine", "Marked line");
  f->addRow(cbMarkedLine);
  seMarkerSize = NamedSpin(this, "seMarkerSize", 1, 31);
  // Steps of 2 from an odd value keep to odd sizes, which PaintMarkerShape can centre: 9 gives a
  // half size of 4 and 4 + 1 + 4 = 9 pixels. A typed 8 has the same half size there and comes out
  // like 9.
  seMarkerSize->setSingleStep(2);
  seMarkerSize->setValue(9);
  f->addRow("Marker size", seMarkerSize);
  chkSolidMarker = NamedCheck(this, "chkSolidMarker", "Fill marker");
  f->addRow(chkSolidMarker);
  cbLineStyle = MakeNamed<QComboBox>(this, "cbLineStyle");
  // The item index is cast to TPenStyle in btnOkClick, so the order must match that enumeration.
  cbLineStyle->addItems({"Solid", "Dash", "Dot", "DashDot", "DashDotDot"});
  f->addRow("Line style", cbLineStyle);
  seLineWidth = NamedSpin(this, "seLineWidth", 1, 30);
  f->addRow("Line width", seLineWidth);
  btnOk = MakeNamed<QPushButton>(this, "btnOk");
  btnOk->setText("Ok");
  btnCancel = MakeNamed<QPushButton>(this, "btnCancel");
  btnCancel->setText("Cancel");
  auto* b = new QHBoxLayout;
  b->addWidget(btnOk);
  b->addWidget(btnCancel);
  f->addRow(b);
  connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // a value hidden by a group edit shows again once it is changed
  connect(seMarkerSize, &QSpinBox::valueChanged, this, [this] {
    QPalette pal = seMarkerSize->palette();
    pal.setColor(QPalette::Text, palette().color(QPalette::WindowText));
    seMarkerSize->setPalette(pal);
  });
  // wider lines are always solid
  connect(seLineWidth, &QSpinBox::valueChanged, this, [this](int v) {
    if (v > 1) cbLineStyle->setCurrentIndex(0);
    cbLineStyle->setEnabled(v == 1);
  });
}

// Keeps the curve's address without owning it; the curve has to live until the dialog is closed.
// With null the controls are not filled, and btnOkClick just closes the dialog.
void TVarPropertyForm::SetGraphVar(TGraphCurve* V, bool UsePlotsWidthSettings) {
  fGraphVar = V;
  if (!V) return;
  // the caption names the variable of the curve
  if (auto* vw = dynamic_cast<TQWVarGraphs*>(V->Window()))
    if (const TCustomGraphVar* gv = vw->VarOfCurve(V))
      setWindowTitle(windowTitle() + " - " + QString::fromStdString(gv->Caption()));
  VisibleCheck->setChecked(V->Visible());
  ColorBox->setCurrentIndex(ColorToImageIndex(V->Color()));
  // The width goes first because its handler may reset the style to Solid and switches cbLineStyle
  // on or off by width alone. The curve's own style and the rule with UsePlotsWidthSettings are
  // applied afterwards and so prevail.
  seLineWidth->setValue(V->LineWidth());
  cbLineStyle->setCurrentIndex(V->LineStyle());
  seLineWidth->setEnabled(UsePlotsWidthSettings);
  cbLineStyle->setEnabled(UsePlotsWidthSettings && V->LineWidth() == 1);
  cbMarkers->setCurrentIndex(V->MarkerIndex);
  cbMarkedLine->setChecked(V->MarkedLine);
  seMarkerSize->setValue(V->MarkerSize);
  chkSolidMarker->setChecked(V->SolidMarker);
}

// Call it with true before SetGraphVar: it sets the title to the plain word and would drop the
// variable name that SetGraphVar appends.
void TVarPropertyForm::SetStrovaMode(bool B) {
  fStrovaMode = B;
  if (!B) return;
  setWindowTitle("Variable");
  VisibleCheck->setText("Visible");
  SetRowLabel(ColorBox, "Color");
  SetRowLabel(cbMarkers, "Marker");
  SetRowLabel(seMarkerSize, "Marker size");
  chkSolidMarker->setText("Fill marker");
  cbMarkedLine->setText("Marked line");
  btnOk->setText("Ok");
  btnCancel->setText("Cancel");
  SetRowLabel(cbLineStyle, "Line style");
  SetRowLabel(seLineWidth, "Line width");
  // clear() loses the selection, so the index is saved before and put back after the refill.
  const int at = cbLineStyle->currentIndex();
  cbLineStyle->clear();
  cbLineStyle->addItems({"Solid", "Dash", "Dot", "DashDot", "DashDotDot"});
  cbLineStyle->setCurrentIndex(at);
}

void TVarPropertyForm::btnOkClick() {
  setResult(QDialog::Accepted);
  if (fGraphVar) {
    fGraphVar->SetVisible(VisibleCheck->isChecked());
    TGraphColor c = ColorBox->currentData().toUInt();
    // White is applied only after a confirmation. Visibility has been set by then; the colour and
    // all that follows wait for Yes.
    if (c == 0xFFFFFF && AppMessageDlg(GetGraphResText(30021), mtConfirmation, mbYes | mbCancel) != mrYes) {
      accept();
      return;
    }
    fGraphVar->SetColor(c);
    fGraphVar->MarkerIndex = cbMarkers->currentIndex();
    fGraphVar->MarkedLine = cbMarkedLine->isChecked();
    fGraphVar->MarkerSize = seMarkerSize->value();
    fGraphVar->SolidMarker = chkSolidMarker->isChecked();
    fGraphVar->SetLineStyle(static_cast<TPenStyle>(cbLineStyle->currentIndex()));
    fGraphVar->SetLineWidth(seLineWidth->value());
  }
  accept();
}

// ---------------------------------------------------------------- marker pictures

void PaintMarkerShape(QPainter& C, int Index, int x, int y, int Size) {
  // The shape is centred on x, y and reaches at most h pixels each way, so size 11 gives h = 5 and
  // covers up to 11 pixels. Pen and brush are the caller's, which decides whether the closed
  // shapes are filled. Index 0 and values outside 1 to 7 draw nothing.
  const int h = Size / 2;
  // 0.866 is about half the square root of 3, which makes the triangles nearly equilateral inside
  // a circle of radius h: for h = 5, k is 4.33 rounded to 4.
  const int k = GraphRound(0.866 * h);
  switch (Index) {
    case 1:
      C.drawLine(x + h, y, x - h, y);
      C.drawLine(x, y + h, x, y - h);
      break;
    case 2:
      C.drawLine(x + h, y + h, x - h, y - h);
      C.drawLine(x - h, y + h, x + h, y - h);
      break;
    case 3: {
      QPoint p[] = {{x + h, y + h}, {x + h, y - h}, {x - h, y - h}, {x - h, y + h}};
      C.drawPolygon(p, 4);
      break;
    }
    case 4: C.drawEllipse(QRect(QPoint(x - h, y - h), QPoint(x + h, y + h))); break;
    case 5: {
      // y grows downward, so y + h is the lower tip. Around 7, 7 with size 11 the tip is at 7, 12
      // and the base runs from 3, 5 to 11, 5.
      QPoint p[] = {{x, y + h}, {x - k, y - h / 2}, {x + k, y - h / 2}};
      C.drawPolygon(p, 3);
      break;
    }
    case 6: {
      QPoint p[] = {{x, y - h}, {x - k, y + h / 2}, {x + k, y + h / 2}};
      C.drawPolygon(p, 3);
      break;
    }
    case 7: {
      QPoint p[] = {{x, y + h}, {x + h, y}, {x, y - h}, {x - h, y}};
      C.drawPolygon(p, 4);
      break;
    }
    default: break;
  }
}

TdmGraph& dmGraph() {
  // Built on the first call by the lambda and never deleted here, so the returned reference stays
  // valid until the program ends. The pictures are added in index order.
  static TdmGraph* dm = [] {
    auto* d = new TdmGraph;
    for (int i = 0; i < 8; i++) {
      QImage img(14, 14, QImage::Format_RGB32);
      img.fill(Qt::white);
      QPainter p(&img);
      p.setPen(QPen(Qt::black, 1));
      p.setBrush(Qt::black);
      PaintMarkerShape(p, i, 7, 7, 11);
      p.end();
      d->ImageListMarkers.push_back(img);
    }
    const Qt::BrushStyle styles[] = {Qt::SolidPattern,   Qt::NoBrush,        Qt::HorPattern,     Qt::VerPattern,
                                     Qt::FDiagPattern,   Qt::BDiagPattern,   Qt::CrossPattern,   Qt::DiagCrossPattern};
    for (Qt::BrushStyle st : styles) {
      QImage img(14, 14, QImage::Format_RGB32);
      img.fill(Qt::white);
      QPainter p(&img);
      p.setPen(QPen(Qt::black, 1));
      p.setBrush(QBrush(Qt::black, st));
      p.drawRect(0, 0, 13, 13);
      p.end();
      d->ImageListBrushStyles.push_back(img);
    }
    return d;
  }();
  return *dm;
}

// The base class is not called, so the popup shows the picture alone, without the item's text.
// Selection appears as a blue frame: the whole cell is filled blue, then shrunk by one pixel per
// side and filled white.
void TMarkerItemDelegate::paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const {
  QRect r = o.rect;
  p->save();
  p->setPen(Qt::NoPen);
  if (o.state & QStyle::State_Selected) {
    p->fillRect(r, QColor(0, 0, 255));
    r.adjust(1, 1, -1, -1);
  }
  p->fillRect(r, Qt::white);
  const auto& pictures = dmGraph().ImageListMarkers;
  // The row number picks the picture, and rows past the list stay blank. Measured from the cell's
  // corner the picture lies at 1, 1, or at 2, 2 when selected, since r has shrunk.
  if (i.row() >= 0 && i.row() < static_cast<int>(pictures.size())) p->drawImage(r.topLeft() + QPoint(1, 1), pictures[i.row()]);
  p->restore();
}

QSize TMarkerItemDelegate::sizeHint(const QStyleOptionViewItem& o, const QModelIndex& i) const {
  // 20 pixels hold the 14 pixel picture with its offset; the width still comes from the base
  // class.
  return QSize(QStyledItemDelegate::sizeHint(o, i).width(), 20);
}

}  // namespace qw

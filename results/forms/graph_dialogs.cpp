#include "results/forms/graph_dialogs.h"

#include <cmath>

#include <QCheckBox>
#include <QColorDialog>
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
#include "results/graphs/graph_texts.h"

namespace qw {

namespace {
template <class T>
T* Make(QWidget* parent, const char* name) {
  auto* w = new T(parent);
  w->setObjectName(name);
  return w;
}
QCheckBox* Check(QWidget* p, const char* name, const char* text) {
  auto* c = Make<QCheckBox>(p, name);
  c->setText(text);
  return c;
}
QSpinBox* Spin(QWidget* p, const char* name, int lo, int hi) {
  auto* s = Make<QSpinBox>(p, name);
  s->setRange(lo, hi);
  return s;
}
bool Number(const QLineEdit* e, double& v) {
  bool ok = false;
  v = e->text().trimmed().toDouble(&ok);
  return ok;
}
QString Num(double v) { return QString::number(v, 'g', 10); }
}  // namespace

// ---------------------------------------------------------------- window settings

TGeneralGrParamFrm::TGeneralGrParamFrm(QWidget* parent) : QDialog(parent) {
  setObjectName("TGeneralGrParamFrm");
  setWindowTitle("Window settings parameters");
  auto* lay = new QVBoxLayout(this);
  PageControl = Make<QTabWidget>(this, "PageControl");
  lay->addWidget(PageControl);

  auto* general = Make<QWidget>(PageControl, "tsGeneral");
  auto* g = new QFormLayout(general);
  XMin = Make<QLineEdit>(general, "XMin");
  XMax = Make<QLineEdit>(general, "XMax");
  YMin = Make<QLineEdit>(general, "YMin");
  YMax = Make<QLineEdit>(general, "YMax");
  g->addRow("X", XMin);
  g->addRow("", XMax);
  g->addRow("Y", YMin);
  g->addRow("", YMax);
  btnFullView = Make<QPushButton>(general, "btnFullView");
  btnFullView->setText("Full view");
  g->addRow(btnFullView);
  chkFixedRegion = Check(general, "chkFixedRegion", "Do not change area automatically");
  g->addRow(chkFixedRegion);
  EditCaption = Make<QLineEdit>(general, "EditCaption");
  g->addRow("Caption", EditCaption);
  chShowOrdinateValue = Check(general, "chShowOrdinateValue", "Show ordinate values");
  g->addRow(chShowOrdinateValue);
  PageControl->addTab(general, "Window");

  auto* axes = Make<QWidget>(PageControl, "tsAxis");
  auto* a = new QFormLayout(axes);
  cbSquare = Check(axes, "cbSquare", "Equal scales");
  cbLogarithmicX = Check(axes, "cbLogarithmicX", "Logarithmic scales for X");
  cbLogarithmicY = Check(axes, "cbLogarithmicY", "Logarithmic scales for Y");
  cbGrid = Check(axes, "cbGrid", "Grid");
  sgGridStyle = Make<QComboBox>(axes, "sgGridStyle");
  sgGridStyle->addItems({"Solid", "Dotted"});
  cbAdditionalGrid = Check(axes, "cbAdditionalGrid", "Additional scale divisions");
  cbScaleFactors = Check(axes, "cbScaleFactors", "Visible scale factors");
  cbHideXValues = Check(axes, "cbHideXValues", "Hide X values");
  cbHideYValues = Check(axes, "cbHideYValues", "Hide Y values");
  for (QWidget* w : {static_cast<QWidget*>(cbSquare), static_cast<QWidget*>(cbLogarithmicX),
                     static_cast<QWidget*>(cbLogarithmicY), static_cast<QWidget*>(cbGrid)})
    a->addRow(w);
  a->addRow("Grid style", sgGridStyle);
  for (QWidget* w : {static_cast<QWidget*>(cbAdditionalGrid), static_cast<QWidget*>(cbScaleFactors),
                     static_cast<QWidget*>(cbHideXValues), static_cast<QWidget*>(cbHideYValues)})
    a->addRow(w);
  cbFilter = Check(axes, "cbFilter", "Set interval for X");
  ceFilter_Min = Make<QLineEdit>(axes, "ceFilter_Min");
  ceFilter_Max = Make<QLineEdit>(axes, "ceFilter_Max");
  ceFilter_Min->setText("0");
  ceFilter_Max->setText("1");
  a->addRow(cbFilter);
  a->addRow("from", ceFilter_Min);
  a->addRow("to", ceFilter_Max);
  cbAutoStepX = Check(axes, "cbAutoStepX", "Automatic scale division for X");
  ceStepX = Make<QLineEdit>(axes, "ceStepX");
  cbAutoStepY = Check(axes, "cbAutoStepY", "Automatic scale division for Y");
  ceStepY = Make<QLineEdit>(axes, "ceStepY");
  cbAutoScaleX = Check(axes, "cbAutoScaleX", "Automatic scaling for X");
  ceScaleX = Spin(axes, "ceScaleX", -300, 300);
  cbAutoScaleY = Check(axes, "cbAutoScaleY", "Automatic scaling for Y");
  ceScaleY = Spin(axes, "ceScaleY", -300, 300);
  a->addRow(cbAutoStepX);
  a->addRow("Scale division for X", ceStepX);
  a->addRow(cbAutoStepY);
  a->addRow("Scale division for Y", ceStepY);
  a->addRow(cbAutoScaleX);
  a->addRow("Scale for X", ceScaleX);
  a->addRow(cbAutoScaleY);
  a->addRow("Scale for Y", ceScaleY);
  EdNameX = Make<QLineEdit>(axes, "EdNameX");
  edNameY = Make<QLineEdit>(axes, "edNameY");
  EdXLegend = Make<QLineEdit>(axes, "EdXLegend");
  EdYLegend = Make<QLineEdit>(axes, "EdYLegend");
  seLegendSize = Spin(axes, "seLegendSize", 3, 30);
  a->addRow("X unit", EdNameX);
  a->addRow("Y unit", edNameY);
  a->addRow("Abscissa", EdXLegend);
  a->addRow("Ordinate", EdYLegend);
  a->addRow("Font size", seLegendSize);
  PageControl->addTab(axes, "Axes");

  auto* design = Make<QWidget>(PageControl, "tsDesign");
  auto* d = new QFormLayout(design);
  seAxesWidth = Spin(design, "seAxesWidth", 1, 10);
  seFrameWidth = Spin(design, "seFrameWidth", 1, 10);
  seFontSize = Spin(design, "seFontSize", 3, 30);
  d->addRow("Axes", seAxesWidth);
  d->addRow("Frame", seFrameWidth);
  d->addRow("Font size", seFontSize);
  seGraphsWidth = Spin(design, "seGraphsWidth", 1, 10);
  seSelectedWidth = Spin(design, "seSelectedWidth", 1, 10);
  cbPlotsSettings = Check(design, "cbPlotsSettings", "Use individual plots settings");
  d->addRow("Plots", seGraphsWidth);
  d->addRow("Selected plots", seSelectedWidth);
  d->addRow(cbPlotsSettings);
  auto colourRow = [&](const char* name, const char* label, uint32_t* colour) {
    auto* b = Make<QToolButton>(design, name);
    b->setText("...");
    connect(b, &QToolButton::clicked, this, [this, colour] {
      QColor c = QColorDialog::getColor(ToQColor(*colour), this);
      if (c.isValid()) *colour = FromQColor(c), PaintSamples();
    });
    d->addRow(label, b);
    return b;
  };
  btnBackGroundColor = colourRow("btnBackGroundColor", "Background color", &BackColor);
  btnTextColor = colourRow("btnTextColor", "Text grid color", &TextColor);
  btnGridColor = colourRow("btnGridColor", "Grid color", &GridColor);
  btnFrameColor = colourRow("btnFrameColor", "Frame color", &FrameColor);
  seOfsTop = Spin(design, "seOfsTop", 1, 1000);
  seOfsBottom = Spin(design, "seOfsBottom", 1, 1000);
  seOfsLeft = Spin(design, "seOfsLeft", 1, 1000);
  seOfsRight = Spin(design, "seOfsRight", 1, 1000);
  d->addRow("From the top", seOfsTop);
  d->addRow("From the bottom", seOfsBottom);
  d->addRow("From the left", seOfsLeft);
  d->addRow("From the right", seOfsRight);
  PageControl->addTab(design, "Design");

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  ApplyBtn = Make<QPushButton>(this, "ApplyBtn");
  ApplyBtn->setText("Ok");
  ApplyBtn->setDefault(true);
  CancelBtn = Make<QPushButton>(this, "CancelBtn");
  CancelBtn->setText("Cancel");
  buttons->addWidget(ApplyBtn);
  buttons->addWidget(CancelBtn);
  lay->addLayout(buttons);
  connect(ApplyBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  for (QCheckBox* c : {cbAutoStepX, cbAutoStepY, cbAutoScaleX, cbAutoScaleY, cbFilter, cbPlotsSettings})
    connect(c, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
  connect(btnFullView, &QPushButton::clicked, this, [this] {
    if (!fOwnerWindow) return;
    double x0, x1, y0, y1;
    bool sx, sy;
    fOwnerWindow->GetFullView(x0, x1, y0, y1, sx, sy);
    if (sx) XMin->setText(Num(x0)), XMax->setText(Num(x1));
    if (sy) YMin->setText(Num(y0 - 0.02 * std::fabs(y0))), YMax->setText(Num(y1 + 0.02 * std::fabs(y1)));
  });
}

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

void TGeneralGrParamFrm::PaintSamples() {
  auto paint = [](QToolButton* b, uint32_t c) {
    QPixmap px(16, 16);
    px.fill(ToQColor(c));
    b->setIcon(QIcon(px));
  };
  paint(btnBackGroundColor, BackColor);
  paint(btnTextColor, TextColor);
  paint(btnGridColor, GridColor);
  paint(btnFrameColor, FrameColor);
}

void TGeneralGrParamFrm::InternalInit() {
  PageControl->setCurrentIndex(0);
  UpdateEnabled();
  PaintSamples();
}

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

bool TGeneralGrParamFrm::SelfCheck() {
  double a, b;
  auto fail = [this](int id, QWidget* focus) {
    // the page of the failing edit comes to the front (a disabled edit takes no focus)
    for (int i = 0; i < PageControl->count(); i++)
      if (PageControl->widget(i)->isAncestorOf(focus)) PageControl->setCurrentIndex(i);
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
  InternalInit();
}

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
  W.EndUpDate();
}

// ---------------------------------------------------------------- curve properties

TVarPropertyForm::TVarPropertyForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TVarPropertyForm");
  setWindowTitle("Variable");
  auto* f = new QFormLayout(this);
  VisibleCheck = Check(this, "VisibleCheck", "Visible");
  f->addRow(VisibleCheck);
  ColorBox = Make<QComboBox>(this, "ColorBox");
  static const char* names[16] = {"Black", "Maroon", "Green", "Olive", "Navy", "Purple", "Teal", "Gray",
                                  "Silver", "Red", "Lime", "Yellow", "Blue", "Fuchsia", "Aqua", "White"};
  for (int i = 0; i < 16; i++) {
    QPixmap px(14, 14);
    px.fill(ToQColor(StandardColors[i]));
    ColorBox->addItem(QIcon(px), names[i], QVariant::fromValue<uint>(StandardColors[i]));
  }
  f->addRow("Color", ColorBox);
  cbMarkers = Make<QComboBox>(this, "cbMarkers");
  cbMarkers->addItems({"None", "Plus", "Cross", "Square", "Circle", "Triangle down", "Triangle up", "Diamond"});
  f->addRow("Marker", cbMarkers);
  cbMarkedLine = Check(this, "cbMarkedLine", "Marked line");
  f->addRow(cbMarkedLine);
  seMarkerSize = Spin(this, "seMarkerSize", 1, 31);
  seMarkerSize->setSingleStep(2);
  seMarkerSize->setValue(9);
  f->addRow("Marker size", seMarkerSize);
  chkSolidMarker = Check(this, "chkSolidMarker", "Fill marker");
  f->addRow(chkSolidMarker);
  cbLineStyle = Make<QComboBox>(this, "cbLineStyle");
  cbLineStyle->addItems({"Solid", "Dash", "Dot", "DashDot", "DashDotDot"});
  f->addRow("Line style", cbLineStyle);
  seLineWidth = Spin(this, "seLineWidth", 1, 30);
  f->addRow("Line width", seLineWidth);
  btnOk = Make<QPushButton>(this, "btnOk");
  btnOk->setText("Ok");
  btnCancel = Make<QPushButton>(this, "btnCancel");
  btnCancel->setText("Cancel");
  auto* b = new QHBoxLayout;
  b->addWidget(btnOk);
  b->addWidget(btnCancel);
  f->addRow(b);
  connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // wider lines are always solid
  connect(seLineWidth, &QSpinBox::valueChanged, this, [this](int v) {
    if (v > 1) cbLineStyle->setCurrentIndex(0);
    cbLineStyle->setEnabled(v == 1);
  });
}

void TVarPropertyForm::SetGraphVar(TGraphCurve* V, bool UsePlotsWidthSettings) {
  fGraphVar = V;
  if (!V) return;
  VisibleCheck->setChecked(V->Visible());
  ColorBox->setCurrentIndex(ColorToImageIndex(V->Color()));
  seLineWidth->setValue(V->LineWidth());
  cbLineStyle->setCurrentIndex(V->LineStyle());
  seLineWidth->setEnabled(UsePlotsWidthSettings);
  cbLineStyle->setEnabled(UsePlotsWidthSettings && V->LineWidth() == 1);
  cbMarkers->setCurrentIndex(V->MarkerIndex);
  cbMarkedLine->setChecked(V->MarkedLine);
  seMarkerSize->setValue(V->MarkerSize);
  chkSolidMarker->setChecked(V->SolidMarker);
}

void TVarPropertyForm::btnOkClick() {
  setResult(QDialog::Accepted);
  if (fGraphVar) {
    fGraphVar->SetVisible(VisibleCheck->isChecked());
    TGraphColor c = ColorBox->currentData().toUInt();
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

}  // namespace qw

#pragma once
// The two dialogs of the histogram window: the settings of the whole window
// and the look of one bar (or of several selected bars at once).
#include <QDialog>

#include "results/graphs/graph_axis.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace qw {

class THistogramVar;

// a colour box of the standard colours (pictures only); a colour outside
// them gets an entry of its own
void FillHistColorBox(QComboBox* Box);
void SetHistColorBox(QComboBox* Box, TGraphColor C);
// a box of the eight fill styles, each item its picture
void FillHistBrushBox(QComboBox* Box);

class TGeneralHistParamFrm : public QDialog {
  Q_OBJECT
 public:
  explicit TGeneralHistParamFrm(QWidget* parent = nullptr);
  virtual void InternalInit();
  virtual bool SelfCheck();
  void ApplyBtnClick();
  // enabled state of the manual step and scale
  void UpdateEnabled();
  // the colour swatches and the sample
  void PaintSamples();
  void PaintExample();

  QTabWidget *PageControl, *PageControlAxes, *PageControlDesign;
  QWidget *tsGeneral, *tsAxis, *tsRange, *tsDesign, *TabSheet1, *TabSheet2, *tsSizes, *tsSpaces,
      *tsHistParameters;
  QLineEdit* EditCaption;
  QGroupBox* GroupBox2;
  QLineEdit *YMin, *YMax;
  QCheckBox *cbGrid, *cbAdditionalGrid, *cbScaleFactors;
  QComboBox* sgGridStyle;
  QLineEdit* edNameY;
  QCheckBox *cbAutoStepY, *cbAutoScaleY;
  QLabel *lbStepY, *lbScaleY;
  QLineEdit *ceStepY, *ceScaleY;
  QSpinBox *seFontSize, *seAxesWidth;
  QLabel *imJustBackColor, *imJustFontColor, *imExample;
  QPushButton *btnBackGroundColor, *btnTextColor;
  QSpinBox *seOfsTop, *seOfsBottom, *seOfsLeft, *seOfsRight;
  QCheckBox* ExtremeCheck;
  QComboBox *ColorBox, *cbBrushStyle;
  QPushButton *ApplyBtn, *CancelBtn;
  // the colours of the two colour dialogs
  TGraphColor ColorDialogBack = 0xFFFFFF, ColorDialogFont = 0xFF0000;
};

class THistPropertyForm : public QDialog {
  Q_OBJECT
 public:
  explicit THistPropertyForm(QWidget* parent = nullptr);
  void SetGraphVar(THistogramVar* V);
  // several bars: the focused one's values; visibility of a third state
  void SetValues(bool Visible, TGraphColor Color, int32_t BrushStyle);
  void SetMixedVisibility();
  TGraphColor SelectedColor() const;
  void btnOkClick();

  QCheckBox* VisibleCheck;
  QComboBox *ColorBox, *cbBrushStyle;
  QPushButton *btnOk, *btnCancel;

 private:
  THistogramVar* fGraphVar = nullptr;
};

}  // namespace qw

#pragma once
// The window settings dialog and the curve properties dialog of the graph
// windows. The dialogs validate and keep their controls consistent; the
// window fills them and reads them back.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace qw {

class TGraphCurve;
class TQWCurvesGraphs;

enum TGeneralGrParamFrmMode { gpmGeneral, gpmBriefVertical, gpmBriefHorizontal };

class TGeneralGrParamFrm : public QDialog {
  Q_OBJECT
 public:
  explicit TGeneralGrParamFrm(QWidget* parent = nullptr);
  virtual bool SelfCheck();
  virtual void InternalInit();
  void SetParameterFrmMode(TGeneralGrParamFrmMode M);
  TGeneralGrParamFrmMode ParameterFrmMode() const { return fParameterFrmMode; }
  void accept() override;

  // fills the dialog from a window and gives the window the dialog's values
  void InitParamForm(const TQWCurvesGraphs& W);
  void ReadParamForm(TQWCurvesGraphs& W) const;

  QTabWidget* PageControl;
  QLineEdit *XMin, *XMax, *YMin, *YMax, *EditCaption;
  QPushButton* btnFullView;
  QCheckBox *chkFixedRegion, *chShowOrdinateValue;
  QCheckBox *cbSquare, *cbLogarithmicX, *cbLogarithmicY, *cbGrid, *cbAdditionalGrid, *cbScaleFactors,
      *cbHideXValues, *cbHideYValues;
  QComboBox* sgGridStyle;
  QCheckBox* cbFilter;
  QLineEdit *ceFilter_Min, *ceFilter_Max;
  QCheckBox* cbPlotsSettings;
  QSpinBox *seGraphsWidth, *seSelectedWidth;
  QCheckBox *cbAutoStepX, *cbAutoStepY, *cbAutoScaleX, *cbAutoScaleY;
  QLineEdit *ceStepX, *ceStepY;
  QSpinBox *ceScaleX, *ceScaleY;
  QLineEdit *EdNameX, *edNameY, *EdXLegend, *EdYLegend;
  QSpinBox *seLegendSize, *seAxesWidth, *seFrameWidth, *seFontSize;
  QToolButton *btnBackGroundColor, *btnTextColor, *btnGridColor, *btnFrameColor;
  QSpinBox *seOfsTop, *seOfsBottom, *seOfsLeft, *seOfsRight;
  QPushButton *ApplyBtn, *CancelBtn;
  // the colours of the four colour rows (0x00BBGGRR)
  uint32_t BackColor = 0xFFFFFF, TextColor = 0xFF0000, GridColor = 0x808080, FrameColor = 0;

 private:
  void UpdateEnabled();
  void PaintSamples();
  TGeneralGrParamFrmMode fParameterFrmMode = gpmGeneral;
  const TQWCurvesGraphs* fOwnerWindow = nullptr;
};

class TVarPropertyForm : public QDialog {
  Q_OBJECT
 public:
  explicit TVarPropertyForm(QWidget* parent = nullptr);
  void SetGraphVar(TGraphCurve* V, bool UsePlotsWidthSettings);
  TGraphCurve* GraphVar() const { return fGraphVar; }

  QCheckBox* VisibleCheck;
  QComboBox* ColorBox;
  QComboBox* cbMarkers;
  QCheckBox* cbMarkedLine;
  QSpinBox* seMarkerSize;
  QCheckBox* chkSolidMarker;
  QComboBox* cbLineStyle;
  QSpinBox* seLineWidth;
  QPushButton *btnOk, *btnCancel;

 private:
  void btnOkClick();
  TGraphCurve* fGraphVar = nullptr;
};

}  // namespace qw

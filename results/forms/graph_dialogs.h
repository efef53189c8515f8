#pragma once
// The window settings dialog and the curve properties dialog of the graph
// windows. The dialogs validate and keep their controls consistent; the
// window fills them and reads them back.
#include <QDialog>
#include <QImage>
#include <QStyledItemDelegate>

#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QPainter;
class QTabWidget;
class QToolButton;

namespace qw {

class TGraphCurve;
class TQWCurvesGraphs;

enum TGeneralGrParamFrmMode { gpmGeneral, gpmBriefVertical, gpmBriefHorizontal };

// the named controls of the settings dialogs: a child of parent with its
// object name, a check box with its text, a spin box with its range
template <class T>
T* MakeNamed(QWidget* parent, const char* name) {
  auto* w = new T(parent);
  w->setObjectName(name);
  return w;
}
QCheckBox* NamedCheck(QWidget* parent, const char* name, const char* text);
QSpinBox* NamedSpin(QWidget* parent, const char* name, int lo, int hi);

class TGeneralGrParamFrm : public QDialog {
  Q_OBJECT
 public:
  explicit TGeneralGrParamFrm(QWidget* parent = nullptr);
  virtual bool SelfCheck();
  virtual void InternalInit();
  void SetParameterFrmMode(TGeneralGrParamFrmMode M);
  TGeneralGrParamFrmMode ParameterFrmMode() const { return fParameterFrmMode; }
  void accept() override;
  bool eventFilter(QObject* o, QEvent* e) override;

  // fills the dialog from a window and gives the window the dialog's values
  void InitParamForm(const TQWCurvesGraphs& W);
  void ReadParamForm(TQWCurvesGraphs& W) const;
  // compact mode: English captions and hints, no abscissa panel, no default button
  void SetStrovaMode(bool B);
  bool StrovaMode() const { return fStrovaMode; }
  // repaints imExample: the background colour, "123" in the text colour and
  // size, a line in the text colour
  void PaintExample();
  // fills the four colour samples and repaints the example
  void PaintSamples();

  QTabWidget* PageControl;
  // the sub-pages of the axes (style, marking, legends) and of the design
  // (sizes and colours, screen margins, print page)
  QTabWidget *PageControlAxes, *PageControlDesign;
  QWidget *TabSheet1, *TabSheet2, *TabSheet3;
  QWidget *tsSizes, *tsSpaces, *tsPageParameters;
  QGroupBox *gbStep, *gbScale, *gbAxisNames, *bgSpacesScreen, *gbWidths;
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

  // ---- the abscissa, the marking of selected plots, the default button
  QWidget* pAbscissa;
  QLabel* lAbscissa;
  QComboBox* cbAbscissa;
  QCheckBox* chbMarkSelectedVars;
  QPushButton* btnSetDefaultSettings;
  // ---- the colour samples and the example
  QLabel *imJustBackColor, *imJustFontColor, *imJustGridColor, *imJustFrameColor;
  QLabel *imExample, *lbExample;
  // ---- print margins (cm) and orientation (0 portrait, 1 landscape)
  QDoubleSpinBox *sePrnOfsTop, *sePrnOfsBottom, *sePrnOfsLeft, *sePrnOfsRight;
  QGroupBox* rgPrintOrientation;
  QButtonGroup* fPrintOrientation;
  int PrintOrientation() const;
  // ----

  // the colours of the four colour rows (0x00BBGGRR)
  uint32_t BackColor = 0xFFFFFF, TextColor = 0xFF0000, GridColor = 0x808080, FrameColor = 0;

 private:
  void UpdateEnabled();
  void BuildExtraControls();
  TGeneralGrParamFrmMode fParameterFrmMode = gpmGeneral;
  const TQWCurvesGraphs* fOwnerWindow = nullptr;
  bool fStrovaMode = false;
};

class TVarPropertyForm : public QDialog {
  Q_OBJECT
 public:
  explicit TVarPropertyForm(QWidget* parent = nullptr);
  void SetGraphVar(TGraphCurve* V, bool UsePlotsWidthSettings);
  TGraphCurve* GraphVar() const { return fGraphVar; }
  // compact mode: English captions
  void SetStrovaMode(bool B);
  bool StrovaMode() const { return fStrovaMode; }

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
  bool fStrovaMode = false;
};

// the pictures shared by the graph windows and their dialogs, made once for
// the program
class TdmGraph {
 public:
  // 14 x 14 pictures: 0 none, 1 plus, 2 cross, 3 square, 4 circle, 5 and 6
  // triangles down and up, 7 diamond (filled, in black)
  std::vector<QImage> ImageListMarkers;
  // 14 x 14 pictures of the fill styles of bars
  std::vector<QImage> ImageListBrushStyles;
};
TdmGraph& dmGraph();
// draws marker shape Index of size Size at (x, y) with the painter's pen and brush
void PaintMarkerShape(QPainter& C, int Index, int x, int y, int Size);

// the marker list of the curve properties: a selected item on blue, then a
// white field with the marker picture one pixel inside its top left
class TMarkerItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override;
  QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex& i) const override;
};

}  // namespace qw

#pragma once
// The histogram window: one bar per checked variable at the shown moment of
// a run, on a value axis with grid, ticks and labels, with extreme marks of
// the values taken so far and a player over the stored moments.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QWidget>

#include "foundation/open_arrays.h"
#include "results/graphs/custom_variable.h"
#include "results/graphs/graph_axis.h"

class QAction;
class QFileDialog;
class QLabel;
class QMenu;
class QPainter;
class QSlider;
class QSpinBox;
class QStatusBar;
class QTimer;
class QToolButton;
class QTreeWidgetItem;

namespace qw {

class TQWListView;
class TQWCustomDragObject;
class THistogramForm;
struct TQWChartData;
class TGeneralHistParamFrm;

enum TPlayerState { psStop, psPause, psPlay };

struct THistRectRec {
  TGraphRect HistRect;
  int32_t HistNum = 0;
};
using THistRectArray = std::vector<THistRectRec>;

// the value axis: setters keep the range from turning empty or inverted
class THistogramAxis {
 public:
  explicit THistogramAxis(THistogramForm* w) : fHistogramWindow(w) {}
  virtual ~THistogramAxis() = default;
  virtual double GetMax() const { return fMax; }
  virtual double GetMin() const { return fMin; }
  virtual void SetMax(double V) {
    if (V > fMin) fMax = V;
  }
  virtual void SetMin(double V) {
    if (V < fMax) fMin = V;
  }
  // A = B keeps the width, centred on A
  void SetRanges(double A, double B);

 private:
  double fMin = 0.0, fMax = 1.0;
  THistogramForm* fHistogramWindow;
};

class THistogramVar : public TCustomVariable {
 public:
  explicit THistogramVar(void* P = nullptr);
  ~THistogramVar() override;

  void Assign(const TCustomVariable& Source, int32_t Index) override;
  void SaveVariableParameters(std::vector<std::string>& Lines, int32_t SpaceCount) override;
  // "color" (hexadecimal) and "brush" (a nested "with grvar;" block's
  // descriptor becomes the data object, as for every window variable)
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  // only variables of a run with a data object are written
  bool GetCanSave() const override { return Data() != nullptr && !Static(); }

  // takes the current point through OnAddXY / appends a pair
  void AddXY();
  void AddXY(float X, float Y);
  void RaiseAddPoint();
  void RefreshWindow();
  // the bar dialog; true after OK
  bool Modify();

  std::string GetCaption() const;
  void SetCaption(const std::string& S);
  TGraphColor Color() const { return fColor; }
  void SetColor(TGraphColor C);
  bool Visible() const { return fVisible; }
  void SetVisible(bool B);
  int32_t BrushStyleIndex() const { return fBrushStyleIndex; }
  void SetBrushStyleIndex(int32_t I);
  bool Selected() const { return fSelected; }
  void SetSelected(bool B);
  double MaxValue() const { return fMaxValue; }
  double MinValue() const { return fMinValue; }
  void SetMaxValue(double V);
  void SetMinValue(double V);
  THistogramForm* Window() const { return fWindow; }

  int32_t fTag = -1;
  bool fNewPointsWasAdded = false;

 private:
  friend class THistogramForm;
  QTreeWidgetItem* Row() const;
  template <class F>
  void Changing(F f);
  int32_t fBrushStyleIndex = 0;
  std::string fCaption;
  TGraphColor fColor = 0;
  double fMaxValue = 0.0, fMinValue = 0.0;
  bool fSelected = false;
  bool fVisible = true;
  bool fWasSetCaption = false;
  THistogramForm* fWindow = nullptr;
};

class THistPaintBox;

class THistogramForm : public QWidget {
  Q_OBJECT
  friend class THistPaintBox;
  friend class THistogramVar;

 public:
  explicit THistogramForm(QWidget* parent = nullptr);
  ~THistogramForm() override;

  // variables (owned by the window)
  int32_t AddHistogramVar(THistogramVar* Var, bool AutoColor);
  void AddVariableFromDrop(const TCustomVariable& Var);
  void RaiseAddPoints();
  void ClearVars();
  int32_t IndexOf(const THistogramVar* Var) const;
  THistogramVar* GetVar(int32_t I) const { return fVars[static_cast<size_t>(I)]; }
  int32_t VarCount() const { return static_cast<int32_t>(fVars.size()); }
  void DeleteVar(THistogramVar* Var);

  virtual void BeginUpdate() { ++fUpdateCount; }
  virtual void EndUpDate();
  virtual void Refresh();
  virtual void RefreshGraphField();
  bool IsUpdating() const { return fUpdateCount > 0; }

  // the picture: position -1 shows the last stored values
  void DrawHistogram(QPainter& Target, int Height, int Width, int Position);
  const QImage& Picture() const { return fBitMap; }
  void MarkStale() { fSomethingChanged = true; }

  // null when no row is selected
  std::vector<std::string>* GetVariablesValuesAsText(bool A, bool B);
  void CopyToClipboardAsPicture();
  // the selected bars' last values, one record each in list order (Values
  // holds their arrays); none when a selected bar has no values
  std::vector<TQWChartData> ExcelChartData(std::vector<TSingleArray>& Values) const;
  // the workbook of ExcelChartData, saved where the user chooses
  void CopyAsExcelDiagram();
  void GetFullView(double& Min, double& Max, bool& Found) const;
  void SetFullView();
  void EnablePlayer();
  void DisablePlayer();
  void SetPlayerState(TPlayerState S);
  TPlayerState PlayerState() const { return fPlayerState; }
  int32_t CurrentPos() const { return fCurrentPos; }
  void Play();
  void CoordFromClientToReal(int Y, double& Value) const;
  virtual void ApplyParameters(TGeneralHistParamFrm& Form, bool& Changed, bool& Extra);
  void FillParametersForm(TGeneralHistParamFrm& Form) const;
  void btnParametersClick();
  void Edit();

  // the "with histogramwindow;" block: the window's place, look and
  // variables; reading reports and skips what it cannot take (named in
  // skipped) and keeps the rest
  void Save(std::vector<std::string>& lines);
  bool ReadBlock(const std::string& text, std::vector<std::string>* skipped = nullptr);
  bool ReadWindowParameter(const std::string& key, const std::string& value, int32_t& errorCode);
  // a variable read from a block that the opened model cannot feed: false
  // and why
  std::function<bool(THistogramVar&, std::string& why)> OnVariableFits;
  double ScreenFactorX = 1.0, ScreenFactorY = 1.0;

  // settings (the keys of the window's block)
  THistogramAxis* YAxis;
  bool NetVisible = true;
  bool AdditionalGrid = true;
  bool ScaleFactors = true;
  bool AutoStepY = true;
  bool AutoScaleY = true;
  double ManualStepY = 0.1;
  int32_t ManualScaleY = 0;
  int32_t y_inside = 5;
  THistRectArray HistRectArray;

  std::string GraphCaption() const { return fGraphCaption; }
  void SetGraphCaption(const std::string& S);
  TGraphColor BackColor() const { return fBackColor; }
  void SetBackColor(TGraphColor C);
  TGraphColor FontColor() const { return fFontColor; }
  void SetFontColor(TGraphColor C);
  int32_t AxesWidth() const { return fAxesWidth; }
  void SetAxesWidth(int32_t W);
  bool GridStyleSolid() const { return fGridStyleSolid; }
  void SetGridStyleSolid(bool B);
  int32_t FontSize() const { return fFontSize; }
  void SetFontSize(int32_t S);
  int32_t OfsLeft() const { return fOfsLeft; }
  int32_t OfsTop() const { return fOfsTop; }
  int32_t OfsRight() const { return fOfsRight; }
  int32_t OfsBottom() const { return fOfsBottom; }
  void SetOfsLeft(int32_t V);
  void SetOfsTop(int32_t V);
  void SetOfsRight(int32_t V);
  void SetOfsBottom(int32_t V);
  std::string DimMarkOrdinate() const { return fDimMarkOrdinate; }
  void SetDimMarkOrdinate(const std::string& S);
  bool ExtremeChecked() const { return fExtremeChecked; }
  void SetExtremeChecked(bool B);
  bool PanelLocked() const { return fPanelLocked; }
  void SetPanelLocked(bool B);

  // the grid step and the order of the labels for a plot height
  void CalcAxisStep(int32_t H, double& S, int32_t& E);

  std::function<void(THistogramForm*)> fonCaptionChanged, fOnCloseEx, fOnDestroyWindow;
  // a variable read from a block or dropped gets its events here
  std::function<void(THistogramVar&)> OnPrepareVariable;

  // controls (object names as the form's)
  TQWListView* lvVariables;
  QWidget* PaintBox;
  QStatusBar* StatusBar;
  QLabel* StatusPanels[5];
  QWidget* PanelTools;
  QWidget* PanelSencetive;
  QToolButton *tbLocked, *tbCopyToClipboard, *tbFullView, *tbParameters;
  QToolButton *tbPlay, *tbPause, *tbStop;
  QLabel* lTime;
  QSlider* tbPlayer;
  QSpinBox* sePause;
  QTimer* TimerPullUp;
  QMenu *pmVarList, *PopupMenu;
  QAction *miParameters, *miEdit, *miDeleteSelected, *miCopyAsText, *miShowExtreme, *miDeleteAll, *miSelectAll,
      *miHideSelected, *miHideAll, *miShowSelected, *miShowAll, *miCopyToClipBoard, *miLockPanelTools,
      *miCopyAsExcelDiagram, *miAddVariables;
  QAction *miGraphParameters, *miGraphEdit, *miGraphDeleteSelected;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void BuildControls();
  void BuildMenus();
  // the picture drawn anew into fBitMap
  void RenderPicture(int Height, int Width, int Position);
  void DrawGridAndTicks(QPainter& C, int W, int H);
  void DrawBars(QPainter& C, int Position);
  void DrawAxisLabels(QPainter& C, int W, int H);
  void PaintBoxPaint();
  void PaintBoxResized();
  void PaintBoxMouseMove(QPoint p);
  void PaintBoxMouseDown(QPoint p, Qt::KeyboardModifiers m);
  int32_t BarAt(QPoint p) const;
  void DeleteSelected();
  void DeleteAll();
  void SetRowsChecked(bool Selected, bool Checked);
  void tbPlayerChange(int Pos);
  void ShowTime(const char* Prefix, int32_t Pos);
  bool CanDrop(const TObject* Item) const;
  bool ObjectDragOver(QObject* Sender, const TQWCustomDragObject* Source) const;
  bool ObjectDragDrop(QObject* Sender, TQWCustomDragObject* Source);
  // the variables that the open variable lists (the variables wizard, the list
  // panels) could drop here, with the list each one is in
  std::vector<std::pair<TCustomVariable*, QWidget*>> DropCandidates() const;
  // the keyboard's road to a drop: the candidates in a list to choose from
  void AddVariables();
  void RowChanged(QTreeWidgetItem* Item);

  QImage fBitMap;
  bool fSomethingChanged = true;
  TGraphColor fBackColor = 0xFFFFFF;
  TGraphColor fFontColor = 0xFF0000;
  int32_t fAxesWidth = 1;
  bool fGridStyleSolid = false;
  int32_t fFontSize = 7;
  int32_t fOfsRight = 15, fOfsLeft = 30, fOfsTop = 15, fOfsBottom = 15;
  std::string fDimMarkOrdinate;
  bool fExtremeChecked = true;
  bool fPanelLocked = true;
  std::string fGraphCaption;
  TPlayerState fPlayerState = psStop;
  int32_t fCurrentPos = 0;
  int32_t fPauseVal = 0;
  int32_t fUpdateCount = 0;
  int32_t fDrawWidthEx = 0, fDrawHeightEx = 0;
  int32_t fOldHistIndex = -1;
  std::vector<THistogramVar*> fVars;
  bool fDestroying = false;
  bool fRowsUpdating = false;
  QFileDialog* SaveDialogXlsx = nullptr;
};

// the open histogram windows of the simulation, in the order opened (not owned)
std::vector<THistogramForm*>& HistogramWindows();
// a new histogram window of the simulation: in the list until it is
// destroyed, its variables with the standard events
THistogramForm* NewHistogramWindow();
// every open histogram window takes the current point of its variables /
// empties its variables (the run driver's calls after an output interval
// and before a run)
void HistogramWindowsAddPoints();
void ClearHistogramWindowVars();

}  // namespace qw

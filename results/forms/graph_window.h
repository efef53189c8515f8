#pragma once
// The base graph window: a plot field with two axes drawn into an off-screen
// image, the status bar with the real coordinates under the mouse, the mouse
// modes that move and zoom the view, and the history of views. The curve
// window adds the curves, their incremental drawing and the full view.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QWidget>

#include "results/graphs/graph_axis.h"
#include "results/graphs/graph_curve.h"
#include "results/graphs/graph_plot.h"

class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class QTimer;
class QToolButton;
class QPainter;

namespace qw {

enum TGraphAction { gaMouseMove, gaFrameMove, gaFrameZoom, gaFrameSelect, gaBorderMove };
enum TAxis { axX, axY, axNone };
enum TPointVsRectangleSide { sdLeft, sdRight, sdTop, sdBottom, sdNone };

QColor ToQColor(TGraphColor c);
TGraphColor FromQColor(const QColor& c);

class TQWCustomGraphs;
class TAvi;
class TGeneralGrParamFrm;

// the drawing surface; its events go to the window
class TGraphPaintBox : public QWidget {
  Q_OBJECT
 public:
  explicit TGraphPaintBox(TQWCustomGraphs* owner);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  TQWCustomGraphs* fOwner;
};

using TFrameChangedEvent = std::function<void(TQWCustomGraphs* Sender, int X1, int Y1, int X2, int Y2)>;
using TGraphNotify = std::function<void(TQWCustomGraphs* Sender)>;
using TDoMoveOrZoomEvent = std::function<void(TQWCustomGraphs* Source, double AbsMin, double AbsMax, int Flag)>;
using TStatusBarEvent = std::function<void(const std::string& X, const std::string& Y)>;

class TQWCustomGraphs : public QWidget, public TAxisOwner {
  Q_OBJECT
  friend class TGraphPaintBox;

 public:
  explicit TQWCustomGraphs(QWidget* parent = nullptr);
  ~TQWCustomGraphs() override;

  // drawing
  virtual void DrawGraphField(QPainter* Canvas, int Height, int Width, bool Direct);
  virtual void DrawAroundGrid(QPainter& C, bool BeforeGrid) {}
  virtual void DrawCurve(QPainter& C) {}
  virtual void DrawAfterGrid(QPainter& C) {}
  virtual void DrawHints(int X, int Y) {}
  // drawn over the picture on the screen only (cross-hair, frame, hints)
  virtual void PaintOverlay(QPainter& p) {}
  // points queued for drawing are drawn now (before a paint or a picture)
  virtual void DrawPendingPoints() {}
  virtual void SetStatusBar(int X, int Y);
  bool IsUpdating() const { return fUpdateCount != 0; }
  virtual void BeginUpdate() { fUpdateCount++; }
  virtual void EndUpDate();
  void Redraw();
  virtual void Refresh() { Redraw(); }
  void RefreshGraphs();
  // a new image of the paint-box size with the field drawn into it
  QImage GetBitmap();
  // the off-screen picture as it stands
  const QImage& Picture() const { return fBitMap; }

  // coordinates
  void CoordFromClientToReal(int x, int y, double& xr, double& yr) const;
  void RealToScreen(double realX, double realY, int& intX, int& intY) const;
  void CalcAxisBoundaries(TOrientation ChangedAxis) override;
  TPlotMapping Mapping(int Width, int Height) const;

  // modes and views
  void SetMode(TGraphAction aMode);
  TGraphAction Mode() const { return fMode; }
  void StartFrameSelect(TGraphNotify Start, TFrameChangedEvent Changed, TFrameChangedEvent End);
  void FrameSelectUp(TQWCustomGraphs* Sender, int X1, int Y1, int X2, int Y2);
  void AddCurrentScale();
  void SetActiveScale(int Index);
  int ScaleCount() const { return static_cast<int>(fScales.size()); }
  int ActiveScaleIndex() const { return fActiveScaleIndex; }

  // properties with effects
  void SetGraphCaption(const std::string& v);
  const std::string& GraphCaption() const { return fGraphCaption; }
  void SetOfsLeft(int v) { fOfsLeft = v; MarkStale(); RefreshGraphs(); }
  void SetOfsRight(int v) { fOfsRight = v; MarkStale(); RefreshGraphs(); }
  void SetOfsTop(int v) { fOfsTop = v; MarkStale(); RefreshGraphs(); }
  void SetOfsBottom(int v) { fOfsBottom = v; MarkStale(); RefreshGraphs(); }
  int OfsLeft() const { return fOfsLeft; }
  int OfsRight() const { return fOfsRight; }
  int OfsTop() const { return fOfsTop; }
  int OfsBottom() const { return fOfsBottom; }
  void SetSquare(bool v);
  bool Square() const { return fSquare; }
  void SetInverseYAxis(bool v);
  bool InverseYAxis() const { return fInverseYAxis; }
  void SetFontSize(int v) { fFontSize = v; Refresh(); }
  int FontSize() const { return fFontSize; }
  void SetDimMarkAbscissa(const std::string& v);
  void SetDimMarkOrdinate(const std::string& v);
  virtual std::string GetDimMarkOrdinate() const { return fDimMarkOrdinate; }
  const std::string& DimMarkAbscissa() const { return fDimMarkAbscissa; }
  double ScaleX() const;
  double ScaleY() const;
  QString StatusText(int Panel) const;
  TGraphPaintBox* PaintBox() const { return fPaintBox; }
  void SetPanelLocked(bool v);
  // compact mode for a host that embeds the window: English hints, no
  // exponent panels
  virtual void SetStrovaMode(bool Value);
  bool StrovaMode() const { return fStrovaMode; }
  // slides the tool panel in from the top (the mouse over the sensitive strip)
  void SlideToolPanelIn();
  QWidget* ToolPanel() const { return PanelTools; }
  // the off-screen picture, drawn first when it is stale
  QImage CurrentPicture();
  // the picture on the clipboard
  void CopyToClipboardAsPicture();
  // the whole field (strip, tool panel, plot and status bar) in a panel of
  // another control, for reports and docking, and back into this window
  void ExportGraphField(QWidget* Control);
  void SetSelfParent();
  bool Exported() const { return fExported; }
  // the panel that holds the field while it is exported, else null
  QWidget* PanelParent = nullptr;
  // the view settings of another graph window (not its ranges)
  virtual void AssignGr(const TQWCustomGraphs* aSource, bool aWithPlots);
  bool PanelLocked() const { return fPanelLocked; }
  bool SomethingChanged() const { return fSomethingChanged; }

  // the picture must be drawn anew before it is shown
  void MarkStale() {
    fSomethingChanged = true;
    fStaleByPointsOnly = false;
  }

  std::unique_ptr<TGraphAxis> XAxis, YAxis;
  bool fNetVisible = true;
  bool fStatic = false;
  bool AdditionalGrid = true, ScaleFactors = true;
  bool AutoStepX = true, AutoStepY = true, AutoScaleX = true, AutoScaleY = true;
  double ManualStepX = 0.1, ManualStepY = 0.1;
  int ManualScaleX = 0, ManualScaleY = 0;
  bool HideXValues = false, HideYValues = false;
  bool fAbscissaMirror = false;
  bool fGridStyleSolid = false;
  int fAxesWidth = 1, fFrameWidth = 2;
  TGraphColor fFontColor = 0xFF0000, fBackColor = 0xFFFFFF, fGridColor = 0x808080,
              fFrameColor = 0x000000;
  std::string LegendX, LegendY;
  int LegendSize = 8;
  // the titles drawn below the plot and along its left edge: the legends
  virtual std::string AxisTitleX() const { return LegendX; }
  virtual std::string AxisTitleY() const { return LegendY; }
  int x_inside = 5, y_inside = 5;
  // print margins in centimetres and the orientation (0 portrait, 1 landscape)
  double PrnOfsLeft = 3.0, PrnOfsRight = 1.0, PrnOfsBottom = 2.0, PrnOfsTop = 1.0;
  int PrnOrientation = 1;
  bool CanClose = true;
  bool fActionMadeChanges = false;
  // full drawings of the field so far (the incremental path leaves it alone)
  int fFullDrawCount = 0;

  TDoMoveOrZoomEvent fDoMoveOrZoom, fDoMoveOrZoomY;
  TStatusBarEvent OnStatusBarEvent;
  std::function<void(float aX, std::string& aComment)> OnGetStatusComment;
  TGraphNotify onCaptionChanged;
  TGraphNotify OnCloseEx;

  // the window loses the focus with the application: the cross-hair goes
  // and the paint box takes the default cursor again
  void FormDeactivate();
  bool CrossShown() const { return fCrossShown; }

 protected:
  virtual void MouseMoveMDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
  virtual void MouseMoveMMove(Qt::KeyboardModifiers Shift, int X, int Y);
  virtual void FrameZoomMUp(int X, int Y);
  void FrameMoveMMove(Qt::KeyboardModifiers Shift, int X, int Y);
  void FrameZoomMMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, int X, int Y);
  void FrameSelectMDown(int X, int Y);
  void FrameSelectMMove(int X, int Y);
  void FrameSelectMUp(int X, int Y);
  void BorderMoveMMove(int X, int Y);
  void WheelZoom(int X, int Y, int Delta);
  void PaintBoxPaint(QPainter& p, const QRect& dirty);
  void PanelDrawResize();
  TPointVsRectangleSide PointVsField(int X, int Y, int& where) const;  // where: 0 in, 1 border, 2 out
  void SetStatusComment(const QString& s);
  bool eventFilter(QObject* o, QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void PlaceToolPanel();
  void DrawGrid(QPainter& C, int W, int H);
  void DrawLabels(QPainter& C, int W, int H);
  void RaiseMoveOrZoom(int Flag);
  int PlotWidth() const;
  int PlotHeight() const;

  TGraphPaintBox* fPaintBox = nullptr;
  QStatusBar* StatusBar = nullptr;
  QLabel* fPanels[5] = {};
  QWidget* PanelTools = nullptr;
  QWidget* PanelSencetive = nullptr;
  bool fExported = false;
  QToolButton* tbLocked = nullptr;
  QToolButton* tbCopyToClipboard = nullptr;
  QToolButton* tbFrameSelect = nullptr;
  QToolButton* tbScaleBack = nullptr;
  QToolButton* tbScaleForward = nullptr;
  QTimer* TimerPullUp = nullptr;
  QTimer* TimerHideCursor = nullptr;
  bool fStrovaMode = false;

  QImage fBitMap;
  bool fSomethingChanged = true;
  bool fStaleByPointsOnly = false;
  bool fInPaint = false;
  int fUpdateCount = 0;
  int fOfsTop = 15, fOfsBottom = 15, fOfsLeft = 30, fOfsRight = 15;
  int fFontSize = 8;
  bool fSquare = false, fInverseYAxis = false, fPanelLocked = false;
  std::string fGraphCaption, fDimMarkOrdinate, fDimMarkAbscissa;
  TGraphAction fMode = gaMouseMove;
  TAxis fShiftAxis = axNone;
  int oX = 0, oY = 0;
  double oRx = 0, oRy = 0;
  int FrameStartX = 0, FrameStartY = 0;
  bool fFrameStart = false;
  QRect fFrameRect;  // the selection frame on the screen (overlay)
  bool fCrossShown = false;
  int fCrossX = 0, fCrossY = 0;
  int BorderStartXY = 0, BorderWasAt = 0;
  TPointVsRectangleSide BorderSide = sdNone;
  std::vector<std::array<double, 4>> fScales;
  int fActiveScaleIndex = 0;
  TGraphNotify fonFrameSelectStart;
  TFrameChangedEvent fonFrameSelectChanged, fonFrameSelectEnd;
};

// an ordinate hint: pixel row, value, curve index and colour
struct THint {
  int Y = 0;
  double yr = 0;
  int index = 0;
  TGraphColor color = 0;
};

class TQWCurvesGraphs : public TQWCustomGraphs, public TCurveOwner {
  Q_OBJECT
 public:
  explicit TQWCurvesGraphs(QWidget* parent = nullptr);
  ~TQWCurvesGraphs() override;

  void DrawCurve(QPainter& C) override;
  void AssignGr(const TQWCustomGraphs* aSource, bool aWithPlots) override;
  // the window owns the curve from now on
  void AddCurve(TGraphCurve* Curve);
  int Count() const { return static_cast<int>(fCurves.size()); }
  TGraphCurve* Curve(int i) const { return fCurves[i]; }
  void AddPoints2Curves();
  // the points of a run: the axes follow them at once as AddPoints2Curves
  // makes them, the drawing waits for a coalescing timer, so that the window
  // draws at most once per interval whatever the number of points (a
  // recording still takes each of its frames)
  void QueuePoints2Curves();
  // the whole field is to be drawn anew with the pending points (at once
  // while recording)
  void QueueFullDrawing();
  void DrawPendingPoints() override;
  bool PointsPending() const { return fPointsPending; }
  void GetFullView(double& nMinX, double& nMaxX, double& nMinY, double& nMaxY, bool& SetX,
                   bool& SetY) const;
  void SetFullView();
  void GetLastCurveValues(TGraphCurve* Curve, double& lastX, double& lastY, int EndOffset) const;
  void SetAbscissa(TGraphCurve* C) { fAbscissa = C; }
  TGraphCurve* Abscissa() const { return fAbscissa; }
  void SetXPercentFreeSpace(double v) { fXPercentFreeSpace = v < 0 ? 0 : (v > 0.5 ? 0.5 : v); }
  double XPercentFreeSpace() const { return fXPercentFreeSpace; }

  // the window settings dialog and the curve properties dialog; true when
  // confirmed (the window or the curve then has the dialog's values)
  bool ShowSettings();
  bool ModifyCurve(TGraphCurve* Curve);
  // told by the settings dialog's default button (the program settings take
  // the dialog's values as defaults of new windows)
  std::function<void(TGeneralGrParamFrm* Dialog)> onOptionsChanged;

  // the copy menu and the recorder
  QMenu* PopupCopy() const { return fPopupCopy; }
  TAvi& Avi() const { return *avi; }
  // ends an animation recording (the end of a run)
  void SaveAnimation();
  void miFileClick();
  void miAnimationClick();

  // ordinate hints
  void DrawHints(int X, int Y) override;
  void PaintOverlay(QPainter& p) override;
  void FindHint(double xr, std::vector<THint>& Hints) const;
  int DispositionHint(std::vector<THint>& Hints) const;
  void SetShowOrdinateValue(bool Value);
  // stores the flag and shows or hides tbTrace, without drawing
  void SetTraceVisible(bool Value);
  bool ShowOrdinateValue() const { return fShowOrdinateValue; }
  const std::vector<THint>& Hints() const { return fHints; }
  int HintCount() const { return fHintCount; }
  int HintHeight() const;

  void CurveChanged(TGraphCurve*) override { Redraw(); }
  void CurveDestroyed(TGraphCurve* Curve) override;
  void CurvePointAdded(TGraphCurve*) override;
  int32_t SelectedCurveWidth(const TGraphCurve* Curve) const override;
  bool IsAbscissa(const TGraphCurve* Curve) const override { return Curve == fAbscissa; }

  bool fMarkSelectedVars = true;
  // number formats of exported values and of the ordinate hints
  TFloatFormat ExportFormat = ffGeneral;
  int32_t ffPrecision = 16, ffDigits = 9;
  TFloatFormat HintExportFloatFormat = ffGeneral;
  int32_t HintEffPrecision = 8, HintEffDigits = 4;
  bool fFollowScale = true;
  bool fFixedVisibleRegion = false;
  bool fUsePlotsWidthSettings = false;
  bool fEnabledHintsOutput = true;
  std::function<int32_t(const TGraphCurve*)> fOnGetSelectedCurveWidth;
  TGraphNotify fDoFullZoomEvent;

 protected:
  void DrawMarker(QPainter& C, int x, int y, const TGraphCurve& Curve) const;
  QPen CurvePen(const TGraphCurve& c) const;

  std::vector<TGraphCurve*> fCurves;
  TGraphCurve* fAbscissa = nullptr;
  double fXPercentFreeSpace = 0;
  int cLMX = -1, cLMY = -1;
  bool fDestroying = false;
  QToolButton* tbFullView = nullptr;
  QToolButton* tbTrace = nullptr;
  bool fShowOrdinateValue = false;
  std::vector<THint> fHints;
  int fHintCount = 0, fHintX = -1, fLastHintColumn = -1;
  QMenu* fPopupCopy = nullptr;
  QAction *miClipboard = nullptr, *miFile = nullptr, *miAnimation = nullptr;
  std::unique_ptr<TAvi> avi;

 private:
  // widens the axes to the curve's last point as the window follows it; true when they changed
  bool FollowLastPoint(TGraphCurve* c);
  // the pending points are drawn when the timer is out (at most at the screen's rate)
  void StartPointsTimer();
  QTimer* fPointsTimer = nullptr;
  bool fPointsPending = false;
};

}  // namespace qw

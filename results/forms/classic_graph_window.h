#pragma once
// The classic graph window: a rectangular plot area with two linear axes,
// ticks, numbers and a grid drawn into an off-screen image, the mapping
// between real coordinates and pixels, clipping of points and segments to
// the plot area, hold-to-repeat buttons that scroll and zoom, a zoom frame,
// a target point and a small settings dialog. It draws no data itself: the
// curve editor (curve_editor.h) derives from it.
#include <QDialog>
#include <QImage>
#include <QToolButton>
#include <QWidget>

#include <cstdint>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTimer;

namespace qw {

class TGraphWindow;
class TQWPanel;

enum TGraphWindowMode { grTargetPoint, grFrame };

// the drawing surface: shows the window's off-screen image and hands the
// mouse to the window
class TClassicPaintBox : public QWidget {
  Q_OBJECT
 public:
  explicit TClassicPaintBox(TGraphWindow* Owner);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  TGraphWindow* fOwner;
};

// a speed button that repeats its step every 30 ms while the left or the
// right mouse button holds it; other buttons do nothing
class TRepeatButton : public QToolButton {
  Q_OBJECT
 public:
  explicit TRepeatButton(QWidget* Parent = nullptr);
  // one step; Right: the right button holds it
  std::function<void(bool Right)> OnStep;
  // the repetition started or ended
  std::function<void(bool Active)> OnActive;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QTimer* fTimer;
  bool fRight = false;
};

class TGraphWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TGraphWindow(QWidget* Owner = nullptr);
  ~TGraphWindow() override;

  QStatusBar* StatusBar1;
  QLabel* StatusPanels[2];
  TQWPanel* QWPanel1;
  TClassicPaintBox* PaintBox;
  QWidget* PanelTools;
  TRepeatButton *VScaleSpeedButton, *HScaleSpeedButton, *HVScaleSpeedButton;
  TRepeatButton *HMoveSpeedButton, *VMoveSpeedButton, *LeftMoveSpeedButton;
  QToolButton *OptionsSpeedButton, *CopySpeedButton, *Mode2SpeedButton, *ShowAllSpeedButton;

  int32_t OfsTop = 10, OfsBottom = 10, OfsLeft = 40, OfsRight = 5;
  int32_t npix_x = 0, npix_y = 0;
  bool net = true;
  bool use00 = false;
  int32_t x00 = 0, y00 = 0;
  bool fDrawingFrame = false, fFirstDraw = false;
  QRect fFrameRect;  // the frame's two corners (not ordered)
  bool AxeMove = false;
  bool fUpdate = false;
  int32_t fUpdateCount = 0;
  bool Deleted = false;
  QImage MemBitMap;  // the off-screen picture, the paint box's size

  double minx() const { return fminx; }
  double maxx() const { return fmaxx; }
  double miny() const { return fminy; }
  double maxy() const { return fmaxy; }
  void SetMinX(double V) { SetRange(V, fmaxx, fminy, fmaxy, true); }
  void SetMaxX(double V) { SetRange(fminx, V, fminy, fmaxy, true); }
  void SetMinY(double V) { SetRange(fminx, fmaxx, V, fmaxy, false); }
  void SetMaxY(double V) { SetRange(fminx, fmaxx, fminy, V, false); }
  TGraphWindowMode TargetMode() const { return fTargetMode; }
  void SetTargetMode(TGraphWindowMode Mode);
  int32_t DrawWidth() const;
  int32_t DrawHeight() const;
  bool StaticWindow() const { return fStaticWindow; }

  // ---- mapping and clipping ----

  void CoordFromRealToClient(double xr, double yr, int32_t& x, int32_t& y) const;
  // the real point of a pixel, each coordinate a whole multiple of the power
  // of ten nearest to the size of one pixel
  void CoordFromClientToReal(int32_t x, int32_t y, double& xr, double& yr) const;
  bool ClippingPoint(int32_t x, int32_t y) const;
  // clips the pixel segment to the plot area; true when a part is visible
  bool ClippingLine(int32_t& x1, int32_t& x2, int32_t& y1, int32_t& y2) const;
  void SetRange(double X1, double X2, double Y1, double Y2, bool Horizontal);
  // the plot area's size from the paint box and the margins
  void ComputePlotArea();

  // ---- the window's operations ----

  virtual void FormPaint();
  virtual void FormResize();
  virtual void CopySpeedButtonClick();
  virtual void SetStaticWindow(bool Value) { fStaticWindow = Value; }
  virtual void BeginUpdate();
  virtual void DelGrVar(int32_t) {}
  virtual void DrawFullLine() {}
  virtual void EndUpdate();
  virtual void SetNodeRangeParameters() {}
  // the default view; nothing here
  virtual void SetFullView() {}
  // redraws the picture and shows it
  void Repaint();
  void OptionsSpeedButtonClick();
  // one step of a speed button
  void ScaleX(double f);
  void ScaleY(double f);

  // the mouse in the paint box (paint-box pixels)
  virtual void PaintBoxMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int32_t X, int32_t Y);
  virtual void PaintBoxMouseMove(Qt::KeyboardModifiers Shift, int32_t X, int32_t Y);
  virtual void PaintBoxMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int32_t X, int32_t Y);
  virtual void PaintBoxDblClick() {}

  // the paint box asks for its picture
  void PaintBoxPaint(QPainter& P);

 protected:
  // the row that holds the plot panel; descendants add panels beside it
  QHBoxLayout* fMiddle;
  // the frame rectangle drawn on the screen (XOR), or none
  QRect fScreenFrame;
  bool fScreenFrameDashed = false;
  void closeEvent(QCloseEvent* e) override;

 private:
  double fminx = 0, fmaxx = 11, fminy = -1, fmaxy = 1;
  TGraphWindowMode fTargetMode = grTargetPoint;
  bool fStaticWindow = false;
  void DrawTicksX(QPainter& P, int32_t x0, int32_t y0, int32_t xAxisRow, double dX);
  void DrawTicksY(QPainter& P, int32_t x0, int32_t y0, int32_t yAxisCol, double dY);
};

// the settings of a classic graph window: its ranges and the grid
class TGrWinParamFrm : public QDialog {
  Q_OBJECT
 public:
  explicit TGrWinParamFrm(QWidget* Owner = nullptr);
  QLineEdit *XMin, *XMax, *YMin, *YMax;
  QCheckBox* Grid;
  QPushButton *ApplyBtn, *CancelBtn;
  QWidget* GroupBox2;
  // the range of each axis must be ordered and not empty
  bool SelfCheck();
  static double Value(const QLineEdit* E, bool* Ok = nullptr);
  static void SetValue(QLineEdit* E, double V);
};

}  // namespace qw

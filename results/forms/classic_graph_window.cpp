/*
 * Shows a plot area with axes, ticks, an optional grid and a target cross, and lets the user zoom
 * and shift it. The visible range (fminx to fmaxy) and the margins are the shared state: buttons,
 * mouse and settings dialog change them and then call Repaint. The paint box hands its events to
 * the window, where PaintBoxPaint lets FormPaint draw the picture into MemBitMap, copies it to the
 * screen and adds the selection frame on top. The pixel size of the plot area is derived from
 * margins and widget size, so ComputePlotArea must run before coordinates are converted.
 */
#include "results/forms/classic_graph_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "foundation/forms/event_guard.h"
#include "foundation/forms/qw_controls.h"
#include "foundation/forms/window_capture.h"
#include "foundation/messages.h"

namespace qw {

namespace {

// One below the largest 32-bit integer, so both the limit and its negative convert without
// overflow.
constexpr double kPixelLimit = 2147483646.0;
const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);

QString GraphMsg(int32_t Id) { return QString::fromStdString(GetResText(Id)); }

// a pixel coordinate: rounded half to even, clamped to the limit
int32_t ToPixel(double v) {
  // NaN fails every comparison and would reach the integer cast, which is undefined for it. It
  // becomes the far negative limit instead, outside the plot.
  if (std::isnan(v)) return -static_cast<int32_t>(kPixelLimit);
  if (std::fabs(v) > kPixelLimit) return v > 0 ? static_cast<int32_t>(kPixelLimit) : -static_cast<int32_t>(kPixelLimit);
  return static_cast<int32_t>(std::nearbyint(v));
}

int64_t Round64(double v) {
  if (!std::isfinite(v)) return 0;
  // Beyond 9e18 the cast could overflow. The replacements are half the 64-bit range, so even the
  // difference of two of them with opposite signs still fits.
  if (std::fabs(v) > 9e18) return v > 0 ? INT64_MAX / 2 : INT64_MIN / 2;
  return static_cast<int64_t>(std::nearbyint(v));
}

// a number in general format with Digits significant digits
QString GeneralText(double v, int Digits) {
  char buf[64];
  // The G format drops trailing zeros and turns to an exponent for very large or small values, so
  // 0.5 stays "0.5" at any precision used here.
  std::snprintf(buf, sizeof buf, "%.*G", Digits, v);
  std::string s = buf;
  // "1E-05" is written "1E-5", "1E+20" "1E+20"
  const auto e = s.find('E');
  if (e != std::string::npos) {
    std::string mant = s.substr(0, e), exp = s.substr(e + 1);
    const char sign = exp.empty() ? '+' : exp[0];
    std::string digits = exp.substr(1);
    while (digits.size() > 1 && digits[0] == '0') digits.erase(0, 1);
    s = mant + "E" + (sign == '-' ? "-" : "+") + digits;
  }
  return QString::fromStdString(s);
}

}  // namespace

// ---- paint box ----

TClassicPaintBox::TClassicPaintBox(TGraphWindow* Owner) : QWidget(Owner), fOwner(Owner) {
  setObjectName("PaintBox");
  // Without tracking, Qt sends move events only while a button is down, and the coordinates in the
  // status bar would not follow the pointer.
  setMouseTracking(true);
  // Tells Qt not to erase the background first, which avoids flicker. It obliges painting to cover
  // the whole widget, and the full-size bitmap does that.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TClassicPaintBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  GuardedEvent([&] { fOwner->PaintBoxPaint(p); });
}

void TClassicPaintBox::mousePressEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  GuardedEvent([&] { fOwner->PaintBoxMouseDown(e->button(), e->modifiers(), at.x(), at.y()); });
}

void TClassicPaintBox::mouseMoveEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  GuardedEvent([&] { fOwner->PaintBoxMouseMove(e->modifiers(), at.x(), at.y()); });
}

void TClassicPaintBox::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  GuardedEvent([&] { fOwner->PaintBoxMouseUp(e->button(), e->modifiers(), at.x(), at.y()); });
}

void TClassicPaintBox::mouseDoubleClickEvent(QMouseEvent* e) {
  // the press of a double click is a press too, then the double click follows
  const QPoint at = e->position().toPoint();
  GuardedEvent([&] {
    fOwner->PaintBoxMouseDown(e->button(), e->modifiers(), at.x(), at.y());
    if (e->button() == Qt::LeftButton) fOwner->PaintBoxDblClick();
  });
}

void TClassicPaintBox::resizeEvent(QResizeEvent*) {
  GuardedEvent([&] { fOwner->FormResize(); });
}

// ---- speed buttons ----

TRepeatButton::TRepeatButton(QWidget* Parent) : QToolButton(Parent), fTimer(new QTimer(this)) {
  setAutoRaise(true);
  fTimer->setInterval(30);
  connect(fTimer, &QTimer::timeout, this, [this] {
    GuardedEvent([&] {
      if (OnStep) OnStep(fRight);
    });
  });
}

// The base class handler is not called, so the pressed look is set by hand and no clicked signal
// comes from the mouse. OnActive comes before the first step so that the step is already painted
// in the reduced form. That first step runs at once, and the timer supplies the later ones.
void TRepeatButton::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton) return;
  fRight = e->button() == Qt::RightButton;
  setDown(true);
  GuardedEvent([&] {
    if (OnActive) OnActive(true);
    if (OnStep) OnStep(fRight);
  });
  fTimer->start();
}

void TRepeatButton::mouseReleaseEvent(QMouseEvent* e) {
  // A running timer marks an accepted press, so a release without one is ignored and
  // OnActive(false) is not sent twice.
  if (!fTimer->isActive()) return;
  if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton && e->button() != Qt::MiddleButton) return;
  fTimer->stop();
  setDown(false);
  GuardedEvent([&] {
    if (OnActive) OnActive(false);
  });
}

// ---- the window ----

TGraphWindow::TGraphWindow(QWidget* Owner) : QWidget(Owner) {
  setObjectName("GraphWindow");
  setWindowFlag(Qt::Window);
  // Closing only hides the window, so pointers to it stay valid and it can be shown again.
  setAttribute(Qt::WA_DeleteOnClose, false);
  resize(600, 400);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  PanelTools = new QWidget(this);
  PanelTools->setObjectName("PanelTools");
  auto* tools = new QHBoxLayout(PanelTools);
  tools->setContentsMargins(2, 2, 2, 2);
  tools->setSpacing(1);
  auto repeat = [&](const char* name, const char* text) {
    auto* b = new TRepeatButton(PanelTools);
    b->setObjectName(name);
    b->setText(text);
    tools->addWidget(b);
    b->OnActive = [this](bool Active) {
      // While a step button is held, AxeMove suppresses the tick labels. The release clears it and
      // repaints, which brings them back.
      AxeMove = Active;
      Repaint();
    };
    return b;
  };
  auto plain = [&](const char* name, const char* text) {
    auto* b = new QToolButton(PanelTools);
    b->setObjectName(name);
    b->setText(text);
    b->setAutoRaise(true);
    tools->addWidget(b);
    return b;
  };
  VScaleSpeedButton = repeat("VScaleSpeedButton", "\u2195");
  HScaleSpeedButton = repeat("HScaleSpeedButton", "\u2194");
  HVScaleSpeedButton = repeat("HVScaleSpeedButton", "\u2922");
  HMoveSpeedButton = repeat("HMoveSpeedButton", "\u21c6");
  VMoveSpeedButton = repeat("VMoveSpeedButton", "\u21c5");
  LeftMoveSpeedButton = repeat("LeftMoveSpeedButton", "\u21e4");
  OptionsSpeedButton = plain("OptionsSpeedButton", "\u2699");
  CopySpeedButton = plain("CopySpeedButton", "\u2398");
  Mode2SpeedButton = plain("Mode2SpeedButton", "\u25ad");
  Mode2SpeedButton->setCheckable(true);
  ShowAllSpeedButton = plain("ShowAllSpeedButton", "\u2610");
  tools->addStretch(1);
  PanelTools->hide();
  outer->addWidget(PanelTools);

  fMiddle = new QHBoxLayout;
  fMiddle->setContentsMargins(0, 0, 0, 0);
  fMiddle->setSpacing(0);
  QWPanel1 = new TQWPanel(this);
  QWPanel1->setObjectName("QWPanel1");
  QWPanel1->setAutoFillBackground(true);
  QPalette pal = QWPanel1->palette();
  pal.setColor(QPalette::Window, Qt::white);
  QWPanel1->setPalette(pal);
  auto* panel = new QVBoxLayout(QWPanel1);
  panel->setContentsMargins(0, 0, 0, 0);
  PaintBox = new TClassicPaintBox(this);
  // The paint box moves into the white panel, but its fOwner was set at construction and still
  // points to this window.
  PaintBox->setParent(QWPanel1);
  panel->addWidget(PaintBox);
  fMiddle->addWidget(QWPanel1, 1);
  outer->addLayout(fMiddle, 1);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
  for (int i = 0; i < 2; ++i) {
    StatusPanels[i] = new QLabel(StatusBar1);
    StatusPanels[i]->setObjectName(QString("StatusPanel%1").arg(i + 1));
    StatusPanels[i]->setMinimumWidth(i == 0 ? 150 : 100);
    StatusBar1->addWidget(StatusPanels[i], i == 0 ? 0 : 1);
  }
  outer->addWidget(StatusBar1);

  // the steps of the speed buttons
  VScaleSpeedButton->OnStep = [this](bool r) { ScaleY(r ? 1.05 : 1 / 1.05); };
  // The left button shrinks the range (zoom in) and the right one widens it. The factors are
  // reciprocal, so one step each way restores the range apart from rounding.
  HScaleSpeedButton->OnStep = [this](bool r) { ScaleX(r ? 1.05 : 1 / 1.05); };
  HVScaleSpeedButton->OnStep = [this](bool r) {
    ScaleX(r ? 1.05 : 1 / 1.05);
    ScaleY(r ? 1.05 : 1 / 1.05);
  };
  HMoveSpeedButton->OnStep = [this](bool r) {
    // Three percent of the width, worked out once before either limit changes, so the width is
    // kept. For 0 to 11 a left step is 0.33 and gives 0.33 to 11.33, moving the picture to the
    // left.
    const double d = 0.03 * (fmaxx - fminx) * (r ? -1 : 1);
    SetMaxX(fmaxx + d);
    SetMinX(fminx + d);
  };
  VMoveSpeedButton->OnStep = [this](bool r) {
    // The sign is opposite to the horizontal case: a left step lowers the range, which moves the
    // picture up.
    const double d = 0.03 * (fmaxy - fminy) * (r ? 1 : -1);
    SetMaxY(fmaxy + d);
    SetMinY(fminy + d);
  };
  LeftMoveSpeedButton->OnStep = [this](bool r) {
    // Moves the left margin by two pixels, downwards only while it is above 5 and upwards only
    // while it is below half the width. The repaint that follows recomputes npix_x from it.
    if (!r && OfsLeft > 5) OfsLeft -= 2;
    if (r && OfsLeft < DrawWidth() / 2) OfsLeft += 2;
  };
  for (TRepeatButton* b : {VScaleSpeedButton, HScaleSpeedButton, HVScaleSpeedButton, HMoveSpeedButton,
                           VMoveSpeedButton, LeftMoveSpeedButton}) {
    // The handler is copied before it is replaced, otherwise the new one would call itself. The
    // wrapper repaints once per step, also for the button that scales both axes.
    auto step = b->OnStep;
    b->OnStep = [this, step](bool r) {
      step(r);
      Repaint();
    };
  }
  GuardedConnect(OptionsSpeedButton, &QToolButton::clicked, this, [this] { OptionsSpeedButtonClick(); });
  GuardedConnect(CopySpeedButton, &QToolButton::clicked, this, [this] { CopySpeedButtonClick(); });
  GuardedConnect(Mode2SpeedButton, &QToolButton::clicked, this,
                 [this] { SetTargetMode(TargetMode() == grFrame ? grTargetPoint : grFrame); });
  GuardedConnect(ShowAllSpeedButton, &QToolButton::clicked, this, [this] { SetFullView(); });

  // initial state
  SetTargetMode(grTargetPoint);
  SetMinX(0);
  SetMaxX(11);
  SetMinY(-1);
  SetMaxY(1);
  ComputePlotArea();
}

// PaintBoxPaint and FormPaint return at once when this flag is set.
TGraphWindow::~TGraphWindow() { Deleted = true; }

void TGraphWindow::closeEvent(QCloseEvent* e) { e->accept(); }

// The mode changes through here so that the button's checked state follows, also when a finished
// frame drag switches back to the target point.
void TGraphWindow::SetTargetMode(TGraphWindowMode Mode) {
  fTargetMode = Mode;
  Mode2SpeedButton->setChecked(Mode == grFrame);
}

int32_t TGraphWindow::DrawWidth() const { return PaintBox->width(); }
int32_t TGraphWindow::DrawHeight() const { return PaintBox->height(); }

void TGraphWindow::ComputePlotArea() {
  // Can be zero or negative when the widget is smaller than its margins, so code that divides by
  // these sizes has to guard against that.
  npix_x = DrawWidth() - OfsLeft - OfsRight;
  npix_y = DrawHeight() - OfsTop - OfsBottom;
}

void TGraphWindow::SetRange(double X1, double X2, double Y1, double Y2, bool) {
  fminx = X1;
  fmaxx = X2;
  fminy = Y1;
  fmaxy = Y2;
}

void TGraphWindow::CoordFromRealToClient(double xr, double yr, int32_t& x, int32_t& y) const {
  // With range 0 to 11, 550 pixels and a left margin of 40, the value 5.5 gives 275 + 40 = 315. An
  // empty range divides by zero, and ToPixel turns the infinite or NaN result into a limit value.
  x = ToPixel((xr - fminx) * npix_x / (fmaxx - fminx) + OfsLeft);
  // Pixel rows count downwards, so the distance is taken from fmaxy, which lies on the top edge.
  y = ToPixel((fmaxy - yr) * npix_y / (fmaxy - fminy) + OfsTop);
}

void TGraphWindow::CoordFromClientToReal(int32_t x, int32_t y, double& xr, double& yr) const {
  auto snap = [](double v, double d) {
    // Rounds to the power of ten nearest the size of a pixel, which keeps the coordinates short.
    // 11 units on 550 pixels make 0.02 per pixel, whose logarithm -1.7 rounds to -2, so values are
    // rounded to 0.01.
    const double r = std::pow(10.0, std::nearbyint(std::log10(d)));
    const double s = std::nearbyint(v / r) * r;
    return std::isfinite(s) ? s : v;
  };
  double dx = npix_x > 0 ? (fmaxx - fminx) / npix_x : 0;
  if (!(dx > 0) || !std::isfinite(dx)) dx = 1e-10;
  double dy = npix_y > 0 ? (fmaxy - fminy) / npix_y : 0;
  if (!(dy > 0) || !std::isfinite(dy)) dy = 1e-10;
  xr = snap((x - OfsLeft) * dx + fminx, dx);
  yr = snap(fmaxy - (y - OfsTop) * dy, dy);
}

bool TGraphWindow::ClippingPoint(int32_t x, int32_t y) const {
  // All four borders belong to the area.
  return OfsLeft <= x && x <= OfsLeft + npix_x && OfsTop <= y && y <= OfsTop + npix_y;
}

// Cuts the segment to the plot area, working in place; note the argument order x1, x2, y1, y2. It
// sorts the ends by x for the left and right borders, then by y for top and bottom. False means
// nothing is left to draw, and the arguments are then unchanged.
bool TGraphWindow::ClippingLine(int32_t& ax1, int32_t& ax2, int32_t& ay1, int32_t& ay2) const {
  // the integer steps run in 128 bits: a clamped pixel times a pixel
  // difference does not fit 64 bits
  __extension__ using Wide = __int128;
  const int64_t L = OfsLeft, R = int64_t(OfsLeft) + npix_x, T = OfsTop, B = int64_t(OfsTop) + npix_y;
  int64_t x1 = ax1, x2 = ax2, y1 = ay1, y2 = ay2;
  // Flips with each exchange of the ends, so that the caller gets them back in the order given.
  bool swapped = false;
  if (x2 < x1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
    swapped = true;
  }
  if (x1 < L) {
    if (x2 <= L) return false;
    // The row where the line meets the left border. From (0,0) to (10,20) with L = 4 it is 20 +
    // (-20) * 6 / 10 = 8. The divisor is positive, as x1 is left of L and x2 right of it.
    y1 = static_cast<int64_t>(y2 + Wide(y1 - y2) * (x2 - L) / (x2 - x1));
    x1 = L;
  }
  if (x2 > R) {
    if (x1 >= R) return false;
    y2 = static_cast<int64_t>(y2 + Wide(y1 - y2) * (x2 - R) / (x2 - x1));
    x2 = R;
  }
  // The top and bottom cuts expect the first end to be the upper one, so the ends are sorted
  // again, now by row.
  if (y2 < y1) {
    std::swap(x1, x2);
    std::swap(y1, y2);
    swapped = !swapped;
  }
  if (y1 < T) {
    if (y2 < T) return false;
    // Here y1 is above T and y2 is not, so the divisor is at least 1. The bottom cut below has the
    // same guarantee.
    x1 = Round64(double(x2 - x1) * double(T - y1) / double(y2 - y1) + double(x1));
    y1 = T;
  }
  if (y2 > B) {
    if (y1 > B) return false;
    x2 = Round64(double(x2 - x1) * double(B - y1) / double(y2 - y1) + double(x1));
    y2 = B;
  }
  if (swapped) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  ax1 = static_cast<int32_t>(std::clamp<int64_t>(x1, INT32_MIN, INT32_MAX));
  ax2 = static_cast<int32_t>(std::clamp<int64_t>(x2, INT32_MIN, INT32_MAX));
  ay1 = static_cast<int32_t>(std::clamp<int64_t>(y1, INT32_MIN, INT32_MAX));
  ay2 = static_cast<int32_t>(std::clamp<int64_t>(y2, INT32_MIN, INT32_MAX));
  return true;
}

// Calls may be nested, and Repaint does nothing until the outermost EndUpdate. After two
// BeginUpdate calls the first EndUpdate leaves the count at 1, and the second paints once for all
// the changes.
void TGraphWindow::BeginUpdate() {
  fUpdate = true;
  ++fUpdateCount;
}

void TGraphWindow::EndUpdate() {
  --fUpdateCount;
  // A surplus EndUpdate is absorbed: the count returns to 0 and the window is repainted.
  if (fUpdateCount < 1) {
    fUpdate = false;
    fUpdateCount = 0;
    Repaint();
  }
}

void TGraphWindow::Repaint() {
  if (fUpdate) return;
  // at once, as the state that painting computes (the selection box of the
  // editor) is what the next mouse event looks at
  if (PaintBox->isVisible())
    PaintBox->repaint();
  else
    PaintBox->update();
}

void TGraphWindow::FormResize() {
  // At least one pixel each way, because an image of zero size is null and cannot be painted on.
  // The new image has no defined content until FormPaint fills it.
  MemBitMap = QImage(std::max(1, DrawWidth()), std::max(1, DrawHeight()), QImage::Format_RGB32);
  SetRange(fminx, fmaxx, fminy, fmaxy, true);
  ComputePlotArea();
}

void TGraphWindow::PaintBoxPaint(QPainter& P) {
  if (Deleted) return;
  if (MemBitMap.size() != PaintBox->size()) FormResize();
  // The picture is drawn anew on every paint event, so range changes need no separate mark for an
  // outdated bitmap.
  FormPaint();
  P.drawImage(0, 0, MemBitMap);
  // The selection frame goes on the screen only and not into MemBitMap, so a copied picture does
  // not contain it. A null rectangle means no frame.
  if (!fScreenFrame.isNull()) {
    // the frames drawn straight on the screen invert what is under them
    P.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    P.setPen(QPen(Qt::white, 1, fScreenFrameDashed ? Qt::DotLine : Qt::SolidLine));
    P.setBrush(Qt::NoBrush);
    const QRect f = fScreenFrame;
    // The corners are sorted because a drag may run up or to the left. A one-pixel outline reaches
    // one pixel beyond the rectangle's size, hence the -1: corners at 10 and 30 are painted
    // exactly at 10 and 30.
    P.drawRect(QRect(QPoint(std::min(f.left(), f.right()), std::min(f.top(), f.bottom())),
                     QPoint(std::max(f.left(), f.right()), std::max(f.top(), f.bottom())))
                   .adjusted(0, 0, -1, -1));
    P.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
}

// Paints the complete picture into MemBitMap, for the screen and for the clipboard. The order sets
// what lies on top: background, DrawFullLine, frame, axes, ticks, target cross.
void TGraphWindow::FormPaint() {
  if (Deleted || MemBitMap.isNull()) return;
  // The y scale divides by this difference, so a practically empty range is not drawn at all.
  if (std::fabs(fmaxy - fminy) < 1e-20) return;
  if (fmaxy < fminy) {
    // Both limits are copied first, since the first setter already overwrites one of them. The
    // drawing below relies on the minimum being the smaller one.
    const double a = fminy, b = fmaxy;
    SetMinY(b);
    SetMaxY(a);
  }
  if (fmaxx < fminx) {
    const double a = fminx, b = fmaxx;
    SetMinX(b);
    SetMaxX(a);
  }
  QPainter p(&MemBitMap);
  p.fillRect(0, 0, MemBitMap.width(), MemBitMap.height(), Qt::white);
  QFont f = p.font();
  f.setPointSize(8);
  p.setFont(f);
  // The margin button changes OfsLeft without recomputing the area, so it is brought up to date
  // here before use.
  ComputePlotArea();
  const int32_t x0 = OfsLeft, y0 = OfsTop;
  DrawFullLine();
  p.setPen(QPen(kBlue, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(OfsLeft, OfsTop, npix_x, npix_y);
  double dX = fmaxx - fminx, dY = fmaxy - fminy;
  if (dX == 0) dX = 0.1;
  if (dY == 0) dY = 0.1;
  // The pixel column of x = 0, which may lie outside the area. With x0 = 40, range -1 to 10 and
  // 550 pixels it is 40 + 550 / 11 = 90.
  const double px0 = x0 - fminx * npix_x / dX;
  const double py0 = y0 + fmaxy * npix_y / dY + 0.5;
  // The product of the limits is zero or negative when zero lies in the range or on its edge.
  // Otherwise the axis moves to the bottom or left edge of the area.
  const bool zeroY = fminy * fmaxy <= 0, zeroX = fminx * fmaxx <= 0;
  const int32_t xAxisRow = zeroY ? ToPixel(py0) : y0 + npix_y;
  const int32_t yAxisCol = zeroX ? ToPixel(px0) : x0;
  p.setPen(QPen(kBlue, 1));
  p.drawLine(x0, xAxisRow, x0 + npix_x, xAxisRow);
  p.drawLine(yAxisCol, y0, yAxisCol, y0 + npix_y);
  if (npix_x >= 61) DrawTicksX(p, x0, y0, xAxisRow, dX);
  if (npix_y >= 61) DrawTicksY(p, x0, y0, yAxisCol, dY);
  // Both tick routines leave out the tick at zero, so a common "0" is written once here, where the
  // axes cross.
  if (zeroX && zeroY && !AxeMove) {
    p.setPen(kBlue);
    p.drawText(QRect(ToPixel(px0) - 10, ToPixel(py0) + 1, 40, 20), Qt::AlignLeft | Qt::AlignTop, "0");
  }
  // the target point
  p.setPen(QPen(kRed, 1));
  // The target is kept in pixels from the corner of the plot area, so the cross stays where it was
  // clicked while the range changes under it.
  const int32_t X = OfsLeft + x00, Y = OfsTop + y00;
  p.drawLine(X - 5, Y, X + 5, Y);
  p.drawLine(X, Y - 5, X, Y + 5);
}

namespace {

// the major step of an axis: its power of ten e and multiplier k
struct TClassicStep {
  // Distance between two labelled ticks in axis units. The tick routines divide it into fifths for
  // the small ticks.
  double S = 0;
  bool ok = false;
};

// Chooses a step for which the labels have room. D is written as d * 10^e, n is its length in
// tenths of 10^e, q the whole pixels per tenth, and k the tenths per step. Horizontally, D = 11 on
// 550 pixels gives d = 1.1, e = 1, n = 11, q = 50 and k = 1, so the step is 1. Vertically, D = 2
// on 300 pixels gives n = 20, q = 15 and k = 5, so the step is 0.5.
TClassicStep AxisStep(double D, int32_t Pixels, bool Vertical) {
  TClassicStep r;
  if (!std::isfinite(D) || D <= 0) return r;
  int32_t e = 0;
  double d = D;
  // The cap of 700 rounds only bounds the loop. A finite double needs far fewer, as its exponent
  // stays near 308 at most.
  for (int i = 0; d >= 10 && i < 700; ++i) {
    d /= 10;
    ++e;
  }
  if (d < (Vertical ? 0.3 : 0.1))
    for (int i = 0; d < 1 && i < 700; ++i) {
      d *= 10;
      --e;
    }
  const int32_t n = std::max(1, static_cast<int32_t>(std::nearbyint(10 * d)));
  const int32_t q = Pixels / n;
  // Each threshold times its k keeps labelled ticks at least 41 pixels apart horizontally and 31
  // vertically. The last choice applies to very crowded axes and makes one step about as long as
  // the range.
  int32_t k;
  if (!Vertical)
    k = q >= 41 ? 1 : q >= 21 ? 2 : q >= 9 ? 5 : q >= 5 ? 10 : q >= 3 ? 20 : n - 1;
  else
    k = q >= 31 ? 1 : q >= 16 ? 2 : q >= 7 ? 5 : q >= 4 ? 10 : q >= 2 ? 20 : n;
  k = std::max(1, k);
  r.S = std::pow(10.0, e) * k * 0.1;
  // The power of ten can overflow or become zero for extreme ranges, and the callers then draw no
  // ticks.
  r.ok = std::isfinite(r.S) && r.S > 0;
  return r;
}

int32_t TickExponent(double a, double b) {
  const double m = std::max(std::fabs(a), std::fabs(b));
  if (m == 0 || !std::isfinite(m)) return 0;
  // The exponent of the common factor in the labels, rounded to the nearest: a limit of 11 gives 1
  // and a limit of 2 gives 0. With 1, the tick at 5 is labelled 0.5 and "*10" with a raised 1 is
  // added.
  return static_cast<int32_t>(std::nearbyint(std::log10(m)));
}

// the tick walk stops where the numbers no longer move or after this many
constexpr int32_t kMaxClassicTicks = 5000;

}  // namespace

void TGraphWindow::DrawTicksX(QPainter& P, int32_t x0, int32_t y0, int32_t axis, double dX) {
  const int32_t E = TickExponent(fminx, fmaxx);
  const TClassicStep st = AxisStep(dX, npix_x, false);
  if (!st.ok) return;
  const double S = st.S, s = S / 5;
  // While a step button is held, ticks are dropped if the axis lies within 22 pixels of the top
  // edge.
  const bool skipTicks = AxeMove && axis - y0 < 22;
  const QPen axePen(kBlue, 1), netPen(kBlue, 1, Qt::DotLine);
  const QFontMetrics fm(P.font());
  auto column = [&](double v) { return ToPixel((v - fminx) / dX * npix_x) + x0; };
  int32_t lastRight = -10000;
  // Starts one step before the multiple nearest the left limit, so the small ticks ahead of the
  // first labelled one are drawn too. For limit 0.7 and step 1 it starts at 0, which yields the
  // small tick at 0.8.
  double t = std::nearbyint(fminx / S) * S - S;
  for (int32_t guard = 0; t - S <= fmaxx && guard < kMaxClassicTicks; ++guard) {
    if (!skipTicks) {
      P.setPen(axePen);
      for (int i = 1; i <= 4; ++i) {
        const int32_t px = column(t + i * s);
        if (px >= x0 && px <= x0 + npix_x) P.drawLine(px, axis, px, axis - 2);
      }
    }
    const int32_t px = column(t);
    // Skips the tick at zero. Repeated adding may leave a tiny remainder instead of exactly 0, so
    // the test is against half a step.
    if (std::fabs(t / S) > 0.5 && px >= x0 && px <= x0 + npix_x && !skipTicks) {
      if (net && px != x0 && px != x0 + npix_x) {
        P.setPen(netPen);
        P.drawLine(px, y0 + 1, px, y0 + npix_y - 5);
      }
      P.setPen(axePen);
      P.drawLine(px, axis, px, axis - 5);
      // Eleven digits hide the rounding error that adding up the steps leaves in t.
      const QString text = GeneralText(t * std::pow(10.0, -E), 11);
      // Half the label width, estimated at 7 pixels per character, so the text is roughly centred
      // under its tick.
      const int32_t w = static_cast<int32_t>(text.size() / 2) * 7;
      // A label that would run into the previous one is left out, but its tick is still drawn.
      if (px - w - 1 > lastRight && !AxeMove) {
        P.drawText(QRect(px - w, axis + 1, 200, 40), Qt::AlignLeft | Qt::AlignTop, text);
        lastRight = px + w;
      }
    }
    const double next = t + S;
    // When the step is too small to change t at this magnitude, the walk would stay on one value,
    // so it ends here.
    if (next == t) break;
    t = next;
  }
  if (E != 0) {
    P.setPen(axePen);
    const QString es = QString::number(E);
    const int32_t right = x0 + npix_x;
    // Placed so that factor and exponent together end 5 pixels before the right edge. The exponent
    // is drawn 6 pixels higher, as a superscript.
    const int32_t left = right - 5 - fm.horizontalAdvance("*10" + es);
    P.drawText(QRect(left, axis - 18, 200, 40), Qt::AlignLeft | Qt::AlignTop, "*10");
    P.drawText(QRect(left + fm.horizontalAdvance("*10"), axis - 24, 200, 40), Qt::AlignLeft | Qt::AlignTop, es);
  }
}

void TGraphWindow::DrawTicksY(QPainter& P, int32_t x0, int32_t y0, int32_t axis, double dY) {
  const int32_t E = TickExponent(fminy, fmaxy);
  const TClassicStep st = AxisStep(dY, npix_y, true);
  if (!st.ok) return;
  const double S = st.S, s = S / 5;
  const QPen axePen(kBlue, 1), netPen(kBlue, 1, Qt::DotLine);
  const QFontMetrics fm(P.font());
  auto row = [&](double v) { return ToPixel((fmaxy - v) / dY * npix_y) + y0; };
  // Walks from top to bottom, starting one step above the multiple nearest fmaxy. For -1 to 1 with
  // step 0.5 it starts at 1.5.
  double t = std::nearbyint(fmaxy / S) * S + S;
  for (int32_t guard = 0; t + S >= fminy && guard < kMaxClassicTicks; ++guard) {
    P.setPen(axePen);
    for (int i = 1; i <= 4; ++i) {
      const int32_t py = row(t - i * s);
      // While a step button is held, ticks in the top 18 pixels are left out.
      if (py >= y0 && py <= y0 + npix_y && !(AxeMove && py - y0 < 18)) P.drawLine(axis, py, axis + 3, py);
    }
    const int32_t py = row(t);
    if (std::fabs(t / S) > 0.5 && py >= y0 && py <= y0 + npix_y && !(AxeMove && py - y0 < 18)) {
      if (net && py != y0 && py != y0 + npix_y && !(AxeMove && py - y0 < 17)) {
        P.setPen(netPen);
        P.drawLine(x0 + 5, py, x0 + npix_x, py);
      }
      P.setPen(axePen);
      P.drawLine(axis, py, axis + 5, py);
      if (!AxeMove) {
        const QString text = GeneralText(t * std::pow(10.0, -E), 11);
        // The label is moved left of the axis by 8 pixels per character. No overlap test is made
        // here, as the rows are spaced by AxisStep.
        P.drawText(QRect(axis - 8 * static_cast<int32_t>(text.size()), py - 8, 200, 40),
                   Qt::AlignLeft | Qt::AlignTop, text);
      }
    }
    const double next = t - S;
    if (next == t) break;
    t = next;
  }
  if (E != 0) {
    P.setPen(axePen);
    P.drawText(QRect(axis + 10, y0 + 15, 200, 40), Qt::AlignLeft | Qt::AlignTop, "*10");
    P.drawText(QRect(axis + 10 + fm.horizontalAdvance("*10"), y0 + 11, 200, 40), Qt::AlignLeft | Qt::AlignTop,
               QString::number(E));
  }
}

void TGraphWindow::ScaleX(double f) {
  if (use00) {
    // The real coordinate under the target point, which stays in place while both limits move.
    // With 0 to 11 on 550 pixels and x00 = 50 it is 1, and factor 1.05 gives -0.05 to 11.5.
    // Without a chosen target the middle of the range is held.
    const double c = fminx + (fmaxx - fminx) * x00 / std::max(1, npix_x);
    const double mx = c + (fmaxx - c) * f, mn = c - (c - fminx) * f;
    SetMaxX(mx);
    SetMinX(mn);
  } else {
    const double mid = (fminx + fmaxx) / 2, half = (fmaxx - fminx) / 2;
    SetMaxX(mid + f * half);
    SetMinX(mid - f * half);
  }
}

void TGraphWindow::ScaleY(double f) {
  if (use00) {
    // y00 counts down from the top edge, so the distance is subtracted from fmaxy.
    const double c = fmaxy - (fmaxy - fminy) * y00 / std::max(1, npix_y);
    const double mx = c + (fmaxy - c) * f, mn = c - (c - fminy) * f;
    SetMaxY(mx);
    SetMinY(mn);
  } else {
    const double mid = (fminy + fmaxy) / 2, half = (fmaxy - fminy) / 2;
    SetMaxY(mid + f * half);
    SetMinY(mid - f * half);
  }
}

void TGraphWindow::CopySpeedButtonClick() {
  // Redraws first, so the copy shows the current range even if no paint event has come since the
  // last change.
  FormPaint();
  CopyRectToClipboard(MemBitMap, QRect(0, 0, DrawWidth(), DrawHeight()));
}

void TGraphWindow::PaintBoxMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers, int32_t X, int32_t Y) {
  if (Button != Qt::LeftButton) return;
  if (fTargetMode == grFrame) {
    fFrameRect = QRect(QPoint(X, Y), QPoint(X, Y));
    fDrawingFrame = true;
    fFirstDraw = true;
  } else {
    // Stored relative to the plot area, so a click in the margin gives a negative or too large
    // offset. From now on the scale steps hold this point instead of the middle.
    x00 = X - OfsLeft;
    y00 = Y - OfsTop;
    use00 = true;
    Repaint();
  }
}

void TGraphWindow::PaintBoxMouseMove(Qt::KeyboardModifiers, int32_t X, int32_t Y) {
  double xr = 0, yr = 0;
  CoordFromClientToReal(X, Y, xr, yr);
  StatusPanels[1]->setText("( " + GeneralText(xr, 15) + " ; " + GeneralText(yr, 15) + " )");
  if (fDrawingFrame) {
    fFirstDraw = false;
    // The moving corner may lie above or left of the start. The corners are sorted when the frame
    // is painted and when it is released.
    fFrameRect.setBottomRight(QPoint(X, Y));
    fScreenFrame = QRect(fFrameRect.topLeft(), fFrameRect.bottomRight());
    fScreenFrameDashed = true;
    // A queued update lets Qt merge several quick mouse moves into one painting.
    PaintBox->update();
  }
}

void TGraphWindow::PaintBoxMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers, int32_t, int32_t) {
  if (Button != Qt::LeftButton || fTargetMode != grFrame || !fDrawingFrame) return;
  fDrawingFrame = false;
  fScreenFrame = QRect();
  const QPoint a = fFrameRect.topLeft(), b = fFrameRect.bottomRight();
  // A click without a drag changes no limits and only returns to target mode.
  if (a == b) {
    SetTargetMode(grTargetPoint);
    Repaint();
    return;
  }
  const int32_t l = std::min(a.x(), b.x()), r = std::max(a.x(), b.x());
  const int32_t t = std::min(a.y(), b.y()), bo = std::max(a.y(), b.y());
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // Lower left gives both minima and upper right both maxima, since rows count downwards. Both
  // corners are converted before a limit is set, as the conversion uses the current range. With 0
  // to 11 on 550 pixels and margin 40, a drag from column 140 to 240 gives 2 to 4.
  CoordFromClientToReal(l, bo, x1, y1);
  CoordFromClientToReal(r, t, x2, y2);
  SetMinX(x1);
  SetMaxX(x2);
  SetMinY(y1);
  SetMaxY(y2);
  SetTargetMode(grTargetPoint);
  Repaint();
}

void TGraphWindow::OptionsSpeedButtonClick() {
  TGrWinParamFrm f(this);
  TGrWinParamFrm::SetValue(f.XMin, fminx);
  TGrWinParamFrm::SetValue(f.XMax, fmaxx);
  TGrWinParamFrm::SetValue(f.YMin, fminy);
  TGrWinParamFrm::SetValue(f.YMax, fmaxy);
  f.Grid->setChecked(net);
  // The dialog accepts only after SelfCheck, so the values read here are finite and each minimum
  // is below its maximum. The fields show ten significant digits, and the accepted limits carry
  // that precision.
  if (f.exec() == QDialog::Accepted) {
    SetMinX(TGrWinParamFrm::Value(f.XMin));
    SetMaxX(TGrWinParamFrm::Value(f.XMax));
    SetMinY(TGrWinParamFrm::Value(f.YMin));
    SetMaxY(TGrWinParamFrm::Value(f.YMax));
    net = f.Grid->isChecked();
    SetNodeRangeParameters();
  }
  Repaint();
}

// ---- settings dialog ----

TGrWinParamFrm::TGrWinParamFrm(QWidget* Owner) : QDialog(Owner) {
  setObjectName("GrWinParamFrm");
  setWindowTitle(GraphMsg(766));
  auto* outer = new QVBoxLayout(this);
  GroupBox2 = new QWidget(this);
  GroupBox2->setObjectName("GroupBox2");
  auto* caption = new QLabel(GraphMsg(759), this);
  outer->addWidget(caption);
  auto* grid = new QGridLayout(GroupBox2);
  auto edit = [&](const char* name, int r, int c) {
    auto* e = new QLineEdit(GroupBox2);
    e->setObjectName(name);
    grid->addWidget(e, r, c);
    return e;
  };
  XMin = edit("XMin", 0, 0);
  grid->addWidget(new QLabel("< X <", GroupBox2), 0, 1);
  XMax = edit("XMax", 0, 2);
  YMin = edit("YMin", 1, 0);
  grid->addWidget(new QLabel("< Y <", GroupBox2), 1, 1);
  YMax = edit("YMax", 1, 2);
  outer->addWidget(GroupBox2);
  Grid = new QCheckBox(GraphMsg(758), this);
  Grid->setObjectName("Grid");
  outer->addWidget(Grid);
  auto* buttons = new QHBoxLayout;
  ApplyBtn = new QPushButton(GraphMsg(765), this);
  ApplyBtn->setObjectName("ApplyBtn");
  ApplyBtn->setDefault(true);
  CancelBtn = new QPushButton(GraphMsg(764), this);
  CancelBtn->setObjectName("CancelBtn");
  buttons->addStretch(1);
  buttons->addWidget(ApplyBtn);
  buttons->addWidget(CancelBtn);
  outer->addLayout(buttons);
  // Apply closes the dialog only when both ranges are valid; otherwise it stays open with the
  // entries kept.
  GuardedConnect(ApplyBtn, &QPushButton::clicked, this, [this] {
    if (SelfCheck()) accept();
  });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

double TGrWinParamFrm::Value(const QLineEdit* E, bool* Ok) {
  bool ok = false;
  const double v = E->text().trimmed().toDouble(&ok);
  // The conversion also accepts "inf" and "nan", so finiteness is tested separately. Bad text
  // yields 0, and only Ok tells that apart from an entered 0.
  if (Ok) *Ok = ok && std::isfinite(v);
  return ok && std::isfinite(v) ? v : 0;
}

void TGrWinParamFrm::SetValue(QLineEdit* E, double V) { E->setText(QString::number(V, 'g', 10)); }

// Checks both ranges even if the first fails, so two bad ranges bring two messages and the focus
// ends in YMin. Equal limits are refused too, since the scales divide by the difference.
bool TGrWinParamFrm::SelfCheck() {
  bool good = true;
  bool ok1 = false, ok2 = false;
  const double x1 = Value(XMin, &ok1), x2 = Value(XMax, &ok2);
  if (!ok1 || !ok2 || x1 >= x2) {
    XMin->setFocus();
    AppMessageDlg(GetResText(760), mtError, mbOK);
    good = false;
  }
  const double y1 = Value(YMin, &ok1), y2 = Value(YMax, &ok2);
  if (!ok1 || !ok2 || y1 >= y2) {
    YMin->setFocus();
    AppMessageDlg(GetResText(760), mtError, mbOK);
    good = false;
  }
  return good;
}

}  // namespace qw

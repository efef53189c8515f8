/*
 * Draws a graph field with axes, grid, labels and curves into an off-screen picture and turns
 * mouse actions into new axis ranges. A change marks the picture stale, DrawGraphField repaints
 * it, and the paint event copies it to the screen with the cross-hair, the value hints and the
 * selection frame on top. The paint box hands its mouse events to the window according to fMode,
 * which SetMode changes. The curves window adds the curves and a cheaper road for a run's points:
 * they are flagged, a short timer collects them, and just the new segments are drawn into the
 * picture unless the axes had to move. Range changes that belong together go between BeginUpdate
 * and EndUpDate, so that one drawing follows.
 */
#include "results/forms/graph_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QThread>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/messages.h"
#include "results/forms/avi_recorder.h"
#include "results/forms/graph_dialogs.h"
#include "results/graphs/graph_texts.h"

namespace qw {

// Red sits in the low byte and blue in the third, the reverse of the usual RRGGBB order: 0xFF8000
// gives red 0, green 128 and blue 255.
QColor ToQColor(TGraphColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
// The inverse of ToQColor. Each part is widened to TGraphColor before its shift, and the alpha
// value is dropped, so a translucent colour comes back opaque.
TGraphColor FromQColor(const QColor& c) {
  return TGraphColor(c.red()) | (TGraphColor(c.green()) << 8) | (TGraphColor(c.blue()) << 16);
}

namespace {
QString Q(const std::string& s) { return QString::fromUtf8(s.c_str()); }

// the general format with 11 significant digits (labels) or 15 (status bar)
std::string General(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*G", digits, v);
  std::string s = buf;
  // A negative zero prints as "-0". It arises when the sign of a zero value is turned, as
  // SetStatusBar does with an inverted ordinate.
  if (s == "-0") s = "0";
  return s;
}

// rounds at most 10000 times through a tick loop
constexpr int kMaxTicks = 10000;
}  // namespace

// ---------------------------------------------------------------- paint box

TGraphPaintBox::TGraphPaintBox(TQWCustomGraphs* owner) : QWidget(owner), fOwner(owner) {
  setObjectName("PaintBox");
  // Without tracking, Qt reports moves only while a button is held, and the cross-hair and the
  // status bar would not follow a free mouse.
  setMouseTracking(true);
  // The right button is the zoom drag, so its presses and releases must reach the widget instead
  // of opening a context menu.
  setContextMenuPolicy(Qt::PreventContextMenu);
  // Qt no longer erases the background before a paint, which avoids flicker. In return each paint
  // has to cover the whole area asked for, which PaintBoxPaint does by copying the picture first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(20, 20);
}

void TGraphPaintBox::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  fOwner->PaintBoxPaint(p, e->rect());
}

void TGraphPaintBox::resizeEvent(QResizeEvent*) { fOwner->PanelDrawResize(); }

void TGraphPaintBox::mousePressEvent(QMouseEvent* e) {
  QPoint p = e->position().toPoint();
  switch (fOwner->fMode) {
    case gaMouseMove:
      // The press position must be stored before the call: MouseMoveMDown may start a zoom, and
      // SetMode then converts oX and oY into the fixed point of that zoom.
      fOwner->oX = p.x(), fOwner->oY = p.y();
      fOwner->MouseMoveMDown(e->button(), e->modifiers(), p.x(), p.y());
      break;
    case gaFrameSelect: fOwner->FrameSelectMDown(p.x(), p.y()); break;
    // In the drag modes a second button pressed on the way changes nothing.
    default: break;
  }
}

void TGraphPaintBox::mouseMoveEvent(QMouseEvent* e) {
  QPoint p = e->position().toPoint();
  switch (fOwner->fMode) {
    case gaMouseMove: fOwner->MouseMoveMMove(e->modifiers(), p.x(), p.y()); break;
    case gaFrameMove: fOwner->FrameMoveMMove(e->modifiers(), p.x(), p.y()); break;
    case gaFrameZoom: fOwner->FrameZoomMMove(e->buttons(), e->modifiers(), p.x(), p.y()); break;
    case gaFrameSelect: fOwner->FrameSelectMMove(p.x(), p.y()); break;
    case gaBorderMove: fOwner->BorderMoveMMove(p.x(), p.y()); break;
  }
}

void TGraphPaintBox::mouseReleaseEvent(QMouseEvent* e) {
  QPoint p = e->position().toPoint();
  switch (fOwner->fMode) {
    case gaFrameMove:
    case gaBorderMove: fOwner->SetMode(gaMouseMove); break;
    case gaFrameZoom: fOwner->FrameZoomMUp(p.x(), p.y()); break;
    case gaFrameSelect:
      // Select mode can be entered with the tool button, so a release may arrive with no frame
      // begun. It is ignored, and the mode waits for the first press.
      if (fOwner->fFrameStart) fOwner->FrameSelectMUp(p.x(), p.y());
      break;
    default: break;
  }
}

void TGraphPaintBox::wheelEvent(QWheelEvent* e) {
  QPoint p = e->position().toPoint();
  fOwner->WheelZoom(p.x(), p.y(), e->angleDelta().y());
  // The event is handed on to the parent widget even though the field has zoomed already.
  e->ignore();
}

// ---------------------------------------------------------------- base window

TQWCustomGraphs::TQWCustomGraphs(QWidget* parent) : QWidget(parent) {
  setObjectName("TQWCustomGraphs");
  YAxis = std::make_unique<TGraphAxis>(this);
  YAxis->Orientation = orVertical;
  XAxis = std::make_unique<TGraphAxis>(this);
  XAxis->Orientation = orHorizontal;

  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  PanelSencetive = new QWidget(this);
  PanelSencetive->setObjectName("PanelSencetive");
  PanelSencetive->setFixedHeight(4);
  PanelSencetive->setMouseTracking(true);
  // The strip is a plain widget with no class of its own, so its mouse moves are caught in
  // eventFilter, which brings the tool panel in.
  PanelSencetive->installEventFilter(this);
  lay->addWidget(PanelSencetive);

  // the tool panel floats over the field unless it is locked at the top
  auto* tools = new QFrame(this);
  tools->setFrameShape(QFrame::Panel);
  tools->setFrameShadow(QFrame::Raised);
  tools->setAutoFillBackground(true);
  // PanelTools is a child of the window but is not added to its layout, so it lies over the field.
  // SetPanelLocked inserts it into the layout when it is docked.
  PanelTools = tools;
  PanelTools->setObjectName("PanelTools");
  auto* tl = new QHBoxLayout(PanelTools);
  tl->setContentsMargins(2, 2, 2, 2);
  auto button = [&](const char* name, const QString& text, const QString& hint) {
    auto* b = new QToolButton(PanelTools);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    tl->addWidget(b);
    return b;
  };
  tbLocked = button("tbLocked", "#", tr("Fix tool panel"));
  tbLocked->setCheckable(true);
  tbCopyToClipboard = button("tbCopyToClipboard", "C", tr("Copy to clipboard"));
  tbFrameSelect = button("tbFrameSelect", "[]", tr("Zoom with frame"));
  tbFrameSelect->setCheckable(true);
  tbScaleBack = button("tbScaleBack", "<", "");
  tbScaleForward = button("tbScaleForward", ">", "");
  // Both buttons wait for a stored scale. AddCurrentScale and SetActiveScale enable and disable
  // them from then on.
  tbScaleBack->setEnabled(false);
  tbScaleForward->setEnabled(false);
  tl->addStretch();
  PanelTools->hide();

  fPaintBox = new TGraphPaintBox(this);
  lay->addWidget(fPaintBox, 1);

  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName("StatusBar");
  StatusBar->setSizeGripEnabled(false);
  // The panels hold, in order, the x value, the y value, the exponent of the x labels, the
  // exponent of the y labels and a comment. The comment panel takes the remaining width through
  // its stretch of 1.
  const int widths[5] = {70, 70, 50, 50, 50};
  for (int i = 0; i < 5; i++) {
    fPanels[i] = new QLabel(StatusBar);
    fPanels[i]->setObjectName(QString("StatusPanel%1").arg(i));
    fPanels[i]->setMinimumWidth(widths[i]);
    StatusBar->addWidget(fPanels[i], i == 4 ? 1 : 0);
  }
  lay->addWidget(StatusBar);

  connect(tbLocked, &QToolButton::clicked, this, [this] { SetPanelLocked(!fPanelLocked); });
  connect(tbCopyToClipboard, &QToolButton::clicked, this, [this] { CopyToClipboardAsPicture(); });
  // the unlocked tool panel goes once the mouse has left it
  TimerPullUp = new QTimer(this);
  TimerPullUp->setInterval(200);
  connect(TimerPullUp, &QTimer::timeout, this, [this] {
    // The three extra pixels on each side keep the panel from vanishing when the mouse just grazes
    // its edge.
    QRect r = PanelTools->rect().adjusted(-3, -3, 3, 3);
    if (r.contains(PanelTools->mapFromGlobal(QCursor::pos()))) return;
    PanelTools->hide();
    TimerPullUp->stop();
    RefreshGraphs();
  });
  // the cross-hair goes once the mouse has left the paint box
  TimerHideCursor = new QTimer(this);
  TimerHideCursor->setObjectName("TimerHideCursor");
  TimerHideCursor->setInterval(100);
  connect(TimerHideCursor, &QTimer::timeout, this, [this] {
    QPoint m = fPaintBox->mapFromGlobal(QCursor::pos());
    // The top three rows count as outside, so the cross-hair also goes when the mouse rests right
    // under the sensitive strip.
    if (m.x() >= 0 && m.x() <= fPaintBox->width() && m.y() >= 3 && m.y() <= fPaintBox->height()) return;
    if (fCrossShown) {
      fCrossShown = false;
      fPaintBox->update();
    }
    TimerHideCursor->stop();
  });
  connect(tbFrameSelect, &QToolButton::clicked, this, [this] {
    // No start or change handler is needed, since the paint box draws the frame itself. A second
    // click on the button cancels the selection, because StartFrameSelect toggles the mode.
    StartFrameSelect(nullptr, nullptr, [this](TQWCustomGraphs* s, int a, int b, int c, int d) {
      FrameSelectUp(s, a, b, c, d);
    });
  });
  // The index may run past either end here; SetActiveScale brings it back into the list.
  connect(tbScaleBack, &QToolButton::clicked, this, [this] { SetActiveScale(fActiveScaleIndex - 1); });
  connect(tbScaleForward, &QToolButton::clicked, this, [this] { SetActiveScale(fActiveScaleIndex + 1); });

  setWindowTitle(Q(GetGraphResText(30004)));
  resize(690, 411);
}

TQWCustomGraphs::~TQWCustomGraphs() {
  // no drawing from now on
  fUpdateCount++;
}

// The pixels between the left and right borders on the screen. Mapping, DrawGrid and DrawLabels
// make the same subtraction from a size handed to them, because a picture may be drawn for another
// target than the paint box.
int TQWCustomGraphs::PlotWidth() const { return fPaintBox->width() - fOfsLeft - fOfsRight; }
int TQWCustomGraphs::PlotHeight() const { return fPaintBox->height() - fOfsTop - fOfsBottom; }

double TQWCustomGraphs::ScaleX() const {
  double r = XAxis->Delta();
  // Pixels per unit: 400 pixels over a range of 10 give 40. An empty or NaN range fails the
  // comparison and gives 0 instead of a division by zero.
  return r > 0 ? PlotWidth() / r : 0;
}
double TQWCustomGraphs::ScaleY() const {
  double r = YAxis->Delta();
  return r > 0 ? PlotHeight() / r : 0;
}

QString TQWCustomGraphs::StatusText(int Panel) const {
  return Panel >= 0 && Panel < 5 ? fPanels[Panel]->text() : QString();
}

void TQWCustomGraphs::SetStatusComment(const QString& s) { fPanels[4]->setText(s); }

// The size is that of the drawing target. The logarithmic flags are not filled in here; DrawCurve
// and AddPoints2Curves set them on the result before they use it.
TPlotMapping TQWCustomGraphs::Mapping(int Width, int Height) const {
  TPlotMapping m;
  m.L = fOfsLeft, m.T = fOfsTop;
  m.PW = Width - fOfsLeft - fOfsRight;
  m.PH = Height - fOfsTop - fOfsBottom;
  m.XMin = XAxis->Min(), m.XMax = XAxis->Max();
  m.YMin = YAxis->Min(), m.YMax = YAxis->Max();
  return m;
}

// Blocks may be nested, and the last one to end refreshes the window. A surplus call puts the
// counter back to 0, so that later drawing is not upset by a negative count. A disabled window is
// not refreshed.
void TQWCustomGraphs::EndUpDate() {
  fUpdateCount--;
  if (fUpdateCount < 1) {
    fUpdateCount = 0;
    if (isEnabled()) Refresh();
  }
}

void TQWCustomGraphs::Redraw() {
  // Within an update block the call does not even mark the picture stale; the refresh at the end
  // of the block stands in for it.
  if (IsUpdating()) return;
  MarkStale();
  DrawGraphField(nullptr, fPaintBox->height(), fPaintBox->width(), false);
}

void TQWCustomGraphs::RefreshGraphs() {
  if (IsUpdating()) return;
  MarkStale();
  fCrossShown = false;
  DrawGraphField(nullptr, fPaintBox->height(), fPaintBox->width(), false);
}

QImage TQWCustomGraphs::GetBitmap() {
  QImage img(fPaintBox->size(), QImage::Format_RGB32);
  QPainter p(&img);
  // Direct drawing goes straight to this image and works even within an update block. The
  // cross-hair, the hints and the selection frame are not in it, since PaintBoxPaint adds those on
  // the screen only.
  DrawGraphField(&p, img.height(), img.width(), true);
  return img;
}

void TQWCustomGraphs::PaintBoxPaint(QPainter& p, const QRect& dirty) {
  // points waiting for their drawing go into the picture first (not the whole field)
  if (fStaleByPointsOnly) DrawPendingPoints();
  // While this flag is set, DrawGraphField does not call update(). Otherwise each paint would ask
  // for the next one without end.
  fInPaint = true;
  DrawGraphField(nullptr, fPaintBox->height(), fPaintBox->width(), false);
  fInPaint = false;
  p.drawImage(dirty, fBitMap, dirty);
  // the cross-hair and the selection frame stay out of the picture
  if (fCrossShown) {
    // White combined by exclusive or inverts what lies beneath, so the lines stand out on light
    // and dark backgrounds alike.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setPen(QPen(Qt::white, 1));
    p.drawLine(fOfsLeft + 1, fCrossY, fPaintBox->width() - fOfsRight - 1, fCrossY);
    p.drawLine(fCrossX, fOfsTop + 1, fCrossX, fPaintBox->height() - fOfsBottom - 1);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  PaintOverlay(p);
  // A press without a move leaves the rectangle null, and nothing is drawn. A frame dragged to the
  // left or upwards has a negative size, hence normalized() below.
  if (fFrameStart && !fFrameRect.isNull()) {
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setPen(QPen(Qt::white, 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(fFrameRect.normalized());
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
}

void TQWCustomGraphs::PanelDrawResize() {
  QSize s = fPaintBox->size();
  if (fBitMap.size() != s) fBitMap = QImage(s, QImage::Format_RGB32);
  // Each border gets at most a quarter of its side, so the plot keeps at least half: at a width of
  // 400 the left and right borders end at 100 each. DrawGraphField may still raise the left and
  // bottom ones to 40 for axis titles.
  fOfsLeft = std::min(fOfsLeft, s.width() / 4);
  fOfsRight = std::min(fOfsRight, s.width() / 4);
  fOfsTop = std::min(fOfsTop, s.height() / 4);
  fOfsBottom = std::min(fOfsBottom, s.height() / 4);
  MarkStale();
  // In a square window the new proportions of the paint box change the y range; otherwise this
  // call does nothing.
  CalcAxisBoundaries(orVertical);
}

// ---------------------------------------------------------------- drawing

void TQWCustomGraphs::DrawGraphField(QPainter* Canvas, int Height, int Width, bool Direct) {
  // An update block stops drawing into the window's own picture, but not direct drawing to a
  // canvas the caller supplies.
  if (IsUpdating() && !(Direct && Canvas)) return;
  if (Width <= 0 || Height <= 0) return;
  if (!Direct && (fSomethingChanged || fBitMap.size() != QSize(Width, Height))) {
    if (fBitMap.size() != QSize(Width, Height)) fBitMap = QImage(Width, Height, QImage::Format_RGB32);
    // A picture just created has no defined content, so a change of size forces a full drawing.
    fSomethingChanged = true;
  }
  if (fSomethingChanged || Direct) {
    // The cross-hair disappears with every new picture and comes back with the next mouse move
    // inside the field.
    fCrossShown = false;
    // room for the legends
    if (!AxisTitleX().empty() && fOfsBottom < 40) fOfsBottom = 40;
    // The borders are only raised here. When a title is removed later, this method does not lower
    // them again.
    if (!AxisTitleY().empty() && fOfsLeft < 40) fOfsLeft = 40;
    QPainter own;
    QPainter* C = Canvas;
    // The window's picture gets a painter of its own, closed below. Direct drawing uses the
    // caller's painter and leaves its opening and closing to the caller.
    if (!Direct) {
      own.begin(&fBitMap);
      C = &own;
    }
    // AddPoints2Curves switches antialiasing off too, so segments added later look the same as
    // those of a full drawing.
    C->setRenderHint(QPainter::Antialiasing, false);
    C->setRenderHint(QPainter::TextAntialiasing, false);
    C->fillRect(0, 0, Width, Height, ToQColor(fBackColor));
    QPen axe(ToQColor(fFrameColor), fAxesWidth);
    C->setPen(axe);
    C->setBrush(Qt::NoBrush);
    int PW = Width - fOfsLeft - fOfsRight, PH = Height - fOfsTop - fOfsBottom;
    C->drawRect(fOfsLeft, fOfsTop, PW, PH);
    // The order decides what covers what: grid, then curves, then labels, which clear the
    // background behind their text. DrawAroundGrid is called on both sides of the grid, its flag
    // telling which side.
    DrawAroundGrid(*C, true);
    DrawGrid(*C, Width, Height);
    DrawAroundGrid(*C, false);
    DrawAfterGrid(*C);
    // Pen, brush or clipping changed while the curves are drawn must not reach the labels.
    C->save();
    DrawCurve(*C);
    C->restore();
    DrawLabels(*C, Width, Height);
    C->setPen(axe);
    C->setBrush(Qt::NoBrush);
    // The frame is drawn a second time because curves and labels may have painted over it.
    C->drawRect(fOfsLeft, fOfsTop, Width - fOfsLeft - fOfsRight, Height - fOfsTop - fOfsBottom);
    fFullDrawCount++;
    if (!Direct) {
      own.end();
      // Only a drawing into the window's own picture makes it current; a direct one leaves both
      // flags as they are.
      fSomethingChanged = false;
      fStaleByPointsOnly = false;
    }
  }
  if (!Direct && !fInPaint) fPaintBox->update();
}

void TQWCustomGraphs::DrawGrid(QPainter& C, int W, int H) {
  double xr = XAxis->Delta(), yr = YAxis->Delta();
  // a range that is not a finite positive number: back to 0..10, 0..1
  if (!std::isfinite(xr) || !std::isfinite(yr) || !(xr > 0) || !(yr > 0)) {
    XAxis->SetRanges(0, 10, false);
    YAxis->SetRanges(0, 1, false);
    SetStatusComment(Q(GetGraphResText(30026)));
    return;
  }
  const int L = fOfsLeft, T = fOfsTop;
  const int PW = W - L - fOfsRight, PH = H - T - fOfsBottom;
  const double xmin = XAxis->Min(), xmax = XAxis->Max(), ymin = YAxis->Min(), ymax = YAxis->Max();
  // KX and KY are pixels per unit; X0 and Y0 are the places of the value 0, even when it lies
  // outside the field. With L = 40, PW = 400 and x from -2 to 8, KX is 40 and X0 is 120.
  const double KX = PW / xr, KY = PH / yr;
  const double X0 = L - KX * xmin, Y0 = T + ymax * KY + 0.5;
  // An axis line runs through zero if the range holds it, otherwise along the bottom or the left
  // border. A product of the limits that is not positive means zero lies between them or on one of
  // them.
  int AY = ymin * ymax <= 0 ? GraphRound(Y0) : T + PH;
  int AX = xmin * xmax <= 0 ? GraphRound(X0) : L;
  // A logarithmic axis has no zero, so the other axis line goes to the border. Ten parts per step
  // give the ticks for 2 to 9 within a decade.
  if (XAxis->LogarithmicScale) AX = L, x_inside = 10;
  if (YAxis->LogarithmicScale) AY = T + PH, y_inside = 10;
  QPen axe(ToQColor(fFrameColor), fAxesWidth);
  QPen net(ToQColor(fGridColor), 1, fGridStyleSolid ? Qt::SolidLine : Qt::DotLine);
  C.setPen(axe);
  C.drawLine(L, AY, L + PW, AY);
  C.drawLine(AX, T, AX, T + PH);

  if (PW > 60) {
    double range = xr, scale = KX;
    TAxisStep st;
    if (XAxis->CalcAxisStep(AutoStepX, PW, ManualStepX, range, scale, st) && st.Step > 0) {
      double S = st.Step, minor = x_inside > 1 ? S / x_inside : S;
      // The loop starts left of the range, so that minor ticks before the first visible major one
      // are drawn too. Rounding may go up, hence the step taken off: xmin 2.6 with step 1 rounds
      // to 3 and starts at 2.
      double G = std::nearbyint(xmin / S) * S - S;
      // The tick count is bounded because adding a step that is tiny against G may leave G
      // unchanged, and the loop would never end.
      for (int n = 0; G - S <= xmax && n < kMaxTicks; n++, G += S) {
        for (int i = 1; i <= x_inside - 1; i++) {
          // On a logarithmic axis G is an exponent and the minor ticks lie below it: for G = 3, i
          // = 1 gives 2 + log10(9), the place of 900, and i = 9 gives 2, the place of 100.
          double t = XAxis->LogarithmicScale ? G - 1 + std::log10(10.0 - i) : G + i * minor;
          int px = L + GraphRound(PW * (t - xmin) / xr);
          // Ticks point upwards from the axis line and are left out when that line lies within 22
          // pixels of the top.
          if (px >= L && px <= L + PW && AdditionalGrid && AY >= T + 22) {
            C.setPen(axe);
            C.drawLine(px, AY, px, AY - 2);
          }
        }
        int px = L + GraphRound(PW * (G - xmin) / xr);
        // G is a multiple of S apart from rounding, so less than half a step means zero, where the
        // axis line already stands. Grid lines on the border are left out because the frame is
        // there.
        if (std::fabs(G / S) > 0.5 && px >= L && px <= L + PW) {
          if (fNetVisible && px != L && px != L + PW) {
            C.setPen(net);
            C.drawLine(px, T + 1, px, T + PH);
          }
          if (AdditionalGrid && AY >= T + 22) {
            C.setPen(axe);
            C.drawLine(px, AY, px, AY - 5);
          }
        }
      }
    }
  }
  if (PH > 60) {
    double range = yr, scale = KY;
    TAxisStep st;
    if (YAxis->CalcAxisStep(AutoStepY, PH, ManualStepY, range, scale, st) && st.Step > 0) {
      double S = st.Step, minor = y_inside > 1 ? S / y_inside : S;
      // The y loop mirrors the x loop: it starts above the range and goes down, so the step is
      // added here and taken off in the loop.
      double G = std::nearbyint(ymax / S) * S + S;
      for (int n = 0; G + S >= ymin && n < kMaxTicks; n++, G -= S) {
        for (int i = 1; i <= y_inside - 1; i++) {
          // Unlike on the x axis, the minor ticks here lie above G: for G = 2, i = 2 gives the
          // place of 200 and i = 9 that of 900.
          double t = YAxis->LogarithmicScale ? G + std::log10(double(i)) : G - i * minor;
          int py = T + GraphRound(PH * (ymax - t) / yr);
          if (py >= T && py <= T + PH && AdditionalGrid && py >= T + 18) {
            C.setPen(axe);
            C.drawLine(AX, py, AX + 3, py);
          }
        }
        int py = T + GraphRound(PH * (ymax - G) / yr);
        if (std::fabs(G / S) > 0.5 && py >= T && py <= T + PH) {
          if (fNetVisible && py != T && py != T + PH && py >= T + 17) {
            C.setPen(net);
            C.drawLine(L, py, L + PW, py);
          }
          if (AdditionalGrid && py >= T + 18) {
            C.setPen(axe);
            C.drawLine(AX, py, AX + 5, py);
          }
        }
      }
    }
  }
}

// Repeats the geometry and the tick loops of DrawGrid, so that each label stands at its tick. A
// change to the step, the start or the rounding in one of the two methods has to be made in the
// other.
void TQWCustomGraphs::DrawLabels(QPainter& C, int W, int H) {
  QFont font = C.font();
  font.setPointSize(fFontSize);
  C.setFont(font);
  QFontMetrics fm(font);
  const int TH = fm.height();
  const int L = fOfsLeft, T = fOfsTop;
  const int PW = W - L - fOfsRight, PH = H - T - fOfsBottom;
  const double xr = XAxis->Delta(), yr = YAxis->Delta();
  if (!(xr > 0) || !(yr > 0) || !std::isfinite(xr) || !std::isfinite(yr)) return;
  const double xmin = XAxis->Min(), xmax = XAxis->Max(), ymin = YAxis->Min(), ymax = YAxis->Max();
  const double KX = PW / xr, KY = PH / yr;
  const double X0 = L - KX * xmin, Y0 = T + ymax * KY + 0.5;
  int AY = ymin * ymax <= 0 ? GraphRound(Y0) : T + PH;
  int AX = xmin * xmax <= 0 ? GraphRound(X0) : L;
  if (XAxis->LogarithmicScale) AX = L;
  if (YAxis->LogarithmicScale) AY = T + PH;
  const QColor back = ToQColor(fBackColor);
  C.setPen(ToQColor(fFontColor));
  // a text at its top left; its width when the caller measured it already
  auto text = [&](int x, int y, const QString& s, int width = -1) {
    QRect r(x, y, width >= 0 ? width : fm.horizontalAdvance(s), TH);
    // The background is cleared behind the text so that it stays readable on top of grid and
    // curves.
    C.fillRect(r, back);
    C.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, s);
  };

  if (PW > 60) {
    double range = xr, scale = KX;
    TAxisStep st;
    if (XAxis->CalcAxisStep(AutoStepX, PW, ManualStepX, range, scale, st) && st.Step > 0) {
      int E = XAxis->LogarithmicScale ? 0 : st.Exponent;
      // Labels show the value divided by a power of ten. For 2500 with exponent 3 the label is 2.5
      // beside *10 with a raised 3. With a manual exponent of 2, F is 10, the label becomes 25 and
      // the raised number 2.
      double F = AutoScaleX ? 1 : std::pow(10.0, E - ManualScaleX);
      double S = st.Step;
      double G = std::nearbyint(xmin / S) * S - S;
      // The start value lies far to the left, so the first visible label has nothing to collide
      // with.
      int lastRight = -10000;
      for (int n = 0; G - S <= xmax && n < kMaxTicks; n++, G += S) {
        int px = L + GraphRound(PW * (G - xmin) / xr);
        if (!(std::fabs(G / S) > 0.5 && px >= L && px <= L + PW)) continue;
        double v = G * std::pow(10.0, -E);
        // Only the text changes its sign; the place of the label and the curves stay as they are.
        if (fAbscissaMirror) v = -v;
        // Adding steps leaves small errors in G, such as 0.30000000000000004. Eleven digits round
        // them away, and the label reads 0.3.
        QString s = Q(General(v * F, 11));
        int w = fm.horizontalAdvance(s);
        int x = px - w / 2;
        // A label needs more than five free pixels after the previous one, otherwise it is
        // skipped. Its tick is still drawn by DrawGrid.
        if (x - 5 > lastRight) {
          if (!HideXValues) text(x, AY + 3, s, w);
          lastRight = x + w;
        }
      }
      int E2 = AutoScaleX ? E : ManualScaleX;
      QString mark = Q(fDimMarkAbscissa);
      if (E2 != 0 && ScaleFactors) {
        QString s = QString::number(E2);
        QString full = "*10" + s + (mark.isEmpty() ? "" : ", " + mark);
        // The width of the whole text is measured first so that it ends 5 pixels before the right
        // border; its parts are then placed one by one, the exponent raised by half a line.
        int x = L + PW - fm.horizontalAdvance(full) - 5;
        text(x, AY - TH - 3, "*10");
        text(x + fm.horizontalAdvance("*10"), AY - TH - 3 - TH / 2, s);
        if (!mark.isEmpty()) text(x + fm.horizontalAdvance("*10" + s), AY - 18, ", " + mark);
      } else if (!mark.isEmpty()) {
        text(L + PW - fm.horizontalAdvance(mark) - 5, AY - 18, mark);
      }
      fPanels[2]->setText(E2 != 0 ? QString("Ex=%1").arg(E2) : QString());
    }
  }
  if (PH > 60) {
    double range = yr, scale = KY;
    TAxisStep st;
    if (YAxis->CalcAxisStep(AutoStepY, PH, ManualStepY, range, scale, st) && st.Step > 0) {
      int E = YAxis->LogarithmicScale ? 0 : st.Exponent;
      double F = AutoScaleY ? 1 : std::pow(10.0, E - ManualScaleY);
      double S = st.Step;
      double G = std::nearbyint(ymax / S) * S + S;
      for (int n = 0; G + S >= ymin && n < kMaxTicks; n++, G -= S) {
        int py = T + GraphRound(PH * (ymax - G) / yr);
        if (!(std::fabs(G / S) > 0.5 && py >= T && py <= T + PH)) continue;
        double v = G * std::pow(10.0, -E);
        if (fInverseYAxis) v = -v;
        QString s = Q(General(v * F, 11));
        if (!HideYValues) {
          const int w = fm.horizontalAdvance(s);
          // Right-aligned against the axis line with 4 pixels between, and centred on the height
          // of the tick.
          text(AX - w - 4, py - TH / 2, s, w);
        }
      }
      int E2 = AutoScaleY ? E : ManualScaleY;
      QString mark = Q(GetDimMarkOrdinate());
      if (E2 != 0 && ScaleFactors) {
        QString s = QString::number(E2);
        text(AX + 10, T + 15, "*10");
        text(AX + 10 + fm.horizontalAdvance("*10"), T + 11 - TH / 2, s);
        if (!mark.isEmpty()) text(AX + 10 + fm.horizontalAdvance("*10" + s), T + 15, ", " + mark);
      } else if (!mark.isEmpty()) {
        text(AX + 10, T + 15, mark);
      }
      fPanels[3]->setText(E2 != 0 ? QString("Ey=%1").arg(E2) : QString());
    }
  }
  // the zero label
  const int zw = fm.horizontalAdvance("0");
  // The loops above skip zero, so it is written here. When both ranges hold zero, one label serves
  // both axes at their crossing; otherwise it stands at the border of the axis that has it.
  bool xz = xmin * xmax <= 0, yz = ymin * ymax <= 0;
  if (!XAxis->LogarithmicScale && !YAxis->LogarithmicScale) {
    if (xz && yz)
      text(GraphRound(X0) - zw - 3, GraphRound(Y0) + 3, "0", zw);
    else if (xz)
      text(GraphRound(X0) - zw - 3, T + PH + 3, "0", zw);
    else if (yz)
      text(L - zw - 3, GraphRound(Y0) + 3, "0", zw);
  } else if (XAxis->LogarithmicScale) {
    if (yz) text(L - zw - 3, int(Y0) - 5, "0", zw);
    if (xz) text(int(X0) - zw - 3, T + PH + 3, "0", zw);
  }
  // legends
  const std::string titleX = AxisTitleX(), titleY = AxisTitleY();
  if (!titleX.empty() || !titleY.empty()) {
    QFont lf = font;
    lf.setPointSize(LegendSize);
    C.setFont(lf);
    QFontMetrics lm(lf);
    if (!titleX.empty()) {
      // A title too long for the picture is cut with dots at its end. The lower limit of 10 keeps
      // the width positive in a very small picture.
      QString s = lm.elidedText(Q(titleX), Qt::ElideRight, std::max(W - 10, 10));
      C.drawText((W - lm.horizontalAdvance(s)) / 2, H - lm.height() - 5 + lm.ascent(), s);
    }
    if (!titleY.empty()) {
      QString s = lm.elidedText(Q(titleY), Qt::ElideRight, std::max(H - 10, 10));
      C.save();
      // After the turn by -90 degrees the text runs upwards, so its origin is its lower end. With
      // H = 300 and a text 100 long it starts at row 200 and ends at row 100.
      C.translate(5 + lm.ascent(), H - (H - lm.horizontalAdvance(s)) / 2);
      C.rotate(-90);
      C.drawText(0, 0, s);
      C.restore();
    }
  }
}

// ---------------------------------------------------------------- coordinates

void TQWCustomGraphs::CoordFromClientToReal(int x, int y, double& xr, double& yr) const {
  const double xmin = XAxis->Min(), xmax = XAxis->Max(), ymin = YAxis->Min(), ymax = YAxis->Max();
  double dx = (xmax - xmin) / PlotWidth();
  // A range that is zero, negative or NaN gets a tiny positive step, so that the logarithm below
  // stays defined.
  if (!(dx > 0)) dx = 1e-10;
  double dy = (ymax - ymin) / PlotHeight();
  // A bad y range or a plot without width or height ends in 0, 0 instead of infinite or undefined
  // values.
  if (!(dy > 0) || !std::isfinite(dy) || !std::isfinite(dx)) {
    xr = 0, yr = 0;
    return;
  }
  // one more decimal than a pixel resolves
  double qx = std::pow(10.0, GraphRound(std::log10(dx) - 1));
  double qy = std::pow(10.0, GraphRound(std::log10(dy) - 1));
  // Rounds to a decimal place that fits the zoom. A range of 10 over 400 pixels gives dx = 0.025
  // and a grid qx of 0.001, so 123 pixels from the left border read 3.075 when xmin is 0. Points
  // outside the field give values beyond the ranges.
  xr = std::nearbyint((xmin + (x - fOfsLeft) * dx) / qx) * qx;
  yr = std::nearbyint((ymax - (y - fOfsTop) * dy) / qy) * qy;
}

void TQWCustomGraphs::RealToScreen(double realX, double realY, int& intX, int& intY) const {
  double px = (realX - XAxis->Min()) * PlotWidth() / XAxis->Delta();
  double py = (YAxis->Max() - realY) * PlotHeight() / YAxis->Delta();
  // Places far outside are held at 2000 pixels from the border, which keeps the conversion to int
  // within range. NaN fails the comparison as well and lands at -2000.
  if (!(std::fabs(px) <= 2000)) px = px > 0 ? 2000 : -2000;
  if (!(std::fabs(py) <= 2000)) py = py > 0 ? 2000 : -2000;
  intX = GraphRound(px) + fOfsLeft;
  intY = GraphRound(py) + fOfsTop;
}

void TQWCustomGraphs::CalcAxisBoundaries(TOrientation ChangedAxis) {
  if (!fSquare) return;
  double w = fPaintBox->width(), h = fPaintBox->height();
  if (w <= 0 || h <= 0) return;
  // ChangedAxis is the axis that gets adapted, not the one that caused the change. It keeps its
  // centre: in a 600 by 300 paint box, x with a range of 10 turns y from 0..20 into 7.5..12.5. The
  // proportions are those of the whole paint box, borders included.
  if (ChangedAxis == orVertical) {
    double c = (YAxis->Min() + YAxis->Max()) / 2, r = XAxis->Delta() * h / w;
    YAxis->SetRanges(c - r / 2, c + r / 2, false);
  } else {
    double c = (XAxis->Min() + XAxis->Max()) / 2, r = YAxis->Delta() * w / h;
    XAxis->SetRanges(c - r / 2, c + r / 2, false);
  }
}

void TQWCustomGraphs::SetStatusBar(int X, int Y) {
  int where;
  PointVsField(X, Y, where);
  if (where == 2) {
    fPanels[0]->clear();
    fPanels[1]->clear();
    // Empty texts tell the listener that the mouse is outside the field.
    if (OnStatusBarEvent) OnStatusBarEvent("", "");
    return;
  }
  double xr, yr;
  CoordFromClientToReal(X, Y, xr, yr);
  // Only the value shown turns its sign, as in the labels; the ranges keep theirs.
  if (fInverseYAxis) yr = -yr;
  std::string sx = General(xr, 15), sy = General(yr, 15);
  fPanels[0]->setText(Q(sx));
  fPanels[1]->setText(Q(sy));
  if (OnStatusBarEvent) OnStatusBarEvent(sx + " " + fDimMarkAbscissa, sy + " " + GetDimMarkOrdinate());
  if (OnGetStatusComment) {
    std::string c;
    OnGetStatusComment(static_cast<float>(xr), c);
    fPanels[4]->setText(Q(c));
  }
}

// Sets where to 0 inside the plot, 1 on its frame and 2 outside; the side is meaningful only for
// 1. The frame is three pixels thick: with the left border at 40, columns 39 to 41 belong to it
// and 42 is inside.
TPointVsRectangleSide TQWCustomGraphs::PointVsField(int X, int Y, int& where) const {
  const int l = fOfsLeft, t = fOfsTop, r = fPaintBox->width() - fOfsRight,
            b = fPaintBox->height() - fOfsBottom, tol = 1;
  if (X > l + tol && X < r - tol && Y > t + tol && Y < b - tol) {
    where = 0;
    return sdNone;
  }
  if (X >= l - tol && X <= r + tol && Y >= t - tol && Y <= b + tol) {
    where = 1;
    int dl = std::abs(X - l), dr = std::abs(X - r), dt = std::abs(Y - t), db = std::abs(Y - b);
    TPointVsRectangleSide s = sdNone;
    // The nearest side wins. At a corner with equal distances the later test overrides the earlier
    // one, so top and bottom win over left and right.
    if (dl <= dr && dl <= dt && dl <= db) s = sdLeft;
    if (dr <= dl && dr <= dt && dr <= db) s = sdRight;
    if (dt <= dl && dt <= dr && dt <= db) s = sdTop;
    if (db <= dt && db <= dl && db <= dr) s = sdBottom;
    return s;
  }
  where = 2;
  return sdNone;
}

// ---------------------------------------------------------------- mouse

void TQWCustomGraphs::SetMode(TGraphAction aMode) {
  fMode = aMode;
  switch (aMode) {
    // Back at rest the axis chosen with Ctrl is forgotten, so the next drag chooses anew.
    case gaMouseMove: fShiftAxis = axNone; break;
    case gaFrameMove:
      XAxis->Save(), YAxis->Save();
      fCrossShown = false;
      fActionMadeChanges = false;
      break;
    case gaFrameZoom:
      // The fixed point of the zoom is worked out once, before any range changes. Worked out again
      // during the drag, it would wander with the ranges.
      CoordFromClientToReal(oX, oY, oRx, oRy);
      XAxis->Save(), YAxis->Save();
      fCrossShown = false;
      fActionMadeChanges = false;
      break;
    case gaFrameSelect:
      fFrameStart = false;
      fActionMadeChanges = false;
      break;
    case gaBorderMove:
      fCrossShown = false;
      fActionMadeChanges = false;
      break;
  }
  fPaintBox->update();
}

// Inside the field the right button zooms, the left one moves the field, and the left one with
// Shift selects a frame. On the frame of the plot any button drags that border; outside it a press
// does nothing.
void TQWCustomGraphs::MouseMoveMDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y) {
  int where;
  TPointVsRectangleSide side = PointVsField(X, Y, where);
  if (where == 0) {
    if (Button == Qt::RightButton)
      SetMode(gaFrameZoom);
    else if (Button == Qt::LeftButton && (Shift & Qt::ShiftModifier)) {
      StartFrameSelect(nullptr, nullptr, [this](TQWCustomGraphs* s, int a, int b, int c, int d) {
        FrameSelectUp(s, a, b, c, d);
      });
      // This press has already been dispatched in the old mode, so it is passed on by hand as the
      // first corner of the frame.
      FrameSelectMDown(X, Y);
    } else if (Button == Qt::LeftButton)
      SetMode(gaFrameMove);
  } else if (where == 1 && side != sdNone) {
    BorderSide = side;
    BorderStartXY = side == sdLeft || side == sdRight ? X : Y;
    // The border's width at the press is kept, and BorderMoveMMove always reckons from it, so
    // small errors do not add up during the drag.
    BorderWasAt = side == sdLeft ? fOfsLeft : side == sdRight ? fOfsRight : side == sdTop ? fOfsTop : fOfsBottom;
    SetMode(gaBorderMove);
  }
}

void TQWCustomGraphs::MouseMoveMMove(Qt::KeyboardModifiers Shift, int X, int Y) {
  SetStatusBar(X, Y);
  DrawHints(X, Y);
  int where;
  PointVsField(X, Y, where);
  if (where == 0) {
    // The cross-hair takes the place of the mouse pointer inside the field.
    fPaintBox->setCursor(Qt::BlankCursor);
    fCrossShown = true;
    fCrossX = X, fCrossY = Y;
  } else if (where == 1) {
    TPointVsRectangleSide side = PointVsField(X, Y, where);
    fCrossShown = false;
    fPaintBox->setCursor(side == sdLeft || side == sdRight ? Qt::SplitHCursor : Qt::SplitVCursor);
  } else {
    // the cross-hair is left to TimerHideCursor
    fPaintBox->setCursor(Qt::ArrowCursor);
  }
  // Starting a running timer begins its interval again, so the check for a mouse that has left
  // comes 100 ms after the last move and then repeats until it finds the mouse outside.
  TimerHideCursor->start();
  fPaintBox->update();
}

void TQWCustomGraphs::FormDeactivate() {
  TimerHideCursor->stop();
  fPaintBox->setCursor(Qt::ArrowCursor);
  if (!fCrossShown) return;
  fCrossShown = false;
  fPaintBox->update();
}

// Flag is 0 for a shifted field and 1 for a zoom or another scale. Both listeners are told their
// axis's range, even when only the other axis has changed.
void TQWCustomGraphs::RaiseMoveOrZoom(int Flag) {
  if (fDoMoveOrZoom) fDoMoveOrZoom(this, XAxis->Min(), XAxis->Max(), Flag);
  if (fDoMoveOrZoomY) fDoMoveOrZoomY(this, YAxis->Min(), YAxis->Max(), Flag);
}

void TQWCustomGraphs::FrameMoveMMove(Qt::KeyboardModifiers Shift, int X, int Y) {
  double x0, y0, x1, y1;
  CoordFromClientToReal(oX, oY, x0, y0);
  CoordFromClientToReal(X, Y, x1, y1);
  // The shift is measured from the previous move, since oX and oY are updated at the end. The
  // ranges go the opposite way, so that the curves follow the mouse.
  double ddx = x1 - x0, ddy = y1 - y0;
  if (!(Shift & Qt::ControlModifier)) {
    if (fShiftAxis == axNone) XAxis->Move(-ddx);
    YAxis->Move(-ddy);
  } else {
    // With Ctrl the first move decides for the axis with the larger shift, measured in axis units,
    // and the choice holds until the drag ends.
    if (fShiftAxis == axNone) fShiftAxis = std::fabs(ddx) >= std::fabs(ddy) ? axX : axY;
    if (fShiftAxis == axX)
      XAxis->Move(-ddx);
    else
      YAxis->Move(-ddy);
  }
  MarkStale();
  DrawGraphField(nullptr, fPaintBox->height(), fPaintBox->width(), false);
  oX = X, oY = Y;
  RaiseMoveOrZoom(0);
  fActionMadeChanges = true;
}

void TQWCustomGraphs::FrameZoomMMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, int X, int Y) {
  // If the release was missed, the first move without the right button ends the zoom.
  if (!(Buttons & Qt::RightButton)) {
    SetMode(gaMouseMove);
    return;
  }
  int dx = X - oX, dy = oY - Y;
  auto zoom = [](TGraphAxis& a, double c, int d) {
    // Every move starts again from the ranges saved at the press, so the zoom depends on the
    // distance from there and not on the number of events.
    a.Restore();
    // Fifty pixels to the right give f = 2: around c = 4 the range 0..10 becomes 2..7, and 4 keeps
    // its place. Moving to the left or downwards multiplies by f and widens the range.
    double f = 1 + 0.02 * std::abs(d);
    double lo = a.Min(), hi = a.Max();
    if (d > 0)
      lo = (lo - c) / f + c, hi = (hi - c) / f + c;
    else if (d < 0)
      lo = (lo - c) * f + c, hi = (hi - c) * f + c;
    a.SetRanges(lo, hi, true);
  };
  // A square window is zoomed through the x axis alone, whatever keys are held.
  if (!(Shift & Qt::ControlModifier) || fSquare) {
    if (dx != 0) zoom(*XAxis, oRx, dx);
    if (!fSquare && dy != 0) zoom(*YAxis, oRy, dy);
  } else {
    if (fShiftAxis == axNone) fShiftAxis = std::abs(dx) < std::abs(dy) ? axY : axX;
    if (fShiftAxis == axX)
      zoom(*XAxis, oRx, dx);
    else
      zoom(*YAxis, oRy, dy);
  }
  MarkStale();
  DrawGraphField(nullptr, fPaintBox->height(), fPaintBox->width(), false);
  RaiseMoveOrZoom(1);
  fActionMadeChanges = true;
}

void TQWCustomGraphs::FrameZoomMUp(int, int) {
  // Events still waiting are handled while the zoom mode is in force, before the window goes back
  // to rest.
  QCoreApplication::processEvents();
  SetMode(gaMouseMove);
}

void TQWCustomGraphs::WheelZoom(int X, int Y, int Delta) {
  if (Delta == 0) return;
  double xr, yr;
  CoordFromClientToReal(X, Y, xr, yr);
  // One usual wheel notch reports 120, which gives a factor of 1.24. The value under the mouse
  // keeps its place, as with the zoom by dragging, but here each event builds on the current
  // range.
  double f = 1 + 0.002 * std::abs(Delta);
  auto z = [&](TGraphAxis& a, double c) {
    double lo = a.Min(), hi = a.Max();
    if (Delta > 0)
      lo = (lo - c) / f + c, hi = (hi - c) / f + c;
    else
      lo = (lo - c) * f + c, hi = (hi - c) * f + c;
    a.SetRanges(lo, hi, true);
  };
  z(*XAxis, xr);
  if (!fSquare) z(*YAxis, yr);
  MarkStale();
  DrawGraphField(nullptr, fPaintBox->height(), fPaintBox->width(), false);
  fActionMadeChanges = true;
}

void TQWCustomGraphs::StartFrameSelect(TGraphNotify Start, TFrameChangedEvent Changed, TFrameChangedEvent End) {
  // A call made while a selection is under way cancels it and keeps the old handlers; the new ones
  // are dropped.
  if (fMode != gaFrameSelect) {
    tbFrameSelect->setChecked(true);
    fonFrameSelectStart = std::move(Start);
    fonFrameSelectChanged = std::move(Changed);
    fonFrameSelectEnd = std::move(End);
    SetMode(gaFrameSelect);
  } else {
    tbFrameSelect->setChecked(false);
    SetMode(gaMouseMove);
  }
}

void TQWCustomGraphs::FrameSelectMDown(int X, int Y) {
  fFrameStart = true;
  FrameStartX = X, FrameStartY = Y;
  // The old frame must not show before the first move, and PaintBoxPaint draws nothing for a null
  // rectangle.
  fFrameRect = QRect();
  if (fonFrameSelectStart) fonFrameSelectStart(this);
}

void TQWCustomGraphs::FrameSelectMMove(int X, int Y) {
  if (!fFrameStart) return;
  fFrameRect = QRect(QPoint(FrameStartX, FrameStartY), QPoint(X, Y));
  oX = X, oY = Y;
  if (fonFrameSelectChanged) fonFrameSelectChanged(this, FrameStartX, FrameStartY, X, Y);
  fPaintBox->update();
}

void TQWCustomGraphs::FrameSelectMUp(int X, int Y) {
  fFrameStart = false;
  fFrameRect = QRect();
  SetMode(gaMouseMove);
  // The handler is called through a copy and only after the mode is back at rest. It may therefore
  // start another selection, which replaces fonFrameSelectEnd while the old handler still runs.
  auto end = fonFrameSelectEnd;
  if (end) end(this, FrameStartX, FrameStartY, X, Y);
}

void TQWCustomGraphs::FrameSelectUp(TQWCustomGraphs*, int X1, int Y1, int X2, int Y2) {
  // The view before the first zoom is stored as well, otherwise the back button could not return
  // to it.
  if (fScales.empty()) AddCurrentScale();
  tbFrameSelect->setChecked(false);
  // a frame without width or height zooms nowhere
  if (X1 == X2 || Y1 == Y2) return;
  double ax, ay, bx, by;
  // Both corners are converted before either axis changes, since the conversion uses the current
  // ranges. They reach SetRanges in the order they were dragged, so the first may be the larger
  // one.
  CoordFromClientToReal(X1, Y1, ax, ay);
  CoordFromClientToReal(X2, Y2, bx, by);
  XAxis->SetRanges(ax, bx, true);
  YAxis->SetRanges(ay, by, true);
  Redraw();
  AddCurrentScale();
  RaiseMoveOrZoom(1);
}

void TQWCustomGraphs::BorderMoveMMove(int X, int Y) {
  int v;
  const int w = fPaintBox->width(), h = fPaintBox->height();
  switch (BorderSide) {
    case sdLeft:
      v = BorderWasAt + (X - BorderStartXY);
      // A value beyond the limit is ignored rather than cut, so the border stays at the last valid
      // place while the mouse goes on.
      if (v < w / 4 && v >= 0) SetOfsLeft(v);
      break;
    case sdRight:
      // On the right and at the bottom the border grows when the mouse moves left or up, hence the
      // reversed sign.
      v = BorderWasAt - (X - BorderStartXY);
      if (v < w / 4 && v > 0) SetOfsRight(v);
      break;
    case sdTop:
      v = BorderWasAt + (Y - BorderStartXY);
      if (v < h / 4 && v >= 0) SetOfsTop(v);
      break;
    case sdBottom:
      v = BorderWasAt - (Y - BorderStartXY);
      if (v < h / 4 && v > 0) SetOfsBottom(v);
      break;
    default: break;
  }
  fActionMadeChanges = true;
}

void TQWCustomGraphs::AddCurrentScale() {
  std::array<double, 4> r{XAxis->Min(), XAxis->Max(), YAxis->Min(), YAxis->Max()};
  tbScaleBack->setEnabled(true);
  if (!fScales.empty() && fActiveScaleIndex != static_cast<int>(fScales.size()) - 1) {
    // A view made after going back is inserted behind the active one, and the later ones are kept.
    // With three views and index 0 active, the new one gets index 1 and the old 1 and 2 become 2
    // and 3.
    fScales.insert(fScales.begin() + fActiveScaleIndex + 1, r);
    fActiveScaleIndex++;
  } else {
    fScales.push_back(r);
    fActiveScaleIndex = static_cast<int>(fScales.size()) - 1;
  }
  tbScaleForward->setEnabled(fActiveScaleIndex < static_cast<int>(fScales.size()) - 1);
}

void TQWCustomGraphs::SetActiveScale(int Index) {
  if (fScales.empty()) return;
  if (Index < 0) Index = 0;
  if (Index >= static_cast<int>(fScales.size())) Index = static_cast<int>(fScales.size()) - 1;
  fActiveScaleIndex = Index;
  const auto& r = fScales[Index];
  // The block makes one drawing out of the two range changes.
  BeginUpdate();
  if (!fSquare) {
    XAxis->SetRanges(r[0], r[1], true);
    YAxis->SetRanges(r[2], r[3], true);
  } else if (r[1] - r[0] <= r[3] - r[2]) {
    // In a square window the order matters: the axis with the shorter range is set first and the
    // one with the longer range last. SetFullView keeps the same order.
    XAxis->SetRanges(r[0], r[1], true);
    YAxis->SetRanges(r[2], r[3], true);
  } else {
    YAxis->SetRanges(r[2], r[3], true);
    XAxis->SetRanges(r[0], r[1], true);
  }
  EndUpDate();
  tbScaleBack->setEnabled(Index != 0);
  tbScaleForward->setEnabled(Index < static_cast<int>(fScales.size()) - 1);
  RaiseMoveOrZoom(1);
}

// ---------------------------------------------------------------- properties

void TQWCustomGraphs::SetGraphCaption(const std::string& v) {
  if (v == fGraphCaption) return;
  fGraphCaption = v;
  std::string t = GetGraphResText(30004);
  setWindowTitle(Q(v.empty() ? t : t + " - " + v));
  if (onCaptionChanged) onCaptionChanged(this);
}

void TQWCustomGraphs::SetSquare(bool v) {
  if (v == fSquare) return;
  fSquare = v;
  // Switching on adapts the y range to x. When switched off, the call returns at once and the
  // ranges stay as they are.
  CalcAxisBoundaries(orVertical);
  Redraw();
}

void TQWCustomGraphs::SetInverseYAxis(bool v) {
  if (v == fInverseYAxis) return;
  fInverseYAxis = v;
  // the range stays: the curves are drawn as they are, the labels and the
  // status bar read the values with the sign turned
  Refresh();
}

void TQWCustomGraphs::SetDimMarkAbscissa(const std::string& v) {
  if (v == fDimMarkAbscissa) return;
  fDimMarkAbscissa = v;
  Redraw();
}

void TQWCustomGraphs::SetDimMarkOrdinate(const std::string& v) {
  if (v == fDimMarkOrdinate) return;
  fDimMarkOrdinate = v;
  Redraw();
}

namespace {

// the widgets and layouts of one box layout moved into another, the plot
// keeping its stretch
void MoveLayoutItems(QLayout* From, QBoxLayout* To, const QWidget* Stretched) {
  while (From->count() > 0) {
    QLayoutItem* it = From->takeAt(0);
    if (QWidget* w = it->widget()) {
      To->addWidget(w, w == Stretched ? 1 : 0);
    } else if (it->layout()) {
      // takeAt() hands the item over to the caller. A nested layout is its own item and goes on
      // living in the new layout, so it must not be deleted; for a widget addWidget() makes a new
      // item, and the old one is deleted below.
      To->addItem(it);
      continue;
    }
    delete it;
  }
}

}  // namespace

void TQWCustomGraphs::ExportGraphField(QWidget* Control) {
  if (!Control || fExported || !layout()) return;
  PanelParent = new QWidget(Control);
  PanelParent->setObjectName("PanelParent");
  auto* pl = new QVBoxLayout(PanelParent);
  pl->setContentsMargins(0, 0, 0, 0);
  pl->setSpacing(0);
  MoveLayoutItems(layout(), pl, fPaintBox);
  // A floating tool panel is in no layout and has to be moved by hand. A docked one has already
  // moved along with the layout, and the test fails for it.
  if (PanelTools->parentWidget() == this) PanelTools->setParent(PanelParent);
  if (Control->layout())
    Control->layout()->addWidget(PanelParent);
  else
    PanelParent->setGeometry(Control->rect());
  PanelParent->show();
  fExported = true;
  PlaceToolPanel();
}

void TQWCustomGraphs::SetSelfParent() {
  if (!fExported || !PanelParent) return;
  auto* own = qobject_cast<QBoxLayout*>(layout());
  if (!own) return;
  // The tool panel must leave PanelParent before the delete below, because Qt deletes child
  // widgets together with their parent. The layout's widgets are moved out for the same reason.
  if (PanelTools->parentWidget() == PanelParent) PanelTools->setParent(this);
  MoveLayoutItems(PanelParent->layout(), own, fPaintBox);
  delete PanelParent;
  PanelParent = nullptr;
  fExported = false;
  PlaceToolPanel();
  RefreshGraphs();
}

void TQWCustomGraphs::SetPanelLocked(bool v) {
  fPanelLocked = v;
  tbLocked->setChecked(v);
  // the panel lives beside the sensitive strip (a descendant may have moved
  // the strip and the field into a pane of its own)
  QWidget* host = PanelSencetive->parentWidget();
  auto* lay = qobject_cast<QBoxLayout*>(host->layout());
  if (v) {
    // docked at the top: the field makes room for it
    TimerPullUp->stop();
    if (PanelTools->parentWidget() != host) PanelTools->setParent(host);
    if (lay) lay->insertWidget(lay->indexOf(PanelSencetive) + 1, PanelTools);
    PanelTools->show();
  } else {
    // The panel stays a child of host but leaves the layout, so it floats over the field, and
    // TimerPullUp hides it once the mouse is elsewhere. PlaceToolPanel works here only because
    // fPanelLocked has already been cleared.
    if (lay) lay->removeWidget(PanelTools);
    PlaceToolPanel();
    PanelTools->raise();
    TimerPullUp->start();
  }
}

void TQWCustomGraphs::PlaceToolPanel() {
  if (fPanelLocked) return;
  QWidget* host = PanelSencetive->parentWidget();
  if (PanelTools->parentWidget() != host) {
    // Qt hides a widget that gets a new parent, so its visibility is remembered and restored.
    const bool shown = PanelTools->isVisible();
    PanelTools->setParent(host);
    PanelTools->setVisible(shown);
  }
  PanelTools->resize(std::max(host->width() - 2, 10), PanelTools->sizeHint().height());
}

void TQWCustomGraphs::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  PlaceToolPanel();
}

void TQWCustomGraphs::SlideToolPanelIn() {
  fCrossShown = false;
  fPaintBox->update();
  PlaceToolPanel();
  const int h = PanelTools->height();
  PanelTools->move(2, -h);
  PanelTools->show();
  PanelTools->raise();
  // down in steps of 5 pixels
  for (int i = 0; i < h / 5; i++) {
    PanelTools->move(2, PanelTools->y() + 5);
    PanelTools->repaint();
    QThread::msleep(1);
  }
  TimerPullUp->start();
}

bool TQWCustomGraphs::eventFilter(QObject* o, QEvent* e) {
  // the mouse over the sensitive strip brings the tool panel in (or takes it away)
  if (o == PanelSencetive && e->type() == QEvent::MouseMove && !fPanelLocked) {
    if (!PanelTools->isVisible()) {
      SlideToolPanelIn();
    } else {
      PanelTools->hide();
      TimerPullUp->stop();
      RefreshGraphs();
    }
  }
  return QWidget::eventFilter(o, e);
}

void TQWCustomGraphs::SetStrovaMode(bool Value) {
  fStrovaMode = Value;
  fPanels[2]->setVisible(!Value);
  fPanels[3]->setVisible(!Value);
  // Switching the mode off restores the two exponent panels but not the window title and the tool
  // tips, which keep the texts set below.
  if (!Value) {
    fPanels[2]->setMinimumWidth(50);
    fPanels[3]->setMinimumWidth(50);
    return;
  }
  setWindowTitle("Plots");
  tbFrameSelect->setToolTip("Zoom with frame");
  tbCopyToClipboard->setToolTip("Copy to clipboard");
  tbLocked->setToolTip("Fix tool panel");
}

QImage TQWCustomGraphs::CurrentPicture() {
  // Points still waiting must be in the picture first. The result is a deep copy, because drawing
  // into fBitMap goes on afterwards.
  DrawPendingPoints();
  if (fSomethingChanged || fBitMap.size() != fPaintBox->size())
    DrawGraphField(nullptr, fPaintBox->height(), fPaintBox->width(), false);
  return fBitMap.copy();
}

void TQWCustomGraphs::closeEvent(QCloseEvent* e) {
  if (!CanClose) {
    e->ignore();
    return;
  }
  e->accept();
  if (OnCloseEx) OnCloseEx(this);
}

void TQWCustomGraphs::CopyToClipboardAsPicture() { QApplication::clipboard()->setImage(GetBitmap()); }

// Copies the look and the settings but not the axis ranges, which stay this window's own.
void TQWCustomGraphs::AssignGr(const TQWCustomGraphs* S, bool) {
  if (!S) return;
  fActionMadeChanges = S->fActionMadeChanges;
  fAbscissaMirror = S->fAbscissaMirror;
  fStatic = S->fStatic;
  SetGraphCaption(S->fGraphCaption);
  fAxesWidth = S->fAxesWidth;
  fFrameWidth = S->fFrameWidth;
  AdditionalGrid = S->AdditionalGrid;
  fGridStyleSolid = S->fGridStyleSolid;
  fFontSize = S->fFontSize;
  ScaleFactors = S->ScaleFactors;
  HideXValues = S->HideXValues;
  HideYValues = S->HideYValues;
  fNetVisible = S->fNetVisible;
  AutoStepX = S->AutoStepX, ManualStepX = S->ManualStepX;
  AutoStepY = S->AutoStepY, ManualStepY = S->ManualStepY;
  AutoScaleX = S->AutoScaleX, AutoScaleY = S->AutoScaleY;
  ManualScaleX = S->ManualScaleX, ManualScaleY = S->ManualScaleY;
  fOfsTop = S->fOfsTop, fOfsBottom = S->fOfsBottom, fOfsLeft = S->fOfsLeft, fOfsRight = S->fOfsRight;
  fSquare = S->fSquare;
  fBackColor = S->fBackColor, fFontColor = S->fFontColor, fGridColor = S->fGridColor, fFrameColor = S->fFrameColor;
  fDimMarkAbscissa = S->fDimMarkAbscissa, fDimMarkOrdinate = S->fDimMarkOrdinate;
  LegendX = S->LegendX, LegendY = S->LegendY, LegendSize = S->LegendSize;
  fInverseYAxis = S->fInverseYAxis;
  PrnOfsLeft = S->PrnOfsLeft, PrnOfsRight = S->PrnOfsRight, PrnOfsBottom = S->PrnOfsBottom, PrnOfsTop = S->PrnOfsTop;
  PrnOrientation = S->PrnOrientation;
  // a manual step that would give more than 200 ticks is not kept
  if (ManualStepX == 0 || XAxis->Delta() / ManualStepX > 200) AutoStepX = true;
  // With a y range of 10, a step of 0.04 would give 250 ticks, so the automatic step takes over.
  if (ManualStepY == 0 || YAxis->Delta() / ManualStepY > 200) AutoStepY = true;
  XAxis->LogarithmicScale = S->XAxis->LogarithmicScale;
  YAxis->LogarithmicScale = S->YAxis->LogarithmicScale;
  SetStrovaMode(S->fStrovaMode);
  // A handler is taken over only when the source has one, so a handler of this window is not lost
  // to an empty one.
  if (S->OnStatusBarEvent) OnStatusBarEvent = S->OnStatusBarEvent;
  if (S->OnGetStatusComment) OnGetStatusComment = S->OnGetStatusComment;
  MarkStale();
}

// ---------------------------------------------------------------- curves window

TQWCurvesGraphs::TQWCurvesGraphs(QWidget* parent) : TQWCustomGraphs(parent) {
  setObjectName("TQWCurvesGraphs");
  tbCopyToClipboard->setToolTip(tr("Copy"));
  tbFullView = new QToolButton(PanelTools);
  tbFullView->setObjectName("tbFullView");
  tbFullView->setText("[*]");
  tbFullView->setToolTip(tr("Set full view"));
  // The five buttons of the base window hold places 0 to 4 and the stretch comes after them.
  // Places 5 and 6 put the new buttons before the stretch, so another button in the base window
  // would shift these numbers.
  static_cast<QHBoxLayout*>(PanelTools->layout())->insertWidget(5, tbFullView);
  connect(tbFullView, &QToolButton::clicked, this, [this] { SetFullView(); });
  tbTrace = new QToolButton(PanelTools);
  tbTrace->setObjectName("tbTrace");
  tbTrace->setText("y");
  tbTrace->setCheckable(true);
  tbTrace->setToolTip(tr("Show ordinate value"));
  static_cast<QHBoxLayout*>(PanelTools->layout())->insertWidget(6, tbTrace);
  connect(tbTrace, &QToolButton::clicked, this, [this](bool on) { SetShowOrdinateValue(on); });

  // the copy menu: the picture to the clipboard or a bitmap file, the recording
  avi = std::make_unique<TAvi>();
  fPopupCopy = new QMenu(this);
  fPopupCopy->setObjectName("PopupCopy");
  miClipboard = fPopupCopy->addAction(tr("To clipboard"));
  miClipboard->setObjectName("miClipboard");
  miFile = fPopupCopy->addAction(tr("To file"));
  miFile->setObjectName("miFile");
  miAnimation = fPopupCopy->addAction(tr("Animation..."));
  miAnimation->setObjectName("miAnimation");
  connect(miClipboard, &QAction::triggered, this, [this] { CopyToClipboardAsPicture(); });
  connect(miFile, &QAction::triggered, this, [this] { miFileClick(); });
  connect(miAnimation, &QAction::triggered, this, [this] { miAnimationClick(); });
  // Removes the base window's direct copying from the button, which would otherwise run along with
  // the menu. It has to come before the new connection below, since it would remove that one too.
  tbCopyToClipboard->disconnect(this);
  tbCopyToClipboard->setMenu(fPopupCopy);
  tbCopyToClipboard->setPopupMode(QToolButton::MenuButtonPopup);
  connect(tbCopyToClipboard, &QToolButton::clicked, this, [this] {
    fPopupCopy->popup(PanelTools->mapToGlobal(QPoint(0, PanelTools->height())));
  });
}

void TQWCurvesGraphs::miFileClick() {
  QCoreApplication::processEvents();
  avi->SaveAsBmp(GetBitmap());
}

void TQWCurvesGraphs::miAnimationClick() { avi->ShowProperty(this); }

void TQWCurvesGraphs::SaveAnimation() { avi->SaveAnimation(); }

void TQWCurvesGraphs::AssignGr(const TQWCustomGraphs* aSource, bool aWithPlots) {
  if (!aSource) return;
  TQWCustomGraphs::AssignGr(aSource, aWithPlots);
  auto* S = dynamic_cast<const TQWCurvesGraphs*>(aSource);
  if (!S) return;
  fMarkSelectedVars = S->fMarkSelectedVars;
  ExportFormat = S->ExportFormat, ffPrecision = S->ffPrecision, ffDigits = S->ffDigits;
  fFollowScale = S->fFollowScale;
  fFixedVisibleRegion = S->fFixedVisibleRegion;
  fXPercentFreeSpace = S->fXPercentFreeSpace;
  fShowOrdinateValue = S->fShowOrdinateValue;
  tbTrace->setChecked(fShowOrdinateValue);
  if (aWithPlots) {
    fAbscissa = nullptr;
    // The abscissa is found by its place in the list, not by its pointer, which belongs to the
    // other window. The copied curves must therefore already be here in the same order; if there
    // are too few, no abscissa is set.
    auto it = std::find(S->fCurves.begin(), S->fCurves.end(), S->fAbscissa);
    size_t i = static_cast<size_t>(it - S->fCurves.begin());
    if (S->fAbscissa && i < fCurves.size()) fAbscissa = fCurves[i];
  }
}

void TQWCurvesGraphs::SetShowOrdinateValue(bool Value) {
  tbTrace->setChecked(Value);
  fShowOrdinateValue = Value;
  fHints.clear();
  fHintCount = 0;
  RefreshGraphs();
}

void TQWCurvesGraphs::SetTraceVisible(bool Value) {
  fShowOrdinateValue = Value;
  tbTrace->setVisible(Value);
}

int TQWCurvesGraphs::HintHeight() const {
  QFont f = font();
  f.setPointSize(fFontSize);
  // Must match the box height that PaintOverlay uses, or the boxes spaced by DispositionHint would
  // overlap.
  return QFontMetrics(f).height() + 4;
}

void TQWCurvesGraphs::FindHint(double xr, std::vector<THint>& Hints) const {
  const int T = fOfsTop, PH = PlotHeight();
  const double yr = YAxis->Delta(), ymax = YAxis->Max();
  const bool hasAbscissa = fAbscissa && !fAbscissa->YArrayPtr()->empty();
  for (int k = 0; k < static_cast<int>(fCurves.size()); k++) {
    TGraphCurve* c = fCurves[k];
    if (!c->Visible() || !c->HintVisible || c == fAbscissa) continue;
    // With an abscissa curve in use, DrawCurve takes the x values of dynamic curves from that
    // curve, so their own x array does not tell where they are on the screen.
    if (c->Style() == csDynamic && hasAbscissa) continue;
    const auto& x = *c->XArrayPtr();
    const auto& y = *c->YArrayPtr();
    const size_t n = std::min(x.size(), y.size());
    for (size_t i = 1; i < n; i++) {
      // The first segment going to the right that holds xr is taken, so a curve that runs back in
      // x gives one hint at most. Gaps made of NaN fail the test.
      if (!(x[i - 1] <= xr && xr <= x[i])) continue;
      // Linear between the two points: from (1, 10) to (2, 20), x = 1.25 gives 12.5. On a vertical
      // step the first value is taken, which also avoids a division by zero.
      double v = x[i] == x[i - 1] ? y[i - 1] : y[i - 1] + (y[i] - y[i - 1]) / (x[i] - x[i - 1]) * (xr - x[i - 1]);
      int row = T + GraphRound(PH / yr * (ymax - v));
      if (row >= T && row <= fPaintBox->height() - fOfsBottom) Hints.push_back({row, v, k, c->Color()});
      break;
    }
  }
}

int TQWCurvesGraphs::DispositionHint(std::vector<THint>& Hints) const {
  const int H = HintHeight();
  // Only as many boxes as fit below one another are placed; the rest, those with the lowest values
  // after sorting, are not shown.
  const int n = std::min<int>(static_cast<int>(Hints.size()), std::max(PlotHeight(), 0) / H);
  // downwards from the top, then upwards from the bottom, without overlap
  int limit = fOfsTop;
  for (int i = 0; i < n; i++) {
    if (Hints[i].Y < limit) Hints[i].Y = limit;
    limit = Hints[i].Y + H;
  }
  limit = fPaintBox->height() - fOfsBottom;
  // With H = 20, a field from row 10 to 70 and hints at 12, 15 and 40, the first pass gives 12, 32
  // and 52. The last box would end at 72, so this pass moves them up to 10, 30 and 50.
  for (int i = n - 1; i >= 0; i--) {
    if (Hints[i].Y + H > limit) Hints[i].Y = limit - H;
    limit = Hints[i].Y;
  }
  return n;
}

void TQWCurvesGraphs::DrawHints(int X, int Y) {
  if (!fShowOrdinateValue || fCurves.empty() || XAxis->LogarithmicScale || YAxis->LogarithmicScale ||
      fInverseYAxis || X == fLastHintColumn)
    return;
  // The hints depend on the column alone, so a purely vertical move keeps them and costs no
  // search.
  fLastHintColumn = X;
  fHints.clear();
  fHintCount = 0;
  int where;
  PointVsField(X, Y, where);
  if (where != 0 || !(XAxis->Delta() > 0) || !(YAxis->Delta() > 0)) {
    fPaintBox->update();
    return;
  }
  // Computed without the rounding of CoordFromClientToReal, so that the interpolation is made for
  // the exact column.
  double xr = XAxis->Min() + (X - fOfsLeft) * XAxis->Delta() / PlotWidth();
  FindHint(xr, fHints);
  // Falling values mean rows from top to bottom, which DispositionHint relies on. The stable sort
  // keeps curves with equal values in list order, so their boxes do not change places.
  std::stable_sort(fHints.begin(), fHints.end(), [](const THint& a, const THint& b) { return a.yr > b.yr; });
  fHintCount = DispositionHint(fHints);
  fHintX = X;
  fPaintBox->update();
}

void TQWCurvesGraphs::PaintOverlay(QPainter& p) {
  if (!fShowOrdinateValue || fHintCount == 0) return;
  QFont f = p.font();
  f.setPointSize(fFontSize);
  p.setFont(f);
  QFontMetrics fm(f);
  const int right = fPaintBox->width() - fOfsRight;
  for (int i = 0; i < fHintCount && i < static_cast<int>(fHints.size()); i++) {
    const THint& h = fHints[i];
    QString s = QString::fromStdString(FormatGraphFloat(h.yr, HintExportFloatFormat, HintEffPrecision, HintEffDigits));
    int w = fm.horizontalAdvance(s) + 6, hh = fm.height() + 4;
    // A box that would cross the right border is moved back to end there.
    int left = fHintX + w > right ? right - w : fHintX;
    QColor col = ToQColor(h.color);
    QRect box(left, h.Y, w, hh);
    p.fillRect(QRect(left + 3, h.Y + 1, w - 6, fm.height()), Qt::white);
    p.setPen(col);
    p.drawText(QRect(left + 3, h.Y + 1, w - 6, fm.height()), Qt::AlignLeft | Qt::AlignTop, s);
    QColor veil = col;
    veil.setAlpha(26);
    p.fillRect(box, veil);
    p.setBrush(Qt::NoBrush);
    p.drawRect(box.adjusted(0, 0, -1, -1));
  }
}

TQWCurvesGraphs::~TQWCurvesGraphs() {
  avi.reset();
  // The window owns its curves. The flag keeps CurveDestroyed from redrawing, and the loop runs
  // over a copy because CurveDestroyed removes entries from fCurves.
  fDestroying = true;
  BeginUpdate();
  auto curves = fCurves;
  for (TGraphCurve* c : curves) delete c;
}

// The window takes ownership and deletes the curve in its destructor. The order of adding is the
// order of drawing, so later curves cover earlier ones.
void TQWCurvesGraphs::AddCurve(TGraphCurve* Curve) {
  Curve->SetWindow(this);
  fCurves.push_back(Curve);
}

void TQWCurvesGraphs::CurveDestroyed(TGraphCurve* Curve) {
  fCurves.erase(std::remove(fCurves.begin(), fCurves.end(), Curve), fCurves.end());
  if (fAbscissa == Curve) fAbscissa = nullptr;
  if (!fDestroying) Redraw();
}

void TQWCurvesGraphs::CurvePointAdded(TGraphCurve*) {
  // Only a picture that was current becomes stale by points alone. One that already awaits a full
  // drawing keeps that state, because added segments would not be enough for it.
  if (!fSomethingChanged) fStaleByPointsOnly = true;
  fSomethingChanged = true;
}

int32_t TQWCurvesGraphs::SelectedCurveWidth(const TGraphCurve* Curve) const {
  return fOnGetSelectedCurveWidth ? fOnGetSelectedCurveWidth(Curve) : 2;
}

QPen TQWCurvesGraphs::CurvePen(const TGraphCurve& c) const {
  QPen pen(ToQColor(c.Color()), c.Width());
  if (fUsePlotsWidthSettings) {
    static const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                          Qt::DashDotDotLine};
    // Line styles outside 0 to 4 fall to the nearest end of the table instead of reading past it.
    pen.setStyle(styles[std::clamp<int>(c.LineStyle(), 0, 4)]);
    pen.setWidth(c.LineWidth());
  }
  return pen;
}

void TQWCurvesGraphs::DrawMarker(QPainter& C, int x, int y, const TGraphCurve& Curve) const {
  QColor col = ToQColor(Curve.Color());
  C.setPen(QPen(col, 1));
  C.setBrush(Curve.SolidMarker ? QBrush(col) : QBrush(Qt::NoBrush));
  PaintMarkerShape(C, Curve.MarkerIndex, x, y, Curve.MarkerSize);
}

void TQWCurvesGraphs::DrawCurve(QPainter& C) {
  if (fCurves.empty()) return;
  // -1 means that no marker has been placed yet; AddPoints2Curves uses the pair to space the
  // markers of marked lines.
  cLMX = cLMY = -1;
  // The size comes from the target, since the same code draws the window's picture and the
  // separate image of GetBitmap.
  const int W = C.device()->width(), H = C.device()->height();
  TPlotMapping m = Mapping(W, H);
  m.LogX = XAxis->LogarithmicScale, m.LogY = YAxis->LogarithmicScale;
  if (!(m.XMax > m.XMin) || !(m.YMax > m.YMin)) return;
  const int D = MarkerSpacing(m.PW);
  std::vector<QPoint> pts;
  try {
    for (TGraphCurve* c : fCurves) {
      // Noted even for curves skipped below, so that AddPoints2Curves knows where its new segments
      // begin.
      c->fDrawnLength = c->Length();
      if ((c->Length() < 2 && c->MarkerIndex == 0) || !c->Visible() || c == fAbscissa) continue;
      const TSingleArray* xs = c->XArrayPtr();
      // Dynamic curves are drawn over the values of the abscissa curve once it has points; the
      // others keep their own x values.
      if (c->Style() == csDynamic && fAbscissa && !fAbscissa->YArrayPtr()->empty()) xs = fAbscissa->YArrayPtr();
      const TSingleArray* ys = c->YArrayPtr();
      QPen pen = CurvePen(*c);
      if (!fUsePlotsWidthSettings) pen.setStyle(Qt::SolidLine);
      TCurveTrace t;
      t.X = xs->data(), t.Y = ys->data();
      // The two arrays may differ in length, above all when x comes from another curve, so only
      // complete pairs are drawn.
      t.Count = std::min(xs->size(), ys->size());
      t.HasMarker = c->MarkerIndex != 0;
      t.MarkedLine = c->MarkedLine;
      t.MarkerSpacing = D;
      t.Polyline = [&](const TGraphPoint* p, int32_t n) {
        pts.resize(n);
        for (int32_t i = 0; i < n; i++) pts[i] = QPoint(p[i].X, p[i].Y);
        C.setPen(pen);
        C.setBrush(Qt::NoBrush);
        C.drawPolyline(pts.data(), n);
      };
      t.Marker = [&](TGraphPoint p) { DrawMarker(C, p.X, p.Y, *c); };
      TraceCurve(m, t);
    }
  } catch (...) {
    // the rest of the field stays drawn
    LogCaughtException("drawing the curves of a graph");
  }
}

void TQWCurvesGraphs::GetLastCurveValues(TGraphCurve* Curve, double& lastX, double& lastY, int EndOffset) const {
  lastX = 0, lastY = 0;
  const TSingleArray* ys = Curve->YArrayPtr();
  const TSingleArray* xs = fAbscissa && !fAbscissa->YArrayPtr()->empty() ? fAbscissa->YArrayPtr() : Curve->XArrayPtr();
  // With too few values for the offset both results stay 0, so a caller cannot tell this case from
  // a point at the origin.
  if (static_cast<int>(ys->size()) <= EndOffset || static_cast<int>(xs->size()) <= EndOffset) return;
  lastY = (*ys)[ys->size() - 1 - EndOffset];
  lastX = (*xs)[xs->size() - 1 - EndOffset];
}

bool TQWCurvesGraphs::FollowLastPoint(TGraphCurve* c) {
  // Returns true only when a range was widened; the picture then no longer fits the axes and needs
  // a full drawing.
  if (!fFollowScale || fFixedVisibleRegion) return false;
  double xl, yl;
  GetLastCurveValues(c, xl, yl, 0);
  // a point inside the field moves nothing (nearly every point of a run)
  if (xl >= XAxis->Min() && xl <= XAxis->Max() && yl >= YAxis->Min() && yl <= YAxis->Max()) return false;
  // widen by a third (x) or a tenth (y) so that redraws stay rare
  bool widened = false;
  const double xr = XAxis->Delta(), yr = YAxis->Delta();
  // One call widens x by a single third: with 0..30 and a point at 31 the end becomes 40, while a
  // point at 50 stays outside for now. For y the limit goes past the point itself: 0..10 with a
  // value of 12 ends at 13.
  if (XAxis->Max() < xl) XAxis->SetMax(XAxis->Max() + xr / 3), widened = true;
  if (XAxis->Min() > xl) XAxis->SetMin(XAxis->Min() - xr / 3), widened = true;
  if (YAxis->Max() < yl) YAxis->SetMax(yl + 0.1 * yr), widened = true;
  if (YAxis->Min() > yl) YAxis->SetMin(yl - 0.1 * yr), widened = true;
  return widened;
}

void TQWCurvesGraphs::QueuePoints2Curves() {
  // a recording takes the picture at its frame times: drawn at once
  if (avi && avi->RecOn()) {
    fPointsPending = false;
    if (fPointsTimer) fPointsTimer->stop();
    AddPoints2Curves();
    return;
  }
  // The axes follow now, but fNewPointsWasAdded stays set, because DrawPendingPoints still needs
  // it to find the curves with new points.
  for (TGraphCurve* c : fCurves) {
    if (!c->fNewPointsWasAdded || c->Length() < 2 || !c->Visible() || c == fAbscissa) continue;
    // the same ranges as drawing each point at once gives; the whole field is drawn later
    if (FollowLastPoint(c)) MarkStale();
  }
  fPointsPending = true;
  StartPointsTimer();
}

void TQWCurvesGraphs::StartPointsTimer() {
  if (!fPointsTimer) {
    fPointsTimer = new QTimer(this);
    fPointsTimer->setObjectName("fPointsTimer");
    fPointsTimer->setSingleShot(true);
    // about the screen's rate
    fPointsTimer->setInterval(25);
    connect(fPointsTimer, &QTimer::timeout, this, [this] { DrawPendingPoints(); });
  }
  // A running timer is not started again, otherwise a steady flow of points would put the drawing
  // off forever.
  if (!fPointsTimer->isActive()) fPointsTimer->start();
}

void TQWCurvesGraphs::QueueFullDrawing() {
  MarkStale();
  // a recording takes the picture at its frame times: drawn at once
  if (avi && avi->RecOn()) {
    fPointsPending = false;
    if (fPointsTimer) fPointsTimer->stop();
    RefreshGraphs();
    return;
  }
  fPointsPending = true;
  StartPointsTimer();
}

void TQWCurvesGraphs::DrawPendingPoints() {
  if (!fPointsPending) return;
  // Cleared before the drawing, because a recorder's CurrentPicture call comes back here from
  // AddPoints2Curves and then has to return at once.
  fPointsPending = false;
  if (fPointsTimer) fPointsTimer->stop();
  if (fSomethingChanged && !fStaleByPointsOnly) {
    // the axes moved: the whole field, with every point
    for (TGraphCurve* c : fCurves) c->fNewPointsWasAdded = false;
    RefreshGraphs();
    return;
  }
  AddPoints2Curves();
}

void TQWCurvesGraphs::AddPoints2Curves() {
  // Noted before the loop: only if the picture lacked nothing but points may it count as current
  // at the end.
  const bool keepPicture = fStaleByPointsOnly && !IsUpdating();
  bool redrawn = false;
  for (TGraphCurve* c : fCurves) {
    if (!c->fNewPointsWasAdded) continue;
    c->fNewPointsWasAdded = false;
    if (c->Length() < 2 || !c->Visible() || c == fAbscissa) continue;
    // After a full drawing the remaining curves just get their flags cleared, since the new
    // picture already shows their points.
    if (FollowLastPoint(c)) {
      RefreshGraphs();
      redrawn = true;
    }
    if (fBitMap.isNull() || IsUpdating() || redrawn) continue;
    // every point since the last drawing, from the last one drawn
    const TSingleArray* xs = fAbscissa && !fAbscissa->YArrayPtr()->empty() ? fAbscissa->YArrayPtr() : c->XArrayPtr();
    const TSingleArray* ys = c->YArrayPtr();
    const int n = static_cast<int>(std::min(xs->size(), ys->size()));
    // Starts at the last point drawn, so that the new line joins the old one: with 100 points
    // drawn and 105 present, s is 99 and the segments run from index 99 to 104. The upper limit
    // leaves at least one segment if the count has not grown.
    const int s = std::clamp(c->fDrawnLength - 1, 0, std::max(n - 2, 0));
    c->fDrawnLength = n;
    TPlotMapping m = Mapping(fPaintBox->width(), fPaintBox->height());
    m.LogX = XAxis->LogarithmicScale, m.LogY = YAxis->LogarithmicScale;
    m.Clamp = 2000;
    const TGraphRect F = m.Field();
    const int D = MarkerSpacing(m.PW);
    QPainter p(&fBitMap);
    p.setRenderHint(QPainter::Antialiasing, false);
    QPen pen = CurvePen(*c);
    if (!fUsePlotsWidthSettings) pen.setStyle(Qt::SolidLine);
    QRect dirty;
    // Collects the changed pixels, so that only this part of the paint box is painted again.
    auto touch = [&](int x, int y) { dirty |= QRect(x, y, 1, 1); };
    std::vector<QPoint> pts;
    if (c->MarkerIndex == 0 || c->MarkedLine) {
      TCurveTrace t;
      t.X = xs->data() + s, t.Y = ys->data() + s, t.Count = n - s;
      t.Polyline = [&](const TGraphPoint* q, int32_t k) {
        pts.resize(k);
        for (int32_t i = 0; i < k; i++) pts[i] = QPoint(q[i].X, q[i].Y), touch(q[i].X, q[i].Y);
        p.setPen(pen);
        p.drawPolyline(pts.data(), k);
      };
      TraceCurve(m, t);
    }
    if (c->MarkerIndex != 0) {
      // A marked line considers only its newest point for a marker; a curve of markers alone gets
      // one for each new point after s.
      for (int i = c->MarkedLine ? n - 1 : s + 1; i < n; i++) {
        TGraphPoint q;
        if (!m.Map((*xs)[i], (*ys)[i], q)) continue;
        bool inField = PointInRect(q, F);
        if (c->MarkedLine) {
          double dx = q.X - cLMX, dy = q.Y - cLMY;
          // Markers on a line keep a distance of at least D pixels from the last one. Comparing
          // squares saves the root.
          if (!(cLMX == -1 || dx * dx + dy * dy >= double(D) * D)) continue;
          cLMX = q.X, cLMY = q.Y;
        }
        if (inField) DrawMarker(p, q.X, q.Y, *c), touch(q.X, q.Y);
      }
    }
    // The painter must be closed before the next curve, whose points may cause a full drawing with
    // another painter on the same picture.
    p.end();
    // Pen and markers reach beyond the collected points, so the area is enlarged to leave no cut
    // edges.
    int grow = std::max(c->MarkerSize, pen.width()) + 2;
    if (!dirty.isNull()) fPaintBox->update(dirty.adjusted(-grow, -grow, grow, grow));
  }
  // the new segments are in the picture: it needs no full drawing for them
  if (keepPicture && !redrawn && fStaleByPointsOnly) {
    fSomethingChanged = false;
    fStaleByPointsOnly = false;
  }
  // the recorder keeps a frame when its copy step has passed
  if (avi && avi->RecOn() && !IsUpdating() && avi->FrameDue()) avi->Rec(CurrentPicture());
}

void TQWCurvesGraphs::GetFullView(double& nMinX, double& nMaxX, double& nMinY, double& nMaxY, bool& SetX,
                                  bool& SetY) const {
  TFullView v = GetCurvesFullView(fCurves, fAbscissa, XAxis->LogarithmicScale, YAxis->LogarithmicScale);
  nMinX = v.MinX, nMaxX = v.MaxX, nMinY = v.MinY, nMaxY = v.MaxY;
  SetX = v.SetX, SetY = v.SetY;
}

void TQWCurvesGraphs::SetFullView() {
  if (fCurves.empty()) return;
  BeginUpdate();
  double x0, x1, y0, y1;
  bool sx, sy;
  GetFullView(x0, x1, y0, y1, sx, sy);
  auto setX = [&](double f) {
    // The free space is a share of the data's range: 2..10 with a share of 0.05 becomes 1.6..10.4.
    double d = std::fabs(x1 - x0) * f;
    XAxis->SetRanges(x0 - d, x1 + d, true);
  };
  auto setY = [&] {
    double d = 0.05 * std::fabs(y1 - y0);
    // In this mode the y range always includes zero: values from 3 to 8 give 0 to 8.25, and values
    // from -5 to -1 give -5.2 to 0.
    if (fStrovaMode)
      YAxis->SetRanges(y0 <= 0 ? y0 - d : 0, y1 >= 0 ? y1 + d : 0, true);
    else
      YAxis->SetRanges(y0 - d, y1 + d, true);
  };
  if (!fSquare) {
    if (sx) setX(fXPercentFreeSpace);
    if (sy) setY();
  } else if (sx && sy) {
    // In a square window the shorter range is set first and the longer one last. If the first axis
    // then shows less than its data need, it is set once more.
    if (x1 - x0 <= y1 - y0) {
      setX(fXPercentFreeSpace);
      setY();
      if (XAxis->Delta() < x1 - x0) setX(0.05);
    } else {
      setY();
      setX(fXPercentFreeSpace);
      if (YAxis->Delta() < y1 - y0) setY();
    }
  }
  bool anyPoints = false;
  for (TGraphCurve* c : fCurves) anyPoints = anyPoints || c->Length() > 0;
  // There are points, but neither axis can get a range from them; the status bar shows the same
  // text as for an invalid range in DrawGrid.
  if (anyPoints && !sx && !sy) SetStatusComment(Q(GetGraphResText(30026)));
  EndUpDate();
  if (fDoFullZoomEvent) fDoFullZoomEvent(this);
}

bool TQWCurvesGraphs::ShowSettings() {
  TGeneralGrParamFrm dlg(this);
  dlg.InitParamForm(*this);
  dlg.SetStrovaMode(fStrovaMode);
  TGraphCurve* abscissa = fAbscissa;
  // A cancelled dialog returns before anything is read back, so the window keeps its settings and
  // is not redrawn.
  if (dlg.exec() != QDialog::Accepted) return false;
  dlg.ReadParamForm(*this);
  // another abscissa: the view fits the data anew
  if (fAbscissa != abscissa) SetFullView();
  RefreshGraphs();
  return true;
}

bool TQWCurvesGraphs::ModifyCurve(TGraphCurve* Curve) {
  if (!Curve) return false;
  TVarPropertyForm dlg(this);
  dlg.SetStrovaMode(fStrovaMode);
  dlg.SetGraphVar(Curve, fUsePlotsWidthSettings);
  bool ok = dlg.exec() == QDialog::Accepted;
  // Drawn again after a cancelled dialog as well; only the return value tells whether the changes
  // were accepted.
  RefreshGraphs();
  return ok;
}

}  // namespace qw

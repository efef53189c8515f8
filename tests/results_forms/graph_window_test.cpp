// The curve window as a person sees it: pixels of the off-screen picture at
// the places the axis mapping gives, the mouse on the plot, new points of a
// running curve.
#include <cmath>
#include <numbers>

#include <QClipboard>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <QToolButton>

#include "results/forms/graph_window.h"
#include "results/graphs/graph_texts.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw {
namespace {

constexpr TGraphColor kRed = 0x0000FF;

struct GraphWindowTest : ::testing::Test {
  std::unique_ptr<TQWCurvesGraphs> w;
  void SetUp() override {
    test::GuiApp();
    w = std::make_unique<TQWCurvesGraphs>();
    w->resize(700, 450);
    w->show();
    // on a real display the window is mapped later: mouse events before that are lost
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    QCoreApplication::processEvents();
  }
  TGraphPaintBox* pb() { return w->PaintBox(); }
  // the mouse moved over the plot with no button held, delivered at once: on a
  // real display QTest's move goes through the X cursor and comes late
  void MoveTo(QPoint p) {
    QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(pb()->mapToGlobal(p)), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(pb(), &e);
  }
  TPlotMapping map() { return w->Mapping(pb()->width(), pb()->height()); }
  static bool IsColor(const QImage& img, int x, int y, TGraphColor c) {
    return img.pixel(x, y) == ToQColor(c).rgb();
  }
  TGraphCurve* AddSine(int n, double x1) {
    auto* c = new TGraphCurve;
    c->SetColor(kRed);
    for (int i = 0; i < n; i++) {
      double x = x1 * i / (n - 1);
      c->AddPoint(x, std::sin(x));
    }
    w->AddCurve(c);
    return c;
  }
};

TEST_F(GraphWindowTest, SinePixelsFollowTheAxisMapping) {
  const double twoPi = 2 * std::numbers::pi;
  AddSine(1000, twoPi);
  w->fNetVisible = false;
  w->XAxis->SetRanges(0, twoPi, false);
  w->YAxis->SetRanges(-1.25, 1.25, false);
  w->Redraw();
  const QImage& img = w->Picture();
  ASSERT_EQ(img.size(), pb()->size());
  TPlotMapping m = map();
  ASSERT_GT(m.PW, 300);
  const double kx = m.PW / twoPi, ky = m.PH / 2.5;
  int checked = 0;
  for (int px = m.L + 2; px < m.L + m.PW - 1; px += 3) {
    // the rows the curve passes between the neighbouring columns
    double xa = (px - 0.5 - m.L) / kx, xb = (px + 0.5 - m.L) / kx;
    double ylo = 1e9, yhi = -1e9;
    for (int k = 0; k <= 20; k++) {
      double y = std::sin(xa + (xb - xa) * k / 20);
      ylo = std::min(ylo, y), yhi = std::max(yhi, y);
    }
    double rowTop = m.T + (1.25 - yhi) * ky, rowBottom = m.T + (1.25 - ylo) * ky;
    int first = -1, last = -1;
    for (int py = m.T + 1; py < m.T + m.PH; py++)
      if (IsColor(img, px, py, kRed)) {
        if (first < 0) first = py;
        last = py;
      }
    ASSERT_GE(first, 0) << "no curve in column " << px;
    EXPECT_GE(first, rowTop - 1.5) << px;
    EXPECT_LE(last, rowBottom + 1.5) << px;
    checked++;
  }
  EXPECT_GT(checked, 100);
}

TEST_F(GraphWindowTest, GridAndLabelsWhereTheStepSays) {
  w->XAxis->SetRanges(0, 1, false);
  w->YAxis->SetRanges(0, 0.003, false);
  w->Redraw();
  const QImage& img = w->Picture();
  TPlotMapping m = map();
  TAxisStep sx, sy;
  bool a = true;
  double r = 1, k = m.PW;
  ASSERT_TRUE(w->XAxis->CalcAxisStep(a, m.PW, 0.1, r, k, sx));
  r = 0.003, k = m.PH / 0.003;
  ASSERT_TRUE(w->YAxis->CalcAxisStep(a, m.PH, 0.1, r, k, sy));
  EXPECT_DOUBLE_EQ(sy.Step, std::pow(10.0, sy.Power) * sy.Multiplier * 0.2);
  const TGraphColor grid = 0x808080;
  // a vertical grid line at every major x tick inside the field, none between
  for (double G = sx.Step; G < 1 - 1e-9; G += sx.Step) {
    int px = m.L + GraphRound(m.PW * G);
    int hits = 0, between = 0;
    int mid = m.L + GraphRound(m.PW * (G - sx.Step / 2));
    for (int py = m.T + 20; py < m.T + m.PH - 20; py++) {
      hits += IsColor(img, px, py, grid);
      between += IsColor(img, mid, py, grid);
    }
    // dotted: one pixel in three at least
    EXPECT_GE(hits, (m.PH - 40) / 4) << G;
    EXPECT_LT(between, hits / 10) << G;  // only where the horizontal grid crosses
    // a label in the font colour right under the tick
    int ink = 0;
    for (int y = m.T + m.PH + 3; y < std::min(img.height(), m.T + m.PH + 16); y++)
      for (int x = px - 6; x <= px + 6; x++) {
        QColor p = img.pixelColor(x, y);  // the text is smoothed: bluish pixels
        ink += p.blue() > p.red() + 60 && p.blue() > p.green() + 60;
      }
    EXPECT_GT(ink, 3) << G;
  }
  for (double G = sy.Step; G < 0.003 - 1e-12; G += sy.Step) {
    int py = m.T + GraphRound(m.PH * (0.003 - G) / 0.003);
    int hits = 0;
    for (int px = m.L + 20; px < m.L + m.PW - 20; px++) hits += IsColor(img, px, py, grid);
    EXPECT_GE(hits, (m.PW - 40) / 4) << G;
  }
  if (qEnvironmentVariableIsSet("QW_DUMP_GRAPH")) img.save(qEnvironmentVariable("QW_DUMP_GRAPH"));
  EXPECT_EQ(w->StatusText(3), "Ey=-3");
  EXPECT_EQ(w->StatusText(2), "");
  // an inverted y axis keeps its exponent; a y legend makes room on the left
  w->SetInverseYAxis(true);
  EXPECT_EQ(w->StatusText(3), "Ey=-3");
  EXPECT_EQ(w->OfsLeft(), 30);
  w->LegendY = "force";
  w->Redraw();
  EXPECT_EQ(w->OfsLeft(), 40);
}

TEST_F(GraphWindowTest, HiddenCurvesAndMarkers) {
  auto* c = AddSine(1000, 6);
  w->XAxis->SetRanges(0, 6, false);
  w->YAxis->SetRanges(-2, 2, false);
  c->SetVisible(false);
  w->Redraw();
  const QImage& img = w->Picture();
  int red = 0;
  for (int y = 0; y < img.height(); y++)
    for (int x = 0; x < img.width(); x++) red += IsColor(img, x, y, kRed);
  EXPECT_EQ(red, 0);

  auto* mk = new TGraphCurve;
  mk->SetColor(kRed);
  mk->MarkerIndex = 3;  // filled squares, no line
  const double pts[][2] = {{1, 1}, {2, -1}, {4.5, 0.5}};
  for (auto& p : pts) mk->AddPoint(p[0], p[1]);
  w->AddCurve(mk);
  w->Redraw();
  const QImage& im2 = w->Picture();
  TPlotMapping m = map();
  for (auto& p : pts) {
    TGraphPoint q;
    ASSERT_TRUE(m.Map(p[0], p[1], q));
    int inSquare = 0;
    for (int dy = -3; dy <= 3; dy++)
      for (int dx = -3; dx <= 3; dx++) inSquare += IsColor(im2, q.X + dx, q.Y + dy, kRed);
    EXPECT_EQ(inSquare, 49) << p[0];
  }
  // no line between the markers
  TGraphPoint a, b;
  m.Map(1.5, 0, a);
  m.Map(3.2, -0.25, b);
  EXPECT_FALSE(IsColor(im2, a.X, a.Y, kRed));
  EXPECT_FALSE(IsColor(im2, b.X, b.Y, kRed));
}

TEST_F(GraphWindowTest, NoFiniteValueDrawsAnEmptyField) {
  auto* c = new TGraphCurve;
  c->SetColor(kRed);
  c->AddPoint(std::nan(""), std::nan(""));
  c->AddPoint(INFINITY, -INFINITY);
  w->AddCurve(c);
  w->SetFullView();
  EXPECT_EQ(w->StatusText(4).toStdString(), GetGraphResText(30026));
  EXPECT_FALSE(GetGraphResText(30026).empty());
  // an axis range that is not a number is put back and drawn without a hang
  w->XAxis->SetRanges(NAN, NAN, false);
  w->Redraw();
  EXPECT_EQ(w->XAxis->Min(), 0);
  EXPECT_EQ(w->XAxis->Max(), 10);
  w->XAxis->SetRanges(0, 0, false);  // no width
  w->XAxis->SetRanges(3, 3, false);
  w->Redraw();
  EXPECT_GT(w->XAxis->Delta(), 0);
}

TEST_F(GraphWindowTest, FrameZoomScaleBackAndFullView) {
  AddSine(1000, 6);
  w->SetFullView();
  const double x0 = w->XAxis->Min(), x1 = w->XAxis->Max(), y0 = w->YAxis->Min(), y1 = w->YAxis->Max();
  EXPECT_DOUBLE_EQ(x0, 0);
  EXPECT_NEAR(x1, 6, 1e-6);
  EXPECT_NEAR(y0, -1 - 0.1, 1e-3);
  EXPECT_NEAR(y1, 1 + 0.1, 1e-3);
  TPlotMapping m = map();
  QPoint p1(m.L + 50, m.T + 40), p2(m.L + 200, m.T + 150);
  double ax, ay, bx, by;
  w->CoordFromClientToReal(p1.x(), p1.y(), ax, ay);
  w->CoordFromClientToReal(p2.x(), p2.y(), bx, by);
  QTest::mousePress(pb(), Qt::LeftButton, Qt::ShiftModifier, p1);
  QTest::mouseMove(pb(), QPoint(m.L + 120, m.T + 90));
  QTest::mouseMove(pb(), p2);
  QTest::mouseRelease(pb(), Qt::LeftButton, Qt::ShiftModifier, p2);
  EXPECT_EQ(w->Mode(), gaMouseMove);
  EXPECT_DOUBLE_EQ(w->XAxis->Min(), ax);
  EXPECT_DOUBLE_EQ(w->XAxis->Max(), bx);
  EXPECT_DOUBLE_EQ(w->YAxis->Min(), by);
  EXPECT_DOUBLE_EQ(w->YAxis->Max(), ay);
  EXPECT_EQ(w->ScaleCount(), 2);

  w->SetPanelLocked(true);
  QCoreApplication::processEvents();
  auto* back = w->findChild<QToolButton*>("tbScaleBack");
  auto* fwd = w->findChild<QToolButton*>("tbScaleForward");
  ASSERT_TRUE(back && fwd);
  ASSERT_TRUE(back->isEnabled());
  QTest::mouseClick(back, Qt::LeftButton);
  EXPECT_EQ(w->XAxis->Min(), x0);
  EXPECT_EQ(w->XAxis->Max(), x1);
  EXPECT_EQ(w->YAxis->Min(), y0);
  EXPECT_EQ(w->YAxis->Max(), y1);
  EXPECT_FALSE(back->isEnabled());
  ASSERT_TRUE(fwd->isEnabled());
  QTest::mouseClick(fwd, Qt::LeftButton);
  EXPECT_DOUBLE_EQ(w->XAxis->Min(), ax);

  // full view fits all data again
  w->XAxis->SetRanges(100, 200, false);
  QTest::mouseClick(w->findChild<QToolButton*>("tbFullView"), Qt::LeftButton);
  EXPECT_DOUBLE_EQ(w->XAxis->Min(), x0);
  EXPECT_DOUBLE_EQ(w->YAxis->Max(), y1);
}

TEST_F(GraphWindowTest, RightDragZoomsAboutTheStartPoint) {
  w->XAxis->SetRanges(0, 10, false);
  w->YAxis->SetRanges(0, 10, false);
  w->Redraw();
  TPlotMapping m = map();
  QPoint c(m.L + m.PW / 2, m.T + m.PH / 2);
  double cx, cy;
  w->CoordFromClientToReal(c.x(), c.y(), cx, cy);
  QTest::mousePress(pb(), Qt::RightButton, Qt::NoModifier, c);
  QTest::mouseMove(pb(), c + QPoint(50, 0));
  EXPECT_NEAR(w->XAxis->Delta(), 5, 1e-9);  // 1 + 0.02 * 50 = 2
  EXPECT_NEAR(w->XAxis->Min(), cx - cx / 2, 1e-9);
  EXPECT_NEAR(w->YAxis->Delta(), 10, 1e-9);
  QTest::mouseRelease(pb(), Qt::RightButton, Qt::NoModifier, c + QPoint(50, 0));
  EXPECT_EQ(w->Mode(), gaMouseMove);
}

TEST_F(GraphWindowTest, StatusBarShowsRealCoordinates) {
  w->XAxis->SetRanges(-2, 3, false);
  w->YAxis->SetRanges(100, 300, false);
  w->Redraw();
  TPlotMapping m = map();
  QPoint p(m.L + 123, m.T + 77);
  MoveTo(p);
  double x = -2 + 123.0 * 5 / m.PW, y = 300 - 77.0 * 200 / m.PH;
  // one decimal more than a pixel resolves
  EXPECT_NEAR(w->StatusText(0).toDouble(), x, 5.0 / m.PW);
  EXPECT_NEAR(w->StatusText(1).toDouble(), y, 200.0 / m.PH);
  w->SetInverseYAxis(true);
  MoveTo(p + QPoint(1, 0));
  EXPECT_NEAR(w->StatusText(1).toDouble(), -y, 200.0 / m.PH);
  MoveTo(QPoint(2, 2));  // outside the field
  EXPECT_EQ(w->StatusText(0), "");
}

TEST_F(GraphWindowTest, NewPointsDrawOnlyTheNewSegment) {
  auto* c = new TGraphCurve;
  c->SetColor(kRed);
  for (int i = 0; i < 100; i++) c->AddPoint(i * 0.01, 0.2);
  w->AddCurve(c);
  w->XAxis->SetRanges(0, 3, false);
  w->YAxis->SetRanges(-1, 1, false);
  w->Redraw();
  QCoreApplication::processEvents();
  const int full = w->fFullDrawCount;
  // a timer adds a point and draws it, as the run driver does after an interval
  int ticks = 0;
  QTimer timer;
  QEventLoop loop;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    double x = 1 + ticks * 0.05;
    c->AddPoint(x, 0.5);
    w->AddPoints2Curves();
    if (++ticks == 20) loop.quit();
  });
  timer.start(0);
  loop.exec();
  QCoreApplication::processEvents();  // paints of the changed parts
  EXPECT_EQ(w->fFullDrawCount, full);
  EXPECT_FALSE(w->SomethingChanged());
  TPlotMapping m = map();
  TGraphPoint q;
  m.Map(1.5, 0.5, q);
  EXPECT_TRUE(IsColor(w->Picture(), q.X, q.Y, kRed));
  // a point beyond the x maximum widens the range by a third, with one drawing
  c->AddPoint(3.2, 0.5);
  w->AddPoints2Curves();
  EXPECT_DOUBLE_EQ(w->XAxis->Max(), 4);
  EXPECT_EQ(w->fFullDrawCount, full + 1);
  // fixed region: nothing moves
  w->fFixedVisibleRegion = true;
  c->AddPoint(5, 2);
  w->AddPoints2Curves();
  EXPECT_DOUBLE_EQ(w->XAxis->Max(), 4);
  EXPECT_DOUBLE_EQ(w->YAxis->Max(), 1);
}

TEST_F(GraphWindowTest, OrdinateHintsShowTheValuesUnderTheMouse) {
  const double ys[] = {0.5, 0.52, -0.8};
  for (double v : ys) {
    auto* c = new TGraphCurve;
    c->SetColor(kRed);
    c->AddPoint(0, v);
    c->AddPoint(10, v + 1);
    w->AddCurve(c);
  }
  w->XAxis->SetRanges(0, 10, false);
  w->YAxis->SetRanges(-2, 2, false);
  w->SetPanelLocked(true);
  QCoreApplication::processEvents();
  QTest::mouseClick(w->findChild<QToolButton*>("tbTrace"), Qt::LeftButton);
  ASSERT_TRUE(w->ShowOrdinateValue());
  TPlotMapping m = map();
  const int X = m.L + m.PW / 4;
  MoveTo(QPoint(X, m.T + 10));
  const double xr = (X - m.L) * 10.0 / m.PW;
  ASSERT_EQ(w->HintCount(), 3);
  const auto& h = w->Hints();
  // highest value first, each the curve's value at the mouse column
  EXPECT_NEAR(h[0].yr, 0.52 + xr / 10, 1e-6);
  EXPECT_NEAR(h[1].yr, 0.5 + xr / 10, 1e-6);
  EXPECT_NEAR(h[2].yr, -0.8 + xr / 10, 1e-6);
  // pushed apart to a text height
  EXPECT_GE(h[1].Y - h[0].Y, w->HintHeight());
  TGraphPoint q;
  m.Map(xr, -0.8 + xr / 10, q);
  EXPECT_EQ(h[2].Y, q.Y);
  // outside the field: no hints
  MoveTo(QPoint(2, 2));
  EXPECT_EQ(w->HintCount(), 0);
  // the variable window hides the button without a drawing
  const int draws = w->fFullDrawCount;
  w->SetTraceVisible(false);
  EXPECT_FALSE(w->ShowOrdinateValue());
  EXPECT_FALSE(w->findChild<QToolButton*>("tbTrace")->isVisible());
  EXPECT_EQ(w->fFullDrawCount, draws);
}

TEST_F(GraphWindowTest, WheelCtrlDragAndMarginDrag) {
  w->XAxis->SetRanges(0, 10, false);
  w->YAxis->SetRanges(0, 10, false);
  w->Redraw();
  TPlotMapping m = map();
  // a wheel step of 120 zooms by 1.24 about the mouse point
  QPoint c(m.L + m.PW / 2, m.T + m.PH / 2);
  double cx, cy;
  w->CoordFromClientToReal(c.x(), c.y(), cx, cy);
  QWheelEvent we(QPointF(c), QPointF(pb()->mapToGlobal(c)), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                 Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(pb(), &we);
  EXPECT_NEAR(w->XAxis->Delta(), 10 / 1.24, 1e-9);
  EXPECT_NEAR(w->XAxis->Min(), cx - cx / 1.24, 1e-9);
  EXPECT_NEAR(w->YAxis->Delta(), 10 / 1.24, 1e-9);
  // a Ctrl drag moves only the axis of the larger first movement
  w->XAxis->SetRanges(0, 10, false);
  w->YAxis->SetRanges(0, 10, false);
  // QTest moves carry no keys: a move with Ctrl and the left button held
  auto ctrlMove = [&](QPoint p) {
    QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(pb()->mapToGlobal(p)), Qt::NoButton, Qt::LeftButton,
                  Qt::ControlModifier);
    QCoreApplication::sendEvent(pb(), &e);
  };
  QTest::mousePress(pb(), Qt::LeftButton, Qt::ControlModifier, c);
  ctrlMove(c + QPoint(30, 5));
  ctrlMove(c + QPoint(30, 60));
  QTest::mouseRelease(pb(), Qt::LeftButton, Qt::ControlModifier, c + QPoint(30, 60));
  EXPECT_LT(w->XAxis->Min(), 0);
  EXPECT_EQ(w->YAxis->Min(), 0);
  EXPECT_EQ(w->Mode(), gaMouseMove);
  // a press on the left edge drags the margin
  const int left = w->OfsLeft();
  QTest::mousePress(pb(), Qt::LeftButton, Qt::NoModifier, QPoint(m.L, m.T + 100));
  QTest::mouseMove(pb(), QPoint(m.L + 20, m.T + 100));
  QTest::mouseRelease(pb(), Qt::LeftButton, Qt::NoModifier, QPoint(m.L + 20, m.T + 100));
  EXPECT_EQ(w->OfsLeft(), left + 20);
}

TEST_F(GraphWindowTest, SettingsCopyAndPictureOnTheClipboard) {
  TQWCurvesGraphs src;
  src.resize(700, 450);
  src.fBackColor = 0xC0C0C0;
  src.fFollowScale = false;
  src.LegendX = "t";
  src.AutoStepX = false;
  src.ManualStepX = 0.001;  // 10 000 ticks over this window's 0..10: not kept
  src.ExportFormat = ffFixed, src.ffPrecision = 7, src.ffDigits = 3;
  src.fMarkSelectedVars = false;
  src.XAxis->SetRanges(5, 6, false);
  w->XAxis->SetRanges(0, 10, false);
  w->AssignGr(&src, false);
  EXPECT_EQ(w->fBackColor, 0xC0C0C0u);
  EXPECT_FALSE(w->fFollowScale);
  EXPECT_EQ(w->LegendX, "t");
  EXPECT_TRUE(w->AutoStepX);
  EXPECT_EQ(w->ExportFormat, ffFixed);
  EXPECT_EQ(w->ffPrecision, 7);
  EXPECT_EQ(w->ffDigits, 3);
  EXPECT_FALSE(w->fMarkSelectedVars);
  EXPECT_EQ(w->XAxis->Min(), 0);  // ranges are not copied
  w->Redraw();
  w->CopyToClipboardAsPicture();
  QImage clip = QApplication::clipboard()->image();
  ASSERT_EQ(clip.size(), pb()->size());
  EXPECT_EQ(clip.pixel(2, 2), ToQColor(0xC0C0C0).rgb());
}

}  // namespace
}  // namespace qw

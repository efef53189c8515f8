// The classic graph window: real coordinates to pixels and back, clipping of
// segments to the plot area (against Liang-Barsky clipping written out here),
// the grid and ticks where the axis steps put them, the speed buttons, the
// zoom frame and the settings dialog.
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QCheckBox>

#include <cmath>
#include <optional>

#include <QVBoxLayout>

#include "results/forms/classic_graph_window.h"
#include "results/forms/graph_window.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw {
namespace QW_UNIT {

struct ClassicWindow : ::testing::Test {
  std::unique_ptr<TGraphWindow> w;
  static inline bool ownTexts = false;
  static void SetUpTestSuite() {
    ownTexts = GetResText(760).empty();
    if (ownTexts) {
      ASSERT_TRUE(LoadProgramMessageFile());
    }
  }
  static void TearDownTestSuite() {
    if (ownTexts) FreeResTable();
  }
  void SetUp() override {
    test::GuiApp();
    w = std::make_unique<TGraphWindow>();
    // a paint box of 401 x 300: the plot area is 356 x 280
    w->PaintBox->setFixedSize(401, 300);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    QCoreApplication::processEvents();
    w->ComputePlotArea();
  }
  QImage Picture() {
    w->FormPaint();
    return w->MemBitMap;
  }
};

TEST_F(ClassicWindow, StartsWithTheDefaultRangeAndMargins) {
  EXPECT_EQ(w->minx(), 0);
  EXPECT_EQ(w->maxx(), 11);
  EXPECT_EQ(w->miny(), -1);
  EXPECT_EQ(w->maxy(), 1);
  EXPECT_EQ(w->npix_x, 356);
  EXPECT_EQ(w->npix_y, 280);
  EXPECT_EQ(w->TargetMode(), grTargetPoint);
  EXPECT_TRUE(w->net);
}

struct RangeCase {
  double x1, x2, y1, y2;
};

TEST_F(ClassicWindow, MapsCornersAndCentreToPixelsAndBackForATableOfRanges) {
  const RangeCase cases[] = {
      {0, 11, -1, 1},          // the default
      {-2, 2, -2, 2},          // the editor's start
      {0, 4e-9, -3e-10, 5e-10}, // tiny
      {-1e12, 3e12, 5e11, 7e11}, // huge
      {10, -10, 3, -3},        // reversed: put in order by the next paint
      {-7.5, -2.5, 100, 2900},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x1 << ".." << c.x2 << " / " << c.y1 << ".." << c.y2);
    w->SetRange(c.x1, c.x2, c.y1, c.y2, true);
    Picture();
    const double x1 = std::min(c.x1, c.x2), x2 = std::max(c.x1, c.x2);
    const double y1 = std::min(c.y1, c.y2), y2 = std::max(c.y1, c.y2);
    EXPECT_EQ(w->minx(), x1);
    EXPECT_EQ(w->maxy(), y2);
    const int L = w->OfsLeft, T = w->OfsTop, R = L + w->npix_x, B = T + w->npix_y;
    int32_t px = 0, py = 0;
    w->CoordFromRealToClient(x1, y2, px, py);
    EXPECT_EQ(px, L);
    EXPECT_EQ(py, T);
    w->CoordFromRealToClient(x2, y1, px, py);
    EXPECT_EQ(px, R);
    EXPECT_EQ(py, B);
    w->CoordFromRealToClient((x1 + x2) / 2, (y1 + y2) / 2, px, py);
    EXPECT_EQ(px, L + w->npix_x / 2);
    EXPECT_EQ(py, T + w->npix_y / 2);
    // back: each corner and the centre within the snapping to the power of
    // ten nearest to one pixel's size, and exactly where the bound is such a multiple
    const double dx = (x2 - x1) / w->npix_x, dy = (y2 - y1) / w->npix_y;
    const double rx = std::pow(10.0, std::nearbyint(std::log10(dx)));
    const double ry = std::pow(10.0, std::nearbyint(std::log10(dy)));
    double xr = 0, yr = 0;
    w->CoordFromClientToReal(L, T, xr, yr);
    EXPECT_NEAR(xr, x1, rx / 2 + std::fabs(x1) * 1e-15);
    EXPECT_NEAR(yr, y2, ry / 2 + std::fabs(y2) * 1e-15);
    EXPECT_NEAR(std::remainder(xr, rx), 0, rx * 1e-6);
    w->CoordFromClientToReal(R, B, xr, yr);
    EXPECT_NEAR(xr, x2, rx / 2 + std::fabs(x2) * 1e-15);
    EXPECT_NEAR(yr, y1, ry / 2 + std::fabs(y1) * 1e-15);
    w->CoordFromClientToReal(L + w->npix_x / 2, T + w->npix_y / 2, xr, yr);
    EXPECT_NEAR(xr, (x1 + x2) / 2, rx / 2 + std::fabs(x2) * 1e-15);
    EXPECT_NEAR(yr, (y1 + y2) / 2, ry / 2 + std::fabs(y2) * 1e-15);
  }
}

TEST_F(ClassicWindow, SnapsMouseCoordinatesToHundredthsOnTheDefaultRange) {
  double xr = 0, yr = 0;
  w->CoordFromClientToReal(w->OfsLeft + 123, w->OfsTop + 77, xr, yr);
  EXPECT_NEAR(std::remainder(xr, 0.01), 0, 1e-12);
  EXPECT_NEAR(xr, 123 * 11.0 / 356, 0.005);
}

TEST_F(ClassicWindow, PixelsOfPointsFarOutsideAreClampedNotWrapped) {
  w->SetRange(0, 1, 0, 1, true);
  int32_t px = 0, py = 0;
  w->CoordFromRealToClient(1e300, -1e300, px, py);
  EXPECT_EQ(px, 2147483646);
  EXPECT_EQ(py, 2147483646);
  w->CoordFromRealToClient(-1e300, 1e300, px, py);
  EXPECT_EQ(px, -2147483646);
  EXPECT_EQ(py, -2147483646);
}

// ---- clipping ----

struct Seg {
  double x1, y1, x2, y2;
};

// Liang-Barsky clipping of a segment to [L, R] x [T, B]
std::optional<Seg> LiangBarsky(Seg s, double L, double R, double T, double B) {
  double t0 = 0, t1 = 1;
  const double dx = s.x2 - s.x1, dy = s.y2 - s.y1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {s.x1 - L, R - s.x1, s.y1 - T, B - s.y1};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return std::nullopt;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
  }
  if (t0 > t1) return std::nullopt;
  return Seg{s.x1 + t0 * dx, s.y1 + t0 * dy, s.x1 + t1 * dx, s.y1 + t1 * dy};
}

TEST_F(ClassicWindow, ClipsSegmentsCrossingEachEdgeAndCornerAsLiangBarskyDoes) {
  const int L = w->OfsLeft, T = w->OfsTop, R = L + w->npix_x, B = T + w->npix_y;  // 40..396, 10..290
  const Seg cases[] = {
      {100, 100, 200, 150},    // inside
      {0, 150, 200, 150},      // across the left edge
      {200, 150, 500, 170},    // across the right edge
      {150, -50, 170, 100},    // across the top
      {150, 200, 120, 400},    // across the bottom, drawn upward
      {-100, 150, 600, 160},   // across left and right
      {150, -100, 160, 500},   // across top and bottom
      {0, 0, 100, 60},         // through the top-left corner region
      {350, 250, 500, 400},    // out at the bottom-right corner
      {500, -50, 300, 100},    // in from the top-right
      {-60, 350, 120, 200},    // in from the bottom-left
      {-1000, -700, 1400, 1100}, // the diagonal through two corners' regions
      {-2147483646, 150, 2147483646, 160}, // clamped far ends
      {150, -2147483646, 170, 2147483646},
      {-2147483646, -2147483646, 2147483646, 2147483646},
      {0, 100, 30, 200},       // left of the area
      {450, 100, 600, 200},    // right of it
      {100, 0, 300, 5},        // above
      {100, 300, 300, 400},    // below
      {0, 20, 30, -20},        // beyond the top-left corner
      {600, 500, 390, 295},    // beyond the bottom-right corner
  };
  for (const Seg& s : cases) {
    SCOPED_TRACE(::testing::Message() << s.x1 << "," << s.y1 << " - " << s.x2 << "," << s.y2);
    int32_t x1 = static_cast<int32_t>(s.x1), x2 = static_cast<int32_t>(s.x2);
    int32_t y1 = static_cast<int32_t>(s.y1), y2 = static_cast<int32_t>(s.y2);
    const bool visible = w->ClippingLine(x1, x2, y1, y2);
    const std::optional<Seg> oracle = LiangBarsky(s, L, R, T, B);
    ASSERT_EQ(visible, oracle.has_value());
    if (!visible) continue;
    // each integer step truncates by less than a pixel, and a segment cut at
    // both side edges takes two of them: within two pixels of the exact
    // ends, in the given order
    EXPECT_NEAR(x1, oracle->x1, 2.01);
    EXPECT_NEAR(y1, oracle->y1, 2.01);
    EXPECT_NEAR(x2, oracle->x2, 2.01);
    EXPECT_NEAR(y2, oracle->y2, 2.01);
    for (int32_t v : {x1, x2}) EXPECT_TRUE(v >= L && v <= R) << v;
    for (int32_t v : {y1, y2}) EXPECT_TRUE(v >= T && v <= B) << v;
  }
}

TEST_F(ClassicWindow, ClippingPointHoldsTheAreaWithItsEdges) {
  const int L = w->OfsLeft, T = w->OfsTop, R = L + w->npix_x, B = T + w->npix_y;
  EXPECT_TRUE(w->ClippingPoint(L, T));
  EXPECT_TRUE(w->ClippingPoint(R, B));
  EXPECT_FALSE(w->ClippingPoint(L - 1, T));
  EXPECT_FALSE(w->ClippingPoint(R, B + 1));
}

// ---- grid and ticks ----

constexpr QRgb kBlue = 0xFF0000FF;

int BlueInColumn(const QImage& im, int x, int y0, int y1) {
  int n = 0;
  for (int y = y0; y <= y1; ++y) n += im.pixel(x, y) == kBlue;
  return n;
}
int BlueInRow(const QImage& im, int y, int x0, int x1) {
  int n = 0;
  for (int x = x0; x <= x1; ++x) n += im.pixel(x, y) == kBlue;
  return n;
}

TEST_F(ClassicWindow, DrawsTheGridAndTicksWhereTheAxisStepsPutThem) {
  // 0..11 on 356 pixels: major steps of 2, minor of 0.4; -1..1 on 280 pixels:
  // major steps of 0.5, minor of 0.1
  const QImage im = Picture();
  const int x0 = w->OfsLeft, y0 = w->OfsTop, nx = w->npix_x, ny = w->npix_y;
  const int axisRow = static_cast<int>(std::nearbyint(y0 + 1.0 * ny / 2 + 0.5));
  auto col = [&](double v) { return static_cast<int>(std::nearbyint(v / 11 * nx)) + x0; };
  auto row = [&](double v) { return static_cast<int>(std::nearbyint((1 - v) / 2 * ny)) + y0; };
  for (double v : {2.0, 4.0, 6.0, 8.0, 10.0}) {
    SCOPED_TRACE(v);
    // a dotted grid line from the top down to 5 pixels above the bottom
    EXPECT_GT(BlueInColumn(im, col(v), y0 + 1, y0 + ny - 5), ny / 4);
  }
  // between the major steps: no grid line, a minor tick of 2 pixels above the axis
  for (double v : {0.4, 1.2, 3.6}) {
    SCOPED_TRACE(v);
    EXPECT_LT(BlueInColumn(im, col(v), y0 + 1, axisRow - 4), 2);
    EXPECT_EQ(im.pixel(col(v), axisRow - 1), kBlue);
    EXPECT_NE(im.pixel(col(v), axisRow - 4), kBlue);
  }
  // a major tick is 5 pixels long
  EXPECT_EQ(im.pixel(col(2) + 0, axisRow - 4), kBlue);
  for (double v : {0.5, -0.5}) {
    SCOPED_TRACE(v);
    EXPECT_GT(BlueInRow(im, row(v), x0 + 5, x0 + nx), nx / 4);
  }
  for (double v : {0.25, -0.75}) EXPECT_LT(BlueInRow(im, row(v), x0 + 20, x0 + nx - 20), 3) << v;
  // minor ticks of the y axis (3 pixels right of the axis at the left frame)
  EXPECT_EQ(im.pixel(x0 + 2, row(0.1)), kBlue);
  // "*10" and the exponent 1 at the right end of the x axis
  int ink = 0;
  for (int y = axisRow - 26; y < axisRow - 2; ++y)
    for (int x = x0 + nx - 40; x < x0 + nx - 2; ++x) ink += im.pixel(x, y) != 0xFFFFFFFF;
  EXPECT_GT(ink, 10);
  // the grid off: no dotted lines
  w->net = false;
  const QImage bare = Picture();
  EXPECT_LT(BlueInColumn(bare, col(4), y0 + 1, axisRow - 6), 2);
}

TEST_F(ClassicWindow, ANarrowAreaGetsNoTicksAndAnEmptyRangeDrawsNothing) {
  w->PaintBox->setFixedSize(100, 300);  // 55 pixels wide
  QCoreApplication::processEvents();
  w->FormResize();
  QImage im = Picture();
  EXPECT_EQ(w->npix_x, 55);
  const int axisRow = static_cast<int>(std::nearbyint(w->OfsTop + w->npix_y / 2.0 + 0.5));
  int ticks = 0;
  for (int x = w->OfsLeft + 2; x < w->OfsLeft + w->npix_x - 1; ++x) ticks += im.pixel(x, axisRow - 1) == kBlue;
  EXPECT_EQ(ticks, 0);
  // maxy = miny: not even the background is drawn
  w->MemBitMap.fill(Qt::red);
  w->SetRange(0, 1, 3, 3, false);
  w->FormPaint();
  EXPECT_EQ(w->MemBitMap.pixel(5, 5), QColor(Qt::red).rgb());
}

// ---- buttons, frame, settings ----

TEST_F(ClassicWindow, SpeedButtonsScaleAboutTheMiddleAndIgnoreTheMiddleButton) {
  w->PanelTools->show();
  QCoreApplication::processEvents();
  QTest::mousePress(w->VScaleSpeedButton, Qt::MiddleButton);
  QTest::mouseRelease(w->VScaleSpeedButton, Qt::MiddleButton);
  EXPECT_EQ(w->miny(), -1);
  QTest::mousePress(w->VScaleSpeedButton, Qt::LeftButton);
  QTest::mouseRelease(w->VScaleSpeedButton, Qt::LeftButton);
  EXPECT_NEAR(w->maxy(), 1 / 1.05, 1e-12);
  EXPECT_NEAR(w->miny(), -1 / 1.05, 1e-12);
  EXPECT_FALSE(w->AxeMove);
  QTest::mousePress(w->HMoveSpeedButton, Qt::RightButton);
  QTest::mouseRelease(w->HMoveSpeedButton, Qt::RightButton);
  EXPECT_NEAR(w->minx(), -0.33, 1e-12);
  EXPECT_NEAR(w->maxx(), 10.67, 1e-12);
}

TEST_F(ClassicWindow, AFrameDraggedInFrameModeBecomesTheRange) {
  w->PanelTools->show();
  QCoreApplication::processEvents();
  QTest::mouseClick(w->Mode2SpeedButton, Qt::LeftButton);
  ASSERT_EQ(w->TargetMode(), grFrame);
  const QPoint a(w->OfsLeft + 100, w->OfsTop + 40), b(w->OfsLeft + 200, w->OfsTop + 180);
  QTest::mousePress(w->PaintBox, Qt::LeftButton, {}, a);
  QMouseEvent move(QEvent::MouseMove, QPointF(b), QPointF(w->PaintBox->mapToGlobal(b)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w->PaintBox, &move);
  QTest::mouseRelease(w->PaintBox, Qt::LeftButton, {}, b);
  EXPECT_EQ(w->TargetMode(), grTargetPoint);
  EXPECT_NEAR(w->minx(), 100 * 11.0 / 356, 0.01);
  EXPECT_NEAR(w->maxx(), 200 * 11.0 / 356, 0.01);
  EXPECT_NEAR(w->maxy(), 1 - 40 * 2.0 / 280, 0.01);
  EXPECT_NEAR(w->miny(), 1 - 180 * 2.0 / 280, 0.01);
  // a frame released where it was pressed only ends the mode
  QTest::mouseClick(w->Mode2SpeedButton, Qt::LeftButton);
  const double x1 = w->minx();
  QTest::mouseClick(w->PaintBox, Qt::LeftButton, {}, a);
  EXPECT_EQ(w->TargetMode(), grTargetPoint);
  EXPECT_EQ(w->minx(), x1);
}

TEST_F(ClassicWindow, ATargetPointCentresTheZoomAndIsMarked) {
  const QPoint p(w->OfsLeft + 89, w->OfsTop + 70);  // x = 2.75, y = 0.5
  QTest::mouseClick(w->PaintBox, Qt::LeftButton, {}, p);
  EXPECT_TRUE(w->use00);
  w->ScaleX(0.5);
  w->ScaleY(0.5);
  EXPECT_NEAR(w->minx(), 2.75 - 2.75 * 0.5, 1e-12);
  EXPECT_NEAR(w->maxy(), 0.5 + 0.5 * 0.5, 1e-12);
  const QImage im = Picture();
  EXPECT_EQ(im.pixel(p.x() + 3, p.y()), QColor(Qt::red).rgb());
  EXPECT_EQ(im.pixel(p.x(), p.y() - 3), QColor(Qt::red).rgb());
}

TEST_F(ClassicWindow, TheSettingsDialogTakesRangesAndRefusesAnEmptyOne) {
  test::GuiLogCapture log;
  test::OnNextModal([](QWidget* d) {
    d->findChild<QLineEdit*>("XMin")->setText("3");
    d->findChild<QLineEdit*>("XMax")->setText("3");
    QTest::mouseClick(d->findChild<QPushButton*>("ApplyBtn"), Qt::LeftButton);
    // refused: the dialog stays; a proper range is taken
    EXPECT_TRUE(d->isVisible());
    d->findChild<QLineEdit*>("XMax")->setText("8");
    d->findChild<QCheckBox*>("Grid")->setChecked(false);
    QTest::mouseClick(d->findChild<QPushButton*>("ApplyBtn"), Qt::LeftButton);
  });
  w->OptionsSpeedButtonClick();
  EXPECT_EQ(w->minx(), 3);
  EXPECT_EQ(w->maxx(), 8);
  EXPECT_FALSE(w->net);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find(GetResText(760)), std::string::npos);
}

}  // namespace QW_UNIT
}  // namespace qw

namespace qw {
namespace QW_UNIT {

TEST(GraphFieldExport, TheFieldMovesIntoAnotherControlAndBack) {
  test::GuiApp();
  TQWCurvesGraphs w;
  w.resize(500, 300);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  QWidget host;
  auto* lay = new QVBoxLayout(&host);
  lay->setContentsMargins(0, 0, 0, 0);
  host.resize(400, 250);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  w.ExportGraphField(&host);
  QCoreApplication::processEvents();
  ASSERT_TRUE(w.Exported());
  ASSERT_NE(w.PanelParent, nullptr);
  EXPECT_EQ(w.PaintBox()->window(), &host);
  EXPECT_TRUE(w.PaintBox()->isVisible());
  // the field is drawn in the host: its white background inside the frame
  const QImage im = host.grab().toImage();
  const QPoint mid = w.PaintBox()->mapTo(&host, w.PaintBox()->rect().center());
  EXPECT_EQ(im.pixel(mid), QColor(Qt::white).rgb());
  // a second export does nothing; back home
  w.ExportGraphField(&host);
  w.SetSelfParent();
  QCoreApplication::processEvents();
  EXPECT_FALSE(w.Exported());
  EXPECT_EQ(w.PanelParent, nullptr);
  EXPECT_EQ(w.PaintBox()->window(), &w);
  EXPECT_EQ(lay->count(), 0);
  w.SetSelfParent();
  EXPECT_EQ(w.PaintBox()->window(), &w);
}

}  // namespace QW_UNIT
}  // namespace qw

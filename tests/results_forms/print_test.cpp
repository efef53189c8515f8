// Printing a variable window: a PDF page through the printer, and the same
// drawing on a picture of known resolution, where the frame must sit at the
// print margins converted from centimetres and the curves come three times
// as wide; the window's own picture is the same afterwards.
#include <QFile>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "results/forms/var_graphs.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw {
namespace printing {
namespace {

constexpr TGraphColor kRed = 0x0000FF, kGreen = 0x008000;

struct PrintTest : ::testing::Test {
  std::unique_ptr<TQWVarGraphs> w;
  void SetUp() override {
    test::GuiApp();
    w = std::make_unique<TQWVarGraphs>();
    w->resize(700, 450);
    w->show();
    QCoreApplication::processEvents();
    // two flat curves at a quarter and at three quarters of the height
    TSingleArray x{0, 5, 10}, y1{0.25f, 0.25f, 0.25f}, y2{0.75f, 0.75f, 0.75f};
    w->CreateGraphVar(x, y1, "low", kRed, false, false, 0);
    w->CreateGraphVar(x, y2, "high", kGreen, false, false, 0);
    w->XAxis->SetRanges(0, 10, true);
    w->YAxis->SetRanges(0, 1, true);
    w->Redraw();
  }
  static int RunOf(const QImage& img, int col, TGraphColor c) {
    int n = 0;
    const QRgb rgb = ToQColor(c).rgb();
    for (int y = 0; y < img.height(); ++y) n += img.pixel(col, y) == rgb;
    return n;
  }
};

TEST_F(PrintTest, APdfPageThroughThePrinter) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("graphs.pdf");
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(path);
  printer.setPageOrientation(QPageLayout::Landscape);  // as the print command sets it
  ASSERT_TRUE(w->PrintGraphsTo(printer));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray pdf = f.readAll();
  ASSERT_TRUE(pdf.startsWith("%PDF-"));
  EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF"));
  const QString text = QString::fromLatin1(pdf);
  EXPECT_EQ(text.count(QRegularExpression("/Type\\s*/Page(?![s\\w])")), 1);
  const auto box = QRegularExpression("/MediaBox\\s*\\[\\s*0\\s+0\\s+([\\d.]+)\\s+([\\d.]+)").match(text);
  ASSERT_TRUE(box.hasMatch());
  EXPECT_GT(box.captured(1).toDouble(), box.captured(2).toDouble());  // landscape
  // the screen's settings come back
  EXPECT_EQ(w->GraphsWidth(), 1);
  EXPECT_EQ(w->SelectedWidth(), 2);
  EXPECT_EQ(w->OfsLeft(), 30);
}

TEST_F(PrintTest, MarginsInCentimetresAndTripledWidthsOnThePage) {
  const QImage before = w->GetBitmap().copy();
  struct Case {
    int width, height, dpi;
    double left, right, top, bottom;  // cm
  } cases[] = {
      {3508, 2480, 300, 3.0, 1.0, 1.0, 2.0},  // A4 landscape at 300 dpi, the default margins
      {1654, 1169, 200, 1.5, 2.5, 0.5, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    w->PrnOfsLeft = c.left, w->PrnOfsRight = c.right, w->PrnOfsTop = c.top, w->PrnOfsBottom = c.bottom;
    QImage page(c.width, c.height, QImage::Format_RGB32);
    const int dpm = static_cast<int>(std::lround(c.dpi / 0.0254));
    page.setDotsPerMeterX(dpm);
    page.setDotsPerMeterY(dpm);
    ASSERT_TRUE(w->PrintGraphsTo(page));
    // the frame at the margins: pixels = page pixels x margin / page size in cm
    const double wcm = page.widthMM() / 10.0, hcm = page.heightMM() / 10.0;
    const int L = static_cast<int>(std::nearbyint(c.width * c.left / wcm));
    const int R = c.width - static_cast<int>(std::nearbyint(c.width * c.right / wcm));
    const int T = static_cast<int>(std::nearbyint(c.height * c.top / hcm));
    const int B = c.height - static_cast<int>(std::nearbyint(c.height * c.bottom / hcm));
    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
    const int midY = (T + B) / 2 + 7, midX = (L + R) / 2 + 7;
    EXPECT_EQ(page.pixel(L, midY), black);
    EXPECT_EQ(page.pixel(L - 3, midY), white);
    EXPECT_EQ(page.pixel(R, midY), black);
    EXPECT_EQ(page.pixel(R + 3, midY), white);
    EXPECT_EQ(page.pixel(midX, T), black);
    EXPECT_EQ(page.pixel(midX, T - 3), white);
    EXPECT_EQ(page.pixel(midX, B), black);
    EXPECT_EQ(page.pixel(midX, B + 3), white);
    // each flat curve three pixels wide, at its height inside the frame
    EXPECT_EQ(RunOf(page, midX, kRed), 3);
    EXPECT_EQ(RunOf(page, midX, kGreen), 3);
    int redRow = -1;
    for (int y = 0; y < c.height && redRow < 0; ++y)
      if (page.pixel(midX, y) == ToQColor(kRed).rgb()) redRow = y + 1;
    EXPECT_NEAR(redRow, T + 0.75 * (B - T), 3);
  }
  // the window's picture is drawn with the screen's margins and widths again
  w->Redraw();
  EXPECT_TRUE(w->GetBitmap() == before);
  // a page without a size prints nothing
  QImage none;
  EXPECT_FALSE(w->PrintGraphsTo(none));
}

}  // namespace
}  // namespace printing
}  // namespace qw

/*
 * Shows a model in a real window, grabs its framebuffer and compares single pixels with colours
 * within a tolerance.
 */
#include "scene_fixture.h"

#include <QTest>

#include <cmath>

namespace qw::test {

ShownWindow::ShownWindow(TQWMBSObject* model, int width, int height) {
  w = new TModelAnimationWindow();
  w->resize(width, height);
  w->show();
  (void)QTest::qWaitForWindowExposed(w);
  w->SetModel(model);
  w->FormResize();
}

ShownWindow::~ShownWindow() { delete w; }

QImage ShownWindow::Grab() { return w->PaintBox->grabFramebuffer(); }

Rgb At(const QImage& image, double x, double y) {
  // Floor, not a bare cast: -0.5 becomes -1 and is rejected below, where truncation would read
  // column 0.
  const int px = static_cast<int>(std::floor(x)), py = static_cast<int>(std::floor(y));
  if (px < 0 || py < 0 || px >= image.width() || py >= image.height()) return {-1, -1, -1};
  const QRgb c = image.pixel(px, py);
  return {qRed(c), qGreen(c), qBlue(c)};
}

bool Near(const Rgb& c, TColor colour, int tolerance) {
  // Red is the lowest byte: 0x00FFFF means r 255, g 255, b 0.
  return std::abs(c.r - (colour & 0xFF)) <= tolerance && std::abs(c.g - ((colour >> 8) & 0xFF)) <= tolerance &&
         std::abs(c.b - ((colour >> 16) & 0xFF)) <= tolerance;
}

}  // namespace qw::test

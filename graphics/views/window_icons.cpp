// The icons drawn at points and the selection marker of the paint box.
#include <GL/gl.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <typeinfo>

#include "graphics/views/animation_window.h"
#include "model/forces/bipolar_force.h"
#include "model/forces/linear_force.h"
#include "model/forces/sfrc_element.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data_kinds.h"

namespace qw {

namespace {

// the key colour of our icon images: their top-left pixel
constexpr QRgb kIconKey = 0xFFFF00FFu;

// icon i: a round badge in a colour of its own with a dark rim and a mark
QImage IconImage(int32_t i) {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(kIconKey);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  const QColor fill = QColor::fromHsv((i * 47) % 360, 200, 230);
  p.setPen(QPen(QColor(40, 40, 40), 1));
  p.setBrush(fill);
  p.drawEllipse(QRect(1, 1, 13, 13));
  p.setPen(QPen(QColor(255, 255, 255), 1));
  // the mark: a bar per unit of i mod 4 across the badge
  for (int32_t k = 0; k <= i % 4; ++k) p.drawLine(5 + 2 * k, 6, 5 + 2 * k, 9);
  return image;
}

}  // namespace

std::vector<int8_t> TAnimationWindow::ConvertIcon(const QImage& source) {
  const QImage image = source.convertToFormat(QImage::Format_ARGB32);
  const int w = image.width(), h = image.height();
  std::vector<int8_t> data(static_cast<size_t>(w) * static_cast<size_t>(h) * 4 + 1, 0);
  if (w == 0 || h == 0) return data;
  const QRgb transparent = image.pixel(0, 0) & 0xFFFFFFu;
  size_t k = 0;
  // rows from the bottom up, as glDrawPixels takes them
  for (int y = h - 1; y >= 0; --y)
    for (int x = 0; x < w; ++x) {
      const QRgb c = image.pixel(x, y);
      data[k++] = static_cast<int8_t>(qRed(c) / 2);
      data[k++] = static_cast<int8_t>(qGreen(c) / 2);
      data[k++] = static_cast<int8_t>(qBlue(c) / 2);
      data[k++] = static_cast<int8_t>((c & 0xFFFFFFu) == transparent ? 0 : 127);
    }
  return data;
}

const std::vector<std::vector<int8_t>>& ViewIcons() {
  static const std::vector<std::vector<int8_t>> icons = [] {
    std::vector<std::vector<int8_t>> v;
    for (int32_t i = 0; i < kViewIconCount; ++i) v.push_back(TAnimationWindow::ConvertIcon(IconImage(i)));
    return v;
  }();
  return icons;
}

int32_t TAnimationWindow::EndMarkerIcon(TBasicElement* element) {
  if (!element) return -1;
  // by exact class: a derived class has no icon of its own
  const std::type_info& t = typeid(*element);
  if (t == typeid(TJoint)) return 1;
  if (t == typeid(TBFrc)) return 2;
  if (t == typeid(TLFrc)) return 3;
  if (t == typeid(TRodJoint)) return 9;
  if (t == typeid(TSpecialFrc)) return 13;
  return -1;
}

// ---------------------------------------------------------------- selection marker

void TAnimationWindow::DrawSelection(int32_t x, int32_t y, int32_t selectionImage) {
  // the frame is drawn anew on every paint, so the old marker goes with it
  Selection.X = x;
  Selection.Y = y;
  Selection.Style = selectionImage;
  Selection.Visible = true;
  FormPaint();
}

void TAnimationWindow::SetSelectionVisible(bool v) {
  if (Selection.Visible == v) return;
  Selection.Visible = v;
  FormPaint();
}

void TAnimationWindow::PaintSelection() {
  if (Selection.Style != 0 && Selection.Style != 1) return;
  const int32_t w = GLView->vpWidth, h = GLView->vpHeight;
  if (w <= 0 || h <= 0) return;
  const double dpr = PaintBox ? PaintBox->devicePixelRatioF() : 1.0;
  const double x = std::floor(Selection.X * dpr) + 0.5, y = std::floor(Selection.Y * dpr) + 0.5;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0.0, w, h, 0.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glDisable(GL_POINT_SMOOTH);
  glDisable(GL_LINE_SMOOTH);
  glDisable(GL_TEXTURE_2D);
  // a white pen in xor mode: the marker inverts what lies under it
  glEnable(GL_COLOR_LOGIC_OP);
  glLogicOp(GL_XOR);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
  glColor3ub(255, 255, 255);
  glLineWidth(1.0f);
  glPointSize(1.0f);
  if (Selection.Style == 0) {
    // two strokes of 13 pixels, each inverting on its own
    glBegin(GL_POINTS);
    for (int32_t i = -6; i <= 6; ++i) glVertex2d(x + i, y);
    glEnd();
    glBegin(GL_POINTS);
    for (int32_t i = -6; i <= 6; ++i) glVertex2d(x, y + i);
    glEnd();
  } else {
    glBegin(GL_LINES);
    glVertex2d(0.0, y);
    glVertex2d(w, y);
    glEnd();
    glBegin(GL_LINES);
    glVertex2d(x, 0.0);
    glVertex2d(x, h);
    glEnd();
  }
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
}

}  // namespace qw

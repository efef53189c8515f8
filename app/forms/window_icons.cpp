/*
 * Paints the four window icons with QPainter and keeps them for the whole process. The first
 * request draws all four, later ones only pick from the array. As pixmaps are involved, that first
 * request must come after the GUI application object exists.
 */
#include "app/forms/window_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include <array>
#include <cstddef>

namespace qw {

namespace {

// The coordinates below are written for this size; another value would crop the pictures or leave
// a margin, not scale them.
constexpr int kIconSize = 32;

QIcon DrawWindowIcon(TWindowIconKind Kind) {
  QPixmap image(kIconSize, kIconSize);
  // A new pixmap has undefined content, so it is cleared before anything is painted.
  image.fill(Qt::transparent);
  QPainter g(&image);
  g.setRenderHint(QPainter::Antialiasing);
  const QPen outline(QColor(40, 40, 40), 1.5);
  switch (Kind) {
    case wiInputMode: {
      // a pencil over a sheet
      g.setPen(outline);
      g.setBrush(Qt::white);
      g.drawRect(QRectF(4, 3, 20, 26));
      g.setBrush(QColor(230, 170, 40));
      g.drawPolygon(QPolygonF({QPointF(12, 24), QPointF(26, 6), QPointF(30, 10), QPointF(16, 28), QPointF(11, 29)}));
      break;
    }
    case wiSimulationMode: {
      // a pendulum beside a run arrow
      g.setPen(outline);
      g.drawLine(QPointF(10, 4), QPointF(5, 20));
      g.setBrush(QColor(60, 120, 200));
      g.drawEllipse(QPointF(5, 22), 4, 4);
      g.setBrush(QColor(40, 160, 60));
      g.drawPolygon(QPolygonF({QPointF(14, 8), QPointF(30, 17), QPointF(14, 26)}));
      break;
    }
    case wiGraphWindow: {
      // axes with a curve
      g.setPen(outline);
      g.drawLine(QPointF(4, 28), QPointF(30, 28));
      g.drawLine(QPointF(4, 28), QPointF(4, 3));
      QPainterPath curve;
      curve.moveTo(5, 22);
      curve.cubicTo(12, 2, 18, 34, 29, 8);
      // The curve gets its own pen, set after the axes are drawn with the outline.
      g.setPen(QPen(QColor(200, 30, 30), 2));
      g.drawPath(curve);
      break;
    }
    case wiAnimationWindow: {
      // a box seen from above the corner
      g.setPen(outline);
      g.setBrush(QColor(150, 180, 220));
      // Front, top and right faces meet at (20, 12); a lighter top and a darker side give the
      // depth.
      g.drawPolygon(QPolygonF({QPointF(4, 12), QPointF(20, 12), QPointF(20, 28), QPointF(4, 28)}));
      g.setBrush(QColor(190, 210, 240));
      g.drawPolygon(QPolygonF({QPointF(4, 12), QPointF(12, 4), QPointF(28, 4), QPointF(20, 12)}));
      g.setBrush(QColor(110, 140, 190));
      g.drawPolygon(QPolygonF({QPointF(20, 12), QPointF(28, 4), QPointF(28, 20), QPointF(20, 28)}));
      break;
    }
  }
  // The painter must release the pixmap before the icon takes it.
  g.end();
  return QIcon(image);
}

}  // namespace

// The array is never deleted, so the returned references stay valid. Its order must follow the
// enum, whose values are the indices.
const QIcon& WindowIcon(TWindowIconKind Kind) {
  // kept to the end of the process, past the application's own end
  static const auto* icons = new std::array<QIcon, 4>{DrawWindowIcon(wiInputMode), DrawWindowIcon(wiSimulationMode),
                                                      DrawWindowIcon(wiGraphWindow), DrawWindowIcon(wiAnimationWindow)};
  // A value outside the enum gets the input mode icon instead of reading past the array.
  const int k = Kind >= wiInputMode && Kind <= wiAnimationWindow ? Kind : wiInputMode;
  return (*icons)[static_cast<size_t>(k)];
}

}  // namespace qw

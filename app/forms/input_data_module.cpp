#include "app/forms/input_data_module.h"

#include <QBitmap>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

#include "foundation/forms/screen_cursors.h"

namespace qw {

namespace {

constexpr int kSize = 32;

// the arrow of the pointing cursors, its tip at (0, 0)
QPainterPath ArrowPath() {
  QPainterPath p;
  p.moveTo(1, 1);
  p.lineTo(1, 17);
  p.lineTo(5, 13);
  p.lineTo(8, 20);
  p.lineTo(11, 19);
  p.lineTo(8, 12);
  p.lineTo(13, 12);
  p.closeSubpath();
  return p;
}

// black strokes with a white rim, so the cursor shows on dark and light views
void Stroke(QPainter& g, const QPainterPath& path, bool fill) {
  g.setBrush(Qt::NoBrush);
  g.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  g.drawPath(path);
  g.setPen(QPen(Qt::black, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  if (fill) g.setBrush(Qt::black);
  g.drawPath(path);
}

void Letter(QPainter& g, const QString& text, const QRect& box) {
  QFont f = g.font();
  f.setPixelSize(12);
  f.setBold(true);
  g.setFont(f);
  QPainterPath p;
  p.addText(box.left(), box.bottom(), f, text);
  Stroke(g, p, true);
}

// a straight arrow from a to b with its head at b
QPainterPath LineArrow(QPointF a, QPointF b) {
  QPainterPath p;
  p.moveTo(a);
  p.lineTo(b);
  const double dx = b.x() - a.x(), dy = b.y() - a.y();
  const double l = std::hypot(dx, dy);
  if (l <= 0) return p;
  const double ux = dx / l, uy = dy / l;
  p.moveTo(b);
  p.lineTo(b.x() - 4 * ux + 3 * uy, b.y() - 4 * uy - 3 * ux);
  p.moveTo(b);
  p.lineTo(b.x() - 4 * ux - 3 * uy, b.y() - 4 * uy + 3 * ux);
  return p;
}

QPainterPath Magnifier() {
  QPainterPath p;
  p.addEllipse(QPointF(12, 12), 8, 8);
  p.moveTo(18, 18);
  p.lineTo(28, 28);
  return p;
}

}  // namespace

QCursor TdmInputForm::LoadProgramCursor(const std::string& Name) {
  QPixmap image(kSize, kSize);
  image.fill(Qt::transparent);
  QPainter g(&image);
  g.setRenderHint(QPainter::Antialiasing);
  QPoint hot(1, 1);
  auto arrowWith = [&] { Stroke(g, ArrowPath(), true); };
  if (Name == "CURBody") {
    // a body: a box beside the arrow
    arrowWith();
    QPainterPath box;
    box.addRect(16, 18, 10, 9);
    box.moveTo(16, 18);
    box.lineTo(19, 15);
    box.lineTo(29, 15);
    box.lineTo(26, 18);
    box.moveTo(29, 15);
    box.lineTo(29, 24);
    box.lineTo(26, 27);
    Stroke(g, box, false);
  } else if (Name == "CURLFrc") {
    // a linear force: an arrow of force
    arrowWith();
    Stroke(g, LineArrow({15, 28}, {29, 16}), false);
  } else if (Name == "CURBFrc") {
    // a force between two points: a spring
    arrowWith();
    QPainterPath spring;
    spring.moveTo(14, 24);
    for (int i = 0; i < 5; ++i) spring.lineTo(17 + 3 * i, i % 2 ? 28 : 20);
    spring.lineTo(31, 24);
    Stroke(g, spring, false);
  } else if (Name == "CURSubs") {
    // a subsystem: two boxes joined
    arrowWith();
    QPainterPath boxes;
    boxes.addRect(14, 16, 7, 7);
    boxes.addRect(23, 23, 7, 7);
    boxes.moveTo(21, 20);
    boxes.lineTo(26, 20);
    boxes.lineTo(26, 23);
    Stroke(g, boxes, false);
  } else if (Name == "CURAxX" || Name == "CURAxY" || Name == "CURAxZ") {
    // an axis direction: the arrow and the axis's letter
    arrowWith();
    Letter(g, QString(QChar(Name.back())), QRect(17, 16, 12, 13));
  } else if (Name == "CURMOVE") {
    // moving the view: four arrows from the centre
    hot = QPoint(16, 16);
    QPainterPath p;
    p.addPath(LineArrow({16, 16}, {16, 2}));
    p.addPath(LineArrow({16, 16}, {16, 30}));
    p.addPath(LineArrow({16, 16}, {2, 16}));
    p.addPath(LineArrow({16, 16}, {30, 16}));
    Stroke(g, p, false);
  } else if (Name == "CURROTATE") {
    // turning the view: a circle with an arrow head
    hot = QPoint(16, 16);
    QPainterPath p;
    p.arcMoveTo(QRectF(5, 5, 22, 22), 100);
    p.arcTo(QRectF(5, 5, 22, 22), 100, 290);
    p.addPath(LineArrow({11.0, 6.5}, {16.0, 5.0}));
    Stroke(g, p, false);
  } else if (Name == "CURZOOM" || Name == "CURZOOMP") {
    // zooming: a magnifier, with a plus for zooming at a point
    hot = QPoint(12, 12);
    QPainterPath p = Magnifier();
    if (Name == "CURZOOMP") {
      p.moveTo(8, 12);
      p.lineTo(16, 12);
      p.moveTo(12, 8);
      p.lineTo(12, 16);
    }
    Stroke(g, p, false);
  } else if (Name == "CURBLACK") {
    // the plain arrow, black
    g.setPen(QPen(Qt::black, 1.0));
    g.setBrush(Qt::black);
    g.drawPath(ArrowPath());
  } else {
    return QCursor();
  }
  g.end();
  return QCursor(image, hot.x(), hot.y());
}

TdmInputForm::TdmInputForm() {
  for (const TCursorEntry& c : kCursors) RegisterScreenCursor(c.Number, LoadProgramCursor(c.Name));
}

TdmInputForm::~TdmInputForm() { ClearScreenCursors(); }

}  // namespace qw

/*
 * Draws the small marks of the coordinate grids, works out which coordinates of a joint are turns,
 * and builds the widgets that the coordinate windows have in common. The marks are drawn once, at
 * the first request, and shared from then on. The building functions give their widgets Qt
 * parents, which own them, and hand back plain pointers through results or reference parameters.
 */
#include "app/forms/coordinate_marks.h"

#include <QBoxLayout>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <array>
#include <cstddef>

#include "model/joints/elementary_transformation.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data.h"

namespace qw {

namespace {

constexpr int kMarkSize = 16;

QIcon Draw(TCoordinateMark Kind) {
  QPixmap image(kMarkSize, kMarkSize);
  image.fill(Qt::transparent);
  QPainter g(&image);
  g.setRenderHint(QPainter::Antialiasing);
  switch (Kind) {
    case cmStep: {
      // a double arrow, up and down
      g.setPen(QPen(QColor(0, 0, 160), 1.6));
      g.drawLine(QPointF(8, 2.5), QPointF(8, 13.5));
      QPainterPath heads;
      heads.moveTo(4.5, 6);
      heads.lineTo(8, 2.5);
      heads.lineTo(11.5, 6);
      heads.moveTo(4.5, 10);
      heads.lineTo(8, 13.5);
      heads.lineTo(11.5, 10);
      g.drawPath(heads);
      break;
    }
    case cmFixed: {
      // a pin driven into the ground
      g.setPen(QPen(Qt::black, 1.2));
      g.setBrush(QColor(200, 30, 30));
      g.drawEllipse(QPointF(8, 5), 3.2, 3.2);
      // The needle starts at 8.2, the lower edge of the head: centre 5 plus radius 3.2.
      g.drawLine(QPointF(8, 8.2), QPointF(8, 12.5));
      g.setPen(QPen(Qt::black, 1.4));
      g.drawLine(QPointF(2.5, 13.5), QPointF(13.5, 13.5));
      break;
    }
    case cmNotFixable: {
      // a grey padlock
      g.setPen(QPen(QColor(90, 90, 90), 1.4));
      g.setBrush(Qt::NoBrush);
      // Qt counts arc angles in sixteenths of a degree, so 180 * 16 is half a turn from the right
      // side over the top: the shackle of the lock.
      g.drawArc(QRectF(5, 2, 6, 8), 0, 180 * 16);
      g.drawLine(QPointF(5, 6), QPointF(5, 8));
      g.drawLine(QPointF(11, 6), QPointF(11, 8));
      g.setBrush(QColor(150, 150, 150));
      g.drawRect(QRectF(3.5, 7.5, 9, 6.5));
      break;
    }
  }
  // The painter has to let go of the pixmap before it is copied into the icon.
  g.end();
  return QIcon(image);
}

}  // namespace

// The first call draws all three marks and so needs a running GUI application, as pixmaps do. The
// order of the array has to match the values of TCoordinateMark.
const QIcon& CoordinateMark(TCoordinateMark Kind) {
  // kept to the end of the process: images must not outlive the application's destruction order
  static const auto* marks = new std::array<QIcon, 3>{Draw(cmStep), Draw(cmFixed), Draw(cmNotFixable)};
  // A value outside the enumeration gets the not fixable mark, which keeps the index within 0 to
  // 2.
  const int k = Kind >= cmStep && Kind <= cmNotFixable ? Kind : cmNotFixable;
  return (*marks)[static_cast<size_t>(k)];
}

// The count must not be negative, since it sizes the result. Variables without a transformation
// are left out, so later ones move up.
std::vector<int32_t> GeneralCoordinateKinds(TJoint& joint, int32_t count) {
  std::vector<int32_t> kinds(static_cast<size_t>(count), 0);
  auto* g = dynamic_cast<TGeneralizedJoint*>(joint.JointData.get());
  if (!g) return kinds;
  std::vector<int32_t> found;
  for (int32_t i = 0; i < g->ETEnabledVariableCount(); ++i)
    if (TET* et = g->GetEnabledVariableET(i)) found.push_back(et->IsRotation() ? 1 : 0);
  const bool reverse = joint.direction < 0;
  const int32_t n = static_cast<int32_t>(found.size());
  // A reversed joint is read from its last variable: with kinds 0, 0, 1 found and a count of 4 the
  // result is 1, 0, 0, 0, the last being the filler. With a count of 2 it is 1, 0.
  for (int32_t k = 0; k < count && k < n; ++k) kinds[static_cast<size_t>(k)] = found[static_cast<size_t>(reverse ? n - 1 - k : k)];
  return kinds;
}

QVBoxLayout* MakeCoordinatePanel(QWidget* Window, const char* Name, QWidget*& Panel) {
  auto* outer = new QVBoxLayout(Window);
  outer->setContentsMargins(0, 0, 0, 0);
  Panel = new QWidget(Window);
  Panel->setObjectName(Name);
  outer->addWidget(Panel);
  auto* layout = new QVBoxLayout(Panel);
  layout->setContentsMargins(0, 0, 0, 0);
  return layout;
}

QToolButton* CoordinateToolButton(QToolBar* Bar, const char* Name, const QString& Text) {
  auto* b = new QToolButton(Bar);
  b->setObjectName(Name);
  b->setText(Text);
  Bar->addWidget(b);
  return b;
}

void AddCoordinateStepBoxes(QWidget* Parent, QBoxLayout* Row, QDoubleSpinBox*& DX, QDoubleSpinBox*& DA) {
  DX = new QDoubleSpinBox(Parent);
  DX->setObjectName("ceDX");
  DA = new QDoubleSpinBox(Parent);
  DA->setObjectName("ceDA");
  for (QDoubleSpinBox* s : {DX, DA}) {
    s->setDecimals(6);
    s->setRange(1e-10, 1e20);
    s->setValue(0.1);
    // Without keyboard tracking the change signal comes when the entry is finished, not at each
    // typed digit.
    s->setKeyboardTracking(false);
    Row->addWidget(s);
  }
}

// The grid must already have its row 0 and Columns columns, and Widths that many entries.
void MakeCoordinateTitleRow(QTableWidget* Grid, const int* Widths, int Columns) {
  Grid->verticalHeader()->hide();
  Grid->horizontalHeader()->hide();
  for (int c = 0; c < Columns; ++c) {
    Grid->setColumnWidth(c, Widths[c]);
    auto* item = new QTableWidgetItem;
    // Enabled alone means that the cell can be neither selected nor edited.
    item->setFlags(Qt::ItemIsEnabled);
    Grid->setItem(0, c, item);
  }
  Grid->verticalHeader()->setDefaultSectionSize(20);
}

void SetCoordinateStep(QDoubleSpinBox* Box, double& Field, double Value) {
  // Field keeps the full value while the box rounds to its decimals: with six, 0.12345678 is shown
  // as 0.123457.
  Field = Value;
  const QSignalBlocker block(Box);
  Box->setValue(Value);
}

}  // namespace qw

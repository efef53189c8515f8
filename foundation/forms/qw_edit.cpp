/*
 * Draws an edit box with a small picture button at its right end and turns Qt signals and events
 * into optional callbacks. Setting the expression kind picks a resource name, which is drawn as a
 * letter pixmap and handed to the button. Width changes and resizes both end in PlaceButton, which
 * keeps the button and the text margin in step. Callbacks are tested when the event arrives, so
 * they may be set or cleared at any time.
 */
#include "foundation/forms/qw_edit.h"

#include <QFocusEvent>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>

#include "foundation/forms/event_guard.h"

namespace qw {

namespace {

constexpr int kGlyphSize = 20;
const QColor kSilver(192, 192, 192);

}  // namespace

QPixmap LoadGlyphResource(const std::string& Name) {
  QString letter;
  if (Name == "IMC") letter = QStringLiteral("S");
  else if (Name == "IMT") letter = QStringLiteral("t");
  else if (Name == "IMP") letter = QStringLiteral("p");
  else if (Name == "IMN") letter = QStringLiteral("n");
  else if (Name == "IMA") letter = QStringLiteral("c");
  else return QPixmap();

  // a few flat colours, as the small bitmaps have: no smoothing
  QImage img(kGlyphSize, kGlyphSize, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  QFont f(QStringLiteral("Sans Serif"));
  f.setPixelSize(13);
  f.setBold(true);
  f.setStyleStrategy(QFont::NoAntialias);
  p.setFont(f);
  p.setRenderHint(QPainter::TextAntialiasing, false);
  p.setPen(QColor(255, 0, 0));
  p.drawText(QRect(0, 0, kGlyphSize, kGlyphSize), Qt::AlignCenter, letter);
  // Painting has to end before the image is converted to a pixmap.
  p.end();
  return QPixmap::fromImage(img);
}

// Three kinds share "IMP". The empty default makes SetExpressionType leave the present glyph
// alone.
std::string GlyphResourceName(TExpressionType Kind) {
  switch (Kind) {
    case etConstant: return "IMC";
    case etTimeFunction: return "IMT";
    case etBFrcExpression:
    case etParGoExpression:
    case etCurveExpression: return "IMP";
    case etNumeric: return "IMN";
    case etAdvancedConst: return "IMA";
    default: return std::string();
  }
}

// ---- TQWEditButton ----

TQWEditButton::TQWEditButton(QWidget* parent) : QAbstractButton(parent) {
  // Without focus of its own, a click on the button leaves the focus in the edit, so OnExit
  // doesn't fire.
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::ArrowCursor);
  setGeometry(0, 0, 11, 11);
}

void TQWEditButton::SetGlyph(const QPixmap& glyph) {
  fGlyph = glyph;
  update();
}

QPixmap TQWEditButton::PaintedSquare() const {
  // The side follows the width alone; the minimum of 1 avoids a null pixmap at width 0.
  const int side = std::max(1, width());
  QPixmap square(side, side);
  square.fill(palette().color(QPalette::Base));
  QPainter p(&square);
  if (!fGlyph.isNull()) {
    // the glyph in the button's state: greyed when the button is disabled
    QIcon::Mode mode = !isEnabled() ? QIcon::Disabled : (isDown() ? QIcon::Active : QIcon::Normal);
    QPixmap g = QIcon(fGlyph).pixmap(fGlyph.size(), mode);
    int off = isDown() ? 1 : 0;
    p.drawPixmap((side - g.width()) / 2 + off, (side - g.height()) / 2 + off, g);
  }
  // top and bottom edges lie outside the square: only the side lines show
  p.setPen(kSilver);
  p.setBrush(Qt::NoBrush);
  // With side 11 the outline covers rows -1 to 11, while the pixmap has rows 0 to 10, so both
  // horizontal lines are clipped.
  p.drawRect(0, -1, side - 1, side + 1);
  return square;
}

void TQWEditButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(0, 0, PaintedSquare());
}

// ---- TQwEdit ----

TQwEdit::TQwEdit(QWidget* parent) : QLineEdit(parent), fButton(new TQWEditButton(this)) {
  GuardedConnect(fButton, &QAbstractButton::clicked, this, [this] {
    if (OnButtonClick) OnButtonClick(this);
  });
  // textChanged also fires when the program sets the text, not just on typing.
  GuardedConnect(this, &QLineEdit::textChanged, this, [this] {
    if (OnChange) OnChange(this);
  });
  SetExpressionType(etConstant);
  if (fButton->parentWidget()) SetButtonWidth(11);
}

void TQwEdit::SetExpressionType(TExpressionType Value) {
  fExpressionType = Value;
  std::string name = GlyphResourceName(Value);
  if (!name.empty()) SetGlyph(LoadGlyphResource(name));
}

void TQwEdit::SetButtonWidth(int32_t Value) {
  // Width 0 hides the button and gives its space back to the text; negative values count as 0.
  fButtonWidth = std::max<int32_t>(0, Value);
  PlaceButton();
}

void TQwEdit::PlaceButton() {
  // the button stands at the right, inside the frame; the text keeps clear of it
  const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  const int h = std::max(1, height() - 2 * frame);
  // For an edit 100 wide with frame 2 and button width 11, the button starts at 87.
  fButton->setGeometry(width() - frame - fButtonWidth, frame, fButtonWidth, h);
  fButton->setVisible(fButtonWidth > 0);
  setTextMargins(0, 0, fButtonWidth, 0);
}

void TQwEdit::resizeEvent(QResizeEvent* e) {
  QLineEdit::resizeEvent(e);
  PlaceButton();
}

void TQwEdit::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  // The same reasons are skipped as in focusOutEvent, so that OnEnter and OnExit stay paired.
  if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason) return;
  GuardedEvent([&] {
    if (OnEnter) OnEnter(this);
  });
}

void TQwEdit::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  // a window that loses the activation or opens a menu keeps its control
  if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason) return;
  GuardedEvent([&] {
    if (OnExit) OnExit(this);
  });
}

void TQwEdit::keyPressEvent(QKeyEvent* e) {
  int key = e->key();
  GuardedEvent([&] {
    if (OnKeyDown) OnKeyDown(this, key, e->modifiers());
  });
  // Only 0 has an effect: the edit gets the original event, so another value written to the copy
  // doesn't reach it.
  if (key == 0) {
    e->accept();
    return;
  }
  QLineEdit::keyPressEvent(e);
}

void TQwEdit::mouseDoubleClickEvent(QMouseEvent* e) {
  QLineEdit::mouseDoubleClickEvent(e);
  GuardedEvent([&] {
    if (OnDblClick) OnDblClick(this);
  });
}

}  // namespace qw

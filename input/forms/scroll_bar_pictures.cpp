/*
 * Filters the events of one scroll bar and answers its paint events from two kept pixmaps where it
 * can. eventFilter follows the mouse buttons in fPressed and passes paints to Paint, which
 * describes the bar's state as a key, looks for a pixmap with that key and has the style draw one
 * if there is none.
 */
#include "input/forms/scroll_bar_pictures.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

namespace qw {

TScrollBarPictures::TScrollBarPictures(QScrollBar* Bar) : QObject(Bar), fBar(Bar) { Bar->installEventFilter(this); }

TScrollBarPictures* TScrollBarPictures::Keep(QScrollBar* Bar) {
  if (!Bar) return nullptr;
  if (auto* kept = Bar->findChild<TScrollBarPictures*>(QString(), Qt::FindDirectChildrenOnly)) return kept;
  return new TScrollBarPictures(Bar);
}

bool TScrollBarPictures::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched != fBar) return false;
  switch (Event->type()) {
    case QEvent::MouseButtonPress:
    // Qt sends the second press of a double click as this event and not as a press, so it has to
    // set the flag too.
    case QEvent::MouseButtonDblClick:
      fPressed = true;
      return false;
    case QEvent::MouseButtonRelease:
      // buttons() holds what is still down after the release: with left and right held, letting go
      // of the right one keeps fPressed true.
      fPressed = static_cast<QMouseEvent*>(Event)->buttons() != Qt::NoButton;
      return false;
    case QEvent::Paint:
      return Paint();
    default:
      return false;
  }
}

bool TScrollBarPictures::Paint() {
  QScrollBar* b = fBar;
  // the option the bar gives its style when nothing of it is hovered or pressed
  QStyleOptionSlider opt;
  opt.initFrom(b);
  opt.subControls = QStyle::SC_All;
  opt.activeSubControls = QStyle::SC_None;
  opt.orientation = b->orientation();
  opt.minimum = b->minimum();
  opt.maximum = b->maximum();
  opt.sliderPosition = b->sliderPosition();
  opt.sliderValue = b->value();
  opt.singleStep = b->singleStep();
  opt.pageStep = b->pageStep();
  opt.upsideDown = b->invertedAppearance();
  if (b->orientation() == Qt::Horizontal) opt.state |= QStyle::State_Horizontal;
  // the hovered or pressed bar, and a style whose bars fade, are the bar's own
  QStyle* style = b->style();
  const qreal dpr = b->devicePixelRatioF();
  if (fPressed || b->isSliderDown() || b->underMouse() || !(dpr > 0) ||
      style->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, b))
    return false;
  // what the picture depends on
  const std::vector<qint64> key = {b->width(),
                                   b->height(),
                                   static_cast<qint64>(dpr * 1000.0),
                                   static_cast<qint64>(opt.state.toInt()),
                                   opt.minimum,
                                   opt.maximum,
                                   opt.sliderPosition,
                                   opt.sliderValue,
                                   opt.pageStep,
                                   opt.singleStep,
                                   opt.orientation,
                                   opt.upsideDown,
                                   opt.direction,
                                   static_cast<qint64>(opt.palette.cacheKey()),
                                   static_cast<qint64>(opt.fontMetrics.height()),
                                   reinterpret_cast<qint64>(style)};
  TPicture* shown = nullptr;
  // The null test keeps unfilled slots, whose key is empty, from being used.
  for (TPicture& p : fPictures)
    if (!p.Pixmap.isNull() && p.Key == key) shown = &p;
  if (!shown) {
    TPicture& p = fPictures[fNext];
    // The slots are filled in turn, 0, 1, 0, so the picture drawn earliest is replaced, even if it
    // was shown last.
    fNext = (fNext + 1) % fPictures.size();
    p.Key = key;
    // Sized in device pixels: a 20 by 200 bar at ratio 1.5 needs 30 by 300. The ratio set next
    // lets the style draw in the bar's own coordinates.
    p.Pixmap = QPixmap(b->size() * dpr);
    p.Pixmap.setDevicePixelRatio(dpr);
    // A new pixmap has undefined content, which would show wherever the style leaves pixels
    // untouched.
    p.Pixmap.fill(Qt::transparent);
    QPainter into(&p.Pixmap);
    style->drawComplexControl(QStyle::CC_ScrollBar, &opt, &into, b);
    into.end();
    ++fStyleDraws;
    shown = &p;
  }
  QPainter painter(b);
  painter.drawPixmap(QPoint(0, 0), shown->Pixmap);
  // True ends the event here, so the bar's own paint does not run over the picture.
  return true;
}

}  // namespace qw

#pragma once
// The last pictures of a scroll bar: the same bar in the same state (size,
// range, position, enabled, palette) is drawn from the picture kept, not by
// the style again. A bar under the mouse or being dragged is drawn by the
// style as always.
#include <QObject>
#include <QPixmap>

#include <array>
#include <cstdint>
#include <vector>

class QScrollBar;

namespace qw {

class TScrollBarPictures : public QObject {
 public:
  // kept for Bar, which owns them
  static TScrollBarPictures* Keep(QScrollBar* Bar);
  // pictures the style drew for the bar (the other paints came from a kept one)
  int32_t StyleDrawCount() const { return fStyleDraws; }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  explicit TScrollBarPictures(QScrollBar* Bar);
  struct TPicture {
    std::vector<qint64> Key;
    QPixmap Pixmap;
  };
  QScrollBar* fBar;
  std::array<TPicture, 2> fPictures;  // the last two states (a run's grey look and the usual one)
  size_t fNext = 0;
  bool fPressed = false;
  int32_t fStyleDraws = 0;
  bool Paint();
};

}  // namespace qw

// A scroll bar that keeps its pictures looks as the same bar drawn by its
// style in every state (enabled and grey, either orientation, any position),
// draws a state it has drawn before without the style, and follows a change
// of its position at once. The identifiers list of the wizard keeps them,
// and greying the list (as a run does) repaints the list, not its dock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QEvent>
#include <QImage>
#include <QScrollBar>
#include <QTableWidget>

#include <memory>
#include <string>

#include "foundation/forms/qw_controls.h"
#include "input/forms/scroll_bar_pictures.h"
#include "model/forms/identifier_window.h"
#include "tests/input_forms/wizard_fixture.h"

namespace qw::test {
namespace QW_UNIT {

struct TBarCase {
  const char* name;
  Qt::Orientation orientation;
  bool enabled;
  int maximum, value, page;
};

// a bar of the given state, shown in a window of its own
std::unique_ptr<QScrollBar> MakeBar(const TBarCase& c, bool keep) {
  auto bar = std::make_unique<QScrollBar>(c.orientation);
  bar->resize(c.orientation == Qt::Horizontal ? QSize(319, 14) : QSize(14, 240));
  bar->setRange(0, c.maximum);
  bar->setPageStep(c.page);
  bar->setValue(c.value);
  bar->setEnabled(c.enabled);
  if (keep) TScrollBarPictures::Keep(bar.get());
  return bar;
}

QImage Picture(QScrollBar* bar) { return bar->grab().toImage().convertToFormat(QImage::Format_RGB32); }

TEST(ScrollBarPicturesTest, EachStateLooksAsTheStyleDrawsIt) {
  const TBarCase cases[] = {
      {"horizontal enabled", Qt::Horizontal, true, 120, 120, 200},
      {"horizontal grey", Qt::Horizontal, false, 120, 120, 200},
      {"horizontal at its start", Qt::Horizontal, true, 500, 0, 40},
      {"vertical enabled", Qt::Vertical, true, 1000, 300, 100},
      {"vertical grey", Qt::Vertical, false, 1000, 300, 100},
      {"no range", Qt::Horizontal, true, 0, 0, 10},
  };
  for (const TBarCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto plain = MakeBar(c, false);
    auto kept = MakeBar(c, true);
    const QImage oracle = Picture(plain.get());
    // drawn by the style once, then from the picture kept: both as the plain bar
    EXPECT_EQ(Picture(kept.get()), oracle);
    EXPECT_EQ(Picture(kept.get()), oracle);
    EXPECT_EQ(TScrollBarPictures::Keep(kept.get())->StyleDrawCount(), 1);
  }
}

TEST(ScrollBarPicturesTest, GreyAndBackDrawsEachLookOnceAndFollowsTheBar) {
  const TBarCase c{"horizontal", Qt::Horizontal, true, 120, 120, 200};
  auto bar = MakeBar(c, true);
  TScrollBarPictures* pictures = TScrollBarPictures::Keep(bar.get());
  // one helper per bar
  EXPECT_EQ(TScrollBarPictures::Keep(bar.get()), pictures);
  auto plain = MakeBar(c, false);
  // a run greys the bar and its end brings it back, twice over
  for (int round = 0; round < 2; ++round) {
    for (bool enabled : {false, true}) {
      bar->setEnabled(enabled);
      plain->setEnabled(enabled);
      EXPECT_EQ(Picture(bar.get()), Picture(plain.get())) << "round " << round << " enabled " << enabled;
    }
  }
  EXPECT_EQ(pictures->StyleDrawCount(), 2);
  // a new position is drawn as it is, not from an old picture
  bar->setValue(30);
  plain->setValue(30);
  EXPECT_EQ(Picture(bar.get()), Picture(plain.get()));
  EXPECT_EQ(pictures->StyleDrawCount(), 3);
  bar->resize(200, 14);
  plain->resize(200, 14);
  EXPECT_EQ(Picture(bar.get()), Picture(plain.get()));
  EXPECT_EQ(pictures->StyleDrawCount(), 4);
}

TEST(ScrollBarPicturesTest, TheIdentifierListKeepsThePicturesOfItsBars) {
  OpenWizard w("FourBar");
  QTableWidget* grid = w.wizard->LIdentifierForm->StringGrid;
  for (QScrollBar* bar : {grid->horizontalScrollBar(), grid->verticalScrollBar()}) {
    auto* kept = bar->findChild<TScrollBarPictures*>(QString(), Qt::FindDirectChildrenOnly);
    EXPECT_NE(kept, nullptr);
    EXPECT_EQ(TScrollBarPictures::Keep(bar), kept);
  }
}

// the paints a widget gets
class TPaintCount : public QObject {
 public:
  explicit TPaintCount(QWidget* w) : fWidget(w) { w->installEventFilter(this); }
  ~TPaintCount() override { fWidget->removeEventFilter(this); }
  int Count = 0;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == fWidget && e->type() == QEvent::Paint) ++Count;
    return false;
  }

 private:
  QWidget* fWidget;
};

TEST(ScrollBarPicturesTest, GreyingTheIdentifiersRepaintsTheListNotItsDock) {
  OpenWizard w("FourBar");
  QDockWidget* dock = w.wizard->IdentifierDock;
  QWidget* panel = w.wizard->LIdentifierForm->ParentPanel;
  ASSERT_TRUE(dock->isVisible());
  QApplication::processEvents();
  TPaintCount dockPaints(dock), panelPaints(panel);
  for (bool enabled : {false, true}) {
    panel->setEnabled(enabled);
    QApplication::processEvents();
  }
  EXPECT_EQ(panelPaints.Count, 2);
  EXPECT_EQ(dockPaints.Count, 0);
}

}  // namespace QW_UNIT
}  // namespace qw::test

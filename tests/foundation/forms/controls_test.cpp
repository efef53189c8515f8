/*
 * Tests the program's Qt controls by showing them and reading back pixels, geometry, selection
 * modes and calls to their hooks. Each test calls GuiApp before it creates a widget or pixmap,
 * because Qt needs its application object first. Where painting, layout or focus matters, the
 * window is shown and waited for, since these are settled only then. Sizes are compared with
 * metrics asked from Qt, so most expectations hold for whatever style and font are in use.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <set>
#include <vector>

#include "foundation/forms/qw_controls.h"
#include "foundation/forms/qw_edit.h"
#include "tests/foundation/forms/gui_test_util.h"

using namespace qw;
using qw::test::GuiApp;

namespace {

bool IsRed(QRgb c) { return qRed(c) == 255 && qGreen(c) == 0 && qBlue(c) == 0; }
bool IsWhite(QRgb c) { return c == qRgb(255, 255, 255); }

int RedPixels(const QImage& img) {
  int n = 0;
  // A bool adds 1 or 0, so the sum counts the pure red pixels; shades of red from smoothing or
  // greying do not count.
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += IsRed(img.pixel(x, y));
  return n;
}

}  // namespace

TEST(QwEdit, GlyphsAreRedLettersOnWhite) {
  GuiApp();
  std::set<QByteArray> distinct;
  for (const char* name : {"IMC", "IMT", "IMP", "IMN", "IMA"}) {
    QImage img = LoadGlyphResource(name).toImage();
    ASSERT_EQ(img.size(), QSize(20, 20)) << name;
    int red = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x) {
        QRgb c = img.pixel(x, y);
        EXPECT_TRUE(IsRed(c) || IsWhite(c)) << name << " at " << x << "," << y;
        red += IsRed(c);
      }
    EXPECT_GT(red, 8) << name;
    EXPECT_TRUE(IsWhite(img.pixel(0, 0)) && IsWhite(img.pixel(19, 19))) << name;
    // the letter sits in the middle, where the narrow button shows it
    EXPECT_GT(RedPixels(img.copy(5, 5, 10, 10)), red / 2) << name;
    // The bytes are copied into the set because img dies at the end of each pass. Five distinct
    // entries prove that no two names share a picture.
    distinct.insert(QByteArray(reinterpret_cast<const char*>(img.constBits()), img.sizeInBytes()));
  }
  EXPECT_EQ(distinct.size(), 5u);
  EXPECT_TRUE(LoadGlyphResource("IMX").isNull());
}

TEST(QwEdit, ExpressionTypeChoosesTheGlyph) {
  GuiApp();
  TQwEdit edit;
  EXPECT_EQ(edit.GetExpressionType(), etConstant);
  EXPECT_EQ(edit.GetButtonWidth(), 11);
  EXPECT_EQ(edit.GetGlyph().toImage(), LoadGlyphResource("IMC").toImage());
  struct Case {
    TExpressionType kind;
    const char* glyph;
  };
  // Three kinds share the glyph IMP. The constant kind comes last, so the change back to the
  // initial glyph is tested as well.
  const Case cases[] = {
      {etTimeFunction, "IMT"},   {etBFrcExpression, "IMP"}, {etNumeric, "IMN"},       {etParGoExpression, "IMP"},
      {etAdvancedConst, "IMA"},  {etCurveExpression, "IMP"}, {etConstant, "IMC"},
  };
  for (const auto& c : cases) {
    edit.SetExpressionType(c.kind);
    EXPECT_EQ(edit.GetExpressionType(), c.kind);
    EXPECT_EQ(edit.GetGlyph().toImage(), LoadGlyphResource(c.glyph).toImage()) << c.glyph;
  }
  // kinds without a glyph of their own keep the previous one
  edit.SetExpressionType(etNumeric);
  // Setting IMN first gives a known glyph to keep: the kind itself must change while the picture
  // stays.
  for (TExpressionType k : {etResistance, etBrakeCoef, etGeneralExpression, etAllTypeExpression, etExprNoType}) {
    edit.SetExpressionType(k);
    EXPECT_EQ(edit.GetExpressionType(), k);
    EXPECT_EQ(edit.GetGlyph().toImage(), LoadGlyphResource("IMN").toImage()) << k;
  }
}

TEST(QwEdit, ButtonPaintsFlatWithSideLinesOnly) {
  GuiApp();
  TQwEdit edit;
  edit.resize(120, 24);
  edit.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
  TQWEditButton* b = edit.Button();
  EXPECT_EQ(b->width(), 11);
  // QRect::right() is the last column inside the rectangle, x + width - 1, hence the 1 subtracted
  // besides the frame.
  EXPECT_EQ(b->geometry().right(), edit.width() - 1 - edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth));
  QImage sq = b->PaintedSquare().toImage();
  ASSERT_EQ(sq.size(), QSize(11, 11));
  const QRgb silver = qRgb(192, 192, 192);
  for (int y = 0; y < 11; ++y) {
    EXPECT_EQ(sq.pixel(0, y), silver) << y;
    EXPECT_EQ(sq.pixel(10, y), silver) << y;
  }
  // The silver lines run down columns 0 and 10 only. The middle of the top and bottom rows must
  // differ, or the button would have a full frame.
  EXPECT_NE(sq.pixel(5, 0), silver);
  EXPECT_NE(sq.pixel(5, 10), silver);
  EXPECT_GT(RedPixels(sq), 0);
  // disabled: the glyph greyed
  b->setEnabled(false);
  // Greying leaves no pure red pixel, so a count of 0 shows that the glyph was drawn in its
  // disabled form.
  EXPECT_EQ(RedPixels(b->PaintedSquare().toImage()), 0);
}

TEST(QwEdit, EventsReachTheirHooks) {
  GuiApp();
  QWidget w;
  auto* lay = new QVBoxLayout(&w);
  auto* edit = new TQwEdit(&w);
  auto* other = new QLineEdit(&w);
  lay->addWidget(edit);
  lay->addWidget(other);
  int clicks = 0, enters = 0, exits = 0, changes = 0;
  edit->OnButtonClick = [&](TQwEdit* s) {
    EXPECT_EQ(s, edit);
    ++clicks;
  };
  edit->OnEnter = [&](TQwEdit*) { ++enters; };
  edit->OnExit = [&](TQwEdit*) { ++exits; };
  edit->OnChange = [&](TQwEdit*) { ++changes; };
  edit->OnKeyDown = [&](TQwEdit*, int& key, Qt::KeyboardModifiers) {
    // The key is passed by reference, and setting it to 0 keeps it from the edit. Typing "axb"
    // thus leaves "ab" and reports two changes, not three.
    if (key == Qt::Key_X) key = 0;  // swallowed
  };
  // Focus events arrive only in an active window, so the test cannot go on without one.
  ASSERT_TRUE(qw::test::ShowActive(w));
  other->setFocus();
  // Showing the window may already have moved the focus through the edit, so counting starts only
  // once the other field has it.
  enters = exits = 0;
  edit->setFocus();
  EXPECT_EQ(enters, 1);
  QTest::keyClicks(edit, "axb");
  EXPECT_EQ(edit->text(), "ab");
  EXPECT_EQ(changes, 2);
  // the button does not take the focus: no exit
  QTest::mouseClick(edit->Button(), Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(exits, 0);
  EXPECT_TRUE(edit->hasFocus());
  other->setFocus();
  EXPECT_EQ(exits, 1);
  // an exception of a hook ends in an error box, not in the event loop
  qw::test::GuiLogCapture log;
  // Replaces the counting hook. The exception must be caught inside the control's event handling,
  // since Qt does not support exceptions that pass through its event loop.
  edit->OnButtonClick = [](TQwEdit*) { throw std::runtime_error("no identifier list"); };
  QTest::mouseClick(edit->Button(), Qt::LeftButton);
  EXPECT_EQ(log.lines, std::vector<std::string>{"[error] no identifier list"});
}

TEST(Controls, ComboBoxDropDownFitsItsItems) {
  GuiApp();
  QWidget w;
  auto* combo = new TQWComboBoxEx(&w);
  combo->setGeometry(10, 10, 150, 24);
  ASSERT_TRUE(qw::test::ShowActive(w));
  EXPECT_EQ(combo->GetDropDownCount(), 8);
  struct Case {
    int items;
    int shown;
  };
  // The list shows at most GetDropDownCount() rows and at least one. With rows 16 high and a combo
  // box 24 high, three items give 3 * 20 + 24 + 2 = 86, and 20 items give 8 * 20 + 26 = 186.
  for (Case c : {Case{0, 1}, Case{3, 3}, Case{8, 8}, Case{20, 8}}) {
    combo->clear();
    for (int i = 0; i < c.items; ++i) combo->addItem(QString("item %1").arg(i));
    // An empty list has no row to measure, so the height of the font takes its place.
    int itemHeight = c.items > 0 ? combo->view()->sizeHintForRow(0) : combo->fontMetrics().height();
    EXPECT_EQ(combo->DroppedListHeight(), c.shown * (itemHeight + 4) + combo->height() + 2) << c.items;
    if (c.items == 0) continue;
    combo->showPopup();
    QWidget* popup = combo->view()->window();
    EXPECT_EQ(popup->width(), combo->width()) << c.items;
    EXPECT_EQ(popup->height(), combo->DroppedListHeight()) << c.items;
    combo->hidePopup();
  }
  // A smaller limit takes effect at once; the 20 items of the last case are still in the box.
  combo->SetDropDownCount(2);
  EXPECT_EQ(combo->DroppedListHeight(), 2 * (combo->view()->sizeHintForRow(0) + 4) + combo->height() + 2);
}

TEST(Controls, TabControlDrawsItsImages) {
  GuiApp();
  TQWTabControl tabs;
  for (int i = 0; i < 3; ++i) tabs.addTab(QString("tab %1").arg(i));
  for (Qt::GlobalColor c : {Qt::red, Qt::green, Qt::blue}) {
    QPixmap p(16, 16);
    p.fill(c);
    tabs.Images.append(QIcon(p));
  }
  // Samples the centre of the icon, which has one colour throughout, so a single pixel identifies
  // the image.
  auto colour = [&](int tab) { return tabs.tabIcon(tab).pixmap(16, 16).toImage().pixel(8, 8); };
  // Without a hook, tab i takes image i.
  tabs.DrawTabImages();
  EXPECT_EQ(colour(0), QColor(Qt::red).rgb());
  EXPECT_EQ(colour(2), QColor(Qt::blue).rgb());
  // Tab 1 is given image 0 and the others image 7. The list has only 0 to 2, so those tabs must
  // end up with no icon instead of keeping the earlier one.
  tabs.OnGetImageIndex = [](TQWTabControl*, int32_t tab, int32_t& image) { image = tab == 1 ? 0 : 7; };
  tabs.DrawTabImages();
  EXPECT_EQ(colour(1), QColor(Qt::red).rgb());
  EXPECT_TRUE(tabs.tabIcon(0).isNull());  // an image the list lacks
}

TEST(Controls, CheckListSelectionOptions) {
  GuiApp();
  TQWCheckListBox list;
  EXPECT_FALSE(list.GetMultiSelect());
  // Extended selection is on from the start but has no effect until multiple selection is on as
  // well. The two flags are kept apart, and the mode is worked out from both after each change.
  EXPECT_TRUE(list.GetExtendedSelect());
  EXPECT_EQ(list.selectionMode(), QAbstractItemView::SingleSelection);
  list.SetMultiSelect(true);
  EXPECT_EQ(list.selectionMode(), QAbstractItemView::ExtendedSelection);
  list.SetExtendedSelect(false);
  EXPECT_EQ(list.selectionMode(), QAbstractItemView::MultiSelection);
  list.SetMultiSelect(false);
  EXPECT_EQ(list.selectionMode(), QAbstractItemView::SingleSelection);
  list.AddItem("a");
  list.AddItem("b", true);
  EXPECT_FALSE(list.GetChecked(0));
  EXPECT_TRUE(list.GetChecked(1));
  list.SetChecked(0, true);
  EXPECT_TRUE(list.GetChecked(0));
  // A row that does not exist counts as unchecked.
  EXPECT_FALSE(list.GetChecked(5));
}

TEST(Controls, DockedPanelReportsVisibilityChanges) {
  GuiApp();
  QWidget w;
  auto* panel = new TDockedPanel(&w);
  std::vector<bool> seen;  // the panel's visibility when told
  // Records the state at the moment of the call. The hook runs before the change, so hiding
  // records true and showing records false; isHidden() looks at the panel's own state, not at its
  // parent's.
  panel->onSetUnvisible = [&](TDockedPanel* p) { seen.push_back(!p->isHidden()); };
  w.show();
  panel->hide();
  panel->hide();  // no change: not reported
  panel->show();
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
  TQWPanel plain;
  EXPECT_FALSE(plain.OnPanelDraw);
}

TEST(Controls, ListBoxItemVisible) {
  GuiApp();
  QListWidget list;
  for (int i = 0; i < 50; ++i) list.addItem(QString("item %1").arg(i));
  list.resize(120, 100);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  int top = list.indexAt(QPoint(1, 1)).row();
  // The item under the second-last pixel row is the lowest one that counts, even if it is cut off
  // by the edge.
  int bottom = list.indexAt(QPoint(1, list.viewport()->height() - 2)).row();
  ASSERT_EQ(top, 0);
  ASSERT_GT(bottom, 0);
  EXPECT_TRUE(ListBoxItemVisible(&list, 0));
  EXPECT_TRUE(ListBoxItemVisible(&list, bottom));
  EXPECT_FALSE(ListBoxItemVisible(&list, bottom + 1));
  // Puts item 30 in the top row, so that 29 lies just above the visible part and 30 just inside
  // it.
  list.scrollToItem(list.item(30), QAbstractItemView::PositionAtTop);
  EXPECT_FALSE(ListBoxItemVisible(&list, 29));
  EXPECT_TRUE(ListBoxItemVisible(&list, 30));
  // with nothing at the bottom every item from the top on counts
  QListWidget shortList;
  for (int i = 0; i < 2; ++i) shortList.addItem("x");
  shortList.resize(120, 200);
  shortList.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&shortList));
  EXPECT_TRUE(ListBoxItemVisible(&shortList, 1));
  // Row 7 does not exist, but with empty space below the items there is no lower limit to compare
  // with. The function therefore does not tell whether a row exists.
  EXPECT_TRUE(ListBoxItemVisible(&shortList, 7));
}

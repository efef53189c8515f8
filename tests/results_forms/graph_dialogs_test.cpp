// The settings and curve properties dialogs driven as a person does: the
// window and its picture change on Ok, nothing changes on Cancel.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>

#include "results/forms/graph_dialogs.h"
#include "results/forms/graph_window.h"
#include "results/graphs/graph_texts.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw {
namespace {

// Opens the curve window's two modal dialogs, answers them from a handler and then checks the
// window, the curve, the picture and the message log. The handler goes to OnNextModal before
// ModifyCurve or ShowSettings is called, because the dialog is on screen during that call and has
// to be closed from within. Values seen while the dialog is open are stored in locals and checked
// after the call has returned. The tests start from one horizontal red curve at 0.5 on axes 0 to
// 10 and 0 to 1, so the pixel and range checks have known starting values.
struct GraphDialogsTest : ::testing::Test {
  std::unique_ptr<TQWCurvesGraphs> w;
  // SetUp passes this pointer to AddCurve and no test deletes it; the tests use it to look at the
  // curve that the window is showing.
  TGraphCurve* c = nullptr;
  // Built with the fixture, before SetUp creates the window, so it already exists when the window
  // is made.
  test::GuiLogCapture log;
  void SetUp() override {
    test::GuiApp();
    w = std::make_unique<TQWCurvesGraphs>();
    w->resize(600, 400);
    w->show();
    c = new TGraphCurve;
    // Red sits in the low byte of a colour, so 0x0000FF is red and the 0xFF0000 expected further
    // down is blue.
    c->SetColor(0x0000FF);
    // The 101 points run from x = 0 to x = 10 at one height, so the line's thickness can be
    // counted in pixel rows.
    for (int i = 0; i <= 100; i++) c->AddPoint(i * 0.1, 0.5);
    w->AddCurve(c);
    w->XAxis->SetRanges(0, 10, false);
    w->YAxis->SetRanges(0, 1, false);
    w->Redraw();
  }
  // A missing child is recorded as a failure and null is returned without stopping the test, so
  // callers that use the result at once rely on the name being right.
  template <class T>
  static T* Find(QWidget* d, const char* name) {
    auto* x = d->findChild<T*>(name);
    EXPECT_TRUE(x) << name;
    return x;
  }
  // Replaces the text by key presses instead of setText, so the input passes through the field's
  // own key handling. The old text is selected and deleted first, otherwise the new characters
  // would be added to it.
  static void Type(QWidget* d, const char* name, const QString& text) {
    auto* e = Find<QLineEdit>(d, name);
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, text);
  }
  // Counts exact matches, each adding 1 to the sum; a pixel blended with its neighbour's colour is
  // not counted.
  int CountColor(TGraphColor col) {
    const QImage& img = w->Picture();
    int n = 0;
    for (int y = 0; y < img.height(); y++)
      for (int x = 0; x < img.width(); x++) n += img.pixel(x, y) == ToQColor(col).rgb();
    return n;
  }
};

TEST_F(GraphDialogsTest, CurvePropertiesChangeTheCurve) {
  // Set before the dialog opens; the row count below then expects the picture to use the curve's
  // own width of 3.
  w->fUsePlotsWidthSettings = true;
  test::OnNextModal([](QWidget* d) {
    Find<QComboBox>(d, "ColorBox")->setCurrentIndex(12);  // blue
    Find<QSpinBox>(d, "seLineWidth")->setValue(3);
    Find<QComboBox>(d, "cbMarkers")->setCurrentIndex(4);
    Find<QCheckBox>(d, "cbMarkedLine")->setChecked(true);
    Find<QSpinBox>(d, "seMarkerSize")->setValue(11);
    Find<QCheckBox>(d, "chkSolidMarker")->setChecked(false);
    QTest::mouseClick(Find<QPushButton>(d, "btnOk"), Qt::LeftButton);
  });
  // Ok makes the call return true. The assertion ends the test here if it does not, since the
  // values below would then say nothing about the dialog.
  ASSERT_TRUE(w->ModifyCurve(c));
  EXPECT_EQ(c->Color(), 0xFF0000u);
  EXPECT_EQ(c->LineWidth(), 3);
  // The handler left the style alone, so a change of width and markers must keep it solid.
  EXPECT_EQ(c->LineStyle(), psSolid);
  EXPECT_EQ(c->MarkerIndex, 4);
  EXPECT_TRUE(c->MarkedLine);
  EXPECT_EQ(c->MarkerSize, 11);
  EXPECT_FALSE(c->SolidMarker);
  // Not one red pixel may remain, which shows that the picture was redrawn without a call to
  // Redraw here.
  EXPECT_EQ(CountColor(0x0000FF), 0);
  // a line 3 pixels wide across the field
  TPlotMapping m = w->Mapping(w->PaintBox()->width(), w->PaintBox()->height());
  // x = 5.05 lies halfway between the points at 5.0 and 5.1, so the sample is taken on the line
  // joining them.
  TGraphPoint q;
  m.Map(5.05, 0.5, q);
  int rows = 0;
  // Nine rows are examined around the line, from 4 above to 4 below, so a line that is too thick
  // gives more than 3 and one that is too thin gives less.
  for (int dy = -4; dy <= 4; dy++) rows += w->Picture().pixel(q.X, q.Y + dy) == ToQColor(0xFF0000).rgb();
  EXPECT_EQ(rows, 3);

  // a dashed style of a thin line
  test::OnNextModal([](QWidget* d) {
    // The width goes back from 3 to 1 before the style box is examined, because the box is
    // expected to be enabled for a thin line.
    Find<QSpinBox>(d, "seLineWidth")->setValue(1);
    auto* style = Find<QComboBox>(d, "cbLineStyle");
    EXPECT_TRUE(style->isEnabled());
    style->setCurrentIndex(1);
    QTest::mouseClick(Find<QPushButton>(d, "btnOk"), Qt::LeftButton);
  });
  ASSERT_TRUE(w->ModifyCurve(c));
  EXPECT_EQ(c->LineStyle(), psDash);
}

TEST_F(GraphDialogsTest, CurvePropertiesCancelAndWhite) {
  test::OnNextModal([](QWidget* d) {
    Find<QComboBox>(d, "ColorBox")->setCurrentIndex(12);
    Find<QCheckBox>(d, "VisibleCheck")->setChecked(false);
    QTest::mouseClick(Find<QPushButton>(d, "btnCancel"), Qt::LeftButton);
  });
  // Cancel must return false and drop both edits, the colour and the cleared visibility.
  EXPECT_FALSE(w->ModifyCurve(c));
  EXPECT_EQ(c->Color(), 0x0000FFu);
  EXPECT_TRUE(c->Visible());
  // The line crosses the whole field, so a bound of 100 proves that it is still drawn without
  // depending on the exact field width.
  EXPECT_GT(CountColor(0x0000FF), 100);

  // white answered with Cancel: only the visibility is applied
  foundation::Services().MessageBox = [](const TMessageRequest&, bool&) { return int32_t(mrCancel); };
  test::OnNextModal([](QWidget* d) {
    Find<QComboBox>(d, "ColorBox")->setCurrentIndex(15);
    Find<QComboBox>(d, "cbMarkers")->setCurrentIndex(2);
    Find<QCheckBox>(d, "VisibleCheck")->setChecked(false);
    QTest::mouseClick(Find<QPushButton>(d, "btnOk"), Qt::LeftButton);
  });
  // The result is not checked here; what counts is which of the three edits reached the curve.
  w->ModifyCurve(c);
  // The message box hook belongs to the shared services, so it is removed at once and later tests
  // do not get this answer.
  foundation::Services().MessageBox = nullptr;
  EXPECT_FALSE(c->Visible());
  EXPECT_EQ(c->Color(), 0x0000FFu);
  // Marker 2 was chosen in the dialog, yet the curve keeps index 0, so the refused colour holds
  // back the marker as well.
  EXPECT_EQ(c->MarkerIndex, 0);
  EXPECT_EQ(CountColor(0x0000FF), 0);
}

TEST_F(GraphDialogsTest, SettingsChangeRangesTitlesAndColours) {
  test::OnNextModal([](QWidget* d) {
    Type(d, "XMin", "2");
    Type(d, "XMax", "4");
    Type(d, "YMin", "-1");
    Type(d, "YMax", "3");
    Type(d, "EditCaption", "Phase");
    Type(d, "EdXLegend", "time");
    Type(d, "EdNameX", "s");
    Find<QCheckBox>(d, "chShowOrdinateValue")->setChecked(true);
    // The cast is unchecked and relies on ShowSettings opening this form. It gives access to the
    // colour member, so no second modal dialog is needed.
    auto* dlg = static_cast<TGeneralGrParamFrm*>(d);
    dlg->BackColor = 0xC0C0C0;  // as the colour dialog leaves it
    QTest::mouseClick(Find<QPushButton>(d, "ApplyBtn"), Qt::LeftButton);
  });
  ASSERT_TRUE(w->ShowSettings());
  EXPECT_EQ(w->XAxis->Min(), 2);
  EXPECT_EQ(w->XAxis->Max(), 4);
  EXPECT_EQ(w->YAxis->Min(), -1);
  EXPECT_EQ(w->YAxis->Max(), 3);
  EXPECT_EQ(w->GraphCaption(), "Phase");
  // The title is joined from resource text 30004, a dash and the caption, so it has to follow the
  // caption typed above.
  EXPECT_EQ(w->windowTitle().toStdString(), GetGraphResText(30004) + " - Phase");
  EXPECT_EQ(w->LegendX, "time");
  EXPECT_EQ(w->DimMarkAbscissa(), "s");
  EXPECT_TRUE(w->ShowOrdinateValue());
  // The corner pixel lies far from the curve and shows the background. It changes without a Redraw
  // in the test, so accepting the dialog must have redrawn the picture.
  EXPECT_EQ(w->Picture().pixel(2, 2), ToQColor(0xC0C0C0).rgb());
}

TEST_F(GraphDialogsTest, SettingsCancelAndRefusal) {
  // A deep copy keeps the old pixels whatever the window draws later, which makes the comparison
  // after Cancel meaningful.
  const QImage before = w->Picture().copy();
  test::OnNextModal([](QWidget* d) {
    Type(d, "XMin", "7");
    Type(d, "EditCaption", "Other");
    QTest::mouseClick(Find<QPushButton>(d, "CancelBtn"), Qt::LeftButton);
  });
  EXPECT_FALSE(w->ShowSettings());
  EXPECT_EQ(w->XAxis->Min(), 0);
  EXPECT_EQ(w->GraphCaption(), "");
  EXPECT_EQ(w->Picture(), before);

  // equal ends are refused and the dialog stays open
  bool stayed = false;
  test::OnNextModal([&](QWidget* d) {
    // The fixture's right end is 10, so a left end of 10 makes an interval of zero length.
    Type(d, "XMin", "10");
    QTest::mouseClick(Find<QPushButton>(d, "ApplyBtn"), Qt::LeftButton);
    // Read between the two clicks: after a refused Ok the dialog must still be visible. The Cancel
    // that follows is what ends the modal call.
    stayed = d->isVisible();
    QTest::mouseClick(Find<QPushButton>(d, "CancelBtn"), Qt::LeftButton);
  });
  EXPECT_FALSE(w->ShowSettings());
  EXPECT_TRUE(stayed);
  ASSERT_FALSE(log.lines.empty());
  // The text is searched for within the last line, so whatever the log puts around the message
  // does not matter.
  EXPECT_NE(log.lines.back().find(GetGraphResText(30001)), std::string::npos);
  EXPECT_EQ(w->XAxis->Max(), 10);
}

TEST_F(GraphDialogsTest, SettingsChecksInOrderAndKeepsControlsConsistent) {
  // The handler fills these while the dialog exists; the defaults are all false, so a handler that
  // did not run would fail the checks below.
  struct Seen {
    bool stayed = false, focusOnStep = false, widthsOff = false, widthsOnAgain = false;
  } seen;
  w->ManualStepX = 0;  // the window's own manual step, unused while automatic
  test::OnNextModal([&](QWidget* d) {
    auto* plots = Find<QCheckBox>(d, "cbPlotsSettings");
    plots->setChecked(true);
    seen.widthsOff = !Find<QSpinBox>(d, "seGraphsWidth")->isEnabled() && !Find<QSpinBox>(d, "seSelectedWidth")->isEnabled();
    plots->setChecked(false);
    seen.widthsOnAgain = Find<QSpinBox>(d, "seGraphsWidth")->isEnabled();
    // equal filter ends pass; a manual x step of 0 fails though the automatic step is on
    Find<QCheckBox>(d, "cbFilter")->setChecked(true);
    Type(d, "ceFilter_Min", "0.5");
    Type(d, "ceFilter_Max", "0.5");
    EXPECT_TRUE(Find<QCheckBox>(d, "cbAutoStepX")->isChecked());
    EXPECT_FALSE(Find<QLineEdit>(d, "ceStepX")->isEnabled());
    QTest::mouseClick(Find<QPushButton>(d, "ApplyBtn"), Qt::LeftButton);
    seen.stayed = d->isVisible();
    // Despite its name this does not look at keyboard focus. It checks that the top page now in
    // front contains the step field.
    seen.focusOnStep = Find<QTabWidget>(d, "PageControl")->currentWidget()->isAncestorOf(Find<QLineEdit>(d, "ceStepX"));
    QTest::mouseClick(Find<QPushButton>(d, "CancelBtn"), Qt::LeftButton);
  });
  EXPECT_FALSE(w->ShowSettings());
  EXPECT_TRUE(seen.widthsOff);
  EXPECT_TRUE(seen.widthsOnAgain);
  EXPECT_TRUE(seen.stayed);
  EXPECT_TRUE(seen.focusOnStep);
  ASSERT_FALSE(log.lines.empty());
  // The step message is the last one logged, so the equal filter ends of 0.5 were not what stopped
  // the dialog.
  EXPECT_NE(log.lines.back().find(GetGraphResText(30003)), std::string::npos);
}

TEST_F(GraphDialogsTest, SettingsSubPagesAreReachedThroughTheirTabs) {
  // page, its page control, its sub-page, the group box holding the control
  // (empty: it stands on the sub-page itself) with its caption, and the control
  struct Row {
    const char *page, *pages, *sub, *group, *caption, *control;
  };
  const Row rows[] = {
      {"tsAxis", "PageControlAxes", "TabSheet1", "", "", "cbSquare"},
      {"tsAxis", "PageControlAxes", "TabSheet1", "", "", "ceFilter_Max"},
      {"tsAxis", "PageControlAxes", "TabSheet2", "gbStep", "Scale divisions", "cbAutoStepX"},
      {"tsAxis", "PageControlAxes", "TabSheet2", "gbStep", "Scale divisions", "ceStepX"},
      {"tsAxis", "PageControlAxes", "TabSheet2", "gbStep", "Scale divisions", "cbAutoStepY"},
      {"tsAxis", "PageControlAxes", "TabSheet2", "gbStep", "Scale divisions", "ceStepY"},
      {"tsAxis", "PageControlAxes", "TabSheet2", "gbScale", "Scale factors", "cbAutoScaleX"},
      {"tsAxis", "PageControlAxes", "TabSheet2", "gbScale", "Scale factors", "ceScaleX"},
      {"tsAxis", "PageControlAxes", "TabSheet2", "gbScale", "Scale factors", "cbAutoScaleY"},
      {"tsAxis", "PageControlAxes", "TabSheet2", "gbScale", "Scale factors", "ceScaleY"},
      {"tsAxis", "PageControlAxes", "TabSheet2", "gbAxisNames", "Legends", "edNameY"},
      {"tsAxis", "PageControlAxes", "TabSheet3", "", "", "seLegendSize"},
      {"tsDesign", "PageControlDesign", "tsSizes", "gbWidths", "Sizes", "seAxesWidth"},
      {"tsDesign", "PageControlDesign", "tsSizes", "gbWidths", "Sizes", "seFrameWidth"},
      {"tsDesign", "PageControlDesign", "tsSizes", "gbWidths", "Sizes", "seGraphsWidth"},
      {"tsDesign", "PageControlDesign", "tsSizes", "gbWidths", "Sizes", "seSelectedWidth"},
      {"tsDesign", "PageControlDesign", "tsSizes", "", "", "seFontSize"},
      {"tsDesign", "PageControlDesign", "tsSizes", "", "", "imExample"},
      {"tsDesign", "PageControlDesign", "tsSpaces", "bgSpacesScreen", "On screen", "seOfsRight"},
      {"tsDesign", "PageControlDesign", "tsPageParameters", "gbPrintSpaces", "Margin", "sePrnOfsLeft"},
  };
  // the group box (or sub-page) a control stands in, and that box's caption
  auto holder = [](QWidget* control) {
    // Looks at the direct parent alone. The step field gives "gbStep|Scale divisions", while a
    // control standing on a sub-page gives that page's name and an empty caption, as in
    // "TabSheet1|".
    QWidget* p = control->parentWidget();
    auto* box = qobject_cast<QGroupBox*>(p);
    return std::string((box ? box : p)->objectName().toStdString()) + "|" + (box ? box->title().toStdString() : "");
  };
  // clicks the tab of the page named `name` in the tab bar of `t`
  auto clickTab = [](QTabWidget* t, const char* name) {
    for (int i = 0; i < t->count(); i++)
      if (t->widget(i)->objectName() == name) {
        // Clicks the middle of the real tab rather than setting the index, which would also work
        // for a tab a person cannot reach.
        QTest::mouseClick(t->tabBar(), Qt::LeftButton, {}, t->tabBar()->tabRect(i).center());
        return true;
      }
    return false;
  };
  struct Seen {
    std::vector<std::string> unreached, misplaced;
    // The indexes start at -1, so a handler that does not run cannot pass for a first page with
    // index 0.
    int topPages = 0, firstAxes = -1, firstDesign = -1;
    bool stepShown = false, scaleOn = false;
  } seen;
  w->ManualStepY = 0;  // unused while automatic, still refused
  test::OnNextModal([&](QWidget* d) {
    auto* top = Find<QTabWidget>(d, "PageControl");
    seen.topPages = top->count();
    for (const Row& r : rows) {
      auto* pages = Find<QTabWidget>(d, r.pages);
      auto* control = Find<QWidget>(d, r.control);
      // Find has already recorded the failure, so the row is skipped and the remaining rows are
      // still examined.
      if (!pages || !control) continue;
      // The order matters: the outer page is brought forward first, then the sub-page inside it.
      // The last test demands an area not clipped away or covered, which isVisible alone does not
      // show.
      const bool reached = clickTab(top, r.page) && clickTab(pages, r.sub) && top->currentWidget()->objectName() == r.page &&
                           pages->currentWidget()->objectName() == r.sub && control->isVisible() &&
                           !control->visibleRegion().isEmpty();
      if (!reached) seen.unreached.push_back(std::string(r.sub) + "/" + r.control);
      // An empty group name falls back to the sub-page, which gives the same form of text as
      // holder.
      const std::string want = std::string(*r.group ? r.group : r.sub) + "|" + r.caption;
      if (holder(control) != want) seen.misplaced.push_back(std::string(r.control) + " in " + holder(control));
    }
    // a click on a check box of the marking page works it
    clickTab(top, "tsAxis");
    clickTab(Find<QTabWidget>(d, "PageControlAxes"), "TabSheet2");
    auto* autoScale = Find<QCheckBox>(d, "cbAutoScaleX");
    const bool before = autoScale->isChecked();
    // The click lands near the left edge, on the box itself, because the middle of a wide check
    // box may lie outside its sensitive part.
    QTest::mouseClick(autoScale, Qt::LeftButton, {}, QPoint(6, autoScale->height() / 2));
    // Holds from either starting state: if automatic scaling was on, the click turns it off and
    // the field must be enabled; if it was off, the field must be disabled.
    seen.scaleOn = autoScale->isChecked() != before && Find<QSpinBox>(d, "ceScaleX")->isEnabled() == before;
    // from another page a refused manual step brings its own pages to the front
    clickTab(Find<QTabWidget>(d, "PageControlAxes"), "TabSheet3");
    clickTab(top, "tsDesign");
    clickTab(Find<QTabWidget>(d, "PageControlDesign"), "tsSpaces");
    QTest::mouseClick(Find<QPushButton>(d, "ApplyBtn"), Qt::LeftButton);
    // A widget on a hidden tab is not visible, so this is true only if both the axes page and its
    // inner page were brought forward.
    seen.stepShown = Find<QLineEdit>(d, "ceStepY")->isVisible();
    QTest::mouseClick(Find<QPushButton>(d, "CancelBtn"), Qt::LeftButton);
  });
  EXPECT_FALSE(w->ShowSettings());
  // The message after the check is evaluated only on failure, so front() is not called on an empty
  // list.
  EXPECT_TRUE(seen.unreached.empty()) << seen.unreached.front();
  EXPECT_TRUE(seen.misplaced.empty()) << seen.misplaced.front();
  EXPECT_EQ(seen.topPages, 3);  // window, axes, design
  EXPECT_TRUE(seen.scaleOn);
  EXPECT_TRUE(seen.stepShown);
  ASSERT_FALSE(log.lines.empty());
  EXPECT_NE(log.lines.back().find(GetGraphResText(30003)), std::string::npos);

  // opened again, every page control shows its first page
  test::OnNextModal([&](QWidget* d) {
    // The first opening ended on other sub-pages, so index 0 shows that the last position is not
    // carried over.
    seen.firstAxes = Find<QTabWidget>(d, "PageControlAxes")->currentIndex();
    seen.firstDesign = Find<QTabWidget>(d, "PageControlDesign")->currentIndex();
    QTest::mouseClick(Find<QPushButton>(d, "CancelBtn"), Qt::LeftButton);
  });
  EXPECT_FALSE(w->ShowSettings());
  EXPECT_EQ(seen.firstAxes, 0);
  EXPECT_EQ(seen.firstDesign, 0);
}

}  // namespace
}  // namespace qw

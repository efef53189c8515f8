// The filter page of the filtering window's settings dialog, opened from the
// list's menu and clicked as a person would: OK gives the window the page's
// filter, a band upside down is refused on the page with message 28, Cancel
// changes nothing, the default button stores the page as the defaults.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

#include "foundation/messages.h"
#include "results/forms/filter_dialogs.h"
#include "results/forms/var_graphs.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw {
namespace filterpage {
namespace {

struct FilterPageTest : ::testing::Test {
  test::GuiLogCapture log;
  std::unique_ptr<TQWFilterGraphs> w;
  void SetUp() override {
    test::GuiApp();
    w = std::make_unique<TQWFilterGraphs>();
    w->resize(600, 400);
    w->show();
    w->Filter = {TFilterType::Low_Pass, 0, 10, TPassType::AbsoluteValue, 12, true};
  }
  template <class T>
  static T* Find(QWidget* d, const char* name) {
    auto* x = d->findChild<T*>(name);
    EXPECT_TRUE(x) << name;
    return x;
  }
  void OpenSettings() { w->VarsList()->findChild<QAction*>("miParameters")->trigger(); }
  int Said(int32_t id) const {
    int n = 0;
    for (const std::string& l : log.lines) n += l.find(GetResText(id)) != std::string::npos;
    return n;
  }
};

TEST_F(FilterPageTest, OkGivesTheWindowThePageAndABandUpsideDownIsRefused) {
  bool shown = false, refusedOnThePage = false, stayedOpen = false;
  test::OnNextModal([&](QWidget* d) {
    ASSERT_TRUE(qobject_cast<TFilterGrParamFrm*>(d));
    auto* pages = Find<QTabWidget>(d, "PageControl");
    QWidget* page = Find<QWidget>(d, "tsFreqFilter");
    ASSERT_TRUE(page && pages);
    // the fifth page, or the last while the general pages are fewer
    EXPECT_EQ(pages->indexOf(page), std::min(4, pages->count() - 1));
    // the page shows the window's filter
    auto* kind = Find<QComboBox>(page, "cbFilterType");
    auto* low = Find<QDoubleSpinBox>(page, "seLowFreq");
    auto* high = Find<QDoubleSpinBox>(page, "seHighFreq");
    shown = kind->currentIndex() == 0 && high->value() == 10 && !low->isEnabled() &&
            Find<QSpinBox>(page, "seOrder")->isHidden() && Find<QRadioButton>(page, "rbHertz")->isChecked();
    pages->setCurrentIndex(0);
    kind->setCurrentIndex(static_cast<int>(TFilterType::Band_Pass));
    low->setValue(5);
    high->setValue(2);
    QTest::mouseClick(Find<QPushButton>(d, "ApplyBtn"), Qt::LeftButton);
    stayedOpen = d->isVisible();
    refusedOnThePage = pages->currentWidget() == page;
    high->setValue(8);
    QTest::mouseClick(Find<QPushButton>(d, "ApplyBtn"), Qt::LeftButton);
  });
  OpenSettings();
  EXPECT_TRUE(shown);
  EXPECT_TRUE(stayedOpen);
  EXPECT_TRUE(refusedOnThePage);
  EXPECT_EQ(Said(28), 1);
  EXPECT_TRUE(FilterParamsEqual(w->Filter, TFilterParam{TFilterType::Band_Pass, 5, 8, TPassType::AbsoluteValue, 12, true}));

  // fractions of the Nyquist frequency and a Butterworth order
  test::OnNextModal([&](QWidget* d) {
    Find<QComboBox>(d, "cbFilterType")->setCurrentIndex(static_cast<int>(TFilterType::Low_Butterworth));
    QTest::mouseClick(Find<QRadioButton>(d, "rbFraction"), Qt::LeftButton);
    EXPECT_EQ(Find<QDoubleSpinBox>(d, "seHighFreq")->value(), 1.0);  // 8 is above 1
    Find<QDoubleSpinBox>(d, "seHighFreq")->setValue(0.25);
    Find<QSpinBox>(d, "seOrder")->setValue(3);
    QTest::mouseClick(Find<QPushButton>(d, "ApplyBtn"), Qt::LeftButton);
  });
  OpenSettings();
  EXPECT_TRUE(FilterParamsEqual(w->Filter,
                                TFilterParam{TFilterType::Low_Butterworth, 0, 0.25, TPassType::FractionValue, 3, true}));
  // the window's block stores what the page set
  std::vector<std::string> lines;
  w->Save(lines);
  std::string text;
  for (auto& l : lines) text += l + "\n";
  EXPECT_NE(text.find("filterorder=3;"), std::string::npos) << text;
}

TEST_F(FilterPageTest, CancelChangesNothingAndDefaultStoresThePage) {
  const TFilterParam start = w->Filter;
  test::OnNextModal([&](QWidget* d) {
    Find<QComboBox>(d, "cbFilterType")->setCurrentIndex(static_cast<int>(TFilterType::High_Pass));
    QTest::mouseClick(Find<QPushButton>(d, "CancelBtn"), Qt::LeftButton);
  });
  OpenSettings();
  EXPECT_TRUE(FilterParamsEqual(w->Filter, start));

  const TFilterParam before = DefaultFilterParam, stored = ReadWindowFilterDefaults();
  test::OnNextModal([&](QWidget* d) {
    Find<QComboBox>(d, "cbFilterType")->setCurrentIndex(static_cast<int>(TFilterType::High_Butterworth));
    Find<QDoubleSpinBox>(d, "seLowFreq")->setValue(4);
    Find<QSpinBox>(d, "seOrder")->setValue(6);
    QTest::mouseClick(Find<QPushButton>(d, "DefaultBtn"), Qt::LeftButton);
    QTest::mouseClick(Find<QPushButton>(d, "CancelBtn"), Qt::LeftButton);
  });
  OpenSettings();
  // the defaults changed, the window did not
  EXPECT_TRUE(FilterParamsEqual(w->Filter, start));
  const TFilterParam r = ReadWindowFilterDefaults();
  EXPECT_EQ(r.FilterType, TFilterType::High_Butterworth);
  EXPECT_EQ(r.LowFreq, 4);
  EXPECT_EQ(r.FilterOrder, 6);
  EXPECT_EQ(DefaultFilterParam.FilterType, TFilterType::High_Butterworth);
  EXPECT_EQ(DefaultFilterParam.FilterOrder, 6);
  // a new filtering window starts from them
  TQWFilterGraphs fresh;
  EXPECT_EQ(fresh.Filter.FilterType, TFilterType::High_Butterworth);
  EXPECT_EQ(fresh.Filter.LowFreq, 4);
  // a refused page stores nothing
  test::OnNextModal([&](QWidget* d) {
    Find<QComboBox>(d, "cbFilterType")->setCurrentIndex(static_cast<int>(TFilterType::Band_Stop));
    Find<QDoubleSpinBox>(d, "seLowFreq")->setValue(7);
    Find<QDoubleSpinBox>(d, "seHighFreq")->setValue(1);
    QTest::mouseClick(Find<QPushButton>(d, "DefaultBtn"), Qt::LeftButton);
    QTest::mouseClick(Find<QPushButton>(d, "CancelBtn"), Qt::LeftButton);
  });
  OpenSettings();
  EXPECT_EQ(ReadWindowFilterDefaults().FilterType, TFilterType::High_Butterworth);
  EXPECT_EQ(Said(28), 1);
  WriteFilterDefaults(stored, false);
  DefaultFilterParam = before;
}

// The variable window's own rows of the same dialog: the curve widths and
// the ruler's interval show the window's values, OK gives them to the window
// and its variables, Cancel leaves them.
TEST_F(FilterPageTest, TheWindowsRowsShowAndSetTheWidthsAndTheRulersInterval) {
  auto* v = new TCustomGraphVar;
  w->AddGraphVar(v, true);
  w->SetGraphsWidth(2);
  w->SetSelectedWidth(4);
  w->SetFilter_Min(0.5);
  w->SetFilter_Max(1.5);
  bool shown = false;
  test::OnNextModal([&](QWidget* d) {
    auto* use = Find<QCheckBox>(d, "cbFilter");
    auto* from = Find<QLineEdit>(d, "ceFilter_Min");
    auto* to = Find<QLineEdit>(d, "ceFilter_Max");
    shown = Find<QSpinBox>(d, "seGraphsWidth")->value() == 2 && Find<QSpinBox>(d, "seSelectedWidth")->value() == 4 &&
            !use->isChecked() && from->text() == "0.5" && to->text() == "1.5" && !from->isEnabled();
    Find<QSpinBox>(d, "seGraphsWidth")->setValue(3);
    Find<QSpinBox>(d, "seSelectedWidth")->setValue(5);
    QTest::mouseClick(use, Qt::LeftButton);
    EXPECT_TRUE(from->isEnabled());
    from->setText("0.25");
    to->setText("2");
    QTest::mouseClick(Find<QPushButton>(d, "ApplyBtn"), Qt::LeftButton);
  });
  OpenSettings();
  EXPECT_TRUE(shown);
  EXPECT_EQ(w->GraphsWidth(), 3);
  EXPECT_EQ(w->SelectedWidth(), 5);
  EXPECT_EQ(v->Curve()->Width(), 3);
  EXPECT_TRUE(w->UseFilter());
  EXPECT_DOUBLE_EQ(w->Filter_Min(), 0.25);
  EXPECT_DOUBLE_EQ(w->Filter_Max(), 2.0);
  EXPECT_TRUE(v->UseFilter());
  EXPECT_FLOAT_EQ(v->Filter_Min(), 0.25f);
  EXPECT_FLOAT_EQ(v->Filter_Max(), 2.0f);

  // an interval upside down keeps the dialog open; Cancel then changes nothing
  bool stayedOpen = false;
  test::OnNextModal([&](QWidget* d) {
    Find<QSpinBox>(d, "seGraphsWidth")->setValue(7);
    Find<QLineEdit>(d, "ceFilter_Min")->setText("3");
    QTest::mouseClick(Find<QPushButton>(d, "ApplyBtn"), Qt::LeftButton);
    stayedOpen = d->isVisible();
    QTest::mouseClick(Find<QPushButton>(d, "CancelBtn"), Qt::LeftButton);
  });
  OpenSettings();
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(w->GraphsWidth(), 3);
  EXPECT_DOUBLE_EQ(w->Filter_Min(), 0.25);
  EXPECT_TRUE(w->UseFilter());
}

// The logarithmic rows: without logarithmic axes offered they are unchecked
// and disabled and OK keeps the axes' scales; offered, they show the scales,
// and a changed one takes effect with a full view of the decimal exponents.
TEST_F(FilterPageTest, TheLogarithmicRowsFollowWhetherTheWindowOffersThem) {
  TSingleArray x{1, 10, 100, 1000}, y{0.01f, 1, 100, 10000};
  w->CreateGraphVar(x, y, "decades", 0x0000FF, false, false, 0);
  struct Case {
    bool enabled, logXBefore;
    bool clickX, clickY;
    bool shownX, rowsEnabled;  // what the rows show
    bool logXAfter, logYAfter;
  } cases[] = {
      {false, true, false, false, false, false, true, false},  // not offered: the scale stays
      {true, false, true, false, false, true, true, false},
      {true, true, true, true, true, true, false, true},
      {true, false, false, false, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.enabled << c.logXBefore << c.clickX << c.clickY);
    w->SetLogarithmicEnabled(c.enabled);
    w->XAxis->LogarithmicScale = c.logXBefore;
    w->YAxis->LogarithmicScale = false;
    w->XAxis->SetRanges(-5, 5000, true);
    w->YAxis->SetRanges(-5, 20000, true);
    bool shownX = !c.shownX, rowsEnabled = !c.rowsEnabled;
    test::OnNextModal([&](QWidget* d) {
      auto* lx = Find<QCheckBox>(d, "cbLogarithmicX");
      auto* ly = Find<QCheckBox>(d, "cbLogarithmicY");
      shownX = lx->isChecked();
      rowsEnabled = lx->isEnabled() && ly->isEnabled();
      EXPECT_FALSE(ly->isChecked());
      if (c.clickX) QTest::mouseClick(lx, Qt::LeftButton);
      if (c.clickY) QTest::mouseClick(ly, Qt::LeftButton);
      QTest::mouseClick(Find<QPushButton>(d, "ApplyBtn"), Qt::LeftButton);
    });
    OpenSettings();
    EXPECT_EQ(shownX, c.shownX);
    EXPECT_EQ(rowsEnabled, c.rowsEnabled);
    EXPECT_EQ(w->XAxis->LogarithmicScale, c.logXAfter);
    EXPECT_EQ(w->YAxis->LogarithmicScale, c.logYAfter);
    if (c.clickX || c.clickY) {
      // the full view of what is shown: exponents 0 .. 3 (or 1 .. 1000) and -2 .. 4
      const double x0 = c.logXAfter ? 0 : 1, x1 = c.logXAfter ? 3 : 1000;
      EXPECT_LE(w->XAxis->Min(), x0);
      EXPECT_GE(w->XAxis->Max(), x1);
      EXPECT_LT(w->XAxis->Max() - w->XAxis->Min(), 1.5 * (x1 - x0));
      if (c.logYAfter) {
        EXPECT_NEAR(w->YAxis->Min(), -2 - 0.3, 1e-6);  // 0.01 in single precision
        EXPECT_NEAR(w->YAxis->Max(), 4 + 0.3, 1e-6);
      }
    } else {
      EXPECT_EQ(w->XAxis->Max(), 5000);  // no full view
    }
  }
  // a copy of the window offers them as well
  TQWFilterGraphs copy;
  copy.AssignGr(w.get(), false);
  EXPECT_TRUE(copy.LogarithmicEnabled());
}

}  // namespace
}  // namespace filterpage
}  // namespace qw

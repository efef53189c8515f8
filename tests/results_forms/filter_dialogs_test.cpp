// The filter parameter dialog, clicked as a person would.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include "foundation/messages.h"
#include "foundation/services.h"
#include "results/forms/filter_dialogs.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw {
namespace {

// Widgets need a running Qt application before the first one is constructed, so every test here
// gets it from SetUp before its body builds a dialog.
class FilterParForm : public testing::Test {
 protected:
  void SetUp() override { test::GuiApp(); }
};

// Stands in for the message box service while it lives: each request's text is kept in shown and
// answered with mrOk, so a test can count refusals without a box waiting for a click. The handler
// captures this, so the object must stay where it was built. The destructor clears the service
// instead of putting back an earlier handler, so two catchers must not overlap.
struct MessageCatcher {
  std::vector<std::string> shown;
  MessageCatcher() {
    foundation::Services().MessageBox = [this](const TMessageRequest& r, bool&) {
      shown.push_back(r.Msg);
      return int32_t(mrOk);
    };
  }
  ~MessageCatcher() { foundation::Services().MessageBox = nullptr; }
};

// Follows one dialog from a refused OK to an accepted one. The band starts as 2 to 8; a lower
// value of 9 lies above 8 and is refused, while 3 passes.
TEST_F(FilterParForm, BandBelowItsLowerFrequencyIsRefused) {
  MessageCatcher msgs;
  TFilterParForm d;
  const TFilterParam start{TFilterType::Band_Pass, 2, 8, TPassType::AbsoluteValue, 12, true};
  d.SetFilterParam(start);
  d.show();
  d.seLowFreq->setValue(9);
  QTest::mouseClick(d.ApplyBtn, Qt::LeftButton);
  ASSERT_EQ(msgs.shown.size(), 1u);
  EXPECT_EQ(msgs.shown[0], GetResText(28));
  EXPECT_TRUE(d.isVisible());  // stays open
  EXPECT_NE(d.result(), QDialog::Accepted);
  // The box shows 9 by now, but the record still holds 2: a refused OK must not write the controls
  // back.
  EXPECT_TRUE(FilterParamsEqual(d.lFilterParam(), start));
  // a low pass has no lower frequency to compare
  d.cbFilterType->setCurrentIndex(static_cast<int>(TFilterType::Low_Pass));
  EXPECT_FALSE(d.seLowFreq->isEnabled());
  EXPECT_TRUE(d.seOrder->isHidden());
  // Back to a band kind, where the two frequencies are compared again. The upper box still holds
  // the 8 it was given at the start, so 3 to 8 is in order.
  d.cbFilterType->setCurrentIndex(static_cast<int>(TFilterType::Band_Stop));
  d.seLowFreq->setValue(3);
  QTest::mouseClick(d.ApplyBtn, Qt::LeftButton);
  // Still the one message from the first click, so the second was accepted silently.
  EXPECT_EQ(msgs.shown.size(), 1u);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_TRUE(FilterParamsEqual(d.lFilterParam(),
                                TFilterParam{TFilterType::Band_Stop, 3, 8, TPassType::AbsoluteValue, 12, true}));
}

TEST_F(FilterParForm, ControlsFollowTheKindAndTheUnits) {
  TFilterParForm d;
  d.SetFilterParam(TFilterParam{TFilterType::Low_Butterworth, 0.5, 25, TPassType::AbsoluteValue, 4, true});
  d.show();
  EXPECT_FALSE(d.seLowFreq->isEnabled());
  EXPECT_TRUE(d.seOrder->isVisible());
  EXPECT_EQ(d.seOrder->value(), 4);
  // fractions: an upper value of 25 becomes 1, a lower value of 0.5 stays
  QTest::mouseClick(d.rbFraction, Qt::LeftButton);
  // Both boxes keep their numbers when the unit changes, and only the new maximum of 1 cuts them:
  // 25 is lowered to it, 0.5 already fits.
  EXPECT_EQ(d.seHighFreq->value(), 1.0);
  EXPECT_EQ(d.seLowFreq->value(), 0.5);
  EXPECT_EQ(d.seHighFreq->maximum(), 1.0);
  // the moving average: a width in abscissa units
  d.cbFilterType->setCurrentIndex(static_cast<int>(TFilterType::LowRectangular));
  EXPECT_EQ(d.lHighFreq->text().toStdString(), GetResText(9));
  // The click above had chosen fractions; picking this kind moves the choice back to hertz and
  // locks the other button.
  EXPECT_TRUE(d.rbHertz->isChecked());
  EXPECT_FALSE(d.rbFraction->isEnabled());
  EXPECT_TRUE(d.seOrder->isHidden());
  d.cbFilterType->setCurrentIndex(static_cast<int>(TFilterType::High_Butterworth));
  EXPECT_EQ(d.lHighFreq->text().toStdString(), GetResText(10));
  EXPECT_FALSE(d.seHighFreq->isEnabled());
  EXPECT_TRUE(d.seLowFreq->isEnabled());
  // Cancel keeps the record
  QTest::mouseClick(d.CancelBtn, Qt::LeftButton);
  // The kind was changed twice and the upper box cut to 1, yet the record still has the first kind
  // and 25, since only the controls were touched.
  EXPECT_EQ(d.lFilterParam().FilterType, TFilterType::Low_Butterworth);
  EXPECT_EQ(d.lFilterParam().HighFreq, 25);
}

// The default button has two targets, the stored defaults and the global DefaultFilterParam, and
// both are checked.
TEST_F(FilterParForm, DefaultButtonStoresTheControls) {
  const TFilterParam before = DefaultFilterParam;
  TFilterParForm d;
  d.SetFilterParam(TFilterParam{TFilterType::High_Pass, 4, 0, TPassType::AbsoluteValue, 6, false});
  d.show();
  QTest::mouseClick(d.DefaultBtn, Qt::LeftButton);
  const TFilterParam r = ReadWindowFilterDefaults();
  EXPECT_EQ(r.FilterType, TFilterType::High_Pass);
  EXPECT_EQ(r.LowFreq, 4);
  EXPECT_EQ(r.FilterOrder, 6);
  EXPECT_EQ(DefaultFilterParam.FilterType, TFilterType::High_Pass);
  // The global's Filter20Hz is expected to keep its former value, unlike the kind.
  EXPECT_EQ(DefaultFilterParam.Filter20Hz, before.Filter20Hz);
  DefaultFilterParam = before;
}

// Parameters out of range, typed as a person would: a band upside down is
// refused by OK and by the default button with message 28 and changes
// neither the record nor the stored defaults; values beyond the spin ranges
// (an order of 0 or 30, a fraction of 25) are not taken.
TEST_F(FilterParForm, OutOfRangeParametersAreSaidAndChangeNothing) {
  // Both places that hold defaults are overwritten below, so both are saved for the end of the
  // test.
  const TFilterParam before = DefaultFilterParam, storedBefore = ReadWindowFilterDefaults();
  // High_Pass is neither of the band kinds tried below, so a refused dialog that wrote its
  // defaults anyway would show up in the comparison.
  const TFilterParam stored{TFilterType::High_Pass, 3, 0, TPassType::AbsoluteValue, 7, true};
  WriteFilterDefaults(stored, false);
  struct Case {
    TFilterType kind;
    const char* button;
  } cases[] = {{TFilterType::Band_Pass, "ApplyBtn"}, {TFilterType::Band_Stop, "ApplyBtn"},
               {TFilterType::Band_Pass, "DefaultBtn"}, {TFilterType::Band_Stop, "DefaultBtn"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.kind) << " " << c.button);
    // A fresh catcher for each case keeps the expected count at one; declared before the dialog,
    // it also outlives it.
    MessageCatcher msgs;
    TFilterParForm d;
    const TFilterParam start{c.kind, 1, 4, TPassType::AbsoluteValue, 12, true};
    d.SetFilterParam(start);
    d.show();
    // Selecting the text first makes the typed 6 replace the old 1 instead of joining it; Tab then
    // leaves the box, which makes it take the text.
    d.seLowFreq->selectAll();
    QTest::keyClicks(d.seLowFreq, "6");
    QTest::keyClick(d.seLowFreq, Qt::Key_Tab);
    // The 6 must really have arrived, above the upper 4, or the refusal below would prove nothing.
    ASSERT_EQ(d.seLowFreq->value(), 6.0);
    QTest::mouseClick(d.findChild<QPushButton*>(c.button), Qt::LeftButton);
    ASSERT_EQ(msgs.shown.size(), 1u);
    EXPECT_EQ(msgs.shown[0], GetResText(28));
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(FilterParamsEqual(d.lFilterParam(), start));
    EXPECT_TRUE(FilterParamsEqual(ReadWindowFilterDefaults(), stored));
    EXPECT_EQ(DefaultFilterParam.FilterType, TFilterType::High_Pass);
  }
  // typed beyond the ranges
  TFilterParForm d;
  // A Butterworth kind makes the order box usable, and fractions limit the upper frequency to 1.
  d.SetFilterParam(TFilterParam{TFilterType::Low_Butterworth, 0, 0.5, TPassType::FractionValue, 6, true});
  d.show();
  // One value on each side of the permitted 1 to 20. Only the range is checked, not which number
  // the box settles on.
  for (const char* typed : {"0", "30"}) {
    d.seOrder->selectAll();
    QTest::keyClicks(d.seOrder, typed);
    QTest::keyClick(d.seOrder, Qt::Key_Tab);
    EXPECT_GE(d.seOrder->value(), 1) << typed;
    EXPECT_LE(d.seOrder->value(), 20) << typed;
  }
  d.seHighFreq->selectAll();
  QTest::keyClicks(d.seHighFreq, "25");
  QTest::keyClick(d.seHighFreq, Qt::Key_Tab);
  EXPECT_LE(d.seHighFreq->value(), 1.0);
  QTest::mouseClick(d.ApplyBtn, Qt::LeftButton);
  EXPECT_LE(d.lFilterParam().HighFreq, 1.0);
  EXPECT_GE(d.lFilterParam().FilterOrder, 1);
  EXPECT_LE(d.lFilterParam().FilterOrder, 20);
  // Stored defaults go back first and the global last, so the global ends up right even if the
  // write changes it.
  WriteFilterDefaults(storedBefore, false);
  DefaultFilterParam = before;
}

}  // namespace
}  // namespace qw

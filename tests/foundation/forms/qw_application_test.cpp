// The program's application object under a user's comma-decimal locale: the
// process starts as such a user starts it; numbers then read and write with
// "." in the C library, in Qt and in a spin box typed as a person types,
// while the user's locale stays the system's.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLocale>
#include <QTest>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace {

TEST(ProgramFormatSettings, NumbersUseAPointUnderACommaLocale) {
  InLocaleProcess(kCommaLocale, [] {
    GuiApp();
    // the user's own locale is there, for what may follow it
    EXPECT_EQ(QLocale::system().decimalPoint(), ",");
    EXPECT_NE(std::string(std::setlocale(LC_TIME, nullptr)).find("de_DE"), std::string::npos);
    // the C library's conversions
    char b[64];
    std::snprintf(b, sizeof b, "%.2f %g %.3E", 4.5, 0.05, 1234.5);
    EXPECT_STREQ(b, "4.50 0.05 1.234E+03");
    EXPECT_EQ(std::strtod("4.5", nullptr), 4.5);
    // Qt's numbers: no group separator either
    EXPECT_EQ(QLocale().toString(1234.5, 'f', 1).toStdString(), "1234.5");
    EXPECT_EQ(QLocale().toDouble("4.5"), 4.5);
    // a spin box: "4.5" typed over its text and Enter
    QDoubleSpinBox box;
    box.setDecimals(3);
    box.setRange(0.0, 1e6);
    box.setValue(10.0);
    EXPECT_EQ(box.text().toStdString(), "10.000");
    ASSERT_TRUE(ShowActive(box));
    box.setFocus();
    QApplication::processEvents();
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    QTest::keyClick(focused, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(focused, "4.5");
    QTest::keyClick(focused, Qt::Key_Return);
    EXPECT_EQ(box.value(), 4.5);
    EXPECT_EQ(box.text().toStdString(), "4.500");
  });
}

}  // namespace
}  // namespace qw::test

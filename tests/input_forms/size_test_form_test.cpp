// The measuring form of the start-up: the property panel's width follows the
// screen's font, the wizards made afterwards take it, and the form is gone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QLineEdit>

#include <memory>

#include "input/forms/qw_wizard_form.h"
#include "input/forms/size_test_form.h"
#include "input/forms/wizard_panels.h"
#include "input/forms/wizard_form.h"
#include "tests/foundation/forms/gui_test_util.h"

namespace qw::test {
namespace QW_UNIT {

TEST(SizeTestForm, TheInspectorWidthFollowsTheFontAndTheWizardsTakeIt) {
  GuiLogCapture log;
  const int32_t kept = InspectorWidth;
  const QFont font = QApplication::font();
  struct Case {
    int pointSize;
  };
  int last = 0;
  for (const Case& c : {Case{8}, Case{16}, Case{24}}) {
    SCOPED_TRACE(c.pointSize);
    QFont f = font;
    f.setPointSize(c.pointSize);
    QApplication::setFont(f);
    InspectorWidth = 1;
    TSizeTestForm::MeasureInspectorWidth();
    // the edit box holds at least 22 average characters, with a label of 14 before it
    const int avg = QFontMetrics(f).averageCharWidth();
    EXPECT_GE(InspectorWidth, 36 * avg + 30);
    EXPECT_LE(InspectorWidth, 36 * avg + 30 + 60);
    EXPECT_GT(InspectorWidth, last);  // a larger font, a wider property panel
    last = InspectorWidth;
    // the measuring form closed and is gone
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_NE(w->objectName(), "SizeTestForm");
    // a wizard made now lays its property panel out at that width
    auto wizard = std::make_unique<TQWWizardForm>();
    ASSERT_NE(wizard->InspectorForm, nullptr);
    EXPECT_EQ(wizard->InspectorForm->minimumWidth(), InspectorWidth);
  }
  QApplication::setFont(font);
  InspectorWidth = kept;
}

}  // namespace QW_UNIT
}  // namespace qw::test

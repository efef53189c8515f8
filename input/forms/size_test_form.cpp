#include "input/forms/size_test_form.h"

#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>

#include <algorithm>

#include "input/forms/wizard_form.h"

namespace qw {

namespace {
// the margin right of the edit box
constexpr int kMargin = 30;
// the edit box holds this many average characters, the label beside it as many
constexpr int kEditChars = 22, kLabelChars = 14;
}  // namespace

TSizeTestForm::TSizeTestForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("SizeTestForm");
  setAttribute(Qt::WA_DontShowOnScreen);
  auto* grid = new QGridLayout(this);
  SizeTestLabel = new QLabel(this);
  SizeTestLabel->setObjectName("SizeTestLabel");
  SizeTestControl = new QLineEdit(this);
  SizeTestControl->setObjectName("SizeTestControl");
  // the sizes follow the screen's font, as the editors' rows do
  const int avg = std::max(1, SizeTestControl->fontMetrics().averageCharWidth());
  SizeTestLabel->setMinimumWidth(kLabelChars * avg);
  SizeTestControl->setMinimumWidth(kEditChars * avg);
  grid->addWidget(SizeTestLabel, 0, 0);
  grid->addWidget(SizeTestControl, 0, 1);
  grid->activate();
  resize(grid->sizeHint());
  grid->setGeometry(rect());
  InspectorWidth = MeasuredWidth();
  close();
}

int TSizeTestForm::MeasuredWidth() const { return SizeTestControl->geometry().left() + SizeTestControl->width() + kMargin; }

void TSizeTestForm::MeasureInspectorWidth() { TSizeTestForm form; }

}  // namespace qw

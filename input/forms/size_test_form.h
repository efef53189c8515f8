#pragma once
// The hidden measuring form of the start-up: the layout width of the
// property panel and of the dock panels comes from the right edge of its edit box
// as the screen's fonts and scaling lay it out.
#include <QWidget>

class QLabel;
class QLineEdit;

namespace qw {

class TSizeTestForm : public QWidget {
  Q_OBJECT
 public:
  // lays the form out, sets InspectorWidth from it and closes it
  explicit TSizeTestForm(QWidget* parent = nullptr);

  QLabel* SizeTestLabel;
  QLineEdit* SizeTestControl;

  // the right edge of the edit box plus a margin (pixels)
  int MeasuredWidth() const;
  // a form made, measured and gone: InspectorWidth set
  static void MeasureInspectorWidth();
};

}  // namespace qw

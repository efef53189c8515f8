#pragma once
// The filter parameter dialog: kind, how the frequencies are given, the two
// frequencies and the Butterworth order.
#include <QDialog>

#include "results/graphs/curve_filter.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace qw {

class TFilterParForm : public QDialog {
  Q_OBJECT
 public:
  explicit TFilterParForm(QWidget* parent = nullptr);

  const TFilterParam& lFilterParam() const { return fParam; }
  void SetFilterParam(const TFilterParam& p);

  // a band whose upper frequency is below the lower one: message 28, false
  bool CheckFilterParams();
  void UpdateFilterControls();
  void rgFrequencyClick();

  QComboBox* cbFilterType;
  QRadioButton *rbHertz, *rbFraction;  // the items 0 and 1 of rgFrequency
  QDoubleSpinBox *seLowFreq, *seHighFreq;
  QLabel *lLowFreq, *lHighFreq, *lOrder;
  QSpinBox* seOrder;
  QCheckBox* chk20HzFilter;
  QPushButton *ApplyBtn, *CancelBtn, *DefaultBtn;

 private:
  TFilterType SelectedKind() const;
  void SetRanges(bool fractions);
  void ReadControls(TFilterParam& p) const;
  TFilterParam fParam;
};

}  // namespace qw

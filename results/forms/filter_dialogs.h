#pragma once
// The filter parameter dialog and the filter page of the filtering window's
// settings dialog: kind, how the frequencies are given, the two frequencies
// and the Butterworth order.
#include <QDialog>
#include <QWidget>

#include "results/forms/graph_dialogs.h"
#include "results/graphs/curve_filter.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace qw {

// the filter controls that both dialogs show
class TFilterControls : public QWidget {
  Q_OBJECT
 public:
  explicit TFilterControls(QWidget* parent);
  // the controls show p
  void ShowParam(const TFilterParam& p);
  // the controls' values into p (the kind only when one is selected)
  void ReadControls(TFilterParam& p) const;
  // a band whose upper frequency is below the lower one: message 28, false
  bool CheckFilterParams();
  void UpdateFilterControls();
  void rgFrequencyClick();
  TFilterType SelectedKind() const;
  // the spin ranges of hertz or of fractions of the Nyquist frequency
  void SetRanges(bool fractions);

  QComboBox* cbFilterType;
  QRadioButton *rbHertz, *rbFraction;  // the items 0 and 1 of rgFrequency
  QDoubleSpinBox *seLowFreq, *seHighFreq;
  QLabel *lLowFreq, *lHighFreq, *lOrder;
  QSpinBox* seOrder;
  QCheckBox* chk20HzFilter;
  QPushButton* DefaultBtn;
};

class TFilterParForm : public QDialog {
  Q_OBJECT
 public:
  explicit TFilterParForm(QWidget* parent = nullptr);

  const TFilterParam& lFilterParam() const { return fParam; }
  void SetFilterParam(const TFilterParam& p);

  bool CheckFilterParams() { return fControls->CheckFilterParams(); }
  void UpdateFilterControls() { fControls->UpdateFilterControls(); }
  void rgFrequencyClick() { fControls->rgFrequencyClick(); }

  QComboBox* cbFilterType;
  QRadioButton *rbHertz, *rbFraction;
  QDoubleSpinBox *seLowFreq, *seHighFreq;
  QLabel *lLowFreq, *lHighFreq, *lOrder;
  QSpinBox* seOrder;
  QCheckBox* chk20HzFilter;
  QPushButton *ApplyBtn, *CancelBtn, *DefaultBtn;

 private:
  TFilterControls* fControls;
  TFilterParam fParam;
};

// The settings dialog of the filtering window: the general pages and the
// filter page "tsFreqFilter". The window fills and reads it.
class TFilterGrParamFrm : public TGeneralGrParamFrm {
  Q_OBJECT
 public:
  explicit TFilterGrParamFrm(QWidget* parent = nullptr);
  // the general checks, then the band check (the filter page comes to the front)
  bool SelfCheck() override;
  // the filter controls follow the selected kind
  void InitParams() { Filter->UpdateFilterControls(); }
  // the filter page shows p / p gets the filter page's values
  void InitFilterPage(const TFilterParam& p);
  void ReadFilterPage(TFilterParam& p) const;

  QWidget* tsFreqFilter;
  TFilterControls* Filter;
};

}  // namespace qw

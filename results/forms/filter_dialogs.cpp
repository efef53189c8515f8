/*
 * Lets the user enter a frequency filter's kind, unit, limits and order, in a dialog and on a page
 * of a settings dialog. Both hosts embed the same TFilterControls, which enables the fields a kind
 * needs, keeps the ranges in step with the unit and checks the band. ShowParam fills the controls
 * and ReadControls reads them back; the hosts run the check before they read for OK or for saving
 * defaults.
 */
#include "results/forms/filter_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "foundation/messages.h"

namespace qw {

namespace {
QString Res(int32_t id) { return QString::fromStdString(GetResText(id)); }
}  // namespace

TFilterControls::TFilterControls(QWidget* parent) : QWidget(parent) {
  setObjectName("FilterControls");
  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(0, 0, 0, 0);
  cbFilterType = new QComboBox(this);
  cbFilterType->setObjectName("cbFilterType");
  // The entries are added in ordinal order, so an entry's index equals its ordinal. ShowParam
  // relies on that, while SelectedKind reads the ordinal from the item data.
  for (int32_t k = 0; k < FilterTypeCount; ++k)
    cbFilterType->addItem(Res(FilterTypeMessage(static_cast<TFilterType>(k))), k);
  cbFilterType->setCurrentIndex(0);
  top->addWidget(cbFilterType);

  auto* group = new QGroupBox(this);
  group->setObjectName("rgFrequency");
  auto* gl = new QVBoxLayout(group);
  rbHertz = new QRadioButton("Hz", group);
  rbHertz->setObjectName("rbHertz");
  rbFraction = new QRadioButton("Fraction of the Nyquist frequency", group);
  rbFraction->setObjectName("rbFraction");
  gl->addWidget(rbHertz);
  gl->addWidget(rbFraction);
  rbHertz->setChecked(true);
  top->addWidget(group);

  auto* grid = new QGridLayout;
  lLowFreq = new QLabel("Lower frequency", this);
  lLowFreq->setObjectName("lLowFreq");
  lHighFreq = new QLabel(Res(10), this);
  lHighFreq->setObjectName("lHighFreq");
  lOrder = new QLabel("Order", this);
  lOrder->setObjectName("lOrder");
  seLowFreq = new QDoubleSpinBox(this);
  seLowFreq->setObjectName("seLowFreq");
  seHighFreq = new QDoubleSpinBox(this);
  seHighFreq->setObjectName("seHighFreq");
  for (auto* s : {seLowFreq, seHighFreq}) s->setDecimals(6);
  seOrder = new QSpinBox(this);
  seOrder->setObjectName("seOrder");
  seOrder->setRange(1, 20);
  seOrder->setValue(12);
  grid->addWidget(lLowFreq, 0, 0);
  grid->addWidget(seLowFreq, 0, 1);
  grid->addWidget(lHighFreq, 1, 0);
  grid->addWidget(seHighFreq, 1, 1);
  grid->addWidget(lOrder, 2, 0);
  grid->addWidget(seOrder, 2, 1);
  top->addLayout(grid);
  chk20HzFilter = new QCheckBox("20 Hz", this);
  chk20HzFilter->setObjectName("chk20HzFilter");
  chk20HzFilter->setChecked(true);
  chk20HzFilter->hide();
  // Made here but neither placed nor connected: each host puts it into its own button row and
  // decides what it saves.
  DefaultBtn = new QPushButton("Default", this);
  DefaultBtn->setObjectName("DefaultBtn");
  SetRanges(false);

  connect(cbFilterType, &QComboBox::currentIndexChanged, this, [this](int) { UpdateFilterControls(); });
  // The clicked signal comes from the user only, not from setChecked, so code that switches the
  // unit has to call SetRanges itself.
  connect(rbHertz, &QRadioButton::clicked, this, [this] { rgFrequencyClick(); });
  connect(rbFraction, &QRadioButton::clicked, this, [this] { rgFrequencyClick(); });
  // The combo box got its index before the signal was connected, so the first update is made by
  // hand.
  UpdateFilterControls();
}

// No selection counts as low pass.
TFilterType TFilterControls::SelectedKind() const {
  const int i = cbFilterType->currentIndex();
  return i < 0 ? TFilterType::Low_Pass : FilterTypeFromOrdinal(cbFilterType->itemData(i).toInt());
}

// Reads hidden and disabled fields too, so a limit the kind does not use still lands in p. Without
// a selected kind, p keeps the one it came with.
void TFilterControls::ReadControls(TFilterParam& p) const {
  if (cbFilterType->currentIndex() >= 0) p.FilterType = SelectedKind();
  p.PassType = rbHertz->isChecked() ? TPassType::AbsoluteValue : TPassType::FractionValue;
  p.LowFreq = seLowFreq->value();
  p.HighFreq = seHighFreq->value();
  p.FilterOrder = seOrder->value();
  p.Filter20Hz = chk20HzFilter->isChecked();
}

// A spin box pulls its value into a new range at once: 500 becomes 1 when fractions are set.
// Callers that want another result must change the value first.
void TFilterControls::SetRanges(bool fractions) {
  for (auto* s : {seLowFreq, seHighFreq}) {
    s->setRange(0.0, fractions ? 1.0 : 2147483647.0);
    s->setSingleStep(fractions ? 0.1 : 10.0);
  }
}

void TFilterControls::ShowParam(const TFilterParam& p) {
  (p.PassType == TPassType::AbsoluteValue ? rbHertz : rbFraction)->setChecked(true);
  cbFilterType->setCurrentIndex(static_cast<int>(p.FilterType));
  // Called directly because the combo box sends no signal when the index stays the same. It may
  // also force the unit to Hz, so the ranges are set only after it.
  UpdateFilterControls();
  SetRanges(rbFraction->isChecked());
  // The values must follow the ranges; 500 Hz entered while the limit is still 1 would be cut to
  // 1.
  seLowFreq->setValue(p.LowFreq);
  seHighFreq->setValue(p.HighFreq);
  seOrder->setValue(p.FilterOrder);
  chk20HzFilter->setChecked(p.Filter20Hz);
}

// Everything is first enabled and shown, then each kind takes away what it does not use, so
// nothing lingers from the kind selected before. Only the two Butterworth kinds keep the order
// field.
void TFilterControls::UpdateFilterControls() {
  for (QWidget* w : std::initializer_list<QWidget*>{rbHertz, rbFraction, seLowFreq, lLowFreq, seHighFreq, lHighFreq})
    w->setEnabled(true);
  seOrder->show();
  lOrder->show();
  const TFilterType k = SelectedKind();
  lHighFreq->setText(Res(k == TFilterType::LowRectangular ? 9 : 10));
  chk20HzFilter->hide();
  auto lower = [this](bool on) {
    seLowFreq->setEnabled(on);
    lLowFreq->setEnabled(on);
  };
  auto upper = [this](bool on) {
    seHighFreq->setEnabled(on);
    lHighFreq->setEnabled(on);
  };
  auto noOrder = [this] {
    seOrder->hide();
    lOrder->hide();
  };
  switch (k) {
    case TFilterType::Low_Pass: lower(false), noOrder(); break;
    case TFilterType::High_Pass: upper(false), noOrder(); break;
    case TFilterType::Band_Stop:
    case TFilterType::Band_Pass: noOrder(); break;
    case TFilterType::LowRectangular:
      rbHertz->setEnabled(false);
      rbFraction->setEnabled(false);
      lower(false);
      // This kind works in Hz only. The numbers are not converted: a fraction of 0.5 stays as 0.5
      // Hz.
      if (!rbHertz->isChecked()) {
        rbHertz->setChecked(true);
        SetRanges(false);
      }
      noOrder();
      break;
    case TFilterType::Low_Butterworth: lower(false); break;
    case TFilterType::High_Butterworth: upper(false); break;
  }
}

void TFilterControls::rgFrequencyClick() {
  if (rbHertz->isChecked()) {
    SetRanges(false);
    return;
  }
  // Limits too big for a fraction open up to the full band, so 200 and 3000 become 0 and 1, while
  // 0.3 is kept. Left to the range change alone, the lower limit would end at 1 as well.
  if (seLowFreq->value() > 1.0) seLowFreq->setValue(0.0);
  if (seHighFreq->value() > 1.0) seHighFreq->setValue(1.0);
  SetRanges(true);
}

// Shows the message itself, so callers only have to stop on false.
bool TFilterControls::CheckFilterParams() {
  if (BandIsUpsideDown(SelectedKind(), seLowFreq->value(), seHighFreq->value())) {
    AppMessageDlg(GetResText(28), mtError, mbOK);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- filter parameter dialog

TFilterParForm::TFilterParForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TFilterParForm");
  auto* top = new QVBoxLayout(this);
  fControls = new TFilterControls(this);
  top->addWidget(fControls);
  // These are second pointers to the widgets inside fControls, which remains their owner.
  cbFilterType = fControls->cbFilterType;
  rbHertz = fControls->rbHertz;
  rbFraction = fControls->rbFraction;
  seLowFreq = fControls->seLowFreq;
  seHighFreq = fControls->seHighFreq;
  lLowFreq = fControls->lLowFreq;
  lHighFreq = fControls->lHighFreq;
  lOrder = fControls->lOrder;
  seOrder = fControls->seOrder;
  chk20HzFilter = fControls->chk20HzFilter;
  DefaultBtn = fControls->DefaultBtn;

  auto* buttons = new QHBoxLayout;
  ApplyBtn = new QPushButton("OK", this);
  ApplyBtn->setObjectName("ApplyBtn");
  CancelBtn = new QPushButton("Cancel", this);
  CancelBtn->setObjectName("CancelBtn");
  buttons->addWidget(ApplyBtn);
  buttons->addWidget(CancelBtn);
  buttons->addWidget(DefaultBtn);
  top->addLayout(buttons);

  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // fParam changes only after a passed check, so a cancelled dialog still holds what
  // SetFilterParam gave it.
  connect(ApplyBtn, &QPushButton::clicked, this, [this] {
    if (!CheckFilterParams()) return;  // the dialog stays open
    fControls->ReadControls(fParam);
    accept();
  });
  connect(DefaultBtn, &QPushButton::clicked, this, [this] {
    if (!CheckFilterParams()) return;
    // Starting from the stored defaults keeps the values of fields the controls do not cover. The
    // dialog stays open and fParam is untouched.
    TFilterParam p = DefaultFilterParam;
    fControls->ReadControls(p);
    WriteFilterDefaults(p, false);
  });
}

void TFilterParForm::SetFilterParam(const TFilterParam& p) {
  fParam = p;
  fControls->ShowParam(p);
}

// ---------------------------------------------------------------- filter page of the settings dialog

TFilterGrParamFrm::TFilterGrParamFrm(QWidget* parent) : TGeneralGrParamFrm(parent) {
  setObjectName("TFilterGrParamFrm");
  tsFreqFilter = new QWidget(PageControl);
  tsFreqFilter->setObjectName("tsFreqFilter");
  auto* lay = new QVBoxLayout(tsFreqFilter);
  Filter = new TFilterControls(tsFreqFilter);
  lay->addWidget(Filter);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(Filter->DefaultBtn);
  lay->addLayout(row);
  lay->addStretch(1);
  // the filter page is page 4
  PageControl->insertTab(std::min(4, PageControl->count()), tsFreqFilter, "Filter");
  connect(Filter->DefaultBtn, &QPushButton::clicked, this, [this] {
    if (!SelfCheck()) return;
    TFilterParam p = DefaultFilterParam;
    Filter->ReadControls(p);
    WriteFilterDefaults(p, true);
  });
}

bool TFilterGrParamFrm::SelfCheck() {
  if (!TGeneralGrParamFrm::SelfCheck()) return false;
  // The filter page comes to the front before the check below shows its message, so the user sees
  // the fields it is about.
  if (BandIsUpsideDown(Filter->SelectedKind(), Filter->seLowFreq->value(), Filter->seHighFreq->value()))
    PageControl->setCurrentWidget(tsFreqFilter);
  return Filter->CheckFilterParams();
}

void TFilterGrParamFrm::InitFilterPage(const TFilterParam& p) { Filter->ShowParam(p); }

void TFilterGrParamFrm::ReadFilterPage(TFilterParam& p) const {
  // With no kind selected p stays wholly unchanged, whereas ReadControls alone would still
  // overwrite the other fields.
  if (Filter->cbFilterType->currentIndex() < 0) return;
  Filter->ReadControls(p);
}

}  // namespace qw

/*
 * Edits the drawing scales through three records: the working values, the base values the sliders
 * multiply, and the caller's record behind a pointer. A slider computes a new value from its base
 * and puts it in the edit; the transfer then reads all edits into the working values and copies
 * those to the caller. The showing flag is set while code fills the controls, so that their
 * signals do not start another transfer. Cancel only rejects the dialog: what was already
 * transferred stays in the caller's record unless the caller puts it back.
 */
#include "app/forms/vector_scale_form.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>

namespace qw {

namespace {
// the fields of the seven scales, in tag order
std::array<double*, 7> ScaleFields(TVectorScales& s) {
  // Index k here is tag k + 1 and must match the name and label arrays of the constructor. The
  // pointers lead into s and are valid only as long as it is.
  return {&s.ScaleV, &s.ScaleA, &s.ScaleAng, &s.ScaleOM, &s.ScaleE, &s.ScaleF, &s.ScaleM};
}

QSlider* MakeSlider(QWidget* parent, const char* name) {
  auto* s = new QSlider(Qt::Horizontal, parent);
  s->setObjectName(name);
  // The middle, 0, is the factor 1; both halves have the same length so that each enlargement has
  // its inverse.
  s->setRange(-50, 50);
  s->setSingleStep(1);
  s->setValue(0);
  return s;
}
}  // namespace

TVectorScaleFrm::TVectorScaleFrm(QWidget* parent) : QDialog(parent) {
  setObjectName("VectorScaleFrm");
  setWindowTitle(tr("Vector scales"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* lay = new QVBoxLayout(this);
  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");
  lay->addWidget(PageControl);
  // the scales of the seven kinds, each with its multiplier
  tsScale = new QWidget(PageControl);
  tsScale->setObjectName("tsScale");
  auto* scales = new QFormLayout(tsScale);
  const char* edits[7] = {"edV", "edA", "edAngle", "edOM", "edE", "edF", "edM"};
  const char* sliders[7] = {"sliderV", "RxSlider1", "RxSlider3", "RxSlider4", "RxSlider5", "RxSlider2", "RxSlider6"};
  const char* texts[7] = {"Velocity, m/s", "Acceleration, m/s2", "Rotation, rad", "Angular velocity, rad/s",
                          "Angular acceleration, rad/s2", "Force, N", "Moment, N*m"};
  for (int32_t k = 0; k < 7; ++k) {
    auto* row = new QHBoxLayout;
    auto* e = new QDoubleSpinBox(tsScale);
    e->setObjectName(edits[k]);
    // Ten decimals are needed for the lower limit: with fewer the spin box would round 1e-10 to
    // zero.
    e->setDecimals(10);
    e->setRange(1e-10, 1e12);
    e->setKeyboardTracking(false);
    e->setButtonSymbols(QAbstractSpinBox::NoButtons);
    Edits[static_cast<size_t>(k)] = e;
    QSlider* s = MakeSlider(tsScale, sliders[k]);
    Sliders[static_cast<size_t>(k)] = s;
    row->addWidget(e);
    row->addWidget(s);
    scales->addRow(tr(texts[k]), row);
    const int32_t tag = k + 1;
    // focus lost: the transfer; Enter: the value is the slider's new base first
    connect(e, &QAbstractSpinBox::editingFinished, this, [this] {
      if (!fShowing) btnAcceptClick();
    });
    connect(e->findChild<QLineEdit*>(), &QLineEdit::returnPressed, this, [this, tag] { EditEntered(tag); });
    connect(s, &QSlider::valueChanged, this, [this, tag](int v) { SliderMoved(tag, v); });
  }
  PageControl->addTab(tsScale, tr("Scales"));
  // the arrows' shape, in characteristic sizes of the model
  tsShape = new QWidget(PageControl);
  tsShape->setObjectName("tsShape");
  auto* shape = new QFormLayout(tsShape);
  auto spin = [this, shape](const char* name, const QString& text) {
    auto* s = new QDoubleSpinBox(tsShape);
    s->setObjectName(name);
    s->setRange(0.0001, 1.0);
    s->setSingleStep(0.005);
    s->setDecimals(4);
    // A typed number is reported once it is complete, not digit by digit; otherwise half-typed
    // sizes would reach the caller's record.
    s->setKeyboardTracking(false);
    shape->addRow(text, s);
    connect(s, &QDoubleSpinBox::valueChanged, this, [this] {
      if (!fShowing) btnAcceptClick();
    });
    connect(s->findChild<QLineEdit*>(), &QLineEdit::returnPressed, this, [this] { btnAcceptClick(); });
    return s;
  };
  seArrowLength = spin("seArrowLength", tr("Arrow head length"));
  seArrowRad = spin("seArrowRad", tr("Arrow head radius"));
  seVectorRad = spin("seVectorRad", tr("Shaft radius"));
  TrackBarArrow = MakeSlider(tsShape, "TrackBarArrow");
  shape->addRow(tr("Multiplier"), TrackBarArrow);
  connect(TrackBarArrow, &QSlider::valueChanged, this, [this](int v) { TrackBarArrowMoved(v); });
  PageControl->addTab(tsShape, tr("Shape"));
  PageControl->setCurrentIndex(0);
  auto* buttons = new QDialogButtonBox(this);
  btnAccept = buttons->addButton(tr("Apply"), QDialogButtonBox::AcceptRole);
  btnAccept->setObjectName("btnAccept");
  btnCancel = buttons->addButton(QDialogButtonBox::Cancel);
  btnCancel->setObjectName("btnCancel");
  // Despite its caption this button also closes the dialog, with the accepted result.
  connect(btnAccept, &QPushButton::clicked, this, [this] {
    btnAcceptClick();
    accept();
  });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  lay->addWidget(buttons);
  // centred on the screen
  adjustSize();
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
}

// The pointer is kept, so P must outlive its use here. With null the previous values stay on show
// and transfers reach no caller.
void TVectorScaleFrm::SetVectorScales(TVectorScales* P) {
  fVectorScales = P;
  if (P) {
    lVectorScales = *P;
    hVectorScales = *P;
  }
  // Without the flag, filling the first shape edit would start a transfer that reads the other
  // edits while they still hold old values, and so overwrite the values about to be shown.
  fShowing = true;
  const std::array<double*, 7> values = ScaleFields(lVectorScales);
  for (size_t k = 0; k < 7; ++k) {
    Edits[k]->setValue(*values[k]);
    Sliders[k]->setValue(0);
  }
  seArrowLength->setValue(lVectorScales.ArrowLength);
  seArrowRad->setValue(lVectorScales.ArrowRad);
  seVectorRad->setValue(lVectorScales.VectorRad);
  TrackBarArrow->setValue(0);
  fShowing = false;
}

// Reads all ten edits whichever one changed, so the values taken are those the spin boxes have
// limited and rounded. The caller's record is replaced as a whole.
void TVectorScaleFrm::btnAcceptClick() {
  const std::array<double*, 7> values = ScaleFields(lVectorScales);
  for (size_t k = 0; k < 7; ++k) *values[k] = Edits[k]->value();
  lVectorScales.ArrowLength = seArrowLength->value();
  lVectorScales.ArrowRad = seArrowRad->value();
  lVectorScales.VectorRad = seVectorRad->value();
  if (fVectorScales) *fVectorScales = lVectorScales;
}

// With base 2 and the slider at 5 the edit shows 4; typing 3 and pressing Enter makes 3 the base,
// and position 5 then gives 6.
void TVectorScaleFrm::EditEntered(int32_t Tag) {
  if (Tag < 1 || Tag > 7) return;
  const auto k = static_cast<size_t>(Tag - 1);
  // the entered value is the base of its slider, which goes back to the middle
  *ScaleFields(hVectorScales)[k] = Edits[k]->value();
  fShowing = true;
  Sliders[k]->setValue(0);
  fShowing = false;
  btnAcceptClick();
}

void TVectorScaleFrm::SliderMoved(int32_t Tag, int32_t Position) {
  if (fShowing || Tag < 1 || Tag > 7) return;
  const auto k = static_cast<size_t>(Tag - 1);
  // The factor grows with the square of the position, fine near the middle and coarse at the ends:
  // 5 gives 2, 10 gives 5, 50 gives 101, and -5 gives 1/2. It is applied to the base, not to the
  // edit's present value, so repeated moves do not accumulate.
  const double q = (Position / 5.0) * (Position / 5.0);
  const double factor = Position >= 0 ? 1.0 + q : 1.0 / (1.0 + q);
  fShowing = true;
  Edits[k]->setValue(*ScaleFields(hVectorScales)[k] * factor);
  fShowing = false;
  btnAcceptClick();
}

void TVectorScaleFrm::TrackBarArrowMoved(int32_t Position) {
  if (fShowing) return;
  // Linear here, unlike the scales: 5 gives 2, 50 gives 11, -50 gives 1/11.
  const double factor = Position >= 0 ? 1.0 + Position / 5.0 : 1.0 / (1.0 - Position / 5.0);
  // The three sizes change one after another; the flag holds back their own transfers until all
  // are set. An edit stops at 1.0, but the base is untouched, so moving back restores the
  // proportions.
  fShowing = true;
  seArrowLength->setValue(hVectorScales.ArrowLength * factor);
  seArrowRad->setValue(hVectorScales.ArrowRad * factor);
  seVectorRad->setValue(hVectorScales.VectorRad * factor);
  fShowing = false;
  btnAcceptClick();
}

}  // namespace qw

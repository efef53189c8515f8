/*
 * Builds the dialog for an animation window's view settings and holds the window's methods that
 * open it and take its slider values. Opening loads the controls from the window while the
 * Creation flag silences the handlers, then clears the flag and runs the dialog modally. After
 * that the spin boxes and radio buttons act on the stored window pointer, while the slider goes
 * through a callback set by the opener. Old values are not kept, so closing the dialog undoes
 * nothing.
 */
#include "graphics/views/view_params_form.h"

#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

#include "graphics/views/animation_window.h"

namespace qw {

namespace {
// Decimals are set before the range and the value because Qt rounds to the decimals in force: with
// its default of two, 0.001 would become 0.00. The range comes before the value because setValue
// clamps to it.
QDoubleSpinBox* ParamSpin(QWidget* parent, const char* name, double min, double max, double value) {
  auto* s = new QDoubleSpinBox(parent);
  s->setObjectName(name);
  s->setDecimals(4);
  s->setRange(min, max);
  s->setSingleStep(0.1);
  s->setValue(value);
  // Typing 12.5 then reports one change when the entry is finished, not one for each key.
  s->setKeyboardTracking(false);
  return s;
}
}  // namespace

TAminWindParForm::TAminWindParForm(QWidget* parent) : QDialog(parent) {
  setObjectName("AminWindParForm");
  setWindowTitle(tr("Animation window parameters"));
  fLayout = new QVBoxLayout(this);

  auto* axes = new QGroupBox(tr("Axis lengths (fractions of the characteristic size)"), this);
  axes->setObjectName("gbAxes");
  auto* axesLay = new QFormLayout(axes);
  seXLength = ParamSpin(axes, "seXLength", 0.0, 10.0, 1.0);
  seYLength = ParamSpin(axes, "seYLength", 0.0, 10.0, 1.0);
  seZLength = ParamSpin(axes, "seZLength", 0.0, 10.0, 1.0);
  axesLay->addRow("X", seXLength);
  axesLay->addRow("Y", seYLength);
  axesLay->addRow("Z", seZLength);
  fLayout->addWidget(axes);

  auto* grid = new QGroupBox(tr("Coordinate grid"), this);
  grid->setObjectName("gbGrid");
  auto* gridLay = new QFormLayout(grid);
  // The lower limit keeps the step above zero.
  seGridStep = ParamSpin(grid, "seGridStep", 0.001, 1e30, 0.2);
  gridLay->addRow(tr("Step, m"), seGridStep);
  fLayout->addWidget(grid);

  rgProjectionType = new QGroupBox(tr("Projection"), this);
  rgProjectionType->setObjectName("rgProjectionType");
  auto* projLay = new QVBoxLayout(rgProjectionType);
  auto* row = new QHBoxLayout;
  rbOrtho = new QRadioButton(tr("Orthographic"), rgProjectionType);
  rbOrtho->setObjectName("rbOrtho");
  rbPerspective = new QRadioButton(tr("Perspective"), rgProjectionType);
  rbPerspective->setObjectName("rbPerspective");
  row->addWidget(rbOrtho);
  row->addWidget(rbPerspective);
  projLay->addLayout(row);
  SliderPerspect = new QSlider(Qt::Horizontal, rgProjectionType);
  SliderPerspect->setObjectName("SliderPerspect");
  SliderPerspect->setRange(5, 50);
  SliderPerspect->setSingleStep(5);
  SliderPerspect->setPageStep(5);
  SliderPerspect->setValue(40);
  projLay->addWidget(SliderPerspect);
  fLayout->addWidget(rgProjectionType);

  // The handlers are connected after the starting values are set, so building the dialog triggers
  // none of them. A finished edit can raise both signals; the second finds nothing changed and
  // returns.
  for (QDoubleSpinBox* s : {seXLength, seYLength, seZLength, seGridStep}) {
    connect(s, &QDoubleSpinBox::valueChanged, this, [this] { SpinEditChanged(); });
    connect(s, &QDoubleSpinBox::editingFinished, this, [this] { SpinEditChanged(); });
  }
  // The clicked signal comes only from the user, not from setChecked, so loading the dialog does
  // not switch the projection.
  connect(rbOrtho, &QRadioButton::clicked, this, [this] { rgProjectionTypeClick(); });
  connect(rbPerspective, &QRadioButton::clicked, this, [this] { rgProjectionTypeClick(); });
  connect(SliderPerspect, &QSlider::valueChanged, this, [this] { SliderPerspectChanged(); });
}

// Call this with Creation set. Each setValue may fire SpinEditChanged, which writes all four boxes
// to the window: with lengths 2, 3, 4 in the window and 1, 1, 1 in the boxes, loading X would
// overwrite Y and Z before they are read.
void TAminWindParForm::SetAWindow(TAnimationWindow* W) {
  fAWindow = W;
  if (!W) return;
  seXLength->setValue(W->FAxeLength[0]);
  seYLength->setValue(W->FAxeLength[1]);
  seZLength->setValue(W->FAxeLength[2]);
  seGridStep->setValue(W->FGridStep);
  rgProjectionType->setEnabled(true);
  SliderPerspect->setEnabled(true);
  const bool persp = W->GLView && W->GLView->ProjectionType() == ptPerspective;
  (persp ? rbPerspective : rbOrtho)->setChecked(true);
}

void TAminWindParForm::SpinEditChanged() {
  if (Creation || !fAWindow) return;
  TAnimationWindow& w = *fAWindow;
  const double x = seXLength->value(), y = seYLength->value(), z = seZLength->value(), step = seGridStep->value();
  // Without a difference there is no repaint, which matters because Enter and loss of focus also
  // lead here.
  if (x == w.FAxeLength[0] && y == w.FAxeLength[1] && z == w.FAxeLength[2] && step == w.FGridStep) return;
  // SetAxeLength counts the axes from 1, while FAxeLength is indexed from 0.
  w.SetAxeLength(1, x);
  w.SetAxeLength(2, y);
  w.SetAxeLength(3, z);
  w.SetGridStep(step);
  w.FormPaint();
}

void TAminWindParForm::rgProjectionTypeClick() {
  if (Creation || !fAWindow || !fAWindow->GLView) return;
  fAWindow->GLView->SetProjectionType(rbPerspective->isChecked() ? ptPerspective : ptOrtho);
  fAWindow->FormPaint();
}

void TAminWindParForm::SliderPerspectChanged() {
  if (Creation || !perspChange) return;
  perspChange(SliderPerspect->value());
}

void TAminWindParForm::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    close();
    return;
  }
  // Enter applies the values of the spin edits, it does not close the dialog
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    SpinEditChanged();
    return;
  }
  QDialog::keyPressEvent(e);
}

void TAnimationWindow::SetAWndParams() {
  TAminWindParForm dlg(this);
  dlg.Creation = true;
  // The slider holds whole numbers from 5 to 50, so a field of 39.6 shows as 40 and one of 60 as
  // 50. The callback is not set yet, so this rounding does not reach the window.
  if (GLView) dlg.SliderPerspect->setValue(static_cast<int>(std::lround(GLView->ViewField())));
  dlg.perspChange = [this](int32_t v) { PerspectiveChanged(v); };
  dlg.SetAWindow(this);
  dlg.Creation = false;
  dlg.exec();
}

void TAnimationWindow::PerspectiveChanged(int32_t V) {
  if (!GLView) return;
  GLView->SetViewField(V);
  FormPaint();
}

}  // namespace qw

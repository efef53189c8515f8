#pragma once
// The view parameters of an animation window: the lengths of the three axes,
// the grid step, the projection and the field of view. Every change goes to
// the window at once; Escape closes the dialog.
#include <QDialog>

#include <functional>

class QButtonGroup;
class QDoubleSpinBox;
class QGroupBox;
class QRadioButton;
class QSlider;
class QVBoxLayout;

namespace qw {

class TAnimationWindow;

class TAminWindParForm : public QDialog {
 public:
  explicit TAminWindParForm(QWidget* parent = nullptr);

  // binds the dialog to a window and shows its values
  void SetAWindow(TAnimationWindow* W);
  TAnimationWindow* AWindow() const { return fAWindow; }

  QDoubleSpinBox *seXLength, *seYLength, *seZLength, *seGridStep;
  QGroupBox* rgProjectionType;
  QRadioButton *rbOrtho, *rbPerspective;
  QSlider* SliderPerspect;

  // set while the caller loads the controls: the change handlers do nothing
  bool Creation = false;
  // the field of view chosen on the slider, in degrees
  std::function<void(int32_t)> perspChange;

 protected:
  QVBoxLayout* fLayout;  // descendants add their controls below
  void SpinEditChanged();
  void rgProjectionTypeClick();
  void SliderPerspectChanged();
  void keyPressEvent(QKeyEvent* e) override;

 private:
  TAnimationWindow* fAWindow = nullptr;
};

}  // namespace qw

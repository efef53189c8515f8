#pragma once
// The drawing scales of the vectors of an animation window: the amount of
// each kind of quantity drawn as one characteristic size of the model, each
// with a slider that multiplies its base value, and the shape of the arrows
// (head length, head radius, shaft radius) with a common multiplier. Every
// change goes into the caller's record at once.
#include <QDialog>

#include <array>
#include <cstdint>

#include "graphics/animwindow_block.h"

class QDoubleSpinBox;
class QPushButton;
class QSlider;
class QTabWidget;
class QWidget;

namespace qw {

class TVectorScaleFrm : public QDialog {
 public:
  explicit TVectorScaleFrm(QWidget* parent = nullptr);

  QPushButton *btnAccept, *btnCancel;
  QTabWidget* PageControl;
  QWidget *tsScale, *tsShape;
  // tags 1 to 7: edV, edA, edAngle, edOM, edE, edF, edM and their sliders
  std::array<QDoubleSpinBox*, 7> Edits{};
  std::array<QSlider*, 7> Sliders{};
  // tags 8 to 10: seVectorRad, seArrowRad, seArrowLength
  QDoubleSpinBox *seVectorRad, *seArrowRad, *seArrowLength;
  QSlider* TrackBarArrow;

  TVectorScales lVectorScales;
  TVectorScales* fVectorScales = nullptr;
  TVectorScales hVectorScales;

  // the caller's record: shown, and changed by every transfer
  void SetVectorScales(TVectorScales* P);
  // the edits into the dialog's values and the caller's record
  void btnAcceptClick();

 private:
  bool fShowing = false;
  void EditEntered(int32_t Tag);
  void SliderMoved(int32_t Tag, int32_t Position);
  void TrackBarArrowMoved(int32_t Position);
};

}  // namespace qw

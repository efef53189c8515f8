#pragma once
// The scalar torques tab: a torque between two bodies whose magnitude
// follows a scalar force law about an axis given by a frame on each body.
#include <cstdint>

#include "input/forms/force_editors.h"

class QTabBar;
class QTabWidget;

namespace qw {

class TPositionForm;

class TsTrqForm : public TBFrcForm {
  Q_OBJECT
 public:
  explicit TsTrqForm(TWizardForm* Wizard);
  ~TsTrqForm() override;

  QTabWidget* PageControl;
  QWidget* tsPosition;
  QWidget* tsData;
  QTabBar* tcPosition;  // body 1, body 2
  TPositionForm* PositionForm;
  int32_t fPositionIndex = -1;

  void SetCurrentData(TBasicElement* E) override;
  void cbElementTypeChange() override;
  // the frame on body 1 (0) or body 2 (1)
  void ShowPosition(int32_t I);
  // a body point picked for the shown frame: its body becomes that end's body
  void PointPicked(TBasicElement* Point);
};

}  // namespace qw

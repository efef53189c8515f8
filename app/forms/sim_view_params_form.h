#pragma once
// The view parameters of a simulation window: those of every animation
// window and the body whose origin the camera follows.
#include <cstdint>
#include <string>

#include "graphics/views/view_params_form.h"

class QDialog;
class QLineEdit;
class QToolButton;

namespace qw {

class TQWMBSObject;

class TIntAminWindParForm : public TAminWindParForm {
 public:
  explicit TIntAminWindParForm(TQWMBSObject* Model, QWidget* parent = nullptr);

  // shows body Index of run-time subsystem Subs as the followed one (0: the base)
  void SetBody(int32_t Index, int32_t Subs);
  // the body picker under the name field; returns when it has closed
  void seObservedBodyButtonClick();

  QLineEdit* seObservedBody;
  QToolButton* btnObservedBody;
  // the picker while it is open
  QDialog* ElemListForm = nullptr;
  bool CanDestroy = true;
  // the chosen body: 1-based within its subsystem, 0 the base, -2 while the
  // picker is open and nothing was chosen, -1 a body not among its model's
  int32_t ElemIndex = -1;
  int32_t SubsIndex = 0;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

 private:
  TQWMBSObject* fModel;
};

}  // namespace qw

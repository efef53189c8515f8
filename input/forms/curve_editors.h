#pragma once
// Editors of a model's curves: the curve form (kind, points of the image,
// locked ends) with the data form of the curve's kind embedded, and the data
// form of a curve given by expressions of its parameter.
#include "input/forms/data_form.h"

class QCheckBox;
class QComboBox;

namespace qw {

class TQWCurve;

// X, Y, Z of the parameter p and the range of p
class TCurveExpressionForm : public TDataForm {
  Q_OBJECT
 public:
  TCurveExpressionForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);
  TQwEdit* edX;
  TQwEdit* edY;
  TQwEdit* edZ;
  TQwEdit* edPMin;
  TQwEdit* edPMax;
  void SetCurrentData(TBasicElement* E) override;
};

class TCurveForm : public TDataForm {
  Q_OBJECT
 public:
  explicit TCurveForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);
  ~TCurveForm() override;
  QComboBox* cbCurveType;
  TQwEdit* edNPoints;
  QCheckBox* chkLockedLeft;
  QCheckBox* chkLockedRight;
  QWidget* PanelForLockedEnds;
  QWidget* tsData;
  TDataForm* CurrentForm = nullptr;
  int32_t fLCurveType = -1;

  TQWCurve* CurrentCurve() const;
  void SetCurrentData(TBasicElement* E) override;
  // embeds the data form of kind K; a curve of another kind gets kind K
  void SetCurveType(int32_t K);
  void edNPointsExit();

 private:
  bool fShowing = false;
};

}  // namespace qw

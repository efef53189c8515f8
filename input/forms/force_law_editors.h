#pragma once
// Editors of the scalar force laws given by parameters, by a formula or by
// an external function. Each form shows one law object (the Force of a
// TScalarForce) and writes its parameter texts through the base form's
// expression check; the scalar-force editor picks the form of the law's kind
// from ScalarForceEditorClass and embeds it.
#include <functional>
#include <string>
#include <vector>

#include "input/forms/data_form.h"
#include "input/forms/point_law_editors.h"
#include "model/forces/scalar_force.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTableWidget;

namespace qw {

class TQwEdit;

// a parameter of a law: the edit's object name, the caption (the letter of
// the formula) and the law's text field
struct TBFrcParameter {
  std::string Name;
  std::string Caption;
  std::function<std::string&(TBasicElement*)> Field;
};

// the common part of the parameter forms: one expression edit per parameter
// (Tag = its index); leaving a changed edit writes either the edited
// parameter alone or every parameter from its edit
class TBFrcParamForm : public TDataForm {
  Q_OBJECT
 public:
  TBFrcParamForm(TWizardForm* Wizard, TDataForm* Owner, const std::vector<TBFrcParameter>& Parameters,
                 bool WriteAll);

  std::vector<TQwEdit*> Edits;
  std::vector<QLabel*> Labels;
  void SetCurrentData(TBasicElement* E) override;
  TQwEdit* Edit(const std::string& Name) const;

 protected:
  // the control area below the edits
  QWidget* Extra;
  std::vector<TBFrcParameter> fParameters;
  bool fWriteAll;
  virtual void WriteParameters(int Tag, const std::string& Text);
};

// F = F0 - c (x - x0) - d v + Q sin(w t + a)
class TBFrcLinForm : public TBFrcParamForm {
  Q_OBJECT
 public:
  TBFrcLinForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);
  QGroupBox* rgForceType;
  QRadioButton* rgForceType0;
  QRadioButton* rgForceType1;
  void SetCurrentData(TBasicElement* E) override;
  void rgForceTypeClick();
};

class TBFrcFrictionForm : public TBFrcParamForm {
  Q_OBJECT
 public:
  TBFrcFrictionForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);

 protected:
  TBFrcFrictionForm(TWizardForm* Wizard, TDataForm* Owner, const std::vector<TBFrcParameter>& Parameters);
};

class TBFrcElastFrictionForm : public TBFrcFrictionForm {
  Q_OBJECT
 public:
  TBFrcElastFrictionForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);
  QCheckBox* chkAutoInitials;
  void SetCurrentData(TBasicElement* E) override;

 protected:
  TBFrcElastFrictionForm(TWizardForm* Wizard, TDataForm* Owner, const std::vector<TBFrcParameter>& Parameters);
};

class TBFrcElastFriction2Form : public TBFrcElastFrictionForm {
  Q_OBJECT
 public:
  TBFrcElastFriction2Form(TWizardForm* Wizard, TDataForm* Owner = nullptr);
};

class TBFrcElastPlastForm : public TBFrcParamForm {
  Q_OBJECT
 public:
  TBFrcElastPlastForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);
};

class TBfrcFancherForm : public TBFrcParamForm {
  Q_OBJECT
 public:
  TBfrcFancherForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);
};

class TBFrcImpactForm : public TBFrcParamForm {
  Q_OBJECT
 public:
  TBFrcImpactForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);
  QGroupBox* rgBumpStop;
  QRadioButton* rgBumpStop0;  // compression
  QRadioButton* rgBumpStop1;  // tension
  void SetCurrentData(TBasicElement* E) override;
  void rgBumpStopClick();
};

// F(x, v, t) as a formula
class TBFrcExprForm : public TDataForm {
  Q_OBJECT
 public:
  TBFrcExprForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);
  TQwEdit* edF;
  void SetCurrentData(TBasicElement* E) override;
};

// F(x, v, t) as an external function
class TbFrcExtForm : public TDataForm {
  Q_OBJECT
 public:
  TbFrcExtForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);
  QLineEdit* edIdentifier;
  void SetCurrentData(TBasicElement* E) override;
};

// the six branches of a hysteresis loop picked from the law's point table
class TBFrcHysterForm : public TBFrcPointsSymbForm {
  Q_OBJECT
 public:
  TBFrcHysterForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);
  QTableWidget* sgCurves;  // rows 1..6: points, interpolation order
  QGroupBox* rgLoading;
  std::vector<QRadioButton*> rgLoadingItems;
  void SetCurrentData(TBasicElement* E) override;
  // reads the branch rows in order; a bad point list ends the pass
  void sgCurvesExit();
  // each branch with points as its interpolated curve
  void btnVisualizeClick() override;

 private:
  bool fCurvesFilling = false;
};

// a list of curves of which an identifier's value picks one
class TBFrcLinesForm : public TDataForm {
  Q_OBJECT
 public:
  TBFrcLinesForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);
  QLineEdit* edMultiplier;  // the identifier that picks the curve
  TQwEdit* edFactorX;
  TQwEdit* edFactorY;
  QGroupBox* rgForceType;
  std::vector<QRadioButton*> rgForceTypeItems;
  QCheckBox* cbContinuousIdentifier;
  QLineEdit* ComboEdit1;  // the number of curves
  void SetCurrentData(TBasicElement* E) override;
  void edMultiplierExit();
};

// makes the editor of a law kind with its owner form
using TBFrcFormClass = std::function<TDataForm*(TWizardForm* Wizard, TDataForm* Owner)>;
// the editor of a law kind; empty for the kinds without one here
TBFrcFormClass ScalarForceEditorClass(TScalarForceType Kind);

}  // namespace qw

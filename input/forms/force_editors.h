#pragma once
// The force element editors: the scalar force host (the editor of a law of
// any kind, embedding the law kind's own form), the bipolar force list
// editor with its law, and the vector force list editor (six components
// given by expressions or by the columns of a data file).
#include <QPointer>

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "input/forms/force_law_editors.h"
#include "input/forms/services.h"
#include "input/forms/two_body_form.h"

class QComboBox;
class QGroupBox;
class QToolButton;
class QLabel;
class QListWidget;
class QRadioButton;
class QLineEdit;

namespace qw {

class TCustomContinuum;
class TScalarForce;

class TScalarForceForm : public TDataForm {
  Q_OBJECT
 public:
  TScalarForceForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);
  ~TScalarForceForm() override;

  static constexpr int32_t kKinds = 18;
  QWidget* Panel1;
  QComboBox* cbForceType;
  QWidget* PanelForButtons;
  std::vector<TBFrcFormClass> BFrcForms;  // by combo position
  std::bitset<kKinds> AvailableTypes;
  std::bitset<kKinds> ExcludedTypes;
  int32_t fForceType = 0;  // combo position of the open sub-form's kind
  TScalarForce* fForce = nullptr;
  TDataForm* CurrentForm = nullptr;
  std::function<void(TScalarForceForm*)> fONTypeChanged;
  bool VisibleChildren = true;

  // combo position of a kind; -1 when it is not available
  int32_t RealIndex(int32_t Kind) const;
  // the available kind at a combo position
  int32_t RealType(int32_t Index) const;
  void ExcludeType(int32_t Kind);
  void SetCurrentData(TBasicElement* E) override;
  void SetElementTypeByIndex(int32_t Kind);
  void ChangeForceType(int32_t Index);
  // "type=<keyword>;" and the law's statements; empty without a law object
  std::string ResultAsString() const;
  bool GetFromString(const std::string& Text);

 private:
  QPointer<QWidget> fPanelGuard;
  void CloseCurrentForm();
  void HandOver();
};

// a nonlinear spring in series with a nonlinear damper: the two
// characteristics as point curves, each edited in a curve window
class TBFrcEPlastNonLForm : public TDataForm {
  Q_OBJECT
 public:
  TBFrcEPlastNonLForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);
  ~TBFrcEPlastNonLForm() override;

  QLabel* lbCaption;
  TQwEdit* ceSpring;
  TQwEdit* ceDamper;

  void SetCurrentData(TBasicElement* E) override;
  void ceSpringButtonClick();
  void ceDamperButtonClick();

 private:
  QPointer<QWidget> fPanelGuard;
  void EditCurve(TCustomContinuum* Curve);
  void ShowCounts();
};

class TBFrcForm : public TbiBdbiPtForm {
  Q_OBJECT
 public:
  explicit TBFrcForm(TWizardForm* Wizard, TElementType Category = etBFrc);
  ~TBFrcForm() override;

  QWidget* Panel1;
  QLabel* lbL;
  QLabel* lbLength;
  bool LocalChange = false;
  TScalarForceForm* ScalarForceForm = nullptr;

  void SetDataModification(bool Value) override;
  void SetCurrentData(TBasicElement* E) override;
  void SetElementTypeByIndex(int32_t Index) override;
  void SetElementType(int32_t) override {}
  void RefreshLength();
};

// a force and a moment at a point of body 2, by expressions of time or by
// the columns of a data file, in the frame of an optional reference body
class TAFrcForm : public TbiBdbiPtForm {
  Q_OBJECT
 public:
  explicit TAFrcForm(TWizardForm* Wizard);

  TQwEdit* ceBodyRef;  // Tag 3
  QLabel* lbBodyRef;
  QGroupBox* rgFrcType;
  QRadioButton* rgFrcType0;  // expressions
  QRadioButton* rgFrcType1;  // file
  QWidget* PanelFrc;
  std::array<TQwEdit*, 6> ComponentEdits{};  // edFX .. edMZ, Tags 7..12
  QLineEdit* edT;
  QLineEdit* edDT;
  QToolButton* btnVisualize;
  QWidget* PanelForFileName;
  QLineEdit* FilenameEdit;
  QToolButton* btnFilenameEdit;  // the file dialog of FilenameEdit
  QToolButton* btnDrawFile;
  QListWidget* chklbComponents;
  double TMax = 10.0;
  double dT = 0.01;

  void SetCurrentData(TBasicElement* E) override;
  void SelectBody(TBasicElement* Obj, bool& Accepted) override;
  void SetBodyNames() override;
  void edConstExprExit(TQwEdit* Edit) override;
  void rgFrcTypeClick();
  // a file chosen or typed: copied into the model folder when it is outside
  void FilenameEditAfterDialog(const std::string& Name);
  // the file dialog, starting in the model folder
  void FilenameEditButtonClick();
  void chklbComponentsClickCheck();
  void edTExit();
  void edDTExit();
  // the points (t, value) of a component's curve; none for a blank text
  std::vector<std::pair<double, double>> PlotExpression(int32_t Component);
  // the six expressions over 0..TMax in the modal graph window
  void btnVisualizeClick();
  // the file's columns over its first column; none when it cannot be read
  // or has fewer than two columns
  std::vector<inputforms::TVectorForceCurve> FileCurves();
  void btnDrawFileClick();

 private:
  bool fFilling = false;
  void ShowFrcType(int32_t Type);
};

}  // namespace qw

#pragma once
// The special forces tab: the list editor of the model's special forces
// (gear pair, chain drive, combined friction, cam, coil spring, rack and
// pinion, bushing) with one sub-form by the element's kind that edits the
// kind's data object in place; the gear pair, chain drive, rack and spring
// sub-forms.
#include <QPointer>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/vector3.h"
#include "input/forms/two_body_form.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QTabWidget;
class QToolButton;

namespace qw {

class TChainGearFrc;
class TGearingFRC;
class TRackPinionForce;
class TSpecialFrc;
class TQW3DPoint;
class TSpringFrc;

using TSFrcFormClass = std::function<TDataForm*(TWizardForm* Wizard, TDataForm* Owner)>;

class TsFrcForm : public TbiBdbiPtForm {
  Q_OBJECT
 public:
  explicit TsFrcForm(TWizardForm* Wizard);
  ~TsFrcForm() override;

  // by kind index (0 gear pair .. 6 bushing); empty for a kind without a form
  std::array<TSFrcFormClass, 7> sFrcForms;
  TDataForm* CurrentForm = nullptr;

  TSpecialFrc* SpecialForce() const;
  void SetCurrentData(TBasicElement* E) override;
  void cbElementTypeChange() override;
  void SetElementType(int32_t Index) override;
  void SetElementTypeByIndex(int32_t Index) override;
  void SetBodyNames() override;
  // a point of body 2 in body 2's frame becomes attachment point 2
  void SetBody2Position(const TVector3& P);

 private:
  void CloseSubForm();
  void RefreshKindPanels();
};

// a kind form with two axis rows: a combo (user, x, y, z) and three
// numeric component edits per axis
class TSFrcAxesForm : public TDataForm {
  Q_OBJECT
 public:
  TSFrcAxesForm(TWizardForm* Wizard, TDataForm* Owner);
  ~TSFrcAxesForm() override;

  std::array<QComboBox*, 2> cbVector{};  // Tags 1, 2
  std::array<TQwEdit*, 6> AxisEdits{};   // Tags 1-6

  void cbVectorChange(int32_t Tag);
  // a picked body vector gives its direction, an oriented point its z axis
  void PickAxis(TQW3DPoint* Point, int32_t End);
  void ShowAxes();

 protected:
  QPointer<QWidget> fPanelGuard;
  // the two axis vectors of the data; null without data
  virtual std::array<TVector3, 2>* Vectors() = 0;
  // after an axis changed (before the step is recorded)
  virtual void AxisChanged(int32_t End) {}
  QComboBox* MakeAxisCombo(QWidget* Parent, const char* Name, int32_t Tag);
  TQwEdit* MakeAxisEdit(QWidget* Parent, const char* Name, int32_t Tag);
  TQwEdit* MakeExprEdit(QWidget* Parent, const char* Name, int32_t Tag);
  void ShowAxisItem(int32_t End);
  void AxisExit(TQwEdit* Edit);
  // the field of an expression edit's tag received the text
  virtual void StoreExpression(int32_t Tag, const std::string& Text) {}
  TsFrcForm* ListEditor() const;
};

// gear pair: the two wheel axes, ratio, backlash, stiffness, damping and the
// plane gearing's angles
class TGearForm : public TSFrcAxesForm {
  Q_OBJECT
 public:
  TGearForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);
  ~TGearForm() override;

  QLabel* lbBody1;
  QLabel* lbBody2;
  TQwEdit* edI;
  TQwEdit* edClearence;
  TQwEdit* edCStiff;
  TQwEdit* edCDiss;
  TQwEdit* edGearAngle;
  TQwEdit* edFrictionAngle;
  QCheckBox* chkExtGearing;

  void SetCurrentData(TBasicElement* E) override;
  void chkExtGearingClick();

 protected:
  QWidget* PanelAxes;
  QWidget* PanelValues;
  TQwEdit* AddValueEdit(const char* Name, const char* Caption);
  // the axis vectors of the data (null for a foreign object)
  std::array<TVector3, 2>* Vectors() override;
  void StoreAllExpressions();
  virtual void RefreshKindData();
};

// chain drive: the gear pair's form without plane gearing and external
// gearing; the chain can be drawn
class TChainGearForm : public TGearForm {
  Q_OBJECT
 public:
  TChainGearForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);

  QCheckBox* chkVisible;
  TChainGearFrc* ChainGear = nullptr;

  void SetCurrentData(TBasicElement* E) override;
  void chkVisibleClick();
};

// rack and pinion: pinion axis, rack direction, pinion radius, stiffness
// and damping
class TsfrcRackForm : public TGearForm {
  Q_OBJECT
 public:
  TsfrcRackForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);

  TQwEdit* edPinionRadius;

  void SetCurrentData(TBasicElement* E) override;

 protected:
  std::array<TVector3, 2>* Vectors() override;
  void RefreshKindData() override {}
};

// coil spring: the element axis and height, the frame at end 2, the beam
// model of the coil or the user's stiffnesses, the pre-load
class TSpringForm : public TDataForm {
  Q_OBJECT
 public:
  TSpringForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);
  ~TSpringForm() override;

  QTabWidget* PageControl;
  QWidget* TabSheet1;
  QWidget* TabSheet2;
  TQwEdit* edHeight;                         // Tag 20
  std::array<QRadioButton*, 6> RadioGroup1{};  // X, -X, Y, -Y, Z, -Z
  QCheckBox* chkAutoDetection2;
  std::array<QComboBox*, 3> cbRot{};         // Tags 0-2
  std::array<QDoubleSpinBox*, 3> seAngle{};  // Tags 1-3
  QGroupBox* gbSecondPoint;
  QGroupBox* gbOrientation;
  QToolButton* btnCompute2Body;
  QToolButton* btnVisualize;                 // the beam model's characteristic
  std::array<QRadioButton*, 2> rgSpringType{};  // beam, experiment
  QWidget* PanelForBar;
  std::array<TQwEdit*, 5> BeamEdits{};       // edE, edMu, edR, edD, edN (Tags 10, 11, 13, 14, 15)
  std::array<TQwEdit*, 4> StiffnessEdits{};  // edCZ, edCX, edCPhi, edCa (Tags 16-19)
  std::array<TQwEdit*, 3> ForceEdits{};      // edFX, edFY, edFZ (Tags 201-203)
  TSpringFrc* Spring = nullptr;

  void SetCurrentData(TBasicElement* E) override;
  void SpinEditChanged(QAbstractSpinBox* Spin) override;
  void rgSpringTypeClick(int32_t Item);
  void RadioGroup1Click(int32_t Item);
  void chkAutoDetection2Click();
  void btnCompute2BodyClick();
  void edCXButtonClick(TQwEdit* Edit);
  // the characteristic in a graph window
  void btnVisualizeClick();
  // the oriented point picked for end 2 gives the frame of end 2
  void PickFrame(TQW3DPoint* Point, int32_t End);
  // the beam model's transverse and bending stiffness over the length
  // change x from -L0/2 to +L0/2 (51 points each)
  void Characteristic(std::vector<std::pair<double, double>>& Cs,
                      std::vector<std::pair<double, double>>& CPhi);
  void ApplySpringType();
  void RefreshStiffness();

 private:
  QPointer<QWidget> fPanelGuard;
  bool fFilling = false;
  std::string* FieldOfTag(int32_t Tag);
  void ExprApplied(TQwEdit* Edit, const std::string& Text);
};

}  // namespace qw

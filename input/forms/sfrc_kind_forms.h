/*
 * Declares three editors, each for one kind of force element: SetCurrentData brings an element
 * into the widgets, and the click and change handlers take the user's choices from there. The
 * friction and cam forms build on TSFrcAxesForm and plug into it by overriding Vectors and
 * StoreExpression, the latter told by a tag which expression was typed. The bushing form stands
 * directly on TDataForm and has members for embedded position and law forms.
 */
#pragma once
// Kind sub-forms of the special forces tab: combined friction (with the
// axial force law in an embedded law host), bushing (two frames, linear,
// tabulated or general component laws) and cam with follower.
#include <QPointer>

#include <array>
#include <cstdint>
#include <string>

#include "foundation/vector3.h"
#include "input/forms/data_form.h"
#include "input/forms/sfrc_editors.h"

// Pointer members need only these forward declarations; the base classes must be complete types,
// which is why data_form.h and sfrc_editors.h are included.
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QTabBar;
class QTabWidget;
class QTableWidget;
class QToolButton;

namespace qw {

class TBushingForce;
class TCamForce;
class TComboFriction;
class TCustomContinuum;
class TPositionForm;
class TQW3DPoint;
class TScalarForce;
class TScalarForceForm;
class TsFrcForm;

class TComboFrictionForm : public TSFrcAxesForm {
  Q_OBJECT
 public:
  TComboFrictionForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);
  ~TComboFrictionForm() override;

  QTabWidget* PageControl;
  QWidget* tsOptions;
  QWidget* tsAxialForce;
  QWidget* tsClearance;
  QWidget* TabSheet4;
  QWidget* Panel1;
  QComboBox* cbForceType;
  QWidget* PanelForBFrc;
  QCheckBox* chkUnilateral;
  QCheckBox* chkFictBody;
  QCheckBox* chkClearance;
  QCheckBox* chk3D;
  QCheckBox* chkContactPointSecondBody;
  QGroupBox* rgClearanceType;
  // The empty braces set both pointers to null until the buttons are made, while the plain
  // pointers around them hold no defined value before the constructor assigns them.
  std::array<QRadioButton*, 2> rgClearanceItems{};
  QWidget* PanelForLMax;
  QLabel* lbLength;
  QGroupBox* gbFrictionAxis;
  QGroupBox* gbLateralSpring;
  QGroupBox* gbClearanceX;
  QGroupBox* gbClearanceY;
  // The numbers 1 to 11 behind these edits are one-based, while fExprEdits has exactly 11 places,
  // indexes 0 to 10. A twelfth edit needs a number of its own and a larger array.
  TQwEdit* edF;             // 1
  TQwEdit* edF0;            // 2
  TQwEdit* edC;             // 3
  TQwEdit* edD;             // 4
  TQwEdit* edClearMinX;     // 5
  TQwEdit* edClearMaxX;     // 6
  TQwEdit* edClearMinY;     // 7
  TQwEdit* edClearMaxY;     // 8
  TQwEdit* edLateralStiff;  // 9
  TQwEdit* edLateralDiss;   // 10
  TQwEdit* edLMax;          // 11
  QLabel* lbC;
  QLabel* lbD;
  TScalarForceForm* ScalarForceForm = nullptr;
  bool DataInitialization = false;
  bool LocalChange = false;

  TComboFriction* Friction() const;
  void SetCurrentData(TBasicElement* E) override;
  void SetDataModification(bool Value) override;
  void ShowComboFrictionOptions();
  void ShowLength();
  void chkUnilateralClick();
  void chkFictBodyClick();
  void chkClearanceClick();
  void chk3DClick();
  void chkContactPointSecondBodyClick();
  void rgClearanceTypeClick(int32_t Item);
  void SetLocalListFocus();

 protected:
  std::array<TVector3, 2>* Vectors() override;
  void StoreExpression(int32_t Tag, const std::string& Text) override;

 private:
  // Returns a pointer so that one lookup serves both reading the expression and replacing it in
  // place; a tag outside 1 to 11 belongs to no edit of this form.
  std::string* FieldOfTag(int32_t Tag);
  std::array<TQwEdit*, 11> fExprEdits{};
};

class TBushingForm : public TDataForm {
  Q_OBJECT
 public:
  TBushingForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);
  ~TBushingForm() override;

  QTabWidget* PageControl1;
  QWidget* tsPosition;
  QWidget* tsData;
  QTabBar* tcPosition;
  QWidget* Panel1;
  QComboBox* cbBushingType;
  QWidget* PanelForOldBushing;
  QTableWidget* StringGrid;
  QWidget* PanelForCurves;
  // These tags start at 0 and so equal the array index, unlike the edits of the other two forms,
  // which count from 1.
  std::array<TQwEdit*, 6> CurveEdits{};  // ComboEdit1..ComboEdit6, Tags 0-5
  QWidget* PanelForGeneralBushing;
  QTabBar* tsForces;
  TPositionForm* PositionForm = nullptr;
  TScalarForceForm* ScalarForceForm = nullptr;
  // -1 is no tab index, so the first tab shown differs from the stored one; fBushingParIndex
  // starts at 0, which is a valid index.
  int32_t fPositionIndex = -1;
  int32_t fBushingParIndex = 0;
  int32_t fCurrentForce = -1;

  TBushingForce* Bushing() const;
  void SetCurrentData(TBasicElement* E) override;
  void ApplyConstSTringGridData(QTableWidget* Grid) override;
  void ShowPosition(int32_t I);
  void cbBushingTypeChange();
  void SetData();
  void ShowCurves();
  void ComboEdit1ButtonClick(TQwEdit* Edit);
  void tsForcesChange(int32_t Tab);
  // the icon of the law kind of force tab i
  int32_t tsForcesGetImageIndex(int32_t I) const;
  void RefreshForceImages();
  // the law kind of the force tab shown (item data: the kind)
  QLabel* lbGeneralForceType;
  QComboBox* cbGeneralForceType;
  TScalarForce* CurrentGeneralForce() const;
  void ShowGeneralForceType();
  // a law of the chosen kind for the force tab shown; replacing a law asks first
  void cbGeneralForceTypeChange(int Item);

 private:
  // A QPointer turns null by itself when Qt deletes the widget, for instance together with its
  // parent, so it can still be tested where a plain pointer would dangle.
  QPointer<QWidget> fPanelGuard;
  bool fFilling = false;
  void PointPicked(TBasicElement* Point);
};

class TCamForm : public TSFrcAxesForm {
  Q_OBJECT
 public:
  TCamForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);
  ~TCamForm() override;

  QTabWidget* PageControl1;
  QWidget* TabSheet1;
  QWidget* tsPiston;
  QDoubleSpinBox* seAngle;
  TQwEdit* ComboEdit1;
  QGroupBox* rgCamProfileType;
  std::array<QRadioButton*, 2> rgCamProfileItems{};
  QWidget* PanelForUserProfile;
  QWidget* PanelForBodyGo;
  QComboBox* cbCamProfile;
  QCheckBox* chkUnilateral;
  QComboBox* cbElementType;
  QWidget* PanelForNormal;
  QWidget* PanelForRoller;
  // The numbers start again at 1 and hold for this form alone: 5 is edRRoller here but edClearMinX
  // in the friction form, so a tag means nothing without its form.
  TQwEdit* edF;        // 1
  TQwEdit* edF0;       // 2
  TQwEdit* edC;        // 3
  TQwEdit* edD;        // 4
  TQwEdit* edRRoller;  // 5
  QGroupBox* rgContactType;
  std::array<QRadioButton*, 2> rgContactItems{};
  QToolButton* btnCancelDrag;
  int32_t flPistonType = 0;

  TCamForce* Cam() const;
  void SetCurrentData(TBasicElement* E) override;
  void SpinEditChanged(QAbstractSpinBox* Spin) override;
  void ShowPistonType(int32_t K);
  void cbElementTypeChange();
  void chkUnilateralClick();
  void ComboEdit1ButtonClick();
  void rgCamProfileTypeClick(int32_t Item);
  void rgContactTypeClick(int32_t Item);
  void cbCamProfileChange(int32_t Index);
  // the profile list of body 1's image
  void SetCam();
  void btnCancelDragClick();
  // the input window's surface pick: body 2, the follower plane and point 2
  void SurfacePicked(const TVector3& N, const TVector3& P, TBasicElement* Body);
  void PickPiston(TQW3DPoint* Point, int32_t End);
  void PageControl1Change(int32_t Page);
  void RemoveSurfacePick();

 protected:
  std::array<TVector3, 2>* Vectors() override;
  void AxisChanged(int32_t End) override;
  void StoreExpression(int32_t Tag, const std::string& Text) override;

 private:
  void ShowProfileSummary();
  bool fSurfacePickOn = false;
};

}  // namespace qw

#pragma once
// The contacts tab: the list editor of the model's contacts with a sub-form
// by the contact's kind; the common friction, stiffness and damping
// parameters every contact shares, the contact plane of the plane kinds
// (with a point or frame picked in the view), and the sphere on a plane.
#include <QPointer>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "input/forms/two_body_form.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTableWidget;
class QGroupBox;
class QTabWidget;
class QToolButton;

namespace qw {


class TBasicContact;
class TContFrc;
class TQW3DPoint;
class TQWCurve;
class TPlaneContact;
struct TZSurface;

class TContBasicForm : public TDataForm {
  Q_OBJECT
 public:
  TContBasicForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);
  ~TContBasicForm() override;

  QTabWidget* PageControl;
  QWidget* tsParameters;
  QWidget* tsGeometry;
  QWidget* PanelBasicContact;
  QWidget* PanelRollingContact;
  // edF, edF0, edC, edD (Tags 1-4); edRoll, edSpin, edVStribeck, edDelta,
  // edDissFactor, edVStar (Tags 100-105)
  std::array<TQwEdit*, 10> ParameterEdits{};

  TBasicContact* Contact() const;
  void SetCurrentData(TBasicElement* E) override;
  void edConstExprExit(TQwEdit* Edit) override;
  // the owner's bodies changed: captions of the geometry
  virtual void BodyChanged() {}
  // the pick of the geometry from the view: -1 none, else the button's tag
  int32_t fFromImageMode = -1;

 protected:
  QPointer<QWidget> fPanelGuard;
  // an expression edit of the geometry (stored by the form's exits)
  TQwEdit* ConstantEdit(QWidget* Parent, const char* Name, int Tag);
  // a number edit, taken by edNumericExprExit on leaving or Enter
  TQwEdit* NumericEdit(QWidget* Parent, const char* Name, int Tag);
  // three expression edits in row 0 of a group's grid, tags from FirstTag
  void AddEditRow(QGridLayout* Grid, const char* const* Names, int FirstTag, std::array<TQwEdit*, 3>& Edits);
  void ShowExpression(TQwEdit* Edit, const std::string& Text);
  // the text of an edit changed by the user (no input error, not while data are shown)
  bool EditedText(const TQwEdit* Edit, std::string& Text) const;
  // the curve chosen in Combo into Slot, one step when it changed
  void StoreChosenCurve(QComboBox* Combo, TQWCurve*& Slot);
  // the owner's name of body 1 or 2, or the text of no body
  std::string BodyCaption(int32_t Body) const;
  // the identifiers of a point picked in another model come into this one
  void AdoptPickedPoint(TQW3DPoint* P);
  // the picked point's body becomes body 1 or 2 of the owner's element
  void TakeBodyOf(TQW3DPoint* P, int32_t Body);
  // the view hands its picked points to OnPick while Mode is not -1
  void SwitchPicking(int32_t Mode, const std::function<void(TBasicElement*)>& OnPick);
};

class TContPlaneForm : public TContBasicForm {
  Q_OBJECT
 public:
  TContPlaneForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);

  QGroupBox* gbPlane;
  std::array<TQwEdit*, 3> PointEdits{};   // edX, edY, edZ (Tags 11-13)
  std::array<TQwEdit*, 3> NormalEdits{};  // edEx, edEy, edEz (Tags 1-3)
  QToolButton* btnFromImage1;             // Tag 0

  TPlaneContact* Plane() const;
  void SetCurrentData(TBasicElement* E) override;
  void edConstExprExit(TQwEdit* Edit) override;
  void edNumericExprExit(TQwEdit* Edit) override;
  void BodyChanged() override;
  virtual void PointSelectedFromImage(TBasicElement* Obj);
  virtual void SetFromImageMode(int32_t Mode);
  void btnFromImage1Click(int32_t Tag);
};

// a set of points of body 1 on the plane of body 2: the point table, close
// contact (the plane fitted to the points), one-sided and locking contact,
// and a limited plane area
class TcPlanePointForm : public TContPlaneForm {
  Q_OBJECT
 public:
  TcPlanePointForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);
  ~TcPlanePointForm() override;

  QTableWidget* StringGrid;  // x, y, z of each point
  QToolButton* btnReadFromFile;
  QToolButton* btnFromImage2;  // Tag 1: points picked on body 1's surface
  QLabel* NoDataPanel;
  QToolButton* btnAddPoint;
  QToolButton* btnDeletePoint;
  QCheckBox* chkCloseContact;
  QCheckBox* chkAutoNormal;
  QLabel* lbClearance;
  TQwEdit* edClearance;                          // Tag 5
  std::array<TQwEdit*, 3> DeviationEdits{};      // Tags 6-8
  QCheckBox* chkLimited;                         // ticked: the plane is not limited
  QCheckBox* chkUnilateral;
  QCheckBox* chkLockingContact;
  QWidget* tsLimits;
  QComboBox* cbCurveType;
  QGroupBox* gbRectangle;
  std::array<TQwEdit*, 4> LimitEdits{};          // edXMin, edXMax, edYMin, edYMax (Tags 14-17)
  QWidget* PanelForClosedCurve;
  QLineEdit* ComboEdit1;  // the closed curve's point count
  QGroupBox* gbCircle;
  std::array<TQwEdit*, 3> CircleEdits{};         // edCX, edCY, edR (Tags 50-52)
  QDoubleSpinBox* seRotAngle;

  void SetCurrentData(TBasicElement* E) override;
  void edConstExprExit(TQwEdit* Edit) override;
  void SpinEditChanged(QAbstractSpinBox* Spin) override;
  void RefreshPoints();
  void RefreshPlaneState();
  void btnAddClick();
  void btnDeleteClick();
  // the lines of a text file with exactly three numbers become the points
  void ReadPointsFile(const std::string& Path);
  // the open dialog of point files
  void btnReadFromFileClick();
  // the closed curve of the plane area in a curve window; each change is a step
  void ComboEdit1ButtonClick();
  void ShowClosedCurve();
  // mode 1 also takes the points the view finds on the bodies' surfaces
  void SetFromImageMode(int32_t Mode) override;
  // a surface point (body frame) of a body: added when it is body 1's
  void GetPointFromImage(const TVector3& P, TBasicElement* Obj);
  void PointSelectedFromImage(TBasicElement* Obj) override;
  void chkCloseContactClick();
  void chkAutoNormalClick();
  void chkLimitedClick();
  void chkUnilateralClick();
  void chkLockingContactClick();
  void cbCurveTypeChange();

 private:
  bool fFilling = false;
  bool fOwnsGetPoint = false;
  void GridCellChanged(int Row, int Col);
  void AddPointAt(const TVector3& P);
};

// a sphere of body 1 on the plane of body 2
class TcPlaneSphereForm : public TContPlaneForm {
  Q_OBJECT
 public:
  TcPlaneSphereForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);

  QGroupBox* gbSphere;
  std::array<TQwEdit*, 3> CentreEdits{};  // Tags 14-16
  TQwEdit* edSR;                          // Tag 17
  QToolButton* btnFromImage2;             // Tag 1

  void SetCurrentData(TBasicElement* E) override;
  void edConstExprExit(TQwEdit* Edit) override;
  void BodyChanged() override;
  void PointSelectedFromImage(TBasicElement* Obj) override;
  void SetFromImageMode(int32_t Mode) override;
};

// a circle (wheel) of body 1 on the plane of body 2: the sphere's centre and
// radius with the circle's axis
class TcPlaneCircleForm : public TcPlaneSphereForm {
  Q_OBJECT
 public:
  TcPlaneCircleForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);

  std::array<TQwEdit*, 3> AxisEdits{};  // edCEX, edCEY, edCEZ (Tags 4-6)

  void SetCurrentData(TBasicElement* E) override;
  void edNumericExprExit(TQwEdit* Edit) override;
  void BodyChanged() override;
  void PointSelectedFromImage(TBasicElement* Obj) override;
};

// a sphere on body 1 against a sphere on body 2
class TContSphereSphereForm : public TContBasicForm {
  Q_OBJECT
 public:
  TContSphereSphereForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);

  QGroupBox* gbSpheres;
  std::array<TQwEdit*, 8> SphereEdits{};  // edS1X.. EdS1R, EdS2X.. edS2R (Tags 11-18)
  QCheckBox* chkInternal;
  QToolButton* btnFromImage1;  // Tag 0
  QToolButton* btnFromImage2;  // Tag 1

  void SetCurrentData(TBasicElement* E) override;
  void edConstExprExit(TQwEdit* Edit) override;
  void chkInternalClick();
  void SetFromImageMode(int32_t Mode);
  void PointPicked(TBasicElement* Obj);
};

// a point of body 1
class TContPointForm : public TContBasicForm {
  Q_OBJECT
 public:
  TContPointForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);

  QGroupBox* GBSphere;
  std::array<TQwEdit*, 3> PointEdits{};  // EdX, EdY, EdZ (Tags 14-16)
  QToolButton* btnFromImage1;            // Tag 0

  void SetCurrentData(TBasicElement* E) override;
  void edConstExprExit(TQwEdit* Edit) override;
  void SetFromImageMode(int32_t Mode);
  void PointPicked(TBasicElement* Obj);
};

// a point of body 1 sliding on a curve of body 2
class TCFrcPointCurveForm : public TContPointForm {
  Q_OBJECT
 public:
  TCFrcPointCurveForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);

  QGroupBox* GroupBox1;
  QComboBox* cbCurveList;
  QCheckBox* chkVisible;
  QCheckBox* chkDisableIfOut;

  void SetCurrentData(TBasicElement* E) override;
  void cbCurveListChange();
  void chkVisibleClick();
  void chkDisableIfOutClick();

 private:
  bool fFilling = false;
};

// a circle of body 1 rolling inside a cylinder of body 2 along a curve
class TcCylinderCircleForm : public TcPlaneCircleForm {
  Q_OBJECT
 public:
  TcCylinderCircleForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);

  TQwEdit* edR2;  // Tag 201
  TQwEdit* edH;   // Tag 200, stores nothing
  QComboBox* cbCurveList;
  QCheckBox* chkVisible;

  void SetCurrentData(TBasicElement* E) override;
  void edConstExprExit(TQwEdit* Edit) override;
  void BodyChanged() override;
  void cbCurveListChange();
  void chkVisibleClick();

 private:
  bool fFilling = false;
};

// the controls of a Z-surface description (an expression z(p1, p2), a
// function's name, or a graphic object's image) over a form's surface
class TZSurfaceControls : public QObject {
  Q_OBJECT
 public:
  TZSurfaceControls(TDataForm* Form, QWidget* Parent);

  QGroupBox* gbZContact;
  QGroupBox* rgFunctionType;
  std::array<QRadioButton*, 3> rgFunctionTypeItems{};
  TQwEdit* edFunction;
  QLabel* lbIdentifier;
  QLineEdit* edFunctionName;
  QLabel* lbArgument;
  QComboBox* cbPolyhedron;
  QToolButton* btnPolyhedronZSurfaceRefresh;
  TZSurface* Surface = nullptr;
  // after a shown description: the circle form's extra controls
  std::function<void(int32_t Description)> OnShown;

  void ShowFunctionDescription();
  void RefreshEnabled();
  void rgFunctionTypeClick();
  void cbPolyhedronChange();
  void btnPolyhedronZSurfaceRefreshClick();

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  TDataForm* fForm;
  bool fFilling = false;
};

// a sphere of body 1 on a Z-surface of body 2
class TZContactSphereForm : public TContBasicForm {
  Q_OBJECT
 public:
  TZContactSphereForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);

  TZSurfaceControls* ZSurface;
  QGroupBox* GBSphere;
  std::array<TQwEdit*, 3> CentreEdits{};  // EdSX, EdSY, EdSZ (Tags 14-16)
  TQwEdit* edSR;                          // Tag 17
  QToolButton* btnFromImage1;             // Tag 0

  void SetCurrentData(TBasicElement* E) override;
  void edConstExprExit(TQwEdit* Edit) override;
  void BodyChanged() override;
  void SetFromImageMode(int32_t Mode);
  virtual void PointPicked(TBasicElement* Obj);
};

// a circle (wheel) of body 1 on a Z-surface of body 2
class TZContactCircleForm : public TZContactSphereForm {
  Q_OBJECT
 public:
  TZContactCircleForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);

  std::array<TQwEdit*, 3> NormalEdits{};  // edCEX, edCEY, edCEZ (Tags 4-6)
  QLabel* lNormalDirection;
  QComboBox* cbNormalDirection;

  void SetCurrentData(TBasicElement* E) override;
  void edNumericExprExit(TQwEdit* Edit) override;
  void BodyChanged() override;
  void PointPicked(TBasicElement* Obj) override;
  void cbNormalDirectionChange();
};

// points of body 1 on a Z-surface of body 2
class TcZPointForm : public TcPlanePointForm {
  Q_OBJECT
 public:
  TcZPointForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);
  TZSurfaceControls* ZSurface;
  void SetCurrentData(TBasicElement* E) override;
};

class TCFrcForm : public TTwoBodyForm {
  Q_OBJECT
 public:
  explicit TCFrcForm(TWizardForm* Wizard);
  ~TCFrcForm() override;

  std::array<std::function<TContBasicForm*(TWizardForm*, TDataForm*)>, 9> CFrcForms;
  TContBasicForm* SubForm = nullptr;

  TContFrc* ContactElement() const;
  void SetCurrentData(TBasicElement* E) override;
  void cbElementTypeChange() override;
  void SetElementType(int32_t K) override;
  void SetElementTypeByIndex(int32_t Index) override;
  void SelectBody(TBasicElement* Obj, bool& Accepted) override;

 private:
  int32_t fShownKind = -2;
  void CloseSubForm();
};

}  // namespace qw

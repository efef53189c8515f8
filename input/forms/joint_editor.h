#pragma once
// The joints tab: the list editor of the model's joints (bodies, weight, cut
// state, degrees of freedom, the attachment points) with a sub-form chosen
// by the joint's kind, and the sub-form of the joints whose data is a chain
// of elementary transformations: one tab per coordinate, each a degree of
// freedom with a linear joint force or a given function of time.
#include <QPointer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "input/forms/two_body_form.h"

class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QSpinBox;
class QTabBar;
class QToolButton;

namespace qw {

class TBFrcLinForm;
class TET;
class TGeneralizedJoint;
class TJoint;
class TJoint2VectorsForm;
class TJointSimpleForm;

class TCadGenJointForm : public TDataForm {
  Q_OBJECT
 public:
  TCadGenJointForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);
  ~TCadGenJointForm() override;

  QTabBar* TabControl;
  QCheckBox* chkDofEnabled;
  QGroupBox* gbCoordType;
  QCheckBox* chkTimeFunction;
  QDoubleSpinBox* seX0;
  QWidget* PanelTimeFunction;
  QLabel* lbTimeLaw;
  std::array<TQwEdit*, 6> TimeEdits{};  // edX0, edV0, edA, edB, edW, edG (Tags 0..5)
  TBFrcLinForm* BFrcLinForm = nullptr;
  TET* FCurrentET = nullptr;
  bool ShouldRefresh = true;

  TGeneralizedJoint* Data() const;
  void SetCurrentData(TBasicElement* E) override;
  void edConstExprExit(TQwEdit* Edit) override;
  void TabControlChange(int Index);
  void ShowET(TET* ET);
  // each tab's caption names its transformation (kind and axis)
  void ShowETNames();
  // the selected coordinate in display units (degrees for rotations)
  double GetCoordValue() const;
  void SetCoordValue(double Value);
  bool IsRotation() const;
  bool IsTimeGiven() const;
  void chkDofEnabledClick();
  void chkTimeFunctionClick();
  void seX0Change();
  void SpinEditChanged(QAbstractSpinBox* Spin) override;
  // a law typed for a coordinate without one becomes its linear law
  void SetDataModification(bool Value) override;

 private:
  QPointer<QWidget> fPanelGuard;
  // the linear law shown for a coordinate without a law: showing changes nothing
  std::unique_ptr<TBasicElement> fScratchLaw;
  bool fShowing = false;
  void ShowCoordValue();
};

class TJointForm : public TTwoBodyForm {
  Q_OBJECT
 public:
  explicit TJointForm(TWizardForm* Wizard);
  ~TJointForm() override;

  QWidget* PanelForWeight;
  QLabel* lbWeight;
  QSpinBox* seJointWeight;
  QLabel* lbNDOF;
  QLabel* lbCut;
  QToolButton* btnMore;
  QToolButton* btnLess;
  QWidget* PanelConvertToGeneralized;
  QCheckBox* chkAutoDetection;
  bool fMore = false;
  // the attachment points (and direction vectors) of the current joint's data
  TJoint2VectorsForm* PointsForm = nullptr;
  // the sub-form class of each joint kind (0..7); empty: none
  std::array<std::function<TDataForm*(TWizardForm*, TDataForm*)>, 8> JointForms;
  TDataForm* SubForm = nullptr;
  // the form editing the current joint's attachment points
  TJointSimpleForm* ActivePointsForm() const;

  TJoint* Joint() const;
  void SetCurrentData(TBasicElement* E) override;
  void SetDataModification(bool Value) override;
  void SetElementTypeByIndex(int32_t Index) override;
  void SetElementType(int32_t K) override;
  void cbElementTypeChange() override;
  void cDataModified() override;
  void btnDeleteClick(QObject* Sender) override;
  void btnAddClick() override;
  void RefreshBodyMenu() override;
  void puPointClick(QAction* Item) override;
  void SpinEditChanged(QAbstractSpinBox* Spin) override;
  void SelectPoint(TBasicElement* Obj, int32_t Mode);
  void SetAutoDetectionVisible(bool B) override;
  void chkAutoDetectionClick();
  // the joint as the chain of transformations of a general joint, one undo step
  void btnConvertToGeneralizedClick();
  void SetNDOF();
  void SetMore(bool B);
  void ApplyMoreLayout();
  // keeps the model's joint sequence (1-based numbers) when a joint goes
  void JointDeleting(TBasicElement* E);

 protected:
  // a body name typed into a body edit and taken by Enter
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  int32_t fShownKind = -2;
  void CloseSubForm();
  // the body of the model (or the base body "Base0") of that name; null when none
  TBody* BodyNamed(const std::string& Name) const;
  // the joint name made of two bodies' names, as a new joint gets it
  bool IsBodiesName(const std::string& Name) const;
};

}  // namespace qw

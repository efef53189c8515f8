#pragma once
// The editor of a joint's two attachment points, embedded under the joint
// list page: the three coordinate expressions on each body, and a point of
// a body picked in the 3D view for either end.
#include <QPointer>

#include <array>
#include <functional>

#include "foundation/vector3.h"
#include "input/forms/data_list_form.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QToolButton;

namespace qw {

class TBiLinkElement;
class T2VectorJoint;
class TMateJoint;
class TQWComboBoxEx;
class TQW3DPoint;

class TJointSimpleForm : public TDataForm {
  Q_OBJECT
 public:
  TJointSimpleForm(TWizardForm* Wizard, TDataForm* Owner);
  ~TJointSimpleForm() override;
  QPointer<QWidget> fPanelGuard;

  QLabel* lbBody1;
  QLabel* lbBody2;
  std::array<TQwEdit*, 6> Edits{};  // edX1..edZ1 (Tags 1-3), edX2..edZ2 (Tags 4-6)
  QToolButton* btnFromImage1;
  QToolButton* btnFromImage2;
  int32_t fFromImageMode = -1;  // -1 none, 0 picking body 1's point, 1 body 2's
  std::function<void(TQW3DPoint* P, int32_t End)> fonSelectPointEx;
  TQW3DPoint* SelectedPoint = nullptr;

  // the joint data (fData) and the joint of the owner form
  TBiLinkElement* Data() const;
  TBiLinkElement* Joint() const;

  void SetCurrentData(TBasicElement* E) override;
  void edConstExprExit(TQwEdit* Edit) override;
  virtual void SelectPoint(TBasicElement* P);
  virtual void SetBodyNames();
  void btnFromImageClick(int32_t Tag);
  void SetFromImageMode(int32_t M);

 private:
  void ApplyPoint(TQW3DPoint* P, int32_t End);
};

// The attachment points with the joint's two direction vectors: e1 in the
// frame of body 1, e2 in the frame of body 2, each a coordinate axis or
// typed by its components, or taken from a vector or a frame picked in the
// 3D view. Data without direction vectors shows the points only.
class TJoint2VectorsForm : public TJointSimpleForm {
  Q_OBJECT
 public:
  TJoint2VectorsForm(TWizardForm* Wizard, TDataForm* Owner);

  QGroupBox* gbVectors;
  QLabel* lbBodyVect1;
  QLabel* lbBodyVect2;
  std::array<QComboBox*, 2> cbVector{};  // cbVector1, cbVector2 (Tags 1, 2)
  std::array<TQwEdit*, 6> VectorEdits{};  // edEX1..edEZ1 (Tags 1-3), edEX2..edEZ2 (Tags 4-6)

  // the two-vector data; null when the data has no direction vectors
  T2VectorJoint* VectorData() const;
  // vector i (1 or 2) of the data
  virtual bool GetVector(int32_t i, TVector3& V);
  virtual void SetVector(int32_t i, const TVector3& V);

  void SetCurrentData(TBasicElement* E) override;
  void SetBodyNames() override;
  void SelectPoint(TBasicElement* P) override;
  void edNumericExprExit(TQwEdit* Edit) override;
  void cbVector1Change(int32_t Tag);
};

// A mate joint: the attachment points with the mate type, the manifold kind
// of each side (point, line, plane) and the mate's parameter.
class TMateForm : public TJoint2VectorsForm {
  Q_OBJECT
 public:
  TMateForm(TWizardForm* Wizard, TDataForm* Owner);

  TQWComboBoxEx* cbMateType;
  std::array<QComboBox*, 2> cbManifold{};  // cbManifold1, cbManifold2 (Tags 0, 1)
  QWidget* PanelMateParam;
  QLabel* lbMateParam;
  TQwEdit* edMateParam;
  TMateJoint* MateJoint = nullptr;

  // the mate type of each item of cbMateType
  static int32_t MateTypeOfItem(int32_t Item);
  static int32_t ItemOfMateType(int32_t Type);

  void SetCurrentData(TBasicElement* E) override;
  void cbMateTypeChange();
  void cbManifoldChange(int32_t Tag);

 private:
  void ShowMateType();
  // a combo box without an item for the value shows the no-type text
  static void ShowItem(QComboBox* Box, int32_t Item);
};

}  // namespace qw

#pragma once
// The editors of a body's oriented points and vectors, nested in the body
// editor: the point's coordinates, and its frame (three axes and angles) or
// its direction vector; a frame or direction picked in the 3D view adds one.
#include <array>

#include "foundation/vector3.h"
#include "input/forms/data_list_form.h"

class QComboBox;
class QDoubleSpinBox;
class QGroupBox;

namespace qw {

class TBody;
class TQW3DPoint;

// what the two editors share: the point group and the body of the owner form
class TBodyPointListForm : public TDataListForm {
  Q_OBJECT
 public:
  TBodyPointListForm(TWizardForm* Wizard, TDataForm* Owner);
  QGroupBox* GroupBox1;
  std::array<TQwEdit*, 3> PointEdits{};
  TBody* OwnerBody() const;
  TQW3DPoint* Point() const;
  void SetCurrentData(TBasicElement* E) override;

 protected:
  // a picked position: the coincidence question (text 30021), then a new
  // element at it; null when cancelled
  TQW3DPoint* AddAt(const TVector3& P);
};

class TOrientedPointsForm : public TBodyPointListForm {
  Q_OBJECT
 public:
  TOrientedPointsForm(TWizardForm* Wizard, TDataForm* Owner);
  QGroupBox* gbRotation;
  std::array<QComboBox*, 3> cbRot{};
  std::array<QDoubleSpinBox*, 3> seAngle{};
  void SetCurrentData(TBasicElement* E) override;
  void SpinEditChanged(QAbstractSpinBox* Spin) override;
  void cbRotChange(int32_t Tag);
  // a frame picked in the 3D view (position and orientation in the body frame)
  void OnGetSC(const TVector3& Position, const TMatrix3& Orientation);
};

class TVectorsForm : public TBodyPointListForm {
  Q_OBJECT
 public:
  TVectorsForm(TWizardForm* Wizard, TDataForm* Owner);
  QGroupBox* GroupBox3;
  QComboBox* cbVector1;
  std::array<TQwEdit*, 3> VectorEdits{};  // edEX1, edEY1, edEZ1
  void SetCurrentData(TBasicElement* E) override;
  void cbVector1Change();
  // a direction picked in the 3D view at a point (body frame)
  void OnGetNormal(const TVector3& Direction, const TVector3& Point, bool Success);

 private:
  void ComponentExit(TQwEdit* Edit, bool Enter);
};

}  // namespace qw

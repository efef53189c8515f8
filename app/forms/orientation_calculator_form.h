#pragma once
// The orientation calculator: one orientation of a rigid body with its
// angular velocity in four forms kept consistent (three angles of an axis
// sequence with their rates, an axis with an angle and the angular velocity,
// Euler parameters with their rates, the rotation matrix). The master state
// is the rotation matrix (body axes as its columns in the fixed frame) and
// the angular velocity in the fixed frame; every edit recomputes it from the
// edited form and every form is shown again from it.
#include <array>
#include <cstdint>
#include <functional>

#include <QWidget>

#include "foundation/vector3.h"

class QComboBox;
class QDoubleSpinBox;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace qw {

struct TOrientationAngles {
  int32_t Sequence = 1;  // 0..11, the items of the sequence list
  double a1 = 0, a2 = 0, a3 = 0;
  double da1 = 0, da2 = 0, da3 = 0;
};

struct TQuaternion {
  double q[4] = {1, 0, 0, 0};
  double dq[4] = {0, 0, 0, 0};
  int32_t Edited = -1;  // 0..7, -1 when none
};

struct TVectorAngleOrientation {
  TVector3 e{0, 0, 1};
  TVector3 Omega{0, 0, 0};
  double Angle = 0;
  int32_t Edited = 0;  // 1..3, 0 when none
};

// the axes (1 = x, 2 = y, 3 = z) of the first, second and third rotation of sequence 0..11
std::array<int32_t, 3> OrientationSequenceAxes(int32_t Sequence);
// the rotation matrix of the successive rotations a1, a2, a3 about the turned axes
TMatrix3 SequenceMatrix(int32_t Sequence, double a1, double a2, double a3);
// the angles and rates of (A, omega) for the sequence of Angles (its sequence kept)
void MatrixToAngles(const TMatrix3& A, const TVector3& Omega, TOrientationAngles& Angles);
// the matrix and the angular velocity of the angles and rates
void AnglesToMatrix(const TOrientationAngles& Angles, TMatrix3& A, TVector3& Omega);
// unit length, the derivative made tangent, q0 >= 0
void NormalizeQuaternion(TQuaternion& Q);
void QuaternionToMatrix(TQuaternion& Q, TMatrix3& A, TVector3& Omega);
void MatrixToQuaternion(const TMatrix3& A, const TVector3& Omega, TQuaternion& Q);
void MatrixToAxisAngle(const TMatrix3& A, const TVector3& Omega, TVectorAngleOrientation& V);
void AxisAngleToMatrix(TVectorAngleOrientation& V, TMatrix3& A);

class TAngCalculatorForm : public QWidget {
  Q_OBJECT
 public:
  explicit TAngCalculatorForm(QWidget* parent = nullptr);
  ~TAngCalculatorForm() override;

  QComboBox* cbAngleTypes = nullptr;
  QDoubleSpinBox *seAngle1 = nullptr, *seAngle2 = nullptr, *seAngle3 = nullptr;
  QDoubleSpinBox *sedAngle1 = nullptr, *sedAngle2 = nullptr, *sedAngle3 = nullptr;
  QDoubleSpinBox *seEx = nullptr, *seEy = nullptr, *seEz = nullptr, *seAngle = nullptr;
  QDoubleSpinBox *seOMx = nullptr, *seOMy = nullptr, *seOMz = nullptr;
  QDoubleSpinBox *seQ0 = nullptr, *seQ1 = nullptr, *seQ2 = nullptr, *seQ3 = nullptr;
  QDoubleSpinBox *sedQ0 = nullptr, *sedQ1 = nullptr, *sedQ2 = nullptr, *sedQ3 = nullptr;
  QTableWidget* StringGrid1 = nullptr;
  QRadioButton *rbDegree = nullptr, *rbRadian = nullptr;
  QPushButton* btnAccept = nullptr;

  TMatrix3 fRotationMatrix{};
  TVector3 Omega{0, 0, 0};
  TOrientationAngles fOrientationAngles;
  TQuaternion fQuaternion;
  TVectorAngleOrientation fVectorAngle;
  double AngleFactor;
  bool AnglesInRadian = false;
  bool RefreshMode = false;
  std::function<void(TAngCalculatorForm*)> fOnAcceptData, fOnAnWindDestroy;

  void Refresh();
  // the quaternion and its rates from outside: normalised, the master state from them
  void SetQuaternion(const TQuaternion& Q);

 private:
  void SequenceChanged(int32_t Index);
  void AngleEdited(int32_t Tag, double Value);
  void AxisEdited(int32_t Tag, double Value);
  void QuaternionEdited(int32_t Tag, double Value);
  void UnitChanged(bool Radian);
  void SetMiddleAngleRange();
};

}  // namespace qw

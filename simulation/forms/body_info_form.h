#pragma once
// The information window of a body picked during a run: its inertia data,
// its kinematic state at the model time, and the position, velocity and
// acceleration of an observer point given in the body frame.
#include <cstdint>

#include <QDialog>

#include "foundation/vector3.h"
#include "simulation/run/run_data_fwd.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace qw {

class TBody;
class TSimCustomBody;

// what the window shows (global frame unless said otherwise)
struct TInfoBody {
  double mass = 0.0;
  TMatrix3 Inert{};
  TVector3 rc{0.0, 0.0, 0.0};  // centre of mass, body frame
  TVector3 r0{0.0, 0.0, 0.0};  // origin of the body frame
  TMatrix3 Ai0{};              // orientation: global vectors are Ai0^T times body vectors
  TVector3 v0{0.0, 0.0, 0.0}, om0{0.0, 0.0, 0.0};
  TVector3 acc{0.0, 0.0, 0.0}, acca{0.0, 0.0, 0.0};  // full mode only
};

enum TInfoMode { infmShort = 0, infmFull = 1 };

// the generic information window: the shown record and the mode
class TQWInfoForm : public QDialog {
  Q_OBJECT
 public:
  explicit TQWInfoForm(QWidget* parent = nullptr);
  virtual void SetData(const TInfoBody* Data) { FData = Data; }
  virtual void SetMode(TInfoMode Mode) { FMode = Mode; }
  TInfoMode Mode() const { return FMode; }
  // the read-only edits flat, with the button face's colour
  void MakeEditsFlat();

  QWidget *InfoPanel, *Panel1;
  QPushButton* Button1;

 protected:
  const TInfoBody* FData = nullptr;
  TInfoMode FMode = infmShort;
};

class TBodyInfoForm : public TQWInfoForm {
  Q_OBJECT
 public:
  explicit TBodyInfoForm(QWidget* parent = nullptr);
  void SetData(const TInfoBody* Data) override;
  void SetMode(TInfoMode Mode) override;
  void cbAngleTypeChange();
  // the observer point's values from ceRox, ceRoy, ceRoz
  void ceRoxChange();

  QTabWidget *pcMain, *pcKinematics;
  QWidget *tsInertia, *tsKinematics, *tsPosition, *tsVelocities, *tsAccelerations, *tsObserevr, *tsForces,
      *tsOthers;
  QLineEdit *edMass, *edIx, *edIxy, *edIxz, *edIy, *edIyz, *edIz, *edXl, *edYl, *edZl, *edX0, *edY0, *edZ0;
  QLineEdit *edR0x, *edR0y, *edR0z, *edAngle1, *edAngle2, *edAngle3, *edAngle;
  QComboBox* cbAngleType;
  QLabel *lbOrientation, *lbAngle, *lbAcc, *lbRoAm;
  QLineEdit *edVcx, *edVcy, *edVcz, *edV0x, *edV0y, *edV0z, *edOmx, *edOmy, *edOmz, *edVcm, *edV0m, *edOmm;
  QLineEdit *edAcx, *edAcy, *edAcz, *edA0x, *edA0y, *edA0z, *edEx, *edEy, *edEz, *edAcm, *edA0m, *edEm;
  QLineEdit *ceRox, *ceRoy, *ceRoz, *edRo0x, *edRo0y, *edRo0z, *edRoVx, *edRoVy, *edRoVz, *edRoVm;
  QLineEdit *edRoAx, *edRoAy, *edRoAz, *edRoAm;
  QPushButton* Button2;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  TInfoBody fInfo;
};

// a number in the window's form: general, 8 significant digits
void ShowNumber(QLineEdit* Edit, double Value);

// the record of a run-time body at the run's present state; the
// accelerations only when asked
TInfoBody MakeBodyInfo(TSimCustomBody& Body, bool WithAccelerations);
// the run-time body of a model body of the model opened in run; null when
// the run has none
TSimCustomBody* RunTimeBodyOf(const TRunData& run, TBody* Picked);
// the window of a picked body in the run it shows (modal): nothing for a body
// the run does not have; accelerations (full mode) only after the model time 0
void ShowBodyInfo(QWidget* Owner, TRunData& run, TBody* Picked);

}  // namespace qw

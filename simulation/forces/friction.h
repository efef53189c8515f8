#pragma once
// Dry friction with grip and slip. In grip the contact is held to its grip
// position by a stiff spring with damping; in slip the force has the sliding
// magnitude against the sliding velocity. Every Compute is a trial from the
// accepted state; only RefreshContactState (once per accepted step) moves
// that state, so a rejected step leaves it as it was.
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/vector3.h"
#include "simulation/run/run_data_fwd.h"

namespace qw {

// the state of a friction contact along a line
struct LineFrictionData {
  bool fContact = false;
  double KFriction = 0.0;   // sliding coefficient
  double KFriction0 = 0.0;  // grip coefficient
  double KDiss = 0.0;
  double KStiff = 0.0;
  double PrevV = 0.0;
  double CurtV = 0.0;
  double NForce = 0.0;
  double CurtX = 0.0;
  double GripX = 0.0;
  double OldFrictionFrc = 0.0;
  double StartFrc = 0.0;
  bool fGrip = false;
  double PrevFrc = 0.0;
  bool PrevGripState = false;
  bool PrevContactState = false;
  double FrictionFrc = 0.0;
  int32_t SlipCount = 0;
  bool SafeMode = false;
  int32_t DivergeIndex = 0;
  bool CurrentDiverge = false;
};

// the state of a friction contact in space
struct FrictionData {
  bool fContact = false;
  bool fGrip = false;
  double KFriction = 0.0, KFriction0 = 0.0, KDiss = 0.0, KStiff = 0.0;
  TVector3 PrevV{}, CurtV{};
  double NForce = 0.0, OldNFrc = 0.0;
  TVector3 CurtR{}, GripR{}, FrictionFrc{}, StartFrc{};
  bool PrevGripState = false, PrevContactState = false;
  TVector3 PrevFrc{};
};

// below these the friction coefficient and the velocity count as zero
inline constexpr double kFrictionCoefficientZero = 1e-6;
inline constexpr double kFrictionVelocityZero = 1e-30;
// the chatter guard's divergence factor (shared with the contacts)
inline constexpr int32_t kDivergeFactor = 3;

// the one-dimensional trial step on a record; the friction force
double LineFrictionStep(LineFrictionData& D);
// accepts the trial of a one-dimensional record
void LineFrictionAccept(LineFrictionData& D);
// accepts with the chatter guard: slips that reverse within a few steps hold
// the contact in grip until the guard has decayed
void LineFrictionAcceptGuarded(LineFrictionData& D);

class T1DFrictionForce;
class T3DFrictionForce;

class TCustomFrictionForce {
 public:
  TCustomFrictionForce() = default;
  virtual ~TCustomFrictionForce() = default;
  // grip stiffness, grip damping, sliding and grip coefficients
  virtual void Init(double Stiffness, double Damping, double f, double f0) = 0;
  virtual void RefreshContactState() = 0;
  virtual void SetInitialState() = 0;
  virtual void SimulationStarts() {}
  // the record by its kind (null for the other)
  virtual T1DFrictionForce* As1D() { return nullptr; }
  virtual T3DFrictionForce* As3D() { return nullptr; }
};

class T1DFrictionForce : public TCustomFrictionForce {
 public:
  LineFrictionData Data;
  T1DFrictionForce* As1D() override { return this; }

  void Init(double Stiffness, double Damping, double f, double f0) override;
  void RefreshContactState() override { LineFrictionAccept(Data); }
  void SetInitialState() override;
  // normal force, position and velocity along the line: the friction force
  // (run: the run whose step an intermediate body relaxes over)
  virtual double Compute(TRunData& run, double N, double x, double v);
};

class T3DFrictionForce : public TCustomFrictionForce {
 public:
  FrictionData Data;
  T3DFrictionForce* As3D() override { return this; }

  void Init(double Stiffness, double Damping, double f, double f0) override;
  void RefreshContactState() override;
  void SetInitialState() override;
  // velocity V and position R of the contact point; the force and whether it grips
  // (run: the run whose step an intermediate body relaxes over)
  virtual void Compute(TRunData& run, const TVector3& V, const TVector3& R, double f, double f0, double N, TVector3& Force,
                       bool& GripPhase);

 protected:
  void Step();
};

// The three-dimensional contact with a massless intermediate body between
// the slider and the contact, joined to it by the grip spring and damper:
// in slip the body relaxes by one implicit Euler step of the integrator's
// current step (CurrentStepSize) solved by Newton iteration.
class T3DComboFrictionForce : public T3DFrictionForce {
 public:
  TVector3 rBody0{}, vBody0{}, rBody0P{};
  // Newton iterations of the last slip step
  int32_t Iterations = 0;

  void RefreshContactState() override;
  void SetInitialState() override;
  void Compute(TRunData& run, const TVector3& V, const TVector3& R, double f, double f0, double N, TVector3& Force,
               bool& GripPhase) override;
};

// ---- the objects task libraries reach through the service table ----

// FrcType 0 a one-dimensional, 1 a three-dimensional object; its 1-based
// index, or -1 for another kind
int32_t AddFrictionForce(double fFriction, double fFriction0, double cStiff, double cDiss, int32_t FrcType);
// the one-dimensional step of object index; 0 for an index that names none
double GetFrictionForce(int32_t index, double NForce, double x, double v);
// the three-dimensional step of object index (V the velocity, R the
// position); zero force and no grip for an index that names none
void Get3DFrictionForce(int32_t index, double fFriction, double fFriction0, double NForce, const double* V,
                        const double* R, double* Force, bool* GripPhase);
// the objects, in the order made (in line: the end of every step asks for them)
inline std::vector<std::unique_ptr<TCustomFrictionForce>>& ServiceFrictionForces() {
  static std::vector<std::unique_ptr<TCustomFrictionForce>> list;
  return list;
}

}  // namespace qw

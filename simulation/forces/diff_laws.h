#pragma once
// Scalar force laws with an internal state y governed by a first-order
// differential equation: a friction element with a bristle deflection and
// two elasto-plastic elements (a spring in series with a damper). The state
// is one extra coordinate of the law's subsystem: the law supplies its rate
// (GetRightHandODE) and its diagonal term of the iteration matrix, and the
// integrator integrates it with the mechanical coordinates. Until the
// subsystem binds the law to its state vectors (AttachSubsystem) the law keeps the
// state in cells of its own.
#include <cstdint>
#include <vector>

#include "simulation/forces/scalar_law.h"

namespace qw {

class TCustomSimSubsystem;
struct TSquareMatrix;
struct TRunState;

class TDiffScalarFrc : public TBasicScalarForce {
 public:
  explicit TDiffScalarFrc(TBasicElement* AParent);

  int32_t CoordIndex = 0;  // 1-based index of the state among the subsystem's coordinates
  int32_t nEquations = 1;
  double ldValueX = 0.0, ldValueV = 0.0;
  double _x = 0.0, _v = 0.0;
  int32_t SizeShift = 0;  // the subsystem's offset in the global matrices

  // the rate of the state; the returned count is not used
  virtual int32_t GetRightHandODE(TRunData& run, double& Rate) = 0;
  virtual void AddJacobian(void* /*Matrix*/) {}
  // the term this law adds to its diagonal entry of the iteration matrix
  virtual double JacobianDiagonal(const TRunData& /*run*/) const { return 0.0; }
  // adds JacobianDiagonal at row and column SizeShift + CoordIndex
  // adds the law's diagonal term at its row of a tree's step matrix
  void AddJacobianMatrix(const TRunData& run, TSquareMatrix& Matrix);

  // the state (velocity level) and its integral (position level): entry
  // CoordIndex of the subsystem's present vectors (the predicted ones while
  // the run (state) is in its predicted state) once bound, else the law's own cells
  double StateY(const TRunState& state) const;
  double StatePosition(const TRunState& state) const;
  void AttachSubsystem(TCustomSimSubsystem* Subsystem) { fSubsystem = Subsystem; }
  TCustomSimSubsystem* StateSubsystem() const { return fSubsystem; }
  void SetOwnState(double Y, double Position = 0.0) {
    fOwnY = Y;
    fOwnPosition = Position;
  }

 protected:
  // the element's Jacobian hook becomes this law's, unless it has one already
  void InstallJacobianHook();

 private:
  TCustomSimSubsystem* fSubsystem = nullptr;
  double fOwnY = 0.0, fOwnPosition = 0.0;
};

// the laws of a subsystem's DiffFrcList in order: the first gets CoordIndex
// Coordinates + 1, each next the previous index plus the previous nEquations
void NumberDiffLaws(std::vector<TDiffScalarFrc*>& List, int32_t Coordinates);
// the own-state laws of a law (itself, or the entries of a force list)
void CollectDiffLaws(TBasicScalarForce* Law, std::vector<TDiffScalarFrc*>& List);

class TEFrictionScalarFrc : public TDiffScalarFrc {
 public:
  explicit TEFrictionScalarFrc(TBasicElement* AParent);
  bool AutoInitials = false;
  double N = 0.0, f = 0.0, f0 = 0.0, nDiss = 0.0, nStiff = 0.0;
  double xOld = 0.0, vOld = 0.0, FrcOld = 0.0, cFrc = 0.0, v1old = 0.0, cv1 = 0.0;
  bool StickMode = true, cStickMode = true, InitialsReady = false, NewType = true;

  void RefreshExpressions(bool Flag) override { AutoInitials = false; (void)Flag; }
  void compute(TRunData& run, double& F, double& dFdx, double x, double v, double t, double& dFdv) override;
  void LocalAddToRefreshStringList(TSimBasicElement* Owner) override;
  int32_t GetRightHandODE(TRunData& run, double& Rate) override;
  double JacobianDiagonal(const TRunData& run) const override;
  void RefreshContactState(TRunData& run);
  void ReInitFriction(TRunData& run);

 private:
  double SpringForce(const TRunState& state, double x) const;
};

class TEPlastScalarFrc : public TDiffScalarFrc {
 public:
  explicit TEPlastScalarFrc(TBasicElement* AParent);
  double cStiff = 0.0, cStiff1 = 0.0, cDiss1 = 0.0, cDiss2 = 0.0, V1 = 0.0, F1 = 0.0, dv1 = 0.0, Length0 = 0.0;
  bool LengthComputed = false;
  double LinearQuatient = 0.01;
  bool CanCompute = true;

  // the data are valid; the message that says why not otherwise
  bool DataValid() const;
  void RefreshExpressions(bool Flag) override;
  void compute(TRunData& run, double& F, double& dFdx, double x, double v, double t, double& dFdv) override;
  double compute_sin(TRunData& run, double x, double v, double t, double Freq, double Amplitude) override;
  void LocalAddToRefreshStringList(TSimBasicElement* Owner) override;
  int32_t GetRightHandODE(TRunData& run, double& Rate) override;
  double JacobianDiagonal(const TRunData& run) const override;
  bool Quadratic() const { return cDiss2 * V1 > 0.0; }
};

class TEPlastNonLScalarFrc : public TDiffScalarFrc {
 public:
  explicit TEPlastNonLScalarFrc(TBasicElement* AParent);
  double dX = 0.0, V1 = 0.0, Length0 = 0.0;
  bool LengthComputed = false, CanCompute = true;
  int32_t IncrementCount = 0;
  // the law's own copies of the curves (the model's curves stay as they are)
  std::vector<double> SpringX, SpringY, DamperX, DamperY;

  void RefreshExpressions(bool Flag) override;
  void compute(TRunData& run, double& F, double& dFdx, double x, double v, double t, double& dFdv) override;
  int32_t GetRightHandODE(TRunData& run, double& Rate) override;
  double JacobianDiagonal(const TRunData& run) const override;
  // continues the damper curve linearly over 100 times its span on both sides
  void DoExtrapolation();

 private:
  void ReadCurves();
};

}  // namespace qw

#pragma once
// Run-time scalar force laws: a law turns one scalar coordinate x of a force
// element, its rate v and the time t into a force F with dF/dx and dF/dv.
// A law reads its model law data (model/forces/scalar_force.h) and writes
// only its own fields. Laws with step state (grip and slip, ratchet lock,
// hysteresis branch) work on their current fields in every trial and move
// their accepted fields only in fOnSingleStepEnd, called once per accepted
// step; fOnSimulationStarts resets them at the start of a run.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/forces/scalar_force.h"
#include "simulation/forces/friction.h"
#include "simulation/run/run_data_fwd.h"
#include "simulation/sim_element.h"

namespace qw {

class TBFrcExpression;

class TBasicElement;
class TIdentifier;
class TQWExternalInterface;
class TSimBasicElement;
class TSimCustomScalarFrc;

class TBasicScalarForce {
 public:
  explicit TBasicScalarForce(TBasicElement* AParent);
  virtual ~TBasicScalarForce();
  TBasicScalarForce(const TBasicScalarForce&) = delete;
  TBasicScalarForce& operator=(const TBasicScalarForce&) = delete;

  int32_t fIndexForce = -1;  // force index in the subsystem (task-library laws)
  TQWSimpleEvent fOnSingleStepEnd;
  TQWSimpleEvent fOnSimulationStarts;
  TSimCustomScalarFrc* fSimParent = nullptr;  // the run-time element that owns the law
  bool fRapidRefresh = false;
  TQWSimpleEvent fOnSimulationEnd;
  int32_t isubsParent = 1;
  TBasicElement* Parent = nullptr;  // the model law data, not owned

  virtual void SetIndexForce(int32_t Index) { fIndexForce = Index; }
  virtual void SetSimParent(TSimCustomScalarFrc* Element) { fSimParent = Element; }
  // after the parameters were evaluated again
  virtual void RefreshExpressions(bool /*Flag*/) {}
  virtual void SetNumeric() {}
  // F always; the derivatives as each law says (otherwise they stay); the
  // law reads the run's analysis mode
  virtual void compute(TRunData& run, double& F, double& dFdx, double x, double v, double t, double& dFdv) = 0;
  // the force during a harmonic cycle
  virtual double compute_sin(TRunData& run, double x, double v, double t, double Freq, double Amplitude);
  // registers the parameters with the owning element (null: evaluated at once)
  virtual void LocalAddToRefreshStringList(TSimBasicElement* /*Owner*/) {}
  virtual bool ElementDependsOnIdentifier(TIdentifier* /*Ident*/) { return false; }
  // full name of the model element of the run-time parent; empty without one
  std::string ParentName() const;
  // the name the law's messages give: the element's, or the data's
  std::string MessageName() const;

 protected:
  // a plain number (an empty text: 0) is stored at once; any other text is
  // registered with Owner and evaluated on every refresh; without Owner it
  // is evaluated now in the data's model
  void RegisterLawParameter(TSimBasicElement* Owner, const std::string& Text, double* Field);

};

// the law of a kind made from its model data: CreateScalarLaw, law_factory.h
// registration and the first refresh as the owning element does them
// (Owner null: the parameters are evaluated at once)
void PrepareScalarLaw(TRunData& run, TBasicScalarForce& Law, TSimBasicElement* Owner);

class TLinearScalarFrc : public TBasicScalarForce {
 public:
  explicit TLinearScalarFrc(TBasicElement* AParent);
  double Coefficient = 0.0, Damping = 0.0, x0 = 0.0, Q0 = 0.0, Omega = 0.0, Alpha = 0.0, F0 = 0.0;

  void RefreshExpressions(bool Flag) override;
  void compute(TRunData& run, double& F, double& dFdx, double x, double v, double t, double& dFdv) override;
  void LocalAddToRefreshStringList(TSimBasicElement* Owner) override;
};

class TFrictionScalarFrc : public TBasicScalarForce {
 public:
  explicit TFrictionScalarFrc(TBasicElement* AParent);
  LineFrictionData Frictiondata;
  bool ExternalNormalForce = false;

  void RefreshExpressions(bool Flag) override;
  void compute(TRunData& run, double& F, double& dFdx, double x, double v, double t, double& dFdv) override;
  void LocalAddToRefreshStringList(TSimBasicElement* Owner) override;
  // the accept of a step with the chatter guard
  void RefreshContactState();
  void ReInitFriction();
};

class TElastFrictionScalarFrc : public TBasicScalarForce {
 public:
  explicit TElastFrictionScalarFrc(TBasicElement* AParent);
  double f = 0.0, f0 = 0.0, l0 = 0.0, nStiff = 0.0, nStiff2 = 0.0;
  double CurrX = 0.0, PrevX = 0.0, CurrV = 0.0, PrevV = 0.0;
  int32_t PrevMode = 1, CurrMode = 1;
  double CurrFrc = 0.0, PrevFrc = 0.0;
  bool AutoInitials = false, LengthComputed = false;

  void compute(TRunData& run, double& F, double& dFdx, double x, double v, double t, double& dFdv) override;
  double compute_sin(TRunData& run, double x, double v, double t, double Freq, double Amplitude) override;
  void LocalAddToRefreshStringList(TSimBasicElement* Owner) override;
  void RefreshContactState();
  void ReInitFriction();
};

class TFancherScalarFrc : public TBasicScalarForce {
 public:
  explicit TFancherScalarFrc(TBasicElement* AParent);
  double nK_Compression = 0.0, nK_Stretching = 0.0, nF_Compression = 0.0, nF_Stretching = 0.0, n_Beta = 0.0,
         nL0 = 0.0;
  bool FirstStep = true;
  double PrevX = 0.0, PrevF = 0.0, CurrX = 0.0, CurrF = 0.0, FEnv = 0.0;

  void compute(TRunData& run, double& F, double& dFdx, double x, double v, double t, double& dFdv) override;
  void LocalAddToRefreshStringList(TSimBasicElement* Owner) override;
  void RefreshState();
  void ReInit() { FirstStep = true; }
};

class TImpactScalarFrc : public TBasicScalarForce {
 public:
  explicit TImpactScalarFrc(TBasicElement* AParent);
  double _l0 = 0.0, _cDiss = 0.0, _cStiff = 0.0, _dLDiss = 0.0, _eStiff = 0.0;
  bool _BumpStop = true;

  void compute(TRunData& run, double& F, double& dFdx, double x, double v, double t, double& dFdv) override;
  void LocalAddToRefreshStringList(TSimBasicElement* Owner) override;

 protected:
  // the damping at penetration depth delta: a smooth ramp over _dLDiss
  double DampingAt(double delta) const;
  // its slope against the depth (0 beyond the ramp)
  double DampingSlopeAt(double delta) const;
};

class TRetchetScalarForce : public TImpactScalarFrc {
 public:
  explicit TRetchetScalarForce(TBasicElement* AParent);
  bool Blocked = false, cBlocked = false;
  double xBlocking = 0.0;
  bool BlockIncreasing = true;

  void compute(TRunData& run, double& F, double& dFdx, double x, double v, double t, double& dFdv) override;
  void SingleStepEnd() { Blocked = cBlocked; }
  void SimulationStarts() { Blocked = false; }
};

class TExpressionScalarFrc : public TBasicScalarForce {
 public:
  explicit TExpressionScalarFrc(TBasicElement* AParent);
  bool numeric = false;
  TBFrcExpression* Expression = nullptr;  // Parent when it is an expression law, resolved when made

  void SetNumeric() override;
  void compute(TRunData& run, double& F, double& dFdx, double x, double v, double t, double& dFdv) override;
  bool ElementDependsOnIdentifier(TIdentifier* Ident) override;

 private:
  double ValueAt(double x, double v, double t);
};

class TLibraryScalarFrc : public TBasicScalarForce {
 public:
  explicit TLibraryScalarFrc(TBasicElement* AParent);
  double VarData[3] = {0.0, 0.0, 0.0};
  TQWExternalInterface* BfrcInterface = nullptr;  // not owned
  std::vector<double> nParameters;
  std::vector<double> StoredVariables;
  int32_t NStoredVars = 0;

  void RefreshExpressions(bool Flag) override;
  void compute(TRunData& run, double& F, double& dFdx, double x, double v, double t, double& dFdv) override;
  void LocalAddToRefreshStringList(TSimBasicElement* Owner) override;

 private:
  double CallGetY(double t);
};

class TListScalarFrc : public TBasicScalarForce {
 public:
  explicit TListScalarFrc(TBasicElement* AParent);
  std::vector<std::unique_ptr<TBasicScalarForce>> FrcList;
  bool ShouldAddToForceList = true;

  void SetIndexForce(int32_t Index) override;
  void SetSimParent(TSimCustomScalarFrc* Element) override;
  void RefreshExpressions(bool Flag) override;
  void SetNumeric() override;
  void compute(TRunData& run, double& F, double& dFdx, double x, double v, double t, double& dFdv) override;
  double compute_sin(TRunData& run, double x, double v, double t, double Freq, double Amplitude) override;
  void LocalAddToRefreshStringList(TSimBasicElement* Owner) override;
  bool ElementDependsOnIdentifier(TIdentifier* Ident) override;
};

}  // namespace qw

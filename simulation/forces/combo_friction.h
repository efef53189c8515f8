#pragma once
// The combined friction element: a normal force law between two bodies and
// a friction contact across the normal, along a line of a flat contact or in
// the tangent plane; and the line friction with a massless intermediate body
// held between slider and contact by a spring and damper, limited by stops.
#include <cstdint>
#include <memory>

#include "simulation/forces/friction.h"
#include "simulation/forces/scalar_elements.h"

namespace qw {

class TComboFriction;

// stops that hold the intermediate body (or the relative displacement)
enum class TStopMode : int32_t { smNone, smXmin, smXmax };

class T1DComboFrictionForce : public T1DFrictionForce {
 public:
  double rBody0 = 0.0, vBody0 = 0.0, rBody0P = 0.0;  // the intermediate body, relative to the slider line
  double rBody1 = 0.0, rBody1P = 0.0;                // the slider
  double GripR = 0.0;
  double GripRP = 0.0;  // accepted grip position: a trial that is not accepted leaves it
  bool ClearancePresented = false;
  double ClearanceXMin = -1.0, ClearanceXMax = 1.0;
  bool ClearanceForFictBody = false;  // the stops limit the body, not the relative displacement
  double nClearanceStiff = 0.0, nClearanceDiss = 0.0;  // between slider and intermediate body
  TStopMode StopModeOld = TStopMode::smNone;
  double fStopForce = 0.0, StopForceP = 0.0;
  double FSign = 1.0;  // direction of the last slip
  TStopMode fStopMode = TStopMode::smNone;

  void Init(double Stiffness, double Damping, double f, double f0) override;
  void RefreshContactState() override;
  void SetInitialState() override;
  void SimulationStarts() override;
  double Compute(TRunData& run, double N, double x, double v) override;
  void SetStopMode(TStopMode Mode) { fStopMode = Mode; }
  void SetStopForce(double Value) { fStopForce = Value; }

 private:
  bool Clearances() const { return ClearancePresented; }
  double StopPosition() const { return fStopMode == TStopMode::smXmax ? ClearanceXMax : ClearanceXMin; }
};

class TSimComboFriction : public TSimCustomScalarFrc {
 public:
  // the model special force that carries the combined friction data
  explicit TSimComboFriction(TBasicElement* AParent);
  ~TSimComboFriction() override;

  double f = 0.0, f0 = 0.0, cDiss = 0.0, cStiff = 0.0;
  TVector3 Normal[2]{};  // the normal and the friction line of a flat contact, selected body's axes
  bool Unilateral = false, Point2Body = true;
  TVector3 NForce{}, fForce{};  // normal and friction force, global axes
  std::unique_ptr<TCustomFrictionForce> FrictionData;
  // FrictionData by its kind, set once when the element is made
  T3DFrictionForce* Friction3D = nullptr;
  T1DFrictionForce* Friction1D = nullptr;
  T3DComboFrictionForce* Combo3D = nullptr;
  T1DComboFrictionForce* Combo1D = nullptr;
  bool FictBody = false, Flat = false, FirstBodySC = true;
  TComboFriction* cFriction = nullptr;
  TVector3 Position{};  // where the force acts, global
  double LocalPower = 0.0, LocalWork = 0.0;
  bool GripPhase = false;

  void SetForceType(TScalarForceType Kind) override;
  void RefreshExpressions(TRunData& run, bool Flag) override;
  void Compute(TRunData& run) override;
  // the friction's accept, the law's, and the work of the step
  void RefreshContactState(TRunData& run);
  void ReInitFriction(TRunData& run);
};

// the run-time element of a combined friction special force, its normal law
// made; null for another special force
std::unique_ptr<TSimComboFriction> CreateSimComboFriction(TBasicElement* SpecialForce, int32_t ElementIndex,
                                                          int32_t Subsystem);

}  // namespace qw

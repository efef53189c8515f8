#pragma once
// Run-time gear pairs, chain drives and racks: a contact law along the line
// of action (stiffness, damping, backlash, pressure and friction angles)
// between the teeth of two bodies, and a companion cut constraint that
// states the same pair as an ideal velocity relation for the assembly of the
// initial position. The accumulated tooth angles are committed only at the
// end of an accepted step, so a rejected step leaves them as they were.
//
// The run-time subsystem makes one per special force of kind gear,
// chaingear or rack (CreateSimGearing) and files it in its GearingList; the
// cut part goes into the cut-joint list around constraint solutions
// (AddCutGearing, RemoveCutGearing).
#include <array>
#include <cstdint>
#include <memory>

#include "foundation/vector3.h"
#include "simulation/sim_cut_constraint.h"
#include "simulation/sim_force.h"

namespace qw {

class TSpecialFrc;
class TGearingFRC;
class TChainGearFrc;
class TRackPinionForce;
class TSimCutCustomGearing;

class TSimCustomGearing : public TSimAppliedForce {
 public:
  explicit TSimCustomGearing(TSpecialFrc* AParent);
  ~TSimCustomGearing() override;

  double ncStiffness = 0, ncDamping = 0;
  double ValueX = 0, ValueV = 0, ValueF = 0;  // deformation, its rate, force along the line of action
  double nclearance = 0;
  std::unique_ptr<TSimCutCustomGearing> jGearing;

  void ComputeResults() override;
  // the reference geometry from the present positions (start of a run)
  virtual void CalcInitialValues(TRunData& run) = 0;
  // commits the values of the accepted step
  virtual void UpDateParams() = 0;
  TSimCutConstraint* CutPart() override;
  void RefreshExpressions(TRunData& run, bool ForcesOnly) override;

 protected:
  TSpecialFrc* Special = nullptr;
  // the cut part made by the kind, bound to this element
  void AttachCut(std::unique_ptr<TSimCutCustomGearing> cut);
  // the blocks of a force along n acting at the inertial point g, added to J11
  void AddLineJacobian(const TRunData& run, const TVector3& n, const TVector3& g);
  // J11 to each body, -J11 to each for the other (unless "block_jacobian")
  void HandJacobian(const TRunData& run);
};

class TSimGearing : public TSimCustomGearing {
 public:
  explicit TSimGearing(TSpecialFrc* AParent);

  TGearingFRC* Owner = nullptr;
  double alpha10 = 0, alpha20 = 0;    // accumulated rotations, committed
  double alpha10h = 0, alpha20h = 0;  // the same in the current step
  double rad1 = 0, rad2 = 0;          // pitch radii
  TVector3 ro1c{0.0, 0.0, 0.0}, ro2c{0.0, 0.0, 0.0};    // radius directions towards the mesh, body frames
  TVector3 ro1ch{0.0, 0.0, 0.0}, ro2ch{0.0, 0.0, 0.0};  // the same in the current step
  TVector3 Normal{0.0, 0.0, 0.0};                       // line of action, inertial
  TVector3 e1{0.0, 0.0, 0.0}, e2{0.0, 0.0, 0.0};        // gear axes, body frames
  TMatrix3 AC10{}, AC20{};
  double nGearRatio = 0, nGearAngle = 0, nFrictionAngle = 0;
  bool extgearing = true, cone_gearing = false;
  double ValueFr = 0;  // radial force
  bool Plane = true;
  bool ChainGear = false;

  void RefreshExpressions(TRunData& run, bool ForcesOnly) override;
  void CalcInitialValues(TRunData& run) override;
  void UpDateParams() override;
  void Compute(TRunData& run) override;

 private:
  double fGearRatio = 0, fGearAngle = 0, fFrictionAngle = 0;
};

class TSimRack : public TSimCustomGearing {
 public:
  explicit TSimRack(TSpecialFrc* AParent);

  TRackPinionForce* Owner = nullptr;
  double alpha10 = 0, alpha10h = 0;  // pinion rotation, committed and current
  bool fGearingExists = false;
  TVector3 e1{0.0, 0.0, 0.0};  // pinion axis, body 1 frame
  TVector3 e2{0.0, 0.0, 0.0};  // rack direction, body 2 frame
  TVector3 ex0{0.0, 0.0, 0.0}, ex{0.0, 0.0, 0.0};  // rack direction in the pinion frame
  TVector3 rcont0{0.0, 0.0, 0.0};                  // contact point, inertial
  double x0 = 0;                                    // pinion position along the rack at the start
  bool Positive = true;                             // side of the rack the pinion lies on
  double nPinionRadius = 0, nGearAngle = 0, nFrictionAngle = 0, nSectorAngle1 = 0, nSectorAngle2 = 0;

  void RefreshExpressions(TRunData& run, bool ForcesOnly) override;
  void CalcInitialValues(TRunData& run) override;
  void UpDateParams() override;
  void Compute(TRunData& run) override;

 private:
  // gear, friction and the two sector angles as the texts give them, degrees
  std::array<double, 4> fDegrees{};
};

class TSimChainGear : public TSimCustomGearing {
 public:
  explicit TSimChainGear(TSpecialFrc* AParent);

  TChainGearFrc* Owner = nullptr;
  std::array<double, 2> Radii{0.0, 0.0};  // sprocket radii
  TVector3 e1{0.0, 0.0, 0.0}, e2{0.0, 0.0, 0.0};
  double nGearRatio = 0;
  TVector3 n1{0.0, 0.0, 0.0}, n2{0.0, 0.0, 0.0};  // a chain-plane direction fixed in each body
  double Angle1 = 0, Angle2 = 0;                  // sprocket angles, committed
  double Angle10 = 0, Angle20 = 0;                // reference angles
  double cAngle1 = 0, cAngle2 = 0;                // sprocket angles, current step
  double r120 = 0;                                // initial centre distance
  TVector3 r1{0.0, 0.0, 0.0}, r2{0.0, 0.0, 0.0};
  // the chain frame of the present positions: ex from body 2 to body 1, ey
  // the sprocket axis, the tight and the slack strand directions
  TVector3 LocalEX{0.0, 0.0, 0.0}, LocalEY{0.0, 0.0, 0.0}, LocalEZ{0.0, 0.0, 0.0};
  TVector3 eF1{0.0, 0.0, 0.0}, eF2{0.0, 0.0, 0.0};
  double r12 = 0;

  void RefreshExpressions(TRunData& run, bool ForcesOnly) override;
  void CalcInitialValues(TRunData& run) override;
  void UpDateParams() override;
  void Compute(TRunData& run) override;
  // the chain frame from the bodies' present places (the model stays as it is)
  void ChainGeometry();
};

// the companion constraint of a gearing: one velocity equation
class TSimCutCustomGearing : public TSimCutConstraint {
 public:
  explicit TSimCutCustomGearing(TSpecialFrc* AParent);

  TSimCustomGearing* Owner = nullptr;
  static constexpr int32_t NMaxConstraints = 1;

  void CalcConstraints(TRunData& run, bool Predicted) override;

 protected:
  // the value at velocity level and the rows; false when nothing is formed
  virtual bool VelocityRow(TRunData& run, double& value) = 0;
  // the rows of one body: entry j is dir . (t_j - g x w_j) for a point g,
  // or (rotation only) dir . w_j; sign -1 for body 1
  void AddRows(const TRunData& run, TSimCustomBody* body, int32_t isubs, const TVector3& dir, const TVector3& g,
               bool rotationOnly, double sign, bool first);
  // rows of the sizes of the subsystems of the two bodies, zero
  void ClearRows(const TRunData& run);
};

class TSimCutGearing : public TSimCutCustomGearing {
 public:
  using TSimCutCustomGearing::TSimCutCustomGearing;

 protected:
  bool VelocityRow(TRunData& run, double& value) override;
};

class TSimCutRack : public TSimCutCustomGearing {
 public:
  using TSimCutCustomGearing::TSimCutCustomGearing;

 protected:
  bool VelocityRow(TRunData& run, double& value) override;
};

class TSimCutChainGear : public TSimCutCustomGearing {
 public:
  using TSimCutCustomGearing::TSimCutCustomGearing;

 protected:
  bool VelocityRow(TRunData& run, double& value) override;
};

// the run-time element of a special force of kind gear, chaingear or rack; null for other kinds
std::unique_ptr<TSimCustomGearing> CreateSimGearing(TSpecialFrc* sfrc);

}  // namespace qw

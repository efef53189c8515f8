#pragma once
// Run-time force elements that are linear in the small relative motion of
// two frames: the linear force element (stiffness, damping and bilinear
// matrices), the coil spring of a special force (stiffnesses of its coil or
// its curves) and the bushing (six component laws: linear, tabulated or
// general). Each computes its law in the frame of body 1 and hands its
// Jacobian blocks to the implicit integrators.
//
// The run-time object creates them from the model element:
//   lfrc:                      TSimLFrc(TLFrc*)
//   sfrc of kind spring:       TSimSpring(TSpecialFrc*)
//   sfrc of kind bushing:      TSimBushingFrc(TSpecialFrc*, index in its subsystem's bushing list)
// then RefreshExpressions(false) and Init() before the first Compute.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/vector3.h"
#include "simulation/forces/array_function.h"
#include "simulation/sim_force.h"

namespace qw {

class TLFrc;
class TSpecialFrc;
class TSpringFrc;
class TBushingForce;
class TSimCustomScalarFrc;
class TDiffScalarFrc;

// four 3x3 blocks of a 6x6 law: translation r, rotation p; the first letter
// is the row block (force r, moment p)
struct TLinearBlocks {
  TMatrix3 rr{}, rp{}, pr{}, pp{};
  bool hrr = false, hrp = false, hpr = false, hpp = false;
};

// the Jacobian of a law with blocks K given in body 1's frame (A1 body 1's
// rotation, global to body), acting about the inertial point l, handed to
// both bodies and, unless "block_jacobian", their coupling
void HandLinearJacobian(TSimAppliedForce& element, const TLinearBlocks& K, const TMatrix3& A1, const TVector3& l);

class TSimLFrc : public TSimAppliedForce {
 public:
  explicit TSimLFrc(TLFrc* AParent);

  TLFrc* Owner = nullptr;
  bool A1Presented = false;
  TMatrix3 sCrr{}, sCrp{}, sCpr{}, sCpp{};
  TMatrix3 dCrr{}, dCrp{}, dCpr{}, dCpp{};
  TMatrix3 bCrr{}, bCrp{}, bCpr{}, bCpp{};
  bool CrrPresented = false, CrpPresented = false, CprPresented = false, CppPresented = false;
  bool DrrPresented = false, DrpPresented = false, DprPresented = false, DppPresented = false;
  bool BrrPresented = false, BrpPresented = false, BprPresented = false, BppPresented = false;
  TVector3 Position12{0.0, 0.0, 0.0};
  double dh = 0;
  double fst = 0, fst2 = 0;
  TVector3 ElementAxis{0.0, 0.0, 0.0};
  double cAxis = 0, cAxis2 = 0;
  bool AutoDetection = false;
  TVector3 sForce0{0.0, 0.0, 0.0};
  TVector3 dR_V{0.0, 0.0, 0.0}, dPI_Omega{0.0, 0.0, 0.0};
  // the end frame on body 2 (the model's, or the one the detection found)
  TMatrix3 EndFrame2{};
  // the detection's second point and end frame stand for the model's in this run
  bool GeometryDetected = false;
  TVector3 DetectedPoint2{0.0, 0.0, 0.0};

  void Init(TRunData& run) override;
  void RefreshExpressions(TRunData& run, bool Rapid) override;
  void Compute(TRunData& run) override;
  // force (channels 1-3) and moment (4-6) on body 2 in body 1's frame
  void ComputeResults() override;
  // the base's detection, then with AutoDetection the geometry below
  void ComputeAutoDetection(TRunData& run) override;
  // body 2's point and end frame moved onto the rest place body 1
  // prescribes, kept by the run (the model element keeps its own)
  void AutoComputeGeometry(TRunData& run);

 private:
  // the texts' values as registered (the matrices above are these turned into the element frame)
  std::array<double, 36> rawC{}, rawD{}, rawB{};
  TVector3 rawForce0{0.0, 0.0, 0.0};
  int32_t fType = 0;
  bool fBilinear = false;
  void HandJacobian(const TRunData& run, const TVector3& l);
};

class TSimSpring : public TSimAppliedForce {
 public:
  explicit TSimSpring(TSpecialFrc* AParent);

  TSpringFrc* Owner = nullptr;
  TVector3 Position12{0.0, 0.0, 0.0};
  double cyfi = 0;
  bool AutoDetection = false;
  TVector3 sForce0{0.0, 0.0, 0.0};
  // the stiffnesses at the present length (the run's own copy)
  double SCs = 0, SCl = 0, SCPhi = 0, SCa = 0;
  TVector3 dR_V{0.0, 0.0, 0.0}, dPI_Omega{0.0, 0.0, 0.0};
  // the detection's second point stands for the model's in this run
  bool GeometryDetected = false;
  TVector3 DetectedPoint2{0.0, 0.0, 0.0};

  void RefreshExpressions(TRunData& run, bool Rapid) override;
  // the four stiffnesses for the spring length reached at h
  void ComputeStiffness(double h);
  void Compute(TRunData& run) override;
  // the base's detection, then with AutoDetection the geometry below
  void ComputeAutoDetection(TRunData& run) override;
  // body 2's point moved onto the rest place body 1 prescribes, kept by the
  // run (the spring and its special force keep their own)
  void AutoComputeGeometry(TRunData& run);
  // the law of the present stiffnesses as four blocks in body 1's frame
  TLinearBlocks Blocks() const;

 private:
  std::array<TArrayFunction, 4> fCurves;
};

class TSimBushingFrc : public TSimAppliedForce {
 public:
  TSimBushingFrc(TSpecialFrc* AParent, int32_t index);
  ~TSimBushingFrc() override;

  TSpecialFrc* Owner = nullptr;
  int32_t BushingIndex = 0;
  TMatrix3 A1P{}, A2P{};
  std::array<double, 6> BushingStiffness{}, BushingDamping{};
  int32_t bshCoorIndex = 0;
  int32_t iBushing = 0;
  int32_t BushingType = 0;  // TBushingType
  TVector3 nOffsetR{0.0, 0.0, 0.0}, nOffsetA{0.0, 0.0, 0.0};
  TVector3 eOffsetR{0.0, 0.0, 0.0}, eOffsetA{0.0, 0.0, 0.0};
  TVector3 nForce0{0.0, 0.0, 0.0}, nMoment0{0.0, 0.0, 0.0};
  TBushingForce* BushingForce = nullptr;
  // tabulated stiffness curves (null for a component without a curve of two points)
  std::array<std::unique_ptr<TArrayFunction>, 6> NonlinearStiffness;
  std::array<std::unique_ptr<TSimCustomScalarFrc>, 6> simGeneralForces;

  void Init(TRunData& run) override;
  void RefreshExpressions(TRunData& run, bool Rapid) override;
  void ComputeAutoDetection(TRunData& run) override;
  void Compute(TRunData& run) override;
  void AddForceWithoutComputing(TRunData& run) override;
  // appends the general component laws with a state of their own, in component order
  void AddDiffFrc(std::vector<TDiffScalarFrc*>& List);

 private:
  std::array<double, 12> fParameters{};  // the stiffness and damping texts' values
};

}  // namespace qw

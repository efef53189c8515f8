#pragma once
// The mate of a CAD assembly as a cut joint: a point, line or plane of one
// body held to a point, line or plane of the other (coincident, parallel, at
// a distance or at an angle). Its rows come from a few equation routines
// chosen by the pair of side kinds and the mate type.
#include <array>
#include <cstdint>
#include <memory>

#include "foundation/vector3.h"
#include "simulation/sim_cut_joint.h"

namespace qw {

class TMateJoint;

class TSimMate : public TSimCutJoint {
 public:
  // AParent: a model joint of the mate kind
  explicit TSimMate(TBasicElement* AParent);
  ~TSimMate() override;

  // the run's own copy of the model joint's mate data, normalised and with
  // its type resolved (the model keeps what it read)
  std::unique_ptr<TMateJoint> Mate;
  int32_t hMateType = 0;
  int32_t LocalMateType = 0;
  std::array<TVector3, 2> T1{}, T2{};
  double nDistance = 0.0;
  double nAngle = 0.0;

  void RefreshExpressions(TRunData& run, bool ForcesOnly) override;
  void CalcConstraints(TRunData& run, bool Prediction) override;
  // a mate always acts as a constraint
  bool CurrentCompliant(const TRunData&, bool) override { return ComputedCompliant = false; }

  // the row count of a side pair (105, 6 .. 10) and an effective mate type
  static int32_t RowCount(int32_t pair, int32_t mateType);

 private:
  struct TFrame;
  // one row: residuals at the three levels, its gradient along d = p1 - p2
  // (a) and along the bodies' relative rotation (b)
  void Row(TRunData& run, const TFrame& f, int32_t& r, const double value[3], const TVector3& a,
           const TVector3& b);
  void PointDistance(TRunData& run, const TFrame& f, int32_t& r);
  void PointCoincidence(TRunData& run, const TFrame& f, int32_t& r);
  void LineDistance(TRunData& run, const TFrame& f, int32_t& r);
  void Directions(TRunData& run, const TFrame& f, int32_t& r);
  void PointOnLine(TRunData& run, const TFrame& f, int32_t& r);
  void Angle(TRunData& run, const TFrame& f, int32_t& r);
  void PlaneDistance(TRunData& run, const TFrame& f, int32_t& r);
};

}  // namespace qw

#pragma once
// Euler-parameter coordinates: a body turned by a unit quaternion (q0..q3)
// carries four coordinates of which three are independent. Before a solve the
// largest parameter becomes the dependent one, the quaternion is put back on
// the unit sphere, its rates onto sum(q q') = 0, and the three independent
// parameters' flags and corrector terms are packed ahead of the dependent
// one; the partials of the angular velocity (bQuaternion) and its
// velocity-squared term (eQuaternion) go to the equations of motion. After
// the solve the packing is undone and the dependent increments follow from
// the independent ones.
#include <array>
#include <cstdint>

#include "simulation/run/run_data_fwd.h"

namespace qw {

class TTreeInfo;

// the columns of 2 E(q): the body-axes angular velocity is w = 2 E(q) q'
std::array<std::array<double, 3>, 4> EulerRateColumns(const double q[4]);

// choose the dependent parameters of every quaternion of the tree, renormalise,
// fix the dependent rates, and pack flags and corrector terms for the solver;
// UsePredicted: the predicted state (pred_), else the current one (xss)
void SetEulerParameterConstraints(TRunData& run, TTreeInfo& Tree, bool UsePredicted);
// after a solve: flags, corrector terms and increments back in place, the
// dependent parameter's increments from the independent ones
void SwitchDependentEulerParameter(TRunData& run, TTreeInfo& Tree);
// the four flags of every quaternion: the old marks 2 cleared, 2 at the dependent one
void MarkDependentEulerParameter(TRunData& run, TTreeInfo& Tree);
// the dependent parameter and its rate again from the others, current state
void ComputeDependentEulerParameter(TRunData& run, TTreeInfo& Tree);
// every quaternion of the first tree (1, 0, 0, 0)
void InitEulerParameters(TRunData& run);
// every quaternion of the tree scaled to unit length, its dependent rate fixed
void NormalizeEulerParameters(TRunData& run, TTreeInfo& Tree);
// any subsystem of the tree has quaternions; false for no tree
bool HasEulerParameters(TRunData& run, const TTreeInfo* Tree);

}  // namespace qw

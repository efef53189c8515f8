#pragma once
// The step arrays of a run-time subsystem as the forward pipeline and the
// step-system assembly read them: the right-hand-side slots and the profile
// of the mass matrix (1-based rows and columns).
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "simulation/sim_subsystem_base.h"

namespace qw {

// slot k (1-based) of the right-hand-side vectors; null when it is empty
inline double* BSlot(TSimGeneralSubsystem& s, int32_t k) {
  auto& v = s.ssBVect[static_cast<size_t>(k - 1)];
  return v.empty() ? nullptr : v.data();
}
// the order of the mass matrix that is filled
inline int32_t MassOrder(const TSimGeneralSubsystem& s) {
  return std::min<int32_t>(s.fSizeCount, static_cast<int32_t>(s.ssMassMatrix.size()));
}
// the first column of row i inside the profile (1 without a profile)
inline int32_t MassRowStart(TSimGeneralSubsystem& s, int32_t i) {
  return static_cast<size_t>(i) <= s.MassIndxHor.size() ? std::clamp(s.MassIndxHorAt(i), 1, i) : 1;
}
// the last row of column i inside the profile (the order without a profile)
inline int32_t MassColumnEnd(TSimGeneralSubsystem& s, int32_t i) {
  const int32_t n = MassOrder(s);
  return static_cast<size_t>(i) <= s.MassIndxVert.size() ? std::clamp(s.MassIndxVertAt(i), i, n) : n;
}

}  // namespace qw

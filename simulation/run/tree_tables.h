#pragma once
// The trees of a run and its per-subsystem counts.
#include <cstdint>
#include <memory>
#include <vector>

namespace qw {

class TTreeInfo;

// the trees of a run and the per-subsystem counts
struct TTreeTables {
  TTreeTables();
  ~TTreeTables();
  TTreeTables(const TTreeTables&) = delete;
  TTreeTables& operator=(const TTreeTables&) = delete;

  // the trees of the object opened for simulation (kept by whoever opens it)
  std::vector<std::unique_ptr<TTreeInfo>> SimTreeList;
  // the per-subsystem counts filled by NewSizes, indexed by subsystem number
  std::vector<int32_t> SubsSizeCounts, SubsVarCounts;
};

}  // namespace qw

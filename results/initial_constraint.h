#pragma once
// An initial constraint: at the start of a run one coordinate or velocity of
// a subsystem takes the current value of another output variable. Its block
// "with iconstraint;" holds the destination's "with grvar;" block, then the
// source's.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/oo_list.h"
#include "simulation/run_initial_constraint.h"
#include "results/variable_info.h"

namespace qw {

// a destination that names no coordinate or velocity of the opened model [its name]
inline constexpr int32_t kMsgInitialConstraintOutOfRange = 1766;

class TInitialConstraint : public TRunInitialConstraint {
 public:
  explicit TInitialConstraint(TReadWriteElement* owner = nullptr);
  ~TInitialConstraint() override = default;

  TVariableInfo* DestVariable() const { return fDestVariable.get(); }
  TVariableInfo* SourceVariable() const { return fSourceVariable.get(); }
  // copies of the given descriptors (the caller keeps its own)
  void SetDestVariable(const TVariableInfo* v);
  void SetSourceVariable(const TVariableInfo* v);

  // the first descriptor read becomes the destination, the second the source; more are refused
  TReadWriteElement* AddClassVariable(std::unique_ptr<TReadWriteElement>& child) override;
  // "dest" is accepted and has no effect
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;

  // the destination takes the source's current value; false when it was not
  // set (a descriptor missing, or a destination outside the opened model,
  // which is reported)
  bool SetValue() override;
  void AddPrefix(const std::string& aPrefix);
  void CorrectCoordIndex(int32_t Offset);
  void CorrectSubs(int32_t ISubsNew);

 private:
  std::unique_ptr<TVariableInfo> fDestVariable, fSourceVariable;
};

// every constraint of the list applied in order; the number applied
int32_t SetInitialConstraints(TOOList<TInitialConstraint>& list);

}  // namespace qw

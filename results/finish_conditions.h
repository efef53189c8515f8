#pragma once
// Finish conditions of a run: three conditions joined by OR, each comparing
// an output variable (or the model time) with a constant. The set gives the
// run its progress and says when the run is finished; it is kept in ".fin"
// files of the block text syntax.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "simulation/run/run_data_fwd.h"

namespace qw {

class TVariableInfo;

// the comparison of a condition, stored as one byte (also the operator box's item index)
enum TLogicalOperations : uint8_t { loGreater = 0, loGreaterEqual = 1, loLess = 2, loLessEqual = 3 };

class TFinishCondition {
 public:
  TFinishCondition();
  ~TFinishCondition();
  TFinishCondition(const TFinishCondition&) = delete;
  TFinishCondition& operator=(const TFinishCondition&) = delete;

  double fNumericalConstant = 10.0;
  std::unique_ptr<TVariableInfo> fVariableInfo;  // null: the model time
  bool fEnabled = false;
  uint8_t fLogicalOperation = loGreater;  // a code outside 0..3 counts as holding

  // value / constant for ">" and ">=" with a positive constant (0 when
  // negative); -1 (no progress known) otherwise
  double FinishRatio() const;
  // the comparison holds for the current value
  bool Fulfilled() const;
  // the variable's name, or "time"
  std::string Name() const;
  // the variable's value now, or the model time
  double CurrentValue() const;
  void SaveToStringList(std::vector<std::string>& Strings, int32_t Indention) const;
};

class TFinishConditions {
 public:
  TFinishConditions();
  ~TFinishConditions();
  TFinishConditions(const TFinishConditions&) = delete;
  TFinishConditions& operator=(const TFinishConditions&) = delete;

  bool fReadOnly = false;
  bool fModified = false;

  static constexpr int32_t Count() { return 3; }
  // 0-based; null outside 0..2
  TFinishCondition* Items(int32_t i) const;
  // a copy of Info becomes condition i's variable; i out of range: nothing
  void SetVariable(int32_t i, const TVariableInfo& Info);
  // every condition off, "<", 10, no variable; then the first enabled
  void Clear();
  // -1 with no enabled condition; the one's with exactly one; with more,
  // the first enabled time condition's, -1 without one
  double FinishRatio() const;
  // any enabled condition holds
  bool Fulfilled() const;
  TFinishCondition* FirstTimeCondition() const;
  bool TimeConditionPresented() const { return FirstTimeCondition() != nullptr; }
  // the smallest constant of the enabled time conditions, 1e100 without one
  double TimeFinish() const;
  // with NoSteady: the first condition waits for the steady-state criterion
  void SetDefaultCondition(bool NoSteady);
  // false for a missing file (the set unchanged). A file that does not read
  // is reported and leaves the set unchanged too (false)
  bool LoadFromFile(const std::string& FileName);
  // the file's text of the set
  std::vector<std::string> SaveToStrings() const;
  // false (reported) when the file could not be written; the old file stays
  bool SaveToFile(const std::string& FileName) const;

 private:
  std::array<std::unique_ptr<TFinishCondition>, 3> List;
};

// the finish conditions of the model folder an opening reads ("last.fin"):
// run takes them (its FinishConditions); none without the file or without
// a folder (the end of a simulation)
std::string FinishConditionsFileName(const std::string& modelFolder);
void OpenFinishConditions(TRunData& run, const std::string& modelFolder);
// the set of the program's run (null: none)
TFinishConditions* ProgramFinishConditions();
// set becomes the program's set and run's conditions (the editor's new set)
void AdoptProgramFinishConditions(TRunData& run, std::unique_ptr<TFinishConditions> set);
// the run driver's progress and finish by the run's conditions (app start-up)
void InstallFinishConditionServices();

}  // namespace qw

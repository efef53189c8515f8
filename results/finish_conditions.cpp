/*
 * Decides when a simulation ends, by comparing the time or an output variable with a constant. A
 * set holds its conditions in fixed slots, and one enabled condition that is met is enough.
 * LoadFromFile and the Save methods carry a set to and from text. One set belongs to the program;
 * a run only points to it, so OpenFinishConditions and AdoptProgramFinishConditions change the
 * owner and the run's pointer together. The integration layer reaches the tests through the
 * services installed at the end.
 */
#include "results/finish_conditions.h"

#include <algorithm>
#include <string>
#include <utility>

#include "foundation/messages.h"
#include "integration/services.h"
#include "model/identifiers.h"
#include "modeltext/read_util.h"
#include "modeltext/read_write_element.h"
#include "modeltext/statement_values.h"
#include "platform/files.h"
#include "results/variable_info.h"
#include "simulation/output_values.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "modeltext/error_code_messages.h"

namespace qw {

namespace {

constexpr int32_t kMsgTimeName = 20047;
constexpr int32_t kMsgSteadyComment = 847;
// the file %s cannot be written: %s
constexpr int32_t kMsgFileNotWritten = 5323;
// the reader's codes of a set that does not read
constexpr int32_t kReadCodeBadStatement = 7;
constexpr int32_t kReadCodeBadBlock = 8;

// Gives the keyword's place in the table counted from 1, because 0 means an ordinary statement to
// the reading loop.
int32_t FinishKeyword(std::string_view word) {
  for (int32_t p = 1; p <= BlockKeywordCount; ++p)
    if (word == BlockKeywordTable[p - 1]) return p;
  return 0;
}

// the program's set: the one the last opening read
std::unique_ptr<TFinishConditions>& ProgramSet() {
  // Created at the first call, so it does not depend on the initialization order of other globals.
  static std::unique_ptr<TFinishConditions> set;
  return set;
}

}  // namespace

// ---- one condition ----

TFinishCondition::TFinishCondition() = default;
TFinishCondition::~TFinishCondition() = default;

double TFinishCondition::CurrentValue() const {
  // A condition without a variable is a time condition; the set's time methods test for the same
  // null pointer.
  if (!fVariableInfo) return CurrentTime;
  return CurrentVariableValue(*fVariableInfo);
}

// The share of the way to the limit: value 150 with constant 600 gives 0.25. A negative value
// gives 0, and there is no upper cap. The result is -1 when no share can be told, as for the
// "less" operations or a constant that is not positive.
double TFinishCondition::FinishRatio() const {
  if ((fLogicalOperation == loGreater || fLogicalOperation == loGreaterEqual) && fNumericalConstant > 0.0) {
    const double r = CurrentValue() / fNumericalConstant;
    return r < 0.0 ? 0.0 : r;
  }
  return -1.0;
}

bool TFinishCondition::Fulfilled() const {
  const double v = CurrentValue();
  switch (fLogicalOperation) {
    case loGreater: return v > fNumericalConstant;
    case loGreaterEqual: return v >= fNumericalConstant;
    case loLess: return v < fNumericalConstant;
    case loLessEqual: return v <= fNumericalConstant;
    // A code outside the four comparisons counts as met.
    default: return true;
  }
}

std::string TFinishCondition::Name() const {
  return fVariableInfo ? fVariableInfo->v_ident : GetResText(kMsgTimeName);
}

void TFinishCondition::SaveToStringList(std::vector<std::string>& Strings, int32_t Indention) const {
  const std::string pad(static_cast<size_t>(std::max(Indention, 0)), ' ');
  Strings.push_back(pad + "with finishcondition;");
  Strings.push_back(pad + "  enabled=" + (fEnabled ? "true; " : "false;"));
  Strings.push_back(pad + "  opcode=" + std::to_string(fLogicalOperation) + "; ");
  Strings.push_back(pad + "  value=" + FloatToStrGeneral(fNumericalConstant, 15) + "; ");
  // The variable's block follows its condition, since LoadFromFile gives a variable to the
  // condition read last. With no block, the condition reads back as one on time.
  if (fVariableInfo) {
    std::vector<std::string> block;
    fVariableInfo->Save(block);
    for (const std::string& l : block) Strings.push_back(pad + l);
  }
}

// ---- the set ----

TFinishConditions::TFinishConditions() {
  for (auto& c : List) c = std::make_unique<TFinishCondition>();
  List[0]->fEnabled = true;
}

TFinishConditions::~TFinishConditions() = default;

TFinishCondition* TFinishConditions::Items(int32_t i) const {
  return i >= 0 && i < Count() ? List[static_cast<size_t>(i)].get() : nullptr;
}

void TFinishConditions::SetVariable(int32_t i, const TVariableInfo& Info) {
  TFinishCondition* c = Items(i);
  if (!c) return;
  if (!c->fVariableInfo) c->fVariableInfo = std::make_unique<TVariableInfo>();
  c->fVariableInfo->Assign(&Info, -1);
}

// Resets the conditions in place, so pointers from Items stay good. The first is left enabled:
// time below 10.
void TFinishConditions::Clear() {
  for (auto& c : List) {
    c->fEnabled = false;
    c->fLogicalOperation = loLess;
    c->fNumericalConstant = 10.0;
    c->fVariableInfo.reset();
  }
  List[0]->fEnabled = true;
}

// With one condition enabled its own ratio counts; with several, that of the first enabled time
// condition. -1 means there is none to give.
double TFinishConditions::FinishRatio() const {
  int32_t enabled = 0;
  const TFinishCondition* only = nullptr;
  for (const auto& c : List)
    if (c->fEnabled) {
      ++enabled;
      only = c.get();
    }
  if (enabled == 0) return -1.0;
  if (enabled == 1) return only->FinishRatio();
  const TFinishCondition* time = FirstTimeCondition();
  return time ? time->FinishRatio() : -1.0;
}

// Enabled conditions are joined by "or"; with none enabled the set is not fulfilled.
bool TFinishConditions::Fulfilled() const {
  for (const auto& c : List)
    if (c->fEnabled && c->Fulfilled()) return true;
  return false;
}

TFinishCondition* TFinishConditions::FirstTimeCondition() const {
  for (const auto& c : List)
    if (c->fEnabled && !c->fVariableInfo) return c.get();
  return nullptr;
}

double TFinishConditions::TimeFinish() const {
  // 1e100 stands for no time limit. Enabled time conditions of 20 and 5 give 5.
  double t = 1e100;
  for (const auto& c : List)
    if (c->fEnabled && !c->fVariableInfo) t = std::min(t, c->fNumericalConstant);
  return t;
}

void TFinishConditions::SetDefaultCondition(bool NoSteady) {
  if (!NoSteady) return;
  TVariableInfo v;
  v.v_type = 29;
  v.v_nr = 1;
  v.v_ident = GetResText(kMsgPathName);
  v.v_comment = GetResText(kMsgSteadyComment);
  v.v_loctype = 9;
  SetVariable(0, v);
  List[0]->fNumericalConstant = 600.0;
  List[0]->fLogicalOperation = loGreaterEqual;
}

bool TFinishConditions::LoadFromFile(const std::string& FileName) {
  const std::string found = LocateTextFile(FileName);
  if (found.empty()) return false;
  // the file is read into a set of its own: one that does not read changes nothing
  TFinishConditions read;
  // Sets the values that stand for statements the file leaves out: without an "enabled" line the
  // first condition is on and the others are off.
  read.Clear();
  TReadUtil reader = TReadUtil::Create(found);
  const int32_t kwCondition = FinishKeyword("finishcondition");
  const int32_t kwVariable = FinishKeyword("grvar"), kwOprList = FinishKeyword("oprlist");
  // No condition yet; a variable block met in this state is read past but not stored.
  int32_t index = -1;
  std::string command;
  int32_t kw = ReadWithKeyword(reader, command);
  while (!reader.FlagEnd && reader.Err_Code == 0 && kw != kwEnd) {
    if (kw == kwCondition) {
      ++index;
      // A fourth condition block is an error, as there is no slot for it.
      if (index > 2) {
        reader.Err_Code = kReadCodeBadStatement;
        reader.ErrStr = command;
        break;
      }
      TFinishCondition& c = *read.List[static_cast<size_t>(index)];
      for (;;) {
        kw = ReadWithKeyword(reader, command);
        // A keyword ends the statements of this condition. It stays in kw and command for the
        // outer loop, which must not read another first or that block would be lost.
        if (kw != 0 || reader.FlagEnd || reader.Err_Code != 0) break;
        if (command.empty()) continue;
        std::string key, value;
        if (!SplitParameter(command, key, value, reader)) break;
        int32_t err = 0;
        if (key == "enabled") {
          c.fEnabled = value == "true";
        } else if (key == "opcode") {
          const int32_t code = StrToIntValue(value, err);
          // one byte, as stored
          c.fLogicalOperation = static_cast<uint8_t>(code);
        } else if (key == "value") {
          c.fNumericalConstant = StrToFloatValue(value, err);
        } else {
          err = kReadCodeBadStatement;
        }
        if (err != 0) {
          // An unknown key keeps its own code; other failures, such as a bad number, are reported
          // as 1.
          reader.Err_Code = err == kReadCodeBadStatement ? err : 1;
          reader.ErrStr = command;
          break;
        }
      }
    } else if (kw == kwVariable || kw == kwOprList) {
      TVariableInfo v;
      // Read returns the keyword that ended the block, so the loop goes on from there.
      kw = v.Read(command, reader, 1);
      if (reader.Err_Code == 0 && index >= 0) read.SetVariable(index, v);
    } else {
      reader.Err_Code = kReadCodeBadBlock;
      reader.ErrStr = command;
    }
  }
  if (reader.Err_Code != 0) {
    ReportReadError(reader.Err_Code, reader.ErrStr.empty() ? command : reader.ErrStr);
    return false;
  }
  // The old conditions pass to the local set and are destroyed with it, so pointers taken from
  // Items before a successful load are no longer valid.
  for (int32_t i = 0; i < Count(); ++i) std::swap(List[static_cast<size_t>(i)], read.List[static_cast<size_t>(i)]);
  fModified = false;
  return true;
}

std::vector<std::string> TFinishConditions::SaveToStrings() const {
  std::vector<std::string> l;
  for (const auto& c : List) c->SaveToStringList(l, 0);
  // Closes the list; LoadFromFile stops at this keyword.
  l.push_back("with end;");
  return l;
}

bool TFinishConditions::SaveToFile(const std::string& FileName) const {
  std::string text;
  for (const std::string& line : SaveToStrings()) text += line + "\r\n";
  // the old file stays; the message gives the system's cause (a full disk, a read-only file)
  std::string why;
  if (!platform::AtomicWriteFile(FileName, text, &why)) {
    AppMessageDlg(FormatTwoStrings(GetResText(kMsgFileNotWritten), FileName, why), mtError, mbOK, true);
    return false;
  }
  return true;
}

// ---- the program's set ----

std::string FinishConditionsFileName(const std::string& modelFolder) { return modelFolder + "/last.fin"; }

void OpenFinishConditions(TRunData& run, const std::string& modelFolder) {
  std::unique_ptr<TFinishConditions>& set = ProgramSet();
  // The run lets go of the set before it is destroyed, or it would keep a dangling pointer. A set
  // from elsewhere is left in place here.
  if (run.Values.FinishConditions == set.get()) run.Values.FinishConditions = nullptr;
  set.reset();
  if (modelFolder.empty() || LocateTextFile(FinishConditionsFileName(modelFolder)).empty()) return;
  auto read = std::make_unique<TFinishConditions>();
  // After a missing or unreadable file the program has no set: the old one is already gone, and
  // the new one is stored only once it has loaded.
  if (!read->LoadFromFile(FinishConditionsFileName(modelFolder))) return;
  set = std::move(read);
  run.Values.FinishConditions = set.get();
}

TFinishConditions* ProgramFinishConditions() { return ProgramSet().get(); }

// Takes ownership of the set. A null one is allowed and leaves both the program and the run
// without conditions.
void AdoptProgramFinishConditions(TRunData& run, std::unique_ptr<TFinishConditions> set) {
  std::unique_ptr<TFinishConditions>& program = ProgramSet();
  if (run.Values.FinishConditions == program.get()) run.Values.FinishConditions = nullptr;
  program = std::move(set);
  run.Values.FinishConditions = program.get();
}

void InstallFinishConditionServices() {
  integration::Services().FinishRatio = [](TFinishConditions& c) { return c.FinishRatio(); };
  integration::Services().FinishFulfilled = [](TFinishConditions& c) { return c.Fulfilled(); };
}

}  // namespace qw

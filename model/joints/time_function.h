#pragma once
// Time functions: a scalar function of the model time that drives a
// time-given joint coordinate or the length of a rod. Six kinds: an
// expression of t, an external procedure, a schedule of expressions, a
// table file, a planar curve y(t) and the light form
// A0 + A1 t + A2 t^2/2 + A3 sin(A4 t + A5). The record reads and writes its
// statements inside its owner's block.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/basic_element.h"
#include "model/services.h"
#include "modeltext/read_write_element.h"

namespace qw {

class TCustomContinuum;
class TEvaluatorList;
class TInterpolationFinction;
class TQWCustomObject;
class TQWMBSObject;

// kinds of time function (codes of TimeFunctionType)
constexpr int32_t tfExpression = 0;
constexpr int32_t tfExternal = 1;
constexpr int32_t tfSchedule = 2;
constexpr int32_t tfFile = 3;
constexpr int32_t tfCurve = 4;
constexpr int32_t tfLight = 5;
// the kind of an unknown "functiontype" word: no function ("notype")
constexpr int32_t tfNoType = 6;

class TTimeFunction : public TReadWriteElement {
 public:
  // Create(owner): the owner is the data object that holds the function
  explicit TTimeFunction(TBasicElement* owner);
  ~TTimeFunction() override;

  bool NewSheduleFormat = false;  // schedule rows are read with "#" (also recognised by itself)
  int32_t fTimeFunctionType = tfExpression;
  TBasicElement* Parent = nullptr;  // the owning data object; not owned
  std::string sExpression;
  std::string sExternal;
  std::string sFileName;  // relative to the model's folder
  std::vector<double> _SheduleT;  // evaluated breakpoints (RefreshNumeric)
  std::vector<std::string> SheduleT{"1", "2"};
  std::vector<std::string> SheduleFunction{"t", "1"};
  std::array<std::string, 6> CadFunction{"0", "1", "0", "0", "0", "0"};  // A0..A5
  TInterpolationFinction* FileFunction = nullptr;  // bound by the run-time side; not owned
  std::string FileFactor = "1";
  double nFileFactor = 0.0;
  std::unique_ptr<TCustomContinuum> Curve;

  int32_t GetTimeFunctionType() const { return fTimeFunctionType; }
  // a new kind other than the file kind resets FileFactor to "1"
  void SetTimeFunctionType(int32_t kind);
  // the light kind as an expression of t
  std::string CadExpression() const;
  // the model folder + "/" + sFileName (as the name stands)
  std::string FullFileName() const;
  // the table file of the file kind inside the model folder, found without
  // regard to letter case; empty (and Error set) when the name is blank,
  // leaves the folder (absolute, "..") or names no file there
  std::string ConfinedFileName(std::string* Error = nullptr) const;
  // loads the table file into Table (the factor is nFileFactor); false when
  // the table is not usable. Error names the file and the lines that are not
  // a pair of numbers (those lines are left out), also when the table is usable.
  bool LoadFileFunction(TInterpolationFinction& Table, std::string* Error = nullptr) const;
  // the expression kind without the variable t
  bool IsConstant() const;

  // value at t by interpretation (for set-up, not for the run)
  double Value(double t);
  void RefreshNumeric();
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName);
  void ElAssign(const TTimeFunction* source);
  // "272: name - problem" lines for the kind's problems
  void Verify(TProblemList& errors, const std::string& name);

  // ---- evaluation during a run ----
  // Appends the compiled formulas of the kind to List as the parser is set up
  // now: f, f', f'' for the expression and light kinds, three per row for the
  // schedule; nothing for other kinds. False (Error set) when a derivative
  // cannot be formed.
  bool AddFormulas(TEvaluatorList& List, std::string* Error = nullptr);
  // f, f', f'' at t: formulas from List (built by AddFormulas) for the
  // expression-like kinds, the bound table, the curve, or for the external
  // kind the procedure in External (bound through the provider when empty)
  void Evaluate(TEvaluatorList* List, double t, double& f, double& df, double& ddf,
                TExternalTimeProc* External = nullptr);

  // ---- text ----
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;
  bool ReadFromString(const std::string& text) override;

 private:
  TQWCustomObject* Model() const;
  // the row of the schedule that applies at t; -1 without rows
  int32_t ScheduleRow(double t) const;
};

}  // namespace qw

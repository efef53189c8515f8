#pragma once
// An identifier driven during a run: at the start of every step the bound
// identifier takes the value of a curve at the step's time (or at an output
// variable's value), or an output variable's value; at the run's end it gets
// back the value it had before the run. Stored as "with identcontrol;".
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/contours/contour.h"
#include "results/data_sets.h"
#include "simulation/run_identifier_control.h"

namespace qw {

class TVariableInfo;
class TMainObject;
class TReadUtil;

// the current value of an output variable as the run computes it
using TControlVariableValue = std::function<double(TVariableInfo& Variable)>;

class TIdentifierControl : public TRunIdentifierControl {
 public:
  explicit TIdentifierControl(TReadWriteElement* Owner = nullptr);
  ~TIdentifierControl() override;

  double fStoredValue = 0;
  std::string FIdentName;
  bool fRefreshElements = false;
  int32_t fOrdinateType = 0;
  bool LocalIdentData = false;
  std::string Comments;
  bool Enabled = true;
  TCustomContinuum Curve;
  std::unique_ptr<TVariableInfo> OrdinateVariable, AbscissaVariable;
  int32_t AbscissaType = 0;
  // the model whose identifiers the name is looked up in
  TQWMBSObject* Model = nullptr;

  TIdentifierData* IdentifierData() const { return fIdentifierData; }
  // a binding of someone else's: the control's own one goes
  void SetIdentifierData(TIdentifierData* Data);
  void SetIdentifier(TIdentifier* I);
  TIdentifier* GetIdentifier() const { return fIdentifierData ? fIdentifierData->GetIdentifier() : nullptr; }
  // 0 none, 1 all, 2 in the owner
  int32_t GetAssignmentMode() const;
  void SetAssignmentMode(int32_t Mode);

  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  void Save(std::vector<std::string>& lines) override;

  void SimulationStart();
  void StoreValue();
  // the step's work at Time; Value answers the output variables (a control
  // without the variable it needs leaves the identifier as it is)
  void Compute(double Time, const TControlVariableValue& Value);
  void SimulationEnd() { ReStoreValue(); }
  void ReStoreValue();

  // the run-time object's calls: the refresh list is built in main's run, the
  // output variables are computed as the run computes them
  void RunStarts(TRunData& run) override;
  void StepStarts(TMainObject& main, double Time) override;
  void RunEnds(TMainObject& main) override;

 private:
  std::unique_ptr<TIdentifierData> fOwnData;
  TIdentifierData* fIdentifierData = nullptr;
};

// Reads the "with identcontrol;" section opened by command into a new control
// of main's list (bound in main's opened model), with its nested "with grvar;"
// blocks; returns the next section's keyword, command holding its opener.
int32_t ReadIdentifierControlSection(TMainObject& main, TReadUtil& reader, std::string& command);
// the control file reads its identifier controls through it (program start-up)
void InstallIdentifierControls();

}  // namespace qw

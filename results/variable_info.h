#pragma once
// The output variable descriptor: which quantity of which element of the
// model opened for simulation, from which reference body, which component,
// under which name; its text block "with grvar;", its check against the
// opened model, and the reading of its stored values from result files.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "modeltext/read_write_element.h"
#include "simulation/output_values.h"

namespace qw {

class TReadUtil;
class TOprList;

// the windows a variable may be dropped on
enum TDropTarget : uint32_t {
  dtANIMATION_WINDOW = 1u << 0,
  dtGRAPHIC_WINDOW = 1u << 1,
  dtVARLIST_WINDOW = 1u << 2,
  dtVANALYSIS_WINDOW = 1u << 3,
  dtEXPRESSION_VAR = 1u << 4,
};
using TAvailDropTarget = uint32_t;  // a set of TDropTarget

// the answer of the check against the opened model
enum class TVarWhatDo { vwdNothing, vwdRemove, vwdIgnore, vwdCancel, vwdIncompatible };

// message numbers of the descriptor
inline constexpr int32_t kMsgPathName = 1;
inline constexpr int32_t kMsgResultFileUnreadable = 19;
inline constexpr int32_t kMsgResultFileInputError = 20;
inline constexpr int32_t kMsgVariableRemoved = 21;
inline constexpr int32_t kMsgRemoveVariable = 22;
inline constexpr int32_t kMsgElementNotFound = 23;

class TVariableInfo : public TReadWriteElement, public TVariableFields {
 public:
  explicit TVariableInfo(void* P = nullptr);
  ~TVariableInfo() override;

  TAvailDropTarget fTargets = 0;
  bool fUseFilter = false;
  float fFilter_Min = 0.0f, fFilter_Max = 0.0f;
  std::string ElementName, Body2Name, BodyRefName;
  bool Ignored = false;
  double v_v0 = 1.0;
  std::string v_ident, v_comment;
  double v_hvalue = 0.0;
  double v_xoffset = 0.0;
  int32_t v_restype = 0;
  int32_t vf_ivar = 0, vf_iabscis = 0, vf_groupindex = 0;
  bool v_group = false;
  bool v_FileMode = false;
  std::vector<std::string> v_Files = std::vector<std::string>(1);
  std::vector<std::string> v_AddNames;
  int32_t v_FileIndex = -1;
  int32_t v_FileVarTotal = -1;
  int32_t v_FileAbscissaIndex = 0;
  std::string v_AbscissaName = "t";
  bool v_UseFilter = false;
  float v_Filter_Min = 0.0f, v_Filter_Max = 1.0f;
  int32_t v_LinearFemIndex[2] = {-1, -1};
  // the operations of an expression variable (kind 5); owned
  std::unique_ptr<TOprList> v_oprlist;

  // ---- properties ----
  TAvailDropTarget AvailDropTargets();
  std::string FullName() const { return v_ident + " - " + v_comment; }
  TVectorType VectorType() const;
  std::string v_FileName() const { return v_Files.empty() ? std::string() : v_Files.front(); }
  void SetFileName(const std::string& name) { v_Files.assign(1, name); }
  int32_t AbscissaType() const;
  void SetA01(const TMatrix3& m) { fA01 = m; }

  // ---- operations ----
  // copies another descriptor; Index >= 0 takes that file and name addition
  void Assign(const TVariableInfo* source, int32_t Index);
  bool EqualTo(const TVariableInfo& another) const;
  void Save(std::vector<std::string>& lines) override;
  // reads the statements of the block up to the next "with" line; command
  // receives that line, the result is its keyword position (0 on an error)
  int32_t Read(std::string& command, TReadUtil& reader, int32_t iSubsystem);
  int32_t ReadClassParameters(TReadUtil& reader, std::string& command) override;
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  TVarWhatDo CompatibleWithCurrentObject(bool IgnoreNonCompatible);
  void SetNames();
  void CorrectSubs(int32_t ISubsNew);
  void SetCoordOffset(int32_t Offset);
  void SetForceType(TElementType FType);
  double GetVelocity() const;
  // the abscissa and the values from the result files; false when nothing could be read
  bool ReadDataFromFile(std::vector<float>& XData, std::vector<float>& YData);

 private:
  // applies one statement; false for an unknown key (reader codes in err)
  bool ApplyStatement(const std::string& key, const std::string& value, int32_t iSubsystem, int32_t& err);
  TVarWhatDo ResolveByName(TElementType kind, bool IgnoreNonCompatible);
};

// The value of a variable at the current run-time state: an input or output
// of an external library (kind 28) from the library of that caption, any
// other kind as the run-time side computes it.
double CurrentVariableValue(TVariableInfo& Var);

// the 23-character notation of body points (" 1.50000000000000E+0000")
std::string FormatPointValue(double v);

}  // namespace qw

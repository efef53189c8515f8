#pragma once
// The records one equation generation keeps its symbolic results in: the
// generation parameters, the symbolic 3-vector and 3x3 matrix with their
// products and the rotation matrix about an axis, the body and subsystem
// records, the function records (time, force, contact and Z-surface
// functions), the new symbols that stand for expressions the algebra cannot
// expand, and the lists that hold them during a generation. Every record owns
// its polynomials.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "generator/polynomial.h"

namespace qw {

class TQWCustomObject;
class TBasicElement;

using Coordin_ = std::array<ReihePtr, 4>;  // [1..3]; [0] unused, always nil
using TransMatr = std::array<std::array<ReihePtr, 4>, 4>;  // [1..3][1..3]

enum class TExtLanguage : int32_t { Pascal = 0, C = 1, Fortran = 2 };

// parameters of one generation, filled by the generate form
class TSyntParam {
 public:
  bool NewControlFile = false;
  int32_t SyntGenerationMethod = 0;
  TExtLanguage SyntLanguage = TExtLanguage::Pascal;
  std::string SyntTaskName;
  std::string SyntUserPath;
};
extern TSyntParam SyntParam;

// ---- vector and matrix routines (results new, arguments untouched) ----
void FreeVec3(Coordin_& v);
void FreeMat3(TransMatr& m);
ReihePtr DotVec3(const Coordin_& a, const Coordin_& b);
Coordin_ CrossVec3(const Coordin_& a, const Coordin_& b);
TransMatr MulMat3(const TransMatr& a, const TransMatr& b);
TransMatr MulMat3TA(const TransMatr& a, const TransMatr& b);
Coordin_ MulMat3Vec(bool transposed, const TransMatr& m, const Coordin_& v);
// rotation about a numeric axis: kinds 3 and 4 the angle coordinate s (its
// sine and cosine symbols), others the given sine/cosine symbols b+2, b+1,
// or the constant angle phi when b is 0
TransMatr RotationMatrix(int32_t s, int32_t kind, Coordin_& axis, bool small, int32_t b, double phi);

// the symbolic kinematics of one body
class TSBody {
 public:
  TSBody();
  ~TSBody();
  TSBody(const TSBody&) = delete;
  TSBody& operator=(const TSBody&) = delete;

  ReihePtr mass = nullptr;
  TransMatr InertiaMatrix{};  // every entry owned (the lower ones copies of their mirrors)
  TransMatr Ai0{};
  Coordin_ ri0{}, vi0{}, omi0{}, ei0{}, aci0{};
  Coordin_ Force{}, Moment{};
  Coordin_ rc{}, rc0{};
  std::unique_ptr<TBasicElement> aData;
  class TSyntSubsystem* Owner = nullptr;
  TBasicElement* AdjustedJoint = nullptr;
  std::vector<Coordin_> _hdMatr;  // one per generalised coordinate
};

// one model subsystem during a generation
class TSyntSubsystem {
 public:
  explicit TSyntSubsystem(TBasicElement* owner);
  ~TSyntSubsystem();
  TSyntSubsystem(const TSyntSubsystem&) = delete;
  TSyntSubsystem& operator=(const TSyntSubsystem&) = delete;

  Coordin_ basePosition{};
  TransMatr baseOrientation{};
  TBasicElement* Owner = nullptr;
};

// a joint's attachment points and its Euler-parameter inputs
class TQuaternionData {
 public:
  TQuaternionData() = default;
  ~TQuaternionData();
  TQuaternionData(const TQuaternionData&) = delete;
  TQuaternionData& operator=(const TQuaternionData&) = delete;
  std::array<Coordin_, 3> sAttachmentPoints{};  // [1..2]
  TransMatr BQuaternion{};
  Coordin_ EQuaternion{};
};

// a force and a moment as symbolic vectors
class TForcePair {
 public:
  // copies of the arguments
  TForcePair(const Coordin_& force, const Coordin_& moment);
  ~TForcePair();
  TForcePair(const TForcePair&) = delete;
  TForcePair& operator=(const TForcePair&) = delete;
  // common subexpressions of the six components, force first
  void Optimize();
  Coordin_ eForce{}, eMoment{};
};

// the derivative tables of one joint
class tSyntJoint {
 public:
  static constexpr int kMaxTable = 20;
  tSyntJoint() = default;
  ~tSyntJoint();
  tSyntJoint(const tSyntJoint&) = delete;
  tSyntJoint& operator=(const tSyntJoint&) = delete;
  // [1..20][1..20]; an index outside raises EQWError
  Coordin_& dBdX(int32_t i, int32_t j);
  Coordin_& dDdX(int32_t i, int32_t j);
  std::vector<Coordin_> DJointMatrix, BJointMatrix;

 private:
  std::array<Coordin_, kMaxTable * kMaxTable> fdBdX{}, fdDdX{};
};

// base of the function records
class TQWFunction {
 public:
  virtual ~TQWFunction();
  std::string fExpression;
  ReihePtr _Function = nullptr;
  bool SecondaryFunction = false;
  int32_t FunctionType = 0;  // 0 expression, 1 external
  void* TFunction = nullptr;
  TQWCustomObject* Owner = nullptr;
};
// powers written with "^" become calls of "power"
void SetFunctionExpression(TQWFunction& f, const std::string& text);

class TTimeFunctionS : public TQWFunction {
 public:
  explicit TTimeFunctionS(TQWCustomObject* owner) { Owner = owner; }
  ~TTimeFunctionS() override;
  ReihePtr _dFunction = nullptr;
  ReihePtr _ddFunction = nullptr;
  int32_t CoorIndex = -1;
  int32_t FunctionPosition = -1;  // symbol of the value; the derivatives follow
};

class TForceFunction : public TQWFunction {
 public:
  explicit TForceFunction(TQWCustomObject* owner) { Owner = owner; }
  int32_t ElementIndex = -1;
  bool Done = false;
};

class TContFunction : public TQWFunction {
 public:
  explicit TContFunction(TQWCustomObject* owner) { Owner = owner; }
  ~TContFunction() override;
  ReihePtr _dFunctionX = nullptr;
  ReihePtr _dFunctionY = nullptr;
  int32_t ElementIndex = -1;
};

class TZGOFunction : public TQWFunction {
 public:
  int32_t ElementIndex = 0;
};

// a model expression that stands as one new symbol
class TNewSymbol {
 public:
  TNewSymbol(TQWCustomObject* owner, const std::string& expression);
  ~TNewSymbol();
  TNewSymbol(const TNewSymbol&) = delete;
  TNewSymbol& operator=(const TNewSymbol&) = delete;
  ReihePtr P = nullptr;
  TQWCustomObject* Owner = nullptr;
  std::string Expression;
};

// ---- the lists of a generation ----
extern std::vector<std::unique_ptr<TSBody>> SBodyList;
extern std::vector<std::unique_ptr<TSyntSubsystem>> SyntSubsystemList;
extern std::vector<std::unique_ptr<TTimeFunctionS>> TimeFunctionList;
extern std::vector<std::unique_ptr<TForceFunction>> ForceFunctionList;
extern std::vector<std::unique_ptr<TContFunction>> ContFunctionList;
extern std::vector<std::unique_ptr<TZGOFunction>> ZGOFunctionList;
extern std::vector<std::unique_ptr<TNewSymbol>> NewSymbolList;
extern std::vector<std::unique_ptr<tSyntJoint>> SyntJointList;
extern const std::vector<std::string> KnownArrayPrefixes;
// marks of the sine/cosine symbols given by the rotation matrix (index 1..N)
extern std::vector<int32_t> GivenTrigMarks;

// a copy of the polynomial of the new symbol of expression for owner, or nil
ReihePtr FindNewSymbol(const std::string& expression, TQWCustomObject* owner);

// ---- the generation's progress ----
// the step counter of the per-body progress (the driver sets it to 0) and the
// generation log whose last line shows the percentage (null: none shown)
extern int32_t GenerationProgressStep;
extern std::vector<std::string>* GenerationLog;
// advances the step and shows step*100 div total after the log's last line
// as it was at the first step; nothing when total is 0
void ShowGenerationProgress(int32_t total);

// the generator's globals as a generation starts
void ResetGeneratorGlobals();

}  // namespace qw

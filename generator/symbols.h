#pragma once
// The symbol table of one generation: the model is counted, the capacity
// N_Global_Symbols of the numbering fixed, and every quantity that can vary
// between runs gets a numbered symbol with the name by which the task source
// refers to it (coordinates and velocities with the sines and cosines of the
// angles, time, identifiers, time functions, joint forces, body inputs).
// Model expression texts become polynomials of these symbols; a text the
// algebra cannot expand stands as one new symbol.
//
// A generation that needs more named symbols than it counted raises
// EQWError with the message of error code 201 (the set-up stops, the
// program does not).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "generator/generator_data.h"
#include "generator/polynomial.h"

namespace qw {

class TQWMBSObject;
class TQWCustomObject;
class TIdentifier;
class TJoint;

// ---- counts ----
extern int32_t BodyCount, JointCount, BipolarForceCount, CoordinateCount, CoordinateSlotCount, TimeVariableCount,
    JointForceCount, QuaternionJointCount, RodJointCount, AutoInertiaBodyCount, StateSymbolCount;
// the method code of the generation (0 direct, 1 separate bodies, 2 composite, 3 recursive)
extern int32_t GenerationMethodCode;
// highest named symbol so far
extern int32_t NamedSymbolCount;

// ---- tables of a generation ----
extern std::vector<std::string> SymbolNames;  // 1..N_Global_Symbols
// the identifier a named symbol stands for (null for the others), 1..N
extern std::vector<TIdentifier*> SymbolIdentifiers;
// coordinate slot c: +i translational coordinate i, -j angle j, 0 none
extern std::vector<int32_t> CoordSymbols;
extern std::vector<int32_t> BodyJoint;        // 0..BodyCount
extern std::vector<std::vector<int32_t>> BodyJointMatrix;  // [body 1..][joint 1..]
extern Coordin_ Gravity;
extern std::vector<ReihePtr> ApSymbols;  // 1..CoordinateCount

// one active elementary transformation of a joint
struct TTransformRecord {
  int32_t Kind = 0;  // 0 shift, 1 translation, 2 driven translation, 3 rotation, 4 driven rotation, 5 constant rotation
  int32_t CoordinateNumber = 0;
  int32_t DrivenNumber = 0;
  Coordin_ Axis{};
  ReihePtr TimeFunction = nullptr, TimeFunctionRate = nullptr, TimeFunctionAccel = nullptr;
  ReihePtr JointForce = nullptr;
  bool Small = false;
  double ConstantAngle = 0.0;
  ~TTransformRecord();
  TTransformRecord() = default;
  TTransformRecord(const TTransformRecord&) = delete;
  TTransformRecord& operator=(const TTransformRecord&) = delete;
};

struct TJointInfoRecord {
  TJointInfoRecord() = default;
  ~TJointInfoRecord();
  TJointInfoRecord(TJointInfoRecord&&) noexcept;
  TJointInfoRecord(const TJointInfoRecord&) = delete;
  TJointInfoRecord& operator=(const TJointInfoRecord&) = delete;
  TJoint* Joint = nullptr;
  int32_t Kind = 0;
  bool CrossModel = false;
  bool LocalJoint = true;
  std::vector<std::unique_ptr<TTransformRecord>> Transforms;
  bool Reversed = false;
  int32_t CoordinateOffset = -1;
  int32_t VariableCount = -1;
  int32_t Body1 = 0, Body2 = 0;
  int32_t FirstTranslational = 0, FirstAngular = 0;
  bool Cut = false;
  // rod joints: the two attachment points and the length with its rates
  std::array<Coordin_, 2> RodPoints{};
  ReihePtr RodLength = nullptr, RodLengthRate = nullptr, RodLengthAccel = nullptr;
  // fictitious joints: the attachment points and the Euler-parameter inputs
  std::unique_ptr<TQuaternionData> Quaternion;
  // the joint point in the parent frame, set by the joint's kinematics
  Coordin_ JointPoint{};
  bool JointPointSet = false;
};
extern std::vector<TJointInfoRecord> JointInfo;

// the added-mass matrix of a body in three 3x3 blocks (rows and columns 1-3 and 4-6)
struct TAddedMass {
  TransMatr Block11{}, Block12{}, Block22{};
  TAddedMass() = default;
  ~TAddedMass();
  TAddedMass(const TAddedMass&) = delete;
  TAddedMass& operator=(const TAddedMass&) = delete;
};
// [body 1..BodyCount]; null for a body without added mass
extern std::vector<std::unique_ptr<TAddedMass>> AddedMass;

// a bipolar force with a force law
struct TBiFrcSRec {
  TBasicElement* Parent = nullptr;
  int32_t body[2] = {0, 0};
  Coordin_ point[2]{};
  bool sexternal = false;  // the second point belongs to another model
  int32_t bifrctype = 0;   // the law's kind
  std::string cforce;      // the law's text for expression laws
  ReihePtr fptr = nullptr;  // the "_bifrc_" symbol
  TBiFrcSRec() = default;
  ~TBiFrcSRec();
  TBiFrcSRec(const TBiFrcSRec&) = delete;
  TBiFrcSRec& operator=(const TBiFrcSRec&) = delete;
};
extern std::vector<std::unique_ptr<TBiFrcSRec>> BiFrcList;

// a linear force element: its points, its 6x6 matrix in four 3x3 blocks and its preload
struct TLFrcRecord {
  TBasicElement* Parent = nullptr;
  bool External2 = false;  // external and not included: no second point
  int32_t Kind = 0;        // 0 stiffness, 1 damping
  int32_t Body1 = 0, Body2 = 0;
  TQWCustomObject* Owner = nullptr;
  Coordin_ Direction{};  // the point of end 2 in the frame of end 1; nil for kind 1
  Coordin_ Point1{}, Point2{};
  TransMatr Block11{}, Block12{}, Block21{}, Block22{};
  TransMatr Orientation2{};  // the frame of end 2 as constants; nil for kind 1
  std::array<Coordin_, 2> Force0{};  // preload force and moment
  Coordin_ Preload{};  // kind 0 without a bilinear law: a copy of the preload force
  std::array<Coordin_, 2> Further{};  // filled by the derivation
  bool Bilinear = false;
  TLFrcRecord() = default;
  ~TLFrcRecord();
  TLFrcRecord(const TLFrcRecord&) = delete;
  TLFrcRecord& operator=(const TLFrcRecord&) = delete;
};
extern std::vector<std::unique_ptr<TLFrcRecord>> LFrcRecordList;

// a force function of a law (kind 9 expression, 10 external) of element number
void AddForceFunction(int32_t elementNumber, int32_t lawKind, TQWCustomObject* owner, TBasicElement* lawData);
// the force functions of a law holder: its own law, or each member of a force
// list (nested lists too) under the same number; expression laws only when
// withExpressions
void AddLawForceFunctions(int32_t elementNumber, class TScalarForce* holder, TQWCustomObject* owner, bool withExpressions);


// ---- the set-up ----
void SetUpSymbols(TQWMBSObject& model);
void CountSymbols(TQWMBSObject& model);
void AllocateGenerationTables();
// frees what the set-up made (the end of a generation)
void FreeGenerationTables();

// ---- expression conversion ----
void MakeExprPoly(const std::string& text, ReihePtr& result, TQWCustomObject* owner, bool force);
ReihePtr MakeExprPolyOrNewSymbol(const std::string& text, TQWCustomObject* owner);
ReihePtr ParseSumText(const std::string& text, TQWCustomObject* owner);
ReihePtr ParseProductText(const std::string& term, double c, TQWCustomObject* owner);
ReihePtr ParseFactorText(const std::string& factor, TQWCustomObject* owner);
bool FindSymbolByName(const std::string& name, TQWCustomObject* owner, int32_t& number);
// a symbol named X: X converted with forced parsing
ReihePtr NamedSymbol(const std::string& name, TQWCustomObject* owner);
void DefineCoordinateSymbols(int32_t kind, bool cut, int32_t c, int32_t number);
bool IsArrayInputName(const std::string& name);
// the identifier path of a model: the identifiers of the models from the
// first level below the top model down to this one, each followed by "."
std::string GenerationPathToName(TQWCustomObject* model);

}  // namespace qw

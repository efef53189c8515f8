/*
 * Builds the symbol table of a generation and turns expression texts into polynomials over these
 * symbols. SetUpSymbols drives the work: CountSymbols sets the limit for named symbols,
 * AllocateGenerationTables sizes the tables by it, and the element steps then fill them. The
 * parsers call each other from sum to product to factor, where a name is looked up or given the
 * next free number, and a text the algebra cannot expand becomes a symbol of its own. The tables
 * and counters are globals, so the order of these steps matters.
 */
#include "generator/symbols.h"

#include <cmath>

#include "foundation/messages.h"
#include "foundation/qw_exception.h"
#include "foundation/text_utils.h"
#include "generator/polyglot.h"
#include "model/custom_object.h"
#include "model/expression_checks.h"
#include "model/identifiers.h"
#include "model/joints/elementary_transformation.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data.h"
#include "model/joints/joint_data_kinds.h"
#include "model/mbs_object.h"
#include "modeltext/error_code_messages.h"
#include "modeltext/expressions/expression_text.h"

namespace qw {

// Set by CountSymbols from the model; the table sizes and the numbering of the symbols follow from
// them.
int32_t BodyCount = 0, JointCount = 0, BipolarForceCount = 0, CoordinateCount = 0, CoordinateSlotCount = 0,
        TimeVariableCount = 0, JointForceCount = 0, QuaternionJointCount = 0, RodJointCount = 0,
        AutoInertiaBodyCount = 0, StateSymbolCount = 0;
int32_t GenerationMethodCode = 0;
// The highest number given to a named symbol so far; the next name gets the number after it.
int32_t NamedSymbolCount = 0;

// Indexed by symbol number from 1, as is SymbolIdentifiers; slot 0 belongs to no symbol.
std::vector<std::string> SymbolNames;
std::vector<TIdentifier*> SymbolIdentifiers;
std::vector<int32_t> CoordSymbols;
std::vector<int32_t> BodyJoint;
std::vector<std::vector<int32_t>> BodyJointMatrix;
Coordin_ Gravity{};
// Owns its polynomials as raw pointers, so they must be freed one by one before the vector is
// cleared.
std::vector<ReihePtr> ApSymbols;
std::vector<TJointInfoRecord> JointInfo;

// the element steps (element_setup.cpp)
void SetUpJoints(TQWMBSObject& model);
void SetUpBodies(TQWMBSObject& model);
void SetUpBipolarForces(TQWMBSObject& model);
void SetUpLinearForces(TQWMBSObject& model);
void SetUpSpecialForceFunctions(TQWMBSObject& model);
void SetUpContactFunctions(TQWMBSObject& model);
void SetUpZSurfaceFunctions(TQWMBSObject& model);
void FillBodyJointMatrix();
void SetUpSubsystems(TQWMBSObject& model, const TSyntSubsystem* parent, int32_t depth);

std::vector<std::unique_ptr<TAddedMass>> AddedMass;

TAddedMass::~TAddedMass() {
  FreeMat3(Block11);
  FreeMat3(Block12);
  FreeMat3(Block22);
}

TJointInfoRecord::~TJointInfoRecord() {
  FreeVec3(RodPoints[0]);
  FreeVec3(RodPoints[1]);
  FreePoly(RodLength);
  FreePoly(RodLengthRate);
  FreePoly(RodLengthAccel);
  FreeVec3(JointPoint);
}

// A vector moves its records when it grows, and the old ones are then destroyed. The polynomials
// are raw pointers, so they are copied here and cleared in the source.
TJointInfoRecord::TJointInfoRecord(TJointInfoRecord&& o) noexcept
    : Joint(o.Joint), Kind(o.Kind), CrossModel(o.CrossModel), LocalJoint(o.LocalJoint),
      Transforms(std::move(o.Transforms)), Reversed(o.Reversed), CoordinateOffset(o.CoordinateOffset),
      VariableCount(o.VariableCount), Body1(o.Body1), Body2(o.Body2), FirstTranslational(o.FirstTranslational),
      FirstAngular(o.FirstAngular), Cut(o.Cut), RodPoints(o.RodPoints), RodLength(o.RodLength),
      RodLengthRate(o.RodLengthRate), RodLengthAccel(o.RodLengthAccel), Quaternion(std::move(o.Quaternion)),
      JointPoint(o.JointPoint),
      JointPointSet(o.JointPointSet) {
  // Otherwise the destructor of the source would free polynomials that the new record now owns.
  o.RodPoints = {};
  o.JointPoint = {};
  o.RodLength = o.RodLengthRate = o.RodLengthAccel = nullptr;
}

TTransformRecord::~TTransformRecord() {
  FreeVec3(Axis);
  FreePoly(TimeFunction);
  FreePoly(TimeFunctionRate);
  FreePoly(TimeFunctionAccel);
  FreePoly(JointForce);
}

namespace {

// parsing depth of one conversion (bracketed factors parse their sums)
int32_t ParseDepth = 0;
// A bracket takes two levels, one in ParseFactorText and one in ParseSumText. With the outer sum,
// 49 nested brackets reach level 99, and one more raises the error.
constexpr int32_t kMaxParseDepth = 100;

struct TParseDepth {
  TParseDepth() {
    if (++ParseDepth > kMaxParseDepth) {
      // The destructor does not run for an object whose constructor throws, so the count is taken
      // back here; otherwise later conversions would start too deep.
      --ParseDepth;
      throw EQWError("The expression is nested too deeply");
    }
  }
  ~TParseDepth() { --ParseDepth; }
};

// a new symbol for a text the algebra cannot expand
ReihePtr NewSymbolFor(const std::string& text, TQWCustomObject* owner) {
  if (ReihePtr p = FindNewSymbol(text, owner)) return p;
  NewSymbolList.push_back(std::make_unique<TNewSymbol>(owner, Trim(text)));
  // The list keeps its own polynomial, and the caller gets a copy to change or free.
  return CopyPoly(NewSymbolList.back()->P);
}

// the field prefix of names ("_." or "_->")
std::string FieldPrefix() { return CurrentWriter().FieldPtr("_", ""); }

std::string WithoutPrefix(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0 ? s.substr(prefix.size()) : s;
}

void NewNamedSymbol(int32_t number) {
  // The tables end at N_Global_Symbols and the auxiliary symbols are numbered after it, so a
  // higher number would leave the tables and clash with them.
  if (number > N_Global_Symbols) {
    std::string text = GetResText(ErrorCodeMessageNumber(201));
    const size_t p = text.find("%s");
    if (p != std::string::npos) text.replace(p, 2, "more symbols than counted (error 201)");
    if (text.empty()) text = "Error 201: the equations need more symbols than counted";
    throw EQWError(text);
  }
  NamedSymbolCount = number;
}

}  // namespace

// The outermost model adds nothing, as it has no owner: for a model hand inside arm inside the
// main model the result is "arm.hand.", for the main model it is empty.
std::string GenerationPathToName(TQWCustomObject* model) {
  std::vector<std::string> ids;
  for (int32_t depth = 0; model && model->fElOwner; ++depth) {
    if (depth > kMaxModelDepth) throw EQWError("circular chain of owning models");
    ids.push_back(model->fObjectIdentifier);
    model = model->fElOwner;
  }
  std::string path;
  // The identifiers were collected from the inside out, so they are joined backwards.
  for (size_t i = ids.size(); i-- > 0;) path += ids[i] + ".";
  return path;
}

bool IsArrayInputName(const std::string& name) {
  // Only the name is lowered, so KnownArrayPrefixes must hold lower-case texts to match.
  const std::string l = LowerCase(name);
  for (const std::string& p : KnownArrayPrefixes)
    if (l.compare(0, p.size(), p) == 0) return true;
  return false;
}

// On failure number holds the next free number, which the caller must claim through NewNamedSymbol
// before it uses the tables. The name "t" is the exception: it is registered at its first use and
// reported as found.
bool FindSymbolByName(const std::string& nameIn, TQWCustomObject* owner, int32_t& number) {
  number = NamedSymbolCount + 1;
  std::string name = nameIn;
  // An identifier of the owner is searched under its full path, so equal names in two submodels
  // stay two symbols.
  if (owner && owner->IdentifierList)
    if (TIdentifier* id = owner->IdentifierList->FindByName(name)) name = GenerationPathToName(owner) + Trim(id->Name);
  // The prefix is removed on both sides, so a plain name finds the symbol that is stored with the
  // writer's field prefix.
  const std::string prefix = FieldPrefix();
  const std::string key = WithoutPrefix(name, prefix);
  for (int32_t s = 1; s <= NamedSymbolCount && static_cast<size_t>(s) < SymbolNames.size(); ++s)
    if (WithoutPrefix(SymbolNames[static_cast<size_t>(s)], prefix) == key) {
      number = s;
      return true;
    }
  if (name == "t") {
    NewNamedSymbol(number);
    TimeSymbol = number;
    SymbolNames[static_cast<size_t>(number)] = "t";
    return true;
  }
  return false;
}

// Expects one factor, without a sum or product outside brackets. The caller owns the result; null
// stands for zero.
ReihePtr ParseFactorText(const std::string& factorIn, TQWCustomObject* owner) {
  std::string factor;
  for (char c : factorIn)
    if (c != ' ' && c != '\t') factor += c;
  if (!factor.empty() && factor[0] == '+') factor.erase(0, 1);
  // a number
  if (factor.empty() || factor[0] == '-' || factor[0] == '.' || std::isdigit(static_cast<unsigned char>(factor[0]))) {
    double v = 0.0;
    if (!TryStrToFloat(factor, v)) {
      // a signed bracket or call: its own sum, negated
      if (factor.size() > 1 && factor[0] == '-') {
        ReihePtr p = ParseFactorText(factor.substr(1), owner);
        ScalePoly(p, -1.0);
        return p;
      }
      v = 0.0;
    }
    if (std::fabs(v) < 1e-12) return nullptr;
    // Symbol 0 gives the constant term, whose coefficient is then replaced by the number.
    ReihePtr p = MakeSymbolPoly(0, 1);
    p->Coef = v;
    return p;
  }
  // a bracketed sum
  if (factor.front() == '(' && factor.back() == ')') {
    TParseDepth depth;
    return ParseSumText(factor.substr(1, factor.size() - 2), owner);
  }
  // a name: an identifier, an array input, "t" or a name the generator made
  bool name = std::isalpha(static_cast<unsigned char>(factor[0])) || factor[0] == '_';
  // Brackets, commas, dots and the characters of "->" are accepted, so array elements and names
  // already written with a field prefix count as one name.
  for (size_t i = 1; i < factor.size() && name; ++i) {
    const char c = factor[i];
    name = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '[' || c == ']' || c == ',' ||
           c == '.' || c == '>' || c == '-';
  }
  if (!name || factor.find('(') != std::string::npos) {
    // a function call or a power the algebra cannot expand
    return NewSymbolFor(factor, owner);
  }
  int32_t s = 0;
  if (!FindSymbolByName(factor, owner, s)) {
    // Claims the number and checks the limit before the two tables are written at this index.
    NewNamedSymbol(s);
    std::string text = factor;
    TIdentifier* id = owner && owner->IdentifierList ? owner->IdentifierList->FindByName(factor) : nullptr;
    if (id) text = GenerationPathToName(owner) + Trim(id->Name);
    // An array input keeps its text, while other names are stored as fields, with the model path
    // if they are identifiers.
    SymbolNames[static_cast<size_t>(s)] = IsArrayInputName(factor) ? factor : CurrentWriter().FieldPtr("_", text);
    SymbolIdentifiers[static_cast<size_t>(s)] = id;
  }
  return MakeSymbolPoly(s, 1);
}

// Multiplies the factors of one term, starting from the constant c, which carries the sign given
// by ParseSumText. The caller owns the result.
ReihePtr ParseProductText(const std::string& term, double c, TQWCustomObject* owner) {
  std::vector<std::string> mul, div;
  SplitProductFactors(term, mul, div);
  ReihePtr p = MakeSymbolPoly(0, 1);
  p->Coef = c;
  // The holder frees the partial product if a factor raises an error.
  TPolyHolder result(p);
  for (const std::string& f : mul) {
    TPolyHolder fp(ParseFactorText(f, owner));
    ReihePtr prod = nullptr;
    MulPoly(result.get(), fp.get(), prod);
    MovePoly(prod, *result);
    // A zero factor makes the whole term zero, so the remaining factors are not parsed and add no
    // symbols.
    if (!result.get()) return nullptr;
  }
  // a divided factor stands as the new symbol of its reciprocal
  for (const std::string& f : div) {
    // The algebra has no division: a/b becomes a times the symbol for "1/(b)", and NewSymbolFor
    // finds that symbol again when the same divisor returns.
    TPolyHolder fp(NewSymbolFor("1/(" + Trim(f) + ")", owner));
    ReihePtr prod = nullptr;
    MulPoly(result.get(), fp.get(), prod);
    MovePoly(prod, *result);
  }
  // The pointer is taken out and the holder emptied, or the holder would free the polynomial that
  // is being returned.
  ReihePtr r = *result;
  *result = nullptr;
  return r;
}

// Adds up the products of the text, and is entered again by ParseFactorText for each bracket. Null
// means that nothing was added or that the terms cancelled.
ReihePtr ParseSumText(const std::string& text, TQWCustomObject* owner) {
  TParseDepth depth;
  std::string simple;
  SimplifySumText(text, simple);
  std::vector<std::string> added, subtracted;
  SplitSumTerms(simple, added, subtracted);
  ReihePtr sum = nullptr;
  try {
    for (const std::string& t : added) {
      ReihePtr p = ParseProductText(t, 1.0, owner);
      MergePoly(sum, p, sum);
    }
    for (const std::string& t : subtracted) {
      ReihePtr p = ParseProductText(t, -1.0, owner);
      MergePoly(sum, p, sum);
    }
  } catch (...) {
    // The partial sum is a raw pointer that no holder guards, so it is freed before the error goes
    // on.
    FreePoly(sum);
    throw;
  }
  return sum;
}

// Replaces result, whose old polynomial is freed first, so it must be null or valid on entry. An
// empty text, or PolyEnabled off, leaves null.
void MakeExprPoly(const std::string& text, ReihePtr& result, TQWCustomObject* owner, bool force) {
  FreePoly(result);
  if (Trim(text).empty() || !PolyEnabled) return;
  if (!force) {
    int32_t pos = 0;
    // A text that does not pass as a constant expression is kept whole under one new symbol; with
    // force this check is skipped and the text is always expanded.
    if (!VerifyExpression(text, etConstant, owner, false, pos)) {
      result = NewSymbolFor(text, owner);
      return;
    }
  }
  result = ParseSumText(text, owner);
}

// Returns a new polynomial instead of replacing one the caller holds; the caller has to free it.
ReihePtr MakeExprPolyOrNewSymbol(const std::string& text, TQWCustomObject* owner) {
  ReihePtr r = nullptr;
  int32_t pos = 0;
  if (!Trim(text).empty() && PolyEnabled && !VerifyExpression(text, etConstant, owner, false, pos)) {
    return NewSymbolFor(text, owner);
  }
  MakeExprPoly(text, r, owner, false);
  return r;
}

// Registers the name if it is new and returns its polynomial, which the caller owns even when only
// the registration was wanted.
ReihePtr NamedSymbol(const std::string& name, TQWCustomObject* owner) {
  if (!PolyEnabled) return nullptr;
  // a name is one factor: array indices are not split as a sum
  return ParseFactorText(name, owner);
}

// Names the state symbols of one coordinate. They lie in the blocks T, A, T, A, A, A: positions,
// velocities, then the _s and _c values of the angular ones. For T = 2 and A = 3, angular number 1
// gets the symbols 3, 8, 11 and 14, translational number 1 gets 1 and 6.
void DefineCoordinateSymbols(int32_t kind, bool cut, int32_t c, int32_t number) {
  if (!PolyEnabled) return;
  TQWPolyglot& w = CurrentWriter();
  std::string idx = IntToStr(c);
  // For a cut joint the index is not fixed: the written code adds the _NAV element of the current
  // _isubs to it.
  if (cut) idx += "+" + w.Elem("_NAV", {"_isubs"});
  const int32_t T = TranslationalCount, A = AngularCount;
  auto name = [&](int32_t s, const std::string& text) {
    if (s >= 1 && s < static_cast<int32_t>(SymbolNames.size())) SymbolNames[static_cast<size_t>(s)] = text;
  };
  // The sign tells the two kinds apart: positive numbers count translational coordinates, negative
  // ones angular coordinates.
  if (static_cast<size_t>(c) < CoordSymbols.size()) CoordSymbols[static_cast<size_t>(c)] = kind == 2 ? number : -number;
  if (kind == 2) {
    name(number, w.Elem("_x", {idx}));
    name(T + A + number, w.Elem("_v", {idx}));
  } else {
    name(T + number, w.Elem("_x", {idx}));
    name(2 * T + A + number, w.Elem("_v", {idx}));
    name(2 * T + 2 * A + number, w.FieldPtr("_", "_s" + IntToStr(c)));
    name(2 * T + 3 * A + number, w.FieldPtr("_", "_c" + IntToStr(c)));
  }
}

// Counts the elements and from them the largest number of named symbols. The setup steps must not
// name more than is counted here, since NewNamedSymbol raises an error beyond this limit.
void CountSymbols(TQWMBSObject& model) {
  model.CalcTree(true);
  BodyCount = model.ElementCount(etBody, false, true);
  JointCount = model.ElementCount(etJoint, false, true);
  BipolarForceCount = model.ElementCount(etBFrc, false, true);
  int32_t T = 0, A = 0;
  CoordinateCount = CoordinateSlotCount = TimeVariableCount = JointForceCount = 0;
  QuaternionJointCount = RodJointCount = AutoInertiaBodyCount = 0;
  for (int32_t i = 0; i < JointCount; ++i) {
    auto* j = dynamic_cast<TJoint*>(model.GetElement(i, etJoint, false));
    if (!j || !j->JointData) continue;
    // Cut joints are left out of CoordinateCount, but they do get slots in CoordinateSlotCount
    // below.
    if (!j->GetCutJoint()) CoordinateCount += j->GetCoordNumber(false);
    // the slots: degrees of freedom and auxiliary variables of every joint
    CoordinateSlotCount += j->GetCoordNumber(true) + j->help_var;
    if (TGeneralizedJoint* g = j->GeneralData()) {
      for (int32_t k = 0; k < g->ETList.Count(); ++k) {
        TET* et = g->ETList.GetItem(k);
        // Disabled transformations get no symbols, so they must not enter the counts.
        if (!et || !et->GetEnabled()) continue;
        const int32_t kind = et->GetETType();
        // Both kinds of each pair take a place in the state blocks, so T and A may exceed the
        // number of free coordinates.
        if (kind == etTV || kind == etTT) ++T;
        if (kind == etRV || kind == etRT) ++A;
        if (et->IsTimeGiven()) ++TimeVariableCount;
        if (et->IsVariable() && et->Var() && et->Var()->HasForceLaw()) ++JointForceCount;
      }
    } else if (j->Kind() == jkFict && !j->GetCutJoint()) {
      ++QuaternionJointCount;
      T += j->GetCoordNumber(true);
    } else if (j->Kind() == jkRod) {
      ++RodJointCount;
    }
  }
  for (int32_t b = 0; b < BodyCount; ++b) {
    auto* body = dynamic_cast<TBody*>(model.GetElement(b, etBody, false));
    if (body && body->GetBodyType() != bdNoType && body->BodyData && body->BodyData->FAutoInertia)
      ++AutoInertiaBodyCount;
  }
  TranslationalCount = T;
  AngularCount = A;
  if (!PolyEnabled) return;
  // Each translational coordinate has 2 symbols and each angular one 4, as laid out in
  // DefineCoordinateSymbols.
  StateSymbolCount = 2 * T + 4 * A;
  // The single 1 is the time symbol. With 4 identifiers, T = 2, A = 3, 2 bodies, 5 coordinates,
  // method code 0 and nothing else, the limit is 4 + 16 + 1 + 12 + 5 = 38.
  int32_t n = model.FullIdentifiersCount() + StateSymbolCount + 1 + 5 * BipolarForceCount + 3 * JointForceCount +
              3 * TimeVariableCount + 6 * BodyCount + 12 * QuaternionJointCount + 3 * RodJointCount +
              10 * AutoInertiaBodyCount;
  // These are the _ap symbols; the same method codes are tested in SetUpSymbols, and the two
  // conditions have to agree.
  if (GenerationMethodCode == 0 || GenerationMethodCode == 2 || GenerationMethodCode == 3) n += CoordinateCount;
  N_Global_Symbols = n;
}

// Needs the counts of CountSymbols. The tables get one slot more than counted, so that numbers
// from 1 on index them directly.
void AllocateGenerationTables() {
  const size_t n = static_cast<size_t>(std::max(N_Global_Symbols, 0)) + 1;
  SymbolNames.assign(n, std::string());
  SymbolIdentifiers.assign(n, nullptr);
  SmallSymbolMarks.assign(n, 0);
  GivenTrigMarks.assign(n, 0);
  CoordSymbols.assign(static_cast<size_t>(CoordinateSlotCount + TimeVariableCount) + 1, 0);
  BodyJoint.assign(static_cast<size_t>(BodyCount) + 1, 0);
  BodyJointMatrix.assign(static_cast<size_t>(BodyCount) + 1, std::vector<int32_t>(static_cast<size_t>(JointCount) + 1, 0));
  JointInfo.clear();
  AddedMass.clear();
  // Leaves a null pointer for each body; clearing first destroys the records of the previous
  // generation.
  AddedMass.resize(static_cast<size_t>(BodyCount) + 1);
}

// JointInfo and AddedMass free their polynomials in the destructors of their records, while
// Gravity and ApSymbols have to be freed by hand.
void FreeGenerationTables() {
  JointInfo.clear();
  AddedMass.clear();
  BiFrcList.clear();
  LFrcRecordList.clear();
  SyntJointList.clear();
  FreeVec3(Gravity);
  for (ReihePtr& p : ApSymbols) FreePoly(p);
  ApSymbols.clear();
  NewSymbolList.clear();
  TimeFunctionList.clear();
  ForceFunctionList.clear();
  ContFunctionList.clear();
  ZGOFunctionList.clear();
  SBodyList.clear();
  SyntSubsystemList.clear();
}

// Prepares the symbols for one generation of the model. Left-over lists are emptied first, as the
// steps below add to them.
void SetUpSymbols(TQWMBSObject& model) {
  SyntJointList.clear();
  LFrcRecordList.clear();
  TimeFunctionList.clear();
  ForceFunctionList.clear();
  ContFunctionList.clear();
  ZGOFunctionList.clear();
  FreeVec3(Gravity);
  for (ReihePtr& p : ApSymbols) FreePoly(p);
  ApSymbols.clear();
  CountSymbols(model);
  // Auxiliary symbols are numbered from N_Global_Symbols + 1, so this has to follow the count and
  // precede the steps that create such symbols.
  SymbolCounter = N_Global_Symbols;
  NewSymbolList.clear();
  AllocateGenerationTables();
  if (PolyEnabled) {
    TimeSymbol = 0;
    // The state symbols are reserved as a block before any name is registered. The time symbol is
    // therefore StateSymbolCount + 1, which is 17 for T = 2 and A = 3.
    NamedSymbolCount = StateSymbolCount;
    ReihePtr t = NamedSymbol("t", &model);
    // Only the registration of "t" is needed, not its polynomial.
    FreePoly(t);
    TimeSymbol = NamedSymbolCount;
  }
  SetUpJoints(model);
  if (PolyEnabled) {
    SetUpBodies(model);
    // Gravity is indexed from 1 and Gravitation from 0, hence the shift.
    for (int i = 1; i <= 3; ++i) MakeExprPoly(model.Gravitation[static_cast<size_t>(i - 1)], Gravity[i], &model, false);
    SetUpLinearForces(model);
  }
  SetUpBipolarForces(model);
  SetUpSpecialForceFunctions(model);
  SetUpContactFunctions(model);
  if (PolyEnabled) {
    if (GenerationMethodCode == 0 || GenerationMethodCode == 2 || GenerationMethodCode == 3) {
      // Slot 0 stays null, so that coordinate i is found at index i.
      ApSymbols.assign(static_cast<size_t>(CoordinateCount) + 1, nullptr);
      for (int32_t i = 1; i <= CoordinateCount; ++i) {
        // Moves NamedSymbolCount on to the new number, which the next two statements then use.
        NewNamedSymbol(NamedSymbolCount + 1);
        SymbolNames[static_cast<size_t>(NamedSymbolCount)] =
            CurrentWriter().Elem(CurrentWriter().FieldPtr("_", "_ap"), {IntToStr(i)});
        ApSymbols[static_cast<size_t>(i)] = MakeSymbolPoly(NamedSymbolCount, 1);
      }
    }
    FillBodyJointMatrix();
    // The record without a subsystem is added first and stands for the main model; SetUpSubsystems
    // then starts at depth 0.
    SyntSubsystemList.push_back(std::make_unique<TSyntSubsystem>(nullptr));
    SetUpSubsystems(model, nullptr, 0);
  }
  SetUpZSurfaceFunctions(model);
}

}  // namespace qw

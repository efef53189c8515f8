#pragma once
// The expression calculator: a formula text is compiled once into a tree of
// evaluation nodes (TUnit) and the tree is then evaluated as often as needed,
// without parsing again. Variables are bound by address: a node reads the
// current value of a Double that belongs to the caller.
//
// Lifetime of a tree: it reads the caller's variables, the model's
// identifiers and the locals of its own statement list through raw addresses
// bound at compile time, and calls user variables and library function
// objects that it does not own. A tree must not outlive anything it is bound
// to: whoever deletes a variable cell, an identifier or a user variable
// deletes (or compiles anew) every tree bound to it first.
//
// Evaluation (Calc) allocates nothing and touches no global state except
// NoAngleContinuity (read) and what the bound objects do.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modeltext/expressions/function_library.h"

namespace qw {

class TQWCustomFunction;
class TQWCustomObject;

// Set by the start of a simulation run while it refreshes the expressions:
// angle functions then return their raw values instead of continuous ones.
extern bool NoAngleContinuity;
// the model time of the run this thread computes; the integrators write it at
// every step and user variables bind the calculator's "t" to it: a formula
// naming the cell of the thread that compiled it reads the cell of the
// thread that evaluates it (TModelTime)
extern thread_local double SimulationTime;

// ---- evaluation nodes ----

class TUnit {
 public:
  virtual ~TUnit();
  virtual double Calc() = 0;
  TUnit(const TUnit&) = delete;
  TUnit& operator=(const TUnit&) = delete;

 protected:
  // leaves that a parent reads inline, without a virtual call
  enum class TLeaf : uint8_t { None, Real, Variable, Time };
  explicit TUnit(TLeaf Leaf = TLeaf::None) : fLeaf(Leaf) {}

 private:
  TLeaf fLeaf;
  friend double CalcUnit(TUnit* Unit);
  friend bool IsRealUnit(const TUnit* Unit);
};

// a constant
class TReal final : public TUnit {
 public:
  explicit TReal(double AMean) : TUnit(TLeaf::Real), Mean(AMean) {}
  double Calc() override;
  double Mean;
};

// the Double at pVar (not owned)
class TVariable final : public TUnit {
 public:
  explicit TVariable(double* ApVar) : TUnit(TLeaf::Variable), pVar(ApVar) {}
  double Calc() override;
  double* pVar;
};

// the model time of the evaluating thread (SimulationTime)
class TModelTime final : public TUnit {
 public:
  TModelTime() : TUnit(TLeaf::Time) {}
  double Calc() override;
};

// The value of a node that may be missing: a missing node evaluates as 0.
inline double CalcUnit(TUnit* Unit) {
  if (!Unit) return 0.0;
  switch (Unit->fLeaf) {
    case TUnit::TLeaf::Real: return static_cast<TReal*>(Unit)->Mean;
    case TUnit::TLeaf::Variable: return *static_cast<TVariable*>(Unit)->pVar;
    case TUnit::TLeaf::Time: return SimulationTime;
    default: return Unit->Calc();
  }
}
inline bool IsRealUnit(const TUnit* Unit) { return Unit && Unit->fLeaf == TUnit::TLeaf::Real; }

// a method of an object with no arguments, returning a Double
using TComputeReference = std::function<double()>;

// the result of Compute; 0 when it is unassigned
class TExtVariable final : public TUnit {
 public:
  explicit TExtVariable(TComputeReference ACompute) : Compute(std::move(ACompute)) {}
  double Calc() override;
  TComputeReference Compute;
};

class TBinaryOperator : public TUnit {
 public:
  TBinaryOperator(std::unique_ptr<TUnit> AOperand1, std::unique_ptr<TUnit> AOperand2)
      : Operand1(std::move(AOperand1)), Operand2(std::move(AOperand2)) {}
  std::unique_ptr<TUnit> Operand1, Operand2;  // owned; either may be missing
};

// Operand1 is evaluated first, except in TDiv
class TAdd final : public TBinaryOperator {
 public:
  using TBinaryOperator::TBinaryOperator;
  double Calc() override;
};
class TSub final : public TBinaryOperator {
 public:
  using TBinaryOperator::TBinaryOperator;
  double Calc() override;
};
class TMul final : public TBinaryOperator {
 public:
  using TBinaryOperator::TBinaryOperator;
  double Calc() override;
};
// Operand2 first; 0 when it is exactly 0 (Operand1 is then not evaluated)
class TDiv final : public TBinaryOperator {
 public:
  using TBinaryOperator::TBinaryOperator;
  double Calc() override;
};
// Operand1 raised to Operand2 by the power rule of PowerEx (0^0 = 1, a
// negative base with a non-whole exponent gives |a|^b)
class TPwr final : public TBinaryOperator {
 public:
  using TBinaryOperator::TBinaryOperator;
  double Calc() override;
};
// stores the value of Operand2 through Operand1 (a TVariable) and returns it
class TEquality final : public TBinaryOperator {
 public:
  using TBinaryOperator::TBinaryOperator;
  double Calc() override;
};

class TUnaryOperator : public TUnit {
 public:
  explicit TUnaryOperator(std::unique_ptr<TUnit> AOperand) : Operand(std::move(AOperand)) {}
  std::unique_ptr<TUnit> Operand;  // owned; may be missing
};

// Operand * (-1.0)
class TNegative final : public TUnaryOperator {
 public:
  using TUnaryOperator::TUnaryOperator;
  double Calc() override;
};

enum TStandartFunctionType : int32_t {
  sfSin,
  sfCos,
  sfAbs,
  sfSign,
  sfExp,
  sfSqrt,
  sfSqr,
  sfLn,
  sfHeavi,
  sfArctan,
  sfArccos,
  sfArcsin,
};
// the names of the standard functions, in the order of TStandartFunctionType
extern const char* const StandardFunctionNames[12];

// The standard function id of the operand: sqrt and ln of values <= 0 give 0,
// heavi(x) is 1 only for x > 0, sign(+-0) is 0, arccos and arcsin outside
// [-1, 1] give NaN.
class TStandartFunction final : public TUnaryOperator {
 public:
  TStandartFunction(TStandartFunctionType Aid, std::unique_ptr<TUnit> AOperand)
      : TUnaryOperator(std::move(AOperand)), id(Aid) {}
  double Calc() override;
  TStandartFunctionType id;
};
// the standard function id of X
double CalcStandardFunction(TStandartFunctionType id, double X);

// A call of a library function: the real arguments are evaluated in order,
// Compute gets them with the pointer arguments; an angle function's result
// is shifted by whole turns towards the previous one unless
// NoAngleContinuity is set.
class TExternalFunction final : public TUnit {
 public:
  explicit TExternalFunction(TQWCustomFunction* AFunction) : fQWCustomFunction(AFunction) {}
  double Calc() override;
  double OldValue = 0;
  TQWCustomFunction* fQWCustomFunction;  // not owned
  std::vector<std::unique_ptr<TUnit>> fRealArgUnits;  // one per real argument; may be missing
  std::vector<double> fRealArgs;  // scratch, as long as fRealArgUnits
  std::vector<TPointerArgument> fPointerArgs;  // model elements, not owned; empty for an absent one
};

// a list of nodes that owns them
class TUnits {
 public:
  void Add(std::unique_ptr<TUnit> Unit) { fItems.push_back(std::move(Unit)); }
  void Clear() { fItems.clear(); }
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  // none outside 0..Count-1
  TUnit* Items(int32_t i) const {
    return i >= 0 && i < Count() ? fItems[static_cast<size_t>(i)].get() : nullptr;
  }
  // replaces (and frees) node i
  void Put(int32_t i, std::unique_ptr<TUnit> Unit);

 private:
  std::vector<std::unique_ptr<TUnit>> fItems;
};

class TOperator : public TUnit {
 public:
  TUnits fOperands;  // owned
};

// A statement list: one statement slot per local name, in the order in which
// the locals first appeared. Evaluation runs the statements in order and
// returns the value of the last one; an empty slot (a local that is read but
// never assigned) yields the value in its local's cell.
class TCalcLines final : public TOperator {
 public:
  double Calc() override;
  // creates a value cell (0), appends Statement (may be none) to the operands
  // and Name with its cell to LocVarNames
  void AddLocalVariable(const std::string& Name, std::unique_ptr<TUnit> Statement);
  // index of a local name, -1 when absent
  int32_t IndexOfLocal(const std::string& Name) const;
  double* LocalCell(int32_t i) const { return LocVarNames[static_cast<size_t>(i)].Cell.get(); }

  struct TLocalVariable {
    std::string Name;
    std::unique_ptr<double> Cell;  // lives as long as the node
  };
  std::vector<TLocalVariable> LocVarNames;
};

// ---- the calculator ----

// What the user-variable lookup delivers: the model's user variables
// implement it; a formula naming one reads its Compute.
class TComputeSource {
 public:
  virtual ~TComputeSource() = default;
  virtual double Compute() = 0;
};

// Lookup of a named value (the model's identifiers): >= 0 and Address set
// when the name is known, negative when not.
using TGetIdentifierReference = std::function<int32_t(const std::string& Name, double*& Address)>;
// Lookup of a user variable of the model: fills Variable (or leaves it null)
// and may set Model to the model object that answered.
using TGetVariableReference =
    std::function<int32_t(const std::string& Name, TComputeSource*& Variable, TQWCustomObject*& Model)>;

class TParser {
 public:
  TParser();
  ~TParser();
  TParser(const TParser&) = delete;
  TParser& operator=(const TParser&) = delete;

  // registers a variable: formulas naming it (letter case ignored) read the
  // Double at Address
  void AddVariable(const std::string& Name, double* Address);
  // unassigns both lookups and empties the variable table
  void Clear();
  // Compiles Formula; the caller owns the root (none for an empty formula,
  // which evaluates as 0). Unknown names are reported (message 898) and count
  // as 0. EQWError for a number that does not convert, an assignment to
  // anything but a local name or inside brackets, and formulas nested too
  // deeply.
  std::unique_ptr<TUnit> Parse(const std::string& Formula);

  TGetIdentifierReference fOnGetIdentifierReference;
  TGetVariableReference fOnGetVariableReference;
  // a name of the run's state's form (x1_3, v1_2, a1_1) that nothing else
  // knows is read from the run at every evaluation (the modeltext services'
  // StateVariable), so that a formula compiled before a run reads its state
  bool StateNamesKnown = false;
  // the model object in whose scope library-function arguments are resolved;
  // the user-variable lookup may change it
  TQWCustomObject* LocalQWObject = nullptr;

 private:
  struct TVarEntry {
    std::string Name;
    double* Address;
  };
  struct TNode;

  TNode Statement();
  TNode Sum();
  TNode Term();
  TNode Power();
  TNode Factor();
  TNode Name(const std::string& name);
  TNode LibraryCall(TQWCustomFunction* function);
  TNode LocalName();
  void ReadToken();
  void SkipBlanks();
  bool AtEnd() const { return fPos >= _Formula.size(); }
  char Current() const { return fPos < _Formula.size() ? _Formula[fPos] : '\0'; }
  void ReportUnknown(const std::string& name);

  bool fOwnVarTable = false;
  std::unique_ptr<std::vector<TVarEntry>> FVarTable;
  std::string _Formula;  // the prepared text; the parse consumes it from fPos on
  size_t fPos = 0;
  std::string substr;  // the last token read
  TCalcLines* fCalcLines = nullptr;  // the statement list being built
  std::unique_ptr<TCalcLines> fCalcLinesOwner;  // until the list is placed in the tree
  std::string fCurrLocVarName;
  int32_t fNesting = 0;         // factors being parsed, one inside another
  int32_t fStatementDepth = 0;  // statements being parsed, one inside another
};

// the one calculator of the program (none before start-up and after shutdown)
extern std::unique_ptr<TParser> GlobalParser;
// start-up: creates the calculator when it does not exist yet
void InitStandardFunctions();

// The global calculator for one compilation: made when missing and cleared
// at the start; cleared again at the end, with its model object restored.
class TGlobalParserScope {
 public:
  TGlobalParserScope();
  ~TGlobalParserScope();
  TGlobalParserScope(const TGlobalParserScope&) = delete;
  TGlobalParserScope& operator=(const TGlobalParserScope&) = delete;
  TParser& Parser() { return *fParser; }

 private:
  TParser* fParser;
  TQWCustomObject* fSavedObject;
};
// shutdown: frees the calculator
void FreeStandardFunctions();

}  // namespace qw

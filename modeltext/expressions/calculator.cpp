#include "modeltext/expressions/calculator.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "foundation/messages.h"
#include "foundation/qw_exception.h"
#include "foundation/small_numerics.h"
#include "foundation/text_utils.h"
#include "foundation/vector3.h"
#include "modeltext/expressions/expression_text.h"
#include "modeltext/expressions/function_library.h"
#include "modeltext/expressions/interpreter.h"
#include "modeltext/services.h"

namespace qw {

bool NoAngleContinuity = false;
thread_local double SimulationTime = 0;
std::unique_ptr<TParser> GlobalParser;

const char* const StandardFunctionNames[12] = {"sin",  "cos", "abs",   "sign",   "exp",    "sqrt",
                                               "sqr",  "ln",  "heavi", "arctan", "arccos", "arcsin"};

namespace {

// limits that keep the parse, the evaluation and the freeing of a tree
// within the stack
constexpr int32_t kMaxNesting = 500;     // brackets, minus signs and calls inside each other
constexpr int32_t kMaxTreeDepth = 10000;  // node chains such as a+b+c+...

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigitChar(char c) { return (c >= '0' && c <= '9') || c == '.'; }

}  // namespace

// ---- evaluation ----

TUnit::~TUnit() = default;

double TReal::Calc() { return Mean; }

double TVariable::Calc() { return *pVar; }
double TModelTime::Calc() { return SimulationTime; }

double TExtVariable::Calc() { return Compute ? Compute() : 0.0; }

double TAdd::Calc() {
  const double a = CalcUnit(Operand1.get());
  return a + CalcUnit(Operand2.get());
}

double TSub::Calc() {
  const double a = CalcUnit(Operand1.get());
  return a - CalcUnit(Operand2.get());
}

double TMul::Calc() {
  const double a = CalcUnit(Operand1.get());
  return a * CalcUnit(Operand2.get());
}

double TDiv::Calc() {
  const double b = CalcUnit(Operand2.get());
  if (b == 0) return 0.0;
  return CalcUnit(Operand1.get()) / b;
}

double TPwr::Calc() {
  const double a = CalcUnit(Operand1.get());
  const double b = CalcUnit(Operand2.get());
  // small whole exponents by repeated products in extended precision: the
  // same value as the power rule up to its last bit, and far cheaper
  if (a != 0 && b >= -4 && b <= 4 && b == static_cast<int>(b)) {
    const int n = static_cast<int>(b);
    const int m = n < 0 ? -n : n;
    long double r = 1.0L;
    for (int i = 0; i < m; ++i) r *= a;
    return static_cast<double>(n < 0 ? 1.0L / r : r);
  }
  // other exponents: the library's double power, within an ulp of the rule
  if (a > 0) return std::pow(a, b);
  if (a < 0 && std::isfinite(b)) {
    const double r = std::pow(-a, b);
    return (b == std::trunc(b) && std::fmod(b, 2.0) != 0) ? -r : r;
  }
  return static_cast<double>(PowerEx(a, b));
}

double TEquality::Calc() {
  const double v = CalcUnit(Operand2.get());
  *static_cast<TVariable*>(Operand1.get())->pVar = v;
  return v;
}

double TNegative::Calc() { return CalcUnit(Operand.get()) * (-1.0); }

double CalcStandardFunction(TStandartFunctionType id, double x) {
  switch (id) {
    case sfSin: return std::sin(x);
    case sfCos: return std::cos(x);
    case sfAbs: return std::fabs(x);
    case sfSign:
      if (x == 0) return 0.0;
      return std::signbit(x) ? -1.0 : 1.0;
    case sfExp: return std::exp(x);
    case sfSqrt: return x > 0 ? std::sqrt(x) : 0.0;
    case sfSqr: return x * x;
    case sfLn: return x > 0 ? std::log(x) : 0.0;
    case sfHeavi: return x > 0 ? 1.0 : 0.0;
    case sfArctan: return std::atan(x);
    case sfArccos: return std::atan2(std::sqrt((1 + x) * (1 - x)), x);
    case sfArcsin: return std::atan2(x, std::sqrt((1 + x) * (1 - x)));
  }
  return 0.0;
}

double TStandartFunction::Calc() { return CalcStandardFunction(id, CalcUnit(Operand.get())); }

double TExternalFunction::Calc() {
  const size_t n = fRealArgUnits.size();
  for (size_t i = 0; i < n; ++i) fRealArgs[i] = CalcUnit(fRealArgUnits[i].get());
  double r = fQWCustomFunction->Compute(fRealArgs, fPointerArgs);
  if (fQWCustomFunction->AngleVar && !NoAngleContinuity) r = NearestAngle(r, OldValue);
  OldValue = r;
  return r;
}

void TUnits::Put(int32_t i, std::unique_ptr<TUnit> Unit) {
  if (i < 0 || i >= Count()) throw EListError("List index out of bounds (" + IntToStr(i) + ")");
  fItems[static_cast<size_t>(i)] = std::move(Unit);
}

double TCalcLines::Calc() {
  double v = 0;
  const int32_t n = fOperands.Count();
  for (int32_t i = 0; i < n; ++i) {
    TUnit* statement = fOperands.Items(i);
    v = statement ? CalcUnit(statement) : *LocVarNames[static_cast<size_t>(i)].Cell;
  }
  return v;
}

void TCalcLines::AddLocalVariable(const std::string& Name, std::unique_ptr<TUnit> Statement) {
  LocVarNames.push_back({Name, std::make_unique<double>(0.0)});
  fOperands.Add(std::move(Statement));
}

int32_t TCalcLines::IndexOfLocal(const std::string& Name) const {
  for (size_t i = 0; i < LocVarNames.size(); ++i)
    if (SameText(LocVarNames[i].Name, Name)) return static_cast<int32_t>(i);
  return -1;
}

// ---- compilation ----

// a node under construction with the depth of its subtree
struct TParser::TNode {
  std::unique_ptr<TUnit> unit;
  int32_t depth = 0;
};

namespace {


// a subtree without variables, calls or locals: a constant or a missing node
bool IsConstantUnit(const TUnit* u) { return !u || IsRealUnit(u); }

int32_t CheckedDepth(int32_t depth) {
  if (depth > kMaxTreeDepth) throw EQWError("The formula is nested too deeply");
  return depth;
}

}  // namespace

TParser::TParser() = default;

TParser::~TParser() = default;

void TParser::AddVariable(const std::string& Name, double* Address) {
  if (!FVarTable) {
    FVarTable = std::make_unique<std::vector<TVarEntry>>();
    fOwnVarTable = true;
  }
  FVarTable->push_back({Name, Address});
}

void TParser::Clear() {
  fOnGetIdentifierReference = nullptr;
  fOnGetVariableReference = nullptr;
  StateNamesKnown = false;
  if (FVarTable) FVarTable->clear();
}

std::unique_ptr<TUnit> TParser::Parse(const std::string& Formula) {
  // the text: white space, letter case, leading plus signs
  std::string text = Formula;
  PrepareFormulaText(text);
  text = LowerCase(text);
  size_t plus = 0;
  while (text.size() - plus >= 2 && text[plus] == '+') ++plus;
  _Formula = text.substr(plus);
  fPos = 0;
  substr.clear();
  fCurrLocVarName.clear();
  fNesting = 0;
  fStatementDepth = 0;
  fCalcLines = nullptr;
  fCalcLinesOwner.reset();

  struct TResetLines {
    TParser& p;
    ~TResetLines() {
      p.fCalcLines = nullptr;
      p.fCalcLinesOwner.reset();
    }
  } resetLines{*this};

  TNode root = Statement();
  if (fCalcLinesOwner) {
    // locals were read but none assigned at the top: the list keeps their
    // cells alive, the formula is its result
    fCalcLinesOwner->AddLocalVariable("_Result", std::move(root.unit));
    root.unit = std::move(fCalcLinesOwner);
  }
  return std::move(root.unit);
}

void TParser::SkipBlanks() {
  while (fPos < _Formula.size() && _Formula[fPos] == ' ') ++fPos;
}

// The token at the scan position into substr: a double-quoted name (its
// content), or the longest run of letters and digit characters with a
// number's exponent sign and digits.
void TParser::ReadToken() {
  const std::string& s = _Formula;
  if (fPos < s.size() && s[fPos] == '"') {
    size_t close = s.find('"', fPos + 1);
    size_t end = close == std::string::npos ? s.size() : close;
    substr = s.substr(fPos + 1, end - fPos - 1);
    fPos = close == std::string::npos ? s.size() : close + 1;
    return;
  }
  size_t e = fPos;
  while (e < s.size() && (IsLetter(s[e]) || IsDigitChar(s[e]))) ++e;
  std::string run = s.substr(fPos, e - fPos);
  double mantissa = 0;
  if (!run.empty() && (run.back() == 'e' || run.back() == 'E') && s.size() - e >= 2 &&
      TryStrToFloat(std::string_view(run).substr(0, run.size() - 1), mantissa)) {
    size_t k = e;
    if (s[k] == '+' || s[k] == '-') ++k;
    while (k < s.size() && IsDigitChar(s[k])) ++k;
    int exponent = 0;
    if (TryStrToInt(std::string_view(s).substr(e, k - e), exponent)) {
      run += s.substr(e, k - e);
      e = k;
    }
  }
  substr = std::move(run);
  fPos = e;
}

void TParser::ReportUnknown(const std::string& name) {
  AppMessageDlg(GetResText(898) + " " + name + "!", mtError, mbOK);
}

TParser::TNode TParser::Statement() {
  struct TDepth {
    int32_t& d;
    ~TDepth() { --d; }
  } depth{++fStatementDepth};

  TNode left = Sum();
  SkipBlanks();
  if (Current() != '=') return left;

  // local statements: "_a=...;_b=...;result", at the top of the formula only
  if (fStatementDepth > 1)
    throw EQWError("An assignment must not stand inside brackets or arguments");
  for (;;) {
    auto* target = dynamic_cast<TVariable*>(left.unit.get());
    const int32_t slot = fCalcLines ? fCalcLines->IndexOfLocal(fCurrLocVarName) : -1;
    if (!target || slot < 0 || target->pVar != fCalcLines->LocalCell(slot))
      throw EQWError("Only a local name (beginning with \"_\") can be assigned");
    ++fPos;  // "="
    TNode right = Sum();
    const int32_t d = CheckedDepth(1 + std::max(left.depth, right.depth));
    fCalcLines->fOperands.Put(slot, std::make_unique<TEquality>(std::move(left.unit), std::move(right.unit)));
    SkipBlanks();
    if (Current() == ';') ++fPos;
    SkipBlanks();
    TNode lines;
    lines.depth = d + 1;
    if (AtEnd()) {
      lines.unit = std::move(fCalcLinesOwner);
      return lines;
    }
    TNode next = Sum();
    SkipBlanks();
    if (Current() == '=') {
      left = std::move(next);
      continue;
    }
    fCalcLines->AddLocalVariable("_Result", std::move(next.unit));
    lines.unit = std::move(fCalcLinesOwner);
    lines.depth = std::max(lines.depth, next.depth + 1);
    return lines;
  }
}


namespace {

// A binary node; constant operands are folded into a TReal at once (the same
// Calc at compile time gives the same bits as at run time).
template <class T>
void Combine(std::unique_ptr<TUnit>& unit, int32_t& depth, std::unique_ptr<TUnit> right,
             int32_t rightDepth) {
  depth = CheckedDepth(1 + std::max(depth, rightDepth));
  const bool constant = IsConstantUnit(unit.get()) && IsConstantUnit(right.get());
  unit = std::make_unique<T>(std::move(unit), std::move(right));
  if (constant) {
    unit = std::make_unique<TReal>(unit->Calc());
    depth = 1;
  }
}

// a unary node, folded the same way
template <class T, class... A>
void Wrap(std::unique_ptr<TUnit>& unit, int32_t& depth, A... args) {
  depth = CheckedDepth(depth + 1);
  const bool constant = IsConstantUnit(unit.get());
  unit = std::make_unique<T>(args..., std::move(unit));
  if (constant) {
    unit = std::make_unique<TReal>(unit->Calc());
    depth = 1;
  }
}

}  // namespace

TParser::TNode TParser::Sum() {
  TNode n = Term();
  for (;;) {
    SkipBlanks();
    const char c = Current();
    if (c != '+' && c != '-') return n;
    ++fPos;
    TNode r = Term();
    if (c == '+') {
      Combine<TAdd>(n.unit, n.depth, std::move(r.unit), r.depth);
    } else {
      Combine<TSub>(n.unit, n.depth, std::move(r.unit), r.depth);
    }
  }
}

TParser::TNode TParser::Term() {
  TNode n = Power();
  for (;;) {
    SkipBlanks();
    const char c = Current();
    if (c != '*' && c != '/') return n;
    ++fPos;
    TNode r = Power();
    if (c == '*') {
      Combine<TMul>(n.unit, n.depth, std::move(r.unit), r.depth);
    } else {
      Combine<TDiv>(n.unit, n.depth, std::move(r.unit), r.depth);
    }
  }
}

// base {"^" exponent}, to the left: a^b^c is (a^b)^c; a leading minus is
// part of the first base, so -a^b is (-a)^b
TParser::TNode TParser::Power() {
  TNode n = Factor();
  for (;;) {
    SkipBlanks();
    if (Current() != '^') return n;
    ++fPos;
    TNode r = Factor();
    Combine<TPwr>(n.unit, n.depth, std::move(r.unit), r.depth);
  }
}

TParser::TNode TParser::Factor() {
  struct TNest {
    int32_t& n;
    ~TNest() { --n; }
  } nest{++fNesting};
  if (fNesting > kMaxNesting) throw EQWError("The formula is nested too deeply");

  SkipBlanks();
  TNode r;
  if (AtEnd()) {
    r.unit = std::make_unique<TReal>(0.0);
    r.depth = 1;
    return r;
  }
  // "_dstep(" and "_ddstep(" reach the library functions "dstep" and "ddstep"
  if (_Formula[fPos] == '_' &&
      (_Formula.compare(fPos, 7, "_dstep(") == 0 || _Formula.compare(fPos, 8, "_ddstep(") == 0))
    ++fPos;

  const char c = Current();
  if (c == '(') {
    ++fPos;
    r = Statement();
    SkipBlanks();
    if (Current() == ')') ++fPos;  // a missing ")" is accepted
    return r;
  }
  if (c == '-') {
    ++fPos;
    r = Factor();
    Wrap<TNegative>(r.unit, r.depth);
    return r;
  }
  if (c == '_') return LocalName();
  if (IsDigitChar(c)) {
    ReadToken();
    double v = 0;
    if (!TryStrToFloat(substr, v)) throw EQWError("'" + substr + "' is not a valid floating point value");
    r.unit = std::make_unique<TReal>(v);
    r.depth = 1;
    return r;
  }
  if (IsLetter(c) || c == '"') {
    ReadToken();
    const std::string name = substr;
    return Name(name);
  }
  // a character that cannot start a factor: reported, the rest is ignored
  ReportUnknown("");
  fPos = _Formula.size();
  return r;
}

TParser::TNode TParser::Name(const std::string& name) {
  TNode r;
  auto variable = [&r](double* address) {
    // the model time is the evaluating thread's
    if (address == &SimulationTime)
      r.unit = std::make_unique<TModelTime>();
    else
      r.unit = std::make_unique<TVariable>(address);
    r.depth = 1;
    return std::move(r);
  };

  // registered variables
  if (FVarTable)
    for (const TVarEntry& v : *FVarTable)
      if (SameText(v.Name, name)) return variable(v.Address);

  // standard functions: one character ("(") and the argument, one character (")")
  for (int32_t i = 0; i < 12; ++i) {
    if (name.empty() || name[0] != StandardFunctionNames[i][0] || name != StandardFunctionNames[i]) continue;
    if (!AtEnd()) ++fPos;
    r = Statement();
    SkipBlanks();
    if (!AtEnd()) ++fPos;
    Wrap<TStandartFunction>(r.unit, r.depth, static_cast<TStandartFunctionType>(i));
    return r;
  }

  // library functions, called directly with "("
  if (Current() == '(')
    if (TQWCustomFunction* function = FindLibraryFunction(name)) return LibraryCall(function);

  // user variables of the model
  if (fOnGetVariableReference) {
    TComputeSource* source = nullptr;
    fOnGetVariableReference(name, source, LocalQWObject);
    if (source) {
      r.unit = std::make_unique<TExtVariable>([source] { return source->Compute(); });
      r.depth = 1;
      return r;
    }
  }

  // identifiers; without their lookup a name yields nothing, constants included
  if (!fOnGetIdentifierReference) return r;
  double* address = nullptr;
  if (fOnGetIdentifierReference(name, address) >= 0 && address) return variable(address);

  // constants
  double constant = 0;
  bool isConstant = true;
  if (name == "pi") {
    constant = 3.141592653589793;
  } else if (name == "e") {
    constant = std::exp(1.0);
  } else if (name == "rtod") {
    constant = 57.29577951308232;
  } else if (name == "dtor") {
    constant = 0.017453292519943295;
  } else if (name == "mtoi") {
    constant = 39.37007874015748;
  } else if (name == "itom") {
    constant = 0.0254;
  } else if (name == "ntop") {
    constant = std::bit_cast<double>(uint64_t{0x3FCCC3E665C689E0});
  } else if (name == "pton") {
    constant = 4.449816;
  } else {
    isConstant = false;
  }
  if (isConstant) {
    r.unit = std::make_unique<TReal>(constant);
    r.depth = 1;
    return r;
  }

  // names of the run's state, read at every evaluation
  if (StateNamesKnown && IsStateVariableName(name)) {
    r.unit = std::make_unique<TExtVariable>([name] {
      double v = 0;
      const auto& resolve = modeltext::Services().StateVariable;
      return resolve && resolve(name, v) ? v : 0.0;
    });
    r.depth = 1;
    return r;
  }

  ReportUnknown(name);
  return r;
}

// Arguments of a library call, position by position up to the function's
// maximum: real arguments are statements, pointer arguments names resolved
// to model objects in LocalQWObject. A ")" ends the list; the positions not
// reached stay empty (an absent optional argument, or 0 for a real one).
TParser::TNode TParser::LibraryCall(TQWCustomFunction* function) {
  ++fPos;  // "("
  auto call = std::make_unique<TExternalFunction>(function);
  const int32_t count = std::max<int32_t>(0, function->NArgMax);
  size_t realCount = 0;
  for (int32_t i = 0; i < count; ++i)
    if (IsRealArgument(function->ArgType(i))) ++realCount;
  call->fRealArgUnits.resize(realCount);
  call->fRealArgs.assign(realCount, 0.0);
  call->fPointerArgs.assign(static_cast<size_t>(count) - realCount, TPointerArgument{});

  int32_t depth = 1;
  bool ended = false;
  size_t ri = 0, pi = 0;
  if (count == 0) {
    SkipBlanks();
    if (Current() == ')') ++fPos;
  }
  for (int32_t i = 0; i < count; ++i) {
    const TArgumentType kind = function->ArgType(i);
    if (IsRealArgument(kind)) {
      if (!ended) {
        TNode a = Statement();
        depth = std::max(depth, a.depth + 1);
        call->fRealArgUnits[ri] = std::move(a.unit);
        SkipBlanks();
        if (AtEnd() || Current() == ')') ended = true;
        if (!AtEnd()) ++fPos;  // "," or ")"
      }
      ++ri;
    } else {
      if (!ended) {
        SkipBlanks();
        ReadToken();
        const std::string argName = substr;
        try {
          // the lookup may move LocalQWObject to the model that knows the name
          if (fOnGetVariableReference) {
            TComputeSource* unused = nullptr;
            fOnGetVariableReference(argName, unused, LocalQWObject);
          }
          call->fPointerArgs[pi] = function->GetArgPointer(kind, argName, LocalQWObject);
        } catch (const std::exception&) {
          call->fPointerArgs[pi] = {};  // an unresolved argument stays empty
        }
        SkipBlanks();
        if (AtEnd() || Current() == ')') ended = true;
        if (!AtEnd()) ++fPos;  // "," or ")"
      }
      ++pi;
    }
  }
  TNode r;
  r.unit = std::move(call);
  r.depth = CheckedDepth(depth);
  return r;
}

TParser::TNode TParser::LocalName() {
  ReadToken();
  const std::string name = substr;
  if (!fCalcLines) {
    fCalcLinesOwner = std::make_unique<TCalcLines>();
    fCalcLines = fCalcLinesOwner.get();
  }
  int32_t slot = fCalcLines->IndexOfLocal(name);
  if (slot < 0) {
    fCalcLines->AddLocalVariable(name, nullptr);
    slot = static_cast<int32_t>(fCalcLines->LocVarNames.size()) - 1;
  }
  fCurrLocVarName = name;
  TNode r;
  r.unit = std::make_unique<TVariable>(fCalcLines->LocalCell(slot));
  r.depth = 1;
  return r;
}

// ---- the one calculator ----

void InitStandardFunctions() {
  if (!GlobalParser) GlobalParser = std::make_unique<TParser>();
}

void FreeStandardFunctions() { GlobalParser.reset(); }

TGlobalParserScope::TGlobalParserScope() {
  if (!GlobalParser) InitStandardFunctions();
  fParser = GlobalParser.get();
  fSavedObject = fParser->LocalQWObject;
  fParser->Clear();
}

TGlobalParserScope::~TGlobalParserScope() {
  fParser->Clear();
  fParser->LocalQWObject = fSavedObject;
}

}  // namespace qw

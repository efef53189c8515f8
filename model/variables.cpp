#include "model/variables.h"

#include "foundation/messages.h"
#include "foundation/qw_exception.h"
#include "foundation/text_utils.h"
#include "model/custom_object.h"
#include "model/expression_checks.h"
#include "model/formula_lists.h"
#include "model/identifiers.h"
#include "model/services.h"
#include "modeltext/expressions/expression_text.h"

namespace qw {

TVariableArguments VariableArguments;

namespace {

constexpr int32_t kMsgNumeric = 129;
constexpr int32_t kVariableMsgError = 272;
constexpr int32_t kMsgDependsOnItself = 1508;
constexpr int32_t kMsgNoType = 1509;
constexpr int32_t kMsgBadDerivative = 1525;

const char kIntegral[] = "integral(";
constexpr size_t kIntegralLength = sizeof(kIntegral) - 1;

// the kinds tried in order: the first under which the text checks
constexpr TExpressionType kClassificationOrder[] = {
    etNumeric, etAdvancedConst, etTimeFunction, etGeneralExpression,
    etBFrcExpression, etParGoExpression, etCurveExpression,
};

TExpressionType ClassifyExpression(const std::string& text, TQWCustomObject* model) {
  for (TExpressionType kind : kClassificationOrder) {
    int32_t pos = 0;
    if (VerifyExpression(text, kind, model, false, pos)) return kind;
  }
  return etExprNoType;
}

// the value of a kind computed once per instant
bool ArgumentFree(TExpressionType kind) {
  return kind != etBFrcExpression && kind != etParGoExpression && kind != etCurveExpression;
}

// Type determinations run one inside another (a variable's check meets the
// variables it names). Within one outermost determination nothing changes,
// so a type stored in it is reused: a chain of n variables costs n
// determinations, not 7^n.
uint64_t gTypePass = 0;
int32_t gTypeDepth = 0;
struct TTypePass {
  TTypePass() {
    if (gTypeDepth == 0) ++gTypePass;
    ++gTypeDepth;
  }
  ~TTypePass() { --gTypeDepth; }
  TTypePass(const TTypePass&) = delete;
  TTypePass& operator=(const TTypePass&) = delete;
};

// clears the flag when the scope is left, also by an exception
struct TFlagScope {
  bool& flag;
  explicit TFlagScope(bool& f) : flag(f) { flag = true; }
  ~TFlagScope() { flag = false; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;
};

}  // namespace

TQWVariable::TQWVariable(TQWCustomObject* model, TReadWriteElement* owner) : TBasicElement(model, owner) {
  BasicElementType = etVariable;
  fName = "Variable";
  if (model) model->GetStdName(etVariable, "Variable", fName);
}

TQWVariable::~TQWVariable() = default;

std::unique_ptr<TBasicElement> TQWVariable::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TQWVariable>(model);
}

std::string TQWVariable::GetExpression() const {
  return Diff ? std::string(kIntegral) + fExpression + ")" : fExpression;
}

void TQWVariable::SetExpression(const std::string& text) {
  // compared with the text as read back: "-y" on an integrated "-y" is a change
  if (text == GetExpression()) return;
  std::string s = Trim(text);
  Diff = LowerCase(s).compare(0, kIntegralLength, kIntegral) == 0;
  if (Diff) {
    s.erase(0, kIntegralLength);
    if (!s.empty() && s.back() == ')') s.pop_back();
  }
  fExpression = s;
  EvaluatorList.reset();
  // the cached value belongs to the old expression
  Computed = false;
}

std::string TQWVariable::ModelFullName(TBasicElement* element) {
  if (!element) return std::string();
  if (!fElOwner) return element->GetName();
  std::string name;
  fElOwner->GetElementFullName(element, false, name);
  return name;
}

bool TQWVariable::DirectDependFrom(TBasicElement* variable) {
  if (!variable || Diff) return false;
  const std::string name = ModelFullName(variable);
  return !Trim(name).empty() && ExpressionContainsName(fExpression, name);
}

bool TQWVariable::DependFromFollower() {
  auto names = [this](TBasicElement* v) {
    const std::string name = ModelFullName(v);
    return !Trim(name).empty() && ExpressionContainsName(fExpression, name);
  };
  if (names(this)) return true;
  if (!fElOwner) return false;
  const TOOList<TQWVariable>& list = fElOwner->VarList;
  bool after = false;
  for (int32_t i = 0; i < list.Count(); ++i) {
    TQWVariable* v = list.Items(i);
    if (after && v && names(v)) return true;
    if (v == this) after = true;
  }
  return false;
}

TExpressionType TQWVariable::GetExpressionType() {
  if (!Diff && DirectDependFrom(this)) return etExprNoType;
  // met again while its own type is being determined: the variables use each
  // other, and the inner answer is no type
  if (ETypeComputeProcess) return etExprNoType;
  TExpressionType kind;
  {
    TTypePass pass;
    TFlagScope determining(ETypeComputeProcess);
    kind = ClassifyExpression(fExpression, fElOwner);
    if (Diff && kind == etAdvancedConst) kind = etGeneralExpression;
    // the compiled formula binds the free variables of the kind it was made for
    if (kind != fExpressionType && !fComputing) EvaluatorList.reset();
    fExpressionType = kind;
    FirstCompute = Diff || kind == etTimeFunction || kind == etNumeric || kind == etAdvancedConst;
    SingleComputable = kind == etTimeFunction || kind == etNumeric || kind == etAdvancedConst ||
                       kind == etGeneralExpression;
    fTypePass = gTypePass;
  }
  return kind;
}

bool TQWVariable::FitsExpressionType(TExpressionType aType) {
  // while its own type is being determined the stored type is not touched
  const bool storedInThisPass = gTypeDepth > 0 && fTypePass == gTypePass;
  if (!ETypeComputeProcess && !storedInThisPass && (!Diff || fExpressionType == etExprNoType)) GetExpressionType();
  const TExpressionType kind = fExpressionType;
  if (ETypeComputeProcess) {
    // an integrated variable may name itself in its own right-hand side;
    // any other variable met here is part of a cycle
    return Diff;
  }
  if (kind == aType || kind == etNumeric) return true;
  switch (aType) {
    case etTimeFunction: return kind == etAdvancedConst;
    case etBFrcExpression:
    case etGeneralExpression:
      return kind == etTimeFunction || kind == etAdvancedConst || kind == etGeneralExpression;
    case etAdvancedConst: return kind == etNumeric || kind == etAdvancedConst;
    case etAllTypeExpression: return kind != etExprNoType;
    default: return false;
  }
}

std::string TQWVariable::GetNickName() {
  std::string s;
  switch (GetExpressionType()) {
    case etTimeFunction: s = "f(t)"; break;
    case etBFrcExpression: s = "f(x,v,t)"; break;
    case etParGoExpression: s = "f(p1,p2)"; break;
    case etCurveExpression: s = "f(p)"; break;
    case etNumeric: s = GetResText(kMsgNumeric); break;
    case etAdvancedConst: s = "const"; break;
    case etGeneralExpression: s = "var"; break;
    default: s = "????"; break;
  }
  return Diff ? "dy/dt=" + s : s;
}

void TQWVariable::InitRapidParser() {
  if (!GlobalParser) InitStandardFunctions();
  TParser& p = *GlobalParser;
  p.Clear();
  const TExpressionType kind = GetExpressionType();

  TGlobalParserScope scope;

  // the free variables of the kind
  switch (kind) {
    case etTimeFunction:
    case etGeneralExpression: p.AddVariable("t", &SimulationTime); break;
    case etBFrcExpression:
      p.AddVariable("t", &SimulationTime);
      p.AddVariable("x", &VariableArguments.x);
      p.AddVariable("v", &VariableArguments.v);
      break;
    case etParGoExpression:
      p.AddVariable("p1", &VariableArguments.p1);
      p.AddVariable("p2", &VariableArguments.p2);
      break;
    case etCurveExpression: p.AddVariable("p", &VariableArguments.p); break;
    default: break;
  }

  // identifiers, the other user variables of the model and the run's state
  ConnectParserToIdentifiers(p, fElOwner ? fElOwner->IdentifierList.get() : nullptr, fElOwner);

  if (!EvaluatorList) EvaluatorList = std::make_unique<TEvaluatorList>();
  else EvaluatorList->Clear();
  EvaluatorList->AddFormula(fExpression);
}

namespace {
// raised by ForgetVariableValues: a value of an earlier pass is out of date
uint64_t gValuePass = 1;
}  // namespace

void ForgetVariableValues() { ++gValuePass; }

double TQWVariable::Compute() {
  if (Computed && fValuePass == gValuePass) return Value;
  if (fComputing) {
    // an integrated variable named in its own right-hand side: its state
    if (Diff) return Value;
    throw EQWError("The user variable " + GetName() + " uses itself through other variables");
  }
  double v;
  {
    TFlagScope computing(fComputing);
    const auto& runValue = model::Services().IntegratedVariableValue;
    if (fExtCompute) {
      v = fExtCompute();
    } else if (Diff && runValue && runValue(*this, v)) {
      // the state of the run being computed
    } else {
      if (!EvaluatorList) InitRapidParser();
      v = EvaluatorList->Calc(0);
    }
  }
  Value = v;
  Computed = ArgumentFree(fExpressionType);
  fValuePass = gValuePass;
  return v;
}

bool TQWVariable::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  if (TBasicElement::ReadParameter(name, value, errorCode)) return true;
  if (name == "expression") {
    SetExpression(value);
    return true;
  }
  return false;
}

void TQWVariable::Save(std::vector<std::string>& lines) {
  std::string name = GetName();
  // a double quote would end the quoted name early
  for (char& c : name)
    if (c == '"') c = '\'';
  lines.push_back("with var; name=\"" + name + "\"; expression=" + GetExpression() + ";");
}

int32_t TQWVariable::ReplaceIdent(const std::string& oldName, const std::string& newName) {
  std::string text = fExpression;
  const int32_t n = ReplaceSymbol(oldName, newName, text);
  if (text != fExpression) {
    fExpression = text;
    EvaluatorList.reset();
    Computed = false;
  }
  return n;
}

void TQWVariable::Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) {
  auto add = [&](int32_t message) {
    errors.push_back({GetResText(kVariableMsgError) + ": " + kindText + " - " + FormatOneArg(GetResText(message), GetName()),
                      this});
  };
  if (GetExpressionType() == etExprNoType) add(!Diff && DirectDependFrom(this) ? kMsgDependsOnItself : kMsgNoType);
  if (Diff && !FitsExpressionType(etGeneralExpression)) add(kMsgBadDerivative);
}

}  // namespace qw

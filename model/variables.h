#pragma once
// User variables: named quantities of a model defined by an expression, or
// integrated as the state of a first-order equation ("integral(...)").
//
// Cycles: a variable whose expression names itself has no expression type;
// variables that use each other (a = b + 1, b = a * 2) get no expression
// type either, and computing one of them stops with an error instead of
// recursing. An integrated variable may name itself and other integrated
// variables: its value is the integrated state.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/basic_element.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/expression_type.h"

namespace qw {

class TEvaluatorList;

// The argument cells that compiled variables of the force-law, parametric
// and curve kinds read as "x", "v", "p1", "p2" and "p". Nothing in the model
// core sets them: the caller that computes such a variable writes them first.
struct TVariableArguments {
  double x = 0.0;
  double v = 0.0;
  double p1 = 0.0;
  double p2 = 0.0;
  double p = 0.0;
};
extern TVariableArguments VariableArguments;

// a method without arguments that returns a Double
using TQWRealFunction = std::function<double()>;

// every variable's cached value is out of date from now on (a run calls it
// when its state moves; the variables are left as they are)
void ForgetVariableValues();

class TQWVariable : public TBasicElement, public TComputeSource {
 public:
  const char* DefaultName() const override { return "Variable"; }
  // Create(model): the first free standard name "Variable", "Variable1", ...
  explicit TQWVariable(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TQWVariable() override;

  bool ETypeComputeProcess = false;  // the expression type is being determined
  std::string fExpression;           // without the "integral(" wrapper
  TQWRealFunction fExtCompute;       // yields the value instead of the expression when set
  double Value = 0.0;                // the last computed value
  bool Diff = false;                 // integrated: the expression is the time derivative
  TExpressionType fExpressionType = etExprNoType;
  bool Computed = false;             // Value is valid for the current instant (and pass, below)
  bool FirstCompute = false;         // computed in the first pass of a run step
  bool SingleComputable = false;     // the value does not depend on per-call arguments
  std::unique_ptr<TEvaluatorList> EvaluatorList;  // formula 0: the compiled expression

  // the expression, as "integral(" expression ")" when integrated
  std::string GetExpression() const;
  // trimmed; "integral(...)" makes an integrated variable; the compiled
  // formula is dropped and the cached value is no longer valid
  void SetExpression(const std::string& text);
  // determines the expression type now and stores it (a self-naming or
  // cyclic expression gives etExprNoType)
  TExpressionType GetExpressionType();
  // whether the variable may be used inside an expression of kind aType
  bool FitsExpressionType(TExpressionType aType);
  // a short text of the kind: "f(t)", "const", "var", ... ("dy/dt=" in front
  // for an integrated variable)
  std::string GetNickName();
  const TQWRealFunction& GetExtCompute() const { return fExtCompute; }
  void SetExtCompute(TQWRealFunction f) { fExtCompute = std::move(f); }

  // whether the expression names the element's full name (never for an
  // integrated variable)
  bool DirectDependFrom(TBasicElement* variable);
  // the expression names this variable or a variable after it in VarList
  bool DependFromFollower();

  // the value now: cached, from ExtCompute, or from the compiled formula.
  // EQWError when the variable is met again while it is being computed
  // (variables that use each other).
  double Compute() override;
  // compiles the expression into EvaluatorList with the global calculator
  void InitRapidParser();
  void GetDiffArgument() {}

  // ---- element protocol ----
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  // one line: with var; name="..."; expression=...;
  void Save(std::vector<std::string>& lines) override;
  int32_t ReplaceIdent(const std::string& oldName, const std::string& newName) override;
  // errors of the expression type, with the variable as the line's element
  void Verify(TProblemList& errors, const std::string& kindText, TBasicElement* tag) override;

 protected:
  std::unique_ptr<TBasicElement> CreateSameClass(TQWCustomObject* model) override;

 private:
  // the full name of an element as this variable's model names it
  std::string ModelFullName(TBasicElement* element);
  bool fComputing = false;  // Compute is running
  uint64_t fValuePass = 0;  // the value pass in which Value was computed
  uint64_t fTypePass = 0;   // the type determination in which the type was last stored
};

}  // namespace qw

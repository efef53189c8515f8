#pragma once
// User variables: named quantities of a model defined by an expression, or
// integrated as the state of a first-order equation ("integral(...)").
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "model/basic_element.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/expression_type.h"

namespace qw {

class TEvaluatorList;

class TQWVariable : public TBasicElement, public TComputeSource {
 public:
  explicit TQWVariable(TQWCustomObject* model, TReadWriteElement* owner = nullptr);
  ~TQWVariable() override;

  bool ETypeComputeProcess = false;
  std::string fExpression;
  std::function<double()> fExtCompute;
  double Value = 0.0;
  bool Diff = false;
  TExpressionType fExpressionType = etExprNoType;
  bool Computed = false;
  bool FirstCompute = false;
  bool SingleComputable = false;

  // the expression, as "integral(" expression ")" when integrated
  std::string GetExpression() const;
  void SetExpression(const std::string& text);
  TExpressionType GetExpressionType();
  bool FitsExpressionType(TExpressionType aType);
  // whether the expression names the element's full name
  bool DirectDependFrom(TBasicElement* variable);
  // the value now
  double Compute() override;
};

}  // namespace qw

#include "model/identifier_interpreter.h"

#include "model/custom_object.h"
#include "model/identifiers.h"
#include "modeltext/expressions/interpreter.h"

namespace qw {

bool TranslateIdentifierExpression(TIdentifierList& List, const std::string& Expression) {
  TErrorRecord record(List.Owner);
  return TranslateExpression(Expression, record);
}

void InterpretIdentifierExpression(TIdentifierList& List, const std::string& Expression, int32_t& Code,
                                   int32_t& Place) {
  TErrorRecord record(List.Owner);
  std::string text = Expression;  // prepared in place by the interpreter
  try {
    EvaluateExpression(&List, text, nullptr, record, true);
  } catch (...) {
    // unbalanced brackets: the record holds the code
  }
  Code = record.error;
  Place = record.place;
}

}  // namespace qw

#include "model/identifier_interpreter.h"

#include "model/custom_object.h"
#include "model/identifiers.h"
#include "modeltext/expressions/interpreter.h"

namespace qw {

// the interpreter's record sees the model as an untyped TQWCustomObject*
bool TranslateIdentifierExpression(TIdentifierList& List, const std::string& Expression) {
  TErrorRecord record(static_cast<void*>(List.Owner));
  return TranslateExpression(Expression, record);
}

void InterpretIdentifierExpression(TIdentifierList& List, const std::string& Expression, int32_t& Code,
                                   int32_t& Place) {
  TErrorRecord record(static_cast<void*>(List.Owner));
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

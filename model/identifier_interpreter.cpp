#include "model/identifier_interpreter.h"

#include <cstdint>
#include <string>

#include "foundation/messages.h"
#include "model/custom_object.h"
#include "model/identifiers.h"
#include "modeltext/expressions/interpreter.h"

namespace qw {

namespace {
// the code of an evaluation that failed inside (none of the interpreter's codes)
constexpr int32_t kEvaluationFailed = 100;
}  // namespace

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
  } catch (const ETranslationError&) {
    // unbalanced brackets: the record holds the code
  } catch (...) {
    // a failure inside the evaluation (a service of the model) is an error of the identifier
    LogCaughtException("evaluating the expression \"" + Expression + "\"");
    if (record.error == 0 || record.error == -1) record.error = kEvaluationFailed;
  }
  Code = record.error;
  Place = record.place;
}

}  // namespace qw

#include "model/identifier_interpreter.h"

#include <vector>

#include "model/identifiers.h"
#include "modeltext/expressions/expression_text.h"
#include "modeltext/expressions/formula_helpers.h"

namespace qw {

// provisional: names only, until the interpreter is in
bool TranslateIdentifierExpression(TIdentifierList&, const std::string& Expression) { return !Expression.empty(); }

void InterpretIdentifierExpression(TIdentifierList& List, const std::string& Expression, int32_t& Code,
                                   int32_t& Place) {
  Code = 0;
  Place = 0;
  std::vector<std::string> names;
  AddExpressionNames(Expression, names);
  for (const std::string& n : names) {
    if (!IsValidIdentName(n)) continue;
    if (n == "pi" || n == "e" || n == "rtod" || n == "dtor" || n == "mtoi" || n == "itom" || n == "ntop" ||
        n == "pton")
      continue;
    double v = 0;
    bool marked = false, inserted = false;
    if (!List.FindIdentifier(n, v, true, marked, inserted, true)) {
      Code = marked ? 13 : 2;
      Place = 1;
      return;
    }
    if (inserted) Code = -1;
  }
}

}  // namespace qw

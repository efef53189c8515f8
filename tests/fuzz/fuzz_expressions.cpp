// Expressions: the calculator compiles and evaluates the input, the
// interpreter checks and evaluates it, and the constant-expression check
// multiplies it out. Their errors are exceptions of the project's class.
#include <memory>
#include <string>

#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/formula_helpers.h"
#include "modeltext/expressions/interpreter.h"
#include "modeltext/expressions/library_functions.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// names the input may use: a few identifiers with values, others unknown
class TFuzzIdents : public qw::TIdentifierScope {
 public:
  bool FindIdentifier(const std::string& Ident, double& Value, bool insert, bool& AlreadyMarked,
                      bool& WereInserted, bool ACanDelete) override {
    AlreadyMarked = false;
    WereInserted = false;
    Value = 0;
    if (Ident == "m" || Ident == "l") {
      Value = Ident == "m" ? 2.5 : 0.75;
      return true;
    }
    WereInserted = insert;
    return insert;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    started = true;
    qw::fuzz::QuietStart();
    qw::InitFunctionLibrary();
    qw::InitStandardFunctions();
  }
  const std::string text = qw::fuzz::AsText(data, size);
  double a = 1.5, b = -0.25, t = 0.125, x = 3.0;

  // calculator
  try {
    qw::TParser parser;
    parser.AddVariable("a", &a);
    parser.AddVariable("b", &b);
    parser.AddVariable("t", &t);
    parser.AddVariable("x", &x);
    std::unique_ptr<qw::TUnit> root = parser.Parse(text);
    qw::CalcUnit(root.get());
  } catch (const qw::EQWError&) {
  }

  // interpreter
  try {
    qw::TErrorRecord r(nullptr);
    r.ExprType = qw::etAllTypeExpression;
    r.QWFunctionsAllowed = true;
    qw::TranslateExpression(text, r);
    TFuzzIdents idents;
    const qw::TLocalValueList locals{{"t", 0.5}, {"x", 0.25}, {"v", -1.0}, {"p", 2.0}};
    std::string s = text;
    qw::TErrorRecord e(nullptr);
    qw::EvaluateExpression(&idents, s, &locals, e, size % 2 == 0);
  } catch (const qw::EQWError&) {
  }

  // constant-expression check
  try {
    qw::CheckLinearExpression([](const std::string&) {}, text);
  } catch (const qw::EQWError&) {
  }
  return 0;
}

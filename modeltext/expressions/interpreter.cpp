#include "modeltext/expressions/interpreter.h"

namespace qw {

namespace {
TUserVariableLookup gVariableLookup;
std::string gLastExpression;
}  // namespace

TErrorRecord::TErrorRecord(void* AQWObject) : QWObject(AQWObject) {}

void SetInterpreterVariableLookup(TUserVariableLookup Lookup) { gVariableLookup = std::move(Lookup); }

bool TranslateExpression(const std::string& Text, TErrorRecord& ErrorRecord) {
  ErrorRecord.error = 0;
  gLastExpression = Text;
  return true;
}

double EvaluateExpression(TIdentifierScope*, std::string&, const TLocalValueList*,
                          TErrorRecord& ErrorRecord, bool) {
  ErrorRecord.error = 0;
  return 0;
}

std::string InterpreterErrorText(int32_t, const std::string&) { return std::string(); }

bool IsValidName(const std::string& Text, int32_t& Pos) {
  Pos = 0;
  return !Text.empty();
}

const std::string& LastTranslatedExpression() { return gLastExpression; }

}  // namespace qw

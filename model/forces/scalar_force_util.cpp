/*
 * Turns the data of scalar force laws into statement lines and back, and gives them shared
 * checking and renaming steps. Writers append to the caller's vector of lines: pairs gather on its
 * last line, while plain and curve statements open lines of their own. Functions with an errorCode
 * write it only on failure, so the caller sets it to zero first and can test it once after several
 * calls. SetLawExpression also resets the global CalcErrorStatus before its check.
 */
#include "model/forces/scalar_force_util.h"

#include "foundation/contours/continuum_list.h"
#include "foundation/contours/contour.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/contour_text.h"
#include "model/expression_checks.h"
#include "model/formula_lists.h"
#include "modeltext/expressions/expression_text.h"
#include "modeltext/expressions/formula_helpers.h"
#include "modeltext/statement_values.h"

namespace qw {

std::string NameForText(const std::string& name) {
  std::string s = name;
  for (char& c : s)
    if (c == '"') c = '\'';
  return s;
}

std::string ValueForText(const std::string& text) {
  std::string s = NameForText(text);
  // NameForText has already removed inner double quotes, so the added pair is the only one: a;"b"
  // becomes "a;'b'" with its outer quotes.
  if (s.find(';') != std::string::npos) s = "\"" + s + "\"";
  return s;
}

bool IsBlank(const std::string& text) { return Trim(text).empty(); }

void SetLawExpression(TBasicElement* law, const std::string& value, int32_t& errorCode, std::string& target) {
  if (IsBlank(value) || !law) {
    target = value;
    return;
  }
  // the check of one value must not see the status of an earlier one
  CalcErrorStatus.err_code = 0;
  // A local code keeps a successful check from wiping out an error that an earlier call left in
  // errorCode.
  int32_t code = 0;
  SetExpressionParameter(law->GetElOwner(), value, code, target, true);
  if (code != 0) errorCode = code;
}

void BeginPairLine(std::vector<std::string>& lines) { lines.push_back("  "); }

void AppendPair(std::vector<std::string>& lines, const std::string& key, const std::string& value) {
  // The pair goes onto the last line, so one must exist even if BeginPairLine was not called.
  if (lines.empty()) lines.push_back("  ");
  WriteStringParam(lines, value, key);
}

void AddStatementLine(std::vector<std::string>& lines, const std::string& key, const std::string& value) {
  lines.push_back("  " + key + "=" + value + ";");
}

namespace {

// the lines of a text form, without the final line end
void AppendTextLines(std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& l : SplitTextLines(text)) lines.push_back(l);
}

// the text inside the braces of a curve value
bool EmptyBraces(const std::string& value) {
  // RemoveBraces edits its argument, so it works on a copy and the caller's value stays whole for
  // parsing.
  std::string t = value;
  RemoveBraces(t);
  return IsBlank(t);
}

}  // namespace

void SaveCurveStatement(std::vector<std::string>& lines, const std::string& key, const TCustomContinuum& curve) {
  lines.push_back("  " + key + "={");
  std::string text;
  WriteToString(curve, text, 4);
  AppendTextLines(lines, text);
  lines.push_back("  };");
}

void SaveCurveListStatement(std::vector<std::string>& lines, const std::string& key, const TContinuumList& list) {
  lines.push_back("  " + key + "={");
  std::string text;
  WriteToString(list, text, 4);
  AppendTextLines(lines, text);
  lines.push_back("  };");
}

void ReadCurveValue(TCustomContinuum& curve, const std::string& value, int32_t& errorCode) {
  // An empty value clears the curve without reaching the parser, so it is no error.
  if (EmptyBraces(value)) {
    curve.Clear();
    return;
  }
  if (!ReadFromString(curve, value)) errorCode = 13;
}

void ReadCurveListValue(TContinuumList& list, const std::string& value, int32_t& errorCode) {
  if (EmptyBraces(value)) {
    list.Clear();
    return;
  }
  if (!ReadFromString(list, value)) errorCode = 13;
}

int32_t RenameIdentInList(TContinuumList& list, const std::string& oldName, const std::string& newName) {
  int32_t n = 0;
  for (int32_t i = 0; i < list.Count(); ++i) n += RenameIdentInPoints(list.GetItem(i), oldName, newName);
  return n;
}

std::string ArgumentWord(TBForceDescriptionType type) {
  switch (type) {
    case bfdtX: return "x";
    case bfdtV: return "v";
    case bfdtT: return "t";
    // ArgumentOfWord maps this word back to bfdtVar through its fallback, so a saved law keeps its
    // type.
    default: return "variable";
  }
}

TBForceDescriptionType ArgumentOfWord(const std::string& value) {
  const std::string v = LowerCase(value);
  if (v == "x") return bfdtX;
  if (v == "t") return bfdtT;
  if (v == "v") return bfdtV;
  // A misspelt word also ends here, with no error reported.
  return bfdtVar;
}

void AddFinding(TProblemList& errors, int32_t severity, const std::string& kindText, const std::string& finding,
                TBasicElement* tag) {
  errors.push_back({GetResText(severity) + ": " + kindText + " - " + finding, tag});
}

int32_t ReplaceInTexts(const std::string& oldName, const std::string& newName, std::vector<std::string*> texts) {
  int32_t n = 0;
  // Null entries are skipped; the other texts are edited in place.
  for (std::string* t : texts)
    if (t) n += ReplaceSymbol(oldName, newName, *t);
  return n;
}

}  // namespace qw

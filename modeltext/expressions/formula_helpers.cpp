/*
 * Checks names and constant expressions and leaves the outcome in one global record,
 * CalcErrorStatus. CheckLinearExpression clears the record, has the text multiplied out into a sum
 * of products, then cuts that into terms and factors and stops at the first one that fails. Names
 * go through IsIdentifierText, which writes to the same record, so the check reads the record back
 * after the call. Reserved words are looked up in a table built on first use. The other functions
 * show an error code to the user and convert or negate number texts.
 */
#include "modeltext/expressions/formula_helpers.h"

#include <string_view>
#include <unordered_set>

#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "modeltext/expressions/expression_text.h"

namespace qw {

TCalcErrorStatus CalcErrorStatus;

const char* const ReservedWords[65] = {
    "and",       "array",         "as",          "asm",          "begin",        "case",
    "class",     "const",         "constructor", "destructor",   "dispinterface", "div",
    "do",        "downto",        "else",        "end",          "except",       "exports",
    "file",      "finalization",  "finally",     "for",          "function",     "goto",
    "if",        "implementation", "in",         "inherited",    "initialization", "inline",
    "interface", "is",            "label",       "library",      "mod",          "nil",
    "not",       "object",        "of",          "or",           "packed",       "procedure",
    "program",   "property",      "set",         "raise",        "record",       "repeat",
    "resourcestring", "xor",      "shl",         "shr",          "string",       "then",
    "threadvar", "to",            "try",         "type",         "unit",         "until",
    "uses",      "var",           "while",       "with",         "SubIndx",
};

namespace {

bool IsFormulaDigit(char c) { return c >= '0' && c <= '9'; }
bool IsFormulaLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// a Latin letter or "_", then Latin letters, digits and "_"
bool IsNameText(const std::string& s) {
  if (s.empty() || !(IsFormulaLetter(s[0]) || s[0] == '_')) return false;
  for (char c : s)
    if (!(IsFormulaLetter(c) || IsFormulaDigit(c) || c == '_')) return false;
  return true;
}

// the message text with its "%s" placeholder filled; other placeholders are
// left out, "%%" is a percent sign
std::string FormatMessageText(const std::string& format, const std::string& arg) {
  std::string r;
  bool used = false;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      char k = format[i + 1];
      if (k == '%') {
        r += '%';
        ++i;
        continue;
      }
      if (k == 's') {
        // There is one argument to place, so a second "%s" is dropped: "%s or %s" with "x" gives
        // "x or ".
        if (!used) r += arg;
        used = true;
        ++i;
        continue;
      }
    }
    // Any other "%" is copied like a plain character, so "%d" or a "%" at the very end comes out
    // unchanged.
    r += format[i];
  }
  return r;
}

// a "+" or "-" right after the "e" of a number: the sign of its exponent
bool IsExponentSign(std::string_view s, size_t k) {
  // The "e" belongs to a number when just digits and points stand between it and the start of the
  // term or the nearest "*". In "2e-3" the "-" is an exponent sign; in "x2e-3" the walk back meets
  // "x", so the "-" separates two terms.
  if (k < 2 || (s[k - 1] != 'e' && s[k - 1] != 'E')) return false;
  size_t m = k - 1;
  size_t st = m;
  while (st > 0 && s[st - 1] != '*') {
    char c = s[st - 1];
    if (!(IsFormulaDigit(c) || c == '.')) return false;
    --st;
  }
  // At least one digit or point must precede the "e". In "2*e-3" the walk stops at the "*" at
  // once, so "e" is a name and the sign ends the term.
  return st < m;
}

}  // namespace

namespace {

// the reserved words in lower case, with their lengths, made once
struct TReservedTable {
  // Must not be less than the longest word, now 14 characters; a longer word added to the list
  // would be turned away by its length before the lookup.
  static constexpr size_t kLongest = 16;
  std::string lower[65];
  // The views point into the strings of lower, so those must not change once inserted.
  // ReservedTable hands out a reference because a copy's views would still point into the
  // original.
  std::unordered_set<std::string_view> words;
  TReservedTable() {
    for (size_t i = 0; i < 65; ++i) {
      lower[i] = LowerCase(ReservedWords[i]);
      words.insert(lower[i]);
    }
  }
};

const TReservedTable& ReservedTable() {
  static const TReservedTable table;
  return table;
}

}  // namespace

bool IsReservedWord(const std::string& Name, bool AllowUnderscore) {
  std::string_view n = Name;
  while (!n.empty() && static_cast<unsigned char>(n.front()) <= ' ') n.remove_prefix(1);
  while (!n.empty() && static_cast<unsigned char>(n.back()) <= ' ') n.remove_suffix(1);
  if (n.empty()) return false;
  if (!AllowUnderscore && n[0] == '_') return true;
  // "begin_" counts as "begin", while "begin__" keeps one underscore and is not reserved. A lone
  // "_" becomes empty and matches no word.
  if (n.back() == '_') n.remove_suffix(1);
  // Has to stay ahead of the copy below, which writes n.size() characters into a buffer of
  // kLongest.
  if (n.size() > TReservedTable::kLongest) return false;
  // the name in lower case, as the words are
  char buffer[TReservedTable::kLongest];
  for (size_t i = 0; i < n.size(); ++i) {
    const char c = n[i];
    buffer[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  }
  const std::string_view lower(buffer, n.size());
  return ReservedTable().words.contains(lower);
}

bool IsValidIdentName(const std::string& Text) { return Text != "t" && IsNameText(Text); }

bool IsNumberStart(const std::string& Text) {
  if (Text.empty()) return true;
  char c = Text[0];
  return c == '+' || c == '-' || c == '.' || IsFormulaDigit(c);
}

// A reserved name still returns True; the record alone tells it apart. The record is not cleared
// here, so a caller that reads it must start from code 0.
bool IsIdentifierText(const std::string& Text) {
  if (!IsNameText(Text)) return false;
  if (IsReservedWord(Text, false)) {
    CalcErrorStatus.err_code = ceReservedWord;
    CalcErrorStatus.err_str = Text;
  }
  return true;
}

void CheckLinearExpression(const TIdentifierLookup& IdentList, const std::string& Text) {
  CalcErrorStatus = TCalcErrorStatus();
  std::string compact = Text;
  RemoveWhiteSpace(compact);
  if (compact.empty()) return;

  // bracketed sums and whole powers of brackets multiplied out
  std::string s;
  // An EQWError raised here leaves the record at "no error", so callers must treat the exception
  // itself as a failure.
  SimplifySumText(compact, s);

  auto fail = [&s](int32_t code, const std::string& fragment) {
    CalcErrorStatus.err_code = code;
    CalcErrorStatus.err_str = fragment;
    // Without a fragment the error is placed on the last character: a rest of "a+" that ends after
    // its sign gives position 1. Otherwise it is the first occurrence of the fragment in the
    // multiplied-out text s, not in the caller's text.
    if (fragment.empty()) {
      CalcErrorStatus.err_pos = static_cast<int32_t>(s.size()) - 1;
    } else {
      size_t p = s.find(fragment);
      CalcErrorStatus.err_pos = p == std::string::npos ? -1 : static_cast<int32_t>(p);
    }
  };

  // one factor: a number or a known (or new) identifier
  auto checkFactor = [&](const std::string& f) {
    if (f.find('(') != std::string::npos) {
      fail(ceBracket, f);
    } else if (f.empty()) {
      fail(ceEmptyFactor, f);
    } else if (IsNumberStart(f)) {
      size_t e = f.find('e');
      int exponent = 0;
      double v = 0;
      if (e != std::string::npos &&
          !(TryStrToInt(f.substr(e + 1), exponent) && exponent >= -100 && exponent <= 100)) {
        fail(ceBadNumber, f);
      } else if (!TryStrToFloat(f, v)) {
        fail(ceBadNumber, f);
      }
    } else if (IsIdentifierText(f)) {
      if (CalcErrorStatus.err_code != 0) {
        // IsIdentifierText has set code and fragment but no position; fail adds it.
        fail(CalcErrorStatus.err_code, CalcErrorStatus.err_str);
      } else if (f == "t") {
        fail(ceTimeVariable, f);
      } else if (IdentList) {
        // Names are handed over while the scan runs, so those ahead of a later bad factor have
        // already reached the lookup.
        IdentList(f);
      }
    } else {
      fail(ceBadFactor, f);
    }
    return CalcErrorStatus.err_code == 0;
  };

  if (s.find('/') != std::string::npos) {
    fail(ceDivision, "/");
    return;
  }
  // the terms are read from a view of the rest, which moves on term by term
  std::string_view rest = s;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) rest.remove_prefix(1);
  // With "2*x-3e-2*y" the first pass takes "2*x" and drops the "-"; the second skips the exponent
  // sign and takes "3e-2*y", whose factors are "3e-2" and "y".
  for (;;) {
    // the term ends before a sign that is not a number's exponent sign
    size_t k = 0;
    while (k < rest.size() && !((rest[k] == '+' || rest[k] == '-') && !IsExponentSign(rest, k))) ++k;
    if (k == 0) {
      fail(ceBadTerm, std::string(rest));
      return;
    }
    const std::string term(rest.substr(0, k));
    size_t from = 0;
    for (;;) {
      size_t star = term.find('*', from);
      std::string factor = term.substr(from, star == std::string::npos ? std::string::npos : star - from);
      if (!checkFactor(factor)) return;
      if (star == std::string::npos) break;
      from = star + 1;
    }
    if (k >= rest.size()) return;
    rest.remove_prefix(k + 1);  // the term and the one sign in front of the next
  }
}

void ShowExpressionError(int32_t Code, const std::string& Text) {
  std::string msg = Code >= 1 && Code <= 8 ? FormatMessageText(GetResText(211 + Code), Text) : "Error";
  AppMessageDlg(msg, mtError, mbOK);
}

bool TryStrToFloatValue(const std::string& Text, double& Value) {
  if (Text.empty()) {
    Value = 0;
    return true;
  }
  return TryStrToFloat(Text, Value);
}

// The brackets make the minus apply to the whole text: "a+b" becomes "-(a+b)".
void NegateExpressionText(const std::string& Text, std::string& Result) {
  double v = 0;
  if (TryStrToFloat(Text, v)) {
    Result = FloatToStrShort(-v);
  } else {
    Result = "-(" + Text + ")";
  }
}

bool AlwaysTrue() { return true; }

}  // namespace qw

#include "modeltext/expressions/interpreter.h"

#include <bit>
#include <cmath>
#include <string_view>

#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/expression_text.h"
#include "modeltext/expressions/formula_helpers.h"
#include "modeltext/expressions/function_library.h"
#include "modeltext/services.h"

namespace qw {

namespace {

std::string gLastExpression;

// limits that keep both passes within the stack
constexpr int32_t kMaxCodeNesting = 500;       // brackets and signs inside each other
constexpr int32_t kMaxTranslationDepth = 64;  // library calls inside library calls
int32_t gTranslationDepth = 0;

// what a library call passed over in the evaluation contributes: a small
// value of no special meaning, so that the operations around the call meet
// no singularity that the call's true value would not meet
constexpr double kLibraryCallValue = 3.7e-10;

bool IsCodeDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsLatin(char c) { return IsLower(c) || (c >= 'A' && c <= 'Z'); }
bool IsCodeNameStart(char c) { return c == '_' || IsLower(c) || c == '"'; }

// the constants of expressions (the calculator's values, e to ten decimals)
constexpr const char* kConstantNames[8] = {"pi", "rtod", "dtor", "mtoi", "itom", "ntop", "pton", "e"};
double ConstantValue(int32_t i) {
  switch (i) {
    case 0: return 3.141592653589793;
    case 1: return 57.29577951308232;
    case 2: return 0.017453292519943295;
    case 3: return 39.37007874015748;
    case 4: return 0.0254;
    case 5: return std::bit_cast<double>(uint64_t{0x3FCCC3E665C689E0});
    case 6: return 4.449816;
    default: return 2.7182818285;
  }
}

// index of a name read with its "_" among the constants, -1 when none
// index of `name` without its last character in a table of n names, -1 when none
int32_t IndexWithoutLast(const std::string& name, const char* const* table, int32_t n) {
  if (name.empty()) return -1;
  const std::string_view stem(name.data(), name.size() - 1);
  for (int32_t i = 0; i < n; ++i) {
    const char* t = table[i];
    // the first letters first: most names are none of these
    if (stem.empty() || t[0] != stem[0]) continue;
    if (stem == t) return i;
  }
  return -1;
}

int32_t ConstantIndex(const std::string& name) { return IndexWithoutLast(name, kConstantNames, 8); }

// index of a name read with its "_" among the standard functions, -1 when none
int32_t StandardFunctionIndex(const std::string& name) { return IndexWithoutLast(name, StandardFunctionNames, 12); }

// end of the name that starts at i: a quoted name to after its closing quote
// (without one, up to Limit), a plain one over ".", digits, "_" and lower-case
// letters
size_t NameEnd(const std::string& s, size_t i, size_t Limit) {
  if (s[i] == '"') {
    const size_t q = s.find('"', i + 1);
    return q == std::string::npos || q >= Limit ? Limit : q + 1;
  }
  ++i;
  while (i < Limit && (s[i] == '.' || s[i] == '_' || IsCodeDigit(s[i]) || IsLower(s[i]))) ++i;
  return i;
}

// the ")" that closes the "(" at k, npos when there is none
size_t MatchingCloseBracket(const std::string& s, size_t k) {
  int32_t depth = 0;
  for (size_t i = k; i < s.size(); ++i) {
    if (s[i] == '(') ++depth;
    if (s[i] == ')' && --depth == 0) return i;
  }
  return std::string::npos;
}

// 0 balanced, 3 more "(", 8 more ")"
int32_t BracketBalance(const std::string& s) {
  int64_t open = 0, close = 0;
  for (char c : s) {
    if (c == '(') ++open;
    if (c == ')') ++close;
  }
  if (open > close) return ieMissingBracket;
  if (close > open) return ieExtraBracket;
  return 0;
}

// ---- translation ----

// symbol classes
enum : int32_t {
  scEnd = 0,
  scOperand = 1,  // a number or a verified library call
  scMulDiv = 2,
  scMinus = 3,
  scPower = 4,
  scPlus = 5,
  scOpen = 6,
  scClose = 7,
  scName = 9,
  scConstant = 10,
  scFunction = 11,
};

// may a symbol of class Next follow one of class Prev (-1: the first)
bool MayFollow(int32_t Prev, int32_t Next) {
  auto in = [Next](std::initializer_list<int32_t> set) {
    for (int32_t c : set)
      if (c == Next) return true;
    return false;
  };
  switch (Prev) {
    case -1:
    case scOpen: return in({scOperand, scMinus, scPlus, scOpen, scName, scConstant, scFunction});
    case scOperand:
    case scClose:
    case scName:
    case scConstant: return in({scEnd, scMulDiv, scMinus, scPower, scPlus, scClose});
    case scMulDiv:
    case scMinus:
    case scPower:
    case scPlus: return in({scOperand, scOpen, scName, scConstant, scFunction});
    case scFunction: return Next == scOpen;
    default: return false;
  }
}

class TTranslator {
 public:
  TTranslator(std::string Text, TErrorRecord& Record) : s(std::move(Text)), r(Record) {}

  bool Run() {
    s += '$';
    fEnd = s.size() - 1;
    int32_t prev = -1;
    for (;;) {
      const int32_t cls = ReadSymbol();
      // a symbol of the wrong class: the place is its last character
      if (!MayFollow(prev, cls)) Fail(ieBadSequence, static_cast<int32_t>(fPos));
      if (cls == scEnd) return true;
      prev = cls;
    }
  }

 private:
  [[noreturn]] void Fail(int32_t Code, int32_t Place) {
    if (r.error == 0) {
      r.error = Code;
      r.place = Place;
    }
    throw EExpressionError("expression error");
  }

  int32_t ReadSymbol() {
    const char c = s[fPos];
    if (fPos == fEnd) {
      ++fPos;
      return scEnd;
    }
    if (IsCodeDigit(c) || c == '.') return ReadNumber();
    if (IsCodeNameStart(c)) return ReadName();
    ++fPos;
    switch (c) {
      case '*':
      case '/': return scMulDiv;
      case '-': return scMinus;
      case '^': return scPower;
      case '+': return scPlus;
      case '(': return scOpen;
      case ')': return scClose;
      default: Fail(ieBadSymbol, static_cast<int32_t>(fPos));
    }
  }

  // digits, ".", "e" and one sign right after an "e"
  int32_t ReadNumber() {
    size_t j = fPos;
    while (j < fEnd) {
      const char c = s[j];
      if (IsCodeDigit(c) || c == '.' || c == 'e' || c == 'E' ||
          ((c == '+' || c == '-') && j > fPos && (s[j - 1] == 'e' || s[j - 1] == 'E'))) {
        ++j;
        continue;
      }
      break;
    }
    std::string text = s.substr(fPos, j - fPos);
    if (text[0] == '.') text = "0" + text;
    fPos = j;
    double v = 0;
    if (!TryStrToFloat(text, v)) Fail(ieBadNumber, static_cast<int32_t>(fPos));
    return scOperand;
  }

  int32_t ReadName() {
    const size_t j = NameEnd(s, fPos, fEnd);
    const std::string name = s.substr(fPos, j - fPos) + "_";
    fPos = j;
    if (s[fPos] == '(' && IsLibraryFunction(name)) {
      // the whole call is one operand once its arguments pass
      const size_t close = MatchingCloseBracket(s, fPos);
      if (close == std::string::npos) Fail(ieMissingBracket, static_cast<int32_t>(fEnd));
      const std::string args = s.substr(fPos + 1, close - fPos - 1);
      fPos = close + 1;
      const bool ok =
          IsAlwaysAllowedLibraryFunction(name)
              ? VerifyLibraryCallEx(name, args, r.ErrorMessage, r.ExprType, r.QWObject)
              : VerifyLibraryCall(name, args, r.ErrorMessage, r.QWObject);
      if (!ok) Fail(ieLibraryCall, static_cast<int32_t>(fPos));
      return scOperand;
    }
    if (ConstantIndex(name) >= 0) return scConstant;
    if (StandardFunctionIndex(name) >= 0) return scFunction;
    return scName;
  }

  std::string s;
  TErrorRecord& r;
  size_t fPos = 0;  // next character to read (0-based), so the 1-based place of the last one
  size_t fEnd = 0;  // the end mark
};

// ---- evaluation ----

enum class TSym { Number, Plus, Minus, Mul, Div, Pow, Open, Close, Function, End, Other };

class TEvaluator {
 public:
  TEvaluator(const std::string& Text, TIdentifierScope* IdentList, const TLocalValueList* Locals,
             TErrorRecord& Record, bool Insert)
      : s(Text + "$"), fEnd(Text.size()), fIdents(IdentList), fLocals(Locals), r(Record),
        fInsert(Insert) {}

  double Run() {
    Next();
    const double v = Sum();
    // the whole text must be read
    if (fSym != TSym::End) Fail(ieBadSequence);
    return v;
  }

 private:
  // an error that ends the evaluation; the first one is kept
  [[noreturn]] void Fail(int32_t Code) {
    if (r.error == 0 || r.error == ieNewIdentifiers) {
      r.error = Code;
      r.place = static_cast<int32_t>(fPos);
    }
    throw ETranslationError("expression error");
  }
  // a domain error: recorded, the evaluation goes on
  void Record(int32_t Code) {
    r.error = Code;
    r.place = static_cast<int32_t>(fPos);
  }

  void Next() {
    const bool afterValue = fSym == TSym::Number || fSym == TSym::Close;
    const bool first = fFirst;
    fFirst = false;
    if (fPos >= fEnd) {
      fPos = fEnd + 1;
      fSym = TSym::End;
      // the text ends after an operator, a "(" or a function name
      if (!first && !afterValue) Fail(ieUnfinished);
      return;
    }
    const char c = s[fPos];
    if (IsCodeDigit(c) || c == '.') return ReadNumber();
    if (IsCodeNameStart(c)) return ReadName();
    ++fPos;
    switch (c) {
      case '+': fSym = TSym::Plus; break;
      case '-': fSym = TSym::Minus; break;
      case '*': fSym = TSym::Mul; break;
      case '/': fSym = TSym::Div; break;
      case '^': fSym = TSym::Pow; break;
      case '(': fSym = TSym::Open; break;
      case ')': fSym = TSym::Close; break;
      default: fSym = TSym::Other; break;
    }
  }

  // up to the end, a ")", "*", "/", "^", or a sign that is not an exponent's
  void ReadNumber() {
    size_t j = fPos;
    while (j < fEnd) {
      const char c = s[j];
      if (c == ')' || c == '*' || c == '/' || c == '^') break;
      if ((c == '+' || c == '-') && !(j > fPos && (s[j - 1] == 'e' || s[j - 1] == 'E'))) break;
      ++j;
    }
    std::string text = s.substr(fPos, j - fPos);
    if (text[0] == '.') text = "0" + text;
    fPos = j;
    if (!TryStrToFloat(text, fValue)) Fail(ieBadNumber);
    fSym = TSym::Number;
  }

  void ReadName() {
    const size_t j = NameEnd(s, fPos, fEnd);
    const std::string name = s.substr(fPos, j - fPos) + "_";
    fPos = j;
    const bool call = s[fPos] == '(';
    if (call && IsLibraryFunction(name) &&
        (IsAlwaysAllowedLibraryFunction(name) || r.QWFunctionsAllowed)) {
      // passed over: the translation verified it
      const size_t close = MatchingCloseBracket(s, fPos);
      if (close == std::string::npos) Fail(ieMissingBracket);
      fPos = close + 1;
      fValue = kLibraryCallValue;
      fSym = TSym::Number;
      return;
    }
    if (const int32_t f = StandardFunctionIndex(name); f >= 0) {
      fFunction = f;
      fSym = TSym::Function;
      return;
    }
    if (const int32_t k = ConstantIndex(name); k >= 0) {
      fValue = ConstantValue(k);
      fSym = TSym::Number;
      return;
    }
    if (IsReservedWord(name, true)) Fail(ieReservedWord);
    if (call) Fail(ieNotAFunction);
    fValue = LookUp(name.substr(0, name.size() - 1));
    fSym = TSym::Number;
  }

  double LookUp(const std::string& name) {
    // the local values
    if (fLocals)
      for (const TLocalValue& l : *fLocals)
        if (l.Name == name) return l.Value;
    if (!name.empty() && name[0] == '_') Fail(ieBadSymbol);

    // the model's user variables
    TUserVariableFacts facts;
    if (r.QWObject && CallService(modeltext::Services().UserVariable, false, r.QWObject, name, facts)) {
      const bool ownIntegral = facts.Diff && LowerCase(Trim(facts.Name)) == LowerCase(Trim(name));
      if (ownIntegral || (facts.FitsExpressionType && facts.FitsExpressionType(r.ExprType)))
        return 0;
      r.ErrorString = facts.Name;
      const bool self = facts.StoredNoType && facts.DependsOnItself && facts.DependsOnItself();
      Fail(self ? ieVariableSelf : ieVariableKind);
    }

    // the model's identifiers that are there
    bool marked = false;
    const bool identName = IsValidIdentName(name) && fIdents;
    if (identName) {
      double value = 0;
      bool inserted = false;
      if (fIdents->FindIdentifier(name, value, false, marked, inserted, true)) return value;
    }
    // names of the run's state (time, coordinates): a kind without them
    // refuses one, and none becomes a new identifier
    if (!marked) {
      double value = 0;
      // (the run answers for its own state; a check by kind takes a name
      // of that form for the state all the same, before a run too)
      if (CallService(modeltext::Services().StateVariable, false, name, value) ||
          (r.StateNamesByForm && IsStateVariableName(name))) {
        if (r.StateNamesAllowed) return value;
        Fail(ieUnknownName);
      }
    }
    // a name unknown to both becomes a new identifier when that is asked
    if (identName && !marked && fInsert) {
      double value = 0;
      bool inserted = false;
      if (fIdents->FindIdentifier(name, value, true, marked, inserted, true)) {
        // new identifiers are no failure; they do not hide one either
        if (inserted && r.error == 0) r.error = ieNewIdentifiers;
        return value;
      }
    }
    Fail(marked ? ieMarkedIdentifier : ieUnknownName);
  }

  double Sum() {
    double v = Term();
    while (fSym == TSym::Plus || fSym == TSym::Minus) {
      const bool add = fSym == TSym::Plus;
      Next();
      const double b = Term();
      v = add ? v + b : v - b;
    }
    return v;
  }

  double Term() {
    double v = Power();
    while (fSym == TSym::Mul || fSym == TSym::Div) {
      const bool mul = fSym == TSym::Mul;
      Next();
      const double b = Power();
      if (mul) {
        v *= b;
      } else if (b == 0) {
        Record(ieDivisionByZero);
        v = 0;
      } else {
        v /= b;
      }
    }
    return v;
  }

  double Power() {
    double v = Factor();
    while (fSym == TSym::Pow) {
      Next();
      v = Pwr(v, Factor());
    }
    return v;
  }

  // a^b with the tolerance 1e-10; 0^0 is 0
  double Pwr(double a, double b) {
    constexpr double kTol = 1e-10;
    if (std::fabs(a) > kTol) {
      if (a > 0) return std::exp(b * std::log(a));
      const double n = std::nearbyint(b);
      if (std::fabs(n - b) <= kTol) {
        const double m = std::exp(b * std::log(-a));
        return std::fmod(n, 2.0) != 0 ? -m : m;
      }
      Record(ieBadLogOrPower);
      return 0;
    }
    if (b >= 0) return 0;
    Record(ieDivisionByZero);
    return 0;
  }

  double Factor() {
    struct TNest {
      int32_t& n;
      ~TNest() { --n; }
    } nest{++fNesting};
    if (fNesting > kMaxCodeNesting) Fail(ieBadSymbol);

    switch (fSym) {
      case TSym::Number: {
        const double v = fValue;
        Next();
        return v;
      }
      case TSym::Plus: Next(); return Factor();
      case TSym::Minus: Next(); return -Factor();
      case TSym::Open: {
        Next();
        const double v = Sum();
        if (fSym != TSym::Close) Fail(ieMissingBracket);
        Next();
        return v;
      }
      case TSym::Function: {
        const int32_t f = fFunction;
        Next();  // taken as the "(" without a look
        Next();
        const double x = Sum();
        if (fSym != TSym::Close) Fail(ieMissingBracket);
        Next();
        return StandardFunction(f, x);
      }
      default: Fail(ieBadSymbol);
    }
  }

  double StandardFunction(int32_t f, double x) {
    const auto id = static_cast<TStandartFunctionType>(f);
    if (id == sfSqrt && x < 0) {
      Record(ieNegativeRoot);
      return x;
    }
    if (id == sfLn && x <= 0) {
      Record(ieBadLogOrPower);
      return x;
    }
    return CalcStandardFunction(id, x);
  }

  std::string s;
  size_t fEnd;      // the end mark
  size_t fPos = 0;  // next character to read (0-based), so the 1-based place of the last one
  TIdentifierScope* fIdents;
  const TLocalValueList* fLocals;
  TErrorRecord& r;
  bool fInsert;
  TSym fSym = TSym::Other;
  bool fFirst = true;
  double fValue = 0;
  int32_t fFunction = 0;
  int32_t fNesting = 0;
};

}  // namespace

TErrorRecord::TErrorRecord(TQWCustomObject* AQWObject) : QWObject(AQWObject) {}


namespace {

// a decimal number as most values of a model text are: an optional "-",
// digits, and a "." with digits or none; no blank, exponent or other sign.
// The translation and the evaluation of such a text come to its value.
bool PlainDecimal(const std::string& Text, double& Value) {
  size_t i = Text.size() > 1 && Text[0] == '-' ? 1 : 0;
  const size_t first = i;
  while (i < Text.size() && IsCodeDigit(Text[i])) ++i;
  if (i == first) return false;
  if (i < Text.size() && Text[i] == '.') ++i;
  while (i < Text.size() && IsCodeDigit(Text[i])) ++i;
  return i == Text.size() && TryStrToFloat(Text, Value);
}

}  // namespace

bool TranslateExpression(const std::string& Text, TErrorRecord& ErrorRecord) {
  ErrorRecord.error = 0;
  if (double v = 0; PlainDecimal(Text, v)) {
    gLastExpression = Text;
    return true;
  }
  std::string s = LowerCase(Text);
  gLastExpression = s;
  PrepareFormulaText(s);

  // library calls verify their arguments by translating them in turn
  struct TDepth {
    ~TDepth() { --gTranslationDepth; }
  } depth;
  if (++gTranslationDepth > kMaxTranslationDepth) {
    ErrorRecord.error = ieBadSymbol;
    ErrorRecord.place = 1;
    return false;
  }

  if (const int32_t b = BracketBalance(s)) {
    ErrorRecord.error = b;
    ErrorRecord.place = b == ieMissingBracket ? static_cast<int32_t>(s.size()) : 1;
    return false;
  }
  try {
    return TTranslator(s, ErrorRecord).Run();
  } catch (const EExpressionError&) {
    return false;
  }
}

double EvaluateExpression(TIdentifierScope* IdentList, std::string& Text,
                          const TLocalValueList* Locals, TErrorRecord& ErrorRecord, bool insert) {
  ErrorRecord.error = 0;
  ErrorRecord.place = 0;
  ErrorRecord.ErrorString.clear();
  if (Text.empty()) return 0;
  if (double v = 0; PlainDecimal(Text, v)) return v;

  // the text is prepared in place
  std::erase(Text, ' ');
  while (Text.size() >= 2 && Text[0] == '+') Text.erase(0, 1);
  Text = LowerCase(Text);
  // a text of blanks is no empty text: its end mark stands where a factor belongs

  if (const int32_t b = BracketBalance(Text)) {
    ErrorRecord.error = b;
    ErrorRecord.place = b == ieMissingBracket ? static_cast<int32_t>(Text.size()) : 1;
    throw ETranslationError("unbalanced brackets");
  }
  try {
    return TEvaluator(Text, IdentList, Locals, ErrorRecord, insert).Run();
  } catch (const ETranslationError&) {
    return 0;
  }
}

std::string InterpreterErrorText(int32_t Code, const std::string& Arg) {
  switch (Code) {
    case 0: return GetResText(348);
    case 1: return GetResText(349);
    case 2: return GetResText(350);
    case 3: return GetResText(351);
    case 4: return GetResText(352);
    case 5: return GetResText(321);
    case 6: return GetResText(322);
    case 7: return GetResText(323);
    case 8: return GetResText(324);
    case 10: return GetResText(325);
    case 11: return GetResText(326);
    case 12: return GetResText(327);
    case 13: return GetResText(328);
    case 14: return GetResText(329);
    case 15: return FormatResText(218, {Arg});
    case 16: return FormatResText(1388, {Arg});
    case 17: return FormatResText(1508, {Arg});
    default: return std::string();
  }
}

bool IsStateVariableName(const std::string& Name) {
  if (Name.size() < 4 || (Name[0] != 'a' && Name[0] != 'v' && Name[0] != 'x')) return false;
  const size_t bar = Name.find('_');
  if (bar == std::string::npos || bar < 2 || bar + 1 >= Name.size()) return false;
  // each number at most 10 digits and not 0
  auto number = [&Name](size_t from, size_t to) {
    if (to - from > 10) return false;
    bool nonZero = false;
    for (size_t i = from; i < to; ++i) {
      if (Name[i] < '0' || Name[i] > '9') return false;
      nonZero = nonZero || Name[i] != '0';
    }
    return nonZero;
  };
  return number(1, bar) && number(bar + 1, Name.size());
}

bool IsValidName(const std::string& Text, int32_t& Pos) {
  Pos = 0;
  if (Text.empty()) return false;
  for (size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    const bool ok = IsLatin(c) || c == '_' || (i > 0 && IsCodeDigit(c));
    if (!ok) {
      Pos = static_cast<int32_t>(i) + 1;
      return false;
    }
  }
  return true;
}

const std::string& LastTranslatedExpression() { return gLastExpression; }

}  // namespace qw

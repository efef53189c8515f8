#include "model/expression_checks.h"

#include "modeltext/expressions/function_library.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/custom_object.h"
#include "model/formula_lists.h"
#include "model/identifiers.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/formula_helpers.h"
#include "modeltext/expressions/interpreter.h"
#include "modeltext/services.h"

namespace qw {

namespace {

constexpr int32_t kMsgNotANumber = 286;
constexpr int32_t kMsgBadExpression = 296;
// status code of a refused advanced constant
constexpr int32_t kRefusedExpression = 12;

// the free variables of a kind and their test values
TLocalValueList TestVariables(TExpressionType Kind) {
  switch (Kind) {
    case etTimeFunction:
    case etGeneralExpression: return {{"t", 1.23456789e-10}};
    case etBFrcExpression: return {{"t", 9.87654321e-10}, {"x", 1.23456789e-10}, {"v", 9.87654321e-10}};
    case etParGoExpression: return {{"p1", 9.87654321e-10}, {"p2", 1.23456789e-10}};
    case etCurveExpression: return {{"p", 9.87654321e-10}};
    case etAllTypeExpression:
      return {{"t", 9.87654321e-10}, {"x", 1.23456789e-10}, {"v", 2.876254321e-10},
              {"p1", 3.873654321e-10}, {"p2", 4.234456789e-10}, {"p", 5.876554321e-10}};
    default: return {};
  }
}

// the kinds whose values may depend on the run's state (its coordinates)
bool StateDependent(TExpressionType Kind) {
  return Kind == etGeneralExpression || Kind == etBFrcExpression || Kind == etAllTypeExpression;
}

// without the leading and trailing blanks and control characters that Trim removes
inline std::string_view TrimmedBlanks(std::string_view Text) {
  while (!Text.empty() && static_cast<unsigned char>(Text.front()) <= ' ') Text.remove_prefix(1);
  while (!Text.empty() && static_cast<unsigned char>(Text.back()) <= ' ') Text.remove_suffix(1);
  return Text;
}

// "-"? digits ("." digits)? (("e"|"E") ("+"|"-")? digits)?
bool IsPlainDecimal(std::string_view Text) {
  size_t i = 0;
  const size_t n = Text.size();
  auto digits = [&] {
    const size_t from = i;
    while (i < n && Text[i] >= '0' && Text[i] <= '9') ++i;
    return i > from;
  };
  if (i < n && Text[i] == '-') ++i;
  if (!digits()) return false;
  if (i < n && Text[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < n && (Text[i] == 'e' || Text[i] == 'E')) {
    ++i;
    if (i < n && (Text[i] == '+' || Text[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == n;
}

TIdentifierList* IdentifiersOf(TQWCustomObject* Model) { return Model ? Model->IdentifierList.get() : nullptr; }

// the constant-expression check over the model's identifiers, with
// insertion of unknown names; a text that cannot be multiplied out counts
// as a bad number
void CheckConstant(TQWCustomObject* Model, const std::string& Text) {
  TIdentifierList* list = IdentifiersOf(Model);
  TIdentifierLookup lookup;
  if (list)
    lookup = [list](const std::string& Name) {
      double v = 0;
      bool marked = false, inserted = false;
      list->FindIdentifier(Name, v, true, marked, inserted, true);
    };
  try {
    CheckLinearExpression(lookup, Text);
  } catch (const std::exception&) {
    CalcErrorStatus.err_code = ceBadNumber;
    CalcErrorStatus.err_str = Text;
    CalcErrorStatus.err_pos = 0;
  }
  if (CalcErrorStatus.err_code == -1) CalcErrorStatus.err_code = 0;
}

// the record's code of a check that failed inside (none of the interpreter's codes)
constexpr int32_t kCheckFailed = 100;

// one translation and evaluation; true when the record holds no error (0 or -1)
bool CheckOne(const std::string& Text, TQWCustomObject* Model, TErrorRecord& Record, const TLocalValueList& Locals) {
  Record.error = 0;
  Record.place = 0;
  if (TranslateExpression(Text, Record)) {
    std::string prepared = Text;
    try {
      EvaluateExpression(IdentifiersOf(Model), prepared, &Locals, Record, true);
    } catch (const ETranslationError&) {
      // unbalanced brackets: the record keeps the code of the failure
    } catch (...) {
      // a failure inside the evaluation (a service of the model) is no pass
      LogCaughtException("checking the expression \"" + Text + "\"");
      if (Record.error == 0 || Record.error == -1) Record.error = kCheckFailed;
    }
  }
  return Record.error == 0 || Record.error == -1;
}

void ShowRefused(const std::string& Text, const TErrorRecord& Record, bool Single) {
  std::string msg = FormatOneArg(GetResText(kMsgBadExpression), Text);
  std::string why = InterpreterErrorText(Record.error, Single ? Record.ErrorString : std::string());
  if (!why.empty()) msg += "\r\n" + why;
  if (Single && Record.place > 0) msg += " (" + IntToStr(Record.place) + ")";
  AppMessageDlg(msg, mtError, mbOK);
}

}  // namespace

bool InputError = false;

bool PlainDecimalValue(std::string_view Text, double& Value) {
  Text = TrimmedBlanks(Text);
  if (ShortPlainDecimalValue(Text, Value)) return true;
  return IsPlainDecimal(Text) && TryStrToFloat(Text, Value);
}

namespace {
bool CheckExpressionOfKind(const std::string& Text, TExpressionType Kind, TQWCustomObject* Model, bool ShowMessages,
                           int32_t& ErrorPosition);
}  // namespace

bool VerifyExpression(const std::string& Text, TExpressionType Kind, TQWCustomObject* Model, bool ShowMessages,
                      int32_t& ErrorPosition) {
  // the usual advanced constants pass in one reading
  if (double value = 0; Kind == etAdvancedConst && CheckedAdvancedConstValue(Text, Model, value)) return true;
  InputError = false;
  const bool ok = CheckExpressionOfKind(Text, Kind, Model, ShowMessages, ErrorPosition);
  InputError = !ok;
  return ok;
}

namespace {
bool CheckExpressionOfKind(const std::string& Text, TExpressionType Kind, TQWCustomObject* Model, bool ShowMessages,
                           int32_t& ErrorPosition) {
  const std::string text = Trim(Text);
  if (text.empty()) return true;
  CalcErrorStatus.err_code = 0;

  if (Kind == etNumeric) {
    double v = 0;
    if (TryStrToFloat(text, v)) return true;
    if (ShowMessages) {
      AppMessageDlg(FormatOneArg(GetResText(kMsgNotANumber), text), mtError, mbOK);
      CalcErrorStatus.err_code = 1;
    }
    return false;
  }

  if (Kind == etConstant) {
    CheckConstant(Model, text);
    if (CalcErrorStatus.err_code == 0) return true;
    if (ShowMessages) {
      ShowExpressionError(CalcErrorStatus.err_code, text);
      ErrorPosition = CalcErrorStatus.err_pos;
    }
    return false;
  }

  // a plain decimal number passes every kind of check as it is: no need to
  // translate and evaluate it
  double plain = 0;
  if (PlainDecimalValue(text, plain)) return true;

  TErrorRecord record(Model);
  record.ExprType = Kind;
  record.QWFunctionsAllowed =
      Kind == etBFrcExpression || Kind == etGeneralExpression || Kind == etAllTypeExpression;
  TLocalValueList locals = TestVariables(Kind);
  // the run's state names are free variables of the kinds that depend on the
  // state only: a constant, a function of time alone, a parametric position or
  // a curve that named one would be taken for what it is not
  record.StateNamesAllowed = StateDependent(Kind);
  // the check comes before a run as well: a state name is known by its form
  record.StateNamesByForm = true;

  auto refuse = [&](const std::string& part, bool single) {
    if (ShowMessages) {
      ShowRefused(part, record, single);
      CalcErrorStatus.err_code = 1;
      ErrorPosition = record.place;
    }
    return false;
  };

  if (Kind == etParGoExpression &&
      (text.find(';') != std::string::npos || text.find('=') != std::string::npos)) {
    // a statement list: "_name = expression; ...; expression"
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find(';', start);
      std::string statement = Trim(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
      start = end == std::string::npos ? text.size() + 1 : end + 1;
      if (statement.empty()) continue;
      std::string expression = statement;
      size_t eq = statement.find('=');
      if (eq != std::string::npos) {
        const std::string name = LowerCase(Trim(statement.substr(0, eq)));
        int32_t bad = 0;
        if (name.empty() || name[0] != '_' || !IsValidName(name, bad)) {
          // a local must begin with "_": the list is refused here
          record.error = ieBadSymbol;
          record.place = 1;
          return refuse(statement, false);
        }
        locals.push_back({name, 1.0});
        expression = Trim(statement.substr(eq + 1));
      }
      if (!CheckOne(expression, Model, record, locals)) return refuse(expression, false);
    }
    CalcErrorStatus.err_code = 0;
    return true;
  }

  if (!CheckOne(text, Model, record, locals)) return refuse(text, true);
  CalcErrorStatus.err_code = 0;
  return true;
}
}  // namespace

void SetExpressionParameter(TQWCustomObject* Model, const std::string& Text, int32_t& ErrorCode,
                            std::string& Target, bool Advanced) {
  if (Model) {
    // the check sees no status of an earlier text
    CalcErrorStatus.err_code = 0;
    if (Advanced) {
      int32_t pos = 0;
      bool ok = VerifyExpression(Text, etAdvancedConst, Model, false, pos);
      // a refusal without messages leaves the status clear: it is an error all the same
      if (!ok && CalcErrorStatus.err_code == 0) CalcErrorStatus.err_code = kRefusedExpression;
    } else {
      CheckConstant(Model, Text);
    }
    // a good text keeps the code that an earlier bad one left
    if (CalcErrorStatus.err_code != 0) ErrorCode = CalcErrorStatus.err_code;
  }
  Target = Text;
}

void SetIdentifierExpression(const std::string& Text, int32_t& ErrorCode, std::string& Target) {
  Target = Text;
  int32_t pos = 0;
  if (!IsValidName(Text, pos)) ErrorCode = 14;
}

void CheckAdvancedConstExpression(const std::string& Text, TQWCustomObject* Model, std::string& Target) {
  Target = Text;
  int32_t pos = 0;
  if (Model && !VerifyExpression(Text, etAdvancedConst, Model, true, pos)) {
    CalcErrorStatus.err_code = kRefusedExpression;
    Target.clear();
  }
}

void CheckNumberOrExpression(const std::string& Text, TQWCustomObject* Model, std::string& Target) {
  double v = 0;
  if (TryStrToFloat(Trim(Text), v)) {
    Target = Text;
    return;
  }
  CheckAdvancedConstExpression(Text, Model, Target);
}

void ReadVectorExpressions(const std::string& Text, TQWCustomObject* Model, std::array<std::string, 3>& Coordinates) {
  std::string s = Text;
  // Pascal's Copy(s, 1, Pos(',', s) - 1) and Delete(s, 1, Pos(',', s))
  auto cut = [&s] {
    size_t p = s.find(',');
    std::string piece = p == std::string::npos ? std::string() : s.substr(0, p);
    if (p != std::string::npos) s.erase(0, p + 1);
    return Trim(piece);
  };
  CheckNumberOrExpression(cut(), Model, Coordinates[0]);
  CheckNumberOrExpression(cut(), Model, Coordinates[1]);
  if (s.find(',') == std::string::npos) CheckNumberOrExpression(Trim(s), Model, Coordinates[2]);
  else Coordinates[2].clear();
}

namespace {

// The texts that the check and the calculator read alike, read once into
// postfix steps: numbers, names, the four operators and brackets, a minus
// sign only where the check allows one (at the start and after "(").
class TQuickReader {
 public:
  static constexpr size_t kMaxSteps = 48;
  static constexpr int32_t kMaxDepth = 16;
  enum TKind : uint8_t { skNumber, skName, skAdd, skSub, skMul, skDiv, skNeg };
  static constexpr size_t kMaxNames = 8;
  // left uninitialised until added: the list is made for every text
  struct TStep {
    TKind Kind;
    double Number;     // of a number
    size_t NameStart;  // of a name, as written: its place in the text
    size_t NameSize;
  };

  explicit TQuickReader(std::string_view Text) : s(Text) {}

  // false for a text outside the grammar
  bool Read() {
    if (!Sum()) return false;
    Blanks();
    return p == s.size();
  }

  TStep Steps[kMaxSteps];
  size_t Count = 0;
  size_t NameCount = 0;

 private:
  static bool Digit(char c) { return c >= '0' && c <= '9'; }
  static bool Letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
  void Blanks() {
    while (p < s.size() && s[p] == ' ') ++p;
  }
  bool Add(TKind kind, double number = 0, size_t nameStart = 0, size_t nameSize = 0) {
    if (Count == kMaxSteps) return false;
    Steps[Count++] = {kind, number, nameStart, nameSize};
    return true;
  }
  // terms joined by "+" and "-"; the first factor may carry a minus
  bool Sum() {
    if (!Term(true)) return false;
    for (;;) {
      Blanks();
      if (p == s.size() || (s[p] != '+' && s[p] != '-')) return true;
      const TKind op = s[p++] == '+' ? skAdd : skSub;
      if (!Term(false) || !Add(op)) return false;
    }
  }
  bool Term(bool First) {
    if (!Factor(First)) return false;
    for (;;) {
      Blanks();
      if (p == s.size() || (s[p] != '*' && s[p] != '/')) return true;
      const TKind op = s[p++] == '*' ? skMul : skDiv;
      if (!Factor(false) || !Add(op)) return false;
    }
  }
  bool Factor(bool First) {
    Blanks();
    if (First && p < s.size() && s[p] == '-') {
      ++p;
      return Primary() && Add(skNeg);
    }
    return Primary();
  }
  bool Primary() {
    Blanks();
    if (p == s.size()) return false;
    const char c = s[p];
    if (c == '(') {
      if (++fDepth > kMaxDepth) return false;
      ++p;
      if (!Sum()) return false;
      Blanks();
      if (p == s.size() || s[p] != ')') return false;
      ++p;
      --fDepth;
      return true;
    }
    if (Digit(c)) return ReadNumber();
    if (Letter(c)) {
      const size_t from = p;
      while (p < s.size() && (Letter(s[p]) || Digit(s[p]) || s[p] == '_')) ++p;
      return ++NameCount <= kMaxNames && Add(skName, 0, from, p - from);
    }
    return false;
  }
  // digits ("." digits)? (("e"|"E") ("+"|"-")? one to three digits)?
  bool ReadNumber() {
    const size_t from = p;
    while (p < s.size() && Digit(s[p])) ++p;
    if (p < s.size() && s[p] == '.') {
      ++p;
      if (p == s.size() || !Digit(s[p])) return false;
      while (p < s.size() && Digit(s[p])) ++p;
    }
    if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
      size_t q = p + 1;
      if (q < s.size() && (s[q] == '+' || s[q] == '-')) ++q;
      const size_t digits = q;
      while (q < s.size() && Digit(s[q])) ++q;
      // an "e" without its digits is left to the letter that follows a number
      if (q > digits && q - digits <= 3) p = q;
    }
    double v = 0;
    const std::string_view number = s.substr(from, p - from);
    if (!(ShortPlainDecimalValue(number, v) || TryStrToFloat(number, v)) || !Add(skNumber, v)) return false;
    if (p == s.size()) {
      LastNumberFrom = from;
      LastNumberStep = Count - 1;
    }
    return true;
  }

 public:
  // the place in the text and the step of a number that ends the text (the
  // text's size when none does)
  size_t LastNumberFrom = std::string_view::npos;
  size_t LastNumberStep = 0;

 private:
  std::string_view s;
  size_t p = 0;
  int32_t fDepth = 0;
};

// The steps of short texts read before, by text: a text's steps depend on
// the text alone, and a model text gives the same few texts many times. A
// text is kept when it comes a second time: one met once (a mass of its own
// in each body) does not push out those that come again. Two texts of a
// slot's hash are kept side by side, the one used last staying.
class TReadMemo {
 public:
  static constexpr size_t kSets = 32;
  static constexpr size_t kMaxSteps = 8;
  static constexpr size_t kMaxText = 32;
  static constexpr size_t kNoStep = TQuickReader::kMaxSteps;

  // the steps of Text when they are kept (valid until the next Keep), else
  // null; Hash is Text's hash for Keep, Swapped the step kept with them
  [[gnu::always_inline]] const TQuickReader::TStep* Find(std::string_view Text, uint32_t& Hash, size_t& Count, size_t& Swapped) {
    if (Text.empty() || Text.size() > kMaxText) return nullptr;
    Hash = HashOf(Text);
    TSet& set = fSets[Hash % kSets];
    for (uint8_t w = 0; w < 2; ++w) {
      const TEntry& e = set.Ways[w];
      if (e.Size != Text.size() || !SameBytes(e.Text, Text.data(), Text.size())) continue;
      set.Recent = w;
      Count = e.Count;
      Swapped = e.Swapped;
      return e.Steps;
    }
    return nullptr;
  }
  // the steps that Reader read of Text (of that hash, from Find), kept with
  // Swapped when the text came before and they are few
  void Keep(std::string_view Text, uint32_t Hash, const TQuickReader& Reader, size_t Swapped = kNoStep) {
    if (TEntry* e = Place(Text, Hash, Reader.Count)) {
      e->Swapped = Swapped;
      std::copy(Reader.Steps, Reader.Steps + Reader.Count, e->Steps);
    }
  }
  // the same for Count steps, the step Swapped (when there is one) with Number as its own
  void Keep(std::string_view Text, uint32_t Hash, const TQuickReader::TStep* Steps, size_t Count, size_t Swapped,
            double Number) {
    if (TEntry* e = Place(Text, Hash, Count)) {
      e->Swapped = kNoStep;
      std::copy(Steps, Steps + Count, e->Steps);
      if (Swapped < Count) e->Steps[Swapped].Number = Number;
    }
  }

 private:
  struct TEntry;
  // the entry to fill with Text and its Count steps, or null: when the text
  // was not the last one missed in its set, it is that one now
  TEntry* Place(std::string_view Text, uint32_t Hash, size_t Count) {
    if (Text.empty() || Text.size() > kMaxText || Count > kMaxSteps) return nullptr;
    TSet& set = fSets[Hash % kSets];
    if (set.Missed != Hash) {
      set.Missed = Hash;
      return nullptr;
    }
    const uint8_t w = set.Recent ^ 1;
    TEntry& e = set.Ways[w];
    set.Recent = w;
    e.Size = Text.size();
    std::memcpy(e.Text, Text.data(), Text.size());
    e.Count = Count;
    return &e;
  }
  struct TEntry {
    size_t Size = 0;  // 0: empty
    char Text[kMaxText];
    size_t Count = 0;
    size_t Swapped = kNoStep;
    TQuickReader::TStep Steps[kMaxSteps];
  };
  struct TSet {
    uint32_t Missed = 0;  // the hash of the last text not found here
    uint8_t Recent = 0;   // the way found or filled last
    TEntry Ways[2];
  };
  // the n bytes (1 to 32) at a and b are the same, compared in words
  [[gnu::always_inline]] static bool SameBytes(const char* a, const char* b, size_t n) {
    auto load64 = [](const char* at) {
      uint64_t v;
      std::memcpy(&v, at, sizeof v);
      return v;
    };
    if (n >= 8) {
      uint64_t differ = load64(a + n - 8) ^ load64(b + n - 8);
      for (size_t i = 0; i + 8 < n; i += 8) differ |= load64(a + i) ^ load64(b + i);
      return differ == 0;
    }
    if (n >= 4) {
      uint32_t x, y, u, v;
      std::memcpy(&x, a, 4);
      std::memcpy(&y, b, 4);
      std::memcpy(&u, a + n - 4, 4);
      std::memcpy(&v, b + n - 4, 4);
      return ((x ^ y) | (u ^ v)) == 0;
    }
    return a[0] == b[0] && a[n / 2] == b[n / 2] && a[n - 1] == b[n - 1];
  }
  // a text of 1 to 32 bytes read in words: its first and last eight bytes
  // (or all of a shorter one) and its size
  static uint32_t HashOf(std::string_view Text) {
    const char* const t = Text.data();
    const size_t n = Text.size();
    auto load64 = [](const char* at) {
      uint64_t v;
      std::memcpy(&v, at, sizeof v);
      return v;
    };
    auto load32 = [](const char* at) {
      uint32_t v;
      std::memcpy(&v, at, sizeof v);
      return uint64_t{v};
    };
    uint64_t a = 0, b = 0;
    if (n >= 8) {
      a = load64(t);
      b = load64(t + n - 8);
    } else if (n >= 4) {
      a = load32(t) | (load32(t + n - 4) << 32);
    } else {
      a = static_cast<unsigned char>(t[0]) | (uint64_t{static_cast<unsigned char>(t[n / 2])} << 8) |
          (uint64_t{static_cast<unsigned char>(t[n - 1])} << 16);
    }
    const uint64_t h = (a ^ (b * 0x9E3779B97F4A7C15u) ^ n) * 0xFF51AFD7ED558CCDu;
    return static_cast<uint32_t>(h >> 32);
  }
  TSet fSets[kSets];
};

// Where the number that ends a text begins: digits ("." digits)? after a
// character that is neither a digit nor a point; the text's size when the
// text ends otherwise or is that number alone. A text read before but for
// that number has the steps of the other, the number's step taking it.
size_t TrailingNumberStart(std::string_view Text) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const size_t n = Text.size();
  size_t i = n;
  while (i > 0 && digit(Text[i - 1])) --i;
  if (i == n) return n;
  if (i > 0 && Text[i - 1] == '.') {
    size_t j = i - 1;
    while (j > 0 && digit(Text[j - 1])) --j;
    if (j == i - 1) return n;
    i = j;
  }
  if (i == 0 || Text[i - 1] == '.') return n;
  return i;
}

// a == b, a short name compared in place
inline bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.size() > 16) return a == b;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// a name that both read as an identifier of the model: no time, constant,
// function or reserved word
bool IsPlainIdentifierName(const std::string& Name) {
  static const char* const kConstants[8] = {"pi", "rtod", "dtor", "mtoi", "itom", "ntop", "pton", "e"};
  if (!IsValidIdentName(Name)) return false;
  for (const char* c : kConstants)
    if (Name == c) return false;
  for (const char* f : StandardFunctionNames)
    if (Name == f) return false;
  return !IsReservedWord(Name, true) && !IsReservedWord(Name + "_", true);
}

// the same, with the last names that passed kept: a model text names a few
// identifiers many times (model_text_bench reads 10 MB at 35 MB/s with it, 32 without)
bool PlainIdentifierName(const std::string& Name) {
  thread_local std::string passed[4];
  thread_local size_t next = 0;
  for (const std::string& p : passed)
    if (!p.empty() && SameName(p, Name)) return true;
  if (!IsPlainIdentifierName(Name)) return false;
  passed[next] = Name;
  next = (next + 1) % 4;
  return true;
}

}  // namespace

inline bool TQuickNames::Current(TQWCustomObject* Model) const {
  return fCount > 0 && Model == fModel && Model->IdentifierList &&
         Model->IdentifierList->Count() == fIdentifiers && Model->VarList.Count() == fVariables;
}

TIdentifier* TQuickNames::Find(TQWCustomObject* Model, std::string_view Name) {
  if (!Current(Model)) return nullptr;
  for (size_t k = 0; k < fCount; ++k)
    if (SameName(fNames[k], Name)) return fFound[k];
  return nullptr;
}

void TQuickNames::Keep(TQWCustomObject* Model, std::string_view Name, TIdentifier* Found) {
  if (!Model || !Model->IdentifierList) return;
  if (!Current(Model)) {
    fModel = Model;
    fIdentifiers = Model->IdentifierList->Count();
    fVariables = Model->VarList.Count();
    fCount = 0;
    fNext = 0;
  }
  // the oldest one gives way when all places are taken
  const size_t k = fCount < kSize ? fCount++ : fNext;
  fNext = (k + 1) % kSize;
  fNames[k].assign(Name);
  fFound[k] = Found;
}

namespace {
bool CheckedValue(std::string_view Text, TQWCustomObject* Model, double& Value, TQuickNames* Names, bool NotPlain);
}  // namespace

bool CheckedAdvancedConstValue(std::string_view Text, TQWCustomObject* Model, double& Value) {
  return CheckedValue(Text, Model, Value, nullptr, false);
}

bool CheckedAdvancedConstValue(std::string_view Text, TQWCustomObject* Model, double& Value, TQuickNames& Names,
                               bool NotPlain) {
  return CheckedValue(Text, Model, Value, &Names, NotPlain);
}

namespace {
bool CheckedValue(std::string_view Text, TQWCustomObject* Model, double& Value, TQuickNames* Names, bool NotPlain) {
  TIdentifierList* list = IdentifiersOf(Model);
  if (!list) return false;
  // a short plain number is its own value (a text that is no plain number
  // at all is no short one either)
  if (!NotPlain) {
    Text = TrimmedBlanks(Text);
    if (ShortPlainDecimalValue(Text, Value)) {
      InputError = false;
      CalcErrorStatus.err_code = 0;
      return true;
    }
  }
  TQuickReader reader(Text);
  if (Text.empty()) return false;
  // a text read before gives the same steps, and so does one read before
  // but for the number that ends it (the step of that number takes this one's)
  thread_local TReadMemo memo, heads;
  uint32_t hash = 0;
  size_t count = 0;
  size_t swapped = TReadMemo::kNoStep;
  double swappedNumber = 0;
  const TQuickReader::TStep* steps = memo.Find(Text, hash, count, swapped);
  if (!steps) {
    const size_t number = TrailingNumberStart(Text);
    uint32_t headHash = 0;
    const std::string_view head(Text.data(), number);
    if (number < Text.size() && (steps = heads.Find(head, headHash, count, swapped))) {
      // the number as the reader converts it
      const std::string_view last(Text.data() + number, Text.size() - number);
      if (ShortPlainDecimalValue(last, swappedNumber) || TryStrToFloat(last, swappedNumber))
        memo.Keep(Text, hash, steps, count, swapped, swappedNumber);
      else steps = nullptr;
    }
    if (!steps) {
      if (!reader.Read()) return false;
      memo.Keep(Text, hash, reader);
      if (number < Text.size() && reader.LastNumberFrom == number)
        heads.Keep(head, headHash, reader, reader.LastNumberStep);
      steps = reader.Steps;
      count = reader.Count;
      swapped = TReadMemo::kNoStep;
    }
  }

  // every name an enabled numerical identifier, the same one for the check
  // (the first of that name, enabled or not) and for the calculator (the
  // first enabled one of that name, its stored name trimmed), and no user
  // variable; one walk of the list finds both: the first identifier that
  // either lookup takes must be the one both take
  TIdentifier* found[TQuickReader::kMaxNames];
  size_t j = 0;
  for (size_t k = 0; k < count; ++k) {
    if (steps[k].Kind != TQuickReader::skName) continue;
    // the name in lower case: a short one in place, a long one in a text of its own
    const char* const written = Text.data() + steps[k].NameStart;
    const size_t size = steps[k].NameSize;
    char shortName[32];
    std::unique_ptr<char[]> longName;
    char* lowered = shortName;
    if (size > sizeof shortName) {
      longName.reset(new char[size]);
      lowered = longName.get();
    }
    for (size_t c = 0; c < size; ++c) {
      const char ch = written[c];
      lowered[c] = ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + ('a' - 'A')) : ch;
    }
    const std::string_view lowerName(lowered, size);
    // a name that an earlier text of the run found: the same identifier
    if (TIdentifier* kept = Names ? Names->Find(Model, lowerName) : nullptr) {
      if (!kept->Numerical() || kept->fMarked) return false;
      found[j++] = kept;
      continue;
    }
    const std::string name(lowerName);
    if (!PlainIdentifierName(name)) return false;
    TQWVariable* variable = nullptr;
    if (Model->FindVariable(name, variable)) return false;
    TIdentifier* both = nullptr;
    for (TIdentifier* i : list->Identifiers) {
      if (!i) continue;
      const bool checks = SameText(i->Name, name);
      // (a stored name without blanks around it is its trimmed name: no second look)
      const std::string_view trimmed = TrimmedBlanks(i->Name);
      if (!checks && !(i->fEnabled && trimmed.size() != i->Name.size() && SameText(trimmed, name))) continue;
      // a disabled one for the check, or one the calculator finds by its
      // trimmed name only: the two lookups part
      if (checks && i->fEnabled) both = i;
      break;
    }
    if (!both || !both->Numerical() || both->fMarked) return false;
    found[j++] = both;
    if (Names) Names->Keep(Model, name, both);
  }
  // the values, read in the check's order (a numerical identifier is never
  // under evaluation, and the names are no reserved words: the check's
  // lookup gives its value)
  double values[TQuickReader::kMaxNames];
  for (size_t k = 0; k < j; ++k) values[k] = found[k]->GetValue();
  // the calculator's operations in its order; a division by zero is the check's error
  double stack[TQuickReader::kMaxSteps];
  size_t n = 0;
  j = 0;
  for (size_t k = 0; k < count; ++k) {
    const TQuickReader::TStep& step = steps[k];
    switch (step.Kind) {
      case TQuickReader::skNumber: stack[n++] = k == swapped ? swappedNumber : step.Number; break;
      case TQuickReader::skName: stack[n++] = values[j++]; break;
      case TQuickReader::skNeg: stack[n - 1] = stack[n - 1] * (-1.0); break;
      default: {
        const double b = stack[--n];
        double& a = stack[n - 1];
        if (step.Kind == TQuickReader::skAdd) a = a + b;
        else if (step.Kind == TQuickReader::skSub) a = a - b;
        else if (step.Kind == TQuickReader::skMul) a = a * b;
        else if (b == 0) return false;
        else a = a / b;
      }
    }
  }
  InputError = false;
  CalcErrorStatus.err_code = 0;
  Value = stack[0];
  return true;
}
}  // namespace

void InstallExpressionVerifier() {
  modeltext::Services().VerifyExpression = [](const std::string& Text, TExpressionType Kind, TQWCustomObject* Model,
                                               bool ShowMessages) {
    int32_t position = 0;
    return VerifyExpression(Text, Kind, Model, ShowMessages, position);
  };
}

}  // namespace qw

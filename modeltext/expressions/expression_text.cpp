#include "modeltext/expressions/expression_text.h"

#include <algorithm>
#include <cmath>

#include "foundation/qw_exception.h"
#include "foundation/text_utils.h"
#include "modeltext/expressions/function_library.h"

namespace qw {

bool AdamsConversionMode = false;

namespace {

bool IsTextDigit(char c) { return c >= '0' && c <= '9'; }
bool IsTextLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsTextNameStart(char c) { return IsTextLetter(c) || c == '_'; }
bool IsTokenChar(char c) { return IsTextLetter(c) || IsTextDigit(c) || c == '_'; }
bool IsWhite(char c) { return c == ' ' || c == '\t'; }

// 0-based helpers on the text

size_t SkipWhite0(const std::string& s, size_t i) {
  while (i < s.size() && IsWhite(s[i])) ++i;
  return i;
}

size_t TokenEnd(const std::string& s, size_t i) {
  while (i < s.size() && IsTokenChar(s[i])) ++i;
  return i;
}

// index of the ")" matching the "(" at i; npos when unmatched
size_t MatchingClose(const std::string& s, size_t i) {
  int depth = 0;
  for (size_t k = i; k < s.size(); ++k) {
    if (s[k] == '(') {
      ++depth;
    } else if (s[k] == ')') {
      if (--depth == 0) return k;
    }
  }
  return std::string::npos;
}

// end of a number starting at i: digits, "." digits, then an exponent, which
// is taken only with digits behind it when strictExponent is set
size_t NumberEnd(const std::string& s, size_t i, bool strictExponent) {
  while (i < s.size() && IsTextDigit(s[i])) ++i;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsTextDigit(s[i])) ++i;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t k = i + 1;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
    if (!strictExponent || (k < s.size() && IsTextDigit(s[k]))) {
      i = k;
      while (i < s.size() && IsTextDigit(s[i])) ++i;
    }
  }
  return i;
}

std::string TrimRightWhite(const std::string& s, size_t from, size_t to) {
  while (to > from && IsWhite(s[to - 1])) --to;
  return s.substr(from, to - from);
}

// the work and the result size of one call of a rewriting routine
class TTextBudget {
 public:
  explicit TTextBudget(size_t Limit = MaxExpressionTextWork) : fLimit(Limit) {}
  // n more characters scanned or copied
  void Spend(size_t n) {
    fWork += n;
    if (fWork > fLimit) throw EQWError("The expression is too long to be rewritten");
  }
  // a result (or a text on its way to one) of that many characters
  static void CheckSize(size_t n) {
    if (n > MaxExpressionTextLength) throw EQWError("The expression is too long to be rewritten");
  }

 private:
  size_t fLimit;
  size_t fWork = 0;
};

// Calls onName for every name of the text: a double-quoted stretch is one
// name; function names (followed by "(") and exponents are passed over.
// onName returns false to stop.
template <class F>
void ScanNames(const std::string& s, F onName) {
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '"') {
      size_t j = s.find('"', i + 1);
      size_t end = j == std::string::npos ? s.size() : j;
      if (!onName(s.substr(i + 1, end - i - 1))) return;
      i = j == std::string::npos ? s.size() : j + 1;
    } else if (IsTextNameStart(c)) {
      size_t j = TokenEnd(s, i);
      size_t k = SkipWhite0(s, j);
      if (k < s.size() && s[k] == '(') {
        i = k + 1;  // a function name
      } else if ((c == 'e' || c == 'E') && i > 0 && (s[i - 1] == '.' || IsTextDigit(s[i - 1]))) {
        i = j;  // the exponent of a number
      } else {
        if (!onName(s.substr(i, j - i))) return;
        i = j;
      }
    } else {
      ++i;
    }
  }
}

void ReplaceAllPairs(std::string& s, const char* pair, char first, char second) {
  size_t p = s.find(pair);
  while (p != std::string::npos) {
    s[p] = first;
    s[p + 1] = second;
    p = s.find(pair, p > 0 ? p - 1 : 0);
  }
}

// scan of the top level of a sum or product: numbers, names, bracketed and
// square-bracketed groups are passed over whole; onChar is called at every
// other character and returns false to stop the scan
template <class F>
void ScanTopLevel(const std::string& s, size_t i, F onChar) {
  while (i < s.size()) {
    char c = s[i];
    if (IsTextDigit(c) || c == '.') {
      i = static_cast<size_t>(ScanNumber(s, static_cast<int32_t>(i + 1), nullptr) - 1);
    } else if (IsTextNameStart(c)) {
      i = TokenEnd(s, i);
    } else if (c == '(') {
      i = static_cast<size_t>(ParseArgumentList(s, static_cast<int32_t>(i + 1), nullptr) - 1);
    } else if (c == '[') {
      i = static_cast<size_t>(SkipSquareBrackets(s, static_cast<int32_t>(i + 1)) - 1);
    } else {
      if (!onChar(i)) return;
      ++i;
    }
  }
}

// the exponent reads as a whole number n >= 0
bool WholeExponent(const std::string& exponent, double& n) {
  std::string e = Trim(exponent);
  if (e.empty() || !(IsTextDigit(e[0]) || e[0] == '.')) return false;
  double v = 0;
  int32_t p = ScanNumber(e, 1, &v);
  if (p <= static_cast<int32_t>(e.size())) return false;
  if (!(v >= 0) || std::floor(v) != v) return false;
  n = v;
  return true;
}

// a factor that is one bracketed group from its first to its last character
bool IsWholeGroup(const std::string& f) {
  return !f.empty() && f[0] == '(' && MatchingClose(f, 0) == f.size() - 1;
}

void CheckLength(const std::string& s) {
  if (s.size() > MaxSimplifiedTextLength)
    throw EQWError("The expression is too long to be multiplied out");
}

constexpr int kMaxSimplifyDepth = 2000;
// what a piece of a split text costs beside its characters (its string)
constexpr size_t kPieceCost = sizeof(std::string);

void SimplifySum(const std::string& text, std::string& result, int depth, TTextBudget& budget);

// the bracketed sum mul[k] times the other factors: the sum of its terms,
// each followed by the multiplier (signs swapped for a negated term)
std::string GroupTimesFactors(const std::vector<std::string>& mul, const std::vector<std::string>& div,
                              size_t k, bool negated, TTextBudget& budget) {
  std::vector<std::string> added, subtracted;
  const std::string inner = ExtractBracketText(mul[k], 1);
  budget.Spend(2 * inner.size());
  SplitSumTerms(inner, added, subtracted);
  budget.Spend(kPieceCost * (added.size() + subtracted.size()));
  std::string multiplier;
  for (size_t m = 0; m < mul.size(); ++m) {
    if (m == k) continue;
    if (!multiplier.empty()) multiplier += "*";
    multiplier += mul[m];
  }
  if (multiplier.empty()) multiplier = "1";
  for (const std::string& d : div) multiplier += "/" + d;
  budget.Spend(multiplier.size());
  CheckLength(multiplier);
  const std::string tail = multiplier == "1" ? std::string() : "*" + multiplier;
  std::string sum;
  for (const std::string& t : added) {
    sum += (negated ? "-" : "+") + t + tail;
    CheckLength(sum);
  }
  for (const std::string& t : subtracted) {
    sum += (negated ? "+" : "-") + t + tail;
    CheckLength(sum);
  }
  budget.Spend(sum.size());
  return sum;
}

// one term of a sum, multiplied out (negated for a subtracted term)
std::string ExpandTerm(const std::string& term, bool negated, int depth, TTextBudget& budget) {
  std::vector<std::string> mul, div;
  budget.Spend(2 * term.size());
  SplitProductFactors(term, mul, div);
  budget.Spend(kPieceCost * (mul.size() + div.size()));
  for (size_t k = 0; k < mul.size();) {
    const std::string f = mul[k];
    budget.Spend(f.size() + 1);
    std::string base, exponent;
    double n = 0;
    if (SplitPower(f, base, exponent) && WholeExponent(exponent, n)) {
      // B^n: n copies of (B), (1) for n = 0; the factors before k need no
      // work, so the scan goes on at the first copy
      if (n > MaxExpandedPower ||
          n * static_cast<double>(base.size() + 3) > static_cast<double>(MaxSimplifiedTextLength))
        throw EQWError("The expression is too long to be multiplied out");
      std::vector<std::string> copies;
      if (n == 0) {
        copies.push_back("(1)");
      } else {
        copies.assign(static_cast<size_t>(n), "(" + base + ")");
      }
      budget.Spend(static_cast<size_t>(n) * (base.size() + 3 + kPieceCost) + mul.size());
      mul.erase(mul.begin() + static_cast<std::ptrdiff_t>(k));
      mul.insert(mul.begin() + static_cast<std::ptrdiff_t>(k), copies.begin(), copies.end());
      continue;
    }
    if (IsWholeGroup(f)) {
      std::string sum = GroupTimesFactors(mul, div, k, negated, budget);
      // the factors are done with: the deeper levels need the memory
      std::vector<std::string>().swap(mul);
      std::vector<std::string>().swap(div);
      std::string r;
      SimplifySum(sum, r, depth + 1, budget);
      return r;
    }
    ++k;
  }
  return negated ? "-" + term : term;
}

void SimplifySum(const std::string& text, std::string& result, int depth, TTextBudget& budget) {
  if (depth > kMaxSimplifyDepth) throw EQWError("The expression is nested too deeply");
  std::vector<std::string> added, subtracted;
  budget.Spend(2 * text.size());
  SplitSumTerms(text, added, subtracted);
  budget.Spend(kPieceCost * (added.size() + subtracted.size()));
  std::string r;
  auto append = [&r, &budget](const std::string& x) {
    budget.Spend(x.size());
    if (!x.empty() && (x[0] == '+' || x[0] == '-')) {
      r += x;
    } else if (r.empty()) {
      r = x;
    } else {
      r += "+" + x;
    }
    CheckLength(r);
  };
  for (const std::string& t : added) append(ExpandTerm(t, false, depth, budget));
  for (const std::string& t : subtracted) append(ExpandTerm(t, true, depth, budget));
  result = r;
}

// the deepest nesting of power( calls in s: the calls whose "(" is open at
// a place, an unmatched one up to the end
int32_t PowerCallNesting(const std::string& s) {
  std::vector<bool> open;  // each open "(": whether it opens a call
  int32_t calls = 0, deepest = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '(') {
      const bool call = i >= 5 && s.compare(i - 5, 5, "power") == 0;
      open.push_back(call);
      if (call) deepest = std::max(deepest, ++calls);
    } else if (s[i] == ')' && !open.empty()) {
      if (open.back()) --calls;
      open.pop_back();
    }
  }
  return deepest;
}

// Every call power(a,b) of s (lower case, without blanks) written as
// ((a')^(b')), a' and b' rewritten the same way, appended to out. An
// unfinished call takes the rest of the text as its arguments.
void NormalizePowers(const std::string& s, std::string& out, int32_t depth, TTextBudget& budget) {
  if (depth > MaxPowerCallNesting) throw EQWError("The powers of the expression are nested too deeply");
  budget.Spend(s.size() + 1);
  size_t copied = 0;  // s up to here is in out
  size_t from = 0;
  size_t p;
  while ((p = s.find("power", from)) != std::string::npos) {
    if (p + 5 >= s.size() || s[p + 5] != '(') {
      from = p + 1;
      continue;
    }
    std::string a, b;
    const int32_t close = SplitPowerArguments(s, static_cast<int32_t>(p + 7), a, b);
    budget.Spend(2 * (a.size() + b.size()) + 1);
    out.append(s, copied, p - copied);
    out += "((";
    NormalizePowers(a, out, depth + 1, budget);
    out += ")^(";
    NormalizePowers(b, out, depth + 1, budget);
    out += "))";
    TTextBudget::CheckSize(out.size());
    // on after the call's ")" (0: "power(" ends the text)
    if (close < 1 || static_cast<size_t>(close) >= s.size()) {
      copied = s.size();
      break;
    }
    copied = from = static_cast<size_t>(close);
  }
  if (copied < s.size()) out.append(s, copied, std::string::npos);
  TTextBudget::CheckSize(out.size());
}

}  // namespace

namespace {

// the exponent of a number: a token with "e" right after a "." or a digit
bool IsNumberExponent(char c, const std::string& before) {
  return (c == 'e' || c == 'E') && !before.empty() && (before.back() == '.' || IsTextDigit(before.back()));
}

// One pass that builds the result; the text read stays as it is, so the
// work is linear in the text and the callbacks' results.
std::string ScanIdentsOnce(const std::string& s, const TIdentCallback& OnIdent,
                           const TFunctionCallback& OnFunction, TQWCustomObject* Context) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    TTextBudget::CheckSize(out.size());
    const char c = s[i];
    if (c == '"') {
      // a quoted name of a model object stays as it is
      const size_t j = s.find('"', i + 1);
      const size_t end = j == std::string::npos ? s.size() : j + 1;
      out.append(s, i, end - i);
      i = end;
      continue;
    }
    if (!IsTokenChar(c)) {
      out += c;
      ++i;
      continue;
    }
    const size_t j = TokenEnd(s, i);
    std::string token = s.substr(i, j - i);
    const size_t k = SkipWhite0(s, j);
    if (k < s.size() && s[k] == '(') {
      if (OnFunction && IsLibraryFunction(token)) {
        // the call's name and argument text go through the function callback;
        // the scan goes on after its ")"
        const size_t close = MatchingClose(s, k);
        const size_t argEnd = close == std::string::npos ? s.size() : close;
        std::string args = s.substr(k + 1, argEnd - k - 1);
        std::string name = token;
        OnFunction(name, args);
        out += name;
        out.append(s, j, k - j);
        out += '(';
        out += args;
        if (close != std::string::npos) out += ')';
        i = close == std::string::npos ? s.size() : close + 1;
      } else {
        out.append(s, i, k + 1 - i);  // on inside its parentheses
        i = k + 1;
      }
      continue;
    }
    if (IsNumberExponent(c, out)) {
      out.append(s, i, j - i);
      i = j;
      continue;
    }
    // the token as the callback returns it; the character after it is passed over
    OnIdent(token, Context);
    out += token;
    if (j < s.size()) out += s[j];
    i = j + 1;
  }
  TTextBudget::CheckSize(out.size());
  return out;
}

// The conversion mode: signs simplified, every "," at the scan position
// deleted, the scan goes on inside a rewritten library call (in the text the
// callback returned), so the text is rewritten where it stands.
std::string ScanIdentsConverting(std::string s, const TIdentCallback& OnIdent,
                                 const TFunctionCallback& OnFunction, TQWCustomObject* Context) {
  TTextBudget budget;
  SimplifySigns(s);
  size_t i = 0;
  while (i < s.size()) {
    TTextBudget::CheckSize(s.size());
    if (s[i] == ',') {
      budget.Spend(s.size() - i);
      s.erase(i, 1);
      if (i >= s.size()) break;
    }
    char c = s[i];
    if (c == '"') {
      size_t j = s.find('"', i + 1);
      i = j == std::string::npos ? s.size() : j + 1;
      continue;
    }
    if (!IsTokenChar(c)) {
      ++i;
      continue;
    }
    size_t j = TokenEnd(s, i);
    std::string token = s.substr(i, j - i);
    size_t k = SkipWhite0(s, j);
    if (k < s.size() && s[k] == '(') {
      if (OnFunction && IsLibraryFunction(token)) {
        size_t close = MatchingClose(s, k);
        size_t argEnd = close == std::string::npos ? s.size() : close;
        std::string args = s.substr(k + 1, argEnd - k - 1);
        std::string name = token;
        OnFunction(name, args);
        std::string white = s.substr(j, k - j);
        std::string rest = s.substr(argEnd);
        s = s.substr(0, i) + name + white + "(" + args + rest;
        budget.Spend(2 * s.size());
        i += name.size() + white.size() + 1;  // on at the argument text
      } else {
        i = k + 1;
      }
      continue;
    }
    if ((c == 'e' || c == 'E') && i > 0 && (s[i - 1] == '.' || IsTextDigit(s[i - 1]))) {
      i = j;
      continue;
    }
    OnIdent(token, Context);
    if (token.size() != j - i) budget.Spend(s.size() - i);
    s.replace(i, j - i, token);
    i += token.size() + 1;
  }
  TTextBudget::CheckSize(s.size());
  return s;
}

}  // namespace

void ScanExpressionIdents(std::string& Text, const TIdentCallback& OnIdent,
                          const TFunctionCallback& OnFunction, TQWCustomObject* Context) {
  if (!OnIdent) return;
  TTextBudget::CheckSize(Text.size());
  Text = AdamsConversionMode ? ScanIdentsConverting(Text, OnIdent, OnFunction, Context)
                             : ScanIdentsOnce(Text, OnIdent, OnFunction, Context);
}

int32_t ReplaceSymbol(const std::string& OldName, const std::string& NewName, std::string& Text) {
  const std::string oldLower = LowerCase(OldName);
  const bool rename = LowerCase(NewName) != oldLower;
  int32_t count = 0;
  ScanExpressionIdents(
      Text,
      [&](std::string& token, TQWCustomObject*) {
        if (LowerCase(token) != oldLower) return;
        ++count;
        if (rename) token = NewName;
      },
      nullptr, nullptr);
  return count;
}

bool ExpressionContainsName(const std::string& Text, const std::string& Name) {
  const std::string wanted = LowerCase(Trim(Name));
  bool found = false;
  ScanNames(Text, [&](const std::string& n) {
    found = LowerCase(Trim(n)) == wanted;
    return !found;
  });
  return found;
}

bool AddExpressionNames(const std::string& Text, std::vector<std::string>& Names) {
  bool added = false;
  ScanNames(Text, [&](const std::string& n) {
    std::string name = LowerCase(Trim(n));
    for (const std::string& known : Names)
      if (SameText(known, name)) return true;
    Names.push_back(name);
    added = true;
    return true;
  });
  return added;
}

void ReplacePowerOperators(const std::string& Text, const std::string& FunctionName,
                           std::string& Result) {
  TTextBudget::CheckSize(Text.size());
  TTextBudget budget;
  std::string s = " " + Text;
  // one rewrite per "^" of the text (a function name with a "^" would never end)
  size_t powers = static_cast<size_t>(std::count(Text.begin(), Text.end(), '^'));
  const std::string call = FunctionName + "(";
  size_t from = 0;  // no "^" in front of it
  size_t p;
  while ((p = s.find('^', from)) != std::string::npos) {
    if (powers-- == 0) throw EQWError("The expression is too long to be rewritten");
    // right operand: a signed number, a name with its arguments, or a group
    size_t r = SkipWhite0(s, p + 1);
    size_t e = r;
    if (e < s.size() && (s[e] == '+' || s[e] == '-')) ++e;
    if (e < s.size() && (IsTextDigit(s[e]) || s[e] == '.')) {
      e = NumberEnd(s, e, true);
    } else if (e < s.size() && IsTextNameStart(s[e])) {
      while (e < s.size() && (IsTokenChar(s[e]) || s[e] == '.')) ++e;
      if (e < s.size() && s[e] == '(') {
        size_t close = MatchingClose(s, e);
        e = close == std::string::npos ? s.size() : close + 1;
      }
    } else if (e < s.size() && s[e] == '(') {
      size_t close = MatchingClose(s, e);
      e = close == std::string::npos ? s.size() : close + 1;
    }
    // left operand: a group (with the name of a call in front) or a run of
    // letters, digits, "_" and "." (with the exponent sign of a number)
    size_t q = p;
    while (q > 0 && IsWhite(s[q - 1])) --q;
    size_t l = q;
    if (l > 0 && s[l - 1] == ')') {
      l = static_cast<size_t>(FindOpeningBracket(s, static_cast<int32_t>(l)) - 1);
      while (l > 0 && (IsTokenChar(s[l - 1]) || s[l - 1] == '.')) --l;
    } else {
      while (l > 0 && (IsTokenChar(s[l - 1]) || s[l - 1] == '.')) --l;
      // 1e-5: exponent digits behind the sign after the "e" of a mantissa
      bool digitsOnly = l < q;
      for (size_t m = l; m < q && digitsOnly; ++m) digitsOnly = IsTextDigit(s[m]);
      if (digitsOnly && l >= 3 && (s[l - 1] == '+' || s[l - 1] == '-') &&
          (s[l - 2] == 'e' || s[l - 2] == 'E')) {
        size_t m = l - 2;
        size_t st = m;
        while (st > 0 && (IsTextDigit(s[st - 1]) || s[st - 1] == '.')) --st;
        if (st < m && (st == 0 || !IsTokenChar(s[st - 1]))) l = st;
      }
    }
    // name(left,right) in place of left^right
    budget.Spend(2 * (s.size() - l) + call.size() + 1);
    s.insert(e, 1, ')');
    s[p] = ',';
    s.insert(l, call);
    TTextBudget::CheckSize(s.size());
    from = l;
  }
  Result = s.substr(1);
}

void NormalizePowerText(const std::string& Text, std::string& Result) {
  TTextBudget::CheckSize(Text.size());
  std::string s;
  s.reserve(Text.size());
  for (char c : LowerCase(Text))
    if (!IsWhite(c)) s += c;
  if (PowerCallNesting(s) > MaxPowerCallNesting)
    throw EQWError("The powers of the expression are nested too deeply");
  TTextBudget budget;
  std::string r;
  r.reserve(s.size());
  NormalizePowers(s, r, 0, budget);
  Result = std::move(r);
}

void SimplifySigns(std::string& Text) {
  // each rewrite leaves no pair of its kind in front of it: the search goes
  // on where it stands
  ReplaceAllPairs(Text, "--", ' ', '+');
  size_t p = 0;
  while ((p = Text.find("**", p)) != std::string::npos) {
    Text[p] = '^';
    Text[p + 1] = ' ';
  }
  p = 0;
  while ((p = Text.find("++", p)) != std::string::npos) Text[p] = ' ';
  p = 0;
  while ((p = Text.find("+-", p)) != std::string::npos) Text[p] = ' ';
  p = 0;
  while ((p = Text.find("-+", p)) != std::string::npos) Text[p + 1] = ' ';
  p = 0;
  while ((p = Text.find("++", p)) != std::string::npos) Text[p] = ' ';
}

int32_t SplitSumTerms(const std::string& Text, std::vector<std::string>& Added,
                      std::vector<std::string>& Subtracted) {
  Added.clear();
  Subtracted.clear();
  const std::string& s = Text;
  size_t i = SkipWhite0(s, 0);
  char sign = '+';
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) sign = s[i++];
  size_t start = i;
  auto push = [&](size_t end) {
    (sign == '+' ? Added : Subtracted).push_back(TrimRightWhite(s, start, end));
  };
  ScanTopLevel(s, i, [&](size_t k) {
    if (s[k] == '+' || s[k] == '-') {
      push(k);
      sign = s[k];
      start = k + 1;
    }
    return true;
  });
  push(s.size() < start ? start : s.size());
  return static_cast<int32_t>(Added.size() + Subtracted.size());
}

int32_t SplitProductFactors(const std::string& Text, std::vector<std::string>& Multiplied,
                            std::vector<std::string>& Divided) {
  Multiplied.clear();
  Divided.clear();
  const std::string& s = Text;
  size_t start = SkipWhite0(s, 0);
  size_t end = s.size();
  bool divided = false;
  auto push = [&](size_t to) {
    (divided ? Divided : Multiplied).push_back(TrimRightWhite(s, start, to));
  };
  ScanTopLevel(s, start, [&](size_t k) {
    if (s[k] == '*' || s[k] == '/') {
      push(k);
      divided = s[k] == '/';
      start = k + 1;
    } else if (s[k] == '+' || s[k] == '-') {
      end = k;
      return false;
    }
    return true;
  });
  push(end < start ? start : end);
  return static_cast<int32_t>(Multiplied.size() + Divided.size());
}

bool SplitPower(const std::string& Text, std::string& Base, std::string& Exponent) {
  int depth = 0;
  size_t last = std::string::npos;
  for (size_t i = 0; i < Text.size(); ++i) {
    char c = Text[i];
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (c == '^' && depth == 0) {
      last = i;
    }
  }
  if (last == std::string::npos) return false;
  Base = Trim(Text.substr(0, last));
  Exponent = Trim(Text.substr(last + 1));
  return true;
}

void SimplifySumText(const std::string& Text, std::string& Result) {
  TTextBudget budget(MaxSimplifyWork);
  std::string r;
  SimplifySum(Text, r, 0, budget);
  Result = std::move(r);
}

int32_t ParseArgumentList(const std::string& Text, int32_t Pos, std::vector<std::string>* Args) {
  if (Args) Args->clear();
  if (Pos < 1 || Pos > static_cast<int32_t>(Text.size()) || Text[Pos - 1] != '(') return Pos;
  const std::string& s = Text;
  int depth = 0;
  size_t fragmentStart = static_cast<size_t>(Pos);
  size_t i = static_cast<size_t>(Pos) - 1;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth == 0) break;
    } else if (c == ',' && depth == 1) {
      if (Args) Args->push_back(s.substr(fragmentStart, i - fragmentStart));
      fragmentStart = i + 1;
    }
  }
  size_t end = i < s.size() ? i : s.size();
  if (Args && (!Args->empty() || end > fragmentStart)) Args->push_back(s.substr(fragmentStart, end - fragmentStart));
  if (i >= s.size()) return static_cast<int32_t>(s.size()) + 1;
  return static_cast<int32_t>(SkipWhite0(s, i + 1)) + 1;
}

int32_t ScanNumber(const std::string& Text, int32_t Pos, double* Value) {
  if (Pos < 1) Pos = 1;
  size_t b = static_cast<size_t>(Pos) - 1;
  if (b > Text.size()) return Pos;
  size_t e = NumberEnd(Text, b, false);
  if (Value) {
    std::string number = Text.substr(b, e - b);
    if (!TryStrToFloat(number, *Value))
      throw EQWError("'" + number + "' is not a valid floating point value");
  }
  return static_cast<int32_t>(SkipWhite0(Text, e)) + 1;
}

int32_t SkipWhite(const std::string& Text, int32_t Pos) {
  if (Pos < 1) return Pos;
  return static_cast<int32_t>(SkipWhite0(Text, static_cast<size_t>(Pos) - 1)) + 1;
}

int32_t SkipSquareBrackets(const std::string& Text, int32_t Pos) {
  if (Pos < 1 || Pos > static_cast<int32_t>(Text.size()) || Text[Pos - 1] != '[') return Pos;
  int depth = 0;
  for (size_t i = static_cast<size_t>(Pos) - 1; i < Text.size(); ++i) {
    if (Text[i] == '[') {
      ++depth;
    } else if (Text[i] == ']') {
      if (--depth == 0) return static_cast<int32_t>(i) + 2;
    }
  }
  return static_cast<int32_t>(Text.size()) + 1;
}

int32_t FindOpeningBracket(const std::string& Text, int32_t Pos) {
  if (Pos > static_cast<int32_t>(Text.size())) Pos = static_cast<int32_t>(Text.size());
  int depth = 0;
  for (int32_t i = Pos; i >= 1; --i) {
    char c = Text[static_cast<size_t>(i) - 1];
    if (c == ')') {
      ++depth;
    } else if (c == '(') {
      if (--depth <= 0) return i;
    }
  }
  return 1;
}

std::string ExtractBracketText(const std::string& Text, int32_t Pos) {
  if (Pos < 1 || Pos > static_cast<int32_t>(Text.size()) || Text[Pos - 1] != '(') return "";
  size_t open = static_cast<size_t>(Pos) - 1;
  size_t close = MatchingClose(Text, open);
  if (close == std::string::npos) return "";
  return Text.substr(open + 1, close - open - 1);
}

int32_t SplitPowerArguments(const std::string& Text, int32_t Pos, std::string& Arg1,
                            std::string& Arg2) {
  Arg1.clear();
  Arg2.clear();
  if (Pos < 1 || Pos > static_cast<int32_t>(Text.size())) return 0;
  const std::string& s = Text;
  size_t b = static_cast<size_t>(Pos) - 1;
  size_t comma = std::string::npos;
  size_t close = s.size();
  int depth = 0;
  for (size_t i = b; i < s.size(); ++i) {
    char c = s[i];
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth == 0) {
        close = i;
        break;
      }
      --depth;
    } else if (c == ',' && depth == 0 && comma == std::string::npos) {
      comma = i;
    }
  }
  if (comma == std::string::npos) {
    Arg1 = s.substr(b, close - b);
  } else {
    Arg1 = s.substr(b, comma - b);
    Arg2 = s.substr(comma + 1, close - comma - 1);
  }
  return static_cast<int32_t>(close) + 1;
}

void RemoveWhiteSpace(std::string& Text) {
  std::string r;
  r.reserve(Text.size());
  for (char c : Text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') r += c;
  Text = std::move(r);
}

void CompactLowerText(const std::string& Text, std::string& Result) {
  std::string s = Text;
  RemoveWhiteSpace(s);
  Result = LowerCase(s);
}

void PrepareFormulaText(std::string& Text) {
  // a text without blanks, tabs and line ends stays as it is
  bool blank = false;
  for (char c : Text)
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      blank = true;
      break;
    }
  if (!blank) return;
  std::string s;
  s.reserve(Text.size());
  size_t quotes = 0;
  for (char c : Text) {
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (c == '"') ++quotes;
    s += c;
  }
  const bool keepQuoted = quotes > 0 && quotes % 2 == 0;
  std::string r;
  r.reserve(s.size());
  bool inQuotes = false;
  for (char c : s) {
    if (c == '"') inQuotes = !inQuotes;
    if (c == ' ' && !(keepQuoted && inQuotes)) continue;
    r += c;
  }
  Text = std::move(r);
}

int32_t QuotePositions(const std::string& Text, std::vector<int32_t>& Positions) {
  Positions.clear();
  for (size_t i = 0; i < Text.size(); ++i)
    if (Text[i] == '"') Positions.push_back(static_cast<int32_t>(i) + 1);
  return static_cast<int32_t>(Positions.size());
}

}  // namespace qw

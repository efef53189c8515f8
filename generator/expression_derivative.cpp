/*
 * Differentiates an expression by recursion on its text. DifferentiateExpression normalises the
 * text and passes it to DifferentiateText, which splits it into signed terms and those into
 * factors; a compound factor goes back to DifferentiateExpression and a call goes to
 * DifferentiateFunction, which returns there with its arguments. DifferentiateText and its helpers
 * use an empty string for a zero derivative, while DifferentiateExpression hands out "0" instead,
 * so a test for one form misses the other. The whole recursion shares one budget per thread, which
 * starts afresh when the outermost scope opens.
 */
#include "generator/expression_derivative.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "foundation/text_utils.h"
#include "modeltext/expressions/expression_text.h"

namespace qw {

namespace {

// the budget of one top-level call
struct TDerivativeBudget {
  int32_t depth = 0;
  // Characters of the texts charged so far. It does not fall when a scope closes, so many small
  // texts can use it up as well as one large one.
  size_t work = 0;
  int32_t users = 0;
};
thread_local TDerivativeBudget Budget;

// Each nested function call opens three levels (the function, its argument expression, that
// expression's text), so the limit of 400 is reached after about 130 nested calls.
struct TBudgetScope {
  TBudgetScope() {
    // No live scope means a new top-level call, so the work spent by an earlier one is cleared
    // here, also when that one ended in an exception.
    if (Budget.users++ == 0) Budget = TDerivativeBudget{0, 0, 1};
    if (++Budget.depth > MaxDerivativeNesting) {
      // The destructor does not run for an object whose constructor throws, so both counters are
      // taken back by hand.
      --Budget.depth;
      --Budget.users;
      throw EDerivativeError("The expression is nested too deeply to be differentiated");
    }
  }
  ~TBudgetScope() {
    --Budget.depth;
    --Budget.users;
  }
  TBudgetScope(const TBudgetScope&) = delete;
  TBudgetScope& operator=(const TBudgetScope&) = delete;
};

void Charge(const std::string& text) {
  Budget.work += text.size();
  if (text.size() > MaxDerivativeTextLength || Budget.work > MaxDerivativeWork)
    throw EDerivativeError("The derivative of the expression is too long");
}

bool IsOne(const std::string& s) { return s == "1" || s == "+1"; }

bool ReadsAsNumber(const std::string& s, double* value = nullptr) {
  double v = 0.0;
  if (s.empty() || !TryStrToFloat(s, v)) return false;
  if (value) *value = v;
  return true;
}

// A + or - at any depth brings the brackets, so sin(x+1) becomes (sin(x+1)); the extra pair does
// not change the value.
std::string Bracketed(const std::string& s) { return IsSingleTerm(s) ? s : "(" + s + ")"; }

std::string DropPlus(const std::string& s) { return !s.empty() && s[0] == '+' ? s.substr(1) : s; }

// the "-" or "+" at i belongs to the exponent of a number such as 1e-5
bool ExponentSign(const std::string& s, size_t i) {
  if (i < 2 || (s[i - 1] != 'e' && s[i - 1] != 'E')) return false;
  size_t k = i - 1;
  size_t digits = 0;
  // Walks back over the mantissa: in 1e-5 it reaches the start with one digit, in x1e-5 it stops
  // at the letter x, so x1e is a name and the minus a subtraction.
  while (k > 0 && (std::isdigit(static_cast<unsigned char>(s[k - 1])) || s[k - 1] == '.')) {
    --k;
    if (s[k] != '.') ++digits;
  }
  if (digits == 0) return false;
  if (k > 0) {
    const char c = s[k - 1];
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') return false;
  }
  return i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]));
}

// Serves two levels: for a term Coef is its sign, for a factor 1 means multiplied by and -1
// divided by. Factors is filled for terms only.
struct TTermNode {
  double Coef = 1.0;
  std::string Text;
  std::string Derivative;
  std::vector<TTermNode> Factors;
};

bool WrappedInBrackets(const std::string& s) {
  // The inside has to balance by itself: (a)*(b) also starts and ends with brackets, but its
  // inside a)*(b closes before it opens.
  return s.size() >= 2 && s.front() == '(' && s.back() == ')' && IsBalanced(s.substr(1, s.size() - 2));
}

void SplitTerms(std::string S, bool additive, std::vector<TTermNode>& nodes, double outerSign);

void AddNode(std::string part, bool additive, std::vector<TTermNode>& nodes, double outerSign) {
  double sign = 1.0;
  if (!part.empty() && part[0] == (additive ? '-' : '/')) sign = -1.0;
  if (!part.empty() && (additive ? (part[0] == '+' || part[0] == '-') : (part[0] == '*' || part[0] == '/')))
    part.erase(0, 1);
  bool unwrapped = false;
  while (WrappedInBrackets(part)) {
    part = part.substr(1, part.size() - 2);
    unwrapped = true;
  }
  // A bracketed sum is dissolved into the same list with its sign carried in: a-(b-c) gives a with
  // 1, b with -1 and c with 1. A bracketed factor stays whole and is split later by its own
  // DifferentiateExpression call.
  if (additive && unwrapped) {
    SplitTerms(part, true, nodes, sign * outerSign);
    return;
  }
  TTermNode n;
  n.Coef = sign * outerSign;
  n.Text = part;
  nodes.push_back(std::move(n));
}

void SplitTerms(std::string S, bool additive, std::vector<TTermNode>& nodes, double outerSign) {
  TBudgetScope scope;
  while (WrappedInBrackets(S)) S = S.substr(1, S.size() - 2);
  int32_t depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < S.size(); ++i) {
    const char c = S[i];
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (depth == 0 && i > start &&
               (additive ? ((c == '+' || c == '-') && !ExponentSign(S, i)) : (c == '*' || c == '/'))) {
      // The operator stays at the head of the next part, where AddNode reads it as sign or
      // division. The test i > start keeps a leading sign from cutting off an empty part.
      AddNode(S.substr(start, i - start), additive, nodes, outerSign);
      start = i;
    }
  }
  if (start < S.size()) AddNode(S.substr(start), additive, nodes, outerSign);
}

// A name other than v counts as a constant.
std::string DifferentiateAtom(const std::string& text, const std::string& v) {
  if (ReadsAsNumber(text)) return "";
  return text == v ? "1" : "";
}

// Writes the exponent without plus sign and leading zeros: 1E+20 becomes 1E20 and 1E-05 becomes
// 1E-5. Fourteen digits also hide the rounding of a difference, so 1.1-1.0 prints as 0.1.
std::string GeneralFormat14(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14G", x);
  std::string s(buf);
  const size_t e = s.find('E');
  if (e != std::string::npos) {
    size_t k = e + 1;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) {
      if (s[k] == '+') {
        s.erase(k, 1);
      } else {
        ++k;
      }
    }
    while (k + 1 < s.size() && s[k] == '0') s.erase(k, 1);
  }
  return s;
}

std::string DifferentiateFunction(const std::string& text, const std::string& v);

std::string DifferentiateText(const std::string& E, const std::string& v) {
  TBudgetScope scope;
  std::vector<TTermNode> terms;
  SplitTerms(E, true, terms, 1.0);
  std::string result;
  int32_t n = 0;
  for (TTermNode& term : terms) {
    SplitTerms(term.Text, false, term.Factors, 1.0);
    for (TTermNode& f : term.Factors) {
      switch (ClassifyFactor(f.Text)) {
        case 0: f.Derivative = DifferentiateAtom(f.Text, v); break;
        case 1: f.Derivative = DifferentiateExpression(f.Text, v, true); break;
        default: f.Derivative = DifferentiateFunction(f.Text, v); break;
      }
      Charge(f.Derivative);
    }
    // product rule
    std::string dt;
    const size_t m = term.Factors.size();
    // One product per factor j, with that factor replaced by its derivative: for x*y/z by z only j
    // = 2 survives and gives x*y*(-power(z,-2)).
    for (size_t j = 0; j < m; ++j) {
      std::string p;
      bool zero = false;
      for (size_t i = 0; i < m && !zero; ++i) {
        const TTermNode& fi = term.Factors[i];
        const std::string o = i == 0 ? "" : (fi.Coef > 0 ? "*" : "/");
        if (i != j) {
          if (fi.Text.empty()) {
            zero = true;
          } else if (!p.empty() && IsOne(fi.Text)) {
          } else if (IsSingleTerm(fi.Text)) {
            // A leading 1 is dropped before a multiplication, so x*y by x gives y; before a
            // division it has to stay as the numerator.
            if (o == "*" && p == "1") {
              p = fi.Text;
            } else {
              p += o + fi.Text;
            }
          } else {
            p += o + "(" + fi.Text + ")";
          }
        } else if (fi.Coef > 0) {
          // Only the empty form removes the product. A bracketed sum without the variable has the
          // derivative "0", so (a+b)*x by x gives 0*x+(a+b).
          if (fi.Derivative.empty()) {
            zero = true;
          } else if (!p.empty() && IsOne(fi.Derivative)) {
          } else {
            p += o + Bracketed(fi.Derivative);
          }
        } else {
          // d(1/F) = -F'/F^2
          if (fi.Derivative.empty() || fi.Derivative == "0") {
            zero = true;
          } else if (IsOne(fi.Derivative)) {
            // The minus goes inside the brackets so that it does not follow the multiplication
            // sign directly.
            p += "*(-power(" + fi.Text + ",-2))";
          } else {
            p += "*(-power(" + fi.Text + ",-2))*" + Bracketed(fi.Derivative);
          }
        }
        Charge(p);
      }
      if (zero || p.empty()) continue;
      if (!dt.empty()) dt += "+";
      dt += p;
      Charge(dt);
    }
    term.Derivative = dt;
    if (dt.empty()) continue;
    // Counts the terms that left something, because the + is written between them and not before
    // the first.
    ++n;
    if (term.Coef > 0) {
      if (n > 1) result += "+";
      result += dt;
    } else {
      // dt may itself be a sum, so the minus has to cover all of it: y-x*z by x gives -(z).
      result += "-(" + dt + ")";
    }
    Charge(result);
  }
  return result;
}

// A derivative of 1 adds nothing, but "0" is kept as the factor *0, so a call with a constant
// argument still leaves text in the result.
std::string ChainFactor(const std::string& du) {
  const std::string d = Bracketed(DropPlus(du));
  return IsOne(d) ? "" : "*" + d;
}

std::string DifferentiatePower(const std::string& bIn, const std::string& eIn, const std::string& v) {
  const std::string db = DifferentiateExpression(bIn, v, true);
  const std::string de = DifferentiateExpression(eIn, v, true);
  double ev = 0.0;
  const bool eNumber = ReadsAsNumber(eIn, &ev);
  const std::string e = Bracketed(eIn);
  const std::string dbB = Bracketed(db);
  const std::string bf = Bracketed(bIn);  // the base as a factor or divisor
  // An exponent that depends on the variable needs the logarithm of the base. The comparison is
  // with "0" because DifferentiateExpression does not return an empty text.
  if (de != "0") {
    const std::string dE = Bracketed(DropPlus(de));
    const std::string b = DropPlus(bIn);
    if (dE == "1") return "power(" + b + "," + e + ")*(ln(" + b + ")+" + e + "*" + dbB + "/" + Bracketed(b) + ")";
    return "power(" + b + "," + e + ")*(" + dE + "*ln(" + b + ")+" + e + "*" + dbB + "/" + Bracketed(b) + ")";
  }
  const std::string B = db == "1" ? "" : "*" + dbB;
  // A constant exponent known only by name stays symbolic: power(x,n) gives n*power(x,n-1).
  if (!eNumber) return e + "*power(" + bIn + "," + e + "-1)" + B;
  // Numeric exponents avoid power where they can: 3 gives 3*sqr(x) and 2 gives 2*x, while 0.5
  // gives 0.5*power(x,-0.5) with the new exponent already computed.
  if (ev == 3.0) return "3*sqr(" + bIn + ")" + B;
  if (ev == 2.0) return "2*" + bf + B;
  if (ev == 1.0) return "1" + B;
  return e + "*power(" + bIn + "," + GeneralFormat14(ev - 1.0) + ")" + B;
}

std::string DifferentiateFunction(const std::string& text, const std::string& v) {
  TBudgetScope scope;
  // The caller has seen ClassifyFactor return 2 for this text, so a bracket exists and has a name
  // before it; without one the position arithmetic below would be meaningless.
  const size_t open = text.find('(');
  const std::string f = LowerCase(text.substr(0, open));
  std::vector<std::string> args;
  ParseArgumentList(text, static_cast<int32_t>(open) + 1, &args);
  const std::string call = text.substr(0, std::min<size_t>(text.size(), 40));
  if (args.empty()) throw EDerivativeError("Cannot differentiate \"" + call + "\": the call has no arguments");
  const std::string& u = args[0];
  if (f == "if") {
    if (args.size() != 4) throw EDerivativeError("Cannot differentiate \"" + call + "\": \"if\" needs four arguments");
    // The first argument is copied unchanged, so the derivative selects the same branch as the
    // function: if(a,x,0,y) by x becomes if(a,1,0,0).
    return "if(" + u + "," + DifferentiateExpression(args[1], v, true) + "," +
           DifferentiateExpression(args[2], v, true) + "," + DifferentiateExpression(args[3], v, true) + ")";
  }
  if (f == "power") {
    if (args.size() != 2) throw EDerivativeError("Cannot differentiate \"" + call + "\": \"power\" needs two arguments");
    return DifferentiatePower(args[0], args[1], v);
  }
  const std::string du = DifferentiateExpression(u, v, true);
  if (f == "step" || f == "_dstep") {
    if (args.size() != 5) throw EDerivativeError("Cannot differentiate \"" + call + "\": \"" + f + "\" needs five arguments");
    std::string r = (f == "step" ? "_dstep" : "_ddstep") + text.substr(open);
    // the library's step derivatives are taken by the step's own parameter
    // (0 at x0, 1 at x1): by x they are divided by x1 - x0
    double x0 = 0.0, x1 = 0.0;
    if (ReadsAsNumber(args[1], &x0) && ReadsAsNumber(args[3], &x1)) {
      // step(t,0,0,2,1) by t gives _dstep(t,0,0,2,1)/2, and differentiating that again gives
      // _ddstep(t,0,0,2,1)/2/2. A span of exactly 1 needs no division.
      if (x1 - x0 != 1.0) r += "/" + GeneralFormat14(x1 - x0);
    } else {
      r += "/((" + args[3] + ")-(" + args[1] + "))";
    }
    if (du == "1") return r;
    if (du == "0") return "";
    return r + "*" + Bracketed(du);
  }
  const std::string a = DropPlus(u);
  std::string r;
  if (f == "sin") {
    r = "cos(" + a + ")";
  } else if (f == "cos") {
    // The leading minus makes DifferentiateText put the whole text in brackets: cos(2*t) by t ends
    // as (-sin(2*t)*2).
    r = "-sin(" + a + ")";
  } else if (f == "exp") {
    r = "exp(" + a + ")";
  } else if (f == "ln") {
    r = "1.0/(" + a + ")";
  } else if (f == "sqrt") {
    r = "0.5/sqrt(" + a + ")";
  } else if (f == "sqr") {
    r = "2*(" + a + ")";
  } else if (f == "tan") {
    r = "1/sqr(cos(" + a + "))";
  } else if (f == "ctan") {
    r = "-1/sqr(sin(" + a + "))";
  } else if (f == "sign" || f == "heavi") {
    r = "0*(" + a + ")";
  } else if (f == "abs") {
    r = "sign(" + a + ")";
  } else {
    throw EDerivativeError("Cannot differentiate \"" + call + "\": the derivative of the function \"" + f +
                           "\" is not known");
  }
  return r + ChainFactor(du);
}

}  // namespace

bool IsBalanced(const std::string& Text) {
  int32_t depth = 0;
  for (char c : Text) {
    if (c == '(') ++depth;
    // Fails at the first closing bracket that has no partner, since equal counts alone would
    // accept )(.
    if (c == ')' && --depth < 0) return false;
  }
  return depth == 0;
}

bool IsSingleTerm(const std::string& Text) { return Text.find_first_of("+-") == std::string::npos; }

int32_t ClassifyFactor(const std::string& Text) {
  int32_t depth = 0;
  for (size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (depth == 0 && (c == '*' || c == '/' || ((c == '+' || c == '-') && !ExponentSign(Text, i)))) {
      return 1;
    }
  }
  const size_t open = Text.find('(');
  // A bracket at position 0 has no name before it, so (x) is not taken for a call.
  if (open != std::string::npos && open > 0) {
    const char b = Text[open - 1];
    if (b != '*' && b != '+' && b != '-' && b != '/') return 2;
  }
  return 0;
}

std::string DifferentiateExpression(const std::string& Expression, const std::string& Variable, bool KeepCase) {
  // The scope has to open before Charge is reached, because it may have to reset the budget that
  // Charge counts in.
  TBudgetScope scope;
  std::string e;
  for (char c : Expression)
    if (c != ' ') e += c;
  // Variable is not lower-cased with the text, so without KeepCase it has to be given in lower
  // case to match.
  if (!KeepCase) e = LowerCase(e);
  std::string r;
  // The splitters know only + - * and /, so power operators have to become calls of power before
  // the text is split.
  ReplacePowerOperators(e, "power", r);
  SimplifySigns(r);
  Charge(r);
  std::string d = DifferentiateText(r, Variable);
  if (Trim(d).empty()) d = "0";
  return d;
}

}  // namespace qw

/*
 * Prints expanded polynomials as source text and translates the names in model expressions. A
 * polynomial goes from PrintPoly through PrintTermList and PrintTerm to PrintedSymbol; the two
 * Write functions build such terms themselves and pass the text to the current writer's Let. The
 * two counters change while text is printed, so printing the same sum twice counts it twice.
 * TranslateExpression depends on TranslationMode, GenerationModel and GenerationObject as they
 * stand at the time of the call.
 */
#include "generator/expression_printing.h"

#include <cmath>
#include <cstdlib>

#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "generator/polyglot.h"
#include "generator/symbols.h"
#include "model/custom_object.h"
#include "model/identifiers.h"
#include "modeltext/expressions/expression_text.h"
#include "modeltext/expressions/function_library.h"

namespace qw {

int32_t AdditionCount = 0;
int32_t MultiplicationCount = 0;
uint8_t TranslationMode = 2;
TQWCustomObject* GenerationModel = nullptr;
TQWCustomObject* GenerationObject = nullptr;

namespace {

// A line is broken after the term that takes it past this length, so terms stay whole and a line
// may be longer by up to one term.
constexpr size_t kLineLength = 80;

}  // namespace

std::string PrintedSymbol(int32_t s) {
  if (s == 0) {
    AppMessageDlg("Decrease characteristic size or equations might be incorrect!", mtCustom, mbOK);
    return "0";
  }
  if (s >= 1 && s <= N_Global_Symbols && static_cast<size_t>(s) < SymbolNames.size())
    return SymbolNames[static_cast<size_t>(s)];
  TQWPolyglot& w = CurrentWriter();
  // Numbers above N_Global_Symbols index the auxiliary array from 1: with 10 named symbols, symbol
  // 13 is element 3.
  return w.Elem(w.FieldPtr("_", "_"), {IntToStr(s - N_Global_Symbols)});
}

std::string PrintTerm(const TExpandedTerm& record, double c) {
  if (std::fabs(c) <= PolyZeroEps) return {};
  const bool factors = record.FactorCount > 0;
  std::string C = GeneratedNumber(c);
  if (factors) {
    C += "*";
    ++MultiplicationCount;
  }
  ++AdditionCount;
  std::string result = c > 0 ? "+" : "";
  if (std::fabs(std::fabs(c) - 1.0) < PolyZeroEps && factors) {
    // A coefficient of 1 or -1 before factors is left out and its multiplication taken back: -1
    // with a squared and b prints -a*a*b and counts two.
    --MultiplicationCount;
    C = c < 0 ? "-" : "";
  }
  result += C;
  bool first = true;
  for (int32_t i = 1; i <= record.FactorCount && i <= MaxTermFactors; ++i)
    for (int32_t e = 0; e < record.FactorExponent[i]; ++e) {
      if (!first) {
        result += "*";
        ++MultiplicationCount;
      }
      first = false;
      result += PrintedSymbol(record.FactorSymbol[i]);
    }
  return result;
}

std::string PrintTermList(const TExpandedPoly& records) {
  if (records.empty()) return "0";
  std::string result, line;
  bool first = true;
  for (const TExpandedTerm& r : records) {
    std::string t = PrintTerm(r, r.Coef);
    if (t.empty()) continue;
    if (first) {
      // a leading sign is no operation
      if (t[0] == '+') t.erase(0, 1);
      // PrintTerm has counted an addition for each printed term, one more than the sum contains.
      --AdditionCount;
      first = false;
    }
    line += t;
    if (line.size() > kLineLength) {
      result += line + "\r\n";
      line = "  ";
    }
  }
  return result + line;
}

std::string PrintPoly(const Reihe* poly) {
  TExpandedPoly list;
  ExpandPoly(poly, list);
  std::string s = PrintTermList(list);
  FreeExpandedPoly(list);
  return s;
}

void WriteProductSymbol(const std::vector<int32_t>& symbols, int32_t s) {
  TExpandedTerm r;
  r.Coef = 1.0;
  for (int32_t f : symbols) {
    if (r.FactorCount >= MaxTermFactors) break;
    ++r.FactorCount;
    // Slots count from 1, and a symbol listed twice takes two slots instead of a higher exponent.
    r.FactorSymbol[r.FactorCount] = std::abs(f);
    r.FactorExponent[r.FactorCount] = 1;
  }
  TQWPolyglot& w = CurrentWriter();
  w.Let(PrintedSymbol(s), PrintTermList({r}));
}

void WriteSumSymbol(const std::vector<int32_t>& symbols, const std::vector<int32_t>& coefficients, int32_t n, int32_t s) {
  TExpandedPoly list;
  for (int32_t i = 0; i < n && static_cast<size_t>(i) < symbols.size() && static_cast<size_t>(i) < coefficients.size(); ++i) {
    TExpandedTerm r;
    r.Coef = coefficients[static_cast<size_t>(i)];
    // Symbol 0 must stay without a factor, since PrintedSymbol(0) shows a warning and prints 0.
    if (symbols[static_cast<size_t>(i)] != 0) {
      r.FactorCount = 1;
      r.FactorSymbol[1] = std::abs(symbols[static_cast<size_t>(i)]);
      r.FactorExponent[1] = 1;
    }
    list.push_back(r);
  }
  TQWPolyglot& w = CurrentWriter();
  w.Let(PrintedSymbol(s), PrintTermList(list));
}

void MapIdentifierName(std::string& name) {
  // Tested before the identifier list, so in mode 2 a model identifier called x does not replace
  // the parameter.
  if (TranslationMode == 2 && (name == "x" || name == "v")) {
    name = "_" + name;
    return;
  }
  if (TranslationMode == 3 && (name == "p1" || name == "p2")) {
    name = "_" + name;
    return;
  }
  if (!GenerationModel || !GenerationModel->IdentifierList) return;
  if (TIdentifier* id = GenerationModel->IdentifierList->FindByName(name))
    name = CurrentWriter().FieldPtr("_", GenerationPathToName(GenerationModel) + Trim(id->Name));
}

void ConvertFunctionCall(std::string& args, const std::string& name) {
  LibraryFunctionArgsToCompile(name, args, GenerationObject);
}

void TranslateExpression(std::string& text) {
  ScanExpressionIdents(
      text, [](std::string& token, TQWCustomObject*) { MapIdentifierName(token); },
      [](std::string& name, std::string& args) { ConvertFunctionCall(args, name); }, GenerationModel);
}

}  // namespace qw

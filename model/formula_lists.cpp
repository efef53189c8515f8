/*
 * Evaluates formula texts with the one global calculator, and turns reader error codes into
 * messages. A one-off evaluation first tries the text as a plain number; otherwise it opens a
 * scope that binds "t", the identifiers of a list and the variables of its model, compiles the
 * text into a temporary evaluator list and calculates that. The contour functions apply this to
 * symbolic point coordinates, or rename and register their texts. Scopes must not be nested: an
 * inner one replaces the bindings of the outer one and puts back just the object scope.
 */
#include "model/formula_lists.h"

#include <exception>
#include <string_view>
#include <utility>

#include "foundation/contours/contour.h"
#include "foundation/contours/curve_segment.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/custom_object.h"
#include "model/identifiers.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/expression_text.h"

namespace qw {

// Scans once from left to right, so an Arg that itself contains "%s" or "%%" is copied as it is.
// Just the first placeholder is filled: "%s of %s" with "x" gives "x of %s". A "%" that starts
// nothing known stays in the text.
std::string FormatOneArg(const std::string& Text, const std::string& Arg) {
  std::string r;
  bool filled = false;
  for (size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] != '%') {
      r += Text[i];
      continue;
    }
    if (Text.compare(i, 2, "%%") == 0) {
      r += '%';
      ++i;
    } else if (!filled && Text.compare(i, 2, "%s") == 0) {
      r += Arg;
      filled = true;
      ++i;
    } else if (!filled && Text.compare(i, 4, "%0:s") == 0) {
      r += Arg;
      filled = true;
      // Together with the loop's own step this passes the four characters of "%0:s".
      i += 3;
    } else {
      r += '%';
    }
  }
  return r;
}

namespace {

// the names the calculator knows without a lookup
bool IsCalculatorConstant(const std::string& Name) {
  static const char* const kConstants[] = {"pi", "e", "rtod", "dtor", "mtoi", "itom", "ntop", "pton"};
  for (const char* c : kConstants)
    if (Name == c) return true;
  return false;
}

// The calculator is set up on first use, so callers need no start-up order of their own.
TParser& Calculator() {
  if (!GlobalParser) InitStandardFunctions();
  return *GlobalParser;
}

// The global calculator set up for the scope of a list: "t" bound to a cell
// of the caller, identifiers through the list, user variables through its
// model. Cleared again (and the previous object scope restored) on leaving.
class TCalculatorScope {
 public:
  // without a list no identifier is known, but the constants still are
  TCalculatorScope(TIdentifierList* List, double* TimeCell, std::vector<std::string>* Unknown)
      : fParser(Calculator()), fSavedObject(fParser.LocalQWObject) {
    fParser.Clear();
    fParser.AddVariable("t", TimeCell);
    TQWCustomObject* model = List ? List->Owner : nullptr;
    // A negative result means the list does not know the name. Such names are collected for the
    // caller, except the constants, which would otherwise be reported as unknown in a formula like
    // "2*pi".
    fParser.fOnGetIdentifierReference = [List, Unknown](const std::string& Name, double*& Address) {
      Address = nullptr;
      int32_t r = List ? List->GetValueReference(Name, Address) : -1;
      if (r < 0 && Unknown && !IsCalculatorConstant(Name)) Unknown->push_back(Name);
      return r;
    };
    if (model) {
      fParser.fOnGetVariableReference = [model](const std::string& Name, TComputeSource*& Variable,
                                                TQWCustomObject*& Model) {
        return model->GetVariableReference(Name, Variable, Model);
      };
      fParser.LocalQWObject = model;
    }
  }
  ~TCalculatorScope() {
    fParser.Clear();
    fParser.LocalQWObject = fSavedObject;
  }
  TCalculatorScope(const TCalculatorScope&) = delete;
  TCalculatorScope& operator=(const TCalculatorScope&) = delete;

 private:
  // Must stay declared before fSavedObject, whose initializer reads through this reference.
  TParser& fParser;
  TQWCustomObject* fSavedObject;
};

// the text without the blanks that Trim removes, as a view
std::string_view TrimmedView(std::string_view S) {
  while (!S.empty() && static_cast<unsigned char>(S.front()) <= ' ') S.remove_prefix(1);
  while (!S.empty() && static_cast<unsigned char>(S.back()) <= ' ') S.remove_suffix(1);
  return S;
}

// step 1 of the one-off evaluation: a plain number
bool PlainNumber(const std::string& S, double& Value) {
  Value = 0;
  return TryStrToFloat(TrimmedView(S), Value);
}

double EvalInScope(TIdentifierList* List, const std::string& S, std::string* Error, bool Show) {
  double number = 0;
  // A text such as "12.5" ends here without disturbing the calculator's current set-up.
  if (PlainNumber(S, number)) return number;
  auto fail = [&](const std::string& why) {
    if (Error) *Error = why;
    if (Show) AppMessageDlg("\"" + S + "\": " + why, mtError, mbOK);
    return number;
  };
  if (TrimmedView(S).empty()) return number;
  try {
    // The order of these locals matters. The scope hands out the addresses of t and unknown, so
    // both must outlive it; the formula comes last so that its compiled units are destroyed before
    // the scope clears the calculator.
    double t = 0;
    std::vector<std::string> unknown;
    TCalculatorScope scope(List, &t, &unknown);
    TEvaluatorList formula;
    formula.AddFormula(S);
    double v = formula.Calc(0);
    if (!formula.LastError().empty()) return fail(formula.LastError());
    // the calculator has shown its unknown names itself
    if (!unknown.empty()) {
      // Just the first name that failed the lookup is named, and the calculated value is dropped,
      // since it rests on a name without a value.
      if (Error) *Error = "unknown name " + unknown.front();
      return number;
    }
    return v;
  } catch (const std::exception& e) {
    return fail(e.what());
  } catch (...) {
    return fail("unknown error");
  }
}

}  // namespace

TEvaluatorList::TEvaluatorList() = default;
// Defined here because the header only forward-declares TUnit, and destroying the unique_ptr
// elements needs the complete type.
TEvaluatorList::~TEvaluatorList() = default;

void TEvaluatorList::AddFormula(const std::string& Formula) {
  std::string text;
  NormalizePowerText(Formula, text);
  if (text.empty()) text = "0";
  // The slot and its flag are added before parsing, so when Parse throws both vectors still have
  // the same length and later formulas keep the index their position gives them.
  fEvaluators.emplace_back();
  fReported.push_back(false);
  fEvaluators.back() = Calculator().Parse(text);
}

double TEvaluatorList::Calc(int32_t Index) {
  if (Index < 0 || Index >= Count()) return 0.0;
  TUnit* unit = fEvaluators[static_cast<size_t>(Index)].get();
  if (!unit) return 0.0;
  try {
    return unit->Calc();
  } catch (const std::exception& e) {
    // A later successful calculation does not reset this text; Clear does.
    fLastError = e.what();
  } catch (...) {
    fLastError = "unknown error";
  }
  if (!fReported[static_cast<size_t>(Index)]) {
    // Set before the box is shown, so a box that throws, or a calculation repeated while it is
    // open, does not bring up another one for this formula.
    fReported[static_cast<size_t>(Index)] = true;
    try {
      AppMessageDlg(fLastError, mtError, mbOK);
    } catch (...) {
      // the box failed; the value stays 0 and the error is in LastError()
      LogCaughtException("showing a formula error");
    }
  }
  return 0.0;
}

void TEvaluatorList::Clear() {
  fEvaluators.clear();
  fReported.clear();
  fLastError.clear();
}

double EvalExpression(TIdentifierList* List, const std::string& S) { return EvalInScope(List, S, nullptr, true); }

double EvalExpression(TIdentifierList* List, const std::string& S, std::string& Error) {
  Error.clear();
  return EvalInScope(List, S, &Error, false);
}

double EvalExpressionAt(TIdentifierList* List, const std::string& S, double T) {
  double number = 0;
  if (PlainNumber(S, number)) return number;
  // The calculator gets the address of this local copy, which therefore has to be declared before
  // the scope.
  double t = T;
  TCalculatorScope scope(List, &t, nullptr);
  TEvaluatorList formula;
  formula.AddFormula(S);
  return formula.Calc(0);
}

// Each symbolic coordinate is evaluated in a scope of its own. One that fails shows its error and
// passes 0 on with its text, and the loop goes on with the remaining points.
void EvalSymbolicPoints(TIdentifierList* List, TCustomContinuum* Contour) {
  if (!Contour) return;
  for (int32_t i = 0; i < Contour->Count(); ++i) {
    TCurve* c = Contour->GetCurve(i);
    if (!c || !c->IsSymbolic()) continue;
    if (c->SymbolicXValue) {
      const std::string text = c->SymbolicX();
      c->SetXEx(text, EvalExpression(List, text));
    }
    if (c->SymbolicYValue) {
      const std::string text = c->SymbolicY();
      c->SetYEx(text, EvalExpression(List, text));
    }
  }
}

// Returns the number of replacements, not of points: a point with the old name twice in X and once
// in Y adds 3. Texts without a match are not written back, and no coordinate is evaluated again
// here.
int32_t RenameIdentInPoints(TCustomContinuum* Contour, const std::string& OldName, const std::string& NewName) {
  if (!Contour) return 0;
  int32_t total = 0;
  for (int32_t i = 0; i < Contour->Count(); ++i) {
    TCurve* c = Contour->GetCurve(i);
    if (!c) continue;
    if (c->SymbolicXValue) {
      std::string text = c->SymbolicX();
      int32_t n = ReplaceSymbol(OldName, NewName, text);
      if (n > 0) c->SetSymbolicX(text);
      total += n;
    }
    if (c->SymbolicYValue) {
      std::string text = c->SymbolicY();
      int32_t n = ReplaceSymbol(OldName, NewName, text);
      if (n > 0) c->SetSymbolicY(text);
      total += n;
    }
  }
  return total;
}

// The registry receives the raw addresses of FX and FY, so the curves must neither move nor be
// destroyed while it may still write through them.
void BindSymbolicPoints(TExpressionRegistry* Owner, TCustomContinuum* Contour) {
  if (!Owner || !Contour) return;
  for (int32_t i = 0; i < Contour->Count(); ++i) {
    TCurve* c = Contour->GetCurve(i);
    if (!c) continue;
    if (c->SymbolicXValue) Owner->RegisterExpression(c->SymbolicX(), &c->FX);
    if (c->SymbolicYValue) Owner->RegisterExpression(c->SymbolicY(), &c->FY);
  }
}

// The numbers follow no single offset, hence the table: 207 gives 304, 208 gives 2 and 209 gives
// 274.
int32_t ReaderErrorMessageNumber(int32_t Code) {
  struct TEntry {
    int32_t Code, Message;
  };
  static const TEntry kTable[] = {
      {1, 317},   {2, 318},   {3, 319},   {4, 320},   {5, 289},   {6, 290},    {7, 291},   {8, 292},
      {9, 293},   {10, 294},  {11, 295},  {12, 296},  {13, 297},  {201, 298},  {202, 299}, {203, 300},
      {204, 301}, {205, 302}, {206, 303}, {207, 304}, {208, 2},   {209, 274},  {210, 275}, {211, 276},
      {212, 277}, {213, 278}, {214, 279}, {215, 280}, {216, 281}, {217, 282},  {218, 283}, {219, 284},
      {220, 285}, {221, 287}, {222, 912}, {300, 40458}, {700, 110317},
      // codes of readings the reader itself refuses
      {kReadCodeNestedTooDeep, 305}, {kReadCodeFileCycle, 306},
  };
  for (const TEntry& e : kTable)
    if (e.Code == Code) return e.Message;
  return 272;
}

bool ErrorCodeToMessage(int32_t Code, const std::string& Arg, uint8_t Mode) {
  std::string text = GetResText(ReaderErrorMessageNumber(Code));
  if (text.empty()) text = GetResText(272);
  // With an empty Arg the text is not treated as a format, so any "%s" or "%%" in it is shown
  // literally.
  if (!Arg.empty()) text = FormatOneArg(text, Arg);
  switch (Mode) {
    case 1: AppMessageDlg(text, mtError, mbOK); return false;
    case 2: AppMessageDlg(text, mtInformation, mbOK); return false;
    case 3: return AppMessageDlg(text, mtConfirmation, mbYes | mbNo) == mrYes;
    default: return false;
  }
}

}  // namespace qw

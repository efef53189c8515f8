/*
 * Holds the library functions in one global list, finds them by name and checks or converts the
 * argument text of a call. The free functions look an entry up, mostly after dropping one trailing
 * "_", and pass the call to its Verify, VerifyEx or ArgToCompile. These split the text with
 * SplitArguments and treat each piece by the kind declared through SetArguments. Model objects and
 * full expression checks are reached through modeltext::Services(). CreateFunctionLibrary has to
 * run before functions can be added; without a library the lookups return null.
 */
#include "modeltext/expressions/function_library.h"

#include "foundation/messages.h"
#include "foundation/qw_exception.h"
#include "foundation/text_utils.h"
#include "modeltext/expressions/interpreter.h"
#include "modeltext/services.h"

namespace qw {

std::unique_ptr<TFunctionLibrary> FunctionLibrary;

namespace {
const std::string kEmptyName;

// the name without blanks and one pair of enclosing quotes
std::string Unquoted(const std::string& Text) {
  std::string n = Trim(Text);
  // Blanks outside the quotes are trimmed first, those inside stay part of the name. The size test
  // keeps a single quote character from counting as both ends of a pair.
  if (n.size() >= 2 && n.front() == '"' && n.back() == '"') n = n.substr(1, n.size() - 2);
  return n;
}

// Name less one trailing "_"
std::string_view WithoutTrailingUnderscore(std::string_view Name) {
  if (!Name.empty() && Name.back() == '_') Name.remove_suffix(1);
  return Name;
}

// the model object of a kind named Name in Model (no run-time model taken)
bool ModelHasElement(TArgumentType Kind, const std::string& Name, TQWCustomObject* Model) {
  return CallService(modeltext::Services().ModelElement, nullptr, Kind, Name, Model) != nullptr;
}

}  // namespace

// An installed VerifyExpression service decides alone. Without one, an empty text passes,
// ShowMessages has no effect, and the rest depends on whether the interpreter can translate the
// text as the given kind.
bool VerifyArgumentExpression(const std::string& Text, TExpressionType Kind, TQWCustomObject* Model,
                              bool ShowMessages) {
  if (const auto& verify = modeltext::Services().VerifyExpression) return verify(Text, Kind, Model, ShowMessages);
  // without the expression checks: the syntax check of the interpreter
  if (Trim(Text).empty()) return true;
  TErrorRecord record(Model);
  record.ExprType = Kind;
  return TranslateExpression(Text, record);
}

bool LookupBodyInertia(TBasicElement* Body, int32_t Index, double& Value) {
  return CallService(modeltext::Services().BodyInertia, false, Body, Index, Value);
}

// Successive "%s" take successive arguments: "%s: %s" with "f" and "x" gives "f: x". A "%s" beyond
// the last argument yields nothing, and surplus arguments are ignored.
std::string FormatResText(int32_t Id, const std::vector<std::string>& Args) {
  const std::string format = GetResText(Id);
  std::string r;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      const char k = format[i + 1];
      if (k == '%') {
        r += '%';
        ++i;
        continue;
      }
      if (k == 's') {
        if (next < Args.size()) r += Args[next];
        ++next;
        ++i;
        continue;
      }
    }
    r += format[i];
  }
  return r;
}

// These kinds stand for numbers; points, joints, bodies and standard identifiers are resolved by
// GetArgPointer instead.
bool IsRealArgument(TArgumentType Kind) {
  return Kind == atConst || Kind == atInteger || Kind == atGeneralFunction ||
         Kind == atAllTypeFunction;
}

TQWCustomFunction::~TQWCustomFunction() = default;

// A function that does not override this can still be listed, verified and converted, but
// evaluating it raises the error.
double TQWCustomFunction::Compute(std::span<const double>, std::span<const TPointerArgument>) {
  throw EQWError("The library function \"" + Name + "\" cannot be evaluated");
}

// Resolves an argument that names something rather than giving a number. Oriented points are
// looked up as plain points, and a null Model is replaced by the run-time model. A standard
// identifier needs no model; its index goes into the result and not into StandardIdentIndex, so
// two calls of one function do not overwrite each other's choice.
TPointerArgument TQWCustomFunction::GetArgPointer(TArgumentType ArgType, const std::string& Name,
                                                 TQWCustomObject* Model) const {
  TArgumentType kind;
  switch (ArgType) {
    case atPoint:
    case atOrientedPoint: kind = atPoint; break;
    case atJoint: kind = atJoint; break;
    case atBody: kind = atBody; break;
    case atStandardIdent: {
      // the call's own choice: the index of its entry in the list
      TPointerArgument r;
      if (!StandardNameList) return r;
      const std::string wanted = LowerCase(Unquoted(Name));
      for (size_t i = 0; i < StandardNameList->size(); ++i)
        if ((*StandardNameList)[i] == wanted) {
          r.StandardIdent = static_cast<int32_t>(i);
          break;
        }
      return r;
    }
    default: return {};
  }
  std::string n = Unquoted(Name);
  const modeltext::TServices& services = modeltext::Services();
  if (!Model) Model = CallService(services.RunTimeModel, nullptr);
  return {CallService(services.ModelElement, nullptr, kind, n, Model), -1};
}

void TQWCustomFunction::SetArguments(int32_t Min, std::vector<TArgumentType> Kinds,
                                     std::vector<std::string> Templates) {
  nArgMin = Min;
  // Read before Kinds is moved from, since its size cannot be relied on afterwards. Kinds from
  // index Min onward are optional: Min 2 with three kinds allows two or three arguments.
  NArgMax = static_cast<int32_t>(Kinds.size());
  ArgTypes = std::move(Kinds);
  ArgTemplates = std::move(Templates);
}

// Points and joints make the result depend on the state, bodies do not; "impact" counts by name
// whatever its argument kinds are.
bool TQWCustomFunction::DependsOnModelState() const {
  for (TArgumentType k : ArgTypes)
    if (k == atPoint || k == atOrientedPoint || k == atJoint) return true;
  return Name == "impact";
}

namespace {
// The argument count against nArgMin..NArgMax (message 1460), then each
// argument (unquoted, lower case) through check(i, text) (message 1461).
template <class Check>
bool VerifyArgumentList(const TQWCustomFunction& f, const std::string& ArgText, std::string& ErrorMessage,
                        Check check) {
  const std::vector<std::string> args = SplitArguments(ArgText);
  const int32_t n = static_cast<int32_t>(args.size());
  // Checking the count first keeps the index given to check below NArgMax, so it has a declared
  // kind.
  if (n < f.nArgMin || n > f.NArgMax) {
    ErrorMessage = FormatResText(1460, {f.Name});
    return false;
  }
  for (int32_t i = 0; i < n; ++i) {
    // The check sees the argument in lower case and without quotes, while the message shows it as
    // written, just trimmed. The first failure ends the loop, so later arguments go unreported.
    if (!check(i, LowerCase(Unquoted(args[static_cast<size_t>(i)])))) {
      ErrorMessage = FormatResText(1461, {f.Name, Trim(args[static_cast<size_t>(i)])});
      return false;
    }
  }
  return true;
}
}  // namespace

// Full check, with messages allowed for the expression arguments. A standard identifier that
// passes is also stored in the function object by SelectStandardIdent, so this is not a pure
// query.
bool TQWCustomFunction::Verify(const std::string& ArgText, std::string& ErrorMessage, TQWCustomObject* Model) {
  return VerifyArgumentList(*this, ArgText, ErrorMessage, [&](int32_t i, const std::string& text) {
    const bool optional = i >= nArgMin;
    bool ok = true;
    switch (ArgType(i)) {
      case atConst: ok = VerifyArgumentExpression(text, etAdvancedConst, Model, true); break;
      case atInteger: {
        int v = 0;
        ok = TryStrToInt(text, v);
        break;
      }
      case atPoint:
      case atOrientedPoint:
        // A point must exist in the model, but an optional one may be left out by an empty text,
        // "0" or "nil". The empty form occurs between two commas, as SplitArguments drops an empty
        // last piece.
        ok = ModelHasElement(atPoint, text, Model) ||
             (optional && (text.empty() || text == "0" || text == "nil"));
        break;
      case atGeneralFunction:
        ok = VerifyArgumentExpression(text, etBFrcExpression, Model, true);
        break;
      case atJoint: ok = ModelHasElement(atJoint, text, Model); break;
      case atAllTypeFunction:
        ok = VerifyArgumentExpression(text, etAllTypeExpression, Model, true);
        break;
      case atBody: ok = ModelHasElement(atBody, text, Model); break;
      case atStandardIdent: ok = SelectStandardIdent(text); break;
      default: break;
    }
    return ok;
  });
}

// Lighter check without messages. An atAllTypeFunction argument is judged by the caller's
// ExprType, where Verify uses etAllTypeExpression. Kinds without a case here are accepted as they
// are; Verify looks at those too.
bool TQWCustomFunction::VerifyEx(const std::string& ArgText, std::string& ErrorMessage,
                                 TExpressionType ExprType, TQWCustomObject* Model) {
  return VerifyArgumentList(*this, ArgText, ErrorMessage, [&](int32_t i, const std::string& text) {
    bool ok = true;
    switch (ArgType(i)) {
      case atConst: ok = VerifyArgumentExpression(text, etAdvancedConst, Model, false); break;
      case atAllTypeFunction: ok = VerifyArgumentExpression(text, ExprType, Model, false); break;
      case atStandardIdent: ok = SelectStandardIdent(text); break;
      default: break;
    }
    return ok;
  });
}

// The comparison is exact and VerifyArgumentList passes lower case, so the names in the list must
// be lower case to be found. A failed search leaves the earlier StandardIdentIndex in place.
bool TQWCustomFunction::SelectStandardIdent(const std::string& Text) {
  if (!StandardNameList) return false;
  for (size_t i = 0; i < StandardNameList->size(); ++i)
    if ((*StandardNameList)[i] == Text) {
      StandardIdentIndex = static_cast<int32_t>(i);
      return true;
    }
  return false;
}

// Expression arguments are rewritten by the generator's callbacks and model objects become their
// index, or -1 when the index is negative. Integers and standard identifiers pass through. With
// more arguments than NArgMax nothing is converted, but the pieces are still joined again, so a
// ":" separator turns into "," and enclosing quotes are gone.
std::string TQWCustomFunction::ArgToCompile(TQWCustomObject* Model, const std::string& ArgText) const {
  std::vector<std::string> args = SplitArguments(ArgText);
  if (static_cast<int32_t>(args.size()) <= NArgMax) {
    for (size_t i = 0; i < args.size(); ++i) {
      std::string& a = args[i];
      const TArgumentType kind = ArgType(static_cast<int32_t>(i));
      switch (kind) {
        case atConst:
        case atGeneralFunction:
        case atAllTypeFunction:
          ScanExpressionIdents(a, modeltext::Services().GeneratorIdentRewrite,
                               modeltext::Services().GeneratorFunctionRewrite, Model);
          break;
        case atPoint:
        case atOrientedPoint:
        case atJoint:
        case atBody: {
          const int32_t index = CallService(modeltext::Services().ModelElementIndex, -1, kind, Unquoted(a), Model);
          a = IntToStr(index < 0 ? -1 : index);
          break;
        }
        default: break;
      }
    }
  }
  std::string r;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) r += ',';
    r += args[i];
  }
  return r;
}

// Optional arguments appear in square brackets: name "f", a minimum of 2 and templates x, a, b
// give "f( x , a , [b] )". A kind without a template shows as an empty text.
std::string TQWCustomFunction::FunctionTemplate() const {
  std::string r = Name + "( ";
  for (size_t i = 0; i < ArgTypes.size(); ++i) {
    if (i > 0) r += " , ";
    const std::string& t = i < ArgTemplates.size() ? ArgTemplates[i] : kEmptyName;
    if (static_cast<int32_t>(i) >= nArgMin) {
      r += "[" + t + "]";
    } else {
      r += t;
    }
  }
  return r + " )";
}

// The library keeps ownership; the pointer is valid until the entry is deleted or the library
// cleared.
TQWCustomFunction* TFunctionLibrary::Functions(int32_t i) const {
  return i >= 0 && i < Count() ? fItems[i].Function.get() : nullptr;
}

const std::string& TFunctionLibrary::Names(int32_t i) const {
  return i >= 0 && i < Count() ? fItems[i].Name : kEmptyName;
}

// Takes ownership and returns the new index. The entry keeps its own copy of the name, so renaming
// the function later does not change how it is found. Duplicate names are accepted:
// FindLibraryFunction returns the earliest, FindLastLibraryFunction the latest.
int32_t TFunctionLibrary::Add(std::unique_ptr<TQWCustomFunction> Function) {
  if (!Function) throw EQWError("A library function entry needs an object");
  // the object goes in first, then its entry takes the object's name
  fItems.push_back({std::string(), std::move(Function)});
  fItems.back().Name = fItems.back().Function->Name;
  return Count() - 1;
}

void TFunctionLibrary::Delete(int32_t i) {
  if (i < 0 || i >= Count()) throw EListError("List index out of bounds (" + IntToStr(i) + ")");
  fItems.erase(fItems.begin() + i);
}

void TFunctionLibrary::Clear() { fItems.clear(); }

// A repeated call returns the existing library with its entries untouched.
TFunctionLibrary& CreateFunctionLibrary() {
  if (!FunctionLibrary) FunctionLibrary = std::make_unique<TFunctionLibrary>();
  return *FunctionLibrary;
}

void FreeFunctionLibrary() {
  // Clearing first destroys the functions while the global pointer is still set; reset alone would
  // null the pointer before their destructors run.
  if (FunctionLibrary) FunctionLibrary->Clear();
  FunctionLibrary.reset();
}

// The match is exact, with letter case and any trailing "_" counting, so callers strip the
// underscore themselves.
TQWCustomFunction* FindLibraryFunction(std::string_view Name) {
  if (!FunctionLibrary) return nullptr;
  for (int32_t i = 0; i < FunctionLibrary->Count(); ++i)
    if (FunctionLibrary->Names(i) == Name) return FunctionLibrary->Functions(i);
  return nullptr;
}

TQWCustomFunction* FindLastLibraryFunction(std::string_view Name) {
  if (!FunctionLibrary) return nullptr;
  for (int32_t i = FunctionLibrary->Count() - 1; i >= 0; --i)
    if (FunctionLibrary->Names(i) == Name) return FunctionLibrary->Functions(i);
  return nullptr;
}

bool IsLibraryFunction(std::string_view Name) {
  Name = WithoutTrailingUnderscore(Name);
  // A lone "_" is empty after stripping and is refused before the search.
  return !Name.empty() && FindLibraryFunction(Name) != nullptr;
}

bool IsSpecialFormFunction(const TQWCustomFunction* Function) {
  if (!Function) return false;
  const std::string& n = Function->Name;
  return n == "if" || n == "arctan2" || n == "min" || n == "max" || n == "bodyinertia";
}

// Tests the name alone, so it answers even when no library exists. It accepts the names of
// IsSpecialFormFunction plus "step".
bool IsAlwaysAllowedLibraryFunction(std::string_view Name) {
  Name = WithoutTrailingUnderscore(Name);
  return Name == "if" || Name == "step" || Name == "arctan2" || Name == "min" || Name == "max" ||
         Name == "bodyinertia";
}

std::vector<std::string> SplitArguments(const std::string& Text) {
  std::vector<std::string> pieces;
  std::string piece;
  int32_t depth = 0;
  for (char c : Text) {
    if (c == '(') ++depth;
    if (c == ')') --depth;
    // Separators inside brackets belong to the argument: "a,max(b,c):d" gives "a", "max(b,c)" and
    // "d".
    if ((c == ',' || c == ':') && depth == 0) {
      pieces.push_back(piece);
      piece.clear();
      continue;
    }
    piece += c;
  }
  pieces.push_back(piece);
  // Just one empty piece at the end is dropped: an empty text gives no arguments and "a," gives
  // one, but "a,,b" gives three so that positions still match the declared kinds.
  if (pieces.back().empty()) pieces.pop_back();
  for (std::string& p : pieces)
    if (p.size() >= 2 && p.front() == '"' && p.back() == '"') p = p.substr(1, p.size() - 2);
  return pieces;
}

bool VerifyLibraryCall(const std::string& Name, const std::string& ArgText,
                       std::string& ErrorMessage, TQWCustomObject* Model) {
  TQWCustomFunction* f = FindLibraryFunction(WithoutTrailingUnderscore(Name));
  // An unknown function returns False with ErrorMessage untouched, so the caller cannot count on a
  // message.
  return f && f->Verify(ArgText, ErrorMessage, Model);
}

bool VerifyLibraryCallEx(const std::string& Name, const std::string& ArgText,
                         std::string& ErrorMessage, TExpressionType ExprType, TQWCustomObject* Model) {
  TQWCustomFunction* f = FindLibraryFunction(WithoutTrailingUnderscore(Name));
  return f && f->VerifyEx(ArgText, ErrorMessage, ExprType, Model);
}

void LibraryFunctionArgsToCompile(const std::string& Name, std::string& Args, TQWCustomObject* Model) {
  // The full name is tried first, so a function listed with a trailing "_" wins over its namesake
  // without one. For an unknown name Args stays as it was.
  TQWCustomFunction* f = FindLibraryFunction(Name);
  if (!f) f = FindLibraryFunction(WithoutTrailingUnderscore(Name));
  if (f) Args = f->ArgToCompile(Model, Args);
}

}  // namespace qw

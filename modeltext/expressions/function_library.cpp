#include "modeltext/expressions/function_library.h"

#include "foundation/qw_exception.h"
#include "foundation/text_utils.h"

namespace qw {

std::unique_ptr<TFunctionLibrary> FunctionLibrary;

namespace {
TModelElementLookup gModelElementLookup;
TRunTimeModelGetter gRunTimeModelGetter;
const std::string kEmptyName;
}  // namespace

bool IsRealArgument(TArgumentType Kind) {
  return Kind == atConst || Kind == atInteger || Kind == atGeneralFunction ||
         Kind == atAllTypeFunction;
}

void SetModelElementLookup(TModelElementLookup Lookup) { gModelElementLookup = std::move(Lookup); }
void SetRunTimeModelGetter(TRunTimeModelGetter Getter) { gRunTimeModelGetter = std::move(Getter); }

TQWCustomFunction::~TQWCustomFunction() = default;

double TQWCustomFunction::Compute(std::span<const double>, std::span<void* const>) {
  throw EQWError("The library function \"" + Name + "\" cannot be evaluated");
}

void* TQWCustomFunction::GetArgPointer(TArgumentType ArgType, const std::string& Name,
                                       void* Model) const {
  TArgumentType kind;
  switch (ArgType) {
    case atPoint:
    case atOrientedPoint: kind = atPoint; break;
    case atJoint: kind = atJoint; break;
    case atBody: kind = atBody; break;
    default: return nullptr;
  }
  // the name without blanks and one pair of enclosing quotes
  std::string n = Trim(Name);
  if (n.size() >= 2 && n.front() == '"' && n.back() == '"') n = n.substr(1, n.size() - 2);
  if (!Model && gRunTimeModelGetter) Model = gRunTimeModelGetter();
  if (!gModelElementLookup) return nullptr;
  return gModelElementLookup(kind, n, Model);
}

TQWCustomFunction* TFunctionLibrary::Functions(int32_t i) const {
  return i >= 0 && i < Count() ? fItems[i].Function.get() : nullptr;
}

const std::string& TFunctionLibrary::Names(int32_t i) const {
  return i >= 0 && i < Count() ? fItems[i].Name : kEmptyName;
}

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

TFunctionLibrary& CreateFunctionLibrary() {
  if (!FunctionLibrary) FunctionLibrary = std::make_unique<TFunctionLibrary>();
  return *FunctionLibrary;
}

void FreeFunctionLibrary() {
  if (FunctionLibrary) FunctionLibrary->Clear();
  FunctionLibrary.reset();
}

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
  if (!Name.empty() && Name.back() == '_') Name.remove_suffix(1);
  return !Name.empty() && FindLibraryFunction(Name) != nullptr;
}

}  // namespace qw

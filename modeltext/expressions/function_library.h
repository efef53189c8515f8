#pragma once
// The expression function library: the base of every library function
// (argument kinds, flags, Compute, resolving named arguments to model objects)
// and the one process-wide list of function objects with its lookups.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "modeltext/expressions/expression_text.h"
#include "modeltext/expressions/expression_type.h"

namespace qw {

class TBasicElement;
class TQWCustomObject;

// the kind of an argument of a library function
enum TArgumentType : int32_t {
  atUnknown,
  atConst,
  atInteger,
  atPoint,
  atVector,
  atOrientedPoint,
  atGeneralFunction,
  atTimeFunction,
  atJoint,
  atAllTypeFunction,
  atBody,
  atStandardIdent,
};

// real kinds: an expression evaluated to a Double
bool IsRealArgument(TArgumentType Kind);
// every other kind is a name resolved to a model object (a pointer argument)
inline bool IsPointerArgument(TArgumentType Kind) { return !IsRealArgument(Kind); }

// Named arguments are resolved to model objects through modeltext::Services()
// (modeltext/services.h): ModelElement, ModelElementIndex, BodyInertia,
// RunTimeModel, VerifyExpression and the generator's rewrites. Names from
// compiled formulas arrive lower-cased: the lookups ignore letter case.
// the model core's answer; False without it
bool LookupBodyInertia(TBasicElement* Body, int32_t Index, double& Value);
// True when Text is a valid expression of Kind in Model, through the
// expression checks or the translation (an empty text passes)
bool VerifyArgumentExpression(const std::string& Text, TExpressionType Kind, TQWCustomObject* Model,
                              bool ShowMessages);


// A name argument of a call, resolved when the call is compiled: the model
// element it names (points, oriented points, joints and bodies alike), or for
// a standard identifier the index of the chosen entry in the function's
// StandardNameList; empty for an absent or unknown one.
struct TPointerArgument {
  TBasicElement* Element = nullptr;
  int32_t StandardIdent = -1;
  bool operator==(const TPointerArgument&) const = default;
};

// message Id with its "%s" placeholders filled by Args in order (missing ones
// empty, extra ones dropped; other "%" forms left as they stand)
std::string FormatResText(int32_t Id, const std::vector<std::string>& Args);

class TQWCustomFunction {
 public:
  int32_t StandardIdentIndex = -1;  // index in StandardNameList found by the last verification
  int32_t nArgMin = 0;              // arguments that must be given
  int32_t NArgMax = 0;              // arguments at most
  std::string Name;                 // name in expressions (lower case)
  std::vector<TArgumentType> ArgTypes;
  std::vector<std::string> ArgTemplates;  // at most 20 characters each
  bool CanTime = false;
  bool CanForce = true;
  bool CanDisplay = true;
  bool AngleVar = false;  // the calculator makes the result continuous from call to call
  bool IsConstant = false;
  std::unique_ptr<std::vector<std::string>> StandardNameList;  // or none

  TQWCustomFunction() = default;
  virtual ~TQWCustomFunction();
  TQWCustomFunction(const TQWCustomFunction&) = delete;
  TQWCustomFunction& operator=(const TQWCustomFunction&) = delete;

  // True when a result depends on the positions and motions of the model
  virtual bool DependsOnModelState() const;

  // The argument text of a call checked in Model: the count, then every
  // argument by its kind; False with message 1460 or 1461 in ErrorMessage.
  virtual bool Verify(const std::string& ArgText, std::string& ErrorMessage, TQWCustomObject* Model);

  // The value from evaluated arguments: the real arguments in order, then the
  // model objects of the pointer arguments (null for an absent one). The base
  // has none: calling it raises EQWError.
  virtual double Compute(std::span<const double> RealArgs, std::span<const TPointerArgument> PointerArgs);

  // The lighter check for an expression of kind ExprType: the count, constant
  // and all-kind arguments (without messages) and standard identifiers.
  virtual bool VerifyEx(const std::string& ArgText, std::string& ErrorMessage,
                        TExpressionType ExprType, TQWCustomObject* Model);

  // The argument text rewritten for the generated task code: expressions by
  // the generator's callbacks, named objects by their index in Model ("-1"
  // when unknown); joined with "," and no blanks.
  std::string ArgToCompile(TQWCustomObject* Model, const std::string& ArgText) const;

  // the call template: «vm( _to_point , [_from_point] , [_SC_deriv] )»
  std::string FunctionTemplate() const;

  // kind of argument i (0-based); atUnknown beyond ArgTypes
  TArgumentType ArgType(int32_t i) const {
    return i >= 0 && i < static_cast<int32_t>(ArgTypes.size()) ? ArgTypes[i] : atUnknown;
  }

  // The model element that Name (trimmed, one pair of enclosing double quotes
  // removed) names among the objects of the argument's kind in Model (the
  // run-time model when Model is null). A standard identifier resolves to the
  // index of its entry of StandardNameList (so each call keeps its own
  // choice). Empty for other kinds or when none.
  TPointerArgument GetArgPointer(TArgumentType ArgType, const std::string& Name,
                                 TQWCustomObject* Model) const;

 protected:
  // Text among StandardNameList: its index becomes StandardIdentIndex
  bool SelectStandardIdent(const std::string& Text);
  // sets the arguments: kinds and templates in order, the first Min required
  void SetArguments(int32_t Min, std::vector<TArgumentType> Kinds,
                    std::vector<std::string> Templates);
};

// The list maps each name to its function object and owns the objects.
class TFunctionLibrary {
 public:
  int32_t Count() const { return static_cast<int32_t>(fItems.size()); }
  // entry i; none (empty name) outside 0..Count-1
  TQWCustomFunction* Functions(int32_t i) const;
  const std::string& Names(int32_t i) const;
  // appends the object under its Name; returns its index
  int32_t Add(std::unique_ptr<TQWCustomFunction> Function);
  // frees the object of entry i and removes the entry
  void Delete(int32_t i);
  void Clear();

 private:
  struct TEntry {
    std::string Name;
    std::unique_ptr<TQWCustomFunction> Function;
  };
  std::vector<TEntry> fItems;
};

// the one library of the program (none before start-up and after shutdown)
extern std::unique_ptr<TFunctionLibrary> FunctionLibrary;
// makes the list when it does not exist yet
TFunctionLibrary& CreateFunctionLibrary();
// frees every object, then the list
void FreeFunctionLibrary();

// first (or last) object whose entry equals Name exactly; none when absent
TQWCustomFunction* FindLibraryFunction(std::string_view Name);
TQWCustomFunction* FindLastLibraryFunction(std::string_view Name);
// True when Name, less one trailing "_", equals a library function name exactly
bool IsLibraryFunction(std::string_view Name);
// "if", "arctan2", "min", "max" and "bodyinertia": offered by the expression
// editor with their call templates
bool IsSpecialFormFunction(const TQWCustomFunction* Function);
// Name, less one trailing "_", is "if", "step", "arctan2", "min", "max" or
// "bodyinertia": accepted by the interpreter in every expression
bool IsAlwaysAllowedLibraryFunction(std::string_view Name);

// the argument texts of a call: cut at every "," or ":" outside parentheses,
// one pair of enclosing double quotes removed from each, an empty last piece
// dropped
std::vector<std::string> SplitArguments(const std::string& Text);

// Verify (or VerifyEx) of the library function named Name (less one trailing
// "_"); False when there is none
bool VerifyLibraryCall(const std::string& Name, const std::string& ArgText,
                       std::string& ErrorMessage, TQWCustomObject* Model);
bool VerifyLibraryCallEx(const std::string& Name, const std::string& ArgText,
                         std::string& ErrorMessage, TExpressionType ExprType, TQWCustomObject* Model);
// Args replaced by ArgToCompile of the function named Name (less one
// trailing "_"); unchanged when there is none
void LibraryFunctionArgsToCompile(const std::string& Name, std::string& Args, TQWCustomObject* Model);

}  // namespace qw

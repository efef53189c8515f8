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

namespace qw {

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

// Finds the model object named Name among the points (Kind atPoint, also for
// oriented points), joints (atJoint) or bodies (atBody) of Model; installed
// by the model core. Without it every pointer argument stays empty. Names
// from compiled formulas arrive lower-cased: compare ignoring letter case.
using TModelElementLookup =
    std::function<void*(TArgumentType Kind, const std::string& Name, void* Model)>;
void SetModelElementLookup(TModelElementLookup Lookup);
// the model of the run-time object opened for simulation (none when no run is
// open); installed by the simulation module, used when no model is given
using TRunTimeModelGetter = std::function<void*()>;
void SetRunTimeModelGetter(TRunTimeModelGetter Getter);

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

  // The value from evaluated arguments: the real arguments in order, then the
  // model objects of the pointer arguments (null for an absent one). The base
  // has none: calling it raises EQWError.
  virtual double Compute(std::span<const double> RealArgs, std::span<void* const> PointerArgs);

  // kind of argument i (0-based); atUnknown beyond ArgTypes
  TArgumentType ArgType(int32_t i) const {
    return i >= 0 && i < static_cast<int32_t>(ArgTypes.size()) ? ArgTypes[i] : atUnknown;
  }

  // The model object that Name (trimmed, one pair of enclosing double quotes
  // removed) names among the objects of the argument's kind in Model (the
  // run-time model when Model is null); null for other kinds or when none.
  void* GetArgPointer(TArgumentType ArgType, const std::string& Name, void* Model) const;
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

}  // namespace qw

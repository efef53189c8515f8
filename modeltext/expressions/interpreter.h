#pragma once
// The expression interpreter: checks an expression text (the translation, a
// syntax check that also verifies the arguments of library-function calls)
// and evaluates it directly by recursive descent, without building a tree.
// Names are looked up in a list of local values, the model's user variables
// and the model's identifiers. Every failure is reported through an error
// record: a numbered code, a position in the prepared text and optional texts.
//
// Its rules differ from the calculator's at the edges: 0^0 = 0, e is
// 2.7182818285, a division by zero is error 5.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/qw_exception.h"
#include "modeltext/expressions/expression_type.h"

namespace qw {

class TQWCustomObject;

// ends an evaluation; only unbalanced brackets let it reach the caller
class ETranslationError : public EQWError {
 public:
  using EQWError::EQWError;
};
// ends a translation; never leaves TranslateExpression
class EExpressionError : public EQWError {
 public:
  using EQWError::EQWError;
};

// error codes of the record (0 none, -1 the lookup created new identifiers)
enum : int32_t {
  ieNone = 0,
  ieNewIdentifiers = -1,
  ieBadSymbol = 1,          // a character or symbol that cannot stand there
  ieUnknownName = 2,
  ieMissingBracket = 3,     // more "(" than ")", or a missing ")"
  ieNegativeRoot = 4,
  ieDivisionByZero = 5,     // also zero raised to a negative power
  ieBadLogOrPower = 6,      // ln of a value <= 0, negative base with a non-whole exponent
  ieLibraryCall = 7,        // the arguments of a library call fail its verification
  ieExtraBracket = 8,       // more ")" than "("
  ieBadNumber = 10,
  ieBadSequence = 11,       // a symbol that may not follow the previous one
  ieReservedWord = 12,
  ieMarkedIdentifier = 13,  // an identifier that may not be used here
  ieNotAFunction = 14,      // a name followed by "(" that is no function
  ieUnfinished = 15,        // the text ends after an operator or "("
  ieVariableKind = 16,      // a user variable not allowed in this kind of expression
  ieVariableSelf = 17,      // a user variable of no expression type that depends on itself
};

// one per check or evaluation, made by the caller
struct TErrorRecord {
  // Create: the model object in whose scope names and library calls are seen
  explicit TErrorRecord(TQWCustomObject* AQWObject = nullptr);

  bool QWFunctionsAllowed = false;  // the evaluation accepts calls of every library function
  int32_t error = 0;                // 0 none; 1..17; -1 new identifiers were created
  int32_t place = 0;                // 1-based position of the error in the prepared text
  std::string ErrorString;          // the user variable refused with error 16 or 17
  std::string ErrorMessage;         // the message of a failed library-call verification
  TQWCustomObject* QWObject = nullptr;  // the model object, or none
  TExpressionType ExprType = etConstant;
  // names of the run's state ("t", x/v/a<subsystem>_<coordinate>) are looked up
  // when nothing else knows them, before an unknown name becomes a new
  // identifier; off for a check of a kind that has none of them (such a
  // kind refuses a state name)
  bool StateNamesAllowed = true;
  // a check by kind, where a run may not be there to answer: a name of the
  // state's form (IsStateVariableName) is taken for the state, value 0,
  // and never made a new identifier
  bool StateNamesByForm = false;
};

// the local value list: the first entry whose Name (lower case) equals a
// name gives its value
struct TLocalValue {
  std::string Name;
  double Value = 0;
};
using TLocalValueList = std::vector<TLocalValue>;

// What the evaluation asks of an identifier list: the value of the
// identifier named Ident; with insert an unknown name may become a new
// identifier (WereInserted); a name that may not be used here is refused
// with AlreadyMarked. True when a value was found.
class TIdentifierScope {
 public:
  virtual ~TIdentifierScope() = default;
  virtual bool FindIdentifier(const std::string& Ident, double& Value, bool insert,
                              bool& AlreadyMarked, bool& WereInserted, bool ACanDelete) = 0;
};

// What the evaluation asks of a user variable of the model.
struct TUserVariableFacts {
  bool Diff = false;   // an integrated variable
  std::string Name;    // its own name (GetName)
  bool StoredNoType = false;  // its stored kind is etExprNoType
  // may it stand in an expression of this kind (none: no)
  std::function<bool(TExpressionType ExprType)> FitsExpressionType;
  // does its expression name itself (none: no)
  std::function<bool()> DependsOnItself;
};
// (filled by modeltext::Services().UserVariable, modeltext/services.h)

// The syntax check: True when Text passes; else error and place of the
// record say why. Library calls are verified in the record's model with its
// ExprType (messages into ErrorMessage).
bool TranslateExpression(const std::string& Text, TErrorRecord& ErrorRecord);

// The value of Text (prepared in place: blanks and leading "+" removed,
// lower case). Names are looked up in Locals (or none), the record's model's
// user variables and IdentList (or none); insert lets the identifier lookup
// create identifiers for unknown names. On failure error and place are set
// and the value is 0 (or the value reached, for errors 4, 5 and 6, which do
// not stop the evaluation). ETranslationError for unbalanced brackets.
double EvaluateExpression(TIdentifierScope* IdentList, std::string& Text,
                          const TLocalValueList* Locals, TErrorRecord& ErrorRecord, bool insert);

// the message of an error code; Arg fills the placeholder of codes 15, 16, 17
std::string InterpreterErrorText(int32_t Code, const std::string& Arg);

// a Latin letter or "_", then Latin letters, digits or "_"; else False with
// the position of the first bad character (0 for an empty text)
bool IsValidName(const std::string& Text, int32_t& Pos);

// a name of the run's state by its form: "a", "v" or "x", a subsystem
// number from 1, "_" and a coordinate number from 1 (x1_3); whether the run
// has that coordinate is the run's own answer
bool IsStateVariableName(const std::string& Name);

// the text of the last translation, lower-cased
const std::string& LastTranslatedExpression();

}  // namespace qw

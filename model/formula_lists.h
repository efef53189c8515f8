#pragma once
// Formula lists compiled once by the global calculator and evaluated often,
// one-off evaluation of a text in the scope of a model's identifiers, and
// the messages of the model-text reader's error codes.
//
// All of it uses the one global calculator: user-interface thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qw {

class TUnit;
class TIdentifierList;

class TEvaluatorList {
 public:
  TEvaluatorList();
  ~TEvaluatorList();
  TEvaluatorList(const TEvaluatorList&) = delete;
  TEvaluatorList& operator=(const TEvaluatorList&) = delete;

  // Normalises Formula (lower case, no blanks, power(a,b) as ((a)^(b)); an
  // empty text is "0") and compiles it with the global calculator as it is
  // set up now. A compile error passes on; the list then holds an empty slot.
  void AddFormula(const std::string& Formula);
  // Value of formula Index (0-based); 0 outside the list or for an empty
  // slot. An evaluation that raises gives 0: its error is kept in LastError
  // and shown once per formula until the list is cleared.
  double Calc(int32_t Index);
  void Clear();
  int32_t Count() const { return static_cast<int32_t>(fEvaluators.size()); }
  // kept for the owner; the list does not use it
  void SetIdentifierList(TIdentifierList* List) { fIdentifierList = List; }

  // the error of the last evaluation that raised; empty when none did
  const std::string& LastError() const { return fLastError; }

 private:
  std::vector<std::unique_ptr<TUnit>> fEvaluators;
  std::vector<bool> fReported;  // the error of formula i was shown
  TIdentifierList* fIdentifierList = nullptr;
  std::string fLastError;
};

// The value of S: a plain number as it reads; a blank text 0; otherwise S
// compiled in the scope of the list (and of its model's variables; without
// a list only the constants are known) with "t" = 0. A formula that fails
// gives 0 and its error is shown (unknown names by the calculator itself,
// other failures here).
double EvalExpression(TIdentifierList* List, const std::string& S);
// The same without showing anything of its own: Error receives the failure
// (a name that nothing knows, a compile or evaluation error); empty when the
// value is sound. The calculator still reports the unknown names it meets.
double EvalExpression(TIdentifierList* List, const std::string& S, std::string& Error);
// S with "t" = T in the scope of List and its model; errors pass on
double EvalExpressionAt(TIdentifierList* List, const std::string& S, double T);

// Shows the message of a reader error code (with Arg as its one string
// argument when Arg is not empty): Mode 1 an error, 2 information, 3 a
// question with Yes and No, any other nothing. True only for a Yes.
bool ErrorCodeToMessage(int32_t Code, const std::string& Arg, uint8_t Mode);
// the message number of a reader error code; 272 for a code without one
int32_t ReaderErrorMessageNumber(int32_t Code);
// a message text used as a format with one string argument: its first "%s"
// (or "%0:s") becomes Arg, "%%" a "%"; no text can make it fail
std::string FormatOneArg(const std::string& Text, const std::string& Arg);

}  // namespace qw

/*
 * Keeps named values whose expressions may name each other, evaluates them on demand and reads and
 * writes them as text statements. A TIdentifier holds the expression and the address of a cell
 * with its last value; the cells of listed identifiers belong to the TIdentifierList, and compiled
 * formulas read them by address. GetValue answers a number from its cell, a fast-mode formula from
 * its compiled form, and hands other formulas to the list. There the interpreter must run first,
 * since it evaluates the identifiers named, and the calculator then reads their cells. A pass
 * number avoids repeated work within one outermost call, and a stack of identifiers under
 * evaluation reveals cycles.
 */
#include "model/identifiers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/messages.h"
#include "foundation/qw_exception.h"
#include "foundation/text_utils.h"
#include "model/custom_object.h"
#include "model/formula_lists.h"
#include "model/identifier_interpreter.h"
#include "model/services.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/expression_text.h"
#include "modeltext/expressions/formula_helpers.h"
#include "modeltext/expressions/interpreter.h"
#include "modeltext/read_write_element.h"
#include "modeltext/services.h"
#include "platform/files.h"

namespace qw {


namespace {

// message numbers
constexpr int32_t kMsgSimilarCaption = 27;
constexpr int32_t kMsgReservedWord = 318;
constexpr int32_t kMsgIdentifierCycle = 1900;

// message Id with Arg; Arg alone when the message file lacks the text
std::string FormatMessage(int32_t Id, const std::string& Arg) {
  std::string t = GetResText(Id);
  return t.empty() ? Arg : FormatOneArg(t, Arg);
}

// a letter or "_" first, then letters, digits or "_"
bool IsPlainName(const std::string& s) {
  int32_t pos = 0;
  return IsValidName(s, pos);
}

// text written inside double quotes: a double quote becomes a single
// quote, a line break a blank, so the statement reads back whole
std::string QuotedText(const std::string& s) {
  std::string r = s;
  for (char& c : r) {
    if (c == '"') c = '\'';
    else if (c == '\r' || c == '\n') c = ' ';
  }
  return r;
}

// Pascal's Delete(s, 1, Pos(c, s)): up to and including the first c
void DeleteThrough(std::string& s, char c) {
  size_t p = s.find(c);
  // Without c the text stays as it is, whereas Before answers an empty text. Parsers can therefore
  // skip an optional opening bracket or quote without testing for it.
  if (p != std::string::npos) s.erase(0, p + 1);
}

// Pascal's Copy(s, 1, Pos(c, s) - 1): the text before the first c, empty without one
std::string Before(const std::string& s, char c) {
  size_t p = s.find(c);
  return p == std::string::npos ? std::string() : s.substr(0, p);
}

// Delphi's "%e": d.dddddddddddddddE+ddd (15 significant digits)
std::string ScientificText(double v) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  char buf[64];
  // One digit before the point and 14 after it make 15. The exponent is then brought to at least
  // three digits: 12.5 prints as 1.25000000000000E+01 and leaves as 1.25000000000000E+001.
  std::snprintf(buf, sizeof buf, "%.14E", v);
  std::string s = buf;
  size_t e = s.find('E');
  if (e == std::string::npos) return s;
  std::string mant = s.substr(0, e);
  std::string ex = s.substr(e + 1);
  char sign = '+';
  if (!ex.empty() && (ex[0] == '+' || ex[0] == '-')) {
    sign = ex[0];
    ex.erase(0, 1);
  }
  while (ex.size() > 3 && ex[0] == '0') ex.erase(0, 1);
  while (ex.size() < 3) ex.insert(0, "0");
  return mant + "E" + sign + ex;
}

// The match is on lower case with the blank included; a shorter text simply fails to match.
bool IsWithCommand(const std::string& c) { return c.compare(0, 5, "with ") == 0; }

std::string WithKeyword(const std::string& c) {
  // Call this only on a text that IsWithCommand accepted: substr throws when fewer than five
  // characters are there.
  std::string kw = c.substr(5);
  RemoveBlanks(kw);
  return LowerCase(kw);
}

}  // namespace

std::string FloatToStrGeneral(double Value, int32_t Precision) {
  if (std::isnan(Value)) return "NAN";
  if (std::isinf(Value)) return Value > 0 ? "INF" : "-INF";
  // Precision is held to 1..17, as 17 significant digits already tell any two doubles apart and
  // the longest such text fits the buffer.
  if (Precision < 1) Precision = 1;
  if (Precision > 17) Precision = 17;
  // printf's "%.*G", by the faster conversion that gives the same digits
  char buf[64];
  const std::to_chars_result r =
      std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::general, static_cast<int>(Precision));
  std::string s(buf, r.ptr);
  size_t e = s.find('e');
  if (e != std::string::npos) s[e] = 'E';
  if (e == std::string::npos) return s;
  // The exponent loses its plus sign and leading zeros: 1e+20 becomes 1E20 and 1e-07 becomes 1E-7.
  std::string ex = s.substr(e + 1);
  std::string sign;
  if (!ex.empty() && (ex[0] == '+' || ex[0] == '-')) {
    if (ex[0] == '-') sign = "-";
    ex.erase(0, 1);
  }
  while (ex.size() > 1 && ex[0] == '0') ex.erase(0, 1);
  return s.substr(0, e) + "E" + sign + ex;
}

// ---- TIdentifier ----

TIdentifier::TIdentifier(TIdentifierList* COwner) : Owner(COwner) {
  // A listed identifier takes its cell from the list, so the address handed to compiled formulas
  // does not depend on the lifetime of the identifier. A free copy uses the cell inside itself.
  fValueCell = COwner ? COwner->NewCell() : &fOwnCell;
  *fValueCell = 0;
}

TIdentifier::~TIdentifier() = default;

void TIdentifier::Assign(const TIdentifier& Identifier) {
  Name = Identifier.Name;
  comment = Identifier.comment;
  // Going through SetExpression parses a number into this identifier's own cell. The value of a
  // formula is not copied and appears at the next evaluation; Owner, CanDelete and the cell
  // address stay those of the target.
  SetExpression(Identifier.fExpression);
  fEnabled = true;
  fErrorCode = 0;
  fErrorPlace = 0;
}

void TIdentifier::StoreValue(double AValue) {
  *fValueCell = AValue;
  // SimulArrayValue, when set, is a second address that mirrors the value. Writing straight to the
  // cell would leave that copy behind until the next GetValue.
  if (SimulArrayValue) *SimulArrayValue = AValue;
}

void TIdentifier::SetExpression(const std::string& Text) {
  const bool changed = Text != fExpression;
  fExpression = Text;
  // The cached names belong to the old text, so any change of fExpression has to drop them, or the
  // dependency searches would follow names no longer used.
  fNamesValid = false;
  double v = 0;
  // A text that parses as a number, blanks around it allowed, is stored at once. For a formula the
  // cell keeps its former value until something evaluates it.
  fNumerical = TryStrToFloat(Trim(Text), v);
  if (fNumerical) StoreValue(v);
  // a formula of fast mode follows its expression
  if (changed && fRapidRefresh && !fNumerical) {
    // When a number replaces the formula, fast mode stays switched on but GetValue tests
    // fNumerical first, so the old compiled form is not read; the next formula text is compiled
    // here again.
    try {
      CompileRapid();
    } catch (...) {
      // the full evaluation then reports the error through ErrorCode
      fRapidRefresh = false;
    }
  }
}

void TIdentifier::SetValue(double AValue) {
  StoreValue(AValue);
  // The cell keeps the full double while the text is rounded to 15 digits: 0.30000000000000004 is
  // stored as such and written as 0.3.
  fExpression = FloatToStrGeneral(AValue, 15);
  fNamesValid = false;
  fNumerical = true;
}

// Changes the cell alone and skips the text conversion. The expression keeps its old text, and for
// a formula the next evaluation overwrites the value.
void TIdentifier::SetValueRapid(double AValue) { StoreValue(AValue); }

double TIdentifier::GetValue() {
  if (fNumerical) {
    fErrorCode = 0;
    fErrorPlace = 0;
    if (SimulArrayValue) *SimulArrayValue = *fValueCell;
    return *fValueCell;
  }
  // Nothing here refreshes the identifiers the formula names, so their cells must be current
  // already, as when RefreshNumeric reached them earlier in the list. The error code and place are
  // left as they were.
  if (fRapidRefresh && EvaluatorList) {
    // the compiled formula reads the stored values of the identifiers it
    // names; its value is stored too, so identifiers that name this one read it
    double v = EvaluatorList->Calc(0);
    StoreValue(v);
    return v;
  }
  if (Owner) return Owner->EvaluateIdentifier(*this);
  // a free copy: no scope for its names
  std::string error;
  double v = EvalExpression(nullptr, fExpression, error);
  // Whatever the calculator complains about becomes code 2 at place 1, and the caller then
  // receives 0 whatever the cell holds.
  fErrorCode = error.empty() ? 0 : 2;
  fErrorPlace = error.empty() ? 0 : 1;
  StoreValue(v);
  double r = fErrorCode != 0 ? 0.0 : v;
  if (SimulArrayValue) *SimulArrayValue = r;
  return r;
}

std::string TIdentifier::Legend() {
  // Asking for the legend evaluates the identifier. A name m with value 12.5 and comment mass
  // gives "m=12.5 (mass)".
  std::string s = Name + "=" + FloatToStrGeneral(GetValue(), 6);
  if (!comment.empty()) s += " (" + comment + ")";
  return s;
}

TQWCustomObject* TIdentifier::ElOwner() const { return Owner ? Owner->Owner : nullptr; }

const std::vector<std::string>& TIdentifier::ExpressionNames() const {
  // The names are collected on first use and kept until the expression changes; a number names
  // nothing. Callers get a reference to the cache, so they must not hold it across SetExpression
  // or SetValue.
  if (!fNamesValid) {
    fNames.clear();
    if (!fNumerical) AddExpressionNames(fExpression, fNames);
    fNamesValid = true;
  }
  return fNames;
}

bool TIdentifier::DirectDependFrom(const TIdentifier* Identifier) const {
  if (!Identifier) return false;
  // The names in an expression are compared as collected, so the wanted name is brought to lower
  // case here. Only direct use counts: with a=b+1 and b=c, a depends on b but not on c.
  const std::string wanted = LowerCase(Trim(Identifier->Name));
  if (wanted.empty()) return false;
  for (const std::string& n : ExpressionNames())
    if (n == wanted) return true;
  return false;
}

std::vector<TIdentifier*> TIdentifier::GetDependentList() {
  if (!Owner) return {};
  return Owner->GetDependentList(this);
}

void TIdentifier::ChangeName(const std::string& NewName) {
  const std::string old = Name;
  // The new name must stand before the expressions are rewritten: SetExpression recompiles
  // formulas in fast mode, and these look the new name up in the list.
  Name = NewName;
  if (!Owner) return;
  for (TIdentifier* ident : Owner->Identifiers) {
    if (!ident || ident->fNumerical) continue;
    std::string text = ident->fExpression;
    if (ReplaceSymbol(old, NewName, text) > 0 && text != ident->fExpression) ident->SetExpression(text);
  }
  // The model's own uses follow after the list, and the callback runs last, when the expressions
  // of the list already carry the new name.
  if (TQWCustomObject* model = Owner->Owner) {
    std::string protocol;
    model->ReplaceIdentifiers(old, NewName, nullptr, protocol);
  }
  if (Owner->fOnChangeName) Owner->fOnChangeName(old, NewName);
}

void ConnectParserToIdentifiers(TParser& parser, TIdentifierList* list, TQWCustomObject* model) {
  // without a list no identifier is known, but the constants still are
  parser.fOnGetIdentifierReference = [list](const std::string& n, double*& a) {
    a = nullptr;
    return list ? list->GetValueReference(n, a) : -1;
  };
  // names of the run's state (x1_3, v1_2, a1_1), known by their form, so
  // that a formula compiled before a run reads the run's state in it
  parser.StateNamesKnown = true;
  if (!model) return;
  parser.fOnGetVariableReference = [model](const std::string& n, TComputeSource*& v, TQWCustomObject*& m) {
    return model->GetVariableReference(n, v, m);
  };
  parser.LocalQWObject = model;
}

void TIdentifier::CompileRapid() {
  TGlobalParserScope scope;
  TParser& p = scope.Parser();
  ConnectParserToIdentifiers(p, Owner, Owner ? Owner->Owner : nullptr);
  if (!EvaluatorList) EvaluatorList = std::make_unique<TEvaluatorList>();
  // formula 0 is the one read: the list holds only the current expression
  EvaluatorList->Clear();
  EvaluatorList->AddFormula(fExpression);
}

void TIdentifier::SetRapidRefresh(bool Value) {
  if (fNumerical || Value == fRapidRefresh) return;
  if (!Value) {
    fRapidRefresh = false;
    return;
  }
  CompileRapid();  // a compile error passes on and leaves fast mode off
  fRapidRefresh = true;
}

// ---- TIdentifierList ----

struct TIdentifierList::TEvalPass {
  TIdentifierList& l;
  // Only the outermost evaluation raises the pass number; nested ones share it. EvaluateIdentifier
  // compares it with the number kept in each identifier to see whether the value is already fresh.
  explicit TEvalPass(TIdentifierList& List) : l(List) {
    if (l.fEvalDepth == 0) ++l.fEvalPass;
    ++l.fEvalDepth;
  }
  ~TEvalPass() { --l.fEvalDepth; }
  TEvalPass(const TEvalPass&) = delete;
  TEvalPass& operator=(const TEvalPass&) = delete;
};

void TIdentifierList::TItems::Notify(TIdentifier* Item, TListNotification Action) {
  // The other pointers to the item are dropped before the base class handles it, as it may destroy
  // the item. Pages, NewIdentifiers and the evaluation stack would otherwise keep a dangling
  // pointer.
  if (Item && (Action == lnDeleted || Action == lnExtracted)) fList.Forget(Item);
  TOOList<TIdentifier>::Notify(Item, Action);
}

TIdentifierList::TIdentifierList(TQWCustomObject* COwner) : TReadWriteElement(COwner), Owner(COwner) {
  // The identifiers in this list are owned by Identifiers, so it must not free them as well.
  NewIdentifiers.FObjectOriented = false;
}

// Emptying the list here lets Notify call Forget while the pages, the pending list and the stack
// still exist, which the destruction of the members could not ensure.
TIdentifierList::~TIdentifierList() { Clear(); }

double* TIdentifierList::NewCell() {
  // Addresses of cells are handed out, so the container must not move its elements when it grows.
  // Clear leaves the cells in place, and a formula compiled earlier still reads valid memory.
  fCells.push_back(0.0);
  return &fCells.back();
}

void TIdentifierList::Forget(TIdentifier* Item) {
  NewIdentifiers.Remove(Item);
  for (TIdentifierPage& page : Pages) std::erase(page.Identifiers, Item);
  std::erase(fEvalStack, Item);
}

void TIdentifierList::Clear() {
  NewIdentifiers.Clear();
  Pages.clear();
  Identifiers.Clear();
}

TIdentifier* TIdentifierList::GetItem(int32_t Index) const {
  if (Index < 0 || Index >= Count()) return nullptr;
  return Identifiers.Items(Index);
}

namespace {

// a name without its leading and trailing blanks and control characters, as Trim gives it
std::string_view TrimmedName(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

// the lookups compare in place: every expression asks them for each name it holds
TIdentifier* TIdentifierList::FindByName(const std::string& Name) const {
  // Case and surrounding blanks do not matter, disabled identifiers are passed over, and of
  // several equal names the first in the list is found.
  const std::string_view n = TrimmedName(Name);
  for (TIdentifier* i : Identifiers)
    if (i && i->fEnabled && SameText(TrimmedName(i->Name), n)) return i;
  return nullptr;
}

TIdentifier* TIdentifierList::FindByOldName(const std::string& Name) const {
  const std::string_view n = TrimmedName(Name);
  for (TIdentifier* i : Identifiers)
    if (i && i->fEnabled && SameText(TrimmedName(i->OldName), n)) return i;
  return nullptr;
}

TIdentifier* TIdentifierList::FindAnyByName(const std::string& Name) const {
  // Disabled identifiers are found too, but blanks around the name are not ignored here.
  for (TIdentifier* i : Identifiers)
    if (i && SameText(i->Name, Name)) return i;
  return nullptr;
}

int32_t TIdentifierList::GetValueReference(const std::string& Name, double*& Address) const {
  // Only the address is given, without evaluating: whoever reads the cell gets the value last
  // stored.
  TIdentifier* i = FindByName(Name);
  Address = i ? i->fValueCell : nullptr;
  return i ? 0 : -1;
}

int32_t TIdentifierList::GetValueByName(const std::string& Name, double& Value) const {
  TIdentifier* i = FindByName(Name);
  if (!i) return -1;
  Value = i->GetValue();
  return 0;
}

int32_t TIdentifierList::SetValueByName(const std::string& Name, double Value) {
  TIdentifier* i = FindByName(Name);
  if (!i) return -1;
  // A formula is refused with -2, since SetValue would replace its expression by the number; -1
  // means that the name is unknown.
  if (!i->fNumerical) return -2;
  i->SetValue(Value);
  return 0;
}

void TIdentifierList::AddIdentifier(const std::string& idName, double Value, bool idCanDelete, TPosition idPosition,
                                    const std::string& Comments) {
  if (TIdentifier* i = FindByName(idName)) {
    // An existing identifier keeps its value, comment and position; of the arguments only
    // idCanDelete takes effect.
    i->CanDelete = idCanDelete;
    return;
  }
  auto ident = std::make_unique<TIdentifier>(this);
  ident->Name = idName;
  ident->SetValue(Value);
  ident->comment = Comments;
  ident->CanDelete = idCanDelete;
  if (idPosition == posFirst) Identifiers.Insert(0, std::move(ident));
  else Identifiers.Add(std::move(ident));
}

void TIdentifierList::AddIdentifierExpression(const std::string& idName, const std::string& Expr, bool ReplaceIfFind,
                                              const std::string& Comments) {
  if (TIdentifier* i = FindByName(idName)) {
    // Without ReplaceIfFind an existing identifier is left wholly unchanged, so the call can
    // supply defaults without overwriting them.
    if (ReplaceIfFind) {
      i->SetExpression(Expr);
      i->comment = Comments;
    }
    return;
  }
  auto ident = std::make_unique<TIdentifier>(this);
  ident->Name = idName;
  ident->SetExpression(Expr);
  ident->comment = Comments;
  Identifiers.Add(std::move(ident));
}

bool TIdentifierList::DependenceTest(const TIdentifier* Iden,
                                     std::vector<std::pair<std::string, TIdentifier*>>& Dependent) const {
  Dependent.clear();
  for (TIdentifier* i : Identifiers)
    if (i && i != Iden && i->DirectDependFrom(Iden)) Dependent.emplace_back(i->Name, i);
  return !Dependent.empty();
}

std::vector<TIdentifier*> TIdentifierList::GetDependentList(const TIdentifier* Ident) const {
  std::vector<TIdentifier*> result;
  if (!Ident) return result;
  // who names whom, once for the whole walk
  std::map<std::string, std::vector<TIdentifier*>> users;  // lower-cased name -> identifiers naming it
  for (TIdentifier* i : Identifiers)
    if (i)
      for (const std::string& n : i->ExpressionNames()) users[n].push_back(i);
  // With a=1, b=a*2 and c=a+b, the walk from a enters b, then c, and gives c, b. Read backwards, a
  // list without cycles is in the order in which its values can be computed. Ident itself is not
  // included.
  std::set<const TIdentifier*> done{Ident};
  // depth first, each dependant after its own dependants; an explicit stack
  // keeps long chains off the call stack
  struct TFrame {
    const TIdentifier* ident;
    const std::vector<TIdentifier*>* next;
    size_t pos;
  };
  static const std::vector<TIdentifier*> kNone;
  auto usersOf = [&](const TIdentifier* i) -> const std::vector<TIdentifier*>* {
    auto it = users.find(LowerCase(Trim(i->Name)));
    return it == users.end() ? &kNone : &it->second;
  };
  std::vector<TFrame> stack{{Ident, usersOf(Ident), 0}};
  while (!stack.empty()) {
    TFrame& f = stack.back();
    if (f.pos < f.next->size()) {
      // The position moves on before the push, because push_back may move the frames and leave f
      // invalid; the loop then starts over with a fresh reference.
      TIdentifier* d = (*f.next)[f.pos++];
      // Each identifier enters the stack once, which keeps shared dependants from appearing twice
      // and ends the walk when expressions form a cycle.
      if (d == f.ident || !done.insert(d).second) continue;
      stack.push_back({d, usersOf(d), 0});
      continue;
    }
    if (f.ident != Ident) result.push_back(const_cast<TIdentifier*>(f.ident));
    stack.pop_back();
  }
  return result;
}

void TIdentifierList::EraseAllMarks() {
  for (TIdentifier* i : Identifiers)
    if (i) i->fMarked = false;
}

// A marked identifier is refused by FindIdentifier, so after this call an expression looked up
// through it can use only Iden and what stands above it, until EraseAllMarks. An Iden outside the
// list marks nothing.
void TIdentifierList::MarkAllBelow(const TIdentifier* Iden) {
  int32_t k = IndexOf(Iden);
  if (k < 0) return;
  for (int32_t j = k + 1; j < Count(); ++j)
    if (TIdentifier* i = GetItem(j)) i->fMarked = true;
}

bool TIdentifierList::FindIdentifier(const std::string& Ident, double& Value, bool insert, bool& AlreadyMarked,
                                     bool& WereInserted, bool ACanDelete) {
  Value = 0;
  AlreadyMarked = false;
  WereInserted = false;
  const std::string lower = LowerCase(Ident);
  // A reserved word is reported and answered as found with value 0, so no identifier of that name
  // gets created.
  if (IsReservedWord(lower, true)) {
    AppMessageDlg(FormatMessage(kMsgReservedWord, Ident), mtError, mbOK);
    return true;
  }
  if (TIdentifier* i = FindAnyByName(Ident)) {
    if (i->fMarked) {
      AlreadyMarked = true;
      return false;
    }
    if (i->fEvaluating) {
      // met again while it is evaluated: every identifier from it up to the
      // one being evaluated now names itself through the others
      auto it = std::find(fEvalStack.begin(), fEvalStack.end(), i);
      // With a=b and b=a, evaluating a puts a and b on the stack before a is met again, and both
      // are flagged. If c=a had started it, the stack would be c, a, b; c only leads into the
      // cycle and stays unflagged.
      for (; it != fEvalStack.end(); ++it) (*it)->fInCycle = true;
      AlreadyMarked = true;
      return false;
    }
    Value = i->GetValue();
    return true;
  }
  for (TIdentifier* i : NewIdentifiers) {
    if (i && LowerCase(i->Name) == lower) {
      Value = i->GetValue();
      return true;
    }
  }
  static const char* const kFree[] = {"t", "x", "v", "p", "p1", "p2"};
  if (!insert) return false;
  // These names are left unknown even when insertion is asked for, so an expression that uses them
  // creates no identifier.
  for (const char* f : kFree)
    if (lower == f) return false;
  auto ident = std::make_unique<TIdentifier>(this);
  ident->Name = Ident;
  ident->CanDelete = ACanDelete;
  // The plain pointer is taken before ownership moves into Identifiers. The pending list points to
  // the same object, which InsertNewBefore later uses to move it to its place.
  TIdentifier* raw = ident.get();
  Identifiers.Add(std::move(ident));
  NewIdentifiers.Add(raw);
  WereInserted = true;
  return true;
}

void TIdentifierList::InsertNewBefore(const TIdentifier* Iden) {
  int32_t k = IndexOf(Iden);
  if (k < 0) return;
  // A copy of the pointers is needed, as deleting an identifier below also removes it from
  // NewIdentifiers through Notify.
  std::vector<TIdentifier*> pending(NewIdentifiers.begin(), NewIdentifiers.end());
  int32_t at = k;
  for (TIdentifier* p : pending) {
    if (!p) continue;
    auto copy = std::make_unique<TIdentifier>(this);
    copy->Assign(*p);
    // The index grows with each insertion and so keeps the pending order: a, b, x, y with x and y
    // pending before b becomes a, x, y, b once the originals are gone. The moved ones are new
    // objects, so older pointers to them are no longer valid.
    Identifiers.Insert(at++, std::move(copy));
  }
  for (TIdentifier* p : pending) {
    int32_t j = IndexOf(p);
    if (j >= 0) Identifiers.Delete(j);  // also leaves NewIdentifiers
  }
  NewIdentifiers.Clear();
}

void TIdentifierList::InterpretIdentifier(TIdentifier& Ident) {
  int32_t code = 0, place = 0;
  InterpretIdentifierExpression(*this, Ident.fExpression, code, place);
  Ident.fErrorCode = code;
  Ident.fErrorPlace = place;
}

double TIdentifierList::EvaluateIdentifier(TIdentifier& Ident) {
  auto result = [&Ident] {
    // Any code but 0, the -1 of newly made identifiers included, answers 0 even if the cell holds
    // a calculated value.
    double r = Ident.fErrorCode != 0 ? 0.0 : *Ident.fValueCell;
    if (Ident.SimulArrayValue) *Ident.SimulArrayValue = r;
    return r;
  };
  // evaluated already in this pass (an expression that made new
  // identifiers is evaluated again: it may read them now)
  if (fEvalDepth > 0 && Ident.fEvaluatedPass == fEvalPass && Ident.fErrorCode != -1) return result();
  // read again while it is evaluated (not through the interpreter's lookup)
  if (Ident.fEvaluating) {
    // Reached when GetValue is called again on an identifier still being evaluated. Flagging the
    // stack from its entry onwards matches what FindIdentifier does, and returning 0 ends the
    // recursion.
    auto it = std::find(fEvalStack.begin(), fEvalStack.end(), &Ident);
    for (; it != fEvalStack.end(); ++it) (*it)->fInCycle = true;
    return 0.0;
  }
  // The pass opens after the test for a fresh value: an outermost call arrives with depth 0, so it
  // does not reuse an older result and begins a new pass here.
  TEvalPass pass(*this);
  Ident.fEvaluating = true;
  Ident.fInCycle = false;
  fEvalStack.push_back(&Ident);
  // A destructor does the clean-up, so an exception cannot leave the identifier looking as if it
  // were still being evaluated. The stack is tested first because Forget may have removed the
  // entry meanwhile.
  struct TDone {
    TIdentifierList& l;
    TIdentifier& i;
    ~TDone() {
      i.fEvaluating = false;
      i.fEvaluatedPass = l.fEvalPass;
      if (!l.fEvalStack.empty() && l.fEvalStack.back() == &i) l.fEvalStack.pop_back();
    }
  } done{*this, Ident};
  // the interpreter: error code and place; it evaluates the identifiers named
  InterpretIdentifier(Ident);
  if (Ident.fInCycle) {
    // The cycle flag is set by nested lookups during the interpretation, so it can be tested only
    // now, and it overrides the interpreter's code.
    Ident.fErrorCode = IdentErrorNotAllowed;
    if (Ident.fErrorPlace <= 0) Ident.fErrorPlace = 1;
  }
  // the calculator: the value, read from the stored values of those identifiers
  if (Ident.fErrorCode == 0 || Ident.fErrorCode == -1) {
    std::string error;
    Ident.StoreValue(EvalExpression(this, Ident.fExpression, error));
  } else {
    // The zero reaches the cell as well, so formulas that name this identifier do not go on with a
    // value from before the error.
    Ident.StoreValue(0);
  }
  return result();
}

bool TIdentifierList::SolveAllBelow(const TIdentifier* Iden, int32_t& ErrCode, std::string& Expr) {
  int32_t k = IndexOf(Iden);
  if (k < 0) return true;
  // Every formula after Iden is only interpreted, to find its error; its own cell is not written
  // here. The first code other than 0, -1 included, ends the walk and is handed back with its
  // expression.
  TEvalPass pass(*this);
  for (int32_t j = k + 1; j < Count(); ++j) {
    TIdentifier* i = GetItem(j);
    if (!i || i->fNumerical) continue;
    i->fErrorCode = 0;
    i->fEvaluating = true;
    i->fInCycle = false;
    fEvalStack.push_back(i);
    InterpretIdentifier(*i);
    // The entry is removed only if it is still on top, as FindIdentifier may have changed the list
    // during the interpretation.
    if (!fEvalStack.empty() && fEvalStack.back() == i) fEvalStack.pop_back();
    i->fEvaluating = false;
    if (i->fInCycle) i->fErrorCode = IdentErrorNotAllowed;
    if (i->fErrorCode != 0) {
      ErrCode = i->fErrorCode;
      Expr = i->fExpression;
      return false;
    }
  }
  return true;
}

void TIdentifierList::AddIdentChain(const TIdentifier* Ident, TIdentifierList& List) const {
  if (!Ident || Ident->fNumerical) return;
  int32_t k = IndexOf(Ident);
  // Only identifiers standing before Ident are searched. With a=2, b=a*3 and c=b+1, the chain of c
  // first puts b into the empty List, then the recursion puts a in front of it, giving a, b; c
  // itself is not added.
  for (int32_t j = 0; j < k; ++j) {
    TIdentifier* d = GetItem(j);
    if (!d || !Ident->DirectDependFrom(d) || List.FindByName(d->Name)) continue;
    auto copy = std::make_unique<TIdentifier>(&List);
    copy->Assign(*d);
    if (d->fNumerical) {
      // A number needs nothing before it, so the front is always a valid place for it.
      List.Identifiers.Insert(0, std::move(copy));
      continue;
    }
    int32_t at = 0;
    // The place is just after the last entry that d names. The comparison goes by name, so it
    // works although List holds copies.
    for (int32_t m = 0; m < List.Count(); ++m)
      if (d->DirectDependFrom(List.GetItem(m))) at = m + 1;
    List.Identifiers.Insert(at, std::move(copy));
    AddIdentChain(d, List);
  }
}

void TIdentifierList::RefreshNumeric() {
  // Holding one pass over the whole loop saves repeated work: with a=b+1 listed before b=c*2, b is
  // evaluated while a is, and its own turn only returns the stored result.
  TEvalPass pass(*this);
  for (int32_t j = 0; j < Count(); ++j)
    if (TIdentifier* i = GetItem(j)) i->GetValue();
}

void TIdentifierList::ChangeNumeric(int32_t Index, const std::string& OldName, const std::string& NewName) {
  // Only expressions after Index are rewritten; an Index of -1 covers the whole list.
  for (int32_t j = std::max(Index + 1, 0); j < Count(); ++j) {
    TIdentifier* i = GetItem(j);
    if (!i || i->fNumerical) continue;
    std::string text = i->fExpression;
    if (ReplaceSymbol(OldName, NewName, text) > 0 && text != i->fExpression) i->SetExpression(text);
  }
}

int32_t TIdentifierList::FindNearestPosByName(const std::string& aName, int32_t PageIndex, int32_t CurPos) const {
  if (aName.empty() || PageIndex < -1 || PageIndex >= static_cast<int32_t>(Pages.size()) || CurPos < 0) return -1;
  std::vector<TIdentifier*> candidates;
  if (PageIndex == -1) candidates.assign(Identifiers.begin(), Identifiers.end());
  else candidates = Pages[static_cast<size_t>(PageIndex)].Identifiers;
  const auto n = static_cast<int32_t>(candidates.size());
  if (n == 0) return -1;
  // A position past the end starts again from the front, which keeps the wrap-around below within
  // range.
  if (CurPos >= n) CurPos = 0;
  const std::string wanted = LowerCase(aName);
  int32_t best = -1;
  size_t bestLength = 0;
  for (int32_t v = 0; v < n; ++v) {
    int32_t pos = (CurPos + v) % n;
    TIdentifier* c = candidates[static_cast<size_t>(pos)];
    if (!c) continue;
    const std::string name = LowerCase(c->Name);
    size_t shared = 0;
    while (shared < wanted.size() && shared < name.size() && wanted[shared] == name[shared]) ++shared;
    // Only a longer match replaces the best, so on a tie the first one from CurPos on wins. For
    // "mas" in mass, mast, m1 with CurPos 1, mast shares 3 letters, m1 one, and mass again 3, so
    // the answer is 1. Without a shared first letter it stays -1.
    if (shared > bestLength) {
      bestLength = shared;
      best = pos;
    }
  }
  return best;
}

void TIdentifierList::SetRapidRefresh(bool Value) {
  fRapidRefresh = Value;
  for (int32_t j = 0; j < Count(); ++j)
    if (TIdentifier* i = GetItem(j)) i->SetRapidRefresh(Value);
}

// ---- text form ----

void TIdentifierList::Save(std::vector<std::string>& Lines) {
  if (Count() > 0) {
    Lines.push_back("with const;");
    for (TIdentifier* i : Identifiers) {
      if (!i) continue;
      // A statement looks like cnst=(m# 12.5# "mass"); and the "#" between the parts leaves commas
      // free for use inside an expression.
      std::string line = "  cnst=(" + i->Name + "# " + i->fExpression;
      if (!i->comment.empty()) line += "# \"" + QuotedText(i->comment) + "\"";
      line += ");";
      Lines.push_back(std::move(line));
    }
    Lines.emplace_back();
  }
  if (!Pages.empty()) {
    // The pages come after the constants because ParsePage looks their names up in the list and
    // skips those it does not find.
    Lines.push_back("with cnstpages;");
    for (const TIdentifierPage& page : Pages) {
      std::string line = "  page=(\"" + QuotedText(page.Name) + "\"";
      for (TIdentifier* i : page.Identifiers)
        if (i) line += ", " + i->Name;
      line += ");";
      Lines.push_back(std::move(line));
    }
    Lines.emplace_back();
  }
}

// True means that the key belongs to this list, even if its value was refused; the refusal shows
// in Err_Code alone. False leaves the key to the caller.
bool TIdentifierList::ReadParameter(const std::string& s1, const std::string& s2, int32_t& Err_Code) {
  if (s1 == "cnst" || s1 == "cexpr") {
    if (!ParseIden(s2)) Err_Code = 12;
    return true;
  }
  if (s1 == "page") {
    if (!ParsePage(s2)) Err_Code = 12;
    return true;
  }
  return false;
}

std::vector<std::string> TIdentifierList::FindCycle(const std::string& IdentName,
                                                    const std::string& Expression) const {
  const std::string start = LowerCase(Trim(IdentName));
  std::vector<std::string> first;
  AddExpressionNames(Expression, first);
  // depth first over the names, with the path that led to each
  std::set<std::string> seen;
  struct TStep {
    std::string name;
    // The parent is an index, not a pointer, since steps moves in memory as it grows; SIZE_MAX
    // marks a name from the given expression itself.
    size_t parent;
  };
  std::vector<TStep> steps;
  std::vector<size_t> todo;
  for (const std::string& n : first) {
    steps.push_back({n, SIZE_MAX});
    todo.push_back(steps.size() - 1);
  }
  while (!todo.empty()) {
    size_t s = todo.back();
    todo.pop_back();
    const std::string name = steps[s].name;
    // The path is gathered backwards and then reversed. With b=c+1 and c=a in the list, testing a
    // with the expression b*2 returns a, b, c, a.
    if (name == start) {
      std::vector<std::string> path;
      for (size_t k = s; k != SIZE_MAX; k = steps[k].parent) path.push_back(steps[k].name);
      path.push_back(start);
      std::reverse(path.begin(), path.end());
      return path;
    }
    // A name is followed once, so a cycle among other identifiers that does not include the start
    // cannot keep the search running.
    if (!seen.insert(name).second) continue;
    TIdentifier* i = FindAnyByName(name);
    if (!i) continue;
    for (const std::string& n : i->ExpressionNames()) {
      steps.push_back({n, s});
      todo.push_back(steps.size() - 1);
    }
  }
  return {};
}

bool TIdentifierList::ParseIden(const std::string& Text) {
  // One "#" anywhere makes it the separator; otherwise the parts are cut at commas, and then an
  // expression cannot contain a comma of its own.
  const char sep = Text.find('#') != std::string::npos ? '#' : ',';
  std::string s = Trim(Text);
  DeleteThrough(s, '(');
  size_t p = s.find(sep);
  if (p == std::string::npos) return false;
  const std::string name = Trim(s.substr(0, p));
  if (!IsPlainName(name)) return false;
  s.erase(0, p + 1);
  std::string expr, comment;
  p = s.find(sep);
  if (p != std::string::npos) {
    expr = Trim(s.substr(0, p));
    if (expr.empty()) return false;
    s.erase(0, p + 1);
    DeleteThrough(s, '"');
    comment = Trim(Before(s, '"'));
  } else {
    std::string rest = Trim(s);
    // Without a comment the closing bracket of the statement is still attached. Just the last one
    // is removed, so "sin(x))" keeps the bracket that belongs to the function.
    if (rest.empty() || rest.back() != ')') return false;
    rest.pop_back();
    expr = Trim(rest);
    if (expr.empty()) return false;
  }
  // The syntax and the cycle are checked before anything in the list changes, so a refused
  // statement leaves an existing identifier as it was.
  if (!TranslateIdentifierExpression(*this, expr)) return false;
  // an expression that names the identifier back would make a cycle
  std::vector<std::string> cycle = FindCycle(name, expr);
  if (!cycle.empty()) {
    std::string path;
    for (const std::string& n : cycle) path += (path.empty() ? "" : " -> ") + n;
    AppMessageDlg(FormatMessage(kMsgIdentifierCycle, path), mtError, mbOK);
    return false;
  }
  // A name already present is redefined in place: it keeps its position and its cell, and formulas
  // that point to the cell see the new value.
  TIdentifier* ident = FindByName(name);
  if (!ident) {
    auto made = std::make_unique<TIdentifier>(this);
    ident = made.get();
    Identifiers.Add(std::move(made));
  }
  ident->Name = name;
  ident->SetExpression(expr);
  ident->comment = comment;
  return true;
}

bool TIdentifierList::ParsePage(const std::string& Text) {
  std::string s = Trim(Text);
  DeleteThrough(s, '"');
  Pages.push_back({Trim(Before(s, '"')), {}});
  TIdentifierPage& page = Pages.back();
  // From ("Main", m, g) this leaves "m, g)" after the name is taken. The loop then adds m, and the
  // part up to the bracket adds g.
  DeleteThrough(s, '"');
  DeleteThrough(s, ',');
  s = Trim(s);
  auto add = [&](const std::string& n) {
    if (TIdentifier* i = FindByName(n)) page.Identifiers.push_back(i);
  };
  size_t p;
  while ((p = s.find(',')) != std::string::npos) {
    add(Trim(s.substr(0, p)));
    s = Trim(s.substr(p + 1));
  }
  p = s.find(')');
  if (p == std::string::npos) return false;
  add(Trim(s.substr(0, p)));
  return true;
}

bool TIdentifierList::SaveToFile(const std::string& FileName) {
  std::vector<std::string> lines;
  Save(lines);
  // Read goes on from block to block until it meets this keyword, so the file is closed with it.
  lines.push_back("with end;");
  std::string why;
  if (platform::AtomicWriteFile(FileName, JoinLinesCRLF(lines), &why)) {
    // The path is remembered only after the write succeeded.
    StoreDataPath(FileName);
    return true;
  }
  AppMessageDlg("File write error -> \"" + FileName + "\"", mtError, mbOK);
  return false;
}

namespace {
// The statements of a section up to the next block opener: each goes to
// parse(name, value) when its key is the section's; a statement without "=",
// with another key (code 3) or that parse refuses (code 12) ends the section
// with its message.
template <class Parse>
bool ReadSectionStatements(TReadUtil& reader, std::string& command, const char* key, Parse parse) {
  for (;;) {
    std::string c;
    ReadNextCommand(reader, c);
    c = Trim(c);
    if (IsWithCommand(c)) {
      // The opener that ends this section has already been consumed from the reader, so it is
      // handed back for the caller to choose the next section by.
      command = c;
      return true;
    }
    std::string name, value;
    if (!SplitParameter(c, name, value, reader)) {
      ErrorCodeToMessage(reader.Err_Code != 0 ? reader.Err_Code : 3, ReadErrorQuote(c), 1);
      return false;
    }
    if (name == key || (std::string_view(key) == "cnst" && name == "cexpr")) {
      if (parse(value)) continue;
      reader.Err_Code = 12;
    } else {
      reader.Err_Code = 3;
    }
    ErrorCodeToMessage(reader.Err_Code, ReadErrorQuote(c), 1);
    return false;
  }
}
}  // namespace

bool TIdentifierList::ReadConst(TReadUtil& reader, std::string& command) {
  return ReadSectionStatements(reader, command, "cnst", [this](const std::string& v) { return ParseIden(v); });
}

bool TIdentifierList::ReadConstPage(TReadUtil& reader, std::string& command) {
  return ReadSectionStatements(reader, command, "page", [this](const std::string& v) { return ParsePage(v); });
}

bool TIdentifierList::Read(const std::string& FileName) {
  TReadUtil reader = TReadUtil::Create(FileName);
  bool ok = true;
  std::string c;
  ReadNextCommand(reader, c);
  c = Trim(c);
  // every turn reads at least one command; the end of the text is "with end"
  for (;;) {
    // c holds the opener left by the section before, or the first command of the text. The list is
    // not cleared beforehand, so statements add to it or redefine names already there.
    if (!IsWithCommand(c)) {
      ErrorCodeToMessage(3, ReadErrorQuote(c), 1);
      ok = false;
      break;
    }
    const std::string kw = WithKeyword(c);
    if (KeywordMatches(kw, "const") || KeywordMatches(kw, "cexpr")) {
      if (!ReadConst(reader, c)) {
        ok = false;
        break;
      }
    } else if (KeywordMatches(kw, "cnstpages")) {
      if (!ReadConstPage(reader, c)) {
        ok = false;
        break;
      }
    } else if (KeywordMatches(kw, "end")) {
      break;
    } else {
      ErrorCodeToMessage(3, ReadErrorQuote(c), 1);
      ok = false;
      break;
    }
  }
  // a statement that the end of the file cut off
  if (!reader.Unfinished.empty()) {
    ErrorCodeToMessage(3, ReadErrorQuote(reader.Unfinished), 1);
    ok = false;
  }
  // The values are refreshed even after an error, as the statements read before it have already
  // entered the list.
  RefreshNumeric();
  if (ok) StoreDataPath(FileName);
  return ok;
}

bool TIdentifierList::ReadVariant(const std::vector<std::string>& Lines) {
  if (Lines.empty() || LowerCase(Trim(Lines[0])) != "par") return false;
  for (size_t k = 1; k < Lines.size(); ++k) {
    const std::string& line = Lines[k];
    if (line.empty() || line[0] == '$') continue;
    // A line such as m=1.25E+001 "mass" splits into the name m, the value up to the first blank
    // and the quoted comment. Without a blank the comment becomes empty.
    size_t eq = line.find('=');
    const std::string name = eq == std::string::npos ? std::string() : line.substr(0, eq);
    const std::string rest = Trim(eq == std::string::npos ? line : line.substr(eq + 1));
    std::string valueText = rest, comment;
    size_t blank = rest.find(' ');
    if (blank != std::string::npos) {
      valueText = rest.substr(0, blank);
      std::string tail = rest.substr(blank + 1);
      DeleteThrough(tail, '"');
      comment = Before(tail, '"');
    }
    double value = 0;
    // A value that cannot be read counts as 0 rather than ending the load.
    if (!TryStrToFloat(valueText, value)) value = 0;
    TIdentifier* i = FindByName(name);
    // Unknown names and formulas are passed over, so a variant changes only the numbers of an
    // existing list. Formulas that use them follow at their next evaluation.
    if (!i || !i->fNumerical) continue;
    i->SetValue(value);
    i->comment = comment;
  }
  return true;
}

void TIdentifierList::SaveVariant(std::vector<std::string>& Lines) const {
  // Formulas are left out because they follow from the numbers. The "par" line that ReadVariant
  // expects first is not written here, so the caller has to put it there.
  for (TIdentifier* i : Identifiers)
    if (i && i->fNumerical)
      Lines.push_back(i->Name + "=" + ScientificText(i->StoredValue()) + " \"" + QuotedText(i->comment) + "\"");
}

// ---- like-named identifiers ----

bool SetSimilarIdentsValue(TQWCustomObject* Model, const std::string& Name, TIdentifier* Ident, bool InRun,
                           double Value) {
  if (!Ident) return false;
  TQWCustomObject* home = Ident->ElOwner() ? Ident->ElOwner() : Model;
  if (!Model) return false;
  std::vector<TSimilarIdentEntry> entries;
  Model->GetSimilarIdents(Name, true, entries);
  // A single entry means that there is no other identifier of this name to offer.
  if (entries.size() <= 1) return false;
  TQWCustomObject* homeTop = home ? GetOwnerModel(home) : nullptr;
  for (TSimilarIdentEntry& e : entries) {
    TQWCustomObject* m = e.Ident ? e.Ident->ElOwner() : nullptr;
    TQWCustomObject* top = m ? GetOwnerModel(m) : nullptr;
    // The picker opens with those entries checked whose owner model is also that of Ident; during
    // a run, entries of a model without an owner are checked too. The picker may change the checks
    // before they are used below.
    e.Checked = top && top == homeTop;
    if (InRun && top && !top->fElOwner) e.Checked = true;
  }
  if (!CallService(model::Services().SimilarIdentsPicker, false, GetResText(kMsgSimilarCaption), entries)) return false;
  bool changed = false;
  for (TSimilarIdentEntry& e : entries) {
    if (!e.Checked || !e.Ident) continue;
    // Formulas keep their expression, and an equal value is not written again, so the result tells
    // whether some value really changed.
    if (e.Ident->Numerical() && e.Ident->StoredValue() != Value) {
      e.Ident->SetValue(Value);
      changed = true;
    }
    if (!InRun && !Ident->comment.empty()) e.Ident->comment = Ident->comment;
    // The formulas of that list are evaluated at once, so they reflect the new number.
    if (TIdentifierList* list = e.Ident->Owner) list->RefreshNumeric();
  }
  return changed;
}

}  // namespace qw

// ---- the edit dialog and the value text of a deleted identifier ----

namespace qw {


TIdentifierModify TIdentifier::Modify(TIdenModifyActive ActiveMode, TIdentifierModifyMode ModifyMode) {
  TIdentifierEditAnswer answer;
  if (!CallService(model::Services().IdentifierEditDialog, false, *this, ActiveMode, ModifyMode, answer)) return imNoModify;
  const bool same = answer.Name == Name && answer.Expression == fExpression && answer.Comment == comment;
  // new identifiers placed by the check change the list even when the boxes did not
  if (same && !answer.NewWereAdded) return imNoModify;
  // a new identifier has no uses to rename
  if (Name.empty()) Name = answer.Name;
  else if (answer.Name != Name) ChangeName(answer.Name);
  // The expression is set after the renaming, which may rewrite expressions in the list, so the
  // text from the dialog has the last word.
  if (answer.Expression != fExpression) SetExpression(answer.Expression);
  comment = answer.Comment;
  return answer.NewWereAdded ? imMultyModified : imModified;
}

std::string IdentValueText(double Value) {
  const std::string text = FloatToStrGeneral(Value, 14);
  // The brackets let a negative value stand in for a name inside an expression: with -2 for a,
  // "5-a" becomes "5-(-2)".
  return Value < 0 ? "(" + text + ")" : text;
}

bool IsIdentValueText(const std::string& Text) {
  std::string s = Trim(Text);
  // One pair of brackets, as IdentValueText writes it, is taken off before the number test: "(-2)"
  // and "-2" both pass, "((2))" does not.
  if (s.size() >= 2 && s.front() == '(' && s.back() == ')') s = Trim(s.substr(1, s.size() - 2));
  double v = 0;
  return TryStrToFloat(s, v);
}

}  // namespace qw

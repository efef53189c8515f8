#pragma once
// Identifiers of a model: named parameters (a name, an expression, the value
// it yields and a comment) and the list that holds them in evaluation order,
// groups them into pages, reads and writes their text sections and ".clc"
// files, evaluates them and renames them together with every expression
// that names them.
//
// Value cells: compiled formulas read identifier values through the address
// of their cell (GetValueAddress, GetValueReference). The cells of a list's
// identifiers belong to the list and live as long as the list, also after
// the identifier is deleted or the list cleared, so a formula compiled
// against a deleted identifier reads its last value and never freed memory.
//
// Cycles: an expression that names itself, directly or through others, is
// refused. Reading a statement that would close a cycle fails with a message;
// evaluating an identifier met again while it is being evaluated gives the
// error code 13 to every identifier of the cycle, and no evaluation recurses
// without end.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/oo_list.h"
#include "modeltext/expressions/interpreter.h"
#include "modeltext/read_write_element.h"

class QWidget;

namespace qw {

class TQWCustomObject;
class TIdentifierList;
class TIdentifier;
class TEvaluatorList;
class TParser;

// after an identifier was renamed or deleted: (OldName, NewName)
using TChangeName = std::function<void(const std::string& OldName, const std::string& NewName)>;
// used by the identifier window: (identName, Value, Ident or null)
using TIdentModificationEvent = std::function<bool(const std::string& identName, double Value, TIdentifier* Ident)>;

// where AddIdentifier puts a new identifier
enum TPosition { posFirst, posLast };
// the field of the edit dialog that gets the focus
enum TIdenModifyActive : int { maName, maExpression, maComment };
// what the edit dialog is opened for
enum TIdentifierModifyMode : int { immEdit, immAdd, immInsert };
// result of an edit
enum TIdentifierModify { imNoModify, imModified, imMultyModified };

// error code of an identifier that may not be used where it is named (a
// marked identifier, or one of a cycle)
constexpr int32_t IdentErrorNotAllowed = 13;

class TIdentifier {
 public:
  // Create(COwner): name and comment empty, expression "0", value 0
  explicit TIdentifier(TIdentifierList* COwner);
  ~TIdentifier();
  TIdentifier(const TIdentifier&) = delete;
  TIdentifier& operator=(const TIdentifier&) = delete;

  bool fRapidRefresh = false;                    // fast mode (GetRapidRefresh)
  std::unique_ptr<TEvaluatorList> EvaluatorList; // the compiled expression of fast mode
  bool fEnabled = true;                          // only enabled identifiers are found by name
  bool fMarked = false;                          // temporary mark of an expression check
  int32_t fErrorCode = 0;                        // last evaluation by the interpreter; 0 no error
  int32_t fErrorPlace = 0;                       // 1-based position of that error
  std::string Name;                              // compared trimmed, letter case ignored
  std::string OldName;                           // the name before a renaming on a drop
  double ValueInTable = 0;                       // the value the identifier window last showed
  double OldValue = 0;                           // the value before that renaming
  TIdentifierList* Owner = nullptr;              // the list that holds it; null for a free copy
  bool CanDelete = true;
  std::string comment;
  double* SimulArrayValue = nullptr;             // run-time array slot that every value also goes to
  bool InternalComputation = false;              // computed by the system: not edited by the user

  // copies name, comment and expression; enabled, no error
  void Assign(const TIdentifier& Identifier);

  const std::string& GetExpression() const { return fExpression; }
  // stores the text; a plain number makes the identifier numerical with that
  // value; a formula compiled for fast mode is compiled anew
  void SetExpression(const std::string& Text);
  bool Numerical() const { return fNumerical; }

  // evaluates (see the value algorithm); 0 while the expression has an error
  double GetValue();
  // a number: the expression becomes its text, the identifier numerical
  void SetValue(double AValue);
  // stores a value during a run without touching the expression
  void SetValueRapid(double AValue);
  // the address of the stored value; valid as long as the owner list lives
  // (as long as the identifier for a free copy)
  double* GetValueAddress() const { return fValueCell; }
  // the stored value, not evaluated
  double StoredValue() const { return *fValueCell; }

  // "name=value" (6 significant digits), then " (comment)" when there is one
  std::string Legend();
  // the model that owns the owner list; null without one
  TQWCustomObject* ElOwner() const;

  // this identifier's expression names Identifier (whole name, outside quotes)
  bool DirectDependFrom(const TIdentifier* Identifier) const;
  // the owner list's dependants of this identifier (empty without an owner)
  std::vector<TIdentifier*> GetDependentList();
  // renames and rewrites every expression of the list and of the model that names it
  void ChangeName(const std::string& NewName);

  bool GetRapidRefresh() const { return fRapidRefresh; }
  // fast mode of an expression identifier: switching on compiles the
  // expression with the global calculator (compile errors pass on and leave
  // fast mode off); switching off keeps the compiled formula
  void SetRapidRefresh(bool Value);

  // names of the expression, lower case (cached until the expression changes)
  const std::vector<std::string>& ExpressionNames() const;

  // Opens the edit dialog (IdentifierEditDialog) on this identifier and
  // applies its answer: a new name through ChangeName, then the expression
  // and the comment. imNoModify after a cancel or when nothing changed;
  // imMultyModified when the check inserted new identifiers into the list.
  TIdentifierModify Modify(TIdenModifyActive ActiveMode, TIdentifierModifyMode ModifyMode);

 private:
  friend class TIdentifierList;
  std::string fExpression = "0";
  bool fNumerical = true;
  double fOwnCell = 0;           // the cell of an identifier without owner list
  double* fValueCell = nullptr;  // the stored value (fValue)
  mutable std::vector<std::string> fNames;
  mutable bool fNamesValid = false;
  // evaluation bookkeeping of the owner list
  bool fEvaluating = false;
  bool fInCycle = false;
  uint64_t fEvaluatedPass = 0;

  void StoreValue(double AValue);
  void CompileRapid();
};

// a page of the identifier window: a name and the identifiers shown on it
struct TIdentifierPage {
  std::string Name;
  std::vector<TIdentifier*> Identifiers;  // not owned
};

class TIdentifierList : public TReadWriteElement, public TIdentifierScope {
 public:
  // Create(COwner): the owning model, or null for a free-standing list
  explicit TIdentifierList(TQWCustomObject* COwner = nullptr);
  ~TIdentifierList() override;

  TChangeName fOnChangeName;        // after an identifier was renamed
  TChangeName fOnDeleteIdentifier;  // fired by the identifier window after a deletion
  bool fRapidRefresh = false;
  TQWCustomObject* Owner = nullptr;
  // The identifiers in evaluation order; owns them. An identifier deleted
  // from it leaves the pages and the pending new identifiers too.
  class TItems : public TOOList<TIdentifier> {
   public:
    explicit TItems(TIdentifierList& List) : fList(List) {}
    ~TItems() override { this->Clear(); }

   protected:
    void Notify(TIdentifier* Item, TListNotification Action) override;

   private:
    TIdentifierList& fList;
  };
  TItems Identifiers{*this};
  // identifiers made while an expression was checked and not yet placed;
  // they are also at the end of Identifiers; not owned
  TOOList<TIdentifier> NewIdentifiers;
  std::vector<TIdentifierPage> Pages;
  QWidget* OwnerForm = nullptr;  // owner of the edit dialog, a window of the input side, or null

  // empties the identifiers (freeing them), the pending ones and the pages
  void Clear();
  int32_t Count() const { return Identifiers.Count(); }
  // null outside 0..Count-1
  TIdentifier* GetItem(int32_t Index) const;
  int32_t IndexOf(const TIdentifier* Ident) const { return Identifiers.IndexOf(Ident); }

  // the first enabled identifier of that name (trimmed, letter case ignored)
  TIdentifier* FindByName(const std::string& Name) const;
  TIdentifier* FindByOldName(const std::string& Name) const;
  // the calculator's identifier lookup: 0 and the address of the value
  // cell, or -1 and null
  int32_t GetValueReference(const std::string& Name, double*& Address) const;
  // -1 when not found, else 0 and the evaluated value
  int32_t GetValueByName(const std::string& Name, double& Value) const;
  // -1 when not found, -2 for an expression identifier (left alone), else 0
  int32_t SetValueByName(const std::string& Name, double Value);
  // a new numerical identifier, or only CanDelete of an existing one
  void AddIdentifier(const std::string& idName, double Value, bool idCanDelete, TPosition idPosition,
                     const std::string& Comments);
  // a new expression identifier, or (ReplaceIfFind) new expression and comment of an existing one
  void AddIdentifierExpression(const std::string& idName, const std::string& Expr, bool ReplaceIfFind,
                               const std::string& Comments);

  // the names (with their identifiers) of every other identifier that names
  // Iden directly, in list order; true when any
  bool DependenceTest(const TIdentifier* Iden, std::vector<std::pair<std::string, TIdentifier*>>& Dependent) const;
  // every identifier that depends on Ident directly or through others, each
  // once, deeper dependants before the ones that use them
  std::vector<TIdentifier*> GetDependentList(const TIdentifier* Ident) const;

  void EraseAllMarks();
  // marks every identifier after Iden
  void MarkAllBelow(const TIdentifier* Iden);
  // The interpreter's name lookup: Value of the identifier named Ident; a
  // reserved word counts as found (message 318); a marked identifier, or
  // one met again while it is evaluated, is refused (AlreadyMarked); with
  // insert an unknown name becomes a pending new identifier.
  bool FindIdentifier(const std::string& Ident, double& Value, bool insert, bool& AlreadyMarked,
                      bool& WereInserted, bool ACanDelete) override;
  // copies of the pending new identifiers before Iden; the pending ones freed
  void InsertNewBefore(const TIdentifier* Iden);
  // every expression identifier after Iden still evaluates without error;
  // else ErrCode and Expr of the first that fails
  bool SolveAllBelow(const TIdentifier* Iden, int32_t& ErrCode, std::string& Expr);
  // copies into List the identifiers that Ident needs
  void AddIdentChain(const TIdentifier* Ident, TIdentifierList& List) const;
  // evaluates every identifier once, in list order
  void RefreshNumeric();
  // renames OldName to NewName in every expression identifier after Index
  void ChangeNumeric(int32_t Index, const std::string& OldName, const std::string& NewName);
  // incremental search of the identifier window (-1: none)
  int32_t FindNearestPosByName(const std::string& aName, int32_t PageIndex, int32_t CurPos) const;

  bool GetRapidRefresh() const { return fRapidRefresh; }
  // the flag of the list and of every identifier
  void SetRapidRefresh(bool Value);

  // ---- text form ----
  // the "with const;" and "with cnstpages;" sections
  void Save(std::vector<std::string>& Lines) override;
  // "cnst", "cexpr" and "page" statements; a failed parse sets code 12
  bool ReadParameter(const std::string& s1, const std::string& s2, int32_t& Err_Code) override;
  // the identifier file: the sections and "with end;"; written atomically, a
  // failure is shown and gives false
  bool SaveToFile(const std::string& FileName) override;
  // reads an identifier file into the list (updating and appending), then
  // RefreshNumeric; false when the file did not read whole
  bool Read(const std::string& FileName);
  // an identifier statement; false (and nothing changed) when it fails
  bool ParseIden(const std::string& Text);
  // a page statement; false when the closing bracket is missing
  bool ParsePage(const std::string& Text);
  // Parameter-variant form: "name=value \"comment\"" lines of the numerical
  // identifiers. ReadVariant wants "par" as the first line.
  bool ReadVariant(const std::vector<std::string>& Lines);
  void SaveVariant(std::vector<std::string>& Lines) const;

  // the names of a cycle through Ident's expression (Ident's name first and
  // last), empty when there is none
  std::vector<std::string> FindCycle(const std::string& IdentName, const std::string& Expression) const;

 private:
  friend class TIdentifier;
  std::deque<double> fCells;  // value cells of the identifiers made for this list
  // evaluation passes: while one runs, an identifier is evaluated at most once
  int32_t fEvalDepth = 0;
  uint64_t fEvalPass = 0;
  std::vector<TIdentifier*> fEvalStack;

  double* NewCell();
  void Forget(TIdentifier* Item);
  // the command loops of Read; the opener that ended them in command
  bool ReadConst(TReadUtil& reader, std::string& command);
  bool ReadConstPage(TReadUtil& reader, std::string& command);
  // the first identifier (enabled or not) of that name, lower-cased compare
  TIdentifier* FindAnyByName(const std::string& Name) const;
  // the interpreter's code and place for Ident's expression
  void InterpretIdentifier(TIdentifier& Ident);
  // the value of an expression identifier, inside an evaluation pass
  double EvaluateIdentifier(TIdentifier& Ident);
  struct TEvalPass;
};

// Offers Value to the like-named numeric identifiers of Model and of its
// subsystems' models (the picker of the input side chooses); true when a
// value changed.
bool SetSimilarIdentsValue(TQWCustomObject* Model, const std::string& Name, TIdentifier* Ident, bool InRun,
                           double Value);

// an entry of the like-named identifiers picker
// Connects the calculator's identifier and user-variable lookups to a list of
// identifiers and its model (either may be null); the identifier lookup is
// installed even without a list, so that the calculator's constants are known.
void ConnectParserToIdentifiers(TParser& parser, TIdentifierList* list, TQWCustomObject* model);

struct TSimilarIdentEntry {
  std::string Text;
  TIdentifier* Ident = nullptr;
  bool Checked = false;
};
// The check-list picker (installed by the input side): shows the entries
// under Caption with their check marks, lets the user change them; true for OK.
// Without it nothing is chosen.

// ---- the edit dialog of TIdentifier::Modify ----
// what the dialog closed with (name trimmed)
struct TIdentifierEditAnswer {
  std::string Name, Expression, Comment;
  bool NewWereAdded = false;  // the check placed new identifiers before this one
};
// shows the dialog for Ident; true when it closed with OK. The window
// library installs it; without it Modify changes nothing.

// ---- an identifier replaced by its value ----
// the text that stands for a deleted identifier's value in the expressions
// that named it: 14 significant digits, in brackets when negative, so that
// "2^a" becomes "2^(-3)" and "-a" becomes "-(-3)"
std::string IdentValueText(double Value);
// Text (trimmed) is a number or a number in brackets: a renaming to such a
// text is the replacement of a deleted identifier by its value, not a rename
bool IsIdentValueText(const std::string& Text);

// Delphi's general number form: the shortest of fixed and scientific with
// Precision significant digits ("1.5", "1E-5", "1.23456789012346E17")
std::string FloatToStrGeneral(double Value, int32_t Precision);

}  // namespace qw

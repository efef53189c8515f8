/*
 * Builds the text of generated Pascal or C source one statement at a time behind a single abstract
 * interface. A caller takes the writer from CurrentWriter, issues operations in the order the text
 * should appear, closes what each Begin opened with its End, and finishes with ToFile. Void
 * operations act on the writer's own state, while operations returning a string hand back text to
 * nest in later arguments. The parsing helpers leave their results in public members of the
 * writer, so the next parse overwrites them and a result still needed must be copied first.
 */
#pragma once
// The code writers of the task source, Pascal and C. A section writer
// describes its statements in language-neutral operations and the writer of
// the generation's language turns them into lines: the base keeps the line
// buffer, the finished lines, the indentation and the parsing of declaration
// lists; the two writers give the text of each operation.
#include <cstdint>
#include <string>
#include <vector>

namespace qw {

// one type entry of a declaration list and the names that follow it
struct TVarSequence {
  // Since "&" stays in this text, code that prints the type of a parameter has to remove it first,
  // as the Head functions do.
  std::string TypeName;              // without "~" and dimensions; "&" kept for by-reference parameters
  // One set of dimensions serves the whole entry: each name in Vars shares it. It is empty for a
  // type without dimensions.
  std::vector<std::string> indexes;  // dimension texts without brackets
  // For the list "~double", "x", "y" the entry has TypeName "double" and Vars "x" and "y".
  std::vector<std::string> Vars;
};
using TVarList = std::vector<TVarSequence>;

// Holds everything that does not depend on the language, and fixes the set of operations for both
// writers. An operation added here as pure virtual leaves TQWPascalPolyglot and TQWCPolyglot
// abstract, and so impossible to create, until each overrides it.
class TQWPolyglot {
 public:
  TQWPolyglot();
  // Virtual so that a writer destroyed through a base pointer also runs the destructor of the
  // derived class, which in the C writer has an extra line list to release.
  virtual ~TQWPolyglot() = default;

  // ---- the base ----
  int32_t TabSize() const { return FTabSize; }
  void SetTabSize(int32_t value);
  int32_t SplitterSize() const { return FSplitterSize; }
  void SetSplitterSize(int32_t value);
  // the indentation, then text, as the next line
  void Add(const std::string& _astr);
  void NextLine();
  // The indentation is kept in the writer between calls, so a shift that is not matched by a
  // TabLeft carries over to the lines added afterwards.
  void TabRight();
  void TabLeft();
  void ClearOut();
  // the declaration list parsed into VarList
  void GetVarList(const std::vector<std::string>& list);
  // the class 1..4 of the text's marker ("~&|@"), name set to the rest; 0 for none
  int32_t ClassifyMarker(const std::string& text);
  // name := text up to the first "[", indexes := the bracketed texts; whether there was one
  bool SplitIndexes(const std::string& text);

  // Gives a reference to the live list, not a copy. Lines added later show through it, and ToFile
  // clears the writer, so a caller that needs the text after saving must copy it before.
  const std::vector<std::string>& Lines() const { return DataList; }
  const std::string& CurrentIndent() const { return CurrTabString; }
  // the name the last Header gave the file
  const std::string& FileName() const { return FName; }

  // ---- operations per language ----
  // saves the lines to the file fname names (marker, path without extension)
  // and clears the writer; a file that cannot be written raises EQWError
  virtual void ToFile(const std::string& fname);
  // From here on the operations are pure virtual. Their arguments are finished text, not parsed
  // expressions, so names and subexpressions must already be in the form of the target language,
  // usually obtained from the string-returning operations of the same writer.
  virtual void Comment(const std::string& _comment) = 0;
  virtual void Header(const std::string& _name) = 0;
  virtual void Interf() = 0;
  virtual void Implem() = 0;
  virtual void InitBegin() = 0;
  virtual void InitEnd() = 0;
  virtual void Include(const std::vector<std::string>& names) = 0;
  virtual void AddConst(const std::string& _name, double value) = 0;
  virtual void TypeBegin() = 0;
  virtual void tStructBegin(const std::string& _name) = 0;
  virtual void tStructEnd(const std::string& _name) = 0;
  virtual void TypeEnd() = 0;
  virtual void StructBegin(const std::string& _name) = 0;
  virtual void StructEnd(const std::string& _name) = 0;
  virtual void globVar(const std::vector<std::string>& list) = 0;
  virtual void locVar(const std::vector<std::string>& list) = 0;
  virtual void simpVar(const std::vector<std::string>& list) = 0;
  // Returns its text, yet is the one public string-returning operation that is not const, so it
  // may change the writer's state. Do not count on name, indexes or VarList surviving the call.
  virtual std::string singVar(const std::vector<std::string>& list) = 0;
  // The const operations from here on cannot alter the buffered lines, so they can be called while
  // another statement's arguments are being put together.
  virtual std::string AddrVar(const std::string& _name) const = 0;
  virtual std::string GetByPtr(const std::string& _name) const = 0;
  virtual std::string FieldVar(const std::string& _var, const std::string& _field) const = 0;
  virtual std::string FieldPtr(const std::string& _ptr, const std::string& _field) const = 0;
  virtual std::string PointerToType(const std::string& spointer, const std::string& PointerType) const = 0;
  virtual std::string PointerTypeCast(const std::string& spointer, const std::string& PointerType) const = 0;
  virtual void BlockBegin() = 0;
  virtual void BlockEnd() = 0;
  virtual void Let(const std::string& _var, const std::string& _eq) = 0;
  virtual void Result(const std::string& _result) = 0;
  // The parameter name hides the member of the same name, here and in the function operations
  // below. Inside an override the plain word means the argument; the name left by a parse needs
  // this->name.
  virtual std::string Elem(const std::string& name, const std::vector<std::string>& indices) const = 0;
  // head flags: 1 exported, 2 stdcall, 4 pascal, 8 cdecl
  virtual void FuncHeader(const std::string& name, const std::string& resultType, const std::vector<std::string>& params,
                          uint8_t flags) = 0;
  // Takes the same flags as FuncHeader. They are separate bits and can be added: 1 + 2 = 3 asks
  // for an exported stdcall function. Pass equal values for the header and the body of one
  // function so that both heads agree.
  virtual void FuncBegin(const std::string& name, const std::string& resultType, const std::vector<std::string>& params,
                         uint8_t flags) = 0;
  virtual void FuncEnd() = 0;
  // Gives the call as text for use inside a larger expression; ProcCall takes the same arguments
  // but returns nothing and issues the call as a statement of its own.
  virtual std::string FuncCall(const std::string& name, const std::vector<std::string>& args) const = 0;
  virtual void ProcCall(const std::string& name, const std::vector<std::string>& args) = 0;
  virtual void TryBegin() = 0;
  virtual void TryEnd() = 0;
  virtual void ExceptBegin() = 0;
  virtual void ExceptEnd() = 0;
  // The loop variable and both limits are text, so a limit may be a constant, a variable or a
  // whole expression.
  virtual void ForBegin(const std::string& _var, const std::string& _i1, const std::string& _i2) = 0;
  virtual void ForEnd() = 0;
  virtual void IfBegin(const std::string& _cond) = 0;
  virtual void IfElse() = 0;
  virtual void IfEnd() = 0;
  virtual void WhileBegin(const std::string& _cond) = 0;
  virtual void WhileEnd() = 0;
  virtual void SwitchBegin(const std::string& _val) = 0;
  virtual void CaseBegin(const std::string& _val) = 0;
  virtual void CaseElse() = 0;
  virtual void CaseEnd() = 0;
  virtual void SwitchEnd() = 0;
  virtual void Exit_1() = 0;
  // Conditions are composed from the inside out: the text from LNot can be an argument of LAnd,
  // and that result can go to IfBegin or WhileBegin.
  virtual std::string LAnd(const std::string& _eq1, const std::string& _eq2) const = 0;
  virtual std::string LOr(const std::string& _eq1, const std::string& _eq2) const = 0;
  virtual std::string LEql(const std::string& _eq1, const std::string& _eq2) const = 0;
  virtual std::string LNEql(const std::string& _eq1, const std::string& _eq2) const = 0;
  virtual std::string LNot(const std::string& _eq) const = 0;
  virtual std::string LLt(const std::string& _eq1, const std::string& _eq2) const = 0;
  virtual void ExportBegin() = 0;
  virtual void ExportProc(const std::vector<std::string>& names) = 0;
  // Closes the sequence started by ExportBegin, with the ExportProc calls in between. Path and
  // file name arrive here, so the earlier calls work without knowing the destination.
  virtual void ExportEnd(const std::string& Path, const std::string& fname) = 0;

  // Language-dependent texts kept as plain data, so shared code can read them through the base
  // class without a virtual call.
  std::string LangName, Null, LetSign;
  // Public strings stored apart from FSplitterSize and FTabSize. Assigning one directly leaves the
  // matching size unchanged, so change sizes through the setters.
  std::string Splitter, TabString;
  // Output of ClassifyMarker and SplitIndexes, both of which overwrite it. For "~double" the first
  // returns 1 and leaves "double" here.
  std::string name;
  // Output of SplitIndexes: "a[3][4]" gives name "a" and the texts "3" and "4". This is separate
  // from the indexes inside each VarList entry.
  std::vector<std::string> indexes;
  TVarList VarList;

 protected:
  // the lines saved with CR LF line ends; EQWError when the file cannot be written
  static void SaveLines(const std::vector<std::string>& lines, const std::string& path);
  // Starting sizes, in force until a setter is called.
  int32_t FTabSize = 2, FSplitterSize = 1;
  std::string FOut, FName, CurrTabString;
  std::vector<std::string> DataList;
};

class TQWPascalPolyglot : public TQWPolyglot {
 public:
  TQWPascalPolyglot();
  void ToFile(const std::string& fname) override;
  void Comment(const std::string& _comment) override;
  void Header(const std::string& _name) override;
  void Interf() override;
  void Implem() override;
  void InitBegin() override;
  void InitEnd() override;
  void Include(const std::vector<std::string>& names) override;
  void AddConst(const std::string& _name, double value) override;
  void TypeBegin() override;
  void tStructBegin(const std::string& _name) override;
  void tStructEnd(const std::string& _name) override;
  void TypeEnd() override;
  void StructBegin(const std::string& _name) override;
  void StructEnd(const std::string& _name) override;
  void globVar(const std::vector<std::string>& list) override;
  void locVar(const std::vector<std::string>& list) override;
  void simpVar(const std::vector<std::string>& list) override;
  std::string singVar(const std::vector<std::string>& list) override;
  std::string AddrVar(const std::string& _name) const override;
  std::string GetByPtr(const std::string& _name) const override;
  std::string FieldVar(const std::string& _var, const std::string& _field) const override;
  std::string FieldPtr(const std::string& _ptr, const std::string& _field) const override;
  std::string PointerToType(const std::string& spointer, const std::string& PointerType) const override;
  std::string PointerTypeCast(const std::string& spointer, const std::string& PointerType) const override;
  void BlockBegin() override;
  void BlockEnd() override;
  void Let(const std::string& _var, const std::string& _eq) override;
  void Result(const std::string& _result) override;
  std::string Elem(const std::string& name, const std::vector<std::string>& indices) const override;
  void FuncHeader(const std::string& name, const std::string& resultType, const std::vector<std::string>& params,
                  uint8_t flags) override;
  void FuncBegin(const std::string& name, const std::string& resultType, const std::vector<std::string>& params,
                 uint8_t flags) override;
  void FuncEnd() override;
  std::string FuncCall(const std::string& name, const std::vector<std::string>& args) const override;
  void ProcCall(const std::string& name, const std::vector<std::string>& args) override;
  void TryBegin() override;
  void TryEnd() override;
  void ExceptBegin() override;
  void ExceptEnd() override;
  void ForBegin(const std::string& _var, const std::string& _i1, const std::string& _i2) override;
  void ForEnd() override;
  void IfBegin(const std::string& _cond) override;
  void IfElse() override;
  void IfEnd() override;
  void WhileBegin(const std::string& _cond) override;
  void WhileEnd() override;
  void SwitchBegin(const std::string& _val) override;
  void CaseBegin(const std::string& _val) override;
  void CaseElse() override;
  void CaseEnd() override;
  void SwitchEnd() override;
  void Exit_1() override;
  std::string LAnd(const std::string& _eq1, const std::string& _eq2) const override;
  std::string LOr(const std::string& _eq1, const std::string& _eq2) const override;
  std::string LEql(const std::string& _eq1, const std::string& _eq2) const override;
  std::string LNEql(const std::string& _eq1, const std::string& _eq2) const override;
  std::string LNot(const std::string& _eq) const override;
  std::string LLt(const std::string& _eq1, const std::string& _eq2) const override;
  void ExportBegin() override;
  void ExportProc(const std::vector<std::string>& names) override;
  void ExportEnd(const std::string& Path, const std::string& fname) override;

 private:
  // the function head without line end (the parameter groups' "&" stripped)
  std::string Head(const std::string& name, const std::string& resultType, const std::vector<std::string>& params,
                   uint8_t flags);
  // Works from one parsed entry and is const, so it leaves VarList intact while the entries are
  // being walked.
  std::string GroupText(const TVarSequence& group) const;
};

class TQWCPolyglot : public TQWPolyglot {
 public:
  TQWCPolyglot();
  void ToFile(const std::string& fname) override;
  void Comment(const std::string& _comment) override;
  void Header(const std::string& _name) override;
  void Interf() override;
  void Implem() override;
  void InitBegin() override;
  void InitEnd() override;
  void Include(const std::vector<std::string>& names) override;
  void AddConst(const std::string& _name, double value) override;
  void TypeBegin() override;
  // Structure starts and ends must balance, because sCount carries the number of open declarations
  // from one call to the next.
  void tStructBegin(const std::string& _name) override;
  void tStructEnd(const std::string& _name) override;
  void TypeEnd() override;
  void StructBegin(const std::string& _name) override;
  void StructEnd(const std::string& _name) override;
  void globVar(const std::vector<std::string>& list) override;
  void locVar(const std::vector<std::string>& list) override;
  void simpVar(const std::vector<std::string>& list) override;
  std::string singVar(const std::vector<std::string>& list) override;
  std::string AddrVar(const std::string& _name) const override;
  std::string GetByPtr(const std::string& _name) const override;
  std::string FieldVar(const std::string& _var, const std::string& _field) const override;
  std::string FieldPtr(const std::string& _ptr, const std::string& _field) const override;
  std::string PointerToType(const std::string& spointer, const std::string& PointerType) const override;
  std::string PointerTypeCast(const std::string& spointer, const std::string& PointerType) const override;
  void BlockBegin() override;
  void BlockEnd() override;
  void Let(const std::string& _var, const std::string& _eq) override;
  void Result(const std::string& _result) override;
  std::string Elem(const std::string& name, const std::vector<std::string>& indices) const override;
  void FuncHeader(const std::string& name, const std::string& resultType, const std::vector<std::string>& params,
                  uint8_t flags) override;
  void FuncBegin(const std::string& name, const std::string& resultType, const std::vector<std::string>& params,
                 uint8_t flags) override;
  void FuncEnd() override;
  std::string FuncCall(const std::string& name, const std::vector<std::string>& args) const override;
  void ProcCall(const std::string& name, const std::vector<std::string>& args) override;
  void TryBegin() override;
  void TryEnd() override;
  void ExceptBegin() override;
  void ExceptEnd() override;
  void ForBegin(const std::string& _var, const std::string& _i1, const std::string& _i2) override;
  void ForEnd() override;
  void IfBegin(const std::string& _cond) override;
  void IfElse() override;
  void IfEnd() override;
  void WhileBegin(const std::string& _cond) override;
  void WhileEnd() override;
  void SwitchBegin(const std::string& _val) override;
  void CaseBegin(const std::string& _val) override;
  void CaseElse() override;
  void CaseEnd() override;
  void SwitchEnd() override;
  void Exit_1() override;
  std::string LAnd(const std::string& _eq1, const std::string& _eq2) const override;
  std::string LOr(const std::string& _eq1, const std::string& _eq2) const override;
  std::string LEql(const std::string& _eq1, const std::string& _eq2) const override;
  std::string LNEql(const std::string& _eq1, const std::string& _eq2) const override;
  std::string LNot(const std::string& _eq) const override;
  std::string LLt(const std::string& _eq1, const std::string& _eq2) const override;
  // Export lines gather in Temp, apart from the source lines in DataList, so the two texts do not
  // mix. ExportProc belongs between this call and ExportEnd.
  void ExportBegin() override;
  void ExportProc(const std::vector<std::string>& names) override;
  void ExportEnd(const std::string& Path, const std::string& fname) override;

  // the lines of the module-definition file between ExportBegin and ExportEnd
  std::vector<std::string> Temp;
  // open structure declarations
  int32_t sCount = 0;

 private:
  // the function head without line end (the parameter groups' "&" stripped)
  std::string Head(const std::string& name, const std::string& resultType, const std::vector<std::string>& params,
                   uint8_t flags);
  std::string GroupText(const TVarSequence& group) const;
};

// the writer of a language index (0 Pascal, 1 C)
TQWPolyglot& CodeWriter(int32_t language);
// the language index of the current generation
extern int32_t GenerationLanguage;
// Reads GenerationLanguage on each call. If the index changes midway, later operations go to the
// other writer while lines already added stay in the first, so set it before the first operation
// and keep it until ToFile.
inline TQWPolyglot& CurrentWriter() { return CodeWriter(GenerationLanguage); }

// a number of the generated code: at most 15 significant digits, "." as the
// decimal point, no trailing zeros; fixed notation from 0.00001 up to 15
// integer digits, else scientific with "E" ("1E-6")
std::string GeneratedNumber(double value);

}  // namespace qw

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
  std::string TypeName;              // without "~" and dimensions; "&" kept for by-reference parameters
  std::vector<std::string> indexes;  // dimension texts without brackets
  std::vector<std::string> Vars;
};
using TVarList = std::vector<TVarSequence>;

class TQWPolyglot {
 public:
  TQWPolyglot();
  virtual ~TQWPolyglot() = default;

  // ---- the base ----
  int32_t TabSize() const { return FTabSize; }
  void SetTabSize(int32_t value);
  int32_t SplitterSize() const { return FSplitterSize; }
  void SetSplitterSize(int32_t value);
  // the indentation, then text, as the next line
  void Add(const std::string& _astr);
  void NextLine();
  void TabRight();
  void TabLeft();
  void ClearOut();
  // the declaration list parsed into VarList
  void GetVarList(const std::vector<std::string>& list);
  // the class 1..4 of the text's marker ("~&|@"), name set to the rest; 0 for none
  int32_t ClassifyMarker(const std::string& text);
  // name := text up to the first "[", indexes := the bracketed texts; whether there was one
  bool SplitIndexes(const std::string& text);

  const std::vector<std::string>& Lines() const { return DataList; }
  const std::string& CurrentIndent() const { return CurrTabString; }

  // ---- operations per language ----
  virtual std::string FieldPtr(const std::string& _ptr, const std::string& _field) const = 0;
  virtual std::string Elem(const std::string& name, const std::vector<std::string>& indices) const = 0;
  virtual void Let(const std::string& _var, const std::string& _eq) = 0;
  virtual void AddConst(const std::string& _name, double value) = 0;

  std::string LangName, Null, LetSign;
  std::string Splitter, TabString;
  std::string name;
  std::vector<std::string> indexes;
  TVarList VarList;

 protected:
  int32_t FTabSize = 2, FSplitterSize = 1;
  std::string FOut, FName, CurrTabString;
  std::vector<std::string> DataList;
};

class TQWPascalPolyglot : public TQWPolyglot {
 public:
  TQWPascalPolyglot();
  std::string FieldPtr(const std::string& _ptr, const std::string& _field) const override;
  std::string Elem(const std::string& name, const std::vector<std::string>& indices) const override;
  void Let(const std::string& _var, const std::string& _eq) override;
  void AddConst(const std::string& _name, double value) override;
};

class TQWCPolyglot : public TQWPolyglot {
 public:
  TQWCPolyglot();
  std::string FieldPtr(const std::string& _ptr, const std::string& _field) const override;
  std::string Elem(const std::string& name, const std::vector<std::string>& indices) const override;
  void Let(const std::string& _var, const std::string& _eq) override;
  void AddConst(const std::string& _name, double value) override;
};

// the writer of a language index (0 Pascal, 1 C)
TQWPolyglot& CodeWriter(int32_t language);
// the language index of the current generation
extern int32_t GenerationLanguage;
inline TQWPolyglot& CurrentWriter() { return CodeWriter(GenerationLanguage); }

// a number of the generated code: at most 15 significant digits, "." as the
// decimal point, no trailing zeros; fixed notation from 0.00001 up to 15
// integer digits, else scientific with "E" ("1E-6")
std::string GeneratedNumber(double value);

}  // namespace qw

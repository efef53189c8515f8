/*
 * Writes program source text as either Pascal or C through one set of calls. The base class
 * gathers finished lines in DataList under the current indentation and parses marked names and
 * variable lists; the two derived writers turn each call into the syntax of their language. Calls
 * come in pairs, and each closing call undoes the indentation of its opening one. A unit runs from
 * Header to ToFile, which writes the gathered lines and empties the writer. CodeWriter hands out
 * one shared object per language, so text and indentation persist between callers until ToFile.
 */
#include "generator/polyglot.h"

#include "generator/task_source.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "foundation/qw_exception.h"
#include "foundation/text_utils.h"

namespace qw {

int32_t GenerationLanguage = 0;

namespace {

// The position plus one is the kind that ClassifyMarker returns: '~' is 1 and opens a type entry,
// '&' is 2, '|' is 3 for a library and '@' is 4 for a unit or header file.
const std::string kMarkers = "~&|@";

// Zero and negative sizes give an empty string; cast to size_t, a negative one would ask for a
// huge length.
std::string Blanks(int32_t n) { return n > 0 ? std::string(static_cast<size_t>(n), ' ') : std::string(); }

// digits without trailing zeros and a dangling point
std::string StripZeros(std::string s) {
  // Without a point the zeros are significant, so "100" stays whole, while "1.500" becomes "1.5"
  // and "2.000" becomes "2".
  if (s.find('.') == std::string::npos) return s;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

}  // namespace

std::string GeneratedNumber(double value) {
  // Zero is handled apart, which also turns -0.0 into "0". Values that are not finite become
  // words, since the digit logic below cannot treat them.
  if (value == 0.0 || !std::isfinite(value)) return value == 0.0 ? "0" : (std::isnan(value) ? "NAN" : (value > 0 ? "INF" : "-INF"));
  // 15 significant digits decide the exponent after rounding
  char buf[64];
  // Rounding can raise the exponent: 0.9999999999999999 prints as 1.00000000000000e+00, so the
  // exponent is read from the text, not from the value.
  std::snprintf(buf, sizeof buf, "%.14e", value);
  std::string s(buf);
  const size_t e = s.find('e');
  const int exponent = std::atoi(s.c_str() + e + 1);
  if (std::fabs(value) >= 0.00001 && exponent < 15) {
    // Leaves 15 significant digits in fixed notation: 123.456 has exponent 2, is printed with 12
    // decimals and shrinks to "123.456". At exponent 14 no decimals remain, and StripZeros leaves
    // the whole number alone.
    const int decimals = std::max(0, 14 - exponent);
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return StripZeros(buf);
  }
  // Very small and very large values keep a short exponent without plus sign or leading zeros:
  // 1.5e-7 gives "1.5E-7" and 1e15 gives "1E15".
  return StripZeros(s.substr(0, e)) + "E" + IntToStr(exponent);
}

// ---------------------------------------------------------------- base

TQWPolyglot::TQWPolyglot() {
  // TabString and Splitter are kept ready as blanks; the two setters rebuild them, so the sizes
  // should change only through those.
  TabString = Blanks(FTabSize);
  Splitter = Blanks(FSplitterSize);
}

// Indentation already gathered in CurrTabString keeps its old width, and TabLeft then removes
// steps of the new width. The size is therefore best changed at the left margin.
void TQWPolyglot::SetTabSize(int32_t value) {
  if (value == FTabSize) return;
  FTabSize = value;
  TabString = Blanks(value);
}

void TQWPolyglot::SetSplitterSize(int32_t value) {
  if (value == FSplitterSize) return;
  FSplitterSize = value;
  Splitter = Blanks(value);
}

void TQWPolyglot::Add(const std::string& _astr) {
  // Text waiting in FOut goes in front of the indentation, and the finished line leaves FOut empty
  // for the next one.
  FOut += CurrTabString + _astr;
  DataList.push_back(FOut);
  FOut.clear();
}

void TQWPolyglot::NextLine() {
  // The blank line carries no indentation, and text waiting in FOut is dropped.
  DataList.emplace_back();
  FOut.clear();
}

void TQWPolyglot::TabRight() { CurrTabString += TabString; }

void TQWPolyglot::TabLeft() {
  // With less than one full step left nothing is removed, so a surplus call at the margin does no
  // harm.
  if (FTabSize <= 0 || CurrTabString.size() < static_cast<size_t>(FTabSize)) return;
  CurrTabString.resize(CurrTabString.size() - static_cast<size_t>(FTabSize));
}

// FName is kept, so ExportBegin of the C writer can still name the library after its unit has been
// written.
void TQWPolyglot::ClearOut() {
  FOut.clear();
  CurrTabString.clear();
  name.clear();
  DataList.clear();
}

// "@unit1" gives 4 and sets name to "unit1". For empty or unmarked text the result is 0 and name
// keeps its former value, so callers must not read it then.
int32_t TQWPolyglot::ClassifyMarker(const std::string& text) {
  if (text.empty()) return 0;
  const size_t k = kMarkers.find(text[0]);
  if (k == std::string::npos) return 0;
  name = text.substr(1);
  return static_cast<int32_t>(k) + 1;
}

// "Matr[3][4]" gives the name "Matr" and the indexes "3" and "4". The result tells whether there
// was a bracket at all.
bool TQWPolyglot::SplitIndexes(const std::string& text) {
  indexes.clear();
  const size_t open = text.find('[');
  name = text.substr(0, open);
  if (open == std::string::npos) return false;
  size_t at = open;
  while (at != std::string::npos && at < text.size()) {
    const size_t close = text.find(']', at + 1);
    if (close == std::string::npos) {
      // An index without its closing bracket takes the rest of the text: "A[3" still yields "3".
      indexes.push_back(text.substr(at + 1));
      break;
    }
    indexes.push_back(text.substr(at + 1, close - at - 1));
    at = text.find('[', close + 1);
  }
  return true;
}

// A list alternates between a type entry and its variables: "~double[3]", "a", "b", "~int", "i"
// gives one record with type double, index 3 and variables a and b, and a second with type int and
// variable i. Each call replaces VarList.
void TQWPolyglot::GetVarList(const std::vector<std::string>& list) {
  VarList.clear();
  size_t k = 0;
  // names before the first type entry belong to no record
  while (k < list.size() && (list[k].empty() || list[k][0] != '~')) ++k;
  while (k < list.size()) {
    ClassifyMarker(list[k++]);
    TVarSequence seq;
    // A copy is needed: SplitIndexes assigns to name while it still reads its argument.
    const std::string entry = name;
    SplitIndexes(entry);
    seq.TypeName = name;
    seq.indexes = indexes;
    while (k < list.size() && !(!list[k].empty() && list[k][0] == '~')) seq.Vars.push_back(list[k++]);
    VarList.push_back(std::move(seq));
  }
}

// The base only empties the writer. The derived versions save their lines first and call this
// last.
void TQWPolyglot::ToFile(const std::string&) { ClearOut(); }

// a unit is a file of the task folder, made afresh
void TQWPolyglot::SaveLines(const std::vector<std::string>& lines, const std::string& path) {
  // Every line, the last included, ends in CR LF whatever the platform.
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  WriteTaskFile(path, text);
}

namespace {

// the texts joined with sep
std::string Join(const std::vector<std::string>& parts, const std::string& sep) {
  std::string s;
  for (size_t i = 0; i < parts.size(); ++i) s += (i ? sep : "") + parts[i];
  return s;
}

// the path of a marked file name: the text after its marker
std::string Unmarked(const std::string& fname) { return fname.size() > 1 ? fname.substr(1) : std::string(); }

}  // namespace

// ---------------------------------------------------------------- Pascal

TQWPascalPolyglot::TQWPascalPolyglot() {
  // The trailing slash makes LangName usable as a folder part of a path, as ExportEnd of the C
  // writer does.
  LangName = "Pascal/";
  Null = "nil";
  LetSign = ":=";
}

// an unmarked file keeps its own name with ".txt"
void TQWPascalPolyglot::ToFile(const std::string& fname) {
  // "|Model" is saved as Model.dpr and "@Model" as Model.pas.
  const int32_t kind = fname.empty() ? 0 : ClassifyMarker(fname);
  const std::string path = kind == 3 ? Unmarked(fname) + ".dpr" : kind == 4 ? Unmarked(fname) + ".pas" : fname + ".txt";
  SaveLines(DataList, path);
  TQWPolyglot::ToFile(fname);
}

// The text goes in unchanged, so it must not contain a closing brace, which would end the Pascal
// comment early.
void TQWPascalPolyglot::Comment(const std::string& _comment) { Add("{" + Splitter + _comment + Splitter + "}"); }

void TQWPascalPolyglot::Header(const std::string& _name) {
  const int32_t kind = ClassifyMarker(_name);
  if (kind == 3) {
    FName = name;
    Add("library" + Splitter + name + ";");
    NextLine();
  } else if (kind == 4) {
    FName = name;
    Add("unit" + Splitter + name + ";");
    NextLine();
  } else {
    // A name without a library or unit marker writes no heading; it is only remembered, marker
    // included.
    FName = _name;
  }
}

void TQWPascalPolyglot::Interf() {
  Add("interface");
  NextLine();
}

void TQWPascalPolyglot::Implem() {
  Add("implementation");
  NextLine();
}

void TQWPascalPolyglot::InitBegin() { BlockBegin(); }

// A Pascal unit ends with "end." and a full stop, so BlockEnd with its semicolon cannot close the
// block that InitBegin opened.
void TQWPascalPolyglot::InitEnd() {
  TabLeft();
  Add("end.");
}

void TQWPascalPolyglot::Include(const std::vector<std::string>& names) {
  Add("uses");
  TabRight();
  Add(Join(names, "," + Splitter) + ";");
  TabLeft();
  NextLine();
}

void TQWPascalPolyglot::AddConst(const std::string& _name, double value) {
  Add("const " + _name + "=" + GeneratedNumber(value) + ";");
}

void TQWPascalPolyglot::TypeBegin() {
  Add("type");
  TabRight();
}

// A named type takes "=", while StructBegin writes ":" for a record that is itself a variable or
// field.
void TQWPascalPolyglot::tStructBegin(const std::string& _name) {
  Add(_name + Splitter + "=" + Splitter + "record");
  TabRight();
}

void TQWPascalPolyglot::tStructEnd(const std::string& _name) { StructEnd(_name); }

void TQWPascalPolyglot::TypeEnd() {
  TabLeft();
  NextLine();
}

void TQWPascalPolyglot::StructBegin(const std::string& _name) {
  Add(_name + Splitter + ":" + Splitter + "record");
  TabRight();
}

void TQWPascalPolyglot::StructEnd(const std::string&) { BlockEnd(); }

// Vars a and b with index 3 and type double become "a, b : array[1..3] of double", given one blank
// as splitter. Arrays start at 1, which is why Elem passes indices through unshifted.
std::string TQWPascalPolyglot::GroupText(const TVarSequence& group) const {
  std::string s = Join(group.Vars, "," + Splitter) + Splitter + ":" + Splitter;
  // several dimensions go into one bracket ("array[1..2, 1..3]"): a bracket per
  // dimension would not compile
  if (!group.indexes.empty()) {
    std::vector<std::string> ranges;
    for (const std::string& d : group.indexes) ranges.push_back("1.." + d);
    s += "array[" + Join(ranges, "," + Splitter) + "]" + Splitter + "of" + Splitter;
  }
  return s + group.TypeName;
}

void TQWPascalPolyglot::globVar(const std::vector<std::string>& list) {
  Add("var");
  TabRight();
  simpVar(list);
  TabLeft();
  NextLine();
}

void TQWPascalPolyglot::locVar(const std::vector<std::string>& list) {
  // An empty list must not reach globVar, which would leave "var" with nothing declared. The
  // "begin" follows in either case, and FuncEnd closes it.
  if (!list.empty()) globVar(list);
  BlockBegin();
}

void TQWPascalPolyglot::simpVar(const std::vector<std::string>& list) {
  GetVarList(list);
  for (const TVarSequence& g : VarList) Add(GroupText(g) + ";");
}

std::string TQWPascalPolyglot::singVar(const std::vector<std::string>& list) {
  GetVarList(list);
  // Only the first type group is returned; further ones in the list are ignored.
  return VarList.empty() ? std::string() : GroupText(VarList.front()) + ";";
}

std::string TQWPascalPolyglot::AddrVar(const std::string& _name) const { return "@" + _name; }
std::string TQWPascalPolyglot::GetByPtr(const std::string& _name) const { return _name + "^"; }
std::string TQWPascalPolyglot::FieldVar(const std::string& _var, const std::string& _field) const {
  return _var + "." + _field;
}
std::string TQWPascalPolyglot::FieldPtr(const std::string& _ptr, const std::string& _field) const {
  // Delphi follows a record pointer implicitly in p.field, so the text is the same as for a
  // variable.
  return _ptr + "." + _field;
}
std::string TQWPascalPolyglot::PointerToType(const std::string& spointer, const std::string& PointerType) const {
  return PointerType + "(" + spointer + ")";
}
std::string TQWPascalPolyglot::PointerTypeCast(const std::string& spointer, const std::string& PointerType) const {
  return PointerType + "(" + spointer + ")";
}

void TQWPascalPolyglot::BlockBegin() {
  Add("begin");
  TabRight();
}

void TQWPascalPolyglot::BlockEnd() {
  TabLeft();
  Add("end;");
}

void TQWPascalPolyglot::Let(const std::string& _var, const std::string& _eq) {
  Add(_var + Splitter + ":=" + Splitter + _eq + ";");
}

void TQWPascalPolyglot::Result(const std::string& _result) { Add("Result" + Splitter + ":=" + Splitter + _result + ";"); }

// All indices share one bracket, to match the array types that GroupText declares.
std::string TQWPascalPolyglot::Elem(const std::string& name, const std::vector<std::string>& indices) const {
  if (indices.empty()) return name;
  return name + "[" + Join(indices, "," + Splitter) + "]";
}

std::string TQWPascalPolyglot::Head(const std::string& name, const std::string& resultType,
                                    const std::vector<std::string>& params, uint8_t flags) {
  std::string s = (resultType.empty() ? "procedure" : "function") + Splitter + name;
  GetVarList(params);
  // Pascal writes no brackets for a routine without parameters, so they appear only when a group
  // was parsed.
  if (!VarList.empty()) {
    std::vector<std::string> groups;
    for (TVarSequence& g : VarList) {
      // A type entry such as "~&double" marks parameters passed by reference. The '&' becomes
      // "var" and is cut from the type before GroupText prints it, so "x" under it reads "var x :
      // double".
      const bool byRef = !g.TypeName.empty() && g.TypeName[0] == '&';
      if (byRef) g.TypeName.erase(0, 1);
      groups.push_back(Splitter + (byRef ? "var" + Splitter : std::string()) + GroupText(g));
    }
    s += "(" + Join(groups, ";") + Splitter + ")";
  }
  if (!resultType.empty()) s += Splitter + ":" + Splitter + resultType;
  s += ";";
  // The flag bits are independent and each adds its own directive: flags 9 gives "cdecl;" and then
  // "export;".
  if (flags & 8) s += Splitter + "cdecl;";
  if (flags & 2) s += Splitter + "stdcall;";
  if (flags & 4) s += Splitter + "pascal;";
  if (flags & 1) s += Splitter + "export;";
  return s;
}

void TQWPascalPolyglot::FuncHeader(const std::string& name, const std::string& resultType,
                                   const std::vector<std::string>& params, uint8_t flags) {
  Add(Head(name, resultType, params, flags));
  NextLine();
}

void TQWPascalPolyglot::FuncBegin(const std::string& name, const std::string& resultType,
                                  const std::vector<std::string>& params, uint8_t flags) {
  // No "begin" here, because Pascal declares local variables between the heading and the body.
  // locVar must follow to open the block, even with an empty list.
  FuncHeader(name, resultType, params, flags);
}

void TQWPascalPolyglot::FuncEnd() {
  BlockEnd();
  NextLine();
}

std::string TQWPascalPolyglot::FuncCall(const std::string& name, const std::vector<std::string>& args) const {
  // A Pascal call without arguments carries no brackets, unlike the C version.
  if (args.empty()) return name;
  return name + "(" + Splitter + Join(args, "," + Splitter) + Splitter + ")";
}

void TQWPascalPolyglot::ProcCall(const std::string& name, const std::vector<std::string>& args) {
  Add(FuncCall(name, args) + ";");
}

void TQWPascalPolyglot::TryBegin() {
  Add("try");
  TabRight();
}
// Nothing is written, because in Pascal the protected part ends at "except". ExceptBegin takes the
// indentation back, and ExceptEnd closes the whole statement.
void TQWPascalPolyglot::TryEnd() {}
void TQWPascalPolyglot::ExceptBegin() {
  TabLeft();
  Add("except");
  TabRight();
}
void TQWPascalPolyglot::ExceptEnd() { BlockEnd(); }

void TQWPascalPolyglot::ForBegin(const std::string& _var, const std::string& _i1, const std::string& _i2) {
  const std::string& S = Splitter;
  Add("for" + S + _var + S + ":=" + S + _i1 + S + "to" + S + _i2 + S + "do" + S + "begin");
  TabRight();
}
void TQWPascalPolyglot::ForEnd() { BlockEnd(); }

void TQWPascalPolyglot::IfBegin(const std::string& _cond) {
  Add("if" + Splitter + _cond + Splitter + "then" + Splitter + "begin");
  TabRight();
}
void TQWPascalPolyglot::IfElse() {
  TabLeft();
  // Pascal allows no semicolon before "else", so the block is closed by hand and not through
  // BlockEnd.
  Add("end" + Splitter + "else" + Splitter + "begin");
  TabRight();
}
void TQWPascalPolyglot::IfEnd() { BlockEnd(); }

void TQWPascalPolyglot::WhileBegin(const std::string& _cond) {
  Add("while" + Splitter + _cond + Splitter + "do" + Splitter + "begin");
  TabRight();
}
void TQWPascalPolyglot::WhileEnd() { BlockEnd(); }

void TQWPascalPolyglot::SwitchBegin(const std::string& _val) {
  Add("case" + Splitter + _val + Splitter + "of");
  TabRight();
}
void TQWPascalPolyglot::CaseBegin(const std::string& _val) {
  Add(_val + Splitter + ":" + Splitter + "begin");
  TabRight();
}
void TQWPascalPolyglot::CaseElse() {
  Add("else" + Splitter + "begin");
  TabRight();
}
void TQWPascalPolyglot::CaseEnd() { BlockEnd(); }
// "case" has no "begin" of its own but still needs an "end", so this one comes on top of the
// "end;" of the last branch.
void TQWPascalPolyglot::SwitchEnd() { BlockEnd(); }
void TQWPascalPolyglot::Exit_1() { Add("exit;"); }

std::string TQWPascalPolyglot::LAnd(const std::string& _eq1, const std::string& _eq2) const {
  const std::string& S = Splitter;
  // The brackets are required: in Pascal "and" binds tighter than comparisons, so "a < b and c <
  // d" would be read as "a < (b and c) < d". LOr and LNot bracket their operands for the same
  // reason.
  return "(" + S + _eq1 + S + ")" + S + "and" + S + "(" + S + _eq2 + S + ")";
}
std::string TQWPascalPolyglot::LOr(const std::string& _eq1, const std::string& _eq2) const {
  const std::string& S = Splitter;
  return "(" + S + _eq1 + S + ")" + S + "or" + S + "(" + S + _eq2 + S + ")";
}
std::string TQWPascalPolyglot::LEql(const std::string& _eq1, const std::string& _eq2) const {
  return _eq1 + Splitter + "=" + Splitter + _eq2;
}
std::string TQWPascalPolyglot::LNEql(const std::string& _eq1, const std::string& _eq2) const {
  return _eq1 + Splitter + "<>" + Splitter + _eq2;
}
std::string TQWPascalPolyglot::LNot(const std::string& _eq) const {
  return "not" + Splitter + "(" + Splitter + _eq + Splitter + ")";
}
std::string TQWPascalPolyglot::LLt(const std::string& _eq1, const std::string& _eq2) const {
  return _eq1 + Splitter + "<" + Splitter + _eq2;
}

void TQWPascalPolyglot::ExportBegin() {
  Add("exports");
  TabRight();
}
void TQWPascalPolyglot::ExportProc(const std::vector<std::string>& names) {
  // Every name gets a comma, since it is not known here which one is last; ExportEnd settles that.
  for (const std::string& n : names) Add(n + ",");
}
// the last name ends the clause with ";"
void TQWPascalPolyglot::ExportEnd(const std::string&, const std::string&) {
  // Only the very last line is looked at, so nothing, not even a blank line, may be added between
  // the last ExportProc and this call.
  if (!DataList.empty() && !DataList.back().empty() && DataList.back().back() == ',') DataList.back().back() = ';';
  TabLeft();
}

// ---------------------------------------------------------------- C

TQWCPolyglot::TQWCPolyglot() {
  LangName = "C/";
  Null = "NULL";
  LetSign = "=";
  // Blocks in C are indented twice, once before the brace and once after it, so with a step of 1 a
  // body stands two blanks deeper than its heading.
  SetTabSize(1);
}

void TQWCPolyglot::ToFile(const std::string& fname) {
  const int32_t kind = fname.empty() ? 0 : ClassifyMarker(fname);
  // Closes the "#ifndef" that Header opened, so a unit begun with an '@' name must also be saved
  // under one.
  if (kind == 4) Add("#endif");
  const std::string path = kind == 3 ? Unmarked(fname) + ".cpp" : kind == 4 ? Unmarked(fname) + ".hpp" : fname + ".txt";
  SaveLines(DataList, path);
  TQWPolyglot::ToFile(fname);
}

void TQWCPolyglot::Comment(const std::string& _comment) { Add("/*" + Splitter + _comment + Splitter + "*/"); }

void TQWCPolyglot::Header(const std::string& _name) {
  const int32_t kind = ClassifyMarker(_name);
  if (kind == 3) {
    FName = name;
    Comment("Library" + Splitter + name);
    // The written text carries both forms of the entry point and leaves the choice to the compiler
    // of the generated library.
    for (const char* l : {"#include <stdlib.h>", "#ifdef __BUILDER__", "#include <windows.h>",
                          "int WINAPI DllMain(HINSTANCE hinstDLL, DWORD fwdreason, LPVOID lpvReserved) { return 1; }",
                          "#else", "int DllMain() { return 1; }", "#endif"})
      Add(l);
    NextLine();
  } else if (kind == 4) {
    FName = name;
    Comment("Header file" + Splitter + name);
    Add("#ifndef __" + name + "_HPP__");
    Add("#define __" + name + "_HPP__");
    NextLine();
  } else {
    FName = _name;
  }
}

void TQWCPolyglot::Interf() {
  Comment("interface");
  NextLine();
}

void TQWCPolyglot::Implem() {
  Comment("implementation");
  NextLine();
}

// C has no initialisation block for a file, so the call has no counterpart in the output.
void TQWCPolyglot::InitBegin() {}

void TQWCPolyglot::InitEnd() { Comment("end of file"); }

void TQWCPolyglot::Include(const std::vector<std::string>& names) {
  // The suffix matches the one ToFile gives to files marked '@', so the same bare names serve both
  // calls.
  for (const std::string& n : names) Add("#include \"" + n + ".hpp\"");
  NextLine();
}

// double, not float: a constant of the equations keeps all its printed digits
void TQWCPolyglot::AddConst(const std::string& _name, double value) {
  Add("const double " + _name + "=" + GeneratedNumber(value) + ";");
}

void TQWCPolyglot::TypeBegin() {
  Comment("Type description");
  NextLine();
}

void TQWCPolyglot::tStructBegin(const std::string& _name) { StructBegin(_name); }
void TQWCPolyglot::tStructEnd(const std::string& _name) { StructEnd(_name); }

void TQWCPolyglot::TypeEnd() {
  Comment("Types end");
  NextLine();
}

// the outermost structure is a type, a nested one a tagged member
void TQWCPolyglot::StructBegin(const std::string& _name) {
  // sCount is the nesting depth. StructBegin("A") followed by StructBegin("B") writes "struct A"
  // and inside it "struct tagB", which its end closes as "} B;", making B a member.
  Add("struct" + Splitter + (sCount == 0 ? _name : "tag" + _name));
  TabRight();
  BlockBegin();
  ++sCount;
}

void TQWCPolyglot::StructEnd(const std::string& _name) {
  TabLeft();
  // Depth 1 means the outermost structure is closing, and its name already stands in the heading.
  // The count goes down only after this test, so begins and ends must balance.
  Add(sCount != 1 ? "}" + Splitter + _name + ";" : std::string("};"));
  TabLeft();
  --sCount;
}

std::string TQWCPolyglot::GroupText(const TVarSequence& group) const {
  std::vector<std::string> names;
  for (const std::string& v : group.Vars) {
    std::string n = v;
    // C puts the dimensions on each name and not on the type: a and b with index 3 become "double
    // a[3], b[3]".
    for (const std::string& d : group.indexes) n += "[" + d + "]";
    names.push_back(n);
  }
  return group.TypeName + Splitter + Join(names, "," + Splitter);
}

void TQWCPolyglot::globVar(const std::vector<std::string>& list) {
  simpVar(list);
  NextLine();
}

void TQWCPolyglot::locVar(const std::vector<std::string>& list) {
  // The brace comes before the declarations, as C keeps them inside the body. It opens even for an
  // empty list, and FuncEnd takes back both indentation steps.
  TabRight();
  BlockBegin();
  if (!list.empty()) simpVar(list);
}

void TQWCPolyglot::simpVar(const std::vector<std::string>& list) {
  GetVarList(list);
  for (const TVarSequence& g : VarList) Add(GroupText(g) + ";");
}

std::string TQWCPolyglot::singVar(const std::vector<std::string>& list) {
  GetVarList(list);
  return VarList.empty() ? std::string() : GroupText(VarList.front()) + ";";
}

std::string TQWCPolyglot::AddrVar(const std::string& _name) const { return "&" + _name; }
std::string TQWCPolyglot::GetByPtr(const std::string& _name) const { return "*" + _name; }
std::string TQWCPolyglot::FieldVar(const std::string& _var, const std::string& _field) const {
  return _var + "." + _field;
}
std::string TQWCPolyglot::FieldPtr(const std::string& _ptr, const std::string& _field) const {
  return _ptr + "->" + _field;
}
std::string TQWCPolyglot::PointerToType(const std::string& spointer, const std::string& PointerType) const {
  // Casts and dereferences, so the text stands for the object itself. PointerTypeCast below stops
  // at the cast and leaves a pointer.
  return "(*(" + PointerType + "*)" + spointer + ")";
}
std::string TQWCPolyglot::PointerTypeCast(const std::string& spointer, const std::string& PointerType) const {
  return "((" + PointerType + ")" + spointer + ")";
}

void TQWCPolyglot::BlockBegin() {
  Add("{");
  TabRight();
}

void TQWCPolyglot::BlockEnd() {
  TabLeft();
  // No semicolon after the brace: between an if block and its "else" it would be a syntax error.
  Add("}");
}

void TQWCPolyglot::Let(const std::string& _var, const std::string& _eq) {
  Add(_var + Splitter + "=" + Splitter + _eq + ";");
}

// "return" leaves the function at once, whereas the Pascal assignment to Result lets it run on.
// For equal behaviour in both languages the call has to come last on its path.
void TQWCPolyglot::Result(const std::string& _result) { Add("return" + Splitter + _result + ";"); }

std::string TQWCPolyglot::Elem(const std::string& name, const std::vector<std::string>& indices) const {
  std::string s = name;
  for (const std::string& i : indices) {
    int n = 0;
    // Indices come in counted from 1 and C counts from 0. A number is shifted right away, so "3"
    // gives "[2]"; other text keeps the shift in the output, so "i" gives "[i-1]".
    if (TryStrToInt(Trim(i), n)) {
      s += "[" + IntToStr(n - 1) + "]";
    } else {
      s += "[" + i + "-1]";
    }
  }
  return s;
}

std::string TQWCPolyglot::Head(const std::string& name, const std::string& resultType,
                               const std::vector<std::string>& params, uint8_t flags) {
  std::string s = resultType.empty() ? std::string("void") : resultType;
  if (flags & 8) s += Splitter + "cdecl";
  if (flags & 2) s += Splitter + "stdcall";
  if (flags & 4) s += Splitter + "pascal";
  s += Splitter + name + "(" + Splitter;
  GetVarList(params);
  std::vector<std::string> names;
  for (TVarSequence& g : VarList) {
    const bool byRef = !g.TypeName.empty() && g.TypeName[0] == '&';
    if (byRef) g.TypeName.erase(0, 1);
    // C needs the type before every parameter, so a group of a and b under double becomes "double
    // a, double b"; by reference each name gets its own "&".
    for (const std::string& v : g.Vars) {
      std::string n = g.TypeName + Splitter + (byRef ? "&" : "") + v;
      for (const std::string& d : g.indexes) n += "[" + d + "]";
      names.push_back(n);
    }
  }
  // No semicolon at the end: FuncHeader adds one to make a prototype, while FuncBegin needs the
  // bare heading before the body.
  return ((flags & 1) ? "EXTERN_C " : "") + s + Join(names, "," + Splitter) + Splitter + ")";
}

void TQWCPolyglot::FuncHeader(const std::string& name, const std::string& resultType,
                              const std::vector<std::string>& params, uint8_t flags) {
  Add(Head(name, resultType, params, flags) + ";");
}

void TQWCPolyglot::FuncBegin(const std::string& name, const std::string& resultType,
                             const std::vector<std::string>& params, uint8_t flags) {
  Add(Head(name, resultType, params, flags));
}

void TQWCPolyglot::FuncEnd() {
  BlockEnd();
  // Takes back the step that locVar made before its brace; BlockEnd undoes only the one after it.
  TabLeft();
  NextLine();
}

std::string TQWCPolyglot::FuncCall(const std::string& name, const std::vector<std::string>& args) const {
  // The empty brackets are needed, since in C a bare name would not call the function.
  if (args.empty()) return name + "()";
  return name + "(" + Splitter + Join(args, "," + Splitter) + Splitter + ")";
}

void TQWCPolyglot::ProcCall(const std::string& name, const std::vector<std::string>& args) {
  Add(FuncCall(name, args) + ";");
}

void TQWCPolyglot::TryBegin() {
  Add("try");
  TabRight();
  BlockBegin();
}
void TQWCPolyglot::TryEnd() {
  BlockEnd();
  TabLeft();
}
void TQWCPolyglot::ExceptBegin() {
  Add("catch(...)");
  TabRight();
  BlockBegin();
}
void TQWCPolyglot::ExceptEnd() {
  BlockEnd();
  TabLeft();
}

void TQWCPolyglot::ForBegin(const std::string& _var, const std::string& _i1, const std::string& _i2) {
  const std::string& S = Splitter;
  // The upper bound is included, as with "to" in Pascal, so loops count from 1 to n and Elem takes
  // care of the shift.
  Add("for(" + S + _var + S + "=" + S + _i1 + ";" + S + _var + S + "<=" + S + _i2 + ";" + S + _var + "++" + S + ")");
  TabRight();
  BlockBegin();
}
void TQWCPolyglot::ForEnd() {
  BlockEnd();
  TabLeft();
}

void TQWCPolyglot::IfBegin(const std::string& _cond) {
  Add("if(" + Splitter + _cond + Splitter + ")");
  TabRight();
  BlockBegin();
}
void TQWCPolyglot::IfElse() {
  // Both steps of the first branch are taken back before "else" and made again after it, which
  // leaves IfEnd the same work with or without an else part.
  BlockEnd();
  TabLeft();
  Add("else");
  TabRight();
  BlockBegin();
}
void TQWCPolyglot::IfEnd() {
  BlockEnd();
  TabLeft();
}

void TQWCPolyglot::WhileBegin(const std::string& _cond) {
  Add("while(" + Splitter + _cond + Splitter + ")");
  TabRight();
  BlockBegin();
}
void TQWCPolyglot::WhileEnd() {
  BlockEnd();
  TabLeft();
}

void TQWCPolyglot::SwitchBegin(const std::string& _val) {
  Add("switch(" + Splitter + _val + Splitter + ")");
  TabRight();
  BlockBegin();
}
void TQWCPolyglot::CaseBegin(const std::string& _val) {
  Add("case" + Splitter + _val + Splitter + ":");
  TabRight();
  BlockBegin();
}
void TQWCPolyglot::CaseElse() {
  Add("default" + Splitter + ":");
  TabRight();
  BlockBegin();
}
void TQWCPolyglot::CaseEnd() {
  // A Pascal case branch does not run on into the next one; "break" gives the C text the same
  // behaviour. CaseElse must be closed by this call as well.
  Add("break;");
  BlockEnd();
  TabLeft();
}
void TQWCPolyglot::SwitchEnd() {
  BlockEnd();
  TabLeft();
}
void TQWCPolyglot::Exit_1() { Add("return;"); }

std::string TQWCPolyglot::LAnd(const std::string& _eq1, const std::string& _eq2) const {
  const std::string& S = Splitter;
  return "(" + S + _eq1 + S + ")" + S + "&&" + S + "(" + S + _eq2 + S + ")";
}
std::string TQWCPolyglot::LOr(const std::string& _eq1, const std::string& _eq2) const {
  const std::string& S = Splitter;
  return "(" + S + _eq1 + S + ")" + S + "||" + S + "(" + S + _eq2 + S + ")";
}
std::string TQWCPolyglot::LEql(const std::string& _eq1, const std::string& _eq2) const {
  return _eq1 + Splitter + "==" + Splitter + _eq2;
}
std::string TQWCPolyglot::LNEql(const std::string& _eq1, const std::string& _eq2) const {
  return _eq1 + Splitter + "!=" + Splitter + _eq2;
}
std::string TQWCPolyglot::LNot(const std::string& _eq) const { return "!(" + Splitter + _eq + Splitter + ")"; }
std::string TQWCPolyglot::LLt(const std::string& _eq1, const std::string& _eq2) const {
  return _eq1 + Splitter + "<" + Splitter + _eq2;
}

// The export list goes into a file of its own, so it is gathered in Temp, apart from the lines of
// the unit. Header must have set FName, and each call starts the list afresh.
void TQWCPolyglot::ExportBegin() { Temp = {"LIBRARY " + FName, "EXPORTS"}; }
void TQWCPolyglot::ExportProc(const std::vector<std::string>& names) {
  for (const std::string& n : names) Temp.push_back("  " + n);
}
void TQWCPolyglot::ExportEnd(const std::string& Path, const std::string& fname) {
  std::vector<std::string> lines;
  // The swap leaves Temp empty for the next library. The file goes under the "C/" folder of Path,
  // while the Pascal version ignores both arguments and ends its clause in the unit itself.
  lines.swap(Temp);
  SaveLines(lines, Path + LangName + fname + ".def");
}

TQWPolyglot& CodeWriter(int32_t language) {
  // One object per language, built on the first call and shared by all callers, so a unit must be
  // finished with ToFile before another is begun. Any language but 1 gets the Pascal writer.
  static TQWPascalPolyglot pascal;
  static TQWCPolyglot c;
  return language == 1 ? static_cast<TQWPolyglot&>(c) : pascal;
}

}  // namespace qw

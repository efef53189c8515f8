// The Pascal and C code writers: the text of every statement operation in
// both languages, the files they save, and a unit written with the
// operations by both writers, compiled with fpc (Delphi mode) and g++ into
// programs and into libraries with their export lists, run, giving the same
// numbers as the same steps computed here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "foundation/qw_exception.h"
#include "generator/polyglot.h"
#include "generator/task_source.h"
#include "tests/common/test_util.h"

namespace qw::testing_gen {
namespace {

using Lines = std::vector<std::string>;

// one operation (a text result is added as a line), with the lines each writer gives
struct OperationCase {
  // Shown on failure, but also read by the test: the exact text "the export list" sends a case
  // down its own path, and a name starting with "locVar" skips the indentation check. Rename a
  // case with that in mind.
  const char* what;
  // Runs once on a new Pascal writer and once on a new C writer, so it may use only operations
  // both languages have.
  std::function<void(TQWPolyglot&)> op;
  // The complete output expected, line by line with its indentation; an extra or absent empty line
  // fails the case.
  Lines pascal, c;
};

std::vector<OperationCase> OperationCases() {
  // In these lists an entry with ~ sets the type of the names after it, and & passes them by
  // reference. So ~VectRPtr, _x, _v becomes "_x, _v : VectRPtr" in Pascal and "VectRPtr _x,
  // VectRPtr _v" in C.
  const Lines params = {"~&MatrRPtr", "_MassMtrx", "~VectRPtr", "_x", "_v", "~&VectRPtr", "_Frc_Vctr",
                        "~MatrRPtr", "_FrcJMtrx", "~integer", "_isubs"};
  // Turns an operation that only returns its text into one that adds it as a line, so both sorts
  // can be compared through Lines. The function is captured by value because the case outlives
  // this call.
  auto text = [](std::function<std::string(TQWPolyglot&)> f) {
    return [f](TQWPolyglot& w) { w.Add(f(w)); };
  };
  return {
      {"Comment", [](TQWPolyglot& w) { w.Comment("note"); }, {"{ note }"}, {"/* note */"}},
      {"Header of the project file",
       [](TQWPolyglot& w) { w.Header("|QwTask"); },
       {"library QwTask;", ""},
       {"/* Library QwTask */", "#include <stdlib.h>", "#ifdef __BUILDER__", "#include <windows.h>",
        "int WINAPI DllMain(HINSTANCE hinstDLL, DWORD fwdreason, LPVOID lpvReserved) { return 1; }", "#else",
        "int DllMain() { return 1; }", "#endif", ""}},
      {"Header of a unit",
       [](TQWPolyglot& w) { w.Header("@Unit1"); },
       {"unit Unit1;", ""},
       {"/* Header file Unit1 */", "#ifndef __Unit1_HPP__", "#define __Unit1_HPP__", ""}},
      {"Interf", [](TQWPolyglot& w) { w.Interf(); }, {"interface", ""}, {"/* interface */", ""}},
      {"Implem", [](TQWPolyglot& w) { w.Implem(); }, {"implementation", ""}, {"/* implementation */", ""}},
      {"InitBegin and InitEnd",
       [](TQWPolyglot& w) {
         w.InitBegin();
         w.Add("x");
         w.InitEnd();
       },
       {"begin", "  x", "end."},
       {"x", "/* end of file */"}},
      {"Include",
       [](TQWPolyglot& w) { w.Include({"CtvSt", "CtvDll"}); },
       {"uses", "  CtvSt, CtvDll;", ""},
       {"#include \"CtvSt.hpp\"", "#include \"CtvDll.hpp\"", ""}},
      {"AddConst", [](TQWPolyglot& w) { w.AddConst("x", 0.5); }, {"const x=0.5;"}, {"const double x=0.5;"}},
      {"a type with a nested record",
       [](TQWPolyglot& w) {
         // The tStruct pair declares a type, the Struct pair inside it a field that is itself a
         // record. In C the field needs a tag of its own, hence tagInner before the member name
         // Inner.
         w.TypeBegin();
         w.tStructBegin("Outer");
         w.simpVar({"~real_", "a"});
         w.StructBegin("Inner");
         w.simpVar({"~integer", "i"});
         w.StructEnd("Inner");
         w.tStructEnd("Outer");
         w.TypeEnd();
       },
       {"type", "  Outer = record", "    a : real_;", "    Inner : record", "      i : integer;", "    end;", "  end;",
        ""},
       {"/* Type description */", "", "struct Outer", " {", "  real_ a;", "  struct tagInner", "   {", "    integer i;",
        "   } Inner;", " };", "/* Types end */", ""}},
      {"globVar",
       [](TQWPolyglot& w) { w.globVar({"~real_", "a", "b", "~real_[3]", "m", "~integer[2][4]", "k"}); },
       {"var", "  a, b : real_;", "  m : array[1..3] of real_;", "  k : array[1..2, 1..4] of integer;", ""},
       {"real_ a, b;", "real_ m[3];", "integer k[2][4];", ""}},
      {"locVar",
       [](TQWPolyglot& w) { w.locVar({"~integer", "i"}); },
       {"var", "  i : integer;", "", "begin"},
       {" {", "  integer i;"}},
      {"locVar without variables", [](TQWPolyglot& w) { w.locVar({}); }, {"begin"}, {" {"}},
      {"singVar", text([](TQWPolyglot& w) { return w.singVar({"~real_", "a", "b", "~integer", "i"}); }),
       {"a, b : real_;"}, {"real_ a, b;"}},
      {"AddrVar", text([](TQWPolyglot& w) { return w.AddrVar("x"); }), {"@x"}, {"&x"}},
      {"GetByPtr", text([](TQWPolyglot& w) { return w.GetByPtr("p"); }), {"p^"}, {"*p"}},
      {"FieldVar", text([](TQWPolyglot& w) { return w.FieldVar("r", "f"); }), {"r.f"}, {"r.f"}},
      {"FieldPtr", text([](TQWPolyglot& w) { return w.FieldPtr("_", "g"); }), {"_.g"}, {"_->g"}},
      {"PointerToType", text([](TQWPolyglot& w) { return w.PointerToType("p", "TRec"); }), {"TRec(p)"},
       {"(*(TRec*)p)"}},
      {"PointerTypeCast", text([](TQWPolyglot& w) { return w.PointerTypeCast("p", "PRec"); }), {"PRec(p)"},
       {"((PRec)p)"}},
      {"BlockBegin and BlockEnd",
       [](TQWPolyglot& w) {
         w.BlockBegin();
         w.Add("x");
         w.BlockEnd();
       },
       {"begin", "  x", "end;"},
       {"{", " x", "}"}},
      {"Let", [](TQWPolyglot& w) { w.Let("a", "b+1"); }, {"a := b+1;"}, {"a = b+1;"}},
      {"Result", [](TQWPolyglot& w) { w.Result("x"); }, {"Result := x;"}, {"return x;"}},
      {"Elem", text([](TQWPolyglot& w) { return w.Elem("_MassMtrx", {"3", "1"}) + " " + w.Elem("SubIndx", {"_isubs"}) + " " + w.Elem("a", {}); }),
       {"_MassMtrx[3, 1] SubIndx[_isubs] a"},
       {"_MassMtrx[2][0] SubIndx[_isubs-1] a"}},
      {"FuncHeader, exported",
       [params](TQWPolyglot& w) { w.FuncHeader("EqCalc", "", params, 9); },
       {"procedure EqCalc( var _MassMtrx : MatrRPtr; _x, _v : VectRPtr; var _Frc_Vctr : VectRPtr; _FrcJMtrx : "
        "MatrRPtr; _isubs : integer ); cdecl; export;",
        ""},
       {"EXTERN_C void cdecl EqCalc( MatrRPtr &_MassMtrx, VectRPtr _x, VectRPtr _v, VectRPtr &_Frc_Vctr, MatrRPtr "
        "_FrcJMtrx, integer _isubs );"}},
      {"FuncHeader of a function without parameters",
       [](TQWPolyglot& w) { w.FuncHeader("QWVer", "integer", {}, 9); },
       {"function QWVer : integer; cdecl; export;", ""},
       {"EXTERN_C integer cdecl QWVer(  );"}},
      {"FuncHeader with the other conventions",
       [](TQWPolyglot& w) { w.FuncHeader("F", "real_", {"~real_[3]", "v"}, 6); },
       {"function F( v : array[1..3] of real_ ) : real_; stdcall; pascal;", ""},
       {"real_ stdcall pascal F( real_ v[3] );"}},
      {"FuncBegin, locVar and FuncEnd",
       [params](TQWPolyglot& w) {
         // The header alone opens no body: locVar writes the begin or the brace, so it is called
         // even with an empty list, and FuncEnd closes what it opened.
         w.FuncBegin("EqCalc", "", params, 0);
         w.locVar({});
         w.Exit_1();
         w.FuncEnd();
       },
       {"procedure EqCalc( var _MassMtrx : MatrRPtr; _x, _v : VectRPtr; var _Frc_Vctr : VectRPtr; _FrcJMtrx : "
        "MatrRPtr; _isubs : integer );",
        "", "begin", "  exit;", "end;", ""},
       {"void EqCalc( MatrRPtr &_MassMtrx, VectRPtr _x, VectRPtr _v, VectRPtr &_Frc_Vctr, MatrRPtr _FrcJMtrx, "
        "integer _isubs )",
        " {", "  return;", " }", ""}},
      {"FuncCall and ProcCall",
       [](TQWPolyglot& w) {
         // FuncCall returns text for use inside an expression, while ProcCall adds a finished
         // statement. Without arguments Pascal drops the parentheses and C must keep them, or the
         // function would be named but not called.
         w.Add(w.FuncCall("InitProcedures", {}) + " " + w.FuncCall("F", {"a", "b"}));
         w.ProcCall("InitProcedures", {});
         w.ProcCall("P", {"x"});
       },
       {"InitProcedures F( a, b )", "InitProcedures;", "P( x );"},
       {"InitProcedures() F( a, b )", "InitProcedures();", "P( x );"}},
      {"try and except",
       [](TQWPolyglot& w) {
         // The two pairs belong together: Pascal has a single end for both, after the except part,
         // while C closes each block by itself.
         w.TryBegin();
         w.Add("a");
         w.TryEnd();
         w.ExceptBegin();
         w.Add("b");
         w.ExceptEnd();
       },
       {"try", "  a", "except", "  b", "end;"},
       {"try", " {", "  a", " }", "catch(...)", " {", "  b", " }"}},
      {"ForBegin and ForEnd",
       [](TQWPolyglot& w) {
         // The upper limit is included in both languages, so the C loop tests with <= and not with
         // <.
         w.ForBegin("i", "1", "n");
         w.Add("x");
         w.ForEnd();
       },
       {"for i := 1 to n do begin", "  x", "end;"},
       {"for( i = 1; i <= n; i++ )", " {", "  x", " }"}},
      {"IfBegin, IfElse and IfEnd",
       [](TQWPolyglot& w) {
         // IfElse closes the first branch and opens the second, so one IfEnd is enough for the
         // whole statement.
         w.IfBegin("c");
         w.Add("a");
         w.IfElse();
         w.Add("b");
         w.IfEnd();
       },
       {"if c then begin", "  a", "end else begin", "  b", "end;"},
       {"if( c )", " {", "  a", " }", "else", " {", "  b", " }"}},
      {"WhileBegin and WhileEnd",
       [](TQWPolyglot& w) {
         w.WhileBegin("c");
         w.Add("a");
         w.WhileEnd();
       },
       {"while c do begin", "  a", "end;"},
       {"while( c )", " {", "  a", " }"}},
      {"a multi-way branch",
       [](TQWPolyglot& w) {
         // CaseEnd closes the default branch as well as the numbered ones. In C it also writes the
         // break, without which control would run on into the next case; Pascal branches end by
         // themselves.
         w.SwitchBegin("k");
         w.CaseBegin("1");
         w.Add("a");
         w.CaseEnd();
         w.CaseElse();
         w.Add("b");
         w.CaseEnd();
         w.SwitchEnd();
       },
       {"case k of", "  1 : begin", "    a", "  end;", "  else begin", "    b", "  end;", "end;"},
       {"switch( k )", " {", "  case 1 :", "   {", "    a", "    break;", "   }", "  default :", "   {", "    b",
        "    break;", "   }", " }"}},
      {"Exit_1", [](TQWPolyglot& w) { w.Exit_1(); }, {"exit;"}, {"return;"}},
      {"logical operations",
       text([](TQWPolyglot& w) {
         // The operands of and, or and not get parentheses because in Pascal these operators bind
         // tighter than comparisons: a < b and c < d would be read as a < (b and c) < d.
         return w.LAnd("a", "b") + " | " + w.LOr("a", "b") + " | " + w.LEql("a", "b") + " | " + w.LNEql("a", "b") +
                " | " + w.LNot("a") + " | " + w.LLt("a", "b");
       }),
       {"( a ) and ( b ) | ( a ) or ( b ) | a = b | a <> b | not ( a ) | a < b"},
       {"( a ) && ( b ) | ( a ) || ( b ) | a == b | a != b | !( a ) | a < b"}},
      {"the export list",
       [](TQWPolyglot& w) {
         // The Pascal list becomes part of the project's text, so folder and name can be empty
         // here. The C lines of this case are not compared; the test runs the C writer separately
         // with a real folder.
         w.ExportBegin();
         w.ExportProc({"A", "B"});
         w.ExportEnd("", "");
       },
       {"exports", "  A,", "  B;"},
       {}},
  };
}

// Each case gets two new writers, so neither lines nor indentation carry over from the case
// before.
TEST(CodeWriters, EveryOperationGivesItsTextInBothLanguages) {
  // the writers used alone: their files are not those of a generation's task folder
  TaskFolder.clear();
  test::TempDir dir("qwwriters");
  for (const OperationCase& c : OperationCases()) {
    SCOPED_TRACE(c.what);
    TQWPascalPolyglot p;
    TQWCPolyglot w;
    c.op(p);
    EXPECT_EQ(p.Lines(), c.pascal);
    // the C export list goes to its own file
    if (std::string(c.what) == "the export list") {
      w.Header("|QwTask");
      // Drops the lines of the header, so that the check for no lines further down speaks of the
      // export operations alone.
      w.ClearOut();
      ASSERT_EQ(std::system(("mkdir -p " + dir.path + "/C").c_str()), 0);
      w.ExportBegin();
      w.ExportProc({"A", "B"});
      w.ExportEnd(dir.path + "/", "QwTask");
      EXPECT_TRUE(w.Lines().empty());
      // The names stand one to a line without the commas and semicolon of the Pascal list, and the
      // lines end with CR LF.
      EXPECT_EQ(test::ReadFile(dir.path + "/C/QwTask.def"), "LIBRARY QwTask\r\nEXPORTS\r\n  A\r\n  B\r\n");
      continue;
    }
    c.op(w);
    EXPECT_EQ(w.Lines(), c.c);
    // every opening operation has its closing one: the indentation is back
    if (std::string(c.what).rfind("locVar", 0) != 0) {
      // The cases starting with locVar are left out because locVar opens a function body that only
      // FuncEnd closes, so their indentation is rightly still deeper.
      EXPECT_EQ(p.CurrentIndent(), "");
      EXPECT_EQ(w.CurrentIndent(), "");
    }
  }
}

TEST(CodeWriters, LanguageSettingsAndHeaderNames) {
  TQWPascalPolyglot p;
  TQWCPolyglot c;
  EXPECT_EQ(p.LetSign, ":=");
  EXPECT_EQ(c.LetSign, "=");
  EXPECT_EQ(p.Null, "nil");
  EXPECT_EQ(c.Null, "NULL");
  EXPECT_EQ(p.TabSize(), 2);
  EXPECT_EQ(c.TabSize(), 1);
  EXPECT_EQ(c.SplitterSize(), 1);
  p.Header("|QwTask");
  c.Header("@Unit7");
  // The leading | or @ only tells the kind of file and is not part of the stored name.
  EXPECT_EQ(p.FileName(), "QwTask");
  EXPECT_EQ(c.FileName(), "Unit7");
  // no blanks between tokens
  p.SetSplitterSize(0);
  // With no blanks the parentheses are what still keeps the word "and" apart from its operands.
  EXPECT_EQ(p.LAnd("a", "b"), "(a)and(b)");
  // a C function without parameters has two blanks between its parentheses, an exported one no result
  c.ClearOut();
  // The last argument picks the conventions: 0 gives none, 8 gives cdecl, 9 adds the export to it,
  // and 6 gives stdcall with pascal. FuncBegin starts a definition and so ends without the
  // semicolon that FuncHeader writes.
  c.FuncBegin("QWVer", "integer", {}, 8);
  c.FuncHeader("Run", "", {}, 9);
  EXPECT_EQ(c.Lines(), (Lines{"integer cdecl QWVer(  )", "EXTERN_C void cdecl Run(  );"}));
}

TEST(CodeWriters, FilesAreSavedWithTheirKindsEndingAndClearTheWriter) {
  // the writers used alone: their files are not those of a generation's task folder
  TaskFolder.clear();
  test::TempDir dir("qwwriterfiles");
  struct Case {
    // The number handed to CodeWriter: 0 for Pascal, 1 for C.
    int language;
    // Put before both the header name and the path: | for a library's project file, @ for a unit,
    // and nothing for plain text.
    const char* marker;
    const char* file;
    // The whole file, except for the C project file, where it is only the beginning. The C unit
    // shows that saving adds the #endif for the include guard its header opened.
    const char* text;
  };
  const Case cases[] = {
      {0, "|", "/F.dpr", "library F;\r\n\r\nx\r\n"},
      {0, "@", "/F.pas", "unit F;\r\n\r\nx\r\n"},
      {1, "|", "/F.cpp", "/* Library F */\r\n"},
      {1, "@", "/F.hpp", "/* Header file F */\r\n#ifndef __F_HPP__\r\n#define __F_HPP__\r\n\r\nx\r\n#endif\r\n"},
      {0, "", "/F.txt", "x\r\n"},
      {1, "", "/F.txt", "x\r\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.marker) + k.file);
    TQWPolyglot& w = CodeWriter(k.language);
    // The writer is obtained by reference and may hold lines already, so it is emptied before the
    // case starts.
    w.ClearOut();
    if (*k.marker) w.Header(std::string(k.marker) + "F");
    // The two steps cancel out, so x must be saved without indentation.
    w.TabRight();
    w.TabLeft();
    w.Add("x");
    w.ToFile(std::string(k.marker) + dir.path + "/F");
    const std::string saved = test::ReadFile(dir.path + k.file);
    if (k.language == 1 && std::string(k.marker) == "|")
      EXPECT_EQ(saved.rfind(k.text, 0), 0u) << saved;
    else
      EXPECT_EQ(saved, k.text);
    EXPECT_TRUE(w.Lines().empty());
    EXPECT_EQ(w.CurrentIndent(), "");
    // Both languages save plain text as F.txt; removing the file makes sure the second case reads
    // what it wrote itself.
    std::remove((dir.path + k.file).c_str());
  }
  // a file that cannot be created is an error, and the lines stay
  TQWPolyglot& w = CodeWriter(0);
  w.Add("y");
  EXPECT_THROW(w.ToFile("@" + dir.path + "/no/such/folder/F"), EQWError);
  EXPECT_EQ(w.Lines(), Lines{"y"});
  // The failed save kept its line, so it is cleared by hand and cannot turn up in a later use of
  // this writer.
  w.ClearOut();
}

// ---------------------------------------------------------------- compiled

// the support units the generated files are compiled with (types, calling conventions)
const char* const kPascalSupport =
    "unit CtvSt;\n\ninterface\n\ntype\n  real_ = double;\n  TBase = record\n    v : real_;\n  end;\n"
    "  PBase = ^TBase;\n  PReal = ^real_;\n\nimplementation\n\nend.\n";
const char* const kCSupport =
    "#pragma once\n#define EXTERN_C extern \"C\"\n#define cdecl\ntypedef double real_;\ntypedef int integer;\n"
    "struct TBase { real_ v; };\ntypedef TBase* PBase;\ntypedef real_* PReal;\n";

// a unit of statements, the same operations for both languages
void WriteCalcUnit(TQWPolyglot& w) {
  // Shared by the declaration and the definition of Mix, which must agree. acc goes by reference
  // and p is a pointer, so the caller sees changes to both.
  const Lines mixParams = {"~real_", "x", "y", "~&real_", "acc", "~PBase", "p"};
  w.Header("@Calc");
  w.Interf();
  w.Include({"CtvSt"});
  w.AddConst("kHalf", 0.5);
  w.TypeBegin();
  w.tStructBegin("TPair");
  w.simpVar({"~real_", "a", "b", "~integer", "n"});
  w.StructBegin("Inner");
  // singVar returns its text without adding it, unlike simpVar, so Add is needed here.
  w.Add(w.singVar({"~real_", "wi", "~integer", "unused"}));
  w.StructEnd("Inner");
  w.tStructEnd("TPair");
  w.TypeEnd();
  // Globals start at zero in both languages, so the entries of out_ that Run leaves alone, 13 to
  // 20, print as 0. In C these are definitions in a header, so only one source file of a program
  // can include it.
  w.globVar({"~real_[20]", "out_", "~real_[2][3]", "m"});
  // The conventions stand only in these declarations, and the definitions below pass 0. Run and
  // Value need the export because the loader looks them up by name.
  w.FuncHeader("Mix", "real_", mixParams, 9);
  w.FuncHeader("Run", "", {}, 9);
  w.FuncHeader("Value", "real_", {"~integer", "i"}, 9);
  w.Implem();

  w.Comment("every statement once");
  w.FuncBegin("Mix", "real_", mixParams, 0);
  w.locVar({"~integer", "i", "~real_", "s"});
  w.Let("s", "0");
  w.ForBegin("i", "1", "3");
  // Adds up to 6x: 3 for x = 0.5 and -6 for x = -1.
  w.Let("s", "s+i*x");
  w.ForEnd();
  // Run takes both branches: with y = 2 the sum 3 becomes 1.5, and with y = 0 the division is
  // skipped and -6 becomes 6.
  w.IfBegin(w.LAnd(w.LLt("s", "100"), w.LNot(w.LEql("y", "0"))));
  w.Let("s", "s/y");
  w.IfElse();
  w.Let("s", "-s");
  w.IfEnd();
  // Pascal leaves the loop variable undefined after a for loop, so it is set again before it is
  // used.
  w.Let("i", "0");
  w.WhileBegin(w.LLt("i", "5"));
  w.Let("s", "s+0.5");
  w.Let("i", "i+1");
  w.WhileEnd();
  // The while loop made five passes, adding 2.5 to s and leaving i at 5, so the first case
  // applies. A wrong branch, or a C case running on into the next, would be off by 100 or 1000.
  w.SwitchBegin("i");
  w.CaseBegin("5");
  w.Let("s", "s+1");
  w.CaseEnd();
  w.CaseBegin("6");
  w.Let("s", "s+100");
  w.CaseEnd();
  w.CaseElse();
  w.Let("s", "s-1000");
  w.CaseEnd();
  w.SwitchEnd();
  // acc takes s before the 0.25 below is added, so the first call gives acc = 1 + 5 = 6 but
  // returns 5.25.
  w.Let("acc", "acc+s");
  w.Let(w.FieldPtr("p", "v"), w.FieldPtr("p", "v") + "*2");
  w.TryBegin();
  w.Let("s", "s+0.25");
  w.TryEnd();
  w.ExceptBegin();
  w.Let("s", "0");
  w.ExceptEnd();
  // Has to stay the last statement: Result := s only sets the value in Pascal and goes on, while
  // the C return leaves the function.
  w.Result("s");
  w.FuncEnd();

  w.FuncBegin("Bump", "", {"~&real_", "z"}, 0);
  w.locVar({});
  w.Let("z", "z+3");
  w.IfBegin(w.LNEql("z", "0"));
  // z is not 0 after adding 3 to 6, so the procedure ends here; if the exit did not work, the 1000
  // below would show in the fourth value.
  w.Exit_1();
  w.IfEnd();
  w.Let("z", "z+1000");
  w.FuncEnd();

  w.FuncBegin("Seven", "integer", {}, 0);
  w.locVar({});
  w.Result("7");
  w.FuncEnd();

  w.FuncBegin("Run", "", {}, 0);
  w.locVar({"~TPair", "pr", "~TBase", "bs", "~PBase", "q", "~PReal", "pd", "~real_", "acc", "~integer", "k"});
  w.Let("acc", "1");
  w.Let(w.FieldVar("bs", "v"), "3");
  // q points at the local bs, so each call of Mix doubles bs.v: from 3 to 6, then to 12.
  w.Let("q", w.PointerTypeCast(w.AddrVar("bs"), "PBase"));
  // Indices are written from 1, as in Pascal, and Elem subtracts one for C, so this is out_[0]
  // there.
  w.Let(w.Elem("out_", {"1"}), w.FuncCall("Mix", {"kHalf", "2", "acc", "q"}));
  w.Let(w.Elem("out_", {"2"}), "acc");
  w.Let(w.Elem("out_", {"3"}), w.FieldVar("bs", "v"));
  w.ProcCall("Bump", {"acc"});
  w.Let(w.Elem("out_", {"4"}), "acc");
  w.Let("pd", w.AddrVar("acc"));
  // Changes acc through its address: 9 after Bump becomes 10.
  w.Let(w.GetByPtr("pd"), w.GetByPtr("pd") + "+1");
  w.Let(w.Elem("out_", {"5"}), "acc");
  w.Let(w.FieldVar("pr", "a"), "1.5");
  w.Let(w.FieldVar(w.FieldVar("pr", "Inner"), "wi"), "2.5");
  w.Let(w.Elem("out_", {"6"}), w.FieldVar("pr", "a") + "*" + w.FieldVar(w.FieldVar("pr", "Inner"), "wi"));
  // The last element of m, which C addresses as m[1][2]; both indices have to be shifted.
  w.Let(w.Elem("m", {"2", "3"}), "4.25");
  w.Let("k", "7");
  // A variable as index: C gets out_[k-1], so k = 7 still fills the seventh value.
  w.Let(w.Elem("out_", {"k"}), w.Elem("m", {"2", "3"}));
  w.Let(w.Elem("out_", {"8"}), w.FuncCall("Seven", {}));
  // Here s goes from -6 to 6 and then to 9.5, so acc rises from 10 to 19.5 and the result is 9.75.
  w.Let(w.Elem("out_", {"9"}), w.FuncCall("Mix", {"-1", "0", "acc", "q"}));
  w.Let(w.Elem("out_", {"10"}), "acc");
  w.Let(w.Elem("out_", {"11"}), w.FieldPtr("q", "v"));
  w.IfBegin(w.LOr(w.LEql("k", "7"), w.LLt("acc", "0")));
  w.Let(w.Elem("out_", {"12"}), "1");
  w.IfElse();
  w.Let(w.Elem("out_", {"12"}), "2");
  w.IfEnd();
  w.FuncEnd();

  // i counts from 1 to 20 in both languages and is not checked.
  w.FuncBegin("Value", "real_", {"~integer", "i"}, 0);
  w.locVar({});
  w.Result(w.Elem("out_", {"i"}));
  w.FuncEnd();
  w.InitBegin();
  w.InitEnd();
}

// the library's project file: the units and the exported names
void WriteProjectFile(TQWPolyglot& w, const std::string& folder) {
  w.Header("|QwTask");
  w.Include({"CtvSt", "Calc"});
  w.ExportBegin();
  // These must be names that Calc declares as exported; the loader asks for exactly these two.
  w.ExportProc({"Run", "Value"});
  w.ExportEnd(folder + "/", "QwTask");
  w.InitBegin();
  w.InitEnd();
}

// the same steps here
std::vector<double> CalcValues() {
  // As long as out_ in the written unit, and zero where Run stores nothing. Any change to the
  // steps of WriteCalcUnit has to be made here too.
  std::vector<double> out(20, 0.0);
  double acc = 1, bv = 3;
  // Captures acc and bv by reference, standing in for the reference parameter and the pointer of
  // Mix.
  auto mix = [&](double x, double y) {
    double s = 0;
    for (int i = 1; i <= 3; ++i) s += i * x;
    s = s < 100 && y != 0 ? s / y : -s;
    // 2.5 from the five passes of the while loop and 1 from the case for 5.
    s += 2.5 + 1;
    acc += s;
    bv *= 2;
    return s + 0.25;
  };
  out[0] = mix(0.5, 2);
  out[1] = acc;
  out[2] = bv;
  acc += 3;
  out[3] = acc;
  acc += 1;
  out[4] = acc;
  out[5] = 1.5 * 2.5;
  out[6] = 4.25;
  out[7] = 7;
  out[8] = mix(-1, 0);
  out[9] = acc;
  out[10] = bv;
  out[11] = 1;
  return out;
}

// Reads numbers from the program's output up to the first thing that is not one. A program that
// does not start or prints nothing gives a short or empty list, which the callers notice by its
// size.
std::vector<double> RunProgram(const std::string& path) {
  std::vector<double> values;
  FILE* f = popen(path.c_str(), "r");
  if (!f) return values;
  for (double v; std::fscanf(f, "%lf", &v) == 1;) values.push_back(v);
  pclose(f);
  return values;
}

TEST(CodeWriters, AUnitOfStatementsCompilesInBothLanguagesAndGivesTheSameNumbers) {
  // the writers used alone: their files are not those of a generation's task folder
  TaskFolder.clear();
  // Without the Pascal compiler the whole test is skipped, the C half included.
  if (std::system("fpc -iV >/dev/null 2>&1") != 0) GTEST_SKIP() << "no fpc";
  test::TempDir dir("qwwritercompile");
  const std::string d = dir.path;
  TQWPascalPolyglot p;
  TQWCPolyglot c;
  WriteCalcUnit(p);
  WriteCalcUnit(c);
  // the indentation is balanced
  EXPECT_EQ(p.CurrentIndent(), "");
  EXPECT_EQ(c.CurrentIndent(), "");
  // Copied before ToFile, which clears the lines, so that a failed compilation can show the
  // source.
  const std::string pascalText = [&] {
    std::string s;
    for (const std::string& l : p.Lines()) s += l + "\n";
    return s;
  }();
  const std::string cText = [&] {
    std::string s;
    for (const std::string& l : c.Lines()) s += l + "\n";
    return s;
  }();
  p.ToFile("@" + d + "/Calc");
  c.ToFile("@" + d + "/Calc");
  test::WriteFile(d + "/CtvSt.pas", kPascalSupport);
  test::WriteFile(d + "/CtvSt.hpp", kCSupport);
  test::WriteFile(d + "/drv.pas",
                  "program drv;\nuses CtvSt, Calc;\nvar i : integer;\nbegin\n  Run;\n"
                  "  for i := 1 to 20 do writeln(out_[i]);\nend.\n");
  // Counts from 0 where the Pascal driver counts from 1, so both print the same values in the same
  // order; 17 digits are enough to give back a double exactly.
  test::WriteFile(d + "/drv.cpp",
                  "#include <cstdio>\n#include \"CtvSt.hpp\"\n#include \"Calc.hpp\"\n"
                  "int main() { Run(); for (int i = 0; i < 20; ++i) std::printf(\"%.17g\\n\", out_[i]); }\n");
  // Delphi mode is needed for Result and for reaching a field through a pointer without the ^.
  const std::string fpc = "cd " + d + " && fpc -Mdelphi -vew drv.pas >fpc.txt 2>&1";
  ASSERT_EQ(std::system(fpc.c_str()), 0) << test::ReadFile(d + "/fpc.txt") << pascalText;
  // Any warning of g++ about the generated code fails the test.
  const std::string gpp = "cd " + d + " && g++ -std=c++17 -Wall -Werror -o drvc drv.cpp >gpp.txt 2>&1";
  ASSERT_EQ(std::system(gpp.c_str()), 0) << test::ReadFile(d + "/gpp.txt") << cText;
  const std::vector<double> pascal = RunProgram(d + "/drv"), cValues = RunProgram(d + "/drvc"), expected = CalcValues();
  // An assertion that stops the test, because the loop below indexes all three lists by the
  // expected size.
  ASSERT_EQ(pascal.size(), expected.size());
  ASSERT_EQ(cValues.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_DOUBLE_EQ(pascal[i], expected[i]) << "value " << i + 1 << " of the Pascal unit";
    EXPECT_DOUBLE_EQ(cValues[i], expected[i]) << "value " << i + 1 << " of the C header";
  }

  // the same units as libraries with their export lists, loaded and called by name
  ASSERT_EQ(std::system(("mkdir -p " + d + "/C").c_str()), 0);
  // The writers are used again: saving the unit left them empty.
  WriteProjectFile(p, d);
  WriteProjectFile(c, d);
  p.ToFile("|" + d + "/QwTask");
  c.ToFile("|" + d + "/QwTask");
  EXPECT_EQ(test::ReadFile(d + "/C/QwTask.def"), "LIBRARY QwTask\r\nEXPORTS\r\n  Run\r\n  Value\r\n");
  // -B compiles Calc and CtvSt again, since the units left from the driver were built without the
  // position-independent code that -Cg asks for.
  const std::string pascalLib = "cd " + d + " && fpc -Mdelphi -Cg -B -vew QwTask.dpr >fpclib.txt 2>&1";
  ASSERT_EQ(std::system(pascalLib.c_str()), 0) << test::ReadFile(d + "/fpclib.txt") << test::ReadFile(d + "/QwTask.dpr");
  const std::string cLib = "cd " + d + " && g++ -std=c++17 -Wall -Werror -shared -fPIC -o libQwTaskC.so QwTask.cpp >gpplib.txt 2>&1";
  ASSERT_EQ(std::system(cLib.c_str()), 0) << test::ReadFile(d + "/gpplib.txt") << test::ReadFile(d + "/QwTask.cpp");
  // On a failed load or lookup the program prints nothing, which shows up as a wrong number of
  // values.
  test::WriteFile(d + "/load.cpp",
                  "#include <dlfcn.h>\n#include <cstdio>\nint main(int, char** argv) {\n"
                  "  void* h = dlopen(argv[1], RTLD_NOW);\n  if (!h) return 1;\n"
                  "  auto run = (void (*)())dlsym(h, \"Run\");\n  auto value = (double (*)(int))dlsym(h, \"Value\");\n"
                  "  if (!run || !value) return 2;\n  run();\n"
                  "  for (int i = 1; i <= 20; ++i) std::printf(\"%.17g\\n\", value(i));\n  return 0;\n}\n");
  ASSERT_EQ(std::system(("cd " + d + " && g++ -std=c++17 -o load load.cpp >load.txt 2>&1").c_str()), 0)
      << test::ReadFile(d + "/load.txt");
  for (const char* lib : {"libQwTask.so", "libQwTaskC.so"}) {
    SCOPED_TRACE(lib);
    // The path contains a slash, so dlopen takes that very file and does not search the library
    // folders.
    const std::vector<double> values = RunProgram(d + "/load " + d + "/" + lib);
    ASSERT_EQ(values.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_DOUBLE_EQ(values[i], expected[i]) << "value " << i + 1;
  }
}

}  // namespace
}  // namespace qw::testing_gen

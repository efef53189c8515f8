// Polynomials printed as expressions: texts, operation counts and line breaks
// by the rules of the generated code, and a table of polynomials printed in
// C and Pascal, compiled with g++ and fpc and evaluated against the
// polynomial's own value. The writer base: indentation, declaration lists,
// the assignment and constants.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/services.h"
#include "generator/expression_printing.h"
#include "generator/polyglot.h"
#include "generator/symbols.h"
#include "tests/common/test_util.h"
#include "tests/generator/model_fixtures.h"
#include "tests/generator/poly_test_util.h"

namespace qw::testing_gen {
namespace {

// Builds small polynomials, prints them through the generator's global state and compares the
// text, the operation counts or the computed values with what is expected. SymbolNames,
// GenerationLanguage, the two counters and the shared code writers are globals, so the fixture
// sets them before each of its tests and clears the names, the language and the writers
// afterwards. Symbols 1 to kPrintN print by name; a higher symbol kPrintN+k is element k of the
// auxiliary array, which Pascal counts from 1 and C from 0. The tests without the fixture set what
// they need themselves.
constexpr int kPrintN = 10;

class ExpressionPrintingTest : public ::testing::Test {
 protected:
  // Symbol numbers start at 1, so slot 0 of the names stays empty. The names with a dot, symbols 8
  // and 9, stand for fields of the record behind "_", and the compile test has to treat them
  // differently from plain variables.
  void SetUp() override {
    StartAlgebra(kPrintN, 0, 0);
    SymbolNames.assign(kPrintN + 1, "");
    const char* names[] = {"", "x", "y", "z", "q1", "q2", "q3", "w", "_.g", "_.m", "t"};
    for (int s = 1; s <= kPrintN; ++s) SymbolNames[static_cast<size_t>(s)] = names[s];
    GenerationLanguage = 0;
    AdditionCount = MultiplicationCount = 0;
    foundation::Services().MessageLog = [this](const std::string& l) { log.push_back(l); };
  }
  // The log callback holds this fixture's address and must go before the fixture does. The writers
  // are shared between tests, so lines left in them would break a later test that counts them from
  // an empty writer.
  void TearDown() override {
    foundation::Services().MessageLog = nullptr;
    CodeWriter(0).ClearOut();
    CodeWriter(1).ClearOut();
    SymbolNames.clear();
    GenerationLanguage = 0;
  }
  // a polynomial of terms (coefficient, factors as (symbol, exponent))
  static ReihePtr Poly(std::initializer_list<std::pair<double, std::vector<std::pair<int, int>>>> terms) {
    // Terms are collected in a map from exponent vector to coefficient, so two terms with equal
    // factors add up to one. The factors {1,1},{2,2} become exponent 1 at symbol 1 and 2 at symbol
    // 2, which prints as x*y*y. The caller frees the result with FreePoly.
    TMapPoly m;
    for (const auto& [c, f] : terms) {
      TExps e(kPrintN + 1, 0);
      for (auto [s, x] : f) e[static_cast<size_t>(s)] += x;
      m[e] += c;
    }
    return Build(m);
  }
  std::vector<std::string> log;
};

TEST_F(ExpressionPrintingTest, TermsPrintWithTheirSignsAndCountTheirOperations) {
  // A sum may come out with its terms in either order, so a case lists each text it accepts. The
  // counts do not depend on the order.
  struct Case {
    const char* what;
    ReihePtr p;
    std::vector<std::string> texts;  // either order of the terms
    int additions, multiplications;
  };
  // A sign is not counted as an operation, and a coefficient of 1 or -1 costs no multiplication:
  // -x counts nothing, -0.5*x counts one. Powers are written out as products, so 2.5*x*y*y counts
  // three. 1.0000000000000002 is close enough to 1 to be dropped, while 0.9999 is printed.
  std::vector<Case> cases = {
      {"zero", nullptr, {"0"}, 0, 0},
      {"minus x", Poly({{-1.0, {{1, 1}}}}), {"-x"}, 0, 0},
      {"minus half x", Poly({{-0.5, {{1, 1}}}}), {"-0.5*x"}, 0, 1},
      {"two terms", Poly({{2.0, {{1, 1}}}, {-0.5, {{2, 1}}}}), {"2*x-0.5*y", "-0.5*y+2*x"}, 1, 2},
      {"one", Poly({{1.0, {}}}), {"1"}, 0, 0},
      {"powers", Poly({{2.5, {{1, 1}, {2, 2}}}}), {"2.5*x*y*y"}, 0, 3},
      {"one within 1e-15", Poly({{1.0000000000000002, {{3, 1}}}}), {"z"}, 0, 0},
      {"not one", Poly({{0.9999, {{3, 1}}}}), {"0.9999*z"}, 0, 1},
      {"constant and product", Poly({{-3.0, {}}, {1.0, {{4, 1}, {9, 1}}}}), {"-3+q1*_.m", "q1*_.m-3"}, 1, 1},
      {"small coefficient", Poly({{1e-6, {{7, 1}}}}), {"1E-6*w"}, 0, 1},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Printing adds to the counters and does not restart them, so each case begins from zero.
    AdditionCount = MultiplicationCount = 0;
    const std::string s = PrintPoly(c.p);
    EXPECT_TRUE(std::find(c.texts.begin(), c.texts.end(), s) != c.texts.end()) << s;
    EXPECT_EQ(AdditionCount, c.additions);
    EXPECT_EQ(MultiplicationCount, c.multiplications);
    FreePoly(c.p);
  }
  // a negligible term is no term
  TExpandedTerm r;
  // With a coefficient of 1e-16 the term prints as an empty text instead of as a zero.
  r.Coef = 1e-16;
  EXPECT_EQ(PrintTerm(r, r.Coef), "");
  // the counters run on across printings
  AdditionCount = MultiplicationCount = 0;
  // 2*x+3*y costs one addition and two multiplications, so printing it twice without a reset must
  // give 2 and 4.
  ReihePtr p = Poly({{2.0, {{1, 1}}}, {3.0, {{2, 1}}}});
  PrintPoly(p);
  PrintPoly(p);
  EXPECT_EQ(AdditionCount, 2);
  EXPECT_EQ(MultiplicationCount, 4);
  FreePoly(p);
}

TEST_F(ExpressionPrintingTest, AuxiliarySymbolsAndTheZeroSymbol) {
  // Symbol kPrintN+2 is auxiliary element 2. It prints as _._[2] in Pascal and as _->_[1] in C,
  // where both the access sign and the index base change.
  ReihePtr p = MakeSymbolPoly(kPrintN + 2, 1);
  EXPECT_EQ(PrintPoly(p), "_._[2]");
  GenerationLanguage = 1;
  EXPECT_EQ(PrintPoly(p), "_->_[1]");
  FreePoly(p);
  // a factor of symbol 0 prints as 0 and warns
  TExpandedTerm r;
  // The factor arrays of a term are filled from index 1, with FactorCount giving the last index
  // used. Symbol 0 has no name to print, so the product becomes 2*0 and exactly one warning must
  // reach the log.
  r.Coef = 2.0;
  r.FactorCount = 1;
  r.FactorSymbol[1] = 0;
  r.FactorExponent[1] = 1;
  EXPECT_EQ(PrintTermList({r}), "2*0");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("Decrease characteristic size or equations might be incorrect!"), std::string::npos);
}

TEST_F(ExpressionPrintingTest, LongSumsBreakAfterTheTermThatPassesEightyCharacters) {
  // The algebra is started again with 20 symbols because this test needs more names than the
  // fixture has. Each name is eight characters long, so the line lengths can be worked out by
  // hand.
  StartAlgebra(20, 0, 0);
  SymbolNames.assign(21, "");
  for (int s = 1; s <= 20; ++s) {
    char b[16];
    std::snprintf(b, sizeof b, "abcde%03d", s);
    SymbolNames[static_cast<size_t>(s)] = b;
  }
  TMapPoly m;
  // Monomial is used here just for its key, the exponent vector of a single symbol. All 19
  // coefficients are 1, so a term prints as its bare name.
  for (int s = 1; s <= 19; ++s) m[Monomial(20, {{s, 1}}, 1.0).begin()->first] = 1.0;
  ReihePtr p = Build(m);
  AdditionCount = 0;
  const std::string text = PrintPoly(p);
  FreePoly(p);
  std::vector<std::string> lines;
  size_t at = 0;
  // Splits at CR LF and skips both characters. The text after the last break is added separately,
  // even when it holds nothing but the indentation.
  for (size_t e; (e = text.find("\r\n", at)) != std::string::npos; at = e + 2) lines.push_back(text.substr(at, e - at));
  lines.push_back(text.substr(at));
  // The first term takes 8 characters and each later one 9 with its plus sign. Nine terms give
  // exactly 80, which does not break yet; the tenth gives 89 and does. The second line has two
  // blanks and the other nine terms, 2+81=83, so it breaks too and leaves a third line of two
  // blanks.
  ASSERT_EQ(lines.size(), 3u) << text;
  EXPECT_EQ(lines[0].size(), 89u);
  EXPECT_NE(lines[0][0], '+');
  EXPECT_EQ(lines[1].size(), 83u);
  EXPECT_EQ(lines[1].substr(0, 3), "  +");
  EXPECT_EQ(lines[2], "  ");
  // 19 terms are joined by 18 plus signs; the line breaks add nothing to the count.
  EXPECT_EQ(AdditionCount, 18);
}

TEST_F(ExpressionPrintingTest, DefinitionsOfAuxiliarySymbols) {
  WriteProductSymbol({4, kPrintN + 3}, kPrintN + 12);
  // The lists give symbols and coefficients in parallel, followed by their number and the target
  // symbol. The negative symbol -(kPrintN+5) names auxiliary element 5, and the minus in the text
  // comes from its coefficient -1, not from the symbol's sign. Symbol 0 marks the constant, so its
  // coefficient 3 stands alone.
  WriteSumSymbol({4, -(kPrintN + 5), 0}, {2, -1, 3}, 3, kPrintN + 7);
  const std::vector<std::string>& pas = CodeWriter(0).Lines();
  ASSERT_EQ(pas.size(), 2u);
  EXPECT_EQ(pas[0], "_._[12] := q1*_._[3];");
  EXPECT_EQ(pas[1], "_._[7] := 2*q1-_._[5]+3;");
  GenerationLanguage = 1;
  // The same call in C moves each auxiliary index down by one: target 7 becomes 6 and operand 5
  // becomes 4. The line goes to writer 1, as the language selects the writer.
  WriteSumSymbol({4, -(kPrintN + 5), 0}, {2, -1, 3}, 3, kPrintN + 7);
  EXPECT_EQ(CodeWriter(1).Lines().back(), "_->_[6] = 2*q1-_->_[4]+3;");
}

// the polynomials printed in each language: the symbols as variables, the
// identifiers and the auxiliary array as fields of the record "_" points to,
// compiled (g++; fpc in Delphi mode), run; the printed values are the
// polynomial's whatever the signs, the precedence of products over sums and
// the line breaks
TEST_F(ExpressionPrintingTest, PrintedPolynomialsCompileAndKeepTheirValues) {
  // The seed is fixed so that a failing polynomial can be met again in the next run.
  std::mt19937 rng(21);
  const int aux = 5;
  // The auxiliary symbols count as symbols too, so the counter covers the named ones and the array
  // elements together: 10+5=15.
  SymbolCounter = kPrintN + aux;
  std::vector<ReihePtr> polys;
  for (int i = 0; i < 30; ++i) {
    TMapPoly m = RandomPoly(rng, kPrintN + aux, 1 + i, 3);
    polys.push_back(Build(m));
  }
  // signs and small and large coefficients next to each other
  polys.push_back(Poly({{-1.0, {{1, 1}}}, {-1.0, {{2, 1}}}, {1e-7, {}}, {-2.5e20, {{3, 2}}}}));
  polys.push_back(Poly({{-0.5, {{1, 3}}}, {1.0, {}}, {-1.0, {{2, 1}, {3, 1}}}}));
  // A null pointer is the zero polynomial and must still print as something that compiles, the
  // text 0.
  polys.push_back(nullptr);
  std::uniform_real_distribution<double> u(-1.5, 1.5);
  std::vector<double> x(static_cast<size_t>(SymbolCounter) + 1, 0.0);
  for (int s = 1; s <= SymbolCounter; ++s) x[static_cast<size_t>(s)] = u(rng);
  // The Pascal half is skipped where fpc does not answer; the C half has no such condition and
  // needs g++.
  const bool pascal = std::system("fpc -iV >/dev/null 2>&1") == 0;
  test::TempDir dir("qwprint");

  for (int language : {1, 0}) {
    if (language == 0 && !pascal) continue;
    SCOPED_TRACE(language == 0 ? "Pascal" : "C");
    GenerationLanguage = language;
    std::ostringstream src;
    // 17 significant digits carry a double through text and back unchanged, so the compiled
    // program computes with the same values as EvaluatePoly.
    src.precision(17);
    if (language == 1) {
      src << "#include <cstdio>\nstruct R { double _[" << aux << "]; double g, m; };\nint main() {\n  R r; R* _ = &r;\n";
      for (int s = 1; s <= kPrintN; ++s)
        if (SymbolNames[static_cast<size_t>(s)].find('.') == std::string::npos)
          src << "  double " << SymbolNames[static_cast<size_t>(s)] << " = " << x[static_cast<size_t>(s)] << ";\n";
      src << "  _->g = " << x[8] << "; _->m = " << x[9] << ";\n";
      for (int k = 1; k <= aux; ++k) src << "  _->_[" << k - 1 << "] = " << x[static_cast<size_t>(kPrintN + k)] << ";\n";
      // The cast matters for the zero polynomial: its text 0 is an int literal, and passing an int
      // to %.17g is undefined.
      for (ReihePtr p : polys) src << "  std::printf(\"%.17g\\n\", (double)(" << PrintPoly(p) << "));\n";
      src << "  return 0;\n}\n";
    } else {
      src << "program p;\ntype TR = record _ : array[1.." << aux << "] of double; g, m : double; end;\nvar r : TR; _ : ^TR;";
      for (int s = 1; s <= kPrintN; ++s)
        if (SymbolNames[static_cast<size_t>(s)].find('.') == std::string::npos)
          src << " " << SymbolNames[static_cast<size_t>(s)] << " : double;";
      src << "\nbegin\n  _ := @r;\n";
      for (int s = 1; s <= kPrintN; ++s)
        if (SymbolNames[static_cast<size_t>(s)].find('.') == std::string::npos)
          src << "  " << SymbolNames[static_cast<size_t>(s)] << " := " << x[static_cast<size_t>(s)] << ";\n";
      src << "  _.g := " << x[8] << "; _.m := " << x[9] << ";\n";
      for (int k = 1; k <= aux; ++k) src << "  _._[" << k << "] := " << x[static_cast<size_t>(kPrintN + k)] << ";\n";
      for (ReihePtr p : polys) src << "  writeln(" << PrintPoly(p) << ");\n";
      src << "end.\n";
    }
    // the C names of the identifiers are fields here as the Pascal ones are
    std::string text = src.str();
    // The printer puts symbol names into the text as they stand, Pascal dot included, so _.g is
    // rewritten to _->g. The search restarts from the beginning each time and still ends, because
    // the replacement no longer contains the text searched for.
    if (language == 1)
      for (const char* f : {"_.g", "_.m"})
        for (size_t at; (at = text.find(f)) != std::string::npos;) text.replace(at, 3, std::string("_->") + f[2]);
    const std::string file = dir.path + (language == 1 ? "/p.cpp" : "/p.pas");
    test::WriteFile(file, text);
    const std::string cmd = language == 1 ? "g++ -std=c++17 -w -o " + dir.path + "/p " + file + " >" + dir.path + "/err.txt 2>&1"
                                          : "cd " + dir.path + " && fpc -Mdelphi -vew p.pas >err.txt 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << test::ReadFile(dir.path + "/err.txt") << "\n" << text;
    FILE* out = popen((dir.path + "/p").c_str(), "r");
    ASSERT_TRUE(out);
    std::vector<double> values;
    // Reading stops at the first thing that is not a number or at the end of the output. The size
    // check below then shows a program that broke off early.
    for (double v; std::fscanf(out, "%lf", &v) == 1;) values.push_back(v);
    pclose(out);
    // Both languages build a program of the same name, so the first one is removed lest the second
    // round run it by mistake.
    std::remove((dir.path + "/p").c_str());
    ASSERT_EQ(values.size(), polys.size());
    for (size_t i = 0; i < polys.size(); ++i) {
      // Large terms may cancel to a small sum, and the rounding error follows the size of the
      // terms, not of the sum. The tolerance is therefore scaled by the sum of the terms' absolute
      // values; the 1 added to it keeps a bound for the zero polynomial.
      long double scale = 0;
      for (const Reihe* t = polys[i]; t; t = t->Next) {
        // A one-term view that borrows the monomial and ends the chain, so that EvaluatePoly sees
        // this term alone. It owns nothing and is not freed.
        Reihe one{t->Monom, t->Coef, nullptr};
        scale += std::fabs(EvaluatePoly(&one, x));
      }
      EXPECT_LE(std::fabs(values[i] - static_cast<double>(EvaluatePoly(polys[i], x))), 1e-13 * static_cast<double>(1 + scale))
          << "polynomial " << i << ": " << PrintPoly(polys[i]);
    }
  }
  for (ReihePtr& p : polys) FreePoly(p);
}

// model expressions in the generated code: the procedures' parameters by
// mode, the model's identifiers as fields of the variables record, other
// names as they are
TEST(ExpressionTranslation, NamesFollowTheModeAndTheModelsIdentifiers) {
  genfix::StartModelCoreOnce();
  // The model has just the identifiers x and mass. Having x in it lets the cases show when a
  // procedure's parameter x hides the model's x.
  auto model = genfix::ReadModelText("with main; version=70 ;\nwith const; cnst=(x# 2); cnst=(mass# 3);\nwith end;\n");
  GenerationModel = model.get();
  GenerationObject = model.get();
  struct Case {
    uint8_t mode;
    int language;
    const char* name;
    const char* expected;
  };
  // Mode 2 turns x and v into the parameters _x and _v, mode 3 does so for p1 and p2, and in the
  // other modes x is the model's field. Identifiers match whatever their case: MASS gives _.mass.
  // Names that are neither, such as t, stay unchanged.
  const Case cases[] = {
      {0, 0, "mass", "_.mass"}, {0, 1, "mass", "_->mass"}, {0, 0, "x", "_.x"},    {0, 0, "MASS", "_.mass"},
      {1, 0, "x", "_.x"},       {2, 0, "x", "_x"},         {2, 1, "v", "_v"},     {2, 0, "mass", "_.mass"},
      {3, 0, "p1", "_p1"},      {3, 1, "p2", "_p2"},       {3, 0, "x", "_.x"},    {0, 0, "p1", "p1"},
      {2, 0, "p1", "p1"},       {0, 0, "t", "t"},          {0, 0, "other", "other"},
  };
  for (const Case& c : cases) {
    TranslationMode = c.mode;
    GenerationLanguage = c.language;
    std::string name = c.name;
    MapIdentifierName(name);
    EXPECT_EQ(name, c.expected) << c.name << " in mode " << int(c.mode) << ", language " << c.language;
  }
  // a whole expression, a library function's arguments included
  TranslationMode = 2;
  GenerationLanguage = 1;
  // Mode 2 in C: the same mass is translated both outside and inside the argument of sin, while
  // the function name itself and t are left alone.
  std::string text = "mass*x+sin(v*mass)-t";
  TranslateExpression(text);
  EXPECT_EQ(text, "_->mass*_x+sin(_v*_->mass)-t");
  TranslationMode = 2;
  GenerationLanguage = 0;
  // These globals point at the model owned by this test and must not outlive it.
  GenerationModel = GenerationObject = nullptr;
}

TEST(CodeWriterBase, IndentationLinesAndDeclarationLists) {
  TQWPascalPolyglot w;
  // TabLeft at the margin has no effect, so an unmatched call cannot make the indentation
  // negative. Add writes the indentation even before an empty text, giving a line of two blanks,
  // while NextLine writes a truly empty line.
  w.TabLeft();
  EXPECT_EQ(w.CurrentIndent(), "");
  w.TabRight();
  w.Add("");
  w.TabRight();
  w.TabLeft();
  w.Add("x");
  w.TabLeft();
  w.NextLine();
  w.Add("y");
  EXPECT_EQ(w.Lines(), (std::vector<std::string>{"  ", "  x", "", "y"}));
  w.ClearOut();
  EXPECT_TRUE(w.Lines().empty());

  // An entry with a leading ~ opens a group of that type and the entries after it are its
  // variables. Trailing brackets become the group's indexes. A type that comes again opens a new
  // group, so the two real_ groups stay apart.
  w.GetVarList({"~real_", "a", "b", "~integer", "i", "~real_[3][4]", "~&DllConnRec", "c"});
  ASSERT_EQ(w.VarList.size(), 4u);
  EXPECT_EQ(w.VarList[0].TypeName, "real_");
  EXPECT_EQ(w.VarList[0].Vars, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(w.VarList[0].indexes.empty());
  EXPECT_EQ(w.VarList[1].TypeName, "integer");
  EXPECT_EQ(w.VarList[1].Vars, (std::vector<std::string>{"i"}));
  EXPECT_EQ(w.VarList[2].TypeName, "real_");
  EXPECT_EQ(w.VarList[2].indexes, (std::vector<std::string>{"3", "4"}));
  EXPECT_TRUE(w.VarList[2].Vars.empty());
  EXPECT_EQ(w.VarList[3].TypeName, "&DllConnRec");
  w.GetVarList({});
  EXPECT_TRUE(w.VarList.empty());

  // The leading character decides the class, and the rest is stored in name. An unmarked text
  // gives 0 and leaves the previous name standing, which is why Unit1 is still there after
  // "plain".
  EXPECT_EQ(w.ClassifyMarker("|QWTask"), 3);
  EXPECT_EQ(w.name, "QWTask");
  EXPECT_EQ(w.ClassifyMarker("@Unit1"), 4);
  EXPECT_EQ(w.ClassifyMarker("plain"), 0);
  EXPECT_EQ(w.name, "Unit1");
  EXPECT_FALSE(w.SplitIndexes("abc"));
  EXPECT_EQ(w.name, "abc");
  EXPECT_TRUE(w.indexes.empty());

  w.Let("a", "b+1");
  // The splitter is the blank space around the assignment sign. The size is set on one writer and
  // does not carry over to the C writer created next.
  w.SetSplitterSize(0);
  w.Let("a", "b+1");
  TQWCPolyglot c;
  c.Let("a", "b+1");
  EXPECT_EQ(w.Lines(), (std::vector<std::string>{"a := b+1;", "a:=b+1;"}));
  EXPECT_EQ(c.Lines(), (std::vector<std::string>{"a = b+1;"}));
}

TEST(CodeWriterBase, ConstantsKeepFifteenDigitsWithADecimalPoint) {
  // Fifteen significant digits decide the form: 123456789012345 still fits and is written out,
  // while 1e15 needs a sixteenth digit and switches to an exponent. On the small side 0.00001 is
  // written out and 1e-6 is not.
  const std::pair<double, const char*> table[] = {
      {0.5, "0.5"},       {100.0, "100"},         {-2.5e-7, "-2.5E-7"},      {1e-6, "1E-6"},
      {0.00001, "0.00001"}, {1.0 / 3.0, "0.333333333333333"}, {1e15, "1E15"}, {123456789012345.0, "123456789012345"},
      {0.0, "0"},         {-1.0, "-1"},           {2.0 / 3.0 * 1e20, "6.66666666666667E19"}};
  for (const auto& [v, text] : table) EXPECT_EQ(GeneratedNumber(v), text) << v;
  TQWPascalPolyglot p;
  TQWCPolyglot c;
  p.AddConst("x", 0.5);
  c.AddConst("x", 0.1);
  EXPECT_EQ(p.Lines().back(), "const x=0.5;");
  // a float constant would hold 0.1 to seven digits only
  EXPECT_EQ(c.Lines().back(), "const double x=0.1;");
}

}  // namespace
}  // namespace qw::testing_gen

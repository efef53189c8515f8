// The expression interpreter: the syntax check with its codes and places,
// the evaluation with its power and domain rules, name lookup in local
// values, user variables and identifiers, the error texts, and where its
// rules differ from the calculator's.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/interpreter.h"
#include "modeltext/expressions/library_functions.h"
#include "tests/common/test_util.h"
#include "modeltext/services.h"

namespace qw {
namespace {

// an identifier list: values by name, marked names refused, unknown names
// inserted when allowed
class TTestIdents : public TIdentifierScope {
 public:
  std::map<std::string, double> values;
  std::set<std::string> marked;
  std::vector<std::string> inserted;
  std::vector<std::string> asked;
  bool lastCanDelete = false;
  bool FindIdentifier(const std::string& Ident, double& Value, bool insert, bool& AlreadyMarked,
                      bool& WereInserted, bool ACanDelete) override {
    asked.push_back(Ident);
    lastCanDelete = ACanDelete;
    Value = 0;
    AlreadyMarked = false;
    WereInserted = false;
    if (marked.count(Ident)) {
      AlreadyMarked = true;
      return false;
    }
    if (auto it = values.find(Ident); it != values.end()) {
      Value = it->second;
      return true;
    }
    if (!insert) return false;
    inserted.push_back(Ident);
    values[Ident] = 0;
    WereInserted = true;
    return true;
  }
};

// the free variables of each kind of expression, for a check of the kind
TLocalValueList TestVariables(TExpressionType kind) {
  switch (kind) {
    case etTimeFunction:
    case etGeneralExpression: return {{"t", 1.23456789e-10}};
    case etBFrcExpression: return {{"t", 9.87654321e-10}, {"x", 1.23456789e-10}, {"v", 9.87654321e-10}};
    case etAllTypeExpression:
      return {{"t", 9.87654321e-10}, {"x", 1.23456789e-10}, {"v", 2.876254321e-10},
              {"p1", 3.873654321e-10}, {"p2", 4.234456789e-10}, {"p", 5.876554321e-10}};
    default: return {};
  }
}

class InterpreterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadResFile(test::BinFolder() + "/qw.rsc"));
    InitFunctionLibrary();
  }
  void TearDown() override {
    FreeFunctionLibrary();
    modeltext::Services().VerifyExpression = nullptr;
    modeltext::Services().UserVariable = nullptr;
    modeltext::Services().ModelElement = nullptr;
  }
  // a check of a text as an expression of a kind: translation, then
  // evaluation with the kind's free variables
  static bool CheckAsKind(const std::string& text, TExpressionType kind, TQWCustomObject* model) {
    TErrorRecord r(model);
    r.ExprType = kind;
    r.QWFunctionsAllowed = kind == etBFrcExpression || kind == etAllTypeExpression;
    if (!TranslateExpression(text, r)) return false;
    std::string s = text;
    const TLocalValueList locals = TestVariables(kind);
    EvaluateExpression(nullptr, s, &locals, r, false);
    return r.error == 0 || r.error == -1;
  }
  struct TEval {
    double value;
    int32_t error;
    int32_t place;
  };
  TEval Eval(const std::string& text, const TLocalValueList* locals = nullptr,
             TIdentifierScope* idents = nullptr, bool allowAll = false) {
    TErrorRecord r(model);
    r.QWFunctionsAllowed = allowAll;
    r.ExprType = exprType;
    std::string s = text;
    const double v = EvaluateExpression(idents, s, locals, r, true);
    lastRecord = r;
    return {v, r.error, r.place};
  }

  TQWCustomObject* model = nullptr;
  TExpressionType exprType = etAllTypeExpression;
  TErrorRecord lastRecord;
};

TEST_F(InterpreterTest, ErrorRecordStartsEmpty) {
  int object = 0;
  TQWCustomObject* const owner = reinterpret_cast<TQWCustomObject*>(&object);
  TErrorRecord r(owner);
  EXPECT_EQ(r.QWObject, owner);
  EXPECT_FALSE(r.QWFunctionsAllowed);
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.place, 0);
  EXPECT_TRUE(r.ErrorString.empty());
  EXPECT_TRUE(r.ErrorMessage.empty());
}

TEST_F(InterpreterTest, TranslationCodesAndPlaces) {
  struct Case {
    std::string text;
    bool ok;
    int32_t error;
    int32_t place;
  };
  const Case cases[] = {
      {"sin(t)", true, 0, 0},
      {"2*(a+b)^2-c/d", true, 0, 0},
      {"+a", true, 0, 0},
      {"-(a)", true, 0, 0},
      {"1.5e-3*x+.5+2E+2", true, 0, 0},
      {"a.b_c+_loc", true, 0, 0},
      {"a \t+\r\n b", true, 0, 0},
      {"cos(\"a b\")", true, 0, 0},
      {"e^2*pi+rtod+dtor+mtoi+itom+ntop+pton", true, 0, 0},
      {"abs(sign(heavi(sqr(exp(ln(arccos(arcsin(arctan(sqrt(x))))))))))", true, 0, 0},
      {"IF(a,1,2,3)", true, 0, 0},
      {"a*-b", false, 11, 3},
      {"a^-1", false, 11, 3},
      {"a+", false, 11, 3},  // at the end mark
      {"-a++b", false, 11, 4},
      {"(a", false, 3, 2},
      {"((a)", false, 3, 4},
      {"a)", false, 8, 1},
      {"a))((", false, 0, 0},  // balanced counts: found by the order
      {"sinx(1)", false, 11, 5},
      {"pi(2)", false, 11, 3},
      {"sin", false, 11, 4},
      {"sin+1", false, 11, 4},
      {"sqrt(a)(b)", false, 11, 8},
      {"ab cd", true, 0, 0},
      {"", false, 11, 1},
      {"   ", false, 11, 1},
      {"a#b", false, 1, 2},
      {"$", false, 1, 1},
      {"a,b", false, 1, 2},
      {"1e", false, 10, 2},
      {"1.2.3+a", false, 10, 5},
      {"2a", false, 11, 2},
  };
  for (const Case& c : cases) {
    TErrorRecord r(nullptr);
    r.error = 99;
    EXPECT_EQ(TranslateExpression(c.text, r), c.ok) << c.text;
    if (c.text == "a))((") {
      EXPECT_EQ(r.error, 11) << c.text;
      continue;
    }
    EXPECT_EQ(r.error, c.error) << c.text;
    if (!c.ok) {
      EXPECT_EQ(r.place, c.place) << c.text;
    }
  }
  TErrorRecord r(nullptr);
  TranslateExpression("SIN(T) + 1", r);
  EXPECT_EQ(LastTranslatedExpression(), "sin(t) + 1");
}

TEST_F(InterpreterTest, TranslationVerifiesLibraryCalls) {
  // the kind decides whether t may stand in the arguments
  modeltext::Services().VerifyExpression = [](const std::string& text, TExpressionType kind, TQWCustomObject* m, bool) {
    return Trim(text).empty() || CheckAsKind(text, kind, m);
  };
  TErrorRecord r(nullptr);
  r.ExprType = etTimeFunction;
  EXPECT_TRUE(TranslateExpression("step(t,0,0,1,1)", r));
  EXPECT_TRUE(TranslateExpression("2*step(t,0,if(1,2,3,4),1,1)^2", r));
  r.ExprType = etAdvancedConst;
  EXPECT_FALSE(TranslateExpression("1+step(t,0,0,1,1)", r));
  EXPECT_EQ(r.error, 7);
  EXPECT_EQ(r.place, 17);  // the call's ")"
  EXPECT_EQ(r.ErrorMessage, FormatResText(1461, {"step", "t"}));
  EXPECT_TRUE(TranslateExpression("step(1,0,0,1,1)", r));
  // the count
  EXPECT_FALSE(TranslateExpression("min(1)", r));
  EXPECT_EQ(r.error, 7);
  EXPECT_EQ(r.ErrorMessage, FormatResText(1460, {"min"}));
  // other library functions are verified in full, in the record's model
  int theModel = 0;
  int p1 = 0;
  modeltext::Services().ModelElement = [&](TArgumentType kind, const std::string& name, TQWCustomObject* m) -> TBasicElement* {
    return m == reinterpret_cast<TQWCustomObject*>(&theModel) && kind == atPoint && name == "p1"
               ? reinterpret_cast<TBasicElement*>(&p1)
               : nullptr;
  };
  TErrorRecord inModel(reinterpret_cast<TQWCustomObject*>(&theModel));
  EXPECT_TRUE(TranslateExpression("dm(p1)+dm(\"P1\", 0)", inModel));
  EXPECT_FALSE(TranslateExpression("dm(p2)", inModel));
  EXPECT_EQ(inModel.error, 7);
  EXPECT_EQ(inModel.ErrorMessage, FormatResText(1461, {"dm", "p2"}));
  TErrorRecord noModel(nullptr);
  EXPECT_FALSE(TranslateExpression("dm(p1)", noModel));
  // a library function name without "(" is a plain name
  EXPECT_TRUE(TranslateExpression("dm+step", noModel));
  // calls inside calls inside calls...: refused, without exhausting the stack
  std::string deep;
  for (int i = 0; i < 3000; ++i) deep += "min(1,";
  deep += "1" + std::string(3000, ')');
  EXPECT_FALSE(TranslateExpression(deep, noModel));
  EXPECT_EQ(noModel.error, 7);
}

TEST_F(InterpreterTest, EvaluationValuesAndCodes) {
  const TLocalValueList locals = {{"x", 2}, {"a", 1}, {"_y", 7}, {"X", 100}, {"x", 5}};
  struct Case {
    std::string text;
    double value;
    int32_t error;
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {"2^-1", 0.5, 0},
      {"0^0", 0, 0},
      {"0^2", 0, 0},
      {"1e-11^2", 0, 0},
      {"-2^2", 4, 0},  // (-2)^2
      {"2^3^2", 64, 0},
      {"(-8)^3", -512, 0},
      {"(-2)^2.00000000001", std::exp(2.00000000001 * std::log(2.0)), 0},
      {"(-2)^3.00000000001", -std::exp(3.00000000001 * std::log(2.0)), 0},
      {"2*-3", -6, 0},
      {"+++2", 2, 0},
      {"+-2", -2, 0},
      {"--2", 2, 0},
      {"1 + 2 * 3", 7, 0},
      {"(1+2)*3", 9, 0},
      {"10-4-3", 3, 0},
      {"64/4/2", 8, 0},
      {"1.5E3", 1500, 0},
      {"2e+3*2", 4000, 0},
      {".5", 0.5, 0},
      {"e", 2.7182818285, 0},
      {"pi", 3.141592653589793, 0},
      {"rtod*dtor", 57.29577951308232 * 0.017453292519943295, 0},
      {"sin(pi/2)", 1, 0},
      {"abs(-3)+sign(-2)+heavi(0)+sqr(3)", 11, 0},
      {"sqrt(4)+ln(e)", 2 + std::log(2.7182818285), 0},
      {"x*3", 6, 0},  // the first local of the name
      {"X*3", 6, 0},  // lower-cased: not the upper-case entry
      {"_y+a", 8, 0},
      {"1/0", 0, 5},
      {"0^-1", 0, 5},
      {"1e-11^-1", 0, 5},
      {"(-8)^(1/3)", nan, 6},
      {"-8^(1/3)", nan, 6},
      {"sqrt(-4)", -4, 4},  // the argument's value stays
      {"ln(0)", 0, 6},
      {"ln(-2)*3", -6, 6},
      {"sqrt(-4)+1/0", -4, 5},  // the later of two
      {"1/0+sqrt(-4)", -4, 4},
      {"1/0+foo(1)", 0, 5},  // stops at foo, the first code stays
      {"begin+1", 0, 12},
      {"if+1", 0, 12},
      {"mod", 0, 12},
      {"foo(1)", 0, 14},
      {"dm(a,b)", 0, 14},  // not every library function
      {"a+", 0, 15},
      {"a*", 0, 15},
      {"sin", 0, 15},
      {"2(3)", 0, 10},
      {"1.2.3", 0, 10},
      {"()", 0, 1},
      {"a+)(", 0, 1},
      {"_z", 0, 1},
      {"a#", 0, 11},
      {"#", 0, 1},
      {"(1)2", 0, 11},  // the text must be read to its end
      {"t", 0, 2},
      {"unknown", 0, 2},
      {"\"a\"", 0, 2},
      {"", 0, 0},
      {"   ", 0, 1},  // only an empty text is 0: blanks leave the end mark for a factor
  };
  for (const Case& c : cases) {
    const TEval e = Eval(c.text, &locals);
    EXPECT_EQ(e.error, c.error) << c.text;
    if (c.error == 0 || c.error == 4 || (c.error == 5 && c.text != "1/0+foo(1)")) {
      if (!std::isnan(c.value)) {
        // powers go through exp(b*ln(a)): within a few ulps
        EXPECT_NEAR(e.value, c.value, 1e-14 * std::max(1.0, std::fabs(c.value))) << c.text;
      }
    } else if (c.error != 6) {
      EXPECT_EQ(e.value, 0) << c.text;  // an aborted evaluation gives 0
    }
  }
  // the six always accepted library calls pass over; the value is harmless
  for (const char* text : {"step(t,0,0,1,1)*2", "1/step(t,0,0,1,1)", "ln(if(t,1,2,3))",
                           "sqrt(min(1,2))+max(1,2)+arctan2(1,2)", "bodyinertia(m,b)^-1"}) {
    EXPECT_EQ(Eval(text, &locals).error, 0) << text;
  }
  // every function when the record allows it
  EXPECT_EQ(Eval("dm(a,b)+vx(a)", &locals, nullptr, true).error, 0);
  EXPECT_EQ(Eval("foo(1)", &locals, nullptr, true).error, 14);
}

TEST_F(InterpreterTest, EvaluationPlaces) {
  const TLocalValueList locals = {{"a", 1}};
  struct Case {
    std::string text;
    int32_t error, place;
  };
  // the place: the last character of the symbol being read (the end mark
  // counts as the character after the text)
  const Case cases[] = {
      {"begin+1", 12, 5},   {"a+foo(1)", 14, 5}, {"a+", 15, 3},      {"a+zz", 2, 4},
      {"2(3)", 10, 3},      {"()", 1, 2},        {"1/0", 5, 4},      {"1/0+a", 5, 4},
      {"sqrt(-4)*a", 4, 9}, {"a+_q", 1, 4},      {"a+ +  zz", 2, 5},
      // blanks only: the end mark where the first factor belongs
      {"", 0, 0},           {" ", 1, 1},         {"    ", 1, 1},     {" \t ", 1, 1},
  };
  for (const Case& c : cases) {
    const TEval e = Eval(c.text, &locals);
    EXPECT_EQ(e.error, c.error) << c.text;
    EXPECT_EQ(e.place, c.place) << c.text;
  }
}

TEST_F(InterpreterTest, EvaluationPreparesTheTextAndRaisesForBrackets) {
  TErrorRecord r(nullptr);
  std::string text = "  ++ 1 +  2*X ";
  const TLocalValueList locals = {{"x", 4}};
  EXPECT_EQ(EvaluateExpression(nullptr, text, &locals, r, true), 9);
  EXPECT_EQ(text, "1+2*x");
  std::string open = "(1+(2)";
  EXPECT_THROW(EvaluateExpression(nullptr, open, nullptr, r, true), ETranslationError);
  EXPECT_EQ(r.error, 3);
  EXPECT_EQ(r.place, 6);
  std::string close = "1)";
  EXPECT_THROW(EvaluateExpression(nullptr, close, nullptr, r, true), ETranslationError);
  EXPECT_EQ(r.error, 8);
  EXPECT_EQ(r.place, 1);
  // a fresh evaluation clears what the record held
  r.ErrorString = "old";
  std::string ok = "1";
  EXPECT_EQ(EvaluateExpression(nullptr, ok, nullptr, r, true), 1);
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.place, 0);
  EXPECT_TRUE(r.ErrorString.empty());
  // brackets and signs nested beyond reason are refused, not a crash
  std::string deep = std::string(100000, '(') + "1" + std::string(100000, ')');
  EXPECT_EQ(EvaluateExpression(nullptr, deep, nullptr, r, true), 0);
  EXPECT_EQ(r.error, 1);
  std::string signs = std::string(100000, '-') + "1";
  EvaluateExpression(nullptr, signs, nullptr, r, true);
  EXPECT_EQ(r.error, 1);
  std::string fine = std::string(400, '(') + "1" + std::string(400, ')');
  EXPECT_EQ(EvaluateExpression(nullptr, fine, nullptr, r, true), 1);
  EXPECT_EQ(r.error, 0);
}

TEST_F(InterpreterTest, IdentifiersThroughTheList) {
  TTestIdents idents;
  idents.values = {{"k", 5}, {"kk", 2}, {"x", 50}};
  idents.marked = {"m"};
  const TLocalValueList locals = {{"x", 3}};
  EXPECT_EQ(Eval("k*2+kk", &locals, &idents).value, 12);
  // a name with "." is no identifier name
  EXPECT_EQ(Eval("sub.k", &locals, &idents).error, 2);
  EXPECT_TRUE(idents.lastCanDelete);
  // the locals come first
  EXPECT_EQ(Eval("x", &locals, &idents).value, 3);
  // a marked identifier
  EXPECT_EQ(Eval("k+m", &locals, &idents).error, 13);
  // "t" is no identifier name: the list is not asked
  idents.asked.clear();
  EXPECT_EQ(Eval("t", &locals, &idents).error, 2);
  EXPECT_TRUE(idents.asked.empty());
  // an unknown name becomes a new identifier: no failure, code -1
  TEval e = Eval("k+newb", &locals, &idents);
  EXPECT_EQ(e.error, -1);
  EXPECT_EQ(e.place, 0);
  EXPECT_EQ(e.value, 5);
  EXPECT_EQ(idents.inserted, (std::vector<std::string>{"newb"}));
  // without insertion it stays unknown
  {
    TErrorRecord r(nullptr);
    std::string s = "newc";
    EvaluateExpression(&idents, s, &locals, r, false);
    EXPECT_EQ(r.error, 2);
  }
  // new identifiers neither hide an error nor are hidden by a later one
  EXPECT_EQ(Eval("new1+t", &locals, &idents).error, 2);
  EXPECT_EQ(Eval("new2+m", &locals, &idents).error, 13);
  EXPECT_EQ(Eval("1/0+new3", &locals, &idents).error, 5);
  EXPECT_EQ(Eval("new4+1/0", &locals, &idents).error, 5);
  // a reserved word is refused before the list is asked
  idents.asked.clear();
  EXPECT_EQ(Eval("array", &locals, &idents).error, 12);
  EXPECT_TRUE(idents.asked.empty());
}

TEST_F(InterpreterTest, UserVariablesOfTheModel) {
  int theModel = 0;
  model = reinterpret_cast<TQWCustomObject*>(&theModel);
  struct TVar {
    bool diff;
    std::string name;
    std::set<TExpressionType> kinds;
    bool noType;
    bool self;
  };
  std::map<std::string, TVar> vars = {
      {"iv", {true, " IV ", {}, false, false}},
      {"sub.iv", {true, "iv", {etTimeFunction}, false, false}},
      {"tv", {false, "tv", {etTimeFunction, etAllTypeExpression}, false, false}},
      {"loop", {false, "Loop", {}, true, true}},
      {"notype", {false, "notype", {}, true, false}},
  };
  std::vector<TQWCustomObject*> models;
  modeltext::Services().UserVariable = [&](TQWCustomObject* m, const std::string& name, TUserVariableFacts& facts) {
    models.push_back(m);
    auto it = vars.find(name);
    if (it == vars.end()) return false;
    const TVar& v = it->second;
    facts.Diff = v.diff;
    facts.Name = v.name;
    facts.StoredNoType = v.noType;
    facts.FitsExpressionType = [kinds = v.kinds](TExpressionType k) { return kinds.count(k) > 0; };
    facts.DependsOnItself = [self = v.self] { return self; };
    return true;
  };
  TTestIdents idents;
  idents.values = {{"k", 5}};
  // an integrated variable by its own name: in every kind of expression
  for (TExpressionType k : {etAdvancedConst, etTimeFunction, etCurveExpression}) {
    exprType = k;
    const TEval e = Eval("iv+1", nullptr, &idents);
    EXPECT_EQ(e.error, 0) << k;
    EXPECT_EQ(e.value, 1) << k;  // a user variable counts 0
  }
  // by another name: its kind decides
  exprType = etTimeFunction;
  EXPECT_EQ(Eval("sub.iv", nullptr, &idents).error, 0);
  exprType = etAdvancedConst;
  EXPECT_EQ(Eval("sub.iv", nullptr, &idents).error, 16);
  EXPECT_EQ(lastRecord.ErrorString, "iv");
  // a variable of the time kind in a constant expression
  EXPECT_EQ(Eval("2*tv", nullptr, &idents).error, 16);
  EXPECT_EQ(lastRecord.ErrorString, "tv");
  exprType = etAllTypeExpression;
  EXPECT_EQ(Eval("2*tv+k", nullptr, &idents).value, 5);
  // of no expression type and naming itself
  EXPECT_EQ(Eval("loop", nullptr, &idents).error, 17);
  EXPECT_EQ(lastRecord.ErrorString, "Loop");
  EXPECT_EQ(Eval("notype", nullptr, &idents).error, 16);
  // names that are no variable go on to the identifiers, in the record's model
  models.clear();
  EXPECT_EQ(Eval("k", nullptr, &idents).value, 5);
  EXPECT_EQ(models, (std::vector<TQWCustomObject*>{reinterpret_cast<TQWCustomObject*>(&theModel)}));
  // without a model the variables are not asked
  model = nullptr;
  models.clear();
  EXPECT_EQ(Eval("tv", nullptr, &idents).error, -1);  // a new identifier instead
  EXPECT_TRUE(models.empty());
}

TEST_F(InterpreterTest, ErrorTexts) {
  const std::map<int32_t, int32_t> messages = {{0, 348},  {1, 349},  {2, 350},  {3, 351},
                                               {4, 352},  {5, 321},  {6, 322},  {7, 323},
                                               {8, 324},  {10, 325}, {11, 326}, {12, 327},
                                               {13, 328}, {14, 329}};
  for (const auto& [code, id] : messages) {
    EXPECT_FALSE(GetResText(id).empty()) << id;
    EXPECT_EQ(InterpreterErrorText(code, "ignored"), GetResText(id)) << code;
  }
  for (int32_t code : {9, -1, 18, 100}) EXPECT_EQ(InterpreterErrorText(code, "x"), "") << code;
  // the three that name their argument
  for (const auto& [code, id] : std::map<int32_t, int32_t>{{15, 218}, {16, 1388}, {17, 1508}}) {
    const std::string text = InterpreterErrorText(code, "velo");
    EXPECT_NE(text.find("velo"), std::string::npos) << code;
    EXPECT_EQ(text, FormatResText(id, {"velo"})) << code;
    EXPECT_EQ(text.find("%s"), std::string::npos) << code;
  }
}

TEST_F(InterpreterTest, ValidNames) {
  struct Case {
    std::string text;
    bool ok;
    int32_t pos;
  };
  const Case cases[] = {
      {"abc", true, 0}, {"_a1", true, 0}, {"A_B9", true, 0}, {"_", true, 0},
      {"1a", false, 1}, {"a-b", false, 2}, {"", false, 0},  {"a b", false, 2},
      {"\xc3\xa4", false, 1}, {"ab.c", false, 3},
  };
  for (const Case& c : cases) {
    int32_t pos = -7;
    EXPECT_EQ(IsValidName(c.text, pos), c.ok) << c.text;
    EXPECT_EQ(pos, c.pos) << c.text;
  }
}

TEST_F(InterpreterTest, RulesThatDifferFromTheCalculator) {
  TParser parser;
  parser.fOnGetIdentifierReference = [](const std::string&, double*&) { return -1; };
  auto calc = [&](const std::string& f) {
    auto root = parser.Parse(f);
    return CalcUnit(root.get());
  };
  EXPECT_EQ(calc("0^0"), 1);
  EXPECT_EQ(Eval("0^0").value, 0);
  EXPECT_EQ(calc("e"), std::exp(1.0));
  EXPECT_EQ(Eval("e").value, 2.7182818285);
  EXPECT_NE(calc("e"), Eval("e").value);
  EXPECT_EQ(calc("1/0"), 0);
  EXPECT_EQ(Eval("1/0").error, 5);
  // the constants otherwise agree
  for (const char* c : {"pi", "rtod", "dtor", "mtoi", "itom", "ntop", "pton"})
    EXPECT_EQ(calc(c), Eval(c).value) << c;
}

TEST_F(InterpreterTest, ExpressionChecksOfEachKind) {
  // sin(t) is a function of time, not a constant
  EXPECT_TRUE(CheckAsKind("sin(t)", etTimeFunction, nullptr));
  EXPECT_FALSE(CheckAsKind("sin(t)", etAdvancedConst, nullptr));
  EXPECT_TRUE(CheckAsKind("x*v+t", etBFrcExpression, nullptr));
  EXPECT_TRUE(CheckAsKind("impact(x,v,1,1000,1,10,0.1)", etBFrcExpression, nullptr));
  EXPECT_FALSE(CheckAsKind("impact(x,v,1,1000,1,10,0.1)", etTimeFunction, nullptr));
  EXPECT_TRUE(CheckAsKind("if(t-1,1/t,0,ln(t))", etAllTypeExpression, nullptr));
}

}  // namespace
}  // namespace qw

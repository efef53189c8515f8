// The expression calculator: grammar and its quirks, name resolution order,
// local statements, binding by address, library calls through a test
// function object, evaluation without allocation, nesting limits.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <new>

#include "foundation/messages.h"
#include "foundation/qw_exception.h"
#include "foundation/small_numerics.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/function_library.h"
#include "tests/common/test_util.h"
#include "tests/common/log_capture.h"
#include "modeltext/services.h"

// ---- allocation counter: every operator new of this program passes here ----

// the replaced operators pair malloc with free; the compiler sees new and free
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<bool> gCountAllocations{false};
std::atomic<long> gAllocations{0};
}  // namespace

void* operator new(std::size_t n) {
  if (gCountAllocations.load(std::memory_order_relaxed)) ++gAllocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace qw {
namespace {

constexpr double kPi = 3.141592653589793;

using test::LogCapture;

// A library function for the tests: records what arrives (without
// allocating) and returns the sum of the real arguments unless a body is set.
class TTestFunction : public TQWCustomFunction {
 public:
  TTestFunction(std::string name, std::vector<TArgumentType> kinds) {
    Name = std::move(name);
    ArgTypes = std::move(kinds);
    NArgMax = static_cast<int32_t>(ArgTypes.size());
    nArgMin = NArgMax;
  }
  double Compute(std::span<const double> real, std::span<const TPointerArgument> pointers) override {
    ++calls;
    realCount = real.size();
    pointerCount = pointers.size();
    for (size_t i = 0; i < real.size() && i < lastReal.size(); ++i) lastReal[i] = real[i];
    for (size_t i = 0; i < pointers.size() && i < lastPointers.size(); ++i) lastPointers[i] = pointers[i].Element;
    if (body) return body(real);
    double s = 0;
    for (double v : real) s += v;
    return s;
  }
  int calls = 0;
  size_t realCount = 0, pointerCount = 0;
  std::array<double, 8> lastReal{};
  std::array<TBasicElement*, 8> lastPointers{};
  double (*body)(std::span<const double>) = nullptr;
};

// a library function object without a Compute of its own
class TNoComputeFunction : public TQWCustomFunction {
 public:
  TNoComputeFunction() {
    Name = "integral";
    ArgTypes = {atGeneralFunction};
    NArgMax = 1;
  }
};

// a user variable of the model
class TTestUserVariable : public TComputeSource {
 public:
  double value = 0;
  int calls = 0;
  double Compute() override {
    ++calls;
    return value;
  }
};

class CalculatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadResFile(test::BinFolder() + "/qw.rsc"));
    NoAngleContinuity = false;
    parser.AddVariable("a", &a);
    parser.AddVariable("b", &b);
    parser.AddVariable("c", &c);
    parser.AddVariable("x", &x);
  }
  void TearDown() override {
    FreeFunctionLibrary();
    modeltext::Services().ModelElement = nullptr;
    modeltext::Services().RunTimeModel = nullptr;
    NoAngleContinuity = false;
  }
  // an identifier lookup that knows the names of idents
  void UseIdentifiers() {
    parser.fOnGetIdentifierReference = [this](const std::string& name, double*& address) {
      auto it = idents.find(name);
      if (it == idents.end()) return -1;
      address = &it->second;
      return 0;
    };
  }
  double Eval(const std::string& formula) {
    auto root = parser.Parse(formula);
    return CalcUnit(root.get());
  }
  TTestFunction* AddFunction(const std::string& name, std::vector<TArgumentType> kinds) {
    auto f = std::make_unique<TTestFunction>(name, std::move(kinds));
    TTestFunction* p = f.get();
    CreateFunctionLibrary().Add(std::move(f));
    return p;
  }

  TParser parser;
  double a = 1, b = 2, c = 3, x = 0;
  std::map<std::string, double> idents;
  LogCapture log;
};

struct ValueCase {
  const char* formula;
  double value;
};

// exact results of the grammar and the arithmetic rules
TEST_F(CalculatorTest, GrammarAndArithmeticQuirks) {
  UseIdentifiers();
  const double inf = std::numeric_limits<double>::infinity();
  const ValueCase cases[] = {
      {"2+3*4", 14},
      {"(2+3)*4", 20},
      {"2*(3+4", 14},          // a missing ")" at the end is accepted
      {"2*((3+4", 14},
      {"2)3", 2},              // text after a complete formula is ignored
      {"-2^2", 4},             // the minus belongs to the base
      {"-2^3", -8},
      {"-a^2", 1},
      {"2^-1", 0.5},           // an exponent is a factor
      {"2^3^2", 64},           // powers bind to the left
      {"a-b-c", -4},
      {"8/2/2", 2},
      {"2*3^2", 18},
      {"2^3*2", 16},
      {"--a", 1},
      {"2*-3", -6},
      {"(-8)^(1/3)", 2},       // a non-whole exponent of a negative base: |a|^b
      {"(-2)^3", -8},
      {"(-2)^2", 4},
      {"0^0", 1},
      {"0^2", 0},
      {"0^-1", inf},
      {"2^0.5", std::sqrt(2.0)},
      {"1/0", 0},              // division by an exact 0
      {"1/(a-a)", 0},
      {"0/0", 0},
      {"a+", 1},               // a missing operand counts 0
      {"a*", 0},
      {"+ +5", 5},             // leading plus signs
      {"1e-3*1000", 1},
      {"2.5E+3", 2500},
      {"2e3", 2000},
      {"1.5e2+1", 151},
      {".5+1.", 1.5},
      {"", 0},
      {"  \t\r\n", 0},
      {"A + B\t*\nC", 7},      // letter case, white space
      {"sin(x)^2+cos(x)^2", 1},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.formula);
    EXPECT_EQ(Eval(cs.formula), cs.value);
  }
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(CalculatorTest, EveryStandardFunction) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* formula;
    double value;
    double tolerance;
  };
  const Case cases[] = {
      {"sin(pi/6)", 0.5, 1e-15},
      {"cos(pi/3)", 0.5, 1e-15},
      {"abs(-2.5)", 2.5, 0},
      {"abs(3)", 3, 0},
      {"sign(-3)", -1, 0},
      {"sign(4)", 1, 0},
      {"sign(0)", 0, 0},
      {"sign(-0)", 0, 0},
      {"exp(1)", 2.718281828459045, 1e-15},
      {"exp(0)", 1, 0},
      {"sqrt(16)", 4, 0},
      {"sqrt(-4)", 0, 0},
      {"sqrt(0)", 0, 0},
      {"sqr(-3)", 9, 0},
      {"ln(e)", 1, 1e-15},
      {"ln(0)", 0, 0},
      {"ln(-1)", 0, 0},
      {"heavi(0)", 0, 0},
      {"heavi(1e-300)", 1, 0},
      {"heavi(-1)", 0, 0},
      {"arctan(1)", kPi / 4, 1e-15},
      {"arccos(-1)", kPi, 0},
      {"arccos(0.5)", kPi / 3, 1e-15},
      {"arcsin(1)", kPi / 2, 0},
      {"arcsin(-0.5)", -kPi / 6, 1e-15},
      {"arccos(2)", nan, 0},
      {"arcsin(-1.5)", nan, 0},
  };
  UseIdentifiers();
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.formula);
    double v = Eval(cs.formula);
    if (std::isnan(cs.value)) {
      EXPECT_TRUE(std::isnan(v));
    } else if (cs.tolerance == 0) {
      EXPECT_EQ(v, cs.value);
    } else {
      EXPECT_NEAR(v, cs.value, cs.tolerance);
    }
  }
  // the same standard function at run time, through a variable
  auto root = parser.Parse("sign(x)");
  x = -0.0;
  EXPECT_EQ(root->Calc(), 0);
  x = -std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(root->Calc(), -1);  // the sign bit decides
}

TEST_F(CalculatorTest, ConstantsNeedAnIdentifierLookup) {
  // without an identifier lookup a constant is an unknown name, silently 0
  EXPECT_EQ(Eval("pi"), 0);
  EXPECT_EQ(Eval("e-1"), -1);
  EXPECT_TRUE(log.lines.empty());

  UseIdentifiers();
  const ValueCase cases[] = {
      {"pi", 3.141592653589793},
      {"PI", 3.141592653589793},
      {"e-1", std::exp(1.0) - 1},  // e stays a name: not the exponent of a number
      {"e", std::exp(1.0)},
      {"pi*rtod", 180},
      {"rtod", 57.29577951308232},
      {"dtor", 0.017453292519943295},
      {"mtoi", 39.37007874015748},
      {"itom", 0.0254},
      {"ntop", std::bit_cast<double>(uint64_t{0x3FCCC3E665C689E0})},
      {"pton", 4.449816},  // this value, not 4.4482216
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.formula);
    EXPECT_EQ(Eval(cs.formula), cs.value);
  }
  EXPECT_EQ(Eval("ntop"), 0.22472839326390126);
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(CalculatorTest, UnknownNamesAreReportedOnceAndCountZero) {
  UseIdentifiers();
  EXPECT_EQ(Eval("q+1"), 1);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "[error] Unknown name q!");

  // a character that cannot start a factor: an empty name, the rest ignored
  log.lines.clear();
  EXPECT_EQ(Eval("2+$+5"), 2);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "[error] Unknown name !");

  log.lines.clear();
  EXPECT_EQ(Eval("Qq*2+r"), 0);
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0], "[error] Unknown name qq!");  // names are compiled in lower case
  EXPECT_EQ(log.lines[1], "[error] Unknown name r!");

  // without an identifier lookup nothing is reported
  log.lines.clear();
  parser.fOnGetIdentifierReference = nullptr;
  EXPECT_EQ(Eval("q+1"), 1);
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(CalculatorTest, NumbersThatDoNotConvertRaise) {
  for (const char* f : {"2x", "1.2.3", "1e", "1e-", "3*.", "1e+x"}) {
    SCOPED_TRACE(f);
    EXPECT_THROW(parser.Parse(f), EQWError);
  }
}

TEST_F(CalculatorTest, VariablesAreBoundByAddress) {
  double t = 1;
  TParser p;
  p.AddVariable("T", &t);
  auto root = p.Parse("2*t+1");
  EXPECT_EQ(root->Calc(), 3);
  t = 5;
  EXPECT_EQ(root->Calc(), 11);
  // the tree stays valid after the calculator is cleared
  p.Clear();
  t = -1;
  EXPECT_EQ(root->Calc(), -1);
  // cleared: the name is no longer known
  EXPECT_EQ(CalcUnit(p.Parse("t").get()), 0);

  // identifiers are bound by address too
  UseIdentifiers();
  idents["k"] = 2;
  auto k = parser.Parse("k*10");
  EXPECT_EQ(k->Calc(), 20);
  idents["k"] = 3;
  EXPECT_EQ(k->Calc(), 30);
}

TEST_F(CalculatorTest, QuotedNamesKeepTheirBlanks) {
  double v = 4;
  parser.AddVariable("My Var", &v);
  EXPECT_EQ(Eval("\"my var\" * 2"), 8);
  EXPECT_EQ(Eval("\"My Var\"+\"a\""), 5);
}

TEST_F(CalculatorTest, ResolutionOrder) {
  UseIdentifiers();
  // a registered variable hides a standard function
  double s = 7;
  parser.AddVariable("sin", &s);
  EXPECT_EQ(Eval("sin+1"), 8);

  // an identifier hides a constant
  idents["pi"] = 3;
  EXPECT_EQ(Eval("pi"), 3);

  // a user variable hides an identifier
  TTestUserVariable uv;
  uv.value = 42;
  idents["speed"] = 1;
  int modelToken = 0;
  TQWCustomObject* model = reinterpret_cast<TQWCustomObject*>(&modelToken);
  parser.fOnGetVariableReference = [&](const std::string& name, TComputeSource*& var, TQWCustomObject*& m) {
    m = model;
    if (name != "speed") return -1;
    var = &uv;
    return 0;
  };
  auto root = parser.Parse("speed*2");
  EXPECT_EQ(root->Calc(), 84);
  uv.value = 1;
  EXPECT_EQ(root->Calc(), 2);  // read at every evaluation
  EXPECT_EQ(uv.calls, 2);
  EXPECT_EQ(parser.LocalQWObject, model);
  // other names still reach the identifiers
  idents["k"] = 5;
  EXPECT_EQ(Eval("k"), 5);

  // a library function name without "(" is looked up as a name
  AddFunction("max", {atAllTypeFunction, atAllTypeFunction});
  idents["max"] = 9;
  EXPECT_EQ(Eval("max+1"), 10);
  EXPECT_EQ(Eval("max(2,3)"), 5);  // the test function adds its arguments
}

TEST_F(CalculatorTest, LocalStatements) {
  UseIdentifiers();
  const ValueCase cases[] = {
      {"_a=2;_b=_a*3;_b+1", 7},
      {"_a=5;", 5},
      {"_a=5", 5},
      {"_a = 2 ; _a*a+10", 12},
      {"_a=1;_a=2;_a", 2},             // a later assignment replaces the earlier one
      {"_a=2;_a=_a*3;_a", 0},          // ... in the same slot: _a*3 reads the cell (0)
      {"_a+1", 1},                     // read, never assigned: its cell holds 0
      {"_a=_b+1", 0},                  // the last statement is _b's empty slot
      {"(_a+2)*3", 6},
      {"_dd=sin(pi/2);_dd*2", 2},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.formula);
    auto root = parser.Parse(cs.formula);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->Calc(), cs.value);
    EXPECT_EQ(root->Calc(), cs.value);  // the same again
  }
  // statements run in the order in which their locals appeared; the cells
  // keep their values from one evaluation to the next
  auto order = parser.Parse("_b=_a*3;_a=2;_b+1");
  EXPECT_EQ(order->Calc(), 1);
  EXPECT_EQ(order->Calc(), 7);
  EXPECT_NEAR(CalcUnit(parser.Parse("e-1").get()), 1.718281828459045, 1e-15);

  auto root = parser.Parse("_a=x*2;_a+1");
  ASSERT_NE(dynamic_cast<TCalcLines*>(root.get()), nullptr);
  auto* lines = static_cast<TCalcLines*>(root.get());
  ASSERT_EQ(lines->LocVarNames.size(), 2u);
  EXPECT_EQ(lines->LocVarNames[0].Name, "_a");
  EXPECT_EQ(lines->LocVarNames[1].Name, "_Result");
  x = 4;
  EXPECT_EQ(root->Calc(), 9);
  EXPECT_EQ(*lines->LocalCell(0), 8);
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(CalculatorTest, AssignmentsOutsideLocalStatementsFail) {
  UseIdentifiers();
  for (const char* f : {"a+b=3", "x=1", "_a=1;x=2", "3=_a", "(_a=1)+2", "sin(_a=1)", "_a=(_b=2)"}) {
    SCOPED_TRACE(f);
    EXPECT_THROW(parser.Parse(f), EQWError);
  }
  // the calculator is usable again afterwards
  EXPECT_EQ(Eval("_a=3;_a"), 3);
}

TEST_F(CalculatorTest, ConstantSubtreesAreFolded) {
  UseIdentifiers();
  auto root = parser.Parse("2*pi+sqrt(4)^2");
  ASSERT_NE(dynamic_cast<TReal*>(root.get()), nullptr);
  EXPECT_EQ(root->Calc(), 2 * kPi + 4);
  // variables, calls and locals are not folded
  auto withVariable = parser.Parse("(1+2)*x");
  auto* mul = dynamic_cast<TMul*>(withVariable.get());
  ASSERT_NE(mul, nullptr);
  EXPECT_NE(dynamic_cast<TReal*>(mul->Operand1.get()), nullptr);
  EXPECT_NE(dynamic_cast<TVariable*>(mul->Operand2.get()), nullptr);
  TTestFunction* f = AddFunction("f", {atConst});
  auto call = parser.Parse("f(1)+1");
  EXPECT_EQ(f->calls, 0);
  EXPECT_EQ(call->Calc(), 2);
  EXPECT_EQ(call->Calc(), 2);
  EXPECT_EQ(f->calls, 2);
}

TEST_F(CalculatorTest, LibraryCallsWithRealArguments) {
  TTestFunction* f = AddFunction("f3", {atAllTypeFunction, atConst, atInteger});
  auto root = parser.Parse("f3(a+1, 2*b, (c)) * 10");
  EXPECT_EQ(root->Calc(), (2 + 4 + 3) * 10);
  EXPECT_EQ(f->realCount, 3u);
  EXPECT_EQ(f->pointerCount, 0u);
  EXPECT_EQ(f->lastReal[0], 2);
  EXPECT_EQ(f->lastReal[1], 4);
  a = 10;
  EXPECT_EQ(root->Calc(), (11 + 4 + 3) * 10);

  // omitted trailing real arguments: 0, and the text after the call stays
  auto shortCall = parser.Parse("f3(1)+5");
  EXPECT_EQ(shortCall->Calc(), 6);
  EXPECT_EQ(f->realCount, 3u);
  EXPECT_EQ(f->lastReal[1], 0);
  EXPECT_EQ(f->lastReal[2], 0);

  // "_dstep(" reaches "dstep"
  TTestFunction* d = AddFunction("dstep", {atAllTypeFunction});
  EXPECT_EQ(Eval("_dstep(3)"), 3);
  EXPECT_EQ(d->calls, 1);
  TTestFunction* dd = AddFunction("ddstep", {atAllTypeFunction});
  EXPECT_EQ(Eval("_ddstep(4)+1"), 5);
  EXPECT_EQ(dd->calls, 1);
}

TEST_F(CalculatorTest, LibraryCallsWithPointerArguments) {
  struct Lookup {
    TArgumentType kind;
    std::string name;
    TQWCustomObject* model;
  };
  std::vector<Lookup> lookups;
  static int objects[4];
  // the objects stand in for elements and models: only their identity is used
  auto element = [](int& o) { return reinterpret_cast<TBasicElement*>(&o); };
  modeltext::Services().ModelElement = [&](TArgumentType kind, const std::string& name, TQWCustomObject* model) -> TBasicElement* {
    lookups.push_back({kind, name, model});
    if (name == "p1") return element(objects[0]);
    if (name == "p2") return element(objects[1]);
    if (name == "body 1") return element(objects[2]);
    if (name == "bad") throw EQWError("lookup failed");
    return nullptr;
  };
  TQWCustomObject* model = reinterpret_cast<TQWCustomObject*>(&objects[3]);
  parser.LocalQWObject = model;
  TTestFunction* vx = AddFunction("vx", {atPoint, atPoint, atOrientedPoint, atOrientedPoint});
  TTestFunction* mix = AddFunction("mix", {atBody, atConst, atJoint});

  auto root = parser.Parse("vx(P1, p2)+1");
  EXPECT_EQ(root->Calc(), 1);
  ASSERT_EQ(vx->pointerCount, 4u);
  EXPECT_EQ(vx->lastPointers[0], element(objects[0]));
  EXPECT_EQ(vx->lastPointers[1], element(objects[1]));
  EXPECT_EQ(vx->lastPointers[2], nullptr);  // absent optional arguments
  EXPECT_EQ(vx->lastPointers[3], nullptr);
  ASSERT_EQ(lookups.size(), 2u);
  EXPECT_EQ(lookups[0].kind, atPoint);
  EXPECT_EQ(lookups[0].name, "p1");
  EXPECT_EQ(lookups[0].model, model);

  // a quoted name, a real argument between, a joint; the kinds map to
  // points, joints and bodies
  lookups.clear();
  auto m = parser.Parse("mix(\"Body 1\", a*4, j9)");
  EXPECT_EQ(m->Calc(), 4);
  EXPECT_EQ(mix->realCount, 1u);
  ASSERT_EQ(mix->pointerCount, 2u);
  EXPECT_EQ(mix->lastPointers[0], element(objects[2]));
  EXPECT_EQ(mix->lastPointers[1], nullptr);
  ASSERT_EQ(lookups.size(), 2u);
  EXPECT_EQ(lookups[0].kind, atBody);
  EXPECT_EQ(lookups[0].name, "body 1");
  EXPECT_EQ(lookups[1].kind, atJoint);

  // a failed resolution is absorbed; the next position follows
  lookups.clear();
  auto failed = parser.Parse("vx(bad, p2)");
  failed->Calc();
  EXPECT_EQ(vx->lastPointers[0], nullptr);
  EXPECT_EQ(vx->lastPointers[1], element(objects[1]));

  // the user-variable lookup may move the scope before the name is resolved
  lookups.clear();
  TQWCustomObject* subModel = reinterpret_cast<TQWCustomObject*>(&objects[1]);
  parser.fOnGetVariableReference = [&](const std::string& name, TComputeSource*&, TQWCustomObject*& m2) {
    if (name == "p1") m2 = subModel;
    return -1;
  };
  parser.Parse("vx(p1)");
  ASSERT_EQ(lookups.size(), 1u);
  EXPECT_EQ(lookups[0].model, subModel);

  // without a model the run-time model is asked for
  lookups.clear();
  parser.fOnGetVariableReference = nullptr;
  parser.LocalQWObject = nullptr;
  modeltext::Services().RunTimeModel = [&]() -> TQWCustomObject* { return model; };
  parser.Parse("vx(p1)");
  ASSERT_EQ(lookups.size(), 1u);
  EXPECT_EQ(lookups[0].model, model);

  // without a lookup every pointer argument stays empty
  modeltext::Services().ModelElement = nullptr;
  auto none = parser.Parse("vx(p1,p2)");
  none->Calc();
  EXPECT_EQ(vx->lastPointers[0], nullptr);
  EXPECT_EQ(vx->lastPointers[1], nullptr);
}

TEST_F(CalculatorTest, AngleFunctionsAreMadeContinuous) {
  TTestFunction* angle = AddFunction("ang", {atAllTypeFunction});
  angle->AngleVar = true;
  auto root = parser.Parse("ang(x)");
  x = 3.1;
  EXPECT_EQ(root->Calc(), 3.1);
  x = -3.1;  // a jump across pi: shifted by a whole turn towards 3.1
  EXPECT_NEAR(root->Calc(), -3.1 + 2 * kPi, 1e-15);
  x = -3.0;
  EXPECT_NEAR(root->Calc(), -3.0 + 2 * kPi, 1e-15);
  // while a run refreshes its expressions the raw values come through
  NoAngleContinuity = true;
  x = -3.1;
  EXPECT_EQ(root->Calc(), -3.1);
  // a function without the flag is never shifted
  NoAngleContinuity = false;
  AddFunction("plain", {atAllTypeFunction});
  auto p = parser.Parse("plain(x)");
  x = 3.1;
  p->Calc();
  x = -3.1;
  EXPECT_EQ(p->Calc(), -3.1);
}

TEST_F(CalculatorTest, AFunctionWithoutComputeRaisesOnEvaluation) {
  CreateFunctionLibrary().Add(std::make_unique<TNoComputeFunction>());
  auto root = parser.Parse("integral(x)+1");
  ASSERT_TRUE(root);
  EXPECT_THROW(root->Calc(), EQWError);
}

TEST_F(CalculatorTest, FunctionLibraryList) {
  TFunctionLibrary& lib = CreateFunctionLibrary();
  EXPECT_EQ(&CreateFunctionLibrary(), &lib);  // made once
  TTestFunction* first = AddFunction("varval", {atGeneralFunction});
  TTestFunction* second = AddFunction("varval", {atGeneralFunction});
  EXPECT_EQ(lib.Count(), 2);
  EXPECT_EQ(lib.Names(0), "varval");
  EXPECT_EQ(lib.Functions(5), nullptr);
  EXPECT_EQ(lib.Names(-1), "");
  EXPECT_EQ(FindLibraryFunction("varval"), first);
  EXPECT_EQ(FindLastLibraryFunction("varval"), second);
  EXPECT_EQ(FindLibraryFunction("VarVal"), nullptr);  // exact names
  EXPECT_TRUE(IsLibraryFunction("varval"));
  EXPECT_TRUE(IsLibraryFunction("varval_"));  // one trailing "_"
  EXPECT_FALSE(IsLibraryFunction("varval__"));
  EXPECT_FALSE(IsLibraryFunction("_"));
  // the calculator calls the first one
  Eval("varval(1)");
  EXPECT_EQ(first->calls, 1);
  EXPECT_EQ(second->calls, 0);
  // removing the last entry frees its object
  lib.Delete(1);
  EXPECT_EQ(FindLastLibraryFunction("varval"), first);
  EXPECT_THROW(lib.Delete(3), EListError);
  FreeFunctionLibrary();
  EXPECT_EQ(FunctionLibrary, nullptr);
  EXPECT_EQ(FindLibraryFunction("varval"), nullptr);
  EXPECT_FALSE(IsLibraryFunction("varval"));

  // argument kinds
  for (TArgumentType k : {atConst, atInteger, atGeneralFunction, atAllTypeFunction})
    EXPECT_TRUE(IsRealArgument(k));
  for (TArgumentType k : {atPoint, atOrientedPoint, atJoint, atBody, atStandardIdent, atUnknown})
    EXPECT_TRUE(IsPointerArgument(k));
  TTestFunction probe("p", {atConst});
  EXPECT_EQ(probe.ArgType(0), atConst);
  EXPECT_EQ(probe.ArgType(1), atUnknown);
  EXPECT_TRUE(probe.CanForce);
  EXPECT_TRUE(probe.CanDisplay);
  EXPECT_FALSE(probe.CanTime);
  EXPECT_FALSE(probe.AngleVar);
  EXPECT_EQ(probe.GetArgPointer(atConst, "x", nullptr), TPointerArgument{});
}

TEST_F(CalculatorTest, GlobalCalculatorExistsAfterStartUp) {
  InitStandardFunctions();
  ASSERT_TRUE(GlobalParser);
  TParser* p = GlobalParser.get();
  InitStandardFunctions();
  EXPECT_EQ(GlobalParser.get(), p);
  double t = 2;
  GlobalParser->Clear();
  GlobalParser->AddVariable("t", &t);
  auto root = GlobalParser->Parse("t*t");
  GlobalParser->Clear();
  EXPECT_EQ(root->Calc(), 4);
  FreeStandardFunctions();
  EXPECT_FALSE(GlobalParser);
  EXPECT_EQ(root->Calc(), 4);  // trees are independent of the calculator
}

TEST_F(CalculatorTest, EvaluationAllocatesNothing) {
  UseIdentifiers();
  idents["k"] = 0.5;
  TTestUserVariable uv;
  uv.value = 2;
  parser.fOnGetVariableReference = [&](const std::string& name, TComputeSource*& var, TQWCustomObject*&) {
    if (name == "uv") var = &uv;
    return var ? 0 : -1;
  };
  TTestFunction* f = AddFunction("f2", {atAllTypeFunction, atConst, atPoint});
  f->AngleVar = true;
  std::vector<std::unique_ptr<TUnit>> roots;
  for (const char* formula :
       {"a*x^3+b*x^2+c*x+1", "sin(x)*cos(x)+sqrt(abs(x))-ln(x+2)", "((((x+1)*2)-3)/4)^2",
        "_s=x*k;_t=_s*_s;_t+uv", "f2(x, 2, p)+arctan(x)+heavi(x)+sign(x)", "x/(x-x)+exp(-x)",
        "arccos(x/10)+arcsin(x/10)+sqr(x)"})
    roots.push_back(parser.Parse(formula));

  double sum = 0;
  gAllocations = 0;
  gCountAllocations = true;
  for (int i = 0; i < 100; ++i) {
    x = 0.01 * i;
    for (auto& r : roots) sum += r->Calc();
  }
  gCountAllocations = false;
  EXPECT_EQ(gAllocations.load(), 0);
  EXPECT_TRUE(std::isfinite(sum));
  EXPECT_EQ(f->calls, 100);
}

TEST_F(CalculatorTest, NestingIsLimited) {
  auto nested = [](int n) {
    return std::string(static_cast<size_t>(n), '(') + "x" + std::string(static_cast<size_t>(n), ')');
  };
  x = 2;
  EXPECT_EQ(Eval(nested(400)), 2);
  EXPECT_THROW(parser.Parse(nested(100000)), EQWError);
  EXPECT_THROW(parser.Parse(std::string(100000, '-') + "1"), EQWError);

  std::string chain = "x";
  for (int i = 0; i < 5000; ++i) chain += "+x";
  EXPECT_EQ(Eval(chain), 2 * 5001);
  for (int i = 0; i < 20000; ++i) chain += "+x";
  EXPECT_THROW(parser.Parse(chain), EQWError);
  // a long constant chain folds as it goes and stays shallow
  std::string ones = "1";
  for (int i = 0; i < 30000; ++i) ones += "+1";
  EXPECT_EQ(Eval(ones), 30001);
}

TEST_F(CalculatorTest, SmallWholePowersAgreeWithThePowerRule) {
  double x = 0;
  TParser p;
  p.AddVariable("x", &x);
  const char* formulas[] = {"x^-4", "x^-3", "x^-2", "x^-1", "x^0", "x^1", "x^2", "x^3", "x^4"};
  const int exps[] = {-4, -3, -2, -1, 0, 1, 2, 3, 4};
  std::vector<std::unique_ptr<TUnit>> roots;
  for (const char* f : formulas) roots.push_back(p.Parse(f));
  uint64_t seed = 12345;
  for (int k = 0; k < 20000; ++k) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    x = (static_cast<double>(seed >> 11) / 9007199254740992.0 - 0.5) * 200;
    for (size_t i = 0; i < roots.size(); ++i) {
      const double want = static_cast<double>(PowerEx(x, exps[i]));
      const double got = roots[i]->Calc();
      EXPECT_LE(std::fabs(got - want), 2 * std::fabs(want) * std::numeric_limits<double>::epsilon())
          << formulas[i] << " x=" << x;
    }
  }
  // exact whole results, signs and the zero base
  x = 2;
  EXPECT_EQ(roots[7]->Calc(), 8);
  x = -2;
  EXPECT_EQ(roots[7]->Calc(), -8);
  EXPECT_EQ(roots[6]->Calc(), 4);
  x = 0;
  EXPECT_EQ(roots[4]->Calc(), 1);
  EXPECT_EQ(roots[3]->Calc(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(roots[6]->Calc(), 0);

  // fractional and large exponents, positive and negative bases
  double y = 0;
  p.AddVariable("y", &y);
  auto general = p.Parse("x^y");
  for (int k = 0; k < 20000; ++k) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    x = (static_cast<double>(seed >> 11) / 9007199254740992.0 - 0.5) * 20;
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    y = (static_cast<double>(seed >> 11) / 9007199254740992.0 - 0.5) * 12;
    if (k % 3 == 0) y = std::round(y);
    const double want = static_cast<double>(PowerEx(x, y));
    EXPECT_LE(std::fabs(general->Calc() - want), 4 * std::fabs(want) * std::numeric_limits<double>::epsilon())
        << "x=" << x << " y=" << y;
  }
  x = -8;
  y = 1.0 / 3.0;
  EXPECT_NEAR(general->Calc(), 2, 1e-15);
}

}  // namespace
}  // namespace qw


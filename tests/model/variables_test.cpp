// User variables: the "integral(" wrapper, classification by kind with its
// nick names and computing passes, values against analytic ones at a set
// model time, the cache rules, the argument cells, dependencies, the text
// form through a whole model, renaming, the check messages, and variables
// that use each other (no type, a checked error, no endless recursion).
#include "model/variables.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "model/custom_object.h"
#include "model/expression_checks.h"
#include "model/formula_lists.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/services.h"
#include "tests/common/test_util.h"
#include "tests/common/log_capture.h"

namespace qw {
namespace {

using test::LogCapture;

class VariablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadResFile(test::BinFolder() + "/qw.rsc"));
    InitModelCore();
    SimulationTime = 0;
    VariableArguments = {};
    model = std::make_unique<TQWMBSObject>(nullptr);
    model->IdentifierList->AddIdentifierExpression("k", "2", true, "");
  }
  void TearDown() override {
    model.reset();
    DoneModelCore();
    FreeResTable();
    SimulationTime = 0;
    VariableArguments = {};
  }

  // a new variable of the model, appended to its list
  TQWVariable* Add(const std::string& name, const std::string& expression) {
    auto* v = new TQWVariable(model.get());
    model->VarList.Add(std::unique_ptr<TQWVariable>(v));
    v->SetName(name);
    v->SetExpression(expression);
    return v;
  }

  std::unique_ptr<TQWMBSObject> model;
};

TEST_F(VariablesTest, NewVariablesTakeTheFirstFreeStandardName) {
  TQWVariable* a = Add("Variable", "");
  auto* b = new TQWVariable(model.get());
  EXPECT_EQ(b->GetName(), "Variable1");
  model->VarList.Add(std::unique_ptr<TQWVariable>(b));
  a->SetName("Other");
  // the base name itself is free again
  TQWVariable c(model.get());
  EXPECT_EQ(c.GetName(), "Variable");
  EXPECT_EQ(c.BasicElementType, etVariable);
  EXPECT_EQ(c.GetExpression(), "");
  EXPECT_EQ(c.fExpressionType, etExprNoType);
  EXPECT_FALSE(c.Diff);
  EXPECT_FALSE(c.Computed);
  EXPECT_FALSE(c.ETypeComputeProcess);
  EXPECT_EQ(c.Value, 0.0);
}

TEST_F(VariablesTest, IntegralWrapper) {
  struct Case {
    std::string text;
    bool diff;
    std::string stored, read;
  } cases[] = {
      {"integral(-y)", true, "-y", "integral(-y)"},
      {"integral(y", true, "y", "integral(y)"},  // no closing bracket
      {"  INTEGRAL(x*2)  ", true, "x*2", "integral(x*2)"},
      {"integral(", true, "", "integral()"},
      {" sin(t) ", false, "sin(t)", "sin(t)"},
      {"integrals(t)", false, "integrals(t)", "integrals(t)"},
  };
  for (const Case& c : cases) {
    TQWVariable v(model.get());
    v.SetExpression(c.text);
    EXPECT_EQ(v.Diff, c.diff) << c.text;
    EXPECT_EQ(v.fExpression, c.stored) << c.text;
    EXPECT_EQ(v.GetExpression(), c.read) << c.text;
  }
  // dropping the wrapper makes a plain variable of the same expression
  TQWVariable z(model.get());
  z.SetExpression("integral(-y)");
  z.SetExpression("-y");
  EXPECT_FALSE(z.Diff);
  EXPECT_EQ(z.GetExpression(), "-y");
  z.SetExpression("integral(-y)");
  EXPECT_TRUE(z.Diff);

  TQWVariable y(model.get());
  y.SetName("y");
  y.SetExpression("integral(-y)");
  EXPECT_EQ(y.GetNickName().rfind("dy/dt=", 0), 0u) << y.GetNickName();
}

TEST_F(VariablesTest, KindsNickNamesAndComputingPasses) {
  struct Case {
    std::string expression;
    TExpressionType kind;
    std::string nick;
    bool first, single;
  } cases[] = {
      {"3", etNumeric, "number", true, true},
      {"k*2+1", etAdvancedConst, "const", true, true},
      {"sin(t)*k", etTimeFunction, "f(t)", true, true},
      {"k*x+v*t", etBFrcExpression, "f(x,v,t)", false, false},
      {"p1*p2", etParGoExpression, "f(p1,p2)", false, false},
      {"p*k", etCurveExpression, "f(p)", false, false},
      {"integral(k)", etGeneralExpression, "dy/dt=var", true, true},
      {"integral(sin(t))", etTimeFunction, "dy/dt=f(t)", true, true},
      {"k*(", etExprNoType, "????", false, false},
  };
  for (const Case& c : cases) {
    TQWVariable* v = Add("w", c.expression);
    EXPECT_EQ(v->GetExpressionType(), c.kind) << c.expression;
    EXPECT_EQ(v->fExpressionType, c.kind) << c.expression;
    EXPECT_EQ(v->GetNickName(), c.nick) << c.expression;
    EXPECT_EQ(v->FirstCompute, c.first) << c.expression;
    EXPECT_EQ(v->SingleComputable, c.single) << c.expression;
    EXPECT_FALSE(v->ETypeComputeProcess);
    model->VarList.Clear();
  }
}

TEST_F(VariablesTest, FitnessForExpressionKinds) {
  // (variable kind, expression kind asked) -> fits
  TQWVariable* num = Add("num", "2");
  TQWVariable* cst = Add("cst", "k*3");
  TQWVariable* tf = Add("tf", "t*k");
  TQWVariable* bf = Add("bf", "x+v");
  TQWVariable* pg = Add("pg", "p1-p2");
  TQWVariable* cv = Add("cv", "p+1");
  TQWVariable* bad = Add("bad", "(");
  struct Case {
    TQWVariable* v;
    TExpressionType asked;
    bool fits;
  } cases[] = {
      {num, etCurveExpression, true},      {num, etAdvancedConst, true},
      {cst, etAdvancedConst, true},        {cst, etTimeFunction, true},   {cst, etGeneralExpression, true},
      {cst, etParGoExpression, false},     {tf, etTimeFunction, true},    {tf, etAdvancedConst, false},
      {tf, etBFrcExpression, true},        {tf, etGeneralExpression, true}, {tf, etCurveExpression, false},
      {bf, etBFrcExpression, true},        {bf, etGeneralExpression, false}, {bf, etTimeFunction, false},
      {pg, etParGoExpression, true},       {pg, etCurveExpression, false}, {cv, etCurveExpression, true},
      {cv, etParGoExpression, false},      {cv, etAllTypeExpression, true}, {bad, etAllTypeExpression, false},
      {bad, etGeneralExpression, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.v->FitsExpressionType(c.asked), c.fits) << c.v->GetName() << " asked " << c.asked;
}

TEST_F(VariablesTest, TimeFunctionAgainstItsAnalyticValue) {
  TQWVariable* v = Add("f", "sin(2*t)*k+t^2");
  for (double t : {0.0, 0.3, 1.7, -2.5}) {
    SimulationTime = t;
    v->Computed = false;
    EXPECT_NEAR(v->Compute(), std::sin(2 * t) * 2 + t * t, 1e-12) << t;
    EXPECT_TRUE(v->Computed);
  }
}

TEST_F(VariablesTest, OtherVariablesAreReadThroughTheirCompute) {
  TQWVariable* a = Add("a", "t*3");
  TQWVariable* b = Add("b", "a+k");
  SimulationTime = 2;
  EXPECT_DOUBLE_EQ(b->Compute(), 8.0);
  EXPECT_TRUE(a->Computed);
  EXPECT_EQ(b->GetExpressionType(), etTimeFunction);
}

TEST_F(VariablesTest, NumberIsComputedOnceUntilTheCacheIsCleared) {
  TQWVariable* v = Add("v", "k*3");
  EXPECT_DOUBLE_EQ(v->Compute(), 6.0);
  EXPECT_TRUE(v->Computed);
  model->IdentifierList->FindByName("k")->SetValue(5);
  EXPECT_DOUBLE_EQ(v->Compute(), 6.0);  // served from Value
  v->Computed = false;                  // the run-time refresh
  EXPECT_DOUBLE_EQ(v->Compute(), 15.0);
  // a new expression is not served the old value
  v->SetExpression("7.5");
  EXPECT_FALSE(v->Computed);
  EXPECT_DOUBLE_EQ(v->Compute(), 7.5);
}

// the run's time as a started program resolves it for the interpreter: a
// kind that has no time among its free variables does not take it
TEST_F(VariablesTest, TheRunsTimeMakesNoConstants) {
  modeltext::Services().StateVariable = [](const std::string& name, double& value) {
    value = 0.25;
    return name == "t";
  };
  struct Case {
    std::string expression;
    TExpressionType kind;
    std::string nick;
    bool first;
  } cases[] = {
      {"2*t", etTimeFunction, "f(t)", true},
      {"t", etTimeFunction, "f(t)", true},
      {"sin(t)+k", etTimeFunction, "f(t)", true},
      {"k*3", etAdvancedConst, "const", true},
  };
  for (const Case& c : cases) {
    TQWVariable* v = Add("w", c.expression);
    EXPECT_EQ(v->GetExpressionType(), c.kind) << c.expression;
    EXPECT_EQ(v->GetNickName(), c.nick) << c.expression;
    EXPECT_EQ(v->FirstCompute, c.first) << c.expression;
    model->VarList.Clear();
  }
  TQWVariable* ramp = Add("ramp", "2*t");
  SimulationTime = 1.5;
  EXPECT_DOUBLE_EQ(ramp->Compute(), 3.0);
  // the checks by kind: "t" only where the kind has it
  int32_t position = 0;
  EXPECT_FALSE(VerifyExpression("2*t", etAdvancedConst, model.get(), false, position));
  EXPECT_FALSE(VerifyExpression("t*p", etCurveExpression, model.get(), false, position));
  EXPECT_FALSE(VerifyExpression("t*p1", etParGoExpression, model.get(), false, position));
  EXPECT_TRUE(VerifyExpression("t*k", etTimeFunction, model.get(), false, position));
  EXPECT_TRUE(VerifyExpression("t*x", etBFrcExpression, model.get(), false, position));
  modeltext::Services().StateVariable = nullptr;
}

// names of the run's state (coordinates, velocities, accelerations): a
// variable naming one is a general expression, before a run as in it, and
// no name of that form becomes a new identifier; its compiled formula reads
// the run's answer at every computation
TEST_F(VariablesTest, StateNamesMakeGeneralExpressionsNotIdentifiers) {
  model->IdentifierList->AddIdentifierExpression("x2_1", "4", true, "");
  struct Case {
    std::string expression;
    TExpressionType kind;
    std::string nick;
  } cases[] = {
      {"-k*x1_1", etGeneralExpression, "var"},
      {"v1_2*t", etGeneralExpression, "var"},
      {"a12_3+sin(x1_10)", etGeneralExpression, "var"},
      // an identifier of that name is the identifier
      {"x2_1*k", etAdvancedConst, "const"},
      // not of the form: subsystem 0, no numbers, another letter
      {"x0_1*k", etAdvancedConst, "const"},
      {"xa_1", etAdvancedConst, "const"},
      {"y1_1", etAdvancedConst, "const"},
  };
  for (const Case& c : cases) {
    TQWVariable* v = Add("w", c.expression);
    EXPECT_EQ(v->GetExpressionType(), c.kind) << c.expression;
    EXPECT_EQ(v->GetNickName(), c.nick) << c.expression;
    model->VarList.Clear();
  }
  for (const char* name : {"x1_1", "v1_2", "a12_3", "x1_10"})
    EXPECT_EQ(model->IdentifierList->FindByName(name), nullptr) << name;
  for (const char* name : {"x0_1", "xa_1", "y1_1"})
    EXPECT_NE(model->IdentifierList->FindByName(name), nullptr) << name;

  // the checks by kind: a state name only where the kind has the state
  int32_t position = 0;
  EXPECT_FALSE(VerifyExpression("x1_1*k", etAdvancedConst, model.get(), false, position));
  EXPECT_FALSE(VerifyExpression("x1_1*t", etTimeFunction, model.get(), false, position));
  EXPECT_FALSE(VerifyExpression("v1_1*p", etCurveExpression, model.get(), false, position));
  EXPECT_TRUE(VerifyExpression("x1_1*t", etGeneralExpression, model.get(), false, position));
  EXPECT_TRUE(VerifyExpression("x1_1*x+v1_1", etBFrcExpression, model.get(), false, position));
  EXPECT_EQ(model->IdentifierList->FindByName("x1_1"), nullptr);

  // compiled before the run answers; computed anew once the values are forgotten
  TQWVariable* spring = Add("spring", "-k*x1_1+v1_1");
  EXPECT_DOUBLE_EQ(spring->Compute(), 0.0);
  double x = 0.25, v = -1.0;
  modeltext::Services().StateVariable = [&x, &v](const std::string& name, double& value) {
    if (name == "x1_1") value = x;
    else if (name == "v1_1") value = v;
    else return false;
    return true;
  };
  ForgetVariableValues();
  EXPECT_DOUBLE_EQ(spring->Compute(), -1.5);
  x = -0.5;
  v = 2.0;
  ForgetVariableValues();
  EXPECT_DOUBLE_EQ(spring->Compute(), 3.0);
  EXPECT_EQ(spring->GetExpressionType(), etGeneralExpression);
  modeltext::Services().StateVariable = nullptr;
}

TEST_F(VariablesTest, ArgumentKindsReadTheArgumentCellsAtEveryCall) {
  TQWVariable* f = Add("f", "x*10+v+t");
  TQWVariable* s = Add("s", "p1*100+p2");
  TQWVariable* c = Add("c", "p*p");
  SimulationTime = 0.5;
  VariableArguments.x = 1;
  VariableArguments.v = 2;
  VariableArguments.p1 = 3;
  VariableArguments.p2 = 4;
  VariableArguments.p = 5;
  EXPECT_DOUBLE_EQ(f->Compute(), 12.5);
  EXPECT_DOUBLE_EQ(s->Compute(), 304.0);
  EXPECT_DOUBLE_EQ(c->Compute(), 25.0);
  for (TQWVariable* v : {f, s, c}) EXPECT_FALSE(v->Computed) << v->GetName();
  VariableArguments.x = 3;
  VariableArguments.p2 = -4;
  VariableArguments.p = -1;
  // never served from the cache
  EXPECT_DOUBLE_EQ(f->Compute(), 32.5);
  EXPECT_DOUBLE_EQ(s->Compute(), 296.0);
  EXPECT_DOUBLE_EQ(c->Compute(), 1.0);
}

// the run-time pattern: the state comes from ExtCompute, the right-hand
// side from the compiled formula, which names the state itself
TEST_F(VariablesTest, IntegratedVariableStateAndRightHandSide) {
  TQWVariable* y = Add("y", "integral(-y*k)");
  EXPECT_EQ(y->GetExpressionType(), etGeneralExpression);
  double state = 4;
  y->SetExtCompute([&state] { return state; });
  EXPECT_DOUBLE_EQ(y->Compute(), 4.0);
  y->InitRapidParser();
  ASSERT_TRUE(y->EvaluatorList);
  EXPECT_DOUBLE_EQ(y->EvaluatorList->Calc(0), -8.0);
  state = 1;
  y->Computed = false;
  EXPECT_DOUBLE_EQ(y->EvaluatorList->Calc(0), -2.0);
  EXPECT_TRUE(y->FitsExpressionType(etGeneralExpression));
}

TEST_F(VariablesTest, DirectDependenceAndFollowers) {
  TQWVariable* a = Add("a", "B+1");
  TQWVariable* b = Add("b", "2");
  TQWVariable* c = Add("c", "a*t");
  TQWVariable* d = Add("d", "integral(b)");
  TQWVariable* e = Add("e", "e+1");
  TQWVariable* ab = Add("ab", "abc+1");  // a longer name is no use of "ab"
  EXPECT_TRUE(a->DirectDependFrom(b));  // letter case ignored
  EXPECT_FALSE(b->DirectDependFrom(a));
  EXPECT_TRUE(c->DirectDependFrom(a));
  EXPECT_FALSE(c->DirectDependFrom(b));
  EXPECT_FALSE(d->DirectDependFrom(b));  // integrated
  EXPECT_FALSE(a->DirectDependFrom(nullptr));
  EXPECT_TRUE(e->DirectDependFrom(e));
  EXPECT_FALSE(ab->DirectDependFrom(ab));

  EXPECT_TRUE(a->DependFromFollower());   // b comes after a
  EXPECT_FALSE(b->DependFromFollower());
  EXPECT_FALSE(c->DependFromFollower());  // a comes before c
  EXPECT_TRUE(e->DependFromFollower());   // itself
  EXPECT_FALSE(ab->DependFromFollower());

  // the container's list of dependants, built on the variables' test
  EXPECT_EQ(model->DependentVarList(b), (std::vector<TQWVariable*>{c, a}));
  EXPECT_TRUE(model->DependentVarList(c).empty());
}

TEST_F(VariablesTest, TextLineAndRoundTripThroughTheModel) {
  TQWVariable* a = Add("Speed \"max\"", "integral(-y)");
  std::vector<std::string> lines;
  a->Save(lines);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "with var; name=\"Speed 'max'\"; expression=integral(-y);");

  model->VarList.Clear();
  Add("force", "k*x+v*sin(t)");
  Add("y", "integral(-y*k)");
  Add("c", "3.25");
  const std::string text = model->SaveAsString();
  TQWMBSObject copy(nullptr);
  ASSERT_TRUE(copy.ReadFromString(text)) << text;
  ASSERT_EQ(copy.VarList.Count(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(copy.VarList[i]->GetName(), model->VarList[i]->GetName());
    EXPECT_EQ(copy.VarList[i]->GetExpression(), model->VarList[i]->GetExpression());
    EXPECT_EQ(copy.VarList[i]->Diff, model->VarList[i]->Diff);
    EXPECT_EQ(copy.VarList[i]->fElOwner, &copy);
  }
  // the variables' lines come back as they were written
  const std::string again = copy.SaveAsString();
  for (const char* line : {"with var; name=\"force\"; expression=k*x+v*sin(t);\r\n",
                           "with var; name=\"y\"; expression=integral(-y*k);\r\n",
                           "with var; name=\"c\"; expression=3.25;\r\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_NE(again.find(line), std::string::npos) << line;
  }
}

TEST_F(VariablesTest, ReadParameterKeys) {
  TQWVariable v(model.get());
  int32_t err = 0;
  EXPECT_TRUE(v.ReadParameter("name", "\"w1\"", err));
  EXPECT_EQ(v.GetName(), "w1");
  EXPECT_TRUE(v.ReadParameter("expression", "integral(w1*2)", err));
  EXPECT_TRUE(v.Diff);
  EXPECT_EQ(v.fExpression, "w1*2");
  EXPECT_FALSE(v.ReadParameter("value", "3", err));
  EXPECT_EQ(err, 0);
}

TEST_F(VariablesTest, RenamingAnIdentifierRecompiles) {
  model->IdentifierList->AddIdentifierExpression("m", "10", true, "");
  TQWVariable* v = Add("v", "k*2+kk+sin(k)");
  EXPECT_DOUBLE_EQ(v->Compute(), 4.0 + std::sin(2.0));
  EXPECT_EQ(v->ReplaceIdent("k", "m"), 2);
  EXPECT_EQ(v->GetExpression(), "m*2+kk+sin(m)");
  EXPECT_FALSE(v->EvaluatorList);
  EXPECT_FALSE(v->Computed);
  EXPECT_DOUBLE_EQ(v->Compute(), 20.0 + std::sin(10.0));
  EXPECT_EQ(v->ReplaceIdent("q", "z"), 0);

  TQWVariable* w = Add("w", "integral(k)");
  EXPECT_EQ(w->ReplaceIdent("k", "m"), 1);
  EXPECT_EQ(w->GetExpression(), "integral(m)");
}

TEST_F(VariablesTest, CheckMessages) {
  TQWVariable* self = Add("a", "a+1");
  TQWVariable* bad = Add("b", "k*(");
  TQWVariable* badRhs = Add("c", "integral(k+)");
  TQWVariable* good = Add("d", "integral(-d)");
  TProblemList errors;
  self->Verify(errors, "var", nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].Text, "Error: var - The user variable a depends on itself");
  EXPECT_EQ(errors[0].Element, self);

  errors.clear();
  bad->Verify(errors, "var", nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].Text, "Error: var - " + FormatOneArg(GetResText(1509), "b"));

  errors.clear();
  badRhs->Verify(errors, "var", nullptr);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].Text, "Error: var - " + FormatOneArg(GetResText(1509), "c"));
  EXPECT_EQ(errors[1].Text, "Error: var - " + FormatOneArg(GetResText(1525), "c"));
  EXPECT_EQ(errors[1].Element, badRhs);

  errors.clear();
  good->Verify(errors, "var", nullptr);
  EXPECT_TRUE(errors.empty());
  // no empty-name check for variables
  good->SetName("");
  good->Verify(errors, "var", nullptr);
  EXPECT_TRUE(errors.empty());
}

TEST_F(VariablesTest, VariablesThatUseEachOtherHaveNoType) {
  TQWVariable* a = Add("a", "b+1");
  TQWVariable* b = Add("b", "a*2");
  TQWVariable* c = Add("c", "t+1");
  EXPECT_EQ(a->GetExpressionType(), etExprNoType);
  EXPECT_EQ(b->GetExpressionType(), etExprNoType);
  EXPECT_EQ(c->GetExpressionType(), etTimeFunction);
  for (TExpressionType k : {etAllTypeExpression, etGeneralExpression, etAdvancedConst})
    EXPECT_FALSE(a->FitsExpressionType(k)) << k;
  EXPECT_FALSE(a->ETypeComputeProcess);
  EXPECT_FALSE(b->ETypeComputeProcess);
  // the container offers neither, and an expression naming one is refused
  EXPECT_EQ(model->GetVariableList(etAllTypeExpression).size(), 1u);
  int32_t pos = 0;
  EXPECT_FALSE(VerifyExpression("a+c", etGeneralExpression, model.get(), false, pos));
  EXPECT_TRUE(VerifyExpression("c*2", etGeneralExpression, model.get(), false, pos));

  TProblemList errors;
  a->Verify(errors, "var", nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].Text.find(FormatOneArg(GetResText(1509), "a")), std::string::npos);

  // computing stops with a checked error instead of recursing
  LogCapture log;
  const double value = a->Compute();
  EXPECT_TRUE(std::isfinite(value));
  EXPECT_TRUE(log.Has("uses itself through other variables")) << (log.lines.empty() ? "" : log.lines[0]);
}

TEST_F(VariablesTest, LongerCyclesAndChains) {
  TQWVariable* a = Add("a", "b+1");
  Add("b", "c+1");
  Add("c", "d*t");
  Add("d", "a-1");
  EXPECT_EQ(a->GetExpressionType(), etExprNoType);
  LogCapture log;
  EXPECT_TRUE(std::isfinite(a->Compute()));
  EXPECT_TRUE(log.Has("uses itself"));
  model->VarList.Clear();

  // a chain of 40 variables, each through the next: classified in well under
  // a second (one determination per variable, not one per path)
  const int32_t n = 40;
  std::vector<TQWVariable*> chain(n);
  for (int32_t i = n - 1; i >= 0; --i)
    chain[i] = Add("w" + std::to_string(i), i == n - 1 ? "t" : "w" + std::to_string(i + 1) + "+1");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(chain[0]->GetExpressionType(), etTimeFunction);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  SimulationTime = 1.5;
  EXPECT_DOUBLE_EQ(chain[0]->Compute(), 1.5 + (n - 1));
}

TEST_F(VariablesTest, IntegratedVariablesMayUseEachOther) {
  // x' = -y, y' = x: a harmonic pair of states
  TQWVariable* x = Add("x1", "integral(-y1)");
  TQWVariable* y = Add("y1", "integral(x1)");
  EXPECT_EQ(x->GetExpressionType(), etGeneralExpression);
  EXPECT_EQ(y->GetExpressionType(), etGeneralExpression);
  TProblemList errors;
  x->Verify(errors, "var", nullptr);
  y->Verify(errors, "var", nullptr);
  EXPECT_TRUE(errors.empty());
  // without states the right-hand sides read the last values, no recursion
  x->Value = 3;
  y->Value = 2;
  LogCapture log;
  x->InitRapidParser();
  EXPECT_TRUE(std::isfinite(x->EvaluatorList->Calc(0)));
  EXPECT_TRUE(log.lines.empty()) << log.lines[0];
}

}  // namespace
}  // namespace qw

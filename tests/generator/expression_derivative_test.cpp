// Derivatives of expression texts: the texts the rules give for the small
// cases, and for a table of texts the values of the derivative text against
// central differences of the calculator's values of the text itself.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/messages.h"
#include "generator/expression_derivative.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/expression_text.h"
#include "modeltext/expressions/function_library.h"
#include "modeltext/expressions/library_functions.h"
#include "tests/common/test_util.h"

namespace qw {
namespace {

class ExpressionDerivativeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadResFile(test::BinFolder() + "/qw.rsc"));
    InitFunctionLibrary();
    // the derivatives of step, as the run adds them
    FunctionLibrary->Add(std::make_unique<TQWDStep>());
    FunctionLibrary->Add(std::make_unique<TQWDDStep>());
    for (auto& [name, cell] : std::initializer_list<std::pair<const char*, double*>>{
             {"t", &t}, {"a", &a}, {"b", &b}, {"c", &c}, {"x", &x}})
      parser.AddVariable(name, cell);
  }
  void TearDown() override { FreeFunctionLibrary(); }

  // the calculator's value of a text at time tv (powers as the calculator writes them)
  double Value(const std::string& text, double tv) {
    std::string prepared;
    NormalizePowerText(text, prepared);
    t = tv;
    auto root = parser.Parse(prepared);
    return CalcUnit(root.get());
  }
  // d/dt by central differences, extrapolated (error of order h^4)
  double CentralDifference(const std::string& text, double tv) {
    const double h = 1e-3 * std::max(1.0, std::fabs(tv));
    auto d = [&](double s) { return (Value(text, tv + s) - Value(text, tv - s)) / (2 * s); };
    return (4 * d(h / 2) - d(h)) / 3;
  }

  TParser parser;
  double t = 0, a = 1.3, b = -0.7, c = 2.1, x = 0.45;
};

TEST_F(ExpressionDerivativeTest, TextsOfTheRules) {
  struct Case {
    const char* text;
    const char* variable;
    bool keepCase;
    const char* derivative;
  };
  const Case cases[] = {
      {"3.5", "t", false, "0"},
      {"b", "t", false, "0"},
      {"t", "t", false, "1"},
      {"t*t", "t", false, "t+t"},
      {"2*t", "t", false, "2"},
      {"-t", "t", false, "-(1)"},
      {"cos(t)", "t", false, "(-sin(t))"},
      {"a-(t+b)", "t", false, "-(1)"},
      {"x/(a+b)", "x", false, "1/(a+b)"},
      {"a/(b+c)*x", "y", false, "0"},
      {"Sin(T)", "t", false, "cos(t)"},
      {"Sin(T)", "t", true, "cos(T)*0"},
      {"if(c,t,1,2*t)", "t", false, "if(c,1,0,2)"},
      {"a*t*t", "t", false, "a*t+a*t"},
      {"sin(t)/t", "t", false, "cos(t)/t+sin(t)*(-power(t,-2))"},
      {"sin(2*t)", "t", false, "cos(2*t)*2"},
      {"sin(a)", "t", false, "cos(a)*0"},
      {"step(t,0,0,1,1)", "t", false, "_dstep(t,0,0,1,1)"},
      {"power(t,3)", "t", false, "3*sqr(t)"},
      {"power(t,2.5)", "t", false, "2.5*power(t,1.5)"},
      {"power(t,-1)", "t", false, "((-1)*power(t,-2))"},
      {"power(a,2)", "t", false, "2*a*0"},
      {"power(t+1,2)", "t", false, "(2*(t+1))"},
      {"power(2,t)", "t", false, "(power(2,t)*(ln(2)+t*0/2))"},
      {"t^3", "t", false, "3*sqr(t)"},
      // a number in exponent notation is one number, not a difference
      {"1e-5*t", "t", false, "(1e-5)"},
      {"2.5E+3", "t", false, "0"},
  };
  for (const Case& k : cases)
    EXPECT_EQ(DifferentiateExpression(k.text, k.variable, k.keepCase), k.derivative) << k.text;
}

TEST_F(ExpressionDerivativeTest, DerivativesAgreeWithCentralDifferencesOfTheCalculator) {
  const char* texts[] = {
      "t*t*t - 2*t + 7",
      "a*t*t + b*t + c",
      "-(t - a)*(t + b)",
      "sin(2*t)",
      "cos(t)*sin(t)",
      "3*cos(a*t + b)",
      "exp(0.5*t)*t",
      "exp(sin(t*t))",
      "sqrt(1 + t*t)",
      "sqrt(x + t)*x",
      "power(t,3)*a",
      "t^2.5",
      "power(t,-1)",
      "power(t+1,2)",
      "power(2,t)",
      "power(t,t)",
      "power(1+t*t, 0.5)",
      "sin(t)/t",
      "a/(b + t)",
      "(t + 1)/(t - a)",
      "t/(t*t + 1)/(t + 2)",
      "ln(t + 2)",
      "ln(x*t + 1)*t",
      "sqr(sin(t))",
      "sqr(x)*t + sqr(t - x)",
      "abs(t - 0.2)",
      "abs(x*t)",
      "sign(t)*t",
      "heavi(t)*t*t",
      "step(t, 0, 0, 1, 1)",
      "step(2*t, 0, 0, 3, 1)*a",
      "if(t - 0.1, t, 1, 2*t*t)",
      "1e-5*t + 2.5e+1*t*t",
      "x*t - (x - t)*(a + t)",
  };
  for (const char* text : texts) {
    const std::string d = DifferentiateExpression(text, "t", false);
    for (double tv : {0.35, 0.8, 1.7}) {
      const double expect = CentralDifference(text, tv);
      const double got = Value(d, tv);
      EXPECT_NEAR(got, expect, 1e-7 * std::max(1.0, std::fabs(expect))) << text << " -> " << d << " at " << tv;
    }
    // the second derivative of a text as the time functions need it
    const std::string d2 = DifferentiateExpression(d, "t", true);
    const double e2 = CentralDifference(d, 1.1);
    EXPECT_NEAR(Value(d2, 1.1), e2, 1e-6 * std::max(1.0, std::fabs(e2))) << text << " -> " << d2;
  }
}

TEST_F(ExpressionDerivativeTest, UnknownDerivativesAreRefusedNotGuessed) {
  for (const char* text : {"min(t,1)", "max(a,t)*2", "arctan2(t,1)", "t + coordinate(\"B1\",1)", "if(t,1)",
                           "power(t)", "sin()"}) {
    try {
      const std::string d = DifferentiateExpression(text, "t", false);
      ADD_FAILURE() << text << " gave " << d;
    } catch (const EDerivativeError& e) {
      EXPECT_NE(std::string(e.what()).find("differentiate"), std::string::npos) << e.what();
    }
  }
}

TEST_F(ExpressionDerivativeTest, HostileTextsStopAtTheBounds) {
  // deep nesting
  std::string deep;
  for (int i = 0; i < 2000; ++i) deep += "sin(";
  deep += "t";
  for (int i = 0; i < 2000; ++i) deep += ")";
  EXPECT_THROW(DifferentiateExpression(deep, "t", false), EDerivativeError);
  std::string brackets(3000, '(');
  brackets += "t" + std::string(3000, ')');
  EXPECT_EQ(DifferentiateExpression(brackets, "t", false), "1");
  // a long product: the product rule would write its square
  std::string product = "t";
  for (int i = 0; i < 3000; ++i) product += "*t";
  EXPECT_THROW(DifferentiateExpression(product, "t", false), EDerivativeError);
  // a power of a long sum
  std::string sum = "t";
  for (int i = 0; i < 20000; ++i) sum += "+t*" + std::to_string(i);
  EXPECT_THROW(DifferentiateExpression("power(" + sum + ",7)*power(" + sum + ",5)*" + sum, "t", false),
               EDerivativeError);
  // the bounds leave nothing behind: a plain text works next
  EXPECT_EQ(DifferentiateExpression("t*t", "t", false), "t+t");
}

}  // namespace
}  // namespace qw

// Time functions: defaults and the kind setter, the statements of every kind
// (exact lines, read back unchanged, the old schedule form), f, f' and f''
// of every kind at its boundaries against analytic derivatives and central
// differences, table files with bad lines and their confinement to the
// model folder, the checks, copies and renaming.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/common/test_util.h"
#include "foundation/contours/contour.h"
#include "foundation/contours/curve_segment.h"
#include "foundation/messages.h"
#include "foundation/tabulated_function.h"
#include "foundation/text_utils.h"
#include "model/formula_lists.h"
#include "model/identifiers.h"
#include "model/joints/time_function.h"
#include "model/mbs_object.h"
#include "model/services.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/function_library.h"
#include "modeltext/expressions/library_functions.h"
#include "foundation/services.h"

namespace fs = std::filesystem;

namespace qw {
namespace QW_UNIT {

// a data object that holds a time function and hands it its statements
class TFunctionOwner : public TBasicElement {
 public:
  // TF is built with the owner as its parent, and problems found by Verify are reported against
  // that parent, as ChecksOfEveryKind shows with l.Element.
  explicit TFunctionOwner(TQWCustomObject* model) : TBasicElement(model), TF(this) {}
  TTimeFunction TF;
  // The result says whether the key was one of the time function's own; errorCode separately tells
  // of a value that could not be read. Both are passed through untouched, so tests may call the
  // owner or TF directly.
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override {
    return TF.ReadParameter(name, value, errorCode);
  }
  void Save(std::vector<std::string>& lines) override { TF.Save(lines); }
};

// The fixture works on process-wide state: the parser, the library, the text table, the service
// hooks and SimulationTime. SetUp saves or loads what TearDown puts back or frees, so a new global
// touched here needs its counterpart there.
class TimeFunctionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitStandardFunctions();
    InitFunctionLibrary();
    // These texts make up the problem lines: 272, the element name and 248 give "Error: j1 - no
    // function", which ChecksOfEveryKind compares word for word.
    LoadResTable({"248=no function", "272=Error", "1604=not symbolic"});
    // The lambda holds the fixture's address, which is why TearDown clears this hook before the
    // fixture goes.
    foundation::Services().MessageLog = [this](const std::string& l) { log.push_back(l); };
    // The expected numbers below rest on a = 2 and b = 3; sin(b*t), for example, is checked as
    // sin(3t) with the slope 3cos(3t).
    model.IdentifierList->AddIdentifier("a", 2, true, posLast, "");
    model.IdentifierList->AddIdentifier("b", 3, true, posLast, "");
    // Name and path together give the model folder, dir.path + "/M", where table files are looked
    // up. Folder() must follow any change here.
    model.SetName("M");
    model.SetPath(dir.path);
    fs::create_directories(dir.path + "/M");
    // The hooks are saved before the line that replaces one of them; later the restored values
    // would be this fixture's own lambda.
    savedHook = model::Services().DifferentiateExpression;
    savedProvider = model::Services().ExternalTimeFunction;
    savedTime = SimulationTime;
    // the derivatives of the texts these tests use, as a generator gives them
    model::Services().DifferentiateExpression = [this](const std::string& text, const std::string& var, std::string& d) {
      EXPECT_EQ(var, "t");
      // The lookup is by exact text. A formula spelled even slightly differently from its key has
      // no derivative, which fails AddFormulas and so also checks the text handed to the
      // generator.
      auto it = derivatives.find(text);
      if (it == derivatives.end()) return false;
      d = it->second;
      return true;
    };
  }
  void TearDown() override {
    // Tests set these hooks to null or to lambdas over their own locals, so they are restored
    // whatever the test did with them.
    model::Services().DifferentiateExpression = savedHook;
    model::Services().ExternalTimeFunction = savedProvider;
    SimulationTime = savedTime;
    foundation::Services().MessageLog = nullptr;
    FreeResTable();
    FreeFunctionLibrary();
  }

  std::string Folder() const { return dir.path + "/M"; }

  // the formulas of a function compiled with t bound to the model time
  std::unique_ptr<TEvaluatorList> Compile(TTimeFunction& tf) {
    TParser& p = *GlobalParser;
    p.Clear();
    // The parser gets the address of SimulationTime and not its value, so formulas compiled once
    // follow each later change of the time. Eval relies on this.
    p.AddVariable("t", &SimulationTime);
    TIdentifierList* list = model.IdentifierList.get();
    // Model identifiers are bound by reference as well. The list pointer is captured by value
    // because the local variable ends with this call.
    p.fOnGetIdentifierReference = [list](const std::string& n, double*& a) { return list->GetValueReference(n, a); };
    auto formulas = std::make_unique<TEvaluatorList>();
    std::string error;
    EXPECT_TRUE(tf.AddFormulas(*formulas, &error)) << error;
    // The parser is shared by the process, so the binding of t is dropped once the formulas are
    // made.
    p.Clear();
    return formulas;
  }

  struct FDD {
    double f, df, ddf;
  };
  FDD Eval(TTimeFunction& tf, TEvaluatorList* list, double t) {
    // Compiled formulas take t from SimulationTime, while the curve and table kinds work from the
    // argument of Evaluate. Both must hold the same time, or the kinds would be evaluated at
    // different moments.
    SimulationTime = t;
    FDD r{};
    tf.Evaluate(list, t, r.f, r.df, r.ddf);
    return r;
  }

  std::string ReadBackAndSave(const std::string& text) {
    // A fresh owner starts from the defaults, so a statement missing from the text shows up as a
    // difference in what is saved again.
    TFunctionOwner other(&model);
    EXPECT_TRUE(other.ReadFromString(text)) << text;
    return other.SaveAsString();
  }

  test::TempDir dir{"qwtimefn"};
  TQWMBSObject model{nullptr};
  std::vector<std::string> log;
  std::map<std::string, std::string> derivatives;
  std::function<bool(const std::string&, const std::string&, std::string&)> savedHook;
  std::function<TExternalTimeProc(TQWMBSObject*, const std::string&)> savedProvider;
  double savedTime = 0;
};

std::unique_ptr<TCustomContinuum> Curve(std::initializer_list<std::pair<double, double>> points) {
  auto c = std::make_unique<TCustomContinuum>();
  // Each point is a line segment's node with x as the time and y as the value: (1,2) and (3,3)
  // give 2.5 at t = 2.
  for (const auto& [x, y] : points) c->Add(CurveClasses()[ctLine]->Create(x, y));
  c->Refresh();
  return c;
}

// ---- defaults, kinds, copies ----

TEST_F(TimeFunctionTest, DefaultsAndTheKindSetter) {
  TFunctionOwner o(&model);
  TTimeFunction& tf = o.TF;
  EXPECT_EQ(tf.GetTimeFunctionType(), tfExpression);
  EXPECT_EQ(tf.Parent, &o);
  EXPECT_EQ(tf.sExpression, "");
  EXPECT_EQ(tf.SheduleT, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(tf.SheduleFunction, (std::vector<std::string>{"t", "1"}));
  EXPECT_EQ(tf.CadFunction, (std::array<std::string, 6>{"0", "1", "0", "0", "0", "0"}));
  EXPECT_EQ(tf.FileFactor, "1");
  EXPECT_FALSE(tf.NewSheduleFormat);
  // The text is A0+(A1)*t+(A2)*t*t/2+(A3)*sin((A4)*t+A5). The brackets keep a coefficient such as
  // a+1 together when it is multiplied; A0 and A5 are merely added and go without.
  EXPECT_EQ(tf.CadExpression(), "0+(1)*t+(0)*t*t/2+(0)*sin((0)*t+0)");
  tf.SetTimeFunctionType(tfLight);
  // With the default coefficients 0,1,0,0,0,0 the light function is t itself.
  EXPECT_DOUBLE_EQ(tf.Value(2), 2);
  // the factor: kept by the file kind and by the same kind, reset otherwise
  tf.SetTimeFunctionType(tfFile);
  tf.FileFactor = "5";
  tf.SetTimeFunctionType(tfFile);
  EXPECT_EQ(tf.FileFactor, "5");
  tf.SetTimeFunctionType(tfCurve);
  EXPECT_EQ(tf.FileFactor, "1");
  tf.FileFactor = "7";
  tf.SetTimeFunctionType(tfFile);
  EXPECT_EQ(tf.FileFactor, "7");
  // a copy keeps the source's factor whatever the setter does
  TFunctionOwner c(&model);
  c.TF.SetTimeFunctionType(tfFile);
  tf.SetTimeFunctionType(tfSchedule);
  // The factor is set after the kind, since changing to the schedule kind has just put it back to
  // "1".
  tf.FileFactor = "9";
  // The target goes from file to schedule here, a change that resets the factor. ElAssign must
  // therefore take over the kind first and the factor after it, or "9" would be lost.
  c.TF.ElAssign(&tf);
  EXPECT_EQ(c.TF.GetTimeFunctionType(), tfSchedule);
  EXPECT_EQ(c.TF.FileFactor, "9");
  EXPECT_EQ(c.SaveAsString(), o.SaveAsString());
}

TEST_F(TimeFunctionTest, IsConstantAndRenaming) {
  TFunctionOwner o(&model);
  TTimeFunction& tf = o.TF;
  // The word "time" contains a t but is another identifier, so the test for the variable has to
  // compare whole names.
  tf.sExpression = "2*time";
  EXPECT_TRUE(tf.IsConstant());
  // A capital T counts as the time variable too: names are compared without regard to letter case.
  tf.sExpression = "sin(T)";
  EXPECT_FALSE(tf.IsConstant());
  // The expression is a constant again, so the false results below come from the kind and not from
  // a text left over.
  tf.sExpression = "2";
  for (int32_t k : {tfExternal, tfSchedule, tfFile, tfCurve, tfLight}) {
    tf.SetTimeFunctionType(k);
    EXPECT_FALSE(tf.IsConstant()) << k;
  }
  // renaming by kind
  tf.SetTimeFunctionType(tfSchedule);
  tf.SheduleT = {"a", "2"};
  tf.SheduleFunction = {"a*t", "1"};
  // The result counts the places replaced over both lists: one in "a*t" and one in the breakpoint
  // "a".
  EXPECT_EQ(tf.ReplaceIdent("a", "b"), 2);
  EXPECT_EQ(tf.SheduleFunction[0], "b*t");
  EXPECT_EQ(tf.SheduleT[0], "b");
  tf.SetTimeFunctionType(tfLight);
  tf.CadFunction = {"b", "b*b", "0", "0", "0", "0"};
  // Occurrences are counted, not coefficients: one in "b" and two in "b*b" make 3.
  EXPECT_EQ(tf.ReplaceIdent("b", "a"), 3);
  tf.SetTimeFunctionType(tfExternal);
  tf.sExternal = "a";
  // The external kind holds the name of a procedure, not an expression, so an identifier of the
  // same spelling leaves it alone.
  EXPECT_EQ(tf.ReplaceIdent("a", "b"), 0);
  tf.SetTimeFunctionType(tfFile);
  tf.FileFactor = "a";
  EXPECT_EQ(tf.ReplaceIdent("a", "b"), 1);
  tf.SetTimeFunctionType(tfExpression);
  tf.sExpression = "a+sin(a)";
  EXPECT_EQ(tf.ReplaceIdent("a", "b"), 2);
  EXPECT_EQ(tf.sExpression, "b+sin(b)");
}

// ---- text ----

TEST_F(TimeFunctionTest, StatementsOfEveryKind) {
  // Each case starts from a fresh function with the expression kind. setup therefore chooses the
  // kind first and then the fields, as the kind setter may reset the factor.
  struct Case {
    const char* title;
    std::function<void(TTimeFunction&)> setup;
    std::string expected;
  };
  const Case cases[] = {
      {"expression", [](TTimeFunction& f) { f.sExpression = "a*sin(t)"; },
       "  functiontype=expression;\r\n  function=a*sin(t);\r\n"},
      {"external",
       [](TTimeFunction& f) {
         f.SetTimeFunctionType(tfExternal);
         f.sExternal = "Drive";
       },
       "  functiontype=external;\r\n  function=Drive;\r\n"},
      {"schedule", [](TTimeFunction& f) { f.SetTimeFunctionType(tfSchedule); },
       "  functiontype=schedule;\r\n  function={\r\n  1# t#\r\n  2# 1#\r\n  };\r\n"},
      {"schedule without rows",
       [](TTimeFunction& f) {
         // Both lists are cleared because a row is the pair of their items with the same index;
         // the braces are written even when no row is left.
         f.SetTimeFunctionType(tfSchedule);
         f.SheduleT.clear();
         f.SheduleFunction.clear();
       },
       "  functiontype=schedule;\r\n  function={\r\n  };\r\n"},
      {"file with a factor",
       [](TTimeFunction& f) {
         f.SetTimeFunctionType(tfFile);
         f.sFileName = "drive.txt";
         f.FileFactor = "a/2";
       },
       "  functiontype=file;\r\n  function=drive.txt; factor=a/2;\r\n"},
      {"file without a factor",
       [](TTimeFunction& f) {
         f.SetTimeFunctionType(tfFile);
         f.sFileName = "drive.txt";
         f.FileFactor = "";
       },
       "  functiontype=file;\r\n  function=drive.txt;\r\n"},
      {"curve",
       [](TTimeFunction& f) {
         f.SetTimeFunctionType(tfCurve);
         f.Curve = Curve({{0, 0}, {1, 2}});
       },
       "  functiontype=curve;\r\n  function={    0\t0\tL\r\n    1\t2\tL\r\n};\r\n"},
      {"curve without points", [](TTimeFunction& f) { f.SetTimeFunctionType(tfCurve); },
       "  functiontype=curve;\r\n  function={};\r\n"},
      {"closed curve",
       [](TTimeFunction& f) {
         f.SetTimeFunctionType(tfCurve);
         // The first point is repeated as the last one and is written out again. Closing adds the
         // line "continuum closed" but does not drop the repeated point.
         f.Curve = Curve({{0, 0}, {1, 2}, {2, 0}, {0, 0}});
         f.Curve->SetClosed(true);
       },
       "  functiontype=curve;\r\n  function={    continuum closed\r\n    0\t0\tL\r\n    1\t2\tL\r\n    2\t0\tL\r\n    0\t0\tL\r\n};\r\n"},
      {"light", [](TTimeFunction& f) { f.SetTimeFunctionType(tfLight); },
       "  functiontype=light;\r\n  function=0,1,0,0,0,0;\r\n"},
      {"no kind", [](TTimeFunction& f) { f.SetTimeFunctionType(tfNoType); }, "  functiontype=notype;\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TFunctionOwner o(&model);
    c.setup(o.TF);
    const std::string text = o.SaveAsString();
    // The comparison covers blanks, tabs and line ends, so a change of layout in Save fails here
    // even if the text could still be read.
    EXPECT_EQ(text, c.expected);
    // an empty factor is not written: it reads back as the default factor
    if (o.TF.FileFactor.empty()) continue;
    EXPECT_EQ(ReadBackAndSave(text), text);
  }
}

TEST_F(TimeFunctionTest, ReadingValues) {
  TFunctionOwner o(&model);
  TTimeFunction& tf = o.TF;
  int32_t err = 0;
  // the schedule read back from the written form
  ASSERT_TRUE(o.ReadFromString("functiontype=schedule;\r\n  function={\r\n  0.5# a*t#\r\n  3# sin(t)#\r\n  };\r\n"));
  EXPECT_EQ(tf.SheduleT, (std::vector<std::string>{"0.5", "3"}));
  EXPECT_EQ(tf.SheduleFunction, (std::vector<std::string>{"a*t", "sin(t)"}));
  // the "," form of old texts; what follows the last separator is dropped
  ASSERT_TRUE(tf.ReadParameter("function", "{1, t, 2, 1, rest}", err));
  EXPECT_EQ(tf.SheduleT, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(tf.SheduleFunction, (std::vector<std::string>{"t", "1"}));
  // the flag selects "#" even without a "#" in the text
  tf.NewSheduleFormat = true;
  // With "#" as the separator "{1, t}" contains no complete item, so the whole text is dropped and
  // the two rows read before are replaced by none. The key "functionname" is taken like
  // "function".
  ASSERT_TRUE(tf.ReadParameter("functionname", "{1, t}", err));
  EXPECT_TRUE(tf.SheduleT.empty());
  tf.NewSheduleFormat = false;

  // light: exactly six items, trimmed
  ASSERT_TRUE(tf.ReadParameter("functiontype", "light", err));
  ASSERT_TRUE(tf.ReadParameter("function", "1, 2,3 ,4,5,6", err));
  EXPECT_EQ(tf.CadFunction, (std::array<std::string, 6>{"1", "2", "3", "4", "5", "6"}));
  // A list of the wrong length still counts as taken, so the call returns true; after this one and
  // the next the sixth coefficient is still "6".
  ASSERT_TRUE(tf.ReadParameter("function", "1,2,3,4,5", err));
  ASSERT_TRUE(tf.ReadParameter("function", "1,2,3,4,5,6,7", err));
  EXPECT_EQ(tf.CadFunction[5], "6");
  // the factor whatever the kind; other keys are not taken
  ASSERT_TRUE(tf.ReadParameter("factor", "3", err));
  EXPECT_EQ(tf.FileFactor, "3");
  // A false result without an error code means that the key belongs to someone else, so an owner
  // can go on and try it elsewhere.
  EXPECT_FALSE(tf.ReadParameter("x(t)", "t", err));
  EXPECT_EQ(err, 0);
  // an unknown kind word: no function, and the reading is told
  ASSERT_TRUE(tf.ReadParameter("functiontype", "Expression", err));
  EXPECT_EQ(tf.GetTimeFunctionType(), tfNoType);
  EXPECT_NE(err, 0);
  // Cleared by hand, so that the next check sees just the code of its own read.
  err = 0;
  ASSERT_TRUE(tf.ReadParameter("functiontype", "notype", err));
  EXPECT_EQ(err, 0);
  // Without a kind there is nothing to store the value in, yet the key is still taken.
  ASSERT_TRUE(tf.ReadParameter("function", "whatever", err));
  // a curve that does not read is told too
  ASSERT_TRUE(tf.ReadParameter("functiontype", "curve", err));
  ASSERT_TRUE(tf.ReadParameter("function", "{ not a curve }", err));
  EXPECT_EQ(err, 13);
  // ReadFromString starts the schedule from nothing
  TTimeFunction f2(&o);
  // A new function has the rows (1, t) and (2, 1). The text names no function, so the empty lists
  // show that reading clears those defaults instead of leaving them in place.
  ASSERT_TRUE(f2.ReadFromString("functiontype=schedule; factor=2;"));
  EXPECT_TRUE(f2.SheduleT.empty());
  EXPECT_TRUE(f2.SheduleFunction.empty());
  EXPECT_EQ(f2.GetTimeFunctionType(), tfSchedule);
}

// ---- values and derivatives ----

TEST_F(TimeFunctionTest, ExpressionAndLightAgainstAnalyticDerivatives) {
  TFunctionOwner o(&model);
  TTimeFunction& tf = o.TF;
  tf.sExpression = "a*t*t+sin(b*t)";
  // The entries form a chain: the derivative text is itself the key of the second derivative, as
  // AddFormulas asks for f' of f and then f'' of the text it got.
  derivatives["a*t*t+sin(b*t)"] = "2*a*t+b*cos(b*t)";
  derivatives["2*a*t+b*cos(b*t)"] = "2*a-b*b*sin(b*t)";
  auto list = Compile(tf);
  // One formula each for f, f' and f''.
  ASSERT_EQ(list->Count(), 3);
  for (double t : {0.0, 0.3, 1.7}) {
    SCOPED_TRACE(t);
    const FDD r = Eval(tf, list.get(), t);
    EXPECT_NEAR(r.f, 2 * t * t + std::sin(3 * t), 1e-12);
    EXPECT_NEAR(r.df, 4 * t + 3 * std::cos(3 * t), 1e-12);
    EXPECT_NEAR(r.ddf, 4 - 9 * std::sin(3 * t), 1e-12);
    // the interpreted value and its central differences
    const double h = 1e-4;
    EXPECT_NEAR(tf.Value(t), r.f, 1e-12);
    // The error of this difference is about h*h/6 times the third derivative, at most 27 here:
    // some 4.5e-8, well within 1e-6.
    EXPECT_NEAR((tf.Value(t + h) - tf.Value(t - h)) / (2 * h), r.df, 1e-6);
    // Rounding errors are divided by h*h = 1e-8 here, so the tolerance must be much wider than for
    // the first difference.
    EXPECT_NEAR((tf.Value(t + h) - 2 * tf.Value(t) + tf.Value(t - h)) / (h * h), r.ddf, 1e-4);
  }

  tf.SetTimeFunctionType(tfLight);
  // With a = 2 and b = 3 this is 1 + 2t + 2t² + 0.5sin(3t + 0.25). The third coefficient is an
  // acceleration: 4 enters as 4*t*t/2 and comes back as 4 in f''.
  tf.CadFunction = {"1", "a", "4", "0.5", "b", "0.25"};
  const std::string e = tf.CadExpression();
  EXPECT_EQ(e, "1+(a)*t+(4)*t*t/2+(0.5)*sin((b)*t+0.25)");
  derivatives[e] = "(a)+(4)*t+(0.5)*(b)*cos((b)*t+0.25)";
  derivatives[derivatives[e]] = "(4)-(0.5)*(b)*(b)*sin((b)*t+0.25)";
  auto light = Compile(tf);
  for (double t : {0.0, 2.0}) {
    const FDD r = Eval(tf, light.get(), t);
    EXPECT_NEAR(r.f, 1 + 2 * t + 2 * t * t + 0.5 * std::sin(3 * t + 0.25), 1e-12);
    EXPECT_NEAR(r.df, 2 + 4 * t + 1.5 * std::cos(3 * t + 0.25), 1e-12);
    EXPECT_NEAR(r.ddf, 4 - 4.5 * std::sin(3 * t + 0.25), 1e-12);
    EXPECT_NEAR(tf.Value(t), r.f, 1e-12);
  }

  // blank coefficients that the check accepts are zeros: in the value, in the
  // expression the run and the generated code take and in the run formulas,
  // while the model text keeps them blank
  struct BlankCase {
    // text is what is read, blank the number of items that stay empty after trimming, and a0 to a5
    // the values with a and b put in. " ,, 4 ,, 1,0.5" has the items blank, blank, 4, blank, 1,
    // 0.5, so blank is 3.
    const char* text;
    long blank;
    double a0, a1, a2, a3, a4, a5;
  } blanks[] = {
      {",2,,0.5,3,0.25", 2, 0, 2, 0, 0.5, 3, 0.25},
      {" ,, 4 ,, 1,0.5", 3, 0, 0, 4, 0, 1, 0.5},
      // a blank last one is the sixth item
      {"1,,,a,b,", 3, 1, 0, 0, 2, 3, 0},
  };
  for (const BlankCase& c : blanks) {
    SCOPED_TRACE(c.text);
    TFunctionOwner b(&model);
    ASSERT_TRUE(b.ReadFromString(std::string("functiontype=light;\r\n  function=") + c.text + ";\r\n"));
    TProblemList errors;
    b.TF.Verify(errors, "j1");
    EXPECT_TRUE(errors.empty());
    std::string error;
    // A blank coefficient copied as it stands would leave "()*t" in the expression, so an empty
    // error here shows that zeros have been put in. The value itself is compared further down.
    EvalExpression(model.IdentifierList.get(), b.TF.CadExpression(), error);
    EXPECT_TRUE(error.empty()) << b.TF.CadExpression() << ": " << error;
    auto closed = [&](double t) { return c.a0 + c.a1 * t + c.a2 * t * t / 2 + c.a3 * std::sin(c.a4 * t + c.a5); };
    auto rate = [&](double t) { return c.a1 + c.a2 * t + c.a3 * c.a4 * std::cos(c.a4 * t + c.a5); };
    // the run's formulas: the function and the derivatives a generator gives
    auto num = [](double v) { return "(" + FloatToStrShort(v) + ")"; };
    // Products such as a3*a4 are worked out here in numbers, so the derivative texts do not depend
    // on how CadExpression spells its coefficients.
    const std::string arg = "(" + num(c.a4) + "*t+" + num(c.a5) + ")";
    const std::string d1 = num(c.a1) + "+" + num(c.a2) + "*t+" + num(c.a3 * c.a4) + "*cos" + arg;
    const std::string d2 = num(c.a2) + "-" + num(c.a3 * c.a4 * c.a4) + "*sin" + arg;
    // The key is the expression CadExpression gives. If the run formulas were built from another
    // text, for instance one with the blanks left in, the lookup would fail and Compile with it.
    derivatives[b.TF.CadExpression()] = d1;
    derivatives[d1] = d2;
    auto run = Compile(b.TF);
    ASSERT_EQ(run->Count(), 3);
    for (double t : {0.0, 0.7, 2.5}) {
      SCOPED_TRACE(t);
      EXPECT_NEAR(b.TF.Value(t), closed(t), 1e-12);
      const FDD r = Eval(b.TF, run.get(), t);
      EXPECT_NEAR(r.f, closed(t), 1e-12);
      EXPECT_NEAR(r.df, rate(t), 1e-12);
      EXPECT_NEAR((b.TF.Value(t + 1e-5) - b.TF.Value(t - 1e-5)) / 2e-5, rate(t), 1e-6);
    }
    // written as read, and read back the same
    TFunctionOwner back(&model);
    ASSERT_TRUE(back.ReadFromString(b.SaveAsString()));
    EXPECT_EQ(back.TF.CadFunction, b.TF.CadFunction) << b.SaveAsString();
    // The zeros must not find their way into the stored coefficients: ",2,,0.5,3,0.25" still has
    // its two empty items after evaluating and saving.
    EXPECT_EQ(std::count(b.TF.CadFunction.begin(), b.TF.CadFunction.end(), std::string()), c.blank);
  }

  // without the generator's differentiation no formulas are made
  model::Services().DifferentiateExpression = nullptr;
  TEvaluatorList none;
  std::string error;
  // A failure leaves the list as it was: not even the formula for f, which needs no derivative, is
  // added.
  EXPECT_FALSE(tf.AddFormulas(none, &error));
  EXPECT_EQ(none.Count(), 0);
  EXPECT_FALSE(error.empty());
}

TEST_F(TimeFunctionTest, ScheduleRowsAtTheirBreakpoints) {
  TFunctionOwner o(&model);
  TTimeFunction& tf = o.TF;
  tf.SetTimeFunctionType(tfSchedule);
  tf.SheduleT = {"1", "a"};
  tf.SheduleFunction = {"t", "t*t"};
  // Each row needs its function and two derivatives: t gives 1 and 0, t*t gives 2*t and 2. The
  // assignment replaces the whole map.
  derivatives = {{"t", "1"}, {"1", "0"}, {"t*t", "2*t"}, {"2*t", "2"}, {"2", "0"}};
  // The breakpoints are expressions too. RefreshNumeric turns "1" and "a" into 1 and 2 in
  // _SheduleT and has to run again whenever the texts or identifiers change.
  tf.RefreshNumeric();
  EXPECT_EQ(tf._SheduleT, (std::vector<double>{1, 2}));
  auto list = Compile(tf);
  // Two rows with f, f' and f'' each.
  ASSERT_EQ(list->Count(), 6);
  struct Row {
    double t, f, df, ddf;
  };
  // row 0 before 1; row 1 from 1 on; the last row also after the last breakpoint
  const Row rows[] = {{0.5, 0.5, 1, 0}, {0.999, 0.999, 1, 0}, {1, 1, 2, 2}, {2, 4, 4, 2}, {7, 49, 14, 2}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.t);
    const FDD v = Eval(tf, list.get(), r.t);
    EXPECT_NEAR(v.f, r.f, 1e-12);
    // At t = 1 both rows give f = 1, so it is the slope, 2 and not 1, that shows row 1 has taken
    // over. A breakpoint is thus the open upper end of its row.
    EXPECT_NEAR(v.df, r.df, 1e-12);
    EXPECT_NEAR(v.ddf, r.ddf, 1e-12);
    // the set-up value follows the same rows
    EXPECT_NEAR(tf.Value(r.t), r.f, 1e-12);
  }
  // no rows: 0, 0, 0
  tf.SheduleT.clear();
  tf.SheduleFunction.clear();
  // The numeric breakpoints are a copy, so they must be refreshed after the rows are removed or
  // they would still describe two rows.
  tf.RefreshNumeric();
  TEvaluatorList empty;
  // Having nothing to compile is a success, unlike a missing derivative; the list stays empty.
  EXPECT_TRUE(tf.AddFormulas(empty));
  const FDD z = Eval(tf, &empty, 3);
  EXPECT_EQ(z.f, 0);
  EXPECT_EQ(z.df, 0);
  EXPECT_EQ(z.ddf, 0);
  EXPECT_EQ(tf.Value(3), 0);
}

TEST_F(TimeFunctionTest, CurveUpToAndPastItsLastPoint) {
  TFunctionOwner o(&model);
  TTimeFunction& tf = o.TF;
  tf.SetTimeFunctionType(tfCurve);
  // A curve kind without a curve gives zeros. No formulas are passed, as this kind is computed
  // from the curve alone.
  const FDD none = Eval(tf, nullptr, 1);
  EXPECT_EQ(none.f, 0);
  EXPECT_EQ(tf.Value(1), 0);
  tf.Curve = Curve({{0, 0}, {1, 2}, {3, 3}});
  struct Row {
    double t, f, df;
  };
  // The slopes are 2/1 = 2 and (3-2)/(3-1) = 0.5. From the last point on the value stays 3, and at
  // t = 3 itself the slope is already 0, unlike the table kind, which keeps its slope at the last
  // argument.
  const Row rows[] = {{0.5, 1, 2}, {2, 2.5, 0.5}, {3, 3, 0}, {5, 3, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.t);
    const FDD v = Eval(tf, nullptr, r.t);
    EXPECT_NEAR(v.f, r.f, 1e-12);
    EXPECT_NEAR(v.df, r.df, 1e-12);
    EXPECT_NEAR(v.ddf, 0, 1e-12);
  }
  EXPECT_NEAR(tf.Value(0.5), 1, 1e-12);
}

TEST_F(TimeFunctionTest, TableFileValuesAndDerivatives) {
  // x = t^2 on t = 0..10: the interpolation reproduces the quadratic
  std::string text;
  for (int i = 0; i <= 10; ++i) text += IntToStr(i) + " " + IntToStr(i * i) + "\r\n";
  test::WriteFile(Folder() + "/Drive.txt", text);
  TFunctionOwner o(&model);
  TTimeFunction& tf = o.TF;
  tf.SetTimeFunctionType(tfFile);
  tf.sFileName = "drive.TXT";  // found without regard to letter case
  tf.FileFactor = "a";
  // Evaluates the factor "a" to 2; the table values are multiplied by this number and not by the
  // text.
  tf.RefreshNumeric();
  EXPECT_EQ(tf.nFileFactor, 2);
  // The full name keeps the letters as given; finding Drive.txt under another spelling is left to
  // the search for the file.
  EXPECT_EQ(tf.FullFileName(), Folder() + "/drive.TXT");
  TInterpolationFinction table;
  std::string error;
  ASSERT_TRUE(tf.LoadFileFunction(table, &error)) << error;
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(table.Count(), 11);
  // before a run the value reads the table itself
  EXPECT_NEAR(tf.Value(2.5), 2 * 6.25, 1e-9);
  // The function keeps a plain pointer to this local table. From here on Evaluate reads it, and it
  // is unbound below before the table goes out of scope.
  tf.FileFunction = &table;
  // The factor 2 applies to all three results: at t = 2.5 they are 2*6.25 = 12.5, 2*2*2.5 = 10 and
  // 2*2 = 4.
  struct Row {
    double t, f, df, ddf;
  };
  // past the last argument: the last value and no slope; at it: the table
  const Row rows[] = {{2.5, 12.5, 10, 4}, {0, 0, 0, 4}, {10, 200, 40, 4}, {10.5, 200, 0, 0}, {30, 200, 0, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.t);
    const FDD v = Eval(tf, nullptr, r.t);
    EXPECT_NEAR(v.f, r.f, 1e-8);
    EXPECT_NEAR(v.df, r.df, 1e-7);
    EXPECT_NEAR(v.ddf, r.ddf, 1e-6);
  }
  // a new factor reaches the bound table
  tf.FileFactor = "b";
  tf.RefreshNumeric();
  EXPECT_EQ(table.nFactor, 3);
  tf.FileFunction = nullptr;
  // not bound: nothing during a run
  EXPECT_EQ(Eval(tf, nullptr, 2).f, 0);
}

TEST_F(TimeFunctionTest, TableFileWithBadLines) {
  test::WriteFile(Folder() + "/table.txt", "t x\r\n0 0\r\n1 1 1\r\n\r\n2 4\r\nabc\r\n3\t9\r\n");
  TFunctionOwner o(&model);
  TTimeFunction& tf = o.TF;
  tf.SetTimeFunctionType(tfFile);
  tf.sFileName = "table.txt";
  // Set directly, since RefreshNumeric is not called here.
  tf.nFileFactor = 1;
  TInterpolationFinction table;
  std::string error;
  // the good lines make the table; the bad ones are named
  EXPECT_TRUE(tf.LoadFileFunction(table, &error));
  EXPECT_EQ(table.Count(), 3);
  EXPECT_NE(error.find("line(s)"), std::string::npos) << error;
  EXPECT_NE(error.find(": 1, 3, 6"), std::string::npos) << error;
  // arguments that run back make no table
  test::WriteFile(Folder() + "/back.txt", "0 0\r\n2 1\r\n1 2\r\n");
  tf.sFileName = "back.txt";
  TInterpolationFinction back;
  EXPECT_FALSE(tf.LoadFileFunction(back, &error));
  EXPECT_NE(error.find("ascend"), std::string::npos) << error;
  // a single point is no table
  test::WriteFile(Folder() + "/one.txt", "0 0\r\n");
  tf.sFileName = "one.txt";
  EXPECT_FALSE(tf.LoadFileFunction(back, &error));
}

TEST_F(TimeFunctionTest, TableFilesStayInTheModelFolder) {
  test::WriteFile(dir.path + "/outside.txt", "0 0\r\n1 1\r\n2 2\r\n");
  fs::create_directories(Folder() + "/Tables");
  test::WriteFile(Folder() + "/Tables/in.txt", "0 0\r\n1 1\r\n2 2\r\n");
  std::error_code ec;
  // The error code form does not throw where links cannot be made. link.txt is then simply
  // missing, and its case still expects no file.
  fs::create_symlink(dir.path + "/outside.txt", Folder() + "/link.txt", ec);
  TFunctionOwner o(&model);
  TTimeFunction& tf = o.TF;
  tf.SetTimeFunctionType(tfFile);
  struct Case {
    const char* name;
    bool found;
  };
  // Both kinds of slash are understood, letter case is ignored for folders as well as files, and a
  // link inside the folder counts by the place it leads to.
  const Case cases[] = {{"../outside.txt", false},
                        {"..\\outside.txt", false},
                        {"tables/IN.txt", true},
                        {"Tables\\in.txt", true},
                        {"link.txt", false},
                        {"", false},
                        {"missing.txt", false}};
  const std::string absolute = dir.path + "/outside.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tf.sFileName = c.name;
    std::string error;
    // An empty result is the refusal, and the error text must then say why. Verify and
    // LoadFileFunction below have to reach the same verdict for the same name.
    EXPECT_EQ(!tf.ConfinedFileName(&error).empty(), c.found) << error;
    if (!c.found) {
      EXPECT_FALSE(error.empty());
    }
    TProblemList errors;
    tf.Verify(errors, "j1");
    EXPECT_EQ(errors.size(), c.found ? 0u : 1u);
    TInterpolationFinction table;
    EXPECT_EQ(tf.LoadFileFunction(table), c.found);
  }
  tf.sFileName = absolute;
  // An absolute name is refused even though the file exists and holds a good table, and the value
  // is then 0 instead of a reading from it.
  EXPECT_TRUE(tf.ConfinedFileName().empty());
  EXPECT_EQ(tf.Value(1), 0);
}

TEST_F(TimeFunctionTest, ExternalProcedureOnItsFirstCall) {
  TFunctionOwner o(&model);
  TTimeFunction& tf = o.TF;
  tf.SetTimeFunctionType(tfExternal);
  tf.sExternal = "Drive";
  model.fSimGlobalIndex = 4;
  int32_t calls = 0;
  std::string asked;
  model::Services().ExternalTimeFunction = [&](TQWMBSObject* m, const std::string& name) -> TExternalTimeProc {
    asked = name;
    EXPECT_EQ(m, &model);
    return [&calls](int32_t index, double t, double& f, double& df, double& ddf) {
      ++calls;
      f = index * t;
      df = index;
      ddf = 0.5;
    };
  };
  // The caller keeps the bound procedure and passes it to each call; the time function fills it
  // when it is empty.
  TExternalTimeProc bound;
  double f = 0, df = 0, ddf = 0;
  // the first call binds the procedure and gives its values at once
  tf.Evaluate(nullptr, 2, f, df, ddf, &bound);
  EXPECT_EQ(asked, "Drive");
  EXPECT_TRUE(static_cast<bool>(bound));
  EXPECT_EQ(f, 8);
  EXPECT_EQ(df, 4);
  EXPECT_EQ(ddf, 0.5);
  // Cleared to show that the second call uses what is bound and does not ask the provider again.
  asked.clear();
  tf.Evaluate(nullptr, 3, f, df, ddf, &bound);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(f, 12);
  // One call per Evaluate: binding does not run the procedure an extra time.
  EXPECT_EQ(calls, 2);
  // no provider and nothing bound: zeros
  model::Services().ExternalTimeFunction = nullptr;
  TExternalTimeProc unbound;
  tf.Evaluate(nullptr, 3, f, df, ddf, &unbound);
  // f still held 12 from the call before, so the zero must have been written.
  EXPECT_EQ(f, 0);
  EXPECT_EQ(tf.Value(3), 0);
}

// ---- checks ----

TEST_F(TimeFunctionTest, ChecksOfEveryKind) {
  test::WriteFile(Folder() + "/t.txt", "0 0\r\n1 1\r\n");
  struct Case {
    const char* title;
    std::function<void(TTimeFunction&)> setup;
    std::vector<std::string> expected;
  };
  const std::string nf = "Error: j1 - no function";
  const std::string ns = "Error: j1 - not symbolic";
  // The expected texts are in the order Verify adds them. An external function without a name in a
  // model that is not symbolic gives two, first "not symbolic" and then "no function".
  const Case cases[] = {
      {"blank expression", [](TTimeFunction& f) { f.sExpression = "  "; }, {nf}},
      {"expression", [](TTimeFunction& f) { f.sExpression = "t"; }, {}},
      {"external, nothing", [](TTimeFunction& f) { f.SetTimeFunctionType(tfExternal); }, {ns, nf}},
      {"file, no name", [](TTimeFunction& f) { f.SetTimeFunctionType(tfFile); }, {nf}},
      {"file, missing", [](TTimeFunction& f) {
         f.SetTimeFunctionType(tfFile);
         f.sFileName = "nothing.txt";
       }, {nf}},
      {"file", [](TTimeFunction& f) {
         f.SetTimeFunctionType(tfFile);
         f.sFileName = "T.txt";
       }, {}},
      {"curve of one point", [](TTimeFunction& f) {
         f.SetTimeFunctionType(tfCurve);
         f.Curve = Curve({{0, 0}});
       }, {nf}},
      {"light with only A3", [](TTimeFunction& f) {
         f.SetTimeFunctionType(tfLight);
         // One coefficient that is not blank is enough for the light kind, even an amplitude whose
         // frequency and phase are blank.
         f.CadFunction = {"", "", "", "1", "", ""};
       }, {}},
      {"light all blank", [](TTimeFunction& f) {
         f.SetTimeFunctionType(tfLight);
         // A coefficient of spaces counts as blank, so nothing is left here.
         f.CadFunction = {"", " ", "", "", "", ""};
       }, {nf}},
      {"schedule", [](TTimeFunction& f) {
         f.SetTimeFunctionType(tfSchedule);
         // Verify does not complain of a schedule without breakpoints, even with the function
         // texts still there.
         f.SheduleT.clear();
       }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TFunctionOwner o(&model);
    c.setup(o.TF);
    TProblemList errors;
    o.TF.Verify(errors, "j1");
    std::vector<std::string> texts;
    for (const TProblemLine& l : errors) {
      texts.push_back(l.Text);
      // The problem points to the owning data object, not to the time function inside it.
      EXPECT_EQ(l.Element, &o);
    }
    EXPECT_EQ(texts, c.expected);
  }
  // A symbolic model lifts the "not symbolic" line, and the name given below lifts "no function",
  // so both problems of the external case are gone.
  model.fEquationSymbolic = true;
  TFunctionOwner o(&model);
  o.TF.SetTimeFunctionType(tfExternal);
  o.TF.sExternal = "Drive";
  TProblemList errors;
  o.TF.Verify(errors, "j1");
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace qw

// The expression function library: the list at start-up, the values of the
// step, impact and value functions against their published definitions, the
// marker functions through their run-time routines, body inertia per call,
// argument checks with their messages, call templates and the arguments of
// generated code.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "foundation/messages.h"
#include "foundation/qw_exception.h"
#include "foundation/text_utils.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/interpreter.h"
#include "modeltext/expressions/library_functions.h"
#include "tests/common/test_util.h"
#include "modeltext/services.h"

namespace qw {
namespace {

// ---- independent oracles ----

// ADAMS STEP: cubic smoothstep from h0 at x0 to h1 at x1
double AdamsStep(double x, double x0, double h0, double x1, double h1) {
  // Both ends are closed and tested before the division, so a zero-width interval returns here and
  // never divides by zero. At x == x0 == x1 this oracle gives h0.
  if (x <= x0) return h0;
  if (x >= x1) return h1;
  const double a = h1 - h0;
  const double d = (x - x0) / (x1 - x0);
  // With h0 = 0, h1 = 1 and d = 0.25 this is 0.0625 * 2.5 = 0.15625.
  return h0 + a * d * d * (3 - 2 * d);
}

// ADAMS IMPACT: k*(x1 - x)^e - STEP(x, x1 - d, cmax, x1, 0)*v for x < x1,
// never pulling (clipped at 0), 0 for x >= x1
double AdamsImpact(double x, double v, double x1, double k, double e, double cmax, double d) {
  // The early return also keeps the base of pow positive; a negative base with a fractional
  // exponent such as 1.5 would give NaN.
  if (x >= x1) return 0;
  // For x = 0.97, v = -2, x1 = 1, cmax = 50, d = 0.05 the band starts at 0.95, so the step
  // fraction is 0.4 and the damping coefficient 50 - 50 * 0.16 * 2.2 = 32.4. The negative v turns
  // this into +64.8.
  const double f = k * std::pow(x1 - x, e) - AdamsStep(x, x1 - d, cmax, x1, 0) * v;
  // For x = 0.99, v = 100, k = 1000, e = 1, cmax = 100, d = 0.05 the stiffness gives 10 and the
  // damping 10.4 * 100 = 1040, so the sum is negative and the result is 0.
  return std::max(f, 0.0);
}

std::vector<double> Args(std::initializer_list<double> v) { return v; }

// the pointer arguments of a call that names these elements
std::vector<TPointerArgument> Named(std::initializer_list<TBasicElement*> elements) {
  std::vector<TPointerArgument> r;
  // A null element still takes its place in the list, so the positions keep matching the argument
  // positions of the call.
  for (TBasicElement* e : elements) r.push_back({e, -1});
  return r;
}

// a model for the lookups: named objects of each kind, each a distinct int
// standing in for an element (the library only passes elements on)
struct TTestModel {
  // The address of a map value serves as the element pointer; std::map nodes do not move, so a
  // pointer holds as long as its entry does. The orientedPoints values are not handles but the
  // index that is returned for the name. Keys must be lower case, because the lookups lower-case
  // the name they are given.
  std::map<std::string, int> points, orientedPoints, joints, bodies;
  // Every kind other than joint and body falls back to points, so an oriented point and the point
  // of the same name share one pointer.
  TBasicElement* Find(TArgumentType kind, const std::string& name) {
    auto& m = kind == atJoint ? joints : kind == atBody ? bodies : points;
    auto it = m.find(LowerCase(name));
    // The result must not be used as a real TBasicElement, for only an int lies behind it. Tests
    // compare it or cast it back to int*.
    return it == m.end() ? nullptr : reinterpret_cast<TBasicElement*>(&it->second);
  }
  // An oriented point must be in points as well, yet its index comes from orientedPoints: "sc2" is
  // 3 as a point but 1 as an oriented point, and "p1" is 0 as a point but -1 as an oriented one.
  int32_t Index(TArgumentType kind, const std::string& name) {
    auto& m = kind == atJoint ? joints : kind == atBody ? bodies : points;
    if (!m.count(LowerCase(name))) return -1;
    if (kind == atOrientedPoint) {
      auto it = orientedPoints.find(LowerCase(name));
      return it == orientedPoints.end() ? -1 : it->second;
    }
    // the index among its kind: order of the map
    int32_t i = 0;
    for (auto& [n, v] : m) {
      if (n == LowerCase(name)) return i;
      ++i;
    }
    return -1;
  }
};

// The function library and the service callbacks are global, so each test binds them in SetUp and
// releases them in TearDown. Tests reach a function either directly through F and Call, which take
// raw values in any number, or through Calc, which parses a formula and resolves names in the test
// model.
class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed assertion here keeps the test body from running. The message checks need these
    // texts, as they compare against FormatResText.
    ASSERT_TRUE(LoadResFile(test::BinFolder() + "/qw.rsc"));
    InitFunctionLibrary();
    model.points = {{"p1", 11}, {"p2", 12}, {"sc1", 13}, {"sc2", 14}};
    model.orientedPoints = {{"sc1", 0}, {"sc2", 1}};
    model.joints = {{"j1", 21}};
    model.bodies = {{"b1", 31}, {"b2", 32}};
    // The lookup answers only for the address of this fixture's model. Any other model, null
    // included, finds nothing, which lets a test tell which model a function really asked.
    modeltext::Services().ModelElement = [this](TArgumentType kind, const std::string& name, TQWCustomObject* m) -> TBasicElement* {
      return m == Model() ? model.Find(kind, name) : nullptr;
    };
    modeltext::Services().ModelElementIndex = [this](TArgumentType kind, const std::string& name, TQWCustomObject* m) {
      return m == Model() ? model.Index(kind, name) : -1;
    };
  }
  // The callbacks capture this or, by reference, locals of a test body that has already ended.
  // They must be unbound before the next test, and nothing may call them in between.
  void TearDown() override {
    FreeFunctionLibrary();
    modeltext::Services().ModelElement = nullptr;
    modeltext::Services().ModelElementIndex = nullptr;
    modeltext::Services().BodyInertia = nullptr;
    modeltext::Services().VerifyExpression = nullptr;
    modeltext::Services().RunTimeModel = nullptr;
    modeltext::Services().GeneratorIdentRewrite = nullptr;
    modeltext::Services().GeneratorFunctionRewrite = nullptr;
  }
  TQWCustomFunction* F(const char* name) {
    TQWCustomFunction* f = FindLibraryFunction(name);
    // EXPECT is used since ASSERT works only in functions returning void; the null pointer is
    // still handed back to the caller.
    EXPECT_NE(f, nullptr) << name;
    return f;
  }
  // This goes past the parser and its argument handling, so a test can pass too few or too many
  // values. The pointer list is empty.
  double Call(const char* name, const std::vector<double>& real) {
    return F(name)->Compute(real, {});
  }
  // a formula through the calculator, in the scope of the test model
  double Calc(const std::string& formula) {
    // A new parser for each formula keeps no state between calls. The variables are bound by
    // address, so a test sets x, v and t first and then calls Calc.
    TParser parser;
    parser.LocalQWObject = Model();
    parser.AddVariable("x", &x);
    parser.AddVariable("v", &v);
    parser.AddVariable("t", &t);
    auto root = parser.Parse(formula);
    return CalcUnit(root.get());
  }
  template <class T>
  T* As(const char* name) {
    // The concrete type is needed to reach ExtCompute, whose signature differs from class to
    // class. A function registered under another class shows up as a null pointer here.
    T* f = dynamic_cast<T*>(F(name));
    EXPECT_NE(f, nullptr) << name;
    return f;
  }

  // the test model in the place of a model object
  TQWCustomObject* Model() { return reinterpret_cast<TQWCustomObject*>(&model); }

  TTestModel model;
  double x = 0, v = 0, t = 0;
};

TEST_F(LibraryTest, StartUpListInOrder) {
  const std::vector<std::string> names = {
      "coordinate", "dm",     "dx",    "dy",    "dz",     "vm",     "vx",      "vy",
      "vz",         "vr",     "ax",    "ay",    "az",     "angle",  "yaw",     "roll",
      "pitch",      "theta",  "psi",   "phi",   "incang", "wm",     "wx",      "wy",
      "wz",         "accm",   "accx",  "accy",  "accz",   "wdtm",   "wdtx",    "wdty",
      "wdtz",       "impact", "integral", "step", "if",   "min",    "max",     "arctan2",
      "akispl",     "aryval", "dif1",  "dif",   "varval", "gforce", "joint",   "bodyinertia"};
  // The count is asserted fatally, since the loop indexes names by the library's own count and
  // would run past the vector if the library held more.
  ASSERT_EQ(FunctionLibrary->Count(), static_cast<int32_t>(names.size()));
  for (int32_t i = 0; i < FunctionLibrary->Count(); ++i) {
    // The name in the list and the name in the function object are separate values, and both must
    // agree with the expected order.
    EXPECT_EQ(FunctionLibrary->Names(i), names[static_cast<size_t>(i)]);
    EXPECT_EQ(FunctionLibrary->Functions(i)->Name, names[static_cast<size_t>(i)]);
  }
  // made once: a second start-up adds nothing
  InitFunctionLibrary();
  EXPECT_EQ(FunctionLibrary->Count(), 48);
  // the simulation module appends the step derivatives
  FunctionLibrary->Add(std::make_unique<TQWDStep>());
  // Additions go to the end, so the two derivatives take the indices 48 and 49 directly after the
  // 48 start-up functions.
  FunctionLibrary->Add(std::make_unique<TQWDDStep>());
  EXPECT_EQ(FunctionLibrary->Names(48), "dstep");
  EXPECT_EQ(FunctionLibrary->Names(49), "ddstep");
  EXPECT_EQ(FindLibraryFunction("dstep")->FunctionTemplate(), "dstep( _x , _x0 , _h0 , _x1 , _h1 )");
}

TEST_F(LibraryTest, StepMatchesTheCubicSmoothstep) {
  struct Case {
    double x0, h0, x1, h1;
  };
  // The cases cover a rising step, a falling one from a negative x0, a flat one with h0 == h1 and
  // a falling one over a wider interval.
  for (const Case c : {Case{0, 0, 1, 1}, Case{-2, 5, 3, -1}, Case{1, 2, 1.5, 2}, Case{0, 1, 10, 0}}) {
    // The samples run from 10% of the width before x0 to 10% past x1, so both constant branches
    // are checked along with the cubic. For x0 = -2, x1 = 3 that is -2.5 to 3.5.
    for (int i = -2; i <= 22; ++i) {
      const double xx = c.x0 + (c.x1 - c.x0) * i / 20.0;
      EXPECT_NEAR(Call("step", {xx, c.x0, c.h0, c.x1, c.h1}), AdamsStep(xx, c.x0, c.h0, c.x1, c.h1),
                  1e-12)
          << xx;
    }
    // the ends and the middle exactly
    EXPECT_EQ(Call("step", {c.x0, c.x0, c.h0, c.x1, c.h1}), c.h0);
    EXPECT_EQ(Call("step", {c.x1, c.x0, c.h0, c.x1, c.h1}), c.h1);
    // At the middle the fraction is 0.5 and 0.25 * (3 - 1) = 0.5, so exactly half the rise is
    // reached.
    EXPECT_NEAR(Call("step", {(c.x0 + c.x1) / 2, c.x0, c.h0, c.x1, c.h1}), (c.h0 + c.h1) / 2, 1e-12);
    // flat at both ends: the one-sided slopes vanish
    const double h = 1e-6 * (c.x1 - c.x0);
    // Both differences reach into the interval, because outside it the function is constant and
    // its slope would vanish whatever the cubic does.
    const double s0 = (Call("step", {c.x0 + h, c.x0, c.h0, c.x1, c.h1}) - c.h0) / h;
    const double s1 = (c.h1 - Call("step", {c.x1 - h, c.x0, c.h0, c.x1, c.h1})) / h;
    // Near an end the step grows as 3 * d^2, so over d = 1e-6 the measured slope is about 3e-6 of
    // the mean slope, well under the 1e-4 allowed. The added 1e-9 keeps the bound above zero for
    // the flat case.
    EXPECT_NEAR(s0, 0, 1e-4 * std::fabs(c.h1 - c.h0) / (c.x1 - c.x0) + 1e-9);
    EXPECT_NEAR(s1, 0, 1e-4 * std::fabs(c.h1 - c.h0) / (c.x1 - c.x0) + 1e-9);
  }
  // a degenerate interval jumps at x0
  EXPECT_EQ(Call("step", {0.999, 1, 2, 1, 7}), 2);
  // The library already gives h1 at x == x0 here while the oracle gives h0, so this case is
  // checked against literal numbers.
  EXPECT_EQ(Call("step", {1, 1, 2, 1, 7}), 7);
  // fewer than five values
  EXPECT_EQ(Call("step", {0.5, 0, 0, 1}), 0);
}

// Compute returns the derivative in d = (x - x0) / (x1 - x0), not in x. A slope in x needs a
// further division by the width, and the second derivative a division by its square; with the
// width 4 used here these are 4 and 16.
TEST_F(LibraryTest, StepDerivativesAreWithRespectToTheFraction) {
  TQWDStep d1;
  TQWDDStep d2;
  const double x0 = -1, h0 = 2, x1 = 3, h1 = 10;
  const double w = x1 - x0;
  // The ends are left out so that d - hd and d + hd both stay inside the interval, where the cubic
  // is smooth.
  for (int i = 1; i < 20; ++i) {
    const double xx = x0 + w * i / 20.0;
    const double d = (xx - x0) / w;
    // against central differences of the step in the fraction d
    const double hd = 1e-5;
    auto stepAt = [&](double dd) { return AdamsStep(x0 + dd * w, x0, h0, x1, h1); };
    const double first = (stepAt(d + hd) - stepAt(d - hd)) / (2 * hd);
    // Dividing by hd^2 = 1e-10 magnifies the rounding of the step values, so the second difference
    // is compared within 1e-3 while the first gets 1e-6.
    const double second = (stepAt(d + hd) - 2 * stepAt(d) + stepAt(d - hd)) / (hd * hd);
    EXPECT_NEAR(d1.Compute(Args({xx, x0, h0, x1, h1}), {}), first, 1e-6);
    EXPECT_NEAR(d2.Compute(Args({xx, x0, h0, x1, h1}), {}), second, 1e-3);
    // The closed forms follow from 3d^2 - 2d^3. At d = 0.5 with a rise of 8 the first derivative
    // is 6 * 8 * 0.25 = 12 and the second is 0.
    EXPECT_NEAR(d1.Compute(Args({xx, x0, h0, x1, h1}), {}), 6 * (h1 - h0) * (d - d * d), 1e-12);
    EXPECT_NEAR(d2.Compute(Args({xx, x0, h0, x1, h1}), {}), 6 * (h1 - h0) * (1 - 2 * d), 1e-12);
  }
  // 0 on the closed ends and outside (the open interval)
  for (double xx : {x0, x1, x0 - 1, x1 + 1}) {
    // The first derivative's formula vanishes at the ends by itself.
    EXPECT_EQ(d1.Compute(Args({xx, x0, h0, x1, h1}), {}), 0) << xx;
    // The second derivative's formula would give 6 * 8 = 48 at x0 and -48 at x1, so the zeros here
    // show that the ends really are excluded.
    EXPECT_EQ(d2.Compute(Args({xx, x0, h0, x1, h1}), {}), 0) << xx;
  }
  EXPECT_EQ(d1.Compute(Args({0.5, 0, 0, 1}), {}), 0);
  EXPECT_EQ(d2.Compute(Args({0.5, 0, 0, 1}), {}), 0);
  EXPECT_TRUE(d1.CanTime);
  EXPECT_EQ(d2.FunctionTemplate(), "ddstep( _x , _x0 , _h0 , _x1 , _h1 )");
}

TEST_F(LibraryTest, ImpactFollowsTheAdamsDefinitionWithItsExponent) {
  struct Case {
    double x, v, l0, k, e, c, d;
  };
  // At x = 0.97 with exponent 1.2 the stiffness part is about 14.88 and the damping coefficient
  // 32.4. With v = -2 the force is 14.88 + 64.8 = 79.68; with v = 0.5 it is 14.88 - 16.2, below
  // zero, so that case ends at the clip too.
  const Case cases[] = {
      {0.9, 0, 1, 1000, 1, 10, 0.05},     // the worked case: 100
      {0.9, 0, 1, 1000, 2, 10, 0.05},     // squared: 10
      {0.9, 0, 1, 1000, 1.5, 10, 0.05},   // 1000*0.1^1.5
      {0.97, 0, 1, 1000, 3, 10, 0.05},    // inside the damping band
      {0.97, -2, 1, 1000, 1.2, 50, 0.05}, // approaching: damping adds
      {0.97, 0.5, 1, 1000, 1.2, 50, 0.05},// separating: damping subtracts
      {0.5, 3, 1, 200, 2.2, 40, 0.1},     // beyond the band: full damping
      {0.99, 100, 1, 1000, 1, 100, 0.05}, // pulling force clipped to 0
      {1.0, -5, 1, 1000, 1, 10, 0.05},    // at l0: 0
      {1.2, -5, 1, 1000, 1, 10, 0.05},    // no contact
  };
  for (const Case& c : cases) {
    const double expected = AdamsImpact(c.x, c.v, c.l0, c.k, c.e, c.c, c.d);
    // The tolerance is relative for forces above 1 and absolute below, so that clipped and zero
    // results still have a usable bound.
    EXPECT_NEAR(Call("impact", {c.x, c.v, c.l0, c.k, c.e, c.c, c.d}), expected,
                1e-9 * std::max(1.0, std::fabs(expected)))
        << c.x << " " << c.v << " " << c.e;
  }
  // Plain numbers are checked beside the oracle, so that a mistake in the oracle itself would not
  // go unnoticed.
  EXPECT_NEAR(Call("impact", {0.9, 0, 1, 1000, 1, 10, 0.05}), 100, 1e-9);
  EXPECT_NEAR(Call("impact", {0.9, 0, 1, 1000, 2, 10, 0.05}), 10, 1e-9);
  EXPECT_EQ(Call("impact", {0.99, 100, 1, 1000, 1, 100, 0.05}), 0);
  // the exponent changes the force
  EXPECT_NE(Call("impact", {0.8, 0, 1, 1000, 1, 0, 0.1}), Call("impact", {0.8, 0, 1, 1000, 2, 0, 0.1}));
  EXPECT_EQ(Call("impact", {0.9, 0, 1, 1000, 1, 10}), 0);  // six values
  // through the calculator with real arguments bound by address
  x = 0.9;
  // The stiffness part is 1000 * 0.1^2 = 10. The band of 0.2 starts at 0.8, so x lies at its
  // middle and the damping coefficient is 5; with v = -1 the force is 15.
  v = -1;
  EXPECT_NEAR(Calc("impact(x, v, 1, 1000, 2, 10, 0.2)"), AdamsImpact(0.9, -1, 1, 1000, 2, 10, 0.2),
              1e-9);
}

TEST_F(LibraryTest, ValueFunctions) {
  struct Case {
    const char* name;
    std::vector<double> args;
    double expected;
  };
  // "if" chooses by the sign of its first value with no tolerance: 1e-300 already counts as
  // greater, and -0.0 as equal. A wrong number of values gives 0 instead of an error.
  const Case cases[] = {
      {"if", {-1, 10, 20, 30}, 10},
      {"if", {0, 10, 20, 30}, 20},
      {"if", {1e-300, 10, 20, 30}, 30},
      {"if", {-0.0, 10, 20, 30}, 20},
      {"if", {0, 10, 20}, 0},
      {"min", {1, 2}, 1},
      {"min", {2, 1}, 1},
      {"min", {2, 2}, 2},
      {"min", {1, 2, 3}, 0},
      {"min", {1}, 0},
      {"max", {1, 2}, 2},
      {"max", {2, 1}, 2},
      {"max", {-3, -3}, -3},
      {"max", {1, 2, 3}, 0},
      {"arctan2", {1, 1}, std::atan2(1, 1)},
      {"arctan2", {1, -1}, std::atan2(1, -1)},
      {"arctan2", {-2, -1}, std::atan2(-2, -1)},
      {"arctan2", {1}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Call(c.name, c.args), c.expected) << c.name;
  // equal values: min gives the second, max the first (the sign of zero shows it)
  EXPECT_FALSE(std::signbit(Call("min", {-0.0, 0.0})));
  // -0.0 == 0.0 holds in floating point, so an equality check could not tell which of the two
  // arguments came back.
  EXPECT_TRUE(std::signbit(Call("min", {0.0, -0.0})));
  EXPECT_TRUE(std::signbit(Call("max", {-0.0, 0.0})));
  // through the calculator
  t = 0.25;
  EXPECT_NEAR(Calc("step(t, 0, 0, 1, 1)"), AdamsStep(0.25, 0, 0, 1, 1), 1e-15);
  // t - 1 = -0.75 selects 10, min gives 0.25 and max gives 3, together 13.25. These values are
  // exact in binary, so no tolerance is needed.
  EXPECT_EQ(Calc("if(t - 1, 10, 20, 30) + min(3, t) + max(3, t)"), 10 + 0.25 + 3);
}

TEST_F(LibraryTest, FunctionsWithoutValueRaise) {
  // The names are known to the library, so the lookup succeeds and it is Compute that throws;
  // these functions have no numeric result of their own.
  for (const char* name : {"integral", "varval", "dif", "dif1", "akispl", "aryval", "gforce", "joint"})
    EXPECT_THROW(Call(name, {1, 2, 3, 4}), EQWError) << name;
}

TEST_F(LibraryTest, MarkerFunctionsCallTheirRoutines) {
  TBasicElement* p1 = model.Find(atPoint, "p1");
  TBasicElement* p2 = model.Find(atPoint, "p2");
  TBasicElement* sc1 = model.Find(atPoint, "sc1");
  TBasicElement* sc2 = model.Find(atPoint, "sc2");

  // unbound: 0
  for (const char* name : {"dm", "dx", "vm", "vy", "vr", "ax", "yaw", "psi", "incang", "wm", "wz",
                           "accm", "accx", "wdtm", "wdtz", "coordinate", "angle"})
    EXPECT_EQ(F(name)->Compute(Args({1, 1}), Named({p1, p2, sc1, sc2})), 0) << name;

  std::vector<TBasicElement*> got;
  // Each recorder returns the number of its arguments, so the value of a formula also shows which
  // kind of routine was called. The recorders hold got by reference and remain bound until
  // TearDown.
  auto rec2 = [&](TBasicElement* a, TBasicElement* b) {
    got = {a, b};
    return 2.0;
  };
  auto rec3 = [&](TBasicElement* a, TBasicElement* b, TBasicElement* c) {
    got = {a, b, c};
    return 3.0;
  };
  auto rec4 = [&](TBasicElement* a, TBasicElement* b, TBasicElement* c, TBasicElement* d) {
    got = {a, b, c, d};
    return 4.0;
  };
  // A routine belongs to one function object, so it is bound by name for each function that the
  // formulas below use.
  As<TQWDistanceM>("dm")->ExtCompute = rec2;
  As<TQWDistanceAxis>("dy")->ExtCompute = rec3;
  As<TQWVelocityM>("vm")->ExtCompute = rec3;
  As<TQWVelocityAxis>("vz")->ExtCompute = rec4;
  As<TQWVelocityR>("vr")->ExtCompute = rec3;
  As<TQWAngle>("pitch")->ExtCompute = rec2;
  As<TQWIncAng>("incang")->ExtCompute = rec3;
  As<TQWAVelocityAxis>("wdtx")->ExtCompute = rec3;
  As<TQWAccM>("wdtm")->ExtCompute = rec2;

  struct Case {
    const char* formula;
    double value;
    std::vector<TBasicElement*> pointers;
  };
  // An omitted argument, a blank one, a literal 0 and an unknown name all reach the routine as a
  // null element in their own position. The calculator raises no error for an unknown name;
  // refusing it is the task of Verify.
  const std::vector<Case> cases = {
      {"dm(p1, p2)", 2, {p1, p2}},
      {"dm(p1)", 2, {p1, nullptr}},
      {"dy(p2, p1, sc1)", 3, {p2, p1, sc1}},
      {"dy(p2, 0, sc1)", 3, {p2, nullptr, sc1}},
      {"vm(p1, p2, sc2)", 3, {p1, p2, sc2}},
      {"vz(p1, p2, sc1, sc2)", 4, {p1, p2, sc1, sc2}},
      {"vz(p1, , , sc2)", 4, {p1, nullptr, nullptr, sc2}},
      {"vr(p1, p2)", 3, {p1, p2, nullptr}},  // the third routine argument stays empty
      {"pitch(sc1, sc2)", 2, {sc1, sc2}},
      {"incang(p1, p2, sc1)", 3, {p1, p2, sc1}},
      {"wdtx(sc2, sc1, sc1)", 3, {sc2, sc1, sc1}},
      {"wdtm(sc2)", 2, {sc2, nullptr}},
      {"dm(\"P2\", p1)", 2, {p2, p1}},  // quoted, letter case ignored
      {"dm(nosuch, p1)", 2, {nullptr, p1}},
  };
  for (const Case& c : cases) {
    // Without the reset, a list left by the previous case could satisfy the comparison although no
    // routine was called.
    got.clear();
    EXPECT_EQ(Calc(c.formula), c.value) << c.formula;
    EXPECT_EQ(got, c.pointers) << c.formula;
  }
  // a point is resolved in the run-time model when no model is given
  modeltext::Services().RunTimeModel = [this]() -> TQWCustomObject* { return Model(); };
  // The fixture's lookup answers only for Model(), so finding p2 with a null model shows that
  // RunTimeModel was asked. The blanks around the name are ignored.
  EXPECT_EQ(F("dm")->GetArgPointer(atPoint, " p2 ", nullptr).Element, p2);
  // An integer is not a kind of element, so even an existing name gives the default pointer
  // argument.
  EXPECT_EQ(F("dm")->GetArgPointer(atInteger, "p2", Model()), TPointerArgument{});
}

TEST_F(LibraryTest, CoordinateAndGeneralAngleRoundTheirIntegers) {
  TBasicElement* j1 = model.Find(atJoint, "j1");
  TBasicElement* sc1 = model.Find(atPoint, "sc1");
  TBasicElement* sc2 = model.Find(atPoint, "sc2");
  std::vector<int32_t> idx;
  TBasicElement* ptr = nullptr;
  As<TQWCoordinate>("coordinate")->ExtCompute = [&](TBasicElement* j, int32_t i, int32_t k) {
    ptr = j;
    idx = {i, k};
    return 7.0;
  };
  int angleCalls = 0;
  std::vector<TBasicElement*> frames;
  As<TQWGeneralAngle>("angle")->ExtCompute = [&](TBasicElement* a, TBasicElement* b, int32_t seq, int32_t i) {
    ++angleCalls;
    frames = {a, b};
    idx = {seq, i};
    return 0.5;
  };
  // 2.5 going to 2 rules out rounding halves away from zero, and 3.5 going to 4 further down rules
  // out truncation. Only the two together pin down half to even.
  x = 2.5;  // half to even: 2
  v = 0.6;
  EXPECT_EQ(Calc("coordinate(j1, x, v)"), 7);
  EXPECT_EQ(ptr, j1);
  EXPECT_EQ(idx, (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(Calc("coordinate(j1, 3.5, 2)"), 7);
  EXPECT_EQ(idx, (std::vector<int32_t>{4, 2}));

  // In the formula the frames stand first and last, but the routine receives both frames first and
  // then the sequence and the index.
  EXPECT_EQ(Calc("angle(sc1, 11, 3, sc2)"), 0.5);
  EXPECT_EQ(frames, (std::vector<TBasicElement*>{sc1, sc2}));
  EXPECT_EQ(idx, (std::vector<int32_t>{11, 3}));
  EXPECT_EQ(Calc("angle(sc1, 2, 1)"), 0.5);
  EXPECT_EQ(frames, (std::vector<TBasicElement*>{sc1, nullptr}));
  // indices outside 1..3, sequences outside 0..11: 0 without a call
  angleCalls = 0;
  // The ranges are tested after rounding: 11.6 becomes 12 and 3.6 becomes 4, and both are refused.
  for (const auto& [seq, index] : std::vector<std::pair<double, double>>{
           {12, 1}, {-1, 1}, {0, 0}, {0, 4}, {11.6, 1}, {0, 3.6}})
    EXPECT_EQ(F("angle")->Compute(Args({seq, index}), Named({sc1, nullptr})), 0)
        << seq << " " << index;
  // The counter is needed because the value 0 alone would not show whether the routine had been
  // called.
  EXPECT_EQ(angleCalls, 0);
  // Converting NaN or a value beyond the int32 range to an integer is undefined in C++, so these
  // inputs need results of their own: 0 for NaN and the nearest limit for large values.
  EXPECT_EQ(RoundIntegerArgument(std::nan("")), 0);
  EXPECT_EQ(RoundIntegerArgument(1e300), INT32_MAX);
  EXPECT_EQ(RoundIntegerArgument(-1e300), INT32_MIN);
  EXPECT_EQ(RoundIntegerArgument(-2.5), -2);
}

TEST_F(LibraryTest, BodyInertiaTakesEachCallsOwnComponent) {
  TBasicElement* b1 = model.Find(atBody, "b1");
  TBasicElement* b2 = model.Find(atBody, "b2");
  // the model's own values: body handle * 100 + index
  modeltext::Services().BodyInertia = [&](TBasicElement* body, int32_t index, double& value) {
    if (body != b1 && body != b2) return false;
    // The cast undoes the one in TTestModel::Find. The value names both inputs: 3209 is body 32
    // with index 9.
    value = *reinterpret_cast<int*>(body) * 100 + index;
    return true;
  };
  // one formula with two components of two bodies, checked in turn (the
  // last check selects "cz")
  std::string msg;
  // The check stores the index of the component it found in the function object, which all calls
  // share, so the second check overwrites the first.
  EXPECT_TRUE(VerifyLibraryCall("bodyinertia", "ix, b1", msg, Model()));
  EXPECT_TRUE(VerifyLibraryCall("bodyinertia", "cz, b2", msg, Model()));
  EXPECT_EQ(F("bodyinertia")->StandardIdentIndex, 9);
  EXPECT_EQ(Calc("bodyinertia(m, b1)"), 3100);
  // If the calculator relied on the stored index, "ix" would yield 3109 instead of 3101. Each call
  // must keep its own component from its own text.
  EXPECT_EQ(Calc("bodyinertia(ix, b1) + bodyinertia(cz, b2) * 1000"), 3101 + 3209 * 1000.0);
  EXPECT_EQ(Calc("bodyinertia(\"IYZ\", b2)"), 3206);
  // an unknown component or no body: 0
  EXPECT_EQ(Calc("bodyinertia(q, b1)"), 0);
  EXPECT_EQ(Calc("bodyinertia(m, nosuch)"), 0);
  // bound to the run-time routine, which gets the body and the index
  std::vector<int32_t> got;
  // Once a routine is bound it supplies the value in place of the BodyInertia service, which is
  // still set here.
  As<TQWBodyInertia>("bodyinertia")->ExtCompute = [&](TBasicElement* body, int32_t index) {
    got.push_back(index);
    return body == b2 ? 2.0 : 1.0;
  };
  EXPECT_EQ(Calc("bodyinertia(iy, b2) + bodyinertia(ixz, b1)"), 3);
  // The order of the entries shows that the left call is evaluated first; 2 is "iy" and 5 is
  // "ixz".
  EXPECT_EQ(got, (std::vector<int32_t>{2, 5}));
  EXPECT_TRUE(F("bodyinertia")->IsConstant);
}

TEST_F(LibraryTest, CallTemplates) {
  // Square brackets mark arguments that may be left out. Functions whose arguments have no names
  // still show their places, so "varval(  )" holds one empty name and akispl four, the last
  // optional.
  const std::map<std::string, std::string> templates = {
      {"dm", "dm( _to_point , [_from_point] )"},
      {"step", "step( _x , _x0 , _h0 , _x1 , _h1 )"},
      {"vm", "vm( _to_point , [_from_point] , [_SC_deriv] )"},
      {"vx", "vx( _to_point , [_from_point] , [_SC_component] , [_SC_deriv] )"},
      {"dz", "dz( _to_point , [_from_point] , [_SC_component] )"},
      {"vr", "vr( _to_point , [_from_point] )"},
      {"az", "az( _to_SC , [_from_SC] )"},
      {"angle", "angle( _to_SC , _angle_type , _index , [_from_SC] )"},
      {"incang", "incang( _to_point1 , _from_point , _to_point2 )"},
      {"wy", "wy( _to_SC , [_from_SC] , [_SC_component] )"},
      {"accm", "accm( _to_point , [_from_point] )"},
      {"accz", "accz( _to_point , [_from_point] , [_SC_component] )"},
      {"wdtm", "wdtm( _to_SC , [_from_SC] )"},
      {"wdty", "wdty( _to_SC , [_from_SC] , [_SC_component] )"},
      {"coordinate", "coordinate( _joint , _index , _type )"},
      {"impact", "impact( _x , _v , _l0 , _c_stiff , _stiff_exponent , _c_damp , _dx_damp )"},
      {"if", "if( _expr_condition , _expr_less , _expr_equal , _expr_greater )"},
      {"min", "min( _x1 , _x2 )"},
      {"max", "max( _x1 , _x2 )"},
      {"arctan2", "arctan2( _s , _c )"},
      {"bodyinertia", "bodyinertia( _inertia_name , _body_name )"},
      {"integral", "integral( _right_hand_side )"},
      {"dif1", "dif1( _index )"},
      {"varval", "varval(  )"},
      {"akispl", "akispl(  ,  ,  , [] )"},
      {"gforce", "gforce(  ,  ,  ,  )"},
  };
  for (const auto& [name, text] : templates) EXPECT_EQ(F(name.c_str())->FunctionTemplate(), text);
  // every template name fits in 20 characters
  for (int32_t i = 0; i < FunctionLibrary->Count(); ++i)
    for (const std::string& a : FunctionLibrary->Functions(i)->ArgTemplates) EXPECT_LE(a.size(), 20u);
}

TEST_F(LibraryTest, FlagsAndModelState) {
  struct Case {
    const char* name;
    bool canTime, canForce, canDisplay, angleVar, isConstant, dependsOnState;
  };
  // The columns are set independently: impact depends on the model state though its arguments are
  // plain numbers, while bodyinertia names a body and yet is constant and does not depend on the
  // state.
  const Case cases[] = {
      {"step", true, true, true, false, false, false},
      {"if", true, true, true, false, false, false},
      {"min", true, true, true, false, false, false},
      {"arctan2", false, true, true, false, false, false},
      {"impact", false, true, true, false, false, true},
      {"coordinate", false, true, true, false, false, true},
      {"dm", false, true, true, false, false, true},
      {"ax", false, true, true, false, false, true},
      {"yaw", false, true, true, true, false, true},
      {"phi", false, true, true, true, false, true},
      {"angle", false, true, true, true, false, true},
      {"incang", false, true, true, false, false, true},
      {"accx", false, false, true, false, false, true},
      {"wdtz", false, false, true, false, false, true},
      {"wdtm", false, false, true, false, false, true},
      {"wz", false, true, true, false, false, true},
      {"bodyinertia", false, true, true, false, true, false},
      {"dif", false, true, false, false, false, false},
      {"akispl", false, true, false, false, false, false},
      {"integral", false, true, true, false, false, false},
  };
  for (const Case& c : cases) {
    TQWCustomFunction* f = F(c.name);
    EXPECT_EQ(f->CanTime, c.canTime) << c.name;
    EXPECT_EQ(f->CanForce, c.canForce) << c.name;
    EXPECT_EQ(f->CanDisplay, c.canDisplay) << c.name;
    EXPECT_EQ(f->AngleVar, c.angleVar) << c.name;
    EXPECT_EQ(f->IsConstant, c.isConstant) << c.name;
    EXPECT_EQ(f->DependsOnModelState(), c.dependsOnState) << c.name;
  }
  for (const char* n : {"if", "arctan2", "min", "max", "bodyinertia"}) {
    EXPECT_TRUE(IsSpecialFormFunction(F(n))) << n;
    EXPECT_TRUE(IsAlwaysAllowedLibraryFunction(n)) << n;
    EXPECT_TRUE(IsAlwaysAllowedLibraryFunction(std::string(n) + "_")) << n;
  }
  EXPECT_FALSE(IsSpecialFormFunction(F("step")));
  // Only one trailing "_" is taken off, so "step__" further down becomes "step_", which is no
  // function name.
  EXPECT_TRUE(IsAlwaysAllowedLibraryFunction("step_"));
  EXPECT_FALSE(IsAlwaysAllowedLibraryFunction("dm"));
  EXPECT_FALSE(IsAlwaysAllowedLibraryFunction("step__"));
  EXPECT_FALSE(IsSpecialFormFunction(nullptr));
}

TEST_F(LibraryTest, SplitArguments) {
  struct Case {
    std::string text;
    std::vector<std::string> pieces;
  };
  // Commas and colons separate only outside parentheses. An empty piece is kept in the middle but
  // dropped at the end. Pieces are not trimmed, and quotes are removed only if they are the first
  // and last characters of the piece, which is why " \"p2\" " keeps both its blanks and its
  // quotes.
  const Case cases[] = {
      {"f(a,b),c", {"f(a,b)", "c"}},
      {"a:b", {"a", "b"}},
      {"", {}},
      {"a,", {"a"}},
      {"a,,b", {"a", "", "b"}},
      {"\"p 1\", \"p2\" ", {"p 1", " \"p2\" "}},
      {"\"\"", {""}},
      {"\"", {"\""}},
      {"g(h(1,2),3):x, y", {"g(h(1,2),3)", "x", " y"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitArguments(c.text), c.pieces) << c.text;
}

TEST_F(LibraryTest, VerifyChecksCountAndKinds) {
  // the expression check sees the kind each argument asks for
  std::vector<std::pair<std::string, TExpressionType>> checked;
  modeltext::Services().VerifyExpression = [&](const std::string& text, TExpressionType kind, TQWCustomObject*, bool) {
    checked.emplace_back(text, kind);
    return text != "bad";
  };
  const std::string tooMany = FormatResText(1460, {"dm"});
  // Were the text missing, the empty message would be read below as "message untouched" and the
  // expectation would change its meaning.
  ASSERT_FALSE(tooMany.empty());
  struct Case {
    const char* name;
    const char* args;
    bool ok;
    std::string message;  // empty: untouched
  };
  // The texts "0" and "nil" stand for no element and pass only where the argument is optional. Too
  // few arguments give the same message 1460 as too many.
  const Case cases[] = {
      {"dm", "p1", true, ""},
      {"dm", "p1, p2", true, ""},
      {"dm", "p1,0", true, ""},
      {"dm", "p1,nil", true, ""},
      {"dm", "P1, \"P2\"", true, ""},
      {"dm", "a,b,c", false, tooMany},
      {"dm", "", false, tooMany},
      {"dm", "p9", false, FormatResText(1461, {"dm", "p9"})},
      {"dm", "0", false, FormatResText(1461, {"dm", "0"})},  // required: no "0"
      {"dy", "p1, nil, sc1", true, ""},
      {"dy", "p1, p2, q", false, FormatResText(1461, {"dy", "q"})},
      {"coordinate", "j1, 1, 0", true, ""},
      {"coordinate", "j1, 1.5, 0", false, FormatResText(1461, {"coordinate", "1.5"})},
      {"coordinate", "j2, 1, 0", false, FormatResText(1461, {"coordinate", "j2"})},
      {"bodyinertia", "ixy, b2", true, ""},
      {"bodyinertia", "ixx, b2", false, FormatResText(1461, {"bodyinertia", "ixx"})},
      {"bodyinertia", "m, b3", false, FormatResText(1461, {"bodyinertia", "b3"})},
      {"step", "t, 0, 0, 1, 1", true, ""},
      {"step", "t, 0, bad, 1, 1", false, FormatResText(1461, {"step", "bad"})},
      {"impact", "x, v, 1, 1000, 1, 10, 0.1", true, ""},
      {"integral", "x*2", true, ""},
      {"akispl", "t, 1, 2", true, ""},
      {"akispl", "t, 1, 2, 3, 4", false, FormatResText(1460, {"akispl"})},
  };
  for (const Case& c : cases) {
    // The preset text shows that a successful check does not write to the message.
    std::string msg = "untouched";
    EXPECT_EQ(F(c.name)->Verify(c.args, msg, Model()), c.ok) << c.name << "(" << c.args << ")";
    EXPECT_EQ(msg, c.message.empty() ? "untouched" : c.message) << c.name << "(" << c.args << ")";
  }
  // the kinds of the expression checks
  checked.clear();
  std::string msg;
  EXPECT_TRUE(F("impact")->Verify("X, v, 1, 1000, 1, 10, 0.1", msg, Model()));
  // The size is asserted fatally because the next lines index into the list.
  ASSERT_EQ(checked.size(), 7u);
  EXPECT_EQ(checked[0], std::make_pair(std::string("x"), etBFrcExpression));  // lower-cased
  // The third argument is the free length, which must be a constant, whereas the first may vary
  // with the model.
  EXPECT_EQ(checked[2].second, etAdvancedConst);
  checked.clear();
  EXPECT_TRUE(F("if")->Verify("t, 1, 2, 3", msg, Model()));
  EXPECT_EQ(checked[0].second, etAllTypeExpression);
  // the messages are the program's
  EXPECT_NE(FormatResText(1461, {"dm", "p9"}).find("p9"), std::string::npos);
  EXPECT_NE(FormatResText(1461, {"dm", "p9"}).find("dm"), std::string::npos);
}

TEST_F(LibraryTest, VerifyExChecksOnlyExpressionsAndStandardNames) {
  std::vector<std::pair<std::string, TExpressionType>> checked;
  modeltext::Services().VerifyExpression = [&](const std::string& text, TExpressionType kind, TQWCustomObject*, bool show) {
    EXPECT_FALSE(show);
    checked.emplace_back(text, kind);
    return text != "bad";
  };
  std::string msg;
  // The caller's kind is applied to the varying first argument; the interval and the heights are
  // still checked as constants.
  EXPECT_TRUE(F("step")->VerifyEx("t, 0, 0, 1, 1", msg, etTimeFunction, Model()));
  ASSERT_EQ(checked.size(), 5u);
  EXPECT_EQ(checked[0].second, etTimeFunction);
  EXPECT_EQ(checked[1].second, etAdvancedConst);
  EXPECT_FALSE(F("step")->VerifyEx("bad, 0, 0, 1, 1", msg, etTimeFunction, Model()));
  EXPECT_EQ(msg, FormatResText(1461, {"step", "bad"}));
  // names of model objects are not looked at
  EXPECT_TRUE(F("dm")->VerifyEx("nosuch", msg, etBFrcExpression, Model()));
  // The number of arguments is checked even though the names are not.
  EXPECT_FALSE(F("dm")->VerifyEx("a,b,c", msg, etBFrcExpression, Model()));
  EXPECT_EQ(msg, FormatResText(1460, {"dm"}));
  // Component names form a fixed list that needs no model, so an unknown one is refused here while
  // the unknown body in the next call passes.
  EXPECT_FALSE(F("bodyinertia")->VerifyEx("mass, nosuch", msg, etBFrcExpression, Model()));
  EXPECT_TRUE(F("bodyinertia")->VerifyEx("iz, nosuch", msg, etBFrcExpression, Model()));
  // VerifyEx changes the shared component index just as Verify does.
  EXPECT_EQ(F("bodyinertia")->StandardIdentIndex, 3);
  // by name, one trailing "_" allowed
  EXPECT_TRUE(VerifyLibraryCallEx("min_", "1,2", msg, etConstant, Model()));
  EXPECT_FALSE(VerifyLibraryCallEx("nosuch", "1,2", msg, etConstant, Model()));
  EXPECT_FALSE(VerifyLibraryCall("nosuch_", "", msg, Model()));
}

TEST_F(LibraryTest, VerifyWithoutTheChecksUsesTheTranslation) {
  std::string msg;
  // No VerifyExpression service is bound in this test, so each real argument is accepted if it can
  // be translated. "1*" lacks its right operand and fails.
  EXPECT_TRUE(F("step")->Verify("sin(t), 0, 0, 1, 1", msg, Model()));
  EXPECT_FALSE(F("step")->Verify("t, 0, 0, 1*, 1", msg, Model()));
  EXPECT_EQ(msg, FormatResText(1461, {"step", "1*"}));
  EXPECT_TRUE(VerifyArgumentExpression("  ", etAdvancedConst, Model(), false));
}

// without the model core every name is unknown and every inertia absent
TEST_F(LibraryTest, WithoutTheModelCoreNoNameIsResolved) {
  // This drops the lookups bound in SetUp, so names that do exist in the test model are not found
  // either.
  modeltext::ResetServices();
  EXPECT_EQ(F("dm")->GetArgPointer(atPoint, "p2", Model()), TPointerArgument{});
  EXPECT_EQ(F("dm")->GetArgPointer(atBody, "b1", nullptr), TPointerArgument{});
  EXPECT_EQ(F("vx")->ArgToCompile(Model(), "p2, nosuch, sc2, \"sc1\""), "-1,-1,-1,-1");
  double value = 7;
  EXPECT_FALSE(LookupBodyInertia(model.Find(atBody, "b1"), 0, value));
  // On failure the output variable keeps its old value, so callers must look at the returned flag.
  EXPECT_EQ(value, 7);
  std::string msg;
  EXPECT_FALSE(F("dm")->Verify("p2", msg, Model()));
}

TEST_F(LibraryTest, ArgumentsOfGeneratedCode) {
  // without the generator's callbacks real arguments stay as they are
  EXPECT_EQ(F("vx")->ArgToCompile(Model(), "p2, nosuch, sc2, \"sc1\""), "1,-1,1,0");
  EXPECT_EQ(F("step")->ArgToCompile(Model(), "x, 0, 0, 1, 1"), "x, 0, 0, 1, 1");
  // the generator's rewriting: force variables get a "_", identifiers their
  // generated names
  TQWCustomObject* seen = nullptr;
  // The token is rewritten in place. Recording the context shows that the model given to
  // ArgToCompile is passed through to the callback.
  modeltext::Services().GeneratorIdentRewrite = [&](std::string& token, TQWCustomObject* context) {
    seen = context;
    if (token == "x" || token == "v") token = "_" + token;
    if (token == "k") token = "P_k";
  };
  std::vector<std::string> calls;
  modeltext::Services().GeneratorFunctionRewrite = [&](std::string& name, std::string& args) {
    calls.push_back(name + "(" + args + ")");
    // Converting the arguments of the inner call here is what carries the translation into nested
    // functions.
    LibraryFunctionArgsToCompile(name, args, Model());
  };
  EXPECT_EQ(F("impact")->ArgToCompile(Model(), "x, v, 1, k*2, 1, 10, 0.1"),
            "_x, _v, 1, P_k*2, 1, 10, 0.1");
  EXPECT_EQ(seen, Model());
  // The identifiers x and k are renamed inside their expressions, while p2 and p1 within the
  // nested dm become the indices 1 and 0.
  EXPECT_EQ(F("if")->ArgToCompile(Model(), "x-1, dm(p2,p1), 0, k"), "_x-1, dm(1,0), 0, P_k");
  // Only the nested call goes through the function callback; the outer "if" is converted directly.
  EXPECT_EQ(calls, (std::vector<std::string>{"dm(p2,p1)"}));
  struct Case {
    const char* name;
    const char* args;
    const char* result;
  };
  // Indices are joined to what precedes them without a blank, while real arguments keep the
  // spacing of the source text, hence "0,-1" beside "0, 2, 1". The component name of bodyinertia
  // is passed on as text and only the body becomes an index.
  const Case cases[] = {
      {"dm", "p2,p1", "1,0"},  // index by the map's order: p1 0, p2 1, sc1 2, sc2 3
      {"dm", "nosuch", "-1"},
      {"dm", "p1, 0", "0,-1"},
      {"wx", "sc2, sc1, p1", "1,0,-1"},  // p1 is no oriented point
      {"coordinate", "j1, 2, 1", "0, 2, 1"},
      {"coordinate", "nosuch, 2, 1", "-1, 2, 1"},
      {"bodyinertia", "ix, b2", "ix,1"},
      {"dm", "p1, p2, p3", "p1, p2, p3"},  // more than allowed: unchanged
      {"dif", "3", "3"},
  };
  for (const Case& c : cases) EXPECT_EQ(F(c.name)->ArgToCompile(Model(), c.args), c.result) << c.name;
  std::string args = "p1,p2";
  // An unknown function leaves its argument text as it was and raises no error.
  LibraryFunctionArgsToCompile("nosuch", args, Model());
  EXPECT_EQ(args, "p1,p2");
  LibraryFunctionArgsToCompile("dm_", args, Model());
  EXPECT_EQ(args, "0,1");
}

}  // namespace
}  // namespace qw

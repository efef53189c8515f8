// The symbol table of model fixtures: every coordinate, velocity, sine,
// cosine, identifier and input gets one numbered, named symbol; model
// expressions become polynomials whose values at the model's numbers are the
// calculator's values of the same texts.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "foundation/messages.h"
#include "foundation/qw_exception.h"
#include "foundation/services.h"
#include "generator/polyglot.h"
#include "generator/subexpressions.h"
#include "generator/symbols.h"
#include "model/bodies/points.h"
#include "model/bodies/rigid_body_data.h"
#include "model/forces/linear_force.h"
#include "model/identifiers.h"
#include "model/joints/elementary_transformation.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "model/services.h"
#include "model/subsystems.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/function_library.h"
#include "modeltext/expressions/library_functions.h"
#include "tests/common/test_util.h"
#include "tests/generator/model_fixtures.h"

namespace qw {
namespace {

using genfix::Fixture;
using genfix::Fixtures;

// Base of all the tests below. The symbol table, the polynomial settings and the function library
// live in globals, so SetUp builds them anew for each test and TearDown releases them. The
// parameter is an index into Fixtures(); the helpers give two independent routes to a number, the
// calculator on a text and the polynomial on the symbol values.
class SymbolTableTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadResFile(test::BinFolder() + "/qw.rsc"));
    // The model core is built only while BaseBody is null, so later tests in the same process go
    // on with the one already there.
    if (!BaseBody) InitModelCore();
    InitStandardFunctions();
    InitFunctionLibrary();
    model::ResetServices();
    foundation::Services().MessageLog = [this](const std::string& l) { log.push_back(l); };
    ResetGeneratorGlobals();
    SetPackingConstants(8);
    InitSubexpressions();
    // Some tests switch PolyEnabled or GenerationLanguage. Setting them here as well keeps a test
    // that stops at a failed ASSERT, before it restores them, from changing the next one.
    PolyEnabled = true;
    GenerationLanguage = 0;
    GenerationMethodCode = 0;
  }
  void TearDown() override {
    // The test's model is a local of the test body and is already destroyed here. Pointers in the
    // tables to its joints and identifiers are stale by now, so freeing the tables must not follow
    // them.
    FreeGenerationTables();
    model::ResetServices();
    // The logger captures this fixture by pointer. Left in place, a later message would be written
    // into a destroyed log vector.
    foundation::Services().MessageLog = nullptr;
    FreeFunctionLibrary();
  }
  // A text that fails to read marks the test as failed but does not stop it, because ASSERT cannot
  // be used in a function that returns a value. The caller gets whatever the reader returned.
  std::unique_ptr<TQWMBSObject> Read(const std::string& text) {
    bool read = false;
    auto m = genfix::ReadModelText(text, &read);
    EXPECT_TRUE(read);
    return m;
  }

  // the calculator's value of a text in a model's identifier scope
  static double Calc(const std::string& text, TQWCustomObject* model) {
    TGlobalParserScope scope;
    TIdentifierList* list = model->IdentifierList.get();
    // The parser is given the address of an identifier's number and not the number itself, so each
    // identifier is evaluated first and the address then leads to a current value.
    for (int32_t i = 0; i < list->Count(); ++i) list->GetItem(i)->GetValue();
    scope.Parser().fOnGetIdentifierReference = [list](const std::string& name, double*& address) {
      return list->GetValueReference(name, address);
    };
    // The parsed tree is evaluated before the function returns, while the scope and the identifier
    // list that its references come from are still alive.
    auto root = scope.Parser().Parse(text);
    return CalcUnit(root.get());
  }
  // the model's numbers for every symbol: identifiers, new symbols by the
  // calculator, the rest arbitrary
  std::vector<double> Values() {
    // Symbols are numbered from 1 and index this vector directly, hence the extra element; entry 0
    // stands for no symbol. Call this again after any MakeExprPoly that may add a symbol: a vector
    // taken earlier is too short for the new number and lacks its value.
    std::vector<double> v(static_cast<size_t>(SymbolCounter) + 1, 0.37);
    for (int32_t s = 1; s <= NamedSymbolCount; ++s)
      if (TIdentifier* id = SymbolIdentifiers[static_cast<size_t>(s)]) v[static_cast<size_t>(s)] = id->GetValue();
    // A text that did not become a polynomial stands behind a symbol of its own. Giving that
    // symbol the calculator's value, in the scope of the model that owns the text, makes
    // polynomials containing it comparable with the calculator.
    for (const auto& n : NewSymbolList) {
      const int32_t s = Symbol(n->P);
      v[static_cast<size_t>(s)] = Calc(n->Expression, n->Owner);
    }
    return v;
  }
  // Undoes the packing of a monomial: Value holds the exponents of one word's symbols as digits in
  // base SymbolRadix, and WordIndex counts words from 1. With radix 9 and 9 symbols to a word,
  // Value 81 in word 2 gives j = 2 and symbol 9 + 2 + 1 = 12. The polynomial must be non-null and
  // its first monomial must hold a symbol, since a Value of 0 would never leave the loop. The
  // exponent is not checked: a square yields the same number.
  static int32_t Symbol(const Reihe* p) {
    int32_t val = p->Monom->Value, j = 0;
    while (val % SymbolRadix == 0) {
      val /= SymbolRadix;
      ++j;
    }
    return (p->Monom->WordIndex - 1) * SymbolsPerWord + j + 1;
  }
  std::vector<std::string> log;
};

TEST_P(SymbolTableTest, EveryQuantityGetsOneNamedSymbol) {
  const Fixture f = Fixtures()[static_cast<size_t>(GetParam())];
  SCOPED_TRACE(f.name);
  auto model = Read(f.text);
  SetUpSymbols(*model);
  // The state symbols lie in blocks: T + A coordinates, T + A rates, A sines, A cosines, then
  // time. With T = 0 and A = 2 the coordinates are 1 and 2, the rates 3 and 4, the sines 5 and 6,
  // the cosines 7 and 8, and time is 9.
  const int T = TranslationalCount, A = AngularCount;
  EXPECT_EQ(T, f.T);
  EXPECT_EQ(A, f.A);
  EXPECT_EQ(StateSymbolCount, 2 * T + 4 * A);
  EXPECT_EQ(TimeSymbol, 2 * T + 4 * A + 1);
  EXPECT_EQ(SymbolNames[static_cast<size_t>(TimeSymbol)], "t");
  EXPECT_LE(NamedSymbolCount, N_Global_Symbols);
  EXPECT_EQ(static_cast<int>(TimeFunctionList.size()), f.timeFunctions);
  // the state symbols of every coordinate slot are named
  std::set<int> coordinates;
  // A positive entry is the symbol of a translation. A negative one is minus the angle's number j,
  // whose coordinate is T + j. Zero entries are passed over.
  for (int32_t c : CoordSymbols) {
    if (c > 0) {
      coordinates.insert(c);
      // The rate of coordinate c lies T + A further on. Its name is required only where the
      // coordinate has one, because a driven translation has neither.
      if (!SymbolNames[static_cast<size_t>(c)].empty()) {
        EXPECT_EQ(SymbolNames[static_cast<size_t>(T + A + c)].substr(0, 3), "_v[");
      }
    } else if (c < 0) {
      const int j = -c;
      // The four symbols of angle j are its value, rate, sine and cosine. For T = 0, A = 2 and j =
      // 1 they are 1, 3, 5 and 7.
      for (int s : {T + j, 2 * T + A + j, 2 * T + 2 * A + j, 2 * T + 3 * A + j})
        EXPECT_FALSE(SymbolNames[static_cast<size_t>(s)].empty()) << "angle " << j << " symbol " << s;
    }
  }
  // names are unique and every named symbol has one
  std::set<std::string> names;
  // An empty name is accepted only up to 2T + A, the last translational rate; the first angle rate
  // is the next symbol. From there on a missing name is an error.
  for (int32_t s = 1; s <= NamedSymbolCount; ++s) {
    const std::string& n = SymbolNames[static_cast<size_t>(s)];
    if (n.empty()) {
      // only the value and rate of a driven translation go unnamed
      EXPECT_TRUE(s <= 2 * T + A) << "symbol " << s << " has no name";
      continue;
    }
    // a driven angle and its rate print as the time function's value and rate
    if (s <= 2 * T + 2 * A && n.find("_timefunc") != std::string::npos) continue;
    EXPECT_TRUE(names.insert(n).second) << n << " twice";
  }
  // the time functions: three consecutive symbols each
  for (size_t k = 0; k < TimeFunctionList.size(); ++k) {
    // FunctionPosition is the symbol of the value, followed by the first and second derivatives.
    // The expected names count by list position, which holds only while no fixture repeats an
    // external function, as a repeat shares the symbols of its first use.
    const TTimeFunctionS& tf = *TimeFunctionList[k];
    const std::string base = "_._timefunc" + std::to_string(k + 1);
    EXPECT_EQ(SymbolNames[static_cast<size_t>(tf.FunctionPosition)], base);
    EXPECT_EQ(SymbolNames[static_cast<size_t>(tf.FunctionPosition + 1)], base + "_1");
    EXPECT_EQ(SymbolNames[static_cast<size_t>(tf.FunctionPosition + 2)], base + "_2");
  }
  // the body inputs
  const int bodies = model->ElementCount(etBody, false, true);
  // The list has one entry more than the model has bodies. Entry 0 belongs to none of them, so
  // body b is found at index b, whereas GetElement counts from 0.
  ASSERT_EQ(static_cast<int>(SBodyList.size()), bodies + 1);
  for (int b = 1; b <= bodies; ++b) {
    const Reihe* force = SBodyList[static_cast<size_t>(b)]->Force[2];
    ASSERT_TRUE(force);
    EXPECT_EQ(SymbolNames[static_cast<size_t>(Symbol(force))], "_bForce[_isubs," + std::to_string(b) + ",2]");
  }
}

TEST_P(SymbolTableTest, ModelExpressionsKeepTheCalculatorsValues) {
  const Fixture f = Fixtures()[static_cast<size_t>(GetParam())];
  SCOPED_TRACE(f.name);
  auto model = Read(f.text);
  SetUpSymbols(*model);
  // The values are taken once, after the table is complete. The checks of bodies, joints and
  // gravity only evaluate finished polynomials, so no symbol is added while this vector is in use.
  const std::vector<double> v = Values();
  const int bodies = model->ElementCount(etBody, false, true);
  for (int b = 1; b <= bodies; ++b) {
    auto* body = dynamic_cast<TBody*>(model->GetElement(b - 1, etBody, false));
    ASSERT_TRUE(body && body->BodyData);
    const TSBody& sb = *SBodyList[static_cast<size_t>(b)];
    auto check = [&](const Reihe* p, const std::string& text) {
      // The tolerance is relative for large values and falls back to 1e-12 when the expected value
      // is 0.
      const double expect = Calc(text, model.get());
      EXPECT_NEAR(static_cast<double>(EvaluatePoly(p, v)), expect, 1e-12 * (1 + std::fabs(expect))) << text;
    };
    check(sb.mass, body->BodyData->Inert[0]);
    check(sb.InertiaMatrix[3][3], body->BodyData->Inert[6]);
    // The text is a single off-diagonal entry of the tensor and is compared with the element below
    // the diagonal, so the table has to fill both halves of the symmetric matrix.
    check(sb.InertiaMatrix[2][1], body->BodyData->Inert[2]);
    for (int i = 1; i <= 3; ++i) check(sb.rc[i], body->BodyData->GetCenterExpression(i));
  }
  // the constant shifts of the joints (the last one of a general joint negated)
  for (const TJointInfoRecord& info : JointInfo) {
    // Records and the joint's own list are paired by position below. Joints without general data
    // have no such list, and reversed ones are left out of the comparison.
    if (!info.Joint || info.Reversed || !info.Joint->GeneralData()) continue;
    std::vector<TET*> ets;
    const TETList& list = info.Joint->GeneralData()->ETList;
    for (int32_t k = 0; k < list.Count(); ++k)
      if (list.GetItem(k)->GetEnabled()) ets.push_back(list.GetItem(k));
    // Disabled transformations get no record, so they were filtered out above. Without that, every
    // index after the first disabled one would pair the wrong shift.
    ASSERT_EQ(ets.size(), info.Transforms.size());
    for (size_t k = 0; k < ets.size(); ++k) {
      if (info.Transforms[k]->Kind != 0) continue;
      // Only the last enabled transformation changes sign: with three of them that is k = 2. If it
      // is a turn, the Kind test above has already skipped it and no sign is reversed in that
      // joint.
      const double sign = (info.Kind == 2 || info.Kind == 3) && k + 1 == ets.size() ? -1.0 : 1.0;
      for (int i = 1; i <= 3; ++i) {
        const std::string text = ets[k]->TC()->GetCoordExpression(i);
        const double expect = text.empty() ? 0.0 : sign * Calc(text, model.get());
        EXPECT_NEAR(static_cast<double>(EvaluatePoly(info.Transforms[k]->Axis[i], v)), expect, 1e-12) << text;
      }
    }
  }
  for (int i = 1; i <= 3; ++i) {
    const double expect = Calc(model->Gravitation[static_cast<size_t>(i - 1)], model.get());
    EXPECT_NEAR(static_cast<double>(EvaluatePoly(Gravity[i], v)), expect, 1e-12);
  }
  // texts given directly: sums, products, brackets, quotients and calls
  for (const char* text : {"2*g - g", "g*g", "0.5*g*(g + 1) - 3", "1e-13*g", "g/4 + 2", "sqrt(g)*g", "g^2 - g"}) {
    ReihePtr p = nullptr;
    MakeExprPoly(text, p, model.get(), false);
    // The values are gathered again for each text, because a quotient or a call may have just
    // added a symbol that the vector v does not cover.
    const std::vector<double> w = Values();
    const double expect = Calc(text, model.get());
    // For the text 1e-13*g with g near 9.81 the expected value is about 1e-12, which lies within
    // the tolerance. That case passes whether the tiny term is kept or dropped; the rule itself is
    // tested with the plain number 1e-13 further down.
    EXPECT_NEAR(static_cast<double>(EvaluatePoly(p, w)), expect, 1e-12 * (1 + std::fabs(expect))) << text;
    FreePoly(p);
  }
}

// The range must stay within the size of Fixtures(), since the parameter is used as an unchecked
// index. A fixture added at the end is not run until the upper bound grows.
INSTANTIATE_TEST_SUITE_P(Fixtures, SymbolTableTest, ::testing::Range(0, 6));

// Gives the single cases the same set-up and helpers under TEST_F. Such tests have no parameter,
// so GetParam() must not be called in them.
class SymbolCasesTest : public SymbolTableTest {};

TEST_F(SymbolCasesTest, IdentifiersMergeAndRepeatAsOneSymbol) {
  auto model = Read(Fixtures()[0].text);
  SetUpSymbols(*model);
  ReihePtr p = nullptr;
  // twice g minus g is g; g times g is g squared
  MakeExprPoly("2*g - g", p, model.get(), false);
  ASSERT_TRUE(p && !p->Next);
  const int32_t g = Symbol(p);
  // The two terms merge to 2 - 1 = 1 on a single monomial; the check on Next above shows that no
  // second term is left.
  EXPECT_EQ(p->Coef, 1.0);
  EXPECT_EQ(SymbolNames[static_cast<size_t>(g)], "_.g");
  MakeExprPoly("g*g", p, model.get(), false);
  ASSERT_TRUE(p && !p->Next);
  // The exponent has to be asked for separately, because Symbol() returns the same number for g
  // and for its square.
  EXPECT_EQ(MonomExponent(p->Monom, g), 2);
  // a number below 1e-12 is zero
  MakeExprPoly("1e-13", p, model.get(), false);
  EXPECT_EQ(p, nullptr);
  // a text the check refuses, twice in one model: one new symbol
  const size_t before = NewSymbolList.size();
  // The two spellings differ in case and in outer blanks, yet must find the same entry. The lookup
  // therefore compares normalised texts and not the raw strings.
  ReihePtr q = nullptr, r = nullptr;
  MakeExprPoly("sin(l)", q, model.get(), false);
  MakeExprPoly(" SIN(l) ", r, model.get(), false);
  EXPECT_EQ(NewSymbolList.size(), before + 1);
  EXPECT_EQ(Symbol(q), Symbol(r));
  for (ReihePtr* x : {&p, &q, &r}) FreePoly(*x);
}

TEST_F(SymbolCasesTest, TheSameIdentifierInTwoModelsGetsTwoSymbols) {
  auto model = Read(
      "with main; version=70 ;\nwith const; cnst=(d# 1);\n"
      "with subs1; name=\"Arm\"; type=mbsincluded; \n"
      "  axis1=3; angle1=90; ro1x=d; ro1y=0; ro1z=0; ro2x=1; ro2y=d/2; ro2z=0; \n  ident=arm; \n"
      "with main;\nwith const; cnst=(d# 2);\nwith body1; name=\"Link\"; \nwith end;\n"
      "with body1; name=\"Base\"; \nwith end;\n");
  ASSERT_EQ(model->SubsList.Count(), 1);
  auto* sub = dynamic_cast<TSubsystem*>(model->SubsList[0]);
  ASSERT_TRUE(sub && sub->GetMBSModel());
  // Both models define d, as 1 in the owner and 2 in the included model. A lookup by bare name
  // would merge them, so the symbol depends on the model passed to MakeExprPoly, and the printed
  // name carries the subsystem's identifier as a path.
  TQWCustomObject* inner = sub->GetMBSModel();
  SetUpSymbols(*model);
  ReihePtr top = nullptr, low = nullptr;
  MakeExprPoly("d", top, model.get(), false);
  MakeExprPoly("d", low, inner, false);
  ASSERT_TRUE(top && low);
  EXPECT_NE(Symbol(top), Symbol(low));
  EXPECT_EQ(SymbolNames[static_cast<size_t>(Symbol(top))], "_.d");
  EXPECT_EQ(SymbolNames[static_cast<size_t>(Symbol(low))], "_.arm.d");
  // the subsystem's base: c = a + M b
  ASSERT_EQ(SyntSubsystemList.size(), 2u);
  // There is one subsystem but the list has two entries; the included model is at index 1.
  const TSyntSubsystem& arm = *SyntSubsystemList[1];
  EXPECT_EQ(arm.Owner, static_cast<TBasicElement*>(sub->GetMBSModel()));
  const std::vector<double> v = Values();
  const TMatrix3& M = sub->GetMBSModel()->LocalOrientation;
  for (int i = 1; i <= 3; ++i) {
    // The position texts are stored in the inner model but evaluated in the owner's scope, because
    // they place the subsystem within the owner. A d in them is therefore 1 and not the inner
    // model's 2.
    double c = Calc(inner->ssPosition[0][static_cast<size_t>(i - 1)], model.get());
    for (int k = 1; k <= 3; ++k) c += M(i, k) * Calc(inner->ssPosition[1][static_cast<size_t>(k - 1)], model.get());
    EXPECT_NEAR(static_cast<double>(EvaluatePoly(arm.basePosition[i], v)), c, 1e-14);
    for (int j = 1; j <= 3; ++j)
      EXPECT_NEAR(static_cast<double>(EvaluatePoly(arm.baseOrientation[i][j], v)), M(i, j), 1e-15);
  }
  // the same text refused by the check in two models: two new symbols
  ReihePtr a = nullptr, b = nullptr;
  MakeExprPoly("sin(d)", a, model.get(), false);
  MakeExprPoly("sin(d)", b, inner, false);
  // The key of a new symbol is the text together with its model. Sharing one symbol here would
  // give both models the sine of the same d, although the two values differ.
  EXPECT_NE(Symbol(a), Symbol(b));
  for (ReihePtr* x : {&top, &low, &a, &b}) FreePoly(*x);
}

TEST_F(SymbolCasesTest, NamesInCAndTooManySymbols) {
  // The language has to be chosen before SetUpSymbols, because the names are composed while the
  // table is being filled.
  GenerationLanguage = 1;
  auto model = Read(Fixtures()[1].text);
  SetUpSymbols(*model);
  EXPECT_EQ(SymbolNames[1], "_x[0]");
  // This is the first angle's rate, at 2T + A + 1 = 3 with T = 0 and A = 2. The names below follow
  // the same layout: 5 is the first sine and 7 the first cosine.
  EXPECT_EQ(SymbolNames[2 * 0 + 2 + 1], "_v[0]");
  EXPECT_EQ(SymbolNames[5], "_->_s1");
  EXPECT_EQ(SymbolNames[7], "_->_c1");
  // In C the indices in the printed names start from 0, so component 1 of body 1 prints as [0][0],
  // while the table itself goes on counting from 1.
  EXPECT_EQ(SymbolNames[static_cast<size_t>(Symbol(SBodyList[1]->Force[1]))], "_bForce[_isubs-1][0][0]");
  // a generation that runs out of the symbols it counted stops with an error
  ReihePtr p = nullptr;
  EXPECT_THROW(
      {
        for (int i = 0; i < N_Global_Symbols + 1; ++i) {
          // The symbol of the previous round is released first, so at most one polynomial is held
          // at a time. The loop asks for one symbol more than the whole limit, so it must fail
          // however many symbols the model already took.
          FreePoly(p);
          p = NamedSymbol("_extra" + std::to_string(i), model.get());
        }
      },
      EQWError);
  FreePoly(p);
  GenerationLanguage = 0;
}

TEST_F(SymbolCasesTest, HostileTextsStopAtTheBounds) {
  auto model = Read(Fixtures()[0].text);
  SetUpSymbols(*model);
  // a power of a long sum: the multiplying out stops at its bound
  std::string sum = "g";
  for (int i = 0; i < 300; ++i) sum += "+l*" + std::to_string(i + 1) + "*mb";
  ReihePtr p = nullptr;
  EXPECT_THROW(MakeExprPoly("(" + sum + ")^9", p, model.get(), true), EQWError);
  // After the error the caller's polynomial is still null. There is nothing to free, and the same
  // variable can be used for the next text.
  EXPECT_EQ(p, nullptr);
  // deep brackets
  std::string deep = std::string(5000, '(') + "g" + std::string(5000, ')');
  // The error has to be an ordinary exception raised at a depth limit. Following 5000 levels by
  // recursion could otherwise exhaust the stack, which no caller can catch.
  EXPECT_THROW(MakeExprPoly(deep, p, model.get(), true), EQWError);
  EXPECT_EQ(p, nullptr);
}


TEST_F(SymbolCasesTest, BipolarForcesGiveRecordsAndForceFunctions) {
  std::string text = genfix::Fixtures()[1].text;
  text.erase(text.rfind("with end;"));
  text += "with const; cnst=(k# 40);\n"
          "with bfrc; name=\"S1\"; bd1=\"B1\"; bd2=\"B2\"; \n  ro1x=lc1; ro1y=0; ro1z=0; ro2x=0; ro2y=l1/2; ro2z=0; \n"
          "  with scalarforce; name=\"S1\"; type=expression; \n  f=-k*x; \n"
          "with bfrc; name=\"S2\"; bd1=\"Base0\"; bd2=\"B1\"; \n  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
          "  with scalarforce; name=\"S2\"; type=external; \n  forcename=\"Damper\"; \n"
          "with bfrc; name=\"S3\"; bd1=\"Base0\"; bd2=\"B2\"; \n  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
          "  with scalarforce; name=\"S3\"; type=external; \n  forcename=\"Damper\"; \n"
          "with end;\n";
  auto model = Read(text);
  SetUpSymbols(*model);
  // All three forces get a record, whatever their law. An expression law keeps its text in cforce,
  // while the external ones also appear in ForceFunctionList.
  ASSERT_EQ(BiFrcList.size(), 3u);
  const TBiFrcSRec& s1 = *BiFrcList[0];
  EXPECT_EQ(s1.cforce, "-k*x");
  EXPECT_EQ(s1.body[0], 1);
  EXPECT_EQ(s1.body[1], 2);
  EXPECT_EQ(SymbolNames[static_cast<size_t>(Symbol(s1.fptr))], "_._bifrc_1");
  const std::vector<double> v = Values();
  // Points are indexed by end from 0 and by coordinate from 1. End 1 has x = lc1 = 0.5 and end 2
  // has y = l1/2 = 0.6.
  EXPECT_NEAR(static_cast<double>(EvaluatePoly(s1.point[0][1], v)), 0.5, 1e-15);
  EXPECT_NEAR(static_cast<double>(EvaluatePoly(s1.point[1][2], v)), 0.6, 1e-15);
  // the external laws: force functions numbered by the force's position, the repeat marked
  ASSERT_EQ(ForceFunctionList.size(), 2u);
  // The index is the force's place among all bipolar forces and not among the external ones: S1
  // has an expression law and no entry, so the list begins with 2.
  EXPECT_EQ(ForceFunctionList[0]->ElementIndex, 2);
  EXPECT_EQ(ForceFunctionList[0]->fExpression, "Damper");
  EXPECT_FALSE(ForceFunctionList[0]->SecondaryFunction);
  EXPECT_EQ(ForceFunctionList[1]->ElementIndex, 3);
  EXPECT_TRUE(ForceFunctionList[1]->SecondaryFunction);
}


TEST_F(SymbolCasesTest, TheSameExternalTimeFunctionTwiceSharesItsSymbols) {
  std::string text = std::string(genfix::kHead) + "with const; cnst=(g# 9.81);\n" +
                     genfix::Body("1", "B1", "1", "1", "0") + genfix::Body("2", "B2", "1", "1", "0");
  for (const char* j : {"1", "2"})
    text += std::string("with joint") + j + "; name=\"D" + j + "\"; type=comm; bd1=\"" + (j[0] == '1' ? "Base0" : "B1") +
            "\"; bd2=\"B" + j + "\"; \n  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
            "  with et; type=rt; ex=0; ey=0; ez=1; coord0=0; \n  functiontype=external;\n  function=Drive;\n";
  text += "with end;\n";
  auto model = Read(text);
  SetUpSymbols(*model);
  ASSERT_EQ(TimeFunctionList.size(), 2u);
  const TTimeFunctionS& a = *TimeFunctionList[0];
  const TTimeFunctionS& b = *TimeFunctionList[1];
  EXPECT_EQ(a.FunctionType, 1);
  EXPECT_FALSE(a.SecondaryFunction);
  EXPECT_TRUE(b.SecondaryFunction);
  // The repeat takes over the symbols of the first use, so the function is evaluated once. Only
  // the driven coordinate stays its own, which is why CoorIndex still differs by one.
  EXPECT_EQ(b.FunctionPosition, a.FunctionPosition);
  EXPECT_EQ(Symbol(b._Function), a.FunctionPosition);
  EXPECT_EQ(Symbol(b._ddFunction), a.FunctionPosition + 2);
  EXPECT_EQ(b.CoorIndex, a.CoorIndex + 1);
  for (int32_t s = 1; s <= NamedSymbolCount; ++s) EXPECT_NE(SymbolNames[static_cast<size_t>(s)], "_._timefunc2");
  // the time derivative of the first value symbol is its rate, once
  ReihePtr d = nullptr;
  // Differentiating by time must lead from the value symbol to the next one. A single term also
  // shows that the second joint did not register the derivative again, which would have doubled
  // it.
  DiffPolyBySymbol(a._Function, d, TimeSymbol);
  ASSERT_TRUE(d && !d->Next);
  EXPECT_EQ(Symbol(d), a.FunctionPosition + 1);
  FreePoly(d);
}


TEST_F(SymbolCasesTest, AddedMassAndComputedInertia) {
  std::string text = std::string(genfix::kHead) + "with const; cnst=(g# 9.81); cnst=(mb# 2); cnst=(l# 1.5);\n" +
                     genfix::Body("1", "B1", "mb", "1", "0") + "  am11=mb; am15=2*l; am44=3; am56=l; \n" +
                     genfix::Body("2", "B2", "1", "1", "0") +
                     genfix::Revolute("1", "Base0", "B1", "", "0") + genfix::Revolute("2", "B1", "B2", "l", "0") +
                     "with end;\n";
  auto model = Read(text);
  // the second body's inertia computed by the program (from its image, which it lacks here)
  auto* b2 = dynamic_cast<TBody*>(model->GetElement(1, etBody, false));
  ASSERT_TRUE(b2 && b2->BodyData);
  // The flag is set before the table is built, because SetUpSymbols then takes mass, centre and
  // inertia as run-time inputs and does not read the body's texts.
  b2->BodyData->FAutoInertia = true;
  SetUpSymbols(*model);
  // The list is indexed by body number with entry 0 spare, and a body without added mass has a
  // null entry.
  ASSERT_EQ(AddedMass.size(), 3u);
  ASSERT_TRUE(AddedMass[1]);
  EXPECT_FALSE(AddedMass[2]);
  const std::vector<double> v = Values();
  const TAddedMass& am = *AddedMass[1];
  // The 6x6 indices split into 3x3 blocks: am15 = 2*l = 3 lies in Block12 at row 1, column 5 - 3 =
  // 2. Likewise am56 = l = 1.5 lies in Block22 at [2][3] and is mirrored to [3][2]. An entry that
  // was not given stays a null polynomial, which stands for zero.
  EXPECT_DOUBLE_EQ(static_cast<double>(EvaluatePoly(am.Block11[1][1], v)), 2.0);
  EXPECT_DOUBLE_EQ(static_cast<double>(EvaluatePoly(am.Block12[1][2], v)), 3.0);
  EXPECT_DOUBLE_EQ(static_cast<double>(EvaluatePoly(am.Block22[1][1], v)), 3.0);
  EXPECT_DOUBLE_EQ(static_cast<double>(EvaluatePoly(am.Block22[3][2], v)), 1.5);
  EXPECT_DOUBLE_EQ(static_cast<double>(EvaluatePoly(am.Block22[2][3], v)), 1.5);
  EXPECT_EQ(am.Block12[2][1], nullptr);
  // a body whose inertia the program computes: its inputs, the whole tensor
  const TSBody& sb = *SBodyList[2];
  EXPECT_EQ(SymbolNames[static_cast<size_t>(Symbol(sb.mass))], "_Mass[_isubs,2]");
  EXPECT_EQ(SymbolNames[static_cast<size_t>(Symbol(sb.rc[3]))], "_RCenter[_isubs,2,3]");
  EXPECT_EQ(SymbolNames[static_cast<size_t>(Symbol(sb.InertiaMatrix[1][3]))], "_TInertia[_isubs,2,1,3]");
  ASSERT_TRUE(sb.InertiaMatrix[3][1]);
  // Both halves of the tensor use one input symbol, so the generated program cannot be given an
  // asymmetric inertia.
  EXPECT_EQ(Symbol(sb.InertiaMatrix[3][1]), Symbol(sb.InertiaMatrix[1][3]));
}


// the double pendulum with more elements before its end
std::string DoublePendulumWith(const std::string& more) {
  // The closing "with end;" is cut off and put back after the added elements, so they are read as
  // part of the model. The fixture must contain that marker: if rfind does not find it, erase
  // throws.
  std::string text = genfix::Fixtures()[1].text;
  text.erase(text.rfind("with end;"));
  return text + more + "with end;\n";
}

TEST_F(SymbolCasesTest, LinearForceRecordsHoldTheElementsValues) {
  auto model = Read(DoublePendulumWith(
      "with const; cnst=(k# 300);\n"
      "with lfrc; name=\"L\";\nbd1=\"B1\"; bd2=\"B2\";   type=elast; \n"
      "  ro1x=lc1; ro1y=0; ro1z=0.1; ro2x=0; ro2y=l1/2; ro2z=0; \n"
      "  fx=m1*g; fy=; fz=0.5; tx=; ty=2*l1; tz=; ro2x1=l1; ro2y1=lc1; ro2z1=-0.2; \n"
      "  axis21=3; angle21=30; axis22=1; angle22=45; \n"
      "  c11=k; c22=2*k; c15=lc1*k; c51=lc1*k; c44=k/10; c63=3; c36=l1*l1; \n"
      "with lfrc; name=\"D\";\nbd1=\"Base0\"; bd2=\"B1\";   type=diss; \n"
      "  ro1x=; ro1y=; ro1z=; ro2x=1; ro2y=; ro2z=; \n"
      "  axis21=2; angle21=60; \n"
      "  c11=k/100; c66=m2; \n"));
  SetUpSymbols(*model);
  ASSERT_EQ(LFrcRecordList.size(), 2u);
  const std::vector<double> v = Values();
  auto value = [&](const Reihe* p) { return static_cast<double>(EvaluatePoly(p, v)); };
  for (size_t n = 0; n < 2; ++n) {
    const TLFrcRecord& r = *LFrcRecordList[n];
    auto* e = dynamic_cast<TLFrc*>(model->GetElement(static_cast<int32_t>(n), etLFrc, false));
    ASSERT_TRUE(e);
    SCOPED_TRACE(e->GetName());
    EXPECT_EQ(r.Parent, e);
    // The loop number serves as the expected kind: the elastic element comes first with 0, the
    // dissipative one second with 1. The order of the elements in the model text therefore
    // matters.
    EXPECT_EQ(r.Kind, static_cast<int32_t>(n));
    EXPECT_EQ(r.Body1, model->GetBodyIndex(e->GetBody1()));
    EXPECT_EQ(r.Body2, model->GetBodyIndex(e->ActualBody2()));
    EXPECT_FALSE(r.External2);
    // the points at the values the element itself computes
    for (int j = 1; j <= 3; ++j) {
      EXPECT_NEAR(value(r.Point1[j]), e->nAttachmentPoints[0](j), 1e-14);
      EXPECT_NEAR(value(r.Point2[j]), e->nAttachmentPoints[1](j), 1e-14);
    }
    // the 6x6 matrix in its four blocks, entry by entry against the calculator
    const TransMatr* blocks[2][2] = {{&r.Block11, &r.Block12}, {&r.Block21, &r.Block22}};
    for (size_t row = 0; row < 6; ++row)
      for (size_t col = 0; col < 6; ++col) {
        const std::string& text = e->ElementMatrix[row][col];
        const double expect = text.empty() ? 0.0 : Calc(text, model.get());
        EXPECT_NEAR(value((*blocks[row / 3][col / 3])[row % 3 + 1][col % 3 + 1]), expect, 1e-12) << row << col;
      }
    for (size_t k = 0; k < 6; ++k) {
      const std::string& text = e->Force0[k];
      // The six components split the same way: k = 4, the torque ty = 2*l1, is found in
      // Force0[1][2].
      EXPECT_NEAR(value(r.Force0[k / 3][static_cast<int>(k % 3) + 1]), text.empty() ? 0.0 : Calc(text, model.get()), 1e-12);
    }
  }
  // the spring: its point of end 2 seen from end 1, the frame of end 2 and the preload
  const TLFrcRecord& spring = *LFrcRecordList[0];
  auto* e = dynamic_cast<TLFrc*>(model->GetElement(0, etLFrc, false));
  for (int j = 1; j <= 3; ++j) {
    EXPECT_NEAR(value(spring.Direction[j]), e->nAttachmentPoints21(j), 1e-14);
    // The tolerance is zero on purpose: the preload must be the force part of Force0 itself and
    // not a value computed by another route.
    EXPECT_NEAR(value(spring.Preload[j]), value(spring.Force0[0][j]), 0.0);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(value(spring.Orientation2[i][j]), e->Orientation[1](i, j), 1e-15);
  }
  EXPECT_NEAR(value(spring.Preload[1]), 2 * 9.81, 1e-12);
  // Guards the comparison of orientations above, which would prove little if the frame of end 2
  // were not turned.
  EXPECT_GT(std::fabs(e->Orientation[1](1, 2)), 0.1);  // the frame is turned
  // the damper: no direction, no frame of end 2, no preload
  const TLFrcRecord& damper = *LFrcRecordList[1];
  for (int j = 1; j <= 3; ++j) {
    // The damper text does give a turn by 60 degrees, yet its record leaves these fields null.
    // Code that uses them has to look at the kind first.
    EXPECT_EQ(damper.Direction[j], nullptr);
    EXPECT_EQ(damper.Preload[j], nullptr);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(damper.Orientation2[i][j], nullptr);
  }
  EXPECT_NEAR(value(damper.Block22[3][3]), 1.5, 1e-15);
}

// the force functions of the external laws and expression laws, by element number
TEST_F(SymbolCasesTest, ForceFunctionsAreNumberedByTheirElements) {
  const std::string external = "  with scalarforce; name=\"X\"; type=external; \n  forcename=\"Push\"; \n";
  const std::string expression = "  with scalarforce; name=\"E\"; type=expression; \n  f=-2*x; \n";
  const std::string list =
      "  with scalarforce; name=\"List\"; type=frclist; \n  with frclist; \n"
      "with scalarforce; name=\"a\"; type=external; \n  forcename=\"Hold\"; \n"
      "with scalarforce; name=\"b\"; type=expression; \n  f=3*x; \n"
      "with scalarforce; name=\"c\"; type=external; \n  forcename=\"Grip\"; \n  with listend; \n";
  auto torque = [](const std::string& name, const std::string& law) {
    return "with strq; name=\"" + name + "\"; bd1=\"Base0\"; bd2=\"B1\"; \n"
           "  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n" + law;
  };
  std::string more =
      "with bfrc; name=\"S1\"; bd1=\"B1\"; bd2=\"B2\"; \n  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n" + list +
      "with bfrc; name=\"S2\"; bd1=\"B1\"; bd2=\"B2\"; \n  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n" + expression +
      torque("T1", expression) + torque("T2", external) + torque("T3", list) +
      "with sfrc1; name=\"Rub\"; type=combofriction; bd1=\"Base0\"; bd2=\"B1\"; \n"
      "  ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n"
      "  frctype=linear; ffr=0.3; ffr0=0.4; cstiff=1e5; cdiss=0; unilateral=false; \n"
      "with scalarforce; name=\"Rub\"; type=external; \n  forcename=\"Press\"; \n"
      "with sfrc2; name=\"Bush\"; type=bushing; bd1=\"B1\"; bd2=\"B2\"; \n  bushing_type=general; \n";
  // The bushing reads six laws in a fixed order, one for each component, so the unused ones must
  // be written out as type none. Leaving one out would shift the later laws to other components.
  for (int c = 0; c < 6; ++c)
    more += c == 1 ? "with scalarforce; name=\"Bush\"; type=external; \n  forcename=\"Bush\"; \n"
           : c == 4 ? "with scalarforce; name=\"Bush\"; type=expression; \n  f=-x; \n"
                    : "with scalarforce; name=\"Bush\"; type=none; \n";
  auto model = Read(DoublePendulumWith(more));
  ASSERT_EQ(model->ElementCount(etSTrq, false, true), 3);
  SetUpSymbols(*model);
  std::vector<std::pair<int32_t, std::string>> got;
  for (const auto& f : ForceFunctionList) got.emplace_back(f->ElementIndex, f->fExpression);
  // Bipolar forces are numbered by their position, torques from 1000, the friction element as
  // 15000 + 1, and a bushing component as 16000 + 100 * component + element. The bushing is the
  // second special force, so its laws at components 1 and 4, counted from 0, become 16102 and
  // 16402. The parts of a list share their element's number. Expression laws of bipolar forces are
  // missing here, also the one inside a list.
  const std::vector<std::pair<int32_t, std::string>> expected = {
      {1, "Hold"},    {1, "Grip"},      {1001, "-2*x"},  {1002, "Push"},  {1003, "Hold"},
      {1003, "3*x"}, {1003, "Grip"}, {15001, "Press"}, {16102, "Bush"}, {16402, "-x"}};
  EXPECT_EQ(got, expected);
  // the bipolar expression law stays with its record
  ASSERT_EQ(BiFrcList.size(), 2u);
  EXPECT_EQ(BiFrcList[1]->cforce, "-2*x");
  // a repeat of a function text in the same model is computed once
  EXPECT_FALSE(ForceFunctionList[0]->SecondaryFunction);
  // T3 uses the same list as S1, so its "Hold" repeats the first entry. The repeat is still listed
  // under its own element number, because the run looks laws up by that number.
  EXPECT_TRUE(ForceFunctionList[4]->SecondaryFunction);
  EXPECT_EQ(ForceFunctionList[2]->FunctionType, 0);
  EXPECT_EQ(ForceFunctionList[3]->FunctionType, 1);

  // without polynomials only the external laws are recorded
  FreeGenerationTables();
  PolyEnabled = false;
  SetUpSymbols(*model);
  std::vector<int32_t> numbers;
  for (const auto& f : ForceFunctionList) numbers.push_back(f->ElementIndex);
  // Compared with the full list, 1001, the expression part of 1003 and 16402 drop out. The
  // remaining numbers do not move up, so an element has the same number in both modes.
  EXPECT_EQ(numbers, (std::vector<int32_t>{1, 1, 1002, 1003, 1003, 15001, 16102}));
  EXPECT_TRUE(BiFrcList.empty());
  PolyEnabled = true;
}

TEST_F(SymbolCasesTest, JointLawsTakeTheRunTimeNumbers) {
  const std::string ext = "  with scalarforce; name=\"F\"; type=external; \n  forcename=\"Joint\"; \n";
  const std::string lin = "  with scalarforce; name=\"F\"; type=linear; \n  f0=0; k=5; l0=0; d=0; q=0; w=0; a=0; \n";
  auto model = Read(std::string(genfix::kHead) + "with const; cnst=(g# 9.81);\n" +
                    genfix::Body("1", "B1", "1", "1", "0") + genfix::Body("2", "B2", "1", "1", "0") +
                    "with joint1; name=\"J1\"; type=comm; bd1=\"Base0\"; bd2=\"B1\"; \n"
                    "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
                    "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \n" + lin +
                    "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0; \n" + ext +
                    "with joint2; name=\"J2\"; type=comm; bd1=\"B1\"; bd2=\"B2\"; \n"
                    "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
                    "  with et; type=tc; ex=1; ey=0; ez=0; \n"
                    "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \n" + ext +
                    "with end;\n");
  SetUpSymbols(*model);
  // the laws counted over all joints in their order, the joint's place from 1
  std::vector<int32_t> numbers;
  for (const auto& f : ForceFunctionList) numbers.push_back(f->ElementIndex);
  // The thousands give the joint, 12 for the first and 13 for the second, and the rest is the
  // law's number over all joints. The linear law of J1 counts as 1 without giving a function, J1's
  // external law is 2, and J2's is 3 because its constant shift has no law.
  EXPECT_EQ(numbers, (std::vector<int32_t>{12002, 13003}));
  // every law has its joint-force symbol
  int32_t symbols = 0;
  for (const TJointInfoRecord& info : JointInfo)
    for (const auto& r : info.Transforms) symbols += r->JointForce ? 1 : 0;
  EXPECT_EQ(symbols, 3);
}

TEST_F(SymbolCasesTest, TimeFunctionsWithoutPolynomialsAreTheExternalOnes) {
  auto joint = [](const char* j, const char* b1, const char* b2, const std::string& function) {
    return std::string("with joint") + j + "; name=\"D" + j + "\"; type=comm; bd1=\"" + b1 + "\"; bd2=\"" + b2 +
           "\"; \n  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
           "  with et; type=rt; ex=0; ey=0; ez=1; coord0=0; \n" + function;
  };
  const std::string text = std::string(genfix::kHead) + "with const; cnst=(g# 9.81);\n" +
                           genfix::Body("1", "B1", "1", "1", "0") + genfix::Body("2", "B2", "1", "1", "0") +
                           genfix::Body("3", "B3", "1", "1", "0") +
                           joint("1", "Base0", "B1", "  functiontype=expression;\n  function=2*t;\n") +
                           joint("2", "B1", "B2", "  functiontype=external;\n  function=Drive;\n") +
                           joint("3", "B2", "B3", "  functiontype=external;\n  function=Drive;\n") + "with end;\n";
  auto model = Read(text);
  PolyEnabled = false;
  SetUpSymbols(*model);
  ASSERT_EQ(TimeFunctionList.size(), 2u);
  const TTimeFunctionS& a = *TimeFunctionList[0];
  const TTimeFunctionS& b = *TimeFunctionList[1];
  EXPECT_EQ(a.FunctionType, 1);
  EXPECT_EQ(a.fExpression, "Drive");
  EXPECT_FALSE(a.SecondaryFunction);
  EXPECT_TRUE(b.SecondaryFunction);
  // no symbols, and the driven coordinates numbered as with polynomials
  EXPECT_EQ(a._Function, nullptr);
  // Without polynomials there is no symbol to point to, which is marked by -1 and a null
  // polynomial.
  EXPECT_EQ(a.FunctionPosition, -1);
  // The first driven joint has an expression law and is not listed here, but it still uses up its
  // number. The first listed function therefore has + 2, the same value it gets at list index 1
  // once polynomials are on.
  EXPECT_EQ(a.CoorIndex, CoordinateSlotCount + 2);
  EXPECT_EQ(b.CoorIndex, CoordinateSlotCount + 3);
  PolyEnabled = true;
  FreeGenerationTables();
  SetUpSymbols(*model);
  ASSERT_EQ(TimeFunctionList.size(), 3u);
  EXPECT_EQ(TimeFunctionList[1]->CoorIndex, CoordinateSlotCount + 2);
  EXPECT_EQ(TimeFunctionList[0]->fExpression, "2*t");
}

TEST_F(SymbolCasesTest, QuaternionJointsKeepTheirPointsAndInputs) {
  // the attachment points are the Euler-parameter data's own, as the run takes them
  std::string text = genfix::Fixtures()[4].text;
  const std::string block = "  with fict; \n";
  // The points are inserted directly behind the line that opens the block, so they are read as the
  // data of the quaternion joint and not of the joint around it.
  text.insert(text.find(block) + block.size(), "  ro1x=0.5; ro1y=0; ro1z=-1; ro2x=0; ro2y=0.25; ro2z=0; \n");
  const double expected[2][3] = {{0.5, 0.0, -1.0}, {0.0, 0.25, 0.0}};
  auto model = Read(text);
  SetUpSymbols(*model);
  ASSERT_EQ(JointInfo.size(), 1u);
  ASSERT_TRUE(JointInfo[0].Quaternion);
  const TQuaternionData& q = *JointInfo[0].Quaternion;
  const std::vector<double> v = Values();
  for (int e = 1; e <= 2; ++e)
    for (int j = 1; j <= 3; ++j)
      EXPECT_NEAR(static_cast<double>(EvaluatePoly(q.sAttachmentPoints[static_cast<size_t>(e)][j], v)),
                  expected[e - 1][j - 1], 1e-15);
  // The 1 after _isubs is the joint's number; the matrix indices follow it. These quantities are
  // inputs filled in at run time, so the test looks only at their names.
  EXPECT_EQ(SymbolNames[static_cast<size_t>(Symbol(q.BQuaternion[2][3]))], "_bQuaternion[_isubs,1,2,3]");
  EXPECT_EQ(SymbolNames[static_cast<size_t>(Symbol(q.EQuaternion[3]))], "_eQuaternion[_isubs,1,3]");
  EXPECT_LE(NamedSymbolCount, N_Global_Symbols);
}

TEST_F(SymbolCasesTest, ZSurfaceContactsWithExternalSurfaces) {
  std::string more;
  const char* kinds[] = {"z_sphere", "plane_sphere", "z_circle", "z_points", "z_sphere"};
  const char* surfaces[] = {"functiontype=external; functionname=Road;", "", "z(x,y)=0.1*p1;",
                            "functiontype=external; functionname=Hill;", "functiontype=external; functionname=Road;"};
  for (int i = 0; i < 5; ++i)
    more += "with cfrc; name=\"C" + std::to_string(i) + "\"; type=" + kinds[i] + "; bd1=\"B1\"; bd2=\"Base0\"; \n  " +
            surfaces[i] + "\n";
  auto model = Read(DoublePendulumWith(more));
  ASSERT_EQ(model->ElementCount(etCFrc, false, true), 5);
  SetUpSymbols(*model);
  std::vector<std::pair<int32_t, std::string>> got;
  for (const auto& f : ContFunctionList) got.emplace_back(f->ElementIndex, f->fExpression);
  // Only the z-surface contacts are counted. The plane contact C1 takes no number, C2 has a
  // formula and takes 2 without being listed, so C3 becomes 3 and C4 becomes 4.
  EXPECT_EQ(got, (std::vector<std::pair<int32_t, std::string>>{{1, "Road"}, {3, "Hill"}, {4, "Road"}}));
  ASSERT_EQ(ContFunctionList.size(), 3u);
  EXPECT_EQ(ContFunctionList[0]->FunctionType, 1);
  EXPECT_FALSE(ContFunctionList[1]->SecondaryFunction);
  EXPECT_TRUE(ContFunctionList[2]->SecondaryFunction);
}

TEST(GenerationProgress, TheLastLogLineShowsThePercentage) {
  std::vector<std::string> log = {"Generation", "Kinematics"};
  // The global points to a vector on this test's stack, so it has to be cleared again at the end.
  GenerationLog = &log;
  GenerationProgressStep = 0;
  // A total of 0 must change neither the text nor the step counter, and must not be divided by.
  ShowGenerationProgress(0);
  EXPECT_EQ(log.back(), "Kinematics");
  EXPECT_EQ(GenerationProgressStep, 0);
  for (int i = 0; i < 2; ++i) ShowGenerationProgress(3);
  // Each call advances the step by one and cuts the percentage to a whole number: 2 of 3 gives 66.
  // The next call replaces the number and does not append a second one, so the log keeps its two
  // lines.
  EXPECT_EQ(log.back(), "Kinematics 66%");
  ShowGenerationProgress(3);
  EXPECT_EQ(log.back(), "Kinematics 100%");
  EXPECT_EQ(log.size(), 2u);
  GenerationLog = nullptr;
  GenerationProgressStep = 0;
}


// elements of an included subsystem attached to a body of the owner model
TEST_F(SymbolCasesTest, ElementsAttachedToTheOwnerTakeTheConnectionPoint) {
  auto model = Read(
      "with main; version=70 ;\nwith const; cnst=(d# 0.75); cnst=(h# 0.25);\n"
      "with subs1; name=\"Arm\"; type=mbsincluded; \n"
      "  axis1=3; angle1=0; ro1x=0; ro1y=0; ro1z=0; ro2x=0; ro2y=0; ro2z=0; \n  ident=arm; \n"
      "with main;\nwith const; cnst=(d# 2);\n"
      "with body1; name=\"Link\"; \n  m=1; ixx=0.1; ixy=0; ixz=0; iyy=0.1; iyz=0; izz=0.1; rcx=0; rcy=0; rcz=0; \n"
      "with joint1; name=\"Pin\"; type=comm; bd1=\"Base0\"; bd2=\"Link\"; \n"
      "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
      "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \n"
      "with bfrc; name=\"f\"; bd1=\"Link\"; bd2=\"External\"; \n  ro1x=d; ro1y=0; ro1z=0; ro2x=; ro2y=; ro2z=; \n"
      "  with scalarforce; name=\"f\"; type=linear; \n  f0=0; k=5; l0=0; d=0; q=0; w=0; a=0; \n"
      "with joint2; name=\"Rod\"; type=rod; bd1=\"Link\"; bd2=\"External\"; \n"
      "  ro1x=0; ro1y=d; ro1z=0; ro2x=; ro2y=; ro2z=; \n"
      "with end;\n"
      "with body1; name=\"Base\"; \n  m=1; ixx=0.1; ixy=0; ixz=0; iyy=0.1; iyz=0; izz=0.1; rcx=0; rcy=0; rcz=0; \n"
      "with joint1; name=\"Hold\"; type=comm; bd1=\"Base0\"; bd2=\"Base\"; \n"
      "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
      "  with et; type=tv; ex=1; ey=0; ez=0; coord0=0; \n"
      "with conn; type=TBFrc; element=Arm.f; extbody=Base; rox=d; roy=h; roz=0; \n"
      "with conn; type=TJoint; element=Arm.Rod; extbody=Base; rox=0; roy=0; roz=2*h; \n"
      "with end;\n");
  // Both connections must have been read, or the points tested below would come from the elements
  // alone.
  ASSERT_EQ(model->ConnList.Count(), 2);
  SetUpSymbols(*model);
  const std::vector<double> v = Values();
  auto value = [&](const Reihe* p) { return static_cast<double>(EvaluatePoly(p, v)); };
  // the bipolar force: its first point in its own model, its second the connection's in the owner
  ASSERT_EQ(BiFrcList.size(), 1u);
  const TBiFrcSRec& f = *BiFrcList[0];
  EXPECT_FALSE(f.sexternal);
  // The same name d is used in both points with different results. The force's own point is
  // evaluated in the included model, where d is 2, and the connection's in the owner, where d is
  // 0.75.
  EXPECT_NEAR(value(f.point[0][1]), 2.0, 1e-15);
  EXPECT_NEAR(value(f.point[1][1]), 0.75, 1e-15);
  EXPECT_NEAR(value(f.point[1][2]), 0.25, 1e-15);
  // the rod: its second point is the connection's
  const TJointInfoRecord* rod = nullptr;
  // The rod is looked up by name, so the test does not depend on where the joints of the included
  // model stand in the list.
  for (const TJointInfoRecord& info : JointInfo)
    if (info.Joint && info.Joint->GetName() == "Rod") rod = &info;
  ASSERT_TRUE(rod);
  // it joins a body of its own model to one of the owner's
  EXPECT_TRUE(rod->CrossModel);
  EXPECT_TRUE(rod->LocalJoint);
  for (const TJointInfoRecord& info : JointInfo)
    if (info.Joint && info.Joint != rod->Joint) {
      EXPECT_FALSE(info.CrossModel) << info.Joint->GetName();
    }
  EXPECT_NEAR(value(rod->RodPoints[0][2]), 2.0, 1e-15);
  EXPECT_NEAR(value(rod->RodPoints[1][3]), 0.5, 1e-15);
  // The connection gives rox = 0 for the rod, and a zero coordinate is stored as a null polynomial
  // and not as a term with coefficient 0.
  EXPECT_EQ(rod->RodPoints[1][1], nullptr);
}


// a shift next to a body of a finite-element model belongs to that model's equations
TEST_F(SymbolCasesTest, ShiftsNextToAFiniteElementBodyAreLeftOut) {
  auto model = Read(Fixtures()[1].text);
  for (bool fem : {false, true}) {
    SCOPED_TRACE(fem ? "finite elements" : "rigid");
    model->isFemObject = fem;
    // The same model is set up twice with only the flag changed, so the old tables have to go
    // first.
    FreeGenerationTables();
    SetUpSymbols(*model);
    ASSERT_EQ(JointInfo.size(), 2u);
    const TJointInfoRecord& second = JointInfo[1];
    ASSERT_EQ(second.Transforms.size(), 2u);
    ASSERT_EQ(second.Transforms[0]->Kind, 0);
    if (fem) {
      // Only the shift's coordinate disappears. The record itself stays in its place, so the
      // number and order of the transformations are the same in both rounds and the turn is still
      // at index 1.
      EXPECT_EQ(second.Transforms[0]->Axis[1], nullptr);
    } else {
      ASSERT_TRUE(second.Transforms[0]->Axis[1]);
      EXPECT_NEAR(static_cast<double>(EvaluatePoly(second.Transforms[0]->Axis[1], Values())), 1.2, 1e-15);
    }
    // the turn keeps its axis
    EXPECT_TRUE(second.Transforms[1]->Axis[3]);
  }
}


// a joint to the external body placed by a connection point of its own model:
// its last transformation gives way to the connection point, taken back
TEST_F(SymbolCasesTest, AJointToTheExternalBodyEndsAtItsConnectionPoint) {
  auto model = Read(std::string(genfix::kHead) + "with const; cnst=(g# 9.81); cnst=(h# 0.4);\n" +
                    genfix::Body("1", "B1", "1", "1", "0") + genfix::Body("2", "B2", "1", "1", "0") +
                    genfix::Revolute("1", "Base0", "B1", "", "0") + genfix::Revolute("2", "Base0", "B2", "", "0") +
                    "with joint3; name=\"J\"; type=comm; bd1=\"B1\"; bd2=\"External\"; \n"
                    "  ro1x=; ro1y=; ro1z=; ro2x=; ro2y=; ro2z=; \n"
                    "  with et; type=tc; ex=0.2; ey=0; ez=0; \n"
                    "  with et; type=rv; ex=0; ey=0; ez=1; coord0=0; \n"
                    "  with et; type=tc; ex=0.3; ey=0; ez=0; \n"
                    "with end;\n");
  auto* joint = dynamic_cast<TJoint*>(model->GetElement(2, etJoint, false));
  ASSERT_TRUE(joint);
  // the connection to body B2, as the subsystem form makes it
  auto connection = std::make_unique<TConnection>(model.get());
  connection->SetElement(joint);
  TQW3dOrientedPoint point(model.get());
  point.SetParent(model->GetElement(1, etBody, false));
  point.SetCoordExpression(1, "h");
  point.SetCoordExpression(2, "2*h");
  connection->SetPoint(&point);
  // The list takes over ownership, and the local pointer is null from here on. The check that
  // follows makes sure the joint now knows its connection point; without it the joint would simply
  // keep its own last shift.
  model->ConnList.Add(std::move(connection));
  ASSERT_TRUE(joint && joint->fExtConnectionPoint);
  SetUpSymbols(*model);
  ASSERT_EQ(JointInfo.size(), 3u);
  const TJointInfoRecord& info = JointInfo[2];
  ASSERT_EQ(info.Joint, joint);
  // B1 and B2 each already hang on the base by a joint of their own, so this third joint closes a
  // loop and is the one that is cut.
  EXPECT_TRUE(info.Cut);
  EXPECT_FALSE(info.Reversed);
  EXPECT_EQ(info.Body2, model->GetBodyIndex(joint->ActualBody2()));
  ASSERT_EQ(info.Transforms.size(), 3u);
  EXPECT_EQ(info.Transforms[0]->Kind, 0);
  EXPECT_EQ(info.Transforms[1]->Kind, 3);
  EXPECT_EQ(info.Transforms[2]->Kind, 0);
  const std::vector<double> v = Values();
  auto value = [&](const Reihe* p) { return static_cast<double>(EvaluatePoly(p, v)); };
  EXPECT_NEAR(value(info.Transforms[0]->Axis[1]), 0.2, 1e-15);
  // The last shift comes from the connection point with its sign reversed: h = 0.4 gives -0.4 and
  // 2*h gives -0.8. The joint's own value of 0.3 must not appear.
  EXPECT_NEAR(value(info.Transforms[2]->Axis[1]), -0.4, 1e-15);
  EXPECT_NEAR(value(info.Transforms[2]->Axis[2]), -0.8, 1e-15);
  EXPECT_EQ(info.Transforms[2]->Axis[3], nullptr);
  // with the point found by the program the joint keeps the connection's place to itself
  joint->SetAutoDetection(true);
  ASSERT_TRUE(joint->GetAutoDetection());
  FreeGenerationTables();
  SetUpSymbols(*model);
  // Of the three transformations only the first shift and the turn remain; the last one is dropped
  // and no shift to the connection point takes its place.
  EXPECT_EQ(JointInfo[2].Transforms.size(), 2u);
}

}  // namespace
}  // namespace qw

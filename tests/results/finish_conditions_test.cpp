// Finish conditions: the progress of a set by its enabled conditions, the
// OR of three conditions over the model time, the ".fin" text written as it
// is laid out and read back byte for byte, and files that do not read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "results/finish_conditions.h"
#include "results/variable_info.h"
#include "simulation/run_state.h"
#include "tests/common/test_util.h"
#include "tests/simulation/run_fixture.h"

namespace qw::testing_sim {
namespace {

class FinishConditions : public SimTest {
 protected:
  test::TempDir dir{"qwfin"};
  void TearDown() override {
    CurrentTime = 0.0;
    SimTest::TearDown();
  }
  static void Set(TFinishConditions& s, int32_t i, bool on, uint8_t op, double value) {
    s.Items(i)->fEnabled = on;
    s.Items(i)->fLogicalOperation = op;
    s.Items(i)->fNumericalConstant = value;
  }
  // a coordinate variable of that name
  static void SetCoordinate(TFinishConditions& s, int32_t i, const std::string& name) {
    TVariableInfo v;
    v.v_ident = name;
    s.SetVariable(i, v);
  }
};

TEST_F(FinishConditions, ANewSetAndItsClearing) {
  TFinishConditions s;
  EXPECT_EQ(s.Count(), 3);
  EXPECT_TRUE(s.Items(0)->fEnabled);
  EXPECT_FALSE(s.Items(1)->fEnabled);
  EXPECT_EQ(s.Items(2)->fLogicalOperation, loGreater);
  EXPECT_EQ(s.Items(2)->fNumericalConstant, 10.0);
  EXPECT_EQ(s.Items(3), nullptr);
  EXPECT_EQ(s.Items(-1), nullptr);
  SetCoordinate(s, 1, "y");
  SetCoordinate(s, 5, "nowhere");
  Set(s, 1, true, loGreaterEqual, 4.0);
  s.Clear();
  // every condition compares time again with "<" 10, the first alone enabled
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(s.Items(i)->fLogicalOperation, loLess);
    EXPECT_EQ(s.Items(i)->fNumericalConstant, 10.0);
    EXPECT_EQ(s.Items(i)->fVariableInfo, nullptr);
    EXPECT_EQ(s.Items(i)->fEnabled, i == 0);
  }
  EXPECT_EQ(s.Items(0)->Name(), GetResText(20047));
}

// the progress of a set: table of enabled conditions at time 2.5
TEST_F(FinishConditions, TheProgressOfASet) {
  struct Cond {
    bool on;
    uint8_t op;
    double value;
    bool variable;
  };
  struct Case {
    const char* what;
    Cond c[3];
    double ratio;
  };
  const Case cases[] = {
      {"none enabled", {{false, loGreater, 5, false}, {false, loGreater, 5, false}, {false, loGreater, 5, false}}, -1.0},
      {"one time condition >", {{true, loGreater, 5, false}, {false, 0, 1, false}, {false, 0, 1, false}}, 0.5},
      {"one time condition >=", {{false, 0, 1, false}, {false, 0, 1, false}, {true, loGreaterEqual, 10, false}}, 0.25},
      {"< knows no progress", {{true, loLess, 5, false}, {false, 0, 1, false}, {false, 0, 1, false}}, -1.0},
      {"<= knows no progress", {{true, loLessEqual, 5, false}, {false, 0, 1, false}, {false, 0, 1, false}}, -1.0},
      {"a constant of 0", {{true, loGreater, 0, false}, {false, 0, 1, false}, {false, 0, 1, false}}, -1.0},
      {"a negative constant", {{true, loGreater, -5, false}, {false, 0, 1, false}, {false, 0, 1, false}}, -1.0},
      {"a code outside the table", {{true, 7, 5, false}, {false, 0, 1, false}, {false, 0, 1, false}}, -1.0},
      {"two: the time condition's", {{true, loLess, 1, true}, {true, loGreaterEqual, 20, false}, {false, 0, 1, false}},
       0.125},
      {"two variables and no time", {{true, loLess, 1, true}, {true, loGreater, 1, true}, {false, 0, 1, false}}, -1.0},
      {"three: the first time condition's",
       {{true, loGreater, 5, false}, {true, loLess, 1, true}, {true, loGreater, 25, false}}, 0.5},
  };
  CurrentTime = 2.5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TFinishConditions s;
    for (int32_t i = 0; i < 3; ++i) {
      Set(s, i, c.c[i].on, c.c[i].op, c.c[i].value);
      if (c.c[i].variable) SetCoordinate(s, i, "y");
    }
    EXPECT_DOUBLE_EQ(s.FinishRatio(), c.ratio);
  }
}

// three time conditions joined by OR, the smallest time among them, and the
// first time condition
TEST_F(FinishConditions, ThreeConditionsJoinedByOr) {
  TFinishConditions s;
  Set(s, 0, true, loGreaterEqual, 3.0);
  Set(s, 1, true, loLess, -1.0);
  Set(s, 2, false, loGreater, 0.5);
  // the smallest constant of the enabled time conditions, whatever their comparison
  EXPECT_DOUBLE_EQ(s.TimeFinish(), -1.0);
  EXPECT_EQ(s.FirstTimeCondition(), s.Items(0));
  struct Case {
    double t;
    bool fulfilled;
  };
  for (const Case& c : {Case{0.0, false}, Case{1.0, false}, Case{2.999, false}, Case{3.0, true}, Case{7.0, true}}) {
    CurrentTime = c.t;
    EXPECT_EQ(s.Fulfilled(), c.fulfilled) << "t = " << c.t;
  }
  // the third, once enabled, holds from 0.5 on
  Set(s, 2, true, loGreater, 0.5);
  CurrentTime = 1.0;
  EXPECT_TRUE(s.Fulfilled());
  s.Items(1)->fEnabled = false;
  EXPECT_DOUBLE_EQ(s.TimeFinish(), 0.5);
  // a code outside the table holds always
  Set(s, 0, true, 9, 100.0);
  Set(s, 2, false, loGreater, 0.5);
  CurrentTime = 0.0;
  EXPECT_TRUE(s.Fulfilled());
  // with none enabled nothing holds and there is no time to finish at
  for (int32_t i = 0; i < 3; ++i) s.Items(i)->fEnabled = false;
  EXPECT_FALSE(s.Fulfilled());
  EXPECT_EQ(s.TimeFinish(), 1e100);
  EXPECT_FALSE(s.TimeConditionPresented());
}

// the file as laid out: every line, the blanks after "true;", none after
// "false;", the variable's own block; read back it is written again byte for byte
TEST_F(FinishConditions, TheFileIsWrittenAsLaidOutAndReadBackByteForByte) {
  TFinishConditions s;
  Set(s, 0, true, loLess, 0.0);
  SetCoordinate(s, 0, "y");
  Set(s, 1, true, loGreaterEqual, 2.5);
  Set(s, 2, false, loGreater, 1e-5);
  const std::string file = dir.File("set.fin");
  ASSERT_TRUE(s.SaveToFile(file));
  const std::string written = test::ReadFile(file);
  std::vector<std::string> block;
  s.Items(0)->fVariableInfo->Save(block);
  std::string variable;
  for (const std::string& l : block) variable += l + "\r\n";
  EXPECT_EQ(written,
            "with finishcondition;\r\n  enabled=true; \r\n  opcode=2; \r\n  value=0; \r\n" + variable +
                "with finishcondition;\r\n  enabled=true; \r\n  opcode=1; \r\n  value=2.5; \r\n"
                "with finishcondition;\r\n  enabled=false;\r\n  opcode=0; \r\n  value=1E-5; \r\n"
                "with end;\r\n");
  TFinishConditions back;
  ASSERT_TRUE(back.LoadFromFile(file)) << Log();
  ASSERT_NE(back.Items(0)->fVariableInfo, nullptr);
  EXPECT_EQ(back.Items(0)->Name(), "y");
  EXPECT_EQ(back.Items(1)->fVariableInfo, nullptr);
  EXPECT_EQ(back.Items(1)->fLogicalOperation, loGreaterEqual);
  EXPECT_EQ(back.Items(2)->fNumericalConstant, 1e-5);
  const std::string again = dir.File("again.fin");
  ASSERT_TRUE(back.SaveToFile(again));
  EXPECT_EQ(test::ReadFile(again), written);
  EXPECT_TRUE(log.empty()) << Log();
}

// a file that does not read is reported and changes nothing; a missing file
// changes nothing without a word
TEST_F(FinishConditions, FilesThatDoNotReadChangeNothing) {
  const std::string good = "with finishcondition;\r\n  enabled=true; \r\n  opcode=3; \r\n  value=4; \r\n";
  struct Case {
    const char* what;
    std::string text;
    std::string said;
  };
  const Case cases[] = {
      {"a fourth condition", good + good + good + good + "with end;\r\n", "with finishcondition"},
      {"an unknown key", "with finishcondition;\r\n  enabled=true; \r\n  colour=3; \r\nwith end;\r\n", "colour=3"},
      {"a value that is no number", "with finishcondition;\r\n  value=ten; \r\nwith end;\r\n", "value=ten"},
      {"a block of another kind", good + "with body1;\r\n  m=1;\r\nwith end;\r\n", "with body1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    TFinishConditions s;
    Set(s, 1, true, loGreater, 7.0);
    const std::string file = dir.File("broken.fin");
    test::WriteFile(file, c.text);
    EXPECT_FALSE(s.LoadFromFile(file));
    EXPECT_EQ(Count(c.said), 1) << Log();
    // the set as it was
    EXPECT_TRUE(s.Items(1)->fEnabled);
    EXPECT_EQ(s.Items(1)->fNumericalConstant, 7.0);
    EXPECT_EQ(s.Items(0)->fLogicalOperation, loGreater);
  }
  log.clear();
  TFinishConditions s;
  Set(s, 2, true, loLess, 3.0);
  EXPECT_FALSE(s.LoadFromFile(dir.File("none.fin")));
  EXPECT_TRUE(s.Items(2)->fEnabled);
  EXPECT_TRUE(log.empty()) << Log();
}

}  // namespace
}  // namespace qw::testing_sim

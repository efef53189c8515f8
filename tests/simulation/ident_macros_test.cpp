// Identifier macros: the "macros" file written as laid out and read back,
// rows longer or shorter than the columns, the statements that end a file,
// value sets deleted, columns replaced, and the check against a model.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "foundation/services.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "simulation/ident_macros.h"
#include "tests/common/test_util.h"
#include "tests/simulation/sim_test_util.h"

namespace qw::testing_sim {
namespace {

class IdentMacros : public SimTest {
 protected:
  test::TempDir dir{"qwmacros"};
  std::string Write(const std::string& text) {
    const std::string file = dir.File("macros");
    test::WriteFile(file, text);
    return file;
  }
};

TEST_F(IdentMacros, ANewMacro) {
  TIdentMacros m;
  EXPECT_EQ(m.Name, GetResText(821) + "1");
  EXPECT_EQ(m.ValueNames, (std::vector<std::string>{GetResText(335) + "1", GetResText(335) + "2"}));
  EXPECT_EQ(m.Values.size(), 2u);
  EXPECT_TRUE(m.Identifiers.empty());
}

// the file as laid out, and read back the same names, sets, further names
// and values (to 12 significant digits)
TEST_F(IdentMacros, TheFileIsWrittenAsLaidOutAndReadsBack) {
  TIdentMacrosList list;
  auto m = std::make_unique<TIdentMacros>();
  m->Name = "Load";
  m->Identifiers = {{"m", {}}, {"k", {"kk", "spring"}}};
  m->ValueNames = {"empty", "loaded"};
  m->Values = {{1.0, 100.0}, {4.5, 1.0 / 3.0}};
  list.push_back(std::move(m));
  list.push_back(std::make_unique<TIdentMacros>());
  const std::string file = dir.File("macros");
  ASSERT_TRUE(SaveIdentMacrosFile(file, list));
  const std::string set1 = GetResText(335) + "1", set2 = GetResText(335) + "2";
  EXPECT_EQ(test::ReadFile(file),
            "with macros; \r\n  name=Load;\r\n"
            "  ident={\r\n    m,\r\n  };\r\n  ident={\r\n    k,\r\n    kk,\r\n    spring,\r\n  };\r\n"
            "  valuename={\r\n    empty,\r\n    loaded,\r\n  };\r\n"
            "  value={\r\n    1,100,\r\n  };\r\n  value={\r\n    4.5,0.333333333333,\r\n  };\r\n"
            "with macros; \r\n  name=" + GetResText(821) + "1;\r\n  valuename={\r\n    " + set1 + ",\r\n    " + set2 +
                ",\r\n  };\r\n  value={\r\n    \r\n  };\r\n  value={\r\n    \r\n  };\r\n"
            "with end;\r\n");
  TIdentMacrosList back;
  ReadIdentMacrosFile(file, back);
  ASSERT_EQ(back.size(), 2u) << Log();
  const TIdentMacros& b = *back[0];
  EXPECT_EQ(b.Name, "Load");
  ASSERT_EQ(b.Identifiers.size(), 2u);
  EXPECT_EQ(b.Identifiers[1].Name, "k");
  EXPECT_EQ(b.Identifiers[1].Further, (std::vector<std::string>{"kk", "spring"}));
  EXPECT_EQ(b.ValueNames, (std::vector<std::string>{"empty", "loaded"}));
  EXPECT_EQ(b.Values, (std::vector<std::vector<double>>{{1.0, 100.0}, {4.5, 0.333333333333}}));
  EXPECT_EQ(back[1]->ValueSetCount(), 2);
  EXPECT_TRUE(back[1]->Identifiers.empty());
  // written again, byte for byte
  const std::string again = dir.File("again");
  ASSERT_TRUE(SaveIdentMacrosFile(again, back));
  EXPECT_EQ(test::ReadFile(again), test::ReadFile(file));
  EXPECT_TRUE(log.empty()) << Log();
}

// rows longer than the columns keep the first values, shorter ones leave 0,
// rows beyond the sets are passed over
TEST_F(IdentMacros, RowsLongerOrShorterThanTheColumns) {
  TIdentMacrosList list;
  ReadIdentMacrosFile(Write("with macros;\r\n  name=M;\r\n  ident={ a, };\r\n  ident={ b, };\r\n"
                            "  valuename={ one, two, };\r\n  value={ 1, 2, 3, };\r\n  value={ 7, };\r\n"
                            "  value={ 8, 9, };\r\nwith end;\r\n"),
                      list);
  ASSERT_EQ(list.size(), 1u) << Log();
  EXPECT_EQ(list[0]->Values, (std::vector<std::vector<double>>{{1.0, 2.0}, {7.0, 0.0}}));
  // deleting: the last set stays
  TIdentMacros& m = *list[0];
  m.DeleteValueSet(5);
  EXPECT_EQ(m.ValueSetCount(), 2);
  m.DeleteValueSet(0);
  EXPECT_EQ(m.ValueNames, std::vector<std::string>{"two"});
  EXPECT_EQ(m.Values, (std::vector<std::vector<double>>{{7.0, 0.0}}));
  m.DeleteValueSet(0);
  EXPECT_EQ(m.ValueSetCount(), 1);
  EXPECT_TRUE(log.empty()) << Log();
}

// an unknown key or a value that is no number is reported and ends the file;
// the macros read before it stay
TEST_F(IdentMacros, AStatementThatDoesNotReadEndsTheFile) {
  struct Case {
    const char* what;
    const char* second;
    const char* said;
  };
  const Case cases[] = {
      {"an unknown key", "with macros;\r\n  name=B;\r\n  colour=red;\r\n", "colour=red"},
      {"a value that is no number", "with macros;\r\n  name=B;\r\n  ident={ a, };\r\n  valuename={ s, };\r\n"
                                    "  value={ x1, };\r\n", "value"},
      {"another block", "with body1;\r\n  m=1;\r\n", "with body1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    TIdentMacrosList list;
    list.push_back(std::make_unique<TIdentMacros>());
    ReadIdentMacrosFile(Write(std::string("with macros;\r\n  name=A;\r\n") + c.second +
                              "with macros;\r\n  name=C;\r\nwith end;\r\n"),
                        list);
    ASSERT_GE(list.size(), 1u);
    EXPECT_EQ(list[0]->Name, "A");
    EXPECT_LE(list.size(), 2u);
    EXPECT_EQ(Count(c.said), 1) << Log();
    for (const auto& m : list) EXPECT_NE(m->Name, "C");
  }
  // a missing file: no macros, no word
  log.clear();
  TIdentMacrosList list;
  list.push_back(std::make_unique<TIdentMacros>());
  ReadIdentMacrosFile(dir.File("none"), list);
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(log.empty()) << Log();
}

// new columns: old values kept, a model identifier's value, else 0
TEST_F(IdentMacros, NewColumnsTakeTheModelsValues) {
  auto model = ReadModel("with main; version=70 ;\nwith const;\n  cnst=(k# 250);\nwith end;\n");
  TIdentMacros m;
  m.Identifiers = {{"a", {"x"}}, {"b", {}}};
  m.Values = {{1.0, 2.0}, {3.0, 4.0}};
  m.ReInitIdents({"b", "k", "c", "a"}, model->IdentifierList.get());
  ASSERT_EQ(m.Identifiers.size(), 4u);
  EXPECT_EQ(m.Identifiers[3].Further, std::vector<std::string>{"x"});
  EXPECT_EQ(m.Values, (std::vector<std::vector<double>>{{2.0, 250.0, 0.0, 1.0}, {4.0, 250.0, 0.0, 3.0}}));
}

// the check against a model: all there, no word; missing ones go after Yes,
// stay after Ignore
TEST_F(IdentMacros, TheCheckAgainstAModel) {
  auto model = ReadModel("with main; version=70 ;\nwith const;\n  cnst=(m# 1);\n  cnst=(k# 100);\nwith end;\n");
  std::vector<std::string> asked;
  int32_t answer = mrYes;
  foundation::Services().MessageBox = [&](const TMessageRequest& r, bool&) {
    asked.push_back(r.Msg);
    return answer;
  };
  TIdentMacros m;
  m.Name = "Load";
  m.Identifiers = {{"m", {}}, {"K", {}}};
  m.Values = {{1.0, 2.0}, {3.0, 4.0}};
  EXPECT_FALSE(m.Verify(*model));
  EXPECT_TRUE(asked.empty());
  m.Identifiers.push_back({"gone", {}});
  for (auto& row : m.Values) row.push_back(9.0);
  answer = mrIgnore;
  EXPECT_FALSE(m.Verify(*model));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].find("Load"), std::string::npos);
  EXPECT_NE(asked[0].find("\n  gone"), std::string::npos);
  EXPECT_EQ(m.Identifiers.size(), 3u);
  answer = mrYes;
  EXPECT_TRUE(m.Verify(*model));
  EXPECT_EQ(m.Identifiers.size(), 2u);
  EXPECT_EQ(m.Values, (std::vector<std::vector<double>>{{1.0, 2.0}, {3.0, 4.0}}));
  foundation::Services().MessageBox = nullptr;
}

}  // namespace
}  // namespace qw::testing_sim

// Broken variable list files: each read says in one message what it skipped,
// and every page and variable outside the broken part is read.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "foundation/services.h"
#include "foundation/text_utils.h"
#include "results/variable_info.h"
#include "results/variable_list.h"
#include "tests/common/test_util.h"

namespace qw {
namespace {

// the text of a list of three variables a, b, c on the pages "P1" (a, b) and "P2" (c)
std::vector<std::string> GoodText() {
  TVariableList l;
  l.Pages[0]->PageCaption = "P1";
  l.Pages.Add(std::make_unique<TVarPageInfo>());
  l.Pages[1]->PageCaption = "P2";
  int page = 0;
  for (const char* n : {"a", "b", "c"}) {
    auto v = std::make_unique<TVariableInfo>();
    v->v_type = 4;
    v->v_nr = 1997;
    v->v_ident = n;
    l.Pages[std::string(n) == "c" ? 1 : page]->AddVariable(std::move(v));
  }
  return l.SaveToLines();
}

// the line index of the first line that holds text, from a start
size_t Find(const std::vector<std::string>& lines, const std::string& text, size_t from = 0) {
  for (size_t i = from; i < lines.size(); ++i)
    if (lines[i].find(text) != std::string::npos) return i;
  return lines.size();
}

TEST(BrokenListFiles, EachReadSaysWhatItSkippedAndKeepsTheRest) {
  ASSERT_TRUE(LoadResFile(test::BinFolder() + "/qw.rsc"));
  std::vector<std::string> shown;
  foundation::Services().MessageBox = [&](const TMessageRequest& r, bool&) {
    shown.push_back(r.Msg);
    return mrOk;
  };
  const std::vector<std::string> good = GoodText();
  struct Case {
    const char* what;
    const char* after;  // the broken lines go before the first line holding this text
    std::vector<std::string> broken;
    const char* skipped;  // what the message names
  };
  const std::vector<Case> cases = {
      {"a page statement it does not know", "functional=", {"  colour=red;"}, "colour=red"},
      {"a page statement without a value", "functional=", {"  nonsense;"}, "nonsense"},
      {"a broken variable between two", "with grvar;", {"with grvar;", "  type=nonsense;", "  name=x;"},
       "type=nonsense"},
      {"a block the list does not know", "with grvar;", {"with body1; name=\"B\";", "  m=1;"}, "with body1"},
      {"a variable with a bad number", "with page;", {"with grvar;", "  index=x;"}, "index=x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> text = good;
    // put the broken part after the first variable's block (or the first page line)
    size_t at = Find(text, c.after, Find(text, "with grvar;") + 1);
    if (std::string(c.after) == "functional=") at = Find(text, c.after) + 1;
    ASSERT_LT(at, text.size());
    text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c.broken.begin(), c.broken.end());
    shown.clear();
    TVariableList l;
    EXPECT_FALSE(l.LoadFromLines(text, "broken.var", 1));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("broken.var"), std::string::npos) << shown[0];
    EXPECT_NE(shown[0].find(c.skipped), std::string::npos) << shown[0];
    // nothing else is lost
    ASSERT_EQ(l.TotalVarCount(), 3) << JoinLinesCRLF(text);
    EXPECT_EQ(l.VariableAt(0)->v_ident, "a");
    EXPECT_EQ(l.VariableAt(1)->v_ident, "b");
    EXPECT_EQ(l.VariableAt(2)->v_ident, "c");
    ASSERT_EQ(l.Pages.Count(), 2);
    EXPECT_EQ(l.Pages[0]->PageCaption, "P1");
    EXPECT_EQ(l.Pages[1]->PageCaption, "P2");
    EXPECT_EQ(l.Pages[1]->VarsList.Count(), 1);
  }
  // the good text reads whole and says nothing
  shown.clear();
  TVariableList l;
  EXPECT_TRUE(l.LoadFromLines(good, "good.var", 1));
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(l.SaveToLines(), good);
  foundation::Services().MessageBox = nullptr;
  FreeResTable();
}

}  // namespace
}  // namespace qw

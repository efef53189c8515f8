// The pages of a variable list in its ".var" text: the page statements, the
// page's filter record (a new page has the process's default one, a file's
// page the record its statements give), and a statement the page does not
// know, which refuses the file.
#include <gtest/gtest.h>

#include <string>

#include "foundation/text_utils.h"
#include "results/filter_record.h"
#include "results/variable_list.h"
#include "tests/common/test_util.h"
#include "tests/simulation/run_fixture.h"

namespace qw::testing_sim {
namespace {

class VariablePages : public RunFixture {
 protected:
  void TearDown() override {
    DefaultFilterParam = savedDefault;
    RunFixture::TearDown();
  }
  // the page block of a saved list, from its "with page;" to the next block
  static std::string PageBlock(const std::string& text, size_t page = 0) {
    size_t at = 0;
    for (size_t i = 0; i <= page; ++i) at = text.find("with page;", i == 0 ? 0 : at + 1);
    if (at == std::string::npos) return "";
    const size_t end = text.find("with ", at + 1);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
  }
  std::string Saved(TVariableList& list) {
    const std::string file = dir.File("saved.var");
    EXPECT_TRUE(list.SaveToFile(file));
    return test::ReadFile(file);
  }
  TFilterParam savedDefault = DefaultFilterParam;
  test::TempDir dir{"qwpages"};
};

// a new page takes the process's default filter record, as the settings left it,
// and writes it with the page
TEST_F(VariablePages, ANewPageHasTheDefaultFilterRecord) {
  DefaultFilterParam = {TFilterType::High_Butterworth, 1.5, 40.0, TPassType::FractionValue, 6, false};
  TVarPageInfo page;
  EXPECT_TRUE(FilterParamsEqual(page.pFilterParam, DefaultFilterParam));
  TVariableList list;
  list.Pages.Add(std::make_unique<TVarPageInfo>());
  const std::string text = Saved(list);
  for (size_t p = 0; p < 2; ++p)
    EXPECT_EQ(PageBlock(text, p).substr(PageBlock(text, p).find("  unit=0;\r\n") + 11),
              "  filtertype=high_butterworth;\r\n  lowfreq=1.5;\r\n  highfreq=40;\r\n  passtype=fractionvalue;\r\n"
              "  filterorder=6;\r\n")
        << text;
  // a page of a file without filter statements has the default record too
  TVariableList read;
  ASSERT_TRUE(read.LoadFromLines(SplitTextLines("var\r\nwith page;\r\n  name=\"A\";\r\nwith end;\r\n"), "a.var", 1)) << Log();
  ASSERT_EQ(read.Pages.Count(), 1);
  EXPECT_TRUE(FilterParamsEqual(read.Pages[0]->pFilterParam, DefaultFilterParam));
}

// the filter statements of a file's page make its record, which it writes back
TEST_F(VariablePages, APagesFilterStatementsAreItsRecord) {
  const std::string block =
      "with page;\r\n  name=\"Forces\";\r\n  functional=Max;\r\n  unit=1;\r\n  usefilter=true;\r\n"
      "  filtertype=band_pass;\r\n  lowfreq=2;\r\n  highfreq=8.5;\r\n  passtype=absolutevalue;\r\n  filterorder=4;\r\n";
  TVariableList list;
  ASSERT_TRUE(list.LoadFromLines(SplitTextLines("var\r\n" + block + "with end;\r\n"), "a.var", 1)) << Log();
  ASSERT_EQ(list.Pages.Count(), 1);
  const TFilterParam& f = list.Pages[0]->pFilterParam;
  EXPECT_EQ(f.FilterType, TFilterType::Band_Pass);
  EXPECT_EQ(f.LowFreq, 2.0);
  EXPECT_EQ(f.HighFreq, 8.5);
  EXPECT_EQ(f.PassType, TPassType::AbsoluteValue);
  EXPECT_EQ(f.FilterOrder, 4);
  EXPECT_TRUE(list.Pages[0]->UseFrequencyFilter);
  EXPECT_EQ(PageBlock(Saved(list)), block);
  // pages with other records are not equal; copying the filter gives every page the record
  list.Pages.Add(std::make_unique<TVarPageInfo>());
  list.Pages[1]->DefaultFunctional = "Max";
  list.Pages[1]->DefaultUnit = 1;
  EXPECT_FALSE(list.Pages[1]->EqualTo(*list.Pages[0]));
  list.AssignParams(0, 0);
  EXPECT_TRUE(list.Pages[1]->EqualTo(*list.Pages[0]));
}

// a page statement that is neither a page key nor a filter key refuses the
// file (error 7), as a bad filter number does; nothing of it is written back
TEST_F(VariablePages, AnUnknownPageStatementRefusesTheFile) {
  struct TCase {
    const char* statement;
  };
  const TCase cases[] = {{"colour=red"}, {"filtertyp=low_pass"}, {"lowfreq=fast"}, {"filterorder=2.5x"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.statement);
    log.clear();
    const std::string file = dir.File("bad.var");
    test::WriteFile(file, std::string("var\r\nwith page;\r\n  name=\"A\";\r\n  ") + c.statement +
                              ";\r\nwith grvar;\r\n  name=x;\r\nwith end;\r\n");
    TVariableList list;
    EXPECT_FALSE(list.LoadFromFile(file));
    // the message names the statement
    EXPECT_EQ(Count(c.statement), 1) << Log();
    // what the list writes holds no trace of it
    EXPECT_EQ(Saved(list).find(c.statement), std::string::npos);
  }
}

}  // namespace
}  // namespace qw::testing_sim

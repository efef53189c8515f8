// The graph text file: numbered lines, quotes and line breaks.
#include <gtest/gtest.h>

#include "results/graphs/graph_texts.h"

namespace qw {
namespace {

TEST(GraphTexts, LinesQuotesAndBreaks) {
  LoadGraphResLines({"$ comment", "", "  30001=First  ", "30002=\"two\\nlines\"", "abc=skipped",
                     "29999=below", "30003= spaced", "30004"});
  EXPECT_EQ(GetGraphResText(30001), "First");
  EXPECT_EQ(GetGraphResText(30002), "two\r\nlines");
  EXPECT_EQ(GetGraphResText(30003), " spaced");  // the text after "=" is kept untrimmed
  EXPECT_EQ(GetGraphResText(30004), "");         // no entry
  EXPECT_EQ(GetGraphResText(30000), "");
  EXPECT_EQ(GetGraphResText(29999), "");
  // ids beyond the count of entries are dropped
  LoadGraphResLines({"30001=a", "30005=e"});
  EXPECT_EQ(GetGraphResText(30001), "a");
  EXPECT_EQ(GetGraphResText(30005), "");
  // the program's file holds the texts the windows use
  ASSERT_TRUE(LoadProgramGraphResFile());
  EXPECT_FALSE(GetGraphResText(30001).empty());
  EXPECT_FALSE(GetGraphResText(30004).empty());
  EXPECT_FALSE(GetGraphResText(30021).empty());
  EXPECT_FALSE(GetGraphResText(30026).empty());
}

}  // namespace
}  // namespace qw

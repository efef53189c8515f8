#include <gtest/gtest.h>

#include <vector>

#include "foundation/inline_list.h"

using namespace qw;

// the list reads back what was added, in order, below, at and past the
// entries it keeps in place (where it moves them to the heap)
TEST(InlineList, KeepsTheOrderOfItsEntriesAcrossTheMoveToTheHeap) {
  for (int count : {0, 1, 3, 4, 5, 9}) {
    TInlineList<int, 4> list;
    std::vector<int> added;
    for (int k = 0; k < count; ++k) {
      list.Add(10 * k + 1);
      added.push_back(10 * k + 1);
    }
    const auto items = list.Items();
    EXPECT_EQ(std::vector<int>(items.begin(), items.end()), added) << count << " entries";
  }
}

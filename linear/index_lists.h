#pragma once
// Text utilities of the index lists: a list of numbers and ranges typed by
// the user ("1-15, 17, 25..40") as integers, a long expression broken into
// lines, and a list entry as a multi-line hint.
#include <cstdint>
#include <string>
#include <vector>

namespace qw {

// Text (consumed) into Values (at most MaxCount); Status 0 success, 1 a syntax
// error, 2 more than MaxCount values, 3 MaxCount below 1
void ParseIndexList(std::string& Text, std::vector<int32_t>& Values, int32_t MaxCount, int32_t& Status,
                    int32_t& Count);
// CR LF breaks after an operator or bracket at or before column 80 (the limit doubles where none is)
std::string WrapExpressionText(std::string Text);
// every "|" and ";" becomes a CR LF break (none after the last one)
std::string SplitHintText(const std::string& Text);

}  // namespace qw

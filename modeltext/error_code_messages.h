#pragma once
// Messages of the numeric error codes of model checking and simulation.
// This table is its own: the reader's code-to-message table is another.
#include <cstdint>
#include <string>

namespace qw {

// message number of an error code; 387 for a code without an entry
int32_t ErrorCodeMessageNumber(int32_t Code);

// Shows the message of Code. With a non-empty Name the text of a known code
// is a format with Name as its one string argument. Kind 1: an error box with
// OK, 2: information with OK, 3: a confirmation with Yes and No; any other
// kind shows nothing. True only for a Yes to kind 3.
bool ShowErrorByCode(int32_t Code, const std::string& Name, int32_t Kind);

// Text with its first string placeholder ("%s" or "%0:s") replaced by Arg and
// "%%" read as "%"; any other "%" stays as it is, and a text without a
// placeholder comes back unchanged: no text can make it fail.
std::string FormatOneString(const std::string& Text, const std::string& Arg);

// Text with its first "%s" replaced by A and the next one after A by B: a
// name that holds "%s" stays as it is. Without a "%s" Text comes back.
std::string FormatTwoStrings(const std::string& Text, const std::string& A, const std::string& B);

}  // namespace qw

#pragma once
// Statement values of the block text syntax: readers that turn a value text
// into a number, flag or string, writers that append "key=value; " items to
// the last line of a text, and a few text helpers of the same family.
//
// The readers never raise: they set the caller's error flag to 1 (never
// clear it) and return the value stated. Numbers always use "." whatever
// the process locale.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qw {

class TReadUtil;

// ---- readers ----

// blanks removed; empty gives 0; digits, "+", "-", ".", "E", "e" only, not
// beginning with "e"; the integer after an "e" must lie in -100..100
double StrToFloatValue(const std::string& text, int32_t& error);
// blanks removed; decimal with optional sign; empty gives 0
int32_t StrToIntValue(const std::string& text, int32_t& error);
// blanks removed; hexadecimal digits (up to 32 bits)
int32_t HexStrToIntValue(const std::string& text, int32_t& error);
// "true" or "false" in any letter case
bool StrToBoolValue(const std::string& text, int32_t& error);
// the text trimmed, without one pair of enclosing double quotes
std::string UnquoteValue(const std::string& text, std::string& result);

// ---- writers: append to the last line of lines (which must hold one) ----

// name=number; (" 1.5E2", " 1.", "-2.5E-4", "0"; 0, NaN and infinities give "0")
void WriteFloatParam(std::vector<std::string>& lines, const std::string& name, double value);
// name=value; with the value as it stands
void WriteStringParam(std::vector<std::string>& lines, const std::string& value, const std::string& name);
// name=True; or name=False;
void WriteBoolParam(std::vector<std::string>& lines, bool value, const std::string& name);
// name=decimal integer;
void WriteIntParam(std::vector<std::string>& lines, int32_t value, const std::string& name);

// ---- text helpers ----

// items of a brace list "{a, b, c}", trimmed; empty items between commas are kept
std::vector<std::string> SplitBraceList(const std::string& text);
// deletes every "{" and "}"
void RemoveBraces(std::string& text);
// puts prefix in front of every line from fromIndex (0-based) to the last
void PrefixLines(std::vector<std::string>& lines, const std::string& prefix, int32_t fromIndex);
// adds the lines of a text file (NUL read as a blank); false when the file
// does not exist or cannot be read, or lines is null
bool LoadTextLines(const std::string& fileName, std::vector<std::string>* lines);
// error box: message 347 followed by the statement the reader last joined
void ShowBadParameterMessage(const TReadUtil& reader);
// the file's first command opens a block of the keyword table other than "end"
bool IsModelTextFile(const std::string& fileName);
// the file named by a statement value, looked up by its name in the model
// folder and in the folder of the current model object when it does not exist
void ResolveDataFilePath(const std::string& value, const std::string& modelFolder, std::string& fileName);

}  // namespace qw

#pragma once
// Text helpers shared by every library: ASCII letter case, trimming, the
// decoding of text files, line splitting and locale-free number text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qw {

// letter case of A-Z/a-z only; other bytes (UTF-8 included) stay as they are
std::string LowerCase(std::string_view s);
std::string UpperCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);  // case-insensitive equality
bool StartsText(std::string_view prefix, std::string_view s);  // case-insensitive prefix
int CompareText(std::string_view a, std::string_view b);  // case-insensitive order

// Pascal's Trim family: removes blanks and control characters (<= U+0020)
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// Text file bytes to UTF-8: a byte-order mark (UTF-8, UTF-16 LE/BE) decides,
// else valid UTF-8 is taken as it is, else the bytes are Windows-1251.
std::string DecodeText(std::string_view bytes);
std::string Cp1251ToUtf8(std::string_view bytes);
bool IsValidUtf8(std::string_view bytes);
// appends one code point as UTF-8 (one to four bytes; no check of the value)
void AppendUtf8(std::string& out, uint32_t cp);

// Splits text into lines at CR LF, LF or CR, as a text file is read: a final
// line end does not start another line.
std::vector<std::string> SplitTextLines(std::string_view text);

// Joins lines, each one ended by CR LF.
std::string JoinLinesCRLF(const std::vector<std::string>& lines);

// Locale-free conversions ("." is always the decimal separator).
bool TryStrToFloat(std::string_view s, double& value);  // whole text must convert
bool TryStrToInt(std::string_view s, int& value);        // decimal, optional sign
std::string IntToStr(long long v);
// shortest text that reads back to the same double ("1.5", "1e-05", "0")
std::string FloatToStrShort(double v);

}  // namespace qw

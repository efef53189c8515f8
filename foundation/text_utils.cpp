/*
 * Turns raw text bytes into UTF-8 strings and converts between text and numbers without consulting
 * the locale. Decoding tries byte-order marks first, then UTF-8 validity, then the single-byte
 * fallback, and the paths that transcode build their output through one code point encoder. The
 * text comparisons share a single ASCII case fold, so they agree on what counts as equal. Line
 * splitting walks the text with two search cursors, and decimal parsing tries a cheap exact route
 * before the general library conversion. No state is kept between calls.
 */
#include "foundation/text_utils.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace qw {

namespace {

// The two cases of an ASCII letter lie 32 apart. Bytes from 0x80 up fall outside the tested range
// whether char is signed or not, so multi-byte UTF-8 characters survive folding.
inline char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
inline char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Windows-1251, bytes 0x80..0xBF (0xC0..0xFF are U+0410..U+044F)
const uint16_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

std::string Utf16ToUtf8(std::string_view b, bool bigEndian) {
  std::string out;
  out.reserve(b.size());
  // An odd trailing byte is dropped here, since it cannot form a 16-bit unit.
  size_t n = b.size() / 2;
  auto unit = [&](size_t i) -> uint32_t {
    auto lo = static_cast<unsigned char>(b[2 * i + (bigEndian ? 1 : 0)]);
    auto hi = static_cast<unsigned char>(b[2 * i + (bigEndian ? 0 : 1)]);
    return (static_cast<uint32_t>(hi) << 8) | lo;
  };
  for (size_t i = 0; i < n; ++i) {
    uint32_t u = unit(i);
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < n) {
      uint32_t v = unit(i + 1);
      if (v >= 0xDC00 && v < 0xE000) {
        // Each half of a pair carries ten bits above the 0x10000 base: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600. The extra increment below skips the low half just used.
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
        ++i;
        continue;
      }
    }
    // A surrogate without its partner becomes the replacement character. The unit after it has not
    // been consumed, so it is still decoded in its own right.
    if (u >= 0xD800 && u < 0xE000) u = 0xFFFD;
    AppendUtf8(out, u);
  }
  return out;
}

}  // namespace

// The lead byte tells the length and the following bytes carry six bits apiece, high bits first.
// U+20AC takes the three-byte branch: 0xE0 | 2, 0x80 | 0x02, 0x80 | 0x2C, that is E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = Lower(c);
  return r;
}

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = Upper(c);
  return r;
}

bool SameText(std::string_view a, std::string_view b) {
  // Folding never changes the length, so unequal sizes settle the answer and keep b[i] in range
  // below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool StartsText(std::string_view prefix, std::string_view s) {
  // The size test must come first: substr would quietly shorten the range for a short s. An empty
  // prefix matches any text.
  return s.size() >= prefix.size() && SameText(prefix, s.substr(0, prefix.size()));
}

int CompareText(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    // The unsigned casts make bytes from 0x80 up sort after ASCII on every platform. When one text
    // is a prefix of the other, the shorter sorts first.
    auto x = static_cast<unsigned char>(Lower(a[i])), y = static_cast<unsigned char>(Lower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string Trim(std::string_view s) {
  // The casts in these loops matter where char is signed: UTF-8 bytes would be negative there and
  // be trimmed as blanks. For an all-blank text b meets e and the result is empty.
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

std::string TrimLeft(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(0, e));
}

bool IsValidUtf8(std::string_view b) {
  size_t i = 0, n = b.size();
  while (i < n) {
    // runs of ASCII eight bytes at a time
    while (i + 8 <= n) {
      uint64_t w;
      // memcpy reads the word without any alignment demand on the data. The mask then tests the
      // top bit of all eight bytes at once, so byte order plays no part.
      std::memcpy(&w, b.data() + i, 8);
      if (w & 0x8080808080808080u) break;
      i += 8;
    }
    if (i >= n) break;
    auto c = static_cast<unsigned char>(b[i]);
    // Reached for ASCII bytes that share a word with a non-ASCII one, and for the last few bytes
    // of the text.
    if (c < 0x80) {
      ++i;
      continue;
    }
    int len;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07;
    else return false;
    // A sequence cut off by the end of the text is invalid; this test also keeps the reads of b[i
    // + k] in bounds.
    if (i + len > n) return false;
    for (int k = 1; k < len; ++k) {
      auto d = static_cast<unsigned char>(b[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      // Gathers the value so the range test below can judge it: C0 AF yields 0x2F, which fits in
      // one byte and is therefore refused as overlong.
      cp = (cp << 6) | (d & 0x3F);
    }
    // overlong forms, surrogates and values above U+10FFFF are invalid
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp < 0xE000))
      return false;
    i += len;
  }
  return true;
}

std::string Cp1251ToUtf8(std::string_view b) {
  std::string out;
  // Two bytes per input byte is an estimate; code points from 0x800 up need three, and the string
  // grows if required.
  out.reserve(b.size() * 2);
  for (char ch : b) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) out += ch;
    else if (c >= 0xC0) AppendUtf8(out, 0x0410 + (c - 0xC0));
    else AppendUtf8(out, kCp1251High[c - 0x80]);
  }
  return out;
}

std::string DecodeText(std::string_view b) {
  if (b.size() >= 3 && static_cast<unsigned char>(b[0]) == 0xEF && static_cast<unsigned char>(b[1]) == 0xBB &&
      static_cast<unsigned char>(b[2]) == 0xBF)
    return std::string(b.substr(3));
  if (b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xFE)
    return Utf16ToUtf8(b.substr(2), false);
  if (b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xFE && static_cast<unsigned char>(b[1]) == 0xFF)
    return Utf16ToUtf8(b.substr(2), true);
  // The single-byte decoding has to come last, because it accepts any bytes and would never let
  // another choice be tried. Empty input counts as valid UTF-8 and gives an empty string.
  if (IsValidUtf8(b)) return std::string(b);
  return Cp1251ToUtf8(b);
}

namespace {

// the place of the next c at or after from, else the end (memchr's pace)
size_t NextOf(std::string_view text, size_t from, char c) {
  // Callers pass the position after a match, which may be the end of the text. Returning early
  // keeps the length given to memchr from being zero or wrapping around.
  if (from >= text.size()) return text.size();
  const void* p = std::memchr(text.data() + from, c, text.size() - from);
  return p ? static_cast<size_t>(static_cast<const char*>(p) - text.data()) : text.size();
}

size_t CountOf(std::string_view text, char c) {
  size_t n = 0;
  for (size_t i = NextOf(text, 0, c); i < text.size(); i = NextOf(text, i + 1, c)) ++n;
  return n;
}

}  // namespace

std::vector<std::string> SplitTextLines(std::string_view text) {
  std::vector<std::string> lines;
  // room for every line at once: "\r\n", "\n" and "\r" each end one
  lines.reserve(std::max(CountOf(text, '\n'), CountOf(text, '\r')) + 1);
  const size_t n = text.size();
  size_t start = 0;
  // the next line feed and the next carriage return, each found again once passed
  size_t lf = NextOf(text, 0, '\n'), cr = NextOf(text, 0, '\r');
  while (start < n) {
    // The nearer cursor ends the current line. For "a\r\n\nb" the ends found are 1 and 3, giving
    // "a", an empty line and "b".
    const size_t i = std::min(lf, cr);
    if (i >= n) break;
    lines.emplace_back(text.substr(start, i - start));
    size_t next = i + 1;
    if (text[i] == '\r' && next < n && text[next] == '\n') ++next;
    start = next;
    // A cursor searches again only once the line start has passed it, so long stretches without
    // one of the two characters are not rescanned for each line.
    if (lf < start) lf = NextOf(text, start, '\n');
    if (cr < start) cr = NextOf(text, start, '\r');
  }
  if (start < n) lines.emplace_back(text.substr(start));
  return lines;
}

std::string JoinLinesCRLF(const std::vector<std::string>& lines) {
  size_t total = 0;
  // Counts the two line-end bytes of each line, so the reserved size is exact and the appends
  // below do not reallocate.
  for (const auto& l : lines) total += l.size() + 2;
  std::string r;
  r.reserve(total);
  for (const auto& l : lines) {
    r += l;
    r += "\r\n";
  }
  return r;
}

namespace {

// "digits", "digits.digits", "digits." or ".digits" whose digits make an
// integer below 2^53 with at most 22 of them after the point: one exact
// integer divided by an exact power of ten, so rounded once, as the general
// conversion rounds it. False for any other text (the general path reads it).
bool ShortDecimal(const char* b, const char* e, double& value) {
  // 1e22 is the largest power of ten that a double holds exactly, hence the end of the table.
  static constexpr double kPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  uint64_t m = 0;
  int digits = 0, after = -1;
  for (const char* p = b; p != e; ++p) {
    const char c = *p;
    if (c >= '0' && c <= '9') {
      // The limit of 16 digits, leading zeros included, keeps m from overflowing and the table
      // index at most 16.
      if (++digits > 16) return false;
      m = m * 10 + static_cast<uint64_t>(c - '0');
      if (after >= 0) ++after;
    } else if (c == '.' && after < 0) {
      after = 0;
    } else {
      return false;
    }
  }
  // Integers up to 2^53 convert to double exactly, which leaves the division as the one rounding
  // step. "1.25" gives m = 125 and after = 2, so 125 / 100.
  if (digits == 0 || m > (uint64_t{1} << 53)) return false;
  const double v = static_cast<double>(m);
  value = after > 0 ? v / kPow10[after] : v;
  return true;
}

}  // namespace

// Leaves value untouched on failure, so a caller can preset a default.
bool TryStrToFloat(std::string_view s, double& value) {
  if (s.empty()) return false;
  const char* b = s.data();
  const char* e = b + s.size();
  if (*b == '+') {  // from_chars takes no leading plus
    ++b;
    // Without this test "+-5" would pass, since the rest of the text is a valid negative number.
    if (b != e && *b == '-') return false;
  }
  // digits or a point must follow the sign: no "inf" or "nan" texts
  const char* d = (b != e && *b == '-') ? b + 1 : b;
  if (d == e || !((*d >= '0' && *d <= '9') || *d == '.')) return false;
  double v = 0;
  // the usual short decimals without the general conversion
  if (ShortDecimal(d, e, v)) {
    // The digits were read from after the minus, so the sign is put back here; "-0" keeps its
    // negative zero.
    value = d != b ? -v : v;
    return true;
  }
  // Starts again from b because from_chars reads the minus itself. It takes exponents and long
  // digit strings; trailing characters or a result out of range make the call fail.
  auto r = std::from_chars(b, e, v, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != e) return false;
  value = v;
  return true;
}

// A number that does not fit in int fails like malformed text does, and value keeps its old
// content in either case.
bool TryStrToInt(std::string_view s, int& value) {
  if (s.empty()) return false;
  const char* b = s.data();
  const char* e = b + s.size();
  if (*b == '+') {
    ++b;
    if (b != e && *b == '-') return false;
  }
  if (b == e) return false;
  int v = 0;
  auto r = std::from_chars(b, e, v, 10);
  if (r.ec != std::errc() || r.ptr != e) return false;
  value = v;
  return true;
}

std::string IntToStr(long long v) {
  // Ample for the sign and digits of a 64-bit number, so the error code needs no test. to_chars
  // writes no terminator; r.ptr marks the end.
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string FloatToStrShort(double v) {
  // The shortest form of a double needs at most 24 characters, as in -1.7976931348623157e+308.
  // Infinities and NaN become words that TryStrToFloat refuses, so only finite values make the
  // round trip.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace qw

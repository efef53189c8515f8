/*
 * Parses number lists typed by the user and breaks long texts into lines. ParseIndexList eats its
 * text from the left, a number and then the separator after it; the separator decides whether the
 * next number stands alone or closes a range. The functions share no state.
 */
#include "linear/index_lists.h"

#include <cctype>
#include <string>

namespace qw {

namespace {

void TrimLeft(std::string& t) {
  size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  t.erase(0, i);
}

// a number at the start of t: optional sign, digits up to 32767; false without a digit
bool ReadIndexNumber(std::string& t, int32_t& value) {
  TrimLeft(t);
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && t[i] == '-') {
    negative = true;
    ++i;
  } else if (i < t.size() && t[i] == '+') {
    ++i;
  }
  int32_t v = 0;
  size_t digits = 0;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
    const int32_t next = v * 10 + (t[i] - '0');
    if (next > 32767) break;
    v = next;
    ++i;
    ++digits;
  }
  // Only leading blanks are gone from t here; a lone sign stays, so the caller sees leftover text
  // and reports an error.
  if (digits == 0) return false;
  // a number too large for the range stops before its next digit, which is then an error
  t.erase(0, i);
  TrimLeft(t);
  value = negative ? -v : v;
  return true;
}

}  // namespace

void ParseIndexList(std::string& Text, std::vector<int32_t>& Values, int32_t MaxCount, int32_t& Status,
                    int32_t& Count) {
  Count = 0;
  if (MaxCount < 1) {
    Status = 3;
    return;
  }
  Status = 0;
  // Values may grow but does not shrink; its first Count entries are the result.
  if (static_cast<int32_t>(Values.size()) < MaxCount) Values.resize(static_cast<size_t>(MaxCount), 0);
  TrimLeft(Text);
  if (Text.empty()) return;
  bool range = false;
  int32_t last = 0;
  auto append = [&](int32_t v) {
    if (Count >= MaxCount) {
      Status = 2;
      return false;
    }
    Values[static_cast<size_t>(Count++)] = v;
    return true;
  };
  while (true) {
    int32_t v = 0;
    if (!ReadIndexNumber(Text, v)) {
      if (Text.empty()) return;  // a trailing comma
      Status = 1;
      return;
    }
    if (range) {
      // The start of the range is already stored, so counting begins one past it, up or down:
      // "3-1" adds 2 and 1, "5-5" adds nothing.
      const int32_t step = v >= last ? 1 : -1;
      for (int32_t x = last + step; step > 0 ? x <= v : x >= v; x += step)
        if (!append(x)) return;
    } else if (!append(v)) {
      return;
    }
    last = v;
    TrimLeft(Text);
    if (Text.empty()) return;
    const char c = Text[0];
    Text.erase(0, 1);
    if (c == ',') {
      range = false;
      continue;
    } else if (c == '-') {
      // A second range without a comma, as in "1-3-5", is an error, and so is "-" after a negative
      // number; "-3..2" is accepted.
      if (range || last < 0) {
        Status = 1;
        return;
      }
      range = true;
      TrimLeft(Text);
      if (Text.empty() || Text[0] == '+' || Text[0] == '-') {
        Status = 1;
        return;
      }
    } else if (c == '.') {
      TrimLeft(Text);
      if (range || Text.empty() || Text[0] != '.') {
        Status = 1;
        return;
      }
      Text.erase(0, 1);
      range = true;
    } else {
      Status = 1;
      return;
    }
  }
}

std::string WrapExpressionText(std::string Text) {
  std::string out;
  size_t limit = 80;
  while (Text.size() > limit) {
    size_t p = std::string::npos;
    // Scans back from the limit, so the line is as long as the limit allows and the operator stays
    // at its end.
    for (size_t i = limit; i > 0; --i)
      if (std::string("()*+-/").find(Text[i - 1]) != std::string::npos) {
        p = i;
        break;
      }
    if (p == std::string::npos) {
      limit *= 2;
      continue;
    }
    out += Text.substr(0, p) + "\r\n";
    Text.erase(0, p);
  }
  return out + Text;
}

std::string SplitHintText(const std::string& Text) {
  std::string out;
  for (size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    if (c == '|' || c == ';') {
      if (i + 1 < Text.size()) out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace qw

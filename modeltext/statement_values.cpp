/*
 * Turns the text of statement values into numbers, flags and lists, and writes values back as
 * "name=value; " pieces. The converters report a failure by setting error to 1 and never clear it,
 * so a caller clears it first and may check once after several calls. The writers extend the last
 * entry of lines, which must exist. The other functions load text and find the data files that
 * values name.
 */
#include "modeltext/statement_values.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "foundation/app_globals.h"
#include "foundation/messages.h"
#include "foundation/qw_exception.h"
#include "foundation/text_utils.h"
#include "modeltext/read_util.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace qw {

namespace {

std::string WithoutBlanks(const std::string& text) {
  std::string s = text;
  RemoveBlanks(s);
  return s;
}

// An empty list throws here, so each Write function needs a line to have been started before it.
std::string& LastLine(std::vector<std::string>& lines) {
  if (lines.empty()) throw EListError("List index out of bounds (-1)");
  return lines.back();
}

// 12 significant digits: sign or blank, mantissa without trailing zeros,
// "E" and the shortest exponent when it is not 0
std::string FloatParamText(double value) {
  // Zero, infinities and NaN all become a plain 0, without the leading blank that positive values
  // get.
  if (value == 0 || !std::isfinite(value)) return "0";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 11);
  std::string s(buf, r.ptr);  // "-1.50000000000e+02"
  size_t e = s.find('e');
  std::string mantissa = s.substr(0, e);
  std::string expText = s.substr(e + 1);
  // from_chars accepts no plus sign; with it left in, the exponent would stay 0 and be lost.
  if (!expText.empty() && expText[0] == '+') expText.erase(0, 1);
  int exponent = 0;
  std::from_chars(expText.data(), expText.data() + expText.size(), exponent);
  // The trimming below stops at the decimal point, which stays: -150 gives "-1.5E2", 100 gives "
  // 1.E2" and 5 gives " 5.".
  if (mantissa[0] != '-') mantissa.insert(0, " ");
  while (mantissa.size() >= 2 && mantissa.back() == '0') mantissa.pop_back();
  if (exponent != 0) mantissa += "E" + IntToStr(exponent);
  return mantissa;
}

bool IsRegularFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

}  // namespace

double StrToFloatValue(const std::string& text, int32_t& error) {
  std::string s = WithoutBlanks(text);
  if (s.empty()) return 0;
  // This filter keeps words such as inf and nan from reaching the conversion; empty text has
  // already returned 0 without an error.
  for (char c : s) {
    bool ok = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e';
    if (!ok) {
      error = 1;
      return 0;
    }
  }
  if (s[0] == 'e') {
    error = 1;
    return 0;
  }
  size_t pe = s.find('e');
  if (pe != std::string::npos) {
    int x = 0;
    // The exponent after e must be a whole number from -100 to 100. For 1e101 error becomes 1, yet
    // the conversion below still runs.
    if (!TryStrToInt(std::string_view(s).substr(pe + 1), x) || x < -100 || x > 100) error = 1;
  }
  double v = 0;
  // locale-free; a magnitude outside the range of a double does not convert
  if (!TryStrToFloat(s, v)) {
    error = 1;
    return 0;
  }
  return v;
}

int32_t StrToIntValue(const std::string& text, int32_t& error) {
  std::string s = WithoutBlanks(text);
  if (s.empty()) return 0;
  int v = 0;
  if (!TryStrToInt(s, v)) {
    error = 1;
    return 0;
  }
  return v;
}

// Unlike in the decimal readers, empty text is an error. The digits are read as unsigned 32 bits
// and then cast, so FFFFFFFF gives -1; a 0x prefix fails because parsing stops at the x.
int32_t HexStrToIntValue(const std::string& text, int32_t& error) {
  std::string s = WithoutBlanks(text);
  uint32_t v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v, 16);
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) {
    error = 1;
    return 0;
  }
  return static_cast<int32_t>(v);
}

bool StrToBoolValue(const std::string& text, int32_t& error) {
  if (SameText(text, "true")) return true;
  if (SameText(text, "false")) return false;
  error = 1;
  return false;
}

std::string UnquoteValue(const std::string& text, std::string& result) {
  // cut as a view of the text, copied once (result may be text itself)
  std::string_view t = TrimmedView(text);
  // The size test leaves a lone quote as it is. One pair is removed, and blanks inside it stay.
  if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
  result.assign(t.data(), t.size());
  return result;
}

void WriteFloatParam(std::vector<std::string>& lines, const std::string& name, double value) {
  LastLine(lines).append(name).append("=").append(FloatParamText(value)).append("; ");
}

// Here value comes before name, unlike in WriteFloatParam; both are strings, so swapped arguments
// still compile.
void WriteStringParam(std::vector<std::string>& lines, const std::string& value, const std::string& name) {
  LastLine(lines).append(name).append("=").append(value).append("; ");
}

void WriteBoolParam(std::vector<std::string>& lines, bool value, const std::string& name) {
  LastLine(lines).append(name).append(value ? "=True; " : "=False; ");
}

void WriteIntParam(std::vector<std::string>& lines, int32_t value, const std::string& name) {
  LastLine(lines).append(name).append("=").append(IntToStr(value)).append("; ");
}

// Blanks only the first brace of each kind. Empty items before a comma are kept, an empty last one
// is dropped: {a,,b,} gives a, an empty text and b, while {} gives an empty list.
std::vector<std::string> SplitBraceList(const std::string& text) {
  std::string s = text;
  size_t open = s.find('{');
  if (open != std::string::npos) s[open] = ' ';
  size_t close = s.find('}');
  if (close != std::string::npos) s[close] = ' ';
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    size_t comma = s.find(',', start);
    if (comma == std::string::npos) break;
    items.push_back(Trim(std::string_view(s).substr(start, comma - start)));
    start = comma + 1;
  }
  std::string last = Trim(std::string_view(s).substr(start));
  if (!last.empty()) items.push_back(last);
  return items;
}

void RemoveBraces(std::string& text) {
  std::erase_if(text, [](char c) { return c == '{' || c == '}'; });
}

void PrefixLines(std::vector<std::string>& lines, const std::string& prefix, int32_t fromIndex) {
  for (size_t i = fromIndex > 0 ? static_cast<size_t>(fromIndex) : 0; i < lines.size(); ++i)
    lines[i].insert(0, prefix);
}

// Appends to what lines already holds; on failure nothing is added.
bool LoadTextLines(const std::string& fileName, std::vector<std::string>* lines) {
  if (!lines) return false;
  std::string file = LocateTextFile(fileName);
  std::string bytes;
  if (file.empty() || !platform::ReadWholeFile(file, bytes)) return false;
  for (std::string& l : SplitTextLines(DecodeText(bytes))) {
    for (char& c : l)
      if (c == '\0') c = ' ';
    lines->push_back(std::move(l));
  }
  return true;
}

void ShowBadParameterMessage(const TReadUtil& reader) {
  AppMessageDlg(GetResText(347) + reader.line0, mtError, mbOK);
}

bool IsModelTextFile(const std::string& fileName) {
  TReadUtil reader = TReadUtil::Create(fileName);
  std::string command;
  int32_t p = ReadWithKeyword(reader, command);
  return p != 0 && p != kwEnd;
}

// Tries the name as given, then its last part in the model folder, then in the current object's
// folder; the first regular file wins. When none is found, fileName keeps the unquoted value with
// forward slashes.
void ResolveDataFilePath(const std::string& value, const std::string& modelFolder, std::string& fileName) {
  UnquoteValue(value, fileName);
  for (char& c : fileName)
    if (c == '\\') c = '/';
  if (fileName.empty()) return;
  std::string existing = LocateTextFile(fileName);
  if (!existing.empty()) {
    fileName = existing;
    return;
  }
  // only the name part is looked up, never a path taken from the value
  std::string name = fs::path(fileName).filename().string();
  if (name.empty() || name == "." || name == "..") return;
  std::vector<fs::path> folders;
  std::string folder = modelFolder;
  for (char& c : folder)
    if (c == '\\') c = '/';
  if (fs::path(folder).is_absolute()) folders.emplace_back(folder);
  else folders.push_back(fs::path(DataFolder) / folder);
  if (!ObjectsFolder.empty()) folders.push_back(fs::path(ObjectsFolder) / CurrentObjectName);
  for (const fs::path& f : folders) {
    std::string found = platform::FindFileNoCase(f.string(), name);
    if (!found.empty() && IsRegularFile(f / found)) {
      fileName = (f / found).string();
      return;
    }
  }
}

}  // namespace qw

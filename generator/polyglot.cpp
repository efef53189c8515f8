#include "generator/polyglot.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/text_utils.h"

namespace qw {

int32_t GenerationLanguage = 0;

namespace {

const std::string kMarkers = "~&|@";

std::string Blanks(int32_t n) { return n > 0 ? std::string(static_cast<size_t>(n), ' ') : std::string(); }

// digits without trailing zeros and a dangling point
std::string StripZeros(std::string s) {
  if (s.find('.') == std::string::npos) return s;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

}  // namespace

std::string GeneratedNumber(double value) {
  if (value == 0.0 || !std::isfinite(value)) return value == 0.0 ? "0" : (std::isnan(value) ? "NAN" : (value > 0 ? "INF" : "-INF"));
  // 15 significant digits decide the exponent after rounding
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", value);
  std::string s(buf);
  const size_t e = s.find('e');
  const int exponent = std::atoi(s.c_str() + e + 1);
  if (std::fabs(value) >= 0.00001 && exponent < 15) {
    const int decimals = std::max(0, 14 - exponent);
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return StripZeros(buf);
  }
  return StripZeros(s.substr(0, e)) + "E" + IntToStr(exponent);
}

// ---------------------------------------------------------------- base

TQWPolyglot::TQWPolyglot() {
  TabString = Blanks(FTabSize);
  Splitter = Blanks(FSplitterSize);
}

void TQWPolyglot::SetTabSize(int32_t value) {
  if (value == FTabSize) return;
  FTabSize = value;
  TabString = Blanks(value);
}

void TQWPolyglot::SetSplitterSize(int32_t value) {
  if (value == FSplitterSize) return;
  FSplitterSize = value;
  Splitter = Blanks(value);
}

void TQWPolyglot::Add(const std::string& _astr) {
  FOut += CurrTabString + _astr;
  DataList.push_back(FOut);
  FOut.clear();
}

void TQWPolyglot::NextLine() {
  DataList.emplace_back();
  FOut.clear();
}

void TQWPolyglot::TabRight() { CurrTabString += TabString; }

void TQWPolyglot::TabLeft() {
  if (FTabSize <= 0 || CurrTabString.size() < static_cast<size_t>(FTabSize)) return;
  CurrTabString.resize(CurrTabString.size() - static_cast<size_t>(FTabSize));
}

void TQWPolyglot::ClearOut() {
  FOut.clear();
  CurrTabString.clear();
  name.clear();
  DataList.clear();
}

int32_t TQWPolyglot::ClassifyMarker(const std::string& text) {
  if (text.empty()) return 0;
  const size_t k = kMarkers.find(text[0]);
  if (k == std::string::npos) return 0;
  name = text.substr(1);
  return static_cast<int32_t>(k) + 1;
}

bool TQWPolyglot::SplitIndexes(const std::string& text) {
  indexes.clear();
  const size_t open = text.find('[');
  name = text.substr(0, open);
  if (open == std::string::npos) return false;
  size_t at = open;
  while (at != std::string::npos && at < text.size()) {
    const size_t close = text.find(']', at + 1);
    if (close == std::string::npos) {
      indexes.push_back(text.substr(at + 1));
      break;
    }
    indexes.push_back(text.substr(at + 1, close - at - 1));
    at = text.find('[', close + 1);
  }
  return true;
}

void TQWPolyglot::GetVarList(const std::vector<std::string>& list) {
  VarList.clear();
  size_t k = 0;
  // names before the first type entry belong to no record
  while (k < list.size() && (list[k].empty() || list[k][0] != '~')) ++k;
  while (k < list.size()) {
    ClassifyMarker(list[k++]);
    TVarSequence seq;
    const std::string entry = name;
    SplitIndexes(entry);
    seq.TypeName = name;
    seq.indexes = indexes;
    while (k < list.size() && !(!list[k].empty() && list[k][0] == '~')) seq.Vars.push_back(list[k++]);
    VarList.push_back(std::move(seq));
  }
}

// ---------------------------------------------------------------- Pascal

TQWPascalPolyglot::TQWPascalPolyglot() {
  LangName = "Pascal/";
  Null = "nil";
  LetSign = ":=";
}

std::string TQWPascalPolyglot::FieldPtr(const std::string& _ptr, const std::string& _field) const {
  return _ptr + "." + _field;
}

std::string TQWPascalPolyglot::Elem(const std::string& name, const std::vector<std::string>& indices) const {
  if (indices.empty()) return name;
  std::string s = name + "[";
  for (size_t i = 0; i < indices.size(); ++i) s += (i ? ", " : "") + indices[i];
  return s + "]";
}

void TQWPascalPolyglot::Let(const std::string& _var, const std::string& _eq) {
  Add(_var + Splitter + ":=" + Splitter + _eq + ";");
}

void TQWPascalPolyglot::AddConst(const std::string& _name, double value) {
  Add("const " + _name + "=" + GeneratedNumber(value) + ";");
}

// ---------------------------------------------------------------- C

TQWCPolyglot::TQWCPolyglot() {
  LangName = "C/";
  Null = "NULL";
  LetSign = "=";
}

std::string TQWCPolyglot::FieldPtr(const std::string& _ptr, const std::string& _field) const {
  return _ptr + "->" + _field;
}

std::string TQWCPolyglot::Elem(const std::string& name, const std::vector<std::string>& indices) const {
  std::string s = name;
  for (const std::string& i : indices) {
    int n = 0;
    if (TryStrToInt(Trim(i), n)) {
      s += "[" + IntToStr(n - 1) + "]";
    } else {
      s += "[" + i + "-1]";
    }
  }
  return s;
}

void TQWCPolyglot::Let(const std::string& _var, const std::string& _eq) {
  Add(_var + Splitter + "=" + Splitter + _eq + ";");
}

// double, not float: a constant of the equations keeps all its printed digits
void TQWCPolyglot::AddConst(const std::string& _name, double value) {
  Add("const double " + _name + "=" + GeneratedNumber(value) + ";");
}

TQWPolyglot& CodeWriter(int32_t language) {
  static TQWPascalPolyglot pascal;
  static TQWCPolyglot c;
  return language == 1 ? static_cast<TQWPolyglot&>(c) : pascal;
}

}  // namespace qw

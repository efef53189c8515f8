#pragma once
// Helpers of the "with ge;" text shared by the element and its kinds: the
// reader's error codes, the number forms of the writer, the value readers
// and the line lists that the vertex and face blocks read.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/expression_type.h"
#include "foundation/text_utils.h"
#include "graphics/mesh_limits.h"
#include "model/identifiers.h"
#include "modeltext/read_util.h"
#include "modeltext/statement_values.h"

namespace qw {

class TCustomContinuum;
class TQWCustomObject;

namespace getext {

constexpr int32_t kBadIndex = 3;       // a vertex number outside the point range
constexpr int32_t kBadEnum = 1;        // an enumeration value outside its range
constexpr int32_t kBadXyzKey = 7;      // "xyz<n>" with a rest that is not a number
constexpr int32_t kBadPolyKey = 11;    // "poly<flag>" with a flag other than 0, 1, 2
constexpr int32_t kBadValue = 12;      // a yes/no value that is neither, a refused expression
constexpr int32_t kBadCount = 13;      // a mesh count above its cap (mesh_limits.h)

// ---- number forms of the writer ----

std::string Fixed12(double v);  // "%12.4f"
std::string Width4(int32_t v);  // "%4d"
inline std::string General(double v, int32_t digits) { return FloatToStrGeneral(v, digits); }
inline std::string Plain(double v) { return FloatToStrGeneral(v, 15); }
inline std::string Int(int64_t v) { return IntToStr(v); }

// ---- value readers ----

// the absolute value of an integer (INT32_MIN gives INT32_MAX)
int32_t AbsInt(const std::string& value, int32_t& err);

// A mesh count (its absolute value). A count that the test fits refuses
// (with the count itself above kMaxMeshCount) sets code 13 and leaves the
// target as it was; fits sees the record with the new count in place.
template <class F>
void MeshCount(const std::string& value, int32_t& target, int32_t& err, F fits) {
  int32_t code = 0;
  const int32_t n = AbsInt(value, code);
  if (code != 0) {
    err = code;
    target = n;
    return;
  }
  const int32_t old = target;
  target = n;
  if (n > kMaxMeshCount || !fits()) {
    target = old;
    err = kBadCount;
  }
}

// "yes" or "no"; anything else sets code 12 and leaves the flag
void YesNo(const std::string& value, bool& flag, int32_t& err);

// the index of a name (any case) or the value as a number; outside
// 0..count-1 gives code 1 and false
template <size_t N>
bool EnumValue(const std::string& value, const std::array<std::string_view, N>& names, int32_t& out,
               int32_t& err) {
  const std::string v = Trim(value);
  for (size_t i = 0; i < N; ++i)
    if (SameText(v, names[i])) {
      out = static_cast<int32_t>(i);
      return true;
    }
  int32_t code = 0;
  const int32_t n = StrToIntValue(v, code);
  if (code != 0 || n < 0 || n >= static_cast<int32_t>(N)) {
    err = kBadEnum;
    return false;
  }
  out = n;
  return true;
}

// a constant expression checked in the model's identifiers: a refused text
// is stored empty and sets code 12
void ValidatedExpression(const std::string& text, TQWCustomObject* model, std::string& target, int32_t& err);

// a plain number stored as it stands, else a checked expression
void NumberOrExpression(const std::string& text, TQWCustomObject* model, std::string& target, int32_t& err);

// "x, y, z": each part a number or a checked expression; the third only
// when no further comma follows
void VectorExpressions(const std::string& text, TQWCustomObject* model, std::array<std::string, 3>& target,
                       int32_t& err);

// an expression with free variables of a kind; the text is kept when refused
void KeptExpression(const std::string& text, TExpressionType kind, TQWCustomObject* model, std::string& target,
                    int32_t& err);

// ---- line lists ----

// the three parts of a vertex line "x, y, z;"; false when a separator is missing
bool SplitVertexLine(const std::string& line, std::array<std::string, 3>& parts);

// the integers of a face line before its ";" (a piece that is no number is 0);
// false when the line has no ";"
bool SplitFaceLine(std::string line, std::vector<int32_t>& numbers);

// Takes the list lines from the reader's current line onward, each replaced
// by an empty line; item gets each line until it answers false (the end of
// the list). The reader's index is left on the last line taken.
template <class F>
void ReadListLines(TReadUtil* reader, F item) {
  if (!reader) return;
  while (reader->index >= 0 && static_cast<size_t>(reader->index) < reader->Lines.size()) {
    const std::string line(reader->Lines[static_cast<size_t>(reader->index)]);
    reader->Lines.ClearLine(static_cast<size_t>(reader->index));
    if (line.find('}') != std::string::npos) return;
    if (!item(line)) return;
    ++reader->index;
  }
}

// every |index| of indices[from, to) lies in 1..count
bool AllInRange(const std::vector<int32_t>& indices, size_t from, size_t to, int32_t count);

// ---- renaming ----

// renames in one text; the number of replacements
int32_t Rename(const std::string& oldName, const std::string& newName, std::string& text);

template <size_t N>
int32_t RenameArray(const std::string& oldName, const std::string& newName, std::array<std::string, N>& texts) {
  int32_t n = 0;
  for (auto& t : texts) n += Rename(oldName, newName, t);
  return n;
}

// the symbolic coordinates of a contour's points
int32_t RenameContour(const std::string& oldName, const std::string& newName, TCustomContinuum& c);

}  // namespace getext

// one pending text; emit ends a line
struct TGeLineWriter {
  std::vector<std::string>& Lines;
  std::string Pending;
  void Append(const std::string& s) { Pending += s; }
  void Emit(const std::string& s) {
    Lines.push_back(Pending + s);
    Pending.clear();
  }
};

namespace getext {
// the two lines of the p1 and p2 ranges and counts of the grid kinds
void WriteGridRanges(TGeLineWriter& w, double p1min, double p1max, int32_t np1, double p2min, double p2max,
                     int32_t np2);
}  // namespace getext

// one statement of a "with ge;" block
struct TGeStatement {
  const std::string& name;   // the key, lower case
  const std::string& value;  // the value as written
  const std::string& lower;  // the value in lower case
};

namespace getext {
// "x1" .. "z<count>" (coordinate of point n), "r" and "w" of the kinds built
// on points; false: none of these
bool ReadPointTexts(const TGeStatement& st, TQWCustomObject* model, std::string* points, int32_t count,
                    std::string& radius, std::string& width, int32_t& err);
}  // namespace getext

}  // namespace qw

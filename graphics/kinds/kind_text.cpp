/*
 * Turns the statement values of graphic elements into record fields and formats numbers for the
 * way back. The expression readers share the global CalcErrorStatus, clear it when done and pass a
 * refusal on through err. That argument is written only on failure here, so an error from an
 * earlier statement survives a later good one. The line splitters and range check serve vertex and
 * face lists, and the rename helpers return replacement counts that callers add up.
 */
#include "graphics/kinds/kind_text.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "foundation/contours/contour.h"
#include "model/custom_object.h"
#include "model/expression_checks.h"
#include "model/identifiers.h"
#include "modeltext/expressions/expression_text.h"
#include "modeltext/expressions/formula_helpers.h"

namespace qw::getext {

std::string Fixed12(double v) {
  char buf[64];
  // Twelve is the least width: 1.5 becomes six spaces and 1.5000, and a longer number takes more
  // room.
  std::snprintf(buf, sizeof buf, "%12.4f", v);
  return buf;
}

std::string Width4(int32_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%4d", static_cast<int>(v));
  return buf;
}

void WriteGridRanges(TGeLineWriter& w, double p1min, double p1max, int32_t np1, double p2min, double p2max,
                     int32_t np2) {
  w.Append("  p1min=" + Fixed12(p1min) + ";");
  w.Append(" p1max=" + Fixed12(p1max) + ";");
  w.Emit(" np1=" + Int(np1) + ";");
  w.Append("  p2min=" + Fixed12(p2min) + ";");
  w.Append(" p2max=" + Fixed12(p2max) + ";");
  w.Emit(" np2=" + Int(np2) + ";");
}

int32_t AbsInt(const std::string& value, int32_t& err) {
  const int32_t v = StrToIntValue(value, err);
  // The positive counterpart of INT32_MIN does not fit in 32 bits, so negating it would overflow.
  if (v == INT32_MIN) return INT32_MAX;
  return v < 0 ? -v : v;
}

void YesNo(const std::string& value, bool& flag, int32_t& err) {
  const std::string v = LowerCase(Trim(value));
  if (v == "yes") flag = true;
  else if (v == "no") flag = false;
  else err = kBadValue;
}

void ValidatedExpression(const std::string& text, TQWCustomObject* model, std::string& target, int32_t& err) {
  // The status is global: without this reset an error left by an earlier check would be blamed on
  // this text. It is cleared again below so that the next user does not inherit ours.
  CalcErrorStatus.err_code = 0;
  CheckAdvancedConstExpression(text, model, target);
  if (CalcErrorStatus.err_code != 0) err = kBadValue;
  CalcErrorStatus.err_code = 0;
}

void NumberOrExpression(const std::string& text, TQWCustomObject* model, std::string& target, int32_t& err) {
  CalcErrorStatus.err_code = 0;
  CheckNumberOrExpression(text, model, target);
  if (CalcErrorStatus.err_code != 0) err = kBadValue;
  CalcErrorStatus.err_code = 0;
}

void VectorExpressions(const std::string& text, TQWCustomObject* model, std::array<std::string, 3>& target,
                       int32_t& err) {
  std::string s = text;
  // Takes the piece before the first comma and drops both from s. For "1, 2, 3" the two calls give
  // 1 and 2 and leave 3 for the last part. Without a comma the piece is empty and s stays whole.
  auto cut = [&s] {
    const size_t p = s.find(',');
    std::string piece = p == std::string::npos ? std::string() : s.substr(0, p);
    if (p != std::string::npos) s.erase(0, p + 1);
    return Trim(piece);
  };
  NumberOrExpression(cut(), model, target[0], err);
  NumberOrExpression(cut(), model, target[1], err);
  if (s.find(',') == std::string::npos) NumberOrExpression(Trim(s), model, target[2], err);
}

void KeptExpression(const std::string& text, TExpressionType kind, TQWCustomObject* model, std::string& target,
                    int32_t& err) {
  // Stored before the check, so a refused text is still there to be corrected. Without a model
  // there are no identifiers to check against and the text is accepted as it is.
  target = text;
  if (!model) return;
  int32_t pos = 0;
  if (!VerifyExpression(text, kind, model, true, pos)) err = kBadValue;
  CalcErrorStatus.err_code = 0;
}

bool SplitVertexLine(const std::string& line, std::array<std::string, 3>& parts) {
  const size_t c1 = line.find(',');
  if (c1 == std::string::npos) return false;
  const size_t c2 = line.find(',', c1 + 1);
  if (c2 == std::string::npos) return false;
  const size_t sc = line.find(';', c2 + 1);
  if (sc == std::string::npos) return false;
  // Parts are filled only once all three separators are found, so a false result leaves them
  // untouched. In "1, 2, 3;" the separators are at 1, 4 and 7; anything after the semicolon is
  // ignored.
  parts[0] = Trim(line.substr(0, c1));
  parts[1] = Trim(line.substr(c1 + 1, c2 - c1 - 1));
  parts[2] = Trim(line.substr(c2 + 1, sc - c2 - 1));
  return true;
}

bool SplitFaceLine(std::string line, std::vector<int32_t>& numbers) {
  std::replace(line.begin(), line.end(), '\t', ' ');
  const size_t sc = line.find(';');
  if (sc == std::string::npos) return false;
  numbers.clear();
  const std::string body = line.substr(0, sc);
  size_t start = 0;
  for (;;) {
    const size_t c = body.find(',', start);
    const std::string piece = Trim(body.substr(start, c == std::string::npos ? std::string::npos : c - start));
    int v = 0;
    // A piece that is no number still takes its place, so later numbers keep their positions:
    // "4,a,6;" gives 4, 0, 6.
    if (!TryStrToInt(piece, v)) v = 0;
    numbers.push_back(v);
    if (c == std::string::npos) break;
    start = c + 1;
  }
  return true;
}

bool AllInRange(const std::vector<int32_t>& indices, size_t from, size_t to, int32_t count) {
  // The end is capped at the list's size, and an empty range passes.
  for (size_t i = from; i < to && i < indices.size(); ++i) {
    // Widened first, because the absolute value of INT32_MIN needs more than 32 bits. With count =
    // 8, -8 passes while 0 and 9 fail.
    const int64_t a = std::llabs(static_cast<int64_t>(indices[i]));
    if (a < 1 || a > count) return false;
  }
  return true;
}

bool ReadPointTexts(const TGeStatement& st, TQWCustomObject* model, std::string* points, int32_t count,
                    std::string& radius, std::string& width, int32_t& err) {
  const std::string& s1 = st.name;
  if (s1.size() == 2 && (s1[0] == 'x' || s1[0] == 'y' || s1[0] == 'z') && s1[1] >= '1' && s1[1] < '1' + count) {
    // Three texts per point, in the order x, y, z: "y2" gives 3 * 1 + 1 = 4. The caller's array
    // must hold 3 * count texts.
    const int32_t index = 3 * (s1[1] - '1') + (s1[0] - 'x');
    ValidatedExpression(st.lower, model, points[index], err);
  } else if (s1 == "r") ValidatedExpression(st.lower, model, radius, err);
  else if (s1 == "w") ValidatedExpression(st.lower, model, width, err);
  else return false;
  return true;
}

int32_t Rename(const std::string& oldName, const std::string& newName, std::string& text) {
  return ReplaceSymbol(oldName, newName, text);
}

int32_t RenameContour(const std::string& oldName, const std::string& newName, TCustomContinuum& c) {
  int32_t n = 0;
  for (int32_t i = 0; i < c.Count(); ++i) {
    TCurve* v = c.GetCurve(i);
    // Only coordinates marked as symbolic are renamed; the others are left alone and add nothing
    // to the count.
    if (v->SymbolicXValue) n += Rename(oldName, newName, v->FSymbolicX);
    if (v->SymbolicYValue) n += Rename(oldName, newName, v->FSymbolicY);
  }
  return n;
}

}  // namespace qw::getext

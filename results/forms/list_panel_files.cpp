/*
 * Moves curve data between a graph window and files or the clipboard, and hangs the commands for
 * this on the variable list's context menu. The writers take the selected top-level variables,
 * turn them into text lines or little-endian floats and write them in one go. The readers parse a
 * file first, then create variables between BeginUpdate and EndUpDate and finish with SetFullView.
 * InstallListPanelFileCommands joins the two sides: its handlers choose a path, call a reader or
 * writer and report failures and skipped lines. An empty path means the user cancelled, and the
 * handlers stop there.
 */
#include "results/forms/list_panel_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMenu>
#include <QPointer>

#include "foundation/messages.h"
#include "foundation/open_arrays.h"
#include "foundation/qw_exception.h"
#include "foundation/text_utils.h"
#include "platform/files.h"
#include "results/forms/office_export.h"
#include "results/forms/rpc_convert_form.h"
#include "results/forms/var_graphs.h"
#include "results/graphs/graph_axis.h"
#include "results/graphs/graph_curve.h"
#include "results/graphs/graph_texts.h"
#include "results/graphs/graph_var.h"
#include "results/rpc_data.h"
#include "results/variable_info.h"

namespace qw {

namespace {

// the selected top-level variables in the window's order
std::vector<TCustomGraphVar*> PanelSelected(const TQWVarGraphs& W) {
  std::vector<TCustomGraphVar*> out;
  for (int i = 0; i < W.VarCount(); ++i)
    if (!W.GetVar(i)->VarOwner() && W.GetVar(i)->Selected()) out.push_back(W.GetVar(i));
  return out;
}

// Uses the window's own export format, precision and digits, so exported numbers follow the user's
// settings.
std::string PanelNum(const TQWVarGraphs& W, double v) {
  return FormatGraphFloat(v, W.ExportFormat, W.ffPrecision, W.ffDigits);
}

// exponent notation, 15 significant digits, 4 exponent digits
std::string PanelExp(double v) {
  // Widens the exponent by hand because printf writes as few as two digits: 1.5 prints as
  // 1.50000000000000E+00 and becomes 1.50000000000000E+0000. The cut at e + 2 keeps the E and the
  // sign in front of the padding. Infinity and NaN print without an E and are returned as they
  // are.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14E", v);
  std::string s = buf;
  const size_t e = s.find('E');
  if (e == std::string::npos || e + 2 > s.size()) return s;
  std::string digits = s.substr(e + 2);
  while (digits.size() < 4) digits = "0" + digits;
  return s.substr(0, e + 2) + digits;
}

// the points of a variable: its stored files in file mode, else its arrays
void PanelPoints(const TCustomGraphVar& v, TSingleArray& x, TSingleArray& y) {
  if (v.FileMode()) {
    v.GetValues(&x, &y);
  } else {
    x = v.XValues;
    y = v.YValues;
  }
  // Both arrays are cut to the shorter one, so callers can index x and y with one counter.
  const size_t n = std::min(x.size(), y.size());
  x.resize(n);
  y.resize(n);
}

// Heads a two-column block: column 1 is the abscissa, column 2 the variable with its comment in
// brackets. Each line starts with P, and the bare P at the end parts the header from the numbers.
void PanelBlockHead(std::vector<std::string>& L, const std::string& P, const TCustomGraphVar& v) {
  L.push_back(P + GetResText(540));
  L.push_back(P + GetResText(541) + " 1 - " + GetResText(542));
  L.push_back(P + GetResText(541) + " 2 - " + v.GetName() + " [" + v.GetComment() + "]");
  L.push_back(P);
}

// Falls back to % when the window has no prefix, so that header lines can still be told from data
// when the text is read back.
std::string PanelPrefix(const TQWVarGraphs& W) { return W.CommentPrefix.empty() ? std::string("%") : W.CommentPrefix; }

// A leading % marks a comment whatever the window's prefix is. The prefix itself counts only when
// it is a single character, and only the first character of the line is looked at, so callers
// decide whether to trim first.
bool PanelComment(const std::string& line, const std::string& P) {
  return !line.empty() && (line[0] == '%' || (P.size() == 1 && line[0] == P[0]));
}

// the separator of a data line: its first blank, else its first TAB
size_t PanelSep(const std::string& line) {
  // A blank wins even over an earlier TAB: a line holding 1, TAB, 2, blank, 3 is split after the
  // 2.
  const size_t b = line.find(' ');
  return b != std::string::npos ? b : line.find('\t');
}

// Returns false only when the file cannot be read, and then leaves lines untouched. An empty file
// is a success, so callers must cope with having no data lines.
bool PanelReadLines(const std::string& FileName, std::vector<std::string>& lines) {
  std::string bytes;
  if (!platform::ReadWholeFile(FileName, bytes)) return false;
  lines = SplitTextLines(DecodeText(bytes));
  return true;
}

std::string PanelBaseName(const std::string& FileName) { return std::filesystem::path(FileName).filename().string(); }

// Adds the graphic window to the drop targets by OR, which keeps the targets the variable already
// has.
void PanelAddTarget(TCustomGraphVar* v) { v->SetAvailDropTargets(v->GetAvailDropTargets() | dtGRAPHIC_WINDOW); }

void PanelPutLE32(std::string& out, float f) {
  uint32_t u = 0;
  // The bits are copied with memcpy, not through a pointer cast, which would break the aliasing
  // rules. Shifting them out from the lowest byte gives the same file on any host: 1.0 is
  // 0x3F800000 and is written as 00 00 80 3F.
  std::memcpy(&u, &f, 4);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((u >> (8 * i)) & 0xFF);
}

}  // namespace

// Ends each line with CR LF, the last one included; no lines give an empty text.
std::string JoinPanelLines(const std::vector<std::string>& Lines) {
  std::string text;
  for (const std::string& l : Lines) text += l + "\r\n";
  return text;
}

// Builds the list for the warning message: 3 and 7 become "3, 7", and an empty list gives an empty
// text.
std::string SkippedLinesText(const std::vector<int32_t>& Skipped) {
  std::string t;
  for (int32_t n : Skipped) t += (t.empty() ? "" : ", ") + IntToStr(n);
  return t;
}

// With SeparateBlocks each selected variable gets its own two-column block. Otherwise the
// variables held in memory share one table, and those in file mode follow as blocks of their own,
// since their points come from stored files and not from the arrays the table is built on.
std::vector<std::string> GetVariablesValuesAsText(const TQWVarGraphs& W, bool SeparateBlocks, bool NoHeader) {
  const std::string P = W.CommentPrefix;
  std::vector<std::string> L;
  const std::vector<TCustomGraphVar*> sel = PanelSelected(W);
  auto block = [&](const TCustomGraphVar& v) {
    // Two prefix lines part a block from whatever stands before it, be it another block or the
    // common table. The first block gets none.
    if (!L.empty()) {
      L.push_back(P);
      L.push_back(P);
    }
    if (!NoHeader) PanelBlockHead(L, P, v);
    TSingleArray x, y;
    PanelPoints(v, x, y);
    for (size_t k = 0; k < x.size(); ++k) L.push_back(PanelNum(W, x[k]) + " " + PanelNum(W, y[k]));
  };
  if (SeparateBlocks) {
    for (const TCustomGraphVar* v : sel) block(*v);
    return L;
  }
  std::vector<TCustomGraphVar*> mem;
  for (TCustomGraphVar* v : sel)
    if (!v->FileMode()) mem.push_back(v);
  if (!mem.empty()) {
    if (!NoHeader) {
      L.push_back(P + GetResText(540));
      L.push_back(P + GetResText(541) + " 1 - " + GetResText(7));
      // Column 1 is the abscissa, so the variable at index j is column j + 2: the first variable
      // is column 2.
      for (size_t j = 0; j < mem.size(); ++j)
        L.push_back(P + GetResText(541) + " " + IntToStr(static_cast<long long>(j + 2)) + " - " + mem[j]->GetName() + " [" +
                    mem[j]->GetComment() + "]");
      L.push_back(P);
    }
    // The first variable's abscissa sets the number of rows. It is written in full exponent
    // notation whatever the export format, while the ordinates follow the window's format. A
    // variable with fewer ordinates is filled up with 0 so that the columns stay aligned.
    for (size_t k = 0; k < mem[0]->XValues.size(); ++k) {
      std::string line = PanelExp(mem[0]->XValues[k]);
      for (const TCustomGraphVar* v : mem) line += "\t" + (k < v->YValues.size() ? PanelNum(W, v->YValues[k]) : std::string("0"));
      L.push_back(line);
    }
  }
  for (const TCustomGraphVar* v : sel)
    if (v->FileMode()) block(*v);
  return L;
}

// Writes the form meant for text files. Variables that share an abscissa go into one table with
// blanks between the columns; otherwise each becomes a block introduced by name= and comment=
// lines, which DoReadTwoColumnTextFile picks up again.
std::vector<std::string> GetVariablesValuesAsText_(const TQWVarGraphs& W, bool NoHeader) {
  const std::string P = PanelPrefix(W);
  std::vector<std::string> L;
  const std::vector<TCustomGraphVar*> sel = PanelSelected(W);
  if (sel.empty()) return L;
  bool common = true;
  // One table is possible only if every abscissa equals the first one value for value and no
  // variable is in file mode. A single differing point or length switches the whole export to
  // blocks.
  for (const TCustomGraphVar* v : sel) common = common && v->XValues == sel[0]->XValues && !v->FileMode();
  if (common) {
    L.push_back(P + GetResText(540));
    L.push_back(P + GetResText(541) + " 1 - " + GetResText(7));
    for (size_t j = 0; j < sel.size(); ++j)
      L.push_back(P + GetResText(541) + " " + IntToStr(static_cast<long long>(j + 2)) + " - " + sel[j]->GetName() + " [" +
                  sel[j]->GetComment() + "]");
    L.push_back(P);
    for (size_t k = 0; k < sel[0]->XValues.size(); ++k) {
      std::string line = PanelNum(W, sel[0]->XValues[k]);
      for (const TCustomGraphVar* v : sel) line += " " + (k < v->YValues.size() ? PanelNum(W, v->YValues[k]) : std::string("0"));
      L.push_back(line);
    }
    return L;
  }
  for (const TCustomGraphVar* v : sel) {
    if (!NoHeader) {
      // These comment lines do more than label the block: the two-column reader starts a new
      // variable after a comment line, so without them consecutive blocks would read back as one
      // curve.
      L.push_back(P);
      L.push_back(P + " name=" + v->GetName());
      L.push_back(P + " comment=" + v->GetComment());
      L.push_back(P);
    }
    TSingleArray x, y;
    PanelPoints(*v, x, y);
    for (size_t k = 0; k < x.size(); ++k) L.push_back(PanelNum(W, x[k]) + " " + PanelNum(W, y[k]));
  }
  return L;
}

// Reduces each curve to its turning points: the first point, the strict local maxima and minima,
// and the last point. Ordinates 0 2 1 1 3 leave the rows for 0, 2 and 3, because the flat pair of
// ones is not strictly below both of its neighbours.
std::vector<std::string> GetExtVariablesValuesAsText(const TQWVarGraphs& W) {
  const std::string P = W.CommentPrefix;
  std::vector<std::string> L;
  for (const TCustomGraphVar* v : PanelSelected(W)) {
    if (!L.empty()) {
      L.push_back(P);
      L.push_back(P);
    }
    PanelBlockHead(L, P, *v);
    TSingleArray x, y;
    PanelPoints(*v, x, y);
    const size_t n = x.size();
    auto point = [&](size_t k) { L.push_back(PanelNum(W, x[k]) + " " + PanelNum(W, y[k])); };
    // Must come before the end points are written: with n at 0, n - 1 would wrap round to a huge
    // index.
    if (n == 0) continue;
    point(0);
    for (size_t k = 1; k + 1 < n; ++k)
      if ((y[k - 1] < y[k] && y[k] > y[k + 1]) || (y[k - 1] > y[k] && y[k] < y[k + 1])) point(k);
    point(n - 1);
  }
  return L;
}

// Writes the ordinates of the first selected variable only, four bytes each and with no header.
// The abscissa is not stored, so ReadWayFile has to rebuild it from a fixed step.
bool WriteWayFile(const TQWVarGraphs& W, const std::string& FileName, std::string* Error) {
  const std::vector<TCustomGraphVar*> sel = PanelSelected(W);
  if (sel.empty()) {
    if (Error) *Error = GetResText(5320);
    return false;
  }
  std::string out;
  out.reserve(sel[0]->YValues.size() * 4);
  for (float y : sel[0]->YValues) PanelPutLE32(out, y);
  return platform::AtomicWriteFile(FileName, out, Error);
}

// Writes two files that belong together: a text description of the variables and, beside it, an
// .igr file with their values. Only selected variables whose curve style is csDynamic take part.
// The list in Written is set before anything is saved, so it does not by itself mean success; the
// return value does.
bool WriteTgrFiles(TQWVarGraphs& W, const std::string& FileName, std::vector<TCustomGraphVar*>* Written,
                   std::string* Error) {
  std::vector<TCustomGraphVar*> L;
  for (TCustomGraphVar* v : PanelSelected(W))
    if (v->Curve()->Style() == csDynamic) L.push_back(v);
  if (Written) *Written = L;
  if (L.empty()) {
    if (Error) *Error = GetGraphResText(30018);
    return false;
  }
  std::vector<std::string> lines{"var"};
  for (TCustomGraphVar* v : L) v->SaveDataInfo(lines, 2);
  lines.push_back("with end;");
  if (!platform::AtomicWriteFile(FileName, JoinPanelLines(lines), Error)) return false;
  // the step records: the abscissa, then one value per variable
  std::string igr;
  const TSingleArray& x = L[0]->XValues;
  // A record is one abscissa and one value per variable, four bytes each: two variables over 100
  // steps take 100 * 3 * 4 = 1200 bytes.
  igr.reserve(x.size() * (L.size() + 1) * 4);
  for (size_t k = 0; k < x.size(); ++k) {
    PanelPutLE32(igr, x[k]);
    // A variable that runs out of ordinates is padded with 0, since the records have no marks
    // between them and must all have the same length.
    for (const TCustomGraphVar* v : L) PanelPutLE32(igr, k < v->YValues.size() ? v->YValues[k] : 0.0f);
  }
  // The last four characters are taken as the extension: run.tgr gives run.igr.
  const std::string G = FileName.substr(0, FileName.size() >= 4 ? FileName.size() - 4 : 0) + ".igr";
  if (!platform::AtomicWriteFile(G, igr, Error)) return false;
  // The hook gets the name of the description file and runs only after both files are written.
  if (W.fonConvertIgr) W.fonConvertIgr(FileName);
  return true;
}

// Returns how many columns follow the first one, judged by the first data line alone: "1 2 3"
// gives 2. ReadTextFile uses this number to choose its reader. The result is 0 when the file is
// absent or unreadable, has no data line, or holds a single number on that line.
int32_t CountDataColumns(const TQWVarGraphs& W, const std::string& FileName) {
  try {
    if (!std::filesystem::exists(FileName)) return 0;
    const std::string ext = LowerCase(std::filesystem::path(FileName).extension().string());
    // These two extensions are answered without opening the file, which sends them to the
    // two-column reader.
    if (ext == ".wpf" || ext == ".rpf") return 1;
    std::vector<std::string> lines;
    if (!PanelReadLines(FileName, lines)) return 0;
    const std::string P = W.CommentPrefix;
    for (const std::string& raw : lines) {
      std::string line = Trim(raw);
      if (line.empty() || PanelComment(line, P)) continue;
      int32_t n = 0;
      for (size_t s = PanelSep(line); s != std::string::npos; s = PanelSep(line)) {
        ++n;
        // Trimming after each cut makes a run of separators count once, so "1   2" still gives 1.
        line = Trim(line.substr(s + 1));
      }
      return n;
    }
  } catch (const std::exception&) {
  }
  return 0;
}

// Reads blocks of x y lines and makes one variable per block. A blank or comment line closes the
// current block, and the next valid data line opens a new one. Lines that do not parse are skipped
// without closing the block, and their numbers, counted from 1, go to Skipped. Returns the number
// of variables made.
int32_t DoReadTwoColumnTextFile(TQWVarGraphs& W, const std::string& FileName, std::vector<int32_t>* Skipped) {
  std::vector<std::string> lines;
  if (!PanelReadLines(FileName, lines)) return 0;
  const std::string P = W.CommentPrefix;
  // Starts only after the file has been read, so the early return above cannot leave an update
  // open.
  W.BeginUpdate();
  TCustomGraphVar* V = nullptr;
  TSingleArray X, Y;
  bool startNew = true;
  std::string name, comment;
  int32_t made = 0;
  // Hands the collected points to the current variable and resets the state. It does nothing when
  // no variable is open, so several comment lines in a row are harmless. The call after the loop
  // is needed too, because the last block may end with the file.
  auto finish = [&]() {
    if (!V) return;
    V->AddValuesFromArray(X, Y);
    PanelAddTarget(V);
    V = nullptr;
    X.clear();
    Y.clear();
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (Trim(line).empty() || PanelComment(line, P)) {
      finish();
      startNew = true;
      // The name waits here until the next data line creates a variable: "% name=Speed" is found
      // at 2, and the text from 2 + 5 on is "Speed".
      if (const size_t at = line.find("name="); at != std::string::npos && PanelComment(line, P))
        name = line.substr(at + 5);
      if (const size_t at = line.find("comment="); at != std::string::npos && PanelComment(line, P))
        comment = line.substr(at + 8);
      continue;
    }
    const size_t sep = PanelSep(line);
    double x = 0, y = 0;
    std::string rest = sep == std::string::npos ? "" : Trim(line.substr(sep + 1));
    // Text after a second TAB is dropped, so 5, 7 and 9 parted by TABs give the point 5, 7.
    if (const size_t tab = rest.find('\t'); tab != std::string::npos) rest = Trim(rest.substr(0, tab));
    if (sep == std::string::npos || !TryStrToFloat(Trim(line.substr(0, sep)), x) || !TryStrToFloat(rest, y)) {
      if (Skipped) Skipped->push_back(static_cast<int32_t>(i + 1));
      continue;
    }
    if (startNew) {
      finish();
      ++made;
      V = new TCustomGraphVar;
      V->SetName(name.empty() ? PanelBaseName(FileName) : name);
      // Must run before name is cleared. A comment from the file wins; a block with neither name
      // nor comment gets its running number, so the third such block shows the file name with
      // comment 3. A named block without a comment keeps an empty one.
      V->SetComment(!comment.empty() ? comment : name.empty() ? IntToStr(made) : std::string());
      V->SetStatic(true);
      // The variable joins the window while still empty; finish adds its points once the block is
      // complete.
      W.AddGraphVar(V, true);
      W.SetLogarithmicEnabled(true);
      name.clear();
      comment.clear();
      startNew = false;
    }
    X.push_back(static_cast<float>(x));
    Y.push_back(static_cast<float>(y));
  }
  finish();
  W.EndUpDate();
  W.SetFullView();
  return made;
}

// N counts the ordinate columns, so each row must hold N + 1 numbers. All variables share the
// first column as abscissa. Returns N, or 0 when N is below 1, the file cannot be read or no row
// parses.
int32_t ReadMultiColumnTextFile(TQWVarGraphs& W, const std::string& FileName, int32_t N, std::vector<int32_t>* Skipped) {
  std::vector<std::string> lines;
  if (N < 1 || !PanelReadLines(FileName, lines)) return 0;
  const std::string P = W.CommentPrefix;
  std::vector<TSingleArray> cols(static_cast<size_t>(N) + 1);
  std::vector<std::string> names;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string line = Trim(lines[i]);
    if (line.empty()) continue;
    if (PanelComment(line, P)) {
      // Collects column names from header lines such as "% Column 2 - Speed [m/s]", which gives
      // "Speed [m/s]". They are gathered in file order and matched to columns by position.
      if (const size_t at = line.find(" - "); at != std::string::npos) names.push_back(line.substr(at + 3));
      continue;
    }
    // N numbers up to the next separator each, the rest the last column
    std::vector<double> row;
    std::string rest = line;
    bool ok = true;
    for (int32_t c = 0; c < N && ok; ++c) {
      const size_t s = PanelSep(rest);
      double v = 0;
      ok = s != std::string::npos && TryStrToFloat(rest.substr(0, s), v);
      row.push_back(v);
      if (ok) rest = Trim(rest.substr(s + 1));
    }
    double last = 0;
    // A row enters cols only when all its numbers have parsed. A partly stored row would leave the
    // columns with different lengths and shift later values against the abscissa.
    if (!ok || !TryStrToFloat(rest, last)) {
      if (Skipped) Skipped->push_back(static_cast<int32_t>(i + 1));
      continue;
    }
    row.push_back(last);
    for (size_t c = 0; c < row.size(); ++c) cols[c].push_back(static_cast<float>(row[c]));
  }
  if (cols[0].empty()) return 0;
  W.BeginUpdate();
  // The names are used only when there is exactly one per column, the abscissa included at index
  // 0. With any other count the match would be uncertain, so the columns are numbered instead.
  const bool named = names.size() == static_cast<size_t>(N) + 1;
  for (int32_t j = 1; j <= N; ++j) {
    const std::string caption = named ? names[static_cast<size_t>(j)] : GetResText(541) + " " + IntToStr(j);
    TCustomGraphVar* v = W.CreateGraphVar(cols[0], cols[static_cast<size_t>(j)], caption, 0x1FFFFFFF, true, false, 0);
    if (named) v->SetName(names[static_cast<size_t>(j)]);
    PanelAddTarget(v);
  }
  W.EndUpDate();
  W.SetFullView();
  return N;
}

int32_t ReadTextFile(TQWVarGraphs& W, const std::string& FileName, std::vector<int32_t>* Skipped) {
  const int32_t n = CountDataColumns(W, FileName);
  if (n == 0) return 0;
  if (n == 1) return DoReadTwoColumnTextFile(W, FileName, Skipped);
  return ReadMultiColumnTextFile(W, FileName, n, Skipped);
}

// Reads plain little-endian floats as ordinates, the layout WriteWayFile produces. One to three
// bytes left over at the end are ignored, and a file with fewer than four bytes makes no variable.
int32_t ReadWayFile(TQWVarGraphs& W, const std::string& FileName) {
  std::string bytes;
  if (!platform::ReadWholeFile(FileName, bytes)) return 0;
  const size_t n = bytes.size() / 4;
  if (n == 0) return 0;
  W.BeginUpdate();
  TSingleArray X(n), Y(n);
  for (size_t k = 0; k < n; ++k) {
    uint32_t u = 0;
    // The cast to uint8_t comes first because char may be signed: the byte 0x80 would otherwise
    // widen to 0xFFFFFF80 and spoil the higher bytes of u.
    for (int b = 0; b < 4; ++b) u |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[k * 4 + static_cast<size_t>(b)])) << (8 * b);
    std::memcpy(&Y[k], &u, 4);
    // The abscissa comes from a fixed step of 0.1, so a 12-byte file gives points at 0, 0.1 and
    // 0.2. Multiplying by k, not adding up steps, keeps rounding errors from growing along the
    // curve.
    X[k] = static_cast<float>(0.1 * static_cast<double>(k));
  }
  auto* V = new TCustomGraphVar;
  V->SetName(GetResText(115106) + PanelBaseName(FileName));
  V->SetStatic(true);
  V->AddValuesFromArray(X, Y);
  W.AddGraphVar(V, true);
  W.EndUpDate();
  W.SetFullView();
  PanelAddTarget(V);
  return 1;
}

// Reads a group file that names one .way file per line; only the first four lines are looked at.
// Paths that lead to no regular file go to Missing in their resolved form and do not stop the
// others. Returns the number of variables made.
int32_t ReadTigFile(TQWVarGraphs& W, const std::string& FileName, std::vector<std::string>* Missing) {
  std::vector<std::string> lines;
  if (!PanelReadLines(FileName, lines)) return 0;
  int32_t made = 0;
  for (size_t i = 0; i < 4 && i < lines.size(); ++i) {
    std::string path = Trim(lines[i]);
    // Backslashes are turned round before the path is examined, so that folders written in the
    // Windows manner also split on other platforms.
    std::replace(path.begin(), path.end(), '\\', '/');
    // a relative path is taken from the group file's folder
    if (!path.empty() && std::filesystem::path(path).is_relative())
      path = (std::filesystem::path(FileName).parent_path() / path).string();
    if (!path.empty() && std::filesystem::is_regular_file(path)) {
      made += ReadWayFile(W, path);
    } else if (Missing) {
      Missing->push_back(path);
    }
  }
  return made;
}

// Turns parsed channels into variables. The smaller of the header's channel count and the number
// of channels present is used, so GetItem is not asked for a missing one.
int32_t AddRPCChannels(TQWVarGraphs& W, const TRPCData& Data) {
  const int32_t c = std::min(Data.FChannelCount, Data.Channels.Count());
  if (c == 0) return 0;
  W.BeginUpdate();
  const TRPCChannel* first = Data.Channels.GetItem(0);
  TSingleArray X(first->SIYArray.size());
  // The time axis is built once, from the length and time step of the first channel, and serves
  // all the others.
  for (size_t i = 0; i < X.size(); ++i) X[i] = static_cast<float>(static_cast<double>(i) * first->FDelta_t);
  for (int32_t k = 0; k < c; ++k) {
    const TRPCChannel* ch = Data.Channels.GetItem(k);
    auto* V = new TCustomGraphVar;
    V->SetStatic(true);
    PanelAddTarget(V);
    if (Data.FSIConversion && ch->FConvSIType != NoConv)
      V->SetName(ch->FDescription + ", " + ch->FSIUnit + " (" + ch->FUnitDescription + ")");
    else
      V->SetName(ch->FDescription + ", " + ch->FUnitDescription);
    // Stored samples become physical values through this one factor: with a scale of 0.01 and an
    // SI multiplier of 9.81 a sample of 500 becomes 49.05, and without SI conversion 5.
    const double f = ch->FScale * (Data.FSIConversion ? ch->FSIMultiplier : 1.0);
    TSingleArray Y(X.size());
    // Y has the length of the common axis: a shorter channel ends in zeros, a longer one is cut.
    for (size_t i = 0; i < Y.size() && i < ch->SIYArray.size(); ++i) Y[i] = static_cast<float>(ch->SIYArray[i] * f);
    V->AddValuesFromArray(X, Y);
    W.AddGraphVar(V, true);
  }
  W.EndUpDate();
  W.SetFullView();
  return c;
}

// The order matters: the header is parsed first so that the form has channels to show, and the
// samples are parsed only after the user's answer has set the conversion flag. Errors on the way
// are shown in a message and give 0.
int32_t ImportRPCFile(TQWVarGraphs& W, const std::string& FileName, QWidget* Parent) {
  TRPCData data(FileName);
  try {
    data.FSIConversion = false;
    data.ParseHeader();
    TRPCConvertForm form(Parent);
    form.RPCData = &data;
    form.FillRows();
    const int r = form.exec();
    if (r == mrCancel || r == 0) return 0;
    // mrOk asks for SI units. Any other answer that is not a cancel reads the file in its own
    // units.
    data.FSIConversion = r == mrOk;
    data.ParseAll();
  } catch (const std::exception& e) {
    AppMessageDlg(e.what(), mtError, mbOK);
    return 0;
  }
  // Floating-point data is refused with a message before any variable is added to the window.
  if (data.FDataType == TRPCDataType::FLOATING_POINT) {
    AppMessageDlg(GetResText(1470), mtError, mbOK);
    return 0;
  }
  return AddRPCChannels(W, data);
}

std::string PanelChoose(QFileDialog* d) {
  if (d->exec() != QDialog::Accepted || d->selectedFiles().isEmpty()) return {};
  return d->selectedFiles().first().toStdString();
}

// Each argument replaces the first %s still left, so "%s: %s" with a and b becomes "a: b".
// Arguments beyond the last %s are ignored.
std::string PanelMsg(int32_t id, std::initializer_list<std::string> args) {
  std::string t = GetResText(id);
  for (const std::string& a : args)
    if (const size_t at = t.find("%s"); at != std::string::npos) t.replace(at, 2, a);
  return t;
}

namespace {

QFileDialog* PanelDialog(QWidget* parent, const char* name, bool save, const QString& title, const QStringList& filters,
                         const char* suffix) {
  // The parent owns the dialog, so callers must not delete it. The default suffix is added when
  // the user types a name without one: curve becomes curve.txt.
  auto* d = new QFileDialog(parent);
  d->setObjectName(name);
  d->setOption(QFileDialog::DontUseNativeDialog);
  d->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  d->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  d->setWindowTitle(title);
  d->setNameFilters(filters);
  d->setDefaultSuffix(suffix);
  return d;
}

// a dialog of the panel is made when its command first runs: a file dialog
// watches its folder from its making, and a run writes its files there
using TPanelDialog = std::function<QFileDialog*()>;
TPanelDialog MadeAtFirstUse(std::function<QFileDialog*()> make) {
  // The pointer is shared because the returned function is copied into menu handlers, and all
  // copies must reach the same dialog. QPointer turns null when Qt deletes the dialog, so a later
  // call makes a new one and does not touch a dead object.
  auto made = std::make_shared<QPointer<QFileDialog>>();
  return [made, make]() -> QFileDialog* {
    if (!*made) *made = make();
    return made->data();
  };
}

// The qualified name picks the overload that takes a dialog pointer.
std::string PanelChoose(const TPanelDialog& d) { return qw::PanelChoose(d()); }

void PanelWriteText(const std::string& path, const std::vector<std::string>& lines) {
  std::string err;
  if (!platform::AtomicWriteFile(path, JoinPanelLines(lines), &err)) AppMessageDlg(PanelMsg(5323, {path, err}), mtError, mbOK);
}

void PanelTellSkipped(const std::string& path, const std::vector<int32_t>& skipped) {
  if (!skipped.empty()) AppMessageDlg(PanelMsg(5322, {path, SkippedLinesText(skipped)}), mtWarning, mbOK);
}

}  // namespace

QFileDialog* WorkbookSaveDialog(QWidget* Parent) {
  return PanelDialog(Parent, "SaveDialogXlsx", true, "Save to a workbook", {"Workbooks (*.xlsx)", "All files (*)"}, "xlsx");
}

// Each handler keeps the raw pointer W, so the graph window has to live as long as the menu's
// actions can be triggered.
void InstallListPanelFileCommands(TVarsListForm& Panel) {
  TQWVarGraphs* W = Panel.Sibling();
  QMenu* menu = Panel.pmVarList();
  QWidget* owner = &Panel;
  const QString all = "All files (*)";
  TPanelDialog SaveDialogText = MadeAtFirstUse([=] { return PanelDialog(owner, "SaveDialogText", true, "Save to a text file", {"Text files (*.txt)", all}, "txt"); });
  TPanelDialog SaveDialogTgr = MadeAtFirstUse([=] { return PanelDialog(owner, "SaveDialogTgr", true, "Save to a variables file", {"Variables files (*.tgr)", all}, "tgr"); });
  TPanelDialog SaveDialogWayFile = MadeAtFirstUse([=] {
    QFileDialog* d = PanelDialog(owner, "SaveDialogWayFile", true, "Choose a rail irregularity file", {"Irregularity files (*.way)", all}, "way");
    // An existing .way file is replaced without a question from the dialog.
    d->setOption(QFileDialog::DontConfirmOverwrite);
    return d;
  });
  TPanelDialog OpenDialogLoadTxtFile = MadeAtFirstUse([=] { return PanelDialog(owner, "OpenDialogLoadTxtFile", false, "Choose a text file", {"Text files (*.txt)", all}, "txt"); });
  TPanelDialog OpenDialogLoadRSPFile = MadeAtFirstUse([=] { return PanelDialog(owner, "OpenDialogLoadRSPFile", false, "Choose an RSP file", {"RPC III files (*.rsp)", all}, "rsp"); });
  TPanelDialog OpenDialogLoadIrrFile = MadeAtFirstUse([=] { return PanelDialog(owner, "OpenDialogLoadIrrFile", false, "Choose a road irregularity file", {"Road irregularity files (*.irr)", all}, "irr"); });
  TPanelDialog OpenDialogLoadWayFile = MadeAtFirstUse([=] { return PanelDialog(owner, "OpenDialogLoadWayFile", false, "Choose a rail irregularity file", {"Irregularity files (*.way)", all}, "way"); });
  TPanelDialog OpenDialogLoadTIGFile = MadeAtFirstUse([=] { return PanelDialog(owner, "OpenDialogLoadTIGFile", false, "Choose a rail irregularity file", {"Irregularity group files (*.tig)", all}, "tig"); });

  // New commands go in front of this action, in the order they are added below. If it is not in
  // the menu, before stays null and insertAction appends them at the end.
  QAction* before = nullptr;
  for (QAction* a : menu->actions())
    if (a->objectName() == "miLaidOffAbscissa") before = a;
  auto add = [&](const char* name, const QString& caption, const QKeySequence& key, std::function<void()> f) {
    auto* a = new QAction(caption, menu);
    a->setObjectName(name);
    if (!key.isEmpty()) {
      a->setShortcut(key);
      // the short cuts work while the list has the focus
      a->setShortcutContext(Qt::WidgetShortcut);
      // A widget shortcut fires only for the focused widget that holds the action, so the list
      // needs the action as well as the menu.
      Panel.ListViewVars()->addAction(a);
    }
    // The handler holds its own copy of f, as add's arguments are gone by the time it runs.
    // Exceptions are caught here because Qt does not support throwing out of a slot.
    QObject::connect(a, &QAction::triggered, menu, [f] {
      try {
        f();
      } catch (const std::exception& e) {
        AppMessageDlg(e.what(), mtError, mbOK);
      }
    });
    menu->insertAction(before, a);
    return a;
  };
  QAction* miCopyAsText = add("miCopyAsText", "Copy to the clipboard", QKeySequence("Ctrl+C"), [W] {
    const std::vector<std::string> L = GetVariablesValuesAsText(*W, false, false);
    if (!L.empty()) QApplication::clipboard()->setText(QString::fromStdString(JoinPanelLines(L)));
  });
  QAction* miCopyToTextFile = add("miCopyToTextFile", "Save to a text file...", QKeySequence("Ctrl+T"), [W, SaveDialogText] {
    const std::vector<std::string> L = GetVariablesValuesAsText_(*W, false);
    if (L.empty()) return;
    const std::string f = PanelChoose(SaveDialogText);
    if (!f.empty()) PanelWriteText(f, L);
  });
  add("miCopyToWaytFile", "Save to a *.way file...", {}, [W, SaveDialogWayFile] {
    if (W->VarCount() == 0 || PanelSelected(*W).empty()) return;
    const std::string f = PanelChoose(SaveDialogWayFile);
    std::string err;
    if (!f.empty() && !WriteWayFile(*W, f, &err)) AppMessageDlg(PanelMsg(5323, {f, err}), mtError, mbOK);
  });
  QAction* miCopyToTgrFile = add("miCopyToTgrFile", "Save to a variables file...", QKeySequence("Ctrl+V"), [W, SaveDialogTgr] {
    bool any = false;
    // Checked before the dialog opens, so the user is not asked for a file name when nothing could
    // be saved.
    for (TCustomGraphVar* v : PanelSelected(*W)) any = any || v->Curve()->Style() == csDynamic;
    if (!any) {
      AppMessageDlg(GetGraphResText(30018), mtInformation, mbOK);
      return;
    }
    const std::string f = PanelChoose(SaveDialogTgr);
    if (f.empty()) return;
    std::vector<TCustomGraphVar*> written;
    std::string err;
    if (!WriteTgrFiles(*W, f, &written, &err)) {
      AppMessageDlg(PanelMsg(5323, {f, err}), mtError, mbOK);
      return;
    }
    std::string msg = GetGraphResText(30017);
    for (const TCustomGraphVar* v : written) msg += "\r\n" + v->GetName() + " - " + v->GetComment();
    AppMessageDlg(msg, mtInformation, mbOK);
  });
  // Shared by commands that detect the number of columns. The .irr command below calls the
  // two-column reader directly and so does no detection.
  auto readText = [W](const TPanelDialog& d) {
    const std::string f = PanelChoose(d);
    if (f.empty()) return;
    std::vector<int32_t> skipped;
    ReadTextFile(*W, f, &skipped);
    PanelTellSkipped(f, skipped);
  };
  add("miReadFromTxt", "Read from a text file...", {}, [readText, OpenDialogLoadTxtFile] { readText(OpenDialogLoadTxtFile); });
  add("miRSP", "Read from an RPC III (*.rsp) file...", {}, [W, OpenDialogLoadRSPFile, owner] {
    const std::string f = PanelChoose(OpenDialogLoadRSPFile);
    if (!f.empty()) ImportRPCFile(*W, f, owner);
  });
  add("miReadFromIrr", "Read from a *.irr file...", {}, [W, OpenDialogLoadIrrFile] {
    const std::string f = PanelChoose(OpenDialogLoadIrrFile);
    if (f.empty()) return;
    std::vector<int32_t> skipped;
    DoReadTwoColumnTextFile(*W, f, &skipped);
    PanelTellSkipped(f, skipped);
  });
  add("miReadFromWay", "Read from a *.way file...", {}, [W, OpenDialogLoadWayFile] {
    const std::string f = PanelChoose(OpenDialogLoadWayFile);
    if (!f.empty()) ReadWayFile(*W, f);
  });
  add("miReadFromTIG", "Read an irregularity group *.tig...", {}, [W, OpenDialogLoadTIGFile] {
    const std::string f = PanelChoose(OpenDialogLoadTIGFile);
    if (f.empty()) return;
    std::vector<std::string> missing;
    ReadTigFile(*W, f, &missing);
    for (const std::string& m : missing) AppMessageDlg("File not found " + m, mtCustom, mbOK);
  });
  // the office files of the selected curves
  TPanelDialog SaveDialogXlsx = MadeAtFirstUse([=] { return WorkbookSaveDialog(owner); });
  TPanelDialog SaveDialogRtf = MadeAtFirstUse([=] { return PanelDialog(owner, "SaveDialogRtf", true, "Save to a document", {"Rich text documents (*.rtf)", all}, "rtf"); });
  // Prepares one chart series per selected curve and passes them to the workbook or the document
  // export. An empty selection returns without a message.
  auto office = [W](bool workbook, const TPanelDialog& d) {
    const std::vector<TCustomGraphVar*> sel = PanelSelected(*W);
    if (sel.empty()) return;
    const TXLSOptions& o = DefaultXLSOptions();
    // the values of each curve, cut to the ruler's interval when it filters
    std::vector<TSingleArray> xs(sel.size()), ys(sel.size());
    std::vector<TQWChartData> data;
    for (size_t i = 0; i < sel.size(); ++i) {
      const TCustomGraphVar* v = sel[i];
      TSingleArray x, y;
      // the workbook takes the stored values of a file-mode curve, the document the curve's arrays
      if (workbook) {
        v->GetValues(&x, &y);
      } else {
        x = v->XValues;
        y = v->YValues;
      }
      const size_t n = std::min(x.size(), y.size());
      x.resize(n);
      y.resize(n);
      if (W->UseFilter()) {
        SelectPairsInRange(&x, &y, xs[i], ys[i], W->Filter_Min(), W->Filter_Max());
      } else {
        xs[i] = std::move(x);
        ys[i] = std::move(y);
      }
      TQWChartData c;
      c.Color = v->Color();
      // The options decide the series name: name and comment give "Speed - m/s", either one alone
      // stands by itself, and with neither it stays empty. The axis title then falls back to the
      // variable's name.
      if (o.xlsName) {
        c.SeriesName = v->GetName();
        if (o.xlsComment) c.SeriesName += " - " + v->GetComment();
      } else if (o.xlsComment) {
        c.SeriesName = v->GetComment();
      }
      // The limit counts bytes of the string, not characters.
      if (c.SeriesName.size() > 255) c.SeriesName.resize(255);
      c.TitleX = GetGraphResText(workbook ? 30019 : 515);
      c.TitleY = c.SeriesName.empty() ? v->GetName() : c.SeriesName;
      c.x = &xs[i];
      c.y = &ys[i];
      data.push_back(c);
    }
    const std::string f = PanelChoose(d);
    if (f.empty()) return;
    std::string err;
    const bool ok = workbook ? ExportChartDataToExcel(data, W->GraphCaption(), "", "", o, 0, 0, f, &err)
                             : ExportToWordChart(data, W->GraphCaption(), "", "", f, &err);
    // a cancel at the workbook's limits says nothing more
    if (!ok && !err.empty()) AppMessageDlg(PanelMsg(5323, {f, err}), mtError, mbOK);
  };
  QAction* miCopyAsExcelDiagram = add("miCopyAsExcelDiagram", "Save to a workbook with a chart...", QKeySequence("Ctrl+E"),
                                      [office, SaveDialogXlsx] { office(true, SaveDialogXlsx); });
  QAction* miCopyAsChartDiagram = add("miCopyAsChartDiagram", "Save to a document with the graph...", QKeySequence("Ctrl+W"),
                                      [office, SaveDialogRtf] { office(false, SaveDialogRtf); });
  menu->insertSeparator(before);
  // what needs a selection is enabled with one
  QObject::connect(menu, &QMenu::aboutToShow, menu, [W, miCopyAsText, miCopyToTextFile, miCopyToTgrFile, miCopyAsExcelDiagram,
                                                    miCopyAsChartDiagram] {
    bool anySel = false, anyDyn = false;
    // The states are refreshed each time the menu opens. The handlers test the selection again
    // themselves, since a shortcut runs them without opening the menu.
    for (TCustomGraphVar* v : PanelSelected(*W)) {
      anySel = true;
      anyDyn = anyDyn || v->Curve()->Style() == csDynamic;
    }
    miCopyAsText->setEnabled(anySel);
    miCopyToTextFile->setEnabled(anySel);
    miCopyToTgrFile->setEnabled(anyDyn);
    miCopyAsExcelDiagram->setEnabled(anySel);
    miCopyAsChartDiagram->setEnabled(anySel);
  });
}

}  // namespace qw

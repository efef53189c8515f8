/*
 * Turns contours and contour lists into tab-separated text and back. Writing builds a contour's
 * lines in memory and hands them to the stream in one go. Reading runs through ReadContour:
 * ScanContour parses into a separate TReadContour, FiniteContour checks the computed lengths, and
 * only then is the target changed. The string, file and Assign functions wrap the stream
 * functions, so writer and scanner must agree on the order of fields and on the defaults that are
 * left out.
 */
#include "model/contour_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <istream>
#include <memory>
#include <sstream>
#include <vector>

#include "foundation/text_utils.h"
#include "model/qw_parser.h"
#include "platform/files.h"

namespace qw {

namespace {

// Only a text with a point is shortened: 2.500 becomes 2.5 and 3.000 becomes 3, while 100 keeps
// its zeros.
void StripZeros(std::string& s) {
  if (s.find('.') == std::string::npos) return;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
}

}  // namespace

// Formats first in scientific form with 13 decimals, which rounds to 14 significant digits, and
// takes the exponent from that text. 1234.5 has exponent 3, so it is written fixed with 10
// decimals and stripped back to 1234.5; 100000000000000 has exponent 14 and becomes 1E14, and
// 0.000002 becomes 2E-6.
std::string ContourNumberText(double Value) {
  if (Value == 0) return "0";
  if (!std::isfinite(Value)) return std::isnan(Value) ? "NAN" : (Value > 0 ? "INF" : "-INF");
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::scientific, 13);
  std::string sci(buf, r.ptr);
  const size_t e = sci.find('e');
  const int exp = std::stoi(sci.substr(e + 1));
  // The limit of 14 keeps the precision 13 - exp from going negative. The exponent must come from
  // the rounded text: 9.99999999999999 rounds up to exponent 1 and gets 12 decimals, not 13.
  if (std::fabs(Value) >= 0.00001 && exp < 14) {
    r = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::fixed, 13 - exp);
    std::string s(buf, r.ptr);
    StripZeros(s);
    return s;
  }
  std::string m = sci.substr(0, e);
  StripZeros(m);
  return m + "E" + std::to_string(exp);
}

// ---- writing ----

bool WriteToStream(const TCustomContinuum& C, std::ostream& Stream, int32_t Indent) {
  if (C.Count() == 0) return false;
  const std::string pad(static_cast<size_t>(std::max(Indent, 0)), ' ');
  std::string header = "continuum";
  if (C.Closed()) header += " closed";
  if (C.Parameter() != 0) header += " param=" + ContourNumberText(C.Parameter());
  std::string out;
  // Past position 0 even a bare header is written, because the scanner needs the word to see where
  // the previous contour ends.
  if (header != "continuum" || Stream.tellp() > 0) out += pad + header + "\r\n";
  for (int32_t i = 0; i < C.Count(); ++i) {
    const TCurve* v = C.GetCurve(i);
    std::string line = pad;
    line += v->SymbolicXValue ? "\"" + v->SymbolicX() + "\"" : ContourNumberText(v->X());
    line += '\t';
    line += v->SymbolicYValue ? "\"" + v->SymbolicY() + "\"" : ContourNumberText(v->Y());
    // Values equal to the defaults in ReadVertex (smooth, mark -1, tag 1) are left out. The fields
    // must keep this order, as ReadVertex tests for them one after another.
    if (!v->Smooth()) line += "\tedge";
    if (v->Marked > -1) line += "\tM=" + std::to_string(v->Marked);
    if (v->Tag != 1) line += "\tN=" + std::to_string(v->Tag);
    const char* letter = v->ClassType() ? v->ClassType()->Letter : "";
    if (letter && *letter) line += std::string("\t") + letter;
    out += line + "\r\n";
  }
  Stream << out;
  return static_cast<bool>(Stream);
}

// An exception while formatting ends as an empty Text and false, so AsString returns an empty
// string in that case too.
bool WriteToString(const TCustomContinuum& C, std::string& Text, int32_t Indent) {
  try {
    std::ostringstream s;
    const bool ok = WriteToStream(C, s, Indent);
    Text = s.str();
    return ok;
  } catch (const std::exception&) {
    Text.clear();
    return false;
  }
}

std::string AsString(const TCustomContinuum& C) {
  std::string t;
  WriteToString(C, t, 4);
  return t;
}

bool WriteToFile(const TCustomContinuum& C, const std::string& FileName, bool Append) {
  std::string text;
  // Appending rewrites the whole file: the old text is loaded first, and if that fails nothing is
  // written.
  if (Append && !platform::ReadWholeFile(FileName, text)) return false;
  text += AsString(C);
  return platform::AtomicWriteFile(FileName, text);
}

// ---- reading ----

namespace {

struct TReadContour {
  bool Closed = false;
  double Parameter = 0;
  std::vector<std::unique_ptr<TCurve>> Vertices;
};

// The position in letters is the index into CurveClasses(), so the two orders must change
// together; -1 means that the token is no segment letter.
int32_t LetterIndex(const TQWParser& P) {
  static const char* letters[] = {"L", "S2", "B", "C", "S"};
  for (int32_t k = 0; k < 5; ++k)
    if (P.TokenSymbolIs(letters[k])) return k;
  return -1;
}

// a number token whose value double cannot hold (beyond 1.8E308 or below
// the smallest subnormal); hexadecimal tokens are left to the vertex
bool NumberOutOfRange(const std::string& Text) {
  const char* b = Text.data();
  const char* e = b + Text.size();
  // std::from_chars accepts no leading plus sign, so it is stepped over.
  if (b != e && *b == '+') ++b;
  if (b == e || *b == '$') return false;
  double v = 0;
  const auto r = std::from_chars(b, e, v, std::chars_format::general);
  // 1E400 gives result_out_of_range and counts as too large; text that is no number at all gives
  // another error code and answers false here.
  return r.ec == std::errc::result_out_of_range || (r.ec == std::errc() && !std::isfinite(v));
}

// On success the parser stands on the token after the coordinate. Failures are thrown and end in
// the catch block of ScanContour.
std::string CoordText(TQWParser& P) {
  std::string t;
  if (P.Token() == '"') {
    // The tokens between the quotes are joined with nothing added between them. The test for toEOF
    // ends the loop when the closing quote is missing.
    for (P.NextToken(); P.Token() != toEOF && P.Token() != '"'; P.NextToken()) t += P.TokenString();
  } else if (P.Token() == toInteger || P.Token() == toFloat) {
    t = P.TokenString();
    if (NumberOutOfRange(t)) throw EQWError("coordinate out of range: " + t);
  } else {
    throw EQWError("coordinate expected, found \"" + P.TokenString() + "\"");
  }
  P.NextToken();
  if (Trim(t).empty()) throw EQWError("empty coordinate");
  return t;
}

// Two coordinates are required and the other fields are optional. A throw loses just the vertex
// being read, since ScanContour stores it only once it is returned.
std::unique_ptr<TCurve> ReadVertex(TQWParser& P) {
  const std::string x = CoordText(P);
  const std::string y = CoordText(P);
  bool smooth = true;
  if (P.TokenSymbolIs("edge")) {
    smooth = false;
    P.NextToken();
  }
  int32_t mark = -1, tag = 1;
  auto intValue = [&P]() {
    const int64_t v = P.TokenInt();
    // The value is held in 64 bits so that 3000000000, which is above INT32_MAX, is refused
    // instead of being altered by the cast.
    if (v < INT32_MIN || v > INT32_MAX) throw EQWError("number out of range: " + P.TokenString());
    return static_cast<int32_t>(v);
  };
  if (P.TokenSymbolIs("M")) {
    P.NextToken();
    if (P.Token() == '=') {
      P.NextToken();
      mark = intValue();
    }
    P.NextToken();
  }
  if (P.TokenSymbolIs("N")) {
    P.NextToken();
    if (P.Token() == '=') {
      P.NextToken();
      tag = intValue();
      P.NextToken();
    }
  }
  // Without a letter the class at index 0 is used, the same one that L selects.
  int32_t cls = LetterIndex(P);
  if (cls >= 0) P.NextToken();
  else cls = 0;
  std::unique_ptr<TCurve> v = CurveClasses()[static_cast<size_t>(cls)]->CreateFromText(x, y);
  v->SetSmooth(smooth);
  v->Marked = mark;
  v->Tag = tag;
  v->SetSelected(true);
  return v;
}

// the scanner's reading of one contour; false: not a valid contour text
bool ScanContour(std::istream& Stream, TReadContour& R, std::string& Error) {
  TQWParser P(Stream);
  bool valid = false;
  for (;;) {
    const char t = P.Token();
    if (t == toEOF) break;
    if (t == toSymbol) {
      // Until a header or a vertex has been met, continuum is the only word accepted. After that,
      // an unknown word before the first vertex is passed over.
      if (!valid && !P.TokenSymbolIs("continuum")) {
        Error = "contour text expected, found \"" + P.TokenString() + "\" on line " +
                std::to_string(P.SourceLine());
        return false;
      }
      valid = true;
      if (!R.Vertices.empty()) break;  // the next contour or foreign text
      P.NextToken();
      if (P.TokenSymbolIs("closed")) {
        R.Closed = true;
        P.NextToken();
      }
      if (P.TokenSymbolIs("param")) {
        P.NextToken();
        if (P.Token() != '=') {
          Error = "\"=\" expected after \"param\" on line " + std::to_string(P.SourceLine());
          return false;
        }
        P.NextToken();
        R.Parameter = P.TokenFloat();
        if (!std::isfinite(R.Parameter)) {
          Error = "parameter out of range on line " + std::to_string(P.SourceLine());
          return false;
        }
        P.NextToken();
      }
      continue;
    }
    // A number or a quote starts a vertex even without a header, which the writer omits for a
    // plain contour at position 0.
    if (t == toInteger || t == toFloat || t == '"') {
      valid = true;
      // Taken beforehand, because the parser may already stand on a later line when the exception
      // arrives.
      const int32_t line = P.SourceLine();
      try {
        R.Vertices.push_back(ReadVertex(P));
      } catch (const std::exception& e) {
        // Only the first problem is reported. A true result together with a non-empty Error is how
        // ReadContour recognises a partial read.
        if (Error.empty())
          Error = "vertex on line " + std::to_string(line) + " skipped: " + e.what();
        // skip the offending token so that reading goes on
        if (P.Token() != toEOF) P.NextToken();
      }
      continue;
    }
    break;
  }
  if (valid && R.Vertices.empty() && Error.empty()) Error = "contour without vertices";
  return valid && !R.Vertices.empty();
}

}  // namespace

namespace {

bool Finite(const TCurve* v) {
  return std::isfinite(v->X()) && std::isfinite(v->Y()) && std::isfinite(v->FPath) &&
         std::isfinite(v->SStart) && std::isfinite(v->SEnd);
}

// the vertices as a contour of their own: false when a coordinate, a
// parameter range or a length of it is not finite (the vertices come back)
bool FiniteContour(TReadContour& R) {
  // The vertices move into a temporary contour, so that Refresh can run on them before the real
  // target is touched.
  TCustomContinuum probe;
  probe.BeginUpdate();
  probe.SetClosed(R.Closed);
  for (std::unique_ptr<TCurve>& v : R.Vertices) probe.Add(std::move(v));
  probe.EndUpdate();
  probe.Refresh();
  bool finite = true;
  for (int32_t i = 0; i < probe.Count() && finite; ++i) finite = Finite(probe.GetCurve(i));
  R.Vertices.clear();
  while (probe.Count() > 0) R.Vertices.push_back(probe.Extract(probe.Last()));
  // Taking from the end turned A, B, C into C, B, A; this restores the order.
  std::reverse(R.Vertices.begin(), R.Vertices.end());
  return finite;
}

// Keeps partial apart from failed for the list reader, which keeps a partial contour and removes a
// failed one. The functions for a single contour answer true for Complete alone.
enum class TReadResult { Failed, Partial, Complete };

// one contour from the stream; a failed read leaves C as it was, a partial
// one (a vertex line skipped) holds the vertices that did read
TReadResult ReadContour(TCustomContinuum& C, std::istream& Stream, std::string* Error) {
  TReadContour r;
  std::string err;
  bool ok = false;
  try {
    ok = ScanContour(Stream, r, err);
    if (ok && !FiniteContour(r)) {
      ok = false;
      err = "contour too large: its lengths are not finite";
    }
  } catch (const std::exception& e) {
    ok = false;
    err = e.what();
  }
  if (!ok && err.empty()) err = "no contour text";
  // After a complete read err is empty, so an older message in the caller's string is wiped.
  if (Error) *Error = err;
  if (!ok) return TReadResult::Failed;
  // a vertex line skipped makes a partial read
  const bool partial = !err.empty();
  C.BeginUpdate();
  C.Indexing = false;
  C.Clear();
  // Flag and parameter are set even when the text has neither, so a reused contour does not keep
  // its old ones.
  C.SetClosed(r.Closed);
  C.SetParameter(r.Parameter);
  for (std::unique_ptr<TCurve>& v : r.Vertices) C.Add(std::move(v));
  C.Indexing = true;
  C.SetIndexing(true);
  C.EndUpdate();
  C.Refresh();
  if (C.Count() == 0) return TReadResult::Failed;
  return partial ? TReadResult::Partial : TReadResult::Complete;
}

}  // namespace

bool ReadFromStream(TCustomContinuum& C, std::istream& Stream, std::string* Error) {
  return ReadContour(C, Stream, Error) == TReadResult::Complete;
}

namespace {

std::string Unbraced(const std::string& Text) {
  std::string t = Trim(Text);
  if (!t.empty() && t.front() == '{') t.front() = ' ';
  if (!t.empty() && t.back() == '}') t.back() = ' ';
  return t;
}

}  // namespace

bool ReadFromString(TCustomContinuum& C, const std::string& Text, std::string* Error) {
  std::istringstream s(Unbraced(Text));
  return ReadFromStream(C, s, Error);
}

bool ReadFromFile(TCustomContinuum& C, const std::string& FileName, std::string* Error) {
  std::string text;
  if (!platform::ReadWholeFile(FileName, text)) {
    if (Error) *Error = "cannot read " + FileName;
    return false;
  }
  return ReadFromString(C, DecodeText(text), Error);
}

// Copies by writing and rereading the text, so numeric coordinates are rounded to 14 significant
// digits and the vertices arrive selected, whatever their state in Source.
void Assign(TCustomContinuum& C, const TCustomContinuum& Source) {
  if (&C == &Source) return;
  std::stringstream s;
  // A source without vertices gives no text, and reading that would fail and leave the old
  // vertices in C, so C is emptied directly.
  if (!WriteToStream(Source, s, 0)) {
    C.Clear();
    C.SetParameter(0);
    return;
  }
  s.seekg(0);
  ReadFromStream(C, s);
}

// ---- lists ----

bool WriteToStream(const TContinuumList& L, std::ostream& Stream, int32_t Indent) {
  // A contour without vertices writes nothing, so it does not come back when the text is read.
  for (int32_t i = 0; i < L.Count(); ++i) WriteToStream(*L.GetItem(i), Stream, Indent);
  return static_cast<bool>(Stream);
}

bool WriteToString(const TContinuumList& L, std::string& Text, int32_t Indent) {
  std::ostringstream s;
  const bool ok = WriteToStream(L, s, Indent);
  Text = s.str();
  return ok;
}

bool WriteToFile(const TContinuumList& L, const std::string& FileName) {
  std::string text;
  WriteToString(L, text, 0);
  return platform::AtomicWriteFile(FileName, text);
}

bool ReadFromStream(TContinuumList& L, std::istream& Stream, bool ClearFirst, std::string* Error) {
  if (ClearFirst) L.Clear();
  if (Error) Error->clear();
  bool complete = true;
  for (;;) {
    const std::streampos before = Stream.tellg();
    // Added before reading so that the list itself creates the item; a failed read takes it out
    // again.
    TCustomContinuum* c = L.AddNew();
    std::string err;
    const TReadResult r = ReadContour(*c, Stream, &err);
    if (r == TReadResult::Failed) {
      L.Delete(L.Count() - 1);
      if (Error) *Error = err;
      return false;
    }
    // a partial contour stays, and so does reading, but the list is not complete
    if (r == TReadResult::Partial) complete = false;
    // The first message from a partial contour is kept over later ones, while a failed contour
    // replaces it.
    if (Error && Error->empty()) *Error = err;
    Stream >> std::ws;
    if (Stream.peek() == std::char_traits<char>::eof()) {
      // Meeting the end sets the stream's state flags; clearing them leaves the stream usable for
      // the caller.
      Stream.clear();
      return complete;
    }
    // Without this check a read that consumed nothing would repeat forever.
    if (Stream.tellg() == before) return false;  // no progress
  }
}

bool ReadFromString(TContinuumList& L, const std::string& Text, std::string* Error) {
  std::istringstream s(Unbraced(Text));
  return ReadFromStream(L, s, true, Error);
}

bool ReadFromFile(TContinuumList& L, const std::string& FileName, std::string* Error) {
  std::string text;
  // The list is cleared only in ReadFromStream, so a file that cannot be read leaves L as it was.
  if (!platform::ReadWholeFile(FileName, text)) {
    if (Error) *Error = "cannot read " + FileName;
    return false;
  }
  std::istringstream s(DecodeText(text));
  return ReadFromStream(L, s, true, Error);
}

void Assign(TContinuumList& L, const TContinuumList& Source) {
  if (&L == &Source) return;
  std::stringstream s;
  WriteToStream(Source, s, 0);
  s.seekg(0);
  L.Clear();
  // An empty text would count as a failed contour, so for an empty source the cleared list is
  // already the result.
  if (!s.str().empty()) ReadFromStream(L, s, true);
}

}  // namespace qw

#include "modeltext/read_util.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/text_utils.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace qw {

const char* const BlockKeywordTable[BlockKeywordCount] = {
    "body", "joint", "et", "grav", "fict", "rod", "cont", "mfold",
    "afrc", "cfrc", "comp", "lfrc", "bfrc", "const", "cexpr", "conn",
    "end", "main", "jnt1dof", "jnt6dof", "cnstpages", "rwheel", "integr", "graphwindow",
    "axes", "grvar", "page", "oprlist", "grwindowvar", "animwindow", "images", "subs",
    "sfrc", "node", "expert", "branch", "tdetscale", "number", "radio", "expnode",
    "family", "level", "identifier", "finishcondition", "criterionvar", "solvers", "scales", "singlescale",
    "rwprofiles", "rwtrackprofiles", "rwtracktypes", "egravity", "frclist", "sbfrc", "axlefrc", "axletrq",
    "label", "editbox", "checkbox", "trackbar", "button", "ctrlpanel", "rdgroup", "standards",
    "rwanimwindow", "operation", "operand", "listend", "tire", "macros", "forces", "wfrc",
    "cntarea", "ballastwindow", "geometry", "xv", "bstat", "table", "resistance", "inductance",
    "condenser", "source", "wire", "collist", "cleat", "go", "ge", "clist",
    "qwcomponent", "cleatsdata", "points", "line", "simpleline", "arc", "polyline", "goclobj",
    "cartrack", "tire_pacejka", "tire_fiala", "cjointdata", "tangent", "curve", "simulink", "inputitem",
    "outputitem", "zsection", "switch", "brakeforce", "brakecoef", "idcurve", "coefcurve", "simparam",
    "histogramwindow", "bushing", "vehicletest", "gotointegrator", "evolution", "kinematicsensor", "valuestracking",
    "strengthsensor", "assembly", "assemblyend", "iconstraint", "sprocketawindow", "contact3d", "contactpair",
    "qwmodel", "varparam", "paramvalue", "go_assignment", "point_curve", "cosimparam", "joystick",
    "simplifiedcaterp", "roller", "listend", "identcontrol", "localend",
};


namespace {

// the number of c in text from `from` on
size_t CountOf(std::string_view text, size_t from, char c) {
  const char* p = text.data() + std::min(from, text.size());
  const char* const e = text.data() + text.size();
  size_t n = 0;
#if defined(__SSE2__)
  // 16 bytes a step: each match adds one to its byte's counter, and the
  // counters are summed before any of them can wrap
  const __m128i wanted = _mm_set1_epi8(c);
  // 64 bytes a step while they last: a counter takes at most 4 a step
  while (e - p >= 64) {
    __m128i counts = _mm_setzero_si128();
    for (int k = 0; k < 63 && e - p >= 64; ++k, p += 64) {
      const auto* v = reinterpret_cast<const __m128i*>(p);
      counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(_mm_loadu_si128(v), wanted));
      counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(_mm_loadu_si128(v + 1), wanted));
      counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(_mm_loadu_si128(v + 2), wanted));
      counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(_mm_loadu_si128(v + 3), wanted));
    }
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    n += static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
  }
  while (e - p >= 16) {
    __m128i counts = _mm_setzero_si128();
    for (int k = 0; k < 255 && e - p >= 16; ++k, p += 16)
      counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), wanted));
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    n += static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
  }
#endif
  for (; p != e; ++p) n += *p == c;
  return n;
}

constexpr size_t kMaxLinesText = std::numeric_limits<uint32_t>::max();

}  // namespace

TTextLines::TTextLines(std::string text, size_t from) {
  if (text.size() > kMaxLinesText) throw std::length_error("a text of more than 4 GiB");
  // the lines are found in the text, then each page copies its part of it
  Split(text, from);
  OwnPages(text);
}

TTextLines TTextLines::View(std::string_view text, size_t from) {
  if (text.size() > kMaxLinesText) throw std::length_error("a text of more than 4 GiB");
  TTextLines lines;
  lines.fBase = text;
  lines.Split(text, from);
  return lines;
}

void TTextLines::Split(std::string_view t, size_t from) {
  const size_t n = t.size();
  // room for every line at once: "\r\n" and "\n" end one, and "\r" alone
  // where there is no "\n" at all (a text mixing them grows the room later)
  size_t breaks = CountOf(t, from, '\n');
  if (breaks == 0) breaks = CountOf(t, from, '\r');
  size_t room = breaks + 1;
  fPages.reserve(room / kPageLines + 1);
  const char* const d = t.data();
  size_t start = from;
  std::vector<TSpan>* spans = nullptr;
  auto add = [&](size_t at, size_t length) {
    if ((fSize & kPageMask) == 0) {
      TPage& page = fPages.emplace_back();
      page.spans.reserve(std::min(room, kPageLines));
      room -= std::min(room, kPageLines);
      spans = &page.spans;
    }
    spans->push_back({static_cast<uint32_t>(at), static_cast<uint32_t>(length)});
    ++fSize;
  };
  // a line ends at the break at i; "\r\n" is one break. A break below
  // start is the "\n" of a pair already taken.
  auto lineBreak = [&](size_t i) {
    if (i < start) return;
    add(start, i - start);
    start = d[i] == '\r' && i + 1 < n && d[i + 1] == '\n' ? i + 2 : i + 1;
  };
  size_t i = std::min(from, n);
#if defined(__SSE2__)
  // the breaks of 32 bytes at once, in their order
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  auto bits = [](__m128i v, __m128i c) { return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, c))); };
  for (; n - i >= 32; i += 32) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i + 16));
    // the "\n" of a "\r\n" in the same 32 bytes is no break of its own
    const uint32_t crs = bits(v, cr) | (bits(w, cr) << 16);
    const uint32_t lfs = bits(v, lf) | (bits(w, lf) << 16);
    for (uint32_t mask = crs | (lfs & ~(crs << 1)); mask != 0; mask &= mask - 1)
      lineBreak(i + static_cast<size_t>(__builtin_ctz(mask)));
  }
#endif
  for (; i < n; ++i)
    if (d[i] == '\n' || d[i] == '\r') lineBreak(i);
  if (start < n) add(start, n - start);
}

void TTextLines::OwnPages(std::string_view t) {
  for (TPage& page : fPages) {
    if (page.spans.empty()) continue;
    const uint32_t from = page.spans.front().start;
    const uint32_t to = page.spans.back().start + page.spans.back().length;
    page.text.assign(t.data() + from, to - from);
    for (TSpan& s : page.spans) s.start -= from;
  }
}

TTextLines::TFileRead TTextLines::ReadUtf8File(const std::string& path) {
  clear();
  const TFileRead result = ReadPages(path);
  if (result != TFileRead::kRead) clear();
  return result;
}

TTextLines::TFileRead TTextLines::ReadPages(const std::string& path) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) return TFileRead::kFailed;
  // the blocks go straight into our own buffer
  std::setvbuf(f.get(), nullptr, _IONBF, 0);
  std::error_code ec;
  const uintmax_t fileSize = fs::file_size(path, ec);
  const size_t expected = ec ? 0 : static_cast<size_t>(std::min<uintmax_t>(fileSize, kMaxLinesText));
  constexpr size_t kBlock = size_t(1) << 16;
  const std::unique_ptr<char[]> store(new char[kBlock]);
  char* const block = store.get();
  size_t total = 0;      // the bytes read
  bool checked = false;  // the first bytes were looked at
  bool bom = false;      // no check of the bytes after a BOM
  bool notUtf8 = false;  // a page's bytes are no UTF-8
  size_t lastPageText = 0;
  // Places in the file: start, where the current line begins; origin, where
  // the current page's text begins (its lines' places count from there).
  TPage* page = nullptr;
  size_t start = 0, origin = 0;
  bool afterCR = false;  // the last block ended with a "\r"
  auto newPage = [&](size_t rest) {
    // its text and places take about what the last page took, within what
    // the file still holds
    page = &fPages.emplace_back();
    const size_t left = rest + (expected > total ? expected - total : 0);
    page->text.reserve(std::min(left, lastPageText > 0 ? lastPageText + lastPageText / 32 : kBlock));
    page->spans.reserve(std::min(kPageLines, left + 1));
  };
  // the page's text takes bytes of the block; short of room, it makes room
  // for a full page of lines as long as its lines so far (and never for
  // more than the file still holds)
  auto take = [&](const char* bytes, size_t count, size_t rest) {
    std::string& t = page->text;
    const size_t need = t.size() + count;
    if (need > t.capacity()) {
      const size_t lines = std::max<size_t>(page->spans.size(), 1);
      const size_t full = need / lines * kPageLines;
      const size_t left = need + rest + (expected > total ? expected - total : 0);
      t.reserve(std::max(need, std::min(left, full + full / 32)));
    }
    t.append(bytes, count);
  };
  auto pageDone = [&] {
    fSize += page->spans.size();
    lastPageText = page->text.size();
    if (!bom && !IsValidUtf8(page->text)) notUtf8 = true;
  };
  for (;;) {
    const size_t m = std::fread(block, 1, kBlock, f.get());
    if (m == 0) break;
    const size_t base = total;  // the place of the block's first byte
    total += m;
    if (total > kMaxLinesText) throw std::length_error("a text of more than 4 GiB");
    size_t part = 0;  // the bytes of the block before it are in a page
    if (!checked) {
      checked = true;
      const std::string_view b(block, m);
      if (b.starts_with("\xEF\xBB\xBF")) bom = true, part = start = 3;
      else if (b.starts_with("\xFF\xFE") || b.starts_with("\xFE\xFF")) return TFileRead::kNotUtf8;
    } else if (afterCR && block[0] == '\n') {
      // the "\n" of a "\r\n" that the last block ended within
      start = base + 1;
    }
    // the page that a line fills takes its text, and the next page begins after its break
    auto pageFull = [&](size_t i) {
      take(block + part, i - part, m - i);
      part = i + 1;
      pageDone();
      page = nullptr;
    };
    // a line ends at the break at i; "\r\n" is one break. A break before
    // start is the "\n" of a pair already taken.
    auto lineBreak = [&](size_t i) __attribute__((always_inline)) {
      const size_t at = base + i;
      if (at < start) return;
      if (page == nullptr) newPage(m - part), origin = base + part;
      page->spans.push_back({static_cast<uint32_t>(start - origin), static_cast<uint32_t>(at - start)});
      start = block[i] == '\r' && i + 1 < m && block[i + 1] == '\n' ? at + 2 : at + 1;
      if (page->spans.size() == kPageLines) pageFull(i);
    };
    size_t i = part;
#if defined(__SSE2__)
    // the breaks of 16 bytes at once, in their order
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
    for (; m - i >= 16; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i));
      auto mask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
      for (; mask != 0; mask &= mask - 1) lineBreak(i + static_cast<size_t>(__builtin_ctz(mask)));
    }
#endif
    for (; i < m; ++i)
      if (block[i] == '\n' || block[i] == '\r') lineBreak(i);
    if (notUtf8) return TFileRead::kNotUtf8;
    if (part < m) {
      if (page == nullptr) newPage(m - part), origin = base + part;
      take(block + part, m - part, 0);
    }
    // a "\r" at the block's end ended a line: a "\n" that begins the next block is its pair
    afterCR = block[m - 1] == '\r';
  }
  if (std::ferror(f.get())) return TFileRead::kFailed;
  if (page != nullptr) {
    if (start < total) page->spans.push_back({static_cast<uint32_t>(start - origin), static_cast<uint32_t>(total - start)});
    if (page->spans.empty()) {
      // only the "\n" of a "\r\n" at the end of the last page
      fPages.pop_back();
    } else {
      if (page->spans.capacity() - page->spans.size() > page->spans.size() / 8) page->spans.shrink_to_fit();
      pageDone();
      if (notUtf8) return TFileRead::kNotUtf8;
    }
  }
  return TFileRead::kRead;
}

TTextLines::TTextLines(const std::vector<std::string>& lines) {
  size_t total = 0;
  for (const std::string& l : lines) total += l.size();
  if (lines.size() <= kPageLines) {
    fPages.reserve(1);
    fPages.emplace_back().text.reserve(total);
    fPages.back().spans.reserve(lines.size());
  }
  for (const std::string& l : lines) push_back(l);
}

std::string_view TTextLines::at(size_t i) const {
  if (i >= fSize) throw std::out_of_range("line index out of range");
  return (*this)[i];
}

uint32_t TTextLines::Append(TPage& page, std::string_view text) const {
  const size_t used = fBase.size() + page.text.size();
  if (text.size() > kMaxLinesText - used) throw std::length_error("a text of more than 4 GiB");
  const auto start = static_cast<uint32_t>(used);
  page.text += text;
  return start;
}

TTextLines::TSpan& TTextLines::SpanOf(size_t i) {
  if ((i >> kPageBits) < fReleased) throw std::logic_error("a line of a released page");
  return fPages[i >> kPageBits].spans[i & kPageMask];
}

void TTextLines::push_back(std::string_view line) {
  const auto length = static_cast<uint32_t>(line.size());
  if (fSize == fPages.size() << kPageBits) {
    // a new page: the pages may move, and a line of one of them with them
    const std::string copy(line);
    TPage& page = fPages.emplace_back();
    page.spans.push_back({Append(page, copy), length});
  } else {
    // the place is taken before the text grows: line may lie in it
    TPage& page = fPages.back();
    if (line.data() >= page.text.data() && line.data() < page.text.data() + page.text.size()) {
      const std::string copy(line);
      page.spans.push_back({Append(page, copy), length});
    } else {
      page.spans.push_back({Append(page, line), length});
    }
  }
  ++fSize;
}

void TTextLines::Set(size_t i, std::string_view text) {
  TSpan& span = SpanOf(i);
  TPage& page = fPages[i >> kPageBits];
  const auto length = static_cast<uint32_t>(text.size());
  if (length <= span.length) {
    // in place: a shorter text of the line's own (its front cut) is only a new place
    const std::string_view own = (*this)[i];
    if (text.data() >= own.data() && text.data() + text.size() <= own.data() + own.size()) {
      // the place in the line's own text: the viewed one or the page's
      const bool viewed = span.start < fBase.size();
      const size_t place = viewed ? static_cast<size_t>(text.data() - fBase.data())
                                  : fBase.size() + static_cast<size_t>(text.data() - page.text.data());
      span = {static_cast<uint32_t>(place), length};
      return;
    }
  }
  const std::string copy(text);
  span = {Append(page, copy), length};
}

void TTextLines::ClearLine(size_t i) { SpanOf(i).length = 0; }

void TTextLines::CutFront(size_t i, size_t n) {
  TSpan& s = SpanOf(i);
  const auto k = static_cast<uint32_t>(std::min<size_t>(n, s.length));
  s.start += k;
  s.length -= k;
}

void TTextLines::Erase(size_t i) {
  SpanOf(i);  // not a released line
  std::vector<TSpan>& spans = fPages[i >> kPageBits].spans;
  spans.erase(spans.begin() + static_cast<std::ptrdiff_t>(i & kPageMask));
  // every page but the last stays full: the first line of each later page
  // moves to the end of the page before it
  for (size_t p = (i >> kPageBits) + 1; p < fPages.size(); ++p) {
    TPage &to = fPages[p - 1], &from = fPages[p];
    TSpan s = from.spans.front();
    if (s.start >= fBase.size()) {
      const std::string copy((*this)[p << kPageBits]);
      s.start = Append(to, copy);
    }
    to.spans.push_back(s);
    from.spans.erase(from.spans.begin());
  }
  --fSize;
  if (fPages.back().spans.empty()) fPages.pop_back();
}

void TTextLines::clear() {
  fBase = {};
  fPages.clear();
  fSize = 0;
  fReleased = 0;
}

void TTextLines::ReleasePages(size_t pages) {
  // (moved out, so that the text's room goes too: an assignment would keep it)
  for (; fReleased < pages && fReleased < fPages.size(); ++fReleased) TPage freed = std::move(fPages[fReleased]);
}

TTextLines TTextLines::Tail(size_t from) const {
  TTextLines t;
  const size_t count = from < size() ? size() - from : 0;
  t.fPages.reserve(count / kPageLines + 1);
  for (size_t i = from; i < size(); ++i) t.push_back((*this)[i]);
  return t;
}

std::vector<std::string> TTextLines::Strings() const {
  std::vector<std::string> lines;
  lines.reserve(size());
  for (size_t i = 0; i < size(); ++i) lines.emplace_back((*this)[i]);
  return lines;
}

bool operator==(const TTextLines& a, const TTextLines& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

void TPendingText::PutBack(std::string_view text, std::string_view tail) {
  const size_t n = text.size() + tail.size();
  if (n <= fStart && (text.empty() || text.data() < fText.data() || text.data() >= fText.data() + fText.size())) {
    // the place of the text handed out takes it (the text lies elsewhere)
    fStart -= n;
    text.copy(fText.data() + fStart, text.size());
    tail.copy(fText.data() + fStart + text.size(), tail.size());
    return;
  }
  std::string s(text);
  s += tail;
  s += view();
  *this = std::move(s);
}

std::string& TPendingText::Whole() {
  if (fStart > 0) {
    fText.erase(0, fStart);
    fStart = 0;
  }
  return fText;
}

std::ostream& operator<<(std::ostream& out, const TPendingText& text) { return out << text.view(); }

std::string_view BlockKeyword(int32_t position) {
  if (position < 1 || position > BlockKeywordCount) return {};
  return BlockKeywordTable[position - 1];
}

bool KeywordMatches(std::string_view keyword, std::string_view entry) {
  if (keyword.size() < entry.size() || keyword.substr(0, entry.size()) != entry) return false;
  for (char c : keyword.substr(entry.size()))
    if (c < '0' || c > '9') return false;
  return true;
}

std::string LocateTextFile(const std::string& fileName) {
  if (fileName.empty()) return {};
  std::error_code ec;
  auto isFile = [&](const std::string& p) { return fs::is_regular_file(p, ec); };
  if (isFile(fileName)) return fileName;
  std::string slashed = fileName;
  for (char& c : slashed)
    if (c == '\\') c = '/';
  if (slashed != fileName && isFile(slashed)) return slashed;
  // the same name in its folder, in any letter case
  fs::path p(slashed);
  std::string name = p.filename().string();
  if (name.empty() || name == "." || name == "..") return {};
  std::string folder = p.has_parent_path() ? p.parent_path().string() : std::string(".");
  std::string found = platform::FindFileNoCase(folder, name);
  if (found.empty()) return {};
  std::string full = p.has_parent_path() ? (p.parent_path() / found).string() : found;
  return isFile(full) ? full : std::string();
}

TReadUtil TReadUtil::Create(const std::string& fileName) {
  TReadUtil r;
  r.fFilename = fileName;
  std::string file = LocateTextFile(fileName);
  // UTF-8, with its BOM or valid without one, goes straight into the lines;
  // other bytes are decoded from the whole file
  std::string bytes;
  if (!file.empty() && r.Lines.ReadUtf8File(file) == TTextLines::TFileRead::kNotUtf8 &&
      platform::ReadWholeFile(file, bytes))
    r.Lines = TTextLines(DecodeText(bytes));
  if (!r.Lines.empty()) r.line = r.Lines[0];
  r.line0 = r.line;
  return r;
}

TReadUtil TReadUtil::CreateFromString(std::string_view text) {
  TReadUtil r;
  r.Lines = TTextLines(std::string(text));
  if (!r.Lines.empty()) r.line = r.Lines[0];
  r.line0 = r.line;
  return r;
}

TReadUtil TReadUtil::ViewOfString(std::string_view text) {
  TReadUtil r;
  r.Lines = TTextLines::View(text);
  if (!r.Lines.empty()) r.line = r.Lines[0];
  r.line0 = r.line;
  return r;
}

int32_t TReadUtil::DataCount() const {
  if (index < 0) return 0;
  for (size_t j = static_cast<size_t>(index); j < Lines.size(); ++j) {
    if (Lines[j].find('}') == std::string_view::npos) continue;
    auto n = static_cast<int32_t>(j - static_cast<size_t>(index) + 1);
    // a closing brace on a line of its own ("};") is not a data line
    if (Trim(Lines[j]).size() < 5) --n;
    return n;
  }
  return 0;
}

void TReadUtil::MarkPartial(const std::string& text) {
  if (!Partial) PartialText = text;
  Partial = true;
}

namespace {

// At the end of the text the pending text is not complete: it does not end
// with ";" (trailing blanks of the first line, an unfinished statement, a
// quoted text left open). Keeps it up to its last ";" (outside quotes unless
// it ends with one) and notes an unfinished rest; false when nothing is left.
// (Once for a text: kept out of the loop that joins the lines.)
[[gnu::noinline]] bool KeepCompleteCommands(TReadUtil& reader, std::string& P) {
  // the text without its trailing blanks, in place: what is kept is a front
  // part of it, so the text is only cut (a copy of a long pending text, such
  // as a whole text on one line, would cost as much room again)
  std::string_view t = P;
  while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ') t.remove_suffix(1);
  if (TrimmedView(t).empty()) return false;
  if (t.back() == ';') {
    P.resize(t.size());
    return true;
  }
  size_t cut = std::string::npos;
  bool inside = false;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '"') inside = !inside;
    else if (t[i] == ';' && !inside) cut = i;
  }
  std::string rest = Trim(cut == std::string::npos ? t : t.substr(cut + 1));
  if (!rest.empty() && rest[0] != '$') {
    reader.Unfinished = rest;
    reader.MarkPartial(rest);
  }
  if (cut == std::string::npos) return false;
  P.resize(cut + 1);
  return true;
}

}  // namespace

namespace {

// TrimmedView of a line: the leading blanks of an indented line passed 16
// bytes at a time
inline std::string_view TrimmedLine(std::string_view line) {
  const char* from = line.data();
  const char* const end = from + line.size();
#if defined(__SSE2__)
  // the bytes up to a blank (unsigned) are those that a blank's maximum with them leaves a blank
  const __m128i blank = _mm_set1_epi8(' ');
  while (end - from >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const auto passed = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, blank), blank)));
    if (passed != 0xFFFFu) {
      from += __builtin_ctz(~passed);
      break;
    }
    from += 16;
  }
#endif
  return TrimmedView(std::string_view(from, static_cast<size_t>(end - from)));
}

// Brings the pending text to a complete command at its front: passes over
// the "$" comments before it and joins further lines until the text ends
// with ";" outside a quoted text (or ends the text with "with end;").
[[gnu::noinline]] void CompletePendingText(TReadUtil& reader) {
  TPendingText& P = reader.line;
  bool Q = false;  // inside a quoted text that runs over lines
  // every pass either finds a complete command or joins at least one more
  // line (or ends the text with "with end;"), so the loop ends
  for (;;) {
    bool incomplete = false;
    // "$" at the start hides the text up to the next ";"
    while (!P.empty() && P.front() == '$') {
      size_t sc = P.view().find(';');
      if (sc != std::string_view::npos) {
        P.Skip(sc + 1);
      } else {
        P.clear();
        incomplete = true;
      }
    }
    // complete: not cut by a "$", and ending with ";" (so not blank)
    if (!incomplete && !P.empty() && P.back() == ';') break;
    // join further lines until the text ends with ";" outside a quoted text
    std::string& text = P.Whole();
    for (;;) {
      if (static_cast<int64_t>(reader.index) >= static_cast<int64_t>(reader.Lines.size()) - 1) {
        // the end of the text: the complete commands of the pending text
        // are still handed out, an unfinished one is dropped
        if (KeepCompleteCommands(reader, text)) break;
        text = "with end;";
        break;
      }
      ++reader.index;
      // the pages of lines passed are not asked for again
      reader.Lines.ReleaseBefore(static_cast<size_t>(reader.index));
      // the line trimmed, appended without a copy of its own
      const std::string_view line = reader.Lines[static_cast<size_t>(reader.index)];
      const std::string_view L = TrimmedLine(line);
      if (!L.empty() && L[0] == '$') continue;  // a comment line
      // the joining blank with the line: the line's own blank before it, when it has one
      if (L.data() != line.data() && L.data()[-1] == ' ') {
        text.append(L.data() - 1, L.size() + 1);
      } else {
        text += ' ';
        text += L;
      }
      if (text.back() == '"') Q = !Q;
      if (!Q && text.back() == ';') break;
    }
    reader.line0 = text;
  }
}

// CommandEndPos, for the command at the front of the pending text: the
// first ";" or double quote found 16 bytes at a time; a quote before the
// first ";" leaves the rest to CommandEndPos
inline int32_t CommandEndAt(std::string_view text) {
  const char* const d = text.data();
  const size_t n = text.size();
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i semicolon = _mm_set1_epi8(';'), quote = _mm_set1_epi8('"');
  for (; n - i >= 16; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, semicolon), _mm_cmpeq_epi8(v, quote)));
    if (mask != 0) {
      i += static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
      return d[i] == ';' ? static_cast<int32_t>(i + 1) : CommandEndPos(text);
    }
  }
#endif
  for (; i < n; ++i) {
    if (d[i] == ';') return static_cast<int32_t>(i + 1);
    if (d[i] == '"') return CommandEndPos(text);
  }
  return static_cast<int32_t>(n);
}

}  // namespace

std::string_view TakeNextCommand(TReadUtil& reader) {
  TPendingText& P = reader.line;
  // most often the pending text holds a complete command already
  if (!CommandAtHand(reader)) CompletePendingText(reader);
  std::string_view pending = P.view();
  size_t blanks = 0;
  while (blanks < pending.size() && pending[blanks] == ' ') ++blanks;
  pending.remove_prefix(blanks);
  const int32_t k = CommandEndAt(pending);
  // the command without its ";"; the pending text goes on after it
  P.Skip(blanks + static_cast<size_t>(k > 0 ? k : 0));
  return std::string_view(pending.data(), k > 1 ? static_cast<size_t>(k - 1) : 0);
}

void ReadNextCommand(TReadUtil& reader, std::string& command) {
  // the view lies in the pending text, which is never part of the command
  const std::string_view next = TakeNextCommand(reader);
  command.clear();
  command.append(next.data(), next.size());
}

int32_t CommandEndPos(std::string_view text) {
  // no quote before the first ";": it ends the command
  const size_t semicolon = text.find(';');
  if (semicolon != std::string_view::npos && text.substr(0, semicolon).find('"') == std::string_view::npos)
    return static_cast<int32_t>(semicolon + 1);
  bool inside = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') inside = !inside;
    else if (text[i] == ';' && !inside) return static_cast<int32_t>(i + 1);
  }
  return static_cast<int32_t>(text.size());
}

void RemoveBlanks(std::string& text) {
  std::erase(text, ' ');
}

namespace {

// the name and value of a statement; false, with both as they were, for a
// text without "="
bool SplitStatement(std::string_view command, std::string& name, std::string& value) {
  const char* const text = command.data();
  const size_t size = command.size();
  // the name without blanks in lower case, the value trimmed, each built in
  // the room the texts kept from the statement before; a short name is
  // gathered on the stack while its "=" is looked for, and stored at once
  auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + ('a' - 'A')) : ch; };
  char gathered[64];
  const size_t near = std::min(size, sizeof gathered);
  size_t i = 0, n = 0;
  for (; i < near && text[i] != '='; ++i) {
    gathered[n] = lower(text[i]);
    n += text[i] != ' ';
  }
  const char* eq = text + i;
  if (i < near) {
    name.clear();
    name.append(gathered, n);
  } else {
    const void* at = std::memchr(text + i, '=', size - i);
    if (!at) return false;
    eq = static_cast<const char*>(at);
    name.clear();
    for (const char* p = text; p != eq; ++p)
      if (*p != ' ') name.push_back(lower(*p));
  }
  const std::string_view v = TrimmedView(command.substr(static_cast<size_t>(eq - text) + 1));
  value.clear();
  value.append(v.data(), v.size());
  return true;
}

}  // namespace

bool SplitStatementText(std::string_view command, std::string& name, std::string& value) {
  return SplitStatement(command, name, value);
}

namespace {
// the bytes that end a name as the split gives it in place: its "=", and a
// blank or a capital letter, which the split would fold
constexpr std::array<bool, 256> kNameStops = [] {
  std::array<bool, 256> stops{};
  stops['='] = stops[' '] = true;
  for (char c = 'A'; c <= 'Z'; ++c) stops[static_cast<unsigned char>(c)] = true;
  return stops;
}();
}  // namespace

bool SplitStatementInPlace(std::string_view command, std::string_view& name, std::string_view& value) {
  const char* const text = command.data();
  const size_t size = command.size();
  size_t i = 0;
  while (i < size && !kNameStops[static_cast<unsigned char>(text[i])]) ++i;
  if (i == size || text[i] != '=') return false;
  name = command.substr(0, i);
  value = TrimmedView(command.substr(i + 1));
  return true;
}

bool SplitParameter(const std::string& command, std::string& name, std::string& value, TReadUtil& reader) {
  // the parts are built in place: a command that is one of them is read from a copy
  if (&name == &command || &value == &command) {
    const std::string copy = command;
    return SplitParameter(copy, name, value, reader);
  }
  reader.ErrStr = command;
  if (SplitStatement(command, name, value)) return true;
  reader.Err_Code = 3;
  reader.FlagEnd = true;
  return false;
}

bool TakeStatement(std::string_view command, std::string& name, std::string& value, TReadUtil& reader) {
  // a statement that lies in ErrStr, or parts that are ErrStr, are taken from a copy
  const std::string& err = reader.ErrStr;
  if (&name == &err || &value == &err ||
      (command.data() >= err.data() && command.data() < err.data() + err.capacity()))
    return SplitParameter(std::string(command), name, value, reader);
  // the statement is copied to ErrStr before the parts are built: it may lie in one of them
  reader.ErrStr.clear();
  reader.ErrStr.append(command.data(), command.size());
  if (SplitStatement(reader.ErrStr, name, value)) return true;
  reader.Err_Code = 3;
  reader.FlagEnd = true;
  return false;
}

int32_t ReadWithKeyword(TReadUtil& reader, std::string& command) {
  std::string c;
  ReadNextCommand(reader, c);
  command = Trim(c);
  if (command.compare(0, 5, "with ") != 0) return 0;
  reader.ErrStr = command;
  std::string keyword = command.substr(5);
  RemoveBlanks(keyword);
  keyword = LowerCase(keyword);
  for (int32_t p = 1; p <= BlockKeywordCount; ++p)
    if (KeywordMatches(keyword, BlockKeywordTable[p - 1])) return p;
  reader.Err_Code = 3;
  return 0;
}

int32_t SkipToWithKeyword(TReadUtil& reader, std::string& command) {
  // each call takes one command from the text, and the end of the text
  // yields "with end;" (position 17), so the loop ends
  for (;;) {
    int32_t p = ReadWithKeyword(reader, command);
    if (p != 0) return p;
  }
}

}  // namespace qw

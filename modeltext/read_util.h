#pragma once
// Command reader of the block text syntax: hands out one command at a time
// (the text up to the next ";" outside double quotes), and the global table
// of block keywords that the specialised readers recognise by position.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace qw {

// The pending text of a reader. A command handed out from its front is only
// stepped over, not cut off, so a line of many commands is read in time
// linear in its length. Reads and assignments treat it as a string.
class TPendingText {
 public:
  TPendingText() = default;
  TPendingText(std::string text) : fText(std::move(text)) {}
  TPendingText(const char* text) : fText(text) {}
  TPendingText& operator=(std::string text) {
    fText = std::move(text);
    fStart = 0;
    return *this;
  }
  TPendingText& operator=(const char* text) { return *this = std::string(text); }
  TPendingText& operator=(std::string_view text) { return *this = std::string(text); }

  // (fStart never passes the end of the text)
  std::string_view view() const { return std::string_view(fText.data() + fStart, fText.size() - fStart); }
  std::string str() const { return std::string(view()); }
  operator std::string() const { return str(); }
  bool empty() const { return fStart >= fText.size(); }
  size_t size() const { return fText.size() - fStart; }
  char front() const { return fText[fStart]; }
  char back() const { return fText.back(); }
  void clear() {
    fText.clear();
    fStart = 0;
  }
  // steps over the first n characters (at most all of them)
  void Skip(size_t n) { fStart = n < size() ? fStart + n : fText.size(); }
  // puts text, then tail, in front of the pending text again (a command handed back)
  void PutBack(std::string_view text, std::string_view tail = {});
  // the pending text alone as a string, to be appended to
  std::string& Whole();

  friend bool operator==(const TPendingText& a, std::string_view b) { return a.view() == b; }
  friend std::string operator+(std::string a, const TPendingText& b) {
    a += b.view();
    return a;
  }
  friend std::string operator+(const TPendingText& a, std::string_view b) {
    std::string s = a.str();
    s += b;
    return s;
  }
  friend std::ostream& operator<<(std::ostream& out, const TPendingText& text);

 private:
  std::string fText;
  size_t fStart = 0;  // the characters before it are handed out
};

// The lines of a text, in pages of a fixed number of lines: each page holds
// the places of its lines and the text they own, so that splitting a text
// takes no allocation per line, and the pages that a reading has passed can
// be freed. A line that is set or added afterwards goes to the end of its
// page's text; clearing a line or cutting its front only moves its place.
// The lines may also be places in a text that the caller keeps (View): only
// what is set or added later is then held here.
class TTextLines {
 public:
  TTextLines() = default;
  // the lines of a text, split at "\r\n", "\n" and "\r" (no empty line after a
  // final line break); from the first byte at `from` of the text
  explicit TTextLines(std::string text, size_t from = 0);
  explicit TTextLines(const std::vector<std::string>& lines);
  // the lines of a text split as above, as places in that text: it must stay
  // as it is, where it is, for as long as these lines (and their copies) live
  static TTextLines View(std::string_view text, size_t from = 0);

  // how reading a file went
  enum class TFileRead { kRead, kFailed, kNotUtf8 };
  // the lines of a file split as above, read straight into the pages: a
  // file with a UTF-8 BOM (skipped) or of valid UTF-8 without one. kNotUtf8
  // for other bytes and kFailed when the file cannot be read: the lines are
  // then empty. std::length_error beyond 4 GiB.
  TFileRead ReadUtf8File(const std::string& path);

  size_t size() const { return fSize; }
  bool empty() const { return fSize == 0; }
  // (a released line reads as empty)
  std::string_view operator[](size_t i) const {
    const size_t page = i >> kPageBits;
    if (page < fReleased) return {};
    // places below the size of the viewed text lie in it, the others in the
    // page's text (a line's place always lies in one of them)
    const TPage& p = fPages[page];
    const TSpan& s = p.spans[i & kPageMask];
    return s.start < fBase.size() ? std::string_view(fBase.data() + s.start, s.length)
                                  : std::string_view(p.text.data() + (s.start - fBase.size()), s.length);
  }
  // the line i; std::out_of_range past the last one
  std::string_view at(size_t i) const;
  std::string_view back() const { return (*this)[size() - 1]; }

  void push_back(std::string_view line);
  // the line i becomes text
  void Set(size_t i, std::string_view text);
  // the line i becomes empty
  void ClearLine(size_t i);
  // drops the first n characters of line i (at most all of them)
  void CutFront(size_t i, size_t n);
  // drops the line i; the lines after it move up
  void Erase(size_t i);
  void clear();
  // the lines from `from` on, as lines of their own
  TTextLines Tail(size_t from) const;
  std::vector<std::string> Strings() const;

  // Frees the pages whose lines all lie before `line`: a reading that has
  // passed them asks for none of them again (each reads as empty from now on).
  void ReleaseBefore(size_t line) {
    if ((line >> kPageBits) > fReleased) ReleasePages(line >> kPageBits);
  }

  friend bool operator==(const TTextLines& a, const TTextLines& b);

 private:
  static constexpr size_t kPageBits = 14;
  static constexpr size_t kPageLines = size_t(1) << kPageBits;
  static constexpr size_t kPageMask = kPageLines - 1;
  // a line's place in the viewed text followed by its page's text (texts
  // beyond 4 GiB are refused)
  struct TSpan {
    uint32_t start = 0;
    uint32_t length = 0;
  };
  // every page but the last holds kPageLines lines
  struct TPage {
    std::string text;
    std::vector<TSpan> spans;
  };
  // the places of the lines of the viewed text from `from` on
  void Split(std::string_view text, size_t from);
  // the lines split from a text that is not kept take their text into their pages
  void OwnPages(std::string_view text);
  // the lines of the file at path into pages of their own (ReadUtf8File)
  TFileRead ReadPages(const std::string& path);
  // the page's text grows by text; its place; std::length_error beyond 4 GiB
  uint32_t Append(TPage& page, std::string_view text) const;
  TSpan& SpanOf(size_t i);
  void ReleasePages(size_t pages);
  std::string_view fBase;  // the viewed text, empty unless View made the lines
  std::vector<TPage> fPages;
  size_t fSize = 0;
  size_t fReleased = 0;  // the pages before it are freed
};

class TReadUtil {
 public:
  TPendingText line;      // pending text: what is left after the commands handed out
  std::string line0;      // pending text as it stood after the last joining of lines
  std::string fFilename;  // file name given to Create
  TTextLines Lines;       // all lines of the text
  bool FlagEnd = false;   // "with end;" met, or an error stopped the reading
  bool LocalEnd = false;  // "with localend;" met and not yet consumed
  bool ErrFlag = false;   // set by no routine here; the container's section loop stops on it
  std::string ErrStr;     // last command examined as a statement or block opener
  int32_t Err_Code = 0;   // 0, or the code of a problem met (3, 1000, codes of the objects)
  int32_t index = 0;      // index in Lines of the last line taken into the pending text

  // The reading stopped early (an unknown statement ended it, or an
  // exception ended an object's block): the text was not read whole.
  bool Partial = false;
  std::string PartialText;  // the statement or exception that made it partial (the first one)
  std::string Unfinished;   // a statement without its ";" that the end of the text cut off

  // an empty reader: every request yields "with end;"
  TReadUtil() = default;

  // a reader over a file (BOM, else UTF-8, else Windows-1251); a missing file
  // gives an empty reader
  static TReadUtil Create(const std::string& fileName);
  // a reader over a text in memory, split into lines as a file would be
  static TReadUtil CreateFromString(std::string_view text);
  // the same over the text itself, without a copy of it: the text must stay
  // as it is, where it is, for as long as the reader (and its copies) live
  static TReadUtil ViewOfString(std::string_view text);

  // lines of a data section in braces, counted from the line at index onward
  // up to the first line holding "}" (without a short closing line); 0 when none
  int32_t DataCount() const;

  // no error code and no early stop
  bool ReadOK() const { return Err_Code == 0 && !Partial; }
  // notes an early stop; the first text is kept
  void MarkPartial(const std::string& text);
};

// Block keywords; positions are 1-based as the readers return them.
constexpr int32_t BlockKeywordCount = 138;
extern const char* const BlockKeywordTable[BlockKeywordCount];  // 0-based storage
// keyword at a 1-based position; empty for a position outside the table
std::string_view BlockKeyword(int32_t position);
constexpr int32_t kwEnd = 17;  // position of "end"

// keyword fits a table or class-list entry: it begins with the entry and
// only decimal digits follow (possibly none)
bool KeywordMatches(std::string_view keyword, std::string_view entry);

// the file to open for fileName: the name as given, else with "\" read as
// "/", else a file of that name in its folder without regard to letter case;
// empty when none exists
std::string LocateTextFile(const std::string& fileName);

// statements that an object does not accept are reported through
// modeltext::Services().ReadError (modeltext/services.h)

// the next command of the reader, without leading blanks ("with end" after the text)
void ReadNextCommand(TReadUtil& reader, std::string& command);
// the same command as a place in the reader's pending text: valid until the
// reader hands out the next one or its pending text is changed
std::string_view TakeNextCommand(TReadUtil& reader);

// the text without the control characters and blanks at either end, as Trim
// gives it, without a copy
inline std::string_view TrimmedView(std::string_view s) {
  const char* from = s.data();
  const char* to = from + s.size();
  while (from < to && static_cast<unsigned char>(*from) <= ' ') ++from;
  while (to > from && static_cast<unsigned char>(to[-1]) <= ' ') --to;
  return std::string_view(from, static_cast<size_t>(to - from));
}

// 1-based position of the first ";" outside double quotes, else the length of text
int32_t CommandEndPos(std::string_view text);

// deletes every blank (U+0020); other white space stays
void RemoveBlanks(std::string& text);

// splits "name = value": the name without blanks and in lower case, the value
// trimmed. Without "=" the reader gets code 3 and FlagEnd, name and value stay
// as they were, and the result is false.
bool SplitParameter(const std::string& command, std::string& name, std::string& value, TReadUtil& reader);
// the same for a command that may lie in the reader's pending text (as
// TakeNextCommand hands it out): it becomes reader.ErrStr
bool TakeStatement(std::string_view command, std::string& name, std::string& value, TReadUtil& reader);
// the split alone, for a command that lies in neither name nor value: false,
// with both as they were, for a text without "="
bool SplitStatementText(std::string_view command, std::string& name, std::string& value);
// the same split as places in the command, for a name written as the split
// gives it (no blank, no capital letter); false for any other command
bool SplitStatementInPlace(std::string_view command, std::string_view& name, std::string_view& value);

// the pending text holds a complete command at its front: TakeNextCommand
// hands it out without changing the pending text, only stepping over it
inline bool CommandAtHand(const TReadUtil& reader) {
  const TPendingText& P = reader.line;
  return !P.empty() && P.front() != '$' && P.back() == ';';
}

// the next command (trimmed); the position of its block keyword in the table,
// 0 for a statement or an unknown keyword (code 3 for the latter)
int32_t ReadWithKeyword(TReadUtil& reader, std::string& command);

// passes over commands until a known block opener arrives; its position
int32_t SkipToWithKeyword(TReadUtil& reader, std::string& command);

}  // namespace qw

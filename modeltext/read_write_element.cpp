#include "modeltext/read_write_element.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "foundation/messages.h"
#include "foundation/qw_exception.h"
#include "foundation/text_utils.h"
#include "platform/files.h"
#include "modeltext/services.h"

namespace fs = std::filesystem;

namespace qw {

namespace {

// "\" of old paths read as "/"
std::string SlashPath(const std::string& path) {
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

bool IsBlockOpener(std::string_view command) {
  // most commands are statements: their first character tells
  return !command.empty() && command[0] == 'w' && command.starts_with("with ");
}

// keyword of a block opener: the text after "with ", without blanks, lower
// case; in `room` when it fits there (64 characters), else in `text`
std::string_view OpenerKeyword(const std::string& command, char (&room)[64], std::string& text) {
  auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + ('a' - 'A')) : ch; };
  if (command.size() - 5 <= sizeof room) {
    size_t n = 0;
    for (size_t i = 5; i < command.size(); ++i) {
      room[n] = lower(command[i]);
      n += command[i] != ' ';
    }
    return std::string_view(room, n);
  }
  text.reserve(command.size() - 5);
  for (size_t i = 5; i < command.size(); ++i)
    if (command[i] != ' ') text += lower(command[i]);
  return text;
}

// an exception ended an object's block: the reading is partial
void NoteException(TReadUtil& reader, const char* what) {
  std::string text = reader.ErrStr;
  if (!text.empty()) text += ": ";
  text += what;
  reader.MarkPartial(text);
  ReportReadError(reader.Err_Code != 0 ? reader.Err_Code : 3, text);
}

// the cause goes with the file's name: a read-only file, a full disk, a link
void ShowWriteError(const std::string& file, const std::string& why) {
  AppMessageDlg("File write error -> \"" + file + "\"" + (why.empty() ? std::string() : " (" + why + ")"), mtError,
                mbOK);
}

// blocks being read on this thread, over every file a reading opens
thread_local int32_t BlockNesting = 0;

struct TNestingGuard {
  TNestingGuard() { ++BlockNesting; }
  ~TNestingGuard() { --BlockNesting; }
  TNestingGuard(const TNestingGuard&) = delete;
  TNestingGuard& operator=(const TNestingGuard&) = delete;
};

// The texts that a reading loop takes each command and statement into, one
// set for each nesting level on this thread: a level's loop finds the room
// that the loops before it at its level left, instead of growing its own
// texts again for every block. Room beyond a long command's worth is given
// back when the loop ends.
struct TCommandTexts {
  std::string command, name, value;
};
thread_local std::vector<std::unique_ptr<TCommandTexts>> CommandTextsByLevel;

constexpr size_t kKeptCommandRoom = 4096;

struct TCommandTextsGuard {
  TCommandTexts* texts;
  explicit TCommandTextsGuard(int32_t level) {
    const auto at = static_cast<size_t>(level);
    if (CommandTextsByLevel.size() <= at) CommandTextsByLevel.resize(at + 1);
    if (!CommandTextsByLevel[at]) CommandTextsByLevel[at] = std::make_unique<TCommandTexts>();
    texts = CommandTextsByLevel[at].get();
  }
  ~TCommandTextsGuard() {
    for (std::string* t : {&texts->command, &texts->name, &texts->value}) {
      if (t->capacity() > kKeptCommandRoom) std::string().swap(*t);
      else t->clear();
    }
  }
  TCommandTextsGuard(const TCommandTextsGuard&) = delete;
  TCommandTextsGuard& operator=(const TCommandTextsGuard&) = delete;
};

// files being read on this thread, outermost first
thread_local std::vector<std::string> FilesBeingRead;

// the reading under way on this thread, for the place a message names
struct TReadingPlace {
  const TReadUtil* reader = nullptr;
  std::string file;
};
thread_local std::vector<TReadingPlace> ReadingPlaces;

struct TPlaceGuard {
  TPlaceGuard(const TReadUtil& reader, std::string file) { ReadingPlaces.push_back({&reader, std::move(file)}); }
  ~TPlaceGuard() { ReadingPlaces.pop_back(); }
  TPlaceGuard(const TPlaceGuard&) = delete;
  TPlaceGuard& operator=(const TPlaceGuard&) = delete;
};

// a message box shows a line's worth of a statement: a longer one costs the
// box its layout (a statement without its ";" can run to the end of the file)
constexpr size_t kQuotedLength = 80;

// a file's name as it is compared with the files being read
std::string ComparableName(const std::string& file) {
  std::string found = LocateTextFile(file);
  std::error_code ec;
  fs::path p = fs::weakly_canonical(found.empty() ? file : found, ec);
  return ec ? file : p.lexically_normal().string();
}

struct TFileGuard {
  explicit TFileGuard(std::string name) { FilesBeingRead.push_back(std::move(name)); }
  ~TFileGuard() { FilesBeingRead.pop_back(); }
  TFileGuard(const TFileGuard&) = delete;
  TFileGuard& operator=(const TFileGuard&) = delete;
};

}  // namespace

void RefuseReading(TReadUtil& reader, int32_t code, const std::string& text) {
  reader.Err_Code = code;
  reader.FlagEnd = true;
  reader.MarkPartial(text);
  ReportReadError(code, text);
}

bool ReadingNamesItsFile() { return !ReadingPlaces.empty() && !ReadingPlaces.back().file.empty(); }

std::string ReadErrorQuote(const std::string& text) {
  size_t end = std::min(text.find_first_of("\r\n"), text.size());
  bool cut = end < text.size();
  if (end > kQuotedLength) {
    end = kQuotedLength;
    // not inside a character of several bytes
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    cut = true;
  }
  std::string quote = text.substr(0, end);
  if (cut) quote += "...";
  if (!ReadingPlaces.empty()) {
    const TReadingPlace& at = ReadingPlaces.back();
    const int32_t line = at.reader ? std::max(at.reader->index, 0) + 1 : 0;
    if (!at.file.empty()) quote += " (\"" + at.file + "\", line " + IntToStr(line) + ")";
  }
  return quote;
}

// the reporter must not break the reading
void ReportReadError(int32_t code, const std::string& text) {
  const auto& report = modeltext::Services().ReadError;
  if (!report) return;
  try {
    report(code, ReadErrorQuote(text), 1);
  } catch (...) {
    LogCaughtException("reporting a read error");
  }
}

TClassList::TClassList(const TClassList& other) : fEntries(other.fEntries) {
  if (fEntries) fEntries->Refs.fetch_add(1, std::memory_order_relaxed);
}

TClassList& TClassList::operator=(const TClassList& other) {
  // the entries are held before the old ones go (other may be this list)
  TShared* entries = other.fEntries;
  if (entries) entries->Refs.fetch_add(1, std::memory_order_relaxed);
  Clear();
  fEntries = entries;
  return *this;
}

TClassList& TClassList::operator=(TClassList&& other) noexcept {
  if (this != &other) {
    Clear();
    fEntries = other.fEntries;
    other.fEntries = nullptr;
  }
  return *this;
}

void TClassList::Clear() {
  // the last list that shares the entries frees them
  if (fEntries && fEntries->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete fEntries;
  fEntries = nullptr;
}

std::vector<TClassListEntry>& TClassList::OwnEntries() {
  if (!fEntries) {
    fEntries = new TShared;
  } else if (fEntries->Refs.load(std::memory_order_acquire) > 1) {
    // shared: the entries are copied first
    auto* own = new TShared;
    own->Entries = fEntries->Entries;
    Clear();
    fEntries = own;
  }
  return fEntries->Entries;
}

void TClassList::AddClass(const std::string& keyword, TReadWriteElementFactory factory) {
  if (!factory) throw std::invalid_argument("class list entry \"" + keyword + "\" without a class");
  TClassListEntry e;
  e.Keyword = LowerCase(Trim(keyword));
  e.Factory = std::move(factory);
  OwnEntries().push_back(std::move(e));
}

void TClassList::AddSection(const std::string& keyword, int32_t code) {
  if (code < 1 || code > 300) throw std::invalid_argument("section code out of 1..300: " + IntToStr(code));
  TClassListEntry e;
  e.Keyword = LowerCase(Trim(keyword));
  e.SectionCode = code;
  OwnEntries().push_back(std::move(e));
}

void TClassList::Remove(const std::string& keyword) {
  const std::string k = LowerCase(Trim(keyword));
  // a list without the keyword stays as it is (and keeps sharing its entries)
  if (!fEntries || std::none_of(fEntries->Entries.begin(), fEntries->Entries.end(),
                                [&](const TClassListEntry& e) { return e.Keyword == k; }))
    return;
  std::erase_if(OwnEntries(), [&](const TClassListEntry& e) { return e.Keyword == k; });
}

const TClassListEntry& TClassList::operator[](int32_t position) const {
  if (position < 1 || position > Count()) throw EListError("List index out of bounds (" + IntToStr(position - 1) + ")");
  return fEntries->Entries[static_cast<size_t>(position - 1)];
}

TReadWriteElement::TReadWriteElement(TReadWriteElement* owner) : OwnerPointer(owner) {}

const std::string& TReadWriteElement::EmptyText() {
  static const std::string empty;
  return empty;
}

TReadWriteElement::TSideRecord& TReadWriteElement::SideRecord() {
  if (!fSide) fSide = NewSideRecord();
  return *fSide;
}

void TReadWriteElement::RenewSideRecord() {
  if (!fSide) return;
  std::unique_ptr<TSideRecord> made = NewSideRecord();
  made->DataPath = std::move(fSide->DataPath);
  made->DataExt = std::move(fSide->DataExt);
  made->DataFile = std::move(fSide->DataFile);
  fSide = std::move(made);
}

// an empty text leaves an object without a record as it is
void TReadWriteElement::StoreDataPath(const std::string& path) {
  if (fSide || !path.empty()) SideRecord().DataPath = path;
}

void TReadWriteElement::SetDataExt(const std::string& ext) {
  if (fSide || !ext.empty()) SideRecord().DataExt = ext;
}

void TReadWriteElement::SetDataFile(const std::string& name) {
  if (fSide || !name.empty()) SideRecord().DataFile = name;
}

void TReadWriteElement::SetDataPath(const std::string& path) { StoreDataPath(path); }

TReadWriteElement* TReadWriteElement::AddClassVariable(std::unique_ptr<TReadWriteElement>& child) {
  return child.get();
}

std::string TReadWriteElement::DataFileName(const std::string& path) const {
  std::string p = SlashPath(path);
  const std::string& name = GetDataFile();
  if (name.empty()) return p;
  return (fs::path(p) / (name + "." + GetDataExt())).string();
}

namespace {

// the position of a block opener's keyword in a class list, -1 for one not
// owned (an end, a local end, or a block an enclosing object reads)
[[gnu::noinline]] int32_t OpenerPosition(const TClassList& classes, TReadUtil& reader, const std::string& command) {
  reader.ErrStr = command;
  char room[64];
  std::string longKeyword;
  const std::string_view kw = OpenerKeyword(command, room, longKeyword);
  // an entry that does not begin with the keyword's first character is passed over at once
  int32_t i = 1;
  for (const TClassListEntry& e : classes) {
    const std::string& entry = e.Keyword;
    if ((entry.empty() || (!kw.empty() && entry[0] == kw[0])) && KeywordMatches(kw, entry)) return i;
    ++i;
  }
  if (kw.starts_with("end")) {
    reader.FlagEnd = true;
  } else if (kw.starts_with("localend")) {
    reader.LocalEnd = true;
  } else {
    // an enclosing object reads it again
    reader.line.PutBack(command, ";");
  }
  return -1;
}

}  // namespace

int32_t TReadWriteElement::GetCurrentCommand(TReadUtil& reader, std::string& command) {
  // the command trimmed, copied once from the pending text
  const std::string_view next = TrimmedView(TakeNextCommand(reader));
  command.clear();
  command.append(next.data(), next.size());
  // most commands are statements; a block opener is looked up in the class list
  return IsBlockOpener(command) ? OpenerPosition(ClassList, reader, command) : 0;
}

int32_t TReadWriteElement::ReadClassParameters(TReadUtil& reader, std::string& command) {
  int32_t k = 0;
  TNestingGuard nesting;
  if (BlockNesting > kMaxBlockNesting) {
    // each level costs stack: a deeper block is not read
    RefuseReading(reader, kReadCodeNestedTooDeep, reader.ErrStr);
    return 0;
  }
  // The statement last taken, where it lies in the pending text, which
  // nothing changes while the statement is read. It is reader.ErrStr from
  // then on, and becomes that text when something asks for it (a report, an
  // exception) or the pending text is to change (more lines are joined).
  std::string_view statement;
  auto quoteStatement = [&] {
    if (!statement.data()) return;
    reader.ErrStr.assign(statement.data(), statement.size());
    statement = {};
  };
  try {
    EventBeforeRead();
    // every turn takes one command from the text; the end of the text sets
    // FlagEnd, and a block not owned is handed back with a return
    // the texts of one turn keep their room for the next
    TCommandTextsGuard texts(BlockNesting);
    std::string &c = texts.texts->command, &name = texts.texts->name, &value = texts.texts->value;
    for (;;) {
      if (statement.data() && !CommandAtHand(reader)) quoteStatement();
      // the command trimmed, in the pending text: a statement is split from
      // there, a block opener looked up in the class list as GetCurrentCommand does
      const std::string_view next = TrimmedView(TakeNextCommand(reader));
      // (every command below sets reader.ErrStr anew)
      statement = {};
      if (IsBlockOpener(next)) {
        c.clear();
        c.append(next.data(), next.size());
        k = OpenerPosition(ClassList, reader, c);
      } else {
        k = 0;
      }
      if (k == 0) {
        // a statement: split from the pending text; it is reader.ErrStr from here on
        // each statement gets a code of its own: a good one never clears an earlier refusal
        int32_t code = 0;
        bool taken = false;
        statement = next;
        std::string_view nameInPlace, valueInPlace;
        if (SplitStatementInPlace(next, nameInPlace, valueInPlace)) {
          // a class may take it where it lies; else its texts are copied for ReadParameter
          taken = ReadParameterInPlace(nameInPlace, valueInPlace, code);
          if (!taken) {
            name.clear();
            name.append(nameInPlace.data(), nameInPlace.size());
            value.clear();
            value.append(valueInPlace.data(), valueInPlace.size());
          }
        } else if (!SplitStatementText(next, name, value)) {
          // no statement: the reading ends here, and says at which line
          quoteStatement();
          reader.Err_Code = 3;
          reader.FlagEnd = true;
          ReportReadError(3, reader.ErrStr.empty() ? std::string(";") : reader.ErrStr);
          return 0;
        }
        if (taken || ReadParameter(name, value, code)) {
          // a statement taken with a bad value: the read fails, so say which
          if (code != 0) {
            quoteStatement();
            reader.Err_Code = code;
            ReportReadError(code, reader.ErrStr);
          }
          continue;
        }
        quoteStatement();
        if (code != 0) reader.Err_Code = code;
        ReportReadError(code != 0 ? code : 3, reader.ErrStr);
        if (IgnoreUnknownParameters) continue;
        EventAfterRead();
        reader.FlagEnd = true;
        reader.MarkPartial(reader.ErrStr);
        return 0;
      }
      // a block opener
      EventAfterRead();
      if (k > 0 && k <= ClassList.Count() && ClassList[k].IsClass()) {
        const TClassListEntry& entry = ClassList[k];
        std::unique_ptr<TReadWriteElement> child = UpperClassCase(entry);
        if (!child) child = entry.Factory(this);
        TReadWriteElement* reading = child ? AddClassVariable(child) : nullptr;
        if (!reading) {
          // a refusal that the owner reported keeps its own code
          reader.FlagEnd = true;
          if (reader.Err_Code == 0) reader.Err_Code = 1000;
          return k;
        }
        k = reading->ReadClassParameters(reader, command);
        AfterClassVariableRead(reading);
        if (reader.FlagEnd) {
          command = c;
          return k;
        }
        // the command that ended the child was handed back: read it here
        continue;
      }
      // a section code or a block not owned
      if (reader.LocalEnd) {
        command.clear();
        reader.LocalEnd = false;
      } else {
        command = c;
      }
      return k;
    }
  } catch (const std::exception& e) {
    quoteStatement();
    NoteException(reader, e.what());
  } catch (...) {
    quoteStatement();
    NoteException(reader, "unknown exception");
  }
  return k;
}

bool TReadWriteElement::FinishRead(TReadUtil& reader) {
  // the reading ended before the end of the text: a block nobody owns, or
  // a section nobody handles, left the rest unread
  if (!reader.FlagEnd && !reader.Partial) {
    // a look at the next command, on a copy of what is left unread
    TReadUtil rest;
    rest.line = reader.line;
    rest.Unfinished = reader.Unfinished;
    const size_t from = static_cast<size_t>(std::clamp<int64_t>(reader.index, 0, static_cast<int64_t>(reader.Lines.size())));
    rest.Lines = reader.Lines.Tail(from);
    std::string next;
    ReadNextCommand(rest, next);
    next = Trim(next);
    if (next != "with end") {
      reader.MarkPartial(next);
      ReportReadError(3, next);
    } else if (!rest.Unfinished.empty()) {
      reader.Unfinished = rest.Unfinished;
      reader.MarkPartial(rest.Unfinished);
    }
  }
  // a statement that the end of the text cut off
  if (!reader.Unfinished.empty()) ReportReadError(3, reader.Unfinished);
  return reader.ReadOK();
}

bool TReadWriteElement::ReadFromFile(const std::string& path) {
  TReadUtil reader;
  bool ok = false;
  try {
    std::string file = DataFileName(path);
    // a file that includes itself would be read without end
    std::string name = ComparableName(file);
    if (std::find(FilesBeingRead.begin(), FilesBeingRead.end(), name) != FilesBeingRead.end()) {
      RefuseReading(reader, kReadCodeFileCycle, file);
    } else {
      TFileGuard reading(std::move(name));
      TPlaceGuard place(reader, file);
      SetDataPath(file);
      reader = TReadUtil::Create(file);
      OnStartRead(reader);
      std::string c;
      ReadClassParameters(reader, c);
      ok = FinishRead(reader);
    }
  } catch (const std::exception& e) {
    NoteException(reader, e.what());
  } catch (...) {
    NoteException(reader, "unknown exception");
  }
  if (!ok) {
    try {
      SetDataPath("");
    } catch (...) {
      LogCaughtException("clearing the data path after a failed read");
    }
  }
  return ok;
}

bool TReadWriteElement::ReadFromString(const std::string& text) {
  TReadUtil reader;
  try {
    TPlaceGuard place(reader, std::string());
    // the reader reads the caller's text in place: it lives past the reader
    // and nothing the reading does changes it
    reader = TReadUtil::ViewOfString(text);
    std::string c;
    ReadClassParameters(reader, c);
    return FinishRead(reader);
  } catch (const std::exception& e) {
    NoteException(reader, e.what());
  } catch (...) {
    NoteException(reader, "unknown exception");
  }
  return false;
}

bool TReadWriteElement::SaveToFile(const std::string& path) {
  std::string file, why;
  try {
    std::string p = SlashPath(path);
    SetDataPath(p);
    file = DataFileName(p);
    std::vector<std::string> lines;
    bool built = true;
    try {
      Save(lines);
    } catch (...) {
      // said below: the partial text is stored beside the file
      built = false;
    }
    if (!built) {
      // keep an existing file; the partial text goes beside it
      std::error_code ec;
      bool exists = fs::exists(file, ec);
      std::string target = file;
      if (exists)
        target = GetDataFile().empty() ? file + ".err" : (fs::path(p) / (GetDataFile() + ".err")).string();
      std::string why;
      if (!platform::AtomicWriteFile(target, JoinLinesCRLF(lines), &why)) {
        ShowWriteError(target, why);
        return false;
      }
      AppMessageDlg("Data stored in the file \"" + target + "\"", mtError, mbOK);
      return false;
    }
    // a file that cannot be replaced is said before anything else happens to it
    why = platform::WritableTarget(file);
    if (why.empty()) {
      if (!BeforeRewrite(file)) return false;
      if (platform::AtomicWriteFile(file, JoinLinesCRLF(lines), &why)) return true;
    }
  } catch (const std::exception& e) {
    why = e.what();
  } catch (...) {
    why = "unknown exception";
  }
  ShowWriteError(file, why);
  return false;
}

std::string TReadWriteElement::SaveAsString() {
  std::vector<std::string> lines;
  Save(lines);
  return JoinLinesCRLF(lines);
}

}  // namespace qw

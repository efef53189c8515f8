/*
 * Keeps numbered message texts in one table per id range and sends message requests either to an
 * installed dialog box or to a log line. LoadResFile decodes and splits the file and LoadResTable
 * fills the tables; until that has run, GetResText yields empty text. The dialog functions pack
 * their arguments into a TMessageRequest, and ShowRequest picks the box or the log path, whose
 * answer comes from DefaultModalResult. The tables have no lock, so loading or freeing them must
 * not overlap with lookups; only log output is serialized.
 */
#include "foundation/messages.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <mutex>

#include "foundation/app_globals.h"
#include "foundation/services.h"
#include "foundation/text_utils.h"
#include "platform/files.h"

namespace qw {

namespace {

// Both ends are inclusive.
struct TResRange {
  int32_t First, Last;
};

// the 26 ranges of message ids; ids between them belong to none
const TResRange kRanges[] = {
    {1, 10000},           {10001, 20000},       {20001, 30000},       {30001, 40000},       {40001, 50000},
    {50001, 60000},       {60001, 70000},       {70001, 80000},       {80001, 90000},       {90001, 100000},
    {100001, 110000},     {110001, 120000},     {120001, 130000},     {130001, 140000},     {140001, 150000},
    {150001, 160000},     {203001, 204000},     {204001, 205000},     {206001, 207000},     {208001, 209000},
    {211001, 212000},     {212001, 213000},     {213001, 214000},     {215001, 216000},     {218001, 219000},
    {219001, 220000},
};
constexpr int kRangeCount = sizeof(kRanges) / sizeof(kRanges[0]);

// Runs parallel to kRanges: entry i of table r holds the raw text of id kRanges[r].First + i,
// quotes and escapes included.
std::vector<std::string> gTables[kRangeCount];
bool gLoaded = false;

// Relies on kRanges being ascending and free of overlaps: the first range that starts above id
// ends the search. For 200500 the scan passes 150001..160000, meets 203001 and gives -1.
int RangeOf(int32_t id) {
  for (int r = 0; r < kRangeCount; ++r) {
    if (id < kRanges[r].First) return -1;
    if (id <= kRanges[r].Last) return r;
  }
  return -1;
}

// id and text of a message line; false for anything that is not one
bool ParseLine(const std::string& line, int32_t& id, std::string& text) {
  // The first "=" splits the line, so the text may itself contain "=".
  size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  int v = 0;
  if (!TryStrToInt(Trim(line.substr(0, eq)), v) || v < 1) return false;
  id = v;
  text = line.substr(eq + 1);
  return true;
}

// Held while the log service runs. It is not recursive, so a log service must not log through
// LogMessageRequest itself.
std::mutex gLogMutex;

const char* TypeName(TMsgDlgType t) {
  switch (t) {
    case mtWarning: return "warning";
    case mtError: return "error";
    case mtInformation: return "information";
    case mtConfirmation: return "confirmation";
    default: return "message";
  }
}

}  // namespace

int32_t LogMessageRequest(const TMessageRequest& rq) {
  std::string line = std::string("[") + TypeName(rq.DlgType) + "] " + rq.Msg;
  {
    std::lock_guard<std::mutex> lock(gLogMutex);
    if (const auto& log = foundation::Services().MessageLog) log(line);
    else std::fprintf(stderr, "%s\n", line.c_str());
  }
  return DefaultModalResult(rq.Buttons);
}

void LogCaughtException(std::string_view Where) noexcept {
  try {
    std::string what = "unknown exception";
    // Null when called outside a catch block; the text then stays "unknown exception". Rethrowing
    // is the way to reach the exception's type and its what().
    if (std::exception_ptr caught = std::current_exception()) {
      try {
        std::rethrow_exception(caught);
      } catch (const std::exception& e) {
        what = e.what();
      } catch (...) {
        // not a std::exception: the text stays "unknown exception"
      }
    }
    TMessageRequest r;
    r.Msg = std::string(Where) + ": " + what;
    r.DlgType = mtError;
    LogMessageRequest(r);
  } catch (...) {
    // the log itself failed (no memory, a throwing log service): nothing is left to tell it to
  }
}

// Only a request with a check box resets checkState; otherwise the caller's value is left alone.
int32_t LogMessageRequest(const TMessageRequest& rq, bool& checkState) {
  if (rq.WithCheckBox) checkState = false;
  return LogMessageRequest(rq);
}

namespace {
int32_t ShowRequest(const TMessageRequest& rq, bool& checkState) {
  if (const auto& box = foundation::Services().MessageBox) return box(rq, checkState);
  return LogMessageRequest(rq, checkState);
}
}  // namespace

std::string UnquoteResText(const std::string& text) {
  std::string s = text;
  if (!s.empty() && s.front() == '"') s.erase(0, 1);
  // Tested again because a text of one single quote is already empty here. Each end loses at most
  // one quote, whether or not the other end has one.
  if (!s.empty() && s.back() == '"') s.pop_back();
  // Two characters replace two, so the length stays the same and the rewrite works in place: a\nb
  // becomes a, CR, LF, b. Writing the bound as i + 1 keeps an empty text from wrapping the
  // unsigned size.
  for (size_t i = 0; i + 1 < s.size(); ++i)
    if (s[i] == '\\' && s[i + 1] == 'n') {
      s[i] = '\r';
      s[i + 1] = '\n';
      ++i;
    }
  return s;
}

std::string GetResText(int32_t Id) {
  if (Id < 1 || !gLoaded) return {};
  int r = RangeOf(Id);
  if (r < 0) return {};
  const auto& t = gTables[r];
  // The 1-based place in the range: 203005 - 203000 = 5, stored at t[4].
  int32_t offset = Id - (kRanges[r].First - 1);
  // A table reaches only as far as its loaded ids need, so a valid id may lie beyond its end.
  if (static_cast<int64_t>(t.size()) < offset) return {};
  return UnquoteResText(t[offset - 1]);
}

// Counts slots, not texts: gaps between loaded ids are included.
int32_t ResTableSize(int32_t Id) {
  int r = RangeOf(Id);
  return r < 0 ? 0 : static_cast<int32_t>(gTables[r].size());
}

void LoadResTable(std::vector<std::string> lines) {
  // comments and empty lines go first
  for (size_t i = lines.size(); i-- > 0;) {
    // Going from the last line to the first keeps the indices of the lines still to be visited
    // valid after an erase.
    std::string t = Trim(lines[i]);
    if (t.empty() || t[0] == '$') lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // The first pass only measures, so that the second can store by index without growing a table.
  int32_t highest[kRangeCount] = {};
  int32_t count[kRangeCount] = {};
  int32_t id;
  std::string text;
  for (const auto& l : lines) {
    if (!ParseLine(l, id, text)) continue;
    int r = RangeOf(id);
    if (r < 0) continue;
    int32_t off = id - (kRanges[r].First - 1);
    if (off > highest[r]) highest[r] = off;
    ++count[r];
  }
  for (int r = 0; r < kRangeCount; ++r) {
    // Repeated ids can make the count exceed the highest place: three lines for id 1 give three
    // slots, two of them empty. The assign also drops the texts of an earlier load.
    gTables[r].assign(static_cast<size_t>(std::max(highest[r], count[r])), std::string());
  }
  for (const auto& l : lines) {
    if (!ParseLine(l, id, text)) continue;
    int r = RangeOf(id);
    if (r < 0) continue;
    // When an id occurs more than once, its last line wins.
    gTables[r][static_cast<size_t>(id - kRanges[r].First)] = text;
  }
  gLoaded = true;
}

bool LoadResFile(const std::string& fileName) {
  std::string bytes;
  if (!platform::ReadWholeFile(fileName, bytes)) return false;
  LoadResTable(SplitTextLines(DecodeText(bytes)));
  return true;
}

bool LoadProgramMessageFile() {
  if (!AppGlobalsInitialized()) InitAppGlobals(0, nullptr);
  std::string folder = ExeFolder;
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::string name = platform::FindFileNoCase(folder, "qw.rsc");
  if (name.empty() || !LoadResFile(folder + "/" + name)) {
    // The text is a literal because the message table is what failed to load.
    AppMessageDlg("File " + folder + "/qw.rsc not found! Installation is incomplete! Program terminated!", mtError,
                  mbOK);
    return false;
  }
  return true;
}

void FreeResTable() {
  for (auto& t : gTables) {
    // clear alone would keep the capacity; shrink_to_fit asks for the memory back.
    t.clear();
    t.shrink_to_fit();
  }
  gLoaded = false;
}

// The order of the tests is the priority, not the bit order: Yes with No gives mrYes, Cancel with
// Retry gives mrCancel. An empty set or Help alone gives mrNone.
int32_t DefaultModalResult(TMsgDlgButtons b) {
  if (b & mbOK) return mrOk;
  if (b & mbYes) return mrYes;
  if (b & mbIgnore) return mrIgnore;
  static const std::pair<uint32_t, int32_t> order[] = {{mbNo, mrNo},         {mbCancel, mrCancel}, {mbAbort, mrAbort},
                                                       {mbRetry, mrRetry},   {mbAll, mrAll},       {mbNoToAll, mrNoToAll},
                                                       {mbYesToAll, mrYesToAll}};
  for (auto [btn, res] : order)
    if (b & btn) return res;
  return mrNone;
}


int32_t AppMessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, bool RaiseOnError,
                      int32_t HelpCtx) {
  TMessageRequest rq;
  rq.Msg = Msg;
  rq.DlgType = DlgType;
  rq.Buttons = Buttons;
  rq.HelpCtx = HelpCtx;
  // Only fills the reference parameter; WithCheckBox is false here, so the log path does not touch
  // it.
  bool dummy = false;
  return ShowRequest(rq, dummy);
}

int32_t CheckBoxMessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, bool& CheckState,
                           const std::string& CheckCaption, int32_t HelpCtx) {
  return CheckBoxMessageDlgPos(Msg, DlgType, Buttons, CheckState, CheckCaption, HelpCtx, std::string(), -1, -1);
}

int32_t CheckBoxMessageDlgPos(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, bool& CheckState,
                              const std::string& CheckCaption, int32_t HelpCtx, const std::string& HelpFileName,
                              int32_t X, int32_t Y) {
  TMessageRequest rq;
  rq.Msg = Msg;
  rq.DlgType = DlgType;
  rq.Buttons = Buttons;
  rq.HelpCtx = HelpCtx;
  // This flag makes the log path set CheckState to false, whatever the caller passed in.
  rq.WithCheckBox = true;
  rq.CheckCaption = CheckCaption;
  rq.HelpFileName = HelpFileName;
  rq.X = X;
  rq.Y = Y;
  return ShowRequest(rq, CheckState);
}

}  // namespace qw

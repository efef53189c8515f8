/*
 * Keeps output variables in pages, loads and saves them as text blocks, and records their values
 * while a simulation runs. A recording goes through RewriteFiles, then AddDataToFile once for each
 * step, then CloseFiles. Rows of floats collect in memory, pass in blocks to the ".igr" file, and
 * are finally turned into columns in the ".sgr" file, while the ".tgr" file holds the list that
 * describes them. The order of variables over all pages is the order of columns, with the time
 * before them, so whatever changes that order breaks the match between description and data.
 */
#include "results/variable_list.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "foundation/app_globals.h"
#include "foundation/messages.h"
#include "foundation/number_lists.h"
#include "foundation/qw_exception.h"
#include "foundation/services.h"
#include "foundation/text_utils.h"
#include "model/formula_lists.h"
#include "modeltext/read_util.h"
#include "modeltext/read_write_element.h"
#include "modeltext/statement_values.h"
#include "platform/files.h"
#include "results/operation_list.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"

namespace fs = std::filesystem;

namespace qw {

namespace {

constexpr int32_t kwListGrvar = 26, kwListPage = 27, kwListOprlist = 28;

// Stores the value low byte first whatever the host, so the step files have one byte layout. For
// example 1.0f, 0x3F800000, becomes the bytes 00 00 80 3F.
void PutFloat(char* out, float f) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &f, 4);
  } else {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    for (int b = 0; b < 4; ++b) out[b] = static_cast<char>((u >> (8 * b)) & 0xFF);
  }
}

void LogLine(const std::string& line) { CallService(foundation::Services().MessageLog, line); }

// the steps file in one read of the size it has; read piece by piece when that size changed
bool ReadSteps(const std::string& path, std::string& data) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  std::FILE* f = ec ? nullptr : std::fopen(path.c_str(), "rb");
  if (!f) return platform::ReadWholeFile(path, data);
  data.resize(static_cast<size_t>(size));
  const size_t n = data.empty() ? 0 : std::fread(data.data(), 1, data.size(), f);
  // A short read means the file shrank and a further byte means it grew after its size was taken;
  // either way the content is read again by the general routine.
  const bool whole = n == data.size() && !std::ferror(f) && std::fgetc(f) == EOF;
  std::fclose(f);
  return whole || platform::ReadWholeFile(path, data);
}

}  // namespace

// ---- pages ----

TVarPageInfo::TVarPageInfo() : PageCaption(GetResText(kMsgDefaultPageCaption)) {}

// Copies the settings of the page and leaves VarsList alone, so the variables of the target page
// stay as they were.
void TVarPageInfo::Assign(const TVarPageInfo& s) {
  PageCaption = s.PageCaption;
  DefaultFunctional = s.DefaultFunctional;
  DefaultUnit = s.DefaultUnit;
  UseFrequencyFilter = s.UseFrequencyFilter;
  pFilterParam = s.pFilterParam;
}

// Compares settings alone: two pages with different captions or different variables still count as
// equal.
bool TVarPageInfo::EqualTo(const TVarPageInfo& p) const {
  return DefaultFunctional == p.DefaultFunctional && DefaultUnit == p.DefaultUnit &&
         UseFrequencyFilter == p.UseFrequencyFilter && FilterParamsEqual(pFilterParam, p.pFilterParam);
}

void TVarPageInfo::AddVariable(std::unique_ptr<TVariableInfo> v) {
  if (v) VarsList.Add(std::move(v));
}

void TVarPageInfo::AddPrefix(const std::string& Prefix) {
  PageCaption = Prefix + PageCaption;
  for (int32_t i = 0; i < VarsList.Count(); ++i) VarsList[i]->v_ident = Prefix + VarsList[i]->v_ident;
}

// Err_Code must be 0 on entry, because for a known key the result is simply whether it still is 0.
// An unknown key gives code 7, which LoadFromLines reports as a skipped statement.
bool TVarPageInfo::Read(const std::string& s1, const std::string& s2, int32_t& Err_Code) {
  const std::string key = LowerCase(s1), value = Trim(s2);
  if (key == "name") {
    std::string v = value;
    // One pair of quotes is taken off, and just when both ends have one; the length test keeps a
    // value that is a single quote character from being cut as a pair.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    PageCaption = v;
  } else if (key == "functional") {
    DefaultFunctional = value;
  } else if (key == "unit") {
    DefaultUnit = StrToIntValue(value, Err_Code);
  } else if (key == "usefilter") {
    UseFrequencyFilter = LowerCase(value) == "true";
  } else if (!ReadFilterParams(pFilterParam, key, value, Err_Code)) {
    // neither a page key nor one of its filter record
    Err_Code = 7;
    return false;
  }
  return Err_Code == 0;
}

void TVarPageInfo::Save(std::vector<std::string>& Lines, bool AndVariables) {
  Lines.push_back("with page;");
  Lines.push_back("  name=\"" + PageCaption + "\";");
  Lines.push_back("  functional=" + DefaultFunctional + ";");
  Lines.push_back("  unit=" + IntToStr(DefaultUnit) + ";");
  if (UseFrequencyFilter) Lines.push_back("  usefilter=true;");
  WriteFilterParams(pFilterParam, Lines);
  if (AndVariables)
    for (int32_t i = 0; i < VarsList.Count(); ++i) VarsList[i]->Save(Lines);
}

// ---- the list ----

TVariableList::TVariableList() { Pages.Add(std::make_unique<TVarPageInfo>()); }

TVariableList::~TVariableList() {
  // the window goes with the list
  if (fVarListForm) fVarListForm->DetachList();
  fVarListForm = nullptr;
  // Has to come before the close, since WritePendingRows drops the rows when the file is no longer
  // open.
  WritePendingRows();
  fAutoDatFile.Close();
}

// Hands the collected rows to the file in one write. The byte count returns to 0 even when the
// write fails or no file is open, so the buffer does not keep growing during a long run; the rows
// of a failed block are not tried again.
void TVariableList::WritePendingRows() {
  if (fPendingBytes > 0 && fAutoDatFile.IsOpen()) {
    // the first write that fails is said while the run goes on; what was written stays
    if (fAutoDatFile.Write(fPendingRows.data(), fPendingBytes)) fAutoDatFile.FlushBehind();
    else ReportStepFileFailure();
  }
  fPendingBytes = 0;
}

// The flag lets one message through per step file, as a full disk would otherwise bring a dialog
// for each block; CloseStepFile clears it for the next file.
void TVariableList::ReportStepFileFailure() {
  if (fStepFileFailureReported) return;
  fStepFileFailureReported = true;
  AppMessageDlg(FormatOneArg(GetResText(kMsgResultFileNotWritten), ResultFileName(FileName(), ".igr")) + "\n" +
                    fAutoDatFile.Error(),
                mtError, mbOK);
}

// Returns true when no file was open, so it can be called before a new run without knowing whether
// the last one was closed. The failure flag is cleared after the report, or the same failure could
// be announced twice.
bool TVariableList::CloseStepFile() {
  WritePendingRows();
  if (!fAutoDatFile.IsOpen()) return true;
  const bool closed = fAutoDatFile.Close();
  if (!closed) ReportStepFileFailure();
  fStepFileFailureReported = false;
  return closed;
}

template <class F>
void TVariableList::ForEachVariable(F f) const {
  // Pages in order, then the variables within each page. IndexOf, SetFilePropertiesForVariables
  // and RewriteFiles all count along this path, which is what makes their numbers agree with the
  // columns in the files.
  for (int32_t p = 0; p < Pages.Count(); ++p)
    for (int32_t i = 0; i < Pages[p]->VarsList.Count(); ++i) f(*Pages[p]->VarsList[i]);
}

void TVariableList::SetFileName(const std::string& name) {
  Files.clear();
  // The name additions belong to the files by position, so they go together with the old file
  // names.
  AdditionalInfo.clear();
  if (!name.empty()) Files.push_back(name);
}

void TVariableList::SetAbscissaIndex(int32_t index) {
  fAbscissaIndex = index;
  // The name must be set before the call below, which copies fAbscissaName into the variables. For
  // an index other than 0 the name already held is passed on.
  if (index == 0) fAbscissaName = "t";
  SetFileAbscissaIndexForVariables(index);
}

void TVariableList::SetUseFilter(bool v) {
  // The value is kept in the list and pushed into the variables present now; AddVariable does not
  // pass it to later ones. The two filter limits below work the same way.
  fUseFilter = v;
  ForEachVariable([&](TVariableInfo& d) { d.v_UseFilter = v; });
}
void TVariableList::SetFilter_Min(float v) {
  fFilter_Min = v;
  ForEachVariable([&](TVariableInfo& d) { d.v_Filter_Min = v; });
}
void TVariableList::SetFilter_Max(float v) {
  fFilter_Max = v;
  ForEachVariable([&](TVariableInfo& d) { d.v_Filter_Max = v; });
}

// Counts variables without the time column, so a record is one float wider than this number.
int32_t TVariableList::TotalVarCount() const {
  int32_t n = 0;
  for (int32_t p = 0; p < Pages.Count(); ++p) n += Pages[p]->VarsList.Count();
  return n;
}

bool TVariableList::ReactionPresented() const {
  bool r = false;
  ForEachVariable([&](const TVariableInfo& d) {
    r = r || d.v_type == 2 || d.v_type == 5 || d.v_type == 12 || d.v_type == 19 || d.v_type == 20;
  });
  return r;
}

// A list keeps at least one page, because LoadFromLines puts statements and variables on the last
// page without testing that there is one.
void TVariableList::Clear() {
  Pages.Clear();
  Pages.Add(std::make_unique<TVarPageInfo>());
}

bool TVariableList::LoadFromFile(const std::string& FileName, int32_t iSubsystem) {
  // The old content goes before the file is looked for, so after a failed load the list holds one
  // empty page.
  Clear();
  std::vector<std::string> lines;
  if (!LoadTextLines(LocateTextFile(FileName), &lines)) {
    AppMessageDlg(FormatOneArg(GetResText(kMsgListFileMissing), FileName), mtError, mbOK);
    return false;
  }
  return LoadFromLines(std::move(lines), FileName, iSubsystem);
}

// Reads the command stream block by block, with kw holding the keyword of the command not yet
// handled. A broken part is noted and passed over, so false means that something was lost, not
// that the list is empty.
bool TVariableList::LoadFromLines(std::vector<std::string> lines, const std::string& FileName, int32_t iSubsystem) {
  Clear();
  const bool description = LowerCase(Trim(fs::path(FileName).extension().string())) == ".tgr";
  double v0 = 20.0;
  if (!lines.empty()) {
    const std::string first = lines.front();
    // The first line is "var" with an optional number after it: "var 35" gives 35, while plain
    // "var", as SaveToLines writes it, is too short for the test and leaves 20. The value is set
    // again on failure because the conversion may have changed it.
    if (first.size() > 3 && !TryStrToFloat(Trim(first.substr(3)), v0)) v0 = 20.0;
    lines.erase(lines.begin());
  }
  bool result = true;
  bool broughtPage = false;
  // what a broken part of the text lost; the rest of the list is read on
  std::vector<std::string> skipped;
  bool refused = false;
  if (!lines.empty()) {
    TReadUtil reader = TReadUtil::CreateFromString(JoinLinesCRLF(lines));
    // A description of recorded files is not checked against the model: dropping a variable from
    // it would shift the columns of those after it.
    const bool check = CheckOutCompability && !description && OwnRunData().State.SubsystemCount() > 0;
    // Bounds both loops, so a reader that stops advancing cannot hang the program. Ten lines allow
    // 56 passes.
    const size_t limit = lines.size() * 4 + 16;
    std::string cmd;
    int32_t kw = 0;
    // the command that failed is noted and the reader's error cleared
    auto note = [&] {
      skipped.push_back(Trim(reader.ErrStr.empty() ? cmd : reader.ErrStr));
      // Has to be tested before the code is cleared on the next line, since the refusal decides
      // whether reading goes on at all.
      refused = refused || reader.Err_Code == kReadCodeNestedTooDeep;
      reader.Err_Code = 0;
      reader.ErrFlag = false;
      reader.FlagEnd = false;
      reader.ErrStr.clear();
      result = false;
    };
    // reading goes on at the next block the list knows
    auto resync = [&] {
      // Returns at once if kw already stands on a known block. Errors met while searching are
      // cleared without a note, so one broken block gives one entry in the message; when the bound
      // is used up, kw becomes the end.
      for (size_t guard = 0; guard < limit; ++guard) {
        if (kw == kwEnd || kw == kwListPage || kw == kwListGrvar || kw == kwListOprlist) return;
        kw = ReadWithKeyword(reader, cmd);
        reader.Err_Code = 0;
        reader.ErrFlag = false;
        reader.FlagEnd = false;
      }
      kw = kwEnd;
    };
    // With false just the current statement is lost and the caller reads the next command itself;
    // with true the rest of the broken block is passed over.
    auto skip = [&](bool toNextBlock) {
      note();
      // a text nested too deep is not read on: the reader has said so
      if (refused) kw = kwEnd;
      else if (toNextBlock) resync();
    };
    try {
      kw = ReadWithKeyword(reader, cmd);
      // every pass takes at least one command, and the end of the text gives "with end;"
      for (size_t pass = 0; pass < limit; ++pass) {
        // Tested before kw is looked at, because after a failed read the keyword cannot be relied
        // on.
        if (reader.Err_Code != 0 || reader.ErrFlag) {
          skip(true);
          continue;
        }
        if (kw == kwEnd) break;
        // No keyword means a plain "key=value" statement, which belongs to the page added last.
        if (kw == 0) {
          std::string key, value;
          if (!SplitParameter(cmd, key, value, reader)) {
            skip(false);
            kw = ReadWithKeyword(reader, cmd);
            continue;
          }
          int32_t err = 0;
          // The returned bool is not needed here, as a false result comes with a nonzero err.
          Pages[Pages.Count() - 1]->Read(key, value, err);
          if (err) {
            reader.Err_Code = err;
            reader.ErrStr = cmd;
            skip(false);
          }
          kw = ReadWithKeyword(reader, cmd);
        } else if (kw == kwListPage) {
          Pages.Add(std::make_unique<TVarPageInfo>());
          broughtPage = true;
          kw = ReadWithKeyword(reader, cmd);
        } else if (kw == kwListGrvar || kw == kwListOprlist) {
          auto d = std::make_unique<TVariableInfo>();
          d->v_v0 = v0;
          try {
            if (kw == kwListOprlist) {
              // an operation list of its own: an expression variable named after it
              d->v_type = 5;
              d->v_oprlist = std::make_unique<TOprList>();
              // Both ways of reading a variable consume its block and return the keyword of the
              // command after it, so this branch must not read another command itself.
              kw = d->v_oprlist->OprListRead(reader, cmd, iSubsystem);
              d->v_ident = d->v_oprlist->lName;
              d->v_comment = d->v_oprlist->lComment;
            } else {
              kw = d->Read(cmd, reader, iSubsystem);
            }
          } catch (const std::exception& e) {
            // An exception is turned into a reader error, so it takes the same path as a broken
            // block. With kw at 0, resync reads on instead of stopping at the command that failed.
            reader.Err_Code = 1;
            reader.ErrStr = Trim(cmd) + ": " + e.what();
            kw = 0;
          }
          // a broken variable goes; the variables after it are read
          if (reader.Err_Code != 0 || reader.ErrFlag) {
            skip(true);
            continue;
          }
          bool keep = true;
          if (check) {
            // A removed variable is dropped, while a cancelled one stays in the list marked as
            // ignored: it keeps its column, which AddDataToFile fills with zeros.
            const TVarWhatDo w = d->CompatibleWithCurrentObject(ReadAllVariables);
            if (w == TVarWhatDo::vwdRemove) keep = false;
            if (w == TVarWhatDo::vwdCancel) d->Ignored = true;
          }
          if (keep && d->Ignored && !ReadAllVariables && BatchMode)
            LogLine(FormatOneArg(FormatOneArg(GetResText(kMsgRemoveVariable), d->v_ident), d->v_comment));
          if (keep) Pages[Pages.Count() - 1]->AddVariable(std::move(d));
        } else {
          // a block the list does not know: it is passed over
          reader.Err_Code = 8;
          reader.ErrStr = cmd;
          note();
          kw = ReadWithKeyword(reader, cmd);
          resync();
        }
      }
    } catch (const std::exception& e) {
      // An exception outside the reading of a variable ends the loop; the pages and variables
      // taken so far remain.
      skipped.push_back(e.what());
      result = false;
    }
    // a refusal of the reader itself was reported where it was met
    if (!skipped.empty() && !refused) {
      std::string msg = FormatOneArg(GetResText(kMsgListPartsSkipped), FileName);
      for (const std::string& k : skipped) msg += "\n  " + k;
      AppMessageDlg(msg, mtWarning, mbOK);
    }
  }
  // the initial page goes when the file brought pages of its own, unless it
  // holds variables that came before the first page (their columns stay)
  if (broughtPage && Pages.Count() > 1 && Pages[0]->VarsList.Count() == 0) Pages.Delete(0);
  // A list in automatic mode belongs to a recording and keeps that mode; for others the ".tgr"
  // extension decides whether it stands for stored results.
  if (Mode() != vlAuto) SetMode(description ? vlFile : vlSimple);
  RefreshWindow();
  return result;
}

void TVariableList::RefreshWindow() {
  if (fVarListForm) fVarListForm->Init();
}

void TVariableList::ReturnPanel() {
  if (fVarListForm) fVarListForm->ReturnPanel();
}

void TVariableList::SimpleSave(std::vector<std::string>& Lines) {
  for (int32_t p = 0; p < Pages.Count(); ++p) Pages[p]->Save(Lines, true);
}

std::vector<std::string> TVariableList::SaveToLines() {
  // LoadFromLines removes the first line before it parses the rest, so "var" must stay in front,
  // or the first page command would be lost.
  std::vector<std::string> lines{"var"};
  SimpleSave(lines);
  lines.push_back("with end;");
  return lines;
}

bool TVariableList::SaveToFile(const std::string& sFileName) {
  return platform::AtomicWriteFile(sFileName, JoinLinesCRLF(SaveToLines()));
}

int32_t TVariableList::IndexOf(const TVariableInfo& v) const {
  // Counts from 1, the numbering of v_FileIndex, because column 0 is the abscissa. VariableAt
  // counts from 0: the third variable is 3 here and 2 there. Of equal variables the first is
  // found, and -1 means none.
  int32_t k = 0, found = -1;
  ForEachVariable([&](const TVariableInfo& d) {
    ++k;
    if (found < 0 && d.EqualTo(v)) found = k;
  });
  return found;
}

int32_t TVariableList::IndexOf(const std::string& name) const {
  int32_t k = 0, found = -1;
  ForEachVariable([&](const TVariableInfo& d) {
    ++k;
    // Case is ignored but blanks count, unlike in GetVariableByName, which trims both names.
    if (found < 0 && SameText(d.v_ident, name)) found = k;
  });
  return found;
}

TVariableInfo* TVariableList::GetVariableByName(const std::string& aName) const {
  TVariableInfo* found = nullptr;
  const std::string n = Trim(aName);
  ForEachVariable([&](const TVariableInfo& d) {
    if (!found && SameText(Trim(d.v_ident), n)) found = const_cast<TVariableInfo*>(&d);
  });
  return found;
}

// Takes a position counted from 0 across all pages and subtracts the size of each page passed.
// With pages of 3 and 4 variables, index 5 leaves 2 and gives the third variable of the second
// page.
TVariableInfo* TVariableList::VariableAt(int32_t Index) const {
  if (Index < 0) return nullptr;
  for (int32_t p = 0; p < Pages.Count(); ++p) {
    const int32_t n = Pages[p]->VarsList.Count();
    if (Index < n) return Pages[p]->VarsList[Index];
    Index -= n;
  }
  return nullptr;
}

// Builds a tree of captions with "$" after a page and "#" after a variable. The items point to the
// variables of this list without owning them, so the tree must not be used after those variables
// are deleted.
std::unique_ptr<TVarListItems> TVariableList::GetElementList(bool IncludingRoot) const {
  auto items = std::make_unique<TVarListItems>();
  if (IncludingRoot) items->push_back({GetResText(kMsgListRoot), nullptr, nullptr});
  for (int32_t p = 0; p < Pages.Count(); ++p) {
    const TVarPageInfo& page = *Pages[p];
    auto vars = std::make_unique<TVarListItems>();
    for (int32_t i = 0; i < page.VarsList.Count(); ++i)
      vars->push_back({page.VarsList[i]->v_ident + "#", page.VarsList[i], nullptr});
    items->push_back({page.PageCaption + "$", nullptr, std::move(vars)});
  }
  return items;
}

void TVariableList::AddPrefix(const std::string& Prefix) {
  for (int32_t p = 0; p < Pages.Count(); ++p) Pages[p]->AddPrefix(Prefix);
}

// Copies one group of settings from the page at index to all pages: 0 the filter, 1 the unit, 2
// the functional. The source page is also a target, which changes nothing, and an index out of
// range is ignored.
void TVariableList::AssignParams(int32_t aType, int32_t index) {
  if (index < 0 || index >= Pages.Count()) return;
  const TVarPageInfo& s = *Pages[index];
  for (int32_t p = 0; p < Pages.Count(); ++p) {
    TVarPageInfo& d = *Pages[p];
    if (aType == 0) {
      d.UseFrequencyFilter = s.UseFrequencyFilter;
      d.pFilterParam = s.pFilterParam;
    } else if (aType == 1) {
      d.DefaultUnit = s.DefaultUnit;
    } else if (aType == 2) {
      d.DefaultFunctional = s.DefaultFunctional;
    }
  }
}

// Tells the variables where their values lie in the result files. With pages of 2 and 3 variables
// the indexes run from 1 to 5 and the total is 5; after adding or removing a variable the call is
// needed again.
void TVariableList::SetFilePropertiesForVariables(bool Value) {
  int32_t k = 0;
  const int32_t n = TotalVarCount();
  ForEachVariable([&](TVariableInfo& d) {
    ++k;
    d.v_FileMode = Value;
    d.v_Files = Files;
    d.v_AddNames = AdditionalInfo;
    d.v_FileIndex = k;
    d.v_FileVarTotal = n;
  });
}

void TVariableList::SetFileAbscissaIndexForVariables(int32_t NewAbscissaIndex) {
  ForEachVariable([&](TVariableInfo& d) {
    d.v_AbscissaName = fAbscissaName;
    d.v_FileAbscissaIndex = NewAbscissaIndex;
  });
}

void TVariableList::SetV0() {
  // Without a handler the variables keep the value they got when they were loaded.
  if (!OnGetV0) return;
  const double v = OnGetV0();
  ForEachVariable([&](TVariableInfo& d) { d.v_v0 = v; });
}

void TVariableList::VerifyVariables() {
  // With no subsystem there is no model to compare with. Otherwise variables that do not fit are
  // marked and not deleted, so positions in the list stay valid; a mark set earlier is not taken
  // back.
  if (OwnRunData().State.SubsystemCount() == 0) return;
  ForEachVariable([&](TVariableInfo& d) {
    if (d.CompatibleWithCurrentObject(true) == TVarWhatDo::vwdIgnore) {
      d.Ignored = true;
      if (BatchMode) LogLine(FormatOneArg(GetResText(kMsgVariableIgnored), d.v_ident));
    }
  });
}

// ---- result files of a run ----

std::string ResultFileName(const std::string& F, const std::string& ext) {
  std::string s = F;
  for (char& c : s)
    if (c == '\\') c = '/';
  const size_t slash = s.find_last_of("/:");
  const size_t dot = s.find_last_of('.');
  // The dot counts as an extension when it comes after the last separator. "a/beam.var" with
  // ".igr" gives "a/beam.igr", but in "run.1/beam" the dot belongs to the folder and the result is
  // "run.1/beam.igr".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) s.erase(dot);
  return s + ext;
}

// Prepares a recording: settles the name, asks about old results, writes the description and opens
// an empty step file. When it returns false fCanAppend is false, which keeps AppendFiles and
// CloseFiles from acting. An empty list has nothing to record and counts as success.
bool TVariableList::RewriteFiles(bool RewriteQuery) {
  if (Empty()) return true;
  try {
    fCanAppend = true;
    fHasResults = true;
    fMode = vlAuto;
    if (FileName().empty()) SetFileName(ObjectsFolder + "/" + CurrentObjectName + "/" + CurrentObjectName + ".var");
    const std::string tgr = ResultFileName(FileName(), ".tgr"), igr = ResultFileName(FileName(), ".igr"),
                      sgr = ResultFileName(FileName(), ".sgr");
    std::error_code ec;
    // Asked before anything is written, so a refusal leaves the old result files as they were.
    // Batch mode does not ask.
    if (RewriteQuery && fs::exists(sgr, ec) && !BatchMode &&
        AppMessageDlg(FormatOneArg(GetResText(kMsgOverwriteResults), sgr), mtConfirmation, mbYes | mbCancel) !=
            mrYes) {
      fCanAppend = false;
      return false;
    }
    auto fail = [&](const std::string& name) {
      AppMessageDlg(FormatOneArg(GetResText(kMsgResultFileNotCreated), name), mtError, mbOK);
      fCanAppend = false;
      return false;
    };
    // a description that is not written would leave a stale one beside the new steps
    if (!SaveToFile(tgr)) return fail(tgr);
    fs::remove(sgr, ec);
    // A step file still open from an earlier run gets its waiting rows here, before the same
    // object is opened for the new one.
    CloseStepFile();
    if (!fAutoDatFile.Open(igr, true)) return fail(igr);
    fRecordVars.clear();
    fPlan.Clear();
    // These are plain pointers into the pages, so variables must not be deleted or reordered until
    // the recording has ended.
    ForEachVariable([&](const TVariableInfo& d) { fRecordVars.push_back(const_cast<TVariableInfo*>(&d)); });
    // The additional column is the time: four variables give a width of 5 and rows of 20 bytes.
    fRecordWidth = static_cast<int32_t>(fRecordVars.size()) + 1;
    // AddDataToFile empties the block once it reaches kPendingRowBytes, so space for one more row
    // is enough to avoid growing it during the run.
    fPendingRows.resize(kPendingRowBytes + static_cast<size_t>(fRecordWidth) * 4);
    return true;
  } catch (...) {
    LogCaughtException("starting the result files");
    fCanAppend = false;
    return false;
  }
}

void TVariableList::AddDataToFile(float Time) {
  if (fMode != vlAuto || Empty() || !fAutoDatFile.IsOpen() || fRecordWidth < 1) return;
  // the subsystems are looked up once for the whole row, the variables once while the subsystems stay
  TOutputRowScope scope;
  // RewriteFiles leaves the plan empty, so the first row builds it; later a change of subsystems
  // does, as the plan was bound to the earlier ones.
  if (fPlan.Size() != fRecordVars.size() || fBoundSubsystems != OwnRunData().State.SimSubsystems) {
    fBoundSubsystems = OwnRunData().State.SimSubsystems;
    fPlan.Clear();
    for (TVariableInfo* d : fRecordVars) {
      // One entry is added for each variable, in order, so entry k of the plan stays column k + 1
      // of the row. Expressions and external library values are not bound to the plan but computed
      // by the callback below.
      if (d->Ignored) fPlan.AddZero();
      else if (d->v_type == 5 || d->v_type == 28) fPlan.AddOwn();
      else fPlan.Add(*d);
    }
  }
  // the row is put straight into the block of rows not yet written
  const size_t rowBytes = static_cast<size_t>(fRecordWidth) * 4;
  if (fPendingRows.size() < fPendingBytes + rowBytes) fPendingRows.resize(fPendingBytes + rowBytes);
  char* out = fPendingRows.data() + fPendingBytes;
  fPendingBytes += rowBytes;
  // The time takes the first 4 bytes, which is why the values start at out + 4.
  PutFloat(out, Time);
  fPlan.FillRow(out + 4, [&](size_t k) {
    TVariableInfo& d = *fRecordVars[k];
    return d.v_type == 5 ? ExpressionVariableValue(d, Time) : CurrentVariableValue(d);
  });
  // rows go to the file in large blocks, not one system call each
  if (fPendingBytes >= kPendingRowBytes) WritePendingRows();
}

void TVariableList::AppendFiles() {
  if (fMode != vlAuto || !fCanAppend || Empty()) return;
  if (fAutoDatFile.IsOpen()) return;
  // further steps go after those written so far
  if (!fAutoDatFile.Open(ResultFileName(FileName(), ".igr"), false)) fCanAppend = false;
}

// Completes the recording, and the order matters: waiting rows must be in the step file before it
// is transposed, and description and steps are flushed before the ".igr" can be removed.
void TVariableList::CloseFiles() {
  if (fMode != vlAuto || !fCanAppend || Empty()) return;
  // steps that did not all reach the file stay as they are, for the engineer to see
  if (!CloseStepFile()) return;
  FlushResultFiles(FileName());
  if (!TransposeResultFile(FileName(), fRecordWidth))
    AppMessageDlg(FormatOneArg(GetResText(kMsgResultFileNotCreated), ResultFileName(FileName(), ".sgr")), mtError,
                  mbOK);
}

void FlushResultFiles(const std::string& FileName) {
  FlushFile(ResultFileName(FileName, ".tgr"));
  FlushFile(ResultFileName(FileName, ".igr"));
}

namespace {

// the ".sgr" written from the ".igr", which stays; true also when there are no steps (and no ".sgr")
bool WriteTransposedSteps(const std::string& FileName, int32_t width) {
  // Turns rows into columns: with a width of 3 and two steps, t0 a0 b0 t1 a1 b1 becomes t0 t1 a0
  // a1 b0 b1. A single variable can then be read as one continuous piece.
  const std::string tgr = ResultFileName(FileName, ".tgr"), igr = ResultFileName(FileName, ".igr"),
                    sgr = ResultFileName(FileName, ".sgr");
  std::error_code ec;
  // A width below 2 would mean the time without any variable.
  if (!fs::exists(tgr, ec) || !fs::exists(igr, ec) || width < 2) return false;
  // the steps are read where the system keeps them, not copied
  platform::TMappedFile steps;
  std::string copy;
  const char* in = nullptr;
  size_t size = 0;
  if (steps.Open(igr)) {
    in = steps.Data();
    size = steps.Size();
  } else {
    if (!ReadSteps(igr, copy)) return false;
    in = copy.data();
    size = copy.size();
  }
  const size_t W = static_cast<size_t>(width), rec = W * 4;
  // steps of another width than the description's: the steps stay as they are
  if (size % rec != 0) return false;
  const size_t R = size / rec;
  if (R == 0) return true;
  // tiles of rows x columns of about kTileBytes: each tile's columns are
  // gathered into one block and written at their places in the columns; a
  // block that small stays in the cache until it is written
  constexpr size_t kTileBytes = size_t{1} << 20, kMaxTileRows = size_t{1} << 16;
  const size_t tileRows = std::min(R, kMaxTileRows);
  // With 1000 steps a tile takes 1048576 / 4000 = 262 columns, or all of them if there are fewer;
  // from 65536 steps on it takes 4. The lower limit of 1 keeps the outer loop advancing.
  const size_t tileCols = std::clamp<size_t>(kTileBytes / (tileRows * 4), 1, W);
  // The values are moved as 32-bit patterns and not as floats, so their bytes reach the new file
  // unchanged.
  std::vector<uint32_t> block(tileRows * tileCols);
  platform::TAtomicFile out;
  if (!out.Open(sgr)) return false;
  for (size_t c0 = 0; c0 < W; c0 += tileCols) {
    const size_t nc = std::min(W, c0 + tileCols) - c0;
    for (size_t k0 = 0; k0 < R; k0 += tileRows) {
      const size_t nk = std::min(R, k0 + tileRows) - k0;
      // 16 rows at a time: their part of the tile stays in the cache while
      // each column takes one line of 16 floats
      for (size_t kk = 0; kk < nk; kk += 16) {
        const size_t nr = std::min<size_t>(16, nk - kk);
        const char* rows = in + (k0 + kk) * rec + c0 * 4;
        // the rows are a page apart, farther than the processor looks ahead by itself
        if (kk + 16 < nk)
          for (size_t k = 0; k < std::min<size_t>(16, nk - kk - 16); ++k)
            for (size_t b = 0; b < nc * 4; b += 64) __builtin_prefetch(rows + (16 + k) * rec + b);
        for (size_t j = 0; j < nc; ++j) {
          // Column j starts at j * nk, not j * tileRows, so a shorter last tile is also packed
          // without gaps and can be written from the start of the block.
          uint32_t* to = &block[j * nk + kk];
          const char* from = rows + j * 4;
          // The source is a byte buffer, so the value is copied with memcpy instead of being read
          // through a cast pointer.
          for (size_t k = 0; k < nr; ++k) std::memcpy(to + k, from + k * rec, 4);
        }
      }
      const auto* bytes = reinterpret_cast<const char*>(block.data());
      // True when one tile holds all the steps; the tiles then come in file order and plain writes
      // are enough.
      if (nk == R) {
        // whole columns follow one another in the file
        if (!out.Write(std::string_view(bytes, nc * nk * 4))) return false;
      } else {
        // Each piece goes to its place within its full column. With 100000 steps, column 2 and k0
        // = 65536, the offset is (200000 + 65536) * 4 = 1062144 bytes.
        for (size_t j = 0; j < nc; ++j)
          if (!out.WriteAt(((c0 + j) * R + k0) * 4, std::string_view(bytes + j * nk * 4, nk * 4))) return false;
      }
      out.FlushBehind();
    }
  }
  // the steps' pages go while the disk takes the columns
  steps.Close();
  platform::DropCachedPages(igr);
  // A true result allows the caller to delete the steps, so it must depend on the commit having
  // succeeded.
  return out.Commit();
}

}  // namespace

bool TransposeResultFile(const std::string& FileName, int32_t width) {
  // On failure the ".igr" stays, as it is then the one complete copy of the steps. A step file
  // without rows also counts as done and is removed, without a ".sgr" being made.
  if (!WriteTransposedSteps(FileName, width)) return false;
  platform::RemoveFileBehind(ResultFileName(FileName, ".igr"));
  return true;
}

// Finds the width from the description: n variables and the time give n + 1. The compatibility
// check is off and a partly read description is refused, because one variable too few would give a
// wrong width.
bool TransposeResultFile(const std::string& FileName) {
  const std::string tgr = ResultFileName(FileName, ".tgr");
  std::error_code ec;
  if (!fs::exists(tgr, ec)) return false;
  TVariableList list;
  list.CheckOutCompability = false;
  if (!list.LoadFromFile(tgr, 1)) return false;
  const int32_t n = list.TotalVarCount();
  if (n <= 0) return false;
  return TransposeResultFile(FileName, n + 1);
}

// Finds the variable by name in the description and reads its column through a temporary
// descriptor. True means that the name was found; the vectors can still be empty if no values
// could be read.
bool LoadVariableListWithData(const std::string& FileName, const std::string& Name, std::vector<float>& XData,
                              std::vector<float>& YData) {
  XData.clear();
  YData.clear();
  TVariableList list;
  list.CheckOutCompability = false;
  list.LoadFromFile(FileName, 1);
  const int32_t k = list.IndexOf(Name);
  if (k < 0) return false;
  TVariableInfo d;
  d.SetFileName(FileName);
  d.v_FileMode = true;
  d.v_FileIndex = k;
  d.v_FileVarTotal = list.TotalVarCount();
  d.ReadDataFromFile(XData, YData);
  return true;
}

// The list is created on first use and not deleted, so its destructor does not run at program end;
// rows still in memory reach the file through CloseFiles, not through the destructor.
TVariableList& GlobalVariableList() {
  static TVariableList* list = [] {
    auto* l = new TVariableList();
    l->SetMode(vlAuto);
    l->SetManagerMode(lmIntManager);
    return l;
  }();
  return *list;
}

}  // namespace qw

namespace qw {

// Names the list that GetVariableDataByName searches; while it is empty, that function returns 0.
std::string CurrentResultListFile;

// Returns 1 with two arrays of Count floats, each to be released with FreeVariableData, or 0 with
// the given outputs null and zero. A result of 1 with a Count of 0 is possible, and the arrays
// must be released then too.
extern "C" int32_t GetVariableDataByName(const char16_t* Name, float** XData, float** YData, int32_t* Count) {
  if (XData) *XData = nullptr;
  if (YData) *YData = nullptr;
  if (Count) *Count = 0;
  if (!Name || !XData || !YData || !Count || CurrentResultListFile.empty()) return 0;
  // the name from UTF-16
  std::string name;
  for (size_t i = 0; Name[i] && i < 4096; ++i) {
    uint32_t c = Name[i];
    // A surrogate pair is joined into one code point: D83D DE00 gives 10000 + F400 + 200 = 1F600
    // in hexadecimal. Looking at the next unit stays within the text, since the current one is not
    // the terminator.
    if (c >= 0xD800 && c < 0xDC00 && Name[i + 1] >= 0xDC00 && Name[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(Name[i + 1]) - 0xDC00);
      ++i;
    }
    AppendUtf8(name, c);
  }
  std::vector<float> x, y;
  if (!LoadVariableListWithData(CurrentResultListFile, name, x, y)) return 0;
  // The shorter length is used, so one Count holds for both arrays.
  const size_t n = std::min(x.size(), y.size());
  // At least one element is requested, because malloc(0) may return null and an empty result would
  // then look like a lack of memory.
  auto* bx = static_cast<float*>(std::malloc(std::max<size_t>(n, 1) * sizeof(float)));
  auto* by = static_cast<float*>(std::malloc(std::max<size_t>(n, 1) * sizeof(float)));
  if (!bx || !by) {
    // One of the two may have been allocated; free accepts null for the other.
    std::free(bx);
    std::free(by);
    return 0;
  }
  std::copy(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n), bx);
  std::copy(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(n), by);
  *XData = bx;
  *YData = by;
  *Count = static_cast<int32_t>(n);
  return 1;
}

// Releases memory with the same runtime that allocated it, which a caller built with another one
// could not do itself. It is called once for each array, and null is allowed.
extern "C" void FreeVariableData(float* Data) { std::free(Data); }

}  // namespace qw

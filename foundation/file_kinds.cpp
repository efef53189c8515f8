/*
 * Turns a file mask into a dialog filter, runs the dialog through a service hook and checks what
 * was picked. ChooseOpenFile and ChooseSaveFile both go through FileDialogEx, which fills a
 * request, splits the returned path and writes the parts into the caller's Folder and FileName.
 * These two strings are input and output at once, so a later check that needs the old folder must
 * work from a copy. The folder of the current model is also worked out here, from global settings.
 */
#include "foundation/file_kinds.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "foundation/app_globals.h"
#include "foundation/messages.h"
#include "foundation/services.h"
#include "foundation/text_utils.h"

namespace qw {

namespace fs = std::filesystem;

// Read afresh on each call of GetCurrentObjectFolder, so a value set here stays in force until it
// is cleared again.
std::string ObjectFolderOverride;

namespace {

// Keys are compared with a lower-case extension, so they must be lower case too. Where a key only
// has to be contained, a longer one must stand before a shorter one inside it: "cosim" before
// "sim", "train" before "tr".
struct TFileKind {
  const char* Key;
  bool Equal;  // the extension must be the key; otherwise it must contain it
  int32_t Message;
  const char* Pattern;
};

// first entry that applies wins: keep the order
const TFileKind kFileKinds[] = {
    {"m", true, 1562, " (*.m)|*.m"},
    {"cosim", false, 1561, " (*.cosim)|*.cosim"},
    {"train", false, 100025, " (*.train)|*.train"},
    {"xv", true, 523, " (*.xv)|*.xv"},
    {"icf", true, 524, " (*.icf)|*.icf"},
    {"par", true, 525, " (*.par)|*.par"},
    {"tgr", true, 526, " (*.tgr)|*.tgr"},
    {"xva", true, 528, " (*.xva)|*.xva"},
    {"fix", true, 497, " (*.fix)|*.fix"},
    {"ote", true, 507, " (*.ote)|*.ote"},
    {"rwp", false, 498, " (*.rwp;*.ppt)|*.rwp;*.ppt"},
    {"sim", false, 913, " (*.sim)|*.sim"},
    {"wpf", false, 499, " (*.wpf)|*.wpf"},
    {"rlv", false, 500, " (*.rlv;*.ppt)|*.rlv;*.ppt"},
    {"spc", false, 501, " (*.spc)|*.spc"},
    {"way", false, 502, " (*.way)|*.way"},
    {"irr", false, 1115, " (*.irr)|*.irr"},
    {"tr", false, 1122, " (*.tr)|*.tr"},
    {"ffr", false, 503, " (*.ffr)|*.ffr"},
    {"rwc", false, 504, " (*.rwc)|*.rwc"},
    {"clc", false, 505, " (*.clc)|*.clc"},
    {"txt", false, 886, " (*.txt)|*.txt"},
    {"qwi", false, 506, " (*.qwi)|*.qwi"},
    {"mgf", false, 896, " (*.mgf)|*.mgf"},
    {"dur", false, 110114, " (*.dur)|*.dur"},
    {"tmc", false, 110315, " (*.tmc)|*.tmc"},
    {"dgr", false, 110116, " (*.dgr)|*.dgr"},
    {"var", false, 526, " (*.var)|*.var"},
    {"tgr", false, 527, " (*.tgr)|*.tgr"},
};

// Empty parts are kept so that positions still pair up: "a||b" gives "a", "" and "b", and an empty
// text gives one empty part.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t p = s.find(sep, start);
    parts.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) break;
    start = p + 1;
  }
  return parts;
}

// Works on the text alone: "a\b\..\c\" becomes "a/b/../c/", then "a/c/" and at last "a/c". Links
// are not followed and relative paths are not made absolute; a lone "/" stays.
std::string NormalFolder(const std::string& folder) {
  std::string s = folder;
  for (char& c : s)
    if (c == '\\') c = '/';
  std::string n = fs::path(s).lexically_normal().generic_string();
  while (n.size() > 1 && n.back() == '/') n.pop_back();
  return n;
}

}  // namespace

void FileFilterForExtension(const std::string& Ext, int32_t Mode, std::string& Filter) {
  std::string ext = LowerCase(Ext);
  for (const auto& k : kFileKinds) {
    bool applies = k.Equal ? ext == k.Key : ext.find(k.Key) != std::string::npos;
    if (!applies) continue;
    Filter = GetResText(k.Message) + k.Pattern;
    // the variable list file may also be opened as a result file
    if (Mode == 1 && std::string(k.Key) == "var" && !k.Equal) Filter += "|" + GetResText(527) + "(*.tgr)|*.tgr";
    return;
  }
  // Uses the caller's spelling, not the lowered copy, so "ABC" gives " (*.ABC)|*.ABC".
  if (!ext.empty()) Filter = " (*." + Ext + ")|*." + Ext;
}

std::string DialogExtension(const std::string& ExtMask) {
  std::string lower = LowerCase(ExtMask);
  return lower.size() > 2 ? lower.substr(2) : std::string();
}

std::vector<std::string> DialogNameFilters(const std::string& Filter) {
  std::vector<std::string> result;
  if (Filter.empty()) return result;
  std::vector<std::string> parts = Split(Filter, '|');
  // Parts are taken as text and masks in turn; a last text without masks falls outside the bound
  // and is dropped.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::vector<std::string> masks;
    for (const auto& m : Split(parts[i + 1], ';')) {
      std::string t = Trim(m);
      if (!t.empty()) masks.push_back(t);
    }
    if (masks.empty()) continue;
    // the description without its own parenthesised masks
    std::string desc = Trim(parts[i]);
    // Removes just the last bracket group, since the masks are added again below: "Lists
    // (*.rwp;*.ppt)|*.rwp;*.ppt" becomes "Lists (*.rwp *.ppt)".
    if (!desc.empty() && desc.back() == ')') {
      size_t open = desc.rfind('(');
      if (open != std::string::npos) desc = Trim(desc.substr(0, open));
    }
    std::string f = desc.empty() ? std::string() : desc + " ";
    f += "(";
    for (size_t m = 0; m < masks.size(); ++m) f += (m ? " " : "") + masks[m];
    f += ")";
    result.push_back(f);
  }
  return result;
}

bool FileDialogEx(std::string& Folder, std::string& FileName, const std::string& ExtMask, const std::string& Filter,
                  const std::string& Title, int32_t Mode, bool IsOpen) {
  TFileDialogRequest rq;
  rq.IsOpen = IsOpen;
  rq.DefaultExt = DialogExtension(ExtMask);
  rq.Filter = Filter;
  // The extension taken from the mask picks the table entry; an empty extension leaves the filter
  // empty.
  if (rq.Filter.empty()) FileFilterForExtension(rq.DefaultExt, Mode, rq.Filter);
  rq.Folder = Folder;
  rq.FileName = FileName;
  rq.Title = Title;

  std::string chosen;
  // An accepted dialog with an empty path counts as cancelled, so the splitting below has text to
  // work on.
  bool accepted = CallService(foundation::Services().FileDialog, false, rq, chosen) && !chosen.empty();
  if (!accepted) {
    FileName.clear();
    return false;
  }
  // the chosen path split at its last separator, letter case kept
  for (char& c : chosen)
    if (c == '\\') c = '/';
  // "/m/Lists/A.clc" gives "/m/Lists" and "A.clc"; "/A.clc" gives "/", because an empty folder
  // would mean a relative path. Without a separator Folder keeps its old value.
  size_t slash = chosen.rfind('/');
  if (slash == std::string::npos) {
    FileName = chosen;
  } else {
    FileName = chosen.substr(slash + 1);
    Folder = slash == 0 ? std::string("/") : chosen.substr(0, slash);
  }
  return !FileName.empty();
}

bool ChooseSaveFile(std::string& Folder, std::string& FileName, const std::string& ExtMask, const std::string& Filter,
                    int32_t Mode) {
  if (!FileDialogEx(Folder, FileName, ExtMask, Filter, std::string(), Mode, false)) return false;
  std::string path = JoinFolderFile(Folder, FileName);
  std::error_code ec;
  // An existing file is settled by the answer alone and is not probed. After a No, Folder and
  // FileName still hold the choice.
  if (fs::exists(path, ec)) {
    return AppMessageDlg(GetResText(520) + "?", mtConfirmation, mbYes | mbNo) == mrYes;
  }
  // a probe: the new file must be creatable
  std::FILE* f = std::fopen(path.c_str(), "wbx");
  // The "x" in the mode makes the open fail if the file already exists, so the probe cannot
  // truncate one that appeared after the check above.
  if (!f) return false;
  std::fclose(f);
  // Without this an empty file would be left behind if the caller never writes.
  fs::remove(path, ec);
  return true;
}

bool ChooseOpenFile(std::string& Folder, std::string& FileName, const std::string& ExtMask, const std::string& Filter,
                    int32_t Mode, bool AllowOtherFolder, const std::string& Signature) {
  std::error_code ec;
  // a folder is not a file: with an ordinary folder no name is proposed
  if (!ExtMask.empty() && !fs::is_regular_file(Folder, ec)) FileName.clear();
  // Copied before the dialog overwrites Folder; both the comparison and the restoring below need
  // the old value.
  const std::string folderIn = Folder;
  if (!FileDialogEx(Folder, FileName, ExtMask, Filter, std::string(), Mode, true)) return false;

  if (!AllowOtherFolder && !SameFolder(Folder, folderIn)) {
    AppMessageDlg(GetResText(522), mtError, mbOK);
    Folder = folderIn;
    FileName.clear();
    return false;
  }

  // Unlike the refusal above, a failure here leaves Folder and FileName as chosen; the result
  // alone tells the caller.
  switch (CheckFileSignature(JoinFolderFile(Folder, FileName), Signature)) {
    case TSignatureCheck::CannotOpen: return false;
    case TSignatureCheck::Mismatch: AppMessageDlg(GetResText(521), mtError, mbOK); return false;
    case TSignatureCheck::Ok: break;
  }
  return true;
}

TSignatureCheck CheckFileSignature(const std::string& Path, const std::string& Signature) {
  std::error_code ec;
  // Some systems let a folder be opened as a stream, so the open test below would not be enough to
  // refuse it.
  if (fs::is_directory(Path, ec)) return TSignatureCheck::CannotOpen;
  std::ifstream f(Path, std::ios::binary);
  if (!f.is_open()) return TSignatureCheck::CannotOpen;
  if (Signature.empty()) return TSignatureCheck::Ok;
  std::string head(Signature.size(), '\0');
  f.read(head.data(), static_cast<std::streamsize>(head.size()));
  // A file shorter than the signature fills only part of the buffer, so the count is tested before
  // the bytes.
  if (f.gcount() != static_cast<std::streamsize>(head.size())) return TSignatureCheck::Mismatch;
  return head == Signature ? TSignatureCheck::Ok : TSignatureCheck::Mismatch;
}

std::string JoinFolderFile(const std::string& Folder, const std::string& FileName) {
  if (Folder.empty()) return FileName;
  if (Folder.back() == '/' || Folder.back() == '\\') return Folder + FileName;
  return Folder + "/" + FileName;
}

bool SameFolder(const std::string& A, const std::string& B) { return NormalFolder(A) == NormalFolder(B); }

void GetCurrentObjectFolder(std::string& Folder) {
  Folder = ObjectFolderOverride.empty() ? JoinFolderFile(ObjectsFolder, CurrentObjectName) : ObjectFolderOverride;
}

std::string GetCurrentObjectFolder() {
  std::string f;
  GetCurrentObjectFolder(f);
  return f;
}

}  // namespace qw

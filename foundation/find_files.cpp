/*
 * Walks a folder with an explicit search record and collects the entries that pass the attribute,
 * mask and filter tests. FindFiles splits the path mask and starts SearchFolder, which reads one
 * folder at a time, adds its matches and then calls itself for the sub-folders. The record is
 * shared by all levels, so each level puts Path and List back after a descent. A filter that
 * returns false sets a flag that unwinds every level, and what was found so far is still returned.
 */
#include "foundation/find_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "foundation/text_utils.h"

namespace qw {

namespace fs = std::filesystem;

namespace {

// Device and inode together identify a folder whatever path or link leads to it, which a
// comparison of path texts could not do.
struct TFolderId {
  dev_t Dev;
  ino_t Ino;
  bool operator==(const TFolderId& o) const { return Dev == o.Dev && Ino == o.Ino; }
};

struct TSearch {
  bool Stopped = false;
  std::vector<TFolderId> Ancestors;  // folders on the way down, to break link cycles
};

struct TEntry {
  std::string Name;
  int32_t Attr;
};

// Folds only A to Z; other bytes, such as those of UTF-8 letters, must match exactly.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool Match(const char* n, const char* m) {
  // iterative wildcard match with one back-track point
  const char* star = nullptr;
  const char* retry = nullptr;
  while (*n) {
    if (*m == '*') {
      star = m++;
      retry = n;
    } else if (*m == '?' || (*m && LowerAscii(*m) == LowerAscii(*n))) {
      ++m;
      ++n;
    } else if (star) {
      // Lets the last "*" take one more character and tries again. With "abcbd" and "*bd", the
      // first "b" fails at "c", the star grows to "abc", and "bd" then matches.
      m = star + 1;
      n = ++retry;
    } else {
      return false;
    }
  }
  while (*m == '*') ++m;
  return *m == 0;
}

bool FolderId(const std::string& path, TFolderId& id) {
  struct stat st {};
  if (::stat(path.empty() ? "." : path.c_str(), &st) != 0) return false;
  id = {st.st_dev, st.st_ino};
  return true;
}

// the entries of one folder with their attributes, in name order
std::vector<TEntry> ReadFolder(const std::string& path) {
  std::vector<TEntry> entries;
  std::error_code ec;
  fs::directory_iterator it(path.empty() ? fs::path(".") : fs::path(path), ec);
  // A folder that cannot be read counts as empty, so the search goes on elsewhere.
  if (ec) return entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    std::error_code sec;
    fs::file_status st = it->status(sec);  // follows links
    // Status follows links, so a link whose target is gone is left out here.
    if (sec || st.type() == fs::file_type::not_found) continue;
    int32_t attr = 0;
    if (st.type() == fs::file_type::directory) attr |= faDirectory;
    else if (st.type() == fs::file_type::regular) attr |= faArchive;
    else attr |= faSysFile;
    if (!name.empty() && name[0] == '.') attr |= faHidden;
    if ((st.permissions() & fs::perms::owner_write) == fs::perms::none) attr |= faReadOnly;
    entries.push_back({name, attr});
  }
  // The exact comparison settles names that CompareText finds equal, so the result does not depend
  // on the order in which the system lists them.
  std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) {
    int c = CompareText(a.Name, b.Name);
    return c != 0 ? c < 0 : a.Name < b.Name;
  });
  return entries;
}

// the rule of the platform's enumeration: hidden, special and folder entries
// only when their bit is asked for
bool Enumerated(int32_t entryAttr, int32_t attr) {
  // With attr 0x20 the excluded bits are 0x1E: a plain file (0x20) passes, a hidden one (0x22) and
  // a folder (0x10) do not. The read-only and archive bits never exclude an entry.
  int32_t exclude = ~attr & (faHidden | faSysFile | faVolumeID | faDirectory);
  return (entryAttr & exclude) == 0;
}

bool CallFilter(TFindFilesRec& rec, const TEntry& e) {
  if (!rec.Filter) return true;
  return rec.Filter(TFindFilesEntry{rec.Path, e.Name, e.Attr});
}

void SearchFolder(TFindFilesRec& rec, TSearch& search, int32_t depth) {
  std::vector<TEntry> entries = ReadFolder(rec.Path);

  // the matching entries of this folder
  const int32_t requested = rec.Attr & 511;
  for (const auto& e : entries) {
    if (e.Name == "." || e.Name == "..") continue;
    if (!Enumerated(e.Attr, rec.Attr) || !MatchesFileMask(e.Name, rec.Mask)) continue;
    if (rec.ExactAttr && (e.Attr & requested) != requested) continue;
    if (!CallFilter(rec, e)) {
      search.Stopped = true;
      return;
    }
    rec.List->Items.push_back({(rec.Recurse || rec.FullPaths) ? rec.Path + e.Name : e.Name, nullptr});
  }
  if (!rec.Recurse && !rec.Tree) return;

  // then the sub-folders (hidden ones are not entered)
  for (const auto& e : entries) {
    if (!(e.Attr & faDirectory) || e.Name == "." || e.Name == "..") continue;
    if (!Enumerated(e.Attr, faDirectory)) continue;
    // Sub-folders reach the filter whatever the mask says, and before the cycle and depth tests.
    // One that also matched in the loop above is therefore offered twice.
    if (!CallFilter(rec, e)) {
      search.Stopped = true;
      return;
    }
    const std::string oldPath = rec.Path;
    const std::string sub = oldPath + e.Name + "/";
    TFolderId id{};
    bool known = FolderId(sub, id);
    bool cycle = known && std::find(search.Ancestors.begin(), search.Ancestors.end(), id) != search.Ancestors.end();
    // Only folders on the current way down count as a cycle, so a folder reached by two separate
    // links is searched twice. Sub-folders of the start have depth 1, and depth 64 is the last one
    // entered.
    if (!known || cycle || depth + 1 > kFindFilesMaxDepth) continue;

    TFindFilesList* oldList = rec.List;
    if (rec.Tree) {
      auto child = std::make_unique<TFindFilesList>();
      TFindFilesList* childList = child.get();
      // The parent item owns the child list; the raw pointer stays valid because moving the item
      // does not move the list itself.
      oldList->Items.push_back({sub, std::move(child)});
      rec.List = childList;
    }
    rec.Path = sub;
    search.Ancestors.push_back(id);
    SearchFolder(rec, search, depth + 1);
    search.Ancestors.pop_back();
    rec.Path = oldPath;
    rec.List = oldList;
    if (search.Stopped) return;
  }
}

}  // namespace

// Just the whole mask "*.*" is special: "a*.*" still needs a dot in the name.
bool MatchesFileMask(const std::string& Name, const std::string& Mask) {
  if (Mask.empty() || Mask == "*" || Mask == "*.*") return true;
  return Match(Name.c_str(), Mask.c_str());
}

TFindFilesList FindFiles(const std::string& PathMask, int32_t Flags, TFindFilesFilter Filter,
                         bool MaskAttributes) {
  TFindFilesList result;
  TFindFilesRec rec;
  std::string pm = PathMask;
  for (char& c : pm)
    if (c == '\\') c = '/';
  size_t slash = pm.rfind('/');
  rec.Path = slash == std::string::npos ? std::string() : pm.substr(0, slash + 1);
  rec.Mask = slash == std::string::npos ? pm : pm.substr(slash + 1);
  if (rec.Mask.empty()) rec.Mask = "*.*";
  rec.Attr = MaskAttributes ? (Flags & 511) : Flags;
  rec.Recurse = (Flags & ffRecurse) != 0;
  rec.FullPaths = (Flags & ffFullPaths) != 0;
  rec.ExactAttr = (Flags & ffExactAttr) != 0;
  rec.Tree = (Flags & ffTree) != 0;
  rec.Filter = std::move(Filter);
  rec.List = &result;

  if (rec.Tree) result.Items.push_back({rec.Path, nullptr});
  TSearch search;
  TFolderId id{};
  // The start is recorded too, so that a link back to it is recognised as a cycle.
  if (FolderId(rec.Path, id)) search.Ancestors.push_back(id);
  SearchFolder(rec, search, 0);
  return result;
}

}  // namespace qw

#pragma once
// Recursive file finder: the files of a folder that match a mask, optionally
// with the sub-folders, as a flat list or as a tree of lists.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qw {

// attribute bits of an entry as this system sees them
constexpr int32_t faReadOnly = 0x01;   // the owner may not write it
constexpr int32_t faHidden = 0x02;     // the name begins with "."
constexpr int32_t faSysFile = 0x04;    // neither a regular file nor a folder (device, socket, pipe)
constexpr int32_t faVolumeID = 0x08;   // never set here
constexpr int32_t faDirectory = 0x10;  // a folder (a link to a folder counts as one)
constexpr int32_t faArchive = 0x20;    // a regular file
constexpr int32_t faAnyFile = 0x3F;

// option bits of FindFiles (beside the attribute bits)
constexpr int32_t ffRecurse = 65536;      // bit 16: into the sub-folders
constexpr int32_t ffExactAttr = 131072;   // bit 17: an entry must have every requested attribute bit
constexpr int32_t ffTree = 262144;        // bit 18: one list per folder
constexpr int32_t ffFullPaths = 1048576;  // bit 20: entries with their folder

// a list of found names; in tree form a folder's item carries the list of
// that folder's contents
struct TFindFilesList {
  struct TItem {
    std::string Name;
    std::unique_ptr<TFindFilesList> List;  // tree form: the folder's own list
  };
  std::vector<TItem> Items;
  size_t Count() const { return Items.size(); }
  const std::string& operator[](size_t i) const { return Items[i].Name; }
};

// what the filter call-back sees of an entry
struct TFindFilesEntry {
  std::string Path;  // its folder, with a trailing "/"
  std::string Name;
  int32_t Attr = 0;
};
// false stops the whole search at once; its own data it captures
using TFindFilesFilter = std::function<bool(const TFindFilesEntry& Entry)>;

// the state of one search
struct TFindFilesRec {
  std::string Path;  // the folder being searched, with a trailing "/" (empty: the current folder)
  std::string Mask;
  TFindFilesList* List = nullptr;  // the list being filled
  int32_t Attr = 0;
  bool Recurse = false, FullPaths = false, ExactAttr = false, Tree = false;
  TFindFilesFilter Filter;
};

// deepest level of sub-folders that a search enters
constexpr int32_t kFindFilesMaxDepth = 64;

// The entries of the folder of PathMask that match its mask ("*.*" when none;
// "*" and "?" match, letter case ignored), files before folders, each group
// in name order. Flags: the option bits above and the attribute bits (with
// MaskAttributes only Flags and 511 count as attributes): hidden entries,
// folders and special files are found only when their bit is asked for.
// Names are bare unless ffRecurse or ffFullPaths is set. With ffTree the
// first item is the starting folder and every sub-folder is an item (its
// path with a trailing "/") with a list of its own. A folder that is its own
// ancestor through links is not entered again, nor one deeper than
// kFindFilesMaxDepth. The result belongs to the caller.
TFindFilesList FindFiles(const std::string& PathMask, int32_t Flags, TFindFilesFilter Filter = nullptr,
                         bool MaskAttributes = false);

// whether Name matches a mask of "*" and "?" (letter case ignored; "*.*" matches every name)
bool MatchesFileMask(const std::string& Name, const std::string& Mask);

}  // namespace qw

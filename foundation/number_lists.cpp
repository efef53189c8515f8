/*
 * Converts number lists to and from text, splits and cleans paths, reads and writes text lines,
 * lists a shared library's functions and creates temporary files. The functions share no state;
 * results go into output parameters or return values. The list readers cut the text at a separator
 * and hand each item to ReadFloatItem or ReadIntItem, but differ in how they treat blanks,
 * brackets and invalid items. ListDllExports takes names from the ELF bytes through
 * ElfDynamicFunctionNames, then asks the loaded library for each address.
 */
#include "foundation/number_lists.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <filesystem>
#include <istream>
#include <link.h>
#include <ostream>
#include <set>
#include <unistd.h>

#include "foundation/qw_exception.h"
#include "foundation/text_utils.h"
#include "platform/files.h"
#include "platform/shared_library.h"

namespace qw {

namespace {

constexpr size_t npos = std::string_view::npos;

// Trim on a view: blanks and control characters at both ends
std::string_view TrimView(std::string_view s) {
  // Compared as unsigned char: where plain char is signed, bytes from 0x80 up would be negative
  // and be trimmed as blanks, which would damage UTF-8 text.
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// Leaves the end alone, so that a blank after the number still reaches the number parser.
std::string_view SkipLeadingBlanks(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && (s[b] == ' ' || s[b] == '\t')) ++b;
  return s.substr(b);
}

// a number item: leading blanks allowed, nothing after the number
bool ReadFloatItem(std::string_view s, double& v) { return TryStrToFloat(SkipLeadingBlanks(s), v); }

// v is written only on success.
bool ReadIntItem(std::string_view s, int32_t& v) {
  int x = 0;
  if (!TryStrToInt(SkipLeadingBlanks(s), x)) return false;
  v = x;
  return true;
}

// Overwrites brackets with blanks instead of erasing them, so the length and all positions stay as
// in the caller's text. Only the very first and last characters are looked at, each independently
// of the other.
void DropBrackets(std::string& s, bool parentheses) {
  if (s.empty()) return;
  if (s.front() == '{' || (parentheses && s.front() == '(')) s.front() = ' ';
  if (s.back() == '}' || (parentheses && s.back() == ')')) s.back() = ' ';
}

// the item loop shared by the Double and Single readers
template <class Add>
bool ReadItems(std::string_view s, char Sep, Add add) {
  // An invalid item only clears the flag; the loop goes on, so later valid items are still added.
  bool ok = true;
  s = TrimView(s);
  while (!s.empty()) {
    size_t p = s.find(Sep);
    std::string_view item = p == npos ? s : s.substr(0, p);
    if (!add(TrimView(item))) ok = false;
    // Trimming the rest lets a blank separator match a run of blanks. It also ends the loop after
    // a trailing separator: "1,2," has two items, while the middle of "1,,2" still passes an empty
    // item to add.
    s = p == npos ? std::string_view() : TrimView(s.substr(p + 1));
  }
  return ok;
}

std::string FormatGeneral(double x, int precision) {
  char buf[64];
  // to_chars writes no terminating zero, hence the string is built from the pointer pair.
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, precision);
  return std::string(buf, r.ptr);
}

}  // namespace

// ---- number lists ----

bool StrToDoubleArray(const std::string& S, TDoubleArray& A, char Sep) {
  A.clear();
  if (S.empty()) return true;
  // the brackets at the very ends count as blanks: the trimmed view leaves them out
  std::string_view v = S;
  if (v.front() == '{' || v.front() == '(') v.remove_prefix(1);
  // Tested again because a text of one opening bracket is empty by now.
  if (!v.empty() && (v.back() == '}' || v.back() == ')')) v.remove_suffix(1);
  v = TrimView(v);
  // tabs count as blanks: only a text that holds one is copied to say so
  std::string t;
  // Happens before the split, so with a blank as Sep a tab separates too, while a tab given as Sep
  // would find nothing to split at.
  if (v.find('\t') != npos) {
    // v is pointed at t below, so t must live as long as v; that is why it is declared outside
    // this block.
    t.assign(v);
    std::replace(t.begin(), t.end(), '\t', ' ');
    v = t;
  }
  // room for every item at once
  size_t items = 1;
  // Separators plus one is an upper bound; invalid items only leave some of the room unused.
  for (size_t p = v.find(Sep); p != npos; p = v.find(Sep, p + 1)) ++items;
  A.reserve(items);
  return ReadItems(v, Sep, [&](std::string_view item) {
    double v = 0;
    if (!ReadFloatItem(item, v)) return false;
    A.push_back(v);
    return true;
  });
}

bool StrToSingleArray(const std::string& S, TSingleArray& A, char Sep) {
  A.clear();
  if (S.empty()) return true;
  std::string s = S;
  DropBrackets(s, false);
  return ReadItems(s, Sep, [&](std::string_view item) {
    double v = 0;
    // The range is checked while the value is still a double, because casting an out-of-range
    // value to float is undefined. 1e39 is rejected here.
    if (!ReadFloatItem(item, v) || std::fabs(v) > FLT_MAX) return false;
    A.push_back(static_cast<float>(v));
    return true;
  });
}

bool StrToIntArray(const std::string& S, TIntArray& A, char Sep, const TParseProgress& Progress) {
  A.clear();
  if (S.empty()) return true;
  // Shortcut for a single digit; Progress is not called on this path.
  if (S.size() == 1 && S[0] >= '0' && S[0] <= '9') {
    A.push_back(S[0] - '0');
    return true;
  }
  std::string s = S;
  DropBrackets(s, true);
  std::string_view v(s);
  size_t i = 0, n = v.size();
  auto skipBlanks = [&] {
    while (i < n && v[i] == ' ') ++i;
  };
  skipBlanks();
  bool ok = true;
  while (i < n) {
    size_t p = v.find(Sep, i);
    std::string_view item;
    if (p == npos) {
      item = TrimView(v.substr(i));  // the last item
      i = n;
    } else {
      // Not trimmed, unlike the last item: in "1 ,2 " the first item is invalid and the second is
      // read as 2.
      item = v.substr(i, p - i);  // read as it stands
      i = p + 1;
      // Moves i past blanks, so a trailing separator followed by blanks ends the loop without an
      // empty item.
      skipBlanks();
    }
    int32_t x = 0;
    if (ReadIntItem(item, x))
      A.push_back(x);
    else
      ok = false;
    // Called after invalid items too. The position includes the blanks skipped after the
    // separator, and the last call reports the full length of S.
    if (Progress) Progress(static_cast<int32_t>(i));
  }
  return ok;
}

// On false, A keeps the entries read before the invalid item, so callers must test the result
// before using it.
bool StrToIndexList(const std::string& S, TIntArray& A, char Sep) {
  A.clear();
  std::string_view v(S);
  for (;;) {
    v = TrimView(v);
    if (v.empty()) return true;
    if (v.front() == Sep) {  // an empty item
      v.remove_prefix(1);
      continue;
    }
    size_t p = v.find(Sep);
    std::string_view item = p == npos ? v : v.substr(0, p);
    v = p == npos ? std::string_view() : v.substr(p + 1);
    // The first dash splits the range; one at position 0 would be a sign and is refused below.
    size_t dash = item.find('-');
    if (dash == npos) {
      int32_t x = 0;
      if (!ReadIntItem(item, x)) return false;
      A.push_back(x);
      continue;
    }
    if (dash == 0) return false;
    int32_t a = 0, b = 0;
    if (!ReadIntItem(item.substr(0, dash), a) || !ReadIntItem(item.substr(dash + 1), b))
      return false;
    // Computed in 64 bits because the distance between two int32 values may not fit in 32. For
    // "5-3" the count is |3 - 5| + 1 = 3 and the step -1, giving 5, 4, 3.
    int64_t count = std::abs(static_cast<int64_t>(b) - a) + 1;
    // Checked before anything is added, so a short text such as "1-2000000000" cannot fill the
    // memory.
    if (static_cast<int64_t>(A.size()) + count > MaxIndexListCount) return false;
    int32_t step = b >= a ? 1 : -1;
    for (int64_t k = 0; k < count; ++k) A.push_back(static_cast<int32_t>(a + k * step));
  }
}

std::vector<std::string> StrToStringList(const std::string& S, char Sep) {
  std::vector<std::string> list;
  // Trimmed first, so that brackets with blanks around them are still at the very ends for
  // DropBrackets.
  std::string s(TrimView(S));
  DropBrackets(s, false);
  std::string_view v(s);
  while (!v.empty()) {
    size_t p = v.find(Sep);
    if (p == npos) {
      list.emplace_back(v);
      break;
    }
    // Empty items in the middle are kept: "a,,b" gives "a", "" and "b". A trailing separator adds
    // none, since the rest is then empty.
    list.emplace_back(v.substr(0, p));
    v = TrimView(v.substr(p + 1));
  }
  return list;
}

void IntArrayToStr(const TIntArray& A, char Sep, std::string& R) {
  R.clear();
  for (size_t i = 0; i < A.size(); ++i) {
    if (i) R += Sep;
    R += IntToStr(A[i]);
  }
}

// Writes no brackets and no blanks; an empty array gives an empty text.
void DoubleArrayToStr(const TDoubleArray& A, char Sep, std::string& R) {
  R.clear();
  for (size_t i = 0; i < A.size(); ++i) {
    if (i) R += Sep;
    R += FloatToStrShort(A[i]);
  }
}

void CopyIntArray(const TIntArray* Source, TIntArray& Dest) {
  if (Source) Dest = *Source;
}

bool SameIntArrays(const TIntArray& A, const TIntArray& B) { return A == B; }

void LinesToXYArrays(const std::vector<std::string>& Lines, TDoubleArray& X, TDoubleArray& Y,
                     char Sep) {
  X.clear();
  Y.clear();
  // Reused for each line to save allocations; StrToDoubleArray clears it first.
  TDoubleArray a;
  for (const std::string& line : Lines)
    if (StrToDoubleArray(line, a, Sep) && a.size() == 2) {
      // Both arrays grow together, so X[i] and Y[i] belong to one point. The result is tested
      // besides the size because "1,2,x" also leaves two numbers in a, yet must be skipped.
      X.push_back(a[0]);
      Y.push_back(a[1]);
    }
}

void LinesToXYZArrays(const std::vector<std::string>& Lines, TDoubleArray& X, TDoubleArray& Y,
                      TDoubleArray& Z, char Sep) {
  X.clear();
  Y.clear();
  Z.clear();
  TDoubleArray a;
  for (const std::string& line : Lines)
    if (StrToDoubleArray(line, a, Sep) && a.size() == 3) {
      X.push_back(a[0]);
      Y.push_back(a[1]);
      Z.push_back(a[2]);
    }
}

bool IsFloatStr(const std::string& S) {
  double v = 0;
  return ReadFloatItem(TrimView(S), v);
}

// ---- text and paths ----

void ReplaceChar(const std::string& S, char Old, char New, std::string& R) {
  // Copying first and editing only R lets S and R be the same string.
  R = S;
  std::replace(R.begin(), R.end(), Old, New);
}

void ColonsToUnderscores(const std::string& S, std::string& R) { ReplaceChar(S, ':', '_', R); }

// Compares with the last character kept, so a run of any length shrinks to one. This includes a
// leading pair: \\server becomes \server. Forward slashes are not touched.
void RemoveDoubledBackslashes(std::string& S) {
  std::string r;
  r.reserve(S.size());
  for (char c : S)
    if (!(c == '\\' && !r.empty() && r.back() == '\\')) r += c;
  S = r;
}

namespace {
bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool IsDriveRoot(const std::string& s) {
  return s.size() == 3 && ((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z')) &&
         s[1] == ':' && IsSeparator(s[2]);
}
}  // namespace

void ExcludeTrailingBackslashEx(const std::string& S, std::string& R) {
  R = S;
  // Removes one separator only: "a//" becomes "a/".
  if (S.size() > 1 && IsSeparator(S.back()) && !IsDriveRoot(S)) R.pop_back();
}

void SplitFilePath(const std::string& FullName, std::string& Folder, std::string& Name,
                   std::string& Ext) {
  size_t p = FullName.find_last_of("\\/");
  // Keeps its final separator, so that ExcludeTrailingBackslashEx can recognize a root such as "/"
  // or "c:\". Path and file are copies, so an output may be the same string as FullName.
  std::string path = p == std::string::npos ? std::string() : FullName.substr(0, p + 1);
  std::string file = p == std::string::npos ? FullName : FullName.substr(p + 1);
  ExcludeTrailingBackslashEx(path, Folder);
  // Searched in the file part only, so a dot in a folder name does not count. "/usr/a.tar.gz"
  // gives "/usr", "a.tar" and "gz"; ".profile" gives an empty name and the extension "profile".
  size_t dot = file.rfind('.');
  if (dot == std::string::npos) {
    Name = file;
    Ext.clear();
  } else {
    Name = file.substr(0, dot);
    Ext = file.substr(dot + 1);
  }
}

void FlushFile(const std::string& FileName) {
  // Without O_CREAT a missing file is not created. fsync works on the file, not just on this
  // descriptor, but text still held in a program's own stream buffer must be flushed before the
  // call.
  int fd = ::open(FileName.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Names are tried before numbers, so a name made of digits wins over its value. A number is
// returned without comparing it with the size of Names; the caller must check the range.
int32_t NameToIndex(const std::string& S, std::span<const std::string> Names) {
  if (S.empty()) return -1;
  for (size_t i = 0; i < Names.size(); ++i)
    if (SameText(Names[i], S)) return static_cast<int32_t>(i);
  int32_t v = 0;
  if (!ReadIntItem(S, v)) throw EQWError("'" + S + "' is not a valid integer value");
  return v;
}

void IndexToName(int32_t Index, std::span<const std::string> Names, std::string& R) {
  // The sign is tested before the cast, which would turn a negative index into a huge one.
  if (Index >= 0 && static_cast<size_t>(Index) < Names.size())
    R = Names[static_cast<size_t>(Index)];
  else
    R.clear();
}

// Rounds, so the text need not read back to the same value: 0.1 + 0.2 gives "0.3".
void FloatToStr14(double X, std::string& R) { R = FormatGeneral(X, 14); }

// ---- streams and files ----

void ReadStreamLine(std::istream& Stream, std::string& Line) {
  std::string buf;
  for (;;) {
    // Kept as an int, so that the end mark stays distinct from a byte of value 0xFF.
    int c = Stream.get();
    if (c == std::char_traits<char>::eof()) break;
    if (c == '\r') continue;
    if (c == '\n') {
      Line = Trim(buf);
      // A return from here is never empty, so an empty Line tells the caller that the stream has
      // ended.
      if (!Line.empty()) return;
      buf.clear();  // empty lines are skipped
      continue;
    }
    buf += c == '\t' ? ' ' : static_cast<char>(c);
  }
  Line = Trim(buf);
}

// True means the stream accepted the text; it may still sit in the stream's buffer.
bool WriteStreamLine(const std::string& S, std::ostream& Stream) {
  Stream << S << "\r\n";
  return static_cast<bool>(Stream);
}

std::vector<std::string> ElfDynamicFunctionNames(const std::string& FileBytes) {
  std::vector<std::string> names;
  const size_t size = FileBytes.size();
  const char* data = FileBytes.data();
  // a range of the file that lies wholly inside it
  auto inside = [size](uint64_t off, uint64_t len) { return off <= size && len <= size - off; };

  Elf64_Ehdr eh;
  if (size < sizeof eh) return names;
  // Headers and symbols are copied out with memcpy because their offsets in the file need not be
  // aligned for the structs.
  std::memcpy(&eh, data, sizeof eh);
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_shentsize != sizeof(Elf64_Shdr))
    return names;
  // Checks the whole section table once, so section() may read any index below e_shnum without a
  // test of its own.
  if (!inside(eh.e_shoff, static_cast<uint64_t>(eh.e_shnum) * sizeof(Elf64_Shdr))) return names;
  auto section = [&](size_t i) {
    Elf64_Shdr sh;
    std::memcpy(&sh, data + eh.e_shoff + i * sizeof(Elf64_Shdr), sizeof sh);
    return sh;
  };

  // Only detects repeats; the order of the result comes from the vector.
  std::set<std::string> seen;
  for (size_t i = 0; i < eh.e_shnum; ++i) {
    Elf64_Shdr sym = section(i);
    if (sym.sh_type != SHT_DYNSYM || sym.sh_entsize != sizeof(Elf64_Sym)) continue;
    // sh_link is the index of the string table that holds this symbol table's names.
    if (!inside(sym.sh_offset, sym.sh_size) || sym.sh_link >= eh.e_shnum) continue;
    Elf64_Shdr str = section(sym.sh_link);
    if (str.sh_type != SHT_STRTAB || !inside(str.sh_offset, str.sh_size)) continue;
    const char* strtab = data + str.sh_offset;
    size_t count = sym.sh_size / sizeof(Elf64_Sym);
    // Entry 0 of an ELF symbol table is reserved and names nothing.
    for (size_t k = 1; k < count; ++k) {
      Elf64_Sym s;
      std::memcpy(&s, data + sym.sh_offset + k * sizeof(Elf64_Sym), sizeof s);
      int type = ELF64_ST_TYPE(s.st_info), bind = ELF64_ST_BIND(s.st_info);
      int vis = ELF64_ST_VISIBILITY(s.st_other);
      if (type != STT_FUNC && type != STT_GNU_IFUNC) continue;
      // An undefined symbol is an import that another library must supply.
      if (s.st_shndx == SHN_UNDEF) continue;
      // Local symbols, and below hidden or internal ones, cannot be looked up from outside the
      // library.
      if (bind != STB_GLOBAL && bind != STB_WEAK) continue;
      if (vis != STV_DEFAULT && vis != STV_PROTECTED) continue;
      if (s.st_name >= str.sh_size) continue;
      const char* begin = strtab + s.st_name;
      // The search is bounded by the table's end, so a name without a terminating zero is skipped
      // rather than read past it.
      const void* end = std::memchr(begin, 0, str.sh_size - s.st_name);
      if (!end || end == begin) continue;
      std::string name(begin, static_cast<const char*>(end));
      if (seen.insert(name).second) names.push_back(name);
    }
  }
  return names;
}

std::vector<TDllExport> ListDllExports(const std::string& FileName, void** Handle) {
  std::vector<TDllExport> list;
  // Set first, so that a failed load leaves a null handle and not the caller's old value.
  if (Handle) *Handle = nullptr;
  void* h = platform::OpenSharedLibrary(FileName);
  if (!h) return list;
  // the file the loader took (a bare name is looked up on the library path)
  std::string path = platform::SharedLibraryFile(h);
  if (path.empty()) path = FileName;
  std::string bytes;
  // If the file cannot be read, the list is empty but the library is still open; with Handle set,
  // the caller must close it even then.
  if (platform::ReadWholeFile(path, bytes)) {
    for (const std::string& name : ElfDynamicFunctionNames(bytes)) {
      void* address = platform::SharedLibrarySymbol(h, name.c_str());
      if (!address) continue;
      // Without Handle the library is closed below and its addresses would no longer be valid, so
      // null is stored.
      list.push_back(TDllExport{name, Handle ? address : nullptr});
    }
  }
  if (Handle)
    *Handle = h;
  else
    platform::CloseSharedLibrary(h);
  return list;
}

bool MakeTempFileName(const std::string& Prefix, std::string& FileName) {
  FileName.clear();
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  if (ec || dir.empty()) dir = "/tmp";
  // the prefix is a name in that folder, never a path
  std::string prefix = Prefix;
  // Needed also because joining an absolute path to dir would replace dir altogether.
  std::replace(prefix.begin(), prefix.end(), '/', '_');
  std::string tmpl = (dir / (prefix + "XXXXXX")).string();
  // mkstemp replaces the six X in tmpl itself and creates the file in the same step, so no other
  // process can take the name in between. The file remains after the close; deleting it is up to
  // the caller.
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return false;
  ::close(fd);
  FileName = tmpl;
  return true;
}

}  // namespace qw

/*
 * Collects callable procedures from shared libraries into one process-wide list and runs them by
 * name on sampled curves. A library is first read as plain bytes, and its ELF dynamic symbol table
 * gives the exported function names. Only when there are some is it loaded, each name resolved to
 * an address and entered in the list. Names are unique ignoring case, so the first library loaded
 * wins. The addresses point into the loaded libraries, so their handles stay open as long as the
 * list lives. Lookups find nothing until the plug-in folder has been loaded.
 */
#include "results/functional_list.h"

#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/app_globals.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "model/formula_lists.h"
#include "simulation/services.h"

namespace qw {

namespace fs = std::filesystem;

namespace {

// a plug-in larger than this is not read for its exports
constexpr uintmax_t kMaxLibraryBytes = uintmax_t{512} << 20;
// the library %s cannot be loaded: %s (the system's cause)
constexpr int32_t kMsgLibraryNotLoaded = 1492;

// Goes from the ELF header to the section headers, then to the dynamic symbol table and the string
// table it links to. Offsets and sizes come from the file, so they are checked against the buffer
// before use. Structures are copied out with memcpy because nothing guarantees their alignment
// inside the buffer.
template <class Ehdr, class Shdr, class Sym>
bool DynamicSymbols(const std::vector<char>& b, std::vector<std::string>& names, unsigned char (*bind)(unsigned char),
                    unsigned char (*type)(unsigned char)) {
  // Compares len with what remains after off, as off + len could wrap around. With 100 bytes, off
  // 90 and len 20 fail because 20 > 10.
  auto fits = [&](uint64_t off, uint64_t len) { return off <= b.size() && len <= b.size() - off; };
  if (!fits(0, sizeof(Ehdr))) return false;
  Ehdr eh;
  std::memcpy(&eh, b.data(), sizeof eh);
  if (eh.e_type != ET_DYN || eh.e_shentsize != sizeof(Shdr)) return false;
  if (!fits(eh.e_shoff, uint64_t{eh.e_shnum} * sizeof(Shdr))) return false;
  std::vector<Shdr> sh(eh.e_shnum);
  if (!sh.empty()) std::memcpy(sh.data(), b.data() + eh.e_shoff, sh.size() * sizeof(Shdr));
  for (const Shdr& s : sh) {
    if (s.sh_type != SHT_DYNSYM || s.sh_entsize != sizeof(Sym) || s.sh_link >= sh.size()) continue;
    const Shdr& str = sh[s.sh_link];
    if (!fits(s.sh_offset, s.sh_size) || !fits(str.sh_offset, str.sh_size)) return false;
    const size_t n = s.sh_size / sizeof(Sym);
    for (size_t i = 0; i < n; ++i) {
      Sym sym;
      std::memcpy(&sym, b.data() + s.sh_offset + i * sizeof(Sym), sizeof sym);
      const unsigned char bd = bind(sym.st_info), ty = type(sym.st_info);
      // Undefined symbols are imports from other libraries; data objects and local symbols cannot
      // be called by name either.
      if (sym.st_shndx == SHN_UNDEF || ty != STT_FUNC || (bd != STB_GLOBAL && bd != STB_WEAK)) continue;
      if (sym.st_name >= str.sh_size) continue;
      const char* p = b.data() + str.sh_offset + sym.st_name;
      // The search for the terminator stops at the end of the string table, so an unterminated
      // last name cannot run past it.
      const size_t len = strnlen(p, static_cast<size_t>(str.sh_size - sym.st_name));
      std::string name(p, len);
      // the loader's own entry points are no functionals
      if (name.empty() || name == "_init" || name == "_fini") continue;
      names.push_back(std::move(name));
    }
    return true;
  }
  // Without a dynamic symbol table the result is true with no names; LoadFunctionalsFromDll turns
  // that case away by its test for an empty list.
  return true;
}

unsigned char Bind64(unsigned char i) { return ELF64_ST_BIND(i); }
unsigned char Type64(unsigned char i) { return ELF64_ST_TYPE(i); }
unsigned char Bind32(unsigned char i) { return ELF32_ST_BIND(i); }
unsigned char Type32(unsigned char i) { return ELF32_ST_TYPE(i); }

}  // namespace

// Reads the names without loading the library, so none of its initialisation code runs here.
bool ListDllExports(const std::string& FileName, std::vector<std::string>& Names) {
  Names.clear();
  std::error_code ec;
  const uintmax_t size = fs::file_size(FileName, ec);
  // The lower limit makes the identification bytes tested below certain to exist.
  if (ec || size < EI_NIDENT || size > kMaxLibraryBytes) return false;
  std::ifstream in(FileName, std::ios::binary);
  std::vector<char> b(static_cast<size_t>(size));
  if (!in.read(b.data(), static_cast<std::streamsize>(b.size()))) return false;
  if (std::memcmp(b.data(), ELFMAG, SELFMAG) != 0 || b[EI_DATA] != ELFDATA2LSB) return false;
  // only libraries this program can load
  if (b[EI_CLASS] == ELFCLASS64 && sizeof(void*) == 8)
    return DynamicSymbols<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym>(b, Names, Bind64, Type64);
  if (b[EI_CLASS] == ELFCLASS32 && sizeof(void*) == 4)
    return DynamicSymbols<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym>(b, Names, Bind32, Type32);
  return false;
}

TFunctionalList::TFunctionalList() = default;

// The entries go first because their Proc addresses become invalid once the libraries are closed.
// Libraries are closed in reverse load order.
TFunctionalList::~TFunctionalList() {
  List.clear();
  for (auto it = Handles.rbegin(); it != Handles.rend(); ++it) dlclose(*it);
}

// Returns the new entry's index. With "RMS" already listed, adding "rms" from a second library
// gives -1, and the message gets the refused name and the library holding the existing entry.
int32_t TFunctionalList::Add(const std::string& aName, const std::string& aDLLName, void* aProc) {
  const int32_t old = FindByName(aName);
  if (old >= 0) {
    AppMessageDlg(FormatOneArg(FormatOneArg(GetResText(kMsgFunctionalExists), aName), Library(old)), mtError, mbOK);
    return -1;
  }
  List.push_back({aName, aProc, aDLLName});
  return Count() - 1;
}

int32_t TFunctionalList::FindByName(const std::string& Name) const {
  for (size_t i = 0; i < List.size(); ++i)
    if (SameText(List[i].Name, Name)) return static_cast<int32_t>(i);
  return -1;
}

// A path that is no regular file is passed over silently, while the later failures are each
// reported and leave the list unchanged.
void TFunctionalList::LoadFunctionalsFromDll(const std::string& DLLName) {
  std::error_code ec;
  if (!fs::is_regular_file(DLLName, ec)) return;
  std::vector<std::string> names;
  // a file that is no library of this machine, or exports nothing, is said and loads nothing
  if (!ListDllExports(DLLName, names) || names.empty()) {
    AppMessageDlg(FormatOneArg(GetResText(kMsgNotAFunctionalLibrary), DLLName), mtError, mbOK);
    return;
  }
  // RTLD_NOW resolves the library's symbols here, so a missing one fails at load and not during a
  // computation. RTLD_LOCAL keeps its names from satisfying references of libraries loaded later.
  void* h = dlopen(DLLName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    // a library that the system cannot load is said with the system's cause
    const char* why = dlerror();
    AppMessageDlg(FormatOneArg(FormatOneArg(GetResText(kMsgLibraryNotLoaded), DLLName), why ? why : "unknown cause"),
                  mtError, mbOK);
    return;
  }
  for (const std::string& n : names) {
    void* p = dlsym(h, n.c_str());
    if (p) Add(n, DLLName, p);
  }
  // The handle is kept even when Add refused every name as a duplicate; the destructor closes it.
  Handles.push_back(h);
}

void TFunctionalList::LoadFunctionalsFromDir(const std::string& Dir) {
  std::error_code ec;
  std::vector<std::string> files;
  for (fs::directory_iterator it(Dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (LowerCase(p.extension().string()) == ".so" && it->is_regular_file(ec)) files.push_back(p.string());
  }
  // Directory order is unspecified, and the first of two equal names wins. Sorting makes the
  // winner the same on each run.
  std::sort(files.begin(), files.end());
  for (const std::string& f : files) LoadFunctionalsFromDll(f);
}

TFunctionalList& GlobalFunctionalList() {
  static TFunctionalList list;
  return list;
}

std::string FunctionalPluginFolder() { return ExeFolder + "plugins"; }

void LoadProgramFunctionals() {
  static bool loaded = false;
  if (loaded) return;
  // Set before loading, so a folder that failed or was empty is not tried again in this process.
  loaded = true;
  GlobalFunctionalList().LoadFunctionalsFromDir(FunctionalPluginFolder());
}

void FunctionalNames(std::vector<std::string>& Lines) {
  Lines.clear();
  const TFunctionalList& l = GlobalFunctionalList();
  for (int32_t i = 0; i < l.Count(); ++i) Lines.push_back(l.Name(i));
}

double ComputeFunctional(const std::string& Name, const TSingleArray& X, const TSingleArray& Y, double Init,
                         uint8_t* Status) {
  if (Name.empty() || X.empty() || X.size() != Y.size()) return 0.0;
  const TFunctionalList& l = GlobalFunctionalList();
  const int32_t i = l.FindByName(Name);
  if (i < 0) return 0.0;
  // The procedures take double arrays while curves are stored as float, hence the copies.
  const std::vector<double> x(X.begin(), X.end()), y(Y.begin(), Y.end());
  double result = Init;
  uint8_t status = 0;
  // The address carries no type, so the cast relies on the plug-in following the TFunctionalProc
  // signature. The local status gives the procedure a valid pointer when the caller passed none,
  // and a procedure that writes no result leaves Init in place.
  reinterpret_cast<TFunctionalProc>(l.Procedure(i))(x.data(), y.data(), static_cast<int32_t>(x.size()), &result,
                                                     Status ? Status : &status);
  return result;
}

void GetFunctional(const std::string& Name, const float* X, const float* Y, int32_t N, double* Result,
                   int32_t* StatusOut) {
  if (Result) *Result = 0.0;
  uint8_t status = 0;
  double r = 0.0;
  if (X && Y && N > 0) r = ComputeFunctional(Name, TSingleArray(X, X + N), TSingleArray(Y, Y + N), 0.0, &status);
  if (Result) *Result = r;
  if (StatusOut) *StatusOut = status;
}

void InstallFunctionalService() {
  simulation::Services().Functional = [](const std::string& name, const float* X, const float* Y, int32_t n,
                                         double& value) {
    // An unknown name returns false with value untouched. True says only that the name is listed:
    // with n = 0 the value is 0 and the result still true.
    if (GlobalFunctionalList().FindByName(name) < 0) return false;
    int32_t status = 0;
    GetFunctional(name, X, Y, n, &value, &status);
    return true;
  };
}

}  // namespace qw

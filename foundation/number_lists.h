#pragma once
// Number lists to text and back, folders and names of paths, text lines on streams, the
// exported functions of a shared library and temporary file names.
//
// Numbers are read and written locale-free with "." as decimal separator: an
// optional sign, digits, an optional fraction and exponent; leading blanks
// are allowed, anything after the number makes the item invalid.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "foundation/open_arrays.h"

namespace qw {

// ---- number lists ----

// Items between separators, each trimmed; a leading "{" or "(" and a trailing
// "}" or ")" are dropped, tabs count as blanks. An invalid item is left out
// and makes the result false. An empty text gives true and an empty array.
bool StrToDoubleArray(const std::string& S, TDoubleArray& A, char Sep);
// the same into Singles; only braces are dropped and tabs stay as they are;
// a number out of the Single range is invalid
bool StrToSingleArray(const std::string& S, TSingleArray& A, char Sep);
// integers: an item before a separator is read as it stands (a blank before
// the separator makes it invalid), the last one trimmed; blanks after a
// separator are skipped. Progress gets the count of characters consumed.
using TParseProgress = std::function<void(int32_t Position)>;
bool StrToIntArray(const std::string& S, TIntArray& A, char Sep,
                   const TParseProgress& Progress = {});
// indices and ranges such as "1,3-5,8" ("5-3" runs down); an empty item is
// skipped; the first invalid item ends the list with false (an item starting
// with "-" is invalid, and so is a list of more than MaxIndexListCount entries)
inline constexpr int64_t MaxIndexListCount = 10000000;
bool StrToIndexList(const std::string& S, TIntArray& A, char Sep);
// texts between separators (not trimmed; the rest after each separator is)
std::vector<std::string> StrToStringList(const std::string& S, char Sep);

void IntArrayToStr(const TIntArray& A, char Sep, std::string& R);
// shortest text that reads back to the same Double
void DoubleArrayToStr(const TDoubleArray& A, char Sep, std::string& R);
// a null Source leaves Dest unchanged
void CopyIntArray(const TIntArray* Source, TIntArray& Dest);
bool SameIntArrays(const TIntArray& A, const TIntArray& B);

// each line with StrToDoubleArray; a line of exactly two (three) valid numbers
// adds a point, other lines are skipped; the arrays are refilled
void LinesToXYArrays(const std::vector<std::string>& Lines, TDoubleArray& X, TDoubleArray& Y,
                     char Sep);
void LinesToXYZArrays(const std::vector<std::string>& Lines, TDoubleArray& X, TDoubleArray& Y,
                      TDoubleArray& Z, char Sep);
bool IsFloatStr(const std::string& S);  // the trimmed text is a number

// ---- text and paths ----

void ReplaceChar(const std::string& S, char Old, char New, std::string& R);
void ColonsToUnderscores(const std::string& S, std::string& R);
// every run of backslashes becomes one
void RemoveDoubledBackslashes(std::string& S);
// S without its final separator ("\" or "/") when longer than one character;
// a drive root such as "c:\" keeps it
void ExcludeTrailingBackslashEx(const std::string& S, std::string& R);
// folder (no trailing separator, a root keeps it), name without extension and
// extension without the dot; "/" and "\" both separate
void SplitFilePath(const std::string& FullName, std::string& Folder, std::string& Name,
                   std::string& Ext);
// writes the file's buffers to disk when it exists
void FlushFile(const std::string& FileName);
// -1 for an empty S; the index of the first name equal to S ignoring case;
// else S as an integer (EQWError when it is none)
int32_t NameToIndex(const std::string& S, std::span<const std::string> Names);
// the name at Index, or empty when out of range
void IndexToName(int32_t Index, std::span<const std::string> Names, std::string& R);
// general format with 14 significant digits
void FloatToStr14(double X, std::string& R);

// ---- streams and files ----

// the next non-empty line: CR skipped, LF ends it, tabs become blanks, trimmed;
// at the end of the stream the text read so far (possibly empty)
void ReadStreamLine(std::istream& Stream, std::string& Line);
// the text and CR LF
bool WriteStreamLine(const std::string& S, std::ostream& Stream);

struct TDllExport {
  std::string Name;
  void* Address = nullptr;  // only when the library stays loaded
};
// the defined function symbols that the library exports and that resolve to
// an address, in the order of its dynamic symbol table. With Handle the
// library stays loaded, each item gets its address and *Handle the handle
// (the caller closes it with dlclose); otherwise it is closed again. A library
// that cannot be loaded gives an empty list (and a null handle).
std::vector<TDllExport> ListDllExports(const std::string& FileName, void** Handle = nullptr);
// names of the defined, visible function symbols in the .dynsym section of an
// ELF file's bytes (empty for anything else)
std::vector<std::string> ElfDynamicFunctionNames(const std::string& FileBytes);

// a new empty file with a unique name in the temporary folder ("/tmp" when
// none is known); false and an empty name when it cannot be made
bool MakeTempFileName(const std::string& Prefix, std::string& FileName);

}  // namespace qw

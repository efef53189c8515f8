#pragma once
// Installed development environments in which generated sources can be
// opened, found through the local machine's settings. Version texts are a
// whole number followed by ".0". A missing key, version or file is no error:
// the functions answer false, 0, an empty list or an empty text. This system
// registers no such environments, so on a plain machine every lookup answers
// "nothing installed".
#include <cstdint>
#include <string>
#include <vector>

namespace qw {

// product keys of the local machine
inline constexpr const char* kPascalIDEKey = "\\Software\\Borland\\Delphi";
inline constexpr const char* kStudioIDEKey = "\\Software\\Borland\\BDS";
inline constexpr const char* kCBuilderKey = "\\Software\\Borland\\C++Builder";
inline constexpr const char* kVisualCKey = "\\Software\\Microsoft\\VisualStudio";
inline constexpr const char* kVisualCSetupKey = "\\Setup\\Microsoft Visual C++";  // under a version key
inline constexpr const char* kMsdevKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msdev.exe";

// Pascal environments: the classic product, or the studio product when the
// classic key is missing
bool PascalIDEInstalled();
int32_t PascalIDECount();
void ListPascalIDEVersions(std::vector<std::string>& List);
void ListStudioIDEVersions(std::vector<std::string>& List);
bool PascalIDEVersionValid(const std::string& V);
bool StudioIDEVersionValid(const std::string& V);
std::string DefaultPascalIDEVersion();
// the quoted program for Pascal sources; empty when the global input options
// do not ask for it
std::string PascalIDEExecutable();

// C++ environments of the same vendor
bool CBuilderInstalled();
int32_t CBuilderCount();
void ListCBuilderVersions(std::vector<std::string>& List);
bool CBuilderVersionValid(const std::string& V);
std::string DefaultCBuilderVersion();
std::string CBuilderExecutable();

// Visual C++
bool VisualCInstalled();
int32_t VisualCCount();
void ListVisualCVersions(std::vector<std::string>& List);
bool VisualCVersionValid(const std::string& V);
std::string VisualCExecutable();  // not quoted

}  // namespace qw

#pragma once
// File services: atomic writes, the program's own path, case-insensitive lookup.
#include <string>
#include <string_view>

namespace qw::platform {

// Writes data to a temporary file in the folder of path, flushes it to disk,
// renames it over path and flushes the folder. On failure the old file is
// untouched, the temporary is removed and closed, false is returned and
// error says why.
bool AtomicWriteFile(const std::string& path, std::string_view data, std::string* error = nullptr);

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& data);

// Full path of the running program file.
std::string ExecutablePath();

// Name of an entry of folder that equals name without regard to letter case
// (the exact spelling wins); empty when none.
std::string FindFileNoCase(const std::string& folder, const std::string& name);

}  // namespace qw::platform

#pragma once
// Libraries that a model's files name (co-simulation and block-diagram
// libraries, user force libraries, task libraries the program did not build
// itself) run their own code the moment they are loaded. Such a library is
// loaded only after a person agreed to that very file: the answer is kept in
// the settings per full path and content (SHA-256), so a library rebuilt or
// replaced asks again. Batch mode asks nobody: only what the settings trust
// already is loaded.
#include <string>

namespace qw {

// the settings key (current user) of the trusted libraries: one value a
// library, its full path as the name and the hash of its content as the value
extern const char* const kTrustedLibrariesKey;

// the file the loader will take for FileName: its full path with links and
// "." and ".." resolved; empty when there is no such file
std::string LibraryFileToLoad(const std::string& FileName);

// true when the library file may be loaded now: the settings trust it with
// its present content, or a person, shown which file will be loaded, agrees
// (the answer is kept). False when the person says No, and when nobody can be
// asked (batch mode, no windows, a worker thread): then a message names the
// library that is not loaded.
bool AgreeToLoadLibrary(const std::string& FileName);

// true when the settings trust the file with its present content
bool LibraryFileTrusted(const std::string& FileName);

// keeps the file as trusted with its present content (a library the program
// built itself; for this session only when the settings cannot be written);
// false when the file cannot be read
bool TrustLibraryFile(const std::string& FileName);

}  // namespace qw

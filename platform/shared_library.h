#pragma once
// Shared libraries: loading with every symbol bound at once and kept to the
// library (no search of the loader when a folder is given), symbols by name,
// closing. The handle is the loader's own.
#include <string>

namespace qw::platform {

// loads the library file; null when it does not load, with error saying why
void* OpenSharedLibrary(const std::string& path, std::string* error = nullptr);
// the address of a symbol of the library; null when it has none
void* SharedLibrarySymbol(void* handle, const char* name);
// the file the loader took for the handle (a bare name is looked up on the
// library path); empty when unknown
std::string SharedLibraryFile(void* handle);
// gives the handle back to the loader; a null handle is ignored
void CloseSharedLibrary(void* handle);
// the SHA-256 of the file's bytes in lower-case hex (64 characters); empty
// when the file cannot be read
std::string SharedLibraryFileHash(const std::string& path);

}  // namespace qw::platform

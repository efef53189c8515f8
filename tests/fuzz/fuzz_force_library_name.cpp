// Names of force libraries as a model states them: the file found lies in
// one of the folders searched, whatever the name holds.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "model/external_libraries.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  qw::fuzz::QuietStart();
  static std::vector<std::string> folders;
  static std::string root;
  if (folders.empty()) {
    // a fixed tree: two search folders, a file outside them, a sub-folder
    root = qw::fuzz::ScratchFolder();
    for (const char* d : {"/model", "/libs", "/libs/sub", "/outside"}) fs::create_directories(root + d);
    for (const char* f : {"/model/Law.so", "/libs/other.SO", "/libs/sub/deep.so", "/outside/secret.so", "/top.so"})
      qw::fuzz::WriteBytes(root + f, "x");
    folders = {root + "/model", root + "/libs"};
  }
  const std::string name = qw::fuzz::AsText(data, size);
  const std::string found = qw::FindForceLibraryFile(name, folders);
  if (!found.empty()) {
    const fs::path parent = fs::path(found).parent_path();
    bool inside = false;
    for (const std::string& f : folders) inside = inside || parent == fs::path(f);
    if (!inside || !fs::is_regular_file(found)) std::abort();
  }
  qw::FindExternalInterface(qw::LoadedForceLibraries, name);
  return 0;
}

/*
 * Sets up the process once for the harnesses and turns input bytes into lines or files on disk.
 * ModelStart builds on QuietStart, so a harness calls one or the other. ScratchFolder must be
 * called before WriteBytes, as each call deletes what earlier ones left there.
 */
#include "tests/fuzz/fuzz_support.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "foundation/messages.h"
#include "graphics/graphic_object.h"
#include "model/model_core.h"
#include "modeltext/read_util.h"
#include "foundation/services.h"
#include "modeltext/services.h"

namespace qw::fuzz {

void QuietStart() {
  static bool done = false;
  if (done) return;
  done = true;
  LoadProgramMessageFile();
  foundation::Services().MessageLog = [](const std::string&) {};
  modeltext::Services().ReadError = [](int32_t, const std::string&, int32_t) {};
}

void ModelStart() {
  static bool done = false;
  if (done) return;
  done = true;
  QuietStart();
  InitGraphics();
  // the model core's reporter stays: its messages reach the silenced log
  InitModelCore();
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // With "<=", a text ending in a newline gives a last empty line: "a\n" has size 2, start becomes
  // 2, and "a" and "" come out. Empty text gives one empty line.
  while (start <= text.size()) {
    const size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

namespace {
// the folder of this process, removed when the process ends
struct TScratch {
  std::string path;
  TScratch() {
    namespace fs = std::filesystem;
    // The process id keeps harnesses running side by side out of each other's files.
    const fs::path p = fs::temp_directory_path() / ("qwfuzz." + std::to_string(getpid()));
    fs::create_directories(p);
    path = p.string();
  }
  ~TScratch() {
    // The error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};
}  // namespace

const std::string& ScratchFolder() {
  namespace fs = std::filesystem;
  static const TScratch scratch;
  std::error_code ec;
  // Only the contents go; the folder itself stays, so the returned path remains usable.
  for (const auto& e : fs::directory_iterator(scratch.path, ec)) fs::remove_all(e.path(), ec);
  return scratch.path;
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace qw::fuzz

// The message file: the input as its lines, looked up by number afterwards,
// and read from disk as the program reads it.
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = qw::fuzz::AsText(data, size);
  std::vector<std::string> lines = qw::fuzz::SplitLines(text);
  for (const std::string& l : lines) qw::UnquoteResText(l);
  qw::LoadResTable(lines);
  for (int32_t id : {-1, 0, 1, 2, 100, 347, 898, 1000, 9999, 65535, 2147483647}) {
    qw::GetResText(id);
    qw::ResTableSize(id);
  }
  const std::string file = qw::fuzz::ScratchFolder() + "/qw.rsc";
  qw::fuzz::WriteBytes(file, text);
  qw::LoadResFile(file);
  qw::GetResText(1);
  qw::FreeResTable();
  return 0;
}

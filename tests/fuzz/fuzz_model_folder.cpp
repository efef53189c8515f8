// A model folder: the input as its "input.dat" (bytes as stored, so the
// encoding guess runs too), read with the side files, written back.
#include <filesystem>
#include <string>
#include <vector>

#include "model/mbs_object.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qw::fuzz::ModelStart();
  const std::string folder = qw::fuzz::ScratchFolder() + "/Model";
  std::filesystem::create_directories(folder);
  qw::fuzz::WriteBytes(folder + "/input.dat", qw::fuzz::AsText(data, size));
  qw::TQWMBSObject m(nullptr);
  m.ReadFromFile(folder);
  std::vector<std::string> lines;
  m.Save(lines);
  return 0;
}

// A model text from memory: read, then written back whatever was read.
#include <string>
#include <vector>

#include "model/mbs_object.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qw::fuzz::ModelStart();
  qw::TQWMBSObject m(nullptr);
  m.ReadFromString(qw::fuzz::AsText(data, size));
  std::vector<std::string> lines;
  m.Save(lines);
  return 0;
}

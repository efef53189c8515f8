// The 3DS chunk reader: any bytes either read into a scene, whose part
// blocks then name only vertices their objects have, or end with an error;
// nothing is read beyond the data (the sanitizers watch the bounds).
#include <cstdlib>
#include <string>

#include "cad/graph_converter.h"
#include "foundation/qw_exception.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // the bytes in a buffer of their own size, so that an over-read is seen
  const std::string bytes = qw::fuzz::AsText(data, size);
  qw::T3DSScene scene;
  try {
    qw::Read3DS(bytes, scene);
  } catch (const qw::EQWError&) {
    return 0;
  }
  qw::TMatrix3 A{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
  const std::string text = qw::Convert3DSText(scene, A, {0, 0, 0}, 1.0);
  if (!scene.IGOList.empty() && text.empty()) std::abort();
  return 0;
}

// The text form of contours: one contour and a list of contours read from
// the input; what reads is written and read once more.
#include <string>

#include "foundation/contours/continuum_list.h"
#include "foundation/contours/contour.h"
#include "model/contour_text.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qw::fuzz::QuietStart();
  const std::string text = qw::fuzz::AsText(data, size);
  std::string error;

  qw::TCustomContinuum c;
  if (qw::ReadFromString(c, text, &error)) {
    std::string out;
    qw::WriteToString(c, out, 2);
    qw::TCustomContinuum again;
    qw::ReadFromString(again, out, &error);
  }

  qw::TContinuumList list;
  qw::ReadFromString(list, text, &error);
  std::string out;
  qw::WriteToString(list, out, 0);
  qw::TContinuumList again;
  qw::ReadFromString(again, out, &error);
  return 0;
}

// Table files of tabulated functions: the input as a text and as a file,
// evaluated with both derivatives inside, at and beyond the table.
#include <string>

#include "foundation/tabulated_function.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void Evaluate(qw::TInterpolationFinction& f) {
  if (f.Count() == 0) return;
  const double first = f.TArray.front(), last = f.LastT();
  for (double x : {first, last, 0.5 * (first + last), first - 1.0, last + 1.0, 0.0}) {
    double v = 0, d = 0, dd = 0;
    f.Compute(x, v, d, dd, 2);
  }
  f.Save();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qw::fuzz::QuietStart();
  const std::string text = qw::fuzz::AsText(data, size);
  {
    qw::TInterpolationFinction f;
    f.SetOrder(5);
    f.ReadFromString(text);
    Evaluate(f);
  }
  {
    const std::string file = qw::fuzz::ScratchFolder() + "/table.txt";
    qw::fuzz::WriteBytes(file, text);
    qw::TInterpolationFinction f;
    std::string error;
    f.LoadFromFile(file, &error);
    Evaluate(f);
  }
  return 0;
}

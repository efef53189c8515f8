// The Z-surface file: cell trees read one after another from the input; what
// the writer makes of a tree that reads, reads whole and writes the same.
#include <cstdlib>
#include <string>

#include "model/zsurface_file.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes = qw::fuzz::AsText(data, size);
  size_t pos = 0;
  while (pos < bytes.size()) {
    const size_t start = pos;
    qw::TZSurfaceCell cell;
    if (!qw::ReadZSurfaceCell(bytes, pos, -1.0, 1.0, -2.0, 2.0, cell, 16, 8)) break;
    if (pos <= start || pos > bytes.size()) std::abort();
    std::string written;
    qw::WriteZSurfaceCell(cell, written);
    // a leaf's bytes are kept as they are
    if (cell.Divisions == 0 && written != bytes.substr(start, pos - start)) std::abort();
    size_t again = 0;
    qw::TZSurfaceCell copy;
    if (!qw::ReadZSurfaceCell(written, again, -1.0, 1.0, -2.0, 2.0, copy, 16, 8) || again != written.size())
      std::abort();
    std::string rewritten;
    qw::WriteZSurfaceCell(copy, rewritten);
    if (rewritten != written) std::abort();
  }
  return 0;
}

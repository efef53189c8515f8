// The token scanner over the input as a stream: every token with its value
// forms; scanning errors are the scanner's own exception.
#include <sstream>
#include <string>

#include "model/qw_parser.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(qw::fuzz::AsText(data, size));
  try {
    qw::TQWParser p(in);
    // each token takes at least one byte
    for (size_t n = 0; n <= size + 1 && p.Token() != qw::toEOF; ++n) {
      p.TokenString();
      p.TokenWideString();
      p.SourcePos();
      try {
        switch (p.Token()) {
          case qw::toInteger: p.TokenInt(); break;
          case qw::toFloat: p.TokenFloat(); break;
          case qw::toSymbol: p.TokenComponentIdent(); break;
          case '{': {
            std::ostringstream bin;
            p.HexToBinary(bin);
            break;
          }
          default: break;
        }
      } catch (const qw::EQWError&) {
      }
      p.NextToken();
    }
  } catch (const qw::EQWError&) {
  }
  return 0;
}

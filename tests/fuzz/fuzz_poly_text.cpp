// The text block of polynomials in the generator's work files: what reads
// is written and read back to the same terms; a derivative text of the input
// taken as an expression either forms or is refused.
#include <sstream>
#include <string>

#include "foundation/qw_exception.h"
#include "generator/expression_derivative.h"
#include "generator/generator_data.h"
#include "generator/polynomial.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qw::fuzz::QuietStart();
  qw::ResetGeneratorGlobals();
  qw::SetPackingConstants(8);
  qw::N_Global_Symbols = 60;
  qw::TranslationalCount = 2;
  qw::AngularCount = 3;
  const std::string text = qw::fuzz::AsText(data, size);

  std::istringstream in(text);
  for (int block = 0; block < 4; ++block) {
    qw::ReihePtr p = nullptr;
    try {
      qw::ReadPoly(in, p);
    } catch (const qw::EQWError&) {
      break;
    }
    qw::ReihePtr copy = qw::CopyPoly(p);
    std::ostringstream out;
    qw::WritePoly(out, copy);
    std::istringstream again(out.str());
    qw::ReihePtr back = nullptr;
    qw::ReadPoly(again, back);
    if (qw::PolyTermCount(back) != qw::PolyTermCount(copy)) __builtin_trap();
    // products and derivatives of what reads stay within their bounds
    qw::ReihePtr prod = nullptr, d = nullptr;
    try {
      qw::MulPoly(p, back, prod);
      qw::DiffPolyByAngle(prod, d, 1);
    } catch (const qw::EQWError&) {
    }
    for (qw::ReihePtr* x : {&p, &copy, &back, &prod, &d}) qw::FreePoly(*x);
  }

  if (size < 4096) {
    try {
      qw::DifferentiateExpression(text, "t", false);
    } catch (const qw::EQWError&) {
    }
  }
  return 0;
}

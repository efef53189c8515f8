// The ADAMS data file reader: any input imports what it can read, names what
// it skipped, and either hands over a model text that reads back into a
// model or says why it ended.
#include <cstdlib>
#include <string>

#include "cad/adams_import.h"
#include "cad/cad_startup.h"
#include "model/mbs_object.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/library_functions.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    started = true;
    qw::InitCad();
    qw::fuzz::ModelStart();
    qw::InitFunctionLibrary();
    qw::InitStandardFunctions();
  }
  const std::string text = qw::fuzz::AsText(data, size);
  qw::adams::TAdamsImport im;
  std::string error;
  const std::string model = im.Import(text, "", error);
  if (model.empty() == error.empty()) std::abort();
  if (!model.empty()) {
    qw::TQWMBSObject again(nullptr);
    again.ReadFromString(model);
  }
  return 0;
}

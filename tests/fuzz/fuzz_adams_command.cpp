// The ADAMS command file after a small data file, and the files it names:
// the first byte chooses what the rest of the input is, the command file
// itself, a property file (the second byte its kind) or a shell file. Any
// input imports into a model text that reads back, or says why it ended.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cad/adams_import.h"
#include "cad/cad_startup.h"
#include "model/mbs_object.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/library_functions.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// a model "model_1": the ground, part_2 with the markers marker_3 and
// marker_4, a damper and a stop, a bushing
const char* const kData =
    "ADAMS/View model name: MODEL_1\n!\nPART/1, GROUND\n! adams_view_name='ground_m'\nMARKER/1, PART = 1\n"
    "! adams_view_name='PART_2'\nPART/2, MASS = 1\n! adams_view_name='marker_3'\nMARKER/3, PART = 2\n"
    "! adams_view_name='marker_4'\nMARKER/4, PART = 2, QP = 0, 0.3, 0\n"
    "! adams_view_name='damper_1'\nSPRINGDAMPER/1, TRANSLATIONAL, I = 4, J = 3, K = 1\n"
    "! adams_view_name='stop_1'\nSPRINGDAMPER/2, TRANSLATIONAL, I = 4, J = 3, K = 1\n"
    "! adams_view_name='bush_1'\nBUSHING/1, I = 4, J = 3\n";

// the property file kinds and the element each is read for
struct TPropertyKind {
  const char* ext;
  const char* element;
};
const TPropertyKind kProperties[] = {
    {".bus", "bush_1"}, {".spr", "damper_1"}, {".dpr", "damper_1"}, {".bum", "stop_1"}, {".reb", "stop_1"}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = false;
  if (!started) {
    started = true;
    qw::InitCad();
    qw::fuzz::ModelStart();
    qw::InitFunctionLibrary();
    qw::InitStandardFunctions();
  }
  if (size < 1) return 0;
  const uint8_t what = data[0] % 3;
  std::string command;
  qw::adams::TAdamsImport im;
  if (what == 0) {
    command = qw::fuzz::AsText(data + 1, size - 1);
  } else {
    // the named file in the deck's folder, which is also the shared folder
    const std::string& folder = qw::fuzz::ScratchFolder();
    im.DeckFolder = folder;
    im.SharedDirs = {{folder, true}};
    if (what == 1) {
      if (size < 2) return 0;
      const TPropertyKind& kind = kProperties[data[1] % (sizeof kProperties / sizeof kProperties[0])];
      const std::string name = std::string("prop") + kind.ext;
      qw::fuzz::WriteBytes(folder + "/" + name, qw::fuzz::AsText(data + 2, size - 2));
      command = std::string("!\nvariable modify  &\n   variable_name = .model_1.") + kind.element +
                ".property_file  &\n   string_value = \"" + name + "\"\n";
    } else {
      qw::fuzz::WriteBytes(folder + "/part.shl", qw::fuzz::AsText(data + 1, size - 1));
      command =
          "!\ngeometry create shape shell  &\n   shell_name = .model_1.part_2.s  &\n"
          "   reference_marker = .model_1.part_2.marker_3  &\n   file_name = \"part.shl\"\n";
    }
  }
  std::string error;
  const std::string model = im.Import(kData, command, error);
  if (model.empty() == error.empty()) std::abort();
  if (!model.empty()) {
    qw::TQWMBSObject again(nullptr);
    again.ReadFromString(model);
  }
  return 0;
}

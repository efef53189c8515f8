// The co-simulation settings ("input.cosim") of a model folder: any text
// reads or says why not, and never loads a library. The reader opens the
// library a "filename" statement names, so each such statement is turned
// into one naming a library that is not there before the file is written.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "simulation/ext_library.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// the statement's name as the reader could see it: blanks and control bytes
// dropped, letters in lower case (it may match more than the reader, never less)
std::string LooseName(const std::string& statement) {
  const size_t eq = statement.find('=');
  std::string name;
  for (char ch : statement.substr(0, eq)) {
    if (static_cast<unsigned char>(ch) <= ' ') continue;
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  }
  return name;
}

// the text with every "filename" statement naming the missing library; the
// statements split as the reader splits them: at ";" outside double quotes
std::string WithoutLibraries(const std::string& text, const std::string& missing) {
  std::string out, statement;
  bool quoted = false;
  for (char ch : text) {
    if (ch == '"') quoted = !quoted;
    if (ch == ';' && !quoted) {
      out += LooseName(statement) == "filename" ? "filename=\"" + missing + "\"" : statement;
      out += ';';
      statement.clear();
    } else {
      statement += ch;
    }
  }
  return out + statement;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qw::fuzz::QuietStart();
  const std::string& folder = qw::fuzz::ScratchFolder();
  const std::string file = folder + "/" + qw::kExtLibrarySettingsFile;
  qw::fuzz::WriteBytes(file, WithoutLibraries(qw::fuzz::AsText(data, size), folder + "/missing/library.so"));

  qw::TExtLibraryInterfaceList list;
  list.ReadFromFile(file);
  // a coupling per "with simulink" at most, none with a library
  if (static_cast<size_t>(list.GetCount()) > size / 5 + 1) std::abort();
  for (int32_t i = 0; i < list.GetCount(); ++i)
    if (list.Coupling(i)->fLibHandle != nullptr) std::abort();
  if (list.fGlobalDX.size() != static_cast<size_t>(list.StateCount())) std::abort();
  list.Clear();
  return 0;
}

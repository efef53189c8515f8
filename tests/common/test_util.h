#pragma once
// Small helpers shared by the test programs.
#include <string>

namespace qw::test {

// a new empty folder under the system's temporary folder
std::string MakeTempDir(const std::string& prefix);

// a temporary folder removed when the object goes
struct TempDir {
  std::string path;
  explicit TempDir(const std::string& prefix = "qwtest");
  ~TempDir();
  std::string File(const std::string& name) const { return path + "/" + name; }
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);

// a model text's line ends as the model files have them ("\r\n" stays as it is)
std::string Crlf(const std::string& text);

// folder of the test program (where the data files are copied)
std::string BinFolder();

}  // namespace qw::test

/*
 * Gives test programs scratch folders, whole-file reading and writing without newline translation,
 * and line-end conversion.
 */
#include "tests/common/test_util.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/files.h"

namespace qw::test {

std::string MakeTempDir(const std::string& prefix) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp replaces the six X's in place, so the template must be a writable string.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

TempDir::TempDir(const std::string& prefix) : path(MakeTempDir(prefix)) {}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path, ec);
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  // A file that cannot be opened yields an empty string, just as an empty one does.
  ss << f.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << data;
}

std::string BinFolder() {
  return std::filesystem::path(qw::platform::ExecutablePath()).parent_path().string();
}

std::string Crlf(const std::string& text) {
  std::string s;
  for (char c : text) {
    // Looks at the last character written, so "a\nb\r\n" becomes "a\r\nb\r\n".
    if (c == '\n' && (s.empty() || s.back() != '\r')) s += '\r';
    s += c;
  }
  return s;
}

}  // namespace qw::test

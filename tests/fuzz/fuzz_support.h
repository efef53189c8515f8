#pragma once
// Shared set-up of the fuzz harnesses: the message file beside the harness,
// messages and read errors sent nowhere, and a scratch folder per process.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qw::fuzz {

// message file loaded, message boxes and read reports silenced (once)
void QuietStart();
// the model core and the graphics started as the program starts them (once)
void ModelStart();

// the input as text
inline std::string AsText(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}
// the text split at "\n" (a "\r" before it stays)
std::vector<std::string> SplitLines(std::string_view text);

// an empty folder of this process, made on first use and emptied on each call
const std::string& ScratchFolder();
void WriteBytes(const std::string& path, std::string_view bytes);

}  // namespace qw::fuzz

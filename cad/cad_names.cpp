/*
 * Maps a CAD system index to a display name and file extensions, recognises neutral exchange
 * files, makes names fit for the CAD text and evaluates sine and cosine derivatives. UniqueCadName
 * builds on CadSafeName, so its numbered names are already cleaned. No function here keeps state
 * between calls.
 */
#include "cad/cad_names.h"

#include <cmath>

#include "foundation/messages.h"
#include "foundation/text_utils.h"

namespace qw {

namespace {
// Both tables follow the index order of CadSystemName, and InTable repeats their length; change
// them together.
const char* const kPartExt[4] = {"sldprt", "m3d", "ipt", "qcf"};
const char* const kAssemblyExt[4] = {"sldasm", "a3d", "iam", "qcf"};
bool InTable(int32_t index) { return index >= 0 && index <= 3; }
}  // namespace

std::string CadSystemName(int32_t index, const std::string& passed) {
  switch (index) {
    case 0: return "SolidWorks";
    case 1: return GetResText(925);
    case 2: return "AutoDesk Inventor";
    case 3: return GetResText(964);
    default: return passed;
  }
}

std::string CadPartExtension(int32_t index, const std::string& passed) {
  return InTable(index) ? kPartExt[index] : passed;
}

std::string CadAssemblyExtension(int32_t index, const std::string& passed) {
  return InTable(index) ? kAssemblyExt[index] : passed;
}

// The leading dot is required here, unlike in the tables above, and ".STP" does not match.
bool IsNeutralCadFile(const std::string& extension) {
  for (const char* e : {".stp", ".step", ".igs", ".x_t", ".x_b", ".sat"})
    if (extension == e) return true;
  return false;
}

std::string CadSafeName(const std::string& name) {
  std::string r = name;
  for (char& c : r) {
    if (c == ';') c = ':';
    else if (c == ',') c = '.';
    else if (c == '"') c = ' ';
  }
  return r;
}

std::string UniqueCadName(const std::string& name, const std::vector<std::string>& list) {
  const std::string base = CadSafeName(name);
  for (int64_t n = 0;; ++n) {
    // The number goes on the base, not the previous candidate: "Rod", "Rod1", "Rod2".
    const std::string candidate = n == 0 ? base : base + std::to_string(n);
    const std::string wanted = LowerCase(Trim(candidate));
    bool taken = false;
    for (const std::string& line : list)
      if (LowerCase(Trim(line)) == wanted) {
        taken = true;
        break;
      }
    // a list of n entries takes at most n candidates
    if (!taken || n > static_cast<int64_t>(list.size())) return candidate;
  }
}

double SinDerivative(int32_t k, double x) {
  // In C++ a negative k leaves a negative remainder; adding 4 brings it into 0..3, so k = -1 gives
  // 3, -cos x.
  switch (((k % 4) + 4) % 4) {
    case 0: return std::sin(x);
    case 1: return std::cos(x);
    case 2: return -std::sin(x);
    default: return -std::cos(x);
  }
}

double CosDerivative(int32_t k, double x) {
  switch (((k % 4) + 4) % 4) {
    case 0: return std::cos(x);
    case 1: return -std::sin(x);
    case 2: return -std::cos(x);
    default: return std::sin(x);
  }
}

}  // namespace qw

/*
 * Stores the soil parameters in one array, writes and reads them as text lines, and evaluates the
 * pressure-sinkage relation from them. Keys, captions, defaults and values share one index, and
 * the named accessors of the header rely on the same order, so a change to one table must be made
 * in all of them.
 */
#include "simulation/contacts/bekker_soil.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "foundation/text_utils.h"

namespace qw {

namespace {
// pressures of the tables are in kPa, forces in N
constexpr const char* kBekkerKeys[TBekkerData::kRealCount] = {"n", "kc", "kphi", "c", "phi", "K", "k0", "au"};
constexpr double kBekkerDefaults[TBekkerData::kRealCount] = {0.5, 13.19, 692.15, 4.14, 13.0, 1.0, 0.0, 63.0};
constexpr int32_t kBekkerCaptions[TBekkerData::kRealCount] = {70086, 70087, 70088, 70089, 70090, 70097, 70098, 70099};
}  // namespace

TBekkerData::TBekkerData() {
  for (int32_t i = 0; i < kRealCount; ++i) fValues[size_t(i)] = kBekkerDefaults[i];
}

double TBekkerData::GetRealValue(int32_t i) const { return i >= 0 && i < kRealCount ? fValues[size_t(i)] : 0.0; }

void TBekkerData::SetRealValue(int32_t i, double v) {
  if (i >= 0 && i < kRealCount) fValues[size_t(i)] = v;
}

const char* TBekkerData::RealKey(int32_t i) { return i >= 0 && i < kRealCount ? kBekkerKeys[i] : ""; }
int32_t TBekkerData::RealCaption(int32_t i) { return i >= 0 && i < kRealCount ? kBekkerCaptions[i] : 0; }
double TBekkerData::RealDefault(int32_t i) { return i >= 0 && i < kRealCount ? kBekkerDefaults[i] : 0.0; }

void TBekkerData::Save(std::vector<std::string>& lines) const {
  lines.push_back("with " + SaveName + ";");
  for (int32_t i = 0; i < kRealCount; ++i) {
    char b[64];
    // Seventeen significant digits let a double survive saving and reading back unchanged.
    std::snprintf(b, sizeof b, "%.17g", fValues[size_t(i)]);
    lines.push_back(std::string(kBekkerKeys[i]) + "=" + b + ";");
  }
}

bool TBekkerData::ReadParameter(const std::string& key, const std::string& value) {
  for (int32_t i = 0; i < kRealCount; ++i) {
    // "K" and "kc" differ only past the first letter: keys match exactly
    if (Trim(key) != kBekkerKeys[i]) continue;
    double v;
    // Parsing into a local first keeps the old value when the text is not a number.
    if (!TryStrToFloat(Trim(value), v)) return false;
    fValues[size_t(i)] = v;
    return true;
  }
  return false;
}

// No sinkage gives no pressure, which also keeps pow away from a negative base. The width b must
// not be zero, since it divides kc. With the defaults, z = 0.04 and b = 0.1 give (131.9 + 692.15)
// * 0.2 = 164.81 kPa.
double TBekkerData::Pressure(double z, double b) const {
  if (z <= 0) return 0.0;
  return (kc() / b + kphi()) * std::pow(z, n());
}

// ComputeForce: point_set_contact.cpp (it writes the point's state)

}  // namespace qw

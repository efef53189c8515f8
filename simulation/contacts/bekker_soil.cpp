#include "simulation/contacts/bekker_soil.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "foundation/text_utils.h"
#include "simulation/contacts/point_set_contact.h"

namespace qw {

namespace {
// pressures of the tables are in kPa, forces in N
constexpr double kBekkerKilo = 1000.0;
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
    std::snprintf(b, sizeof b, "%.17g", fValues[size_t(i)]);
    lines.push_back(std::string(kBekkerKeys[i]) + "=" + b + ";");
  }
}

bool TBekkerData::ReadParameter(const std::string& key, const std::string& value) {
  for (int32_t i = 0; i < kRealCount; ++i) {
    // "K" and "kc" differ only past the first letter: keys match exactly
    if (Trim(key) != kBekkerKeys[i]) continue;
    double v;
    if (!TryStrToFloat(Trim(value), v)) return false;
    fValues[size_t(i)] = v;
    return true;
  }
  return false;
}

double TBekkerData::Pressure(double z, double b) const {
  if (z <= 0) return 0.0;
  return (kc() / b + kphi()) * std::pow(z, n());
}

double TBekkerData::ComputeForce(TSinglePointContact& Point, double z) const {
  TSinglePointContact& P = Point;
  const double b = P.BSize;
  P.CurrZ = z;
  // the branch follows the previous state
  P.PointContactState = P.PrevPointContactState;
  if (P.PrevPointContactState == gcsLoading) {
    if (z < P.PrevZ && z > 0.001) {
      // the sinkage decreases: unloading from the deepest point along a line
      P.PointContactState = gcsUnloading;
      P.Zu = P.PrevZ;
      P.Ku = (k0() + au() * z) * kBekkerKilo;
      P.Pu = Pressure(P.Zu, b) * kBekkerKilo;
      P.ZFree = P.Zu - P.Pu / P.Ku;
      if (!(P.ZFree >= 0)) {
        P.ZFree = P.Zu / 4;
        P.Ku = 0.8 * P.Pu / P.Zu;
      }
    }
  } else if (P.PrevPointContactState == gcsUnloading) {
    if (z > P.Zu) {
      P.PointContactState = gcsLoading;
      P.ZFree = 0.0;
    }
  }
  double p = 0.0;
  if (P.PointContactState == gcsLoading) {
    p = Pressure(z, b) * kBekkerKilo;
    if (z > 0) P.FrictionData.KStiff = n() * (kc() / b + kphi()) * std::pow(z, n() - 1) * P.Area * kBekkerKilo;
  } else if (P.PointContactState == gcsUnloading) {
    p = P.Pu - (P.Zu - z) * P.Ku;
    P.FrictionData.KStiff = P.Ku * P.Area;
  }
  // the free soil below the unloading line carries nothing
  if (p < 0) p = 0.0;
  // Mohr-Coulomb: the sliding force c A + N tan(phi) over N
  if (p > 0) P.FrictionData.KFriction = c() * kBekkerKilo / p + std::tan(phi() * std::numbers::pi / 180.0);
  return p * P.Area;
}

}  // namespace qw

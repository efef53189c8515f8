#pragma once
// Deformable soil after Bekker: the pressure-sinkage relation
// p = (kc / b + kphi) z^n of a patch of width b, an elastic unloading branch
// below the largest sinkage reached, and a Mohr-Coulomb shear limit
// c A + N tan(phi). Parameters in the units of the soil tables: kc in
// kN/m^(n+1), kphi in kN/m^(n+2), c in kPa, phi in degrees; forces in N.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qw {

class TSinglePointContact;

// the parameters' unit of pressure (kPa) in pascal
inline constexpr double kBekkerKilo = 1000.0;

class TBekkerData {
 public:
  TBekkerData();
  static constexpr int32_t kRealCount = 8;
  std::string SaveName = "bekker_data";
  std::string Name;  // the set's name

  // the numeric parameters in their order: n, kc, kphi, c, phi, K, k0, au
  int32_t GetRealDataCount() const { return kRealCount; }
  double GetRealValue(int32_t i) const;  // 0 out of range
  void SetRealValue(int32_t i, double v);  // out of range: nothing
  static const char* RealKey(int32_t i);
  static int32_t RealCaption(int32_t i);  // message number of the caption
  static double RealDefault(int32_t i);
  // the set's comment and display name
  static constexpr int32_t kCommentText = 70091, kDisplayText = 70092;

  double n() const { return fValues[0]; }
  double kc() const { return fValues[1]; }
  double kphi() const { return fValues[2]; }
  double c() const { return fValues[3]; }
  double phi() const { return fValues[4]; }
  double k0() const { return fValues[6]; }
  double au() const { return fValues[7]; }

  // "with bekker_data;" and one "key=value;" line per parameter
  void Save(std::vector<std::string>& lines) const;
  // a parameter line's key and value; false for a key the set lacks or a
  // value that is not a number (the set unchanged)
  bool ReadParameter(const std::string& key, const std::string& value);

  // (kc / b + kphi) z^n, in kPa
  double Pressure(double z, double b) const;
  // the normal force of the point at sinkage z (loading, unloading, free),
  // with its grip stiffness and sliding coefficient
  double ComputeForce(TSinglePointContact& Point, double z) const;

 private:
  std::array<double, kRealCount> fValues{};
};

}  // namespace qw

#pragma once
// A soil parameter set that the model carries ("with bekker_data;"): its
// name and the eight numbers of the Bekker pressure-sinkage law. The soil
// contacts choose a set by its name.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "modeltext/read_write_element.h"

namespace qw {

class TSoilDataSet : public TReadWriteElement {
 public:
  explicit TSoilDataSet(TReadWriteElement* owner = nullptr);
  static constexpr int32_t kRealCount = 8;
  std::string SaveName = "bekker_data";
  std::string Name;
  // n, kc, kphi, c, phi, K, k0, au
  std::array<double, kRealCount> Values{};

  static const char* Key(int32_t i);  // "" out of range
  static double Default(int32_t i);  // 0 out of range
  int32_t GetRealDataCount() const { return kRealCount; }
  double GetRealValue(int32_t i) const;  // 0 out of range
  void SetRealValue(int32_t i, double v);  // out of range: nothing

  // "name" and the parameter keys (in any letter case); a value that is
  // no number leaves the parameter and answers error code 13
  bool ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) override;
  // "with bekker_data;", the name and one key=value line per parameter
  void Save(std::vector<std::string>& lines) override;
};

}  // namespace qw

#pragma once
// The soil parameter set of the Bekker model as a data set: eight numeric
// parameters (captions, keys and defaults of the soil table) with the set's
// name, edited in the terrain data window. The model's own set is copied in
// (From) and every change is handed to OnChanged, which takes it back.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "results/data_sets.h"

namespace qw {

class TSoilDataSet;

class TBekkerDataSet : public TCustomDataSet {
 public:
  explicit TBekkerDataSet(TReadWriteElement* Owner = nullptr);
  std::string Name;
  // after every change of a parameter or of the name
  std::function<void(const TBekkerDataSet&)> OnChanged;

  void SetName(const std::string& N);
  // the name and the numbers of a model's set (OnChanged is not called)
  void From(const TSoilDataSet& S);
  // the name and the numbers into a model's set
  void To(TSoilDataSet& S) const;

  void InitData(TCustomData& Data, int32_t Position) override;
  void RealValueChanged(int32_t i) override;
  // "with bekker_data;" and one line per parameter
  void Save(std::vector<std::string>& lines) override;
  // (kc / b + kphi) z^n of the set, in kPa
  double Pressure(double z, double b) const;

 private:
  bool fQuiet = false;
};

}  // namespace qw

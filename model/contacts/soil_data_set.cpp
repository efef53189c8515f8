/*
 * Holds one named set of eight soil numbers and carries it to and from model text. The constructor
 * fills Values with the defaults, ReadParameter overwrites an entry when its key turns up, and
 * Save writes all eight. A key that is absent from the text therefore leaves its entry as it was.
 */
#include "model/contacts/soil_data_set.h"

#include "foundation/text_utils.h"
#include "modeltext/statement_values.h"

namespace qw {

namespace {
// Index i means the same number here, in kSoilDefaults and in Values, so the three orders must
// agree. A key left off the end would be a null pointer in Save and ReadParameter.
constexpr const char* kSoilKeys[TSoilDataSet::kRealCount] = {"n", "kc", "kphi", "c", "phi", "K", "k0", "au"};
constexpr double kSoilDefaults[TSoilDataSet::kRealCount] = {0.5, 13.19, 692.15, 4.14, 13.0, 1.0, 0.0, 63.0};
}  // namespace

TSoilDataSet::TSoilDataSet(TReadWriteElement* owner) : TReadWriteElement(owner) {
  IgnoreUnknownParameters = true;
  for (int32_t i = 0; i < kRealCount; ++i) Values[size_t(i)] = kSoilDefaults[i];
}

const char* TSoilDataSet::Key(int32_t i) { return i >= 0 && i < kRealCount ? kSoilKeys[i] : ""; }
double TSoilDataSet::Default(int32_t i) { return i >= 0 && i < kRealCount ? kSoilDefaults[i] : 0.0; }

double TSoilDataSet::GetRealValue(int32_t i) const { return i >= 0 && i < kRealCount ? Values[size_t(i)] : 0.0; }

void TSoilDataSet::SetRealValue(int32_t i, double v) {
  if (i >= 0 && i < kRealCount) Values[size_t(i)] = v;
}

bool TSoilDataSet::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  const std::string key = LowerCase(Trim(name));
  if (key == "name") {
    std::string s;
    Name = UnquoteValue(value, s);
    return true;
  }
  for (int32_t i = 0; i < kRealCount; ++i) {
    if (key != LowerCase(kSoilKeys[i])) continue;
    double v = 0.0;
    if (TryStrToFloat(Trim(value), v)) Values[size_t(i)] = v;
    else errorCode = 13;
    return true;
  }
  return false;
}

void TSoilDataSet::Save(std::vector<std::string>& lines) {
  std::string name = Name;
  // Done on a copy: Sand "A" is written as Sand 'A', because an inner double quote would end the
  // quoted value early.
  for (char& c : name)
    if (c == '"') c = '\'';
  lines.push_back("with " + SaveName + "; name=\"" + name + "\";");
  for (int32_t i = 0; i < kRealCount; ++i) {
    lines.push_back(std::string("  ") + kSoilKeys[i] + "=" + FloatToStrShort(Values[size_t(i)]) + ";");
  }
}

}  // namespace qw

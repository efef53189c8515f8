/*
 * Holds an editable copy of a soil parameter set and passes edits on through OnChanged. From fills
 * it without notifying, To writes it back, and fQuiet is what separates loading from editing.
 */
#include "simulation/forms/bekker_data_set.h"

#include "foundation/messages.h"
#include "model/contacts/soil_data_set.h"
#include "simulation/contacts/bekker_soil.h"
#include "simulation/forms/terrain_data_form.h"

namespace qw {

TBekkerDataSet::TBekkerDataSet(TReadWriteElement* Owner) : TCustomDataSet(Owner) {
  SaveName = "bekker_data";
  Comment = GetResText(TBekkerData::kCommentText);
  Name = GetResText(TBekkerData::kDisplayText);
  DataFormRef = [](QWidget* parent) -> TCustomDataForm* { return new TTerrainDataForm(parent); };
  AddRealData(TBekkerData::kRealCount);
}

void TBekkerDataSet::InitData(TCustomData& Data, int32_t Position) {
  // A position outside the table leaves Data as it came.
  if (Position < 0 || Position >= TBekkerData::kRealCount) return;
  Data.DisplayName = GetResText(TBekkerData::RealCaption(Position));
  Data.SaveName = TBekkerData::RealKey(Position);
  Data.Value = TBekkerData::RealDefault(Position);
}

void TBekkerDataSet::SetName(const std::string& N) {
  // Setting the same name again is no change, so OnChanged stays silent.
  if (N == Name) return;
  Name = N;
  if (OnChanged && !fQuiet) OnChanged(*this);
}

void TBekkerDataSet::RealValueChanged(int32_t) {
  if (OnChanged && !fQuiet) OnChanged(*this);
}

void TBekkerDataSet::From(const TSoilDataSet& S) {
  // Without this, a listener called through RealValueChanged could take back a set that is only
  // partly copied.
  fQuiet = true;
  Name = S.Name;
  for (int32_t i = 0; i < GetRealDataCount() && i < S.GetRealDataCount(); ++i) SetRealValue(i, S.GetRealValue(i));
  fQuiet = false;
}

void TBekkerDataSet::To(TSoilDataSet& S) const {
  S.Name = Name;
  for (int32_t i = 0; i < GetRealDataCount() && i < S.GetRealDataCount(); ++i) S.SetRealValue(i, GetRealValue(i));
}

void TBekkerDataSet::Save(std::vector<std::string>& lines) {
  lines.push_back("with " + SaveName + ";");
  TCustomDataSet::Save(lines);
}

// The numbers go into a temporary TBekkerData, so the pressure formula stays in one place.
double TBekkerDataSet::Pressure(double z, double b) const {
  TBekkerData d;
  for (int32_t i = 0; i < GetRealDataCount() && i < d.GetRealDataCount(); ++i) d.SetRealValue(i, GetRealValue(i));
  return d.Pressure(z, b);
}

}  // namespace qw

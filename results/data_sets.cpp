/*
 * Binds the parameters of a data set to model identifiers and passes numbers on to them.
 * ReadParameter hands a statement's text to the parameter whose SaveName matches; an identifier
 * parameter looks the name up in the model, and SetIdentifier rebuilds its positions and
 * dependants and, under an assignment flag, the same-named identifiers. AssignValue later works
 * from those stored lists. The elements to refresh are gathered separately by
 * SetShouldRefreshElements, which needs the identifier bound first.
 */
#include "results/data_sets.h"

#include <algorithm>
#include <cstdio>

#include "foundation/text_utils.h"
#include "model/custom_object.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/sim_element.h"

namespace qw {

namespace {

// general format with 6 significant digits
std::string DataSetG6(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.6G", v);
  return buf;
}

// the models from M down, M first, every subsystem's in order (nested ones
// after their owner); a chain deeper than the limit stops
void DataSetModels(TQWCustomObject* M, std::vector<TQWCustomObject*>& out, int depth = 0) {
  if (!M || depth > 64) return;
  out.push_back(M);
  // Depth first, so a place in the list serves as a subsystem number: a top holding A (with A1
  // inside) and B gives top, A, A1, B.
  for (int32_t i = 0; i < M->SubsList.Count(); ++i) DataSetModels(M->GetSubsystemModel(i), out, depth + 1);
}

TQWCustomObject* DataSetTop(TQWCustomObject* M) {
  for (int i = 0; M && M->fElOwner && i < 64; ++i) M = M->fElOwner;
  return M;
}

}  // namespace

bool TRealData::SetValueFromString(const std::string& Text) {
  double v = 0;
  if (!TryStrToFloat(Trim(Text), v)) return false;
  Value = v;
  return true;
}

// Six digits are for display: 1234567 shows as 1.23457E+06. GetSaveData formats the number
// separately.
std::string TRealData::GetValueAsString() const { return DataSetG6(Value); }

std::string TRealData::GetSaveData() const { return SaveName + "=" + FloatToStrShort(Value) + ";"; }

TIdentifierData::TIdentifierData(TCustomDataSet* Owner) : TCustomData(Owner) {}

TQWMBSObject* TIdentifierData::LookupModel() const {
  if (Model) return Model;
  return Parent ? Parent->Model : nullptr;
}

std::string TIdentifierData::IdentifierFullName() const {
  if (!fIdentifier) return "";
  TQWCustomObject* m = fIdentifier->ElOwner();
  std::string prefix;
  // The walk ends at the model without an owner, so the top's name is left out: k in B inside A
  // gives "A.B.k", and k of the top itself is plain "k".
  for (int i = 0; m && m->fElOwner && i < 64; ++i, m = m->fElOwner) prefix = m->GetName() + "." + prefix;
  return prefix + fIdentifier->Name;
}

void TIdentifierData::SetIdentifier(TIdentifier* I) {
  fIdentifier = I;
  DependentIdentList.clear();
  if (I) {
    TQWCustomObject* m = I->ElOwner();
    SubsIndex = 1;
    if (m) {
      std::vector<TQWCustomObject*> all;
      DataSetModels(DataSetTop(m), all);
      const auto at = std::find(all.begin(), all.end(), m);
      // Numbered from 1 in the order of DataSetModels: in top, A, A1, B the model A1 gets 3. 0 is
      // kept for no identifier.
      if (at != all.end()) SubsIndex = static_cast<int32_t>(at - all.begin()) + 1;
    }
    Index = I->Owner ? I->Owner->IndexOf(I) : -1;
    DependentIdentList = I->GetDependentList();
    for (TIdentifier* d : DependentIdentList) d->SetRapidRefresh(true);
  } else {
    Index = -1;
    SubsIndex = 0;
  }
  // the flags again with their values: the further identifiers follow
  SetAssignToAll(fAssignToAll);
  // Runs second, so with both flags set the list from the owner model down replaces the one from
  // the top.
  SetAssignToAllInOwner(fAssignToAllInOwner);
  // IdentList is filled by the two calls above, so the dependants of its members can join only
  // here.
  for (TIdentifier* o : IdentList)
    for (TIdentifier* d : o->GetDependentList()) DependentIdentList.push_back(d);
}

// Fills IdentList, IndexSubs and IndexPos in step: the same place in all three belongs to one
// identifier. An identifier that is not numerical is passed over.
void TIdentifierData::CollectSameName(TQWCustomObject* From) {
  IdentList.clear();
  IndexSubs.clear();
  IndexPos.clear();
  if (!fIdentifier || !From) return;
  std::vector<TQWCustomObject*> all;
  DataSetModels(From, all);
  std::vector<TQWCustomObject*> numbering;
  // Subsystem numbers count from the top even when the search starts lower, so they agree with
  // SubsIndex.
  DataSetModels(DataSetTop(From), numbering);
  for (TQWCustomObject* m : all) {
    if (!m->IdentifierList) continue;
    TIdentifier* same = m->IdentifierList->FindByName(fIdentifier->Name);
    if (!same || !same->Numerical()) continue;
    IdentList.push_back(same);
    const auto at = std::find(numbering.begin(), numbering.end(), m);
    IndexSubs.push_back(at == numbering.end() ? 1 : static_cast<int32_t>(at - numbering.begin()) + 1);
    IndexPos.push_back(m->IdentifierList->IndexOf(same));
  }
}

void TIdentifierData::SetAssignToAll(bool B) {
  fAssignToAll = B;
  if (B && fIdentifier) CollectSameName(DataSetTop(fIdentifier->ElOwner() ? fIdentifier->ElOwner() : LookupModel()));
}

void TIdentifierData::SetAssignToAllInOwner(bool B) {
  fAssignToAllInOwner = B;
  if (B && fIdentifier) CollectSameName(fIdentifier->ElOwner() ? fIdentifier->ElOwner() : LookupModel());
}

bool TIdentifierData::SetValueFromString(const std::string& Text) {
  const size_t comma = Text.find(',');
  if (comma == std::string::npos) return false;
  TQWMBSObject* m = LookupModel();
  TIdentifier* I = m ? m->GetIdentifierByFullName(Trim(Text.substr(0, comma))) : nullptr;
  if (!I) return false;
  SetIdentifier(I);
  if (!CanExpression && !I->Numerical()) {
    // The check comes after binding, so a refused expression leaves the parameter unbound; an
    // earlier binding is not restored.
    SetIdentifier(nullptr);
    return false;
  }
  double v = 0;
  // "A.k, 2.5" gives 2.5; with no readable number after the comma, the identifier's own present
  // value is taken.
  Value = TryStrToFloat(Trim(Text.substr(comma + 1)), v) ? v : I->GetValue();
  return true;
}

std::string TIdentifierData::GetSaveData() const {
  return SaveName + "=" + IdentifierFullName() + "," + FloatToStrShort(Value) + ";";
}

// Does nothing once an identifier is bound, so a binding read from the file is not replaced by the
// default.
void TIdentifierData::SetDefaultIdentifier(TQWCustomObject* M) {
  if (!M || DefaultName.empty() || fIdentifier || !M->IdentifierList) return;
  TIdentifier* I = M->IdentifierList->FindByName(DefaultName);
  if (!I) return;
  SetIdentifier(I);
  if (!CanExpression && !I->Numerical()) SetIdentifier(nullptr);
}

// Searches the whole tree from the top, not just the looked-up model; the first model in
// DataSetModels order that supplies a usable identifier wins.
void TIdentifierData::SetDefaultIdentifierAnySubs() {
  TQWMBSObject* m = LookupModel();
  if (!m) return;
  std::vector<TQWCustomObject*> all;
  DataSetModels(DataSetTop(m), all);
  for (TQWCustomObject* s : all) {
    SetDefaultIdentifier(s);
    if (fIdentifier) return;
  }
}

void TIdentifierData::AssignValue(double V) {
  if (!fIdentifier || !fIdentifier->Numerical()) return;
  fIdentifier->SetValueRapid(V);
  // IdentList can hold the bound identifier too, which is skipped because it already has the
  // value.
  if (fAssignToAll || fAssignToAllInOwner)
    for (TIdentifier* o : IdentList)
      if (o != fIdentifier && o->Numerical()) o->SetValueRapid(V);
  // The results are dropped; the calls are made for their effect on the dependants, and must
  // follow all the assignments above. The elements are refreshed last, when the values stand.
  for (TIdentifier* d : DependentIdentList) d->GetValue();
  if (fShouldRefreshElements && RefreshRun)
    for (TSimBasicElement* e : RefreshElements) e->RefreshExpressions(*RefreshRun, true);
}

// Takes a snapshot: SetIdentifier does not rebuild RefreshElements, so call this again after a new
// binding. The run is kept by address and must outlive its use in AssignValue.
void TIdentifierData::SetShouldRefreshElements(bool B, TRunData& run) {
  fShouldRefreshElements = B;
  RefreshElements.clear();
  RefreshRun = &run;
  if (!B || !fIdentifier) return;
  // the bound ones, then everything that depends on them
  std::vector<TIdentifier*> idents{fIdentifier};
  for (TIdentifier* o : IdentList)
    if (std::find(idents.begin(), idents.end(), o) == idents.end()) idents.push_back(o);
  // The list grows while it is walked, hence the index. If m depends on k and p on m, k brings in
  // m and m brings in p; the duplicate test also ends a circular dependency.
  for (size_t i = 0; i < idents.size(); ++i)
    for (TIdentifier* d : idents[i]->GetDependentList())
      if (std::find(idents.begin(), idents.end(), d) == idents.end()) idents.push_back(d);
  RefreshElements = run.Main.GetRefreshElements(run, idents, false, true);
}

double TIdentifierData::CurrentValue() const { return fIdentifier ? fIdentifier->GetValue() : 0.0; }

TCustomDataSet::TCustomDataSet(TReadWriteElement* Owner) : TReadWriteElement(Owner) { IgnoreUnknownParameters = true; }

// The name must come in lower case, since only SaveName is lowered here. Identifier parameters are
// tried before numeric ones, and a match returns true even when its value was not accepted.
bool TCustomDataSet::ReadParameter(const std::string& name, const std::string& value, int32_t& errorCode) {
  auto match = [&name](const TCustomData& d) { return LowerCase(Trim(d.SaveName)) == name; };
  for (auto& d : IdentDataList)
    if (match(*d)) {
      d->SetValueFromString(value);
      return true;
    }
  for (auto& d : RealDataList)
    if (match(*d)) {
      d->SetValueFromString(value);
      return true;
    }
  return false;
}

void TCustomDataSet::Save(std::vector<std::string>& lines) {
  for (auto& d : IdentDataList) lines.push_back("  " + d->GetSaveData());
  for (auto& d : RealDataList) lines.push_back("  " + d->GetSaveData());
}

std::string TCustomDataSet::GetIdentDisplayName(int32_t i) const {
  return i >= 0 && i < GetIdentDataCount() ? IdentDataList[static_cast<size_t>(i)]->DisplayName : std::string();
}

int32_t TCustomDataSet::VerifyData() const {
  for (const auto& d : IdentDataList)
    if (!d->GetIdentifier()) return 1;
  return 0;
}

double TCustomDataSet::GetRealValue(int32_t i) const {
  return i >= 0 && i < GetRealDataCount() ? RealDataList[static_cast<size_t>(i)]->Value : 0.0;
}

// The hook runs after the store, so it sees the new value; writing Value directly bypasses it.
void TCustomDataSet::SetRealValue(int32_t i, double v) {
  if (i < 0 || i >= GetRealDataCount()) return;
  RealDataList[static_cast<size_t>(i)]->Value = v;
  RealValueChanged(i);
}

TIdentifier* TCustomDataSet::GetIdentifier(int32_t i) const {
  return i >= 0 && i < GetIdentDataCount() ? IdentDataList[static_cast<size_t>(i)]->GetIdentifier() : nullptr;
}

// The parameter is appended before InitData, so Position is its index. InitData is pure virtual in
// this class, so call this from a derived constructor or later.
void TCustomDataSet::AddRealData(int32_t n) {
  for (int32_t k = 0; k < n; ++k) {
    RealDataList.push_back(std::make_unique<TRealData>(this));
    InitData(*RealDataList.back(), GetRealDataCount() - 1);
  }
}

void TCustomDataSet::AddIdentData(int32_t n) {
  for (int32_t k = 0; k < n; ++k) {
    IdentDataList.push_back(std::make_unique<TIdentifierData>(this));
    InitData(*IdentDataList.back(), GetIdentDataCount() - 1);
  }
}

TIdentifier* TCustomDataSet::GetIdentifierBySaveName(const std::string& Name) const {
  const std::string n = LowerCase(Trim(Name));
  for (const auto& d : IdentDataList)
    if (LowerCase(Trim(d->SaveName)) == n) return d->GetIdentifier();
  return nullptr;
}

void TCustomDataSet::SetDefaultIdentifiers(TQWCustomObject* M) {
  for (auto& d : IdentDataList) d->SetDefaultIdentifier(M);
}

}  // namespace qw

/*
 * Holds model identifiers whose values are set from outside and works out beforehand what follows
 * from them, so that a refresh only walks ready lists. The native identifiers are collected first;
 * UpdateRefreshElementList then derives the dependent identifiers, the run's elements and the
 * graphic objects from them. RefreshElements goes through those lists after new values have been
 * set. An identifier added later has nothing following it until the update has run again.
 */
#include "simulation/identifier_list_data.h"

#include <algorithm>

#include "model/basic_element.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/sim_element.h"

namespace qw {

namespace {

template <class T>
void AppendOnce(std::vector<T*>& list, T* item) {
  if (item && std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

}  // namespace

void TIdentifierListData::AddIdentifier(TIdentifier* Identifier) {
  // No check for duplicates, unlike AppendOnce: an identifier added twice takes two places, and
  // Item counts both.
  if (Identifier && Identifier->Numerical()) fNativeIdentifiers.push_back(Identifier);
}

bool TIdentifierListData::AddIdentifierByName(TQWMBSObject* Model, const std::string& FullName) {
  TIdentifier* found = Model ? Model->GetIdentifierByFullName(FullName) : nullptr;
  if (!found || !found->Numerical()) return false;
  fNativeIdentifiers.push_back(found);
  return true;
}

TIdentifier* TIdentifierListData::Item(int32_t i) const {
  return i >= 0 && i < Count() ? fNativeIdentifiers[static_cast<size_t>(i)] : nullptr;
}

void TIdentifierListData::Clear() {
  fNativeIdentifiers.clear();
  fDependentIdentifiers.clear();
  fRefreshElements.clear();
  fGOElements.clear();
}

void TIdentifierListData::UpdateRefreshElementList(TRunData& run) {
  // 1. the dependants, each once, re-evaluated fast
  for (TIdentifier* native : fNativeIdentifiers)
    for (TIdentifier* d : native->GetDependentList()) AppendOnce(fDependentIdentifiers, d);
  for (TIdentifier* d : fDependentIdentifiers) d->SetRapidRefresh(true);
  // 2. the native ones, then the dependent ones
  std::vector<TIdentifier*> all = fNativeIdentifiers;
  // The combined list matters for step 4 too: a graphic object that uses only a dependent
  // identifier is still found.
  all.insert(all.end(), fDependentIdentifiers.begin(), fDependentIdentifiers.end());
  // 3.
  fRefreshElements = run.Main.GetRefreshElements(run, all, false, true);
  fRefreshRun = &run;
  // 4. the graphic objects of the identifiers' models that use them
  fGOElements.clear();
  if (!fRefreshGraphicalObjects) return;
  for (TIdentifier* ident : all) {
    auto* model = dynamic_cast<TQWMBSObject*>(ident->ElOwner());
    if (!model) continue;
    std::vector<TBasicElement*> users;
    model->GetElementsDependingOnIdent(etGO, ident->Name, false, &users);
    for (TBasicElement* go : users)
      if (auto* visual = dynamic_cast<TVisualElement*>(go)) AppendOnce(fGOElements, visual);
  }
}

void TIdentifierListData::RefreshElements() {
  // The returned value is dropped; the call is made to evaluate the dependants before the elements
  // and graphic objects that use them.
  for (TIdentifier* d : fDependentIdentifiers) d->GetValue();
  if (fRefreshRun)
    for (TSimBasicElement* e : fRefreshElements) e->RefreshExpressions(*fRefreshRun, true);
  if (fRefreshGraphicalObjects)
    for (TVisualElement* go : fGOElements) go->Refresh();
}

}  // namespace qw

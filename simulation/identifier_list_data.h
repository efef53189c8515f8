#pragma once
// The identifiers that an external model library drives: after the library
// has set their values (fast, without their texts) everything that depends
// on them follows: the identifiers defined by expressions of them, the
// run-time elements that use them and the graphic objects of their models.
#include <cstdint>
#include <string>
#include <vector>

#include "simulation/run/run_data_fwd.h"

namespace qw {

class TBasicElement;
class TIdentifier;
struct TRunData;
class TQWMBSObject;
class TSimBasicElement;
class TVisualElement;

class TIdentifierListData {
 public:
  bool fRefreshGraphicalObjects = true;

  // appended only when it is a plain number
  void AddIdentifier(TIdentifier* Identifier);
  // looked up by full name in model (and its subsystems); false when none is taken
  bool AddIdentifierByName(TQWMBSObject* Model, const std::string& FullName);
  int32_t Count() const { return static_cast<int32_t>(fNativeIdentifiers.size()); }
  TIdentifier* Item(int32_t i) const;
  // empties the native, dependent and refresh lists
  void Clear();
  // the dependants, the run-time elements of the run and the graphic objects to refresh
  void UpdateRefreshElementList(TRunData& run);
  // after the native identifiers took their values
  void RefreshElements();

  const std::vector<TIdentifier*>& DependentIdentifiers() const { return fDependentIdentifiers; }
  const std::vector<TSimBasicElement*>& RefreshList() const { return fRefreshElements; }
  const std::vector<TVisualElement*>& GraphicObjects() const { return fGOElements; }

 private:
  std::vector<TIdentifier*> fNativeIdentifiers;
  std::vector<TIdentifier*> fDependentIdentifiers;
  std::vector<TSimBasicElement*> fRefreshElements;
  TRunData* fRefreshRun = nullptr;  // the run those elements belong to
  std::vector<TVisualElement*> fGOElements;
};

}  // namespace qw

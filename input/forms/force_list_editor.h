#pragma once
// The editor of a force list law: a list of entries, each holding a law of
// its own, whose forces add up. The current entry's law is edited in an
// embedded scalar-force editor that offers every kind but a list, and none
// that the hosting editor leaves out.
#include <QPointer>

#include <bitset>
#include <cstdint>

#include "input/forms/data_list_form.h"

class QComboBox;
class QWidget;

namespace qw {

class TBFrcList;
class TScalarForceForm;

class TBFrcListForm : public TDataListForm {
  Q_OBJECT
 public:
  TBFrcListForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);
  ~TBFrcListForm() override;

  QWidget* PanelForFrc;
  QWidget* Panel1;        // hidden
  QComboBox* cbFrcType;   // hidden
  TScalarForceForm* ScalarForceForm = nullptr;
  TBFrcList* List = nullptr;  // the law shown

  // E: the list law (shows its entries) or one of its entries
  void SetCurrentData(TBasicElement* E) override;
  void tcDataListChange(int Index) override;
  // the tree icon of entry i: its law kind's place in the embedded kind list
  int32_t GetChildType(int32_t i) override;
  std::bitset<18> ExcludedTypes() const;
  // every kind in the set leaves the embedded editor's kinds
  void SetExcludedTypes(const std::bitset<18>& Kinds);

 private:
  QPointer<QWidget> fPanelGuard;
  void cbKindActivated(int Index);
};

}  // namespace qw

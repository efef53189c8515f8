#pragma once
// Editor pages for the tabs whose own editors are still to come: a list page
// (name, comment and a few expression fields of the kind) and the page of
// the model as a whole. They follow the contract of the base forms, so that
// the real editors can take their places one tab at a time.
#include <functional>
#include <string>
#include <vector>

#include "input/forms/data_list_form.h"

class QLabel;

namespace qw {

class TQwEdit;

// one expression field of a list page: its caption, the edit's object name,
// the kind of expression, and how the element's text is read and written
struct TElementField {
  std::string Caption;
  std::string Name;
  TExpressionType Kind = etConstant;
  std::function<std::string(TBasicElement*)> Get;
  std::function<void(TBasicElement*, const std::string&)> Set;
};

class TElementListForm : public TDataListForm {
  Q_OBJECT
 public:
  TElementListForm(TWizardForm* Wizard, const std::vector<TElementField>& Fields);

  std::vector<TQwEdit*> FieldEdits;
  void SetCurrentData(TBasicElement* E) override;
  // a kind chosen from the tree's add menu; -1 (no kind) adds an element
  void SetElementTypeByIndex(int32_t Index) override {
    if (Index < 0) btnAddClick();
  }

 private:
  std::vector<TElementField> fFields;
};

// the page of the model as a whole (tab 0)
class TObjectPageForm : public TDataForm {
  Q_OBJECT
 public:
  explicit TObjectPageForm(TWizardForm* Wizard);
  QLabel* lbObjectName;
  void SetCurrentData(TBasicElement* E) override;
};

}  // namespace qw

#pragma once
// The editor of a model's user variables: a grid of kind, name and
// expression per variable; renaming rewrites every expression that uses the
// old name, and a variable still in use cannot be deleted.
#include "input/forms/data_form.h"

class QPushButton;
class QTableWidget;

namespace qw {

class TVarForm : public TDataForm {
  Q_OBJECT
 public:
  explicit TVarForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);
  QTableWidget* sgVariables;
  QPushButton* btnAddVariable;
  QPushButton* btnDeleteVariable;
  QPushButton* btnInsert;
  TQWCustomObject* QWObject = nullptr;

  void SetCurrentData(TBasicElement* E) override;
  void btnAddVariableClick();
  void btnInsertClick();
  void btnDeleteVariableClick();

 private:
  bool fFilling = false;
  void FillGrid();
  void CellChanged(int Row, int Col);
};

}  // namespace qw

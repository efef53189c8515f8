#pragma once
// The editor of a force law computed by a loaded user library: the library
// chosen from the loaded ones and the values of its parameters.
#include "input/forms/data_form.h"

class QComboBox;
class QLabel;
class QTableWidget;

namespace qw {

class TBFrcLibrary;

class TBFrcLibraryForm : public TDataForm {
  Q_OBJECT
 public:
  TBFrcLibraryForm(TWizardForm* Wizard, TDataForm* Owner = nullptr);
  QWidget* PanelParameters;  // says "No libraries found" while no library is loaded
  QLabel* lbNoLibraries;
  QWidget* Panel1;
  QComboBox* cbForceType;      // the loaded libraries by model name
  QTableWidget* sgParameters;  // parameter name, value; row 0 the header

  void SetCurrentData(TBasicElement* E) override;
  void ApplyConstSTringGridData(QTableWidget* Grid) override;
  // the library of that caption becomes the law's; its parameters fill the grid
  void SetForceType(const std::string& Caption);

 private:
  TBFrcLibrary* Law() const;
  bool fFilling = false;
};

}  // namespace qw

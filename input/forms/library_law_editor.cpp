/*
 * Edits a force law whose type is the caption of a loaded library and whose parameters are a list
 * of texts. The constructor fills the combo box once; SetCurrentData then looks up the law's
 * library among its items, and SetForceType writes the type to the law and rebuilds the grid from
 * the library's parameter names and the law's values. Cell edits go back to the law in
 * ApplyConstSTringGridData. While the code itself fills the controls, fFilling is set so that this
 * does not count as an edit.
 */
#include "input/forms/library_law_editor.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "input/forms/form_util.h"
#include "model/custom_object.h"
#include "model/external_libraries.h"
#include "model/forces/scalar_force.h"

namespace qw {

using forms::QStr;
using forms::ResQ;

namespace librarylaw {
constexpr int32_t kLibMsgParameter = 664, kLibMsgValue = 335;
}  // namespace librarylaw

TBFrcLibraryForm::TBFrcLibraryForm(TWizardForm* Wizard, TDataForm* Owner) : TDataForm(Wizard, Owner) {
  setObjectName("BFrcLibraryForm");
  auto* outer = new QVBoxLayout(PanelData);
  outer->setContentsMargins(4, 2, 4, 2);
  PanelParameters = new QWidget(PanelData);
  PanelParameters->setObjectName("PanelParameters");
  auto* pl = new QVBoxLayout(PanelParameters);
  pl->setContentsMargins(0, 0, 0, 0);
  lbNoLibraries = new QLabel("No libraries found", PanelParameters);
  lbNoLibraries->setObjectName("lbNoLibraries");
  lbNoLibraries->setAlignment(Qt::AlignCenter);
  pl->addWidget(lbNoLibraries);
  Panel1 = new QWidget(PanelParameters);
  Panel1->setObjectName("Panel1");
  auto* l1 = new QVBoxLayout(Panel1);
  l1->setContentsMargins(0, 0, 0, 0);
  cbForceType = new QComboBox(Panel1);
  cbForceType->setObjectName("cbForceType");
  l1->addWidget(cbForceType);
  pl->addWidget(Panel1);
  sgParameters = new QTableWidget(1, 2, PanelParameters);
  sgParameters->setObjectName("sgParameters");
  sgParameters->horizontalHeader()->hide();
  sgParameters->verticalHeader()->hide();
  sgParameters->horizontalHeader()->setStretchLastSection(true);
  const int32_t heads[2] = {librarylaw::kLibMsgParameter, librarylaw::kLibMsgValue};
  for (int c = 0; c < 2; ++c) {
    auto* it = new QTableWidgetItem(ResQ(heads[c]));
    it->setFlags(Qt::ItemIsEnabled);
    sgParameters->setItem(0, c, it);
  }
  ModifiedCell.NumericCols.set(1);
  ModifiedCell.ExprTypes = {etExprNoType, etAdvancedConst};
  BindConstStringGrid(sgParameters, 1);
  pl->addWidget(sgParameters, 1);
  outer->addWidget(PanelParameters, 1);
  // the libraries loaded when the form is made, in list order
  for (int32_t i = 0; i < LoadedForceLibraries.Count(); ++i)
    if (TQWExternalInterface* lib = LoadedForceLibraries[i])
      cbForceType->addItem(QStr(lib->fModelName), QStr(lib->fCaption));
  if (cbForceType->count() > 0) cbForceType->setCurrentIndex(0);
  // Qt emits activated for a choice made by the user, not for setCurrentIndex, and also when the
  // current item is chosen again.
  connect(cbForceType, &QComboBox::activated, this, [this](int i) {
    if (fFilling || NewDataInit || i < 0) return;
    TBFrcLibrary* law = Law();
    if (!law) return;
    // Type and values are copied before the change, so that choosing the library already in force,
    // which alters neither, is not recorded as a modification.
    const std::vector<std::string> before = law->ParameterValues;
    const std::string type = law->GetBfrcLibraryType();
    SetForceType(cbForceType->itemData(i).toString().toStdString());
    if (law->GetBfrcLibraryType() == type && law->ParameterValues == before) return;
    SetModifiedControl(cbForceType);
    SetDataModification(true);
  });
}

TBFrcLibrary* TBFrcLibraryForm::Law() const { return dynamic_cast<TBFrcLibrary*>(fData); }

void TBFrcLibraryForm::SetCurrentData(TBasicElement* E) {
  TDataForm::SetCurrentData(E);
  TBFrcLibrary* law = Law();
  if (!law) return;
  const bool none = cbForceType->count() == 0;
  sgParameters->setHidden(none);
  Panel1->setHidden(none);
  lbNoLibraries->setHidden(!none);
  if (none) return;
  // Stays -1 both for a law without a type and for a type that no item matches; the branches below
  // tell the two apart.
  int at = -1;
  if (!Trim(law->GetBfrcLibraryType()).empty())
    for (int i = 0; i < cbForceType->count(); ++i)
      if (LowerCase(Trim(cbForceType->itemData(i).toString().toStdString())) == law->GetBfrcLibraryType()) at = i;
  if (at >= 0) {
    const forms::TFlagGuard filling(fFilling);
    cbForceType->setCurrentIndex(at);
    SetForceType(cbForceType->itemData(at).toString().toStdString());
  } else if (Trim(law->GetBfrcLibraryType()).empty()) {
    // a new law takes the chosen library and its defaults
    SetForceType(cbForceType->currentData().toString().toStdString());
  } else {
    // a library that is not loaded: the law keeps its type and values
    const forms::TFlagGuard filling(fFilling);
    // The parameter names come from the library, so here the rows are just numbered from 1 and
    // their count comes from the law: three values make four rows with the header.
    sgParameters->setRowCount(static_cast<int>(law->ParameterValues.size()) + 1);
    for (size_t i = 0; i < law->ParameterValues.size(); ++i) {
      auto* name = new QTableWidgetItem(QString::number(i + 1));
      name->setFlags(Qt::ItemIsEnabled);
      sgParameters->setItem(static_cast<int>(i) + 1, 0, name);
      sgParameters->setItem(static_cast<int>(i) + 1, 1, new QTableWidgetItem(QStr(law->ParameterValues[i])));
    }
  }
}

void TBFrcLibraryForm::SetForceType(const std::string& Caption) {
  TBFrcLibrary* law = Law();
  if (!law) return;
  // The law changes first, because the values shown below are read from it after the change of
  // type.
  law->SetBfrcLibraryType(Caption);
  TQWExternalInterface* lib = FindExternalInterface(LoadedForceLibraries, Caption);
  const forms::TFlagGuard filling(fFilling);
  // An unknown caption gives n = 0 and leaves only the header row.
  const int n = lib ? static_cast<int>(lib->fParameters.size()) : 0;
  sgParameters->setRowCount(n + 1);
  for (int i = 0; i < n; ++i) {
    auto* name = new QTableWidgetItem(QStr(lib->fParameters[static_cast<size_t>(i)]));
    name->setFlags(Qt::ItemIsEnabled);
    sgParameters->setItem(i + 1, 0, name);
    // The library decides how many rows there are; a parameter for which the law holds no value
    // shows an empty cell.
    const std::string value =
        static_cast<size_t>(i) < law->ParameterValues.size() ? law->ParameterValues[static_cast<size_t>(i)] : "";
    sgParameters->setItem(i + 1, 1, new QTableWidgetItem(QStr(value)));
  }
  sgParameters->resizeColumnToContents(0);
  sgParameters->setColumnWidth(0, sgParameters->columnWidth(0) + 10);
}

void TBFrcLibraryForm::ApplyConstSTringGridData(QTableWidget* Grid) {
  TDataForm::ApplyConstSTringGridData(Grid);
  TBFrcLibrary* law = Law();
  // an undo puts back the law before the grid shows it: the grid's old texts are no edit
  if (fFilling || !law || Grid != sgParameters || (fDataOwner && fDataOwner->UnDoProcess)) return;
  bool changed = false;
  for (int r = 1; r < Grid->rowCount(); ++r) {
    const size_t i = static_cast<size_t>(r - 1);
    QTableWidgetItem* it = Grid->item(r, 1);
    const std::string t = Trim(it ? it->text().toStdString() : std::string());
    // A difference in outer blanks alone is no change.
    if (i < law->ParameterValues.size() && t == Trim(law->ParameterValues[i])) continue;
    // A row beyond the stored values is ignored while empty and otherwise extends the list: with
    // one value stored, a text in row 4 has i = 3, so the list grows to four entries and the two
    // skipped ones are empty texts.
    if (i >= law->ParameterValues.size()) {
      if (t.empty()) continue;
      law->ParameterValues.resize(i + 1);
    }
    law->ParameterValues[i] = t;
    changed = true;
  }
  // However many cells differ, they are reported as one modification.
  if (changed) SetDataModification(true);
}

}  // namespace qw

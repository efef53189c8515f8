/*
 * Builds two editor pages on the base forms. The list page makes one labelled edit for each field
 * description, whose Get and Set functions carry text from the element to the edit and back. The
 * object page only shows the element's name. Both refill their controls in SetCurrentData after
 * the base class has run.
 */
#include "input/forms/element_page_forms.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "foundation/forms/qw_edit.h"
#include "input/forms/wizard_form.h"
#include "model/custom_object.h"

namespace qw {

TElementListForm::TElementListForm(TWizardForm* Wizard, const std::vector<TElementField>& Fields)
    : TDataListForm(Wizard), fFields(Fields) {
  setObjectName("ElementListForm");
  auto* layout = new QFormLayout(PanelForData);
  layout->setContentsMargins(4, 2, 4, 2);
  for (const TElementField& f : fFields) {
    auto* edit = new TQwEdit(PanelForData);
    edit->setObjectName(QString::fromStdString(f.Name));
    edit->SetExpressionType(f.Kind);
    auto* label = new QLabel(QString::fromStdString(f.Caption), PanelForData);
    label->setObjectName(QString::fromStdString("Label" + f.Name));
    label->setBuddy(edit);
    layout->addRow(label, edit);
    // SetCurrentData relies on FieldEdits[i] belonging to fFields[i].
    FieldEdits.push_back(edit);
    // Copied into the lambda, which runs long after this loop has ended.
    const auto set = f.Set;
    BindExpressionEdit(edit, [this, set](const std::string& text) {
      if (fData && set) set(fData, text);
    });
  }
}

void TElementListForm::SetCurrentData(TBasicElement* E) {
  TDataListForm::SetCurrentData(E);
  // The former value is put back instead of false, so a call made while the flag is already set
  // leaves it set for its caller.
  const bool old = NewDataInit;
  NewDataInit = true;
  for (size_t i = 0; i < fFields.size(); ++i)
    FieldEdits[i]->setText(fData && fFields[i].Get ? QString::fromStdString(fFields[i].Get(fData)) : QString());
  NewDataInit = old;
}

TObjectPageForm::TObjectPageForm(TWizardForm* Wizard) : TDataForm(Wizard) {
  setObjectName("ObjectPageForm");
  DrawObjectType = awtObject;
  auto* layout = new QVBoxLayout(PanelData);
  layout->setContentsMargins(4, 4, 4, 4);
  lbObjectName = new QLabel(PanelData);
  lbObjectName->setObjectName("lbObjectName");
  layout->addWidget(lbObjectName);
  layout->addStretch(1);
}

void TObjectPageForm::SetCurrentData(TBasicElement* E) {
  TDataForm::SetCurrentData(E);
  lbObjectName->setText(E ? QString::fromStdString(E->GetName()) : QString());
}

}  // namespace qw

/*
 * Edits a force list law one entry at a time, with the entry's own law shown in an embedded
 * scalar-force editor. SetCurrentData accepts either the list, which fills the base form's
 * entries, or a single entry, whose SingleForce goes to the embedded editor. A kind picked in that
 * editor's combo box comes back through cbKindActivated, which changes the law and refreshes the
 * tree's child nodes.
 */
#include "input/forms/force_list_editor.h"

#include <QComboBox>
#include <QLayout>
#include <QVBoxLayout>

#include <memory>

#include "input/forms/force_editors.h"
#include "input/forms/wizard_form.h"
#include "model/forces/scalar_force.h"

namespace qw {

TBFrcListForm::TBFrcListForm(TWizardForm* Wizard, TDataForm* Owner) : TDataListForm(Wizard, Owner) {
  setObjectName("BFrcListForm");
  // The QPointer turns null by itself if Qt destroys the panel first; the destructor relies on
  // that.
  fPanelGuard = PanelData;
  DataClass = [](TQWCustomObject* m) -> std::unique_ptr<TBasicElement> { return std::make_unique<TBFrcSingle>(m); };
  StdName = "sbFrc";
  auto* data = PanelForData->layout() ? PanelForData->layout() : new QVBoxLayout(PanelForData);
  data->setContentsMargins(0, 0, 0, 0);
  Panel1 = new QWidget(PanelForData);
  Panel1->setObjectName("Panel1");
  cbFrcType = new QComboBox(Panel1);
  cbFrcType->setObjectName("cbFrcType");
  Panel1->hide();
  PanelForFrc = new QWidget(PanelForData);
  PanelForFrc->setObjectName("PanelForFrc");
  auto* fl = new QVBoxLayout(PanelForFrc);
  fl->setContentsMargins(0, 0, 0, 0);
  data->addWidget(PanelForFrc);

  ScalarForceForm = new TScalarForceForm(Wizard, this);
  ScalarForceForm->OwnerForm = this;
  fl->addWidget(ScalarForceForm->PanelData);
  // a list holds no list
  ScalarForceForm->ExcludeType(sftForceList);
  // an entry's kind is chosen here, in the embedded editor's kind list
  ScalarForceForm->Panel1->show();
  // activated fires only on a user's choice, so the setCurrentIndex call in cbKindActivated does
  // not re-enter it.
  connect(ScalarForceForm->cbForceType, &QComboBox::activated, this, [this](int i) { cbKindActivated(i); });
  ScalarForceForm->fONTypeChanged = [this](TScalarForceForm*) { SetNodeChildren(); };
}

TBFrcListForm::~TBFrcListForm() {
  delete ScalarForceForm;
  ScalarForceForm = nullptr;
  // A null guard means the panel is already gone, so the dangling pointer is cleared before the
  // base destructor runs.
  if (!fPanelGuard) PanelData = nullptr;
}

void TBFrcListForm::SetCurrentData(TBasicElement* E) {
  if (auto* list = dynamic_cast<TBFrcList*>(E)) {
    // the hosting editor's exclusions hold for the entries too
    if (auto* host = dynamic_cast<TScalarForceForm*>(OwnerForm)) SetExcludedTypes(host->ExcludedTypes);
    List = list;
    ReplaceData(TEditList::Of(list->DataList));
    return;
  }
  // An element that is neither a list nor an entry counts as no selection: the embedded editor
  // gets null and its panel is hidden.
  if (E && !dynamic_cast<TBFrcSingle*>(E)) E = nullptr;
  TDataListForm::SetCurrentData(E);
  auto* entry = dynamic_cast<TBFrcSingle*>(fData);
  ScalarForceForm->ReplaceCurrentData(entry ? entry->SingleForce.get() : nullptr);
  ScalarForceForm->PanelData->setVisible(entry != nullptr);
  if (entry && fTabsVisible) {
    const int32_t at = FDataList.IndexOf(entry);
    // The tab may not exist yet: with 2 tabs, entry 2 fails the count test and the current tab
    // stays.
    if (at >= 0 && at < tcDataList->count() && tcDataList->currentIndex() != at) {
      const bool old = NewDataInit;
      // Marks the tab switch as made by code; the old value is put back because this may run
      // inside an outer initialisation.
      NewDataInit = true;
      tcDataList->setCurrentIndex(at);
      NewDataInit = old;
    }
  }
}

void TBFrcListForm::tcDataListChange(int Index) {
  TDataListForm::tcDataListChange(Index);
  if (fWizardForm) fWizardForm->RepaintAnimation();
}

int32_t TBFrcListForm::GetChildType(int32_t i) {
  if (i < 0 || i >= FDataList.Count()) return 0;
  auto* entry = dynamic_cast<TBFrcSingle*>(FDataList.Item(i));
  if (!entry || !entry->SingleForce) return 0;
  const int32_t at = ScalarForceForm->RealIndex(entry->SingleForce->GetForceType());
  return at < 0 ? 0 : at;
}

std::bitset<18> TBFrcListForm::ExcludedTypes() const { return ScalarForceForm->ExcludedTypes; }

// Only adds exclusions: a kind left out earlier stays out even if its bit is clear here.
void TBFrcListForm::SetExcludedTypes(const std::bitset<18>& Kinds) {
  for (int32_t k = 0; k < TScalarForceForm::kKinds; ++k)
    if (Kinds.test(static_cast<size_t>(k))) ScalarForceForm->ExcludeType(k);
}

void TBFrcListForm::cbKindActivated(int Index) {
  if (NewDataInit || !ScalarForceForm->fForce) return;
  ScalarForceForm->ChangeForceType(Index);
  // Read back from the law itself, so the combo box shows its actual kind whatever ChangeForceType
  // did with the index.
  ScalarForceForm->cbForceType->setCurrentIndex(ScalarForceForm->RealIndex(ScalarForceForm->fForce->GetForceType()));
  SetNodeChildren();
}

}  // namespace qw

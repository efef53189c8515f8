#include "input/forms/force_editors.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cstdio>

#include "foundation/forms/qw_controls.h"
#include "foundation/messages.h"
#include "foundation/text_utils.h"
#include "input/forms/form_util.h"
#include "input/forms/wizard_form.h"
#include "model/forces/bipolar_force.h"
#include "model/forces/scalar_force.h"

namespace qw {

using forms::QStr;
using forms::ResQ;

namespace {

constexpr int32_t kMsgScalarForce = 1546, kMsgNoLength = 728;

std::string General6(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.6g", v);
  return b;
}

}  // namespace

// ---------------------------------------------------------------- TScalarForceForm

TScalarForceForm::TScalarForceForm(TWizardForm* Wizard, TDataForm* Owner) : TDataForm(Wizard, Owner) {
  setObjectName("ScalarForceForm");
  fPanelGuard = PanelData;
  auto* outer = new QVBoxLayout(PanelData);
  outer->setContentsMargins(0, 0, 0, 0);
  Panel1 = new QWidget(PanelData);
  Panel1->setObjectName("Panel1");
  auto* row = new QHBoxLayout(Panel1);
  row->setContentsMargins(0, 0, 0, 0);
  cbForceType = new QComboBox(Panel1);
  cbForceType->setObjectName("cbForceType");
  cbForceType->setMaxVisibleItems(18);
  row->addWidget(cbForceType, 1);
  PanelForButtons = new QWidget(Panel1);
  PanelForButtons->setObjectName("PanelForButtons");
  PanelForButtons->hide();
  outer->addWidget(Panel1);
  // the kind comes with the law or from the owner, never from this combo
  Panel1->hide();
  AvailableTypes.set();
  for (int32_t k = 0; k < kKinds; ++k) {
    cbForceType->addItem(QStr(TScalarForce::TypeForSave(k)));
    BFrcForms.push_back(k == 0 ? TBFrcFormClass{} : ScalarForceEditorClass(static_cast<TScalarForceType>(k)));
  }
  setWindowTitle(ResQ(kMsgScalarForce));
}

TScalarForceForm::~TScalarForceForm() {
  CloseCurrentForm();
  if (!fPanelGuard) PanelData = nullptr;
}

int32_t TScalarForceForm::RealIndex(int32_t Kind) const {
  if (Kind < 0 || Kind >= kKinds || !AvailableTypes.test(static_cast<size_t>(Kind))) return -1;
  int32_t n = 0;
  for (int32_t k = 0; k <= Kind; ++k)
    if (AvailableTypes.test(static_cast<size_t>(k))) ++n;
  return n - 1;
}

int32_t TScalarForceForm::RealType(int32_t Index) const {
  int32_t n = -1;
  for (int32_t k = 0; k < kKinds; ++k)
    if (AvailableTypes.test(static_cast<size_t>(k)) && ++n == Index) return k;
  return -1;
}

void TScalarForceForm::ExcludeType(int32_t Kind) {
  const int32_t at = RealIndex(Kind);
  if (at < 0) return;
  cbForceType->removeItem(at);
  BFrcForms.erase(BFrcForms.begin() + at);
  AvailableTypes.reset(static_cast<size_t>(Kind));
  ExcludedTypes.set(static_cast<size_t>(Kind));
}

void TScalarForceForm::CloseCurrentForm() {
  if (!CurrentForm) return;
  TDataForm* f = CurrentForm;
  CurrentForm = nullptr;
  f->SetDestroying(true);
  delete f;
}

void TScalarForceForm::HandOver() {
  if (!CurrentForm || !fForce) return;
  // a list form takes the hosting form's choices about its children
  if (auto* list = dynamic_cast<TDataListForm*>(CurrentForm)) list->VisibleChildren = VisibleChildren;
  CurrentForm->ReplaceCurrentData(fForce->Force.get());
}

void TScalarForceForm::SetCurrentData(TBasicElement* E) {
  TDataForm::SetCurrentData(E);
  const int32_t previous = fForce ? static_cast<int32_t>(fForce->GetForceType()) : 0;
  fForce = dynamic_cast<TScalarForce*>(E);
  if (!fForce) {
    cbForceType->setCurrentIndex(0);
    CloseCurrentForm();
    fForceType = 0;
    return;
  }
  const int32_t kind = fForce->GetForceType();
  const int32_t at = RealIndex(kind);
  if (at < 0) {
    // a kind this host does not offer: no sub-form
    CloseCurrentForm();
    fForceType = 0;
    cbForceType->setCurrentIndex(-1);
    return;
  }
  if (kind == previous && kind != 0 && CurrentForm && fForceType == at)
    HandOver();
  else
    ChangeForceType(at);
  cbForceType->setCurrentIndex(at);
}

void TScalarForceForm::SetElementTypeByIndex(int32_t Kind) {
  const int32_t at = RealIndex(Kind);
  if (at < 0) return;
  ChangeForceType(at);
  if (fForce) cbForceType->setCurrentIndex(RealIndex(fForce->GetForceType()));
}

void TScalarForceForm::ChangeForceType(int32_t Index) {
  if (Index == fForceType && (CurrentForm || Index == 0)) return;
  if (fForceType > 0) {
    auto* ownerList = dynamic_cast<TDataListForm*>(OwnerForm);
    if (ownerList && dynamic_cast<TDataListForm*>(CurrentForm)) ownerList->SetNodeChildren();
    CloseCurrentForm();
  }
  fForceType = Index;
  const int32_t kind = RealType(Index);
  if (fForce && kind >= 0 && kind != fForce->GetForceType()) {
    fForce->SetForceType(static_cast<TScalarForceType>(kind));
    SetModifiedControl(cbForceType);
    SetDataModification(true);
  }
  if (Index >= 1) {
    const TBFrcFormClass& make = BFrcForms[static_cast<size_t>(Index)];
    if (make) {
      CurrentForm = make(fWizardForm, this);
      CurrentForm->OwnerForm = this;
      PanelData->layout()->addWidget(CurrentForm->PanelData);
      HandOver();
      CurrentForm->PanelData->show();
    }
  } else {
    fForceType = 0;
  }
  const bool initialising = OwnerForm && OwnerForm->NewDataInit;
  if (fONTypeChanged && !initialising) fONTypeChanged(this);
}

std::string TScalarForceForm::ResultAsString() const {
  if (!fForce || !fForce->Force) return {};
  std::vector<std::string> lines;
  fForce->Force->Save(lines);
  std::string s = "type=" + fForce->GetStrForceType() + ";";
  for (const std::string& l : lines) s += l;
  return s;
}

bool TScalarForceForm::GetFromString(const std::string& Text) {
  if (Trim(Text).empty()) return true;
  if (!fForce) return false;
  bool ok = true;
  size_t from = 0;
  while (from < Text.size()) {
    size_t end = Text.find(';', from);
    if (end == std::string::npos) end = Text.size();
    const std::string item = Trim(Text.substr(from, end - from));
    from = end + 1;
    if (item.empty()) continue;
    const size_t eq = item.find('=');
    if (eq == std::string::npos) {
      ok = false;
      continue;
    }
    const std::string name = Trim(item.substr(0, eq)), value = Trim(item.substr(eq + 1));
    if (name == "type") {
      fForce->SetStrForceType(value);
      continue;
    }
    int32_t code = 0;
    if (!fForce->Force || !fForce->Force->ReadParameter(name, value, code) || code != 0) ok = false;
  }
  cbForceType->setCurrentIndex(RealIndex(fForce->GetForceType()));
  return ok;
}

// ---------------------------------------------------------------- TBFrcForm

TBFrcForm::TBFrcForm(TWizardForm* Wizard, TElementType Category) : TbiBdbiPtForm(Wizard, Category) {
  setObjectName("BFrcForm");
  StdName = "bFrc";
  CanRefBody = false;
  lbElementType->hide();
  cbElementTypeEx->hide();
  Panel1 = new QWidget(PanelHeader);
  Panel1->setObjectName("Panel1");
  auto* row = new QHBoxLayout(Panel1);
  row->setContentsMargins(2, 0, 2, 0);
  lbL = new QLabel("L =", Panel1);
  lbL->setObjectName("lbL");
  lbLength = new QLabel(Panel1);
  lbLength->setObjectName("lbLength");
  row->addWidget(lbL);
  row->addWidget(lbLength, 1);
  if (auto* header = qobject_cast<QBoxLayout*>(PanelHeader->layout())) header->addWidget(Panel1);
  Panel1->hide();
  ScalarForceForm = new TScalarForceForm(Wizard, this);
  ScalarForceForm->OwnerForm = this;
  PanelForData->layout()->addWidget(ScalarForceForm->PanelData);
  ScalarForceForm->fONTypeChanged = [this](TScalarForceForm*) { MarkElementModified(); };
}

TBFrcForm::~TBFrcForm() {
  delete ScalarForceForm;
  ScalarForceForm = nullptr;
}

void TBFrcForm::SetDataModification(bool Value) {
  TbiBdbiPtForm::SetDataModification(Value);
  RefreshLength();
}

void TBFrcForm::SetCurrentData(TBasicElement* E) {
  const bool same = E && E == fData;
  TbiBdbiPtForm::SetCurrentData(E);
  auto* f = dynamic_cast<TBFrc*>(fData);
  if (f) {
    ScalarForceForm->ReplaceCurrentData(f->BipolarForce.get());
    if (!same) {
      PanelForGO->show();
      cbElementGO->show();
      lbElementGO->show();
    }
  } else {
    ScalarForceForm->ReplaceCurrentData(nullptr);
  }
  RefreshLength();
}

void TBFrcForm::SetElementTypeByIndex(int32_t Index) {
  if (Index < 0) {
    btnAddClick();
    return;
  }
  ScalarForceForm->SetElementTypeByIndex(Index);
}

void TBFrcForm::RefreshLength() {
  auto* f = dynamic_cast<TBiLinkElement*>(fData);
  if (!f) {
    Panel1->hide();
    lbLength->setText(ResQ(kMsgNoLength));
    return;
  }
  Panel1->show();
  const double l = f->NumericLength();
  lbLength->setText(l < 0 ? ResQ(kMsgNoLength) : QStr(General6(l)));
}

}  // namespace qw

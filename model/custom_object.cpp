#include "model/custom_object.h"

#include "foundation/qw_exception.h"
#include "model/identifiers.h"

namespace qw {

namespace {
constexpr int32_t kMaxModelDepth = 10000;  // a deeper chain is a cycle
}

TBasicElement* TGrObList::GetItem(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return fItems[static_cast<size_t>(index)].get();
}

TQWCustomObject::TQWCustomObject(TQWCustomObject* model, TReadWriteElement* owner) : TVisualElement(model, owner) {
  fName = "QwObject";
  IdentifierList = std::make_unique<TIdentifierList>(this);
}

TQWCustomObject::~TQWCustomObject() = default;

bool TQWCustomObject::GetNumericIdentValue(const std::string& name, double& value) {
  TIdentifier* ident = IdentifierList ? IdentifierList->FindByName(name) : nullptr;
  if (!ident || !ident->Numerical()) return false;
  value = ident->GetValue();
  return true;
}

void TQWCustomObject::SetSingleIdentValue(const std::string& name, double value) {
  if (TIdentifier* ident = IdentifierList ? IdentifierList->FindByName(name) : nullptr) ident->SetValue(value);
}

void TQWCustomObject::GetSimilarIdents(const std::string& name, bool withValues, std::vector<TSimilarIdentEntry>& list) {
  TIdentifier* ident = IdentifierList ? IdentifierList->FindByName(name) : nullptr;
  if (!ident || !ident->Numerical()) return;
  TSimilarIdentEntry e;
  std::string modelName;
  GetElementFullName(this, true, modelName);
  e.Text = fElOwner ? modelName + "." + ident->Name : ident->Name;
  if (withValues) e.Text += " (" + FloatToStrGeneral(ident->GetValue(), 8) + ")";
  e.Ident = ident;
  list.push_back(std::move(e));
}

int32_t TQWCustomObject::GetVariableReference(const std::string&, TComputeSource*& variable, void*& model) {
  variable = nullptr;
  model = this;
  return -1;
}

std::unique_ptr<TBasicElement> TQWCustomObject::CreateSameClass(TQWCustomObject* model) {
  return std::make_unique<TQWCustomObject>(model);
}

TQWCustomObject* TQWCustomObject::RootObject() {
  TQWCustomObject* m = this;
  for (int32_t depth = 0; m->fElOwner; ++depth) {
    if (depth > kMaxModelDepth) throw EQWError("circular chain of owning models");
    m = m->fElOwner;
  }
  return m;
}

void TQWCustomObject::SetActiveElement(TBasicElement* element) {
  fActiveElement = element;
  TQWCustomObject* top = RootObject();
  if (top->fonShowActiveElement) top->fonShowActiveElement(element);
}

void TQWCustomObject::GetElementFullName(TBasicElement* element, bool toTop, std::string& name) {
  name.clear();
  if (!element) return;
  name = element->GetName();
  TQWCustomObject* owner = element->fElOwner;
  for (int32_t depth = 0; owner && (toTop || owner != this); ++depth) {
    if (depth > kMaxModelDepth) throw EQWError("circular chain of owning models");
    name = owner->GetName() + "." + name;
    owner = owner->fElOwner;
  }
}

}  // namespace qw

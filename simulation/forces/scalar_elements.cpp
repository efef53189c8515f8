#include "simulation/forces/scalar_elements.h"

#include "simulation/forces/diff_laws.h"
#include "simulation/run_state.h"

namespace qw {

TSimCustomScalarFrc::TSimCustomScalarFrc(TBasicElement* AParent) : TSimAppliedForce(AParent) {}

TSimCustomScalarFrc::~TSimCustomScalarFrc() = default;

void TSimCustomScalarFrc::SetForceType(TScalarForceType Kind) {
  fForceType = Kind;
  ForceElement = CreateScalarLaw(Kind, FrcParent);
  if (!ForceElement) return;
  ForceElement->SetSimParent(this);
  fOnSingleStepEnd = ForceElement->fOnSingleStepEnd;
  fOnSimulationStarts = ForceElement->fOnSimulationStarts;
  fOnSimulationEnd = ForceElement->fOnSimulationEnd;
  ForceElement->SetNumeric();
}

void TSimCustomScalarFrc::RefreshExpressions(bool Flag) {
  if (ForceElement && !RefreshListFull) {
    ForceElement->LocalAddToRefreshStringList(this);
    RefreshListFull = true;
  }
  TSimBiLinkElement::RefreshExpressions(Flag);
  if (ForceElement) ForceElement->RefreshExpressions(Flag);
}

bool TSimCustomScalarFrc::ElementDependsOnIdentifier(TIdentifier* Ident, bool LookIntoLaw) {
  if (TSimBasicElement::ElementDependsOnIdentifier(Ident, LookIntoLaw)) return true;
  return LookIntoLaw && ForceElement && ForceElement->ElementDependsOnIdentifier(Ident);
}

void TSimCustomScalarFrc::Compute() {
  if (!ForceElement) return;
  if (ForceElement->fIndexForce == -1) ForceElement->SetIndexForce(ElementIndex);
  ForceElement->compute(Value, dValuex, x_, v_, CurrentTime, dValueV);
}

void TSimCustomScalarFrc::AddDiffFrc(std::vector<TDiffScalarFrc*>& List) { CollectDiffLaws(ForceElement.get(), List); }

}  // namespace qw

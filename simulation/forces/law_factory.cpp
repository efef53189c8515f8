/*
 * Turns the model's description of a scalar force into the law object that evaluates it at run
 * time. The kind selects the law and a cast checks that the data fits, so a mismatch yields no
 * law. An element obtains its law here through SetForceType and takes over the law's event hooks;
 * a list law builds its entries through the same factory and forwards its hooks to them.
 */
#include "simulation/forces/law_factory.h"

#include "model/basic_element.h"
#include "model/forces/scalar_force.h"
#include "simulation/forces/diff_laws.h"
#include "simulation/forces/scalar_elements.h"
#include "simulation/forces/scalar_law.h"
#include "simulation/forces/table_laws.h"

namespace qw {

std::unique_ptr<TBasicScalarForce> CreateScalarLaw(TScalarForceType Kind, TBasicElement* Data) {
  if (!Data) return nullptr;
  std::unique_ptr<TBasicScalarForce> law;
  switch (Kind) {
    case sftLinear:
      if (dynamic_cast<TBFrcLinear*>(Data)) law = std::make_unique<TLinearScalarFrc>(Data);
      break;
    case sftFriction:
      if (dynamic_cast<TBFrcFriction*>(Data)) law = std::make_unique<TFrictionScalarFrc>(Data);
      break;
    case sftEFriction:
      if (dynamic_cast<TBFrcElastFriction*>(Data)) law = std::make_unique<TEFrictionScalarFrc>(Data);
      break;
    case sftFriction2:
      if (dynamic_cast<TBFrcElastFriction2*>(Data)) law = std::make_unique<TElastFrictionScalarFrc>(Data);
      break;
    case sftEPlast:
      if (dynamic_cast<TBElastPlast*>(Data)) law = std::make_unique<TEPlastScalarFrc>(Data);
      break;
    case sftEPlastNonL:
      if (dynamic_cast<TBElastPlastNonL*>(Data)) law = std::make_unique<TEPlastNonLScalarFrc>(Data);
      break;
    case sftPoints:
      if (dynamic_cast<TBFrcPoints*>(Data)) law = std::make_unique<TPointsNumericScalarFrc>(Data);
      break;
    case sftPointsS:
      if (dynamic_cast<TBFrcPointsSymb*>(Data)) law = std::make_unique<TPointsExpressionScalarFrc>(Data);
      break;
    case sftExpression:
      if (dynamic_cast<TBFrcExpression*>(Data)) law = std::make_unique<TExpressionScalarFrc>(Data);
      break;
    case sftExternal:
      // External forces run on the same law class as expressions; only the model class accepted by
      // the cast differs.
      if (dynamic_cast<TBFrcExternal*>(Data)) law = std::make_unique<TExpressionScalarFrc>(Data);
      break;
    case sftLineList:
      if (dynamic_cast<TBFrcLineList*>(Data)) law = std::make_unique<TLineListScalarFrc>(Data);
      break;
    case sftHyster:
      if (dynamic_cast<TBFrcHysteresis*>(Data)) law = std::make_unique<THysterScalarFrc>(Data);
      break;
    case sftFancher:
      if (dynamic_cast<TBFrcFancher*>(Data)) law = std::make_unique<TFancherScalarFrc>(Data);
      break;
    case sftImpact:
      if (dynamic_cast<TBFrcImpact*>(Data)) law = std::make_unique<TImpactScalarFrc>(Data);
      break;
    case sftRetchet:
      // Shares its data class with the impact law, so the kind alone decides which of the two is
      // made.
      if (dynamic_cast<TBFrcImpact*>(Data)) law = std::make_unique<TRetchetScalarForce>(Data);
      break;
    case sftLibrary:
      if (dynamic_cast<TBFrcLibrary*>(Data)) law = std::make_unique<TLibraryScalarFrc>(Data);
      break;
    case sftForceList:
      if (dynamic_cast<TBFrcList*>(Data)) law = std::make_unique<TListScalarFrc>(Data);
      break;
    default:
      break;
  }
  return law;
}

// ---- the list of laws: an entry of every kind

TListScalarFrc::TListScalarFrc(TBasicElement* AParent) : TBasicScalarForce(AParent) {
  // The cast is unchecked: CreateScalarLaw has already verified the class, and any other caller
  // must pass a TBFrcList too.
  auto* list = static_cast<TBFrcList*>(AParent);
  bool externalMade = false;
  for (int32_t i = 0; i < list->DataList.Count(); ++i) {
    TBFrcSingle* item = list->DataList[i];
    if (!item || !item->SingleForce) continue;
    const TScalarForceType kind = item->SingleForce->GetForceType();
    // Skipping lists inside a list keeps the nesting to one level and the construction from
    // recursing.
    if (kind == sftNone || kind == sftForceList) continue;
    // only the first external entry is evaluated
    if (kind == sftExternal) {
      if (externalMade) continue;
      externalMade = true;
    }
    // Entries without a law are dropped, so FrcList holds no null and the hooks below need no test
    // for it. Positions can differ from DataList: linear, none, linear gives two laws, the second
    // from entry 2.
    if (auto law = CreateScalarLaw(kind, item->SingleForce->Force.get())) {
      law->SetIndexForce(fIndexForce);
      FrcList.push_back(std::move(law));
    }
  }
  // The hook captures this, so the list must stay at its address as long as the hook or a copy of
  // it can be called.
  fOnSingleStepEnd = [this](TRunData& run) {
    for (auto& law : FrcList)
      if (law->fOnSingleStepEnd) law->fOnSingleStepEnd(run);
  };
  fOnSimulationStarts = [this](TRunData& run) {
    for (auto& law : FrcList)
      if (law->fOnSimulationStarts) law->fOnSimulationStarts(run);
  };
  fOnSimulationEnd = [this](TRunData& run) {
    for (auto& law : FrcList)
      if (law->fOnSimulationEnd) law->fOnSimulationEnd(run);
  };
}

// ---- an element's law

void TSimCustomScalarFrc::SetForceType(TScalarForceType Kind) {
  // The kind is recorded even when no law results.
  fForceType = Kind;
  ForceElement = CreateScalarLaw(Kind, FrcParent);
  if (!ForceElement) return;
  ForceElement->SetSimParent(this);
  // These are copies: a hook the law sets later does not reach the element. A list law fills its
  // hooks in its constructor, so they are present here.
  fOnSingleStepEnd = ForceElement->fOnSingleStepEnd;
  fOnSimulationStarts = ForceElement->fOnSimulationStarts;
  fOnSimulationEnd = ForceElement->fOnSimulationEnd;
  ForceElement->SetNumeric();
}

}  // namespace qw

#include "app/forms/simulation_data_module.h"

#include <vector>

#include "foundation/app_globals.h"
#include "graphics/views/animation_window.h"
#include "input/forms/wizard_form.h"
#include "model/custom_object.h"
#include "model/forms/identifier_window.h"
#include "model/identifiers.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "simulation/main_object.h"
#include "simulation/run_state.h"
#include "simulation/task_calls.h"

namespace qw {

QPointer<TIdentifierForm> TdmSimulation::IdentifierWindow;
QPointer<TWizardForm> TdmSimulation::Wizard;

namespace {

// the library user events for changed parameters
constexpr int32_t kParametersChanging = 220;
constexpr int32_t kParametersChanged = 221;
constexpr int32_t kIdentMessageEvent = 90;

bool SimModelOpen() { return MainObject().SimModel != nullptr; }

// the expressions and views after the values are in the subsystems
void RefreshAfterIdentValues() {
  TMainObject& m = MainObject();
  if (m.AutoRefresh)
    m.RefreshExpressions(false);
  else
    m.NeedRefresh = true;
  m.RefreshPosition(true);
  if (TdmSimulation::Wizard) TdmSimulation::Wizard->RepaintAnimation();
  for (TAnimationWindow* w : AnimationWindowList)
    if (w) w->update();
  if (TdmSimulation::IdentifierWindow) TdmSimulation::IdentifierWindow->RefreshValues();
}

}  // namespace

void TdmSimulation::IdentifiersChanged(TIdentifierList*) {
  if (!SimModelOpen()) return;
  TMainObject& m = MainObject();
  m.GetIdentifierValues();
  m.RefreshPosition(true);
  AllSubsCallDoUser(false, kParametersChanging);
  AllSubsCallDoUser(false, kParametersChanged);
  m.RefreshPosition(true);
  RefreshAfterIdentValues();
}

void TdmSimulation::IdentMessage(TIdentifierForm*) {
  if (!SimModelOpen()) return;
  AllSubsCallDoUser(false, kIdentMessageEvent);
  IdentifiersChanged(nullptr);
}

bool TdmSimulation::EquateIdentifiers(const std::string& Name, double Value, TIdentifier*) {
  if (!SimModelOpen()) return true;
  MainObject().SimModel->SetIdentValue(Name, true, Value);
  MainObject().GetIdentifierValues();
  RefreshAfterIdentValues();
  return true;
}

bool TdmSimulation::ShouldEquateSelectedIdent(const std::string& Name) {
  if (!SimModelOpen()) return false;
  std::vector<TSimilarIdentEntry> list;
  MainObject().SimModel->GetSimilarIdents(Name, true, list);
  int32_t numeric = 0;
  for (const TSimilarIdentEntry& e : list)
    if (e.Ident && e.Ident->Numerical()) ++numeric;
  return numeric > 1;
}

bool TdmSimulation::EquateSelectedIdent(const std::string& Name, double Value, TIdentifier* Ident) {
  if (!SimModelOpen()) return false;
  if (!SetSimilarIdentsValue(MainObject().SimModel, Name, Ident, true, Value)) return false;
  IdentifiersChanged(nullptr);
  return true;
}

void TdmSimulation::Attach(TIdentifierForm& Form) {
  IdentifierWindow = &Form;
  Form.SetMode(imIntegrator);
  Form.onChange = [](TIdentifierList* l) { IdentifiersChanged(l); };
  Form.OnEquate = [](const std::string& n, double v, TIdentifier* i) { return EquateIdentifiers(n, v, i); };
  Form.OnEquateSelected = [](const std::string& n, double v, TIdentifier* i) { return EquateSelectedIdent(n, v, i); };
  Form.OnShouldEquate = [](const std::string& n) { return ShouldEquateSelectedIdent(n); };
  Form.OnIdentMessage = [](TIdentifierForm* f) { IdentMessage(f); };
  // the grid takes the mode's editing
  Form.SetIdentifierList(Form.GetIdentifierList());
}

}  // namespace qw

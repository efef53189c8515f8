/*
 * Ties run-time elements to the model elements they were made from and keeps their parameters up
 * to date. Construction enters an element in the link table of the run being made on this thread,
 * and destruction takes it out, so that table must outlive the element. Parameter texts are
 * registered first with AddRefreshExpression; RefreshExpressions then evaluates them, either as
 * text or, after SetRapidRefresh(true), through formulas compiled once by the shared global
 * parser. Registered texts and target cells are matched by position, so their order must be kept.
 */
#include "simulation/sim_element.h"
#include "simulation/main_object.h"

#include <cmath>

#include "foundation/messages.h"
#include "foundation/number_lists.h"
#include "foundation/text_utils.h"
#include "model/bodies/body.h"
#include "model/formula_lists.h"
#include "model/identifiers.h"
#include "model/joints/joint.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "model/two_body_element.h"
#include "modeltext/expressions/calculator.h"
#include "modeltext/expressions/expression_text.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"

namespace qw {

namespace {

// a change of a parameter smaller than this is not written
constexpr double kRefreshThreshold = 1e-12;

TQWCustomObject* OwnerModelOf(TBasicElement* element) {
  return element ? GetOwnerModel(element) : nullptr;
}

// the run-time subsystem number of the model that owns an element
int32_t SubsystemNumberOf(TBasicElement* element) {
  // Without an element the number falls back to 1. An owned element takes the number of its owner
  // model, or of its direct owner when no owner model is found; only an unowned element is tested
  // for being a model itself.
  if (!element) return 1;
  if (element->GetElOwner()) {
    if (TQWCustomObject* m = GetOwnerModel(element->GetElOwner())) return m->fSimGlobalIndex;
    return element->GetElOwner()->fSimGlobalIndex;
  }
  if (auto* m = dynamic_cast<TQWMBSObject*>(element)) return m->fSimGlobalIndex;
  return 1;
}

// One pointer per thread, so runs being made on different threads do not see each other's scope.
thread_local TRunData* tMakingRun = nullptr;

}  // namespace

TRunData& RunOfNewElement() { return tMakingRun ? *tMakingRun : RunOfThread(); }

// Scopes nest: each keeps the pointer it found and puts it back, so they must end in reverse
// order. Only the address of the run is held.
TMakingRunScope::TMakingRunScope(TRunData& run) : fPrevious(tMakingRun) { tMakingRun = &run; }
TMakingRunScope::~TMakingRunScope() { tMakingRun = fPrevious; }

// ---- TSimBasicElement ----

TSimBasicElement* SimElementOf(const TMainObject& main, const TBasicElement* element) {
  const auto& links = main.SimElementLinks;
  auto it = element ? links.find(element) : links.end();
  return it == links.end() ? nullptr : it->second;
}

void LinkSimElement(const TBasicElement* element, TSimBasicElement* sim, bool replace) {
  if (!element || !sim) return;
  auto& links = *sim->fLinks;
  // Assignment takes the place of an existing link, whereas emplace leaves it alone, which is how
  // the first element made stays the linked one.
  if (replace)
    links[element] = sim;
  else
    links.emplace(element, sim);
}

void UnlinkSimElement(const TBasicElement* element, const TSimBasicElement* sim) {
  if (!sim) return;
  auto& links = *sim->fLinks;
  auto it = element ? links.find(element) : links.end();
  // Several run-time elements may share one model element. Erasing only a link that still points
  // to sim keeps the end of one from removing the link of another.
  if (it != links.end() && it->second == sim) links.erase(it);
}

TSimBasicElement::TSimBasicElement(TBasicElement* AParent)
    : Parent(AParent), fLinks(&RunOfNewElement().Main.SimElementLinks) {
  // the first run-time element of a model element (other than of a plain joint) is its run-time element
  if (AParent && !dynamic_cast<TJoint*>(AParent)) LinkSimElement(AParent, this);
  isubsParent = SubsystemNumberOf(AParent);
}

// Leaves isubsParent at its default and makes no link; the destructor still runs UnlinkSimElement,
// which then removes nothing unless this element was linked later.
TSimBasicElement::TSimBasicElement(TBasicElement* AParent, TBareTag)
    : Parent(AParent), fLinks(&RunOfNewElement().Main.SimElementLinks) {}

TSimBasicElement::~TSimBasicElement() { UnlinkSimElement(Parent, this); }

TIdentifierList* TSimBasicElement::IdentList() const {
  TQWCustomObject* m = OwnerModelOf(Parent);
  return m ? m->IdentifierList.get() : nullptr;
}

// For example "2.5" is written here once and not evaluated again, while "2*k" goes into both lists
// at the same index. The cell must stay valid as long as the element refreshes.
void TSimBasicElement::AddRefreshExpression(const std::string& Text, double* Address) {
  if (!Address) return;
  const std::string t = Trim(Text);
  double value = 0.0;
  if (t.empty()) {
    *Address = 0.0;
  } else if (IsFloatStr(t) && TryStrToFloat(t, value)) {
    *Address = value;
  } else {
    RefreshStringList.push_back(t);
    RefreshTargets.push_back(Address);
  }
}

void TSimBasicElement::RefreshExpressions(TRunData& run, bool ForcesOnly) {
  ModifiedSymbolic = false;
  // Both compiled lists must exist; otherwise each text is evaluated anew against the owner
  // model's identifiers.
  const bool rapid = fRapidRefresh && RefreshAddresses && RefreshList;
  for (size_t i = 0; i < RefreshStringList.size(); ++i) {
    double value = 0.0;
    double* target = nullptr;
    if (rapid) {
      // Ends the loop at the first text without a compiled slot, keeping the index inside the
      // list.
      if (i >= RefreshAddresses->size()) break;
      value = RefreshList->Calc(static_cast<int32_t>(i));
      target = (*RefreshAddresses)[i];
    } else {
      value = EvalExpression(IdentList(), RefreshStringList[i]);
      target = RefreshTargets[i];
    }
    if (!target) continue;
    // The threshold is absolute: a cell of 2.0 and a result of 2.0 + 1e-13 leave cell and flag
    // untouched. A NaN result fails the comparison too, so the cell keeps its last value.
    if (std::fabs(*target - value) > kRefreshThreshold) {
      *target = value;
      ModifiedSymbolic = true;
    }
  }
}

bool TSimBasicElement::ElementDependsOnIdentifier(TIdentifier* Ident, bool IncludeExpressions) {
  if (!Ident || !Ident->Owner || !Parent || !Parent->GetElOwner()) return false;
  // The identifier's list must belong to this element's owner; the name search below alone would
  // also match a same-named identifier of another model.
  if (Ident->Owner->Owner != Parent->GetElOwner()) return false;
  for (const std::string& text : RefreshStringList)
    if (ExpressionContainsName(text, Ident->Name)) return true;
  return false;
}

void TSimBasicElement::SetRapidRefresh(bool Value) {
  // Returning on an unchanged value keeps a repeated true from compiling the formulas again.
  if (!CanRapidRefresh || Value == fRapidRefresh) return;
  fRapidRefresh = Value;
  if (!Value) return;
  for (size_t i = 0; i < RefreshStringList.size(); ++i) CompileRefreshExpression(RefreshStringList[i], RefreshTargets[i]);
}

void TSimBasicElement::CompileRefreshExpression(const std::string& Text, double* Address) {
  const std::string t = Trim(Text);
  if (t.empty() || IsFloatStr(t)) return;
  if (!GlobalParser) InitStandardFunctions();
  TParser& parser = *GlobalParser;
  // The parser is shared, so its current model is saved here and restored at the end; the catch
  // below lets a failed formula reach that restore as well.
  TQWCustomObject* saved = parser.LocalQWObject;
  parser.Clear();
  TQWCustomObject* model = OwnerModelOf(Parent);
  if (model) {
    TIdentifierList* list = model->IdentifierList.get();
    parser.fOnGetIdentifierReference = [list](const std::string& name, double*& address) {
      address = nullptr;
      return list ? list->GetValueReference(name, address) : -1;
    };
    parser.fOnGetVariableReference = [model](const std::string& name, TComputeSource*& variable,
                                             TQWCustomObject*& m) {
      return model->GetVariableReference(name, variable, m);
    };
    parser.LocalQWObject = model;
  }
  if (!RefreshList) RefreshList = std::make_unique<TEvaluatorList>();
  if (!RefreshAddresses) RefreshAddresses = std::make_unique<std::vector<double*>>();
  try {
    RefreshList->AddFormula(t);
  } catch (...) {
    // the list keeps an empty slot (value 0), as the evaluator list does for any compile error
    LogCaughtException("compiling a refresh formula");
    // AddFormula may throw before or after taking its slot. With 2 addresses stored, a count of 2
    // means no slot was taken and "0" fills it; a count of 3 means it exists. Either way formula
    // and address keep the same index.
    if (RefreshList->Count() < static_cast<int32_t>(RefreshAddresses->size()) + 1) RefreshList->AddFormula("0");
  }
  RefreshAddresses->push_back(Address);
  parser.Clear();
  parser.LocalQWObject = saved;
}

// ---- TSimBiLinkElement: bilink_element.cpp (it reads the bodies of the run's subsystems)

}  // namespace qw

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
#include "simulation/sim_body.h"
#include "simulation/sim_subsystem_base.h"

namespace qw {

namespace {

// a change of a parameter smaller than this is not written
constexpr double kRefreshThreshold = 1e-12;

TQWCustomObject* OwnerModelOf(TBasicElement* element) {
  return element ? GetOwnerModel(element) : nullptr;
}

// the run-time subsystem number of the model that owns an element
int32_t SubsystemNumberOf(TBasicElement* element) {
  if (!element) return 1;
  if (element->GetElOwner()) {
    if (TQWCustomObject* m = GetOwnerModel(element->GetElOwner())) return m->fSimGlobalIndex;
    return element->GetElOwner()->fSimGlobalIndex;
  }
  if (auto* m = dynamic_cast<TQWMBSObject*>(element)) return m->fSimGlobalIndex;
  return 1;
}

// the base frame of the model that owns a run-time body's model body
void BaseFrameOf(TSimCustomBody* body, TVector3& position, TMatrix3& orientation) {
  position = {0.0, 0.0, 0.0};
  Mat3Identity(orientation);
  TQWCustomObject* m = body ? body->OwnerModel : nullptr;
  if (!m) return;
  position = m->basePosition;
  orientation = m->baseOrientation;
}

// global point of p given on reference body r (a base body stands for its model's base frame)
TVector3 GlobalOnReference(TSimCustomBody* r, const TVector3& p) {
  if (!r) return p;
  if (r->bodyIndex == 0) {
    TVector3 bp;
    TMatrix3 bo;
    BaseFrameOf(r, bp, bo);
    return v3::Add(bp, v3::MulT(bo, p));
  }
  return v3::Add(r->Ri0Body0, v3::MulT(r->Ai0Body0, p));
}

// a global point in the frame of body b
TVector3 InBodyFrame(TSimCustomBody* b, const TVector3& g) {
  if (!b) return g;
  return v3::Mul(b->Ai0Body0, v3::Sub(g, b->Ri0Body0));
}

thread_local TRunData* tMakingRun = nullptr;

}  // namespace

TRunData& RunOfNewElement() { return tMakingRun ? *tMakingRun : RunOfThread(); }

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
  if (replace)
    links[element] = sim;
  else
    links.emplace(element, sim);
}

void UnlinkSimElement(const TBasicElement* element, const TSimBasicElement* sim) {
  if (!sim) return;
  auto& links = *sim->fLinks;
  auto it = element ? links.find(element) : links.end();
  if (it != links.end() && it->second == sim) links.erase(it);
}

TSimBasicElement::TSimBasicElement(TBasicElement* AParent)
    : Parent(AParent), fRun(&RunOfNewElement()), fLinks(&fRun->Main.SimElementLinks) {
  // the first run-time element of a model element (other than of a plain joint) is its run-time element
  if (AParent && !dynamic_cast<TJoint*>(AParent)) LinkSimElement(AParent, this);
  isubsParent = SubsystemNumberOf(AParent);
}

TSimBasicElement::TSimBasicElement(TBasicElement* AParent, TBareTag)
    : Parent(AParent), fRun(&RunOfNewElement()), fLinks(&fRun->Main.SimElementLinks) {}

TSimBasicElement::~TSimBasicElement() { UnlinkSimElement(Parent, this); }

TIdentifierList* TSimBasicElement::IdentList() const {
  TQWCustomObject* m = OwnerModelOf(Parent);
  return m ? m->IdentifierList.get() : nullptr;
}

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

void TSimBasicElement::RefreshExpressions(bool ForcesOnly) {
  ModifiedSymbolic = false;
  const bool rapid = fRapidRefresh && RefreshAddresses && RefreshList;
  for (size_t i = 0; i < RefreshStringList.size(); ++i) {
    double value = 0.0;
    double* target = nullptr;
    if (rapid) {
      if (i >= RefreshAddresses->size()) break;
      value = RefreshList->Calc(static_cast<int32_t>(i));
      target = (*RefreshAddresses)[i];
    } else {
      value = EvalExpression(IdentList(), RefreshStringList[i]);
      target = RefreshTargets[i];
    }
    if (!target) continue;
    if (std::fabs(*target - value) > kRefreshThreshold) {
      *target = value;
      ModifiedSymbolic = true;
    }
  }
}

bool TSimBasicElement::ElementDependsOnIdentifier(TIdentifier* Ident, bool IncludeExpressions) {
  if (!Ident || !Ident->Owner || !Parent || !Parent->GetElOwner()) return false;
  if (Ident->Owner->Owner != Parent->GetElOwner()) return false;
  for (const std::string& text : RefreshStringList)
    if (ExpressionContainsName(text, Ident->Name)) return true;
  return false;
}

void TSimBasicElement::SetRapidRefresh(bool Value) {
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
    if (RefreshList->Count() < static_cast<int32_t>(RefreshAddresses->size()) + 1) RefreshList->AddFormula("0");
  }
  RefreshAddresses->push_back(Address);
  parser.Clear();
  parser.LocalQWObject = saved;
}

// ---- TSimBiLinkElement ----

TSimBiLinkElement::TSimBiLinkElement(TBasicElement* AParent) : TSimBasicElement(AParent) {
  IndexPoints = {-1, -1};
  TSimBiLinkElement::SetIndices();
  fOnSingleStepEnd = nullptr;
  fOnSimulationStarts = nullptr;
  TSimBiLinkElement::SetEnabled(true);
  SkipJacobian1 = SkipJacobian2 = false;
}

TSimCustomBody* TSimBiLinkElement::GetSimBody(TBody* body, int32_t& iBody, int32_t& isubs) {
  if (!body) return nullptr;
  if (body == BaseBody.get()) {
    iBody = 0;
    isubs = isubsParent;
  } else if (auto* owner = dynamic_cast<TQWMBSObject*>(GetOwnerModel(body))) {
    iBody = owner->GetBodyLocalNumber(body);
    if (iBody < 0) iBody = 0;
    isubs = owner->fSimGlobalIndex;
  } else {
    iBody = 0;
    isubs = 1;
  }
  auto* s = Run().State.GeneralSubsystem(isubs);
  return s ? s->ArrayOfBody.GetItem(iBody) : nullptr;
}

TSimBiLinkElement::~TSimBiLinkElement() = default;

void TSimBiLinkElement::SetIndices() {
  auto* p = dynamic_cast<TBiLinkElement*>(Parent);
  if (!p) return;
  SimBody1 = GetSimBody(p->GetBody1(), ibody1, isubs1);
  TBody* b2 = p->ActualBody2();
  if (b2 == ExternalBody.get()) {
    SetEnabled(false);
    ibody2 = -1;
    SimBody2 = nullptr;
  } else {
    SimBody2 = GetSimBody(b2, ibody2, isubs2);
  }
  int32_t i = 0, s = 0;
  SimBodyRef1 = GetSimBody(p->fAutoDetectionRefBody1, i, s);
  SimBodyRef2 = GetSimBody(p->fAutoDetectionRefBody2, i, s);
}

void TSimBiLinkElement::RefreshExpressions(bool ForcesOnly) {
  TSimBasicElement::RefreshExpressions(ForcesOnly);
  if (!ForcesOnly) {
    if (auto* p = dynamic_cast<TBiLinkElement*>(Parent)) {
      p->Refresh();
      p->GetAttachmentPoint(1, LocalPoints[0]);
      p->GetAttachmentPoint(2, LocalPoints[1]);
    }
  }
  if (Run().State.IsVorlane) {
    if (isubs2 >= 2 && isubs1 == 1) SkipJacobian1 = true;
    if (isubs1 > 1 && isubs2 == 1) SkipJacobian2 = true;
  }
}

void TSimBiLinkElement::ComputePositions(bool FirstBody, bool SecondBody) {
  A10 = SimBody1 ? &SimBody1->Ai0Body() : nullptr;
  A20 = SimBody2 ? &SimBody2->Ai0Body() : nullptr;
  if (FirstBody && SimBody1) SimBody1->GetBodyPoint(LocalPoints[0], GlobalPoints[0], IndexPoints[0], false);
  if (SecondBody && SimBody2) SimBody2->GetBodyPoint(LocalPoints[1], GlobalPoints[1], IndexPoints[1], false);
}

TQW3DPoint* TSimBiLinkElement::GetConnectionPoint() const {
  auto* p = dynamic_cast<TBiLinkElement*>(Parent);
  return p ? p->fExtConnectionPoint : nullptr;
}

void TSimBiLinkElement::SetConnectionPoint(TQW3DPoint* point) {
  auto* p = dynamic_cast<TBiLinkElement*>(Parent);
  if (!p || p->fExtConnectionPoint == point) return;
  p->SetExtConnectionPoint(point);
  SetIndices();
  RefreshExpressions(false);
}

void TSimBiLinkElement::ComputeAutoDetection() {
  auto* p = dynamic_cast<TBiLinkElement*>(Parent);
  if (!SimBody2 || !p || !p->fAutoDetection || dynamic_cast<TJoint*>(Parent)) return;
  TIdentifierList* idents = IdentList();
  auto pointOf = [&](int32_t end) {
    TVector3 r;
    for (int32_t j = 1; j <= 3; ++j) r(j) = EvalExpression(idents, p->GetPointExpression(end, j));
    return r;
  };
  // end 2
  if (!(SimBody2 == SimBodyRef2 && ibody2 != 0)) {
    const TVector3 q = pointOf(2);
    LocalPoints[1] = q;
    if (ibody2 == 0) {
      TVector3 bp;
      TMatrix3 bo;
      BaseFrameOf(SimBody2, bp, bo);
      TVector3 g = q;
      if (SimBodyRef2) g = v3::Add(SimBodyRef2->Ri0Body0, v3::MulT(SimBodyRef2->Ai0Body0, q));
      LocalPoints[1] = v3::Mul(bo, v3::Sub(g, bp));
    } else {
      LocalPoints[1] = InBodyFrame(SimBody2, GlobalOnReference(SimBodyRef2, q));
    }
  }
  // end 1
  const TVector3 q1 = pointOf(1);
  LocalPoints[0] = q1;
  if (!(SimBodyRef1 == SimBody1 && ibody1 != 0)) {
    if (ibody1 == 0 && SimBodyRef1 != SimBody1) {
      if (SimBodyRef1) LocalPoints[0] = v3::Add(SimBodyRef1->Ri0Body0, v3::MulT(SimBodyRef1->Ai0Body0, q1));
    } else if (ibody1 == 0) {
      TVector3 bp;
      TMatrix3 bo;
      BaseFrameOf(SimBody1, bp, bo);
      LocalPoints[0] = v3::Add(bp, v3::MulT(bo, q1));
    } else {
      LocalPoints[0] = InBodyFrame(SimBody1, GlobalOnReference(SimBodyRef1, q1));
    }
  }
  // the detected points stay in the run-time element: the model keeps its own
}

}  // namespace qw

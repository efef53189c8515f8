// The run state of the opened object that its control file keeps: the
// frequency and damping of each cut joint, the force elements that are off
// or compliant, and the parameter of each point-on-curve contact.
#include <string>
#include <vector>

#include "foundation/text_utils.h"
#include "integration/control_file.h"
#include "model/basic_element.h"
#include "model/custom_object.h"
#include "model/mbs_object.h"
#include "simulation/contacts/point_curve_contact.h"
#include "simulation/main_object.h"
#include "simulation/run/run_data.h"
#include "simulation/sim_cut_joint.h"
#include "simulation/sim_force.h"
#include "simulation/sim_subsystem.h"

namespace qw {

namespace control_states_detail {

// the full name of a run-time element's model element, trimmed
std::string ElementFullName(TMainObject& main, TBasicElement* e) {
  if (!e) return {};
  // The element's own name is the fallback: when no model is present it is returned as it stands,
  // only trimmed. A null element gives an empty name, so callers can pass a parent without testing
  // it.
  std::string name = e->GetName();
  if (main.SimModel) main.SimModel->GetElementFullName(e, false, name);
  return Trim(name);
}

// the i-th (1-based) cut joint over the subsystems in order; null out of range
TSimCutJoint* CutJointAt(const TRunData& run, int32_t i) {
  // Each subsystem passed over takes its own count off i, so i ends as a position within one list.
  // With 2 and 3 cut joints, i = 4 becomes 2 at the second subsystem and picks its element 1
  // (0-based). An i of zero or below stops the loop at once and gives null.
  for (int32_t k = 1; k <= run.State.SubsystemCount() && i > 0; ++k) {
    TSimGeneralSubsystem* s = run.State.GeneralSubsystem(k);
    if (!s) continue;
    if (i <= s->CutJointList.Count()) return CutJointOf(s->CutJointList[i - 1]);
    i -= s->CutJointList.Count();
  }
  return nullptr;
}

// the point-on-curve contacts over the subsystems in order
std::vector<TSimPointCurveContact*> PointCurves(const TRunData& run) {
  // The list is built anew on each call and skips entries that are not TSimPointCurveContact, so a
  // number stays valid only while the subsystems and their lists stay unchanged.
  std::vector<TSimPointCurveContact*> r;
  for (int32_t k = 1; k <= run.State.SubsystemCount(); ++k)
    if (TSimSubsystem* s = run.State.SubsystemAsSim(k))
      for (int32_t j = 0; j < s->PointCurveList.Count(); ++j)
        if (auto* c = dynamic_cast<TSimPointCurveContact*>(s->PointCurveList[j])) r.push_back(c);
  return r;
}

// Numbers are 1-based like those of the cut joints; anything outside 1 to the size gives null,
// which the getters turn into a default and the setters into no action.
TSimPointCurveContact* PointCurveAt(const TRunData& run, int32_t i) {
  const std::vector<TSimPointCurveContact*> all = PointCurves(run);
  return i >= 1 && i <= static_cast<int32_t>(all.size()) ? all[static_cast<size_t>(i - 1)] : nullptr;
}

}  // namespace control_states_detail

int32_t TMainObjectControlSubject::GetCutJointCount() { return fMain.CJointCount(fRun); }

std::string TMainObjectControlSubject::GetCutJointName(int32_t i) {
  TSimCutJoint* c = control_states_detail::CutJointAt(fRun, i);
  return c ? control_states_detail::ElementFullName(fMain, c->Parent) : std::string();
}

double TMainObjectControlSubject::GetCutJointFrequency(int32_t i) {
  TSimCutJoint* c = control_states_detail::CutJointAt(fRun, i);
  // 0.0 stands both for a number out of range and for a joint whose frequency is zero;
  // GetCutJointCount gives the range to stay in.
  return c ? c->GetcFrequency() : 0.0;
}

double TMainObjectControlSubject::GetCutJointBeta(int32_t i) {
  TSimCutJoint* c = control_states_detail::CutJointAt(fRun, i);
  return c ? c->GetcBeta() : 0.0;
}

void TMainObjectControlSubject::SetCutJointFrequency(int32_t i, double value) {
  if (TSimCutJoint* c = control_states_detail::CutJointAt(fRun, i)) c->SetcFrequency(value);
}

void TMainObjectControlSubject::SetCutJointBeta(int32_t i, double value) {
  if (TSimCutJoint* c = control_states_detail::CutJointAt(fRun, i)) c->SetcBeta(value);
}

std::vector<TControlFileSubject::TForceState> TMainObjectControlSubject::ForceStates() {
  std::vector<TForceState> r;
  const TRunData& run = fRun;
  for (int32_t k = 1; k <= run.State.SubsystemCount(); ++k) {
    TSimSubsystem* s = run.State.SubsystemAsSim(k);
    if (!s) continue;
    // The cut joints' list may stand among these lists, so it is recognised by its address rather
    // than by the type of its elements.
    for (TSimForceOList* list : s->SimForceList) {
      // the cut joints keep their own section
      if (list == &s->CutJointList) continue;
      for (int32_t j = 0; j < list->Count(); ++j) {
        auto* f = dynamic_cast<TSimForce*>((*list)[j]);
        // The parent supplies the name under which a state is stored, so a force without one gets
        // no entry.
        if (!f || !f->Parent) continue;
        r.push_back({control_states_detail::ElementFullName(fMain, f->Parent), f->Enabled(), f->GetStiff()});
      }
    }
  }
  return r;
}

int32_t TMainObjectControlSubject::GetPointCurveCount() {
  // Counting the filtered list keeps the count in step with the numbers PointCurveAt accepts.
  return static_cast<int32_t>(control_states_detail::PointCurves(fRun).size());
}

std::string TMainObjectControlSubject::GetPointCurveName(int32_t i) {
  TSimPointCurveContact* c = control_states_detail::PointCurveAt(fRun, i);
  return c ? control_states_detail::ElementFullName(fMain, c->Parent) : std::string();
}

double TMainObjectControlSubject::GetPointCurveP(int32_t i) {
  TSimPointCurveContact* c = control_states_detail::PointCurveAt(fRun, i);
  return c ? c->fPInitial : 0.0;
}

int32_t TMainObjectControlSubject::GetPointCurveConstraint(int32_t i) {
  TSimPointCurveContact* c = control_states_detail::PointCurveAt(fRun, i);
  return c ? static_cast<int32_t>(c->GetCurveConstraintType()) : 0;
}

int32_t TMainObjectControlSubject::FindPointCurve(const std::string& fullName) {
  // Both sides are trimmed and lowered, so letter case and outer blanks do not matter in the
  // match.
  const std::string wanted = LowerCase(Trim(fullName));
  const std::vector<TSimPointCurveContact*> all = control_states_detail::PointCurves(fRun);
  for (size_t k = 0; k < all.size(); ++k)
    if (LowerCase(control_states_detail::ElementFullName(fMain, all[k]->Parent)) == wanted)
      return static_cast<int32_t>(k) + 1;
  // 0 means not found. As numbers start at 1, handing this result to SetPointCurveP or
  // SetPointCurveConstraint changes nothing.
  return 0;
}

void TMainObjectControlSubject::SetPointCurveP(int32_t i, double p) {
  if (TSimPointCurveContact* c = control_states_detail::PointCurveAt(fRun, i)) c->SetPInitial(p);
}

void TMainObjectControlSubject::SetPointCurveConstraint(int32_t i, int32_t kind) {
  if (TSimPointCurveContact* c = control_states_detail::PointCurveAt(fRun, i))
    c->SetCurveConstraintType(fRun, static_cast<TCurveConstraintType>(kind));
}

}  // namespace qw

// The run-time scalar torques, joint forces and combined frictions of a
// subsystem, made when the model is opened for simulation.
#include <memory>
#include <vector>

#include "model/forces/bipolar_force.h"
#include "model/forces/scalar_force.h"
#include "model/joints/elementary_transformation.h"
#include "model/joints/joint.h"
#include "model/joints/joint_data.h"
#include "model/mbs_object.h"
#include "model/model_core.h"
#include "simulation/forces/torque_joint_elements.h"
#include "simulation/sim_subsystem.h"

namespace qw {

// Builds the run-time scalar elements of a subsystem from its model object, and nothing when there
// is none. The first pass makes elements for the scalar torques, the second walks the simulated
// joints and makes one for each enabled variable transformation with a force law. In both passes
// the indices are set before SetForceType makes the law, and AddDiffFrc comes after it because it
// collects from that law. The lists then take ownership of the elements.
void TSimSubsystem::CreateScalarElements() {
  TQWMBSObject* model = Owner;
  if (!model) return;
  // scalar torques
  for (int32_t i = 0; i < model->STrqList.Count(); ++i) {
    auto* e = dynamic_cast<TSTrq*>(model->STrqList[i]);
    if (!e || e->ActualBody2() == ExternalBody.get()) continue;
    auto f = std::make_unique<TSimScalarTrq>(e);
    f->isubsParent = fssindex;
    // The index follows the model list, so a skipped torque leaves a gap: with item 0 skipped,
    // item 1 still gets 2.
    f->ElementIndex = i + 1;
    f->FrcParent = e->BFrcData();
    f->SetForceType(e->BipolarForce ? e->BipolarForce->GetForceType() : sftNone);
    f->AddDiffFrc(DiffFrcList);
    ScalarTqrList.Add(std::move(f));
  }
  // the force laws of the joints' coordinates, numbered as the coordinates
  int32_t running = 0;
  for (int32_t k = 0; k < SimJointList.Count(); ++k) {
    TSimJoint* J = SimJointList.GetItem(k);
    TJoint* joint = J ? J->fJoint : nullptr;
    TGeneralizedJoint* g = joint ? joint->GeneralData() : nullptr;
    if (!g) continue;
    const int32_t n = g->ETList.Count();
    int32_t c = 0;
    for (int32_t s = 0; s < n; ++s) {
      TET* et = g->ETList.GetItem(J->jDirection < 1 ? n - 1 - s : s);
      if (!et || !et->GetEnabled() || !et->ETData || !et->IsVariable()) continue;
      // Counted before the law test: if only a joint's second variable has a law, c is 2 there
      // while running grows by 1.
      ++c;
      TETtvrv* var = et->Var();
      if (!var || !var->HasForceLaw()) continue;
      ++running;
      auto f = std::make_unique<TSimJointFrc>(joint, var);
      f->isubsParent = fssindex;
      f->ElementIndex = JointForceIndex(GetNumericEquations(), k + 1, running, c);
      f->SetForceType(var->jointForce->GetForceType());
      f->AddDiffFrc(DiffFrcList);
      JointFrcList.Add(std::move(f));
    }
  }
}

}  // namespace qw

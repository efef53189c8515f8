#pragma once
// What the joint classes need of a run: the model time and the run's
// request for the acceleration parts of variable coordinates, through the
// model's services (time 0 outside a run, no acceleration parts).
#include <cstdint>
#include <functional>
#include <string>

namespace qw {

// the current model time of a run
double CurrentModelTime();
// the run asks for the acceleration parts of variable coordinates
bool AccelerationsRequested();

// fills the body-joint service; called once at start-up
void InstallJointServices();

}  // namespace qw

#pragma once
// What the joint classes need of a run: the model time and the run's
// request for the acceleration parts of variable coordinates. Each is a hook
// that the run-time side installs; while one is empty the joints do without
// it (time 0 outside a run, no acceleration parts). The symbolic derivative
// and the external time procedures are the time functions' hooks.
#include <cstdint>
#include <functional>
#include <string>

namespace qw {

// the current model time of a run
extern std::function<double()> CurrentModelTimeHook;
double CurrentModelTime();

// the run asks for the acceleration parts of variable coordinates
extern std::function<bool()> AccelerationsRequestedHook;
bool AccelerationsRequested();

// registers the joint class and fills the body-joint service and the
// model's joint hooks; called once at start-up before models are made
void InstallJointServices();

}  // namespace qw

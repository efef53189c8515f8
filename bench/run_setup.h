#pragma once
// A fresh run state for a whole run made as the shell makes it: the services
// emptied, the run values reset and the run-time object installed for the driver.
#include "integration/main_run_object.h"
#include "integration/park_step.h"
#include "integration/run_driver.h"
#include "integration/run_values.h"
#include "integration/services.h"
#include "integration/state_files.h"
#include "model/services.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"
#include "simulation/sim_startup.h"

namespace qw::bench {

inline void ResetForRun() {
  model::ResetServices();
  ResetRunState();
  NumericEquationsOnly = true;
  ResetRunValues();
  ResetParkValues();
  ResetRunDriver(qw::OwnRunData());
  ResetStateSnapshots(qw::OwnRunData());
  integration::ResetServices();
  InstallMainRunObject();
}

}  // namespace qw::bench

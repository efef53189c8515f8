/*
 * Switches the run being computed by keeping one pointer and handing each part of the run data to
 * that part's own binder.
 */
#include "integration/run_data.h"

namespace qw {

namespace {
// Not owned: nothing here frees it, so bound data must outlive its binding.
TRunData* gRunData = nullptr;
}  // namespace

TRunData* BindRunData(TRunData* data) {
  TRunData* previous = gRunData;
  gRunData = data;
  // Null reaches every binder too, so no part stays on the previous run.
  BindRunState(data ? &data->State : nullptr);
  BindRunValues(data ? &data->Values : nullptr);
  BindStepValues(data ? &data->Step : nullptr);
  BindParkValues(data ? &data->Park : nullptr);
  BindLawContext(data ? &data->Laws : nullptr);
  BindTreeTables(data ? &data->Trees : nullptr);
  BindCutJointRun(data ? &data->CutJoints : nullptr);
  BindContactRunFlags(data ? &data->Contacts : nullptr);
  BindMainObject(data ? &data->Main : nullptr);
  return previous;
}

TRunData* BoundRunData() { return gRunData; }

}  // namespace qw

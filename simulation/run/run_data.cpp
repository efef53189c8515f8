#include "simulation/run/run_data.h"

namespace qw {

namespace {
TRunData* gRunData = nullptr;
}  // namespace

TRunData::TRunData() : Main(Settings) { Main.fRunData = this; }

TRunData& OwnRunData() {
  // never destroyed: the run-time object's end reads the run's records, which
  // a destruction at exit could have taken before it
  static TRunData* own = [] {
    auto* data = new TRunData;
    // the step values are the run's: those written before it existed go with it
    if (TStepValues* bound = BindStepValues(nullptr)) {
      BindStepValues(bound);
    } else {
      data->Step = StepValues();
      BindStepValues(&data->Step);
    }
    return data;
  }();
  return *own;
}

TRunData& CurrentRunData() { return gRunData ? *gRunData : OwnRunData(); }

TRunData* BindRunData(TRunData* data) {
  TRunData* previous = gRunData;
  TRunData& from = CurrentRunData();
  TRunData& to = data ? *data : OwnRunData();
  gRunData = data;
  if (&from != &to) {
    // the formulas read the time in one cell: it goes with the run
    from.State.Time = CurrentTime;
    CurrentTime = to.State.Time;
  }
  BindStepValues(&to.Step);
  return previous;
}

TRunData* BoundRunData() { return gRunData; }

TRunSettings& BoundRunSettings() { return CurrentRunData().Settings; }

// the accessors of the run's records, over the bound run data
TRunState& RunState() { return CurrentRunData().State; }
TRunValues& RunValues() { return CurrentRunData().Values; }
TParkValues& ParkValues() { return CurrentRunData().Park; }
TLawContext& LawContext() { return CurrentRunData().Laws; }
TTreeTables& TreeTables() { return CurrentRunData().Trees; }
TCutJointRun& CutJointRun() { return CurrentRunData().CutJoints; }
TContactRunFlags& ContactRunFlags() { return CurrentRunData().Contacts; }
TMainObject& MainObject() { return CurrentRunData().Main; }

}  // namespace qw

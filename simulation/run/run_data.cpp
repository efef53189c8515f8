#include "simulation/run/run_data.h"

namespace qw {

namespace {
// the run of this thread's run entry, null while none is under way
thread_local TRunData* tEnteredRun = nullptr;
}  // namespace

TRunData::TRunData() : Main(Settings) { Main.fRunData = this; }

TRunData& OwnRunData() {
  // never destroyed: the run-time object's end reads the run's records, which
  // a destruction at exit could have taken before it
  static TRunData* own = new TRunData;
  return *own;
}

TMainObject& MainObject() { return OwnRunData().Main; }

TRunData& RunOfThread() { return tEnteredRun ? *tEnteredRun : OwnRunData(); }

TRunEntry::TRunEntry(TRunData& run) : fPrevious(tEnteredRun) {
  TRunData& from = RunOfThread();
  tEnteredRun = &run;
  if (&from != &run) {
    // the formulas read the time in one cell: it goes with the run
    from.State.Time = CurrentTime;
    CurrentTime = run.State.Time;
  }
}

TRunEntry::~TRunEntry() {
  TRunData& run = RunOfThread();
  tEnteredRun = fPrevious;
  TRunData& to = RunOfThread();
  if (&to != &run) {
    run.State.Time = CurrentTime;
    CurrentTime = to.State.Time;
  }
}

TRunSettings& RunOfThreadSettings() { return RunOfThread().Settings; }

}  // namespace qw

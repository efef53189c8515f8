#include "simulation/run/run_data.h"

namespace qw {

namespace {
// the run of this thread's run entry, null while none is under way
thread_local TRunData* tEnteredRun = nullptr;
}  // namespace

TRunData::TRunData() : Main(Settings) {}

TRunData::~TRunData() {
  // in the order of the members after the run-time object, which they read
  EbeSolver.reset();
  ParallelForces.reset();
  if (Main.SimModel || !Main.SimSubsystemList.empty()) Main.FreeObject(*this);
}

TRunData& OwnRunData() {
  // never destroyed: the run-time object's end reads the run's records, which
  // a destruction at exit could have taken before it
  static TRunData* own = new TRunData;
  return *own;
}

TMainObject& MainObject() { return OwnRunData().Main; }

TMainObject& MainObjectOfThread() { return RunOfThread().Main; }

TRunData& RunOfThread() { return tEnteredRun ? *tEnteredRun : OwnRunData(); }

TRunEntry::TRunEntry(TRunData& run)
    : fRun(run), fPrevious(tEnteredRun), fOtherRun(&run != &RunOfThread()), fPreviousTime(CurrentTime) {
  tEnteredRun = &run;
  // the formulas read the time in one cell of the thread: it goes with the run
  if (fOtherRun) CurrentTime = run.State.Time;
}

TRunEntry::~TRunEntry() {
  tEnteredRun = fPrevious;
  if (fOtherRun) {
    fRun.State.Time = CurrentTime;
    CurrentTime = fPreviousTime;
  }
}

void ResetLawContext() {
  OwnRunData().Laws = TLawContext{};
  // the control file's settings as at program start
  OwnRunData().Settings.Integration.Jacobian = false;
  OwnRunData().Settings.Integration.BlockJacobian = false;
}

// ResetRunState: sim_startup.cpp (it resets the start-up switch too)

}  // namespace qw

#pragma once
// The run data named by reference: the type, the two runs a call without a
// run reaches and the entry of a run on a thread. Its members are declared
// in simulation/run/run_data.h.

namespace qw {

struct TRunData;

// the process's own run data (the run of the program's windows)
TRunData& OwnRunData();

// The run this thread computes: the run whose entry (its opening or closing,
// the begin, an interval or the end of its run) is under way on the thread,
// else the process's own. Only the calls that come without a run read it: the
// task libraries' service functions, whose C protocol carries none, and the
// model texts' hooks of the calculator.
TRunData& RunOfThread();

// An entry of a run on this thread: for its life the thread computes run, and
// the model time (the calculator's "t") is the run's; the time and the run
// the thread computed before come back at its end.
class TRunEntry {
 public:
  explicit TRunEntry(TRunData& run);
  ~TRunEntry();
  TRunEntry(const TRunEntry&) = delete;
  TRunEntry& operator=(const TRunEntry&) = delete;

 private:
  TRunData& fRun;
  TRunData* fPrevious;
  // the run entered is another than the thread computed: the time of that one
  bool fOtherRun;
  double fPreviousTime;
};

}  // namespace qw

#pragma once
// The worker threads of the element-by-element solver. The dispatching
// thread stores a stage code, wakes the workers, does the share of worker 0
// itself and waits until every other worker has finished its share. Idle
// workers sleep on an atomic wait; they never spin. Workers make no window
// calls: what they do is the elements' arithmetic.
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace qw {

struct TRunData;

namespace ebe {

class TWorkerPool {
 public:
  // Work(worker, stage) does the share of a worker in a stage
  using TWork = std::function<void(int32_t worker, int32_t stage)>;
  TWorkerPool() = default;
  TWorkerPool(const TWorkerPool&) = delete;
  TWorkerPool& operator=(const TWorkerPool&) = delete;
  ~TWorkerPool() { Stop(); }

  // count workers (worker 0 is the calling thread); the others are started for run
  void Start(int32_t count, TRunData& run, TWork work);
  // every worker does its share of stage; returns when all have done it
  void Run(int32_t stage);
  // the workers end (a pool never started has nothing to end)
  void Stop();
  int32_t Count() const { return fCount; }
  int64_t Dispatched() const { return fDispatched; }

 private:
  void Body(int32_t index);

  TWork fWork;
  TRunData* fRun = nullptr;
  std::vector<std::thread> fThreads;
  int32_t fCount = 1;
  int64_t fDispatched = 0;
  // the stage of the current dispatch and its model time, written before the generation moves on
  int32_t fStage = 0;
  double fTime = 0.0;
  bool fQuit = false;
  std::atomic<uint32_t> fGeneration{0};
  std::atomic<int32_t> fPending{0};
};

}  // namespace ebe
}  // namespace qw

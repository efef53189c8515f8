#pragma once
// The worker threads of the element-by-element solver and of the "parallel
// forces" mode of Park and Gear (the force elements of a tree computed by the
// run's workers, their loads gathered on the bodies in the order the
// subsystems compute them). A stage is cut into
// chunks; the dispatching thread stores the stage code, wakes the workers and
// works with them until every chunk is done. Each worker takes the chunks of
// its own run first (its elements stay in its core's cache) and then helps
// the others with theirs, so that a worker that starts late or runs on a
// slow core does not hold up the stage. Which thread does a chunk never
// changes the numbers: a chunk writes only its own elements' data. Idle
// workers sleep on an atomic wait; they never spin for long. Workers make no
// window calls: what they do is the elements' arithmetic.
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qw {

struct TRunData;
class TTreeInfo;

namespace ebe {

// the lock of what the elements share (the force laws' argument cells, the
// bodies' load sums): held for a few microseconds at a time, so a waiting
// worker looks again and yields its core instead of sleeping in the kernel
// (a sleeping lock costs two system calls and a wake-up on each hand-over)
class TSharedLock {
 public:
  void lock() {
    for (int32_t i = 0; !try_lock(); ++i) Wait(i);
  }
  bool try_lock() { return !fHeld.load(std::memory_order_relaxed) && !fHeld.exchange(true, std::memory_order_acquire); }
  void unlock() { fHeld.store(false, std::memory_order_release); }

 private:
  static void Wait(int32_t looks);
  alignas(64) std::atomic<bool> fHeld{false};
};

// the work of the stages, which the pool's user does
class TStageWork {
 public:
  // one chunk of a stage; first: the worker's first chunk of the stage
  virtual void Stage(int32_t worker, int32_t stage, int32_t chunk, bool first) = 0;

 protected:
  ~TStageWork() = default;
};

class TWorkerPool {
 public:
  // the stage codes 0 .. kCountedStages - 1 have their chunks counted by code
  static constexpr int32_t kCountedStages = 32;
  TWorkerPool();
  TWorkerPool(const TWorkerPool&) = delete;
  TWorkerPool& operator=(const TWorkerPool&) = delete;
  ~TWorkerPool();

  // count workers (worker 0 is the calling thread); the others are started
  // for run. The stages run do work, which must live until the pool stops
  void Start(int32_t count, TRunData& run, TStageWork& work);
  // the chunks 0 .. chunks - 1 of stage (at most 65 535), each done once;
  // returns when all are done. A chunk's failure ends only that chunk; once
  // the stage is done its first failure is thrown again to the caller
  void Run(int32_t stage, int32_t chunks);
  // the workers end (a pool never started has nothing to end); a stage run
  // after it, before the pool starts again, is refused
  void Stop();
  int32_t Count() const { return fCount; }
  int64_t Dispatched() const { return fDispatched; }
  // the chunks worker did since the pool started (read between stages)
  int64_t Taken(int32_t worker) const;
  // the chunks of the stages coded stage worker did since the pool started
  int64_t Taken(int32_t worker, int32_t stage) const;
  // the first chunk of a worker's own run when a stage has chunks chunks
  int32_t FirstChunk(int32_t worker, int32_t chunks) const {
    return static_cast<int32_t>(static_cast<int64_t>(worker) * chunks / fCount);
  }

 private:
  struct TClaim;
  void Body(int32_t index);
  // the chunks worker takes in generation g: its own, then the others'
  void Take(int32_t worker, uint32_t g);
  // a chunk's failure, kept when it is the stage's first
  void Keep(std::exception_ptr failure) noexcept;

  TStageWork* fWork = nullptr;
  TRunData* fRun = nullptr;
  std::vector<std::thread> fThreads;
  int32_t fCount = 1;
  int64_t fDispatched = 0;
  uint32_t fGeneration = 0;
  // the current dispatch: read by a worker only once it holds one of its chunks
  int32_t fStage = 0, fChunks = 0;
  double fTime = 0.0;
  std::atomic<bool> fQuit{false};
  // one claim word per worker: the generation, the end and the next chunk of its run
  std::unique_ptr<TClaim[]> fClaims;
  std::atomic<uint32_t> fWake{0};
  std::atomic<int32_t> fDone{0};
  // the current stage's first failure
  std::mutex fFailureLock;
  std::exception_ptr fFailure;
};

// ---- the parallel forces ----

// the force elements of tree computed in the parallel forces mode; false when
// the mode is off for the run (the subsystems then compute their forces themselves)
bool ComputeParallelForces(TRunData& run, TTreeInfo& tree);

// the force evaluations of the run done in the parallel forces mode, and by how many threads
struct TParallelForcesProbe {
  int64_t Evaluations = 0;
  int32_t Threads = 0, Forces = 0;
};
TParallelForcesProbe ParallelForcesProbe(TRunData& run);

// the parallel forces of the run end with the run (their workers stop)
void ParallelForcesEnd(TRunData& run);

}  // namespace ebe
}  // namespace qw

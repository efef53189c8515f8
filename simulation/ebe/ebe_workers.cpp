#include "simulation/ebe/ebe_workers.h"

#include <stdexcept>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "foundation/messages.h"
#include "simulation/run/run_data.h"
#include "simulation/run_state.h"

namespace qw::ebe {

// a claim word: generation (32 bits), end (16) and next chunk (16) of a
// worker's run, on a cache line of its own
struct alignas(64) TWorkerPool::TClaim {
  std::atomic<uint64_t> word{0};
  // the chunks the worker did, in all and by stage code, written by it alone
  int64_t taken = 0;
  int64_t byStage[kCountedStages] = {};
  void Count(int32_t stage, int64_t done) {
    taken += done;
    if (stage >= 0 && stage < kCountedStages) byStage[stage] += done;
  }
};

namespace {
// a stage switch takes a few microseconds: a waiting side looks again for a
// bounded while (about 150 microseconds, longer than the solver's serial work
// between two steps) before it sleeps on the atomic; an idle worker sleeps
constexpr int32_t kLooks = 6000;
inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}
template <class T, class Ready>
void WaitFor(const std::atomic<T>& a, Ready ready) {
  for (int32_t i = 0; i < kLooks; ++i) {
    if (ready(a.load(std::memory_order_acquire))) return;
    Relax();
  }
  for (T v = a.load(std::memory_order_acquire); !ready(v); v = a.load(std::memory_order_acquire)) a.wait(v, std::memory_order_acquire);
}
constexpr uint64_t Pack(uint32_t g, int32_t end, int32_t next) {
  return (static_cast<uint64_t>(g) << 32) | (static_cast<uint64_t>(end & 0xffff) << 16) | static_cast<uint64_t>(next & 0xffff);
}
constexpr uint32_t GenOf(uint64_t w) { return static_cast<uint32_t>(w >> 32); }
constexpr int32_t EndOf(uint64_t w) { return static_cast<int32_t>((w >> 16) & 0xffff); }
constexpr int32_t NextOf(uint64_t w) { return static_cast<int32_t>(w & 0xffff); }
// the most chunks a stage is cut into
constexpr int32_t kMostChunks = 0xffff;
}  // namespace

void TSharedLock::Wait(int32_t looks) {
  // a holder that lost its core: give it way
  if (looks < 64)
    Relax();
  else
    std::this_thread::yield();
}

TWorkerPool::TWorkerPool() = default;
int64_t TWorkerPool::Taken(int32_t worker) const {
  return fClaims && worker >= 0 && worker < fCount ? fClaims[static_cast<size_t>(worker)].taken : 0;
}
int64_t TWorkerPool::Taken(int32_t worker, int32_t stage) const {
  if (!fClaims || worker < 0 || worker >= fCount || stage < 0 || stage >= kCountedStages) return 0;
  return fClaims[static_cast<size_t>(worker)].byStage[stage];
}
TWorkerPool::~TWorkerPool() { Stop(); }

void TWorkerPool::Start(int32_t count, TRunData& run, TStageWork& work) {
  Stop();
  fWork = &work;
  fRun = &run;
  fCount = count < 1 ? 1 : count;
  fQuit.store(false, std::memory_order_relaxed);
  fGeneration = 0;
  fClaims = std::make_unique<TClaim[]>(static_cast<size_t>(fCount));
  fWake.store(0, std::memory_order_relaxed);
  fDone.store(0, std::memory_order_relaxed);
  for (int32_t i = 1; i < fCount; ++i) fThreads.emplace_back([this, i] { Body(i); });
}

void TWorkerPool::Take(int32_t worker, uint32_t g) {
  bool first = true;
  int32_t done = 0, chunks = 0, stage = 0;
  for (int32_t k = 0; k < fCount; ++k) {
    std::atomic<uint64_t>& claim = fClaims[static_cast<size_t>((worker + k) % fCount)].word;
    uint64_t w = claim.load(std::memory_order_acquire);
    while (GenOf(w) == g && NextOf(w) < EndOf(w)) {
      if (!claim.compare_exchange_weak(w, w + 1, std::memory_order_acq_rel, std::memory_order_acquire)) continue;
      // the chunk is this worker's: the dispatch's data stay as they are until it is done
      if (first) {
        chunks = fChunks;
        stage = fStage;
        if (worker > 0) CurrentTime = fTime;
      }
      try {
        fWork->Stage(worker, stage, NextOf(w), first);
      } catch (...) {
        // an element's failure ends only its own work in the stage
        LogCaughtException("element-by-element: a stage's work");
      }
      first = false;
      ++done;
      w = claim.load(std::memory_order_acquire);
    }
  }
  // the chunks done are counted once, when none is left to take
  if (done == 0) return;
  fClaims[static_cast<size_t>(worker)].Count(stage, done);
  if (fDone.fetch_add(done, std::memory_order_acq_rel) + done == chunks) fDone.notify_one();
}

void TWorkerPool::Body(int32_t index) {
  // the worker computes the run: the formulas' time and the run of the thread are its
  TRunEntry entry(*fRun);
  uint32_t seen = 0;
  for (;;) {
    WaitFor(fWake, [seen](uint32_t g) { return g != seen; });
    seen = fWake.load(std::memory_order_acquire);
    if (fQuit.load(std::memory_order_acquire)) return;
    Take(index, seen);
  }
}

void TWorkerPool::Run(int32_t stage, int32_t chunks) {
  // a claim word holds 16 bits of a chunk's number
  if (chunks > kMostChunks) throw std::invalid_argument("a stage of more than 65535 chunks");
  ++fDispatched;
  if (chunks <= 0) return;
  if (!fWork) throw std::logic_error("a stage run on a worker pool not started");
  if (fThreads.empty()) {
    for (int32_t c = 0; c < chunks; ++c) fWork->Stage(0, stage, c, c == 0);
    if (fClaims) fClaims[0].Count(stage, chunks);
    return;
  }
  fStage = stage;
  fChunks = chunks;
  fTime = CurrentTime;
  fDone.store(0, std::memory_order_relaxed);
  const uint32_t g = ++fGeneration;
  for (int32_t w = 0; w < fCount; ++w)
    fClaims[static_cast<size_t>(w)].word.store(Pack(g, FirstChunk(w + 1, chunks), FirstChunk(w, chunks)), std::memory_order_release);
  fWake.store(g, std::memory_order_release);
  fWake.notify_all();
  Take(0, g);
  WaitFor(fDone, [chunks](int32_t d) { return d == chunks; });
}

void TWorkerPool::Stop() {
  if (!fThreads.empty()) {
    fQuit.store(true, std::memory_order_release);
    fWake.fetch_add(1, std::memory_order_release);
    fWake.notify_all();
    for (std::thread& t : fThreads) t.join();
    fThreads.clear();
  }
  fWork = nullptr;
  fCount = 1;
}

}  // namespace qw::ebe

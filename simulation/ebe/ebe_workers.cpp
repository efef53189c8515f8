#include "simulation/ebe/ebe_workers.h"

#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "simulation/run/run_data.h"
#include "simulation/run_state.h"

namespace qw::ebe {

namespace {
// a stage switch takes a few microseconds: a waiting side looks again for a
// bounded while (some microseconds) before it sleeps on the atomic; an idle
// worker sleeps
constexpr int32_t kLooks = 2000;
inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}
template <class T, class Ready>
void WaitFor(const std::atomic<T>& a, T seen, Ready ready) {
  for (int32_t i = 0; i < kLooks; ++i) {
    if (ready(a.load(std::memory_order_acquire))) return;
    Relax();
  }
  for (T v = a.load(std::memory_order_acquire); !ready(v); v = a.load(std::memory_order_acquire)) a.wait(v, std::memory_order_acquire);
  (void)seen;
}
}  // namespace

void TWorkerPool::Start(int32_t count, TRunData& run, TWork work) {
  Stop();
  fWork = std::move(work);
  fRun = &run;
  fCount = count < 1 ? 1 : count;
  fQuit = false;
  fGeneration.store(0, std::memory_order_relaxed);
  fPending.store(0, std::memory_order_relaxed);
  for (int32_t i = 1; i < fCount; ++i) fThreads.emplace_back([this, i] { Body(i); });
}

void TWorkerPool::Body(int32_t index) {
  // the worker computes the run: the formulas' time and the run of the thread are its
  TRunEntry entry(*fRun);
  uint32_t seen = 0;
  for (;;) {
    WaitFor(fGeneration, seen, [seen](uint32_t g) { return g != seen; });
    seen = fGeneration.load(std::memory_order_acquire);
    if (fQuit) return;
    CurrentTime = fTime;
    try {
      fWork(index, fStage);
    } catch (...) {
      // an element's failure ends only its own work in the stage
    }
    if (fPending.fetch_sub(1, std::memory_order_acq_rel) == 1) fPending.notify_one();
  }
}

void TWorkerPool::Run(int32_t stage) {
  ++fDispatched;
  if (fThreads.empty()) {
    fWork(0, stage);
    return;
  }
  fStage = stage;
  fTime = CurrentTime;
  fPending.store(static_cast<int32_t>(fThreads.size()), std::memory_order_relaxed);
  fGeneration.fetch_add(1, std::memory_order_release);
  fGeneration.notify_all();
  try {
    fWork(0, stage);
  } catch (...) {
  }
  WaitFor(fPending, 0, [](int32_t p) { return p == 0; });
}

void TWorkerPool::Stop() {
  if (!fThreads.empty()) {
    fQuit = true;
    fGeneration.fetch_add(1, std::memory_order_release);
    fGeneration.notify_all();
    for (std::thread& t : fThreads) t.join();
    fThreads.clear();
  }
  fCount = 1;
}

}  // namespace qw::ebe

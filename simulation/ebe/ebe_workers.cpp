#include "simulation/ebe/ebe_workers.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "foundation/messages.h"
#include "foundation/vector3.h"
#include "model/basic_element.h"
#include "modeltext/error_code_messages.h"
#include "simulation/fpu_guard.h"
#include "simulation/run/run_data.h"
#include "simulation/run_settings.h"
#include "simulation/run_state.h"
#include "simulation/sim_body.h"
#include "simulation/sim_force.h"
#include "simulation/sim_subsystem.h"
#include "simulation/sim_tree.h"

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
        // a chunk's failure ends its own work; the stage's first one reaches the caller
        Keep(std::current_exception());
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

void TWorkerPool::Keep(std::exception_ptr failure) noexcept {
  const std::lock_guard<std::mutex> hold(fFailureLock);
  if (!fFailure) fFailure = std::move(failure);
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
  {
    const std::lock_guard<std::mutex> hold(fFailureLock);
    fFailure = nullptr;
  }
  if (fThreads.empty()) {
    // every chunk is done, as on several workers
    for (int32_t c = 0; c < chunks; ++c) try {
        fWork->Stage(0, stage, c, c == 0);
      } catch (...) {
        Keep(std::current_exception());
      }
    if (fClaims) fClaims[0].Count(stage, chunks);
  } else {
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
  // the stage's first failure, on the calling thread
  std::exception_ptr failure;
  {
    const std::lock_guard<std::mutex> hold(fFailureLock);
    failure = std::exchange(fFailure, nullptr);
  }
  if (failure) std::rethrow_exception(failure);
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

// ---------------------------------------------------------------- parallel forces

namespace {

// the forces' stage, under the code the element-by-element solver's forces have
constexpr int32_t stForces = 8;

// one run-time force of a tree and the loads it put on its bodies in the last evaluation
struct TForceTask {
  TSimAppliedForce* f = nullptr;
  TSimCustomBody* body[2] = {nullptr, nullptr};
  TVector3 df[2]{}, dm[2]{};
  bool fp[2] = {false, false}, mp[2] = {false, false};
  bool failed = false;
};

class TParallelForces final : public TStageWork, public TStepperState {
 public:
  TParallelForces(TRunData& run, TTreeInfo& tree) : fRun(run), fTree(&tree) {
    for (int32_t s : tree.ISubsTree) {
      TSimSubsystem* S = run.State.SubsystemAsSim(s);
      if (!S) continue;
      for (TSimForceOList* list : S->SimForceList)
        for (int32_t i = 0; i < list->Count(); ++i) {
          TForceTask t;
          t.f = (*list)[i];
          t.body[0] = t.f->SimBody1, t.body[1] = t.f->SimBody2;
          Tasks.push_back(t);
        }
    }
    const int32_t n = std::max(1, run.Settings.Integration.NThreads);
    fShares.assign(static_cast<size_t>(n), {});
    for (size_t i = 0; i < Tasks.size(); ++i) fShares[i % static_cast<size_t>(n)].push_back(i);
    fWorkers.Start(n, run, *this);
  }
  TTreeInfo* Tree() const { return fTree; }
  int32_t Threads() const { return fWorkers.Count(); }
  int64_t Evaluations() const { return fWorkers.Dispatched(); }

  void Evaluate() {
    fWorkers.Run(stForces, static_cast<int32_t>(fShares.size()));
    // the loads on the bodies in the order the subsystems compute them
    for (TForceTask& t : Tasks) {
      if (t.failed) {
        std::string text = FormatOneString(GetResText(1751), typeid(*t.f).name());
        if (t.f->Parent) text += "\r\n" + FormatOneString(GetResText(1752), t.f->Parent->GetName());
        fRun.State.SimErrorCode = 1000000;
        AppMessageDlg(text, mtError, mbOK);
        return;
      }
      for (int k = 0; k < 2; ++k)
        if (TSimCustomBody* b = t.body[k]; b && (k == 0 || b != t.body[0])) {
          Vec3AddTo(b->applForce, t.df[k]);
          Vec3AddTo(b->applMoment, t.dm[k]);
          b->afrcPresented = b->afrcPresented || t.fp[k];
          b->atrqPresented = b->atrqPresented || t.mp[k];
        }
    }
  }
  std::vector<TForceTask> Tasks;

  // a chunk of the forces' stage is a share
  void Stage(int32_t, int32_t, int32_t chunk, bool) override { Share(chunk); }

 private:
  // the forces of a share, each computed from zero loads on its bodies, which are held meanwhile
  void Share(int32_t share) {
    for (size_t i : fShares[static_cast<size_t>(share)]) {
      TForceTask& t = Tasks[i];
      // the force laws share the argument cells of their compiled expressions:
      // one force computes at a time
      std::lock_guard<std::mutex> hold(fLock);
      TVector3 f[2]{}, m[2]{};
      bool fp[2] = {false, false}, mp[2] = {false, false};
      for (int k = 0; k < 2; ++k)
        if (TSimCustomBody* s = t.body[k]) {
          f[k] = s->applForce, m[k] = s->applMoment, fp[k] = s->afrcPresented, mp[k] = s->atrqPresented;
          s->applForce = s->applMoment = TVector3{0, 0, 0};
          s->afrcPresented = s->atrqPresented = false;
        }
      t.failed = false;
      try {
        t.f->Compute(fRun);
      } catch (...) {
        t.failed = true;
      }
      for (int k = 0; k < 2; ++k)
        if (TSimCustomBody* s = t.body[k]) {
          t.df[k] = s->applForce, t.dm[k] = s->applMoment, t.fp[k] = s->afrcPresented, t.mp[k] = s->atrqPresented;
          s->applForce = f[k], s->applMoment = m[k], s->afrcPresented = fp[k], s->atrqPresented = mp[k];
        }
    }
  }

  TRunData& fRun;
  TTreeInfo* fTree;
  std::mutex fLock;
  std::vector<std::vector<size_t>> fShares;
  TWorkerPool fWorkers;
};

// the run's parallel forces, if it has them
TParallelForces* ForcesOf(TRunData& run) { return static_cast<TParallelForces*>(run.ParallelForces.get()); }

}  // namespace

bool ComputeParallelForces(TRunData& run, TTreeInfo& tree) {
  const int32_t method = run.State.IntegrationMethod;
  if (!run.Settings.Integration.ParallelForces || (method != 5 && method != 8)) return false;
  TParallelForces* set = ForcesOf(run);
  if (!set || set->Tree() != &tree) {
    // the old set's workers end before the new one's start
    run.ParallelForces.reset();
    auto made = std::make_unique<TParallelForces>(run, tree);
    set = made.get();
    run.ParallelForces = std::move(made);
  }
  for (int32_t s : tree.ISubsTree)
    if (TSimSubsystem* S = run.State.SubsystemAsSim(s)) {
      S->fsSimmetricMassMatrix = !run.Main.UseExactJM;
      S->ComputeGravity(run);
    }
  set->Evaluate();
  if (run.State.SimErrorCode == 1000000) return true;
  for (int32_t s : tree.ISubsTree)
    if (TSimSubsystem* S = run.State.SubsystemAsSim(s)) {
      if (S->fNumericEquations) S->ComputeCutJointForces();
      if (S->ssAllProc.ForceFuncCalc) {
        TFpuGuard guard;
        S->ssAllProc.ForceFuncCalc(CurrentTime, S->IntegrSet.pred_[0].data(), S->IntegrSet.pred_[1].data(), S->fssindex);
      }
    }
  return true;
}

TParallelForcesProbe ParallelForcesProbe(TRunData& run) {
  TParallelForcesProbe p;
  if (const TParallelForces* set = ForcesOf(run)) {
    p.Evaluations = set->Evaluations();
    p.Threads = set->Threads();
    p.Forces = static_cast<int32_t>(set->Tasks.size());
  }
  return p;
}

void ParallelForcesEnd(TRunData& run) { run.ParallelForces.reset(); }

}  // namespace qw::ebe

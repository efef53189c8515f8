// The element-by-element solver's worker pool: every chunk of a stage is done
// once, whichever worker takes it, while workers start late, fail or are more
// than the chunks.
#include "simulation/ebe/ebe_workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "simulation/run/run_data.h"

namespace qw::ebe {
namespace QW_UNIT {

// the pool's work done by a test's lambda
template <class F>
class TCalls final : public TStageWork {
 public:
  explicit TCalls(F f) : fF(std::move(f)) {}
  void Stage(int32_t worker, int32_t stage, int32_t chunk, bool first) override { fF(worker, stage, chunk, first); }

 private:
  F fF;
};

// per stage: how often each chunk was done and in which stage, and each
// worker's chunks and first chunks
struct TTally {
  explicit TTally(int32_t chunks, int32_t workers)
      : done(static_cast<size_t>(chunks)), stageOf(static_cast<size_t>(chunks), 0), taken(static_cast<size_t>(workers), 0),
        firsts(static_cast<size_t>(workers), 0) {}
  std::vector<std::atomic<int32_t>> done;
  std::vector<int32_t> stageOf;
  std::vector<int32_t> taken, firsts;  // each worker writes its own slot
};

TEST(WorkerPool, EveryChunkOfEveryStageIsDoneOnceByOneWorker) {
  for (int32_t workers : {1, 2, 4, 8}) {
    for (int32_t chunks : {0, 1, 3, 8, 64}) {
      SCOPED_TRACE(std::to_string(workers) + " workers, " + std::to_string(chunks) + " chunks");
      TTally tally(chunks, workers);
      TWorkerPool pool;
      // some chunks take long, so that the others' owners finish first and help
      TCalls work([&](int32_t w, int32_t stage, int32_t c, bool first) {
        tally.done[static_cast<size_t>(c)].fetch_add(1);
        tally.stageOf[static_cast<size_t>(c)] = stage;
        ++tally.taken[static_cast<size_t>(w)];
        tally.firsts[static_cast<size_t>(w)] += first;
        if ((c + stage) % 5 == 0) std::this_thread::sleep_for(std::chrono::microseconds(20));
      });
      pool.Start(workers, OwnRunData(), work);
      EXPECT_EQ(pool.Count(), workers);
      int64_t all = 0;
      // each worker's chunks by stage code, as the tally saw them
      std::vector<std::vector<int64_t>> byStage(static_cast<size_t>(workers), std::vector<int64_t>(61, 0));
      for (int32_t stage = 1; stage <= 60; ++stage) {
        pool.Run(stage, chunks);
        for (int32_t c = 0; c < chunks; ++c) {
          EXPECT_EQ(tally.done[static_cast<size_t>(c)].exchange(0), 1) << "chunk " << c << " of stage " << stage;
          EXPECT_EQ(tally.stageOf[static_cast<size_t>(c)], stage);
        }
        // a worker that took part in the stage had exactly one first chunk
        int32_t sum = 0;
        for (int32_t w = 0; w < workers; ++w) {
          const size_t k = static_cast<size_t>(w);
          EXPECT_EQ(tally.firsts[k], tally.taken[k] > 0 ? 1 : 0) << "worker " << w;
          sum += tally.taken[k];
          byStage[k][static_cast<size_t>(stage)] += tally.taken[k];
          tally.taken[k] = tally.firsts[k] = 0;
        }
        EXPECT_EQ(sum, chunks);
        all += chunks;
      }
      int64_t counted = 0;
      for (int32_t w = 0; w < workers; ++w) counted += pool.Taken(w);
      EXPECT_EQ(counted, all);
      // the codes below the counted ones are counted by code, the others not
      for (int32_t w = 0; w < workers; ++w)
        for (int32_t stage = 0; stage <= 61; ++stage) {
          const int64_t expected = stage >= 1 && stage < TWorkerPool::kCountedStages ? byStage[static_cast<size_t>(w)][static_cast<size_t>(stage)] : 0;
          EXPECT_EQ(pool.Taken(w, stage), expected) << "worker " << w << ", stage " << stage;
        }
      EXPECT_EQ(pool.Taken(workers, 1), 0);
      EXPECT_EQ(pool.Taken(0, -1), 0);
      EXPECT_EQ(pool.Dispatched(), 60);
      pool.Stop();
    }
  }
}

// a chunk that fails ends only itself, and once the stage is done its failure
// reaches the caller, on one thread as on several; the next stage runs clean.
// A stage of more chunks than a claim can count is refused, and so is a stage
// of a pool that has no work (not started or stopped)
TEST(WorkerPool, AFailingChunkEndsOnlyItself) {
  for (int32_t workers : {1, 4}) {
    SCOPED_TRACE(workers);
    std::vector<std::atomic<int32_t>> done(16);
    TWorkerPool pool;
    bool fails = true;
    TCalls work([&](int32_t, int32_t, int32_t c, bool) {
      if (c == 5 && fails) throw std::runtime_error("chunk 5");
      done[static_cast<size_t>(c)].fetch_add(1);
    });
    pool.Start(workers, OwnRunData(), work);
    try {
      pool.Run(1, 16);
      ADD_FAILURE() << "the chunk's failure did not reach the caller";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "chunk 5");
    }
    for (int32_t c = 0; c < 16; ++c) EXPECT_EQ(done[static_cast<size_t>(c)].load(), c == 5 ? 0 : 1) << c;
    fails = false;
    EXPECT_NO_THROW(pool.Run(1, 16));
    for (int32_t c = 0; c < 16; ++c) EXPECT_EQ(done[static_cast<size_t>(c)].load(), c == 5 ? 1 : 2) << c;
    EXPECT_THROW(pool.Run(2, 70000), std::invalid_argument);
    pool.Stop();
    // a stopped pool has no work to run
    EXPECT_THROW(pool.Run(3, 4), std::logic_error);
  }
  TWorkerPool never;
  EXPECT_THROW(never.Run(1, 1), std::logic_error);
}

// the lock of what the elements share lets one holder in at a time: sums
// kept in plain cells by four threads, each a run of steps that a second
// holder would tear apart (a read, a pause, the write)
TEST(WorkerPool, TheSharedLockLetsOneHolderInAtATime) {
  TSharedLock lock;
  int64_t sum = 0, inside = 0, most = 0;
  constexpr int32_t kThreads = 4, kTurns = 20000;
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int32_t i = 0; i < kTurns; ++i) {
        std::lock_guard<TSharedLock> hold(lock);
        most = std::max(most, ++inside);
        const int64_t s = sum;
        if (i % 64 == 0) std::this_thread::yield();
        sum = s + 1;
        --inside;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(sum, int64_t{kThreads} * kTurns);
  EXPECT_EQ(most, 1);
  // a held lock is not taken again, a free one is
  ASSERT_TRUE(lock.try_lock());
  EXPECT_FALSE(lock.try_lock());
  lock.unlock();
  EXPECT_TRUE(lock.try_lock());
  lock.unlock();
}

}  // namespace QW_UNIT
}  // namespace qw::ebe

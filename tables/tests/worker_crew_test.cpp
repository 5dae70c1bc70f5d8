// The crew of the table permutations: every job runs once on every worker, worker 0 being the
// calling thread, and a job starts only after the previous one has ended on all of them (the
// steps of a round read what the step before wrote).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tables/worker_crew.h"

namespace {

TEST(WorkerCrew, EachJobRunsOnceOnEveryWorkerAfterThePreviousOneHasEnded) {
  for (const int threads : {1, 2, 7}) {
    lq::tables::WorkerCrew crew(threads);
    ASSERT_GE(crew.size(), 1);
    ASSERT_LE(crew.size(), threads);
    const std::thread::id caller = std::this_thread::get_id();
    std::vector<int> ran(static_cast<std::size_t>(crew.size()), 0);
    std::atomic<int> callerRan{0}, stale{0};
    for (int job = 1; job <= 200; ++job) {
      crew.run([&](int worker) {
        // Every worker finished the previous job before any starts this one.
        for (int r : ran) stale += r < job - 1;
        if (std::this_thread::get_id() == caller) callerRan += worker == 0 ? 1 : 1000;
      });
      // The next job's workers read `ran` only after every write of this one.
      crew.run([&](int worker) { ++ran[static_cast<std::size_t>(worker)]; });
    }
    for (int r : ran) EXPECT_EQ(r, 200) << threads << " threads";
    EXPECT_EQ(stale.load(), 0) << threads << " threads";
    EXPECT_EQ(callerRan.load(), 200) << threads << " threads";
  }
}

}  // namespace

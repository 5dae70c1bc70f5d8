// The crew of the table permutations: every job runs once on every worker, worker 0 being the
// calling thread, and a job starts only after the previous one has ended on all of them (the
// steps of a round read what the step before wrote).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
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

// An R session may fork itself between two analyses (its parallel package does): the child
// has no thread but the one that forked, and must still run an analysis of its own. (Threads
// kept from one analysis to the next, as by a process-wide pool, would leave it waiting.)
TEST(WorkerCrew, AProcessForkedAfterAnAnalysisRunsOneOfItsOwn) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer starts no thread in a process forked from one with threads";
#endif
  {
    lq::tables::WorkerCrew crew(4);
    crew.run([](int) {});
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::atomic<int> ran{0};
    {
      lq::tables::WorkerCrew crew(4);
      crew.run([&](int) { ++ran; });
    }
    _exit(ran.load() == 4 ? 0 : 1);
  }
  int status = 0;
  pid_t ended = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((ended = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
    usleep(10000);
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the forked process never ended its analysis";
  }
  ASSERT_EQ(ended, child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace

// The threads of the parallel engine: every worker of a run exactly once, the caller as
// worker 0, the same threads from one run to the next, fewer workers than asked when the pool
// has fewer threads, failures handed to the caller once every worker has returned, and the
// program's signals left to the program's own thread. (In the ParallelEngine suite, which
// also runs under ThreadSanitizer.)
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "stats/worker_pool.h"

namespace {

// A number of the thread's own, never given to another thread (a thread's id may be that of
// one that ended).
int threadSerial() {
  static std::atomic<int> next{0};
  thread_local const int serial = next++;
  return serial;
}

// What the workers of one run saw.
struct Seen {
  std::mutex mutex;
  std::vector<int> workers;  // each worker number, once per call
  std::set<int> threads;
  std::vector<int> setups;  // the counts setup was given
  bool setupFirst = true;   // no task ran before setup

  void setup(int n) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!workers.empty()) setupFirst = false;
    setups.push_back(n);
  }
  void task(int w) {
    std::lock_guard<std::mutex> lock(mutex);
    workers.push_back(w);
    threads.insert(threadSerial());
  }
};

int runOnce(lq::WorkerPool& pool, int asked, Seen& seen) {
  return pool.run(asked, [&](int n) { seen.setup(n); }, [&](int w) { seen.task(w); });
}

std::vector<int> upTo(int n) {
  std::vector<int> v;
  for (int w = 0; w < n; ++w) v.push_back(w);
  return v;
}

TEST(ParallelEngine, PoolRunsEveryWorkerOnceOnThreadsOfItsOwnAndKeepsThem) {
  struct Case {
    int bound, asked, workers;  // the pool's threads at most, the workers asked, those run
  };
  // More workers than the pool has threads run as many as it has, with the caller.
  const Case cases[] = {{7, 1, 1}, {7, 2, 2}, {7, 8, 8}, {2, 6, 3}, {0, 4, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.asked) + " asked of a pool of " + std::to_string(c.bound));
    lq::WorkerPool pool(c.bound);
    std::set<int> first;
    for (int round = 0; round < 3; ++round) {
      Seen seen;
      EXPECT_EQ(runOnce(pool, c.asked, seen), c.workers);
      EXPECT_EQ(seen.setups, std::vector<int>{c.workers});
      EXPECT_TRUE(seen.setupFirst);
      std::vector<int> sorted = seen.workers;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(sorted, upTo(c.workers));
      EXPECT_EQ(seen.threads.size(), static_cast<std::size_t>(c.workers));
      EXPECT_EQ(seen.threads.count(threadSerial()), 1u);
      // The threads of the first run serve the later ones: none is made again.
      if (round == 0) first = seen.threads;
      else EXPECT_EQ(seen.threads, first) << "round " << round;
    }
    EXPECT_EQ(pool.threads(), std::min(c.bound, c.asked - 1));
  }
}

TEST(ParallelEngine, PoolHandsOnTheFirstFailureOnceEveryWorkerHasReturned) {
  lq::WorkerPool pool(5);
  for (int failing : {0, 3}) {
    SCOPED_TRACE("worker " + std::to_string(failing) + " fails");
    std::atomic<int> returned{0};
    const auto task = [&](int w) {
      // The others still run to their end after the failure.
      if (w == failing) throw std::runtime_error("worker failed");
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      ++returned;
    };
    EXPECT_THROW(pool.run(6, [](int) {}, task), std::runtime_error);
    EXPECT_EQ(returned.load(), 5);
  }
  // A setup that fails starts no worker.
  std::atomic<int> started{0};
  EXPECT_THROW(pool.run(
                   6, [](int) { throw std::logic_error("setup failed"); },
                   [&](int) { ++started; }),
               std::logic_error);
  EXPECT_EQ(started.load(), 0);
  // And the pool serves the next run as before.
  Seen seen;
  EXPECT_EQ(runOnce(pool, 6, seen), 6);
  EXPECT_EQ(seen.workers.size(), 6u);
}

TEST(ParallelEngine, PoolMadeAheadOrReleasedServesTheNextRunAlike) {
  lq::WorkerPool pool(6);
  pool.prepare(4);  // made in the background; the run takes them and makes the others
  Seen ahead;
  EXPECT_EQ(runOnce(pool, 7, ahead), 7);
  EXPECT_EQ(ahead.threads.size(), 7u);
  EXPECT_EQ(pool.threads(), 6);

  pool.release();
  EXPECT_EQ(pool.threads(), 0);
  Seen after;
  EXPECT_EQ(runOnce(pool, 3, after), 3);
  EXPECT_EQ(after.threads.size(), 3u);
  // Released threads are not taken again: they end.
  for (int serial : after.threads) {
    if (serial == threadSerial()) continue;
    EXPECT_EQ(ahead.threads.count(serial), 0u);
  }
}

// What `look()` gives on each worker of one run of `workers`, with the worker's number.
template <class Look>
auto seenByEachWorker(lq::WorkerPool& pool, int workers, Look look) {
  std::mutex mutex;
  std::vector<std::pair<int, decltype(look())>> seen;
  pool.run(
      workers, [](int) {},
      [&](int w) {
        const auto value = look();
        std::lock_guard<std::mutex> lock(mutex);
        seen.emplace_back(w, value);
      });
  return seen;
}

// A worker's thread blocks the signals sent to the process (the program's handlers run on its
// own thread, where the state they report is written), but not those of a fault.
TEST(ParallelEngine, PoolThreadsLeaveTheProgramsSignalsToItsOwnThread) {
  lq::WorkerPool pool(3);
  const auto masks = seenByEachWorker(pool, 4, [] {
    sigset_t mask;
    sigemptyset(&mask);
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return mask;
  });
  ASSERT_EQ(masks.size(), 4u);
  for (const auto& [w, mask] : masks) {
    SCOPED_TRACE("worker " + std::to_string(w));
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT})
      EXPECT_EQ(sigismember(&mask, sig), w == 0 ? 0 : 1) << sig;
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) EXPECT_EQ(sigismember(&mask, sig), 0);
  }
}

// The thread that makes the others starts away from the caller's processor; it and every
// thread it makes may then run on all the processors the program may use.
TEST(ParallelEngine, PoolThreadsMayRunWhereTheProgramMay) {
  cpu_set_t program;
  ASSERT_EQ(sched_getaffinity(0, sizeof program, &program), 0);
  for (const bool ahead : {true, false}) {
    SCOPED_TRACE(ahead ? "made ahead" : "made for the run");
    lq::WorkerPool pool(5);
    if (ahead) pool.prepare(5);
    const auto sets = seenByEachWorker(pool, 6, [] {
      cpu_set_t set;
      CPU_ZERO(&set);
      sched_getaffinity(0, sizeof set, &set);
      return set;
    });
    ASSERT_EQ(sets.size(), 6u);
    for (const auto& [w, set] : sets) EXPECT_TRUE(CPU_EQUAL(&set, &program)) << "worker " << w;
  }
}

}  // namespace

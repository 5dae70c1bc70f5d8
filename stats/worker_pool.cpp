#include "stats/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <signal.h>

namespace lq {

namespace {

// How long a thread looks for its next task before it sleeps: a run wakes a thread that spins
// within a microsecond, one asleep in some tens of microseconds, on the caller's thread, one
// after another. After the thread is made, while the program reads its input, it looks longer.
constexpr auto kSpinBetweenRuns = std::chrono::microseconds(300);
constexpr auto kSpinWhenMade = std::chrono::milliseconds(3);

// Spins while `waiting()` holds, for at most `limit`; whether it still holds. It gives way
// now and then to any other thread that waits for its processor (with more threads than
// processors, the thread that makes the others or the caller of a run).
template <class Waiting>
bool spin(std::chrono::steady_clock::duration limit, Waiting&& waiting) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (int n = 0; waiting(); ++n) {
    spinPause();
    if (n % 64 == 63) {
      if (std::chrono::steady_clock::now() > until) return waiting();
      std::this_thread::yield();
    }
  }
  return false;
}

// While one lives, the calling thread blocks every signal sent to the process, so that the
// threads it makes (and the threads they make) start with them blocked. The signals of a
// fault stay open: a fault in a worker is reported as in the program.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS}) sigdelset(&all, sig);
    blocked_ = pthread_sigmask(SIG_BLOCK, &all, &before_) == 0;
  }
  ~SignalsBlocked() {
    if (blocked_) pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t before_{};
  bool blocked_ = false;
};

// A thread's own words, on a cache line of their own.
struct alignas(64) Seat {
  std::atomic<unsigned> calls{0};  // raised to wake the thread for a run, or to end it
  std::atomic<bool> released{false};
};

}  // namespace

struct WorkerPool::Shared {
  // The seats have their room from the start: a vector that grows on the making thread would
  // free its old storage there, and the allocator would hand that block (the caller's) to the
  // thread's next request of its size, perhaps a worker's scratch written at every
  // permutation beside data every worker reads.
  explicit Shared(int bound) : most(bound) { seats.reserve(static_cast<std::size_t>(bound)); }
  const int most;

  std::mutex mutex;  // the threads' making and release
  std::condition_variable made;
  int wanted = 0;
  bool making = false, refused = false;
  std::vector<std::shared_ptr<Seat>> seats;  // one a thread made

  std::mutex running;  // held by the caller of run
  int planned = 0;  // the threads the run under way counts on (under `mutex`)
  const std::function<void(int)>* task = nullptr;
  std::atomic<int> pending{0};  // the run's tasks on the pool's threads not yet returned
  std::atomic<bool> allMade{false};  // the making of the threads asked for has ended
  cpu_set_t processors{};  // those the program may use, when the making thread was sent away
  bool sentAway = false;
  std::mutex failureMutex;
  std::exception_ptr failure;

  void fail() {
    std::lock_guard<std::mutex> lock(failureMutex);
    if (!failure) failure = std::current_exception();
  }

  // A new thread is often queued on the processor of the thread that made it, and waits there
  // until that one blocks. The making thread, made by the caller, then began 0.24 to 0.36 ms
  // late, when the caller first slept (in emptying the results file), and held the processor
  // the caller woke up on. It goes to the caller's other processors instead (when there are
  // others), and takes them all back once it runs (under `mutex`, which the caller holds
  // until this is done): it started 0.07-0.1 ms after it was made, on a processor of its own.
  void sendAway(pthread_t thread) {
    if (sched_getaffinity(0, sizeof processors, &processors) != 0) return;
    const int here = sched_getcpu();
    if (here < 0 || here >= CPU_SETSIZE || !CPU_ISSET(here, &processors) ||
        CPU_COUNT(&processors) < 2)
      return;
    cpu_set_t others = processors;
    CPU_CLR(here, &others);
    sentAway = pthread_setaffinity_np(thread, sizeof others, &others) == 0;
  }

  // Makes threads until there are `wanted`, then serves as one of them (seat `self`).
  static void make(const std::shared_ptr<Shared>& shared, const std::shared_ptr<Seat>& self) {
    std::unique_lock<std::mutex> lock(shared->mutex);
    if (shared->sentAway) {
      pthread_setaffinity_np(pthread_self(), sizeof shared->processors, &shared->processors);
      shared->sentAway = false;
    }
    while (static_cast<int>(shared->seats.size()) < shared->wanted) {
      const int index = static_cast<int>(shared->seats.size());
      auto seat = std::make_shared<Seat>();
      lock.unlock();
      bool made = true;
      try {
        std::thread([shared, seat, index] { serve(*shared, *seat, index); }).detach();
      } catch (...) {
        made = false;  // fewer threads than asked: the runs take the ones there are
      }
      lock.lock();
      if (!made) {
        shared->refused = true;
        // The workers a run counted on and that will not come.
        const int missing = shared->planned - static_cast<int>(shared->seats.size());
        if (missing > 0 &&
            shared->pending.fetch_sub(missing, std::memory_order_acq_rel) == missing)
          shared->pending.notify_all();
        break;
      }
      // A run under way that counts on this thread: it starts at once.
      if (index < shared->planned) {
        seat->calls.fetch_add(1, std::memory_order_release);
        seat->calls.notify_one();
      }
      shared->seats.push_back(std::move(seat));
      shared->made.notify_all();
    }
    shared->making = false;
    shared->allMade.store(true, std::memory_order_release);
    shared->made.notify_all();
    const int index = static_cast<int>(
        std::find(shared->seats.begin(), shared->seats.end(), self) - shared->seats.begin());
    lock.unlock();
    serve(*shared, *self, index);
  }

  // A thread's life: the task of every run it is woken for, until it is released.
  static void serve(Shared& shared, Seat& me, int index) {
    unsigned seen = 0;
    auto limit = std::chrono::steady_clock::duration(kSpinWhenMade);
    bool allocated = false;
    for (;;) {
      const auto idle = [&] {
        // A thread's first allocation makes the allocator's arena of its own, which maps and
        // unmaps address space: a lock of the whole process, taken in turn by every thread
        // that does it. Done at a run's start it kept the workers from their first step for
        // 0.1 to 1.2 ms at 15 workers; done while the thread waits, once all are made (the
        // making maps their stacks under the same lock), it is out of the way of both.
        if (!allocated && shared.allMade.load(std::memory_order_acquire)) {
          allocated = true;
          void* volatile first = std::malloc(1);
          std::free(first);
        }
        return me.calls.load(std::memory_order_acquire) == seen;
      };
      if (spin(limit, idle))
        while (idle()) me.calls.wait(seen, std::memory_order_acquire);
      seen = me.calls.load(std::memory_order_acquire);
      if (me.released.load(std::memory_order_acquire)) return;
      try {
        (*shared.task)(index + 1);
      } catch (...) {
        shared.fail();
      }
      // The last one wakes the caller. `shared` outlives this: every thread holds it.
      if (shared.pending.fetch_sub(1, std::memory_order_acq_rel) == 1) shared.pending.notify_all();
      limit = kSpinBetweenRuns;
    }
  }
};

WorkerPool::WorkerPool(int most) : shared_(std::make_shared<Shared>(std::max(0, most))) {}

WorkerPool::~WorkerPool() { release(); }

WorkerPool& WorkerPool::process() {
  // Never destroyed: no destructor at the end of the program has to stop its threads.
  static WorkerPool* const pool = new WorkerPool(255);
  return *pool;
}

int WorkerPool::threads() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return static_cast<int>(shared_->seats.size());
}

void WorkerPool::prepare(int threads) {
  Shared& sh = *shared_;
  std::lock_guard<std::mutex> lock(sh.mutex);
  sh.wanted = std::max(sh.wanted, std::min(threads, sh.most));
  if (sh.making || sh.refused || static_cast<int>(sh.seats.size()) >= sh.wanted) return;
  // One thread makes the others, one after another, and then serves as they do: the caller
  // pays for one.
  sh.allMade.store(false, std::memory_order_relaxed);
  auto seat = std::make_shared<Seat>();
  try {
    const SignalsBlocked blocked;
    std::thread maker([shared = shared_, seat] { Shared::make(shared, seat); });
    sh.sendAway(maker.native_handle());
    maker.detach();
  } catch (...) {
    sh.refused = true;
    return;
  }
  sh.making = true;
  sh.seats.push_back(std::move(seat));
}

int WorkerPool::run(int workers, const std::function<void(int)>& setup,
                    const std::function<void(int)>& task) {
  Shared& sh = *shared_;
  std::lock_guard<std::mutex> running(sh.running);
  // The run counts on the threads being made too: each starts on its task once it is made,
  // while the others already work.
  int helpers = 0;
  if (workers > 1) {
    prepare(workers - 1);
    std::lock_guard<std::mutex> lock(sh.mutex);
    helpers = std::min(workers - 1,
                       sh.making ? sh.wanted : static_cast<int>(sh.seats.size()));
  }
  setup(helpers + 1);
  sh.failure = nullptr;
  sh.task = &task;
  sh.pending.store(helpers, std::memory_order_relaxed);
  std::vector<std::shared_ptr<Seat>> seats;
  {
    std::lock_guard<std::mutex> lock(sh.mutex);
    sh.planned = helpers;
    const std::size_t made = std::min(sh.seats.size(), std::size_t(helpers));
    // The making ended (refused) since the count was taken: the others will not come.
    if (!sh.making) sh.pending.fetch_sub(helpers - static_cast<int>(made), std::memory_order_relaxed);
    seats.assign(sh.seats.begin(), sh.seats.begin() + static_cast<std::ptrdiff_t>(made));
  }
  for (const auto& seat : seats) {
    seat->calls.fetch_add(1, std::memory_order_release);
    seat->calls.notify_one();
  }
  try {
    task(0);
  } catch (...) {
    sh.fail();
  }
  const auto busy = [&] { return sh.pending.load(std::memory_order_acquire) != 0; };
  if (spin(kSpinBetweenRuns, busy))
    for (int left; (left = sh.pending.load(std::memory_order_acquire)) != 0;)
      sh.pending.wait(left, std::memory_order_acquire);
  int ran = helpers + 1;
  {
    std::lock_guard<std::mutex> lock(sh.mutex);
    ran = std::min(ran, static_cast<int>(sh.seats.size()) + 1);
    sh.planned = 0;
  }
  sh.task = nullptr;
  if (sh.failure) std::rethrow_exception(sh.failure);
  return ran;
}

void WorkerPool::release() {
  Shared& sh = *shared_;
  std::lock_guard<std::mutex> running(sh.running);
  std::unique_lock<std::mutex> lock(sh.mutex);
  sh.wanted = 0;
  sh.made.wait(lock, [&] { return !sh.making; });
  for (const auto& seat : sh.seats) {
    seat->released.store(true, std::memory_order_release);
    seat->calls.fetch_add(1, std::memory_order_release);
    seat->calls.notify_one();
  }
  sh.seats.clear();
  sh.refused = false;
}

}  // namespace lq

#include "tables/worker_crew.h"

#include <chrono>

namespace lq::tables {

namespace {

// How long a worker looks for the next job, or the caller for the end of one, before it
// sleeps: the steps of a round follow each other within microseconds, and a sleeping thread
// takes some tens of them to wake.
constexpr auto kSpin = std::chrono::microseconds(200);

void pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Spins while `waiting()` holds, for at most kSpin; whether it still holds.
template <class Waiting>
bool spin(Waiting&& waiting) {
  const auto until = std::chrono::steady_clock::now() + kSpin;
  for (int n = 0; waiting(); ++n) {
    pause();
    if (n % 64 == 63 && std::chrono::steady_clock::now() > until) return waiting();
  }
  return false;
}

}  // namespace

WorkerCrew::WorkerCrew(int threads) {
  for (int w = 1; w < threads; ++w) {
    try {
      others_.emplace_back(&WorkerCrew::serve, this, w);
    } catch (...) {
      // The threads already started stay in use, and size() counts only those.
      break;
    }
  }
}

WorkerCrew::~WorkerCrew() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  started_.notify_all();
  for (std::thread& t : others_) t.join();
}

void WorkerCrew::run(const std::function<void(int)>& job) {
  {
    // Under the lock, so that no worker checks for a job between this and its sleep.
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = &job;
    busy_.store(static_cast<int>(others_.size()), std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_release);
  }
  started_.notify_all();
  job(0);
  if (!spin([this] { return busy_.load(std::memory_order_acquire) != 0; })) return;
  std::unique_lock<std::mutex> lock(mutex_);
  finished_.wait(lock, [this] { return busy_.load(std::memory_order_acquire) == 0; });
}

void WorkerCrew::serve(int worker) {
  long long seen = 0;
  for (;;) {
    const auto fresh = [&] { return generation_.load(std::memory_order_acquire) != seen; };
    if (spin([&] { return !fresh(); })) {
      std::unique_lock<std::mutex> lock(mutex_);
      started_.wait(lock, [&] { return closing_ || fresh(); });
      if (closing_) return;
    }
    seen = generation_.load(std::memory_order_acquire);
    // The job is set before the generation moves on (release), and stays set until every
    // worker has ended it.
    (*job_)(worker);
    if (busy_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      // The last one: the caller may be asleep, or about to be.
      { std::lock_guard<std::mutex> lock(mutex_); }
      finished_.notify_one();
    }
  }
}

}  // namespace lq::tables

/*
 * Posts each job to waiting threads by raising a generation number under the mutex, then counts
 * them back in before `run` returns.
 */
#include "tables/worker_crew.h"

namespace lq::tables {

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
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = &job;
    busy_ = static_cast<int>(others_.size());
    ++generation_;
  }
  started_.notify_all();
  job(0);
  std::unique_lock<std::mutex> lock(mutex_);
  // `job_` points at the caller's object, so every worker must be done with it before returning.
  finished_.wait(lock, [this] { return busy_ == 0; });
  job_ = nullptr;
}

void WorkerCrew::serve(int worker) {
  // From 0, a thread that reaches its wait late still sees generation 1 as new.
  long long seen = 0;
  for (;;) {
    const std::function<void(int)>* job = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      started_.wait(lock, [&] { return closing_ || generation_ != seen; });
      if (closing_) return;
      seen = generation_;
      job = job_;
    }
    (*job)(worker);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --busy_;
    }
    finished_.notify_one();
  }
}

}  // namespace lq::tables

// The workers of one run of permutations, started once and given one job after another: each
// job runs on every worker at once, the calling thread being worker 0, and returns when all
// are done. Starting threads for every step would cost more than a short step itself.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lq::tables {

class WorkerCrew {
 public:
  // Up to `threads` workers: fewer when the system refuses a thread (the results never
  // depend on their number).
  explicit WorkerCrew(int threads);
  ~WorkerCrew();
  WorkerCrew(const WorkerCrew&) = delete;
  WorkerCrew& operator=(const WorkerCrew&) = delete;

  int size() const { return static_cast<int>(others_.size()) + 1; }
  // job(worker) on every worker; `job` must not throw (it keeps its own failure).
  void run(const std::function<void(int)>& job);

 private:
  void serve(int worker);

  std::mutex mutex_;
  std::condition_variable started_, finished_;
  // The job of the current generation; the workers that have not ended it. A worker or the
  // caller waits for a change of either by spinning a while, then asleep.
  const std::function<void(int)>* job_ = nullptr;
  std::atomic<long long> generation_{0};
  std::atomic<int> busy_{0};
  bool closing_ = false;
  std::vector<std::thread> others_;
};

}  // namespace lq::tables

// The workers of one run of permutations: the process's worker pool (stats/worker_pool.h),
// whose threads are made once, in the background, and kept, given one job after another. Each
// job runs on every worker at once, the calling thread being worker 0, and returns when all
// are done.
#pragma once

#include <functional>

namespace lq::tables {

class WorkerCrew {
 public:
  // `threads` workers, the caller among them; the pool begins making the others now.
  explicit WorkerCrew(int threads);
  WorkerCrew(const WorkerCrew&) = delete;
  WorkerCrew& operator=(const WorkerCrew&) = delete;

  int size() const { return size_; }
  // job(worker) on every worker; `job` must not throw (it keeps its own failure). Should the
  // system refuse a thread, its worker's share is left out of every job (the results never
  // depend on the number of workers).
  void run(const std::function<void(int)>& job);

 private:
  int size_;
};

}  // namespace lq::tables

#include "tables/worker_crew.h"

#include <algorithm>

#include "stats/worker_pool.h"

namespace lq::tables {

WorkerCrew::WorkerCrew(int threads) : size_(std::max(1, threads)) {
  if (size_ > 1) WorkerPool::process().prepare(size_ - 1);
}

void WorkerCrew::run(const std::function<void(int)>& job) {
  WorkerPool::process().run(size_, [](int) {}, job);
}

}  // namespace lq::tables

#include "base/targets.h"

#include <atomic>

namespace lq {

namespace {
std::atomic<bool> baselineOnly{false};
}  // namespace

bool avx2Kernels() {
  static const bool available = __builtin_cpu_supports("avx2");
  return available && !baselineOnly.load(std::memory_order_relaxed);
}

void useBaselineKernels(bool baseline) { baselineOnly.store(baseline); }

}  // namespace lq

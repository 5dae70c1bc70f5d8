/*
 * Passes counts through atomics from the computing threads to R's thread, which redraws one
 * console line at intervals.
 */
#include "progress_line.h"

#include <R_ext/Print.h>

namespace lqr {

void ProgressLine::record(long long done, long long total) {
  done_.store(done, std::memory_order_relaxed);
  total_.store(total, std::memory_order_relaxed);
}

void ProgressLine::show() {
  const Clock::time_point now = Clock::now();
  const long long total = total_.load(std::memory_order_relaxed);
  // The total stays 0 until the first record, so this also keeps the division below from a zero
  // divisor.
  if (!enabled_ || total <= 0 || now - start_ < std::chrono::seconds(1) ||
      now - last_ < std::chrono::milliseconds(250))
    return;
  last_ = now;
  const long long done = done_.load(std::memory_order_relaxed);
  REprintf("\rPermutations: %3lld %% (%lld of %lld)", done * 100 / total, done, total);
  shown_ = true;
}

void ProgressLine::clear() {
  // Sixty blanks overwrite the text, and only if some was shown.
  if (shown_) REprintf("\r%60s\r", "");
  shown_ = false;
}

}  // namespace lqr

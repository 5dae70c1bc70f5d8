// The progress of a long run on R's console: "Permutations: 41 % (8200 of 20000)", rewritten
// in place on standard error, shown only once a run has lasted a second, and wiped at the end.
//
// `record` may be called from any thread (the analysis calls it as it goes); `show` and
// `clear` from R's thread only, as they write to R's console.
#pragma once

#include <atomic>
#include <chrono>

namespace lqr {

class ProgressLine {
 public:
  explicit ProgressLine(bool enabled) : enabled_(enabled) {}
  void record(long long done, long long total);
  void show();
  void clear();

 private:
  using Clock = std::chrono::steady_clock;
  bool enabled_;
  bool shown_ = false;
  std::atomic<long long> done_{0}, total_{0};
  Clock::time_point start_ = Clock::now(), last_ = start_;
};

}  // namespace lqr

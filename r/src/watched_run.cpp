#include "watched_run.h"

#include <Rcpp.h>

#include <atomic>
#include <chrono>
#include <future>

namespace lqr {
namespace {

void checkInterrupt(void*) { R_CheckUserInterrupt(); }

// True when R has an interrupt pending; R's jump is caught and the interrupt consumed.
bool userInterrupted() { return R_ToplevelExec(checkInterrupt, nullptr) == FALSE; }

}  // namespace

void runWatched(const std::function<void(const std::function<bool()>& interrupted)>& work,
                const std::function<void()>& watch) {
  std::atomic<bool> interrupted{false};
  const std::function<bool()> poll = [&interrupted] {
    return interrupted.load(std::memory_order_relaxed);
  };
  std::future<void> done = std::async(std::launch::async, [&] { work(poll); });
  // 10 ms between looks: an interrupt is seen at once, the looks cost nothing.
  while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    if (!interrupted.load(std::memory_order_relaxed) && userInterrupted())
      interrupted.store(true, std::memory_order_relaxed);
    if (watch) watch();
  }
  try {
    done.get();
  } catch (...) {
    if (interrupted.load()) throw Rcpp::internal::InterruptedException();
    throw;
  }
  // A run that ended before it saw the flag still answers the user's interrupt.
  if (interrupted.load()) throw Rcpp::internal::InterruptedException();
}

}  // namespace lqr

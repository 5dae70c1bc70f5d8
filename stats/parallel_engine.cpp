#include <cstdlib>
#include <thread>

#include "stats/permutation_loop.h"

namespace lq {

int workerCount() {
  if (const char* text = std::getenv("LINDQVAR_THREADS")) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && n > 0 && n <= 4096) return static_cast<int>(n);
  }
  const unsigned hw = std::thread::hardware_concurrency();
  return hw == 0 ? 1 : static_cast<int>(hw);
}

void runParallel(const Observed& obs, Scratch& s, int nrow, int ncol, int, const Consumer& consume) {
  runSequential(obs, s, nrow, ncol, consume);
}

}  // namespace lq

#include "tables/table_permutations.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <numeric>
#include <thread>

#include "random/ggper2.h"
#include "tables/analysis_result.h"

namespace lq::tables {

namespace {

using Clock = std::chrono::steady_clock;
// The caller is asked whether to stop at least this often while this thread works.
constexpr auto kPollInterval = std::chrono::milliseconds(20);

}  // namespace

ModelTallies runPermutations(const TableStatistics& statistics, int model, long long nperm,
                             const std::vector<double>& observed, int threads,
                             const RunControl& control) {
  const std::size_t size = statistics.size();
  ModelTallies t;
  t.model = model;
  t.permutations = nperm;
  t.below.assign(size, 0);
  t.equal.assign(size, 1);
  t.sum = observed;

  const int k = statistics.shuffleLength(model);
  const std::size_t perPermutation =
      static_cast<std::size_t>(statistics.shufflesPerPermutation(model)) * k;
  double seed = 123457.0;
  std::vector<int> vector(static_cast<std::size_t>(k));
  std::iota(vector.begin(), vector.end(), 1);

  threads = std::max(1, threads);
  // Rounds of permutations: drawn, computed on every worker, tallied; each round's values
  // and vectors stay within some tens of megabytes.
  const std::size_t budget = std::size_t(32) << 20;
  const std::size_t bytesPerPermutation = size * sizeof(double) + perPermutation * sizeof(int);
  const long long byBudget =
      static_cast<long long>(std::max<std::size_t>(1, budget / bytesPerPermutation));
  const long long round = std::max(1LL, std::min<long long>(64LL * threads, byBudget));
  std::vector<int> vectors(static_cast<std::size_t>(std::min(round, std::max(1LL, nperm))) *
                           perPermutation);
  std::vector<double> values(static_cast<std::size_t>(std::min(round, std::max(1LL, nperm))) *
                             size);
  std::vector<TableStatistics::Work> work;
  for (int w = 0; w < threads; ++w) work.push_back(statistics.makeWork());

  auto lastPoll = Clock::now();
  const auto poll = [&] {
    const auto now = Clock::now();
    if (now - lastPoll < kPollInterval) return false;
    lastPoll = now;
    return control.interrupted && control.interrupted();
  };

  for (long long first = 0; first < nperm; first += round) {
    const long long count = std::min(round, nperm - first);
    for (long long p = 0; p < count; ++p)
      for (int s = 0; s < statistics.shufflesPerPermutation(model); ++s) {
        ggper2(seed, k, vector.data());
        std::copy(vector.begin(), vector.end(),
                  vectors.begin() + static_cast<std::ptrdiff_t>(p * perPermutation + s * k));
      }

    std::atomic<long long> next{0};
    std::atomic<bool> stop{false};
    std::exception_ptr failure;
    std::atomic<bool> failed{false};
    const auto compute = [&](int worker, bool polling) {
      try {
        for (long long p; !stop.load(std::memory_order_relaxed) &&
                          (p = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
          statistics.permuted(model, vectors.data() + p * perPermutation,
                              work[static_cast<std::size_t>(worker)],
                              values.data() + p * static_cast<long long>(size));
          if (polling && poll()) stop = true;
        }
      } catch (...) {
        if (!failed.exchange(true)) failure = std::current_exception();
        stop = true;
      }
    };
    const int helpers = static_cast<int>(std::min<long long>(threads, count)) - 1;
    std::vector<std::thread> others;
    for (int w = 1; w <= helpers; ++w) {
      try {
        others.emplace_back(compute, w, false);
      } catch (...) {
        break;  // fewer workers: the results do not depend on their number
      }
    }
    compute(0, true);
    for (auto& th : others) th.join();
    if (failure) std::rethrow_exception(failure);
    if (stop) throw Interrupted{};

    for (long long p = 0; p < count; ++p) {
      const double* v = values.data() + p * static_cast<long long>(size);
      for (std::size_t x = 0; x < size; ++x) {
        const double d = observed[x];
        t.below[x] += v[x] < d;
        t.equal[x] += v[x] == d;
        t.sum[x] = t.sum[x] + v[x];
      }
    }
    if (control.done) control.done(first + count);
    if (control.interrupted && control.interrupted()) throw Interrupted{};
  }
  return t;
}

}  // namespace lq::tables

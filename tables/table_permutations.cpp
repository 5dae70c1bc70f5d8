#include "tables/table_permutations.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <numeric>

#include "random/ggper2.h"
#include "random/ggubfs.h"
#include "random/permute.h"
#include "tables/analysis_result.h"

namespace lq::tables {

namespace {

using Clock = std::chrono::steady_clock;
// The caller is asked whether to stop at least this often while this thread works.
constexpr auto kPollInterval = std::chrono::milliseconds(20);
// Permutations whose shuffles one worker draws at a time.
constexpr long long kBlock = 16;
// Statistics whose tallies one worker takes at a time: few, so that every worker has some,
// each counted and summed in locals and written back once a round.
constexpr std::size_t kTallyColumns = 16;

// The first failure of any worker, and whether the workers are to stop.
struct Stop {
  std::atomic<bool> now{false};
  std::atomic<bool> failed{false};
  std::exception_ptr failure;
  template <class Body>
  void guard(Body&& body) {
    try {
      body();
    } catch (...) {
      if (!failed.exchange(true)) failure = std::current_exception();
      now = true;
    }
  }
};

}  // namespace

// Each round of permutations passes through four steps, the first, third and fourth on every
// worker:
//   1. shuffle: each block of kBlock permutations draws its shuffles from the generator state
//      where the block begins (reached by jumping ahead), applied to the identity;
//   2. compose: the vector each block starts from is the previous block's start composed with
//      the previous block's shuffles (a shuffle only exchanges positions chosen by the draws,
//      so shuffling P gives P composed with the shuffle of the identity);
//   3. compute: every statistic of each permutation, from its block's start composed with its
//      own shuffles: the vectors of the plain sequence of draws;
//   4. tally: each statistic's counts and running sum take the permutations in order.
ModelTallies runPermutations(const TableStatistics& statistics, int model, long long nperm,
                             const std::vector<double>& observed, WorkerCrew& crew,
                             const RunControl& control) {
  const std::size_t size = statistics.size();
  ModelTallies t;
  t.model = model;
  t.permutations = nperm;
  t.below.assign(size, 0);
  t.equal.assign(size, 1);
  t.sum = observed;

  const int n1 = statistics.coding().species, n2 = statistics.coding().sites;
  const int k = permLength(model, n1, n2);
  const int calls = shufflesPerPermutation(model, n1, n2);
  const std::uint64_t draws = drawsPerPermutation(model, n1, n2);
  const std::size_t ks = static_cast<std::size_t>(k);
  const std::size_t perPermutation = static_cast<std::size_t>(calls) * ks;
  double seed = 123457.0;
  std::vector<int> vector(ks);
  std::iota(vector.begin(), vector.end(), 1);

  const int workers = crew.size();
  // Rounds of permutations: drawn, computed, tallied; each round's values and vectors stay
  // within some tens of megabytes.
  const std::size_t budget = std::size_t(32) << 20;
  const std::size_t bytesPerPermutation = size * sizeof(double) + perPermutation * sizeof(int);
  const long long byBudget =
      static_cast<long long>(std::max<std::size_t>(1, budget / bytesPerPermutation));
  const long long round = std::max(1LL, std::min<long long>(64LL * workers, byBudget));
  const long long held = std::min(round, std::max(1LL, nperm));
  const long long mostBlocks = (held + kBlock - 1) / kBlock;
  std::vector<int> shuffles(static_cast<std::size_t>(held) * perPermutation);
  std::vector<int> starts(static_cast<std::size_t>(mostBlocks) * ks);
  std::vector<double> values(static_cast<std::size_t>(held) * size);
  // Each worker makes its own buffers, so that they come from its own part of the heap: the
  // small ones that every permutation writes would otherwise share cache lines with those of
  // other workers.
  std::vector<TableStatistics::Work> work(static_cast<std::size_t>(workers));
  std::vector<std::vector<int>> vectors(static_cast<std::size_t>(workers));
  {
    Stop made;
    crew.run([&](int worker) {
      made.guard([&] {
        work[static_cast<std::size_t>(worker)] = statistics.makeWork();
        vectors[static_cast<std::size_t>(worker)].resize(perPermutation);
      });
    });
    if (made.failure) std::rethrow_exception(made.failure);
  }

  auto lastPoll = Clock::now();
  const auto poll = [&] {
    const auto now = Clock::now();
    if (now - lastPoll < kPollInterval) return false;
    lastPoll = now;
    return control.interrupted && control.interrupted();
  };

  for (long long first = 0; first < nperm; first += round) {
    const long long count = std::min(round, nperm - first);
    const long long blocks = (count + kBlock - 1) / kBlock;
    Stop stop;

    std::atomic<long long> nextBlock{0};
    crew.run([&](int worker) {
      stop.guard([&] {
        std::vector<int>& shuffled = vectors[static_cast<std::size_t>(worker)];
        for (long long b; (b = nextBlock.fetch_add(1, std::memory_order_relaxed)) < blocks;) {
          double s = jumpAhead(seed, static_cast<std::uint64_t>(b * kBlock) * draws);
          std::iota(shuffled.begin(), shuffled.begin() + k, 1);
          for (long long p = b * kBlock; p < std::min(count, (b + 1) * kBlock); ++p)
            for (int c = 0; c < calls; ++c) {
              ggper2(s, k, shuffled.data());
              std::copy(shuffled.begin(), shuffled.begin() + k,
                        shuffles.begin() + static_cast<std::ptrdiff_t>(
                                               static_cast<std::size_t>(p) * perPermutation +
                                               static_cast<std::size_t>(c) * ks));
            }
        }
      });
    });
    if (stop.failure) std::rethrow_exception(stop.failure);

    for (long long b = 0; b < blocks; ++b) {
      int* start = starts.data() + static_cast<std::size_t>(b) * ks;
      std::copy(vector.begin(), vector.end(), start);
      const int* last = shuffles.data() +
                        static_cast<std::size_t>(std::min(count, (b + 1) * kBlock) - 1) *
                            perPermutation +
                        static_cast<std::size_t>(calls - 1) * ks;
      for (std::size_t x = 0; x < ks; ++x) vector[x] = start[last[x] - 1];
    }
    seed = jumpAhead(seed, static_cast<std::uint64_t>(count) * draws);

    std::atomic<long long> next{0};
    crew.run([&](int worker) {
      stop.guard([&] {
        int* own = vectors[static_cast<std::size_t>(worker)].data();
        for (long long p; !stop.now.load(std::memory_order_relaxed) &&
                          (p = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
          const int* start = starts.data() + static_cast<std::size_t>(p / kBlock) * ks;
          const int* shuffled = shuffles.data() + static_cast<std::size_t>(p) * perPermutation;
          for (std::size_t x = 0; x < perPermutation; ++x)
            own[x] = start[shuffled[x] - 1];
          statistics.permuted(model, own, work[static_cast<std::size_t>(worker)],
                              values.data() + static_cast<std::size_t>(p) * size);
          if (worker == 0 && poll()) stop.now = true;
        }
      });
    });
    if (stop.failure) std::rethrow_exception(stop.failure);
    if (stop.now) throw Interrupted{};

    std::atomic<std::size_t> nextColumns{0};
    crew.run([&](int) {
      for (std::size_t from; (from = nextColumns.fetch_add(kTallyColumns)) < size;) {
        const std::size_t to = std::min(size, from + kTallyColumns), n = to - from;
        long long below[kTallyColumns], equal[kTallyColumns];
        double sum[kTallyColumns], d[kTallyColumns];
        for (std::size_t x = 0; x < n; ++x)
          below[x] = t.below[from + x], equal[x] = t.equal[from + x], sum[x] = t.sum[from + x],
          d[x] = observed[from + x];
        for (long long p = 0; p < count; ++p) {
          const double* v = values.data() + static_cast<std::size_t>(p) * size + from;
          for (std::size_t x = 0; x < n; ++x) {
            below[x] += v[x] < d[x];
            equal[x] += v[x] == d[x];
            sum[x] = sum[x] + v[x];
          }
        }
        for (std::size_t x = 0; x < n; ++x)
          t.below[from + x] = below[x], t.equal[from + x] = equal[x], t.sum[from + x] = sum[x];
      }
    });
    if (control.done) control.done(first + count);
    if (control.interrupted && control.interrupted()) throw Interrupted{};
  }
  return t;
}

}  // namespace lq::tables

// The parallel permutation engine: the same permutations, in the same order, on every core.
//
// Permutation p (1-based) draws its numbers from state seed0 * 16807^((p-1) * d) mod 2^31 - 1,
// d being the draws of one permutation under the model, so any block of permutations can start
// its generator by jumping ahead. The permutation vector is shuffled from its previous
// contents, but a shuffle only exchanges positions chosen by the draws: a block turns the
// vector P into P o T, where T is the block's shuffles applied to the identity. The engine
// works in rounds of blocks:
//   1. each block's T, from its draws alone, recording the index of every step (all workers);
//   2. an exclusive prefix composition gives the vector each block starts from (sequential);
//   3. each block replays its permutations from that vector, exchanging the entries at the
//      indexes its shuffle pass recorded (the numbers are drawn once), and records its cells
//      (all workers);
//   4. the records are handed to the consumer in permutation order (sequential), so running
//      sums such as Dmoy receive their terms in the order of the plain loop.
// Each worker owns a Scratch copied from the observed state (so the B-side vectors of models
// 1 and 2 are the observed ones). Buffers are sized once per run: memory does not grow with
// the number of permutations.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "dialogue/build_config.h"
#include "dialogue/errors.h"
#include "random/ggper2.h"
#include "random/ggubfs.h"
#include "random/permute.h"
#include "stats/permutation_loop.h"

namespace lq {

namespace {
// Each worker holds a scratch of about half a megabyte and its share of the records: a bound
// far above any core count keeps a mistyped setting from exhausting the memory.
constexpr int kMostWorkers = 256;
}  // namespace

int workerCount() {
  const unsigned hw = std::thread::hardware_concurrency();
  const int all = hw == 0 ? 1 : std::min(static_cast<int>(hw), kMostWorkers);
  if (const char* text = std::getenv("LINDQVAR_THREADS")) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && n > 0 && n <= kMostWorkers) return static_cast<int>(n);
    // The results are the same for any count, so a mistyped setting need not stop the run.
    std::fprintf(stderr, "%s: warning: LINDQVAR_THREADS=\"%s\" is not a number from 1 to %d; "
                 "using %d threads\n", kBuild.program, printable(text).c_str(), kMostWorkers, all);
  }
  return all;
}

namespace {

// A fixed set of threads that run the tasks of one batch, the calling thread among them.
class WorkerPool {
 public:
  explicit WorkerPool(int workers) {
    for (int w = 1; w < workers; ++w) threads_.emplace_back([this, w] { loop(w); });
  }
  ~WorkerPool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
  }

  // Starts task(i, worker) for i = 0..count-1 on the other threads; the caller may do other
  // work before it joins them with finish(). `task` must live until then.
  void begin(int count, const std::function<void(int, int)>& task) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      task_ = &task;
      count_ = count;
      next_.store(0);
      pending_ = static_cast<int>(threads_.size()) + 1;
      ++generation_;
    }
    wake_.notify_all();
  }
  // Takes the tasks still waiting, then returns when all are done.
  void finish() {
    work(0);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
  }
  void run(int count, const std::function<void(int, int)>& task) {
    begin(count, task);
    finish();
  }

 private:
  void work(int worker) {
    for (int i; (i = next_.fetch_add(1)) < count_;) (*task_)(i, worker);
    std::lock_guard<std::mutex> lock(mutex_);
    if (--pending_ == 0) done_.notify_all();
  }
  void loop(int worker) {
    unsigned long seen = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) return;
        seen = generation_;
      }
      work(worker);
    }
  }

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(int, int)>* task_ = nullptr;
  int count_ = 0;
  std::atomic<int> next_{0};
  int pending_ = 0;
  unsigned long generation_ = 0;
  bool stopping_ = false;
};

// A fixed array that is not zeroed when made.
template <class T>
struct Buffer {
  std::unique_ptr<T[]> data;
  void allocate(std::size_t n) { data.reset(new T[n]); }
  T* get() const { return data.get(); }
  T& operator[](std::size_t i) const { return data[i]; }
};

// The shuffles of `count` permutations applied to `t`, drawing exactly as permute does and
// recording every index chosen, for the replay.
void shuffles(const Observed& obs, double& seed, int count, int* t, std::uint16_t* record) {
  const int n1 = obs.n1, n2 = obs.n2;
  for (int p = 0; p < count; ++p) switch (obs.model) {
      case 1:
        for (int i = 0; i < n1; ++i) ggper2Recording(seed, n2, t, record);
        break;
      case 2: ggper2Recording(seed, n2, t, record); break;
      case 3:
        for (int j = 0; j < n2; ++j) ggper2Recording(seed, n1, t, record);
        break;
      default: ggper2Recording(seed, n1, t, record); break;
    }
}

}  // namespace

void runParallel(const Observed& obs, Scratch& s, int nrow, int ncol, int threads,
                 const Consumer& consume) {
  const int nperm = obs.nperm;
  const int k = permLength(obs.model, obs.n1, obs.n2);
  const std::uint64_t draws = drawsPerPermutation(obs.model, obs.n1, obs.n2);
  const double seed0 = s.seed;
  const bool groups = obs.method >= 3;
  const std::size_t cellsPerPerm = static_cast<std::size_t>(nrow) * ncol;

  // Rounds of equal blocks, so that no round ends with one worker busy alone. A round's
  // records (every cell of every permutation) stay within a few megabytes, which bounds the
  // memory whatever the number of permutations.
  const int perRound = threads * 16;
  const std::size_t recordBytes = cellsPerPerm * (sizeof(double) + 1) + 3 * sizeof(double) +
                                  draws * sizeof(std::uint16_t);
  const std::size_t budget = std::size_t(8) << 20;
  const int largest = static_cast<int>(
      std::clamp<std::size_t>(budget / (std::size_t(perRound) * 2 * recordBytes), 1, 512));
  // In 64 bits: nperm may be as large as a 32-bit integer goes.
  const long long many = nperm, round = perRound;
  const long long sizing = std::max(1LL, (many + round * largest - 1) / (round * largest));
  const int blockSize = static_cast<int>(std::max(1LL, (many + sizing * round - 1) / (sizing * round)));
  const int blocks = static_cast<int>((many + blockSize - 1) / blockSize);
  const int roundBlocks = std::min(blocks, perRound);

  // Each worker copies the observed scratch in its own thread, at its first block: the copies
  // (and their first touch of memory) proceed side by side.
  std::vector<std::unique_ptr<Scratch>> scratch(threads);

  struct Slot {
    std::vector<int> shuffle, start;  // T of the block, and the vector it starts from
    // Written before they are read: left uninitialised, their pages first touched by the
    // workers that fill them.
    Buffer<std::uint16_t> indexes;  // every index its shuffles chose, in order
    Buffer<double> cells;
    Buffer<unsigned char> counts;
    Buffer<double> G, Chi2, F;
  };
  // Two sets of slots: the workers fill one round while the calling thread tallies the other.
  std::vector<Slot> slots[2];
  for (auto& set : slots) {
    set.resize(roundBlocks);
    for (Slot& slot : set) {
      slot.shuffle.resize(k), slot.start.resize(k);
      slot.indexes.allocate(draws * blockSize + 1);
      slot.cells.allocate(cellsPerPerm * blockSize + 1);
      slot.counts.allocate(groups ? cellsPerPerm * blockSize + 1 : 1);
      slot.G.allocate(blockSize), slot.Chi2.allocate(blockSize), slot.F.allocate(blockSize);
    }
  }
  const auto firstOf = [&](int block) { return block * blockSize + 1; };
  const auto sizeOf = [&](int block) { return std::min(blockSize, nperm - block * blockSize); };
  const auto stateAt = [&](long long iperm) {
    return jumpAhead(seed0, static_cast<std::uint64_t>(iperm - 1) * draws);
  };
  const int rounds = (blocks + roundBlocks - 1) / roundBlocks;
  const auto blocksIn = [&](int round) { return std::min(roundBlocks, blocks - round * roundBlocks); };

  // Phase 1 for one block: its shuffles from the identity.
  const auto shuffleBlock = [&](int round, int b) {
    Slot& slot = slots[round % 2][b];
    for (int i = 0; i < k; ++i) slot.shuffle[i] = i + 1;
    double seed = stateAt(firstOf(round * roundBlocks + b));
    shuffles(obs, seed, sizeOf(round * roundBlocks + b), slot.shuffle.data(), slot.indexes.get());
  };
  // Phase 2 for a round: the vector each block starts from.
  std::vector<int> carry(s.perm, s.perm + k);
  const auto startVectors = [&](int round) {
    for (int b = 0; b < blocksIn(round); ++b) {
      Slot& slot = slots[round % 2][b];
      slot.start = carry;
      for (int i = 0; i < k; ++i) carry[i] = slot.start[slot.shuffle[i] - 1];
    }
  };
  // Phase 3 for one block: its permutations' statistics.
  const auto replayBlock = [&](int round, int b, int worker) {
    Slot& slot = slots[round % 2][b];
    if (!scratch[worker]) scratch[worker] = std::make_unique<Scratch>(s);
    Scratch& w = *scratch[worker];
    const int block = round * roundBlocks + b;
    std::copy(slot.start.begin(), slot.start.end(), w.perm);
    // The block's numbers were drawn once, by its shuffle pass: replay their indexes.
    w.recordedShuffles = slot.indexes.get();
    PermutedStatistics p;
    for (int n = 0; n < sizeOf(block); ++n) {
      permutedStatistics(obs, w, nrow, ncol, slot.cells.get() + n * cellsPerPerm,
                         groups ? slot.counts.get() + n * cellsPerPerm : nullptr, p);
      slot.G[n] = p.G, slot.Chi2[n] = p.Chi2, slot.F[n] = p.F;
    }
    w.recordedShuffles = nullptr;
  };
  // Phase 4 for a round: the records in permutation order.
  const auto tallyRound = [&](int round) {
    for (int b = 0; b < blocksIn(round); ++b) {
      const Slot& slot = slots[round % 2][b];
      const int block = round * roundBlocks + b;
      PermutedStatistics p;
      for (int n = 0; n < sizeOf(block); ++n) {
        p.cells = slot.cells.get() + n * cellsPerPerm;
        p.counts = groups ? slot.counts.get() + n * cellsPerPerm : nullptr;
        p.G = slot.G[n], p.Chi2 = slot.Chi2[n], p.F = slot.F[n];
        consume(firstOf(block) + n, p);
      }
    }
  };

  WorkerPool pool(threads);
  pool.run(blocksIn(0), [&](int b, int) { shuffleBlock(0, b); });
  startVectors(0);
  for (int round = 0; round < rounds; ++round) {
    // One batch: the replays of this round, then the shuffles of the next. The next round's
    // shuffles go into the other set's `shuffle` vectors, which the tally pass never reads.
    const int replays = blocksIn(round);
    const int next = round + 1 < rounds ? blocksIn(round + 1) : 0;
    const std::function<void(int, int)> batch = [&](int task, int worker) {
      if (task < replays)
        replayBlock(round, task, worker);
      else
        shuffleBlock(round + 1, task - replays);
    };
    pool.begin(replays + next, batch);
    try {
      if (round > 0) tallyRound(round - 1);
    } catch (...) {
      pool.finish();  // the workers still use `batch`
      throw;
    }
    pool.finish();
    if (next > 0) startVectors(round + 1);
  }
  tallyRound(rounds - 1);
  // Leave the state the plain loop would have left.
  std::copy(carry.begin(), carry.end(), s.perm);
  s.seed = stateAt(static_cast<long long>(nperm) + 1);
}

}  // namespace lq

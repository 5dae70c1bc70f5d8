// The parallel permutation engine: the same permutations, in the same order, on every core.
//
// Permutation p (1-based) draws its numbers from state seed0 * 16807^((p-1) * d) mod 2^31 - 1,
// d being the draws of one permutation under the model, so any block of permutations can start
// its generator by jumping ahead. The permutation vector is shuffled from its previous
// contents, but a shuffle only exchanges positions chosen by the draws: a block turns the
// vector P into P o T, where T is the block's shuffles applied to the identity. The engine
// works in rounds of blocks:
//   1. each block's T, from its draws alone (all workers);
//   2. an exclusive prefix composition gives the vector each block starts from (sequential);
//   3. each block replays its permutations from that vector and state, recording its cells
//      (all workers);
//   4. the records are handed to the consumer in permutation order (sequential), so running
//      sums such as Dmoy receive their terms in the order of the plain loop.
// Each worker owns a Scratch copied from the observed state (so the B-side vectors of models
// 1 and 2 are the observed ones). Buffers are sized once per run: memory does not grow with
// the number of permutations.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "random/ggper2.h"
#include "random/ggubfs.h"
#include "random/permute.h"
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

  // Runs task(i, worker) for i = 0..count-1 and returns when all are done.
  void run(int count, const std::function<void(int, int)>& task) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      task_ = &task;
      count_ = count;
      next_.store(0);
      pending_ = static_cast<int>(threads_.size()) + 1;
      ++generation_;
    }
    wake_.notify_all();
    work(0);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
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

// The shuffles of `count` permutations applied to `t`, drawing exactly as permute does.
void shuffles(const Observed& obs, double& seed, int count, int* t) {
  const int n1 = obs.n1, n2 = obs.n2;
  for (int p = 0; p < count; ++p) switch (obs.model) {
      case 1:
        for (int i = 0; i < n1; ++i) ggper2(seed, n2, t);
        break;
      case 2: ggper2(seed, n2, t); break;
      case 3:
        for (int j = 0; j < n2; ++j) ggper2(seed, n1, t);
        break;
      default: ggper2(seed, n1, t); break;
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

  // Rounds of equal blocks, at most 512 permutations each, so that no round ends with one
  // worker busy alone.
  const int perRound = threads * 4;
  const int rounds = std::max(1, (nperm + perRound * 512 - 1) / (perRound * 512));
  const int blockSize = std::max(1, (nperm + rounds * perRound - 1) / (rounds * perRound));
  const int blocks = (nperm + blockSize - 1) / blockSize;
  const int roundBlocks = std::min(blocks, perRound);

  std::vector<std::unique_ptr<Scratch>> scratch;
  for (int w = 0; w < threads; ++w) scratch.push_back(std::make_unique<Scratch>(s));

  struct Slot {
    std::vector<int> shuffle, start;  // T of the block, and the vector it starts from
    std::vector<double> cells;
    std::vector<unsigned char> counts;
    std::vector<double> G, Chi2, F;
  };
  std::vector<Slot> slots(roundBlocks);
  for (Slot& slot : slots) {
    slot.shuffle.resize(k), slot.start.resize(k);
    slot.cells.resize(cellsPerPerm * blockSize + 1);
    slot.counts.resize(groups ? cellsPerPerm * blockSize + 1 : 1);
    slot.G.resize(blockSize), slot.Chi2.resize(blockSize), slot.F.resize(blockSize);
  }
  const auto firstOf = [&](int block) { return block * blockSize + 1; };
  const auto sizeOf = [&](int block) { return std::min(blockSize, nperm - block * blockSize); };
  const auto stateAt = [&](int iperm) {
    return jumpAhead(seed0, static_cast<std::uint64_t>(iperm - 1) * draws);
  };

  std::vector<int> carry(s.perm, s.perm + k);  // the vector before the round's first block
  WorkerPool pool(threads);
  for (int first = 0; first < blocks; first += roundBlocks) {
    const int inRound = std::min(roundBlocks, blocks - first);

    pool.run(inRound, [&](int b, int) {
      Slot& slot = slots[b];
      for (int i = 0; i < k; ++i) slot.shuffle[i] = i + 1;
      double seed = stateAt(firstOf(first + b));
      shuffles(obs, seed, sizeOf(first + b), slot.shuffle.data());
    });

    for (int b = 0; b < inRound; ++b) {
      Slot& slot = slots[b];
      slot.start = carry;
      for (int i = 0; i < k; ++i) carry[i] = slot.start[slot.shuffle[i] - 1];
    }

    pool.run(inRound, [&](int b, int worker) {
      Slot& slot = slots[b];
      Scratch& w = *scratch[worker];
      std::copy(slot.start.begin(), slot.start.end(), w.perm);
      w.seed = stateAt(firstOf(first + b));
      PermutedStatistics p;
      for (int n = 0; n < sizeOf(first + b); ++n) {
        permutedStatistics(obs, w, nrow, ncol, slot.cells.data() + n * cellsPerPerm,
                           groups ? slot.counts.data() + n * cellsPerPerm : nullptr, p);
        slot.G[n] = p.G, slot.Chi2[n] = p.Chi2, slot.F[n] = p.F;
      }
    });

    for (int b = 0; b < inRound; ++b) {
      const Slot& slot = slots[b];
      PermutedStatistics p;
      for (int n = 0; n < sizeOf(first + b); ++n) {
        p.cells = slot.cells.data() + n * cellsPerPerm;
        p.counts = groups ? slot.counts.data() + n * cellsPerPerm : nullptr;
        p.G = slot.G[n], p.Chi2 = slot.Chi2[n], p.F = slot.F[n];
        consume(firstOf(first + b) + n, p);
      }
    }
  }
  // Leave the state the plain loop would have left.
  std::copy(carry.begin(), carry.end(), s.perm);
  s.seed = stateAt(nperm + 1);
}

}  // namespace lq

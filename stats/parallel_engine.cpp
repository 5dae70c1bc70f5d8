// The parallel permutation engine: the same permutations, in the same order, on every core.
//
// Permutation p (1-based) draws its numbers from state seed0 * 16807^((p-1) * d) mod 2^31 - 1,
// d being the draws of one permutation under the model, so any block of permutations can start
// its generator by jumping ahead. The permutation vector is shuffled from its previous
// contents, but a shuffle only exchanges positions chosen by the draws: a block turns the
// vector P into P o T, where T is the block's shuffles applied to the identity. Each block
// passes through four steps:
//   1. shuffle: T from the block's draws alone (any worker);
//   2. compose: the vector the block starts from is the previous block's start composed with
//      the previous T (in block order);
//   3. replay: the block's permutations from that start (any worker). The shuffle step keeps
//      the vector every shuffle call leaves (what the block's shuffles so far make of the
//      identity), so the replay draws nothing and exchanges nothing: each call's vector is the
//      start composed with its map, a gather (under models 1 and 3, whose permutations make
//      many calls, the start is applied to A once for the block, as presence words when the
//      data are 0 and 1, and the maps index that).
//      Only when the maps of one permutation would take more than kKeptMapBytes does the
//      replay draw again from the block's generator state. Under methods 3 and 5 the replay
//      takes eight permutations at a time: their presences made one after another, their sums
//      then side by side, each in a lane of its own (prod2Lanes, stats/prod2.h), where one
//      permutation's additions wait on each other. The replay records every permutation's
//      cells;
//   4. tally: the records go to the consumer in block order, so running sums such as Dmoy
//      receive their terms in the order of the plain loop. One worker at a time tallies, a run
//      of replayed blocks in one step; with many workers, while other steps are there, the
//      tally waits for a few blocks, so that taking it costs little next to its work. The last
//      permutations go in smaller blocks, so that the workers end close together. Tallies that
//      do not depend on the order are kept by the replaying worker instead (`unordered`): then
//      the records hold nothing and the tally only numbers the permutations in order.
// There is no barrier between the steps: every worker takes whichever step is ready, from a
// ring of slots that bounds the memory whatever the number of permutations. A block's maps
// belong to the worker that shuffled it, which replays the block itself when its start is
// there (the maps stay in its core's cache), holding at most four such blocks; an idle worker
// replays another's, and a late shuffle (its worker set aside by the system) is made a second
// time. A worker with no step sleeps until it is woken by name for one; once every block is
// replayed or being replayed, a worker with no step goes (the tallies left are one worker's).
// Each worker owns a Scratch copied from the observed state (so the B-side vectors of models 1
// and 2 are the observed ones). The workers are the threads of a pool (stats/worker_pool.h)
// with the caller as worker 0, and what they write is kept from one run to the next.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>


#include "base/build_config.h"
#include "base/errors.h"
#include "base/methods.h"
#include "base/run_stages.h"
#include "random/ggubfs.h"
#include "random/permute.h"
#include "stats/parallel_engine.h"
#include "stats/permutation_loop.h"
#include "stats/prod1.h"
#include "stats/prod2.h"
#include "stats/worker_pool.h"

namespace lq {

WorkerChoice chooseWorkers() {
  const unsigned hw = std::thread::hardware_concurrency();
  const int all = hw == 0 ? 1 : std::min(static_cast<int>(hw), kMostWorkers);
  WorkerChoice choice{all, {}};
  if (const char* text = std::getenv("LINDQVAR_THREADS")) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && n > 0 && n <= kMostWorkers) {
      choice.count = static_cast<int>(n);
    } else {
      choice.warning = "LINDQVAR_THREADS=\"" + printable(text) + "\" is not a number from 1 to " +
                       std::to_string(kMostWorkers) + "; using " + std::to_string(all) +
                       " threads";
    }
  }
  return choice;
}

int workerCount() { return chooseWorkers().count; }

namespace {

// Workers write their own data side by side: what two of them write at the same time must not
// share a cache line (each write would take the line from the other core).
constexpr std::size_t kLine = 64;

// A fixed array of plain values that is not zeroed when made: its pages are first touched by
// the worker that fills them. It takes whole cache lines, so that no other buffer shares one.
template <class T>
struct Buffer {
  struct Free {
    void operator()(T* p) const { ::operator delete[](p, std::align_val_t(kLine)); }
  };
  std::unique_ptr<T[], Free> data;
  void allocate(std::size_t n) {
    const std::size_t bytes = (n * sizeof(T) + kLine - 1) / kLine * kLine;
    data.reset(static_cast<T*>(::operator new[](bytes, std::align_val_t(kLine))));
  }
  T* get() const { return data.get(); }
  T& operator[](std::size_t i) const { return data[i]; }
};

// What one block needs between its steps: its records are parts of the engine's ring.
struct Slot {
  int* start = nullptr;  // the vector the block starts from
  double* cells = nullptr;
  unsigned char* counts = nullptr;
  double *G = nullptr, *Chi2 = nullptr, *F = nullptr;
  int copies = 0;          // shuffles of it begun (a second when the first is late)
  bool shuffled = false;   // one of them finished: owner and held say whose maps it has
  int owner = 0, held = 0;
  bool replaying = false;  // taken for replay
  bool replayed = false;
};

// What a worker's steps write: its scratch, A with the start of the block it replays
// applied, and the shuffles (T and the maps) of the blocks it shuffled and has not yet seen
// replayed. The worker that shuffled a block replays it when it can, so that its maps stay in
// the core's own cache. It holds four: with two, one block whose shuffle was late (its worker
// set aside by the system) left every other worker holding two blocks it could not replay and
// none free to shuffle that block again, asleep until the late one came back (measured at 15
// workers on a loaded host: W2 4 % and W3 7 % slower than with three or four).
// Made by the worker itself, on cache lines of its own: the scratch's own fields are written
// at every permutation.
struct alignas(kLine) WorkerMemory {
  static constexpr int kHeld = 4;
  Scratch scratch;
  Grid<double> source;
  std::vector<std::uint64_t> words;  // or the presence words of that A (applyStartWords)
  std::vector<int> composed[kHeld];  // a block's shuffles applied to the identity (T)
  Buffer<unsigned char> maps[kHeld];
  std::size_t mapBytes[kHeld] = {};
  std::vector<double> cells;  // a permutation's, when they go to the unordered tallies
  std::vector<std::uint64_t> laneWords;  // the presences of permutations replayed side by side
  std::vector<unsigned char> counts;
};

// The memory of the engine's runs, kept from one run of the process to the next (they take
// turns): a run that fits in it touches no new page, and none is given back at the end of a
// run, where every core would give back its own at once (each page freed costs about a
// microsecond here, and the cores' frees wait for each other). The system takes it all back
// when the process ends.
struct KeptMemory {
  std::mutex inUse;  // held by the run
  std::vector<std::unique_ptr<WorkerMemory>> workers;
  Buffer<unsigned char> ring;
  std::size_t ringBytes = 0;
};

KeptMemory& keptMemory() {
  static KeptMemory* const kept = new KeptMemory;  // never destroyed, like the pool's threads
  return *kept;
}

// A worker's part of one run: its memory, whether its scratch holds this run's observed state
// yet, and the blocks it holds.
struct alignas(kLine) Crew {
  static constexpr int kHeld = WorkerMemory::kHeld;
  WorkerMemory* memory = nullptr;
  bool copied = false;
  long long held[kHeld];  // the block in each, or -1
  std::condition_variable wake;  // its own: a worker is woken for a step it can take
  bool asleep = false;
  Crew() { std::fill(std::begin(held), std::end(held), -1LL); }
};

class Engine {
 public:
  Engine(const Observed& obs, Scratch& s, int nrow, int ncol, int threads, const Consumer& consume,
         const WorkerConsumer& unordered, KeptMemory& kept)
      : obs_(obs), s_(s), consume_(consume), unordered_(unordered), threads_(threads),
        k_(permLength(obs.model, obs.n1, obs.n2)),
        draws_(drawsPerPermutation(obs.model, obs.n1, obs.n2)),
        mapBytes_(mapBytesPerPermutation(obs.model, obs.n1, obs.n2) <= kKeptMapBytes
                      ? mapBytesPerPermutation(obs.model, obs.n1, obs.n2)
                      : 0),
        seed0_(s.seed), groups_(testsGroups(obs.method)),
        cellsPerPerm_(static_cast<std::size_t>(nrow) * ncol), nrow_(nrow), ncol_(ncol),
        carry_(s.perm.begin(), s.perm.begin() + k_), crew_(threads) {
    profile_.assign(static_cast<std::size_t>(threads_), WorkerTimes{});
    // Room for every worker, made here: a vector that grows on a worker's thread frees the
    // caller's block there, which the allocator then hands to that worker's own data.
    sleepers_.reserve(static_cast<std::size_t>(threads_));
    size();
    slots_.resize(static_cast<std::size_t>(slotCount_));
    slotOfBlock_.assign(static_cast<std::size_t>(slotCount_), 0);
    // The slot freed last is taken first: the slots in use stay few and warm in the caches
    // (their pages are touched only when a late block makes the others run further ahead).
    for (long long n = slotCount_; n-- > 0;) freeSlots_.push_back(static_cast<int>(n));
    // Every slot's records in one allocation, not zeroed: it costs next to nothing to make,
    // and only the pages of the slots in use are ever touched, each first by the worker that
    // fills it. (Hundreds of allocations, each header on a page of its own, took most of a
    // millisecond on the caller's thread before any worker started.) A ring kept from an
    // earlier run serves when it is large enough.
    const auto lines = [](std::size_t bytes) { return (bytes + kLine - 1) / kLine * kLine; };
    const std::size_t records = cellsPerPerm_ * static_cast<std::size_t>(blockSize_) + 1;
    const std::size_t cellBytes = lines(records * sizeof(double));
    const std::size_t countBytes = groups_ ? lines(records) : 0;
    const std::size_t statBytes = lines(static_cast<std::size_t>(blockSize_) * sizeof(double));
    const std::size_t startBytes = lines(static_cast<std::size_t>(k_) * sizeof(int));
    const std::size_t slotBytes = cellBytes + countBytes + 3 * statBytes + startBytes;
    const std::size_t ringBytes = slotBytes * slots_.size();
    if (kept.ringBytes < ringBytes) {
      kept.ring.data.reset();
      kept.ring.allocate(ringBytes);
      kept.ringBytes = ringBytes;
    }
    unsigned char* const ring = kept.ring.get();
    if (kept.workers.size() < crew_.size()) kept.workers.resize(crew_.size());
    keptWorkers_ = kept.workers.data();
    for (std::size_t n = 0; n < slots_.size(); ++n) {
      unsigned char* part = ring + n * slotBytes;
      const auto take = [&part](std::size_t bytes) {
        void* p = part;
        part += bytes;
        return p;
      };
      Slot& slot = slots_[n];
      slot.cells = static_cast<double*>(take(cellBytes));
      slot.counts = static_cast<unsigned char*>(take(countBytes));
      slot.G = static_cast<double*>(take(statBytes));
      slot.Chi2 = static_cast<double*>(take(statBytes));
      slot.F = static_cast<double*>(take(statBytes));
      slot.start = static_cast<int*>(take(startBytes));
    }
  }

  // After every worker's part: the state the plain loop would have left.
  void finish() {
    if (failure_) std::rethrow_exception(failure_);
    if (profiling())
      printProfile(seconds(std::chrono::steady_clock::now() - begin_));
    std::copy(carry_.begin(), carry_.end(), s_.perm.begin());
    s_.seed = stateAt(static_cast<long long>(obs_.nperm) + 1);
  }

 private:
  // Blocks small enough that every worker gets many (the last ones then end close together)
  // and that a block's maps stay in the cache of the core that shuffles and replays it, large
  // enough that taking one costs little next to its work; the ring's records of cells stay
  // within a few megabytes.
  void size() {
    const long long ring = 4LL * threads_;
    recordBytes_ = cellsPerPerm_ * (sizeof(double) + 1) + 3 * sizeof(double);
    const std::size_t budget = std::size_t(16) << 20;
    const long long byBudget = static_cast<long long>(
        std::clamp<std::size_t>(budget / (std::size_t(ring) * recordBytes_), 1, 512));
    const long long byCache = static_cast<long long>(
        mapBytes_ > 0 ? std::max<std::size_t>(1, kMapsInCache / mapBytes_) : 512);
    // In 64 bits: nperm may be as large as a 32-bit integer goes.
    const long long many = obs_.nperm;
    const long long bySpread = std::max(1LL, many / (64LL * threads_));
    blockSize_ = std::min({byBudget, byCache, bySpread});
    // The last permutations, about a block a worker, go in blocks of half the size: the
    // workers' last steps then end closer together.
    tailSize_ = std::max(1LL, blockSize_ / 2);
    fullBlocks_ = std::max(0LL, many - threads_ * blockSize_) / blockSize_;
    const long long tail = many - fullBlocks_ * blockSize_;
    blocks_ = fullBlocks_ + (tail + tailSize_ - 1) / tailSize_;
    // As many slots as the budget holds, up to 16 a worker: the more finished blocks the ring
    // can keep behind one that is late (a worker the system set aside for a while), the longer
    // the others go on.
    const long long byRoom = static_cast<long long>(
        budget / (std::size_t(blockSize_) * recordBytes_ + 1));
    slotCount_ = std::min(std::clamp(byRoom, ring, 4 * ring), blocks_);
    // With few workers the tally keeps up block by block, and a batch would only leave the
    // records to cool (measured: W1 and W2 a little slower at 8 workers); with many, its lock
    // rounds and the blocks held back behind it grow with the workers (W2 at 15 workers under
    // load: 39 to 35 ms with batches of 8). Far fewer blocks than the ring holds, either way.
    tallyBatch_ = std::min(std::clamp<long long>(threads_ - 8, 1, 8),
                           std::max(1LL, slotCount_ / 16));
  }

  // Blocks [0, fullBlocks_) of blockSize_ permutations, then blocks of tailSize_ (the last
  // one perhaps shorter).
  long long firstOf(long long block) const {
    return block < fullBlocks_ ? block * blockSize_ + 1
                               : fullBlocks_ * blockSize_ + (block - fullBlocks_) * tailSize_ + 1;
  }
  int sizeOf(long long block) const {
    const long long size = block < fullBlocks_ ? blockSize_ : tailSize_;
    return static_cast<int>(std::min<long long>(size, obs_.nperm - firstOf(block) + 1));
  }
  double stateAt(long long iperm) const {
    return jumpAhead(seed0_, static_cast<std::uint64_t>(iperm - 1) * draws_);
  }
  // The slot of a block taken and not yet tallied (written under the lock when it is taken,
  // before any step of it).
  Slot& slotOf(long long block) {
    const int slot = slotOfBlock_[static_cast<std::size_t>(block % slotCount_)];
    return slots_[static_cast<std::size_t>(slot)];
  }

  enum class Step { none, shuffle, replay, tally };

  // Whether every block is replayed or taken for replay (under the lock).
  bool onlyTalliesLeft() {
    if (nextShuffle_ < blocks_ || composed_ < blocks_) return false;
    for (long long b = replayedUpTo_; b < blocks_; ++b)
      if (!slotOf(b).replaying && !slotOf(b).replayed) return false;
    return true;
  }

  // The tally of blocks [tallied_, tallyEnd_), when at least `least` are replayed in a row.
  bool takeTally(long long least, long long& block) {
    if (tallying_ || replayedUpTo_ - tallied_ < least) return false;
    tallying_ = true;
    block = tallied_;
    tallyEnd_ = std::min(replayedUpTo_, tallied_ + 4 * tallyBatch_);
    return true;
  }
  // The blocks the tally waits for while other steps are there: none when the last blocks are
  // handed out or the ring is nearly full.
  long long tallyBatch() const {
    return nextShuffle_ == blocks_ || freeSlots_.size() < static_cast<std::size_t>(threads_)
               ? 1
               : tallyBatch_;
  }

  // The step a worker takes next, under the lock: the tally first when its batch is ready (it
  // is the one sequential step and frees the slots), then the replay of a block the worker
  // shuffled itself, then a new block to shuffle, and when none of these is there the replay
  // of another worker's block (at the end of the run, or behind a stalled block), then the
  // tally of any block ready. A block whose shuffle is late
  // (more blocks than workers taken after it, none replayed until it is there: its worker was
  // set aside by the system) is shuffled a second time, from the same draws, by a worker that
  // has room; the first to finish gives the block its maps.
  Step choose(int worker, long long& block, int& held) {
    if (takeTally(tallyBatch(), block)) return Step::tally;
    Crew& me = crew_[static_cast<std::size_t>(worker)];
    long long mine = -1;
    for (long long b : me.held)
      if (b >= 0 && b < composed_ && !slotOf(b).replaying && (mine < 0 || b < mine)) mine = b;
    if (mine >= 0) {
      block = mine;
      slotOf(block).replaying = true;
      if (onlyTalliesLeft()) wakeAll();
      return Step::replay;
    }
    held = -1;
    for (int h = 0; h < Crew::kHeld; ++h)
      if (me.held[h] < 0) held = h;
    const auto again = [&](long long b) {  // a second shuffle of block b
      Slot& slot = slotOf(b);
      if (slot.shuffled || slot.copies > 1) return false;
      ++slot.copies, ++repeated_;
      block = b;
      me.held[held] = b;
      return true;
    };
    if (held >= 0) {
      if (nextShuffle_ - composed_ > threads_ && again(composed_)) return Step::shuffle;
      if (nextShuffle_ < blocks_ && !freeSlots_.empty()) {
        block = nextShuffle_++;
        slotOfBlock_[static_cast<std::size_t>(block % slotCount_)] = freeSlots_.back();
        freeSlots_.pop_back();
        Slot& slot = slotOf(block);
        slot.copies = 1, slot.shuffled = false;
        me.held[held] = block;
        return Step::shuffle;
      }
    }
    for (long long b = tallied_; b < composed_; ++b)
      if (!slotOf(b).replaying && !slotOf(b).replayed) {
        block = b;
        slotOf(block).replaying = true;
        // The sleepers go now, while the last replays and tallies run.
        if (onlyTalliesLeft()) wakeAll();
        return Step::replay;
      }
    if (takeTally(1, block)) return Step::tally;
    if (held >= 0)
      for (long long b = composed_; b < nextShuffle_; ++b)
        if (again(b)) return Step::shuffle;
    return Step::none;
  }

  // Worker `worker`'s part of the run (all workers at once, worker 0 on the caller's thread).
 public:
  void work(int worker) {
    WorkerTimes& times = profile_[static_cast<std::size_t>(worker)];
    {
      // Only this worker writes its element; the others read its memory after its first step.
      std::unique_ptr<WorkerMemory>& memory = keptWorkers_[worker];
      if (!memory) memory = std::make_unique<WorkerMemory>();
      crew_[static_cast<std::size_t>(worker)].memory = memory.get();
    }
    std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
    lockSoon(lock);
    while (!failure_ && tallied_ < blocks_) {
      long long block = 0;
      int held = 0;
      const Step step = choose(worker, block, held);
      if (step == Step::none) {
        // Every block replayed or being replayed: what is left are tallies, which one worker
        // at a time takes (the one that finishes a step finds them). The others go, instead of
        // sleeping until the end of the run.
        if (onlyTalliesLeft()) break;
        Crew& me = crew_[static_cast<std::size_t>(worker)];
        me.asleep = true;
        sleepers_.push_back(worker);
        const auto asleep = std::chrono::steady_clock::now();
        // Woken by name for a step it can take; the time limit only bounds a wake missed.
        me.wake.wait_for(lock, std::chrono::milliseconds(2));
        times.waiting += seconds(std::chrono::steady_clock::now() - asleep);
        if (me.asleep) {
          me.asleep = false;
          sleepers_.erase(std::find(sleepers_.begin(), sleepers_.end(), worker));
        }
        continue;
      }
      lock.unlock();
      try {
        const auto start = std::chrono::steady_clock::now();
        if (step == Step::shuffle) shuffleBlock(block, worker, held);
        else if (step == Step::replay) replayBlock(block, worker);
        else tallyBlocks(block, tallyEnd_);
        const double took = seconds(std::chrono::steady_clock::now() - start);
        double& into = step == Step::shuffle  ? times.shuffle
                       : step == Step::replay ? times.replay
                                              : times.tally;
        into += took;
      } catch (...) {
        lock.lock();
        if (!failure_) failure_ = std::current_exception();
        if (step == Step::tally) tallying_ = false;
        wakeAll();
        return;
      }
      lockSoon(lock);
      finished(step, block, worker, held);
    }
    wakeAll();
  }

 private:
  // The lock is held for a microsecond or so at a time, by one worker after another: one that
  // finds it taken tries again for a while before it sleeps, since a sleep and a wake cost far
  // more on these systems (measured: W2 at 15 workers, 11.1 to 10.4 ms of engine time; the
  // other workloads the same or a little faster).
  static void lockSoon(std::unique_lock<std::mutex>& lock) {
    for (int n = 0; n < kLockTries; ++n) {
      if (lock.try_lock()) return;
      spinPause();
    }
    lock.lock();
  }
  static constexpr int kLockTries = 1000;  // some tens of microseconds

  // The sleeping workers, the one that slept last woken first (its caches are the warmest).
  void wake(int worker) {
    Crew& c = crew_[static_cast<std::size_t>(worker)];
    if (!c.asleep) return;
    c.asleep = false;
    sleepers_.erase(std::find(sleepers_.begin(), sleepers_.end(), worker));
    c.wake.notify_one();
  }
  void wakeOne() {
    if (!sleepers_.empty()) wake(sleepers_.back());
  }
  void wakeAll() {
    while (!sleepers_.empty()) wake(sleepers_.back());
  }

  // The bookkeeping after a step, under the lock.
  void finished(Step step, long long block, int worker, int held) {
    if (step == Step::shuffle) {
      // The second of two shuffles of a block: its work is not needed (the block may already
      // be tallied, its slot another's).
      if (block < composed_ || slotOf(block).shuffled) {
        crew_[static_cast<std::size_t>(worker)].held[held] = -1;
        return;
      }
      Slot& slot = slotOf(block);
      slot.shuffled = true;
      slot.owner = worker, slot.held = held;
      // The start vectors are composed in block order, each as soon as it can be; the worker
      // that holds a block composed is woken to replay it (or, when it is busy, one that may
      // replay it in its place).
      while (composed_ < nextShuffle_ && slotOf(composed_).shuffled) {
        Slot& next = slotOf(composed_);
        std::copy(carry_.begin(), carry_.end(), next.start);
        const std::vector<int>& T =
            crew_[static_cast<std::size_t>(next.owner)].memory->composed[next.held];
        for (int i = 0; i < k_; ++i) carry_[i] = next.start[T[i] - 1];
        ++composed_;
        if (next.owner == worker) continue;
        if (crew_[static_cast<std::size_t>(next.owner)].asleep) wake(next.owner);
        else wakeOne();
      }
      return;
    }
    Slot& slot = slotOf(block);
    switch (step) {
      case Step::shuffle: break;
      case Step::replay:
        slot.replaying = false;
        slot.replayed = true;
        crew_[static_cast<std::size_t>(slot.owner)].held[slot.held] = -1;
        while (replayedUpTo_ < composed_ && slotOf(replayedUpTo_).replayed) ++replayedUpTo_;
        break;
      case Step::tally:
        for (; tallied_ < tallyEnd_; ++tallied_) {
          slotOf(tallied_).replayed = false;
          freeSlots_.push_back(slotOfBlock_[static_cast<std::size_t>(tallied_ % slotCount_)]);
          wakeOne();  // for the slot freed
        }
        tallying_ = false;
        if (tallied_ == blocks_) wakeAll();
        break;
      case Step::none: break;
    }
  }

  // Into the worker's own buffers only: a second shuffle of a block may still run when the
  // block is tallied.
  void shuffleBlock(long long block, int worker, int held) {
    WorkerMemory& me = *crew_[static_cast<std::size_t>(worker)].memory;
    // Each worker makes its maps and its T in its own thread: their pages are first touched
    // there, and T (exchanged at every step) shares no cache line with another worker's.
    const std::size_t mapBytes = mapBytes_ * static_cast<std::size_t>(blockSize_);
    if (me.mapBytes[held] < mapBytes) {
      me.maps[held].allocate(mapBytes);
      me.mapBytes[held] = mapBytes;
    }
    if (me.composed[held].size() < static_cast<std::size_t>(k_))
      me.composed[held].resize(static_cast<std::size_t>(k_));
    double seed = stateAt(firstOf(block));
    composeShuffles(obs_, seed, sizeOf(block), me.composed[held].data(),
                    mapBytes_ > 0 ? me.maps[held].get() : nullptr);
  }

  void replayBlock(long long block, int worker) {
    Slot& slot = slotOf(block);
    Crew& crew = crew_[static_cast<std::size_t>(worker)];
    WorkerMemory& me = *crew.memory;
    // Each worker copies the observed scratch in its own thread, at its first block: the
    // copies (and their first touch of memory) proceed side by side.
    if (!crew.copied) {
      me.scratch = s_;
      crew.copied = true;
    }
    Scratch& w = me.scratch;
    if (mapBytes_ > 0) {
      w.recordedMaps = crew_[static_cast<std::size_t>(slot.owner)].memory->maps[slot.held].get();
      w.replayStart = slot.start;
      // Under models 1 and 3 a permutation makes n1 or n2 shuffles of the other axis, which
      // would compose with the start one by one: the start applied to A once serves them all.
      // A scratch that keeps presences only needs of it its presence words.
      if ((obs_.model == 1 || obs_.model == 3) && w.listsOnly) {
        applyStartWords(obs_, slot.start, me.words);
        w.replayWords = me.words.data();
      } else if (obs_.model == 1 || obs_.model == 3) {
        applyStart(obs_, slot.start, me.source);
        w.replaySource = &me.source;
      }
    } else {
      std::copy(slot.start, slot.start + k_, w.perm.begin());
      w.seed = stateAt(firstOf(block));
    }
    // Unordered tallies are made here, from this core's own cache: the ring keeps nothing.
    if (unordered_) me.cells.resize(cellsPerPerm_), me.counts.resize(cellsPerPerm_);
    if (!unordered_ && prod2TakesLanes(obs_, w)) {
      replayInLanes(slot, block, me);
    } else {
      PermutedStatistics p;
      // An unordered tally without group counts reads the cells where the kernel left them,
      // when D' has the run's columns.
      const bool inPlace = unordered_ && !groups_ && w.Dprime.cols() == ncol_;
      for (int n = 0; n < sizeOf(block); ++n) {
        double* cells = unordered_ ? me.cells.data() : slot.cells + n * cellsPerPerm_;
        unsigned char* counts = !groups_     ? nullptr
                                : unordered_ ? me.counts.data()
                                             : slot.counts + n * cellsPerPerm_;
        if (inPlace) {
          drawStatistics(obs_, w, p);
          cells = w.Dprime.data();
        } else {
          permutedStatistics(obs_, w, nrow_, ncol_, cells, counts, p);
        }
        if (unordered_) {
          p.cells = cells, p.counts = counts;
          unordered_(worker, p);
        } else {
          slot.G[n] = p.G, slot.Chi2[n] = p.Chi2, slot.F[n] = p.F;
        }
      }
    }
    w.recordedMaps = nullptr;
    w.replayStart = nullptr;
    w.replaySource = nullptr;
    w.replayWords = nullptr;
  }

  // A block of methods 3 and 5, eight permutations at a time: each one's presences drawn in
  // turn (the draws of the plain order), then their statistics side by side.
  void replayInLanes(Slot& slot, long long block, WorkerMemory& me) {
    Scratch& w = me.scratch;
    for (int n = 0; n < sizeOf(block); n += 8) {
      const int count = std::min(8, sizeOf(block) - n);
      const std::uint64_t* lanes = drawLanePresences(obs_, w, count, me.laneWords);
      prod2Lanes(obs_, w, count, lanes, [&](int l, double F) {
        const std::size_t at = static_cast<std::size_t>(n + l);
        packStatistics(w, nrow_, ncol_, slot.cells + at * cellsPerPerm_,
                       groups_ ? slot.counts + at * cellsPerPerm_ : nullptr);
        slot.G[at] = 0, slot.Chi2[at] = 0, slot.F[at] = F;
      });
    }
  }

  // Blocks [block, end), in order (end is written under the lock before the step).
  void tallyBlocks(long long block, long long end) {
    for (long long b = block; b < end; ++b) {
      const Slot& slot = slotOf(b);
      PermutedStatistics p;
      if (unordered_) {
        for (int n = 0; n < sizeOf(b); ++n) consume_(static_cast<int>(firstOf(b) + n), p);
        continue;
      }
      for (int n = 0; n < sizeOf(b); ++n) {
        p.cells = slot.cells + n * cellsPerPerm_;
        p.counts = groups_ ? slot.counts + n * cellsPerPerm_ : nullptr;
        p.G = slot.G[n], p.Chi2 = slot.Chi2[n], p.F = slot.F[n];
        consume_(static_cast<int>(firstOf(b) + n), p);
      }
    }
  }

  // Where each worker's time goes, shown on standard error when LINDQVAR_PROFILE is set: the
  // busy share of every worker and the time spent waiting for a step.
  struct alignas(kLine) WorkerTimes {
    double shuffle = 0, replay = 0, tally = 0, waiting = 0;
  };
  static double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
  }
  void printProfile(double wall) const {
    double shuffle = 0, replay = 0, tally = 0, waiting = 0, least = 1, most = 0;
    for (const WorkerTimes& t : profile_) {
      shuffle += t.shuffle, replay += t.replay, tally += t.tally, waiting += t.waiting;
      const double busy = wall > 0 ? (t.shuffle + t.replay + t.tally) / wall : 0;
      least = std::min(least, busy), most = std::max(most, busy);
    }
    const double ring = double(slotCount_ * blockSize_) * double(recordBytes_) +
                        double(threads_ * Crew::kHeld * blockSize_) * double(mapBytes_);
    std::fprintf(stderr,
                 "%s: engine %.4f s, %d workers, %lld blocks of %lld, ring %.1f MB; worker "
                 "seconds: shuffle %.4f, replay %.4f, tally %.4f, waiting %.4f; busy share "
                 "%.3f to %.3f; %lld shuffles repeated\n",
                 kBuild.program, wall, threads_, blocks_, blockSize_, ring / (1 << 20), shuffle,
                 replay, tally, waiting, least, most, repeated_);
  }
  std::vector<WorkerTimes> profile_;
  const std::chrono::steady_clock::time_point begin_ = std::chrono::steady_clock::now();

  const Observed& obs_;
  Scratch& s_;
  const Consumer& consume_;
  const WorkerConsumer& unordered_;
  const int threads_, k_;
  const std::uint64_t draws_;
  // The maps of a permutation's shuffles kept between its block's two steps, when they take
  // at most kKeptMapBytes (else the replay draws again): enough for every shape whose
  // shuffles weigh next to its kernels. A block's maps take about kMapsInCache.
  static constexpr std::size_t kKeptMapBytes = std::size_t(64) << 10;
  static constexpr std::size_t kMapsInCache = std::size_t(128) << 10;
  const std::size_t mapBytes_;
  const double seed0_;
  const bool groups_;
  const std::size_t cellsPerPerm_;
  const int nrow_, ncol_;
  long long blockSize_ = 1, blocks_ = 0, slotCount_ = 1, tallyBatch_ = 1;
  long long fullBlocks_ = 0, tailSize_ = 1;
  std::size_t recordBytes_ = 0;  // what the ring keeps of one permutation
  std::vector<Slot> slots_;
  std::vector<int> slotOfBlock_;  // by block modulo the slot count
  std::vector<int> freeSlots_;    // a stack
  std::vector<int> carry_;  // the start of the next block to compose
  std::vector<Crew> crew_;
  std::unique_ptr<WorkerMemory>* keptWorkers_ = nullptr;  // one a worker, kept by the process

  std::mutex mutex_;
  // Blocks [0, tallied_) are tallied, [0, replayedUpTo_) replayed, [0, composed_) have their
  // start, [0, nextShuffle_) taken for shuffling; while tallying_, [tallied_, tallyEnd_) are
  // being tallied.
  long long nextShuffle_ = 0, composed_ = 0, replayedUpTo_ = 0, tallied_ = 0, tallyEnd_ = 0;
  bool tallying_ = false;
  std::vector<int> sleepers_;
  long long repeated_ = 0;  // second shuffles begun
  std::exception_ptr failure_;
};

}  // namespace

void runParallel(const Observed& obs, Scratch& s, int nrow, int ncol, int threads,
                 const Consumer& consume, const WorkerConsumer& unordered) {
  runParallel(obs, s, nrow, ncol, threads, consume, WorkerPool::process(), unordered);
}

void runParallel(const Observed& obs, Scratch& s, int nrow, int ncol, int threads,
                 const Consumer& consume, WorkerPool& pool, const WorkerConsumer& unordered) {
  KeptMemory& kept = keptMemory();
  const std::lock_guard<std::mutex> inUse(kept.inUse);
  std::optional<Engine> engine;
  // The engine is made for the workers there are: fewer than asked when the system refused
  // threads (the results do not depend on their number).
  pool.run(
      threads,
      [&](int workers) { engine.emplace(obs, s, nrow, ncol, workers, consume, unordered, kept); },
      [&](int worker) { engine->work(worker); });
  engine->finish();
}

void startWorkers(int count) {
  if (count > 1) WorkerPool::process().prepare(std::min(count, kMostWorkers) - 1);
}

void releaseWorkers() { WorkerPool::process().release(); }

}  // namespace lq

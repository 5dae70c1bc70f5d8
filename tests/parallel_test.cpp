// The parallel engine must write the very bytes of the plain sequential loop, whatever the
// number of workers, for every method and permutation model.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <sstream>

#include "random/permute.h"
#include "stats/compute.h"
#include "stats/parallel_engine.h"
#include "stats/worker_pool.h"
#include "stats/prod1.h"
#include "stats/tallies.h"
#include "tests/random_data.h"
#include "tests/test_support.h"

namespace {

struct Shape {
  int method, n1, n2, n3, n4;
};

// Random data of the shape each method needs: 0/1 codings where the method reads classes.
// With `singleGroup`, species 1 is present at station 1 alone and alone there, and it (methods
// 3 and 5) or that station (methods 4 and 6) makes a group of its own: a group with one
// observation in the observed data.
void writeData(const lqtest::TempDir& dir, const Shape& s, unsigned seed,
               bool singleGroup = false) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> real(-5.0, 20.0);
  std::bernoulli_distribution presence(0.45);
  std::ostringstream a, b, c;
  for (int i = 0; i < s.n1; ++i) {
    for (int j = 0; j < s.n2; ++j) {
      const bool alone = singleGroup && (i == 0 || j == 0);
      a << (alone ? (i == 0 && j == 0 ? 1 : 0) : presence(gen) ? 1 : 0) << ' ';
    }
    a << '\n';
  }
  const bool nominalB = s.method == 1 || s.method == 3;
  const bool nominalC = s.method == 1 || s.method == 4;
  for (int i = 0; i < s.n1; ++i) {
    const bool own = singleGroup && i == 0;
    const int others = singleGroup && nominalB ? s.n4 - 1 : s.n4;
    const int cls = own && nominalB ? s.n4 - 1 : static_cast<int>(gen() % others);
    for (int k = 0; k < s.n4; ++k) {
      if (nominalB) b << (k == cls ? 1 : 0) << ' ';
      else if (s.method == 5) b << (own ? 5 : 1 + gen() % 4) << ' ';
      else b << real(gen) << ' ';
    }
    b << '\n';
  }
  for (int k = 0; k < s.n3; ++k) {
    for (int j = 0; j < s.n2; ++j) {
      const bool own = singleGroup && j == 0;
      const unsigned others = singleGroup ? s.n3 - 1 : s.n3;
      if (nominalC)
        c << ((own ? s.n3 - 1 : gen() % others) == static_cast<unsigned>(k) ? 1 : 0) << ' ';
      else if (s.method == 6) c << (own ? 4 : 1 + gen() % 3) << ' ';
      else c << real(gen) << ' ';
    }
    c << '\n';
  }
  dir.write("a.txt", a.str());
  dir.write("b.txt", b.str());
  dir.write("c.txt", c.str());
}

std::string answers(const Shape& s, int model, int nperm) {
  std::ostringstream o;
  o << s.method << '\n' << s.n1 << ' ' << s.n2 << ' ' << s.n3 << ' ' << s.n4 << '\n'
    << "res.txt\na.txt\nb.txt\nc.txt\n" << model << '\n' << nperm << "\n0\n";
  return o.str();
}

using lqtest::withoutTimes;

TEST(ParallelEngine, EveryMethodAndModelGivesTheBytesOfTheSequentialLoop) {
  const Shape shapes[] = {
      {1, 23, 9, 3, 4}, {2, 31, 11, 4, 3}, {3, 19, 8, 1, 3},
      {4, 17, 10, 3, 1}, {5, 21, 7, 1, 1}, {6, 13, 12, 1, 1},
  };
  for (const Shape& shape : shapes)
    for (int model = 1; model <= 4; ++model) {
      SCOPED_TRACE("method " + std::to_string(shape.method) + ", model " + std::to_string(model));
      lqtest::TempDir dir;
      writeData(dir, shape, 1000u * shape.method + model);
      // 1237 permutations: uneven blocks and a last round shorter than the others.
      const auto plain = lqtest::runInProcess(dir, answers(shape, model, 1237), 1);
      ASSERT_EQ(plain.status, 0) << plain.err;
      const std::string expected = dir.read("res.txt");
      for (int threads : {2, 3, 8}) {
        const auto run = lqtest::runInProcess(dir, answers(shape, model, 1237), threads);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(withoutTimes(dir.read("res.txt")), withoutTimes(expected)) << threads << " threads";
        EXPECT_EQ(withoutTimes(run.out), withoutTimes(plain.out)) << threads << " threads";
      }
    }
}

// A group too small in the observed data is left out of every permutation, in the parallel
// engine as in the plain loop.
TEST(ParallelEngine, GroupsWithOneObservedObservationGiveTheBytesOfTheSequentialLoop) {
  const Shape shapes[] = {{3, 19, 8, 1, 3}, {4, 17, 10, 3, 1}, {5, 21, 7, 1, 1}, {6, 13, 12, 1, 1}};
  for (const Shape& shape : shapes)
    for (int model = 1; model <= 4; ++model) {
      SCOPED_TRACE("method " + std::to_string(shape.method) + ", model " + std::to_string(model));
      lqtest::TempDir dir;
      writeData(dir, shape, 500u * shape.method + model, true);
      const auto plain = lqtest::runInProcess(dir, answers(shape, model, 1237), 1);
      ASSERT_EQ(plain.status, 0) << plain.err;
      const std::string expected = withoutTimes(dir.read("res.txt"));
      for (int threads : {2, 3, 8}) {
        const auto run = lqtest::runInProcess(dir, answers(shape, model, 1237), threads);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(withoutTimes(dir.read("res.txt")), expected) << threads << " threads";
      }
    }
}

TEST(ParallelEngine, FewPermutationsAndMoreWorkersThanBlocks) {
  const Shape shape{2, 9, 5, 2, 2};
  for (int nperm : {2, 3, 17}) {
    lqtest::TempDir dir;
    writeData(dir, shape, 77u + nperm);
    lqtest::runInProcess(dir, answers(shape, 1, nperm), 1);
    const std::string expected = withoutTimes(dir.read("res.txt"));
    lqtest::runInProcess(dir, answers(shape, 1, nperm), 16);
    EXPECT_EQ(withoutTimes(dir.read("res.txt")), expected) << nperm << " permutations";
  }
}

TEST(ParallelEngine, ThreadCountComesFromTheEnvironment) {
  const Shape shape{2, 12, 6, 2, 2};
  lqtest::TempDir dir;
  writeData(dir, shape, 5);
  const auto one = lqtest::runExecutable(dir, answers(shape, 3, 500), {"LINDQVAR_THREADS=1"});
  ASSERT_EQ(one.status, 0);
  const std::string expected = withoutTimes(dir.read("res.txt"));
  const auto many = lqtest::runExecutable(dir, answers(shape, 3, 500), {"LINDQVAR_THREADS=5"});
  ASSERT_EQ(many.status, 0);
  EXPECT_EQ(withoutTimes(dir.read("res.txt")), expected);
  EXPECT_EQ(withoutTimes(many.out), withoutTimes(one.out));
  EXPECT_EQ(many.err, "");

  // A setting that is not a count is said once on standard error; the run goes on alike.
  for (const char* bad : {"abc", "0", "-3", "4x", "", "4096"}) {
    const auto run = lqtest::runExecutable(dir, answers(shape, 3, 500),
                                           {std::string("LINDQVAR_THREADS=") + bad});
    EXPECT_EQ(run.status, 0) << bad;
    EXPECT_EQ(run.err.rfind("lindqvar: warning: LINDQVAR_THREADS=\"" + std::string(bad) + "\"", 0),
              0u) << run.err;
    EXPECT_EQ(lqtest::lines(run.err).size(), 1u) << run.err;
    EXPECT_EQ(withoutTimes(dir.read("res.txt")), expected) << bad;
  }
}

// A run that fails before its permutations (an input file missing), with the workers made
// while it read: the same report and status as with one thread, and the process ends.
TEST(ParallelEngine, ARunThatFailsBeforeThePermutationsEndsAsWithOneThread) {
  const Shape shape{2, 12, 6, 2, 2};
  lqtest::TempDir dir;
  writeData(dir, shape, 9);
  std::remove(dir.file("c.txt").c_str());
  const auto one = lqtest::runExecutable(dir, answers(shape, 1, 500), {"LINDQVAR_THREADS=1"});
  EXPECT_EQ(one.status, 1);
  EXPECT_NE(one.err.find("c.txt"), std::string::npos) << one.err;
  for (const char* threads : {"2", "15", "64"}) {
    const auto many = lqtest::runExecutable(dir, answers(shape, 1, 500),
                                            {std::string("LINDQVAR_THREADS=") + threads});
    EXPECT_EQ(many.status, one.status) << threads;
    EXPECT_EQ(many.err, one.err) << threads;
    EXPECT_EQ(withoutTimes(many.out), withoutTimes(one.out)) << threads;
  }
}

}  // namespace

namespace {

// The largest number of permutations a 32-bit count allows: both loops must start it without
// overflowing their sizes or counters. The consumer stops the run after a few permutations.
TEST(ParallelEngine, TheLargestPermutationCountStartsAndRunsInOrder) {
  struct Stop {};
  lqtest::ObservedBox box;
  lq::Observed& o = box.obs;
  o.method = 2, o.model = 1, o.n1 = 3, o.n2 = 4, o.n3 = 1, o.n4 = 1;
  o.nperm = 2147483647;
  const double A[3][4] = {{1, 0, 1, 0}, {0, 1, 1, 1}, {1, 1, 0, 0}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) o.A[i][j] = A[i][j], o.total += A[i][j];
  for (int i = 0; i < 3; ++i) o.B[i][0] = 1.5 * i - 0.25 * i * i;
  for (int j = 0; j < 4; ++j) o.C[0][j] = 2.0 * j + (j == 2 ? 3 : 0);

  const auto firstValues = [&](int threads) {
    lq::Scratch s = box.scratch;
    for (int j = 0; j < o.n2; ++j) s.perm[j] = j + 1;
    lq::prod1<double>(o, s, lq::Draw::Observed, o.D);
    std::vector<std::pair<int, double>> seen;
    const lq::Consumer consume = [&](int iperm, const lq::PermutedStatistics& p) {
      seen.emplace_back(iperm, p.cells[0]);
      if (seen.size() == 40) throw Stop{};
    };
    try {
      if (threads == 1)
        lq::runSequential(o, s, 1, 1, consume);
      else
        lq::runParallel(o, s, 1, 1, threads, consume);
    } catch (const Stop&) {
    }
    return seen;
  };
  const auto plain = firstValues(1);
  ASSERT_EQ(plain.size(), 40u);
  for (int n = 0; n < 40; ++n) EXPECT_EQ(plain[n].first, n + 1);
  // The consumer's exception reaches the caller, whatever worker met it, and stops them all.
  for (int threads : {2, 4, 16}) EXPECT_EQ(firstValues(threads), plain) << threads << " threads";
}

// A copy of the data with its observed statistics made, ready for the permutations.
struct Observed {
  lq::Observed o;
  lq::Scratch s;
  lq::Overall overall;
  explicit Observed(const lq::Observed& data) : o(data) {
    lq::startPermutationVector(o, s);
    lq::TableDiagnostics diag;
    lq::observedStatistics(o, s, overall, diag);
  }
};

// Every permutation's cells and F as the engine hands them on (their bits; a cell that does
// not count, 0), for data of the given shape.
std::vector<std::vector<std::uint64_t>> handedOn(const lq::Observed& observed, int threads,
                                                 lq::WorkerPool* pool = nullptr) {
  Observed ready(observed);
  lq::Observed& o = ready.o;
  lq::Scratch& s = ready.s;
  const lq::Overall& overall = ready.overall;
  std::vector<std::vector<std::uint64_t>> seen;
  const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
  const lq::Consumer consume = [&](int iperm, const lq::PermutedStatistics& p) {
    EXPECT_EQ(iperm, static_cast<int>(seen.size()) + 1);
    std::vector<std::uint64_t>& cells = seen.emplace_back();
    for (int c = 0; c < overall.nrow * overall.ncol; ++c)
      cells.push_back(p.counts != nullptr && !p.counts[c] ? 0 : bits(p.cells[c]));
    cells.push_back(bits(p.F));
  };
  if (threads == 1) lq::runSequential(o, s, overall.nrow, overall.ncol, consume);
  else if (pool) lq::runParallel(o, s, overall.nrow, overall.ncol, threads, consume, *pool);
  else lq::runParallel(o, s, overall.nrow, overall.ncol, threads, consume);
  return seen;
}

// Random data of the given shape (presences, or other values where `zeroOne` is false).
lq::Observed randomData(int method, int model, int n1, int n2, int n3, int n4, int nperm,
                        bool zeroOne, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> normal(0, 5);
  lq::Observed o;
  o.method = method, o.model = model, o.n1 = n1, o.n2 = n2, o.n3 = n3, o.n4 = n4, o.nperm = nperm;
  o.resizeData();
  for (int i = 0; i < o.n1; ++i)
    for (int j = 0; j < o.n2; ++j)
      o.A[i][j] = gen() % 3 == 0 ? (zeroOne ? 1.0 : 1.0 + double(gen() % 4)) : 0.0;
  lqtest::randomVariables(o, gen, 3, normal);
  o.total = lq::sumOfPresences(o);
  return o;
}

// The workers keep their memory from one run to the next: runs of other shapes, models and
// worker counts after it, larger and smaller, each give the plain loop's values (nothing of an
// earlier run shows through: a scratch, maps or a ring from a larger run, or too small a one).
TEST(ParallelEngine, RunsAfterRunsOfOtherShapesGiveTheValuesOfTheSequentialLoop) {
  struct Case {
    int method, model, n1, n2, threads;
    bool zeroOne;
  };
  const Case cases[] = {
      {2, 1, 40, 12, 6, true},  {2, 3, 25, 9, 6, false}, {2, 1, 90, 20, 3, true},
      {3, 2, 40, 12, 8, false}, {2, 4, 12, 7, 8, true},  {2, 1, 40, 12, 6, false},
      {2, 3, 90, 20, 6, true},
  };
  unsigned seed = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE("method " + std::to_string(c.method) + ", model " + std::to_string(c.model) +
                 ", " + std::to_string(c.n1) + " x " + std::to_string(c.n2) + ", " +
                 std::to_string(c.threads) + " workers");
    const lq::Observed o = randomData(c.method, c.model, c.n1, c.n2, c.method == 3 ? 1 : 3,
                                      c.method == 3 ? 3 : 2, 700, c.zeroOne, ++seed);
    const auto plain = handedOn(o, 1);
    ASSERT_EQ(plain.size(), 700u);
    EXPECT_EQ(handedOn(o, c.threads), plain);
  }
}

// A pool with fewer threads than the workers asked for (the system refused the others): the
// run takes those there are, and the values are the plain loop's.
TEST(ParallelEngine, FewerThreadsThanAskedGiveTheValuesOfTheSequentialLoop) {
  for (int model : {1, 3}) {
    SCOPED_TRACE("model " + std::to_string(model));
    const lq::Observed o = randomData(2, model, 30, 10, 2, 2, 900, true, 41u + model);
    const auto plain = handedOn(o, 1);
    for (int bound : {0, 1, 2}) {
      lq::WorkerPool pool(bound);
      EXPECT_EQ(handedOn(o, 8, &pool), plain) << bound << " threads beside the caller";
    }
  }
}

// Shapes of the engine's other callers can be far larger than the dialogue's limits: when the
// vectors of a permutation's shuffles are too many to keep, a block draws them again, and the
// bytes are still those of the plain loop. Presences only, and values other than 0 and 1.
TEST(ParallelEngine, ShufflesTooLargeToKeepAreDrawnAgainWithTheSameResults) {
  struct Case {
    int method, model, n1, n2;
    bool zeroOne;
  };
  const Case cases[] = {{2, 1, 2300, 31, true}, {2, 3, 1200, 31, false}, {3, 1, 2300, 31, false}};
  std::mt19937 gen(2024);
  std::normal_distribution<double> normal(0, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE("method " + std::to_string(c.method) + ", model " + std::to_string(c.model));
    ASSERT_GT(lq::mapBytesPerPermutation(c.model, c.n1, c.n2), std::size_t(64) << 10);
    lq::Observed o;
    o.method = c.method, o.model = c.model, o.n1 = c.n1, o.n2 = c.n2;
    o.n3 = c.method == 3 ? 1 : 2, o.n4 = c.method == 3 ? 3 : 2, o.nperm = 45;
    o.resizeData();
    for (int i = 0; i < o.n1; ++i)
      for (int j = 0; j < o.n2; ++j)
        o.A[i][j] = gen() % 3 == 0 ? (c.zeroOne ? 1.0 : 1.0 + double(gen() % 4)) : 0.0;
    lqtest::randomVariables(o, gen, 3, normal);
    o.total = lq::sumOfPresences(o);
    const auto plain = handedOn(o, 1);
    ASSERT_EQ(plain.size(), 45u);
    for (int threads : {2, 5}) EXPECT_EQ(handedOn(o, threads), plain) << threads << " threads";
  }
}

// Far more workers than processors: the system sets workers aside while they hold blocks, so
// the others replay blocks shuffled elsewhere and shuffle late blocks a second time (the first
// to finish gives the maps). The bytes stay those of the plain loop.
TEST(ParallelEngine, FarMoreWorkersThanProcessorsGiveTheBytesOfTheSequentialLoop) {
  std::mt19937 gen(99);
  std::normal_distribution<double> normal(0, 5);
  for (int model : {1, 3}) {
    SCOPED_TRACE("model " + std::to_string(model));
    lq::Observed o;
    o.method = 2, o.model = model, o.n1 = 40, o.n2 = 12, o.n3 = 2, o.n4 = 2, o.nperm = 3000;
    o.resizeData();
    for (int i = 0; i < o.n1; ++i)
      for (int j = 0; j < o.n2; ++j) o.A[i][j] = gen() % 3 == 0 ? 1.0 : 0.0;
    lqtest::randomVariables(o, gen, 3, normal);
    o.total = lq::sumOfPresences(o);
    const auto plain = handedOn(o, 1);
    ASSERT_EQ(plain.size(), 3000u);
    EXPECT_EQ(handedOn(o, 96), plain);
  }
}

// The last permutations of a run go in smaller blocks than the others, the very last block
// perhaps shorter still: counts and worker numbers where the full blocks, the small ones and
// the last one all differ in length. Every permutation's values are those of the plain loop,
// handed on in order.
TEST(ParallelEngine, SmallerLastBlocksGiveTheValuesOfTheSequentialLoop) {
  struct Case {
    int nperm, threads;
  };
  // Blocks of 10, 9, 19 and 1 permutations, then of 5, 4, 9 and 1 (the last of 1, 3, 7, 1).
  const Case cases[] = {{1301, 2}, {2999, 5}, {5000, 4}, {64, 3}};
  std::mt19937 gen(7);
  std::normal_distribution<double> normal(0, 5);
  lq::Observed o;
  o.method = 2, o.model = 1, o.n1 = 14, o.n2 = 9, o.n3 = 3, o.n4 = 2;
  o.resizeData();
  for (int i = 0; i < o.n1; ++i)
    for (int j = 0; j < o.n2; ++j) o.A[i][j] = gen() % 3 == 0 ? 1.0 : 0.0;
  lqtest::randomVariables(o, gen, 3, normal);
  o.total = lq::sumOfPresences(o);
  for (const Case& c : cases) {
    o.nperm = c.nperm;
    const auto plain = handedOn(o, 1);
    ASSERT_EQ(plain.size(), static_cast<std::size_t>(c.nperm));
    EXPECT_EQ(handedOn(o, c.threads), plain) << c.nperm << " permutations, " << c.threads
                                             << " threads";
  }
}

// The count and the warning the engine hands its caller; it shows nothing itself.
TEST(ParallelEngine, WorkerChoiceFromTheEnvironment) {
  const char* before = std::getenv("LINDQVAR_THREADS");
  const std::string saved = before ? before : "";
  ::unsetenv("LINDQVAR_THREADS");
  const lq::WorkerChoice all = lq::chooseWorkers();
  EXPECT_GE(all.count, 1);
  EXPECT_LE(all.count, lq::kMostWorkers);
  EXPECT_EQ(all.warning, "");
  struct Case {
    const char* setting;
    int count;  // 0: every core, with a warning
  };
  const Case cases[] = {{"1", 1}, {"7", 7}, {"256", 256}, {"257", 0}, {"0", 0},
                        {"-3", 0}, {"4x", 0}, {"", 0},     {"abc", 0}};
  for (const Case& c : cases) {
    ::setenv("LINDQVAR_THREADS", c.setting, 1);
    const lq::WorkerChoice w = lq::chooseWorkers();
    EXPECT_EQ(lq::workerCount(), w.count) << c.setting;
    if (c.count > 0) {
      EXPECT_EQ(w.count, c.count) << c.setting;
      EXPECT_EQ(w.warning, "") << c.setting;
    } else {
      EXPECT_EQ(w.count, all.count) << c.setting;
      EXPECT_EQ(w.warning, "LINDQVAR_THREADS=\"" + std::string(c.setting) +
                               "\" is not a number from 1 to 256; using " +
                               std::to_string(all.count) + " threads");
    }
  }
  if (before) ::setenv("LINDQVAR_THREADS", saved.c_str(), 1);
  else ::unsetenv("LINDQVAR_THREADS");
}

}  // namespace

// With unordered tallies every permutation reaches them once, on the worker that made it and
// with the sequential loop's values, while the ordered consumer still sees every number in
// order and no statistics.
TEST(ParallelEngine, UnorderedTalliesSeeEveryPermutationOnceOnItsWorker) {
  const lq::Observed observed = randomData(1, 3, 40, 12, 3, 2, 900, true, 41);
  const auto plain = handedOn(observed, 1);
  for (int threads : {2, 5}) {
    Observed ready(observed);
    const lq::Observed& o = ready.o;
    const lq::Overall& overall = ready.overall;
    int ordered = 0;
    bool cellsShown = false;
    std::vector<std::vector<std::vector<std::uint64_t>>> byWorker(threads);
    lq::runParallel(
        o, ready.s, overall.nrow, overall.ncol, threads,
        [&](int iperm, const lq::PermutedStatistics& p) {
          EXPECT_EQ(iperm, ++ordered);
          cellsShown = cellsShown || p.cells != nullptr;
        },
        [&](int worker, const lq::PermutedStatistics& p) {
          ASSERT_GE(worker, 0);
          ASSERT_LT(worker, threads);
          std::vector<std::uint64_t>& cells = byWorker[worker].emplace_back();
          for (int c = 0; c < overall.nrow * overall.ncol; ++c)
            cells.push_back(std::bit_cast<std::uint64_t>(p.cells[c]));
          cells.push_back(std::bit_cast<std::uint64_t>(p.F));
        });
    EXPECT_EQ(ordered, 900);
    EXPECT_FALSE(cellsShown);
    // The same permutations, whatever worker made which: compared as sorted lists.
    std::vector<std::vector<std::uint64_t>> all, expected = plain;
    for (auto& mine : byWorker) all.insert(all.end(), mine.begin(), mine.end());
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected) << threads << " workers";
  }
}

// Method 1 on other values than presences (abundances in A, a -0 or a 2 among the codings)
// keeps the ordered tallies, which give the sequential loop's bytes as before.
TEST(ParallelEngine, ContingencyOnOtherValuesThanPresencesGivesTheBytesOfTheSequentialLoop) {
  struct Case {
    const char* what;
    double a, b, c;  // put in A[0][0], B[0][0], C[0][0]
  };
  const Case cases[] = {{"abundance", 3, 1, 1}, {"-0 in B", 1, -0.0, 1}, {"2 in C", 1, 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lq::Observed o = randomData(1, 1, 30, 10, 3, 2, 800, true, 77);
    for (int i = 0; i < o.n1; ++i)
      for (int k = 0; k < o.n4; ++k) o.B[i][k] = k == i % o.n4 ? 1.0 : 0.0;
    for (int k = 0; k < o.n3; ++k)
      for (int j = 0; j < o.n2; ++j) o.C[k][j] = k == j % o.n3 ? 1.0 : 0.0;
    o.A[0][0] = c.a, o.B[0][0] = c.b, o.C[0][0] = c.c;
    o.total = lq::sumOfPresences(o);
    EXPECT_FALSE(lq::tallyInAnyOrder(o));
    EXPECT_EQ(handedOn(o, 4), handedOn(o, 1));
  }
}

// The system refuses threads when the address space is nearly used up (each thread's stack
// takes its room): the program runs with the workers it was given and writes the bytes of
// the plain loop, or, where even the run's own memory does not fit, says so and fails. (Not
// under the sanitizers, whose own maps take far more than these limits.)
TEST(ParallelEngine, ThreadsTheSystemRefusesLeaveTheirWorkersOut) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "address space limits do not apply under a sanitizer";
#else
  lqtest::TempDir dir;
  const Shape shape{1, 60, 20, 3, 4};
  writeData(dir, shape, 91);
  const auto plain = lqtest::runInProcess(dir, answers(shape, 3, 400), 1);
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string expected = withoutTimes(dir.read("res.txt"));
  int fewer = 0;
  for (int megabytes = 24; megabytes <= 80; megabytes += 4) {
    SCOPED_TRACE(std::to_string(megabytes) + " MB");
    const auto run = lqtest::runProgram(
        dir, "/bin/sh",
        {"-c", "ulimit -v " + std::to_string(megabytes * 1024) + " && exec " +
                   lqtest::shellQuoted(LQ_PROGRAM_PATH)},
        answers(shape, 3, 400), {"LINDQVAR_THREADS=15", "LINDQVAR_PROFILE=1"});
    if (run.status != 0) {
      EXPECT_NE(run.err.find("error: out of memory"), std::string::npos) << run.err;
      continue;
    }
    EXPECT_EQ(withoutTimes(dir.read("res.txt")), expected);
    const std::size_t at = run.err.find(" workers,");
    ASSERT_NE(at, std::string::npos) << run.err;
    const std::size_t from = run.err.rfind(' ', at - 1) + 1;
    if (std::stoi(run.err.substr(from, at - from)) < 15) ++fewer;
  }
  EXPECT_GT(fewer, 0) << "no limit left out a worker";
#endif
}

// The uniform generator, the random permutation and the jump ahead that lets workers start a
// block of permutations from the right state. Expected values come from the worked example
// (the first four draws from 123457) and from modular arithmetic done here in integers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "random/ggper2.h"
#include "random/ggubfs.h"
#include "random/permute.h"
#include "base/targets.h"
#include "tests/test_support.h"

namespace {

constexpr std::uint64_t kModulus = 2147483647u;  // 2^31 - 1
constexpr std::uint64_t kInverse = 1407677000u;  // 16807^-1 modulo 2^31 - 1

// The state whose next draw leaves `state`: one step of the generator backwards.
double predecessor(std::uint64_t state) {
  return static_cast<double>(state * kInverse % kModulus);
}

TEST(Generator, InverseOfTheMultiplierIsRight) {
  ASSERT_EQ(16807u * kInverse % kModulus, 1u);
}

TEST(Generator, WorkedExampleFrom123457) {
  struct Draw {
    double state;
    float u;
  };
  // The U values as printed, 8 digits: each is the float nearest to the printed decimal.
  const Draw expected[] = {
      {2074941799.0, 0.96622008f},
      {559872160.0, 0.26071078f},
      {1645535613.0, 0.76626223f},
      {1222641625.0, 0.56933689f},
  };
  double seed = 123457.0;
  for (const Draw& d : expected) {
    const float u = lq::ggubfs(seed);
    EXPECT_EQ(seed, d.state);
    EXPECT_EQ(u, d.u);
  }
}

TEST(Generator, StatesAtTheEndsOfTheRange) {
  double seed = 2147483646.0;
  lq::ggubfs(seed);
  EXPECT_EQ(seed, 2147466840.0);

  seed = 1.0;
  const float u = lq::ggubfs(seed);
  EXPECT_EQ(seed, 16807.0);
  // 16807 has fewer than 24 bits: the quotient is exact in 32 bits.
  EXPECT_EQ(u, 16807.0f / 2147483648.0f);
}

TEST(Generator, EveryStateMatchesTheIntegerRecurrence) {
  std::minstd_rand0 oracle(123457u);  // the same multiplier and modulus
  double seed = 123457.0;
  for (int draw = 1; draw <= 200000; ++draw) {
    lq::ggubfs(seed);
    const auto state = oracle();
    ASSERT_EQ(seed, static_cast<double>(state)) << "draw " << draw;
  }
}

TEST(Generator, RoundingTo32BitsChangesTheIndex) {
  double seed = 123457.0;
  float u = 0;
  for (int draw = 1; draw <= 23178; ++draw) u = lq::ggubfs(seed);
  EXPECT_EQ(seed, 880468296.0);
  EXPECT_EQ(static_cast<double>(u), 0.4099999964237213);
  EXPECT_EQ(lq::ggper2Index(u, 300, 300), 123);
  // The unrounded quotient lands in the next position: the rounding is what picks 123.
  const double unrounded = 880468296.0 / 2147483648.0;
  EXPECT_EQ(static_cast<int>(unrounded * 300 + 1.0), 124);
}

TEST(Generator, TheTopStatesDrawExactlyOne) {
  for (std::uint64_t state = 2147483583u; state <= 2147483646u; ++state) {
    double seed = predecessor(state);
    const float u = lq::ggubfs(seed);
    ASSERT_EQ(seed, static_cast<double>(state));
    if (state < 2147483584u)
      EXPECT_LT(u, 1.0f) << state;
    else
      EXPECT_EQ(u, 1.0f) << state;
  }
}

TEST(Generator, FirstDrawOfOneFrom123457) {
  double seed = 123457.0;
  long draws = 0;
  float u = 0;
  do {
    u = lq::ggubfs(seed);
    ++draws;
  } while (u != 1.0f && draws < 3000000);
  EXPECT_EQ(draws, 1416918);
  EXPECT_EQ(seed, 2147483639.0);
  EXPECT_EQ(lq::jumpAhead(123457.0, 1416918), 2147483639.0);
}

TEST(Generator, JumpAheadEqualsRepeatedDraws) {
  for (double start : {123457.0, 1.0, 2147483646.0, 880468296.0}) {
    double seed = start;
    std::uint64_t done = 0;
    for (std::uint64_t n : {0u, 1u, 2u, 7u, 1000u, 23177u, 100000u}) {
      while (done < n) lq::ggubfs(seed), ++done;
      EXPECT_EQ(lq::jumpAhead(start, n), seed) << "from " << start << ", " << n << " draws";
    }
  }
  // The multiplier's order divides 2^31 - 2: a whole period brings the state back.
  EXPECT_EQ(lq::jumpAhead(123457.0, kModulus - 1), 123457.0);
  // Counts beyond 32 bits, as a long run of model 1 permutations draws.
  const std::uint64_t far = 5000000000ull;
  EXPECT_EQ(lq::jumpAhead(123457.0, far), lq::jumpAhead(123457.0, far % (kModulus - 1)));
}

// perm[0..k-1] from 1 to k, and sentinels after them that no call may touch.
struct PermVector {
  int v[12];
  explicit PermVector(int k) {
    for (int i = 0; i < 12; ++i) v[i] = i < k ? i + 1 : 100 + i;
  }
};

TEST(RandomPermutation, WorkedExampleShuffleOfFive) {
  double seed = 123457.0;
  PermVector p(5);
  lq::ggper2(seed, 5, p.v);
  const int expected[] = {1, 4, 3, 2, 5, 105};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(p.v[i], expected[i]) << "entry " << i + 1;
  EXPECT_EQ(seed, 1222641625.0);
}

TEST(RandomPermutation, CountsBelowTwoDrawNothing) {
  for (int k : {1, 0, -1, -7}) {
    double seed = 123457.0;
    PermVector p(k > 0 ? k : 0);
    const PermVector before = p;
    lq::ggper2(seed, k, p.v);
    EXPECT_EQ(seed, 123457.0) << "k = " << k;
    for (int i = 0; i < 12; ++i) EXPECT_EQ(p.v[i], before.v[i]) << "k = " << k;
  }
}

TEST(RandomPermutation, TwoEntriesAreExchangedExactlyWhenTheDrawIsBelowOneHalf) {
  // From 123457 and from the state just before 2^30 - 1, whose quotient 0.4999999995 rounds
  // to exactly 0.5 in 32 bits: no exchange there, although the unrounded value is below 0.5.
  std::vector<double> starts{predecessor(1073741823u), predecessor(1073741824u),
                             predecessor(1073741825u)};
  double seed = 123457.0;
  for (int i = 0; i < 500; ++i) starts.push_back(seed), lq::ggubfs(seed);
  int exchanged = 0, kept = 0;
  for (double start : starts) {
    double probe = start;
    const float u = lq::ggubfs(probe);
    double s = start;
    PermVector p(2);
    lq::ggper2(s, 2, p.v);
    EXPECT_EQ(s, probe);
    const bool swapped = p.v[0] == 2;
    EXPECT_EQ(swapped, u < 0.5f) << "U = " << u;
    EXPECT_EQ(p.v[0] + p.v[1], 3);
    EXPECT_EQ(p.v[2], 102);
    (swapped ? exchanged : kept)++;
  }
  EXPECT_GT(exchanged, 0);
  EXPECT_GT(kept, 0);
  double s = predecessor(1073741823u);
  PermVector p(2);
  lq::ggper2(s, 2, p.v);
  EXPECT_EQ(p.v[0], 1) << "U rounded to 0.5 keeps the order";
}

TEST(RandomPermutation, DrawOfOneOnTheFirstStepStaysInsideTheShuffledPart) {
  // From 411174057 the next state is 2147483600 (U = 1.0), then 2146693718 (U = 0.99963218)
  // and 1756048826 (U = 0.81772393).
  ASSERT_EQ(predecessor(2147483600u), 411174057.0);
  EXPECT_EQ(lq::ggper2Index(1.0f, 4, 4), 4);
  EXPECT_EQ(lq::ggper2Index(1.0f, 2, 2), 2);

  double seed = 411174057.0;
  PermVector p(4);
  lq::ggper2(seed, 4, p.v);
  // m = 4: U = 1 -> index 4 (no change); m = 3: index 3; m = 2: index 2.
  const int expected[] = {1, 2, 3, 4, 104};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(p.v[i], expected[i]) << "entry " << i + 1;
  EXPECT_EQ(seed, 1756048826.0);

  seed = 411174057.0;
  PermVector two(2);
  lq::ggper2(seed, 2, two.v);
  EXPECT_EQ(two.v[0], 1);
  EXPECT_EQ(two.v[1], 2);
  EXPECT_EQ(two.v[2], 102);
}

TEST(RandomPermutation, DrawOfOneOnALaterStepExchangesMAndMPlusOne) {
  // From 1513369875: U = 0.19146784 (state 411174057), then U = 1.0 (state 2147483600).
  ASSERT_EQ(predecessor(411174057u), 1513369875.0);
  EXPECT_EQ(lq::ggper2Index(1.0f, 2, 3), 3);
  double seed = 1513369875.0;
  PermVector p(3);
  lq::ggper2(seed, 3, p.v);
  // m = 3: index 1, (3, 2, 1); m = 2: index 3, entries 2 and 3 exchanged: (3, 1, 2).
  const int expected[] = {3, 1, 2, 103};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p.v[i], expected[i]) << "entry " << i + 1;
  EXPECT_EQ(seed, 2147483600.0);
}

TEST(RandomPermutation, LongShufflesStayPermutations) {
  double seed = 123457.0;
  int perm[300];
  for (int i = 0; i < 300; ++i) perm[i] = i + 1;
  for (int call = 0; call < 2000; ++call) {
    const int k = 1 + call % 300;
    lq::ggper2(seed, k, perm);
    std::vector<int> seen(301, 0);
    for (int i = 0; i < 300; ++i) ++seen[perm[i]];
    for (int v = 1; v <= 300; ++v) ASSERT_EQ(seen[v], 1) << "call " << call;
    for (int i = k; i < 300; ++i) ASSERT_LE(perm[i], 300);
  }
}

// Each model draws a number of values fixed in advance, and permute draws exactly that many:
// permutation p of a run starts at draw (p - 1) times that count.
TEST(DrawsPerPermutation, EachModelDrawsWhatItAnnounces) {
  struct Case {
    int model, n1, n2;
    std::uint64_t draws;
  };
  const Case cases[] = {
      {1, 7, 5, 28}, {2, 7, 5, 4},  {3, 7, 5, 30}, {4, 7, 5, 6},
      {1, 3, 1, 0},  {2, 3, 1, 0},  {3, 1, 4, 0},  {4, 1, 4, 0},
      {1, 1, 1, 0},  {3, 2, 2, 2},  {1, 300, 30, 8700}, {3, 300, 30, 8970},
      {2, 300, 30, 29}, {4, 300, 30, 299},
  };
  lqtest::ObservedBox box;
  for (const Case& c : cases) {
    SCOPED_TRACE("model " + std::to_string(c.model) + ", n1 " + std::to_string(c.n1) +
                 ", n2 " + std::to_string(c.n2));
    EXPECT_EQ(lq::drawsPerPermutation(c.model, c.n1, c.n2), c.draws);
    box.obs.model = c.model, box.obs.n1 = c.n1, box.obs.n2 = c.n2;
    const int k = lq::permLength(c.model, c.n1, c.n2);
    EXPECT_EQ(k, c.model <= 2 ? c.n2 : c.n1);
    for (int i = 0; i < k; ++i) box.scratch.perm[i] = i + 1;
    box.scratch.seed = 123457.0;
    for (int perm = 1; perm <= 3; ++perm) {
      lq::permute(box.obs, box.scratch);
      EXPECT_EQ(box.scratch.seed, lq::jumpAhead(123457.0, perm * c.draws)) << "permutation " << perm;
    }
  }
}

}  // namespace

namespace {

// The shuffle draws four states at a time in integers (eight in vector lanes where the
// processor has AVX2); both forms must give the permutation and the state of the step-by-step
// definition for every length, from any state, U = 1.0 included.
void fastShuffleFollowsTheSteps() {
  std::mt19937 gen(31);
  std::vector<double> seeds = {123457.0, 1.0, 2147483646.0, 2147483583.0, 2147483584.0};
  for (int n = 0; n < 200; ++n) seeds.push_back(1.0 + static_cast<double>(gen() % 2147483646u));
  // States one to nine draws before a U of exactly 1.0, so that it falls on the first step
  // (where the index is clamped), on every lane of the first two groups of draws, and later.
  for (double s = 2147483584.0; s < 2147483647.0; s += 7.0) {
    double back = s;
    for (int d = 1; d <= 9; ++d) {
      back = static_cast<double>(static_cast<std::uint64_t>(back) * 1407677000u %
                                 2147483647u);  // 16807^-1
      seeds.push_back(back);
    }
  }
  for (double seed : seeds)
    // 600 and 1100 exchange their indexes in more than one chunk.
    for (int k : {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 16, 17, 30, 64, 250, 300, 600, 1100}) {
      std::vector<int> fast(std::max(k, 1)), plain(std::max(k, 1));
      for (int i = 0; i < k; ++i) fast[i] = plain[i] = static_cast<int>(gen() % 1000);
      double a = seed, b = seed;
      lq::ggper2(a, k, fast.data());
      lq::ggper2Reference(b, k, plain.data());
      ASSERT_EQ(a, b) << "seed " << seed << ", k " << k;
      ASSERT_EQ(fast, plain) << "seed " << seed << ", k " << k;
      // The narrow copies of the parallel engine's records (positions from 0) hold the
      // shuffled vector, written as the steps go (U = 1.0 on a later step comes back to a
      // position already copied).
      if (k < 1) continue;
      std::vector<int> positions(k);
      std::iota(positions.begin(), positions.end(), 0);
      const std::vector<int> unshuffled = positions;
      double c = seed;
      lq::ggper2Reference(c, k, positions.data());
      // One narrow record through `shuffle`: the vector shuffled as defined, the same state,
      // `expected` in the record and nothing written past it.
      const auto recordHolds = [&](auto fill, auto shuffle, const std::vector<int>& expected) {
        std::vector<int> copied = unshuffled;
        std::vector<decltype(fill)> record(k + 1, fill);
        double d = seed;
        shuffle(d, copied.data(), record.data());
        ASSERT_EQ(d, c);
        ASSERT_EQ(copied, positions) << "k " << k;
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), record.begin())) << "k " << k;
        ASSERT_EQ(record.back(), fill) << "written past the copy, k " << k;
      };
      const auto writing = [k](double& d, int* v, auto* record) { lq::ggper2(d, k, v, record); };
      // The same shuffle, first copying the vector it was given (the records of the call
      // before), in whichever chunk its first exchange comes.
      const auto copying = [k](double& d, int* v, auto* record) {
        lq::ggper2Copying(d, k, v, record);
      };
      recordHolds(std::uint16_t(0xa5a5), writing, positions);
      recordHolds(std::uint16_t(0xa5a5), copying, unshuffled);
      if (k > 256) continue;
      recordHolds(std::uint8_t(0xa5), copying, unshuffled);
      recordHolds(std::uint8_t(0xa5), writing, positions);
    }
}

// Each form the processor has (eight draws in one AVX-512 register, in two AVX2 ones, or the
// scalar steps four at a time) gives the vector and the state of the steps as defined.
TEST(Ggper2FastForm, SameVectorAndStateAsTheStepByStepShuffle) {
  for (lq::KernelForm form :
       {lq::KernelForm::avx512, lq::KernelForm::avx2, lq::KernelForm::baseline}) {
    if (!lq::kernelFormAvailable(form)) continue;
    SCOPED_TRACE("form " + std::to_string(static_cast<int>(form)));
    lq::useKernelForm(form);
    fastShuffleFollowsTheSteps();
  }
  lq::useKernelForm(lq::KernelForm::avx512);
}

// The engine's records of many calls in a row (ggper2Calls): each call's vector, narrowed, is
// the vector of the calls as defined, one after the other, and the state left is theirs. The
// draws of the calls are taken as one stream in chunks, so the cases put calls across the
// chunks and U = 1.0 on the first step of a later call (clamped), on a later step and on the
// draws around a chunk's end.
void callsFollowTheSteps() {
  std::mt19937 gen(47);
  // The state that leaves U = 1.0 at draw d (from 0) of a stream begun from it.
  const auto oneAt = [](long long d) {
    return lq::jumpAhead(2147483646.0, static_cast<std::uint64_t>(2147483646 - (d + 1)));
  };
  struct Case {
    int k;
    long long calls;
  };
  for (const Case c :
       {Case{2, 5}, Case{7, 50}, Case{8, 50}, Case{9, 40}, Case{10, 200}, Case{16, 1},
        Case{16, 100}, Case{17, 70}, Case{30, 1}, Case{30, 37}, Case{30, 300}, Case{63, 20},
        Case{64, 20}, Case{65, 20}, Case{256, 9}, Case{257, 9}, Case{300, 30}, Case{1025, 3},
        Case{1100, 2}}) {
    const long long draws = c.calls * (c.k - 1);
    std::vector<double> seeds = {123457.0, 1.0 + static_cast<double>(gen() % 2147483646u)};
    for (long long d : {0LL, c.k - 1LL, c.k + 2LL, 1023LL, 1024LL, 1025LL, draws - 1})
      if (d >= 0 && d < draws) {
        double s = oneAt(d);
        seeds.push_back(s);
        for (long long n = 0; n < d; ++n) lq::ggubfsReference(s);
        ASSERT_EQ(lq::ggubfsReference(s), 1.0f) << "draw " << d;
      }
    for (double seed : seeds) {
      SCOPED_TRACE("k " + std::to_string(c.k) + ", calls " + std::to_string(c.calls) +
                   ", seed " + std::to_string(seed));
      std::vector<int> start(c.k);
      std::iota(start.begin(), start.end(), 0);
      std::shuffle(start.begin(), start.end(), gen);
      // The calls as defined.
      std::vector<int> expected;
      std::vector<int> v = start;
      double a = seed;
      for (long long n = 0; n < c.calls; ++n) {
        lq::ggper2Reference(a, c.k, v.data());
        expected.insert(expected.end(), v.begin(), v.end());
      }
      const auto check = [&](auto fill) {
        std::vector<decltype(fill)> record(expected.size() + 1, fill);
        std::vector<int> w = start;
        double b = seed;
        lq::ggper2Calls(b, c.k, c.calls, w.data(), record.data());
        ASSERT_EQ(b, a);
        ASSERT_EQ(w, v);
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), record.begin()));
        ASSERT_EQ(record.back(), fill) << "written past the records";
      };
      check(std::uint16_t(0xa5a5));
      if (c.k <= 256) check(std::uint8_t(0xa5));
    }
  }
}

TEST(Ggper2FastForm, ManyCallsRecordTheVectorsAndStateOfTheSteps) {
  for (lq::KernelForm form :
       {lq::KernelForm::avx512, lq::KernelForm::avx2, lq::KernelForm::baseline}) {
    if (!lq::kernelFormAvailable(form)) continue;
    SCOPED_TRACE("form " + std::to_string(static_cast<int>(form)));
    lq::useKernelForm(form);
    callsFollowTheSteps();
  }
  lq::useKernelForm(lq::KernelForm::avx512);
}

}  // namespace

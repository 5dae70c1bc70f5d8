// The probabilities of a cell from its counts, one-tailed and two-sided, and the smallest
// probability a number of permutations allows.
#include "stats/tails.h"

#include <gtest/gtest.h>

namespace {

TEST(Tails, TwoSidedDoublesTheSmallerTailAndStopsAtOne) {
  const struct {
    const char* name;
    long long lt, eq, nperm;
    double lower, upper, two;
  } cases[] = {
      {"alone below", 0, 1, 999, 1.0 / 1000.0, 1.0, 2.0 * (1.0 / 1000.0)},
      {"alone above", 999, 1, 999, 1.0, 1.0 - 999.0 / 1000.0, 2.0 * (1.0 - 999.0 / 1000.0)},
      {"lower tail", 10, 5, 99, 15.0 / 100.0, 1.0 - 10.0 / 100.0, 2.0 * (15.0 / 100.0)},
      {"upper tail", 95, 1, 99, 96.0 / 100.0, 1.0 - 95.0 / 100.0, 2.0 * (1.0 - 95.0 / 100.0)},
      // Both tails above one half: doubled, the probability would exceed 1.
      {"middle", 400, 200, 999, 600.0 / 1000.0, 1.0 - 400.0 / 1000.0, 1.0},
      {"every value equal", 0, 100, 99, 1.0, 1.0, 1.0},
      {"no permutation", 0, 1, 0, 1.0, 1.0, 1.0},
      // nperm + 1 is 2^31: one past the largest 32-bit count.
      {"largest count", 0, 1, 2147483647, 0x1p-31, 1.0, 0x1p-30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lq::lowerTailProbability(c.lt, c.eq, c.nperm), c.lower);
    EXPECT_EQ(lq::upperTailProbability(c.lt, c.nperm), c.upper);
    EXPECT_EQ(lq::twoSidedProbability(c.lt, c.eq, c.nperm), c.two);
  }
}

TEST(Tails, SmallestProbabilityAndThePermutationsToReachALevel) {
  EXPECT_EQ(lq::smallestProbability(999, lq::Tail::Observed), 1.0 / 1000.0);
  EXPECT_EQ(lq::smallestProbability(999, lq::Tail::Two), 2.0 / 1000.0);
  const struct {
    double level, factor;
    lq::Tail tail;
    long long n;
  } cases[] = {
      {0.05, 1, lq::Tail::Observed, 19},  {0.05, 1, lq::Tail::Two, 39},
      {0.05, 16, lq::Tail::Observed, 319}, {0.05, 16, lq::Tail::Two, 639},
      {0.01, 16, lq::Tail::Observed, 1599}, {0.05, 900, lq::Tail::Two, 35999},
      // 7 x 1/140 rounds just below 0.05, 3 x 2/120 to it: both reach it exactly there.
      {0.05, 7, lq::Tail::Observed, 139},  {0.05, 3, lq::Tail::Two, 119},
      // Every count reaches a level of 1.
      {1.0, 1, lq::Tail::Two, 1},
  };
  for (const auto& c : cases) {
    const long long n = lq::permutationsToReach(c.level, c.factor, c.tail);
    EXPECT_EQ(n, c.n) << c.level << " x " << c.factor;
    EXPECT_LE(c.factor * lq::smallestProbability(n, c.tail), c.level);
    if (n > 1) {
      EXPECT_GT(c.factor * lq::smallestProbability(n - 1, c.tail), c.level);
    }
  }
}

}  // namespace

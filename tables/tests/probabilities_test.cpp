// The probabilities of the table's statistics from their tallies, worked by hand: N = 99 + 1.
#include <gtest/gtest.h>

#include "tables/table_probabilities.h"

namespace {

using lq::tables::probability;
using lq::tables::StatisticKind;
using lq::tables::Tail;

struct Case {
  const char* name;
  StatisticKind kind;
  Tail tail;
  double observed;
  long long below, equal;
  double sum;  // of all 100 values
  double p;
};

const Case kCases[] = {
    // lower = (below + equal) / N, upper = 1 - below / N.
    {"r above 0, observed tail: upper", StatisticKind::Correlation, Tail::Observed, 0.3, 97, 1, 0, 0.03},
    {"r below 0, observed tail: lower", StatisticKind::Correlation, Tail::Observed, -0.3, 2, 1, 0, 0.03},
    {"r of exactly 0 takes the upper tail", StatisticKind::Correlation, Tail::Observed, 0.0, 40, 20, 0, 0.6},
    {"r two-sided: twice the smaller tail", StatisticKind::Correlation, Tail::Two, 0.3, 97, 1, 0, 0.06},
    {"two-sided lower tail", StatisticKind::Correlation, Tail::Two, -0.3, 2, 1, 0, 0.06},
    {"two-sided capped at 1", StatisticKind::Count, Tail::Two, 5, 40, 30, 500, 1.0},
    // A count is tested on the side of its permutation mean (sum / N).
    {"count below its mean: lower", StatisticKind::Count, Tail::Observed, 3, 10, 5, 520, 0.15},
    {"count above its mean: upper", StatisticKind::Count, Tail::Observed, 7.1, 95, 1, 520, 0.05},
    {"count at its mean: upper", StatisticKind::Count, Tail::Observed, 5.2, 50, 3, 520, 0.5},
    {"F, G, Chi2, S: upper whatever the tail", StatisticKind::Upper, Tail::Two, 8, 94, 1, 0, 0.06},
};

TEST(TableProbabilities, WorkedCases) {
  for (const Case& c : kCases)
    EXPECT_NEAR(probability(c.kind, c.tail, c.observed, c.below, c.equal, c.sum, 99), c.p, 1e-15)
        << c.name;
}

}  // namespace

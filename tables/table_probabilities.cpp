/*
 * Turns the tallies of one statistic into its probability: the counts give both tails, and the
 * kind of statistic and the requested tail choose which is returned.
 */
#include "tables/table_probabilities.h"

#include "stats/tails.h"

namespace lq::tables {

double permutationMean(double sum, long long permutations) {
  return sum / (static_cast<double>(permutations) + 1.0);
}

double probability(StatisticKind kind, Tail tail, double observed, long long below,
                   long long equal, double sum, long long permutations) {
  const double upper = upperTailProbability(below, permutations);
  if (kind == StatisticKind::Upper) return upper;
  if (tail == Tail::Two) return twoSidedProbability(below, equal, permutations);
  const double lower = lowerTailProbability(below, equal, permutations);
  // With observed 3, sum 40 and 9 permutations the mean is 40 / 10 = 4, so a count takes the lower
  // tail; a tie takes the upper.
  const bool lowerTail = kind == StatisticKind::Correlation
                             ? observed < 0.0
                             : observed < permutationMean(sum, permutations);
  return lowerTail ? lower : upper;
}

}  // namespace lq::tables

#include "tables/table_probabilities.h"

#include <algorithm>

namespace lq::tables {

double permutationMean(double sum, long long permutations) {
  return sum / (static_cast<double>(permutations) + 1.0);
}

double probability(StatisticKind kind, Tail tail, double observed, long long below,
                   long long equal, double sum, long long permutations) {
  const double N = static_cast<double>(permutations) + 1.0;
  // The sum of the counts is formed in integers.
  const double lower = static_cast<double>(below + equal) / N;
  const double upper = 1.0 - static_cast<double>(below) / N;
  if (kind == StatisticKind::Upper) return upper;
  if (tail == Tail::Two) return std::min(1.0, 2.0 * std::min(lower, upper));
  const bool lowerTail = kind == StatisticKind::Correlation
                             ? observed < 0.0
                             : observed < permutationMean(sum, permutations);
  return lowerTail ? lower : upper;
}

}  // namespace lq::tables

// Permutation probabilities of the table's statistics, from their tallies.
//
// N = permutations + 1 values, the observed one among them. The lower tail is
// (below + equal) / N, the upper tail 1 - below / N, as in the classic report. Correlations
// and counts are tested two-sided, min(1, 2 min(lower, upper)), or one-tailed in the
// direction the observed value lies: for r the tail of its sign, for a count the side of its
// permutation mean (the classic rules of the two kernels). F, G, Chi2 and S take their upper
// tail.
#pragma once

#include "tables/analysis_result.h"

namespace lq::tables {

enum class StatisticKind { Correlation, Count, Upper };

// The mean of the permutation distribution, the observed value included: sum / N.
double permutationMean(double sum, long long permutations);

double probability(StatisticKind kind, Tail tail, double observed, long long below,
                   long long equal, double sum, long long permutations);

}  // namespace lq::tables

// The permutation probability of a cell from its tallies, in one tail or both.
//
// lt counts the permuted values strictly below the observed one; eq the values equal to it,
// the observed one included (so eq >= 1); nperm + 1 values in all. A cell tested in the
// direction its observed value lies is one-tailed: under the null it comes out at or below a
// level a about twice as often as a, because the tail is chosen after looking. The two-sided
// probability doubles the smaller tail, so it holds the level a.
#pragma once

namespace lq {

enum class Tail { Two, Observed };

// (lt + eq) / (nperm + 1): values as small as the observed one or smaller.
double lowerTailProbability(long long lt, long long eq, long long nperm);
// 1 - lt / (nperm + 1): values as large as the observed one or larger.
double upperTailProbability(long long lt, long long nperm);
// min(1, 2 x min(lower, upper)).
double twoSidedProbability(long long lt, long long eq, long long nperm);

// The smallest probability a cell test can give with nperm permutations: 1 / (nperm + 1)
// in one tail, twice that two-sided.
double smallestProbability(long long nperm, Tail tail);
// The fewest permutations (1 or more) with which factor x smallestProbability is at most
// `level`: `factor` is the number of cells under a family-wise adjustment (Bonferroni,
// Holm, whose smallest value is m times the smallest probability), 1 otherwise.
// REQUIRES: level > 0, factor >= 1.
long long permutationsToReach(double level, double factor, Tail tail);

}  // namespace lq

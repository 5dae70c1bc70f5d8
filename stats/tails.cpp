#include "stats/tails.h"

#include <algorithm>
#include <cmath>

#include "base/build_config.h"

namespace lq {

namespace {
using X = Eval;
double values(long long nperm) { return static_cast<double>(nperm) + 1.0; }
}  // namespace

double lowerTailProbability(long long lt, long long eq, long long nperm) {
  // The sum of the counts is formed in integers.
  return static_cast<double>(X(static_cast<double>(lt + eq)) / X(values(nperm)));
}

double upperTailProbability(long long lt, long long nperm) {
  return static_cast<double>(X(1) - X(static_cast<double>(lt)) / X(values(nperm)));
}

double twoSidedProbability(long long lt, long long eq, long long nperm) {
  const double tail = std::min(lowerTailProbability(lt, eq, nperm), upperTailProbability(lt, nperm));
  return std::min(1.0, 2.0 * tail);
}

double smallestProbability(long long nperm, Tail tail) {
  // The observed value alone in its tail: lt = 0 and eq = 1 below, lt = nperm above.
  return tail == Tail::Two ? twoSidedProbability(0, 1, nperm) : lowerTailProbability(0, 1, nperm);
}

long long permutationsToReach(double level, double factor, Tail tail) {
  const double perValue = tail == Tail::Two ? 2.0 : 1.0;
  // A first guess from the formula, then settled on the computed values themselves.
  long long n = std::max(1LL, static_cast<long long>(std::ceil(factor * perValue / level)) - 1);
  while (factor * smallestProbability(n, tail) > level) ++n;
  while (n > 1 && factor * smallestProbability(n - 1, tail) <= level) --n;
  return n;
}

}  // namespace lq

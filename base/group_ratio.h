// F of a test between groups, as both analyses define it: the variance between the groups over
// the variance within them, each on its degrees of freedom.
#pragma once

#include <limits>

namespace lq {

// `varies`: the variable is not constant over the presences; scTotal and scIntra the sums of
// squares about the mean of all and within the `groups` that count (more than one observation
// each); `total` the observations. 0 when the variable is constant or fewer than two groups
// count, infinite when nothing varies within the groups. X is the type the terms are evaluated
// in, the order of the operations fixed.
template <class X = double>
double groupRatio(bool varies, double scTotal, double scIntra, double total, int groups) {
  if (!varies || groups <= 1) return 0.0;
  if (scIntra == 0.0) return std::numeric_limits<double>::infinity();
  return static_cast<double>((((X(scTotal) - X(scIntra)) * (X(total) - X(groups))) / X(scIntra)) /
                             (X(groups) - X(1)));
}

}  // namespace lq

#include "stats/data_warnings.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "base/methods.h"
#include "stats/compute.h"

namespace lq {

namespace {

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// The presences (A exactly 1), species by species and station by station, as the statistics
// take them: listed once for all the variables.
struct Presence {
  int i, j;
};

std::vector<Presence> presencesOf(const Observed& obs) {
  std::vector<Presence> at;
  for (int i = 0; i < obs.n1; ++i)
    for (int j = 0; j < obs.n2; ++j)
      if (obs.A[i][j] == 1.0) at.push_back({i, j});
  return at;
}

// Over the presences: true when the variable varies there and its variance term has lost most
// of its digits. (A NaN or an infinity makes Q not finite, so the plain minimum and maximum
// serve.)
template <class Value>
bool losesDigits(const std::vector<Presence>& at, double total, Value value) {
  if (at.empty()) return false;
  double S = 0, Q = 0, low = value(at[0].i, at[0].j), high = low;
  for (const Presence& p : at) {
    const double x = value(p.i, p.j);
    S += x;
    Q += x * x;
    low = x < low ? x : low;
    high = x > high ? x : high;
  }
  if (total <= 1 || !(low < high) || !std::isfinite(Q)) return false;
  const double term = Q - S * S / total;
  return term < Q * kCancellationShare;
}

std::string cancellation(const std::string& variable, const char* statistic) {
  return "the variance of " + variable +
         " loses most of its digits to cancellation, its values being large beside their "
         "spread, so " + statistic +
         " may be wrong (a variance cancelled to 0 makes it count as constant); centre it "
         "(subtract a value near its mean) before the analysis";
}

}  // namespace

std::vector<std::string> dataWarnings(const Observed& obs) {
  std::vector<std::string> warnings;
  const int method = obs.method;
  if (!isContingency(method)) {
    for (int i = 0; i < obs.n1 && warnings.empty(); ++i)
      for (int j = 0; j < obs.n2; ++j) {
        const double a = obs.A[i][j];
        if (a == 0.0 || a == 1.0) continue;
        warnings.push_back(
            "A holds values other than 0 and 1 (the first is " + number(a) + ", in row " +
            std::to_string(i + 1) + ", column " + std::to_string(j + 1) + "); under method " +
            std::to_string(method) +
            " only values of exactly 1 count as presences while the total number of "
            "observations is the plain sum of A, so the statistics are not those of these "
            "values (give A as 0 and 1)");
        break;
      }
  }
  // The variances below are those of methods 2 to 6; method 1 counts classes.
  if (isContingency(method)) return warnings;
  const double total = sumOfPresences(obs);
  const std::vector<Presence> at = presencesOf(obs);
  const auto habitat = [&](int k) {
    return losesDigits(at, total, [&](int, int j) { return obs.C[k][j]; });
  };
  const auto behaviour = [&](int k) {
    return losesDigits(at, total, [&](int i, int) { return obs.B[i][k]; });
  };
  const auto habitatName = [](int k) {
    return "habitat variable " + std::to_string(k + 1) + " (row " + std::to_string(k + 1) +
           " of C)";
  };
  const auto behaviourName = [](int k) {
    return "behaviour " + std::to_string(k + 1) + " (column " + std::to_string(k + 1) +
           " of B)";
  };
  if (isCorrelation(method)) {
    for (int k = 0; k < obs.n3; ++k)
      if (habitat(k)) warnings.push_back(cancellation(habitatName(k), "its correlations"));
    for (int k = 0; k < obs.n4; ++k)
      if (behaviour(k)) warnings.push_back(cancellation(behaviourName(k), "its correlations"));
  } else if (groupsSpecies(method)) {
    if (habitat(0)) warnings.push_back(cancellation(habitatName(0), "the F statistics"));
  } else if (groupsStations(method)) {
    if (behaviour(0)) warnings.push_back(cancellation(behaviourName(0), "the F statistics"));
  }
  return warnings;
}

}  // namespace lq

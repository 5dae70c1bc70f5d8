#include "stats/data_warnings.h"

#include <cmath>
#include <cstdio>
#include <memory>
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

struct Presences {
  std::unique_ptr<Presence[]> at;  // room for every place, touched only as far as `count`
  std::size_t count = 0;
  const Presence* begin() const { return at.get(); }
  const Presence* end() const { return at.get() + count; }
};

Presences presencesOf(const Observed& obs) {
  Presences p;
  p.at.reset(new Presence[std::size_t(obs.n1) * std::size_t(obs.n2)]);
  // Written at every place and kept where A is 1: a branch there would be mispredicted at
  // every other presence.
  for (int i = 0; i < obs.n1; ++i)
    for (int j = 0; j < obs.n2; ++j) {
      p.at[p.count] = {i, j};
      p.count += obs.A[i][j] == 1.0;
    }
  return p;
}

// For each of `count` variables, over the presences: true when the variable varies there and
// its variance term has lost most of its digits. Variable k's value at presence p is
// row(p)[k]. All the variables go through the presences together, each with sums of its own
// taking the presences in their order, as one variable alone would: its sums are the same
// numbers, and the list of presences is read once instead of once a variable. (A NaN or an
// infinity makes Q not finite, so the plain minimum and maximum serve.)
template <class Row>
std::vector<bool> losingDigits(const Presences& at, double total, int count, Row row) {
  std::vector<bool> losing(static_cast<std::size_t>(count), false);
  if (at.count == 0 || count == 0) return losing;
  const std::size_t n = static_cast<std::size_t>(count);
  const double* first = row(*at.begin());
  std::vector<double> S(n, 0.0), Q(n, 0.0), low(first, first + n), high(low);
  for (const Presence& p : at) {
    const double* x = row(p);
    for (std::size_t k = 0; k < n; ++k) {
      S[k] += x[k];
      Q[k] += x[k] * x[k];
      low[k] = x[k] < low[k] ? x[k] : low[k];
      high[k] = x[k] > high[k] ? x[k] : high[k];
    }
  }
  for (std::size_t k = 0; k < n; ++k) {
    if (total <= 1 || !(low[k] < high[k]) || !std::isfinite(Q[k])) continue;
    const double term = Q[k] - S[k] * S[k] / total;
    losing[k] = term < Q[k] * kCancellationShare;
  }
  return losing;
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
  // Looked for without a branch at each value first: most data have none.
  bool other = false;
  if (!isContingency(method))
    for (int i = 0; i < obs.n1; ++i)
      for (int j = 0; j < obs.n2; ++j) other |= !((obs.A[i][j] == 0.0) | (obs.A[i][j] == 1.0));
  if (other) {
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
  const Presences at = presencesOf(obs);
  // A presence's habitat values from C transposed (a station's row), its behaviours from B.
  const int habitats = isCorrelation(method) ? obs.n3 : groupsSpecies(method) ? 1 : 0;
  const int behaviours = isCorrelation(method)                              ? obs.n4
                         : !groupsSpecies(method) && groupsStations(method) ? 1
                                                                            : 0;
  std::vector<double> byStation(std::size_t(obs.n2) * std::size_t(habitats));
  for (int j = 0; j < obs.n2; ++j)
    for (int k = 0; k < habitats; ++k) byStation[std::size_t(j) * habitats + k] = obs.C[k][j];
  const std::vector<bool> habitat = losingDigits(at, total, habitats, [&](const Presence& p) {
    return byStation.data() + std::size_t(p.j) * habitats;
  });
  const std::vector<bool> behaviour =
      losingDigits(at, total, behaviours, [&](const Presence& p) { return obs.B[p.i]; });
  const auto habitatName = [](int k) {
    return "habitat variable " + std::to_string(k + 1) + " (row " + std::to_string(k + 1) +
           " of C)";
  };
  const auto behaviourName = [](int k) {
    return "behaviour " + std::to_string(k + 1) + " (column " + std::to_string(k + 1) +
           " of B)";
  };
  const char* statistic = isCorrelation(method) ? "its correlations" : "the F statistics";
  for (int k = 0; k < habitats; ++k)
    if (habitat[std::size_t(k)]) warnings.push_back(cancellation(habitatName(k), statistic));
  for (int k = 0; k < behaviours; ++k)
    if (behaviour[std::size_t(k)]) warnings.push_back(cancellation(behaviourName(k), statistic));
  return warnings;
}

}  // namespace lq

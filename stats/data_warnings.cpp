#include "stats/data_warnings.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/lanes.h"
#include "base/methods.h"
#include "stats/compute.h"

namespace lq {

namespace {

std::string number(double v) {
  char buf[32];
  // Seventeen significant digits identify a double exactly, so a value just off 1 is not printed
  // as 1.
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

// Variables [k0, k0 + 4) over the presences, each with its own sum, sum of squares, minimum
// and maximum taking the presences in their order, as one variable alone would: the same
// numbers (each lane's operations are the scalar ones). Four at a time keep their sums in
// registers, side by side: one variable's additions wait on each other, and sums kept in
// memory would wait on the store as well. Variable k's value at presence p is row(p)[k].
template <class Row>
void fourOver(const Presences& at, std::size_t k0, Row row, double* S, double* Q, double* low,
              double* high) {
  const auto load = [](const double* x) { return *reinterpret_cast<const Lanes2*>(x); };
  const double* first = row(*at.begin()) + k0;
  Lanes2 s0{}, s1{}, q0{}, q1{}, lo0 = load(first), lo1 = load(first + 2), hi0 = lo0, hi1 = lo1;
  for (const Presence& p : at) {
    const double* x = row(p) + k0;
    const Lanes2 x0 = load(x), x1 = load(x + 2);
    s0 += x0, s1 += x1;
    q0 += x0 * x0, q1 += x1 * x1;
    lo0 = x0 < lo0 ? x0 : lo0, lo1 = x1 < lo1 ? x1 : lo1;
    hi0 = x0 > hi0 ? x0 : hi0, hi1 = x1 > hi1 ? x1 : hi1;
  }
  for (int k = 0; k < 2; ++k) {
    S[k0 + k] = s0[k], S[k0 + 2 + k] = s1[k], Q[k0 + k] = q0[k], Q[k0 + 2 + k] = q1[k];
    low[k0 + k] = lo0[k], low[k0 + 2 + k] = lo1[k];
    high[k0 + k] = hi0[k], high[k0 + 2 + k] = hi1[k];
  }
}

// One variable alone, the same way.
template <class Row>
void oneOver(const Presences& at, std::size_t k, Row row, double* S, double* Q, double* low,
             double* high) {
  double s = 0, q = 0, lo = row(*at.begin())[k], hi = lo;
  for (const Presence& p : at) {
    const double x = row(p)[k];
    s += x, q += x * x;
    lo = x < lo ? x : lo, hi = x > hi ? x : hi;
  }
  S[k] = s, Q[k] = q, low[k] = lo, high[k] = hi;
}

// For each of `count` variables, over the presences: true when the variable varies there and
// its variance term has lost most of its digits. (A NaN or an infinity makes Q not finite, so
// the plain minimum and maximum serve.)
template <class Row>
std::vector<bool> losingDigits(const Presences& at, double total, int count, Row row) {
  std::vector<bool> losing(static_cast<std::size_t>(count), false);
  if (at.count == 0 || count == 0) return losing;
  const std::size_t n = static_cast<std::size_t>(count);
  std::vector<double> S(n), Q(n), low(n), high(n);
  std::size_t k0 = 0;
  for (; k0 + 4 <= n; k0 += 4)
    fourOver(at, k0, row, S.data(), Q.data(), low.data(), high.data());
  for (; k0 < n; ++k0) oneOver(at, k0, row, S.data(), Q.data(), low.data(), high.data());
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
  unsigned other = 0;
  if (!isContingency(method))
    for (int i = 0; i < obs.n1; ++i)
      for (int j = 0; j < obs.n2; ++j)
        other |= unsigned(obs.A[i][j] != 0.0) & unsigned(obs.A[i][j] != 1.0);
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

/*
 * Turns finished tallies into the printed result table and its summary lines. For each table row,
 * report first has meansAndProbabilities turn the sums in Dmoy into means and fill t.prob, then
 * prints the row's lines through writeTableRow. t.prob holds one table row at a time, so a row
 * must be printed before the next is computed. Dmoy is overwritten in place, so a second pass over
 * the same tallies would divide the means again.
 */
#include "stats/report.h"

#include <string>
#include <vector>

#include "base/fields.h"
#include "base/methods.h"

namespace lq {

void writeTableRow(ResultsFile& results, const char* label, const std::string* fields, int count) {
  std::string head = label;
  head.resize(6, ' ');
  std::string line = " " + head;
  // Returns early because 0 % 7 is 0, which would add an empty line below the label.
  if (count == 0) {
    results.line(line);
    return;
  }
  for (int j = 0; j < count; ++j) {
    if (j > 0 && j % 7 == 0) {
      results.line(line);
      line = std::string(7, ' ');
    }
    line += fields[j];
  }
  results.line(line);
  // With 14 fields the loop writes the first 7 and this call follows the last 7; 8 fields also
  // take two lines but get no empty one.
  if (count % 7 == 0) results.line("");
}

void meansAndProbabilities(const Observed& obs, const Overall& overall, Tallies& t, int i) {
  using X = Eval;
  const bool groups = testsGroups(obs.method);
  const double N = static_cast<double>(obs.nperm) + 1.0;
  for (int j = 0; j < overall.ncol; ++j) {
    const double d = obs.D[i][j];
    // The sum of the counts is formed in integers.
    const long long below = static_cast<long long>(t.nlt[i][j]) + t.neq[i][j];
    // A group's divisor is its own nval, since permutations that leave it without a statistic are
    // not tallied. With nlt 3, neq 1 and nval 80 the probability is 4 / 80 = 0.05.
    if (groups) {
      t.Dmoy[i][j] = static_cast<double>(X(t.Dmoy[i][j]) / X(t.nval[i][j]));
      t.prob[j] = static_cast<double>(X(static_cast<double>(below)) / X(t.nval[i][j]));
      continue;
    }
    // Must come before the tail choice, which compares d with the mean and not with the sum.
    t.Dmoy[i][j] = static_cast<double>(X(t.Dmoy[i][j]) / X(N));
    // Method 1 takes the tail on the observed side of the mean, method 2 that of the sign.
    const bool lowerTail = isContingency(obs.method) ? d < t.Dmoy[i][j] : d < 0.0;
    // With 99 permutations, nlt 2 and neq 1 give 3 / 100 = 0.03 below; nlt 97 gives 1 - 0.97 =
    // 0.03 above.
    t.prob[j] = lowerTail ? lowerTailProbability(t.nlt[i][j], t.neq[i][j], obs.nperm)
                          : upperTailProbability(t.nlt[i][j], obs.nperm);
  }
}

void report(const Observed& obs, const Overall& overall, Tallies& t, ResultsFile& results) {
  using X = Eval;
  const int nrow = overall.nrow, ncol = overall.ncol, nperm = obs.nperm;
  const bool groups = testsGroups(obs.method);
  std::vector<std::string> fields(static_cast<std::size_t>(ncol));
  const auto row = [&](const char* label, auto value) {
    for (int j = 0; j < ncol; ++j) fields[j] = value(j);
    writeTableRow(results, label, fields.data(), ncol);
  };

  for (int i = 0; i < nrow; ++i) {
    if (nperm != 0) meansAndProbabilities(obs, overall, t, i);
    results.line("");
    row(isCorrelation(obs.method) ? "r(i,j)" : "D(i,j)", [&](int j) { return realField(obs.D[i][j], 10, 5); });
    // Without permutations there is only the observed value, and t.prob has not been filled for
    // this row.
    if (nperm == 0) continue;
    row("Min", [&](int j) { return realField(t.Dmin[i][j], 10, 5); });
    row("Moy", [&](int j) { return realField(t.Dmoy[i][j], 10, 5); });
    row("Max", [&](int j) { return realField(t.Dmax[i][j], 10, 5); });
    row("N. LT", [&](int j) { return intField(t.nlt[i][j], 10); });
    row("N. EQ", [&](int j) { return intField(t.neq[i][j], 10); });
    if (groups) {
      row("N. GT", [&](int j) {
        if constexpr (kBuild.realGroupCounts)
          return realField(static_cast<double>(X(X(t.nval[i][j]) - X(t.nlt[i][j])) - X(t.neq[i][j])),
                           10, 2);
        else
          return intField(static_cast<long long>(t.nval[i][j]) - t.nlt[i][j] - t.neq[i][j], 10);
      });
    }
    row("Prob", [&](int j) { return realField(t.prob[j], 10, 5); });
  }
  results.line("");

  if (isContingency(obs.method)) {
    // A 3 by 4 table has 2 x 3 = 6 degrees of freedom.
    const int DF = (obs.n3 - 1) * (obs.n4 - 1);
    const auto summary = [&](const char* label, double value, Count lt) {
      std::string line = std::string(" ") + label + realField(value, 10, 5) + " DF = " + intField(DF, 4);
      if (nperm > 0)
        line += " Prob.(" + intField(nperm, 5) + " perm.) =" +
                realField(upperTailProbability(lt, nperm), 9, 5);
      results.line(line);
    };
    summary("G    = ", overall.G, overall.ltG);
    summary("Chi2 = ", overall.Chi2, overall.ltChi2);
    results.line("");
  } else if (groups) {
    // Large F counts against homogeneity, hence the upper tail: ltF 95 of 99 permutations gives
    // 0.05.
    const double probF = upperTailProbability(overall.ltF, nperm);
    results.line(" F = " + realField(overall.F, 10, 5) + "   Prob. (" + intField(nperm, 5) +
                 " perm.) =" + realField(probF, 9, 5));
    results.line(" lt(F) =" + intField(overall.ltF, 5) + "   eq(F) =" + intField(overall.eqF, 5));
  }
}

}  // namespace lq

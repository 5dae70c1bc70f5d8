/*
 * Turns the finished tallies into the printed results. For each table row the running sums are
 * first reduced to means and probabilities, then the statistic and its tallies are written through
 * one shared row writer that handles labels and wrapping. The probabilities are held for one row
 * at a time, so a row must be printed before the next is computed. Summary lines for the overall
 * statistics close the report.
 */
#include "stats/report.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/fields.h"
#include "base/methods.h"

namespace lq {

namespace {

// A row of the table as writeTableRow writes it, `field(line, j)` appending field j to the
// line in its place; `line` is the row's own text, kept from row to row for its room.
template <class Field>
void writeRow(ResultsFile& results, std::string& line, const char* label, int count,
              Field&& field) {
  line.assign(1, ' ');
  const std::size_t head = line.size();
  line.append(label, std::min<std::size_t>(std::strlen(label), 6));
  line.resize(head + 6, ' ');
  // Without this return an empty row would also get the blank line below, since 0 % 7 == 0.
  if (count == 0) {
    results.line(line);
    return;
  }
  for (int j = 0; j < count; ++j) {
    // With 8 fields, j = 7 flushes the first line and the eighth field goes on a continuation
    // line. The j > 0 test keeps the label on the same line as field 0.
    if (j > 0 && j % 7 == 0) {
      results.line(line);
      line.assign(7, ' ');
    }
    field(line, j);
  }
  results.line(line);
  if (count % 7 == 0) results.line("");
}

}  // namespace

void writeTableRow(ResultsFile& results, const char* label, const std::string* fields, int count) {
  std::string line;
  writeRow(results, line, label, count, [&](std::string& to, int j) { to += fields[j]; });
}

// Call it once per row after the last tally: Dmoy is divided in place, so a second call would
// divide the mean again.
void meansAndProbabilities(const Observed& obs, const Overall& overall, Tallies& t, int i) {
  using X = Eval;
  const bool groups = testsGroups(obs.method);
  const double N = static_cast<double>(obs.nperm) + 1.0;
  for (int j = 0; j < overall.ncol; ++j) {
    const double d = obs.D[i][j];
    // The sum of the counts is formed in integers.
    const long long below = static_cast<long long>(t.nlt[i][j]) + t.neq[i][j];
    // Groups divide by their own nval, because a permutation can leave a group untested. With nlt
    // 3, neq 2 and nval 10 the probability is 0.5.
    if (groups) {
      t.Dmoy[i][j] = static_cast<double>(X(t.Dmoy[i][j]) / X(t.nval[i][j]));
      t.prob[j] = static_cast<double>(X(static_cast<double>(below)) / X(t.nval[i][j]));
      continue;
    }
    // The mean must be formed before the tail is chosen, as method 1 compares d with it. A d equal
    // to the mean takes the upper tail.
    t.Dmoy[i][j] = static_cast<double>(X(t.Dmoy[i][j]) / X(N));
    // Method 1 takes the tail on the observed side of the mean, method 2 that of the sign.
    const bool lowerTail = isContingency(obs.method) ? d < t.Dmoy[i][j] : d < 0.0;
    t.prob[j] = lowerTail ? lowerTailProbability(t.nlt[i][j], t.neq[i][j], obs.nperm)
                          : upperTailProbability(t.nlt[i][j], obs.nperm);
  }
}

void report(const Observed& obs, const Overall& overall, Tallies& t, ResultsFile& results) {
  using X = Eval;
  const int nrow = overall.nrow, ncol = overall.ncol, nperm = obs.nperm;
  const bool groups = testsGroups(obs.method);
  std::string rowText;
  const auto row = [&](const char* label, auto field) {
    writeRow(results, rowText, label, ncol, field);
  };

  for (int i = 0; i < nrow; ++i) {
    if (nperm != 0) meansAndProbabilities(obs, overall, t, i);
    results.line("");
    row(isCorrelation(obs.method) ? "r(i,j)" : "D(i,j)",
        [&](std::string& to, int j) { appendRealField(to, obs.D[i][j], 10, 5); });
    // Without permutations only the statistic is printed for the row.
    if (nperm == 0) continue;
    row("Min", [&](std::string& to, int j) { appendRealField(to, t.Dmin[i][j], 10, 5); });
    row("Moy", [&](std::string& to, int j) { appendRealField(to, t.Dmoy[i][j], 10, 5); });
    row("Max", [&](std::string& to, int j) { appendRealField(to, t.Dmax[i][j], 10, 5); });
    row("N. LT", [&](std::string& to, int j) { appendIntField(to, t.nlt[i][j], 10); });
    row("N. EQ", [&](std::string& to, int j) { appendIntField(to, t.neq[i][j], 10); });
    if (groups) {
      // Derived rather than tallied: what remains of nval after the values below and equal.
      row("N. GT", [&](std::string& to, int j) {
        if constexpr (kBuild.realGroupCounts)
          appendRealField(
              to, static_cast<double>(X(X(t.nval[i][j]) - X(t.nlt[i][j])) - X(t.neq[i][j])), 10, 2);
        else
          appendIntField(to, static_cast<long long>(t.nval[i][j]) - t.nlt[i][j] - t.neq[i][j], 10);
      });
    }
    row("Prob", [&](std::string& to, int j) { appendRealField(to, t.prob[j], 10, 5); });
  }
  results.line("");

  if (isContingency(obs.method)) {
    // A 3 x 4 table gives 2 * 3 = 6.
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
    // With no permutations ltF is still 0, so this gives 1 - 0 / 1 = 1.
    const double probF = upperTailProbability(overall.ltF, nperm);
    results.line(" F = " + realField(overall.F, 10, 5) + "   Prob. (" + intField(nperm, 5) +
                 " perm.) =" + realField(probF, 9, 5));
    results.line(" lt(F) =" + intField(overall.ltF, 5) + "   eq(F) =" + intField(overall.eqF, 5));
  }
}

}  // namespace lq

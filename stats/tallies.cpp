#include "stats/tallies.h"

namespace lq {

void tableShape(const Observed& obs, int& nrow, int& ncol) {
  nrow = obs.n3, ncol = obs.n4;
  if (obs.method == 5) nrow = 1, ncol = obs.nclass;
  if (obs.method == 6) nrow = obs.nclass, ncol = 1;
}

void startTallies(const Observed& obs, const Overall& overall, Tallies& t) {
  t.fit(overall.nrow, overall.ncol);
  for (int i = 0; i < overall.nrow; ++i)
    for (int j = 0; j < overall.ncol; ++j) {
      t.nval[i][j] = 1;
      t.Dmin[i][j] = t.Dmoy[i][j] = t.Dmax[i][j] = obs.D[i][j];
      t.nlt[i][j] = 0;
      t.neq[i][j] = 1;
    }
}

void tallyPermutation(const Observed& obs, const PermutedStatistics& p, Overall& overall,
                      Tallies& t) {
  if (obs.method == 1) {
    if (p.G < overall.G) ++overall.ltG;
    if (p.Chi2 < overall.Chi2) ++overall.ltChi2;
  } else if (obs.method >= 3) {
    if (p.F < overall.F) ++overall.ltF;
    if (p.F == overall.F) ++overall.eqF;
  }
  const double* v = p.cells;
  for (int i = 0; i < overall.nrow; ++i)
    for (int j = 0; j < overall.ncol; ++j, ++v) {
      if (p.counts != nullptr) {
        // A group with at most one observation has no statistic in this permutation, or
        // none in the observed data to compare with.
        const std::size_t k = static_cast<std::size_t>(v - p.cells);
        if (!p.counts[k] || (!overall.untested.empty() && overall.untested[k])) continue;
        t.nval[i][j] = t.nval[i][j] + 1;
      }
      // Written without branches: below and equal fall at random.
      const double d = obs.D[i][j], x = *v;
      t.Dmin[i][j] = x < t.Dmin[i][j] ? x : t.Dmin[i][j];
      t.Dmoy[i][j] = static_cast<double>(Eval(t.Dmoy[i][j]) + Eval(x));
      t.Dmax[i][j] = x > t.Dmax[i][j] ? x : t.Dmax[i][j];
      t.nlt[i][j] += x < d;
      t.neq[i][j] += x == d;
    }
}

}  // namespace lq

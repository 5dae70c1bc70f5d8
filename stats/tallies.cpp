#include "stats/tallies.h"

#include "base/methods.h"
#include "stats/count_table.h"

namespace lq {

void tableShape(const Observed& obs, int& nrow, int& ncol) {
  nrow = obs.n3, ncol = obs.n4;
  if (classesInB(obs.method)) nrow = 1, ncol = obs.nclass;
  if (classesInC(obs.method)) nrow = obs.nclass, ncol = 1;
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
  if (isContingency(obs.method)) {
    if (p.G < overall.G) ++overall.ltG;
    if (p.Chi2 < overall.Chi2) ++overall.ltChi2;
  } else if (testsGroups(obs.method)) {
    if (p.F < overall.F) ++overall.ltF;
    if (p.F == overall.F) ++overall.eqF;
  }
  const int ncol = overall.ncol;
  for (int i = 0; i < overall.nrow; ++i) {
    // Each cell on its own: the rows' addresses once, so that the cells of a row run in
    // vector lanes.
    const double* __restrict x = p.cells + std::size_t(i) * ncol;
    const double* __restrict d = obs.D[i];
    double* __restrict dmin = t.Dmin[i];
    double* __restrict dmoy = t.Dmoy[i];
    double* __restrict dmax = t.Dmax[i];
    Count* __restrict nlt = t.nlt[i];
    Count* __restrict neq = t.neq[i];
    if (p.counts == nullptr) {
      // Written without branches: below and equal fall at random.
      for (int j = 0; j < ncol; ++j) {
        dmin[j] = x[j] < dmin[j] ? x[j] : dmin[j];
        dmoy[j] = static_cast<double>(Eval(dmoy[j]) + Eval(x[j]));
        dmax[j] = x[j] > dmax[j] ? x[j] : dmax[j];
        nlt[j] += x[j] < d[j];
        neq[j] += x[j] == d[j];
      }
      continue;
    }
    const unsigned char* counts = p.counts + std::size_t(i) * ncol;
    const unsigned char* untested =
        overall.untested.empty() ? nullptr : overall.untested.data() + std::size_t(i) * ncol;
    GroupCount* nval = t.nval[i];
    for (int j = 0; j < ncol; ++j) {
      // A group with at most one observation has no statistic in this permutation, or
      // none in the observed data to compare with.
      if (!counts[j] || (untested != nullptr && untested[j])) continue;
      nval[j] = nval[j] + 1;
      dmin[j] = x[j] < dmin[j] ? x[j] : dmin[j];
      dmoy[j] = static_cast<double>(Eval(dmoy[j]) + Eval(x[j]));
      dmax[j] = x[j] > dmax[j] ? x[j] : dmax[j];
      nlt[j] += x[j] < d[j];
      neq[j] += x[j] == d[j];
    }
  }
}

bool tallyInAnyOrder(const Observed& obs) {
  // Every product and sum that makes a table is then of whole numbers from 0 to n1 x n2, exact
  // and never -0; so is every sum of nperm + 1 of them below 2^53.
  return isContingency(obs.method) && exactZerosAndOnes(obs.A, obs.n1, obs.n2) &&
         exactZerosAndOnes(obs.B, obs.n1, obs.n4) && exactZerosAndOnes(obs.C, obs.n3, obs.n2) &&
         double(obs.n1) * double(obs.n2) * (double(obs.nperm) + 1.0) < 0x1p53;
}

void startPartTallies(const Observed& obs, const Overall& overall, Overall& part, Tallies& t) {
  part = overall;
  part.ltG = part.ltChi2 = part.ltF = part.eqF = 0;
  t.fit(overall.nrow, overall.ncol);
  for (int i = 0; i < overall.nrow; ++i)
    for (int j = 0; j < overall.ncol; ++j) {
      t.nval[i][j] = 0;
      t.Dmin[i][j] = t.Dmax[i][j] = obs.D[i][j];
      t.Dmoy[i][j] = 0.0;
      t.nlt[i][j] = t.neq[i][j] = 0;
    }
}

void addPartTallies(const Overall& part, const Tallies& pt, Overall& overall, Tallies& t) {
  overall.ltG += part.ltG, overall.ltChi2 += part.ltChi2;
  overall.ltF += part.ltF, overall.eqF += part.eqF;
  for (int i = 0; i < overall.nrow; ++i)
    for (int j = 0; j < overall.ncol; ++j) {
      t.nval[i][j] = t.nval[i][j] + pt.nval[i][j];
      t.Dmin[i][j] = pt.Dmin[i][j] < t.Dmin[i][j] ? pt.Dmin[i][j] : t.Dmin[i][j];
      t.Dmoy[i][j] = static_cast<double>(Eval(t.Dmoy[i][j]) + Eval(pt.Dmoy[i][j]));
      t.Dmax[i][j] = pt.Dmax[i][j] > t.Dmax[i][j] ? pt.Dmax[i][j] : t.Dmax[i][j];
      t.nlt[i][j] += pt.nlt[i][j];
      t.neq[i][j] += pt.neq[i][j];
    }
}

}  // namespace lq

/*
 * Draws the permutations one after another on the calling thread and hands each to a callback.
 * Each draw leaves its statistics in the scratch, and packing flattens them row by row. The
 * scratch carries over between draws, so skipping or reordering permutations would change later
 * values.
 */
#include "stats/permutation_loop.h"

#include <vector>

#include "base/methods.h"
#include "stats/contingency.h"
#include "stats/prod1.h"
#include "stats/prod2.h"

namespace lq {

void permutedStatistics(const Observed& obs, Scratch& s, int nrow, int ncol, double* cells,
                        unsigned char* counts, PermutedStatistics& p) {
  drawStatistics(obs, s, p);
  packStatistics(s, nrow, ncol, cells, counts);
}

void drawStatistics(const Observed& obs, Scratch& s, PermutedStatistics& p) {
  if (pairsVariables(obs.method)) {
    prod1<Eval>(obs, s, Draw::Permuted, s.Dprime);
    if (isContingency(obs.method)) {
      TableDiagnostics diag;
      // Reads the table prod1 has just left in s.Dprime, so it must run second.
      test<Eval>(obs, s, s.Dprime, p.G, p.Chi2, diag);
    }
  } else {
    prod2<Eval>(obs, s, Draw::Permuted, s.Dprime, p.F);
  }
}

void packStatistics(const Scratch& s, int nrow, int ncol, double* cells, unsigned char* counts) {
  for (int i = 0; i < nrow; ++i)
    for (int j = 0; j < ncol; ++j) {
      *cells++ = s.Dprime[i][j];
      if (counts != nullptr) *counts++ = s.nobs[i][j] > 1.0;
    }
}

void runSequential(const Observed& obs, Scratch& s, int nrow, int ncol, const Consumer& consume) {
  // The cast widens the product before it can overflow int; the extra element keeps the buffer
  // non-empty when a dimension is 0.
  std::vector<double> cells(static_cast<std::size_t>(nrow) * ncol + 1);
  std::vector<unsigned char> counts(cells.size());
  const bool groups = testsGroups(obs.method);
  PermutedStatistics p;
  // The counter is wider than nperm, which may be the largest 32-bit integer.
  for (long long iperm = 1; iperm <= obs.nperm; ++iperm) {
    permutedStatistics(obs, s, nrow, ncol, cells.data(), groups ? counts.data() : nullptr, p);
    // The next permutation overwrites these buffers, so a consumer must copy what it keeps.
    p.cells = cells.data();
    p.counts = groups ? counts.data() : nullptr;
    consume(static_cast<int>(iperm), p);
  }
}

}  // namespace lq

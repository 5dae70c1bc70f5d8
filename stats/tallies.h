// The permutation tallies: per cell and for the overall statistics.
//
// Counts and exact minima and maxima do not depend on the order of the permutations, but the
// running sum Dmoy does: permutations are tallied strictly in their order, unless every sum is
// exact (tallyInAnyOrder), when shares tallied apart may be added.
#pragma once

#include <vector>

#include "base/workspace.h"

namespace lq {

// Per-cell tallies of the permutation distributions, sized for the table by startTallies.
struct Tallies {
  Matrix Dmin, Dmoy, Dmax;
  Grid<Count> nlt, neq;
  Grid<GroupCount> nval;
  std::vector<double> prob;

  void fit(int rows, int cols) {
    Observed::fit(Dmin, rows, cols), Observed::fit(Dmoy, rows, cols);
    Observed::fit(Dmax, rows, cols);
    Observed::fit(nlt, rows, cols), Observed::fit(neq, rows, cols);
    Observed::fit(nval, rows, cols);
    if (static_cast<int>(prob.size()) < cols) prob.resize(static_cast<std::size_t>(cols));
  }
};

struct Overall {
  int nrow = 0, ncol = 0;
  double G = 0, Chi2 = 0, F = 0;  // of the observed data
  Count ltG = 0, ltChi2 = 0, ltF = 0, eqF = 1;
  // Methods 3 to 6: the cells whose group has at most one observation in the observed data
  // (row-major, nrow x ncol; empty: every cell is tested). They have no observed statistic,
  // so no permutation is tallied against them: they keep their start values (nval 1, Prob 1).
  std::vector<unsigned char> untested;
};

// What one permutation gives: its cells (row-major, nrow x ncol), which of them count
// (methods 3 to 6: groups with more than one observation; null for methods 1 and 2) and its
// overall statistics.
struct PermutedStatistics {
  const double* cells = nullptr;
  const unsigned char* counts = nullptr;
  double G = 0, Chi2 = 0, F = 0;
};

void startTallies(const Observed& obs, const Overall& overall, Tallies& t);
void tallyPermutation(const Observed& obs, const PermutedStatistics& p, Overall& overall,
                      Tallies& t);

// Whether the tallies of this run come out the same whatever the order of its permutations:
// method 1 on data of 0 and 1 only (A, B and C), whose tables are whole counts of at most
// n1 x n2 pairs, when every running sum of them stays below 2^53 (each sum exact).
bool tallyInAnyOrder(const Observed& obs);
// A share of such a run's permutations tallied apart (`part` of `overall`, from nothing: its
// counts zero, its sums zero, its extremes the observed values), then added to the whole.
void startPartTallies(const Observed& obs, const Overall& overall, Overall& part, Tallies& t);
void addPartTallies(const Overall& part, const Tallies& pt, Overall& overall, Tallies& t);

// The table shape of the method.
void tableShape(const Observed& obs, int& nrow, int& ncol);

}  // namespace lq

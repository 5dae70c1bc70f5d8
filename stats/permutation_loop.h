// Running the permutations: the plain sequential loop, the reference of the parallel engine
// (stats/parallel_engine.h).
//
// Both call `consume` once per permutation, in permutation order, with identical values: the
// parallel engine starts each block of permutations from the generator state and permutation
// vector the sequential loop would have reached.
#pragma once

#include <functional>

#include "stats/tallies.h"

namespace lq {

using Consumer = std::function<void(int iperm, const PermutedStatistics&)>;
// Tallies that do not depend on the order of the permutations can be kept by each worker of
// the parallel engine for the permutations it makes (worker from 0).
using WorkerConsumer = std::function<void(int worker, const PermutedStatistics&)>;

// One permutation's statistics, drawn from s (Draw::Permuted of the method's kernels), packed into
// cells[nrow * ncol] and counts[nrow * ncol].
void permutedStatistics(const Observed& obs, Scratch& s, int nrow, int ncol, double* cells,
                        unsigned char* counts, PermutedStatistics& p);
// The same in two steps: the statistics into s.Dprime (and s.nobs), then packed.
void drawStatistics(const Observed& obs, Scratch& s, PermutedStatistics& p);
// The cells of s.Dprime, and whether each group has more than one observation (s.nobs).
void packStatistics(const Scratch& s, int nrow, int ncol, double* cells, unsigned char* counts);

// `s` holds the state after the observed statistics (perm, seed, the B-side vectors).
void runSequential(const Observed& obs, Scratch& s, int nrow, int ncol, const Consumer& consume);

}  // namespace lq

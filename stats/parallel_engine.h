// The parallel permutation engine: the permutations of runSequential (stats/permutation_loop.h)
// on several workers, handed to `consume` in the same order with the same values.
#pragma once

#include "stats/permutation_loop.h"

namespace lq {

// `s` holds the state after the observed statistics (perm, seed, the B-side vectors).
void runParallel(const Observed& obs, Scratch& s, int nrow, int ncol, int threads,
                 const Consumer& consume);

// The number of workers: LINDQVAR_THREADS when set to a positive number, else every
// hardware thread.
int workerCount();

}  // namespace lq

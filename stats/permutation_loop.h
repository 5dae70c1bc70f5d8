// Running the permutations: the plain sequential loop and the parallel engine.
//
// Both call `consume` once per permutation, in permutation order, with identical values: the
// parallel engine starts each block of permutations from the generator state and permutation
// vector the sequential loop would have reached (see parallel_engine.cpp).
#pragma once

#include <functional>

#include "stats/tallies.h"

namespace lq {

using Consumer = std::function<void(int iperm, const PermutedStatistics&)>;

// One permutation's statistics, drawn from s (flag 1 of the method's kernels), packed into
// cells[nrow * ncol] and counts[nrow * ncol].
void permutedStatistics(const Observed& obs, Scratch& s, int nrow, int ncol, double* cells,
                        unsigned char* counts, PermutedStatistics& p);

// `s` holds the state after the observed statistics (perm, seed, the B-side vectors).
void runSequential(const Observed& obs, Scratch& s, int nrow, int ncol, const Consumer& consume);
void runParallel(const Observed& obs, Scratch& s, int nrow, int ncol, int threads,
                 const Consumer& consume);

// The records of shuffled vectors hold positions in 16 bits: a longer permutation vector runs
// on the sequential loop.
inline constexpr int kLongestRecorded = 65535;
inline bool recordsHold(int length) { return length <= kLongestRecorded; }

// The number of workers: LINDQVAR_THREADS when set to a positive number, else every
// hardware thread.
int workerCount();

}  // namespace lq

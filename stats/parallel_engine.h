// The parallel permutation engine: the permutations of runSequential (stats/permutation_loop.h)
// on several workers, handed to `consume` in the same order with the same values.
#pragma once

#include <string>

#include "stats/permutation_loop.h"

namespace lq {

// `s` holds the state after the observed statistics (perm, seed, the B-side vectors).
void runParallel(const Observed& obs, Scratch& s, int nrow, int ncol, int threads,
                 const Consumer& consume);

// The most workers a run takes. Each holds a scratch of about half a megabyte and its share of
// the records: a bound far above any core count keeps a mistyped setting from exhausting the
// memory.
inline constexpr int kMostWorkers = 256;

struct WorkerChoice {
  int count = 1;
  // Empty, or why LINDQVAR_THREADS was not taken, for the program to show its user (the
  // results are the same for any count, so a mistyped setting need not stop the run).
  std::string warning;
};

// The number of workers: LINDQVAR_THREADS when set to a number from 1 to kMostWorkers, else
// every hardware thread (at most kMostWorkers).
WorkerChoice chooseWorkers();

// chooseWorkers().count, for a caller that shows no warning.
int workerCount();

}  // namespace lq

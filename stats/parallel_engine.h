// The parallel permutation engine: the permutations of runSequential (stats/permutation_loop.h)
// on several workers, handed to `consume` in the same order with the same values.
#pragma once

#include <string>

#include "stats/permutation_loop.h"

namespace lq {

class WorkerPool;

// `s` holds the state after the observed statistics (perm, seed, the B-side vectors). The
// workers are the threads of the process's pool (stats/worker_pool.h), or of `pool`. With
// `unordered` set, each permutation goes to it on the worker that made it, in no particular
// order, and `consume` receives only the permutations' numbers, in order (no statistics:
// cells null): nothing of a permutation passes from one core to another.
void runParallel(const Observed& obs, Scratch& s, int nrow, int ncol, int threads,
                 const Consumer& consume, const WorkerConsumer& unordered = {});
void runParallel(const Observed& obs, Scratch& s, int nrow, int ncol, int threads,
                 const Consumer& consume, WorkerPool& pool, const WorkerConsumer& unordered = {});

// Begins making the threads of runs of `count` workers, in the background: a program that
// calls it before it reads its input finds them made when its permutations start.
void startWorkers(int count);
// No more runs follow: the threads end in the background, beside what the program still
// does (a later run makes them again).
void releaseWorkers();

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

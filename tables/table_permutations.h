// The permutations of one model for the table analysis: each draws one permuted community,
// which gives every statistic of the table at once.
//
// The generator starts at 123457 and the vector at the identity, as in a classic run of the
// model, and each permutation shuffles the vector from what the previous one left, so the
// permutations are those of that run. Blocks of permutations draw their shuffles on every
// worker, each from the generator state where it begins (see the .cpp), the statistics are
// computed on every worker, and the tallies taken in permutation order: the results have the
// same bits for any number of workers.
#pragma once

#include <functional>
#include <vector>

#include "tables/table_statistics.h"
#include "tables/worker_crew.h"

namespace lq::tables {

// Per statistic of the vector: permuted values below and equal to the observed one (the
// observed one counted once in `equal`), and the sum of all values, the observed one first.
struct ModelTallies {
  int model = 0;
  long long permutations = 0;
  std::vector<long long> below, equal;
  std::vector<double> sum;
};

// Called on the calling thread between pieces of work; true stops the run.
struct RunControl {
  std::function<bool()> interrupted;
  std::function<void(long long permutationsDone)> done;
};

// On the workers of `crew` (one crew serves every model of an analysis). Throws Interrupted
// when control.interrupted says so.
ModelTallies runPermutations(const TableStatistics& statistics, int model, long long nperm,
                             const std::vector<double>& observed, WorkerCrew& crew,
                             const RunControl& control);

}  // namespace lq::tables

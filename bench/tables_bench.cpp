// The statistics of one permutation of a labelled table, in each processor form: the shape of
// bench/run's T (200 species x 50 sites of abundances, 8 traits of which 2 categorical of 4
// levels, 6 habitat variables of which 2 categorical of 3), which takes the one pass over the
// presences and the sums by habitat group over every presence; and a shape with 3 categorical
// habitat variables of 6 levels, too many columns for the one pass and too many groups for
// those sums (the groups from bit masks).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "base/targets.h"
#include "tables/table_coding.h"
#include "tables/table_statistics.h"
#include "tables/tests/random_tables.h"

namespace {

// Arguments: the form (0 baseline, 1 AVX2, 2 AVX-512; the widest the processor has when it
// lacks that one) and the model (1 to 4; 2 and 4 take the terms of the standardised habitat
// from a table of every site and value, 1 and 3 divide them presence by presence).
void run(benchmark::State& state, const tablestest::Shape& shape) {
  const auto form = static_cast<lq::KernelForm>(state.range(0));
  const int model = static_cast<int>(state.range(1));
  lq::useKernelForm(form);
  const lq::tables::Coding coding = lq::tables::codeTables(tablestest::randomTables(shape));
  lq::tables::TableStatistics statistics(coding);
  lq::tables::TableStatistics::Work work = statistics.makeWork();
  std::vector<double> out(statistics.size());
  statistics.observed(work, out.data());
  // Permutations drawn beforehand, taken in turn: each one shuffle of the sites or species
  // (models 2 and 4), or one for each species or site (models 1 and 3).
  const auto length = static_cast<std::ptrdiff_t>(statistics.shuffleLength(model));
  const int shuffles = statistics.shufflesPerPermutation(model);
  std::vector<std::vector<int>> vectors(64, std::vector<int>(static_cast<std::size_t>(length * shuffles)));
  std::mt19937 gen(1);
  for (std::vector<int>& v : vectors)
    for (int n = 0; n < shuffles; ++n) {
      const auto first = v.begin() + n * length;
      std::iota(first, first + length, 1);
      std::shuffle(first, first + length, gen);
    }
  std::size_t next = 0;
  for (auto _ : state) {
    statistics.permuted(model, vectors[next].data(), work, out.data());
    next = (next + 1) % vectors.size();
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  lq::useKernelForm(lq::KernelForm::avx512);
}

void TableStatistics(benchmark::State& state) {
  run(state, {200, 50, {0, 0, 0, 0, 0, 0, 4, 4}, {0, 0, 0, 0, 3, 3}, 0.4, 5, 7});
}
void TableStatisticsManyGroups(benchmark::State& state) {
  run(state, {200, 50, {0, 0, 0, 0, 0, 0, 4, 4}, {0, 0, 0, 6, 6, 6}, 0.4, 5, 7});
}

BENCHMARK(TableStatistics)->ArgsProduct({{0, 1, 2}, {1, 2, 3, 4}})->Unit(benchmark::kMicrosecond);
BENCHMARK(TableStatisticsManyGroups)->ArgsProduct({{0, 1, 2}, {1, 2, 3, 4}})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// The kernels at the largest shape (300 species, 30 stations, 30 x 30 variables): the fast
// forms against the literal loops, and the generator.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "random/ggper2.h"
#include "random/ggubfs.h"
#include "random/permute.h"
#include "stats/prod1.h"
#include "stats/prod2.h"
#include "base/targets.h"

namespace {

struct Problem {
  std::unique_ptr<lq::Observed> obs = std::make_unique<lq::Observed>();
  std::unique_ptr<lq::Scratch> s = std::make_unique<lq::Scratch>();
  // presencesOnly: the scratch keeps the presence bits of the permuted A only, as the programs
  // make it for data of 0 and 1 (the products then run by chunks of species).
  explicit Problem(int method, bool presencesOnly = false) {
    lq::Observed& o = *obs;
    o.n1 = 300, o.n2 = 30, o.n3 = method >= 3 ? 1 : 30, o.n4 = 30, o.method = method, o.model = 1;
    o.resizeData();
    o.fitTable();
    s->fit(o.shape(), presencesOnly);
    std::mt19937 gen(7);
    std::normal_distribution<double> normal(0, 3);
    for (int i = 0; i < o.n1; ++i)
      for (int j = 0; j < o.n2; ++j) o.A[i][j] = gen() % 10 < 4 ? 1 : 0, o.total += o.A[i][j];
    for (int i = 0; i < o.n1; ++i)
      for (int k = 0; k < o.n4; ++k) o.B[i][k] = method == 3 ? (gen() % 30 == unsigned(k)) : normal(gen);
    for (int k = 0; k < o.n3; ++k)
      for (int j = 0; j < o.n2; ++j) o.C[k][j] = normal(gen);
    for (int i = 0; i < o.shape().perm(); ++i) s->perm[i] = i + 1;
    lq::prod1<double>(o, *s, lq::Draw::Observed, o.D);
  }
};

// The argument of the fast kernels is the form: 0 baseline, 1 AVX2, 2 AVX-512 (the widest the
// processor has when it lacks that one).
struct FormOf {
  explicit FormOf(const benchmark::State& state) {
    lq::useKernelForm(static_cast<lq::KernelForm>(state.range(0)));
  }
  // Goes back to the widest form, not to the one set before, so that benchmarks without a FormOf
  // do not inherit the last form tested.
  ~FormOf() { lq::useKernelForm(lq::KernelForm::avx512); }
};

void Product1Fast(benchmark::State& state) {
  FormOf form(state);
  Problem p(2);
  for (auto _ : state) lq::product1<double>(*p.obs, *p.s), benchmark::ClobberMemory();
}
void Product1Literal(benchmark::State& state) {
  Problem p(2);
  for (auto _ : state) lq::product1Reference<double>(*p.obs, *p.s), benchmark::ClobberMemory();
}
void Product2Fast(benchmark::State& state) {
  FormOf form(state);
  Problem p(2);
  for (auto _ : state) lq::product2<double>(*p.obs, *p.s, p.s->Dprime), benchmark::ClobberMemory();
}
void Product2Literal(benchmark::State& state) {
  Problem p(2);
  for (auto _ : state)
    lq::product2Reference<double>(*p.obs, *p.s, p.s->Dprime), benchmark::ClobberMemory();
}
void Prod1Permutation(benchmark::State& state) {
  FormOf form(state);
  Problem p(2);
  for (auto _ : state) lq::prod1<double>(*p.obs, *p.s, lq::Draw::Permuted, p.s->Dprime), benchmark::ClobberMemory();
}
// The permutations of the first reference workload of bench/run (A of 0 and 1).
void Prod1PermutationOfPresences(benchmark::State& state) {
  FormOf form(state);
  Problem p(2, true);
  for (auto _ : state)
    lq::prod1<double>(*p.obs, *p.s, lq::Draw::Permuted, p.s->Dprime), benchmark::ClobberMemory();
}
void Prod2Permutation(benchmark::State& state) {
  FormOf form(state);
  Problem p(3);
  double F = 0;
  for (auto _ : state) lq::prod2<double>(*p.obs, *p.s, lq::Draw::Permuted, p.s->Dprime, F), benchmark::DoNotOptimize(F);
  state.SetItemsProcessed(state.iterations());
}
// The statistics of eight permutations of that problem side by side, as the parallel engine's
// replay takes them with the AVX-512 kernels; their presences are drawn beforehand, so unlike
// Prod2Permutation no drawing is in the time. Items are permutations.
void Prod2Lanes(benchmark::State& state) {
  Problem p(3, true);
  double F = 0;
  lq::prod2<double>(*p.obs, *p.s, lq::Draw::Permuted, p.s->Dprime, F);  // the group members
  if (!lq::prod2TakesLanes(*p.obs, *p.s)) {
    state.SkipWithError("the lanes need the AVX-512 kernels");
    return;
  }
  const int n1 = p.obs->n1;
  std::vector<std::uint64_t> words(std::size_t(n1) * 8);
  for (int l = 0; l < 8; ++l) {
    lq::permute(*p.obs, *p.s);
    for (int i = 0; i < n1; ++i) words[std::size_t(i) * 8 + l] = p.s->presenceBits[i];
  }
  for (auto _ : state)
    lq::prod2Lanes(*p.obs, *p.s, 8, words.data(), [&](int, double f) { F = f; }),
        benchmark::DoNotOptimize(F);
  state.SetItemsProcessed(state.iterations() * 8);
}
void PermuteModel1(benchmark::State& state) {
  Problem p(2);
  for (auto _ : state) lq::permute(*p.obs, *p.s), benchmark::ClobberMemory();
}
// One shuffle of k entries (k - 1 draws); items are draws.
void Ggper2(benchmark::State& state) {
  const int k = static_cast<int>(state.range(0));
  std::vector<int> perm(k);
  for (int i = 0; i < k; ++i) perm[i] = i + 1;
  double seed = 123457.0;
  for (auto _ : state) lq::ggper2(seed, k, perm.data()), benchmark::ClobberMemory();
  state.SetItemsProcessed(state.iterations() * (k - 1));
}
void Ggubfs(benchmark::State& state) {
  double seed = 123457.0;
  for (auto _ : state) benchmark::DoNotOptimize(lq::ggubfs(seed));
}
void GgubfsReference(benchmark::State& state) {
  double seed = 123457.0;
  for (auto _ : state) benchmark::DoNotOptimize(lq::ggubfsReference(seed));
}

BENCHMARK(Product1Fast)->DenseRange(0, 2);
BENCHMARK(Product1Literal);
BENCHMARK(Product2Fast)->DenseRange(0, 2);
BENCHMARK(Product2Literal);
BENCHMARK(Prod1Permutation)->DenseRange(0, 2);
BENCHMARK(Prod1PermutationOfPresences)->DenseRange(0, 2);
BENCHMARK(Prod2Permutation)->DenseRange(0, 2);
BENCHMARK(Prod2Lanes);
BENCHMARK(PermuteModel1);
BENCHMARK(Ggper2)->Arg(10)->Arg(30)->Arg(300);
BENCHMARK(Ggubfs);
BENCHMARK(GgubfsReference);

}  // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();

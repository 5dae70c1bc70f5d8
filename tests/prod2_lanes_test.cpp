// Permutations side by side (prod2Lanes, the parallel engine's replay of methods 3 and 5 with
// the AVX-512 or AVX2 kernels) must give, lane by lane, the bits that prod2 in its baseline form
// gives for each permutation in turn: the cells it writes, the cells it leaves, the group sizes
// and F.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/targets.h"
#include "random/permute.h"
#include "stats/prod1.h"
#include "stats/prod2.h"
#include "tests/random_data.h"
#include "tests/test_support.h"

namespace {

struct Case {
  int method, model, n1, n2, n4;
  bool zeroOne;  // A of 0 and 1 (the scratch keeps presences only) or other values too
  int count;     // permutations side by side
  const char* what;
};

const Case kCases[] = {
    {3, 2, 40, 30, 6, true, 8, "species in several groups or in none"},
    {3, 2, 25, 130, 5, true, 5, "three words of stations, five lanes of eight"},
    {3, 1, 31, 64, 9, true, 8, "a whole word of stations, model 1"},
    {3, 4, 18, 17, 70, true, 7, "more than 64 groups"},
    {3, 3, 20, 12, 4, false, 3, "values other than 0 and 1 in A"},
    {5, 2, 30, 20, 1, true, 8, "classes in B"},
    {5, 4, 12, 70, 1, false, 1, "classes in B, one lane"},
};

struct Run {
  lq::Observed obs;
  lq::Scratch scratch;
};

Run observedRun(const Case& c, unsigned seed) {
  std::mt19937 gen(seed);
  Run r;
  lq::Observed& o = r.obs;
  o.method = c.method, o.model = c.model;
  o.n1 = c.n1, o.n2 = c.n2, o.n3 = 1, o.n4 = c.n4;
  o.resizeData();
  // Sparse rows: some species present nowhere, some stations empty.
  const double values[] = {1, 0, 0, 1, 0, 3, 0.25};
  o.total = 0;
  for (int i = 0; i < o.n1; ++i)
    for (int j = 0; j < o.n2; ++j) {
      o.A[i][j] = values[gen() % (c.zeroOne ? 5 : 7)];
      o.total += o.A[i][j];
    }
  std::normal_distribution<double> normal(3, 7);
  lqtest::randomVariables(o, gen, 6, normal);
  o.nclass = c.method == 5 ? 5 : 0;
  o.fitTable();
  r.scratch.fit(o.shape(), c.zeroOne);
  for (int i = 0; i < o.shape().perm(); ++i) r.scratch.perm[i] = i + 1;
  double F = 0;
  lq::prod2<double>(o, r.scratch, lq::Draw::Observed, o.D, F);
  return r;
}

struct Permuted {
  lq::Matrix cells, nobs;
  double F = 0;
};

struct Forced {
  explicit Forced(lq::KernelForm form) { lq::useKernelForm(form); }
  ~Forced() { lq::useKernelForm(lq::KernelForm::avx512); }
};

void lanesAgree(const Case& c, unsigned seed) {
  const Run observed = observedRun(c, seed);
  ASSERT_TRUE(lq::prod2TakesLanes(observed.obs, observed.scratch));
  // prod2 one permutation at a time, in the baseline form; two permutations drawn first, so
  // that the lanes start from a Dprime with values in it.
  Run plain = observed;
  std::vector<Permuted> expected;
  {
    Forced baseline(lq::KernelForm::baseline);
    for (int k = 0; k < 2; ++k) {
      double F = 0;
      lq::prod2<double>(plain.obs, plain.scratch, lq::Draw::Permuted, plain.scratch.Dprime, F);
    }
  }
  Run start = plain;
  {
    Forced baseline(lq::KernelForm::baseline);
    for (int l = 0; l < c.count; ++l) {
      Permuted p;
      lq::prod2<double>(plain.obs, plain.scratch, lq::Draw::Permuted, plain.scratch.Dprime, p.F);
      p.cells = plain.scratch.Dprime, p.nobs = plain.scratch.nobs;
      expected.push_back(p);
    }
  }
  const std::size_t perLane = std::size_t((c.n2 + 63) / 64) * c.n1;
  const struct {
    lq::KernelForm form;
    const char* name;
  } forms[] = {{lq::KernelForm::avx512, "AVX-512"}, {lq::KernelForm::avx2, "AVX2"}};
  for (const auto& f : forms) {
    if (!lq::kernelFormAvailable(f.form)) continue;
    Forced form(f.form);
    Run run = start;
    // Stale words where the lanes past `count` go: they must come out zero.
    std::vector<std::uint64_t> words(perLane * 8, ~std::uint64_t(0));
    lq::drawLanePresences(run.obs, run.scratch, c.count, words);
    ASSERT_TRUE(lq::prod2TakesLanes(run.obs, run.scratch)) << f.name;
    int seen = 0;
    lq::prod2Lanes(run.obs, run.scratch, c.count, words.data(), [&](int l, double F) {
      SCOPED_TRACE(std::string(c.what) + ", " + f.name + ", lane " + std::to_string(l));
      ASSERT_EQ(l, seen++);
      EXPECT_EQ(std::memcmp(&F, &expected[l].F, sizeof F), 0) << F << " " << expected[l].F;
      EXPECT_TRUE(lqtest::sameBits(run.scratch.Dprime, expected[l].cells));
      EXPECT_TRUE(lqtest::sameBits(run.scratch.nobs, expected[l].nobs));
    });
    EXPECT_EQ(seen, c.count);
    // The draws are those of the plain order: the next permutation is the same.
    EXPECT_TRUE(lqtest::sameBits(run.scratch.perm, plain.scratch.perm));
    EXPECT_EQ(run.scratch.seed, plain.scratch.seed);
  }
}

TEST(Prod2Lanes, EachLaneGivesTheBitsOfItsPermutationInTheBaselineForm) {
  if (!lq::kernelFormAvailable(lq::KernelForm::avx2))
    GTEST_SKIP() << "the lanes are AVX2 and AVX-512 kernels, and this processor has neither";
  for (const Case& c : kCases)
    for (unsigned seed : {11u, 12u, 13u}) {
      SCOPED_TRACE(c.what);
      lanesAgree(c, seed);
    }
}

}  // namespace

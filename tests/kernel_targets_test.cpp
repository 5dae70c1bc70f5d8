// The AVX2 and the baseline forms of the double kernels must give the same bits: vector
// division and addition are exact IEEE operations at any width, and no FMA is formed.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "stats/prod1.h"
#include "stats/prod2.h"
#include "tests/test_support.h"

namespace {

struct Forced {
  explicit Forced(bool baseline) { lq::useBaselineKernels(baseline); }
  ~Forced() { lq::useBaselineKernels(false); }
};

void fill(lq::Observed& o, std::mt19937& gen, int method) {
  o.method = method, o.model = 1 + gen() % 4;
  o.n1 = 1 + gen() % lq::kMaxSpecies, o.n2 = 1 + gen() % lq::kMaxStations;
  o.n3 = 1 + gen() % lq::kMaxHabitat, o.n4 = 1 + gen() % lq::kMaxBehaviours;
  std::normal_distribution<double> normal(0, 7);
  const double cells[] = {1, 1, 0, 0, 0, 2, 0.5};
  o.total = 0;
  for (int i = 0; i < o.n1; ++i)
    for (int j = 0; j < o.n2; ++j) o.A[i][j] = cells[gen() % 7], o.total += o.A[i][j];
  for (int i = 0; i < o.n1; ++i)
    for (int k = 0; k < o.n4; ++k) o.B[i][k] = method == 1 ? double(gen() % 2) : normal(gen);
  for (int k = 0; k < o.n3; ++k)
    for (int j = 0; j < o.n2; ++j) o.C[k][j] = method == 1 ? double(gen() % 2) : normal(gen);
}

TEST(KernelTargets, Avx2AndBaselineGiveTheSameBits) {
  if (!lq::avx2Kernels()) GTEST_SKIP() << "this processor has no AVX2: only the baseline runs";
  std::mt19937 gen(2024);
  for (int trial = 0; trial < 40; ++trial) {
    const int method = 1 + trial % 2;
    lqtest::ObservedBox wide, narrow;
    fill(wide.obs, gen, method);
    narrow.obs = wide.obs;
    for (int i = 0; i < lq::kMaxPerm; ++i) wide.scratch.perm[i] = narrow.scratch.perm[i] = i + 1;
    for (int flag : {0, 1, 1, 1}) {
      {
        Forced f(false);
        lq::prod1<double>(wide.obs, wide.scratch, flag, flag == 0 ? wide.obs.D : wide.scratch.Dprime);
      }
      {
        Forced f(true);
        lq::prod1<double>(narrow.obs, narrow.scratch, flag,
                          flag == 0 ? narrow.obs.D : narrow.scratch.Dprime);
      }
      SCOPED_TRACE("trial " + std::to_string(trial) + " flag " + std::to_string(flag));
      EXPECT_EQ(std::memcmp(wide.obs.D, narrow.obs.D, sizeof(lq::Matrix)), 0);
      EXPECT_EQ(std::memcmp(wide.scratch.Dprime, narrow.scratch.Dprime, sizeof(lq::Matrix)), 0);
      EXPECT_EQ(std::memcmp(wide.scratch.caprime, narrow.scratch.caprime, sizeof wide.scratch.caprime), 0);
      EXPECT_EQ(std::memcmp(wide.scratch.csd, narrow.scratch.csd, sizeof wide.scratch.csd), 0);
      EXPECT_EQ(std::memcmp(wide.scratch.bsd, narrow.scratch.bsd, sizeof wide.scratch.bsd), 0);
    }
  }
}

TEST(KernelTargets, WholeRunsWriteTheSameResults) {
  if (!lq::avx2Kernels()) GTEST_SKIP() << "this processor has no AVX2: only the baseline runs";
  lqtest::TempDir dir;
  std::mt19937 gen(9);
  std::normal_distribution<double> normal(0, 4);
  std::string a, b, c;
  for (int i = 0; i < 40; ++i) {
    for (int j = 0; j < 9; ++j) a += gen() % 3 ? "1 " : "0 ";
    a += "\n";
    for (int k = 0; k < 5; ++k) b += std::to_string(normal(gen)) + " ";
    b += "\n";
  }
  for (int k = 0; k < 6; ++k) {
    for (int j = 0; j < 9; ++j) c += std::to_string(normal(gen)) + " ";
    c += "\n";
  }
  dir.write("a.txt", a), dir.write("b.txt", b), dir.write("c.txt", c);
  const std::string answers = "2\n40 9 6 5\nres.txt\na.txt\nb.txt\nc.txt\n3\n300\n0\n";
  ASSERT_EQ(lqtest::runInProcess(dir, answers).status, 0);
  const std::string wide = dir.read("res.txt");
  {
    Forced f(true);
    ASSERT_EQ(lqtest::runInProcess(dir, answers).status, 0);
  }
  EXPECT_EQ(dir.read("res.txt"), wide);
}

}  // namespace

// A scratch that keeps only the presences (data of 0 and 1) must give, call after call, the
// bits of one that keeps the permuted A: the same statistics, the same permutation vector and
// generator state, the same presences. Also through the parallel engine's replay of recorded
// shuffles, with more species than one chunk of caprime, under every kernel form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "random/permute.h"
#include "stats/compute.h"
#include "stats/prod1.h"
#include "stats/prod2.h"
#include "base/targets.h"
#include "tests/random_data.h"
#include "tests/test_support.h"

namespace {

struct Data {
  lq::Observed obs;
  lq::Scratch scratch;
};

// A of 0 and 1 (one species without a presence, one present everywhere), methods 1 to 6.
lq::Observed zeroOneData(std::mt19937& gen, int method, int model) {
  lq::Observed o;
  o.method = method, o.model = model;
  const auto upTo = [&gen](int n) { return 1 + static_cast<int>(gen() % unsigned(n)); };
  // Past one 64-bit word of stations, and past one chunk of species.
  o.n1 = 1 + upTo(gen() % 4 == 0 ? 700 : 90), o.n2 = 1 + upTo(140);
  o.n3 = method == 4 ? upTo(9) : method <= 2 ? upTo(20) : 1;
  o.n4 = method == 3 ? upTo(9) : method <= 2 ? upTo(20) : 1;
  o.resizeData();
  std::normal_distribution<double> normal(0, 5);
  for (int i = 0; i < o.n1; ++i)
    for (int j = 0; j < o.n2; ++j) o.A[i][j] = i == 0 ? 0.0 : i == 1 ? 1.0 : double(gen() % 3 == 0);
  lqtest::randomVariables(o, gen, 6, normal);
  o.nclass = method >= 5 ? 5 : 0;
  o.total = lq::sumOfPresences(o);
  o.fitTable();
  return o;
}

void call(Data& d, lq::Draw flag, double& F) {
  lq::Matrix& out = flag == lq::Draw::Observed ? d.obs.D : d.scratch.Dprime;
  if (d.obs.method <= 2) lq::prod1<double>(d.obs, d.scratch, flag, out);
  else lq::prod2<double>(d.obs, d.scratch, flag, out, F);
}

void expectSame(const Data& lean, const Data& full, int p) {
  SCOPED_TRACE("call " + std::to_string(p));
  EXPECT_TRUE(lqtest::sameBits(lean.obs.D, full.obs.D));
  EXPECT_TRUE(lqtest::sameBits(lean.scratch.Dprime, full.scratch.Dprime));
  EXPECT_TRUE(lqtest::sameBits(lean.scratch.nobs, full.scratch.nobs));
  EXPECT_TRUE(lqtest::sameBits(lean.scratch.perm, full.scratch.perm));
  EXPECT_EQ(lean.scratch.seed, full.scratch.seed);
  for (int i = 0; i < full.obs.n1; ++i) {
    ASSERT_EQ(lean.scratch.presenceCount[i], full.scratch.presenceCount[i]) << "species " << i;
    std::vector<int> leanStations, fullStations;
    lean.scratch.forEachPresence(i, [&](int j) { leanStations.push_back(j); });
    full.scratch.forEachPresence(i, [&](int j) { fullStations.push_back(j); });
    EXPECT_EQ(leanStations, fullStations) << "species " << i;
    for (int j = 0; j < full.obs.n2; ++j)
      ASSERT_EQ(lean.scratch.aprime(j, i), full.scratch.Aprime[j][i]) << i << " " << j;
  }
}

TEST(PresenceScratch, KeepsTheBitsOfAScratchWithThePermutedA) {
  std::mt19937 gen(77);
  for (lq::KernelForm form :
       {lq::KernelForm::baseline, lq::KernelForm::avx2, lq::KernelForm::avx512}) {
    if (!lq::kernelFormAvailable(form)) continue;
    lq::useKernelForm(form);
    for (int method = 1; method <= 6; ++method)
      for (int model = 1; model <= 4; ++model) {
        SCOPED_TRACE("method " + std::to_string(method) + ", model " + std::to_string(model));
        Data full{zeroOneData(gen, method, model), {}};
        Data lean{full.obs, {}};
        full.scratch.fit(full.obs.shape());
        lean.scratch.fit(lean.obs.shape(), true);
        ASSERT_TRUE(lean.scratch.listsOnly);
        ASSERT_EQ(lean.scratch.Aprime.size(), 0u);
        for (lq::Scratch* s : {&full.scratch, &lean.scratch})
          for (int i = 0; i < full.obs.shape().perm(); ++i) s->perm[i] = i + 1;
        for (int p = 0; p < 4; ++p) {
          double fullF = 0, leanF = 0;
          call(full, p == 0 ? lq::Draw::Observed : lq::Draw::Permuted, fullF);
          call(lean, p == 0 ? lq::Draw::Observed : lq::Draw::Permuted, leanF);
          EXPECT_EQ(std::memcmp(&fullF, &leanF, sizeof fullF), 0);
          expectSame(lean, full, p);
        }
        // Two permutations more from recorded maps, as a worker of the parallel engine
        // replays them.
        const lq::Observed& o = full.obs;
        std::vector<unsigned char> maps(2 * lq::mapBytesPerPermutation(o.model, o.n1, o.n2));
        const int k = lq::permLength(o.model, o.n1, o.n2);
        std::vector<int> composed(static_cast<std::size_t>(k));
        const std::vector<int> start(lean.scratch.perm.begin(), lean.scratch.perm.begin() + k);
        double seed = full.scratch.seed;
        lq::composeShuffles(o, seed, 2, composed.data(), maps.data());
        lean.scratch.recordedMaps = maps.data();
        lean.scratch.replayStart = start.data();
        for (int p = 4; p < 6; ++p) {
          double fullF = 0, leanF = 0;
          call(full, lq::Draw::Permuted, fullF);
          call(lean, lq::Draw::Permuted, leanF);
          EXPECT_EQ(std::memcmp(&fullF, &leanF, sizeof fullF), 0);
          EXPECT_TRUE(lqtest::sameBits(lean.scratch.Dprime, full.scratch.Dprime));
          EXPECT_TRUE(lqtest::sameBits(lean.scratch.perm, full.scratch.perm));
        }
        // And two from maps that index A with their start applied: the vector stays.
        const std::vector<int> later(lean.scratch.perm.begin(), lean.scratch.perm.begin() + k);
        lq::composeShuffles(o, seed, 2, composed.data(), maps.data());
        lq::Grid<double> source;
        lq::applyStart(o, later.data(), source);
        lean.scratch.recordedMaps = maps.data();
        lean.scratch.replayStart = later.data();
        lean.scratch.replaySource = &source;
        for (int p = 6; p < 8; ++p) {
          double fullF = 0, leanF = 0;
          call(full, lq::Draw::Permuted, fullF);
          call(lean, lq::Draw::Permuted, leanF);
          EXPECT_EQ(std::memcmp(&fullF, &leanF, sizeof fullF), 0);
          EXPECT_TRUE(lqtest::sameBits(lean.scratch.Dprime, full.scratch.Dprime));
          EXPECT_TRUE(std::equal(later.begin(), later.end(), lean.scratch.perm.begin()));
        }
      }
  }
  lq::useKernelForm(lq::KernelForm::avx512);
}

// Model 2 moves every species' stations by one vector: with up to 64 stations the presence
// words are each species' row word with its bits picked in that order (one instruction with
// AVX-512 BITALG; in the other forms, from 64 species on, a table lookup for each byte of the
// row word). Every number of stations up to a word and past it, species around the eight of a
// register and past 64, against a scratch that keeps the permuted A, in every form.
TEST(PresenceScratch, ModelTwoWordsPickedFromEachRowMatchThePermutedA) {
  std::mt19937 gen(2);
  for (lq::KernelForm form :
       {lq::KernelForm::baseline, lq::KernelForm::avx2, lq::KernelForm::avx512}) {
    if (!lq::kernelFormAvailable(form)) continue;
    lq::useKernelForm(form);
    for (int n2 : {1, 2, 7, 8, 9, 31, 56, 63, 64, 65})
      for (int n1 : {1, 7, 8, 9, 61, 64, 130}) {
        SCOPED_TRACE(std::to_string(n1) + " species, " + std::to_string(n2) + " stations");
        lq::Observed o;
        o.method = 2, o.model = 2, o.n1 = n1, o.n2 = n2, o.n3 = 2, o.n4 = 2;
        o.resizeData();
        std::normal_distribution<double> normal(0, 5);
        for (int i = 0; i < n1; ++i)
          for (int j = 0; j < n2; ++j) o.A[i][j] = double(gen() % 3 == 0 || j == n2 - 1);
        lqtest::randomVariables(o, gen, 6, normal);
        o.total = lq::sumOfPresences(o);
        o.fitTable();
        Data full{o, {}}, lean{o, {}};
        full.scratch.fit(o.shape());
        lean.scratch.fit(o.shape(), true);
        for (lq::Scratch* s : {&full.scratch, &lean.scratch})
          for (int i = 0; i < o.shape().perm(); ++i) s->perm[i] = i + 1;
        for (int p = 0; p < 5; ++p) {
          double fullF = 0, leanF = 0;
          call(full, p == 0 ? lq::Draw::Observed : lq::Draw::Permuted, fullF);
          call(lean, p == 0 ? lq::Draw::Observed : lq::Draw::Permuted, leanF);
          expectSame(lean, full, p);
        }
      }
  }
  lq::useKernelForm(lq::KernelForm::avx512);
}

// A value other than 0 and 1 keeps the permuted A: the programs decide from the data.
TEST(PresenceScratch, OnlyForDataOfZeroAndOne) {
  std::mt19937 gen(5);
  lq::Observed o = zeroOneData(gen, 2, 1);
  o.A[1][1] = 2.0;
  lq::Scratch s;
  lq::startPermutationVector(o, s);
  EXPECT_FALSE(s.listsOnly);
  EXPECT_GT(s.Aprime.size(), 0u);
  o.A[1][1] = 1.0;
  lq::Scratch lean;
  lq::startPermutationVector(o, lean);
  EXPECT_TRUE(lean.listsOnly);
}

}  // namespace

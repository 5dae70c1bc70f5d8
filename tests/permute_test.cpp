// The four permutation models. The exact cases use the first four draws from 123457
// (U = 0.96622008, 0.26071078, 0.76626223, 0.56933689): with two entries a step exchanges
// them when U < 0.5, so only the second draw exchanges; with five entries the first call
// gives (1, 4, 3, 2, 5).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/targets.h"
#include "random/ggper2.h"
#include "random/ggubfs.h"
#include "random/permute.h"
#include "tests/test_support.h"

namespace {

constexpr double kUntouched = -777.0;

// A(i, j) = 10 i + j with 1-based i and j (100 i + j for wider shapes), so every value
// tells where it came from; Aprime starts filled with a marker.
void setUp(lqtest::ObservedBox& box, int model, int n1, int n2, const std::vector<int>& perm,
           int scale = 10) {
  lq::Observed& o = box.obs;
  o.model = model, o.n1 = n1, o.n2 = n2;
  for (int i = 0; i < n1; ++i)
    for (int j = 0; j < n2; ++j) o.A[i][j] = scale * (i + 1) + (j + 1);
  std::fill(box.scratch.Aprime.data(), box.scratch.Aprime.data() + box.scratch.Aprime.size(),
            kUntouched);
  box.scratch.seed = 123457.0;
  for (std::size_t i = 0; i < perm.size(); ++i) box.scratch.perm[i] = perm[i];
}

std::vector<int> identity(int k) {
  std::vector<int> v(k);
  for (int i = 0; i < k; ++i) v[i] = i + 1;
  return v;
}

struct ExactCase {
  const char* name;
  int model, n1, n2;
  std::vector<int> startPerm;
  // After each call: Aprime station by station (each row lists the species), then perm
  // and the state.
  struct After {
    std::vector<std::vector<double>> aprime;
    std::vector<int> perm;
    double seed;
  };
  std::vector<After> calls;
};

TEST(Permute, ExactPermutationsFromTheFirstDraws) {
  const ExactCase cases[] = {
      // Species 1 draws U1 (kept), species 2 draws U2 (exchanged). In the second permutation
      // species 1 starts from what species 2 left, (2, 1), and U3, U4 keep it.
      {"model 1", 1, 2, 2, identity(2),
       {{{{11, 22}, {12, 21}}, {2, 1}, 559872160.0},
        {{{12, 22}, {11, 21}}, {2, 1}, 1222641625.0}}},
      {"model 2", 2, 2, 5, identity(5),
       {{{{11, 21}, {14, 24}, {13, 23}, {12, 22}, {15, 25}}, {1, 4, 3, 2, 5}, 1222641625.0}}},
      // The shuffle works on the contents it finds: positions 4 and 2 are exchanged.
      {"model 2 from a reversed vector", 2, 2, 5, {5, 4, 3, 2, 1},
       {{{{15, 25}, {12, 22}, {13, 23}, {14, 24}, {11, 21}}, {5, 2, 3, 4, 1}, 1222641625.0}}},
      // Station 1 draws U1 (kept), station 2 draws U2 (exchanged).
      {"model 3", 3, 2, 2, identity(2),
       {{{{11, 21}, {22, 12}}, {2, 1}, 559872160.0},
        {{{21, 11}, {22, 12}}, {2, 1}, 1222641625.0}}},
      {"model 4", 4, 5, 2, identity(5),
       {{{{11, 41, 31, 21, 51}, {12, 42, 32, 22, 52}}, {1, 4, 3, 2, 5}, 1222641625.0}}},
  };
  for (const ExactCase& c : cases) {
    SCOPED_TRACE(c.name);
    lqtest::ObservedBox box;
    setUp(box, c.model, c.n1, c.n2, c.startPerm);
    int call = 0;
    for (const auto& after : c.calls) {
      ++call;
      lq::permute(box.obs, box.scratch);
      for (int j = 0; j < c.n2; ++j)
        for (int i = 0; i < c.n1; ++i)
          EXPECT_EQ(box.scratch.Aprime[j][i], after.aprime[j][i])
              << "call " << call << ", station " << j + 1 << ", species " << i + 1;
      for (std::size_t i = 0; i < after.perm.size(); ++i)
        EXPECT_EQ(box.scratch.perm[i], after.perm[i]) << "call " << call << ", perm " << i + 1;
      EXPECT_EQ(box.scratch.seed, after.seed) << "call " << call;
    }
    // Only the n2 x n1 part is written.
    EXPECT_EQ(box.scratch.Aprime[c.n2][0], kUntouched);
    EXPECT_EQ(box.scratch.Aprime[0][c.n1], kUntouched);
  }
}

TEST(Permute, ASingleEntryToShuffleDrawsNothingAndCopiesA) {
  struct Case {
    int model, n1, n2;
  };
  for (const Case& c : {Case{1, 4, 1}, Case{2, 4, 1}, Case{3, 1, 4}, Case{4, 1, 4}}) {
    SCOPED_TRACE("model " + std::to_string(c.model));
    lqtest::ObservedBox box;
    setUp(box, c.model, c.n1, c.n2, {1});
    for (int call = 0; call < 3; ++call) lq::permute(box.obs, box.scratch);
    EXPECT_EQ(box.scratch.seed, 123457.0);
    EXPECT_EQ(box.scratch.perm[0], 1);
    for (int i = 0; i < c.n1; ++i)
      for (int j = 0; j < c.n2; ++j) EXPECT_EQ(box.scratch.Aprime[j][i], box.obs.A[i][j]);
  }
}

// Where each value of Aprime came from, decoded from A(i, j) = 100 i + j.
struct Source {
  int species, station;  // 0-based
};
Source sourceOf(double v) {
  const int code = static_cast<int>(v);
  return {code / 100 - 1, code % 100 - 1};
}

// What each model keeps, over many permutations of a larger matrix: models 1 and 3 move the
// values within each row (column), every row (column) on its own arrangement; models 2 and 4
// move whole columns (rows), the arrangement being perm itself.
TEST(Permute, EachModelKeepsWhatItShould) {
  const int n1 = 9, n2 = 7;
  for (int model = 1; model <= 4; ++model) {
    SCOPED_TRACE("model " + std::to_string(model));
    lqtest::ObservedBox box;
    setUp(box, model, n1, n2, identity(lq::permLength(model, n1, n2)), 100);
    bool rowsDiffer = false;  // models 1, 3: two rows (columns) arranged differently
    bool moved = false;
    for (int call = 0; call < 60; ++call) {
      lq::permute(box.obs, box.scratch);
      const auto& Ap = box.scratch.Aprime;
      const int* perm = box.scratch.perm.data();
      if (model == 1 || model == 2) {
        for (int i = 0; i < n1; ++i) {
          std::vector<int> stations;
          for (int j = 0; j < n2; ++j) {
            const Source s = sourceOf(Ap[j][i]);
            ASSERT_EQ(s.species, i) << "a species keeps its own row";
            stations.push_back(s.station);
            if (model == 2) {
              ASSERT_EQ(s.station, perm[j] - 1) << "whole columns";
            }
            if (s.station != j) moved = true;
            if (i > 0 && s.station != sourceOf(Ap[j][0]).station) rowsDiffer = true;
          }
          std::sort(stations.begin(), stations.end());
          for (int j = 0; j < n2; ++j) ASSERT_EQ(stations[j], j);
        }
      } else {
        for (int j = 0; j < n2; ++j) {
          std::vector<int> species;
          for (int i = 0; i < n1; ++i) {
            const Source s = sourceOf(Ap[j][i]);
            ASSERT_EQ(s.station, j) << "a station keeps its own column";
            species.push_back(s.species);
            if (model == 4) {
              ASSERT_EQ(s.species, perm[i] - 1) << "whole rows";
            }
            if (s.species != i) moved = true;
            if (j > 0 && s.species != sourceOf(Ap[0][i]).species) rowsDiffer = true;
          }
          std::sort(species.begin(), species.end());
          for (int i = 0; i < n1; ++i) ASSERT_EQ(species[i], i);
        }
      }
      ASSERT_EQ(Ap[n2][0], kUntouched);
      ASSERT_EQ(Ap[0][n1], kUntouched);
    }
    EXPECT_TRUE(moved);
    EXPECT_EQ(rowsDiffer, model == 1 || model == 3);
  }
}

// The whole-column and whole-row models with 0/1 data: the totals they promise to keep.
TEST(Permute, TotalsKeptByEachModel) {
  const int n1 = 12, n2 = 8;
  std::mt19937 gen(4);
  for (int model = 1; model <= 4; ++model) {
    SCOPED_TRACE("model " + std::to_string(model));
    lqtest::ObservedBox box;
    lq::Observed& o = box.obs;
    o.model = model, o.n1 = n1, o.n2 = n2;
    for (int i = 0; i < n1; ++i)
      for (int j = 0; j < n2; ++j) o.A[i][j] = gen() % 3 == 0 ? 1.0 : 0.0;
    for (int i = 0; i < lq::permLength(model, n1, n2); ++i) box.scratch.perm[i] = i + 1;
    std::vector<double> rows(n1, 0), cols(n2, 0);
    for (int i = 0; i < n1; ++i)
      for (int j = 0; j < n2; ++j) rows[i] += o.A[i][j], cols[j] += o.A[i][j];
    for (int call = 0; call < 30; ++call) {
      lq::permute(o, box.scratch);
      std::vector<double> r(n1, 0), c(n2, 0);
      for (int i = 0; i < n1; ++i)
        for (int j = 0; j < n2; ++j)
          r[i] += box.scratch.Aprime[j][i], c[j] += box.scratch.Aprime[j][i];
      std::vector<double> sortedR = r, sortedC = c, wantR = rows, wantC = cols;
      std::sort(sortedR.begin(), sortedR.end()), std::sort(sortedC.begin(), sortedC.end());
      std::sort(wantR.begin(), wantR.end()), std::sort(wantC.begin(), wantC.end());
      if (model <= 2) {
        EXPECT_EQ(r, rows) << "row totals";
      } else {
        EXPECT_EQ(c, cols) << "column totals";
      }
      // Whole columns (rows) keep the set of the other totals, in another order.
      if (model == 2) {
        EXPECT_EQ(sortedC, wantC);
      }
      if (model == 4) {
        EXPECT_EQ(sortedR, wantR);
      }
    }
  }
}

}  // namespace

namespace {

// Shapes of every model, with one-entry shuffles and shapes past one lane group.
struct ShuffleShape {
  int model, n1, n2;
};
// The last two shuffle more entries than 8-bit positions reach.
constexpr ShuffleShape kShuffleShapes[] = {{1, 6, 5},  {2, 6, 5},  {3, 6, 5},   {4, 6, 5},
                                           {1, 4, 1},  {3, 1, 4},  {1, 9, 30},  {3, 30, 9},
                                           {3, 257, 3}, {4, 300, 2}};

// A starting vector other than the identity, as a block in the middle of a run has.
std::vector<int> middleOfRunStart(int k) {
  std::vector<int> start = identity(k);
  std::reverse(start.begin(), start.end());
  if (k > 2) std::swap(start[0], start[k / 2]);
  return start;
}

// The vector every shuffle call of a run of permutations leaves, as defined: the calls applied
// one after the other to the identity, each vector kept zero-based at the width of its records.
std::vector<unsigned char> expectedMaps(int k, int calls, double& seed) {
  std::vector<int> t = identity(k);
  std::vector<unsigned char> maps;
  for (int n = 0; n < calls; ++n) {
    lq::ggper2Reference(seed, k, t.data());
    for (int x = 0; x < k; ++x) {
      const int at = t[x] - 1;
      maps.push_back(static_cast<unsigned char>(at & 0xff));
      if (lq::mapWidth(k) == 2) maps.push_back(static_cast<unsigned char>(at >> 8));
    }
  }
  return maps;
}

// The parallel engine keeps what each shuffle call makes of the identity and hands permute, in
// place of draws, those maps and the vector the block starts from: the permutations must be
// those of the draws, one after the other, without the generator moving.
void recordedMapsGiveThePermutationsOfTheDraws() {
  for (const ShuffleShape& c : kShuffleShapes) {
    SCOPED_TRACE("model " + std::to_string(c.model) + ", n1 " + std::to_string(c.n1) +
                 ", n2 " + std::to_string(c.n2));
    const int k = lq::permLength(c.model, c.n1, c.n2);
    const int calls = lq::shufflesPerPermutation(c.model, c.n1, c.n2);
    const std::vector<int> start = middleOfRunStart(k);

    constexpr int kPermutations = 3;
    double seed = 987654.0;
    const std::vector<unsigned char> maps = expectedMaps(k, kPermutations * calls, seed);
    const std::size_t perPermutation = lq::mapBytesPerPermutation(c.model, c.n1, c.n2);
    ASSERT_EQ(maps.size(), kPermutations * perPermutation);

    lqtest::ObservedBox drawn, replayed;
    setUp(drawn, c.model, c.n1, c.n2, start, 100);
    setUp(replayed, c.model, c.n1, c.n2, start, 100);
    drawn.scratch.seed = 987654.0;

    // The engine's own maps are those, with the composition of the calls, and the state left
    // is that of the draws.
    std::vector<unsigned char> kept(maps.size() + 1, 0xa5);
    std::vector<int> composed(k);
    double seed2 = 987654.0;
    lq::composeShuffles(drawn.obs, seed2, kPermutations, composed.data(), kept.data());
    EXPECT_EQ(seed2, seed);
    EXPECT_TRUE(std::equal(maps.begin(), maps.end(), kept.begin()));
    EXPECT_EQ(kept.back(), 0xa5) << "written past the maps";
    std::vector<int> t = identity(k);
    double seed3 = 987654.0;
    for (int n = 0; n < kPermutations * calls; ++n) lq::ggper2Reference(seed3, k, t.data());
    EXPECT_EQ(composed, t);

    // Replayed from the start and the maps, and from the maps into A with the start applied
    // (which leaves the vector as it was).
    lqtest::ObservedBox sourced;
    setUp(sourced, c.model, c.n1, c.n2, start, 100);
    lq::Grid<double> source;
    lq::applyStart(sourced.obs, start.data(), source);
    for (lqtest::ObservedBox* box : {&replayed, &sourced}) {
      box->scratch.recordedMaps = maps.data();
      box->scratch.replayStart = start.data();
    }
    sourced.scratch.replaySource = &source;
    for (int p = 1; p <= kPermutations; ++p) {
      lq::permute(drawn.obs, drawn.scratch);
      for (lqtest::ObservedBox* box : {&replayed, &sourced}) {
        SCOPED_TRACE(box == &sourced ? "from the source" : "from the start");
        lq::permute(box->obs, box->scratch);
        for (int j = 0; j < c.n2; ++j)
          for (int i = 0; i < c.n1; ++i)
            ASSERT_EQ(box->scratch.Aprime[j][i], drawn.scratch.Aprime[j][i])
                << "permutation " << p << ", station " << j + 1 << ", species " << i + 1;
        EXPECT_EQ(box->scratch.recordedMaps, maps.data() + std::size_t(p) * perPermutation);
        EXPECT_EQ(box->scratch.seed, 123457.0);  // setUp's state, untouched
      }
      ASSERT_TRUE(std::equal(drawn.scratch.perm.begin(), drawn.scratch.perm.begin() + k,
                             replayed.scratch.perm.begin()));
      ASSERT_TRUE(std::equal(start.begin(), start.end(), sourced.scratch.perm.begin()));
    }
  }
}

// The maps are written by the exchanges of each form of the shuffle (eight draws at a time in
// an AVX-512 register, in two AVX2 ones, or the scalar steps): every form records the same.
TEST(Permute, RecordedMapsGiveThePermutationsOfTheDraws) {
  for (lq::KernelForm form :
       {lq::KernelForm::avx512, lq::KernelForm::avx2, lq::KernelForm::baseline}) {
    if (!lq::kernelFormAvailable(form)) continue;
    SCOPED_TRACE("form " + std::to_string(static_cast<int>(form)));
    lq::useKernelForm(form);
    recordedMapsGiveThePermutationsOfTheDraws();
  }
  lq::useKernelForm(lq::KernelForm::avx512);
}

// The parallel engine starts each block from the vector the blocks before it leave: their
// shuffles composed. That composition must be what the draws make of any starting vector, and
// leave the generator where the draws leave it.
TEST(Permute, ComposedShufflesAreWhatTheDrawsMakeOfAnyStart) {
  for (const ShuffleShape& c : kShuffleShapes) {
    SCOPED_TRACE("model " + std::to_string(c.model) + ", n1 " + std::to_string(c.n1) +
                 ", n2 " + std::to_string(c.n2));
    const int k = lq::permLength(c.model, c.n1, c.n2);
    const int calls = lq::shufflesPerPermutation(c.model, c.n1, c.n2);
    const std::vector<int> start = middleOfRunStart(k);

    constexpr int kPermutations = 3;
    // The shuffles as defined, step after step, on the identity.
    std::vector<int> t = identity(k);
    double seed = 987654.0;
    for (int n = 0; n < kPermutations * calls; ++n) lq::ggper2Reference(seed, k, t.data());

    std::vector<int> composed(k);
    double seed2 = 987654.0;
    lqtest::ObservedBox drawn;
    setUp(drawn, c.model, c.n1, c.n2, start, 100);
    lq::composeShuffles(drawn.obs, seed2, kPermutations, composed.data());
    EXPECT_EQ(seed2, seed);
    EXPECT_EQ(composed, t);

    drawn.scratch.seed = 987654.0;
    for (int p = 0; p < kPermutations; ++p) lq::permute(drawn.obs, drawn.scratch);
    for (int i = 0; i < k; ++i)
      ASSERT_EQ(drawn.scratch.perm[i], start[composed[i] - 1]) << "position " << i + 1;
    EXPECT_EQ(drawn.scratch.seed, seed);
  }
}

}  // namespace

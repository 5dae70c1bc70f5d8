// The kernel of methods 1 and 2: worked examples, the constant-variable and small-total rules,
// what counts as a presence, the B side across permutations, and the fast product forms
// against the loops as defined, bit for bit, on random data for both evaluation types.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "random/permute.h"
#include "stats/prod1.h"
#include "stats/compute.h"
#include "stats/prod1.h"
#include "tests/eval_types.h"
#include "tests/test_support.h"

namespace {

using lqtest::ObservedBox;

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The observed statistics as the driver asks for them: total first, then prod1 with flag 0.
template <class X>
void observe(ObservedBox& box) {
  box.obs.total = lq::sumOfPresences(box.obs);
  for (int i = 0; i < lq::permLength(box.obs.model, box.obs.n1, box.obs.n2); ++i)
    box.scratch.perm[i] = i + 1;
  lq::prod1<X>(box.obs, box.scratch, lq::Draw::Observed, box.obs.D);
}

void setShape(ObservedBox& box, int method, int n1, int n2, int n3, int n4, int model = 1) {
  lq::Observed& o = box.obs;
  o.method = method, o.model = model, o.n1 = n1, o.n2 = n2, o.n3 = n3, o.n4 = n4;
}

template <class X>
void method1TwoSpeciesAllPresent() {
  ObservedBox box;
  setShape(box, 1, 2, 2, 1, 1);
  lq::Observed& o = box.obs;
  o.A[0][0] = o.A[0][1] = o.A[1][0] = o.A[1][1] = 1;
  o.B[0][0] = 1, o.B[1][0] = 0;
  o.C[0][0] = 1, o.C[0][1] = 1;
  observe<X>(box);
  EXPECT_EQ(o.total, 4.0);
  EXPECT_EQ(o.D[0][0], 2.0);
}

// Cases worked by hand, in both evaluation types.
template <class X>
class Prod1ByHand : public ::testing::Test {};
TYPED_TEST_SUITE(Prod1ByHand, lqtest::EvalTypes, lqtest::EvalTypeNames);

TYPED_TEST(Prod1ByHand, ContingencyOfTwoSpeciesPresentEverywhere) {
  method1TwoSpeciesAllPresent<TypeParam>();
}

// Species 1 only at station 1, species 2 only at station 2; B = (0, 1), C = (5, 7).
void correlationExample(ObservedBox& box) {
  setShape(box, 2, 2, 2, 1, 1);
  lq::Observed& o = box.obs;
  o.A[0][0] = 1, o.A[1][1] = 1;
  o.B[0][0] = 0, o.B[1][0] = 1;
  o.C[0][0] = 5, o.C[0][1] = 7;
}

TEST(Prod1, CorrelationOfTwoPresences) {
  ObservedBox box;
  correlationExample(box);
  observe<double>(box);
  EXPECT_EQ(box.obs.total, 2.0);
  EXPECT_EQ(box.scratch.bmean[0], 0.5);
  EXPECT_EQ(box.scratch.bsd[0], std::sqrt(0.5));
  EXPECT_EQ(box.scratch.cmean[0], 6.0);
  EXPECT_EQ(box.scratch.csd[0], std::sqrt(2.0));
  // 1 within rounding: the order of operations gives the double just below 1.
  EXPECT_EQ(box.obs.D[0][0], 0.9999999999999999);

  ObservedBox extended;
  correlationExample(extended);
  observe<long double>(extended);
  EXPECT_EQ(extended.scratch.bmean[0], 0.5);
  EXPECT_EQ(extended.scratch.cmean[0], 6.0);
  EXPECT_NEAR(extended.obs.D[0][0], 1.0, 2e-16);
}

// A variable constant over the presences has deviation 0, and its row or column of D is 0:
// whether the variance term is exactly 0 (the value 3) or rounds below 0 (0.1 three times).
template <class X>
void constantVariables() {
  ObservedBox box;
  setShape(box, 2, 3, 2, 2, 3);
  lq::Observed& o = box.obs;
  // Three presences, one per species: (1, 1), (2, 2), (3, 1).
  o.A[0][0] = 1, o.A[1][1] = 1, o.A[2][0] = 1;
  const double B[3][3] = {{3, 0.1, 1}, {3, 0.1, 2}, {3, 0.1, 4}};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) o.B[i][k] = B[i][k];
  o.C[0][0] = 5, o.C[0][1] = 7;
  o.C[1][0] = 0.1, o.C[1][1] = 0.1;
  observe<X>(box);
  EXPECT_EQ(box.scratch.bsd[0], 0.0);
  EXPECT_EQ(box.scratch.bsd[1], 0.0);
  EXPECT_GT(box.scratch.bsd[2], 0.0);
  EXPECT_GT(box.scratch.csd[0], 0.0);
  EXPECT_EQ(box.scratch.csd[1], 0.0);
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 3; ++k) {
      if (i == 0 && k == 2) continue;
      EXPECT_TRUE(sameBits(o.D[i][k], 0.0)) << "D(" << i + 1 << "," << k + 1 << ") = " << o.D[i][k];
    }
  EXPECT_TRUE(std::isfinite(o.D[0][2]));
  EXPECT_NE(o.D[0][2], 0.0);
}

TYPED_TEST(Prod1ByHand, ConstantVariableGivesAZeroRowOrColumn) { constantVariables<TypeParam>(); }

// At most one observation: no deviation can be formed; the means are 0 when there are none.
template <class X>
void smallTotals() {
  for (bool onePresence : {true, false}) {
    SCOPED_TRACE(onePresence ? "one presence" : "no presence");
    ObservedBox box;
    setShape(box, 2, 2, 2, 2, 2);
    lq::Observed& o = box.obs;
    if (onePresence) o.A[1][0] = 1;
    o.B[0][0] = 4, o.B[0][1] = -2, o.B[1][0] = 6, o.B[1][1] = 8;
    o.C[0][0] = 5, o.C[0][1] = 7, o.C[1][0] = -1, o.C[1][1] = 3;
    observe<X>(box);
    EXPECT_EQ(o.total, onePresence ? 1.0 : 0.0);
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(box.scratch.bsd[k], 0.0);
      EXPECT_EQ(box.scratch.csd[k], 0.0);
      EXPECT_EQ(box.scratch.bmean[k], onePresence ? o.B[1][k] : 0.0);
      EXPECT_EQ(box.scratch.cmean[k], onePresence ? o.C[k][0] : 0.0);
    }
    for (int i = 0; i < 2; ++i)
      for (int k = 0; k < 2; ++k) EXPECT_TRUE(sameBits(o.D[i][k], 0.0)) << o.D[i][k];
  }
}

TYPED_TEST(Prod1ByHand, AtMostOneObservationGivesZeroDeviations) { smallTotals<TypeParam>(); }

// A cell of 2 counts twice in total and weights its station twice in caprime, but it is not
// a presence: the sums behind the means and deviations see only the cells of exactly 1.
TEST(Prod1, ACellOfTwoCountsInTheTotalButIsNoPresence) {
  ObservedBox box;
  correlationExample(box);
  box.obs.A[0][1] = 2;  // species 1 at station 2
  observe<double>(box);
  const lq::Scratch& s = box.scratch;
  EXPECT_EQ(box.obs.total, 4.0);
  // Presences (1, 1) and (2, 2): S = 12 and Q = 74 for C, S = 1 and Q = 1 for B.
  EXPECT_EQ(s.cmean[0], 3.0);
  const double csd = std::sqrt((74.0 - 12.0 * 12.0 / 4.0) / 3.0);
  EXPECT_EQ(s.csd[0], csd);
  EXPECT_EQ(s.bmean[0], 0.25);
  EXPECT_EQ(s.bsd[0], 0.5);
  const double species1 = ((5.0 - 3.0) * 1.0) / csd + ((7.0 - 3.0) * 2.0) / csd;
  const double species2 = ((5.0 - 3.0) * 0.0) / csd + ((7.0 - 3.0) * 1.0) / csd;
  EXPECT_EQ(s.caprime[0][0], species1);
  EXPECT_EQ(s.caprime[0][1], species2);
  const double D = (((0.0 - 0.25) * species1) / 0.5 + ((1.0 - 0.25) * species2) / 0.5) / (4.0 - 1.0);
  EXPECT_EQ(box.obs.D[0][0], D);
}

// Method 1: the sums of products weight every cell by its value, 2 as well.
TEST(Prod1, ContingencyCountsWeightCellsByTheirValue) {
  ObservedBox box;
  setShape(box, 1, 2, 2, 2, 2);
  lq::Observed& o = box.obs;
  o.A[0][0] = 1, o.A[0][1] = 2, o.A[1][1] = 1;
  o.B[0][0] = 1, o.B[1][1] = 1;  // species 1 in class 1, species 2 in class 2
  o.C[0][0] = 1, o.C[1][1] = 1;  // station 1 in class 1, station 2 in class 2
  observe<double>(box);
  EXPECT_EQ(o.D[0][0], 1.0);
  EXPECT_EQ(o.D[1][0], 2.0);
  EXPECT_EQ(o.D[0][1], 0.0);
  EXPECT_EQ(o.D[1][1], 1.0);
}

// ---------------------------------------------------------------------------------------------
// The loops as defined, written out here: the standardisation sums over the cells of exactly 1
// in species-then-station order, each sum rounded to a 64-bit real after every term, then the
// two plain products.

template <class X>
void literalSide(const lq::Observed& o, const lq::Scratch& s, int n, bool bSide, double* mean,
                 double* sd) {
  for (int k = 0; k < n; ++k) {
    double S = 0, Q = 0;
    for (int i = 0; i < o.n1; ++i)
      for (int j = 0; j < o.n2; ++j) {
        if (s.Aprime[j][i] != 1.0) continue;
        const double v = bSide ? o.B[i][k] : o.C[k][j];
        S = static_cast<double>(X(S) + X(v));
        Q = static_cast<double>(X(Q) + X(v) * X(v));
      }
    mean[k] = o.total == 0 ? 0.0 : static_cast<double>(X(S) / X(o.total));
    const X variance = X(Q) - X(S) * X(S) / X(o.total);
    sd[k] = o.total <= 1 || !(variance > 0)
                ? 0.0
                : static_cast<double>(std::sqrt(variance / (X(o.total) - X(1))));
  }
}

template <class X>
void literalProd1(const lq::Observed& o, lq::Scratch& s, lq::Draw flag, lq::Matrix& out) {
  if (flag == lq::Draw::Observed)
    lq::copyTransposed(o, s);
  else
    lq::permute(o, s);
  if (o.method == 1) {
    for (int k = 0; k < o.n4; ++k) s.bmean[k] = 0.0, s.bsd[k] = 1.0;
    for (int k = 0; k < o.n3; ++k) s.cmean[k] = 0.0, s.csd[k] = 1.0;
  } else {
    if (flag == lq::Draw::Observed || o.model >= 3) literalSide<X>(o, s, o.n4, true, s.bmean.data(), s.bsd.data());
    literalSide<X>(o, s, o.n3, false, s.cmean.data(), s.csd.data());
  }
  lq::product1Reference<X>(o, s);
  lq::product2Reference<X>(o, s, out);
}

// Random data of one shape. A holds mostly 0 and 1 but also 2, 0.5, -0.0 and rare huge or
// tiny powers of two when `mixed`; some columns of B and rows of C are constant, some hold
// 0/1 codes, some span magnitudes from 2^-1000 to 2^1000 (overflowing sums and terms included).
void randomData(ObservedBox& box, std::mt19937& gen, int method, int n1, int n2, int n3, int n4,
                bool mixed) {
  setShape(box, method, n1, n2, n3, n4, 1 + static_cast<int>(gen() % 4));
  lq::Observed& o = box.obs;
  std::uniform_real_distribution<double> real(-5.0, 20.0);
  const double others[] = {2.0, 0.5, -0.0, 3.25, -1.0};
  const auto density = static_cast<unsigned>(20 + gen() % 70);
  for (int i = 0; i < n1; ++i)
    for (int j = 0; j < n2; ++j) {
      const auto r = static_cast<unsigned>(gen() % 100);
      o.A[i][j] = r < density ? 1.0 : 0.0;
      if (mixed && r % 13 == 0) o.A[i][j] = others[gen() % 5];
      if (mixed && r == 7) o.A[i][j] = std::ldexp(1.0, static_cast<int>(gen() % 2000) - 1000);
    }
  const auto column = [&](auto set, int count) {
    const unsigned kind = gen() % 8;
    const double constant = kind == 0 ? 3.0 : 0.1;
    for (int t = 0; t < count; ++t) {
      double v = real(gen);
      if (kind <= 1) v = constant;
      if (kind == 2) v = static_cast<double>(gen() % 2);
      if (kind == 3) v = std::round(v);
      if (kind >= 6) v = std::ldexp(v, static_cast<int>(gen() % 2000) - 1000);
      set(t, v);
    }
  };
  for (int k = 0; k < n4; ++k) column([&](int i, double v) { o.B[i][k] = v; }, n1);
  for (int k = 0; k < n3; ++k) column([&](int j, double v) { o.C[k][j] = v; }, n2);
  o.total = lq::sumOfPresences(o);
}

struct Shape {
  int n1, n2, n3, n4;
};

Shape randomShape(std::mt19937& gen, int seedNumber) {
  const Shape corners[] = {{1, 1, 1, 1},
                           {lq::kMaxSpecies, lq::kMaxStations, lq::kMaxHabitat, lq::kMaxBehaviours},
                           {lq::kMaxSpecies, 1, 1, lq::kMaxBehaviours},
                           {2, lq::kMaxStations, lq::kMaxHabitat, 1}};
  if (seedNumber < 4) return corners[seedNumber];
  return {1 + static_cast<int>(gen() % lq::kMaxSpecies), 1 + static_cast<int>(gen() % lq::kMaxStations),
          1 + static_cast<int>(gen() % lq::kMaxHabitat), 1 + static_cast<int>(gen() % lq::kMaxBehaviours)};
}

template <class X>
void fastFormsKeepEveryBit() {
  for (int seed = 0; seed < 200; ++seed) {
    std::mt19937 gen(seed);
    const Shape sh = randomShape(gen, seed);
    const int method = 1 + seed % 2;
    SCOPED_TRACE("seed " + std::to_string(seed) + ", method " + std::to_string(method) +
                 ", shape " + std::to_string(sh.n1) + "x" + std::to_string(sh.n2) + "x" +
                 std::to_string(sh.n3) + "x" + std::to_string(sh.n4));
    ObservedBox box;
    randomData(box, gen, method, sh.n1, sh.n2, sh.n3, sh.n4, seed % 3 != 0);
    const lq::Observed& o = box.obs;
    lq::copyTransposed(o, box.scratch);
    if (method == 1) {
      for (int k = 0; k < o.n4; ++k) box.scratch.bmean[k] = 0.0, box.scratch.bsd[k] = 1.0;
      for (int k = 0; k < o.n3; ++k) box.scratch.cmean[k] = 0.0, box.scratch.csd[k] = 1.0;
    } else {
      lq::standardiseB<X>(o, box.scratch);
      lq::standardiseC<X>(o, box.scratch);
      double mean[lq::kMaxBehaviours], sd[lq::kMaxBehaviours];
      literalSide<X>(o, box.scratch, o.n4, true, mean, sd);
      for (int k = 0; k < o.n4; ++k) {
        ASSERT_TRUE(sameBits(box.scratch.bmean[k], mean[k])) << "bmean " << k;
        ASSERT_TRUE(sameBits(box.scratch.bsd[k], sd[k])) << "bsd " << k;
      }
      double cmean[lq::kMaxHabitat], csd[lq::kMaxHabitat];
      literalSide<X>(o, box.scratch, o.n3, false, cmean, csd);
      for (int k = 0; k < o.n3; ++k) {
        ASSERT_TRUE(sameBits(box.scratch.cmean[k], cmean[k])) << "cmean " << k;
        ASSERT_TRUE(sameBits(box.scratch.csd[k], csd[k])) << "csd " << k;
      }
    }

    auto plain = std::make_unique<lq::Scratch>(box.scratch);
    lq::product1<X>(o, box.scratch);
    lq::product1Reference<X>(o, *plain);
    for (int k = 0; k < o.n3; ++k)
      ASSERT_EQ(std::memcmp(box.scratch.caprime[k], plain->caprime[k], sizeof(double) * o.n1), 0)
          << "caprime row " << k;

    lq::Matrix fastOut(lq::kMaxRows, lq::kMaxCols), plainOut(lq::kMaxRows, lq::kMaxCols);
    lq::product2<X>(o, box.scratch, fastOut);
    lq::product2Reference<X>(o, *plain, plainOut);
    for (int i = 0; i < o.n3; ++i)
      ASSERT_EQ(std::memcmp(fastOut[i], plainOut[i], sizeof(double) * o.n4), 0) << "row " << i;

    // product2 on a caprime with zeros of both signs among ordinary values.
    std::uniform_real_distribution<double> real(-3.0, 3.0);
    for (int k = 0; k < o.n3; ++k)
      for (int i = 0; i < o.n1; ++i) {
        const unsigned r = gen() % 4;
        plain->caprime[k][i] = r == 0 ? 0.0 : r == 1 ? -0.0 : real(gen);
      }
    box.scratch = *plain;
    lq::product2<X>(o, box.scratch, fastOut);
    lq::product2Reference<X>(o, *plain, plainOut);
    for (int i = 0; i < o.n3; ++i)
      ASSERT_EQ(std::memcmp(fastOut[i], plainOut[i], sizeof(double) * o.n4), 0)
          << "signed zeros, row " << i;
  }
}

template <class X>
class Prod1FastForms : public ::testing::Test {};
TYPED_TEST_SUITE(Prod1FastForms, lqtest::EvalTypes, lqtest::EvalTypeNames);

TYPED_TEST(Prod1FastForms, SameBitsAsTheLoops) { fastFormsKeepEveryBit<TypeParam>(); }

// The whole kernel, observed and then permuted under each model, against the loops as defined.
template <class X>
void kernelFollowsTheLoops() {
  for (int seed = 0; seed < 64; ++seed) {
    std::mt19937 gen(1000 + seed);
    const int method = 1 + seed % 2;
    const int model = 1 + (seed / 2) % 4;
    // Every eighth case spans the limits: more than sixteen lanes of habitat variables and
    // behaviours, as the vectorised sums take them in blocks.
    const bool wide = seed % 8 == 7;
    const Shape sh{1 + static_cast<int>(gen() % (wide ? lq::kMaxSpecies : 40)),
                   1 + static_cast<int>(gen() % (wide ? lq::kMaxStations : 12)),
                   (wide ? 17 : 1) + static_cast<int>(gen() % (wide ? lq::kMaxHabitat - 16 : 6)),
                   (wide ? 17 : 1) + static_cast<int>(gen() % (wide ? lq::kMaxBehaviours - 16 : 6))};
    SCOPED_TRACE("seed " + std::to_string(seed) + ", method " + std::to_string(method) +
                 ", model " + std::to_string(model));
    ObservedBox box;
    randomData(box, gen, method, sh.n1, sh.n2, sh.n3, sh.n4, seed % 4 == 3);
    box.obs.model = model;
    auto plain = std::make_unique<lq::Scratch>(box.scratch);
    lq::Matrix plainD(lq::kMaxRows, lq::kMaxCols);
    for (int i = 0; i < lq::permLength(model, sh.n1, sh.n2); ++i)
      box.scratch.perm[i] = plain->perm[i] = i + 1;
    lq::prod1<X>(box.obs, box.scratch, lq::Draw::Observed, box.obs.D);
    literalProd1<X>(box.obs, *plain, lq::Draw::Observed, plainD);
    for (int i = 0; i < sh.n3; ++i)
      ASSERT_EQ(std::memcmp(box.obs.D[i], plainD[i], sizeof(double) * sh.n4), 0) << "D row " << i;
    for (int p = 1; p <= 12; ++p) {
      lq::prod1<X>(box.obs, box.scratch, lq::Draw::Permuted, box.scratch.Dprime);
      literalProd1<X>(box.obs, *plain, lq::Draw::Permuted, plain->Dprime);
      for (int i = 0; i < sh.n3; ++i)
        ASSERT_EQ(std::memcmp(box.scratch.Dprime[i], plain->Dprime[i], sizeof(double) * sh.n4), 0)
            << "permutation " << p << ", row " << i;
    }
  }
}

TYPED_TEST(Prod1FastForms, WholeKernelFollowsTheLoops) { kernelFollowsTheLoops<TypeParam>(); }

// ---------------------------------------------------------------------------------------------

// Species with different numbers of presences, so that moving species changes the B side.
void unevenSpecies(ObservedBox& box, int model) {
  setShape(box, 2, 5, 4, 2, 2, model);
  lq::Observed& o = box.obs;
  const double A[5][4] = {{1, 1, 1, 0}, {0, 1, 0, 0}, {1, 0, 0, 1}, {1, 1, 1, 1}, {0, 0, 1, 0}};
  const double B[5][2] = {{1.5, 7}, {-2, 3}, {4, 4.25}, {0.5, -1}, {9, 2}};
  const double C[2][4] = {{2, 5, 11, 3}, {-1, 0.5, 8, 6}};
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 4; ++j) o.A[i][j] = A[i][j];
  for (int i = 0; i < 5; ++i)
    for (int k = 0; k < 2; ++k) o.B[i][k] = B[i][k];
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 4; ++j) o.C[k][j] = C[k][j];
}

TEST(Prod1, BSideIsKeptUnderModelsOneAndTwoAndRecomputedUnderThreeAndFour) {
  for (int model = 1; model <= 4; ++model) {
    SCOPED_TRACE("model " + std::to_string(model));
    ObservedBox box;
    unevenSpecies(box, model);
    observe<double>(box);
    const double bmean[2] = {box.scratch.bmean[0], box.scratch.bmean[1]};
    const double bsd[2] = {box.scratch.bsd[0], box.scratch.bsd[1]};
    bool changed = false;
    for (int p = 0; p < 20; ++p) {
      lq::prod1<double>(box.obs, box.scratch, lq::Draw::Permuted, box.scratch.Dprime);
      double mean[2], sd[2];
      literalSide<double>(box.obs, box.scratch, 2, true, mean, sd);
      for (int k = 0; k < 2; ++k) {
        if (model <= 2) {
          EXPECT_TRUE(sameBits(box.scratch.bmean[k], bmean[k]));
          EXPECT_TRUE(sameBits(box.scratch.bsd[k], bsd[k]));
        } else {
          EXPECT_TRUE(sameBits(box.scratch.bmean[k], mean[k]));
          EXPECT_TRUE(sameBits(box.scratch.bsd[k], sd[k]));
          changed = changed || box.scratch.bmean[k] != bmean[k] || box.scratch.bsd[k] != bsd[k];
        }
      }
    }
    if (model >= 3) {
      EXPECT_TRUE(changed) << "the permutations should move the B side";
    }
  }
}

// Under models 1 and 2 the B side of a permutation is whatever the scratch holds from the
// observed call: a worker's scratch must start from the observed values, which are never
// recomputed there.
TEST(Prod1, PermutationsUnderModelsOneAndTwoReadTheBSideTheyAreGiven) {
  for (int model : {1, 2}) {
    ObservedBox box;
    unevenSpecies(box, model);
    observe<double>(box);
    box.scratch.bmean[0] = 123.0, box.scratch.bsd[0] = 7.0;
    lq::prod1<double>(box.obs, box.scratch, lq::Draw::Permuted, box.scratch.Dprime);
    EXPECT_EQ(box.scratch.bmean[0], 123.0) << "model " << model;
    EXPECT_EQ(box.scratch.bsd[0], 7.0) << "model " << model;
  }
}

// A permutation that leaves Aprime as observed gives D again, bit for bit: one station under
// model 2, one species under model 4, and every species present everywhere under models 1
// and 3 (perm moves, Aprime cannot).
TEST(Prod1, UnchangedPresencesReproduceEveryBitOfD) {
  struct Case {
    const char* name;
    int model, n1, n2;
    bool allPresent;
  };
  const Case cases[] = {{"one station, model 2", 2, 17, 1, false},
                        {"one station, model 1", 1, 17, 1, false},
                        {"one species, model 4", 4, 1, 9, false},
                        {"all present, model 1", 1, 11, 7, true},
                        {"all present, model 3", 3, 11, 7, true}};
  for (int method : {1, 2}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", method " + std::to_string(method));
      std::mt19937 gen(31 * c.n1 + c.n2 + method);
      ObservedBox box;
      randomData(box, gen, method, c.n1, c.n2, 3, 4, false);
      box.obs.model = c.model;
      if (c.allPresent)
        for (int i = 0; i < c.n1; ++i)
          for (int j = 0; j < c.n2; ++j) box.obs.A[i][j] = 1.0;
      observe<double>(box);
      for (int p = 0; p < 10; ++p) {
        lq::prod1<double>(box.obs, box.scratch, lq::Draw::Permuted, box.scratch.Dprime);
        for (int i = 0; i < 3; ++i)
          ASSERT_EQ(std::memcmp(box.scratch.Dprime[i], box.obs.D[i], sizeof(double) * 4), 0)
              << "permutation " << p << ", row " << i;
      }
    }
  }
}

}  // namespace

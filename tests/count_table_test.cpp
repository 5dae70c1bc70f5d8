// Method 1 on codings of exact zeros and ones counts its table from the presence words
// (stats/count_table.h). The count must give the very bits of the floating-point products,
// and of G, Chi2 and the table's diagnostics after them, for both evaluation types, both kinds
// of scratch, every kernel form and every permutation model; data that does not qualify must
// take the floating-point path; and a whole run must write the same file either way.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/targets.h"
#include "stats/contingency.h"
#include "stats/count_table.h"
#include "stats/prod1.h"
#include "tests/counted_runs.h"
#include "tests/eval_types.h"
#include "tests/test_support.h"

namespace {

struct Forced {
  explicit Forced(lq::KernelForm form) { lq::useKernelForm(form); }
  ~Forced() { lq::useKernelForm(lq::KernelForm::avx512); }
};

struct CountingOff {
  CountingOff() { lq::useCountedTables(false); }
  ~CountingOff() { lq::useCountedTables(true); }
};

struct Form {
  lq::KernelForm form;
  const char* name;
};
const Form kForms[] = {{lq::KernelForm::avx512, "AVX-512"},
                       {lq::KernelForm::avx2, "AVX2"},
                       {lq::KernelForm::baseline, "baseline"}};

struct Data {
  lq::Observed obs;
  lq::Scratch scratch;
};

// A scratch for the data, as the programs start one: presences only (zeroOne) or a full A'.
void startScratch(Data& d, bool zeroOne) {
  d.scratch = lq::Scratch{};
  d.scratch.fit(d.obs.shape(), zeroOne);
  for (int i = 0; i < d.obs.shape().perm(); ++i) d.scratch.perm[i] = i + 1;
}

struct Shape {
  int n1, n2, n3, n4;
};

// 0/1 data of the shape: a third or so of A present, with species 1 absent everywhere and
// station 1 empty; B's rows of none, one or several ones (species 2 has every behaviour,
// species 3 none); C's first row without a station and its last one at every station.
Data zeroOneData(std::mt19937& gen, const Shape& shape, int model) {
  Data d;
  lq::Observed& o = d.obs;
  o.method = 1, o.model = model;
  o.n1 = shape.n1, o.n2 = shape.n2, o.n3 = shape.n3, o.n4 = shape.n4;
  o.resizeData();
  o.total = 0;
  for (int i = 0; i < o.n1; ++i)
    for (int j = 0; j < o.n2; ++j) {
      o.A[i][j] = (i == 0 && o.n1 > 1) || (j == 0 && o.n2 > 1) ? 0.0 : double(gen() % 3 == 0);
      o.total += o.A[i][j];
    }
  for (int i = 0; i < o.n1; ++i)
    for (int k = 0; k < o.n4; ++k) o.B[i][k] = i == 1 ? 1.0 : i == 2 ? 0.0 : double(gen() % 5 == 0);
  for (int i = 0; i < o.n3; ++i)
    for (int j = 0; j < o.n2; ++j)
      o.C[i][j] = i == 0 && o.n3 > 1 ? 0.0 : i == o.n3 - 1 ? 1.0 : double(gen() % 4 == 0);
  o.fitTable();
  return d;
}

// What one call gives: the table and what test<X> makes of it.
template <class X>
struct Call {
  lq::Matrix table;
  double G = 0, Chi2 = 0;
  lq::TableDiagnostics diag;
};

template <class X>
Call<X> call(Data& d, lq::Draw flag) {
  lq::Matrix& out = flag == lq::Draw::Observed ? d.obs.D : d.scratch.Dprime;
  lq::prod1<X>(d.obs, d.scratch, flag, out);
  Call<X> c;
  c.table = out;
  lq::test<X>(d.obs, d.scratch, out, c.G, c.Chi2, c.diag);
  return c;
}

template <class X>
void expectSameCall(const Call<X>& counted, const Call<X>& summed) {
  EXPECT_TRUE(lqtest::sameBits(counted.table, summed.table));
  EXPECT_EQ(std::memcmp(&counted.G, &summed.G, sizeof(double)), 0);
  EXPECT_EQ(std::memcmp(&counted.Chi2, &summed.Chi2, sizeof(double)), 0);
  EXPECT_EQ(std::memcmp(&counted.diag.Dtot, &summed.diag.Dtot, sizeof(double)), 0);
  EXPECT_EQ(counted.diag.emptyCells, summed.diag.emptyCells);
}

// The observed call and four permutations of `base` with the count in use and with the
// floating-point path, each under `form`. `counts` says whether the count must have been used.
template <class X>
void pathsAgree(const Data& base, bool zeroOne, lq::KernelForm form, bool counts) {
  Data counted = base, summed = base;
  lq::fitCountCodings(counted.obs);
  {
    CountingOff off;
    lq::fitCountCodings(summed.obs);
  }
  ASSERT_FALSE(summed.obs.counts.use);
  startScratch(counted, zeroOne);
  startScratch(summed, zeroOne);
  Forced forced(form);
  for (lq::Draw flag : {lq::Draw::Observed, lq::Draw::Permuted, lq::Draw::Permuted,
                        lq::Draw::Permuted, lq::Draw::Permuted}) {
    SCOPED_TRACE("flag " + std::to_string(static_cast<int>(flag)));
    const Call<X> a = call<X>(counted, flag), b = call<X>(summed, flag);
    expectSameCall(a, b);
    EXPECT_TRUE(lqtest::sameBits(counted.scratch.perm, summed.scratch.perm));
    EXPECT_EQ(counted.scratch.seed, summed.scratch.seed);
    // The scratch still holds the call's presences: the count of them says which path ran.
    lq::Matrix again = a.table;
    EXPECT_EQ(lq::countedTable(counted.obs, counted.scratch, again), counts);
    if (counts) {
      EXPECT_TRUE(lqtest::sameBits(again, a.table));
    }
  }
}

template <class X>
class CountedTables : public ::testing::Test {};
TYPED_TEST_SUITE(CountedTables, lqtest::EvalTypes, lqtest::EvalTypeNames);

// Species in and past a chunk of the scratch that keeps presences only, stations on both sides
// of one and two words, habitat variables on both sides of a group of lanes.
TYPED_TEST(CountedTables, GiveTheBitsOfTheProductsForEveryShapeFormAndModel) {
  using X = TypeParam;
  const Shape shapes[] = {
      {1, 1, 1, 1},       {7, 5, 3, 2},       {13, 63, 15, 4},   {29, 64, 16, 1},   {41, 65, 17, 9},
      {100, 127, 33, 30}, {251, 128, 30, 30}, {301, 130, 5, 70}, {300, 30, 30, 30}, {9, 200, 70, 3},
  };
  std::mt19937 gen(4021);
  for (const Shape& shape : shapes)
    for (int model = 1; model <= 4; ++model) {
      const Data base = zeroOneData(gen, shape, model);
      for (bool zeroOne : {true, false})
        for (const Form& f : kForms) {
          if (!lq::kernelFormAvailable(f.form)) continue;
          SCOPED_TRACE(std::to_string(shape.n1) + " x " + std::to_string(shape.n2) + ", n3 " +
                       std::to_string(shape.n3) + ", n4 " + std::to_string(shape.n4) + ", model " +
                       std::to_string(model) + (zeroOne ? ", presences only, " : ", full A', ") +
                       f.name);
          pathsAgree<X>(base, zeroOne, f.form, true);
        }
    }
}

// A value of B or C other than +0.0 and 1.0 sends the run to the floating-point path, and a
// value of A' other than 0 and 1 the call; a -0.0 in A is an absence for both paths. Each case
// must give the bits of the floating-point path all the same.
TYPED_TEST(CountedTables, DataThatDoesNotQualifyTakesTheProducts) {
  using X = TypeParam;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    char matrix;  // 'A', 'B' or 'C'
    double value;
    bool runCounts, callCounts;
  };
  const Case cases[] = {
      {"-0.0 in B", 'B', -0.0, false, false}, {"2.0 in B", 'B', 2.0, false, false},
      {"NaN in B", 'B', nan, false, false},   {"0.5 in B", 'B', 0.5, false, false},
      {"-0.0 in C", 'C', -0.0, false, false}, {"2.0 in C", 'C', 2.0, false, false},
      {"NaN in C", 'C', nan, false, false},   {"-1.0 in C", 'C', -1.0, false, false},
      {"2 in A", 'A', 2.0, true, false},      {"NaN in A", 'A', nan, true, false},
      {"-0.0 in A", 'A', -0.0, true, true},
  };
  std::mt19937 gen(77);
  for (const Case& c : cases)
    for (int model = 1; model <= 4; ++model) {
      SCOPED_TRACE(std::string(c.name) + ", model " + std::to_string(model));
      Data base = zeroOneData(gen, {23, 70, 6, 5}, model);
      lq::Grid<double>& m = c.matrix == 'A'   ? base.obs.A
                            : c.matrix == 'B' ? base.obs.B
                                              : base.obs.C;
      m[3][4] = c.value;
      Data probe = base;
      lq::fitCountCodings(probe.obs);
      EXPECT_EQ(probe.obs.counts.use, c.runCounts);
      // A of values other than 0 and 1 has a full A' (the programs' rule: -0.0 is a 0).
      const bool zeroOneA = c.matrix != 'A' || c.value == 0.0;
      for (bool zeroOne : {true, false}) {
        if (zeroOne && !zeroOneA) continue;
        for (const Form& f : kForms) {
          if (!lq::kernelFormAvailable(f.form)) continue;
          SCOPED_TRACE(std::string(f.name) + (zeroOne ? ", presences only" : ", full A'"));
          pathsAgree<X>(base, zeroOne, f.form, c.callCounts);
        }
      }
    }
}

// Three species at three stations, counted by hand: D[i][k] is the number of presences at
// the stations of habitat variable i, over the species with behaviour k.
//   A: 1 1 0 / 0 1 1 / 0 0 0    B: 1 0 1 / 0 0 1 / 1 1 0    C: 1 0 1 / 0 0 0 / 1 1 1
// Species 1 meets habitat 1 once and habitat 3 twice, species 2 the same, species 3 never:
// behaviour 1 (species 1, 3) gives 1, 0, 2; behaviour 2 (species 3) nothing; behaviour 3
// (species 1, 2) gives 2, 0, 4.
TEST(CountedTables, CountTheHandWorkedTable) {
  Data d;
  lq::Observed& o = d.obs;
  o.method = 1, o.model = 3, o.n1 = 3, o.n2 = 3, o.n3 = 3, o.n4 = 3;
  o.resizeData();
  const double A[3][3] = {{1, 1, 0}, {0, 1, 1}, {0, 0, 0}};
  const double B[3][3] = {{1, 0, 1}, {0, 0, 1}, {1, 1, 0}};
  const double C[3][3] = {{1, 0, 1}, {0, 0, 0}, {1, 1, 1}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) o.A[r][c] = A[r][c], o.B[r][c] = B[r][c], o.C[r][c] = C[r][c];
  o.total = 4;
  o.fitTable();
  const double expected[3][3] = {{1, 0, 2}, {0, 0, 0}, {2, 0, 4}};
  for (bool counting : {true, false}) {
    SCOPED_TRACE(counting ? "counted" : "summed");
    Data run = d;
    lq::useCountedTables(counting);
    lq::fitCountCodings(run.obs);
    lq::useCountedTables(true);
    EXPECT_EQ(run.obs.counts.use, counting);
    startScratch(run, true);
    lq::prod1<double>(run.obs, run.scratch, lq::Draw::Observed, run.obs.D);
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(run.obs.D[i][k], expected[i][k]) << i << ", " << k;
        EXPECT_FALSE(std::signbit(run.obs.D[i][k])) << i << ", " << k;
      }
  }
}

// Whole runs of method 1 (tests/counted_runs.h), within the limits of this build.
TEST(CountedTables, WholeRunsWriteTheSameFileEitherWay) {
  lqtest::expectSameRunsCounted(47, 30, 9, 7);
}

}  // namespace

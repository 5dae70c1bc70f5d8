// The kernel of methods 3 to 6: homogeneity of each group, the group sizes and F.
//
// Most cases are variations on one example: two groups of two presences with y = 1, 3 and
// y = 5, 7, so ScTotal = 20, SS = 2 in each group, D = 0.1 and F = 16 * (4 - 2) / 4 = 8.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/errors.h"
#include "stats/compute.h"
#include "stats/prod2.h"
#include "tests/eval_types.h"
#include "tests/test_support.h"

namespace {

using lqtest::ObservedBox;

constexpr double kUnwritten = 42.0;   // D before the call: a cell that must keep it
constexpr double kOtherCell = -5.0;   // nobs outside the groups of the method
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Cell {
  int row, col;     // 0-based cell of the group in the result table
  double nobs;
  double value;     // kUnwritten when the group has at most one observation
};

struct Case {
  const char* name;
  int method, n1, n2, n3, n4, nclass;
  std::vector<std::vector<double>> A, B, C;  // A and B by species, C by habitat row
  std::vector<Cell> cells;
  double F;
};

void load(ObservedBox& box, const Case& c, int model = 1) {
  lq::Observed& o = box.obs;
  o.method = c.method, o.model = model;
  o.n1 = c.n1, o.n2 = c.n2, o.n3 = c.n3, o.n4 = c.n4, o.nclass = c.nclass;
  for (int i = 0; i < c.n1; ++i)
    for (int j = 0; j < c.n2; ++j) o.A[i][j] = c.A[i][j];
  for (int i = 0; i < c.n1; ++i)
    for (int k = 0; k < c.n4; ++k) o.B[i][k] = c.B[i][k];
  for (int k = 0; k < c.n3; ++k)
    for (int j = 0; j < c.n2; ++j) o.C[k][j] = c.C[k][j];
  o.total = lq::sumOfPresences(o);
  std::fill(o.D.data(), o.D.data() + o.D.size(), kUnwritten);
  std::fill(box.scratch.nobs.data(), box.scratch.nobs.data() + box.scratch.nobs.size(), kOtherCell);
  for (int i = 0; i < lq::kMaxPerm; ++i) box.scratch.perm[i] = i + 1;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

template <class X>
double ratio(double a, double b) {
  return static_cast<double>(X(a) / X(b));
}

template <class X>
std::vector<Case> cases() {
  const double r2_70 = ratio<X>(2, 70);
  return {
      {"method 5 example", 5, 2, 4, 1, 1, 2,
       {{1, 1, 0, 0}, {0, 0, 1, 1}}, {{1}, {2}}, {{1, 3, 5, 7}},
       {{0, 0, 2, 0.1}, {0, 1, 2, 0.1}}, 8},
      {"method 3 twin, disjunctive B", 3, 2, 4, 1, 2, 0,
       {{1, 1, 0, 0}, {0, 0, 1, 1}}, {{1, 0}, {0, 1}}, {{1, 3, 5, 7}},
       {{0, 0, 2, 0.1}, {0, 1, 2, 0.1}}, 8},
      {"method 6 twin, classes of stations", 6, 4, 2, 1, 1, 2,
       {{1, 0}, {1, 0}, {0, 1}, {0, 1}}, {{1}, {3}, {5}, {7}}, {{1, 2}},
       {{0, 0, 2, 0.1}, {1, 0, 2, 0.1}}, 8},
      {"method 4 twin, disjunctive C", 4, 4, 2, 2, 1, 0,
       {{1, 0}, {1, 0}, {0, 1}, {0, 1}}, {{1}, {3}, {5}, {7}}, {{1, 0}, {0, 1}},
       {{0, 0, 2, 0.1}, {1, 0, 2, 0.1}}, 8},
      // ScTotal = 35 - 81/3 = 8, SS1 = 2; class 2 has one observation and kk = 1.
      {"second species at one station", 5, 2, 4, 1, 1, 2,
       {{1, 1, 0, 0}, {0, 0, 1, 0}}, {{1}, {2}}, {{1, 3, 5, 7}},
       {{0, 0, 2, 0.25}, {0, 1, 1, kUnwritten}}, 0},
      {"codes are truncated", 5, 2, 4, 1, 1, 2,
       {{1, 1, 0, 0}, {0, 0, 1, 1}}, {{1.999}, {2.7}}, {{1, 3, 5, 7}},
       {{0, 0, 2, 0.1}, {0, 1, 2, 0.1}}, 8},
      // Two more presences, y = 9 and 11, in no class: ScTotal = 286 - 36*36/6 = 70 and
      // F = (70 - 4) * (6 - 2) / 4 = 66.
      {"codes below 1 belong to no class, method 5", 5, 4, 6, 1, 1, 2,
       {{1, 1, 0, 0, 0, 0}, {0, 0, 1, 1, 0, 0}, {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1}},
       {{1}, {2}, {0.5}, {-1}}, {{1, 3, 5, 7, 9, 11}},
       {{0, 0, 2, r2_70}, {0, 1, 2, r2_70}}, 66},
      {"codes below 1 belong to no class, method 6", 6, 6, 4, 1, 1, 2,
       {{1, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}},
       {{1}, {3}, {5}, {7}, {9}, {11}}, {{1, 2, 0.9, -1}},
       {{0, 0, 2, r2_70}, {1, 0, 2, r2_70}}, 66},
      // Any non-zero value makes a member; a row of zeros makes none.
      {"a species in no group, method 3", 3, 3, 6, 1, 2, 0,
       {{1, 1, 0, 0, 0, 0}, {0, 0, 1, 1, 0, 0}, {0, 0, 0, 0, 1, 1}},
       {{0.3, 0}, {0, -2}, {0, 0}}, {{1, 3, 5, 7, 9, 11}},
       {{0, 0, 2, r2_70}, {0, 1, 2, r2_70}}, 66},
      // Group 1 = {1, 3}, group 2 = {1, 3, 5, 7}: SS 2 and 20, ScIntra = 22 > ScTotal = 20.
      {"a species in two groups counts in both", 3, 2, 4, 1, 2, 0,
       {{1, 1, 0, 0}, {0, 0, 1, 1}}, {{1, 1}, {0, 1}}, {{1, 3, 5, 7}},
       {{0, 0, 2, 0.1}, {0, 1, 4, 1.0}}, ((20.0 - 22.0) * (4.0 - 2.0) / 22.0) / 1.0},
      {"a group without members", 3, 2, 4, 1, 3, 0,
       {{1, 1, 0, 0}, {0, 0, 1, 1}}, {{1, 0, 0}, {0, 1, 0}}, {{1, 3, 5, 7}},
       {{0, 0, 2, 0.1}, {0, 1, 2, 0.1}, {0, 2, 0, kUnwritten}}, 8},
      {"every group a single presence", 5, 2, 4, 1, 1, 2,
       {{1, 0, 0, 0}, {0, 0, 1, 0}}, {{1}, {2}}, {{1, 3, 5, 7}},
       {{0, 0, 1, kUnwritten}, {0, 1, 1, kUnwritten}}, 0},
      // y constant: ScTotal = 0. The cells of groups with two observations are 0, and F is 0
      // although ScIntra = 0 with two groups.
      {"constant y", 5, 2, 4, 1, 1, 2,
       {{1, 1, 0, 0}, {0, 0, 1, 1}}, {{1}, {2}}, {{4, 4, 4, 4}},
       {{0, 0, 2, 0.0}, {0, 1, 2, 0.0}}, 0},
      // Each group constant, the groups apart: ScIntra = 0 with ScTotal = 16.
      {"groups constant within", 5, 2, 4, 1, 1, 2,
       {{1, 1, 0, 0}, {0, 0, 1, 1}}, {{1}, {2}}, {{1, 1, 5, 5}},
       {{0, 0, 2, 0.0}, {0, 1, 2, 0.0}}, kInf},
  };
}

template <class X>
void checkCases() {
  for (const Case& c : cases<X>()) {
    SCOPED_TRACE(std::string(c.name) + (sizeof(X) == sizeof(double) ? ", double" : ", long double"));
    ObservedBox box;
    load(box, c);
    double F = -1;
    lq::prod2<X>(box.obs, box.scratch, lq::Draw::Observed, box.obs.D, F);
    for (const Cell& cell : c.cells) {
      EXPECT_TRUE(sameBits(box.obs.D[cell.row][cell.col], cell.value))
          << "D(" << cell.row + 1 << "," << cell.col + 1 << ") = " << box.obs.D[cell.row][cell.col]
          << ", expected " << cell.value;
      EXPECT_EQ(box.scratch.nobs[cell.row][cell.col], cell.nobs)
          << "nobs(" << cell.row + 1 << "," << cell.col + 1 << ")";
    }
    EXPECT_TRUE(sameBits(F, c.F)) << "F = " << F << ", expected " << c.F;
    // Cells that are no group's keep what they held.
    EXPECT_EQ(box.scratch.nobs[5][5], kOtherCell);
    EXPECT_EQ(box.obs.D[5][5], kUnwritten);
  }
}

template <class X>
class Prod2Groups : public ::testing::Test {};
TYPED_TEST_SUITE(Prod2Groups, lqtest::EvalTypes, lqtest::EvalTypeNames);

TYPED_TEST(Prod2Groups, CellsAndF) { checkCases<TypeParam>(); }

// y = 0.1 at three presences: the total sum of squares rounds to a tiny negative number,
// which counts as no variation at all.
TEST(Prod2, RoundedNegativeTotalSumOfSquaresGivesZeros) {
  const Case c{"", 5, 2, 4, 1, 1, 2, {{1, 1, 0, 0}, {0, 0, 1, 0}}, {{1}, {2}}, {{0.1, 0.1, 0.1, 0.1}},
               {}, 0};
  ObservedBox box;
  load(box, c);
  double sum = 0, squares = 0;
  for (int t = 0; t < 3; ++t) sum += 0.1, squares += 0.1 * 0.1;
  ASSERT_LT(squares - sum * sum / 3.0, 0.0) << "the example must round below zero";
  double F = -1;
  lq::prod2<double>(box.obs, box.scratch, lq::Draw::Observed, box.obs.D, F);
  EXPECT_TRUE(sameBits(box.obs.D[0][0], 0.0)) << box.obs.D[0][0];
  EXPECT_EQ(box.obs.D[0][1], kUnwritten);
  EXPECT_TRUE(sameBits(F, 0.0)) << F;
}

TEST(Prod2, WrongShapesStopInTheirOrder) {
  struct Shape {
    int method, n3, n4;
    const char* message;  // nullptr: the shape is right
  };
  const Shape shapes[] = {
      {3, 2, 1, "Meth. 3: n3 > 1"}, {3, 1, 5, nullptr},
      {4, 1, 2, "Meth. 4: n4 > 1"}, {4, 5, 1, nullptr},
      {5, 2, 3, "Meth. 5: n3 > 1"}, {5, 1, 3, "Meth. 5: n4 > 1"}, {5, 1, 1, nullptr},
      {6, 2, 2, "Meth. 6: n3 > 1"}, {6, 1, 2, "Meth. 6: n4 > 1"}, {6, 1, 1, nullptr},
  };
  for (const Shape& s : shapes) {
    SCOPED_TRACE("method " + std::to_string(s.method) + ", n3 " + std::to_string(s.n3) +
                 ", n4 " + std::to_string(s.n4));
    ObservedBox box;
    lq::Observed& o = box.obs;
    o.method = s.method, o.model = 1, o.n1 = 2, o.n2 = 2, o.n3 = s.n3, o.n4 = s.n4, o.nclass = 1;
    o.A[0][0] = o.A[0][1] = o.A[1][0] = 1;
    o.B[0][0] = o.B[1][0] = 1;
    o.C[0][0] = o.C[1][0] = 1;
    o.C[0][1] = 2;
    o.total = 3;
    double F = 0;
    try {
      lq::prod2<double>(o, box.scratch, lq::Draw::Observed, o.D, F);
      EXPECT_EQ(s.message, nullptr) << "no stop";
    } catch (const lq::StopMessage& stop) {
      ASSERT_NE(s.message, nullptr) << "stopped with " << stop.text;
      EXPECT_EQ(stop.text, s.message);
    }
  }
}

// Permuted calls write Dprime and refresh nobs. The first permutations from 123457 are known:
// model 2 over four stations draws U = 0.96622008, 0.26071078, 0.76626223 and leaves
// perm = (3, 2, 1, 4); model 3 over two species exchanges them at the second station only.
TEST(Prod2, PermutedCalls) {
  const Case example = cases<double>()[0];
  {
    SCOPED_TRACE("model 4 moves whole species: the two groups trade places");
    ObservedBox box;
    load(box, example, 4);
    double F = 0;
    lq::prod2<double>(box.obs, box.scratch, lq::Draw::Observed, box.obs.D, F);
    for (int p = 0; p < 5; ++p) {
      box.scratch.Dprime[0][0] = box.scratch.Dprime[0][1] = kUnwritten;
      double Fprime = -1;
      lq::prod2<double>(box.obs, box.scratch, lq::Draw::Permuted, box.scratch.Dprime, Fprime);
      EXPECT_EQ(box.scratch.Dprime[0][0], 0.1);
      EXPECT_EQ(box.scratch.Dprime[0][1], 0.1);
      EXPECT_EQ(Fprime, 8.0);
      EXPECT_EQ(box.obs.D[0][0], 0.1) << "D is not touched by permutations";
    }
  }
  {
    SCOPED_TRACE("model 2: species 1 at stations 2 and 3, species 2 at 1 and 4");
    ObservedBox box;
    load(box, example, 2);
    double F = 0;
    lq::prod2<double>(box.obs, box.scratch, lq::Draw::Observed, box.obs.D, F);
    double Fprime = -1;
    lq::prod2<double>(box.obs, box.scratch, lq::Draw::Permuted, box.scratch.Dprime, Fprime);
    // y = 3, 5: SS = 2; y = 1, 7: SS = 18; ScIntra = ScTotal = 20.
    EXPECT_EQ(box.scratch.Dprime[0][0], 0.1);
    EXPECT_EQ(box.scratch.Dprime[0][1], 0.9);
    EXPECT_TRUE(sameBits(Fprime, 0.0)) << Fprime;
    EXPECT_EQ(box.scratch.perm[0], 3);
  }
  {
    SCOPED_TRACE("model 3: class 2 keeps a single presence");
    const Case c{"", 5, 2, 3, 1, 1, 2, {{1, 1, 0}, {0, 1, 1}}, {{1}, {2}}, {{1, 3, 5}}, {}, 0};
    ObservedBox box;
    load(box, c, 3);
    double F = 0;
    lq::prod2<double>(box.obs, box.scratch, lq::Draw::Observed, box.obs.D, F);
    // y = 1, 3 and 3, 5 over ScTotal = 44 - 144/4 = 8; F = 4 * 2 / 4 = 2.
    EXPECT_EQ(box.obs.D[0][0], 0.25);
    EXPECT_EQ(box.obs.D[0][1], 0.25);
    EXPECT_EQ(F, 2.0);
    box.scratch.Dprime[0][1] = kUnwritten;
    double Fprime = -1;
    lq::prod2<double>(box.obs, box.scratch, lq::Draw::Permuted, box.scratch.Dprime, Fprime);
    // Species 1 now at all three stations (y = 1, 3, 5: SS = 8), species 2 at station 2.
    EXPECT_EQ(box.scratch.Dprime[0][0], 1.0);
    EXPECT_EQ(box.scratch.nobs[0][0], 3.0);
    EXPECT_EQ(box.scratch.nobs[0][1], 1.0);
    EXPECT_EQ(box.scratch.Dprime[0][1], kUnwritten);
    EXPECT_TRUE(sameBits(Fprime, 0.0)) << Fprime;
  }
}

}  // namespace

namespace {

// The groups of each owner are made by the observed call and kept for the permuted calls: a
// scratch that served one data set makes them again for the next, whose groups differ.
TEST(Prod2, EachObservedCallMakesTheGroupsAgain) {
  for (const Case& c : cases<double>()) {
    if (c.method != 3 && c.method != 4) continue;
    SCOPED_TRACE(c.name);
    Case other = c;
    // Every membership value moved to the next group: other groups, the same shape.
    for (auto& row : c.method == 3 ? other.B : other.C)
      std::rotate(row.begin(), row.begin() + 1, row.end());
    if (c.method == 4) std::rotate(other.C.begin(), other.C.begin() + 1, other.C.end());
    ObservedBox reused, fresh;
    load(reused, c, 2);
    double F = 0, Fprime = 0;
    lq::prod2<double>(reused.obs, reused.scratch, lq::Draw::Observed, reused.obs.D, F);
    lq::prod2<double>(reused.obs, reused.scratch, lq::Draw::Permuted, reused.scratch.Dprime, Fprime);
    load(reused, other, 2);
    load(fresh, other, 2);
    double reusedF = 0, freshF = 0;
    lq::prod2<double>(reused.obs, reused.scratch, lq::Draw::Observed, reused.obs.D, reusedF);
    lq::prod2<double>(fresh.obs, fresh.scratch, lq::Draw::Observed, fresh.obs.D, freshF);
    EXPECT_TRUE(sameBits(reusedF, freshF)) << reusedF << " " << freshF;
    EXPECT_TRUE(lqtest::sameBits(reused.obs.D, fresh.obs.D));
    EXPECT_TRUE(lqtest::sameBits(reused.scratch.nobs, fresh.scratch.nobs));
  }
}

}  // namespace

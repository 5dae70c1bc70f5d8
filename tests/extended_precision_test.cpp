// The kernels evaluated in 64-bit reals and in the 80-bit extended format (the 16-bit build).
//
// In the extended form only the running sums of the two products (caprime and D) are carried
// from one term to the next without rounding; every other sum is rounded to a 64-bit real
// after each term. The data below are chosen so that rounding each term's running sum to 53
// bits loses bits that the 64-bit mantissa keeps: x = 2^-53 added to 1 is lost in a 64-bit
// sum (the tie goes to the even 1.0) but kept in an extended one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "random/permute.h"
#include "stats/prod1.h"
#include "stats/prod1.h"
#include "stats/prod2.h"
#include "tests/test_support.h"

namespace {

constexpr double x = 0x1p-53;

bool closeRelative(double a, double b, double relative) {
  return std::fabs(a - b) <= relative * std::max(std::fabs(a), std::fabs(b));
}

// ---------------------------------------------------------------------------------------------
// product1 and product2 on one presence row: method 1, so the means are 0, the deviations 1,
// and D(1, 1) is the plain sum of the terms.

enum class Form { Fast, Reference };

struct SumCase {
  const char* name;
  std::vector<double> A;  // one species over the stations
  std::vector<double> C;  // one habitat variable over the stations
  double sum64;           // caprime = D(1, 1) with 64-bit running sums
  double sumExtended;     // the same with extended running sums
};

template <class X>
void contingency(lqtest::ObservedBox& box, const SumCase& c, Form form) {
  lq::Observed& obs = box.obs;
  lq::Scratch& s = box.scratch;
  obs.method = 1, obs.model = 1;
  obs.n1 = 1, obs.n2 = static_cast<int>(c.A.size()), obs.n3 = 1, obs.n4 = 1;
  for (int j = 0; j < obs.n2; ++j) obs.A[0][j] = c.A[j], obs.C[0][j] = c.C[j];
  obs.B[0][0] = 1.0;
  obs.total = 0;
  for (double a : c.A) obs.total += a;
  if (form == Form::Fast) {
    lq::prod1<X>(obs, s, lq::Draw::Observed, obs.D);
  } else {
    lq::copyTransposed(obs, s);
    s.bmean[0] = 0.0, s.bsd[0] = 1.0, s.cmean[0] = 0.0, s.csd[0] = 1.0;
    lq::product1Reference<X>(obs, s);
    lq::product2Reference<X>(obs, s, obs.D);
  }
}

void PrintTo(const SumCase& c, std::ostream* os) { *os << c.name; }

class ProductSums : public ::testing::TestWithParam<std::tuple<SumCase, Form>> {};

TEST_P(ProductSums, ExtendedRunningSumDiffersInTheLastBitsOnly) {
  const auto& [c, form] = GetParam();
  lqtest::ObservedBox sixtyFour, extended;
  contingency<double>(sixtyFour, c, form);
  contingency<long double>(extended, c, form);

  EXPECT_EQ(sixtyFour.scratch.caprime[0][0], c.sum64);
  EXPECT_EQ(sixtyFour.obs.D[0][0], c.sum64);
  EXPECT_EQ(extended.scratch.caprime[0][0], c.sumExtended);
  EXPECT_EQ(extended.obs.D[0][0], c.sumExtended);
  EXPECT_NE(sixtyFour.obs.D[0][0], extended.obs.D[0][0]);
  EXPECT_TRUE(closeRelative(sixtyFour.obs.D[0][0], extended.obs.D[0][0], 1e-12));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProductSums,
    ::testing::Combine(
        ::testing::Values(
            // 1 + x + x: each x is lost in 64 bits, the extended sum reaches 1 + 2^-52.
            SumCase{"TinyTermsAfterOne", {1, 1, 1}, {1, x, x}, 1.0, 1.0 + 0x1p-52},
            // A weight of 3 at station 1: the term 3 (1 + 2^-52) = 3 + 1.5 ulp is itself rounded
            // in 64 bits (tie to even: 3 + 2 ulp), then 3 + 2 ulp + 2^-51 = 3 + 3 ulp exactly.
            // Kept whole, 3 + 1.5 ulp + 1 ulp = 3 + 2.5 ulp, stored as 3 + 2 ulp (tie to even).
            SumCase{"TermKeptWhole", {3, 1}, {1 + 0x1p-52, 0x1p-51}, 3.0 + 3 * 0x1p-51,
                    3.0 + 0x1p-50}),
        ::testing::Values(Form::Fast, Form::Reference)),
    [](const auto& paramInfo) {
      return std::string(std::get<0>(paramInfo.param).name) +
             (std::get<1>(paramInfo.param) == Form::Fast ? "Fast" : "Reference");
    });

// product2 keeps its sum over the species in extended format through the division by
// total - 1 (method 2); only the quotient is rounded. Three species with caprime 1, x, x/2,
// unit behaviour values, mean 0 and deviation 1, total 4, so the divisor is 3:
//   64-bit: 1 + x + x/2 = 1, and 1 / 3 rounded;
//   extended: (1 + 3 * 2^-54) / 3 = 1/3 + 2^-54, rounded once. The double nearest 1/3 lies
//   2^-54 / 3 below 1/3 and its unit in the last place is 2^-54, so the quotient sits 4/3 of
//   a unit above it: the next double up.
//   Rounding the sum first (1 + 2^-52) would give (1 + 2^-52) / 3, 5/3 of a unit up: two up.
template <class X>
double correlationSum(Form form) {
  lqtest::ObservedBox box;
  lq::Observed& obs = box.obs;
  lq::Scratch& s = box.scratch;
  obs.method = 2, obs.n1 = 3, obs.n2 = 1, obs.n3 = 1, obs.n4 = 1, obs.total = 4;
  const double caprime[3] = {1, x, x / 2};
  for (int j = 0; j < 3; ++j) obs.B[j][0] = 1.0, s.caprime[0][j] = caprime[j];
  s.bmean[0] = 0.0, s.bsd[0] = 1.0;
  if (form == Form::Fast)
    lq::product2<X>(obs, s, obs.D);
  else
    lq::product2Reference<X>(obs, s, obs.D);
  return obs.D[0][0];
}

TEST(CorrelationSum, IsRoundedOnlyAfterTheDivision) {
  const double third = 1.0 / 3.0;
  const double extendedThird = std::nextafter(third, 1.0);
  ASSERT_NE(extendedThird, (1.0 + 0x1p-52) / 3.0);
  for (Form form : {Form::Fast, Form::Reference}) {
    EXPECT_EQ(correlationSum<double>(form), third);
    EXPECT_EQ(correlationSum<long double>(form), extendedThird);
    EXPECT_TRUE(closeRelative(third, extendedThird, 1e-12));
  }
}

// ---------------------------------------------------------------------------------------------
// Every other running sum is rounded after each term, in both forms: the standardisation sums
// over the presences, and the totals and group sums of the homogeneity kernel.

TEST(RoundedSums, StandardisationSumsLoseTheTinyTermsInBothForms) {
  // Three presences whose values are 1, x, x on each side: the sum is 1 after each term, so
  // the mean is exactly the double nearest 1/3. A sum kept whole (1 + 2^-52) would give the
  // double nearest (1 + 2^-52) / 3 instead.
  ASSERT_NE(1.0 / 3.0, (1.0 + 0x1p-52) / 3.0);
  const auto setUp = [](lqtest::ObservedBox& box) {
    lq::Observed& obs = box.obs;
    obs.method = 2, obs.n1 = 3, obs.n2 = 3, obs.n3 = 1, obs.n4 = 1, obs.total = 3;
    const double v[3] = {1, x, x};
    for (int i = 0; i < 3; ++i) {
      obs.A[i][i] = 1.0;   // species i at station i only
      obs.B[i][0] = v[i];  // the B side over the presences: 1, x, x
      obs.C[0][i] = v[i];  // the C side over the presences: 1, x, x
    }
    lq::copyTransposed(obs, box.scratch);
  };
  lqtest::ObservedBox sixtyFour, extended;
  setUp(sixtyFour), setUp(extended);
  lq::standardiseB<double>(sixtyFour.obs, sixtyFour.scratch);
  lq::standardiseC<double>(sixtyFour.obs, sixtyFour.scratch);
  lq::standardiseB<long double>(extended.obs, extended.scratch);
  lq::standardiseC<long double>(extended.obs, extended.scratch);
  for (const lq::Scratch* s : {&sixtyFour.scratch, &extended.scratch}) {
    EXPECT_EQ(s->bmean[0], 1.0 / 3.0);
    EXPECT_EQ(s->cmean[0], 1.0 / 3.0);
  }
  // The deviation sqrt((1 - 1/3) / 2) = sqrt(1/3), whichever the form.
  EXPECT_TRUE(closeRelative(sixtyFour.scratch.bsd[0], std::sqrt(1.0 / 3.0), 1e-15));
  EXPECT_TRUE(closeRelative(extended.scratch.csd[0], std::sqrt(1.0 / 3.0), 1e-15));
}

// Method 5, two species of classes 1 and 2 over five stations; species 1 at stations 1 to 3,
// species 2 at stations 4 and 5. With C(1, .) = 2, t, t, 1, 2 and t = 2^-52 the tiny values
// vanish from every rounded sum (2 + 2^-52 is a tie that goes to the even 2), so the kernel
// must give exactly the statistics of t = 0:
//   class 1 {2, 0, 0}: SS = 4 - 4/3 = 8/3;  class 2 {1, 2}: SS = 5 - 9/2 = 0.5
//   ScTotal = 9 - 5 * 5 / 5 = 4, D = (8/3) / 4 = 2/3 and 0.5 / 4 = 0.125
//   F = (4 - 19/6) * (5 - 2) / (19/6) / 1 = 15/19
// Sums kept whole would see 2 + 2^-51 for class 1 and 5 + 2^-51 over all presences, which
// moves both SS of class 1 and ScTotal (4 - 2^-50) by more than half a unit in the last place.
template <class X>
void homogeneity(double t, double D[2], double& F) {
  lqtest::ObservedBox box;
  lq::Observed& obs = box.obs;
  obs.method = 5, obs.model = 2, obs.n1 = 2, obs.n2 = 5, obs.n3 = 1, obs.n4 = 1;
  obs.nclass = 2, obs.total = 5;
  const double C[5] = {2, t, t, 1, 2};
  for (int j = 0; j < 5; ++j) {
    obs.C[0][j] = C[j];
    obs.A[j < 3 ? 0 : 1][j] = 1.0;
  }
  obs.B[0][0] = 1, obs.B[1][0] = 2;
  lq::prod2<X>(obs, box.scratch, lq::Draw::Observed, obs.D, F);
  D[0] = obs.D[0][0], D[1] = obs.D[0][1];
}

TEST(RoundedSums, HomogeneityTotalsAndGroupSumsLoseTheTinyTermsInBothForms) {
  constexpr double t = 0x1p-52;
  double D0[2], Dt[2], F0, Ft;
  homogeneity<long double>(0.0, D0, F0);
  homogeneity<long double>(t, Dt, Ft);
  EXPECT_EQ(Dt[0], D0[0]);
  EXPECT_EQ(Dt[1], D0[1]);
  EXPECT_EQ(Ft, F0);
  // 8/3 rounded, divided by 4 exactly, is 2/3 rounded.
  EXPECT_EQ(D0[0], 2.0 / 3.0);
  EXPECT_EQ(D0[1], 0.125);
  EXPECT_TRUE(closeRelative(F0, 15.0 / 19.0, 1e-12));

  double D64[2], F64;
  homogeneity<double>(t, D64, F64);
  // In 64 bits 4 - 4/3 is rounded twice, so only closeness holds for class 1.
  EXPECT_TRUE(closeRelative(D64[0], 2.0 / 3.0, 1e-12));
  EXPECT_EQ(D64[1], 0.125);
  EXPECT_TRUE(closeRelative(F64, Ft, 1e-12));
}

// ---------------------------------------------------------------------------------------------
// On ordinary data the two forms agree within 1e-12 relative, for the observed correlations and
// for permutations under every model (both forms draw the same permutations).

class Agreement : public ::testing::TestWithParam<int> {};

TEST_P(Agreement, CorrelationsAgreeWithin1e12Relative) {
  const int model = GetParam();
  const auto setUp = [model](lqtest::ObservedBox& box) {
    std::mt19937 gen(20240611u);
    std::uniform_real_distribution<double> value(-3.0, 12.0);
    std::bernoulli_distribution presence(0.15);
    lq::Observed& obs = box.obs;
    obs.method = 2, obs.model = model, obs.n1 = 40, obs.n2 = 12, obs.n3 = 3, obs.n4 = 4;
    obs.total = 0;
    for (int i = 0; i < obs.n1; ++i)
      for (int j = 0; j < obs.n2; ++j) {
        // A band along the diagonal, species i with stations near i * 12 / 40, and a few
        // presences scattered at random.
        obs.A[i][j] = std::abs(i * 12 - j * 40) < 120 || presence(gen) ? 1.0 : 0.0;
        obs.total += obs.A[i][j];
      }
    // Each behaviour and habitat variable leans on the species or station index, so that with
    // the band no correlation is near 0, where a relative comparison would mean nothing.
    for (int i = 0; i < obs.n1; ++i)
      for (int k = 0; k < obs.n4; ++k) obs.B[i][k] = (k + 1) * i + value(gen);
    for (int k = 0; k < obs.n3; ++k)
      for (int j = 0; j < obs.n2; ++j) obs.C[k][j] = (k + 2) * j + value(gen) / 4;
    for (int i = 0; i < obs.n1; ++i) box.scratch.perm[i] = i + 1;
  };
  lqtest::ObservedBox sixtyFour, extended;
  setUp(sixtyFour), setUp(extended);
  lq::prod1<double>(sixtyFour.obs, sixtyFour.scratch, lq::Draw::Observed, sixtyFour.obs.D);
  lq::prod1<long double>(extended.obs, extended.scratch, lq::Draw::Observed, extended.obs.D);
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 4; ++k) {
      ASSERT_GT(std::fabs(sixtyFour.obs.D[i][k]), 1e-3) << i << "," << k;
      EXPECT_TRUE(closeRelative(sixtyFour.obs.D[i][k], extended.obs.D[i][k], 1e-12))
          << i << "," << k << ": " << sixtyFour.obs.D[i][k] << " " << extended.obs.D[i][k];
    }
  for (int p = 0; p < 20; ++p) {
    lq::prod1<double>(sixtyFour.obs, sixtyFour.scratch, lq::Draw::Permuted, sixtyFour.scratch.Dprime);
    lq::prod1<long double>(extended.obs, extended.scratch, lq::Draw::Permuted, extended.scratch.Dprime);
    ASSERT_EQ(sixtyFour.scratch.seed, extended.scratch.seed);
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 4; ++k) {
        const double a = sixtyFour.scratch.Dprime[i][k], b = extended.scratch.Dprime[i][k];
        EXPECT_LE(std::fabs(a - b), 1e-12 * std::max({std::fabs(a), std::fabs(b), 1e-3}))
            << "permutation " << p << " cell " << i << "," << k;
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Models, Agreement, ::testing::Values(1, 2, 3, 4));

// ---------------------------------------------------------------------------------------------
// The same run as the 16-bit build's equality case, in this build: the first permutation
// exchanges species 2 and 4, the second is (2, 4, 3, 1, 5), so the terms of the sum over the
// species come as 1, x, x (observed), x, x, 1 and 1, x, x. In 64 bits the first permuted sum
// is 1 + 2^-52 and the other two are 1: N. EQ is 2 (the 16-bit build counts 3), and the
// larger permuted value adds nothing to N. LT.
TEST(ExtendedRun, SixtyFourBitSumsMakeTheReorderedTableDifferent) {
  lqtest::TempDir dir;
  dir.write("a.txt", "0 0\n1 0\n0 1\n0 1\n0 0\n");
  dir.write("b.txt", "1\n1\n1\n1\n1\n");
  dir.write("c.txt", "1 1.1102230246251565E-16\n");
  const auto r =
      lqtest::runInProcess(dir, "1\n5 2 1 1\nres.txt\na.txt\nb.txt\nc.txt\n4\n2\n0\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto results = lqtest::lines(dir.read("res.txt"));
  ASSERT_GE(results.size(), 21u);
  const std::vector<std::string> table(results.begin() + 9, results.begin() + 21);
  const std::vector<std::string> expected = {
      "",
      " D(i,j)   1.00000",
      " Min      1.00000",
      " Moy      1.00000",
      " Max      1.00000",
      " N. LT          0",
      " N. EQ          2",
      " Prob     1.00000",
      "",
      " G    =    0.00000 DF =    0 Prob.(    2 perm.) =  1.00000",
      " Chi2 =    0.00000 DF =    0 Prob.(    2 perm.) =  1.00000",
      "",
  };
  EXPECT_EQ(results[8], " *** Warning: Tot =     3. while Dtot =     1.");
  EXPECT_EQ(table, expected);
}

}  // namespace

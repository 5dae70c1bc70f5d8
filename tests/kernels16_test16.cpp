// The 16-bit build's generator and its evaluation type, checked in its own engine.
#include <gtest/gtest.h>

#include <vector>

#include "random/ggper2.h"
#include "random/ggubfs.h"
#include "random/permute.h"
#include "stats/compute.h"
#include "stats/prod1.h"
#include "tests/test_support.h"

namespace {

// The worked example from the state 123457: the same sequence as the 32-bit build.
struct Draw {
  double state;
  float u;
};
const Draw kDraws[] = {
    {2074941799.0, 0.96622008f},
    {559872160.0, 0.26071078f},
    {1645535613.0, 0.76626223f},
    {1222641625.0, 0.56933689f},
};

TEST(Generator16, DrawsTheWorkedExampleSequence) {
  double seed = 123457.0, literal = 123457.0;
  for (const Draw& d : kDraws) {
    const float u = lq::ggubfs(seed);
    const float v = lq::ggubfsReference(literal);
    EXPECT_EQ(seed, d.state);
    EXPECT_EQ(literal, d.state);
    // U is the state over 2^31 rounded to 32 bits; the example shows it to 8 digits.
    EXPECT_EQ(u, static_cast<float>(d.state / 2147483648.0));
    EXPECT_NEAR(u, d.u, 5e-9);
    EXPECT_EQ(v, u);
  }
  EXPECT_EQ(lq::jumpAhead(123457.0, 4), 1222641625.0);
}

TEST(Generator16, ShufflesTheWorkedExample) {
  double seed = 123457.0;
  int perm[5] = {1, 2, 3, 4, 5};
  lq::ggper2(seed, 5, perm);
  EXPECT_EQ(std::vector<int>(perm, perm + 5), (std::vector<int>{1, 4, 3, 2, 5}));
  EXPECT_EQ(seed, 1222641625.0);
}

constexpr double x = 0x1p-53;

// The number of observations is a running sum rounded after each term in this build too:
// 1 + x + x stays 1.
TEST(Evaluation16, TheTotalIsRoundedAfterEachTerm) {
  lqtest::ObservedBox box;
  lq::Observed& obs = box.obs;
  obs.n1 = 1, obs.n2 = 3;
  obs.A[0][0] = 1, obs.A[0][1] = x, obs.A[0][2] = x;
  EXPECT_EQ(lq::sumOfPresences(obs), 1.0);
}

// The build's kernels run in the extended format: the contingency sum 1 + x + x over three
// stations keeps both x (1 + 2^-52), where a 64-bit running sum would give 1.
TEST(Evaluation16, TheProductSumsOfThisBuildAreExtended) {
  lqtest::ObservedBox box;
  lq::Observed& obs = box.obs;
  obs.method = 1, obs.model = 1, obs.n1 = 1, obs.n2 = 3, obs.n3 = 1, obs.n4 = 1, obs.total = 3;
  obs.A[0][0] = obs.A[0][1] = obs.A[0][2] = 1;
  obs.C[0][0] = 1, obs.C[0][1] = x, obs.C[0][2] = x;
  obs.B[0][0] = 1;
  lq::prod1<lq::Eval>(obs, box.scratch, lq::Draw::Observed, obs.D);
  EXPECT_EQ(obs.D[0][0], 1.0 + 0x1p-52);
}

}  // namespace

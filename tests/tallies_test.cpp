// The tallies of a run whose permutations may be tallied in any order: which runs those are,
// and shares tallied apart and added, against the same permutations tallied one by one.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "stats/tallies.h"

namespace {

lq::Observed presences(int method, int n1, int n2, int n3, int n4, int nperm) {
  lq::Observed o;
  o.method = method, o.n1 = n1, o.n2 = n2, o.n3 = n3, o.n4 = n4, o.nperm = nperm;
  o.resizeData();
  for (int i = 0; i < n1; ++i) {
    for (int j = 0; j < n2; ++j) o.A[i][j] = (i + j) % 3 == 0 ? 1.0 : 0.0;
    for (int k = 0; k < n4; ++k) o.B[i][k] = k == i % n4 ? 1.0 : 0.0;
  }
  for (int k = 0; k < n3; ++k)
    for (int j = 0; j < n2; ++j) o.C[k][j] = k == j % n3 ? 1.0 : 0.0;
  return o;
}

TEST(Tallies, OnlyContingencyTablesOfPresencesAreTalliedInAnyOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    int method, nperm;
    char matrix;  // which gets `value` in its first cell ('-': none)
    double value;
    bool anyOrder;
  };
  const Case cases[] = {
      {"presences and codings of 0 and 1", 1, 999, '-', 0, true},
      {"method 2", 2, 999, '-', 0, false},
      {"an abundance in A", 1, 999, 'A', 2, false},
      {"-0 in A", 1, 999, 'A', -0.0, false},
      {"a half in B", 1, 999, 'B', 0.5, false},
      {"NaN in C", 1, 999, 'C', nan, false},
      {"-0 in C", 1, 999, 'C', -0.0, false},
      {"the most permutations", 1, 2147483647, '-', 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lq::Observed o = presences(c.method, 6, 5, 3, 2, c.nperm);
    if (c.matrix == 'A') o.A[0][0] = c.value;
    if (c.matrix == 'B') o.B[0][0] = c.value;
    if (c.matrix == 'C') o.C[0][0] = c.value;
    EXPECT_EQ(lq::tallyInAnyOrder(o), c.anyOrder);
  }
}

TEST(Tallies, SumsThatCouldPassTwoToTheFiftyThirdAreTalliedInOrder) {
  // 2^11 x 2^11 pairs: with the most permutations a 32-bit count allows, (nperm + 1) n1 n2 is
  // 2^53 exactly, one fewer keeps every sum below it.
  lq::Observed o = presences(1, 2048, 2048, 2, 2, 2147483646);
  EXPECT_TRUE(lq::tallyInAnyOrder(o));
  o.nperm = 2147483647;
  EXPECT_FALSE(lq::tallyInAnyOrder(o));
}

// Whole-count tables tallied in three shares in a scrambled order and added give the bits of
// the same tables tallied one by one in order.
TEST(Tallies, SharesAddedGiveTheTalliesInOrder) {
  lq::Observed o = presences(1, 6, 5, 2, 3, 12);
  o.fitTable();
  lq::Overall overall;
  overall.nrow = 2, overall.ncol = 3, overall.G = 4.5, overall.Chi2 = 3.25;
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 3; ++k) o.D[i][k] = double(2 * i + k);
  std::vector<std::vector<double>> tables;
  std::vector<lq::PermutedStatistics> perms;
  for (int n = 0; n < 12; ++n) {
    std::vector<double>& t = tables.emplace_back();
    for (int c = 0; c < 6; ++c) t.push_back(double((n * 7 + c * 3) % 6));
  }
  for (int n = 0; n < 12; ++n) {
    lq::PermutedStatistics p;
    p.cells = tables[n].data();
    p.G = double(n % 7), p.Chi2 = double((n * 5) % 6);
    perms.push_back(p);
  }
  lq::Overall inOrder = overall;
  lq::Tallies one;
  lq::startTallies(o, inOrder, one);
  for (const auto& p : perms) lq::tallyPermutation(o, p, inOrder, one);

  lq::Overall added = overall;
  lq::Tallies whole;
  lq::startTallies(o, added, whole);
  lq::Overall parts[3];
  lq::Tallies shares[3];
  for (int w = 0; w < 3; ++w) lq::startPartTallies(o, overall, parts[w], shares[w]);
  const int order[] = {5, 0, 11, 3, 8, 1, 9, 2, 7, 10, 4, 6};
  for (int n = 0; n < 12; ++n) {
    const int w = (n * 5) % 3;
    lq::tallyPermutation(o, perms[order[n]], parts[w], shares[w]);
  }
  for (int w = 0; w < 3; ++w) lq::addPartTallies(parts[w], shares[w], added, whole);

  EXPECT_EQ(added.ltG, inOrder.ltG);
  EXPECT_EQ(added.ltChi2, inOrder.ltChi2);
  const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE("cell " + std::to_string(i) + "," + std::to_string(k));
      EXPECT_EQ(bits(whole.Dmin[i][k]), bits(one.Dmin[i][k]));
      EXPECT_EQ(bits(whole.Dmoy[i][k]), bits(one.Dmoy[i][k]));
      EXPECT_EQ(bits(whole.Dmax[i][k]), bits(one.Dmax[i][k]));
      EXPECT_EQ(whole.nlt[i][k], one.nlt[i][k]);
      EXPECT_EQ(whole.neq[i][k], one.neq[i][k]);
    }
  // By hand for cell 0,0 (observed 0): the tables give (7n) mod 6 = 0,1,2,3,4,5,0,...; the
  // sum of twelve is 30, none is below 0, two equal it (and the observed itself).
  EXPECT_EQ(one.Dmoy[0][0], 30.0);
  EXPECT_EQ(one.nlt[0][0], 0);
  EXPECT_EQ(one.neq[0][0], 3);
}

}  // namespace

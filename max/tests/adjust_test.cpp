// The adjustments on tables worked out by hand.
#include "max/adjust.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace lqmax {
namespace {

struct Case {
  const char* name;
  std::vector<double> p;
  std::vector<double> none, bonferroni, holm, bh;
};

// Worked by hand, m the number of cells, p(k) the k-th smallest:
// distinct: m = 4, order 0.005 < 0.01 < 0.03 < 0.04.
//   holm (m-k+1) p(k): 0.02, 0.03, 0.06, 0.04 -> running max 0.02, 0.03, 0.06, 0.06.
//   bh m p(k) / k: 0.02, 0.02, 0.04, 0.04 -> running min from the top: the same.
// ties: m = 5, order 0.01 < 0.02 = 0.02 = 0.02 < 0.04.
//   holm: 0.05, 0.08, 0.06, 0.04, 0.04 -> 0.05, 0.08, 0.08, 0.08, 0.08.
//   bh: 0.05, 0.05, 0.0333, 0.025, 0.04 -> from the top 0.04, 0.025, 0.025, 0.025, 0.025.
// ones: m = 3, 0.1 < 1 = 1. holm 0.3, 2 -> 1, 1 -> 1. bh 1, 1.5 -> 1, 0.3.
const Case kCases[] = {
    {"distinct", {0.01, 0.04, 0.03, 0.005},
     {0.01, 0.04, 0.03, 0.005},
     {0.04, 0.16, 0.12, 0.02},
     {0.03, 0.06, 0.06, 0.02},
     {0.02, 0.04, 0.04, 0.02}},
    {"ties", {0.02, 0.01, 0.02, 0.04, 0.02},
     {0.02, 0.01, 0.02, 0.04, 0.02},
     {0.1, 0.05, 0.1, 0.2, 0.1},
     {0.08, 0.05, 0.08, 0.08, 0.08},
     {0.025, 0.025, 0.025, 0.04, 0.025}},
    {"ones", {1, 0.1, 1}, {1, 0.1, 1}, {1, 0.3, 1}, {1, 0.3, 1}, {1, 0.3, 1}},
    {"all equal", {0.2, 0.2, 0.2}, {0.2, 0.2, 0.2}, {0.6, 0.6, 0.6}, {0.6, 0.6, 0.6},
     {0.2, 0.2, 0.2}},
    {"empty table", {}, {}, {}, {}, {}},
};

void expectValues(const std::vector<double>& got, const std::vector<double>& want,
                  const char* name, const char* method) {
  ASSERT_EQ(got.size(), want.size()) << name << ", " << method;
  for (std::size_t k = 0; k < want.size(); ++k) {
    if (want[k] == 1.0)
      EXPECT_EQ(got[k], 1.0) << name << ", " << method << ", cell " << k;  // exactly
    else
      EXPECT_DOUBLE_EQ(got[k], want[k]) << name << ", " << method << ", cell " << k;
  }
}

TEST(Adjust, HandWorkedTables) {
  for (const Case& c : kCases) {
    expectValues(adjust(c.p, Adjustment::None), c.none, c.name, "none");
    expectValues(adjust(c.p, Adjustment::Bonferroni), c.bonferroni, c.name, "bonferroni");
    expectValues(adjust(c.p, Adjustment::Holm), c.holm, c.name, "holm");
    expectValues(adjust(c.p, Adjustment::BenjaminiHochberg), c.bh, c.name, "bh");
  }
}

// No adjustment can make a cell look stronger than it is, and the step-down never asks
// more than Bonferroni.
TEST(Adjust, NeverBelowTheProbabilityNorAboveBonferroni) {
  for (const Case& c : kCases) {
    const auto bonferroni = adjust(c.p, Adjustment::Bonferroni);
    for (Adjustment a : {Adjustment::Holm, Adjustment::BenjaminiHochberg}) {
      const auto v = adjust(c.p, a);
      for (std::size_t k = 0; k < c.p.size(); ++k) {
        EXPECT_GE(v[k], c.p[k]) << c.name << " " << adjustmentName(a) << " cell " << k;
        EXPECT_LE(v[k], bonferroni[k]) << c.name << " " << adjustmentName(a) << " cell " << k;
        EXPECT_LE(v[k], 1.0);
      }
    }
  }
}

TEST(Adjust, OneCellIsItsOwnFamily) {
  for (double p : {0.0, 0.001, 0.037, 0.5, 1.0})
    for (Adjustment a : {Adjustment::None, Adjustment::Holm, Adjustment::Bonferroni,
                         Adjustment::BenjaminiHochberg})
      EXPECT_EQ(adjust({p}, a), std::vector<double>{p}) << adjustmentName(a) << " p " << p;
}

// The order of the cells must not matter: each cell keeps its own value when the table is
// read in another order (ties included).
TEST(Adjust, CellOrderDoesNotChangeAnyCell) {
  const std::vector<double> p = {0.02, 0.01, 0.02, 0.04, 0.02, 0.3, 0.001};
  std::vector<std::size_t> order = {0, 1, 2, 3, 4, 5, 6};
  for (Adjustment a : {Adjustment::Holm, Adjustment::Bonferroni, Adjustment::BenjaminiHochberg}) {
    const auto reference = adjust(p, a);
    std::sort(order.begin(), order.end());
    do {
      std::vector<double> shuffled;
      for (std::size_t k : order) shuffled.push_back(p[k]);
      const auto v = adjust(shuffled, a);
      for (std::size_t k = 0; k < order.size(); ++k)
        ASSERT_EQ(v[k], reference[order[k]]) << adjustmentName(a);
    } while (std::next_permutation(order.begin(), order.end()));
  }
}

TEST(Adjust, Names) {
  for (Adjustment a : {Adjustment::None, Adjustment::Holm, Adjustment::Bonferroni,
                       Adjustment::BenjaminiHochberg})
    EXPECT_EQ(adjustmentNamed(adjustmentName(a)), a);
  for (const char* wrong : {"", "Holm", "fdr", "BH", "bonf"})
    EXPECT_FALSE(adjustmentNamed(wrong).has_value()) << wrong;
}

}  // namespace
}  // namespace lqmax

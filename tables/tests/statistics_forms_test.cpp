// The fast form of the table statistics (group sums from bit masks held in registers, the
// standardised habitat tabled by site and value, the weight of a group as a lane of 1) against
// the plain form, which runs every sum over the presence list as written: the same bits, for
// the observed data and every model, on data that takes each branch of the fast form.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>

#include "base/quotients.h"
#include "base/targets.h"
#include "tables/table_coding.h"
#include "tables/table_statistics.h"
#include "tables/tests/random_tables.h"

namespace {

using lq::tables::StatisticsForm;
using lq::tables::TableStatistics;

struct Case {
  const char* name;
  tablestest::Shape shape;
  // Abundances as drawn (0), with fractional values nearly all distinct (1), or with one NaN (2).
  int values = 0;
  int emptySpecies = -1;  // a species without presences, or -1
  bool tabled = true;     // the fast form tables the terms of the standardised habitat
  bool onePass = true;    // and sums the habitat, the counts and the trait groups in one pass
  bool selects = true;    // and sums by habitat group over every presence for each group
};

const Case kCases[] = {
    // Every value 1: one distinct value, the table of terms holds one row per site.
    {"presences", {30, 12, {0, 3, 0, 2}, {0, 3, 2}, 0.4, 1, 41}},
    // Few distinct values: the terms come from the table.
    {"few abundances", {40, 10, {3, 0, 4}, {0, 2, 0, 4}, 0.6, 5, 42}, 0, 7},
    // Nearly every value distinct: too many for a table, one division per presence.
    {"many distinct values", {25, 9, {0, 2}, {3, 0}, 0.5, 1, 43}, 1, -1, false},
    // A NaN abundance: it is a presence, and no table is made.
    {"NaN abundance", {20, 8, {2, 0}, {0, 3}, 0.5, 3, 44}, 2, -1, false},
    // The one pass in 4 lanes, without a categorical trait; in 8 lanes, without a categorical
    // habitat variable; in 16 lanes with four categorical traits.
    {"three habitat columns", {20, 9, {0, 0}, {3}, 0.5, 2, 46}},
    {"quantitative habitat", {24, 10, {2, 0, 3}, {0, 0, 0, 0, 0}, 0.5, 2, 47}},
    {"four categorical traits", {30, 11, {2, 3, 0, 4, 2}, {0, 4, 3, 0, 0, 0, 0, 0}, 0.5, 3, 48}},
    // Six quantitative traits and a lane of 1: the sums by habitat group run over 8 lanes, in
    // more than one register of the narrower forms, fewer groups at a time.
    {"six quantitative traits", {40, 12, {0, 0, 0, 0, 0, 0, 4, 4}, {0, 0, 0, 0, 3, 3}, 0.4, 5, 51}},
    // Too many habitat columns for one pass.
    {"eighteen habitat columns", {20, 9, {2, 0}, {0, 4, 4, 4, 0, 0, 0, 0, 0}, 0.5, 2, 49}, 0, -1, true, false},
    // Many habitat groups and dense presences: each species' runs of presences by group.
    {"twelve levels, dense", {20, 30, {2, 0}, {12, 0}, 0.9, 3, 50}, 0, 4, true, true, false},
    // Two words of sites in a mask, five categorical traits (the groups run four variables at
    // a time), habitat groups past four, and quantitative traits over 32 lanes.
    {"wide",
     {60, 70, {0, 2, 3, 4, 2, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
               0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {2, 0, 3, 2, 4, 0}, 0.3, 6, 45},
     0, 11, true, false, false},
};

lq::tables::TableData dataOf(const Case& c) {
  lq::tables::TableData d = tablestest::randomTables(c.shape);
  std::mt19937 gen(c.shape.seed);
  if (c.values == 1)
    for (double& a : d.abundance)
      if (a != 0.0) a = 0.5 + static_cast<double>(gen() % 100000) / 64.0;
  if (c.values == 2) d.abundance[d.sites.size() + 2] = std::numeric_limits<double>::quiet_NaN();
  if (c.emptySpecies >= 0)
    std::fill_n(d.abundance.begin() + static_cast<long>(static_cast<std::size_t>(c.emptySpecies) * d.sites.size()),
                d.sites.size(), 0.0);
  return d;
}

// The permutation vectors of one call of a model, 1-based as the permutation code gives them.
std::vector<int> vectorsOf(int model, int n1, int n2, std::mt19937& gen) {
  const auto shuffled = [&gen](int n) {
    std::vector<int> v(static_cast<std::size_t>(n));
    std::iota(v.begin(), v.end(), 1);
    std::shuffle(v.begin(), v.end(), gen);
    return v;
  };
  std::vector<int> out;
  if (model == 2) return shuffled(n2);
  if (model == 4) return shuffled(n1);
  // Model 1: a permutation of the sites for each species; model 3: of the species for each site.
  const int rows = model == 1 ? n1 : n2, length = model == 1 ? n2 : n1;
  for (int r = 0; r < rows; ++r) {
    const std::vector<int> v = shuffled(length);
    out.insert(out.end(), v.begin(), v.end());
  }
  return out;
}

void expectSameBits(const std::vector<double>& fast, const std::vector<double>& plain) {
  ASSERT_EQ(fast.size(), plain.size());
  for (std::size_t x = 0; x < fast.size(); ++x)
    EXPECT_EQ(std::bit_cast<std::uint64_t>(fast[x]), std::bit_cast<std::uint64_t>(plain[x]))
        << "statistic " << x << ": " << fast[x] << " vs " << plain[x];
}

// Under each model, `calls` permutations drawn from gen: the fast and plain forms give the same
// bits.
void expectPermutationsAgree(const TableStatistics& fast, const TableStatistics& plain,
                             TableStatistics::Work& fw, TableStatistics::Work& pw,
                             const lq::tables::Coding& coding, std::mt19937& gen, int calls) {
  std::vector<double> f(fast.size()), p(plain.size());
  for (int model = 1; model <= 4; ++model)
    for (int call = 0; call < calls; ++call) {
      SCOPED_TRACE("model " + std::to_string(model));
      const std::vector<int> v = vectorsOf(model, coding.species, coding.sites, gen);
      fast.permuted(model, v.data(), fw, f.data());
      plain.permuted(model, v.data(), pw, p.data());
      expectSameBits(f, p);
    }
}

TEST(StatisticsForms, FastAndPlainGiveTheSameBitsForEveryModelAndProcessorForm) {
  for (const Case& c : kCases)
    for (const lq::KernelForm form :
         {lq::KernelForm::baseline, lq::KernelForm::avx2, lq::KernelForm::avx512}) {
      if (!lq::kernelFormAvailable(form)) continue;
      SCOPED_TRACE(std::string(c.name) + ", form " + std::to_string(static_cast<int>(form)));
      lq::useKernelForm(form);
      const lq::tables::Coding coding = lq::tables::codeTables(dataOf(c));
      TableStatistics fast(coding, StatisticsForm::Fast), plain(coding, StatisticsForm::Plain);
      EXPECT_EQ(fast.tablesTerms(), c.tabled);
      EXPECT_EQ(fast.onePass(), c.onePass);
      EXPECT_FALSE(plain.onePass());
      EXPECT_EQ(fast.selectsGroups(), c.selects);
      TableStatistics::Work fw = fast.makeWork(), pw = plain.makeWork();
      std::vector<double> f(fast.size()), p(plain.size());
      fast.observed(fw, f.data());
      plain.observed(pw, p.data());
      expectSameBits(f, p);
      std::mt19937 gen(c.shape.seed);
      expectPermutationsAgree(fast, plain, fw, pw, coding, gen, 5);
    }
  lq::useKernelForm(lq::KernelForm::avx512);
}

// The wide forms take the quotients by a deviation from its reciprocal where the divisor and
// the dividends lie in the range of base/quotients.h, and divide elsewhere: data whose columns
// meet each guard, beside ordinary ones that take the route, gives the plain form's bits in
// every form. Divisors below and above the range, an infinite one (the squares overflow, the
// sum cancels: where the route gives NaN in place of 0), centred values whose products with the other factor
// leave the range under usable divisors, on both sides, and in the second fixture a presence
// of weight 2^-420, whose terms and caprime fall below the range.
TEST(StatisticsForms, QuotientsOutsideTheReciprocalRangeDivide) {
  enum Column { kSmallSd, kLargeSd, kInfiniteSd, kLargeCentred, kSmallCentred, kOrdinary };
  for (const bool tinyWeight : {false, true})
  for (const bool tabled : {false, true}) {
    SCOPED_TRACE(std::string(tinyWeight ? "a weight of 2^-420" : "columns out of range") +
                 (tabled ? ", terms tabled" : ", terms divided presence by presence"));
    // Fractional values, nearly all distinct, or whole ones from 1 to 4.
    Case c{"", {36, 14, {0, 0, 0, 0, 0, 0, 3}, {0, 0, 0, 0, 0, 0, 2}, 0.5, 4, 52}, tabled ? 0 : 1};
    lq::tables::TableData d = dataOf(c);
    std::mt19937 gen(53);
    std::normal_distribution<double> normal(0, 1);
    // Each side's first columns by the guard they meet: units 0 and 1 differ, so that no column
    // is constant.
    const auto fill = [&](std::vector<double>& v, Column k) {
      for (std::size_t u = 0; u < v.size(); ++u) {
        const double z = normal(gen) + (u == 0 ? 3.0 : 0.0);
        v[u] = k == kSmallSd        ? std::ldexp(z, -430)
               : k == kLargeSd      ? std::ldexp(z, 450)
               : k == kInfiniteSd   ? (u % 2 ? 0x1p520 : -0x1p520)
               : k == kLargeCentred ? std::ldexp(z, 399)
               : k == kSmallCentred ? std::ldexp(z, -399)
                                    : 4 * z;
      }
    };
    for (int k = kSmallSd; k <= kOrdinary; ++k) {
      fill(d.traits[static_cast<std::size_t>(k)].values, static_cast<Column>(k));
      // The habitat's terms divide by csd too.
      fill(d.habitat[static_cast<std::size_t>(k)].values, static_cast<Column>(k));
    }
    // Species in pairs of the same values of the community, and sites too, so that the sums
    // of the columns of +-2^520 cancel exactly (checked below: their deviations are infinite).
    const std::size_t n2 = d.sites.size();
    for (std::size_t i = 1; i < d.species.size(); i += 2)
      std::copy_n(d.abundance.begin() + static_cast<long>((i - 1) * n2), n2,
                  d.abundance.begin() + static_cast<long>(i * n2));
    for (std::size_t i = 0; i < d.species.size(); ++i)
      for (std::size_t j = 1; j < n2; j += 2) d.abundance[i * n2 + j] = d.abundance[i * n2 + j - 1];
    if (tinyWeight)  // at a pair of sites of the first pair of species
      for (std::size_t j = 0; j < n2; j += 2)
        if (d.abundance[j] != 0.0) {
          d.abundance[j] = d.abundance[n2 + j] = d.abundance[j + 1] = d.abundance[n2 + j + 1] = 0x1p-420;
          break;
        }
    for (const lq::KernelForm form :
         {lq::KernelForm::baseline, lq::KernelForm::avx2, lq::KernelForm::avx512}) {
      if (!lq::kernelFormAvailable(form)) continue;
      SCOPED_TRACE("form " + std::to_string(static_cast<int>(form)));
      lq::useKernelForm(form);
      const lq::tables::Coding coding = lq::tables::codeTables(d);
      TableStatistics fast(coding, StatisticsForm::Fast), plain(coding, StatisticsForm::Plain);
      ASSERT_EQ(fast.tablesTerms(), tabled);
      TableStatistics::Work fw = fast.makeWork(), pw = plain.makeWork();
      std::vector<double> f(fast.size()), p(plain.size());
      fast.observed(fw, f.data());
      plain.observed(pw, p.data());
      expectSameBits(f, p);
      // The data meets the guards it was built for.
      for (const std::vector<double>* sd : {&fw.bsd, &fw.csd}) {
        EXPECT_FALSE(lq::usableDivisor((*sd)[kSmallSd])) << (*sd)[kSmallSd];
        EXPECT_FALSE(lq::usableDivisor((*sd)[kLargeSd])) << (*sd)[kLargeSd];
        EXPECT_TRUE(lq::usableDivisor((*sd)[kLargeCentred])) << (*sd)[kLargeCentred];
        EXPECT_TRUE(lq::usableDivisor((*sd)[kSmallCentred])) << (*sd)[kSmallCentred];
        EXPECT_TRUE(lq::usableDivisor((*sd)[kOrdinary])) << (*sd)[kOrdinary];
      }
      EXPECT_EQ(fw.bsd[kInfiniteSd], HUGE_VAL);
      EXPECT_EQ(fw.csd[kInfiniteSd], HUGE_VAL);
      std::mt19937 draws(c.shape.seed);
      expectPermutationsAgree(fast, plain, fw, pw, coding, draws, 3);
    }
  }
  lq::useKernelForm(lq::KernelForm::avx512);
}

}  // namespace

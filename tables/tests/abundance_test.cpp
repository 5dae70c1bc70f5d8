// Abundances weight the inflated table: a value of 3 counts as three identical presences. Each
// statistic is checked against a plain computation on the expanded table (each species-site
// pair repeated as often as its value): two-pass means and sums of products, counts of rows,
// textbook G, Chi2 and one-way F.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

#include "tables/table_analysis.h"
#include "tables/tests/random_tables.h"

namespace {

using lq::tables::TableData;
using lq::tables::Variable;
using Key = std::tuple<std::string, std::string, std::string, std::string, std::string>;

// Runs the analysis with no permutations, so that only observed values are compared, and indexes
// its rows by the names and levels that identify a statistic. The tests read the map with at(), so
// a statistic missing from the result throws instead of comparing as zero.
std::map<Key, double> observed(const TableData& d) {
  lq::tables::AnalysisSettings s;
  s.permutations = 0;
  std::map<Key, double> out;
  for (const auto& r : lq::tables::analyseTables(d, s).rows)
    out[{r.habitat, r.habitatLevel, r.trait, r.traitLevel, r.statistic}] = r.observed;
  return out;
}

// One row of the expanded table: a site and a species.
struct Row {
  std::size_t site, species;
};

// Abundances are laid out species by species: the value of species i at site j is at i * sites +
// j. The countdown adds one row per unit, so 3 gives rows at a = 3, 2 and 1, and 0 gives none.
// Values must be whole numbers: 2.5 would give three rows.
std::vector<Row> expanded(const TableData& d) {
  std::vector<Row> rows;
  for (std::size_t i = 0; i < d.species.size(); ++i)
    for (std::size_t j = 0; j < d.sites.size(); ++j)
      for (double a = d.abundance[i * d.sites.size() + j]; a > 0; a -= 1) rows.push_back({j, i});
  return rows;
}

// A coded column as a function of an expanded row.
struct Column {
  // The level is empty for a quantitative variable; the test relies on this to choose between
  // count and r.
  std::string variable, level;
  std::function<double(const Row&)> value;
};

// A quantitative variable gives one column and a categorical one a 0/1 column per level. The
// functions hold references to the variables, so `side` must outlive the result.
std::vector<Column> columns(const std::vector<Variable>& side, bool sites) {
  std::vector<Column> out;
  for (const Variable& v : side) {
    const auto unit = [sites](const Row& r) { return sites ? r.site : r.species; };
    if (!v.categorical) {
      out.push_back({v.name, "", [&v, unit](const Row& r) { return v.values[unit(r)]; }});
      continue;
    }
    for (std::size_t l = 0; l < v.levels.size(); ++l)
      out.push_back({v.name, v.levels[l], [&v, unit, l](const Row& r) {
                       return v.level[unit(r)] == static_cast<int>(l) ? 1.0 : 0.0;
                     }});
  }
  return out;
}

// A column without variation gives 0 instead of 0/0. The exact comparison works for level columns:
// when all rows are 0 or all are 1, the mean and every deviation are exact.
double correlation(const std::vector<Row>& rows, const Column& x, const Column& y) {
  const double n = static_cast<double>(rows.size());
  double mx = 0, my = 0;
  for (const Row& r : rows) mx += x.value(r), my += y.value(r);
  mx /= n, my /= n;
  double sxy = 0, sxx = 0, syy = 0;
  for (const Row& r : rows) {
    const double dx = x.value(r) - mx, dy = y.value(r) - my;
    sxy += dx * dy, sxx += dx * dx, syy += dy * dy;
  }
  return sxx == 0 || syy == 0 ? 0.0 : sxy / std::sqrt(sxx * syy);
}

// The tolerance is relative above 1 and absolute below: 5e-9 for an expected 500, 1e-11 for 0.2.
void expectClose(double got, double want) {
  EXPECT_NEAR(got, want, 1e-11 * std::max(1.0, std::fabs(want)));
}

TEST(Abundance, StatisticsAreThoseOfTheExpandedTable) {
  const tablestest::Shape shapes[] = {
      {30, 12, {0, 3, 0, 2}, {0, 3, 2}, 0.5, 6, 21},
      {45, 8, {2, 0}, {0, 0, 4}, 0.3, 20, 22},
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.seed);
    const TableData d = tablestest::randomTables(shape);
    const auto got = observed(d);
    const std::vector<Row> rows = expanded(d);
    const auto hc = columns(d.habitat, true), tc = columns(d.traits, false);
    double S = 0;
    for (const Column& h : hc)
      for (const Column& t : tc) {
        // Computed before the branch because S also takes the r^2 of level-by-level cells, where
        // the count is checked in place of r.
        const double r = correlation(rows, h, t);
        S += r * r;
        if (!h.level.empty() && !t.level.empty()) {
          double count = 0;
          for (const Row& row : rows) count += h.value(row) * t.value(row);
          expectClose(got.at({h.variable, h.level, t.variable, t.level, "count"}), count);
        } else {
          expectClose(got.at({h.variable, h.level, t.variable, t.level, "r"}), r);
        }
      }
    expectClose(got.at({"", "", "", "", "S"}), S);

    const double n = static_cast<double>(rows.size());
    for (const Variable& hv : d.habitat)
      for (const Variable& tv : d.traits) {
        if (hv.categorical && tv.categorical) {
          std::vector<std::vector<double>> O(hv.levels.size(), std::vector<double>(tv.levels.size()));
          std::vector<double> rowSum(hv.levels.size()), colSum(tv.levels.size());
          for (const Row& r : rows) {
            O[static_cast<std::size_t>(hv.level[r.site])][static_cast<std::size_t>(tv.level[r.species])] += 1;
            rowSum[static_cast<std::size_t>(hv.level[r.site])] += 1;
            colSum[static_cast<std::size_t>(tv.level[r.species])] += 1;
          }
          double G = 0, Chi2 = 0;
          for (std::size_t a = 0; a < O.size(); ++a)
            for (std::size_t b = 0; b < O[a].size(); ++b) {
              // With a row sum of 6, a column sum of 4 and n = 12, E is 2; an observed 3 then adds
              // 0.5 to Chi2 and 6 ln 1.5 to G. Every level needs at least one row, or E is 0 and
              // Chi2 becomes NaN.
              const double E = rowSum[a] * colSum[b] / n;
              Chi2 += (O[a][b] - E) * (O[a][b] - E) / E;
              // An empty cell adds nothing to G, and evaluating it would give 0 times minus
              // infinity, a NaN. It still adds E to Chi2 above.
              if (O[a][b] > 0) G += 2 * O[a][b] * std::log(O[a][b] / E);
            }
          expectClose(got.at({hv.name, "", tv.name, "", "G"}), G);
          expectClose(got.at({hv.name, "", tv.name, "", "Chi2"}), Chi2);
        } else if (hv.categorical || tv.categorical) {
          // The groups come from one side of the table and the quantity from the other, so the two
          // lambdas below index a row by opposite units.
          const Variable& groups = hv.categorical ? hv : tv;
          const Variable& quantity = hv.categorical ? tv : hv;
          const auto y = [&](const Row& r) { return quantity.values[hv.categorical ? r.species : r.site]; };
          const auto g = [&](const Row& r) {
            return static_cast<std::size_t>(groups.level[hv.categorical ? r.site : r.species]);
          };
          std::vector<double> sum(groups.levels.size()), size(groups.levels.size());
          double mean = 0;
          for (const Row& r : rows) sum[g(r)] += y(r), size[g(r)] += 1, mean += y(r);
          mean /= n;
          double within = 0, all = 0;
          for (const Row& r : rows) {
            within += std::pow(y(r) - sum[g(r)] / size[g(r)], 2);
            all += std::pow(y(r) - mean, 2);
          }
          double k = 0;
          // Levels without rows are left out of k. A group of one row would count in n but not in
          // k, hence the assertion.
          for (double s : size) {
            ASSERT_NE(s, 1.0) << "the fixture should give no group of one observation";
            k += s > 1;
          }
          // The between-group sum of squares is the total less the within part. With all = 50,
          // within = 34, n = 20 and k = 3, F = (16 / 2) / (34 / 17) = 4.
          const double F = ((all - within) / (k - 1)) / (within / (n - k));
          expectClose(got.at({hv.name, "", tv.name, "", "F"}), F);
        }
      }
  }
}

// Worked by hand: species 1 (trait 0) twice at site 1 (habitat 5) and once at site 2 (7),
// species 2 (trait 1) once at site 2. Expanded: N = 4, means 0.25 and 6, Sxy = 1, Sxx = 0.75,
// Syy = 4: r = 1 / sqrt(3). As presences only, r = 0.5.
TEST(Abundance, WorkedExample) {
  TableData d;
  d.files = {"c", "t", "h"};
  d.species = {"a", "b"};
  d.sites = {"s1", "s2"};
  d.abundance = {2, 1, 0, 1};
  d.traits = {Variable{"x", false, {0, 1}, {}, {}}};
  d.habitat = {Variable{"y", false, {5, 7}, {}, {}}};
  EXPECT_NEAR((observed(d).at({"y", "", "x", "", "r"})), 1 / std::sqrt(3.0), 1e-15);
  // With the 2 reduced to 1, N = 3, Sxy = 2/3, Sxx = 2/3 and Syy = 8/3, so r = (2/3) / (4/3) =
  // 0.5. The two results differ only through the weight.
  d.abundance = {1, 1, 0, 1};
  EXPECT_NEAR((observed(d).at({"y", "", "x", "", "r"})), 0.5, 1e-15);
}

}  // namespace

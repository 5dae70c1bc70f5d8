// On 0/1 data every statistic of the table analysis is one of the classic methods on a
// hand-coded matrix, and each model's permutations are those of a classic run: the values and
// the one-tailed probabilities must be the classic ones bit for bit. The classic side is
// today's lindqvar-max (the engine behind lindqvar, with models 2 and 4) run on the hand-coded
// matrix files.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>

#include "base/targets.h"
#include "max/analysis.h"
#include "stats/compute.h"
#include "stats/report.h"
#include "stats/tallies.h"
#include "tables/table_analysis.h"
#include "tables/tests/random_tables.h"
#include "tests/temp_dir.h"

namespace {

using lq::tables::ResultRow;
using lq::tables::TableData;
using lq::tables::Variable;
using Key = std::tuple<std::string, std::string, std::string, std::string, std::string>;
// Both sides read this one count, since probabilities can only agree bit for bit over the same
// number of permutations. With the observed arrangement counted in, N is 99 + 1 = 100, so a
// one-tailed probability is a multiple of 0.01.
constexpr int kPermutations = 99;

// Comparing the 64-bit pattern is stricter than ==: 0.0 and -0.0 differ, and a NaN matches a NaN
// of the same pattern, where == would reject it.
std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// The values are streamed as decimals because the integers that EXPECT_EQ prints on a mismatch say
// nothing to a reader. Each argument is written twice in the expansion, so pass expressions
// without side effects.
#define EXPECT_SAME_BITS(a, b) EXPECT_EQ(bits(a), bits(b)) << (a) << " vs " << (b)

std::string matrixText(const std::vector<std::vector<double>>& rows) {
  std::string text;
  char number[40];
  for (const auto& row : rows) {
    for (double v : row) {
      // 17 significant digits are enough for any double to come back unchanged when the text is
      // read, e.g. 0.1 is written 0.10000000000000001. Fewer digits could alter the engine's input
      // and break the comparison of bits. The longest number takes 24 characters, so with the
      // space and the terminator 40 is ample.
      std::snprintf(number, sizeof number, "%.17g ", v);
      text += number;
    }
    text += '\n';
  }
  return text;
}

std::vector<std::vector<double>> transposed(const std::vector<std::vector<double>>& m) {
  // The width is taken from the first row, so the matrix needs at least one row and rows of equal
  // length. A 2 x 3 matrix becomes 3 x 2.
  std::vector<std::vector<double>> t(m[0].size(), std::vector<double>(m.size()));
  for (std::size_t i = 0; i < m.size(); ++i)
    for (std::size_t j = 0; j < m[i].size(); ++j) t[j][i] = m[i][j];
  return t;
}

// Today's lindqvar-max on A, B (species x coded traits) and C (coded habitat x sites).
lqmax::MaxTable classic(const TableData& d, int method, const std::vector<int>& traits,
                        const std::vector<int>& habitat, lq::Tail tail) {
  // The matrices go through real files here, so the directory has to live until the run below has
  // read them.
  lqtest::TempDir dir;
  std::vector<std::vector<double>> A(d.species.size());
  // Abundance is one row-major array, species by species: with 14 sites, species 2 takes elements
  // 28 up to, but not including, 42.
  for (std::size_t i = 0; i < d.species.size(); ++i)
    A[i].assign(d.abundance.begin() + static_cast<long>(i * d.sites.size()),
                d.abundance.begin() + static_cast<long>((i + 1) * d.sites.size()));
  const auto B = tablestest::handCoded(d.traits, traits);
  const auto C = transposed(tablestest::handCoded(d.habitat, habitat));
  dir.write("a.txt", matrixText(A));
  dir.write("b.txt", matrixText(B));
  dir.write("c.txt", matrixText(C));
  lqmax::Request r;
  r.method = method;
  r.permutations = kPermutations;
  // Without an adjustment the returned p2 and p4 are the plain permutation probabilities, which is
  // what the table analysis keeps per model.
  r.adjustment = lq::Adjustment::None;
  r.files = {dir.file("a.txt"), dir.file("b.txt"), dir.file("c.txt")};
  // The order is species, sites, coded habitat columns, coded trait columns. C is already
  // transposed, so its row count is the number of habitat columns.
  r.dims = {static_cast<int>(A.size()), static_cast<int>(A[0].size()), static_cast<int>(C.size()),
            static_cast<int>(B[0].size())};
  // The table side runs with 3 workers, so equal bits also show that the results do not hang on
  // how the permutations are shared out.
  r.threads = 4;
  r.tail = tail;
  return lqmax::runMaxAnalysis(r);
}

std::map<Key, ResultRow> byKey(const lq::tables::AnalysisResult& result) {
  // Keyed lookup makes the comparison independent of the order in which the analysis lists its
  // rows. Two rows with the same five names would collapse into the later one.
  std::map<Key, ResultRow> rows;
  for (const ResultRow& r : result.rows)
    rows[{r.habitat, r.habitatLevel, r.trait, r.traitLevel, r.statistic}] = r;
  return rows;
}

// The (variable, level) of every coded column of one side.
std::vector<std::pair<std::string, std::string>> codedNames(const std::vector<Variable>& side,
                                                             const std::vector<int>& variables) {
  std::vector<std::pair<std::string, std::string>> names;
  // The order must be that of the columns made by handCoded, because callers use one index for
  // both the name and the matrix column. A quantitative variable followed by one of three levels
  // gives four names: the first with an empty level, then one for each level.
  for (int v : variables) {
    const Variable& var = side[static_cast<std::size_t>(v)];
    if (!var.categorical) names.push_back({var.name, ""});
    for (const std::string& l : var.levels) names.push_back({var.name, l});
  }
  return names;
}

std::vector<int> all(const std::vector<Variable>& side) {
  std::vector<int> v;
  for (std::size_t k = 0; k < side.size(); ++k) v.push_back(static_cast<int>(k));
  return v;
}

void expectCell(const std::map<Key, ResultRow>& rows, const Key& key, double statistic, double p2,
                double p4, int direction = 0) {
  const auto it = rows.find(key);
  // ASSERT leaves only this helper, not the test: a missing row is reported and the caller goes on
  // with its next cell.
  ASSERT_NE(it, rows.end()) << std::get<0>(key) << "/" << std::get<1>(key) << " x "
                            << std::get<2>(key) << "/" << std::get<3>(key) << " "
                            << std::get<4>(key);
  SCOPED_TRACE(std::get<0>(key) + "/" + std::get<1>(key) + " x " + std::get<2>(key) + "/" +
               std::get<3>(key) + " " + std::get<4>(key));
  EXPECT_SAME_BITS(it->second.observed, statistic);
  EXPECT_SAME_BITS(it->second.pModel2, p2);
  EXPECT_SAME_BITS(it->second.pModel4, p4);
  // The combined probability is the larger of the two models, so a link counts only if both models
  // support it.
  EXPECT_SAME_BITS(it->second.pMax, std::max(p2, p4));
  // Only cells carry a direction to compare. Callers checking G, Chi2 or F leave the argument at
  // its default, which is then not looked at.
  if (it->second.isCell) {
    EXPECT_EQ(it->second.direction, direction);
  }
}

struct Case {
  const char* name;
  // The two lists hold the number of levels of each trait and then of each habitat variable, with
  // 0 for a quantitative one. {0, 3, 0, 2} therefore codes into 1 + 3 + 1 + 2 = 7 trait columns.
  tablestest::Shape shape;
};

// Every pair of types, levels of 2 to 4, a variable left constant by chance in none; enough
// species that the two models give different probabilities.
const Case kCases[] = {
    {"mixed", {40, 14, {0, 3, 0, 2}, {0, 3, 2}, 0.4, 1, 11}},
    {"dense, many levels", {25, 9, {4, 0}, {0, 4, 0, 2}, 0.7, 1, 12}},
    {"sparse", {60, 20, {2, 0, 3}, {3, 0}, 0.15, 1, 13}},
};

// In both tails: one-tailed in the observed direction as lindqvar prints it, and two-sided as
// lindqvar-max gives it.
TEST(AgainstClassic, EveryStatisticAndProbabilityIsTheClassicOneOnTheHandCodedMatrices) {
  for (const Case& c : kCases)
    for (const lq::Tail tail : {lq::Tail::Observed, lq::Tail::Two}) {
    SCOPED_TRACE(std::string(c.name) + (tail == lq::Tail::Two ? ", two-sided" : ", observed tail"));
    const TableData d = tablestest::randomTables(c.shape);
    lq::tables::AnalysisSettings settings;
    settings.permutations = kPermutations;
    settings.tail = tail;
    settings.adjustment = lq::Adjustment::None;
    settings.threads = 3;
    const lq::tables::AnalysisResult result = lq::tables::analyseTables(d, settings);
    const auto rows = byKey(result);

    // Method 2 on the whole coded table: the r cells, and S as the sum of every r^2.
    {
      const lqmax::MaxTable t = classic(d, 2, all(d.traits), all(d.habitat), tail);
      const auto hn = codedNames(d.habitat, all(d.habitat));
      const auto tn = codedNames(d.traits, all(d.traits));
      // The squares are added row by row, habitat columns outermost. Floating-point addition
      // depends on order, so the analysis must add in the same order for S to match in its last
      // bit.
      double S = 0;
      for (int i = 0; i < t.nrow; ++i)
        for (int j = 0; j < t.ncol; ++j) {
          const std::size_t x = t.cell(i, j);
          // This stands before the skip below because S takes in the r of level x level cells too,
          // although those cells have no r row of their own.
          S = S + t.statistic[x] * t.statistic[x];
          // Two non-empty levels mean a categorical x categorical cell. The analysis reports a
          // count there instead of r, and method 1 checks it further down.
          const bool counts = !hn[static_cast<std::size_t>(i)].second.empty() &&
                              !tn[static_cast<std::size_t>(j)].second.empty();
          if (counts) continue;
          expectCell(rows,
                     {hn[static_cast<std::size_t>(i)].first, hn[static_cast<std::size_t>(i)].second,
                      tn[static_cast<std::size_t>(j)].first, tn[static_cast<std::size_t>(j)].second, "r"},
                     t.statistic[x], t.p2[x], t.p4[x], t.direction[x]);
        }
      EXPECT_SAME_BITS(rows.at({"", "", "", "", "S"}).observed, S);
    }

    for (std::size_t h = 0; h < d.habitat.size(); ++h)
      for (std::size_t tr = 0; tr < d.traits.size(); ++tr) {
        const Variable& hv = d.habitat[h];
        const Variable& tv = d.traits[tr];
        // A quantitative pair has just its r, already compared in the method 2 block.
        if (!hv.categorical && !tv.categorical) continue;
        // Each classic run gets one trait and one habitat variable, since G, Chi2 and F belong to
        // a pair of variables and not to the whole table.
        const std::vector<int> hs{static_cast<int>(h)}, ts{static_cast<int>(tr)};
        if (hv.categorical && tv.categorical) {
          // Method 1 on the two disjunctive codings: the counts, G and Chi2.
          const lqmax::MaxTable t = classic(d, 1, ts, hs, tail);
          for (int i = 0; i < t.nrow; ++i)
            for (int j = 0; j < t.ncol; ++j) {
              const std::size_t x = t.cell(i, j);
              expectCell(rows,
                         {hv.name, hv.levels[static_cast<std::size_t>(i)], tv.name,
                          tv.levels[static_cast<std::size_t>(j)], "count"},
                         t.statistic[x], t.p2[x], t.p4[x], t.direction[x]);
            }
          // The labels of the two summaries serve as statistic names in the lookup, so they have
          // to be spelled as in the result rows.
          ASSERT_EQ(t.summaries.size(), 2u);
          for (const auto& s : t.summaries)
            expectCell(rows, {hv.name, "", tv.name, "", s.label}, s.value, s.p2, s.p4);
        } else {
          // Method 3 (the trait's levels group the species) or 4 (the habitat's levels
          // group the sites): F.
          const lqmax::MaxTable t = classic(d, tv.categorical ? 3 : 4, ts, hs, tail);
          // Checked before summaries[0] is read. F describes the whole pair, so both levels in its
          // key are empty.
          ASSERT_EQ(t.summaries.size(), 1u);
          expectCell(rows, {hv.name, "", tv.name, "", "F"}, t.summaries[0].value,
                     t.summaries[0].p2, t.summaries[0].p4);
        }
      }
  }
}

// One model alone is that model's column of the two-model run; neither the number of workers
// nor the processor form of the kernels (AVX-512, AVX2, SSE2) changes a bit, with abundances
// as with presences.
TEST(AgainstClassic, OneModelAnyNumberOfWorkersAndEveryFormGiveTheSameBits) {
  tablestest::Shape shape = kCases[0].shape;
  shape.largestAbundance = 7;
  const TableData d = tablestest::randomTables(shape);
  lq::tables::AnalysisSettings settings;
  // 157 is prime, so the permutations never divide evenly among 3, 4, 5 or 16 workers; with 16,
  // for instance, 13 are left over.
  settings.permutations = 157;
  settings.threads = 1;
  lq::useKernelForm(lq::KernelForm::baseline);
  // One worker on the baseline form is the yardstick. The model is left at its default, which
  // gives both models' probabilities, and these are used again at the end for the single-model
  // runs.
  const auto reference = lq::tables::analyseTables(d, settings).rows;
  struct Run {
    lq::KernelForm form;
    int threads;
  };
  // The first run changes only the workers and the second only the kernel form; the later ones
  // vary both, so a failure can be narrowed down.
  for (const Run run : {Run{lq::KernelForm::baseline, 3}, Run{lq::KernelForm::avx2, 1},
                        Run{lq::KernelForm::avx2, 5}, Run{lq::KernelForm::avx512, 1},
                        Run{lq::KernelForm::avx512, 16}}) {
    // A form the processor lacks is skipped, so a machine without AVX2 and AVX-512 compares the
    // baseline alone.
    if (!lq::kernelFormAvailable(run.form)) continue;
    lq::useKernelForm(run.form);
    settings.threads = run.threads;
    const auto rows = lq::tables::analyseTables(d, settings).rows;
    ASSERT_EQ(rows.size(), reference.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
      EXPECT_SAME_BITS(rows[k].observed, reference[k].observed);
      EXPECT_SAME_BITS(rows[k].pMax, reference[k].pMax);
      EXPECT_SAME_BITS(rows[k].pAdjusted, reference[k].pAdjusted);
    }
  }
  lq::useKernelForm(lq::KernelForm::avx512);
  // Each model is paired with a pointer to the member holding its probability, so that
  // reference[k].*pick reads that model's column of the two-model run.
  for (auto [choice, pick] : {std::pair{lq::tables::ModelChoice::Model2, &ResultRow::pModel2},
                              std::pair{lq::tables::ModelChoice::Model4, &ResultRow::pModel4}}) {
    settings.model = choice;
    settings.threads = 4;
    const auto rows = lq::tables::analyseTables(d, settings).rows;
    for (std::size_t k = 0; k < rows.size(); ++k) {
      // With one model there is no maximum to take, so pMax must be that model's own probability,
      // while the model that was not run is marked by NaN.
      EXPECT_SAME_BITS(rows[k].pMax, reference[k].*pick);
      EXPECT_TRUE(std::isnan(choice == lq::tables::ModelChoice::Model2 ? rows[k].pModel4
                                                                        : rows[k].pModel2));
    }
  }
}

}  // namespace

namespace {

// Models 1 and 3 (each species' sites, or each site's species, shuffled apart) against the
// classic engine run in-process on the hand-coded matrices: method 2 for every r, method 1
// for the counts of one pair of categorical variables.
struct EngineRun {
  // Cell (i, j) of both vectors is at i * ncol + j.
  std::vector<double> statistic, probability;  // row-major
  int ncol = 0;
};

EngineRun classicEngine(const TableData& d, int method, int model,
                        const std::vector<std::vector<double>>& B,
                        const std::vector<std::vector<double>>& C) {
  auto box = std::make_unique<lq::Observed>();
  lq::Observed& obs = *box;
  obs.method = method;
  obs.model = model;
  obs.nperm = kPermutations;
  obs.n1 = static_cast<int>(d.species.size());
  obs.n2 = static_cast<int>(d.sites.size());
  obs.n3 = static_cast<int>(C.size());
  obs.n4 = static_cast<int>(B[0].size());
  // The four dimensions must be set first, and A, B and C can be filled only afterwards.
  obs.resizeData();
  for (int i = 0; i < obs.n1; ++i)
    for (int j = 0; j < obs.n2; ++j)
      obs.A[i][j] = d.abundance[static_cast<std::size_t>(i) * d.sites.size() + static_cast<std::size_t>(j)];
  for (int i = 0; i < obs.n1; ++i)
    for (int k = 0; k < obs.n4; ++k) obs.B[i][k] = B[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)];
  for (int k = 0; k < obs.n3; ++k)
    for (int j = 0; j < obs.n2; ++j) obs.C[k][j] = C[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)];
  // The total is computed from A, so it has to follow the copying above.
  obs.total = lq::sumOfPresences(obs);
  auto scratch = std::make_unique<lq::Scratch>();
  auto tallies = std::make_unique<lq::Tallies>();
  lq::startPermutationVector(obs, *scratch);
  lq::Overall overall;
  lq::TableDiagnostics diag;
  lq::observedStatistics(obs, *scratch, overall, diag);
  lq::tallyPermutations(obs, *scratch, overall, *tallies, 3, [](int) {});
  EngineRun run;
  run.ncol = overall.ncol;
  for (int i = 0; i < overall.nrow; ++i) {
    // prob is indexed by column alone and holds one row at a time, so row i is copied out before
    // the next call replaces it.
    lq::meansAndProbabilities(obs, overall, *tallies, i);
    for (int j = 0; j < overall.ncol; ++j) {
      run.statistic.push_back(obs.D[i][j]);
      run.probability.push_back(tallies->prob[static_cast<std::size_t>(j)]);
    }
  }
  return run;
}

TEST(AgainstClassic, ModelsOneAndThreeAreThoseOfTheClassicEngine) {
  const TableData d = tablestest::randomTables({18, 7, {0, 3}, {2, 0}, 0.5, 1, 31});
  // The empty list must code every variable, since the names below cover all of them and share the
  // column index.
  const auto B = tablestest::handCoded(d.traits, {});
  const auto C = transposed(tablestest::handCoded(d.habitat, {}));
  const auto tn = codedNames(d.traits, all(d.traits));
  const auto hn = codedNames(d.habitat, all(d.habitat));
  for (const auto& [model, choice] : {std::pair{1, lq::tables::ModelChoice::Model1},
                                     std::pair{3, lq::tables::ModelChoice::Model3}}) {
    SCOPED_TRACE("model " + std::to_string(model));
    lq::tables::AnalysisSettings settings;
    settings.permutations = kPermutations;
    settings.tail = lq::tables::Tail::Observed;
    settings.model = choice;
    settings.threads = 2;
    const auto rows = byKey(lq::tables::analyseTables(d, settings));
    const EngineRun r = classicEngine(d, 2, model, B, C);
    int compared = 0;
    for (std::size_t i = 0; i < hn.size(); ++i)
      for (std::size_t j = 0; j < tn.size(); ++j) {
        if (!hn[i].second.empty() && !tn[j].second.empty()) continue;
        const ResultRow& row = rows.at({hn[i].first, hn[i].second, tn[j].first, tn[j].second, "r"});
        const std::size_t x = i * static_cast<std::size_t>(r.ncol) + j;
        EXPECT_SAME_BITS(row.observed, r.statistic[x]);
        // Only one model is run, so pMax is its probability.
        EXPECT_SAME_BITS(row.pMax, r.probability[x]);
        ++compared;
      }
    // This guards against a loop that skips too much: 2 levels of habitat0 x the quantitative
    // trait, the quantitative habitat variable x 3 levels of trait1, and the quantitative pair
    // make 6.
    EXPECT_EQ(compared, 2 + 3 * 1 + 1 * 1);
    // The counts of habitat0 (2 levels) x trait1 (3 levels): method 1 on their codings.
    const auto B1 = tablestest::handCoded(d.traits, {1});
    const auto C1 = transposed(tablestest::handCoded(d.habitat, {0}));
    const EngineRun counts = classicEngine(d, 1, model, B1, C1);
    for (std::size_t i = 0; i < 2; ++i)
      for (std::size_t j = 0; j < 3; ++j) {
        const ResultRow& row = rows.at({"habitat0", d.habitat[0].levels[i], "trait1",
                                        d.traits[1].levels[j], "count"});
        // The stride 3 is the number of levels of trait1, the only trait in this run.
        EXPECT_SAME_BITS(row.observed, counts.statistic[i * 3 + j]);
        EXPECT_SAME_BITS(row.pMax, counts.probability[i * 3 + j]);
      }
  }
}

}  // namespace

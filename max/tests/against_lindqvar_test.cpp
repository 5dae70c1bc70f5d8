// lindqvar-max against two lindqvar runs, model 2 then model 4, on the same files: with the
// observed tail each column of probabilities must print exactly as lindqvar prints its "Prob"
// row; with the default two-sided tail it must follow from lindqvar's counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "max/tests/support.h"

namespace {

using maxtest::fields;
using maxtest::tableRows;

struct Analysis {
  int method;
  const char* a;
  const char* b;
  const char* c;
  const char* dims;  // as typed at lindqvar's question
};

void PrintTo(const Analysis& x, std::ostream* os) {
  *os << "method " << x.method << " on " << x.a << ", " << x.b << ", " << x.c;
}

// Small data for every method; method 2 has 8 columns (continuation lines), method 5 seven
// classes (the empty line after a row of seven).
const Analysis kAnalyses[] = {
    {1, "a.txt", "b_guild.txt", "c_classes.txt", "12 8 3 3"},
    {2, "a.txt", "b_traits.txt", "c_habitat.txt", "12 8 2 8"},
    {3, "a.txt", "b_guild.txt", "c_moisture.txt", "12 8 1 3"},
    {4, "a.txt", "b_size.txt", "c_classes.txt", "12 8 3 1"},
    {5, "a.txt", "b_code.txt", "c_moisture.txt", "12 8 1 1"},
    {6, "a.txt", "b_size.txt", "c_code.txt", "12 8 1 1"},
    // The same presences in other spellings: commas, repeat forms, CR LF, blank lines.
    {2, "a_spelled.txt", "b_traits.txt", "c_habitat.txt", "12 8 2 8"},
    // Class 8 holds one species with one presence: it is not tested.
    {5, "a_single.txt", "b_code_single.txt", "c_moisture.txt", "12 8 1 1"},
};
constexpr int kPermutations = 99;

std::string lindqvarResults(const maxtest::TempDir& dir, const Analysis& x, int model) {
  const std::string name = "lindqvar-m" + std::to_string(model) + ".txt";
  // One worker: the sequential loop is the reference the parallel engine must equal.
  const maxtest::Run r = maxtest::runLindqvar(
      dir, {std::to_string(x.method), x.dims, name, x.a, x.b, x.c, std::to_string(model),
            std::to_string(kPermutations), "0"},
      {"LINDQVAR_THREADS=1"});
  EXPECT_EQ(r.status, 0) << r.err;
  return dir.read(name);
}

std::string maxResults(const maxtest::TempDir& dir, const Analysis& x,
                       const std::string& tail = "observed") {
  const maxtest::Run r = maxtest::runMax(
      dir, {"--method", std::to_string(x.method), "--permutations", std::to_string(kPermutations),
            "--tail", tail, "--output", "max.txt", x.a, x.b, x.c});
  EXPECT_EQ(r.status, 0) << r.err;
  // At most the warning that 99 permutations cannot bring these tables to 0.05.
  EXPECT_EQ(r.err.find("error"), std::string::npos) << r.err;
  return dir.read("max.txt");
}

// The probability that follows `marker` on the summary line beginning with `lead`.
std::string summaryProbability(const std::string& results, const std::string& lead,
                               const std::string& marker) {
  for (const std::string& line : maxtest::lines(results)) {
    if (line.compare(0, lead.size(), lead) != 0) continue;
    const std::size_t at = line.find(marker);
    if (at == std::string::npos) return "(no " + marker + ")";
    std::string rest = line.substr(at + marker.size());
    rest.erase(0, rest.find_first_not_of(' '));
    return rest.substr(0, rest.find(' '));
  }
  return "(no " + lead + " line)";
}

std::vector<std::string> summaryLeads(int method) {
  if (method == 1) return {" G    = ", " Chi2 = "};
  if (method >= 3) return {" F = "};
  return {};
}

class AgainstLindqvar : public ::testing::TestWithParam<Analysis> {};

TEST_P(AgainstLindqvar, EachModelsColumnPrintsAsLindqvarsProbRow) {
  const Analysis& x = GetParam();
  maxtest::TempDir dir;
  maxtest::copyFixtures(dir, {x.a, x.b, x.c});
  const std::string m2 = lindqvarResults(dir, x, 2);
  const std::string m4 = lindqvarResults(dir, x, 4);
  const std::string mx = maxResults(dir, x);

  const std::string statLabel = x.method == 2 ? "r(i,j)" : "D(i,j)";
  ASSERT_FALSE(tableRows(m2, "Prob").empty()) << m2;
  EXPECT_EQ(tableRows(mx, statLabel), tableRows(m2, statLabel));
  EXPECT_EQ(tableRows(mx, "P(m2)"), tableRows(m2, "Prob"));
  EXPECT_EQ(tableRows(mx, "P(m4)"), tableRows(m4, "Prob"));

  for (const std::string& lead : summaryLeads(x.method)) {
    EXPECT_EQ(summaryProbability(mx, lead, " P(m2) ="), summaryProbability(m2, lead, " perm.) ="))
        << lead;
    EXPECT_EQ(summaryProbability(mx, lead, " P(m4) ="), summaryProbability(m4, lead, " perm.) ="))
        << lead;
  }
  // The header and the number of observations read as lindqvar's do.
  EXPECT_EQ(mx.substr(0, mx.find(" Computing")), m2.substr(0, m2.find(" Computing")));
  const auto total = [](const std::string& s) {
    const std::size_t at = s.find(" Total number of observations =");
    return s.substr(at, s.find('\n', at) - at);
  };
  EXPECT_EQ(total(mx), total(m2));
}

std::vector<double> numbers(const std::vector<std::string>& rows) {
  std::vector<double> out;
  for (const std::string& row : rows)
    for (const std::string& f : fields(row)) out.push_back(std::atof(f.c_str()));
  return out;
}

// Two-sided, each model's column is min(1, 2 min((LT + EQ)/(N + 1), 1 - LT/(N + 1))) of the
// counts lindqvar prints for that model; the homogeneity cells keep lindqvar's Prob. Method
// 1 also gives each cell's direction: above or below the mean ("Moy") of both models.
TEST_P(AgainstLindqvar, TwoSidedColumnsFollowFromLindqvarsCounts) {
  const Analysis& x = GetParam();
  maxtest::TempDir dir;
  maxtest::copyFixtures(dir, {x.a, x.b, x.c});
  const std::string m[2] = {lindqvarResults(dir, x, 2), lindqvarResults(dir, x, 4)};
  const std::string mx = maxResults(dir, x, "two");
  const std::string statLabel = x.method == 2 ? "r(i,j)" : "D(i,j)";
  const std::vector<double> d = numbers(tableRows(m[0], statLabel));
  const double N = kPermutations + 1;
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k == 0 ? "model 2" : "model 4");
    const std::vector<double> lt = numbers(tableRows(m[k], "N. LT")),
                              eq = numbers(tableRows(m[k], "N. EQ"));
    const auto got = tableRows(mx, k == 0 ? "P(m2)" : "P(m4)");
    if (x.method >= 3) {
      EXPECT_EQ(got, tableRows(m[k], "Prob"));
      continue;
    }
    std::vector<std::string> want;
    for (std::size_t c = 0; c < lt.size(); ++c) {
      const double p = std::min(1.0, 2 * std::min((lt[c] + eq[c]) / N, 1 - lt[c] / N));
      char field[32];
      std::snprintf(field, sizeof field, "%.5f", p);
      want.push_back(field);
    }
    std::vector<std::string> shown;
    for (const std::string& row : got)
      for (const std::string& f : fields(row)) shown.push_back(f);
    EXPECT_EQ(shown, want);
  }
  if (x.method == 1) {
    const std::vector<double> mean2 = numbers(tableRows(m[0], "Moy")),
                              mean4 = numbers(tableRows(m[1], "Moy"));
    const std::vector<double> sign = numbers(tableRows(mx, "Sign"));
    ASSERT_EQ(sign.size(), d.size());
    for (std::size_t c = 0; c < d.size(); ++c) {
      const int want = d[c] > mean2[c] && d[c] > mean4[c]   ? 1
                       : d[c] < mean2[c] && d[c] < mean4[c] ? -1
                                                            : 0;
      EXPECT_EQ(sign[c], want) << "cell " << c + 1;
    }
  } else {
    EXPECT_TRUE(tableRows(mx, "Sign").empty());
  }
}

// Pmax is the larger of the two printed probabilities in every cell and summary, and these
// data have cells where each model is the stricter one, so the rule is put to work.
TEST_P(AgainstLindqvar, PmaxIsTheLargerOfTheTwo) {
  const Analysis& x = GetParam();
  maxtest::TempDir dir;
  maxtest::copyFixtures(dir, {x.a, x.b, x.c});
  const std::string mx = maxResults(dir, x);
  const auto p2 = tableRows(mx, "P(m2)"), p4 = tableRows(mx, "P(m4)"),
             pmax = tableRows(mx, "Pmax");
  ASSERT_EQ(p2.size(), pmax.size());
  ASSERT_EQ(p4.size(), pmax.size());
  for (std::size_t i = 0; i < pmax.size(); ++i) {
    const auto a = fields(p2[i]), b = fields(p4[i]), m = fields(pmax[i]);
    ASSERT_EQ(a.size(), m.size());
    for (std::size_t j = 0; j < m.size(); ++j)
      EXPECT_EQ(m[j], std::atof(a[j].c_str()) >= std::atof(b[j].c_str()) ? a[j] : b[j])
          << "row " << i + 1 << " column " << j + 1;
  }
  for (const std::string& lead : summaryLeads(x.method)) {
    const std::string a = summaryProbability(mx, lead, " P(m2) =");
    const std::string b = summaryProbability(mx, lead, " P(m4) =");
    EXPECT_EQ(summaryProbability(mx, lead, " Pmax ="),
              std::atof(a.c_str()) >= std::atof(b.c_str()) ? a : b);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryMethod, AgainstLindqvar, ::testing::ValuesIn(kAnalyses),
                         [](const ::testing::TestParamInfo<Analysis>& paramInfo) {
                           const std::string a = paramInfo.param.a;
                           return "Method" + std::to_string(paramInfo.param.method) +
                                  (a == "a_spelled.txt"  ? "SpelledA"
                                   : a == "a_single.txt" ? "SingleObservationClass"
                                                         : "");
                         });

// Both sides of the max rule occur in the data above: cells where model 2 gives the larger
// probability and cells where model 4 does.
TEST(AgainstLindqvarData, EachModelIsSometimesTheStricter) {
  int twoLarger = 0, fourLarger = 0;
  for (const Analysis& x : kAnalyses) {
    maxtest::TempDir dir;
    maxtest::copyFixtures(dir, {x.a, x.b, x.c});
    const std::string mx = maxResults(dir, x);
    const auto p2 = tableRows(mx, "P(m2)"), p4 = tableRows(mx, "P(m4)");
    for (std::size_t i = 0; i < p2.size() && i < p4.size(); ++i) {
      const auto a = fields(p2[i]), b = fields(p4[i]);
      for (std::size_t j = 0; j < a.size() && j < b.size(); ++j) {
        twoLarger += std::atof(a[j].c_str()) > std::atof(b[j].c_str());
        fourLarger += std::atof(b[j].c_str()) > std::atof(a[j].c_str());
      }
    }
  }
  EXPECT_GT(twoLarger, 0);
  EXPECT_GT(fourLarger, 0);
}

// A class with one observation in the observed data has no statistic and is not tested,
// however many observations the permutations give it (model 4 gives it other species'
// presences): D shows 0 and every probability of the cell is 1.
TEST(DegenerateData, AClassWithOneObservationIsNotTested) {
  const Analysis x{5, "a_single.txt", "b_code_single.txt", "c_moisture.txt", "12 8 1 1"};
  for (const char* tail : {"two", "observed"}) {
    maxtest::TempDir dir;
    maxtest::copyFixtures(dir, {x.a, x.b, x.c});
    const std::string mx = maxResults(dir, x, tail);
    for (const char* label : {"D(i,j)", "P(m2)", "P(m4)", "Pmax", "Padj"}) {
      // The last: the preamble's first line begins with "D(i,j)" too.
      const auto rows = tableRows(mx, label);
      ASSERT_FALSE(rows.empty()) << label;
      const auto f = fields(rows.back());
      ASSERT_EQ(f.size(), 8u) << label;
      EXPECT_EQ(f[7], std::string(label) == "D(i,j)" ? "0.00000" : "1.00000") << label;
    }
  }
}

// When every species occupies the same stations, moving whole species changes nothing: every
// model-4 permutation is the observed table itself, so each cell and summary has all N values
// equal to the observed one and P(m4) = N / N = 1 in either tail, hence Pmax = Padj = 1.
// Likewise when every species is present everywhere or nowhere, moving whole stations
// changes nothing and P(m2) = 1.
TEST(DegenerateData, AModelThatCannotMoveAnythingGivesOne) {
  const struct {
    const char* a;
    const char* unmoved;
  } presences[] = {{"a_same_rows.txt", "P(m4)"}, {"a_same_columns.txt", "P(m2)"}};
  for (const auto& pr : presences)
    for (const Analysis& x : kAnalyses) {
      if (std::string(x.a) != "a.txt") continue;
      maxtest::TempDir dir;
      maxtest::copyFixtures(dir, {pr.a, x.b, x.c});
      const maxtest::Run r = maxtest::runMax(
          dir, {"--method", std::to_string(x.method), "--permutations", "99", pr.a, x.b, x.c});
      ASSERT_EQ(r.status, 0) << r.err;
      const std::string mx = dir.read("results.txt");
      for (const char* label : {pr.unmoved, "Pmax", "Padj"}) {
        const auto rows = tableRows(mx, label);
        ASSERT_FALSE(rows.empty()) << label;
        for (const std::string& row : rows)
          for (const std::string& f : fields(row))
            EXPECT_EQ(f, "1.00000") << pr.a << ", method " << x.method << ", " << label;
      }
      const std::string marker = std::string(" ") + pr.unmoved + " =";
      for (const std::string& lead : summaryLeads(x.method)) {
        EXPECT_EQ(summaryProbability(mx, lead, marker), "1.00000") << pr.a << lead;
        EXPECT_EQ(summaryProbability(mx, lead, " Pmax ="), "1.00000") << pr.a << lead;
      }
    }
}

}  // namespace

// The G and Chi2 tests of a contingency table, and the two lines written for the observed one.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/results_file.h"
#include "stats/contingency.h"
#include "tests/eval_types.h"
#include "tests/test_support.h"

namespace {

struct TableCase {
  const char* name;
  std::vector<std::vector<double>> T;
  double G, Chi2;
  int empty;
  double Dtot;
};

std::vector<TableCase> tableCases() {
  // (10, 0; 0, 10): E = 5 everywhere; each non-empty cell adds 2 * (10 * ln 2) to G.
  double g = 0;
  g = g + 2.0 * (10.0 * std::log(10.0 / 5.0));
  g = g + 2.0 * (10.0 * std::log(10.0 / 5.0));
  // (3, 5; 7, 2): margins 8, 9 and 10, 7 over 17; cells visited row by row.
  const double E11 = 8.0 * 10.0 / 17.0, E12 = 8.0 * 7.0 / 17.0;
  const double E21 = 9.0 * 10.0 / 17.0, E22 = 9.0 * 7.0 / 17.0;
  double chi = 0, G = 0;
  chi = chi + (3.0 - E11) * (3.0 - E11) / E11, G = G + 2.0 * (3.0 * std::log(3.0 / E11));
  chi = chi + (5.0 - E12) * (5.0 - E12) / E12, G = G + 2.0 * (5.0 * std::log(5.0 / E12));
  chi = chi + (7.0 - E21) * (7.0 - E21) / E21, G = G + 2.0 * (7.0 * std::log(7.0 / E21));
  chi = chi + (2.0 - E22) * (2.0 - E22) / E22, G = G + 2.0 * (2.0 * std::log(2.0 / E22));
  return {
      {"diagonal of tens", {{10, 0}, {0, 10}}, g, 20.0, 2, 20},
      {"no zero cell", {{3, 5}, {7, 2}}, G, chi, 0, 17},
      // The scan meets the empty cell (1, 1), then stops at (1, 2), where column 2 is 0;
      // the empty cells (2, 2) and (1, 2) are never counted.
      {"zero column 2", {{0, 0, 2}, {4, 0, 1}}, 0, 0, 1, 7},
      {"zero first row", {{0, 0}, {3, 4}}, 0, 0, 0, 7},
      {"every cell zero", {{0, 0}, {0, 0}}, 0, 0, 0, 0},
      // Signed codings can cancel: a zero total with non-zero margins has no expected
      // counts either, and the empty cell (2, 2) is not counted.
      {"cells cancelling to a zero total", {{2, -1}, {-1, 0}}, 0, 0, 0, 0},
  };
}

template <class X>
void checkTables() {
  for (const TableCase& c : tableCases()) {
    SCOPED_TRACE(std::string(c.name) + (sizeof(X) == sizeof(double) ? ", double" : ", long double"));
    lqtest::ObservedBox box;
    lq::Observed& o = box.obs;
    o.n3 = static_cast<int>(c.T.size());
    o.n4 = static_cast<int>(c.T[0].size());
    o.total = c.Dtot;
    lq::Matrix T(lq::kMaxRows, lq::kMaxCols);
    for (int i = 0; i < o.n3; ++i)
      for (int j = 0; j < o.n4; ++j) T[i][j] = c.T[i][j];
    double G = -1, Chi2 = -1;
    lq::TableDiagnostics diag;
    lq::test<X>(o, box.scratch, T, G, Chi2, diag);
    if (sizeof(X) == sizeof(double)) {
      EXPECT_EQ(G, c.G);
      EXPECT_EQ(Chi2, c.Chi2);
    } else {
      EXPECT_NEAR(G, c.G, 1e-13);
      EXPECT_NEAR(Chi2, c.Chi2, 1e-13);
    }
    EXPECT_EQ(diag.emptyCells, c.empty);
    EXPECT_EQ(diag.Dtot, c.Dtot);
    for (int i = 0; i < o.n3; ++i) {
      double sum = 0;
      for (int j = 0; j < o.n4; ++j) sum += c.T[i][j];
      EXPECT_EQ(box.scratch.rowtot[i], sum) << "row " << i + 1;
    }
    for (int j = 0; j < o.n4; ++j) {
      double sum = 0;
      for (int i = 0; i < o.n3; ++i) sum += c.T[i][j];
      EXPECT_EQ(box.scratch.coltot[j], sum) << "column " << j + 1;
    }
  }
}

template <class X>
class ContingencyStatistics : public ::testing::Test {};
TYPED_TEST_SUITE(ContingencyStatistics, lqtest::EvalTypes, lqtest::EvalTypeNames);

TYPED_TEST(ContingencyStatistics, EmptyCellsAndMargins) { checkTables<TypeParam>(); }

TEST(ContingencyTest, EveryCallStartsFromZero) {
  lqtest::ObservedBox box;
  box.obs.n3 = 2, box.obs.n4 = 2;
  lq::Matrix full(2, 2), empty(2, 2);
  full[0][0] = full[1][1] = 10;
  double G, Chi2;
  lq::TableDiagnostics diag;
  lq::test<double>(box.obs, box.scratch, full, G, Chi2, diag);
  lq::test<double>(box.obs, box.scratch, empty, G, Chi2, diag);
  EXPECT_EQ(G, 0.0);
  EXPECT_EQ(Chi2, 0.0);
  EXPECT_EQ(diag.emptyCells, 0);
  EXPECT_EQ(box.scratch.rowtot[0], 0.0);
  EXPECT_EQ(box.scratch.coltot[1], 0.0);
}

// The lines of the observed table, as they reach the results file.
TEST(ContingencyTest, DiagnosticLines) {
  struct Case {
    const char* name;
    lq::Language lang;
    double total, Dtot;
    int empty;
    std::vector<std::string> lines;
  };
  constexpr lq::Language en = lq::Language::English, fr = lq::Language::French;
  const Case cases[] = {
      {"nothing to say", en, 37, 37, 0, {}},
      {"empty cells", en, 20, 20, 2, {" Number of empty cells (Obs=0) in D =   2"}},
      {"totals differ", en, 37, 36, 0, {" *** Warning: Tot =    37. while Dtot =    36."}},
      {"both", en, 4, 2, 3,
       {" *** Warning: Tot =     4. while Dtot =     2.", " Number of empty cells (Obs=0) in D =   3"}},
      // The tolerance 1.0E-6 is a 32-bit real, 9.999999974752427E-7: a difference of the
      // 64-bit 1.0E-6 exceeds it, one equal to it does not.
      {"just above the tolerance", en, 1.0e-6, 0, 0, {" *** Warning: Tot =     0. while Dtot =     0."}},
      {"at the tolerance", en, 9.999999974752427e-7, 0, 0, {}},
      {"well below the tolerance", en, 1000.0, 1000.0 + 1e-10, 0, {}},
      {"too wide", en, 1234567, 3, 0, {" *** Warning: Tot = ****** while Dtot =     3."}},
      {"in French", fr, 37, 36, 1,
       {" *** Attention: Tot =    37. alors que Dtot =    36.",
        " Nombre de cases vides (Obs=0) dans D =   1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lqtest::TempDir dir;
    lqtest::ObservedBox box;
    lq::Observed& obs = box.obs;
    obs.lang = c.lang;
    obs.total = c.total;
    lq::TableDiagnostics diag;
    diag.Dtot = c.Dtot;
    diag.emptyCells = c.empty;
    {
      lq::ResultsFile results;
      results.open(dir.file("res.txt"));
      lq::writeTestDiagnostics(obs, diag, results);
      results.close();
    }
    EXPECT_EQ(lqtest::lines(dir.read("res.txt")), c.lines);
  }
}

}  // namespace

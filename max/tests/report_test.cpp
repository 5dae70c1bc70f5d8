// The results file and the CSV of hand-made tables: every field and line as laid out by hand.
#include "max/max_report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/errors.h"
#include "max/tests/support.h"

namespace lqmax {
namespace {

std::string header(char letter, const std::string& name) {
  return std::string(" Matrix ") + letter + " = " + name + std::string(32 - name.size(), ' ') + "\n";
}

MaxTable table(int method, int nrow, int ncol, int nperm, Adjustment a) {
  MaxTable t;
  t.method = method;
  t.nperm = nperm;
  t.adjustment = a;
  t.fileA = "a.txt", t.fileB = "b.txt", t.fileC = "c.txt";
  t.total = 37;
  t.diag.Dtot = 37;
  t.nrow = nrow, t.ncol = ncol;
  return t;
}

std::string written(const MaxTable& t) {
  maxtest::TempDir dir;
  writeResults(t, dir.file("r.txt"));
  return dir.read("r.txt");
}

// Eight columns: the eighth goes to a continuation line. The maximum of each cell and Holm's
// step-down over the eight maxima, by hand: sorted 0.02 0.02 0.03 0.05 0.06 0.08 0.5 1 times
// 8..1 gives 0.16 0.14 0.18 0.25 0.24 0.24 1 1, raised to the running maximum. Two-sided by
// default: no probability is below 2/100, so no Padj below 8 x 0.02 = 0.16; 0.05 needs
// 8 x 2/(N + 1) <= 0.05, N = 319.
TEST(ResultsFile, CorrelationsOverEightColumns) {
  MaxTable t = table(2, 1, 8, 99, Adjustment::Holm);
  t.statistic = {0.5, -12.25, 0.123456, 1.0, 0.0, -0.25, 12000.0, 0.75};
  t.p2 = {0.01, 0.02, 0.03, 0.04, 0.05, 0.06, 0.07, 1.0};
  t.p4 = {0.02, 0.01, 0.03, 0.5, 0.04, 0.06, 0.08, 0.2};
  combineModels(t);
  const std::string want =
      header('A', "a.txt") + header('B', "b.txt") + header('C', "c.txt") +
      "\n"
      " Computing method 2.  Permutation models 2 and 4.  N. permutations =   99.\n"
      " Two-sided test of D(i,j): P = min(1, 2 x min(P_lower, P_upper)) in each model.\n"
      " Probabilities include the Hope correction (true value in EQ).\n"
      " Pmax = max(P(m2), P(m4)); Padj = Pmax adjusted over the   8 cells: holm.\n"
      " Tail of the cell tests: two-sided.\n"
      " Smallest possible Padj =   0.16000.\n"
      " *** Warning: no Padj can reach 0.05 with 99 permutations; 319 or more would allow it.\n"
      " Total number of observations =    37.\n"
      "\n"
      " r(i,j)   0.50000 -12.25000   0.12346   1.00000   0.00000  -0.25000**********\n"
      "          0.75000\n"
      " P(m2)    0.01000   0.02000   0.03000   0.04000   0.05000   0.06000   0.07000\n"
      "          1.00000\n"
      " P(m4)    0.02000   0.01000   0.03000   0.50000   0.04000   0.06000   0.08000\n"
      "          0.20000\n"
      " Pmax     0.02000   0.02000   0.03000   0.50000   0.05000   0.06000   0.08000\n"
      "          1.00000\n"
      " Padj     0.16000   0.16000   0.18000   1.00000   0.25000   0.25000   0.25000\n"
      "          1.00000\n"
      "\n";
  EXPECT_EQ(written(t), want);
}

// Seven classes of B: the class line between B and C, an empty line after each row of seven
// fields, the homogeneity preamble and the F line. Bonferroni: 7 Pmax, capped at 1. The lower
// tail whatever the choice, so the smallest Padj is 7 / 1000.
TEST(ResultsFile, ClassesOfBInSevenColumnsWithF) {
  MaxTable t = table(5, 1, 7, 999, Adjustment::Bonferroni);
  t.nclass = 7;
  t.statistic = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7};
  t.p2 = {0.001, 0.010, 0.100, 0.500, 1.0, 0.020, 0.004};
  t.p4 = {0.002, 0.005, 0.200, 0.400, 0.9, 0.030, 0.004};
  t.summaries = {{"F", 2.5, 0.01, 0.2, 0}};
  combineModels(t);
  const std::string want =
      header('A', "a.txt") + header('B', "b.txt") + " Variable B:  7 classes\n" +
      header('C', "c.txt") +
      "\n"
      " Computing method 5.  Permutation models 2 and 4.  N. permutations =  999.\n"
      " D(i,j) = homogeneity statistic = Var(within)/Var(total),\n"
      " one-tailed test in left-hand tail. If a permutation produces\n"
      " 0 or 1 observation in a group the homogeneity statistic cannot\n"
      " be computed; this result is eliminated from the permutations.\n"
      " Probabilities include the Hope correction (true value in EQ).\n"
      " Pmax = max(P(m2), P(m4)); Padj = Pmax adjusted over the   7 cells: bonferroni.\n"
      " Tail of the cell tests: lower (one-tailed).\n"
      " Smallest possible Padj =   0.00700.\n"
      " Total number of observations =    37.\n"
      "\n"
      " D(i,j)   0.10000   0.20000   0.30000   0.40000   0.50000   0.60000   0.70000\n"
      "\n"
      " P(m2)    0.00100   0.01000   0.10000   0.50000   1.00000   0.02000   0.00400\n"
      "\n"
      " P(m4)    0.00200   0.00500   0.20000   0.40000   0.90000   0.03000   0.00400\n"
      "\n"
      " Pmax     0.00200   0.01000   0.20000   0.50000   1.00000   0.03000   0.00400\n"
      "\n"
      " Padj     0.01400   0.07000   1.00000   1.00000   1.00000   0.21000   0.02800\n"
      "\n"
      "\n"
      " F =    2.50000 P(m2) =   0.01000 P(m4) =   0.20000 Pmax =   0.20000\n";
  EXPECT_EQ(written(t), want);
}

// Method 1: lindqvar's two diagnostic lines after the total, the Sign row of each block, G
// and Chi2 with their degrees of freedom, and the empty line that ends the file. No
// adjustment: Padj is Pmax, at least 1 / 10000 in the observed tail, lindqvar's preamble.
TEST(ResultsFile, ContingencyTableWithDiagnosticsAndSummaries) {
  MaxTable t = table(1, 2, 2, 9999, Adjustment::None);
  t.tail = lq::Tail::Observed;
  t.direction = {1, -1, 0, 1};
  t.diag.Dtot = 36;
  t.diag.emptyCells = 1;
  t.df = 1;
  t.statistic = {12, 0, 5, 19};
  t.p2 = {0.0001, 1.0, 0.25, 0.0400};
  t.p4 = {0.0300, 0.5, 0.25, 0.0004};
  t.summaries = {{"G", 5.883634, 0.13, 0.19, 0}, {"Chi2", 1234.5, 0.2, 0.0001, 0}};
  combineModels(t);
  const std::string want =
      header('A', "a.txt") + header('B', "b.txt") + header('C', "c.txt") +
      "\n"
      " Computing method 1.  Permutation models 2 and 4.  N. permutations = 9999.\n"
      " One-tailed test in tail of statistic D(i,j).\n"
      " Probabilities include the Hope correction (true value in EQ).\n"
      " Pmax = max(P(m2), P(m4)); Padj = Pmax adjusted over the   4 cells: none.\n"
      " Tail of the cell tests: observed direction (one-tailed).\n"
      " Smallest possible Padj =   0.00010.\n"
      " Total number of observations =    37.\n"
      " *** Warning: Tot =    37. while Dtot =    36.\n"
      " Number of empty cells (Obs=0) in D =   1\n"
      "\n"
      " D(i,j)  12.00000   0.00000\n"
      " Sign           1        -1\n"
      " P(m2)    0.00010   1.00000\n"
      " P(m4)    0.03000   0.50000\n"
      " Pmax     0.03000   1.00000\n"
      " Padj     0.03000   1.00000\n"
      "\n"
      " D(i,j)   5.00000  19.00000\n"
      " Sign           0         1\n"
      " P(m2)    0.25000   0.04000\n"
      " P(m4)    0.25000   0.00040\n"
      " Pmax     0.25000   0.04000\n"
      " Padj     0.25000   0.04000\n"
      "\n"
      " G    =    5.88363 DF =    1 P(m2) =   0.13000 P(m4) =   0.19000 Pmax =   0.19000\n"
      " Chi2 = 1234.50000 DF =    1 P(m2) =   0.20000 P(m4) =   0.00010 Pmax =   0.20000\n"
      "\n";
  EXPECT_EQ(written(t), want);
}

// Method 6: C's class line follows the empty line after C's header.
TEST(ResultsFile, ClassesOfCAfterTheHeader) {
  MaxTable t = table(6, 2, 1, 99, Adjustment::BenjaminiHochberg);
  t.nclass = 2;
  t.statistic = {0.25, 0.5};
  t.p2 = {0.04, 0.01};
  t.p4 = {0.02, 0.03};
  t.summaries = {{"F", 7.0, 0.05, 0.06, 0}};
  combineModels(t);
  const std::string got = written(t);
  const std::string head = header('C', "c.txt") + "\n Variable C:  2 classes\n Computing method 6.";
  EXPECT_NE(got.find(head), std::string::npos) << got;
  // BH over Pmax 0.04, 0.03: 2 x 0.03 / 1 = 0.06, 2 x 0.04 / 2 = 0.04, then the running min.
  EXPECT_NE(got.find(" Pmax     0.04000\n Padj     0.04000\n"), std::string::npos) << got;
  EXPECT_NE(got.find(" Pmax     0.03000\n Padj     0.04000\n"), std::string::npos) << got;
}

TEST(ResultsFile, UnwritableIsAFailure) {
  const MaxTable t = table(2, 1, 1, 9, Adjustment::Holm);
  EXPECT_THROW(writeResults(t, "/nonexistent/dir/r.txt"), lq::Failure);
  EXPECT_THROW(writeCsv(t, "/nonexistent/dir/t.csv"), lq::Failure);
}

TEST(Csv, OneLinePerCellRowsThenColumns) {
  MaxTable t = table(2, 2, 2, 999999, Adjustment::Holm);
  t.statistic = {0.5, -std::numeric_limits<double>::infinity(), 12000.0,
                 std::numeric_limits<double>::quiet_NaN()};
  t.p2 = {0.000001, 0.5, 1.0, 0.25};
  t.p4 = {0.000002, 0.25, 0.5, 0.1234567};
  t.direction = {1, -1, 1, 0};
  combineModels(t);  // Pmax 0.000002 0.5 1 0.25; Holm: 4 x 0.000002, 3 x 0.25, 2 x 0.5, 1
  maxtest::TempDir dir;
  writeCsv(t, dir.file("t.csv"));
  EXPECT_EQ(dir.read("t.csv"),
            "row,column,statistic,p_model2,p_model4,p_max,p_adjusted,direction,tail\n"
            "1,1,0.50000,0.000001,0.000002,0.000002,0.000008,1,two\n"
            "1,2,-Inf,0.500000,0.250000,0.500000,1.000000,-1,two\n"
            "2,1,12000.00000,1.000000,0.500000,1.000000,1.000000,1,two\n"
            "2,2,NaN,0.250000,0.123457,0.250000,0.750000,0,two\n");
}

// The tail column names what the cells were tested in; homogeneity cells have no direction.
TEST(Csv, TailAndDirectionColumns) {
  const struct {
    int method;
    lq::Tail tail;
    std::vector<int> direction;
    const char* line;
  } cases[] = {
      {1, lq::Tail::Observed, {-1}, "1,1,0.50000,0.10000,0.20000,0.20000,0.20000,-1,observed"},
      {2, lq::Tail::Two, {1}, "1,1,0.50000,0.10000,0.20000,0.20000,0.20000,1,two"},
      {3, lq::Tail::Two, {}, "1,1,0.50000,0.10000,0.20000,0.20000,0.20000,,lower"},
      {6, lq::Tail::Observed, {}, "1,1,0.50000,0.10000,0.20000,0.20000,0.20000,,lower"},
  };
  for (const auto& c : cases) {
    MaxTable t = table(c.method, 1, 1, 99, Adjustment::Holm);
    t.tail = c.tail;
    t.direction = c.direction;
    t.statistic = {0.5};
    t.p2 = {0.1};
    t.p4 = {0.2};
    combineModels(t);
    maxtest::TempDir dir;
    writeCsv(t, dir.file("t.csv"));
    const auto rows = maxtest::lines(dir.read("t.csv"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], c.line) << "method " << c.method;
  }
}

TEST(Csv, TwoDigitColumns) {
  MaxTable t = table(5, 1, 12, 99, Adjustment::None);
  t.statistic.assign(12, 0.5);
  t.p2.assign(12, 0.1);
  t.p4.assign(12, 0.2);
  combineModels(t);
  maxtest::TempDir dir;
  writeCsv(t, dir.file("t.csv"));
  const auto rows = maxtest::lines(dir.read("t.csv"));
  ASSERT_EQ(rows.size(), 13u);
  EXPECT_EQ(rows[12], "1,12,0.50000,0.10000,0.20000,0.20000,0.20000,,lower");
}

TEST(Csv, ProbabilityDecimalsShowOneOverTheNumberOfValues) {
  const struct {
    int nperm, decimals;
  } cases[] = {{1, 5}, {99, 5}, {99999, 5}, {100000, 6}, {999999, 6}, {1000000, 7},
               {2147483647, 10}};
  for (const auto& c : cases) EXPECT_EQ(csvProbabilityDecimals(c.nperm), c.decimals) << c.nperm;
}

}  // namespace
}  // namespace lqmax

// The result report: the layout of a table row, the one-tailed probability of each method,
// and whole reports with and without permutations.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/results_file.h"
#include "stats/report.h"
#include "tests/test_support.h"

namespace {

using Lines = std::vector<std::string>;

// Lets `write` fill a results file in a temporary directory and returns its lines. The file is
// closed before it is read, so that nothing written is still held back.
Lines written(const std::function<void(lq::ResultsFile&)>& write) {
  lqtest::TempDir dir;
  lq::ResultsFile results;
  results.open(dir.file("res.txt"));
  write(results);
  results.close();
  return lqtest::lines(dir.read("res.txt"));
}

// Ten-column fields "       v01", "       v02", ...
std::string field(int n) { return std::string(n < 10 ? "       v0" : "       v") + std::to_string(n); }
std::string fields(int from, int to) {
  std::string s;
  for (int n = from; n <= to; ++n) s += field(n);
  return s;
}

// A positive multiple of seven leaves an empty line after the last full one: 7 and 14 fields end
// in it, 8 and 15 do not. A row without fields is its label alone.
TEST(ReportRow, SevenFieldsALineWithContinuations) {
  struct Case {
    int count;
    Lines lines;
  };
  // A blank and the label padded to six columns; continuation lines start with seven blanks, so
  // their fields stay under those of the first line.
  const std::string head = " Min   ";
  const std::string more(7, ' ');
  const Case cases[] = {
      {0, {head}},
      {1, {head + fields(1, 1)}},
      {6, {head + fields(1, 6)}},
      {7, {head + fields(1, 7), ""}},
      {8, {head + fields(1, 7), more + fields(8, 8)}},
      {14, {head + fields(1, 7), more + fields(8, 14), ""}},
      {15, {head + fields(1, 7), more + fields(8, 14), more + fields(15, 15)}},
      {28, {head + fields(1, 7), more + fields(8, 14), more + fields(15, 21), more + fields(22, 28), ""}},
      {30, {head + fields(1, 7), more + fields(8, 14), more + fields(15, 21), more + fields(22, 28),
            more + fields(29, 30)}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> f;
    for (int n = 1; n <= c.count; ++n) f.push_back(field(n));
    EXPECT_EQ(written([&](lq::ResultsFile& r) { lq::writeTableRow(r, "Min", f.data(), c.count); }),
              c.lines)
        << c.count << " fields";
  }
  // Labels fill exactly six columns.
  const std::string one = field(1);
  EXPECT_EQ(written([&](lq::ResultsFile& r) { lq::writeTableRow(r, "N. LT", &one, 1); }),
            Lines{" N. LT " + one});
  EXPECT_EQ(written([&](lq::ResultsFile& r) { lq::writeTableRow(r, "r(i,j)", &one, 1); }),
            Lines{" r(i,j)" + one});
}

// One cell (row 1, column 1) of a report, with its tallies.
struct Tally {
  const char* name;
  int method, nperm;
  double D, sum;  // sum = Dmoy before the report
  // neq includes the observed value itself, so it is 100 when all 99 permutations are equal. nval
  // matters to methods 3 to 6 and is 0 in the other cases.
  int nlt, neq, nval;
  double mean, prob;
};

// A table of one cell, so that a case needs one number for each tally. box comes before obs, a
// reference into it, because members are initialised in the order of their declaration.
class ReportCell : public ::testing::Test {
 protected:
  void load(const Tally& c) {
    obs.method = c.method, obs.nperm = c.nperm, obs.n3 = 1, obs.n4 = 1;
    obs.D[0][0] = c.D;
    overall.nrow = 1, overall.ncol = 1;
    t->Dmoy[0][0] = c.sum;
    t->Dmin[0][0] = t->Dmax[0][0] = c.D;
    t->nlt[0][0] = c.nlt;
    t->neq[0][0] = c.neq;
    t->nval[0][0] = c.nval;
  }
  lqtest::ObservedBox box;
  lq::Observed& obs = box.obs;
  lq::Overall overall;
  std::unique_ptr<lq::Tallies> t = lqtest::largestTallies();
};

// The observed value is one outcome beside the permutations, so methods 1 and 2 divide by nperm +
// 1: the mean is 520 / 100 = 5.2, the lower tail (10 + 5) / 100. Methods 3 to 6 divide by nval: 40
// / 80 and (3 + 1) / 80. The comparison is exact, so the probabilities are written as arithmetic:
// 1.0 - 95.0 / 100.0 is not the double 0.05.
TEST_F(ReportCell, OneTailedProbabilities) {
  const Tally cases[] = {
      // Method 1: the tail on the observed value's side of the mean; the mean itself is
      // the upper tail.
      {"method 1 below the mean", 1, 99, 3.0, 520.0, 10, 5, 0, 5.2, 15.0 / 100.0},
      {"method 1 above the mean", 1, 99, 7.1, 520.0, 95, 1, 0, 5.2, 1.0 - 95.0 / 100.0},
      {"method 1 at the mean", 1, 99, 5.0, 500.0, 30, 10, 0, 5.0, 1.0 - 30.0 / 100.0},
      // Method 2: the tail of the sign, wherever the mean lies.
      {"method 2 negative above the mean", 2, 99, -0.2, -50.0, 70, 1, 0, -0.5, 71.0 / 100.0},
      {"method 2 positive below the mean", 2, 99, 0.2, 50.0, 10, 1, 0, 0.5, 1.0 - 10.0 / 100.0},
      {"method 2 zero", 2, 99, 0.0, -50.0, 20, 10, 0, -0.5, 1.0 - 20.0 / 100.0},
      {"method 2 negative zero", 2, 99, -0.0, 0.0, 30, 10, 0, 0.0, 1.0 - 30.0 / 100.0},
      {"method 2 all equal, negative", 2, 99, -0.25, -25.0, 0, 100, 0, -0.25, 1.0},
      // Methods 3 to 6: the lower tail, over the values tallied for the cell.
      {"method 3", 3, 99, 0.1, 40.0, 3, 1, 80, 0.5, 4.0 / 80.0},
      {"method 6 never tallied", 6, 99, 0.3, 0.3, 0, 1, 1, 0.3, 1.0},
      {"method 4 all equal", 4, 99, 0.7, 35.0, 0, 50, 50, 0.7, 1.0},
  };
  for (const Tally& c : cases) {
    SCOPED_TRACE(c.name);
    // The call turns the sum in Dmoy into the mean in place, so each case must be loaded afresh.
    load(c);
    lq::meansAndProbabilities(obs, overall, *t, 0);
    EXPECT_EQ(t->Dmoy[0][0], c.mean);
    EXPECT_EQ(t->prob[0], c.prob);
  }
}

TEST_F(ReportCell, WithoutPermutationsTheSumStaysAndOnlyTheStatisticIsWritten) {
  load({"", 2, 0, 0.75, 0.75, 0, 1, 0, 0, 0});
  obs.n4 = 1;
  EXPECT_EQ(written([&](lq::ResultsFile& r) { lq::report(obs, overall, *t, r); }),
            (Lines{"", " r(i,j)   0.75000", ""}));
  EXPECT_EQ(t->Dmoy[0][0], 0.75);
}

// Only permutations strictly below are taken away; equal ones stay in the tail. The observed value
// counts in the divisor, which is 1 without permutations and keeps the result at 0.01 when all 99
// lie below.
TEST(UpperTail, OneMinusTheShareBelow) {
  EXPECT_EQ(lq::upperTailProbability(988, 999), 1.0 - 988.0 / 1000.0);
  EXPECT_EQ(lq::upperTailProbability(0, 0), 1.0);
  EXPECT_EQ(lq::upperTailProbability(99, 99), 1.0 - 99.0 / 100.0);
}

// A whole report from tallies set by hand.
class Report : public ::testing::Test {
 protected:
  void shape(int method, int nperm, int nrow, int ncol) {
    obs.method = method, obs.nperm = nperm;
    obs.n3 = nrow, obs.n4 = ncol;
    overall.nrow = nrow, overall.ncol = ncol;
  }
  // `sum` is the tallied sum, not the mean: 40.0 with nval 80 is reported as Moy 0.50000.
  void cell(int i, int j, double D, double min, double sum, double max, int nlt, int neq, int nval) {
    obs.D[i][j] = D;
    t->Dmin[i][j] = min, t->Dmoy[i][j] = sum, t->Dmax[i][j] = max;
    t->nlt[i][j] = nlt, t->neq[i][j] = neq, t->nval[i][j] = nval;
  }
  Lines run() {
    return written([&](lq::ResultsFile& r) { lq::report(obs, overall, *t, r); });
  }
  lqtest::ObservedBox box;
  lq::Observed& obs = box.obs;
  lq::Overall overall;
  std::unique_ptr<lq::Tallies> t = lqtest::largestTallies();
};

TEST_F(Report, HomogeneityWithPermutations) {
  shape(3, 99, 1, 2);
  cell(0, 0, 0.1, 0.05, 40.0, 0.9, 3, 1, 80);
  cell(0, 1, 0.3, 0.3, 0.3, 0.3, 0, 1, 1);  // a group too small in every permutation
  // The probability of F is its upper tail, 1 - 95 / 100; eqF is printed but does not enter it. In
  // the table, N. GT is what remains of nval: 80 - 3 - 1 = 76.
  overall.F = 8, overall.ltF = 95, overall.eqF = 2;
  const Lines expected = {
      "",
      " D(i,j)   0.10000   0.30000",
      " Min      0.05000   0.30000",
      " Moy      0.50000   0.30000",
      " Max      0.90000   0.30000",
      " N. LT          3         0",
      " N. EQ          1         1",
      " N. GT         76         0",
      " Prob     0.05000   1.00000",
      "",
      " F =    8.00000   Prob. (   99 perm.) =  0.05000",
      " lt(F) =   95   eq(F) =    2",
  };
  EXPECT_EQ(run(), expected);
}

TEST_F(Report, HomogeneityWithoutPermutations) {
  shape(5, 0, 1, 2);
  // The zeros for Min and Max appear nowhere: without permutations the table has only its
  // statistic row, and the probability of F is 1 - 0 / 1.
  cell(0, 0, 0.1, 0, 0.1, 0, 0, 1, 1);
  cell(0, 1, 0.1, 0, 0.1, 0, 0, 1, 1);
  overall.F = 8, overall.ltF = 0, overall.eqF = 1;
  const Lines expected = {
      "",
      " D(i,j)   0.10000   0.10000",
      "",
      " F =    8.00000   Prob. (    0 perm.) =  1.00000",
      " lt(F) =    0   eq(F) =    1",
  };
  EXPECT_EQ(run(), expected);
}

TEST_F(Report, ContingencyWithoutPermutations) {
  shape(1, 0, 2, 2);
  // Only the diagonal is set; the other two cells are expected to print as 0. DF is (2 - 1) * (2 -
  // 1) = 1.
  cell(0, 0, 1, 0, 1, 0, 0, 1, 0);
  cell(1, 1, 1, 0, 1, 0, 0, 1, 0);
  overall.G = 2.772588722239781, overall.Chi2 = 2;
  const Lines expected = {
      "",
      " D(i,j)   1.00000   0.00000",
      "",
      " D(i,j)   0.00000   1.00000",
      "",
      " G    =    2.77259 DF =    1",
      " Chi2 =    2.00000 DF =    1",
      "",
  };
  EXPECT_EQ(run(), expected);
}

// The mean is 2000 / 1000 = 2, equal to D, so Prob is 1 - 10 / 1000 = 0.99. G has 988 permutations
// below it and gets 0.012; Chi2 has none and gets 1.
TEST_F(Report, ContingencySummaryWithPermutations) {
  shape(1, 999, 3, 3);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) cell(i, j, 2, 0, 2000, 5, 10, 990, 0);  // at the mean: upper tail
  overall.G = 12.3456789, overall.ltG = 988;
  overall.Chi2 = 3.5, overall.ltChi2 = 0;
  const Lines lines = run();
  // Three blocks of eight lines and four lines of summary; a wrong count stops here, before the
  // iterators below could run past the end.
  ASSERT_EQ(lines.size(), 3u * 8u + 4u);
  const Lines block = {"",
                       " D(i,j)   2.00000   2.00000   2.00000",
                       " Min      0.00000   0.00000   0.00000",
                       " Moy      2.00000   2.00000   2.00000",
                       " Max      5.00000   5.00000   5.00000",
                       " N. LT         10        10        10",
                       " N. EQ        990       990       990",
                       " Prob     0.99000   0.99000   0.99000"};
  for (int r = 0; r < 3; ++r)
    EXPECT_EQ(Lines(lines.begin() + 8 * r, lines.begin() + 8 * r + 8), block) << "row " << r + 1;
  const Lines summary(lines.end() - 4, lines.end());
  EXPECT_EQ(summary, (Lines{"", " G    =   12.34568 DF =    4 Prob.(  999 perm.) =  0.01200",
                            " Chi2 =    3.50000 DF =    4 Prob.(  999 perm.) =  1.00000", ""}));
}

TEST_F(Report, CorrelationBlocksHaveNoCountAbove) {
  shape(2, 9, 2, 3);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) cell(i, j, -0.5, -1, -2, 1, 0, 1, 0);
  const Lines lines = run();
  // A blank line and seven rows for each block, then one closing blank line: method 2 has no
  // summary.
  ASSERT_EQ(lines.size(), 2u * 8u + 1u);
  const char* labels[] = {"r(i,j)", "Min   ", "Moy   ", "Max   ", "N. LT ", "N. EQ ", "Prob  "};
  for (int r = 0; r < 2; ++r) {
    EXPECT_EQ(lines[8 * r], "");
    for (int k = 0; k < 7; ++k)
      EXPECT_EQ(lines[8 * r + 1 + k].substr(0, 7), std::string(" ") + labels[k]);
  }
  EXPECT_EQ(lines.back(), "");
  // (0 + 1) / 10 in the lower tail, the mean -2 / 10.
  EXPECT_EQ(lines[3], " Moy     -0.20000  -0.20000  -0.20000");
  EXPECT_EQ(lines[7], " Prob     0.10000   0.10000   0.10000");
}

TEST_F(Report, SevenAndEightColumns) {
  // Seven values fill the line exactly, which leaves an empty line before the closing one.
  shape(2, 0, 1, 7);
  for (int j = 0; j < 7; ++j) cell(0, j, 0.5, 0, 0.5, 0, 0, 1, 0);
  std::string values;
  for (int j = 0; j < 7; ++j) values += "   0.50000";
  EXPECT_EQ(run(), (Lines{"", " r(i,j)" + values, "", ""}));

  // The first seven cells stay as set above; only the eighth is new, and it moves to a
  // continuation line.
  shape(2, 0, 1, 8);
  cell(0, 7, 0.25, 0, 0.25, 0, 0, 1, 0);
  EXPECT_EQ(run(), (Lines{"", " r(i,j)" + values, "          0.25000", ""}));
}

TEST_F(Report, ValuesTooWideForTheirFields) {
  shape(2, 0, 1, 5);
  // With five decimals, -999.99999 just fills the ten columns. 12000.00000 and -1000.00000 need
  // eleven, and so does 9999.999996 once rounded to 10000.00000, so these three become asterisks.
  const double D[] = {12000.0, -12.25, -999.99999, 9999.999996, -1000.0};
  for (int j = 0; j < 5; ++j) cell(0, j, D[j], 0, D[j], 0, 0, 1, 0);
  EXPECT_EQ(run(), (Lines{"", " r(i,j)********** -12.25000-999.99999********************", ""}));
}

}  // namespace

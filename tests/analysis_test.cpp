// The analysis driver: its tallies, its progress line and whole runs of every method whose
// results files are known by hand.
//
// The permuted runs rely on the first four draws from 123457, U = 0.96622008, 0.26071078,
// 0.76626223, 0.56933689: shuffling two entries exchanges them when U < 0.5, so of these only
// the second draw exchanges; shuffling four entries with the first three gives (3, 2, 1, 4).
// The other runs use data that no permutation of their model can change, so every permuted
// value equals the observed one.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "stats/compute.h"
#include "stats/tallies.h"
#include "tests/test_support.h"

namespace {

using Lines = std::vector<std::string>;

// ---------------------------------------------------------------------------------------------
// Tallies

TEST(Tallies, TableShapeOfEachMethod) {
  lqtest::ObservedBox box;
  lq::Observed& o = box.obs;
  o.n3 = 3, o.n4 = 4, o.nclass = 6;
  const int expected[7][2] = {{0, 0}, {3, 4}, {3, 4}, {3, 4}, {3, 4}, {1, 6}, {6, 1}};
  for (int method = 1; method <= 6; ++method) {
    o.method = method;
    int nrow = -1, ncol = -1;
    lq::tableShape(o, nrow, ncol);
    EXPECT_EQ(nrow, expected[method][0]) << "method " << method;
    EXPECT_EQ(ncol, expected[method][1]) << "method " << method;
  }
}

TEST(Tallies, PermutationVectorStartsAsTheIdentityOfTheModelsLength) {
  for (int model = 1; model <= 4; ++model) {
    lqtest::ObservedBox box;
    box.obs.model = model, box.obs.n1 = 7, box.obs.n2 = 4;
    for (int& p : box.scratch.perm) p = -1;
    lq::startPermutationVector(box.obs, box.scratch);
    const int k = model <= 2 ? 4 : 7;
    for (int i = 0; i < k; ++i) EXPECT_EQ(box.scratch.perm[i], i + 1) << "model " << model;
    EXPECT_EQ(box.scratch.perm[k], -1) << "model " << model;
  }
}

// Method 3 with three groups: a permutation in which a group has a single observation leaves
// that cell out (its stale value included) while the other cells and F count it.
TEST(Tallies, ACellWhoseGroupIsTooSmallIsLeftOutOfThatPermutation) {
  lqtest::ObservedBox box;
  lq::Observed& o = box.obs;
  o.method = 3, o.n3 = 1, o.n4 = 3;
  o.D[0][0] = 0.2, o.D[0][1] = 0.5, o.D[0][2] = 0.4;
  lq::Overall overall;
  overall.nrow = 1, overall.ncol = 3, overall.F = 2.0;
  auto t = std::make_unique<lq::Tallies>();
  lq::startTallies(o, overall, *t);

  struct Permutation {
    double cells[3];
    unsigned char counts[3];
    double F;
  };
  const Permutation perms[] = {
      {{0.1, -1e9, 0.4}, {1, 0, 1}, 1.5},  // group 2 has one observation; cell 3 equals D
      {{0.3, 0.7, 0.9}, {1, 1, 1}, 2.0},   // F equal to the observed F
      {{-5, -5, -5}, {0, 0, 0}, 1.0},      // no cell counts, F does
  };
  for (const Permutation& p : perms) {
    lq::PermutedStatistics s;
    s.cells = p.cells, s.counts = p.counts, s.F = p.F;
    lq::tallyPermutation(o, s, overall, *t);
  }
  const double sum[3] = {(0.2 + 0.1) + 0.3, 0.5 + 0.7, (0.4 + 0.4) + 0.9};
  const int nval[3] = {3, 2, 3}, nlt[3] = {1, 0, 0}, neq[3] = {1, 1, 2};
  const double min[3] = {0.1, 0.5, 0.4}, max[3] = {0.3, 0.7, 0.9};
  for (int j = 0; j < 3; ++j) {
    SCOPED_TRACE("cell " + std::to_string(j + 1));
    EXPECT_EQ(t->nval[0][j], nval[j]);
    EXPECT_EQ(t->nlt[0][j], nlt[j]);
    EXPECT_EQ(t->neq[0][j], neq[j]);
    EXPECT_EQ(t->Dmin[0][j], min[j]);
    EXPECT_EQ(t->Dmax[0][j], max[j]);
    EXPECT_EQ(t->Dmoy[0][j], sum[j]);
  }
  EXPECT_EQ(overall.ltF, 2);
  EXPECT_EQ(overall.eqF, 2);
}

TEST(Tallies, GAndChi2AreCountedApart) {
  lqtest::ObservedBox box;
  lq::Observed& o = box.obs;
  o.method = 1, o.n3 = 1, o.n4 = 1;
  o.D[0][0] = 3;
  lq::Overall overall;
  overall.nrow = 1, overall.ncol = 1, overall.G = 10, overall.Chi2 = 5;
  auto t = std::make_unique<lq::Tallies>();
  lq::startTallies(o, overall, *t);
  const double G[] = {9, 10, 11, 2}, Chi2[] = {6, 4.999, 5, 1};
  const double cell[] = {3, 3, 4, 1};
  for (int p = 0; p < 4; ++p) {
    lq::PermutedStatistics s;
    s.cells = &cell[p], s.G = G[p], s.Chi2 = Chi2[p];
    lq::tallyPermutation(o, s, overall, *t);
  }
  EXPECT_EQ(overall.ltG, 2);
  EXPECT_EQ(overall.ltChi2, 2);
  EXPECT_EQ(t->neq[0][0], 3);
  EXPECT_EQ(t->nlt[0][0], 1);
  EXPECT_EQ(t->Dmin[0][0], 1.0);
  EXPECT_EQ(t->Dmax[0][0], 4.0);
  EXPECT_EQ(t->Dmoy[0][0], 14.0);
}

// ---------------------------------------------------------------------------------------------
// Whole runs

struct Data {
  int method, n1, n2, n3, n4;
  std::string A, B, C;
};

std::string answers(const Data& d, int model, int nperm) {
  return std::to_string(d.method) + "\n" + std::to_string(d.n1) + " " + std::to_string(d.n2) + " " +
         std::to_string(d.n3) + " " + std::to_string(d.n4) + "\nres.txt\na.txt\nb.txt\nc.txt\n" +
         std::to_string(model) + "\n" + std::to_string(nperm) + "\n0\n";
}

struct Outcome {
  lqtest::RunResult run;
  Lines results;
};

Outcome runAnalysis(const Data& d, int model, int nperm) {
  lqtest::TempDir dir;
  dir.write("a.txt", d.A);
  dir.write("b.txt", d.B);
  dir.write("c.txt", d.C);
  Outcome o;
  o.run = lqtest::runInProcess(dir, answers(d, model, nperm));
  o.results = lqtest::lines(dir.read("res.txt"));
  return o;
}

std::string padded(std::string s, std::size_t width) {
  s.resize(width, ' ');
  return s;
}

// The results file up to the number of observations: the header of the data input, the
// settings line, the preamble and the total.
Lines head(int method, int model, int nperm, const std::string& totalField, int classes = 0) {
  const auto matrix = [](char letter, const char* name) {
    return std::string(" Matrix ") + letter + " = " + padded(name, 32);
  };
  const std::string classLine = " Variable " + std::string(method == 5 ? "B" : "C") + ":  " +
                                std::to_string(classes) + " classes";
  Lines l{matrix('A', "a.txt"), matrix('B', "b.txt")};
  if (method == 5) l.push_back(classLine);
  l.push_back(matrix('C', "c.txt"));
  l.push_back("");
  if (method == 6) l.push_back(classLine);
  const std::string n = std::to_string(nperm);
  l.push_back(" Computing method " + std::to_string(method) + ".  Permutation method " +
              std::to_string(model) + ".  N. permutations =" + std::string(5 - n.size(), ' ') + n + ".");
  if (method >= 3) {
    l.push_back(" D(i,j) = homogeneity statistic = Var(within)/Var(total),");
    l.push_back(" one-tailed test in left-hand tail. If a permutation produces");
    l.push_back(" 0 or 1 observation in a group the homogeneity statistic cannot");
    l.push_back(" be computed; this result is eliminated from the permutations.");
  } else {
    l.push_back(" One-tailed test in tail of statistic D(i,j).");
  }
  l.push_back(" Probabilities include the Hope correction (true value in EQ).");
  l.push_back(" Total number of observations =" + totalField);
  return l;
}

Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Lines kTail = {" Real time spent:      1.50 seconds"};

void expectResults(const Data& d, int model, int nperm, const Lines& expected) {
  const Outcome o = runAnalysis(d, model, nperm);
  ASSERT_EQ(o.run.status, 0) << o.run.err;
  EXPECT_EQ(o.results, expected);
  EXPECT_NE(o.run.out.find(" End of the program.\n"), std::string::npos);
}

// Two species, two stations: species 1 of class 1 at station 1 of class 1, species 2 of class
// 2 at station 2 of class 2. D = (1, 0; 0, 1), E = 0.5 in every cell: Chi2 = 2, G = 4 ln 2.
const Data kDiagonal{1, 2, 2, 2, 2, "1 0\n0 1\n", "1 0\n0 1\n", "1 0\n0 1\n"};

TEST(Analysis, ContingencyWithoutPermutations) {
  expectResults(kDiagonal, 1, 0,
                head(1, 1, 0, "     2.") +
                    Lines{" Number of empty cells (Obs=0) in D =   2",
                          "", " D(i,j)   1.00000   0.00000",
                          "", " D(i,j)   0.00000   1.00000",
                          "",
                          " G    =    2.77259 DF =    1",
                          " Chi2 =    2.00000 DF =    1",
                          ""} +
                    kTail);
}

// Model 1, two permutations. The first keeps species 1 at station 1 and moves species 2 to
// station 1: D' = (1, 1; 0, 0), whose zero row gives G' = Chi2' = 0 (and no line: only the
// observed table is reported). The second starts from that arrangement and keeps it, which
// moves species 1 to station 2: D' = (0, 1; 1, 0), whose G and Chi2 are the observed ones
// added in another order of equal terms.
TEST(Analysis, ContingencyUnderModel1WithTwoPermutations) {
  expectResults(kDiagonal, 1, 2,
                head(1, 1, 2, "     2.") +
                    Lines{" Number of empty cells (Obs=0) in D =   2",
                          "",
                          " D(i,j)   1.00000   0.00000",
                          " Min      0.00000   0.00000",
                          " Moy      0.66667   0.66667",
                          " Max      1.00000   1.00000",
                          " N. LT          1         0",
                          " N. EQ          2         1",
                          " Prob     0.66667   0.33333",
                          "",
                          " D(i,j)   0.00000   1.00000",
                          " Min      0.00000   0.00000",
                          " Moy      0.33333   0.33333",
                          " Max      1.00000   1.00000",
                          " N. LT          0         2",
                          " N. EQ          2         1",
                          " Prob     0.66667   0.33333",
                          "",
                          " G    =    2.77259 DF =    1 Prob.(    2 perm.) =  0.66667",
                          " Chi2 =    2.00000 DF =    1 Prob.(    2 perm.) =  0.66667",
                          ""} +
                    kTail);
}

// All four cells present and one behaviour: D = 2 while the table total is 2 of 4 observations.
TEST(Analysis, ContingencyTotalMismatchIsReported) {
  const Data d{1, 2, 2, 1, 1, "1 1\n1 1\n", "1\n0\n", "1 1\n"};
  expectResults(d, 1, 0,
                head(1, 1, 0, "     4.") +
                    Lines{" *** Warning: Tot =     4. while Dtot =     2.",
                          "", " D(i,j)   2.00000",
                          "",
                          " G    =    0.00000 DF =    0",
                          " Chi2 =    0.00000 DF =    0",
                          ""} +
                    kTail);
}

// One station under model 2: every permutation is the observed data.
TEST(Analysis, ContingencyWithASingleStationUnderModel2) {
  const Data d{1, 3, 1, 1, 2, "1\n1\n1\n", "1 0\n1 0\n0 1\n", "1\n"};
  expectResults(d, 2, 99,
                head(1, 2, 99, "     3.") +
                    Lines{"",
                          " D(i,j)   2.00000   1.00000",
                          " Min      2.00000   1.00000",
                          " Moy      2.00000   1.00000",
                          " Max      2.00000   1.00000",
                          " N. LT          0         0",
                          " N. EQ        100       100",
                          " Prob     1.00000   1.00000",
                          "",
                          " G    =    0.00000 DF =    0 Prob.(   99 perm.) =  1.00000",
                          " Chi2 =    0.00000 DF =    0 Prob.(   99 perm.) =  1.00000",
                          ""} +
                    kTail);
}

// Species 1 only at station 1, species 2 only at station 2; B = (0, 1), C = (5, 7):
// r = 0.9999999999999999. Exchanging the stations negates every term: r' = -r exactly.
const Data kCorrelation{2, 2, 2, 1, 1, "1 0\n0 1\n", "0\n1\n", "5 7\n"};

TEST(Analysis, CorrelationWithoutPermutations) {
  expectResults(kCorrelation, 1, 0,
                head(2, 1, 0, "     2.") + Lines{"", " r(i,j)   1.00000", ""} + kTail);
}

// Model 2, four permutations: the first keeps the stations, the second exchanges them and
// the last two keep that exchange. Values r, r, -r, -r, -r: the sum r + r - r - r - r = -r.
TEST(Analysis, CorrelationUnderModel2WithFourPermutations) {
  expectResults(kCorrelation, 2, 4,
                head(2, 2, 4, "     2.") +
                    Lines{"",
                          " r(i,j)   1.00000",
                          " Min     -1.00000",
                          " Moy     -0.20000",
                          " Max      1.00000",
                          " N. LT          3",
                          " N. EQ          2",
                          " Prob     0.40000",
                          ""} +
                    kTail);
}

// Model 3, two permutations: the first exchanges the species at station 2 only, leaving
// species 1 at both stations (B constant over the presences: r' = 0); the second starts from
// that and exchanges them at station 1 as well: r' = -r. Values r, 0, -r.
TEST(Analysis, CorrelationUnderModel3WithTwoPermutations) {
  expectResults(kCorrelation, 3, 2,
                head(2, 3, 2, "     2.") +
                    Lines{"",
                          " r(i,j)   1.00000",
                          " Min     -1.00000",
                          " Moy      0.00000",
                          " Max      1.00000",
                          " N. LT          2",
                          " N. EQ          1",
                          " Prob     0.33333",
                          ""} +
                    kTail);
}

// The homogeneity example in the four methods: groups y = 1, 3 and y = 5, 7 with D = 0.1 and
// F = 8. Each method has a model that only lets the two groups trade places, which changes
// no value: method 3 and 5 classify species (model 4 moves whole species), methods 4 and 6
// classify stations (model 2 moves whole stations).
struct Homogeneity {
  Data data;
  int invariantModel, classes;
  bool column;  // the groups lie in one column (methods 4, 6) rather than one row
};

const Homogeneity kHomogeneity[] = {
    {{3, 2, 4, 1, 2, "1 1 0 0\n0 0 1 1\n", "1 0\n0 1\n", "1 3 5 7\n"}, 4, 0, false},
    {{4, 4, 2, 2, 1, "1 0\n1 0\n0 1\n0 1\n", "1\n3\n5\n7\n", "1 0\n0 1\n"}, 2, 0, true},
    {{5, 2, 4, 1, 1, "1 1 0 0\n0 0 1 1\n", "1\n2\n", "1 3 5 7\n"}, 4, 2, false},
    {{6, 4, 2, 1, 1, "1 0\n1 0\n0 1\n0 1\n", "1\n3\n5\n7\n", "1 2\n"}, 2, 2, true},
};

// Rows of one block of the result table, each with the same value in every cell.
Lines block(int cells, const Lines& rows) {
  Lines out{""};
  for (const std::string& row : rows) {
    std::string line = row.substr(0, 7);
    for (int j = 0; j < cells; ++j) line += row.substr(7);
    out.push_back(line);
  }
  return out;
}

TEST(Analysis, HomogeneityWithoutPermutations) {
  for (const Homogeneity& h : kHomogeneity) {
    SCOPED_TRACE("method " + std::to_string(h.data.method));
    const Lines rows{" D(i,j)   0.10000"};
    const Lines table = h.column ? block(1, rows) + block(1, rows) : block(2, rows);
    expectResults(h.data, 1, 0,
                  head(h.data.method, 1, 0, "     4.", h.classes) + table +
                      Lines{"", " F =    8.00000   Prob. (    0 perm.) =  1.00000",
                            " lt(F) =    0   eq(F) =    1"} +
                      kTail);
  }
}

TEST(Analysis, HomogeneityUnderAModelThatChangesNoValue) {
  for (const Homogeneity& h : kHomogeneity) {
    SCOPED_TRACE("method " + std::to_string(h.data.method));
    const Lines rows{" D(i,j)   0.10000", " Min      0.10000", " Moy      0.10000",
                     " Max      0.10000", " N. LT          0", " N. EQ        100",
                     " N. GT          0", " Prob     1.00000"};
    const Lines table = h.column ? block(1, rows) + block(1, rows) : block(2, rows);
    expectResults(h.data, h.invariantModel, 99,
                  head(h.data.method, h.invariantModel, 99, "     4.", h.classes) + table +
                      Lines{"", " F =    8.00000   Prob. (   99 perm.) =  1.00000",
                            " lt(F) =    0   eq(F) =  100"} +
                      kTail);
  }
}

// Method 5, model 2, one permutation: stations (3, 2, 1, 4) put species 1 at y = 3, 5
// (SS = 2, D' = 0.1) and species 2 at y = 1, 7 (SS = 18, D' = 0.9); ScIntra = ScTotal, F' = 0.
TEST(Analysis, HomogeneityUnderModel2WithOnePermutation) {
  const Data& d = kHomogeneity[2].data;
  expectResults(d, 2, 1,
                head(5, 2, 1, "     4.", 2) +
                    Lines{"",
                          " D(i,j)   0.10000   0.10000",
                          " Min      0.10000   0.10000",
                          " Moy      0.10000   0.50000",
                          " Max      0.10000   0.90000",
                          " N. LT          0         0",
                          " N. EQ          2         1",
                          " N. GT          0         1",
                          " Prob     1.00000   0.50000",
                          "",
                          " F =    8.00000   Prob. (    1 perm.) =  0.50000",
                          " lt(F) =    1   eq(F) =    1"} +
                    kTail);
}

// Method 5, model 3, one permutation. Observed: class 1 at y = 1, 3 and class 2 at y = 3, 5
// over ScTotal = 8: D = 0.25, 0.25 and F = 2. The permutation keeps station 1 and exchanges
// the species at stations 2 and 3: species 1 at all three stations (SS = 8, D' = 1), species 2
// at station 2 alone, so class 2 is left out of it; kk = 1 and F' = 0.
TEST(Analysis, HomogeneityGroupLeftWithOneObservation) {
  const Data d{5, 2, 3, 1, 1, "1 1 0\n0 1 1\n", "1\n2\n", "1 3 5\n"};
  expectResults(d, 3, 1,
                head(5, 3, 1, "     4.", 2) +
                    Lines{"",
                          " D(i,j)   0.25000   0.25000",
                          " Min      0.25000   0.25000",
                          " Moy      0.62500   0.25000",
                          " Max      1.00000   0.25000",
                          " N. LT          0         0",
                          " N. EQ          1         1",
                          " N. GT          1         0",
                          " Prob     0.50000   1.00000",
                          "",
                          " F =    2.00000   Prob. (    1 perm.) =  0.50000",
                          " lt(F) =    1   eq(F) =    1"} +
                    kTail);
}

// A group with a single observation in the observed data has no statistic, so it is not
// tested: whatever the permutations give it, it keeps its start (the unwritten 0, nval 1,
// Prob 1). Observed: group 1 at y = 1, 3 and group 2 at y = 5 alone, ScTotal = 8: D = 0.25
// and 0, kk = 1, F = 0. Two permutations of the two entries the model moves: the first keeps
// them, the second exchanges them, which puts y = 1, 3 in group 2 (D' = 0.25, counted before
// as a value above the 0 and giving Prob 0.5) and y = 5 alone in group 1 (left out).
struct SingleObservationGroup {
  Data data;
  int model, classes;
  bool column;
};

const SingleObservationGroup kSingleObservationGroup[] = {
    {{3, 2, 4, 1, 2, "1 1 0 0\n0 0 1 0\n", "1 0\n0 1\n", "1 3 5 7\n"}, 4, 0, false},
    {{4, 4, 2, 2, 1, "1 0\n1 0\n0 1\n0 0\n", "1\n3\n5\n7\n", "1 0\n0 1\n"}, 2, 0, true},
    {{5, 2, 4, 1, 1, "1 1 0 0\n0 0 1 0\n", "1\n2\n", "1 3 5 7\n"}, 4, 2, false},
    {{6, 4, 2, 1, 1, "1 0\n1 0\n0 1\n0 0\n", "1\n3\n5\n7\n", "1 2\n"}, 2, 2, true},
};

TEST(Analysis, GroupWithOneObservedObservationIsNotTested) {
  const char* labels[] = {"D(i,j)", "Min", "Moy", "Max", "N. LT", "N. EQ", "N. GT", "Prob"};
  const char* tested[] = {"   0.25000", "   0.25000", "   0.25000", "   0.25000",
                          "         0", "         2", "         0", "   1.00000"};
  const char* single[] = {"   0.00000", "   0.00000", "   0.00000", "   0.00000",
                          "         0", "         1", "         0", "   1.00000"};
  const auto rows = [&](std::vector<const char* const*> cells) {
    Lines out{""};
    for (int r = 0; r < 8; ++r) {
      std::string line = " " + padded(labels[r], 6);
      for (const char* const* cell : cells) line += cell[r];
      out.push_back(line);
    }
    return out;
  };
  for (const SingleObservationGroup& g : kSingleObservationGroup) {
    SCOPED_TRACE("method " + std::to_string(g.data.method));
    const Lines table = g.column ? rows({tested}) + rows({single}) : rows({tested, single});
    expectResults(g.data, g.model, 2,
                  head(g.data.method, g.model, 2, "     3.", g.classes) + table +
                      Lines{"", " F =    0.00000   Prob. (    2 perm.) =  1.00000",
                            " lt(F) =    0   eq(F) =    3"} +
                      kTail);
  }
}

// No code of 1 or more: method 5 has a table of no column, each row its label alone; method 6
// has no row at all. F is 0 for the data and for every permutation.
TEST(Analysis, HomogeneityWithNoClass) {
  const Data five{5, 2, 4, 1, 1, "1 1 0 0\n0 0 1 1\n", "0\n0.5\n", "1 3 5 7\n"};
  const Lines summary{"", " F =    0.00000   Prob. (    3 perm.) =  1.00000",
                      " lt(F) =    0   eq(F) =    4"};
  expectResults(five, 1, 3,
                head(5, 1, 3, "     4.", 0) +
                    Lines{"", " D(i,j)", " Min   ", " Moy   ", " Max   ", " N. LT ", " N. EQ ",
                          " N. GT ", " Prob  "} +
                    summary + kTail);
  const Data six{6, 4, 2, 1, 1, "1 0\n1 0\n0 1\n0 1\n", "1\n3\n5\n7\n", "0.5 -2\n"};
  expectResults(six, 1, 3, head(6, 1, 3, "     4.", 0) + summary + kTail);
}

TEST(Analysis, WrongShapeStopsAfterTheTotal) {
  const Data d{3, 2, 2, 2, 1, "1 0\n0 1\n", "1\n1\n", "1 2\n3 4\n"};
  const Outcome o = runAnalysis(d, 1, 10);
  EXPECT_EQ(o.run.status, 0);
  EXPECT_EQ(o.results, head(3, 1, 10, "     2."));
  EXPECT_NE(o.run.out.find("\n Meth. 3: n3 > 1\n"), std::string::npos);
  EXPECT_EQ(o.run.out.find("N. permutations ="), std::string::npos);
  EXPECT_EQ(o.run.out.find("End of the program."), std::string::npos);
}

TEST(Analysis, TotalOfThirtySevenPresences) {
  std::string A, B;
  for (int i = 0; i < 40; ++i) A += i < 37 ? "1\n" : "0\n", B += std::to_string(i % 5) + "\n";
  const Outcome o = runAnalysis({2, 40, 1, 1, 1, A, B, "3\n"}, 1, 0);
  ASSERT_EQ(o.run.status, 0) << o.run.err;
  ASSERT_GE(o.results.size(), 8u);
  EXPECT_EQ(o.results[7], " Total number of observations =    37.");
}

// The console between the two times of day: an empty line, the progress line with 0, its
// rewrites in place before the permutations they announce, and the final rewrite.
TEST(Analysis, ProgressLineSchedule) {
  const auto line = [](int n) {
    const std::string digits = std::to_string(n);
    return " N. permutations =" + std::string(7 - digits.size(), ' ') + digits;
  };
  struct Case {
    int nperm;
    std::vector<int> rewrites;
  };
  const Case cases[] = {
      {0, {0}},
      {250, {100, 200, 250}},
      {1000, {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1000}},
      {1001, {1000, 1001}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.nperm) + " permutations");
    std::string expected = "\n" + line(0);
    for (int n : c.rewrites) expected += "\r" + line(n);
    expected += "\n";
    const Outcome o = runAnalysis(kCorrelation, 1, c.nperm);
    ASSERT_EQ(o.run.status, 0) << o.run.err;
    const std::string start = " Time:10:00:00\n", end = " Time:10:00:01\n";
    const std::size_t from = o.run.out.find(start), to = o.run.out.find(end);
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    EXPECT_EQ(o.run.out.substr(from + start.size(), to - from - start.size()), expected);
  }
}

}  // namespace

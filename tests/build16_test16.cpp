// The 16-bit DOS build seen through its dialogue: carriage control on the console, the stop
// line at the normal end, empty file names asked again, its workspace limits, the "N. GT" row
// of reals, and the extended evaluation where it decides an equality tally.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

using lqtest::TempDir;

std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  return text;
}

std::string pad32(const std::string& name) {
  std::string field = name;
  field.resize(32, ' ');
  return field;
}

// ---------------------------------------------------------------------------------------------
// A method 5 run: three species of classes 1, 2 and 3 over five stations, one permutation of
// whole stations (model 2), then the export. The permutation is the one of the generator's
// worked example, (1, 4, 3, 2, 5): stations 2 and 4 exchange their columns of A.
//
//   C(1, .) = 1 2 10 11 12
//   species 1 (class 1) at stations 1, 2    -> after the permutation at 1, 4
//   species 2 (class 2) at stations 3, 4, 5 -> after the permutation at 2, 3, 5
//   species 3 (class 3) at station 5        -> stays at 5 (a single observation)
//
// Observed: total 6, sum of y 48, sum of squares 514, ScTotal = 514 - 48*48/6 = 130.
//   class 1 {1, 2}: SS = 5 - 9/2 = 0.5, D = 0.5/130 = 0.0038462
//   class 2 {10, 11, 12}: SS = 365 - 33*33/3 = 2, D = 2/130 = 0.0153846
//   class 3: one observation, D(1,3) never written (0), never tallied
//   ScIntra = 2.5, kk = 2, F = (130 - 2.5) * (6 - 2) / 2.5 / 1 = 204
// Permuted: y over all presences is the same multiset, so ScTotal = 130.
//   class 1 {1, 11}: SS = 122 - 144/2 = 50, D' = 50/130 = 0.3846154
//   class 2 {2, 10, 12}: SS = 248 - 576/3 = 56, D' = 56/130 = 0.4307692
//   F' = (130 - 106) * 4 / 106 = 0.906 < 204: lt(F) = 1, eq(F) = 1, Prob = 1 - 1/2
// Cells 1 and 2: nval = 2, nlt = 0, neq = 1, so N. GT = 1; Moy = (0.5 + 50)/260 = 0.1942308
// and (2 + 56)/260 = 0.2230769; Prob = 1/2. Cell 3: nval = 1, N. GT = 0, Prob = 1.
void writeMethod5(const TempDir& dir) {
  dir.write("a.txt", "1 1 0 0 0\n0 0 1 1 1\n0 0 0 0 1\n");
  dir.write("b.txt", "1\n2\n3\n");
  dir.write("c.txt", "1 2 10 11 12\n");
}

const char* kMethod5Answers = "5\n3 5 1 1\nres.txt\na.txt\nb.txt\nc.txt\n2\n1\n1\ninfl.txt\n";

// The console of that run: every line of the dialogue without its leading blank.
std::vector<std::string> method5Console() {
  return {
      "Computing fourth-corner statistics (Quorvand et al., Ecology, 1996).",
      "",
      "The data files must be presented as follows:",
      "",
      "Matrix A (n1xn2): rows = species, col. = stations; 0/1 only.",
      "Matrix B (n1xn4): rows = species, col. = behaviours.",
      "Matrix C (n3xn2): rows = habitat var., col. = stations.",
      "",
      "Choose a computation method:",
      "(1) B and C = nominal var. (disjunctive coding): contingency",
      "(2) Correlations between B and C (several quantitative var.)",
      "(3) F: B= nominal (disjunctive coding), C= 1 quantitative var.",
      "(4) F: B= 1 quantitative var., C= nominal (disjunctive coding)",
      "(5) F: B= 1 nominal var. (1 column), C= 1 quantitative var.",
      "(6) F: B= 1 quantitative var., C= 1 nominal var. (1 row only)",
      "(0) Quit the program.",
      "Type n1, n2, n3, n4.",
      "",
      "Name to be given to the file of results ?",
      "Name of input data file A (n1xn2) ?",
      "Name of input data file B (n1xn4) ?",
      "Variable B:  3 classes",
      "Name of input data file C (n3xn2) ?",
      "The input data matrices have been read.",
      "",
      "Permutation model? (1 to 4; see Ecology paper)",
      "(1) Permute columns, independently within each row of A",
      "(2) Permute whole columns of A at random",
      "(3) Permute rows, independently within each column of A",
      "(4) Permute whole rows of A at random",
      "(0) Quit the program.",
      "",
      "How many permutations? (ex. 99, 999, 9999...)",
      "",
      "Time:10:00:00",
      "",
      "N. permutations =      0\rN. permutations =      1",
      "Time:10:00:01",
      "Real time spent:      1.50 seconds",
      "",
      "Write the inflated data matrix to a file?",
      "(0) No, (1) Yes.",
      "Name of the file containing the inflated matrix?",
      // The count's 6-column field loses its first column like any other line.
      "    6 rows; C = first  1 col., B = last  1 col.",
      "",
      "End of the program.",
      "Stop - Program terminated.",
  };
}

// The results file keeps every leading blank.
std::vector<std::string> method5Results() {
  return {
      " Matrix A = " + pad32("a.txt"),
      " Matrix B = " + pad32("b.txt"),
      " Variable B:  3 classes",
      " Matrix C = " + pad32("c.txt"),
      "",
      " Computing method 5.  Permutation method 2.  N. permutations =    1.",
      " D(i,j) = homogeneity statistic = Var(within)/Var(total),",
      " one-tailed test in left-hand tail. If a permutation produces",
      " 0 or 1 observation in a group the homogeneity statistic cannot",
      " be computed; this result is eliminated from the permutations.",
      " Probabilities include the Hope correction (true value in EQ).",
      " Total number of observations =     6.",
      "",
      " D(i,j)   0.00385   0.01538   0.00000",
      " Min      0.00385   0.01538   0.00000",
      " Moy      0.19423   0.22308   0.00000",
      " Max      0.38462   0.43077   0.00000",
      " N. LT          0         0         0",
      " N. EQ          1         1         1",
      " N. GT       1.00      1.00      0.00",
      " Prob     0.50000   0.50000   1.00000",
      "",
      " F =  204.00000   Prob. (    1 perm.) =  0.50000",
      " lt(F) =    1   eq(F) =    1",
      " Real time spent:      1.50 seconds",
  };
}

const char* kMethod5Inflated =
    "    1.00    1.00\n"
    "    2.00    1.00\n"
    "   10.00    2.00\n"
    "   11.00    2.00\n"
    "   12.00    2.00\n"
    "   12.00    3.00\n";

TEST(Build16Dialogue, ConsoleDropsTheCarriageControlAndTheResultsFileKeepsIt) {
  TempDir dir;
  writeMethod5(dir);
  const auto r = lqtest::runInProcess(dir, kMethod5Answers);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, joinLines(method5Console()));
  EXPECT_EQ(dir.read("res.txt"), joinLines(method5Results()));
  EXPECT_EQ(dir.read("infl.txt"), kMethod5Inflated);
}

TEST(Build16Dialogue, TheBuiltProgramShowsTheSameConsole) {
  TempDir dir;
  writeMethod5(dir);
  const auto r = lqtest::runExecutable(dir, kMethod5Answers);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // The executable reads the real clock: compare everything but the two time lines and the
  // elapsed time.
  auto expected = method5Console();
  auto got = lqtest::lines(r.out);
  ASSERT_EQ(got.size(), expected.size()) << r.out;
  for (std::size_t i = 0; i < got.size(); ++i) {
    const std::string& e = expected[i];
    if (e.rfind("Time:", 0) == 0 || e.rfind("Real time spent:", 0) == 0) {
      EXPECT_EQ(got[i].substr(0, e.find(':') + 1), e.substr(0, e.find(':') + 1)) << i;
      continue;
    }
    EXPECT_EQ(got[i], e) << "console line " << i + 1;
  }
  auto results = lqtest::lines(dir.read("res.txt"));
  auto expectedResults = method5Results();
  ASSERT_EQ(results.size(), expectedResults.size());
  results.pop_back(), expectedResults.pop_back();  // the elapsed time
  EXPECT_EQ(results, expectedResults);
  EXPECT_EQ(dir.read("infl.txt"), kMethod5Inflated);
}

// ---------------------------------------------------------------------------------------------
// The progress line: the counts rewritten in place after a carriage return, each without the
// carriage-control blank, and one line end after the final report.

struct ProgressCase {
  int nperm;
  std::string bytes;  // between the empty line before it and the next line
};

void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.nperm << " permutations"; }

class Build16Progress : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(Build16Progress, RewritesTheLineInPlaceWithoutItsBlank) {
  TempDir dir;
  // Method 2 on a small table: two species, three stations.
  dir.write("a.txt", "1 1 0\n0 1 1\n");
  dir.write("b.txt", "1\n4\n");
  dir.write("c.txt", "2 5 3\n");
  const auto r = lqtest::runInProcess(
      dir, "2\n2 3 1 1\nres.txt\na.txt\nb.txt\nc.txt\n1\n" + std::to_string(GetParam().nperm) +
               "\n0\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string before = "Time:10:00:00\n\n";
  const std::size_t at = r.out.find(before);
  ASSERT_NE(at, std::string::npos) << r.out;
  const std::size_t start = at + before.size();
  const std::size_t end = r.out.find('\n', start);
  EXPECT_EQ(r.out.substr(start, end - start), GetParam().bytes);
  EXPECT_EQ(r.out.substr(end + 1, 14), "Time:10:00:01\n");
}

const char* kP = "N. permutations =";

INSTANTIATE_TEST_SUITE_P(
    Counts, Build16Progress,
    ::testing::Values(
        ProgressCase{0, std::string(kP) + "      0\r" + kP + "      0"},
        ProgressCase{250, std::string(kP) + "      0\r" + kP + "    100\r" + kP + "    200\r" +
                              kP + "    250"},
        ProgressCase{1000,
                     [] {
                       std::string s = std::string(kP) + "      0";
                       for (int i = 100; i <= 1000; i += 100) {
                         std::ostringstream o;
                         o << "\r" << kP << std::string(i < 1000 ? 4 : 3, ' ') << i;
                         s += o.str();
                       }
                       return s + "\r" + kP + "   1000";
                     }()},
        ProgressCase{1001, std::string(kP) + "      0\r" + kP + "   1000\r" + kP + "   1001"}));

// ---------------------------------------------------------------------------------------------
// "Stop - Program terminated." ends a normal run only; a stop message is the last line.

struct StopCase {
  std::string name;
  std::string answers;
  int method;              // which data set to write (0: none)
  std::string lastLine;    // the last console line
  std::vector<std::string> files;  // what the run leaves in the directory
};

void writeSmall(const TempDir& dir, int method) {
  switch (method) {
    case 5:  // two species over four stations, one C row
      dir.write("a.txt", "1 1 0 0\n0 0 1 1\n");
      dir.write("b.txt", "1\n2\n");
      dir.write("c.txt", "1 3 5 7\n");
      dir.write("c2.txt", "1 3 5 7\n2 2 2 2\n");
      dir.write("b6.txt", "1\n6\n");
      break;
    case 6:
      dir.write("a.txt", "1 1 0 0\n0 0 1 1\n");
      dir.write("b.txt", "1.5\n2.5\n");
      dir.write("c.txt", "1 6 2 2\n");
      break;
    default:
      break;
  }
}

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class Build16Stop : public ::testing::TestWithParam<StopCase> {};

TEST_P(Build16Stop, TheStopLineFollowsOnlyTheNormalEnd) {
  const StopCase& c = GetParam();
  TempDir dir;
  writeSmall(dir, c.method);
  const auto before = dir.files();
  const auto r = lqtest::runInProcess(dir, c.answers);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const auto shown = lqtest::lines(r.out);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), c.lastLine);
  const bool normalEnd = c.lastLine == "Stop - Program terminated.";
  EXPECT_EQ(r.out.find("Stop - Program terminated.") != std::string::npos, normalEnd);
  if (normalEnd) {
    EXPECT_EQ(shown[shown.size() - 2], "End of the program.");
  }
  std::vector<std::string> made;
  for (const auto& f : dir.files())
    if (std::find(before.begin(), before.end(), f) == before.end()) made.push_back(f);
  EXPECT_EQ(made, c.files);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, Build16Stop,
    ::testing::Values(
        StopCase{"QuitAtMethod", "0\n", 0, "End of the program.", {}},
        StopCase{"QuitAtModel", "5\n2 4 1 1\nres.txt\na.txt\nb.txt\nc.txt\n0\n", 5,
                 "End of the program.", {"res.txt"}},
        StopCase{"MatrixTooLarge", "5\n251 4 1 1\n", 5,
                 "Matrix too large. Redimension the program.", {}},
        StopCase{"TooManyClassesInB", "5\n2 4 1 1\nres.txt\na.txt\nb6.txt\n", 5,
                 "Too many classes in B. Redimension the program.", {"res.txt"}},
        StopCase{"TooManyClassesInC", "6\n2 4 1 1\nres.txt\na.txt\nb.txt\nc.txt\n", 6,
                 "Too many classes in C. Redimension the program.", {"res.txt"}},
        StopCase{"WrongShape", "5\n2 4 2 1\nres.txt\na.txt\nb.txt\nc2.txt\n1\n9\n", 5,
                 "Meth. 5: n3 > 1", {"res.txt"}},
        StopCase{"NormalEndWithoutExport",
                 "5\n2 4 1 1\nres.txt\na.txt\nb.txt\nc.txt\n1\n9\n0\n", 5,
                 "Stop - Program terminated.", {"res.txt"}},
        StopCase{"NormalEndAfterExport",
                 "5\n2 4 1 1\nres.txt\na.txt\nb.txt\nc.txt\n1\n9\n1\ninfl.txt\n", 5,
                 "Stop - Program terminated.", {"infl.txt", "res.txt"}}),
    [](const auto& paramInfo) { return paramInfo.param.name; });

TEST(Build16Stop, AnErrorReportNamesTheBuildAndShowsNoStopLine) {
  TempDir dir;
  writeSmall(dir, 5);
  const auto r = lqtest::runExecutable(dir, "5\n2 4 1 1\nres.txt\nmissing.txt\n");
  EXPECT_EQ(r.status, 1);
  const auto err = lqtest::lines(r.err);
  ASSERT_EQ(err.size(), 1u) << r.err;
  EXPECT_EQ(err[0].rfind("lindqvar16: error: ", 0), 0u) << err[0];
  EXPECT_EQ(r.out.find("End of the program."), std::string::npos);
  EXPECT_EQ(r.out.find("Stop - Program terminated."), std::string::npos);
  EXPECT_EQ(lqtest::lines(dir.read("res.txt")), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------------------------
// An empty file name is asked again: the question is shown once more and the run goes on as
// if the name had been typed the first time.

struct EmptyNameCase {
  std::string name;
  std::string question;  // the console line of the question
  int answerLine;        // the answer line (0-based) that the empty lines come before
  std::string empties;   // what is typed before the name
};

void PrintTo(const EmptyNameCase& c, std::ostream* os) { *os << c.name; }

class Build16EmptyName : public ::testing::TestWithParam<EmptyNameCase> {};

TEST_P(Build16EmptyName, TheQuestionIsAskedAgain) {
  const EmptyNameCase& c = GetParam();
  TempDir dir;
  writeMethod5(dir);
  auto answers = lqtest::lines(kMethod5Answers);
  answers[c.answerLine] = c.empties + answers[c.answerLine];
  const auto r = lqtest::runInProcess(dir, joinLines(answers));
  ASSERT_EQ(r.status, 0) << r.err;

  const int asks = static_cast<int>(lqtest::lines(c.empties).size()) + 1;
  std::vector<std::string> expected;
  for (const auto& line : method5Console()) {
    expected.push_back(line);
    if (line == c.question)
      for (int i = 1; i < asks; ++i) expected.push_back(line);
  }
  EXPECT_EQ(r.out, joinLines(expected));
  EXPECT_EQ(dir.read("res.txt"), joinLines(method5Results()));
  EXPECT_EQ(dir.read("infl.txt"), kMethod5Inflated);
}

INSTANTIATE_TEST_SUITE_P(
    Questions, Build16EmptyName,
    ::testing::Values(
        EmptyNameCase{"Results", "Name to be given to the file of results ?", 2, "\n"},
        EmptyNameCase{"InputA", "Name of input data file A (n1xn2) ?", 3, "\n"},
        EmptyNameCase{"InputB", "Name of input data file B (n1xn4) ?", 4, "\n"},
        EmptyNameCase{"InputC", "Name of input data file C (n3xn2) ?", 5, "\n"},
        EmptyNameCase{"Export", "Name of the file containing the inflated matrix?", 9, "\n"},
        // Trailing blanks are not part of a name: a line of blanks is an empty name.
        EmptyNameCase{"BlanksOnly", "Name of input data file A (n1xn2) ?", 3, "   \t \n"},
        EmptyNameCase{"SeveralTimes", "Name to be given to the file of results ?", 2,
                      "\n\n  \n"}),
    [](const auto& paramInfo) { return paramInfo.param.name; });

TEST(Build16EmptyName, EndOfInputAfterAnEmptyNameIsAnErrorReport) {
  TempDir dir;
  writeMethod5(dir);
  const auto r = lqtest::runInProcess(dir, "5\n3 5 1 1\n\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("lindqvar16: error: ", 0), 0u) << r.err;
  const std::string q = "Name to be given to the file of results ?\n";
  const std::size_t first = r.out.find(q);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(r.out.substr(first), q + q);
  EXPECT_FALSE(dir.exists("res.txt"));
}

// ---------------------------------------------------------------------------------------------
// Workspace limits: 250 species, 64 stations, 5 habitat variables, 5 behaviours, 5 classes.

struct TooLargeCase {
  std::string name;
  std::string dimensions;
};

void PrintTo(const TooLargeCase& c, std::ostream* os) { *os << c.dimensions; }

class Build16TooLarge : public ::testing::TestWithParam<TooLargeCase> {};

TEST_P(Build16TooLarge, IsRefusedBeforeAnyFileIsOpened) {
  TempDir dir;
  const auto r = lqtest::runInProcess(dir, "1\n" + GetParam().dimensions + "\nres.txt\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const std::string tail = "Type n1, n2, n3, n4.\n\nMatrix too large. Redimension the program.\n";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  EXPECT_TRUE(dir.files().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Dimensions, Build16TooLarge,
    ::testing::Values(TooLargeCase{"Species251", "251 64 5 5"},
                      TooLargeCase{"Stations65", "250 65 5 5"},
                      TooLargeCase{"Habitat6", "250 64 6 5"},
                      TooLargeCase{"Behaviours6", "250 64 5 6"},
                      // The limit comes before the check of dimensions <= 0.
                      TooLargeCase{"LargeAndNegative", "10 -3 6 1"},
                      // Sizes of the 32-bit build's workspace.
                      TooLargeCase{"ThirtyHabitatVariables", "300 30 30 30"},
                      TooLargeCase{"ThirtyBehaviours", "20 30 2 30"}),
    [](const auto& paramInfo) { return paramInfo.param.name; });

// The largest workspace, filled to its last cell. A is all ones (16000 presences, so every
// permutation leaves it unchanged); B is 0 but for species 250, whose row is 1 2 3 4 5, and C
// is 0 but for station 64, whose column is 1 2 3 4 5. The contingency table is then
// D(k, l) = C(k, 64) * B(250, l) = k * l, with margins 15k and 15l and total 225: every
// expected count 15k * 15l / 225 equals its observed count, so G = Chi2 = 0. The table total
// 225 differs from the 16000 observations, hence the warning line.
TEST(Build16Limits, TheLargestWorkspaceIsAcceptedAndFilled) {
  TempDir dir;
  std::string a, b, c;
  for (int i = 1; i <= 250; ++i) {
    for (int j = 1; j <= 64; ++j) a += j == 1 ? "1" : " 1";
    a += "\n";
    b += i == 250 ? "1 2 3 4 5\n" : "0 0 0 0 0\n";
  }
  for (int k = 1; k <= 5; ++k) {
    for (int j = 1; j <= 63; ++j) c += "0 ";
    c += std::to_string(k) + "\n";
  }
  dir.write("a.txt", a);
  dir.write("b.txt", b);
  dir.write("c.txt", c);
  // Model 3 shuffles all 250 species within every station.
  const auto r =
      lqtest::runInProcess(dir, "1\n250 64 5 5\nres.txt\na.txt\nb.txt\nc.txt\n3\n3\n0\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto shown = lqtest::lines(r.out);
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[shown.size() - 2], "End of the program.");
  EXPECT_EQ(shown.back(), "Stop - Program terminated.");

  std::vector<std::string> expected = {
      " Matrix A = " + pad32("a.txt"),
      " Matrix B = " + pad32("b.txt"),
      " Matrix C = " + pad32("c.txt"),
      "",
      " Computing method 1.  Permutation method 3.  N. permutations =    3.",
      " One-tailed test in tail of statistic D(i,j).",
      " Probabilities include the Hope correction (true value in EQ).",
      " Total number of observations = 16000.",
      " *** Warning: Tot = 16000. while Dtot =   225.",
  };
  for (int k = 1; k <= 5; ++k) {
    std::string values;
    for (int l = 1; l <= 5; ++l) {
      char field[16];
      std::snprintf(field, sizeof field, "%10s", (std::to_string(k * l) + ".00000").c_str());
      values += field;
    }
    expected.push_back("");
    for (const char* label : {" D(i,j)", " Min   ", " Moy   ", " Max   "})
      expected.push_back(label + values);
    expected.push_back(" N. LT          0         0         0         0         0");
    expected.push_back(" N. EQ          4         4         4         4         4");
    expected.push_back(" Prob     1.00000   1.00000   1.00000   1.00000   1.00000");
  }
  expected.push_back("");
  expected.push_back(" G    =    0.00000 DF =   16 Prob.(    3 perm.) =  1.00000");
  expected.push_back(" Chi2 =    0.00000 DF =   16 Prob.(    3 perm.) =  1.00000");
  expected.push_back("");
  expected.push_back(" Real time spent:      1.50 seconds");
  EXPECT_EQ(dir.read("res.txt"), joinLines(expected));
}

struct ClassCase {
  std::string name;
  int method;
  std::string b, c;     // B and C of two species over four stations
  std::string classLine;
  std::string stop;     // "" when the run goes on
};

void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.name; }

class Build16Classes : public ::testing::TestWithParam<ClassCase> {};

TEST_P(Build16Classes, FiveClassesAtMost) {
  const ClassCase& k = GetParam();
  TempDir dir;
  dir.write("a.txt", "1 1 0 0\n0 0 1 1\n");
  dir.write("b.txt", k.b);
  dir.write("c.txt", k.c);
  const auto r = lqtest::runInProcess(
      dir, std::to_string(k.method) + "\n2 4 1 1\nres.txt\na.txt\nb.txt\nc.txt\n1\n0\n0\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\n" + k.classLine + "\n"), std::string::npos) << r.out;
  const auto results = lqtest::lines(dir.read("res.txt"));
  const auto shown = lqtest::lines(r.out);
  if (k.stop.empty()) {
    EXPECT_EQ(shown.back(), "Stop - Program terminated.");
    EXPECT_NE(std::find(results.begin(), results.end(), " " + k.classLine), results.end());
  } else {
    EXPECT_EQ(shown.back(), k.stop);
    // The results file ends with the class line.
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.back(), " " + k.classLine);
    EXPECT_EQ(results.size(), k.method == 5 ? 3u : 5u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Codes, Build16Classes,
    ::testing::Values(
        ClassCase{"FiveInB", 5, "1\n5.9\n", "1 3 5 7\n", "Variable B:  5 classes", ""},
        ClassCase{"SixInB", 5, "1\n6\n", "1 3 5 7\n", "Variable B:  6 classes",
                  "Too many classes in B. Redimension the program."},
        ClassCase{"FiveInC", 6, "1.5\n2.5\n", "1 5 2 2\n", "Variable C:  5 classes", ""},
        ClassCase{"SixInC", 6, "1.5\n2.5\n", "1 6 2 2\n", "Variable C:  6 classes",
                  "Too many classes in C. Redimension the program."}),
    [](const auto& paramInfo) { return paramInfo.param.name; });

// ---------------------------------------------------------------------------------------------
// Where a value is rounded decides an equality tally. Method 1, one habitat variable and one
// behaviour, five species over two stations, B = 1 for every species, C = (1, x) with
// x = 2^-53. Species 2 is present at station 1 and species 3 and 4 at station 2, so the
// species' summed habitat values are 0, 1, x, x, 0, added in species order.
// Under model 4 the first permutation is (1, 4, 3, 2, 5) (the generator's worked example):
// species 2 and 4 exchange their rows, giving 0, x, x, 1, 0. The next four states,
// 1814256879, 95061600, 2119961479 and 1291390176, give the indexes 5, 1, 3, 2, so the second
// permutation is (2, 4, 3, 1, 5): 1, x, x, 0, 0.
//   64-bit running sums: observed 1 + x + x = 1 (each x is lost), the first permutation
//   x + x + 1 = 1 + 2^-52, the second 1 + x + x = 1 again.
//   extended running sums: all three are 1 + 2^-52.
// The 16-bit build therefore counts N. EQ = 3 where the 32-bit build counts 2.
const char* kOrderA = "0 0\n1 0\n0 1\n0 1\n0 0\n";
const char* kOrderB = "1\n1\n1\n1\n1\n";
const char* kOrderC = "1 1.1102230246251565E-16\n";

// The same with several workers, which start their blocks from jumped-ahead generator states.
class Build16Extended : public ::testing::TestWithParam<int> {};

TEST_P(Build16Extended, TheRunningSumKeepsWhatEachTermWouldLose) {
  TempDir dir;
  dir.write("a.txt", kOrderA);
  dir.write("b.txt", kOrderB);
  dir.write("c.txt", kOrderC);
  const auto r = lqtest::runInProcess(dir, "1\n5 2 1 1\nres.txt\na.txt\nb.txt\nc.txt\n4\n2\n0\n",
                                      GetParam());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> expected = {
      " Matrix A = " + pad32("a.txt"),
      " Matrix B = " + pad32("b.txt"),
      " Matrix C = " + pad32("c.txt"),
      "",
      " Computing method 1.  Permutation method 4.  N. permutations =    2.",
      " One-tailed test in tail of statistic D(i,j).",
      " Probabilities include the Hope correction (true value in EQ).",
      " Total number of observations =     3.",
      " *** Warning: Tot =     3. while Dtot =     1.",
      "",
      " D(i,j)   1.00000",
      " Min      1.00000",
      " Moy      1.00000",
      " Max      1.00000",
      " N. LT          0",
      " N. EQ          3",
      " Prob     1.00000",
      "",
      " G    =    0.00000 DF =    0 Prob.(    2 perm.) =  1.00000",
      " Chi2 =    0.00000 DF =    0 Prob.(    2 perm.) =  1.00000",
      "",
      " Real time spent:      1.50 seconds",
  };
  EXPECT_EQ(dir.read("res.txt"), joinLines(expected));
}

INSTANTIATE_TEST_SUITE_P(Workers, Build16Extended, ::testing::Values(1, 4));

}  // namespace

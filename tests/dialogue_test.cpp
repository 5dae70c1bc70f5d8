// The dialogue from the first question to the end message: menus, dimensions and limits, the
// header lines, the class line, the settings line, the time lines and the error reports.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

using lqtest::RunResult;
using lqtest::TempDir;

// Compared byte for byte with the start of the console output. The banner is kept apart from the
// method menu because a wrong answer repeats the menu alone.
const std::string kBanner =
    " Computing fourth-corner statistics (Quorvand et al., Ecology, 1996).\n"
    "\n"
    " The data files must be presented as follows:\n"
    "\n"
    " Matrix A (n1xn2): rows = species, col. = stations; 0/1 only.\n"
    " Matrix B (n1xn4): rows = species, col. = behaviours.\n"
    " Matrix C (n3xn2): rows = habitat var., col. = stations.\n"
    "\n";

const std::string kMethodMenu =
    " Choose a computation method:\n"
    " (1) B and C = nominal var. (disjunctive coding): contingency\n"
    " (2) Correlations between B and C (several quantitative var.)\n"
    " (3) F: B= nominal (disjunctive coding), C= 1 quantitative var.\n"
    " (4) F: B= 1 quantitative var., C= nominal (disjunctive coding)\n"
    " (5) F: B= 1 nominal var. (1 column), C= 1 quantitative var.\n"
    " (6) F: B= 1 quantitative var., C= 1 nominal var. (1 row only)\n"
    " (0) Quit the program.\n";

const std::string kModelMenu =
    " Permutation model? (1 to 4; see Ecology paper)\n"
    " (1) Permute columns, independently within each row of A\n"
    " (2) Permute whole columns of A at random\n"
    " (3) Permute rows, independently within each column of A\n"
    " (4) Permute whole rows of A at random\n"
    " (0) Quit the program.\n";

const std::string kWrongAnswer = " Wrong answer. Try again...\n";
// The tests add the empty line that follows this question themselves, once for each time the
// dimensions are asked.
const std::string kTypeDimensions = " Type n1, n2, n3, n4.\n";
// The four questions stand together because typed answers are not echoed to the captured output.
// Under method 5 the class line comes between the questions for B and C, so that test cannot use
// this block.
const std::string kFileQuestions =
    " Name to be given to the file of results ?\n"
    " Name of input data file A (n1xn2) ?\n"
    " Name of input data file B (n1xn4) ?\n"
    " Name of input data file C (n3xn2) ?\n";
const std::string kMatricesRead = " The input data matrices have been read.\n\n";
const std::string kEnd = " End of the program.\n";

// The header line of a file name shorter than 32 bytes: the name padded with blanks.
std::string header(char letter, const std::string& name) {
  // The name must not be longer than 32 bytes: the subtraction is unsigned, so a longer one would
  // wrap to a huge count of blanks. The longer names in kNames therefore spell out their header
  // lines.
  return std::string(" Matrix ") + letter + " = " + name + std::string(32 - name.size(), ' ');
}

// Three species at four stations, two habitat variables, two behaviours (method 2).
void writeSmall(const TempDir& dir) {
  // The shapes fit the answer "3 4 2 2": A is 3 by 4 (n1 by n2), B is 3 by 2 (n1 by n4) and C is 2
  // by 4 (n3 by n2). A test that changes the dimensions has to write its own files.
  dir.write("a.txt", "1 0 1 1\n0 1 1 0\n1 1 0 1\n");
  dir.write("b.txt", "1.5 2\n3 0.5\n2 4\n");
  dir.write("c.txt", "10 20 30 40\n1 3 2 5\n");
}

// The answers up to and including the input file names of the small data set.
const std::string kSmallFiles = "2\n3 4 2 2\nres.txt\na.txt\nb.txt\nc.txt\n";

using lqtest::contains;

// The search goes on one byte after the start of the last match, so overlapping matches count too:
// "aa" is found twice in "aaa".
std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

using Runner = std::function<RunResult(const TempDir&, const std::string&)>;

// Both ways of running take the same directory and answers and give the same RunResult, so one set
// of expectations serves for the two.
const std::pair<const char*, Runner> kRunners[] = {
    {"in process", [](const TempDir& d, const std::string& a) { return lqtest::runInProcess(d, a); }},
    {"executable", [](const TempDir& d, const std::string& a) { return lqtest::runExecutable(d, a); }},
};

TEST(Dialogue, QuitAtTheMethodQuestion) {
  for (const auto& [how, run] : kRunners) {
    TempDir dir;
    // The answer "res.txt" is left over on purpose: after the 0 no further question may be asked,
    // and no file of that name may appear.
    const RunResult r = run(dir, "0\nres.txt\n");
    EXPECT_EQ(r.status, 0) << how;
    EXPECT_EQ(r.out, kBanner + kMethodMenu + kEnd) << how;
    EXPECT_EQ(r.err, "") << how;
    EXPECT_TRUE(dir.files().empty()) << how;
  }
}

TEST(Dialogue, WrongMethodShowsTheMenuAgainWithoutTheBanner) {
  // 7 is the first number past the menu and -1 the first below it. The valid answer 2 that follows
  // opens kSmallFiles, and the last 0 quits at the model question.
  for (const char* wrong : {"7", "-1", "100"}) {
    TempDir dir;
    writeSmall(dir);
    const RunResult r = lqtest::runInProcess(dir, std::string(wrong) + "\n" + kSmallFiles + "0\n");
    EXPECT_EQ(r.status, 0) << wrong;
    EXPECT_EQ(r.out, kBanner + kMethodMenu + kWrongAnswer + kMethodMenu + kTypeDimensions + "\n" +
                         kFileQuestions + kMatricesRead + kModelMenu + kEnd)
        << wrong;
  }
}

TEST(Dialogue, QuitAtTheModelQuestionKeepsOnlyTheHeaderLines) {
  TempDir dir;
  writeSmall(dir);
  // The old contents are there to show that the file is replaced, not appended to: a leftover line
  // would break the exact comparison below.
  dir.write("res.txt", "an old results file that must be replaced\nwith a second line\n");
  const RunResult r = lqtest::runInProcess(dir, kSmallFiles + "0\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kBanner + kMethodMenu + kTypeDimensions + "\n" + kFileQuestions +
                       kMatricesRead + kModelMenu + kEnd);
  // Model 0 ends the run before the settings line is written, so three header lines and one empty
  // line are the whole file.
  EXPECT_EQ(dir.read("res.txt"),
            header('A', "a.txt") + "\n" + header('B', "b.txt") + "\n" + header('C', "c.txt") +
                "\n\n");
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "res.txt"}));
}

TEST(Dialogue, WrongModelAnswersAskAgain) {
  TempDir dir;
  writeSmall(dir);
  // 5 and -1 are refused, 2 is taken as the model, 9 as the number of permutations, and 0 declines
  // the inflated matrix file.
  const RunResult r = lqtest::runInProcess(dir, kSmallFiles + "5\n-1\n2\n9\n0\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, kMatricesRead + kModelMenu + kWrongAnswer + kModelMenu +
                                  kWrongAnswer + kModelMenu +
                                  "\n How many permutations? (ex. 99, 999, 9999...)\n"))
      << r.out;
  // Indices 0 to 2 are the header lines and 3 is the empty line, which puts the settings line at
  // 4.
  EXPECT_EQ(lqtest::lines(dir.read("res.txt"))[4],
            " Computing method 2.  Permutation method 2.  N. permutations =    9.");
}

TEST(Dialogue, DimensionsOfZeroOrLessAskAgain) {
  TempDir dir;
  writeSmall(dir);
  // The last answer is spread over two lines.
  const RunResult r = lqtest::runInProcess(
      dir, "2\n5 4 0 2\n-1 4 2 2\n3 4\n2 2\nres.txt\na.txt\nb.txt\nc.txt\n0\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // A refused set brings back only the question for the dimensions, not the method menu. Here n3 =
  // 0 is refused first, then n1 = -1, and the third set is accepted.
  const std::string wrong = " Wrong answer: dimension <= 0. Try again...\n";
  EXPECT_EQ(r.out, kBanner + kMethodMenu + kTypeDimensions + "\n" + wrong + kTypeDimensions +
                       "\n" + wrong + kTypeDimensions + "\n" + kFileQuestions + kMatricesRead +
                       kModelMenu + kEnd);
  EXPECT_TRUE(dir.exists("res.txt"));
}

// Too large is checked first: one dimension too large stops the run even when another is 0
// or negative. Nothing is created.
TEST(Dialogue, DimensionsAboveTheLimitsStopBeforeAnyFile) {
  // The limits are 300, 30, 30 and 30. The first four sets exceed one limit by exactly 1, the next
  // three mix a value that is too large with zeros or negative ones, and the last holds the
  // largest 32-bit integer.
  for (const char* dims : {"301 30 30 30", "300 31 30 30", "300 30 31 30", "300 30 30 31",
                           "301 -1 2 2", "-1 31 2 2", "0 0 0 31", "2147483647 1 1 1"}) {
    TempDir dir;
    writeSmall(dir);
    const RunResult r =
        lqtest::runInProcess(dir, std::string("2\n") + dims + "\nres.txt\na.txt\nb.txt\nc.txt\n");
    // This stop is not an error report: the message goes to standard output, the status is 0, and
    // the usual end message is absent.
    EXPECT_EQ(r.status, 0) << dims;
    EXPECT_EQ(r.out, kBanner + kMethodMenu + kTypeDimensions + "\n" +
                         " Matrix too large. Redimension the program.\n")
        << dims;
    // The results file name is among the answers, yet res.txt must not exist, since the stop comes
    // before the names are asked.
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"})) << dims;
  }
}

std::string f82(int v) {  // an integer as the inflated matrix file writes it
  // Eight columns with two decimals: 3030 becomes " 3030.00". The largest value used, B(300,30) =
  // 30030, fills the field exactly; a wider one would wrap the unsigned count of blanks.
  const std::string s = std::to_string(v) + ".00";
  return std::string(8 - s.size(), ' ') + s;
}

// 300 species, 30 stations, 30 habitat variables, 30 behaviours: A all 1, C(k,j) = 100k + j,
// B(i,k) = 100i + k. The inflated matrix shows every value was read into its place.
TEST(Dialogue, TheLargestDimensionsAreAcceptedAndReadWhole) {
  TempDir dir;
  std::ostringstream a, b, c;
  // The values of B tell their own place: B(157,12) is 15712, so a value read into the wrong row
  // or column shows up as a different number.
  for (int i = 1; i <= 300; ++i) {
    for (int j = 1; j <= 30; ++j) a << "1 ";
    a << "\n";
    for (int k = 1; k <= 30; ++k) b << 100 * i + k << " ";
    b << "\n";
  }
  // C uses the same scheme with the habitat variable in front: C(3,7) is 307.
  for (int k = 1; k <= 30; ++k) {
    for (int j = 1; j <= 30; ++j) c << 100 * k + j << " ";
    c << "\n";
  }
  dir.write("a.txt", a.str());
  dir.write("b.txt", b.str());
  dir.write("c.txt", c.str());
  const RunResult r = lqtest::runInProcess(
      dir, "2\n300 30 30 30\nres.txt\na.txt\nb.txt\nc.txt\n1\n0\n1\nbig.txt\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // A is 1 everywhere, so each of the 300 x 30 pairs of species and station has its row.
  EXPECT_TRUE(contains(r.out, "\n  9000 rows; C = first 30 col., B = last 30 col.\n")) << r.out;

  const std::vector<std::string> rows = lqtest::lines(dir.read("big.txt"));
  // A row holds 30 + 30 = 60 values at ten to a line, which makes six lines of text. The exact
  // count also shows that nothing else is written to this file.
  ASSERT_EQ(rows.size(), 9000u * 6);
  // Row of species i at station j: six lines, C(1..30, j) then B(i, 1..30), ten to a line.
  for (const auto& [i, j] : {std::pair{1, 1}, std::pair{1, 30}, std::pair{157, 12}, std::pair{300, 30}}) {
    std::vector<int> values;
    for (int k = 1; k <= 30; ++k) values.push_back(100 * k + j);
    for (int k = 1; k <= 30; ++k) values.push_back(100 * i + k);
    const std::size_t first = 6 * ((i - 1) * 30 + (j - 1));
    for (int line = 0; line < 6; ++line) {
      std::string expected;
      for (int v = 0; v < 10; ++v) expected += f82(values[10 * line + v]);
      EXPECT_EQ(rows[first + line], expected) << "species " << i << ", station " << j;
    }
  }
}

// Builds the names of two-byte letters; a count of 0 gives an empty string.
std::string repeated(const std::string& part, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += part;
  return s;
}

// The name as typed, the name the file really has, and the header line expected for it. The three
// differ where blanks are dropped or the header cuts the name.
struct NameCase {
  const char* name;
  std::string typed, onDisk, headerLine;
};

const std::string kE = "\xc3\xa9";  // a letter of two bytes

// In the last case 20 letters take 40 bytes, and the 32 that are kept are 16 whole letters. A
// field counted in letters would have kept all 20.
const NameCase kNames[] = {
    {"short", "a.txt", "a.txt", header('A', "a.txt")},
    {"trailing blanks are no part of the name", "a.txt   ", "a.txt", header('A', "a.txt")},
    {"exactly 32", "exactly-thirty-two-bytes-name.tx", "exactly-thirty-two-bytes-name.tx",
     " Matrix A = exactly-thirty-two-bytes-name.tx"},
    {"40 cut to 32", "forty-character-name-for-matrix-A-at.txt",
     "forty-character-name-for-matrix-A-at.txt", " Matrix A = forty-character-name-for-matrix-"},
    // Twenty letters of two bytes: the field holds the first 32 bytes.
    {"cut by bytes", repeated(kE, 20), repeated(kE, 20), " Matrix A = " + repeated(kE, 16)},
};

TEST(Dialogue, HeaderLinesHoldTheNameIn32Columns) {
  for (const NameCase& c : kNames) {
    TempDir dir;
    writeSmall(dir);
    // The file gets the full name, so the run succeeds only if the cut to 32 bytes affects the
    // header line and not the name that is opened.
    if (c.onDisk != "a.txt") dir.write(c.onDisk, dir.read("a.txt"));
    const RunResult r =
        lqtest::runInProcess(dir, "2\n3 4 2 2\nres.txt\n" + c.typed + "\nb.txt\nc.txt\n0\n");
    ASSERT_EQ(r.status, 0) << c.name << ": " << r.err;
    const auto res = lqtest::lines(dir.read("res.txt"));
    ASSERT_EQ(res.size(), 4u) << c.name;
    EXPECT_EQ(res[0], c.headerLine) << c.name;
    // " Matrix A = " takes 12 bytes and the name field 32, so the line is 44 bytes long whatever
    // the name, with its trailing blanks kept.
    EXPECT_EQ(res[0].size(), 44u) << c.name;
    EXPECT_EQ(res[1], header('B', "b.txt")) << c.name;
  }
}

// One run of method 5 or 6 with the codes of its nominal variable. The class line is expected in
// the console and in the results file, the stop message in the console only.
struct ClassCase {
  int method;
  const char* codes;  // B's column (method 5) or C's row (method 6), four values
  const char* classLine;
  const char* stop;   // nullptr: the run goes on
};

// The class count is the largest code cut to a whole number: 3.9 gives 3, and codes of which none
// reaches 1 give 0. 30 is the last count accepted. The count has three columns, so 1e12 shows as
// asterisks and is still refused as too many.
const ClassCase kClasses[] = {
    {5, "1 2 2 3.9", " Variable B:  3 classes", nullptr},
    {5, "1 2 5 1", " Variable B:  5 classes", nullptr},  // the largest code, not the number of codes
    {5, "0 -3 0.5 -1", " Variable B:  0 classes", nullptr},
    {5, "30 1 2 1", " Variable B: 30 classes", nullptr},
    {5, "1 31 2 1", " Variable B: 31 classes", " Too many classes in B. Redimension the program."},
    {5, "1 1e12 2 1", " Variable B:*** classes", " Too many classes in B. Redimension the program."},
    {6, "1 2 2 3.9", " Variable C:  3 classes", nullptr},
    {6, "1 2 31 1", " Variable C: 31 classes", " Too many classes in C. Redimension the program."},
};

TEST(Dialogue, ClassLineAndTooManyClasses) {
  for (const ClassCase& c : kClasses) {
    const std::string label = std::to_string(c.method) + ": " + c.codes;
    TempDir dir;
    dir.write("a.txt", "1 1 0 1\n0 1 1 1\n1 0 1 1\n1 1 1 0\n");
    // Method 5 takes its codes from the single column of B and method 6 from the single row of C;
    // the other matrix gets ordinary quantitative values.
    if (c.method == 5) {
      std::istringstream codes(c.codes);
      // The codes are split as text, not as numbers, so that "3.9" and "1e12" reach the file just
      // as they are spelled in the table.
      std::string b, v;
      while (codes >> v) b += v + "\n";
      dir.write("b.txt", b);
      dir.write("c.txt", "2.5 1 4 3\n");
    } else {
      dir.write("b.txt", "1.5\n2\n0.5\n4\n");
      dir.write("c.txt", std::string(c.codes) + "\n");
    }
    const RunResult r = lqtest::runInProcess(
        dir, std::to_string(c.method) + "\n4 4 1 1\nres.txt\na.txt\nb.txt\nc.txt\n0\n");
    EXPECT_EQ(r.status, 0) << label << ": " << r.err;

    const std::string classLine = std::string(c.classLine) + "\n";
    // Under method 5 the classes are counted once B is read, so the question for C comes next.
    // Under method 6 they are counted after C, and the message that the matrices were read
    // follows. A stop takes the place of either.
    const std::string afterClasses =
        c.stop ? std::string(c.stop) + "\n"
               : (c.method == 5 ? " Name of input data file C (n3xn2) ?\n" : kMatricesRead);
    EXPECT_TRUE(contains(r.out, classLine + afterClasses)) << label << "\n" << r.out;
    if (c.stop) {
      // The stop message must be the last thing printed, with no end message after it.
      EXPECT_EQ(r.out.substr(r.out.size() - afterClasses.size()), afterClasses) << label;
    }

    // Under method 5 the class line stands between the headers of B and C, and a stop leaves out
    // the header of C. Under method 6 the three headers and the empty line are already written, so
    // the class line comes last whether the run stops or not.
    std::string expected = header('A', "a.txt") + "\n" + header('B', "b.txt") + "\n";
    if (c.method == 5) {
      expected += classLine;
      if (!c.stop) expected += header('C', "c.txt") + "\n\n";
    } else {
      expected += header('C', "c.txt") + "\n\n" + classLine;
    }
    EXPECT_EQ(dir.read("res.txt"), expected) << label;
  }
}

// The answers to the model and permutation questions, kept as text so that a case can put extra
// words on a line.
struct SettingsCase {
  std::string model, nperm;
  const char* line;
};

// The count is written in five columns: 99999 just fits, and 100000 turns into asterisks. A
// negative count is shown as 0.
const SettingsCase kSettings[] = {
    {"1", "999", " Computing method 2.  Permutation method 1.  N. permutations =  999."},
    {"3", "100000", " Computing method 2.  Permutation method 3.  N. permutations =*****."},
    {"2", "-7", " Computing method 2.  Permutation method 2.  N. permutations =    0."},
    {"4", "0", " Computing method 2.  Permutation method 4.  N. permutations =    0."},
    // The 50 is discarded with the rest of its line; the permutations are asked on the next.
    {"1 50", "9", " Computing method 2.  Permutation method 1.  N. permutations =    9."},
    {"1", "99999", " Computing method 2.  Permutation method 1.  N. permutations =99999."},
};

TEST(Dialogue, SettingsLine) {
  for (const SettingsCase& c : kSettings) {
    TempDir dir;
    writeSmall(dir);
    // The last 0 declines the inflated matrix file, so the run reaches its normal end.
    const RunResult r = lqtest::runInProcess(dir, kSmallFiles + c.model + "\n" + c.nperm + "\n0\n");
    ASSERT_EQ(r.status, 0) << c.line << ": " << r.err;
    const auto res = lqtest::lines(dir.read("res.txt"));
    ASSERT_GT(res.size(), 5u);
    EXPECT_EQ(res[3], "");
    EXPECT_EQ(res[4], c.line);
  }
}

// The two clock readings handed to the run, with the two time lines and the elapsed-time line that
// must come out of them.
struct TimeCase {
  lq::TimeOfDay start, end;
  const char* first;
  const char* second;
  const char* spent;
};

// The time lines drop the hundredths, while the elapsed time keeps them: 9:05:06.27 prints as
// 09:05:06 but gives 3.27 seconds. The second case passes midnight. The third is 13 * 3600 + 7 *
// 60 + 9.5 = 47229.5 seconds.
const TimeCase kTimes[] = {
    {{9, 5, 3, 0}, {9, 5, 6, 27}, " Time:09:05:03", " Time:09:05:06",
     " Real time spent:      3.27 seconds"},
    {{23, 59, 58, 0}, {0, 0, 3, 0}, " Time:23:59:58", " Time:00:00:03",
     " Real time spent:      5.00 seconds"},
    {{0, 0, 0, 0}, {13, 7, 9, 50}, " Time:00:00:00", " Time:13:07:09",
     " Real time spent:  47229.50 seconds"},
};

// The whole console of a run, except the progress line of the analysis.
TEST(Dialogue, ConsoleOfAWholeRunWithItsTimeLines) {
  for (const TimeCase& t : kTimes) {
    TempDir dir;
    writeSmall(dir);
    const RunResult r = lqtest::runInProcess(dir, kSmallFiles + "1\n19\n0\n", 1, t.start, t.end);
    ASSERT_EQ(r.status, 0) << r.err;
    // The text is compared from both ends, up to the first time line and from the second one on,
    // which leaves out only what the analysis prints in between.
    const std::string before = kBanner + kMethodMenu + kTypeDimensions + "\n" + kFileQuestions +
                               kMatricesRead + kModelMenu +
                               "\n How many permutations? (ex. 99, 999, 9999...)\n\n" + t.first +
                               "\n";
    const std::string after = std::string(t.second) + "\n" + t.spent + "\n\n" +
                              " Write the inflated data matrix to a file?\n (0) No, (1) Yes.\n\n" +
                              kEnd;
    EXPECT_EQ(r.out.substr(0, before.size()), before);
    // Without this check a short output would make the subtraction below wrap, and substr would
    // throw instead of reporting a plain failure.
    ASSERT_GE(r.out.size(), after.size());
    EXPECT_EQ(r.out.substr(r.out.size() - after.size()), after);
    // The search respects case, so "Real time spent:" does not count as a third time line.
    EXPECT_EQ(countOf(r.out, " Time:"), 2u);
    // The results file ends with the same elapsed-time line.
    EXPECT_EQ(lqtest::lines(dir.read("res.txt")).back(), t.spent);
  }
}

TEST(Dialogue, TheExecutableRunsTheSameDialogue) {
  TempDir dir;
  writeSmall(dir);
  // The executable takes its times from the real clock, so this test checks only the beginning of
  // the elapsed-time line and no exact value.
  const RunResult r = lqtest::runExecutable(dir, kSmallFiles + "1\n99\n0\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(contains(r.out, kMatricesRead + kModelMenu));
  const std::string tail = " (0) No, (1) Yes.\n\n" + kEnd;
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  const auto res = lqtest::lines(dir.read("res.txt"));
  ASSERT_GT(res.size(), 5u);
  EXPECT_EQ(res[0], header('A', "a.txt"));
  EXPECT_EQ(res[4], " Computing method 2.  Permutation method 1.  N. permutations =   99.");
  EXPECT_EQ(res.back().rfind(" Real time spent:", 0), 0u) << res.back();
}

// One failing run. In results, an empty string means that the file was created but nothing was
// written to it, while nullopt means that it must not exist.
struct ErrorCase {
  const char* name;
  std::string answers;
  std::function<void(const TempDir&)> prepare;  // after the small data set is written
  std::vector<const char*> mentions;            // in the error report
  std::optional<std::string> results;           // nullopt: no results file
};

// What the results file holds when a run fails after B was opened but before C was.
const std::string kHeaderAB = header('A', "a.txt") + "\n" + header('B', "b.txt") + "\n";
const std::string kHeaderABC = kHeaderAB + header('C', "c.txt") + "\n\n";
// For the cases where the answers alone cause the error and the small data set stays as it is.
const auto kNothing = [](const TempDir&) {};

// The expected results show how far a run got. A header line is written once its file is open and
// before its values are read: a missing A leaves the file empty, while a bad value in A leaves the
// header of A. Errors at the method, at the dimensions or in the results file name leave no file.
// Twelve values of A on one line must fail too, since each row has to start on a new line.
const ErrorCase kErrors[] = {
    {"missing input file A", "2\n3 4 2 2\nres.txt\nnone.txt\nb.txt\nc.txt\n1\n9\n0\n", kNothing,
     {"none.txt"}, ""},
    {"missing input file C", "2\n3 4 2 2\nres.txt\na.txt\nb.txt\nnone.txt\n1\n9\n0\n", kNothing,
     {"none.txt"}, kHeaderAB},
    {"input file is a directory", "2\n3 4 2 2\nres.txt\nsub\nb.txt\nc.txt\n1\n9\n0\n",
     [](const TempDir& d) { mkdir(d.file("sub").c_str(), 0755); }, {"sub"}, ""},
    {"not a number in B", kSmallFiles + "1\n9\n0\n",
     [](const TempDir& d) { d.write("b.txt", "1.5 2\n3 x\n2 4\n"); }, {"b.txt", "\"x\""}, kHeaderAB},
    {"not a number in C", kSmallFiles + "1\n9\n0\n",
     [](const TempDir& d) { d.write("c.txt", "10 20 30 40\n1 3 NaN 5\n"); }, {"c.txt", "NaN"},
     kHeaderABC},
    {"overflow in A", kSmallFiles + "1\n9\n0\n",
     [](const TempDir& d) { d.write("a.txt", "1 0 1 1\n0 1e400 1 0\n1 1 0 1\n"); },
     {"a.txt", "1e400"}, header('A', "a.txt") + "\n"},
    {"end of file A before its last row", kSmallFiles + "1\n9\n0\n",
     [](const TempDir& d) { d.write("a.txt", "1 0 1 1\n0 1 1 0\n"); }, {"a.txt"},
     header('A', "a.txt") + "\n"},
    {"all of A on one line", kSmallFiles + "1\n9\n0\n",
     [](const TempDir& d) { d.write("a.txt", "1 0 1 1 0 1 1 0 1 1 0 1\n"); }, {"a.txt"},
     header('A', "a.txt") + "\n"},
    {"empty results file name", "2\n3 4 2 2\n\nres.txt\na.txt\nb.txt\nc.txt\n", kNothing,
     {"empty file name"}, std::nullopt},
    {"blank results file name", "2\n3 4 2 2\n   \nres.txt\na.txt\nb.txt\nc.txt\n", kNothing,
     {"empty file name"}, std::nullopt},
    {"empty input file name", "2\n3 4 2 2\nres.txt\n\na.txt\nb.txt\nc.txt\n", kNothing,
     {"empty file name"}, ""},
    {"results file cannot be created", "2\n3 4 2 2\nnodir/res.txt\na.txt\nb.txt\nc.txt\n",
     kNothing, {"nodir/res.txt"}, std::nullopt},
    {"not a whole number at the method", "abc\n2\n", kNothing, {"not a whole number"},
     std::nullopt},
    {"real number at the dimensions", "2\n3 4 2.5 2\n", kNothing, {"2.5"}, std::nullopt},
    {"end of input at the dimensions", "2\n3 4\n", kNothing, {"end of console input"},
     std::nullopt},
    {"end of input at the model question", kSmallFiles, kNothing, {"end of console input"},
     kHeaderABC},
    {"real number of permutations", kSmallFiles + "1\n2.5\n0\n", kNothing,
     {"not a whole number"}, kHeaderABC},
};

TEST(Dialogue, ErrorReportsEndTheRunWithStatus1) {
  for (const ErrorCase& c : kErrors) {
    TempDir dir;
    writeSmall(dir);
    // This has to come after writeSmall, because several cases overwrite one of its files with bad
    // data.
    c.prepare(dir);
    const RunResult r = lqtest::runInProcess(dir, c.answers);
    EXPECT_EQ(r.status, 1) << c.name;
    const auto err = lqtest::lines(r.err);
    // The report must be a single line, so the checks below can look at err[0] alone.
    ASSERT_EQ(err.size(), 1u) << c.name << ": " << r.err;
    EXPECT_EQ(err[0].rfind("lindqvar: error: ", 0), 0u) << c.name << ": " << err[0];
    for (const char* m : c.mentions) EXPECT_TRUE(contains(err[0], m)) << c.name << ": " << err[0];
    // The report goes to standard error only, and a failed run must not print the normal end
    // message either.
    EXPECT_FALSE(contains(r.out, "error")) << c.name;
    EXPECT_FALSE(contains(r.out, kEnd)) << c.name;
    if (c.results) {
      EXPECT_EQ(dir.read("res.txt"), *c.results) << c.name;
    } else {
      EXPECT_FALSE(dir.exists("res.txt")) << c.name;
    }
  }
}

TEST(Dialogue, TheExecutableReportsAnErrorOnStandardError) {
  TempDir dir;
  writeSmall(dir);
  // B is read and C is missing, so the results file keeps the headers of A and B, just as in the
  // in-process case.
  const RunResult r = lqtest::runExecutable(dir, "2\n3 4 2 2\nres.txt\na.txt\nb.txt\nnone.txt\n");
  EXPECT_EQ(r.status, 1);
  const auto err = lqtest::lines(r.err);
  ASSERT_EQ(err.size(), 1u) << r.err;
  EXPECT_EQ(err[0].rfind("lindqvar: error: ", 0), 0u) << err[0];
  EXPECT_TRUE(contains(err[0], "none.txt")) << err[0];
  EXPECT_EQ(dir.read("res.txt"), kHeaderAB);
}

}  // namespace

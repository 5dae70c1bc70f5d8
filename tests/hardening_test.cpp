// Whatever a user types or feeds in, a run ends with a clear answer and loses nothing.
//
// Every failure of the file or reading layer is one line on standard error that names the file
// or the question and what was wrong, the exit status is 1, and the results file keeps every
// line written before the failure: it is a prefix of the results file of the same run with the
// fault mended. The limits of the kernels (no presence, one presence, constant, huge and tiny
// values, class codes below 1 or fractional) give finite statistics, never "nan" text.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

using lqtest::RunResult;
using lqtest::TempDir;
using namespace std::string_literals;

using lqtest::contains;

std::string joined(const std::vector<std::string>& answers) {
  std::string text;
  for (const auto& a : answers) text += a + "\n";
  return text;
}

// Four species at five stations, two habitat variables, two behaviours (method 2).
const std::string kA = "1 1 0 1 0\n0 1 1 0 1\n1 0 1 1 0\n0 1 0 1 1\n";
const std::string kB = "2 3.5\n4 1\n1 30\n5 -1\n";
const std::string kC = "1 2 3 4 5\n0.5,0.1,0.9,0.2,0.7\n";

const std::vector<std::string> kAnswers = {"2",     "4 5 2 2", "res.txt", "a.txt", "b.txt",
                                           "c.txt", "1",       "19",      "0"};

// "nan" or "inf" standing as a word (so "inflated" does not count).
bool hasNonFiniteText(const std::string& text) {
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  for (const char* word : {"nan", "inf", "NAN", "INF"})
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
      if ((at == 0 || !letter(text[at - 1])) && (at + 3 >= text.size() || !letter(text[at + 3])))
        return true;
  return false;
}

// One line, "lindqvar: error: ...", of printable ASCII only, mentioning every `part`.
void expectOneErrorLine(const RunResult& r, const std::vector<std::string>& parts,
                        const std::string& context) {
  SCOPED_TRACE(context);
  EXPECT_EQ(r.status, 1);
  ASSERT_FALSE(r.err.empty());
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_EQ(r.err.rfind("lindqvar: error: ", 0), 0u) << r.err;
  for (std::size_t i = 0; i + 1 < r.err.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(r.err[i]);
    EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "byte " << int(c) << " in " << r.err;
  }
  EXPECT_LT(r.err.size(), 400u) << r.err;
  for (const auto& part : parts) EXPECT_TRUE(contains(r.err, part)) << part << " in " << r.err;
  EXPECT_FALSE(contains(r.out, "error")) << r.out;
}

// A directory with the three files of the small method-2 set.
struct DataSet {
  TempDir dir;
  DataSet(const std::string& a = kA, const std::string& b = kB, const std::string& c = kC) {
    dir.write("a.txt", a);
    dir.write("b.txt", b);
    dir.write("c.txt", c);
  }
};

// The results file of the complete run of the small set with `answers`.
std::string completeResults(const std::vector<std::string>& answers = kAnswers) {
  DataSet good;
  const RunResult r = lqtest::runInProcess(good.dir, joined(answers));
  EXPECT_EQ(r.status, 0) << r.err;
  return good.dir.read("res.txt");
}

void expectPrefixOf(const std::string& kept, const std::string& complete) {
  EXPECT_EQ(complete.compare(0, kept.size(), kept), 0) << "kept:\n" << kept;
  EXPECT_TRUE(kept.empty() || kept.back() == '\n') << "a line was cut:\n" << kept;
}

// ---------------------------------------------------------------------------------------------
// End of console input at every question.

struct Question {
  std::size_t answered;  // answers given before the input ends
  const char* text;      // the question named in the report
  int headerLines;       // lines the results file holds by then (-1: no results file yet)
};

TEST(EndOfConsoleInput, AtEveryQuestionNamesItAndKeepsTheResultsWritten) {
  const std::string complete = completeResults({"2", "4 5 2 2", "res.txt", "a.txt", "b.txt",
                                                "c.txt", "1", "19", "1", "inflated.txt"});
  const Question questions[] = {
      {0, "Choose a computation method:", -1},
      {1, "Type n1, n2, n3, n4.", -1},
      {2, "Name to be given to the file of results ?", -1},
      {3, "Name of input data file A (n1xn2) ?", 0},
      {4, "Name of input data file B (n1xn4) ?", 1},
      {5, "Name of input data file C (n3xn2) ?", 2},
      {6, "Permutation model? (1 to 4; see Ecology paper)", 4},
      {7, "How many permutations? (ex. 99, 999, 9999...)", 4},
      {8, "Write the inflated data matrix to a file?", -2},
      {9, "Name of the file containing the inflated matrix?", -2},
  };
  const std::vector<std::string> all = {"2", "4 5 2 2", "res.txt", "a.txt", "b.txt",
                                        "c.txt", "1", "19", "1", "inflated.txt"};
  for (const Question& q : questions) {
    DataSet data;
    const std::vector<std::string> given(all.begin(), all.begin() + q.answered);
    const RunResult r = lqtest::runInProcess(data.dir, joined(given));
    expectOneErrorLine(r, {"end of console input", q.text}, q.text);
    if (q.headerLines == -1) {
      EXPECT_FALSE(data.dir.exists("res.txt")) << q.text;
      continue;
    }
    const std::string kept = data.dir.read("res.txt");
    expectPrefixOf(kept, complete);
    if (q.headerLines >= 0) {
      EXPECT_EQ(lqtest::lines(kept).size(), static_cast<std::size_t>(q.headerLines)) << q.text;
    } else {
      // The analysis has finished: the results file is complete.
      EXPECT_EQ(kept, complete) << q.text;
    }
    EXPECT_FALSE(data.dir.exists("inflated.txt")) << q.text;
  }
}

TEST(EndOfConsoleInput, InTheMiddleOfTheDimensions) {
  DataSet data;
  const RunResult r = lqtest::runInProcess(data.dir, "2\n4 5\n2\n");
  expectOneErrorLine(r, {"end of console input", "Type n1, n2, n3, n4."}, "three of four");
  EXPECT_FALSE(data.dir.exists("res.txt"));
}

// ---------------------------------------------------------------------------------------------
// Answers that are not whole numbers, at each numeric question.

struct BadAnswer {
  const char* name;
  std::size_t at;       // index of the answer replaced
  std::string typed;    // what is typed instead
  std::vector<std::string> mentions;
};

TEST(BadAnswers, EachIsOneErrorLineNamingTheQuestionAndTheAnswer) {
  const std::string method = "Choose a computation method:";
  const std::string dims = "Type n1, n2, n3, n4.";
  const BadAnswer cases[] = {
      {"word", 0, "abc", {method, "\"abc\"", "not a whole number"}},
      {"fraction", 0, "2.5", {method, "\"2.5\"", "not a whole number"}},
      {"exponent", 0, "1e3", {method, "\"1e3\"", "not a whole number"}},
      // Found by the fuzzer: after a '+', a '-' was taken as the number's own sign.
      {"two signs", 0, "+-2", {method, "\"+-2\"", "not a whole number"}},
      {"sign twice", 0, "--2", {method, "\"--2\"", "not a whole number"}},
      {"above 32 bits", 0, "99999999999", {method, "\"99999999999\"", "out of range", "2147483647"}},
      {"below 32 bits", 0, "-2147483649", {method, "out of range"}},
      {"NUL byte", 0, "2\0"s, {method, "\"2\\x00\"", "not a whole number"}},
      {"non-ASCII", 0, "\xc2\xbd", {method, "\"\\xc2\\xbd\"", "not a whole number"}},
      {"100000 digits", 0, std::string(100000, '7'), {method, "...", "out of range"}},
      {"word in the dimensions", 1, "4 5 x 2", {dims, "\"x\"", "not a whole number"}},
      {"empty dimension", 1, "4,,5,2,2", {dims, "empty"}},
      {"fraction as model", 6, "1.0", {"Permutation model?", "\"1.0\""}},
      {"exponent as permutations", 7, "1E2", {"How many permutations?", "\"1E2\""}},
      {"NUL as permutations", 7, "\0"s, {"How many permutations?", "\\x00"}},
      {"word at the export", 8, "yes", {"Write the inflated data matrix", "\"yes\""}},
  };
  const std::string complete = completeResults();
  for (const BadAnswer& c : cases) {
    DataSet data;
    std::vector<std::string> answers = kAnswers;
    answers[c.at] = c.typed;
    const RunResult r = lqtest::runInProcess(data.dir, joined(answers));
    expectOneErrorLine(r, c.mentions, c.name);
    if (c.at >= 6) expectPrefixOf(data.dir.read("res.txt"), complete);
    if (c.at == 8) {
      EXPECT_EQ(data.dir.read("res.txt"), complete) << c.name;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The file layer: names that cannot be opened or created.

struct FileCase {
  const char* name;
  std::size_t at;  // the answer replaced: 2 results file, 3 to 5 input files
  std::string typed;
  std::function<void(const TempDir&)> prepare;
  std::vector<std::string> mentions;
  int headerLines;  // lines the results file keeps (-1: no results file)
};

TEST(FileLayer, EachFailureNamesTheFileAndKeepsTheResultsWritten) {
  const auto nothing = [](const TempDir&) {};
  const auto subdirectory = [](const TempDir& d) { ASSERT_EQ(mkdir(d.file("data").c_str(), 0755), 0); };
  const FileCase cases[] = {
      {"missing A", 3, "nothere.txt", nothing, {"\"nothere.txt\"", "No such file"}, 0},
      {"missing B", 4, "nothere.txt", nothing, {"\"nothere.txt\"", "No such file"}, 1},
      {"missing C", 5, "nothere.txt", nothing, {"\"nothere.txt\"", "No such file"}, 2},
      {"directory as A", 3, "data", subdirectory, {"\"data\"", "directory"}, 0},
      {"directory as C", 5, ".", nothing, {"\".\"", "directory"}, 2},
      {"results file in a missing directory", 2, "nodir/res.txt", nothing,
       {"results file", "\"nodir/res.txt\"", "No such file"}, -1},
      {"directory as results file", 2, "data", subdirectory,
       {"results file", "\"data\"", "directory"}, -1},
      // The system would open "a.txt", not the file named.
      {"NUL byte in an input name", 3, "a.txt\0x"s, nothing,
       {"\"a.txt\\x00x\"", "NUL byte", "Name of input data file A"}, 0},
      {"NUL byte in the results name", 2, "res.txt\0x"s, nothing,
       {"\"res.txt\\x00x\"", "NUL byte", "Name to be given to the file of results"}, -1},
      {"non-ASCII name", 4, "b\xc3\xa9.txt", nothing, {"\"b\\xc3\\xa9.txt\"", "No such file"}, 1},
      {"empty name", 4, "", nothing, {"empty file name", "Name of input data file B"}, 1},
  };
  const std::string complete = completeResults();
  for (const FileCase& c : cases) {
    DataSet data;
    c.prepare(data.dir);
    std::vector<std::string> answers = kAnswers;
    answers[c.at] = c.typed;
    // The executable itself: its standard error and exit status as a user sees them.
    const RunResult r = lqtest::runExecutable(data.dir, joined(answers));
    expectOneErrorLine(r, c.mentions, c.name);
    if (c.headerLines < 0) {
      EXPECT_FALSE(data.dir.exists("res.txt")) << c.name;
      continue;
    }
    const std::string kept = data.dir.read("res.txt");
    expectPrefixOf(kept, complete);
    EXPECT_EQ(lqtest::lines(kept).size(), static_cast<std::size_t>(c.headerLines)) << c.name;
  }
}

TEST(FileLayer, ResultsFileInAReadOnlyDirectory) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root from writing";
  DataSet data;
  ASSERT_EQ(mkdir(data.dir.file("locked").c_str(), 0555), 0);
  std::vector<std::string> answers = kAnswers;
  answers[2] = "locked/res.txt";
  const RunResult r = lqtest::runInProcess(data.dir, joined(answers));
  expectOneErrorLine(r, {"results file", "\"locked/res.txt\"", "Permission denied"}, "read-only");
}

TEST(FileLayer, UnreadableInputFile) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root from reading";
  DataSet data;
  ASSERT_EQ(chmod(data.dir.file("b.txt").c_str(), 0), 0);
  const RunResult r = lqtest::runInProcess(data.dir, joined(kAnswers));
  expectOneErrorLine(r, {"\"b.txt\"", "Permission denied"}, "unreadable");
  EXPECT_EQ(lqtest::lines(data.dir.read("res.txt")).size(), 1u);
}

// A results file that cannot take what is written (a full disk: /dev/full) is reported once the
// run has written it out; when the run failed earlier, its first report is the only line.
TEST(FileLayer, ResultsFileOnAFullDisk) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  struct Full {
    const char* name;
    std::size_t at;
    std::string typed;
    std::vector<std::string> mentions;
  };
  const Full cases[] = {
      {"a whole run", 0, "2", {"could not write the results file \"/dev/full\"", "No space left"}},
      {"a missing input file after it", 4, "nothere.txt", {"\"nothere.txt\"", "No such file"}},
      {"end of input after it", 6, "", {"end of console input", "Permutation model?"}},
  };
  for (const Full& c : cases) {
    DataSet data;
    std::vector<std::string> answers = kAnswers;
    answers[2] = "/dev/full";
    answers[c.at] = c.typed;
    if (c.typed.empty()) answers.resize(c.at);
    const RunResult r = lqtest::runExecutable(data.dir, joined(answers));
    expectOneErrorLine(r, c.mentions, c.name);
  }
}

// An inflated matrix file that exists is an error, and neither it nor the results file suffers.
TEST(FileLayer, ExistingInflatedMatrixFileIsLeftUntouched) {
  const std::string complete = completeResults();
  struct Existing {
    const char* name;
    std::string typed;
    std::vector<std::string> mentions;
  };
  const Existing cases[] = {
      {"an input file", "a.txt", {"\"a.txt\"", "already exists", "untouched"}},
      {"the results file", "res.txt", {"\"res.txt\"", "already exists"}},
      {"a directory", ".", {"\".\"", "already exists"}},
      {"a missing directory", "nodir/x.txt", {"\"nodir/x.txt\"", "No such file"}},
      {"a NUL byte in the name", "x.txt\0y"s, {"\"x.txt\\x00y\"", "NUL byte"}},
  };
  const std::vector<std::string> before = {"a.txt", "b.txt", "c.txt", "res.txt"};
  for (const Existing& c : cases) {
    DataSet data;
    std::vector<std::string> answers = kAnswers;
    answers.back() = "1";
    answers.push_back(c.typed);
    const RunResult r = lqtest::runInProcess(data.dir, joined(answers));
    expectOneErrorLine(r, c.mentions, c.name);
    EXPECT_EQ(data.dir.read("a.txt"), kA) << c.name;
    EXPECT_EQ(data.dir.read("res.txt"), complete) << c.name;
    EXPECT_EQ(data.dir.files(), before) << c.name;
  }
}

// ---------------------------------------------------------------------------------------------
// The reading layer: what the input files hold.

struct ContentCase {
  const char* name;
  char file;  // 'A', 'B' or 'C'
  std::string text;
  std::vector<std::string> mentions;
};

std::string megabytes(int count, const std::string& unit) {
  std::string text;
  while (text.size() < static_cast<std::size_t>(count) << 20) text += unit;
  return text;
}

TEST(ReadingLayer, EachBadFileIsOneErrorLineNamingFileLineAndValue) {
  const ContentCase cases[] = {
      {"a word", 'B', "2 3.5\n4 x1\n1 30\n5 -1\n", {"\"b.txt\"", "line 2", "\"x1\"", "not a number"}},
      {"a value overflowing 64 bits", 'C', "1 2 3 4 5\n0.5 1e400 0.9 0.2 0.7\n",
       {"\"c.txt\"", "line 2", "\"1e400\"", "too large"}},
      {"a huge value in D form", 'B', "2 3.5\n4 1\n1 -9D999\n5 -1\n", {"\"b.txt\"", "too large"}},
      {"nan spelled out", 'C', "1 2 nan 4 5\n1 1 1 1 1\n", {"\"c.txt\"", "\"nan\"", "not a number"}},
      {"infinity spelled out", 'C', "1 2 3 4 Infinity\n1 1 1 1 1\n", {"\"Infinity\"", "not a number"}},
      {"a hexadecimal value", 'B', "0x10 1\n4 1\n1 30\n5 -1\n", {"\"0x10\"", "not a number"}},
      {"an empty value", 'C', "1,2,,4,5\n1 1 1 1 1\n", {"\"c.txt\"", "line 1", "empty value"}},
      {"a repeat of nothing", 'B', "2 3*\n4 1\n1 30\n5 -1\n", {"\"b.txt\"", "repeats nothing"}},
      {"a repeat count of zero", 'B', "0*2 1\n4 1\n1 30\n5 -1\n", {"\"0*2\"", "repeat count"}},
      {"a truncated file", 'A', "1 1 0 1 0\n0 1 1 0 1\n1 0 1 1 0\n",
       {"\"a.txt\"", "ends in row 4", "0 of its 5"}},
      {"a file cut inside a row", 'A', "1 1 0 1 0\n0 1 1 0 1\n1 0 1 1 0\n0 1",
       {"\"a.txt\"", "ends in row 4", "2 of its 5"}},
      {"an empty file", 'C', "", {"\"c.txt\"", "ends in row 1"}},
      {"all values on one line", 'A', "1 1 0 1 0 0 1 1 0 1 1 0 1 1 0 0 1 0 1 1\n",
       {"\"a.txt\"", "ends in row 2"}},
      {"a NUL byte in a value", 'A', "1 1 0 1 0\n0 1\0 1 0 1\n1 0 1 1 0\n"s,
       {"\"a.txt\"", "line 2", "\"1\\x00\"", "not a number"}},
      {"a NUL byte between values", 'C', "1 2 \0 3 4 5\n1 1 1 1 1\n"s,
       {"\"c.txt\"", "\"\\x00\"", "not a number"}},
      {"non-ASCII bytes as a value", 'B', "2 \xc2\xbd\n4 1\n1 30\n5 -1\n",
       {"\"b.txt\"", "\"\\xc2\\xbd\"", "not a number"}},
      {"a value of several megabytes", 'C', megabytes(3, "1111111111") + " 2 3 4 5\n1 1 1 1 1\n",
       {"\"c.txt\"", "line 1", "...", "longer than 1048576 bytes, the most one value may hold"}},
      {"several megabytes on one line, then nothing", 'C', "1 2 3 4 5 " + megabytes(4, "6 7 8 9 ") + "\n",
       {"\"c.txt\"", "ends in row 2"}},
      {"a word after 100000 characters", 'B',
       "2 3.5\n4 1\n1 30\n" + std::string(100000, ' ') + "5 w\n", {"\"b.txt\"", "line 4", "\"w\""}},
  };
  const std::string complete = completeResults();
  for (const ContentCase& c : cases) {
    DataSet data(c.file == 'A' ? c.text : kA, c.file == 'B' ? c.text : kB,
                 c.file == 'C' ? c.text : kC);
    const RunResult r = lqtest::runInProcess(data.dir, joined(kAnswers));
    expectOneErrorLine(r, c.mentions, c.name);
    const std::string kept = data.dir.read("res.txt");
    expectPrefixOf(kept, complete);
    // The header line of the file at fault is written before it is read.
    EXPECT_EQ(lqtest::lines(kept).size(), c.file == 'A' ? 1u : c.file == 'B' ? 2u : 4u) << c.name;
  }
}

// What may follow a row's last value, however long or strange, is skipped; long values read.
TEST(ReadingLayer, LongLinesAndStrangeBytesAfterTheValuesAreRead) {
  const std::string complete = completeResults();
  const std::string name100k(100000, 'x');
  const std::string one100k = "1." + std::string(99998, '0');  // 1.000...0, 100000 characters
  struct Good {
    const char* name;
    std::string a, b, c;
  };
  const Good cases[] = {
      {"a species name of 100000 characters", "1 1 0 1 0 " + name100k + "\n0 1 1 0 1\n1 0 1 1 0\n0 1 0 1 1\n",
       kB, kC},
      {"a value of 100000 characters", kA, kB, one100k + " 2 3 4 5\n0.5,0.1,0.9,0.2,0.7\n"},
      {"several megabytes after a row", kA, "2 3.5 " + megabytes(3, "junk ") + "\n4 1\n1 30\n5 -1\n", kC},
      {"NUL and non-ASCII bytes after the values",
       "1 1 0 1 0 \0\0\xff\xfe\n0 1 1 0 1 esp\xc3\xa8" "ce\n1 0 1 1 0\n0 1 0 1 1\n"s, kB, kC},
      {"CR LF line ends", "1 1 0 1 0\r\n0 1 1 0 1\r\n1 0 1 1 0\r\n0 1 0 1 1\r\n", "2 3.5\r\n4 1\r\n1 30\r\n5 -1\r\n",
       "1 2 3 4 5\r\n0.5,0.1,0.9,0.2,0.7\r\n"},
  };
  for (const Good& c : cases) {
    DataSet data(c.a, c.b, c.c);
    const RunResult r = lqtest::runInProcess(data.dir, joined(kAnswers));
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(data.dir.read("res.txt"), complete) << c.name;
  }
}

// ---------------------------------------------------------------------------------------------
// Limits of the kernels: whole runs on data at the edges. Each gives exit status 0, no "nan" or
// "inf" text in the results file, and the rows the settled rules give.

struct LimitCase {
  const char* name;
  std::vector<std::string> answers;  // method and dimensions; the rest is the usual
  std::string a, b, c;
  std::vector<std::string> lines;   // beginnings of lines the results file must hold
  std::vector<std::string> absent;  // texts it must not hold
};

std::vector<std::string> runAnswers(const std::vector<std::string>& head, const char* model = "1",
                                    const char* nperm = "19") {
  std::vector<std::string> answers = head;
  for (const char* a : {"res.txt", "a.txt", "b.txt", "c.txt", model, nperm, "0"}) answers.push_back(a);
  return answers;
}

const std::string kZeroA = "0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n";
const std::string kOneA = "0 0 0 0 0\n0 0 1 0 0\n0 0 0 0 0\n0 0 0 0 0\n";
const std::string kZeroRow = " r(i,j)   0.00000   0.00000";
const std::string kZeroD = " D(i,j)   0.00000   0.00000";

TEST(KernelLimits, EdgesOfTheDataGiveFiniteSettledStatistics) {
  const std::string disjunctiveB = "1 0\n0 1\n1 0\n0 1\n";
  const std::string disjunctiveC = "1 1 0 0 1\n0 0 1 1 0\n";
  const std::string classesB = "1\n1\n2\n2\n";
  const LimitCase cases[] = {
      // The deviations are 0 when total <= 1 or the variance term is not positive.
      {"method 2, no presence", {"2", "4 5 2 2"}, kZeroA, kB, kC,
       {" Total number of observations =     0.", kZeroRow}, {}},
      {"method 2, a single presence", {"2", "4 5 2 2"}, kOneA, kB, kC,
       {" Total number of observations =     1.", kZeroRow}, {}},
      {"method 2, constant variables", {"2", "4 5 2 2"}, kA, "3 1\n3 2\n3 3\n3 4\n",
       "7 7 7 7 7\n1 2 3 4 5\n", {kZeroRow, " r(i,j)   0.00000"}, {}},
      {"method 2, huge values", {"2", "4 5 2 2"}, kA, "1e300 2e300\n-1e300 1\n3e300 2\n1e300 7\n",
       "1e300 -1e300 3e300 4 5\n1.7e308 1.7e308 1.7e308 1 1\n", {kZeroRow}, {}},
      {"method 2, tiny values", {"2", "4 5 2 2"}, kA, "1e-300 2e-300\n-1e-300 3e-300\n0 1e-300\n5e-300 -1e-300\n",
       "1e-300 2e-300 3e-300 4e-300 5e-300\n1e-300 0 1e-300 0 1e-300\n", {kZeroRow}, {}},
      // An empty contingency table: G = Chi2 = 0 and no cell counts as empty.
      {"method 1, no presence", {"1", "4 5 2 2"}, kZeroA, disjunctiveB, disjunctiveC,
       {kZeroD, " G    =    0.00000 DF =    1 Prob.(   19 perm.) =  1.00000",
        " Chi2 =    0.00000 DF =    1 Prob.(   19 perm.) =  1.00000"},
       {"Number of empty cells", "Warning"}},
      // Homogeneity: ScTotal <= 0 (y constant, or underflowing) gives 0 cells and F = 0.
      {"method 3, no presence", {"3", "4 5 1 2"}, kZeroA, disjunctiveB, kC.substr(0, 10),
       {kZeroD, " F =    0.00000   Prob. (   19 perm.) =  1.00000"}, {}},
      {"method 3, a single presence", {"3", "4 5 1 2"}, kOneA, disjunctiveB, kC.substr(0, 10),
       {kZeroD, " F =    0.00000   Prob. (   19 perm.) =  1.00000"}, {}},
      {"method 3, constant y", {"3", "4 5 1 2"}, kA, disjunctiveB, "4 4 4 4 4\n",
       {kZeroD, " F =    0.00000   Prob. (   19 perm.) =  1.00000"}, {}},
      {"method 4, huge y", {"4", "4 5 2 1"}, kA, "1e300\n-3e300\n2e300\n1e300\n", disjunctiveC,
       {" D(i,j)   0.00000", " F =    0.00000   Prob. (   19 perm.) =  1.00000"}, {}},
      {"method 5, tiny y", {"5", "4 5 1 1"}, kA, classesB, "1e-300 2e-300 3e-300 4e-300 5e-300\n",
       {kZeroD, " F =    0.00000   Prob. (   19 perm.) =  1.00000"}, {}},
      // Codes below 1 name no group but count in the totals; codes are truncated.
      {"method 5, negative and fractional codes", {"5", "4 5 1 1"}, kA, "1.9\n-1\n0.5\n2.7\n",
       "1 2 3 4 5\n", {" Variable B:  2 classes", " Total number of observations =    12."}, {}},
      {"method 6, only codes below 1", {"6", "4 5 1 1"}, kA, "1\n2\n3\n4\n", "0 -2 0.99 -0.5 0\n",
       {" Variable C:  0 classes", " F =    0.00000   Prob. (   19 perm.) =  1.00000"}, {}},
      // y constant within each group and not over all: ScIntra = 0, F = +infinity (asterisks).
      {"method 5, no variance within the groups", {"5", "4 5 1 1"},
       "1 0 0 0 0\n1 1 0 0 0\n0 0 1 0 0\n0 0 1 1 0\n", classesB, "5 5 9 9 1\n",
       {" F = **********   Prob. (   19 perm.) =", kZeroD}, {}},
  };
  for (const LimitCase& c : cases) {
    DataSet data(c.a, c.b, c.c);
    const RunResult r = lqtest::runInProcess(data.dir, joined(runAnswers(c.answers)));
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    const std::string results = data.dir.read("res.txt");
    EXPECT_FALSE(hasNonFiniteText(results)) << c.name << ":\n" << results;
    EXPECT_FALSE(hasNonFiniteText(r.out)) << c.name;
    const auto held = lqtest::lines(results);
    for (const auto& start : c.lines)
      EXPECT_TRUE(std::any_of(held.begin(), held.end(),
                              [&](const std::string& line) { return line.rfind(start, 0) == 0; }))
          << c.name << ": no line \"" << start << "\" in\n" << results;
    for (const auto& text : c.absent) EXPECT_FALSE(contains(results, text)) << c.name << ": " << text;
    // Only an infinite F is written as asterisks.
    for (const auto& line : held)
      if (contains(line, "***")) {
        EXPECT_EQ(line.rfind(" F = **********", 0), 0u) << c.name << ": " << line;
      }
  }
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------------------------
// Inputs without end, or far larger than their rows: the reader takes only what the rows need
// and bounds one value, so none of them costs the memory of the machine.

bool underAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

TEST(EndlessInput, DevicesThatNeverEndAreOneErrorLineNamingTheLimit) {
  struct Case {
    const char* name;
    std::size_t at;  // the answer replaced
    std::string typed;
    std::vector<std::string> mentions;
    int headerLines;
  };
  const Case cases[] = {
      {"/dev/zero as A", 3, "/dev/zero",
       {"\"/dev/zero\"", "line 1", "longer than 1048576 bytes, the most one value may hold"}, 1},
      {"/dev/zero as C", 5, "/dev/zero", {"\"/dev/zero\"", "longer than 1048576 bytes"}, 4},
  };
  for (const Case& c : cases) {
    DataSet data;
    std::vector<std::string> answers = kAnswers;
    answers[c.at] = c.typed;
    const RunResult r = lqtest::runExecutable(data.dir, joined(answers));
    expectOneErrorLine(r, c.mentions, c.name);
    EXPECT_EQ(lqtest::lines(data.dir.read("res.txt")).size(), static_cast<std::size_t>(c.headerLines))
        << c.name;
  }
}

TEST(EndlessInput, AnswersFromDevZeroAreOneErrorLine) {
  DataSet data;
  const std::string command = "cd '" + data.dir.path() + "' && '" LQ_PROGRAM_PATH
                              "' < /dev/zero > out.txt 2> err.txt";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << WTERMSIG(raw);
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  EXPECT_EQ(data.dir.read("err.txt"),
            "lindqvar: error: the answer to the question \"Choose a computation method:\" runs over "
            "more than 1048576 bytes without a line end\n");
}

// Four rows, then 300 MB (a sparse file: no disk is used) that no row needs. Under a limit of
// 200 MB of address space the run must not try to hold the file.
TEST(EndlessInput, WhatFollowsTheLastRowIsNeverRead) {
  if (underAddressSanitizer()) GTEST_SKIP() << "the sanitizer reserves more address space";
  DataSet data;
  const std::string big = data.dir.file("a_big.txt");
  data.dir.write("a_big.txt", kA);
  ASSERT_EQ(truncate(big.c_str(), 300L << 20), 0);
  std::vector<std::string> answers = kAnswers;
  answers[3] = "a_big.txt";
  data.dir.write("ans.txt", joined(answers));
  const std::string command = "cd '" + data.dir.path() + "' && ulimit -v 200000 && "
                              "LINDQVAR_THREADS=1 '" LQ_PROGRAM_PATH "' < ans.txt > out.txt 2> err.txt";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << WTERMSIG(raw);
  EXPECT_EQ(WEXITSTATUS(raw), 0) << data.dir.read("err.txt");
  // The same results but for the name of A and the time spent.
  auto got = lqtest::lines(data.dir.read("res.txt"));
  auto want = lqtest::lines(completeResults());
  ASSERT_EQ(got.size(), want.size());
  for (auto* l : {&got, &want}) l->erase(l->begin()), l->pop_back();
  EXPECT_EQ(got, want);
}

}  // namespace

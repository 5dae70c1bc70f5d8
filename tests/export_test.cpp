// The inflated matrix export: the question, the rows and their layout, the summary line, and
// the file that must not exist yet.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

using lqtest::RunResult;
using lqtest::TempDir;

const std::string kQuestion =
    " Write the inflated data matrix to a file?\n"
    " (0) No, (1) Yes.\n";
const std::string kName = " Name of the file containing the inflated matrix?\n";
const std::string kEnd = "\n End of the program.\n";

using lqtest::contains;

// The lines of standard error other than warnings (A(2,1) = 2 below brings one about A).
std::vector<std::string> errorLines(const std::string& err) {
  std::vector<std::string> kept;
  for (const auto& line : lqtest::lines(err))
    if (line.rfind("lindqvar: warning: ", 0) != 0) kept.push_back(line);
  return kept;
}

std::string tail(const std::string& text, std::size_t n) {
  return text.size() < n ? text : text.substr(text.size() - n);
}

// Two species, three stations, three habitat variables, four behaviours (method 2).
// Presences: species 1 at stations 1 and 3, species 2 at station 2; A(2,1) = 2 is none.
void writeData(const TempDir& dir) {
  dir.write("a.txt", "1 0 1\n2 1 0\n");
  dir.write("b.txt", "0.125 -0.004 7 8\n100 200 300 400\n");
  dir.write("c.txt", "1.5 2.5 3.5\n-12.5 0 123456\n10 20 30\n");
}

RunResult runWithExport(const TempDir& dir, const std::string& dims, const std::string& exportAnswers) {
  return lqtest::runInProcess(dir, "2\n" + dims + "\nres.txt\na.txt\nb.txt\nc.txt\n1\n0\n" +
                                       exportAnswers);
}

TEST(Export, RowsInSpeciesThenStationOrder) {
  TempDir dir;
  writeData(dir);
  const RunResult r = runWithExport(dir, "2 3 3 4", "1\ninflated.txt\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // Each row: C(1..3, j), then B(i, 1..4), in fields of 8 columns with 2 decimals.
  EXPECT_EQ(dir.read("inflated.txt"),
            "    1.50  -12.50   10.00    0.12   -0.00    7.00    8.00\n"   // species 1, station 1
            "    3.50********   30.00    0.12   -0.00    7.00    8.00\n"   // species 1, station 3
            "    2.50    0.00   20.00  100.00  200.00  300.00  400.00\n");  // species 2, station 2
  // The summary line has no leading blank of its own: it starts with the count's field.
  const std::string last = kName + "     3 rows; C = first  3 col., B = last  4 col.\n" + kEnd;
  EXPECT_EQ(tail(r.out, last.size()), last);
}

TEST(Export, RowsOfMoreThanTenValuesGoOnOverLines) {
  TempDir dir;
  dir.write("a.txt", "1\n1\n");
  dir.write("b.txt", "11 12 13 14 15 16 17\n21 22 23 24 25 26 27\n");
  dir.write("c.txt", "1\n2\n3\n4\n5\n");
  const RunResult r = runWithExport(dir, "2 1 5 7", "1\ninflated.txt\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(dir.read("inflated.txt"),
            "    1.00    2.00    3.00    4.00    5.00   11.00   12.00   13.00   14.00   15.00\n"
            "   16.00   17.00\n"
            "    1.00    2.00    3.00    4.00    5.00   21.00   22.00   23.00   24.00   25.00\n"
            "   26.00   27.00\n");
  EXPECT_TRUE(contains(r.out, "\n     2 rows; C = first  5 col., B = last  7 col.\n")) << r.out;
}

TEST(Export, SummaryLineFields) {
  TempDir dir;
  // Seven species at two stations, all present: 14 rows.
  std::string a, b;
  for (int i = 0; i < 7; ++i) a += "1 1\n", b += std::to_string(i) + " 1 2 3\n";
  dir.write("a.txt", a);
  dir.write("b.txt", b);
  dir.write("c.txt", "1 2\n3 4\n5 6\n");
  const RunResult r = runWithExport(dir, "7 2 3 4", "1\ninflated.txt\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "\n    14 rows; C = first  3 col., B = last  4 col.\n")) << r.out;
  EXPECT_EQ(lqtest::lines(dir.read("inflated.txt")).size(), 14u);
}

TEST(Export, NoPresenceGivesAnEmptyFile) {
  TempDir dir;
  writeData(dir);
  dir.write("a.txt", "0 0 0\n2 0 -1\n");
  const RunResult r = runWithExport(dir, "2 3 3 4", "1\ninflated.txt\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(dir.exists("inflated.txt"));
  EXPECT_EQ(dir.read("inflated.txt"), "");
  EXPECT_TRUE(contains(r.out, "\n     0 rows; C = first  3 col., B = last  4 col.\n")) << r.out;
}

// Any answer but 0 or 1 shows the two question lines again, with no message.
TEST(Export, OtherAnswersAskAgainSilently) {
  TempDir dir;
  writeData(dir);
  const RunResult r = runWithExport(dir, "2 3 3 4", "2\n-1\n1 7\ninflated.txt  \n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "\n\n" + kQuestion + kQuestion + kQuestion + kName)) << r.out;
  EXPECT_EQ(r.out.find("Wrong answer"), std::string::npos);
  // The trailing blanks of the typed name are no part of it.
  EXPECT_EQ(dir.files(),
            (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "inflated.txt", "res.txt"}));
}

TEST(Export, AnswerNoWritesNothing) {
  TempDir dir;
  writeData(dir);
  const RunResult r = runWithExport(dir, "2 3 3 4", "0\ninflated.txt\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(tail(r.out, kQuestion.size() + kEnd.size()), kQuestion + kEnd);
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "res.txt"}));
}

TEST(Export, AnExistingFileIsLeftUntouched) {
  TempDir dir;
  writeData(dir);
  dir.write("inflated.txt", "keep me\n");
  const RunResult r = runWithExport(dir, "2 3 3 4", "1\ninflated.txt\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(dir.read("inflated.txt"), "keep me\n");
  const auto err = errorLines(r.err);
  ASSERT_EQ(err.size(), 1u) << r.err;
  EXPECT_EQ(err[0].rfind("lindqvar: error: ", 0), 0u) << err[0];
  EXPECT_TRUE(contains(err[0], "inflated.txt")) << err[0];
  EXPECT_FALSE(contains(r.out, " rows; C = first"));
  EXPECT_FALSE(contains(r.out, "End of the program."));
  // The analysis was over: the results file is whole, down to its elapsed-time line.
  EXPECT_EQ(lqtest::lines(dir.read("res.txt")).back().rfind(" Real time spent:", 0), 0u);
}

// A link to a file that does not exist yet is a name already taken: nothing is created behind it.
TEST(Export, ALinkIsNotFollowed) {
  TempDir dir;
  writeData(dir);
  ASSERT_EQ(symlink("target.txt", dir.file("link.txt").c_str()), 0);
  const RunResult r = runWithExport(dir, "2 3 3 4", "1\nlink.txt\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(errorLines(r.err).size(), 1u) << r.err;
  EXPECT_FALSE(dir.exists("target.txt"));
}

TEST(Export, FileThatCannotBeCreatedIsAnError) {
  TempDir dir;
  writeData(dir);
  const RunResult r = runWithExport(dir, "2 3 3 4", "1\nnodir/inflated.txt\n");
  EXPECT_EQ(r.status, 1);
  const auto err = errorLines(r.err);
  ASSERT_EQ(err.size(), 1u) << r.err;
  EXPECT_TRUE(contains(err[0], "nodir/inflated.txt")) << err[0];
}

TEST(Export, EndOfInputAtTheQuestionIsAnError) {
  TempDir dir;
  writeData(dir);
  const RunResult r = runWithExport(dir, "2 3 3 4", "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(errorLines(r.err).size(), 1u) << r.err;
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "res.txt"}));
}

}  // namespace

namespace {

// A write that fails (here a file size limit, as a full disk would) leaves no part of the file
// behind, which would block the retry with "already exists", and the report gives the reason.
TEST(Export, AFailedWriteRemovesThePartWrittenAndSaysWhy) {
  TempDir dir;
  // 300 species at 30 stations, all present: 9000 rows of 17 bytes, far beyond the limit; the
  // results file stays far below it.
  std::string a;
  for (int i = 0; i < 300; ++i) a += "30*1\n";
  std::string b;
  for (int i = 0; i < 300; ++i) b += std::to_string(i % 7) + "\n";
  dir.write("a.txt", a);
  dir.write("b.txt", b);
  dir.write("c.txt", "30*2.5\n");
  dir.write("ans.txt", "2\n300 30 1 1\nres.txt\na.txt\nb.txt\nc.txt\n1\n9\n1\ninflated.txt\n");
  // ulimit -f counts blocks of 512 bytes in the shell that runs the command: 50 KB.
  const std::string command = "cd '" + dir.path() + "' && ulimit -f 100 && '" LQ_PROGRAM_PATH
                              "' < ans.txt > out.txt 2> err.txt";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << WTERMSIG(raw);
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  EXPECT_EQ(dir.read("err.txt"),
            "lindqvar: error: could not write the inflated matrix file \"inflated.txt\": File too "
            "large; the part written was removed\n");
  EXPECT_FALSE(dir.exists("inflated.txt"));
  EXPECT_EQ(lqtest::lines(dir.read("res.txt")).back().rfind(" Real time spent:", 0), 0u);
}

}  // namespace

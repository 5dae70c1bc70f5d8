// A results file that is also one of the run's inputs: under any name, it is refused before a
// byte of it changes.
//
// The results file is opened at its question, but emptied only once the inputs have been
// read; when an input, or the file of answers on standard input, turns out to be the same
// file (device and inode), the run ends with one error line naming both roles, every file is
// as it was, and a results file the run itself created is gone again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

using lqtest::RunResult;
using lqtest::TempDir;

const std::string& kA = lqtest::kSmallA;
const std::string& kB = lqtest::kSmallB;
const std::string& kC = lqtest::kSmallC;
const std::string kOld = " the results of an earlier run\n";

using lqtest::contains;

std::string answers(const std::string& results, const std::string& a, const std::string& b,
                    const std::string& c) {
  return "2\n4 5 2 2\n" + results + "\n" + a + "\n" + b + "\n" + c + "\n1\n19\n0\n";
}

struct SameFile {
  const char* name;
  std::string results, a, b, c;
  std::string role;  // the input named in the report
  bool existsBefore;  // the results file is one of the data files, so it exists
};

TEST(SameFile, AnInputAsTheResultsFileIsRefusedAndEveryFileStaysAsItWas) {
  const SameFile cases[] = {
      {"A by the same name", "a.txt", "a.txt", "b.txt", "c.txt", "input file A \"a.txt\"", true},
      {"B by the same name", "b.txt", "a.txt", "b.txt", "c.txt", "input file B \"b.txt\"", true},
      {"C by the same name", "c.txt", "a.txt", "b.txt", "c.txt", "input file C \"c.txt\"", true},
      {"C by another spelling", "./c.txt", "a.txt", "b.txt", "c.txt", "input file C \"c.txt\"",
       true},
      {"A through a hard link", "hard.txt", "a.txt", "b.txt", "c.txt",
       "input file A \"a.txt\"", true},
      {"A through a symbolic link", "soft.txt", "a.txt", "b.txt", "c.txt",
       "input file A \"a.txt\"", true},
      // A new results file, then given as an input: the run made it, so it goes again.
      {"a new file given as C", "new.txt", "a.txt", "b.txt", "new.txt", "input file C \"new.txt\"",
       false},
  };
  for (const SameFile& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    lqtest::writeSmallData(dir);
    ASSERT_EQ(link(dir.file("a.txt").c_str(), dir.file("hard.txt").c_str()), 0);
    ASSERT_EQ(symlink("a.txt", dir.file("soft.txt").c_str()), 0);
    const std::vector<std::string> before = dir.files();
    const RunResult r = lqtest::runInProcess(dir, answers(c.results, c.a, c.b, c.c));
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(lqtest::lines(r.err).size(), 1u) << r.err;
    EXPECT_TRUE(contains(r.err, "lindqvar: error: the results file \"" + c.results + "\" and " +
                                    c.role + " are the same file"))
        << r.err;
    EXPECT_TRUE(contains(r.err, "no file was changed")) << r.err;
    EXPECT_EQ(dir.read("a.txt"), kA);
    EXPECT_EQ(dir.read("b.txt"), kB);
    if (c.existsBefore) {
      EXPECT_EQ(dir.read("c.txt"), kC);
    }
    EXPECT_EQ(dir.files(), before);
  }
}

// The file of answers fed on standard input, named as the results file: the answers still to
// come are not lost, and the report names standard input.
TEST(SameFile, TheAnswersOnStandardInputAsTheResultsFileAreRefused) {
  TempDir dir;
  lqtest::writeSmallData(dir);
  for (const char* name : {"ans.txt", "/dev/stdin"}) {
    SCOPED_TRACE(name);
    const std::string typed = answers(name, "a.txt", "b.txt", "c.txt");
    dir.write("ans.txt", typed);
    const std::string command = "cd '" + dir.path() + "' && '" LQ_PROGRAM_PATH
                                "' < ans.txt > out.txt 2> err.txt";
    const int raw = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(raw), 1);
    const std::string err = dir.read("err.txt");
    EXPECT_EQ(err, std::string("lindqvar: error: the results file \"") + name +
                       "\" and standard input (the answers) are the same file; give the "
                       "results another name (no file was changed)\n");
    EXPECT_EQ(dir.read("ans.txt"), typed);
  }
}

// What stays as before: a results file that is no input is still replaced, whatever it held.
TEST(SameFile, AnExistingResultsFileThatIsNoInputIsReplaced) {
  TempDir dir;
  lqtest::writeSmallData(dir);
  dir.write("res.txt", kOld + kOld + kOld + kOld + kOld + kOld + kOld + kOld + kOld + kOld);
  TempDir fresh;
  lqtest::writeSmallData(fresh);
  const std::string typed = answers("res.txt", "a.txt", "b.txt", "c.txt");
  ASSERT_EQ(lqtest::runInProcess(dir, typed).status, 0);
  ASSERT_EQ(lqtest::runInProcess(fresh, typed).status, 0);
  EXPECT_EQ(dir.read("res.txt"), fresh.read("res.txt"));
}

}  // namespace

// Runs that end under the program's feet: Ctrl-C, SIGTERM, SIGHUP, a console pipe closed by
// its reader, and standard streams closed before the start.
//
// Every results line goes to the file as it is made, so an interrupted run keeps each line it
// wrote, and one line on standard error says the run was interrupted; the process then ends
// by its signal, as a shell expects. Before the inputs are read nothing has been written, so
// an earlier results file of that name is left as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/child_process.h"
#include "tests/test_support.h"

namespace {

using lqtest::ChildProcess;
using lqtest::TempDir;

// " Matrix A = " and the name in 32 columns, for each file, then an empty line.
std::string headerOf(const std::string& letters) {
  std::string text;
  for (char letter : letters)
    text += std::string(" Matrix ") + letter + " = " + char(letter - 'A' + 'a') + ".txt" +
            std::string(27, ' ') + "\n";
  return letters.size() == 3 ? text + "\n" : text;
}
const std::string kHeader = headerOf("ABC");
const std::string kInputs = "2\n4 5 2 2\nres.txt\na.txt\nb.txt\nc.txt\n";
const char* const kModelQuestion = "Permutation model? (1 to 4; see Ecology paper)";

using lqtest::contains;

struct Interruption {
  int signal;
  const char* says;
};

const Interruption kSignals[] = {
    {SIGINT, "(SIGINT, Ctrl-C)"},
    {SIGTERM, "(SIGTERM)"},
    {SIGHUP, "(SIGHUP, the terminal closed)"},
};

// Waiting at the model question, the inputs read: the header lines are in the file.
TEST(Interruption, AtAQuestionAfterTheInputsTheHeaderLinesAreKept) {
  for (const Interruption& c : kSignals) {
    SCOPED_TRACE(c.says);
    TempDir dir;
    lqtest::writeSmallData(dir);
    ChildProcess child(dir, {LQ_PROGRAM_PATH});
    child.send(kInputs);
    child.readUntil(kModelQuestion);
    child.signal(c.signal);
    const int status = child.wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.signal);
    EXPECT_EQ(dir.read("res.txt"), kHeader);
    EXPECT_EQ(child.err(), std::string("lindqvar: error: the run was interrupted ") + c.says +
                               "; the results file \"res.txt\" keeps every line written before\n");
  }
}

// In the middle of the permutations: every line written so far is there, none cut.
TEST(Interruption, DuringTheAnalysisEveryLineWrittenIsKept) {
  TempDir dir;
  lqtest::writeSmallData(dir);
  ChildProcess child(dir, {LQ_PROGRAM_PATH});
  child.send(kInputs + "1\n2147483647\n");
  child.readUntil(" N. permutations =");
  child.signal(SIGTERM);
  const int status = child.wait();
  ASSERT_TRUE(WIFSIGNALED(status));
  const std::string kept = dir.read("res.txt");
  EXPECT_EQ(kept.rfind(kHeader + " Computing method 2.  Permutation method 1.", 0), 0u) << kept;
  const auto lines = lqtest::lines(kept);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), " Total number of observations =    12.") << kept;
  EXPECT_EQ(kept.back(), '\n');
  EXPECT_TRUE(contains(child.err(), "interrupted (SIGTERM)")) << child.err();
}

// `lindqvar < answers | head -1`: the reader of the console goes, the next console line breaks
// the pipe.
TEST(Interruption, AClosedConsolePipeKeepsTheResultsAndSaysSo) {
  TempDir dir;
  lqtest::writeSmallData(dir);
  ChildProcess child(dir, {LQ_PROGRAM_PATH});
  child.send(kInputs);
  child.readUntil(kModelQuestion);
  child.closeOutput();
  child.send("1\n19\n0\n");
  const int status = child.wait();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGPIPE);
  EXPECT_EQ(dir.read("res.txt"), kHeader);
  EXPECT_TRUE(contains(child.err(), "interrupted (SIGPIPE, the console output was closed)"))
      << child.err();
}

// Before the inputs are read nothing has been written: an earlier results file keeps its
// content, and a file the run created goes again.
TEST(Interruption, BeforeTheInputsAreReadTheResultsFileIsAsBefore) {
  struct Case {
    const char* name;
    bool existed;
    const char* says;
  };
  const Case cases[] = {
      {"an earlier results file", true, "which was left as it was: \"res.txt\""},
      {"a new results file", false, "which was removed: \"res.txt\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    lqtest::writeSmallData(dir);
    if (c.existed) dir.write("res.txt", " an earlier run\n");
    ChildProcess child(dir, {LQ_PROGRAM_PATH});
    child.send("2\n4 5 2 2\nres.txt\na.txt\n");
    child.readUntil("Name of input data file B (n1xn4) ?");
    child.signal(SIGINT);
    const int status = child.wait();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(dir.exists("res.txt"), c.existed);
    if (c.existed) {
      EXPECT_EQ(dir.read("res.txt"), " an earlier run\n");
    }
    EXPECT_TRUE(contains(child.err(), "nothing had been written to the results file")) << child.err();
    EXPECT_TRUE(contains(child.err(), c.says)) << child.err();
  }
}

// A standard stream closed by the caller is reopened on /dev/null: the results file, opened
// next, would otherwise take its place and receive the console dialogue or the error report.
TEST(StandardStreams, AClosedOneIsNeverTakenByTheResultsFile) {
  struct Case {
    const char* name;
    const char* redirect;
    std::string answers;
    int status;
    std::string results;  // what the results file begins with ("": no results file)
  };
  const std::string complete = kInputs + "1\n19\n0\n";
  const Case cases[] = {
      {"standard output closed", "< ans.txt >&- 2> err.txt", complete, 0, kHeader},
      {"standard error closed, a run that fails", "< ans.txt > out.txt 2>&-",
       kInputs.substr(0, kInputs.size() - 6) + "none.txt\n", 1, headerOf("AB")},
      {"standard input closed", "<&- > out.txt 2> err.txt", "", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    lqtest::writeSmallData(dir);
    dir.write("ans.txt", c.answers);
    const std::string command =
        "cd '" + dir.path() + "' && '" LQ_PROGRAM_PATH "' " + c.redirect;
    const int raw = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(raw), c.status);
    ASSERT_EQ(dir.exists("res.txt"), !c.results.empty());
    if (!c.results.empty()) {
      const std::string results = dir.read("res.txt");
      EXPECT_FALSE(contains(results, "Choose a computation method")) << results;
      EXPECT_FALSE(contains(results, "error")) << results;
      EXPECT_EQ(results.rfind(c.results, 0), 0u) << results;
      if (c.status == 0) {
        EXPECT_EQ(lqtest::lines(results).back().rfind(" Real time spent:", 0), 0u);
      } else {
        EXPECT_EQ(results, c.results);
      }
    }
    if (c.answers.empty()) {
      EXPECT_TRUE(contains(dir.read("err.txt"), "end of console input")) << dir.read("err.txt");
    }
  }
}

}  // namespace

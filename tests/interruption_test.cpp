// Runs that end under the program's feet: Ctrl-C, SIGTERM, SIGHUP, a console pipe closed by
// its reader, and standard streams closed before the start.
//
// An interrupted run keeps each whole line it made (the lines gathered in memory are written
// out by the handler), and one line on standard error says the run was interrupted; the
// process then ends by its signal, as a shell expects. Before the inputs are read nothing has
// been written, so an earlier results file of that name is left as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/results_file.h"
#include "dialogue/interruption.h"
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

// Waiting at the last question, the run's results are all in the file, before any signal.
TEST(Interruption, AtTheLastQuestionTheWholeResultsAreInTheFile) {
  TempDir dir;
  lqtest::writeSmallData(dir);
  ChildProcess child(dir, {LQ_PROGRAM_PATH});
  child.send(kInputs + "1\n19\n");
  child.readUntil("Write the inflated data matrix to a file?");
  const std::string kept = dir.read("res.txt");
  child.send("0\n");
  const int status = child.wait();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << child.err();
  EXPECT_EQ(kept, dir.read("res.txt"));
  EXPECT_EQ(lqtest::lines(kept).back().rfind(" Real time spent:", 0), 0u) << kept;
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

void sleepMicroseconds(long us) {
  timespec t{us / 1000000, (us % 1000000) * 1000};
  while (nanosleep(&t, &t) != 0) {
  }
}

// Line `i` of the writer below: lengths from 1 to about 300 bytes, so that lines end on every
// side of the 64 KiB pieces and now and then one is as long as several others.
std::string madeLine(long i) {
  const std::size_t pad = static_cast<std::size_t>((i * 7919) % 293);
  return " line " + std::to_string(i) + std::string(pad, i % 2 ? '.' : ' ');
}

// A writer stopped by SIGTERM at many moments, while the lines are being made, alone or with
// worker threads beside it, one of which the signal is sent to: the file holds exactly the
// lines made before, whole. The line being made when the signal came may be in or out, whole.
TEST(Interruption, AWriterStoppedAtAnyMomentKeepsExactlyTheWholeLinesMade) {
  // The child publishes how many lines line() has returned from, and a worker's thread id.
  struct Shared {
    std::atomic<long> made;
    std::atomic<pid_t> worker;
  };
  void* map =
      mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  Shared* shared = new (map) Shared{};
  std::atomic<long>* made = &shared->made;
  const long delays[] = {0, 50, 200, 500, 1000, 2000, 3000, 5000, 8000, 13000, 21000, 34000};
  for (const int workers : {0, 3}) {
    for (const long delay : delays) {
      SCOPED_TRACE("workers " + std::to_string(workers) + ", " + std::to_string(delay) + " us");
      TempDir dir;
      dir.write("res.txt", " an earlier run, longer than what the lines write over at first\n");
      made->store(-1);
      shared->worker.store(0);
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        const int err = ::open(dir.file("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
        lq::installInterruptionHandlers("lindqvar");
        std::atomic<bool> stop{false};
        std::vector<std::thread> spinning;
        for (int w = 0; w < workers; ++w)
          spinning.emplace_back([&] {
            shared->worker.store(gettid());
            while (!stop.load()) {
            }
          });
        lq::ResultsFile results;
        results.open(dir.file("res.txt"));
        lq::noteResultsOpened(results);
        lq::noteResultsBegun();
        results.begin();
        made->store(0);
        for (long i = 0; i < 20000000; ++i) {
          results.line(madeLine(i));
          made->store(i + 1);
        }
        _exit(3);  // not stopped in time
      }
      int early = 0;
      while (made->load() < 0 || (workers > 0 && shared->worker.load() == 0)) {
        ASSERT_EQ(waitpid(pid, &early, WNOHANG), 0) << "the writer ended before its first line";
        std::this_thread::yield();
      }
      sleepMicroseconds(delay);
      if (workers > 0)
        ASSERT_EQ(tgkill(pid, shared->worker.load(), SIGTERM), 0);
      else
        kill(pid, SIGTERM);
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), SIGTERM);
      const long count = made->load();
      const std::string kept = dir.read("res.txt");
      std::string expected;
      for (long i = 0; i < count; ++i) expected += madeLine(i) + "\n";
      if (kept.size() != expected.size()) expected += madeLine(count) + "\n";
      ASSERT_EQ(kept.size(), expected.size()) << count << " lines made";
      EXPECT_TRUE(kept == expected) << count << " lines made";
      EXPECT_TRUE(contains(dir.read("err.txt"), "interrupted (SIGTERM); the results file"))
          << dir.read("err.txt");
    }
  }
  munmap(map, sizeof(Shared));
}

// The program itself, stopped at moments from its start to its end, several permutation
// workers running: what the results file keeps is always whole lines from the start of a
// complete run's file.
TEST(Interruption, ARunStoppedAtAnyMomentKeepsTheStartOfTheResultsInWholeLines) {
  TempDir data;
  // 40 species at 20 stations, 25 habitat variables, 25 behaviours: a report of some 800
  // lines.
  unsigned state = 12345u;
  const auto next = [&] { return (state = state * 1103515245u + 12345u) >> 16; };
  const auto matrix = [&](int rows, int cols, bool presences) {
    std::string text;
    for (int i = 0; i < rows; ++i) {
      for (int j = 0; j < cols; ++j)
        text += presences ? (next() % 3 == 0 ? " 1" : " 0") : " " + std::to_string(next() % 97);
      text += "\n";
    }
    return text;
  };
  data.write("a.txt", matrix(40, 20, true));
  data.write("b.txt", matrix(40, 25, false));
  data.write("c.txt", matrix(25, 20, false));
  const std::string answers = "2\n40 20 25 25\nres.txt\na.txt\nb.txt\nc.txt\n1\n99\n0\n";
  setenv("LINDQVAR_THREADS", "4", 1);
  std::string complete;
  {
    ChildProcess child(data, {LQ_PROGRAM_PATH});
    child.send(answers);
    const int status = child.wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << child.err();
    complete = data.read("res.txt");
  }
  // The last line holds the time spent, which another run may not share.
  complete.erase(complete.rfind(" Real time spent"));
  ASSERT_GT(lqtest::lines(complete).size(), 500u);
  int stopped = 0;
  for (long delay = 0; delay <= 6000; delay += 250) {
    SCOPED_TRACE(std::to_string(delay) + " us");
    std::remove(data.file("res.txt").c_str());
    ChildProcess child(data, {LQ_PROGRAM_PATH});
    child.send(answers);
    sleepMicroseconds(delay);
    child.signal(SIGTERM);
    const int status = child.wait();
    if (!WIFSIGNALED(status)) continue;  // done before the signal
    ++stopped;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    // Stopped before the results file was made (or before the handlers were there at all).
    if (!data.exists("res.txt")) continue;
    EXPECT_TRUE(contains(child.err(), "interrupted (SIGTERM)")) << child.err();
    const std::string kept = data.read("res.txt");
    // Past the end of the complete file, only its last line, the time spent.
    const std::string start = kept.substr(0, std::min(kept.size(), complete.size()));
    EXPECT_EQ(complete.compare(0, start.size(), start), 0) << "kept:\n" << kept;
    if (kept.size() > complete.size()) {
      const std::string last = kept.substr(complete.size());
      EXPECT_EQ(last.rfind(" Real time spent:", 0), 0u) << last;
      EXPECT_EQ(last.find('\n'), last.size() - 1) << last;
    }
    EXPECT_TRUE(kept.empty() || kept.back() == '\n') << "a line was cut:\n" << kept;
  }
  unsetenv("LINDQVAR_THREADS");
  EXPECT_GT(stopped, 0);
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
